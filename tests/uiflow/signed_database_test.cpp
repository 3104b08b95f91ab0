// The background run of a build with the maker's key: which database copies it
// takes, keeps and refuses. Signatures are made by the mock services with the
// openssl command; a copy kept by one run is what the next one verifies.

#include "ui/BackgroundRun.h"

#include "machine/CompatReport.h"
#include "net/DatabaseSignature.h"
#include "net/NetConfig.h"
#include "tests/support/BackgroundRunFixture.h"
#include "tests/support/MockServices.h"
#include "tests/support/WindowTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <gtest/gtest.h>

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

bool JudgedWithoutLoadError(const BackgroundRunResult& result)
{
    if (!result.report)
        return false;
    for (const std::wstring& error : result.report->InternalErrors)
        if (error == L"Failed to load compatibility json data source!")
            return false;
    return true;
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
        EXPECT_TRUE(text.contains(QStringLiteral("{!ERROR!} [CompatWindow] Database signature refused, \"") + kept +
                                  QStringLiteral("\" not used: ") + QLatin1String(c.reason)))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("[CompatWindow] Using embedded resource")));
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
        const QString text = log.Text();
        EXPECT_EQ(text.contains(QStringLiteral("Using embedded resource")), !c.withSignature);
        EXPECT_EQ(text.contains(QStringLiteral("{!ERROR!} [CompatWindow] Database signature refused, \"") +
                                QLatin1String(c.file) + QStringLiteral("\" not used: no signature")),
                  !c.withSignature)
            << text.toStdString();
    }
}

// The default build: no signature is asked for, written or looked for.
TEST_F(SignedDatabaseTest, BuildWithoutAKeyTakesDatabasesAsTheyAre)
{
    settings.databaseKey = HVX::DatabaseKey();
    const QByteArray database = EmbeddedDatabase();
    LogTail log;
    Download(QJsonObject{{"body", QString::fromUtf8(database)}}, SignedBy());
    BackgroundRunResult result = RunBackgroundTest(settings);
    ASSERT_TRUE(result.report);
    EXPECT_TRUE(result.report->InternalErrors.empty());
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Good download")));
    EXPECT_TRUE(server->Requests(QStringLiteral("signature")).empty());
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_FALSE(QFileInfo::exists(KeptSignature()));

    settings.mockFile = WritePassingMockMachine(workDir.path());
    ASSERT_TRUE(WriteBytes(workDir.filePath(QStringLiteral("Compatibility.json")), database));
    LogTail second;
    result = RunBackgroundTest(settings);
    ASSERT_TRUE(JudgedWithoutLoadError(result));
    EXPECT_FALSE(second.Text().contains(QStringLiteral("Using embedded resource")));
    EXPECT_FALSE(second.Text().contains(QStringLiteral("signature")));
}

}  // namespace
