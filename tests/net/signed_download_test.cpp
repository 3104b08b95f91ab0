// A build with the maker's key: the database's signature is fetched right after it
// from the same service, made by the openssl command (tools/mock-services signs with
// `openssl pkeyutl -sign -rawin` and a key pair it made with `openssl genpkey`).

#include "net/CompatibilityDownloader.h"
#include "net/DatabaseSignature.h"
#include "net/HttpsTransport.h"
#include "net/NetConfig.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MockServices.h"

#include <QByteArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace HVX::Testing {
namespace {

using Clock = std::chrono::steady_clock;

// Runs the downloader against a local mock HTTPS server and checks that a database is handed on
// only when a 64-byte signature verifies under the configured key, and that a build without a key
// skips the check. The fixture starts the log capture and server, then installs a config holding
// the key. Each test scripts the "library" and "signature" endpoints, runs a download, and judges
// it by the returned data, the requests the server recorded and the log lines. The config is
// shared by the whole process, so a test that needs another key must replace it before the
// download starts.
constexpr const char* kDatabase = "{\n    \"CpuWhiteList\": []\n}\n";

// What GetDownloadedData returned and the two strings it filled. Tests pass the signature on to
// ExpectSignatureNotLogged even after a refusal, so it may be empty.
struct Outcome {
    bool ok = false;
    std::string body;
    std::string signature;
};

// Reads the result only after the thread has exited, so the result and the log are final when the
// caller checks them. EXPECT is used because ASSERT needs a function returning void; after a
// timeout the outcome is therefore still read and returned.
Outcome DownloadToEnd()
{
    CompatibilityDownloader::Start(&InstallTrustedCertificates);
    EXPECT_TRUE(CompatibilityDownloader::WaitForThreadExit(20000));
    Outcome outcome;
    outcome.ok = CompatibilityDownloader::GetDownloadedData(outcome.body, outcome.signature);
    return outcome;
}

class SignedDownloadTest : public LocalServicesTest {
protected:
    // The base SetUp comes before LocalConfig because server_ belongs to the base fixture. The
    // config goes in last, so a test body starts with the key in place and can still replace it.
    void SetUp() override
    {
        log_ = LogCapture::Install("CompatibilityDownloader");
        LocalServicesTest::SetUp();
        NetConfig config = LocalConfig(*server_);
        // This key pairs with SignedBy() called without a name. It also makes the downloader ask
        // for a signature at all: with the plain LocalConfig, Required() is false.
        config.databaseKey = TestDatabaseKey();
        SetNetConfigForTesting(config);
    }
    void TearDown() override
    {
        // Stop(0) doesn't wait for a transfer still under way, so the thread's exit is awaited
        // separately. Both happen before the base TearDown, so that no download outlives the
        // fixture or runs into the next test.
        CompatibilityDownloader::Stop(0);
        EXPECT_TRUE(CompatibilityDownloader::WaitForThreadExit(10000));
        LocalServicesTest::TearDown();
    }

    // Nothing of the signature may reach the log: not its bytes, nor their hex or base64 form.
    void ExpectSignatureNotLogged(const std::string& signature) const
    {
        // An empty string is found at position 0 of any line, so without this return a missing
        // signature would fail on each logged line.
        if (signature.empty())
            return;
        const QByteArray bytes = QByteArray::fromStdString(signature);
        for (const std::string& form : {signature, bytes.toHex().toStdString(), bytes.toHex().toUpper().toStdString(),
                                        bytes.toBase64().toStdString()}) {
            // The first 16 characters are enough to spot a shortened copy too: they stand for 16
            // bytes in the raw form, 8 in hex and 12 in base64.
            for (const std::string& line : log_->Lines())
                EXPECT_EQ(line.find(form.substr(0, 16)), std::string::npos) << line;
        }
    }

    std::shared_ptr<LogCapture> log_;
};

TEST_F(SignedDownloadTest, SignedDatabaseIsHandedOnWithItsSignatureFetchedRightAfterIt)
{
    server_->SetScript({{"library", QJsonObject{{"body", kDatabase}}}, {"signature", SignedBy()}});
    const Outcome outcome = DownloadToEnd();
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.body, kDatabase);
    // The size is checked apart from the verification message, so the signature handed to the
    // caller is known to be complete, not just the one that was verified.
    EXPECT_EQ(outcome.signature.size(), DatabaseSignatureBytes);
    EXPECT_TRUE(log_->Contains("Database signature verified"));
    EXPECT_TRUE(log_->Contains("DownloaderThread stopped. DownloadDone = true"));

    // The database first, then its signature, with the same access token.
    const auto requests = server_->Requests();
    // ASSERT, because the lines below index both entries. Exactly two also rules out a repeated
    // request.
    ASSERT_EQ(requests.size(), 2u);
    const std::string token = CurrentNetConfig()->libraryToken;
    EXPECT_EQ(requests[0].value("path").toString().toStdString(), "/web/compatibility_library?access_token=" + token);
    EXPECT_EQ(requests[1].value("path").toString().toStdString(),
              "/web/compatibility_library_signature?access_token=" + token);
    EXPECT_EQ(requests[1].value("query"), requests[0].value("query"));
    EXPECT_EQ(requests[1].value("method").toString(), "GET");
    ExpectSignatureNotLogged(outcome.signature);
}

// One row of the table: how the two endpoints behave and what must come of it. In the rows below,
// reason is null exactly when ok is true; a new row must keep to that, since the test picks its
// log checks by reason alone.
struct SignatureCase {
    const char* name;
    QJsonObject library;    // behaviour of the database endpoint
    const char* signer;     // whose private key signs the database (null: nobody)
    // Laid over what SignedBy produces, so an entry with the same key replaces the signer's.
    QJsonObject signature;  // further behaviour of the signature endpoint
    bool ok;                // GetDownloadedData
    const char* reason;     // what the refusal line names (null: verified)
};

// WithParamInterface rather than TestWithParam, because the fixture already derives from
// testing::Test and a second such base would be ambiguous.
class SignatureCases : public SignedDownloadTest, public ::testing::WithParamInterface<SignatureCase> {};

TEST_P(SignatureCases, OnlyADatabaseWhoseSignatureVerifiesIsHandedOn)
{
    const SignatureCase& c = GetParam();
    QJsonObject script{{"library", c.library}};
    // A null signer starts from an empty object. "Truncated" starts from the maker's signature and
    // adds length 63, which ends in "signature has 63 bytes, expected 64".
    QJsonObject signature = c.signer ? SignedBy(c.signer) : QJsonObject();
    for (auto it = c.signature.begin(); it != c.signature.end(); ++it)
        signature.insert(it.key(), it.value());
    // Only "Unsigned" leaves the object empty. Its endpoint then gets no script, and the server's
    // 404 appears in the reason. "Empty" does have a body entry, so it is scripted and answers
    // with nothing.
    if (!signature.isEmpty())
        script.insert("signature", signature);
    server_->SetScript(script);

    const Outcome outcome = DownloadToEnd();
    EXPECT_EQ(outcome.ok, c.ok);
    // A refused database is a failed download, however whole its body came.
    EXPECT_TRUE(log_->Contains("DownloaderThread stopped. DownloadDone = true"));
    // The refusal must come from having asked, even where nobody signed the database.
    EXPECT_FALSE(server_->Requests("signature").empty());
    if (c.reason) {
        // The whole line, but for a reason that ends in libcurl's own words.
        const std::string line = std::string("Database signature refused, download not used: ") + c.reason;
        // Only "no signature (" ends in a bracket and is looked for as part of a line. The others
        // need the whole line; otherwise the "no signature" of the "Empty" row would also accept
        // "no signature (HTTP 404)".
        EXPECT_TRUE(line.back() == '(' ? log_->AnyContains(line) : log_->Contains(line)) << line;
        EXPECT_FALSE(log_->Contains("Database signature verified"));
    } else {
        EXPECT_TRUE(log_->Contains("Database signature verified"));
    }
    ExpectSignatureNotLogged(outcome.signature);
}

const QJsonObject kBody{{"body", kDatabase}};

// The last argument turns each row's name into the test's name, so names must be unique and made
// of letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Signatures, SignatureCases,
    ::testing::Values(
        SignatureCase{"Signed", kBody, "maker", {}, true, nullptr},
        SignatureCase{"Unsigned", kBody, nullptr, {}, false, "no signature (HTTP 404)"},
        SignatureCase{"SignatureServiceFails", kBody, "maker", {{"status", 500}}, false, "no signature (HTTP 500)"},
        SignatureCase{"WrongKey", kBody, "othermaker", {}, false, "signature does not verify"},
        SignatureCase{"Truncated", kBody, "maker", {{"length", 63}}, false, "signature has 63 bytes, expected 64"},
        SignatureCase{"TooLong", kBody, "maker", {{"length", 65}}, false, "signature has 65 bytes, expected 64"},
        SignatureCase{"Empty", kBody, nullptr, {{"body", ""}}, false, "no signature"},
        SignatureCase{"ErrorPageAsSignature",
                      kBody,
                      nullptr,
                      {{"body", "not here"}},
                      false,
                      "signature has 8 bytes, expected 64"},
        // The signature covers the whole database: a body cut short in transit does not verify.
        SignatureCase{"DatabaseCutShort",
                      {{"body", kDatabase}, {"truncate", 10}},
                      "maker",
                      {},
                      false,
                      "signature does not verify"},
        // The signature's request follows redirects as the database's does, and refuses other schemes.
        SignatureCase{"SignatureBehindRedirects", kBody, "maker", {{"redirects", 2}}, true, nullptr},
        SignatureCase{"SignatureRedirectedToFile",
                      kBody,
                      "maker",
                      {{"redirect", "file:///etc/hostname"}},
                      false,
                      "no signature ("}),
    [](const ::testing::TestParamInfo<SignatureCase>& info) { return info.param.name; });

// An empty database counts as a failed download before any signature is requested, so the log
// holds neither the verified nor the refused line.
TEST_F(SignedDownloadTest, NothingToVerifyWithoutABody)
{
    server_->SetScript({{"library", QJsonObject{{"body", ""}}}, {"signature", SignedBy()}});
    const Outcome outcome = DownloadToEnd();
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(server_->Requests("signature").empty());
    EXPECT_FALSE(log_->AnyContains("Database signature"));
}

TEST_F(SignedDownloadTest, BuildWithoutAKeyNeverAsksForASignature)
{
    // Replaces the config from SetUp with one that has no key.
    SetNetConfigForTesting(LocalConfig(*server_));
    ASSERT_FALSE(CurrentNetConfig()->databaseKey.Required());
    // The server does offer a signature, and one by the wrong maker. Fetching it would show in the
    // requests, and checking it would refuse the download.
    server_->SetScript({{"library", QJsonObject{{"body", kDatabase}}}, {"signature", SignedBy("othermaker")}});
    const Outcome outcome = DownloadToEnd();
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.body, kDatabase);
    EXPECT_EQ(outcome.signature, "");
    EXPECT_TRUE(server_->Requests("signature").empty());
    EXPECT_FALSE(log_->AnyContains("signature"));
}

// The test starts waiting once the database's request is in; only the signature is outstanding.
TEST_F(SignedDownloadTest, StopWaitsForTheSignatureAsForTheDatabase)
{
    struct Case {
        const char* name;
        double signatureDelay;  // seconds
        bool ok;
    } cases[] = {{"signature within the 500 ms", 0.2, true}, {"signature too late", 30, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The polling loop below waits for a signature request, so one left from the previous
        // round would end it too early.
        server_->ClearRequests();
        QJsonObject signature = SignedBy();
        signature.insert("delay", c.signatureDelay);
        server_->SetScript({{"library", QJsonObject{{"body", kDatabase}}}, {"signature", signature}});
        log_->Clear();
        CompatibilityDownloader::Start(&InstallTrustedCertificates);
        // Waits up to 1000 times 10 ms, about 10 seconds, for the request to arrive. The server
        // records it before the delayed answer goes out, so Stop is called while the signature is
        // pending.
        for (int i = 0; i < 1000 && server_->Requests("signature").empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(server_->Requests("signature").size(), 1u);
        const auto start = Clock::now();
        CompatibilityDownloader::Stop(500);
        // Leaves room above the 500 ms that Stop may wait, yet stays far below the 30 second delay
        // of the second case.
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 2000);
        std::string body;
        // Read straight after Stop, before the thread's exit is awaited: the result must already
        // be settled when Stop returns.
        EXPECT_EQ(CompatibilityDownloader::GetDownloadedData(body), c.ok);
        // The thread writes its closing log line on the way out, so it must be gone before that
        // line is looked for and before the next round starts.
        EXPECT_TRUE(CompatibilityDownloader::WaitForThreadExit(5000));
        EXPECT_EQ(log_->Contains("DownloaderThread stopped. DownloadDone = true"), c.ok);
    }
}

// The check itself, over a database and signature made by the openssl command.
class DatabaseKeyTest : public SignedDownloadTest {
protected:
    // Runs one full signed download and keeps its bytes for the tests. A failed ASSERT here makes
    // gtest skip the test body, so no test works on an empty database or signature.
    void SetUp() override
    {
        SignedDownloadTest::SetUp();
        server_->SetScript({{"library", QJsonObject{{"body", kDatabase}}}, {"signature", SignedBy()}});
        const Outcome outcome = DownloadToEnd();
        ASSERT_TRUE(outcome.ok);
        database_ = outcome.body;
        signature_ = outcome.signature;
    }

    std::string database_;
    std::string signature_;
};

TEST_F(DatabaseKeyTest, VerifiesTheExactBytesWithTheMakersKeyOnly)
{
    std::string changed = database_;
    // Flips the lowest bit of the middle byte; the length stays the same, so only the content
    // differs.
    changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 0x01);
    // Each of the three line feeds in kDatabase gains a carriage return, which makes this copy
    // three bytes longer.
    std::string crlf;  // what a text-mode write on Windows would leave
    for (const char ch : database_)
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    std::string flipped = signature_;
    flipped[0] = static_cast<char>(flipped[0] ^ 0x80);

    const DatabaseKey maker = TestDatabaseKey();
    const DatabaseKey other = TestDatabaseKey("othermaker");
    struct Case {
        const char* name;
        const DatabaseKey* key;
        std::string data;
        std::string signature;
        const char* reason;  // null: verifies
    } cases[] = {
        {"signed bytes", &maker, database_, signature_, nullptr},
        {"one bit changed", &maker, changed, signature_, "signature does not verify"},
        {"line ends changed", &maker, crlf, signature_, "signature does not verify"},
        {"trailing byte added", &maker, database_ + " ", signature_, "signature does not verify"},
        {"signature bit flipped", &maker, database_, flipped, "signature does not verify"},
        {"another maker's key", &other, database_, signature_, "signature does not verify"},
        {"no signature", &maker, database_, "", "no signature"},
        {"short signature", &maker, database_, signature_.substr(0, 32), "signature has 32 bytes, expected 64"},
        {"signature and more", &maker, database_, signature_ + signature_, "signature has 128 bytes, expected 64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The marker shows that Verify leaves the reason alone on success and overwrites it on a
        // refusal.
        std::string reason = "untouched";
        EXPECT_EQ(c.key->Verify(c.data, c.signature, &reason), c.reason == nullptr);
        EXPECT_EQ(reason, c.reason ? c.reason : "untouched");
    }
}

// A key that was given but can't be used is still Required, so the check refuses instead of being
// skipped. The database and signature are the genuine pair, which leaves the key as the only
// cause.
TEST_F(DatabaseKeyTest, AKeyThatIsNotEd25519RefusesEverything)
{
    const TestCertificates& files = TestCertificates::Get();
    struct Case {
        const char* name;
        std::string pem;
    } cases[] = {
        {"EC public key", files.Pem("ca.pub")},
        {"the private key", ReadFile(files.Path("maker.key"))},
        {"a certificate", files.Pem("ca")},
        {"not PEM", "maker"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty text would count as no key at all and fail the Required check for the wrong
        // reason.
        ASSERT_FALSE(c.pem.empty());
        const DatabaseKey key(c.pem);
        EXPECT_TRUE(key.Required());
        EXPECT_FALSE(key.Usable());
        std::string reason;
        EXPECT_FALSE(key.Verify(database_, signature_, &reason));
        EXPECT_EQ(reason, "the database key of this build is not an Ed25519 public key");
    }
    EXPECT_FALSE(DatabaseKey("").Required());
    EXPECT_FALSE(DatabaseKey().Required());
}

TEST_F(DatabaseKeyTest, ABuildWhoseKeyIsNotEd25519TakesNoDownload)
{
    NetConfig config = LocalConfig(*server_);
    config.databaseKey = DatabaseKey(TestCertificates::Get().Pem("ca.pub"));
    SetNetConfigForTesting(config);
    // SetUp's own download has already logged its lines; they are dropped so that the checks see
    // this download only. The server still serves the correctly signed database.
    log_->Clear();
    const Outcome outcome = DownloadToEnd();
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(log_->Contains("Database signature refused, download not used: the database key of this build is "
                               "not an Ed25519 public key"));
}

}  // namespace
}  // namespace HVX::Testing
