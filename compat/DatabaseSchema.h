#pragma once
// What the requirements database is, in one place: its root members, each
// list's keys and the forms their values take, which lists read a driver, the
// "Any" spellings, which vendor entry and which list win. The loader reads by
// this table, the maker's check checks by it and the comparison names entries
// by it; no list or key name is written anywhere else in the product.

#include "machine/CompatReport.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace HVX {
namespace Compat {

// DatabaseList (machine/CompatReport.h) names the ten lists, in document order.
constexpr std::size_t kDatabaseListCount = 10;

// Lists of one family hold the same kind of entry.
enum class ListFamily : uint8_t { VendorMap, Usb, VideoCard, Cpu };

// The other root members: the publication number, and notes for people,
// allowed at the root and in every entry, never read.
inline constexpr const char* DatabaseSerialMember = "Serial";
inline constexpr const char* DatabaseCommentKey = "Comment";

// The keys of the entries.
namespace DatabaseKey {
inline constexpr const char* Vendor = "Vendor";
inline constexpr const char* VendorId = "VID";
inline constexpr const char* ProductId = "PID";
inline constexpr const char* Os = "OS";
inline constexpr const char* DriverProvider = "DriverProvider";
inline constexpr const char* MinDriver = "MinDriver";
inline constexpr const char* Name = "Name";
inline constexpr const char* Revision = "RevID";
// Older copies wrote the revision here; read only when RevID is absent.
inline constexpr const char* OldRevision = "SubsysVID";
inline constexpr const char* MinVRamMb = "MinVRamMb";
inline constexpr const char* CoreType = "CoreType";
inline constexpr const char* Generation = "Generation";
inline constexpr const char* PerfTag = "PerfTag";
inline constexpr const char* Flags = "Flags";
inline constexpr const char* NameSubStr = "NameSubStr";
}  // namespace DatabaseKey

// How a key's value is written; every value is a JSON text except Integer.
enum class KeyForm : uint8_t {
    Text,
    VendorName,     // a vendor of the family's map; names are case-sensitive
    VendorId,       // four hexadecimal digits
    ProductId,      // four hexadecimal digits, or an "Any" spelling
    Revision,       // four hexadecimal digits of one byte, an "Any" spelling in any case, or empty (any)
    OsToken,        // a system token (DatabaseOsToken), case-sensitive
    DriverVersion,  // four decimal numbers a.b.c.d
    Integer,
};

struct EntryKey {
    const char* Name;
    KeyForm Form;
    bool Required;
};

struct ListShape {
    DatabaseList List;
    const char* Name;  // the root member, "UsbWhiteList"
    ListFamily Family;
    // USB lists: whether the entries name a driver provider and minimum driver.
    bool ReadsDriver;
    // The map whose names the Vendor key takes (a map or a processor list: itself).
    DatabaseList VendorMap;
    // Whether a product id of "Any" matches every device of the vendor; where it
    // does not, it matches none.
    bool AnyProductMatches;
    std::vector<EntryKey> Keys;  // in the order the loader reads them
};

// Every list, in document order.
const std::array<ListShape, kDatabaseListCount>& DatabaseShapes();
const ListShape& Shape(DatabaseList list);
const char* ListName(DatabaseList list);
// The shape of a root member, or nullptr for a member that is no list.
const ListShape* FindShape(std::string_view member);
// Whether the key is one the lists's entries carry.
bool HasKey(const ListShape& shape, std::string_view key);

// The spelling of "any" the shipped database writes.
inline constexpr const char* DatabaseAnyWord = "Any";
// The spellings of "any" in a product id (these three only) and in a revision
// (any letter case, or empty).
bool IsAnyProductId(std::string_view text);
bool IsAnyRevision(std::string_view text);

// The key an adapter entry's revision is read from: RevID wins over the older
// SubsysVID; nullptr when the entry has neither (any revision).
const char* RevisionKeyOf(bool hasRevision, bool hasOldRevision);

// System tokens: the code a token stands for (WIN_UNKNOWN: none), and the
// token the database itself writes for a code (empty: none).
WindowsVersion ParseOsToken(std::string_view text);
std::string DatabaseOsToken(WindowsVersion version);

// Two entries of one vendor map for the same vendor: the later one's id is the
// one read.
inline constexpr bool kLaterVendorEntryWins = true;

// Where one list's entry and another's can both match a device, the rules let
// `Winner` decide; `Outcome` says so for the maker.
struct ListPrecedence {
    DatabaseList Loser;
    DatabaseList Winner;
    const char* Outcome;
};
// In the order the maker's check reports them.
const std::vector<ListPrecedence>& ListPrecedences();

}  // namespace Compat
}  // namespace HVX
