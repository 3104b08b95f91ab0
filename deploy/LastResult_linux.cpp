#include "deploy/LastResult.h"

namespace HVX {
namespace Deploy {

// Inventory tools of other systems read the report files instead.
LastResultStatus WriteLastResult(const Compat::CompatReport& /*report*/, const Compat::ReportOrigin& /*origin*/,
                                 std::string& /*error*/)
{
    return LastResultStatus::Unsupported;
}

std::optional<std::map<std::string, std::string>> ReadLastResult()
{
    return std::nullopt;
}

}  // namespace Deploy
}  // namespace HVX
