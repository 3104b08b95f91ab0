/*
 * Writes a run's event to the Windows event log. WriteRunEvent opens the source, converts the
 * texts from EventInserts to UTF-16 and hands them over in one call; the source handle closes
 * itself on every return, and either failing call gives Failed with the system's message.
 */
#include "deploy/EventLog.h"

#include "machine/TextConvert.h"

#include <windows.h>

#include <memory>
#include <system_error>
#include <type_traits>
#include <vector>

namespace HVX {
namespace Deploy {

namespace {

struct DeregisterSource {
    void operator()(HANDLE source) const noexcept { DeregisterEventSource(source); }
};
using OwnedSource = std::unique_ptr<std::remove_pointer_t<HANDLE>, DeregisterSource>;

WORD EventType(RunEvent event)
{
    switch (LevelOf(event)) {
    case EventLevel::Information: return EVENTLOG_INFORMATION_TYPE;
    case EventLevel::Warning: return EVENTLOG_WARNING_TYPE;
    case EventLevel::Error: break;
    }
    // NotJudged comes here through LevelOf, as does anything else without a level of its own.
    return EVENTLOG_ERROR_TYPE;
}

}  // namespace

EventStatus WriteRunEvent(const RunEventFacts& facts, std::string& error)
{
    // An unregistered source still logs, to the Application log, without its texts.
    const OwnedSource source(RegisterEventSourceW(nullptr, Compat::Utf8ToWide(kEventSource).c_str()));
    if (!source) {
        error = "cannot open the event log: " + std::system_category().message(static_cast<int>(GetLastError()));
        return EventStatus::Failed;
    }
    const std::array<std::string, 8> inserts = EventInserts(facts);
    std::vector<std::wstring> wide;
    std::vector<LPCWSTR> pointers;
    for (const std::string& text : inserts)
        wide.push_back(Compat::Utf8ToWide(text));
    // A separate loop, because growing `wide` can move its strings, and a short string keeps its
    // characters inside itself: pointers taken in the first loop could dangle.
    for (const std::wstring& text : wide)
        pointers.push_back(text.c_str());
    // The message table's ids carry no severity bits: the id is the one Event Viewer shows.
    if (!ReportEventW(source.get(), EventType(facts.Event), 0, static_cast<DWORD>(facts.Event), nullptr,
                      static_cast<WORD>(pointers.size()), 0, pointers.data(), nullptr)) {
        error = "cannot write the event: " + std::system_category().message(static_cast<int>(GetLastError()));
        return EventStatus::Failed;
    }
    return EventStatus::Written;
}

}  // namespace Deploy
}  // namespace HVX
