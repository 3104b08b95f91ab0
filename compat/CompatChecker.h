#pragma once
// One complete evaluation: load the requirements, describe the machine (probe
// or mock record), judge the five categories and combine their verdicts.

#include "compat/CompatibilityDatabase.h"
#include "machine/CompatReport.h"
#include "machine/MachineProbe.h"

#include <memory>
#include <string>
#include <string_view>

namespace HVX {
namespace Compat {

class CompatChecker {
public:
    // Describes this machine through the platform probe.
    CompatChecker();
    // Tests and tools hand in their own probe.
    explicit CompatChecker(std::shared_ptr<MachineProbe> probe);

    CompatChecker(const CompatChecker&) = delete;
    CompatChecker& operator=(const CompatChecker&) = delete;

    // Loads the database file and runs every category. `mockMachine`, when
    // given, supplies the machine description and must outlive the call.
    // A database that does not load gives the initial report with DatabaseLoaded
    // false and the internal error DatabaseLoadFailedError.
    CompatReport Evaluate(const std::wstring& databasePath, const CompatReport* mockMachine);

    // The same over database bytes already in memory (the compiled-in copy).
    CompatReport EvaluateBytes(std::string_view databaseBytes, const CompatReport* mockMachine);

    // The same over a database already loaded, which is read in place (not
    // copied) and must outlive the call; the load step cannot fail.
    CompatReport Evaluate(const CompatibilityDatabase& database, const CompatReport* mockMachine);

private:
    void Begin(const CompatReport* mockMachine);
    CompatReport FailedLoad();
    CompatReport Run();

    void CheckOs();
    void CheckRam();
    void CheckUsb();
    void CheckCpu();
    void CheckVideoCards();

    CompatReport report_;
    const CompatReport* mock_ = nullptr;
    std::shared_ptr<MachineProbe> probe_;
    CompatibilityDatabase database_;                // a copy this checker loaded
    const CompatibilityDatabase* db_ = &database_;  // the lists the rules read
};

}  // namespace Compat
}  // namespace HVX
