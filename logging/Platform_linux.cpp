#include <dlfcn.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "logging/LoggingInternal.h"
#include "logging/ThreadCache.h"
#include "logging/TracerPid.h"

namespace hvxlog::platform {

std::int64_t Now() noexcept
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool FormatTimestamp(std::int64_t nanoseconds, char (&out)[kTimestampLength + 1]) noexcept
{
    // The worker stamps many lines per second; the local-time conversion is done
    // once per second and per thread.
    thread_local std::int64_t cachedSecond = -1;
    thread_local char cachedText[kTimestampLength + 1] = {};
    std::int64_t second = nanoseconds / 1000000000;
    std::int64_t rest = nanoseconds % 1000000000;
    if (rest < 0) {
        rest += 1000000000;
        --second;
    }
    if (second != cachedSecond) {
        const time_t t = static_cast<time_t>(second);
        std::tm local{};
        if (!localtime_r(&t, &local)) {
            return false;
        }
        if (std::strftime(cachedText, sizeof cachedText, "%d/%m %H:%M:%S", &local) != 14) {
            return false;
        }
        cachedSecond = second;
    }
    std::memcpy(out, cachedText, 14);
    const int millis = static_cast<int>(rest / 1000000);
    out[14] = '.';
    out[15] = static_cast<char>('0' + millis / 100);
    out[16] = static_cast<char>('0' + (millis / 10) % 10);
    out[17] = static_cast<char>('0' + millis % 10);
    out[18] = '\0';
    return true;
}

bool LocalTimeNow(std::tm& out) noexcept
{
    const time_t t = std::time(nullptr);
    return localtime_r(&t, &out) != nullptr;
}

bool DebuggerAttached() noexcept
{
    std::ifstream status("/proc/self/status");
    if (!status) {
        return false;
    }
    std::ostringstream text;
    text << status.rdbuf();
    return ParseTracerPid(text.str()) > 0;
}

void DebuggerOutput(const char* line) noexcept
{
    // syslog at debug priority: seen by journalctl/syslog readers, never on the user's terminal.
    std::size_t n = std::strlen(line);
    if (n > 0 && line[n - 1] == '\n') {
        --n;
    }
    syslog(LOG_USER | LOG_DEBUG, "%.*s", static_cast<int>(n), line);
}

bool HasConsole() noexcept
{
    return isatty(STDOUT_FILENO) == 1;
}

void PrepareWorkerThread() noexcept
{
    // Linux keeps 15 characters of a thread name.
    pthread_setname_np(pthread_self(), "LoggingOutputWo");
    // Per-thread nice value: two steps below the process, like the lowest normal priority.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, tid);
    if (errno == 0) {
        setpriority(PRIO_PROCESS, tid, nice + 2 > 19 ? 19 : nice + 2);
    }
}

void* FindMainProgramSymbol(const char* name) noexcept
{
    // dlopen(NULL) is the main program; only symbols it exports are found.
    void* self = dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
    if (!self) {
        return nullptr;
    }
    void* symbol = dlsym(self, name);
    dlclose(self);
    return symbol;
}

std::wstring TempDirectory()
{
    const char* dir = std::getenv("TMPDIR");
    std::string path = (dir && *dir) ? dir : "/tmp";
    if (path.back() != '/') {
        path += '/';
    }
    return WidenUtf8(path);
}

std::FILE* OpenLogFile(const std::wstring& path) noexcept
{
    try {
        // "e": the log file is not inherited by programs the tool starts.
        return std::fopen(NarrowUtf8(path).c_str(), "ae");
    } catch (...) {
        return nullptr;
    }
}

ThreadCache* CurrentThreadCache() noexcept
{
    // glibc runs thread_local destructors while the storage is still valid.
    thread_local ThreadCache cache;
    return &cache;
}

}  // namespace hvxlog::platform
