/*
 * Builds paths into the source tree from the environment variable, else from the working
 * directory, with "." as the last resort.
 */
#include "tests/support/SourceTree.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace HVX::Testing {

std::string SourceDir()
{
    const char* dir = std::getenv("RIGSCOUT_SOURCE_DIR");
    // A variable set to nothing counts as unset.
    if (dir && *dir)
        return dir;
    std::error_code ec;
    const std::filesystem::path current = std::filesystem::current_path(ec);
    return ec ? std::string(".") : current.string();
}

std::string ExampleMachinePath(const std::string& fileName)
{
    return SourceDir() + "/examples/" + fileName;
}

}  // namespace HVX::Testing
