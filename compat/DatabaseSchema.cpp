/*
 * Holds the fixed description of the database's lists as static tables, with small lookups over
 * them. The key builders feed DatabaseShapes, and Shape, ListName and FindShape read that one
 * table, by enum value or by member name. The token arrays serve both directions of the system
 * code conversion, so their order carries meaning. The tables are built on first use and not
 * changed here, so references and pointers into them stay valid while the program runs.
 */
#include "compat/DatabaseSchema.h"

#include <iterator>
#include <utility>

namespace HVX {
namespace Compat {

namespace {

namespace K = DatabaseKey;

std::vector<EntryKey> VendorMapKeys()
{
    return {{K::Vendor, KeyForm::Text, true}, {K::VendorId, KeyForm::VendorId, true}};
}

// With readsDriver false the two driver keys are left out of the shape, so HasKey answers false
// for them on such a list.
std::vector<EntryKey> UsbKeys(bool readsDriver)
{
    std::vector<EntryKey> keys = {{K::Vendor, KeyForm::VendorName, true},
                                  {K::ProductId, KeyForm::ProductId, true},
                                  {K::Os, KeyForm::OsToken, true}};
    if (readsDriver) {
        keys.push_back({K::DriverProvider, KeyForm::Text, true});
        keys.push_back({K::MinDriver, KeyForm::DriverVersion, true});
    }
    return keys;
}

std::vector<EntryKey> VideoCardKeys()
{
    return {{K::Name, KeyForm::Text, true},
            {K::Vendor, KeyForm::VendorName, true},
            {K::ProductId, KeyForm::ProductId, true},
            {K::Revision, KeyForm::Revision, false},
            {K::OldRevision, KeyForm::Revision, false},
            {K::MinVRamMb, KeyForm::Integer, false}};
}

std::vector<EntryKey> CpuKeys()
{
    return {{K::CoreType, KeyForm::Integer, false},
            {K::Generation, KeyForm::Integer, false},
            {K::PerfTag, KeyForm::Integer, false},
            {K::Flags, KeyForm::Text, false},
            {K::NameSubStr, KeyForm::Text, false}};
}

using L = DatabaseList;

// The database's own token for each system code, in code order from WIN_OTHER
// (1) to WIN_10 (8), and every spelling of "any system".
const char* const kSystemTokens[] = {"WIN_OTHER", "WIN_XP",  "WIN_VISTA", "WIN_7_SP0",
                                     "WIN_7_SP1", "WIN_8_0", "WIN_8_1",   "WIN_10"};
// The first spelling is the one DatabaseOsToken writes; the order of the others has no effect.
const char* const kAnySystemTokens[] = {"WIN_ANY", "Any", "any", "ANY", "Windows - Any Version"};

}  // namespace

const std::array<ListShape, kDatabaseListCount>& DatabaseShapes()
{
    // Rows must stand in the order of the DatabaseList values, because Shape uses the value as an
    // index. A list that takes its vendors from no other list names itself in the fifth column.
    // The fourth column is true on just the rows built with UsbKeys(true), so change the two
    // together.
    static const std::array<ListShape, kDatabaseListCount> shapes = {{
        {L::UsbVidMap, "UsbVidMap", ListFamily::VendorMap, false, L::UsbVidMap, false, VendorMapKeys()},
        {L::UsbWhite, "UsbWhiteList", ListFamily::Usb, true, L::UsbVidMap, true, UsbKeys(true)},
        {L::UsbMinSpec, "UsbMinSpecList", ListFamily::Usb, true, L::UsbVidMap, true, UsbKeys(true)},
        {L::UsbBlack, "UsbBlackList", ListFamily::Usb, false, L::UsbVidMap, true, UsbKeys(false)},
        {L::VideoCardVidMap, "VideoCardVidMap", ListFamily::VendorMap, false, L::VideoCardVidMap, false,
         VendorMapKeys()},
        {L::VideoCardWhite, "VideoCardWhiteList", ListFamily::VideoCard, false, L::VideoCardVidMap, false,
         VideoCardKeys()},
        {L::VideoCardMinSpec, "VideoCardMinSpecList", ListFamily::VideoCard, false, L::VideoCardVidMap, false,
         VideoCardKeys()},
        {L::CpuWhite, "CpuWhiteList", ListFamily::Cpu, false, L::CpuWhite, false, CpuKeys()},
        {L::CpuMinSpec, "CpuMinSpecList", ListFamily::Cpu, false, L::CpuMinSpec, false, CpuKeys()},
        {L::CpuBlack, "CpuBlackList", ListFamily::Cpu, false, L::CpuBlack, false, CpuKeys()},
    }};
    return shapes;
}

// There is no range check: the value must be a real list, numbered from zero.
const ListShape& Shape(DatabaseList list)
{
    return DatabaseShapes()[static_cast<std::size_t>(list)];
}

const char* ListName(DatabaseList list)
{
    return Shape(list).Name;
}

// The match is exact, case included; an unknown member gives nullptr, which the caller has to test
// for.
const ListShape* FindShape(std::string_view member)
{
    for (const auto& shape : DatabaseShapes()) {
        if (member == shape.Name)
            return &shape;
    }
    return nullptr;
}

bool HasKey(const ListShape& shape, std::string_view key)
{
    for (const auto& k : shape.Keys) {
        if (key == k.Name)
            return true;
    }
    return false;
}

// Just these three spellings count. Unlike IsAnyRevision, mixed case such as "aNy" and empty text
// are refused.
bool IsAnyProductId(std::string_view text)
{
    return text == "Any" || text == "ANY" || text == "any";
}

bool IsAnyRevision(std::string_view text)
{
    if (text.empty())
        return true;
    // The length test also keeps the three index reads below within the text.
    if (text.size() != 3)
        return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(text[0]) == 'a' && lower(text[1]) == 'n' && lower(text[2]) == 'y';
}

// Revision wins when an entry has both keys, OldRevision counts only alone, and nullptr means
// neither is present.
const char* RevisionKeyOf(bool hasRevision, bool hasOldRevision)
{
    return hasRevision ? DatabaseKey::Revision : hasOldRevision ? DatabaseKey::OldRevision : nullptr;
}

WindowsVersion ParseOsToken(std::string_view text)
{
    for (std::size_t i = 0; i < std::size(kSystemTokens); ++i) {
        // Position plus one is the code: "WIN_7_SP0" at index 3 gives 4. Inserting a token in the
        // middle would shift every later code.
        if (text == kSystemTokens[i])
            return static_cast<WindowsVersion>(i + 1);
    }
    for (const char* token : kAnySystemTokens) {
        if (text == token)
            return WindowsVersion::WIN_ANY;
    }
    // Empty text and other letter cases, such as "win_10", end here too.
    return WindowsVersion::WIN_UNKNOWN;
}

std::string DatabaseOsToken(WindowsVersion version)
{
    if (version == WindowsVersion::WIN_ANY)
        return kAnySystemTokens[0];
    // A negative code would turn into a huge unsigned number, so the range test below rejects it
    // as well. Code 8 reads index 7, "WIN_10"; code 0 gives an empty string.
    const auto code = static_cast<std::size_t>(version);
    return code >= 1 && code <= std::size(kSystemTokens) ? kSystemTokens[code - 1] : std::string();
}

const std::vector<ListPrecedence>& ListPrecedences()
{
    // In each row the second list prevails over the first, and the text says why.
    static const std::vector<ListPrecedence> table = {
        {L::UsbWhite, L::UsbBlack, "the black list wins (BLACKLIST)"},
        {L::UsbMinSpec, L::UsbBlack, "the black list wins (BLACKLIST)"},
        {L::UsbMinSpec, L::UsbWhite, "the white list wins for USB 3 controllers (PASS)"},
        {L::VideoCardMinSpec, L::VideoCardWhite, "which the rules apply after it (PASS)"},
        {L::CpuWhite, L::CpuBlack, "the black list wins, the rules apply it last (FAIL)"},
        {L::CpuMinSpec, L::CpuBlack, "the black list wins, the rules apply it last (FAIL)"},
        {L::CpuMinSpec, L::CpuWhite, "the white list wins, the rules apply it after the minimum list (PASS)"},
    };
    return table;
}

}  // namespace Compat
}  // namespace HVX
