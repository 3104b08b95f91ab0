#include "logging/FileOutputPlugin.h"

#include "logging/LoggingInternal.h"

FileOutputPlugin::FileOutputPlugin()
{
    directory_ = hvxlog::platform::TempDirectory();
    std::tm now{};
    std::string name = "Rigscout_.log";
    if (hvxlog::platform::LocalTimeNow(now)) {
        name = LogFileName(now);
    }
    filePath_ = directory_ + hvxlog::WidenUtf8(name);
    // Appends: a second run started in the same second must not empty the first run's log.
    file_.reset(hvxlog::platform::OpenLogFile(filePath_));
}

FileOutputPlugin::~FileOutputPlugin() = default;

const char* FileOutputPlugin::GetName() const
{
    return "FileOutputPlugin";
}

std::string FileOutputPlugin::LogFileName(const std::tm& localTime)
{
    char stamp[64];
    if (std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H.%M.%S", &localTime) == 0) {
        stamp[0] = '\0';
    }
    return std::string("Rigscout_") + stamp + ".log";
}

void FileOutputPlugin::Write(hvxlog::Level, const char*, const char* header, const char* text)
{
    std::FILE* f = file_.get();
    if (!f) {
        return;
    }
    std::fputs(header, f);
    std::fputs(text, f);
    std::fputc('\n', f);
    // Every line reaches the operating system before Write returns.
    std::fflush(f);
}

std::wstring FileOutputPlugin::GetLogDirectory() const
{
    return directory_;
}
std::wstring FileOutputPlugin::GetLogFilePath() const
{
    return filePath_;
}
