/*
 * Reads the clock and converts it with localtime_r, which fills the caller's struct, not shared
 * storage.
 */
#include "compat/LocalTime.h"

namespace HVX {
namespace Compat {

std::int64_t NowSeconds()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

bool ToLocalTime(std::int64_t when, std::tm& out)
{
    const std::time_t t = static_cast<std::time_t>(when);
    return localtime_r(&t, &out) != nullptr;
}

}  // namespace Compat
}  // namespace HVX
