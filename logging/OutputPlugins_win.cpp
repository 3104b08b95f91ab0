/*
 * Writes console lines and event log records through the Windows API. The console colour is a
 * state that applies to whatever is written next, so recolouring, writing and flushing must
 * alternate in a fixed order. An event goes out as one record that holds the header and all text
 * pieces.
 */
#include <windows.h>

#include <io.h>

#include "logging/OutputPlugins.h"

namespace hvxlog {

void OutputConsole::Write(Level level, const char*, const char* header, const char* text)
{
    if (!stream_) {
        return;
    }
    HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    const bool haveInfo = GetConsoleScreenBufferInfo(console, &info) != FALSE;
    const int attribute = AttributeFor(level);
    // Text still buffered in the stream would otherwise appear in the new colour.
    std::fflush(stream_);
    SetConsoleTextAttribute(console, static_cast<WORD>(attribute & ~FOREGROUND_INTENSITY));
    std::fputs(header, stream_);
    std::fflush(stream_);
    // A Warning has attribute 14, so its header is written with 6 and its text with 14.
    if (attribute & FOREGROUND_INTENSITY) {
        SetConsoleTextAttribute(console, static_cast<WORD>(attribute));
    }
    std::fputs(text, stream_);
    std::fputc('\n', stream_);
    std::fflush(stream_);
    if (haveInfo) {
        SetConsoleTextAttribute(console, info.wAttributes);
    }
}

OutputEventLog::OutputEventLog()
{
    source_ = RegisterEventSourceW(nullptr, L"HalvexVR");
}

OutputEventLog::~OutputEventLog()
{
    if (source_) {
        DeregisterEventSource(static_cast<HANDLE>(source_));
    }
}

void OutputEventLog::Write(Level level, const char*, const char* header, const char* text)
{
    if (!IsReported(level, minimumLevel_) || !source_) {
        return;
    }
    const std::vector<std::string> strings = EventStrings(header, text);
    // These point into `strings`, which must stay unchanged until ReportEventA returns.
    std::vector<const char*> pointers;
    pointers.reserve(strings.size());
    for (const auto& s : strings) {
        pointers.push_back(s.c_str());
    }
    ReportEventA(static_cast<HANDLE>(source_), static_cast<WORD>(EventTypeFor(level)), 0, 0, nullptr,
                 static_cast<WORD>(pointers.size()), 0, pointers.data(), nullptr);
}

}  // namespace hvxlog
