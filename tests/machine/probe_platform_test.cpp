// The platform probe on the machine running the tests (Linux here, Windows under Wine in CI):
// it describes the machine completely and the device identifier is well formed and stable.

#include "machine/CompatReport.h"
#include "machine/MachineProbe.h"
#include "machine/DeviceId.h"

#include <gtest/gtest.h>

using namespace HVX::Compat;

TEST(PlatformProbe, DescribesThisMachine)
{
    ClearInternalErrors();
    auto probe = CreatePlatformProbe();
    ASSERT_TRUE(probe->IsReady());
    const auto cpus = probe->Processors();
    ASSERT_FALSE(cpus.empty());
    for (const auto& c : cpus) {
        EXPECT_FALSE(c.Name.empty());
        EXPECT_GT(c.NumberOfLogicalProcessors, 0);
        EXPECT_GE(c.NumberOfLogicalProcessors, c.NumberOfCores);
    }
    const OsInfo os = probe->OperatingSystem();
    EXPECT_FALSE(os.Name.empty());
    EXPECT_TRUE(os.IsVistaOrGreater);
    EXPECT_GT(probe->InstalledRamMb(), 0);
    for (const auto& v : probe->GraphicsAdapters()) {
        EXPECT_FALSE(v.Name.empty());
        EXPECT_NE(VersionQuad::ParseDriverVersion(v.DriverVersion), VersionQuad::Failed());
    }
    probe->UsbControllers();
    // Healthy machines and Wine alike leave no internal error.
    EXPECT_TRUE(CurrentInternalErrors().empty());
    ClearInternalErrors();
}

TEST(PlatformProbe, DeviceIdentifierIsStableLowerHex)
{
    const std::string first = GetDeviceId();
    ASSERT_EQ(first.size(), 64u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(GetDeviceId(), first);
    const uint8_t otherSalt[16] = {1};
    const std::string salted = ComputeDeviceId(otherSalt, sizeof otherSalt);
    EXPECT_EQ(salted.size(), 64u);
    EXPECT_NE(salted, first);
}
