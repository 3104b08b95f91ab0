#pragma once

#include <array>
#include <cstdint>

namespace HVX {
namespace Compat {

// EAX, EBX, ECX, EDX of processor identification leaf 0, sub-leaf 0; zeros off x86.
std::array<uint32_t, 4> CpuidLeaf0();

}  // namespace Compat
}  // namespace HVX
