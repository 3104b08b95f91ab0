// rigscout: the compatibility check without a window. Evaluates at once,
// prints one line per category and the overall verdict, and exits with the
// overall verdict as its code. All judging is the shared core's.

#include "ToolVersion.h"
#include "app/Utf8Arguments.h"
#include "compat/Advice.h"
#include "compat/CompatChecker.h"
#include "compat/CompatibilityDatabase.h"
#include "compat/DatabaseCheck.h"
#include "compat/DatabaseCompare.h"
#include "compat/Fleet.h"
#include "compat/ReportJson.h"
#include "machine/CompatReport.h"
#include "machine/FileRead.h"
#include "machine/MockMachine.h"
#include "machine/TextConvert.h"

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern const unsigned char kEmbeddedDatabase[];
extern const std::size_t kEmbeddedDatabaseSize;

using namespace HVX::Compat;

namespace {

// Exit codes: the verdict values 0-3, then the sysexits codes for usage,
// unreadable input and an output file that cannot be written.
constexpr int kExitUsage = 64;
constexpr int kExitDataErr = 65;
constexpr int kExitNoInput = 66;
constexpr int kExitCantCreate = 73;

const char kUsage[] = "Usage: rigscout [--mock FILE] [--db FILE] [--explain] [--json FILE|-]\n"
                      "       rigscout --fleet OUT.html [--csv OUT.csv] [--csv-sep SEP] [--db FILE] PATH...\n"
                      "       rigscout --check-db FILE [--json FILE|-]\n"
                      "       rigscout --compare-db OLD NEW [--html OUT.html] [--csv OUT.csv] [--csv-sep SEP] "
                      "[PATH...]\n"
                      "\n"
                      "Checks whether this PC can drive the Halvex Vesk headset and prints, per\n"
                      "category, the verdict, what it was matched against and a help link, then\n"
                      "the overall verdict.\n"
                      "\n"
                      "Options:\n"
                      "  --mock FILE   judge the machine described in FILE (a mock machine or a\n"
                      "                results JSON file) instead of probing this PC\n"
                      "  --db FILE     use the requirements database in FILE instead of the copy\n"
                      "                built into the program\n"
                      "  --json FILE   also write the results JSON to FILE; with \"-\" it goes to\n"
                      "                standard output and the table to standard error\n"
                      "  --explain     after the table, print advice for every category that is\n"
                      "                not PASS: why, with the numbers, and what would pass, taken\n"
                      "                from the database in use; with --json, FILE gets the advice\n"
                      "                as JSON (docs/advice-json.md) instead of the results\n"
                      "  --fleet OUT   read many results instead: every PATH is a file or a folder\n"
                      "                (searched for *.json and *.html); results files and saved\n"
                      "                pages keep their recorded verdicts, mock machines are judged\n"
                      "                with the database in use; write one summary page to OUT\n"
                      "  --csv FILE    with --fleet, also write the machine table as CSV (UTF-8);\n"
                      "                with --compare-db, the machines whose verdicts change\n"
                      "  --csv-sep SEP the CSV separator: ',' (default), ';' or 'tab'\n"
                      "  --check-db FILE  check a requirements database before publishing it: every\n"
                      "                error and warning with its list, entry, key and value, then\n"
                      "                the count; with --json the findings as JSON\n"
                      "  --compare-db OLD NEW  what NEW changes against OLD, list by list; with\n"
                      "                PATHs (read as --fleet reads them) every machine whose\n"
                      "                verdict changes, judged again under both, with the entries\n"
                      "                that caused it\n"
                      "  --html OUT    with --compare-db and PATHs, also write the changes as a page\n"
                      "  --help        show this text and exit\n"
                      "  --version     show the version and exit\n"
                      "\n"
                      "Exit status:\n"
                      "  0  PASS      meets the recommended requirements (--fleet: every file read)\n"
                      "  1  MINSPEC   meets the minimum requirements\n"
                      "  2  FAIL      not compatible\n"
                      "  3  UNKNOWN   could not be decided\n"
                      "  64 bad usage\n"
                      "  65 --fleet: some files were skipped (the page lists them with the reason)\n"
                      "  66 an input file cannot be read or is not valid (--fleet: no file read)\n"
                      "  73 an output file cannot be written\n"
                      "  --check-db: 0 no error (warnings may be listed), 65 errors, 66 the file\n"
                      "  cannot be read or is not JSON.\n"
                      "  --compare-db with PATHs: 1 a verdict changes, 0 none changes and every\n"
                      "  file was read, 65 none changes and some files were skipped, 66 no machine\n"
                      "  file was read or a database does not load; without PATHs: 0 the same\n"
                      "  entries, 1 they differ.\n";

struct Options {
    std::optional<std::string> mockPath;
    std::optional<std::string> dbPath;
    std::optional<std::string> jsonPath;
    std::optional<std::string> fleetPath;
    std::optional<std::string> csvPath;
    std::optional<std::string> csvSeparator;
    std::optional<std::string> checkDbPath;
    std::optional<std::string> compareDbPath;  // OLD; NEW is the first input
    std::optional<std::string> htmlPath;
    std::vector<std::string> inputs;
    bool explain = false;
    bool help = false;
    bool version = false;
};

int UsageError(const std::string& message)
{
    std::cerr << "rigscout: " << message << "\n"
              << "Try 'rigscout --help'.\n";
    return kExitUsage;
}

// Returns an exit code when parsing ends the run, otherwise nothing.
std::optional<int> ParseArguments(const std::vector<std::string>& args, Options& options)
{
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg == "--version") {
            options.version = true;
            continue;
        }
        if (arg == "--explain") {
            options.explain = true;
            continue;
        }
        std::optional<std::string>* target = nullptr;
        std::string name = arg;
        std::optional<std::string> inlineValue;
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        if (name == "--mock")
            target = &options.mockPath;
        else if (name == "--db")
            target = &options.dbPath;
        else if (name == "--json")
            target = &options.jsonPath;
        else if (name == "--fleet")
            target = &options.fleetPath;
        else if (name == "--csv")
            target = &options.csvPath;
        else if (name == "--csv-sep")
            target = &options.csvSeparator;
        else if (name == "--check-db")
            target = &options.checkDbPath;
        else if (name == "--compare-db")
            target = &options.compareDbPath;
        else if (name == "--html")
            target = &options.htmlPath;
        else if (!arg.empty() && arg[0] == '-' && arg != "-")
            return UsageError("unknown option '" + arg + "'");
        else {
            options.inputs.push_back(arg);
            continue;
        }

        if (*target)
            return UsageError("option '" + name + "' given more than once");
        if (inlineValue) {
            *target = *inlineValue;
        } else {
            if (i + 1 >= args.size())
                return UsageError("option '" + name + "' needs a file name");
            *target = args[++i];
        }
        if ((*target)->empty())
            return UsageError("option '" + name + "' needs a file name");
    }
    if (int(options.fleetPath.has_value()) + int(options.checkDbPath.has_value()) +
            int(options.compareDbPath.has_value()) >
        1)
        return UsageError("--fleet, --check-db and --compare-db are separate runs; give one");
    if (options.csvSeparator && *options.csvSeparator != "," && *options.csvSeparator != ";" &&
        *options.csvSeparator != "tab")
        return UsageError("--csv-sep takes ',', ';' or 'tab'");
    if (options.htmlPath && !options.compareDbPath)
        return UsageError("--html goes with --compare-db");
    if (options.fleetPath) {
        if (options.mockPath || options.jsonPath || options.explain)
            return UsageError("--fleet reads results files; it takes no --mock, --json or --explain");
        if (options.inputs.empty())
            return UsageError("--fleet needs at least one file or folder to read");
    } else if (options.checkDbPath) {
        if (options.mockPath || options.dbPath || options.explain || options.csvPath || options.csvSeparator)
            return UsageError("--check-db reads the database it is given; it takes only --json");
        if (!options.inputs.empty())
            return UsageError("unexpected argument '" + options.inputs.front() + "'");
    } else if (options.compareDbPath) {
        if (options.mockPath || options.dbPath || options.explain || options.jsonPath)
            return UsageError("--compare-db judges the machines it reads with OLD and NEW; it takes no --mock, "
                              "--db, --json or --explain");
        if (options.inputs.empty())
            return UsageError("--compare-db needs the new database after the old one");
        if (options.inputs.size() == 1 && (options.htmlPath || options.csvPath || options.csvSeparator))
            return UsageError("--html, --csv and --csv-sep need machines to compare (PATH...)");
    } else {
        if (!options.inputs.empty())
            return UsageError("unexpected argument '" + options.inputs.front() + "'");
        if (options.csvPath || options.csvSeparator)
            return UsageError("--csv and --csv-sep go with --fleet or --compare-db");
    }
    return std::nullopt;
}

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

std::string MatchedText(const CompatReport& r, int category)
{
    switch (category) {
    case 0:
        return WideToUtf8(r.Os.Name.empty() ? L"(unknown system)" : r.Os.Name) + " [" +
               OsSpecificResultText(r.OsResultSpecific) + "]";
    case 1: return r.RamMb < 0 ? std::string("size not readable") : std::to_string(r.RamMb) + " MiB";
    case 2: {
        std::string text = r.UsbMatchedController ? WideToUtf8(r.UsbMatchedController->Name) : std::string("-");
        return text + " [" + UsbSpecificResultText(r.UsbResultSpecific) + "]";
    }
    case 3:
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
        const char* name;
        CompatResult verdict;
        const std::string* help;
    } rows[] = {{"Operating system", r.OsResult, &r.OsHelpUrl},
                {"Memory", r.RamResult, &r.RamHelpUrl},
                {"USB", r.UsbResult, &r.UsbHelpUrl},
                {"Processor", r.CpuResult, &r.CpuHelpUrl},
                {"Graphics", r.VideoCardResult, &r.VideoCardHelpUrl}};
    char line[512];
    std::snprintf(line, sizeof line, "%-17s %-8s %s\n", "Category", "Verdict", "Matched / help");
    out << line;
    for (int i = 0; i < 5; ++i) {
        std::snprintf(line, sizeof line, "%-17s %-8s ", rows[i].name, CompatResultText(rows[i].verdict).c_str());
        out << line << MatchedText(r, i) << "\n";
        if (!rows[i].help->empty())
            out << std::string(27, ' ') << "help: " << *rows[i].help << "\n";
    }
    out << "\nOverall: " << CompatResultText(r.OverallResult) << "\n";
    for (const auto& e : r.InternalErrors)
        out << "Note: " << WideToUtf8(e) << "\n";
}

int RunFleet(const Options& options, const CompatibilityDatabase& database)
{
    FleetSettings settings;
    settings.DatabaseLabel = options.dbPath ? *options.dbPath : std::string("the built-in database");
    settings.Exclude.push_back(PathFromUtf8(*options.fleetPath));
    if (options.csvPath)
        settings.Exclude.push_back(PathFromUtf8(*options.csvPath));
    std::vector<std::filesystem::path> inputs;
    for (const auto& input : options.inputs)
        inputs.push_back(PathFromUtf8(input));
    const FleetReport fleet = ReadFleet(inputs, database, settings);

    if (!WriteOutput(*options.fleetPath, WriteFleetHtml(fleet), "the fleet page"))
        return kExitCantCreate;
    if (options.csvPath) {
        const std::string sep = options.csvSeparator.value_or(",");
        if (!WriteOutput(*options.csvPath, WriteFleetCsv(fleet, sep == "tab" ? '\t' : sep[0]), "the CSV file"))
            return kExitCantCreate;
    }
    std::cerr << "rigscout: " << fleet.Machines.size() << " machines read, " << fleet.Skipped.size()
              << " files skipped\n";
    for (const auto& skipped : fleet.Skipped)
        std::cerr << "  skipped " << skipped.File << ": " << skipped.Reason << "\n";
    if (fleet.Machines.empty())
        return kExitNoInput;
    return fleet.Skipped.empty() ? 0 : kExitDataErr;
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

int RunCheckDb(const Options& options)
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
    const bool jsonToStdout = options.jsonPath && *options.jsonPath == "-";
    (jsonToStdout ? std::cerr : std::cout) << WriteDatabaseCheckText(check, path);
    if (options.jsonPath) {
        if (const int code = WriteJsonOutput(*options.jsonPath, WriteDatabaseCheckJson(check, path), "check file"))
            return code;
    }
    return check.Errors() > 0 ? kExitDataErr : 0;
}

bool LoadDatabaseFile(const std::string& path, CompatibilityDatabase& database)
{
    std::string error;
    if (LoadCompatibilityDatabase(Utf8ToWide(path), database, &error))
        return true;
    std::cerr << "rigscout: invalid requirements database '" << path << "': " << error << "\n";
    return false;
}

int RunCompareDb(const Options& options)
{
    const std::string& oldPath = *options.compareDbPath;
    const std::string& newPath = options.inputs.front();
    CompatibilityDatabase oldDb, newDb;
    if (!LoadDatabaseFile(oldPath, oldDb) || !LoadDatabaseFile(newPath, newDb))
        return kExitNoInput;
    const DatabaseDiff diff = DiffDatabases(oldDb, newDb);
    if (options.inputs.size() == 1) {
        std::cout << WriteDatabaseDiffText(diff, oldPath, newPath);
        return diff.Changes.empty() ? 0 : 1;
    }

    CompareSettings settings;
    settings.OldLabel = oldPath;
    settings.NewLabel = newPath;
    for (const auto* output : {&options.htmlPath, &options.csvPath}) {
        if (*output)
            settings.Files.Exclude.push_back(PathFromUtf8(**output));
    }
    std::vector<std::filesystem::path> inputs;
    for (std::size_t i = 1; i < options.inputs.size(); ++i)
        inputs.push_back(PathFromUtf8(options.inputs[i]));
    const CompareReport report = CompareOnMachines(inputs, oldDb, newDb, settings);

    std::cout << WriteCompareText(report);
    if (options.htmlPath && !WriteOutput(*options.htmlPath, WriteCompareHtml(report), "the comparison page"))
        return kExitCantCreate;
    if (options.csvPath) {
        const std::string sep = options.csvSeparator.value_or(",");
        if (!WriteOutput(*options.csvPath, WriteCompareCsv(report, sep == "tab" ? '\t' : sep[0]), "the CSV file"))
            return kExitCantCreate;
    }
    std::cerr << "rigscout: " << report.MachinesRead << " machines read, " << report.Skipped.size()
              << " files skipped, " << report.Changed.size() << " with a verdict that changes\n";
    for (const auto& skipped : report.Skipped)
        std::cerr << "  skipped " << skipped.File << ": " << skipped.Reason << "\n";
    if (report.MachinesRead == 0)
        return kExitNoInput;
    if (!report.Changed.empty())
        return 1;
    return report.Skipped.empty() ? 0 : kExitDataErr;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (auto code = ParseArguments(HVX::Utf8Arguments(argc, argv), options))
        return *code;
    if (options.help) {
        std::cout << kUsage;
        return 0;
    }
    if (options.version) {
        std::cout << "rigscout " << HVX::ToolVersion << "\n";
        return 0;
    }

    if (options.checkDbPath)
        return RunCheckDb(options);
    if (options.compareDbPath)
        return RunCompareDb(options);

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
    std::string dbError;
    if (options.dbPath) {
        if (!LoadCompatibilityDatabase(Utf8ToWide(*options.dbPath), database, &dbError)) {
            std::cerr << "rigscout: invalid requirements database '" << *options.dbPath << "': " << dbError << "\n";
            return kExitNoInput;
        }
    } else if (!LoadCompatibilityDatabaseFromMemory(
                   std::string_view(reinterpret_cast<const char*>(kEmbeddedDatabase), kEmbeddedDatabaseSize), database,
                   &dbError)) {
        std::cerr << "rigscout: the built-in requirements database is damaged: " << dbError << "\n";
        return kExitNoInput;
    }

    if (options.fleetPath)
        return RunFleet(options, database);

    CompatChecker checker;
    const CompatReport report = checker.Evaluate(database, mock ? &*mock : nullptr);

    const bool jsonToStdout = options.jsonPath && *options.jsonPath == "-";
    std::ostream& text = jsonToStdout ? std::cerr : std::cout;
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
    return verdict >= 0 && verdict <= 3 ? verdict : 3;
}
