#pragma once

// Timing of the testing and fade animations. Time is the sum of timer
// intervals, never measured time, so a late timer stretches an animation
// instead of skipping frames.

constexpr int kAnimationTickMs = 8;
constexpr int kTestingDurationMs = 8000;
constexpr int kTestingEndMs = 8001;  // reached on the 1001st tick
constexpr int kFadeDurationMs = 1000;
constexpr int kTestingStatusCount = 6;

// 1 at t = 0 and t = 1, 0 at t = 0.5; t is clamped to [0, 1].
float FadeCurve(float t);

// Alpha 0..255 for a curve value, never below 10 so the text or overlay never
// vanishes completely.
int FadeAlpha(float curveValue);

struct TestingFrame {
    int statusIndex = 0;        // 0..5, or -1 to leave the text as it is
    float fadePosition = 0.0f;  // 0 = fully visible
};

// The status text and its fade position after elapsedMs of testing: the text
// changes in the middle of 800 ms fades that start at 666 ms and every 1466 ms.
TestingFrame ComputeTestingFrame(int elapsedMs);
