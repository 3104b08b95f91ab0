/*
 * Turns a list of files and folders into one result per machine, then counts those results. Each
 * file found is read whole, cut down to its JSON and parsed once; recorded verdicts are taken as
 * they stand, and a document without them is judged against the given database. ReadFleet keeps
 * the newest result of each machine in memory and the path of each file it could read.
 * ForEachFleetResult later reads the superseded files again from those paths, so it needs the
 * Files, Machines and Order values as ReadFleet left them. A file that cannot be used goes to the
 * skipped list with a reason, and the run goes on.
 */
#include "reports/Fleet.h"

#include "compat/CompatChecker.h"
#include "machine/FileRead.h"
#include "machine/MockMachine.h"
#include "machine/TextConvert.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace HVX {
namespace Reports {

using namespace Compat;

namespace {

const char kBeginMarker[] = "// BEGIN_JSON_SERIALIZED_RESULTS";
const char kEndMarker[] = "// END_JSON_SERIALIZED_RESULTS";

// Why a text does not parse, in the fleet's words.
std::string ParseFailure(const MockMachineStatus& status, std::size_t size)
{
    if (status.Failure == MockMachineFailure::TooDeep)
        return "nested too deeply (more than " + std::to_string(MockMachineMaxDepth) + " levels)";
    // Must come before the offset test: in an empty file offset 0 is already at size 0, which
    // would be reported as truncated.
    if (status.Failure == MockMachineFailure::Empty)
        return "empty file";
    // An error at or past the last byte means the parser ran out of text, so the file was cut
    // short rather than malformed.
    if (status.Offset >= size)
        return "truncated: " + status.Error;
    return "not valid JSON: " + status.Error + " (at offset " + std::to_string(status.Offset) + ")";
}

// The machine of a document and what it records, read once; false with
// `reason` when the text does not parse.
bool ReadDocument(std::string_view json, bool validateUtf8, CompatReport& machine, RecordedResults& recorded,
                  MockMachineStatus& status, std::string& reason)
{
    // One parse fills both the machine and what the document records. True means only that the
    // text parsed; whether it describes a usable machine is left in `status`, which the callers
    // check for themselves.
    machine = LoadMockMachine(json, &status, &recorded, validateUtf8);
    if (!status.ParseFailed)
        return true;
    reason = ParseFailure(status, json.size());
    return false;
}

// Casts without a check, so the caller must already have held the value to the range from 0 to
// UNKNOWN, as ReadFleetMachine does.
CompatResult AsVerdict(int64_t v)
{
    return static_cast<CompatResult>(static_cast<int32_t>(v));
}

std::string WideName(const std::shared_ptr<const CpuInfo>& cpu)
{
    return cpu ? WideToUtf8(cpu->Name) : std::string();
}

// Copies a fresh judgement into the fleet's form. Without a matched adapter the adapter fields
// keep the defaults of `m`, so `m` should be newly made.
void FromReport(const CompatReport& r, FleetMachine& m)
{
    m.Results[kFleetOs] = r.OsResult;
    m.Results[kFleetRam] = r.RamResult;
    m.Results[kFleetUsb] = r.UsbResult;
    m.Results[kFleetCpu] = r.CpuResult;
    m.Results[kFleetGraphics] = r.VideoCardResult;
    m.Overall = r.OverallResult;
    m.RamMb = r.RamMb;
    m.Os = WideToUtf8(r.Os.Name);
    m.Cpu = WideName(r.MatchedCpu);
    if (r.MatchedVideoCard) {
        m.Adapter = WideToUtf8(r.MatchedVideoCard->Name);
        m.Driver = WideToUtf8(r.MatchedVideoCard->DriverVersion);
        m.AdapterVendorId = r.MatchedVideoCard->VendorId;
        m.DriverAccepted = r.MatchedVideoCard->IsDriverCompatible;
    }
}

// File times to seconds since 1970: C++17 has no conversion between the two
// clocks, so one reading of both nows gives the offset, the same for every file
// of a run, which keeps their order.
class FileTimes {
public:
    std::int64_t Seconds(std::filesystem::file_time_type t) const
    {
        using namespace std::chrono;
        // A file written 90 seconds before fileNow_ comes out as sysNow_ less 90 seconds. The
        // difference is converted to the system clock's unit first, because the two clocks may
        // tick in different units.
        return duration_cast<seconds>(
                   (sysNow_ + duration_cast<system_clock::duration>(t - fileNow_)).time_since_epoch())
            .count();
    }

private:
    std::filesystem::file_time_type fileNow_ = std::filesystem::file_time_type::clock::now();
    std::chrono::system_clock::time_point sysNow_ = std::chrono::system_clock::now();
};

// Machines are told apart by device id, else host (letter case aside, as
// Windows compares computer names); device ids and host names are kept apart,
// so a host called like some device id is another machine. A mock run is
// another machine too, so a test on a PC never replaces the PC's real result.
// None: a machine of its own.
std::optional<std::string> MachineKey(const FleetMachine& m)
{
    // Two mock descriptions are never taken for the same machine, even when their contents are
    // equal.
    if (m.Source == FleetSource::Mock)
        return std::nullopt;
    // The prefixes keep the kinds apart: a real run with device id "pc1" gives "rdpc1", a real run
    // on host "PC1" gives "rhpc1", and a mock run on that host "mhpc1".
    const std::string kind = m.MockRun ? "m" : "r";
    if (m.HasDeviceId)
        return kind + "d" + m.Id;
    if (!m.Host.empty())
        return kind + "h" + ToLowerAscii(m.Host);
    return std::nullopt;
}

// A strict order: equal times fall back to the file names, so the choice between two results does
// not depend on which was read first.
bool IsNewer(const FleetMachine& a, const FleetMachine& b)
{
    return a.Time != b.Time ? a.Time > b.Time : FleetFileIsLater(a.File, b.File);
}

// Only the path's extension is lowered, so `wanted` must hold lower-case extensions with their
// dot.
bool LowerExtensionIs(const std::filesystem::path& path, std::initializer_list<const char*> wanted)
{
    const std::string ext = ToLowerAscii(PathToUtf8(path.extension()));
    for (const char* w : wanted) {
        if (ext == w)
            return true;
    }
    return false;
}

}  // namespace

const char* FleetCategoryName(std::size_t category)
{
    // These must stand in the order of the kFleet category indices, since callers pass such an
    // index; one out of range gets an empty name.
    static const char* const names[kFleetCategories] = {"Operating system", "Memory", "USB", "Processor", "Graphics"};
    return category < kFleetCategories ? names[category] : "";
}

// On success `json` is a view into `content`, not a copy, so the caller must keep the content
// alive and unchanged while it uses the view.
bool FleetDocument(std::string_view content, bool page, std::string_view& json, std::string& reason)
{
    // Checked before the markers are looked for, so this reason wins for a page as well. UTF-16
    // text usually ends up here too, as its ASCII characters carry zero bytes.
    if (const void* nul = std::memchr(content.data(), '\0', content.size())) {
        reason =
            "binary file (a NUL byte at offset " + std::to_string(static_cast<const char*>(nul) - content.data()) + ")";
        return false;
    }
    json = content;
    if (page) {
        const std::size_t begin = content.find(kBeginMarker);
        // The last end marker is the page's own; a machine name may carry the text too.
        const std::size_t end = begin == std::string_view::npos ? begin : content.rfind(kEndMarker);
        // The two markers cannot overlap, so an end that is not before `begin` is also not before
        // the end of the begin marker, and the length computed below cannot wrap around.
        if (begin == std::string_view::npos || end == std::string_view::npos || end < begin) {
            reason = "no results between the page's JSON markers";
            return false;
        }
        const std::size_t from = begin + std::strlen(kBeginMarker);
        json = content.substr(from, end - from);
    }
    return true;
}

// Reads a document as a machine to be judged, whether or not it also records results. Unlike the
// fleet's own reading it does not ask for UTF-8 validation. When it fails, the outputs may already
// be partly filled, so they should be used only after true.
bool ReadMachineDescription(std::string_view json, CompatReport& machine, RecordedResults& recorded,
                            std::string& reason)
{
    MockMachineStatus status;
    if (!ReadDocument(json, false, machine, recorded, status, reason))
        return false;
    if (status.Valid)
        return true;
    // The words `rigscout --mock` uses for the same file.
    reason = "invalid mock machine file: " + status.Error;
    return false;
}

bool IsSavedPageFile(const std::filesystem::path& file)
{
    return LowerExtensionIs(file, {".html", ".htm"});
}

// Fills `m` from one file's content and expects it newly made, since fields the document lacks may
// keep their defaults. File, the fallback Id and a time taken from the file are added by
// ReadFleetFile, which knows the path.
bool ReadFleetMachine(std::string_view file, bool page, const CompatibilityDatabase& database, FleetMachine& m,
                      std::string& reason)
{
    std::string_view content;
    if (!FleetDocument(file, page, content, reason))
        return false;

    // The fleet takes no text that is not UTF-8: the page and CSV carry the names as they are.
    CompatReport machine;
    RecordedResults c;
    MockMachineStatus status;
    if (!ReadDocument(content, true, machine, c, status, reason))
        return false;
    // Such a text parses, for example a bare array or number, but has no fields to look up; it is
    // refused here before the missing verdicts would make it look like a mock machine.
    if (status.Failure == MockMachineFailure::RootNotObject) {
        reason = "the root of the document is not an object";
        return false;
    }

    // The presence of verdicts decides what the document is. A saved page must have them; another
    // file without them is taken as a machine description.
    if (!c.HasVerdicts()) {
        if (page) {
            reason = "the page's JSON carries no verdicts";
            return false;
        }
        // No verdicts: a mock machine, judged here with the database in use.
        if (!status.Valid) {
            reason = "invalid mock machine file: " + status.Error;
            return false;
        }
        const CompatReport judged = CompatChecker().Evaluate(database, &machine);
        FromReport(judged, m);
        m.Remediations = RemediationsOf(judged, database);
        m.DatabaseSerial = judged.DatabaseSerial;
        m.Source = FleetSource::Mock;
        return true;
    }
    // All verdicts are checked before any is used, so a document with some missing is refused
    // whole instead of giving a machine with gaps.
    for (std::size_t i = 0; i < c.Verdicts.size(); ++i) {
        if (!c.Verdicts[i]) {
            reason = std::string("results without a readable \"") + kRecordedVerdictKeys[i] + "\"";
            return false;
        }
        // The verdicts later serve as indices into the summary's counters, so a recorded 4 or -1
        // has to be stopped here.
        if (*c.Verdicts[i] < 0 || *c.Verdicts[i] > static_cast<int64_t>(CompatResult::UNKNOWN)) {
            reason = std::string("\"") + kRecordedVerdictKeys[i] + "\" is " + std::to_string(*c.Verdicts[i]) +
                     ", not a verdict (0-3)";
            return false;
        }
    }
    m.Overall = AsVerdict(*c.Verdicts[0]);
    // Verdicts[0] is the overall one, which is why category k is found at k + 1.
    for (std::size_t k = 0; k < kFleetCategories; ++k)
        m.Results[k] = AsVerdict(*c.Verdicts[k + 1]);
    // Clamped before narrowing, so 5000000000 becomes 2147483647 rather than some wrapped number;
    // -1 stands for an amount that was not recorded.
    m.RamMb = c.RamMb ? static_cast<int32_t>(std::clamp<int64_t>(*c.RamMb, INT32_MIN, INT32_MAX)) : -1;
    m.Os = c.OsName.value_or(std::string());
    m.Cpu = c.CpuName.value_or(std::string());
    m.Adapter = c.AdapterName.value_or(std::string());
    m.Driver = c.AdapterDriver.value_or(std::string());
    m.AdapterVendorId = static_cast<int32_t>(c.AdapterVendorId.value_or(0));
    // An unrecorded answer counts as accepted, so SummarizeFleet does not list the driver as a
    // problem on missing evidence.
    m.DriverAccepted = c.AdapterDriverAccepted.value_or(true);
    // An empty device id counts as none; otherwise all machines recorded with an empty id would
    // share one key and replace each other.
    m.HasDeviceId = c.DeviceId.has_value() && !c.DeviceId->empty();
    if (m.HasDeviceId)
        m.Id = *c.DeviceId;
    m.Host = c.Host.value_or(std::string());
    m.TimeRecorded = c.Timestamp.has_value();
    m.MockRun = c.Mock.value_or(false);
    if (c.Timestamp)
        m.Time = *c.Timestamp;
    m.Source = page ? FleetSource::SavedPage : FleetSource::Results;
    m.Database = c.Database.value_or(std::string());
    m.DatabaseSerial = c.DatabaseSerial;
    for (std::size_t k = 0; k < kFleetCategories; ++k) {
        if (c.Remediations[k])
            m.Remediations[k] = ParseRemediation(*c.Remediations[k]);
    }
    return true;
}

namespace {

// A file name's number before its extension: "PC-20261218T021530Z-10.json" is
// "PC-20261218T021530Z.json" and 10; a name without one is 1.
std::pair<std::string_view, std::uint32_t> NumberedName(std::string_view path, std::string& base)
{
    // The returned name is a view into either `path` or `base`, so both must outlive it. With no
    // number split off, `base` stays unused.
    const std::size_t dir = path.find_last_of("/\\");
    std::size_t dot = path.rfind('.');
    // A dot before the last separator belongs to a folder: in "v1.2/PC-10" the name has no
    // extension and the digits are looked for at its very end.
    if (dot == std::string_view::npos || (dir != std::string_view::npos && dot < dir))
        dot = path.size();
    std::size_t digits = dot;
    while (digits > 0 && path[digits - 1] >= '0' && path[digits - 1] <= '9')
        --digits;
    // Nine digits at most, so the number fits; a longer run is text.
    if (digits == dot || dot - digits > 9 || digits == 0 || path[digits - 1] != '-' || path[digits] == '0')
        return {path, 1};
    std::uint32_t number = 0;
    for (std::size_t i = digits; i < dot; ++i)
        number = number * 10 + static_cast<std::uint32_t>(path[i] - '0');
    base.assign(path.substr(0, digits - 1));
    base.append(path.substr(dot));
    return {base, number};
}

}  // namespace

// Puts "PC-10.json" after "PC-9.json", which a plain text comparison would reverse. Names with
// different bases compare as text, and so do equal numbers: "PC.json" and "PC-1.json" both count
// as 1, and the text decides.
bool FleetFileIsLater(std::string_view a, std::string_view b)
{
    std::string baseA, baseB;
    const auto [nameA, numberA] = NumberedName(a, baseA);
    const auto [nameB, numberB] = NumberedName(b, baseB);
    if (nameA != nameB)
        return a > b;
    return numberA != numberB ? numberA > numberB : a > b;
}

// Marks all but the newest result of each machine and returns how many it marked; the list keeps
// its order and length. Results without a key are never marked.
std::size_t MarkSuperseded(std::vector<FleetMachine>& machines)
{
    std::unordered_map<std::string, std::size_t> newest;
    std::size_t marked = 0;
    for (std::size_t i = 0; i < machines.size(); ++i) {
        const std::optional<std::string> k = MachineKey(machines[i]);
        if (!k)
            continue;
        const auto [it, first] = newest.emplace(*k, i);
        if (first)
            continue;
        // `it->second` must end up at the newest so far. With times 5, 9 and 7 for one machine,
        // the second result swaps in and index 0 is marked, then the third loses to index 1 and is
        // marked itself.
        std::size_t older = i;
        if (IsNewer(machines[i], machines[it->second]))
            std::swap(older, it->second);
        machines[older].Superseded = true;
        ++marked;
    }
    return marked;
}

namespace {

bool IsSeparator(std::filesystem::path::value_type c)
{
    return c == std::filesystem::path::preferred_separator || c == '/';
}

// Paths in std::filesystem::path's order (name by name, so "a/b" comes before
// "a-b/c") without making one: a path object holds each of its names apart,
// which at 100,000 files costs more than their text.
bool ComponentLess(const FleetPath& a, const FleetPath& b)
{
    // Both positions move on one name at a time, and a run of separators counts as one. For "a/b"
    // and "a-b/c" the names "a" and "a-b" decide, whereas comparing whole texts would put '-'
    // before '/'.
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        std::size_t endA = i, endB = j;
        while (endA < a.size() && !IsSeparator(a[endA]))
            ++endA;
        while (endB < b.size() && !IsSeparator(b[endB]))
            ++endB;
        const int c = a.compare(i, endA - i, b, j, endB - j);
        if (c != 0)
            return c < 0;
        i = endA;
        j = endB;
        while (i < a.size() && IsSeparator(a[i]))
            ++i;
        while (j < b.size() && IsSeparator(b[j]))
            ++j;
    }
    // With all shared names equal, the path that ends first comes first. Equal paths give false,
    // as std::sort requires of its comparison.
    return i >= a.size() && j < b.size();
}

}  // namespace

// Lists the files in the order of the inputs, each folder's files sorted among themselves. A file
// reached through two inputs is listed twice.
std::vector<FleetPath> FindFleetFileNames(const std::vector<std::filesystem::path>& inputs,
                                          const FleetSettings& settings, std::vector<FleetSkipped>& skipped)
{
    namespace fs = std::filesystem;
    std::vector<FleetPath> files;
    for (const auto& input : inputs) {
        std::error_code ec;
        const auto status = fs::status(input, ec);
        if (ec || !fs::exists(status)) {
            skipped.push_back({PathToUtf8(input), "no such file or folder"});
            continue;
        }
        // A file named directly is taken whatever its extension; the extension filter applies only
        // to what is found inside folders.
        if (!fs::is_directory(status)) {
            files.push_back(input.native());
            continue;
        }
        // Marks where this folder's files begin, so the sort below leaves the earlier inputs in
        // place.
        const std::size_t first = files.size();
        fs::recursive_directory_iterator it(input, fs::directory_options::skip_permission_denied, ec);
        // Stepping with increment(ec) reports a failure through `ec` instead of throwing. The loop
        // then ends, and the files found so far are kept beside a note in `skipped`.
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // Kept apart from `ec`, so an entry whose type cannot be read is passed over without
            // ending the walk of the folder.
            std::error_code typeError;
            if (it->is_regular_file(typeError) && LowerExtensionIs(it->path(), {".json", ".html", ".htm"}))
                files.push_back(it->path().native());
        }
        if (ec)
            skipped.push_back({PathToUtf8(input), "folder not read completely: " + ec.message()});
        std::sort(files.begin() + static_cast<std::ptrdiff_t>(first), files.end(), ComponentLess);
    }
    const auto excluded = [&](const FleetPath& name) {
        const fs::path file(name);
        return std::any_of(settings.Exclude.begin(), settings.Exclude.end(), [&](const fs::path& x) {
            std::error_code ec;
            // The file names are compared first because fs::equivalent has to ask the file system.
            // If it fails, it yields false and the file stays in the list.
            return x.filename() == file.filename() && fs::equivalent(x, file, ec);
        });
    };
    // Skipping this when nothing is excluded spares making a path object for every file.
    if (!settings.Exclude.empty())
        files.erase(std::remove_if(files.begin(), files.end(), excluded), files.end());
    files.shrink_to_fit();
    return files;
}

std::vector<std::filesystem::path> FindFleetFiles(const std::vector<std::filesystem::path>& inputs,
                                                  const FleetSettings& settings, std::vector<FleetSkipped>& skipped)
{
    const std::vector<FleetPath> names = FindFleetFileNames(inputs, settings, skipped);
    return std::vector<std::filesystem::path>(names.begin(), names.end());
}

namespace {

// One found file as a result: false with the reason to list it under.
bool ReadFleetFile(const std::filesystem::path& file, const CompatibilityDatabase& database,
                   const FleetSettings& settings, const FileTimes& fileTimes, std::string& content, FleetMachine& m,
                   std::string& reason)
{
    // `content` belongs to the caller and is used again for each file, so its memory need not be
    // allocated anew each time.
    if (ReadWholeFile(file, settings.MaxFileBytes, content, reason) != FileReadStatus::Ok)
        return false;
    if (!ReadFleetMachine(content, IsSavedPageFile(file), database, m, reason))
        return false;
    m.File = PathToUtf8(file);
    // The name shown falls back from device id to host to file name. HasDeviceId stays false, so
    // MachineKey does not take the fallback for a real id.
    if (!m.HasDeviceId)
        m.Id = m.Host.empty() ? PathToUtf8(file.filename()) : m.Host;
    if (m.Source == FleetSource::Mock)
        m.Database = settings.DatabaseLabel;
    // The file's write time stands in only for results that recorded none. If it cannot be read
    // either, Time keeps its default and the file is still used.
    if (!m.TimeRecorded && m.Source != FleetSource::Mock) {
        std::error_code ec;
        const auto written = std::filesystem::last_write_time(file, ec);
        if (!ec)
            m.Time = fileTimes.Seconds(written);
    }
    return true;
}

}  // namespace

FleetReport ReadFleet(const std::vector<std::filesystem::path>& inputs, const CompatibilityDatabase& database,
                      const FleetSettings& settings)
{
    FleetReport fleet;
    fleet.DatabaseLabel = settings.DatabaseLabel;
    fleet.MadeAt = settings.MadeAt;
    for (const auto& input : inputs)
        fleet.Inputs.push_back(PathToUtf8(input));
    std::vector<FleetPath> files = FindFleetFileNames(inputs, settings, fleet.Skipped);
    const FileTimes fileTimes;

    // Per machine only its newest result: memory follows the machines, not the files.
    std::unordered_map<std::string, std::size_t> newest;
    std::string content;
    for (auto& name : files) {
        const std::filesystem::path file(name);
        FleetMachine m;
        std::string reason;
        if (!ReadFleetFile(file, database, settings, fileTimes, content, m, reason)) {
            fleet.Skipped.push_back({PathToUtf8(file), reason});
            continue;
        }
        // Order is the file's index in fleet.Files, so it must be taken before the path is
        // appended. Skipped files get no index.
        m.Order = fleet.Files.size();
        fleet.Files.push_back(std::move(name));
        const std::optional<std::string> key = MachineKey(m);
        if (!key) {
            fleet.Machines.push_back(std::move(m));
            continue;
        }
        // The size is the slot the machine takes if its key is new. For a known key emplace
        // changes nothing, and `it` leads to the slot already held.
        const auto [it, first] = newest.emplace(*key, fleet.Machines.size());
        if (first) {
            fleet.Machines.push_back(std::move(m));
            continue;
        }
        // One of the two results is superseded whichever wins, so this counts before the
        // comparison.
        ++fleet.Superseded;
        // The newer result takes over the slot, so the indices in `newest` stay right, but it
        // brings its own Order. If files 0 and 2 are one machine and file 2 is newer, slot 0 now
        // holds Order 2; the sort below repairs that and must wait until `newest` is no longer
        // needed.
        if (IsNewer(m, fleet.Machines[it->second]))
            fleet.Machines[it->second] = std::move(m);
    }
    files = {};
    // The newest result stands where its own file was found.
    std::sort(fleet.Machines.begin(), fleet.Machines.end(),
              [](const FleetMachine& a, const FleetMachine& b) { return a.Order < b.Order; });
    fleet.MockRuns = static_cast<std::size_t>(
        std::count_if(fleet.Machines.begin(), fleet.Machines.end(), [](const FleetMachine& m) { return m.MockRun; }));
    return fleet;
}

// Calls `row` once per file in the order of fleet.Files, holding at most one superseded result in
// memory at a time. It returns false as soon as `row` does, and true when it reaches the end.
bool ForEachFleetResult(const FleetReport& fleet, const CompatibilityDatabase& database, const FleetSettings& settings,
                        const std::function<bool(const FleetMachine&)>& row)
{
    const FileTimes fileTimes;
    std::string content;
    auto kept = fleet.Machines.begin();
    for (std::size_t i = 0; i < fleet.Files.size(); ++i) {
        // Walks Machines and Files side by side, which relies on Machines being sorted by Order.
        // With three files and kept orders 1 and 2, file 0 is read again and the other two come
        // from memory.
        while (kept != fleet.Machines.end() && kept->Order < i)
            ++kept;
        if (kept != fleet.Machines.end() && kept->Order == i) {
            if (!row(*kept))
                return false;
            continue;
        }
        FleetMachine m;
        std::string reason;
        // A file that can no longer be read since the fleet was made gives no row and does not
        // stop the walk.
        if (!ReadFleetFile(std::filesystem::path(fleet.Files[i]), database, settings, fileTimes, content, m, reason))
            continue;
        m.Order = i;
        m.Superseded = true;
        if (!row(m))
            return false;
    }
    return true;
}

// Ranks remediations by how much has to change, so that SummarizeFleet can pick the largest one a
// machine needs. The numbers matter only in comparison with each other.
int RemediationReach(Remediation r)
{
    switch (r) {
    case Remediation::Driver: return 0;
    case Remediation::Setting: return 1;
    case Remediation::System: return 2;
    case Remediation::Part: return 3;
    case Remediation::NewPC: return 4;
    }
    return 0;
}

FleetSummary SummarizeFleet(const FleetReport& fleet, std::size_t topCount)
{
    FleetSummary s;
    std::map<std::string, std::size_t> adapters, processors, drivers;
    auto blocking = [](CompatResult r) { return r == CompatResult::FAIL || r == CompatResult::UNKNOWN; };
    for (const auto& m : fleet.Machines) {
        if (m.Superseded)
            continue;
        // Mock runs are counted here and nowhere else in the summary, so they do not shift the
        // verdict, adapter or remediation counts.
        if (m.MockRun) {
            ++s.MockRuns;
            continue;
        }
        ++s.Machines;
        // Recorded verdicts are checked when read; a machine judged here has one of the four.
        ++s.Overall[VerdictIndex(m.Overall)];
        for (std::size_t k = 0; k < kFleetCategories; ++k)
            ++s.PerCategory[k][VerdictIndex(m.Results[k])];
        // An adapter is listed only where graphics holds the machine back, and its driver only
        // where that was not accepted as well.
        if (blocking(m.Results[kFleetGraphics])) {
            ++adapters[m.Adapter.empty() ? "(no adapter)" : m.Adapter];
            if (!m.DriverAccepted && !m.Adapter.empty())
                ++drivers[(m.Driver.empty() ? std::string("(none)") : m.Driver) + " — " + m.Adapter];
        }
        if (blocking(m.Results[kFleetCpu]))
            ++processors[m.Cpu.empty() ? "(no processor)" : m.Cpu];
        // Each machine counts under one remediation, the farthest-reaching: one that needs a
        // driver and a part is counted under Part alone.
        std::optional<Remediation> reach;
        for (const auto& r : m.Remediations) {
            if (r && (!reach || RemediationReach(*r) > RemediationReach(*reach)))
                reach = r;
        }
        if (reach) {
            ++s.ByRemediation[static_cast<std::size_t>(*reach)];
            // The condition on `reach` keeps this to machines that a part would settle. Two
            // categories needing parts add to both counters, while a machine that needs a new PC
            // adds to neither.
            for (std::size_t k = 0; *reach == Remediation::Part && k < kFleetCategories; ++k)
                s.PartsNeeded[k] += m.Remediations[k] == Remediation::Part ? 1 : 0;
        } else if (m.Overall != CompatResult::PASS) {
            ++s.WithoutRemediation;
        }
    }
    auto top = [](const std::map<std::string, std::size_t>& counts, std::size_t limit) {
        std::vector<FleetCount> list;
        for (const auto& [name, n] : counts)
            list.push_back({name, n});
        // The map hands out names in order and the sort is stable, so ties stay sorted by name: A
        // 3, B 3, C 5 becomes C, A, B. Cutting to the limit afterwards therefore gives the same
        // list on each run.
        std::stable_sort(list.begin(), list.end(),
                         [](const FleetCount& a, const FleetCount& b) { return a.Machines > b.Machines; });
        if (list.size() > limit)
            list.resize(limit);
        return list;
    };
    s.Adapters = top(adapters, topCount);
    s.Processors = top(processors, topCount);
    s.Drivers = top(drivers, topCount);
    for (std::size_t k = 0; k < kFleetCategories; ++k)
        s.HeldBackOrder.push_back(k);
    auto heldBack = [&s](std::size_t k) {
        return s.PerCategory[k][VerdictIndex(CompatResult::FAIL)] +
               s.PerCategory[k][VerdictIndex(CompatResult::UNKNOWN)];
    };
    // Categories that hold back equally many machines keep their index order, again because the
    // sort is stable.
    std::stable_sort(s.HeldBackOrder.begin(), s.HeldBackOrder.end(),
                     [&](std::size_t a, std::size_t b) { return heldBack(a) > heldBack(b); });
    return s;
}

}  // namespace Reports
}  // namespace HVX
