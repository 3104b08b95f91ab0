#include "ui/TestingAnimation.h"

#include <gtest/gtest.h>

namespace {

struct StatusCase {
    int elapsedMs;
    int statusIndex;
    int alpha;
};

class TestingFrameTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(TestingFrameTest, TextAndAlphaFollowTheTransitionWindows)
{
    const StatusCase c = GetParam();
    const TestingFrame frame = ComputeTestingFrame(c.elapsedMs);
    EXPECT_EQ(frame.statusIndex, c.statusIndex) << "at " << c.elapsedMs << " ms";
    EXPECT_EQ(FadeAlpha(FadeCurve(frame.fadePosition)), c.alpha) << "at " << c.elapsedMs << " ms";
}

INSTANTIATE_TEST_SUITE_P(Timeline, TestingFrameTest,
                         ::testing::Values(StatusCase{0, 0, 255},     // before the first window
                                           StatusCase{666, 0, 255},   // first window opens fully visible
                                           StatusCase{1065, 0, 10},   // last frame of the first text, nearly gone
                                           StatusCase{1066, 1, 10},   // the change, in the middle of the fade
                                           StatusCase{1466, 1, 255},  // first window has closed
                                           StatusCase{2531, 1, 10},   // second change just ahead
                                           StatusCase{2532, 2, 10}, StatusCase{3998, 3, 10}, StatusCase{5464, 4, 10},
                                           StatusCase{6929, 4, 10}, StatusCase{6930, 5, 10}, StatusCase{7999, 5, 255},
                                           StatusCase{8000, -1, 255}));  // finished: text stays, fully visible

TEST(FadeCurveTest, EndsOpaqueMiddleTransparentAndClamped)
{
    EXPECT_FLOAT_EQ(FadeCurve(0.0f), 1.0f);
    EXPECT_NEAR(FadeCurve(0.5f), 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(FadeCurve(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(FadeCurve(-3.0f), 1.0f);
    EXPECT_FLOAT_EQ(FadeCurve(7.0f), 1.0f);
    EXPECT_NEAR(FadeCurve(0.25f), 0.5f, 1e-6);
    // Alpha never drops below 10 and rounds to the nearest step.
    EXPECT_EQ(FadeAlpha(0.0f), 10);
    EXPECT_EQ(FadeAlpha(0.5f), 128);
    EXPECT_EQ(FadeAlpha(1.0f), 255);
}

}  // namespace
