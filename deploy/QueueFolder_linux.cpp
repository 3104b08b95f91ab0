/*
 * Opens the queue folder and decides whether this account may use it, creating it first on
 * request. Folder::Open comes before the owner and mode checks, which look at the opened handle
 * rather than the path. A folder that fails any of them is returned as Refused with the reason.
 */
#include "deploy/QueueFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace HVX {
namespace Deploy {

namespace {

// The mode applies only to a folder made here; an existing entry counts as success and keeps its
// own mode, which OpenQueueFolder checks for the queue itself.
bool MakeOwnFolder(const std::filesystem::path& folder)
{
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

QueueFolder OpenQueueFolder(const std::filesystem::path& queue, bool create)
{
    QueueFolder result;
    if (create) {
        // The folders above the queue's own are the account's (~/.local/state): made as usual.
        std::error_code ec;
        std::filesystem::create_directories(queue.parent_path().parent_path(), ec);
        MakeOwnFolder(queue.parent_path());
        MakeOwnFolder(queue);
    }
    struct stat info {};
    // lstat does not follow links, so a dangling link is not reported as Missing but goes on to
    // the open.
    if (!create && lstat(queue.c_str(), &info) != 0 && errno == ENOENT)
        return result;
    std::string error;
    result.Handle = Folder::Open(queue, Folder::AtPath::Refuse, error);
    if (!result.Handle.IsOpen()) {
        result.State = QueueState::Refused;
        result.Why = error;
        return result;
    }
    // Checked on the opened folder, so what was checked is what is used.
    if (fstat(static_cast<int>(result.Handle.Handle()), &info) != 0) {
        result.Why = "cannot be examined";
    } else if (info.st_uid != geteuid()) {
        result.Why = "it belongs to uid " + std::to_string(info.st_uid) + ", not to this account (uid " +
                     std::to_string(geteuid()) + ")";
    } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        // Only the group and other write bits lead here: 0775 is refused, 0755 is not.
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        result.Why = std::string("other accounts may write in it (mode ") + mode + ")";
    } else {
        result.State = QueueState::Usable;
        return result;
    }
    result.State = QueueState::Refused;
    result.Handle = Folder();
    return result;
}

}  // namespace Deploy
}  // namespace HVX
