#pragma once
// This computer's latest result where inventory tools collect it: the key
// HKLM\Software\Halvex\Rigscout\LastResult in the registry's 64-bit view, from the
// 32-bit and the 64-bit checker alike (Configuration Manager reads it through
// packaging/windows/Configuration.mof). The checker writes it after each check of this
// computer (never for --mock) when the run may set values there, which only an
// administrator's or SYSTEM's run may; elsewhere than Windows nothing is written.
//
// The values, always of these names and types:
//   RunStamp        REG_SZ     the run that wrote the values, unique per run
//   Overall, OperatingSystem, Memory, Usb, Processor, Graphics
//                   REG_SZ     PASS, MINSPEC, FAIL or UNKNOWN
//   Time            REG_SZ     when the run wrote them, ISO 8601 UTC: 2026-12-18T02:15:30Z
//   Database        REG_SZ     "built-in", or the path of the database file judged by
//   DatabaseSerial  REG_DWORD  that database's Serial; absent when it has none from 0
//                              to 4294967295 (one above 2147483647 fails --check-db)
//   Version         REG_SZ     the checker's version
//
// Readers never mix two runs when they follow this protocol: a writer holds the mutex
// Global\HalvexRigscoutLastResult, deletes RunStamp, writes every other value, then
// writes RunStamp last. A reader reads RunStamp, then the values, then RunStamp again,
// and keeps what it read only when RunStamp was present both times and the same; else
// it reads again. A writer that stopped half-way leaves no RunStamp until the next run.

#include "compat/ReportJson.h"
#include "machine/CompatReport.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace HVX {
namespace Deploy {

// Below HKEY_LOCAL_MACHINE.
inline constexpr const char* kLastResultKey = "Software\\Halvex\\Rigscout\\LastResult";
inline constexpr const char* kLastResultStampName = "RunStamp";

struct LastResultValue {
    enum class Type { Text, Number };  // REG_SZ, REG_DWORD
    std::string Name;
    Type Kind = Type::Text;
    std::string Text;
    std::uint32_t Number = 0;
    bool Present = true;  // false: the writer deletes the value
};

// Every value but RunStamp, in the order written. `time` is Time's text.
std::vector<LastResultValue> LastResultValues(const Compat::CompatReport& report, const Compat::ReportOrigin& origin,
                                              const std::string& time);

enum class LastResultStatus {
    Written,
    NotAdministrator,  // the key cannot be opened for setting values: not this run's to write
    Failed,            // a value could not be written; the reason is given
    Unsupported,       // not Windows
};
LastResultStatus WriteLastResult(const Compat::CompatReport& report, const Compat::ReportOrigin& origin,
                                 std::string& error);

// The values as text (numbers in decimal) read by the protocol above, RunStamp among
// them; none when the key or RunStamp is absent, or the values kept changing.
std::optional<std::map<std::string, std::string>> ReadLastResult();

}  // namespace Deploy
}  // namespace HVX
