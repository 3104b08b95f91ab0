/*
 * Builds machine descriptions in memory and judges them with the real CompatChecker, so the tests
 * need no particular hardware. The small builders fill one part each, GoodMachine joins them into
 * a whole machine, and RunMock passes such a machine to the checker together with a database. That
 * database is loaded once and shared through EmbeddedDatabase, unless the caller gives another.
 * FakeProbe serves tests that look at what the checker asks of a probe.
 */
#pragma once
// Shared pieces of the checker tests: a probe fake, machine builders and the
// embedded database.

#include "compat/CompatChecker.h"
#include "compat/CompatibilityDatabase.h"
#include "compat/HelpLinks.h"
#include "machine/CompatReport.h"
#include "machine/MachineProbe.h"
#include "tests/support/SourceTree.h"

#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace HVX {
namespace Compat {
namespace Testing {

// Hands out fixed machine parts and records the hybrid queries it gets.
class FakeProbe : public MachineProbe {
public:
    // The fields are open so that a test can set them before the run and read the counters after
    // it. RunMock keeps its probe to itself, so a test that needs the counters builds its own
    // checker.
    bool ready = true;
    std::vector<CpuInfo> cpus;
    std::vector<VideoCardInfo> adapters;
    std::vector<UsbController> usb;
    OsInfo os;
    int32_t ramMb = 16384;
    std::map<int32_t, HybridGraphicsStatus> hybridByVendor;  // absent: Success
    // Vendor and adapter of each query, in the order they came.
    std::vector<std::pair<int32_t, AdapterLuid>> hybridCalls;
    int processorCalls = 0;
    int usbCalls = 0;

    bool IsReady() const override { return ready; }
    std::vector<CpuInfo> Processors() override
    {
        ++processorCalls;
        return cpus;
    }
    std::vector<VideoCardInfo> GraphicsAdapters() override { return adapters; }
    HybridGraphicsStatus QueryHybridGraphics(int32_t vendorId, AdapterLuid luid) override
    {
        // Recorded before the lookup, so queries for vendors without an entry are kept too.
        hybridCalls.emplace_back(vendorId, luid);
        auto it = hybridByVendor.find(vendorId);
        return it == hybridByVendor.end() ? HybridGraphicsStatus::Success : it->second;
    }
    std::vector<UsbController> UsbControllers() override
    {
        ++usbCalls;
        return usb;
    }
    OsInfo OperatingSystem() override { return os; }
    int32_t InstalledRamMb() override { return ramMb; }
};

using HVX::Testing::SourceDir;

inline std::wstring EmbeddedDatabasePath()
{
    const std::string p = SourceDir() + "/ui/resources/Compatibility.json";
    return std::wstring(p.begin(), p.end());
}

inline const CompatibilityDatabase& EmbeddedDatabase()
{
    // Loaded at the first call and then kept for the whole process. It is const because all the
    // tests share it; a test that needs other entries passes its own database to RunMock.
    static const CompatibilityDatabase db = [] {
        CompatibilityDatabase d;
        LoadCompatibilityDatabase(EmbeddedDatabasePath(), d);
        return d;
    }();
    return db;
}

inline OsInfo Win10()
{
    OsInfo os;
    os.Name = L"Windows 10 64-bit";
    os.Is64bit = true;
    os.IsVistaOrGreater = true;
    os.Version = WindowsVersion::WIN_10;
    return os;
}

inline CpuInfo Cpu(const std::wstring& name, const std::wstring& manufacturer = L"GenuineIntel", int cores = 4)
{
    CpuInfo c;
    c.Name = name;
    c.Manufacturer = manufacturer;
    c.NumberOfCores = cores;
    // Two threads per core, so the default 4 cores give 8. A test for a processor without them
    // overwrites the field.
    c.NumberOfLogicalProcessors = cores * 2;
    return c;
}

// The driver version stays text here, unlike in Usb, which takes a VersionQuad.
inline VideoCardInfo Gpu(const std::wstring& name, int32_t vendor, int32_t product, const std::wstring& driver,
                         uint8_t rev = 0, int32_t vramMb = 8192)
{
    VideoCardInfo v;
    v.Name = name;
    v.VendorId = vendor;
    v.ProductId = product;
    v.DriverVersion = driver;
    v.SubsysRevId = rev;
    v.SubsysVendorId = rev;
    v.VRamMb = vramMb;
    return v;
}

inline UsbController Usb(int32_t vendor, int32_t product, uint8_t major, const std::wstring& provider = L"Microsoft",
                         VersionQuad driver = VersionQuad{10, 0, 15063, 0})
{
    UsbController c;
    c.Name = L"USB host controller";
    c.VendorId = vendor;
    c.ProductId = product;
    c.UsbMajorVersion = major;
    // The programming interface byte of the PCI class code: 0x30 is xHCI, 0x20 is EHCI. Any major
    // version below 3 gets 0x20.
    c.ProgIf = major >= 3 ? 0x30 : 0x20;
    c.DriverProvider = provider;
    c.DriverVersion = driver;
    return c;
}

// A machine that passes every category against the embedded database.
inline CompatReport GoodMachine()
{
    // Returned by value, so a test can spoil one part of its copy and see only that category
    // change.
    CompatReport m;
    m.Os = Win10();
    m.RamMb = 16384;
    m.CpuList.push_back(Cpu(L"Intel(R) Core(TM) i7-4790K CPU @ 4.00GHz"));
    m.VideoCardList.push_back(Gpu(L"AMD Radeon (TM) RX 480", 0x1002, 0x67DF, L"21.19.407.0", 0xC7));
    m.UsbControllerList.push_back(Usb(0x8086, 0x8D31, 3));
    return m;
}

// Local time becomes UTC for this process, so timestamps compare with fixed texts.
inline void UseUtcLocalTime()
{
#ifdef _WIN32
    // Changes the whole process and is not undone. The runtime takes up the new TZ only with the
    // tzset call that follows.
    _putenv_s("TZ", "UTC0");
    _tzset();
#else
    setenv("TZ", "UTC", 1);
    tzset();
#endif
}

inline CompatReport RunMock(const CompatReport& mock, bool ready = true,
                            const CompatibilityDatabase& db = EmbeddedDatabase())
{
    // A new probe and checker for each call, so no state passes between runs. Only ready is set on
    // the probe; the machine itself reaches Evaluate through the mock pointer.
    auto probe = std::make_shared<FakeProbe>();
    probe->ready = ready;
    CompatChecker checker(probe);
    return checker.Evaluate(db, &mock);
}

}  // namespace Testing
}  // namespace Compat
}  // namespace HVX
