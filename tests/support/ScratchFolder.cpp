/*
 * Makes a uniquely named temporary folder, writes files into it and deletes the whole tree on
 * destruction; file-system errors raise no exception here, so an object that got no folder shows
 * it only by its empty path_.
 */
#include "tests/support/ScratchFolder.h"

#include <fstream>
#include <random>
#include <system_error>

namespace HVX::Testing {

ScratchFolder::ScratchFolder(const std::string& tag)
{
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec)
        return;
    // Creating the folder is the test for a free name: another process may pick the same one.
    static std::mt19937_64 names{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / ("rigscout-" + tag + "-" + std::to_string(names()));
        // For a name that already exists this returns false without setting an error, so a clash
        // simply moves on to the next random number.
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
}

ScratchFolder::~ScratchFolder()
{
    if (path_.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchFolder::Write(const std::string& name, const std::string& content) const
{
    const std::filesystem::path file = path_ / name;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream(file, std::ios::binary) << content;
    return file;
}

}  // namespace HVX::Testing
