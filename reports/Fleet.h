#pragma once
// Many machines at once: reads results files (written by either program),
// saved results pages (the JSON they carry) and mock machines (judged here),
// and keeps one compact row per result for the fleet page and CSV. A machine
// run again and again counts once, with its newest result. Only the newest
// result of each machine stays in memory: a folder of many runs of few machines
// costs what its machines cost, and the CSV reads the older results again.

#include "compat/CompatibilityDatabase.h"
#include "machine/CompatReport.h"
#include "machine/MockMachine.h"
#include "reports/Remediation.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace HVX {
namespace Reports {

using Compat::CompatibilityDatabase;
using Compat::CompatReport;
using Compat::CompatResult;
using Compat::kVerdictCount;
using Compat::RecordedResults;

struct FleetSettings {
    // Results files are a few KB; anything past this is not one and is not read.
    std::size_t MaxFileBytes = 16u * 1024u * 1024u;
    // Named on the page: the database mock machines were judged with.
    std::string DatabaseLabel;
    // Files never read as input: the page and CSV being written, which a
    // second run into the same folder would otherwise find.
    std::vector<std::filesystem::path> Exclude;
    // When the page was made, seconds since 1970 UTC: the run sets the clock's
    // now, tests a fixed instant, so a page is the same text each time.
    std::int64_t MadeAt = 0;
};

// Category order of every verdict array below.
enum FleetCategory : std::size_t { kFleetOs, kFleetRam, kFleetUsb, kFleetCpu, kFleetGraphics, kFleetCategories };
const char* FleetCategoryName(std::size_t category);

// A found file's path as the platform spells it: its text alone, a tenth of what
// a std::filesystem::path holds.
using FleetPath = std::filesystem::path::string_type;

enum class FleetSource : uint8_t { Results, SavedPage, Mock };

struct FleetMachine {
    std::string Id;    // the device id, else the host, else the file name
    std::string File;  // the path as found, UTF-8
    std::string Host;  // the computer name the result records, or empty
    std::string Cpu;
    std::string Adapter;
    std::string Driver;  // the adapter's driver version
    std::string Os;
    int32_t RamMb = 0;
    int32_t AdapterVendorId = 0;
    // The result's own "Timestamp" (seconds since 1970 UTC), else the file's
    // modification time; INT64_MIN when neither is known.
    std::int64_t Time = INT64_MIN;
    std::array<CompatResult, kFleetCategories> Results{};
    CompatResult Overall = CompatResult::UNKNOWN;
    FleetSource Source = FleetSource::Results;
    bool HasDeviceId = false;
    bool DriverAccepted = true;
    bool TimeRecorded = false;  // Time is the result's own, not the file's
    // A results file of a `--mock` run ("Mock": true): a mock machine's verdicts
    // under a real computer's name. Counted apart from the machines, and never
    // in the way of that computer's real results.
    bool MockRun = false;
    // A newer result of the same machine (same device id, else same host) was
    // read; this one is listed in the CSV but counted nowhere.
    bool Superseded = false;
    // Per category (FleetCategory order), what would bring it up: a report file's
    // "Remediation" member, or for a mock machine the judge's; none for results
    // written without the member.
    CategoryRemediations Remediations{};
    // The database that judged: a report file's "Database" and "DatabaseSerial",
    // the fleet's own for a mock machine.
    std::string Database;
    std::optional<std::int64_t> DatabaseSerial;
    std::size_t Order = 0;  // its place in FleetReport::Files
};

struct FleetSkipped {
    std::string File;
    std::string Reason;
};

struct FleetReport {
    // The newest result of each machine (of each machine's mock runs apart), in
    // the order the files were found; ForEachFleetResult gives every result.
    std::vector<FleetMachine> Machines;
    // Every file that gave a result, in the order found: the second pass reads the
    // superseded ones again.
    std::vector<FleetPath> Files;
    std::vector<FleetSkipped> Skipped;
    std::string DatabaseLabel;
    std::vector<std::string> Inputs;  // the paths as given, UTF-8
    std::int64_t MadeAt = 0;
    std::size_t Superseded = 0;  // results older than their machine's newest
    std::size_t MockRuns = 0;    // MockRun results not superseded

    // Machines counted: each once, by its newest result; mock runs apart.
    std::size_t MachineCount() const { return Machines.size() - MockRuns; }
};

// Reads every input: a file as it is, a folder recursively for *.json, *.html
// and *.htm (names sorted, so the order does not depend on the file system).
// Never throws and never stops early: a file it cannot use is listed in
// `Skipped` with its reason.
FleetReport ReadFleet(const std::vector<std::filesystem::path>& inputs, const CompatibilityDatabase& database,
                      const FleetSettings& settings);

// One file's content. `page` when it is a saved results page. True with
// `machine` filled (Id, File and the file's time left to the caller), else false with `reason`.
bool ReadFleetMachine(std::string_view content, bool page, const CompatibilityDatabase& database, FleetMachine& machine,
                      std::string& reason);

// The pieces ReadFleet is made of, for other readers of the same files.

// Every result ReadFleet read, in file order: its newest results from memory
// with Superseded false, the others read again and marked Superseded. A file
// that no longer reads as it did is left out. `row` returns false to stop;
// false when it did.
bool ForEachFleetResult(const FleetReport& fleet, const CompatibilityDatabase& database, const FleetSettings& settings,
                        const std::function<bool(const FleetMachine&)>& row);

// Marks every result but the newest of each machine Superseded and returns how
// many it marked. A machine is its device id, else its host (letter case aside,
// as Windows compares computer names); a result with neither, and every mock
// machine, is a machine of its own. Mock runs of a machine are kept apart from
// its real results: the newest of each kind stays. Newest: the greatest Time,
// then the later file by FleetFileIsLater, so equal times still give one answer.
std::size_t MarkSuperseded(std::vector<FleetMachine>& machines);

// Whether `a` names a later file than `b`: a report folder names the files of one
// computer in one second "<host>-<time>.json", then "-2.json", "-3.json", ...,
// so a number before the extension counts as a number (the plain name as 1);
// otherwise the path's text decides.
bool FleetFileIsLater(std::string_view a, std::string_view b);

// The files ReadFleet reads, in its order: each input file as given, each
// folder searched recursively for *.json, *.html and *.htm (names sorted),
// without the `settings.Exclude` files. An input that does not exist, or a
// folder not read completely, goes to `skipped`.
std::vector<std::filesystem::path> FindFleetFiles(const std::vector<std::filesystem::path>& inputs,
                                                  const FleetSettings& settings, std::vector<FleetSkipped>& skipped);
// The same, as the paths' text.
std::vector<FleetPath> FindFleetFileNames(const std::vector<std::filesystem::path>& inputs,
                                          const FleetSettings& settings, std::vector<FleetSkipped>& skipped);

// Whether a found file is read as a saved results page (*.html, *.htm).
bool IsSavedPageFile(const std::filesystem::path& file);

// The JSON document of a file's content: the whole of it, or for a saved page
// the results between its markers. False with `reason` for a binary file or a
// page without results.
bool FleetDocument(std::string_view content, bool page, std::string_view& json, std::string& reason);

// The machine a document describes (a mock machine, or the machine a results
// file records), read as `rigscout --mock` reads it, and what a results file
// records beside it. False with `reason` in the words `rigscout --mock` uses.
bool ReadMachineDescription(std::string_view json, CompatReport& machine, RecordedResults& recorded,
                            std::string& reason);

// What the page shows above the table.
struct FleetCount {
    std::string Name;
    std::size_t Machines = 0;
};
// Only results not superseded count, and mock runs only in MockRuns.
struct FleetSummary {
    std::size_t Machines = 0;
    std::size_t MockRuns = 0;
    std::array<std::size_t, kVerdictCount> Overall{};  // machines per overall verdict, by VerdictIndex
    // Machines per category and verdict (index: CompatResult value).
    std::array<std::array<std::size_t, kVerdictCount>, kFleetCategories> PerCategory{};
    std::vector<std::size_t> HeldBackOrder;  // categories, most machines held back (FAIL or UNKNOWN) first
    std::vector<FleetCount> Adapters;        // blocking components, most common first
    std::vector<FleetCount> Processors;
    std::vector<FleetCount> Drivers;
    // Machines by the most far-reaching class they have (RemediationReach order),
    // index: the Remediation value; machines not PASS without any class apart.
    std::array<std::size_t, kRemediationCount> ByRemediation{};
    std::size_t WithoutRemediation = 0;
    // Of the machines counted under the new-part class, how many need one in each category.
    std::array<std::size_t, kFleetCategories> PartsNeeded{};
};
FleetSummary SummarizeFleet(const FleetReport& fleet, std::size_t topCount = 10);

// How far a class reaches, for counting a machine once: a driver update (0), a
// setting, a system update, a new part, a new PC (4).
int RemediationReach(Remediation r);

// The self-contained page: no file, script or font from elsewhere.
std::string WriteFleetHtml(const FleetReport& fleet);

// One row per result read, superseded ones and mock runs marked in their own
// columns, the time as ISO 8601 UTC ("2026-12-18T02:15:30Z"; empty when not
// known), for spreadsheets: UTF-8 with a byte-order mark, one header row, RFC 4180 quoting,
// CR LF line ends; a text cell beginning with = + - @ (or a tab or CR) gets a
// leading apostrophe so it is never read as a formula.
std::string WriteFleetCsv(const FleetReport& fleet, char separator = ',');
// The same CSV for every result ReadFleet read (ForEachFleetResult), written
// out as it comes; false when `out` failed.
bool StreamFleetCsv(const FleetReport& fleet, const CompatibilityDatabase& database, const FleetSettings& settings,
                    char separator, std::ostream& out);

}  // namespace Reports
}  // namespace HVX
