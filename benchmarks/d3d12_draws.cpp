// Draws on the Direct3D 12 device over vkd3d and lavapipe: 10,000 draws of one quad into a 64 x 64
// render texture, each with its own object matrix (the built-in mvp in a constant buffer of the vertex
// program), the material (a colour in "$Globals") changing every 10 draws and one texture sampled,
// through the device (programs set with their parameter streams, DrawBuffers, then Flush handing the
// list to the queue) against the anchor in the same run: a raw vkd3d loop recording the same draws
// with the device's root signature and pipeline state set once and the descriptor tables copied per
// draw (the mvp and colour written to upload memory, their views and the texture's view copied into a
// shader-visible heap), closed and executed. Only the processor's time up to ExecuteCommandLists is
// measured (the graphics processor's work is waited for outside it).
// Counters: time_ratio (device time over raw time; aim at most 2).

#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/TextureIdMap.h"
#include "GfxDevice/d3d11/D3D11BuiltinPrograms.h"
#include "GfxDevice/d3d12/D3D12Buffer.h"
#include "GfxDevice/d3d12/D3D12Capabilities.h"
#include "GfxDevice/d3d12/D3D12CommandContext.h"
#include "GfxDevice/d3d12/D3D12Context.h"
#include "GfxDevice/d3d12/D3D12GpuProgram.h"
#include "GfxDevice/d3d12/D3D12Textures.h"
#include "GfxDevice/d3d12/GfxDeviceD3D12.h"
#include "Math/Matrix4x4.h"
#include "Platform/DXGI/DXGIStandIn.h"
#include "Platform/DXGI/DXGIVulkan.h"
#include "Platform/Direct3D12/D3D12ModuleRegistration.h"

#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
const int kMaterialRun = 10;
const TextureID kTexture = 77;

int Draws()
{
    return static_cast<int>(SmokeSize(10000, 100));
}

void AppendWord(std::vector<uint8_t>& out, uint32_t word)
{
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(&word), reinterpret_cast<const uint8_t*>(&word) + 4);
}

// The serialized program: the 6-byte header (version; shader-resource, constant-buffer, sampler and
// random-write counts; primitive), then the container.
std::vector<uint8_t> Serialized(const char* name, std::initializer_list<uint8_t> header)
{
    const D3D11BuiltinProgram* program = FindD3D11BuiltinProgram(name);
    std::vector<uint8_t> data(header);
    if (program)
        data.insert(data.end(), program->bytes, program->bytes + program->size);
    return data;
}

struct Setup
{
    GfxDeviceD3D12* device = nullptr;
    GpuProgram* vertex = nullptr;
    GpuProgram* pixel = nullptr;
    GpuProgramParameters vertexParams, pixelParams;
    std::vector<uint8_t> vertexStream;
    std::vector<std::vector<uint8_t>> pixelStreams;  // one a material
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    RenderSurfaceBase* target = nullptr;
    std::vector<Matrix4x4f> worlds;
    // What the device bound, for the raw loop.
    d3d12::ID3D12RootSignature* rootSignature = nullptr;
    d3d12::ID3D12PipelineState* pipelineState = nullptr;
    uint8_t vertexTable = 0, pixelTable = 0, samplerTable = 0;

    Setup()
    {
        setenv("VK_ICD_FILENAMES", QORVA_LAVAPIPE_ICD, 1);
        setenv("VKD3D_DEBUG", "none", 1);
        KeepVulkanDriversLoaded();
        static const char* kArgs[] = {"", "bench_d3d12_draws", "-force-gfx-direct"};
        SetupARGV(3, kArgs);
        RegisterDXGIStandIn();
        RegisterD3D12Module();
        if (!InitializeD3D12())
            return;
        InitD3D12GraphicsCaps(GetGraphicsCapabilities());
        device = QORVA_NEW(GfxDeviceD3D12, kMemGfxDevice)(false);
        if (!device->IsConstructed())
            return;
        const std::vector<uint8_t> vs = Serialized("blit_vs", {1, 0, 1, 0, 0, 0}), ps = Serialized("blit_ps", {1, 1, 1, 1, 0, 0});
        vertex = CreateD3D12GpuProgram(15, vs.data(), vs.size());
        pixel = CreateD3D12GpuProgram(17, ps.data(), ps.size());
        const int perDrawName = Tinctor::FastPropertyName("BenchPerDraw").index;
        const int globalsName = Tinctor::FastPropertyName("$Globals").index;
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
            // The buffer's end, then the texture at t0 with sampler 0, then no compute buffers.
            for (uint32_t w : {0xFFFFu, 1u, 0u, 0u, uint32_t(kTexture), 0xFFFFFFFFu})
                AppendWord(stream, w);
            pixelStreams.push_back(stream);
        }
        const uint8_t texels[16 * 4] = {255, 0, 0, 255, 0, 255, 0, 255};
        device->UploadTexture2D(kTexture, kTexDim2D, texels, sizeof(texels), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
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
        Matrix4x4f identity;
        identity.SetIdentity();
        device->SetViewMatrix(identity);
        device->SetProjectionMatrix(identity);
        target = device->AllocRenderSurface(true);
        target->width = target->height = 64;
        target->samples = 1;
        target->dim = kTexDim2D;
        device->CreateColorRenderSurfacePlatform(target, 0);
        device->SetRenderTargetsFromSurfaces(1, &target, nullptr, 0, -1, 0, 0);
        device->SetViewport(RectInt(0, 0, 64, 64));
        // One draw through the device shows what it binds.
        DrawThroughTheDevice(1);
        D3D12CommandContext* context = device->GetCurrentContext();
        rootSignature = context->Applied().rootSignature;
        pipelineState = context->Applied().pipelineState;
        D3D12RootSignatureKey key{};
        key.cbvCount[0] = 1;
        key.srvCount[1] = key.cbvCount[1] = key.samplerCount[1] = 1;
        if (const D3D12RootSignature* signature = device->GetRootSignature(key))
        {
            vertexTable = GetRootTableIndex(*signature, kD3D12TableResources, 0);
            pixelTable = GetRootTableIndex(*signature, kD3D12TableResources, 1);
            samplerTable = GetRootTableIndex(*signature, kD3D12TableSamplers, 1);
        }
        device->FinishRendering();
        device->AdvanceFrame();
    }
    ~Setup()
    {
        if (device == nullptr)
            return;
        if (device->IsConstructed())
        {
            device->FinishRendering();
            device->DeleteBuffer(vertices);
            device->DeleteBuffer(indices);
            device->DeleteTexture(kTexture);
            device->DestroyRenderSurfacePlatform(target);
            device->DeallocRenderSurface(target);
            device->DestroyGpuProgram(vertex);
            device->DestroyGpuProgram(pixel);
        }
        QORVA_DELETE(device, kMemGfxDevice);
    }

    void DrawThroughTheDevice(int draws)
    {
        GpuProgram* programs[kShaderTypeCount] = {nullptr, vertex, pixel};
        const GpuProgramParameters* blocks[kShaderTypeCount] = {nullptr, &vertexParams, &pixelParams};
        VertexStreamSource stream{};
        stream.buffer = vertices;
        stream.stride = 20;
        const DrawBuffersRange range = {kPrimitiveTriangles, 0, 6, 0, 0, 4, 0};
        ChannelAssigns channels;
        for (int i = 0; i < draws; ++i)
        {
            if (i % kMaterialRun == 0)
            {
                const uint8_t* streams[kShaderTypeCount] = {nullptr, vertexStream.data(), pixelStreams[static_cast<size_t>(i / kMaterialRun)].data()};
                device->SetShadersThreadable(programs, blocks, streams);
            }
            device->SetWorldMatrix(worlds[static_cast<size_t>(i)]);
            device->DrawBuffers(indices, &stream, 1, &range, 1, declaration, channels);
        }
    }
};

Setup& GetSetup()
{
    static Setup setup;
    return setup;
}

bool Ready(const Setup& s)
{
    return s.device && s.device->IsConstructed() && s.rootSignature && s.pipelineState;
}

void BM_RawVkd3dLoop(benchmark::State& state)
{
    Setup& s = GetSetup();
    if (!Ready(s))
        return state.SkipWithError("no Direct3D 12 device on lavapipe");
    d3d12::ID3D12Device* d3d = GetD3D12Device();
    d3d12::ID3D12CommandQueue* queue = GetD3D12DirectQueue();
    const int draws = Draws();
    d3d12::ID3D12CommandAllocator* allocator = nullptr;
    d3d12::ID3D12GraphicsCommandList* list = nullptr;
    d3d12::ID3D12Fence* fence = nullptr;
    d3d12::ID3D12DescriptorHeap *views = nullptr, *samplers = nullptr, *rtvs = nullptr;
    d3d12::ID3D12Resource *upload = nullptr, *target = nullptr;
    const uint32_t viewsPerDraw = 3;
    d3d12::D3D12_DESCRIPTOR_HEAP_DESC viewHeap{d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, uint32_t(draws) * viewsPerDraw,
                                               d3d12::D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
    d3d12::D3D12_DESCRIPTOR_HEAP_DESC samplerHeap{d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, 1, d3d12::D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
    d3d12::D3D12_DESCRIPTOR_HEAP_DESC rtvHeap{d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1, d3d12::D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    const uint64_t uploadSize = uint64_t(draws) * 512;
    const d3d12::D3D12_HEAP_PROPERTIES uploadHeap = MakeD3D12HeapProperties(d3d12::D3D12_HEAP_TYPE_UPLOAD);
    const d3d12::D3D12_RESOURCE_DESC uploadDesc = MakeD3D12BufferDesc(uploadSize);
    const d3d12::D3D12_HEAP_PROPERTIES defaultHeap = MakeD3D12HeapProperties(d3d12::D3D12_HEAP_TYPE_DEFAULT);
    d3d12::D3D12_RESOURCE_DESC targetDesc{};
    targetDesc.Dimension = d3d12::D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    targetDesc.Width = targetDesc.Height = 64;
    targetDesc.DepthOrArraySize = targetDesc.MipLevels = 1;
    targetDesc.Format = d3d12::DXGI_FORMAT_R8G8B8A8_UNORM;
    targetDesc.SampleDesc.Count = 1;
    targetDesc.Flags = d3d12::D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    const bool made =
        d3d->CreateCommandAllocator(d3d12::D3D12_COMMAND_LIST_TYPE_DIRECT, d3d12::IIDOf<d3d12::ID3D12CommandAllocator>(), reinterpret_cast<void**>(&allocator)) >= 0 &&
        d3d->CreateCommandList(0, d3d12::D3D12_COMMAND_LIST_TYPE_DIRECT, allocator, nullptr, d3d12::IIDOf<d3d12::ID3D12GraphicsCommandList>(),
                               reinterpret_cast<void**>(&list)) >= 0 &&
        d3d->CreateFence(0, d3d12::D3D12_FENCE_FLAG_NONE, d3d12::IIDOf<d3d12::ID3D12Fence>(), reinterpret_cast<void**>(&fence)) >= 0 &&
        d3d->CreateDescriptorHeap(&viewHeap, d3d12::IIDOf<d3d12::ID3D12DescriptorHeap>(), reinterpret_cast<void**>(&views)) >= 0 &&
        d3d->CreateDescriptorHeap(&samplerHeap, d3d12::IIDOf<d3d12::ID3D12DescriptorHeap>(), reinterpret_cast<void**>(&samplers)) >= 0 &&
        d3d->CreateDescriptorHeap(&rtvHeap, d3d12::IIDOf<d3d12::ID3D12DescriptorHeap>(), reinterpret_cast<void**>(&rtvs)) >= 0 &&
        d3d->CreateCommittedResource(&uploadHeap, d3d12::D3D12_HEAP_FLAG_NONE, &uploadDesc, d3d12::D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
                                     d3d12::IIDOf<d3d12::ID3D12Resource>(), reinterpret_cast<void**>(&upload)) >= 0 &&
        d3d->CreateCommittedResource(&defaultHeap, d3d12::D3D12_HEAP_FLAG_NONE, &targetDesc, d3d12::D3D12_RESOURCE_STATE_RENDER_TARGET, nullptr,
                                     d3d12::IIDOf<d3d12::ID3D12Resource>(), reinterpret_cast<void**>(&target)) >= 0;
    uint8_t* mapped = nullptr;
    if (!made || upload->Map(0, nullptr, reinterpret_cast<void**>(&mapped)) < 0 || mapped == nullptr)
        state.SkipWithError("raw objects could not be made");
    else
    {
        list->Close();
        const d3d12::D3D12_CPU_DESCRIPTOR_HANDLE rtv = rtvs->GetCPUDescriptorHandleForHeapStart();
        d3d->CreateRenderTargetView(target, nullptr, rtv);
        d3d->CopyDescriptorsSimple(1, samplers->GetCPUDescriptorHandleForHeapStart(), GetD3D12DefaultSampler().cpu,
                                   d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
        const D3D12TextureRecord* texture = QueryTextureRecordD3D12(kTexture);
        d3d12::ID3D12Resource* vertexBuffer = static_cast<D3D12Buffer*>(s.vertices)->GetResource();
        d3d12::ID3D12Resource* indexBuffer = static_cast<D3D12Buffer*>(s.indices)->GetResource();
        const uint32_t increment = d3d->GetDescriptorHandleIncrementSize(d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
        const d3d12::D3D12_CPU_DESCRIPTOR_HANDLE cpuStart = views->GetCPUDescriptorHandleForHeapStart();
        const d3d12::D3D12_GPU_DESCRIPTOR_HANDLE gpuStart = views->GetGPUDescriptorHandleForHeapStart();
        const uint64_t uploadAddress = upload->GetGPUVirtualAddress();
        double seconds = 0;
        uint64_t fenceValue = 0;
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            allocator->Reset();
            list->Reset(allocator, s.pipelineState);
            d3d12::ID3D12DescriptorHeap* heaps[2] = {views, samplers};
            list->SetDescriptorHeaps(2, heaps);
            list->SetGraphicsRootSignature(s.rootSignature);
            list->OMSetRenderTargets(1, &rtv, FALSE, nullptr);
            const d3d12::D3D12_VIEWPORT viewport{0, 0, 64, 64, 0, 1};
            const d3d12::D3D12_RECT scissor{0, 0, 64, 64};
            list->RSSetViewports(1, &viewport);
            list->RSSetScissorRects(1, &scissor);
            const d3d12::D3D12_VERTEX_BUFFER_VIEW vertexView{vertexBuffer->GetGPUVirtualAddress(), 80, 20};
            const d3d12::D3D12_INDEX_BUFFER_VIEW indexView{indexBuffer->GetGPUVirtualAddress(), 12, d3d12::DXGI_FORMAT_R16_UINT};
            list->IASetVertexBuffers(0, 1, &vertexView);
            list->IASetIndexBuffer(&indexView);
            list->IASetPrimitiveTopology(d3d12::D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
            list->SetGraphicsRootDescriptorTable(s.samplerTable, samplers->GetGPUDescriptorHandleForHeapStart());
            uint64_t colourAddress = 0;
            for (int i = 0; i < draws; ++i)
            {
                // The mvp (and, at a material change, the colour) in upload memory, 256 bytes apart.
                const uint64_t offset = uint64_t(i) * 512;
                std::memcpy(mapped + offset, s.worlds[static_cast<size_t>(i)].GetPtr(), 64);
                if (i % kMaterialRun == 0)
                {
                    std::memcpy(mapped + offset + 256, s.pixelStreams[static_cast<size_t>(i / kMaterialRun)].data() + 8, 16);
                    colourAddress = uploadAddress + offset + 256;
                }
                // The vertex table (its buffer), then the pixel table (the texture's view, its buffer).
                const size_t slot = size_t(i) * viewsPerDraw;
                const d3d12::D3D12_CONSTANT_BUFFER_VIEW_DESC mvp{uploadAddress + offset, 256};
                d3d->CreateConstantBufferView(&mvp, {cpuStart.ptr + slot * increment});
                d3d->CopyDescriptorsSimple(1, {cpuStart.ptr + (slot + 1) * increment}, texture->view.cpu, d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
                const d3d12::D3D12_CONSTANT_BUFFER_VIEW_DESC colour{colourAddress, 256};
                d3d->CreateConstantBufferView(&colour, {cpuStart.ptr + (slot + 2) * increment});
                list->SetGraphicsRootDescriptorTable(s.vertexTable, {gpuStart.ptr + slot * increment});
                list->SetGraphicsRootDescriptorTable(s.pixelTable, {gpuStart.ptr + (slot + 1) * increment});
                list->DrawIndexedInstanced(6, 1, 0, 0, 0);
            }
            list->Close();
            d3d12::ID3D12CommandList* lists[1] = {list};
            queue->ExecuteCommandLists(1, lists);
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            seconds += elapsed;
            state.SetIterationTime(elapsed);
            queue->Signal(fence, ++fenceValue);
            while (fence->GetCompletedValue() < fenceValue)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        RecordBenchmarkRate("raw", seconds > 0 ? double(state.iterations()) / seconds : 0.0);
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * draws);
    }
    D3D12SafeRelease(list);
    D3D12SafeRelease(allocator);
    D3D12SafeRelease(fence);
    D3D12SafeRelease(views);
    D3D12SafeRelease(samplers);
    D3D12SafeRelease(rtvs);
    D3D12SafeRelease(upload);
    D3D12SafeRelease(target);
}
BENCHMARK(BM_RawVkd3dLoop)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ThroughTheDevice(benchmark::State& state)
{
    Setup& s = GetSetup();
    if (!Ready(s))
        return state.SkipWithError("no Direct3D 12 device on lavapipe");
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        s.DrawThroughTheDevice(Draws());
        s.device->Flush();
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += elapsed;
        state.SetIterationTime(elapsed);
        s.device->FinishRendering();
        s.device->AdvanceFrame();
    }
    RecordBenchmarkRate("device", seconds > 0 ? double(state.iterations()) / seconds : 0.0);
    ReportBenchmarkRatio(state, "time_ratio", "raw", "device");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Draws());
}
BENCHMARK(BM_ThroughTheDevice)->Unit(benchmark::kMillisecond)->UseManualTime();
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
