/*
 * Holds the process-wide network settings in one mutex-guarded slot, filled from the build
 * settings on first use. The settings are immutable once published: a change swaps the shared
 * pointer, so a request that already holds one keeps reading a consistent set.
 */
#include "net/NetConfig.h"

#include "net/NetBuildSettings.h"

#include <mutex>
#include <utility>

namespace HVX {
namespace {

struct ConfigSlot {
    std::mutex lock;
    std::shared_ptr<const NetConfig> current;
};

// Leaked on purpose: a download thread may still read it while statics are destroyed at exit.
ConfigSlot& Slot()
{
    static ConfigSlot* slot = new ConfigSlot{{}, std::make_shared<const NetConfig>(NetConfig::BuiltIn())};
    return *slot;
}

}  // namespace

// Names follow the table order. With only the version check configured the result is "requirements
// download, telemetry".
std::string NetConfig::UnconfiguredServices() const
{
    std::string missing;
    const std::pair<bool, const char*> services[] = {
        {HasVersionCheck(), "version check"},
        {HasDownload(), "requirements download"},
        {HasTelemetry(), "telemetry"},
    };
    for (const auto& [configured, name] : services) {
        if (configured)
            continue;
        if (!missing.empty())
            missing += ", ";
        missing += name;
    }
    return missing;
}

NetConfig NetConfig::BuiltIn()
{
    NetConfig config;
    config.productWebBase = NetBuild::ProductWebBase;
    config.productApiBase = NetBuild::ProductApiBase;
    config.loggingBase = NetBuild::LoggingBase;
    config.libraryToken = NetBuild::LibraryToken;
    config.versionToken = NetBuild::VersionToken;
    config.telemetryToken = NetBuild::TelemetryToken;
    config.telemetryAppId = NetBuild::TelemetryAppId;
    for (const char* pem : NetBuild::TrustedCertificates)
        config.trustedCertificates.emplace_back(pem);
    config.databaseKey = BuiltInDatabaseKey();
    return config;
}

std::shared_ptr<const NetConfig> CurrentNetConfig()
{
    ConfigSlot& slot = Slot();
    std::lock_guard<std::mutex> guard(slot.lock);
    // The pointer is copied before the guard unlocks, and that copy keeps the settings alive after
    // a later swap.
    return slot.current;
}

void SetNetConfigForTesting(const NetConfig& config)
{
    // The copy is made before taking the lock, so readers wait only for the pointer swap.
    auto replacement = std::make_shared<const NetConfig>(config);
    ConfigSlot& slot = Slot();
    std::lock_guard<std::mutex> guard(slot.lock);
    slot.current = std::move(replacement);
}

void ResetNetConfigForTesting()
{
    SetNetConfigForTesting(NetConfig::BuiltIn());
}

}  // namespace HVX
