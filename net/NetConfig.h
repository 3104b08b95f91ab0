#pragma once

#include "net/DatabaseSignature.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace HVX {

// Where the three requests go, what they authenticate with, whom they trust and
// whose signature a database needs. Production code only ever sees the compiled-in
// values (BuiltIn); tests swap in a local server, a test CA and a test key through
// the setter below.
struct NetConfig {
    std::string productWebBase;  // requirements download, ends in "/"
    std::string productApiBase;  // version check, ends in "/"
    std::string loggingBase;     // telemetry, ends in "/"
    std::string libraryToken;
    std::string versionToken;
    std::string telemetryToken;
    std::int64_t telemetryAppId = 0;
    std::vector<std::string> trustedCertificates;  // PEM texts, in table order
    DatabaseKey databaseKey;                       // not Required(): databases are read unsigned

    // A service with an empty base is not configured in this build and is never attempted.
    bool HasDownload() const { return !productWebBase.empty(); }
    bool HasVersionCheck() const { return !productApiBase.empty(); }
    bool HasTelemetry() const { return !loggingBase.empty(); }
    // "version check, requirements download, telemetry", or those of them that are missing; empty when none is.
    std::string UnconfiguredServices() const;

    static NetConfig BuiltIn();
};

// The settings in force. Cheap to call; the result stays valid while the caller holds it.
std::shared_ptr<const NetConfig> CurrentNetConfig();

// Test seam: replaces the settings until ResetNetConfigForTesting. Never called by the tool.
void SetNetConfigForTesting(const NetConfig& config);
void ResetNetConfigForTesting();

}  // namespace HVX
