#include "deploy/EventLog.h"

namespace HVX {
namespace Deploy {

// The journal of other systems gets the run's standard error from its service manager.
EventStatus WriteRunEvent(const RunEventFacts& /*facts*/, std::string& /*error*/)
{
    return EventStatus::Unsupported;
}

}  // namespace Deploy
}  // namespace HVX
