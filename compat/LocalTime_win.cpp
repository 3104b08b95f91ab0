/*
 * Names the 64-bit runtime calls directly, so the width of time_t plays no part.
 */
#include "compat/LocalTime.h"

namespace HVX {
namespace Compat {

std::int64_t NowSeconds()
{
    return _time64(nullptr);
}

bool ToLocalTime(std::int64_t when, std::tm& out)
{
    const __time64_t t = when;
    return _localtime64_s(&out, &t) == 0;
}

}  // namespace Compat
}  // namespace HVX
