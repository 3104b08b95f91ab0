// Several copies of the real program started in the same second, sharing one
// temporary directory (their log file and database copies have fixed names
// there) and one working directory.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

QString SourceDir()
{
    return QString::fromLocal8Bit(qgetenv("RIGSCOUT_SOURCE_DIR"));
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Starts `count` unattended mock runs at once and waits for all of them.
// Each writes its results to out-<n>.json in `dir`.
void RunTogether(const QTemporaryDir& dir, const QString& tmp, int count, const QString& machine)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), tmp);
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < count; ++i) {
        auto run = std::make_unique<QProcess>();
        run->setProcessEnvironment(env);
        run->setWorkingDirectory(dir.path());
        run->setProcessChannelMode(QProcess::ForwardedChannels);
        run->start(QStringLiteral(RIGSCOUTGUI_PATH),
                   {QStringLiteral("--mock"), machine, QStringLiteral("--noupdatecheck"), QStringLiteral("--autostart"),
                    QStringLiteral("--exitwhendone"), QStringLiteral("--jsonout"),
                    dir.filePath(QStringLiteral("out-%1.json").arg(i))});
        runs.push_back(std::move(run));
    }
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(runs[i]->waitForFinished(60000)) << "run " << i;
        EXPECT_EQ(runs[i]->exitStatus(), QProcess::NormalExit) << "run " << i;
        EXPECT_EQ(runs[i]->exitCode(), 0) << "run " << i;
    }
}

// With no database in the working directory every copy falls back to the
// compiled-in database, which goes through the same staging file name in the
// shared temporary directory: no copy may lose its report to another's file.
TEST(SeveralInstances, SameSecondRunsEachJudgeTheirMachineAndKeepTheirLogLines)
{
    constexpr int kRuns = 4;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tmp = dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(tmp));
    RunTogether(dir, tmp, kRuns, SourceDir() + QStringLiteral("/examples/recommended-desktop.json"));

    for (int i = 0; i < kRuns; ++i) {
        const QByteArray text = ReadAll(dir.filePath(QStringLiteral("out-%1.json").arg(i)));
        ASSERT_TRUE(text.endsWith("}\n")) << "run " << i << " wrote no results";
        const QJsonObject json = QJsonDocument::fromJson(text).object();
        EXPECT_EQ(json.value(QStringLiteral("OverallResult_str")).toString(), QStringLiteral("PASS")) << "run " << i;
        EXPECT_TRUE(json.value(QStringLiteral("InternalErrors")).toArray().isEmpty()) << "run " << i;
    }

    // Runs of the same second share one log file and append to it; runs of
    // different seconds have their own. Either way every run's lines are there,
    // each line whole.
    const QDir tmpDir(tmp);
    const QStringList logs = tmpDir.entryList({QStringLiteral("Rigscout_*.log")}, QDir::Files);
    ASSERT_FALSE(logs.isEmpty());
    int fallbacks = 0;
    for (const QString& name : logs) {
        const QList<QByteArray> lines = ReadAll(tmpDir.filePath(name)).split('\n');
        for (QByteArray line : lines) {
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.contains("Mock file failed because cannot find Compatibility.json")) {
                ++fallbacks;
                EXPECT_TRUE(line.endsWith("Mock file failed because cannot find Compatibility.json"))
                    << line.constData();
            }
        }
    }
    EXPECT_EQ(fallbacks, kRuns);
    // Nothing of the runs' database copies is left behind.
    EXPECT_FALSE(QFile::exists(tmpDir.filePath(QStringLiteral("CompatibilityNew.json"))));
    EXPECT_FALSE(QFile::exists(tmpDir.filePath(QStringLiteral("Compatibility.json"))));
}

}  // namespace
