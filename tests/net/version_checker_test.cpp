// The version check and the shared trust rules against a real HTTPS server on 127.0.0.1.

#include "net/HttpsTransport.h"
#include "net/NetConfig.h"
#include "net/VersionChecker.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/MockServices.h"

#include <QJsonArray>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace HVX::Testing {
namespace {

// Runs VersionChecker against a scripted local HTTPS server. A test sets what the version endpoint
// answers, makes one blocking CheckVersion call, then compares the checker's state with the
// requests the server recorded. The trust tests keep the answer valid and vary the certificates
// instead, by installing a net configuration that the checker picks up. That configuration is
// shared by the whole process, so those tests reset it when they finish. The last two tests need
// no server: they look at the compiled-in certificates and at the filter for download links.
constexpr std::int32_t kOwnBuild = 514619;
const QString kLink = "https://www.halvex.example/rigscout/get?build=latest";

class VersionCheckTest : public LocalServicesTest {
protected:
    // Calling this again replaces the endpoint's behaviour, so one test can follow a good answer
    // with a failing one.
    void Answer(const QJsonObject& version) const { server_->SetScript({{"version", version}}); }
};

TEST_F(VersionCheckTest, SendsOnlyTheTokenAndAppendsItToTheLink)
{
    // 514620 is one above kOwnBuild, the smallest step that counts as an update. The unknown key
    // "extra" must not make the answer unusable.
    Answer({{"body_json", QJsonObject{{"version", "514620"}, {"download_url", kLink}, {"extra", 1}}}});
    VersionChecker checker;
    ASSERT_TRUE(checker.CheckVersion(kOwnBuild));
    EXPECT_TRUE(checker.IsCheckDone());
    EXPECT_TRUE(checker.IsUpdateAvailable());
    const QString token = QString::fromStdString(CurrentNetConfig()->versionToken);
    // kLink already has a query, so the token has to be joined with '&'; a second '?' would become
    // part of the build value.
    EXPECT_EQ(checker.GetDownloadUrl(), kLink + "&access_token=" + token);

    const auto requests = server_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].value("method").toString(), "GET");
    // The whole path with its query is compared, so one more parameter, such as the own build
    // number, would fail here.
    EXPECT_EQ(requests[0].value("path").toString(), "/api/compatibility_tool_version?access_token=" + token);
    // HTTP header names are case-insensitive, hence the lower-casing before the comparison.
    for (const auto& [name, value] : HeadersOf(requests[0])) {
        EXPECT_NE(name.toLower(), "user-agent");
        EXPECT_NE(name.toLower(), "cache-control");
    }
}

struct AnswerCase {
    // Becomes the last part of the test's name, so it has to be unique and limited to letters and
    // digits.
    const char* name;
    QJsonObject behaviour;  // of the version endpoint
    std::int32_t ownBuild;
    bool done;
    bool update;  // meaningful when done
};

class VersionAnswers : public VersionCheckTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(VersionAnswers, JudgesTheAnswer)
{
    const AnswerCase& c = GetParam();
    Answer(c.behaviour);
    VersionChecker checker;
    EXPECT_EQ(checker.CheckVersion(c.ownBuild), c.done);
    EXPECT_EQ(checker.IsCheckDone(), c.done);
    // Rows that expect a failed check carry false in the update column only as a filler; it is not
    // compared.
    if (c.done) {
        EXPECT_EQ(checker.IsUpdateAvailable(), c.update);
    }
    // Nothing is ever followed: one request whatever the answer.
    EXPECT_EQ(server_->Requests().size(), 1u);
}

// Passing QJsonValue::Undefined leaves the key out altogether, which keeps "missing" apart from
// "present with the wrong type", such as the link 7.
QJsonObject Body(const QJsonValue& version, const QJsonValue& link = kLink)
{
    QJsonObject answer;
    if (!version.isUndefined())
        answer["version"] = version;
    if (!link.isUndefined())
        answer["download_url"] = link;
    return {{"body_json", answer}};
}

// The version must be a string holding a whole integer. 9223372036854775807 is the largest signed
// 64-bit value and still counts as newer, whereas cutting it to 32 bits would give -1 and no
// update. 99999999999999999999 does not fit 64 bits and fails the check. With an own build of -1,
// a server build of 0 is already an update.
INSTANTIATE_TEST_SUITE_P(
    Version, VersionAnswers,
    ::testing::Values(
        AnswerCase{"SameBuildIsNoUpdate", Body("514619"), kOwnBuild, true, false},
        AnswerCase{"OneHigherIsAnUpdate", Body("514620"), kOwnBuild, true, true},
        AnswerCase{"OwnBuildAboveTheServers", Body("514620"), 600000, true, false},
        AnswerCase{"NegativeOwnBuild", Body("0"), -1, true, true},
        AnswerCase{"HugeServerBuild", Body("9223372036854775807"), kOwnBuild, true, true},
        AnswerCase{"VersionAsNumber", Body(514620), kOwnBuild, false, false},
        AnswerCase{"VersionNotAnInteger", Body("514620a"), kOwnBuild, false, false},
        AnswerCase{"VersionEmpty", Body(""), kOwnBuild, false, false},
        AnswerCase{"VersionOutOfRange", Body("99999999999999999999"), kOwnBuild, false, false},
        AnswerCase{"VersionMissing", Body(QJsonValue::Undefined), kOwnBuild, false, false},
        AnswerCase{"LinkMissing", Body("514620", QJsonValue::Undefined), kOwnBuild, false, false},
        AnswerCase{"LinkNotAString", Body("514620", 7), kOwnBuild, false, false},
        AnswerCase{"EmptyBody", {{"body", ""}}, kOwnBuild, false, false},
        AnswerCase{"NotJson", {{"body", "<html>"}}, kOwnBuild, false, false},
        AnswerCase{"ArrayNotObject", {{"body", "[\"514620\"]"}}, kOwnBuild, false, false},
        AnswerCase{"Redirect", {{"status", 302}, {"redirect", "/api/elsewhere"}}, kOwnBuild, false, false},
        AnswerCase{"Status204", {{"status", 204}}, kOwnBuild, false, false},
        // Far more than one chunk, with the version last: a sink that kept only part
        // of the answer would leave it unparsable.
        AnswerCase{"AnswerInManyChunks",
                   {{"body_json", QJsonObject{{"download_url", kLink},
                                              {"padding", QString(300000, QLatin1Char('x'))},
                                              {"version", "514620"}}}},
                   kOwnBuild,
                   true,
                   true},
        AnswerCase{"Status500WithAValidBody",
                   {{"status", 500}, {"body_json", QJsonObject{{"version", "514620"}, {"download_url", kLink}}}},
                   kOwnBuild,
                   false,
                   false}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

// Three-byte characters after an odd-length prefix: some chunk boundary splits one.
TEST_F(VersionCheckTest, ALinkSplitAcrossChunksArrivesIntact)
{
    // U+20AC takes three bytes in UTF-8, so the link carries 300000 bytes of them. Decoding each
    // chunk by itself would turn a split character into replacement characters and break the
    // comparison below.
    const QString link = kLink + "&x=" + QString(100000, QChar(0x20AC));
    Answer({{"body_json", QJsonObject{{"version", "514620"}, {"download_url", link}}}});
    VersionChecker checker;
    ASSERT_TRUE(checker.CheckVersion(kOwnBuild));
    const QString token = QString::fromStdString(CurrentNetConfig()->versionToken);
    EXPECT_EQ(checker.GetDownloadUrl(), link + "&access_token=" + token);
}

TEST_F(VersionCheckTest, AFailedCheckClearsDoneButKeepsTheEarlierLink)
{
    // The same checker runs both checks, because the test is about what the second one leaves of
    // the first one's state.
    VersionChecker checker;
    Answer(Body("514620"));
    ASSERT_TRUE(checker.CheckVersion(kOwnBuild));
    const QString link = checker.GetDownloadUrl();
    Answer({{"status", 503}});
    EXPECT_FALSE(checker.CheckVersion(kOwnBuild));
    EXPECT_FALSE(checker.IsCheckDone());
    // The link outlives the failure, so a caller has to ask IsCheckDone first; a non-empty link
    // does not show that the latest check succeeded.
    EXPECT_EQ(checker.GetDownloadUrl(), link);
}

TEST_F(VersionCheckTest, StalledServerIsGivenUpAfterTheBoundedLimit)
{
    Answer({{"delay", 60}});
    VersionChecker checker;
    // A steady clock keeps changes to the system time out of the measurement.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(checker.CheckVersion(kOwnBuild));
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // The lower bound shows that the checker really waited instead of failing at once, with 100 ms
    // of slack for timer precision. The upper bound leaves a slow machine five seconds.
    EXPECT_GE(elapsed, BlockingTimeoutMs - 100);
    EXPECT_LT(elapsed, BlockingTimeoutMs + 5000);
}

// The trusted set decides every handshake, whatever else is in it.
TEST(TrustedCertificates, OnlyTheConfiguredSetDecides)
{
    MockServices& server = MockServices::Shared();
    server.SetScript({{"version", Body("514620")}});
    const std::string ca = TestCertificates::Get().Pem("ca");
    const std::string other = TestCertificates::Get().Pem("otherca");
    // The PEM markers are present but the content between them is no certificate, so an entry like
    // this is found and then cannot be decoded.
    const std::string garbage = "-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n";
    struct TrustCase {
        const char* name;
        std::vector<std::string> trusted;
        bool done;
    };
    // One usable entry is enough, wherever it stands among broken ones. A set with nothing usable
    // must refuse the server and not fall back to other roots. The compiled-in row fails because
    // that set does not include the test CA.
    const TrustCase cases[] = {
        {"test CA alone", {ca}, true},
        {"unparsable entries are skipped", {garbage, "", ca, garbage}, true},
        {"another CA only", {other}, false},
        {"nothing parses", {garbage, ""}, false},
        {"empty set", {}, false},
        {"compiled-in set", NetConfig::BuiltIn().trustedCertificates, false},
    };
    for (const TrustCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a fresh local configuration and changes only the trusted set, so
        // the outcome depends on nothing else.
        NetConfig config = LocalConfig(server);
        config.trustedCertificates = c.trusted;
        SetNetConfigForTesting(config);
        VersionChecker checker;
        EXPECT_EQ(checker.CheckVersion(kOwnBuild), c.done);
    }
    // Without the reset, later tests in this process would run with the last row's configuration.
    ResetNetConfigForTesting();
}

TEST(TrustedCertificates, PeersThatCannotBeVerifiedFailTheCheck)
{
    struct PeerCase {
        const char* name;
        std::string certName;  // empty: nothing listens
    };
    const PeerCase cases[] = {{"untrusted CA", "otherserver"}, {"host name mismatch", "wronghost"}, {"refused", ""}};
    for (const PeerCase& c : cases) {
        SCOPED_TRACE(c.name);
        MockServices* peer = nullptr;
        // The refused row keeps this address, a port nobody listens on; the other rows replace it
        // with their peer's.
        std::string base = "https://127.0.0.1:" + std::to_string(UnusedLocalPort()) + "/";
        if (!c.certName.empty()) {
            peer = &MockServices::Shared(c.certName);
            // The peer would offer a valid update, so a failed check can only come from the
            // connection.
            peer->SetScript({{"version", Body("514620")}});
            base = peer->BaseUrl();
        }
        SetNetConfigForTesting(LocalConfig(base));
        VersionChecker checker;
        EXPECT_FALSE(checker.CheckVersion(kOwnBuild));
        // No recorded request means the handshake ended before the path, and the token in it, was
        // sent.
        if (peer) {
            EXPECT_TRUE(peer->Requests().empty());
        }
    }
    ResetNetConfigForTesting();
}

TEST(TrustedCertificates, CompiledInTableHoldsTheBuildSettingsCertificates)
{
    const NetConfig builtIn = NetConfig::BuiltIn();
    // An empty table would let the loop below pass without checking anything.
    ASSERT_FALSE(builtIn.trustedCertificates.empty());
    for (const std::string& pem : builtIn.trustedCertificates) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(pem.rfind("-----BEGIN CERTIFICATE-----", 0), 0u);
        EXPECT_NE(pem.find("-----END CERTIFICATE-----"), std::string::npos);
    }
}

TEST(DownloadLink, OnlyHttpsLinksAreOpenable)
{
    // Only the scheme decides. Upper-case HTTPS is accepted since QUrl lower-cases schemes, and
    // text without a scheme, such as "calc.exe" or the empty string, is refused.
    const struct {
        const char* link;
        bool openable;
    } cases[] = {
        {"https://www.halvex.example/get?b=1&access_token=HV|1|", true},
        {"http://www.halvex.example/get", false},
        {"HTTPS://www.halvex.example/", true},
        {"file:///C:/Windows/System32/calc.exe", false},
        {"ftp://www.halvex.example/tool.exe", false},
        {"javascript:alert(1)", false},
        {"smb://host/share/tool.exe", false},
        {"mailto:someone@halvex.example", false},
        {"C:\\Windows\\System32\\calc.exe", false},
        {"calc.exe", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VersionChecker::IsOpenableDownloadUrl(QUrl(QString::fromUtf8(c.link), QUrl::TolerantMode)),
                  c.openable)
            << c.link;
    }
}

}  // namespace
}  // namespace HVX::Testing
