#include "Math/CompressedAnimationCurve.h"

#include <algorithm>
#include <vector>

void CompressedAnimationCurve::CompressQuatCurve(const QuaternionCurve& source)
{
    const AnimationCurveTpl<Quaternionf>& curve = source.curve;
    const int count = curve.GetKeyCount();
    float lowest = 0.0f;
    for (int i = 0; i < count; ++i)
        lowest = std::min(lowest, curve.GetKey(i).time);

    std::vector<uint32_t> times(static_cast<size_t>(count));
    uint32_t previous = 0;
    for (int i = 0; i < count; ++i)
    {
        const uint32_t ticks = uint32_t(int32_t((curve.GetKey(i).time - lowest) * 100.0f));
        times[i] = ticks - previous;
        previous = ticks;
    }
    m_Times = PackedBitVectorInt();
    m_Times.PackInts(times.data(), uint32_t(count));

    std::vector<float> values(size_t(count) * 4);
    std::vector<float> slopes(size_t(count) * 8);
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
    const uint32_t count = m_Times.m_NumItems;
    AnimationCurveTpl<Quaternionf>& curve = destination.curve;
    curve.ResizeUninitialized(0);
    // A curve needs a value for every time and an in-slope for every key.
    if (m_Values.m_NumItems != count || m_Slopes.m_NumItems < uint64_t(count) * 4)
        return false;
    std::vector<uint32_t> times(count);
    std::vector<float> values(size_t(count) * 4);
    std::vector<float> slopes(m_Slopes.m_NumItems);
    if (!m_Times.UnpackInts(times.data()) || !m_Values.UnpackQuats(values.data()) ||
        !m_Slopes.UnpackFloats(slopes.data(), 1, 4))
        return false;
    curve.ResizeUninitialized(int(count));
    const bool separateOut = m_Slopes.m_NumItems == uint64_t(count) * 8;
    uint32_t running = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        running += times[i];
        KeyframeTpl<Quaternionf>& key = curve.GetKey(int(i));
        key.time = float(double(running) * 0.01);
        key.value = Quaternionf(values[4 * i], values[4 * i + 1], values[4 * i + 2], values[4 * i + 3]);
        const float* in = &slopes[4 * size_t(i)];
        const float* out = separateOut ? &slopes[4 * (size_t(count) + i)] : in;
        key.inSlope = Quaternionf(in[0], in[1], in[2], in[3]);
        key.outSlope = Quaternionf(out[0], out[1], out[2], out[3]);
    }
    curve.SetPreInfinityInternal(m_PreInfinity);
    curve.SetPostInfinityInternal(m_PostInfinity);
    destination.path = m_Path;
    return true;
}
