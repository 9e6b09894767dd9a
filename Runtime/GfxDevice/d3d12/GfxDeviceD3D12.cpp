/*
 * Implements the Direct3D 12 device in two layers: a recording part that collects requested state,
 * bindings and render surfaces, and a core that adds frames, the swap chain and presentation. The
 * state setters write m_Requested and the binding tables; ApplyGraphicsState later compares the
 * request with what the current context has applied and records the difference. A render surface
 * with a resource and a texture id also registers a texture record, so that shaders can read it.
 * PresentFrame ends a frame by joining jobs, submitting, presenting and advancing, in that order.
 */
#include "GfxDevice/d3d12/GfxDeviceD3D12.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/PluginDeviceEvents.h"
#include "GfxDevice/d3d12/D3D12Buffer.h"
#include "GfxDevice/d3d12/D3D12CommandContext.h"
#include "GfxDevice/d3d12/D3D12Context.h"
#include "GfxDevice/d3d12/D3D12Descriptors.h"
#include "GfxDevice/d3d12/D3D12RenderTextures.h"
#include "GfxDevice/d3d12/D3D12SwapChain.h"
#include "GfxDevice/d3d12/D3D12Textures.h"
#include "Objects/Modules/ModuleInterfaces.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{
// State bits as D3D12_RESOURCE_STATES numbers them, and view dimensions as D3D12_RTV_DIMENSION
// does. RenderTargetViewDimension stores a dimension from its own constants further down and
// MakeRenderTargetView switches on these, so the two sets have to agree.
constexpr uint32_t kStateRenderTarget = 0x4;
constexpr uint32_t kStateDepthWrite = 0x10;
constexpr uint32_t kRTVTexture2D = 4;
constexpr uint32_t kRTVTexture2DArray = 5;
constexpr uint32_t kRTVTexture2DMSArray = 7;
constexpr uint32_t kRTVTexture3D = 8;

GfxDeviceD3D12* gCoreDevice = nullptr;

// The heap is not shader-visible: views are written into it by the CPU and read when a bind or
// clear is recorded. Null on failure; the caller owns the reference.
d3d12::ID3D12DescriptorHeap* CreateViewHeap(d3d12::D3D12_DESCRIPTOR_HEAP_TYPE type, uint32_t count)
{
    d3d12::D3D12_DESCRIPTOR_HEAP_DESC desc{};
    desc.Type = type;
    desc.NumDescriptors = count;
    desc.Flags = d3d12::D3D12_DESCRIPTOR_HEAP_FLAG_NONE;
    d3d12::ID3D12DescriptorHeap* heap = nullptr;
    if (GetD3D12Device()->CreateDescriptorHeap(&desc, d3d12::IIDOf<d3d12::ID3D12DescriptorHeap>(), reinterpret_cast<void**>(&heap)) < 0)
        return nullptr;
    return heap;
}

D3D12RenderSurface* Surface(RenderSurfaceBase* surface)
{
    return static_cast<D3D12RenderSurface*>(surface);
}

// A render surface's texture record and its views go (the resource stays the surface's).
void ReleaseSurfaceTexture(TextureID texture)
{
    D3D12TextureRecord* record = QueryTextureRecordD3D12(texture);
    if (record == nullptr)
        return;
    // The views are freed while the record still holds their handles, since its slot goes back to
    // the pool below.
    if (D3D12CPUDescriptorAllocator* views = GetD3D12ViewDescriptorAllocator())
    {
        if (record->view.IsSet())
            views->Free(record->view);
        if (record->unorderedView.IsSet())
            views->Free(record->unorderedView);
    }
    ReleaseTextureRecordD3D12(texture);
}
}  // namespace

GfxDeviceD3D12* GetD3D12CoreDevice()
{
    return gCoreDevice;
}

// ---------------------------------------------------------------------------------------------
// The recording part

GfxDeviceD3D12Base::GfxDeviceD3D12Base()
{
    m_Renderer = kGfxRendererD3D12;
    m_MaxBufferedFrames = 2;
    m_BackBufferDepthFormat = 2;
    m_Requested.Reset(false);
    m_UserViewport = RectInt(0, 0, 0, 0);
    m_UserScissor = RectInt(0, 0, 0, 0);
    // BindRenderTargets rewrites these descriptors at each bind, colour target i at m_RTVStart + i
    // * m_RTVIncrement. The core's constructor checks that both heaps exist before it goes on.
    m_RTVHeap = CreateViewHeap(d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 8);
    m_DSVHeap = CreateViewHeap(d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_DSV, 1);
    if (m_RTVHeap)
        m_RTVStart = m_RTVHeap->GetCPUDescriptorHandleForHeapStart();
    if (m_DSVHeap)
        m_DSVStart = m_DSVHeap->GetCPUDescriptorHandleForHeapStart();
    m_RTVIncrement = GetD3D12DescriptorIncrementSize(d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    // The placeholders the engine binds as its back buffer until the swap chain's surfaces arrive.
    m_BackBufferColor = AllocRenderSurface(true);
    m_BackBufferColor->backBuffer = true;
    m_BackBufferDepth = AllocRenderSurface(false);
    m_BackBufferDepth->backBuffer = true;
    m_ParameterScratch.reserve(16384);
    m_Binding.Reset();
    m_RequestedKey.cullOverride = -1;
    GfxDeviceD3D12Base::InvalidateState();
}

GfxDeviceD3D12Base::~GfxDeviceD3D12Base()
{
    ReleaseViewHeaps();
    DeallocRenderSurface(m_BackBufferColor);
    DeallocRenderSurface(m_BackBufferDepth);
    m_BackBufferColor = m_BackBufferDepth = nullptr;
}

void GfxDeviceD3D12Base::ReleaseViewHeaps()
{
    D3D12SafeRelease(m_RTVHeap);
    D3D12SafeRelease(m_DSVHeap);
}

void GfxDeviceD3D12Base::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_WorldMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_WorldViewMatrix.SetIdentity();
    m_TransformDirtyFlags = kWorldDirty | kViewDirty | kProjectionDirty;
    m_Requested.Reset(true);
    // Forces a bind at the next apply even if the requested targets equal the applied ones.
    m_Requested.status |= kD3D12StatusBindTargets;
    for (int stage = 0; stage < 6; ++stage)
        ResetTextureSlots(stage);
    m_Binding.Reset();
    ForgetLastLookups();
}

// An empty texture or sampler slot holds -1, an empty compute-buffer slot 0.
void GfxDeviceD3D12Base::ResetTextureSlots(int stage)
{
    for (int slot = 0; slot < 32; ++slot)
    {
        m_BoundTextures[stage][slot] = m_BoundSamplers[stage][slot] = -1;
        m_Binding.computeBuffers[stage][slot] = 0;
    }
}

void GfxDeviceD3D12Base::SetStageComputeBuffer(int stage, int slot, ComputeBufferID buffer)
{
    if (stage < 1 || stage > 5 || slot < 0 || slot >= 32)
    {
        ErrorString(Format("d3d12: compute buffer binding to stage %d slot %d is outside the 32 slots", stage, slot));
        return;
    }
    // A slot feeds the shader from a buffer or from a texture, so setting one clears the other;
    // SetTextures does the reverse by writing 0 to the buffer entry.
    m_Binding.computeBuffers[stage][slot] = static_cast<uint32_t>(buffer);
    m_BoundTextures[stage][slot] = -1;
}

// Slot `index` takes one of a texture and a buffer (the other kind's id 0); indices come from scripts.
void GfxDeviceD3D12Base::SetRandomWriteTarget(int index, uint32_t texture, uint32_t buffer)
{
    if (index < 0 || index >= 8)
    {
        ErrorString(Format("d3d12: random-write target index %d is outside the 8 slots", index));
        return;
    }
    m_Binding.randomWriteTextures[index] = texture;
    m_Binding.randomWriteBuffers[index] = buffer;
    m_Binding.hasRandomWriteTargets = true;
}

void GfxDeviceD3D12Base::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    SetRandomWriteTarget(index, static_cast<uint32_t>(texture), 0);
}

void GfxDeviceD3D12Base::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    SetRandomWriteTarget(index, 0, static_cast<uint32_t>(buffer));
}

void GfxDeviceD3D12Base::ClearRandomWriteTargets()
{
    m_Binding.ClearRandomWriteTargets();
}

void GfxDeviceD3D12Base::UnbindTexture(TextureID texture)
{
    ++m_BindingEpoch;
    ClearTextureSlots(texture);
}

void GfxDeviceD3D12Base::ClearTextureSlots(TextureID texture)
{
    const int32_t id = static_cast<int32_t>(texture);
    for (int stage = 1; stage < 6; ++stage)
        for (int slot = 0; slot < 32; ++slot)
        {
            if (m_BoundTextures[stage][slot] == id)
                m_BoundTextures[stage][slot] = -1;
            if (m_BoundSamplers[stage][slot] == id)
                m_BoundSamplers[stage][slot] = -1;
        }
}

void GfxDeviceD3D12Base::SetTextures(ShaderType stage, int count, const GfxTextureParam* textures)
{
    if (stage < 1 || stage > 5 || textures == nullptr)
        return;
    // Taken from the targets requested so far. Targets requested after this call are covered by
    // SetRenderTargets, which removes their textures from the slots.
    const RenderSurfaceBase* target0 = m_Requested.targets.colorCount > 0 ? m_Requested.targets.color[0] : nullptr;
    for (int i = 0; i < count; ++i)
    {
        const GfxTextureParam& p = textures[i];
        // Slots come from shader data: anything outside the 32-entry tables is refused.
        if (p.textureIndex < 0 || p.textureIndex >= 32 || p.samplerIndex >= 32)
        {
            ErrorString(Format("d3d12: texture binding to slot %d (sampler %d) is outside the 32 slots", p.textureIndex, p.samplerIndex));
            continue;
        }
        // A texture is never read while it is the first colour target.
        if (target0 && target0->textureID != 0 && target0->textureID == p.textureID)
        {
            // Emptied rather than left alone, or the texture bound here before would still be
            // read.
            m_BoundTextures[stage][p.textureIndex] = -1;
            m_Binding.computeBuffers[stage][p.textureIndex] = 0;
            continue;
        }
        m_BoundTextures[stage][p.textureIndex] = static_cast<int32_t>(p.textureID);
        m_Binding.computeBuffers[stage][p.textureIndex] = 0;
        // A negative sampler index leaves the sampler table as it was. A sampler is stored as the
        // id of the texture whose settings it uses.
        if (p.samplerIndex >= 0)
            m_BoundSamplers[stage][p.samplerIndex] = static_cast<int32_t>(p.textureID);
    }
}

// Mirrors a rectangle when the first requested colour target is a back buffer, and passes it
// through otherwise. On a back buffer 720 high, y 100 with height 200 becomes y 420, height 200.
// With y 600 and height 200, top is -80 and bottom 120, clipped to y 0, height 120. From y 720 on
// both ends clip to 0 and the height is 0.
RectInt GfxDeviceD3D12Base::FlipForTarget(const RectInt& rect) const
{
    RectInt result = rect;
    const RenderSurfaceBase* target = m_Requested.targets.colorCount > 0 ? m_Requested.targets.color[0] : nullptr;
    if (target && target->backBuffer)
    {
        const int height = target->height;
        int top = height - rect.y - rect.height;
        int bottom = height - rect.y;
        top = std::max(top, 0);
        bottom = std::max(bottom, 0);
        result.y = top;
        result.height = bottom - top;
    }
    return result;
}

// The flip depends on the first colour target at the time of the call, so targets are requested
// before the viewport and the scissor.
void GfxDeviceD3D12Base::SetViewport(const RectInt& rect)
{
    m_UserViewport = rect;
    const RectInt flipped = FlipForTarget(rect);
    const int32_t values[4] = {flipped.x, flipped.y, flipped.width, flipped.height};
    std::memcpy(m_Requested.viewport, values, sizeof(values));
    // While the scissor is off its rectangle follows the viewport: Direct3D 12 always applies a
    // scissor rectangle, so a stale one would cut the drawing.
    if (!(m_Requested.flags & kD3D12StateScissor))
        std::memcpy(m_Requested.scissor, values, sizeof(values));
}

void GfxDeviceD3D12Base::SetScissorRect(const RectInt& rect)
{
    m_UserScissor = rect;
    const RectInt flipped = FlipForTarget(rect);
    const int32_t values[4] = {flipped.x, flipped.y, flipped.width, flipped.height};
    std::memcpy(m_Requested.scissor, values, sizeof(values));
    m_Requested.flags |= kD3D12StateScissor;
}

void GfxDeviceD3D12Base::DisableScissor()
{
    // Off means equal to the viewport; SetViewport keeps the two equal until SetScissorRect sets
    // the flag again.
    std::memcpy(m_Requested.scissor, m_Requested.viewport, sizeof(m_Requested.scissor));
    m_Requested.flags &= ~uint32_t(kD3D12StateScissor);
}

void GfxDeviceD3D12Base::SetSRGBWrite(bool enable)
{
    if (enable)
        m_Requested.flags |= kD3D12StateSRGBWrite;
    else
        m_Requested.flags &= ~uint32_t(kD3D12StateSRGBWrite);
}

void GfxDeviceD3D12Base::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    D3D12RenderTargetBinding& targets = m_Requested.targets;
    // ApplyGraphicsState compares this struct with memcmp, so unused slots and any padding have to
    // be zero, or equal targets would look changed.
    std::memset(&targets, 0, sizeof(targets));
    const int count = std::min<int>(setup.colorCount, kMaxSupportedRenderTargets);
    for (int i = 0; i < count; ++i)
        targets.color[i] = setup.color[i];
    targets.depth = setup.depth;
    targets.colorCount = count;
    targets.mipLevel = setup.mipLevel;
    targets.face = setup.cubemapFace;
    targets.slice = setup.depthSlice;
    // A texture is never read while it is a target: the targets' textures leave every slot.
    for (int i = 0; i < count; ++i)
        if (targets.color[i] && targets.color[i]->textureID != 0)
            ClearTextureSlots(targets.color[i]->textureID);
    if (targets.depth && targets.depth->textureID != 0)
        ClearTextureSlots(targets.depth->textureID);
}

RenderSurfaceHandle GfxDeviceD3D12Base::GetActiveRenderColorSurface(int index)
{
    return RenderSurfaceHandle(index >= 0 && index < kMaxSupportedRenderTargets ? m_Requested.targets.color[index] : nullptr);
}

RenderSurfaceHandle GfxDeviceD3D12Base::GetActiveRenderDepthSurface()
{
    return RenderSurfaceHandle(m_Requested.targets.depth);
}

void GfxDeviceD3D12Base::SetBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxDevice::SetBackBufferSurfaces(color, depth);
    // The proxies can keep their addresses while what they stand for changes, which a comparison
    // of target pointers cannot notice, so the next apply is told to bind.
    m_Requested.status |= kD3D12StatusBindTargets;
}

int GfxDeviceD3D12Base::RenderSurfaceStructMemorySize(bool)
{
    ErrorString("d3d12: RenderSurfaceStructMemorySize is not supported.");
    return 0;
}

// The zeroed memory is a starting state the other methods rely on: a null resource lets the create
// methods make one, and texture id 0 means no texture record. Colour surfaces begin as owners of
// their per-mip views, depth surfaces do not.
RenderSurfaceBase* GfxDeviceD3D12Base::AllocRenderSurface(bool colorSurface)
{
    D3D12RenderSurface* surface = static_cast<D3D12RenderSurface*>(QORVA_MALLOC_ALIGNED(kMemGfxDevice, sizeof(D3D12RenderSurface), 16));
    std::memset(surface, 0, sizeof(*surface));
    surface->dim = kTexDim2D;
    surface->samples = 1;
    surface->volumeDepth = 1;
    surface->colorSurface = colorSurface;
    surface->ownsMipViews = colorSurface ? 1 : 0;
    return surface;
}

// Frees the memory of the surface and of its per-mip array, nothing behind them. The resource, the
// descriptors and the texture record go in DestroyRenderSurfacePlatform, which has to run first
// for a surface that has them.
void GfxDeviceD3D12Base::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    D3D12RenderSurface* record = Surface(surface);
    if (record->colorSurface && record->ownsMipViews && record->mipViews)
        QORVA_FREE(kMemDynamicArray, record->mipViews);
    QORVA_FREE(kMemGfxDevice, surface);
}

// What the destination held is overwritten without being released, so it must own nothing when it
// comes here.
void GfxDeviceD3D12Base::AliasRenderSurfacePlatform(RenderSurfaceBase* destination, RenderSurfaceBase* source)
{
    // A copy shares the source's objects; only the source frees its per-mip views. A surface that
    // shares another's resource (a render texture sharing a surface) holds a reference of its own,
    // which its destruction gives back; the back-buffer proxies only stand for the swap chain's.
    std::memcpy(destination, source, sizeof(D3D12RenderSurface));
    D3D12RenderSurface& copy = *Surface(destination);
    // The copy brought the source's ownership flag along; left set, both surfaces would free the
    // same array.
    copy.ownsMipViews = 0;
    if (copy.resource != nullptr && destination != m_BackBufferColor && destination != m_BackBufferDepth)
        copy.resource->AddRef();
}

// Builds the view from the surface's dimension and the requested mip, face and slice. For arrays a
// face wins over a slice, and with neither the view covers all layers. A cube with face 2 and mip
// 1 gives FirstArraySlice 2, ArraySize 1 and MipSlice 1; face -1 with slice 0 gives ArraySize 6
// from slice 0 on.
void GfxDeviceD3D12Base::MakeRenderTargetView(const D3D12RenderSurface& surface, d3d12::D3D12_RENDER_TARGET_VIEW_DESC& desc) const
{
    std::memset(&desc, 0, sizeof(desc));
    // Both are needed: sRGB writing requested now, and a surface created as sRGB. Otherwise the
    // linear format is used and values are stored without conversion.
    const bool sRGB = (m_Requested.flags & kD3D12StateSRGBWrite) != 0 && (surface.flags & kD3D12SurfaceSRGB) != 0;
    desc.Format = static_cast<d3d12::DXGI_FORMAT>(sRGB ? surface.view.format : surface.linearFormat);
    desc.ViewDimension = static_cast<d3d12::D3D12_RTV_DIMENSION>(surface.view.dimension);
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const uint32_t mip = caps.hasMipMappedRenderTextures ? static_cast<uint32_t>(m_Requested.targets.mipLevel) : 0u;
    const int face = std::clamp(m_Requested.targets.face, -1, 5);
    const int slice = m_Requested.targets.slice;
    switch (surface.view.dimension)
    {
        case kRTVTexture2D: desc.Texture2D.MipSlice = mip; break;
        case kRTVTexture2DArray:
            desc.Texture2DArray.MipSlice = mip;
            if (face >= 0)
                desc.Texture2DArray.FirstArraySlice = static_cast<uint32_t>(face), desc.Texture2DArray.ArraySize = 1;
            else if (slice > 0)
                desc.Texture2DArray.FirstArraySlice = static_cast<uint32_t>(slice), desc.Texture2DArray.ArraySize = 1;
            else
                desc.Texture2DArray.ArraySize = surface.view.fields[1] ? surface.view.fields[1] : 1;
            break;
        case kRTVTexture2DMSArray:
            if (face >= 0)
                desc.Texture2DMSArray.FirstArraySlice = static_cast<uint32_t>(face), desc.Texture2DMSArray.ArraySize = 1;
            else if (slice > 0)
                desc.Texture2DMSArray.FirstArraySlice = static_cast<uint32_t>(slice), desc.Texture2DMSArray.ArraySize = 1;
            else
                desc.Texture2DMSArray.ArraySize = surface.view.fields[1] ? surface.view.fields[1] : 1;
            break;
        case kRTVTexture3D:
            desc.Texture3D.MipSlice = mip;
            // All ones as WSize takes every depth slice from the first on.
            if (slice > 0)
                desc.Texture3D.FirstWSlice = static_cast<uint32_t>(slice), desc.Texture3D.WSize = 1;
            else
                desc.Texture3D.WSize = 0xFFFFFFFFu;
            break;
        // A multisampled 2D view has neither mip nor slice, so its zeroed description is already
        // complete.
        default: break;
    }
}

// Writes fresh views for the requested targets and sets them on the list. Returns true when every
// colour target got a view, or when depth stands alone: one colour target without a resource plus
// a depth buffer gives made 0 with hasDepth, which counts as complete. Two colour targets of which
// the second has no resource give made 1 of 2, so the result is false and the next apply tries
// again.
bool GfxDeviceD3D12Base::BindRenderTargets(D3D12CommandContext& context)
{
    d3d12::ID3D12Device* device = GetD3D12Device();
    const D3D12RenderTargetBinding& targets = m_Requested.targets;
    d3d12::ID3D12GraphicsCommandList* list = context.GetList();
    D3D12RenderSurface* depth = Surface(targets.depth);
    bool hasDepth = false;
    if (depth && depth->resource)
    {
        d3d12::D3D12_DEPTH_STENCIL_VIEW_DESC desc{};
        desc.Format = static_cast<d3d12::DXGI_FORMAT>(depth->view.format);
        desc.ViewDimension = static_cast<d3d12::D3D12_DSV_DIMENSION>(depth->view.dimension);
        // Rewriting a descriptor used by an earlier bind is allowed, because OMSetRenderTargets
        // and the clears take the view's contents when they are recorded.
        device->CreateDepthStencilView(depth->resource, &desc, m_DSVStart);
        context.RequireState(depth->resource, kStateDepthWrite);
        hasDepth = true;
    }
    int made = 0;
    for (int i = 0; i < targets.colorCount; ++i)
    {
        D3D12RenderSurface* color = Surface(targets.color[i]);
        // Stops at the first gap, because the views are passed to the list as one contiguous
        // range.
        if (color == nullptr || color->resource == nullptr)
            break;
        d3d12::D3D12_RENDER_TARGET_VIEW_DESC desc;
        MakeRenderTargetView(*color, desc);
        d3d12::D3D12_CPU_DESCRIPTOR_HANDLE handle{m_RTVStart.ptr + static_cast<size_t>(i) * m_RTVIncrement};
        device->CreateRenderTargetView(color->resource, &desc, handle);
        context.RequireState(color->resource, kStateRenderTarget);
        ++made;
    }
    list->OMSetRenderTargets(static_cast<UINT>(made), made ? &m_RTVStart : nullptr, TRUE, hasDepth ? &m_DSVStart : nullptr);
    // ClearBoundTargets goes by these two, so it does not clear through a view that this bind did
    // not write.
    m_ColorViewsBound = made;
    m_DepthViewBound = hasDepth;
    // A job device counts into its own statistics (added to the core's after its job).
    if (GfxDevice* counting = m_IsJobDevice ? this : GetRealGfxDevice(); counting && counting->GetFrameStats().running)
        ++counting->GetFrameStats().stateChanges.renderTargetChanges;
    return made == targets.colorCount || (hasDepth && made == 0);
}

// Brings the list from the applied to the requested state and returns whether it recorded a target
// bind, rectangle or stencil change. Clear runs it first, because the clears work from the applied
// state.
bool GfxDeviceD3D12Base::ApplyGraphicsState(D3D12CommandContext& context)
{
    D3D12GraphicsState& applied = context.Applied();
    D3D12GraphicsState& requested = m_Requested;
    bool recorded = false;
    d3d12::ID3D12GraphicsCommandList* list = context.GetList();
    // The sRGB bit is part of the test because the format of the views depends on it. The bind bit
    // may stand on either side: an invalidation or a new back buffer sets it in the request, and
    // an incomplete bind sets it in both, so each later apply tries again until a bind is
    // complete.
    if (std::memcmp(&applied.targets, &requested.targets, sizeof(applied.targets)) != 0 ||
        ((applied.flags ^ requested.flags) & kD3D12StateSRGBWrite) != 0 || (applied.status & kD3D12StatusBindTargets) ||
        (requested.status & kD3D12StatusBindTargets))
    {
        const bool complete = BindRenderTargets(context);
        if (complete)
        {
            applied.status &= ~uint32_t(kD3D12StatusBindTargets);
            requested.status &= ~uint32_t(kD3D12StatusBindTargets);
        }
        else
        {
            applied.status |= kD3D12StatusBindTargets;
            requested.status |= kD3D12StatusBindTargets;
        }
        // Copied even after an incomplete bind, since ClearBoundTargets reads the applied targets;
        // the status bit alone carries the retry.
        applied.targets = requested.targets;
        recorded = true;
    }
    else
    {
        // The targets are still set on the list, but their resources may have been moved to
        // another state since, so the write states are required again.
        if (D3D12RenderSurface* depth = Surface(applied.targets.depth); depth && depth->resource)
            context.RequireState(depth->resource, kStateDepthWrite);
        for (int i = 0; i < applied.targets.colorCount; ++i)
        {
            D3D12RenderSurface* color = Surface(applied.targets.color[i]);
            if (color == nullptr || color->resource == nullptr)
                break;
            context.RequireState(color->resource, kStateRenderTarget);
        }
    }
    applied.flags = (applied.flags & ~uint32_t(kD3D12StateScissor)) | (requested.flags & kD3D12StateScissor);
    if (std::memcmp(applied.scissor, requested.scissor, sizeof(applied.scissor)) != 0)
    {
        const d3d12::D3D12_RECT rect{requested.scissor[0], requested.scissor[1], requested.scissor[0] + requested.scissor[2],
                                     requested.scissor[1] + requested.scissor[3]};
        list->RSSetScissorRects(1, &rect);
        std::memcpy(applied.scissor, requested.scissor, sizeof(applied.scissor));
        recorded = true;
    }
    if (std::memcmp(applied.viewport, requested.viewport, sizeof(applied.viewport)) != 0)
    {
        const d3d12::D3D12_VIEWPORT viewport{static_cast<float>(requested.viewport[0]), static_cast<float>(requested.viewport[1]),
                                             static_cast<float>(requested.viewport[2]), static_cast<float>(requested.viewport[3]), 0.0f, 1.0f};
        list->RSSetViewports(1, &viewport);
        std::memcpy(applied.viewport, requested.viewport, sizeof(applied.viewport));
        recorded = true;
    }
    // A negative requested value means that no reference was asked for, and the list keeps the one
    // it has.
    if (applied.stencilRef != requested.stencilRef && requested.stencilRef >= 0)
    {
        list->OMSetStencilRef(static_cast<UINT>(requested.stencilRef));
        applied.stencilRef = requested.stencilRef;
        recorded = true;
    }
    // Taken over only after the target test above has used it; done earlier, a change of sRGB
    // writing would go unnoticed and the old views would stay bound.
    applied.flags = (applied.flags & ~uint32_t(kD3D12StateSRGBWrite)) | (requested.flags & kD3D12StateSRGBWrite);
    return recorded;
}

// Clears the part of the bound targets that the applied viewport covers. The rectangle is passed
// explicitly because clears in Direct3D 12 do not look at the viewport or scissor set on the list.
void GfxDeviceD3D12Base::ClearBoundTargets(D3D12CommandContext& context, uint32_t flags, const ColorRGBAf& color, float depth,
                                           uint32_t stencil)
{
    const int32_t* v = context.Applied().viewport;
    if (v[0] == 0 && v[1] == 0 && v[0] + v[2] == 0 && v[1] + v[3] == 0)
        return;
    const d3d12::D3D12_RECT rect{v[0], v[1], v[0] + v[2], v[1] + v[3]};
    d3d12::ID3D12GraphicsCommandList* list = context.GetList();
    const D3D12RenderTargetBinding& targets = context.Applied().targets;
    D3D12RenderSurface* depthSurface = Surface(targets.depth);
    // The bound flag is checked besides the surface, as the descriptor holds this surface's view
    // only if the last bind wrote it.
    if ((flags & (kGfxClearDepth | kGfxClearStencil)) && depthSurface && depthSurface->resource && m_DepthViewBound)
    {
        context.RequireState(depthSurface->resource, kStateDepthWrite);
        const uint32_t clearFlags = ((flags & kGfxClearDepth) ? uint32_t(d3d12::D3D12_CLEAR_FLAG_DEPTH) : 0u) |
                                    ((flags & kGfxClearStencil) ? uint32_t(d3d12::D3D12_CLEAR_FLAG_STENCIL) : 0u);
        list->ClearDepthStencilView(m_DSVStart, static_cast<d3d12::D3D12_CLEAR_FLAGS>(clearFlags), depth, static_cast<uint8_t>(stencil), 1,
                                    &rect);
    }
    if (flags & kGfxClearColor)
    {
        const float rgba[4] = {color.r, color.g, color.b, color.a};
        for (int i = 0; i < m_ColorViewsBound; ++i)
        {
            D3D12RenderSurface* surface = Surface(targets.color[i]);
            if (surface == nullptr || surface->resource == nullptr)
                break;
            context.RequireState(surface->resource, kStateRenderTarget);
            list->ClearRenderTargetView(d3d12::D3D12_CPU_DESCRIPTOR_HANDLE{m_RTVStart.ptr + static_cast<size_t>(i) * m_RTVIncrement}, rgba, 1,
                                        &rect);
        }
    }
}

void GfxDeviceD3D12Base::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    D3D12CommandContext* context = GetCurrentContext();
    if (context == nullptr)
        return;
    // Targets and viewport requested since the last apply have to reach the list first, or the
    // clear would hit the previous ones.
    ApplyGraphicsState(*context);
    ClearBoundTargets(*context, clearFlags, color, depth, stencil);
}

namespace
{
constexpr uint32_t kRTVDimension2D = 4, kRTVDimension2DMS = 6, kRTVDimension2DArray = 5, kRTVDimension2DMSArray = 7, kRTVDimension3D = 8;
constexpr uint32_t kDSVDimension2D = 3, kDSVDimension2DMS = 5;

// Cube maps are rendered as arrays of six slices, since render-target views have no cube
// dimension. A volume gets the 3D dimension whatever its sample count. Other dimensions log an
// error and return 0, the unknown dimension.
uint32_t RenderTargetViewDimension(TextureDimension dim, bool multisampled)
{
    switch (dim)
    {
        case kTexDim2D: return multisampled ? kRTVDimension2DMS : kRTVDimension2D;
        case kTexDim3D: return kRTVDimension3D;
        case kTexDimCUBE:
        case kTexDim2DArray: return multisampled ? kRTVDimension2DMSArray : kRTVDimension2DArray;
        default: ErrorString("d3d12: Unsupported render target view dimension."); return 0;
    }
}

// The sRGB view of a linear render-texture format, where the format has one.
uint32_t SRGBVariant(uint32_t format)
{
    switch (format)
    {
        case d3d12::DXGI_FORMAT_R8G8B8A8_UNORM: return d3d12::DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
        case d3d12::DXGI_FORMAT_B8G8R8A8_UNORM: return d3d12::DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
        default: return format;
    }
}

// Counts the levels down to 1 by halving the largest side: 300 by 100 goes 300, 150, 75, 37, 18,
// 9, 4, 2, 1, so 9 levels. The 1 in the maximum gives one level for a size of 0.
uint32_t FullMipCount(int width, int height, int depth)
{
    int size = std::max({width, height, depth, 1});
    uint32_t count = 1;
    while (size > 1)
    {
        size >>= 1;
        ++count;
    }
    return count;
}

D3D12SubmissionThread* TrackingThread()
{
    GfxDeviceD3D12* core = GetD3D12CoreDevice();
    return core ? &core->GetFrames().GetSubmissionThread() : nullptr;
}
}  // namespace

// Fills the surface in stages: formats and sizes, resource, render-target description, per-mip
// views, then the shader view and texture record. The last two stages check for the resource,
// since a surface of a depth kind can succeed without one. A resource that is already there is
// kept, which lets a surface use another's.
bool GfxDeviceD3D12Base::CreateColorRenderSurfacePlatform(RenderSurfaceBase* base, RenderTextureFormat format)
{
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const D3D12RenderTextureFormats formats = GetD3D12RenderTextureFormats(format);
    if (!caps.hasRenderToTexture || formats.typeless < 0 || formats.view < 0)
        return false;
    D3D12RenderSurface& surface = *Surface(base);
    surface.format = format;
    const int layers = surface.dim == kTexDimCUBE ? 6 : std::max(surface.volumeDepth, 1);
    // Kinds 1 and 3 are depth formats: such a colour surface is only the head of a depth texture and
    // gets no resource of its own (and no mips).
    const bool depthKind = format == 1 || format == 3;
    const bool mips = (surface.flags & kD3D12SurfaceMipMaps) != 0 && !depthKind;
    // The depth counts only for volumes, as the layers of an array do not shrink from level to
    // level.
    const uint32_t mipCount = mips ? FullMipCount(surface.width, surface.height, surface.dim == kTexDim3D ? layers : 1) : 1;
    const bool multisampled = surface.samples > 1;
    // Flags left at zero mean that no resource is made below, which is how a depth kind goes
    // without one.
    uint32_t flags = depthKind ? 0u : uint32_t(d3d12::D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    if (surface.flags & kD3D12SurfaceRandomWrite)
        flags |= d3d12::D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
    // An eye texture's resource may come from the VR device's runtime (given the direct queue and the
    // place the surface keeps its resource; a runtime that leaves it to the device keeps that place).
    if (surface.resource == nullptr && flags != 0 && (surface.flags & kD3D12SurfaceVREye) != 0)
        if (IVRDevice* vr = GetIVRDevice())
        {
            bool flip = false;
            if (vr->CreateEyeTextureResource(GetD3D12DirectQueue(), &surface, &flip, reinterpret_cast<void**>(&surface.resource)) &&
                surface.resource != nullptr)
            {
                // The runtime's resource did not come from CreateRenderTextureResource, which is
                // given the submission thread, so its starting state, 0 for common, is entered
                // here.
                if (D3D12SubmissionThread* submission = TrackingThread())
                    submission->SetResourceState(surface.resource, 0);
            }
            else
                surface.resource = nullptr;
        }
    if (surface.resource == nullptr && flags != 0)
    {
        d3d12::D3D12_CLEAR_VALUE clear{};
        // A clear value needs a concrete format, so it takes that of the views and not that of the
        // resource; its colour stays zero.
        clear.Format = static_cast<d3d12::DXGI_FORMAT>(formats.view);
        surface.resource = CreateRenderTextureResource(static_cast<uint32_t>(surface.width), static_cast<uint32_t>(surface.height),
                                                       static_cast<uint32_t>(layers), mipCount, static_cast<d3d12::DXGI_FORMAT>(formats.typeless),
                                                       static_cast<d3d12::D3D12_RESOURCE_FLAGS>(flags), surface.dim,
                                                       static_cast<uint32_t>(std::max(surface.samples, 1)), &clear, TrackingThread());
    }
    surface.linearFormat = static_cast<uint32_t>(formats.view);
    // One resource serves two view formats: linearFormat for writes without conversion, and
    // view.format, which differs only for an sRGB surface whose format has an sRGB twin.
    surface.view.format = (surface.flags & kD3D12SurfaceSRGB) ? SRGBVariant(surface.linearFormat) : surface.linearFormat;
    surface.view.dimension = RenderTargetViewDimension(surface.dim, multisampled);
    // MakeRenderTargetView reads this as the array size when the whole surface is bound: 6 for a
    // cube, 0 for a plain 2D view, which has no slices.
    surface.view.fields[1] = surface.view.dimension == kRTVDimension2D || surface.view.dimension == kRTVDimension2DMS ? 0u : uint32_t(layers);
    // The sources of mip generation: one view per level above the last, per face.
    if (surface.resource != nullptr && mipCount >= 2 && surface.mipViews == nullptr && GetD3D12ViewDescriptorAllocator())
    {
        dynamic_array<D3D12DescriptorHandle> views(kMemTempAlloc);
        CreateD3D12PerMipViews(surface.resource, static_cast<d3d12::DXGI_FORMAT>(surface.linearFormat), surface.dim, static_cast<int>(mipCount),
                               *GetD3D12ViewDescriptorAllocator(), views);
        surface.mipViews = static_cast<D3D12DescriptorHandle*>(QORVA_MALLOC(kMemDynamicArray, sizeof(D3D12DescriptorHandle) * std::max<size_t>(views.size(), 1)));
        for (size_t i = 0; i < views.size(); ++i)
            surface.mipViews[i] = views[i];
        surface.mipViewCount = static_cast<int32_t>(views.size());
        surface.ownsMipViews = 1;
    }
    // With a texture id the surface is also a texture: its shader view and a record whose resource
    // state the state map tracks.
    if (surface.textureID != 0 && surface.resource != nullptr && GetD3D12ViewDescriptorAllocator())
    {
        const d3d12::DXGI_FORMAT viewFormat = static_cast<d3d12::DXGI_FORMAT>(surface.view.format);
        d3d12::D3D12_SHADER_RESOURCE_VIEW_DESC view{};
        view.Format = viewFormat;
        view.ViewDimension = GetSRVDimension(surface.dim, multisampled);
        view.Shader4ComponentMapping = 0x1688;
        switch (view.ViewDimension)
        {
            case d3d12::D3D12_SRV_DIMENSION_TEXTURE3D: view.Texture3D.MipLevels = mipCount; break;
            case d3d12::D3D12_SRV_DIMENSION_TEXTURECUBE: view.TextureCube.MipLevels = mipCount; break;
            case d3d12::D3D12_SRV_DIMENSION_TEXTURE2DARRAY:
                view.Texture2DArray.MipLevels = mipCount;
                view.Texture2DArray.ArraySize = static_cast<UINT>(layers);
                break;
            case d3d12::D3D12_SRV_DIMENSION_TEXTURE2DMSARRAY: view.Texture2DMSArray.ArraySize = static_cast<UINT>(layers); break;
            case d3d12::D3D12_SRV_DIMENSION_TEXTURE2DMS: break;
            default: view.Texture2D.MipLevels = mipCount; break;
        }
        D3D12DescriptorHandle handle = GetD3D12ViewDescriptorAllocator()->Allocate();
        GetD3D12Device()->CreateShaderResourceView(surface.resource, &view, handle.cpu);
        // Random-write surfaces are also written through an unordered view (kernels, random-write targets).
        D3D12DescriptorHandle unordered;
        // The unordered view takes the linear format, as sRGB formats do not allow unordered
        // access, and multisampled surfaces get none. The record then keeps an unset handle, which
        // ReleaseSurfaceTexture skips.
        if ((surface.flags & kD3D12SurfaceRandomWrite) && !multisampled)
        {
            unordered = GetD3D12ViewDescriptorAllocator()->Allocate();
            CreateD3D12RenderTextureUAV(surface.resource, static_cast<d3d12::DXGI_FORMAT>(surface.linearFormat), surface.dim,
                                        static_cast<uint32_t>(layers), unordered.cpu);
        }
        // An earlier record under this id goes, with its views, before the new one takes the id;
        // the other way round, the release would free the new views.
        ReleaseSurfaceTexture(surface.textureID);
        RegisterTextureRecordD3D12(surface.textureID, surface.resource, handle, unordered, kD3D12TextureTrackedState);
    }
    return true;
}

// Makes a 2D depth surface with one level and one layer. Format 0 asks for no depth buffer and
// succeeds without a resource. With a texture id the depth can also be read, through a shader view
// and a record.
bool GfxDeviceD3D12Base::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* base, DepthBufferFormat format)
{
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    if (!caps.hasRenderToTexture)
        return false;
    D3D12RenderSurface& surface = *Surface(base);
    surface.format = format;
    surface.dim = kTexDim2D;
    if (format == 0)
        return true;
    const D3D12DepthFormats formats = GetD3D12DepthFormats(format, (surface.flags & kD3D12SurfaceShadowMap) != 0);
    // Without a texture id no shader view is made, so the resource denies shader access. With an
    // id the flag has to be absent, or the view below could not be made.
    const uint32_t flags = surface.textureID != 0 ? d3d12::D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL
                                                  : (d3d12::D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL | d3d12::D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE);
    d3d12::D3D12_CLEAR_VALUE clear{};
    clear.Format = formats.depthView;
    clear.DepthStencil.Depth = 1.0f;
    if (surface.resource == nullptr)
        surface.resource = CreateRenderTextureResource(static_cast<uint32_t>(surface.width), static_cast<uint32_t>(surface.height), 1, 1,
                                                       formats.typeless, static_cast<d3d12::D3D12_RESOURCE_FLAGS>(flags), kTexDim2D,
                                                       static_cast<uint32_t>(std::max(surface.samples, 1)), &clear, TrackingThread());
    surface.view.format = formats.depthView;
    surface.view.dimension = surface.samples > 1 ? kDSVDimension2DMS : kDSVDimension2D;
    if (surface.textureID != 0 && surface.resource != nullptr && GetD3D12ViewDescriptorAllocator())
    {
        d3d12::D3D12_SHADER_RESOURCE_VIEW_DESC view{};
        view.Format = formats.shaderView;
        view.ViewDimension = surface.samples > 1 ? d3d12::D3D12_SRV_DIMENSION_TEXTURE2DMS : d3d12::D3D12_SRV_DIMENSION_TEXTURE2D;
        view.Shader4ComponentMapping = 0x1688;
        if (surface.samples <= 1)
            view.Texture2D.MipLevels = 1;
        D3D12DescriptorHandle handle = GetD3D12ViewDescriptorAllocator()->Allocate();
        GetD3D12Device()->CreateShaderResourceView(surface.resource, &view, handle.cpu);
        ReleaseSurfaceTexture(surface.textureID);
        const uint32_t recordFlags = (surface.flags & kD3D12SurfaceShadowMap) ? (kD3D12TextureTrackedState | kD3D12TextureComparison)
                                                                               : kD3D12TextureTrackedState;
        RegisterTextureRecordD3D12(surface.textureID, surface.resource, handle, D3D12DescriptorHandle(), recordFlags);
    }
    return true;
}

// Takes a surface apart in an order that matters: the requested targets and texture slots let go
// first, then the record with its views, then the VR device, then the resource and the per-mip
// views. The struct itself stays and is reset; DeallocRenderSurface frees it.
void GfxDeviceD3D12Base::DestroyRenderSurfacePlatform(RenderSurfaceBase* base)
{
    D3D12RenderSurface& surface = *Surface(base);
    // Not bound any more: the next apply binds what is requested then.
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        if (m_Requested.targets.color[i] == base)
            m_Requested.targets.color[i] = nullptr;
    if (m_Requested.targets.depth == base)
        m_Requested.targets.depth = nullptr;
    m_Requested.status |= kD3D12StatusBindTargets;
    // A colour surface without a resource, such as the head of a depth texture, can still carry a
    // texture id, so that id is unbound too.
    if (surface.textureID != 0 && (surface.resource != nullptr || surface.colorSurface))
    {
        UnbindTexture(surface.textureID);
        // Only the surface that registered the record (the one with the resource) releases it.
        if (const D3D12TextureRecord* record = QueryTextureRecordD3D12(surface.textureID); record && record->resource == surface.resource)
            ReleaseSurfaceTexture(surface.textureID);
    }
    // The VR device hears of an eye texture's release first (it forgets a resource its runtime took
    // back by clearing it here).
    if (surface.colorSurface && (surface.flags & kD3D12SurfaceVREye) != 0)
        if (IVRDevice* vr = GetIVRDevice())
            vr->ReleaseEyeTextureResource(GetD3D12Device(), &surface);
    if (surface.resource)
    {
        // Commands already recorded may still use the resource, so the current frame releases it
        // later; without a core device there is no frame to hand it to and it goes at once.
        if (GfxDeviceD3D12* core = GetD3D12CoreDevice())
            core->GetFrames().GetCurrentFrame().DeferRelease(kD3D12ReleaseResource, surface.resource);
        else
            surface.resource->Release();
    }
    surface.resource = nullptr;
    if (surface.colorSurface && surface.mipViews && surface.ownsMipViews)
    {
        if (D3D12CPUDescriptorAllocator* views = GetD3D12ViewDescriptorAllocator())
            for (int i = 0; i < surface.mipViewCount; ++i)
                views->Free(surface.mipViews[i]);
        QORVA_FREE(kMemDynamicArray, surface.mipViews);
    }
    if (surface.colorSurface && surface.ownsMipViews)
        surface.mipViews = nullptr, surface.mipViewCount = 0;
    surface.textureID = 0;
    surface.width = surface.height = 0;
    surface.samples = 1;
    surface.dim = kTexDim2D;
    // Format 0 means no depth buffer, as in CreateDepthRenderSurfacePlatform; a colour surface
    // keeps its format.
    if (!surface.colorSurface)
        surface.format = 0;
}

// ---------------------------------------------------------------------------------------------
// The core device

GfxDeviceD3D12::GfxDeviceD3D12(bool graphicsJobs) : m_GraphicsJobs(graphicsJobs)
{
    gCoreDevice = this;
    const bool threaded = GetGfxDeviceOptions().forcedThreadingMode != kGfxForcedDirect;
    m_Frames = QORVA_NEW(D3D12DeviceFrames, kMemGfxDevice)(threaded, &D3D12SwapChain::PresentOnSubmissionThread);
    // The heaps come from the base constructor, which does not report a failure. Both early
    // returns leave m_Constructed false, so the destructor skips the steps whose counterparts
    // never ran.
    if (m_RTVHeap == nullptr || m_DSVHeap == nullptr)
    {
        printf_console("d3d12: failed to create the render-target view heaps.\n");
        return;
    }
    m_Frames->SetJobDeviceReturn(&ReturnD3D12JobDeviceToCore);
    if (!m_Frames->Initialize())
        return;
    InitializeD3D12Samplers();
    InitializeD3D12Textures();
    m_MainSwapChain = QORVA_NEW(D3D12SwapChain, kMemGfxDevice)(true);
    // From here the proxies stand for the swap chain's first surfaces. They take no reference on
    // the resource, so they do not keep the swap chain's buffers alive.
    AliasRenderSurfacePlatform(m_BackBufferColor, m_MainSwapChain->GetColorSurface(0));
    AliasRenderSurfacePlatform(m_BackBufferDepth, m_MainSwapChain->GetDepthSurface(0));
    InitD3D12Displays();
    m_Constructed = true;
    // Event 0 here pairs with event 1 at the start of the destructor; both depend on full
    // construction, so the second is not sent without the first.
    InvokeGfxDeviceEventCallbacks(nullptr, kGfxRendererD3D12, 0);
    m_ActiveDisplay = 0;
}

GfxDeviceD3D12::~GfxDeviceD3D12()
{
    // Jobs are joined and the GPU is waited for while the device's objects still exist; the
    // releases below rely on that.
    if (m_Constructed)
    {
        InvokeGfxDeviceEventCallbacks(nullptr, kGfxRendererD3D12, 1);
        SyncAsyncJobs();
        FinishRendering();
    }
    DestroyD3D12Displays();
    ReleaseD3D12QuadBuffers();
    DestroyJobDevices();
    if (m_MainSwapChain)
        QORVA_DELETE(m_MainSwapChain, kMemGfxDevice);
    m_MainSwapChain = nullptr;
    DestroyDynamicVBO();
    ReleaseSharedResources();
    for (StaticWrite* write : m_StaticWrites)
        QORVA_DELETE(write, kMemGfxDevice);
    m_StaticWrites.clear();
    m_ParameterBlocks.Clear();
    DestroyComputeObjects();
    // Surfaces destroyed through DestroyRenderSurfacePlatform hand their resources to the current
    // frame, so the frames outlive the swap chain and the displays.
    if (m_Frames)
        QORVA_DELETE(m_Frames, kMemGfxDevice);
    m_Frames = nullptr;
    // After the frames: everything recorded has finished with the pipeline states and signatures.
    ReleaseDrawObjects();
    ReleaseBlitter();
    if (m_Constructed)
    {
        // Textures go before samplers, the reverse of their creation, because releasing a texture
        // record gives back its sampler reference.
        CleanupD3D12Textures();
        CleanupD3D12Samplers();
    }
    ReleaseViewHeaps();
    ReleaseD3D12StackNodes();
    if (gCoreDevice == this)
        gCoreDevice = nullptr;
    CleanupD3D12();
}

D3D12CommandContext* GfxDeviceD3D12::GetCurrentContext()
{
    return m_Frames ? static_cast<D3D12CommandContext*>(m_Frames->GetCurrentContext()) : nullptr;
}

void* GfxDeviceD3D12Base::GetNativeGfxDevice()
{
    return GetD3D12Device();
}

void GfxDeviceD3D12Base::RegisterNativeTexture(TextureID, intptr_t, TextureDimension)
{
    printf_console("d3d12: RegisterNativeTexture is not implemented.\n");
}

void GfxDeviceD3D12Base::UpdateNativeTexture(TextureID, intptr_t)
{
    printf_console("d3d12: UpdateNativeTexture is not implemented.\n");
}

intptr_t GfxDeviceD3D12::GetNativeTexturePointer(TextureID texture)
{
    const D3D12TextureRecord* record = QueryTextureRecordD3D12(texture);
    return record ? reinterpret_cast<intptr_t>(record->resource) : 0;
}

void GfxDeviceD3D12::Flush()
{
    if (m_Frames == nullptr || GetCurrentContext() == nullptr)
        return;
    m_Frames->SubmitCurrentContext();
}

void GfxDeviceD3D12::ReleaseSharedRendererScene(ThreadSharedObject* scene)
{
    if (m_Frames == nullptr)
        return GfxDevice::ReleaseSharedRendererScene(scene);
    m_Frames->GetSubmissionThread().ReleaseSharedJobData(scene);
}

void GfxDeviceD3D12::FinishRendering()
{
    if (m_Frames == nullptr || GetCurrentContext() == nullptr)
        return;
    m_Frames->WaitForGPU();
}

bool GfxDeviceD3D12::SetActiveDisplay(int displayIndex)
{
    D3D12SwapChain* chain = displayIndex == 0 ? m_MainSwapChain : GetD3D12DisplaySwapChain(displayIndex);
    // A display without a created chain is refused before anything changes, so the former one
    // stays active.
    if (chain == nullptr || !chain->IsCreated())
        return false;
    m_ActiveDisplay = displayIndex;
    // The back-buffer surfaces are set first, since the bind below goes through the proxies; -1
    // stands for no cube face.
    SetBackBufferSurfaces(chain->GetColorSurface(0), chain->GetDepthSurface(0));
    SetRenderTargetsFromSurfaces(1, &m_BackBufferColor, m_BackBufferDepth, 0, -1, 0, 0);
    return true;
}

void GfxDeviceD3D12::PresentFrame()
{
    if (m_Frames == nullptr)
        return;
    // The frame's render jobs have finished recording before its end.
    SyncAsyncJobs();
    PresentD3D12Displays(*this);
    D3D12CommandContext* context = GetCurrentContext();
    const bool present = m_MainSwapChain && m_MainSwapChain->IsCreated();
    // The resolve is recorded into the current context, so it has to come before the submit, or
    // the frame would be presented without it.
    if (present && context)
        m_MainSwapChain->ResolveBackBuffer(*context);
    if (context)
        m_Frames->SubmitCurrentContext();
    if (present)
    {
        // Passed to the submission thread after the submit above, so the image is shown behind the
        // commands that draw it.
        m_Frames->GetSubmissionThread().Present(m_MainSwapChain);
        m_MainSwapChain->AdvanceBackBuffer(*this);
        ++m_PresentedFrames;
    }
    // The frame advances even when nothing was presented, so the work tied to the end of a frame
    // still happens.
    AdvanceFrame();
}

void GfxDeviceD3D12::AdvanceFrame()
{
    m_Frames->EndFrame(
        [](void* self) {
            GfxDeviceD3D12* device = static_cast<GfxDeviceD3D12*>(self);
            device->m_ParameterBlocks.MarkAllDirty();
            device->m_Declarations.Flush();
        },
        nullptr, this);
}

// ---------------------------------------------------------------------------------------------
// The window's mode switch

bool SetD3D12ScreenResolution(HWND window, int modeWidth, int modeHeight, int width, int height, int refreshNumerator, bool fullscreen,
                              bool stereo, int syncInterval, int requestedSamples, int outputs[4])
{
    // Written before the checks, so a caller that gets false still finds defined values in all
    // four outputs.
    if (outputs)
    {
        outputs[0] = outputs[1] = outputs[2] = 4;
        outputs[3] = 0;
    }
    GfxDeviceD3D12* device = GetD3D12CoreDevice();
    if (device == nullptr || device->GetMainSwapChain() == nullptr)
        return false;
    D3D12SwapChain& chain = *device->GetMainSwapChain();
    // The chain is made on the first successful call; the resize runs after that every time and
    // takes the mode, stereo, interval and sample settings, with this flag telling it whether the
    // chain is new.
    bool created = false;
    if (!chain.IsCreated())
    {
        if (!chain.CreateSwapChain(window, width, height, fullscreen, GetD3D12Output()))
            return false;
        created = true;
    }
    return chain.ResizeSwapChain(*device, modeWidth, modeHeight, width, height, refreshNumerator, fullscreen, stereo, syncInterval,
                                 requestedSamples, created);
}
