#pragma once
// A background run against the local mock services: scratch log, state and work
// folders (the work folder is the current directory while a test runs), the
// run's settings pointing at them, and the downloader stopped afterwards.

#include "tests/support/MockServices.h"
#include "ui/BackgroundRun.h"

#include <QDir>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace HVX::Testing {

class BackgroundRunFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the download against mock services whose requirements endpoint
    // behaves as `library` says, and waits for the end of the transfer. The build's
    // key is settings.databaseKey; with one, the signature endpoint behaves as
    // `signature` says (no rule: the database is unsigned) and is waited for too.
    void Download(const QJsonObject& library, const QJsonObject& signature = QJsonObject());
    // The same with an answer of 200 and `body`.
    void DownloadBody(const QByteArray& body);
    // A sample machine in place of this one, whose probes may add internal errors
    // that would make every download count as bad.
    void JudgeSampleMachine();

    QTemporaryDir logDir;
    // Beside the test program, not in the system's temporary folder: under Wine that is on
    // drive C:, and the drive-less host paths the scripts hand over (the source tree, the
    // mock services) would be looked for there once the test moves into this folder.
    QTemporaryDir workDir{QDir::currentPath() + QStringLiteral("/work-XXXXXX")};
    // The account's state folder: the last copy taken and the highest Serial.
    QTemporaryDir stateDir;
    QString previousDir;
    QString staging;  // a download that did not load, in the log folder
    QString kept;     // the window's last copy taken, in the state folder
    BackgroundRunSettings settings;
    std::unique_ptr<MockServices> server;
};

}  // namespace HVX::Testing
