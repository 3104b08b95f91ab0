#include "compat/CompatibilityDatabase.h"

#include <cstddef>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <json/json.h>

#include "compat/DatabaseDocument.h"
#include "machine/TextConvert.h"
#include "text/Numbers.h"

namespace HVX {
namespace Compat {
namespace {

// A real database is three levels deep (root, list, entry); anything much
// deeper is not a database, and JsonCpp's reader recurses once per level.
constexpr int MaxNestingDepth = 32;

// Thrown inside this file only, to end the read of one value we cannot read;
// ReadDatabaseDocument notes it and goes on with the next member.
struct LoadError {
    DatabaseLoadProblem problem;
};

// Where a value stands: root member, entry and member.
struct Location {
    std::string list;
    std::optional<std::size_t> index;
    std::string key;
};

[[noreturn]] void Fail(const Location& where, const std::string& what)
{
    throw LoadError{DatabaseLoadProblem{where.list, where.index, where.key, what}};
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Digits of `base` from `i` on; fails with `tooLarge` when the value passes
// `limit` and with `notANumber` when there is no digit.
uint64_t ReadRequiredDigits(const std::string& text, std::size_t i, int base, uint64_t limit, const Location& where,
                            const std::string& tooLarge, const std::string& notANumber)
{
    const Text::DigitRun run = Text::ReadDigits(std::string_view(text), i, base, limit);
    if (run.overLimit) {
        Fail(where, tooLarge);
    }
    if (run.digits == 0) {
        Fail(where, notANumber);
    }
    return run.value;
}

std::size_t SkipBlanks(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return i;
}

// Hexadecimal number at the start of `text` after optional blanks and an
// optional "0x"; conversion stops at the first character that is no hex
// digit. Fails when no digit is found or the value needs more than 32 bits.
uint32_t ParseHex(const std::string& text, const Location& where)
{
    std::size_t i = SkipBlanks(text);
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        Text::DigitValue(text[i + 2]) >= 0) {
        i += 2;
    }
    return static_cast<uint32_t>(ReadRequiredDigits(text, i, 16, std::numeric_limits<uint32_t>::max(), where,
                                                    "\"" + text + "\" is out of range",
                                                    "\"" + text + "\" is not a hexadecimal number"));
}

// One piece of a "MinDriver" text: blanks, then decimal digits up to the first
// other character.
int32_t ParseDecimalPiece(const std::string& piece, const std::string& text, const Location& where)
{
    return static_cast<int32_t>(ReadRequiredDigits(piece, SkipBlanks(piece), 10, std::numeric_limits<int32_t>::max(),
                                                   where, "\"" + text + "\" has a part out of range",
                                                   "\"" + text + "\" is not a version of four numbers"));
}

VersionQuad ParseMinDriver(const std::string& text, const Location& where)
{
    int32_t parts[4] = {0, 0, 0, 0};
    std::size_t start = 0;
    for (int k = 0; k < 4; ++k) {
        if (start > text.size()) {
            Fail(where, "\"" + text + "\" has fewer than four parts");
        }
        std::size_t dot = text.find('.', start);
        if (dot == std::string::npos)
            dot = text.size();
        parts[k] = ParseDecimalPiece(text.substr(start, dot - start), text, where);
        start = dot + 1;
    }
    // Pieces after the fourth are ignored.
    return VersionQuad{parts[0], parts[1], parts[2], parts[3]};
}

int32_t ParsePid(const std::string& text, const Location& where)
{
    if (IsAnyProductId(text)) {
        return -1;
    }
    return static_cast<int32_t>(ParseHex(text, where));
}

uint8_t ParseRevision(const std::string& text, const Location& where)
{
    if (IsAnyRevision(text)) {
        return 255;
    }
    return static_cast<uint8_t>(ParseHex(text, where) & 0xFF);
}

// Reads the members of one entry, insisting on the JSON type each one has.
// A member that cannot be read is noted and reads as its default, so one
// entry reports every bad member it has.
class Entry {
public:
    Entry(const Json::Value& value, Location where, std::vector<DatabaseLoadProblem>& problems)
        : value_(value), where_(std::move(where)), problems_(problems)
    {
    }

    bool Has(const char* key) const { return value_.isMember(key); }

    // Runs `read` on the member `key`; a value it refuses is noted and gives `fallback`.
    template <typename T, typename ReadFn>
    T Read(const char* key, T fallback, ReadFn read) const
    {
        try {
            return read(At(key));
        } catch (const LoadError& e) {
            problems_.push_back(e.problem);
            return fallback;
        }
    }

    std::string RequiredText(const char* key) const
    {
        return Read(key, std::string(), [&](const Location& where) {
            if (!Has(key)) {
                Fail(where, "missing");
            }
            return Text(key, where);
        });
    }

    std::string OptionalText(const char* key) const
    {
        return Read(key, std::string(),
                    [&](const Location& where) { return Has(key) ? Text(key, where) : std::string(); });
    }

    int32_t OptionalInt(const char* key) const
    {
        return Read(key, int32_t{0}, [&](const Location& where) {
            if (!Has(key)) {
                return 0;
            }
            const Json::Value& v = value_[key];
            if (!v.isInt()) {
                Fail(where, "expected an integer");
            }
            return v.asInt();
        });
    }

    // A required text converted by `convert` (text, where); missing, wrongly
    // typed or refused, it gives `fallback`.
    template <typename T, typename Convert>
    T Converted(const char* key, T fallback, Convert convert) const
    {
        return Read(key, fallback, [&](const Location& where) {
            if (!Has(key)) {
                Fail(where, "missing");
            }
            return convert(Text(key, where), where);
        });
    }

    Location At(const char* key) const
    {
        Location w = where_;
        w.key = key;
        return w;
    }

private:
    std::string Text(const char* key, const Location& where) const
    {
        const Json::Value& v = value_[key];
        if (!v.isString()) {
            Fail(where, "expected a text");
        }
        return v.asString();
    }

    const Json::Value& value_;
    Location where_;
    std::vector<DatabaseLoadProblem>& problems_;
};

// Calls `read` with each entry of the array member `name` of the root and
// appends what it returns to `out`; an absent member is an empty array. An
// element that is not an object is noted and appended as a default record,
// so the list keeps one record per element.
template <typename Record, typename ReadEntry>
void ForEachEntry(const Json::Value& root, const ListShape& shape, std::vector<DatabaseLoadProblem>& problems,
                  std::vector<Record>& out, ReadEntry read)
{
    const char* name = shape.Name;
    if (!root.isMember(name)) {
        return;
    }
    const Json::Value& list = root[name];
    if (!list.isArray()) {
        problems.push_back({name, std::nullopt, std::string(), "expected an array"});
        return;
    }
    out.reserve(out.size() + list.size());
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        Location where{name, std::size_t{i}, std::string()};
        if (!list[i].isObject()) {
            problems.push_back({name, std::size_t{i}, std::string(), "expected an object"});
            out.emplace_back();
            continue;
        }
        out.push_back(read(Entry(list[i], std::move(where), problems)));
    }
}

namespace K = DatabaseKey;

using VendorMap = std::map<std::string, int32_t>;

VendorMap ReadVendorMap(const Json::Value& root, const ListShape& shape, std::vector<DatabaseLoadProblem>& problems)
{
    std::vector<std::pair<std::string, int32_t>> entries;
    ForEachEntry(root, shape, problems, entries, [](const Entry& e) {
        const std::string vendor = e.RequiredText(K::Vendor);
        const auto vid = e.Converted(K::VendorId, uint32_t{0}, ParseHex);
        return std::make_pair(vendor, static_cast<int32_t>(vid & 0xFFFF));
    });
    VendorMap map;
    for (auto& [vendor, vid] : entries) {
        if (kLaterVendorEntryWins)
            map[vendor] = vid;
        else
            map.emplace(vendor, vid);
    }
    return map;
}

int32_t LookUpVendor(const VendorMap& map, const std::string& vendor)
{
    const auto it = map.find(vendor);
    return it == map.end() ? 0 : it->second;  // 0 matches no device
}

void ReadUsbList(const Json::Value& root, const ListShape& shape, const VendorMap& vendors,
                 std::vector<DatabaseLoadProblem>& problems, std::vector<UsbRequirement>& out)
{
    ForEachEntry(root, shape, problems, out, [&](const Entry& e) {
        UsbRequirement r;
        r.VendorId = LookUpVendor(vendors, e.RequiredText(K::Vendor));
        r.ProductId = e.Converted(K::ProductId, int32_t{0}, ParsePid);
        r.Os = ParseOsToken(e.RequiredText(K::Os));
        if (shape.ReadsDriver) {
            r.DriverProviderName = Utf8ToWide(e.RequiredText(K::DriverProvider));
            r.DriverVersion = e.Converted(K::MinDriver, VersionQuad{}, ParseMinDriver);
        }
        return r;
    });
}

void ReadVideoCardList(const Json::Value& root, const ListShape& shape, const VendorMap& vendors,
                       std::vector<DatabaseLoadProblem>& problems, std::vector<VideoCardInfo>& out)
{
    ForEachEntry(root, shape, problems, out, [&](const Entry& e) {
        VideoCardInfo card;
        card.Name = Utf8ToWide(e.RequiredText(K::Name));
        card.WhitelistName = card.Name;
        card.VendorId = LookUpVendor(vendors, e.RequiredText(K::Vendor));
        card.ProductId = e.Converted(K::ProductId, int32_t{0}, ParsePid);
        const char* revisionKey = RevisionKeyOf(e.Has(K::Revision), e.Has(K::OldRevision));
        card.SubsysRevId = revisionKey ? e.Converted(revisionKey, uint8_t{255}, ParseRevision) : uint8_t{255};
        card.VRamMb = e.OptionalInt(K::MinVRamMb);
        card.Compatibility = CompatResult::PASS;
        return card;
    });
}

void ReadCpuList(const Json::Value& root, const ListShape& shape, std::vector<DatabaseLoadProblem>& problems,
                 std::vector<CpuRequirement>& out)
{
    ForEachEntry(root, shape, problems, out, [](const Entry& e) {
        CpuRequirement r;
        r.CoreType = e.OptionalInt(K::CoreType);
        r.Generation = e.OptionalInt(K::Generation);
        r.PerfTag = e.OptionalInt(K::PerfTag);
        r.Flags = Utf8ToWide(e.OptionalText(K::Flags));
        r.NameSubStr = Utf8ToWide(e.OptionalText(K::NameSubStr));
        r.NameSubStrLower = ToLowerAscii(r.NameSubStr);
        return r;
    });
}

// Where each list of entries is held: one member pointer, of the list's family.
struct ListMembers {
    DatabaseList List;
    std::vector<UsbRequirement> CompatibilityDatabase::*Usb = nullptr;
    std::vector<VideoCardInfo> CompatibilityDatabase::*VideoCard = nullptr;
    std::vector<CpuRequirement> CompatibilityDatabase::*Cpu = nullptr;
};

const ListMembers kListMembers[] = {
    {DatabaseList::UsbWhite, &CompatibilityDatabase::UsbWhiteList},
    {DatabaseList::UsbMinSpec, &CompatibilityDatabase::UsbMinSpecList},
    {DatabaseList::UsbBlack, &CompatibilityDatabase::UsbBlackList},
    {DatabaseList::VideoCardWhite, nullptr, &CompatibilityDatabase::VideoCardWhiteList},
    {DatabaseList::VideoCardMinSpec, nullptr, &CompatibilityDatabase::VideoCardMinSpecList},
    {DatabaseList::CpuWhite, nullptr, nullptr, &CompatibilityDatabase::CpuWhiteList},
    {DatabaseList::CpuMinSpec, nullptr, nullptr, &CompatibilityDatabase::CpuMinSpecList},
    {DatabaseList::CpuBlack, nullptr, nullptr, &CompatibilityDatabase::CpuBlackList},
};

// The member holding `list` among those of one family (`family`), or nullptr.
template <typename Member>
Member MemberOf(Member ListMembers::*family, DatabaseList list)
{
    for (const auto& m : kListMembers) {
        if (m.List == list)
            return m.*family;
    }
    return nullptr;
}

template <typename Record>
const std::vector<Record>& ListOrNone(const CompatibilityDatabase& db,
                                      std::vector<Record> CompatibilityDatabase::*member)
{
    static const std::vector<Record> none;
    return member ? db.*member : none;
}

// An integral JSON number that fits in 64 bits is the number; anything else
// (a text, a fraction, a number past int64) is kept as not an integer, which a
// build with the key ranks lowest and the maker's check reports.
DatabaseSerial ReadSerial(const Json::Value& root)
{
    DatabaseSerial serial;
    if (!root.isMember(DatabaseSerialMember))
        return serial;
    const Json::Value& v = root[DatabaseSerialMember];
    if (v.isInt64()) {
        serial.Written = DatabaseSerial::Form::Integer;
        serial.Number = v.asInt64();
    } else {
        serial.Written = DatabaseSerial::Form::NotAnInteger;
    }
    return serial;
}

// JsonCpp writes "* Line 1, Column 2\n  Syntax error: ...\n"; a log line wants
// "Line 1, Column 2: Syntax error: ...".
std::string OneLine(const std::string& text)
{
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::size_t b = start;
        while (b < end && (IsBlank(text[b]) || text[b] == '*'))
            ++b;
        std::size_t e = end;
        while (e > b && IsBlank(text[e - 1]))
            --e;
        if (e > b) {
            if (!out.empty())
                out += out.back() == ':' ? " " : ": ";
            out.append(text, b, e - b);
        }
        start = end + 1;
    }
    return out;
}

}  // namespace

std::string DatabaseLoadProblem::Message() const
{
    std::string where = List;
    if (Index)
        where += "[" + std::to_string(*Index) + "]";
    if (!Key.empty())
        where += "." + Key;
    return where + ": " + Reason;
}

std::string DatabaseSerial::Text() const
{
    switch (Written) {
    case Form::Integer: return std::to_string(Number);
    case Form::NotAnInteger: return "not an integer";
    default: return "absent";
    }
}

const std::vector<UsbRequirement>& UsbList(const CompatibilityDatabase& db, DatabaseList list)
{
    return ListOrNone(db, MemberOf(&ListMembers::Usb, list));
}

const std::vector<VideoCardInfo>& VideoCardList(const CompatibilityDatabase& db, DatabaseList list)
{
    return ListOrNone(db, MemberOf(&ListMembers::VideoCard, list));
}

const std::vector<CpuRequirement>& CpuList(const CompatibilityDatabase& db, DatabaseList list)
{
    return ListOrNone(db, MemberOf(&ListMembers::Cpu, list));
}

bool ParseDatabaseDocument(std::string_view bytes, Json::Value& root, std::string& error)
{
    if (bytes.size() > MaxDatabaseBytes) {
        error = "document: larger than " + std::to_string(MaxDatabaseBytes) + " bytes";
        return false;
    }
    try {
        Json::CharReaderBuilder builder;
        builder["allowComments"] = true;
        builder["collectComments"] = false;
        builder["stackLimit"] = MaxNestingDepth;
        // A copy with bytes after the document is damaged, not a database.
        builder["failIfExtra"] = true;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        if (!reader->parse(bytes.data(), bytes.data() + bytes.size(), &root, &errors)) {
            error = "not a JSON document: " + OneLine(errors);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        // JsonCpp reports an exceeded stackLimit (and its own faults) by throwing.
        error = std::string("not a JSON document: ") + e.what();
        return false;
    }
}

CompatibilityDatabase ReadDatabaseDocument(const Json::Value& root, std::vector<DatabaseLoadProblem>& problems)
{
    CompatibilityDatabase db;
    if (!root.isObject()) {
        problems.push_back({"document", std::nullopt, std::string(), "the root is not an object"});
        return db;
    }
    db.Serial = ReadSerial(root);
    std::map<DatabaseList, VendorMap> vendors;
    for (const ListShape& shape : DatabaseShapes()) {
        switch (shape.Family) {
        case ListFamily::VendorMap: vendors[shape.List] = ReadVendorMap(root, shape, problems); break;
        case ListFamily::Usb:
            ReadUsbList(root, shape, vendors[shape.VendorMap], problems, db.*MemberOf(&ListMembers::Usb, shape.List));
            break;
        case ListFamily::VideoCard:
            ReadVideoCardList(root, shape, vendors[shape.VendorMap], problems,
                              db.*MemberOf(&ListMembers::VideoCard, shape.List));
            break;
        case ListFamily::Cpu: ReadCpuList(root, shape, problems, db.*MemberOf(&ListMembers::Cpu, shape.List)); break;
        }
    }
    return db;
}

bool LoadCompatibilityDatabaseFromMemory(std::string_view bytes, CompatibilityDatabase& database, std::string* error)
{
    database = CompatibilityDatabase();
    Json::Value root;
    std::string reason;
    if (ParseDatabaseDocument(bytes, root, reason)) {
        try {
            std::vector<DatabaseLoadProblem> problems;
            CompatibilityDatabase read = ReadDatabaseDocument(root, problems);
            if (problems.empty()) {
                database = std::move(read);
                return true;
            }
            reason = problems.front().Message();
        } catch (const std::exception& e) {
            // Memory exhaustion, or a JsonCpp fault on an odd document: a failed load either way.
            reason = std::string("document: ") + e.what();
        }
    }
    if (error) {
        *error = reason;
    }
    return false;
}

bool LoadCompatibilityDatabase(const std::wstring& path, CompatibilityDatabase& database, std::string* error)
{
    database = CompatibilityDatabase();
    // u8path: the same bytes reach the platform on every system, whatever the
    // process locale (a wide path converted by the locale can throw).
    std::ifstream file(std::filesystem::u8path(WideToUtf8(path)), std::ios::binary);
    if (!file) {
        if (error) {
            *error = "cannot open \"" + WideToUtf8(path) + "\"";
        }
        return false;
    }
    std::string bytes;
    char buffer[64 * 1024];
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(file.gcount()));
        if (bytes.size() > MaxDatabaseBytes) {
            break;  // the loader below rejects it by size
        }
    }
    if (file.bad()) {
        if (error) {
            *error = "cannot read \"" + WideToUtf8(path) + "\"";
        }
        return false;
    }
    return LoadCompatibilityDatabaseFromMemory(bytes, database, error);
}

}  // namespace Compat
}  // namespace HVX
