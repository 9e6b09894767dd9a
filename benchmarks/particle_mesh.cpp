// Mesh particles: WriteSingleMeshParticles for 10,000 particles of a 24-vertex mesh (positions,
// normals, one UV set; the 44-byte layout), against a plain glm loop that builds each particle's
// matrix and transforms the same vertices into the same layout, in the same run. The counter
// "time_vs_glm" is the writer's time over the loop's (the aim: at most 1.3).
#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Random/Rand.h"
#include "Meshes/Mesh.h"
#include "Particles/ParticleBuffer.h"
#include "Particles/Rendering/MeshParticleGeometry.h"

#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
const int kVertices = 24;

// Input for both benchmarks. The random seed is fixed, so two scenes of the same count hold the
// same mesh, particles, colours and sizes. The destructor releases what the vectors do not own.
struct Scene
{
    SharedMeshData* mesh = nullptr;
    std::vector<uint16_t> indices;
    ParticleBuffer particles;
    ParticleRenderArrays arrays;
    MeshParticleBatchInfo info;
    size_t count = 0;

    explicit Scene(size_t n) : count(n)
    {
        mesh = QORVA_NEW(SharedMeshData, kMemVertexData)(kMemVertexData);
        // One bit per channel, at the position of the channel's number.
        const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);
        mesh->m_VertexData.Resize(kVertices, channels, 0, kVertexStreamsDefault, kDefaultVertexChannelsLayout);
        Rand random(7);
        VertexData& v = mesh->m_VertexData;
        for (int k = 0; k < kVertices; ++k)
        {
            // A vertex is found by byte offset, channel start plus stride times k, so this works
            // for whatever layout Resize chose.
            float* p = reinterpret_cast<float*>(v.GetChannelPointer(kShaderChannelVertex) + size_t(v.GetChannelStride(kShaderChannelVertex)) * k);
            float* nn = reinterpret_cast<float*>(v.GetChannelPointer(kShaderChannelNormal) + size_t(v.GetChannelStride(kShaderChannelNormal)) * k);
            float* uv = reinterpret_cast<float*>(v.GetChannelPointer(kShaderChannelTexCoord0) + size_t(v.GetChannelStride(kShaderChannelTexCoord0)) * k);
            for (int a = 0; a < 3; ++a)
            {
                // The normals are not unit length; that does not matter here, as the plain loop
                // only rotates them.
                p[a] = random.GetSignedFloat();
                nn[a] = random.GetSignedFloat();
            }
            uv[0] = random.GetFloat();
            uv[1] = random.GetFloat();
        }
        // Twelve triangles, 36 indices. Each starts two vertices after the last, and the remainder
        // wraps the end: t = 11 gives 22, 23, 0.
        for (int t = 0; t < 12; ++t)
            for (int c = 0; c < 3; ++c)
                indices.push_back(uint16_t((2 * t + c) % kVertices));
        SharedMeshData* meshes[1] = {mesh};
        // Points into a member vector that is not changed afterwards, so the address stays valid
        // for the scene's life.
        const uint16_t* lists[1] = {indices.data()};
        const int32_t counts[1] = {int32_t(indices.size())};
        InitMeshParticleLayout(info, meshes, lists, counts, 1);
        // Set before storage is reserved, so the axis channels that the plain loop reads are there
        // when the buffer is sized and filled.
        particles.SetUsesAxisOfRotation();
        // Room for at least four more than n, in blocks of 64: 10,000 becomes 10,048.
        particles.Reserve(RoundUpToMultiple(n + 4, 64));
        particles.Resize(n);
        // Fills up to the next multiple of four, so a last partial group of four holds defined
        // values: 10,001 particles would fill 10,004 entries. The reserve above covers the extra
        // ones.
        for (int c = 0; c < kParticleFloatChannelCount; ++c)
            if (particles.IsChannelPresent(c))
                for (size_t i = 0; i < RoundUpToMultiple(n, 4); ++i)
                    particles.Channel(c)[i] = random.GetSignedFloat() * 4.0f;
        arrays.Init(uint32_t(n), false, false);
        for (size_t i = 0; i < n; ++i)
        {
            arrays.colors[i] = random.Get();
            // Sizes run from 0.5 to 1.5, so no particle collapses to nothing.
            arrays.sizeX[i] = 0.5f + random.GetFloat();
        }
        // Comes last because the plan is made from the layout and the filled particle buffer.
        PlanMeshParticleBatches(info, particles);
    }
    ~Scene()
    {
        arrays.Free();
        ReleaseMeshParticleBatchInfo(info);
        mesh->Release();
    }
};

size_t ParticleCount() { return size_t(SmokeSize(10000, 100)); }

void BM_GlmMeshParticleLoop_10k(benchmark::State& state)
{
    Scene scene(ParticleCount());
    const VertexData& v = scene.mesh->m_VertexData;
    const uint8_t* positions = v.GetChannelPointer(kShaderChannelVertex);
    const uint8_t* normals = v.GetChannelPointer(kShaderChannelNormal);
    const uint8_t* uvs = v.GetChannelPointer(kShaderChannelTexCoord0);
    // This one stride is also used for normals and UVs, which relies on the three channels being
    // interleaved in a single stream.
    const size_t stride = v.GetChannelStride(kShaderChannelVertex);
    // Sized for all particles: 44 bytes by 24 vertices by 10,000 is 10.56 MB. Allocated before
    // timing starts.
    std::vector<uint8_t> out(size_t(scene.info.stride) * kVertices * scene.count);
    std::vector<uint16_t> indices(scene.indices.size() * scene.count);
    const ParticleBuffer& b = scene.particles;
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        uint8_t* o = out.data();
        uint16_t* ix = indices.data();
        uint32_t base = 0;
        for (size_t i = 0; i < scene.count; ++i)
        {
            glm::vec3 axis(b.Channel(kParticleAxisOfRotationX)[i], b.Channel(kParticleAxisOfRotationY)[i], b.Channel(kParticleAxisOfRotationZ)[i]);
            const float length = glm::length(axis);
            // An axis of nearly zero length cannot be normalised, so it falls back to straight up.
            axis = length > 0.00001f ? axis / length : glm::vec3(0, 1, 0);
            const glm::quat q = glm::angleAxis(b.Channel(kParticleRotationZ)[i], axis);
            const glm::mat3 r = glm::mat3_cast(q);
            const float s = scene.arrays.sizeX[i];
            // Scale goes into the position matrix only; normals use the pure rotation, so size
            // does not change their length.
            const glm::mat3 rs = r * s;
            const glm::vec3 p(b.Channel(kParticlePositionX)[i], b.Channel(kParticlePositionY)[i], b.Channel(kParticlePositionZ)[i]);
            const uint32_t c = scene.arrays.colors[i];
            // Restarts the numbering before indices outgrow 16 bits. The base rises by 24, so
            // 2,730 particles use indices up to 65,519; the next would begin at 65,520 and starts
            // from 0 instead. The vertex output itself keeps advancing.
            if (base + kVertices > 65534)
                base = 0;
            for (int k = 0; k < kVertices; ++k)
            {
                const glm::vec3 vp = glm::make_vec3(reinterpret_cast<const float*>(positions + stride * size_t(k)));
                const glm::vec3 vn = glm::make_vec3(reinterpret_cast<const float*>(normals + stride * size_t(k)));
                const glm::vec3 wp = rs * vp + p, wn = r * vn;
                // Field offsets in the output vertex: position 0, normal 12, colour 24, UV 28. The
                // pointer then moves on by the full stride.
                std::memcpy(o, &wp, 12);
                std::memcpy(o + 12, &wn, 12);
                uint8_t* col = o + 24;
                // A tint by the neutral factor 256, which costs the work of a tint but keeps the
                // value: 200 * 256 >> 8 is 200.
                for (int a = 0; a < 4; ++a)
                    col[a] = uint8_t((256u * ((c >> (8 * a)) & 255u)) >> 8);
                std::memcpy(o + 28, uvs + stride * size_t(k), 8);
                o += scene.info.stride;
            }
            for (uint16_t index : scene.indices)
                *ix++ = uint16_t(index + base);
            base += kVertices;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Frames per unit of time, kept for the writer's benchmark, which has to run after this one.
    RecordBenchmarkRate("glm", clock.Rate(double(state.iterations())));
}

void BM_WriteSingleMeshParticles_10k(benchmark::State& state)
{
    Scene scene(ParticleCount());
    std::vector<uint8_t> out(size_t(scene.info.stride) * kVertices * scene.count);
    std::vector<uint16_t> indices(scene.indices.size() * scene.count);
    ParticleRenderParams params;
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        // Gets buffers of the same size as the plain loop's and writes indices as well as
        // vertices.
        WriteSingleMeshParticles(scene.info, params, scene.particles, scene.arrays, Vector3f(0, 0, 0), out.data(), indices.data(), true);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    RecordBenchmarkRate("writer", clock.Rate(double(state.iterations())));
    // Loop rate over writer rate equals writer time over loop time: 500 and 400 frames a second
    // give 1.25, within the aim.
    ReportBenchmarkRatio(state, "time_vs_glm", "glm", "writer");
}
}  // namespace

// Registration order matters: the loop's rate must exist when the writer reports its ratio.
BENCHMARK(BM_GlmMeshParticleLoop_10k)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WriteSingleMeshParticles_10k)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_MAIN();
