#include "tests/net/NetTestSupport.h"

#include "net/CompatibilityDownloader.h"
#include "net/HttpsTransport.h"
#include "net/NetConfig.h"

#include <QByteArray>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace HVX::Testing {
namespace {

class NetEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Proxies from the environment must never see a test request.
        qputenv("NO_PROXY", QByteArrayLiteral("*"));
        qputenv("no_proxy", QByteArrayLiteral("*"));
        ASSERT_TRUE(InitNetworkLibrary());
    }
    void TearDown() override
    {
        CompatibilityDownloader::Stop(0);
        EXPECT_TRUE(CompatibilityDownloader::WaitForThreadExit(10000));
        ResetNetConfigForTesting();
        hvxlog::OutputWorker::Instance()->Flush();
        CleanupNetworkLibrary();
    }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new NetEnvironment);

}  // namespace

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
