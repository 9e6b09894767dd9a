/*
 * Carries out the engine's device calls on the Direct3D 11 immediate context: state objects,
 * viewports, textures, draws, render targets and frame pacing. Setters mostly record what is
 * wanted and null the matching applied pointer; the Apply methods then find or build the D3D
 * object under a byte key and bind it. Members mirror what the context holds so that repeated
 * calls can be dropped, which means a direct change to the context must also update or reset them.
 * The current targets live in the file-wide gTargets, which the viewport, scissor, texture, clear
 * and draw-target code all read. The engine sees the back buffer as two proxy surfaces, and the
 * real surfaces are looked up when targets are bound.
 */
#include "GfxDevice/d3d11/D3D11GfxDevice.h"
#include "GfxDevice/d3d11/D3D11VREyeTextures.h"

#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/PluginDeviceEvents.h"
#include "GfxDevice/TextureIdMap.h"
#include "GfxDevice/d3d11/D3D11Capabilities.h"
#include "GfxDevice/d3d11/D3D11Context.h"
#include "GfxDevice/d3d11/D3D11Formats.h"
#include "GfxDevice/d3d11/D3D11SwapChain.h"
#include "Platform/Windows/WinKernel.h"

#include <cstdlib>
#include <cstring>

namespace
{
// Set by the constructor and cleared by the destructor; GetD3D11BoundColor uses it to recognise
// the colour proxy.
D3D11GfxDevice* gDevice = nullptr;

// The render-target binding last made (the surfaces engine code passed, proxies included).
struct TargetBinding
{
    // Kept as the engine passed them, so entry 0 may be the colour proxy, which is resolved
    // through actualBackBufferColor.
    RenderSurfaceBase* colors[8] = {};
    int colorCount = 0;
    RenderSurfaceBase* depth = nullptr;
    int mip = 0;
    CubemapFace face = -1;
    int slice = 0;
    bool sRGB = false;
    // The D3D views of the last real bind, which Clear works on. They are borrowed from the
    // surfaces without a reference of their own, so a surface must leave the binding before its
    // views are released.
    ID3D11RenderTargetView* views[8] = {};
    int viewCount = 0;
    D3D11DepthSurface* activeDepth = nullptr;
    ID3D11DepthStencilView* activeDepthView = nullptr;
    // What the two proxies stand for at present; null when no real back buffer has been given or
    // it was destroyed.
    D3D11ColorSurface* actualBackBufferColor = nullptr;
    D3D11DepthSurface* actualBackBufferDepth = nullptr;
};
TargetBinding gTargets;

template <class T, size_t N>
std::array<uint8_t, N> KeyOf(const T& value)
{
    // Keys compare raw bytes, not values, so any padding in a record would take part in the
    // comparison. The assertion ties the array size to the record, so that no field can be left
    // out of the key.
    static_assert(sizeof(T) == N, "keys cover the whole record");
    std::array<uint8_t, N> key;
    std::memcpy(key.data(), &value, N);
    return key;
}

// Indexed by the engine's compare number: 2 gives LESS and 4 gives LESS_EQUAL. Both 0 and 8 mean
// ALWAYS.
const D3D11_COMPARISON_FUNC kCompare[9] = {D3D11_COMPARISON_ALWAYS,     D3D11_COMPARISON_NEVER,        D3D11_COMPARISON_LESS,
                                           D3D11_COMPARISON_EQUAL,      D3D11_COMPARISON_LESS_EQUAL,   D3D11_COMPARISON_GREATER,
                                           D3D11_COMPARISON_NOT_EQUAL,  D3D11_COMPARISON_GREATER_EQUAL, D3D11_COMPARISON_ALWAYS};
const D3D11_BLEND kColorFactor[11] = {D3D11_BLEND_ZERO,           D3D11_BLEND_ONE,           D3D11_BLEND_DEST_COLOR, D3D11_BLEND_SRC_COLOR,
                                      D3D11_BLEND_INV_DEST_COLOR, D3D11_BLEND_SRC_ALPHA,     D3D11_BLEND_INV_SRC_COLOR,
                                      D3D11_BLEND_DEST_ALPHA,     D3D11_BLEND_INV_DEST_ALPHA, D3D11_BLEND_SRC_ALPHA_SAT,
                                      D3D11_BLEND_INV_SRC_ALPHA};
// The same engine numbers as kColorFactor, but entries 2, 3, 4 and 6 use the alpha form, because
// D3D11 does not accept colour factors in the alpha half of a blend.
const D3D11_BLEND kAlphaFactor[11] = {D3D11_BLEND_ZERO,           D3D11_BLEND_ONE,           D3D11_BLEND_DEST_ALPHA, D3D11_BLEND_SRC_ALPHA,
                                      D3D11_BLEND_INV_DEST_ALPHA, D3D11_BLEND_SRC_ALPHA,     D3D11_BLEND_INV_SRC_ALPHA,
                                      D3D11_BLEND_DEST_ALPHA,     D3D11_BLEND_INV_DEST_ALPHA, D3D11_BLEND_SRC_ALPHA_SAT,
                                      D3D11_BLEND_INV_SRC_ALPHA};

D3D11_COMPARISON_FUNC Compare(int value)
{
    return value >= 0 && value <= 8 ? kCompare[value] : D3D11_COMPARISON_ALWAYS;
}

D3D11_STENCIL_OP StencilOp(int value)
{
    // D3D11's operations start at 1, so engine values 0 to 7 become 1 to 8. Anything else becomes
    // 1, which keeps the stencil value.
    return static_cast<D3D11_STENCIL_OP>(value >= 0 && value <= 7 ? value + 1 : 1);
}

D3D11_BLEND ColorFactor(int value)
{
    return value >= 0 && value <= 10 ? kColorFactor[value] : D3D11_BLEND_ONE;
}

D3D11_BLEND AlphaFactor(int value)
{
    return value >= 0 && value <= 10 ? kAlphaFactor[value] : D3D11_BLEND_ONE;
}

D3D11_BLEND_OP BlendOp(int value)
{
    // Engine operations 0 to 4 are ADD to MAX, numbered from 1 in D3D11. Values above 4 fall back
    // to ADD here; CreateBlendState handles 5 to 20 as logic operations before it gets this far.
    return value >= 0 && value <= 4 ? static_cast<D3D11_BLEND_OP>(value + 1) : D3D11_BLEND_OP_ADD;
}

uint8_t WriteMask(uint8_t engine)
{
    // The engine's bit order is the reverse of D3D11's: red is 8 here and 1 there. A mask of 14
    // (red, green, blue) becomes 1 + 2 + 4 = 7.
    return static_cast<uint8_t>(((engine & 8) ? static_cast<UINT>(D3D11_COLOR_WRITE_ENABLE_RED) : 0u) | ((engine & 4) ? static_cast<UINT>(D3D11_COLOR_WRITE_ENABLE_GREEN) : 0u) |
                                ((engine & 2) ? static_cast<UINT>(D3D11_COLOR_WRITE_ENABLE_BLUE) : 0u) | ((engine & 1) ? static_cast<UINT>(D3D11_COLOR_WRITE_ENABLE_ALPHA) : 0u));
}

D3D11_PRIMITIVE_TOPOLOGY Topology(GfxPrimitiveType type, bool tessellation)
{
    // With tessellation each primitive becomes a patch with as many control points as it has
    // corners. Strips have no patch form and give UNDEFINED, which the draw methods take as
    // nothing to draw.
    switch (type)
    {
        case kPrimitiveTriangles: return tessellation ? D3D11_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST : D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
        case kPrimitiveTriangleStrip: return tessellation ? D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED : D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP;
        case kPrimitiveQuads: return tessellation ? D3D11_PRIMITIVE_TOPOLOGY_4_CONTROL_POINT_PATCHLIST : D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
        case kPrimitiveLines: return tessellation ? D3D11_PRIMITIVE_TOPOLOGY_2_CONTROL_POINT_PATCHLIST : D3D11_PRIMITIVE_TOPOLOGY_LINELIST;
        case kPrimitiveLineStrip: return tessellation ? D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED : D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP;
        case kPrimitivePoints: return tessellation ? D3D11_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST : D3D11_PRIMITIVE_TOPOLOGY_POINTLIST;
        default: return D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    }
}

uint32_t PrimitiveCount(GfxPrimitiveType type, uint32_t n)
{
    // Used for the statistics. Incomplete primitives are rounded away: 7 triangle indices make 2
    // triangles, and a strip of 5 makes 3. The strip cases test n first because the subtraction is
    // unsigned and would wrap.
    switch (type)
    {
        case kPrimitiveTriangles: return n / 3;
        case kPrimitiveTriangleStrip: return n >= 2 ? n - 2 : 0;
        case kPrimitiveQuads: return n / 4 * 2;
        case kPrimitiveLines: return n / 2;
        case kPrimitiveLineStrip: return n >= 1 ? n - 1 : 0;
        default: return n;
    }
}

int ClampGPUCount(const char* value)
{
    // A missing or empty value means one GPU. Text that is not a number reads as 0 and is raised
    // to 1, and "7" is cut to 4, so the result stays within 1 to 4.
    if (value == nullptr || *value == 0)
        return 1;
    const int count = std::atoi(value);
    return count < 1 ? 1 : count > 4 ? 4 : count;
}
}  // namespace

D3D11GfxDevice* GetD3D11GfxDevice()
{
    return gDevice;
}

D3D11GfxDevice::D3D11GfxDevice()
{
    gDevice = this;
    m_Renderer = kGfxRendererD3D11;
    m_MaxBufferedFrames = 2;
    m_BackBufferDepthFormat = 2;
    ResetCachedStateD3D11();
    m_Stats.ResetCounters();
    m_GPUCount = 1;
    m_ActiveGPUIndex = 0;
    if (HasARGV("force-multigpu"))
        m_GPUCount = ClampGPUCount(GetFirstValueForARGV("force-multigpu").c_str());

    // Calls the base allocator by name, so what this class's AllocRenderSurface adds (dim and
    // ownsViews) is set by hand. The proxies are marked as back buffer, which the viewport,
    // scissor and target code test for.
    m_ColorProxy = static_cast<D3D11ColorSurface*>(GfxDevice::AllocRenderSurface(true));
    m_ColorProxy->backBuffer = true;
    m_ColorProxy->dim = kTexDim2D;
    m_ColorProxy->ownsViews = 1;
    m_DepthProxy = static_cast<D3D11DepthSurface*>(GfxDevice::AllocRenderSurface(false));
    m_DepthProxy->backBuffer = true;
    m_DepthProxy->dim = kTexDim2D;
    m_BackBufferColor = m_ColorProxy;
    m_BackBufferDepth = m_DepthProxy;
    CreateBackBufferSurfaceRecords();
    CreateCameraConstantBuffers();
    // gTargets is file-wide, not a member, so it is emptied here in case pointers from an earlier
    // device are still in it.
    gTargets = TargetBinding();
    // Eye 0 is left, 1 is right and 2 means no single eye is selected. In the mask, bit 1 stands
    // for the left eye and bit 2 for the right, so 3 draws both.
    m_EyeSelector = 2;
    m_ActiveEyeMask = 3;

    // Plugins receive event 0 here, before the display swap chains are set up, and event 1 in the
    // destructor, while the D3D device still exists.
    InvokeGfxDeviceEventCallbacks(this, kGfxRendererD3D11, 0);
    InitDisplaySwapChains();
    m_ActiveDisplay = 0;
}

D3D11GfxDevice::~D3D11GfxDevice()
{
    // The teardown order matters: swap chains go first, then plugins are told, then everything
    // created from the device is released, then the device itself is shut down. The back-buffer
    // records and proxies come last, after gTargets has been emptied and no longer points at them.
    ReleaseDisplaySwapChains(*this);
    InvokeGfxDeviceEventCallbacks(this, kGfxRendererD3D11, 1);
    for (ID3D11Query* query : m_FrameQueries)
        query->Release();
    m_FrameQueries.clear();
    DestroyDynamicVBO();
    // Blend entries own a D3D object each. The engine-side depth, stencil and raster records own
    // none, so just the D3D caches filled by the two Apply methods need releasing below.
    for (auto& entry : m_BlendStates)
        SafeRelease(entry.second.object);
    m_BlendStates.clear();
    for (auto& entry : m_D3DRasterizerStates)
        SafeRelease(entry.second);
    for (auto& entry : m_D3DDepthStencilStates)
        SafeRelease(entry.second);
    m_D3DRasterizerStates.clear();
    m_D3DDepthStencilStates.clear();
    ReleaseSharedResources();
    m_ConstantBuffers.Clear();
    m_StereoCBs[0] = m_StereoCBs[1] = m_DrawCallInfoCB = nullptr;
    m_InputLayouts.ClearAll();
    m_ResolveTextures.Clear();
    m_Skinning.Destroy();
    SafeRelease(m_BlitVertexShader);
    SafeRelease(m_BlitPixelShader);
    SafeRelease(m_BlitInputLayout);
    SafeRelease(m_BlitVertices);
    gTargets = TargetBinding();
    ShutdownD3D11Device();
    DestroyBackBufferSurfaceRecords();
    GfxDevice::DeallocRenderSurface(m_ColorProxy);
    GfxDevice::DeallocRenderSurface(m_DepthProxy);
    m_BackBufferColor = m_BackBufferDepth = nullptr;
    // If a newer device has already put itself in gDevice, it must stay there.
    if (gDevice == this)
        gDevice = nullptr;
}

void D3D11GfxDevice::ResetCachedStateD3D11()
{
    // Puts the mirrors back to values meaning nothing is known to be bound, so that comparisons
    // made by later setters and draws fail and the calls reach the context.
    m_UserBackfaceMode = false;
    m_ForceCullMode = -1;
    // 0 is UNDEFINED. The draw methods skip that topology before comparing, so the next real draw
    // sets its own.
    m_CurrentTopology = 0;
    m_TransformDirtyFlags = 7;
    m_CurrentBlendState = nullptr;
    m_CurrentRasterState = nullptr;
    m_CurrentDepthState = nullptr;
    // With both the wanted and the applied pointers null, the Apply methods must look up an object
    // again before they can bind one.
    m_CurrentStencilState = nullptr;
    m_AppliedRasterState = nullptr;
    m_AppliedDepthStencilState = nullptr;
    m_AppliedStencilRef = -1;
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        for (int slot = 0; slot < 32; ++slot)
            m_BoundTextureIDs[stage][slot] = m_BoundSamplerIDs[stage][slot] = -1;
    m_Textures.ForgetSamplerBindings();
    // The shaders are really removed from the five stages of the context, so that the null entries
    // written to m_BoundShaders next agree with it.
    if (ID3D11DeviceContext* context = GetD3D11DeviceContext())
        for (UINT stage = 0; stage < 5; ++stage)
            context->SetShader(stage, nullptr);
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        m_BoundShaders[stage] = nullptr;
    m_CurrentInputLayout = nullptr;
    m_CurrentIndexBuffer = nullptr;
    for (int i = 0; i < kMaxVertexStreamSources; ++i)
    {
        m_CurrentVertexBuffers[i] = nullptr;
        m_CurrentStrides[i] = 0;
    }
    m_ConstantBuffers.InvalidateBindings();
}

void D3D11GfxDevice::InvalidateState()
{
    GfxDevice::InvalidateState();
    ResetCachedStateD3D11();
}

void D3D11GfxDevice::CreateConstantBuffer(int id, int size, const void* data)
{
    m_ConstantBuffers.Create(id, static_cast<uint32_t>(size), data);
}

// ---------------------------------------------------------------------------------------------
// State objects

DeviceBlendState* D3D11GfxDevice::CreateBlendState(const GfxBlendState& desc)
{
    // Equal descriptions share one entry, so equal states have equal pointers and SetBlendState
    // can compare addresses. The returned pointer leads into the map entry, which therefore has to
    // stay where it is until the destructor clears the map.
    const auto key = KeyOf<GfxBlendState, sizeof(GfxBlendState)>(desc);
    auto it = m_BlendStates.find(key);
    if (it != m_BlendStates.end())
        return &it->second.state;
    D3D11CachedBlendState& cached = m_BlendStates[key];
    cached.state.sourceState = desc;
    // Set before anything can return early. A null object left here by a missing device or a
    // failed creation binds D3D11's default blend state.
    cached.object = nullptr;
    ID3D11Device* device = GetD3D11Device();
    if (device == nullptr)
        return &cached.state;
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    // Alpha-to-coverage is asked for at feature level number 3 and above and is dropped without
    // notice below it.
    const BOOL alphaToCoverage = desc.alphaToMask && caps.d3d11FeatureLevel >= 3;
    // Engine operations 5 to 20 are the 16 logic operations, numbered 0 to 15 in D3D11, so 5
    // becomes 0 and 20 becomes 15. They need the 11.1 device interface. Without it the code falls
    // through to ordinary blending, where BlendOp turns these values into ADD.
    if (desc.blendOp >= 5 && desc.blendOp <= 20 && caps.hasBlendLogicOps && GetD3D11Device1())
    {
        // BlendEnable stays FALSE from the zeroed record, as D3D11 does not allow blending and a
        // logic operation on a target together.
        D3D11_BLEND_DESC1 d{};
        d.AlphaToCoverageEnable = alphaToCoverage;
        d.RenderTarget[0].LogicOpEnable = TRUE;
        d.RenderTarget[0].LogicOp = static_cast<UINT>(desc.blendOp - 5);
        d.RenderTarget[0].RenderTargetWriteMask = WriteMask(desc.renderTargetWriteMask);
        ID3D11BlendState1* state = nullptr;
        GetD3D11Device1()->CreateBlendState1(&d, &state);
        cached.object = state;
        SetD3D11DebugName(state, "BlendState-%d-%d", 0, 0);
        return &cached.state;
    }
    D3D11_BLEND_DESC d{};
    d.AlphaToCoverageEnable = alphaToCoverage;
    D3D11_RENDER_TARGET_BLEND_DESC& rt = d.RenderTarget[0];
    // Source factor 1 and destination factor 0 (ONE and ZERO) for both colour and alpha mean that
    // adding leaves the source unchanged, so blending can be switched off.
    rt.BlendEnable = !(desc.srcBlend == 1 && desc.dstBlend == 0 && desc.srcBlendAlpha == 1 && desc.dstBlendAlpha == 0);
    rt.SrcBlend = ColorFactor(desc.srcBlend);
    rt.DestBlend = ColorFactor(desc.dstBlend);
    rt.SrcBlendAlpha = AlphaFactor(desc.srcBlendAlpha);
    rt.DestBlendAlpha = AlphaFactor(desc.dstBlendAlpha);
    rt.BlendOp = BlendOp(desc.blendOp);
    rt.BlendOpAlpha = BlendOp(desc.blendOpAlpha);
    rt.RenderTargetWriteMask = WriteMask(desc.renderTargetWriteMask);
    device->CreateBlendState(&d, &cached.object);
    SetD3D11DebugName(cached.object, "BlendState-%d-%d", static_cast<int>(rt.SrcBlend), static_cast<int>(rt.DestBlend));
    return &cached.state;
}

DeviceDepthState* D3D11GfxDevice::CreateDepthState(const GfxDepthState& desc)
{
    // No D3D object is made here: D3D11 joins depth and stencil in one object, and the winding
    // swap also matters, so ApplyDepthStencilState builds it later. On a repeated description the
    // same entry comes back, and the assignment rewrites equal values.
    DeviceDepthState& stored = m_DepthStates[KeyOf<GfxDepthState, sizeof(GfxDepthState)>(desc)];
    stored.sourceState = desc;
    return &stored;
}

DeviceStencilState* D3D11GfxDevice::CreateStencilState(const GfxStencilState& desc)
{
    DeviceStencilState& stored = m_StencilStates[KeyOf<GfxStencilState, sizeof(GfxStencilState)>(desc)];
    stored.sourceState = desc;
    return &stored;
}

DeviceRasterState* D3D11GfxDevice::CreateRasterState(const GfxRasterState& desc)
{
    // The D3D object also depends on forced culling, global bias, wireframe and scissor, which can
    // change after this call, so it is left to ApplyRasterState.
    DeviceRasterState& stored = m_RasterStates[KeyOf<GfxRasterState, sizeof(GfxRasterState)>(desc)];
    stored.sourceState = desc;
    return &stored;
}

void D3D11GfxDevice::SetBlendState(const DeviceBlendState* state)
{
    // Relies on state being the first member of D3D11CachedBlendState, since CreateBlendState
    // hands out the address of that member. Putting a field before it would break the cast.
    const D3D11CachedBlendState* cached = reinterpret_cast<const D3D11CachedBlendState*>(state);
    if (cached == m_CurrentBlendState)
        return;
    m_CurrentBlendState = cached;
    // The last argument enables all samples. A null state goes to the context as D3D11's default.
    if (ID3D11DeviceContext* context = GetD3D11DeviceContext())
        context->OMSetBlendState(cached ? cached->object : nullptr, nullptr, 0xFFFFFFFFu);
}

void D3D11GfxDevice::SetRasterState(const DeviceRasterState* state)
{
    if (state == m_CurrentRasterState)
        return;
    m_CurrentRasterState = state;
    // Null here means the object has to be looked up again, not that nothing is bound: the old one
    // stays on the context until ApplyRasterState runs.
    m_AppliedRasterState = nullptr;
}

void D3D11GfxDevice::SetDepthState(const DeviceDepthState* state)
{
    if (state == m_CurrentDepthState)
        return;
    m_CurrentDepthState = state;
    m_AppliedDepthStencilState = nullptr;
}

void D3D11GfxDevice::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    // Stored before the early return because the reference value is no part of the state object. A
    // change of the reference alone is noticed by ApplyDepthStencilState, which then binds the
    // same object with the new value.
    m_StencilRef = stencilRef;
    if (state == m_CurrentStencilState)
        return;
    m_CurrentStencilState = state;
    m_AppliedDepthStencilState = nullptr;
}

void D3D11GfxDevice::SetUserBackfaceMode(bool enable)
{
    if (enable == m_UserBackfaceMode)
        return;
    // Swapping front and back changes both the culled side and which stencil operations belong to
    // which side, so both applied objects are dropped.
    m_UserBackfaceMode = enable;
    m_AppliedRasterState = nullptr;
    m_AppliedDepthStencilState = nullptr;
}

void D3D11GfxDevice::SetForceCullMode(int mode)
{
    if (mode == m_ForceCullMode)
        return;
    // -1 means no override, so the raster state's own cull mode counts. Stencil sides do not
    // depend on culling, so the depth-stencil object is kept.
    m_ForceCullMode = mode;
    m_AppliedRasterState = nullptr;
}

void D3D11GfxDevice::SetWireframe(bool enable)
{
    if (enable == m_Wireframe)
        return;
    m_Wireframe = enable;
    m_AppliedRasterState = nullptr;
}

void D3D11GfxDevice::SetOddNegativeScale(bool odd)
{
    if (odd == m_TargetCullingFlip)
        return;
    // Works against the user backface mode: ApplyRasterState and ApplyDepthStencilState swap sides
    // when exactly one of the two is on, so both together cancel out.
    m_TargetCullingFlip = odd;
    m_AppliedRasterState = nullptr;
    m_AppliedDepthStencilState = nullptr;
}

void D3D11GfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    // The global bias is added into the rasterizer key, so a new object may be needed; this is
    // done without checking whether the values changed.
    m_AppliedRasterState = nullptr;
}

void D3D11GfxDevice::ApplyDepthStencilState()
{
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    ID3D11Device* device = GetD3D11Device();
    if (context == nullptr || device == nullptr)
        return;
    // A non-null applied object is still right for the current state, because every setter that
    // affects it clears it. In that case just the reference value may need binding.
    ID3D11DepthStencilState* object = m_AppliedDepthStencilState;
    bool resolved = object != nullptr;
    if (!resolved)
    {
        // Key layout: the stencil record from byte 0, the depth record from byte 12 and the
        // winding swap in byte 14. The depth record therefore has to fit in two bytes, or the flag
        // would overwrite part of it. Zeroing first gives unused bytes a fixed value, without
        // which equal states could miss each other.
        std::array<uint8_t, 16> key{};
        if (m_CurrentStencilState)
            std::memcpy(key.data(), &m_CurrentStencilState->sourceState, sizeof(GfxStencilState));
        if (m_CurrentDepthState)
            std::memcpy(key.data() + 12, &m_CurrentDepthState->sourceState, sizeof(GfxDepthState));
        const bool windingSwap = m_UserBackfaceMode != m_TargetCullingFlip;
        key[14] = windingSwap ? 1 : 0;
        auto it = m_D3DDepthStencilStates.find(key);
        if (it != m_D3DDepthStencilStates.end())
            object = it->second;
        else
        {
            D3D11_DEPTH_STENCIL_DESC desc{};
            if (m_CurrentDepthState)
            {
                // Without a depth state DepthEnable keeps its zero, so depth is neither tested nor
                // written.
                desc.DepthEnable = TRUE;
                desc.DepthWriteMask = m_CurrentDepthState->sourceState.depthWrite ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
                desc.DepthFunc = Compare(m_CurrentDepthState->sourceState.depthFunc);
            }
            else
                desc.DepthFunc = D3D11_COMPARISON_ALWAYS;
            // 1 is KEEP. D3D11 wants valid operations even when the stencil is off, and the zeros
            // of a cleared record are not valid ones.
            desc.FrontFace = desc.BackFace = {1, 1, 1, D3D11_COMPARISON_ALWAYS};
            if (m_CurrentStencilState && m_CurrentStencilState->sourceState.stencilEnable)
            {
                const GfxStencilState& s = m_CurrentStencilState->sourceState;
                desc.StencilEnable = TRUE;
                desc.StencilReadMask = s.readMask;
                desc.StencilWriteMask = s.writeMask;
                D3D11_DEPTH_STENCILOP_DESC front = {StencilOp(s.stencilFailOpFront), StencilOp(s.stencilZFailOpFront),
                                                    StencilOp(s.stencilPassOpFront), Compare(s.stencilFuncFront)};
                D3D11_DEPTH_STENCILOP_DESC back = {StencilOp(s.stencilFailOpBack), StencilOp(s.stencilZFailOpBack),
                                                   StencilOp(s.stencilPassOpBack), Compare(s.stencilFuncBack)};
                // With the winding swapped, what the rasterizer calls front-facing is the engine's
                // back side, so the two sets of operations trade places.
                desc.FrontFace = windingSwap ? back : front;
                desc.BackFace = windingSwap ? front : back;
            }
            device->CreateDepthStencilState(&desc, &object);
            SetD3D11DebugName(object, "DepthStencilState-%d-%d", static_cast<int>(desc.DepthWriteMask), static_cast<int>(desc.DepthFunc));
            m_D3DDepthStencilStates[key] = object;
        }
    }
    if (object != m_AppliedDepthStencilState || m_StencilRef != m_AppliedStencilRef)
    {
        context->OMSetDepthStencilState(object, static_cast<UINT>(m_StencilRef));
        m_AppliedDepthStencilState = object;
        m_AppliedStencilRef = m_StencilRef;
    }
}

void D3D11GfxDevice::ApplyRasterState()
{
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    ID3D11Device* device = GetD3D11Device();
    if (context == nullptr || device == nullptr || m_CurrentRasterState == nullptr)
        return;
    ID3D11RasterizerState* object = m_AppliedRasterState;
    if (object == nullptr)
    {
        const GfxRasterState& r = m_CurrentRasterState->sourceState;
        // A forced mode replaces the state's own, including 0, which forces culling off.
        const int32_t cull = m_ForceCullMode != -1 ? m_ForceCullMode : r.cullMode;
        // The sum is cut to a whole number toward zero, since D3D11 takes an integer bias: 1 plus
        // a global 0.75 gives 1. States that come to the same integer share one object.
        const int32_t bias = static_cast<int32_t>(static_cast<float>(r.depthBias) + m_GlobalDepthBias);
        const float slope = r.slopeScaledDepthBias + m_GlobalSlopeDepthBias;
        const bool windingSwap = m_UserBackfaceMode != m_TargetCullingFlip;
        // Key layout: cull mode, bias and slope in four bytes each, then four flags. Everything
        // that shapes the description below is in the key except capabilities, so a new input to
        // the description needs a place here too.
        std::array<uint8_t, 16> key{};
        std::memcpy(key.data(), &cull, 4);
        std::memcpy(key.data() + 4, &bias, 4);
        std::memcpy(key.data() + 8, &slope, 4);
        // The swap is left out when nothing is culled, as it would make no difference, so both
        // windings then share one object.
        key[12] = cull != 0 && windingSwap ? 1 : 0;
        key[13] = m_InvertProjectionMatrix ? 1 : 0;
        key[14] = m_Wireframe ? 1 : 0;
        key[15] = m_ScissorEnabled ? 1 : 0;
        auto it = m_D3DRasterizerStates.find(key);
        if (it != m_D3DRasterizerStates.end())
            object = it->second;
        else
        {
            D3D11_RASTERIZER_DESC desc{};
            desc.FillMode = key[14] ? D3D11_FILL_WIREFRAME : D3D11_FILL_SOLID;
            switch (cull)
            {
                case 0: desc.CullMode = D3D11_CULL_NONE; break;
                // Engine mode 1 culls front faces and 2 culls back faces; a winding swap exchanges
                // them.
                case 1: desc.CullMode = key[12] ? D3D11_CULL_BACK : D3D11_CULL_FRONT; break;
                case 2: desc.CullMode = key[12] ? D3D11_CULL_FRONT : D3D11_CULL_BACK; break;
                default:
                    ErrorString("Unsupported cull mode!");
                    desc.CullMode = static_cast<D3D11_CULL_MODE>(0);
            }
            // An inverted projection mirrors the image vertically, which reverses the on-screen
            // winding, so the front-face rule turns with it.
            desc.FrontCounterClockwise = key[13];
            desc.DepthBias = GetGraphicsCapabilities().disableDepthBias ? 0 : bias;
            desc.SlopeScaledDepthBias = slope;
            // Has to be set by hand, because the zeroed description would turn depth clipping off.
            desc.DepthClipEnable = TRUE;
            desc.ScissorEnable = key[15];
            desc.MultisampleEnable = TRUE;
            device->CreateRasterizerState(&desc, &object);
            SetD3D11DebugName(object, "RasterizerState-%d-%d", static_cast<int>(desc.FrontCounterClockwise), static_cast<int>(desc.FillMode));
            m_D3DRasterizerStates[key] = object;
        }
    }
    if (object != m_AppliedRasterState)
    {
        context->RSSetState(object);
        m_AppliedRasterState = object;
    }
}

// ---------------------------------------------------------------------------------------------
// Viewport, scissor, stereo

void D3D11GfxDevice::ApplyViewport()
{
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    if (context == nullptr)
        return;
    // Sends m_AppliedViewport, not m_Viewport. The stereo code puts an eye's rectangle there for
    // one call and then restores it.
    D3D11_VIEWPORT viewport{static_cast<float>(m_AppliedViewport.x), static_cast<float>(m_AppliedViewport.y),
                            static_cast<float>(m_AppliedViewport.width), static_cast<float>(m_AppliedViewport.height), 0.0f, 1.0f};
    context->RSSetViewports(1, &viewport);
}

void D3D11GfxDevice::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    m_AppliedViewport = rect;
    RenderSurfaceBase* target = gTargets.colors[0];
    // The height is needed to flip the rectangle. On a secondary display it comes from that
    // display's swap chain instead of the colour target.
    int height = target ? target->height : 0;
    if (m_ActiveDisplay != 0)
        if (const D3D11DisplaySwapChain* display = GetDisplaySwapChain(m_ActiveDisplay))
            height = display->height;
    // The rectangle is flipped for the back buffer and used as given for other targets; m_Viewport
    // keeps the engine's original.
    if (target && target->backBuffer)
        FlipRectVertically(m_AppliedViewport, height);
    // In stereo mode 1 the context holds an eye's viewport, so the new rectangle is just stored;
    // SetSinglePassStereo applies it when the mode ends.
    if (m_SinglePassStereo != 1)
        ApplyViewport();
}

void D3D11GfxDevice::SetScissorRect(const RectInt& rect)
{
    m_ScissorRect = rect;
    if (!m_ScissorEnabled)
    {
        m_ScissorEnabled = true;
        // Whether the scissor test runs is part of the rasterizer object, so switching it on needs
        // another one. A later change of rectangle does not.
        m_AppliedRasterState = nullptr;
    }
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    if (context == nullptr)
        return;
    RectInt flipped = rect;
    RenderSurfaceBase* target = gTargets.colors[0];
    if (target && target->backBuffer)
        FlipRectVertically(flipped, target->height);
    // A single rectangle holds for both eyes of a stereo draw until per-eye ones are given.
    m_EyeScissorRects[0] = m_EyeScissorRects[1] = flipped;
    // RECT holds edges, not sizes: x = 10 and width = 100 give a right edge of 110, which is
    // itself outside.
    RECT r{flipped.x, flipped.y, flipped.x + flipped.width, flipped.y + flipped.height};
    context->RSSetScissorRects(1, &r);
}

void D3D11GfxDevice::SetStereoScissorRects(const RectInt* rects)
{
    if (rects == nullptr)
        return;
    if (!m_ScissorEnabled)
    {
        m_ScissorEnabled = true;
        m_AppliedRasterState = nullptr;
    }
    // Expects two rectangles, left then right, and stores them unflipped, unlike SetScissorRect.
    // With no single eye selected they are just kept until SwitchStereoEye uses them.
    m_EyeScissorRects[0] = rects[0];
    m_EyeScissorRects[1] = rects[1];
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    if (context == nullptr || (m_EyeSelector != 0 && m_EyeSelector != 1))
        return;
    const RectInt& e = m_EyeScissorRects[m_EyeSelector];
    RECT r{e.x, e.y, e.x + e.width, e.y + e.height};
    context->RSSetScissorRects(1, &r);
}

void D3D11GfxDevice::SwitchStereoEye()
{
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    if (context == nullptr)
        return;
    // Goes to the other eye: 0 becomes 1 and 1 becomes 0. The no-eye value 2 is taken as left, so
    // it becomes 1.
    m_EyeSelector = 1 - (m_EyeSelector == 2 ? 0 : m_EyeSelector);
    const RectInt saved = m_AppliedViewport;
    // The eye's rectangle is put in place for the one call and the ordinary viewport is restored
    // after it, so that leaving stereo can bring that one back.
    m_AppliedViewport = m_EyeViewports[m_EyeSelector];
    ApplyViewport();
    m_AppliedViewport = saved;
    if (m_ScissorEnabled)
    {
        const RectInt& e = m_EyeScissorRects[m_EyeSelector];
        RECT r{e.x, e.y, e.x + e.width, e.y + e.height};
        context->RSSetScissorRects(1, &r);
    }
    // Constants differ between the eyes, so the active buffers are updated and bound again for the
    // eye just chosen.
    m_ConstantBuffers.UpdateAndBind(m_ActiveConstantBuffers.data(), static_cast<int>(m_ActiveConstantBuffers.size()), m_EyeSelector, true);
}

void D3D11GfxDevice::DisableScissor()
{
    if (!m_ScissorEnabled)
        return;
    m_ScissorEnabled = false;
    m_AppliedRasterState = nullptr;
}

void D3D11GfxDevice::SetStereoViewport(StereoscopicEye eye, const RectInt& rect)
{
    if (eye < 0 || eye > 1)
        return;
    // Stored whatever the stereo mode is, so both eyes can be given before mode 1 is entered.
    m_EyeViewports[eye] = rect;
    // In stereo mode 1 the mode is applied again: the left eye's viewport and the left eye first, so
    // that a viewport given after the mode was entered holds from the next draw on.
    if (m_SinglePassStereo == 1)
        EnterSideBySideStereo();
}

void D3D11GfxDevice::EnterSideBySideStereo()
{
    // Starts at the left eye. DrawBuffers draws the selected eye first and moves to the other
    // itself.
    m_EyeSelector = 0;
    const RectInt saved = m_AppliedViewport;
    m_AppliedViewport = m_EyeViewports[0];
    ApplyViewport();
    m_AppliedViewport = saved;
}

void D3D11GfxDevice::SetSinglePassStereo(SinglePassStereo mode)
{
    if (mode == m_SinglePassStereo)
        return;
    // Mode 1 draws once per eye with its own viewport, while mode 2 doubles the instances in
    // DrawBuffers and needs nothing set here. Leaving mode 1 selects no eye and brings back the
    // ordinary viewport.
    if (mode == 1)
        EnterSideBySideStereo();
    else if (m_SinglePassStereo == 1)
    {
        m_EyeSelector = 2;
        ApplyViewport();
    }
    m_SinglePassStereo = mode;
}

RectInt D3D11GfxDevice::GetStereoViewport(StereoscopicEye eye)
{
    return eye >= 0 && eye <= 1 ? m_EyeViewports[eye] : RectInt();
}

// ---------------------------------------------------------------------------------------------
// Textures

void D3D11GfxDevice::UnbindTexture(TextureID texture)
{
    const int32_t id = static_cast<int32_t>(texture);
    // Stage 0 is left out because SetTextures refuses it, so its entries stay -1.
    for (int stage = 1; stage < kShaderTypeCount; ++stage)
        for (int slot = 0; slot < 32; ++slot)
        {
            if (m_BoundTextureIDs[stage][slot] == id)
            {
                // D3D11 will not keep a resource readable by a shader while it is bound for
                // output, so SetD3D11RenderTargets calls this before binding a texture as a
                // target. The uploads and DeleteTexture call it so that no slot still counts the
                // old texture as bound.
                m_Textures.UnbindStageTexture(stage, slot);
                m_BoundTextureIDs[stage][slot] = -1;
            }
            // Sampler slots are recorded by the texture whose settings they carry. Forgetting them
            // makes the next SetTextures bind them afresh, which SetTextureParams depends on.
            if (m_BoundSamplerIDs[stage][slot] == id)
                m_BoundSamplerIDs[stage][slot] = -1;
        }
}

void D3D11GfxDevice::SetTextures(ShaderType stage, int count, const GfxTextureParam* textures)
{
    if (stage < 1 || stage >= kShaderTypeCount || textures == nullptr)
        return;
    // The proxy is replaced by the surface behind it, so that target0 is the resource really being
    // drawn to; it goes to BindTextureToStage along with each texture.
    D3D11ColorSurface* rt0 = static_cast<D3D11ColorSurface*>(gTargets.colors[0]);
    if (rt0 == m_ColorProxy)
        rt0 = gTargets.actualBackBufferColor;
    ID3D11Resource* target0 = rt0 ? rt0->texture : nullptr;
    for (int i = 0; i < count; ++i)
    {
        const GfxTextureParam& p = textures[i];
        // Slots come from shader data: anything outside the 32-entry tables is refused.
        if (p.textureIndex < 0 || p.textureIndex >= 32 || p.samplerIndex >= 32)
        {
            ErrorString(Format("d3d11: texture binding to slot %d (sampler %d) is outside the 32 slots", p.textureIndex, p.samplerIndex));
            continue;
        }
        const int32_t id = static_cast<int32_t>(p.textureID);
        const int t = p.textureIndex, s = p.samplerIndex;
        // Skipped when both the texture slot and the sampler slot already hold this texture. A
        // negative sampler index means no sampler, and such an entry is bound every time.
        if (id == m_BoundTextureIDs[stage][t] && s >= 0 && id == m_BoundSamplerIDs[stage][s])
            continue;
        // A failed bind is recorded as 0, so a later request for a nonzero texture is tried again
        // instead of being taken as done.
        if (m_Textures.BindTextureToStage(stage, t, s, p.textureID, target0))
        {
            m_BoundTextureIDs[stage][t] = id;
            if (s >= 0)
                m_BoundSamplerIDs[stage][s] = id;
        }
        else
            m_BoundTextureIDs[stage][t] = 0;
    }
}

void D3D11GfxDevice::SetTextureParams(TextureID texture, TextureDimension, int filter, int wrapU, int, int anisoLevel, bool hasMipMap,
                                      float mipBias, TextureColorSpace, int)
{
    UnbindTexture(texture);
    m_Textures.SetTextureParams(texture, filter, wrapU, anisoLevel, mipBias, hasMipMap, 0);
}

void D3D11GfxDevice::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension)
{
    // The pointer coming in is read as a shader resource view, whereas GetNativeTexturePointer
    // gives out the resource itself, so the two cannot be fed into each other.
    m_Textures.RegisterNativeTexture(texture, reinterpret_cast<ID3D11ShaderResourceView*>(nativeTexture));
}

void D3D11GfxDevice::UnregisterNativeTexture(TextureID texture)
{
    UnbindTexture(texture);
    m_Textures.ForgetTexture(texture);
}

void D3D11GfxDevice::UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* data, int dataSize, int width, int height,
                                     TextureFormat format, int mipCount, uint32_t uploadFlags, TextureUsageMode usage,
                                     TextureColorSpace colorSpace)
{
    UnbindTexture(texture);
    // A negative size becomes 0; cast directly to size_t it would turn into a huge length. The
    // other uploads do the same.
    m_Textures.UploadTexture2D(texture, dim, data, dataSize < 0 ? 0 : static_cast<size_t>(dataSize), width, height, format, mipCount,
                               uploadFlags, usage, colorSpace);
}

void D3D11GfxDevice::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width,
                                            int height, TextureFormat format, TextureColorSpace)
{
    // Leaves the bindings alone, unlike the full uploads.
    m_Textures.UploadTextureSubData2D(texture, data, dataSize < 0 ? 0 : static_cast<size_t>(dataSize), mipLevel, x, y, width, height,
                                      format);
}

void D3D11GfxDevice::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                                       TextureFormat format, int mipCount, uint32_t, TextureColorSpace colorSpace)
{
    UnbindTexture(texture);
    m_Textures.UploadTextureCube(texture, data, dataSize < 0 ? 0 : static_cast<size_t>(dataSize),
                                 faceDataSize < 0 ? 0 : static_cast<size_t>(faceDataSize), size, format, mipCount, colorSpace);
}

void D3D11GfxDevice::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                                     TextureFormat format, int mipCount, uint32_t)
{
    UnbindTexture(texture);
    m_Textures.UploadTexture3D(texture, data, dataSize < 0 ? 0 : static_cast<size_t>(dataSize), width, height, depth, format, mipCount);
}

void D3D11GfxDevice::UploadTexture2DArray(TextureID texture, const uint8_t* data, int dataSize, int elementSize, int width, int height,
                                          int depth, TextureFormat format, int mipCount, uint32_t, TextureColorSpace colorSpace)
{
    UnbindTexture(texture);
    m_Textures.UploadTexture2DArray(texture, data, dataSize < 0 ? 0 : static_cast<size_t>(dataSize),
                                    elementSize < 0 ? 0 : static_cast<size_t>(elementSize), width, height, depth, format, mipCount,
                                    colorSpace);
}

void D3D11GfxDevice::DeleteTexture(TextureID texture)
{
    // Unbinding comes first, so that no slot keeps an ID that a later texture might reuse and then
    // be wrongly taken as already bound.
    UnbindTexture(texture);
    m_Textures.DeleteTexture(texture);
}

SparseTextureInfo D3D11GfxDevice::CreateSparseTexture(TextureID texture, int width, int height, TextureFormat format, int mipCount,
                                                      TextureColorSpace colorSpace)
{
    return m_Textures.CreateSparseTexture(texture, width, height, format, mipCount, colorSpace);
}

void D3D11GfxDevice::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize,
                                             int rowPitch)
{
    m_Textures.UploadSparseTextureTile(texture, tileX, tileY, mip, data, dataSize, rowPitch);
}

intptr_t D3D11GfxDevice::GetNativeTexturePointer(TextureID texture)
{
    D3D11TextureRecord* record = m_Textures.FindTexture(texture);
    return record ? reinterpret_cast<intptr_t>(record->resource) : 0;
}

void* D3D11GfxDevice::GetNativeGfxDevice()
{
    return GetD3D11Device();
}

// ---------------------------------------------------------------------------------------------
// Drawing

void D3D11GfxDevice::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                                 int rangeCount, VertexDeclaration* declaration, const ChannelAssigns&)
{
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    if (context == nullptr || ranges == nullptr)
        return;
    // The vertex streams, the index buffer (16-bit indices) and the declaration's layout for the
    // active vertex program's inputs, each set only when it changed.
    if (streamCount > kMaxVertexStreamSources)
        streamCount = kMaxVertexStreamSources;
    // Runs over all slots, not just the streams given, so that buffers left by an earlier draw
    // with more streams are removed.
    for (int i = 0; i < kMaxVertexStreamSources; ++i)
    {
        ID3D11Buffer* buffer = i < streamCount && streams && streams[i].buffer ? static_cast<D3D11GfxBuffer*>(streams[i].buffer)->buffer : nullptr;
        const UINT stride = i < streamCount && streams ? streams[i].stride : 0;
        if (buffer != m_CurrentVertexBuffers[i] || stride != m_CurrentStrides[i])
        {
            const UINT offset = 0;
            context->IASetVertexBuffers(static_cast<UINT>(i), 1, &buffer, &stride, &offset);
            m_CurrentVertexBuffers[i] = buffer;
            m_CurrentStrides[i] = stride;
        }
    }
    ID3D11Buffer* indices = indexBuffer ? static_cast<D3D11GfxBuffer*>(indexBuffer)->buffer : nullptr;
    if (indices != m_CurrentIndexBuffer)
    {
        // Offset 0 is fixed here; each range gives its own start through firstIndexByte.
        context->IASetIndexBuffer(indices, static_cast<DXGI_FORMAT>(57), 0);
        m_CurrentIndexBuffer = indices;
    }
    ID3D11InputLayout* layout =
        m_InputLayouts.GetInputLayout(reinterpret_cast<D3D11VertexDeclaration*>(declaration), m_ActiveVSInputSignature, false, 0);
    // The layout depends on both the vertex declaration and the active vertex program's input
    // signature, so a change of program alone can bring a new one.
    if (layout != m_CurrentInputLayout)
    {
        context->IASetInputLayout(layout);
        m_CurrentInputLayout = layout;
    }
    // Runs once for the whole call, after the buffers and layout are set and before the first
    // range. All ranges share the state it prepares.
    BeforeDrawCall();
    auto drawRanges = [&]() {
        for (int i = 0; i < rangeCount; ++i)
        {
            const DrawBuffersRange& range = ranges[i];
            const D3D11_PRIMITIVE_TOPOLOGY topology = Topology(range.topology, false);
            if (topology == D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED)
                continue;
            if (topology != m_CurrentTopology)
            {
                context->IASetPrimitiveTopology(topology);
                m_CurrentTopology = topology;
            }
            // A count of 0 means one plain instance. Stereo mode 2 draws each instance once per
            // eye, so 3 becomes 6 and 0 becomes 2.
            UINT instances = range.instanceCount == 0 ? 1 : range.instanceCount;
            if (m_SinglePassStereo == 2)
                instances *= 2;
            const bool indexed = range.indexCount != 0;
            if (instances == 1)
            {
                // The start is given in bytes and indices are 16 bits wide, so byte 12 is index 6.
                if (indexed)
                    context->DrawIndexed(range.indexCount, range.firstIndexByte / 2, static_cast<int32_t>(range.baseVertex));
                else
                    context->Draw(range.vertexCount, range.firstVertex);
            }
            else if (indexed)
                context->DrawIndexedInstanced(range.indexCount, instances, range.firstIndexByte / 2, static_cast<int32_t>(range.baseVertex), 0);
            else
                context->DrawInstanced(range.vertexCount, instances, range.firstVertex, 0);
            // Two instances of 36 triangle indices add one call and 2 * 12 = 24 triangles. The
            // first range also adds a batch, so stereo mode 1 counts a batch for each eye drawn.
            if (m_Stats.running)
            {
                const uint32_t primitives = PrimitiveCount(range.topology, indexed ? range.indexCount : range.vertexCount);
                ++m_Stats.drawCalls.calls;
                m_Stats.drawCalls.triangles += static_cast<int32_t>(instances * primitives);
                m_Stats.drawCalls.vertices += static_cast<int32_t>(instances * range.vertexCount);
                if (i == 0)
                    ++m_Stats.drawCalls.batches;
            }
        }
    };
    if (m_SinglePassStereo != 1)
    {
        drawRanges();
        return;
    }
    // The selected eye is drawn first and the selector is left on whichever eye came last. With
    // both eyes active, one call draws left then right and the next right then left, which takes
    // one switch per call instead of two.
    const int currentBit = m_EyeSelector == 0 ? 1 : 2;
    if (m_ActiveEyeMask & currentBit)
        drawRanges();
    // 3 - currentBit is the other eye's bit: 2 when the current one is 1, and 1 when it is 2. If
    // that eye is masked out, no switch takes place.
    if (m_ActiveEyeMask & (3 - currentBit))
    {
        SwitchStereoEye();
        drawRanges();
    }
}

void D3D11GfxDevice::DrawProcedural(GfxPrimitiveType type, int vertexCount, int instanceCount)
{
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    if (context == nullptr || vertexCount <= 0)
        return;
    // The vertices come from the shader, not from a buffer, so stream 0 is emptied. The mirrors
    // are updated with it, or the next DrawBuffers could take the old buffer as still bound.
    ID3D11Buffer* none = nullptr;
    UINT zero = 0;
    context->IASetVertexBuffers(0, 1, &none, &zero, &zero);
    m_CurrentVertexBuffers[0] = nullptr;
    m_CurrentStrides[0] = 0;
    BeforeDrawCall();
    // Set after BeforeDrawCall, so that whatever layout was bound before it, the draw runs without
    // one.
    context->IASetInputLayout(nullptr);
    m_CurrentInputLayout = nullptr;
    const D3D11_PRIMITIVE_TOPOLOGY topology = Topology(type, false);
    if (topology == D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED)
        return;
    if (topology != m_CurrentTopology)
    {
        context->IASetPrimitiveTopology(topology);
        m_CurrentTopology = topology;
    }
    if (instanceCount < 2)
        context->Draw(static_cast<UINT>(vertexCount), 0);
    else
        context->DrawInstanced(static_cast<UINT>(vertexCount), static_cast<UINT>(instanceCount), 0, 0);
}

void D3D11GfxDevice::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    if (context == nullptr)
        return;
    // A changed sRGB setting calls for other views of the same targets, so they are bound again
    // first; otherwise the clear colour would go through views of the old kind.
    if (m_SRGBWrite != m_AppliedSRGBWrite)
        ApplyPendingSRGB();
    // Flag 1 clears colour, 2 depth and 4 stencil, so 7 clears everything. Slots without a view
    // are passed over.
    if (clearFlags & 1)
    {
        const float rgba[4] = {color.r, color.g, color.b, color.a};
        for (int i = 0; i < gTargets.viewCount; ++i)
            if (gTargets.views[i])
                context->ClearRenderTargetView(gTargets.views[i], rgba);
    }
    UINT depthFlags = ((clearFlags & 2) ? D3D11_CLEAR_DEPTH : 0u) | ((clearFlags & 4) ? D3D11_CLEAR_STENCIL : 0u);
    if (depthFlags && gTargets.activeDepthView)
        context->ClearDepthStencilView(gTargets.activeDepthView, depthFlags, depth, static_cast<uint8_t>(stencil));
}

// ---------------------------------------------------------------------------------------------
// Render targets

void D3D11GfxDevice::ApplyPendingSRGB()
{
    // Marked as applied before binding, and the bind is forced so that it goes ahead with the same
    // surfaces as before.
    m_AppliedSRGBWrite = m_SRGBWrite;
    SetD3D11RenderTargets(gTargets.colorCount, gTargets.colors, gTargets.depth, gTargets.mip, gTargets.face, gTargets.slice, true);
}

void D3D11GfxDevice::SetD3D11RenderTargets(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depthSurface, int mip,
                                           CubemapFace face, int slice, bool force)
{
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    if (context == nullptr)
        return;
    if (count > 8)
        count = 8;
    const bool sRGB = m_SRGBWrite;
    // Repeating the same binding is dropped. Random-write slots are not part of the comparison,
    // which is why ClearRandomWriteTargets passes force.
    if (!force && count == gTargets.colorCount && sRGB == gTargets.sRGB && depthSurface == gTargets.depth && face == gTargets.face &&
        mip == gTargets.mip && slice == gTargets.slice)
    {
        bool same = true;
        for (int i = 0; i < count && same; ++i)
            same = colors[i] == gTargets.colors[i];
        if (same)
            return;
    }
    RenderSurfaceBase* color0 = count > 0 ? colors[0] : nullptr;
    const bool backBuffer = color0 && color0->backBuffer;
    D3D11ColorSurface* actualColor0 = static_cast<D3D11ColorSurface*>(color0);
    // The proxy stands for the real back buffer and is replaced by it here. The other branch
    // counts a target change for surfaces outside the back buffer.
    if (backBuffer && color0 == m_ColorProxy)
        actualColor0 = gTargets.actualBackBufferColor;
    else if (color0 && !backBuffer && m_Stats.running)
        ++m_Stats.stateChanges.renderTargetChanges;
    D3D11DepthSurface* depth = static_cast<D3D11DepthSurface*>(depthSurface);
    if (depth && depth->backBuffer && depthSurface == m_DepthProxy)
        depth = gTargets.actualBackBufferDepth;

    RenderSurfaceBase* previous[8];
    const int previousCount = gTargets.colorCount;
    std::memcpy(previous, gTargets.colors, sizeof(previous));
    // If the proxy has no real surface behind it, or no colour is given, nothing is bound and the
    // recorded views stay as they were, while the engine-side record below is still updated.
    if (actualColor0 != nullptr)
    {
        if (depth && depth->textureID)
            UnbindTexture(depth->textureID);
        ID3D11RenderTargetView* views[8] = {};
        // -1 stands for no particular face and uses face 0 in the view key.
        const int clampedFace = face < 0 ? 0 : face > 5 ? 5 : face;
        for (int i = 0; i < count; ++i)
        {
            D3D11ColorSurface* surface = i == 0 ? actualColor0 : static_cast<D3D11ColorSurface*>(colors[i]);
            if (surface == nullptr)
                continue;
            if (surface->textureID)
                UnbindTexture(surface->textureID);
            // Key layout: face in bits 0 to 2, the linear flag in bit 3, mip from bit 4 and slice
            // from bit 8, so mip must stay below 16. Slice 2, mip 1, linear, face 3 gives 512 + 16
            // + 8 + 3 = 539. Each combination has its own view.
            const uint32_t key = (static_cast<uint32_t>(slice & 65535) << 8) | (static_cast<uint32_t>(mip) << 4) | (sRGB ? 0u : 8u) |
                                 static_cast<uint32_t>(clampedFace);
            views[i] = FindSurfaceView(*surface, key);
        }
        ID3D11DepthStencilView* depthView = depth ? depth->depthView : nullptr;
        // Random-write views share the output slots with colour targets and have to start after
        // them: with one target and a watermark of 3, slots 1 to 3 are bound. Entries below the
        // target count are not used. The watermark is -1 when none is set, which leads to the
        // plain call.
        if (m_RandomWriteWatermark >= count)
        {
            ID3D11UnorderedAccessView* unordered[8] = {};
            UINT counts[8];
            for (int slot = count; slot <= m_RandomWriteWatermark; ++slot)
            {
                // All bits set tells D3D11 to keep the hidden counter of an append or consume
                // buffer as it is.
                counts[slot - count] = 0xFFFFFFFFu;
                if (m_RandomWriteTextures[slot] != 0)
                {
                    if (D3D11TextureRecord* record = m_Textures.FindTexture(m_RandomWriteTextures[slot]))
                        unordered[slot - count] = record->unorderedView;
                }
                else if (D3D11ComputeBufferRecord* buffer = m_Textures.FindComputeBuffer(m_RandomWriteBuffers[slot]))
                    unordered[slot - count] = buffer->unorderedView;
            }
            context->OMSetRenderTargetsAndUnorderedAccessViews(static_cast<UINT>(count), views, depthView, static_cast<UINT>(count),
                                                               static_cast<UINT>(m_RandomWriteWatermark - count + 1), unordered, counts);
        }
        else
            context->OMSetRenderTargets(static_cast<UINT>(count), views, depthView);
        std::memcpy(gTargets.views, views, sizeof(views));
        gTargets.viewCount = count;
        gTargets.activeDepth = depth;
        gTargets.activeDepthView = depthView;
    }
    // Surfaces that stop being targets get their automatic mips.
    for (int i = 0; i < previousCount; ++i)
    {
        D3D11ColorSurface* old = static_cast<D3D11ColorSurface*>(previous[i]);
        if (old == nullptr || old->backBuffer || !(old->flags & kD3D11SurfaceMipMaps) || !(old->flags & kD3D11SurfaceAutoMips) ||
            old->mipView == nullptr)
            continue;
        // A surface that stays in the new list is still being drawn to, so its mips wait until it
        // leaves.
        bool stillBound = false;
        for (int j = 0; j < count; ++j)
            stillBound |= colors[j] == old;
        if (!stillBound)
            context->GenerateMips(old->mipView);
    }
    for (int i = 0; i < 8; ++i)
        gTargets.colors[i] = i < count ? colors[i] : nullptr;
    gTargets.colorCount = count;
    gTargets.face = face;
    gTargets.depth = depthSurface;
    gTargets.mip = mip;
    gTargets.slice = slice;
    gTargets.sRGB = sRGB;
    // A real back-buffer surface was passed in directly. It becomes what the proxies stand for,
    // and the proxies are recorded in its place, so code asking for the active surfaces gets the
    // same two objects whichever display is in use.
    if (backBuffer && color0 != m_ColorProxy)
    {
        gTargets.actualBackBufferColor = static_cast<D3D11ColorSurface*>(color0);
        gTargets.actualBackBufferDepth = static_cast<D3D11DepthSurface*>(depthSurface);
        gTargets.colors[0] = m_ColorProxy;
        gTargets.depth = m_DepthProxy;
    }
}

void D3D11GfxDevice::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    SetD3D11RenderTargets(setup.colorCount, setup.color, setup.depth, setup.mipLevel, setup.cubemapFace, setup.depthSlice, false);
    // New targets in stereo mode 1 start again with the left eye in its viewport.
    if (m_SinglePassStereo == 1)
        EnterSideBySideStereo();
}

RenderSurfaceHandle D3D11GfxDevice::GetActiveRenderColorSurface(int index)
{
    // Gives the recorded surface, so the back buffer comes out as its proxy. An index outside 0 to
    // 7 gives an empty handle.
    return RenderSurfaceHandle(index >= 0 && index < 8 ? gTargets.colors[index] : nullptr);
}

RenderSurfaceHandle D3D11GfxDevice::GetActiveRenderDepthSurface()
{
    return RenderSurfaceHandle(gTargets.depth);
}

int D3D11GfxDevice::GetActiveRenderTargetCount()
{
    return gTargets.colorCount;
}

void D3D11GfxDevice::SetBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // The proxies stay the engine's back buffer; the surfaces given become what they stand for.
    if (color)
        gTargets.actualBackBufferColor = static_cast<D3D11ColorSurface*>(color);
    if (depth)
        gTargets.actualBackBufferDepth = static_cast<D3D11DepthSurface*>(depth);
}

int D3D11GfxDevice::RenderSurfaceStructMemorySize(bool colorSurface)
{
    return colorSurface ? static_cast<int>(sizeof(D3D11ColorSurface)) : static_cast<int>(sizeof(D3D11DepthSurface));
}

RenderSurfaceBase* D3D11GfxDevice::AllocRenderSurface(bool colorSurface)
{
    RenderSurfaceBase* surface = GfxDevice::AllocRenderSurface(colorSurface);
    surface->dim = kTexDim2D;
    // Marks the record as owner of its view array, which DeallocRenderSurface checks before
    // freeing it.
    if (colorSurface)
        static_cast<D3D11ColorSurface*>(surface)->ownsViews = 1;
    return surface;
}

void D3D11GfxDevice::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface && surface->colorSurface)
    {
        D3D11ColorSurface* color = static_cast<D3D11ColorSurface*>(surface);
        // Frees the array alone; references held by the views in it are not dropped here, so they
        // have to be released beforehand.
        if (color->ownsViews && color->views)
            QORVA_FREE(kMemDynamicArray, color->views);
        color->views = nullptr;
    }
    GfxDevice::DeallocRenderSurface(surface);
}

void D3D11GfxDevice::AliasRenderSurfacePlatform(RenderSurfaceBase* destination, RenderSurfaceBase* source)
{
    if (destination == nullptr || source == nullptr)
        return;
    // The proxies do not hold the back buffer's objects themselves, so the real surface behind
    // them is copied.
    if (source == m_ColorProxy && gTargets.actualBackBufferColor)
        source = gTargets.actualBackBufferColor;
    else if (source == m_DepthProxy && gTargets.actualBackBufferDepth)
        source = gTargets.actualBackBufferDepth;
    // A copy takes its own references to the objects, so that destroying either record is safe.
    auto hold = [](D3D11RenderSurface& s) {
        if (s.texture) s.texture->AddRef();
        if (s.shaderView) s.shaderView->AddRef();
        if (s.mipView) s.mipView->AddRef();
        if (s.unorderedView) s.unorderedView->AddRef();
    };
    if (destination->colorSurface && source->colorSurface)
    {
        D3D11ColorSurface* to = static_cast<D3D11ColorSurface*>(destination);
        const D3D11ColorSurface* from = static_cast<const D3D11ColorSurface*>(source);
        // The destination's old objects are released before the copy overwrites the pointers to
        // them, which would otherwise leak.
        ReleaseSurfaceViews(*to);
        ReleaseSurfaceObjects(*to);
        // Copies just the part shared by both kinds of surface. Copying the whole colour record
        // would leave both pointing at one view array, which each would then free.
        std::memcpy(static_cast<D3D11RenderSurface*>(to), static_cast<const D3D11RenderSurface*>(from), sizeof(D3D11RenderSurface));
        to->format = from->format;
        hold(*to);
        if (from->viewCount > 0)
        {
            to->views = static_cast<D3D11SurfaceView*>(QORVA_MALLOC(kMemDynamicArray, sizeof(D3D11SurfaceView) * from->viewCount));
            std::memcpy(to->views, from->views, sizeof(D3D11SurfaceView) * from->viewCount);
            to->viewCount = to->viewCapacity = from->viewCount;
            // The array is new but the views in it are shared, so each gets a reference of its
            // own.
            for (int i = 0; i < to->viewCount; ++i)
                if (to->views[i].view)
                    to->views[i].view->AddRef();
        }
    }
    else if (!destination->colorSurface && !source->colorSurface)
    {
        D3D11DepthSurface* to = static_cast<D3D11DepthSurface*>(destination);
        SafeRelease(to->depthView);
        ReleaseSurfaceObjects(*to);
        // A depth surface has no view array, so the whole record can be copied; the references are
        // then taken on the copied pointers, depthView included.
        std::memcpy(destination, source, sizeof(D3D11DepthSurface));
        hold(*to);
        if (to->depthView)
            to->depthView->AddRef();
    }
}

bool D3D11GfxDevice::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, RenderTextureFormat format)
{
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    // The range test has to stand before the lookup, as format indexes the capability table.
    if (!caps.hasRenderToTexture || format < 0 || format >= kRenderTextureFormatCount || !caps.supportsRenderTextureFormat[format])
        return false;
    D3D11ColorSurface* color = static_cast<D3D11ColorSurface*>(surface);
    color->format = format;
    return CreateRenderColorSurfaceD3D11(*color, m_Textures);
}

bool D3D11GfxDevice::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat format)
{
    if (!GetGraphicsCapabilities().hasRenderToTexture)
        return false;
    D3D11DepthSurface* depth = static_cast<D3D11DepthSurface*>(surface);
    depth->depthFormat = format;
    return CreateRenderDepthSurfaceD3D11(*depth, m_Textures, (surface->flags & kD3D11SurfaceNoDepthBinding) != 0);
}

void D3D11GfxDevice::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // Cleared before the fallback bind below, so that the proxies cannot lead back to the surface
    // being destroyed.
    if (surface == gTargets.actualBackBufferColor)
        gTargets.actualBackBufferColor = nullptr;
    if (surface == gTargets.actualBackBufferDepth)
        gTargets.actualBackBufferDepth = nullptr;
    bool bound = surface == gTargets.depth;
    for (int i = 0; i < gTargets.colorCount; ++i)
        bound |= gTargets.colors[i] == surface;
    if (bound)
    {
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to backbuffer.");
        RenderSurfaceBase* color = m_ColorProxy;
        // Has to happen before the objects are released, since the binding borrows their views. It
        // may also generate mips for the outgoing surface, which needs its texture and mip view
        // alive.
        SetD3D11RenderTargets(1, &color, m_DepthProxy, 0, -1, 0, false);
    }
    if (surface->textureID != 0)
    {
        UnbindTexture(surface->textureID);
        // Shader slots are cleared first, then the ID is forgotten, so nothing can look up the
        // surface's texture through it while its objects are released.
        m_Textures.ForgetTexture(surface->textureID);
    }
    if (surface->colorSurface)
    {
        D3D11ColorSurface* color = static_cast<D3D11ColorSurface*>(surface);
        ReleaseVREyeTextureD3D11(*color, GetD3D11Device());
        ResetSurfaceRecord(*color);
    }
    else
    {
        D3D11DepthSurface* depth = static_cast<D3D11DepthSurface*>(surface);
        SafeRelease(depth->depthView);
        ReleaseSurfaceObjects(*depth);
        depth->depthFormat = 0;
        depth->dim = kTexDim2D;
        depth->samples = 1;
    }
}

void D3D11GfxDevice::ResolveColorSurface(RenderSurfaceHandle sourceHandle, RenderSurfaceHandle destinationHandle)
{
    D3D11ColorSurface* source = static_cast<D3D11ColorSurface*>(sourceHandle.object);
    D3D11ColorSurface* destination = static_cast<D3D11ColorSurface*>(destinationHandle.object);
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    if (source == nullptr || destination == nullptr || context == nullptr)
        return;
    if (!source->colorSurface || !destination->colorSurface)
        return WarningString("RenderTexture: Resolving non-color surfaces.");
    if (source->dim != destination->dim)
        return WarningString("RenderTexture: Resolving surfaces of different types.");
    if (source->format != destination->format)
        return WarningString("RenderTexture: Resolving surfaces of different formats.");
    if (source->width != destination->width || source->height != destination->height)
        return WarningString("RenderTexture: Resolving surfaces of different sizes.");
    if (source->texture == nullptr || destination->texture == nullptr)
        return;
    // Neither side is multisampled, so there is nothing to resolve. CopyResource takes all mip
    // levels along, so this path generates none.
    if (source->samples <= 1 && destination->samples <= 1)
    {
        context->CopyResource(destination->texture, source->texture);
        return;
    }
    // Resolves the top level of the first slice. The format is named because the resolve needs a
    // typed one, which a typeless texture does not carry.
    context->ResolveSubresource(destination->texture, 0, source->texture, 0, D3D11ColorFormatForRenderTextureFormat(destination->format, false));
    // The lower mips still hold the old picture after the resolve and are rebuilt from the new top
    // level.
    if ((destination->flags & kD3D11SurfaceMipMaps) && (destination->flags & kD3D11SurfaceAutoMips) && destination->mipView)
        context->GenerateMips(destination->mipView);
}

// ---------------------------------------------------------------------------------------------
// Frames and presentation

void D3D11GfxDevice::QueueFrameQuery()
{
    ID3D11Device* device = GetD3D11Device();
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    // A negative limit turns frame pacing off altogether.
    if (device == nullptr || context == nullptr || m_MaxBufferedFrames < 0)
        return;
    D3D11_QUERY_DESC desc{D3D11_QUERY_EVENT, 0};
    ID3D11Query* query = nullptr;
    if (device->CreateQuery(&desc, &query) >= 0 && query)
    {
        // An event query has no Begin; it signals once the GPU has finished everything issued
        // before this End.
        context->End(query);
        m_FrameQueries.push_back(query);
    }
    // With a limit of 2, the third query makes the CPU wait for the first, so it runs at most
    // about two frames ahead. A limit of 0 waits for the query just issued.
    while (static_cast<int>(m_FrameQueries.size()) > m_MaxBufferedFrames)
    {
        ID3D11Query* oldest = m_FrameQueries.front();
        // Gives up after 1000 polls of at least about a millisecond, so a stuck GPU cannot hang
        // the thread. Flags of 0 let GetData flush pending commands, without which the event might
        // not be reached. An error code also ends the wait.
        for (int poll = 0; poll < 1000 && context->GetData(oldest, nullptr, 0, 0) == S_FALSE; ++poll)
            Sleep(1);
        oldest->Release();
        m_FrameQueries.pop_front();
    }
}

void D3D11GfxDevice::PresentFrame()
{
    PresentD3D11Frame(*this);
    // Moves to the next GPU after each frame: with 2 GPUs the index runs 0, 1, 0. The count is at
    // least 1, so the division is defined.
    m_ActiveGPUIndex = (m_ActiveGPUIndex + 1) % m_GPUCount;
}

void D3D11GfxDevice::Flush()
{
    if (ID3D11DeviceContext* context = GetD3D11DeviceContext())
        context->Flush();
}

void D3D11GfxDevice::FinishRendering()
{
    // Submits the queued commands but does not wait for the GPU to finish them.
    Flush();
}

void D3D11GfxDevice::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    if (index < 0 || index >= 8)
    {
        ErrorString(Format("d3d11: random-write target slot %d is outside the 8 slots", index));
        return;
    }
    // A slot holds a texture or a buffer, with 0 meaning empty, so setting one clears the other.
    // Nothing is bound here: the slots reach the context when SetD3D11RenderTargets next binds.
    m_RandomWriteTextures[index] = texture;
    m_RandomWriteBuffers[index] = 0;
    // The highest slot in use. It just grows until ClearRandomWriteTargets, so gaps below it are
    // bound as null views.
    if (index > m_RandomWriteWatermark)
        m_RandomWriteWatermark = index;
}

void D3D11GfxDevice::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    if (index < 0 || index >= 8)
    {
        ErrorString(Format("d3d11: random-write target slot %d is outside the 8 slots", index));
        return;
    }
    m_RandomWriteBuffers[index] = buffer;
    m_RandomWriteTextures[index] = 0;
    if (index > m_RandomWriteWatermark)
        m_RandomWriteWatermark = index;
}

void D3D11GfxDevice::ClearRandomWriteTargets()
{
    // Remembered before the reset, so that the targets are bound again just when random-write
    // views may still be on the context. With the watermark at -1 the forced bind takes the plain
    // path, which removes them.
    const bool had = m_RandomWriteWatermark != -1;
    m_RandomWriteWatermark = -1;
    std::memset(m_RandomWriteTextures, 0, sizeof(m_RandomWriteTextures));
    std::memset(m_RandomWriteBuffers, 0, sizeof(m_RandomWriteBuffers));
    if (had)
        SetD3D11RenderTargets(gTargets.colorCount, gTargets.colors, gTargets.depth, gTargets.mip, gTargets.face, gTargets.slice, true);
}

bool D3D11GfxDevice::ActivateDisplay(int displayIndex)
{
    return CreateDisplaySwapChain(*this, displayIndex);
}

bool D3D11GfxDevice::SetActiveDisplay(int displayIndex)
{
    // Set before SetViewport runs below, which uses it to find the height for flipping.
    m_ActiveDisplay = displayIndex;
    const D3D11DisplaySwapChain* display = GetDisplaySwapChain(displayIndex);
    // Display 0 is the main back buffer and succeeds through its own path. Any other display needs
    // a swap chain with a window, or the call returns false without changing the targets.
    if (displayIndex == 0 || display == nullptr || display->window == nullptr)
    {
        if (displayIndex == 0)
            ActivateD3D11BackBuffer(*this, 0);
        return displayIndex == 0;
    }
    RenderSurfaceBase* color = display->color;
    SetD3D11RenderTargets(1, &color, display->depth, 0, -1, 0, false);
    // The viewport is set after the targets because SetViewport decides on flipping by looking at
    // the target bound at that moment.
    SetViewport(RectInt(0, 0, display->width, display->height));
    GfxDevice::SetInvertProjectionMatrix(false);
    return true;
}

D3D11BoundColor GetD3D11BoundColor()
{
    D3D11BoundColor bound{};
    RenderSurfaceBase* color0 = gTargets.colorCount > 0 ? gTargets.colors[0] : nullptr;
    bound.surface = static_cast<D3D11ColorSurface*>(color0);
    // The surface field holds the real back buffer in place of the proxy, while the colors array
    // copied below keeps the proxies as recorded. That lets a caller hand the list back to
    // SetD3D11RenderTargets.
    if (color0 && gDevice && color0 == gDevice->GetColorProxy())
        bound.surface = gTargets.actualBackBufferColor;
    bound.view = gTargets.viewCount > 0 ? gTargets.views[0] : nullptr;
    bound.face = gTargets.face;
    bound.mip = gTargets.mip;
    bound.slice = gTargets.slice;
    bound.colorCount = gTargets.colorCount;
    std::memcpy(bound.colors, gTargets.colors, sizeof(bound.colors));
    bound.depth = gTargets.depth;
    return bound;
}

// ---------------------------------------------------------------------------------------------
// The factory

GfxDevice* D3D11CreateGfxDevice()
{
    // The D3D device has to exist first, because filling the capabilities and constructing the
    // device object come after it. On failure nothing has been allocated here and null is
    // returned.
    if (!CreateD3D11Device())
        return nullptr;
    FillD3D11Capabilities(GetGraphicsCapabilities());
    return QORVA_NEW(D3D11GfxDevice, kMemGfxDevice)();
}
