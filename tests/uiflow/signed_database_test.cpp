// The background run of a build with the maker's key: which database copies it
// takes, keeps and refuses. Signatures are made by the mock services with the
// openssl command; a copy kept by one run is what the next one verifies.

#include "ui/BackgroundRun.h"

#include "compat/CompatibilityDatabase.h"
#include "deploy/DatabaseIntake.h"
#include "machine/CompatReport.h"
#include "net/DatabaseSignature.h"
#include "net/NetConfig.h"
#include "tests/deploy/IntakeCases.h"
#include "tests/support/BackgroundRunFixture.h"
#include "tests/support/MockServices.h"
#include "tests/support/SourceTree.h"
#include "tests/support/WindowTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

using HVX::Testing::SignedBy;
using HVX::Testing::TestDatabaseKey;

namespace {

// Byte for byte: a signed copy must be kept exactly as it was signed.
QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

std::string_view View(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QByteArray EmbeddedDatabase()
{
    return ReadBytes(QString::fromLatin1(kEmbeddedDatabaseResource));
}

// The compiled-in copy with its Serial member replaced by `value` (JSON text), or
// removed when there is none.
QByteArray WithSerial(const QByteArray& database, const std::optional<std::string>& value)
{
    const int start = database.indexOf("    \"Serial\":");
    const int end = database.indexOf('\n', start) + 1;
    if (start < 0 || end <= 0)
        return QByteArray();
    const QByteArray line = value ? QByteArray("    \"Serial\": ") + value->c_str() + ",\n" : QByteArray();
    return database.left(start) + line + database.mid(end);
}

int64_t CompiledInSerial()
{
    const QByteArray database = EmbeddedDatabase();
    HVX::Compat::CompatibilityDatabase db;
    EXPECT_TRUE(HVX::Compat::LoadCompatibilityDatabaseFromMemory(View(database), db));
    EXPECT_EQ(db.Serial.Written, HVX::Compat::DatabaseSerial::Form::Integer);
    return db.Serial.Number;
}

bool JudgedWithoutLoadError(const BackgroundRunResult& result)
{
    return result.report && result.report->DatabaseLoaded;
}

const QJsonObject kNoDownload{{"status", 404}, {"body", ""}};

class SignedDatabaseTest : public HVX::Testing::BackgroundRunFixture {
protected:
    void SetUp() override
    {
        BackgroundRunFixture::SetUp();
        JudgeSampleMachine();
        settings.databaseKey = TestDatabaseKey();
    }

    QString KeptSignature() const { return kept + QLatin1String(HVX::DatabaseSignatureSuffix); }
    QString RememberedSerial() const { return stateDir.filePath(QLatin1String(HVX::Deploy::HighestSerialFileName)); }

    // A log folder as a build finds it on its first run.
    void ForgetEverything()
    {
        for (const QString& path : {kept, KeptSignature(), RememberedSerial(), staging})
            QFile::remove(path);
    }

    // One run with a good signed download of `database`, which it keeps.
    void CacheSignedDatabase(const QByteArray& database)
    {
        Download(QJsonObject{{"body", QString::fromUtf8(database)}}, SignedBy());
        const BackgroundRunResult result = RunBackgroundTest(settings);
        ASSERT_TRUE(result.report);
        ASSERT_TRUE(result.report->InternalErrors.empty());
        ASSERT_EQ(ReadBytes(kept), database);
    }
};

TEST_F(SignedDatabaseTest, SignedDownloadIsKeptWithItsSignatureAndTakenFromTheCacheNextTime)
{
    const QByteArray database = EmbeddedDatabase();
    LogTail log;
    Download(QJsonObject{{"body", QString::fromUtf8(database)}}, SignedBy());
    BackgroundRunResult result = RunBackgroundTest(settings);
    ASSERT_TRUE(result.report);
    EXPECT_TRUE(result.report->InternalErrors.empty());
    EXPECT_TRUE(log.Text().contains(QStringLiteral("[CompatWindow] Good download")));
    EXPECT_FALSE(QFileInfo::exists(staging));
    const QByteArray keptBytes = ReadBytes(kept);
    const QByteArray keptSignature = ReadBytes(KeptSignature());
    EXPECT_EQ(keptBytes, database) << "kept byte for byte, also where text mode would add CRs";
    EXPECT_EQ(static_cast<size_t>(keptSignature.size()), HVX::DatabaseSignatureBytes);
    std::string reason;
    EXPECT_TRUE(TestDatabaseKey().Verify(View(keptBytes), View(keptSignature), &reason)) << reason;

    // The next run cannot download: the cached copy verifies and is used.
    LogTail second;
    Download(kNoDownload, SignedBy());
    result = RunBackgroundTest(settings);
    ASSERT_TRUE(result.report);
    EXPECT_TRUE(result.report->InternalErrors.empty());
    const QString text = second.Text();
    EXPECT_TRUE(text.contains(QStringLiteral("[CompatWindow] Could not download")));
    EXPECT_FALSE(text.contains(QStringLiteral("refused"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Using embedded resource")));
}

// A newer database whose signature is missing or wrong: a failed download, so the copy
// kept before stays as it was and is used, or the compiled-in one when none was kept.
TEST_F(SignedDatabaseTest, RefusedDownloadIsNeitherUsedNorKept)
{
    const QByteArray cached = EmbeddedDatabase();
    const QByteArray newer = cached + "\n// newer\n";
    struct Case {
        const char* name;
        QJsonObject signature;  // the signature endpoint's rule
        const char* reason;
    } cases[] = {
        {"unsigned", {}, "no signature (HTTP 404)"},
        {"another maker's signature", SignedBy("othermaker"), "signature does not verify"},
        {"signature cut short",
         [] {
             QJsonObject rule = SignedBy();
             rule.insert("length", 63);
             return rule;
         }(),
         "signature has 63 bytes, expected 64"},
    };
    for (const bool withCache : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withCache ? ", a copy kept" : ", nothing kept"));
            QFile::remove(kept);
            QFile::remove(KeptSignature());
            if (withCache) {
                ASSERT_NO_FATAL_FAILURE(CacheSignedDatabase(cached));
            }
            const QByteArray keptSignature = ReadBytes(KeptSignature());

            LogTail log;
            Download(QJsonObject{{"body", QString::fromUtf8(newer)}}, c.signature);
            const BackgroundRunResult result = RunBackgroundTest(settings);
            EXPECT_TRUE(JudgedWithoutLoadError(result));
            const QString text = log.Text();
            EXPECT_TRUE(text.contains(QStringLiteral("{!ERROR!} [CompatibilityDownloader] Database signature refused, "
                                                     "download not used: ") +
                                      QLatin1String(c.reason)))
                << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("[CompatWindow] Could not download")));
            EXPECT_FALSE(text.contains(QStringLiteral("Good download")));
            EXPECT_EQ(text.contains(QStringLiteral("Using embedded resource")), !withCache);
            EXPECT_FALSE(QFileInfo::exists(staging)) << "a refused body is not even staged";
            EXPECT_EQ(ReadBytes(kept), withCache ? cached : QByteArray());
            EXPECT_EQ(ReadBytes(KeptSignature()), keptSignature);
        }
    }
}

TEST_F(SignedDatabaseTest, CachedCopyChangedAfterItWasKeptIsRefused)
{
    const QByteArray database = EmbeddedDatabase();
    ASSERT_TRUE(database.contains("\"8086\""));
    struct Case {
        const char* name;
        QByteArray keptBytes;  // null: as kept
        QByteArray signature;  // null: as kept
        bool removeSignature;
        const char* reason;
    } cases[] = {
        {"a vendor id edited",
         QByteArray(database).replace("\"8086\"", "\"8087\""),
         {},
         false,
         "signature does not verify"},
        {"a blank added", database + " ", {}, false, "signature does not verify"},
        {"line ends changed", QByteArray(database).replace("\n", "\r\n"), {}, false, "signature does not verify"},
        {"signature removed", {}, {}, true, "no signature"},
        {"signature cut short", {}, QByteArray(63, 'x'), false, "signature has 63 bytes, expected 64"},
        {"signature of other bytes", {}, QByteArray(64, '\0'), false, "signature does not verify"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(CacheSignedDatabase(database));
        if (!c.keptBytes.isNull()) {
            ASSERT_TRUE(WriteBytes(kept, c.keptBytes));
        }
        if (!c.signature.isNull()) {
            ASSERT_TRUE(WriteBytes(KeptSignature(), c.signature));
        }
        if (c.removeSignature) {
            ASSERT_TRUE(QFile::remove(KeptSignature()));
        }

        LogTail log;
        Download(kNoDownload, SignedBy());
        const BackgroundRunResult result = RunBackgroundTest(settings);
        EXPECT_TRUE(JudgedWithoutLoadError(result)) << "the compiled-in copy was judged";
        const QString text = log.Text();
        EXPECT_TRUE(text.contains(QStringLiteral("{!ERROR!} [CompatWindow] database '") + kept +
                                  QStringLiteral("' refused: signature refused: ") + QLatin1String(c.reason)))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("[CompatWindow] Using embedded resource")));
    }
}

std::optional<std::string> Number(int64_t n)
{
    return std::to_string(n);
}

// The download path of a build with the key, after it has taken a database numbered
// N + 2 (N: the compiled-in copy's number), or nothing but the compiled-in copy. The
// same number or a higher one is taken and kept; a lower one, none, or one that is no
// integer is refused: not staged, not kept, and the run goes on with the last copy it
// took, or the compiled-in one. Only a taken copy raises the account's number.
TEST_F(SignedDatabaseTest, ADownloadNumberedBelowTheHighestTakenIsRefused)
{
    const int64_t n = CompiledInSerial();
    const QByteArray embedded = EmbeddedDatabase();
    const std::string byAccount = ", the highest this account has taken";
    const std::string byBuiltIn = ", the number of the built-in database";
    struct Case {
        const char* name;
        bool cacheFirst;                     // a database numbered N + 2 taken and kept before
        std::optional<std::string> serial;   // the download's member (JSON text); none: no member
        std::optional<std::string> refusal;  // the refusal's "Serial ..." part; none: taken
        int64_t remembered;                  // the number remembered afterwards; 0: none
    } cases[] = {
        {"a higher number", true, Number(n + 3), std::nullopt, n + 3},
        {"the same number", true, Number(n + 2), std::nullopt, n + 2},
        {"the compiled-in copy's number, nothing kept", false, Number(n), std::nullopt, n},
        {"a lower number", true, Number(n + 1),
         "Serial " + std::to_string(n + 1) + " is below " + std::to_string(n + 2) + byAccount, n + 2},
        {"no number", true, std::nullopt, "Serial 0 (absent) is below " + std::to_string(n + 2) + byAccount, n + 2},
        {"no number, nothing kept", false, std::nullopt, "Serial 0 (absent) is below " + std::to_string(n) + byBuiltIn,
         0},
        {"a number written as a text", true, "\"" + std::to_string(n + 9) + "\"",
         "Serial 0 (not an integer) is below " + std::to_string(n + 2) + byAccount, n + 2},
        {"a fraction above the highest", true, std::to_string(n + 9) + ".5",
         "Serial 0 (not an integer) is below " + std::to_string(n + 2) + byAccount, n + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetEverything();
        const QByteArray cached = WithSerial(embedded, Number(n + 2));
        if (c.cacheFirst) {
            ASSERT_NO_FATAL_FAILURE(CacheSignedDatabase(cached));
        }
        const QByteArray keptSignature = ReadBytes(KeptSignature());
        // Its own bytes, told apart from the kept copy's even at the same number.
        const QByteArray download = WithSerial(embedded, c.serial) + "// the download\n";

        LogTail log;
        Download(QJsonObject{{"body", QString::fromUtf8(download)}}, SignedBy());
        const BackgroundRunResult result = RunBackgroundTest(settings);
        EXPECT_TRUE(JudgedWithoutLoadError(result));
        const QString text = log.Text();
        EXPECT_EQ(ReadBytes(RememberedSerial()).trimmed().toLongLong(), c.remembered);
        if (!c.refusal) {
            EXPECT_TRUE(text.contains(QStringLiteral("[CompatWindow] Good download"))) << text.toStdString();
            EXPECT_EQ(result.database, "download");
            EXPECT_EQ(ReadBytes(kept), download);
            continue;
        }
        EXPECT_TRUE(text.contains(QStringLiteral("{!ERROR!} [CompatWindow] database the download refused: ") +
                                  QString::fromStdString(*c.refusal)))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Good download")));
        EXPECT_EQ(result.database, c.cacheFirst ? kept.toStdString() : std::string("built-in"));
        EXPECT_FALSE(QFileInfo::exists(staging)) << "a refused body is not even staged";
        EXPECT_EQ(ReadBytes(kept), c.cacheFirst ? cached : QByteArray());
        EXPECT_EQ(ReadBytes(KeptSignature()), keptSignature);
    }
}

// An older signed pair put back in place of the kept copy, or beside a mock run, verifies
// but is numbered below what the build has taken: refused, and the compiled-in copy judged.
// A verified download is taken even where nothing can be written: the staging
// name and the kept pair's aside names are taken by folders. The kept database
// and its signature stay the pair they were, never a new signature beside an
// old database or the other way round.
TEST_F(SignedDatabaseTest, ADownloadThatCannotBeKeptIsStillTakenAndTheKeptPairStays)
{
    const int64_t n = CompiledInSerial();
    const QByteArray embedded = EmbeddedDatabase();
    const QByteArray cached = WithSerial(embedded, Number(n + 1));
    ASSERT_NO_FATAL_FAILURE(CacheSignedDatabase(cached));
    const QByteArray cachedSignature = ReadBytes(KeptSignature());

    const struct {
        const char* name;
        QString blocked;
    } cases[] = {
        {"the database cannot be written aside", kept + QStringLiteral(".new")},
        {"the signature cannot be written aside", KeptSignature() + QStringLiteral(".new")},
        {"the old signature cannot be moved aside", KeptSignature() + QStringLiteral(".old")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir().mkpath(staging));
        ASSERT_TRUE(QDir().mkpath(c.blocked));
        // Its own bytes and a number above the kept copy's, so it is taken.
        const QByteArray download = WithSerial(embedded, Number(n + 2)) + "// the download\n";
        LogTail log;
        Download(QJsonObject{{"body", QString::fromUtf8(download)}}, SignedBy());
        const BackgroundRunResult result = RunBackgroundTest(settings);
        EXPECT_TRUE(JudgedWithoutLoadError(result));
        const QString text = log.Text();
        EXPECT_TRUE(text.contains(QStringLiteral("[CompatWindow] Good download"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Cannot keep the download"))) << text.toStdString();
        EXPECT_EQ(ReadBytes(kept), cached);
        EXPECT_EQ(ReadBytes(KeptSignature()), cachedSignature);
        EXPECT_TRUE(QDir(staging).removeRecursively());
        EXPECT_TRUE(QDir(c.blocked).removeRecursively());
        ForgetEverything();
        ASSERT_NO_FATAL_FAILURE(CacheSignedDatabase(cached));
    }
}

TEST_F(SignedDatabaseTest, AnOlderSignedCopyOnDiskIsRefused)
{
    const int64_t n = CompiledInSerial();
    const QByteArray older = WithSerial(EmbeddedDatabase(), Number(n + 1));
    ASSERT_NO_FATAL_FAILURE(CacheSignedDatabase(older));
    const QByteArray olderSignature = ReadBytes(KeptSignature());
    const QByteArray newer = WithSerial(EmbeddedDatabase(), Number(n + 2));

    struct Case {
        const char* name;
        QString path;  // where the older pair is put
        bool mockRun;
        QString judge;  // what judges instead
    } cases[] = {
        {"the last copy", kept, false, QStringLiteral("built-in")},
        {"the working directory's copy of a mock run", workDir.filePath(QStringLiteral("Compatibility.json")), true,
         kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(CacheSignedDatabase(newer));
        ASSERT_EQ(ReadBytes(RememberedSerial()).trimmed().toLongLong(), n + 2);
        ASSERT_TRUE(WriteBytes(c.path, older));
        ASSERT_TRUE(WriteBytes(c.path + QLatin1String(HVX::DatabaseSignatureSuffix), olderSignature));
        settings.mockFile = c.mockRun ? WritePassingMockMachine(workDir.path()) : QString();

        LogTail log;
        Download(kNoDownload, SignedBy());
        const BackgroundRunResult result = RunBackgroundTest(settings);
        settings.mockFile.clear();
        EXPECT_TRUE(JudgedWithoutLoadError(result));
        EXPECT_EQ(result.database, c.judge.toStdString());
        const QString text = log.Text();
        EXPECT_TRUE(text.contains(QStringLiteral("{!ERROR!} [CompatWindow] database '") + c.path +
                                  QStringLiteral("' refused: Serial ") + QString::number(n + 1) +
                                  QStringLiteral(" is below ") + QString::number(n + 2) +
                                  QStringLiteral(", the highest this account has taken")))
            << text.toStdString();
        EXPECT_EQ(ReadBytes(RememberedSerial()).trimmed().toLongLong(), n + 2);
    }
}

// Mock and local runs take the working directory's database, held to the same rule.
TEST_F(SignedDatabaseTest, WorkingDirectoryDatabaseNeedsItsOwnSignature)
{
    ASSERT_NO_FATAL_FAILURE(CacheSignedDatabase(EmbeddedDatabase()));
    const QByteArray database = ReadBytes(kept);
    const QByteArray signature = ReadBytes(KeptSignature());
    settings.mockFile = WritePassingMockMachine(workDir.path());
    ASSERT_TRUE(QDir(workDir.path()).mkpath(QStringLiteral("Resources")));

    struct Case {
        const char* name;
        const char* file;
        bool withSignature;
    } cases[] = {
        {"Compatibility.json with its signature", "Compatibility.json", true},
        {"Compatibility.json alone", "Compatibility.json", false},
        {"Resources/Compatibility.json with its signature", "Resources/Compatibility.json", true},
        {"Resources/Compatibility.json alone", "Resources/Compatibility.json", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"Compatibility.json", "Resources/Compatibility.json"}) {
            QFile::remove(workDir.filePath(QLatin1String(name)));
            QFile::remove(workDir.filePath(QLatin1String(name) + QLatin1String(".sig")));
        }
        const QString path = workDir.filePath(QLatin1String(c.file));
        ASSERT_TRUE(WriteBytes(path, database));
        if (c.withSignature) {
            ASSERT_TRUE(WriteBytes(path + QLatin1String(".sig"), signature));
        }

        LogTail log;
        const BackgroundRunResult result = RunBackgroundTest(settings);
        ASSERT_TRUE(JudgedWithoutLoadError(result));
        EXPECT_EQ(result.report->RamMb, 16384) << "still the mock machine";
        // Refused, the run judges by the last copy the window took.
        EXPECT_EQ(result.database, (c.withSignature ? path : kept).toStdString());
        const QString text = log.Text();
        EXPECT_EQ(text.contains(QStringLiteral("{!ERROR!} [CompatWindow] database '") + path +
                                QStringLiteral("' refused: signature refused: no signature")),
                  !c.withSignature)
            << text.toStdString();
    }
}

// The default build: no signature is asked for, written or looked for.
TEST_F(SignedDatabaseTest, BuildWithoutAKeyTakesDatabasesAsTheyAre)
{
    settings.databaseKey = HVX::DatabaseKey();
    // Without its number too: only a build with the key holds a database to one.
    const QByteArray database = WithSerial(EmbeddedDatabase(), std::nullopt);
    ASSERT_TRUE(WriteBytes(RememberedSerial(), "99\n"));
    LogTail log;
    Download(QJsonObject{{"body", QString::fromUtf8(database)}}, SignedBy());
    BackgroundRunResult result = RunBackgroundTest(settings);
    ASSERT_TRUE(result.report);
    EXPECT_TRUE(result.report->InternalErrors.empty());
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Good download")));
    EXPECT_TRUE(server->Requests(QStringLiteral("signature")).empty());
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_FALSE(QFileInfo::exists(KeptSignature()));
    EXPECT_EQ(ReadBytes(RememberedSerial()), "99\n");

    settings.mockFile = WritePassingMockMachine(workDir.path());
    ASSERT_TRUE(WriteBytes(workDir.filePath(QStringLiteral("Compatibility.json")), database));
    LogTail second;
    result = RunBackgroundTest(settings);
    ASSERT_TRUE(JudgedWithoutLoadError(result));
    EXPECT_FALSE(second.Text().contains(QStringLiteral("Using embedded resource")));
    EXPECT_FALSE(second.Text().contains(QStringLiteral("signature")));
}

// An administrator's database file is held to the maker's signature as every
// other copy is; without one the run judges by the last copy the window took.
TEST_F(SignedDatabaseTest, PolicyDatabaseFileNeedsTheMakersSignature)
{
    CacheSignedDatabase(EmbeddedDatabase());
    const QString share = workDir.filePath(QStringLiteral("share-db.json"));
    ASSERT_TRUE(QFile::copy(kept, share));
    settings.policyDatabase = share;

    LogTail unsignedLog;
    BackgroundRunResult result = RunBackgroundTest(settings);
    ASSERT_TRUE(JudgedWithoutLoadError(result));
    EXPECT_EQ(result.database, kept.toStdString());
    EXPECT_TRUE(unsignedLog.Text().contains(QStringLiteral("DatabaseFile policy")));
    EXPECT_TRUE(unsignedLog.Text().contains(QStringLiteral("no signature")));

    ASSERT_TRUE(QFile::copy(KeptSignature(), share + QLatin1String(HVX::DatabaseSignatureSuffix)));
    LogTail signedLog;
    result = RunBackgroundTest(settings);
    ASSERT_TRUE(JudgedWithoutLoadError(result));
    EXPECT_EQ(result.database, share.toStdString());
    EXPECT_FALSE(signedLog.Text().contains(QStringLiteral("Using embedded resource")));
}

// `file`.sig beside it, made by the maker `name` with the openssl command.
bool SignFile(const QString& file, const std::string& name)
{
    const QString key = QString::fromStdString(HVX::Testing::TestCertificates::Get().Path(name + ".key"));
    return QProcess::execute(QStringLiteral("openssl"),
                             {QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-rawin"),
                              QStringLiteral("-inkey"), key, QStringLiteral("-in"), file, QStringLiteral("-out"),
                              file + QLatin1String(HVX::DatabaseSignatureSuffix)}) == 0;
}

// The acceptance table of the database intake (tests/deploy/intake_cases.tsv) through
// the window, for each way a copy reaches it: the DatabaseFile policy, the working
// directory of a mock run, the download, and the last copy the window took itself.
TEST_F(SignedDatabaseTest, TheTableThroughTheWindow)
{
    using HVX::Testing::IntakeCase;
    const int64_t n = CompiledInSerial();
    const std::string builtIn = EmbeddedDatabase().toStdString();
    const std::vector<IntakeCase> cases =
        HVX::Testing::ReadIntakeCases(HVX::Testing::SourceDir() + "/tests/deploy/intake_cases.tsv", n);
    ASSERT_FALSE(cases.empty());
    enum class Way { Policy, WorkingDirectory, Download, LastCopy };
    const std::pair<Way, const char*> ways[] = {{Way::Policy, "the DatabaseFile policy"},
                                                {Way::WorkingDirectory, "a mock run's working directory"},
                                                {Way::Download, "the download"},
                                                {Way::LastCopy, "the last copy"}};
    const QString share = workDir.filePath(QStringLiteral("share-db.json"));
    const QString local = workDir.filePath(QStringLiteral("Compatibility.json"));
    const auto signatureOf = [](const QString& path) { return path + QLatin1String(HVX::DatabaseSignatureSuffix); };
    const auto maker = [](const IntakeCase& c) { return c.Signature == "good" ? "maker" : "othermaker"; };

    for (const IntakeCase& c : cases) {
        for (const auto& [way, wayName] : ways) {
            SCOPED_TRACE(c.Name + " through " + wayName);
            if (c.Machine) {
                std::cout << "[ SKIPPED  ] " << c.Name << ": no machine-wide number in these runs\n";
                break;
            }
            ForgetEverything();
            for (const QString& path : {share, local, signatureOf(share), signatureOf(local)})
                QFile::remove(path);
            settings.databaseKey = c.Key ? TestDatabaseKey() : HVX::DatabaseKey();
            settings.policyDatabase.clear();
            settings.mockFile.clear();
            if (c.Account) {
                ASSERT_TRUE(WriteBytes(RememberedSerial(), QByteArray::number(static_cast<qlonglong>(*c.Account))));
            }
            if (c.Last && way != Way::LastCopy) {
                ASSERT_TRUE(WriteBytes(
                    kept, QByteArray::fromStdString(HVX::Testing::CaseDatabase(builtIn, true, c.Last, "held"))));
                ASSERT_TRUE(SignFile(kept, "maker"));
            }
            const QByteArray copy =
                QByteArray::fromStdString(HVX::Testing::CaseDatabase(builtIn, c.Loads, c.Serial, c.Name));
            // Where the copy is put, and how the refusal and the result name it.
            QString placed;
            std::string name;
            switch (way) {
            case Way::Policy:
                placed = share;
                settings.policyDatabase = share;
                break;
            case Way::WorkingDirectory:
                placed = local;
                settings.mockFile = WritePassingMockMachine(workDir.path());
                break;
            case Way::LastCopy:
                placed = kept;
                Download(kNoDownload, c.Key ? SignedBy() : QJsonObject());
                break;
            case Way::Download:
                name = "download";
                Download(QJsonObject{{"body", QString::fromUtf8(copy)}},
                         c.Key && c.Signature != "none" ? SignedBy(maker(c)) : QJsonObject());
                break;
            }
            if (!placed.isEmpty()) {
                name = placed.toStdString();
                ASSERT_TRUE(WriteBytes(placed, copy));
                if (c.Signature != "none") {
                    ASSERT_TRUE(SignFile(placed, maker(c)));
                }
            }

            LogTail log;
            const BackgroundRunResult result = RunBackgroundTest(settings);
            ASSERT_TRUE(JudgedWithoutLoadError(result));
            std::string expected = c.Judges == "copy" ? name : c.Judges == "last" ? kept.toStdString() : "built-in";
            // The last copy refused, nothing else is left.
            if (way == Way::LastCopy && c.Judges != "copy")
                expected = "built-in";
            EXPECT_EQ(result.database, expected);
            std::cout << "[ ANSWER   ] " << c.Name << " through " << wayName << ": judged by " << result.database
                      << "\n";
            if (c.Outcome == HVX::Deploy::IntakeStatus::BelowFloor) {
                const QString text = log.Text();
                const std::string copyName = way == Way::Download ? "the download" : "'" + name + "'";
                EXPECT_TRUE(text.contains(
                    QString::fromStdString("{!ERROR!} [CompatWindow] database " + copyName + " refused: Serial ")))
                    << text.toStdString();
            }
            if (c.Outcome == HVX::Deploy::IntakeStatus::Taken) {
                EXPECT_EQ(ReadBytes(kept), copy) << "the copy taken is the window's last copy";
            }
        }
    }
}

// An unattended run starts before a slow download lands; the download goes on and
// is kept, with its signature, once it has landed, for the next run.
TEST_F(SignedDatabaseTest, UnattendedRunKeepsADownloadThatLandsAfterTheCheck)
{
    ForgetEverything();
    const QByteArray database = EmbeddedDatabase();
    QJsonObject slowSignature = SignedBy();
    slowSignature.insert(QStringLiteral("delay"), 3);
    Download(QJsonObject{{"body", QString::fromUtf8(database)}}, slowSignature);
    settings.keepLateDownload = true;
    LogTail log;
    const BackgroundRunResult result = RunBackgroundTest(settings);
    ASSERT_TRUE(JudgedWithoutLoadError(result));
    EXPECT_TRUE(result.downloadPending);
    EXPECT_EQ(result.database, "built-in");
    EXPECT_FALSE(QFileInfo::exists(kept));

    KeepLateDownload(settings, 20000);
    EXPECT_EQ(ReadBytes(kept), database);
    std::string reason;
    EXPECT_TRUE(TestDatabaseKey().Verify(View(ReadBytes(kept)), View(ReadBytes(KeptSignature())), &reason)) << reason;
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Kept the download that landed after the check")));
}

}  // namespace
