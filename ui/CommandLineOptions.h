#pragma once

#include <QString>
#include <QtGlobal>

#include "ToolVersion.h"

// The parsed command line: built once by the entry point, then copied into the
// main window and read-only afterwards.
struct CommandLineOptions {
    qint64 tcid = HVX::ToolBuild;  // this tool's build number, the last field of ToolVersion
    bool noUpdateCheck = false;
    bool forceUpdatePage = false;
    QString mockFile;
    bool forceNetError = false;
    bool ignoreNetError = false;
    bool useTelemetry = true;
    QString jsonOut;
    bool autoStart = false;
    bool exitWhenDone = false;
    QString language;
    // The report folder: option `reportdir`, or the ReportDir policy, which wins.
    QString reportDir;
    // Set by machine-wide policy only.
    QString databaseFile;          // DatabaseFile: judged by in place of the download
    bool telemetryOffered = true;  // Telemetry 0: the check box is not shown and nothing is sent
};
