#pragma once
// The anonymous, stable identifier of this computer: SHA-256 over its network hardware
// addresses, the system volume's serial, processor identification leaf 0 and a salt.

#include <cstddef>
#include <cstdint>
#include <string>

namespace HVX {
namespace Compat {

// 64 lower-case hexadecimal digits, or empty when hashing cannot be set up.
std::string ComputeDeviceId(const uint8_t* salt, size_t saltLength);

// The identifier with the tool's built-in 16-byte salt (build setting RIGSCOUT_DEVICE_ID_SALT).
std::string GetDeviceId();

}  // namespace Compat
}  // namespace HVX
