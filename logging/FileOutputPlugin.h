#pragma once

// The tool's log file "Rigscout_<start time>.log" in the temporary directory.

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "logging/OutputPlugin.h"

class FileOutputPlugin : public hvxlog::OutputPlugin {
public:
    // Picks the temporary directory ($TMPDIR or /tmp on Linux, read here) and opens the file.
    FileOutputPlugin();
    ~FileOutputPlugin() override;
    FileOutputPlugin(const FileOutputPlugin&) = delete;
    FileOutputPlugin& operator=(const FileOutputPlugin&) = delete;

    const char* GetName() const override;
    void Write(hvxlog::Level level, const char* channel, const char* header, const char* text) override;

    // The temporary directory with its trailing separator, or empty when the system gave none.
    std::wstring GetLogDirectory() const;
    std::wstring GetLogFilePath() const;
    bool IsOpen() const noexcept { return file_ != nullptr; }

    // "Rigscout_" + the time as "%Y-%m-%d_%H.%M.%S" + ".log".
    static std::string LogFileName(const std::tm& localTime);

private:
    struct FileCloser {
        void operator()(std::FILE* f) const noexcept { std::fclose(f); }
    };
    std::wstring directory_;
    std::wstring filePath_;
    std::unique_ptr<std::FILE, FileCloser> file_;
};
