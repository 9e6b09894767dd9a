#pragma once
// The mixer's fast approximations of log2 and 2^x, and what it builds on them: decibels to linear
// gain for group volumes and send levels, and the one-pole coefficients of its faders. Inline and
// branch-light: the mixer converts every changed level of every group each frame.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

// log2 of a positive value: its floating-point exponent plus 1.4379071 d + (0.19438113 d - 0.6322882) d^2
// of its mantissa m (1 <= m < 2), d = m - 1.
inline float FastLog2(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    const int exponent = (int)((bits >> 23) & 0xFF) - 127;
    bits = (bits & 0x007FFFFFu) | 0x3F800000u;
    float mantissa;
    std::memcpy(&mantissa, &bits, sizeof(mantissa));
    const float d = mantissa - 1.0f;
    return (float)exponent + 1.4379071f * d + (0.19438113f * d - 0.6322882f) * d * d;
}

// 2^x with x clamped below at -127: 2^floor(x) x (1 + 0.6822701 f + 0.31772992 f^2), f the fraction.
// 2^-127 (below the normal range) and NaN read 0; values past the float range are infinite.
inline float FastExp2(float x)
{
    // NaN goes to the lower clamp too (a NaN never reaches the integer conversion).
    x = !(x >= -127.0f) ? -127.0f : x > 128.0f ? 128.0f : x;
    // floor without a library call: truncation, one less for negative fractions.
    int n = (int)x;
    n -= x < (float)n ? 1 : 0;
    const float f = x - (float)n;
    const float fraction = 1.0f + 0.6822701f * f + 0.31772992f * f * f;
    int e = n + 127;
    e = e < 0 ? 0 : e > 255 ? 255 : e;
    const uint32_t bits = (uint32_t)e << 23;
    float scale;
    std::memcpy(&scale, &bits, sizeof(scale));
    return fraction * scale;
}

// log2 of 10 by FastLog2 (3 + its polynomial at d = 0.25).
constexpr float kFastLog2Of10 = 3.0f + 1.4379071f * 0.25f + (0.19438113f * 0.25f - 0.6322882f) * 0.25f * 0.25f;

// 0 at -80 dB or below (and for NaN); else 10^(dB / 20) as 2^(dB x 0.05 x log2(10)).
inline float DecibelToLinear(float dB)
{
    const float gain = FastExp2(dB * 0.05f * kFastLog2Of10);
    return dB > -80.0f ? gain : 0.0f;
}

// 1 - (1 - a)^(1 / b); 1 when b <= 0.
float OneMinusPowerRoot(float a, float b);

// DecibelToLinear of `count` levels, four at a time where SSE2 is there: the same operations in the
// same order, so every gain equals the single conversion's. The mixer converts a frame's changed
// group volumes and send levels with it in one pass.
void DecibelsToLinear(const float* dB, float* gains, size_t count);
