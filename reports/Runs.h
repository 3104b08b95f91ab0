#pragma once
// The command-line checker's runs, one per mode: the command line parses the
// options into RunOptions and hands them to the run of its mode. Each run
// writes standard output and standard error itself and returns the exit code.

#include "deploy/DatabaseIntake.h"
#include "deploy/Policy.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace HVX {
namespace Reports {

// Exit codes: the verdict values 0-3, then the sysexits codes for usage,
// unreadable input and an output file that cannot be written.
constexpr int kExitUsage = 64;
constexpr int kExitDataErr = 65;
constexpr int kExitNoInput = 66;
constexpr int kExitCantCreate = 73;

struct RunOptions {
    std::optional<std::string> mockPath;
    std::optional<std::string> dbPath;
    std::optional<std::string> jsonPath;  // "-": standard output
    std::optional<std::string> fleetPath;
    std::optional<std::string> csvPath;
    std::optional<std::string> csvSeparator;  // ",", ";" or "tab"
    std::optional<std::string> jsonlPath;     // --fleet: one JSON line per machine
    std::optional<std::string> checkDbPath;
    std::optional<std::string> compareDbPath;  // OLD; NEW is the first input
    std::optional<std::string> htmlPath;
    std::optional<std::string> reportDir;  // a policy's ReportDir wins over it
    std::vector<std::string> inputs;
    bool explain = false;
    bool summary = false;     // one line for management tools in place of the table
    bool compliance = false;  // Intune's discovery line in place of the table (reports/Compliance.h)
    // The maker's signature check of this build, for every copy but --db's; unset in a
    // build without the maker's key, which takes copies as they are.
    Deploy::SignatureCheck verifyDatabase;
    // The machine-wide policy the program read; judging runs take ReportDir and DatabaseFile from it.
    Deploy::Policy policy;
};

// The judging runs read the database of --db, or else the one of the DatabaseFile
// policy taken as deploy/DatabaseIntake.h says, or else the last copy the checker
// took, or else `builtIn`, the copy compiled into the program.

// This machine, or the one of --mock: the verdict table (with --summary one line,
// with --compliance the discovery line), with --explain the advice, with --json the
// results (or the advice) as JSON, with a report folder (--report-dir or the
// ReportDir policy) the report file there.
int RunJudge(const RunOptions& options, std::string_view builtIn);

// --fleet: the page, the CSV, and the files not read.
int RunFleet(const RunOptions& options, std::string_view builtIn);

// --check-db: every finding as text, with --json also as JSON.
int RunCheckDb(const RunOptions& options);

// --compare-db: the entries that change and, with machines, the verdicts that move.
int RunCompareDb(const RunOptions& options);

}  // namespace Reports
}  // namespace HVX
