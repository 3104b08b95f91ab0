/*
 * Reads the PCI functions from sysfs and looks up their names in a pci.ids file. Both are loaded
 * on first use and kept in the object, so later calls see the machine as it was then. The caches
 * are filled without a lock, so one object should not be shared between threads.
 */
#include "machine/probes/ProbeParts_linux.h"
#include "machine/probes/SysFiles_linux.h"

#include <utility>

namespace HVX {
namespace Compat {
namespace LinuxParts {

const std::vector<PciFunction>& PciDevices::Functions()
{
    if (functions_)
        return *functions_;
    // Set before the scan, so an empty or unreadable directory also counts as scanned and is not
    // read again. The returned reference lives as long as this object.
    functions_.emplace();
    for (const auto& name : ListDirectory(paths_.PciDevices)) {
        PciFunction f;
        f.Dir = paths_.PciDevices + "/" + name;
        const auto address = Probes::ParsePciAddress(name);
        const auto cls = ReadSysFile(f.Dir + "/class");
        const auto vendor = ReadSysFile(f.Dir + "/vendor");
        const auto device = ReadSysFile(f.Dir + "/device");
        if (!address || !cls || !vendor || !device)
            continue;  // unreadable entries are not devices we can describe
        const auto c = Probes::ParseSysfsHex(*cls), v = Probes::ParseSysfsHex(*vendor),
                   d = Probes::ParseSysfsHex(*device);
        if (!c || !v || !d)
            continue;
        f.Address = *address;
        f.ClassCode = *c;
        f.VendorId = static_cast<uint16_t>(*v);
        f.DeviceId = static_cast<uint16_t>(*d);
        if (const auto rev = ReadSysFile(f.Dir + "/revision"))
            f.Revision = static_cast<uint8_t>(Probes::ParseSysfsHex(*rev).value_or(0));
        functions_->push_back(std::move(f));
    }
    return *functions_;
}

Probes::PciNames PciDevices::Names(const PciFunction& f)
{
    if (!pciIds_) {
        // The first readable file is kept. If there is none, the text stays empty and later calls
        // do not try again.
        pciIds_.emplace();
        for (const auto& path : paths_.PciIds) {
            if (auto text = ReadSysFile(path)) {
                *pciIds_ = std::move(*text);
                break;
            }
        }
    }
    return Probes::LookupPciNames(*pciIds_, f.VendorId, f.DeviceId);
}

}  // namespace LinuxParts
}  // namespace Compat
}  // namespace HVX
