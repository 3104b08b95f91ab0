#pragma once

// The library's own output plugins. The worker installs OutputDbgView (when no
// debugger is attached) and OutputConsole (when the process has a console).

#include <cstdio>
#include <string>
#include <vector>

#include "logging/OutputPlugin.h"

namespace hvxlog {

// Coloured lines on standard output: dim header, then the text (bright for Info,
// Warning and Error). On Linux the colours are ANSI sequences, written only when
// the stream is a terminal.
class OutputConsole : public OutputPlugin {
public:
    OutputConsole();
    // Writes to `stream` instead of standard output (the stream is not owned).
    explicit OutputConsole(std::FILE* stream);
    const char* GetName() const override;
    void Write(Level level, const char* channel, const char* header, const char* text) override;

    // Console attribute of a level (1 blue, 2 green, 4 red, 8 intensity).
    static int AttributeFor(Level level) noexcept;

private:
    std::FILE* stream_;
};

// Sends every line to where a developer's tools look: the debugger output on
// Windows, syslog at debug priority on Linux.
class OutputDbgView : public OutputPlugin {
public:
    const char* GetName() const override;
    void Write(Level level, const char* channel, const char* header, const char* text) override;
};

// Reports warnings and errors to the system event log under the source
// "HalvexVR" (syslog with that ident on Linux). Not installed by the tool.
class OutputEventLog : public OutputPlugin {
public:
    // Longest string one event carries; longer texts are split into pieces of this size.
    static constexpr std::size_t kMaxEventString = 31839;
    // Event types of the Windows event log.
    enum EventType : int { EventTypeNone = 0, EventTypeError = 1, EventTypeWarning = 2 };

    OutputEventLog();
    ~OutputEventLog() override;
    OutputEventLog(const OutputEventLog&) = delete;
    OutputEventLog& operator=(const OutputEventLog&) = delete;

    const char* GetName() const override;
    void Write(Level level, const char* channel, const char* header, const char* text) override;

    Level GetMinimumLevel() const noexcept { return minimumLevel_; }
    void SetMinimumLevel(Level level) noexcept { minimumLevel_ = level; }

    // Whether a message at `level` is reported at all with this minimum level.
    static bool IsReported(Level level, Level minimumLevel) noexcept;
    static EventType EventTypeFor(Level level) noexcept;
    // The event's strings: the header, then the text in pieces of kMaxEventString bytes.
    static std::vector<std::string> EventStrings(const char* header, const char* text);

private:
    void* source_ = nullptr;  // platform event source; null when none could be had
    Level minimumLevel_ = Error;
};

}  // namespace hvxlog
