#include "deploy/Host.h"

#include "machine/TextConvert.h"

#include <windows.h>
#include <shlobj.h>

#include <memory>
#include <system_error>

namespace HVX {
namespace Deploy {

namespace {

std::filesystem::path KnownFolder(REFKNOWNFOLDERID id)
{
    PWSTR raw = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
    // The shell allocates the text even on some failures; it is always ours to free.
    const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> text(raw, &CoTaskMemFree);
    if (FAILED(hr) || !raw)
        return {};
    return std::filesystem::path(raw);
}

// Whether this process can create files in `folder`, creating it where missing.
bool CanWriteIn(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return false;
    const std::filesystem::path probe = folder / (L".probe-" + std::to_wstring(GetCurrentProcessId()));
    const HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

}  // namespace

std::string HostName()
{
    wchar_t name[256] = {};
    DWORD size = sizeof name / sizeof name[0];
    if (GetComputerNameExW(ComputerNameDnsHostname, name, &size) && size > 0)
        return Compat::WideToUtf8(std::wstring(name, size));
    size = sizeof name / sizeof name[0];
    if (GetComputerNameW(name, &size))
        return Compat::WideToUtf8(std::wstring(name, size));
    return std::string();
}

std::filesystem::path DefaultQueueFolder()
{
    // Shared by every account of the machine where the program may write there
    // (an installer may grant it); otherwise each account keeps its own.
    const std::filesystem::path shared = KnownFolder(FOLDERID_ProgramData);
    if (!shared.empty() && CanWriteIn(shared / L"Halvex" / L"Rigscout" / L"queue"))
        return shared / L"Halvex" / L"Rigscout" / L"queue";
    const std::filesystem::path own = KnownFolder(FOLDERID_LocalAppData);
    if (own.empty())
        return {};
    return own / L"Halvex" / L"Rigscout" / L"queue";
}

}  // namespace Deploy
}  // namespace HVX
