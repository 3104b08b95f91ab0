#include "compat/LocalTime.h"

namespace HVX {
namespace Compat {

bool ToLocalTime(std::time_t when, std::tm& out)
{
    return localtime_r(&when, &out) != nullptr;
}

}  // namespace Compat
}  // namespace HVX
