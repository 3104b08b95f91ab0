#pragma once
// One event per check of this computer in the Windows Application log, under the
// source "Rigscout", for administrators who read their management tools rather than
// report folders. The texts are the message table app/windows/Rigscout.mc compiled into
// rigscout.exe, in English, French and German; Event Viewer shows them once the source
// is registered with that program as its EventMessageFile (the installer does). The id
// says the overall verdict; the inserts, the same in every language, are
//   %1 operating system  %2 memory  %3 USB  %4 processor  %5 graphics (each PASS,
//   MINSPEC, FAIL, UNKNOWN, or "-" when nothing was judged), %6 where the report file
//   went (its path, "queued:" and its path, "lost", or "-" for none), %7 the database
//   judged by, %8 what kept the run from judging (id 1004 only; "-" otherwise).
// Elsewhere than Windows nothing is written.

#include "machine/CompatReport.h"

#include <array>
#include <cstdint>
#include <string>

namespace HVX {
namespace Deploy {

enum class RunEvent : std::uint16_t {
    Pass = 1000,     // information
    Minspec = 1001,  // information
    Fail = 1002,     // warning
    Unknown = 1003,  // warning
    // Error: the run gave the administrator no result of this computer, because no
    // requirements database could be loaded, or because the report file that a report
    // folder was set for was lost (neither the folder nor the local queue took it).
    NotJudged = 1004,
};
inline constexpr RunEvent kRunEvents[] = {RunEvent::Pass, RunEvent::Minspec, RunEvent::Fail, RunEvent::Unknown,
                                          RunEvent::NotJudged};
inline constexpr const char* kEventSource = "Rigscout";

enum class EventLevel { Information, Warning, Error };
EventLevel LevelOf(RunEvent event);

struct RunEventFacts {
    RunEvent Event = RunEvent::NotJudged;
    // Operating system, memory, USB, processor, graphics; "-" when nothing was judged.
    std::array<std::string, 5> Verdicts{"-", "-", "-", "-", "-"};
    std::string Report;    // as the summary facts give it; empty: no report file
    std::string Database;  // "built-in" or the path; empty: none loaded
    std::string Reason;    // why the run could not judge
};

// The event of a judged run: its id from the overall verdict, or NotJudged when the
// report file was lost.
RunEventFacts JudgedRunEvent(const Compat::CompatReport& report, const std::string& reportWent,
                             const std::string& database);

// %1 to %8 in order; an empty text is "-", as Event Viewer would show nothing.
std::array<std::string, 8> EventInserts(const RunEventFacts& facts);

enum class EventStatus { Written, Failed, Unsupported };
// Writes the event; the reason when the log did not take it.
EventStatus WriteRunEvent(const RunEventFacts& facts, std::string& error);

}  // namespace Deploy
}  // namespace HVX
