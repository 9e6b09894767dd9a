/*
 * Samples an animation clip at a given time into one float array laid out as streamed, then dense,
 * then constant curves. Streamed curves are cubic segments decoded in time order into a
 * ClipMemory, which keeps its read position between calls: moving forward continues from there,
 * moving back starts over from the first frame. Dense curves are interpolated between two sample
 * rows and keep no state. A ClipMemory therefore belongs to one clip and one running time;
 * alternating between two times through it re-reads the stream at every step back. ComputeClipTime
 * turns normalized time into a clip time.
 */
#include "Animation/Evaluation/ClipSampling.h"

#include "Math/Simd4f.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace
{
// Frame header: time, key count; each key: curve index, a, b, c, d.
constexpr uint32_t kClipkFrameHeaderWords = 2;
constexpr uint32_t kClipkKeyWords = 5;
// The read position is a 32-bit byte offset: words past this are never decoded.
constexpr uint64_t kClipkMaxStreamWords = 0x7FFFFFFFu / 4;

// Copying the bytes keeps the bit pattern without the aliasing violation of reading the word
// through a float pointer.
inline float ClipWordToFloat(uint32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

// Back to the state of a fresh memory. The segments are cleared too: a curve whose first key lies
// after the new time must read 0 as it does from a fresh memory, not the segment of a later frame.
void ClipRewind(ClipMemory& memory)
{
    if (memory.m_Cache != nullptr)
        for (uint32_t i = 0; i < memory.m_CacheSize; ++i)
            memory.m_Cache[i] = ClipCacheEntry();
    memory.m_ReadPosition = 0;
    // Negative infinity lies below every finite time, so the next ClipUpdateStream decodes from
    // the first frame instead of returning early.
    memory.m_CachedTime = -std::numeric_limits<float>::infinity();
}

// Reads every frame whose time is at or before `time` from the read position on.
void ClipDecode(const StreamedClip& streamed, float time, ClipMemory& memory)
{
    const uint32_t* words = streamed.data.data();
    const uint64_t wordCount = streamed.data.size() < kClipkMaxStreamWords ? streamed.data.size() : kClipkMaxStreamWords;
    const uint32_t curveLimit = memory.m_CacheSize < streamed.curveCount ? memory.m_CacheSize : streamed.curveCount;
    uint64_t position = memory.m_ReadPosition > 0 ? uint64_t(memory.m_ReadPosition) / 4 : 0;
    // Frames must be stored in ascending time, since the loop stops at the first later one. A
    // newer key overwrites the older one of the same curve, which leaves the cache holding the
    // segment in force at the requested time.
    while (position + kClipkFrameHeaderWords <= wordCount)
    {
        const float frameTime = ClipWordToFloat(words[position]);
        // Written as a negation so that a NaN on either side ends the loop too.
        if (!(frameTime <= time))
            break;
        const uint64_t keyCount = words[position + 1];
        if (keyCount > (wordCount - position - kClipkFrameHeaderWords) / kClipkKeyWords)
            break;  // the frame's keys run past the data
        const uint32_t* key = words + position + kClipkFrameHeaderWords;
        for (uint64_t k = 0; k < keyCount; ++k, key += kClipkKeyWords)
        {
            const uint32_t curve = key[0];
            // A key for a curve without a cache entry is dropped, yet the key pointer still moves
            // past it.
            if (curve >= curveLimit)
                continue;
            ClipCacheEntry& entry = memory.m_Cache[curve];
            entry.time = frameTime;
            entry.a = ClipWordToFloat(key[1]);
            entry.b = ClipWordToFloat(key[2]);
            entry.c = ClipWordToFloat(key[3]);
            entry.d = ClipWordToFloat(key[4]);
        }
        // Two header words and five per key: a frame of 3 keys moves on by 17 words, 68 bytes in
        // the saved position.
        position += kClipkFrameHeaderWords + kClipkKeyWords * keyCount;
    }
    // Points at the first frame not yet applied, where a later call resumes. The word limit keeps
    // the byte offset within int32_t.
    memory.m_ReadPosition = int32_t(position * 4);
    memory.m_CachedTime = time;
}

// With frames at 0, 1 and 2, going from 1.5 to 2.5 decodes just the frame at 2, while going back
// to 0.5 rewinds and decodes the frame at 0. A rewind is needed because newer keys have
// overwritten the earlier segments.
void ClipUpdateStream(const StreamedClip& streamed, float time, ClipMemory& memory)
{
    // NaN on either side counts as a different time.
    if (time == memory.m_CachedTime)
        return;
    if (time < memory.m_CachedTime)
        ClipRewind(memory);
    ClipDecode(streamed, time, memory);
}

// The polynomial on four lanes; the single-curve path uses lane x of the same code so that both
// give the same bits.
inline simd4f ClipSegment(simd4f u, simd4f a, simd4f b, simd4f c, simd4f d) { return ((a * u + b) * u + c) * u + d; }

inline float ClipEvaluateEntry(const ClipCacheEntry& entry, float time)
{
    // The coefficients are relative to the segment's start: with start 1, c = 2, d = 1 and a and b
    // 0, time 1.5 gives u = 0.5 and a value of 2.
    const simd4f u = Splat(time) - Splat(entry.time);
    return ClipSegment(u, Splat(entry.a), Splat(entry.b), Splat(entry.c), Splat(entry.d)).x();
}

// count must not exceed the cache size; WriteVaryingCurves limits it. Groups of four go through
// SIMD, and the up to three curves left over are evaluated singly.
void ClipEvaluateStreamed(const ClipMemory& memory, uint32_t count, float time, float* out)
{
    const ClipCacheEntry* cache = memory.m_Cache;
    const simd4f t = Splat(time);
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        // Each entry's first four fields (time, a, b, c) as one row, transposed into four columns.
        __m128 r0 = _mm_loadu_ps(&cache[i].time);
        __m128 r1 = _mm_loadu_ps(&cache[i + 1].time);
        __m128 r2 = _mm_loadu_ps(&cache[i + 2].time);
        __m128 r3 = _mm_loadu_ps(&cache[i + 3].time);
        // Afterwards r0 holds four times and r1, r2 and r3 the a, b and c coefficients. This
        // depends on time, a, b and c being adjacent floats in that order in ClipCacheEntry.
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        // d lies outside the four floats loaded per entry, so it is gathered on its own.
        const simd4f d(cache[i].d, cache[i + 1].d, cache[i + 2].d, cache[i + 3].d);
        Store4Unaligned(out + i, ClipSegment(t - simd4f(r0), r1, r2, r3, d));
    }
    for (; i < count; ++i)
        out[i] = ClipEvaluateEntry(cache[i], time);
}

// The pointers lead into the clip's own sample array and are valid only as long as it is. A row
// holds one float per curve.
struct ClipDenseFrames
{
    const float* first = nullptr;
    const float* second = nullptr;
    float fraction = 0.0f;
};

// The two sample rows around `time` and the signed fraction between them; false when the dense
// part holds no usable samples.
bool ClipFindDenseFrames(const DenseClip& dense, float time, ClipDenseFrames& frames)
{
    const uint32_t curves = dense.m_CurveCount;
    // The product is taken in 64 bits so that large counts cannot wrap and pass the size test.
    if (dense.m_FrameCount <= 0 || curves == 0 ||
        uint64_t(uint32_t(dense.m_FrameCount)) * curves > dense.m_SampleArray.size())
        return false;
    const int32_t last = dense.m_FrameCount - 1;
    // Time in units of frames: begin 0, rate 30 and time 0.05 give 1.5, hence rows 1 and 2 with
    // fraction 0.5.
    const float f = (time - dense.m_BeginTime) * dense.m_SampleRate;
    // At f ≤ −1 both rows are the first and at f ≥ the last frame both are the last, whatever the
    // fraction; deciding those first keeps the integer part in range (NaN takes the first frame).
    int32_t i0 = 0, i1 = 0;
    frames.fraction = 0.0f;
    if (f >= float(last))
        i0 = i1 = last;
    else if (f > -1.0f)
    {
        // The conversion truncates towards zero, so f = -0.25 gives i = 0 and fraction -0.25: less
        // than one frame before the start, the first two rows are extrapolated backwards.
        const int32_t i = int32_t(f);
        frames.fraction = f - float(i);
        i0 = i < 0 ? 0 : i;
        // The bound matters for a single-frame clip, for example: f = -0.5 arrives here with i =
        // 0, and there is no row 1.
        i1 = i + 1 > last ? last : i + 1;
    }
    frames.first = dense.m_SampleArray.data() + size_t(i0) * curves;
    frames.second = dense.m_SampleArray.data() + size_t(i1) * curves;
    return true;
}

// A negative fraction extrapolates: 10 and 14 with -0.25 give 9.
inline simd4f ClipLerp(simd4f a, simd4f b, simd4f fraction) { return a + (b - a) * fraction; }

void ClipEvaluateDense(const DenseClip& dense, float time, float* out)
{
    const uint32_t count = dense.m_CurveCount;
    ClipDenseFrames frames;
    if (!ClipFindDenseFrames(dense, time, frames))
    {
        // Without usable samples the dense places are zeroed, so they do not keep values of an
        // earlier call.
        std::memset(out, 0, sizeof(float) * count);
        return;
    }
    const simd4f fraction = Splat(frames.fraction);
    uint32_t k = 0;
    for (; k + 4 <= count; k += 4)
        Store4Unaligned(out + k, ClipLerp(Load4Unaligned(frames.first + k), Load4Unaligned(frames.second + k), fraction));
    for (; k < count; ++k)
        out[k] = ClipLerp(Splat(frames.first[k]), Splat(frames.second[k]), fraction).x();
}

// k must be below m_CurveCount, which EvaluateClipCurve checks. Sharing ClipLerp with the batch
// path keeps the two results consistent.
float ClipEvaluateDenseCurve(const DenseClip& dense, float time, uint32_t k)
{
    ClipDenseFrames frames;
    if (!ClipFindDenseFrames(dense, time, frames))
        return 0.0f;
    return ClipLerp(Splat(frames.first[k]), Splat(frames.second[k]), Splat(frames.fraction)).x();
}

// constantCount caps how many constants EvaluateClip copies later. Record and cache are separate
// allocations, so a failed cache has to give the record back.
ClipMemory* ClipNewClipMemory(const Clip& clip, int32_t constantCount, RuntimeAllocator& allocator)
{
    void* record = allocator.Allocate(sizeof(ClipMemory), 8);
    if (record == nullptr)
        return nullptr;
    ClipMemory* memory = new (record) ClipMemory();
    const uint32_t streamed = clip.m_StreamedClip.curveCount;
    if (streamed != 0)
    {
        void* cache = allocator.Allocate(sizeof(ClipCacheEntry) * size_t(streamed), 4);
        if (cache == nullptr)
        {
            allocator.Deallocate(record);
            return nullptr;
        }
        memory->m_Cache = static_cast<ClipCacheEntry*>(cache);
        for (uint32_t i = 0; i < streamed; ++i)
            new (memory->m_Cache + i) ClipCacheEntry();
        memory->m_CacheSize = streamed;
    }
    ClipRewind(*memory);
    memory->m_ConstantCount = constantCount;
    return memory;
}
}  // namespace

ClipMemory* CreateClipMemory(const Clip& clip, RuntimeAllocator& allocator)
{
    const uint32_t constants = clip.m_ConstantClip.data.size();
    // The cap is stored as int32_t, hence the clamp.
    return ClipNewClipMemory(clip, constants > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(constants), allocator);
}

ClipMemory* CreateClipMemory(const Clip& clip, uint32_t curveCount, RuntimeAllocator& allocator)
{
    // Here curveCount is the number of leading curves wanted: with 3 streamed, 2 dense and 10
    // constant curves, 9 keeps 4 constants and 4 keeps none. The comparison before the subtraction
    // prevents an unsigned wrap.
    const uint64_t animated = uint64_t(clip.m_StreamedClip.curveCount) + clip.m_DenseClip.m_CurveCount;
    uint64_t constants = curveCount > animated ? curveCount - animated : 0;
    if (constants > clip.m_ConstantClip.data.size())
        constants = clip.m_ConstantClip.data.size();
    return ClipNewClipMemory(clip, int32_t(constants), allocator);
}

void DestroyClipMemory(ClipMemory* memory, RuntimeAllocator& allocator)
{
    if (memory == nullptr)
        return;
    // The cache goes first because its pointer is stored in the record.
    allocator.Deallocate(memory->m_Cache);
    memory->~ClipMemory();
    allocator.Deallocate(memory);
}

ClipOutput* CreateClipOutput(const Clip& clip, RuntimeAllocator& allocator)
{
    void* record = allocator.Allocate(sizeof(ClipOutput), 8);
    if (record == nullptr)
        return nullptr;
    ClipOutput* output = new (record) ClipOutput();
    const uint64_t count = uint64_t(clip.m_StreamedClip.curveCount) + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.data.size();
    // A clip without curves still gets a valid output; its m_Values stays null, and the evaluation
    // functions then write nothing.
    if (count != 0)
    {
        // The bound keeps the byte size, four times the count, within 32 bits. A larger count
        // takes the same path as a failed allocation.
        void* values = count <= 0x3FFFFFFFu ? allocator.Allocate(sizeof(float) * size_t(count), 4) : nullptr;
        if (values == nullptr)
        {
            allocator.Deallocate(record);
            return nullptr;
        }
        // A memory with a lower constant cap leaves the last places unwritten, and those then read
        // 0.
        std::memset(values, 0, sizeof(float) * size_t(count));
        output->m_Values = static_cast<float*>(values);
    }
    return output;
}

void DestroyClipOutput(ClipOutput* output, RuntimeAllocator& allocator)
{
    if (output == nullptr)
        return;
    allocator.Deallocate(output->m_Values);
    output->~ClipOutput();
    allocator.Deallocate(output);
}

namespace
{
// The streamed and the dense values; the place after them (null without output).
inline float* WriteVaryingCurves(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output)
{
    float* out = output.m_Values;
    if (out == nullptr)
        return nullptr;
    const uint32_t streamed = clip.m_StreamedClip.curveCount;
    if (streamed != 0)
    {
        // Decoding has to come first, since the evaluation below reads nothing but the cache.
        ClipUpdateStream(clip.m_StreamedClip, time, memory);
        // When the cache has fewer entries than the clip has streamed curves, the remaining places
        // get 0. out still advances by the full count, so the dense curves keep their position.
        const uint32_t cached = memory.m_CacheSize < streamed ? memory.m_CacheSize : streamed;
        ClipEvaluateStreamed(memory, cached, time, out);
        for (uint32_t i = cached; i < streamed; ++i)
            out[i] = 0.0f;
        out += streamed;
    }
    const uint32_t dense = clip.m_DenseClip.m_CurveCount;
    if (dense != 0)
    {
        ClipEvaluateDense(clip.m_DenseClip, time, out);
        out += dense;
    }
    return out;
}
}  // namespace

// The places of the constants stay untouched, so once EvaluateClip has filled them, repeated
// sampling can use this function and spare the copy.
void EvaluateClipVaryingCurves(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output)
{
    WriteVaryingCurves(clip, time, memory, output);
}

void EvaluateClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output)
{
    float* out = WriteVaryingCurves(clip, time, memory, output);
    if (out == nullptr)
        return;
    // The copy is bounded by both the cap set at creation and the data the clip really has; a cap
    // of 0 or less copies nothing.
    uint32_t constants = memory.m_ConstantCount > 0 ? uint32_t(memory.m_ConstantCount) : 0;
    if (constants > clip.m_ConstantClip.data.size())
        constants = clip.m_ConstantClip.data.size();
    if (constants != 0)
        std::memcpy(out, clip.m_ConstantClip.data.data(), sizeof(float) * constants);
}

float EvaluateClipCurve(const Clip& clip, float time, ClipMemory& memory, uint32_t index)
{
    // The parts are peeled off in output order: with 3 streamed and 2 dense curves, index 4 is
    // dense curve 1 and index 6 is constant 1. An index past all parts gives 0.
    const uint32_t streamed = clip.m_StreamedClip.curveCount;
    if (index < streamed)
    {
        // This decodes the keys of every cached curve, not just the one asked for, so further
        // queries at the same time return early from the update.
        ClipUpdateStream(clip.m_StreamedClip, time, memory);
        return index < memory.m_CacheSize ? ClipEvaluateEntry(memory.m_Cache[index], time) : 0.0f;
    }
    index -= streamed;
    if (index < clip.m_DenseClip.m_CurveCount)
        return ClipEvaluateDenseCurve(clip.m_DenseClip, time, index);
    index -= clip.m_DenseClip.m_CurveCount;
    if (index < clip.m_ConstantClip.data.size())
        return clip.m_ConstantClip.data[index];
    return 0.0f;
}

ClipTime ComputeClipTime(float normalizedTime, float startTime, float stopTime, float cycleOffset, bool loop, float speed,
                         bool currentTimeNegative)
{
    ClipTime result;
    float whole = 0.0f;
    // The offset is added before the split, so it affects the cycle count as well as the fraction.
    const float fraction = SplitWholeAndFraction(normalizedTime + cycleOffset, whole);
    result.cycles = whole;
    // Without looping the cycle offset does not enter h, and the time holds at 0 or 1 outside the
    // range.
    float h = loop ? fraction : (normalizedTime < 0.0f ? 0.0f : (normalizedTime > 1.0f ? 1.0f : normalizedTime));
    // The flag decides, not the sign of the fraction: when it is set, a fraction of -0.25 becomes
    // 0.75.
    if (loop && currentTimeNegative)
        h += 1.0f;
    // signbit is also true for -0.0, which a comparison with 0 would miss, so that speed mirrors
    // the time too.
    if (std::signbit(speed))
        h = 1.0f - h;
    result.normalizedTime = h;
    // An h of 0.75 over a range from 1 to 3 gives 2.5.
    result.time = startTime + (stopTime - startTime) * h;
    return result;
}
