// Clip evaluation: EvaluateClip of a clip with 200 streamed curves (one key per curve every 1/30 s)
// and 200 dense curves (30 frames per second), sampled forward through its 10 s at 60 Hz with one
// clip memory, against the anchor: evaluating the same segments and samples from flat arrays (the
// segments of every key frame laid out per curve, the dense rows) in a plain loop. The ratio is the
// time of the sampler over the time of the anchor.
#include "Animation/Evaluation/ClipSampling.h"
#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"
#include "Foundation/Memory/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr uint32_t kStreamed = 200;
constexpr uint32_t kDense = 200;
constexpr float kKeyRate = 30.0f;
constexpr int kKeyFrames = 300;  // 10 s
constexpr float kSampleRate = 60.0f;
constexpr int kSamples = 600;

uint32_t Word(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

struct Environment
{
    BlobBlockMemory memory;
    Clip* clip = nullptr;
    // The anchor's flat arrays: per key frame and curve the segment, and the dense rows.
    std::vector<float> keyTime, a, b, c, d, dense;
    std::vector<float> sampleTimes;

    Environment()
    {
        InitializeMemoryManager();
        std::vector<uint32_t> words;
        words.reserve(size_t(kKeyFrames) * (2 + 5 * kStreamed));
        const size_t segments = size_t(kKeyFrames) * kStreamed;
        keyTime.resize(segments);
        a.resize(segments);
        b.resize(segments);
        c.resize(segments);
        d.resize(segments);
        for (int f = 0; f < kKeyFrames; ++f)
        {
            const float t = float(f) / kKeyRate;
            words.push_back(Word(t));
            words.push_back(kStreamed);
            for (uint32_t k = 0; k < kStreamed; ++k)
            {
                const size_t i = size_t(f) * kStreamed + k;
                keyTime[i] = t;
                a[i] = 0.01f * float(k % 7);
                b[i] = -0.02f * float(k % 5);
                c[i] = 0.5f + 0.001f * float(k);
                d[i] = std::sin(0.1f * float(f) + float(k));
                words.push_back(k);
                words.push_back(Word(a[i]));
                words.push_back(Word(b[i]));
                words.push_back(Word(c[i]));
                words.push_back(Word(d[i]));
            }
        }
        dense.resize(size_t(kKeyFrames) * kDense);
        for (int f = 0; f < kKeyFrames; ++f)
            for (uint32_t k = 0; k < kDense; ++k)
                dense[size_t(f) * kDense + k] = std::cos(0.05f * float(f) + 0.3f * float(k));
        clip = memory.Construct<Clip>();
        clip->m_StreamedClip.curveCount = kStreamed;
        clip->m_StreamedClip.data.Assign(words.data(), words.size(), memory);
        clip->m_DenseClip.m_CurveCount = kDense;
        clip->m_DenseClip.m_FrameCount = kKeyFrames;
        clip->m_DenseClip.m_SampleRate = kKeyRate;
        clip->m_DenseClip.m_SampleArray.Assign(dense.data(), dense.size(), memory);
        for (int s = 0; s < kSamples; ++s)
            sampleTimes.push_back(float(s) / kSampleRate);
    }
};

Environment& Env()
{
    static Environment environment;
    return environment;
}

int64_t Samples() { return SmokeSize(kSamples, 60); }

void BM_FlatArrays_ClipCurves(benchmark::State& state)
{
    const Environment& env = Env();
    std::vector<float> out(kStreamed + kDense);
    const int64_t samples = Samples();
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        for (int64_t s = 0; s < samples; ++s)
        {
            const float time = env.sampleTimes[size_t(s)];
            // The key frame in force and the dense rows around the time, found directly.
            int frame = int(time * kKeyRate);
            frame = frame < kKeyFrames - 1 ? frame : kKeyFrames - 1;
            while (frame > 0 && env.keyTime[size_t(frame) * kStreamed] > time)
                --frame;
            const size_t base = size_t(frame) * kStreamed;
            for (uint32_t k = 0; k < kStreamed; ++k)
            {
                const float u = time - env.keyTime[base + k];
                out[k] = ((env.a[base + k] * u + env.b[base + k]) * u + env.c[base + k]) * u + env.d[base + k];
            }
            const float f = time * kKeyRate;
            const int i = int(f);
            const float fraction = f - float(i);
            const int i0 = i < kKeyFrames - 1 ? i : kKeyFrames - 1;
            const int i1 = i + 1 < kKeyFrames - 1 ? i + 1 : kKeyFrames - 1;
            const float* r0 = env.dense.data() + size_t(i0) * kDense;
            const float* r1 = env.dense.data() + size_t(i1) * kDense;
            for (uint32_t k = 0; k < kDense; ++k)
                out[kStreamed + k] = r0[k] + (r1[k] - r0[k]) * fraction;
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    }
    RecordBenchmarkRate("flat arrays", clock.Rate(double(state.iterations())));
    state.SetItemsProcessed(int64_t(state.iterations()) * samples * (kStreamed + kDense));
}
BENCHMARK(BM_FlatArrays_ClipCurves);

void BM_EvaluateClip(benchmark::State& state)
{
    Environment& env = Env();
    HeapRuntimeAllocator allocator(kMemAnimation);
    ClipMemory* memory = CreateClipMemory(*env.clip, allocator);
    ClipOutput* output = CreateClipOutput(*env.clip, allocator);
    const int64_t samples = Samples();
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        // Each pass starts over from the clip's start: the first sample rewinds the memory.
        for (int64_t s = 0; s < samples; ++s)
        {
            EvaluateClip(*env.clip, env.sampleTimes[size_t(s)], *memory, *output);
            benchmark::DoNotOptimize(output->m_Values);
            benchmark::ClobberMemory();
        }
    }
    RecordBenchmarkRate("EvaluateClip", clock.Rate(double(state.iterations())));
    ReportBenchmarkRatio(state, "time_ratio_to_flat_arrays", "flat arrays", "EvaluateClip");
    state.SetItemsProcessed(int64_t(state.iterations()) * samples * (kStreamed + kDense));
    DestroyClipOutput(output, allocator);
    DestroyClipMemory(memory, allocator);
}
BENCHMARK(BM_EvaluateClip);
}  // namespace

BENCHMARK_MAIN();
