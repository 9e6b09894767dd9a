/*
 * Keeps the state of an emulated Direct3D 9 device in plain members: raw pointers for what is
 * bound, tables for render and sampler states, fixed arrays for shader constants, and a small loss
 * state. Presentation and cooperative-level polling move the loss state along, and Reset returns
 * it to normal once the default-pool count is zero and the implicit surfaces are free. Additional
 * swap chains own their picture and back buffer but stay tied to the device. Texture level
 * surfaces are built on first request and then reused.
 */
#pragma once
// The in-memory Direct3D 9 device and its swap chains, shared by the files that make them up.

#include "Platform/Direct3D9/D3D9StandInObjects.h"

namespace d3d9standin
{
class StandInSwapChain;

// Bindings are kept as raw pointers that ResetStates and Forget drop without a Release. An object
// that dies while bound must therefore go through Forget first, or the device would go on using
// freed memory.
class StandInDevice final : public RefCounted<IDirect3DDevice9>
{
public:
    StandInDevice(IDirect3D9* runtime, const D3D9AdapterProfile& profile, D3DDEVTYPE type, HWND window, const D3DPRESENT_PARAMETERS& pp);
    ~StandInDevice() override;

    HRESULT QueryInterface(const IID& iid, void** object) override;

    HRESULT TestCooperativeLevel() override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT Present(const RECT* source, const RECT* destination, HWND window, const void* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT index, UINT type, IDirect3DSurface9** surface) override;
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters, IDirect3DSwapChain9** swapChain) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture,
                          HANDLE*) override;
    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DVolumeTexture9** texture, HANDLE*) override;
    HRESULT CreateCubeTexture(UINT size, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DCubeTexture9** texture,
                              HANDLE*) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples, DWORD quality, BOOL lockable,
                               IDirect3DSurface9** surface, HANDLE*) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples, DWORD quality, BOOL,
                                      IDirect3DSurface9** surface, HANDLE*) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, IDirect3DSurface9** surface,
                                        HANDLE*) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination, const RECT* destRect,
                        D3DTEXTUREFILTERTYPE filter) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertexCount, UINT startIndex,
                                 UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer, HANDLE*) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer, HANDLE*) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration) override;
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT SetVertexShaderConstantI(UINT start, const int* data, UINT count) override;
    HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) override;
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT SetPixelShaderConstantI(UINT start, const int* data, UINT count) override;
    HRESULT SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) override;
    // Stage 1 gives the vertex registers and any other value the pixel registers. The pointer
    // leads into the live arrays, four floats per register, so register 3 starts at float 12 and
    // later uploads show through it.
    const float* FloatConstants(int stage) const { return stage == 1 ? &m_VertexFloats[0][0] : &m_PixelFloats[0][0]; }
    HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override;

    // Resource bookkeeping.
    void AddDefaultPoolResource() { ++m_DefaultPoolResources; }
    // Must pair with one AddDefaultPoolResource call. A count left above zero makes Reset refuse
    // for the rest of the device's life.
    void RemoveDefaultPoolResource() { --m_DefaultPoolResources; }
    void Forget(const void* object);
    const D3D9AdapterProfile& Profile() const { return m_Profile; }
    // True for the "not reset" state as well as for the lost one: the device is usable again only
    // after a successful Reset.
    bool IsLost() const { return m_State != kOk; }
    HRESULT CountPresent();
    bool InScene() const { return m_InScene; }
    bool SampleCountSupported(D3DMULTISAMPLE_TYPE samples) const;

private:
    // The usual path is kOk, kLost at the scripted Present, kNotReset after the last lost answer,
    // and kOk again after Reset. A Reset refused over surviving resources also leads to kNotReset,
    // even from kOk.
    enum State
    {
        kOk,
        kLost,
        kNotReset
    };

    // Accepts the pixel samplers 0 to 15 and the four vertex samplers, which Direct3D 9 numbers
    // 257 to 260. The gap between them is why sampler tables are maps and not arrays.
    static bool IsSampler(DWORD sampler) { return sampler < 16 || (sampler >= D3DVERTEXTEXTURESAMPLER0 && sampler < D3DVERTEXTEXTURESAMPLER0 + 4); }
    UINT ChainLevels(UINT levels, DWORD usage, UINT width, UINT height, UINT depth) const;
    HRESULT CheckTexture(const char* what, UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                         D3DRESOURCETYPE type);
    static UINT VerticesOf(D3DPRIMITIVETYPE type, UINT primitives);
    // Clamped to 1..256 because m_VertexFloats has 256 rows: a profile claiming 8192 registers
    // still gets 256, and one claiming 0 gets 1.
    UINT VertexConstantCount() const { return std::min<UINT>(std::max<UINT>(m_Profile.caps.MaxVertexShaderConst, 1), 256); }
    // The mask keeps the major and minor version: 0xFFFF0300 becomes 0x0300 and gives 224
    // registers, while 0xFFFF0200 becomes 0x0200 and gives 32. The larger figure is also the size
    // of m_PixelFloats.
    UINT PixelConstantCount() const { return (m_Profile.caps.PixelShaderVersion & 0xFFFF) >= 0x0300 ? 224 : 32; }
    HRESULT CheckBuffer(const char* what, UINT length, DWORD usage, D3DPOOL pool);
    HRESULT CheckStreams(const char* what, INT baseVertex, UINT firstVertex, UINT vertexCount);
    // Shared body of the constant setters. The width is the number of values per register and the
    // limit is counted in registers; the store must hold limit times width values, as the range
    // check is all that guards the copy.
    template <class T>
    HRESULT SetConstants(int stage, char kind, UINT start, const T* data, UINT count, UINT limit, T* store, UINT width)
    {
        ++gLog.constantCalls;
        const char* name = stage == 1 ? "SetVertexShaderConstant" : "SetPixelShaderConstant";
        // The sum is made in 64 bits, so a huge start cannot wrap round to a small number and
        // pass. With a limit of 256, start 250 and count 6 fit, while count 7 is refused before
        // anything is written.
        if (data == nullptr || uint64_t(start) + count > limit)
            return Refuse("%s%c: registers %u..%u beyond %u", name, kind, start, start + count, limit);
        // Start is scaled by the width: register 5 of a four-wide store begins at element 20.
        std::memcpy(store + size_t(start) * width, data, sizeof(T) * width * count);
        gLog.constantRegisters += static_cast<int>(count);
        if (gLog.recording)
        {
            // Drops the older half at once when the log is full, so the costly move of the
            // remaining entries happens rarely and not on each upload.
            if (gLog.constantUploads.size() >= kMaxLoggedCalls)
                gLog.constantUploads.erase(gLog.constantUploads.begin(), gLog.constantUploads.begin() + kMaxLoggedCalls / 2);
            gLog.constantUploads.push_back(D3D9StandInConstantUpload{stage, kind, start, count});
        }
        Record("%s%c %u %u", name, kind, start, count);
        return D3D_OK;
    }
    HRESULT RecordDraw(const char* kind, D3DPRIMITIVETYPE type, UINT primitiveCount, INT baseVertex, UINT first);
    HRESULT CreateImplicitSurfaces(const D3DPRESENT_PARAMETERS& pp);
    void ReleaseImplicitSurfaces();
    void ResetStates();

    LiveCounter m_Live;
    // Referenced for the device's whole life, so the runtime cannot go before its devices.
    IDirect3D9* m_Runtime;
    // A copy of its own, so setting other profiles later leaves existing devices as they were.
    D3D9AdapterProfile m_Profile;
    D3DDEVTYPE m_Type;
    HWND m_FocusWindow;
    D3DPRESENT_PARAMETERS m_Parameters;
    // The implicit surfaces, which are replaced on every successful Reset; pointers to them must
    // not be kept across one. The automatic depth surface is null when none was asked for.
    StandInSurface* m_BackBuffer = nullptr;
    StandInSurface* m_AutoDepth = nullptr;
    // Slot 0 starts out as the back buffer and slots 1 to 3 start empty, both at creation and
    // after a Reset.
    StandInSurface* m_Targets[4] = {};
    StandInSurface* m_Depth = nullptr;
    // A default-made Stream is the unbound state; Forget and ResetStates assign one to clear a
    // slot.
    struct Stream
    {
        StandInVertexBuffer* buffer = nullptr;
        UINT offset = 0;
        UINT stride = 0;
    };
    static constexpr size_t kMaxShaderTokens = 1u << 20;
    Stream m_Streams[4];
    StandInIndexBuffer* m_Indices = nullptr;
    StandInDeclaration* m_Declaration = nullptr;
    StandInVertexShader* m_VertexShader = nullptr;
    StandInPixelShader* m_PixelShader = nullptr;
    float m_VertexFloats[256][4] = {};
    int m_VertexInts[16][4] = {};
    BOOL m_VertexBools[16] = {};
    float m_PixelFloats[224][4] = {};
    int m_PixelInts[16][4] = {};
    BOOL m_PixelBools[16] = {};
    std::map<DWORD, IDirect3DBaseTexture9*> m_Textures;
    std::map<DWORD, std::array<DWORD, D3DSAMP_MAX>> m_SamplerStates;
    // Indexed directly by the state's number, so a number must be checked to be below D3DRS_MAX
    // before it is used here.
    DWORD m_RenderStates[D3DRS_MAX] = {};
    D3DVIEWPORT9 m_Viewport{};
    RECT m_Scissor{};
    bool m_InScene = false;
    State m_State = kOk;
    // Lost answers still to be given; it has meaning only while the state is kLost.
    int m_StillLostAnswers = 0;
    // Presents counted since creation, including the one that reports the loss. Reset does not set
    // it back.
    int m_PresentCount = 0;
    int m_DefaultPoolResources = 0;
};

// Hands out the surface of one level, making it on first request and keeping it in the texture's
// store, so repeated calls return the same object. It is defined here because it needs
// StandInDevice and StandInSurface together.
template <class Interface>
HRESULT StandInTextureBase<Interface>::SurfaceOf(UINT face, UINT level, IDirect3DSurface9** out, StandInDevice* device)
{
    if (out == nullptr)
        return D3DERR_INVALIDCALL;
    // The lookup doubles as the range check: a null image means there is no such face or level,
    // and it must come before the store is indexed.
    Image* image = LevelImage(face, level);
    if (image == nullptr)
        return Refuse("GetSurfaceLevel: level %u of %u", level, m_Levels);
    // Surfaces lie face by face: with 4 levels, face 2 level 1 is entry 2 * 4 + 1 = 9. A texture
    // with a single face uses its level number as it is.
    const size_t index = static_cast<size_t>(face) * m_Levels + level;
    if (!m_Store.surfaces[index])
    {
        D3DSURFACE_DESC desc;
        FillDesc(*image, &desc);
        // The surface is given the level's own image and not a copy, so writes through it land in
        // the texture.
        m_Store.surfaces[index] = std::make_unique<StandInSurface>(device, desc, false, false, static_cast<Interface*>(this), image, false);
        m_Store.surfaces[index]->MarkTextureLevel();
        SetName(m_Store.surfaces[index].get(), "level");
    }
    StandInSurface* surface = m_Store.surfaces[index].get();
    // The store keeps ownership; this reference is the caller's and must be released by the
    // caller.
    surface->AddRef();
    *out = surface;
    return D3D_OK;
}

// A windowed chain with one back buffer of its own. It keeps the parameters it was made with, and
// a Reset of the device does not rebuild it.
class StandInSwapChain final : public RefCounted<IDirect3DSwapChain9>
{
public:
    StandInSwapChain(StandInDevice* device, const D3DPRESENT_PARAMETERS& pp) : m_Parameters(pp)
    {
        m_Link.Attach(device, true);
        const D3DSURFACE_DESC desc{pp.BackBufferFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, pp.MultiSampleType, 0,
                                   pp.BackBufferWidth, pp.BackBufferHeight};
        // Allocated before the surface is made, since the surface is given a pointer to this
        // image.
        m_Image.Allocate(pp.BackBufferWidth, pp.BackBufferHeight, 1, pp.BackBufferFormat);
        m_BackBuffer = std::make_unique<StandInSurface>(device, desc, false, false, this, &m_Image, false);
        SetName(this, "swapchain");
        SetName(m_BackBuffer.get(), "swapbuffer");
    }
    // Both objects are detached while the device is still there. The device's release comes after
    // that, because it may be the last one and destroy the device.
    ~StandInSwapChain() override
    {
        m_Link.Detach(m_BackBuffer.get());
        m_Link.Detach(this);
        m_Link.device->Release();
        ForgetName(m_BackBuffer.get());
        ForgetName(this);
    }
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDirect3DSwapChain9))
        {
            *object = static_cast<IDirect3DSwapChain9*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT Present(const RECT*, const RECT*, HWND window, const void*, DWORD) override;
    // Only buffer 0 exists. The surface belongs to the chain, and the reference added here is the
    // caller's to release.
    HRESULT GetBackBuffer(UINT index, UINT type, IDirect3DSurface9** surface) override
    {
        if (surface == nullptr || index != 0 || type != D3DBACKBUFFER_TYPE_MONO)
            return D3DERR_INVALIDCALL;
        m_BackBuffer->AddRef();
        *surface = m_BackBuffer.get();
        return D3D_OK;
    }
    // Returns the parameters after creation filled in any zero size, so width and height are those
    // of the actual back buffer.
    HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) override
    {
        if (parameters == nullptr)
            return D3DERR_INVALIDCALL;
        *parameters = m_Parameters;
        return D3D_OK;
    }

private:
    LiveCounter m_Live;
    DeviceLink m_Link;
    D3DPRESENT_PARAMETERS m_Parameters;
    // Declared before m_BackBuffer so that it is destroyed after it: the surface points at this
    // image and must not outlive it.
    Image m_Image;
    std::unique_ptr<StandInSurface> m_BackBuffer;
};

void ShowPicture(HWND window, Image& image);

}  // namespace d3d9standin
