// Logging core checks that need Windows: a second module loaded with LoadLibrary.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

#include "logging/Logging.h"
#include "logging/LoggingInternal.h"
#include "tests/logging/WorkerTest.h"

using namespace hvxlog;
using testlog::WorkerTest;

namespace {

// Frees the module when the handle leaves scope, also when a failed ASSERT returns early.
// unique_ptr skips the deleter for null, so a failed load frees nothing. Function pointers taken
// from the module may be called only while its handle lives.
struct ModuleCloser {
    void operator()(HMODULE module) const noexcept { FreeLibrary(module); }
};
using ModuleHandle = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleCloser>;

// A file in the directory of the test program.
std::wstring BesideTheProgram(const char* name)
{
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // 0 means the call failed and MAX_PATH means the path was cut off. Both give an empty string
    // here, and the function then returns the plain file name.
    std::wstring dir(path, n < MAX_PATH ? n : 0);
    // Keeps the last separator so that the name can be appended directly. Without a separator,
    // npos + 1 wraps to 0 and the whole string is erased.
    dir.erase(dir.find_last_of(L"\\/") + 1);
    return dir + WidenUtf8(name);
}

template <typename Fn>
Fn Export(HMODULE module, const char* name)
{
    // A missing export stays null through both casts, so callers must check the result before
    // calling it.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

// ---- Several modules, one worker ----

TEST_F(WorkerTest, ModuleWithItsOwnLibraryCopyUsesTheProgramsWorker)
{
    // Checked first, so that a program without this symbol fails here and not later as a missing
    // log line.
    ASSERT_NE(platform::FindMainProgramSymbol("OutputWorkerOutputFunctionC"), nullptr);
    ModuleHandle module(LoadLibraryW(BesideTheProgram(LOGGING_TEST_MODULE).c_str()));
    ASSERT_NE(module, nullptr) << "LoadLibraryW failed with " << GetLastError();
    auto log = Export<void (*)(const char*)>(module.get(), "TestModuleLog");
    auto ownWorker = Export<bool (*)()>(module.get(), "TestModuleOwnWorkerExists");
    ASSERT_NE(log, nullptr);
    ASSERT_NE(ownWorker, nullptr);
    log("from the module");
    const auto lines = Drained();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].channel, "TestModule");
    EXPECT_EQ(lines[0].text, "from the module");
    // The module's registration got the program's level (Debug), and its own copy never built a worker.
    EXPECT_FALSE(ownWorker());
}

TEST_F(WorkerTest, ModuleCallsTheProgramsEntryPointsByNameInTheCCallingConvention)
{
    ModuleHandle module(LoadLibraryW(BesideTheProgram(LOGGING_TEST_MODULE).c_str()));
    ASSERT_NE(module, nullptr) << "LoadLibraryW failed with " << GetLastError();
    auto call = Export<int (*)(const char*)>(module.get(), "TestModuleCallEntryPoints");
    ASSERT_NE(call, nullptr);
    ASSERT_EQ(call("through the entry points"), 0);
    const auto lines = Drained();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].channel, "EntryPointCheck");
    EXPECT_EQ(lines[0].level, Warning);
    EXPECT_EQ(lines[0].text, "through the entry points");
}
