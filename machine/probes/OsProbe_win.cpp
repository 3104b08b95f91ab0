/*
 * Gathers the Windows version, edition, bitness and memory size. The version comes from two
 * sources: yes-or-no questions to VerifyVersionInfoW and the numbers RtlGetVersion reports.
 * ProbeOperatingSystem collects both into one set of facts, from which the shared parsers choose
 * the product name and the version value, so this code holds no naming rules.
 */
#include "machine/probes/ProbeParts_win.h"
#include "machine/probes/ProbeParsers.h"

namespace HVX {
namespace Compat {
namespace WindowsParts {

namespace {

// VerifyVersionInfoW's FALSE is either the system's "no" or a failed call; the last error
// tells them apart.
Probes::VersionAnswer AskVersion(OSVERSIONINFOEXW& info, DWORD typeMask, DWORDLONG conditions)
{
    // Clears any error left by an earlier call, which would otherwise be taken for this one's. For
    // the same reason GetLastError must directly follow the check.
    SetLastError(ERROR_SUCCESS);
    const bool holds = VerifyVersionInfoW(&info, typeMask, conditions) != FALSE;
    return Probes::ReadVersionAnswer(holds, holds ? 0 : GetLastError());
}

}  // namespace

bool IsVersionAtLeast(DWORD major, DWORD minor, WORD servicePackMajor)
{
    OSVERSIONINFOEXW info = {};
    info.dwOSVersionInfoSize = sizeof info;
    info.dwMajorVersion = major;
    info.dwMinorVersion = minor;
    info.wServicePackMajor = servicePackMajor;
    // With these conditions the parts are compared in order, and a later part counts only when the
    // earlier ones are equal. Version 10.0 is therefore at least 6.3 although its minor number is
    // smaller. A call that fails yields false, the same as a "no".
    DWORDLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return AskVersion(info, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) ==
           Probes::VersionAnswer::Holds;
}

namespace {

// Asks whether this is a workstation and derives the server answer from the reply, since there is
// more than one server product type.
bool IsServerEdition()
{
    OSVERSIONINFOEXW info = {};
    info.dwOSVersionInfoSize = sizeof info;
    info.wProductType = VER_NT_WORKSTATION;
    const DWORDLONG mask = VerSetConditionMask(0, VER_PRODUCT_TYPE, VER_EQUAL);
    return Probes::IsServerFromWorkstationAnswer(AskVersion(info, VER_PRODUCT_TYPE, mask));
}

// The kernel's own version, unaffected by compatibility shims. Declared here: ntdll exports it
// without a header in the usual SDKs.
using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);

OsDetailedInfo KernelVersion()
{
    OsDetailedInfo info;
    // ntdll is mapped into every process, and GetModuleHandleW adds no reference, so there is
    // nothing to release.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto fn =
        ntdll ? reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
              : nullptr;
    if (!fn)
        return info;
    info.RtlGetVersion_Loaded = true;
    OSVERSIONINFOEXW v = {};
    // RtlGetVersion looks at this size to see which form of the record it was given, so it must be
    // set before the call. The assertion stops the build if the structure and the number ever
    // differ.
    v.dwOSVersionInfoSize = 284;
    static_assert(sizeof(OSVERSIONINFOEXW) == 284, "extended wide version record");
    if (fn(&v) == 0) {
        info.RtlGetVersion_Succeeded = true;
        info.MajorVersion = v.dwMajorVersion;
        info.MinorVersion = v.dwMinorVersion;
        info.BuildNumber = v.dwBuildNumber;
    }
    return info;
}

using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);

// A 32-bit process sees a 64-bit system through WOW64; a 64-bit build runs on one by definition.
bool IsOs64Bit()
{
    if (sizeof(void*) == 8)
        return true;
    const HMODULE kernel = GetModuleHandleW(L"kernel32");
    const auto fn =
        kernel ? reinterpret_cast<IsWow64ProcessFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")))
               : nullptr;
    BOOL wow = FALSE;
    // A missing export or a failed call counts as a 32-bit system.
    return fn && fn(GetCurrentProcess(), &wow) && wow;
}

// The two sources can disagree: VerifyVersionInfoW may be held back by compatibility settings or
// the program's manifest, while the kernel numbers are not. If RtlGetVersion gave nothing, the
// kernel fields carry the defaults of OsDetailedInfo.
Probes::WindowsVersionFacts VersionFacts(const OsDetailedInfo& kernel)
{
    Probes::WindowsVersionFacts f;
    f.IsServer = IsServerEdition();
    f.KernelMajor = kernel.MajorVersion;
    f.KernelMinor = kernel.MinorVersion;
    f.AtLeast6_3_0 = IsVersionAtLeast(6, 3, 0);
    f.AtLeast6_2_0 = IsVersionAtLeast(6, 2, 0);
    f.AtLeast6_1_1 = IsVersionAtLeast(6, 1, 1);
    f.AtLeast6_1_0 = IsVersionAtLeast(6, 1, 0);
    f.AtLeast6_0_0 = IsVersionAtLeast(6, 0, 0);
    f.AtLeast5_1_0 = IsVersionAtLeast(5, 1, 0);
    return f;
}

}  // namespace

OsInfo ProbeOperatingSystem()
{
    OsInfo os;
    os.Is64bit = IsOs64Bit();
    os.IsServer = IsServerEdition();
    const OsDetailedInfo kernel = KernelVersion();
    const auto facts = VersionFacts(kernel);
    os.Name = Probes::OsNameWithBitness(Probes::DecideWindowsProductName(facts), os.Is64bit);
    os.IsVistaOrGreater = facts.AtLeast6_0_0;
    os.Version = Probes::DecideWindowsVersion(facts);
    os.DetailedInfo = kernel;
    return os;
}

int32_t ProbeInstalledRamMb()
{
    MEMORYSTATUSEX status = {};
    // The call fails unless the length is filled in beforehand.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return -1;
    return Probes::RamMbFromBytes(status.ullTotalPhys);
}

}  // namespace WindowsParts
}  // namespace Compat
}  // namespace HVX
