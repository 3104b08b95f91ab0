#pragma once
// Off Windows the WMI wrapper serves rows built here from kernel texts. Exposed so the
// tests can build wrappers over recorded machines.

#include "machine/probes/WmiWrapper.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace HVX {
namespace Compat {

// CIM type numbers the typed getters compare against.
enum : uint32_t { CimString = 8, CimUInt16 = 18, CimUInt32 = 19 };

struct WmiValue {
    uint32_t CimType = CimString;
    std::wstring Text;
    uint64_t Number = 0;
};
using WmiProperties = std::map<std::string, WmiValue, std::less<>>;

// One "Win32_Processor" row per physical package of a /proc/cpuinfo text; maxKhzOf gives the
// cpufreq maximum text of one logical processor (empty when unreadable).
std::vector<WmiProperties> ProcessorRowsFromCpuInfo(std::string_view cpuinfo,
                                                    const std::function<std::string(int)>& maxKhzOf);

// A connected wrapper serving the given rows per class name.
std::shared_ptr<WmiWrapper> MakeWmiWrapperWithRows(std::map<std::string, std::vector<WmiProperties>> classes);

}  // namespace Compat
}  // namespace HVX
