// Clip sampling against Data/ClipSampling/make_clip_samples.py (numpy float32): streamed, dense and
// constant curves through one memory forwards and backwards, a fresh memory per time, the one-curve
// path, damaged data, constant counts, and the normalised-time mapping.
#include <gtest/gtest.h>

#include "Animation/Evaluation/ClipSampling.h"
#include "ClipEvaluationTestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>

// Helpers and tests share a namespace of their own so that unity batches never mix them up.
namespace clip_sampling_tests
{
uint32_t FloatWord(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

TEST(ClipSampling, OneMemoryThroughTheReferenceTimesMatchesTheReference)
{
    ReferenceClip reference;
    const Clip& clip = *reference.clip;
    ASSERT_EQ(7u, clip.m_StreamedClip.curveCount);
    ASSERT_EQ(16u, reference.samples.size());
    CountingRuntimeAllocator allocator;
    {
        ClipMemory* memory = CreateClipMemory(clip, allocator);
        ClipOutput* output = CreateClipOutput(clip, allocator);
        ASSERT_NE(nullptr, memory);
        ASSERT_NE(nullptr, output);
        EXPECT_EQ(3, memory->m_ConstantCount);
        EXPECT_EQ(-std::numeric_limits<float>::infinity(), memory->m_CachedTime);
        for (const ReferenceClipSample& sample : reference.samples)
        {
            EvaluateClip(clip, sample.time, *memory, *output);
            // A fresh memory at the same time (the rewind case) and the one-curve path agree bit for bit.
            ClipMemory* fresh = CreateClipMemory(clip, allocator);
            ClipMemory* single = CreateClipMemory(clip, allocator);
            ClipOutput* freshOutput = CreateClipOutput(clip, allocator);
            EvaluateClip(clip, sample.time, *fresh, *freshOutput);
            for (size_t i = 0; i < sample.values.size(); ++i)
            {
                EXPECT_FLOAT_EQ(sample.values[i], output->m_Values[i]) << "t " << sample.time << " curve " << i;
                EXPECT_EQ(FloatWord(freshOutput->m_Values[i]), FloatWord(output->m_Values[i])) << "t " << sample.time << " curve " << i;
                EXPECT_EQ(FloatWord(output->m_Values[i]), FloatWord(EvaluateClipCurve(clip, sample.time, *single, uint32_t(i))))
                    << "t " << sample.time << " curve " << i;
            }
            DestroyClipOutput(freshOutput, allocator);
            DestroyClipMemory(single, allocator);
            DestroyClipMemory(fresh, allocator);
        }
        EXPECT_EQ(0.0f, EvaluateClipCurve(clip, 0.5f, *memory, 16));  // past every curve
        DestroyClipOutput(output, allocator);
        DestroyClipMemory(memory, allocator);
        DestroyClipMemory(nullptr, allocator);
        DestroyClipOutput(nullptr, allocator);
    }
    EXPECT_EQ(0u, allocator.Live());
    EXPECT_EQ(0u, allocator.Misaligned());
    EXPECT_EQ(0u, allocator.UnknownFrees());
}

TEST(ClipSampling, TheStreamDecodesOnlyWhatTheTimeCrosses)
{
    ReferenceClip reference;
    const Clip& clip = *reference.clip;
    CountingRuntimeAllocator allocator;
    ClipMemory* memory = CreateClipMemory(clip, allocator);
    ClipOutput* output = CreateClipOutput(clip, allocator);

    // Frame times in stream order, and the byte offset of each frame.
    std::vector<std::pair<float, int32_t>> frames;
    for (size_t w = 0; w + 2 <= reference.words.size();)
    {
        float t;
        std::memcpy(&t, &reference.words[w], 4);
        frames.push_back({t, int32_t(w * 4)});
        w += 2 + 5 * size_t(reference.words[w + 1]);
    }
    ASSERT_GT(frames.size(), 4u);
    const float frameTime = frames[3].first;
    // At a frame's time the frame is decoded: the read position is past every frame at or before it.
    EvaluateClip(clip, frameTime, *memory, *output);
    int32_t expectedPosition = int32_t(reference.words.size() * 4);
    for (const auto& frame : frames)
        if (frame.first > frameTime)
        {
            expectedPosition = frame.second;
            break;
        }
    EXPECT_EQ(expectedPosition, memory->m_ReadPosition);
    EXPECT_EQ(frameTime, memory->m_CachedTime);
    bool keyedAtFrame = false;
    for (uint32_t c = 0; c < memory->m_CacheSize; ++c)
        keyedAtFrame |= memory->m_Cache[c].time == frameTime;
    EXPECT_TRUE(keyedAtFrame);

    // The same time again decodes nothing and gives the same values.
    std::vector<float> before(output->m_Values, output->m_Values + clip.GetCurveCount());
    const float originalD = memory->m_Cache[0].d;
    memory->m_Cache[0].d = 100.0f;  // a decode would overwrite this only if curve 0 were crossed again
    const float keptD = memory->m_Cache[0].d;
    EvaluateClip(clip, frameTime, *memory, *output);
    EXPECT_EQ(expectedPosition, memory->m_ReadPosition);
    EXPECT_EQ(keptD, memory->m_Cache[0].d);
    memory->m_Cache[0].d = originalD;
    EvaluateClip(clip, frameTime, *memory, *output);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(FloatWord(before[i]), FloatWord(output->m_Values[i])) << i;

    // An earlier time rewinds: the position is that of a fresh memory at that time.
    ClipMemory* fresh = CreateClipMemory(clip, allocator);
    EvaluateClipCurve(clip, frames[1].first, *fresh, 0);
    EvaluateClipCurve(clip, frames[1].first, *memory, 0);
    EXPECT_EQ(fresh->m_ReadPosition, memory->m_ReadPosition);
    EXPECT_EQ(0, std::memcmp(fresh->m_Cache, memory->m_Cache, sizeof(ClipCacheEntry) * memory->m_CacheSize));
    // Before the first frame nothing is decoded and every streamed curve is 0.
    EvaluateClip(clip, -1.0f, *memory, *output);
    EXPECT_EQ(0, memory->m_ReadPosition);
    for (uint32_t c = 0; c < clip.m_StreamedClip.curveCount; ++c)
        EXPECT_EQ(0.0f, output->m_Values[c]) << c;

    DestroyClipMemory(fresh, allocator);
    DestroyClipOutput(output, allocator);
    DestroyClipMemory(memory, allocator);
    EXPECT_EQ(0u, allocator.Live());
}

TEST(ClipSampling, DamagedStreamsAndDenseParts)
{
    BlobBlockMemory memory;
    Clip* clip = memory.Construct<Clip>();
    clip->m_StreamedClip.curveCount = 2;
    // Frame 0 at t 0: curve 0 = 1, a key naming curve 5 (skipped), curve 1 = 2.
    // Frame 1 at t 1: curve 0 = 3. Frame 2 at t 2: claims 3 keys but holds one.
    const uint32_t words[] = {FloatWord(0.0f), 3, 0, 0, 0, 0, FloatWord(1.0f), 5, 0, 0, 0, FloatWord(9.0f), 1, 0, 0, 0, FloatWord(2.0f),
                              FloatWord(1.0f), 1, 0, 0, 0, 0, FloatWord(3.0f),
                              FloatWord(2.0f), 3, 1, 0, 0, 0, FloatWord(7.0f)};
    clip->m_StreamedClip.data.Assign(words, sizeof(words) / 4, memory);
    // Two dense curves that claim 3 frames but hold 5 samples.
    const float dense[] = {1, 2, 3, 4, 5};
    clip->m_DenseClip.m_CurveCount = 2;
    clip->m_DenseClip.m_FrameCount = 3;
    clip->m_DenseClip.m_SampleRate = 1.0f;
    clip->m_DenseClip.m_SampleArray.Assign(dense, 5, memory);
    const float constants[] = {4.0f, 5.0f};
    clip->m_ConstantClip.data.Assign(constants, 2, memory);

    CountingRuntimeAllocator allocator;
    ClipMemory* clipMemory = CreateClipMemory(*clip, allocator);
    ClipOutput* output = CreateClipOutput(*clip, allocator);
    EvaluateClip(*clip, 5.0f, *clipMemory, *output);
    EXPECT_EQ(3.0f, output->m_Values[0]);
    EXPECT_EQ(2.0f, output->m_Values[1]);  // the short frame at t 2 is not taken
    EXPECT_EQ(int32_t(24 * 4), clipMemory->m_ReadPosition);
    EXPECT_EQ(0.0f, output->m_Values[2]);
    EXPECT_EQ(0.0f, output->m_Values[3]);
    EXPECT_EQ(4.0f, output->m_Values[4]);
    EXPECT_EQ(5.0f, output->m_Values[5]);
    EXPECT_EQ(0.0f, EvaluateClipCurve(*clip, 0.5f, *clipMemory, 3));
    // A dense part without frames samples as 0 too.
    clip->m_DenseClip.m_FrameCount = 0;
    EXPECT_EQ(0.0f, EvaluateClipCurve(*clip, 0.5f, *clipMemory, 2));
    DestroyClipOutput(output, allocator);
    DestroyClipMemory(clipMemory, allocator);
    EXPECT_EQ(0u, allocator.Live());
}

TEST(ClipSampling, DenseEndsAndTheBackwardInterval)
{
    BlobBlockMemory memory;
    Clip* clip = memory.Construct<Clip>();
    const float samples[] = {1.0f, 10.0f, 3.0f, 20.0f, 4.0f, 40.0f};  // 3 frames of 2 curves
    clip->m_DenseClip.m_CurveCount = 2;
    clip->m_DenseClip.m_FrameCount = 3;
    clip->m_DenseClip.m_SampleRate = 4.0f;
    clip->m_DenseClip.m_BeginTime = 1.0f;
    clip->m_DenseClip.m_SampleArray.Assign(samples, 6, memory);
    CountingRuntimeAllocator allocator;
    ClipMemory* clipMemory = CreateClipMemory(*clip, allocator);
    ClipOutput* output = CreateClipOutput(*clip, allocator);
    const struct
    {
        float time, curve0, curve1;
    } cases[] = {
        {1.0f, 1.0f, 10.0f},  // f 0
        {1.125f, 2.0f, 15.0f},  // f 0.5
        {1.5f, 4.0f, 40.0f},  // f 2: the last frame
        {9.0f, 4.0f, 40.0f},  // far past the end
        {1e30f, 4.0f, 40.0f},  // f beyond any integer
        {0.875f, 0.0f, 5.0f},  // f −0.5: s0 − 0.5·(s1 − s0)
        {0.5f, 1.0f, 10.0f},  // f −2: the first frame
        {-std::numeric_limits<float>::infinity(), 1.0f, 10.0f},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, 10.0f},
    };
    for (const auto& c : cases)
    {
        EvaluateClip(*clip, c.time, *clipMemory, *output);
        EXPECT_FLOAT_EQ(c.curve0, output->m_Values[0]) << c.time;
        EXPECT_FLOAT_EQ(c.curve1, output->m_Values[1]) << c.time;
    }
    DestroyClipOutput(output, allocator);
    DestroyClipMemory(clipMemory, allocator);
    EXPECT_EQ(0u, allocator.Live());
}

TEST(ClipSampling, AMemoryForTheFirstCurvesWritesOnlyItsConstants)
{
    ReferenceClip reference;
    const Clip& clip = *reference.clip;
    const uint32_t S = clip.m_StreamedClip.curveCount, D = clip.m_DenseClip.m_CurveCount;
    CountingRuntimeAllocator allocator;
    const struct
    {
        uint32_t curveCount;
        int32_t constants;
    } cases[] = {{S + D + 2, 2}, {S + D, 0}, {S, 0}, {0, 0}, {S + D + 3, 3}, {S + D + 50, 3}};
    for (const auto& c : cases)
    {
        ClipMemory* memory = CreateClipMemory(clip, c.curveCount, allocator);
        ClipOutput* output = CreateClipOutput(clip, allocator);
        EXPECT_EQ(c.constants, memory->m_ConstantCount) << c.curveCount;
        for (uint32_t k = 0; k < 3; ++k)
            output->m_Values[S + D + k] = -99.0f;
        EvaluateClip(clip, 0.5f, *memory, *output);
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_EQ(k < c.constants ? clip.m_ConstantClip.data[k] : -99.0f, output->m_Values[S + D + k]) << c.curveCount << " " << k;
        DestroyClipOutput(output, allocator);
        DestroyClipMemory(memory, allocator);
    }
    EXPECT_EQ(0u, allocator.Live());

    // A clip without curves: no cache, no values; sampling does nothing.
    BlobBlockMemory memory;
    Clip* empty = memory.Construct<Clip>();
    ClipMemory* emptyMemory = CreateClipMemory(*empty, allocator);
    ClipOutput* emptyOutput = CreateClipOutput(*empty, allocator);
    EXPECT_EQ(nullptr, emptyMemory->m_Cache);
    EXPECT_EQ(nullptr, emptyOutput->m_Values);
    EvaluateClip(*empty, 1.0f, *emptyMemory, *emptyOutput);
    DestroyClipOutput(emptyOutput, allocator);
    DestroyClipMemory(emptyMemory, allocator);
    // Refused memory gives no record and leaks nothing.
    allocator.Refuse(true);
    EXPECT_EQ(nullptr, CreateClipMemory(clip, allocator));
    EXPECT_EQ(nullptr, CreateClipOutput(clip, allocator));
    allocator.Refuse(false);
    EXPECT_EQ(0u, allocator.Live());
}

// The split of normalised time into cycles and fraction equals the C library's modf, bit for bit
// (NaN as NaN): signed zeros, values just below and above integers, the units' edge at 2^23 and
// beyond, subnormals, infinities, and a spread of bit patterns over every exponent.
TEST(ClipSampling, TheWholeAndFractionSplitIsModf)
{
    auto check = [](float x) {
        float whole = 0.0f, referenceWhole = 0.0f;
        const float fraction = SplitWholeAndFraction(x, whole);
        const float reference = std::modf(x, &referenceWhole);
        if (std::isnan(x))
        {
            EXPECT_TRUE(std::isnan(fraction) && std::isnan(whole)) << x;
            return;
        }
        uint32_t bits[4];
        std::memcpy(&bits[0], &fraction, 4), std::memcpy(&bits[1], &reference, 4);
        std::memcpy(&bits[2], &whole, 4), std::memcpy(&bits[3], &referenceWhole, 4);
        EXPECT_EQ(bits[0], bits[1]) << "fraction of " << x;
        EXPECT_EQ(bits[2], bits[3]) << "whole part of " << x;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float edges[] = {0.0f, 1.0f, 2.0f, 2.5f, 0.999999940f, 1.00000012f, 0.75f, 1e-3f, 1e-39f, 3.0f, 8388607.5f, 8388608.0f,
                           8388609.0f, 16777217.0f, 3e9f, 1e30f, std::numeric_limits<float>::max(), inf,
                           std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min()};
    for (float e : edges)
    {
        check(e);
        check(-e);
        check(std::nextafter(e, inf));
        check(std::nextafter(e, -inf));
    }
    uint32_t state = 12345u;
    for (int i = 0; i < 200000; ++i)
    {
        state = state * 1664525u + 1013904223u;
        float x;
        std::memcpy(&x, &state, 4);
        check(x);
    }
}

TEST(ClipSampling, NormalisedTimeToClipTime)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float normalizedTime, start, stop, cycleOffset;
        bool loop;
        float speed;
        bool negative;
        float h, cycles;
    } cases[] = {
        {2.25f, 0.0f, 2.0f, 0.0f, true, 1.0f, false, 0.25f, 2.0f},
        {2.25f, 0.0f, 2.0f, 0.0f, false, 1.0f, false, 1.0f, 2.0f},
        {-0.25f, 0.0f, 2.0f, 0.0f, true, 1.0f, true, 0.75f, -0.0f},
        {-0.25f, 0.0f, 2.0f, 0.0f, true, -1.0f, true, 0.25f, -0.0f},
        {0.25f, 0.0f, 2.0f, 0.0f, true, -0.0f, false, 0.75f, 0.0f},  // −0 mirrors like any negative speed
        {0.25f, 0.0f, 2.0f, 0.0f, true, 0.0f, false, 0.25f, 0.0f},
        {-0.5f, 0.0f, 2.0f, 0.0f, false, 1.0f, true, 0.0f, -0.0f},  // no loop: clamped, no cycle added
        {-0.5f, 0.0f, 2.0f, 0.0f, false, -1.0f, true, 1.0f, -0.0f},
        {0.5f, 1.0f, 3.0f, 0.75f, true, 1.0f, false, 0.25f, 1.0f},  // the cycle offset enters the loop
        {0.5f, 1.0f, 3.0f, 0.75f, false, 1.0f, false, 0.5f, 1.0f},  // but not the clamp
        {3.0f, 0.0f, 1.0f, 0.0f, true, 1.0f, false, 0.0f, 3.0f},
        {-1.0f, 0.0f, 1.0f, 0.0f, true, 1.0f, true, 1.0f, -1.0f},
    };
    for (const auto& c : cases)
    {
        const ClipTime t = ComputeClipTime(c.normalizedTime, c.start, c.stop, c.cycleOffset, c.loop, c.speed, c.negative);
        EXPECT_FLOAT_EQ(c.h, t.normalizedTime) << c.normalizedTime << " loop " << c.loop << " speed " << c.speed;
        EXPECT_EQ(c.cycles, t.cycles) << c.normalizedTime;
        EXPECT_FLOAT_EQ(c.start + (c.stop - c.start) * c.h, t.time) << c.normalizedTime;
    }
    EXPECT_TRUE(std::isnan(ComputeClipTime(nan, 0.0f, 1.0f, 0.0f, true, 1.0f, false).time));
}

}  // namespace clip_sampling_tests
