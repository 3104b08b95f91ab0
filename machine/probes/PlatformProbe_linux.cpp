#include "machine/MachineProbe.h"
#include "machine/TextConvert.h"
#include "machine/WmiWrapper.h"
#include "machine/probes/CpuProbe.h"
#include "machine/probes/HybridGraphics.h"
#include "machine/probes/LinuxProbe.h"
#include "machine/probes/ProbeParsers.h"
#include "machine/probes/SysFiles_linux.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

namespace HVX {
namespace Compat {

namespace {

struct PciFunction {
    std::string Dir;
    Probes::PciAddress Address;
    uint32_t ClassCode = 0;  // base class, subclass, programming interface
    uint16_t VendorId = 0;
    uint16_t DeviceId = 0;
    uint8_t Revision = 0;
};

class LinuxProbe final : public MachineProbe {
public:
    explicit LinuxProbe(LinuxProbePaths paths) : paths_(std::move(paths)), wmi_(std::make_shared<WmiWrapper>()) {}

    bool IsReady() const override { return wmi_->IsConnected(); }

    std::vector<CpuInfo> Processors() override
    {
        if (!wmi_->IsConnected()) return {};
        return ProbeProcessors(*wmi_);
    }

    std::vector<VideoCardInfo> GraphicsAdapters() override
    {
        std::vector<VideoCardInfo> cards;
        for (const auto& f : PciFunctions()) {
            if ((f.ClassCode >> 16) != 0x03) continue;  // display controllers only
            VideoCardInfo v;
            v.Name = Utf8ToWide(Probes::DisplayAdapterName(Names(f), f.VendorId, f.DeviceId));
            v.WhitelistName = v.Name;
            v.DriverVersion = Utf8ToWide(GraphicsDriverVersion(f));
            const auto luid = Probes::LuidFromPciAddress(f.Address);
            v.LUID = AdapterLuid{luid.LowPart, luid.HighPart};
            v.VendorId = f.VendorId;
            v.ProductId = f.DeviceId;
            v.SubsysVendorId = 0;
            v.SubsysRevId = f.Revision;
            // Only amdgpu publishes its dedicated memory; other adapters report none.
            if (const auto text = ReadSysFile(f.Dir + "/mem_info_vram_total")) {
                if (const auto bytes = Probes::ParseSysfsDecimal(*text)) v.VRamMb = Probes::VRamMbFromBytes(*bytes);
            }
            v.HybridGraphicsStatus = HybridGraphicsStatus::Success;
            v.Compatibility = CompatResult::PASS;
            v.IsDriverCompatible = false;
            v.PassHybridCheck = false;
            cards.push_back(std::move(v));
        }
        return cards;
    }

    HybridGraphicsStatus QueryHybridGraphics(int32_t vendorId, AdapterLuid luid) override
    {
        // Neither NVAPI nor the display kernel interface exists here: NVIDIA adapters fail
        // the coprocessor query and AMD adapters pass, as on Windows without them.
        return Compat::QueryHybridGraphics(vendorId, luid, nullptr, nullptr);
    }

    std::vector<UsbController> UsbControllers() override
    {
        std::vector<UsbController> list;
        const std::string kernel = KernelFourPart();
        for (const auto& f : PciFunctions()) {
            if ((f.ClassCode >> 8) != 0x0C03) continue;
            UsbController usb;
            usb.Name = Utf8ToWide(Probes::UsbControllerName(Names(f), f.VendorId, f.DeviceId));
            usb.VendorId = f.VendorId;
            usb.ProductId = f.DeviceId;
            const uint32_t progIf = f.ClassCode & 0xFF;
            usb.ProgIf = static_cast<uint8_t>(progIf);
            usb.UsbMajorVersion = Probes::UsbMajorFromProgIf(progIf);
            usb.DriverDescription = Utf8ToWide(LinkTargetName(f.Dir + "/driver").value_or(std::string()));
            usb.DriverProvider = L"Linux";
            usb.DriverVersion = VersionQuad::ParseDriverVersion(kernel);
            usb.Compatibility = UsbSpecificResult::UNKNOWN;
            list.push_back(std::move(usb));
        }
        return list;
    }

    OsInfo OperatingSystem() override
    {
        OsInfo os;
        std::string product = "Linux";
        for (const auto& path : paths_.OsRelease) {
            if (const auto text = ReadSysFile(path)) {
                product = Probes::ParseOsReleaseName(*text);
                break;
            }
        }
        os.Is64bit = Probes::IsMachine64Bit(Machine());
        os.IsServer = false;
        os.Name = Probes::OsNameWithBitness(Utf8ToWide(product), os.Is64bit);
        // Not a Windows version, but the hardware categories are still judged.
        os.IsVistaOrGreater = true;
        os.Version = WindowsVersion::WIN_UNKNOWN;
        return os;
    }

    int32_t InstalledRamMb() override
    {
        struct sysinfo info {};
        if (!paths_.UseSystemMemory || ::sysinfo(&info) != 0) return -1;
        return Probes::RamMbFromBytes(static_cast<uint64_t>(info.totalram) * (info.mem_unit ? info.mem_unit : 1));
    }

private:
    const std::vector<PciFunction>& PciFunctions()
    {
        if (pci_) return *pci_;
        pci_.emplace();
        for (const auto& name : ListDirectory(paths_.PciDevices)) {
            PciFunction f;
            f.Dir = paths_.PciDevices + "/" + name;
            const auto address = Probes::ParsePciAddress(name);
            const auto cls = ReadSysFile(f.Dir + "/class");
            const auto vendor = ReadSysFile(f.Dir + "/vendor");
            const auto device = ReadSysFile(f.Dir + "/device");
            if (!address || !cls || !vendor || !device) continue;  // unreadable entries are not devices we can describe
            const auto c = Probes::ParseSysfsHex(*cls), v = Probes::ParseSysfsHex(*vendor), d = Probes::ParseSysfsHex(*device);
            if (!c || !v || !d) continue;
            f.Address = *address;
            f.ClassCode = *c;
            f.VendorId = static_cast<uint16_t>(*v);
            f.DeviceId = static_cast<uint16_t>(*d);
            if (const auto rev = ReadSysFile(f.Dir + "/revision")) f.Revision = static_cast<uint8_t>(Probes::ParseSysfsHex(*rev).value_or(0));
            pci_->push_back(std::move(f));
        }
        return *pci_;
    }

    Probes::PciNames Names(const PciFunction& f)
    {
        if (!pciIds_) {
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

    std::string KernelRelease()
    {
        if (paths_.KernelRelease) return *paths_.KernelRelease;
        struct utsname u {};
        return ::uname(&u) == 0 ? std::string(u.release) : std::string();
    }

    std::string Machine()
    {
        if (paths_.Machine) return *paths_.Machine;
        struct utsname u {};
        return ::uname(&u) == 0 ? std::string(u.machine) : std::string();
    }

    std::string KernelFourPart()
    {
        const std::string v = Probes::FourPartVersion(KernelRelease());
        return v.empty() ? "0.0.0.0" : v;
    }

    // Four parts so the driver rules can read it: NVIDIA's release as Windows numbers it,
    // otherwise the module's own version, and for in-tree modules the kernel's.
    std::string GraphicsDriverVersion(const PciFunction& f)
    {
        const auto module = LinkTargetName(f.Dir + "/driver/module");
        if (module) {
            const auto version = ReadSysFile(paths_.Modules + "/" + *module + "/version");
            if (version && *module == "nvidia") {
                std::string release = *version;
                while (!release.empty() && (release.back() == '\n' || release.back() == ' ')) release.pop_back();
                const std::string windows = Probes::NvidiaReleaseToWindowsVersion(release);
                if (!windows.empty()) return windows;
            }
            if (version) {
                const std::string four = Probes::FourPartVersion(*version);
                if (!four.empty()) return four;
            }
        }
        return KernelFourPart();
    }

    LinuxProbePaths paths_;
    std::shared_ptr<WmiWrapper> wmi_;
    std::optional<std::vector<PciFunction>> pci_;
    std::optional<std::string> pciIds_;
};

}  // namespace

std::unique_ptr<MachineProbe> CreateLinuxProbe(const LinuxProbePaths& paths)
{
    return std::make_unique<LinuxProbe>(paths);
}

std::unique_ptr<MachineProbe> CreatePlatformProbe()
{
    return CreateLinuxProbe(LinuxProbePaths{});
}

}  // namespace Compat
}  // namespace HVX
