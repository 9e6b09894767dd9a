// Vertex data work against its anchors in the same run (compare the bytes_per_second of each pair):
// - VertexData::Resize moving 65,535 vertices of 52 bytes (position, normal, colour, uv0, tangent)
//   between the single-stream and the split layout, against a memcpy of the same bytes;
// - Float16 to Float conversion of 65,535 four-component channels (ConvertVertexChannel), against
//   a memcpy of the output's bytes;
// - TransformVertices of 65,536 vertices with position, normal and tangent (40 bytes out each),
//   against a memcpy of its output's bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/TransformVertices.h"
#include "Meshes/VertexData.h"

namespace
{
const uint32_t kVertices = 65535;
// These channels add up to the 52 bytes used in the byte counts below: position 12, normal 12,
// colour 4, uv0 8 and tangent 16. Adding or removing a channel means changing that number in both
// the resize benchmark and its memcpy anchor.
const uint32_t kChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor) |
                           (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTangent);

// BENCHMARK_MAIN leaves no place for set-up, so the benchmark that needs the manager asks for it.
// The function-local static runs the lambda once, however many times the benchmark function is
// entered.
void EnsureMemoryManager()
{
    static bool initialized = [] {
        InitializeMemoryManager();
        return true;
    }();
    (void)initialized;
}

void ResizeBetweenLayouts(benchmark::State& state)
{
    EnsureMemoryManager();
    VertexData data;
    data.Resize(kVertices, kChannels, 0, kVertexStreamsDefault, kDefaultVertexChannelsLayout);
    std::mt19937 random(7);
    for (uint32_t i = 0; i < data.GetDataSize(); ++i)
        data.GetDataPtr()[i] = uint8_t(random());
    bool split = false;
    for (auto _ : state)
    {
        // Flipping the layout makes each resize a real conversion; asking twice for the same one
        // would leave nothing to rearrange. The first timed pass goes to the split layout, and the
        // result averages both directions.
        split = !split;
        data.Resize(kVertices, 0, 0, split ? kVertexStreamsSkinnedHotColdSplit : kVertexStreamsDefault,
                    kDefaultVertexChannelsLayout);
        benchmark::DoNotOptimize(data.GetDataPtr());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kVertices) * 52);
}

void CopySameBytes(benchmark::State& state)
{
    // Filling both vectors here also touches their memory before timing, so the copy does not pay
    // for first-use page faults.
    std::vector<uint8_t> source(size_t(kVertices) * 52, 3), destination(size_t(kVertices) * 52);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(source.size()));
}

void ConvertHalfToFloat(benchmark::State& state)
{
    std::vector<uint16_t> halves(size_t(kVertices) * 4);
    std::mt19937 random(11);
    // The mask clears bit 10, the lowest of the five exponent bits. The exponent can then never be
    // all ones, so no infinity or NaN reaches the conversion.
    for (uint16_t& h : halves)
        h = uint16_t(random() & 0x7BFF);  // finite values of either sign
    std::vector<float> floats(halves.size());
    for (auto _ : state)
    {
        // Both sides are tightly packed: four halves make a stride of 8 bytes, and four floats
        // make 16.
        ConvertVertexChannel(kVertices, reinterpret_cast<const uint8_t*>(halves.data()), 8, kVertexFormatFloat16, 4,
                             reinterpret_cast<uint8_t*>(floats.data()), 16, kVertexFormatFloat, 4, 0.0f);
        benchmark::DoNotOptimize(floats.data());
    }
    // Counts the bytes written and not those read, 65,535 x 16 = 1,048,560 per iteration, which
    // matches what CopyFloatBytes moves.
    state.SetBytesProcessed(state.iterations() * int64_t(floats.size() * sizeof(float)));
}

void CopyFloatBytes(benchmark::State& state)
{
    std::vector<float> source(size_t(kVertices) * 4, 1.0f), destination(source.size());
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), source.size() * sizeof(float));
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(source.size() * sizeof(float)));
}
}  // namespace

const uint32_t kKernelVertices = 65536;
const uint32_t kKernelStride = 40;  // position, normal, tangent

// Gives 65,536 x 40 / 4 = 655,360 floats, ten for each interleaved vertex. The seed is fixed, so
// the transform and its memcpy anchor read the same data.
std::vector<float> KernelSource()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> floats(size_t(kKernelVertices) * kKernelStride / 4);
    for (float& f : floats)
        f = value(random);
    return floats;
}

void TransformPositionNormalTangent(benchmark::State& state)
{
    const std::vector<float> source = KernelSource();
    std::vector<uint8_t> out(size_t(kKernelVertices) * kKernelStride);
    Matrix4x4f matrix(Matrix4x4f::kIdentity);
    // The two axes have unit length and are at right angles, since 0.8 x -0.6 + 0.6 x 0.8 = 0.
    // Together they turn by about 37 degrees around z, so the matrix rotates and moves but does
    // not scale.
    matrix.SetAxisX(Vector3f(0.8f, 0.6f, 0));
    matrix.SetAxisY(Vector3f(-0.6f, 0.8f, 0));
    matrix.SetPosition(Vector3f(3, 4, 5));
    for (auto _ : state)
    {
        // The 12 and 24 are the byte offsets of the normal and the tangent within a 40-byte
        // vertex. They follow from a 12-byte position and a 12-byte normal and must change along
        // with kKernelStride.
        TransformVertices(out.data(), matrix, kKernelVertices, source.data(), 12, 24, kKernelStride, nullptr, 0, 0, 0);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

void CopyTransformOutputBytes(benchmark::State& state)
{
    const std::vector<float> source = KernelSource();
    std::vector<uint8_t> out(size_t(kKernelVertices) * kKernelStride);
    for (auto _ : state)
    {
        // Reads out.size() bytes from the source, which is in bounds because both hold 65,536 x 40
        // = 2,621,440 bytes. Changing the size of one without the other would break that.
        std::memcpy(out.data(), source.data(), out.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

BENCHMARK(ResizeBetweenLayouts);
BENCHMARK(CopySameBytes);
BENCHMARK(ConvertHalfToFloat);
BENCHMARK(CopyFloatBytes);
BENCHMARK(TransformPositionNormalTangent);
BENCHMARK(CopyTransformOutputBytes);
BENCHMARK_MAIN();
