/*
 * Turns remediation classes into names and back, and reduces the classes per category to a list
 * for the machine or to members for the report file. Both directions read one name table, so a
 * name that was written parses back to the same class. A category without a class is an empty
 * optional and is left out of both results.
 */
#include "reports/Remediation.h"

#include <iterator>
#include <tuple>

namespace HVX {
namespace Reports {

namespace {

// Indexed by the enum value, so the order must follow Remediation.
constexpr const char* kNames[kRemediationCount] = {"Driver", "Setting", "Part", "System", "NewPC"};

// The results JSON's verdict members, in category order.
constexpr const char* kVerdictMembers[] = {"OsResult", "RamResult", "UsbResult", "CpuResult", "VideoCardResult"};
// Catches a different count, not a different order.
static_assert(std::size(kVerdictMembers) == std::tuple_size_v<CategoryRemediations>);

}  // namespace

const char* RemediationName(Remediation r)
{
    // The unsigned cast turns a negative value into a huge one, so the single comparison below
    // covers both ends.
    const auto i = static_cast<std::size_t>(r);
    return i < kRemediationCount ? kNames[i] : "";
}

std::optional<Remediation> ParseRemediation(std::string_view name)
{
    // The match is exact, including upper and lower case; an empty or unknown name gives no class.
    for (std::size_t i = 0; i < kRemediationCount; ++i) {
        if (name == kNames[i])
            return static_cast<Remediation>(i);
    }
    return std::nullopt;
}

std::vector<Remediation> MachineRemediations(const CategoryRemediations& perCategory)
{
    std::vector<Remediation> classes;
    // Looping over the classes outside and the categories inside gives enum order without
    // duplicates: Part, none, Driver, Part, none becomes Driver, Part. An empty optional equals no
    // class.
    for (std::size_t i = 0; i < kRemediationCount; ++i) {
        const auto r = static_cast<Remediation>(i);
        for (const auto& c : perCategory) {
            if (c == r) {
                classes.push_back(r);
                break;
            }
        }
    }
    return classes;
}

std::string RemediationList(const std::vector<Remediation>& classes)
{
    std::string text;
    for (const Remediation r : classes)
        text += (text.empty() ? "" : ";") + std::string(RemediationName(r));
    return text;
}

std::vector<std::pair<std::string, std::string>> RemediationMembers(const CategoryRemediations& perCategory)
{
    std::vector<std::pair<std::string, std::string>> members;
    for (std::size_t i = 0; i < perCategory.size(); ++i) {
        if (perCategory[i])
            members.emplace_back(kVerdictMembers[i], RemediationName(*perCategory[i]));
    }
    return members;
}

}  // namespace Reports
}  // namespace HVX
