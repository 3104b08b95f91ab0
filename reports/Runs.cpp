/*
 * Carries out the program's runs: judging one machine, reading a fleet of results files, checking
 * a requirements database and comparing two of them. Each Run function loads what it needs first
 * and gives kExitNoInput when that fails, then writes its outputs and gives kExitCantCreate when
 * one cannot be written. If neither happens, the returned code tells what was found. Problems are
 * reported on standard error by the helper that meets them, so callers only pass a code on. No
 * state is kept here between runs.
 */
#include "reports/Runs.h"

#include "compat/CompatChecker.h"
#include "compat/DatabaseCheck.h"
#include "compat/LocalTime.h"
#include "compat/ReportJson.h"
#include "deploy/DatabaseIntake.h"
#include "deploy/EventLog.h"
#include "deploy/Host.h"
#include "deploy/LastResult.h"
#include "deploy/Policy.h"
#include "deploy/ReportDrop.h"
#include "deploy/StateFolder.h"
#include "machine/CompatReport.h"
#include "machine/DeviceId.h"
#include "machine/FileRead.h"
#include "machine/MockMachine.h"
#include "machine/TextConvert.h"
#include "reports/Advice.h"
#include "reports/Compliance.h"
#include "reports/Csv.h"
#include "reports/DatabaseCompare.h"
#include "reports/Fleet.h"
#include "reports/FleetJsonl.h"
#include "reports/Remediation.h"
#include "reports/Summary.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>

namespace HVX {
namespace Reports {

using namespace Compat;

namespace {

// A mock machine or results file is a few KB; the limit only keeps a wrong
// argument from filling memory.
constexpr std::size_t kMaxInputBytes = 16u * 1024u * 1024u;

// `what` only names the output in the message. The message is printed here, so a caller that gets
// false must not report the failure again.
bool WriteOutput(const std::string& path, const std::string& content, const char* what)
{
    std::string error;
    if (WriteWholeFile(PathFromUtf8(path), content, error))
        return true;
    std::cerr << "rigscout: cannot write " << what << " '" << path << "': " << error << "\n";
    return false;
}

// JSON to a file, or with "-" to standard output.
int WriteJsonOutput(const std::string& path, const std::string& json, const char* what)
{
    if (path != "-")
        return WriteOutput(path, json, what) ? 0 : kExitCantCreate;
    std::cout << json << std::flush;
    // Tested after the flush, because a full disk or a closed pipe may show only when the buffered
    // text goes out.
    if (!std::cout) {
        std::cerr << "rigscout: cannot write the JSON to standard output\n";
        return kExitCantCreate;
    }
    return 0;
}

// With --json -, the JSON has standard output to itself and the text goes to standard error.
std::ostream& TextStream(const RunOptions& options)
{
    return options.jsonPath && *options.jsonPath == "-" ? std::cerr : std::cout;
}

// The part of a run over many machines that --fleet and --compare-db share:
// which files to read, and the page, the CSV and the list of files not read.
class MachinesRun {
public:
    // Keeps a reference to the options, so they must outlive this object. The page path is a
    // parameter because the two runs take it from different options.
    MachinesRun(const RunOptions& options, const std::optional<std::string>& pagePath) : options_(options)
    {
        // The page and CSV being written are never read back as input.
        for (const auto* output : {&pagePath, &options.csvPath}) {
            // The loop goes over pointers to optionals: one star gives the optional, two give the
            // path. An output that was not asked for adds nothing.
            if (*output)
                files_.Exclude.push_back(PathFromUtf8(**output));
        }
    }

    // Open to change so that a run can complete the settings before the files are read; an
    // exclusion added after reading has no effect on what was read.
    FleetSettings& Files() { return files_; }

    // `first` skips leading arguments that are not results: RunFleet passes 0, RunCompareDb passes
    // 1 because its first input is the new database. A value past the end gives an empty list.
    std::vector<std::filesystem::path> Inputs(std::size_t first) const
    {
        std::vector<std::filesystem::path> inputs;
        for (std::size_t i = first; i < options_.inputs.size(); ++i)
            inputs.push_back(PathFromUtf8(options_.inputs[i]));
        return inputs;
    }

    // False when a file cannot be written (said on standard error).
    bool WriteFiles(const std::optional<std::string>& pagePath, const char* pageWhat,
                    const std::function<std::string()>& page, const std::function<std::string(char)>& csv) const
    {
        // Page and CSV come as functions, so their text is built only when a path asks for it. A
        // page that cannot be written ends the call before the CSV is made.
        if (pagePath && !WriteOutput(*pagePath, page(), pageWhat))
            return false;
        // No CSV path counts as success. The separator is a comma unless the options name another.
        return !options_.csvPath ||
               WriteOutput(*options_.csvPath, csv(CsvSeparator(options_.csvSeparator.value_or(","))), "the CSV file");
    }

    // `more` is added straight after the counts, so it begins with its own comma, as in "12
    // machines read, 1 files skipped, 3 older results superseded".
    static void ListSkipped(std::size_t read, const std::vector<FleetSkipped>& skipped, const std::string& more)
    {
        std::cerr << "rigscout: " << read << " machines read, " << skipped.size() << " files skipped" << more << "\n";
        for (const auto& s : skipped)
            std::cerr << "  skipped " << s.File << ": " << s.Reason << "\n";
    }

private:
    const RunOptions& options_;
    FleetSettings files_;
};

// The text beside a verdict: what was matched, then in brackets the detail that goes with it. A
// dash stands for no match.
std::string MatchedText(const CompatReport& r, int category)
{
    switch (category) {
    case kFleetOs:
        return WideToUtf8(r.Os.Name.empty() ? L"(unknown system)" : r.Os.Name) + " [" +
               OsSpecificResultText(r.OsResultSpecific) + "]";
    // A negative RamMb means the size could not be read; 0 would be printed as a size.
    case kFleetRam: return r.RamMb < 0 ? std::string("size not readable") : std::to_string(r.RamMb) + " MiB";
    case kFleetUsb: {
        // Unlike processor and graphics, USB keeps its bracketed result when no controller
        // matched, so the text can be a dash followed by the reason.
        std::string text = r.UsbMatchedController ? WideToUtf8(r.UsbMatchedController->Name) : std::string("-");
        return text + " [" + UsbSpecificResultText(r.UsbResultSpecific) + "]";
    }
    case kFleetCpu:
        return r.MatchedCpu
                   ? WideToUtf8(r.MatchedCpu->Name) + " [" + CpuMatchReasonText(r.MatchedCpu->CompatibilityReason) + "]"
                   : std::string("-");
    // Takes the graphics category and also any number the cases above do not name.
    default: {
        if (!r.MatchedVideoCard)
            return "-";
        const VideoCardInfo& v = *r.MatchedVideoCard;
        std::string text = WideToUtf8(v.Name);
        // The list's name is added only when it differs from the adapter's own, so the same name
        // is not printed twice.
        if (!v.WhitelistName.empty() && v.WhitelistName != v.Name)
            text += " (as " + WideToUtf8(v.WhitelistName) + ")";
        if (!v.IsDriverCompatible)
            text += " [driver " + WideToUtf8(v.DriverVersion) + " not accepted]";
        if (!v.PassHybridCheck)
            text += " [" + HybridGraphicsStatusText(v.HybridGraphicsStatus) + "]";
        return text;
    }
    }
}

void PrintTable(std::ostream& out, const CompatReport& r)
{
    // The rows stand in the order of FleetCategoryName, whose index picks the label below. The
    // help pointers refer to strings inside the report and are used only during this call.
    const struct {
        CompatResult verdict;
        const std::string* help;
    } rows[kFleetCategories] = {{r.OsResult, &r.OsHelpUrl},
                                {r.RamResult, &r.RamHelpUrl},
                                {r.UsbResult, &r.UsbHelpUrl},
                                {r.CpuResult, &r.CpuHelpUrl},
                                {r.VideoCardResult, &r.VideoCardHelpUrl}};
    char line[512];
    std::snprintf(line, sizeof line, "%-17s %-8s %s\n", "Category", "Verdict", "Matched / help");
    out << line;
    for (std::size_t i = 0; i < kFleetCategories; ++i) {
        // Only the two short columns go through the fixed buffer. The matched text is streamed
        // after it, so a long device name is not cut off at the buffer's size.
        std::snprintf(line, sizeof line, "%-17s %-8s ", FleetCategoryName(i),
                      CompatResultText(rows[i].verdict).c_str());
        out << line << MatchedText(r, static_cast<int>(i)) << "\n";
        // The 27 spaces are the width of the first two columns with their gaps, 17 + 1 + 8 + 1, so
        // the help line starts under the matched text.
        if (!rows[i].help->empty())
            out << std::string(27, ' ') << "help: " << *rows[i].help << "\n";
    }
    out << "\nOverall: " << CompatResultText(r.OverallResult) << "\n";
    for (const auto& e : r.InternalErrors)
        out << "Note: " << WideToUtf8(e) << "\n";
}

bool LoadDatabaseFile(const std::string& path, CompatibilityDatabase& database)
{
    std::string error;
    if (LoadCompatibilityDatabase(Utf8ToWide(path), database, &error))
        return true;
    std::cerr << "rigscout: invalid requirements database '" << path << "': " << error << "\n";
    return false;
}

bool LoadRunDatabase(const RunOptions& options, std::string_view builtIn, CompatibilityDatabase& database)
{
    // A file given with --db is final: if it does not load, the run fails and does not fall back
    // to the built-in copy. Policy and last copy play no part here, unlike in LoadJudgeDatabase.
    if (options.dbPath)
        return LoadDatabaseFile(*options.dbPath, database);
    std::string error;
    if (LoadCompatibilityDatabaseFromMemory(builtIn, database, &error))
        return true;
    std::cerr << "rigscout: the built-in requirements database is damaged: " << error << "\n";
    return false;
}

// --db, else the DatabaseFile policy, else the last copy the checker took, else the
// compiled-in copy. A policy's file that cannot be used leaves the run on the last
// copy: a fleet keeps reporting while its share is away, never on an older database
// than it had, and the report says which database judged.
bool LoadJudgeDatabase(const RunOptions& options, const Deploy::Policy& policy, std::string_view builtIn,
                       CompatibilityDatabase& database, std::string& label)
{
    // A database named on the command line bypasses the intake altogether, so it is neither
    // compared with the last copy nor replaced by it when loading fails.
    if (options.dbPath) {
        if (policy.DatabaseFile)
            std::cerr << "rigscout: --db '" << *options.dbPath << "' is used in place of the DatabaseFile policy '"
                      << *policy.DatabaseFile << "'\n";
        label = *options.dbPath;
        return LoadDatabaseFile(*options.dbPath, database);
    }
    Deploy::IntakeSetup setup;
    setup.Verify = options.verifyDatabase;
    setup.StateFolder = Deploy::AccountStateFolder();
    setup.Program = "rigscout";
    setup.BuiltIn = builtIn;
    Deploy::DatabaseIntake intake(setup);
    std::optional<Deploy::DatabaseCopy> candidate;
    if (policy.DatabaseFile) {
        std::string error;
        // The second argument says whether a verify function is set. A file that cannot be read
        // leaves the candidate empty, and Select still runs to choose among the other sources.
        candidate = Deploy::ReadDatabaseCopy(PathFromUtf8(*policy.DatabaseFile), setup.Verify != nullptr, error);
        if (!candidate)
            std::cerr << "rigscout: the DatabaseFile policy's database '" << *policy.DatabaseFile
                      << "' cannot be read: " << error << "\n";
    }
    Deploy::Selection selection = intake.Select(candidate);
    for (const std::string& line : selection.Refusals)
        std::cerr << "rigscout: " << line << "\n";
    for (const std::string& problem : intake.Problems())
        std::cerr << "rigscout: " << problem << "\n";
    // A copy that could not be kept does not fail this run: the selected database still judges,
    // and only later runs go without it.
    if (!selection.KeepError.empty())
        std::cerr << "rigscout: the database taken is not kept for later runs: " << selection.KeepError << "\n";
    // Printed for a policy file that could not be read as well as for one that was refused, so the
    // user learns which database judged instead.
    if (policy.DatabaseFile && selection.From != Deploy::Selection::Source::Candidate)
        std::cerr << "rigscout: the DatabaseFile policy's database '" << *policy.DatabaseFile << "' is not used; "
                  << (selection.From == Deploy::Selection::Source::LastCopy
                          ? "judging by the last database taken, '" + selection.Label + "'"
                          : std::string("judging by the built-in database"))
                  << "\n";
    // The only outcome of the intake that fails the function; refusals and problems above are
    // reported and the run goes on.
    if (selection.From == Deploy::Selection::Source::None) {
        std::cerr << "rigscout: the built-in requirements database is damaged: " << selection.BuiltInError << "\n";
        return false;
    }
    label = selection.Label;
    // Moved out because the selection is not used again; the label was copied just before.
    database = std::move(selection.Database);
    return true;
}

// A policy's ReportDir wins over --report-dir; the user hears which was taken.
std::optional<std::string> ReportFolder(const RunOptions& options, const Deploy::Policy& policy)
{
    // Said only when both folders are set and their texts differ. When neither is set the result
    // is empty, and RunJudge writes no report file.
    if (policy.ReportDir && options.reportDir && *options.reportDir != *policy.ReportDir)
        std::cerr << "rigscout: the ReportDir policy (" << policy.Source << ") '" << *policy.ReportDir
                  << "' is used in place of --report-dir '" << *options.reportDir << "'\n";
    return policy.ReportDir ? policy.ReportDir : options.reportDir;
}

// The report file into the folder, or into the local queue while the folder cannot
// take it; fills in where it went. False only when neither could take it.
bool WriteReportFile(const std::string& folder, const CompatReport& report, SummaryFacts& facts)
{
    const Deploy::DropOutcome outcome =
        Deploy::DropReportFile(report, facts.Origin, PathFromUtf8(folder), Deploy::DefaultQueueFolder());
    // These are results of earlier runs that had waited in the queue, not the report of this run.
    if (!outcome.Delivered.empty())
        std::cerr << "rigscout: delivered " << outcome.Delivered.size() << " queued results to '" << folder << "'\n";
    for (const std::string& note : outcome.Notes)
        std::cerr << "rigscout: " << note << "\n";
    // An empty Written means that neither the folder nor the queue took the file. "lost" is then
    // what the summary line and the event get to see.
    if (outcome.Written.empty()) {
        std::cerr << "rigscout: cannot write the results into '" << folder << "': " << outcome.Reason << "\n";
        facts.Report = "lost";
        return false;
    }
    // A queued report counts as success, so the run still ends with its verdict. The "queued:"
    // prefix tells readers of the facts that the path is in the local queue and not in the report
    // folder.
    if (outcome.Queued) {
        std::cerr << "rigscout: results queued in '" << PathToUtf8(outcome.Written) << "': '" << folder
                  << "' cannot be written (" << outcome.Reason << ")\n";
        facts.Report = "queued:" + PathToUtf8(outcome.Written);
    } else {
        facts.Report = PathToUtf8(outcome.Written);
    }
    return true;
}

void LogRunEvent(const Deploy::RunEventFacts& event)
{
    std::string error;
    // Only Failed is reported; another status passes silently. Nothing is returned, so a failed
    // event cannot change the exit code.
    if (Deploy::WriteRunEvent(event, error) == Deploy::EventStatus::Failed)
        std::cerr << "rigscout: " << error << "\n";
}

// This computer's check where its administrators' tools look: the inventory key, where
// this run may write it, and the Application log. A mock machine's run records neither.
void RecordForAdministrators(const CompatReport& report, const SummaryFacts& facts)
{
    std::string error;
    // The two records do not depend on each other: when the last result cannot be written, the
    // event is still tried.
    if (Deploy::WriteLastResult(report, facts.Origin, error) == Deploy::LastResultStatus::Failed)
        std::cerr << "rigscout: " << error << "\n";
    // Uses facts.Report, so WriteReportFile must have run before; otherwise the event would not
    // tell where the report went.
    LogRunEvent(Deploy::JudgedRunEvent(report, facts.Report, facts.Origin.Database));
}

}  // namespace

// Judges one machine and reports it in each form the options ask for. The result is the verdict's
// number, unless an input could not be used or an output could not be written. The steps share
// `facts`: the origin is filled first, the report file adds where it went, and the event and
// summary line read both.
int RunJudge(const RunOptions& options, std::string_view builtIn)
{
    // Whether this is set decides more than the input: a mock run also leaves no event and no last
    // result on this computer.
    std::optional<CompatReport> mock;
    if (options.mockPath) {
        std::string content, error;
        if (ReadWholeFile(PathFromUtf8(*options.mockPath), kMaxInputBytes, content, error) != FileReadStatus::Ok) {
            std::cerr << "rigscout: cannot read mock machine file '" << *options.mockPath << "': " << error << "\n";
            return kExitNoInput;
        }
        MockMachineStatus status;
        mock = LoadMockMachine(content, &status);
        if (!status.Valid) {
            std::cerr << "rigscout: invalid mock machine file '" << *options.mockPath << "': " << status.Error;
            // An offset has meaning only when the text could not be parsed; a file that parses but
            // is not valid has just the error.
            if (status.ParseFailed)
                std::cerr << " (at offset " << status.Offset << ")";
            std::cerr << "\n";
            return kExitNoInput;
        }
    }

    const Deploy::Policy& policy = options.policy;
    for (const std::string& problem : policy.Problems)
        std::cerr << "rigscout: policy " << policy.Source << ": " << problem << "\n";
    CompatibilityDatabase database;
    std::string databaseLabel;
    if (!LoadJudgeDatabase(options, policy, builtIn, database, databaseLabel)) {
        // A check that could not judge still leaves an event, so that a computer without a usable
        // database does not simply fall silent.
        if (!mock) {
            Deploy::RunEventFacts event;
            event.Reason = "no requirements database could be loaded";
            LogRunEvent(event);
        }
        return kExitNoInput;
    }
    CompatChecker checker;
    // A null pointer stands for no mock machine. The pointer refers to the local optional, which
    // outlives the call.
    const CompatReport report = checker.Evaluate(database, mock ? &*mock : nullptr);

    SummaryFacts facts;
    facts.Origin.Database = databaseLabel;
    facts.Origin.DatabaseSerial = report.DatabaseSerial;
    facts.Origin.Mock = options.mockPath.has_value();
    facts.Origin.Remediation = RemediationMembers(RemediationsOf(report, database));
    const std::optional<std::string> reportDir = ReportFolder(options, policy);
    // Host name and device id are looked up only for a summary line or a report folder.
    if (options.summary || reportDir) {
        facts.Origin.Host = Deploy::HostName();
        facts.Origin.DeviceId = GetDeviceId();
    }
    int status = 0;
    // The failure is only noted, so the table, the JSON and the one-line outputs still appear; the
    // code is returned at the end.
    if (reportDir && !WriteReportFile(*reportDir, report, facts))
        status = kExitCantCreate;
    // Comes after the report file, because the event names where that file went.
    if (!mock)
        RecordForAdministrators(report, facts);

    std::ostream& text = TextStream(options);
    // The summary and compliance lines are meant to stand without the table, so either option
    // turns it off.
    if (!options.summary && !options.compliance)
        PrintTable(text, report);
    std::vector<AdviceBlock> advice;
    // The blocks are kept outside this branch because the JSON output below writes the same
    // advice.
    if (options.explain) {
        advice = BuildAdvice(report, database);
        text << WriteAdviceText(advice);
    }
    if (options.jsonPath) {
        // With --explain the file holds the advice; the results JSON never changes shape.
        const std::string json =
            options.explain ? WriteAdviceJson(advice, report.OverallResult) : WriteReportJson(report);
        // A successful write leaves an earlier failure in place, since the status is changed only
        // for a code other than 0.
        if (const int code = WriteJsonOutput(*options.jsonPath, json, options.explain ? "advice file" : "results file"))
            status = code;
    }
    if (options.summary)
        std::cout << SummaryLine(report, facts) << "\n" << std::flush;
    if (options.compliance) {
        ComplianceFacts line;
        line.DatabaseSerial = report.DatabaseSerial;
        line.Mock = facts.Origin.Mock;
        line.Remediation = ComplianceRemediation(report, database);
        std::cout << ComplianceLine(report, line) << "\n" << std::flush;
    }
    // A failed write outranks the verdict; otherwise a lost report could look like a plain PASS.
    if (status)
        return status;
    // This is the enum's own number, not VerdictRank, whose order differs for the pages. A number
    // outside the enum is returned as UNKNOWN.
    const int verdict = static_cast<int>(report.OverallResult);
    return verdict >= 0 && verdict <= static_cast<int>(CompatResult::UNKNOWN) ? verdict
                                                                              : static_cast<int>(CompatResult::UNKNOWN);
}

// Reads the results files once, then writes the page and, where asked, the CSV and the JSON lines
// from that one reading. The first output that fails ends the run, leaving those already written
// in place. fleetPath must be set.
int RunFleet(const RunOptions& options, std::string_view builtIn)
{
    CompatibilityDatabase database;
    if (!LoadRunDatabase(options, builtIn, database))
        return kExitNoInput;
    MachinesRun run(options, options.fleetPath);
    run.Files().DatabaseLabel = options.dbPath ? *options.dbPath : std::string("the built-in database");
    run.Files().MadeAt = NowSeconds();
    // MachinesRun knows only the page and the CSV, so the third output is excluded here. It has to
    // happen before ReadFleet, or the output of an earlier run in the same folder could be read as
    // input.
    if (options.jsonlPath)
        run.Files().Exclude.push_back(PathFromUtf8(*options.jsonlPath));
    const FleetReport fleet = ReadFleet(run.Inputs(0), database, run.Files());
    if (!WriteOutput(*options.fleetPath, WriteFleetHtml(fleet), "the fleet page"))
        return kExitCantCreate;
    // Both written as they are made: a fleet of many results is never held whole.
    const auto stream = [](const std::string& path, const char* what, const std::function<bool(std::ostream&)>& write) {
        // Binary mode keeps the line ends exactly as the writer made them, and trunc drops what an
        // earlier run left in the file.
        std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
        // The file is closed inside the condition because the last buffered bytes may fail only
        // then; the comma makes the state after closing the answer.
        if (out && write(out) && (out.close(), !out.fail()))
            return true;
        std::cerr << "rigscout: cannot write " << what << " '" << path << "'\n";
        return false;
    };
    // Does not go through WriteFiles, which would need the whole CSV as one string.
    if (options.csvPath && !stream(*options.csvPath, "the CSV file", [&](std::ostream& out) {
            return StreamFleetCsv(fleet, database, run.Files(), CsvSeparator(options.csvSeparator.value_or(",")), out);
        }))
        return kExitCantCreate;
    if (options.jsonlPath && !stream(*options.jsonlPath, "the JSON lines file",
                                     [&](std::ostream& out) { return WriteFleetJsonl(fleet, out); }))
        return kExitCantCreate;
    std::string more =
        fleet.Superseded ? ", " + std::to_string(fleet.Superseded) + " older results superseded" : std::string();
    if (fleet.MockRuns)
        more += ", " + std::to_string(fleet.MockRuns) + " mock runs counted apart";
    MachinesRun::ListSkipped(fleet.MachineCount(), fleet.Skipped, more);
    // With no machine read the page has still been written, but the code says that there was no
    // input.
    if (fleet.Machines.empty())
        return kExitNoInput;
    // Skipped files alone give kExitDataErr, although the outputs are complete for the machines
    // that were read.
    return fleet.Skipped.empty() ? 0 : kExitDataErr;
}

int RunCheckDb(const RunOptions& options)
{
    const std::string& path = *options.checkDbPath;
    std::string content, error;
    // Read as plain text and not through LoadDatabaseFile, so that a database the loader would
    // refuse can still have its findings listed.
    if (ReadWholeFile(PathFromUtf8(path), MaxDatabaseBytes, content, error) != FileReadStatus::Ok) {
        std::cerr << "rigscout: cannot read requirements database '" << path << "': " << error << "\n";
        return kExitNoInput;
    }
    const DatabaseCheck check = CheckDatabase(content);
    // Text that is not JSON has no findings to list, so it counts as unusable input and not as a
    // database with errors.
    if (!check.IsJson) {
        std::cerr << "rigscout: '" << path << "' is not a requirements database: " << check.ParseError << "\n";
        return kExitNoInput;
    }
    TextStream(options) << WriteDatabaseCheckText(check, path);
    if (options.jsonPath) {
        // A check file that cannot be written hides the result of the check, but the text above
        // has already been printed.
        if (const int code = WriteJsonOutput(*options.jsonPath, WriteDatabaseCheckJson(check, path), "check file"))
            return code;
    }
    // Only errors decide the code; any other finding is shown in the text and leaves it at 0.
    return check.Errors() > 0 ? kExitDataErr : 0;
}

// Compares two databases, either by their contents or by the verdicts they give to results files.
// The first input is the new database and further ones are results, so at least one input must be
// present.
int RunCompareDb(const RunOptions& options)
{
    const std::string& oldPath = *options.compareDbPath;
    const std::string& newPath = options.inputs.front();
    CompatibilityDatabase oldDb, newDb;
    // The new database is not tried when the old one fails, so a single run reports one bad file
    // at a time.
    if (!LoadDatabaseFile(oldPath, oldDb) || !LoadDatabaseFile(newPath, newDb))
        return kExitNoInput;
    // With no results files only the contents are compared: 0 means no difference and 1 means at
    // least one.
    if (options.inputs.size() == 1) {
        const DatabaseDiff diff = DiffDatabases(oldDb, newDb);
        std::cout << WriteDatabaseDiffText(diff, oldPath, newPath);
        return diff.Changes.empty() ? 0 : 1;
    }

    MachinesRun run(options, options.htmlPath);
    CompareSettings settings;
    settings.OldLabel = oldPath;
    settings.NewLabel = newPath;
    // A copy, taken after the constructor has excluded the page and the CSV; a later change
    // through Files() would not reach it.
    settings.Files = run.Files();
    const CompareReport report = CompareOnMachines(run.Inputs(1), oldDb, newDb, settings);
    std::cout << WriteCompareText(report);
    // The functions capture the report by reference, which holds because WriteFiles calls them
    // before it returns.
    if (!run.WriteFiles(
            options.htmlPath, "the comparison page", [&] { return WriteCompareHtml(report); },
            [&](char separator) { return WriteCompareCsv(report, separator); }))
        return kExitCantCreate;
    MachinesRun::ListSkipped(report.MachinesRead, report.Skipped,
                             ", " + std::to_string(report.Changed.size()) + " with a verdict that changes");
    // The order sets which finding wins. With 10 machines read, 2 changed and 1 file skipped the
    // code is 1, so the skipped file shows only in the list on standard error.
    if (report.MachinesRead == 0)
        return kExitNoInput;
    if (!report.Changed.empty())
        return 1;
    return report.Skipped.empty() ? 0 : kExitDataErr;
}

}  // namespace Reports
}  // namespace HVX
