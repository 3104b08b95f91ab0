// The Linux probes over recorded kernel trees: processors through the WMI rows, PCI adapters
// and USB controllers from a sysfs copy, and the failures a container or odd machine brings.

#include "machine/CompatReport.h"
#include "machine/probes/CpuProbe.h"
#include "machine/probes/LinuxProbe.h"
#include "machine/probes/LinuxWmiRows.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace HVX::Compat;
namespace fs = std::filesystem;

namespace {

// One logical processor from each of two packages, told apart by physical id. Each block states
// more siblings and cores than the text has processors, so the expected 4 cores and 8 threads must
// come from those fields and not from counting blocks.
const char* kTwoPackages =
    "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 94\nmodel name\t: Intel(R) Core(TM) i7-6700K CPU @ 4.00GHz\n"
    "stepping\t: 3\nphysical id\t: 0\nsiblings\t: 8\ncore id\t\t: 0\ncpu cores\t: 4\n\n"
    "processor\t: 1\nvendor_id\t: AuthenticAMD\ncpu family\t: 23\nmodel\t\t: 113\nmodel name\t: AMD Ryzen 7 3700X 8-Core Processor\n"
    "stepping\t: 0\nphysical id\t: 1\nsiblings\t: 16\ncore id\t\t: 0\ncpu cores\t: 8\n";

}  // namespace

TEST(LinuxWmiRows, ProcessorRowsBecomeCpuRecords)
{
    // The callback gets a logical processor's number and returns its cpufreq text in kHz: 4200000
    // becomes 4200 MHz. An empty string stands for a processor without cpufreq and ends as 0.
    auto rows = ProcessorRowsFromCpuInfo(kTwoPackages,
                                         [](int cpu) { return cpu == 0 ? std::string("4200000\n") : std::string(); });
    ASSERT_EQ(rows.size(), 2u);
    auto wmi = MakeWmiWrapperWithRows({{"Win32_Processor", rows}});
    ASSERT_TRUE(wmi->IsConnected());
    const auto cpus = ProbeProcessors(*wmi);
    ASSERT_EQ(cpus.size(), 2u);
    EXPECT_EQ(cpus[0].Name, L"Intel(R) Core(TM) i7-6700K CPU @ 4.00GHz");
    EXPECT_EQ(cpus[0].Manufacturer, L"GenuineIntel");
    EXPECT_EQ(cpus[0].Level, 6);
    EXPECT_EQ(cpus[0].Model, 94);
    EXPECT_EQ(cpus[0].Stepping, 3);
    EXPECT_EQ(cpus[0].NumberOfCores, 4);
    EXPECT_EQ(cpus[0].NumberOfLogicalProcessors, 8);
    EXPECT_EQ(cpus[0].MaxFrequencyMhz, 4200);
    EXPECT_EQ(cpus[1].Manufacturer, L"AuthenticAMD");
    EXPECT_EQ(cpus[1].MaxFrequencyMhz, 0);  // no cpufreq
    EXPECT_EQ(cpus[1].Compatibility, CompatResult::UNKNOWN);
    // A class for which no rows were given yields an empty list, not an error.
    EXPECT_TRUE(wmi->SelectAll("Win32_VideoController").empty());
}

// Each getter accepts only its own CIM type. On a mismatch or a missing property it returns false
// and resets the output, so a caller that ignores the result reads 0 or an empty string rather
// than an old value.
TEST(LinuxWmiRows, GettersInsistOnTheirOwnType)
{
    WmiProperties row;
    row["MaxClockSpeed"] = {CimUInt16, {}, 3400};  // the wrong type for the clock
    row["NumberOfCores"] = {CimUInt32, {}, 8};
    // Model and stepping share this number: the high byte 0x5E is model 94, the low byte 0x03 is
    // stepping 3.
    row["Revision"] = {CimUInt16, {}, 0x5E03};
    auto wmi = MakeWmiWrapperWithRows({{"Win32_Processor", {row}}});
    const auto objects = wmi->SelectAll("Win32_Processor");
    ASSERT_EQ(objects.size(), 1u);
    // Starts at a value no getter would leave behind, so the 0 checked below proves that the
    // failed call wrote to it.
    uint16_t u16 = 99;
    EXPECT_FALSE(objects[0].GetUInt16("NumberOfCores", u16));
    EXPECT_EQ(u16, 0);
    std::wstring s = L"x";
    EXPECT_FALSE(objects[0].GetString("Name", s));
    EXPECT_TRUE(s.empty());
    const CpuInfo cpu = CpuInfoFromWmiObject(objects[0]);
    // The clock was stored as a 16-bit value, so the 3400 is dropped and the field stays 0; the
    // record is still built from the properties that do fit.
    EXPECT_EQ(cpu.MaxFrequencyMhz, 0);
    EXPECT_EQ(cpu.Model, 94);
    EXPECT_EQ(cpu.Stepping, 3);
    EXPECT_EQ(cpu.NumberOfCores, 8);
    EXPECT_TRUE(cpu.Name.empty());
}

// Objects must stay readable after the caller's last handle on the wrapper is gone. The inner
// block drops that handle before any property is read.
TEST(LinuxWmiRows, RowsKeepTheWrapperAlive)
{
    std::vector<WmiObject> objects;
    {
        auto wmi = MakeWmiWrapperWithRows(
            {{"Win32_Processor", ProcessorRowsFromCpuInfo(kTwoPackages, [](int) { return std::string(); })}});
        objects = wmi->SelectAll("Win32_Processor");
    }
    std::wstring name;
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_TRUE(objects[1].GetString("Name", name));
    EXPECT_EQ(name, L"AMD Ryzen 7 3700X 8-Core Processor");
}

// A scratch sysfs tree with PCI functions, modules and a pci.ids file.
class FakeSysfs : public ::testing::Test {
protected:
    // Builds a new tree for each test and points every path the probe reads into it, so results
    // don't depend on the host. A failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/rigscout-sysfs-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        paths_.PciDevices = root_ + "/bus/pci/devices";
        paths_.Modules = root_ + "/module";
        paths_.PciIds = {root_ + "/pci.ids"};
        paths_.OsRelease = {root_ + "/os-release"};
        paths_.KernelRelease = "6.1.0-18-amd64";
        paths_.Machine = "x86_64";
        fs::create_directories(paths_.PciDevices);
        Write(
            "/pci.ids",
            "10de  NVIDIA Corporation\n\t2204  GA102 [GeForce RTX 3090]\n"
            "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n\t67df  Ellesmere [Radeon RX 470/480/570/570X/580/580X/590]\n"
            "8086  Intel Corporation\n\t3e92  CoffeeLake-S GT2 [UHD Graphics 630]\n\ta36d  Cannon Lake PCH USB 3.1 xHCI Host Controller\n");
        Write("/os-release", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    }
    // Uses the error_code overloads so that a cleanup problem doesn't throw out of the fixture.
    // Owner rights on the root are restored first, because removing entries needs write access to
    // their directory.
    void TearDown() override
    {
        std::error_code ec;
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }
    // The path is appended to the root as text, so it must begin with a slash. Missing parent
    // directories are created, and an existing file is replaced, which lets a test override what
    // SetUp wrote.
    void Write(const std::string& rel, const std::string& text)
    {
        fs::create_directories(fs::path(root_ + rel).parent_path());
        std::ofstream(root_ + rel) << text;
    }
    // Lays out one PCI function as sysfs does. A null revision leaves that file out, a null driver
    // leaves the function unbound, and a module counts only together with a driver.
    void Device(const std::string& address, const char* cls, const char* vendor, const char* device,
                const char* revision, const char* driver = nullptr, const char* module = nullptr)
    {
        const std::string dir = "/bus/pci/devices/" + address;
        Write(dir + "/class", std::string(cls) + "\n");
        Write(dir + "/vendor", std::string(vendor) + "\n");
        Write(dir + "/device", std::string(device) + "\n");
        if (revision)
            Write(dir + "/revision", std::string(revision) + "\n");
        if (driver) {
            fs::create_directories(root_ + "/bus/pci/drivers/" + driver);
            // The probe finds a module by following two links: the function's driver link, then
            // the module link in the driver's directory.
            fs::create_directory_symlink(root_ + "/bus/pci/drivers/" + driver, root_ + dir + "/driver");
            if (module) {
                fs::create_directories(root_ + "/module/" + module);
                // This link belongs to the driver, not to the device. A second device with the
                // same driver and a module would find it already there and the call would throw,
                // so each such driver can appear once per test.
                fs::create_directory_symlink(root_ + "/module/" + module,
                                             root_ + "/bus/pci/drivers/" + driver + "/module");
            }
        }
    }

    std::string root_;
    // Tests change these paths before they call CreateLinuxProbe.
    LinuxProbePaths paths_;
};

TEST_F(FakeSysfs, DescribesGraphicsAdaptersAndUsbControllers)
{
    // The first byte of the class selects the kind: 0x03 is display, so both 0x030000 and 0x038000
    // count as graphics adapters. 0x0c03 is a USB controller, whose last byte is the programming
    // interface. The network class 0x02 belongs to neither list.
    Device("0000:00:02.0", "0x030000", "0x8086", "0x3e92", "0x02", "i915", "i915");
    Device("0000:01:00.0", "0x030000", "0x10de", "0x2204", "0xa1", "nvidia", "nvidia");
    Write("/module/nvidia/version", "535.98\n");
    Device("0000:02:00.0", "0x038000", "0x1002", "0x67df", "0xc7", "amdgpu", "amdgpu");
    Write("/bus/pci/devices/0000:02:00.0/mem_info_vram_total", "8589934592\n");
    Device("0000:00:14.0", "0x0c0330", "0x8086", "0xa36d", "0x10", "xhci_hcd", "xhci_pci");
    Device("0000:00:1d.0", "0x0c0320", "0x8086", "0x1234", "0x10", "ehci-pci", "ehci_pci");
    Device("0000:00:1f.6", "0x020000", "0x8086", "0x15bc", "0x10", "e1000e", "e1000e");  // not ours

    // Errors left by an earlier test would otherwise fail the empty check at the end.
    ClearInternalErrors();
    auto probe = CreateLinuxProbe(paths_);
    const auto cards = probe->GraphicsAdapters();
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].Name, L"Intel UHD Graphics 630");
    EXPECT_EQ(cards[0].WhitelistName, cards[0].Name);
    EXPECT_EQ(cards[0].DriverVersion, L"6.1.0.18");  // in-tree module: the kernel's version
    // The address stands in for a LUID: bus 0, device 2, function 0 gives 2 << 3 = 0x10. The
    // NVIDIA card on bus 1 gives 1 << 8 = 0x100.
    EXPECT_EQ(cards[0].LUID.LowPart, 0x10u);
    EXPECT_EQ(cards[1].Name, L"NVIDIA GeForce RTX 3090");
    // Here the module has a version file, so its release is used in Windows form: the digits 53598
    // split into 15 and 3598.
    EXPECT_EQ(cards[1].DriverVersion, L"31.0.15.3598");
    EXPECT_EQ(cards[1].VendorId, 0x10DE);
    EXPECT_EQ(cards[1].ProductId, 0x2204);
    EXPECT_EQ(cards[1].SubsysRevId, 0xA1);
    // No mem_info_vram_total was written for this card, so its memory is reported as 0 and the
    // card is kept.
    EXPECT_EQ(cards[1].VRamMb, 0);
    EXPECT_EQ(cards[1].LUID.LowPart, 0x100u);
    EXPECT_EQ(cards[1].Compatibility, CompatResult::PASS);
    // 8589934592 bytes divided by 1048576 is 8192 MiB.
    EXPECT_EQ(cards[2].VRamMb, 8192);
    EXPECT_EQ(cards[2].SubsysRevId, 0xC7);

    // The NVIDIA answer is the one QueryHybridGraphics gives when it has no vendor library; the
    // AMD and Intel adapters report Success.
    EXPECT_EQ(probe->QueryHybridGraphics(0x10DE, cards[1].LUID), HybridGraphicsStatus::CoprocQueryFailure);
    EXPECT_EQ(probe->QueryHybridGraphics(0x1002, cards[2].LUID), HybridGraphicsStatus::Success);
    EXPECT_EQ(probe->QueryHybridGraphics(0x8086, cards[0].LUID), HybridGraphicsStatus::Success);

    const auto usb = probe->UsbControllers();
    ASSERT_EQ(usb.size(), 2u);
    EXPECT_EQ(usb[0].Name, L"Intel Corporation Cannon Lake PCH USB 3.1 xHCI Host Controller");
    EXPECT_EQ(usb[0].UsbMajorVersion, 3);
    EXPECT_EQ(usb[0].ProgIf, 0x30);
    EXPECT_EQ(usb[0].DriverDescription, L"xhci_hcd");
    EXPECT_EQ(usb[0].DriverProvider, L"Linux");
    EXPECT_EQ(usb[0].DriverVersion, (VersionQuad{6, 1, 0, 18}));
    EXPECT_EQ(usb[1].UsbMajorVersion, 2);
    // The pci.ids sample knows the vendor but not device 1234, so the name falls back to the
    // numeric ids after the vendor's name.
    EXPECT_EQ(usb[1].Name, L"Intel Corporation USB host controller 8086:1234");

    const OsInfo os = probe->OperatingSystem();
    EXPECT_EQ(os.Name, L"Debian GNU/Linux 12 (bookworm) 64-bit");
    EXPECT_TRUE(os.Is64bit);
    EXPECT_FALSE(os.IsServer);
    // Linux passes the minimum-version question although it has no Windows version, so the two
    // fields must be read separately.
    EXPECT_TRUE(os.IsVistaOrGreater);
    EXPECT_EQ(os.Version, WindowsVersion::WIN_UNKNOWN);
    // A healthy machine adds nothing to the internal errors.
    EXPECT_TRUE(CurrentInternalErrors().empty());
}

// Missing details and missing identity are treated differently. A card without a revision, driver
// or readable memory size is kept with defaults, while an entry without a usable address, class,
// vendor or device is left out. Neither case adds an internal error.
TEST_F(FakeSysfs, BrokenOrMissingEntriesAreSkippedQuietly)
{
    Device("0000:03:00.0", "0x030000", "0x10de", "0x2204", nullptr, "nvidia", "nvidia");
    // This text holds no release number, so the driver version falls back to the kernel's,
    // 6.1.0.18.
    Write("/module/nvidia/version", "unexpected\n");
    Device("0000:04:00.0", "0x030000", "0x1002", "0x67df", "0xc1");  // no driver bound
    Write("/bus/pci/devices/0000:04:00.0/mem_info_vram_total", "not a number\n");
    Write("/bus/pci/devices/0000:05:00.0/class", "0x030000\n");  // vendor and device missing
    Write("/bus/pci/devices/junk/class", "0x0c0330\n");
    Write("/bus/pci/devices/0000:06:00.0/class", "garbage\n");
    Write("/bus/pci/devices/0000:06:00.0/vendor", "0x8086\n");
    Write("/bus/pci/devices/0000:06:00.0/device", "0x1234\n");
    // Without the name database the adapters are named by vendor and hexadecimal ids, as in
    // 10de:2204.
    fs::remove(root_ + "/pci.ids");

    ClearInternalErrors();
    auto probe = CreateLinuxProbe(paths_);
    const auto cards = probe->GraphicsAdapters();
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].Name, L"NVIDIA PCI device 10de:2204");
    EXPECT_EQ(cards[0].SubsysRevId, 0);
    EXPECT_EQ(cards[0].DriverVersion, L"6.1.0.18");
    EXPECT_EQ(cards[1].VRamMb, 0);
    EXPECT_EQ(cards[1].DriverVersion, L"6.1.0.18");
    EXPECT_TRUE(probe->UsbControllers().empty());
    EXPECT_TRUE(CurrentInternalErrors().empty());
}

TEST_F(FakeSysfs, ContainerWithoutPciBusOrOsRelease)
{
    // A bus directory that does not exist counts as a bus without devices, and a missing
    // os-release gives the plain name Linux.
    paths_.PciDevices = root_ + "/nowhere";
    paths_.OsRelease = {root_ + "/missing"};
    // Bitness follows this machine string, so the result is 32-bit even when the test itself runs
    // as a 64-bit program.
    paths_.Machine = "i686";
    // With system memory switched off there is no figure to report, and -1 marks it as unknown
    // where 0 would look like a measurement.
    paths_.UseSystemMemory = false;
    ClearInternalErrors();
    auto probe = CreateLinuxProbe(paths_);
    EXPECT_TRUE(probe->GraphicsAdapters().empty());
    EXPECT_TRUE(probe->UsbControllers().empty());
    EXPECT_EQ(probe->OperatingSystem().Name, L"Linux 32-bit");
    EXPECT_FALSE(probe->OperatingSystem().Is64bit);
    EXPECT_EQ(probe->InstalledRamMb(), -1);
    EXPECT_TRUE(CurrentInternalErrors().empty());
}

TEST_F(FakeSysfs, UnreadableFilesDoNotStopTheProbe)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads files regardless of their mode";
    Device("0000:01:00.0", "0x030000", "0x10de", "0x2204", "0xa1");
    // Takes away every right on the vendor file. The adapter then has no vendor id and is dropped,
    // and the scan must return normally instead of throwing.
    fs::permissions(root_ + "/bus/pci/devices/0000:01:00.0/vendor", fs::perms::none);
    auto probe = CreateLinuxProbe(paths_);
    EXPECT_TRUE(probe->GraphicsAdapters().empty());
}
