// Results JSON round trip: a machine read from a mock file is judged, written as
// results JSON, read back as a mock file, and must describe the machine the
// report described.

#include "FuzzSupport.h"
#include "compat/ReportJson.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace HVX::Compat;
using HVX::Compat::Fuzz::Require;

namespace {

// Compares only the description of the machine; verdicts and the hybrid-graphics answers are not
// looked at. Lists are compared by position, so the same entries in another order count as a
// difference. Each message names the field that differs.
void RequireSameDescription(const CompatReport& a, const CompatReport& b)
{
    // Must come before the loop, which indexes b with a's positions: with two processors in a and
    // one in b, b.CpuList[1] would read past the end. The adapter and USB lists follow the same
    // pattern.
    Require(a.CpuList.size() == b.CpuList.size(), "CpuList size");
    for (size_t i = 0; i < a.CpuList.size(); ++i) {
        const CpuInfo &x = a.CpuList[i], &y = b.CpuList[i];
        Require(x.Name == y.Name, "CpuList.Name");
        Require(x.Manufacturer == y.Manufacturer, "CpuList.Manufacturer");
        Require(x.Level == y.Level && x.Model == y.Model && x.Stepping == y.Stepping, "CpuList family");
        Require(x.NumberOfCores == y.NumberOfCores && x.NumberOfLogicalProcessors == y.NumberOfLogicalProcessors,
                "CpuList cores");
        Require(x.MaxFrequencyMhz == y.MaxFrequencyMhz, "CpuList.MaxFrequencyMhz");
    }
    Require(a.VideoCardList.size() == b.VideoCardList.size(), "VideoCardList size");
    for (size_t i = 0; i < a.VideoCardList.size(); ++i) {
        const VideoCardInfo &x = a.VideoCardList[i], &y = b.VideoCardList[i];
        Require(x.Name == y.Name, "VideoCardList.Name");
        Require(x.DriverVersion == y.DriverVersion, "VideoCardList.DriverVersion");
        Require(x.VendorId == y.VendorId && x.ProductId == y.ProductId, "VideoCardList ids");
        Require(x.SubsysVendorId == y.SubsysVendorId && x.SubsysRevId == y.SubsysRevId, "VideoCardList subsystem");
        Require(x.VRamMb == y.VRamMb, "VideoCardList.VRamMb");
    }
    // Numbers are compared exactly, so a writer that rounds or changes the unit fails here.
    Require(a.RamMb == b.RamMb, "RamMb");
    Require(a.Os.Name == b.Os.Name, "Os.Name");
    Require(a.Os.Is64bit == b.Os.Is64bit && a.Os.IsServer == b.Os.IsServer &&
                a.Os.IsVistaOrGreater == b.Os.IsVistaOrGreater,
            "Os flags");
    Require(a.Os.Version == b.Os.Version, "Os.Version");
    // Two empty lists are equal, and the loop below then does nothing.
    Require(a.UsbControllerList.size() == b.UsbControllerList.size(), "UsbControllerList size");
    for (size_t i = 0; i < a.UsbControllerList.size(); ++i) {
        const UsbController &x = a.UsbControllerList[i], &y = b.UsbControllerList[i];
        Require(x.Name == y.Name, "UsbControllerList.Name");
        Require(x.VendorId == y.VendorId && x.ProductId == y.ProductId, "UsbControllerList ids");
        Require(x.UsbMajorVersion == y.UsbMajorVersion && x.ProgIf == y.ProgIf, "UsbControllerList class");
        Require(x.DriverDescription == y.DriverDescription, "UsbControllerList.DriverDescription");
        Require(x.DriverProvider == y.DriverProvider, "UsbControllerList.DriverProvider");
        Require(x.DriverVersion == y.DriverVersion, "UsbControllerList.DriverVersion");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MockMachineStatus status;
    const CompatReport machine = LoadMockMachine(std::string_view(reinterpret_cast<const char*>(data), size), &status);
    // An input that is no valid mock file makes no promise about the round trip, so it ends here
    // without a failure.
    if (!status.Valid)
        return 0;

    // The fixed probe and the compiled-in database stay the same between runs, which leaves the
    // input as the thing that varies.
    CompatChecker checker(std::make_shared<Fuzz::FixedProbe>());
    const CompatReport report = checker.Evaluate(Fuzz::EmbeddedDatabase(), &machine);
    // No device id is written, and the last argument is a constant rather than the current time,
    // so a failing input gives the same JSON when it is run again.
    const std::string json = WriteReportJson(report, std::nullopt, 1700000000);

    MockMachineStatus backStatus;
    const CompatReport back = LoadMockMachine(json, &backStatus);
    // Checked before the comparison, so that an unreadable document is reported as such and not as
    // a difference in some field.
    Require(backStatus.Valid, "the results JSON does not read back as a mock file");
    // The written description is the report's: a category the checker does not judge
    // (USB on servers and older systems) leaves its list out of the report.
    RequireSameDescription(report, back);
    return 0;
}
