// Logging core checks that need POSIX: the TZ variable and a second module loaded with dlopen.
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "logging/Logging.h"
#include "logging/LoggingInternal.h"
#include "tests/logging/WorkerTest.h"

using namespace hvxlog;
using testlog::WorkerTest;

TEST(LogHeader, TimestampLayoutFromLocalTime)
{
    const char* oldTz = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer from getenv; later oldTz is just tested for
    // null.
    const std::string saved = oldTz ? oldTz : "";
    setenv("TZ", "UTC", 1);
    // Makes the C library read TZ again; a conversion to local time need not do so by itself.
    tzset();
    // 2017-06-14 09:05:03.042 UTC and 2017-12-31 23:59:59.999 UTC.
    const struct {
        std::int64_t ns;
        const char* text;
    } cases[] = {
        {1497431103042000000LL, "14/06 09:05:03.042"},
        {1497431103042999999LL, "14/06 09:05:03.042"},
        {1514764799999000000LL, "31/12 23:59:59.999"},
        {1514764800000000000LL, "01/01 00:00:00.000"},
    };
    for (const auto& c : cases) {
        char stamp[kTimestampLength + 1];
        ASSERT_TRUE(platform::FormatTimestamp(c.ns, stamp));
        EXPECT_STREQ(stamp, c.text);
    }
    if (oldTz) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    // Puts the restored zone into effect for the tests that follow.
    tzset();
}

// ---- Several modules, one worker ----

#ifdef LOGGING_TEST_MODULE
TEST_F(WorkerTest, ModuleWithItsOwnLibraryCopyUsesTheProgramsWorker)
{
    // The module looks the worker up by this exported name, so a program linked without exporting
    // it fails here, where the cause is plain.
    ASSERT_NE(platform::FindMainProgramSymbol("OutputWorkerOutputFunctionC"), nullptr);
    // RTLD_LOCAL keeps the module's own copy of the library from supplying symbols to modules
    // loaded later.
    void* module = dlopen(LOGGING_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto log = reinterpret_cast<void (*)(const char*)>(dlsym(module, "TestModuleLog"));
    auto ownWorker = reinterpret_cast<bool (*)()>(dlsym(module, "TestModuleOwnWorkerExists"));
    ASSERT_NE(log, nullptr);
    ASSERT_NE(ownWorker, nullptr);
    log("from the module");
    const auto lines = Drained();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].channel, "TestModule");
    EXPECT_EQ(lines[0].text, "from the module");
    // The module's registration got the program's level (Debug), and its own copy never built a worker.
    EXPECT_FALSE(ownWorker());
    // Unloaded last, because log and ownWorker point into the module's code.
    dlclose(module);
}

TEST_F(WorkerTest, ModuleCallsTheProgramsEntryPointsByNameInTheCCallingConvention)
{
    void* module = dlopen(LOGGING_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto call = reinterpret_cast<int (*)(const char*)>(dlsym(module, "TestModuleCallEntryPoints"));
    ASSERT_NE(call, nullptr);
    // Zero means that all steps passed. Otherwise 1 is an entry point not found, 2 a registration
    // that left the level at 99, and 3 a node still linked after it was unregistered.
    ASSERT_EQ(call("through the entry points"), 0);
    const auto lines = Drained();
    // Registering the node and changing its level write no line of their own; this one comes from
    // the output call.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].channel, "EntryPointCheck");
    EXPECT_EQ(lines[0].level, Warning);
    EXPECT_EQ(lines[0].text, "through the entry points");
    dlclose(module);
}
#endif
