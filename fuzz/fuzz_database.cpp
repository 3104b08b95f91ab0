// Requirements database bytes -> loader -> evaluation of the sample machines.
// A document the loader accepts must be usable by every rule.

#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

using namespace HVX::Compat;

namespace {

// The list is built on the first call and reused for every later input, so one fuzz iteration
// reads no files. It is never deleted, and the returned reference stays valid until the process
// ends.
const std::vector<CompatReport>& SampleMachines()
{
    static const std::vector<CompatReport>* machines = [] {
        auto* list = new std::vector<CompatReport>;
        for (const char* file : {"examples/hybrid-laptop.json", "examples/old-machine.json",
                                 "examples/outdated-driver-desktop.json", "examples/server.json"}) {
            MockMachineStatus status;
            list->push_back(LoadMockMachine(Fuzz::ReadSourceFile(file), &status));
            // The path doubles as the message, so a failure names the sample that did not load.
            Fuzz::Require(status.Valid, file);
        }
        return list;
    }();
    return *machines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CompatibilityDatabase database;
    std::string error;
    const bool loaded = LoadCompatibilityDatabaseFromMemory(bytes, database, &error);
    // Checks both directions: success with an error text fails here, and so does a rejection that
    // gives no reason.
    Fuzz::Require(loaded == error.empty(), "a load result disagrees with its reason");
    if (!loaded) {
        // The database was empty before the load, so an entry found here would come from a partly
        // read document.
        Fuzz::Require(
            database.CpuWhiteList.empty() && database.UsbWhiteList.empty() && database.VideoCardWhiteList.empty(),
            "a rejected database left lists behind");
        return 0;
    }
    for (const CompatReport& machine : SampleMachines()) {
        // A new checker for each machine keeps one evaluation from influencing the next.
        CompatChecker checker(std::make_shared<Fuzz::FixedProbe>());
        const CompatReport report = checker.Evaluate(database, &machine);
        // The cast lets the check see a number outside the enumeration; 0 to 3 are accepted.
        Fuzz::Require(static_cast<int>(report.OverallResult) >= 0 && static_cast<int>(report.OverallResult) <= 3,
                      "overall verdict out of range");
    }
    return 0;
}
