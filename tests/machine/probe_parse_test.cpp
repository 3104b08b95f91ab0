// Pure probe helpers and the shared probe algorithms, fed with inline samples and small fakes.

#include "machine/CompatReport.h"
#include "machine/probes/HybridGraphics.h"
#include "machine/probes/ProbeParsers.h"
#include "machine/probes/UsbProbe.h"

#include <gtest/gtest.h>

#include <map>

using namespace HVX::Compat;
using namespace HVX::Compat::Probes;

// The high byte is the model and the low byte the stepping: 0x9E0A splits into 0x9E = 158 and 0x0A
// = 10. Joining the two parts must give back the same number, at both ends of the range too.
TEST(ProbeParse, RevisionSplitsIntoModelAndStepping)
{
    const struct {
        uint16_t revision;
        int model, stepping;
    } cases[] = {{0x5E03, 94, 3}, {0x0000, 0, 0}, {0xFFFF, 255, 255}, {0x9E0A, 158, 10}};
    for (const auto& c : cases) {
        const auto r = SplitRevision(c.revision);
        EXPECT_EQ(r.Model, c.model) << c.revision;
        EXPECT_EQ(r.Stepping, c.stepping) << c.revision;
        EXPECT_EQ(JoinRevision(c.model, c.stepping), c.revision);
    }
}

// The text names package 1 first, yet the result is ordered by physical id. Processors 0 and 2
// share physical id 1 and so land in one package; processor 1 forms package 0 alone.
TEST(ProbeParse, CpuInfoGroupsLogicalProcessorsByPackage)
{
    const char* text =
        "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 85\nmodel name\t: Intel(R) Xeon(R) Gold 6130\n"
        "stepping\t: 4\nphysical id\t: 1\nsiblings\t: 2\ncore id\t\t: 0\ncpu cores\t: 1\n\n"
        "processor\t: 1\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 85\nmodel name\t: Intel(R) Xeon(R) Gold 6130\n"
        "stepping\t: 4\nphysical id\t: 0\nsiblings\t: 2\ncore id\t\t: 0\ncpu cores\t: 1\n\n"
        "processor\t: 2\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 85\nmodel name\t: Intel(R) Xeon(R) Gold 6130\n"
        "stepping\t: 4\nphysical id\t: 1\nsiblings\t: 2\ncore id\t\t: 0\ncpu cores\t: 1\n";
    const auto packages = ParseCpuInfo(text);
    ASSERT_EQ(packages.size(), 2u);
    EXPECT_EQ(packages[0].PhysicalId, 0);
    EXPECT_EQ(packages[1].PhysicalId, 1);
    EXPECT_EQ(packages[1].Processors, (std::vector<int>{0, 2}));
    EXPECT_EQ(packages[0].ModelName, "Intel(R) Xeon(R) Gold 6130");
    EXPECT_EQ(packages[0].VendorId, "GenuineIntel");
    EXPECT_EQ(packages[0].Family, 6);
    EXPECT_EQ(packages[0].Model, 85);
    EXPECT_EQ(packages[0].Stepping, 4);
    EXPECT_EQ(packages[0].Cores, 1);
    EXPECT_EQ(packages[0].Siblings, 2);
}

TEST(ProbeParse, CpuInfoWithoutPackageFieldsCountsWhatItSees)
{
    // An arm64 kernel: no physical id, no model name, no core counts, a trailing board block.
    const char* text = "processor\t: 0\nBogoMIPS\t: 108.00\nCPU implementer\t: 0x41\nCPU part\t: 0xd08\n\n"
                       "processor\t: 1\nBogoMIPS\t: 108.00\nCPU implementer\t: 0x41\n\n"
                       "Hardware\t: BCM2835\nModel\t\t: Raspberry Pi 4\n";
    const auto packages = ParseCpuInfo(text);
    ASSERT_EQ(packages.size(), 1u);
    // With no vendor_id line the implementer code is used as the vendor, kept as text.
    EXPECT_EQ(packages[0].VendorId, "0x41");
    // With no core or sibling fields, both counts come from the two processor blocks. The trailing
    // board block has no processor line, so it adds neither a package nor a count.
    EXPECT_EQ(packages[0].Cores, 2);
    EXPECT_EQ(packages[0].Siblings, 2);
    EXPECT_TRUE(ParseCpuInfo("").empty());
    EXPECT_TRUE(ParseCpuInfo("garbage without colons\n\n\n").empty());
}

// cpufreq gives kHz, so 4700000 becomes 4700 MHz. Empty or non-numeric text gives 0, the value for
// an unknown clock.
TEST(ProbeParse, MaxFrequencyFromCpufreq)
{
    EXPECT_EQ(ParseMaxFrequencyMhz("4700000\n"), 4700u);
    EXPECT_EQ(ParseMaxFrequencyMhz(""), 0u);
    EXPECT_EQ(ParseMaxFrequencyMhz("<unsupported>\n"), 0u);
}

// PRETTY_NAME wins wherever it stands in the file; otherwise NAME is used, with VERSION appended
// when there is one. Single and double quotes are removed, backslash escapes inside them are
// resolved, and empty input gives Linux.
TEST(ProbeParse, OsReleaseName)
{
    const struct {
        const char* text;
        const char* name;
    } cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"NAME=Fedora\nVERSION=\"39 (Workstation Edition)\"\n", "Fedora 39 (Workstation Edition)"},
        {"# comment\nNAME='Alpine Linux'\n", "Alpine Linux"},
        {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\""},
        {"", "Linux"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseOsReleaseName(c.text), c.name) << c.text;
    EXPECT_EQ(OsNameWithBitness(L"Debian", true), L"Debian 64-bit");
    EXPECT_EQ(OsNameWithBitness(L"Windows 10", false), L"Windows 10 32-bit");
    EXPECT_TRUE(IsMachine64Bit("x86_64"));
    EXPECT_TRUE(IsMachine64Bit("aarch64"));
    // This 64-bit machine has no 64 in its name, so looking for those digits is not enough.
    EXPECT_TRUE(IsMachine64Bit("s390x"));
    EXPECT_FALSE(IsMachine64Bit("i686"));
    EXPECT_FALSE(IsMachine64Bit("armv7l"));
}

// Rounds down to whole MiB: one byte less than 8 GiB gives 8191, not 8192.
TEST(ProbeParse, MemoryInWholeMiB)
{
    EXPECT_EQ(RamMbFromBytes(8589934592ull), 8192);
    EXPECT_EQ(RamMbFromBytes(8589934591ull), 8191);
    EXPECT_EQ(RamMbFromBytes(0), 0);
}

// The version tests go no further than 6.3, so Windows 10 is recognised by the kernel's own
// version. A kernel version of 0.0 means it could not be read, and then the tests alone decide.
TEST(ProbeParse, WindowsVersionChain)
{
    // The levels build on each other, as the real tests do: level 4 sets 5.1.0, 6.0.0, 6.1.0 and
    // 6.1.1 and leaves 6.2.0 and 6.3.0 false.
    auto facts = [](bool server, uint32_t major, uint32_t minor, int atLeastLevel) {
        // atLeastLevel: how many of the chain's version tests hold, from XP (1) up to 8.1 (6).
        WindowsVersionFacts f;
        f.IsServer = server;
        f.KernelMajor = major;
        f.KernelMinor = minor;
        f.AtLeast5_1_0 = atLeastLevel >= 1;
        f.AtLeast6_0_0 = atLeastLevel >= 2;
        f.AtLeast6_1_0 = atLeastLevel >= 3;
        f.AtLeast6_1_1 = atLeastLevel >= 4;
        f.AtLeast6_2_0 = atLeastLevel >= 5;
        f.AtLeast6_3_0 = atLeastLevel >= 6;
        return f;
    };
    // Kernel 6.4 counts as Windows 10 just as 10.0 does. The server flag beats any version and
    // gives code 1, which the unknown version also has, so only the product name tells those two
    // apart.
    const struct {
        WindowsVersionFacts f;
        int code;
        const wchar_t* name;
    } cases[] = {
        {facts(false, 10, 0, 6), 8, L"Windows 10"}, {facts(false, 6, 4, 6), 8, L"Windows 10"},
        {facts(false, 6, 3, 6), 7, L"Windows 8.1"}, {facts(true, 10, 0, 6), 1, L"Windows Server"},
        {facts(false, 0, 0, 6), 7, L"Windows 8.1"},  // no kernel query: the version tests alone decide
        {facts(false, 0, 0, 5), 6, L"Windows 8"},   {facts(false, 6, 1, 4), 5, L"Windows 7 SP1"},
        {facts(false, 6, 1, 3), 4, L"Windows 7"},   {facts(false, 6, 0, 2), 3, L"Windows Vista"},
        {facts(false, 5, 1, 1), 2, L"Windows XP"},  {facts(false, 5, 0, 0), 1, L"Unknown Windows"},
    };
    for (const auto& c : cases) {
        // Compared as plain numbers so that renumbering the enum fails here.
        EXPECT_EQ(static_cast<int>(DecideWindowsVersion(c.f)), c.code) << c.code;
        EXPECT_EQ(DecideWindowsProductName(c.f), c.name) << c.code;
    }
}

// A false return alone proves nothing, because a failed call returns false too. Only false
// together with kErrorOldWinVersion is a real no, and only that makes the machine a server; any
// failure leaves it a workstation.
TEST(ProbeParse, OnlyTheSystemsNoToTheWorkstationQuestionMakesAServer)
{
    // VerifyVersionInfoW's return value and last error, as a workstation, a server and
    // failed calls (bad arguments, invalid parameter, no error set) give them.
    const struct {
        bool returned;
        uint32_t lastError;
        VersionAnswer answer;
        bool server;
    } cases[] = {
        {true, 0, VersionAnswer::Holds, false},
        {true, kErrorOldWinVersion, VersionAnswer::Holds, false},  // a stale error after success
        {false, kErrorOldWinVersion, VersionAnswer::DoesNotHold, true},
        {false, 160, VersionAnswer::Failed, false},
        {false, 87, VersionAnswer::Failed, false},
        {false, 0, VersionAnswer::Failed, false},
    };
    // The error code is looked at only after a false return, since a successful call may leave an
    // older code in place.
    for (const auto& c : cases) {
        const VersionAnswer answer = ReadVersionAnswer(c.returned, c.lastError);
        EXPECT_EQ(answer, c.answer) << c.returned << " " << c.lastError;
        EXPECT_EQ(IsServerFromWorkstationAnswer(answer), c.server) << c.returned << " " << c.lastError;
    }
}

// Collects up to four numbers and skips the text between them, so 6.18.44-fc-v1782 takes 1782 as
// its fourth part. Missing parts become 0, a fifth is dropped, and a number too large for a signed
// 32-bit integer is held at 2147483647. Text that doesn't start with a digit gives an empty
// string.
TEST(ProbeParse, FourPartVersions)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"6.1.0-18-amd64", "6.1.0.18"},
        {"535.98", "535.98.0.0"},
        {"6.18.44-fc-v1782", "6.18.44.1782"},
        {"1.2.3.4.5", "1.2.3.4"},
        {"99999999999.1", "2147483647.1.0.0"},
        {"v1.0", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FourPartVersion(c.in), c.out) << c.in;
}

// The last five digits carry the release: 456.71 is 45671, whose first digit is added to 10 for
// the third part, 14, and whose rest is the fourth, 5671. The first two parts depend on the
// release's range and change at bounds such as the one between 384.94 and 385.41.
TEST(ProbeParse, NvidiaReleaseAndWindowsNumbers)
{
    const struct {
        const char* release;
        const char* windows;
    } cases[] = {
        {"535.98", "31.0.15.3598"},
        {"364.47", "10.18.13.6447"},
        {"361.91", "10.18.13.6191"},
        {"456.71", "27.21.14.5671"},
        {"551.86", "32.0.15.5186"},
        {"472.12", "30.0.14.7212"},
        // Either side of a branch bound.
        {"384.94", "21.21.13.8494"},
        {"385.41", "23.21.13.8541"},
        {"417.71", "25.21.14.1771"},
        {"470.05", "30.0.14.7005"},
        {"525.60", "31.0.15.2560"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NvidiaReleaseToWindowsVersion(c.release), c.windows) << c.release;
        // The way back needs only the last two parts: 14 and 5671 join to 45671, which reads as
        // 456.71.
        EXPECT_EQ(WindowsVersionToNvidiaRelease(c.windows), c.release) << c.windows;
    }
    // Linux releases with a third part keep their branch and minor.
    EXPECT_EQ(NvidiaReleaseToWindowsVersion("550.54.14"), "32.0.15.5054");
    // A release without a leading branch number gives an empty string, so callers can fall back to
    // another source.
    EXPECT_EQ(NvidiaReleaseToWindowsVersion("garbage"), "");
    EXPECT_EQ(NvidiaReleaseToWindowsVersion(".98"), "");
    // Three parts are too few, because the release sits in the third and fourth.
    EXPECT_EQ(WindowsVersionToNvidiaRelease("31.0.15"), "");
    // Whatever the release, the Windows form parses as four numbers.
    EXPECT_NE(VersionQuad::ParseDriverVersion(NvidiaReleaseToWindowsVersion("1000.01")), VersionQuad::Failed());
}

TEST(ProbeParse, DxgiDriverVersionAndMemory)
{
    // Four 16-bit parts are packed from the top down: 0x0015 = 21, 0x000D = 13, 0x001D = 29 and
    // 0x8C12 = 35858.
    EXPECT_EQ(DriverVersionText((uint64_t(0x0015000D) << 32) | 0x001D8C12u), "21.13.29.35858");
    EXPECT_EQ(DriverVersionText(0), "0.0.0.0");
    // Below 256 MiB the size is cut to whole MiB, so 0x0FFFFFFF gives 255. From there on it is
    // rounded up to the next multiple of 256 MiB: one byte above 256 MiB gives 512, and one byte
    // above 8 GiB gives 8448.
    const struct {
        uint64_t bytes;
        int32_t mb;
    } cases[] = {
        {0x10000001ull, 512}, {0x0FFFFFFFull, 255},           {0x10000000ull, 256}, {0xFFFFFFFFull, 4096}, {0ull, 0},
        {3ull << 30, 3072},   {(8ull << 30) + 1, 8192 + 256},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VRamMbFromBytes(c.bytes), c.mb) << c.bytes;
}

// The PCI domain becomes the high part; bus, device and function are packed into the low part as
// 8, 5 and 3 bits. For 0001:00:02.1 that is 2 << 3 | 1 = 0x11 with high part 1, so every address
// has its own LUID.
TEST(ProbeParse, LuidFromPciAddress)
{
    const auto a = ParsePciAddress("0000:01:00.0");
    ASSERT_TRUE(a);
    const AdapterLuid l = LuidFromPciAddress(*a);
    EXPECT_EQ(l.LowPart, 0x100u);
    EXPECT_EQ(l.HighPart, 0);
    const auto b = ParsePciAddress("0001:00:02.1");
    ASSERT_TRUE(b);
    EXPECT_EQ(LuidFromPciAddress(*b).LowPart, 0x11u);
    EXPECT_EQ(LuidFromPciAddress(*b).HighPart, 1);
    EXPECT_EQ(LuidFromUInt64(0x00000001000003F0ull).AsUInt64(), 0x00000001000003F0ull);
    // The high part is signed, so its 32 set bits read as -1.
    EXPECT_EQ(LuidFromUInt64(0xFFFFFFFF00000001ull).HighPart, -1);
    // The whole text must match. These lack a function, have function 8 where 7 is the highest,
    // have device 0x20 where 0x1f is the highest, use letters outside hexadecimal, or carry text
    // after the address.
    for (const char* bad : {"", "0000:01:00", "0000:01:00.8", "0000:01:20.0", "zzzz:01:00.0", "0000:01:00.0x"})
        EXPECT_FALSE(ParsePciAddress(bad)) << bad;
}

// sysfs ends its values with a newline, which is accepted; other trailing text is not. Hexadecimal
// values must fit 32 bits, so nine digits fail, while decimal ones may be larger, as memory sizes
// in bytes need.
TEST(ProbeParse, SysfsNumbers)
{
    EXPECT_EQ(ParseSysfsHex("0x10de\n"), 0x10DEu);
    EXPECT_EQ(ParseSysfsHex("0x030000"), 0x030000u);
    EXPECT_FALSE(ParseSysfsHex(""));
    EXPECT_FALSE(ParseSysfsHex("0x"));
    EXPECT_FALSE(ParseSysfsHex("0x1ffffffff"));
    EXPECT_EQ(ParseSysfsDecimal("8589934592\n"), 8589934592ull);
    EXPECT_FALSE(ParseSysfsDecimal("-1"));
    EXPECT_FALSE(ParseSysfsDecimal("12a"));
}

namespace {
// Indentation carries the meaning: vendors start at the margin, their devices have one tab and
// subsystems two. The class section at the end uses the same one-tab form for entries that are not
// devices.
const char* kPciIds = "# pci.ids sample\n"
                      "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
                      "\t67df  Ellesmere [Radeon RX 470/480/570/570X/580/580X/590]\n"
                      "\t\t1002 0b37  Radeon RX 480\n"
                      "10de  NVIDIA Corporation\n"
                      "\t1b80  GP104 [GeForce GTX 1080]\n"
                      "\t2204  GA102 [GeForce RTX 3090]\n"
                      "1b21  ASMedia Technology Inc.\n"
                      "\t1242  ASM1142 USB 3.1 Host Controller\n"
                      "8086  Intel Corporation\n"
                      "\t3e92  CoffeeLake-S GT2 [UHD Graphics 630]\n"
                      "\ta36d  Cannon Lake PCH USB 3.1 xHCI Host Controller\n"
                      "C 00  Unclassified device\n"
                      "\t00  Non-VGA unclassified device\n";
}

// The display name joins a short vendor name with the bracketed marketing name, or with the whole
// device name if it has no brackets. The USB name keeps both database names in full. Where a name
// is missing, the numeric ids in lower-case hexadecimal take its place.
TEST(ProbeParse, PciNamesAndDisplayNames)
{
    const struct {
        uint16_t vendor, device;
        const char* display;
        const char* usb;
    } cases[] = {
        {0x10DE, 0x1B80, "NVIDIA GeForce GTX 1080", "NVIDIA Corporation GP104 [GeForce GTX 1080]"},
        {0x1002, 0x67DF, "AMD Radeon RX 470/480/570/570X/580/580X/590",
         "Advanced Micro Devices, Inc. [AMD/ATI] Ellesmere [Radeon RX 470/480/570/570X/580/580X/590]"},
        {0x8086, 0x3E92, "Intel UHD Graphics 630", "Intel Corporation CoffeeLake-S GT2 [UHD Graphics 630]"},
        {0x1B21, 0x1242, "ASMedia ASM1142 USB 3.1 Host Controller",
         "ASMedia Technology Inc. ASM1142 USB 3.1 Host Controller"},
        {0x8086, 0x1234, "Intel PCI device 8086:1234", "Intel Corporation USB host controller 8086:1234"},
        {0xABCD, 0x0001, "PCI device abcd:0001", "USB host controller abcd:0001"},
    };
    for (const auto& c : cases) {
        const auto names = LookupPciNames(kPciIds, c.vendor, c.device);
        EXPECT_EQ(DisplayAdapterName(names, c.vendor, c.device), c.display);
        EXPECT_EQ(UsbControllerName(names, c.vendor, c.device), c.usb);
    }
    // Subsystem lines and the class section never pass for devices.
    EXPECT_EQ(LookupPciNames(kPciIds, 0x1002, 0x0B37).Device, "");
    // The class section follows directly after Intel's devices. If its heading didn't end the
    // vendor's block, the entry 00 would be taken for Intel's device 0000.
    EXPECT_EQ(LookupPciNames(kPciIds, 0x8086, 0x0000).Device, "");
    EXPECT_EQ(LookupPciNames("", 0x10DE, 0x1B80).Vendor, "");
    // The last line may lack a newline, and a vendor without any devices is still found.
    EXPECT_EQ(LookupPciNames("10de  NVIDIA Corporation", 0x10DE, 0x1B80).Vendor, "NVIDIA Corporation");
}

// Converted counts the ids read, in order, as scanf would: 2 for vendor and device, 1 for the
// vendor alone, 0 when the text does not begin with the PCI pattern. Ids that were not read stay
// 0.
TEST(ProbeParse, InstanceIdsLikeTheScanPattern)
{
    const struct {
        const wchar_t* id;
        uint32_t vendor, product;
        int converted;
    } cases[] = {
        {L"PCI\\VEN_1B21&DEV_1242&SUBSYS_86751043&REV_00\\4&1C3A3E4&0&00E5", 0x1B21, 0x1242, 2},
        {L"PCI\\VEN_8086&DEV_A36D", 0x8086, 0xA36D, 2},
        {L"PCI\\VEN_8086", 0x8086, 0, 1},
        {L"USB\\ROOT_HUB30\\4&1", 0, 0, 0},
        {L"", 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto r = ParseInstanceId(c.id);
        EXPECT_EQ(r.VendorId, c.vendor);
        EXPECT_EQ(r.ProductId, c.product);
        EXPECT_EQ(r.Converted, c.converted);
    }
    // 0x20 is EHCI and 0x30 is xHCI, giving USB 2 and 3. Other values read as USB 1, including
    // 0x40, even though it is the higher number.
    EXPECT_EQ(UsbMajorFromProgIf(0x20), 2);
    EXPECT_EQ(UsbMajorFromProgIf(0x30), 3);
    EXPECT_EQ(UsbMajorFromProgIf(0x10), 1);
    EXPECT_EQ(UsbMajorFromProgIf(0x00), 1);
    EXPECT_EQ(UsbMajorFromProgIf(0x40), 1);
}

// Length is compared before content, so the eight-byte address goes last although it begins with
// the same bytes as the others. Both dashes and colons are accepted as separators.
TEST(ProbeParse, HardwareAddressesSortShortFirstThenByByte)
{
    std::vector<HardwareAddress> a = {
        *ParseHardwareAddress("00-1A-2B-3C-4D-5E"), *ParseHardwareAddress("00:1a:2b:3c:4d:5e:6f:70"),
        *ParseHardwareAddress("00-1A-2B-3C-4D-5D"), *ParseHardwareAddress("00-1A-2B-3C-4D-5E")};
    SortHardwareAddresses(a);
    EXPECT_EQ(a[0].back(), 0x5D);
    EXPECT_EQ(a[1].back(), 0x5E);
    EXPECT_EQ(a[2].back(), 0x5E);  // duplicates stay
    EXPECT_EQ(a[3].size(), 8u);
    // Each byte needs exactly two hexadecimal digits, with one separator between bytes and none at
    // the end.
    for (const char* bad : {"", "0", "00:", "00:1g", "0x:00", "00::11"})
        EXPECT_FALSE(ParseHardwareAddress(bad)) << bad;
}

// Fixes the byte layout: the addresses, shortest first, then the 32-bit number with its lowest
// byte first, 44 33 22 11, then the four numbers as four bytes each in the same order, then the
// salt. Any change of order or width would give other bytes for the same machine.
TEST(ProbeParse, DeviceIdMaterialOrderIsFixed)
{
    const uint8_t salt[2] = {0xAA, 0xBB};
    const auto m1 = DeviceIdMaterial({{0x02, 0x01}, {0x01}}, 0x11223344u, {1, 2, 3, 4}, salt, 2);
    const std::vector<uint8_t> expected = {0x01, 0x02, 0x01, 0x44, 0x33, 0x22, 0x11, 1, 0, 0, 0,    2,   0,
                                           0,    0,    3,    0,    0,    0,    4,    0, 0, 0, 0xAA, 0xBB};
    EXPECT_EQ(m1, expected);
    // Enumeration order of the adapters does not matter.
    EXPECT_EQ(DeviceIdMaterial({{0x01}, {0x02, 0x01}}, 0x11223344u, {1, 2, 3, 4}, salt, 2), m1);
    // Two lower-case digits for each byte, without separators.
    EXPECT_EQ(LowerHex(salt, 2), "aabb");
}

// ---- Hybrid-graphics query over fake vendor libraries ------------------------------

namespace {

// Answers from fields the test sets and counts the calls. The outputs are filled in even when the
// result code is a failure, so a query that looked at them without checking the code would be
// caught.
struct FakeNvApi : NvApi {
    int32_t coprocRc = 0;
    uint32_t coprocStatus = 0;
    int32_t enumRc = 0;
    std::vector<std::pair<int32_t, AdapterLuid>> gpus;  // per handle: call result and LUID
    int32_t displayRc = 0;
    int calls = 0;
    GpuHandle askedDisplays = nullptr;

    int32_t GetCoprocStatus(uint32_t* status, uint32_t* source) override
    {
        ++calls;
        *status = coprocStatus;
        *source = 0;
        return coprocRc;
    }
    int32_t EnumPhysicalGpus(GpuHandle handles[kMaxPhysicalGpus], uint32_t* count) override
    {
        ++calls;
        // The count goes in as the capacity of the handle array and comes out as the number
        // filled, so the query must set it before the call.
        EXPECT_EQ(*count, kMaxPhysicalGpus);
        // Handles are the index plus one, so that the first is not null. The array has
        // kMaxPhysicalGpus slots, so a test must not list more GPUs than that.
        for (size_t i = 0; i < gpus.size(); ++i)
            handles[i] = reinterpret_cast<GpuHandle>(i + 1);
        *count = static_cast<uint32_t>(gpus.size());
        return enumRc;
    }
    int32_t GetAdapterIdFromPhysicalGpu(GpuHandle gpu, AdapterLuid* luid) override
    {
        ++calls;
        // Turns the handle back into its index; at() throws for a handle that was never given out.
        const auto& g = gpus.at(reinterpret_cast<size_t>(gpu) - 1);
        *luid = g.second;
        return g.first;
    }
    int32_t GetAllDisplayIdCount(GpuHandle gpu, uint32_t* count) override
    {
        ++calls;
        askedDisplays = gpu;
        *count = 1;
        return displayRc;
    }
};

// Simulates the system's display functions for one adapter, whose handle is the number 7. The
// queries check that they get that handle back, so a mix-up with the LUID shows.
struct FakeKernel : DisplayKernel {
    Availability state = Availability::Available;
    int32_t openRc = 0;
    uint32_t flags = 0;
    // Points to a flag in the test, because the code under test receives the fake through a
    // unique_ptr and it may be gone by the time the test checks. May be null when closing is of no
    // interest.
    bool* closed = nullptr;
    Availability State() const override { return state; }
    int32_t OpenAdapterFromLuid(AdapterLuid, uint32_t* adapter) override
    {
        *adapter = 7;
        // The handle is written even when opening fails, so only the result code tells the caller
        // that there is nothing to query or close.
        return openRc;
    }
    int32_t QueryAdapterTypeFlags(uint32_t adapter, uint32_t* out) override
    {
        EXPECT_EQ(adapter, 7u);
        *out = flags;
        return 0;
    }
    uint64_t segmentBytes = 0;
    int32_t segmentRc = 0;
    int32_t QueryDedicatedVideoMemory(uint32_t adapter, uint64_t* bytes) override
    {
        EXPECT_EQ(adapter, 7u);
        *bytes = segmentBytes;
        return segmentRc;
    }
    void CloseAdapter(uint32_t) override
    {
        if (closed)
            *closed = true;
    }
};

}  // namespace

// Each case stops the query one step later than the last: coprocessor status, GPU enumeration,
// LUID match, display count. Values for later steps are often set to failures, to prove that those
// steps were not reached.
TEST(HybridGraphicsQuery, NvidiaPaths)
{
    const AdapterLuid target{0x1234, 0};
    using S = HybridGraphicsStatus;
    struct Case {
        const char* what;
        int32_t coprocRc;
        uint32_t coprocStatus;
        int32_t enumRc;
        std::vector<std::pair<int32_t, AdapterLuid>> gpus;
        int32_t displayRc;
        S expected;
    };
    // Status 3 is paired with a failing enumeration, so Success means the query ended before it.
    // In the no-match case the second GPU has the right LUID, but its call returned -1 and it must
    // be ignored. The code -207 means no displays, which is told apart from other failures.
    const Case cases[] = {
        {"coproc fails", -1, 0, 0, {}, 0, S::CoprocQueryFailure},
        {"not a coprocessor pair", 0, 3, -1, {}, 0, S::Success},
        {"enumeration fails", 0, 0, -5, {}, 0, S::NvPhysicalGpuQueryFailure},
        {"no LUID matches", 0, 0, 0, {{0, {0x9999, 0}}, {-1, target}}, 0, S::NoMatchingAdapter},
        {"matched, no outputs", 0, 0, 0, {{0, {0x9999, 0}}, {0, target}}, -207, S::NoOutput},
        {"matched, display query fails", 0, 0, 0, {{0, target}}, -1, S::DisplayIdQueryFailure},
        {"matched with outputs", 0, 0, 0, {{0, target}}, 0, S::Success},
    };
    for (const auto& c : cases) {
        FakeNvApi nv;
        nv.coprocRc = c.coprocRc;
        nv.coprocStatus = c.coprocStatus;
        nv.enumRc = c.enumRc;
        nv.gpus = c.gpus;
        nv.displayRc = c.displayRc;
        EXPECT_EQ(QueryHybridGraphics(kVendorNvidia, target, &nv, nullptr), c.expected) << c.what;
    }
    // The non-zero coprocessor status ends the query at once.
    FakeNvApi nv;
    nv.coprocStatus = 1;
    QueryHybridGraphics(kVendorNvidia, target, &nv, nullptr);
    // One call, the status itself; nothing was enumerated.
    EXPECT_EQ(nv.calls, 1);
    // A mock adapter's LUID 0 does not match real GPUs.
    FakeNvApi real;
    real.gpus = {{0, {0x1234, 0}}};
    // The LUID is compared as it is: 0 is not a wildcard that accepts the first GPU.
    EXPECT_EQ(QueryHybridGraphics(kVendorNvidia, AdapterLuid{}, &real, nullptr), S::NoMatchingAdapter);
    // Without the NVIDIA library.
    EXPECT_EQ(QueryHybridGraphics(kVendorNvidia, target, nullptr, nullptr), S::CoprocQueryFailure);
}

// For AMD, flag 0x2 means the adapter has outputs. System functions that are missing count as
// Success, since nothing can be said against the adapter, but an adapter that was found and would
// not open is an error. One that was opened must be closed, even when the query function is
// missing.
TEST(HybridGraphicsQuery, AmdPathsAndOtherVendors)
{
    using S = HybridGraphicsStatus;
    using A = DisplayKernel::Availability;
    const struct {
        A state;
        int32_t openRc;
        uint32_t flags;
        S expected;
        bool closes;
    } cases[] = {
        {A::Available, 0, 0x2, S::Success, true},
        {A::Available, 0, 0x1, S::NoOutput, true},
        {A::Available, 5, 0x2, S::AmdAdapterOpenError, false},
        {A::OpenMissing, 0, 0, S::Success, false},
        {A::LibraryMissing, 0, 0, S::Success, false},
        {A::QueryMissing, 0, 0, S::Success, true},
    };
    for (const auto& c : cases) {
        bool closed = false;
        // Passed as a factory so that the query creates the kernel access only when the vendor
        // needs it; each call makes a new fake and hands over its ownership.
        auto open = [&] {
            auto k = std::make_unique<FakeKernel>();
            k->state = c.state;
            k->openRc = c.openRc;
            k->flags = c.flags;
            k->closed = &closed;
            return std::unique_ptr<DisplayKernel>(std::move(k));
        };
        EXPECT_EQ(QueryHybridGraphics(kVendorAmd, AdapterLuid{1, 0}, nullptr, open), c.expected);
        EXPECT_EQ(closed, c.closes);
    }
    // Without a factory there is no way to ask, which again counts as Success.
    EXPECT_EQ(QueryHybridGraphics(kVendorAmd, AdapterLuid{}, nullptr, nullptr), S::Success);
    bool opened = false;
    // Records the call instead of failing in place, and returns null.
    auto mustNotOpen = [&] {
        opened = true;
        return std::unique_ptr<DisplayKernel>();
    };
    FakeNvApi nv;
    // Set to fail, so that asking the library about an Intel adapter would change the result as
    // well as the call count.
    nv.coprocRc = -1;
    EXPECT_EQ(QueryHybridGraphics(0x8086, AdapterLuid{}, &nv, mustNotOpen), S::Success);
    EXPECT_EQ(nv.calls, 0);
    EXPECT_FALSE(opened);
}

// A 32-bit process sees DXGI's dedicated video memory saturated at 4 GiB - 1.
TEST(DedicatedVideoMemory, SaturatedDxgiFigureIsTakenFromTheDisplayKernel)
{
    using A = DisplayKernel::Availability;
    constexpr uint64_t kSaturated = 0xFFFFFFFFull;
    constexpr uint64_t k8GiB = 8ull << 30;
    // The kernel is asked only when DXGI's figure is saturated, and its answer is used only when
    // it succeeds and is larger. Every other outcome keeps DXGI's figure, so a failed query never
    // lowers the reported memory.
    const struct {
        const char* what;
        bool saturated;
        A state;
        int32_t openRc;
        int32_t segmentRc;
        uint64_t segmentBytes;
        uint64_t expected;
        bool opens;
    } cases[] = {
        {"not saturated: DXGI's figure, no kernel", false, A::Available, 0, 0, k8GiB, 2ull << 30, false},
        {"saturated: the kernel's 8 GiB", true, A::Available, 0, 0, k8GiB, k8GiB, true},
        {"kernel query fails", true, A::Available, 0, -1, k8GiB, kSaturated, true},
        {"adapter does not open", true, A::Available, 5, 0, k8GiB, kSaturated, true},
        {"kernel answers less", true, A::Available, 0, 0, 1ull << 30, kSaturated, true},
        {"no query function", true, A::QueryMissing, 0, 0, k8GiB, kSaturated, true},
        {"no gdi32", true, A::LibraryMissing, 0, 0, k8GiB, kSaturated, true},
    };
    for (const auto& c : cases) {
        bool opened = false, closed = false;
        auto open = [&] {
            opened = true;
            auto k = std::make_unique<FakeKernel>();
            k->state = c.state;
            k->openRc = c.openRc;
            k->segmentRc = c.segmentRc;
            k->segmentBytes = c.segmentBytes;
            k->closed = &closed;
            return std::unique_ptr<DisplayKernel>(std::move(k));
        };
        // The plain figure is 2 GiB while the fake would answer 8, so using the kernel without
        // need would show in the result.
        const uint64_t dxgi = c.saturated ? kSaturated : 2ull << 30;
        EXPECT_EQ(DedicatedVideoMemoryBytes(dxgi, c.saturated, AdapterLuid{1, 0}, open), c.expected) << c.what;
        EXPECT_EQ(opened, c.opens) << c.what;
        // Every adapter opened is closed again.
        EXPECT_EQ(closed, c.opens && c.state == A::Available && c.openRc == 0) << c.what;
    }
    // The saturated figure reads as 4096 MiB, the kernel's as the adapter's 8192.
    EXPECT_EQ(VRamMbFromBytes(kSaturated), 4096);
    // The unsaturated value survives the rounding to 256 MiB steps unchanged, since 8 GiB is
    // already a multiple.
    EXPECT_EQ(VRamMbFromBytes(k8GiB), 8192);
}

// ---- USB controller records from device properties ---------------------------------

namespace {
// A property that isn't set reads as 0 or an empty string, the same as one that can't be read, so
// a test lists only what it needs.
struct FakeDevice : UsbDeviceProperties {
    std::map<UsbDeviceProperty, uint32_t> uints;
    std::map<UsbDeviceProperty, std::wstring> strings;
    uint32_t GetUIntProp(UsbDeviceProperty key) override { return uints.count(key) ? uints[key] : 0; }
    std::wstring GetStrProp(UsbDeviceProperty key) override { return strings.count(key) ? strings[key] : L""; }
};

// Base class 0x0C with subclass 0x03 marks a USB controller; without both values the record would
// not be built. Only the interface, the instance id and the driver version differ between tests.
FakeDevice Controller(uint32_t progIf, const std::wstring& instanceId, const std::wstring& version)
{
    FakeDevice d;
    d.uints = {
        {UsbDeviceProperty::BaseClass, 0x0C}, {UsbDeviceProperty::SubClass, 0x03}, {UsbDeviceProperty::ProgIf, progIf}};
    d.strings = {{UsbDeviceProperty::Name, L"USB Host Controller"},
                 {UsbDeviceProperty::InstanceId, instanceId},
                 {UsbDeviceProperty::DriverVersion, version},
                 {UsbDeviceProperty::DriverDesc, L"USB xHCI Compliant Host Controller"},
                 {UsbDeviceProperty::DriverProvider, L"Microsoft"}};
    return d;
}
}  // namespace

TEST(UsbControllerRecord, BuiltFromDeviceProperties)
{
    ClearInternalErrors();
    auto ehci = Controller(0x20, L"PCI\\VEN_8086&DEV_1E2D&SUBSYS_1", L"10.0.14393.0");
    auto xhci = Controller(0x30, L"PCI\\VEN_1B21&DEV_1242&SUBSYS_8675", L"1.16.42.1");
    const auto a = UsbControllerFromDevice(ehci);
    const auto b = UsbControllerFromDevice(xhci);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->UsbMajorVersion, 2);
    // The interface byte is kept as a number beside the major version derived from it: 0x20 is 32
    // and means USB 2, 0x30 is 48 and means USB 3.
    EXPECT_EQ(a->ProgIf, 32);
    EXPECT_EQ(b->UsbMajorVersion, 3);
    EXPECT_EQ(b->ProgIf, 48);
    EXPECT_EQ(b->VendorId, 0x1B21);
    EXPECT_EQ(b->ProductId, 0x1242);
    EXPECT_EQ(a->DriverVersion, (VersionQuad{10, 0, 14393, 0}));
    EXPECT_EQ(a->DriverProvider, L"Microsoft");
    EXPECT_EQ(a->Compatibility, UsbSpecificResult::UNKNOWN);
    EXPECT_TRUE(CurrentInternalErrors().empty());
}

// An unreadable id or version does not lose the controller. The record is still returned, with ids
// of 0 and the Failed version, and each problem adds one internal error, first for the id and then
// for the version.
TEST(UsbControllerRecord, FailuresBecomeInternalErrors)
{
    ClearInternalErrors();
    auto odd = Controller(0x10, L"ACPI\\PNP0A08", L"n/a");
    const auto r = UsbControllerFromDevice(odd);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->UsbMajorVersion, 1);
    EXPECT_EQ(r->VendorId, 0);
    EXPECT_EQ(r->DriverVersion, VersionQuad::Failed());
    const auto errors = CurrentInternalErrors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], L"GetVidPid: Failed to parse \"ACPI\\PNP0A08\"");
    EXPECT_EQ(errors[1], L"DriverVersion: failed to parse \"n/a\"");

    FakeDevice network;
    // The subclass matches a USB controller but the base class doesn't, so both must be compared.
    // A device of another class gives no record.
    network.uints = {{UsbDeviceProperty::BaseClass, 0x02}, {UsbDeviceProperty::SubClass, 0x03}};
    EXPECT_FALSE(UsbControllerFromDevice(network));
    FakeDevice unreadable;  // class properties unreadable read as 0: skipped
    EXPECT_FALSE(UsbControllerFromDevice(unreadable));
    // The error list outlives the test, so the two entries made above are removed for the tests
    // that follow.
    ClearInternalErrors();
}
