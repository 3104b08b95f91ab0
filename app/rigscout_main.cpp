// rigscout: the compatibility check without a window. Parses the command line
// and hands it to the run of its mode (reports/Runs.h); judging is the shared
// core's, what it prints the reports'.

#include "ToolVersion.h"
#include "app/Utf8Arguments.h"
#include "reports/Csv.h"
#include "reports/Runs.h"

#if defined(RIGSCOUT_CHECKER_VERIFIES)
#include "machine/FileRead.h"
#include "net/DatabaseSignature.h"
#endif

#include <cstddef>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Without extern, a const at namespace scope would be local to this file. The size is a symbol of
// its own because the array's length is not known here.
extern const unsigned char kEmbeddedDatabase[];
extern const std::size_t kEmbeddedDatabaseSize;

using namespace HVX::Reports;

#ifdef _WIN32
// Must expand to a string literal on either branch, as the usage text joins it to its neighbours
// at compile time.
#define POLICY_PLACE "HKLM\\Software\\Policies\\Halvex\\Rigscout"
#else
#define POLICY_PLACE RIGSCOUT_POLICY_FILE
#endif

namespace {

// Written by hand, so a change to the tables in FlagOption and ValueOption, or to the rules in
// ParseArguments, needs the same change here.
const char kUsage[] = "Usage: rigscout [--mock FILE] [--db FILE] [--explain] [--json FILE|-] [--report-dir DIR] "
                      "[--summary | --compliance]\n"
                      "       rigscout --fleet OUT.html [--csv OUT.csv] [--csv-sep SEP] [--jsonl OUT.jsonl] "
                      "[--db FILE] PATH...\n"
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
                      "  --report-dir DIR  also write the results as <host>-<UTC time>.json into\n"
                      "                DIR (a network share too), with the computer's name, its device\n"
                      "                identifier and the database used; while DIR cannot be\n"
                      "                written the file waits in a local queue and is delivered\n"
                      "                first by the next run that can\n"
                      "  --summary     print one line in place of the table: every verdict, host,\n"
                      "                device identifier, database and where the report went\n"
                      "  --compliance  print Intune's discovery line in place of the table: one\n"
                      "                line of JSON with every verdict, the overall Level (0 PASS,\n"
                      "                1 MINSPEC, 2 FAIL, 3 UNKNOWN), the database's Serial, the\n"
                      "                version, whether the machine was a mock and the remediation\n"
                      "                classes (Rigscout-Compliance.ps1 runs it for Intune)\n"
                      "  --fleet OUT   read many results instead: every PATH is a file or a folder\n"
                      "                (searched for *.json and *.html); results files and saved\n"
                      "                pages keep their recorded verdicts, mock machines are judged\n"
                      "                with the database in use; write one summary page to OUT\n"
                      "  --csv FILE    with --fleet, also write the machine table as CSV (UTF-8);\n"
                      "                with --compare-db, the machines whose verdicts change\n"
                      "  --csv-sep SEP the CSV separator: ',' (default), ';' or 'tab'\n"
                      "  --jsonl FILE  with --fleet, also write one JSON line per machine counted,\n"
                      "                shaped after OCSF's Compliance Finding (docs/fleet-jsonl.md),\n"
                      "                for a database or a log pipeline\n"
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
                      "Machine-wide policies (" POLICY_PLACE ") win over the options:\n"
                      "ReportDir writes every check's report file as --report-dir does;\n"
                      "DatabaseFile is judged by unless --db is given. A database that cannot\n"
                      "be taken leaves the check on the last one the checker took (kept in the\n"
                      "account's state folder), else on the built-in one.\n"
                      "\n"
                      "Exit status:\n"
                      "  0  PASS      meets the recommended requirements (--fleet: every file read)\n"
                      "  1  MINSPEC   meets the minimum requirements\n"
                      "  2  FAIL      not compatible\n"
                      "  3  UNKNOWN   could not be decided\n"
                      "  64 bad usage\n"
                      "  65 --fleet: some files were skipped (the page lists them with the reason)\n"
                      "  66 an input file cannot be read or is not valid (--fleet: no file read)\n"
                      "  73 an output file cannot be written (a queued report file is not an error)\n"
                      "  --check-db: 0 no error (warnings may be listed), 65 errors, 66 the file\n"
                      "  cannot be read or is not JSON.\n"
                      "  --compare-db with PATHs: 1 a verdict changes, 0 none changes and every\n"
                      "  file was read, 65 none changes and some files were skipped, 66 no machine\n"
                      "  file was read or a database does not load; without PATHs: 0 the same\n"
                      "  entries, 1 they differ.\n";

#if defined(RIGSCOUT_CHECKER_VERIFIES)
// The maker's key of this build. A test copy of the checker reads a test key from
// the file its build names, so the product's key is never needed to test it.
HVX::DatabaseKey CheckerDatabaseKey()
{
#if defined(RIGSCOUT_CHECKER_TEST_KEY_FILE)
    // An empty name: a test copy without a key, whatever key the build has.
    if (std::string_view(RIGSCOUT_CHECKER_TEST_KEY_FILE).empty())
        return HVX::DatabaseKey();
    std::string pem, error;
    if (HVX::Compat::ReadWholeFile(HVX::Compat::PathFromUtf8(RIGSCOUT_CHECKER_TEST_KEY_FILE), 64 * 1024, pem, error) !=
        HVX::Compat::FileReadStatus::Ok)
        pem = "unreadable";  // still a key that is required: every copy is refused
    // Built from the file's text or from the marker set above, so a failed read never ends up as a
    // build without a key.
    return HVX::DatabaseKey(pem);
#else
    return HVX::BuiltInDatabaseKey();
#endif
}
#endif

// Every database copy but --db's is held to the maker's signature as the window
// holds its downloads, in builds that carry the maker's key.
HVX::Deploy::SignatureCheck DatabaseVerifier()
{
#if defined(RIGSCOUT_CHECKER_VERIFIES)
    HVX::DatabaseKey key = CheckerDatabaseKey();
    // No key to hold copies to: the empty function stands for no check, as it does in the last
    // branch.
    if (!key.Required())
        return nullptr;
    // The key moves into the function, which can then outlive this call; main stores it in the
    // options for the whole run.
    return [key = std::move(key)](std::string_view data, std::string_view signature, std::string* reason) {
        return key.Verify(data, signature, reason);
    };
#elif defined(RIGSCOUT_CHECKER_NEEDS_SIGNATURES)
    // Refuses every copy and gives the reason, so such a build does not pass an unchecked database
    // off as a signed one.
    return [](std::string_view, std::string_view, std::string* reason) {
        *reason = "this build of the checker cannot check the maker's signature";
        return false;
    };
#else
    return nullptr;
#endif
}

// The two added flags stay out of RunOptions because main answers them itself before it picks a
// run.
struct CommandLine : RunOptions {
    bool help = false;
    bool version = false;
};

// Writes to standard error, leaving standard output to results, and returns the code so that a
// check in ParseArguments can report and stop in one statement.
int UsageError(const std::string& message)
{
    std::cerr << "rigscout: " << message << "\n"
              << "Try 'rigscout --help'.\n";
    return kExitUsage;
}

// The option that takes no value, or nullptr.
bool* FlagOption(const std::string& name, CommandLine& options)
{
    // Maps each spelling to a field, so a new flag needs one more row. Fields inherited from
    // RunOptions fit too, as a pointer to a base member converts to one of the derived class.
    const std::pair<const char*, bool CommandLine::*> flags[] = {
        {"--help", &CommandLine::help},       {"-h", &CommandLine::help},
        {"--version", &CommandLine::version}, {"--explain", &CommandLine::explain},
        {"--summary", &CommandLine::summary}, {"--compliance", &CommandLine::compliance},
    };
    for (const auto& [flag, member] : flags) {
        // The whole argument must match. "--explain=1" is no flag here, finds no entry in
        // ValueOption either, and ends as an unknown option.
        if (name == flag)
            return &(options.*member);
    }
    return nullptr;
}

// The option that takes a value, or nullptr.
std::optional<std::string>* ValueOption(const std::string& name, CommandLine& options)
{
    // The fields are optionals so that "not given" differs from any value; ParseArguments relies
    // on that to notice a repeated option. --compare-db takes just the old database here, and the
    // new one arrives as the first plain argument.
    const std::pair<const char*, std::optional<std::string> CommandLine::*> values[] = {
        {"--mock", &CommandLine::mockPath},        {"--db", &CommandLine::dbPath},
        {"--json", &CommandLine::jsonPath},        {"--fleet", &CommandLine::fleetPath},
        {"--csv", &CommandLine::csvPath},          {"--csv-sep", &CommandLine::csvSeparator},
        {"--check-db", &CommandLine::checkDbPath}, {"--compare-db", &CommandLine::compareDbPath},
        {"--html", &CommandLine::htmlPath},        {"--report-dir", &CommandLine::reportDir},
        {"--jsonl", &CommandLine::jsonlPath},
    };
    for (const auto& [option, member] : values) {
        if (name == option)
            return &(options.*member);
    }
    // Null covers both a mistyped option and a plain path; ParseArguments tells them apart by the
    // leading dash.
    return nullptr;
}

// Returns an exit code when parsing ends the run, otherwise nothing.
std::optional<int> ParseArguments(const std::vector<std::string>& args, CommandLine& options)
{
    // Starts at 1 to pass over the program name; an empty list simply skips the loop.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (bool* flag = FlagOption(arg, options)) {
            *flag = true;
            // A repeated flag sets the same bool again and is no error, unlike a repeated option
            // with a value.
            continue;
        }
        std::string name = arg;
        std::optional<std::string> inlineValue;
        // Splits at the first "=", so "--db=a=b.json" gives the name "--db" and the value
        // "a=b.json". Without the leading "--" nothing is split, which keeps a path such as
        // "x=y.json" whole.
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        std::optional<std::string>* target = ValueOption(name, options);
        // A lone "-" and an empty argument pass as plain inputs. Anything else that starts with a
        // dash is refused, "--" included, so a path like "-a.json" has to be written "./-a.json".
        if (!target && !arg.empty() && arg[0] == '-' && arg != "-")
            return UsageError("unknown option '" + arg + "'");
        if (!target) {
            // Whether plain arguments are allowed at all depends on the mode, which is known after
            // the loop.
            options.inputs.push_back(arg);
            continue;
        }

        // Tested before the value is stored, so "--db a --db=b" is refused instead of the last one
        // winning.
        if (*target)
            return UsageError("option '" + name + "' given more than once");
        if (inlineValue) {
            *target = *inlineValue;
        } else {
            // The next argument is taken as it stands, dash or not, which is what lets "--json -"
            // work. The ++i below also keeps the loop from reading the value again as an argument.
            if (i + 1 >= args.size())
                return UsageError("option '" + name + "' needs a file name");
            *target = args[++i];
        }
        // Catches "--db=" as well as an empty separate argument. From here on, an option that is
        // set holds a non-empty value.
        if ((*target)->empty())
            return UsageError("option '" + name + "' needs a file name");
    }
    // Each mode given counts as 1: --fleet with --check-db makes 1 + 0... that is 2 in total, and
    // is refused. The branches further down rely on at most one mode being set.
    if (int(options.fleetPath.has_value()) + int(options.checkDbPath.has_value()) +
            int(options.compareDbPath.has_value()) >
        1)
        return UsageError("--fleet, --check-db and --compare-db are separate runs; give one");
    // Checked ahead of the modes, so a bad separator is reported even where --csv-sep is not
    // allowed.
    if (options.csvSeparator && !IsCsvSeparatorName(*options.csvSeparator))
        return UsageError("--csv-sep takes ',', ';' or 'tab'");
    if (options.htmlPath && !options.compareDbPath)
        return UsageError("--html goes with --compare-db");
    if (options.jsonlPath && !options.fleetPath)
        return UsageError("--jsonl goes with --fleet");
    // These three belong to the check of one machine. Refusing them here spares each mode's branch
    // from testing them.
    if ((options.fleetPath || options.checkDbPath || options.compareDbPath) &&
        (options.reportDir || options.summary || options.compliance))
        return UsageError("--report-dir, --summary and --compliance go with a check of one machine");
    if (options.summary && options.compliance)
        return UsageError("--summary and --compliance both print one line; give one");
    if (options.compliance && options.explain)
        return UsageError("--compliance prints one line; it takes no --explain");
    // Standard output can carry one result. --json with a real file name stays allowed, since that
    // output goes elsewhere; the same holds for --summary below.
    if (options.compliance && options.jsonPath && *options.jsonPath == "-")
        return UsageError("--compliance and --json - both want standard output; give the JSON a file");
    if (options.summary && options.explain)
        return UsageError("--summary prints one line; it takes no --explain");
    if (options.summary && options.jsonPath && *options.jsonPath == "-")
        return UsageError("--summary and --json - both want standard output; give the JSON a file");
    // Each branch refuses what its mode would otherwise ignore. --db is missing from the list
    // because the fleet run judges mock machines with it.
    if (options.fleetPath) {
        if (options.mockPath || options.jsonPath || options.explain)
            return UsageError("--fleet reads results files; it takes no --mock, --json or --explain");
        if (options.inputs.empty())
            return UsageError("--fleet needs at least one file or folder to read");
    } else if (options.checkDbPath) {
        // The database to check is the option's own value, so --db would name a second one.
        if (options.mockPath || options.dbPath || options.explain || options.csvPath || options.csvSeparator)
            return UsageError("--check-db reads the database it is given; it takes only --json");
        if (!options.inputs.empty())
            return UsageError("unexpected argument '" + options.inputs.front() + "'");
    } else if (options.compareDbPath) {
        if (options.mockPath || options.dbPath || options.explain || options.jsonPath)
            return UsageError("--compare-db judges the machines it reads with OLD and NEW; it takes no --mock, "
                              "--db, --json or --explain");
        // inputs[0] is the new database and the rest are machines: "--compare-db old.json new.json
        // pc.json" leaves two inputs, new.json and pc.json.
        if (options.inputs.empty())
            return UsageError("--compare-db needs the new database after the old one");
        // One input means two databases and no machines, so there would be no changed verdicts to
        // write.
        if (options.inputs.size() == 1 && (options.htmlPath || options.csvPath || options.csvSeparator))
            return UsageError("--html, --csv and --csv-sep need machines to compare (PATH...)");
    } else {
        // The check of one machine takes its input through --mock; a bare path is most likely a
        // forgotten option name.
        if (!options.inputs.empty())
            return UsageError("unexpected argument '" + options.inputs.front() + "'");
        // --html and --jsonl without their modes were already refused above, which leaves the CSV
        // pair.
        if (options.csvPath || options.csvSeparator)
            return UsageError("--csv and --csv-sep go with --fleet or --compare-db");
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv)
{
    CommandLine options;
    // Tests whether a code is present, not its value, so a code of 0 would end the run too.
    if (auto code = ParseArguments(HVX::Utf8Arguments(argc, argv), options))
        return *code;
    // Reached after the whole line has passed ParseArguments: "--help" beside an unknown option is
    // still a usage error. With --version also given, the help wins.
    if (options.help) {
        std::cout << kUsage;
        return 0;
    }
    if (options.version) {
        std::cout << "rigscout " << HVX::ToolVersion << "\n";
        return 0;
    }
    // Both database runs leave before the built-in copy is set up, as their databases come from
    // the command line.
    if (options.checkDbPath)
        return RunCheckDb(options);
    if (options.compareDbPath)
        return RunCompareDb(options);
    // A view over static data: nothing is copied, and it stays valid through the run. The length
    // is passed explicitly, so the bytes need no terminating zero.
    const std::string_view builtIn(reinterpret_cast<const char*>(kEmbeddedDatabase), kEmbeddedDatabaseSize);
    if (options.fleetPath)
        return RunFleet(options, builtIn);
    // Only a check of one machine reports or takes a database from the policy.
    options.verifyDatabase = DatabaseVerifier();
    options.policy = HVX::Deploy::ReadMachinePolicy(RIGSCOUT_POLICY_FILE);
    // The verifier and the policy must be in the options by now, since this call is handed nothing
    // else but the built-in database.
    return RunJudge(options, builtIn);
}
