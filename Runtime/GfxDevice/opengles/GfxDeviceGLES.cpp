/*
 * Drives a GL core or ES context on Windows for the engine: it creates and activates contexts,
 * applies render state, and clears, downscales and presents frames. State descriptions are
 * interned into shared objects, and the Apply methods compare the new object with the current one
 * in m_State to send GL just the differences. This works while m_State matches the context, so
 * whatever changes GL behind its back, such as a context switch or a plug-in, must be followed by
 * a reset of these records. Init has to succeed before the drawing calls are used, and the
 * destructor needs the context current to release GL objects.
 */
#include "GfxDevice/opengles/GfxDeviceGLES.h"

#include "GfxDevice/opengles/DataBufferGLES.h"
#include "GfxDevice/GenericDynamicVBO.h"
#include "GfxDevice/opengles/GpuProgramGLES.h"
#include "GfxDevice/opengles/GraphicsCapsGLES.h"

#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/PluginDeviceEvents.h"
#include "GfxDevice/PluginAPI/QorvaPluginInterfaces.h"
#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Log/Log.h"
#include "GfxDevice/Formats/Image.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Platform/Windows/SystemErrorMessage.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"
#include "GfxDevice/DisplayTable.h"
#include "GfxDevice/opengl/GLContext.h"
#include "GfxDevice/opengl/GLDisplayWindows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Indexed by context level: 0 is unspecified, 1 to 4 are the ES levels, 5 is the legacy context
// and 6 to 13 run from GL 3.2 to 4.5. The clamped table below must keep the same order.
const char* const kLevelNames[14] = {" <OpenGL>",        " <OpenGL ES 2.0>", " <OpenGL ES 3.0>", " <OpenGL ES 3.1>",
                                     " <OpenGL ES 3.1 AEP>", " <OpenGL 2.1 (deprecated)>", " <OpenGL 3.2>",
                                     " <OpenGL 3.3>",    " <OpenGL 4.0>",    " <OpenGL 4.1>",    " <OpenGL 4.2>",
                                     " <OpenGL 4.3>",    " <OpenGL 4.4>",    " <OpenGL 4.5>"};
const char* const kClampedLevelNames[14] = {
    " <OpenGL>",           " <OpenGL ES 2.0 (no extensions)>", " <OpenGL ES 3.0 (no extensions)>",
    " <OpenGL ES 3.1 (no extensions)>", " <OpenGL ES 3.1 AEP (no extensions)>", " <OpenGL 2.1 (deprecated)>",
    " <OpenGL 3.2 (no extensions)>", " <OpenGL 3.3 (no extensions)>", " <OpenGL 4.0 (no extensions)>",
    " <OpenGL 4.1 (no extensions)>", " <OpenGL 4.2 (no extensions)>", " <OpenGL 4.3 (no extensions)>",
    " <OpenGL 4.4 (no extensions)>", " <OpenGL 4.5 (no extensions)>"};

// Levels 1 and 2 to 4 give the two ES renderers; everything else, 0 included, counts as GL core.
GfxDeviceRenderer RendererOfLevel(int level)
{
    if (level == 1)
        return kGfxRendererOpenGLES20;
    if (level >= 2 && level <= 4)
        return kGfxRendererOpenGLES3x;
    return kGfxRendererOpenGLCore;
}

// A blend state writes nothing when its factors are one and zero for colour and alpha.
bool IsBlendDisabled(const DeviceBlendStateGLES* s)
{
    return s->srcColor == GL_ONE && s->dstColor == GL_ZERO && s->srcAlpha == GL_ONE && s->dstAlpha == GL_ZERO;
}
}  // namespace

const char* GetGLContextLevelName(int level)
{
    // Out-of-range levels fall back to entry 0, so the result is a valid string for whatever
    // number comes in.
    if (level < 0 || level > 13)
        level = 0;
    return HasARGV("force-clamped") ? kClampedLevelNames[level] : kLevelNames[level];
}

// The caches own the state objects. The current and default pointers in the struct point into them
// and so must not be deleted separately.
DeviceStateGLES::~DeviceStateGLES()
{
    for (auto& entry : blendCache)
        QORVA_DELETE(entry.second, kMemGfxDevice);
    for (auto& entry : depthCache)
        QORVA_DELETE(entry.second, kMemGfxDevice);
    for (auto& entry : stencilCache)
        QORVA_DELETE(entry.second, kMemGfxDevice);
    for (auto& entry : rasterCache)
        QORVA_DELETE(entry.second, kMemGfxDevice);
}

GfxDeviceGLES::GfxDeviceGLES()
{
    m_Renderer = kGfxRendererOpenGLCore;
}

GfxDeviceGLES::~GfxDeviceGLES()
{
    // A device whose Init failed skips the release of GL resources and goes straight to the master
    // context below.
    if (m_Initialised)
    {
        // GL deletes act on the current context, so the active one is made current on this thread
        // before anything is released.
        if (GraphicsContext* active = GetActiveGraphicsContext(); active != nullptr && !wglMakeCurrent(active->dc, active->context))
            printf_console("GLContext: failed to activate %x: %s\n",
                           static_cast<unsigned>(reinterpret_cast<uintptr_t>(active->context)),
                           FormatSystemErrorMessage(GetLastError()).c_str());
        // Plug-ins hear of the shutdown while the context and the device's resources still exist,
        // so they can release their own.
        InvokeGfxDeviceEventCallbacks(this, m_Renderer, kGfxDeviceEventShutdown);
        ReleaseSharedResources();
        m_BlitProgram.Release(*this);
        m_Skinning.ReleaseSkinningPrograms(m_Api);
        ReleaseComputeResources();
        m_UniformBuffers.Clear();
        DestroyDynamicVBO();
        m_Declarations.Clear();
        // The first element of a frame buffer's key is the context it was made in. Frame buffers
        // are not shared between contexts, and the same name may mean another object here, so
        // those of other contexts are just forgotten.
        for (auto& entry : m_Framebuffers)
            if (entry.first.front() == reinterpret_cast<uintptr_t>(wglGetCurrentContext()))
                m_Api.DeleteFramebuffer(entry.second, 0);
        m_Framebuffers.clear();
        DataBufferPoolGLES::Destroy();
        for (RenderSurfaceBase* surface : {m_BackBufferColor, m_BackBufferDepth})
            if (surface != nullptr)
                DeallocRenderSurface(surface);
        m_BackBufferColor = m_BackBufferDepth = nullptr;
        for (auto& entry : m_ContextStates)
        {
            // Frame buffers and vertex arrays belong to their context; only the current one's can go.
            if (entry.first == wglGetCurrentContext())
            {
                m_Api.DeleteFramebuffer(entry.second.defaultFramebuffer, 0);
                m_Api.DeleteVertexArray(entry.second.defaultVertexArray);
            }
            // Renderbuffers, unlike frame buffers, are of the kind that GL contexts can share, so
            // these are deleted for each recorded context and not just the current one.
            m_Api.DeleteRenderbuffer(entry.second.backColor);
            m_Api.DeleteRenderbuffer(entry.second.backDepth);
        }
        m_ContextStates.clear();
    }
    DestroyMasterGraphicsContext();
    // Cleared just when it still points at this device's API object, so that another device's is
    // left in place and no pointer to a destroyed member remains.
    if (GetCurrentApiGLES() == &m_Api)
        SetCurrentApiGLES(nullptr);
}

// Brings the device up in a fixed order: context, API functions, context state, default state
// objects, back buffer records. On failure it returns false, and CreateGfxDeviceGLES deletes the
// device.
bool GfxDeviceGLES::Init(int level)
{
    SetGLWindowClassName(u"WindowGLClassName");
    const int created = CreateMasterGraphicsContext(level);
    if (created == 0)
        return false;
    // The driver may only give the legacy context: the GL core/ES device cannot draw through it.
    if (created == kGLContextLevelLegacy)
    {
        printf_console("OPENGL LOG: the driver gave no GL core or ES context, only the legacy one\n");
        DestroyMasterGraphicsContext();
        return false;
    }
    GraphicsContext* master = GetMasterGraphicsContext();
    if (master == nullptr)
        return false;
    // A context must be current before m_Api.Init, as GL can be queried through a current context
    // only.
    SetActiveGraphicsContext(master);
    MakeGraphicsContextCurrent(master, true, 8);
    m_Renderer = RendererOfLevel(created);

    int contextLevel = created;
    m_Api.Init(contextLevel);
    m_Level = contextLevel;
    m_Renderer = RendererOfLevel(contextLevel);
    // Runs before the default state objects exist, so the ResetDeviceState inside it leaves
    // m_State.depth null. The reset further down fills it in.
    SetActiveContext(master);

    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const bool es = contextLevel >= 1 && contextLevel <= 4;
    printf_console("OPENGL LOG: Creating OpenGL%s%d.%d graphics device ; Context level %s ; Context handle %d\n",
                   es ? " ES " : " ", caps.majorVersion, caps.minorVersion, GetGLContextLevelName(contextLevel),
                   static_cast<int>(reinterpret_cast<intptr_t>(wglGetCurrentContext())));

    // Function 0 means no depth test. ResetDeviceState takes this object as the depth state that a
    // fresh context has: test off and writes off.
    GfxDepthState noDepth;
    noDepth.depthWrite = false;
    noDepth.depthFunc = 0;
    m_State.defaultDepth = static_cast<const DeviceDepthStateGLES*>(CreateDepthState(noDepth));
    // One shared object for writing no colour: SetBlendState puts it in place of a state whose
    // write mask is 0, so switching between such states changes nothing in GL.
    GfxBlendState noColor;
    noColor.renderTargetWriteMask = 0;
    m_State.noColorBlend = static_cast<const DeviceBlendStateGLES*>(CreateBlendState(noColor));
    // Needed again now that defaultDepth exists, since the reset during SetActiveContext could not
    // point at it.
    ResetDeviceState();
    InvalidateState();

    // The back buffer as render-surface records: a setup naming them draws into the context's own
    // frame buffer.
    m_BackBufferColor = AllocRenderSurface(true);
    m_BackBufferDepth = AllocRenderSurface(false);
    for (RenderSurfaceBase* surface : {m_BackBufferColor, m_BackBufferDepth})
    {
        // Marks the record as the context's own frame buffer; SetRenderSurfaceName, for one, tests
        // it and skips such surfaces.
        surface->backBuffer = true;
        surface->width = m_ContextState->width;
        surface->height = m_ContextState->height;
    }
    m_ActiveColor[0] = m_BackBufferColor;
    m_ActiveDepth = m_BackBufferDepth;
    ResizeGLDisplayRecords(m_Displays);
    m_Initialised = true;
    // Sent last, when the device is marked initialised and has its back buffer, so a plug-in that
    // reacts to it finds a working device.
    InvokeGfxDeviceEventCallbacks(this, m_Renderer, kGfxDeviceEventInitialize);
    return true;
}

GfxDevice* CreateGfxDeviceGLES(GfxDeviceRenderer renderer)
{
    // The highest level of the wanted family is asked for: 1 for ES 2.0, 4 for ES 3.x, 13 for
    // core. Other renderers give 0, which ends in a null result unless a level is forced by the
    // options.
    int level = renderer == kGfxRendererOpenGLES20 ? 1 : renderer == kGfxRendererOpenGLES3x ? 4
                : renderer == kGfxRendererOpenGLCore ? 13 : 0;
    if (GetGfxDeviceOptions().forcedGLLevel != 0)
        level = GetGfxDeviceOptions().forcedGLLevel;
    if (level == 0)
        return nullptr;
    GfxDeviceGLES* device = QORVA_NEW_ALIGNED(GfxDeviceGLES, kMemGfxDevice, 16)();
    if (!device->Init(level))
    {
        QORVA_DELETE(device, kMemGfxDevice);
        return nullptr;
    }
    return device;
}

// Contexts

void GfxDeviceGLES::SetActiveContext(void* contextHandle)
{
    GraphicsContext* context = static_cast<GraphicsContext*>(contextHandle);
    // Switching is skipped when the context is already current. With a null handle, the context
    // that is current now is set up instead.
    if (context != nullptr && context->context != wglGetCurrentContext())
        ActivateGraphicsContext(context, 7);
    void* key = wglGetCurrentContext();
    // The first visit to a context creates its entry. m_ContextState points at the entry itself,
    // so sizes and names stored later stay with that context.
    ContextStateGLES& state = m_ContextStates[key];
    m_ContextState = &state;
    m_Api.BindFramebuffer(kGLDrawFramebuffer, 0);
    if (!state.initialised)
    {
        state.initialised = true;
        // Vertex array objects are not shared between contexts, so each context gets a default one
        // of its own.
        if (GetGraphicsCapsGLES().hasVertexArrayObjects)
            state.defaultVertexArray = m_Api.GenVertexArray();
    }
    SetupDefaultFramebuffer(context);
    // The order matters: SetupDefaultFramebuffer may create the frame buffer and also binds
    // through raw GL calls, so the API's reset takes its name afterwards and ends the setup.
    m_Api.ResetState(state.defaultFramebuffer, state.defaultVertexArray);
    ResetDeviceState();
    // A new generation tells users of the old number that what they applied before the switch no
    // longer holds.
    ++m_StateGeneration;
    m_Program = nullptr;
    for (RenderSurfaceBase* surface : {m_BackBufferColor, m_BackBufferDepth})
        if (surface != nullptr)
        {
            // The back buffer records follow the window. They are still null during Init's first
            // call, hence the test.
            surface->width = state.width;
            surface->height = state.height;
        }
}

// A context without a window frame buffer (a surfaceless one) draws into a frame buffer of our own
// the size of its window's client area; CaptureScreenshot and the present read from it.
void GfxDeviceGLES::SetupDefaultFramebuffer(GraphicsContext* context)
{
    ContextStateGLES& state = *m_ContextState;
    int width = 0, height = 0;
    if (context != nullptr && context->window != nullptr)
    {
        RECT rect{};
        GetClientRect(context->window, &rect);
        width = rect.right - rect.left;
        height = rect.bottom - rect.top;
    }
    // A minimised window has an empty client area, and GL storage needs a positive size, so 32 by
    // 32 stands in.
    if (width <= 0 || height <= 0)
        width = height = 32;
    // The test for a usable window frame buffer runs as long as no replacement exists. Once a
    // frame buffer of our own is made for this context, it is kept.
    if (state.defaultFramebuffer == 0)
    {
        m_Api.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Frame buffer 0 of a surfaceless context is not complete; a complete one means the window
        // can be drawn to directly, and just the size is recorded.
        if (m_Api.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        {
            state.width = width;
            state.height = height;
            return;
        }
        state.defaultFramebuffer = m_Api.GenFramebuffer();
    }
    // Same size and storage already there: nothing to allocate. A resized window falls through and
    // gets new storage under the same renderbuffer names.
    if (state.width == width && state.height == height && state.backColor != 0)
        return;
    state.width = width;
    state.height = height;
    if (state.backColor == 0)
    {
        state.backColor = m_Api.CreateRenderbuffer();
        state.backDepth = m_Api.CreateRenderbuffer();
    }
    m_Api.glBindRenderbuffer(GL_RENDERBUFFER, state.backColor);
    m_Api.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    m_Api.glBindRenderbuffer(GL_RENDERBUFFER, state.backDepth);
    m_Api.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    m_Api.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    m_Api.glBindFramebuffer(GL_FRAMEBUFFER, state.defaultFramebuffer);
    m_Api.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, state.backColor);
    m_Api.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, state.backDepth);
}

// Used when GL state may have changed outside the device, for example by a plug-in. It resets the
// API's and the engine's records, marks the matrices for upload and then binds the engine's render
// targets again.
void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    ++m_StateGeneration;
    // 7 sets the world, view and projection bits together.
    m_State.transformDirty = 7;
    m_State.cameraMatricesDirty = kAllCameraMatrices;
    if (m_ContextState != nullptr)
        m_Api.ResetState(m_ContextState->defaultFramebuffer, m_ContextState->defaultVertexArray);
    ResetDeviceState();
    // Must follow ResetDeviceState, which clears m_RenderTargetFlip, one of the two inputs to the
    // winding.
    ApplyFrontFace();
    // The targets the engine set stay bound: the rest of the frame (a plug-in's render event comes
    // between draws) must not go to the window's frame buffer instead of the back buffer or the
    // render texture that is active.
    if (m_ContextState != nullptr && (m_ActiveColorCount > 0 || m_ActiveDepth != nullptr))
    {
        GfxRenderTargetSetup setup{};
        setup.colorCount = m_ActiveColorCount;
        for (int i = 0; i < m_ActiveColorCount && i < kMaxSupportedRenderTargets; ++i)
            setup.color[i] = m_ActiveColor[i];
        setup.depth = m_ActiveDepth;
        setup.mipLevel = m_ActiveMipLevel;
        setup.cubemapFace = m_ActiveFace;
        setup.depthSlice = m_ActiveSlice;
        m_Api.BindFramebuffer(kGLDrawFramebuffer, GetFramebufferFor(setup));
    }
}

// Changes the engine-side records and sends no state to GL. The records must agree with what the
// API's ResetState leaves, or the Apply methods would skip changes that are needed.
void GfxDeviceGLES::ResetDeviceState()
{
    m_State.depth = m_State.defaultDepth;
    m_State.blend = static_cast<const DeviceBlendStateGLES*>(CreateBlendState(GfxBlendState()));
    m_State.stencil = static_cast<const DeviceStencilStateGLES*>(CreateStencilState(GfxStencilState()));
    GfxRasterState raster;
    raster.cullMode = 2;
    m_State.raster = static_cast<const DeviceRasterStateGLES*>(CreateRasterState(raster));
    m_RequestedRaster = m_State.raster;
    // No caller's reference is -1, so the next SetStencilState with a reference of 0 or more is
    // applied even if it names the default state object.
    m_StencilRef = -1;
    m_RenderTargetFlip = false;
    // Just the applied flag is cleared. m_SRGBWrite keeps the request, and the next
    // SetSRGBWrite(true) switches GL on again.
    m_SRGBWriteApplied = false;
}

int GfxDeviceGLES::GetGLLevel()
{
    return GetGraphicsCapabilities().glLevel;
}

bool GfxDeviceGLES::IsValidState()
{
    return GetMasterGraphicsContext() != nullptr;
}

bool GfxDeviceGLES::HandleInvalidState()
{
    if (GetMasterGraphicsContext() == nullptr)
        return false;
    InvalidateState();
    // InvalidateState has bound the engine's active targets again; here the default frame buffer
    // is to take their place.
    m_Api.BindFramebuffer(kGLDrawFramebuffer, GetDefaultFramebuffer());
    return true;
}

void GfxDeviceGLES::AcquireThreadOwnership()
{
    // A GL context is current on one thread at a time. In direct mode it stays on its thread, so
    // there is nothing to take over.
    if (GetGfxThreadingMode() == kGfxThreadingModeDirect)
        return;
    GraphicsContext* active = GetActiveGraphicsContext();
    if (active != nullptr && !wglMakeCurrent(active->dc, active->context))
        printf_console("GLContext: failed to activate %x: %s\n",
                       static_cast<unsigned>(reinterpret_cast<uintptr_t>(active->context)),
                       FormatSystemErrorMessage(GetLastError()).c_str());
}

void GfxDeviceGLES::ReleaseThreadOwnership()
{
    // Pending commands are submitted before the context is let go, so the next thread to take it
    // does not wait on work still held here.
    m_Api.Submit(0);
    if (GetGfxThreadingMode() != kGfxThreadingModeDirect)
        wglMakeCurrent(nullptr, nullptr);
}

// State objects

DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& desc)
{
    // The key is compared byte by byte, so its padding must be zero; otherwise equal descriptions
    // could miss each other and get two objects, and comparing pointers would no longer show
    // equality.
    const GfxBlendState key = ZeroedCopy(desc);
    auto found = m_State.blendCache.find(key);
    if (found != m_State.blendCache.end())
        return found->second;
    // The object belongs to the cache and lives until the device state is destroyed. Callers share
    // it and must not delete it.
    DeviceBlendStateGLES* state = QORVA_NEW(DeviceBlendStateGLES, kMemGfxDevice)();
    state->sourceState = key;
    const TranslateGLES& t = m_Api.translate;
    state->srcColor = t.BlendFactor(key.srcBlend);
    state->dstColor = t.BlendFactor(key.dstBlend);
    state->srcAlpha = t.BlendFactor(key.srcBlendAlpha);
    state->dstAlpha = t.BlendFactor(key.dstBlendAlpha);
    state->colorEquation = t.BlendEquation(key.blendOp);
    state->alphaEquation = t.BlendEquation(key.blendOpAlpha);
    state->equationFlags = 0;
    // Flags are gathered from the colour and the alpha operation together: 3 for colour with 21
    // for alpha gives flags 3.
    for (int op : {key.blendOp, key.blendOpAlpha})
    {
        if (op == 3 || op == 4)
            state->equationFlags |= 1;
        if (op >= 21 && op <= 35)
            state->equationFlags |= 2;
    }
    m_State.blendCache.emplace(key, state);
    return state;
}

DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& desc)
{
    const GfxDepthState key = ZeroedCopy(desc);
    auto found = m_State.depthCache.find(key);
    if (found != m_State.depthCache.end())
        return found->second;
    DeviceDepthStateGLES* state = QORVA_NEW(DeviceDepthStateGLES, kMemGfxDevice)();
    state->sourceState = key;
    // The GL constant is worked out once here, so that ApplyDepth can pass it on without
    // translating per change.
    state->function = m_Api.translate.CompareFunction(key.depthFunc);
    m_State.depthCache.emplace(key, state);
    return state;
}

DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& desc)
{
    const GfxStencilState key = ZeroedCopy(desc);
    auto found = m_State.stencilCache.find(key);
    if (found != m_State.stencilCache.end())
        return found->second;
    DeviceStencilStateGLES* state = QORVA_NEW(DeviceStencilStateGLES, kMemGfxDevice)();
    state->sourceState = key;
    m_State.stencilCache.emplace(key, state);
    return state;
}

DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& desc)
{
    const GfxRasterState key = ZeroedCopy(desc);
    auto found = m_State.rasterCache.find(key);
    if (found != m_State.rasterCache.end())
        return found->second;
    DeviceRasterStateGLES* state = QORVA_NEW(DeviceRasterStateGLES, kMemGfxDevice)();
    state->sourceState = key;
    m_State.rasterCache.emplace(key, state);
    return state;
}

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    const DeviceBlendStateGLES* blend = static_cast<const DeviceBlendStateGLES*>(state);
    if (blend == nullptr)
        return;
    // State objects with an empty write mask differ in pointer but not in effect, so they are
    // folded into the one shared object before the comparison in ApplyBlend.
    if (blend->sourceState.renderTargetWriteMask == 0)
        blend = m_State.noColorBlend;
    ApplyBlend(blend);
}

void GfxDeviceGLES::ApplyBlend(const DeviceBlendStateGLES* state)
{
    const DeviceBlendStateGLES* current = m_State.blend;
    // Interning makes equal descriptions the same object, so this pointer test catches repeated
    // states before anything is compared.
    if (state == current)
        return;
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const uint8_t mask = state->sourceState.renderTargetWriteMask;
    // Bit 3 is red, bit 2 green, bit 1 blue and bit 0 alpha: mask 15 writes all four, mask 9 red
    // and alpha.
    if (current == nullptr || mask != current->sourceState.renderTargetWriteMask)
        m_Api.glColorMask((mask & 8) != 0, (mask & 4) != 0, (mask & 2) != 0, (mask & 1) != 0);
    // The factors of a disabled state are recorded but not sent to GL. Whether blending was on
    // therefore decides if the recorded factors can be trusted for the comparison below.
    const bool wasOn = current != nullptr && m_Api.IsEnabled(kGLBlend);
    if (IsBlendDisabled(state))
        m_Api.Disable(kGLBlend);
    else
    {
        m_Api.Enable(kGLBlend);
        const bool justOn = !wasOn;
        // When blending was just switched on, factors and equations are sent whatever the old
        // object says. That also covers a null current state, since justOn is then true and
        // current is not read.
        if (justOn || current->srcColor != state->srcColor || current->dstColor != state->dstColor ||
            current->srcAlpha != state->srcAlpha || current->dstAlpha != state->dstAlpha)
            m_Api.glBlendFuncSeparate(state->srcColor, state->dstColor, state->srcAlpha, state->dstAlpha);
        // A min or max equation is left out where the context lacks it; the factors above are set
        // all the same.
        if ((justOn || current->colorEquation != state->colorEquation || current->alphaEquation != state->alphaEquation) &&
            (caps.hasBlendMinMax || !(state->equationFlags & 1)))
        {
            // An advanced equation goes through the call that sets colour and alpha together, as
            // GL does not accept it in the separate form. The colour equation decides for both.
            if (state->equationFlags & 2)
            {
                if (caps.hasAdvancedBlend)
                    m_Api.glBlendEquation(state->colorEquation);
            }
            else
                m_Api.glBlendEquationSeparate(state->colorEquation, state->alphaEquation);
        }
    }
    if (state->sourceState.alphaToMask)
        m_Api.Enable(kGLSampleAlphaToCoverage);
    else
        m_Api.Disable(kGLSampleAlphaToCoverage);
    m_State.blend = state;
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    if (state != nullptr)
        ApplyDepth(static_cast<const DeviceDepthStateGLES*>(state));
}

void GfxDeviceGLES::ApplyDepth(const DeviceDepthStateGLES* state)
{
    const DeviceDepthStateGLES* current = m_State.depth;
    if (state == current)
        return;
    const int oldFunc = current ? current->sourceState.depthFunc : 0;
    const int newFunc = state->sourceState.depthFunc;
    // Function 0 switches the test off and leaves glDepthFunc alone. Going from 0 to a real
    // function is a change, so the function is then sent along with the enable.
    if (current == nullptr || oldFunc != newFunc)
    {
        if (newFunc == 0)
            m_Api.Disable(kGLDepthTest);
        else
        {
            m_Api.Enable(kGLDepthTest);
            m_Api.glDepthFunc(state->function);
        }
    }
    if (current == nullptr || current->sourceState.depthWrite != state->sourceState.depthWrite)
        m_Api.glDepthMask(state->sourceState.depthWrite ? GL_TRUE : GL_FALSE);
    m_State.depth = state;
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    const DeviceStencilStateGLES* stencil = static_cast<const DeviceStencilStateGLES*>(state);
    // The reference is not part of the state object, so both must match for the call to be
    // skipped.
    if (stencil == nullptr || (stencil == m_State.stencil && stencilRef == m_StencilRef))
        return;
    ApplyStencil(stencil, stencilRef);
}

// Sends the whole stencil state without looking for differences; SetStencilState has already
// dropped exact repeats.
void GfxDeviceGLES::ApplyStencil(const DeviceStencilStateGLES* state, int reference)
{
    const GfxStencilState& s = state->sourceState;
    const TranslateGLES& t = m_Api.translate;
    if (s.stencilEnable)
        m_Api.Enable(kGLStencilTest);
    else
        m_Api.Disable(kGLStencilTest);
    m_Api.glStencilFuncSeparate(GL_FRONT, t.CompareFunction(s.stencilFuncFront), reference, s.readMask);
    m_Api.glStencilOpSeparate(GL_FRONT, t.StencilOperation(s.stencilFailOpFront), t.StencilOperation(s.stencilZFailOpFront),
                              t.StencilOperation(s.stencilPassOpFront));
    m_Api.glStencilFuncSeparate(GL_BACK, t.CompareFunction(s.stencilFuncBack), reference, s.readMask);
    m_Api.glStencilOpSeparate(GL_BACK, t.StencilOperation(s.stencilFailOpBack), t.StencilOperation(s.stencilZFailOpBack),
                              t.StencilOperation(s.stencilPassOpBack));
    // This form sets the write mask for front and back faces together, matching the single
    // writeMask of the description.
    m_Api.glStencilMask(s.writeMask);
    m_State.stencil = state;
    m_StencilRef = reference;
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    if (state == nullptr)
        return;
    // Keeps what the caller asked for, without the global adjustments, so that SetForceCullMode
    // can run it through here again without adding the biases twice.
    m_RequestedRaster = static_cast<const DeviceRasterStateGLES*>(state);
    GfxRasterState desc = state->sourceState;
    bool changed = false;
    if (m_GlobalDepthBias != 0.0f || m_GlobalSlopeDepthBias != 0.0f)
    {
        // The sum is cut to a whole number towards zero: a bias of 2 with a global bias of 1.5
        // gives 3.
        desc.depthBias = static_cast<int32_t>(static_cast<float>(desc.depthBias) + m_GlobalDepthBias);
        desc.slopeScaledDepthBias += m_GlobalSlopeDepthBias;
        changed = true;
    }
    // -1 means that no cull mode is forced and the state's own one stands.
    if (m_ForceCullMode != -1)
    {
        desc.cullMode = m_ForceCullMode;
        changed = true;
    }
    // The adjusted description is interned too, so repeating the same request with the same
    // globals yields the same object and ApplyRaster returns early.
    const DeviceRasterStateGLES* applied =
        changed ? static_cast<const DeviceRasterStateGLES*>(CreateRasterState(desc)) : m_RequestedRaster;
    ApplyRaster(applied);
}

void GfxDeviceGLES::ApplyRaster(const DeviceRasterStateGLES* state)
{
    const DeviceRasterStateGLES* current = m_State.raster;
    if (state == current)
        return;
    const GfxRasterState& s = state->sourceState;
    if (current == nullptr || current->sourceState.cullMode != s.cullMode)
        m_Api.SetCullMode(s.cullMode);
    if (current == nullptr || current->sourceState.depthBias != s.depthBias ||
        current->sourceState.slopeScaledDepthBias != s.slopeScaledDepthBias)
    {
        // GL takes the slope factor first and the constant units second, the reverse of the order
        // in the description's names here.
        m_Api.glPolygonOffset(s.slopeScaledDepthBias, static_cast<float>(s.depthBias));
        // With both values zero the offset would do nothing, so the feature is switched off.
        if (s.depthBias != 0 || s.slopeScaledDepthBias != 0.0f)
            m_Api.Enable(kGLPolygonOffsetFill);
        else
            m_Api.Disable(kGLPolygonOffsetFill);
    }
    m_State.raster = state;
}

void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    // The request is remembered even if the context cannot do it; GetSRGBWrite checks the
    // capabilities before reporting it.
    m_SRGBWrite = enable;
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    if (!caps.hasSRGBReadWrite || (m_SRGBWriteApplied == enable))
        return;
    // Without this control GL has no switch to flip, and just the applied flag follows the
    // request.
    if (caps.hasFramebufferSRGBControl)
    {
        if (enable)
            m_Api.Enable(kGLFramebufferSRGB);
        else
            m_Api.Disable(kGLFramebufferSRGB);
    }
    m_SRGBWriteApplied = enable;
}

bool GfxDeviceGLES::GetSRGBWrite()
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    return caps.hasSRGBReadWrite && caps.hasFramebufferSRGBControl && m_SRGBWrite;
}

void GfxDeviceGLES::ApplyFrontFace()
{
    // The two flags cancel out. With neither or both set the front is clockwise, with exactly one
    // it is counter-clockwise, because a mirrored transform and a flipped target each reverse the
    // winding.
    m_Api.glFrontFace(m_InvertCulling != m_RenderTargetFlip ? GL_CCW : GL_CW);
}

void GfxDeviceGLES::SetUserBackfaceMode(bool enable)
{
    if (m_UserBackfaceMode == enable)
        return;
    m_UserBackfaceMode = enable;
    // A mirrored object under reversed user backfaces is back to normal: odd scale and user mode
    // both true give false. GL is touched only if the combined result changes.
    const bool invert = m_OddNegativeScale != m_UserBackfaceMode;
    if (invert != m_InvertCulling)
    {
        m_InvertCulling = invert;
        ApplyFrontFace();
    }
}

void GfxDeviceGLES::SetOddNegativeScale(bool odd)
{
    if (m_OddNegativeScale == odd)
        return;
    m_OddNegativeScale = odd;
    // Must stay the same formula as in SetUserBackfaceMode, since both methods write
    // m_InvertCulling.
    const bool invert = m_OddNegativeScale != m_UserBackfaceMode;
    if (invert != m_InvertCulling)
    {
        m_InvertCulling = invert;
        ApplyFrontFace();
    }
}

void GfxDeviceGLES::SetForceCullMode(int mode)
{
    if (m_ForceCullMode == mode)
        return;
    m_ForceCullMode = mode;
    // Runs the last requested state through SetRasterState again, so the forced mode takes effect,
    // or is lifted, without waiting for the next state change.
    if (m_RequestedRaster != nullptr)
        SetRasterState(m_RequestedRaster);
}

void GfxDeviceGLES::SetWireframe(bool enable)
{
    // Polygon mode is a desktop GL feature, and the function pointer may be missing, so on other
    // contexts the request is dropped and m_Wireframe stays as it was.
    if (m_Wireframe == enable || !GetGraphicsCapsGLES().isDesktop || m_Api.glPolygonMode == nullptr)
        return;
    m_Wireframe = enable;
    m_Api.glPolygonMode(GL_FRONT_AND_BACK, enable ? GL_LINE : GL_FILL);
}

void GfxDeviceGLES::SetInvertProjectionMatrix(bool invert)
{
    m_InvertProjectionMatrix = invert;
}

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetWorldMatrix(matrix);
    m_State.transformDirty |= 1;
}

void GfxDeviceGLES::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    // 3 marks the world bit as well as the view bit, so a new view has both transforms uploaded
    // again.
    m_State.transformDirty |= 3;
    m_State.cameraMatricesDirty |= kCameraMatricesOfView;
}

void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    // 4 is the projection bit by itself; world and view are not touched by a new projection.
    m_State.transformDirty |= 4;
    m_State.cameraMatricesDirty |= kCameraMatricesOfProjection;
}

void GfxDeviceGLES::UpdateViewProjectionMatrix()
{
    GfxDevice::UpdateViewProjectionMatrix();
    m_State.cameraMatricesDirty |= kCameraMatricesOfViewProjection;
}

// Viewport, scissor, clears

void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    m_Api.glViewport(rect.x, rect.y, rect.width, rect.height);
}

void GfxDeviceGLES::SetScissorRect(const RectInt& rect)
{
    // The flag saves an enable call for each new rectangle. It also tells BlitDownscaledFrame
    // whether it must suspend the test.
    if (!m_ScissorEnabled)
    {
        m_Api.Enable(kGLScissorTest);
        m_ScissorEnabled = true;
    }
    m_Scissor = rect;
    m_Api.glScissor(rect.x, rect.y, rect.width, rect.height);
}

void GfxDeviceGLES::DisableScissor()
{
    m_ScissorEnabled = false;
    m_Api.Disable(kGLScissorTest);
}

// glClear obeys the colour, depth and stencil write masks, so a mask that would hold back a
// requested clear is widened first. The current blend, depth and stencil objects must be set,
// which holds once Init has run.
void GfxDeviceGLES::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    GLbitfield bits = 0;
    if (clearFlags & kGfxClearColor)
    {
        if (m_State.blend->sourceState.renderTargetWriteMask != 15)
        {
            // A copy that differs in the mask alone. It becomes the current state and is not
            // undone here; the caller's next SetBlendState sees a different pointer and puts its
            // own mask back.
            GfxBlendState wide = m_State.blend->sourceState;
            wide.renderTargetWriteMask = 15;
            ApplyBlend(static_cast<const DeviceBlendStateGLES*>(CreateBlendState(wide)));
        }
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (clearFlags & kGfxClearDepth)
    {
        // The write flag is what counts here: a depth clear works with the depth test off, but not
        // with depth writes off.
        if (!m_State.depth->sourceState.depthWrite)
        {
            GfxDepthState wide = m_State.depth->sourceState;
            wide.depthWrite = true;
            ApplyDepth(static_cast<const DeviceDepthStateGLES*>(CreateDepthState(wide)));
        }
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (clearFlags & kGfxClearStencil)
    {
        if (m_State.stencil->sourceState.writeMask != 0xFF)
        {
            GfxStencilState wide = m_State.stencil->sourceState;
            wide.writeMask = 0xFF;
            // After a reset the reference is -1, which is a marker and no real value, so 0 is
            // passed instead.
            SetStencilState(CreateStencilState(wide), m_StencilRef < 0 ? 0 : m_StencilRef);
        }
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    m_Api.Clear(bits, rgba, false, depth, static_cast<GLint>(stencil));
}

// Frames

void GfxDeviceGLES::BeginFrame()
{
    m_InsideFrame = true;
    m_Api.BindFramebuffer(kGLDrawFramebuffer, GetDefaultFramebuffer());
}

void GfxDeviceGLES::EndFrame()
{
    // The window's depth and stencil are not needed past the frame.
    if (GetGraphicsCapsGLES().hasInvalidateFramebuffer && m_Api.GetBoundFramebuffer(kGLDrawFramebuffer) == GetDefaultFramebuffer())
    {
        // GL names these buffers differently for frame buffer 0 (GL_DEPTH) and for a frame buffer
        // object (GL_DEPTH_ATTACHMENT), and rejects the wrong kind. The check above keeps a bound
        // render texture from losing its depth.
        const bool window = GetDefaultFramebuffer() == 0;
        const GLenum attachments[2] = {GLenum(window ? GL_DEPTH : GL_DEPTH_ATTACHMENT),
                                       GLenum(window ? GL_STENCIL : GL_STENCIL_ATTACHMENT)};
        m_Api.glInvalidateFramebuffer(GL_DRAW_FRAMEBUFFER, 2, attachments);
    }
    m_InsideFrame = false;
}

namespace
{
void (*gDownscalePresentHook)() = nullptr;
}

void SetGLESDownscalePresentHook(void (*hook)()) { gDownscalePresentHook = hook; }

// Sets up an off-screen target of the given size that stands in for the window until EndDownscale.
// It returns false, with no target left, for an empty size or a context that cannot blit.
bool GfxDeviceGLES::BeginDownscale(int width, int height, int samples)
{
    // Releases the targets of an earlier call, so changing the size or sample count needs no
    // separate EndDownscale.
    EndDownscale();
    if (width <= 0 || height <= 0 || !GetGraphicsCapsGLES().hasFramebufferBlit)
        return false;
    DownscaleTargetsGLES& d = m_Downscale;
    d.width = width;
    d.height = height;
    // Zero or negative counts become 1, and so does a higher count where multisampled
    // renderbuffers are missing. One sample means no resolve target is made.
    d.samples = std::max(1, samples);
    if (d.samples > 1 && !GetGraphicsCapsGLES().hasMultisampleRenderbuffers)
        d.samples = 1;
    d.color = m_Api.CreateRenderbuffer();
    d.depth = m_Api.CreateRenderbuffer();
    for (GLuint renderbuffer : {d.color, d.depth})
    {
        const GLenum format = renderbuffer == d.color ? GL_RGBA8 : GL_DEPTH24_STENCIL8;
        m_Api.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        if (d.samples > 1)
            m_Api.glRenderbufferStorageMultisample(GL_RENDERBUFFER, d.samples, format, width, height);
        else
            m_Api.glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    }
    m_Api.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    d.framebuffer = m_Api.GenFramebuffer();
    m_Api.BindFramebuffer(kGLDrawFramebuffer, d.framebuffer);
    m_Api.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, d.color);
    m_Api.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, d.depth);
    // A multisampled picture needs a single-sampled one to be resolved into before it can be
    // stretched. It has colour alone, since depth is not copied to the window.
    if (d.samples > 1)
    {
        d.resolveColor = m_Api.CreateRenderbuffer();
        m_Api.glBindRenderbuffer(GL_RENDERBUFFER, d.resolveColor);
        m_Api.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        m_Api.glBindRenderbuffer(GL_RENDERBUFFER, 0);
        d.resolveFramebuffer = m_Api.GenFramebuffer();
        m_Api.BindFramebuffer(kGLDrawFramebuffer, d.resolveFramebuffer);
        m_Api.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, d.resolveColor);
    }
    for (RenderSurfaceBase* surface : {m_BackBufferColor, m_BackBufferDepth})
        if (surface != nullptr)
        {
            // The back buffer records now give the size of the picture, not of the window;
            // EndDownscale puts the window's size back.
            surface->width = width;
            surface->height = height;
        }
    // Making the resolve frame buffer has changed the binding, so the drawing target is bound
    // again for the frame.
    m_Api.BindFramebuffer(kGLDrawFramebuffer, d.framebuffer);
    return true;
}

void GfxDeviceGLES::EndDownscale()
{
    DownscaleTargetsGLES& d = m_Downscale;
    // No targets, nothing to do. This makes repeated calls harmless, as the fields are reset to
    // their defaults below.
    if (d.framebuffer == 0)
        return;
    const GLuint window = GetWindowFramebuffer();
    m_Api.DeleteFramebuffer(d.framebuffer, window);
    if (d.resolveFramebuffer != 0)
        m_Api.DeleteFramebuffer(d.resolveFramebuffer, window);
    for (GLuint* renderbuffer : {&d.color, &d.depth, &d.resolveColor})
        m_Api.DeleteRenderbuffer(*renderbuffer);
    d = DownscaleTargetsGLES();
    for (RenderSurfaceBase* surface : {m_BackBufferColor, m_BackBufferDepth})
        if (surface != nullptr && m_ContextState != nullptr)
        {
            surface->width = m_ContextState->width;
            surface->height = m_ContextState->height;
        }
    m_Api.BindFramebuffer(kGLDrawFramebuffer, window);
}

// Copies the off-screen picture into the given window rectangle, whose targetY counts from the
// top. Without a downscale target it does nothing.
void GfxDeviceGLES::BlitDownscaledFrame(int windowHeight, int targetX, int targetY, int targetWidth, int targetHeight)
{
    const DownscaleTargetsGLES& d = m_Downscale;
    if (d.framebuffer == 0)
        return;
    GLuint source = d.framebuffer;
    if (d.resolveFramebuffer != 0)
    {
        // A multisampled picture is resolved at its own size first; only then is it stretched.
        m_Api.BlitFramebuffer(d.framebuffer, 3, d.resolveFramebuffer, 0, 0, d.width, d.height, 0, 0, d.width, d.height, 0);
        source = d.resolveFramebuffer;
    }
    // Where the picture fills only part of the window, the window is cleared to black first, so
    // that the bars around it never show what an earlier frame or mode left in the swapped buffers
    // (a picture that covers the window needs no clear). A scissor left on by the frame would hold
    // back both the clear and the copy.
    const bool scissor = m_ScissorEnabled;
    // Goes around DisableScissor on purpose of keeping m_ScissorEnabled: the flag still describes
    // the frame's setting, and the test is switched on again at the end.
    if (scissor)
        m_Api.Disable(kGLScissorTest);
    m_Api.BindFramebuffer(kGLDrawFramebuffer, GetWindowFramebuffer());
    const bool coversWindow = m_ContextState != nullptr && targetX <= 0 && targetY <= 0 &&
                              targetX + targetWidth >= m_ContextState->width && targetY + targetHeight >= windowHeight;
    if (!coversWindow)
        Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    // Window rows count from the bottom in GL.
    const int bottom = windowHeight - (targetY + targetHeight);
    // The target's y is the flipped one: in a window 1080 high, a picture 800 high at targetY 100
    // starts at row 180 from the bottom.
    m_Api.BlitFramebuffer(source, 3, GetWindowFramebuffer(), 0, 0, d.width, d.height, targetX, bottom, targetWidth,
                          targetHeight, 0);
    m_Api.BindFramebuffer(kGLReadFramebuffer, GetWindowFramebuffer());
    m_Api.BindFramebuffer(kGLDrawFramebuffer, GetWindowFramebuffer());
    if (scissor)
        m_Api.Enable(kGLScissorTest);
}

// Ends a frame on screen: the downscaled picture is copied to the window first, then the buffers
// are swapped, then the buffer pool moves on a frame.
void GfxDeviceGLES::PresentFrame()
{
    GraphicsContext* active = GetActiveGraphicsContext();
    if (IsDownscaling())
    {
        // A hook replaces the default copy altogether, so it has to bring the picture to the
        // window itself. Without one the picture is stretched over the whole window.
        if (gDownscalePresentHook != nullptr)
            gDownscalePresentHook();
        else if (m_ContextState != nullptr)
            BlitDownscaledFrame(m_ContextState->height, 0, 0, m_ContextState->width, m_ContextState->height);
    }
    // A frame buffer of our own stands for the window: the swap shows nothing, so the work is at
    // least handed to the driver.
    if (m_ContextState != nullptr && m_ContextState->defaultFramebuffer != 0)
        m_Api.Submit(0);
    PresentGraphicsContext(active);
    // The copy has left the window bound, and the next frame has to be drawn into the off-screen
    // target again.
    if (IsDownscaling())
        m_Api.BindFramebuffer(kGLDrawFramebuffer, m_Downscale.framebuffer);
    // Once per present, after the swap: the pool counts frames here to learn which buffers the GPU
    // is done with.
    DataBufferPoolGLES::Get().AdvanceFrame();
}

void GfxDeviceGLES::Flush()
{
    m_Api.Submit(0);
}

void GfxDeviceGLES::FinishRendering()
{
    m_Api.Submit(1);
}

void GfxDeviceGLES::BeforePluginRender()
{
    m_Api.CheckErrors("OPENGL NATIVE PLUG-IN ERROR", __FILE__, __LINE__);
}

void GfxDeviceGLES::AfterPluginRender()
{
    // Errors are checked before InvalidateState, whose own GL calls could otherwise be reported as
    // the plug-in's.
    m_Api.CheckErrors("OPENGL NATIVE PLUG-IN ERROR", __FILE__, __LINE__);
    // A plug-in may leave GL in a different state from the one recorded, so the records are reset
    // before the engine draws again.
    InvalidateState();
}

void GfxDeviceGLES::RenderTargetBarrier()
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    // Without the coherent variant, advanced blending needs this barrier between overlapping
    // draws, or a draw may read pixels from before the previous one.
    if (caps.hasAdvancedBlend && !caps.hasAdvancedBlendCoherent && m_Api.glBlendBarrierKHR != nullptr)
        m_Api.glBlendBarrierKHR();
}

RenderTextureFormat GfxDeviceGLES::GetDefaultHDRRTFormat()
{
    // Where format 2 is not supported as a render texture, the back buffer's format is used.
    return GetGraphicsCapabilities().supportsRenderTextureFormat[2] ? RenderTextureFormat(2)
                                                                   : RenderTextureFormat(GetGraphicsCapsGLES().backBufferFormat);
}

// ---- debug labels --------------------------------------------------------------------------------

void GfxDeviceGLES::SetTextureName(TextureID texture, const char* name)
{
    // An unknown texture, a record without a GL object and a null name are passed over quietly.
    if (const TextureGLES* record = FindTexture(texture); record != nullptr && record->name != 0 && name != nullptr)
        m_Api.SetObjectLabel(kGLObjectTexture, record->name, name);
}

void GfxDeviceGLES::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    // The back buffer and surfaces without storage have no GL object of their own to label.
    if (surface == nullptr || name == nullptr || (!caps.hasDebugLabel && !caps.hasKHRDebug) ||
        (surface->flags & kSurfaceGLESNoStorage) || surface->backBuffer)
        return;
    const RenderSurfaceGLES* gl = static_cast<const RenderSurfaceGLES*>(surface);
    // The texture takes precedence; the renderbuffer is labelled only for surfaces that have no
    // texture.
    if (gl->texture != 0)
        m_Api.SetObjectLabel(kGLObjectTexture, gl->texture, name);
    else if (gl->renderbuffer != 0)
        m_Api.SetObjectLabel(kGLObjectRenderbuffer, gl->renderbuffer, name);
}

void GfxDeviceGLES::SetBufferName(GfxBuffer* buffer, const char* name)
{
    const BufferGLES* gl = static_cast<const BufferGLES*>(buffer);
    // The label goes on the GL buffer held at this moment, not on the engine's GfxBuffer, and
    // needs storage to have been given to it before.
    if (gl != nullptr && name != nullptr && gl->data != nullptr && gl->data->GetName() != 0)
        m_Api.SetObjectLabel(kGLObjectBuffer, gl->data->GetName(), name);
}

void GfxDeviceGLES::SetGpuProgramName(GpuProgram* program, const char* name)
{
    // The type is checked before the cast below, which is valid for GLSL programs only.
    if (program == nullptr || name == nullptr || program->m_Value != kGpuProgramTypeGLSL)
        return;
    const GLuint gl = static_cast<const GpuProgramGLES*>(program)->GetProgram();
    // 0 and -1 are both treated as no usable program.
    if (gl != 0 && gl != GLuint(-1))
        m_Api.SetObjectLabel(kGLObjectProgram, gl, name);
}

bool GfxDeviceGLES::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    // Reads from whatever is bound for drawing, so the picture is that of the current target. The
    // read binding is left changed.
    m_Api.BindFramebuffer(kGLReadFramebuffer, m_Api.GetBoundFramebuffer(kGLDrawFramebuffer));
    // Four bytes per pixel, so rgba32 must hold width * height * 4 bytes. GL delivers the bottom
    // row first.
    m_Api.glReadPixels(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
    return true;
}

DynamicVBO* GfxDeviceGLES::CreateDynamicVBO()
{
    // With ranges of a buffer mappable for writing, the chunks of a frame share 1 MiB vertex and
    // 64 KiB index pools; otherwise each chunk has a buffer of its own.
    if (GetGraphicsCapsGLES().hasBufferRangeMapping)
        return QORVA_NEW(GenericDynamicVBO, kMemGfxDevice)(*this, 2, 0x100000, 0x10000);
    return QORVA_NEW(GenericDynamicVBO, kMemGfxDevice)(*this, 1, 0, 0);
}

int GfxDeviceGLES::RenderSurfaceStructMemorySize(bool)
{
    // The same size for colour and depth surfaces, as both use one struct; the argument plays no
    // part.
    return sizeof(RenderSurfaceGLES);
}
