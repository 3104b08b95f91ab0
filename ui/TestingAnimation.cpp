/*
 * Works out fade values and the status text purely from the arguments, with no state kept between
 * calls.
 */
#include "ui/TestingAnimation.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kFirstWindowStartMs = 666;
constexpr int kWindowSpacingMs = 1466;
constexpr int kLastWindowStartLimitMs = 7996;
constexpr int kWindowLengthMs = 800;
constexpr double kTwoPi = 6.283185307179586;
}  // namespace

float FadeCurve(float t)
{
    const float clamped = std::min(std::max(t, 0.0f), 1.0f);
    return static_cast<float>((std::cos(kTwoPi * clamped) + 1.0) * 0.5);
}

int FadeAlpha(float curveValue)
{
    return std::max(10, static_cast<int>(std::lround(curveValue * 255.0f)));
}

TestingFrame ComputeTestingFrame(int elapsedMs)
{
    TestingFrame frame;
    if (elapsedMs >= kTestingDurationMs) {
        frame.statusIndex = -1;
        return frame;
    }
    int count = 0;
    // Windows start at 666, 2132, 3598, 5064 and 6530; 7996 fails the strict comparison, so five
    // changes lead through texts 0 to 5.
    for (int start = kFirstWindowStartMs; start < kLastWindowStartLimitMs; start += kWindowSpacingMs) {
        if (elapsedMs < start)
            break;
        if (elapsedMs < start + kWindowLengthMs) {
            frame.fadePosition = static_cast<float>(elapsedMs - start) / static_cast<float>(kWindowLengthMs);
            // At 1066 ms the position is 400 / 800 = 0.5, where FadeCurve is 0, so text 0 gives
            // way to 1 at its faintest.
            frame.statusIndex = elapsedMs < start + kWindowLengthMs / 2 ? count : count + 1;
            return frame;
        }
        ++count;
    }
    frame.statusIndex = count;
    return frame;
}
