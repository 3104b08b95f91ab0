// Mock machine file -> evaluation against the compiled-in database -> results JSON.
// Whatever the file holds, the run must end with a report whose JSON is again a
// readable document, which records what the report holds: the device id, the
// verdicts and each adapter's hybrid-graphics answer, on that adapter.

#include "FuzzSupport.h"
#include "compat/ReportJson.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using namespace HVX::Compat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    MockMachineStatus status;
    RecordedResults recorded;
    const CompatReport machine = LoadMockMachine(text, &status, &recorded);
    Fuzz::Require(recorded.HybridAnswers.size() == machine.VideoCardList.size(),
                  "a recorded hybrid answer without its adapter");
    Fuzz::Require(status.Valid == (status.Failure == MockMachineFailure::None), "validity and failure code disagree");

    CompatChecker checker(std::make_shared<Fuzz::FixedProbe>());
    const CompatReport report = checker.Evaluate(Fuzz::EmbeddedDatabase(), &machine);
    const std::string json = WriteReportJson(report, std::string("fuzz-device"), 1700000000);

    MockMachineStatus back;
    RecordedResults again;
    LoadMockMachine(json, &back, &again, true);
    Fuzz::Require(!back.ParseFailed, "the results JSON does not parse");
    Fuzz::Require(again.DeviceId == std::optional<std::string>("fuzz-device"), "the device id is not read back");
    Fuzz::Require(again.Verdicts[0] == static_cast<int64_t>(report.OverallResult),
                  "the overall verdict is not read back");
    Fuzz::Require(again.HybridAnswers.size() == report.VideoCardList.size(), "an adapter's hybrid answer is lost");
    for (std::size_t i = 0; i < again.HybridAnswers.size(); ++i)
        Fuzz::Require(again.HybridAnswers[i] == report.VideoCardList[i].HybridGraphicsStatus,
                      "a hybrid answer is read back on another adapter");
    return 0;
}
