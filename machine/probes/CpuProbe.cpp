/*
 * Queries the Win32_Processor rows and turns each into one CpuInfo, in the order the query returns
 * them.
 */
#include "machine/probes/CpuProbe.h"

#include "machine/probes/ProbeParsers.h"

namespace HVX {
namespace Compat {

CpuInfo CpuInfoFromWmiObject(const WmiObject& row)
{
    CpuInfo cpu;
    row.GetString("Name", cpu.Name);
    row.GetString("Manufacturer", cpu.Manufacturer);
    // Revision and Level are uint16 properties, the counts and the clock uint32; each getter has
    // to match, since a differently typed property is not read.
    uint16_t revision = 0;
    row.GetUInt16("Revision", revision);
    const auto split = Probes::SplitRevision(revision);
    cpu.Model = split.Model;
    cpu.Stepping = split.Stepping;
    uint16_t level = 0;
    row.GetUInt16("Level", level);
    cpu.Level = level;
    uint32_t value = 0;
    row.GetUInt32("NumberOfCores", value);
    cpu.NumberOfCores = static_cast<int32_t>(value);
    row.GetUInt32("NumberOfLogicalProcessors", value);
    cpu.NumberOfLogicalProcessors = static_cast<int32_t>(value);
    // WMI already gives this in MHz, so it needs no scaling.
    row.GetUInt32("MaxClockSpeed", value);
    cpu.MaxFrequencyMhz = static_cast<int32_t>(value);
    return cpu;
}

std::vector<CpuInfo> ProbeProcessors(WmiWrapper& wmi)
{
    std::vector<CpuInfo> cpus;
    for (const auto& row : wmi.SelectAll("Win32_Processor"))
        cpus.push_back(CpuInfoFromWmiObject(row));
    return cpus;
}

}  // namespace Compat
}  // namespace HVX
