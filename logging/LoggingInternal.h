#pragma once

// Pieces of the logging library that its own sources (and tests) share but
// callers of the library never need.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "logging/Logging.h"

namespace hvxlog {

// Size of the buffer one line header is built in.
constexpr std::size_t kHeaderBufferSize = 1024;
// Length of "dd/MM HH:mm:ss.mmm".
constexpr std::size_t kTimestampLength = 18;

// The 12-character tag of a level, " {???}     [" for unknown values.
const char* LevelTag(Level level) noexcept;

// Builds "<timestamp><tag><channel>] " into `out`. Each piece is appended only
// when it fits whole with the terminating zero. Returns the length written.
std::size_t BuildHeader(char* out, std::size_t capacity, const char* timestamp, Level level,
                        const char* channel) noexcept;

// Copies at most kMaxNameLength characters and always terminates.
void CopyName(char (&out)[kMaxNameLength + 1], const char* name) noexcept;

// The pieces that differ between Windows and Linux.
namespace platform {

// Wall-clock time of submission, in nanoseconds since 1970 (UTC).
std::int64_t Now() noexcept;
// "dd/MM HH:mm:ss.mmm" in local time; false when the time cannot be formatted.
bool FormatTimestamp(std::int64_t nanoseconds, char (&out)[kTimestampLength + 1]) noexcept;
// Local date and time now, for the log file name.
bool LocalTimeNow(std::tm& out) noexcept;

bool DebuggerAttached() noexcept;
// One complete line (with its "\n") to the debugger output.
void DebuggerOutput(const char* line) noexcept;
bool HasConsole() noexcept;

// Thread name for debuggers and the lowest normal priority.
void PrepareWorkerThread() noexcept;

// Address of an export of the process's main program, or null.
void* FindMainProgramSymbol(const char* name) noexcept;

// The temporary directory with its trailing separator, or empty.
std::wstring TempDirectory();
// Opens (creating it if needed) for appending, shared with other processes; null on failure.
std::FILE* OpenLogFile(const std::wstring& path) noexcept;

}  // namespace platform

// UTF-8 <-> wide text (UTF-16 or UTF-32 by the size of wchar_t).
std::wstring WidenUtf8(const std::string& text);
std::string NarrowUtf8(const std::wstring& text);

}  // namespace hvxlog
