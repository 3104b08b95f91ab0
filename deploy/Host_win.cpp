#include "deploy/Host.h"

#include "deploy/QueueFolder_win.h"
#include "machine/TextConvert.h"

#include <windows.h>
#include <shlobj.h>

#include <memory>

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
    // Shared by the privileged runs of the machine where only administrators can
    // change it; otherwise each account keeps its own.
    const std::filesystem::path shared = KnownFolder(FOLDERID_ProgramData);
    std::string why;
    if (!shared.empty() && SharedQueueUsable(shared, why))
        return shared / L"Halvex" / L"Rigscout" / L"queue";
    const std::filesystem::path own = KnownFolder(FOLDERID_LocalAppData);
    if (own.empty())
        return {};
    return own / L"Halvex" / L"Rigscout" / L"queue";
}

}  // namespace Deploy
}  // namespace HVX
