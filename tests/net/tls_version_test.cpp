// The TLS versions and the TLS 1.2 cipher list of every request, against mock
// servers limited to one protocol version and chosen suites.

#include "net/NetConfig.h"
#include "net/VersionChecker.h"
#include "tests/support/MockServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace HVX::Testing {
namespace {

TEST(TlsVersions, TheClientsSuitesDecideATls12HandshakeAndTls13IsAllowed)
{
    const struct {
        const char* name;
        std::vector<std::string> switches;
        bool done;
    } cases[] = {
        {"1.2 with a listed suite", {"--tls12-only", "--ciphers", "ECDHE-ECDSA-AES128-GCM-SHA256"}, true},
        {"1.2 with another listed suite", {"--tls12-only", "--ciphers", "ECDHE-ECDSA-AES256-GCM-SHA384"}, true},
        {"1.2 with no listed suite", {"--tls12-only", "--ciphers", "ECDHE-ECDSA-CHACHA20-POLY1305"}, false},
        {"1.2 with unlisted suites only",
         {"--tls12-only", "--ciphers", "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-ECDSA-AES128-CCM"},
         false},
        {"1.3 only", {"--tls13-only"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MockServices server("server", c.switches);
        ASSERT_GT(server.Port(), 0) << "the mock server did not start";
        SetNetConfigForTesting(LocalConfig(server));
        VersionChecker checker;
        EXPECT_EQ(checker.CheckVersion(514619), c.done);
        // A refused handshake must not have carried the request and its token.
        EXPECT_EQ(!server.Requests().empty(), c.done);
    }
    ResetNetConfigForTesting();
}

}  // namespace
}  // namespace HVX::Testing
