/*
 * Owns the main swap chain, the surface records around it and one extra swap chain per secondary
 * display. Resolution changes store the mode in a shared state block, make or resize the chain,
 * then build views, depth and an optional intermediate picture from that state. The intermediate
 * is used when the rendering size differs from the window or when stereo is multisampled;
 * presenting then resolves, scales or copies it into the chain's buffer. The surface records must
 * exist before a resolution is set, and references to the chain's buffers must be dropped before
 * it is resized.
 */
#include "GfxDevice/d3d11/D3D11SwapChain.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/DisplayTable.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/d3d11/D3D11Context.h"
#include "GfxDevice/d3d11/D3D11Formats.h"
#include "GfxDevice/d3d11/D3D11GfxDevice.h"
#include "Math/ColorUtility.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"

#include <cstring>
#include <vector>

namespace
{
// Read and written by nearly all functions below. The creation helpers take sizes, format, sample
// count and eye count from here instead of parameters, so these must be stored before a helper
// runs.
D3D11SwapChainState gState;
// Indexed by display index. Entry 0 stays unused, because CreateDisplaySwapChain refuses index 0.
std::vector<D3D11DisplaySwapChain> gDisplays;
bool (*gLetterboxSource)(RectInt& rect) = nullptr;

// Where a scaled picture goes in the present surface: the screen's letterbox, else all of it.
RectInt LetterboxOf(const D3D11ColorSurface& present)
{
    // The callback may decline by returning false, and an empty rectangle counts as declining too,
    // so the viewport made from the result has a positive size whenever the callback's answer is
    // used.
    RectInt given;
    if (gLetterboxSource && gLetterboxSource(given) && given.width > 0 && given.height > 0)
        return given;
    return RectInt(0, 0, present.width, present.height);
}

// Draws the eye's source picture scaled into the letterbox of the present surface (the rest of it
// cleared to transparent black first), then makes eye 0's back buffer the target again.
void DrawScaledIntoPresentSurface(D3D11GfxDevice& device, ID3D11DeviceContext* context, D3D11ColorSurface& present,
                                  const D3D11ColorSurface& source)
{
    // Without a shader view there is nothing to sample; the present surface and the bound targets
    // are then left as they were.
    if (source.shaderView == nullptr)
        return;
    const RectInt box = LetterboxOf(present);
    // Clearing is needed only when bars remain. With a 1920x1200 surface and a box of (0, 60,
    // 1920, 1080), 60 rows above and 60 below are not covered by the quad and would keep old
    // content.
    if (box.x != 0 || box.y != 0 || box.width != present.width || box.height != present.height)
    {
        const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int i = 0; i < present.viewCount; ++i)
            if (present.views[i].view)
                context->ClearRenderTargetView(present.views[i].view, black);
    }
    // The device's viewport and scissor are read before the target changes, so that the caller's
    // values can be put back after the draw.
    const RectInt viewport = device.GetViewport();
    const bool scissor = device.IsScissorEnabled();
    const RectInt scissorRect = device.GetScissorRect();
    // A scissor left on from scene drawing would cut the quad.
    device.DisableScissor();
    RenderSurfaceBase* target = &present;
    device.SetD3D11RenderTargets(1, &target, nullptr, 0, -1, 0, false);
    // The letterbox is in the buffer's own rows (top first): set as it is, never flipped.
    const D3D11_VIEWPORT letterbox{static_cast<float>(box.x), static_cast<float>(box.y), static_cast<float>(box.width),
                                   static_cast<float>(box.height), 0.0f, 1.0f};
    context->RSSetViewports(1, &letterbox);
    // The source's top row (texture row 0) at the top of the letterbox.
    device.DrawBlitQuad(0.0f, 1.0f, 1.0f, 0.0f, source.shaderView);
    // The target goes back first and the viewport after it, so the saved viewport is the last one
    // applied. The scissor is set again only if it was on before.
    ActivateD3D11BackBuffer(device, 0);
    device.SetViewport(viewport);
    if (scissor)
        device.SetScissorRect(scissorRect);
}

// Gives a zeroed record, so every object pointer and the view list start out null or empty, which
// the release and growth code relies on. The sample count starts at 1 because a zero count is not
// valid for a texture. Free it with FreeColorRecord.
D3D11ColorSurface* NewColorRecord()
{
    D3D11ColorSurface* s = static_cast<D3D11ColorSurface*>(QORVA_MALLOC_ALIGNED(kMemGfxDevice, sizeof(D3D11ColorSurface), 16));
    std::memset(s, 0, sizeof(*s));
    s->samples = 1;
    s->dim = kTexDim2D;
    s->colorSurface = true;
    s->ownsViews = 1;
    return s;
}

// Depth counterpart of NewColorRecord; colorSurface stays false from the clearing. Free it with
// FreeDepthRecord.
D3D11DepthSurface* NewDepthRecord()
{
    D3D11DepthSurface* s = static_cast<D3D11DepthSurface*>(QORVA_MALLOC_ALIGNED(kMemGfxDevice, sizeof(D3D11DepthSurface), 16));
    std::memset(s, 0, sizeof(*s));
    s->samples = 1;
    s->dim = kTexDim2D;
    return s;
}

// Takes the pointer by reference and nulls it, so a second call, or a call for a record that was
// never made, does nothing. The Direct3D objects must go before the memory, since the record holds
// the pointers to them.
void FreeColorRecord(D3D11ColorSurface*& s)
{
    if (s == nullptr)
        return;
    ResetSurfaceRecord(*s);
    QORVA_FREE(kMemGfxDevice, s);
    s = nullptr;
}

// Drops the Direct3D objects but keeps the record's memory, so the same record can be filled again
// after a resize.
void ReleaseDepthRecord(D3D11DepthSurface& s)
{
    SafeRelease(s.depthView);
    ReleaseSurfaceObjects(s);
}

void FreeDepthRecord(D3D11DepthSurface*& s)
{
    if (s == nullptr)
        return;
    ReleaseDepthRecord(*s);
    QORVA_FREE(kMemGfxDevice, s);
    s = nullptr;
}

// Appends without looking for an existing key, and takes over the caller's reference to the view
// instead of adding one. A view stored under two keys therefore needs one reference per entry.
void AddView(D3D11ColorSurface& surface, uint32_t key, ID3D11RenderTargetView* view)
{
    if (surface.viewCount == surface.viewCapacity)
    {
        // Capacity goes 0, 4, 8, 16: the fifth view finds count 4 equal to capacity 4 and moves
        // the list to a block of 8. Entries are plain key and pointer pairs, so a byte copy moves
        // them without touching reference counts.
        const int capacity = surface.viewCapacity ? surface.viewCapacity * 2 : 4;
        D3D11SurfaceView* grown = static_cast<D3D11SurfaceView*>(QORVA_MALLOC(kMemDynamicArray, sizeof(D3D11SurfaceView) * capacity));
        if (surface.viewCount)
            std::memcpy(grown, surface.views, sizeof(D3D11SurfaceView) * surface.viewCount);
        if (surface.views)
            QORVA_FREE(kMemDynamicArray, surface.views);
        surface.views = grown;
        surface.viewCapacity = capacity;
    }
    surface.views[surface.viewCount++] = {key, view};
}

// Makes the chain through the DXGI 1.2 interface, the one of the two paths that can ask for
// stereo. On failure both chain pointers are left null, so the caller can try
// CreateSwapChainPlain.
bool CreateSwapChainForHwnd(HWND window, bool stereo)
{
    IDXGIFactory2* factory = GetDXGIFactory2();
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    DXGI_SWAP_CHAIN_DESC1 desc{};
    desc.Width = static_cast<UINT>(gState.windowWidth);
    desc.Height = static_cast<UINT>(gState.windowHeight);
    desc.Format = gState.swapChainFormat;
    desc.Stereo = stereo ? TRUE : FALSE;
    desc.SampleDesc = {static_cast<UINT>(gState.swapChainSamples), 0};
    // Shader input is requested under the same feature-level test that later guards the shader
    // views of the back buffer. The two tests must agree, as a view cannot be made on a buffer
    // without that usage.
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT | (caps.d3d11FeatureLevel >= 3 ? DXGI_USAGE_SHADER_INPUT : 0u);
    // Stereo needs the flip model, which takes at least two buffers and no multisampling;
    // SetD3D11Resolution keeps the chain at one sample in that case by rendering to an
    // intermediate.
    desc.BufferCount = stereo ? 2 : 1;
    desc.Scaling = DXGI_SCALING_STRETCH;
    desc.SwapEffect = stereo ? DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL : DXGI_SWAP_EFFECT_DISCARD;
    desc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
    // The ResizeBuffers calls on this chain pass the same flag again, because that call replaces
    // the chain's flags.
    desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    DXGI_SWAP_CHAIN_FULLSCREEN_DESC fullscreen{};
    fullscreen.Windowed = TRUE;
    if (factory->CreateSwapChainForHwnd(GetD3D11Device(), window, &desc, &fullscreen, nullptr, &gState.swapChain1) < 0 ||
        gState.swapChain1 == nullptr)
    {
        gState.swapChain1 = nullptr;
        return false;
    }
    // Both pointers now refer to the same chain, each with its own reference, so they have to be
    // released together. A plain chain leaves swapChain1 null.
    if (gState.swapChain1->QueryInterface(IID_IDXGISwapChain, reinterpret_cast<void**>(&gState.swapChain)) < 0)
    {
        SafeRelease(gState.swapChain1);
        return false;
    }
    return true;
}

// Fallback through the original DXGI factory, for when the newer factory is missing or its call
// failed. This description has no stereo field, so it serves mono only.
bool CreateSwapChainPlain(HWND window, int refreshRate)
{
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    DXGI_SWAP_CHAIN_DESC desc{};
    desc.BufferDesc.Width = static_cast<UINT>(gState.windowWidth);
    desc.BufferDesc.Height = static_cast<UINT>(gState.windowHeight);
    desc.BufferDesc.RefreshRate = {static_cast<UINT>(refreshRate), 1};
    desc.BufferDesc.Format = gState.swapChainFormat;
    desc.SampleDesc = {static_cast<UINT>(gState.swapChainSamples), 0};
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT | (caps.d3d11FeatureLevel >= 3 ? DXGI_USAGE_SHADER_INPUT : 0u);
    desc.BufferCount = 1;
    desc.OutputWindow = window;
    desc.Windowed = TRUE;
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    IDXGIFactory* factory = GetDXGIFactory();
    return factory && factory->CreateSwapChain(GetD3D11Device(), &desc, &gState.swapChain) >= 0 && gState.swapChain;
}

// Writes size, sample count, dimension and the back-buffer mark. Flags, format, texture ID and
// object pointers are not touched, so callers set those themselves where they matter.
void SetSurfaceHead(D3D11RenderSurface& s, int width, int height, int samples, bool backBuffer)
{
    s.width = width;
    s.height = height;
    s.samples = samples;
    s.volumeDepth = 1;
    s.dim = kTexDim2D;
    s.backBuffer = backBuffer;
}

// Views of the swap chain's buffer (and the intermediate, resolve and depth surfaces), eye 0 bound.
void CreateD3D11BackBufferViews(D3D11GfxDevice& device)
{
    ID3D11Device* d3d = GetD3D11Device();
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    for (int eye = 0; eye < gState.eyeCount; ++eye)
    {
        // Picks the record that wraps the chain's own buffer: the separate chain record when an
        // intermediate is in use, else the render back buffer itself.
        D3D11ColorSurface& r = gState.useIntermediate ? *gState.swapChainSurfaces[eye] : *gState.renderBackBuffers[eye];
        // Both eyes ask for buffer 0, since a stereo buffer is one texture with two array slices.
        // Each eye's record holds its own reference to it.
        ID3D11Resource* buffer = nullptr;
        if (gState.swapChain->GetBuffer(0, IID_ID3D11Resource, reinterpret_cast<void**>(&buffer)) < 0)
            continue;
        SafeRelease(r.texture);
        r.texture = buffer;
        SetD3D11DebugName(buffer, "SwapChain-BackBuffer-Texture-%dx%d", r.width, r.height);
        D3D11_RENDER_TARGET_VIEW_DESC rtv{};
        rtv.Format = gState.swapChainFormat;
        if (gState.eyeCount == 2)
        {
            // Each eye sees a single slice of the shared array: eye 1 gets FirstArraySlice 1 and
            // ArraySize 1, so drawing for one eye cannot reach the other.
            rtv.ViewDimension = r.samples > 1 ? D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY : D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
            rtv.Range.FirstArraySlice = static_cast<UINT>(eye);
            rtv.Range.ArraySize = 1;
        }
        else
            rtv.ViewDimension = r.samples > 1 ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D;
        ID3D11RenderTargetView* view = nullptr;
        if (d3d->CreateRenderTargetView(buffer, &rtv, &view) >= 0)
        {
            SetD3D11DebugName(view, "SwapChain-BackBuffer-RTV-%dx%d", r.width, r.height);
            AddView(r, 0, view);
        }
        // Second view of the same buffer, stored under key 8, with the plain format. In linear
        // colour space the first view encodes to sRGB on write while this one stores values as
        // given; otherwise both have the same format.
        rtv.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        view = nullptr;
        if (d3d->CreateRenderTargetView(buffer, &rtv, &view) >= 0)
        {
            SetD3D11DebugName(view, "SwapChain-BackBuffer-RTVSec-%dx%d", r.width, r.height);
            AddView(r, 8, view);
        }
    }
    if (gState.useIntermediate)
    {
        for (int eye = 0; eye < gState.eyeCount; ++eye)
        {
            D3D11ColorSurface& r = *gState.renderBackBuffers[eye];
            // An ID is made only if the record has none, so one it already carries is kept when
            // its texture is rebuilt.
            if (r.textureID == 0)
                r.textureID = device.CreateTextureID();
            CreateRenderColorSurfaceD3D11(r, device.GetResourceStore());
        }
        // The scaling draw samples a single-sample texture, so a multisampled picture needs this
        // stop in between. Without scaling the picture is resolved straight into the chain's
        // buffer and this surface is not made.
        if (gState.scaleToWindow && gState.renderBackBuffers[0]->samples >= 2)
        {
            D3D11ColorSurface& resolve = *gState.resolveSurface;
            SetSurfaceHead(resolve, gState.renderBackBuffers[0]->width, gState.renderBackBuffers[0]->height, 1, false);
            resolve.format = gState.renderBackBuffers[0]->format;
            resolve.flags = gState.renderBackBuffers[0]->flags;
            if (resolve.textureID == 0)
                resolve.textureID = device.CreateTextureID();
            CreateRenderColorSurfaceD3D11(resolve, device.GetResourceStore());
        }
    }
    if (caps.d3d11FeatureLevel >= 3)
        for (int eye = 0; eye < gState.eyeCount; ++eye)
        {
            D3D11ColorSurface& r = *gState.renderBackBuffers[eye];
            // Intermediate surfaces may already have a shader view from their creation; replacing
            // it here would lose that reference. Records without a texture are passed over.
            if (r.texture == nullptr || r.shaderView != nullptr)
                continue;
            D3D11_SHADER_RESOURCE_VIEW_DESC srv{};
            srv.Format = gState.swapChainFormat;
            if (gState.eyeCount == 2 && !gState.useIntermediate)
            {
                // No multisampled array case is needed: stereo without an intermediate implies one
                // sample per pixel.
                srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
                srv.Range = {0, 1, static_cast<UINT>(eye), 1};
            }
            else
            {
                srv.ViewDimension = r.samples > 1 ? D3D11_SRV_DIMENSION_TEXTURE2DMS : D3D11_SRV_DIMENSION_TEXTURE2D;
                srv.Range = {0, 1, 0, 1};
            }
            if (d3d->CreateShaderResourceView(r.texture, &srv, &r.shaderView) >= 0)
                SetD3D11DebugName(r.shaderView, "SwapChain-BackBuffer-SRV-%dx%d", r.width, r.height);
        }
    // Depth takes its size and sample count from the render back buffer, not from the window,
    // because Direct3D 11 requires colour and depth bound together to match in both.
    for (int eye = 0; eye < gState.eyeCount; ++eye)
    {
        D3D11DepthSurface& depth = *gState.backBufferDepth[eye];
        SetSurfaceHead(depth, gState.renderBackBuffers[eye]->width, gState.renderBackBuffers[eye]->height,
                       gState.renderBackBuffers[eye]->samples, true);
        depth.depthFormat = device.GetBackBufferDepthFormat();
        CreateRenderDepthSurfaceD3D11(depth, device.GetResourceStore(), false);
    }
    ActivateD3D11BackBuffer(device, 0);
}
}  // namespace

// Hands out the live state, not a copy, so changes made through the reference affect the next
// present or resize.
D3D11SwapChainState& GetD3D11SwapChainState()
{
    return gState;
}

// Makes the records for both eyes even in mono, because SetD3D11Resolution fills in both without
// checking for null. It must run before that function, and once per
// DestroyBackBufferSurfaceRecords, since the pointers are simply overwritten. No Direct3D objects
// are made here.
void CreateBackBufferSurfaceRecords()
{
    for (int eye = 0; eye < 2; ++eye)
    {
        gState.swapChainSurfaces[eye] = NewColorRecord();
        gState.renderBackBuffers[eye] = NewColorRecord();
        gState.renderBackBuffers[eye]->backBuffer = true;
        gState.backBufferDepth[eye] = NewDepthRecord();
        gState.backBufferDepth[eye]->backBuffer = true;
    }
    gState.resolveSurface = NewColorRecord();
}

// Frees the records together with their objects and nulls the pointers, but leaves the swap chain
// alone. ReleaseD3D11SwapChainViews can still be called afterwards, as it checks each pointer.
void DestroyBackBufferSurfaceRecords()
{
    for (int eye = 0; eye < 2; ++eye)
    {
        FreeColorRecord(gState.swapChainSurfaces[eye]);
        FreeColorRecord(gState.renderBackBuffers[eye]);
        FreeDepthRecord(gState.backBufferDepth[eye]);
    }
    FreeColorRecord(gState.resolveSurface);
}

// Drops every reference these records hold to the chain's buffers while keeping the records. DXGI
// refuses ResizeBuffers as long as such a reference is outstanding.
void ReleaseD3D11SwapChainViews()
{
    for (int eye = 0; eye < 2; ++eye)
    {
        if (gState.swapChainSurfaces[eye])
        {
            ReleaseSurfaceViews(*gState.swapChainSurfaces[eye]);
            ReleaseSurfaceObjects(*gState.swapChainSurfaces[eye]);
        }
        if (gState.renderBackBuffers[eye])
        {
            ReleaseSurfaceViews(*gState.renderBackBuffers[eye]);
            ReleaseSurfaceObjects(*gState.renderBackBuffers[eye]);
        }
        if (gState.backBufferDepth[eye])
            ReleaseDepthRecord(*gState.backBufferDepth[eye]);
    }
    if (gState.resolveSurface)
    {
        ReleaseSurfaceViews(*gState.resolveSurface);
        ReleaseSurfaceObjects(*gState.resolveSurface);
    }
    // A bound target keeps its texture alive, so the output stage has to be unbound as well.
    if (ID3D11DeviceContext* context = GetD3D11DeviceContext())
        context->OMSetRenderTargets(0, nullptr, nullptr);
}

void ReleaseD3D11SwapChainAndSurfaces()
{
    // DXGI does not allow a chain to be released while it is fullscreen, so it goes back to
    // windowed mode first.
    if (gState.swapChain)
        gState.swapChain->SetFullscreenState(FALSE, nullptr);
    ReleaseD3D11SwapChainViews();
    SafeRelease(gState.swapChain);
    SafeRelease(gState.swapChain1);
}

// Changes only the sizes recorded in the two proxy heads; no texture is made. The result tells
// whether the colour proxy's size differed and is false when there is no colour proxy.
bool SetBackBufferProxySize(D3D11GfxDevice& device, int width, int height)
{
    D3D11ColorSurface* color = device.GetColorProxy();
    D3D11DepthSurface* depth = device.GetDepthProxy();
    const bool changed = color && (color->width != width || color->height != height);
    if (color)
    {
        color->width = width;
        color->height = height;
    }
    if (depth)
    {
        depth->width = width;
        depth->height = height;
    }
    return changed;
}

// Binds the eye's render back buffer with its depth surface. This is the intermediate when one is
// in use, so scene drawing need not know about scaling. The eye must be 0 or 1; it is not checked.
void ActivateD3D11BackBuffer(D3D11GfxDevice& device, int eye)
{
    RenderSurfaceBase* color = gState.renderBackBuffers[eye];
    device.SetD3D11RenderTargets(1, &color, gState.backBufferDepth[eye], 0, -1, 0, false);
}

// Sets the window size, rendering size, sample count and stereo mode, then makes or resizes the
// chain. For example, rendering 1280x720 at 4 samples into a 1920x1080 window gives a 4-sample
// intermediate and a 1-sample chain; with equal sizes in mono the chain itself gets the 4 samples.
// Returns false if no chain could be made.
bool SetD3D11Resolution(D3D11GfxDevice& device, HWND window, int windowWidth, int windowHeight, int width, int height, int refreshRate,
                        bool fullscreen, bool stereo, int syncInterval, int antiAliasing, int outputs[4])
{
    // Comes first because the ResizeBuffers call further down needs all buffer references gone.
    ReleaseD3D11SwapChainViews();
    if (outputs)
    {
        outputs[0] = outputs[1] = outputs[2] = 4;
        outputs[3] = 0;
    }
    SetBackBufferProxySize(device, width, height);
    gState.linearColorSpace = GetActiveColorSpace() == 1;
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    if (antiAliasing < 0)
        antiAliasing = FitAntiAliasingToVideoMemory(width, height, 4, 4, 4, 1);
    const uint32_t mask = gState.linearColorSpace ? caps.antiAliasingMaskSRGB[0] : caps.antiAliasingMask[0];
    // Steps down to the nearest count whose bit is set in the mask. With bits 1, 2 and 4 set, a
    // request for 8 passes 7, 6 and 5 and stops at 4. The limit of 32 keeps the shift within the
    // mask's width, and 1 is accepted without a test.
    while (antiAliasing > 1 && antiAliasing < 32 && (mask & (1u << antiAliasing)) == 0)
        --antiAliasing;
    const int samples = antiAliasing < 1 ? 1 : antiAliasing;

    gState.fullscreenRequested = fullscreen;
    if (windowWidth == width && windowHeight == height)
    {
        gState.scaleToWindow = false;
        // Flip-model stereo chains cannot be multisampled, so stereo with several samples renders
        // elsewhere and is resolved into the chain.
        gState.useIntermediate = stereo && samples > 1;
    }
    else
    {
        gState.scaleToWindow = true;
        gState.useIntermediate = true;
    }
    const int swapSamples = gState.useIntermediate ? 1 : samples;
    // ResizeBuffers cannot change the sample count, so a different count means dropping the chain
    // and making a new one below. Fullscreen is left first, as release requires.
    if (gState.swapChain && gState.swapChainSamples != swapSamples)
    {
        gState.swapChain->SetFullscreenState(FALSE, nullptr);
        SafeRelease(gState.swapChain);
        SafeRelease(gState.swapChain1);
    }
    gState.syncInterval = syncInterval;
    gState.swapChainSamples = swapSamples;
    gState.swapChainFormat = gState.linearColorSpace ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB : DXGI_FORMAT_R8G8B8A8_UNORM;
    gState.eyeCount = stereo ? 2 : 1;
    gState.windowWidth = windowWidth;
    gState.windowHeight = windowHeight;

    for (int eye = 0; eye < 2; ++eye)
    {
        D3D11ColorSurface& render = *gState.renderBackBuffers[eye];
        // Only the sRGB bit follows the colour space; the record's other flags are kept.
        render.flags = gState.linearColorSpace ? (render.flags | kD3D11SurfaceSRGB) : (render.flags & ~kD3D11SurfaceSRGB);
        if (gState.useIntermediate)
        {
            D3D11ColorSurface& chain = *gState.swapChainSurfaces[eye];
            SetSurfaceHead(chain, windowWidth, windowHeight, swapSamples, false);
            chain.format = 0;
        }
        // The render surface has the rendering size and carries the multisampling when an
        // intermediate is used; otherwise it wraps the chain's buffer and must have the chain's
        // sample count.
        SetSurfaceHead(render, width, height, gState.useIntermediate ? samples : swapSamples, true);
        render.format = 0;
    }

    bool made = false;
    if (gState.swapChain == nullptr)
    {
        if (GetDXGIFactory2())
            made = CreateSwapChainForHwnd(window, stereo);
        if (!made)
        {
            // The plain path cannot make a stereo chain, so a stereo request fails here instead of
            // quietly becoming mono.
            if (stereo)
                return false;
            if (!CreateSwapChainPlain(window, refreshRate))
                return false;
            made = true;
        }
        // Keeps DXGI from reacting to Alt+Enter and window changes by itself; fullscreen changes
        // are made through the calls in this code.
        GetDXGIFactory()->MakeWindowAssociation(window, DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER);
        if (fullscreen)
            gState.swapChain->SetFullscreenState(TRUE, GetD3D11Output());
    }
    else
    {
        DXGI_MODE_DESC mode{static_cast<UINT>(windowWidth), static_cast<UINT>(windowHeight), {static_cast<UINT>(refreshRate), 1},
                            gState.swapChainFormat, DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED, DXGI_MODE_SCALING_UNSPECIFIED};
        gState.swapChain->ResizeTarget(&mode);
        // DXGI accepts a target output only when entering fullscreen, so null is passed for
        // windowed mode.
        gState.swapChain->SetFullscreenState(fullscreen ? TRUE : FALSE, fullscreen ? GetD3D11Output() : nullptr);
        if (fullscreen)
        {
            // Once fullscreen, the target is resized again with a zero refresh rate, which leaves
            // the rate to DXGI and avoids a mismatch with the rate it chose for the switch.
            mode.RefreshRate = {0, 0};
            gState.swapChain->ResizeTarget(&mode);
        }
        gState.swapChain->ResizeBuffers(static_cast<UINT>(gState.eyeCount), static_cast<UINT>(windowWidth), static_cast<UINT>(windowHeight),
                                        gState.swapChainFormat, DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH);
    }
    if (gState.renderBackBuffers[0]->texture == nullptr)
        CreateD3D11BackBufferViews(device);
    return true;
}

// Follows a new window size on an existing chain, and does nothing before one is made. With an
// intermediate the rendering size stays and only the chain's record changes; without one the
// render back buffer takes the new size, and its depth surface follows.
void ResizeD3D11BackBuffers(D3D11GfxDevice& device, int width, int height)
{
    if (gState.swapChain == nullptr)
        return;
    if (gState.backBufferDepth[0]->texture != nullptr)
        ReleaseD3D11SwapChainViews();
    bool stereo = false;
    // The stereo setting is read from the chain itself. A chain made by the plain path has no
    // swapChain1 and is mono.
    if (gState.swapChain1)
    {
        DXGI_SWAP_CHAIN_DESC1 desc{};
        gState.swapChain1->GetDesc1(&desc);
        stereo = desc.Stereo != 0;
    }
    gState.swapChain->ResizeBuffers(stereo ? 2 : 1, static_cast<UINT>(width), static_cast<UINT>(height),
                                    gState.linearColorSpace ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB : DXGI_FORMAT_R8G8B8A8_UNORM,
                                    DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH);
    D3D11ColorSurface& wrap = gState.useIntermediate ? *gState.swapChainSurfaces[0] : *gState.renderBackBuffers[0];
    SetSurfaceHead(wrap, width, height, gState.swapChainSamples, true);
    wrap.format = 0;
    gState.windowWidth = width;
    gState.windowHeight = height;
    CreateD3D11BackBufferViews(device);
    SetBackBufferProxySize(device, width, height);
}

// Enters fullscreen again if it was requested but the chain has dropped out, as Windows makes it
// do when the window loses focus. The real state is queried first, so a chain still in fullscreen
// sees no mode switch.
void RestoreD3D11Fullscreen()
{
    if (gState.swapChain == nullptr || !gState.fullscreenRequested)
        return;
    BOOL fullscreen = FALSE;
    gState.swapChain->GetFullscreenState(&fullscreen, nullptr);
    if (!fullscreen)
        gState.swapChain->SetFullscreenState(TRUE, GetD3D11Output());
}

// Null is allowed and makes scaled pictures fill the whole present surface.
void SetD3D11LetterboxSource(bool (*source)(RectInt& rect))
{
    gLetterboxSource = source;
}

// Returns the pointer without adding a reference; it is null until a chain exists, and a later
// resolution change may release that chain.
IDXGISwapChain* GetD3D11SwapChain()
{
    return gState.swapChain;
}

D3D11ColorSurface* GetD3D11BackBufferSurface(int eye)
{
    return gState.renderBackBuffers[eye];
}

// Without an intermediate this is the same record as the back buffer. PresentD3D11Frame compares
// the two pointers to see that nothing has to be moved.
D3D11ColorSurface* GetD3D11PresentSurface(int eye)
{
    return gState.useIntermediate ? gState.swapChainSurfaces[eye] : gState.renderBackBuffers[eye];
}

// Brings each eye's picture into the chain's buffer, then presents the secondary displays and last
// the main chain.
void PresentD3D11Frame(D3D11GfxDevice& device)
{
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    if (context == nullptr || gState.swapChain == nullptr)
        return;
    for (int eye = 0; eye < gState.eyeCount; ++eye)
    {
        D3D11ColorSurface* back = GetD3D11BackBufferSurface(eye);
        D3D11ColorSurface* present = GetD3D11PresentSurface(eye);
        // Nothing to move when drawing went straight into the chain's buffer. An eye whose texture
        // could not be made is skipped too.
        if (back == present || back->texture == nullptr || present->texture == nullptr)
            continue;
        D3D11ColorSurface* source = back;
        if (back->samples > 1)
        {
            // Both eyes share the one resolve surface when scaling. That works because eye 0's
            // picture is drawn out of it before eye 1 is resolved into it.
            D3D11ColorSurface* resolve = gState.scaleToWindow ? gState.resolveSurface : present;
            // With a single mip level the subresource index equals the array slice, so eye 1 goes
            // to subresource 1 of the chain's buffer. The resolve surface has one slice and takes
            // index 0.
            context->ResolveSubresource(resolve->texture, resolve == present ? static_cast<UINT>(eye) : 0, back->texture, 0,
                                        D3D11ColorFormatForRenderTextureFormat(back->format, false));
            if (resolve == present)
                continue;
            source = resolve;
        }
        if (gState.scaleToWindow)
            DrawScaledIntoPresentSurface(device, context, *present, *source);
        // Without scaling, a source of the present surface's size is copied in place.
        else if (source->width == present->width && source->height == present->height && present->samples == 1)
            context->CopySubresourceRegion(present->texture, static_cast<UINT>(eye), 0, 0, 0, source->texture, 0, nullptr);
    }
    // Secondary displays use interval 0, so they do not wait for vertical sync and the main chain
    // alone sets the pace.
    for (D3D11DisplaySwapChain& display : gDisplays)
        if (display.swapChain)
            display.swapChain->Present(0, 0);
    if (!gDisplays.empty())
        ActivateD3D11BackBuffer(device, 0);
    const D3D11VRServices* vr = GetD3D11VRServices();
    // The VR services and their callback are both optional. When they control pacing, the main
    // chain must not wait for vertical sync as well, and no frame query is queued.
    const bool vrPacing = vr && vr->controlsFramePacing && vr->controlsFramePacing();
    gState.swapChain->Present(vrPacing ? 0 : static_cast<UINT>(gState.syncInterval), 0);
    if (!vrPacing)
        device.QueueFrameQuery();
}

// Entry point for callers without a device reference; it returns false if there is no device.
// Thread ownership is held across the whole change, because the immediate context may not be used
// by two threads at once, and is given back on success and failure alike.
bool SwitchD3D11Resolution(HWND window, int backBufferWidth, int backBufferHeight, int width, int height, int refreshRate, bool exclusive,
                           bool stereo, int vSyncCount, int antiAliasing, int backBufferValues[4])
{
    D3D11GfxDevice* device = GetD3D11GfxDevice();
    if (device == nullptr)
        return false;
    device->AcquireThreadOwnership();
    // The shell's back buffer is the window's size; width and height are the rendering size.
    const bool result = SetD3D11Resolution(*device, window, backBufferWidth, backBufferHeight, width, height, refreshRate, exclusive,
                                           stereo, vSyncCount, antiAliasing, backBufferValues);
    device->ReleaseThreadOwnership();
    return result;
}

// Makes one empty entry per display, with displayIndex -1 marking it as unused. Existing entries
// are overwritten without releasing their objects, so ReleaseDisplaySwapChains has to come first.
void InitDisplaySwapChains()
{
    gDisplays.assign(static_cast<size_t>(std::max(0, GetDisplayCount())), D3D11DisplaySwapChain{});
    for (size_t i = 0; i < gDisplays.size(); ++i)
        gDisplays[i].displayIndex = -1;
}

// Opens a popup window on a secondary display and gives it its own chain, colour and depth
// records. It refuses the main display, unknown indices, displays already active and entries that
// already have a window.
bool CreateDisplaySwapChain(D3D11GfxDevice& device, int displayIndex)
{
    DisplayInfo* info = GetDisplayInfo(displayIndex);
    if (info == nullptr || displayIndex <= 0 || static_cast<size_t>(displayIndex) >= gDisplays.size() || info->active ||
        gDisplays[static_cast<size_t>(displayIndex)].window != nullptr)
        return false;
    D3D11DisplaySwapChain& entry = gDisplays[static_cast<size_t>(displayIndex)];
    entry.width = info->systemWidth;
    entry.height = info->systemHeight;
    // An output must exist for the display: outputs of every adapter, in enumeration order.
    int found = -1;
    // The count runs on across adapters: with two outputs on adapter 0 and one on adapter 1,
    // display 2 is the first output of adapter 1. The output is released at once, as only its
    // existence matters here.
    for (int adapterIndex = 0, count = 0; found < 0; ++adapterIndex)
    {
        IDXGIAdapter* adapter = GetDXGIAdapterByIndex(adapterIndex);
        if (adapter == nullptr)
            break;
        for (UINT o = 0;; ++o)
        {
            IDXGIOutput* output = nullptr;
            if (adapter->EnumOutputs(o, &output) < 0)
                break;
            output->Release();
            if (count++ == displayIndex)
            {
                found = count - 1;
                break;
            }
        }
        adapter->Release();
    }
    if (found < 0)
        return false;
    HWND window = CreateWindowExW(0, u"QorvaWndClass", u"Qorva Secondary Display", WS_POPUP | WS_VISIBLE, info->systemX, info->systemY,
                                  entry.width, entry.height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr)
        return false;
    // Stored before the chain exists, so the failure path below has to clear it again.
    info->window = window;
    const bool linear = GetActiveColorSpace() == 1;
    DXGI_SWAP_CHAIN_DESC desc{};
    desc.BufferDesc = {static_cast<UINT>(entry.width), static_cast<UINT>(entry.height), {0, 0},
                       linear ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB : DXGI_FORMAT_R8G8B8A8_UNORM, 0, 0};
    desc.SampleDesc = {1, 0};
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 1;
    desc.OutputWindow = window;
    desc.Windowed = TRUE;
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    IDXGISwapChain* chain = nullptr;
    device.AcquireThreadOwnership();
    bool ok = GetDXGIFactory() && GetDXGIFactory()->CreateSwapChain(GetD3D11Device(), &desc, &chain) >= 0 && chain;
    D3D11ColorSurface* color = nullptr;
    D3D11DepthSurface* depth = nullptr;
    if (ok)
    {
        ID3D11Texture2D* buffer = nullptr;
        ok = chain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&buffer)) >= 0 && buffer;
        if (ok)
        {
            // The size is taken from the buffer DXGI really made, so the views and depth surface
            // match it.
            D3D11_TEXTURE2D_DESC bufferDesc{};
            buffer->GetDesc(&bufferDesc);
            GetDXGIFactory()->MakeWindowAssociation(window, 0);
            color = NewColorRecord();
            SetSurfaceHead(*color, static_cast<int>(bufferDesc.Width), static_cast<int>(bufferDesc.Height), 1, true);
            color->flags = linear ? kD3D11SurfaceSRGB : 0;
            // The record takes over the reference from GetBuffer, so freeing the record also
            // releases the buffer if a later step fails.
            color->texture = buffer;
            D3D11_RENDER_TARGET_VIEW_DESC rtv{};
            rtv.Format = bufferDesc.Format;
            rtv.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
            ID3D11RenderTargetView* view = nullptr;
            ok = GetD3D11Device()->CreateRenderTargetView(buffer, &rtv, &view) >= 0;
            if (ok)
            {
                AddView(*color, 0, view);
                // The same view is stored under keys 0 and 8. Releasing the list releases each
                // entry, so the second entry needs a reference of its own.
                view->AddRef();
                AddView(*color, 8, view);
                depth = NewDepthRecord();
                SetSurfaceHead(*depth, color->width, color->height, 1, true);
                depth->depthFormat = 2;
                CreateRenderDepthSurfaceD3D11(*depth, device.GetResourceStore(), false);
            }
        }
    }
    device.ReleaseThreadOwnership();
    // Undoes whatever was made. The free helpers accept null, so it does not matter how far
    // creation got; the chain is released before the window it presents to is destroyed.
    if (!ok)
    {
        FreeDepthRecord(depth);
        FreeColorRecord(color);
        SafeRelease(chain);
        DestroyWindow(window);
        info->window = nullptr;
        entry = D3D11DisplaySwapChain{};
        entry.displayIndex = -1;
        return false;
    }
    // The entry's window and objects are filled in only after everything succeeded, and the stored
    // window is what blocks a second creation for this display.
    entry.displayIndex = displayIndex;
    entry.window = window;
    entry.swapChain = chain;
    entry.color = color;
    entry.depth = depth;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return true;
}

// For each entry the records go first, since they hold the chain's buffer, then the chain after
// leaving fullscreen, then the window. The list ends up empty, so InitDisplaySwapChains must run
// before displays can be created again.
void ReleaseDisplaySwapChains(D3D11GfxDevice&)
{
    for (D3D11DisplaySwapChain& entry : gDisplays)
    {
        if (entry.swapChain)
        {
            FreeDepthRecord(entry.depth);
            FreeColorRecord(entry.color);
            entry.swapChain->SetFullscreenState(FALSE, nullptr);
            SafeRelease(entry.swapChain);
        }
        if (entry.window)
            DestroyWindow(entry.window);
        entry = D3D11DisplaySwapChain{};
    }
    gDisplays.clear();
}

// Null is returned only for an index outside the list. An entry that was never created is returned
// as well, with a null chain, so callers must check its fields. The pointer is invalid once the
// list is initialised again or released.
const D3D11DisplaySwapChain* GetDisplaySwapChain(int displayIndex)
{
    if (displayIndex < 0 || static_cast<size_t>(displayIndex) >= gDisplays.size())
        return nullptr;
    return &gDisplays[static_cast<size_t>(displayIndex)];
}

// Counts all entries, including those without a chain.
int GetDisplaySwapChainCount()
{
    return static_cast<int>(gDisplays.size());
}
