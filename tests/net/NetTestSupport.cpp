/*
 * Registers a global test environment that starts and shuts down the network library around the
 * whole run, and gives LocalServicesTest a net configuration aimed at the shared mock server, put
 * back after each test.
 */
#include "tests/net/NetTestSupport.h"

#include "logging/Logging.h"
#include "net/CompatibilityDownloader.h"
#include "net/HttpsTransport.h"
#include "net/NetConfig.h"

#include <QByteArray>
#include <QtGlobal>
#include <gtest/gtest.h>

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
        // Stop and wait come first, so that no download thread still runs when the configuration
        // is reset and the library cleaned up.
        CompatibilityDownloader::Stop(0);
        EXPECT_TRUE(CompatibilityDownloader::WaitForThreadExit(10000));
        ResetNetConfigForTesting();
        hvxlog::OutputWorker::Instance()->Flush();
        CleanupNetworkLibrary();
    }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new NetEnvironment);

}  // namespace

void LocalServicesTest::SetUp()
{
    server_ = &MockServices::Shared();
    SetNetConfigForTesting(LocalConfig(*server_));
}

void LocalServicesTest::TearDown()
{
    ResetNetConfigForTesting();
}

}  // namespace HVX::Testing
