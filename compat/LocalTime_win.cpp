#include "compat/LocalTime.h"

namespace HVX {
namespace Compat {

bool ToLocalTime(std::time_t when, std::tm& out)
{
    return localtime_s(&out, &when) == 0;
}

}  // namespace Compat
}  // namespace HVX
