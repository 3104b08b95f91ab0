/*
 * Keeps a program's state on a system with POSIX calls: it finds the account's folder, makes and
 * checks it, writes files through to the disk and takes exclusive locks. The calls build on each
 * other: the path from AccountStateFolder goes to PrepareStateFolder, and only then can files be
 * written or locked inside it, since neither of those calls makes folders. The machine-wide number
 * is not kept here, so reading it gives the empty answer and raising it fails.
 */
#include "deploy/StateFolder.h"

#include "deploy/Descriptor_linux.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace HVX {
namespace Deploy {

namespace {

std::string ErrnoText()
{
    return std::strerror(errno);
}

class FlockLock : public FileLock {
public:
    explicit FlockLock(int fd) : fd_(fd) {}

private:
    Descriptor fd_;  // closing it releases the lock
};

// Each missing folder on the way is made private, as the XDG base directories ask.
bool MakeFolders(const std::filesystem::path& folder, std::string& error)
{
    // Grows one part at a time: "/home/a/.local" tries "/", "/home", "/home/a" and then the whole.
    // EEXIST counts as success even for a plain file; PrepareStateFolder's open turns that down.
    std::filesystem::path made;
    for (const std::filesystem::path& part : folder) {
        made /= part;
        if (mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create '" + made.string() + "': " + ErrnoText();
            return false;
        }
    }
    return true;
}

}  // namespace

std::filesystem::path AccountStateFolder()
{
    // Relative values are to be ignored, as for every XDG base directory.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
        return std::filesystem::path(state) / "rigscout";
    const char* home = std::getenv("HOME");
    // An unset or relative HOME falls back to the home directory in the password database.
    if (!home || home[0] != '/') {
        const passwd* entry = getpwuid(getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    if (!home || home[0] != '/')
        return {};
    return std::filesystem::path(home) / ".local" / "state" / "rigscout";
}

bool PrepareStateFolder(const std::filesystem::path& folder, std::string& error)
{
    if (folder.empty()) {
        error = "no state folder can be named (neither XDG_STATE_HOME nor HOME is set)";
        return false;
    }
    if (!MakeFolders(folder, error))
        return false;
    // Checked on the opened folder, so a link swapped in after the check changes nothing.
    const Descriptor fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    // The open fails when the last part is a link (O_NOFOLLOW) or not a folder (O_DIRECTORY).
    if (fd.Get() < 0 || fstat(fd.Get(), &info) != 0) {
        error = "cannot open '" + folder.string() + "': " + ErrnoText();
        return false;
    }
    if (info.st_uid != geteuid()) {
        error = "'" + folder.string() + "' belongs to another account";
        return false;
    }
    // Only write bits for group or others lead to a change: 0755 stays as it is, while 0775
    // becomes 0700.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && fchmod(fd.Get(), info.st_mode & 0700) != 0) {
        error = "'" + folder.string() + "' can be written by other accounts: " + ErrnoText();
        return false;
    }
    return true;
}

bool WriteFlushed(const std::filesystem::path& path, const std::string& bytes, std::string& error)
{
    Descriptor fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.Get() < 0) {
        error = ErrnoText();
        return false;
    }
    // A write may take fewer bytes than offered, so the loop goes on from `done`; one interrupted
    // by a signal is simply repeated.
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = ErrnoText();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (fsync(fd.Get()) != 0 || !fd.Close()) {
        error = ErrnoText();
        return false;
    }
    return true;
}

std::unique_ptr<FileLock> LockFile(const std::filesystem::path& path, std::string& error)
{
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = ErrnoText();
        return nullptr;
    }
    // The lock object owns the descriptor before flock is tried, so the failure return below
    // closes it too.
    auto lock = std::make_unique<FlockLock>(fd);
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            error = ErrnoText();
            return nullptr;
        }
    }
    return lock;
}

MachineSerial ReadMachineHighestSerial()
{
    // No machine-wide number here: root's own state folder plays that part for root's runs.
    return {};
}

bool RaiseMachineHighestSerial(std::int64_t, std::string& error)
{
    error = "this system keeps no machine-wide number";
    return false;
}

}  // namespace Deploy
}  // namespace HVX
