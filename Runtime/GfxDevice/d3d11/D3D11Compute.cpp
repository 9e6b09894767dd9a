// Direct3D 11 compute: compute programs, the kernels' constant buffers, compute buffers with their
// shader-resource and unordered views, the resources of the next dispatch, dispatches, read-back of a
// buffer and the copy of a buffer's hidden counter; and compute buffers read by graphics programs.
#include "GfxDevice/d3d11/D3D11Context.h"
#include "GfxDevice/d3d11/D3D11GfxDevice.h"

#include "Foundation/Log/Log.h"
#include "GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <cstring>

namespace
{
// The three lowest values equal Direct3D's own unordered view flags for raw, append and counter,
// and CreateComputeBuffer passes them straight through with a mask of 7. Renumbering them would
// break those views.
enum : uint32_t
{
    kComputeBufferRaw = 1u << 0,
    kComputeBufferAppend = 1u << 1,
    kComputeBufferCounter = 1u << 2,
    kComputeBufferIndirectArguments = 1u << 8,
};
// Marks an output of UpdateComputeResources as a texture; the remaining bits are the slot.
// 0x80000002 is a texture on slot 2, and 2 alone is a compute buffer on slot 2.
const uint32_t kOutputIsTexture = 0x80000000u;
// A texture's bind point carries its sampler slot in the upper 16 bits, and this value there means
// that no sampler is bound with it.
const uint32_t kNoSampler = 0xFFFFu;
// Unordered views of a dispatch at feature level 11.0.
const uint32_t kMaxComputeUnorderedViews = 8;

// The index from D3D11FeatureLevelIndex, not the raw level: 3 is level 10.0 and 5 is 11.0.
int FeatureClass()
{
    return GetGraphicsCapabilities().d3d11FeatureLevel;
}

// Whether a resource is the texture of a surface (a bound colour or depth target).
bool IsSurfaceTexture(RenderSurfaceHandle surface, ID3D11Resource* resource)
{
    const D3D11RenderSurface* s = static_cast<const D3D11RenderSurface*>(surface.object);
    return resource != nullptr && s != nullptr && s->texture == resource;
}
}  // namespace

// Every failure returns an empty handle, which the dispatch methods skip. A filled handle owns the
// shader's one reference, and DestroyComputeProgram gives it back.
ComputeProgramHandle D3D11GfxDevice::CreateComputeProgram(const uint8_t* code, uint64_t size)
{
    ComputeProgramHandle handle;
    ID3D11Device* device = GetD3D11Device();
    if (device == nullptr || FeatureClass() < 5 || code == nullptr || size == 0)
        return handle;
    ID3D11ComputeShader* shader = nullptr;
    if (device->CreateComputeShader(code, static_cast<size_t>(size), nullptr, &shader) >= 0 && shader != nullptr)
    {
        SetD3D11DebugName(shader, "ComputeShader-%d", static_cast<int>(size));
        handle.object = shader;
    }
    return handle;
}

void D3D11GfxDevice::DestroyComputeProgram(ComputeProgramHandle& handle)
{
    if (handle.object)
        static_cast<ID3D11ComputeShader*>(handle.object)->Release();
    // Clearing the handle makes a second destroy, or a dispatch through this handle, do nothing.
    handle.object = nullptr;
}

void D3D11GfxDevice::CreateComputeConstantBuffers(uint32_t count, const uint32_t* sizes, ConstantBufferHandle* outHandles)
{
    ID3D11Device* device = GetD3D11Device();
    for (uint32_t i = 0; i < count; ++i)
    {
        // Written before the device test, so the whole output array is defined even without a
        // device. UpdateComputeConstantBuffers passes over the null entries.
        outHandles[i].object = nullptr;
        if (device == nullptr)
            continue;
        D3D11_BUFFER_DESC desc{};
        // Direct3D 11 requires a constant buffer's size to be a multiple of 16; if creation fails,
        // the handle stays null.
        desc.ByteWidth = sizes[i];
        // Dynamic usage with CPU write access is what permits the discard map in
        // UpdateComputeConstantBuffers.
        desc.Usage = D3D11_USAGE_DYNAMIC;
        desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        ID3D11Buffer* buffer = nullptr;
        device->CreateBuffer(&desc, nullptr, &buffer);
        SetD3D11DebugName(buffer, "CSConstantBuffer-%d-%d", static_cast<int>(i), static_cast<int>(sizes[i]));
        outHandles[i].object = buffer;
    }
}

void D3D11GfxDevice::DestroyComputeConstantBuffers(uint32_t count, ConstantBufferHandle* handles)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (handles[i].object)
            static_cast<ID3D11Buffer*>(handles[i].object)->Release();
        handles[i].object = nullptr;
    }
}

// Uploads the dirty buffers a kernel binds (bind point not negative) and binds every buffer it binds.
void D3D11GfxDevice::UpdateComputeConstantBuffers(uint32_t count, const ConstantBufferHandle* handles, uint32_t dirtyMask,
                                                  const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                                  const int* bindPoints)
{
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    if (context == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        ID3D11Buffer* buffer = static_cast<ID3D11Buffer*>(handles[i].object);
        // A buffer this kernel does not bind is not uploaded either, even if its dirty bit is set.
        if (bindPoints[i] < 0 || buffer == nullptr)
            continue;
        // Bit i of the mask belongs to buffer i, so 0x5 uploads buffers 0 and 2. The mask has 32
        // bits, which limits count to 32.
        if ((dirtyMask & (1u << i)) && data != nullptr)
        {
            D3D11_MAPPED_SUBRESOURCE mapped{};
            // Discarding hands out fresh memory with undefined contents, so a partial copy would
            // lose the rest: sizes[i] should be the size the buffer was created with. If the map
            // fails, the earlier contents stay and are still bound.
            if (context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped) >= 0)
            {
                std::memcpy(mapped.pData, data + offsets[i], sizes[i]);
                context->Unmap(buffer, 0);
            }
        }
        // Stage 5 in this context's calls is the compute stage; stages 0 to 4 are the graphics
        // stages.
        context->SetConstantBuffers(5, static_cast<UINT>(bindPoints[i]), 1, &buffer);
    }
}

// Picks the buffer's kind from the flags (indirect arguments, raw, or else structured), creates
// it, adds matching views from level 11.0 on and hands the record to m_Textures under the id.
// Below level 10.0, and for a size or stride that is refused, no record is inserted.
void D3D11GfxDevice::CreateComputeBuffer(ComputeBufferID id, uint64_t count, uint64_t stride, uint32_t flags)
{
    ID3D11Device* device = GetD3D11Device();
    const int featureClass = FeatureClass();
    if (device == nullptr || featureClass < 3)
        return;
    // Byte widths are 32-bit: a larger buffer cannot be described.
    if (count > 0xFFFFFFFFull || stride > 0xFFFFFFFFull || count * stride > 0xFFFFFFFFull)
    {
        // Both factors are tested before their product, so the 64-bit multiplication cannot wrap.
        // 65,536 elements of stride 65,536 make 4,294,967,296 bytes, one too many, and end up
        // here.
        ErrorString(Format("Compute Buffer: %llu elements of stride %llu are more than the 4,294,967,295 bytes a Direct3D 11 buffer can hold",
                           static_cast<unsigned long long>(count), static_cast<unsigned long long>(stride)));
        return;
    }
    // At levels 10.0 and 10.1 the buffer is created without unordered access and the view block
    // below is skipped, so both views in the record stay null.
    const bool views = featureClass >= 5;
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = static_cast<UINT>(count * stride);
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | (views ? D3D11_BIND_UNORDERED_ACCESS : 0u);
    desc.StructureByteStride = static_cast<UINT>(stride);
    // A working copy: Raw may be removed from it below, while the record keeps the flags as the
    // caller gave them.
    uint32_t kind = flags;
    if (kind & kComputeBufferIndirectArguments)
    {
        if (views)
        {
            desc.MiscFlags = D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS;
            // A dispatch reads three 32-bit group counts, 12 bytes, from such a buffer. One
            // element of stride 4 is therefore enlarged from 4 to 12 bytes.
            desc.ByteWidth = std::max<UINT>(desc.ByteWidth, 12);
        }
        if (kind & kComputeBufferRaw)
        {
            WarningString("Compute Buffer: Invalid combination of ComputeBufferType flags, IndirectArguments & Raw. Ignoring Raw");
            // Raw must go from kind as well, because the view formats and flags below are chosen
            // from it and the buffer is not created to allow raw views.
            kind &= ~kComputeBufferRaw;
        }
    }
    else if (kind & kComputeBufferRaw)
        desc.MiscFlags = D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS;
    else
    {
        desc.MiscFlags = D3D11_RESOURCE_MISC_BUFFER_STRUCTURED;
        // Only structured buffers have this stride rule: 12 passes, while 10 and 2052 are refused
        // before anything is created.
        if (stride == 0 || stride > 2048 || (stride % 4) != 0)
        {
            ErrorString(Format("Invalid stride %i for Compute Buffer - must be greater than 0, less or equal to 2048 and a multiple of 4.",
                               static_cast<int>(stride)));
            return;
        }
    }
    D3D11ComputeBufferRecord record{};
    // SetComputeBufferCounterValue and CopyComputeBufferCount decide by these flags later.
    record.flags = flags;
    // A failed creation still goes on to be inserted, with a null buffer; the methods that use the
    // buffer test for that.
    if (device->CreateBuffer(&desc, nullptr, &record.buffer) < 0)
        record.buffer = nullptr;
    SetD3D11DebugName(record.buffer, "ComputeBuffer-%dx%d", static_cast<int>(count), static_cast<int>(stride));
    if (views && record.buffer)
    {
        // The format has to agree with the buffer's kind: a structured view takes its layout from
        // the stride and must say UNKNOWN, and a raw view must be typeless. Indirect arguments are
        // seen as plain 32-bit integers.
        const DXGI_FORMAT format = (kind & kComputeBufferIndirectArguments) ? DXGI_FORMAT_R32_UINT
                                   : (kind & kComputeBufferRaw)             ? DXGI_FORMAT_R32_TYPELESS
                                                                            : DXGI_FORMAT_UNKNOWN;
        D3D11_UNORDERED_ACCESS_VIEW_DESC uav{};
        uav.Format = format;
        uav.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
        uav.Buffer.FirstElement = 0;
        uav.Buffer.NumElements = static_cast<UINT>(count);
        // Keeps the raw, append and counter bits, whose values match Direct3D's. An append buffer
        // (2) thus gets a view with a hidden counter, and the indirect bit is masked off.
        uav.Buffer.Flags = kind & 7u;
        if (device->CreateUnorderedAccessView(record.buffer, &uav, &record.unorderedView) < 0)
            record.unorderedView = nullptr;
        SetD3D11DebugName(record.unorderedView, "ComputeBuffer-UAV-%dx%d", static_cast<int>(count), static_cast<int>(stride));
        D3D11_SHADER_RESOURCE_VIEW_DESC srv{};
        if (kind & kComputeBufferRaw)
        {
            // Raw reads need the extended buffer dimension together with the raw flag, so this
            // branch differs from the typed and structured one in more than its format.
            srv.Format = DXGI_FORMAT_R32_TYPELESS;
            srv.ViewDimension = D3D11_SRV_DIMENSION_BUFFEREX;
            srv.Buffer.Flags = D3D11_BUFFEREX_SRV_FLAG_RAW;
        }
        else
        {
            srv.Format = (kind & kComputeBufferIndirectArguments) ? DXGI_FORMAT_R32_UINT : DXGI_FORMAT_UNKNOWN;
            srv.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
        }
        srv.Buffer.FirstElement = 0;
        srv.Buffer.NumElements = static_cast<UINT>(count);
        if (device->CreateShaderResourceView(record.buffer, &srv, &record.view) < 0)
            record.view = nullptr;
        SetD3D11DebugName(record.view, "ComputeBuffer-SRV-%dx%d", static_cast<int>(count), static_cast<int>(stride));
    }
    // Once inserted, the record's references are left to m_Textures until DestroyComputeBuffer. If
    // the insertion is refused they are still held here and would leak without the releases below.
    if (!m_Textures.InsertComputeBuffer(id, record))
    {
        // The id keeps its earlier record.
        SafeRelease(record.unorderedView);
        SafeRelease(record.view);
        SafeRelease(record.buffer);
    }
}

void D3D11GfxDevice::DestroyComputeBuffer(ComputeBufferID id)
{
    m_Textures.DestroyComputeBuffer(id);
}

// Writes bytes from the start of the buffer (at most the buffer's size).
void D3D11GfxDevice::SetComputeBufferData(ComputeBufferID id, const void* data, uint64_t size)
{
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    D3D11ComputeBufferRecord* record = m_Textures.FindComputeBuffer(id);
    if (context == nullptr || record == nullptr || record->buffer == nullptr || data == nullptr || size == 0)
        return;
    D3D11_BUFFER_DESC desc{};
    record->buffer->GetDesc(&desc);
    // Data beyond the end is cut off: 100 bytes for a 64-byte buffer write 64.
    const UINT bytes = static_cast<UINT>(std::min<uint64_t>(size, desc.ByteWidth));
    // For a buffer the box's left and right edges are byte offsets, and the other two dimensions
    // must span exactly one. The size 0 rejected above would make an empty box.
    const D3D11_BOX box{0, 0, 0, bytes, 1, 1};
    context->UpdateSubresource(record->buffer, 0, &box, data, 0, 0);
}

// Reads the buffer through a staging copy; never more than the buffer holds.
void D3D11GfxDevice::GetComputeBufferData(ComputeBufferID id, void* destination, uint64_t size)
{
    ID3D11Device* device = GetD3D11Device();
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    D3D11ComputeBufferRecord* record = m_Textures.FindComputeBuffer(id);
    if (destination == nullptr || size == 0 || record == nullptr || record->buffer == nullptr || device == nullptr || context == nullptr)
        return;
    D3D11_BUFFER_DESC desc{};
    record->buffer->GetDesc(&desc);
    // The CPU cannot map a default-usage buffer for reading, so the description is reused for a
    // staging twin of equal size. Staging resources may not be bound, hence the cleared bind and
    // misc flags.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    desc.MiscFlags = 0;
    ID3D11Buffer* staging = nullptr;
    if (device->CreateBuffer(&desc, nullptr, &staging) < 0 || staging == nullptr)
        return;
    SetD3D11DebugName(staging, "CSGetData-Staging-%d", static_cast<int>(desc.ByteWidth));
    context->CopyResource(staging, record->buffer);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // This map waits until the GPU has finished the copy and all work before it, so a read-back
    // stalls the caller. On failure the destination stays untouched.
    if (context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped) >= 0)
    {
        // The destination needs room for the smaller of size and the buffer's width; bytes past
        // that are not written.
        std::memcpy(destination, mapped.pData, static_cast<size_t>(std::min<uint64_t>(size, desc.ByteWidth)));
        context->Unmap(staging, 0);
    }
    staging->Release();
}

// The hidden counter is set as an unordered view's initial count (slot 0, taken off again at once).
void D3D11GfxDevice::SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value)
{
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    D3D11ComputeBufferRecord* record = m_Textures.FindComputeBuffer(id);
    // Only views created with the append or counter flag have a hidden counter to set.
    if (context == nullptr || record == nullptr || record->unorderedView == nullptr ||
        !(record->flags & (kComputeBufferAppend | kComputeBufferCounter)))
        return;
    const UINT count = value;
    // This displaces whatever view was on compute slot 0, and the slot is empty afterwards. Set
    // counters before UpdateComputeResources, or the output bound there on slot 0 is lost to the
    // dispatch.
    context->CSSetUnorderedAccessViews(0, 1, &record->unorderedView, &count);
    ID3D11UnorderedAccessView* none = nullptr;
    context->CSSetUnorderedAccessViews(0, 1, &none, nullptr);
}

// Writes the source's hidden counter as one 32-bit value at a byte offset, which must be a
// multiple of 4. The source needs an unordered view, and the destination must have been created as
// Raw or IndirectArguments.
void D3D11GfxDevice::CopyComputeBufferCount(ComputeBufferID sourceId, ComputeBufferID destinationId, uint32_t destinationOffset)
{
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    D3D11ComputeBufferRecord* source = m_Textures.FindComputeBuffer(sourceId);
    D3D11ComputeBufferRecord* destination = m_Textures.FindComputeBuffer(destinationId);
    if (context == nullptr || source == nullptr || source->unorderedView == nullptr || destination == nullptr ||
        destination->buffer == nullptr)
        return;
    if (destination->flags & (kComputeBufferRaw | kComputeBufferIndirectArguments))
        context->CopyStructureCount(destination->buffer, destinationOffset, source->unorderedView);
    else
        LogStringOnce("Compute Shader: The destination buffer in CopyComputeBufferCount is not of type Raw or IndirectArguments. DX11 only "
                      "supports CopyComputeBufferCount to these types.",
                      256);
}

// Prepares one dispatch: graphics reads are cleared first, then textures, samplers, input buffers
// and outputs are bound to the compute stage. It has to run before each dispatch that uses
// resources, since the dispatch methods unbind them afterwards.
void D3D11GfxDevice::UpdateComputeResources(uint32_t textureCount, const TextureID* textures, const int* textureBindPoints,
                                            uint32_t samplerCount, const uint32_t* samplers, uint32_t inputBufferCount,
                                            const ComputeBufferID* inputBuffers, const int* inputBindPoints, uint32_t outputBufferCount,
                                            const ComputeBufferID* outputBuffers, const uint32_t* outputBindPointsAndCounterModes)
{
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    if (context == nullptr)
        return;
    // Eight outputs pass and nine are refused.
    if (outputBufferCount > kMaxComputeUnorderedViews)
    {
        LogStringOnce(Format("Compute Shader: dispatching a compute shader with %u UAVs, this is more than the %u UAVs supported by D3D11.0. "
                             "Skipping dispatch.",
                             outputBufferCount, kMaxComputeUnorderedViews),
                      kLogModeWarning);
        // Blocks the dispatch methods until a later call to this method gets through, so a kernel
        // never runs with only part of its outputs.
        m_ComputeEnabled = false;
        return;
    }
    // Nothing bound for drawing may alias what the dispatch writes.
    ID3D11ShaderResourceView* none[32] = {};
    for (UINT stage = 0; stage < 5; ++stage)
        context->SetShaderResources(stage, 0, 32, none);
    // The cached ids must be forgotten together with the bindings just cleared; otherwise they
    // would describe textures that are no longer on those slots.
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        for (int slot = 0; slot < 32; ++slot)
            m_BoundTextureIDs[stage][slot] = m_BoundSamplerIDs[stage][slot] = -1;
    m_Textures.ForgetSamplerBindings();

    // A texture that is a bound target sends rendering back to the back buffer first.
    auto leaveTarget = [&](ID3D11Resource* resource) {
        // Direct3D 11 does not let a resource be a render target and a shader input at once and
        // would put null in the read slot, so the target has to go first. Colour target 0 and the
        // depth target are the ones compared.
        if (IsSurfaceTexture(GetActiveRenderColorSurface(0), resource) || IsSurfaceTexture(GetActiveRenderDepthSurface(), resource))
        {
            RenderSurfaceBase* color = GetColorProxy();
            SetD3D11RenderTargets(1, &color, GetDepthProxy(), 0, -1, 0, false);
        }
    };
    for (uint32_t i = 0; i < textureCount; ++i)
    {
        // Id 0 or an unknown id leaves its slot as it was.
        D3D11TextureRecord* record = textures[i] != 0 ? m_Textures.FindTexture(textures[i]) : nullptr;
        if (record == nullptr)
            continue;
        leaveTarget(record->resource);
        // The lower half is the texture slot and the upper half the sampler slot: 0x00010003 puts
        // the texture on slot 3 and its sampler on slot 1, and 0xFFFF0003 binds the texture alone.
        const uint32_t bind = static_cast<uint32_t>(textureBindPoints[i]);
        context->SetShaderResources(5, bind & 0xFFFFu, 1, &record->view);
        if ((bind >> 16) != kNoSampler)
        {
            ID3D11SamplerState* sampler = m_Textures.GetSamplerState(record->sampler);
            context->SetSamplers(5, bind >> 16, 1, &sampler);
        }
    }
    for (uint32_t i = 0; i < samplerCount; ++i)
    {
        // Packed the other way round from the textures: the upper half selects the built-in
        // sampler and the lower half is the slot, so 0x00020001 puts sampler 2 on slot 1.
        ID3D11SamplerState* sampler = m_Textures.GetBuiltinSamplerState(static_cast<int>(samplers[i] >> 16));
        context->SetSamplers(5, samplers[i] & 0xFFFFu, 1, &sampler);
    }
    for (uint32_t i = 0; i < inputBufferCount; ++i)
        if (D3D11ComputeBufferRecord* record = m_Textures.FindComputeBuffer(inputBuffers[i]))
            context->SetShaderResources(5, static_cast<UINT>(inputBindPoints[i]), 1, &record->view);
    for (uint32_t i = 0; i < outputBufferCount; ++i)
    {
        const uint32_t bind = outputBindPointsAndCounterModes[i];
        ID3D11UnorderedAccessView* view = nullptr;
        if (bind & kOutputIsTexture)
        {
            // With the top bit set, the entry in the buffer id array is really a texture id, hence
            // the cast and the lookup among textures.
            D3D11TextureRecord* record = outputBuffers[i] != 0 ? m_Textures.FindTexture(static_cast<TextureID>(outputBuffers[i])) : nullptr;
            if (record == nullptr || record->unorderedView == nullptr)
                continue;
            // Textures can be current render targets, so an output texture needs the same step as
            // an input one; compute buffers go without it.
            leaveTarget(record->resource);
            view = record->unorderedView;
        }
        else
        {
            D3D11ComputeBufferRecord* record = outputBuffers[i] != 0 ? m_Textures.FindComputeBuffer(outputBuffers[i]) : nullptr;
            if (record == nullptr)
                continue;
            view = record->unorderedView;
        }
        const UINT keep = 0xFFFFFFFFu;  // counters keep their value
        // The texture mark is stripped so that only the slot remains: 0x80000002 binds slot 2.
        context->CSSetUnorderedAccessViews(bind & ~kOutputIsTexture, 1, &view, &keep);
    }
    // Set last, once everything is bound; it stays true across dispatches until an update is
    // refused.
    m_ComputeEnabled = true;
}

namespace
{
// After a dispatch the compute stage lets go of what it wrote and read.
void UnbindComputeStage(ID3D11DeviceContext* context)
{
    // Eight views cover every slot that kMaxComputeUnorderedViews lets an update fill. A resource
    // left here could not be read by a following draw, because Direct3D 11 refuses to bind it for
    // reading while it is bound for writing.
    ID3D11UnorderedAccessView* views[8] = {};
    context->CSSetUnorderedAccessViews(0, 8, views, nullptr);
    // Clears resource slots 0 to 15; samplers and constant buffers keep their bindings.
    ID3D11ShaderResourceView* resources[16] = {};
    context->SetShaderResources(5, 0, 16, resources);
}
}  // namespace

// x, y and z count thread groups, not threads; the group size is fixed in the shader. An empty
// handle or a refused UpdateComputeResources turns the call into nothing.
void D3D11GfxDevice::DispatchComputeProgram(ComputeProgramHandle handle, uint32_t x, uint32_t y, uint32_t z)
{
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    if (context == nullptr || handle.object == nullptr || !m_ComputeEnabled)
        return;
    context->SetShader(5, static_cast<ID3D11ComputeShader*>(handle.object));
    context->Dispatch(x, y, z);
    UnbindComputeStage(context);
}

// Like DispatchComputeProgram, but the GPU reads the three group counts from the buffer when it
// executes the call, so they may come from an earlier dispatch. The offset is in bytes and a
// multiple of 4, and the buffer must have been created with the indirect arguments flag.
void D3D11GfxDevice::DispatchComputeProgramIndirect(ComputeProgramHandle handle, ComputeBufferID arguments, uint32_t argumentsOffset)
{
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    if (context == nullptr || handle.object == nullptr || !m_ComputeEnabled)
        return;
    D3D11ComputeBufferRecord* record = m_Textures.FindComputeBuffer(arguments);
    if (record == nullptr || record->buffer == nullptr)
        return;
    context->SetShader(5, static_cast<ID3D11ComputeShader*>(handle.object));
    context->DispatchIndirect(record->buffer, argumentsOffset);
    UnbindComputeStage(context);
}

// A graphics program's buffer parameter: the compute buffer's shader-resource view on the stage's slot
// (stages 1 vertex to 5 domain); an unknown id binds nothing there.
void D3D11GfxDevice::SetShaderBuffer(int stage, int bindPoint, ComputeBufferID buffer)
{
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    // Direct3D 11 has 128 resource slots per stage, so 0 to 127 are accepted.
    if (context == nullptr || stage < 1 || stage > 5 || bindPoint < 0 || bindPoint >= 128)
        return;
    D3D11ComputeBufferRecord* record = m_Textures.FindComputeBuffer(buffer);
    ID3D11ShaderResourceView* view = record ? record->view : nullptr;
    // The caller counts stages from 1 and the context from 0: vertex, stage 1, goes to context
    // stage 0.
    context->SetShaderResources(static_cast<UINT>(stage - 1), static_cast<UINT>(bindPoint), 1, &view);
    // The cache is indexed by the caller's stage number and covers slots 0 to 31. A buffer has
    // replaced the texture there, so the old id must not remain; slot 40 is bound without being
    // tracked.
    if (bindPoint < 32)
        m_BoundTextureIDs[stage][bindPoint] = -1;
}
