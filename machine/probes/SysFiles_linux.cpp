/*
 * Small read-only wrappers around POSIX file calls for reading system files, directories and
 * links. Each call opens and releases its own handle, so no state is shared. Failure shows as an
 * empty optional, an empty list or false, without the reason.
 */
#include "machine/probes/SysFiles_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>

namespace HVX {
namespace Compat {

namespace {
struct FdCloser {
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
}  // namespace

// Reads until end of file instead of asking for the size first, because /proc and sysfs files
// often report a size that does not match their content. An empty file gives an empty string,
// unlike a failure; an error midway discards what was read.
std::optional<std::string> ReadSysFile(const std::string& path)
{
    FdCloser f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0)
        return std::nullopt;
    std::string out;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

std::vector<std::string> ListDirectory(const std::string& path)
{
    std::vector<std::string> names;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
    if (!dir)
        return names;
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    // readdir promises no order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> LinkTargetName(const std::string& path)
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
    if (n <= 0)
        return std::nullopt;
    // readlink adds no terminating zero, so the length must come from n.
    std::string target(buf, static_cast<size_t>(n));
    const auto slash = target.find_last_of('/');
    if (slash != std::string::npos)
        target.erase(0, slash + 1);
    // A target ending in '/' leaves nothing after the cut.
    if (target.empty())
        return std::nullopt;
    return target;
}

bool PathExists(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a dangling link counts as missing.
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace Compat
}  // namespace HVX
