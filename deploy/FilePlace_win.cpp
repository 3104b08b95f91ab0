/*
 * Carries out the Windows side of Folder through one directory handle, which Open obtains and vets
 * and the listing, creating, renaming, removing and reading members then work from. Files are
 * opened with that handle as their root, so a bare name is enough and the stored path is not
 * consulted again. Reading, renaming and removing first pass through OpenPlain, which judges the
 * object behind the opened handle, so the check and the action concern the same file. Deleting
 * likewise goes through an open handle, in SetDeleted. These members expect a folder that Open
 * returned open.
 */
#include "deploy/FilePlace.h"

#include "deploy/QueueFolderNt_win.h"
#include "machine/TextConvert.h"

#include <windows.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace HVX {
namespace Deploy {

namespace {

std::string SystemMessage(DWORD code)
{
    wchar_t* text = nullptr;
    // Inserts are ignored because no arguments are passed for placeholders such as %1. The system
    // allocates the text itself, so it needs LocalFree below.
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n && text ? std::wstring(text, n) : L"error " + std::to_wstring(code);
    if (text)
        LocalFree(text);
    // System messages end in a line break, which would split the caller's error line: "Access is
    // denied.\r\n" becomes "Access is denied."
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return Compat::WideToUtf8(message);
}

HANDLE Native(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// Reparse points and folders are no plain files: never read, renamed or removed.
bool PlainFile(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    // A failed query counts as not plain, so a file whose kind cannot be told is left alone.
    return GetFileInformationByHandle(file, &info) &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

// A plain file of the folder, opened itself whatever it is; null when it is none.
Nt::OwnedHandle OpenPlain(HANDLE folder, const std::string& name, ACCESS_MASK access, std::string& error)
{
    Nt::OwnedHandle file;
    // The attribute right is added for PlainFile's query: renaming and removing ask for DELETE
    // alone.
    const Nt::Status status = Nt::OpenAt(folder, Compat::Utf8ToWide(name), access | FILE_READ_ATTRIBUTES, Nt::kOpen,
                                         Nt::kNonDirectoryFile, nullptr, file);
    // An NTSTATUS is negative for warnings and errors; zero and above is success.
    if (status < 0) {
        error = SystemMessage(Nt::ErrorOf(status));
        return nullptr;
    }
    if (!PlainFile(file.get())) {
        error = "not a plain file";
        return nullptr;
    }
    return file;
}

bool SetDeleted(HANDLE file)
{
    // Looked up at run time; without the function the result is false. The handle needs DELETE
    // access, and the name goes away once the file's last handle is closed.
    const auto set = Nt::Find<Nt::SetInformationFileFn>("NtSetInformationFile");
    Nt::DispositionInformation info{TRUE};
    Nt::IoStatusBlock io{};
    return set && set(file, &io, &info, sizeof info, Nt::kDispositionInformationClass) >= 0;
}

}  // namespace

void Folder::Close()
{
    if (handle_ != kClosed)
        CloseHandle(Native(handle_));
    // Forgetting the handle makes a second call harmless: the system may already have given the
    // same number to something else.
    handle_ = kClosed;
}

Folder Folder::Open(const std::filesystem::path& path, AtPath link, std::string& error)
{
    Folder folder;
    // CreateFileW opens a folder only with backup semantics. Under Refuse the link itself is
    // opened, since otherwise the attributes read below would be those of its target and the link
    // would go unnoticed.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (link == AtPath::Refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const DWORD write = FILE_ADD_FILE | FILE_TRAVERSE | READ_CONTROL | SYNCHRONIZE;
    HANDLE h = CreateFileW(path.c_str(), write | FILE_LIST_DIRECTORY, share, nullptr, OPEN_EXISTING, flags, nullptr);
    // A drop box share lets computers write without listing.
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED && link == AtPath::Follow)
        h = CreateFileW(path.c_str(), write, share, nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = SystemMessage(GetLastError());
        return folder;
    }
    // Stored before the checks, so that Close releases the handle when either of them refuses it.
    folder.handle_ = reinterpret_cast<std::intptr_t>(h);
    BY_HANDLE_FILE_INFORMATION info{};
    // Backup semantics also lets a file be opened, so the kind has to be checked here.
    if (!GetFileInformationByHandle(h, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "not a folder";
        folder.Close();
    } else if (link == AtPath::Refuse && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        error = "it is a reparse point (a junction or link)";
        folder.Close();
    } else {
        folder.path_ = path;
    }
    return folder;
}

bool Folder::List(std::vector<FolderEntry>& entries, std::string& error) const
{
    entries.clear();
    std::vector<unsigned char> buffer(64 * 1024);
    // The position in the listing belongs to the handle, so the first call restarts it; without
    // that, a second List on the same folder would carry on where the last one ended.
    bool first = true;
    for (;;) {
        if (!GetFileInformationByHandleEx(Native(handle_),
                                          first ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo,
                                          buffer.data(), static_cast<DWORD>(buffer.size()))) {
            const DWORD code = GetLastError();
            if (code == ERROR_NO_MORE_FILES)
                return true;
            error = SystemMessage(code);
            return false;
        }
        first = false;
        for (std::size_t offset = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + offset);
            // "." and ".." are directories and drop out here too.
            if ((entry->FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
                // The name has no terminator and its length is in bytes: 24 bytes are 12
                // characters.
                const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
                // Counted in units of 100 nanoseconds, unlike the nanoseconds of the Linux build.
                entries.push_back({Compat::WideToUtf8(name), entry->LastWriteTime.QuadPart});
            }
            if (entry->NextEntryOffset == 0)
                break;
            // The offset counts from the current entry, not from the start of the buffer, and zero
            // marks the last entry of this batch.
            offset += entry->NextEntryOffset;
        }
    }
}

bool Folder::WriteNew(const std::string& name, const std::string& content, std::string& error) const
{
    Nt::OwnedHandle file;
    // DELETE is asked for along with writing so that a half-written file can be taken back through
    // the same handle.
    const Nt::Status status = Nt::OpenAt(Native(handle_), Compat::Utf8ToWide(name), GENERIC_WRITE | DELETE, Nt::kCreate,
                                         Nt::kNonDirectoryFile, nullptr, file);
    if (status < 0) {
        error = "cannot create a file in the folder: " + SystemMessage(Nt::ErrorOf(status));
        return false;
    }
    std::size_t done = 0;
    while (done < content.size()) {
        // WriteFile takes a 32-bit length, so the content goes out in pieces of at most 1 MiB: 2.5
        // MiB takes three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file.get(), content.data() + done, chunk, &written, nullptr) || written == 0)
            break;
        done += written;
    }
    // Flushed before the rename that follows: a power cut then leaves no empty file
    // under the final name.
    if (done < content.size() || !FlushFileBuffers(file.get())) {
        // The reason is read before SetDeleted, whose own calls may replace the last error.
        error = "cannot write a file in the folder: " + SystemMessage(GetLastError());
        SetDeleted(file.get());
        return false;
    }
    return true;
}

MoveResult Folder::MoveNoReplace(const std::string& from, const std::string& to, std::string& error) const
{
    // Renaming through a handle requires DELETE access to the file.
    const Nt::OwnedHandle file = OpenPlain(Native(handle_), from, DELETE, error);
    if (!file)
        return MoveResult::Failed;
    const auto set = Nt::Find<Nt::SetInformationFileFn>("NtSetInformationFile");
    const std::wstring target = Compat::Utf8ToWide(to);
    // The new name sits behind the fixed fields in one block: a target of 10 characters adds 20
    // bytes.
    std::vector<unsigned char> buffer(sizeof(Nt::RenameInformation) + target.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<Nt::RenameInformation*>(buffer.data());
    // The system tests for the target and renames in one step, so two runs cannot both take the
    // same name.
    info->ReplaceIfExists = FALSE;
    // The new name is relative to the folder's handle, so the file stays in that folder.
    info->RootDirectory = Native(handle_);
    info->FileNameLength = static_cast<ULONG>(target.size() * sizeof(wchar_t));
    std::copy(target.begin(), target.end(), info->FileName);
    Nt::IoStatusBlock io{};
    // When the function is not found, a failing status is used so that the call ends in Failed
    // with a message.
    const Nt::Status status =
        set ? set(file.get(), &io, info, static_cast<ULONG>(buffer.size()), Nt::kRenameInformationClass)
            : static_cast<Nt::Status>(0xC0000002);
    if (status >= 0)
        return MoveResult::Moved;
    // `error` stays untouched here, as a taken name is an answer of its own.
    if (status == Nt::kNameCollision)
        return MoveResult::TargetExists;
    error = SystemMessage(Nt::ErrorOf(status));
    return MoveResult::Failed;
}

bool Folder::Remove(const std::string& name) const
{
    // The caller learns only whether the file was removed, so the reason is dropped.
    std::string ignored;
    const Nt::OwnedHandle file = OpenPlain(Native(handle_), name, DELETE, ignored);
    return file && SetDeleted(file.get());
}

Compat::FileReadStatus Folder::Read(const std::string& name, std::size_t limit, std::string& content,
                                    std::string& error) const
{
    content.clear();
    const Nt::OwnedHandle file = OpenPlain(Native(handle_), name, GENERIC_READ, error);
    if (!file)
        return Compat::FileReadStatus::CannotOpen;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
            error = SystemMessage(GetLastError());
            return Compat::FileReadStatus::ReadError;
        }
        if (got == 0)
            return Compat::FileReadStatus::Ok;
        // Counted as the data arrives, so a file that grows meanwhile is still bounded. With a
        // limit of 100000 and a file of 150000 bytes, the first 65536 are kept and the second read
        // gives TooLarge; a file of exactly the limit is accepted.
        if (content.size() + got > limit) {
            error = "larger than " + std::to_string(limit) + " bytes";
            return Compat::FileReadStatus::TooLarge;
        }
        content.append(buffer, got);
    }
}

void Folder::Sync() const
{
    // NTFS and SMB keep a rename in their own log: nothing to flush for the folder.
}

unsigned long ProcessNumber()
{
    return GetCurrentProcessId();
}

}  // namespace Deploy
}  // namespace HVX
