#pragma once
// What names this computer in a report folder, and where its reports wait while
// that folder cannot be reached.

#include <filesystem>
#include <string>

namespace HVX {
namespace Deploy {

// The computer's name as the system gives it (UTF-8); empty when it cannot be read.
std::string HostName();

// The local queue: on Windows %ProgramData%\Halvex\Rigscout\queue where this
// process may write there, else %LOCALAPPDATA%\Halvex\Rigscout\queue; elsewhere
// $XDG_STATE_HOME/rigscout/queue, by default ~/.local/state/rigscout/queue.
// Empty when no such folder can be named.
std::filesystem::path DefaultQueueFolder();

}  // namespace Deploy
}  // namespace HVX
