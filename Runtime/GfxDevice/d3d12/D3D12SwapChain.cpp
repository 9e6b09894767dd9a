/*
 * Creates, resizes, presents and tears down the DXGI swap chain of a window, and keeps the table
 * of windows opened on additional displays. CreateSwapChain makes the chain, then ResizeSwapChain
 * takes the three back buffers and builds the colour and depth surfaces the device renders into.
 * At a present the device records the resolve, submits its context, queues the present to the
 * submission thread and moves to the next buffer, in that order. The back buffers are registered
 * in the submission thread's state map from acquisition to release. With one sample the colour
 * surface borrows the back buffer; with more it owns a multisampled texture.
 */
#include "GfxDevice/d3d12/D3D12SwapChain.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/DisplayTable.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/d3d12/D3D12CommandContext.h"
#include "GfxDevice/d3d12/D3D12CommandList.h"
#include "GfxDevice/d3d12/D3D12Context.h"
#include "GfxDevice/d3d12/D3D12RenderTextures.h"
#include "GfxDevice/d3d12/D3D12SubmissionThread.h"
#include "GfxDevice/d3d12/GfxDeviceD3D12.h"
#include "Math/ColorUtility.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Numerically equal to the D3D12_RESOURCE_STATES flags, since RequireState and SetResourceState
// are given plain integers.
constexpr uint32_t kStatePresent = 0;
constexpr uint32_t kStateRenderTarget = 0x4;
constexpr uint32_t kStateResolveDest = 0x1000;
constexpr uint32_t kStateResolveSource = 0x2000;
// View dimensions number differently for render targets and depth: a plain 2D texture is 4 as an
// RTV but 3 as a DSV, so the two sets must not be mixed.
constexpr uint32_t kRTVTexture2D = 4;
constexpr uint32_t kRTVTexture2DMS = 6;
constexpr uint32_t kDSVTexture2D = 3;
constexpr uint32_t kDSVTexture2DMS = 5;

// Null when there is no core device; callers then skip state registration.
D3D12SubmissionThread* Submission()
{
    GfxDeviceD3D12* core = GetD3D12CoreDevice();
    return core ? &core->GetFrames().GetSubmissionThread() : nullptr;
}

// Hands the reference to the current frame, because the GPU may still be using the texture;
// without a core device it is dropped at once. The caller's pointer is cleared, so a second call
// does nothing.
void DeferRelease(d3d12::ID3D12Resource*& resource)
{
    if (resource == nullptr)
        return;
    if (GfxDeviceD3D12* core = GetD3D12CoreDevice())
        core->GetFrames().GetCurrentFrame().DeferRelease(kD3D12ReleaseResource, resource);
    else
        resource->Release();
    resource = nullptr;
}

// Zeroes the whole record, so the surface type has to stay plain data; the fields whose neutral
// value is not zero are set afterwards.
void ClearRecord(D3D12RenderSurface& surface, bool color)
{
    std::memset(&surface, 0, sizeof(surface));
    surface.samples = 1;
    surface.volumeDepth = 1;
    surface.dim = kTexDim2D;
    surface.colorSurface = color;
    surface.backBuffer = true;
}

// Unlike ClearRecord, this leaves the resource, the view, the flags and the colour/depth marker as
// they were, so it can be used on a surface already set up.
void SetHead(D3D12RenderSurface& surface, int width, int height, int samples)
{
    surface.width = width;
    surface.height = height;
    surface.samples = samples;
    surface.volumeDepth = 1;
    surface.dim = kTexDim2D;
    surface.backBuffer = true;
}
}  // namespace

// Typeless formats suit resource creation; the typed one is what ResolveSubresource needs. A kind
// other than 1, 2 or 3 falls back to 8-bit RGBA.
D3D12SurfaceKindFormats GetD3D12SurfaceKindFormats(int kind)
{
    switch (kind)
    {
        case 1: return {d3d12::DXGI_FORMAT_R24G8_TYPELESS, d3d12::DXGI_FORMAT_D24_UNORM_S8_UINT};
        case 2: return {d3d12::DXGI_FORMAT_R16G16B16A16_TYPELESS, d3d12::DXGI_FORMAT_R16G16B16A16_FLOAT};
        case 3: return {d3d12::DXGI_FORMAT_R16_TYPELESS, d3d12::DXGI_FORMAT_D16_UNORM};
        default: return {d3d12::DXGI_FORMAT_R8G8B8A8_TYPELESS, d3d12::DXGI_FORMAT_R8G8B8A8_UNORM};
    }
}

D3D12SwapChain::D3D12SwapChain(bool mayUseFullscreen) : m_Flags(mayUseFullscreen ? 1 : 0)
{
    for (int eye = 0; eye < 2; ++eye)
    {
        ClearRecord(m_Color[eye], true);
        ClearRecord(m_Resolve[eye], true);
        ClearRecord(m_Depth[eye], false);
    }
}

D3D12SwapChain::~D3D12SwapChain()
{
    Release(Submission());
}

bool D3D12SwapChain::CreateSwapChain(HWND window, int width, int height, bool fullscreen, IDXGIOutput* output)
{
    // Exclusive fullscreen needs the request, bit 0 of the flags and a hardware adapter; otherwise
    // the chain is created windowed.
    m_Fullscreen = fullscreen && (m_Flags & 1) && !IsD3D12WarpAdapter();
    m_Created = 1;
    m_Output = output;
    DXGI_SWAP_CHAIN_DESC1 desc{};
    desc.Width = static_cast<UINT>(width);
    desc.Height = static_cast<UINT>(height);
    // Flip-model buffers accept neither an sRGB format nor multisampling. sRGB therefore comes
    // from the view format, and samples from a separate texture that is resolved before
    // presenting.
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.Stereo = FALSE;
    desc.SampleDesc = {1, 0};
    desc.BufferUsage = DXGI_USAGE_SHADER_INPUT | DXGI_USAGE_RENDER_TARGET_OUTPUT;
    // Three is also the size of m_BackBuffers, the count given to ResizeBuffers and the modulus in
    // AdvanceBackBuffer; change them together.
    desc.BufferCount = 3;
    desc.Scaling = DXGI_SCALING_STRETCH;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
    desc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
    desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH | (IsD3D12TearingSupported() ? DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING : 0u);
    DXGI_SWAP_CHAIN_FULLSCREEN_DESC fullscreenDesc{};
    fullscreenDesc.Windowed = FALSE;
    IDXGIFactory4* factory = GetD3D12DXGIFactory();
    IDXGISwapChain1* first = nullptr;
    if (factory == nullptr ||
        factory->CreateSwapChainForHwnd(reinterpret_cast<IUnknown*>(GetD3D12DirectQueue()), window, &desc,
                                        m_Fullscreen ? &fullscreenDesc : nullptr, output, &first) < 0 ||
        first == nullptr)
    {
        m_Created = 0;
        return false;
    }
    // IDXGISwapChain3 is needed for GetCurrentBackBufferIndex. The query adds its own reference,
    // so the first interface is released whether or not it succeeds.
    const HRESULT hr = first->QueryInterface(IID_IDXGISwapChain3, reinterpret_cast<void**>(&m_SwapChain));
    first->Release();
    if (hr < 0)
    {
        m_SwapChain = nullptr;
        m_Created = 0;
        return false;
    }
    factory->MakeWindowAssociation(window, DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER);
    if (m_Fullscreen)
        m_SwapChain->SetFullscreenState(TRUE, output);
    m_Width = width;
    m_Height = height;
    return true;
}

// Bit n of the mask means n samples are supported. With bits 2 and 4 set, a request for 8 steps
// down through 7, 6 and 5 to 4. Zero and negative requests give 1, and counts of 32 or more are
// lowered before the shift, which would be undefined for them.
int D3D12SwapChain::ChooseBackBufferSampleCount(int requested, bool linear)
{
    int n = requested;
    if (n < 0)
        n = 1;
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const uint32_t mask = linear ? caps.antiAliasingMaskSRGB[0] : caps.antiAliasingMask[0];
    while (n > 1 && (n >= 32 || (mask & (1u << n)) == 0))
        --n;
    return n > 0 ? n : 1;
}

// Applies new settings to an existing chain, or finishes one that CreateSwapChain has just made.
// The settings are stored even when there is no chain and the result is false. On success the
// device's back buffer is this chain's first eye.
bool D3D12SwapChain::ResizeSwapChain(GfxDevice& device, int modeWidth, int modeHeight, int width, int height, int refreshNumerator,
                                     bool fullscreen, bool stereo, int syncInterval, int requestedSamples, bool justCreated)
{
    const bool linear = GetActiveColorSpace() == 1;
    m_SyncInterval = syncInterval;
    m_EyeCount = stereo ? 2 : 1;
    m_Fullscreen = fullscreen && (m_Flags & 1) && !IsD3D12WarpAdapter();
    m_SampleCount = ChooseBackBufferSampleCount(requestedSamples, linear);
    if (m_SwapChain == nullptr)
        return false;
    // A new chain already has the right size and holds no surfaces yet, so there is nothing to
    // release and the mode arguments go unused.
    if (justCreated)
    {
        AcquireBackBuffers();
        CreateSurfaces(width, height, m_SampleCount, linear);
        device.SetBackBufferSurfaces(&m_Color[0], &m_Depth[0]);
        return true;
    }
    DXGI_SWAP_CHAIN_DESC1 desc{};
    m_SwapChain->GetDesc1(&desc);
    // Display modes are switched just for a chain that may go fullscreen; additional displays are
    // made without that flag and skip this.
    if (m_Created && (m_Flags & 1) && !IsD3D12WarpAdapter())
    {
        DXGI_MODE_DESC mode{static_cast<UINT>(modeWidth), static_cast<UINT>(modeHeight), {static_cast<UINT>(refreshNumerator), 1},
                            desc.Format, DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED, DXGI_MODE_SCALING_UNSPECIFIED};
        m_SwapChain->ResizeTarget(&mode);
        m_SwapChain->SetFullscreenState(m_Fullscreen ? TRUE : FALSE, m_Fullscreen ? m_Output : nullptr);
        if (m_Fullscreen)
        {
            // After the switch the target is resized again with a 0/0 refresh rate, which leaves
            // the rate to DXGI.
            mode.RefreshRate = {0, 0};
            m_SwapChain->ResizeTarget(&mode);
        }
    }
    // Going from 1280x720 to 1920x1080 replaces the buffers. A change of samples or eyes at the
    // same size takes the other branch, which keeps the buffers and m_Index and rebuilds just the
    // surfaces.
    if (static_cast<int>(desc.Width) != width || static_cast<int>(desc.Height) != height)
    {
        // ResizeBuffers fails while references to the old buffers remain, and ReleaseBackBuffers
        // drops them immediately instead of deferring, so the GPU has to be finished first.
        // Surface textures go before the buffers because they are told apart by comparing with
        // m_BackBuffers.
        device.FinishRendering();
        ReleaseSurfaceTextures();
        ReleaseBackBuffers();
        // The format and flags are those read from the chain itself; the tearing flag in
        // particular may not change across ResizeBuffers.
        m_SwapChain->ResizeBuffers(3, static_cast<UINT>(width), static_cast<UINT>(height), desc.Format, desc.Flags);
        AcquireBackBuffers();
    }
    else
        ReleaseSurfaceTextures();
    m_Width = width;
    m_Height = height;
    CreateSurfaces(width, height, m_SampleCount, linear);
    device.SetBackBufferSurfaces(&m_Color[0], &m_Depth[0]);
    return true;
}

void D3D12SwapChain::AcquireBackBuffers()
{
    D3D12SubmissionThread* submission = Submission();
    for (int i = 0; i < 3; ++i)
    {
        m_BackBuffers[i] = nullptr;
        // GetBuffer adds a reference that ReleaseBackBuffers gives back. A buffer that can't be
        // fetched stays null, which ResolveBackBuffer and ReleaseBackBuffers check for.
        if (m_SwapChain->GetBuffer(static_cast<UINT>(i), reinterpret_cast<const IID&>(d3d12::IIDOf<d3d12::ID3D12Resource>()),
                                   reinterpret_cast<void**>(&m_BackBuffers[i])) < 0)
            m_BackBuffers[i] = nullptr;
        else if (submission)
            submission->SetResourceState(m_BackBuffers[i], kStatePresent);
    }
    // DXGI is asked for the index here alone; from then on AdvanceBackBuffer counts it, since a
    // queued present may not have run yet when the device moves on.
    m_Index = static_cast<int>(m_SwapChain->GetCurrentBackBufferIndex());
}

void D3D12SwapChain::ReleaseBackBuffers()
{
    D3D12SubmissionThread* submission = Submission();
    for (d3d12::ID3D12Resource*& buffer : m_BackBuffers)
    {
        if (buffer == nullptr)
            continue;
        // Unregistered while the pointer is still valid, so that no state is left behind for an
        // address a later resource could reuse.
        if (submission)
            submission->ForgetResourceState(buffer);
        buffer->Release();
        buffer = nullptr;
    }
    // These surfaces borrowed the buffers without a reference of their own, so their pointers are
    // cleared and not released.
    for (int eye = 0; eye < 2; ++eye)
    {
        if (m_SampleCount < 2)
            m_Color[eye].resource = nullptr;
        m_Resolve[eye].resource = nullptr;
    }
}

// Both surfaces get an sRGB view format and a plain one beside it; the flag alone records whether
// the colour space is linear.
void D3D12SwapChain::RefreshViewFormats(bool linear)
{
    for (int eye = 0; eye < 2; ++eye)
        for (D3D12RenderSurface* s : {&m_Color[eye], &m_Resolve[eye]})
        {
            s->view.format = d3d12::DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
            s->linearFormat = d3d12::DXGI_FORMAT_R8G8B8A8_UNORM;
            s->flags = linear ? (s->flags | kD3D12SurfaceSRGB) : (s->flags & ~uint32_t(kD3D12SurfaceSRGB));
        }
}

void D3D12SwapChain::ReleaseSurfaceTextures()
{
    for (int eye = 0; eye < 2; ++eye)
    {
        // Ownership is decided by pointer and not by m_SampleCount, which during a resize already
        // holds the new count. Going from 4 samples to 1, the old multisampled texture is still
        // recognised and released.
        if (m_Color[eye].resource && m_Color[eye].resource != m_BackBuffers[0] && m_Color[eye].resource != m_BackBuffers[1] &&
            m_Color[eye].resource != m_BackBuffers[2])
            DeferRelease(m_Color[eye].resource);
        m_Color[eye].resource = nullptr;
        // Both eyes are visited whatever m_EyeCount says, so a switch from stereo to mono also
        // frees the second eye.
        DeferRelease(m_Depth[eye].resource);
    }
}

// Expects the previous textures to be released and m_Index to be current, because it overwrites
// the resource pointers. With one sample both eyes share the same back buffer.
void D3D12SwapChain::CreateSurfaces(int width, int height, int samples, bool linear)
{
    D3D12SubmissionThread* submission = Submission();
    for (int eye = 0; eye < m_EyeCount; ++eye)
    {
        D3D12RenderSurface& resolve = m_Resolve[eye];
        D3D12RenderSurface& color = m_Color[eye];
        SetHead(resolve, width, height, 1);
        resolve.view.dimension = kRTVTexture2D;
        SetHead(color, width, height, samples);
        color.view.dimension = samples >= 2 ? kRTVTexture2DMS : kRTVTexture2D;
        color.format = 0;
        resolve.format = 0;
        if (samples < 2)
            color.resource = m_BackBuffers[m_Index];
        else
        {
            resolve.resource = m_BackBuffers[m_Index];
            d3d12::D3D12_CLEAR_VALUE clear{};
            clear.Format = d3d12::DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
            // The texture is typeless so that sRGB and plain views can both be made of it, while
            // the clear value has to name a typed format.
            color.resource = CreateRenderTextureResource(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, 1,
                                                         d3d12::DXGI_FORMAT_R8G8B8A8_TYPELESS, d3d12::D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET,
                                                         kTexDim2D, static_cast<uint32_t>(samples), &clear, submission);
        }
        D3D12RenderSurface& depth = m_Depth[eye];
        SetHead(depth, width, height, samples);
        depth.format = 2;
        depth.view.format = d3d12::DXGI_FORMAT_D24_UNORM_S8_UINT;
        depth.view.dimension = samples >= 2 ? kDSVTexture2DMS : kDSVTexture2D;
        d3d12::D3D12_CLEAR_VALUE depthClear{};
        depthClear.Format = d3d12::DXGI_FORMAT_D24_UNORM_S8_UINT;
        depthClear.DepthStencil.Depth = 1.0f;
        depthClear.DepthStencil.Stencil = 0;
        // Depth takes the colour surface's sample count, as D3D12 requires of targets bound
        // together. It can't be sampled in shaders, so a typed format is enough.
        depth.resource = CreateRenderTextureResource(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, 1,
                                                     d3d12::DXGI_FORMAT_D24_UNORM_S8_UINT,
                                                     static_cast<d3d12::D3D12_RESOURCE_FLAGS>(d3d12::D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL |
                                                                                               d3d12::D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE),
                                                     kTexDim2D, static_cast<uint32_t>(samples), &depthClear, submission);
    }
    RefreshViewFormats(linear);
}

// Must be recorded before the context is submitted and before m_Index moves. With one sample the
// colour is already in the back buffer and just the transition to PRESENT remains; with more, the
// first eye's colour is resolved into it.
void D3D12SwapChain::ResolveBackBuffer(D3D12CommandList& context)
{
    d3d12::ID3D12Resource* back = m_BackBuffers[m_Index];
    if (back == nullptr)
        return;
    if (m_SampleCount >= 2 && m_Color[0].resource)
    {
        context.RequireState(m_Color[0].resource, kStateResolveSource);
        context.RequireState(back, kStateResolveDest);
        context.GetList()->ResolveSubresource(back, 0, m_Color[0].resource, 0, GetD3D12SurfaceKindFormats(0).typed);
    }
    context.RequireState(back, kStatePresent);
}

void D3D12SwapChain::PresentSwapChain()
{
    if (m_SwapChain == nullptr)
        return;
    UINT flags = 0;
    // DXGI accepts the tearing flag just with a sync interval of 0 and outside exclusive
    // fullscreen; the other unsynchronised cases use RESTART. Intervals above 0 present with no
    // flags.
    if (m_SyncInterval == 0)
        flags = IsD3D12TearingSupported() && !m_Fullscreen ? DXGI_PRESENT_ALLOW_TEARING : DXGI_PRESENT_RESTART;
    DXGI_PRESENT_PARAMETERS parameters{};
    const HRESULT hr = m_SwapChain->Present1(static_cast<UINT>(m_SyncInterval), flags, &parameters);
    if (hr < 0)
        printf_console("d3d12: swapchain present failed (%x).\n", static_cast<unsigned>(hr));
}

// Matches the present callback in the submission thread's Services. The cast relies on
// SubmitAndPresent passing a D3D12SwapChain pointer.
void D3D12SwapChain::PresentOnSubmissionThread(void* swapChain)
{
    static_cast<D3D12SwapChain*>(swapChain)->PresentSwapChain();
}

// The index runs 0, 1, 2, 0. With one sample the colour surface itself moves to the next buffer;
// with more, the multisampled texture stays and the resolve target moves.
void D3D12SwapChain::AdvanceBackBuffer(GfxDevice& device)
{
    m_Index = (m_Index + 1) % 3;
    for (int eye = 0; eye < m_EyeCount; ++eye)
    {
        if (m_SampleCount < 2)
            m_Color[eye].resource = m_BackBuffers[m_Index];
        else
            m_Resolve[eye].resource = m_BackBuffers[m_Index];
    }
    device.SetBackBufferSurfaces(&m_Color[0], &m_Depth[0]);
}

// Does nothing without a chain, so calling it before the destructor is fine. The back buffers are
// released immediately, hence the GPU must be finished with them. The argument is unused.
void D3D12SwapChain::Release(D3D12SubmissionThread*)
{
    if (m_SwapChain == nullptr)
        return;
    ReleaseSurfaceTextures();
    ReleaseBackBuffers();
    if (m_Fullscreen)
        m_SwapChain->SetFullscreenState(FALSE, m_Output);
    m_SwapChain->Release();
    m_SwapChain = nullptr;
    m_Created = 0;
}

// ---------------------------------------------------------------------------------------------
// Additional displays

namespace
{
struct D3D12DisplayRecord
{
    int displayIndex = -1;
    int width = 0;
    int height = 0;
    HWND window = nullptr;
    D3D12SwapChain* swapChain = nullptr;
};
// Indexed by display index. Entry 0 stays empty, because activation refuses index 0.
std::vector<D3D12DisplayRecord> gDisplays;
}  // namespace

void InitD3D12Displays()
{
    // The count is clamped to 0 through kMaxDisplays, so a negative count gives an empty table.
    gDisplays.assign(static_cast<size_t>(std::min(std::max(GetDisplayCount(), 0), static_cast<int>(kMaxDisplays))), D3D12DisplayRecord{});
}

IDXGIOutput* FindD3D12DisplayOutput(int displayIndex)
{
    IDXGIFactory4* factory = GetD3D12DXGIFactory();
    if (factory == nullptr || displayIndex < 0)
        return nullptr;
    // Counts outputs over all adapters. If the first adapter has two outputs and the second has
    // one, index 2 passes 0 and 1 on the first and returns the second's only output.
    int running = 0;
    for (UINT a = 0;; ++a)
    {
        IDXGIAdapter* adapter = nullptr;
        if (factory->EnumAdapters(a, &adapter) < 0 || adapter == nullptr)
            return nullptr;
        for (UINT o = 0;; ++o)
        {
            IDXGIOutput* output = nullptr;
            if (adapter->EnumOutputs(o, &output) < 0 || output == nullptr)
                break;
            if (running++ == displayIndex)
            {
                adapter->Release();
                return output;
            }
            output->Release();
        }
        adapter->Release();
    }
}

bool ActivateD3D12Display(GfxDeviceD3D12& device, int displayIndex)
{
    DisplayInfo* info = GetDisplayInfo(displayIndex);
    // The index is checked to be positive and inside the table before the record is read. A record
    // that already has a window is refused, so a display is activated once.
    if (info == nullptr || displayIndex <= 0 || info->mainDisplay || !info->hasMonitor ||
        static_cast<size_t>(displayIndex) >= gDisplays.size() || gDisplays[static_cast<size_t>(displayIndex)].window != nullptr)
        return false;
    D3D12DisplayRecord& record = gDisplays[static_cast<size_t>(displayIndex)];
    const int width = info->systemWidth, height = info->systemHeight;
    IDXGIOutput* output = FindD3D12DisplayOutput(displayIndex);
    if (output == nullptr)
        return false;
    // The output just proves that the index exists; the chain is created windowed without it, and
    // the borderless window covers the monitor instead.
    output->Release();
    HWND window = CreateWindowExW(0, u"QorvaWndClass", u"Qorva Secondary Display", WS_POPUP | WS_VISIBLE, info->systemX, info->systemY, width,
                                  height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr)
        return false;
    info->window = window;
    record.window = window;
    record.width = width;
    record.height = height;
    D3D12SwapChain* main = device.GetMainSwapChain();
    D3D12SwapChain* chain = QORVA_NEW(D3D12SwapChain, kMemGfxDevice)(false);
    // Making it installs its surfaces as the device's back buffer: the active display's come back after.
    const bool made = chain->CreateSwapChain(window, width, height, false, nullptr) &&
                      chain->ResizeSwapChain(device, 0, 0, width, height, info->refreshRate, false, false, main ? main->GetSyncInterval() : 0,
                                             main ? main->GetSampleCount() : 1, true);
    if (D3D12SwapChain* active = device.GetActiveSwapChain())
        device.SetBackBufferSurfaces(active->GetColorSurface(0), active->GetDepthSurface(0));
    // The chain goes before the window it presents to. Resetting both records leaves the display
    // inactive, so activation can be tried again.
    if (!made)
    {
        QORVA_DELETE(chain, kMemGfxDevice);
        DestroyWindow(window);
        info->window = nullptr;
        record = D3D12DisplayRecord{};
        return false;
    }
    // Stored after everything has succeeded, so PresentD3D12Displays doesn't meet a half-made
    // chain.
    record.swapChain = chain;
    record.displayIndex = displayIndex;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return true;
}

D3D12SwapChain* GetD3D12DisplaySwapChain(int displayIndex)
{
    if (displayIndex <= 0 || static_cast<size_t>(displayIndex) >= gDisplays.size())
        return nullptr;
    return gDisplays[static_cast<size_t>(displayIndex)].swapChain;
}

void PresentD3D12Displays(GfxDeviceD3D12& device)
{
    for (D3D12DisplayRecord& record : gDisplays)
        if (record.swapChain)
            device.SubmitAndPresent(*record.swapChain, false);
}

void DestroyD3D12Displays()
{
    for (D3D12DisplayRecord& record : gDisplays)
    {
        // The chain is deleted while its window still exists.
        if (record.swapChain)
            QORVA_DELETE(record.swapChain, kMemGfxDevice);
        if (record.window)
        {
            // The display table is cleared just if it still names this window, so a window set
            // there by someone else is kept.
            if (DisplayInfo* info = GetDisplayInfo(record.displayIndex); info != nullptr && info->window == record.window)
                info->window = nullptr;
            DestroyWindow(record.window);
        }
        record = D3D12DisplayRecord{};
    }
    gDisplays.clear();
}

bool GfxDeviceD3D12::ActivateDisplay(int displayIndex)
{
    return ActivateD3D12Display(*this, displayIndex);
}

D3D12SwapChain* GfxDeviceD3D12::GetActiveSwapChain()
{
    // Display 0 is the main window; for another display the result is null until it has been
    // activated.
    return m_ActiveDisplay == 0 ? m_MainSwapChain : GetD3D12DisplaySwapChain(m_ActiveDisplay);
}

// The present is queued behind the submitted lists, so the resolve executes first. The index
// advances once the present is queued, without waiting for it to run. Additional displays pass
// false for endOfFrame, so presenting several of them doesn't advance the frame.
void GfxDeviceD3D12::SubmitAndPresent(D3D12SwapChain& chain, bool endOfFrame)
{
    if (D3D12CommandContext* context = GetCurrentContext())
    {
        chain.ResolveBackBuffer(*context);
        // The next context is taken at once: recording goes on after an additional display.
        m_Frames->SubmitCurrentContext();
    }
    m_Frames->GetSubmissionThread().Present(&chain);
    chain.AdvanceBackBuffer(*this);
    if (endOfFrame)
        AdvanceFrame();
}
