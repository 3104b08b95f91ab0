#pragma once

#include "net/DatabaseSignature.h"
#include "reports/Remediation.h"

#include <QString>

#include <cstdint>
#include <filesystem>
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
    std::wstring logDirectory;  // ends with a separator; a download that does not load is staged here
    // The account's state folder (HVX::Deploy::AccountStateFolder()): the last
    // database copy the window took and the highest Serial the account has taken.
    std::filesystem::path stateFolder;
    // Whether a run with administrator rights honours and raises the machine-wide number.
    bool machineWideSerial = true;
    QString mockFile;
    bool noUpdateCheck = false;
    QString jsonOut;
    bool telemetryAllowed = false;
    // Whether this build has an address for the service; a missing one is never attempted.
    bool downloadService = true;
    bool telemetryService = true;
    // The maker's key of the build: when it is required, every database copy must
    // carry its signature and a Serial no lower than the highest taken
    // (deploy/DatabaseIntake.h).
    HVX::DatabaseKey databaseKey;
    // The report folder (--reportdir or the ReportDir policy); empty: no report file.
    QString reportDir;
    QString queueFolder;  // where its file waits while the folder is away; empty: the platform's
    // The DatabaseFile policy: judged by in place of the download and of a mock
    // run's working-directory copy, held to the same rule as any copy.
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
    std::string database;          // what judged: "download", "built-in" or a file's full path
    bool downloadPending = false;  // left running for KeepLateDownload
    // What it would take per category, by the database that judged.
    HVX::Reports::CategoryRemediations remediation;
};

// Names of the database copies of a run.
extern const char* const kStagingDatabaseName;       // "CompatibilityNew.json" in the log directory
extern const char* const kProgramName;               // "rigscoutgui": names its last copy in the state folder
extern const char* const kEmbeddedDatabaseResource;  // the compiled-in copy

// The body of the window's worker thread: chooses a database copy and takes it
// as deploy/DatabaseIntake.h says (else the last copy taken, else the
// compiled-in one), judges the machine (or the mock machine), posts telemetry
// when the run used the network and the user allowed it, and writes the report
// file and the results JSON if asked.
BackgroundRunResult RunBackgroundTest(const BackgroundRunSettings& settings);

// Waits up to timeoutMs for a download a run left running and keeps it as the
// last copy when it is taken as any download is, so the next run uses it.
void KeepLateDownload(const BackgroundRunSettings& settings, std::int64_t timeoutMs);

// The log directory of the installed file output, or empty when there is none.
std::wstring CurrentLogDirectory();
