// Every event of a checker's message table formatted as Event Viewer formats it: the
// program loaded as data, FormatMessageW over its table with the event's inserts, in
// English, French and German. Fails when a text is missing, leaves an insert out or
// unreplaced, or a translation reads as the English text.
//
//   event_messages.exe PATH\rigscout.exe

#include "deploy/EventLog.h"
#include "machine/TextConvert.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

using namespace HVX::Deploy;

namespace {

// Takes each event in kRunEvents from sample facts to finished text and checks that text in three
// languages. Sample builds the facts, EventInserts turns them into strings, and Format lets
// Windows merge them with the message table of the module loaded in main. Faults are counted and
// do not stop the run, so one pass lists all of them; texts go to stdout and faults to stderr. The
// small deleter types tie the module and the system's buffers to scopes.
struct FreeModule {
    void operator()(HMODULE module) const noexcept { FreeLibrary(module); }
};
using OwnedModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, FreeModule>;

// Taking void* lets one deleter serve both the argument list and the message buffer, which the
// system allocates with LocalAlloc.
struct FreeLocal {
    void operator()(void* memory) const noexcept { LocalFree(memory); }
};

struct Language {
    LANGID Id;
    const char* Name;
};
// FormatMessageW given a specific language looks for that one alone, so a missing translation
// fails instead of falling back to English.
const Language kLanguages[] = {{0x409, "English"}, {0x40c, "French"}, {0x407, "German"}};

RunEventFacts Sample(RunEvent event)
{
    HVX::Compat::CompatReport report;
    report.OverallResult = HVX::Compat::CompatResult::FAIL;
    report.OsResult = HVX::Compat::CompatResult::PASS;
    report.RamResult = HVX::Compat::CompatResult::MINSPEC;
    report.UsbResult = HVX::Compat::CompatResult::UNKNOWN;
    report.CpuResult = HVX::Compat::CompatResult::FAIL;
    report.VideoCardResult = HVX::Compat::CompatResult::PASS;
    RunEventFacts facts = JudgedRunEvent(
        report, event == RunEvent::NotJudged ? "lost" : "\\\\srv\\vr\\LAB-07-20261218T021530Z.json", "built-in");
    // Replaces whatever event JudgedRunEvent chose from the report, so every event can be
    // formatted from the same results.
    facts.Event = event;
    return facts;
}

bool Format(HMODULE module, RunEvent event, LANGID language, const std::vector<std::wstring>& inserts,
            std::wstring& text)
{
    // Holds bare pointers into the inserts, which must stay alive and unchanged until
    // FormatMessageW returns.
    std::vector<DWORD_PTR> arguments;
    for (const std::wstring& insert : inserts)
        arguments.push_back(reinterpret_cast<DWORD_PTR>(insert.c_str()));
    wchar_t* buffer = nullptr;
    // With the allocate flag the buffer parameter is the address of a pointer, hence the cast. The
    // argument array flag makes the last parameter a plain array instead of a real va_list.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                       module, static_cast<DWORD>(event), language, reinterpret_cast<LPWSTR>(&buffer), 0,
                       reinterpret_cast<va_list*>(arguments.data()));
    // Takes ownership after the call, once the pointer has been filled in, so the buffer is freed
    // on both returns.
    const std::unique_ptr<void, FreeLocal> owned(buffer);
    if (length == 0 || !buffer)
        return false;
    text.assign(buffer, length);
    return true;
}

}  // namespace

int main()
{
    int argc = 0;
    const std::unique_ptr<LPWSTR, FreeLocal> argv(CommandLineToArgvW(GetCommandLineW(), &argc));
    if (!argv || argc != 2) {
        std::fprintf(stderr, "usage: event_messages PATH\\rigscout.exe\n");
        return 64;
    }
    // Loaded as data, the program's code is not run; its resources are all that is needed.
    const OwnedModule module(LoadLibraryExW(argv.get()[1], nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!module) {
        std::fprintf(stderr, "cannot load %s as data: error %lu\n", HVX::Compat::WideToUtf8(argv.get()[1]).c_str(),
                     GetLastError());
        return 66;
    }
    int faults = 0;
    auto fault = [&](const std::string& what) {
        std::fprintf(stderr, "FAIL: %s\n", what.c_str());
        ++faults;
    };
    for (RunEvent event : kRunEvents) {
        const RunEventFacts facts = Sample(event);
        std::vector<std::wstring> inserts;
        for (const std::string& insert : EventInserts(facts))
            inserts.push_back(HVX::Compat::Utf8ToWide(insert));
        // %8 is shown only by the event of a run that could not judge.
        const std::size_t shown = event == RunEvent::NotJudged ? 8 : 7;
        std::map<LANGID, std::wstring> texts;
        for (const Language& language : kLanguages) {
            const std::string name = std::to_string(static_cast<int>(event)) + " " + language.Name;
            std::wstring text;
            if (!Format(module.get(), event, language.Id, inserts, text)) {
                fault(name + ": no text (error " + std::to_string(GetLastError()) + ")");
                continue;
            }
            // Inserts count from 1 in message texts, so inserts[0] is %1.
            for (std::size_t i = 0; i < shown; ++i) {
                if (text.find(inserts[i]) == std::wstring::npos)
                    fault(name + ": insert %" + std::to_string(i + 1) + " is not in the text");
            }
            // Stopping one short keeps the look at the next character inside the text, and an
            // empty text skips the loop.
            for (std::size_t i = 0; i + 1 < text.size(); ++i) {
                if (text[i] == L'%' && text[i + 1] >= L'0' && text[i + 1] <= L'9')
                    fault(name + ": an insert is left unreplaced");
            }
            // Compares with the languages already done for this event: French with English, then
            // German with both. The text is stored afterwards, so it is not compared with itself.
            for (const auto& [other, otherText] : texts) {
                if (otherText == text)
                    fault(name + ": the same text as language " + std::to_string(other) + " (not translated)");
            }
            texts[language.Id] = text;
            std::printf("== %s (0x%03x)\n%s\n", name.c_str(), language.Id, HVX::Compat::WideToUtf8(text).c_str());
        }
    }
    std::fflush(stdout);
    if (faults)
        std::fprintf(stderr, "%d faults\n", faults);
    // The exit code is 1 for faults in the texts, apart from 64 for wrong usage and 66 for a
    // program that cannot be loaded.
    return faults ? 1 : 0;
}
