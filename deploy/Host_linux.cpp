#include "deploy/Host.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace HVX {
namespace Deploy {

std::string HostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return std::string();
    return name;
}

std::filesystem::path DefaultQueueFolder()
{
    // Relative values are to be ignored, as for every XDG base directory.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
        return std::filesystem::path(state) / "rigscout" / "queue";
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* entry = getpwuid(getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    if (!home || home[0] != '/')
        return {};
    return std::filesystem::path(home) / ".local" / "state" / "rigscout" / "queue";
}

}  // namespace Deploy
}  // namespace HVX
