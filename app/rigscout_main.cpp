// rigscout: the compatibility check without a window. Evaluates at once,
// prints one line per category and the overall verdict, and exits with the
// overall verdict as its code. All judging is the shared core's.

#include "ToolVersion.h"
#include "compat/CompatChecker.h"
#include "compat/CompatibilityDatabase.h"
#include "compat/ReportJson.h"
#include "machine/CompatReport.h"
#include "machine/MockMachine.h"
#include "machine/TextConvert.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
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
constexpr int kExitNoInput = 66;
constexpr int kExitCantCreate = 73;

const char kUsage[] =
    "Usage: rigscout [--mock FILE] [--db FILE] [--json FILE|-]\n"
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
    "  --help        show this text and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  PASS      meets the recommended requirements\n"
    "  1  MINSPEC   meets the minimum requirements\n"
    "  2  FAIL      not compatible\n"
    "  3  UNKNOWN   could not be decided\n"
    "  64 bad usage\n"
    "  66 an input file cannot be read or is not valid\n"
    "  73 the JSON output file cannot be written\n";

struct Options {
    std::optional<std::string> mockPath;
    std::optional<std::string> dbPath;
    std::optional<std::string> jsonPath;
    bool help = false;
    bool version = false;
};

int UsageError(const std::string& message)
{
    std::cerr << "rigscout: " << message << "\n" << "Try 'rigscout --help'.\n";
    return kExitUsage;
}

// Returns an exit code when parsing ends the run, otherwise nothing.
std::optional<int> ParseArguments(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg == "--version") {
            options.version = true;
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
        else if (!arg.empty() && arg[0] == '-' && arg != "-")
            return UsageError("unknown option '" + arg + "'");
        else
            return UsageError("unexpected argument '" + arg + "'");

        if (*target)
            return UsageError("option '" + name + "' given more than once");
        if (inlineValue) {
            *target = *inlineValue;
        } else {
            if (i + 1 >= argc)
                return UsageError("option '" + name + "' needs a file name");
            *target = argv[++i];
        }
        if ((*target)->empty())
            return UsageError("option '" + name + "' needs a file name");
    }
    return std::nullopt;
}

bool ReadWholeFile(const std::string& path, std::string& content, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
        error = "read error";
        return false;
    }
    content = ss.str();
    return true;
}

std::string MatchedText(const CompatReport& r, int category)
{
    switch (category) {
    case 0:
        return WideToUtf8(r.Os.Name.empty() ? L"(unknown system)" : r.Os.Name) + " [" +
               OsSpecificResultText(r.OsResultSpecific) + "]";
    case 1:
        return r.RamMb < 0 ? std::string("size not readable") : std::to_string(r.RamMb) + " MiB";
    case 2: {
        std::string text = r.UsbMatchedController ? WideToUtf8(r.UsbMatchedController->Name) : std::string("-");
        return text + " [" + UsbSpecificResultText(r.UsbResultSpecific) + "]";
    }
    case 3:
        return r.MatchedCpu ? WideToUtf8(r.MatchedCpu->Name) + " [" +
                                  CpuMatchReasonText(r.MatchedCpu->CompatibilityReason) + "]"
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

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (auto code = ParseArguments(argc, argv, options))
        return *code;
    if (options.help) {
        std::cout << kUsage;
        return 0;
    }
    if (options.version) {
        std::cout << "rigscout " << HVX::ToolVersion << "\n";
        return 0;
    }

    std::optional<CompatReport> mock;
    if (options.mockPath) {
        std::string content, error;
        if (!ReadWholeFile(*options.mockPath, content, error)) {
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
                   std::string_view(reinterpret_cast<const char*>(kEmbeddedDatabase), kEmbeddedDatabaseSize),
                   database, &dbError)) {
        std::cerr << "rigscout: the built-in requirements database is damaged: " << dbError << "\n";
        return kExitNoInput;
    }

    CompatChecker checker;
    const CompatReport report = checker.Evaluate(database, mock ? &*mock : nullptr);

    const bool jsonToStdout = options.jsonPath && *options.jsonPath == "-";
    PrintTable(jsonToStdout ? std::cerr : std::cout, report);

    if (options.jsonPath) {
        const std::string json = WriteReportJson(report);
        if (jsonToStdout) {
            std::cout << json << std::flush;
            if (!std::cout) {
                std::cerr << "rigscout: cannot write the results JSON to standard output\n";
                return kExitCantCreate;
            }
        } else {
            std::ofstream out(*options.jsonPath, std::ios::binary | std::ios::trunc);
            if (out)
                out << json;
            if (out)
                out.close();
            if (!out) {
                std::cerr << "rigscout: cannot write results file '" << *options.jsonPath << "': "
                          << std::strerror(errno) << "\n";
                return kExitCantCreate;
            }
        }
    }

    const int verdict = static_cast<int>(report.OverallResult);
    return verdict >= 0 && verdict <= 3 ? verdict : 3;
}
