// Math throughput against GLM (the anchor) in the same run: 4x4 products, inverses, bulk point
// transforms and quaternion interpolation; curve sampling against a plain uncached Hermite
// evaluation; stripifying a grid.
#include "Math/Matrix4x4.h"
#include "Math/Rotations.h"
#include "Math/AnimationCurve.h"
#include "Math/Geometry/Stripifier.h"
#include <benchmark/benchmark.h>
#define GLM_FORCE_SILENT_WARNINGS
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// Draws 16 floats from the caller's engine and leaves it advanced, so a second call gives a
// different matrix. The paired engine and GLM benchmarks start from the same seed and draw in the
// same order, which gives both sides the same numbers.
Matrix4x4f RandomMatrix(std::mt19937& rng)
{
    std::uniform_real_distribution<float> d(-2.0f, 2.0f);
    Matrix4x4f m;
    for (float& v : m.m_Data)
        v = d(rng);
    return m;
}

// Copies the raw floats without any conversion. The size comes from sizeof on the member array, so
// m_Data has to stay an in-object array of 16 floats; as a pointer, only the pointer's own bytes
// would be copied.
glm::mat4 ToGlm(const Matrix4x4f& m)
{
    glm::mat4 g;
    std::memcpy(&g[0][0], m.m_Data, sizeof(m.m_Data));   // both column-major
    return g;
}

void BM_MultiplyMatrices4x4(benchmark::State& state)
{
    std::mt19937 rng(1);
    Matrix4x4f a = RandomMatrix(rng), b = RandomMatrix(rng), out;
    for (auto _ : state)
    {
        MultiplyMatrices4x4(a, b, out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MultiplyMatrices4x4);

void BM_Glm_MultiplyMatrices4x4(benchmark::State& state)
{
    std::mt19937 rng(1);
    glm::mat4 a = ToGlm(RandomMatrix(rng)), b = ToGlm(RandomMatrix(rng)), out;
    for (auto _ : state)
    {
        out = a * b;
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Glm_MultiplyMatrices4x4);

void BM_InvertFull(benchmark::State& state)
{
    std::mt19937 rng(2);
    Matrix4x4f m = RandomMatrix(rng), out;
    for (auto _ : state)
    {
        // Makes the compiler treat m as possibly changed in each iteration. Otherwise the inverse
        // of an unchanging matrix could be worked out once and moved out of the loop.
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(Matrix4x4f::Invert_Full(m, out));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_InvertFull);

void BM_Glm_Inverse(benchmark::State& state)
{
    std::mt19937 rng(2);
    glm::mat4 m = ToGlm(RandomMatrix(rng)), out;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(m);
        out = glm::inverse(m);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Glm_Inverse);

void BM_TransformPoints3x4(benchmark::State& state)
{
    std::mt19937 rng(3);
    Matrix4x4f m = RandomMatrix(rng);
    // The declarators are initialised left to right, so in already has its final size when out is
    // sized from it.
    std::vector<Vector3f> in(size_t(state.range(0)), Vector3f(1, 2, 3)), out(in.size());
    for (auto _ : state)
    {
        TransformPoints3x4(m, in.data(), out.data(), int(in.size()));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TransformPoints3x4)->Arg(10000);

void BM_Glm_TransformPoints(benchmark::State& state)
{
    std::mt19937 rng(3);
    glm::mat4 m = ToGlm(RandomMatrix(rng));
    std::vector<glm::vec3> in(size_t(state.range(0)), glm::vec3(1, 2, 3)), out(in.size());
    for (auto _ : state)
    {
        // Setting w to 1 lets the matrix's translation take part. The conversion back to vec3
        // drops the resulting w without dividing by it, so the random bottom row has no effect on
        // the points.
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = glm::vec3(m * glm::vec4(in[i], 1.0f));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Glm_TransformPoints)->Arg(10000);

void BM_Slerp(benchmark::State& state)
{
    // Before normalising, the dot product of the two is -0.05 + 0.07 - 0.08 + 0.18 = 0.12. It is
    // positive and far from 1, so the pair is about 80 degrees apart in quaternion space: neither
    // the sign flip for the shorter arc nor the near-parallel shortcut that slerps commonly have
    // is what gets timed.
    Quaternionf a = Normalize(Quaternionf(0.1f, 0.7f, -0.2f, 0.6f)), b = Normalize(Quaternionf(-0.5f, 0.1f, 0.4f, 0.3f));
    float t = 0.0f;
    for (auto _ : state)
    {
        t = t > 1.0f ? 0.0f : t + 0.001f;
        // Opaque inputs, so neither side folds the angle between constant quaternions away.
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(Slerp(a, b, t));
    }
}
BENCHMARK(BM_Slerp);

void BM_Glm_Slerp(benchmark::State& state)
{
    // GLM's constructor takes w first, so the 0.6 that comes last in BM_Slerp leads here. Both
    // benchmarks interpolate the same pair, and an edit to one has to be reordered for the other.
    glm::quat a = glm::normalize(glm::quat(0.6f, 0.1f, 0.7f, -0.2f)), b = glm::normalize(glm::quat(0.3f, -0.5f, 0.1f, 0.4f));
    float t = 0.0f;
    for (auto _ : state)
    {
        t = t > 1.0f ? 0.0f : t + 0.001f;
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(glm::slerp(a, b, t));
    }
}
BENCHMARK(BM_Glm_Slerp);

// Keys sit at times 0, 1, 2 and so on, with values and slopes drawn from -1 to 1. The fixed seed
// gives both curve benchmarks the same curve. The order in which the three draws are evaluated is
// up to the compiler, so the curve may differ between toolchains but not within one build.
AnimationCurve MakeCurve(int keys)
{
    AnimationCurve c;
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (int i = 0; i < keys; ++i)
        c.AddKey(Keyframe(float(i), d(rng), d(rng), d(rng)));
    return c;
}

// Sampling forward through the curve, as an animation plays.
void BM_CurveEvaluate(benchmark::State& state)
{
    AnimationCurve c = MakeCurve(int(state.range(0)));
    const float end = float(state.range(0) - 1);
    float t = 0.0f;
    for (auto _ : state)
    {
        // Keys are one unit apart, so about 100 samples in a row fall between the same two keys.
        // Wrapping at the last key's time, 7 for 8 keys, keeps t inside the curve, and behaviour
        // past its ends is never measured.
        t += 0.01f;
        if (t >= end)
            t = 0.0f;
        benchmark::DoNotOptimize(c.Evaluate(t));
    }
}
BENCHMARK(BM_CurveEvaluate)->Arg(8)->Arg(256);

// The same samples written plainly: binary search and the Hermite basis every time.
void BM_Plain_CurveEvaluate(benchmark::State& state)
{
    AnimationCurve c = MakeCurve(int(state.range(0)));
    // The keys are copied once before timing, so the loop searches a plain vector and not the
    // curve object.
    std::vector<Keyframe> keys(c.begin(), c.end());
    const float end = float(state.range(0) - 1);
    float t = 0.0f;
    for (auto _ : state)
    {
        t += 0.01f;
        if (t >= end)
            t = 0.0f;
        // Finds the first key later than t, which is the right end of the segment. For t = 2.5
        // that is key 3, so l = 2, dx = 1 and u = 0.5; for t exactly 2 it is still key 3, and u =
        // 0.
        auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Keyframe& k) { return v < k.time; });
        size_t r = std::min(size_t(it - keys.begin()), keys.size() - 1);
        size_t l = r == 0 ? 0 : r - 1;
        float dx = keys[r].time - keys[l].time;
        // Two keys at the same time, or l equal to r, would make dx zero; u then falls back to 0
        // and no division takes place.
        float u = dx != 0.0f ? (t - keys[l].time) / dx : 0.0f;
        // The slopes are per unit of time while the basis runs over u from 0 to 1, so each is
        // scaled by the segment length.
        benchmark::DoNotOptimize(HermiteInterpolate(u, keys[l].value, keys[l].outSlope * dx, keys[r].inSlope * dx, keys[r].value));
    }
}
BENCHMARK(BM_Plain_CurveEvaluate)->Arg(8)->Arg(256);

void BM_StripifyGrid(benchmark::State& state)
{
    const uint32_t w = uint32_t(state.range(0));
    std::vector<uint32_t> indices;
    for (uint32_t y = 0; y + 1 < w; ++y)
        for (uint32_t x = 0; x + 1 < w; ++x)
        {
            // With w = 65 the first cell has a = 0, b = 1, c = 65 and d = 66, giving triangles (0,
            // 65, 1) and (1, 65, 66). They share the edge b-c and wind the same way. The argument
            // counts vertices per side, so 65 gives 64 x 64 cells and 8192 triangles.
            uint32_t a = y * w + x, b = a + 1, c = a + w, d = c + 1;
            indices.insert(indices.end(), { a, c, b, b, c, d });
        }
    dynamic_array<uint32_t> strip;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(Stripify(indices.data(), uint32_t(indices.size()), strip));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(indices.size() / 3));
}
BENCHMARK(BM_StripifyGrid)->Arg(65);
}

BENCHMARK_MAIN();
