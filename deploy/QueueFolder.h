#pragma once
// The local queue a run may be privileged to deliver from (SYSTEM, root): used only
// where no other account can change it, and always through an opened handle.

#include "deploy/FilePlace.h"

#include <filesystem>
#include <string>

namespace HVX {
namespace Deploy {

enum class QueueState {
    Usable,   // open, and no other account can change it
    Missing,  // not there, and not asked to make it
    Refused,  // there, but another account could change it, or it cannot be opened
};

struct QueueFolder {
    QueueState State = QueueState::Missing;
    Folder Handle;    // open when Usable
    std::string Why;  // when Refused, a line for the log
};

// Opens the queue; with `create`, makes it first where missing, for this account
// alone (mode 0700, with the folder above it when that is missing too).
QueueFolder OpenQueueFolder(const std::filesystem::path& queue, bool create);

}  // namespace Deploy
}  // namespace HVX
