#include "ui/BackgroundRun.h"

#include "compat/CompatChecker.h"
#include "compat/CompatibilityDatabase.h"
#include "compat/ReportJson.h"
#include "deploy/Host.h"
#include "deploy/ReportDrop.h"
#include "logging/FileOutputPlugin.h"
#include "logging/Logging.h"
#include "machine/CompatReport.h"
#include "machine/DeviceId.h"
#include "machine/FileRead.h"
#include "machine/MockMachine.h"
#include "net/CompatibilityDownloader.h"
#include "net/Telemetry.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

using HVX::Compat::CompatReport;

const char* const kStagingDatabaseName = "CompatibilityNew.json";
const char* const kKeptDatabaseName = "Compatibility.json";
const char* const kHighestSerialName = "CompatibilityHighestSerial.txt";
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
// disk or a second instance reading the same name never sees half a file. The
// bytes are written as they are: text mode would add CRs on Windows, and a
// signature would no longer verify.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Not committed, the aside copy is removed and the old file stays.
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

// Every byte written and flushed, or false.
bool WriteAside(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

// Replaces the files together: each new one is written aside in full first, the
// old ones are moved aside, and only then are the new ones renamed into place.
// Any step that fails puts the old files back and removes what was written, so
// a reader finds the old set or the new one, never a mix (a crash between the
// renames can still leave a mix, which a signature check then refuses).
bool ReplaceTogether(const std::vector<std::pair<QString, QByteArray>>& files)
{
    const auto aside = [](const QString& path) { return path + QStringLiteral(".new"); };
    const auto old = [](const QString& path) { return path + QStringLiteral(".old"); };
    bool ok = true;
    for (const auto& [path, bytes] : files)
        ok = ok && WriteAside(aside(path), bytes);
    std::vector<QString> movedAside, placed;
    for (const auto& [path, bytes] : files) {
        if (!ok)
            break;
        QFile::remove(old(path));
        if (QFileInfo::exists(path)) {
            ok = QFile::rename(path, old(path));
            if (ok)
                movedAside.push_back(path);
        }
        ok = ok && QFile::rename(aside(path), path);
        if (ok)
            placed.push_back(path);
    }
    if (!ok) {
        for (const QString& path : placed)
            QFile::remove(path);
        for (const QString& path : movedAside)
            QFile::rename(old(path), path);
    }
    for (const auto& [path, bytes] : files) {
        QFile::remove(aside(path));
        QFile::remove(old(path));
    }
    return ok;
}

// A new checker for every attempt, destroyed right after it.
std::unique_ptr<CompatReport> EvaluateFile(const QString& databasePath, const CompatReport* mockMachine)
{
    HVX::Compat::CompatChecker checker;
    return std::make_unique<CompatReport>(checker.Evaluate(databasePath.toStdWString(), mockMachine));
}

std::string_view AsStringView(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()));
}

std::unique_ptr<CompatReport> EvaluateBytesInMemory(const QByteArray& bytes, const CompatReport* mockMachine)
{
    HVX::Compat::CompatChecker checker;
    return std::make_unique<CompatReport>(checker.EvaluateBytes(AsStringView(bytes), mockMachine));
}

std::unique_ptr<CompatReport> EvaluateLoaded(const HVX::Compat::CompatibilityDatabase& database,
                                             const CompatReport* mockMachine)
{
    HVX::Compat::CompatChecker checker;
    return std::make_unique<CompatReport>(checker.Evaluate(database, mockMachine));
}

QString SignaturePath(const QString& databasePath)
{
    return databasePath + QLatin1String(HVX::DatabaseSignatureSuffix);
}

// At most one byte past what the loader takes, so a larger file is refused by
// its size without being read whole. False when the file cannot be read.
bool ReadCapped(const QString& path, qint64 limit, QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.read(limit + 1);
    return file.error() == QFileDevice::NoError;
}

// A detached signature is a few hundred bytes; anything near this is not one.
constexpr qint64 kMaxSignatureBytes = 64 * 1024;

bool Failed(const std::unique_ptr<CompatReport>& report)
{
    return !report || !report->InternalErrors.empty();
}

std::string SerialText(const HVX::Compat::DatabaseSerial& serial)
{
    const std::string rank = std::to_string(serial.Rank());
    return serial.Written == HVX::Compat::DatabaseSerial::Form::Integer ? rank : rank + " (" + serial.Text() + ")";
}

// The highest Serial a build with the maker's key has taken, the compiled-in copy's at
// least. A signed copy below it is an older publication brought back, by a server or by
// whoever wrote the temporary folder, and is refused like one whose signature fails.
class SerialFloor {
public:
    SerialFloor(QString path, const HVX::Compat::DatabaseSerial& compiledIn)
        : path_(std::move(path)), highest_(compiledIn.Rank())
    {
        if (const std::optional<int64_t> remembered = Read(true))
            highest_ = std::max(highest_, *remembered);
    }

    // `copy` names the copy in the refusal: "download" or its quoted path.
    bool Admits(const HVX::Compat::DatabaseSerial& serial, const std::string& copy) const
    {
        if (serial.Rank() >= highest_)
            return true;
        hvxlog::LogError(g_channel, "Database refused, ", copy, " not used: Serial ", SerialText(serial),
                         " is lower than ", highest_, ", the highest this build has taken");
        return false;
    }

    void Raise(const HVX::Compat::DatabaseSerial& serial) { highest_ = std::max(highest_, serial.Rank()); }

    void Remember() const
    {
        // Instances share the folder: one that remembered a higher number meanwhile keeps it.
        if (const std::optional<int64_t> remembered = Read(false); remembered && *remembered >= highest_)
            return;
        MakeWritable(path_);
        if (!WriteFile(path_, QByteArray::number(static_cast<qlonglong>(highest_)) + '\n'))
            hvxlog::LogWarning(g_channel, "Cannot remember Serial ", highest_, " in \"", path_.toStdString(), "\"");
    }

private:
    std::optional<int64_t> Read(bool logUnreadable) const
    {
        QFile file(path_);
        if (!file.exists())
            return std::nullopt;
        bool ok = false;
        qlonglong number = 0;
        if (file.open(QIODevice::ReadOnly))
            number = file.read(64).trimmed().toLongLong(&ok);
        if (!ok && logUnreadable)
            hvxlog::LogWarning(g_channel, "Remembered Serial in \"", path_.toStdString(),
                               "\" is unreadable; the compiled-in copy's number counts instead");
        return ok ? std::optional<int64_t>(number) : std::nullopt;
    }

    QString path_;
    int64_t highest_;
};

HVX::Compat::DatabaseSerial CompiledInSerial()
{
    QFile embedded{QString::fromLatin1(kEmbeddedDatabaseResource)};
    if (!embedded.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = embedded.readAll();
    HVX::Compat::CompatibilityDatabase database;
    HVX::Compat::LoadCompatibilityDatabaseFromMemory(AsStringView(bytes), database);
    return database.Serial;
}

// The verified bytes of a signed copy, read once: the Serial is held to the floor and the
// rules judge these very lists. A copy that is judged without fault is the one the run
// takes, so its number raises the floor.
std::unique_ptr<CompatReport> EvaluateVerifiedBytes(const QByteArray& bytes, const CompatReport* mockMachine,
                                                    SerialFloor& serials, const std::string& copy)
{
    HVX::Compat::CompatibilityDatabase database;
    if (!HVX::Compat::LoadCompatibilityDatabaseFromMemory(AsStringView(bytes), database))
        return EvaluateBytesInMemory(bytes, mockMachine);  // the checker's own report of a failed load
    if (!serials.Admits(database.Serial, copy))
        return nullptr;
    auto report = EvaluateLoaded(database, mockMachine);
    if (!Failed(report))
        serials.Raise(database.Serial);
    return report;
}

// A database copy on disk. With the maker's key it is judged only when the signature
// beside it verifies over its bytes, and then from exactly those bytes, so the file
// cannot change between the check and the load; a copy that is missing or refused
// gives no report, and the run goes on to its next copy. `serials` is there exactly
// when the key is.
std::unique_ptr<CompatReport> EvaluateCopyOnDisk(const QString& path, const CompatReport* mockMachine,
                                                 const HVX::DatabaseKey& key, SerialFloor* serials)
{
    if (!serials)
        return EvaluateFile(path, mockMachine);
    QByteArray bytes;
    if (!ReadCapped(path, static_cast<qint64>(HVX::Compat::MaxDatabaseBytes), bytes))
        return nullptr;
    QByteArray signature;
    ReadCapped(SignaturePath(path), kMaxSignatureBytes, signature);  // none or unreadable: the check refuses it
    std::string reason;
    if (!key.Verify(AsStringView(bytes), AsStringView(signature), &reason)) {
        hvxlog::LogError(g_channel, "Database signature refused, \"", path.toStdString(), "\" not used: ", reason);
        return nullptr;
    }
    return EvaluateVerifiedBytes(bytes, mockMachine, *serials, "\"" + path.toStdString() + "\"");
}

bool LoadFailed(const std::unique_ptr<CompatReport>& report)
{
    return !report || !report->DatabaseLoaded;
}

// Mock and local runs take their database from the working directory. A build
// without a download service looks there too, but for it the compiled-in copy is
// the expected outcome, not an error.
std::unique_ptr<CompatReport> EvaluateWorkingDirectoryDatabase(const CompatReport* mockMachine,
                                                               const HVX::DatabaseKey& key, SerialFloor* serials,
                                                               std::string& used, bool missingIsError = true)
{
    for (const QString& path : kWorkingDirDatabases) {
        if (QFileInfo::exists(path)) {
            used = QFileInfo(path).absoluteFilePath().toStdString();
            return EvaluateCopyOnDisk(path, mockMachine, key, serials);
        }
    }
    if (missingIsError)
        hvxlog::LogError(g_channel, "Mock file failed because cannot find Compatibility.json");
    return nullptr;
}

// A good download becomes the cached copy, with its signature in a build with the key.
void KeepDownload(const QString& keptPath, const QByteArray& bytes, const std::string& signature, SerialFloor* serials,
                  const HVX::Compat::DatabaseSerial& serial)
{
    std::vector<std::pair<QString, QByteArray>> pair = {{keptPath, bytes}};
    if (serials) {
        serials->Raise(serial);
        pair.emplace_back(SignaturePath(keptPath), QByteArray(signature.data(), static_cast<int>(signature.size())));
    }
    if (!ReplaceTogether(pair))
        hvxlog::LogWarning(g_channel, "Cannot keep the download in \"", keptPath.toStdString(),
                           "\"; the copy kept before stays");
}

struct RunPaths {
    QString staging, kept, highestSerial;
};

RunPaths PathsOf(const BackgroundRunSettings& settings)
{
    const QString directory = QString::fromStdWString(settings.logDirectory);
    return {directory + QLatin1String(kStagingDatabaseName), directory + QLatin1String(kKeptDatabaseName),
            directory + QLatin1String(kHighestSerialName)};
}

// The report folder's file: the results, this computer's name and identifier,
// and what judged. A folder that cannot be written leaves it in the local queue.
void WriteReportFile(const BackgroundRunSettings& settings, const CompatReport& report, const std::string& database)
{
    HVX::Compat::ReportOrigin origin;
    origin.Host = HVX::Deploy::HostName();
    origin.DeviceId = HVX::Compat::GetDeviceId();
    origin.Database = database;
    origin.DatabaseSerial = report.DatabaseSerial;
    const std::string folder = settings.reportDir.toStdString();
    const HVX::Deploy::DropOutcome outcome = HVX::Deploy::DropReportFile(
        report, origin, HVX::Compat::PathFromUtf8(folder),
        settings.queueFolder.isEmpty() ? HVX::Deploy::DefaultQueueFolder()
                                       : HVX::Compat::PathFromUtf8(settings.queueFolder.toStdString()));
    if (!outcome.Delivered.empty())
        hvxlog::LogInfo(g_channel, "Delivered ", outcome.Delivered.size(), " queued results to \"", folder, "\"");
    for (const std::string& note : outcome.Notes)
        hvxlog::LogWarning(g_channel, note);
    if (outcome.Written.empty())
        hvxlog::LogError(g_channel, "Cannot write the results into \"", folder, "\": ", outcome.Reason);
    else if (outcome.Queued)
        hvxlog::LogWarning(g_channel, "Results queued in \"", HVX::Compat::PathToUtf8(outcome.Written), "\": \"",
                           folder, "\" cannot be written (", outcome.Reason, ")");
    else
        hvxlog::LogInfo(g_channel, "Results written to \"", HVX::Compat::PathToUtf8(outcome.Written), "\"");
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
    const RunPaths paths = PathsOf(settings);
    const QString& stagingPath = paths.staging;
    const QString& keptPath = paths.kept;
    MakeWritable(stagingPath);
    MakeWritable(keptPath);
    MakeWritable(SignaturePath(keptPath));
    const HVX::DatabaseKey& key = settings.databaseKey;
    std::optional<SerialFloor> floor;
    if (key.Required())
        floor.emplace(paths.highestSerial, CompiledInSerial());
    SerialFloor* const serials = floor ? &*floor : nullptr;

    bool networkRun = false;
    std::unique_ptr<CompatReport> mockMachine;
    // Null: this machine, through its probes.
    const CompatReport* machine = settings.machine.get();
    std::unique_ptr<CompatReport>& report = result.report;
    std::string& used = result.database;

    if (!settings.mockFile.isEmpty()) {
        mockMachine = LoadMockFile(settings.mockFile);
        machine = mockMachine.get();
        report = EvaluateWorkingDirectoryDatabase(machine, key, serials, used);
        result.telemetrySent = true;
    } else if (!settings.policyDatabase.isEmpty()) {
        networkRun = !settings.noUpdateCheck;
        result.telemetrySent = settings.noUpdateCheck;
        used = settings.policyDatabase.toStdString();
        report = EvaluateCopyOnDisk(settings.policyDatabase, machine, key, serials);
        if (Failed(report))
            hvxlog::LogError(g_channel, "The DatabaseFile policy's database \"", used,
                             "\" cannot be used; judging by the compiled-in copy");
    } else if (settings.noUpdateCheck) {
        report = EvaluateWorkingDirectoryDatabase(machine, key, serials, used);
        result.telemetrySent = true;
    } else if (!settings.downloadService) {
        networkRun = true;
        report = EvaluateWorkingDirectoryDatabase(machine, key, serials, used, false);
    } else {
        networkRun = true;
        if (settings.keepLateDownload)
            result.downloadPending = !HVX::CompatibilityDownloader::WaitUntilDone(500);
        else
            HVX::CompatibilityDownloader::Stop(500);
        std::string body;
        std::string signature;
        // With the maker's key the downloader has already verified the body against its signature.
        bool downloaded = HVX::CompatibilityDownloader::GetDownloadedData(body, signature);
        const QByteArray bytes(body.data(), static_cast<int>(body.size()));
        const bool isSigned = serials != nullptr;
        // A signed body is read once, before anything is staged: one older than the floor is
        // refused as a bad signature is, and the rules judge the very lists that passed.
        HVX::Compat::CompatibilityDatabase database;
        const bool loads =
            downloaded && isSigned && HVX::Compat::LoadCompatibilityDatabaseFromMemory(AsStringView(bytes), database);
        if (loads && !serials->Admits(database.Serial, "download"))
            downloaded = false;
        if (downloaded) {
            // The body is staged where it can be looked at, but judged from memory: a
            // staging name that cannot be written does not throw a good download away.
            if (!WriteFile(stagingPath, bytes))
                hvxlog::LogWarning(g_channel, "Cannot stage the download in \"", stagingPath.toStdString(), "\"");
            if (loads)
                report = EvaluateLoaded(database, machine);
            else
                report = EvaluateBytesInMemory(bytes, machine);
            if (Failed(report)) {
                hvxlog::LogDebug(g_channel, "Bad download");
                report = EvaluateCopyOnDisk(keptPath, machine, key, serials);
            } else {
                hvxlog::LogDebug(g_channel, "Good download");
                used = "download";
                KeepDownload(keptPath, bytes, signature, serials, database.Serial);
                QFile::remove(stagingPath);
            }
        } else {
            hvxlog::LogDebug(g_channel, result.downloadPending ? "Download still running; kept for the next run"
                                                               : "Could not download");
            used = keptPath.toStdString();
            report = EvaluateCopyOnDisk(keptPath, machine, key, serials);
        }
    }

    if (Failed(report)) {
        hvxlog::LogDebug(g_channel, "Using embedded resource");
        used = "built-in";
        QFile embedded{QString::fromLatin1(kEmbeddedDatabaseResource)};
        if (embedded.open(QIODevice::ReadOnly)) {
            embedded.close();
            QFile::remove(stagingPath);
            // A mock run stays on its mock machine: it must never report the real one.
            bool judged = false;
            if (QFile::copy(QLatin1String(kEmbeddedDatabaseResource), stagingPath)) {
                // Copies out of the resource system come out read-only.
                MakeWritable(stagingPath);
                report = EvaluateFile(stagingPath, machine);
                QFile::remove(stagingPath);
                judged = !LoadFailed(report);
            }
            if (!judged && embedded.open(QIODevice::ReadOnly)) {
                // The staging name is taken or cannot be written, or another instance sharing the
                // temporary directory removed the copy before it was read: evaluate the
                // compiled-in copy straight from memory.
                report = EvaluateBytesInMemory(embedded.readAll(), machine);
            }
        }
    }

    if (serials)
        serials->Remember();

    // Only a build without its compiled-in copy can arrive here without a report.
    if (!report)
        return result;

    if (networkRun && !settings.telemetryService)
        result.telemetrySent = true;  // nothing to post, so nothing failed
    else if (networkRun && settings.telemetryAllowed)
        result.telemetrySent = HVX::SendTelemetryEvent(*report);

    if (!settings.reportDir.isEmpty())
        WriteReportFile(settings, *report, used);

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

void KeepLateDownload(const BackgroundRunSettings& settings, std::int64_t timeoutMs)
{
    if (!HVX::CompatibilityDownloader::WaitUntilDone(timeoutMs)) {
        hvxlog::LogDebug(g_channel, "The download did not finish; the next run downloads again");
        return;
    }
    std::string body, signature;
    if (!HVX::CompatibilityDownloader::GetDownloadedData(body, signature)) {
        hvxlog::LogDebug(g_channel, "Could not download");
        return;
    }
    const RunPaths paths = PathsOf(settings);
    std::optional<SerialFloor> floor;
    if (settings.databaseKey.Required())
        floor.emplace(paths.highestSerial, CompiledInSerial());
    const QByteArray bytes(body.data(), static_cast<int>(body.size()));
    // Held to what a download the run waited for is held to: the downloader has
    // checked a signed body's signature; it must load, and a signed one must not be
    // older than the floor.
    HVX::Compat::CompatibilityDatabase database;
    std::string error;
    if (!HVX::Compat::LoadCompatibilityDatabaseFromMemory(AsStringView(bytes), database, &error)) {
        hvxlog::LogDebug(g_channel, "Bad download: ", error);
        return;
    }
    if (floor && !floor->Admits(database.Serial, "download"))
        return;
    MakeWritable(paths.kept);
    MakeWritable(SignaturePath(paths.kept));
    KeepDownload(paths.kept, bytes, signature, floor ? &*floor : nullptr, database.Serial);
    if (floor)
        floor->Remember();
    hvxlog::LogInfo(g_channel, "Kept the download that landed after the check for the next run");
}
