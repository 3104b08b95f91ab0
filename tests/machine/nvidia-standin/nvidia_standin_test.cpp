// The Windows probe's NVIDIA path end to end, under Wine: the probe loads the stand-in
// library from this test's folder and each wiring gives its status.

#include "machine/CompatReport.h"
#include "machine/probes/OwnedHandle.h"
#include "machine/probes/ProbeParts_win.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace HVX::Compat;

namespace {

constexpr int32_t kNvidia = 0x10DE;

struct CloseFile {
    void operator()(FILE* file) const noexcept { std::fclose(file); }
};

// Writes the wiring beside the running test program, so it reaches the library only while both sit
// in one folder. The file is truncated each time, so no earlier wiring remains. A failed ASSERT
// leaves this helper alone: the failure is recorded, but the calling test carries on with whatever
// wiring is there.
void WriteWiring(const char* text)
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    ASSERT_GT(length, 0u);
    std::wstring file(path, length);
    file = file.substr(0, file.find_last_of(L"\\/") + 1) + L"nvapi-standin.txt";
    // The handle closes the file when the function returns, which flushes the text before the next
    // probe call reads it.
    const OwnedHandle<FILE*, CloseFile> out(_wfopen(file.c_str(), L"w"));
    ASSERT_TRUE(out);
    std::fputs(text, out.get());
}

}  // namespace

TEST(NvidiaStandIn, EachWiringGivesItsStatus)
{
    const AdapterLuid mine{0x1234, 0};
    const AdapterLuid other{0x99, 0};
    const struct {
        const char* wiring;
        AdapterLuid luid;
        HybridGraphicsStatus status;
    } cases[] = {
        {"desktop", mine, HybridGraphicsStatus::Success},
        {"hybrid 1234:0", mine, HybridGraphicsStatus::Success},
        {"hybrid 1234:0", other, HybridGraphicsStatus::NoMatchingAdapter},
        {"hybrid-no-output 1234:0", mine, HybridGraphicsStatus::NoOutput},
        {"displays-fail 1234:0", mine, HybridGraphicsStatus::DisplayIdQueryFailure},
        {"gpus-fail", mine, HybridGraphicsStatus::NvPhysicalGpuQueryFailure},
        {"coproc-fails", mine, HybridGraphicsStatus::CoprocQueryFailure},
        // A mock machine's adapter has LUID 0, which no physical GPU has.
        {"hybrid 1234:0", AdapterLuid{0, 0}, HybridGraphicsStatus::NoMatchingAdapter},
        {"desktop", AdapterLuid{0, 0}, HybridGraphicsStatus::Success},
    };
    // The library reads its file at every query, so rewriting it between cases is enough and
    // nothing has to be reloaded.
    for (const auto& c : cases) {
        WriteWiring(c.wiring);
        EXPECT_EQ(WindowsParts::ProbeHybridGraphics(kNvidia, c.luid), c.status) << c.wiring;
    }
    // Other vendors never reach the library.
    WriteWiring("coproc-fails");
    // With this wiring an NVIDIA query would end in CoprocQueryFailure, so Success for vendor
    // 0x8086 shows that the library was not asked.
    EXPECT_EQ(WindowsParts::ProbeHybridGraphics(0x8086, mine), HybridGraphicsStatus::Success);
}

TEST(NvidiaStandIn, HybridWiringMatchesTheAdaptersDxgiLists)
{
    int nvidia = 0;
    for (const auto& card : WindowsParts::EnumerateAdapters()) {
        if (card.VendorId != kNvidia)
            continue;
        ++nvidia;
        WriteWiring("hybrid");
        EXPECT_EQ(WindowsParts::ProbeHybridGraphics(kNvidia, card.LUID), HybridGraphicsStatus::Success);
        WriteWiring("hybrid-no-output");
        EXPECT_EQ(WindowsParts::ProbeHybridGraphics(kNvidia, card.LUID), HybridGraphicsStatus::NoOutput);
    }
    if (nvidia == 0)
        GTEST_SKIP() << "DXGI lists no NVIDIA adapter here (Wine's Direct3D settings name none)";
}
