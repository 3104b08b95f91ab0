// The TLS versions and the TLS 1.2 cipher list of every request, against mock
// servers limited to one protocol version and chosen suites.

#include "net/NetConfig.h"
#include "net/VersionChecker.h"
#include "tests/support/MockServices.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace HVX::Testing {
namespace {

// A mock server of its own, started with the given protocol switches; stopped on destruction.
class LimitedServer {
public:
    explicit LimitedServer(const QStringList& switches)
    {
        const char* source = std::getenv("RIGSCOUT_SOURCE_DIR");
        if (!source || !directory_.isValid())
            return;
        const TestCertificates& certs = TestCertificates::Get();
        QStringList args{QString::fromUtf8(source) + "/tools/mock-services/mock_services.py",
                         "serve",
                         "--port",
                         "0",
                         "--port-file",
                         directory_.filePath("port"),
                         "--cert",
                         QString::fromStdString(certs.Path("server.pem")),
                         "--key",
                         QString::fromStdString(certs.Path("server.key")),
                         "--record",
                         RecordPath()};
        process_.start("python3", args + switches);
        if (!process_.waitForStarted(10000))
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline && process_.state() == QProcess::Running) {
            QFile file(directory_.filePath("port"));
            if (file.open(QIODevice::ReadOnly)) {
                port_ = file.readAll().trimmed().toInt();
                if (port_ > 0)
                    return;
            }
            QThread::msleep(20);
        }
    }
    ~LimitedServer()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(5000);
    }
    LimitedServer(const LimitedServer&) = delete;
    LimitedServer& operator=(const LimitedServer&) = delete;

    int Port() const { return port_; }
    QString RecordPath() const { return directory_.filePath("requests.jsonl"); }
    bool Received() const { return QFile(RecordPath()).size() > 0; }

private:
    QTemporaryDir directory_;
    QProcess process_;
    int port_ = 0;
};

TEST(TlsVersions, TheClientsSuitesDecideATls12HandshakeAndTls13IsAllowed)
{
    const struct {
        const char* name;
        QStringList switches;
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
        LimitedServer server(c.switches);
        ASSERT_GT(server.Port(), 0) << "the mock server did not start";
        SetNetConfigForTesting(LocalConfig("https://127.0.0.1:" + std::to_string(server.Port()) + "/"));
        VersionChecker checker;
        EXPECT_EQ(checker.CheckVersion(514619), c.done);
        // A refused handshake must not have carried the request and its token.
        EXPECT_EQ(server.Received(), c.done);
    }
    ResetNetConfigForTesting();
}

}  // namespace
}  // namespace HVX::Testing
