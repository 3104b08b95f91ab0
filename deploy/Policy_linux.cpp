#include "deploy/Policy.h"

#include "deploy/Descriptor_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace HVX {
namespace Deploy {

namespace {

std::string Octal(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Why a file or folder that root's runs take orders from is not trusted, or "" when it
// is: root alone may own and change it, as sudo and sshd ask of their own files.
std::string Distrust(const struct stat& st)
{
    if (st.st_uid != 0)
        return "owned by uid " + std::to_string(st.st_uid) + ", not root";
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return std::string("writable by ") + ((st.st_mode & S_IWOTH) ? "others" : "group") + " (mode " +
               Octal(st.st_mode) + ")";
    return {};
}

Policy Refused(const std::string& path, const std::string& why)
{
    Policy policy;
    policy.Source = path;
    policy.Problems.push_back(why + "; no policy taken");
    return policy;
}

}  // namespace

Policy ReadMachinePolicy(const std::string& path)
{
    Policy none;
    none.Source = path;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return Refused(path, "not an absolute path");
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);

    // Both are opened once and every check is made on what was opened, so a link or
    // a file swapped in between a check and the read is never taken.
    const Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.Get() < 0) {
        if (errno == ENOENT)
            return none;
        if (errno == ELOOP || errno == ENOTDIR) {
            // Linux says ENOTDIR for a link refused by O_DIRECTORY | O_NOFOLLOW; lstat only
            // words the message, nothing is taken either way.
            struct stat link {};
            const bool isLink = ::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
            return Refused(path, "its folder " + folder + (isLink ? " is a symbolic link" : " is not a folder"));
        }
        return Refused(path, "its folder " + folder + " cannot be opened: " + std::strerror(errno));
    }
    // Non-blocking: a FIFO put in its place would otherwise hold the run at the open.
    const Descriptor file(::openat(dir.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.Get() < 0) {
        if (errno == ENOENT)
            return none;
        if (errno == ELOOP)
            return Refused(path, "a symbolic link");
        return Refused(path, std::string("cannot be opened: ") + std::strerror(errno));
    }

    struct stat st {};
    if (::fstat(dir.Get(), &st) != 0)
        return Refused(path, "its folder " + folder + " cannot be examined: " + std::strerror(errno));
    if (const std::string why = Distrust(st); !why.empty())
        return Refused(path, "its folder " + folder + " is " + why);
    if (::fstat(file.Get(), &st) != 0)
        return Refused(path, std::string("cannot be examined: ") + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return Refused(path, "not a regular file");
    if (const std::string why = Distrust(st); !why.empty())
        return Refused(path, why);

    // A policy is a few lines; the limit only keeps a wrong file from filling memory.
    constexpr std::size_t kLimit = 64 * 1024;
    std::string content;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return Refused(path, std::string("cannot be read: ") + std::strerror(errno));
        }
        if (got == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(got));
        if (content.size() > kLimit)
            return Refused(path, "larger than " + std::to_string(kLimit / 1024) + " KiB");
    }
    return ParsePolicyJson(content, path);
}

}  // namespace Deploy
}  // namespace HVX
