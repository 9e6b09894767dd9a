// Descriptor pages, the sampler cache, view dimensions and per-mip views, primitive topologies and
// back-buffer rectangles, render-texture resources and formats, and vertex and index buffers with their
// renaming, on vkd3d and lavapipe.
#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Tests/OutputCapture.h"
#include "GfxDevice/Tests/TestLog.h"
#include "GfxDevice/d3d12/D3D12Buffer.h"
#include "GfxDevice/d3d12/D3D12Context.h"
#include "GfxDevice/d3d12/D3D12Descriptors.h"
#include "GfxDevice/d3d12/D3D12DeviceFrames.h"
#include "GfxDevice/d3d12/D3D12GpuProgram.h"
#include "GfxDevice/d3d12/D3D12RenderTextures.h"
#include "GfxDevice/d3d12/D3D12SubmissionThread.h"
#include "GfxDevice/d3d12/D3D12Topology.h"
#include "Platform/DXGI/DXGIStandIn.h"
#include "Platform/Direct3D12/D3D12ModuleRegistration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "D3D12TestSupport.h"

namespace
{
class D3D12Resources : public D3D12DeviceTest
{
};
}  // namespace

TEST_F(D3D12Resources, DescriptorPagesHandOutSlotsInOrderAndReuseFreedOnes)
{
    D3D12CPUDescriptorAllocator allocator(d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    std::vector<D3D12DescriptorHandle> handles;
    for (uint32_t i = 0; i < 256; ++i)
    {
        handles.push_back(allocator.Allocate());
        ASSERT_EQ(i, allocator.SlotOf(handles.back()));
        ASSERT_EQ(0u, allocator.PageIndexOf(handles.back()));
    }
    EXPECT_EQ(1u, allocator.GetPageCount());
    EXPECT_EQ(handles[0].cpu.ptr + 255 * GetD3D12DescriptorIncrementSize(0), handles[255].cpu.ptr);
    D3D12DescriptorHandle next = allocator.Allocate();
    EXPECT_EQ(2u, allocator.GetPageCount());
    EXPECT_EQ(1u, allocator.PageIndexOf(next));
    EXPECT_EQ(0u, allocator.SlotOf(next));
    for (uint32_t i = 1; i < 256; ++i)
        handles.push_back(allocator.Allocate());
    // Both pages full: a slot freed in the first page comes back before a third page is made.
    allocator.Free(handles[17]);
    EXPECT_FALSE(handles[17].IsSet());
    D3D12DescriptorHandle again = allocator.Allocate();
    EXPECT_EQ(0u, allocator.PageIndexOf(again));
    EXPECT_EQ(17u, allocator.SlotOf(again));
    EXPECT_EQ(2u, allocator.GetPageCount());
    allocator.Allocate();
    EXPECT_EQ(3u, allocator.GetPageCount());
}

TEST_F(D3D12Resources, SamplersAreSharedAndTheirFiltersFollowTheKey)
{
    struct FilterCase
    {
        uint8_t filter, anisotropy, flags;
        uint32_t expected;
    };
    const FilterCase filters[] = {
        {0, 0, 0, 0x00}, {1, 0, 0, 0x14}, {2, 0, 0, 0x15}, {2, 4, 0, 0x55}, {1, 1, 0, 0x14},
        // Depth textures with comparison: the comparison filters, anisotropy ignored.
        {0, 8, 2, 0x80}, {1, 0, 2, 0x94}, {2, 8, 2, 0x94},
        // Comparison disabled: the plain filters again.
        {2, 0, 6, 0x15}, {2, 8, 6, 0x55},
    };
    for (const FilterCase& c : filters)
    {
        D3D12SamplerKey key;
        key.filter = c.filter;
        key.anisotropy = c.anisotropy;
        key.flags = c.flags;
        key.wrap = 1;
        key.mipBias = -0.5f;
        const d3d12::D3D12_SAMPLER_DESC desc = MakeD3D12SamplerDesc(key);
        EXPECT_EQ(c.expected, uint32_t(desc.Filter)) << int(c.filter) << " " << int(c.anisotropy) << " " << int(c.flags);
        EXPECT_EQ(d3d12::D3D12_TEXTURE_ADDRESS_MODE_CLAMP, desc.AddressU);
        EXPECT_EQ(d3d12::D3D12_TEXTURE_ADDRESS_MODE_CLAMP, desc.AddressW);
        EXPECT_EQ(-0.5f, desc.MipLODBias);
        EXPECT_EQ(uint32_t(c.anisotropy), desc.MaxAnisotropy);
        EXPECT_EQ(d3d12::D3D12_COMPARISON_FUNC_LESS, desc.ComparisonFunc);
    }
    EXPECT_EQ(d3d12::D3D12_TEXTURE_ADDRESS_MODE_WRAP, MakeD3D12SamplerDesc(D3D12SamplerKey()).AddressV);

    InitializeD3D12Samplers();
    // The default sampler and the four built-in ones: point and bilinear, clamp and repeat (point
    // repeat is the default's key).
    EXPECT_TRUE(GetD3D12DefaultSampler().IsSet());
    EXPECT_EQ(4, CountD3D12SamplerKeys());
    EXPECT_EQ(GetD3D12DefaultSampler().cpu.ptr, GetD3D12BuiltinSampler(2).cpu.ptr);
    EXPECT_NE(GetD3D12BuiltinSampler(0).cpu.ptr, GetD3D12BuiltinSampler(1).cpu.ptr);
    {
        // Two textures with equal settings share one descriptor; releasing both keeps it in the cache.
        D3D12Sampler first, second;
        first.SetParams(2, 1, 1, 0.0f, false, 0);
        second.SetParams(2, 1, 1, 0.0f, false, 0);
        EXPECT_EQ(first.GetHandle().cpu.ptr, second.GetHandle().cpu.ptr);
        EXPECT_EQ(5, CountD3D12SamplerKeys());
        EXPECT_EQ(2, GetD3D12SamplerReferenceCount(first.GetKey()));
        // The same settings again change nothing; a mode of 1 sets the comparison-disabled bit.
        const D3D12DescriptorHandle before = first.GetHandle();
        first.SetParams(2, 1, 1, 0.0f, false, 0);
        EXPECT_EQ(before.cpu.ptr, first.GetHandle().cpu.ptr);
        EXPECT_EQ(2, GetD3D12SamplerReferenceCount(first.GetKey()));
        second.SetParams(2, 1, 1, 0.0f, false, 1);
        EXPECT_EQ(4, second.GetKey().flags);
        EXPECT_NE(first.GetHandle().cpu.ptr, second.GetHandle().cpu.ptr);
    }
    D3D12SamplerKey shared;
    shared.filter = 2;
    shared.wrap = 1;
    shared.anisotropy = 1;
    EXPECT_EQ(0, GetD3D12SamplerReferenceCount(shared));
    EXPECT_EQ(6, CountD3D12SamplerKeys());
    CleanupD3D12Samplers();
}

TEST_F(D3D12Resources, ViewDimensionsAndPerMipViews)
{
    struct DimensionCase
    {
        int dimension;
        int rtv, rtvMS, srv, srvMS;
    };
    const DimensionCase cases[] = {{2, 4, 6, 4, 6}, {3, 8, 8, 8, 8}, {4, 5, 7, 9, 7}, {5, 5, 7, 5, 7}};
    for (const DimensionCase& c : cases)
    {
        EXPECT_EQ(c.rtv, int(GetRTVDimension(c.dimension, false))) << c.dimension;
        EXPECT_EQ(c.rtvMS, int(GetRTVDimension(c.dimension, true))) << c.dimension;
        EXPECT_EQ(c.srv, int(GetSRVDimension(c.dimension, false))) << c.dimension;
        EXPECT_EQ(c.srvMS, int(GetSRVDimension(c.dimension, true))) << c.dimension;
    }
    testlog::Start();
    EXPECT_EQ(0, int(GetRTVDimension(1, false)));
    EXPECT_EQ(0, int(GetSRVDimension(6, true)));
    EXPECT_EQ(1, testlog::CountContaining("d3d12: Unsupported render target view dimension."));
    EXPECT_EQ(1, testlog::CountContaining("d3d12: Unsupported shader resource view dimension."));

    // A cube render texture of 16 texels with 5 mips: 4 x 6 views, face-major, made on the device.
    d3d12::D3D12_HEAP_PROPERTIES heap{};
    heap.Type = d3d12::D3D12_HEAP_TYPE_DEFAULT;
    d3d12::D3D12_RESOURCE_DESC desc{};
    desc.Dimension = d3d12::D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = 16;
    desc.Height = 16;
    desc.DepthOrArraySize = 6;
    desc.MipLevels = 5;
    desc.Format = d3d12::DXGI_FORMAT_R8G8B8A8_TYPELESS;
    desc.SampleDesc.Count = 1;
    desc.Flags = d3d12::D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    d3d12::ID3D12Resource* cube = nullptr;
    ASSERT_EQ(0, GetD3D12Device()->CreateCommittedResource(&heap, d3d12::D3D12_HEAP_FLAG_NONE, &desc, d3d12::D3D12_RESOURCE_STATE_COMMON,
                                                           nullptr, d3d12::IIDOf<d3d12::ID3D12Resource>(), reinterpret_cast<void**>(&cube)));
    D3D12CPUDescriptorAllocator allocator(d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    dynamic_array<D3D12DescriptorHandle> views(kMemTempAlloc);
    CreateD3D12PerMipViews(cube, d3d12::DXGI_FORMAT_R8G8B8A8_UNORM, 4, 5, allocator, views);
    EXPECT_EQ(24u, views.size());
    dynamic_array<D3D12DescriptorHandle> none(kMemTempAlloc);
    CreateD3D12PerMipViews(cube, d3d12::DXGI_FORMAT_R8G8B8A8_UNORM, 2, 1, allocator, none);
    EXPECT_TRUE(none.empty());
    CreateD3D12PerMipViews(cube, d3d12::DXGI_FORMAT_R8G8B8A8_UNORM, 2, 5, allocator, none);
    EXPECT_EQ(4u, none.size());
    cube->Release();
}

TEST(D3D12Topology, PrimitivesAndBackBufferRectangles)
{
    struct Case
    {
        int type;
        uint8_t input, topologyType, topology, patch;
    };
    const Case cases[] = {{0, 3, 3, 4, 35}, {1, 7, 3, 5, 0}, {2, 3, 3, 4, 36}, {3, 2, 2, 2, 34}, {4, 6, 2, 3, 0}, {5, 1, 1, 1, 33}};
    for (const Case& c : cases)
    {
        const D3D12PrimitiveInfo* info = GetD3D12PrimitiveInfo(c.type);
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(c.input, info->geometryInput);
        EXPECT_EQ(c.topologyType, info->topologyType);
        EXPECT_EQ(c.topology, info->topology);
        EXPECT_EQ(c.patch, info->patchTopology);
    }
    EXPECT_EQ(nullptr, GetD3D12PrimitiveInfo(6));
    // A geometry program declaring triangles takes triangles and quads, not strips.
    std::vector<uint8_t> blob = {1, 0, 0, 0, 0, 3};
    D3D12GpuProgram* geometry = static_cast<D3D12GpuProgram*>(CreateD3D12GpuProgram(19, blob.data(), blob.size()));
    ASSERT_NE(nullptr, geometry);
    EXPECT_TRUE(IsD3D12TopologyCompatible(1, nullptr));
    EXPECT_FALSE(IsD3D12TopologyCompatible(1, geometry));
    EXPECT_TRUE(IsD3D12TopologyCompatible(0, geometry));
    EXPECT_TRUE(IsD3D12TopologyCompatible(2, geometry));
    EXPECT_FALSE(IsD3D12TopologyCompatible(3, geometry));
    QORVA_DELETE(geometry, kMemGfxDevice);

    EXPECT_EQ((D3D12Rect{0, 150, 100, 50}), FlipD3D12RectVertically({0, 0, 100, 50}, 200));
    EXPECT_EQ((D3D12Rect{10, 0, 20, 200}), FlipD3D12RectVertically({10, 0, 20, 200}, 200));
    // Rows above the target are clipped at 0.
    EXPECT_EQ((D3D12Rect{0, 0, 100, 40}), FlipD3D12RectVertically({0, 160, 100, 80}, 200));
}

TEST_F(D3D12Resources, BuffersRenameInFlightAndUploadStaticData)
{
    D3D12DeviceFrames frames(false);
    ASSERT_TRUE(frames.Initialize());
    std::vector<uint8_t> data(256);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i);

    // A dynamic buffer lives in the upload heap; the written range follows the map's arguments.
    D3D12Buffer dynamic(frames, kGfxBufferVertex);
    dynamic.Update(kD3D12BufferDynamic, 16, 256, data.data());
    ASSERT_NE(nullptr, dynamic.GetResource());
    EXPECT_EQ(256u, dynamic.size);
    EXPECT_EQ(0xAC3u, dynamic.GetFinalState());
    uint32_t begin = 0, end = 0;
    ASSERT_NE(nullptr, dynamic.Map(16, 32));
    dynamic.GetWrittenRange(&begin, &end);
    EXPECT_EQ(16u, begin);
    EXPECT_EQ(48u, end);
    dynamic.Unmap();
    dynamic.GetWrittenRange(&begin, &end);
    EXPECT_EQ(begin, end);
    ASSERT_NE(nullptr, dynamic.Map(0, 0));
    dynamic.GetWrittenRange(&begin, &end);
    EXPECT_EQ(0u, begin);
    EXPECT_EQ(256u, end);
    dynamic.Unmap();
    // Drawn from by a frame the graphics processor has not finished: mapping writes a new resource,
    // and the old one waits in the frame's deferred releases.
    d3d12::ID3D12Resource* drawn = dynamic.GetResource();
    dynamic.SetLastUse(frames.GetFrameFence().GetValue() + 1);
    const int deferred = frames.GetCurrentFrame().CountDeferredReleases();
    uint8_t* renamed = dynamic.Map(0, 0);
    ASSERT_NE(nullptr, renamed);
    EXPECT_NE(drawn, dynamic.GetResource());
    EXPECT_EQ(deferred + 1, frames.GetCurrentFrame().CountDeferredReleases());
    dynamic.Unmap();
    dynamic.SetLastUse(frames.GetFrameFence().GetCompletedValue());
    d3d12::ID3D12Resource* kept = dynamic.GetResource();
    ASSERT_NE(nullptr, dynamic.Map(0, 0));
    EXPECT_EQ(kept, dynamic.GetResource());
    dynamic.Unmap();

    // A static buffer: made for the upload through the copy queue on the main thread; the same size
    // again copies through the current list (COPY_DEST in between) into the same resource.
    D3D12Buffer indices(frames, kGfxBufferIndex);
    indices.Update(kD3D12BufferStatic, 2, 256, data.data());
    d3d12::ID3D12Resource* first = indices.GetResource();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(2u, indices.GetFinalState());
    EXPECT_EQ(1u, frames.GetUploadHeap().GetUploadFence().GetValue());
    const int barriers = frames.GetCurrentContext()->GetBarrierCount();
    indices.Update(kD3D12BufferStatic, 2, 256, data.data());
    EXPECT_EQ(first, indices.GetResource());
    EXPECT_EQ(barriers + 2, frames.GetCurrentContext()->GetBarrierCount());
    EXPECT_EQ(1u, frames.GetUploadHeap().GetUploadFence().GetValue());
    // A new size makes a new resource, filled through the copy queue again.
    indices.Update(kD3D12BufferStatic, 2, 512, std::vector<uint8_t>(512, 7).data());
    EXPECT_NE(first, indices.GetResource());
    EXPECT_EQ(512u, indices.size);
    EXPECT_EQ(2u, frames.GetUploadHeap().GetUploadFence().GetValue());

    // Failures: a buffer that cannot be made keeps no resource, and mapping it says so.
    OutputCapture console;
    D3D12Buffer broken(frames, kGfxBufferVertex);
    broken.Update(kD3D12BufferDynamic, 4, 0, nullptr);
    EXPECT_EQ(nullptr, broken.GetResource());
    EXPECT_EQ(int(kD3D12BufferNone), broken.usage);
    EXPECT_EQ(nullptr, broken.Map(0, 0));
    const std::string log = console.Stop();
    EXPECT_EQ(0u, log.find("d3d12: failed to create a buffer of size 0 [0x80070057]\n")) << log;
    EXPECT_NE(std::string::npos, log.find("d3d12: attempting to map a null buffer\n")) << log;
    frames.WaitForGPU();
}

TEST_F(D3D12Resources, RenderTextureResourcesAndTheirFormats)
{
    struct FormatCase
    {
        int kind, typeless, view;
    };
    const FormatCase formats[] = {{0, 27, 28},  {1, 44, 45},  {2, 9, 10},   {3, 53, 55},  {4, -1, -1}, {7, -1, -1}, {8, 23, 24},
                                  {9, -1, -1},  {10, 9, 11},  {11, 1, 2},   {14, 39, 41}, {16, 60, 61}, {17, 1, 4}, {20, 90, 87},
                                  {21, -1, -1}, {22, 26, 26}, {23, -1, -1}, {-1, -1, -1}};
    for (const FormatCase& c : formats)
    {
        EXPECT_EQ(c.typeless, GetD3D12RenderTextureFormats(c.kind).typeless) << c.kind;
        EXPECT_EQ(c.view, GetD3D12RenderTextureFormats(c.kind).view) << c.kind;
    }
    EXPECT_EQ(d3d12::DXGI_FORMAT_D16_UNORM, GetD3D12DepthFormats(1, false).depthView);
    EXPECT_EQ(d3d12::DXGI_FORMAT_R16_UNORM, GetD3D12DepthFormats(2, true).shaderView);
    EXPECT_EQ(d3d12::DXGI_FORMAT_R24G8_TYPELESS, GetD3D12DepthFormats(2, false).typeless);
    EXPECT_EQ(d3d12::DXGI_FORMAT_R24_UNORM_X8_TYPELESS, GetD3D12DepthFormats(2, false).shaderView);

    // A 2D target with its clear value, registered in COMMON; a volume of one sample whatever is asked.
    D3D12Fence frameFence(3);
    D3D12SubmissionThread::Services services;
    services.directQueue = GetD3D12DirectQueue();
    services.frameFence = &frameFence;
    D3D12SubmissionThread submission(false, services);
    d3d12::D3D12_CLEAR_VALUE clear{};
    clear.Format = d3d12::DXGI_FORMAT_R8G8B8A8_UNORM;
    d3d12::ID3D12Resource* target = CreateRenderTextureResource(64, 32, 1, 7, d3d12::DXGI_FORMAT_R8G8B8A8_TYPELESS,
                                                                d3d12::D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET, 2, 1, &clear, &submission);
    ASSERT_NE(nullptr, target);
    d3d12::D3D12_RESOURCE_DESC desc{};
    target->GetDesc(&desc);
    EXPECT_EQ(d3d12::D3D12_RESOURCE_DIMENSION_TEXTURE2D, desc.Dimension);
    EXPECT_EQ(64u, desc.Width);
    EXPECT_EQ(32u, desc.Height);
    EXPECT_EQ(7u, desc.MipLevels);
    uint32_t state = 99;
    EXPECT_TRUE(submission.GetResourceState(target, &state));
    EXPECT_EQ(0u, state);
    d3d12::ID3D12Resource* volume = CreateRenderTextureResource(8, 8, 4, 1, d3d12::DXGI_FORMAT_R16G16B16A16_TYPELESS,
                                                                d3d12::D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET, 3, 4, nullptr, nullptr);
    ASSERT_NE(nullptr, volume);
    volume->GetDesc(&desc);
    EXPECT_EQ(d3d12::D3D12_RESOURCE_DIMENSION_TEXTURE3D, desc.Dimension);
    EXPECT_EQ(4u, desc.DepthOrArraySize);
    EXPECT_EQ(1u, desc.SampleDesc.Count);
    submission.ForgetResourceState(target);
    target->Release();
    volume->Release();
}

// The quad buffers of blits: made on the first call of either, the same views until they are released
// with the device, then made anew; 80 bytes of five floats a corner and 12 bytes of 16-bit indices.
// (What the quad draws is the mip tests': every level the right way up.)
TEST_F(D3D12Resources, QuadBuffersAreMadeOnceAndViewedWithTheirSizesAndFormats)
{
    D3D12DeviceFrames frames(false);
    ASSERT_TRUE(frames.Initialize());
    const d3d12::D3D12_INDEX_BUFFER_VIEW indices = GetQuadIndexBufferView(frames, 0);
    const d3d12::D3D12_VERTEX_BUFFER_VIEW vertices = GetQuadVertexBufferView(frames, 0);
    EXPECT_NE(0u, vertices.BufferLocation);
    EXPECT_EQ(80u, vertices.SizeInBytes);
    EXPECT_EQ(20u, vertices.StrideInBytes);
    EXPECT_NE(0u, indices.BufferLocation);
    EXPECT_EQ(12u, indices.SizeInBytes);
    EXPECT_EQ(d3d12::DXGI_FORMAT_R16_UINT, indices.Format);
    EXPECT_EQ(vertices.BufferLocation, GetQuadVertexBufferView(frames, 0).BufferLocation);
    EXPECT_EQ(indices.BufferLocation, GetQuadIndexBufferView(frames, 0).BufferLocation);
    const VertexChannelsLayout& layout = GetQuadVertexLayout();
    EXPECT_EQ(3, layout.channels[kShaderChannelVertex].dimension);
    EXPECT_EQ(0, layout.channels[kShaderChannelVertex].offset);
    EXPECT_EQ(2, layout.channels[kShaderChannelTexCoord0].dimension);
    EXPECT_EQ(12, layout.channels[kShaderChannelTexCoord0].offset);
    EXPECT_EQ(0, layout.channels[kShaderChannelNormal].dimension);
    const int deferred = frames.GetCurrentFrame().CountDeferredReleases();
    ReleaseD3D12QuadBuffers();
    EXPECT_EQ(deferred + 2, frames.GetCurrentFrame().CountDeferredReleases()) << "both wait for their frame";
    EXPECT_NE(0u, GetQuadVertexBufferView(frames, 0).BufferLocation);
    ReleaseD3D12QuadBuffers();
    frames.WaitForGPU();
}
