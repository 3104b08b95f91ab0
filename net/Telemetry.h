#pragma once
// The telemetry event of one test run, posted to the client-event logging endpoint.

#include "machine/CompatReport.h"
#include "net/NetConfig.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>

namespace HVX {

// Builds the event from the finished report and posts it. True only when the
// transfer completed and the service answered 200. The sequence number advances
// whatever the outcome. Called on the worker thread, one run at a time.
bool SendTelemetryEvent(const Compat::CompatReport& report);

// What one event carries besides the fixed texts; the body builder is pure.
struct TelemetryEventFields {
    std::string reportJson;  // WriteReportJson with the device identifier
    std::string deviceId;
    double time = 0;  // seconds since 1970 UTC, microsecond resolution
    std::int32_t seq = 0;
    QString sessionId;
};

// The request body: Qt's indented JSON, keys in ascending order.
QByteArray BuildTelemetryEventBody(const TelemetryEventFields& fields, const NetConfig& config);

// Now, as the event's time stamp.
double TelemetryTimeNow();
// A time stamp as the session id: fixed-point, six decimals, no exponent.
QString TelemetrySessionId(double time);

}  // namespace HVX
