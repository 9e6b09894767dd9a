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

#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"
#include "D3D12DrawScene.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
using d3d12bench::Setup;
using d3d12bench::Ready;
using d3d12bench::kMaterialRun;
using d3d12bench::kTexture;

// Both benchmarks draw the same scene from one shared Setup, which supplies the buffers, matrices,
// parameter streams, root signature and pipeline state. Each iteration records a full set of
// draws, submits it and stops its clock, and only then waits for the graphics processor, so that
// memory and descriptors can be used again. The raw loop must run first, because the device
// benchmark computes its ratio from the rate recorded there.
int Draws()
{
    return static_cast<int>(SmokeSize(10000, 100));
}

Setup& GetSetup()
{
    static Setup setup(Draws(), false);
    return setup;
}

// Makes its own command list, fence, heaps, upload buffer and target, and borrows everything else
// from the Setup, which is why it needs a ready one. All the pointers start as null, since the
// release block at the end is reached whether or not every object was made.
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
    // The matrix's buffer view, the texture's view and the colour's buffer view. Each draw has its
    // own three slots, so 10,000 draws need a heap of 30,000 descriptors.
    const uint32_t viewsPerDraw = 3;
    d3d12::D3D12_DESCRIPTOR_HEAP_DESC viewHeap{d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, uint32_t(draws) * viewsPerDraw,
                                               d3d12::D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
    d3d12::D3D12_DESCRIPTOR_HEAP_DESC samplerHeap{d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, 1, d3d12::D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
    d3d12::D3D12_DESCRIPTOR_HEAP_DESC rtvHeap{d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1, d3d12::D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    // Each draw owns 512 bytes: the matrix at 0 and room for a colour at 256, because Direct3D 12
    // wants constant buffer views to start on 256-byte boundaries and to be multiples of 256 in
    // size. 10,000 draws take 5,120,000 bytes.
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
    // The chain stops at the first call that fails, leaving the pointers after it null. The target
    // is created in the render target state, so the loop needs no barrier before drawing into it.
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
    // The upload buffer stays mapped for the whole run, and the loop writes through this pointer.
    if (!made || upload->Map(0, nullptr, reinterpret_cast<void**>(&mapped)) < 0 || mapped == nullptr)
        state.SkipWithError("raw objects could not be made");
    else
    {
        // A new command list is open for recording, but Reset accepts only a closed one, so it is
        // closed once before the first iteration.
        list->Close();
        const d3d12::D3D12_CPU_DESCRIPTOR_HANDLE rtv = rtvs->GetCPUDescriptorHandleForHeapStart();
        d3d->CreateRenderTargetView(target, nullptr, rtv);
        // One sampler serves every draw, so it is copied into the shader-visible heap here,
        // outside the timing.
        d3d->CopyDescriptorsSimple(1, samplers->GetCPUDescriptorHandleForHeapStart(), GetD3D12DefaultSampler().cpu,
                                   d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
        const D3D12TextureRecord* texture = QueryTextureRecordD3D12(kTexture);
        d3d12::ID3D12Resource* vertexBuffer = static_cast<D3D12Buffer*>(s.vertices)->GetResource();
        d3d12::ID3D12Resource* indexBuffer = static_cast<D3D12Buffer*>(s.indices)->GetResource();
        // Descriptor size depends on the device, so slot addresses are computed from this step.
        const uint32_t increment = d3d->GetDescriptorHandleIncrementSize(d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
        const d3d12::D3D12_CPU_DESCRIPTOR_HANDLE cpuStart = views->GetCPUDescriptorHandleForHeapStart();
        const d3d12::D3D12_GPU_DESCRIPTOR_HANDLE gpuStart = views->GetGPUDescriptorHandleForHeapStart();
        const uint64_t uploadAddress = upload->GetGPUVirtualAddress();
        double seconds = 0;
        uint64_t fenceValue = 0;
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            // An allocator may be reset only when the graphics processor has finished the lists
            // recorded from it; the fence wait at the end of the previous iteration ensures that.
            allocator->Reset();
            // Resetting clears the list's state apart from the pipeline state passed in, so the
            // heaps, root signature, target, viewport and buffers below are set again in every
            // iteration.
            list->Reset(allocator, s.pipelineState);
            d3d12::ID3D12DescriptorHeap* heaps[2] = {views, samplers};
            // The heaps are bound before any descriptor table, since the table handles point into
            // them.
            list->SetDescriptorHeaps(2, heaps);
            list->SetGraphicsRootSignature(s.rootSignature);
            list->OMSetRenderTargets(1, &rtv, FALSE, nullptr);
            const d3d12::D3D12_VIEWPORT viewport{0, 0, 64, 64, 0, 1};
            const d3d12::D3D12_RECT scissor{0, 0, 64, 64};
            list->RSSetViewports(1, &viewport);
            // Direct3D 12 always applies the scissor test, so without a rectangle nothing would be
            // drawn.
            list->RSSetScissorRects(1, &scissor);
            // Four vertices of 20 bytes make 80; the index view below covers six 16-bit indices,
            // 12 bytes.
            const d3d12::D3D12_VERTEX_BUFFER_VIEW vertexView{vertexBuffer->GetGPUVirtualAddress(), 80, 20};
            const d3d12::D3D12_INDEX_BUFFER_VIEW indexView{indexBuffer->GetGPUVirtualAddress(), 12, d3d12::DXGI_FORMAT_R16_UINT};
            list->IASetVertexBuffers(0, 1, &vertexView);
            list->IASetIndexBuffer(&indexView);
            list->IASetPrimitiveTopology(d3d12::D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
            list->SetGraphicsRootDescriptorTable(s.samplerTable, samplers->GetGPUDescriptorHandleForHeapStart());
            // Draw 0 always starts a material, so this is set before its first use.
            uint64_t colourAddress = 0;
            for (int i = 0; i < draws; ++i)
            {
                // The mvp (and, at a material change, the colour) in upload memory, 256 bytes apart.
                const uint64_t offset = uint64_t(i) * 512;
                // Each draw writes to its own place, because the graphics processor reads this
                // memory only after the whole list is submitted; one shared place would show every
                // draw the last matrix.
                std::memcpy(mapped + offset, s.worlds[static_cast<size_t>(i)].GetPtr(), 64);
                if (i % kMaterialRun == 0)
                {
                    // The colour's 16 bytes start 8 bytes into the material's stream. With a
                    // change every 10 draws, draw 10 writes its colour at 10 * 512 + 256 = 5376,
                    // and draws 10 to 19 all use that address.
                    std::memcpy(mapped + offset + 256, s.pixelStreams[static_cast<size_t>(i / kMaterialRun)].data() + 8, 16);
                    colourAddress = uploadAddress + offset + 256;
                }
                // The vertex table (its buffer), then the pixel table (the texture's view, its buffer).
                const size_t slot = size_t(i) * viewsPerDraw;
                // Draw 2 owns slots 6, 7 and 8: the vertex table starts at 6 with the matrix, and
                // the pixel table at 7 with the texture, followed by the colour at 8.
                const d3d12::D3D12_CONSTANT_BUFFER_VIEW_DESC mvp{uploadAddress + offset, 256};
                d3d->CreateConstantBufferView(&mvp, {cpuStart.ptr + slot * increment});
                d3d->CopyDescriptorsSimple(1, {cpuStart.ptr + (slot + 1) * increment}, texture->view.cpu, d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
                const d3d12::D3D12_CONSTANT_BUFFER_VIEW_DESC colour{colourAddress, 256};
                // Written for every draw, even when the colour has not changed, because the pixel
                // table needs the texture and colour views side by side.
                d3d->CreateConstantBufferView(&colour, {cpuStart.ptr + (slot + 2) * increment});
                list->SetGraphicsRootDescriptorTable(s.vertexTable, {gpuStart.ptr + slot * increment});
                list->SetGraphicsRootDescriptorTable(s.pixelTable, {gpuStart.ptr + (slot + 1) * increment});
                list->DrawIndexedInstanced(6, 1, 0, 0, 0);
            }
            list->Close();
            d3d12::ID3D12CommandList* lists[1] = {list};
            queue->ExecuteCommandLists(1, lists);
            // Read before the signal and the wait, so the time covers recording, closing and
            // submitting only.
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            seconds += elapsed;
            state.SetIterationTime(elapsed);
            // The fence starts at 0 and each iteration signals the next number, so reaching that
            // number means this iteration's list is done.
            queue->Signal(fence, ++fenceValue);
            // The next iteration overwrites the same upload memory, descriptors and allocator, so
            // it must not begin while they are still being read.
            while (fence->GetCompletedValue() < fenceValue)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // Complete sets of draws per second, not single draws; the guard avoids dividing by zero.
        RecordBenchmarkRate("raw", seconds > 0 ? double(state.iterations()) / seconds : 0.0);
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * draws);
    }
    // The last iteration also waited on the fence, so the graphics processor no longer uses any of
    // these objects.
    D3D12SafeRelease(list);
    D3D12SafeRelease(allocator);
    D3D12SafeRelease(fence);
    D3D12SafeRelease(views);
    D3D12SafeRelease(samplers);
    D3D12SafeRelease(rtvs);
    D3D12SafeRelease(upload);
    D3D12SafeRelease(target);
}
// Manual time makes the library use the values given to SetIterationTime, which leaves the fence
// wait out.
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
        // Flush is inside the timing because it submits the list, matching ExecuteCommandLists in
        // the raw loop.
        s.device->Flush();
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += elapsed;
        state.SetIterationTime(elapsed);
        // Waiting for the rendering and moving to the next frame come after the clock has been
        // read, like the raw loop's fence wait.
        s.device->FinishRendering();
        s.device->AdvanceFrame();
    }
    RecordBenchmarkRate("device", seconds > 0 ? double(state.iterations()) / seconds : 0.0);
    // Raw rate over device rate equals device time over raw time: 100 raw sets a second against 50
    // through the device gives 2.
    ReportBenchmarkRatio(state, "time_ratio", "raw", "device");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Draws());
}
BENCHMARK(BM_ThroughTheDevice)->Unit(benchmark::kMillisecond)->UseManualTime();
}  // namespace

int main(int argc, char** argv)
{
    // Comes before any benchmark runs, and so before the Setup is first built.
    InitializeMemoryManager();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
