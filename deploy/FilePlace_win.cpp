#include "deploy/FilePlace.h"

#include "machine/TextConvert.h"

#include <windows.h>

namespace HVX {
namespace Deploy {

namespace {

std::string SystemMessage(DWORD code)
{
    wchar_t* text = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n && text ? std::wstring(text, n) : L"error " + std::to_wstring(code);
    if (text)
        LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return Compat::WideToUtf8(message);
}

}  // namespace

MoveResult MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails on an existing name, on shares too.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
        return MoveResult::Moved;
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
        return MoveResult::TargetExists;
    error = SystemMessage(code);
    return MoveResult::Failed;
}

unsigned long ProcessNumber()
{
    return GetCurrentProcessId();
}

}  // namespace Deploy
}  // namespace HVX
