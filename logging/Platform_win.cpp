#include <windows.h>

#include <share.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "logging/LoggingInternal.h"
#include "logging/ThreadCache.h"

namespace hvxlog::platform {
namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochDifference = 116444736000000000LL;

FILETIME ToFileTime(std::int64_t nanoseconds)
{
    const std::int64_t ticks = nanoseconds / 100 + kEpochDifference;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
    return ft;
}

void WINAPI FreeThreadCache(void* cache)
{
    delete static_cast<ThreadCache*>(cache);
}

// Windows calls FreeThreadCache for every thread that ends holding a cache in
// this fiber-local slot.
DWORD ThreadCacheIndex() noexcept
{
    static const DWORD index = FlsAlloc(&FreeThreadCache);
    return index;
}

bool InMainProgram() noexcept
{
    HMODULE self = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(&FreeThreadCache), &self) &&
           self == GetModuleHandleW(nullptr);
}

// A module unloaded before the process ends would take FreeThreadCache with it
// while threads still hold caches: it frees the slot, and so the caches, first.
// The program itself keeps the slot to the end, since threads may still log
// while it exits.
struct ReleaseSlotOnUnload {
    ~ReleaseSlotOnUnload()
    {
        const DWORD index = ThreadCacheIndex();
        if (index != FLS_OUT_OF_INDEXES && !InMainProgram()) {
            FlsFree(index);
        }
    }
} gReleaseSlotOnUnload;

}  // namespace

ThreadCache* CurrentThreadCache() noexcept
{
    const DWORD index = ThreadCacheIndex();
    if (index == FLS_OUT_OF_INDEXES) {
        return nullptr;
    }
    auto* cache = static_cast<ThreadCache*>(FlsGetValue(index));
    if (!cache) {
        cache = new (std::nothrow) ThreadCache;
        if (cache && !FlsSetValue(index, cache)) {
            delete cache;
            cache = nullptr;
        }
    }
    return cache;
}

std::int64_t Now() noexcept
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    const std::int64_t ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    return (ticks - kEpochDifference) * 100;
}

bool FormatTimestamp(std::int64_t nanoseconds, char (&out)[kTimestampLength + 1]) noexcept
{
    const FILETIME utc = ToFileTime(nanoseconds);
    FILETIME local;
    SYSTEMTIME st;
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st)) {
        return false;
    }
    char date[16];
    char time[16];
    if (GetDateFormatA(LOCALE_USER_DEFAULT, 0, &st, "dd/MM ", date, sizeof date) == 0 ||
        GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, "HH:mm:ss", time, sizeof time) == 0) {
        return false;
    }
    const int n = std::snprintf(out, sizeof out, "%s%s.%03u", date, time, static_cast<unsigned>(st.wMilliseconds));
    return n > 0;
}

bool LocalTimeNow(std::tm& out) noexcept
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    out = std::tm{};
    out.tm_year = st.wYear - 1900;
    out.tm_mon = st.wMonth - 1;
    out.tm_mday = st.wDay;
    out.tm_wday = st.wDayOfWeek;
    out.tm_hour = st.wHour;
    out.tm_min = st.wMinute;
    out.tm_sec = st.wSecond;
    out.tm_isdst = -1;
    return true;
}

bool DebuggerAttached() noexcept
{
    return IsDebuggerPresent() != FALSE;
}

void DebuggerOutput(const char* line) noexcept
{
    OutputDebugStringA(line);
}

bool HasConsole() noexcept
{
    return GetConsoleWindow() != nullptr;
}

void PrepareWorkerThread() noexcept
{
    // SetThreadDescription exists from Windows 10 1607 on; older systems keep the thread unnamed.
    using SetDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll")) {
        auto setDescription =
            reinterpret_cast<SetDescriptionFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
        if (setDescription) {
            setDescription(GetCurrentThread(), L"LoggingOutputWorker");
        }
    }
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
}

void* FindMainProgramSymbol(const char* name) noexcept
{
    HMODULE self = GetModuleHandleW(nullptr);
    if (!self) {
        return nullptr;
    }
    return reinterpret_cast<void*>(GetProcAddress(self, name));
}

std::wstring TempDirectory()
{
    wchar_t buffer[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    if (n == 0 || n > MAX_PATH) {
        return std::wstring();
    }
    return std::wstring(buffer, n);
}

std::FILE* OpenLogFile(const std::wstring& path) noexcept
{
    // Shared for reading and writing, so the log can be watched while the tool runs.
    return _wfsopen(path.c_str(), L"a", _SH_DENYNO);
}

}  // namespace hvxlog::platform
