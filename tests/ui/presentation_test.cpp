// Figures of the results page that must match what earlier releases showed.

#include "ui/ResultsPresentation.h"

#include <gtest/gtest.h>

namespace {

// Past 2^24 MB single precision rounds the megabytes first: 16777727 MB becomes
// 16777728 MB, exactly 16384.5 GB, which rounds up where double would round down.
TEST(ResultsPresentationRounding, MemoryIsRoundedInSinglePrecision)
{
    const struct {
        int ramMb;
        int gb;
    } cases[] = {
        {16777727, 16385},       {16778751, 16386}, {16777215, 16384},
        {16777216 + 512, 16385}, {16776704, 16384}, {16776703, 16383},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResultsPresentation::MemorySizeGb(c.ramMb), c.gb) << c.ramMb;
}

}  // namespace
