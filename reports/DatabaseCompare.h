#pragma once
// What a new requirements database changes before it ships: the entries, list
// by list, and for a set of machines (read as the fleet reads them) every
// verdict that moves, with the entries that moved it. Every machine is judged
// again under both databases by the product's own checker.

#include "compat/CompatibilityDatabase.h"
#include "compat/DatabaseSchema.h"
#include "reports/Fleet.h"
#include "compat/Rules.h"
#include "machine/CompatReport.h"
#include "machine/MachineProbe.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace HVX {
namespace Reports {

using Compat::CompatibilityDatabase;
using Compat::CompatResult;
using Compat::DatabaseEntryRef;
using Compat::DatabaseSerial;
using Compat::kVerdictCount;
using Compat::MachineProbe;

enum class EntryChangeKind { Added, Removed, Moved, Changed };

// An entry is the same entry in both databases when its identifying fields
// are: processors all their fields, USB controllers vendor, PID and OS,
// adapters vendor, PID and revision. The other fields can change.
struct DatabaseEntryChange {
    EntryChangeKind Kind = EntryChangeKind::Added;
    DatabaseEntryRef Old;  // not for Added
    DatabaseEntryRef New;  // not for Removed
    std::string Entry;     // the identifying fields, e.g. "vendor 8086 (Intel), PID 8D31, OS WIN_10"
    std::string Fields;    // Changed, and Moved when they changed too: "MinDriver 4.0.4.51 -> 4.0.4.60"
};

struct DatabaseDiff {
    // By list in document order (a move under the list it moved to), then position.
    std::vector<DatabaseEntryChange> Changes;
    DatabaseSerial OldSerial;
    DatabaseSerial NewSerial;
};

DatabaseDiff DiffDatabases(const CompatibilityDatabase& oldDatabase, const CompatibilityDatabase& newDatabase);

// Both Serials on one line, warning when NEW's is not higher; then the changes
// list by list, or a line saying there are none.
std::string WriteDatabaseDiffText(const DatabaseDiff& diff, const std::string& oldLabel, const std::string& newLabel);

// An entry that one database matched on the machine and the other did not.
struct VerdictCause {
    std::size_t Category = 0;     // FleetCategory
    bool MatchedUnderOld = true;  // false: matched under NEW only
    DatabaseEntryRef Entry;       // in the database that matched it
    std::string Text;             // "VideoCardWhiteList[40] \"...\" (10DE:1B06, any revision)"
    std::string Change;           // what the diff says of the entry: "added", "moved to ...", "unchanged", ...
};

struct ComparedMachine {
    std::string Id;    // the device id, or the file name, as the fleet names it
    std::string File;  // the path as found, UTF-8
    std::string Cpu;
    std::string Adapter;
    std::array<CompatResult, kFleetCategories> Old{};
    std::array<CompatResult, kFleetCategories> New{};
    CompatResult OldOverall = CompatResult::UNKNOWN;
    CompatResult NewOverall = CompatResult::UNKNOWN;
    std::vector<VerdictCause> Causes;
};

struct CompareSettings {
    FleetSettings Files;  // size limit and files not to read (DatabaseLabel unused)
    std::string OldLabel;
    std::string NewLabel;
    // Answers for what the file does not record (the hybrid-graphics check of
    // a mock adapter, readiness); the platform's probe when empty.
    std::shared_ptr<MachineProbe> Probe;
};

// Machines by verdict under OLD (first index) and under NEW, by VerdictIndex.
using VerdictMoves = std::array<std::array<std::size_t, kVerdictCount>, kVerdictCount>;

struct CompareReport {
    std::string OldLabel;
    std::string NewLabel;
    DatabaseDiff Diff;
    std::size_t MachinesRead = 0;
    std::vector<ComparedMachine> Changed;  // in the order the files were found
    std::vector<FleetSkipped> Skipped;
    // Machines by verdict under OLD and under NEW (index: CompatResult value),
    // every machine read counted once.
    VerdictMoves OverallMoves{};
    std::array<VerdictMoves, kFleetCategories> CategoryMoves{};
};

// Reads every file as ReadFleet finds them and judges each machine under both
// databases. A results file or saved page is judged from the machine it
// records, its recorded verdicts unread; where it records the hybrid-graphics
// result of an adapter, that result stands, since this PC cannot repeat it.
// Never throws and never stops early.
CompareReport CompareOnMachines(const std::vector<std::filesystem::path>& inputs,
                                const CompatibilityDatabase& oldDatabase, const CompatibilityDatabase& newDatabase,
                                const CompareSettings& settings);

// The entry changes, the verdict moves and every machine that changed.
std::string WriteCompareText(const CompareReport& report);

// In the fleet page's style: self-contained, the machine table sortable.
std::string WriteCompareHtml(const CompareReport& report);

// One row per machine whose verdict changes, in the fleet CSV's conventions.
std::string WriteCompareCsv(const CompareReport& report, char separator = ',');

}  // namespace Reports
}  // namespace HVX
