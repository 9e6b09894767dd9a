/*
 * Creates, activates, presents and destroys WGL contexts for the OpenGL devices. A hidden window
 * carries the master context, which is made first; window contexts are then requested at the level
 * the master obtained and share its objects. Their records are kept in gRecords, while gMaster and
 * gCurrent name the master and the current one. Two families of functions work on this same state:
 * those near the top, and the graphics context handles at the end, which add device ownership and
 * tell the device about a switch.
 */
#include "GfxDevice/opengl/GLContext.h"

#include "GfxDevice/GfxDevicePlatform.h"
#include "GfxDevice/PlayerGraphics.h"

#include "Platform/Windows/SystemErrorMessage.h"
#include "Platform/Windows/WinDisplay.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"

#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Memory/StlAllocator.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
typedef std::vector<GraphicsContext*, stl_allocator<GraphicsContext*, kMemGfxDevice>> RecordList;
typedef std::vector<HWND, stl_allocator<HWND, kMemGfxDevice>> WindowList;

WGLExtensions gExtensions;
std::u16string gMasterClassName = u"QorvaGLMasterWindow";
GraphicsContext* gMaster = nullptr;
// The record this code regards as current. It can differ from what WGL has current, because
// ActivateGraphicsContext switches WGL without touching it.
GraphicsContext* gCurrent = nullptr;
// Owns the records of the master and the window contexts; a deleted record must not stay in this
// list.
RecordList gRecords;
// Windows that already got a pixel format. Win32 lets it be set once per window, so
// SetupPixelFormat must not try again.
WindowList gPixelFormatWindows;
int gMasterLevel = 0;
int gDesktopProfile = 0; // 0 until the first version lookup fixes it

// Indexed by context level: 1 to 4 are ES, 5 is the 2.1 compatibility context, 6 is 3.2 and 13 is
// 4.5. A profile mask of 0 is a gap that GetContextVersion fills with gDesktopProfile.
const GLContextVersion kVersions[kGLContextLevelMax + 1] = {
    {0, 0, 0},
    {2, 0, kGLProfileES}, {3, 0, kGLProfileES}, {3, 1, kGLProfileES}, {3, 1, kGLProfileES},
    {2, 1, kGLProfileCompatibility},
    {3, 2, 0}, {3, 3, 0}, {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {4, 5, 0},
};

bool IsESContextLevel(int level) { return level >= 1 && level <= 4; }

// Cuts a handle to 32 bits to match the %x in the messages, so a 64-bit handle is logged by its
// low half.
unsigned HandleBits(const void* handle) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle)); }

QorvaStr LastErrorText() { return FormatSystemErrorMessage(GetLastError()); }

// Accepts whole names only, between spaces or the ends of the list. Plain strstr would find
// WGL_EXT_swap_control inside WGL_EXT_swap_control_tear; here the character after the hit is an
// underscore, so the search goes on. A null list gives false.
bool HasExtension(const char* list, const char* name)
{
    size_t length = std::strlen(name);
    for (const char* p = list; p != nullptr && (p = std::strstr(p, name)) != nullptr; p += length)
    {
        bool startOk = p == list || p[-1] == ' ';
        bool endOk = p[length] == 0 || p[length] == ' ';
        if (startOk && endOk)
            return true;
    }
    return false;
}

template <typename T>
T LoadProc(const char* name)
{
    return reinterpret_cast<T>(wglGetProcAddress(name));
}

bool gSwapIntervalWorks = false;

void SetSwapInterval()
{
    // wglSwapIntervalEXT acts on the current context, so one must be current here. The result is
    // kept for GetGLMaxSwapInterval, which reports 4 after a success and 0 otherwise.
    gSwapIntervalWorks = gExtensions.SwapIntervalEXT != nullptr && gExtensions.SwapIntervalEXT(GetGfxQualityVSyncCount());
}

void FreeRecord(GraphicsContext* record)
{
    QORVA_DELETE(record, kMemGfxDevice);
}
}  // namespace

WGLExtensions& GetWGLExtensions() { return gExtensions; }

int GetGLMaxSwapInterval() { return gSwapIntervalWorks ? 4 : 0; }

void LoadWGLExtensions()
{
    // Starts from a fresh table so that no pointer of an earlier context survives.
    // wglGetProcAddress needs a current context, which CreateGLContext provides before it calls
    // this.
    gExtensions = WGLExtensions();
    gExtensions.GetExtensionsStringEXT = LoadProc<PFNWGLGETEXTENSIONSSTRINGEXTPROC>("wglGetExtensionsStringEXT");
    gExtensions.CreateContextAttribsARB = LoadProc<PFNWGLCREATECONTEXTATTRIBSARBPROC>("wglCreateContextAttribsARB");
    gExtensions.GetPixelFormatAttribfvARB = LoadProc<PFNWGLGETPIXELFORMATATTRIBFVARBPROC>("wglGetPixelFormatAttribfvARB");
    gExtensions.GetPixelFormatAttribivARB = LoadProc<PFNWGLGETPIXELFORMATATTRIBIVARBPROC>("wglGetPixelFormatAttribivARB");
    gExtensions.ChoosePixelFormatARB = LoadProc<PFNWGLCHOOSEPIXELFORMATARBPROC>("wglChoosePixelFormatARB");
    gExtensions.SwapIntervalEXT = LoadProc<PFNWGLSWAPINTERVALEXTPROC>("wglSwapIntervalEXT");
    if (gExtensions.GetExtensionsStringEXT == nullptr)
        return;
    const char* list = gExtensions.GetExtensionsStringEXT();
    gExtensions.arbFramebufferSRGB = HasExtension(list, "WGL_ARB_framebuffer_sRGB");
    gExtensions.extFramebufferSRGB = HasExtension(list, "WGL_EXT_framebuffer_sRGB");
    gExtensions.arbCreateContextProfile = HasExtension(list, "WGL_ARB_create_context_profile");
    gExtensions.arbCreateContextRobustness = HasExtension(list, "WGL_ARB_create_context_robustness");
    gExtensions.arbRobustnessApplicationIsolation = HasExtension(list, "WGL_ARB_robustness_application_isolation");
    gExtensions.arbContextFlushControl = HasExtension(list, "WGL_ARB_context_flush_control");
    gExtensions.extCreateContextESProfile = HasExtension(list, "WGL_EXT_create_context_es_profile");
    gExtensions.extSwapControlTear = HasExtension(list, "WGL_EXT_swap_control_tear");
    gExtensions.nvDelayBeforeSwap = HasExtension(list, "WGL_NV_delay_before_swap");
}

GLContextVersion GetContextVersion(int level)
{
    const bool forceDesktop = HasARGV("force-desktop-glcontext");
    const bool esWithoutProfile = IsESContextLevel(level) && !gExtensions.extCreateContextESProfile;
    // The first lookup settles the desktop profile for the later ones: compatibility if desktop is
    // forced or an ES level cannot be served, core otherwise.
    if (gDesktopProfile == 0)
        gDesktopProfile = forceDesktop || esWithoutProfile ? kGLProfileCompatibility : kGLProfileCore;
    // Levels that cannot be served or are out of range turn into the highest desktop level. Level
    // 7 otherwise gives 3.3, and its empty mask takes the desktop profile.
    if (forceDesktop || esWithoutProfile || level < 1 || level > kGLContextLevelMax)
        level = kGLContextLevelMax;
    GLContextVersion version = kVersions[level];
    if (version.profileMask == 0)
        version.profileMask = gDesktopProfile;
    return version;
}

// The name is read again when the class is unregistered, so it must not change while a master
// window exists. Null is stored as an empty name.
void SetMasterWindowClassName(const WCHAR* name) { gMasterClassName = name != nullptr ? name : u""; }
const WCHAR* GetMasterWindowClassName() { return gMasterClassName.c_str(); }

bool SetupPixelFormat(int width, int height, HWND window, HDC dc, bool doubleBuffered, bool isMaster,
                      int requestedSamples, int* outSamples)
{
    // A window seen before keeps its format, and outSamples is left as it was.
    for (HWND w : gPixelFormatWindows)
        if (w == window)
            return true;
    const bool stereo = VRDeviceUsesDriverStereo() || HasARGV("enable-stereoscopic3d");

    PIXELFORMATDESCRIPTOR descriptor{};
    descriptor.nSize = sizeof(descriptor);
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | (doubleBuffered ? DWORD{PFD_DOUBLEBUFFER} : DWORD{0}) |
                         (stereo ? DWORD{PFD_STEREO} : DWORD{0});
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = 32;
    descriptor.cDepthBits = 24;
    descriptor.cStencilBits = 8;

    // Pairs of attribute and value, ended by 0. The sample count is not among them, so formats
    // with different counts can be listed and the loop below picks one.
    const int attributes[] = {WGL_DRAW_TO_WINDOW_ARB, 1, WGL_ACCELERATION_ARB, WGL_FULL_ACCELERATION_ARB,
                              WGL_DOUBLE_BUFFER_ARB, doubleBuffered ? 1 : 0, WGL_RED_BITS_ARB, 8,
                              WGL_GREEN_BITS_ARB, 8, WGL_BLUE_BITS_ARB, 8, WGL_ALPHA_BITS_ARB, 8,
                              WGL_DEPTH_BITS_ARB, 24, WGL_STENCIL_BITS_ARB, 8, WGL_STEREO_ARB, stereo ? 1 : 0, 0};

    int format = 0;
    // The master's format comes from the plain descriptor, since its context has to exist before
    // the WGL extension functions can be loaded.
    if (!isMaster && gExtensions.ChoosePixelFormatARB != nullptr && gExtensions.GetPixelFormatAttribivARB != nullptr)
    {
        const int countAttribute = WGL_NUMBER_PIXEL_FORMATS_ARB;
        int formatCount = 0;
        gExtensions.GetPixelFormatAttribivARB(dc, 0, 0, 1, &countAttribute, &formatCount);
        if (formatCount > 0)
        {
            std::vector<int, stl_allocator<int, kMemTempAlloc>> formats(static_cast<size_t>(formatCount));
            UINT listed = 0;
            if (gExtensions.ChoosePixelFormatARB(dc, attributes, nullptr, static_cast<UINT>(formatCount), formats.data(), &listed))
            {
                const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
                int target = requestedSamples;
                if (device.fitAntiAliasingToMemory != nullptr)
                    target = device.fitAntiAliasingToMemory(requestedSamples, width, height);
                // A request for 0 samples is measured as 1: a format with 0 samples is then at
                // distance 1 and one with 4 at distance 3.
                if (target < 1)
                    target = 1;
                int bestDistance = 0;
                for (UINT i = 0; i < listed; ++i)
                {
                    const int samplesAttribute = WGL_SAMPLES_ARB;
                    int samples = 0;
                    gExtensions.GetPixelFormatAttribivARB(dc, formats[i], 0, 1, &samplesAttribute, &samples);
                    int distance = std::abs(samples - target);
                    // Takes the nearest sample count; on a tie the format listed first stays. With
                    // a target of 4 and formats of 8, 2 and 16 samples the distances are 4, 2 and
                    // 12, so 2 is chosen.
                    if (format == 0 || distance < bestDistance)
                    {
                        format = formats[i];
                        bestDistance = distance;
                        if (outSamples != nullptr)
                            *outSamples = samples;
                    }
                }
            }
        }
    }
    // Reached for the master, without the ARB functions, or when they matched nothing. This path
    // does not write outSamples.
    if (format == 0)
    {
        format = ChoosePixelFormat(dc, &descriptor);
        if (format == 0)
        {
            AppendGfxErrorDetails("OPENGL ERROR: failed to choose pixel format for dc %x", HandleBits(dc));
            return false;
        }
    }
    if (!SetPixelFormat(dc, format, &descriptor))
    {
        AppendGfxErrorDetails("OPENGL ERROR: failed to set pixel format %i for dc %x", format, HandleBits(dc));
        return false;
    }
    gPixelFormatWindows.push_back(window);
    return true;
}

// Returns with the new context current, or null with outLevel set to 0. A legacy context is made
// first, because the attribute-based creation function can only be loaded while a context is
// current; it is then replaced by the first context the driver grants, or kept if none is granted.
HGLRC CreateGLContext(HDC dc, HGLRC share, int level, int* outLevel)
{
    int obtained = 0;
    HGLRC legacy = wglCreateContext(dc);
    if (legacy == nullptr || !wglMakeCurrent(dc, legacy))
    {
        if (legacy != nullptr)
            wglDeleteContext(legacy);
        if (outLevel != nullptr)
            *outLevel = 0;
        return nullptr;
    }
    // A call without a share context, as for the master, loads the table; calls that pass one
    // reuse it.
    if (share == nullptr)
        LoadWGLExtensions();
    if (IsESContextLevel(level) && !gExtensions.extCreateContextESProfile)
        level = kGLContextLevelMax;
    // Desktop levels rely on the profile attribute, so without that extension the call fails
    // instead of falling back to the legacy context.
    if (level >= kGLContextLevelFirstDesktop && !gExtensions.arbCreateContextProfile)
    {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(legacy);
        if (outLevel != nullptr)
            *outLevel = 0;
        return nullptr;
    }

    HGLRC result = nullptr;
    if (level != kGLContextLevelLegacy)
    {
        const int lowest = IsESContextLevel(level) ? 1 : kGLContextLevelFirstDesktop;
        // Steps down until the driver accepts a version, but stays within the family. Unless
        // desktop is forced, ES level 3 tries ES 3.1, then 3.0, then 2.0, and does not go on to a
        // desktop version.
        for (int l = level; l >= lowest && gExtensions.CreateContextAttribsARB != nullptr; --l)
        {
            GLContextVersion version = GetContextVersion(l);
            const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, version.major, WGL_CONTEXT_MINOR_VERSION_ARB,
                                      version.minor, WGL_CONTEXT_FLAGS_ARB,
                                      version.profileMask == kGLProfileCore ? WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB : 0,
                                      WGL_CONTEXT_PROFILE_MASK_ARB, version.profileMask, 0};
            HGLRC context = gExtensions.CreateContextAttribsARB(dc, share, attributes);
            if (context == nullptr)
                continue;
            wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(legacy);
            legacy = nullptr;
            if (!wglMakeCurrent(dc, context))
            {
                wglDeleteContext(context);
                if (outLevel != nullptr)
                    *outLevel = 0;
                return nullptr;
            }
            obtained = l;
            result = context;
            break;
        }
    }
    if (result == nullptr)
    {
        // The legacy context stays current. It is reported as what it is, not as the level asked
        // for, and it joins the share group like any window context.
        obtained = kGLContextLevelLegacy;
        result = legacy;
        if (share != nullptr && !wglShareLists(share, legacy))
            AppendGfxErrorDetails("OPENGL ERROR: failed to share context %x: %s", HandleBits(legacy), LastErrorText().c_str());
    }
    if (outLevel != nullptr)
        *outLevel = obtained;
    SetSwapInterval();
    return result;
}

LRESULT HiddenWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Nonzero tells Windows that the background is already erased, so DefWindowProcW does not
    // paint it.
    if (message == WM_ERASEBKGND)
        return 1;
    return DefWindowProcW(window, message, wParam, lParam);
}

// Returns the obtained level, or 0 after a failure, when the DC, window and class made so far are
// taken back in reverse order. The window is never shown here; it exists because WGL needs a DC
// with a pixel format.
int CreateMasterContext(int level)
{
    wglMakeCurrent(nullptr, nullptr);
    if (RegisterGfxWindowClass(GetMasterWindowClassName(), HiddenWindowProc, 35) == 0)
    {
        AppendGfxErrorDetails("GLContext: failed to register master context class: %s", LastErrorText().c_str());
        return 0;
    }
    HWND window = CreateWindowExW(0, GetMasterWindowClassName(), u"QorvaHiddenWindow",
                                  WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW, 0, 0, 32, 32, nullptr,
                                  nullptr, GetGfxPlatformInstance(), nullptr);
    if (window == nullptr)
    {
        AppendGfxErrorDetails("GLContext: failed to create offscreen window: %s", LastErrorText().c_str());
        UnregisterClassW(GetMasterWindowClassName(), GetGfxPlatformInstance());
        return 0;
    }
    HDC dc = GetDC(window);
    // A failure here is only a warning; CreateGLContext decides whether the DC can carry a
    // context.
    if (!SetupPixelFormat(32, 32, window, dc, false, true, 0, nullptr))
        AppendGfxErrorDetails("GLContext warn: failed to setup offscreen pixel format: %s", LastErrorText().c_str());
    int obtained = 0;
    HGLRC context = CreateGLContext(dc, nullptr, level, &obtained);
    if (context == nullptr)
    {
        AppendGfxErrorDetails("GLContext: failed to create context: %s", LastErrorText().c_str());
        ReleaseDC(window, dc);
        DestroyWindow(window);
        UnregisterClassW(GetMasterWindowClassName(), GetGfxPlatformInstance());
        return 0;
    }
    GraphicsContext* record = QORVA_NEW(GraphicsContext, kMemGfxDevice)();
    record->dc = dc;
    record->context = context;
    record->window = window;
    gMaster = record;
    gCurrent = record;
    gRecords.push_back(record);
    gMasterLevel = obtained;
    return obtained;
}

int GetMasterContextLevel() { return gMasterLevel; }

GraphicsContext* CreateWindowGLContext(HWND window, int width, int height, int requestedSamples, int* outSamples)
{
    PlayerDeviceOwnership ownership;
    HDC dc = GetDC(window);
    if (dc == nullptr)
    {
        AppendGfxErrorDetails("GLContext: failed to get DC for %x: %s", HandleBits(window), LastErrorText().c_str());
        return nullptr;
    }
    if (!SetupPixelFormat(width, height, window, dc, true, false, requestedSamples, outSamples))
    {
        AppendGfxErrorDetails("GLContext: failed to setup pixel format for window %x: %s", HandleBits(window),
                                LastErrorText().c_str());
        ReleaseDC(window, dc);
        return nullptr;
    }
    int obtained = 0;
    HGLRC context = CreateGLContext(dc, gMaster != nullptr ? gMaster->context : nullptr, gMasterLevel, &obtained);
    if (context == nullptr)
    {
        AppendGfxErrorDetails("GLContext: failed to create context for %x: %s", HandleBits(window), LastErrorText().c_str());
        ReleaseDC(window, dc);
        return nullptr;
    }
    for (GraphicsContext* r : gRecords)
    {
        if (r->context == context)
        {
            ErrorString("GetGLContexts().count(*ctx)");
            return nullptr;
        }
    }
    GraphicsContext* record = QORVA_NEW(GraphicsContext, kMemGfxDevice)();
    // CreateGLContext left the new context current, so WGL is asked for the pair. gCurrent is not
    // changed here; SetupWindowGLContext does that.
    record->dc = wglGetCurrentDC();
    record->context = wglGetCurrentContext();
    record->window = window;
    gRecords.push_back(record);
    return record;
}

GraphicsContext* SetupWindowGLContext(HWND window, int width, int height, int requestedSamples, int* outSamples)
{
    GraphicsContext* record = CreateWindowGLContext(window, width, height, requestedSamples, outSamples);
    if (record == nullptr)
        return nullptr;
    gCurrent = record;
    MakeGraphicsContextCurrent(record, false, 0);
    return record;
}

GraphicsContext* GetMasterGLContext() { return gMaster; }
GraphicsContext* GetCurrentGLContext() { return gCurrent; }
void SetCurrentGLContext(GraphicsContext* record) { gCurrent = record; }
int GetGLContextCount() { return static_cast<int>(gRecords.size()); }

namespace
{
// Ownership of the real device for a caller that is not its thread.
struct ForeignThreadOwnership
{
    // Takes ownership only if a device exists, the caller is on another thread and the device
    // offers the call. The result is remembered so that the destructor releases just what was
    // taken.
    ForeignThreadOwnership()
    {
        const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
        acquired = PlayerHasGfxDevice() && device.isRealDeviceThread != nullptr && !device.isRealDeviceThread() &&
                   device.acquireDirectOwnership != nullptr;
        if (acquired)
            device.acquireDirectOwnership();
    }
    ~ForeignThreadOwnership()
    {
        if (acquired)
            GetPlayerGfxDeviceInterface().releaseDirectOwnership();
    }
    bool acquired = false;
};
}  // namespace

bool MakeMasterGLContextCurrent()
{
    if (gMaster == nullptr)
        return false;
    // Off the device's thread (the threaded device's worker holds the context) the context is
    // taken from the worker first and given back afterwards.
    ForeignThreadOwnership ownership;
    gCurrent = gMaster;
    if (wglMakeCurrent(gMaster->dc, gMaster->context) == FALSE)
    {
        printf_console("GLContext: failed to activate %x: %s\n", HandleBits(gMaster->context), LastErrorText().c_str());
        return false;
    }
    return true;
}

bool HasMasterGLContext() { return gMaster != nullptr; }

bool CheckMasterGLContext(bool& contextLost)
{
    // This implementation never reports a lost context.
    contextLost = false;
    return gMaster != nullptr;
}

void DestroyMasterGLContext()
{
    wglMakeCurrent(nullptr, nullptr);
    // Copied first, because the loop frees the master's record along with the others.
    HWND masterWindow = gMaster != nullptr ? gMaster->window : nullptr;
    for (GraphicsContext* r : gRecords)
    {
        wglDeleteContext(r->context);
        FreeRecord(r);
    }
    gRecords.clear();
    gMaster = nullptr;
    gCurrent = nullptr;
    gMasterLevel = 0;
    if (masterWindow != nullptr)
    {
        // The window must go before its class, since a class with open windows cannot be
        // unregistered.
        DestroyWindow(masterWindow);
        UnregisterClassW(GetMasterWindowClassName(), GetGfxPlatformInstance());
    }
}

void DeactivateGLContext()
{
    // ActivateCurrentGLContext tests the same value: with timing 0 the context is not released
    // here, so there it is not made current again.
    if (PlayerGetPresentTiming() != 0)
        wglMakeCurrent(nullptr, nullptr);
}

void PresentCurrentGLContext()
{
    if (gCurrent != nullptr)
        SwapBuffers(gCurrent->dc);
}

bool ActivateCurrentGLContext()
{
    if (PlayerGetPresentTiming() == 0)
        return true;
    if (gCurrent == nullptr || !wglMakeCurrent(gCurrent->dc, gCurrent->context))
    {
        printf_console("GLContext: failed to activate %x: %s\n", HandleBits(gCurrent ? gCurrent->context : nullptr),
                       LastErrorText().c_str());
        return false;
    }
    return true;
}

// The context layer

GraphicsContextHandle GetMasterGraphicsContext() { return gMaster; }
// Only moves the pointer: no WGL call is made and gRecords stays as it is.
void SetMasterGraphicsContext(GraphicsContextHandle context) { gMaster = context; }
GraphicsContextHandle GetActiveGraphicsContext() { return gCurrent; }
void SetActiveGraphicsContext(GraphicsContextHandle context) { gCurrent = context; }
int GetGLContextLevel() { return gMasterLevel; }
void SetGLContextLevel(int level) { gMasterLevel = level; }
int CreateMasterGraphicsContext(int level) { return CreateMasterContext(level); }
void SetGLWindowClassName(const WCHAR* name) { SetMasterWindowClassName(name); }

// Points into gRecords' own storage, so the array is valid only until a record is added or
// removed.
const GraphicsContext* const* GetGLContexts(int* count)
{
    if (count != nullptr)
        *count = static_cast<int>(gRecords.size());
    return gRecords.data();
}

HGLRC GetCurrentGLContextHandle() { return wglGetCurrentContext(); }

// A snapshot of what WGL has current on this thread, not a copy of gCurrent; the window is not
// filled in.
GraphicsContext GetCurrentGraphicsContext()
{
    GraphicsContext record;
    record.dc = wglGetCurrentDC();
    record.context = wglGetCurrentContext();
    return record;
}

namespace
{
bool IsGLCoreDevice(int renderer)
{
    return renderer == kPlayerRendererOpenGLES20 || renderer == kPlayerRendererOpenGLES3x ||
           renderer == kPlayerRendererOpenGLCore;
}

}  // namespace

// Switches WGL and then repairs the device's view of GL. Renderers that IsGLCoreDevice accepts,
// and calls without a device, stop after the switch. For others the tracked state and bindings
// belong to the previous context and are dropped unless a flag keeps them. gCurrent is not updated
// here.
bool ActivateGraphicsContext(GraphicsContextHandle context, int flags)
{
    const bool hasDevice = PlayerHasGfxDevice();
    const bool glCore = hasDevice && IsGLCoreDevice(PlayerGetRenderer());
    bool ok = context != nullptr && wglMakeCurrent(context->dc, context->context) == TRUE;
    if (!ok)
        printf_console("GLContext: failed to activate %x: %s\n", HandleBits(context ? context->context : nullptr),
                       LastErrorText().c_str());
    if (glCore || !hasDevice)
        return ok;
    const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
    if (!(flags & kGLActivateKeepState) && device.invalidateState != nullptr)
        device.invalidateState();
    if (!(flags & kGLActivateKeepBindings) && device.resetBindingsAfterContextSwitch != nullptr)
        device.resetBindingsAfterContextSwitch();
    return ok;
}

bool MakeGraphicsContextCurrent(GraphicsContextHandle context, bool skipDeviceNotify, int flags)
{
    bool ok;
    {
        // Held for the switch alone: the block ends it before the device is notified below.
        PlayerDeviceOwnership ownership;
        ok = ActivateGraphicsContext(context, flags);
    }
    const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
    if (!skipDeviceNotify && PlayerHasGfxDevice() && IsOpenGLFamilyRenderer(PlayerGetRenderer()) &&
        device.setActiveContext != nullptr)
        device.setActiveContext(context);
    return ok;
}

bool ActivateMasterGraphicsContext()
{
    if (gMaster == nullptr)
    {
        ErrorString("!ctx.IsValid()");
        return false;
    }
    return MakeGraphicsContextCurrent(gMaster, false, 0);
}

void PresentGraphicsContext(GraphicsContextHandle context)
{
    ForeignThreadOwnership ownership;
    if (context != nullptr)
        SwapBuffers(context->dc);
}

// Destroys a window context and clears the caller's handle. Null does nothing and the master is
// refused, since window contexts share with it; DestroyMasterGraphicsContext is the way to end
// that one.
void DestroyGraphicsContext(GraphicsContextHandle& context)
{
    ForeignThreadOwnership ownership;
    if (context != nullptr && context == gMaster)
    {
        ErrorString("GetMasterGraphicsContext () == contextHandle");
        return;
    }
    if (context == nullptr)
        return;
    if (context == gCurrent)
        gCurrent = gMaster;
    for (size_t i = 0; i < gRecords.size(); ++i)
        if (gRecords[i] == context)
        {
            gRecords.erase(gRecords.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    // wglGetCurrentContext answers for the calling thread only. A context that is current here is
    // let go before it is deleted.
    if (wglGetCurrentContext() == context->context)
        wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context->context);
    // Gives back the DC from CreateWindowGLContext. The window itself stays alive, as this code
    // did not create it.
    if (context->window != nullptr)
        ReleaseDC(context->window, context->dc);
    FreeRecord(context);
    context = nullptr;
}

void ReleaseActiveGraphicsContext()
{
    ForeignThreadOwnership ownership;
    if (gCurrent == gMaster)
        return;
    // The copy is needed: DestroyGraphicsContext takes its handle by reference and sets gCurrent
    // to the master midway, so passing gCurrent itself would turn the handle into the master.
    GraphicsContextHandle previous = gCurrent;
    if (previous != nullptr)
    {
        // Order matters: rendering is finished before the switch, then the master takes over, and
        // only then is the old context destroyed.
        PlayerGfxFinishRendering();
        MakeGraphicsContextCurrent(gMaster, false, kGLActivateKeepBindings);
        DestroyGraphicsContext(previous);
    }
    gCurrent = gMaster;
}

void DestroyMasterGraphicsContext()
{
    if (gMaster == nullptr)
        return;
    ForeignThreadOwnership ownership;
    // Takes the master out of the list first, so the loop below deals with window contexts only
    // and the master is deleted last.
    for (size_t i = 0; i < gRecords.size(); ++i)
        if (gRecords[i] == gMaster)
        {
            gRecords.erase(gRecords.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    wglMakeCurrent(nullptr, nullptr);
    // The window contexts share the master's objects and are made for its device: they go with it.
    for (GraphicsContext* r : gRecords)
    {
        wglDeleteContext(r->context);
        if (r->window != nullptr)
            ReleaseDC(r->window, r->dc);
        FreeRecord(r);
    }
    gRecords.clear();
    // The old value may point at a record freed in the loop.
    gCurrent = gMaster;
    wglDeleteContext(gMaster->context);
    ReleaseDC(gMaster->window, gMaster->dc);
    DestroyWindow(gMaster->window);
    UnregisterClassW(GetMasterWindowClassName(), GetGfxPlatformInstance());
    if (gCurrent == gMaster)
        gCurrent = nullptr;
    FreeRecord(gMaster);
    gMaster = nullptr;
}

// The profile choice and the window list otherwise last as long as the process, so one test would
// settle them for the next. Contexts and records are not touched.
void ResetGLContextStateForTests()
{
    gDesktopProfile = 0;
    gPixelFormatWindows.clear();
}
