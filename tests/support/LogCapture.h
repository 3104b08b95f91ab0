#pragma once
// A log output that keeps the lines of one channel for a test to inspect.

#include "logging/OutputPlugin.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace HVX::Testing {

class LogCapture : public hvxlog::OutputPlugin {
public:
    // Installs a fresh capture for the channel (at Debug) on the process's log worker.
    static std::shared_ptr<LogCapture> Install(const char* channel);

    const char* GetName() const override { return "TestLogCapture"; }
    void Write(hvxlog::Level level, const char* channel, const char* header, const char* text) override;

    // Lines logged so far (after a flush of the worker).
    std::vector<std::string> Lines() const;
    bool Contains(const std::string& text) const;
    bool AnyContains(const std::string& fragment) const;
    void Clear();

private:
    explicit LogCapture(std::string channel) : channel_(std::move(channel)) {}
    std::string channel_;
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

}  // namespace HVX::Testing
