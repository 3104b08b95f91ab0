/*
 * Builds one JSON event around a compatibility report and posts it to the logging service.
 * SendTelemetryEvent takes a single settings snapshot for the whole send, stamps the event with
 * the time, session id and sequence number, then hands the finished body to Post. The session is
 * shared by the whole process and guarded by its mutex, which is not held while the report is
 * written or the request runs.
 */
#include "net/Telemetry.h"

#include "ToolVersion.h"
#include "compat/ReportJson.h"
#include "machine/DeviceId.h"
#include "net/BlockingRequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <mutex>

namespace HVX {
namespace {

constexpr const char* kEventName = "halvex_rigscout_run";
constexpr const char* kLogType = "client_event";

// Process-wide: one session per process, one sequence number per post attempt.
struct TelemetrySession {
    std::mutex lock;
    // Empty until the first send that finds telemetry configured; unchanged afterwards.
    QString sessionId;
    std::int32_t seq = 0;
};

TelemetrySession& Session()
{
    static TelemetrySession session;
    return session;
}

bool Post(const QByteArray& body, const NetConfig& config)
{
    BlockingRequest request(config.loggingBase + "logging_client_events", BlockingRequest::Answer::Discard);
    request.AddHeader("Accept: application/json");
    request.AddHeader("Content-Type: application/json");
    request.AddHeader("charsets: utf-8");
    request.SetPostBody(body.constData(), static_cast<std::size_t>(body.size()));
    return request.PerformExpecting200();
}

}  // namespace

// Seconds since the epoch with a microsecond fraction: 1700000000250000 microseconds become
// 1700000000.25. Counts of this size are below 2^53, so the conversion to double loses nothing
// before the division.
double TelemetryTimeNow()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const long long micros = std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count();
    return static_cast<double>(micros) / 1000000.0;
}

QString TelemetrySessionId(double time)
{
    return QString::number(time, 'f', 6);
}

QByteArray BuildTelemetryEventBody(const TelemetryEventFields& fields, const NetConfig& config)
{
    // A report text that does not parse still sends the event, with an empty "extra".
    const QJsonDocument report = QJsonDocument::fromJson(QByteArray::fromStdString(fields.reportJson));
    // Valid JSON whose top level is an array is also replaced by an empty object.
    const QJsonObject extra = report.isObject() ? report.object() : QJsonObject();

    // QJsonObject keeps its keys sorted, so the order written here does not decide the order in
    // the body.
    const QJsonObject event{
        {QStringLiteral("extra"), extra},
        {QStringLiteral("name"), QString::fromLatin1(kEventName)},
        {QStringLiteral("time"), fields.time},
    };
    const QJsonObject message{
        {QStringLiteral("app_id"), static_cast<qint64>(config.telemetryAppId)},
        {QStringLiteral("app_ver"), QStringLiteral("rigscout_%1").arg(QString::fromLatin1(ToolVersion))},
        {QStringLiteral("data"), QJsonArray{event}},
        {QStringLiteral("device_id"), QString::fromStdString(fields.deviceId)},
        {QStringLiteral("log_type"), QString::fromLatin1(kLogType)},
        {QStringLiteral("seq"), static_cast<int>(fields.seq)},
        {QStringLiteral("session_id"), fields.sessionId},
        {QStringLiteral("time"), fields.time},
        {QStringLiteral("uid"), 0},
    };
    const QJsonObject top{
        {QStringLiteral("access_token"), QString::fromStdString(config.telemetryToken)},
        {QStringLiteral("message"), message},
    };
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

bool SendTelemetryEvent(const Compat::CompatReport& report)
{
    const std::shared_ptr<const NetConfig> config = CurrentNetConfig();
    // Nothing is attempted, so the session and its sequence stay as they are.
    if (!config->HasTelemetry())
        return false;
    TelemetrySession& session = Session();

    TelemetryEventFields fields;
    // One reading serves the event time, the message time and, on the first send, the session id,
    // so these agree.
    fields.time = TelemetryTimeNow();
    {
        std::lock_guard<std::mutex> guard(session.lock);
        if (session.sessionId.isEmpty())
            session.sessionId = TelemetrySessionId(fields.time);
        fields.sessionId = session.sessionId;
        // The number is read here but advanced only after the post, so the first event carries 0.
        fields.seq = session.seq;
    }
    // The same id goes into the report and the message around it.
    fields.deviceId = Compat::GetDeviceId();
    fields.reportJson = Compat::WriteReportJson(report, fields.deviceId);

    const bool sent = Post(BuildTelemetryEventBody(fields, *config), *config);

    std::lock_guard<std::mutex> guard(session.lock);
    // Advances after a failed post too: if the event with 0 fails, the next one carries 1.
    ++session.seq;
    return sent;
}

}  // namespace HVX
