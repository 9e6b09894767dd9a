// The device: its interfaces, loss and reset, scenes, presentation and its implicit surfaces.

#include "Platform/Direct3D9/D3D9StandInDevice.h"

namespace d3d9standin
{
// Answers for IUnknown and the device interface only, and adds a reference to the pointer it hands
// out, which the caller must release. Any other id clears the output.
HRESULT StandInDevice::QueryInterface(const IID& iid, void** object)
{
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDirect3DDevice9))
    {
        *object = static_cast<IDirect3DDevice9*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// Polling this is what moves a lost device on. With two lost answers scripted, the first two calls
// return lost and the third returns "not reset", where the device stays until a Reset succeeds.
HRESULT StandInDevice::TestCooperativeLevel()
{
    if (m_State == kLost)
    {
        if (m_StillLostAnswers > 0)
            --m_StillLostAnswers;
        // The state changes on the last lost answer, but that call still returns lost; only the
        // next one reports that a Reset may be tried.
        if (m_StillLostAnswers == 0)
            m_State = kNotReset;
        Record("TestCooperativeLevel lost");
        return D3DERR_DEVICELOST;
    }
    if (m_State == kNotReset)
    {
        Record("TestCooperativeLevel not reset");
        return D3DERR_DEVICENOTRESET;
    }
    return D3D_OK;
}

HRESULT StandInDevice::GetDeviceCaps(D3DCAPS9* caps)
{
    if (caps == nullptr)
        return D3DERR_INVALIDCALL;
    *caps = m_Profile.caps;
    // The profile's caps record is the same for every device type, so the type this device was
    // created with is written over the copy.
    caps->DeviceType = m_Type;
    return D3D_OK;
}

// The device's own chain is number 0 and has one mono buffer, so any other index is refused. The
// reference given out matters later, as Reset refuses while the back buffer is held outside.
HRESULT StandInDevice::GetBackBuffer(UINT swapChain, UINT index, UINT type, IDirect3DSurface9** surface)
{
    if (surface == nullptr || swapChain != 0 || index != 0 || type != D3DBACKBUFFER_TYPE_MONO || m_BackBuffer == nullptr)
        return Refuse("GetBackBuffer: swap chain %u buffer %u", swapChain, index);
    m_BackBuffer->AddRef();
    *surface = m_BackBuffer;
    return D3D_OK;
}

// Scenes do not nest: a second BeginScene is refused and leaves the first one open.
HRESULT StandInDevice::BeginScene()
{
    if (m_InScene)
        return Refuse("BeginScene: a scene is already open");
    m_InScene = true;
    Record("BeginScene");
    return D3D_OK;
}

HRESULT StandInDevice::EndScene()
{
    if (!m_InScene)
        return Refuse("EndScene: no scene is open");
    m_InScene = false;
    Record("EndScene");
    return D3D_OK;
}

// Clears every binding that points at the object, without releasing anything. It has to run before
// the object's memory goes, since the bindings are raw pointers.
void StandInDevice::Forget(const void* object)
{
    for (StandInSurface*& target : m_Targets)
        if (target == object)
            target = nullptr;
    if (m_Depth == object)
        m_Depth = nullptr;
    // One texture may be bound to several samplers, so the loop goes through the whole map; erase
    // returns the next iterator, which keeps the walk valid.
    for (auto it = m_Textures.begin(); it != m_Textures.end();)
        it = static_cast<const void*>(it->second) == object ? m_Textures.erase(it) : std::next(it);
    // The buffer is cast to its interface first, so the address compared is that of the interface
    // part and not of the derived object. A match also clears the offset and stride.
    for (Stream& stream : m_Streams)
        if (static_cast<const void*>(static_cast<IDirect3DVertexBuffer9*>(stream.buffer)) == object)
            stream = Stream();
    if (static_cast<const void*>(static_cast<IDirect3DIndexBuffer9*>(m_Indices)) == object)
        m_Indices = nullptr;
    if (static_cast<const void*>(static_cast<IDirect3DVertexDeclaration9*>(m_Declaration)) == object)
        m_Declaration = nullptr;
    if (static_cast<const void*>(static_cast<IDirect3DVertexShader9*>(m_VertexShader)) == object)
        m_VertexShader = nullptr;
    if (static_cast<const void*>(static_cast<IDirect3DPixelShader9*>(m_PixelShader)) == object)
        m_PixelShader = nullptr;
}

// The Present count and loss script of the device (shared with its additional swap chains).
HRESULT StandInDevice::CountPresent()
{
    // A Present on a device already lost or waiting for a reset is not counted, so it cannot bring
    // the scripted loss nearer.
    if (m_State != kOk)
        return D3DERR_DEVICELOST;
    ++m_PresentCount;
    ++gLog.presents;
    const D3D9LossScript& script = LossScript();
    // The count runs on across resets and is compared for equality, so an unchanged script fires
    // once per device: with 3, the third Present is lost, and the first one after a successful
    // Reset is number 4.
    if (script.lostAtPresent > 0 && m_PresentCount == script.lostAtPresent)
    {
        m_State = kLost;
        m_StillLostAnswers = std::max(0, script.stillLostAnswers);
        // With no lost answers to give, the lost state is skipped; otherwise TestCooperativeLevel
        // would report lost once more than scripted.
        if (m_StillLostAnswers == 0)
            m_State = kNotReset;
        DXGIStandInTrace("d3d9 device lost at present %d", m_PresentCount);
        return D3DERR_DEVICELOST;
    }
    return D3D_OK;
}

// Copies the profile and parameters, so later changes to the caller's records do not reach this
// device. The reference on the runtime is held until the destructor.
StandInDevice::StandInDevice(IDirect3D9* runtime, const D3D9AdapterProfile& profile, D3DDEVTYPE type, HWND window,
                             const D3DPRESENT_PARAMETERS& pp)
    : m_Runtime(runtime), m_Profile(profile), m_Type(type), m_FocusWindow(window), m_Parameters(pp)
{
    m_Runtime->AddRef();
    SetName(this, "device");
    CreateImplicitSurfaces(pp);
    ResetStates();
}

StandInDevice::~StandInDevice()
{
    ReleaseImplicitSurfaces();
    ForgetName(this);
    m_Runtime->Release();
}

// Runs from the constructor and from Reset. It expects both implicit surface pointers to be null,
// as ReleaseImplicitSurfaces leaves them, because it overwrites the back buffer pointer without a
// release.
HRESULT StandInDevice::CreateImplicitSurfaces(const D3DPRESENT_PARAMETERS& pp)
{
    const D3DSURFACE_DESC desc{pp.BackBufferFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, pp.MultiSampleType, 0,
                               pp.BackBufferWidth, pp.BackBufferHeight};
    // The device's own surfaces hold no reference on it (they go with it).
    m_BackBuffer = new StandInSurface(this, desc, false, false, nullptr, nullptr, false);
    SetName(m_BackBuffer, "backbuffer");
    if (pp.EnableAutoDepthStencil)
    {
        const D3DSURFACE_DESC depth{pp.AutoDepthStencilFormat, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, pp.MultiSampleType, 0,
                                    pp.BackBufferWidth, pp.BackBufferHeight};
        m_AutoDepth = new StandInSurface(this, depth, false, false, nullptr, nullptr, false);
        SetName(m_AutoDepth, "autodepth");
    }
    m_Targets[0] = m_BackBuffer;
    for (int i = 1; i < 4; ++i)
        m_Targets[i] = nullptr;
    // Null when no automatic depth buffer was asked for, which leaves depth unbound.
    m_Depth = m_AutoDepth;
    // The viewport covers the whole back buffer with depth range 0 to 1, so a new size after Reset
    // never leaves the old rectangle in force.
    m_Viewport = {0, 0, pp.BackBufferWidth, pp.BackBufferHeight, 0.0f, 1.0f};
    return D3D_OK;
}

void StandInDevice::ReleaseImplicitSurfaces()
{
    // Whatever the caller still holds stays valid until it lets go (as the runtime's objects do).
    for (StandInSurface** surface : {&m_BackBuffer, &m_AutoDepth})
        if (*surface != nullptr)
        {
            StandInSurface* object = *surface;
            *surface = nullptr;
            // Bindings are cleared before the release, as the release may destroy the surface and
            // leave the target or depth slot dangling.
            Forget(object);
            object->Release();
        }
}

// Sets the starting states; those not named below begin at zero. Shader constants and the scissor
// rectangle are not touched here.
void StandInDevice::ResetStates()
{
    std::fill(std::begin(m_RenderStates), std::end(m_RenderStates), 0u);
    // Depth testing starts on only with an automatic depth buffer, so m_Parameters must already
    // hold the new parameters when this runs.
    m_RenderStates[D3DRS_ZENABLE] = m_Parameters.EnableAutoDepthStencil ? 1 : 0;
    m_RenderStates[D3DRS_FILLMODE] = D3DFILL_SOLID;
    m_RenderStates[D3DRS_ZWRITEENABLE] = 1;
    m_RenderStates[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    m_RenderStates[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    m_RenderStates[D3DRS_CULLMODE] = D3DCULL_CCW;
    m_RenderStates[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    m_RenderStates[D3DRS_COLORWRITEENABLE] = 0xF;
    m_RenderStates[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    m_RenderStates[D3DRS_STENCILMASK] = 0xFFFFFFFFu;
    m_RenderStates[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    m_Textures.clear();
    m_SamplerStates.clear();
    m_Indices = nullptr;
    for (Stream& stream : m_Streams)
        stream = Stream();
    m_Declaration = nullptr;
    m_VertexShader = nullptr;
    m_PixelShader = nullptr;
}

HRESULT StandInDevice::Reset(D3DPRESENT_PARAMETERS* parameters)
{
    // Counted before any check, so refused resets are included.
    ++gLog.resets;
    if (parameters == nullptr)
        return D3DERR_INVALIDCALL;
    // A lost device must first be polled through TestCooperativeLevel until it reports "not
    // reset"; until then no parameters can bring it back.
    if (m_State == kLost)
    {
        DXGIStandInTrace("d3d9 Reset while lost");
        return D3DERR_DEVICELOST;
    }
    // References the caller holds on the implicit surfaces block the reset just as live
    // default-pool resources do.
    const bool backBufferHeld = (m_BackBuffer != nullptr && m_BackBuffer->HeldOutside()) || (m_AutoDepth != nullptr && m_AutoDepth->HeldOutside());
    if (m_DefaultPoolResources > 0 || backBufferHeld)
    {
        // A failed reset leaves the device waiting for one that works.
        m_State = kNotReset;
        // Names the surviving buffers in the refusal, in the form " (a, b)", so the leak can be
        // found from the message.
        std::string buffers;
        for (const void* buffer : gDefaultPoolBuffers)
            buffers += std::string(buffers.empty() ? " (" : ", ") + Name(buffer);
        if (!buffers.empty())
            buffers += ")";
        return Refuse("Reset: %d default-pool resources%s%s are still alive", m_DefaultPoolResources, buffers.c_str(),
                      backBufferHeld ? " and the back buffer" : "");
    }
    // Works on a copy, so the caller's record gets the filled-in size only once the parameters
    // have passed the checks.
    D3DPRESENT_PARAMETERS pp = *parameters;
    FillZeroBackBufferSize(pp, pp.hDeviceWindow ? pp.hDeviceWindow : m_FocusWindow);
    if (LayoutOf(pp.BackBufferFormat).bytes == 0 || !SampleCountSupported(pp.MultiSampleType))
        return Refuse("Reset: back buffer format %u with %u samples", pp.BackBufferFormat, pp.MultiSampleType);
    *parameters = pp;
    // A scene left open is dropped; otherwise the first BeginScene after the reset would be
    // refused.
    m_InScene = false;
    ReleaseImplicitSurfaces();
    // Stored between the release and the rebuild: ResetStates reads the depth setting from here,
    // and Present reads the window and size.
    m_Parameters = pp;
    CreateImplicitSurfaces(pp);
    ResetStates();
    m_State = kOk;
    Record("Reset %ux%u format=%u samples=%u windowed=%d", pp.BackBufferWidth, pp.BackBufferHeight, pp.BackBufferFormat, pp.MultiSampleType,
           pp.Windowed);
    DXGIStandInTrace("d3d9 Reset %ux%u format=%u samples=%u windowed=%d", pp.BackBufferWidth, pp.BackBufferHeight, pp.BackBufferFormat,
                     pp.MultiSampleType, pp.Windowed);
    return D3D_OK;
}

HRESULT StandInDevice::Present(const RECT*, const RECT*, HWND window, const void*)
{
    // Refused before counting, so a Present inside a scene does not use up a step of the loss
    // script.
    if (m_InScene)
        return Refuse("Present: inside BeginScene/EndScene");
    const HRESULT hr = CountPresent();
    Record("Present");
    DXGIStandInTrace("d3d9 Present frame=%d size=%ux%u result=0x%x", m_PresentCount, m_Parameters.BackBufferWidth, m_Parameters.BackBufferHeight,
                     static_cast<unsigned>(hr));
    // The picture goes out only when the Present succeeded. The window is the argument if given,
    // then the device window, then the focus window.
    if (hr == D3D_OK && m_BackBuffer != nullptr)
        ShowPicture(window ? window : (m_Parameters.hDeviceWindow ? m_Parameters.hDeviceWindow : m_FocusWindow), m_BackBuffer->GetImage());
    return hr;
}

// The output is cleared before the parameters are judged, so a refusal leaves the caller with null
// and not an old pointer. The parameters are written back only on success.
HRESULT StandInDevice::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters, IDirect3DSwapChain9** swapChain)
{
    if (parameters == nullptr || swapChain == nullptr)
        return D3DERR_INVALIDCALL;
    *swapChain = nullptr;
    D3DPRESENT_PARAMETERS pp = *parameters;
    if (!pp.Windowed)
        return Refuse("CreateAdditionalSwapChain: additional swap chains are windowed");
    FillZeroBackBufferSize(pp, pp.hDeviceWindow);
    if (!FormatSupported(m_Profile, pp.BackBufferFormat, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE) || !SampleCountSupported(pp.MultiSampleType))
        return Refuse("CreateAdditionalSwapChain: format %u with %u samples", pp.BackBufferFormat, pp.MultiSampleType);
    *parameters = pp;
    *swapChain = new StandInSwapChain(this, pp);
    Record("CreateAdditionalSwapChain %ux%u -> %s", pp.BackBufferWidth, pp.BackBufferHeight, Name(*swapChain));
    DXGIStandInTrace("d3d9 CreateAdditionalSwapChain %ux%u", pp.BackBufferWidth, pp.BackBufferHeight);
    return D3D_OK;
}
}  // namespace d3d9standin
