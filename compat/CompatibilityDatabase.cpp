#include "compat/CompatibilityDatabase.h"

#include <cstddef>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <string_view>

#include <json/json.h>

#include "machine/TextConvert.h"
#include "text/Numbers.h"

namespace HVX {
namespace Compat {
namespace {

// A real database is three levels deep (root, list, entry); anything much
// deeper is not a database, and JsonCpp's reader recurses once per level.
constexpr int MaxNestingDepth = 32;
// Far above any real copy (the embedded one is well under 100 KiB).
constexpr std::size_t MaxDocumentBytes = 64u * 1024u * 1024u;

// Thrown inside this file only, to end a load at the first value we cannot
// read; LoadCompatibilityDatabaseFromMemory turns it into `false`.
struct LoadError {
    std::string reason;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what)
{
    throw LoadError{where + ": " + what};
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Digits of `base` from `i` on; fails with `tooLarge` when the value passes
// `limit` and with `notANumber` when there is no digit.
uint64_t ReadRequiredDigits(const std::string& text, std::size_t i, int base, uint64_t limit, const std::string& where,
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
uint32_t ParseHex(const std::string& text, const std::string& where)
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
int32_t ParseDecimalPiece(const std::string& piece, const std::string& text, const std::string& where)
{
    return static_cast<int32_t>(ReadRequiredDigits(piece, SkipBlanks(piece), 10, std::numeric_limits<int32_t>::max(),
                                                   where, "\"" + text + "\" has a part out of range",
                                                   "\"" + text + "\" is not a version of four numbers"));
}

VersionQuad ParseMinDriver(const std::string& text, const std::string& where)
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

WindowsVersion ParseOs(const std::string& text)
{
    using W = WindowsVersion;
    static const std::map<std::string, WindowsVersion> tokens = {
        {"WIN_OTHER", W::WIN_OTHER},
        {"WIN_XP", W::WIN_XP},
        {"WIN_VISTA", W::WIN_VISTA},
        {"WIN_7_SP0", W::WIN_7_SP0},
        {"WIN_7_SP1", W::WIN_7_SP1},
        {"WIN_8_0", W::WIN_8_0},
        {"WIN_8_1", W::WIN_8_1},
        {"WIN_10", W::WIN_10},
        {"WIN_ANY", W::WIN_ANY},
        {"Any", W::WIN_ANY},
        {"any", W::WIN_ANY},
        {"ANY", W::WIN_ANY},
        {"Windows - Any Version", W::WIN_ANY},
    };
    const auto it = tokens.find(text);
    return it == tokens.end() ? W::WIN_UNKNOWN : it->second;
}

int32_t ParsePid(const std::string& text, const std::string& where)
{
    if (text == "Any" || text == "ANY" || text == "any") {
        return -1;
    }
    return static_cast<int32_t>(ParseHex(text, where));
}

uint8_t ParseRevision(const std::string& text, const std::string& where)
{
    if (text.empty() || ToLowerAscii(text) == "any") {
        return 255;
    }
    return static_cast<uint8_t>(ParseHex(text, where) & 0xFF);
}

// Reads the members of one entry, insisting on the JSON type each one has.
class Entry {
public:
    Entry(const Json::Value& value, std::string where) : value_(value), where_(std::move(where)) {}

    bool Has(const char* key) const { return value_.isMember(key); }

    std::string RequiredText(const char* key) const
    {
        if (!Has(key)) {
            Fail(Where(key), "missing");
        }
        return Text(key);
    }

    std::string OptionalText(const char* key) const { return Has(key) ? Text(key) : std::string(); }

    int32_t OptionalInt(const char* key) const
    {
        if (!Has(key)) {
            return 0;
        }
        const Json::Value& v = value_[key];
        if (!v.isInt()) {
            Fail(Where(key), "expected an integer");
        }
        return v.asInt();
    }

    std::string Where(const char* key) const { return where_ + "." + key; }

private:
    std::string Text(const char* key) const
    {
        const Json::Value& v = value_[key];
        if (!v.isString()) {
            Fail(Where(key), "expected a text");
        }
        return v.asString();
    }

    const Json::Value& value_;
    std::string where_;
};

// Calls `read` with each entry of the array member `name` of the root; an
// absent member is an empty array.
template <typename ReadEntry>
void ForEachEntry(const Json::Value& root, const char* name, ReadEntry read)
{
    if (!root.isMember(name)) {
        return;
    }
    const Json::Value& list = root[name];
    if (!list.isArray()) {
        Fail(name, "expected an array");
    }
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const std::string where = std::string(name) + "[" + std::to_string(i) + "]";
        if (!list[i].isObject()) {
            Fail(where, "expected an object");
        }
        read(Entry(list[i], where));
    }
}

using VendorMap = std::map<std::string, int32_t>;

VendorMap ReadVendorMap(const Json::Value& root, const char* name)
{
    VendorMap map;
    ForEachEntry(root, name, [&](const Entry& e) {
        const std::string vendor = e.RequiredText("Vendor");
        // A later entry for the same vendor replaces the earlier one.
        map[vendor] = static_cast<int32_t>(ParseHex(e.RequiredText("VID"), e.Where("VID")) & 0xFFFF);
    });
    return map;
}

int32_t LookUpVendor(const VendorMap& map, const std::string& vendor)
{
    const auto it = map.find(vendor);
    return it == map.end() ? 0 : it->second;  // 0 matches no device
}

void ReadUsbList(const Json::Value& root, const char* name, const VendorMap& vendors, bool withDriver,
                 std::vector<UsbRequirement>& out)
{
    ForEachEntry(root, name, [&](const Entry& e) {
        UsbRequirement r;
        r.VendorId = LookUpVendor(vendors, e.RequiredText("Vendor"));
        r.ProductId = ParsePid(e.RequiredText("PID"), e.Where("PID"));
        r.Os = ParseOs(e.RequiredText("OS"));
        if (withDriver) {
            r.DriverProviderName = Utf8ToWide(e.RequiredText("DriverProvider"));
            r.DriverVersion = ParseMinDriver(e.RequiredText("MinDriver"), e.Where("MinDriver"));
        }
        out.push_back(std::move(r));
    });
}

void ReadVideoCardList(const Json::Value& root, const char* name, const VendorMap& vendors,
                       std::vector<VideoCardInfo>& out)
{
    ForEachEntry(root, name, [&](const Entry& e) {
        VideoCardInfo card;
        card.Name = Utf8ToWide(e.RequiredText("Name"));
        card.WhitelistName = card.Name;
        card.VendorId = LookUpVendor(vendors, e.RequiredText("Vendor"));
        card.ProductId = ParsePid(e.RequiredText("PID"), e.Where("PID"));
        // "RevID" wins over "SubsysVID"; older copies put the revision there.
        std::string revision;
        const char* revisionKey = "RevID";
        if (e.Has("SubsysVID")) {
            revision = e.OptionalText("SubsysVID");
            revisionKey = "SubsysVID";
        }
        if (e.Has("RevID")) {
            revision = e.OptionalText("RevID");
            revisionKey = "RevID";
        }
        card.SubsysRevId = ParseRevision(revision, e.Where(revisionKey));
        card.VRamMb = e.OptionalInt("MinVRamMb");
        card.Compatibility = CompatResult::PASS;
        out.push_back(std::move(card));
    });
}

void ReadCpuList(const Json::Value& root, const char* name, std::vector<CpuRequirement>& out)
{
    ForEachEntry(root, name, [&](const Entry& e) {
        CpuRequirement r;
        r.CoreType = e.OptionalInt("CoreType");
        r.Generation = e.OptionalInt("Generation");
        r.PerfTag = e.OptionalInt("PerfTag");
        r.Flags = Utf8ToWide(e.OptionalText("Flags"));
        r.NameSubStr = Utf8ToWide(e.OptionalText("NameSubStr"));
        r.NameSubStrLower = ToLowerAscii(r.NameSubStr);
        out.push_back(std::move(r));
    });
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

CompatibilityDatabase ReadDatabase(const Json::Value& root)
{
    if (!root.isObject()) {
        Fail("document", "the root is not an object");
    }
    CompatibilityDatabase db;
    const VendorMap usbVendors = ReadVendorMap(root, "UsbVidMap");
    ReadUsbList(root, "UsbWhiteList", usbVendors, true, db.UsbWhiteList);
    ReadUsbList(root, "UsbMinSpecList", usbVendors, true, db.UsbMinSpecList);
    ReadUsbList(root, "UsbBlackList", usbVendors, false, db.UsbBlackList);
    const VendorMap videoVendors = ReadVendorMap(root, "VideoCardVidMap");
    ReadVideoCardList(root, "VideoCardWhiteList", videoVendors, db.VideoCardWhiteList);
    ReadVideoCardList(root, "VideoCardMinSpecList", videoVendors, db.VideoCardMinSpecList);
    ReadCpuList(root, "CpuWhiteList", db.CpuWhiteList);
    ReadCpuList(root, "CpuMinSpecList", db.CpuMinSpecList);
    ReadCpuList(root, "CpuBlackList", db.CpuBlackList);
    return db;
}

}  // namespace

bool LoadCompatibilityDatabaseFromMemory(std::string_view bytes, CompatibilityDatabase& database, std::string* error)
{
    database = CompatibilityDatabase();
    std::string reason;
    try {
        if (bytes.size() > MaxDocumentBytes) {
            throw LoadError{"document: larger than " + std::to_string(MaxDocumentBytes) + " bytes"};
        }
        Json::CharReaderBuilder builder;
        builder["allowComments"] = true;
        builder["collectComments"] = false;
        builder["stackLimit"] = MaxNestingDepth;
        // A copy with bytes after the document is damaged, not a database.
        builder["failIfExtra"] = true;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value root;
        std::string errors;
        if (!reader->parse(bytes.data(), bytes.data() + bytes.size(), &root, &errors)) {
            throw LoadError{"not a JSON document: " + OneLine(errors)};
        }
        database = ReadDatabase(root);
        return true;
    } catch (const LoadError& e) {
        reason = e.reason;
    } catch (const std::exception& e) {
        // JsonCpp reports an exceeded stackLimit (and its own faults) by throwing.
        reason = std::string("not a JSON document: ") + e.what();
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
        if (bytes.size() > MaxDocumentBytes) {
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
