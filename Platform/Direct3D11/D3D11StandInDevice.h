/*
 * Implements the Direct3D 11 device, its immediate context and two DXGI interfaces as in-memory
 * objects that live and die on a single reference count. The device creates resources, views,
 * shaders and states; the context keeps what is bound in plain arrays of counted pointers, and its
 * draw calls go on to a common recording step. Objects made by the device find it through a shared
 * block guarded by a mutex, which also carries the feature level and the profile that capability
 * answers come from. The context is built at the end of the device's constructor and deleted at
 * the start of its destructor, so it can use the device throughout its life.
 */
#pragma once
// The in-memory Direct3D 11 device and its immediate context, shared by the files that make them up.

#include "Platform/Direct3D11/D3D11StandInObjects.h"

namespace d3d11standin
{

// ---------------------------------------------------------------------------------------------
// The immediate context

class StandInContext;

// The reference count sits in the RefCounted base and serves the context and both faces as well. A
// Release through any of them can therefore be the one that destroys the device and everything
// inside it.
class StandInDevice final : public RefCounted<ID3D11Device2>, public LiveObject
{
public:
    // The profile decides what the capability queries answer, the adapter may be null, and the
    // flags are kept unchanged for GetCreationFlags and SingleThreaded.
    StandInDevice(const DXGIAdapterProfile& profile, IDXGIAdapter* adapter, uint32_t level, UINT flags);
    ~StandInDevice() override;

    HRESULT QueryInterface(const IID& iid, void** object) override;

    HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* data, ID3D11Buffer** buffer) override;
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture2D** texture) override;
    HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture3D** texture) override;
    HRESULT CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                     ID3D11ShaderResourceView** view) override;
    HRESULT CreateUnorderedAccessView(ID3D11Resource* resource, const D3D11_UNORDERED_ACCESS_VIEW_DESC* desc,
                                      ID3D11UnorderedAccessView** view) override;
    HRESULT CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                   ID3D11RenderTargetView** view) override;
    HRESULT CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                   ID3D11DepthStencilView** view) override;
    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* signature, size_t size,
                              ID3D11InputLayout** layout) override;
    HRESULT CreateVertexShader(const void* code, size_t size, void*, ID3D11VertexShader** shader) override;
    HRESULT CreatePixelShader(const void* code, size_t size, void*, ID3D11PixelShader** shader) override;
    HRESULT CreateGeometryShader(const void* code, size_t size, void*, ID3D11GeometryShader** shader) override;
    HRESULT CreateGeometryShaderWithStreamOutput(const void* code, size_t size, const D3D11_SO_DECLARATION_ENTRY* entries, UINT entryCount,
                                                 const UINT* strides, UINT strideCount, UINT rasterizedStream, void*,
                                                 ID3D11GeometryShader** shader) override;
    HRESULT CreateHullShader(const void* code, size_t size, void*, ID3D11HullShader** shader) override;
    HRESULT CreateDomainShader(const void* code, size_t size, void*, ID3D11DomainShader** shader) override;
    HRESULT CreateComputeShader(const void* code, size_t size, void*, ID3D11ComputeShader** shader) override;
    HRESULT CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) override;
    HRESULT CreateBlendState1(const D3D11_BLEND_DESC1* desc, ID3D11BlendState1** state) override;
    HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state) override;
    HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) override;
    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) override;
    HRESULT CreateQuery(const D3D11_QUERY_DESC* desc, ID3D11Query** query) override;
    HRESULT CheckFormatSupport(DXGI_FORMAT format, UINT* support) override;
    HRESULT CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT samples, UINT* levels) override;
    HRESULT CheckFeatureSupport(D3D11_FEATURE feature, void* data, UINT size) override;
    // This store also answers for the DXGI face, which forwards its private data calls here, so
    // data set through ID3D11Device can be read through IDXGIDevice under the same GUID. The
    // context has a store of its own.
    HRESULT GetPrivateData(const GUID& name, UINT* size, void* data) override { return m_PrivateData.Get(name, size, data); }
    HRESULT SetPrivateData(const GUID& name, UINT size, const void* data) override { return m_PrivateData.Set(name, size, data); }
    D3D_FEATURE_LEVEL GetFeatureLevel() override { return static_cast<D3D_FEATURE_LEVEL>(m_Shared->featureLevel); }
    UINT GetCreationFlags() override { return m_Flags; }
    void GetImmediateContext(ID3D11DeviceContext** context) override;
    void GetResourceTiling(ID3D11Resource* resource, UINT* tilesForResource, D3D11_PACKED_MIP_DESC* packedMips,
                           D3D11_TILE_SHAPE* tileShape, UINT* tilingCount, UINT firstTiling, D3D11_SUBRESOURCE_TILING* tilings) override;

    // Returns a reference to the device's own pointer. A holder that may outlast the device has to
    // copy the shared_ptr, and must then expect the device pointer inside it to become null.
    const std::shared_ptr<DeviceShared>& Shared() const { return m_Shared; }
    // The pointer is lent without a new reference and may be null. A caller that keeps it beyond
    // the device's life has to call AddRef itself.
    IDXGIAdapter* Adapter() const { return m_Adapter; }
    bool SingleThreaded() const { return (m_Flags & D3D11_CREATE_DEVICE_SINGLETHREADED) != 0; }
    // One sample always works, even with an empty list in the profile. Other counts must be listed
    // exactly: with 2 and 4 listed, 4 is accepted while 3 and 8 are not.
    bool SampleCountSupported(UINT samples) const
    {
        if (samples == 1)
            return true;
        const auto& counts = m_Shared->profile.sampleCounts;
        return std::find(counts.begin(), counts.end(), samples) != counts.end();
    }
    // Unlike CreateTexture2D this hands back the concrete class, which lets CreateSwapChainBuffer
    // set swapChainBuffer on the new texture.
    HRESULT CreateTextureChecked(const D3D11_TEXTURE2D_DESC& desc, const D3D11_SUBRESOURCE_DATA* data, StandInTexture2D** out);

private:
    template <class Interface>
    HRESULT MakeShader(const char* call, uint32_t type, const void* code, size_t size, Interface** shader);

    // The DXGI side of the device: IDXGIDevice for the adapter, IDXGIBufferSource for swap chains.
    class DXGIFace final : public IDXGIDevice
    {
    public:
        // Only the reference is stored, which is why the device can pass itself in while it is
        // still being constructed.
        explicit DXGIFace(StandInDevice& owner) : m_Owner(owner) {}
        HRESULT QueryInterface(const IID& iid, void** object) override { return m_Owner.QueryInterface(iid, object); }
        // The face has no count of its own. It is a member of the device, so it stays valid
        // exactly as long as the device does.
        ULONG AddRef() override { return m_Owner.AddRef(); }
        ULONG Release() override { return m_Owner.Release(); }
        HRESULT SetPrivateData(const GUID& name, UINT size, const void* data) override { return m_Owner.SetPrivateData(name, size, data); }
        HRESULT GetPrivateData(const GUID& name, UINT* size, void* data) override { return m_Owner.GetPrivateData(name, size, data); }
        // The parent of a DXGI device is its adapter, so both calls share GetAdapterAs and differ
        // only in the interface they ask for.
        HRESULT GetParent(const IID& iid, void** parent) override { return GetAdapterAs(iid, parent); }
        HRESULT GetAdapter(IDXGIAdapter** adapter) override { return GetAdapterAs(IID_IDXGIAdapter, reinterpret_cast<void**>(adapter)); }
        HRESULT SetGPUThreadPriority(int priority) override
        {
            // Both ends of the range are accepted: -7 and 7 are stored, while -8 and 8 are refused
            // and leave the earlier priority in place.
            if (priority < -7 || priority > 7)
                return E_INVALIDARG;
            // The value is only kept for GetGPUThreadPriority and written to the trace; nothing in
            // the face acts on it.
            m_Priority = priority;
            DXGIStandInTrace("SetGPUThreadPriority %d", priority);
            return S_OK;
        }
        HRESULT GetGPUThreadPriority(int* priority) override
        {
            if (priority == nullptr)
                return E_POINTER;
            *priority = m_Priority;
            return S_OK;
        }

    private:
        HRESULT GetAdapterAs(const IID& iid, void** out)
        {
            if (out == nullptr)
                return E_POINTER;
            *out = nullptr;
            // The output is already null at this point, so a device without an adapter returns an
            // error and a null pointer. Otherwise the adapter's own QueryInterface picks the
            // interface and adds the reference that the caller must release.
            return m_Owner.m_Adapter ? m_Owner.m_Adapter->QueryInterface(iid, out) : DXGI_ERROR_NOT_FOUND;
        }
        StandInDevice& m_Owner;
        int m_Priority = 0;
    };
    // This is a separate object from the DXGI face because each has to supply its own
    // implementation of a different interface, while identity and lifetime again come from the
    // owner.
    class BufferFace final : public IDXGIBufferSource
    {
    public:
        explicit BufferFace(StandInDevice& owner) : m_Owner(owner) {}
        HRESULT QueryInterface(const IID& iid, void** object) override { return m_Owner.QueryInterface(iid, object); }
        ULONG AddRef() override { return m_Owner.AddRef(); }
        ULONG Release() override { return m_Owner.Release(); }
        HRESULT CreateSwapChainBuffer(UINT width, UINT height, DXGI_FORMAT format, UINT samples, UINT arraySize, UINT usage,
                                      IUnknown** texture) override;
        HRESULT ReadSwapChainBuffer(IUnknown* texture, UINT slice, uint8_t* rgba) override;

    private:
        StandInDevice& m_Owner;
    };

    template <class Object, class Interface, class Desc>
    HRESULT FindOrMakeState(uint8_t kind, const Desc& desc, Interface** out);

    // Shared ownership lets the block, with its mutex, outlast the device for anyone who still
    // holds a copy. The destructor clears the device pointer inside it, so a late reader finds
    // null and not a dangling address.
    std::shared_ptr<DeviceShared> m_Shared;
    // Null or a counted reference, taken in the constructor and released in the destructor.
    IDXGIAdapter* m_Adapter;
    UINT m_Flags;
    PrivateDataStore m_PrivateData;
    DXGIFace m_DXGIFace{*this};
    BufferFace m_BufferFace{*this};
    // Owned but not counted: the constructor creates it and the destructor deletes it. It is never
    // replaced in between, so GetImmediateContext hands out the same object each time.
    StandInContext* m_Context = nullptr;
};

template <class Interface>
void Child<Interface>::GetDevice(ID3D11Device** device)
{
    if (device == nullptr)
        return;
    // The lock covers both the read and the AddRef, and the device's destructor clears the pointer
    // under the same mutex. Once that has happened the caller gets null and no reference is added.
    std::lock_guard<std::mutex> lock(m_Shared->mutex);
    *device = m_Shared->device;
    if (*device)
        (*device)->AddRef();
}

class StandInContext final : public ID3D11DeviceContext2
{
public:
    explicit StandInContext(StandInDevice& device) : m_Device(device) {}
    // The binding slots hold counted references, and letting go of them is the context's own job,
    // as raw pointers would not release themselves.
    ~StandInContext() { ClearBindings(); }

    HRESULT QueryInterface(const IID& iid, void** object) override;
    // The immediate context lives as long as its device: its references are the device's.
    ULONG AddRef() override { return m_Device.AddRef(); }
    // This can be the device's last reference, in which case the device's destructor deletes this
    // context during the call. Nothing may touch the context after such a Release.
    ULONG Release() override { return m_Device.Release(); }
    void GetDevice(ID3D11Device** device) override;
    HRESULT GetPrivateData(const GUID& name, UINT* size, void* data) override { return m_PrivateData.Get(name, size, data); }
    HRESULT SetPrivateData(const GUID& name, UINT size, const void* data) override { return m_PrivateData.Set(name, size, data); }

    void SetShaderResources(UINT stage, UINT start, UINT count, ID3D11ShaderResourceView* const* views) override;
    void SetSamplers(UINT stage, UINT start, UINT count, ID3D11SamplerState* const* samplers) override;
    void SetConstantBuffers(UINT stage, UINT start, UINT count, ID3D11Buffer* const* buffers) override;
    void SetShader(UINT stage, ID3D11DeviceChild* shader) override;
    void IASetInputLayout(ID3D11InputLayout* layout) override;
    void IASetVertexBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers, const UINT* strides, const UINT* offsets) override;
    void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT) override;
    void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) override;
    // Draw calls are brought to one form for Record: count, instances, start and base vertex. A
    // plain draw passes 1 instance and base 0, so Draw(3, 6) becomes a count of 3, 1 instance,
    // start 6 and base 0.
    void Draw(UINT count, UINT start) override { Record("Draw", count, 1, start, 0); }
    void DrawIndexed(UINT count, UINT start, int32_t base) override { Record("DrawIndexed", count, 1, start, base); }
    // The start instance is unnamed and does not reach Record.
    void DrawInstanced(UINT count, UINT instances, UINT start, UINT) override { Record("DrawInstanced", count, instances, start, 0); }
    void DrawIndexedInstanced(UINT count, UINT instances, UINT start, int32_t base, UINT) override;

    HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT, D3D11_MAPPED_SUBRESOURCE* mapped) override;
    void Unmap(ID3D11Resource* resource, UINT subresource) override;
    void UpdateSubresource(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box, const void* data, UINT rowPitch,
                           UINT depthPitch) override;
    void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) override;
    void CopySubresourceRegion(ID3D11Resource* destination, UINT dstSub, UINT x, UINT y, UINT z, ID3D11Resource* source, UINT srcSub,
                               const D3D11_BOX* box) override;
    void ResolveSubresource(ID3D11Resource* destination, UINT dstSub, ID3D11Resource* source, UINT srcSub, DXGI_FORMAT format) override;
    void GenerateMips(ID3D11ShaderResourceView* view) override;

    void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth) override;
    void OMSetRenderTargetsAndUnorderedAccessViews(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth,
                                                   UINT uavStart, UINT uavCount, ID3D11UnorderedAccessView* const* uavs,
                                                   const UINT*) override;
    void CSSetUnorderedAccessViews(UINT start, UINT count, ID3D11UnorderedAccessView* const* views, const UINT* initialCounts) override;
    void Dispatch(UINT x, UINT y, UINT z) override;
    void DispatchIndirect(ID3D11Buffer* arguments, UINT offset) override;
    void CopyStructureCount(ID3D11Buffer* destination, UINT offset, ID3D11UnorderedAccessView* source) override;
    void SOSetTargets(UINT count, ID3D11Buffer* const* buffers, const UINT* offsets) override;
    HRESULT UpdateTileMappings(ID3D11Resource* resource, UINT regionCount, const D3D11_TILED_RESOURCE_COORDINATE* starts,
                               const D3D11_TILE_REGION_SIZE* sizes, ID3D11Buffer* pool, UINT rangeCount, const UINT* rangeFlags,
                               const UINT* poolOffsets, const UINT* rangeCounts, UINT flags) override;
    void UpdateTiles(ID3D11Resource* resource, const D3D11_TILED_RESOURCE_COORDINATE* start, const D3D11_TILE_REGION_SIZE* size,
                     const void* source, UINT flags) override;
    HRESULT ResizeTilePool(ID3D11Buffer* pool, uint64_t newSize) override;

    void GetShader(UINT stage, ID3D11DeviceChild** shader) override;
    void GetShaderResources(UINT stage, UINT start, UINT count, ID3D11ShaderResourceView** views) override;
    void IAGetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY* topology) override;
    void OMGetDepthStencilState(ID3D11DepthStencilState** state, UINT* stencilRef) override;
    void OMSetBlendState(ID3D11BlendState* state, const float*, UINT sampleMask) override;
    void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef) override;
    void RSSetState(ID3D11RasterizerState* state) override;
    void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) override;
    void RSSetScissorRects(UINT count, const RECT* rects) override;

    void ClearRenderTargetView(ID3D11RenderTargetView* view, const float color[4]) override;
    void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth, uint8_t stencil) override;

    void Begin(ID3D11Query* query) override;
    void End(ID3D11Query* query) override;
    HRESULT GetData(ID3D11Query* query, void* data, UINT size, UINT) override;
    void Flush() override;
    void ClearState() override;

    // Frames of latency an event query shows before it completes (from the profile; 0 by default).
    void SetQueryLatency(int polls) { m_QueryLatency = polls; }

private:
    // Counts the call and checks that a single-threaded device is not entered by two threads at once.
    struct Guard
    {
        // The exchange succeeds only if m_Inside is empty, and then none stays empty and this
        // guard owns the mark. If it fails, none receives the id of the thread inside: the same
        // thread means a nested call, which is allowed but does not own the mark, and another
        // thread is refused. On a device without the single-threaded flag the exchange is skipped,
        // none stays empty and the guard counts as owner of a mark that was never set.
        Guard(StandInContext& context, const char* name) : m_Context(context)
        {
            CountCall(name);
            const std::thread::id self = std::this_thread::get_id();
            std::thread::id none;
            if (m_Context.m_Device.SingleThreaded() && !m_Context.m_Inside.compare_exchange_strong(none, self) && none != self)
                Refuse("%s: a single-threaded device entered from a second thread", name);
            else
                m_Owned = none == std::thread::id();
        }
        ~Guard()
        {
            // Only the outermost guard clears the mark. If a nested one did, a second thread could
            // enter unnoticed while the outer call was still running; a refused guard likewise
            // must not erase the mark of the thread that is inside.
            if (m_Owned)
                m_Context.m_Inside.store(std::thread::id());
        }
        StandInContext& m_Context;
        bool m_Owned = false;
    };

    static bool RegionTiles(const ResourceMemory& memory, UINT regionCount, const D3D11_TILED_RESOURCE_COORDINATE* starts,
                            const D3D11_TILE_REGION_SIZE* sizes, std::vector<int64_t>& tiles, const char* call);

    // Puts an object into a binding slot and keeps the reference counts right. Passing null
    // empties the slot, and an empty slot has nothing to release.
    template <class T>
    static void Hold(T*& slot, T* object)
    {
        // The new object gains its reference before the old one loses its own, because they may be
        // the same. Binding again an object whose only reference is the slot's goes from 1 to 2
        // and back to 1; in the other order it would reach 0 and be destroyed before being stored.
        if (object)
            object->AddRef();
        if (slot)
            slot->Release();
        slot = object;
    }

    void SetTargets(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth);

    void FillView(ResourceMemory& memory, UINT mip, UINT firstSlice, UINT slices, const uint8_t* pixel, size_t size, uint64_t keepMask,
                  int);

    void RecordDispatch(UINT x, UINT y, UINT z, bool indirect);

    bool FetchVertex(const StandInOpaque& layout, const dynamic_array<DXBCSignatureElement>& inputs, UINT vertex,
                     std::vector<DXBCVertexProgram::Register>& registers);

    void RunStreamOutput(UINT count, UINT start);

    static const DXBCVertexProgram* RunnerOf(ID3D11DeviceChild* shader, const char* what);

    static void ReadTexel(const ResourceMemory& memory, UINT subresource, uint32_t viewFormat, int x, int y, float out[4]);

    static bool IsRGBA8Family(uint32_t format);

    bool SampleTexture(uint32_t slot, uint32_t samplerSlot, float u, float v, float out[4]);

    void RasteriseIntoSwapChain(UINT count, UINT start);

    void Record(const char* kind, UINT count, UINT instances, UINT start, int32_t base);
    // The clip-space position the vertex program gives the draw's first vertex (its first index's
    // vertex for an indexed draw); false when the program or the vertex cannot be run here.
    bool FirstVertexPosition(bool indexed, UINT start, int32_t base, float out[4]);

    void ClearBindings();

    // The two formats Direct3D 11 allows for an index buffer, with 2 and 4 bytes per index, kept
    // as uint32_t like m_IndexFormat.
    static constexpr uint32_t kIndexFormat16 = 57;  // R16_UINT
    static constexpr uint32_t kIndexFormat32 = 42;  // R32_UINT

    // A plain reference without a count: the device deletes the context, so it is always there
    // while the context exists, and a counted one would form a cycle.
    StandInDevice& m_Device;
    PrivateDataStore m_PrivateData;
    // A default-constructed id means that no thread is inside. It is atomic because the check has
    // to work at the very moment two threads collide, which a plain field could not do reliably.
    std::atomic<std::thread::id> m_Inside{};
    // The first index is the shader stage and the second the slot, sized to Direct3D 11's six
    // stages and 128 resource slots; the sampler and constant buffer tables follow the same
    // pattern with 16 and 14. Callers' stage and slot numbers must stay within these bounds. The
    // slots start out null, which Hold takes as nothing to release.
    ID3D11ShaderResourceView* m_Resources[6][128] = {};
    ID3D11SamplerState* m_Samplers[6][16] = {};
    ID3D11Buffer* m_ConstantBuffers[6][14] = {};
    ID3D11DeviceChild* m_Shaders[6] = {};
    ID3D11Buffer* m_VertexBuffers[32] = {};
    ID3D11Buffer* m_IndexBuffer = nullptr;
    uint32_t m_IndexFormat = 0;
    UINT m_IndexOffset = 0;
    ID3D11InputLayout* m_InputLayout = nullptr;
    ID3D11RenderTargetView* m_Targets[8] = {};
    ID3D11UnorderedAccessView* m_UnorderedViews[8] = {};
    // Compute views have a table apart from the output-merger's, so the two sets of bindings do
    // not overwrite each other. The 64 slots are the Direct3D 11.1 limit, against 8 in 11.0.
    ID3D11UnorderedAccessView* m_ComputeUnorderedViews[64] = {};
    ID3D11Buffer* m_StreamOutTargets[4] = {};
    UINT m_VertexStrides[32] = {};
    UINT m_VertexOffsets[32] = {};
    UINT m_StreamOutOffsets[4] = {};
    ID3D11DepthStencilView* m_DepthTarget = nullptr;
    UINT m_TargetCount = 0;
    ID3D11BlendState* m_BlendState = nullptr;
    ID3D11DepthStencilState* m_DepthStencilState = nullptr;
    UINT m_StencilRef = 0;
    ID3D11RasterizerState* m_RasterizerState = nullptr;
    // There is room for one viewport and one scissor rectangle, although RSSetViewports and
    // RSSetScissorRects take a count.
    D3D11_VIEWPORT m_Viewport{};
    RECT m_Scissor{};
    UINT m_Topology = 0;
    // At the default of 0 no extra polls are asked for; SetQueryLatency stores its argument here
    // without a range check.
    int m_QueryLatency = 0;
    uint64_t m_Clock = 0;
};

}  // namespace d3d11standin
