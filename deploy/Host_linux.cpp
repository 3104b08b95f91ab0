#include "deploy/Host.h"

#include "deploy/StateFolder.h"

#include <unistd.h>

#include <climits>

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
    // The queue is part of what the account keeps between runs.
    const std::filesystem::path state = AccountStateFolder();
    return state.empty() ? state : state / "queue";
}

}  // namespace Deploy
}  // namespace HVX
