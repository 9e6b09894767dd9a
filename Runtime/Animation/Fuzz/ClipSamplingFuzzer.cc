// libFuzzer target over clip data as the sampler meets it: the input gives the curve counts, the
// dense part's frame count, rate and start, the memory's curve count, flags, the stream's words, the
// dense samples and the constants, and every humanoid index of a muscle clip over them. Each input is
// sampled forwards and backwards through EvaluateClip and EvaluateClipCurve, then evaluated as a
// muscle clip (pose, root motion) at a few normalised times; nothing may read outside the data.
//
// Layout: u32 streamed count, u32 dense count, i32 frame count, f32 rate, f32 begin, u32 constant
// count, u32 memory curve count, u32 flags, then 32-bit words: half for the stream, the rest shared
// by the dense samples and the constants; the index array takes one byte per entry from the words.
#include "Animation/ClipMuscleConstant.h"
#include "Animation/Evaluation/ClipSampling.h"
#include "Animation/Evaluation/HumanPoseOps.h"
#include "Animation/Evaluation/MuscleClip.h"
#include "Foundation/Memory/MemoryManager.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
uint32_t ReadU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

float ReadF32(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    static const bool started = (InitializeMemoryManager(), true);
    (void)started;
    constexpr size_t kHeader = 32;
    if (size < kHeader)
        return 0;
    const uint32_t streamed = ReadU32(bytes) % 300;
    const uint32_t dense = ReadU32(bytes + 4) % 300;
    const int32_t frames = int32_t(ReadU32(bytes + 8));
    const float rate = ReadF32(bytes + 12);
    const float begin = ReadF32(bytes + 16);
    const uint32_t constants = ReadU32(bytes + 20) % 64;
    const uint32_t memoryCurves = ReadU32(bytes + 24) % 1000;
    const uint32_t flags = ReadU32(bytes + 28);
    std::vector<uint32_t> words((size - kHeader) / 4);
    if (!words.empty())
        std::memcpy(words.data(), bytes + kHeader, words.size() * 4);
    const size_t streamWords = words.size() / 2;
    const size_t rest = words.size() - streamWords;
    const size_t constantCount = constants < rest ? constants : rest;
    std::vector<float> samples(rest - constantCount), constantValues(constantCount);
    if (!samples.empty())
        std::memcpy(samples.data(), words.data() + streamWords, samples.size() * 4);
    if (!constantValues.empty())
        std::memcpy(constantValues.data(), words.data() + streamWords + samples.size(), constantValues.size() * 4);

    BlobBlockMemory memory;
    Clip* clip = memory.Construct<Clip>();
    clip->m_StreamedClip.curveCount = streamed;
    clip->m_StreamedClip.data.Assign(words.data(), streamWords, memory);
    clip->m_DenseClip.m_CurveCount = dense;
    clip->m_DenseClip.m_FrameCount = frames;
    clip->m_DenseClip.m_SampleRate = rate;
    clip->m_DenseClip.m_BeginTime = begin;
    clip->m_DenseClip.m_SampleArray.Assign(samples.data(), samples.size(), memory);
    clip->m_ConstantClip.data.Assign(constantValues.data(), constantValues.size(), memory);

    HeapRuntimeAllocator allocator(kMemAnimation);
    ClipMemory* clipMemory = (flags & 1) ? CreateClipMemory(*clip, memoryCurves, allocator) : CreateClipMemory(*clip, allocator);
    ClipOutput* output = CreateClipOutput(*clip, allocator);
    const uint32_t total = clip->GetCurveCount();
    const float times[] = {0.0f, 0.25f, 1.0f, 0.5f, -1.0f, begin, 1e9f, -0.0f, 3.0f, 2.5f};
    float sink = 0.0f;
    for (float t : times)
    {
        EvaluateClip(*clip, t, *clipMemory, *output);
        for (uint32_t i = 0; i < total; ++i)
            sink += output->m_Values[i];
        for (uint32_t i = 0; i <= total && i < 600; i += 1 + total / 50)
            sink += EvaluateClipCurve(*clip, t, *clipMemory, i);
    }

    // The same clip as a muscle clip: every humanoid entry names a curve (or none, or one past them).
    ClipMuscleConstant* constant = memory.Construct<ClipMuscleConstant>();
    constant->m_Clip.Set(clip);
    for (int entry = 0; entry < ClipMuscleConstant::kIndexArraySize; ++entry)
    {
        const uint8_t b = size > kHeader ? bytes[kHeader + (size_t(entry) * 7) % (size - kHeader)] : uint8_t(entry);
        constant->m_IndexArray[entry] = int32_t(b % (total + 3)) - 1;
    }
    const uint32_t deltas = (flags >> 8) % (total + 2);
    constant->m_ValueArrayDelta.Create(deltas, memory);
    for (uint32_t i = 0; i < deltas && i < samples.size(); ++i)
        constant->m_ValueArrayDelta[i] = ValueDelta{samples[i], -samples[i]};
    constant->m_StopTime = (flags & 2) ? 1.0f : ReadF32(bytes + 16);
    constant->m_LoopTime = (flags & 4) != 0;
    constant->m_LoopBlend = (flags & 8) != 0;
    constant->m_Mirror = (flags & 16) != 0;
    constant->m_HeightFromFeet = (flags & 32) != 0;
    constant->m_LoopBlendOrientation = (flags & 64) != 0;
    constant->m_KeepOriginalOrientation = (flags & 128) != 0;
    constant->m_OrientationOffsetY = rate;
    constant->m_DeltaPose.m_RootX.q = float4{0.0f, ReadF32(bytes + 12), 0.0f, 1.0f};
    HumanPose pose;
    HumanPoseInit(pose);
    MotionOutput motion;
    MotionOutputReset(motion);
    const float normalized[][2] = {{0.1f, 0.3f}, {0.9f, 1.1f}, {2.5f, -0.5f}, {0.4f, 0.4f}, {begin, rate}};
    for (const auto& n : normalized)
    {
        ClipMuscleInput input;
        input.previousTime = n[0];
        input.time = n[1];
        input.stateSpeed = (flags & 512) ? -1.0f : 1.0f;
        input.targetIndex = int32_t(flags >> 16) % 8 - 1;
        input.targetTime = (flags & 1024) ? 1.0f : 0.5f;
        input.mirror = (flags & 2048) != 0;
        ComputeClipPreviousX(*constant, input, motion, *clipMemory);
        const ClipTime t = ComputeClipTime(input.time, constant->m_StartTime, constant->m_StopTime, input.cycleOffset, constant->m_LoopTime,
                                           input.stateSpeed, input.time < 0.0f);
        EvaluateClip(*clip, t.time, *clipMemory, *output);
        EvaluateMuscleClip(*constant, input, output->m_Values, total, motion, pose, *clipMemory);
        EvaluateClipRootMotion(*constant, input, motion, *clipMemory);
        sink += motion.m_Velocity.x + pose.m_DoFArray[3];
    }
    volatile float keep = sink;
    (void)keep;
    constant->~ClipMuscleConstant();
    DestroyClipOutput(output, allocator);
    DestroyClipMemory(clipMemory, allocator);
    return 0;
}
