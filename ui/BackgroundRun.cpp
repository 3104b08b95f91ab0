#include "ui/BackgroundRun.h"

#include "compat/CompatChecker.h"
#include "compat/CompatibilityDatabase.h"
#include "compat/ReportJson.h"
#include "deploy/DatabaseIntake.h"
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
#include "reports/Remediation.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdint>
#include <iostream>
#include <optional>
#include <string_view>
#include <utility>

using HVX::Compat::CompatReport;
using HVX::Deploy::DatabaseCopy;
using HVX::Deploy::Selection;

const char* const kStagingDatabaseName = "CompatibilityNew.json";
const char* const kProgramName = "rigscoutgui";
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
// bytes are written as they are: text mode would add CRs on Windows.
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

// A last copy left read-only by an earlier tool is replaced all the same.
void MakeWritableLastCopy(const HVX::Deploy::DatabaseIntake& intake)
{
    const QString path = QString::fromStdString(HVX::Compat::PathToUtf8(intake.LastCopyPath()));
    MakeWritable(path);
    MakeWritable(path + QLatin1String(HVX::DatabaseSignatureSuffix));
}

std::string_view AsStringView(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// Refusals go to the log and to standard error alike, so a tool starting the
// window unattended sees them as it sees the checker's.
void SayRefused(const std::string& line)
{
    hvxlog::LogError(g_channel, line);
    std::cerr << kProgramName << ": " << line << std::endl;
}

// What stays fixed through one run: the machine judged, the compiled-in copy, and
// the intake with the numbers and the last copy of this account.
struct Run {
    explicit Run(const BackgroundRunSettings& settings);

    const BackgroundRunSettings& settings;
    std::unique_ptr<CompatReport> mockMachine;
    const CompatReport* machine = nullptr;  // null: this machine, through its probes
    QByteArray builtIn;
    HVX::Deploy::DatabaseIntake intake;
    // The run reads the network: telemetry may go out.
    bool networkRun = false;
};

HVX::Deploy::IntakeSetup SetupOf(const BackgroundRunSettings& settings, const QByteArray& builtIn)
{
    HVX::Deploy::IntakeSetup setup;
    if (settings.databaseKey.Required()) {
        setup.Verify = [key = settings.databaseKey](std::string_view data, std::string_view signature,
                                                    std::string* reason) {
            return key.Verify(data, signature, reason);
        };
    }
    setup.StateFolder = settings.stateFolder;
    setup.Program = kProgramName;
    setup.MachineWide = settings.machineWideSerial;
    setup.BuiltIn = AsStringView(builtIn);
    return setup;
}

QByteArray ReadBuiltIn()
{
    QFile embedded{QString::fromLatin1(kEmbeddedDatabaseResource)};
    return embedded.open(QIODevice::ReadOnly) ? embedded.readAll() : QByteArray();
}

// The report folder's file: the results, this computer's name and identifier,
// and what judged. A folder that cannot be written leaves it in the local queue.
void WriteReportFile(const BackgroundRunSettings& settings, const CompatReport& report, const std::string& database,
                     const HVX::Reports::CategoryRemediations& remediation)
{
    HVX::Compat::ReportOrigin origin;
    origin.Host = HVX::Deploy::HostName();
    origin.DeviceId = HVX::Compat::GetDeviceId();
    origin.Database = database;
    origin.DatabaseSerial = report.DatabaseSerial;
    origin.Mock = !settings.mockFile.isEmpty();
    origin.Remediation = HVX::Reports::RemediationMembers(remediation);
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
Run::Run(const BackgroundRunSettings& runSettings)
    : settings(runSettings), builtIn(ReadBuiltIn()), intake(SetupOf(runSettings, builtIn))
{
    machine = settings.machine.get();
    if (!settings.mockFile.isEmpty()) {
        mockMachine = LoadMockFile(settings.mockFile);
        machine = mockMachine.get();
    }
    networkRun = settings.mockFile.isEmpty() && !settings.noUpdateCheck;
}

std::optional<DatabaseCopy> ReadCopy(const Run& run, const QString& path)
{
    std::string error;
    std::optional<DatabaseCopy> copy = HVX::Deploy::ReadDatabaseCopy(HVX::Compat::PathFromUtf8(path.toStdString()),
                                                                     run.intake.Rules().SignatureRequired(), error);
    if (!copy)
        hvxlog::LogError(g_channel, "Cannot read the database \"", path.toStdString(), "\": ", error);
    return copy;
}

// Mock and local runs take their database from the working directory. A build
// without a download service looks there too, but for it the compiled-in copy is
// the expected outcome, not an error.
std::optional<DatabaseCopy> WorkingDirectoryCopy(const Run& run, bool missingIsError)
{
    for (const QString& path : kWorkingDirDatabases) {
        if (QFileInfo::exists(path))
            return ReadCopy(run, QFileInfo(path).absoluteFilePath());
    }
    if (missingIsError)
        hvxlog::LogError(g_channel, "Mock file failed because cannot find Compatibility.json");
    return std::nullopt;
}

// The download the version thread started: waited for or stopped. With the maker's
// key the downloader has already checked the signature; the intake checks it again,
// as it checks every copy.
std::optional<DatabaseCopy> DownloadedCopy(const Run& run, BackgroundRunResult& result)
{
    if (run.settings.keepLateDownload)
        result.downloadPending = !HVX::CompatibilityDownloader::WaitUntilDone(500);
    else
        HVX::CompatibilityDownloader::Stop(500);
    DatabaseCopy copy;
    copy.Name = "download";
    std::string signature;
    if (!HVX::CompatibilityDownloader::GetDownloadedData(copy.Bytes, signature)) {
        hvxlog::LogDebug(
            g_channel, result.downloadPending ? "Download still running; kept for the next run" : "Could not download");
        return std::nullopt;
    }
    if (run.intake.Rules().SignatureRequired())
        copy.Signature = std::move(signature);
    return copy;
}

// The policy's copy wins over every other, in a mock run too; then the working
// directory's for mock and local runs and builds without a download service;
// else the download.
std::optional<DatabaseCopy> ChooseCopy(const Run& run, BackgroundRunResult& result)
{
    const BackgroundRunSettings& settings = run.settings;
    if (!settings.policyDatabase.isEmpty())
        return ReadCopy(run, settings.policyDatabase);
    if (!settings.mockFile.isEmpty() || settings.noUpdateCheck)
        return WorkingDirectoryCopy(run, true);
    if (!settings.downloadService)
        return WorkingDirectoryCopy(run, false);
    return DownloadedCopy(run, result);
}

QString StagingPath(const BackgroundRunSettings& settings)
{
    return QString::fromStdWString(settings.logDirectory) + QLatin1String(kStagingDatabaseName);
}

// The staging name holds a download that did not load, for whoever looks into why.
void StageBadDownload(const Run& run, const DatabaseCopy& copy)
{
    const QString staging = StagingPath(run.settings);
    MakeWritable(staging);
    if (!WriteFile(staging, QByteArray(copy.Bytes.data(), static_cast<int>(copy.Bytes.size()))))
        hvxlog::LogWarning(g_channel, "Cannot stage the download in \"", staging.toStdString(), "\"");
}

// The candidate through the intake, else the last copy, else the compiled-in one;
// the log says which and why.
Selection TakeDatabase(Run& run, const std::optional<DatabaseCopy>& candidate)
{
    MakeWritableLastCopy(run.intake);
    Selection selection = run.intake.Select(candidate);
    for (const std::string& line : selection.Refusals)
        SayRefused(line);
    for (const std::string& problem : run.intake.Problems())
        hvxlog::LogWarning(g_channel, problem);
    const bool download = candidate && candidate->Name == "download";
    const bool taken = selection.From == Selection::Source::Candidate;
    if (download && taken) {
        hvxlog::LogDebug(g_channel, "Good download");
        QFile::remove(StagingPath(run.settings));
    } else if (download && selection.CandidateStatus == HVX::Deploy::IntakeStatus::DoesNotLoad) {
        hvxlog::LogDebug(g_channel, "Bad download");
        StageBadDownload(run, *candidate);
    }
    if (taken && !selection.KeepError.empty())
        hvxlog::LogWarning(g_channel, "Cannot keep the ", download ? "download" : "database", " in \"",
                           HVX::Compat::PathToUtf8(run.intake.LastCopyPath()),
                           "\"; the copy kept before stays: ", selection.KeepError);
    if (!run.settings.policyDatabase.isEmpty() && !taken)
        hvxlog::LogError(
            g_channel, "The DatabaseFile policy's database \"", run.settings.policyDatabase.toStdString(),
            "\" cannot be used; judging by ",
            selection.From == Selection::Source::LastCopy ? "the last database taken" : "the compiled-in copy");
    if (selection.From == Selection::Source::LastCopy)
        hvxlog::LogDebug(g_channel, "Judging by the last database taken, \"", selection.Label, "\"");
    else if (selection.From != Selection::Source::Candidate)
        hvxlog::LogDebug(g_channel, "Using embedded resource");
    return selection;
}

// A new checker for every run, destroyed right after it. Only a damaged compiled-in
// copy leaves nothing loaded: the checker's own report then says so.
std::unique_ptr<CompatReport> Judge(const Run& run, const Selection& selection)
{
    HVX::Compat::CompatChecker checker;
    if (selection.From != Selection::Source::None)
        return std::make_unique<CompatReport>(checker.Evaluate(selection.Database, run.machine));
    if (run.builtIn.isEmpty())
        return nullptr;
    return std::make_unique<CompatReport>(checker.EvaluateBytes(AsStringView(run.builtIn), run.machine));
}

void PostTelemetry(const Run& run, const CompatReport& report, BackgroundRunResult& result)
{
    if (!run.networkRun)
        result.telemetrySent = true;  // a run off the network has nothing to post
    else if (!run.settings.telemetryService)
        result.telemetrySent = true;  // nothing to post, so nothing failed
    else if (run.settings.telemetryAllowed)
        result.telemetrySent = HVX::SendTelemetryEvent(report);
}

void WriteResultsJson(const BackgroundRunSettings& settings, const CompatReport& report)
{
    QFile out(settings.jsonOut);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        const std::string json = HVX::Compat::WriteReportJson(report, std::nullopt);
        out.write(json.data(), static_cast<qint64>(json.size()));
        out.write("\n");
    }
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
    Run run(settings);
    const std::optional<DatabaseCopy> candidate = ChooseCopy(run, result);
    const Selection selection = TakeDatabase(run, candidate);
    result.database = selection.Label;
    result.report = Judge(run, selection);
    if (!result.report)
        return result;
    result.remediation = HVX::Reports::RemediationsOf(*result.report, selection.Database);
    PostTelemetry(run, *result.report, result);
    if (!settings.reportDir.isEmpty())
        WriteReportFile(settings, *result.report, result.database, result.remediation);
    if (!settings.jsonOut.isEmpty())
        WriteResultsJson(settings, *result.report);
    return result;
}

void KeepLateDownload(const BackgroundRunSettings& settings, std::int64_t timeoutMs)
{
    if (!HVX::CompatibilityDownloader::WaitUntilDone(timeoutMs)) {
        hvxlog::LogDebug(g_channel, "The download did not finish; the next run downloads again");
        return;
    }
    DatabaseCopy copy;
    copy.Name = "download";
    std::string signature;
    if (!HVX::CompatibilityDownloader::GetDownloadedData(copy.Bytes, signature)) {
        hvxlog::LogDebug(g_channel, "Could not download");
        return;
    }
    const QByteArray builtIn = ReadBuiltIn();
    HVX::Deploy::DatabaseIntake intake(SetupOf(settings, builtIn));
    if (intake.Rules().SignatureRequired())
        copy.Signature = std::move(signature);
    // Held to what a download the run waited for is held to.
    const HVX::Deploy::IntakeResult taken = intake.Take(copy);
    if (taken.Status == HVX::Deploy::IntakeStatus::DoesNotLoad) {
        hvxlog::LogDebug(g_channel, "Bad download: ", taken.Reason);
        return;
    }
    if (!taken.Taken()) {
        SayRefused(HVX::Deploy::RefusalText(copy, taken));
        return;
    }
    std::string error;
    MakeWritableLastCopy(intake);
    if (!intake.Keep(copy, taken, error)) {
        hvxlog::LogWarning(g_channel, "Cannot keep the download in \"", HVX::Compat::PathToUtf8(intake.LastCopyPath()),
                           "\"; the copy kept before stays: ", error);
        return;
    }
    for (const std::string& problem : intake.Problems())
        hvxlog::LogWarning(g_channel, problem);
    hvxlog::LogInfo(g_channel, "Kept the download that landed after the check for the next run");
}
