#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "logging/OutputPlugin.h"

namespace testlog {

struct Line {
    hvxlog::Level level;
    std::string channel;
    std::string header;
    std::string text;
};

// Records every line it is given; can hold the worker inside Write to force a backlog.
class CapturePlugin : public hvxlog::OutputPlugin {
public:
    explicit CapturePlugin(const char* name = "Capture") : name_(name) {}
    const char* GetName() const override { return name_.c_str(); }
    void Write(hvxlog::Level level, const char* channel, const char* header, const char* text) override
    {
        std::unique_lock<std::mutex> guard(lock_);
        lines_.push_back({level, channel, header, text});
        changed_.notify_all();
        changed_.wait(guard, [this] { return !held_; });
    }
    std::vector<Line> Lines() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return lines_;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(lock_);
        lines_.clear();
    }
    // While held, the first Write blocks the draining thread.
    void Hold()
    {
        std::lock_guard<std::mutex> guard(lock_);
        held_ = true;
    }
    void Release()
    {
        std::lock_guard<std::mutex> guard(lock_);
        held_ = false;
        changed_.notify_all();
    }
    void WaitForLines(std::size_t n)
    {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [&] { return lines_.size() >= n; });
    }
    // False when fewer than n lines arrived in time: a wake of the worker went missing.
    bool WaitForLinesFor(std::size_t n, std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, limit, [&] { return lines_.size() >= n; });
    }

private:
    std::string name_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Line> lines_;
    bool held_ = false;
};

}  // namespace testlog
