/*
 * Carries out the engine's device calls on Direct3D 9: state descriptions become cached records,
 * and members mirror what was last sent so that repeated calls can be skipped. These mirrors are
 * shared by the state setters and DrawBuffers, and must be dropped through InvalidateState
 * whenever the device is reset. A frame runs from BeginFrame through the draws and EndFrame to
 * PresentFrame. Presenting is where a lost device is noticed; scenes, draws and presents then stop
 * until HandleInvalidState has released resources, reset the device and cleared the mirrors.
 * Secondary displays are extra swap chains of the same device.
 */
#include "GfxDevice/d3d9/D3D9GfxDevice.h"
#include "GfxDevice/CameraMatrixParams.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Threads/Thread.h"
#include "GfxDevice/DeviceResetCallbacks.h"
#include "GfxDevice/DisplayTable.h"
#include "GfxDevice/DynamicBatching.h"
#include "GfxDevice/GfxDevicePlatform.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/PlayerGraphics.h"
#include "GfxDevice/PluginDeviceEvents.h"
#include "GfxDevice/d3d9/D3D9Capabilities.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace
{
// Set by the constructor and cleared by the destructor; not an owning pointer.
GfxDeviceD3D9* gD3D9Device = nullptr;

// Indexed by the engine's blend value, so the order is the mapping: 5 gives D3DBLEND_SRCALPHA and
// 10 gives D3DBLEND_INVSRCALPHA.
const DWORD kD3D9BlendFactors[11] = {D3DBLEND_ZERO,         D3DBLEND_ONE,       D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR,
                                 D3DBLEND_INVDESTCOLOR, D3DBLEND_SRCALPHA,  D3DBLEND_INVSRCCOLOR, D3DBLEND_DESTALPHA,
                                 D3DBLEND_INVDESTALPHA, D3DBLEND_SRCALPHASAT, D3DBLEND_INVSRCALPHA};
// Both 0 and 8 map to D3DCMP_ALWAYS, so a comparison that is switched off passes everything.
const DWORD kD3D9CompareFunctions[9] = {D3DCMP_ALWAYS,  D3DCMP_NEVER,    D3DCMP_LESS,         D3DCMP_EQUAL, D3DCMP_LESSEQUAL,
                                    D3DCMP_GREATER, D3DCMP_NOTEQUAL, D3DCMP_GREATEREQUAL, D3DCMP_ALWAYS};
// Values 3 and 4 stop at the ends of the stencil range, while 6 and 7 wrap round.
const DWORD kD3D9StencilOps[8] = {D3DSTENCILOP_KEEP,   D3DSTENCILOP_ZERO, D3DSTENCILOP_REPLACE, D3DSTENCILOP_INCRSAT,
                              D3DSTENCILOP_DECRSAT, D3DSTENCILOP_INVERT, D3DSTENCILOP_INCR,  D3DSTENCILOP_DECR};

// A value outside the table falls back to a factor of one instead of reading past the array. The
// three translators below guard their tables in the same way.
DWORD D3D9BlendFactor(int value) { return value >= 0 && value < 11 ? kD3D9BlendFactors[value] : D3DBLEND_ONE; }
DWORD D3D9BlendOperation(int value)
{
    static const DWORD kOps[5] = {D3DBLENDOP_ADD, D3DBLENDOP_SUBTRACT, D3DBLENDOP_REVSUBTRACT, D3DBLENDOP_MIN, D3DBLENDOP_MAX};
    return value >= 0 && value < 5 ? kOps[value] : D3DBLENDOP_ADD;
}
DWORD D3D9CompareFunction(int value) { return value >= 0 && value < 9 ? kD3D9CompareFunctions[value] : D3DCMP_ALWAYS; }
DWORD D3D9StencilOp(int value) { return value >= 0 && value < 8 ? kD3D9StencilOps[value] : D3DSTENCILOP_KEEP; }

// Any topology not named here is drawn as a triangle list.
D3DPRIMITIVETYPE D3D9PrimitiveType(GfxPrimitiveType topology)
{
    switch (topology)
    {
        case kPrimitiveTriangleStrip: return D3DPT_TRIANGLESTRIP;
        case kPrimitiveLines: return D3DPT_LINELIST;
        case kPrimitiveLineStrip: return D3DPT_LINESTRIP;
        case kPrimitivePoints: return D3DPT_POINTLIST;
        default: return D3DPT_TRIANGLELIST;
    }
}

// Uses the raw bytes of a description as the map key, with the unused tail set to zero so that
// equal descriptions compare equal. A description that outgrows the key stops the build.
template <size_t N, class T>
std::array<uint8_t, N> D3D9StateKey(const T& desc)
{
    static_assert(sizeof(T) <= N, "the key holds the description");
    std::array<uint8_t, N> key{};
    std::memcpy(key.data(), &desc, sizeof(T));
    return key;
}

// SetRenderState takes a DWORD even for float states, so the bit pattern is passed and not the
// rounded number: 1.0f goes as 0x3F800000.
DWORD D3D9FloatBits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

IDirect3DDevice9* D3D9Dev()
{
    return GetD3D9Device();
}
}  // namespace

// Null before a device is constructed and after it is destroyed.
GfxDeviceD3D9* GetD3D9GfxDevice()
{
    return gD3D9Device;
}

GfxDeviceD3D9::GfxDeviceD3D9()
{
    gD3D9Device = this;
    m_Renderer = kGfxRendererD3D9;
    // FrameLatencyStep lets this many presents stay unfinished on the GPU before it waits.
    m_MaxBufferedFrames = 2;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    // At least one entry exists even if no display is reported. Entry 0 gets no swap chain from
    // ActivateDisplay, which refuses index 0.
    m_Displays.resize(static_cast<size_t>(std::max(1, GetDisplayCount())));
    // The two proxies stand for the back buffer in the engine's render-target calls. They belong
    // to this object and are freed in the destructor.
    m_ColorProxy = static_cast<RenderSurfaceD3D9*>(GfxDevice::AllocRenderSurface(true));
    m_ColorProxy->colorSurface = true;
    m_ColorProxy->backBuffer = true;
    m_ColorProxy->dim = kTexDim2D;
    m_ColorProxy->samples = 1;
    m_DepthProxy = static_cast<RenderSurfaceD3D9*>(GfxDevice::AllocRenderSurface(false));
    m_DepthProxy->backBuffer = true;
    m_DepthProxy->dim = kTexDim2D;
    m_BackBufferColor = m_ColorProxy;
    m_BackBufferDepth = m_DepthProxy;
    // -1 means that no texture is known to be bound, so the first bind is not taken for a repeat.
    std::fill(std::begin(m_PixelTextures), std::end(m_PixelTextures), -1);
    std::fill(std::begin(m_VertexTextures), std::end(m_VertexTextures), -1);
    InvalidateState();
    m_DeviceLost = false;
}

GfxDeviceD3D9::~GfxDeviceD3D9()
{
    // Swap chains and their surfaces hang on the device, so they go while it still exists,
    // together with the windows they present to.
    ReleaseDisplaySwapChains(true);
    // Listeners are told while the device is still usable, so that they can release what they made
    // on it.
    InvokeGfxDeviceEventCallbacks(this, kGfxRendererD3D9, 1);
    ReleaseSharedResources();
    for (IDirect3DQuery9* query : m_FrameQueries)
        query->Release();
    m_FrameQueries.clear();
    DestroyDynamicVBO();
    // Textures, buffers, declarations and shaders before the device: each holds a reference on it.
    m_Textures.Clear();
    // Each list is a ring whose head is only a marker, so the walk ends on coming back to it. It
    // reads the next link after ReleaseData, which must therefore leave the node in its list.
    for (GfxBufferListNode* head : m_BufferListHeads)
        for (GfxBufferListNode* node = head->next; node != head; node = node->next)
            node->owner->ReleaseData();
    m_Declarations.Clear();
    ReleaseProgramShaders();
    FreeD3D9TextureRecordPool();
    // The device is released before CleanupD3D9 takes down what it was created from.
    ReleaseD3D9Device();
    CleanupD3D9();
    DestroyD3D9BackBufferRecords();
    GfxDevice::DeallocRenderSurface(m_ColorProxy);
    GfxDevice::DeallocRenderSurface(m_DepthProxy);
    m_BackBufferColor = m_BackBufferDepth = nullptr;
    // Another device may have registered itself since; its pointer must not be wiped.
    if (gD3D9Device == this)
        gD3D9Device = nullptr;
}

void* GfxDeviceD3D9::GetNativeGfxDevice()
{
    return GetD3D9Device();
}

void GfxDeviceD3D9::SetProxySize(int width, int height)
{
    // FlipForBackBuffer reads the height of the bound colour surface. While the proxy is bound, a
    // stale size here would put viewports and scissors at the wrong height.
    m_ColorProxy->width = m_DepthProxy->width = width;
    m_ColorProxy->height = m_DepthProxy->height = height;
}

// ---------------------------------------------------------------------------------------------
// State objects

DeviceBlendState* GfxDeviceD3D9::CreateBlendState(const GfxBlendState& desc)
{
    // Equal descriptions share one record, which lets SetBlendState detect a repeat by comparing
    // pointers. The pointer returned leads into the map, so an entry must not move or vanish while
    // anyone holds it.
    auto key = D3D9StateKey<12>(desc);
    auto it = m_BlendStates.find(key);
    if (it == m_BlendStates.end())
    {
        D3D9BlendState state{};
        state.state.sourceState = desc;
        // The bit order is reversed: 14, everything but alpha, becomes 1 + 2 + 4 = 7, and 1, alpha
        // alone, becomes 8.
        const uint8_t mask = desc.renderTargetWriteMask;
        // Engine bits A, B, G, R (0..3) to Direct3D bits R, G, B, A.
        state.writeMask = ((mask & 8) ? 1u : 0u) | ((mask & 4) ? 2u : 0u) | ((mask & 2) ? 4u : 0u) | ((mask & 1) ? 8u : 0u);
        it = m_BlendStates.emplace(key, state).first;
    }
    return &it->second.state;
}

DeviceDepthState* GfxDeviceD3D9::CreateDepthState(const GfxDepthState& desc)
{
    // The comparison is translated once here, so setting the state later costs no lookup. Two
    // bytes hold the whole description.
    auto key = D3D9StateKey<2>(desc);
    auto it = m_DepthStates.find(key);
    if (it == m_DepthStates.end())
        it = m_DepthStates.emplace(key, D3D9DepthState{{desc}, D3D9CompareFunction(desc.depthFunc)}).first;
    return &it->second.state;
}

DeviceStencilState* GfxDeviceD3D9::CreateStencilState(const GfxStencilState& desc)
{
    // The reference value is not part of the record but comes with SetStencilState, so one record
    // serves many references. Front and back here are the engine's faces; which winding each
    // belongs to is decided in ApplyStencilOperations.
    auto key = D3D9StateKey<12>(desc);
    auto it = m_StencilStates.find(key);
    if (it == m_StencilStates.end())
    {
        D3D9StencilState state{};
        state.state.sourceState = desc;
        state.frontFunction = D3D9CompareFunction(desc.stencilFuncFront);
        state.frontPass = D3D9StencilOp(desc.stencilPassOpFront);
        state.frontFail = D3D9StencilOp(desc.stencilFailOpFront);
        state.frontDepthFail = D3D9StencilOp(desc.stencilZFailOpFront);
        state.backFunction = D3D9CompareFunction(desc.stencilFuncBack);
        state.backPass = D3D9StencilOp(desc.stencilPassOpBack);
        state.backFail = D3D9StencilOp(desc.stencilFailOpBack);
        state.backDepthFail = D3D9StencilOp(desc.stencilZFailOpBack);
        it = m_StencilStates.emplace(key, state).first;
    }
    return &it->second.state;
}

DeviceRasterState* GfxDeviceD3D9::CreateRasterState(const GfxRasterState& desc)
{
    // Nothing is translated in advance, because the cull direction and the depth bias also depend
    // on device-wide settings at the time the state is set.
    auto key = D3D9StateKey<12>(desc);
    auto it = m_RasterStates.find(key);
    if (it == m_RasterStates.end())
        it = m_RasterStates.emplace(key, DeviceRasterState{desc}).first;
    return &it->second;
}

// ---------------------------------------------------------------------------------------------
// Render state

void GfxDeviceD3D9::SetRenderStateCached(D3DRENDERSTATETYPE state, DWORD value, DWORD& cached)
{
    // The mirror passed in must be the one belonging to this render state. ResetCachedState fills
    // the mirrors with all ones, which no caller sends, so the first value after it always gets
    // through.
    if (cached == value)
        return;
    // Recorded even when there is no device yet; InvalidateState has to run once there is one, or
    // the value would be taken as already sent.
    cached = value;
    if (IDirect3DDevice9* dev = D3D9Dev())
        dev->SetRenderState(state, value);
}

// True when the first colour target is not a back buffer and its creation is flagged as failed.
// SetBlendState and Clear then leave colour alone, while depth work can go on.
bool GfxDeviceD3D9::IsFirstTargetWithoutColor() const
{
    const RenderSurfaceBase* first = m_CurrentColors[0];
    return first != nullptr && !first->backBuffer && (first->flags & kSurfaceCreateFailed) != 0;
}

void GfxDeviceD3D9::SetBlendState(const DeviceBlendState* deviceState)
{
    // The engine holds a pointer to the record's inner state member. The cast back to the whole
    // record works only while that member comes first; the depth and stencil setters depend on the
    // same layout.
    const D3D9BlendState* state = reinterpret_cast<const D3D9BlendState*>(deviceState);
    if (state == m_CurrentBlend)
        return;
    // A null state is remembered but sends nothing, so the next real state is compared with null
    // and applied.
    m_CurrentBlend = state;
    if (state == nullptr)
        return;
    IDirect3DDevice9* dev = D3D9Dev();
    if (dev == nullptr)
        return;
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const D3D9Capabilities& d3d9 = GetD3D9Capabilities();
    const GfxBlendState& desc = state->state.sourceState;
    const DWORD mask = IsFirstTargetWithoutColor() ? 0 : state->writeMask;
    if (mask != m_ColorWriteMask)
    {
        m_ColorWriteMask = mask;
        dev->SetRenderState(D3DRS_COLORWRITEENABLE, mask);
        // On such hardware each further render target has a write mask of its own, which would
        // otherwise keep its old value.
        if (d3d9.caps.PrimitiveMiscCaps & D3DPMISCCAPS_INDEPENDENTWRITEMASKS)
        {
            dev->SetRenderState(D3DRS_COLORWRITEENABLE1, mask);
            dev->SetRenderState(D3DRS_COLORWRITEENABLE2, mask);
            dev->SetRenderState(D3DRS_COLORWRITEENABLE3, mask);
        }
    }
    // Source times one plus destination times zero is just the source, so blending is switched
    // off. The factors on the device and in the mirrors stay as they were, ready for the next
    // blended state.
    const bool off = desc.srcBlend == 1 && desc.dstBlend == 0 && desc.srcBlendAlpha == desc.srcBlend && desc.dstBlendAlpha == desc.dstBlend;
    if (off)
        SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0, m_AlphaBlend);
    else
    {
        const DWORD src = D3D9BlendFactor(desc.srcBlend), dst = D3D9BlendFactor(desc.dstBlend);
        // The two factors are sent as a pair when either one differs.
        if (src != m_SrcBlend || dst != m_DstBlend)
        {
            m_SrcBlend = src;
            m_DstBlend = dst;
            dev->SetRenderState(D3DRS_SRCBLEND, src);
            dev->SetRenderState(D3DRS_DESTBLEND, dst);
        }
        // An operation the hardware lacks is not sent and its mirror is not changed, so the mirror
        // keeps telling what the device really has.
        auto supported = [&](DWORD op) {
            if (op == D3DBLENDOP_SUBTRACT || op == D3DBLENDOP_REVSUBTRACT)
                return caps.hasBlendSub;
            if (op == D3DBLENDOP_MIN || op == D3DBLENDOP_MAX)
                return caps.hasBlendMinMax;
            return true;
        };
        const DWORD op = D3D9BlendOperation(desc.blendOp);
        if (op != m_BlendOp && supported(op))
        {
            m_BlendOp = op;
            dev->SetRenderState(D3DRS_BLENDOP, op);
        }
        // Without this capability the colour factors and operation apply to alpha too, and the
        // alpha half of the description has no effect.
        if (caps.hasSeparateAlphaBlend)
        {
            const DWORD srcA = D3D9BlendFactor(desc.srcBlendAlpha), dstA = D3D9BlendFactor(desc.dstBlendAlpha), opA = D3D9BlendOperation(desc.blendOpAlpha);
            if (srcA != m_SrcBlendAlpha || dstA != m_DstBlendAlpha || opA != m_BlendOpAlpha)
            {
                const DWORD separate = (srcA != src || dstA != dst || opA != op) ? 1 : 0;
                SetRenderStateCached(D3DRS_SEPARATEALPHABLENDENABLE, separate, m_SeparateAlpha);
                m_SrcBlendAlpha = srcA;
                m_DstBlendAlpha = dstA;
                dev->SetRenderState(D3DRS_SRCBLENDALPHA, srcA);
                dev->SetRenderState(D3DRS_DESTBLENDALPHA, dstA);
                if (supported(opA))
                {
                    m_BlendOpAlpha = opA;
                    dev->SetRenderState(D3DRS_BLENDOPALPHA, opA);
                }
            }
        }
        SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1, m_AlphaBlend);
    }
    // Direct3D 9 has no render state for alpha to coverage. Drivers accept it through unrelated
    // states given special format codes: the tessellation state together with alpha testing on
    // some, the point size on others. The mirror is -1 after a reset, so the first state is sent
    // whether it is on or off.
    const int alphaToMask = desc.alphaToMask ? 1 : 0;
    if (alphaToMask != m_AlphaToMask)
    {
        m_AlphaToMask = alphaToMask;
        if (alphaToMask)
        {
            if (d3d9.hasATOC)
            {
                dev->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
                dev->SetRenderState(D3DRS_ADAPTIVETESS_Y, D3DFMT_ATOC);
            }
            if (d3d9.isATI)
                dev->SetRenderState(D3DRS_POINTSIZE, D3DFMT_A2M1);
        }
        else
        {
            if (d3d9.hasATOC)
            {
                dev->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
                dev->SetRenderState(D3DRS_ADAPTIVETESS_Y, 0);
            }
            if (d3d9.isATI)
                dev->SetRenderState(D3DRS_POINTSIZE, D3DFMT_A2M0);
        }
    }
}

void GfxDeviceD3D9::SelectCullMode()
{
    // A forced mode other than -1 wins over the raster state, and without either the mode is 2.
    // Modes other than 1 and 2 cull nothing.
    const int mode = m_ForceCullMode != -1 ? m_ForceCullMode : (m_CurrentRaster != nullptr ? m_CurrentRaster->sourceState.cullMode : 2);
    DWORD cull = D3DCULL_NONE;
    // Each of the three flags reverses the winding, and two reversals cancel out. With all of them
    // false this is false, and mode 2 culls counter-clockwise faces; setting any single one makes
    // mode 2 cull clockwise ones. Whoever changes a flag must call this method again.
    const bool normal = m_InvertProjectionMatrix == (m_UserBackfaceMode == m_FrontFaceFlip);
    if (mode == 1)
        cull = normal ? D3DCULL_CCW : D3DCULL_CW;
    else if (mode == 2)
        cull = normal ? D3DCULL_CW : D3DCULL_CCW;
    SetRenderStateCached(D3DRS_CULLMODE, cull, m_CullMode);
}

void GfxDeviceD3D9::SetRasterState(const DeviceRasterState* state)
{
    // There is no early return for a repeated state: the global biases may have changed since, and
    // the mirrors below filter out real repeats.
    m_CurrentRaster = state;
    SelectCullMode();
    if (state == nullptr)
        return;
    IDirect3DDevice9* dev = D3D9Dev();
    // The global biases are added on top of the state's own, so they shift every draw that uses a
    // raster state.
    const float bias = static_cast<float>(state->sourceState.depthBias) + m_GlobalDepthBias;
    const float slope = state->sourceState.slopeScaledDepthBias + m_GlobalSlopeDepthBias;
    if (dev != nullptr && (bias != m_DepthBias || slope != m_SlopeBias))
    {
        m_DepthBias = bias;
        m_SlopeBias = slope;
        const DWORD rasterCaps = GetD3D9Capabilities().caps.RasterCaps;
        // Direct3D 9 takes the bias as a float offset in depth, not as an integer count, hence the
        // scaling: a bias of 2 becomes 2.88e-6.
        if (rasterCaps & D3DPRASTERCAPS_DEPTHBIAS)
            dev->SetRenderState(D3DRS_DEPTHBIAS, D3D9FloatBits(bias * 1.44e-6f));
        if (rasterCaps & D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS)
            dev->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, D3D9FloatBits(slope));
    }
}

void GfxDeviceD3D9::SetDepthState(const DeviceDepthState* deviceState)
{
    const D3D9DepthState* state = reinterpret_cast<const D3D9DepthState*>(deviceState);
    m_CurrentDepth = state;
    if (state == nullptr)
        return;
    // The comparison and the write flag have separate mirrors, so two states that differ only in
    // writing cost a single call.
    SetRenderStateCached(D3DRS_ZFUNC, state->function, m_DepthFunc);
    SetRenderStateCached(D3DRS_ZWRITEENABLE, state->state.sourceState.depthWrite ? 1 : 0, m_DepthWrite);
}

void GfxDeviceD3D9::ApplyStencilOperations()
{
    IDirect3DDevice9* dev = D3D9Dev();
    if (dev == nullptr || m_CurrentStencil == nullptr)
        return;
    const D3D9StencilState* s = m_CurrentStencil;
    // The same test as in SelectCullMode, so culling and stencil agree on which faces are front.
    // With no flag set the clockwise faces use the front operations; one reversal hands them the
    // back ones.
    const bool swap = m_InvertProjectionMatrix == (m_UserBackfaceMode == m_FrontFaceFlip);
    // Both arrays keep one order, comparison, fail, depth fail and pass, which the eight calls
    // below follow by index.
    const DWORD front[4] = {s->frontFunction, s->frontFail, s->frontDepthFail, s->frontPass};
    const DWORD back[4] = {s->backFunction, s->backFail, s->backDepthFail, s->backPass};
    const DWORD* cw = swap ? back : front;
    const DWORD* ccw = swap ? front : back;
    // These go out without mirrors, since the winding flags can swap the two sets while the state
    // itself stays the same.
    dev->SetRenderState(D3DRS_STENCILFUNC, cw[0]);
    dev->SetRenderState(D3DRS_STENCILFAIL, cw[1]);
    dev->SetRenderState(D3DRS_STENCILZFAIL, cw[2]);
    dev->SetRenderState(D3DRS_STENCILPASS, cw[3]);
    dev->SetRenderState(D3DRS_CCW_STENCILFUNC, ccw[0]);
    dev->SetRenderState(D3DRS_CCW_STENCILFAIL, ccw[1]);
    dev->SetRenderState(D3DRS_CCW_STENCILZFAIL, ccw[2]);
    dev->SetRenderState(D3DRS_CCW_STENCILPASS, ccw[3]);
}

void GfxDeviceD3D9::SetStencilState(const DeviceStencilState* deviceState, int stencilRef)
{
    const D3D9StencilState* state = reinterpret_cast<const D3D9StencilState*>(deviceState);
    // The reference counts too: the same state with a new reference has to be sent again.
    if (state == m_CurrentStencil && stencilRef == m_StencilRef)
        return;
    m_CurrentStencil = state;
    m_StencilRef = stencilRef;
    IDirect3DDevice9* dev = D3D9Dev();
    if (state == nullptr || dev == nullptr)
        return;
    const GfxStencilState& desc = state->state.sourceState;
    dev->SetRenderState(D3DRS_STENCILENABLE, desc.stencilEnable ? 1 : 0);
    // Two-sided mode is always on, because the counter-clockwise operations are ignored without
    // it.
    dev->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, 1);
    dev->SetRenderState(D3DRS_STENCILMASK, desc.readMask);
    dev->SetRenderState(D3DRS_STENCILWRITEMASK, desc.writeMask);
    dev->SetRenderState(D3DRS_STENCILREF, static_cast<DWORD>(stencilRef));
    ApplyStencilOperations();
}

void GfxDeviceD3D9::SetSRGBWrite(bool enable)
{
    // The request is stored apart from what is sent: a linear target forces conversion off, and
    // the caller's wish must not be lost by that.
    m_SRGBWriteRequest = enable;
    SetRenderStateCached(D3DRS_SRGBWRITEENABLE, enable && !m_LinearTarget ? 1 : 0, m_SRGBWriteState);
}

void GfxDeviceD3D9::SetUserBackfaceMode(bool enable)
{
    // Takes part in the winding test, so the cull mode is worked out again at once.
    m_UserBackfaceMode = enable;
    SelectCullMode();
}

void GfxDeviceD3D9::SetForceCullMode(int mode)
{
    // Passing -1 gives the choice back to the current raster state.
    m_ForceCullMode = mode;
    SelectCullMode();
}

void GfxDeviceD3D9::SetOddNegativeScale(bool odd)
{
    // An odd number of negative scale axes mirrors the geometry and turns its winding round, which
    // affects both culling and the assignment of stencil faces.
    m_FrontFaceFlip = odd;
    SelectCullMode();
    ApplyStencilOperations();
}

void GfxDeviceD3D9::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    // Only marks the camera values that depend on the view as out of date. Bits are added and not
    // overwritten, so changes to several matrices pile up until they are dealt with.
    m_CameraMatricesDirty |= kCameraMatricesOfView;
}

void GfxDeviceD3D9::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    m_CameraMatricesDirty |= kCameraMatricesOfProjection;
}

void GfxDeviceD3D9::UpdateViewProjectionMatrix()
{
    GfxDevice::UpdateViewProjectionMatrix();
    m_CameraMatricesDirty |= kCameraMatricesOfViewProjection;
}

void GfxDeviceD3D9::SetInvertProjectionMatrix(bool invert)
{
    GfxDevice::SetInvertProjectionMatrix(invert);
    // Inverting the projection changes the projection values and also mirrors the image, so the
    // winding-dependent states below have to follow.
    m_CameraMatricesDirty |= kCameraMatricesOfProjection;
    SelectCullMode();
    ApplyStencilOperations();
}

void GfxDeviceD3D9::SetWireframe(bool enable)
{
    // Kept beside the mirror because ResetCachedState forgets the mirror but not this setting.
    m_Wireframe = enable;
    SetRenderStateCached(D3DRS_FILLMODE, enable ? D3DFILL_WIREFRAME : D3DFILL_SOLID, m_FillMode);
}

RectInt GfxDeviceD3D9::FlipForBackBuffer(const RectInt& rect) const
{
    RectInt flipped = rect;
    // Only back buffers need their rectangles turned over; for other targets the rectangle passes
    // unchanged.
    if (m_CurrentColors[0] != nullptr && m_CurrentColors[0]->backBuffer)
    {
        const D3D9DisplaySwapChain* display = GetDisplaySwapChain(m_ActiveDisplay);
        // On a secondary display the height comes from its swap chain entry, otherwise from the
        // bound colour surface. The wrong height would shift the picture by the difference.
        const int height = m_ActiveDisplay != 0 && display != nullptr && display->swapChain != nullptr ? display->height : m_CurrentColors[0]->height;
        FlipRectVertically(flipped, height);
    }
    return flipped;
}

void GfxDeviceD3D9::SetViewport(const RectInt& rect)
{
    // The rectangle is stored as the engine gave it; the flipped one exists only for the call.
    m_Viewport = rect;
    IDirect3DDevice9* dev = D3D9Dev();
    if (dev == nullptr)
        return;
    const RectInt flipped = FlipForBackBuffer(rect);
    // The fields are unsigned, so a negative value has to be held at 0: -1 would otherwise become
    // 4294967295. The depth range is the full 0 to 1.
    const D3DVIEWPORT9 viewport{static_cast<DWORD>(std::max(0, flipped.x)), static_cast<DWORD>(std::max(0, flipped.y)),
                                static_cast<DWORD>(std::max(0, flipped.width)), static_cast<DWORD>(std::max(0, flipped.height)), 0.0f, 1.0f};
    dev->SetViewport(&viewport);
}

void GfxDeviceD3D9::SetScissorRect(const RectInt& rect)
{
    const bool hasScissor = (GetD3D9Capabilities().caps.RasterCaps & D3DPRASTERCAPS_SCISSORTEST) != 0;
    // The test is switched on only at the first rectangle after it was off; later calls just move
    // the rectangle.
    if (!m_ScissorEnabled && hasScissor)
        SetRenderStateCached(D3DRS_SCISSORTESTENABLE, 1, m_ScissorState);
    m_ScissorEnabled = true;
    m_ScissorRect = rect;
    IDirect3DDevice9* dev = D3D9Dev();
    if (dev == nullptr)
        return;
    const RectInt flipped = FlipForBackBuffer(rect);
    // Direct3D wants edges and not sizes: x 10 with width 100 gives left 10 and right 110.
    const RECT r{flipped.x, flipped.y, flipped.x + flipped.width, flipped.y + flipped.height};
    dev->SetScissorRect(&r);
}

void GfxDeviceD3D9::DisableScissor()
{
    // Only the test goes off. The rectangle stays stored, but SetScissorRect has to be called
    // again to turn the test back on.
    if (GetD3D9Capabilities().caps.RasterCaps & D3DPRASTERCAPS_SCISSORTEST)
        SetRenderStateCached(D3DRS_SCISSORTESTENABLE, 0, m_ScissorState);
    m_ScissorEnabled = false;
}

void GfxDeviceD3D9::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    IDirect3DDevice9* dev = D3D9Dev();
    if (dev == nullptr)
        return;
    const D3D9State& state = GetD3D9State();
    // Direct3D fails the whole call when asked to clear a depth or stencil buffer that is not
    // there, and the colour would then stay uncleared as well. The flags are therefore cut down to
    // what the bound surfaces have.
    if (!state.depthSurfaceBound)
        clearFlags &= ~static_cast<uint32_t>(kGfxClearDepth | kGfxClearStencil);
    if (IsFirstTargetWithoutColor())
        clearFlags &= ~static_cast<uint32_t>(kGfxClearColor);
    if (GetD3D9DepthStencilBits(state.currentDepthFormat) <= 0)
        clearFlags &= ~static_cast<uint32_t>(kGfxClearStencil);
    // Clamps and then rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and anything above 1 gives
    // 255.
    auto channel = [](float value) { return static_cast<DWORD>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); };
    // Alpha sits in the top byte, followed by red, green and blue, so opaque red is 0xFFFF0000.
    const D3DCOLOR argb = (channel(color.a) << 24) | (channel(color.r) << 16) | (channel(color.g) << 8) | channel(color.b);
    DWORD flags = 0;
    if (clearFlags & kGfxClearColor)
        flags |= D3DCLEAR_TARGET;
    if (clearFlags & kGfxClearDepth)
        flags |= D3DCLEAR_ZBUFFER;
    if (clearFlags & kGfxClearStencil)
        flags |= D3DCLEAR_STENCIL;
    // With no rectangles given, the clear covers the current viewport and not necessarily the
    // whole target.
    if (flags != 0)
        dev->Clear(0, nullptr, flags, argb, depth, stencil);
}

// Binds the declaration, streams and indices that differ from the last draw, then issues one draw
// for each range. Everything that can refuse the draw is tested before the first device call, so a
// refusal leaves the bindings and their mirrors in step.
void GfxDeviceD3D9::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                                int rangeCount, VertexDeclaration* declaration, const ChannelAssigns&)
{
    IDirect3DDevice9* dev = D3D9Dev();
    // Draws need a scene: a lost device opens none until it is reset.
    if (dev == nullptr || declaration == nullptr || !m_InsideScene || m_DeviceLost)
        return;
    // A buffer without its Direct3D buffer (not filled yet, or let go by a reset) draws nothing.
    streamCount = std::min<int>(streamCount, kMaxVertexStreamSources);
    for (int i = 0; i < streamCount; ++i)
        if (streams[i].buffer == nullptr || static_cast<const BufferD3D9*>(streams[i].buffer)->vertexBuffer == nullptr)
            return;
    // A null index buffer from the caller means a draw without indices. One that is given but has
    // no Direct3D buffer cancels the draw instead of falling back to that.
    IDirect3DIndexBuffer9* indices = indexBuffer != nullptr ? static_cast<const BufferD3D9*>(indexBuffer)->indexBuffer : nullptr;
    if (indexBuffer != nullptr && indices == nullptr)
        return;
    IDirect3DVertexDeclaration9* d3dDeclaration = reinterpret_cast<const VertexDeclarationD3D9*>(declaration)->declaration;
    if (d3dDeclaration == nullptr)
        return;
    if (d3dDeclaration != m_CurrentDeclaration)
    {
        dev->SetVertexDeclaration(d3dDeclaration);
        m_CurrentDeclaration = d3dDeclaration;
    }
    for (int i = 0; i < streamCount; ++i)
    {
        IDirect3DVertexBuffer9* vb = static_cast<const BufferD3D9*>(streams[i].buffer)->vertexBuffer;
        // The stride belongs to the comparison, since one buffer can be read with different
        // layouts.
        if (vb != m_CurrentStreams[i] || streams[i].stride != m_CurrentStrides[i])
        {
            dev->SetStreamSource(static_cast<UINT>(i), vb, 0, streams[i].stride);
            m_CurrentStreams[i] = vb;
            m_CurrentStrides[i] = streams[i].stride;
        }
    }
    // A draw without indices leaves the old index buffer bound, which does no harm and saves
    // setting it again.
    if (indices != nullptr && indices != m_CurrentIndices)
    {
        dev->SetIndices(indices);
        m_CurrentIndices = indices;
    }
    // Done once, ahead of the loop, because all ranges of one call share the same matrices.
    SetBuiltinTransformParams();
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        const D3DPRIMITIVETYPE type = D3D9PrimitiveType(range.topology);
        const uint32_t elements = indices != nullptr ? range.indexCount : range.vertexCount;
        const uint32_t primitives = PrimitiveCountForIndices(range.topology, elements);
        // Too few elements for a single primitive, and Direct3D rejects a count of zero.
        if (primitives == 0)
            continue;
        // Indices are 16 bits wide, so the byte offset is halved: byte 12 is index 6.
        if (indices != nullptr)
            dev->DrawIndexedPrimitive(type, static_cast<INT>(range.baseVertex), range.firstVertex, range.vertexCount, range.firstIndexByte / 2,
                                      primitives);
        else
            dev->DrawPrimitive(type, range.firstVertex, primitives);
        // Each range counts as a draw call, but one call of this method adds at most one batch.
        if (m_Stats.running)
        {
            ++m_Stats.drawCalls.calls;
            m_Stats.drawCalls.triangles += static_cast<int32_t>(primitives);
            m_Stats.drawCalls.vertices += static_cast<int32_t>(range.vertexCount);
            if (i == 0)
                ++m_Stats.drawCalls.batches;
        }
    }
}

void GfxDeviceD3D9::ForgetBoundBuffer(const BufferD3D9* buffer)
{
    // Must run while the record still holds its Direct3D pointers. A later buffer may be created
    // at the same address, and a mirror left behind would make DrawBuffers skip binding it.
    for (int i = 0; i < kMaxVertexStreamSources; ++i)
        if (buffer->vertexBuffer != nullptr && m_CurrentStreams[i] == buffer->vertexBuffer)
            m_CurrentStreams[i] = nullptr;
    if (buffer->indexBuffer != nullptr && m_CurrentIndices == buffer->indexBuffer)
        m_CurrentIndices = nullptr;
}

void GfxDeviceD3D9::ResetCachedState()
{
    // Forgets what was sent without touching the device. Every mirror gets a value that no real
    // setting matches, so the next use of each state reaches Direct3D.
    m_CurrentBlend = nullptr;
    m_CurrentDepth = nullptr;
    m_CurrentStencil = nullptr;
    m_CurrentRaster = nullptr;
    m_StencilRef = -1;
    m_ColorWriteMask = m_SrcBlend = m_DstBlend = m_BlendOp = m_SrcBlendAlpha = m_DstBlendAlpha = m_BlendOpAlpha = m_AlphaBlend = ~0u;
    m_SeparateAlpha = m_CullMode = m_DepthFunc = m_DepthWrite = m_SRGBWriteState = m_ScissorState = m_FillMode = ~0u;
    m_AlphaToMask = -1;
    // A bias far from those in use, so that the next raster state sends its own even when it is 0.
    m_DepthBias = m_SlopeBias = -1000.0f;
    m_SRGBWriteRequest = false;
    m_ScissorEnabled = false;
    m_FrontFaceFlip = false;
    std::fill(std::begin(m_PixelTextures), std::end(m_PixelTextures), -1);
    std::fill(std::begin(m_VertexTextures), std::end(m_VertexTextures), -1);
    m_CurrentDeclaration = nullptr;
    m_CurrentIndices = nullptr;
    std::fill(std::begin(m_CurrentStreams), std::end(m_CurrentStreams), nullptr);
    std::fill(std::begin(m_CurrentStrides), std::end(m_CurrentStrides), 0u);
    m_CurrentVertexShader = nullptr;
    m_CurrentPixelShader = nullptr;
    // The shader constants are mirrored as well, and after a reset the device no longer holds
    // them.
    m_VertexConstants.Invalidate();
    m_PixelConstants.Invalidate();
}

void GfxDeviceD3D9::InvalidateState()
{
    GfxDevice::InvalidateState();
    const Matrix4x4f identity(Matrix4x4f::kIdentity);
    SetWorldMatrix(identity);
    SetViewMatrix(identity);
    SetProjectionMatrix(identity);
    m_TransformDirtyFlags = kWorldDirty | kViewDirty | kProjectionDirty;
    // Comes before the device calls below, so that SelectCullMode finds an unknown mirror and
    // really sends its value.
    ResetCachedState();
    IDirect3DDevice9* dev = D3D9Dev();
    if (dev != nullptr && !m_DeviceLost)
    {
        // Brings the device in line with the shader mirrors, which were just set to null.
        dev->SetVertexShader(nullptr);
        dev->SetPixelShader(nullptr);
        SelectCullMode();
        dev->SetRenderState(D3DRS_LOCALVIEWER, 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Frames, loss and displays

void GfxDeviceD3D9::BeginFrame()
{
    // Set even when the device is lost, so the frame is tracked either way. Only m_InsideScene
    // says whether drawing is possible.
    m_InsideFrame = true;
    if (m_DeviceLost)
        return;
    if (IDirect3DDevice9* dev = D3D9Dev())
        if (dev->BeginScene() == D3D_OK)
            m_InsideScene = true;
}

void GfxDeviceD3D9::EndFrame()
{
    m_InsideFrame = false;
    // EndScene may only follow a BeginScene that succeeded; a frame begun on a lost device has
    // nothing to close.
    if (!m_InsideScene)
        return;
    if (IDirect3DDevice9* dev = D3D9Dev())
        dev->EndScene();
    m_InsideScene = false;
}

void GfxDeviceD3D9::FrameLatencyStep()
{
    // A negative limit turns the waiting off. With 0, each call waits for the present just made.
    if (m_MaxBufferedFrames < 0)
        return;
    IDirect3DDevice9* dev = D3D9Dev();
    IDirect3DQuery9* query = nullptr;
    if (dev != nullptr && dev->CreateQuery(D3DQUERYTYPE_EVENT, &query) == D3D_OK && query != nullptr)
    {
        // A query that was not issued would never report the GPU's progress, so it is not queued.
        if (query->Issue(D3DISSUE_END) != D3D_OK)
            query->Release();
        else
            m_FrameQueries.push_back(query);
    }
    // Waits for the oldest entries until the count is back at the limit. With a limit of 2, the
    // third present waits until the GPU has passed the first.
    while (static_cast<int>(m_FrameQueries.size()) > m_MaxBufferedFrames)
    {
        IDirect3DQuery9* oldest = m_FrameQueries.front();
        // A GPU that never answers costs at most about a second.
        for (int i = 0; i < 1000; ++i)
        {
            // S_FALSE means not reached yet. Any other answer ends the wait, including an error
            // from a lost device. The flush flag makes sure the commands ahead of the query are
            // really sent to the GPU.
            if (oldest->GetData(nullptr, 0, D3DGETDATA_FLUSH) != S_FALSE)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        oldest->Release();
        m_FrameQueries.pop_front();
    }
}

void GfxDeviceD3D9::PresentDisplays()
{
    bool presented = false;
    for (D3D9DisplaySwapChain& entry : m_Displays)
    {
        // A loss found on one display also skips the displays after it.
        if (entry.swapChain == nullptr || m_DeviceLost)
            continue;
        const HRESULT hr = entry.swapChain->Present(nullptr, nullptr, nullptr, nullptr, 0);
        FrameLatencyStep();
        if (hr == D3DERR_DEVICELOST || hr == D3DERR_DRIVERINTERNALERROR)
            m_DeviceLost = true;
        presented = true;
    }
    // Rendering to a secondary display left its surfaces bound, so the main back buffer is bound
    // again for what follows.
    if (presented)
        BindD3D9BackBuffer();
}

void GfxDeviceD3D9::PresentFrame()
{
    if (m_DeviceLost)
        return;
    IDirect3DDevice9* dev = D3D9Dev();
    if (dev == nullptr)
        return;
    // Secondary displays go first, since that step ends by binding the main back buffer again.
    PresentDisplays();
    // The stretch into the window's buffer has to come before Present, which shows that buffer.
    BlitD3D9OffscreenToBackBuffer(GetD3D9State().renderRect);
    const HRESULT hr = dev->Present(nullptr, nullptr, nullptr, nullptr);
    FrameLatencyStep();
    if (hr == D3DERR_DEVICELOST || hr == D3DERR_DRIVERINTERNALERROR)
        m_DeviceLost = true;
}

void GfxDeviceD3D9::ReleaseResourcesForReset()
{
    // Reset fails as long as default-pool resources are alive, so their owners are called first.
    // HandleInvalidState can lead here twice for one loss, so the callbacks must bear being
    // repeated.
    gDeviceResetCallbacks.Invoke(this);
    DestroyDynamicVBO();
    // Pending queries are dropped without waiting; clearing the list makes a second pass harmless.
    for (IDirect3DQuery9* query : m_FrameQueries)
        query->Release();
    m_FrameQueries.clear();
    // Dynamic buffers let their data go (they are made again on their next update).
    ReleaseBufferData(true);
}

bool GfxDeviceD3D9::HandleInvalidState()
{
    const PlayerGfxDeviceInterface& player = GetPlayerGfxDeviceInterface();
    // Render textures live in the default pool: they go before the reset and are made again on use.
    if (player.reloadGraphicsResources != nullptr && Thread::CurrentThreadIsMainThread())
        player.reloadGraphicsResources(1);
    // The caller is expected to be done with drawing: dynamic buffers are empty after this, and
    // DrawBuffers skips them until they are filled again.
    ReleaseResourcesForReset();
    const bool usable = HandleD3DDeviceLost();
    // A reset puts all render states back to their defaults, so the mirrors have to go even though
    // the engine's settings did not change.
    InvalidateState();
    return usable;
}

bool GfxDeviceD3D9::HandleD3DDeviceLost()
{
    IDirect3DDevice9* dev = D3D9Dev();
    if (dev == nullptr)
        return false;
    printf_console("HandleD3DDeviceLost\n");
    // Tells the three cases apart: still lost, where nothing can be done but to try again later;
    // ready for a reset; or already working.
    const HRESULT hr = dev->TestCooperativeLevel();
    if (hr == D3DERR_DEVICELOST)
    {
        printf_console("  HandleD3DDeviceLost: still lost\n");
        return false;
    }
    if (hr == D3DERR_DEVICENOTRESET)
    {
        printf_console("  HandleD3DDeviceLost: needs reset, doing it\n");
        // Swap chains must be gone before Reset. The windows are kept, so the chains can be made
        // again for them below.
        ReleaseDisplaySwapChains(false);
        printf_console("FullResetD3DDevice\n");
        ReleaseResourcesForReset();
        if (!ResetD3DDevice())
            return false;
        m_DeviceLost = false;
    }
    else if (hr != D3D_OK)
        return false;
    printf_console("D3Dwindow device not lost anymore\n");
    // A window without a chain marks a display that was active before the reset. Its size is still
    // in the entry.
    for (D3D9DisplaySwapChain& entry : m_Displays)
        if (entry.window != nullptr && entry.swapChain == nullptr)
            CreateDisplaySwapChain(entry);
    // Also covers the case where the device answered D3D_OK and no reset was needed.
    m_DeviceLost = false;
    return true;
}

bool GfxDeviceD3D9::ResetD3DDevice()
{
    D3D9State& state = GetD3D9State();
    printf_console("ResetD3DDevice\n");
    // References to the old back buffer would make Reset fail.
    ReleaseD3D9BackBufferSurfaces();
    printf_console("dev->Reset\n");
    // Plugins hear of the reset before it happens and, with 3, only after it has succeeded; on
    // failure the second call does not come.
    InvokeGfxDeviceEventCallbacks(this, kGfxRendererD3D9, 2);
    // Reset writes back into the structure it is given, so it gets a copy and the stored request
    // stays as it was.
    D3DPRESENT_PARAMETERS copy = state.parameters;
    const HRESULT hr = state.device->Reset(&copy);
    // The device can be lost again between the test and the reset. This is not reported as an
    // error, and the next attempt starts over.
    if (hr == D3DERR_DEVICELOST)
    {
        printf_console("set device to lost\n");
        m_DeviceLost = true;
        return false;
    }
    if (hr != D3D_OK)
    {
        ErrorString(Format("D3D device reset failed [%s]", GetD3D9ErrorString(hr)));
        return false;
    }
    InvokeGfxDeviceEventCallbacks(this, kGfxRendererD3D9, 3);
    // The old surfaces were released above, so the records need the new back buffer before
    // anything is bound.
    CreateD3D9BackBufferSurfaces(this);
    state.isWindowed = state.parameters.Windowed != 0;
    return true;
}

void GfxDeviceD3D9::ReleaseDisplaySurfaces(D3D9DisplaySwapChain& entry)
{
    // Each part is tested for null, so an entry that was only partly built can be passed in as
    // well.
    if (entry.depth != nullptr)
    {
        // The depth surface is flagged as a back buffer, which the base destruction passes over.
        entry.depth->backBuffer = false;
        RenderSurfaceHandle handle(entry.depth);
        DestroyRenderSurface(handle);
        entry.depth = nullptr;
    }
    if (entry.color != nullptr)
    {
        // The surface reference is dropped before the record is freed, and the swap chain that
        // owns the buffer goes last.
        ReleaseD3D9SurfaceObjects(entry.color);
        GfxDevice::DeallocRenderSurface(entry.color);
        entry.color = nullptr;
    }
    D3D9SafeRelease(entry.swapChain);
}

void GfxDeviceD3D9::ReleaseDisplaySwapChains(bool destroyWindows)
{
    for (D3D9DisplaySwapChain& entry : m_Displays)
    {
        ReleaseDisplaySurfaces(entry);
        if (destroyWindows && entry.window != nullptr)
        {
            // The display table is cleared only if it still names this window, so another window
            // entered there is left alone.
            if (DisplayInfo* info = GetDisplayInfo(entry.displayIndex))
                if (info->window == entry.window)
                    info->window = nullptr;
            // Windows lets only the thread that created a window destroy it.
            DestroyWindow(entry.window);
            entry.window = nullptr;
        }
    }
}

bool GfxDeviceD3D9::CreateDisplaySwapChain(D3D9DisplaySwapChain& entry)
{
    D3D9State& state = GetD3D9State();
    if (state.device == nullptr || state.d3d == nullptr)
        return false;
    D3DDISPLAYMODE mode{};
    state.d3d->GetAdapterDisplayMode(static_cast<UINT>(entry.displayIndex), &mode);
    // The display index is tried as the adapter number. If that gives no format, the mode of the
    // device's own adapter is used.
    if (mode.Format == 0)
        state.d3d->GetAdapterDisplayMode(state.adapter, &mode);
    // The parameters live in the entry and are rebuilt from nothing on each call, so no value
    // survives from before a reset.
    D3DPRESENT_PARAMETERS& pp = entry.parameters;
    pp = D3DPRESENT_PARAMETERS();
    pp.BackBufferWidth = static_cast<UINT>(entry.width);
    pp.BackBufferHeight = static_cast<UINT>(entry.height);
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = entry.window;
    pp.Windowed = 1;
    pp.FullScreen_RefreshRateInHz = 0;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    // Replaces the plain defaults above with a combination the adapter supports, always windowed
    // and without vsync.
    if (state.combos != nullptr)
        state.combos->SelectPresentParams(entry.width, entry.height, mode.Format, true, 0, GetGfxQualityAntiAliasing(), pp);
    // Called from a thread other than the device's, this takes ownership around the device calls.
    // Every way out after this point has to give it back.
    const bool foreign = !IsRealGfxDeviceThread();
    if (foreign)
        AcquireThreadOwnership();
    D3DPRESENT_PARAMETERS copy = pp;
    if (state.device->CreateAdditionalSwapChain(&copy, &entry.swapChain) != D3D_OK || entry.swapChain == nullptr)
    {
        entry.swapChain = nullptr;
        if (foreign)
            ReleaseThreadOwnership();
        return false;
    }
    IDirect3DSurface9* buffer = nullptr;
    entry.swapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &buffer);
    entry.color = static_cast<RenderSurfaceD3D9*>(GfxDevice::AllocRenderSurface(true));
    entry.color->width = entry.width;
    entry.color->height = entry.height;
    entry.color->samples = 1;
    entry.color->dim = kTexDim2D;
    entry.color->colorSurface = true;
    entry.color->backBuffer = true;
    // GetBackBuffer already added one reference. The record takes a second, and the local one is
    // released at the end, which leaves exactly the record's.
    entry.color->surface = buffer;
    if (buffer != nullptr)
        buffer->AddRef();
    // The depth surface needs the sample count of the colour buffer. No multisampling is type 0
    // but counts as one sample, hence the lower bound of 1.
    RenderSurfaceHandle depth = CreateRenderDepthSurface(0, entry.width, entry.height, static_cast<int>(std::max<DWORD>(1, pp.MultiSampleType)),
                                                         kTexDim2D, 2, 0);
    entry.depth = static_cast<RenderSurfaceD3D9*>(depth.object);
    if (entry.depth != nullptr)
        entry.depth->backBuffer = true;
    if (buffer != nullptr)
        buffer->Release();
    if (foreign)
        ReleaseThreadOwnership();
    // On false the entry may already hold a swap chain and a colour record, which the caller has
    // to release.
    return entry.depth != nullptr && entry.depth->surface != nullptr;
}

bool GfxDeviceD3D9::ActivateDisplay(int displayIndex)
{
    DisplayInfo* info = GetDisplayInfo(displayIndex);
    // Display 0 is the main window and is never activated here. A display that already has a
    // window is refused too, so a repeated call returns false and changes nothing.
    if (info == nullptr || displayIndex <= 0 || static_cast<size_t>(displayIndex) >= m_Displays.size() || !info->hasMonitor ||
        m_Displays[static_cast<size_t>(displayIndex)].window != nullptr)
        return false;
    D3D9DisplaySwapChain& entry = m_Displays[static_cast<size_t>(displayIndex)];
    entry.width = info->systemWidth;
    entry.height = info->systemHeight;
    // A popup window has no border, so its client area matches the monitor size that the back
    // buffer is given.
    HWND window = CreateWindowExW(0, u"QorvaWndClass", u"Qorva Secondary Display", WS_POPUP | WS_VISIBLE, info->systemX, info->systemY,
                                  entry.width, entry.height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr)
        return false;
    // The window and the index are stored first because CreateDisplaySwapChain reads both from the
    // entry.
    entry.window = window;
    info->window = window;
    entry.displayIndex = displayIndex;
    if (CreateDisplaySwapChain(entry))
    {
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
        return true;
    }
    // Undoes the steps in reverse order, surfaces before the window, and leaves the entry without
    // a window so that a later call can try again.
    ReleaseDisplaySurfaces(entry);
    info->window = nullptr;
    DestroyWindow(window);
    entry.window = nullptr;
    return false;
}

bool GfxDeviceD3D9::SetActiveDisplay(int displayIndex)
{
    // Set before anything else because SetViewport below flips its rectangle by the active
    // display's height. It stays changed even when false is returned.
    m_ActiveDisplay = displayIndex;
    const D3D9DisplaySwapChain* entry = GetDisplaySwapChain(displayIndex);
    // A display without a swap chain leaves the bound targets as they are, and the caller learns
    // of it through the result.
    if (entry == nullptr || entry->swapChain == nullptr)
        return false;
    RenderSurfaceBase* color = entry->color;
    SetRenderTargetsFromSurfaces(1, &color, entry->depth, 0, -1, 0, 0);
    // The viewport follows the targets, since setting a render target in Direct3D 9 resets the
    // viewport to the whole surface.
    SetViewport(RectInt(0, 0, entry->width, entry->height));
    SetInvertProjectionMatrix(false);
    return true;
}
