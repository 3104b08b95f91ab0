#include "deploy/FilePlace.h"

#include "deploy/Descriptor_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace HVX {
namespace Deploy {

namespace {

std::string ErrnoText()
{
    return std::strerror(errno);
}

bool WriteAll(int fd, const std::string& content)
{
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void Folder::Close()
{
    if (handle_ != kClosed)
        close(static_cast<int>(handle_));
    handle_ = kClosed;
}

Folder Folder::Open(const std::filesystem::path& path, AtPath link, std::string& error)
{
    Folder folder;
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (link == AtPath::Refuse ? O_NOFOLLOW : 0);
    const int fd = open(path.c_str(), flags);
    if (fd < 0) {
        // O_NOFOLLOW on a link to a folder fails as "not a folder": say what it is.
        struct stat info {};
        error = errno == ENOTDIR && link == AtPath::Refuse && lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)
                    ? "it is a symbolic link"
                    : ErrnoText();
        return folder;
    }
    folder.handle_ = fd;
    folder.path_ = path;
    return folder;
}

bool Folder::List(std::vector<FolderEntry>& entries, std::string& error) const
{
    entries.clear();
    // A descriptor of its own: closedir closes it, and the listing starts at the beginning.
    const int fd = openat(static_cast<int>(handle_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
    if (!dir) {
        error = ErrnoText();
        if (fd >= 0)
            close(fd);
        return false;
    }
    while (const dirent* entry = readdir(dir)) {
        struct stat info {};
        if (fstatat(static_cast<int>(handle_), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        entries.push_back(
            {entry->d_name, static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec});
    }
    closedir(dir);
    return true;
}

bool Folder::WriteNew(const std::string& name, const std::string& content, std::string& error) const
{
    const Descriptor file(
        openat(static_cast<int>(handle_), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.Get() < 0) {
        error = "cannot create a file in the folder: " + ErrnoText();
        return false;
    }
    // Flushed before the rename that follows: a power cut then leaves no empty file
    // under the final name.
    if (!WriteAll(file.Get(), content) || fsync(file.Get()) != 0) {
        error = "cannot write a file in the folder: " + ErrnoText();
        unlinkat(static_cast<int>(handle_), name.c_str(), 0);
        return false;
    }
    return true;
}

MoveResult Folder::MoveNoReplace(const std::string& from, const std::string& to, std::string& error) const
{
    const int dir = static_cast<int>(handle_);
    // Renames never follow a link: a link named `from` would itself be moved.
    if (renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0)
        return MoveResult::Moved;
    if (errno == EEXIST)
        return MoveResult::TargetExists;
    // Network file systems often lack the no-replace rename; a hard link is just as
    // exclusive where they have links.
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
        if (linkat(dir, from.c_str(), dir, to.c_str(), 0) == 0) {
            unlinkat(dir, from.c_str(), 0);
            return MoveResult::Moved;
        }
        if (errno == EEXIST)
            return MoveResult::TargetExists;
    }
    error = ErrnoText();
    return MoveResult::Failed;
}

bool Folder::Remove(const std::string& name) const
{
    struct stat info {};
    if (fstatat(static_cast<int>(handle_), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
        return false;
    return unlinkat(static_cast<int>(handle_), name.c_str(), 0) == 0;
}

Compat::FileReadStatus Folder::Read(const std::string& name, std::size_t limit, std::string& content,
                                    std::string& error) const
{
    content.clear();
    // Not blocking: a pipe planted under a report's name must not stall the run.
    const Descriptor file(
        openat(static_cast<int>(handle_), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (file.Get() < 0 || fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = file.Get() < 0 ? ErrnoText() : "not a plain file";
        return Compat::FileReadStatus::CannotOpen;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(file.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = ErrnoText();
            return Compat::FileReadStatus::ReadError;
        }
        if (n == 0)
            return Compat::FileReadStatus::Ok;
        if (content.size() + static_cast<std::size_t>(n) > limit) {
            error = "larger than " + std::to_string(limit) + " bytes";
            return Compat::FileReadStatus::TooLarge;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

void Folder::Sync() const
{
    // Some file systems refuse fsync on a folder; the rename is then as durable as they make it.
    fsync(static_cast<int>(handle_));
}

unsigned long ProcessNumber()
{
    return static_cast<unsigned long>(getpid());
}

}  // namespace Deploy
}  // namespace HVX
