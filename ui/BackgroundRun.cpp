#include "ui/BackgroundRun.h"

#include "compat/CompatChecker.h"
#include "compat/CompatibilityDatabase.h"
#include "compat/ReportJson.h"
#include "logging/FileOutputPlugin.h"
#include "logging/Logging.h"
#include "machine/CompatReport.h"
#include "machine/MockMachine.h"
#include "net/CompatibilityDownloader.h"
#include "net/Telemetry.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using HVX::Compat::CompatReport;

const char* const kStagingDatabaseName = "CompatibilityNew.json";
const char* const kKeptDatabaseName = "Compatibility.json";
const char* const kEmbeddedDatabaseResource = ":/CompatWindow/Resources/Compatibility.json";

namespace {
hvxlog::Channel g_channel("CompatWindow");

const QString kWorkingDirDatabases[] = {QStringLiteral("Resources/Compatibility.json"),
                                        QStringLiteral("Compatibility.json")};

void MakeWritable(const QString& path)
{
    if (QFileInfo::exists(path))
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
}

// The file is replaced whole or not at all (written aside, then renamed): a full
// disk or a second instance reading the same name never sees half a database.
// A signed copy keeps its exact bytes: text mode would add CRs on Windows, and its
// signature would no longer verify.
bool WriteFile(const QString& path, const QByteArray& bytes, bool exactBytes = false)
{
    QSaveFile file(path);
    if (!file.open(exactBytes ? QIODevice::WriteOnly : QIODevice::WriteOnly | QIODevice::Text))
        return false;
    // Not committed, the aside copy is removed and the old file stays.
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

// A new checker for every attempt, destroyed right after it.
std::unique_ptr<CompatReport> EvaluateWith(const QString& databasePath, const CompatReport* mockMachine)
{
    HVX::Compat::CompatChecker checker;
    return std::make_unique<CompatReport>(checker.Evaluate(databasePath.toStdWString(), mockMachine));
}

std::unique_ptr<CompatReport> EvaluateBytes(const QByteArray& bytes, const CompatReport* mockMachine)
{
    HVX::Compat::CompatChecker checker;
    return std::make_unique<CompatReport>(
        checker.EvaluateBytes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), mockMachine));
}

std::string_view View(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QString SignaturePath(const QString& databasePath)
{
    return databasePath + QLatin1String(HVX::DatabaseSignatureSuffix);
}

// A database copy on disk. With the maker's key it is judged only when the signature
// beside it verifies over its bytes, and then from exactly those bytes, so the file
// cannot change between the check and the load; a copy that is missing or refused
// gives no report, and the run goes on to its next copy.
std::unique_ptr<CompatReport> EvaluateCopy(const QString& path, const CompatReport* mockMachine,
                                           const HVX::DatabaseKey& key)
{
    if (!key.Required())
        return EvaluateWith(path, mockMachine);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = file.readAll();
    file.close();
    QByteArray signature;
    if (QFile signatureFile(SignaturePath(path)); signatureFile.open(QIODevice::ReadOnly))
        signature = signatureFile.readAll();
    std::string reason;
    if (!key.Verify(View(bytes), View(signature), &reason)) {
        hvxlog::LogError(g_channel, "Database signature refused, \"", path.toStdString(), "\" not used: ", reason);
        return nullptr;
    }
    return EvaluateBytes(bytes, mockMachine);
}

bool Failed(const std::unique_ptr<CompatReport>& report)
{
    return !report || !report->InternalErrors.empty();
}

bool LoadFailed(const std::unique_ptr<CompatReport>& report)
{
    if (!report)
        return true;
    for (const std::wstring& error : report->InternalErrors)
        if (error == HVX::Compat::DatabaseLoadFailedError)
            return true;
    return false;
}

// Mock and local runs take their database from the working directory. A build
// without a download service looks there too, but for it the compiled-in copy is
// the expected outcome, not an error.
std::unique_ptr<CompatReport> EvaluateWorkingDirectoryDatabase(const CompatReport* mockMachine,
                                                               const HVX::DatabaseKey& key, bool missingIsError = true)
{
    for (const QString& path : kWorkingDirDatabases) {
        if (QFileInfo::exists(path))
            return EvaluateCopy(path, mockMachine, key);
    }
    if (missingIsError)
        hvxlog::LogError(g_channel, "Mock file failed because cannot find Compatibility.json");
    return nullptr;
}

std::unique_ptr<CompatReport> LoadMockFile(const QString& mockFile)
{
    QByteArray content;
    QFile file(mockFile);
    if (file.open(QIODevice::ReadOnly)) {
        content = file.readAll();
    } else {
        hvxlog::LogError(g_channel, "Cannot read mock file \"", mockFile.toStdString(),
                         "\": ", file.errorString().toStdString());
    }
    HVX::Compat::MockMachineStatus status;
    auto machine = std::make_unique<CompatReport>(HVX::Compat::LoadMockMachine(
        std::string_view(content.constData(), static_cast<size_t>(content.size())), &status));
    if (file.isOpen() && !status.Valid) {
        if (status.ParseFailed)
            hvxlog::LogError(g_channel, "Mock file \"", mockFile.toStdString(), "\" is not valid JSON: ", status.Error,
                             " (offset ", status.Offset, ")");
        else
            hvxlog::LogError(g_channel, "Mock file \"", mockFile.toStdString(), "\": ", status.Error);
    }
    return machine;
}
}  // namespace

std::wstring CurrentLogDirectory()
{
    const auto plugin = hvxlog::OutputWorker::Instance()->FindPlugin("FileOutputPlugin");
    const auto* file = dynamic_cast<const FileOutputPlugin*>(plugin.get());
    return file ? file->GetLogDirectory() : std::wstring();
}

BackgroundRunResult RunBackgroundTest(const BackgroundRunSettings& settings)
{
    BackgroundRunResult result;
    const QString directory = QString::fromStdWString(settings.logDirectory);
    const QString stagingPath = directory + QLatin1String(kStagingDatabaseName);
    const QString keptPath = directory + QLatin1String(kKeptDatabaseName);
    MakeWritable(stagingPath);
    MakeWritable(keptPath);
    MakeWritable(SignaturePath(keptPath));
    const HVX::DatabaseKey& key = settings.databaseKey;

    bool networkRun = false;
    std::unique_ptr<CompatReport> mockMachine;
    // Null: this machine, through its probes.
    const CompatReport* machine = settings.machine.get();
    std::unique_ptr<CompatReport>& report = result.report;

    if (!settings.mockFile.isEmpty()) {
        mockMachine = LoadMockFile(settings.mockFile);
        machine = mockMachine.get();
        report = EvaluateWorkingDirectoryDatabase(machine, key);
        result.telemetrySent = true;
    } else if (settings.noUpdateCheck) {
        report = EvaluateWorkingDirectoryDatabase(machine, key);
        result.telemetrySent = true;
    } else if (!settings.downloadService) {
        networkRun = true;
        report = EvaluateWorkingDirectoryDatabase(machine, key, false);
    } else {
        networkRun = true;
        HVX::CompatibilityDownloader::Stop(500);
        std::string body;
        std::string signature;
        // With the maker's key the downloader has already verified the body against its signature.
        if (HVX::CompatibilityDownloader::GetDownloadedData(body, signature)) {
            const QByteArray bytes(body.data(), static_cast<int>(body.size()));
            const bool isSigned = key.Required();
            // A body that could not be written is not judged from whatever the staging name holds.
            // A signed one is judged from the verified bytes themselves.
            if (WriteFile(stagingPath, bytes, isSigned))
                report = isSigned ? EvaluateBytes(bytes, machine) : EvaluateWith(stagingPath, machine);
            if (Failed(report)) {
                hvxlog::LogDebug(g_channel, "Bad download");
                report = EvaluateCopy(keptPath, machine, key);
            } else {
                hvxlog::LogDebug(g_channel, "Good download");
                if (isSigned) {
                    // The signature goes first, and the database only once it is in place: a
                    // crash in between leaves the old database beside a signature that is not
                    // its own, which the next load refuses.
                    const QByteArray signatureBytes(signature.data(), static_cast<int>(signature.size()));
                    if (WriteFile(SignaturePath(keptPath), signatureBytes, true))
                        WriteFile(keptPath, bytes, true);
                } else {
                    WriteFile(keptPath, bytes);
                }
                QFile::remove(stagingPath);
            }
        } else {
            hvxlog::LogDebug(g_channel, "Could not download");
            report = EvaluateCopy(keptPath, machine, key);
        }
    }

    if (Failed(report)) {
        hvxlog::LogDebug(g_channel, "Using embedded resource");
        QFile embedded{QString::fromLatin1(kEmbeddedDatabaseResource)};
        if (embedded.open(QIODevice::ReadOnly)) {
            embedded.close();
            QFile::remove(stagingPath);
            // A mock run stays on its mock machine: it must never report the real one.
            bool judged = false;
            if (QFile::copy(QLatin1String(kEmbeddedDatabaseResource), stagingPath)) {
                // Copies out of the resource system come out read-only.
                MakeWritable(stagingPath);
                report = EvaluateWith(stagingPath, machine);
                QFile::remove(stagingPath);
                judged = !LoadFailed(report);
            }
            if (!judged && embedded.open(QIODevice::ReadOnly)) {
                // The staging name is taken or cannot be written, or another instance sharing the
                // temporary directory removed the copy before it was read: evaluate the
                // compiled-in copy straight from memory.
                const QByteArray bytes = embedded.readAll();
                HVX::Compat::CompatChecker checker;
                report = std::make_unique<CompatReport>(checker.EvaluateBytes(
                    std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), machine));
            }
        }
    }

    // Only a build without its compiled-in copy can arrive here without a report.
    if (!report)
        return result;

    if (networkRun && !settings.telemetryService)
        result.telemetrySent = true;  // nothing to post, so nothing failed
    else if (networkRun && settings.telemetryAllowed)
        result.telemetrySent = HVX::SendTelemetryEvent(*report);

    if (!settings.jsonOut.isEmpty()) {
        QFile out(settings.jsonOut);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            const std::string json = HVX::Compat::WriteReportJson(*report, std::nullopt);
            out.write(json.data(), static_cast<qint64>(json.size()));
            out.write("\n");
        }
    }
    return result;
}
