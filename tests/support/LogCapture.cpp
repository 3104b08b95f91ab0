/*
 * Collects the text of one log channel so a test can search it. Install registers the capture with
 * the process's log worker, which keeps a shared reference and feeds Write; the reading methods
 * and Clear flush that worker first.
 */
#include "tests/support/LogCapture.h"

#include "logging/Logging.h"

#include <algorithm>

namespace HVX::Testing {

std::shared_ptr<LogCapture> LogCapture::Install(const char* channel)
{
    std::shared_ptr<LogCapture> capture(new LogCapture(channel));
    hvxlog::Configurator::SetChannelLevel(channel, hvxlog::Debug);
    hvxlog::OutputWorker::Instance()->AddPlugin(capture);
    return capture;
}

void LogCapture::Write(hvxlog::Level /*level*/, const char* channel, const char* /*header*/, const char* text)
{
    if (channel_ != channel)
        return;
    std::lock_guard<std::mutex> guard(lock_);
    lines_.emplace_back(text);
}

std::vector<std::string> LogCapture::Lines() const
{
    // Flush before taking the lock: a Write that the flush brings about needs the same
    // non-recursive mutex, so the opposite order could deadlock.
    hvxlog::OutputWorker::Instance()->Flush();
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
}

bool LogCapture::Contains(const std::string& text) const
{
    const std::vector<std::string> lines = Lines();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

bool LogCapture::AnyContains(const std::string& fragment) const
{
    // Searches a copy, so the lock is already released here.
    const std::vector<std::string> lines = Lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(fragment) != std::string::npos; });
}

void LogCapture::Clear()
{
    hvxlog::OutputWorker::Instance()->Flush();
    std::lock_guard<std::mutex> guard(lock_);
    lines_.clear();
}

}  // namespace HVX::Testing
