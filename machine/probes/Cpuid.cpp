/*
 * Reads CPUID leaf 0 through the interface the compiler offers; the preprocessor keeps exactly one
 * of the three definitions.
 */
#include "machine/probes/Cpuid.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#elif defined(_MSC_VER) && (defined(_M_IX86) || defined(_M_X64))
#include <intrin.h>
#endif

namespace HVX {
namespace Compat {

#if defined(__i386__) || defined(__x86_64__)
std::array<uint32_t, 4> CpuidLeaf0()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(0, 0, a, b, c, d);
    return {a, b, c, d};
}
#elif defined(_MSC_VER) && (defined(_M_IX86) || defined(_M_X64))
std::array<uint32_t, 4> CpuidLeaf0()
{
    int regs[4] = {};
    __cpuidex(regs, 0, 0);
    // The intrinsic fills signed ints; the casts keep the bits and avoid a narrowing error in the
    // braces.
    return {uint32_t(regs[0]), uint32_t(regs[1]), uint32_t(regs[2]), uint32_t(regs[3])};
}
#else
std::array<uint32_t, 4> CpuidLeaf0()
{
    return {0, 0, 0, 0};
}
#endif

}  // namespace Compat
}  // namespace HVX
