#pragma once

// The few things the logging tests do differently on Windows and Linux:
// environment variables, the temporary-directory variable, path separators,
// line ends of text-mode files and an independent look at the local clock.
// The platform is chosen here once so the test bodies stay shared.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <stdlib.h>
#include <time.h>
#endif

namespace testlog {

#if defined(_WIN32)

// GetTempPathW looks at TMP first.
inline constexpr char kTempDirVariable[] = "TMP";
inline constexpr char kDirSeparator[] = "\\";
// The log file is a text-mode stream: "\n" is stored as CR LF.
inline constexpr char kLineEnd[] = "\r\n";

// The CRT's _putenv_s also updates the process environment that GetTempPathW reads.
inline void SetEnv(const char* name, const char* value)
{
    _putenv_s(name, value);
}
inline void UnsetEnv(const char* name)
{
    _putenv_s(name, "");
}
inline void ReloadTimeZone()
{
    _tzset();
}

// "dd/MM HH:mm:ss" of `t` in the system's time zone, by a route other than the library's.
inline std::string LocalClockText(std::time_t t)
{
    const std::int64_t ticks = static_cast<std::int64_t>(t) * 10000000 + 116444736000000000LL;
    FILETIME utcFile;
    utcFile.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
    utcFile.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
    SYSTEMTIME utc;
    SYSTEMTIME local;
    if (!FileTimeToSystemTime(&utcFile, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
        return std::string();
    }
    char text[32];
    std::snprintf(text, sizeof text, "%02u/%02u %02u:%02u:%02u", static_cast<unsigned>(local.wDay),
                  static_cast<unsigned>(local.wMonth), static_cast<unsigned>(local.wHour),
                  static_cast<unsigned>(local.wMinute), static_cast<unsigned>(local.wSecond));
    return text;
}

#else

inline constexpr char kTempDirVariable[] = "TMPDIR";
inline constexpr char kDirSeparator[] = "/";
inline constexpr char kLineEnd[] = "\n";

inline void SetEnv(const char* name, const char* value)
{
    setenv(name, value, 1);
}
inline void UnsetEnv(const char* name)
{
    unsetenv(name);
}
// glibc's localtime_r reads TZ only once unless asked again.
inline void ReloadTimeZone()
{
    tzset();
}

inline std::string LocalClockText(std::time_t t)
{
    std::tm local{};
    char text[32];
    if (!localtime_r(&t, &local) || std::strftime(text, sizeof text, "%d/%m %H:%M:%S", &local) == 0) {
        return std::string();
    }
    return text;
}

#endif

// Sets (or, with null, removes) one variable for the life of the scope, then puts the old state back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        old_ = old ? old : "";
        Set(value);
    }
    ~ScopedEnv() { Set(had_ ? old_.c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void Set(const char* value)
    {
        if (value) {
            SetEnv(name_.c_str(), value);
        } else {
            UnsetEnv(name_.c_str());
        }
    }

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

}  // namespace testlog
