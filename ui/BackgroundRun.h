#pragma once

#include "net/DatabaseSignature.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace HVX {
namespace Compat {
struct CompatReport;
}
}  // namespace HVX

// Everything one background run needs, fixed before its thread starts.
struct BackgroundRunSettings {
    std::wstring logDirectory;  // ends with a separator; staging and kept database copies live here
    QString mockFile;
    bool noUpdateCheck = false;
    QString jsonOut;
    bool telemetryAllowed = false;
    // Whether this build has an address for the service; a missing one is never attempted.
    bool downloadService = true;
    bool telemetryService = true;
    // The maker's key of the build: when it is required, a database read from the
    // download, the cache or the working directory must carry its signature, and a
    // Serial no lower than the highest the build has taken.
    HVX::DatabaseKey databaseKey;
    // The report folder (--reportdir or the ReportDir policy); empty: no report file.
    QString reportDir;
    QString queueFolder;  // where its file waits while the folder is away; empty: the platform's
    // The DatabaseFile policy: judged by in place of the download, held to the
    // maker's signature as any copy on disk is.
    QString policyDatabase;
    // Unattended runs start before the download has landed: the download is then
    // left running for KeepLateDownload instead of being stopped.
    bool keepLateDownload = false;
    // Judged in place of this machine when there is no mock file: tests of the
    // download path must not depend on the probes of the machine they run on.
    std::shared_ptr<const HVX::Compat::CompatReport> machine;
};

struct BackgroundRunResult {
    std::unique_ptr<HVX::Compat::CompatReport> report;
    bool telemetrySent = false;
    std::string database;          // what judged: "download", "built-in" or a file's path
    bool downloadPending = false;  // left running for KeepLateDownload
};

// Names of the database copies of a run.
extern const char* const kStagingDatabaseName;  // "CompatibilityNew.json" in the log directory
extern const char* const kKeptDatabaseName;     // "Compatibility.json" in the log directory
// With the maker's key: the highest Serial the build has taken, as decimal text, in the log directory.
extern const char* const kHighestSerialName;         // "CompatibilityHighestSerial.txt"
extern const char* const kEmbeddedDatabaseResource;  // the compiled-in copy

// The body of the window's worker thread: picks a database copy, evaluates the
// machine (or the mock machine), posts telemetry when the run used the
// network and the user allowed it, and writes the results JSON if asked.
BackgroundRunResult RunBackgroundTest(const BackgroundRunSettings& settings);

// Waits up to timeoutMs for a download a run left running and keeps it as the
// cached copy when it verifies as any download must, so the next run uses it.
void KeepLateDownload(const BackgroundRunSettings& settings, std::int64_t timeoutMs);

// The log directory of the installed file output, or empty when there is none.
std::wstring CurrentLogDirectory();
