#pragma once
// Thread-safe conversion of a time to the local calendar time.

#include <ctime>

namespace HVX {
namespace Compat {

bool ToLocalTime(std::time_t when, std::tm& out);

}  // namespace Compat
}  // namespace HVX
