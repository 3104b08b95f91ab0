#include <syslog.h>
#include <unistd.h>

#include "logging/OutputPlugins.h"

namespace hvxlog {
namespace {

// Console attribute bits (1 blue, 2 green, 4 red, 8 intensity) as an ANSI colour sequence.
void PutColour(std::FILE* out, int attribute)
{
    const int ansi = ((attribute & 4) ? 1 : 0) | ((attribute & 2) ? 2 : 0) | ((attribute & 1) ? 4 : 0);
    std::fprintf(out, "\x1b[%dm", ((attribute & 8) ? 90 : 30) + ansi);
}

}  // namespace

void OutputConsole::Write(Level level, const char*, const char* header, const char* text)
{
    if (!stream_) {
        return;
    }
    const int fd = fileno(stream_);
    const bool colour = fd >= 0 && isatty(fd) == 1;
    const int attribute = AttributeFor(level);
    if (colour) {
        PutColour(stream_, attribute & ~8);
    }
    std::fputs(header, stream_);
    if (colour && (attribute & 8)) {
        PutColour(stream_, attribute);
    }
    std::fputs(text, stream_);
    if (colour) {
        std::fputs("\x1b[0m", stream_);  // the terminal's own colours again
    }
    std::fputc('\n', stream_);
    std::fflush(stream_);
}

OutputEventLog::OutputEventLog()
{
    // syslog is process-wide: the ident also applies to other syslog users of the process.
    openlog("HalvexVR", LOG_PID, LOG_USER);
    source_ = this;
}

OutputEventLog::~OutputEventLog()
{
    if (source_) {
        closelog();
    }
}

void OutputEventLog::Write(Level level, const char*, const char* header, const char* text)
{
    if (!IsReported(level, minimumLevel_) || !source_) {
        return;
    }
    int priority = LOG_NOTICE;
    switch (EventTypeFor(level)) {
    case EventTypeError: priority = LOG_ERR; break;
    case EventTypeWarning: priority = LOG_WARNING; break;
    default: break;
    }
    // One record per piece, each carrying the header, keeps the records in order and bounded.
    const std::vector<std::string> strings = EventStrings(header, text);
    for (std::size_t i = 1; i < strings.size(); ++i) {
        syslog(LOG_USER | priority, "%s%s", strings[0].c_str(), strings[i].c_str());
    }
}

}  // namespace hvxlog
