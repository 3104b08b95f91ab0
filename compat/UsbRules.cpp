/*
 * Matches USB controllers against the requirement lists and folds their verdicts into one USB
 * result. CheckUsb takes the controllers from the mock or the probe, looks up those of USB 2 or
 * later in the black, minimum and white lists, gives each a verdict and counts the verdicts; the
 * counts then decide the overall result. It reads the system from report_.Os, which must be filled
 * beforehand.
 */
#include "compat/CompatChecker.h"
#include "compat/HelpLinks.h"
#include "compat/Rules.h"
#include "machine/TextConvert.h"

#include <cstdio>
#include <utility>

namespace HVX {
namespace Compat {

std::string UsbVendorName(int32_t vendorId)
{
    // Only the low 16 bits are compared, so anything above them in the id is ignored.
    switch (vendorId & 0xFFFF) {
    case 0x8086: return "Intel";
    case 0x1B21: return "ASMedia";
    case 0x1106: return "VIA Labs";
    case 0x1912: return "Renesas";
    case 0x1B6F: return "ETron";
    case 0x1B73: return "Fresco Logic";
    case 0x104C: return "Texas Instruments";
    case 0x1022: return "AMD";
    default: return std::string();
    }
}

std::string VendorLabel(int32_t vendorId)
{
    // PCI vendor ids are one name space, so the USB table names graphics vendors too.
    if (const VideoDriverMinimum* entry = FindVideoDriverMinimum(vendorId))
        return entry->VendorName;
    const std::string name = UsbVendorName(vendorId);
    if (!name.empty())
        return name;
    char text[24];
    // Masked to four digits and zero-padded: 0x0ABC, if neither table names it, reads "vendor
    // 0ABC".
    std::snprintf(text, sizeof text, "vendor %04X", static_cast<unsigned>(vendorId) & 0xFFFFu);
    return text;
}

bool UsbEntryMatches(const UsbRequirement& e, int32_t vendorId, int32_t productId, WindowsVersion os)
{
    // A product id of -1 in the entry takes every device of the vendor; the vendor itself has no
    // such wildcard.
    const bool device = e.VendorId == vendorId && (e.ProductId == productId || e.ProductId == -1);
    const bool system = e.Os == WindowsVersion::WIN_ANY || e.Os == os;
    return device && system;
}

// List order decides: a wide entry (-1, WIN_ANY) placed before an exact one for the same vendor
// hides it.
std::size_t FindUsbRequirement(const UsbController& c, WindowsVersion os, const std::vector<UsbRequirement>& list)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (UsbEntryMatches(list[i], c.VendorId, c.ProductId, os))
            return i;
    }
    return kNoEntry;
}

// Raises driver flags but never clears them, so the caller resets them first, and flags from
// several lists add up on one controller.
std::size_t MatchUsbRequirement(UsbController& c, WindowsVersion os, const std::vector<UsbRequirement>& list)
{
    const std::size_t i = FindUsbRequirement(c, os, list);
    if (i == kNoEntry)
        return kNoEntry;
    const UsbRequirement& e = list[i];
    // An entry without a provider skips the version check as well. Otherwise the provider need
    // only contain the wanted name in any ASCII case, as "Intel Corporation" contains "intel", and
    // the version is compared only once the provider fits.
    if (!e.DriverProviderName.empty()) {
        const std::wstring wanted = ToLowerAscii(e.DriverProviderName);
        if (ToLowerAscii(c.DriverProvider).find(wanted) == std::wstring::npos)
            c.IsDriverProviderMismatch = true;
        else if (c.DriverVersion.IsOlderThan(e.DriverVersion))
            c.IsDriverOutdated = true;
    }
    c.MatchedRefernce = e;
    return i;
}

bool IsUsbJudged(const OsInfo& os)
{
    // Windows 7 before SP1 and older have no USB 3 driver model to judge.
    return !os.IsServer && !IsOlderThanWindows7Sp1(os.Version);
}

void CompatChecker::CheckUsb()
{
    report_.UsbMatchedController.reset();
    report_.UsbResult = CompatResult::UNKNOWN;

    const OsInfo& os = report_.Os;
    // Returns before the controllers are read, so the list in the report is left as it was.
    if (!IsUsbJudged(os)) {
        report_.UsbResultSpecific = UsbSpecificResult::UNKNOWN;
        report_.UsbHelpUrl = HelpLink(HelpCode::UsbNotJudged);
        return;
    }

    report_.UsbControllerList = mock_ ? mock_->UsbControllerList : probe_->UsbControllers();

    int blacklisted = 0;
    int passed = 0;
    int minSpec = 0;
    int unknownUsb3 = 0;
    for (auto& c : report_.UsbControllerList) {
        c.Compatibility = UsbSpecificResult::UNKNOWN_USB3;
        c.IsBlacklisted = false;
        c.IsDriverOutdated = false;
        c.IsDriverProviderMismatch = false;
        // Skipped before any count, so such a controller weighs on the result only when no other
        // kind is present.
        if (c.UsbMajorVersion < 2) {
            c.Compatibility = UsbSpecificResult::NO_USB2_OR_3;
            continue;
        }
        const std::string vendorName = UsbVendorName(c.VendorId);
        if (!vendorName.empty())
            c.VendorName = vendorName;

        // All three lookups run so MatchedRefernce ends on the last list that matched.
        const std::size_t bl = MatchUsbRequirement(c, os.Version, db_->UsbBlackList);
        const std::size_t mn = MatchUsbRequirement(c, os.Version, db_->UsbMinSpecList);
        const std::size_t wl = MatchUsbRequirement(c, os.Version, db_->UsbWhiteList);

        // The black list beats the others. A USB 3 controller on the white list passes, while a
        // USB 2 one there gets MINSPEC. A USB 3 controller found only on the minimum list is
        // MINSPEC, and on no list UNKNOWN_USB3.
        if (bl != kNoEntry) {
            c.IsBlacklisted = true;
            c.Compatibility = UsbSpecificResult::BLACKLIST;
            ++blacklisted;
        } else if (wl != kNoEntry && c.UsbMajorVersion >= 3) {
            c.Compatibility = UsbSpecificResult::PASS;
            ++passed;
        } else if (mn != kNoEntry || c.UsbMajorVersion == 2) {
            c.Compatibility = UsbSpecificResult::MINSPEC;
            ++minSpec;
        } else {
            c.Compatibility = UsbSpecificResult::UNKNOWN_USB3;
            ++unknownUsb3;
        }

        // UsbResultSpecific is still UNKNOWN here, so the last judged controller is kept.
        if (static_cast<int32_t>(c.Compatibility) < static_cast<int32_t>(report_.UsbResultSpecific)) {
            // A copy taken after the verdict and flags are set. UsbEntries is refilled with it, so
            // the two describe the same controller.
            report_.UsbMatchedController = std::make_shared<const UsbController>(c);
            report_.UsbEntries.clear();
            for (const auto& [list, index] :
                 {std::pair{DatabaseList::UsbBlack, bl}, std::pair{DatabaseList::UsbMinSpec, mn},
                  std::pair{DatabaseList::UsbWhite, wl}}) {
                if (index != kNoEntry)
                    report_.UsbEntries.push_back({list, index});
            }
        }
    }

    // An unknown USB 3 controller counts like a passing one: with two MINSPEC controllers beside
    // it the result is PASS. One blacklisted controller among them makes it MIXED_PASS_FAIL.
    const int others = passed + minSpec + unknownUsb3;
    if (blacklisted > 0 && others > 0) {
        report_.UsbResult = CompatResult::UNKNOWN;
        report_.UsbResultSpecific = UsbSpecificResult::MIXED_PASS_FAIL;
        report_.UsbHelpUrl = HelpLink(HelpCode::UsbMixed);
    } else if (blacklisted > 0) {
        report_.UsbResult = CompatResult::FAIL;
        report_.UsbResultSpecific = UsbSpecificResult::BLACKLIST;
        report_.UsbHelpUrl = HelpLink(HelpCode::UsbOnlyBlacklisted);
    } else if (others > 0 && passed + unknownUsb3 > 0) {
        report_.UsbResult = CompatResult::PASS;
        report_.UsbResultSpecific = UsbSpecificResult::PASS;
        report_.UsbHelpUrl.clear();
    } else if (others > 0) {
        report_.UsbResult = CompatResult::MINSPEC;
        report_.UsbResultSpecific = UsbSpecificResult::MINSPEC;
        report_.UsbHelpUrl.clear();
    } else {
        report_.UsbResult = CompatResult::FAIL;
        report_.UsbResultSpecific = UsbSpecificResult::NO_USB2_OR_3;
        report_.UsbHelpUrl = HelpLink(HelpCode::UsbNoUsb2Or3);
    }
}

}  // namespace Compat
}  // namespace HVX
