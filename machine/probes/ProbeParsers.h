#pragma once
// Pure helpers shared by the Windows and Linux probes: they turn platform texts and
// numbers into record values and touch nothing on the machine, so every platform tests them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/CompatReport.h"

namespace HVX::Compat::Probes {

// ---- Processor ----------------------------------------------------------------

// "Revision" of Win32_Processor holds the model in its high byte and the stepping in its low byte.
struct CpuRevision {
    int Model = 0;
    int Stepping = 0;
};
CpuRevision SplitRevision(std::uint16_t revision);
std::uint16_t JoinRevision(int model, int stepping);

// One physical processor package as /proc/cpuinfo and sysfs describe it.
struct CpuPackage {
    int PhysicalId = 0;
    std::string ModelName;
    std::string VendorId;
    int Family = 0;
    int Model = 0;
    int Stepping = 0;
    int Cores = 0;                // "cpu cores", or the distinct core ids when absent
    int Siblings = 0;             // "siblings", or the logical processors seen when absent
    std::vector<int> Processors;  // logical processor numbers, to find cpufreq entries
};

// Groups /proc/cpuinfo blocks by "physical id" (all in package 0 when the field is absent),
// in ascending package order. Non-x86 kernels write other field names; the common ones are mapped.
std::vector<CpuPackage> ParseCpuInfo(std::string_view text);

// cpufreq's cpuinfo_max_freq is in kHz; 0 for anything unreadable.
std::uint32_t ParseMaxFrequencyMhz(std::string_view khzText);

// ---- Operating system -----------------------------------------------------------

// PRETTY_NAME of an os-release file, else NAME and VERSION, else "Linux".
std::string ParseOsReleaseName(std::string_view text);
// uname's machine field of a 64-bit kernel.
bool IsMachine64Bit(std::string_view machine);
std::wstring OsNameWithBitness(const std::wstring& product, bool is64bit);
// GlobalMemoryStatusEx and sysinfo both report bytes; the record holds whole MiB.
std::int32_t RamMbFromBytes(std::uint64_t bytes);

// Windows version code and product name from the answers of the version functions,
// so the decision chain is tested off Windows.
struct WindowsVersionFacts {
    bool IsServer = false;
    std::uint32_t KernelMajor = 0;  // 0 when the kernel query failed or is missing
    std::uint32_t KernelMinor = 0;
    // IsVersionAtLeast answers, in the order the chain asks them.
    bool AtLeast6_3_0 = false;
    bool AtLeast6_2_0 = false;
    bool AtLeast6_1_1 = false;
    bool AtLeast6_1_0 = false;
    bool AtLeast6_0_0 = false;
    bool AtLeast5_1_0 = false;
};
WindowsVersion DecideWindowsVersion(const WindowsVersionFacts& facts);
std::wstring DecideWindowsProductName(const WindowsVersionFacts& facts);

// VerifyVersionInfoW returns FALSE both when the condition does not hold (last error
// ERROR_OLD_WIN_VERSION) and when the call itself fails (any other last error): only the
// first is an answer about the system.
enum class VersionAnswer { Holds, DoesNotHold, Failed };
constexpr std::uint32_t kErrorOldWinVersion = 1150;
VersionAnswer ReadVersionAnswer(bool returned, std::uint32_t lastError);
// Server only when the system says its product type is not a workstation. A question that
// failed says nothing about the edition; like every failed version call it gives false.
bool IsServerFromWorkstationAnswer(VersionAnswer workstation);

// ---- Versions -------------------------------------------------------------------

// Up to four leading numbers of a version text ("6.1.0-18-amd64" -> 6.1.0.18), padded with zeros,
// as the four-part text the driver rules parse. Empty when the text starts without a digit.
std::string FourPartVersion(std::string_view text);

// Windows numbers NVIDIA drivers by their release: 31.0.15.3598 is release 535.98.
// Releases are "major.minor" texts with a two-digit minor.
std::string NvidiaReleaseToWindowsVersion(std::string_view release);
std::string WindowsVersionToNvidiaRelease(std::string_view windowsVersion);

// DXGI's 64-bit user-mode driver version as "a.b.c.d".
std::string DriverVersionText(std::uint64_t umdVersion);

// ---- Graphics ---------------------------------------------------------------------

// Dedicated memory in MiB: above 256 MiB rounded up to a multiple of 256 MiB.
std::int32_t VRamMbFromBytes(std::uint64_t bytes);

struct PciAddress {
    std::uint32_t Domain = 0;
    std::uint32_t Bus = 0;
    std::uint32_t Device = 0;
    std::uint32_t Function = 0;
};
std::optional<PciAddress> ParsePciAddress(std::string_view text);  // "0000:01:00.0"

// A stable, unique adapter id on platforms without LUIDs: bus/device/function low, domain high.
AdapterLuid LuidFromPciAddress(const PciAddress& address);
// The inverse of AdapterLuid::AsUInt64.
AdapterLuid LuidFromUInt64(std::uint64_t value);

// sysfs numbers: "0x10de\n", "0x030000".
std::optional<std::uint32_t> ParseSysfsHex(std::string_view text);
// sysfs decimal numbers: "8589934592\n".
std::optional<std::uint64_t> ParseSysfsDecimal(std::string_view text);

struct PciNames {
    std::string Vendor;  // empty when the vendor is not in the database
    std::string Device;  // empty when the device is not in the database
};
// Looks up one vendor/device pair in the text of a pci.ids database.
PciNames LookupPciNames(std::string_view pciIds, std::uint16_t vendorId, std::uint16_t deviceId);
// The adapter name a user recognises: "NVIDIA GeForce RTX 3090" from the pci.ids names,
// or "<vendor> <vendor id>:<device id>" when the database lacks them.
std::string DisplayAdapterName(const PciNames& names, std::uint16_t vendorId, std::uint16_t deviceId);
// The controller name: full vendor and device names, or a generic text.
std::string UsbControllerName(const PciNames& names, std::uint16_t vendorId, std::uint16_t deviceId);

// ---- USB ----------------------------------------------------------------------------

struct VidPid {
    std::uint32_t VendorId = 0;
    std::uint32_t ProductId = 0;
    int Converted = 0;  // how many of the two numbers were read
};
// "PCI\VEN_1B21&DEV_1242&..." read like the pattern "PCI\VEN_%4x&DEV_%4x".
VidPid ParseInstanceId(std::wstring_view instanceId);
std::uint8_t UsbMajorFromProgIf(std::uint32_t progIf);

// ---- Device identifier ----------------------------------------------------------

using HardwareAddress = std::vector<std::uint8_t>;
// Shorter addresses first, then byte by byte; stable, duplicates kept.
void SortHardwareAddresses(std::vector<HardwareAddress>& addresses);
std::optional<HardwareAddress> ParseHardwareAddress(std::string_view text);  // "02:fc:00:00:00:01"

// The digest input in its fixed order: addresses, volume serial, cpuid leaf 0, salt.
std::vector<std::uint8_t> DeviceIdMaterial(std::vector<HardwareAddress> addresses, std::uint32_t volumeSerial,
                                           const std::array<std::uint32_t, 4>& cpuidLeaf0, const std::uint8_t* salt,
                                           std::size_t saltLength);
std::string LowerHex(const std::uint8_t* bytes, std::size_t length);

}  // namespace HVX::Compat::Probes
