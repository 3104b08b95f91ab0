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
};
