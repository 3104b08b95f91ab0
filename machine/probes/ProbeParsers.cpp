/*
 * Turns text and numbers already read from a machine into record values, doing no input or output
 * of its own. Line-based formats go through ForEachLine, SplitField and Trim, and numbers mostly
 * through ParseInteger, which accepts a string only as a whole. Names are built in two steps:
 * LookupPciNames finds the database entries, then DisplayAdapterName or UsbControllerName words
 * them and fills gaps from the ids. Nothing is kept between calls, so the functions can be called
 * in any order. Unreadable input shows in the return value, as an empty optional, an empty string,
 * zero or a default.
 */
#include "machine/probes/ProbeParsers.h"

#include "text/Numbers.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cwchar>
#include <map>
#include <set>

namespace HVX::Compat::Probes {
namespace {

// The result is a view into the argument's characters, so it must not outlive them. Text made only
// of blanks gives an empty view.
std::string_view Trim(std::string_view s)
{
    const char* ws = " \t\r\n";
    const auto first = s.find_first_not_of(ws);
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(ws);
    return s.substr(first, last - first + 1);
}

// Splits "key<sep>value" and trims both; false when the separator is missing.
bool SplitField(std::string_view line, char sep, std::string_view& key, std::string_view& value)
{
    // Splitting at the first separator keeps later ones in the value, so "a: b:c" gives "a" and
    // "b:c".
    const auto pos = line.find(sep);
    if (pos == std::string_view::npos)
        return false;
    key = Trim(line.substr(0, pos));
    value = Trim(line.substr(pos + 1));
    return true;
}

// The whole text as strtoll reads it; sysfs and /proc files follow the C library.
std::optional<long long> ParseInteger(std::string_view text, int base)
{
    text = Trim(text);
    if (text.empty())
        return std::nullopt;
    // A C string ends at its first zero byte, and so does what is read here.
    text = text.substr(0, text.find('\0'));
    // ReadCInteger moves pos past what it read. Comparing pos with the size then rejects trailing
    // text, so "12abc" gives no value rather than 12.
    std::size_t pos = 0;
    const auto read = HVX::Text::ReadCInteger(text, pos, base);
    if (!read.converted || pos != text.size() || read.outOfRange)
        return std::nullopt;
    return read.value;
}

// Base 0 lets the text's prefix choose the base, so "0x10" gives 16. Missing, malformed, negative
// and too large values all become 0, which callers cannot tell from a real 0.
int ToInt(std::string_view text)
{
    const auto v = ParseInteger(text, 0);
    if (!v || *v < 0 || *v > INT_MAX)
        return 0;
    return static_cast<int>(*v);
}

// Passes each line without its '\n'. A last line without a newline is still delivered, and a
// newline at the very end does not produce an extra empty line.
template <typename Fn>
void ForEachLine(std::string_view text, Fn&& fn)
{
    while (!text.empty()) {
        const auto nl = text.find('\n');
        fn(text.substr(0, nl));
        if (nl == std::string_view::npos)
            break;
        text.remove_prefix(nl + 1);
    }
}

std::string BracketContent(std::string_view name)
{
    const auto open = name.rfind('[');
    const auto close = name.rfind(']');
    // Needs at least one character between the brackets: for "[]" close is open + 1, which fails
    // the test, as does a ']' that stands before the last '['.
    if (open == std::string_view::npos || close == std::string_view::npos || close < open + 2)
        return {};
    return std::string(Trim(name.substr(open + 1, close - open - 1)));
}

// Four lower-case digits with leading zeros, the form pci.ids uses, so the result also serves as a
// search key in LookupPciNames.
std::string HexId(std::uint16_t id)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04x", id);
    return buf;
}

// Short names users know the big graphics vendors by; pci.ids spells them out in full.
std::string ShortVendorName(const PciNames& names, std::uint16_t vendorId)
{
    switch (vendorId) {
    case 0x10DE: return "NVIDIA";
    case 0x1002:
    case 0x1022: return "AMD";
    case 0x8086: return "Intel";
    default: break;
    }
    if (names.Vendor.empty())
        return {};
    std::string bracket = BracketContent(names.Vendor);
    if (!bracket.empty())
        return bracket;
    // With no bracketed short name, the first word stands for the vendor. If there is no space or
    // comma, space is npos and substr returns the whole name.
    const auto space = names.Vendor.find_first_of(" ,");
    return names.Vendor.substr(0, space);
}

}  // namespace

// For example, 0x9E0A splits into model 0x9E (158) and stepping 0x0A (10).
CpuRevision SplitRevision(std::uint16_t revision)
{
    return {revision >> 8, revision & 0xFF};
}

// Keeps only the low eight bits of each argument, so SplitRevision gives back the same pair only
// when both lie between 0 and 255.
std::uint16_t JoinRevision(int model, int stepping)
{
    return static_cast<std::uint16_t>(((model & 0xFF) << 8) | (stepping & 0xFF));
}

// Works in two passes: the text is first cut into blocks of fields at blank lines, then each block
// with a processor number is added to the package its "physical id" names. Counts the kernel did
// not report are filled in at the end, once every logical processor has been seen.
std::vector<CpuPackage> ParseCpuInfo(std::string_view text)
{
    struct Block {
        std::map<std::string, std::string, std::less<>> fields;
    };
    std::vector<Block> blocks(1);
    ForEachLine(text, [&](std::string_view line) {
        if (Trim(line).empty()) {
            // Opening a new block only after a filled one keeps runs of blank lines from creating
            // empty blocks.
            if (!blocks.back().fields.empty())
                blocks.emplace_back();
            return;
        }
        std::string_view key, value;
        // emplace ignores a key that is already there, so the first of several equal field names
        // in a block wins.
        if (SplitField(line, ':', key, value))
            blocks.back().fields.emplace(std::string(key), std::string(value));
    });

    std::map<int, CpuPackage> packages;
    std::map<int, std::set<std::string>> coreIds;
    for (const auto& block : blocks) {
        const auto& f = block.fields;
        auto get = [&](const char* key) -> std::string {
            const auto it = f.find(key);
            return it == f.end() ? std::string() : it->second;
        };
        const auto processor = ParseInteger(get("processor"), 10);
        if (!processor)
            continue;  // trailing board blocks of ARM kernels carry no processor
        // ToInt gives 0 for a missing field, which puts all such processors into package 0.
        const int physicalId = ToInt(get("physical id"));
        auto [it, inserted] = packages.try_emplace(physicalId);
        CpuPackage& p = it->second;
        // The descriptive fields come from the first block of a package; later blocks only add
        // their processor number and core id.
        if (inserted) {
            p.PhysicalId = physicalId;
            p.ModelName = get("model name");
            if (p.ModelName.empty())
                p.ModelName = get("Processor");
            if (p.ModelName.empty())
                p.ModelName = get("cpu model");
            if (p.ModelName.empty())
                p.ModelName = get("uarch");
            p.VendorId = get("vendor_id");
            if (p.VendorId.empty())
                p.VendorId = get("CPU implementer");
            p.Family = ToInt(get("cpu family"));
            p.Model = ToInt(get("model"));
            p.Stepping = ToInt(get("stepping"));
            p.Cores = ToInt(get("cpu cores"));
            p.Siblings = ToInt(get("siblings"));
        }
        p.Processors.push_back(static_cast<int>(*processor));
        // Core ids are compared as text and collected per package, because two packages may use
        // the same ids.
        const std::string core = get("core id");
        if (!core.empty())
            coreIds[physicalId].insert(core);
    }

    std::vector<CpuPackage> result;
    for (auto& [id, p] : packages) {
        const int logical = static_cast<int>(p.Processors.size());
        // With eight logical processors and core ids 0 to 3, each seen twice, the set holds four
        // entries and Cores becomes 4. Without any core ids, every logical processor counts as a
        // core.
        if (p.Cores <= 0)
            p.Cores = coreIds[id].empty() ? logical : static_cast<int>(coreIds[id].size());
        if (p.Siblings <= 0)
            p.Siblings = logical;
        // The map is ordered by physical id, which gives the result its ascending package order.
        result.push_back(std::move(p));
    }
    return result;
}

std::uint32_t ParseMaxFrequencyMhz(std::string_view khzText)
{
    const auto khz = ParseSysfsDecimal(khzText);
    if (!khz)
        return 0;
    // Whole MHz, rounded down: "3600000" gives 3600. The cap is applied in 64 bits, before the
    // cast could cut off high bits.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(*khz / 1000, UINT32_MAX));
}

std::string ParseOsReleaseName(std::string_view text)
{
    std::map<std::string, std::string, std::less<>> fields;
    ForEachLine(text, [&](std::string_view line) {
        line = Trim(line);
        if (line.empty() || line.front() == '#')
            return;
        std::string_view key, value;
        if (!SplitField(line, '=', key, value))
            return;
        std::string out;
        char quote = 0;
        // A leading quote is removed here, and the loop below stops at its partner, dropping
        // whatever follows. An unquoted value is copied to its end.
        if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
            quote = value.front();
            value.remove_prefix(1);
        }
        for (std::size_t i = 0; i < value.size(); ++i) {
            const char c = value[i];
            if (quote && c == quote)
                break;
            // A backslash escapes the next character only inside double quotes, so "A \"B\""
            // becomes A "B". In single-quoted and unquoted values it stays as an ordinary
            // character.
            if (quote == '"' && c == '\\' && i + 1 < value.size()) {
                out += value[++i];
                continue;
            }
            out += c;
        }
        fields.emplace(std::string(key), out);
    });
    auto get = [&](const char* key) {
        const auto it = fields.find(key);
        return it == fields.end() ? std::string() : it->second;
    };
    if (!get("PRETTY_NAME").empty())
        return get("PRETTY_NAME");
    std::string name = get("NAME");
    const std::string version = get("VERSION");
    if (!name.empty() && !version.empty())
        name += " " + version;
    // A version without a name is not used; the result is then just "Linux".
    return name.empty() ? "Linux" : name;
}

bool IsMachine64Bit(std::string_view machine)
{
    // Names such as x86_64, aarch64 and ppc64le contain "64"; s390x is a 64-bit machine whose name
    // does not, so it is tested by itself.
    return machine.find("64") != std::string_view::npos || machine == "s390x";
}

std::wstring OsNameWithBitness(const std::wstring& product, bool is64bit)
{
    return product + (is64bit ? L" 64-bit" : L" 32-bit");
}

std::int32_t RamMbFromBytes(std::uint64_t bytes)
{
    // The shift drops any partial MiB: one byte less than 16 MiB gives 15.
    return static_cast<std::int32_t>(bytes >> 20);
}

namespace {
// True for any kernel version above 6.3, such as 10.0. A failed kernel query leaves 0.0, which is
// false here and passes the decision on to the IsVersionAtLeast answers.
bool KernelIsWindows10(const WindowsVersionFacts& f)
{
    return f.KernelMajor > 6 || (f.KernelMajor == 6 && f.KernelMinor > 3);
}
}  // namespace

// The tests must run from newest to oldest, since a newer system also satisfies every older "at
// least" question; asking for 5.1 first would report Windows 7 as XP. Servers are sorted out
// before any version test, because they share version numbers with the desktop editions.
// DecideWindowsProductName follows the same order, and the two must change together for code and
// name to agree.
WindowsVersion DecideWindowsVersion(const WindowsVersionFacts& f)
{
    if (f.IsServer)
        return WindowsVersion::WIN_OTHER;
    if (KernelIsWindows10(f))
        return WindowsVersion::WIN_10;
    if (f.AtLeast6_3_0)
        return WindowsVersion::WIN_8_1;
    if (f.AtLeast6_2_0)
        return WindowsVersion::WIN_8_0;
    if (f.AtLeast6_1_1)
        return WindowsVersion::WIN_7_SP1;
    if (f.AtLeast6_1_0)
        return WindowsVersion::WIN_7_SP0;
    if (f.AtLeast6_0_0)
        return WindowsVersion::WIN_VISTA;
    if (f.AtLeast5_1_0)
        return WindowsVersion::WIN_XP;
    return WindowsVersion::WIN_OTHER;
}

std::wstring DecideWindowsProductName(const WindowsVersionFacts& f)
{
    if (f.IsServer)
        return L"Windows Server";
    if (KernelIsWindows10(f))
        return L"Windows 10";
    if (f.AtLeast6_3_0)
        return L"Windows 8.1";
    if (f.AtLeast6_2_0)
        return L"Windows 8";
    if (f.AtLeast6_1_1)
        return L"Windows 7 SP1";
    if (f.AtLeast6_1_0)
        return L"Windows 7";
    if (f.AtLeast6_0_0)
        return L"Windows Vista";
    if (f.AtLeast5_1_0)
        return L"Windows XP";
    return L"Unknown Windows";
}

VersionAnswer ReadVersionAnswer(bool returned, std::uint32_t lastError)
{
    if (returned)
        return VersionAnswer::Holds;
    // lastError counts only when the call returned false; after success it is ignored.
    return lastError == kErrorOldWinVersion ? VersionAnswer::DoesNotHold : VersionAnswer::Failed;
}

bool IsServerFromWorkstationAnswer(VersionAnswer workstation)
{
    return workstation == VersionAnswer::DoesNotHold;
}

// Any run of non-digits acts as a separator, so "10rc2" gives 10.2.0.0. Reading stops after the
// fourth number.
std::string FourPartVersion(std::string_view text)
{
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return {};
    long long parts[4] = {0, 0, 0, 0};
    int count = 0;
    std::size_t i = 0;
    while (i < text.size() && count < 4) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        long long value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // Capping after every digit keeps value at INT_MAX or below, so the next
            // multiplication by ten cannot overflow a long long however long the digit run is.
            value = std::min<long long>(value * 10 + (text[i] - '0'), INT_MAX);
            ++i;
        }
        parts[count++] = value;
    }
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
           std::to_string(parts[3]);
}

// The release is written as one number, major * 100 + minor, and split into the last two version
// parts. For 535.98 that is 53598: 10 + 53598 / 10000 = 15 and 53598 % 10000 = 3598. As 535 is
// below 550, the prefix is 31.0 and the result 31.0.15.3598.
std::string NvidiaReleaseToWindowsVersion(std::string_view release)
{
    const auto dot = release.find('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    const auto major = ParseInteger(release.substr(0, dot), 10);
    std::string_view rest = release.substr(dot + 1);
    rest = rest.substr(0, rest.find('.'));  // Linux releases may carry a third part: 550.54.14
    const auto minor = ParseInteger(rest, 10);
    if (!major || !minor || *major < 0 || *major > 9999 || *minor < 0)
        return {};
    // The minor has only two digits of room; a larger one would carry into the major number. So
    // 470.129 is treated as 470.99 and becomes 30.0.14.7099.
    const long long digits = *major * 100 + std::min<long long>(*minor, 99);
    // The leading pair follows the driver model generation of each release
    // branch: the prefix of the first branch whose bound the major number is below.
    struct Branch {
        long long below;
        const char* prefix;
    };
    // Bounds are exclusive and must stay in ascending order, because the first match wins: 384
    // gets 21.21 and 385 gets 23.21. Majors from 550 up match no entry and keep the 32.0 set
    // below.
    static constexpr Branch kBranches[] = {{368, "10.18"}, {385, "21.21"}, {398, "23.21"}, {418, "25.21"},
                                           {431, "26.21"}, {470, "27.21"}, {525, "30.0"},  {550, "31.0"}};
    const char* prefix = "32.0";
    for (const Branch& branch : kBranches) {
        if (*major < branch.below) {
            prefix = branch.prefix;
            break;
        }
    }
    return std::string(prefix) + "." + std::to_string(10 + digits / 10000) + "." + std::to_string(digits % 10000);
}

std::string WindowsVersionToNvidiaRelease(std::string_view windowsVersion)
{
    int a = 0, b = 0, build = 0, rev = 0;
    const std::string copy(windowsVersion);
    if (std::sscanf(copy.c_str(), "%d.%d.%d.%d", &a, &b, &build, &rev) != 4 || build < 0 || rev < 0 || rev > 9999)
        return {};
    // The last digit of the third part holds the ten-thousands of the release number. For
    // 31.0.15.3598 this is 5 * 10000 + 3598 = 53598, printed as 535.98. The first two parts must
    // be present but do not affect the result.
    const int digits = (build % 10) * 10000 + rev;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%02d", digits / 100, digits % 100);
    return buf;
}

// Each part takes 16 bits, the highest first: 0x001F0000000F0E0E gives 31.0.15.3598.
std::string DriverVersionText(std::uint64_t umdVersion)
{
    const auto high = static_cast<std::uint32_t>(umdVersion >> 32);
    const auto low = static_cast<std::uint32_t>(umdVersion & 0xFFFFFFFFu);
    return std::to_string(high / 65536) + "." + std::to_string(high % 65536) + "." + std::to_string(low / 65536) + "." +
           std::to_string(low % 65536);
}

std::int32_t VRamMbFromBytes(std::uint64_t bytes)
{
    // 0x10000000 is 256 MiB. Adding one less than that and clearing the low 28 bits rounds up:
    // 8100 MiB becomes 8192, while an exact multiple stays as it is. Sizes up to 256 MiB skip the
    // rounding, so 128 MiB remains 128.
    if (bytes > 0x10000000ull)
        bytes = (bytes + 0x0FFFFFFFull) & ~0x0FFFFFFFull;
    return static_cast<std::int32_t>(bytes >> 20);
}

std::optional<PciAddress> ParsePciAddress(std::string_view text)
{
    const std::string copy(Trim(text));
    // %x would also take signs, leading blanks and an "0x" prefix; limiting the characters first
    // rules those out.
    if (copy.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos)
        return std::nullopt;
    unsigned domain = 0, bus = 0, device = 0, function = 0;
    int consumed = 0;
    // %n stores how many characters were read and does not add to the returned count, hence the 4.
    // Comparing it with the length rejects trailing text. The upper limits are the 8, 5 and 3 bits
    // PCI gives bus, device and function.
    if (std::sscanf(copy.c_str(), "%x:%x:%x.%x%n", &domain, &bus, &device, &function, &consumed) != 4 ||
        static_cast<std::size_t>(consumed) != copy.size() || bus > 0xFF || device > 0x1F || function > 7)
        return std::nullopt;
    return PciAddress{domain, bus, device, function};
}

AdapterLuid LuidFromPciAddress(const PciAddress& a)
{
    // The fields do not overlap as long as device and function stay within 5 and 3 bits, which
    // ParsePciAddress ensures. Address 0000:03:1f.2 gives 0x300 | 0xF8 | 0x2 = 0x3FA.
    return {(a.Bus << 8) | (a.Device << 3) | a.Function, static_cast<std::int32_t>(a.Domain)};
}

AdapterLuid LuidFromUInt64(std::uint64_t value)
{
    return {static_cast<std::uint32_t>(value & 0xFFFFFFFFu), static_cast<std::int32_t>(value >> 32)};
}

std::optional<std::uint32_t> ParseSysfsHex(std::string_view text)
{
    text = Trim(text);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    // Eight hex digits are the most that fit in 32 bits, so the cast at the end loses nothing.
    if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
        return std::nullopt;
    const auto v = ParseInteger(text, 16);
    if (!v)
        return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

std::optional<std::uint64_t> ParseSysfsDecimal(std::string_view text)
{
    text = Trim(text);
    // Nineteen digits always fit in 64 unsigned bits, so the length limit also excludes overflow.
    // A few 20-digit values that would fit are refused as well.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::size_t pos = 0;
    return HVX::Text::ReadDigits(text, pos, 10, UINT64_MAX).value;
}

// Finds the vendor's line first, then searches only the device lines below it, since a device id
// has meaning only within its vendor. If only the vendor is known, Device stays empty.
PciNames LookupPciNames(std::string_view db, std::uint16_t vendorId, std::uint16_t deviceId)
{
    PciNames names;
    const std::string vendorKey = HexId(vendorId) + "  ";
    std::size_t pos = std::string_view::npos;
    // The key must stand at the start of a line, so the first line is checked here and later ones
    // are found through the newline before them. Device lines begin with a tab and so cannot pass
    // for a vendor.
    if (db.substr(0, vendorKey.size()) == vendorKey) {
        pos = 0;
    } else {
        const std::string needle = "\n" + vendorKey;
        const auto found = db.find(needle);
        if (found != std::string_view::npos)
            pos = found + 1;
    }
    if (pos == std::string_view::npos)
        return names;
    db.remove_prefix(pos);
    auto lineEnd = db.find('\n');
    names.Vendor = std::string(
        Trim(db.substr(vendorKey.size(), lineEnd == std::string_view::npos ? db.npos : lineEnd - vendorKey.size())));
    if (lineEnd == std::string_view::npos)
        return names;
    db.remove_prefix(lineEnd + 1);
    const std::string deviceKey = "\t" + HexId(deviceId) + "  ";
    // Device lines start with one tab, subsystem lines with two; the vendor ends at the next plain line.
    while (!db.empty()) {
        lineEnd = db.find('\n');
        const std::string_view line = db.substr(0, lineEnd);
        // Blank lines and comments do not end the vendor's section.
        if (!line.empty() && line.front() != '\t' && line.front() != '#')
            break;
        // The key holds exactly one tab before the id, so a subsystem line, with a second tab
        // there, does not match.
        if (line.substr(0, deviceKey.size()) == deviceKey) {
            names.Device = std::string(Trim(line.substr(deviceKey.size())));
            break;
        }
        if (lineEnd == std::string_view::npos)
            break;
        db.remove_prefix(lineEnd + 1);
    }
    return names;
}

// "GA102 [GeForce RTX 3090]" is shortened to the marketing name in brackets; without brackets the
// full device name is used. For an unknown device the ids stand in, as in "NVIDIA PCI device
// 10de:2204".
std::string DisplayAdapterName(const PciNames& names, std::uint16_t vendorId, std::uint16_t deviceId)
{
    const std::string vendor = ShortVendorName(names, vendorId);
    std::string device = BracketContent(names.Device);
    if (device.empty())
        device = names.Device;
    if (device.empty())
        device = "PCI device " + HexId(vendorId) + ":" + HexId(deviceId);
    return vendor.empty() ? device : vendor + " " + device;
}

std::string UsbControllerName(const PciNames& names, std::uint16_t vendorId, std::uint16_t deviceId)
{
    if (!names.Device.empty())
        return names.Vendor.empty() ? names.Device : names.Vendor + " " + names.Device;
    const std::string id = HexId(vendorId) + ":" + HexId(deviceId);
    return names.Vendor.empty() ? "USB host controller " + id : names.Vendor + " USB host controller " + id;
}

VidPid ParseInstanceId(std::wstring_view instanceId)
{
    VidPid out;
    const std::wstring copy(instanceId);
    unsigned vendor = 0, product = 0;
    const int n = std::swscanf(copy.c_str(), L"PCI\\VEN_%4x&DEV_%4x", &vendor, &product);
    // swscanf returns a negative EOF when the text ends before the first number; that counts as
    // none read.
    out.Converted = n < 0 ? 0 : n;
    if (out.Converted >= 1)
        out.VendorId = vendor;
    if (out.Converted >= 2)
        out.ProductId = product;
    return out;
}

// The values are the PCI programming interfaces of USB controllers: 0x20 is EHCI and 0x30 is xHCI.
// Everything else, including UHCI (0x00) and OHCI (0x10), is reported as 1.
std::uint8_t UsbMajorFromProgIf(std::uint32_t progIf)
{
    if (progIf == 0x20)
        return 2;
    if (progIf == 0x30)
        return 3;
    return 1;
}

void SortHardwareAddresses(std::vector<HardwareAddress>& addresses)
{
    std::stable_sort(addresses.begin(), addresses.end(), [](const HardwareAddress& a, const HardwareAddress& b) {
        // Vector comparison alone would put {01, 02} before {02}; testing the size first puts the
        // shorter one in front.
        if (a.size() != b.size())
            return a.size() < b.size();
        return a < b;
    });
}

// Takes pairs of digits separated by ':' or '-'. A lone digit, a missing separator, a separator at
// the end or empty text gives no value; the number of bytes is not limited.
std::optional<HardwareAddress> ParseHardwareAddress(std::string_view text)
{
    text = Trim(text);
    HardwareAddress out;
    while (!text.empty()) {
        if (text.size() < 2)
            return std::nullopt;
        const auto byte = ParseSysfsHex(text.substr(0, 2));
        if (!byte || text.substr(0, 2).find_first_of("xX") != std::string_view::npos)
            return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(*byte));
        text.remove_prefix(2);
        if (!text.empty()) {
            if (text.front() != ':' && text.front() != '-')
                return std::nullopt;
            text.remove_prefix(1);
            if (text.empty())
                return std::nullopt;
        }
    }
    if (out.empty())
        return std::nullopt;
    return out;
}

// The addresses are passed by value, so sorting leaves the caller's list alone and the order in
// which adapters were listed does not affect the result. Any change to the order or width of the
// fields changes the bytes, and with them every digest made from them.
std::vector<std::uint8_t> DeviceIdMaterial(std::vector<HardwareAddress> addresses, std::uint32_t volumeSerial,
                                           const std::array<std::uint32_t, 4>& cpuidLeaf0, const std::uint8_t* salt,
                                           std::size_t saltLength)
{
    SortHardwareAddresses(addresses);
    std::vector<std::uint8_t> out;
    for (const auto& a : addresses)
        out.insert(out.end(), a.begin(), a.end());
    // Writes the lowest byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
    auto putLe32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    putLe32(volumeSerial);
    for (std::uint32_t reg : cpuidLeaf0)
        putLe32(reg);
    if (salt && saltLength)
        out.insert(out.end(), salt, salt + saltLength);
    return out;
}

// Each byte gives two digits, high half first, so 0x0A becomes "0a" and the text is always twice
// the input length.
std::string LowerHex(const std::uint8_t* bytes, std::size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
    }
    return out;
}

}  // namespace HVX::Compat::Probes
