// Prints every probe's findings for this machine: the description the checker would judge,
// the hybrid-graphics answer per adapter, the device identifier and the internal errors.
// Exit code 0 when the dump is complete, 1 when the device identifier came out empty.

#include "machine/CompatReport.h"
#include "machine/MachineProbe.h"
#include "machine/TextConvert.h"
#include "machine/DeviceId.h"

#include <cstdio>
#include <string>

using namespace HVX::Compat;

namespace {

// The result is a temporary that lives until the end of the full printf statement, so taking
// c_str() inside the call is valid.
std::string U8(const std::wstring& s)
{
    return WideToUtf8(s);
}

}  // namespace

// Runs the probes one after the other and prints each result before starting the next, so the
// output shows how far a broken run came. Internal errors are cleared at the start and printed
// after the last query, which ties the list to this run.
int main()
{
    ClearInternalErrors();
    auto probe = CreatePlatformProbe();

    std::printf("Processor query ready: %s\n", probe->IsReady() ? "yes" : "no");
    // Processors are asked for only when the query is ready; otherwise an empty list is used and
    // the count prints as 0.
    const auto cpus = probe->IsReady() ? probe->Processors() : std::vector<CpuInfo>{};
    std::printf("Processors: %zu\n", cpus.size());
    for (const auto& c : cpus) {
        std::printf("  Name=\"%s\" Manufacturer=\"%s\" Level=%d Model=%d Stepping=%d Cores=%d Logical=%d MaxMhz=%d\n",
                    U8(c.Name).c_str(), U8(c.Manufacturer).c_str(), c.Level, c.Model, c.Stepping, c.NumberOfCores,
                    c.NumberOfLogicalProcessors, c.MaxFrequencyMhz);
    }

    const auto cards = probe->GraphicsAdapters();
    std::printf("Graphics adapters: %zu\n", cards.size());
    for (const auto& v : cards) {
        // The hybrid answer is asked for each adapter separately, by its vendor and LUID.
        const auto hybrid = probe->QueryHybridGraphics(v.VendorId, v.LUID);
        // The LUID is printed as high part, colon, low part: parts 0 and 0x1A2B give
        // 0x00000000:00001A2B.
        std::printf(
            "  Name=\"%s\" Vendor=0x%04X Device=0x%04X Revision=0x%02X VRamMb=%d Driver=\"%s\" LUID=0x%08X:%08X "
            "Hybrid=%s\n",
            U8(v.Name).c_str(), unsigned(v.VendorId), unsigned(v.ProductId), unsigned(v.SubsysRevId), v.VRamMb,
            U8(v.DriverVersion).c_str(), unsigned(v.LUID.HighPart), v.LUID.LowPart,
            HybridGraphicsStatusText(hybrid).c_str());
    }

    const auto usb = probe->UsbControllers();
    std::printf("USB controllers: %zu\n", usb.size());
    for (const auto& u : usb) {
        // The casts give printf the unsigned int that its %X and %u conversions expect.
        std::printf("  Name=\"%s\" Vendor=0x%04X Device=0x%04X ProgIf=0x%02X Usb=%u Driver=\"%s\" Provider=\"%s\" "
                    "Version=%s\n",
                    U8(u.Name).c_str(), unsigned(u.VendorId), unsigned(u.ProductId), unsigned(u.ProgIf),
                    unsigned(u.UsbMajorVersion), U8(u.DriverDescription).c_str(), U8(u.DriverProvider).c_str(),
                    u.DriverVersion.ToString().c_str());
    }

    const auto os = probe->OperatingSystem();
    // The version appears both as the enum's number and as its text, and the flags print as 0 or
    // 1.
    std::printf("Operating system: \"%s\" Is64bit=%d IsServer=%d IsVistaOrGreater=%d Version=%d (%s)\n",
                U8(os.Name).c_str(), os.Is64bit, os.IsServer, os.IsVistaOrGreater, int(os.Version),
                WindowsVersionText(os.Version).c_str());
    std::printf("Kernel version query: Loaded=%d Succeeded=%d %u.%u.%u\n", os.DetailedInfo.RtlGetVersion_Loaded,
                os.DetailedInfo.RtlGetVersion_Succeeded, os.DetailedInfo.MajorVersion, os.DetailedInfo.MinorVersion,
                os.DetailedInfo.BuildNumber);
    std::printf("Memory: %d MiB\n", probe->InstalledRamMb());

    const std::string id = GetDeviceId();
    std::printf("Device identifier: %s\n", id.empty() ? "(none)" : id.c_str());

    // Taken after the device identifier, so errors recorded by any step above are in the list.
    const auto errors = CurrentInternalErrors();
    std::printf("Internal errors: %zu\n", errors.size());
    for (const auto& e : errors)
        std::printf("  %s\n", U8(e).c_str());
    // A dump without this closing line was cut short.
    std::printf("End of dump\n");
    // The test is on the length, not on emptiness: an identifier of 40 characters would be printed
    // above but still give exit code 1.
    return id.size() == 64 ? 0 : 1;
}
