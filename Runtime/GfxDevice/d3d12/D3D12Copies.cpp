// Pixels moved on the graphics processor by the core device: resolves of colour surfaces (a copy for
// single-sample ones), the depth target copied into a depth texture, texture copies whole, by element
// and by region, mip chains of render textures made by blitting each level from the one above, and
// rectangles of the colour target grabbed into a render texture.
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/d3d11/D3D11BuiltinPrograms.h"
#include "GfxDevice/d3d12/D3D12Buffer.h"
#include "GfxDevice/d3d12/D3D12CommandContext.h"
#include "GfxDevice/d3d12/D3D12Context.h"
#include "GfxDevice/d3d12/D3D12Descriptors.h"
#include "GfxDevice/d3d12/D3D12ReadBack.h"
#include "GfxDevice/d3d12/D3D12RenderTextures.h"
#include "GfxDevice/d3d12/D3D12Textures.h"
#include "GfxDevice/d3d12/GfxDeviceD3D12.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace
{
// These carry the values of the D3D12_RESOURCE_STATES flags of the same names, because the context
// takes states as plain integers.
constexpr uint32_t kStateRenderTarget = 0x4;
constexpr uint32_t kStatePixelShaderResource = 0x80;
constexpr uint32_t kStateCopyDest = 0x400;
constexpr uint32_t kStateCopySource = 0x800;
constexpr uint32_t kStateResolveDest = 0x1000;
constexpr uint32_t kStateResolveSource = 0x2000;
// The union of the read states: 0x1 | 0x2 | 0x40 | 0x80 | 0x200 | 0x800 = 0xAC3. It includes both
// shader-resource bits, so a subresource in this state can be sampled by the blit.
constexpr uint32_t kStateGenericRead = 0xAC3;
constexpr uint32_t kAllSubresources = 0xFFFFFFFFu;
constexpr uint32_t kSurfaceAutoGenMips = 0x80;

// The cast is unchecked, so the object must be one of this device's surfaces. Null stays null, and
// callers test the result.
D3D12RenderSurface* Surface(RenderSurfaceBase* surface)
{
    return static_cast<D3D12RenderSurface*>(surface);
}

// Both flags are needed: a surface that has mips but not the automatic flag keeps whatever its
// lower levels hold.
bool MakesMipsItself(const D3D12RenderSurface& surface)
{
    return surface.colorSurface && surface.resource && (surface.flags & kD3D12SurfaceMipMaps) && (surface.flags & kSurfaceAutoGenMips);
}

// Render textures go through the context's state map; other textures leave their shader-resource
// state for the copy and come back to it afterwards.
void EnterCopyState(D3D12CommandList& list, const D3D12TextureRecord& record, uint32_t state)
{
    // RequireState needs only the wanted state, because the context knows the present one.
    // Transition must be told both, which is why untracked textures have to be in their shader
    // state whenever no copy is under way.
    if (record.flags & kD3D12TextureTrackedState)
        list.RequireState(record.resource, state);
    else
        list.Transition(record.resource, kD3D12TextureShaderState, state, kAllSubresources);
}

// The state must be the one given to EnterCopyState, since it is named as the barrier's starting
// state. Tracked textures stay in the copy state until the next RequireState moves them.
void LeaveCopyState(D3D12CommandList& list, const D3D12TextureRecord& record, uint32_t state)
{
    if ((record.flags & kD3D12TextureTrackedState) == 0)
        list.Transition(record.resource, state, kD3D12TextureShaderState, kAllSubresources);
}

d3d12::D3D12_RESOURCE_DESC DescOf(d3d12::ID3D12Resource* resource)
{
    d3d12::D3D12_RESOURCE_DESC desc{};
    resource->GetDesc(&desc);
    return desc;
}

// When this returns true, both records and both resources are non-null, so callers may dereference
// them without another test. It checks formats only; sizes and mip counts are left to the caller.
bool CheckCopyTextureCompatible(const D3D12TextureRecord* source, const D3D12TextureRecord* destination)
{
    if (source == nullptr || source->resource == nullptr)
    {
        ErrorString("Graphics.CopyTexture could not find source D3D12 texture object. Maybe it is a RenderTexture that is not created yet?");
        return false;
    }
    if (destination == nullptr || destination->resource == nullptr)
    {
        ErrorString("Graphics.CopyTexture could not find destination D3D12 texture object. Maybe it is a RenderTexture that is not created yet?");
        return false;
    }
    // D3D12 copies bits between formats of one typeless group, so the families are compared rather
    // than the exact formats: an RGBA8 texture can be copied into its sRGB twin.
    const uint32_t from = DXGIFormatTypelessFamily(DescOf(source->resource).Format);
    const uint32_t to = DXGIFormatTypelessFamily(DescOf(destination->resource).Format);
    if (from != to)
    {
        ErrorString(Format("Graphics.CopyTexture can only copy between same texture format groups (d3d12 base formats: src=%i dst=%i)",
                           static_cast<int>(from), static_cast<int>(to)));
        return false;
    }
    return true;
}

d3d12::D3D12_TEXTURE_COPY_LOCATION Subresource(d3d12::ID3D12Resource* resource, uint32_t index)
{
    d3d12::D3D12_TEXTURE_COPY_LOCATION location{};
    location.pResource = resource;
    location.Type = d3d12::D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    location.SubresourceIndex = index;
    return location;
}

// The context's applied state after a blit: everything it bound is bound again by the next apply.
void ForgetAppliedDrawState(D3D12CommandContext& context)
{
    // Applied() records what the command list has bound, and the blit has changed that behind its
    // back. Without this reset the next draw could skip a binding it takes to be in place, and
    // render with the blit's target, viewport or pipeline.
    D3D12GraphicsState& applied = context.Applied();
    applied.status |= kD3D12StatusBindTargets;
    // 0xFF bytes read as NaN in a float and as -1 in an int, so the stored rectangles match no
    // usable viewport or scissor.
    std::memset(applied.viewport, 0xFF, sizeof(applied.viewport));
    std::memset(applied.scissor, 0xFF, sizeof(applied.scissor));
    // The heap pages are not cleared here: BlitIntoSurface stores the ones it binds, so that part
    // of the record is still true.
    applied.rootSignature = nullptr;
    applied.pipelineState = nullptr;
    context.ForgetInputAssembly();
}

// Counts halvings of the larger side down to 1: 256x100 gives 9 levels, 5x3 gives 3 (5, 2, 1). The
// 1 in the list makes zero or negative sizes count as a single level.
int MipLevelsOf(int width, int height)
{
    int size = std::max({width, height, 1}), levels = 1;
    while (size > 1)
        size >>= 1, ++levels;
    return levels;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// The blit: the built-in full-target quad program pair sampling one texture through built-in sampler 1.

struct D3D12Blitter
{
    // A heap with a single slot, rewritten for each blit. That works because OMSetRenderTargets
    // reads the descriptor while the command is recorded, not when the GPU runs it.
    d3d12::ID3D12DescriptorHeap* rtvHeap = nullptr;
    d3d12::D3D12_CPU_DESCRIPTOR_HANDLE rtv{};
    // The top bit of the key marks the array-source variant. A null value records a state that
    // could not be made.
    std::unordered_map<uint32_t, d3d12::ID3D12PipelineState*> states;  // by target format

    ~D3D12Blitter()
    {
        for (auto& entry : states)
            D3D12SafeRelease(entry.second);
        D3D12SafeRelease(rtvHeap);
    }
};

// The pipeline states are released at once, not through a frame's deferred release, so the GPU
// must have finished every blit that uses them. A later blit builds the blitter again.
void GfxDeviceD3D12::ReleaseBlitter()
{
    if (m_Blitter)
        QORVA_DELETE(m_Blitter, kMemGfxDevice);
    m_Blitter = nullptr;
}

// Returns the cached pipeline state for a target format and source kind, making it on first use.
// The root signature is not part of the cache key, so every call has to pass the same one;
// BlitIntoSurface does, by building an identical key each time.
d3d12::ID3D12PipelineState* GfxDeviceD3D12::GetBlitPipelineState(d3d12::ID3D12RootSignature* root, uint32_t format, bool arraySource)
{
    if (m_Blitter == nullptr)
    {
        // If the heap cannot be made, the blitter stays with a null rtvHeap, which BlitIntoSurface
        // tests before drawing. Creation is not tried again until ReleaseBlitter has run.
        m_Blitter = QORVA_NEW(D3D12Blitter, kMemGfxDevice)();
        d3d12::D3D12_DESCRIPTOR_HEAP_DESC heap{d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1, d3d12::D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
        if (GetD3D12Device()->CreateDescriptorHeap(&heap, d3d12::IIDOf<d3d12::ID3D12DescriptorHeap>(),
                                                   reinterpret_cast<void**>(&m_Blitter->rtvHeap)) >= 0)
            m_Blitter->rtv = m_Blitter->rtvHeap->GetCPUDescriptorHandleForHeapStart();
    }
    // DXGI format numbers are far below bit 31, so the two never collide: format 28 is stored
    // under 28 for flat sources and 0x8000001C for array sources.
    const uint32_t key = format | (arraySource ? 0x80000000u : 0u);
    auto found = m_Blitter->states.find(key);
    if (found != m_Blitter->states.end())
        return found->second;
    const D3D11BuiltinProgram* vertex = FindD3D11BuiltinProgram("blit_vs");
    const D3D11BuiltinProgram* flat = FindD3D11BuiltinProgram("blit_ps");
    const D3D12BlitProgram* array = FindD3D12BlitProgram("blit_array_ps");
    d3d12::ID3D12PipelineState* state = nullptr;
    // Both pixel programs must be found even though only one goes into this state.
    if (vertex && flat && array && root)
    {
        // Matches the 20-byte vertex of the blit quad: three position floats at offset 0, then two
        // texture coordinates at offset 12.
        static const d3d12::D3D12_INPUT_ELEMENT_DESC kElements[2] = {
            {"POSITION", 0, d3d12::DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, d3d12::D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, d3d12::DXGI_FORMAT_R32G32_FLOAT, 0, 12, d3d12::D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0}};
        d3d12::D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
        desc.pRootSignature = root;
        desc.VS = {vertex->bytes, vertex->size};
        desc.PS = arraySource ? d3d12::D3D12_SHADER_BYTECODE{array->code, array->size} : d3d12::D3D12_SHADER_BYTECODE{flat->bytes, flat->size};
        // Blending stays off because BlendEnable is zero. The factors are still filled in, as 0 is
        // not a valid D3D12 blend factor or operation.
        desc.BlendState.RenderTarget[0].RenderTargetWriteMask = 0xF;
        desc.BlendState.RenderTarget[0].SrcBlend = d3d12::D3D12_BLEND_ONE;
        desc.BlendState.RenderTarget[0].DestBlend = d3d12::D3D12_BLEND_ZERO;
        desc.BlendState.RenderTarget[0].BlendOp = d3d12::D3D12_BLEND_OP_ADD;
        desc.BlendState.RenderTarget[0].SrcBlendAlpha = d3d12::D3D12_BLEND_ONE;
        desc.BlendState.RenderTarget[0].DestBlendAlpha = d3d12::D3D12_BLEND_ZERO;
        desc.BlendState.RenderTarget[0].BlendOpAlpha = d3d12::D3D12_BLEND_OP_ADD;
        desc.BlendState.RenderTarget[0].LogicOp = d3d12::D3D12_LOGIC_OP_NOOP;
        // A mask left at zero would discard every sample and draw nothing.
        desc.SampleMask = 0xFFFFFFFFu;
        desc.RasterizerState.FillMode = d3d12::D3D12_FILL_MODE_SOLID;
        // Without culling, the winding of the quad's two triangles does not matter.
        desc.RasterizerState.CullMode = d3d12::D3D12_CULL_MODE_NONE;
        desc.RasterizerState.DepthClipEnable = TRUE;
        desc.InputLayout = {kElements, 2};
        desc.PrimitiveTopologyType = d3d12::D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
        desc.NumRenderTargets = 1;
        desc.RTVFormats[0] = static_cast<d3d12::DXGI_FORMAT>(format);
        desc.SampleDesc.Count = 1;
        if (GetD3D12Device()->CreateGraphicsPipelineState(&desc, d3d12::IIDOf<d3d12::ID3D12PipelineState>(), reinterpret_cast<void**>(&state)) < 0)
        {
            printf_console("d3d12: could not create the blit pipeline state (format %u).\n", format);
            state = nullptr;
        }
    }
    // A failure is stored too, so a format that cannot be blitted logs its line once instead of
    // retrying on every draw.
    m_Blitter->states.emplace(key, state);
    return state;
}

// Draws the source view over a width by height area of the target view. It issues no barriers: the
// caller must already have the source readable by shaders and the target in the render-target
// state. Each false return comes before any command is recorded, so a failed blit leaves the list
// and the applied state as they were.
bool GfxDeviceD3D12::BlitIntoSurface(D3D12CommandContext& context, d3d12::D3D12_CPU_DESCRIPTOR_HANDLE sourceView, d3d12::ID3D12Resource* target,
                                     const d3d12::D3D12_RENDER_TARGET_VIEW_DESC& targetView, int width, int height, const float uv[4],
                                     bool arraySource)
{
    // One texture and one sampler, both at index 1. GetRootTableIndex below is asked for the same
    // index, so the two must change together.
    D3D12RootSignatureKey key{};
    key.srvCount[1] = 1;
    key.samplerCount[1] = 1;
    D3D12RootSignature* signature = GetRootSignature(key);
    if (signature == nullptr || signature->rootSignature == nullptr)
        return false;
    d3d12::ID3D12PipelineState* state = GetBlitPipelineState(signature->rootSignature, targetView.Format, arraySource);
    if (state == nullptr || m_Blitter->rtvHeap == nullptr)
        return false;
    d3d12::ID3D12Device* device = GetD3D12Device();
    d3d12::ID3D12GraphicsCommandList* list = context.GetList();
    // The quad: the quad buffers for the whole source, else {x, y, z, u, v} at the corners of the
    // target with the source rectangle's corners on them, in upload memory.
    d3d12::D3D12_VERTEX_BUFFER_VIEW vertexView{};
    d3d12::D3D12_INDEX_BUFFER_VIEW indexView{};
    if (uv == nullptr)
    {
        vertexView = GetQuadVertexBufferView(*m_Frames, 0);
        indexView = GetQuadIndexBufferView(*m_Frames, 0);
        if (vertexView.BufferLocation == 0 || indexView.BufferLocation == 0)
            return false;
    }
    else
    {
        // uv is {u at x = -1, v at y = -1, u at x = 1, v at y = 1}, so uv[1] belongs to the bottom
        // edge and uv[3] to the top. Swapping them flips the picture.
        const float vertices[20] = {-1, -1, 0, uv[0], uv[1], -1, 1, 0, uv[0], uv[3], 1, 1, 0, uv[2], uv[3], 1, -1, 0, uv[2], uv[1]};
        const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
        // One allocation holds both: 80 bytes of vertices, then 12 bytes of indices, which
        // therefore start at offset 80.
        D3D12UploadAllocation upload = m_Frames->AllocateUpload(sizeof(vertices) + sizeof(indices), 16);
        if (upload.cpuAddress == nullptr)
            return false;
        std::memcpy(upload.cpuAddress, vertices, sizeof(vertices));
        std::memcpy(upload.cpuAddress + sizeof(vertices), indices, sizeof(indices));
        vertexView = {upload.GetGPUAddress(), sizeof(vertices), 20};
        indexView = {upload.GetGPUAddress() + sizeof(vertices), sizeof(indices), d3d12::DXGI_FORMAT_R16_UINT};
    }

    D3D12FrameResources& pool = m_Frames->GetSharedPool();
    D3D12FrameResources& frame = m_Frames->GetCurrentFrame();
    D3D12GraphicsState& applied = context.Applied();
    D3D12DescriptorHeap* views = context.GetResourceHeapPage(1, pool, frame);
    D3D12DescriptorHeap* samplers = context.GetSamplerHeapPage(1, pool, frame);
    // SetDescriptorHeaps replaces both heaps together, so both are passed even if only one
    // changed. It must come before the root tables, which point into these heaps. Recording the
    // pages in the applied state keeps later draws from assuming the old ones.
    if (views != applied.heapPages[0] || samplers != applied.heapPages[1])
    {
        d3d12::ID3D12DescriptorHeap* heaps[2] = {views->GetHeap(), samplers->GetHeap()};
        list->SetDescriptorHeaps(2, heaps);
        applied.heapPages[0] = views;
        applied.heapPages[1] = samplers;
    }
    // The used count is also the index of the next free slot. With 5 slots used and an increment
    // of 32 bytes, the view goes 160 bytes past the heap's start.
    const uint32_t viewSlot = views->GetUsed(), samplerSlot = samplers->GetUsed();
    // Shaders can only read descriptors from a bound, shader-visible heap, so the caller's view is
    // copied there. After this the caller's own descriptor is no longer needed.
    device->CopyDescriptorsSimple(1, d3d12::D3D12_CPU_DESCRIPTOR_HANDLE{views->GetCPUStart().ptr + size_t(viewSlot) * views->GetIncrement()}, sourceView,
                                  d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    device->CopyDescriptorsSimple(1,
                                  d3d12::D3D12_CPU_DESCRIPTOR_HANDLE{samplers->GetCPUStart().ptr + size_t(samplerSlot) * samplers->GetIncrement()},
                                  GetD3D12BuiltinSampler(1).cpu, d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
    // Claims the slots. The GPU reads them only when the list executes, so a later draw must not
    // write over them.
    views->SetUsed(viewSlot + 1);
    samplers->SetUsed(samplerSlot + 1);

    device->CreateRenderTargetView(target, &targetView, m_Blitter->rtv);
    list->OMSetRenderTargets(1, &m_Blitter->rtv, FALSE, nullptr);
    const d3d12::D3D12_VIEWPORT viewport{0, 0, float(width), float(height), 0, 1};
    const d3d12::D3D12_RECT scissor{0, 0, width, height};
    list->RSSetViewports(1, &viewport);
    list->RSSetScissorRects(1, &scissor);
    // The root signature goes first, because changing it invalidates the root tables set before
    // it.
    list->SetGraphicsRootSignature(signature->rootSignature);
    list->SetPipelineState(state);
    const uint8_t viewTable = GetRootTableIndex(*signature, kD3D12TableResources, 1);
    const uint8_t samplerTable = GetRootTableIndex(*signature, kD3D12TableSamplers, 1);
    // The byte offset is the same as for the copy above, but counted from the GPU start of the
    // heap.
    if (viewTable != kD3D12NoRootTable)
        list->SetGraphicsRootDescriptorTable(viewTable, {views->GetGPUStart().ptr + uint64_t(viewSlot) * views->GetIncrement()});
    if (samplerTable != kD3D12NoRootTable)
        list->SetGraphicsRootDescriptorTable(samplerTable, {samplers->GetGPUStart().ptr + uint64_t(samplerSlot) * samplers->GetIncrement()});
    list->IASetVertexBuffers(0, 1, &vertexView);
    list->IASetIndexBuffer(&indexView);
    list->IASetPrimitiveTopology(d3d12::D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    list->DrawIndexedInstanced(6, 1, 0, 0, 0);
    ++m_BlitDraws;
    ForgetAppliedDrawState(context);
    return true;
}

// Fills levels 1 and up of one face by drawing each from the level above it, so level 0 must
// already hold its final content. Without a context, a resource or the mip views it does nothing.
void GfxDeviceD3D12::GenerateMipsWithBlit(D3D12RenderSurface& surface, int face)
{
    D3D12CommandContext* context = GetCurrentContext();
    if (context == nullptr || surface.resource == nullptr || surface.mipViews == nullptr)
        return;
    // The clamped face is used for cubes only; for other surfaces slice 0 is filled.
    face = std::clamp(face, 0, 5);
    const bool cube = surface.dim == kTexDimCUBE;
    const int levels = MipLevelsOf(surface.width, surface.height);
    // The views are stored face by face, levels - 1 to each. A 256-pixel cube has 9 levels, so
    // face 2 needs 8 * 3 = 24 views; with fewer, the indexing below would run past the end.
    if (surface.mipViewCount < (levels - 1) * (cube ? face + 1 : 1))
        return;
    // The whole resource enters the render-target state through the context's state map. Each pass
    // then moves one subresource out and back by explicit barriers, so the map's entry is still
    // right after the loop.
    context->RequireState(surface.resource, kStateRenderTarget);
    const bool arrayed = cube || surface.dim == kTexDim2DArray;
    for (int level = 1; level < levels; ++level)
    {
        d3d12::D3D12_RENDER_TARGET_VIEW_DESC view{};
        view.Format = static_cast<d3d12::DXGI_FORMAT>(surface.linearFormat);
        if (cube || surface.dim == kTexDim2DArray)
        {
            view.ViewDimension = d3d12::D3D12_RTV_DIMENSION_TEXTURE2DARRAY;
            view.Texture2DArray.MipSlice = static_cast<UINT>(level);
            view.Texture2DArray.FirstArraySlice = static_cast<UINT>(cube ? face : 0);
            view.Texture2DArray.ArraySize = 1;
        }
        else
        {
            view.ViewDimension = d3d12::D3D12_RTV_DIMENSION_TEXTURE2D;
            view.Texture2D.MipSlice = static_cast<UINT>(level);
        }
        // Subresources run through the mips of a slice before the next slice. For level 3 of face
        // 2 with 9 levels the source is 2 + 2 * 9 = 20, while its view is at 2 * 8 + 2 = 18, as
        // views have one entry fewer per face.
        const uint32_t source = static_cast<uint32_t>(level - 1 + (cube ? face : 0) * levels);
        // Only the level being read changes state; the level being written has to stay a render
        // target, and one resource may hold both states in different subresources.
        context->Transition(surface.resource, kStateRenderTarget, kStateGenericRead, source);
        // Sides are halved by shifting and kept at 1 or more: a 256x100 surface is drawn at 32x12
        // for level 3, and at 2x1 for level 7.
        BlitIntoSurface(*context, surface.mipViews[(cube ? face : 0) * (levels - 1) + (level - 1)].cpu, surface.resource, view,
                        std::max(surface.width >> level, 1), std::max(surface.height >> level, 1), nullptr, arrayed);
        context->Transition(surface.resource, kStateGenericRead, kStateRenderTarget, source);
    }
}

// ---------------------------------------------------------------------------------------------
// Resolves

void GfxDeviceD3D12::ResolveColorSurface(RenderSurfaceHandle sourceHandle, RenderSurfaceHandle destinationHandle)
{
    // Mismatched surfaces are refused with a warning, in the order kind, dimension, format, size.
    // A missing context or resource, or one resource on both sides, returns silently further down.
    D3D12RenderSurface* source = Surface(sourceHandle.object);
    D3D12RenderSurface* destination = Surface(destinationHandle.object);
    if (source == nullptr || destination == nullptr || !source->colorSurface || !destination->colorSurface)
    {
        WarningString("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    if (source->dim != destination->dim)
    {
        WarningString("RenderTexture: Resolving surfaces of different types.");
        return;
    }
    if (source->format != destination->format)
    {
        WarningString("RenderTexture: Resolving surfaces of different formats.");
        return;
    }
    if (source->width != destination->width || source->height != destination->height)
    {
        WarningString("RenderTexture: Resolving surfaces of different sizes.");
        return;
    }
    D3D12CommandContext* context = GetCurrentContext();
    if (context == nullptr || source->resource == nullptr || destination->resource == nullptr || source->resource == destination->resource)
        return;
    d3d12::ID3D12GraphicsCommandList* list = context->GetList();
    // With no samples to merge, the whole resource is copied, every mip and slice included, so no
    // mips need to be generated on this path.
    if (source->samples < 2 && destination->samples < 2)
    {
        context->RequireState(source->resource, kStateCopySource);
        context->RequireState(destination->resource, kStateCopyDest);
        list->CopyResource(destination->resource, source->resource);
        return;
    }
    context->RequireState(source->resource, kStateResolveSource);
    context->RequireState(destination->resource, kStateResolveDest);
    // The resources may be typeless, and a resolve needs a typed format, so the view format is
    // passed.
    list->ResolveSubresource(destination->resource, 0, source->resource, 0,
                             static_cast<d3d12::DXGI_FORMAT>(GetD3D12RenderTextureFormats(destination->format).view));
    // The resolve wrote subresource 0 only, so the lower levels would still show the old picture.
    if (MakesMipsItself(*destination))
        GenerateMipsWithBlit(*destination, 0);
}

void GfxDeviceD3D12::ResolveDepthIntoTexture(RenderSurfaceHandle colorHandle, RenderSurfaceHandle depthHandle)
{
    // The texture is the depth surface's (or the colour surface's, when that one has the resource).
    D3D12RenderSurface* surface = Surface(depthHandle.object);
    if (surface == nullptr || surface->resource == nullptr)
        surface = Surface(colorHandle.object);
    // Both parameters describe the destination. The source is whichever depth surface is currently
    // requested as the target.
    D3D12RenderSurface* depth = Surface(m_Requested.targets.depth);
    D3D12CommandContext* context = GetCurrentContext();
    // Nothing to do when the texture is the depth target itself; one resource could not be copy
    // source and destination at once.
    if (context == nullptr || surface == nullptr || surface->resource == nullptr || depth == nullptr || depth->resource == nullptr ||
        depth->resource == surface->resource)
        return;
    context->RequireState(surface->resource, kStateCopyDest);
    context->RequireState(depth->resource, kStateCopySource);
    context->GetList()->CopyResource(surface->resource, depth->resource);
}

// ---------------------------------------------------------------------------------------------
// Texture copies

void GfxDeviceD3D12::CopyTexture(TextureID sourceId, TextureID destinationId)
{
    const D3D12TextureRecord* source = QueryTextureRecordD3D12(sourceId);
    const D3D12TextureRecord* destination = QueryTextureRecordD3D12(destinationId);
    D3D12CommandContext* context = GetCurrentContext();
    if (context == nullptr || !CheckCopyTextureCompatible(source, destination))
        return;
    // Every EnterCopyState needs its LeaveCopyState with the same state, or an untracked texture
    // would stay in a copy state that later barriers and shaders do not expect.
    EnterCopyState(*context, *destination, kStateCopyDest);
    EnterCopyState(*context, *source, kStateCopySource);
    // CopyResource covers all mips and slices, and needs both textures to have the same dimensions
    // and mip count.
    context->GetList()->CopyResource(destination->resource, source->resource);
    LeaveCopyState(*context, *source, kStateCopySource);
    LeaveCopyState(*context, *destination, kStateCopyDest);
}

void GfxDeviceD3D12::CopyTextureElement(TextureID sourceId, int sourceElement, int sourceMip, int sourceMipCount, TextureID destinationId,
                                        int destinationElement, int destinationMip, int destinationMipCount)
{
    // The -1 sizes select the whole-subresource form, which is why the offsets are simply 0.
    CopyTextureRegion(sourceId, sourceElement, sourceMip, sourceMipCount, 0, 0, -1, -1, destinationId, destinationElement, destinationMip,
                      destinationMipCount, 0, 0);
}

void GfxDeviceD3D12::CopyTextureRegion(TextureID sourceId, int sourceElement, int sourceMip, int sourceMipCount, int sourceX, int sourceY, int width,
                                       int height, TextureID destinationId, int destinationElement, int destinationMip, int destinationMipCount,
                                       int destinationX, int destinationY)
{
    const D3D12TextureRecord* source = QueryTextureRecordD3D12(sourceId);
    const D3D12TextureRecord* destination = QueryTextureRecordD3D12(destinationId);
    D3D12CommandContext* context = GetCurrentContext();
    if (context == nullptr || !CheckCopyTextureCompatible(source, destination))
        return;
    // The mip counts must be those of the whole textures, as they set the distance between
    // elements: mip 2 of element 3 with 10 mips is subresource 2 + 3 * 10 = 32.
    const uint32_t from = static_cast<uint32_t>(sourceMip + sourceElement * sourceMipCount);
    const uint32_t to = static_cast<uint32_t>(destinationMip + destinationElement * destinationMipCount);
    const d3d12::D3D12_TEXTURE_COPY_LOCATION fromLocation = Subresource(source->resource, from);
    const d3d12::D3D12_TEXTURE_COPY_LOCATION toLocation = Subresource(destination->resource, to);
    EnterCopyState(*context, *destination, kStateCopyDest);
    EnterCopyState(*context, *source, kStateCopySource);
    // A negative size is the element form: the whole subresource at the origin.
    if (width < 0 || height < 0)
        context->GetList()->CopyTextureRegion(&toLocation, 0, 0, 0, &fromLocation, nullptr);
    else
    {
        // The right, bottom and back edges are exclusive: x 16 with width 32 covers columns 16 to
        // 47. Depth 0 to 1 is the single layer of a 2D subresource.
        const d3d12::D3D12_BOX box{static_cast<UINT>(sourceX), static_cast<UINT>(sourceY), 0, static_cast<UINT>(sourceX + width),
                                   static_cast<UINT>(sourceY + height), 1};
        context->GetList()->CopyTextureRegion(&toLocation, static_cast<UINT>(destinationX), static_cast<UINT>(destinationY), 0, &fromLocation, &box);
    }
    LeaveCopyState(*context, *source, kStateCopySource);
    LeaveCopyState(*context, *destination, kStateCopyDest);
}

// ---------------------------------------------------------------------------------------------
// Grabs

void GfxDeviceD3D12::GrabIntoRenderTexture(RenderSurfaceHandle sourceHandle, RenderSurfaceHandle destinationHandle, int x, int y, int width, int height)
{
    D3D12RenderSurface* destination = Surface(destinationHandle.object);
    D3D12RenderSurface* source = Surface(sourceHandle.object);
    // Without a usable source surface the grab reads the first colour target currently requested,
    // if there is one.
    if (source == nullptr || source->resource == nullptr)
        source = m_Requested.targets.colorCount > 0 ? Surface(m_Requested.targets.color[0]) : nullptr;
    D3D12CommandContext* context = GetCurrentContext();
    if (context == nullptr || destination == nullptr || destination->resource == nullptr || source == nullptr || source->resource == nullptr ||
        width <= 0 || height <= 0)
        return;
    const d3d12::D3D12_RESOURCE_DESC sourceDesc = DescOf(source->resource);
    const d3d12::D3D12_RESOURCE_DESC destinationDesc = DescOf(destination->resource);
    const int targetHeight = static_cast<int>(sourceDesc.Height);
    d3d12::ID3D12GraphicsCommandList* list = context->GetList();
    d3d12::ID3D12Resource* from = source->resource;
    d3d12::ID3D12Resource* resolved = nullptr;
    // Within one family the rectangle can be copied bit for bit; otherwise it has to be drawn so
    // that the values are converted.
    const bool sameFamily = DXGIFormatTypelessFamily(sourceDesc.Format) == DXGIFormatTypelessFamily(destinationDesc.Format);
    if (sourceDesc.SampleDesc.Count > 1)
    {
        // An sRGB surface is resolved in its view format, so that samples are averaged as the
        // colours they stand for; others use the linear format. The temporary texture itself gets
        // the typeless family, which accepts either.
        const d3d12::DXGI_FORMAT typed = static_cast<d3d12::DXGI_FORMAT>((source->flags & kD3D12SurfaceSRGB) ? source->view.format : source->linearFormat);
        resolved = CreateD3D12ResolveTexture(sourceDesc.Width, sourceDesc.Height, static_cast<d3d12::DXGI_FORMAT>(DXGIFormatTypelessFamily(typed)));
        if (resolved == nullptr)
            return;
        context->RequireState(source->resource, kStateResolveSource);
        list->ResolveSubresource(resolved, 0, source->resource, 0, typed);
        // The temporary texture is not known to the state map, so its barrier is written out. It
        // relies on CreateD3D12ResolveTexture handing the texture over in the resolve-destination
        // state.
        context->Transition(resolved, kStateResolveDest, sameFamily ? kStateCopySource : kStatePixelShaderResource, kAllSubresources);
        from = resolved;
    }
    if (sameFamily)
    {
        // A resolved texture was already moved to the copy-source state above.
        if (resolved == nullptr)
            context->RequireState(from, kStateCopySource);
        context->RequireState(destination->resource, kStateCopyDest);
        const d3d12::D3D12_TEXTURE_COPY_LOCATION fromLocation = Subresource(from, 0);
        const d3d12::D3D12_TEXTURE_COPY_LOCATION toLocation = Subresource(destination->resource, 0);
        // y counts up from the bottom while texture rows count down from the top. With a height of
        // 1080, y 100 and a rectangle 200 high, rows 780 to 979 are copied. They land at the
        // destination's origin, unscaled.
        const d3d12::D3D12_BOX box{static_cast<UINT>(x), static_cast<UINT>(targetHeight - y - height), 0, static_cast<UINT>(x + width),
                                   static_cast<UINT>(targetHeight - y), 1};
        list->CopyTextureRegion(&toLocation, 0, 0, 0, &fromLocation, &box);
    }
    else if (D3D12CPUDescriptorAllocator* views = GetD3D12ViewDescriptorAllocator())
    {
        // Another format family: the rectangle is drawn into the destination through the blit.
        D3D12DescriptorHandle view = views->Allocate();
        d3d12::D3D12_SHADER_RESOURCE_VIEW_DESC srv{};
        srv.Format = static_cast<d3d12::DXGI_FORMAT>(source->linearFormat);
        srv.ViewDimension = d3d12::D3D12_SRV_DIMENSION_TEXTURE2D;
        srv.Shader4ComponentMapping = 0x1688;
        srv.Texture2D.MipLevels = 1;
        GetD3D12Device()->CreateShaderResourceView(from, &srv, view.cpu);
        // Only the original surface needs this; the resolved texture got its shader state from the
        // barrier above.
        if (resolved == nullptr)
            context->RequireState(from, kStatePixelShaderResource);
        context->RequireState(destination->resource, kStateRenderTarget);
        d3d12::D3D12_RENDER_TARGET_VIEW_DESC target{};
        target.Format = static_cast<d3d12::DXGI_FORMAT>(destination->linearFormat);
        target.ViewDimension = d3d12::D3D12_RTV_DIMENSION_TEXTURE2D;
        const float w = float(sourceDesc.Width), h = float(sourceDesc.Height);
        // The same flip as in the copy, in the order BlitIntoSurface expects: bottom edge before
        // top. For height 1080, y 100 and 200 rows, v runs from 980/1080 at the bottom to 780/1080
        // at the top. Here the rectangle is stretched over the whole destination.
        const float uv[4] = {x / w, (h - y) / h, (x + width) / w, (h - y - height) / h};
        BlitIntoSurface(*context, view.cpu, destination->resource, target, destination->width, destination->height, uv);
        // The descriptor can be freed before the GPU runs the draw, because the blit copied it
        // into the bound heap.
        views->Free(view);
    }
    // The recorded commands still refer to the texture, so its release waits with the current
    // frame's resources instead of happening here.
    if (resolved)
        m_Frames->GetCurrentFrame().DeferRelease(kD3D12ReleaseObject, resolved);
}

void GfxDeviceD3D12::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    // Render textures that make their own mips get them as they stop being targets.
    const D3D12RenderTargetBinding& active = m_Requested.targets;
    // active refers straight into m_Requested.targets, so the outgoing surfaces and their face are
    // read before the base class is given the new setup.
    for (int i = 0; i < active.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        D3D12RenderSurface* surface = Surface(active.color[i]);
        if (surface == nullptr || !MakesMipsItself(*surface))
            continue;
        // A surface counts as staying if it appears in any slot of the new setup. Going from
        // targets A and B to B alone builds mips for A only.
        bool stays = false;
        for (int j = 0; j < setup.colorCount && j < kMaxSupportedRenderTargets; ++j)
            stays |= setup.color[j] == active.color[i];
        if (!stays)
            GenerateMipsWithBlit(*surface, active.face);
    }
    // Comes last because the mip blits bind targets of their own; they flag the applied targets
    // for rebinding, so the new setup is bound afresh by the next apply.
    GfxDeviceD3D12Base::SetRenderTargets(setup);
}
