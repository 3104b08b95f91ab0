/*
 * Runs RunBackgroundTest against a scripted local server and a scratch working directory, and
 * checks which compatibility database ends up judging the machine. The candidates are a fresh
 * download, files in the working directory, the copy kept from an earlier run and the one compiled
 * into the program. A download first lands in the staging file and replaces the kept copy only
 * when it is good. The tests fill the shared settings, open a LogTail before the run whose
 * messages they need, and then compare the report, the files on disk and the log text.
 */
#include "ui/BackgroundRun.h"

#include "tests/support/UiTestSupport.h"
#include "tests/support/WindowTestSupport.h"
#include "machine/CompatReport.h"
#include "logging/Logging.h"
#include "net/NetConfig.h"
#include "tests/support/BackgroundRunFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using HVX::Testing::MockServices;

namespace {

// As text: the program writes its files with CRLF line ends on Windows.
QByteArray ReadAll(const QString& path)
{
    // A file that cannot be opened gives the same empty result as an empty one, so callers compare
    // with real content or test the ending.
    QFile file(path);
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? file.readAll() : QByteArray();
}

// Serves as a database known to load, whether the tests offer it as a download, as the kept copy
// or in the working directory.
QByteArray EmbeddedDatabase()
{
    return ReadAll(QString::fromLatin1(kEmbeddedDatabaseResource));
}

class BackgroundRunTest : public HVX::Testing::BackgroundRunFixture {};

TEST_F(BackgroundRunTest, GoodDownloadIsCachedAndItsStagingFileDeleted)
{
    JudgeSampleMachine();
    LogTail log;
    const QByteArray body = EmbeddedDatabase();
    DownloadBody(body);
    const BackgroundRunResult result = RunBackgroundTest(settings);
    ASSERT_TRUE(result.report);
    EXPECT_TRUE(result.report->InternalErrors.empty());
    // Both halves matter: the staging file is gone and the kept copy holds exactly the downloaded
    // bytes, ready for a later run without a network.
    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_EQ(ReadAll(kept), body);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("[CompatWindow] Good download")));
    EXPECT_FALSE(log.Text().contains(QStringLiteral("Using embedded resource")));
    EXPECT_FALSE(result.telemetrySent) << "telemetry not allowed: nothing sent";
    EXPECT_EQ(result.report->RamMb, settings.machine->RamMb) << "the sample machine was judged";
}

TEST_F(BackgroundRunTest, BadDownloadStaysAsStagingAndTheCachedCopyIsUsed)
{
    JudgeSampleMachine();
    const QByteArray cached = EmbeddedDatabase();
    // Puts a good copy in place as if an earlier run had kept it. It is closed before its
    // permissions change and the run reads it.
    QFile keptFile(kept);
    ASSERT_TRUE(keptFile.open(QIODevice::WriteOnly));
    keptFile.write(cached);
    keptFile.close();
    // A cached copy left read-only by an earlier tool is made writable again.
    QFile::setPermissions(kept, QFileDevice::ReadOwner);

    LogTail log;
    // The server answers, but with a web page where the database should be. The refused body stays
    // in the staging file for inspection, and the kept copy must not be overwritten with it.
    Download(QJsonObject{{QStringLiteral("body"), QStringLiteral("<html>maintenance</html>")}});
    const BackgroundRunResult result = RunBackgroundTest(settings);
    ASSERT_TRUE(result.report);
    EXPECT_TRUE(result.report->InternalErrors.empty());
    EXPECT_EQ(ReadAll(staging), QByteArray("<html>maintenance</html>"));
    EXPECT_EQ(ReadAll(kept), cached);
    EXPECT_TRUE(QFileInfo(kept).isWritable());
    const QString text = log.Text();
    EXPECT_TRUE(text.contains(QStringLiteral("[CompatWindow] Bad download")));
    EXPECT_FALSE(text.contains(QStringLiteral("Good download")));
    // The kept copy has to win over the compiled-in one, so the log must not mention the latter.
    EXPECT_FALSE(text.contains(QStringLiteral("Using embedded resource")));
}

TEST_F(BackgroundRunTest, NoDownloadAndNoCacheUsesTheEmbeddedCopyAndDeletesIt)
{
    LogTail log;
    // A 404 counts as no download at all, so the log says "Could not download" and not "Bad
    // download", and no staging file is left behind.
    Download(QJsonObject{{QStringLiteral("status"), 404}, {QStringLiteral("body"), QString()}});
    settings.jsonOut = workDir.filePath(QStringLiteral("out.json"));
    const BackgroundRunResult result = RunBackgroundTest(settings);
    ASSERT_TRUE(result.report);
    EXPECT_FALSE(QFileInfo::exists(staging));
    // The compiled-in database is not stored as the kept copy, which is reserved for one taken
    // from elsewhere.
    EXPECT_FALSE(QFileInfo::exists(kept));
    const QString text = log.Text();
    EXPECT_TRUE(text.contains(QStringLiteral("[CompatWindow] Could not download")));
    EXPECT_TRUE(text.contains(QStringLiteral("[CompatWindow] Using embedded resource")));
    // The embedded database loaded: the report was judged.
    EXPECT_TRUE(result.report->DatabaseLoaded);
    EXPECT_TRUE(ReadAll(settings.jsonOut).endsWith("}\n"));
}

TEST_F(BackgroundRunTest, MockRunWithoutDatabaseFilesStaysOnTheMockMachine)
{
    LogTail log;
    settings.mockFile = WritePassingMockMachine(workDir.path());
    const BackgroundRunResult result = RunBackgroundTest(settings);
    ASSERT_TRUE(result.report);
    EXPECT_TRUE(result.telemetrySent);
    // Falling back to another database must not make the run fall back to another machine:
    // processor and memory are still those of the mock file.
    ASSERT_EQ(result.report->CpuList.size(), 1u);
    EXPECT_EQ(result.report->CpuList.front().Name, L"Intel(R) Core(TM) i7-6700K CPU @ 4.00GHz");
    EXPECT_EQ(result.report->RamMb, 16384);
    const QString text = log.Text();
    EXPECT_TRUE(text.contains(QStringLiteral("{!ERROR!} [CompatWindow] Mock file failed because cannot find "
                                             "Compatibility.json")));
    EXPECT_TRUE(text.contains(QStringLiteral("Using embedded resource")));
    EXPECT_FALSE(QFileInfo::exists(staging));
}

TEST_F(BackgroundRunTest, EmbeddedCopyIsEvaluatedEvenWhenTheStagingNameIsTaken)
{
    // Something that cannot be replaced sits where the staging copy goes.
    ASSERT_TRUE(QDir().mkpath(staging));
    settings.mockFile = WritePassingMockMachine(workDir.path());
    settings.jsonOut = workDir.filePath(QStringLiteral("out.json"));
    const BackgroundRunResult result = RunBackgroundTest(settings);
    ASSERT_TRUE(result.report);
    EXPECT_EQ(result.report->RamMb, 16384);
    EXPECT_TRUE(result.report->DatabaseLoaded);
    EXPECT_TRUE(ReadAll(settings.jsonOut).endsWith("}\n"));
}

TEST_F(BackgroundRunTest, MockAndLocalRunsPreferTheWorkingDirectoryDatabases)
{
    ASSERT_TRUE(QDir(workDir.path()).mkpath(QStringLiteral("Resources")));
    // The first file is good and the second is broken, so the order in which they are tried shows
    // in the result. Each file is closed at the end of its loop pass, before the run reads it.
    for (const QString& name : {QStringLiteral("Resources/Compatibility.json"), QStringLiteral("Compatibility.json")}) {
        QFile file(workDir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name.startsWith(QLatin1String("Resources")) ? EmbeddedDatabase() : QByteArray("not json"));
    }
    LogTail log;
    settings.mockFile = WritePassingMockMachine(workDir.path());
    BackgroundRunResult result = RunBackgroundTest(settings);
    ASSERT_TRUE(result.report);
    EXPECT_FALSE(log.Text().contains(QStringLiteral("Using embedded resource")))
        << "Resources/Compatibility.json comes first";

    EXPECT_EQ(ReadAll(kept), EmbeddedDatabase()) << "taken, so kept as the last copy";

    // Without it, the broken Compatibility.json is tried, and the last copy taken
    // judges; without that too, the embedded copy.
    QFile::remove(workDir.filePath(QStringLiteral("Resources/Compatibility.json")));
    LogTail second;
    result = RunBackgroundTest(settings);
    ASSERT_TRUE(result.report);
    // The broken file was refused and the search went on to the copy kept by the first run, whose
    // path is reported as the database used.
    EXPECT_EQ(result.database, kept.toStdString());
    EXPECT_TRUE(second.Text().contains(QStringLiteral("' refused: does not load: ")));
    // A file that is there but does not load is reported as refused, not as missing.
    EXPECT_FALSE(second.Text().contains(QStringLiteral("cannot find")));
    EXPECT_EQ(result.report->RamMb, 16384) << "still the mock machine";

    // With the kept copy gone as well, only the compiled-in database is left, and it is reported
    // as "built-in" since it has no path.
    ASSERT_TRUE(QFile::remove(kept));
    LogTail third;
    result = RunBackgroundTest(settings);
    ASSERT_TRUE(result.report);
    EXPECT_EQ(result.database, "built-in");
    EXPECT_TRUE(third.Text().contains(QStringLiteral("Using embedded resource")));
}

TEST_F(BackgroundRunTest, MissingServicesAreSkippedAndTheOthersStillRun)
{
    // The library endpoint would answer with garbage: a download attempt would show in the log.
    server = std::make_unique<MockServices>();
    server->SetScript(
        QJsonObject{{QStringLiteral("library"), QJsonObject{{QStringLiteral("body"), QStringLiteral("x")}}}});
    HVX::NetConfig config = HVX::Testing::LocalConfig(*server);
    // The address is emptied and the service switched off, so the run has neither a place nor a
    // permission to download from.
    config.productWebBase.clear();
    HVX::SetNetConfigForTesting(config);
    settings.downloadService = false;
    settings.telemetryAllowed = true;

    struct Case {
        const char* name;
        bool databaseInWorkingDir;
        bool telemetryService;
        // The server is shared by the three cases, so the number is a running total: 1 after the
        // first, 2 after the second, and still 2 after the third, which posts nothing.
        int telemetryPosts;  // at the server, counted from the start
    } cases[] = {{"working-dir database, telemetry posted", true, true, 1},
                 {"compiled-in database, telemetry posted", false, true, 2},
                 {"no telemetry service either", false, false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString local = workDir.filePath(QStringLiteral("Compatibility.json"));
        QFile::remove(local);
        // A run may keep the database it took from the working directory. Left in place, that copy
        // would judge the second case, which expects the compiled-in one.
        QFile::remove(kept);
        if (c.databaseInWorkingDir) {
            // The inner block closes the file, so its content is on disk before the run starts.
            QFile file(local);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(EmbeddedDatabase());
        }
        settings.telemetryService = c.telemetryService;
        LogTail log;
        const BackgroundRunResult result = RunBackgroundTest(settings);
        ASSERT_TRUE(result.report);
        const QString text = log.Text();
        EXPECT_FALSE(text.contains(QStringLiteral("download"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("{!ERROR!}"))) << "no service is not an error";
        EXPECT_EQ(text.contains(QStringLiteral("Using embedded resource")), !c.databaseInWorkingDir);
        // True even in the third case, where no post goes out, so this flag alone does not show
        // that data reached the server; the count below does.
        EXPECT_TRUE(result.telemetrySent);
        EXPECT_EQ(static_cast<int>(server->Requests(QStringLiteral("telemetry")).size()), c.telemetryPosts);
    }
    EXPECT_TRUE(server->Requests(QStringLiteral("library")).empty());
}

TEST_F(BackgroundRunTest, UnreadableOrBrokenMockFileIsLoggedWithItsName)
{
    struct Case {
        const char* fileName;
        const char* content;  // null: the file does not exist
        // The second content stops inside an open array, so the file can be read but not parsed.
        // Both kinds of failure must name the file.
        const char* expected;
    } cases[] = {{"missing.json", nullptr, "missing.json"}, {"broken.json", "{\"CpuList\": [", "broken.json"}};
    for (const Case& c : cases) {
        const QString path = workDir.filePath(QString::fromLatin1(c.fileName));
        if (c.content) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        LogTail log;
        settings.mockFile = path;
        const BackgroundRunResult result = RunBackgroundTest(settings);
        // A mock file that cannot be used does not stop the run; a report still comes back.
        ASSERT_TRUE(result.report) << c.fileName;
        const QString text = log.Text();
        const int line = text.indexOf(QString::fromLatin1(c.expected));
        ASSERT_GE(line, 0) << text.toStdString();
        // Searches backwards from the file name, so the error tag has to come before it in the
        // log.
        EXPECT_TRUE(text.lastIndexOf(QStringLiteral("{!ERROR!} [CompatWindow]"), line) >= 0) << text.toStdString();
    }
}

// The report folder gets the results with this computer's name and the database
// that judged; a folder that cannot be written leaves the file in the queue.
TEST_F(BackgroundRunTest, ReportFolderGetsTheResultsWithHostAndDatabase)
{
    JudgeSampleMachine();
    settings.noUpdateCheck = true;
    // Keeps undelivered results inside the scratch directory, so they go away with it.
    settings.queueFolder = workDir.filePath(QStringLiteral("queue"));
    // Two levels deep, with a space in the name, and not created here: the run has to make the
    // folder itself.
    settings.reportDir = workDir.filePath(QStringLiteral("share/room 4"));
    const BackgroundRunResult result = RunBackgroundTest(settings);
    ASSERT_TRUE(result.report);
    const QStringList files = QDir(settings.reportDir).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(files[0].endsWith(QLatin1String("Z.json")));
    QFile file(QDir(settings.reportDir).filePath(files[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_FALSE(json.value(QStringLiteral("Host")).toString().isEmpty());
    EXPECT_EQ(json.value(QStringLiteral("DeviceId")).toString().size(), 64);
    // No update check and no local file leave only the compiled-in database, and the report has to
    // say so.
    EXPECT_EQ(json.value(QStringLiteral("Database")).toString(), QStringLiteral("built-in"));
    // Qt holds JSON numbers as doubles, so this means the serial is present and is a number, not
    // text.
    EXPECT_TRUE(json.value(QStringLiteral("DatabaseSerial")).isDouble());
    EXPECT_EQ(json.value(QStringLiteral("RamMb")).toInt(), settings.machine->RamMb);

    // The share away: queued, and delivered by the next run once it is back.
    const QString away = workDir.filePath(QStringLiteral("away"));
    // An ordinary file takes the place of the parent folder, so "away/rigscout" cannot be created
    // whatever rights the user has.
    QFile blocker(away);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    settings.reportDir = away + QStringLiteral("/rigscout");
    LogTail log;
    RunBackgroundTest(settings);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Results queued in")));
    // With the file out of the way the folder can be created, and the next run delivers the queued
    // results as well as its own.
    ASSERT_TRUE(QFile::remove(away));
    RunBackgroundTest(settings);
    // One file from the queue and one from this run make 2.
    EXPECT_EQ(QDir(settings.reportDir).entryList(QDir::Files).size(), 2);
    // The same LogTail has been open since before the failed delivery, so it covers both runs.
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Delivered 1 queued results")));
}

}  // namespace
