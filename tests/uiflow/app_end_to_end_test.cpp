// Runs the real rigscoutgui unattended on the sample machines, the way a
// script or a support engineer would, and reads the results file it writes.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The verdict texts expected for one sample machine; a null field means that verdict is not
// checked.
struct Sample {
    const char* file;
    const char* overall;
    const char* cpu;
    const char* ram;
    const char* os;
};

// There is no fallback: with the variable unset the result is empty and the sample paths would
// start at "/examples/".
QString SourceDir()
{
    return QString::fromLocal8Bit(qgetenv("RIGSCOUT_SOURCE_DIR"));
}

TEST(AppEndToEnd, UnattendedMockRunsExitZeroAndWriteTheVerdicts)
{
    const Sample samples[] = {
        {"recommended-desktop.json", "PASS", "PASS", "PASS", "PASS"},
        {"minimum-desktop.json", "MINSPEC", "MINSPEC", "PASS", "PASS"},
        {"hybrid-laptop.json", "FAIL", nullptr, nullptr, "PASS"},
        {"old-machine.json", "FAIL", "FAIL", "FAIL", "FAIL"},
        {"server.json", "FAIL", nullptr, nullptr, "FAIL"},
        {"outdated-driver-desktop.json", "UNKNOWN", nullptr, "PASS", "PASS"},
    };
    // Holds the working directory, the results files, the report folder and the temporary
    // directories of all runs, and removes them together at the end.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Lets the program run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), dir.path());

    // All at once: each run plays the full eight-second animation. Each gets its
    // own temporary directory, as the database copies there have fixed names.
    std::vector<std::unique_ptr<QProcess>> runs;
    for (const Sample& s : samples) {
        auto run = std::make_unique<QProcess>();
        const QString tmp = dir.filePath(QStringLiteral("tmp-") + QLatin1String(s.file));
        QDir().mkpath(tmp);
        // setProcessEnvironment keeps its own copy, so changing the same variable for the next
        // sample does not touch a run already started.
        env.insert(QStringLiteral("TMPDIR"), tmp);
        run->setProcessEnvironment(env);
        run->setWorkingDirectory(dir.path());
        // The results file is named after the sample and so differs from run to run, while the
        // report folder is the same for all of them and has to cope with several writers at once.
        run->start(QStringLiteral(RIGSCOUTGUI_PATH),
                   {QStringLiteral("--mock"), SourceDir() + QStringLiteral("/examples/") + QLatin1String(s.file),
                    QStringLiteral("--noupdatecheck"), QStringLiteral("--autostart"), QStringLiteral("--exitwhendone"),
                    QStringLiteral("--jsonout"), dir.filePath(QLatin1String(s.file)), QStringLiteral("--reportdir"),
                    dir.filePath(QStringLiteral("share"))});
        runs.push_back(std::move(run));
    }
    // runs was filled in the order of samples, so index i pairs a process with its expectations.
    // As the runs overlap, waiting for them in turn takes about as long as the slowest one.
    for (size_t i = 0; i < runs.size(); ++i) {
        const Sample& s = samples[i];
        QProcess& run = *runs[i];
        ASSERT_TRUE(run.waitForFinished(60000)) << s.file;
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << s.file;
        EXPECT_EQ(run.exitCode(), 0) << s.file << ": the verdict never changes the exit code";
        QFile out(dir.filePath(QLatin1String(s.file)));
        ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << s.file;
        const QByteArray text = out.readAll();
        // The closing brace and line end show that the file was written to its end; a cut-off file
        // would otherwise appear below only as missing values.
        EXPECT_TRUE(text.endsWith("}\n")) << s.file;
        const QJsonObject json = QJsonDocument::fromJson(text).object();
        // The results file must not identify the computer, unlike the reports in the shared
        // folder, where DeviceId is required.
        EXPECT_FALSE(json.contains(QStringLiteral("DeviceId"))) << s.file;
        EXPECT_EQ(json.value(QStringLiteral("Version")).toString(), QStringLiteral("1.0.0.514619"));
        EXPECT_EQ(json.value(QStringLiteral("OverallResult_str")).toString(), QLatin1String(s.overall)) << s.file;
        if (s.cpu) {
            EXPECT_EQ(json.value(QStringLiteral("CpuResult_str")).toString(), QLatin1String(s.cpu)) << s.file;
        }
        if (s.ram) {
            EXPECT_EQ(json.value(QStringLiteral("RamResult_str")).toString(), QLatin1String(s.ram)) << s.file;
        }
        if (s.os) {
            EXPECT_EQ(json.value(QStringLiteral("OsResult_str")).toString(), QLatin1String(s.os)) << s.file;
        }
    }
    // Every run also reported into the shared folder, each under its own name, naming
    // the computer that ran it and not the replayed one.
    const QDir share(dir.filePath(QStringLiteral("share")));
    const QStringList reports = share.entryList({QStringLiteral("*.json")}, QDir::Files);
    // Two runs that picked the same name would overwrite each other and leave fewer than six
    // files.
    EXPECT_EQ(reports.size(), static_cast<int>(runs.size())) << reports.join(QLatin1Char(' ')).toStdString();
    for (const QString& name : reports) {
        QFile report(share.filePath(name));
        ASSERT_TRUE(report.open(QIODevice::ReadOnly));
        const QJsonObject json = QJsonDocument::fromJson(report.readAll()).object();
        EXPECT_FALSE(json.value(QStringLiteral("Host")).toString().isEmpty()) << name.toStdString();
        // The file name begins with the same host name that the report holds inside, so a report
        // can be matched to its computer from the folder listing.
        EXPECT_TRUE(name.startsWith(json.value(QStringLiteral("Host")).toString())) << name.toStdString();
        EXPECT_EQ(json.value(QStringLiteral("DeviceId")).toString().size(), 64) << name.toStdString();
    }

    // The mock runs found no database in their working directory and said so in the log.
    const QDir tmp(dir.filePath(QStringLiteral("tmp-recommended-desktop.json")));
    const QStringList logs = tmp.entryList({QStringLiteral("Rigscout_*.log")});
    ASSERT_EQ(logs.size(), 1);
    QFile log(tmp.filePath(logs.first()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The missing database is only logged: the same run still had to exit with 0 and deliver its
    // verdicts above.
    EXPECT_TRUE(log.readAll().contains("Mock file failed because cannot find Compatibility.json"));
}

// Leaves out --autostart, so --exitwhendone has nothing to wait for the end of, and the program
// must neither quit nor write results.
TEST(AppEndToEnd, ExitWhenDoneAloneWaitsForStart)
{
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), dir.path());
    QProcess run;
    run.setProcessEnvironment(env);
    run.setWorkingDirectory(dir.path());
    run.start(QStringLiteral(RIGSCOUTGUI_PATH),
              {QStringLiteral("--mock"), SourceDir() + QStringLiteral("/examples/recommended-desktop.json"),
               QStringLiteral("--noupdatecheck"), QStringLiteral("--exitwhendone"), QStringLiteral("--jsonout"),
               dir.filePath(QStringLiteral("out.json"))});
    // Checked first, because a program that failed to start would also make the wait below return
    // false.
    ASSERT_TRUE(run.waitForStarted());
    // The timeout is the wanted outcome: false means the process is still running after three
    // seconds.
    EXPECT_FALSE(run.waitForFinished(3000)) << "no --autostart: the splash page waits for the user";
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out.json"))));
    // kill() only asks for the end of the process, so the wait makes sure it is gone before run
    // and then dir are destroyed.
    run.kill();
    run.waitForFinished();
}

}  // namespace
