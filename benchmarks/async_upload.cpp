// Streamed textures: 50 textures of 1 MB (512 × 512 RGBA32) whose pixels lie in one resource file,
// queued as the loading thread queues them and finished by per-frame upload steps with a 2 ms slice
// and a 4 MB ring, on a device whose upload copies the bytes into its own texture memory. Anchor in
// the same run: memcpy of the same 50 MB (compare the bytes_per_second of the two). The streamed
// run also reports its longest frame step (max_step_ms) against the slice plus the longest single
// upload (slice_plus_upload_ms).

#include "Files/FileSystem/FileSystem.h"
#include "Foundation/AsyncIO/AsyncReadManager.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Foundation/Time/Timer.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/NullGfxDevice.h"
#include "Objects/BaseClasses/Object.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Textures/AsyncUploadManager.h"
#include "Textures/Texture2D.h"
#include "Textures/TextureClasses.h"

#include "BenchmarkSmoke.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace
{
const int kSide = 512;
const size_t kTextureBytes = size_t(kSide) * kSide * 4;

// The device's upload: the pixels are copied into the device's own memory, as a driver copies them
// into its staging memory. It remembers the longest single upload.
class CopyingDevice : public NullGfxDevice
{
public:
    void UploadTexture2D(TextureID, TextureDimension, const uint8_t* data, int dataSize, int, int, TextureFormat, int,
                         uint32_t, TextureUsageMode, TextureColorSpace) override
    {
        const uint64_t start = GetHighPrecisionTicks();
        if (m_Memory.size() < static_cast<size_t>(dataSize))
            m_Memory.resize(static_cast<size_t>(dataSize));
        std::memcpy(m_Memory.data(), data, static_cast<size_t>(dataSize));
        benchmark::DoNotOptimize(m_Memory.data());
        longestUploadNs = std::max(longestUploadNs, TicksToNanoseconds(GetHighPrecisionTicks() - start));
    }
    uint64_t longestUploadNs = 0;

private:
    std::vector<uint8_t> m_Memory;
};

void Quality(int& timeSlice, int& bufferSize)
{
    timeSlice = 2;
    bufferSize = 4;
}

struct Environment
{
    int textureCount;
    std::string resourcePath;
    std::vector<dynamic_array<uint8_t>> objects;  // each texture's stored bytes
    std::vector<uint8_t> pixels;
    CopyingDevice device;

    Environment() : textureCount(static_cast<int>(SmokeSize(50, 25)))
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        InitializeMemoryManager();
        Object::StaticInitialize();
        RegisterAllClasses();
        RegisterTextureClasses();
        Object::InitializeAllClasses();
        RegisterObjectsTransferRedirects();
        RegisterBuiltinSafeBinaryReadConverters();
        Object::CallInitializeClass();
        GraphicsCapabilities& caps = GetGraphicsCapabilities();
        caps.npotTextureSupport = 2;
        caps.maxTextureSize = 16384;
        SetMainGfxDevice(&device);
        SetRealGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
        CreateFileSystem();
        CreateAsyncReadManager();
        ConnectAsyncUploadManager();
        SetAsyncUploadQualityFunction(Quality);

        // One resource file of this process with every texture's pixels.
        resourcePath = (std::filesystem::temp_directory_path() / ("qorva_bench_textures_" + std::to_string(getpid()) + ".resS")).string();
        pixels.resize(kTextureBytes * textureCount);
        uint32_t x = 12345;
        for (uint8_t& b : pixels)
        {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = uint8_t(x);
        }
        std::ofstream out(resourcePath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
        out.close();
        // Each texture's stored form, written by the engine's writer: a texture with a stream
        // path writes no pixels of its own.
        for (int i = 0; i < textureCount; ++i)
        {
            Texture2D* source = NewObject<Texture2D>();
            source->Reset();
            source->SetName(("Streamed" + std::to_string(i)).c_str());
            source->InitTexture(kSide, kSide, kTexFormatRGBA32, 0, 1, -1, 0);
            source->SetIsReadable(false);
            StreamingInfo stream;
            stream.offset = static_cast<uint32_t>(kTextureBytes * i);
            stream.size = static_cast<uint32_t>(kTextureBytes);
            stream.path = resourcePath.c_str();
            source->SetStreamData(stream);
            objects.emplace_back(kMemTempAlloc);
            MemoryStreamWriter provider(objects.back());
            StreamedBinaryWrite<false> writer;
            writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
            source->VirtualRedirectTransfer(writer);
            writer.GetCachedWriter().FinishWriting();
            DestroySingleObject(source);
        }
    }
    ~Environment()
    {
        std::remove(resourcePath.c_str());
    }

    Texture2D* Read(int index)
    {
        Texture2D* texture = NewObject<Texture2D>();
        MemoryStreamReader provider(objects[index]);
        StreamedBinaryRead<false> reader;
        reader.Init(0).BeginRead(&provider, 0, objects[index].size());
        texture->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().EndRead();
        return texture;
    }
};

Environment& GetEnvironment()
{
    static Environment environment;
    return environment;
}

void BM_StreamedTexturesThroughFrameSteps(benchmark::State& state)
{
    Environment& env = GetEnvironment();
    std::vector<Texture2D*> textures(env.textureCount);
    double maxStepMs = 0.0;
    env.device.longestUploadNs = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < env.textureCount; ++i)
            textures[i] = env.Read(i);
        state.ResumeTiming();
        for (Texture2D* texture : textures)
            texture->AwakeFromLoadThreaded();
        for (;;)
        {
            bool done = true;
            for (Texture2D* texture : textures)
                done = done && AsyncUploadManager::IsFenceDone(texture->GetAsyncFence());
            if (done)
                break;
            const uint64_t start = GetHighPrecisionTicks();
            ProcessAsyncTextureUploads();
            maxStepMs = std::max(maxStepMs, TicksToNanoseconds(GetHighPrecisionTicks() - start) / 1e6);
        }
        state.PauseTiming();
        for (Texture2D* texture : textures)
            DestroySingleObject(texture);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kTextureBytes) * env.textureCount);
    state.counters["max_step_ms"] = maxStepMs;
    state.counters["slice_plus_upload_ms"] = 2.0 + env.device.longestUploadNs / 1e6;
}

// The anchor: the same bytes copied once.
void BM_MemcpySameBytes(benchmark::State& state)
{
    Environment& env = GetEnvironment();
    std::vector<uint8_t> target(kTextureBytes);
    for (auto _ : state)
    {
        for (int i = 0; i < env.textureCount; ++i)
        {
            std::memcpy(target.data(), env.pixels.data() + kTextureBytes * i, kTextureBytes);
            benchmark::DoNotOptimize(target.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kTextureBytes) * env.textureCount);
}

BENCHMARK(BM_StreamedTexturesThroughFrameSteps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
