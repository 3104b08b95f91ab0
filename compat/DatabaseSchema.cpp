#include "compat/DatabaseSchema.h"

#include <utility>

namespace HVX {
namespace Compat {

namespace {

namespace K = DatabaseKey;

std::vector<EntryKey> VendorMapKeys()
{
    return {{K::Vendor, KeyForm::Text, true}, {K::VendorId, KeyForm::VendorId, true}};
}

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
constexpr CompatResult kNone = CompatResult::UNKNOWN;

// Every "OS" text the loader knows; the first token of a code is the one the
// database itself writes.
const std::pair<const char*, WindowsVersion> kOsTokens[] = {
    {"WIN_OTHER", WindowsVersion::WIN_OTHER},
    {"WIN_XP", WindowsVersion::WIN_XP},
    {"WIN_VISTA", WindowsVersion::WIN_VISTA},
    {"WIN_7_SP0", WindowsVersion::WIN_7_SP0},
    {"WIN_7_SP1", WindowsVersion::WIN_7_SP1},
    {"WIN_8_0", WindowsVersion::WIN_8_0},
    {"WIN_8_1", WindowsVersion::WIN_8_1},
    {"WIN_10", WindowsVersion::WIN_10},
    {"WIN_ANY", WindowsVersion::WIN_ANY},
    {"Any", WindowsVersion::WIN_ANY},
    {"any", WindowsVersion::WIN_ANY},
    {"ANY", WindowsVersion::WIN_ANY},
    {"Windows - Any Version", WindowsVersion::WIN_ANY},
};

}  // namespace

const std::array<ListShape, kDatabaseListCount>& DatabaseShapes()
{
    static const std::array<ListShape, kDatabaseListCount> shapes = {{
        {L::UsbVidMap, "UsbVidMap", ListFamily::VendorMap, kNone, false, L::UsbVidMap, false, VendorMapKeys()},
        {L::UsbWhite, "UsbWhiteList", ListFamily::Usb, CompatResult::PASS, true, L::UsbVidMap, true, UsbKeys(true)},
        {L::UsbMinSpec, "UsbMinSpecList", ListFamily::Usb, CompatResult::MINSPEC, true, L::UsbVidMap, true,
         UsbKeys(true)},
        {L::UsbBlack, "UsbBlackList", ListFamily::Usb, CompatResult::FAIL, false, L::UsbVidMap, true, UsbKeys(false)},
        {L::VideoCardVidMap, "VideoCardVidMap", ListFamily::VendorMap, kNone, false, L::VideoCardVidMap, false,
         VendorMapKeys()},
        {L::VideoCardWhite, "VideoCardWhiteList", ListFamily::VideoCard, CompatResult::PASS, false, L::VideoCardVidMap,
         false, VideoCardKeys()},
        {L::VideoCardMinSpec, "VideoCardMinSpecList", ListFamily::VideoCard, CompatResult::MINSPEC, false,
         L::VideoCardVidMap, false, VideoCardKeys()},
        {L::CpuWhite, "CpuWhiteList", ListFamily::Cpu, CompatResult::PASS, false, L::CpuWhite, false, CpuKeys()},
        {L::CpuMinSpec, "CpuMinSpecList", ListFamily::Cpu, CompatResult::MINSPEC, false, L::CpuMinSpec, false,
         CpuKeys()},
        {L::CpuBlack, "CpuBlackList", ListFamily::Cpu, CompatResult::FAIL, false, L::CpuBlack, false, CpuKeys()},
    }};
    return shapes;
}

const ListShape& Shape(DatabaseList list)
{
    return DatabaseShapes()[static_cast<std::size_t>(list)];
}

const char* ListName(DatabaseList list)
{
    return Shape(list).Name;
}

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

bool IsAnyProductId(std::string_view text)
{
    return text == "Any" || text == "ANY" || text == "any";
}

bool IsAnyRevision(std::string_view text)
{
    if (text.empty())
        return true;
    if (text.size() != 3)
        return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(text[0]) == 'a' && lower(text[1]) == 'n' && lower(text[2]) == 'y';
}

const char* RevisionKeyOf(bool hasRevision, bool hasOldRevision)
{
    return hasRevision ? DatabaseKey::Revision : hasOldRevision ? DatabaseKey::OldRevision : nullptr;
}

WindowsVersion ParseOsToken(std::string_view text)
{
    for (const auto& [token, version] : kOsTokens) {
        if (text == token)
            return version;
    }
    return WindowsVersion::WIN_UNKNOWN;
}

std::string DatabaseOsToken(WindowsVersion version)
{
    for (const auto& [token, code] : kOsTokens) {
        if (code == version)
            return token;
    }
    return std::string();
}

const std::vector<ListPrecedence>& ListPrecedences()
{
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
