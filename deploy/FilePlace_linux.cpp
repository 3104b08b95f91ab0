#include "deploy/FilePlace.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace HVX {
namespace Deploy {

MoveResult MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return MoveResult::Moved;
    if (errno == EEXIST)
        return MoveResult::TargetExists;
    // Network file systems often lack the no-replace rename; a hard link is just as
    // exclusive where they have links.
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
        if (link(from.c_str(), to.c_str()) == 0) {
            unlink(from.c_str());
            return MoveResult::Moved;
        }
        if (errno == EEXIST)
            return MoveResult::TargetExists;
    }
    error = std::strerror(errno);
    return MoveResult::Failed;
}

unsigned long ProcessNumber()
{
    return static_cast<unsigned long>(getpid());
}

}  // namespace Deploy
}  // namespace HVX
