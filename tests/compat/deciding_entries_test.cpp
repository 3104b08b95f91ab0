// The rules name the database entries they matched on the part that decided a
// verdict: the processor, adapter or controller the report names, not every one.

#include "CheckerTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace HVX {
namespace Compat {
namespace {

using namespace Testing;

// One entry per list at a known position; the white adapter twice, so an
// adapter matches two entries of one list.
const CompatibilityDatabase& Fixture()
{
    static const CompatibilityDatabase db = [] {
        CompatibilityDatabase d;
        std::string error;
        EXPECT_TRUE(LoadCompatibilityDatabaseFromMemory(R"({"Serial": 1,
            "UsbVidMap": [{"Vendor": "Intel", "VID": "8086"}, {"Vendor": "VIA Labs", "VID": "1106"}],
            "UsbWhiteList": [{"Vendor": "Intel", "PID": "8D31", "OS": "WIN_10", "DriverProvider": "Microsoft", "MinDriver": "6.3.9600.17393"}],
            "UsbMinSpecList": [{"Vendor": "Intel", "PID": "8D31", "OS": "Any", "DriverProvider": "Microsoft", "MinDriver": "6.3.9600.17393"}],
            "UsbBlackList": [{"Vendor": "VIA Labs", "PID": "Any", "OS": "Any"}],
            "VideoCardVidMap": [{"Vendor": "NVIDIA", "VID": "10DE"}],
            "VideoCardWhiteList": [{"Name": "GTX 1080", "Vendor": "NVIDIA", "PID": "1B80", "RevID": "Any"},
                                   {"Name": "GTX 1080 again", "Vendor": "NVIDIA", "PID": "1B80", "RevID": "Any"}],
            "VideoCardMinSpecList": [{"Name": "GTX 960", "Vendor": "NVIDIA", "PID": "1401", "RevID": "Any"}],
            "CpuWhiteList": [{"NameSubStr": "i7-7700K "}],
            "CpuMinSpecList": [{"NameSubStr": "i5-4590 "}],
            "CpuBlackList": [{"NameSubStr": "i3-2100 "}]})",
                                                        d, &error))
            << error;
        return d;
    }();
    return db;
}

using Refs = std::vector<DatabaseEntryRef>;

struct Case {
    const char* label;
    CompatReport machine;
    Refs cpu, graphics, usb;
};

CompatReport Machine(std::vector<CpuInfo> cpus, std::vector<VideoCardInfo> adapters, std::vector<UsbController> usb)
{
    CompatReport m = GoodMachine();
    m.CpuList = std::move(cpus);
    m.VideoCardList = std::move(adapters);
    m.UsbControllerList = std::move(usb);
    return m;
}

const VideoCardInfo kGtx1080 = Gpu(L"NVIDIA GeForce GTX 1080", 0x10DE, 0x1B80, L"23.21.13.8813");
const VideoCardInfo kGtx960 = Gpu(L"NVIDIA GeForce GTX 960", 0x10DE, 0x1401, L"23.21.13.8813");
const VideoCardInfo kIntel = Gpu(L"Intel(R) HD Graphics 530", 0x8086, 0x1912, L"21.20.16.4542");
const CpuInfo kI7 = Cpu(L"Intel(R) Core(TM) i7-7700K CPU @ 4.20GHz");
const CpuInfo kI5 = Cpu(L"Intel(R) Core(TM) i5-4590 CPU @ 3.30GHz");
const CpuInfo kI3 = Cpu(L"Intel(R) Core(TM) i3-2100 CPU @ 3.10GHz");
const UsbController kIntelUsb = Usb(0x8086, 0x8D31, 3);
const UsbController kViaUsb = Usb(0x1106, 0x3483, 3);

TEST(DecidingEntriesTest, OnlyThePartThatDecidedNamesItsEntries)
{
    using L = DatabaseList;
    const Case cases[] = {
        // The adapter on the white list decides; the minimum-list adapter beside it names nothing.
        {"white adapter beside a minimum one",
         Machine({kI7}, {kGtx960, kGtx1080}, {kIntelUsb}),
         {{L::CpuWhite, 0}},
         {{L::VideoCardWhite, 0}, {L::VideoCardWhite, 1}},
         {{L::UsbMinSpec, 0}, {L::UsbWhite, 0}}},
        // A discrete adapter beats the integrated one whatever its verdict: its entries are named.
        {"minimum adapter beside an integrated one",
         Machine({kI5}, {kGtx960, kIntel}, {kIntelUsb}),
         {{L::CpuMinSpec, 0}},
         {{L::VideoCardMinSpec, 0}},
         {{L::UsbMinSpec, 0}, {L::UsbWhite, 0}}},
        // The better processor decides, before or after a black-listed one; the controller judged last is kept.
        {"black processor first, black controller last",
         Machine({kI3, kI7}, {kGtx1080}, {kIntelUsb, kViaUsb}),
         {{L::CpuWhite, 0}},
         {{L::VideoCardWhite, 0}, {L::VideoCardWhite, 1}},
         {{L::UsbBlack, 0}}},
        {"black processor last, black controller first",
         Machine({kI7, kI3}, {kGtx1080}, {kViaUsb, kIntelUsb}),
         {{L::CpuWhite, 0}},
         {{L::VideoCardWhite, 0}, {L::VideoCardWhite, 1}},
         {{L::UsbMinSpec, 0}, {L::UsbWhite, 0}}},
        // Nothing on any list: nothing to name.
        {"nothing listed", Machine({Cpu(L"AMD Ryzen 7 1700")}, {kIntel}, {Usb(0x1B21, 0x1142, 3)}), {}, {}, {}},
    };
    for (const Case& c : cases) {
        const CompatReport r = RunMock(c.machine, true, Fixture());
        EXPECT_EQ(r.CpuEntries, c.cpu) << c.label;
        EXPECT_EQ(r.VideoCardEntries, c.graphics) << c.label;
        EXPECT_EQ(r.UsbEntries, c.usb) << c.label;
    }
}

}  // namespace
}  // namespace Compat
}  // namespace HVX
