#pragma once
// Sampling a clip's curves at a clip-local time. Curves come in three forms, numbered in one index
// space: streamed (cubic segments read forward through a stream of key frames), then dense
// (uniform samples, linearly interpolated), then constant (one value each).
//
// A ClipMemory is one user's decode cache of the stream: one segment per streamed curve, the time
// of the last decode and the byte offset of the first frame not yet decoded. Forward playback reads
// only the frames crossed since the last sample; an earlier time rewinds to the first frame.
// A memory is written by every sample, so it belongs to one user and one thread; the clip is
// read-only and shared.
//
// Damaged data never reads outside the clip: decoding stops at a frame that runs past the words and
// skips keys naming a curve outside the streamed curves; a dense part whose samples do not hold
// frames × curves values samples as 0.

#include "Animation/ClipMuscleConstant.h"
#include "Animation/Constants/RuntimeAllocator.h"

#include <cmath>
#include <cstdint>

// The segment in force for one streamed curve: value(t) = ((a·u + b)·u + c)·u + d, u = t − time.
struct ClipCacheEntry
{
    float time = 0.0f;
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;
};

struct ClipMemory
{
    ClipCacheEntry* m_Cache = nullptr;  // null when the clip has no streamed curve
    uint32_t m_CacheSize = 0;
    float m_CachedTime = 0.0f;  // -infinity at creation and after a rewind
    int32_t m_ReadPosition = 0;  // byte offset into the stream
    int32_t m_ConstantCount = 0;  // constant curves EvaluateClip writes
};

// Room for every curve of the clip (null when it has none).
struct ClipOutput
{
    float* m_Values = nullptr;
};

// A memory for every curve of the clip.
ClipMemory* CreateClipMemory(const Clip& clip, RuntimeAllocator& allocator);
// A memory for a user that binds only the first `curveCount` curves: it writes curveCount − S − D
// constant values (none when curveCount does not reach past the dense curves, at most all of them).
ClipMemory* CreateClipMemory(const Clip& clip, uint32_t curveCount, RuntimeAllocator& allocator);
void DestroyClipMemory(ClipMemory* memory, RuntimeAllocator& allocator);

ClipOutput* CreateClipOutput(const Clip& clip, RuntimeAllocator& allocator);
void DestroyClipOutput(ClipOutput* output, RuntimeAllocator& allocator);

// Writes the S streamed values, the D dense values, then the memory's count of constant values.
void EvaluateClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output);
// The same without the constant values, for an output that holds them from an earlier EvaluateClip
// with the same clip and memory.
void EvaluateClipVaryingCurves(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output);
// One curve's value by curve index (0 for an index past the clip's curves).
float EvaluateClipCurve(const Clip& clip, float time, ClipMemory& memory, uint32_t index);

struct ClipTime
{
    float time = 0.0f;  // clip-local seconds
    float normalizedTime = 0.0f;  // h in [0, 1]
    float cycles = 0.0f;  // whole cycles of normalised time + cycle offset
};

// std::modf of a float without the library call: the fraction returned, the whole part through
// `whole`, each with its sign and bits (±0, infinities and NaN included).
inline float SplitWholeAndFraction(float x, float& whole)
{
    if (std::fabs(x) < 8388608.0f)  // below 2^23 the conversion truncates exactly
    {
        whole = std::copysign(float(int32_t(x)), x);
        return std::copysign(x - whole, x);  // exact: the bits below the units
    }
    whole = x;  // integral, infinite or NaN
    return x != x ? x : std::copysign(0.0f, x);
}

// A state's normalised time (1 = one cycle) to the clip's local time. Without the loop flag the
// normalised time is clamped to [0, 1]; with it the fractional part of normalised time + cycle
// offset is used, one cycle added back when the current time is negative. A speed whose sign bit
// is set (−0 included) plays the cycle backwards.
ClipTime ComputeClipTime(float normalizedTime, float startTime, float stopTime, float cycleOffset, bool loop, float speed,
                         bool currentTimeNegative);
