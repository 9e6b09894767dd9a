// Draws on the Direct3D 11 device over the in-memory Direct3D 11: 10,000 draws of one mesh, each with
// its own object matrix, the material (a colour in "$Globals") changing every 10 draws, through the
// device (programs set with their parameter streams, the flush writing the built-in mvp, DrawBuffers)
// against the anchor in the same run: the same runtime calls issued directly, only what changes (the
// per-draw buffer mapped and drawn; the colour buffer mapped at a material change).
// Counters: time_ratio (device time over direct time; aim at most 2), draw_calls_per_draw and
// maps_per_draw (the runtime calls each side made a draw).

#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/TextureIdMap.h"
#include "GfxDevice/d3d11/D3D11BuiltinPrograms.h"
#include "GfxDevice/d3d11/D3D11Context.h"
#include "GfxDevice/d3d11/D3D11GfxDevice.h"
#include "GfxDevice/d3d11/D3D11Programs.h"
#include "Math/Matrix4x4.h"
#include "Platform/Direct3D11/D3D11StandIn.h"

#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
const int kMaterialRun = 10;

int Draws()
{
    return static_cast<int>(SmokeSize(10000, 100));
}

void AppendWord(std::vector<uint8_t>& out, uint32_t word)
{
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(&word), reinterpret_cast<const uint8_t*>(&word) + 4);
}

// The serialized program: the 6-byte header, then the container.
std::vector<uint8_t> Serialized(const char* name)
{
    const D3D11BuiltinProgram* program = FindD3D11BuiltinProgram(name);
    std::vector<uint8_t> data = {1, 0, 1, 0, 0, 0};
    data.resize(6 + program->size);
    std::memcpy(data.data() + 6, program->bytes, program->size);
    return data;
}

struct Setup
{
    D3D11GfxDevice* device = nullptr;
    D3D11ShaderProgram* vertex = nullptr;
    D3D11ShaderProgram* pixel = nullptr;
    GpuProgramParameters vertexParams, pixelParams;
    std::vector<uint8_t> vertexStream;
    std::vector<std::vector<uint8_t>> pixelStreams;  // one a material
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    std::vector<Matrix4x4f> worlds;
    int perDrawName = 0, globalsName = 0;

    Setup()
    {
        static const char* kArgs[] = {"", "bench_d3d11_draws"};
        SetupARGV(2, kArgs);
        RegisterD3D11StandIn();
        if (!TextureIdMap::IsInitialized())
            TextureIdMap::Initialize();
        device = static_cast<D3D11GfxDevice*>(D3D11CreateGfxDevice());
        if (device == nullptr)
            return;
        CreateGpuProgramOutput output;
        const std::vector<uint8_t> vs = Serialized("blit_vs"), ps = Serialized("blit_ps");
        vertex = static_cast<D3D11ShaderProgram*>(CreateD3D11GpuProgram(15, vs.data(), static_cast<uint32_t>(vs.size()), output));
        pixel = static_cast<D3D11ShaderProgram*>(CreateD3D11GpuProgram(17, ps.data(), static_cast<uint32_t>(ps.size()), output));
        // The vertex program's built-in mvp in "BenchPerDraw"; the pixel program's "_Color" in "$Globals".
        perDrawName = Tinctor::FastPropertyName("BenchPerDraw").index;
        globalsName = Tinctor::FastPropertyName("$Globals").index;
        device->CreateConstantBuffer(perDrawName, 64, nullptr);
        device->CreateConstantBuffer(globalsName, 16, nullptr);
        const int perDraw = vertexParams.AddConstantBuffer(perDrawName, 64, nullptr, 0);
        vertexParams.AddMatrixParam("glstate_matrix_mvp", Tinctor::FastPropertyName("glstate_matrix_mvp").index, 0, 0, 0, 4, 4, perDraw, 0,
                                    nullptr);
        vertexParams.CalculateValuesSize();
        for (uint32_t w : {0xFFFFu, 0xFFFFu, 0u, 0xFFFFFFFFu})
            AppendWord(vertexStream, w);
        const int globals = pixelParams.AddConstantBuffer(globalsName, 16, nullptr, 0);
        pixelParams.AddValueParam(Tinctor::FastPropertyName("_Color").index, 0, 0, 0, 4, globals, nullptr);
        pixelParams.CalculateValuesSize();
        for (int m = 0; m < Draws() / kMaterialRun + 1; ++m)
        {
            std::vector<uint8_t> stream;
            AppendWord(stream, 0xFFFF);
            AppendWord(stream, 1u << 16);
            const float colour[4] = {m * 0.001f, 0.5f, 0.25f, 1.0f};
            for (float c : colour)
            {
                uint32_t bits;
                std::memcpy(&bits, &c, 4);
                AppendWord(stream, bits);
            }
            for (uint32_t w : {0xFFFFu, 0u, 0xFFFFFFFFu})
                AppendWord(stream, w);
            pixelStreams.push_back(stream);
        }
        // One quad: positions and texture coordinates, six 16-bit indices.
        const float quad[4][5] = {{-1, -1, 0, 0, 0}, {-1, 1, 0, 0, 1}, {1, 1, 0, 1, 1}, {1, -1, 0, 1, 0}};
        const uint16_t quadIndices[6] = {0, 1, 2, 0, 2, 3};
        vertices = device->CreateVertexBuffer();
        device->UpdateBuffer(vertices, 0, 0, sizeof(quad), quad, 0);
        indices = device->CreateIndexBuffer();
        device->UpdateBuffer(indices, 0, 0, sizeof(quadIndices), quadIndices, 0);
        VertexChannelsLayout layout{};
        layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
        layout.channels[kShaderChannelTexCoord0] = {0, 12, 0, 2};
        declaration = device->GetVertexDeclaration(layout);
        worlds.resize(static_cast<size_t>(Draws()));
        for (size_t i = 0; i < worlds.size(); ++i)
        {
            worlds[i].SetIdentity();
            worlds[i].GetPtr()[12] = static_cast<float>(i % 100) * 0.01f;
        }
        Matrix4x4f view, projection;
        view.SetIdentity();
        projection.SetIdentity();
        device->SetViewMatrix(view);
        device->SetProjectionMatrix(projection);
    }
    ~Setup()
    {
        if (device == nullptr)
            return;
        device->DeleteBuffer(vertices);
        device->DeleteBuffer(indices);
        device->DestroyGpuProgram(vertex);
        device->DestroyGpuProgram(pixel);
        QORVA_DELETE(device, kMemGfxDevice);
    }
};

// The runtime's draw and map calls per draw of the loop (both sides must make the same work).
void ReportCalls(benchmark::State& state, int drawCallsBefore, int mapsBefore)
{
    const double draws = static_cast<double>(state.iterations()) * Draws();
    state.counters["draw_calls_per_draw"] = (CountD3D11StandInCalls("DrawIndexed") - drawCallsBefore) / draws;
    state.counters["maps_per_draw"] = (CountD3D11StandInCalls("Map") - mapsBefore) / draws;
}

Setup& GetSetup()
{
    static Setup setup;
    return setup;
}

// The draws as the runtime gets them with nothing in between: shaders, layout, buffers and slots set
// once; per draw the object's mvp mapped into its buffer and one indexed draw; the colour buffer
// mapped at each material change.
void BM_DirectCalls(benchmark::State& state)
{
    Setup& s = GetSetup();
    if (s.device == nullptr || s.vertex == nullptr || s.pixel == nullptr)
        return state.SkipWithError("no Direct3D 11 device or programs");
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    const D3D11ConstantBuffer* perDraw = s.device->GetConstantBuffers().Find(s.perDrawName, 64);
    const D3D11ConstantBuffer* globals = s.device->GetConstantBuffers().Find(s.globalsName, 16);
    ID3D11Buffer* perDrawBuffer = perDraw->buffer;
    ID3D11Buffer* globalsBuffer = globals->buffer;
    ID3D11Buffer* vertexBuffer = static_cast<D3D11GfxBuffer*>(s.vertices)->buffer;
    ID3D11Buffer* indexBuffer = static_cast<D3D11GfxBuffer*>(s.indices)->buffer;
    ID3D11InputLayout* layout = s.device->GetInputLayoutCache().GetInputLayout(reinterpret_cast<D3D11VertexDeclaration*>(s.declaration),
                                                                               static_cast<D3D11VertexShaderProgram*>(s.vertex)->inputSignature,
                                                                               false, 0);
    const int draws = Draws();
    // Each side starts from an empty runtime log, so that both pay the same for its draw records.
    ResetD3D11StandInLog();
    const int drawCalls = CountD3D11StandInCalls("DrawIndexed"), maps = CountD3D11StandInCalls("Map");
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        context->SetShader(0, s.vertex->shader);
        context->SetShader(1, s.pixel->shader);
        context->IASetInputLayout(layout);
        const UINT stride = 20, offset = 0;
        context->IASetVertexBuffers(0, 1, &vertexBuffer, &stride, &offset);
        context->IASetIndexBuffer(indexBuffer, static_cast<DXGI_FORMAT>(57), 0);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        context->SetConstantBuffers(0, 0, 1, &perDrawBuffer);
        context->SetConstantBuffers(1, 0, 1, &globalsBuffer);
        for (int i = 0; i < draws; ++i)
        {
            D3D11_MAPPED_SUBRESOURCE mapped{};
            if (i % kMaterialRun == 0 && context->Map(globalsBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped) >= 0)
            {
                std::memcpy(mapped.pData, s.pixelStreams[static_cast<size_t>(i / kMaterialRun)].data() + 8, 16);
                context->Unmap(globalsBuffer, 0);
            }
            if (context->Map(perDrawBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped) >= 0)
            {
                std::memcpy(mapped.pData, s.worlds[static_cast<size_t>(i)].GetPtr(), 64);
                context->Unmap(perDrawBuffer, 0);
            }
            context->DrawIndexed(6, 0, 0);
        }
        benchmark::ClobberMemory();
    }
    RecordBenchmarkRate("direct", clock.Rate(static_cast<double>(state.iterations())));
    ReportCalls(state, drawCalls, maps);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * draws);
}
BENCHMARK(BM_DirectCalls)->Unit(benchmark::kMillisecond);

void BM_ThroughTheDevice(benchmark::State& state)
{
    Setup& s = GetSetup();
    if (s.device == nullptr || s.vertex == nullptr || s.pixel == nullptr)
        return state.SkipWithError("no Direct3D 11 device or programs");
    GfxDevice& device = *s.device;
    GpuProgram* programs[kShaderTypeCount] = {nullptr, s.vertex, s.pixel};
    const GpuProgramParameters* blocks[kShaderTypeCount] = {nullptr, &s.vertexParams, &s.pixelParams};
    VertexStreamSource stream{};
    stream.buffer = s.vertices;
    stream.stride = 20;
    const DrawBuffersRange range = {kPrimitiveTriangles, 0, 6, 0, 0, 4, 0};
    ChannelAssigns channels;
    const int draws = Draws();
    // Each side starts from an empty runtime log, so that both pay the same for its draw records.
    ResetD3D11StandInLog();
    const int drawCalls = CountD3D11StandInCalls("DrawIndexed"), maps = CountD3D11StandInCalls("Map");
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        for (int i = 0; i < draws; ++i)
        {
            if (i % kMaterialRun == 0)
            {
                const uint8_t* streams[kShaderTypeCount] = {nullptr, s.vertexStream.data(),
                                                            s.pixelStreams[static_cast<size_t>(i / kMaterialRun)].data()};
                s.device->SetShaderPrograms(programs, blocks, streams);
            }
            device.SetWorldMatrix(s.worlds[static_cast<size_t>(i)]);
            device.DrawBuffers(s.indices, &stream, 1, &range, 1, s.declaration, channels);
        }
        benchmark::ClobberMemory();
    }
    RecordBenchmarkRate("device", clock.Rate(static_cast<double>(state.iterations())));
    ReportCalls(state, drawCalls, maps);
    ReportBenchmarkRatio(state, "time_ratio", "direct", "device");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * draws);
}
BENCHMARK(BM_ThroughTheDevice)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv)
{
    InitializeMemoryManager();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
