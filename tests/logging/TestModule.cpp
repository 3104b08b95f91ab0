// A module of the process with its own copy of the logging library; it must
// still reach the main program's worker.
#include "logging/Logging.h"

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
