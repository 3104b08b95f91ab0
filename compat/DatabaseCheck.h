#pragma once
// The maker's check of a requirements database before it is published: every
// value the loader refuses (with the loader's own words), and the mistakes it
// accepts without a word — ids in a form the shipped database does not write,
// vendors the maps lack, repeated entries, entries the rules never reach, keys
// the product does not read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace HVX {
namespace Compat {

// The highest Serial the check lets pass: far more publications than a database
// will ever see, and below a date with its time or a type's largest integer,
// the slips that would leave builds refusing every later database.
constexpr std::int64_t kMaxDatabaseSerial = 2147483647;

enum class FindingSeverity { Error, Warning };

struct DatabaseFinding {
    FindingSeverity Severity = FindingSeverity::Error;
    std::string List;                  // the root member, or "document"
    std::optional<std::size_t> Index;  // the entry of the list
    std::string Key;                   // the member of the entry
    std::optional<std::string> Value;  // the offending value as compact JSON
    std::string Message;
};

struct DatabaseCheck {
    // False when the bytes are not a JSON document the loader parses;
    // `ParseError` then says why and nothing else was checked.
    bool IsJson = false;
    std::string ParseError;
    // The loader's own message when the product would refuse this database.
    std::optional<std::string> LoaderError;
    // In document order: by list, then entry, then the order found.
    std::vector<DatabaseFinding> Findings;

    std::size_t Errors() const;
    std::size_t Warnings() const;
};

// Checks the database text as the product reads it. Never throws.
DatabaseCheck CheckDatabase(std::string_view bytes);

// One line per finding ("error: UsbWhiteList[3].PID = \"8D3\": ..."), then the
// loader's refusal if any, then the count.
std::string WriteDatabaseCheckText(const DatabaseCheck& check, const std::string& file);

// The same as a JSON document (docs/maker-guide.md), pretty-printed like the
// results JSON.
std::string WriteDatabaseCheckJson(const DatabaseCheck& check, const std::string& file);

}  // namespace Compat
}  // namespace HVX
