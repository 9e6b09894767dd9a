#include "Math/CompressedAnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Hundredths of a second after the earliest key, truncated; times too far apart for 32 bits (or
// not finite) are held at the ends of the range instead of overflowing the conversion.
uint32_t TimeTicks(float time, float lowest)
{
    const float ticks = (time - lowest) * 100.0f;
    if (!(ticks > 0.0f))
        return 0;
    if (ticks >= 4294967295.0f)
        return 0xFFFFFFFFu;
    return uint32_t(ticks);
}
} // namespace

void CompressedAnimationCurve::CompressQuatCurve(const QuaternionCurve& source)
{
    const AnimationCurveTpl<Quaternionf>& curve = source.curve;
    const int count = curve.GetKeyCount();
    float lowest = 0.0f;
    for (int i = 0; i < count; ++i)
        lowest = std::min(lowest, curve.GetKey(i).time);

    dynamic_array<uint32_t> times(kMemTempAlloc);
    times.resize_uninitialized(static_cast<size_t>(count));
    uint32_t previous = 0;
    for (int i = 0; i < count; ++i)
    {
        const uint32_t ticks = TimeTicks(curve.GetKey(i).time, lowest);
        times[i] = ticks - previous;
        previous = ticks;
    }
    m_Times = PackedBitVectorInt();
    m_Times.PackInts(times.data(), uint32_t(count));

    dynamic_array<float> values(kMemTempAlloc);
    values.resize_uninitialized(size_t(count) * 4);
    dynamic_array<float> slopes(kMemTempAlloc);
    slopes.resize_uninitialized(size_t(count) * 8);
    bool slopesAgree = true;
    for (int i = 0; i < count; ++i)
    {
        const KeyframeTpl<Quaternionf>& key = curve.GetKey(i);
        const float value[4] = {key.value.x, key.value.y, key.value.z, key.value.w};
        const float in[4] = {key.inSlope.x, key.inSlope.y, key.inSlope.z, key.inSlope.w};
        const float out[4] = {key.outSlope.x, key.outSlope.y, key.outSlope.z, key.outSlope.w};
        for (int k = 0; k < 4; ++k)
        {
            values[4 * i + k] = value[k];
            slopes[4 * i + k] = in[k];
            slopes[4 * (size_t(count) + i) + k] = out[k];
            slopesAgree = slopesAgree && in[k] == out[k];
        }
    }
    m_Values = PackedBitVectorQuat();
    m_Values.PackQuats(values.data(), uint32_t(count));
    m_Slopes = PackedBitVectorFloat();
    const int slopeCount = (slopesAgree ? 4 : 8) * count;
    m_Slopes.PackFloats(slopes.data(), 1, 4, slopeCount, 6, false);
    m_PreInfinity = curve.GetPreInfinityInternal();
    m_PostInfinity = curve.GetPostInfinityInternal();
    m_Path = source.path;
}

bool CompressedAnimationCurve::DecompressQuatCurve(QuaternionCurve& destination) const
{
    AnimationCurveTpl<Quaternionf>& curve = destination.curve;
    curve.ResizeUninitialized(0);
    // Damaged counts: only the keys that have both a time and a value, and slopes only when the
    // vector holds in-slopes (4 a key) or in- and out-slopes (8 a key) for exactly those keys.
    const uint32_t count = std::min(m_Times.m_NumItems, m_Values.m_NumItems);
    const bool inSlopesOnly = m_Slopes.m_NumItems == uint64_t(count) * 4;
    const bool separateOut = m_Slopes.m_NumItems == uint64_t(count) * 8;
    // The counts come from the file: nothing is sized by one its data does not hold. A time
    // vector of width 0 holds any count in no bytes; its items are all 0 and only `count` are used.
    if (!m_Times.DataHoldsItems() || !m_Values.DataHoldsItems())
        return false;
    // Scratch arrays from the temporary allocator, freed on return.
    dynamic_array<uint32_t> times(kMemTempAlloc);
    dynamic_array<float> values(kMemTempAlloc);
    values.resize_uninitialized(size_t(m_Values.m_NumItems) * 4);
    dynamic_array<float> slopes(kMemTempAlloc);
    slopes.resize_uninitialized(inSlopesOnly || separateOut ? m_Slopes.m_NumItems : 0);
    if (m_Times.m_BitSize == 0)
        times.resize_initialized(count, 0u);
    else
    {
        times.resize_uninitialized(m_Times.m_NumItems);
        if (!m_Times.UnpackInts(times.data()))
            return false;
    }
    if (!m_Values.UnpackQuats(values.data()))
        return false;
    if (!slopes.empty() && !m_Slopes.UnpackFloats(slopes.data(), 1, 4))
        return false;
    curve.ResizeUninitialized(int(count));
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t running = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        running += times[i];
        KeyframeTpl<Quaternionf>& key = curve.GetKey(int(i));
        key.time = float(double(running) * 0.01);
        key.value = Quaternionf(values[4 * i], values[4 * i + 1], values[4 * i + 2], values[4 * i + 3]);
        const float* in = slopes.empty() ? zero : &slopes[4 * size_t(i)];
        const float* out = separateOut ? &slopes[4 * (size_t(count) + i)] : in;
        key.inSlope = Quaternionf(in[0], in[1], in[2], in[3]);
        key.outSlope = Quaternionf(out[0], out[1], out[2], out[3]);
    }
    curve.SetPreInfinityInternal(m_PreInfinity);
    curve.SetPostInfinityInternal(m_PostInfinity);
    destination.path = m_Path;
    return true;
}
