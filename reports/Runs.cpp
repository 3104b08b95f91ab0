#include "reports/Runs.h"

#include "compat/CompatChecker.h"
#include "compat/DatabaseCheck.h"
#include "compat/ReportJson.h"
#include "machine/CompatReport.h"
#include "machine/FileRead.h"
#include "machine/MockMachine.h"
#include "machine/TextConvert.h"
#include "reports/Advice.h"
#include "reports/Csv.h"
#include "reports/DatabaseCompare.h"
#include "reports/Fleet.h"

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>

namespace HVX {
namespace Reports {

using namespace Compat;

namespace {

// A mock machine or results file is a few KB; the limit only keeps a wrong
// argument from filling memory.
constexpr std::size_t kMaxInputBytes = 16u * 1024u * 1024u;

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
    MachinesRun(const RunOptions& options, const std::optional<std::string>& pagePath) : options_(options)
    {
        // The page and CSV being written are never read back as input.
        for (const auto* output : {&pagePath, &options.csvPath}) {
            if (*output)
                files_.Exclude.push_back(PathFromUtf8(**output));
        }
    }

    FleetSettings& Files() { return files_; }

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
        if (pagePath && !WriteOutput(*pagePath, page(), pageWhat))
            return false;
        return !options_.csvPath ||
               WriteOutput(*options_.csvPath, csv(CsvSeparator(options_.csvSeparator.value_or(","))), "the CSV file");
    }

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

std::string MatchedText(const CompatReport& r, int category)
{
    switch (category) {
    case kFleetOs:
        return WideToUtf8(r.Os.Name.empty() ? L"(unknown system)" : r.Os.Name) + " [" +
               OsSpecificResultText(r.OsResultSpecific) + "]";
    case kFleetRam: return r.RamMb < 0 ? std::string("size not readable") : std::to_string(r.RamMb) + " MiB";
    case kFleetUsb: {
        std::string text = r.UsbMatchedController ? WideToUtf8(r.UsbMatchedController->Name) : std::string("-");
        return text + " [" + UsbSpecificResultText(r.UsbResultSpecific) + "]";
    }
    case kFleetCpu:
        return r.MatchedCpu
                   ? WideToUtf8(r.MatchedCpu->Name) + " [" + CpuMatchReasonText(r.MatchedCpu->CompatibilityReason) + "]"
                   : std::string("-");
    default: {
        if (!r.MatchedVideoCard)
            return "-";
        const VideoCardInfo& v = *r.MatchedVideoCard;
        std::string text = WideToUtf8(v.Name);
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
        std::snprintf(line, sizeof line, "%-17s %-8s ", FleetCategoryName(i),
                      CompatResultText(rows[i].verdict).c_str());
        out << line << MatchedText(r, static_cast<int>(i)) << "\n";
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
    if (options.dbPath)
        return LoadDatabaseFile(*options.dbPath, database);
    std::string error;
    if (LoadCompatibilityDatabaseFromMemory(builtIn, database, &error))
        return true;
    std::cerr << "rigscout: the built-in requirements database is damaged: " << error << "\n";
    return false;
}

}  // namespace

int RunJudge(const RunOptions& options, std::string_view builtIn)
{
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
            if (status.ParseFailed)
                std::cerr << " (at offset " << status.Offset << ")";
            std::cerr << "\n";
            return kExitNoInput;
        }
    }

    CompatibilityDatabase database;
    if (!LoadRunDatabase(options, builtIn, database))
        return kExitNoInput;
    CompatChecker checker;
    const CompatReport report = checker.Evaluate(database, mock ? &*mock : nullptr);
    std::ostream& text = TextStream(options);
    PrintTable(text, report);
    std::vector<AdviceBlock> advice;
    if (options.explain) {
        advice = BuildAdvice(report, database);
        text << WriteAdviceText(advice);
    }
    if (options.jsonPath) {
        // With --explain the file holds the advice; the results JSON never changes shape.
        const std::string json =
            options.explain ? WriteAdviceJson(advice, report.OverallResult) : WriteReportJson(report);
        if (const int code = WriteJsonOutput(*options.jsonPath, json, options.explain ? "advice file" : "results file"))
            return code;
    }
    const int verdict = static_cast<int>(report.OverallResult);
    return verdict >= 0 && verdict <= static_cast<int>(CompatResult::UNKNOWN) ? verdict
                                                                              : static_cast<int>(CompatResult::UNKNOWN);
}

int RunFleet(const RunOptions& options, std::string_view builtIn)
{
    CompatibilityDatabase database;
    if (!LoadRunDatabase(options, builtIn, database))
        return kExitNoInput;
    MachinesRun run(options, options.fleetPath);
    run.Files().DatabaseLabel = options.dbPath ? *options.dbPath : std::string("the built-in database");
    const FleetReport fleet = ReadFleet(run.Inputs(0), database, run.Files());
    if (!run.WriteFiles(
            options.fleetPath, "the fleet page", [&] { return WriteFleetHtml(fleet); },
            [&](char separator) { return WriteFleetCsv(fleet, separator); }))
        return kExitCantCreate;
    MachinesRun::ListSkipped(fleet.Machines.size(), fleet.Skipped, std::string());
    if (fleet.Machines.empty())
        return kExitNoInput;
    return fleet.Skipped.empty() ? 0 : kExitDataErr;
}

int RunCheckDb(const RunOptions& options)
{
    const std::string& path = *options.checkDbPath;
    std::string content, error;
    if (ReadWholeFile(PathFromUtf8(path), MaxDatabaseBytes, content, error) != FileReadStatus::Ok) {
        std::cerr << "rigscout: cannot read requirements database '" << path << "': " << error << "\n";
        return kExitNoInput;
    }
    const DatabaseCheck check = CheckDatabase(content);
    if (!check.IsJson) {
        std::cerr << "rigscout: '" << path << "' is not a requirements database: " << check.ParseError << "\n";
        return kExitNoInput;
    }
    TextStream(options) << WriteDatabaseCheckText(check, path);
    if (options.jsonPath) {
        if (const int code = WriteJsonOutput(*options.jsonPath, WriteDatabaseCheckJson(check, path), "check file"))
            return code;
    }
    return check.Errors() > 0 ? kExitDataErr : 0;
}

int RunCompareDb(const RunOptions& options)
{
    const std::string& oldPath = *options.compareDbPath;
    const std::string& newPath = options.inputs.front();
    CompatibilityDatabase oldDb, newDb;
    if (!LoadDatabaseFile(oldPath, oldDb) || !LoadDatabaseFile(newPath, newDb))
        return kExitNoInput;
    if (options.inputs.size() == 1) {
        const DatabaseDiff diff = DiffDatabases(oldDb, newDb);
        std::cout << WriteDatabaseDiffText(diff, oldPath, newPath);
        return diff.Changes.empty() ? 0 : 1;
    }

    MachinesRun run(options, options.htmlPath);
    CompareSettings settings;
    settings.OldLabel = oldPath;
    settings.NewLabel = newPath;
    settings.Files = run.Files();
    const CompareReport report = CompareOnMachines(run.Inputs(1), oldDb, newDb, settings);
    std::cout << WriteCompareText(report);
    if (!run.WriteFiles(
            options.htmlPath, "the comparison page", [&] { return WriteCompareHtml(report); },
            [&](char separator) { return WriteCompareCsv(report, separator); }))
        return kExitCantCreate;
    MachinesRun::ListSkipped(report.MachinesRead, report.Skipped,
                             ", " + std::to_string(report.Changed.size()) + " with a verdict that changes");
    if (report.MachinesRead == 0)
        return kExitNoInput;
    if (!report.Changed.empty())
        return 1;
    return report.Skipped.empty() ? 0 : kExitDataErr;
}

}  // namespace Reports
}  // namespace HVX
