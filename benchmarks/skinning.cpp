// CPU skinning of vertices with four bone influences each and position, normal and tangent
// channels (40-byte vertices, 32-byte influence records, 64 bones), in vertices a second, against
// its two anchors in the same run:
//  - a plain scalar loop that blends the four matrices and transforms the three channels one float
//    at a time (what the kernel replaces);
//  - memcpy of the same vertex bytes (the floor: reading the source and writing the destination).
// Each at 4,096 vertices (in cache) and 65,536 vertices (beyond the second-level cache); compare
// items_per_second of the three at the same size.
#include "BenchmarkSmoke.h"

#include <benchmark/benchmark.h>

#include "Foundation/Memory/MemoryManager.h"
#include "Renderers/CpuSkinning.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace
{
const int kBones = 64;
const int kStride = 40;  // position (3 floats), normal (3), tangent (4)
const int kNormalOffset = 12;
const int kTangentOffset = 24;

struct Influence4
{
    float weight[4];
    int32_t index[4];
};
static_assert(sizeof(Influence4) == 32, "four weights, then four indices");

struct SkinningData
{
    std::vector<Matrix4x4f> matrices;
    std::vector<uint8_t> source;
    std::vector<uint8_t> destination;
    std::vector<Influence4> influences;

    explicit SkinningData(int count)
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> value(-2.0f, 2.0f);
        for (int b = 0; b < kBones; ++b)
        {
            Matrix4x4f m;
            for (float& f : m.m_Data)
                f = value(random);
            m.Get(3, 0) = m.Get(3, 1) = m.Get(3, 2) = 0.0f;
            m.Get(3, 3) = 1.0f;
            matrices.push_back(m);
        }
        source.resize(size_t(count) * kStride);
        for (size_t i = 0; i + 4 <= source.size(); i += 4)
        {
            const float f = value(random);
            std::memcpy(&source[i], &f, 4);
        }
        destination = source;
        influences.resize(size_t(count));
        for (Influence4& in : influences)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
            {
                in.weight[k] = float(1 + random() % 100);
                in.index[k] = int32_t(random() % kBones);
                sum += in.weight[k];
            }
            for (float& w : in.weight)
                w /= sum;
        }
    }
};

int VertexCount(const benchmark::State& state) { return int(SmokeSize(state.range(0), 64)); }

void Report(benchmark::State& state, int count)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    state.SetBytesProcessed(int64_t(state.iterations()) * count * kStride);
}

void EngineKernel(benchmark::State& state)
{
    InitializeMemoryManager();
    const int count = VertexCount(state);
    SkinningData data(count);
    SkinMeshInfo* info = SkinMeshInfo::Allocate(kBones, 0, false);
    std::memcpy(info->skinningMatrices, data.matrices.data(), data.matrices.size() * sizeof(Matrix4x4f));
    info->bonesPerVertex = 4;
    info->influences = data.influences.data();
    info->boneCount = kBones;
    info->sourceVertices = data.source.data();
    info->destinationVertices = data.destination.data();
    info->sourceStride = info->destinationStride = kStride;
    info->normalOffset = kNormalOffset;
    info->tangentOffset = kTangentOffset;
    info->hasNormals = 1;
    info->hasTangents = 1;
    info->vertexCount = count;
    for (auto _ : state)
    {
        CpuSkinVertices(*info, data.source.data(), data.destination.data(), count);
        benchmark::ClobberMemory();
    }
    SkinMeshInfo::Release(info);
    Report(state, count);
}

// Column-major 4 x 4 matrices: element (row r, column c) at m[c * 4 + r].
void AnchorScalarLoop(benchmark::State& state)
{
    const int count = VertexCount(state);
    SkinningData data(count);
    const float* matrices = data.matrices[0].m_Data;
    for (auto _ : state)
    {
        const uint8_t* src = data.source.data();
        uint8_t* dst = data.destination.data();
        for (int v = 0; v < count; ++v, src += kStride, dst += kStride)
        {
            const Influence4& in = data.influences[size_t(v)];
            float m[12] = {};
            for (int k = 0; k < 4; ++k)
            {
                const float* bone = matrices + 16 * in.index[k];
                const float w = in.weight[k];
                for (int c = 0; c < 4; ++c)
                    for (int r = 0; r < 3; ++r)
                        m[c * 3 + r] += bone[c * 4 + r] * w;
            }
            float p[3], n[3], t[4];
            std::memcpy(p, src, sizeof(p));
            std::memcpy(n, src + kNormalOffset, sizeof(n));
            std::memcpy(t, src + kTangentOffset, sizeof(t));
            float out[10];
            for (int r = 0; r < 3; ++r)
            {
                out[r] = m[r] * p[0] + m[3 + r] * p[1] + m[6 + r] * p[2] + m[9 + r];
                out[3 + r] = m[r] * n[0] + m[3 + r] * n[1] + m[6 + r] * n[2];
                out[6 + r] = m[r] * t[0] + m[3 + r] * t[1] + m[6 + r] * t[2];
            }
            out[9] = t[3];
            std::memcpy(dst, out, sizeof(out));
        }
        benchmark::ClobberMemory();
    }
    Report(state, count);
}

void AnchorMemcpy(benchmark::State& state)
{
    const int count = VertexCount(state);
    SkinningData data(count);
    for (auto _ : state)
    {
        std::memcpy(data.destination.data(), data.source.data(), data.source.size());
        benchmark::ClobberMemory();
    }
    Report(state, count);
}
}  // namespace

BENCHMARK(EngineKernel)->Arg(4096)->Arg(65536);
BENCHMARK(AnchorScalarLoop)->Arg(4096)->Arg(65536);
BENCHMARK(AnchorMemcpy)->Arg(4096)->Arg(65536);

BENCHMARK_MAIN();
