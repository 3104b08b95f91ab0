#pragma once
// The clock and its conversion to the local calendar time, in 64-bit seconds since
// 1970 on every platform: 32-bit Windows keeps time_t in 32 bits, which end in January
// 2038, and its threads library is built for that size, so time_t itself stays as it is.

#include <cstdint>
#include <ctime>

namespace HVX {
namespace Compat {

std::int64_t NowSeconds();
// Thread-safe.
bool ToLocalTime(std::int64_t when, std::tm& out);

}  // namespace Compat
}  // namespace HVX
