#pragma once
// A folder opened once, whose files are then made, read, renamed and removed
// relative to that handle: a link planted in the folder, or the folder's path
// pointed elsewhere after it was opened, leads nowhere else.

#include "machine/FileRead.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace HVX {
namespace Deploy {

enum class MoveResult { Moved, TargetExists, Failed };

struct FolderEntry {
    std::string Name;         // UTF-8
    std::int64_t Modified{};  // comparable between the entries of one folder only
};

class Folder {
public:
    enum class AtPath {
        Follow,  // a report folder an administrator named may well be a link to the share
        Refuse,  // the queue: a folder that is itself a link or reparse point is not opened
    };

    Folder() = default;
    ~Folder();
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // An existing folder; not open (and `error` says why) when it cannot be opened.
    static Folder Open(const std::filesystem::path& path, AtPath link, std::string& error);

    bool IsOpen() const { return handle_ != kClosed; }
    const std::filesystem::path& Path() const { return path_; }
    // The system's handle: a file descriptor, or a HANDLE on Windows.
    std::intptr_t Handle() const { return handle_; }

    // The plain files; links, reparse points and folders are passed by. False when the
    // folder cannot be listed (a share may let this computer write but not list).
    bool List(std::vector<FolderEntry>& entries, std::string& error) const;
    // Makes `name`, which must not exist yet, holding `content`, on the disk before it returns.
    bool WriteNew(const std::string& name, const std::string& content, std::string& error) const;
    // Renames a plain file within the folder unless `to` exists.
    MoveResult MoveNoReplace(const std::string& from, const std::string& to, std::string& error) const;
    // Removes a plain file; a link, reparse point or folder of that name stays.
    bool Remove(const std::string& name) const;
    // A plain file's content, never through a link.
    Compat::FileReadStatus Read(const std::string& name, std::size_t limit, std::string& content,
                                std::string& error) const;
    // Puts the renames done so far on the disk where the system keeps them apart (Linux).
    void Sync() const;

private:
    static constexpr std::intptr_t kClosed = -1;
    void Close();

    std::intptr_t handle_ = kClosed;
    std::filesystem::path path_;
};

// This process, for names no other process of this computer picks.
unsigned long ProcessNumber();

}  // namespace Deploy
}  // namespace HVX
