/*
 * Keeps a program's state on Windows: files in a folder under the account's local application
 * data, and one number for the whole machine in the registry under HKEY_LOCAL_MACHINE. The folder
 * must be prepared before files are written or locked in it, as those calls create files but no
 * folders. Reading and raising the number both start by opening the key for writing, so a run
 * without that right gets no number and cannot raise it. Handles and keys are held by owning
 * types, which close them on every return path.
 */
#include "deploy/StateFolder.h"

#include "deploy/Handles_win.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>

namespace HVX {
namespace Deploy {

namespace {

const wchar_t kMachineKey[] = L"Software\\Halvex\\Rigscout";
const wchar_t kMachineValue[] = L"HighestSerial";
// The number is one for the machine: 32-bit and 64-bit programs read the same view.
constexpr REGSAM kView = KEY_WOW64_64KEY;

std::string SystemText(DWORD code)
{
    return std::system_category().message(static_cast<int>(code));
}

class LockedFile : public FileLock {
public:
    explicit LockedFile(OwnedHandle file) : file_(std::move(file)) {}
    ~LockedFile() override
    {
        // The zeroed OVERLAPPED means offset 0, and the range has to be the very one LockFile
        // locked. The unlock runs before `file_` is destroyed, while the handle is still open.
        OVERLAPPED whole{};
        UnlockFileEx(file_.get(), 0, MAXDWORD, MAXDWORD, &whole);
    }

private:
    OwnedHandle file_;
};

// Opening the key for setting values is the test of administrator rights: it
// succeeds exactly where this run may raise the number.
OwnedKey OpenMachineKeyForWriting()
{
    HKEY key = nullptr;
    // Creates the key when it is missing, so the first run with the rights needs no earlier setup.
    // Query access is asked for as well because QueryNumber reads through this same handle.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMachineKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_QUERY_VALUE | KEY_SET_VALUE | kView, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return OwnedKey();
    return OwnedKey(key);
}

std::optional<std::int64_t> QueryNumber(HKEY key)
{
    DWORD type = 0;
    ULONGLONG value = 0;
    DWORD size = sizeof value;
    // A value of another type or size counts as not set, just like a missing one, so the next
    // raise overwrites it.
    if (RegQueryValueExW(key, kMachineValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_QWORD || size != sizeof value)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

}  // namespace

std::filesystem::path AccountStateFolder()
{
    PWSTR raw = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &raw);
    // The shell allocates the text even on some failures; it is always ours to free.
    const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> text(raw, &CoTaskMemFree);
    if (FAILED(hr) || !raw)
        return {};
    return std::filesystem::path(raw) / L"Halvex" / L"Rigscout";
}

bool PrepareStateFolder(const std::filesystem::path& folder, std::string& error)
{
    if (folder.empty()) {
        error = "no state folder can be named (the local application data folder is unknown)";
        return false;
    }
    // The local application data folder is the account's alone; what is created in it inherits that.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // create_directories reports no error for a folder that is already there, so success is judged
    // by `ec` and by what now stands at the path.
    if (ec || !std::filesystem::is_directory(folder, ec)) {
        error = "cannot create '" + folder.u8string() + "': " + (ec ? ec.message() : "not a folder");
        return false;
    }
    return true;
}

bool WriteFlushed(const std::filesystem::path& path, const std::string& bytes, std::string& error)
{
    // Share mode 0 keeps others from opening the file while it is being written; CREATE_ALWAYS
    // empties one that exists.
    OwnedHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        // CreateFileW signals failure with INVALID_HANDLE_VALUE, not null, so the owner gives the
        // value up rather than close something that was never opened.
        file.release();
        error = SystemText(GetLastError());
        return false;
    }
    for (std::size_t done = 0; done < bytes.size();) {
        // WriteFile takes a 32-bit count, so the bytes go out in pieces of at most 1 MiB: 2.5 MiB
        // takes two full pieces and a half one.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            error = SystemText(GetLastError());
            return false;
        }
        done += written;
    }
    if (!FlushFileBuffers(file.get())) {
        error = SystemText(GetLastError());
        return false;
    }
    return true;
}

std::unique_ptr<FileLock> LockFile(const std::filesystem::path& path, std::string& error)
{
    // Sharing for reading and writing lets a second instance open the file and then wait at the
    // lock; without it the open itself would fail.
    OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        error = SystemText(GetLastError());
        return nullptr;
    }
    OVERLAPPED whole{};
    // Without the fail-immediately flag, this call waits until the present holder lets go.
    if (!LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        error = SystemText(GetLastError());
        return nullptr;
    }
    return std::make_unique<LockedFile>(std::move(file));
}

MachineSerial ReadMachineHighestSerial()
{
    MachineSerial serial;
    const OwnedKey key = OpenMachineKeyForWriting();
    if (!key)
        return serial;
    // Set even when no number is stored yet, so a caller can tell "administrator, nothing set"
    // from "not an administrator".
    serial.Administrator = true;
    serial.Highest = QueryNumber(key.get());
    return serial;
}

bool RaiseMachineHighestSerial(std::int64_t serial, std::string& error)
{
    const OwnedKey key = OpenMachineKeyForWriting();
    if (!key) {
        error = "HKLM\\Software\\Halvex\\Rigscout cannot be written by this run";
        return false;
    }
    // Administrator runs of every account raise the number one at a time; where the
    // mutex cannot be had the raise still happens, only not serialised.
    OwnedHandle mutex(CreateMutexW(nullptr, FALSE, L"Global\\HalvexRigscoutHighestSerial"));
    const bool locked = mutex && WaitForSingleObject(mutex.get(), 10000) != WAIT_FAILED;
    // Read after the wait, so a number raised by a run that went first is seen.
    const std::optional<std::int64_t> current = QueryNumber(key.get());
    LONG rc = ERROR_SUCCESS;
    // With 7 stored, a call with 5 writes nothing and still returns true, as `rc` keeps its
    // initial success; a call with 9 stores 9.
    if (!current || *current < serial) {
        const ULONGLONG value = static_cast<ULONGLONG>(serial);
        rc =
            RegSetValueExW(key.get(), kMachineValue, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
    if (locked)
        ReleaseMutex(mutex.get());
    if (rc != ERROR_SUCCESS) {
        error = "cannot set HKLM\\Software\\Halvex\\Rigscout HighestSerial: " + SystemText(static_cast<DWORD>(rc));
        return false;
    }
    return true;
}

}  // namespace Deploy
}  // namespace HVX
