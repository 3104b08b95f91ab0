/*
 * Calls ComputeDeviceId with the compiled-in salt and returns its result unchanged.
 */
#include "machine/DeviceId.h"

#include "DeviceIdSalt.h"

namespace HVX {
namespace Compat {

std::string GetDeviceId()
{
    return ComputeDeviceId(kDeviceIdSalt, sizeof kDeviceIdSalt);
}

}  // namespace Compat
}  // namespace HVX
