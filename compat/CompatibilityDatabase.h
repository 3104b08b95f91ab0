#pragma once
// The requirements database ("Compatibility.json"): white, minimum and
// black lists for processors, USB host controllers and graphics adapters.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compat/DatabaseSchema.h"
#include "machine/CompatReport.h"

namespace HVX {
namespace Compat {

// The Intel heuristic's processor key: read from a Core or Xeon name, and held
// by list entries that are not matched by name.
struct CpuKey {
    int32_t CoreType = 0;
    int32_t Generation = 0;
    int32_t PerfTag = 0;
    std::wstring Flags;

    bool operator==(const CpuKey& other) const
    {
        return CoreType == other.CoreType && Generation == other.Generation && PerfTag == other.PerfTag &&
               Flags == other.Flags;
    }
};

// One processor list entry. An entry with a name substring is matched by
// name; one with core type/generation/perf tag/flags by the Intel heuristic.
struct CpuRequirement : CpuKey {
    std::wstring NameSubStr;
    std::wstring NameSubStrLower;  // NameSubStr lowered once at load time
};

// The publication number, the root member DatabaseSerialMember. The maker raises it
// with every database published; a build with the maker's key refuses a signed
// database whose number is below the highest it has taken, so an older one cannot be
// brought back. The loader never refuses a database over it: older builds ignore the
// member, and a build without the key ignores it too.
struct DatabaseSerial {
    enum class Form { Absent, Integer, NotAnInteger };
    Form Written = Form::Absent;
    int64_t Number = 0;  // the member's value when it is an integer

    // What a build with the key compares. Without a usable number a database counts
    // as 0, below every number a database is published with (they start at 1).
    int64_t Rank() const { return Written == Form::Integer ? Number : 0; }
    // "7", "absent" or "not an integer", for logs and the maker's tools.
    std::string Text() const;
};

// The eight lists of entries (DatabaseSchema.h names them); each keeps the order
// of its JSON array. The vendor maps only live while loading.
struct CompatibilityDatabase {
    DatabaseSerial Serial;
    std::vector<CpuRequirement> CpuWhiteList;
    std::vector<CpuRequirement> CpuMinSpecList;
    std::vector<CpuRequirement> CpuBlackList;
    std::vector<UsbRequirement> UsbWhiteList;
    std::vector<UsbRequirement> UsbMinSpecList;
    std::vector<UsbRequirement> UsbBlackList;
    std::vector<VideoCardInfo> VideoCardWhiteList;
    std::vector<VideoCardInfo> VideoCardMinSpecList;
};

// A list of entries by its name in the schema; an empty list for a list of
// another family or a vendor map.
const std::vector<UsbRequirement>& UsbList(const CompatibilityDatabase& database, DatabaseList list);
const std::vector<VideoCardInfo>& VideoCardList(const CompatibilityDatabase& database, DatabaseList list);
const std::vector<CpuRequirement>& CpuList(const CompatibilityDatabase& database, DatabaseList list);

// Far above any real copy (the embedded one is well under 100 KiB); a larger
// document is refused by its size.
constexpr std::size_t MaxDatabaseBytes = 64u * 1024u * 1024u;

// The run's internal error when the database does not load, for people; the
// report's DatabaseLoaded says the same for code.
inline constexpr const wchar_t* DatabaseLoadFailedError = L"Failed to load compatibility json data source!";

// Loads the database file at `path` into `database`, replacing its lists.
// Returns false when the file cannot be opened or is not a database we can
// read completely (syntax error, nesting too deep, root not an object, a
// member of the wrong type, a number that does not convert); the lists are
// then left empty. `error`, when given, receives a one-line reason for logs.
// Adding the run's internal error is the caller's job (the checker's).
bool LoadCompatibilityDatabase(const std::wstring& path, CompatibilityDatabase& database, std::string* error = nullptr);

// Same as above over the document bytes already in memory (the copy compiled
// into the command-line checker, a download buffer).
bool LoadCompatibilityDatabaseFromMemory(std::string_view bytes, CompatibilityDatabase& database,
                                         std::string* error = nullptr);

// A value the loader refuses, and where it stands in the document.
struct DatabaseLoadProblem {
    std::string List;                  // the root member ("UsbWhiteList"), or "document"
    std::optional<std::size_t> Index;  // the entry, when the value is in one
    std::string Key;                   // the entry's member, when it is one member
    std::string Reason;                // e.g. "expected a text"

    // The loader's one-line message: "UsbWhiteList[2].MinDriver: <reason>".
    std::string Message() const;
};

}  // namespace Compat
}  // namespace HVX
