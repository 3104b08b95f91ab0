// The background run when the file system lets it down: a temporary directory
// that cannot hold files, a disk that fills up while the download is written,
// a results file that cannot be created. Each run must still end with a judged
// report, and the cached database must never be replaced by a broken copy.

#include "ui/BackgroundRun.h"

#include "machine/CompatReport.h"
#include "tests/support/BackgroundRunFixture.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/WindowTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <sys/resource.h>

#include <gtest/gtest.h>

using HVX::Compat::CompatReport;
using HVX::Compat::CompatResult;

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray EmbeddedDatabase()
{
    return ReadAll(QString::fromLatin1(kEmbeddedDatabaseResource));
}

bool LoadFailed(const CompatReport& report)
{
    return !report.DatabaseLoaded;
}

// Caps the size of any file this process writes, as a full disk would: writes
// past the cap fail (EFBIG) instead of raising SIGXFSZ.
class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit cap = saved_;
        cap.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &cap);
    }
    ~FileSizeCap() { setrlimit(RLIMIT_FSIZE, &saved_); }
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;

private:
    rlimit saved_{};
};

class BackgroundRunFaultTest : public HVX::Testing::BackgroundRunFixture {
protected:
    // A "directory" below a plain file: nothing can be created in it, not even by root.
    std::wstring UnusableDirectory()
    {
        const QString blocker = workDir.filePath(QStringLiteral("not-a-directory"));
        EXPECT_TRUE(WriteAll(blocker, "x"));
        return (blocker + QStringLiteral("/tmp/")).toStdWString();
    }
};

// A mock run finds no database in its working directory and falls back to the
// compiled-in copy, which it normally evaluates through a file in the
// temporary directory. When that directory cannot hold the file, the run must
// still judge the mock machine.
TEST_F(BackgroundRunFaultTest, UnusableTemporaryDirectoryStillJudgesTheMockMachine)
{
    settings.logDirectory = UnusableDirectory();
    settings.mockFile = ExampleMachine(QStringLiteral("recommended-desktop.json"));
    settings.jsonOut = workDir.filePath(QStringLiteral("out.json"));
    const BackgroundRunResult result = RunBackgroundTest(settings);
    ASSERT_TRUE(result.report) << "the run ended without any report";
    EXPECT_FALSE(LoadFailed(*result.report));
    EXPECT_EQ(result.report->OverallResult, CompatResult::PASS);
    const QJsonObject json = QJsonDocument::fromJson(ReadAll(settings.jsonOut)).object();
    EXPECT_EQ(json.value(QStringLiteral("OverallResult_str")).toString(), QStringLiteral("PASS"));
}

// The same for a normal run with nothing downloaded and nothing cached.
TEST_F(BackgroundRunFaultTest, UnusableTemporaryDirectoryStillLoadsTheCompiledInDatabase)
{
    settings.logDirectory = UnusableDirectory();
    const BackgroundRunResult result = RunBackgroundTest(settings);
    ASSERT_TRUE(result.report);
    EXPECT_FALSE(LoadFailed(*result.report));
}

// The disk fills up while the downloaded body is written: whatever the run
// does with the half-written file, the cached database stays as it was and
// the run is judged against a database that loaded.
TEST_F(BackgroundRunFaultTest, DiskFullWhileWritingTheDownloadKeepsTheCache)
{
    const QByteArray body = EmbeddedDatabase();
    const QByteArray cached = "// cached by an earlier run\n" + body;
    ASSERT_TRUE(WriteAll(kept, cached));
    DownloadBody(body);
    BackgroundRunResult result;
    {
        FileSizeCap cap(static_cast<rlim_t>(body.size() / 3));
        result = RunBackgroundTest(settings);
    }
    ASSERT_TRUE(result.report);
    EXPECT_FALSE(LoadFailed(*result.report));
    EXPECT_EQ(ReadAll(kept), cached) << "a partial download replaced the cached database";
    for (const QTemporaryDir* folder : {&logDir, &stateDir})
        EXPECT_TRUE(QDir(folder->path()).entryList({QStringLiteral("*.json.*")}, QDir::Files | QDir::Hidden).isEmpty())
            << "temporary files left behind in " << folder->path().toStdString();
}

// Results files that cannot be written: the run ends normally with its report
// and leaves nothing behind.
TEST_F(BackgroundRunFaultTest, UnwritableResultsFileLeavesTheRunIntact)
{
    settings.mockFile = ExampleMachine(QStringLiteral("minimum-desktop.json"));
    ASSERT_TRUE(WriteAll(QStringLiteral("Compatibility.json"), EmbeddedDatabase()));
    const QString cases[] = {
        workDir.filePath(QStringLiteral("missing-folder/out.json")),
        workDir.path(),  // a directory
        workDir.filePath(QStringLiteral("not-a-directory/out.json")),
    };
    ASSERT_TRUE(WriteAll(workDir.filePath(QStringLiteral("not-a-directory")), "x"));
    for (const QString& path : cases) {
        settings.jsonOut = path;
        const BackgroundRunResult result = RunBackgroundTest(settings);
        ASSERT_TRUE(result.report) << path.toStdString();
        EXPECT_EQ(result.report->OverallResult, CompatResult::MINSPEC) << path.toStdString();
        EXPECT_TRUE(result.telemetrySent);
    }
    EXPECT_FALSE(QFileInfo::exists(workDir.filePath(QStringLiteral("missing-folder"))));
    EXPECT_EQ(ReadAll(workDir.filePath(QStringLiteral("not-a-directory"))), QByteArray("x"));
}

}  // namespace
