/*
 * Checks the bytes of a requirements database for the people who edit it, and writes the findings
 * as text or JSON. CheckDatabase parses the document, has the loader convert it, and hands both
 * forms to Checker, which needs the raw JSON to see what was written and the converted lists to
 * see what the rules will match. Checker first records what the loader refused, then checks each
 * list by itself, and last compares lists of which one overrides the other. That order matters,
 * because the comparison skips entries found refused or repeated before. The findings are sorted
 * into document order at the end.
 */
#include "compat/DatabaseCheck.h"

#include "compat/DatabaseDocument.h"
#include "compat/JsonDocumentWriter.h"
#include "compat/Rules.h"
#include "machine/TextConvert.h"

#include <json/json.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <exception>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>

namespace HVX {
namespace Compat {

namespace {

namespace K = DatabaseKey;

// Where a finding sorts: the document first, its Serial, then the lists in
// document order, then members the product does not know.
std::size_t ListRank(const std::string& list)
{
    if (list == "document")
        return 0;
    if (list == DatabaseSerialMember)
        return 1;
    if (const ListShape* shape = FindShape(list))
        return static_cast<std::size_t>(shape->List) + 2;
    // Unknown members share the highest rank, so the sort in CheckDatabase falls back on their
    // names to keep each one's findings together.
    return kDatabaseListCount + 2;
}

bool IsKnownMember(const std::string& name)
{
    // Relies on ListRank giving a member it does not know a rank one above this limit; the two
    // must change together.
    return name == DatabaseCommentKey || ListRank(name) <= kDatabaseListCount + 1;
}

bool IsHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsFourHexDigits(const std::string& text)
{
    return text.size() == 4 && std::all_of(text.begin(), text.end(), IsHex);
}

bool IsDecimal(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "a.b.c.d", each a run of decimal digits: the only form the loader reads whole.
bool IsFourPartVersion(const std::string& text)
{
    std::size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        // The last part takes all the text that is left, so in "1.2.3.4.5" it is "4.5", which is
        // not decimal, and the version is refused. "1.2.3" fails earlier, for want of a third dot.
        const std::size_t dot = part < 3 ? text.find('.', start) : text.size();
        if (dot == std::string::npos || !IsDecimal(text.substr(start, dot - start)))
            return false;
        start = dot + 1;
    }
    return true;
}

std::string CompactJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    // An empty indentation makes the writer put the whole value on one line, which the text report
    // needs.
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// Keys repeated within one object, which the parse hides (the last one wins):
// a second pass over the text with a reader that sees every key. Where this
// reader cannot take the text the loader took, the scan says so rather than
// finding nothing.
class RepeatedKeys : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RepeatedKeys> {
public:
    struct Hit {
        std::string List;
        // Empty for a repeated root member, whose name then stands in List while Key is empty.
        std::optional<std::size_t> Index;
        std::string Key;
    };
    struct Scan {
        std::vector<Hit> Hits;
        std::optional<std::string> Unread;  // why the text could not be scanned
    };

    static Scan Find(std::string_view bytes)
    {
        // The reader does not take a byte order mark as white space, so it is cut off before the
        // scan.
        if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
            bytes.remove_prefix(3);
        RepeatedKeys handler;
        rapidjson::MemoryStream stream(bytes.data(), bytes.size());
        rapidjson::Reader reader;
        // Iterative parsing keeps the nesting on the heap, so a deeply nested document cannot
        // exhaust the call stack. The other two flags let the scan read comments and trailing
        // commas, which strict JSON does not have.
        constexpr unsigned flags =
            rapidjson::kParseIterativeFlag | rapidjson::kParseCommentsFlag | rapidjson::kParseTrailingCommasFlag;
        Scan scan;
        const rapidjson::ParseResult result = reader.Parse<flags>(stream, handler);
        // Hits gathered before an error are dropped, so a scan holds either a complete result or
        // the reason there is none.
        if (result.IsError())
            scan.Unread = std::string(rapidjson::GetParseError_En(result.Code())) + " (at offset " +
                          std::to_string(result.Offset()) + ")";
        else
            scan.Hits = std::move(handler.hits_);
        return scan;
    }

    // Every scalar counts as one element of the array it is in.
    bool Default()
    {
        if (!frames_.empty() && !frames_.back().object)
            ++frames_.back().count;
        return true;
    }
    bool StartObject()
    {
        // Counts the object as an element of the array around it. This has to come before the
        // push, since afterwards the innermost frame is the new object itself.
        Default();
        frames_.push_back({true, {}, {}, 0});
        return true;
    }
    bool Key(const char* s, rapidjson::SizeType length, bool)
    {
        Frame& top = frames_.back();
        std::string key(s, length);
        // The insert fails when the key is already in this object's set. Each further copy is one
        // hit, so a key written three times gives two.
        if (!top.keys.insert(key).second) {
            // Only two depths are of interest: one frame means a member of the root, and three
            // with an array in the middle mean a member of a list entry. The entry was counted
            // when it began, so its index is the count less one: inside the third entry the count
            // is 3 and the index 2. Repeats elsewhere are ignored.
            if (frames_.size() == 1)
                hits_.push_back({key, std::nullopt, std::string()});
            else if (frames_.size() == 3 && !frames_[1].object)
                hits_.push_back({frames_[0].lastKey, frames_[1].count - 1, key});
        }
        // Kept for the root frame's sake: while a list is being read, this is the list's name.
        top.lastKey = std::move(key);
        return true;
    }
    bool EndObject(rapidjson::SizeType)
    {
        frames_.pop_back();
        return true;
    }
    bool StartArray()
    {
        // As for objects, the array is counted in its parent before its own frame is pushed.
        Default();
        frames_.push_back({false, {}, {}, 0});
        return true;
    }
    bool EndArray(rapidjson::SizeType)
    {
        frames_.pop_back();
        return true;
    }

private:
    struct Frame {
        bool object;
        std::set<std::string> keys;
        std::string lastKey;
        std::size_t count;  // elements begun so far, in an array
    };

    std::vector<Frame> frames_;
    std::vector<Hit> hits_;
};

// Holds the root, the converted database and the output by reference, so all three must outlive
// it. AddLoaderProblems and Run append to the same output; within one entry the findings keep the
// order in which they were added.
class Checker {
public:
    Checker(const Json::Value& root, const CompatibilityDatabase& db, const std::vector<DatabaseLoadProblem>& problems,
            std::vector<DatabaseFinding>& out)
        : root_(root), db_(db), out_(out)
    {
        for (const auto& p : problems) {
            // Kept twice: by exact place, to leave a refused member out of the text checks, and by
            // entry, to leave an entry out of comparisons when any part of it was refused.
            refused_.insert({p.List, p.Index, p.Key});
            if (p.Index)
                refusedEntries_.insert({p.List, *p.Index});
        }
    }

    void Run(std::string_view bytes)
    {
        // A root that is not an object has no members to look up, and the calls below rely on
        // having them.
        if (!root_.isObject())
            return;
        Serial();
        RootMembers();
        Repeats(bytes);
        // Vendor names by the map that gives them. DatabaseShapes has to yield a vendor map before
        // the lists that use it; otherwise the set looked up here would be empty and each vendor
        // in those lists would be reported as unknown.
        std::map<DatabaseList, std::set<std::string>> vendors;
        for (const ListShape& shape : DatabaseShapes()) {
            switch (shape.Family) {
            case ListFamily::VendorMap: vendors[shape.List] = VendorMap(shape); break;
            case ListFamily::Usb: UsbEntries(shape, vendors[shape.VendorMap], UsbList(db_, shape.List)); break;
            case ListFamily::VideoCard:
                VideoEntries(shape, vendors[shape.VendorMap], VideoCardList(db_, shape.List));
                break;
            case ListFamily::Cpu: CpuEntries(shape, CpuList(db_, shape.List)); break;
            }
        }
        // Runs after all lists have been checked, because HeldAgainstOthers reads the repeats that
        // those checks record.
        for (const ListPrecedence& p : ListPrecedences()) {
            switch (Shape(p.Loser).Family) {
            case ListFamily::Usb:
                Overlapping(p, UsbList(db_, p.Loser), UsbList(db_, p.Winner), "controller", UsbOverlap);
                break;
            case ListFamily::VideoCard: VideoAcross(p); break;
            case ListFamily::Cpu:
                Overlapping(p, CpuList(db_, p.Loser), CpuList(db_, p.Winner), "processor", CpuOverlap);
                break;
            case ListFamily::VendorMap: break;
            }
        }
    }

    void AddLoaderProblems(const std::vector<DatabaseLoadProblem>& problems)
    {
        // Error adds the refused value where the problem lies in an entry, so the reader sees what
        // was written next to the loader's reason.
        for (const auto& p : problems)
            Error(p.List, p.Index, p.Key, "the loader refuses it: " + p.Reason);
    }

private:
    using Location = std::tuple<std::string, std::optional<std::size_t>, std::string>;

    // Finds the value a finding speaks of in the raw document: a root member, an entry of it, or a
    // member of that entry. Returns null when a step on the way is absent or of the wrong type, so
    // callers need no checks of their own. The pointer leads into root_.
    const Json::Value* Raw(const std::string& list, std::optional<std::size_t> index, const std::string& key) const
    {
        if (!root_.isObject() || !root_.isMember(list))
            return list == "document" ? &root_ : nullptr;
        const Json::Value* v = &root_[list];
        if (index) {
            if (!v->isArray() || *index >= v->size())
                return nullptr;
            v = &(*v)[static_cast<Json::ArrayIndex>(*index)];
        }
        if (!key.empty()) {
            if (!v->isObject() || !v->isMember(key))
                return nullptr;
            v = &(*v)[key];
        }
        return v;
    }

    void Add(FindingSeverity severity, const std::string& list, std::optional<std::size_t> index,
             const std::string& key, const std::string& message, bool withValue)
    {
        DatabaseFinding f;
        f.Severity = severity;
        f.List = list;
        f.Index = index;
        f.Key = key;
        // Findings about a whole list carry no value, as that would copy the entire list into the
        // report. The serial is the one root member short enough to show.
        if (withValue && (index || !key.empty() || list == DatabaseSerialMember)) {
            if (const Json::Value* v = Raw(list, index, key)) {
                // A whole entry is shown without its note, which can be long.
                Json::Value shown = *v;
                if (key.empty() && shown.isObject())
                    shown.removeMember(DatabaseCommentKey);
                f.Value = CompactJson(shown);
            }
        }
        f.Message = message;
        out_.push_back(std::move(f));
    }

    void Error(const std::string& list, std::optional<std::size_t> index, const std::string& key,
               const std::string& message)
    {
        Add(FindingSeverity::Error, list, index, key, message, true);
    }

    void Warn(const std::string& list, std::optional<std::size_t> index, const std::string& key,
              const std::string& message, bool withValue = true)
    {
        Add(FindingSeverity::Warning, list, index, key, message, withValue);
    }

    bool Refused(const std::string& list, std::size_t index, const std::string& key) const
    {
        // Matches the exact place. An entry refused as a whole is recorded with an empty key and
        // does not count as a refusal of its members.
        return refused_.count(Location{list, index, key}) > 0;
    }

    // Whether the loader read the whole entry: only then do its converted
    // values stand for what was written, for comparing with other entries.
    bool Whole(const std::string& list, std::size_t index) const { return refusedEntries_.count({list, index}) == 0; }

    // An entry to hold against the other lists: read whole and not a repeat
    // (whose first copy already stands for it).
    bool HeldAgainstOthers(const std::string& list, std::size_t index) const
    {
        return Whole(list, index) && repeated_.count({list, index}) == 0;
    }

    static std::string Ref(const char* list, std::size_t index)
    {
        return std::string(list) + "[" + std::to_string(index) + "]";
    }

    // A text member the loader read (present, a text, not refused), or nothing.
    std::optional<std::string> Text(const ListShape& shape, std::size_t i, const char* key) const
    {
        // A member that is absent, refused or not a text gives nothing, so the checks built on
        // this add no second finding to what the loader has reported.
        const Json::Value* v = Raw(shape.Name, i, key);
        if (!v || !v->isString() || Refused(shape.Name, i, key))
            return std::nullopt;
        return v->asString();
    }

    // The entries of a list that are objects, by index.
    template <typename Visit>
    void ForEachObject(const ListShape& shape, Visit visit) const
    {
        if (!root_.isMember(shape.Name) || !root_[shape.Name].isArray())
            return;
        const Json::Value& list = root_[shape.Name];
        // Elements that are not objects are skipped but still counted, so the index passed on is
        // the position in the JSON array and fits the converted list.
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            if (list[i].isObject())
                visit(static_cast<std::size_t>(i), list[i]);
        }
    }

    // The first entry of `list` before `i` for which `same` or `covers` holds:
    // the same entry again is an error, one the earlier entry covers a warning.
    template <typename Record, typename Same, typename Covers>
    void EarlierEntries(const ListShape& shape, const std::vector<Record>& list, const char* sameWhat, Same same,
                        Covers covers)
    {
        // Each entry gets at most one finding here, against the first earlier entry that fits. If
        // entries 0, 3 and 5 are the same, both 3 and 5 are reported against 0.
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!Whole(shape.Name, i))
                continue;
            for (std::size_t j = 0; j < i; ++j) {
                if (!Whole(shape.Name, j))
                    continue;
                // Asked before covers, since an identical entry would usually be covered as well
                // and the error should win over the warning.
                if (same(list[j], list[i])) {
                    Error(shape.Name, i, std::string(), std::string("the same ") + sameWhat + Ref(shape.Name, j));
                    // Only true repeats are recorded. An entry that is merely covered still takes
                    // part in the comparison between lists.
                    repeated_.insert({shape.Name, i});
                    break;
                }
                if (covers(list[j], list[i])) {
                    Warn(shape.Name, i, std::string(),
                         "never reached: " + Ref(shape.Name, j) +
                             " comes first and matches every controller and system this entry matches");
                    break;
                }
            }
        }
    }

    void Serial()
    {
        // The accepted numbers run from 1 to kMaxDatabaseSerial, both included. The absent case
        // passes no value, as there is none to show.
        switch (db_.Serial.Written) {
        case DatabaseSerial::Form::Absent:
            Warn(DatabaseSerialMember, std::nullopt, std::string(),
                 "absent: builds with the maker's key count it as 0 and refuse this database once they have taken one "
                 "with a number; raise it with every database published",
                 false);
            break;
        case DatabaseSerial::Form::NotAnInteger:
            Error(DatabaseSerialMember, std::nullopt, std::string(),
                  "not an integer: the publication number is a positive integer, raised with every database "
                  "published; builds with the maker's key count this one as 0");
            break;
        case DatabaseSerial::Form::Integer:
            if (db_.Serial.Number < 1)
                Error(DatabaseSerialMember, std::nullopt, std::string(),
                      "not a positive integer: the publication number starts at 1 and is raised with every database "
                      "published");
            else if (db_.Serial.Number > kMaxDatabaseSerial)
                Error(
                    DatabaseSerialMember, std::nullopt, std::string(),
                    "above " + std::to_string(kMaxDatabaseSerial) +
                        ": builds with the maker's key that take this database refuse every later one "
                        "numbered below it, so a slip such as a date with its time or the largest integer locks every installed build "
                        "out of all later databases");
            break;
        }
    }

    void RootMembers()
    {
        for (const auto& shape : DatabaseShapes()) {
            // A list that is present but not an array gets neither warning here; its type is a
            // matter for the loader's refusal.
            if (!root_.isMember(shape.Name))
                Warn(shape.Name, std::nullopt, std::string(), "absent: the product reads it as an empty list", false);
            else if (root_[shape.Name].isArray() && root_[shape.Name].empty())
                Warn(shape.Name, std::nullopt, std::string(), "the list is empty", false);
        }
        for (const auto& name : root_.getMemberNames()) {
            if (!IsKnownMember(name))
                Warn(name, std::nullopt, std::string(), "the product does not read this member", false);
        }
        for (const auto& shape : DatabaseShapes()) {
            ForEachObject(shape, [&](std::size_t i, const Json::Value& entry) {
                // Walks the raw members, because the converted entry has no trace of a key the
                // loader did not read. A misspelt key shows up only here.
                for (const auto& key : entry.getMemberNames()) {
                    if (key == DatabaseCommentKey || HasKey(shape, key))
                        continue;
                    if (ReadOnAnotherList(shape, key))
                        Warn(shape.Name, i, key, "the product does not read this key on the black list");
                    else
                        Warn(shape.Name, i, key, "the product does not read this key (keys are case-sensitive)");
                }
            });
        }
    }

    // Whether another list of the same family reads the key (a USB black list
    // entry's driver, which only the white and minimum lists read).
    static bool ReadOnAnotherList(const ListShape& shape, const std::string& key)
    {
        // Tells a key that is merely in the wrong list from one unknown to the whole family, so
        // the warning can say which it is.
        for (const auto& other : DatabaseShapes()) {
            if (other.Family == shape.Family && other.List != shape.List && HasKey(other, key))
                return true;
        }
        return false;
    }

    void Repeats(std::string_view bytes)
    {
        const RepeatedKeys::Scan scan = RepeatedKeys::Find(bytes);
        // Without this warning, a text the scan cannot read would look like one that has no
        // repeated keys.
        if (scan.Unread)
            Warn("document", std::nullopt, std::string(),
                 "repeated keys were not looked for: the scan for them cannot read this text where the loader "
                 "can: " +
                     *scan.Unread,
                 false);
        for (const auto& hit : scan.Hits) {
            // Notes may be repeated at will, both at the root and within an entry, as the second
            // test on the key below shows.
            if (hit.List == DatabaseCommentKey)
                continue;
            if (!hit.Index)
                Warn(hit.List, std::nullopt, std::string(),
                     "the member appears more than once; the product reads the last one", false);
            else if (hit.Key != DatabaseCommentKey)
                Warn(hit.List, hit.Index, hit.Key,
                     "the key appears more than once in this entry; the product reads the last one");
        }
    }

    // Checks a vendor map and returns the vendor names it gives.
    std::set<std::string> VendorMap(const ListShape& shape)
    {
        std::set<std::string> names;
        // The entry that first mapped each vendor. emplace leaves an existing record alone, so a
        // third mapping is still reported against the first.
        std::map<std::string, std::size_t> first;
        ForEachObject(shape, [&](std::size_t i, const Json::Value&) {
            if (const auto vid = Text(shape, i, K::VendorId); vid && !IsFourHexDigits(*vid))
                Error(shape.Name, i, K::VendorId, "a vendor id is written as four hexadecimal digits");
            const auto vendor = Text(shape, i, K::Vendor);
            if (!vendor)
                return;
            // The name is added even when its vendor id is malformed. The entries that use the
            // vendor then do not each get an unknown vendor error on top of the one about the id.
            names.insert(*vendor);
            const auto [it, isNew] = first.emplace(*vendor, i);
            if (!isNew)
                Error(shape.Name, i, K::Vendor,
                      "the vendor is already mapped by " + Ref(shape.Name, it->second) +
                          (kLaterVendorEntryWins ? "; the product takes this later VID"
                                                 : "; the product keeps the earlier VID"));
        });
        return names;
    }

    void Vendor(const ListShape& shape, std::size_t i, const std::set<std::string>& vendors)
    {
        // An entry without a readable vendor is passed over. The names are compared exactly, so a
        // difference in case alone is reported.
        const auto vendor = Text(shape, i, K::Vendor);
        if (vendor && !vendors.count(*vendor))
            Error(shape.Name, i, K::Vendor,
                  std::string("the vendor is not in ") + ListName(shape.VendorMap) +
                      " (names are case-sensitive); the entry matches no device");
    }

    void Pid(const ListShape& shape, std::size_t i)
    {
        const auto pid = Text(shape, i, K::ProductId);
        if (!pid)
            return;
        // Looked at before the digits, since the word for any product is not a hexadecimal number.
        // It is accepted where the list's rules know it, and draws a warning where the rules
        // compare ids exactly.
        if (IsAnyProductId(*pid)) {
            if (!shape.AnyProductMatches)
                Warn(shape.Name, i, K::ProductId,
                     std::string("the graphics rules compare the device id exactly, so \"") + DatabaseAnyWord +
                         "\" matches no adapter");
            return;
        }
        if (!IsFourHexDigits(*pid))
            Error(shape.Name, i, K::ProductId,
                  std::string("a product id is written as four hexadecimal digits, or \"") + DatabaseAnyWord + "\"");
    }

    void UsbEntries(const ListShape& shape, const std::set<std::string>& vendors,
                    const std::vector<UsbRequirement>& list)
    {
        ForEachObject(shape, [&](std::size_t i, const Json::Value&) {
            Vendor(shape, i, vendors);
            Pid(shape, i);
            if (const auto os = Text(shape, i, K::Os)) {
                // Takes the system as the loader converted it, so this check follows the loader's
                // own reading of the token and keeps no second table of names.
                const WindowsVersion code = i < list.size() ? list[i].Os : WindowsVersion::WIN_UNKNOWN;
                if (code == WindowsVersion::WIN_UNKNOWN)
                    Error(shape.Name, i, K::Os,
                          "not a system token (WIN_7_SP1, WIN_8_0, WIN_8_1, WIN_10, WIN_ANY, Any …; tokens are "
                          "case-sensitive); the entry matches no Windows machine");
                else if (IsOlderThanWindows7Sp1(code))
                    Warn(shape.Name, i, K::Os,
                         "USB is not judged on " + WindowsVersionText(code) + ", so the rules never reach this entry");
            }
            // On a list that does not read drivers, RootMembers already warns of the key, so its
            // form is not judged.
            if (shape.ReadsDriver) {
                if (const auto minDriver = Text(shape, i, K::MinDriver); minDriver && !IsFourPartVersion(*minDriver))
                    Error(shape.Name, i, K::MinDriver,
                          "a driver version is written as four decimal numbers a.b.c.d; the product reads " +
                              list[i].DriverVersion.ToString());
            }
        });

        // The rules take the first entry for a controller and system: a later
        // entry that an earlier one covers is never reached.
        EarlierEntries(
            shape, list, "vendor, PID and OS as ",
            [](const UsbRequirement& a, const UsbRequirement& b) {
                // Vendor id 0 is left out; otherwise two entries with different unmapped vendors,
                // both converted to 0, would count as the same.
                return b.VendorId != 0 && a.VendorId == b.VendorId && a.ProductId == b.ProductId && a.Os == b.Os;
            },
            [](const UsbRequirement& a, const UsbRequirement& b) {
                // The later entry is treated as if it were a device. If the earlier one matches
                // it, any product and any system included, it takes whatever the later one could
                // match.
                return b.VendorId != 0 && UsbEntryMatches(a, b.VendorId, b.ProductId, b.Os);
            });
    }

    // Whether one controller on one system can match both entries: the one the
    // two together describe most narrowly matches each.
    static bool UsbOverlap(const UsbRequirement& a, const UsbRequirement& b)
    {
        // A product id of -1 stands for any product, so the other entry's id is the narrower one.
        // With a for any product on Windows 10 and b for one product on any system, the device
        // tried is that product on Windows 10, and it matches both.
        const int32_t productId = a.ProductId == -1 ? b.ProductId : a.ProductId;
        const WindowsVersion os = a.Os == WindowsVersion::WIN_ANY ? b.Os : a.Os;
        // Each entry is given the other's vendor, so entries of different vendors do not overlap.
        return a.VendorId != 0 && UsbEntryMatches(a, b.VendorId, productId, os) &&
               UsbEntryMatches(b, a.VendorId, productId, os);
    }

    // Where both lists can match one device, the winner decides: the loser's
    // entry is warned of, with the first winner's entry that overlaps it.
    template <typename Record, typename Overlap>
    void Overlapping(const ListPrecedence& p, const std::vector<Record>& losers, const std::vector<Record>& winners,
                     const char* device, Overlap overlap)
    {
        for (std::size_t i = 0; i < losers.size(); ++i) {
            // A repeat is skipped because its first copy is compared already and would give the
            // same warning twice.
            if (!HeldAgainstOthers(ListName(p.Loser), i))
                continue;
            // Stops at the first winner that overlaps: one is enough to show that the loser's
            // entry does not decide alone.
            for (std::size_t k = 0; k < winners.size(); ++k) {
                if (HeldAgainstOthers(ListName(p.Winner), k) && overlap(losers[i], winners[k])) {
                    Warn(ListName(p.Loser), i, std::string(),
                         std::string("a ") + device + " this entry matches is also matched by " +
                             Ref(ListName(p.Winner), k) + "; " + p.Outcome);
                    break;
                }
            }
        }
    }

    void VideoEntries(const ListShape& shape, const std::set<std::string>& vendors,
                      const std::vector<VideoCardInfo>& list)
    {
        ForEachObject(shape, [&](std::size_t i, const Json::Value& entry) {
            Vendor(shape, i, vendors);
            Pid(shape, i);
            // Decides both the wording of the warning on the old key and which key's text is
            // judged below. When both keys are written, the old one draws a warning.
            const bool hasRev = entry.isMember(K::Revision);
            if (entry.isMember(K::OldRevision))
                Warn(shape.Name, i, K::OldRevision,
                     hasRev ? std::string("not read when the entry has a ") + K::Revision
                            : std::string("read as the revision id; the shipped database writes it as ") + K::Revision);
            const char* revKey = RevisionKeyOf(hasRev, true);
            if (const auto rev = Text(shape, i, revKey)) {
                // An empty text gets its own warning, ahead of the test for any revision, because
                // it is read that way without saying so.
                if (rev->empty())
                    Warn(shape.Name, i, revKey,
                         std::string("an empty revision reads as any revision; write \"") + DatabaseAnyWord + "\"");
                else if (!IsAnyRevision(*rev)) {
                    // The form is tested before std::stoul runs, which would throw on a text
                    // without digits. Four hexadecimal digits are at most FFFF, so the conversion
                    // cannot overflow. "00C7" is 199 and passes; "01C7" is 455 and is refused, as
                    // its low byte alone would be read as C7.
                    if (!IsFourHexDigits(*rev))
                        Error(shape.Name, i, revKey,
                              std::string("a revision id is written as four hexadecimal digits (\"00C7\"), or \"") +
                                  DatabaseAnyWord + "\"");
                    else if (std::stoul(*rev, nullptr, 16) > 0xFF)
                        Error(shape.Name, i, revKey,
                              "a revision id is one byte (0000-00FF); the product keeps only the low byte");
                    else if (std::stoul(*rev, nullptr, 16) == 0xFF)
                        Warn(shape.Name, i, revKey, "revision FF stands for any revision, not for revision FF");
                }
            }
            // Needs the converted vendor id, so it waits for an entry read whole with a vendor
            // that was found. It points out entries that look right but cannot lead to a better
            // verdict.
            if (i < list.size() && Whole(shape.Name, i) && list[i].VendorId != 0 &&
                !FindVideoDriverMinimum(list[i].VendorId))
                Warn(shape.Name, i, K::Vendor,
                     "the rules accept no graphics driver of " + VendorLabel(list[i].VendorId) +
                         ", so an adapter this entry matches is UNKNOWN at best");
        });

        // Within one graphics list only exact repeats are reported; the second function is false
        // throughout, so no entry is called unreachable.
        EarlierEntries(
            shape, list, "vendor, PID and revision as ",
            [](const VideoCardInfo& a, const VideoCardInfo& b) { return b.VendorId != 0 && SameAdapter(a, b); },
            [](const VideoCardInfo&, const VideoCardInfo&) { return false; });
    }

    static bool SameAdapter(const VideoCardInfo& a, const VideoCardInfo& b)
    {
        // Only the three ids count. Entries that differ merely in something else, such as the
        // video memory, are the same adapter here.
        return a.VendorId == b.VendorId && a.ProductId == b.ProductId && a.SubsysRevId == b.SubsysRevId;
    }

    // Stricter than Overlapping: a loser's entry is reported when the winner matches all that it
    // matches, not when the two share just some adapters. A winner's entry narrower than the
    // loser's therefore gives no finding.
    void VideoAcross(const ListPrecedence& p)
    {
        const char* loser = ListName(p.Loser);
        const char* winner = ListName(p.Winner);
        const std::vector<VideoCardInfo>& losers = VideoCardList(db_, p.Loser);
        const std::vector<VideoCardInfo>& winners = VideoCardList(db_, p.Winner);
        for (std::size_t i = 0; i < losers.size(); ++i) {
            const VideoCardInfo& m = losers[i];
            if (!HeldAgainstOthers(loser, i) || m.VendorId == 0)
                continue;
            for (std::size_t k = 0; k < winners.size(); ++k) {
                const VideoCardInfo& w = winners[k];
                if (!HeldAgainstOthers(winner, k))
                    continue;
                // Comes before the wider match so that identical entries are reported as an error
                // rather than as a warning.
                if (SameAdapter(w, m)) {
                    Error(loser, i, std::string(), "the same vendor, PID and revision as " + Ref(winner, k));
                    break;
                }
                // The entry as an adapter: its revision and video memory are the
                // least it names, so what the winner matches of it, it matches of all.
                if (VideoCardEntryMatches(w, m)) {
                    Warn(loser, i, std::string(),
                         "never decides a verdict: every adapter it matches also matches " + Ref(winner, k) + ", " +
                             p.Outcome);
                    break;
                }
            }
        }
    }

    // What the name rules can read from a processor name: Core i3, i5, i7 or
    // i9, a model number of three or more digits, upper-case suffix letters.
    static bool IsReachableKey(const CpuKey& key)
    {
        // Mirrors what ParseCoreKey can return and has to change along with it. The generation is
        // never below 1 there, and the perf tag is a remainder of 1000, so 0 to 999. Generation 1
        // with tag 920 can be reached by an i7-920; generation 0 cannot be reached by any name.
        const bool coreType = key.CoreType == 3 || key.CoreType == 5 || key.CoreType == 7 || key.CoreType == 9;
        const bool flags =
            std::all_of(key.Flags.begin(), key.Flags.end(), [](wchar_t c) { return c >= L'A' && c <= L'Z'; });
        return coreType && key.Generation >= 1 && key.PerfTag >= 0 && key.PerfTag <= 999 && flags;
    }

    static bool HasKeyMembers(const Json::Value& entry)
    {
        // The flags are left out on purpose. CpuEntries counts them as a key only when the entry
        // has no name.
        return entry.isMember(K::CoreType) || entry.isMember(K::Generation) || entry.isMember(K::PerfTag);
    }

    void CpuEntries(const ListShape& shape, const std::vector<CpuRequirement>& list)
    {
        const std::string keyNames = std::string(K::CoreType) + ", " + K::Generation + " or " + K::PerfTag;
        ForEachObject(shape, [&](std::size_t i, const Json::Value& entry) {
            // The checks below use the converted values, which stand for what was written only if
            // the loader read the whole entry.
            if (i >= list.size() || !Whole(shape.Name, i))
                return;
            const CpuRequirement& r = list[i];
            const bool byName = !r.NameSubStr.empty();
            // An entry with a name and flags is taken as matched by name. One with flags alone
            // counts as a key, and since its core type stays 0 it is then reported as one that no
            // name gives.
            const bool byKey = HasKeyMembers(entry) || (!byName && entry.isMember(K::Flags));
            if (!byName && !byKey) {
                Warn(shape.Name, i, std::string(),
                     std::string("matches no processor: no ") + K::NameSubStr + " and no " + keyNames);
            } else if (byKey && !IsReachableKey(r)) {
                Warn(
                    shape.Name, i, std::string(),
                    std::string("no processor name gives this key, so the rules never match it (the name rules read ") +
                        K::CoreType + " 3, 5, 7 or 9, " + K::Generation + " 1 or more, " + K::PerfTag +
                        " 0-999 and upper-case " + K::Flags + ")");
            }
            if (byName) {
                // The name is not empty here, so it has a last character. "i7-7700 " with its
                // blank does not match "i7-7700K", while "i7-7700" does.
                const wchar_t last = r.NameSubStr.back();
                if ((last >= L'0' && last <= L'9') || (last >= L'A' && last <= L'Z') || (last >= L'a' && last <= L'z'))
                    Warn(shape.Name, i, K::NameSubStr,
                         "ends in a letter or digit, so it also matches names that go on from there (\"i7-7700\" "
                         "matches \"i7-7700K\"); the shipped entries end with a blank");
            }
        });
        // Names are compared in lower case, so entries that differ only in case are repeats. Both
        // the name and the key have to agree.
        EarlierEntries(
            shape, list, "entry as ",
            [](const CpuRequirement& a, const CpuRequirement& b) {
                return a.NameSubStrLower == b.NameSubStrLower &&
                       static_cast<const CpuKey&>(a) == static_cast<const CpuKey&>(b);
            },
            [](const CpuRequirement&, const CpuRequirement&) { return false; });
    }

    // Whether one processor can match both entries, as the rules match: by
    // name, when the name one holds matches the other; by key, when a name
    // gives the key one holds and the other holds it too.
    static bool CpuOverlap(const CpuRequirement& a, const CpuRequirement& b)
    {
        // Uses one entry's text as if it were a processor's name. Containment counts in both
        // directions, so the order of a and b makes no difference, and an empty name matches
        // nothing.
        if (CpuNameEntryMatches(a.NameSubStrLower, b))
            return true;
        // Without the first test, two entries matched by name would seem to overlap through their
        // keys, which are both left at the default zeros.
        return IsReachableKey(a) && CpuKeyEntryMatches(a, b);
    }

    const Json::Value& root_;
    const CompatibilityDatabase& db_;
    std::vector<DatabaseFinding>& out_;
    // Set once in the constructor and then only read, as is refusedEntries_.
    std::set<Location> refused_;
    std::set<std::pair<std::string, std::size_t>> refusedEntries_;
    // Filled by EarlierEntries while each list is checked, and read when the lists are compared.
    std::set<std::pair<std::string, std::size_t>> repeated_;
};

const char* SeverityText(FindingSeverity s)
{
    return s == FindingSeverity::Error ? "error" : "warning";
}

std::string Where(const DatabaseFinding& f)
{
    // Gives the place in the loader's notation, as in "UsbWhiteList[2].MinDriver", or just the
    // list when there is no index and no key.
    std::string where = f.List;
    if (f.Index)
        where += "[" + std::to_string(*f.Index) + "]";
    if (!f.Key.empty())
        where += "." + f.Key;
    return where;
}

std::string Plural(std::size_t n, const char* word)
{
    // One is the sole singular: "0 errors", "1 error", "2 errors".
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

std::size_t DatabaseCheck::Errors() const
{
    return static_cast<std::size_t>(std::count_if(Findings.begin(), Findings.end(), [](const DatabaseFinding& f) {
        return f.Severity == FindingSeverity::Error;
    }));
}

std::size_t DatabaseCheck::Warnings() const
{
    // Whatever is not an error counts as a warning, so a further severity would be counted here
    // too.
    return Findings.size() - Errors();
}

DatabaseCheck CheckDatabase(std::string_view bytes)
{
    DatabaseCheck check;
    try {
        Json::Value root;
        // A text that does not parse ends the check with ParseError filled and no findings, as
        // there is no document to look at.
        if (!ParseDatabaseDocument(bytes, root, check.ParseError))
            return check;
        check.IsJson = true;
        std::vector<DatabaseLoadProblem> problems;
        const CompatibilityDatabase db = ReadDatabaseDocument(root, problems);
        // The check keeps the first refusal as the loader's message, while every refusal becomes a
        // finding of its own below.
        if (!problems.empty())
            check.LoaderError = problems.front().Message();
        Checker checker(root, db, problems, check.Findings);
        // Added ahead of the other checks, so that after the stable sort the loader's refusals
        // stand first among the findings on the same entry.
        checker.AddLoaderProblems(problems);
        checker.Run(bytes);
    } catch (const std::exception& e) {
        // Memory exhaustion on a huge document: report it rather than half a check.
        check.Findings.push_back({FindingSeverity::Error, "document", std::nullopt, std::string(), std::nullopt,
                                  std::string("the check stopped: ") + e.what()});
    }
    // Orders by rank, name and index, with findings on a whole list before those on its entries,
    // as false sorts before true. The key and severity are not compared, so findings on one entry
    // keep the order in which the checks made them. Findings gathered before an exception are
    // sorted as well.
    std::stable_sort(
        check.Findings.begin(), check.Findings.end(), [](const DatabaseFinding& a, const DatabaseFinding& b) {
            const auto ka = std::make_tuple(ListRank(a.List), a.List, a.Index.has_value(), a.Index.value_or(0));
            const auto kb = std::make_tuple(ListRank(b.List), b.List, b.Index.has_value(), b.Index.value_or(0));
            return ka < kb;
        });
    return check;
}

std::string WriteDatabaseCheckText(const DatabaseCheck& check, const std::string& file)
{
    std::string out;
    // Without a parsed document the parse error is the whole report, and no count of errors
    // follows it.
    if (!check.IsJson)
        return file + ": " + check.ParseError + "\n";
    for (const auto& f : check.Findings) {
        out += SeverityText(f.Severity);
        out += ": " + Where(f);
        if (f.Value) {
            // Long values (a whole entry that should have been a text) are cut for the line.
            constexpr std::size_t kShown = 80;
            // A value of exactly 80 bytes is still shown whole. The JSON report does not shorten
            // values.
            out += " = " + (f.Value->size() > kShown ? f.Value->substr(0, kShown) + "…" : *f.Value);
        }
        out += ": " + f.Message + "\n";
    }
    // Stated apart from the count, because most findings leave the database loadable and this one
    // does not.
    if (check.LoaderError)
        out += "The product refuses this database: " + *check.LoaderError + "\n";
    out += file + ": " + Plural(check.Errors(), "error") + ", " + Plural(check.Warnings(), "warning") + "\n";
    return out;
}

std::string WriteDatabaseCheckJson(const DatabaseCheck& check, const std::string& file)
{
    JsonDocumentWriter doc;
    // The members are written straight away: this function neither opens nor closes the outermost
    // object, but leaves that to the document writer.
    JsonDocumentWriter::Writer& w = doc.W();
    auto str = [&doc](const std::string& s) { doc.Text(s); };
    w.Key("File");
    str(file);
    w.Key("Loads");
    // True only when the text was parsed and the loader refused nothing in it; findings of the
    // check itself do not change it.
    w.Bool(check.IsJson && !check.LoaderError);
    w.Key("LoaderError");
    // A parse error is reported under the same member, so a reader of the report finds the reason
    // for a false Loads in one place.
    if (check.LoaderError)
        str(*check.LoaderError);
    else if (!check.IsJson)
        str(check.ParseError);
    else
        w.Null();
    w.Key("Errors");
    w.Uint64(check.Errors());
    w.Key("Warnings");
    w.Uint64(check.Warnings());
    w.Key("Findings");
    w.StartArray();
    for (const auto& f : check.Findings) {
        w.StartObject();
        w.Key("Severity");
        str(SeverityText(f.Severity));
        w.Key("List");
        str(f.List);
        // Index, Key and Value are written as null when they do not apply, so each finding has the
        // same members.
        w.Key("Index");
        if (f.Index)
            w.Uint64(*f.Index);
        else
            w.Null();
        w.Key("Key");
        if (f.Key.empty())
            w.Null();
        else
            str(f.Key);
        w.Key("Value");
        // The value is JSON text already, made by CompactJson, and goes in as it is. Written as a
        // string it would be quoted a second time, and an object or number would lose its type.
        if (f.Value)
            w.RawValue(f.Value->data(), f.Value->size(), rapidjson::kObjectType);
        else
            w.Null();
        w.Key("Message");
        str(f.Message);
        w.EndObject();
    }
    w.EndArray();
    return doc.Finish() + "\n";
}

}  // namespace Compat
}  // namespace HVX
