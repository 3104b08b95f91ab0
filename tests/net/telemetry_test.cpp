// The telemetry post against a real HTTPS server on 127.0.0.1. Session id and
// sequence number are process-wide, so this program owns them alone.

#include "ToolVersion.h"
#include "compat/ReportJson.h"
#include "machine/CompatReport.h"
#include "net/HttpsTransport.h"
#include "net/NetConfig.h"
#include "net/Telemetry.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/MockServices.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <chrono>

namespace HVX::Testing {
namespace {

// Sends telemetry events to a local mock HTTPS server and checks what arrives, which answers count
// as sent, and how failures and stalls end; the TelemetryBody tests check the body and session id
// text without a network. A test sets the answer with Reply, sends this small report, then reads
// the recorded post through LastPost and MessageOf. The report's values are looked for again in
// the posted body. Session and sequence live as long as the process, so the test that counts from
// zero must run before any other post.
Compat::CompatReport SampleReport()
{
    Compat::CompatReport report;
    report.OverallResult = Compat::CompatResult::MINSPEC;
    report.RamMb = 16384;
    report.RamResult = Compat::CompatResult::PASS;
    return report;
}

class TelemetryTest : public LocalServicesTest {
protected:
    // Scripts only the telemetry endpoint. Tests that loop call ClearRequests first, so that their
    // counts cover one round.
    void Reply(const QJsonObject& behaviour) const { server_->SetScript({{"telemetry", behaviour}}); }

    // The body of the one post the server received since the last Reply.
    QJsonObject LastPost() const
    {
        const auto posts = server_->Requests("telemetry");
        EXPECT_FALSE(posts.empty());
        // Takes the newest post. With none recorded, the empty object lets the caller's checks
        // fail on missing values instead of reading the back of an empty list.
        return posts.empty() ? QJsonObject() : posts.back();
    }
};

// The server records the posted body as a string, so it is parsed a second time here. Text that
// doesn't parse, or has no "message", gives an empty object.
QJsonObject MessageOf(const QJsonObject& post)
{
    return QJsonDocument::fromJson(post.value("body").toString().toUtf8()).object().value("message").toObject();
}

// Runs first in this program: the very first post of the process.
TEST_F(TelemetryTest, SessionAndSequenceAcrossRuns)
{
    struct Run {
        int status;
        bool sent;
    };
    // A failed post still uses up its number; 204 is not 200.
    const Run runs[] = {{200, true}, {500, false}, {204, false}, {200, true}};
    QString session;
    double lastTime = 0;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        server_->ClearRequests();
        Reply({{"status", runs[i].status}});
        EXPECT_EQ(SendTelemetryEvent(SampleReport()), runs[i].sent);
        const QJsonObject message = MessageOf(LastPost());
        // The numbers must run 0, 1, 2, 3 across the two failed posts as well. The default of -1
        // keeps a missing "seq" from passing as the 0 of the first run.
        EXPECT_EQ(message.value("seq").toInt(-1), i);
        const double time = message.value("time").toDouble();
        // The session id is the first post's time written as text, and later posts repeat it
        // although their own time moves on.
        if (i == 0) {
            session = message.value("session_id").toString();
            EXPECT_EQ(session, TelemetrySessionId(time));
        }
        EXPECT_EQ(message.value("session_id").toString(), session);
        // Strictly later each time; lastTime starts at 0 so that the first run passes.
        EXPECT_GT(time, lastTime);
        lastTime = time;
    }
}

TEST_F(TelemetryTest, PostsTheEventBodyWithTheThreeHeadersInOrder)
{
    Reply({{"body", "anything at all"}});
    ASSERT_TRUE(SendTelemetryEvent(SampleReport()));
    const QJsonObject post = LastPost();
    EXPECT_EQ(post.value("method").toString(), "POST");
    EXPECT_EQ(post.value("path").toString(), "/log/logging_client_events");

    // Collects only the three headers under test, since the transport adds others of its own.
    // Names are matched in lower case but kept as received, so the comparison covers spelling,
    // values and order.
    std::vector<QString> ours;
    for (const auto& [name, value] : HeadersOf(post)) {
        const QString lower = name.toLower();
        if (lower == "accept" || lower == "content-type" || lower == "charsets")
            ours.push_back(name + ": " + value);
        EXPECT_NE(lower, "user-agent");
    }
    EXPECT_EQ(ours,
              (std::vector<QString>{"Accept: application/json", "Content-Type: application/json", "charsets: utf-8"}));

    // Qt's indented form, byte for byte.
    const QByteArray body = post.value("body").toString().toUtf8();
    const QJsonDocument document = QJsonDocument::fromJson(body);
    ASSERT_TRUE(document.isObject());
    // Parsing and writing the body again must give the same bytes, which fixes both the
    // indentation and Qt's sorted key order.
    EXPECT_EQ(body, document.toJson(QJsonDocument::Indented));

    const NetConfig& config = *CurrentNetConfig();
    const QJsonObject top = document.object();
    // keys() returns sorted names, so the expected lists are alphabetical. Comparing the whole
    // list also catches a field that was added.
    EXPECT_EQ(top.keys(), (QStringList{"access_token", "message"}));
    EXPECT_EQ(top.value("access_token").toString().toStdString(), config.telemetryToken);
    const QJsonObject message = top.value("message").toObject();
    EXPECT_EQ(message.keys(),
              (QStringList{"app_id", "app_ver", "data", "device_id", "log_type", "seq", "session_id", "time", "uid"}));
    EXPECT_TRUE(message.value("app_id").isDouble());
    // JSON numbers are read as doubles, which hold whole numbers exactly up to 2^53, so the id
    // survives the cast back.
    EXPECT_EQ(static_cast<std::int64_t>(message.value("app_id").toDouble()), config.telemetryAppId);
    EXPECT_EQ(message.value("app_ver").toString(), QString("rigscout_") + ToolVersion);
    EXPECT_EQ(message.value("log_type").toString(), "client_event");
    EXPECT_TRUE(message.value("uid").isDouble());
    // The expected value is 0, which is also what toInt() gives for a missing field; the default
    // of -1 tells the two apart.
    EXPECT_EQ(message.value("uid").toInt(-1), 0);

    const QJsonArray data = message.value("data").toArray();
    ASSERT_EQ(data.size(), 1);
    const QJsonObject event = data.at(0).toObject();
    EXPECT_EQ(event.keys(), (QStringList{"extra", "name", "time"}));
    EXPECT_EQ(event.value("name").toString(), "halvex_rigscout_run");
    // The event and the message around it must carry one and the same clock reading, not two taken
    // in turn.
    EXPECT_EQ(event.value("time").toDouble(), message.value("time").toDouble());
    const QJsonObject extra = event.value("extra").toObject();
    EXPECT_EQ(extra.value("DeviceId").toString(), message.value("device_id").toString());
    EXPECT_EQ(extra.value("RamMb").toInt(), 16384);
    EXPECT_EQ(extra.value("OverallResult_str").toString(), "MINSPEC");
}

// Even 201 and 204, successes in HTTP terms, count as not sent. The redirect points back at the
// telemetry path, so following it would reach the same server and show up as a second request.
TEST_F(TelemetryTest, AnythingButAPlain200Fails)
{
    const struct {
        const char* name;
        QJsonObject behaviour;
    } cases[] = {
        {"204", {{"status", 204}}},
        {"redirect is not followed", {{"redirect", "/log/logging_client_events"}}},
        {"404", {{"status", 404}}},
        {"201", {{"status", 201}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_->ClearRequests();
        Reply(c.behaviour);
        EXPECT_FALSE(SendTelemetryEvent(SampleReport()));
        // Counts requests to all endpoints, so a retry would fail here as well.
        EXPECT_EQ(server_->Requests().size(), 1u);
    }
}

// The answer is read to its end and dropped, whatever its size.
TEST_F(TelemetryTest, A200IsSentWhateverTheAnswerBody)
{
    // An empty behaviour leaves the server's default answer in place. The last case sends 1 << 20,
    // or 1048576, characters, too many to arrive in one piece.
    const struct {
        const char* name;
        QJsonObject behaviour;
    } cases[] = {
        {"empty", {{"body", ""}}},
        {"the service's usual answer", {}},
        {"many chunks", {{"body", QString(1 << 20, QLatin1Char('x'))}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_->ClearRequests();
        Reply(c.behaviour);
        EXPECT_TRUE(SendTelemetryEvent(SampleReport()));
        EXPECT_EQ(server_->Requests().size(), 1u);
    }
}

TEST_F(TelemetryTest, PeersThatCannotBeVerifiedGetNothing)
{
    const struct {
        const char* name;
        const char* certName;  // null: nothing listens
    } cases[] = {{"untrusted CA", "otherserver"}, {"host name mismatch", "wronghost"}, {"refused", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With a certificate name, a server presenting that certificate is used; without one, the
        // address below names an unused local port, so the connection itself fails.
        MockServices* peer = c.certName ? &MockServices::Shared(c.certName) : nullptr;
        SetNetConfigForTesting(
            LocalConfig(peer ? peer->BaseUrl() : "https://127.0.0.1:" + std::to_string(UnusedLocalPort()) + "/"));
        EXPECT_FALSE(SendTelemetryEvent(SampleReport()));
        if (peer) {
            EXPECT_TRUE(peer->Requests().empty()) << "the token must not reach an unverified peer";
        }
    }
}

TEST_F(TelemetryTest, StalledServerIsGivenUpAfterTheBoundedLimit)
{
    // The delay has to stay well above BlockingTimeoutMs; otherwise the answer would arrive and
    // the send would succeed.
    Reply({{"delay", 60}});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SendTelemetryEvent(SampleReport()));
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // The 100 ms below the limit allow for timer rounding, and the 5 seconds above it for a slow
    // machine. The lower bound shows that the send really waited and didn't fail at once for
    // another reason.
    EXPECT_GE(elapsed, BlockingTimeoutMs - 100);
    EXPECT_LT(elapsed, BlockingTimeoutMs + 5000);
}

// A report that can't be parsed must not lose the event: "extra" becomes an empty object and the
// other fields are written as usual.
TEST(TelemetryBody, ReportTextThatDoesNotParseGivesAnEmptyExtra)
{
    TelemetryEventFields fields;
    fields.reportJson = "{ not json";
    fields.deviceId = "ab";
    fields.time = 1765800000.123456;
    fields.seq = 7;
    fields.sessionId = "1765800000.000001";
    NetConfig config = NetConfig::BuiltIn();
    config.telemetryToken = "100000000000003|0123456789abcdef0123456789abcdef";
    config.telemetryAppId = 100000000000003;
    // Written out in full, with keys in sorted order and the empty object spread over two lines as
    // Qt prints it. The version is spelled out too, so this text has to change along with
    // ToolVersion.
    const QByteArray expected = "{\n"
                                "    \"access_token\": \"100000000000003|0123456789abcdef0123456789abcdef\",\n"
                                "    \"message\": {\n"
                                "        \"app_id\": 100000000000003,\n"
                                "        \"app_ver\": \"rigscout_1.0.0.514619\",\n"
                                "        \"data\": [\n"
                                "            {\n"
                                "                \"extra\": {\n"
                                "                },\n"
                                "                \"name\": \"halvex_rigscout_run\",\n"
                                "                \"time\": 1765800000.123456\n"
                                "            }\n"
                                "        ],\n"
                                "        \"device_id\": \"ab\",\n"
                                "        \"log_type\": \"client_event\",\n"
                                "        \"seq\": 7,\n"
                                "        \"session_id\": \"1765800000.000001\",\n"
                                "        \"time\": 1765800000.123456,\n"
                                "        \"uid\": 0\n"
                                "    }\n"
                                "}\n";
    EXPECT_EQ(BuildTelemetryEventBody(fields, config), expected);
}

// The text always has six decimals, so 1765800000.5 gains five zeros. The case 0.000001 would turn
// into 1e-06 in a general number format.
TEST(TelemetryBody, SessionIdIsSixDecimalsWithoutExponent)
{
    const struct {
        double time;
        const char* text;
    } cases[] = {
        {1765800000.123456, "1765800000.123456"}, {1765800000.5, "1765800000.500000"},
        {1765800000.0, "1765800000.000000"},      {0.000001, "0.000001"},
        {99999999999.25, "99999999999.250000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TelemetrySessionId(c.time), QString(c.text));
    }
    // Microsecond resolution, and near enough to now.
    const double now = TelemetryTimeNow();
    EXPECT_EQ(TelemetrySessionId(now), QString::number(now, 'f', 6));
    EXPECT_GT(now, 1.7e9);
}

}  // namespace
}  // namespace HVX::Testing
