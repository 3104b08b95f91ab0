// Mock machine file -> evaluation against the compiled-in database -> results JSON.
// Whatever the file holds, the run must end with a report whose JSON is again a
// readable document.

#include "FuzzSupport.h"
#include "compat/ReportJson.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace HVX::Compat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    MockMachineStatus status;
    const CompatReport machine = LoadMockMachine(text, &status);

    CompatChecker checker(std::make_shared<Fuzz::FixedProbe>());
    const CompatReport report = checker.Evaluate(Fuzz::EmbeddedDatabase(), &machine);
    const std::string json = WriteReportJson(report, std::string("fuzz-device"), 1700000000);

    MockMachineStatus back;
    LoadMockMachine(json, &back);
    Fuzz::Require(!back.ParseFailed, "the results JSON does not parse");
    return 0;
}
