// A module of the process with its own copy of the logging library; it must
// still reach the main program's worker.
#include "logging/Logging.h"

namespace {
hvxlog::Channel gModuleChannel("TestModule");
}

extern "C" __attribute__((visibility("default"))) void TestModuleLog(const char* text) {
  hvxlog::LogInfo(gModuleChannel, text);
}

extern "C" __attribute__((visibility("default"))) bool TestModuleOwnWorkerExists() {
  return hvxlog::OutputWorker::Exists();
}
