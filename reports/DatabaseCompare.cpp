/*
 * Compares two requirements databases entry by entry, judges recorded machines under both, and
 * writes the outcome as text, an HTML page or CSV. Each entry becomes a view with an identity, a
 * label and the fields that may change, and the diff pairs views by identity. CompareOnMachines
 * builds views and diff once, indexes the changes by their place in either database, then
 * evaluates each machine twice and keeps those with a category verdict that differs, along with
 * the entries that explain it. The writers work from the finished report and judge nothing
 * themselves.
 */
#include "reports/DatabaseCompare.h"

#include "compat/CompatChecker.h"
#include "reports/Csv.h"
#include "reports/PageFrame.h"
#include "machine/FileRead.h"
#include "machine/MockMachine.h"
#include "machine/TextConvert.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

namespace HVX {
namespace Reports {

using namespace Compat;

namespace {

namespace K = DatabaseKey;

// Far more than a maker publishes between two databases it compares.
constexpr std::int64_t kMaxSerialStep = 1000;

// Four digits is a minimum width: 4098 gives 1002, while a negative value keeps its bit pattern
// and prints eight digits, -1 as FFFFFFFF. Callers for which -1 means "any" test for it first.
std::string Hex4(int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

std::string Ref(const DatabaseEntryRef& ref)
{
    return std::string(ListName(ref.List)) + "[" + std::to_string(ref.Index) + "]";
}

// An entry as the comparison sees it: the fields that make it the same entry
// in both databases, a label for people, and the fields that may change.
struct EntryView {
    std::string Identity;
    std::string Label;
    // Compared by position, so each Describe has to fill its fields in a fixed order. The name is
    // a bare pointer and must outlive the view.
    std::vector<std::pair<const char*, std::string>> Fields;
};

std::string VendorText(int32_t vendorId)
{
    if (vendorId == 0)
        return "vendor not in the map";
    return "vendor " + Hex4(vendorId) + " (" + VendorLabel(vendorId) + ")";
}

// Provider and minimum version stay out of the Identity, so raising a minimum reads as one changed
// entry and not as a removal plus an addition. The OS goes in as its number, which stays distinct
// even where DatabaseOsToken gives no word; the label then falls back to "code" and that number.
EntryView Describe(const UsbRequirement& e)
{
    EntryView v;
    const std::string pid = e.ProductId == -1 ? std::string(DatabaseAnyWord) : Hex4(e.ProductId);
    const std::string os = DatabaseOsToken(e.Os);
    v.Identity = Hex4(e.VendorId) + ":" + pid + ":" + std::to_string(static_cast<int32_t>(e.Os));
    v.Label = VendorText(e.VendorId) + ", PID " + pid + ", OS " +
              (os.empty() ? "code " + std::to_string(static_cast<int32_t>(e.Os)) : os);
    v.Fields = {{K::DriverProvider, "\"" + WideToUtf8(e.DriverProviderName) + "\""},
                {K::MinDriver, e.DriverVersion.ToString()}};
    return v;
}

// The name is a field and not part of the Identity, so a renamed adapter is still the same entry.
// The revision is decimal in the Identity and hexadecimal in the label: vendor 1002, product 67DF,
// revision 199 has the Identity 1002:67DF:199 and is shown as revision 00C7. 255 stands for any
// revision.
EntryView Describe(const VideoCardInfo& e)
{
    EntryView v;
    const std::string pid = e.ProductId == -1 ? std::string(DatabaseAnyWord) : Hex4(e.ProductId);
    const std::string rev = e.SubsysRevId == 255 ? std::string("any revision") : "revision " + Hex4(e.SubsysRevId);
    v.Identity = Hex4(e.VendorId) + ":" + pid + ":" + std::to_string(e.SubsysRevId);
    v.Label =
        "\"" + WideToUtf8(e.Name) + "\" (" +
        (e.VendorId == 0 ? std::string("vendor not in the map") : VendorLabel(e.VendorId) + " " + Hex4(e.VendorId)) +
        ":" + pid + ", " + rev + ")";
    v.Fields = {{K::Name, "\"" + WideToUtf8(e.Name) + "\""}, {K::MinVRamMb, std::to_string(e.VRamMb)}};
    return v;
}

// All that is read here goes into the Identity and Fields stays empty, so a processor entry can be
// added, removed or moved but is never reported as changed. Editing its flags shows as a removal
// and an addition.
EntryView Describe(const CpuRequirement& e)
{
    EntryView v;
    const std::string key = std::string(K::CoreType) + " " + std::to_string(e.CoreType) + ", " + K::Generation + " " +
                            std::to_string(e.Generation) + ", " + K::PerfTag + " " + std::to_string(e.PerfTag) + ", " +
                            K::Flags + " \"" + WideToUtf8(e.Flags) + "\"";
    // With a name present, an all-zero key is left out of the label. Without one, the key is the
    // label whatever it holds, so the label is not blank.
    const bool hasKey = e.CoreType != 0 || e.Generation != 0 || e.PerfTag != 0 || !e.Flags.empty();
    v.Identity = WideToUtf8(e.NameSubStr) + "\n" + key;
    if (e.NameSubStr.empty())
        v.Label = key;
    else
        v.Label = "\"" + WideToUtf8(e.NameSubStr) + "\"" + (hasKey ? "; " + key : std::string());
    return v;
}

// Order and count are kept, so view i describes entry i; the indexes in DatabaseEntryRef rely on
// that.
template <typename Record>
std::vector<EntryView> ViewsOf(const std::vector<Record>& list)
{
    std::vector<EntryView> views;
    views.reserve(list.size());
    for (const auto& e : list)
        views.push_back(Describe(e));
    return views;
}

// Every list of one database as views, indexed by DatabaseList (the vendor maps stay empty).
using DatabaseViews = std::array<std::vector<EntryView>, kDatabaseListCount>;

DatabaseViews ViewsOf(const CompatibilityDatabase& db)
{
    DatabaseViews v;
    for (const ListShape& shape : DatabaseShapes()) {
        auto& views = v[static_cast<std::size_t>(shape.List)];
        switch (shape.Family) {
        case ListFamily::Usb: views = ViewsOf(UsbList(db, shape.List)); break;
        case ListFamily::VideoCard: views = ViewsOf(VideoCardList(db, shape.List)); break;
        case ListFamily::Cpu: views = ViewsOf(CpuList(db, shape.List)); break;
        case ListFamily::VendorMap: break;
        }
    }
    return v;
}

// Nothing is checked: the ref must come from the same database as the views. An OLD ref looked up
// in NEW's views would name another entry or run past the end of the list.
const EntryView& ViewAt(const DatabaseViews& views, const DatabaseEntryRef& ref)
{
    return views[static_cast<std::size_t>(ref.List)][ref.Index];
}

// "MinDriver 4.0.4.51 -> 4.0.4.60", the fields that differ; empty when none.
std::string FieldChanges(const EntryView& before, const EntryView& after)
{
    std::string text;
    for (std::size_t i = 0; i < before.Fields.size() && i < after.Fields.size(); ++i) {
        if (before.Fields[i].second == after.Fields[i].second)
            continue;
        if (!text.empty())
            text += "; ";
        text += std::string(before.Fields[i].first) + " " + before.Fields[i].second + " -> " + after.Fields[i].second;
    }
    return text;
}

// Works family by family in two passes. The first pairs entries of equal Identity inside each
// list. The second takes what is left over in the whole family and joins a departure from one list
// with an arrival in another as a single move. Keeping families apart stops a USB Identity from
// pairing with a graphics one of the same text.
DatabaseDiff Diff(const DatabaseViews& oldViews, const DatabaseViews& newViews)
{
    DatabaseDiff diff;
    for (ListFamily family : {ListFamily::Usb, ListFamily::VideoCard, ListFamily::Cpu}) {
        std::vector<DatabaseEntryRef> removed, added;
        for (const ListShape& shape : DatabaseShapes()) {
            if (shape.Family != family)
                continue;
            const DatabaseList list = shape.List;
            const auto& before = oldViews[static_cast<std::size_t>(list)];
            const auto& after = newViews[static_cast<std::size_t>(list)];
            // Repeated entries pair up in order, so a copy that went away is one removal.
            std::map<std::string_view, std::deque<std::size_t>> waiting;
            // The map's keys are views of the Identity strings in `before`, which stay put
            // meanwhile. Each queue holds the places of equal entries in rising order: with the
            // same entry at 0 and 2 in OLD and once in NEW, place 0 is paired and place 2 is left
            // as the removal.
            for (std::size_t i = 0; i < before.size(); ++i)
                waiting[before[i].Identity].push_back(i);
            for (std::size_t j = 0; j < after.size(); ++j) {
                auto it = waiting.find(after[j].Identity);
                if (it == waiting.end() || it->second.empty()) {
                    added.push_back({list, j});
                    continue;
                }
                const std::size_t i = it->second.front();
                it->second.pop_front();
                const std::string fields = FieldChanges(before[i], after[j]);
                // A pair that differs only in its place is dropped, so reordering a list reports
                // nothing.
                if (!fields.empty())
                    diff.Changes.push_back({EntryChangeKind::Changed, {list, i}, {list, j}, after[j].Label, fields});
            }
            for (const auto& [identity, indexes] : waiting) {
                for (std::size_t i : indexes)
                    removed.push_back({list, i});
            }
        }
        // An entry that left one list of the family and arrived in another moved.
        std::vector<bool> used(added.size(), false);
        for (const auto& r : removed) {
            const EntryView& before = ViewAt(oldViews, r);
            bool moved = false;
            for (std::size_t a = 0; a < added.size() && !moved; ++a) {
                const EntryView& after = ViewAt(newViews, added[a]);
                // The first free arrival wins, and `used` keeps one arrival from explaining two
                // departures: if an entry left two lists and turned up in one other, the first
                // departure is a move and the second a removal. A move also carries any field
                // changes.
                if (used[a] || added[a].List == r.List || after.Identity != before.Identity)
                    continue;
                used[a] = true;
                moved = true;
                diff.Changes.push_back({EntryChangeKind::Moved, r, added[a], after.Label, FieldChanges(before, after)});
            }
            if (!moved)
                diff.Changes.push_back({EntryChangeKind::Removed, r, {}, before.Label, std::string()});
        }
        for (std::size_t a = 0; a < added.size(); ++a) {
            if (!used[a])
                diff.Changes.push_back(
                    {EntryChangeKind::Added, {}, added[a], ViewAt(newViews, added[a]).Label, std::string()});
        }
    }
    // Sorts by where an entry stands in NEW, or for a removal where it stood in OLD. Since those
    // indexes count in different databases, a removal at 3 and an addition at 3 of the same list
    // can tie, and the kind then decides.
    auto place = [](const DatabaseEntryChange& c) {
        const DatabaseEntryRef& at = c.Kind == EntryChangeKind::Removed ? c.Old : c.New;
        return std::make_tuple(static_cast<int>(at.List), at.Index, static_cast<int>(c.Kind));
    };
    std::stable_sort(diff.Changes.begin(), diff.Changes.end(),
                     [&](const DatabaseEntryChange& a, const DatabaseEntryChange& b) { return place(a) < place(b); });
    return diff;
}

// ---- the machine as its file records it ---------------------------------------

// Hybrid-graphics answers come from the file where it has them, since this PC
// cannot repeat another machine's query; everything else the file does not
// record comes from this PC, as for `rigscout --mock`.
class RecordedMachineProbe : public MachineProbe {
public:
    explicit RecordedMachineProbe(std::shared_ptr<MachineProbe> platform) : platform_(std::move(platform)) {}

    // A file's adapters carry no LUID (it is local to the machine that wrote
    // it), so each gets its place in the list as one; the answer recorded for
    // an adapter is then found whatever order the rules ask in.
    void Replay(CompatReport& machine, const std::vector<std::optional<HybridGraphicsStatus>>& recorded)
    {
        // Numbering starts at 1, so the first adapter gets LowPart 1 and a zero LUID stands for no
        // recorded adapter.
        for (std::size_t i = 0; i < machine.VideoCardList.size(); ++i)
            machine.VideoCardList[i].LUID = AdapterLuid{static_cast<uint32_t>(i + 1), 0};
        // Only the address is kept, so `recorded` must live until the evaluations of this machine
        // are done. The next Replay replaces it.
        recorded_ = &recorded;
    }

    bool IsReady() const override { return platform_->IsReady(); }
    std::vector<CpuInfo> Processors() override { return platform_->Processors(); }
    std::vector<VideoCardInfo> GraphicsAdapters() override { return platform_->GraphicsAdapters(); }
    HybridGraphicsStatus QueryHybridGraphics(int32_t vendorId, AdapterLuid luid) override
    {
        // Undoes the numbering of Replay. A LowPart of 0 wraps round to the largest size_t, fails
        // the range check below and so goes to the platform.
        const std::size_t i = static_cast<std::size_t>(luid.LowPart) - 1;
        if (recorded_ && luid.HighPart == 0 && i < recorded_->size() && (*recorded_)[i])
            return *(*recorded_)[i];
        // The LUIDs handed out by Replay mean nothing to this PC, so the platform gets the vendor
        // and a default LUID instead.
        return platform_->QueryHybridGraphics(vendorId, AdapterLuid{});
    }
    std::vector<UsbController> UsbControllers() override { return platform_->UsbControllers(); }
    OsInfo OperatingSystem() override { return platform_->OperatingSystem(); }
    int32_t InstalledRamMb() override { return platform_->InstalledRamMb(); }

private:
    std::shared_ptr<MachineProbe> platform_;
    const std::vector<std::optional<HybridGraphicsStatus>>* recorded_ = nullptr;
};

// ---- the entries a machine matched ------------------------------------------

// The entries the rules matched on the part that decided one category.
const std::vector<DatabaseEntryRef>& MatchedEntries(std::size_t category, const CompatReport& judged)
{
    // Static because a reference to it is returned; the operating system and memory have no entry
    // lists to name.
    static const std::vector<DatabaseEntryRef> none;
    switch (category) {
    case kFleetUsb: return judged.UsbEntries;
    case kFleetCpu: return judged.CpuEntries;
    case kFleetGraphics: return judged.VideoCardEntries;
    default: return none;
    }
}

// Everything the comparison of one run holds fixed.
struct CompareContext {
    const CompatibilityDatabase& oldDatabase;
    const CompatibilityDatabase& newDatabase;
    DatabaseViews oldViews;
    DatabaseViews newViews;
    // Where each entry of either database went, for naming a cause.
    std::map<std::pair<DatabaseList, std::size_t>, const DatabaseEntryChange*> byOld, byNew;
};

// What the diff says of an entry of OLD (`inOld`) or of NEW.
std::string ChangeOfEntry(const CompareContext& ctx, const DatabaseEntryRef& ref, bool inOld)
{
    const auto& changes = inOld ? ctx.byOld : ctx.byNew;
    const auto it = changes.find({ref.List, ref.Index});
    // The diff uses each entry at most once per side, so one lookup settles it. An unchanged entry
    // can still be a cause, when it was matched under one database only.
    if (it == changes.end())
        return "unchanged";
    const DatabaseEntryChange& c = *it->second;
    switch (c.Kind) {
    case EntryChangeKind::Removed: return "removed";
    case EntryChangeKind::Added: return "added";
    case EntryChangeKind::Moved: return inOld ? "moved to " + Ref(c.New) : "moved from " + Ref(c.Old);
    default: return "changed: " + c.Fields;
    }
}

// The entries matched under one database and not the other (an entry kept
// in the same list by the same identity counts as the same entry); an entry
// already named for the category is not named twice.
void AddCauses(std::size_t category, const std::vector<DatabaseEntryRef>& underOld,
               const std::vector<DatabaseEntryRef>& underNew, const CompareContext& ctx, ComparedMachine& m)
{
    // Compares list and Identity, not the index, because an entry inserted earlier shifts those
    // after it: place 4 in OLD and place 5 in NEW can be the same entry. One that moved to another
    // list counts as different and can be named once for each side.
    auto contains = [](const std::vector<DatabaseEntryRef>& refs, const DatabaseViews& views, DatabaseList list,
                       const std::string& identity) {
        return std::any_of(refs.begin(), refs.end(), [&](const DatabaseEntryRef& r) {
            return r.List == list && ViewAt(views, r).Identity == identity;
        });
    };
    auto add = [&](bool underOldOnly, const DatabaseEntryRef& r, const EntryView& view) {
        // The side is part of the test because equal refs from OLD and NEW may point at different
        // entries.
        const bool named = std::any_of(m.Causes.begin(), m.Causes.end(), [&](const VerdictCause& c) {
            return c.Category == category && c.MatchedUnderOld == underOldOnly && c.Entry == r;
        });
        if (!named)
            m.Causes.push_back(
                {category, underOldOnly, r, Ref(r) + " " + view.Label, ChangeOfEntry(ctx, r, underOldOnly)});
    };
    for (const auto& r : underOld) {
        const EntryView& view = ViewAt(ctx.oldViews, r);
        if (!contains(underNew, ctx.newViews, r.List, view.Identity))
            add(true, r, view);
    }
    for (const auto& r : underNew) {
        const EntryView& view = ViewAt(ctx.newViews, r);
        if (!contains(underOld, ctx.oldViews, r.List, view.Identity))
            add(false, r, view);
    }
}

// How many parts (processors, adapters, controllers) a category judged, and
// whether a part's own verdict moved. The machine is the same under both
// databases, so its parts stand in the same order.
std::size_t PartCount(std::size_t category, const CompatReport& judged)
{
    switch (category) {
    case kFleetUsb: return judged.UsbControllerList.size();
    case kFleetCpu: return judged.CpuList.size();
    case kFleetGraphics: return judged.VideoCardList.size();
    default: return 0;
    }
}

// The range check also covers the operating system and memory, whose part count is 0, so the
// default case below is reached for graphics alone. It likewise keeps PartEntries from being asked
// for a part that one report lacks.
bool PartMoved(std::size_t category, const CompatReport& before, const CompatReport& after, std::size_t part)
{
    if (part >= PartCount(category, before) || part >= PartCount(category, after))
        return false;
    switch (category) {
    case kFleetUsb: return before.UsbControllerList[part].Compatibility != after.UsbControllerList[part].Compatibility;
    case kFleetCpu: return before.CpuList[part].Compatibility != after.CpuList[part].Compatibility;
    default: return before.VideoCardList[part].Compatibility != after.VideoCardList[part].Compatibility;
    }
}

// The entries the rules match on one part, asked of the rules' own lookups in
// the order the checker runs them. The report names only the deciding part's.
std::vector<DatabaseEntryRef> PartEntries(std::size_t category, const CompatReport& judged, std::size_t part,
                                          const CompatibilityDatabase& db)
{
    std::vector<DatabaseEntryRef> entries;
    switch (category) {
    case kFleetUsb: {
        const UsbController& c = judged.UsbControllerList[part];
        // Controllers below USB 2 are never looked up.
        if (c.UsbMajorVersion < 2)
            break;
        for (DatabaseList list : {DatabaseList::UsbBlack, DatabaseList::UsbMinSpec, DatabaseList::UsbWhite}) {
            const std::size_t i = FindUsbRequirement(c, judged.Os.Version, UsbList(db, list));
            if (i != kNoEntry)
                entries.push_back({list, i});
        }
        break;
    }
    case kFleetCpu: {
        // A copy, so the judged report stays as it is. JudgeCpu is run again for the matches it
        // records, and its verdict is not used.
        CpuInfo cpu = judged.CpuList[part];
        CpuListMatches matches;
        JudgeCpu(cpu, db, &matches);
        for (const auto& [list, index] :
             {std::pair{DatabaseList::CpuMinSpec, matches.MinSpec}, std::pair{DatabaseList::CpuWhite, matches.White},
              std::pair{DatabaseList::CpuBlack, matches.Black}}) {
            if (index != kNoEntry)
                entries.push_back({list, index});
        }
        break;
    }
    default: {
        const VideoCardInfo& adapter = judged.VideoCardList[part];
        for (DatabaseList list : {DatabaseList::VideoCardMinSpec, DatabaseList::VideoCardWhite}) {
            const std::vector<VideoCardInfo>& requirements = VideoCardList(db, list);
            // Gathers each entry that fits, where the USB and processor lookups above give at most
            // one per list.
            for (std::size_t i = 0; i < requirements.size(); ++i) {
                if (VideoCardEntryMatches(requirements[i], adapter))
                    entries.push_back({list, i});
            }
        }
        break;
    }
    }
    return entries;
}

// The deciding part's entries first; then those of every other part whose own
// verdict moved, since a verdict can move through a part that decided under
// neither database (a black-listed controller beside one that passes).
void AddCategoryCauses(std::size_t category, const CompatReport& before, const CompatReport& after,
                       const CompareContext& ctx, ComparedMachine& m)
{
    // Goes first so that the deciding part's entries head the list. If that part's own verdict
    // moved, the loop comes to it again, and AddCauses leaves out what is already named.
    AddCauses(category, MatchedEntries(category, before), MatchedEntries(category, after), ctx, m);
    for (std::size_t part = 0; part < PartCount(category, before); ++part) {
        if (PartMoved(category, before, after, part))
            AddCauses(category, PartEntries(category, before, part, ctx.oldDatabase),
                      PartEntries(category, after, part, ctx.newDatabase), ctx, m);
    }
}

// The order has to follow the fleet category numbers, since the results are indexed by them and
// labelled through FleetCategoryName.
std::array<CompatResult, kFleetCategories> Verdicts(const CompatReport& r)
{
    return {r.OsResult, r.RamResult, r.UsbResult, r.CpuResult, r.VideoCardResult};
}

std::string CauseLine(const VerdictCause& c)
{
    return c.Text + ": matched under " + (c.MatchedUnderOld ? "OLD" : "NEW") + " only (" + c.Change + ")";
}

std::string MoveText(CompatResult before, CompatResult after)
{
    return std::string(VerdictText(before)) + " -> " + VerdictText(after);
}

const char* ChangeWord(EntryChangeKind kind)
{
    switch (kind) {
    case EntryChangeKind::Added: return "added";
    case EntryChangeKind::Removed: return "removed";
    case EntryChangeKind::Moved: return "moved";
    default: return "changed";
    }
}

std::string Padded(std::string text, std::size_t width)
{
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

}  // namespace

// Diff sees only the views, which carry no Serial, so both Serials are filled in afterwards.
DatabaseDiff DiffDatabases(const CompatibilityDatabase& oldDatabase, const CompatibilityDatabase& newDatabase)
{
    DatabaseDiff diff = Diff(ViewsOf(oldDatabase), ViewsOf(newDatabase));
    diff.OldSerial = oldDatabase.Serial;
    diff.NewSerial = newDatabase.Serial;
    return diff;
}

std::string WriteDatabaseDiffText(const DatabaseDiff& diff, const std::string& oldLabel, const std::string& newLabel)
{
    std::string out = "OLD " + oldLabel + "\nNEW " + newLabel + "\n";
    // At most one warning follows. The allowed step is inclusive: from rank 12 to 1012 is exactly
    // 1000 and brings none, while 1013 does.
    out += std::string(DatabaseSerialMember) + ": OLD " + diff.OldSerial.Text() + ", NEW " + diff.NewSerial.Text();
    // Ranked as builds with the maker's key rank them: once they have taken OLD, a lower NEW is
    // refused, and an equal one leaves OLD able to come back in its place.
    if (diff.NewSerial.Rank() < diff.OldSerial.Rank())
        out += "; warning: NEW is not higher than OLD, and builds with the maker's key that have taken OLD refuse it";
    else if (diff.NewSerial.Rank() == diff.OldSerial.Rank())
        out += "; warning: NEW is not higher than OLD; raise it with every database published";
    // A leap is most often a slip (a date, an extra digit); once builds have taken NEW,
    // every later database must be numbered above it. NEW is higher here, so the
    // unsigned difference is exact however far apart the two are.
    else if (static_cast<std::uint64_t>(diff.NewSerial.Rank()) - static_cast<std::uint64_t>(diff.OldSerial.Rank()) >
             static_cast<std::uint64_t>(kMaxSerialStep))
        out += "; warning: NEW is more than " + std::to_string(kMaxSerialStep) +
               " above OLD, and builds with the maker's key that take it refuse every later database numbered below "
               "it";
    out += "\n";
    if (diff.Changes.empty())
        return out + "OLD and NEW hold the same entries.\n";
    for (const ListShape& shape : DatabaseShapes()) {
        const DatabaseList list = shape.List;
        std::size_t counts[4] = {0, 0, 0, 0};  // added, removed, moved in or out, changed
        std::string lines;
        for (const auto& c : diff.Changes) {
            // A move is listed under both lists it touches and counted in both headings, so the
            // headings can add up to more than the number of changes. The kind is tested first
            // because the missing side of an addition or removal is an empty ref whose list means
            // nothing.
            const bool here = (c.Kind != EntryChangeKind::Added && c.Old.List == list) ||
                              (c.Kind != EntryChangeKind::Removed && c.New.List == list);
            if (!here)
                continue;
            ++counts[static_cast<int>(c.Kind)];
            std::string line = "  " + Padded(ChangeWord(c.Kind), 8) + " ";
            switch (c.Kind) {
            case EntryChangeKind::Added: line += Ref(c.New); break;
            case EntryChangeKind::Removed:
            case EntryChangeKind::Changed: line += Ref(c.Old); break;
            case EntryChangeKind::Moved: line += Ref(c.Old) + " -> " + Ref(c.New); break;
            }
            line += "  " + c.Entry;
            if (!c.Fields.empty())
                line += ": " + c.Fields;
            lines += line + "\n";
        }
        // An untouched list gets no heading. The vendor maps end up here too, as the diff does not
        // cover them.
        if (lines.empty())
            continue;
        std::string heading;
        // Must keep the order of the EntryChangeKind values, which index `counts`.
        const char* words[4] = {"added", "removed", "moved", "changed"};
        for (int k = 0; k < 4; ++k) {
            if (counts[k])
                heading += (heading.empty() ? "" : ", ") + std::to_string(counts[k]) + " " + words[k];
        }
        out += std::string(shape.Name) + ": " + heading + "\n" + lines;
    }
    return out;
}

// Both verdicts of a machine come from the same recorded description and the same probe, so a
// difference is put down to the databases. A file that cannot be read or understood is added to
// Skipped with its reason, and the run goes on. The move tables count every machine judged;
// Changed holds just those with a category verdict that differs.
CompareReport CompareOnMachines(const std::vector<std::filesystem::path>& inputs,
                                const CompatibilityDatabase& oldDatabase, const CompatibilityDatabase& newDatabase,
                                const CompareSettings& settings)
{
    CompareReport report;
    report.OldLabel = settings.OldLabel;
    report.NewLabel = settings.NewLabel;
    // The views are built here and not through DiffDatabases because naming causes needs them
    // again for each changed machine. That is why the Serials are copied here as well.
    CompareContext ctx{oldDatabase, newDatabase, ViewsOf(oldDatabase), ViewsOf(newDatabase), {}, {}};
    report.Diff = Diff(ctx.oldViews, ctx.newViews);
    report.Diff.OldSerial = oldDatabase.Serial;
    report.Diff.NewSerial = newDatabase.Serial;
    // The maps keep the addresses of elements in the diff's change list, so it must be complete
    // and sorted by now and may not grow or be reordered while causes are being named.
    for (const auto& c : report.Diff.Changes) {
        if (c.Kind != EntryChangeKind::Added)
            ctx.byOld[{c.Old.List, c.Old.Index}] = &c;
        if (c.Kind != EntryChangeKind::Removed)
            ctx.byNew[{c.New.List, c.New.Index}] = &c;
    }

    const std::vector<std::filesystem::path> files = FindFleetFiles(inputs, settings.Files, report.Skipped);
    auto probe = std::make_shared<RecordedMachineProbe>(
        settings.Probe ? settings.Probe : std::shared_ptr<MachineProbe>(CreatePlatformProbe()));
    std::string content;
    for (const auto& file : files) {
        std::string reason;
        std::string_view json;
        CompatReport machine;
        RecordedResults recorded;
        // The steps run in this order and stop at the first that fails, so `reason` is the one
        // that step gave. `json` only borrows its text, so `content` must stay as it is until the
        // description has been parsed.
        if (ReadWholeFile(file, settings.Files.MaxFileBytes, content, reason) != FileReadStatus::Ok ||
            !FleetDocument(content, IsSavedPageFile(file), json, reason) ||
            !ReadMachineDescription(json, machine, recorded, reason)) {
            report.Skipped.push_back({PathToUtf8(file), reason});
            continue;
        }
        // Has to come before both evaluations, as it numbers the adapters in `machine` that the
        // recorded hybrid-graphics answers are looked up by.
        probe->Replay(machine, recorded.HybridAnswers);
        const CompatReport before = CompatChecker(probe).Evaluate(oldDatabase, &machine);
        const CompatReport after = CompatChecker(probe).Evaluate(newDatabase, &machine);
        ++report.MachinesRead;

        const auto oldVerdicts = Verdicts(before), newVerdicts = Verdicts(after);
        // Rows are the verdict under OLD, columns the one under NEW. Unmoved machines land on the
        // diagonal, so the cells of a table add up to MachinesRead.
        ++report.OverallMoves[VerdictIndex(before.OverallResult)][VerdictIndex(after.OverallResult)];
        bool changed = false;
        for (std::size_t k = 0; k < kFleetCategories; ++k) {
            ++report.CategoryMoves[k][VerdictIndex(oldVerdicts[k])][VerdictIndex(newVerdicts[k])];
            // Categories alone decide: a machine that fails on memory under both databases is
            // still listed when its USB verdict moves, though its overall verdict may stay the
            // same.
            changed = changed || oldVerdicts[k] != newVerdicts[k];
        }
        if (!changed)
            continue;

        ComparedMachine m;
        m.File = PathToUtf8(file);
        // An empty device id counts as none, and the file name stands in for it.
        m.Id = recorded.DeviceId && !recorded.DeviceId->empty() ? *recorded.DeviceId : PathToUtf8(file.filename());
        // Both names are taken from one report, NEW's if it matched a processor or an adapter and
        // OLD's otherwise. A name the chosen report lacks stays empty.
        const CompatReport& named = after.MatchedCpu || after.MatchedVideoCard ? after : before;
        if (named.MatchedCpu)
            m.Cpu = WideToUtf8(named.MatchedCpu->Name);
        if (named.MatchedVideoCard)
            m.Adapter = WideToUtf8(named.MatchedVideoCard->Name);
        m.Old = oldVerdicts;
        m.New = newVerdicts;
        m.OldOverall = before.OverallResult;
        m.NewOverall = after.OverallResult;
        for (std::size_t k = 0; k < kFleetCategories; ++k) {
            if (oldVerdicts[k] != newVerdicts[k])
                AddCategoryCauses(k, before, after, ctx, m);
        }
        report.Changed.push_back(std::move(m));
    }
    return report;
}

std::string WriteCompareText(const CompareReport& report)
{
    std::string out = WriteDatabaseDiffText(report.Diff, report.OldLabel, report.NewLabel);
    out += "\n" + std::to_string(report.MachinesRead) + " machines judged under both, " +
           std::to_string(report.Changed.size()) + " with a verdict that changes.\n";
    if (report.MachinesRead == 0)
        return out;

    // Writes a line for each pair of differing verdicts that occurred. An empty result means
    // nothing moved: the overall part then says so, and a category leaves out its heading.
    auto moves = [&](const VerdictMoves& table, const std::string& indent) {
        std::string text;
        for (CompatResult a : kVerdicts) {
            for (CompatResult b : kVerdicts) {
                const std::size_t n = table[VerdictIndex(a)][VerdictIndex(b)];
                if (a != b && n)
                    text += indent + Padded(MoveText(a, b), 20) + std::to_string(n) + "\n";
            }
        }
        return text;
    };
    const std::string overall = moves(report.OverallMoves, "  ");
    out += "Overall verdict, OLD -> NEW:\n" + (overall.empty() ? std::string("  no machine moves\n") : overall);
    for (std::size_t k = 0; k < kFleetCategories; ++k) {
        const std::string lines = moves(report.CategoryMoves[k], "  ");
        if (!lines.empty())
            out += std::string(FleetCategoryName(k)) + ", OLD -> NEW:\n" + lines;
    }
    if (report.Changed.empty())
        return out;

    out += "\nMachines whose verdict changes:\n";
    for (const auto& m : report.Changed) {
        out += m.Id + (m.Id == m.File ? std::string() : "  (" + m.File + ")") + "\n";
        for (std::size_t k = 0; k < kFleetCategories; ++k) {
            if (m.Old[k] == m.New[k])
                continue;
            // Causes of all categories share one list, so each category picks out its own below
            // its verdict line.
            out += "  " + Padded(FleetCategoryName(k), 17) + MoveText(m.Old[k], m.New[k]) + "\n";
            for (const auto& c : m.Causes) {
                if (c.Category == k)
                    out += "      " + CauseLine(c) + "\n";
            }
        }
        out += "  " + Padded("Overall", 17) +
               (m.OldOverall == m.NewOverall ? std::string(VerdictText(m.NewOverall)) + " (unchanged)"
                                             : MoveText(m.OldOverall, m.NewOverall)) +
               "\n";
    }
    return out;
}

namespace {

void AppendMoveCell(std::string& out, CompatResult before, CompatResult after)
{
    if (before == after) {
        AppendVerdictCell(out, after);
        return;
    }
    // Sorted by the new verdict first, then the old one.
    const int rank = VerdictRank(after);
    // The factor 4 leaves room for the four old ranks under each new one: new rank 2 gives 8 to 11
    // and new rank 3 starts at 12, so the old verdict only orders cells whose new verdict is the
    // same.
    out += "<td class=\"v" + std::to_string(rank) + " moved\" data-k=\"" +
           std::to_string(rank * 4 + VerdictRank(before)) + "\">" + VerdictText(before) + " &#8594; " +
           VerdictText(after) + "</td>";
}

// Cell ids join the table's id with the OLD and NEW verdicts, so each table on the page needs an
// id of its own. Zero counts are written too; only a nonzero count off the diagonal is marked as
// moved.
void AppendMovesTable(std::string& out, const char* id, const VerdictMoves& table)
{
    out += std::string("<table id=\"") + id + "\" class=\"moves\"><tr><th>OLD \\ NEW</th>";
    for (CompatResult b : kVerdicts)
        out += std::string("<th>") + VerdictText(b) + "</th>";
    out += "</tr>";
    for (CompatResult a : kVerdicts) {
        out += std::string("<tr><th>") + VerdictText(a) + "</th>";
        for (CompatResult b : kVerdicts) {
            const std::size_t n = table[VerdictIndex(a)][VerdictIndex(b)];
            out += std::string("<td") + (a != b && n ? " class=\"moved\"" : "") + " id=\"" + id + "-" + VerdictText(a) +
                   "-" + VerdictText(b) + "\">" + std::to_string(n) + "</td>";
        }
        out += "</tr>";
    }
    out += "</table>\n";
}

}  // namespace

std::string WriteCompareHtml(const CompareReport& report)
{
    // An estimate to spare regrowing the string; a low one costs a reallocation and nothing else.
    // Texts get a tenth extra for escaping, multiplied before dividing: 1000 bytes count as 1100,
    // while 11 / 10 on its own would be 1.
    std::size_t estimate = 16384 + report.Diff.Changes.size() * 200;
    for (const auto& m : report.Changed) {
        estimate += 600 + (m.Id.size() + m.Cpu.size() + m.Adapter.size() + m.File.size()) * 11 / 10;
        for (const auto& c : m.Causes)
            estimate += 40 + (c.Text.size() + c.Change.size()) * 11 / 10;
    }
    std::string out;
    out.reserve(estimate);
    // The note holds line-break tags of its own, so the labels are escaped one by one as they go
    // in, not the note as a whole.
    std::string note = "OLD: ";
    AppendHtmlEscaped(note, report.OldLabel);
    note += "<br>NEW: ";
    AppendHtmlEscaped(note, report.NewLabel);
    note += "<br>Every machine was judged again under both databases from the machine its file records.";
    AppendPageStart(out,
                    "Halvex Vesk requirements: OLD against NEW on " + std::to_string(report.MachinesRead) + " machines",
                    "What the new requirements database changes", note);

    out += "<h2>Entries that change (" + std::to_string(report.Diff.Changes.size()) + ")</h2>\n";
    if (report.Diff.Changes.empty()) {
        out += "<p class=\"note\">OLD and NEW hold the same entries.</p>\n";
    } else {
        out += "<table id=\"entries\"><tr><th>Change</th><th>OLD</th><th>NEW</th><th>Entry</th><th>Fields</th></tr>\n";
        for (const auto& c : report.Diff.Changes) {
            out += "<tr>";
            AppendCells(out, {ChangeWord(c.Kind), c.Kind != EntryChangeKind::Added ? Ref(c.Old) : std::string(),
                              c.Kind != EntryChangeKind::Removed ? Ref(c.New) : std::string(), c.Entry, c.Fields});
            out += "</tr>\n";
        }
        out += "</table>\n";
    }

    out += "<h2>Verdicts, OLD against NEW</h2>\n<p class=\"note\">" + std::to_string(report.MachinesRead) +
           " machines judged, " + std::to_string(report.Changed.size()) +
           " with a verdict that changes in at least one category. Rows: the verdict under OLD; columns: under "
           "NEW.</p>\n<h3>Overall</h3>\n";
    AppendMovesTable(out, "moves", report.OverallMoves);
    out += "<div class=\"tops\">";
    for (std::size_t k = 0; k < kFleetCategories; ++k) {
        out += std::string("<div><h3>") + FleetCategoryName(k) + "</h3>";
        // Listed in category order, because k picks both the id and the table.
        const char* const ids[kFleetCategories] = {"moves-os", "moves-ram", "moves-usb", "moves-cpu", "moves-gpu"};
        AppendMovesTable(out, ids[k], report.CategoryMoves[k]);
        out += "</div>";
    }
    out += "</div>\n";

    out += "<h2>Machines whose verdict changes (" + std::to_string(report.Changed.size()) +
           ")</h2>\n<p class=\"note\">Click a column heading to sort; a verdict column sorts by the verdict under "
           "NEW.</p>\n";
    // Each row below has to fill the columns in heading order: machine, processor, adapter, the
    // categories, overall, the causes, and last what AppendMachineRowEnd adds for the file.
    AppendMachineTableStart(out, "", "<th>Entries that changed it</th>");
    for (const auto& m : report.Changed) {
        out += "<tr>";
        AppendCells(out, {m.Id, m.Cpu, m.Adapter});
        for (std::size_t k = 0; k < kFleetCategories; ++k)
            AppendMoveCell(out, m.Old[k], m.New[k]);
        AppendMoveCell(out, m.OldOverall, m.NewOverall);
        out += "<td>";
        bool first = true;
        for (const auto& c : m.Causes) {
            if (!first)
                out += "<br>";
            first = false;
            // The category name is the program's own word and goes in as it is; the cause line
            // holds names from a database and is escaped.
            out += std::string(FleetCategoryName(c.Category)) + ": ";
            AppendHtmlEscaped(out, CauseLine(c));
        }
        out += "</td>";
        AppendMachineRowEnd(out, m.File);
    }
    AppendPageEnd(out, report.Skipped);
    return out;
}

std::string WriteCompareCsv(const CompareReport& report, char separator)
{
    std::size_t estimate = 512;
    for (const auto& m : report.Changed) {
        estimate += 160 + (m.Id.size() + m.Cpu.size() + m.Adapter.size() + m.File.size()) * 11 / 10;
        for (const auto& c : m.Causes)
            estimate += 40 + (c.Text.size() + c.Change.size()) * 11 / 10;
    }
    CsvWriter csv(separator, estimate);
    // Header would end the row after its names, so the headings are added singly here, with two
    // columns per category in between.
    for (const char* h : {"Machine", "Processor", "Graphics adapter"})
        csv.Fixed(h);
    for (std::size_t k = 0; k < kFleetCategories; ++k) {
        csv.Fixed(std::string(FleetCategoryName(k)) + " verdict, OLD");
        csv.Fixed(std::string(FleetCategoryName(k)) + " verdict, NEW");
    }
    for (const char* h : {"Overall, OLD", "Overall, NEW", "Entries that changed it", "File"})
        csv.Fixed(h);
    csv.EndRow();
    for (const auto& m : report.Changed) {
        csv.Text(m.Id);
        csv.Text(m.Cpu);
        csv.Text(m.Adapter);
        for (std::size_t k = 0; k < kFleetCategories; ++k) {
            csv.Fixed(VerdictText(m.Old[k]));
            csv.Fixed(VerdictText(m.New[k]));
        }
        csv.Fixed(VerdictText(m.OldOverall));
        csv.Fixed(VerdictText(m.NewOverall));
        // All causes share one cell, one to a line. The line breaks make the writer quote the
        // cell, so the machine remains one CSV record; with no entry to name, the cell is empty.
        std::string causes;
        for (const auto& c : m.Causes)
            causes += (causes.empty() ? "" : "\n") + std::string(FleetCategoryName(c.Category)) + ": " + CauseLine(c);
        csv.Text(causes);
        csv.Text(m.File);
        csv.EndRow();
    }
    return csv.Take();
}

}  // namespace Reports
}  // namespace HVX
