#pragma once
// Where a program keeps what it must remember between runs: the account's own
// state folder, and on Windows the machine-wide number only administrators can
// change. Callers see no platform types.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace HVX {
namespace Deploy {

// The account's folder: on Windows %LOCALAPPDATA%\Halvex\Rigscout, elsewhere
// $XDG_STATE_HOME/rigscout, by default ~/.local/state/rigscout. Empty when
// none can be named.
std::filesystem::path AccountStateFolder();

// Creates `folder` where missing (elsewhere than Windows with mode 0700) and
// checks that it is a folder of this account that no other account can write.
// False with the reason when it cannot be used.
bool PrepareStateFolder(const std::filesystem::path& folder, std::string& error);

// Writes `bytes` to `path`, created or truncated, and flushes them to the disk
// before returning, so a rename that follows never exposes a short file.
bool WriteFlushed(const std::filesystem::path& path, const std::string& bytes, std::string& error);

// Holds an exclusive lock on a file for as long as it lives; other instances
// taking the same lock wait.
class FileLock {
public:
    virtual ~FileLock() = default;
};
// Null with the reason when the lock file cannot be opened or locked.
std::unique_ptr<FileLock> LockFile(const std::filesystem::path& path, std::string& error);

// The machine-wide highest Serial. Only a run with administrator rights reads
// and raises it; other runs, and systems without such a number, see
// Administrator false.
struct MachineSerial {
    bool Administrator = false;
    std::optional<std::int64_t> Highest;  // none: not set yet, or not an administrator
};
MachineSerial ReadMachineHighestSerial();
// Raises the number to `serial`; a higher number set meanwhile stays. False
// with the reason when it cannot be written.
bool RaiseMachineHighestSerial(std::int64_t serial, std::string& error);

}  // namespace Deploy
}  // namespace HVX
