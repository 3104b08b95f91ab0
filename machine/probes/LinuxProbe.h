#pragma once
// The Linux machine probe, with the places it reads made explicit so tests can point it at
// a recorded tree.

#include "machine/MachineProbe.h"

#include <optional>
#include <string>
#include <vector>

namespace HVX {
namespace Compat {

struct LinuxProbePaths {
    std::string PciDevices = "/sys/bus/pci/devices";
    std::string Modules = "/sys/module";
    std::vector<std::string> PciIds = {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids", "/usr/share/pci.ids"};
    std::vector<std::string> OsRelease = {"/etc/os-release", "/usr/lib/os-release"};
    std::optional<std::string> KernelRelease;  // uname's when unset
    std::optional<std::string> Machine;        // uname's when unset
    bool UseSystemMemory = true;               // sysinfo; false gives -1 (as an unreadable size)
};

// The WMI wrapper is created (and reads the processors) when the probe is created.
std::unique_ptr<MachineProbe> CreateLinuxProbe(const LinuxProbePaths& paths);

}  // namespace Compat
}  // namespace HVX
