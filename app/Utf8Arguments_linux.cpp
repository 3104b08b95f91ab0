/*
 * Copies argv byte for byte, program name included, with no conversion.
 */
#include "app/Utf8Arguments.h"

namespace HVX {

std::vector<std::string> Utf8Arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace HVX
