/*
 * Supplies the parts of the built-in output plugins that are the same on each platform: names, the
 * mapping of levels to colours and event types, and the splitting of long event texts. The Write
 * methods for the console and the event log build on these, while OutputDbgView is complete here
 * because platform::DebuggerOutput covers the difference.
 */
#include <cstring>

#include "logging/LoggingInternal.h"
#include "logging/OutputPlugins.h"

namespace hvxlog {

OutputConsole::OutputConsole() : stream_(stdout) {}
OutputConsole::OutputConsole(std::FILE* stream) : stream_(stream) {}
const char* OutputConsole::GetName() const
{
    return "DefaultOutputConsole";
}

int OutputConsole::AttributeFor(Level level) noexcept
{
    switch (static_cast<unsigned>(level)) {
    case Trace: return 5;     // magenta
    case Debug: return 7;     // grey
    case Info: return 15;     // bright white
    case Warning: return 14;  // bright yellow
    case Error: return 12;    // bright red
    default: return 0;
    }
}

const char* OutputDbgView::GetName() const
{
    return "DefaultOutputDbgView";
}

void OutputDbgView::Write(Level, const char*, const char* header, const char* text)
{
    std::string line;
    line.reserve(std::strlen(header) + std::strlen(text) + 1);
    line += header;
    line += text;
    line += '\n';
    platform::DebuggerOutput(line.c_str());
}

const char* OutputEventLog::GetName() const
{
    return "DefaultOutputEventLog";
}

bool OutputEventLog::IsReported(Level level, Level minimumLevel) noexcept
{
    const auto l = static_cast<unsigned>(level);
    // Info itself stays out whatever the minimum is, so a minimum of Info or lower lets through
    // just the levels above Info.
    return l >= static_cast<unsigned>(minimumLevel) && l > static_cast<unsigned>(Info);
}

OutputEventLog::EventType OutputEventLog::EventTypeFor(Level level) noexcept
{
    switch (static_cast<unsigned>(level)) {
    case Warning: return EventTypeWarning;
    case Error: return EventTypeError;
    default: return EventTypeNone;
    }
}

std::vector<std::string> OutputEventLog::EventStrings(const char* header, const char* text)
{
    std::vector<std::string> strings;
    strings.emplace_back(header ? header : "");
    const std::string body = text ? text : "";
    // An empty text also takes this path and yields an empty second string, so a writer that loops
    // over the pieces still emits the header.
    if (body.size() < kMaxEventString) {
        strings.push_back(body);
        return strings;
    }
    // A text of 31840 bytes gives pieces of 31839 and 1.
    for (std::size_t pos = 0; pos < body.size(); pos += kMaxEventString) {
        strings.push_back(body.substr(pos, kMaxEventString));
    }
    return strings;
}

}  // namespace hvxlog
