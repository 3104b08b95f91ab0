// The background download against a real HTTPS server on 127.0.0.1.

#include "net/CompatibilityDownloader.h"
#include "net/HttpsTransport.h"
#include "net/NetConfig.h"
#include "tests/support/MockServices.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/LogCapture.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <QJsonArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace HVX::Testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kDatabase = "{\n    \"CpuWhiteList\": []\n}\n";

// Rounds down to whole milliseconds: 499.9 ms reads as 499, which would miss a lower bound of 500.
std::int64_t MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Runs one download to its end (or the thread's end) and returns what the reader sees.
struct Outcome {
    bool ok = false;
    std::string body;
};
// Waits for the thread before reading, so the outcome is final and not a snapshot of a running
// transfer. The 20 s allowance is well above the downloader's five-second limit. The trust tests
// replace the default callback to change which certificates the TLS context accepts.
Outcome DownloadToEnd(curl_ssl_ctx_callback callback = &InstallTrustedCertificates)
{
    CompatibilityDownloader::Start(callback);
    EXPECT_TRUE(CompatibilityDownloader::WaitForThreadExit(20000));
    Outcome outcome;
    outcome.ok = CompatibilityDownloader::GetDownloadedData(outcome.body);
    return outcome;
}

class DownloaderTest : public LocalServicesTest {
protected:
    void SetUp() override
    {
        log_ = LogCapture::Install("CompatibilityDownloader");
        LocalServicesTest::SetUp();
    }
    void TearDown() override
    {
        // A test may end with a transfer still running against a server that answers after 30 s.
        // It is abandoned and waited for here, before the base class resets the configuration, so
        // that it can't disturb the next test.
        CompatibilityDownloader::Stop(0);
        EXPECT_TRUE(CompatibilityDownloader::WaitForThreadExit(10000));
        LocalServicesTest::TearDown();
    }

    std::shared_ptr<LogCapture> log_;
};

// The token has to appear in the request's query string and in no captured log line, so both sides
// are checked against the same value from the configuration in force.
TEST_F(DownloaderTest, FetchesTheLibraryWithTheFixedRequestAndLogsWithoutTheToken)
{
    server_->SetScript({{"library", QJsonObject{{"body", kDatabase}}}});
    const Outcome outcome = DownloadToEnd();
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.body, kDatabase);

    const auto requests = server_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string token = CurrentNetConfig()->libraryToken;
    EXPECT_EQ(requests[0].value("method").toString(), "GET");
    EXPECT_EQ(requests[0].value("path").toString().toStdString(), "/web/compatibility_library?access_token=" + token);
    // Header names are case-insensitive in HTTP, so they are compared in lower case. Collecting
    // them first allows a check for absence too: the request must carry no user-agent header.
    std::vector<QString> names;
    for (const auto& [name, value] : HeadersOf(requests[0])) {
        names.push_back(name.toLower());
        if (name.toLower() == "cache-control") {
            EXPECT_EQ(value, "no-cache");
        }
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "cache-control"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "user-agent"), names.end());

    EXPECT_TRUE(log_->Contains("CompatibilityDownloader::Start()"));
    EXPECT_TRUE(log_->Contains("DownloaderThread started"));
    EXPECT_TRUE(log_->Contains("DownloaderThread stopped. DownloadDone = true"));
    EXPECT_TRUE(log_->AnyContains("200 OK")) << "response header lines are logged";
    for (const std::string& line : log_->Lines()) {
        EXPECT_FALSE(line.empty()) << "the blank line closing the headers is not logged";
        EXPECT_EQ(line.find(token), std::string::npos) << line;
        EXPECT_EQ(line.find("access_token"), std::string::npos) << line;
    }

    // Collected again later, the same answer.
    std::string again;
    EXPECT_TRUE(CompatibilityDownloader::GetDownloadedData(again));
    EXPECT_EQ(again, kDatabase);
}

// The name becomes part of the GoogleTest test name, so it has to be made of letters and digits,
// without spaces.
struct ServerCase {
    const char* name;
    QJsonObject library;  // behaviour of the library endpoint
    bool ok;              // GetDownloadedData
    std::string body;     // what it copies out
    int requests;         // how many requests reached the server (-1: not checked)
};

class DownloaderServerCases : public DownloaderTest, public ::testing::WithParamInterface<ServerCase> {};

// Success here means that bytes arrived, whatever the HTTP status: a 404 with the body "no such
// page" gives true, while an answer with an empty body gives false.
TEST_P(DownloaderServerCases, HandsOnWhatTheTransferLeft)
{
    const ServerCase& c = GetParam();
    // A copy, because the parameter is const and the server's port is known only at run time. The
    // value "ftp" is a marker, replaced below by a full URL with that port.
    QJsonObject library = c.library;
    // ftp:// and file:// targets name this server so a broken profile would show up in the record.
    if (library.value("redirect").toString() == "ftp")
        library["redirect"] = QString("ftp://127.0.0.1:%1/compatibility_library").arg(server_->Port());
    server_->SetScript({{"library", library}});

    const Outcome outcome = DownloadToEnd();
    EXPECT_EQ(outcome.ok, c.ok);
    EXPECT_EQ(outcome.body, c.body);
    // Every one of these ends the transfer: DownloadDone is true even when nothing came.
    EXPECT_TRUE(log_->Contains("DownloaderThread stopped. DownloadDone = true"));
    if (c.requests >= 0) {
        EXPECT_EQ(static_cast<int>(server_->Requests().size()), c.requests);
    }
}

const std::string kBig(1000, 'x');

// Four redirects make five requests: four redirecting answers and the final one with the body.
// With five redirects the server also sees five requests, but the fifth answer is one redirect too
// many and no body follows. In the truncated case 10 of the 1000 bytes are sent, and those 10 are
// handed on. A refused ftp or file target leaves just the first request in the record.
INSTANTIATE_TEST_SUITE_P(
    Download, DownloaderServerCases,
    ::testing::Values(
        ServerCase{"ErrorPageIsABody", {{"status", 404}, {"body", "no such page"}}, true, "no such page", 1},
        ServerCase{"ServerErrorIsABody", {{"status", 500}, {"body", "oops"}}, true, "oops", 1},
        ServerCase{"EmptyBody", {{"body", ""}}, false, "", 1},
        ServerCase{"TruncatedBodyIsHandedOnPartially",
                   {{"body", QString::fromStdString(kBig)}, {"truncate", 10}},
                   true,
                   kBig.substr(0, 10),
                   1},
        ServerCase{"FourRedirectsAreFollowed", {{"redirects", 4}, {"body", kDatabase}}, true, kDatabase, 5},
        ServerCase{"FifthRedirectFails", {{"redirects", 5}, {"body", kDatabase}}, false, "", 5},
        ServerCase{"RedirectToFtpIsRefused", {{"redirect", "ftp"}}, false, "", 1},
        ServerCase{"RedirectToFileIsRefused", {{"redirect", "file:///etc/hostname"}}, false, "", 1}),
    [](const ::testing::TestParamInfo<ServerCase>& info) { return info.param.name; });

// Servers the tool must not talk to: each transfer ends early with nothing.
TEST_F(DownloaderTest, RefusesPeersItCannotVerify)
{
    struct PeerCase {
        const char* name;
        std::string certName;  // empty: nothing listens
    };
    const PeerCase cases[] = {
        {"untrusted CA", "otherserver"},
        {"host name mismatch", "wronghost"},
        {"refused connection", ""},
    };
    for (const PeerCase& c : cases) {
        SCOPED_TRACE(c.name);
        MockServices* peer = nullptr;
        std::string base;
        if (c.certName.empty()) {
            base = "https://127.0.0.1:" + std::to_string(UnusedLocalPort()) + "/";
        } else {
            // Another certificate name means another server process, separate from the fixture's.
            // Shared has also emptied its record, so a request found later belongs to this case.
            peer = &MockServices::Shared(c.certName);
            peer->SetScript({{"library", QJsonObject{{"body", kDatabase}}}});
            base = peer->BaseUrl();
        }
        // Every case trusts the "ca" certificate alone. One peer is to fail on its issuer and one
        // on its host name, while the last has no listener at all.
        SetNetConfigForTesting(LocalConfig(base));
        // Without this, the "stopped" line of the previous case would satisfy the check below.
        log_->Clear();
        const Outcome outcome = DownloadToEnd();
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.body, "");
        EXPECT_TRUE(log_->Contains("DownloaderThread stopped. DownloadDone = true"));
        if (peer) {
            EXPECT_TRUE(peer->Requests().empty()) << "no request may pass an unverified handshake";
        }
    }
}

// Puts the other CA into the context's store, as the system bundle libcurl loads would be.
void AddOtherCaToStore(void* sslContext)
{
    const std::string pem = TestCertificates::Get().Pem("otherca");
    // The BIO reads straight from the string's memory without copying it, so pem must outlive it.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    // The store takes its own reference to the certificate, so the X509_free below gives up just
    // the local one. The store itself belongs to the context and is not freed here.
    X509_STORE_add_cert(SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext)), cert);
    X509_free(cert);
    BIO_free(bio);
}
// Leaves out the tool's own callback, so the context keeps what its store already held plus the
// other CA.
CURLcode SystemTrustOnly(CURL*, void* sslContext, void*)
{
    AddOtherCaToStore(sslContext);
    return CURLE_OK;
}
// The order matters: the other CA is added first, so the tool's callback has something to discard.
// The other way round, the CA would still be in the store at the handshake.
CURLcode SystemTrustThenOurs(CURL* handle, void* sslContext, void* userData)
{
    AddOtherCaToStore(sslContext);
    return InstallTrustedCertificates(handle, sslContext, userData);
}

// Without the control download, a refusal could come from a broken peer or script and prove
// nothing about trust.
TEST_F(DownloaderTest, ACaTheSystemTrustsIsNotTrustedByTheTool)
{
    MockServices& peer = MockServices::Shared("otherserver");
    peer.SetScript({{"library", QJsonObject{{"body", kDatabase}}}});
    SetNetConfigForTesting(LocalConfig(peer));

    // Control: with the other CA in the context's store the handshake succeeds...
    Outcome outcome = DownloadToEnd(&SystemTrustOnly);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.body, kDatabase);
    // ...and the tool's callback throws that store away.
    outcome = DownloadToEnd(&SystemTrustThenOurs);
    EXPECT_FALSE(outcome.ok);
    // The record is not cleared between the two downloads, so the one request is the control's.
    // The second transfer failed before it could send its own.
    EXPECT_EQ(peer.Requests().size(), 1u);
}

// The lower bound leaves 100 ms for timer tolerance below five seconds. The upper one allows for a
// slow machine yet stays well under the 30 s delay, so a pass can't come from the server
// answering. A timeout counts as an ended transfer, hence DownloadDone = true.
TEST_F(DownloaderTest, StalledServerEndsAtTheFiveSecondLimit)
{
    server_->SetScript({{"library", QJsonObject{{"delay", 30}}}});
    const auto start = Clock::now();
    const Outcome outcome = DownloadToEnd();
    const auto elapsed = MillisecondsSince(start);
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(log_->Contains("DownloaderThread stopped. DownloadDone = true"));
    EXPECT_GE(elapsed, 4900);
    EXPECT_LT(elapsed, 15000);
}

TEST_F(DownloaderTest, StopOnAnIdleDownloaderLogsNothing)
{
    // Stopping and waiting before the log is cleared keeps the lines of an earlier transfer out of
    // the check for an empty log.
    CompatibilityDownloader::Stop(0);  // whatever an earlier test left running
    ASSERT_TRUE(CompatibilityDownloader::WaitForThreadExit(10000));
    log_->Clear();
    const auto start = Clock::now();
    CompatibilityDownloader::Stop(500);
    // Less than the 500 ms passed in, which shows that Stop doesn't sit out its allowance when
    // nothing runs.
    EXPECT_LT(MillisecondsSince(start), 300);
    EXPECT_TRUE(log_->Lines().empty());
}

TEST_F(DownloaderTest, StopZeroAbandonsARunningDownloadAtOnce)
{
    server_->SetScript({{"library", QJsonObject{{"delay", 30}}}});
    CompatibilityDownloader::Start(&InstallTrustedCertificates);
    // Gives the transfer time to get under way, so that Stop meets a running download.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = Clock::now();
    CompatibilityDownloader::Stop(0);
    EXPECT_LT(MillisecondsSince(start), 300);
    std::string body;
    EXPECT_FALSE(CompatibilityDownloader::GetDownloadedData(body));
    // The thread notices within a poll step or so, long before the server answers.
    EXPECT_TRUE(CompatibilityDownloader::WaitForThreadExit(2000));
    EXPECT_TRUE(log_->Contains("CompatibilityDownloader::Stop()"));
    // False marks a transfer that was abandoned. One that ended by itself, even in failure, logs
    // true.
    EXPECT_TRUE(log_->Contains("DownloaderThread stopped. DownloadDone = false"));
}

// The server answers after 30 s, so Stop has to use its full 500 ms before giving up. The upper
// bound shows that it doesn't go on to wait for the transfer.
TEST_F(DownloaderTest, StopFiveHundredWaitsForASlowTransferThenAbandonsIt)
{
    server_->SetScript({{"library", QJsonObject{{"delay", 30}}}});
    CompatibilityDownloader::Start(&InstallTrustedCertificates);
    const auto start = Clock::now();
    CompatibilityDownloader::Stop(500);
    const auto elapsed = MillisecondsSince(start);
    EXPECT_GE(elapsed, 500);
    EXPECT_LT(elapsed, 2000);
    std::string body;
    EXPECT_FALSE(CompatibilityDownloader::GetDownloadedData(body));
    EXPECT_TRUE(CompatibilityDownloader::WaitForThreadExit(2000));
    EXPECT_TRUE(log_->Contains("DownloaderThread stopped. DownloadDone = false"));
}

// The test polls the record for up to about 5 s before calling Stop, so that connecting and the
// handshake don't use up part of the 500 ms. The 0.3 s delay then leaves roughly 200 ms to spare.
TEST_F(DownloaderTest, StopFiveHundredLetsAQuickTransferFinish)
{
    server_->SetScript({{"library", QJsonObject{{"delay", 0.3}, {"body", kDatabase}}}});
    CompatibilityDownloader::Start(&InstallTrustedCertificates);
    // Once the request is in, the answer is 0.3 s away: well inside the 500 ms.
    for (int i = 0; i < 500 && server_->Requests().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server_->Requests().size(), 1u);
    const auto start = Clock::now();
    CompatibilityDownloader::Stop(500);
    EXPECT_LT(MillisecondsSince(start), 1500);
    std::string body;
    EXPECT_TRUE(CompatibilityDownloader::GetDownloadedData(body));
    EXPECT_EQ(body, kDatabase);
}

// Stop has nothing to wait for once the transfer is over, and it leaves the downloaded data
// readable.
TEST_F(DownloaderTest, StopAfterTheTransferFinishedDoesNotWait)
{
    server_->SetScript({{"library", QJsonObject{{"body", kDatabase}}}});
    const Outcome first = DownloadToEnd();
    ASSERT_TRUE(first.ok);
    const auto start = Clock::now();
    CompatibilityDownloader::Stop(500);
    EXPECT_LT(MillisecondsSince(start), 300);
    std::string body;
    EXPECT_TRUE(CompatibilityDownloader::GetDownloadedData(body));
    EXPECT_EQ(body, kDatabase);
}

TEST_F(DownloaderTest, SecondStartEmptiesTheBufferBeforeTheNewThreadRuns)
{
    server_->SetScript({{"library", QJsonObject{{"body", kDatabase}}}});
    ASSERT_TRUE(DownloadToEnd().ok);

    server_->SetScript({{"library", QJsonObject{{"delay", 30}}}});
    CompatibilityDownloader::Start(&InstallTrustedCertificates);
    // A non-empty start value shows that GetDownloadedData clears its output even when it returns
    // false, rather than leaving it untouched.
    std::string body = "stale";
    EXPECT_FALSE(CompatibilityDownloader::GetDownloadedData(body));
    EXPECT_EQ(body, "");
}

TEST_F(DownloaderTest, StartWhileAnOlderThreadRunsLeavesNoTraceOfTheOldTransfer)
{
    // The first transfer answers late with its own body; the second answers at once.
    server_->SetScript({{"library", QJsonObject{{"delay", 1.0}, {"body", "old"}}}});
    CompatibilityDownloader::Start(&InstallTrustedCertificates);
    // The pause lets the first request reach the server while the old script is in place. Its
    // answer is due after about 1 s, so the second Start comes while the first transfer is still
    // waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server_->SetScript({{"library", QJsonObject{{"body", kDatabase}}}});
    CompatibilityDownloader::Start(&InstallTrustedCertificates);
    ASSERT_TRUE(CompatibilityDownloader::WaitForThreadExit(10000));
    std::string body;
    EXPECT_TRUE(CompatibilityDownloader::GetDownloadedData(body));
    EXPECT_EQ(body, kDatabase);
}

// Checks a thousand quick restarts for lost threads and for data left in a mixed state.
TEST_F(DownloaderTest, StartStopCyclesLeaveNoThreadBehind)
{
    server_->SetScript({{"library", QJsonObject{{"body", kDatabase}}}});
    std::string body;
    for (int cycle = 0; cycle < 1000; ++cycle) {
        CompatibilityDownloader::Start(&InstallTrustedCertificates);
        // A reader may look at any moment; it must see a consistent pair.
        if (CompatibilityDownloader::GetDownloadedData(body)) {
            // Whenever the reader is told there is data, it must be the complete body; a partly
            // filled buffer would fail here.
            ASSERT_EQ(body, kDatabase);
        }
        // One cycle in ten (0, 10, 20 and so on) waits up to 30 ms, which gives some transfers a
        // chance to finish. The other 900 are abandoned at once, so both ways of ending are mixed.
        CompatibilityDownloader::Stop(cycle % 10 == 0 ? 30 : 0);
    }
    // The long allowance leaves time for threads from many abandoned cycles to notice the stop and
    // exit.
    EXPECT_TRUE(CompatibilityDownloader::WaitForThreadExit(60000));
    // Still usable afterwards.
    const Outcome outcome = DownloadToEnd();
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.body, kDatabase);
}

}  // namespace
}  // namespace HVX::Testing
