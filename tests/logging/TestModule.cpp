// A module of the process with its own copy of the logging library; it must
// still reach the main program's worker.
#include <atomic>

#include "logging/Logging.h"
#include "logging/LoggingInternal.h"

#if defined(_WIN32)
#define TEST_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define TEST_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
hvxlog::Channel gModuleChannel("TestModule");
}

TEST_MODULE_EXPORT void TestModuleLog(const char* text)
{
    hvxlog::LogInfo(gModuleChannel, text);
}

TEST_MODULE_EXPORT bool TestModuleOwnWorkerExists()
{
    return hvxlog::OutputWorker::Exists();
}

// Calls the program's four entry points the way a module written in plain C would: found
// by their undecorated names and called through prototypes of its own, in the C calling
// convention (on 32-bit Windows a different convention would pass its arguments wrongly).
// Returns 0, or the number of the first step that went wrong.
#if defined(_WIN32)
#define TEST_MODULE_CDECL __cdecl
#else
#define TEST_MODULE_CDECL
#endif
TEST_MODULE_EXPORT int TestModuleCallEntryPoints(const char* text)
{
    using LevelChange = void(TEST_MODULE_CDECL*)(const char*, int);
    using Node = void(TEST_MODULE_CDECL*)(hvxlog::ChannelNode*);
    using Output = void(TEST_MODULE_CDECL*)(const char*, int, const char*, unsigned char, int);
    auto levelChange =
        reinterpret_cast<LevelChange>(hvxlog::platform::FindMainProgramSymbol("ConfiguratorOnChannelLevelChangeC"));
    auto registerNode = reinterpret_cast<Node>(hvxlog::platform::FindMainProgramSymbol("ConfiguratorRegisterC"));
    auto unregisterNode = reinterpret_cast<Node>(hvxlog::platform::FindMainProgramSymbol("ConfiguratorUnregisterC"));
    auto output = reinterpret_cast<Output>(hvxlog::platform::FindMainProgramSymbol("OutputWorkerOutputFunctionC"));
    if (!levelChange || !registerNode || !unregisterNode || !output)
        return 1;

    // A level no configuration gives: registration must replace it with the program's.
    std::atomic<int> level{99};
    std::atomic<bool> overridden{false};
    hvxlog::ChannelNode node;
    node.name = "EntryPointCheck";
    node.level = &level;
    node.overridden = &overridden;
    registerNode(&node);
    if (level.load() == 99)
        return 2;
    levelChange("EntryPointCheck", hvxlog::Warning);
    output("EntryPointCheck", hvxlog::Warning, text, 0, 1);
    unregisterNode(&node);
    if (node.next || node.prev)
        return 3;
    return 0;
}
