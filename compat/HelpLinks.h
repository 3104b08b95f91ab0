#pragma once
// Help links written into the report: the short-link base plus a five-digit
// code, or the support page. Both addresses are build settings.

#include <string>

namespace HVX {
namespace Compat {

std::string HelpLink(const char* code);  // code: five digits, e.g. "38555"
std::string SupportPageUrl();

namespace HelpCode {
constexpr const char CpuOsTooOld[] = "18393";
constexpr const char CpuFailOrUnknown[] = "38555";
constexpr const char VideoOsTooOld[] = "23956";
constexpr const char VideoFail[] = "97293";
constexpr const char VideoDriver[] = "48286";
constexpr const char RamUnreadable[] = "00733";
constexpr const char RamTooSmall[] = "57743";
constexpr const char OsUpgrade[] = "90996";
constexpr const char OsOther[] = "06071";
constexpr const char UsbNotJudged[] = "18823";
constexpr const char UsbNoUsb2Or3[] = "41772";
constexpr const char UsbMixed[] = "64926";
constexpr const char UsbOnlyBlacklisted[] = "84182";
}  // namespace HelpCode

}  // namespace Compat
}  // namespace HVX
