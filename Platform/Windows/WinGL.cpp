/*
 * Implements the WGL and GDI pixel format calls on top of GLX when an X display is open, and on
 * top of a surfaceless EGL display when there is none. The first call that needs formats runs
 * Initialize, which picks the backend and fills one list of pixel formats and one extension
 * string. An application then chooses a format, sets it on a window, creates a context from that
 * window's DC and makes it current. Each step depends on the one before: context creation looks up
 * the window's recorded format, and extension functions are handed out while a context is current.
 * Shared tables are guarded by one recursive lock, while the current context and DC are kept per
 * thread.
 */
#include "Platform/Windows/WinGL.h"

#include "Platform/Windows/WinDisplay.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"
#include "Platform/Windows/X11Display.h"

#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glx.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// What an HGLRC points to. A context that was created holds either a GLX or an EGL handle,
// according to the backend. The pointer is the application's handle, so wglShareLists can swap the
// native context inside it without the application noticing.
struct HGLRC__
{
    GLXContext glx = nullptr;
    EGLContext egl = EGL_NO_CONTEXT;
    // One-based format number the context was made with. It leads back to the native configuration
    // when a pbuffer is needed or the context is made again.
    int format = 0;
    bool es = false;
    // Set when no attribute list was given, as from wglCreateContext. The requested version, flags
    // and profile are then not passed to the driver.
    bool legacy = false;
    // The request as it was made, not what the driver granted. It is kept so that wglShareLists
    // can create an equal context a second time.
    int major = 0, minor = 0, flags = 0, profile = 0;
};

namespace
{
// One entry of the format list, with its attributes read once at load time. Only the configuration
// handle of the active backend is set; fields that a loader does not fill, such as visualId under
// EGL, stay 0.
struct PixelFormat
{
    GLXFBConfig glxConfig = nullptr;
    EGLConfig eglConfig = nullptr;
    unsigned long visualId = 0;
    int doubleBuffer = 0, stereo = 0;
    int red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0;
    int sampleBuffers = 0, samples = 0, srgb = 0;
};

// Recursive because holders call helpers that lock again: CreateContext, for one, calls Initialize
// and WindowFormat while it already owns the lock.
std::recursive_mutex gGLLock;
bool gInitialized = false;
bool gUseEgl = false;
Display* gGLDisplay = nullptr;
EGLDisplay gEglDisplay = EGL_NO_DISPLAY;
// A format number is the index in this list plus one, so the order must not change once a number
// has been given out. It is filled once, which also keeps the pointers from FormatAt valid.
std::vector<PixelFormat> gFormats;
// Format number for each window that SetPixelFormat accepted. A window not in the map has no
// format and reads as 0.
std::map<HWND, int> gWindowFormats;
std::string gExtensions;
bool gHasSwapControl = false;
// Being current is a property of a thread in GLX and EGL alike, so the context and its DC are
// recorded per thread and need no lock.
thread_local HGLRC gCurrentContext = nullptr;
thread_local HDC gCurrentDC = nullptr;

// Once the X connection broke no GLX call is made: the contexts stay as they are (the one current
// keeps drawing, into nothing that is shown) until the process ends.
bool GlxLost() { return !gUseEgl && X11DisplayLost(); }

// X errors of a GLX request (an unsupported version answers BadMatch) are caught while it runs.
std::mutex gTrapLock;
// Written by the error handler and read by RunTrapped, which holds gTrapLock from the reset to the
// read.
bool gTrapped = false;
// Returning instead of exiting is the point: Xlib's default handler ends the process on a protocol
// error.
int TrapError(Display*, XErrorEvent*)
{
    gTrapped = true;
    return 0;
}

// Runs a call and returns false if an X error arrived meanwhile. The error handler belongs to the
// whole process, hence the lock around swapping it. That lock is not recursive, so the call passed
// in must not use RunTrapped itself.
template <typename Call>
bool RunTrapped(Call call)
{
    std::lock_guard<std::mutex> guard(gTrapLock);
    // Errors arrive asynchronously. This sync delivers those of earlier requests to the previous
    // handler, so that they are not blamed on the call.
    XSync(gGLDisplay, False);
    gTrapped = false;
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(TrapError);
    call();
    // Waits until the server has answered the call's requests. Without it an error could arrive
    // after the old handler is back.
    XSync(gGLDisplay, False);
    XSetErrorHandler(previous);
    return !gTrapped;
}

// The value starts at 0, so an attribute the query does not fill in reads as absent.
int GlxAttribute(GLXFBConfig config, int attribute)
{
    int value = 0;
    glXGetFBConfigAttrib(gGLDisplay, config, attribute, &value);
    return value;
}

int EglAttribute(EGLConfig config, EGLint attribute)
{
    EGLint value = 0;
    eglGetConfigAttrib(gEglDisplay, config, attribute, &value);
    return value;
}

// Every name is followed by a space, the last one too, which gives the space-separated list that
// WGL applications search.
void AddExtension(const char* name)
{
    gExtensions += name;
    gExtensions += ' ';
}

// Fills the format list and the extension string from the X server. Runs once, from Initialize,
// with gGLDisplay already set.
void LoadGlxFormats()
{
    int count = 0;
    GLXFBConfig* configs = glXGetFBConfigs(gGLDisplay, DefaultScreen(gGLDisplay), &count);
    for (int i = 0; configs != nullptr && i < count; ++i)
    {
        GLXFBConfig c = configs[i];
        // Keeps RGBA configurations that can draw to a window. A visual is required because
        // SetPixelFormat has to give the window the visual of its format.
        if ((GlxAttribute(c, GLX_RENDER_TYPE) & GLX_RGBA_BIT) == 0 ||
            (GlxAttribute(c, GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT) == 0 || GlxAttribute(c, GLX_VISUAL_ID) == 0)
            continue;
        PixelFormat f;
        f.glxConfig = c;
        f.visualId = static_cast<unsigned long>(GlxAttribute(c, GLX_VISUAL_ID));
        f.doubleBuffer = GlxAttribute(c, GLX_DOUBLEBUFFER);
        f.stereo = GlxAttribute(c, GLX_STEREO);
        f.red = GlxAttribute(c, GLX_RED_SIZE);
        f.green = GlxAttribute(c, GLX_GREEN_SIZE);
        f.blue = GlxAttribute(c, GLX_BLUE_SIZE);
        f.alpha = GlxAttribute(c, GLX_ALPHA_SIZE);
        f.depth = GlxAttribute(c, GLX_DEPTH_SIZE);
        f.stencil = GlxAttribute(c, GLX_STENCIL_SIZE);
        f.sampleBuffers = GlxAttribute(c, GLX_SAMPLE_BUFFERS);
        f.samples = GlxAttribute(c, GLX_SAMPLES);
        f.srgb = GlxAttribute(c, GLX_FRAMEBUFFER_SRGB_CAPABLE_ARB);
        gFormats.push_back(f);
    }
    // Frees just the array. The configuration handles copied into gFormats belong to the display
    // and stay usable.
    if (configs != nullptr)
        XFree(configs);
    // The server's GLX extensions under the names WGL gives the same features.
    std::string glx = glXQueryExtensionsString(gGLDisplay, DefaultScreen(gGLDisplay));
    // The space at the end of the searched text keeps a longer name, such as
    // GLX_EXT_swap_control_tear, from counting as a match.
    gHasSwapControl = glx.find("GLX_EXT_swap_control ") != std::string::npos ||
                      glx.find("GLX_MESA_swap_control ") != std::string::npos;
    AddExtension("WGL_EXT_extensions_string");
    AddExtension("WGL_ARB_pixel_format");
    AddExtension("WGL_ARB_multisample");
    if (gHasSwapControl)
        AddExtension("WGL_EXT_swap_control");
    // Walks the space-separated list and swaps the prefix: GLX_ARB_create_context loses its first
    // four characters and becomes WGL_ARB_create_context. The two swap control names are skipped
    // because WGL_EXT_swap_control already stands for both.
    size_t start = 0;
    while (start < glx.size())
    {
        size_t end = glx.find(' ', start);
        if (end == std::string::npos)
            end = glx.size();
        std::string name = glx.substr(start, end - start);
        if (name.rfind("GLX_", 0) == 0 && name != "GLX_EXT_swap_control" && name != "GLX_MESA_swap_control")
            AddExtension(("WGL_" + name.substr(4)).c_str());
        // When the last name ends the string, end equals its size, so start passes it and the loop
        // stops.
        start = end + 1;
    }
}

// Counterpart of LoadGlxFormats for a machine without a display server. Each early return leaves
// the format list empty, which Initialize reports as failure.
void LoadEglFormats()
{
    PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return;
    gEglDisplay = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (gEglDisplay == EGL_NO_DISPLAY || !eglInitialize(gEglDisplay, nullptr, nullptr))
    {
        gEglDisplay = EGL_NO_DISPLAY;
        return;
    }
    EGLint count = 0;
    // The first call asks just for the number of configurations, the second fills the array and
    // sets count to how many were written.
    eglGetConfigs(gEglDisplay, nullptr, 0, &count);
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    eglGetConfigs(gEglDisplay, configs.data(), count, &count);
    for (EGLint i = 0; i < count; ++i)
    {
        EGLConfig c = configs[static_cast<size_t>(i)];
        // Desktop OpenGL and an RGB colour buffer are required; luminance configurations have no
        // red, green and blue sizes to report.
        if ((EglAttribute(c, EGL_RENDERABLE_TYPE) & EGL_OPENGL_BIT) == 0 ||
            EglAttribute(c, EGL_COLOR_BUFFER_TYPE) != EGL_RGB_BUFFER)
            continue;
        PixelFormat f;
        f.eglConfig = c;
        f.doubleBuffer = 1; // a window surface would be back-buffered; headless there is none
        f.red = EglAttribute(c, EGL_RED_SIZE);
        f.green = EglAttribute(c, EGL_GREEN_SIZE);
        f.blue = EglAttribute(c, EGL_BLUE_SIZE);
        f.alpha = EglAttribute(c, EGL_ALPHA_SIZE);
        f.depth = EglAttribute(c, EGL_DEPTH_SIZE);
        f.stencil = EglAttribute(c, EGL_STENCIL_SIZE);
        f.sampleBuffers = EglAttribute(c, EGL_SAMPLE_BUFFERS);
        f.samples = EglAttribute(c, EGL_SAMPLES);
        gFormats.push_back(f);
    }
    // 8-bit colour first, as a display server lists its visuals: a request for 8 bits a channel
    // gets exactly that (Mesa lists 10-bit configurations first).
    std::stable_partition(gFormats.begin(), gFormats.end(),
                          [](const PixelFormat& f) { return f.red == 8 && f.green == 8 && f.blue == 8; });
    std::string egl = eglQueryString(gEglDisplay, EGL_EXTENSIONS);
    AddExtension("WGL_EXT_extensions_string");
    AddExtension("WGL_ARB_pixel_format");
    AddExtension("WGL_ARB_multisample");
    // EGL extension names do not map onto WGL names by prefix, so each feature is announced by
    // hand when its EGL counterpart is there.
    if (egl.find("EGL_KHR_create_context") != std::string::npos)
    {
        AddExtension("WGL_ARB_create_context");
        AddExtension("WGL_ARB_create_context_profile");
        AddExtension("WGL_EXT_create_context_es_profile");
        AddExtension("WGL_EXT_create_context_es2_profile");
    }
    if (egl.find("EGL_EXT_create_context_robustness") != std::string::npos)
        AddExtension("WGL_ARB_create_context_robustness");
    if (egl.find("EGL_KHR_context_flush_control") != std::string::npos)
        AddExtension("WGL_ARB_context_flush_control");
}

// Picks the backend and loads the formats on the first call; later calls return the same answer.
// True means at least one format exists.
bool Initialize()
{
    std::lock_guard<std::recursive_mutex> guard(gGLLock);
    if (gInitialized)
        return !gFormats.empty();
    // Set before loading, so a failed load is not tried again and the backend choice holds for the
    // life of the process.
    gInitialized = true;
    gGLDisplay = static_cast<Display*>(X11NativeDisplay());
    gUseEgl = gGLDisplay == nullptr;
    if (gUseEgl)
        LoadEglFormats();
    else
        LoadGlxFormats();
    return !gFormats.empty();
}

// Turns a one-based format number into its entry. With 3 formats, 1 to 3 are valid and 1 gives
// index 0; 0, the value for a window without a format, gives null.
const PixelFormat* FormatAt(int format)
{
    if (format < 1 || format > static_cast<int>(gFormats.size()))
        return nullptr;
    return &gFormats[static_cast<size_t>(format - 1)];
}

int WindowFormat(HWND window)
{
    std::lock_guard<std::recursive_mutex> guard(gGLLock);
    auto it = gWindowFormats.find(window);
    return it == gWindowFormats.end() ? 0 : it->second;
}

// Also hands the window back through the pointer. That is written even when the answer is false,
// so callers use it only after true.
bool ValidDC(HDC dc, HWND* window)
{
    *window = WindowFromDC(dc);
    return *window != nullptr && IsWindow(*window);
}

// Answers one WGL attribute from the stored entry. False means the attribute is not known here,
// and value is then left untouched.
bool QueryAttribute(const PixelFormat& f, int attribute, int* value)
{
    switch (attribute)
    {
    case WGL_NUMBER_PIXEL_FORMATS_ARB: *value = static_cast<int>(gFormats.size()); return true;
    case WGL_DRAW_TO_WINDOW_ARB: *value = 1; return true;
    case WGL_SUPPORT_OPENGL_ARB: *value = 1; return true;
    case WGL_ACCELERATION_ARB: *value = WGL_FULL_ACCELERATION_ARB; return true;
    case WGL_PIXEL_TYPE_ARB: *value = WGL_TYPE_RGBA_ARB; return true;
    case WGL_DOUBLE_BUFFER_ARB: *value = f.doubleBuffer; return true;
    case WGL_STEREO_ARB: *value = f.stereo; return true;
    // Alpha is not counted: 8 bits each of red, green, blue and alpha report 24, not 32.
    case WGL_COLOR_BITS_ARB: *value = f.red + f.green + f.blue; return true;
    case WGL_RED_BITS_ARB: *value = f.red; return true;
    case WGL_GREEN_BITS_ARB: *value = f.green; return true;
    case WGL_BLUE_BITS_ARB: *value = f.blue; return true;
    case WGL_ALPHA_BITS_ARB: *value = f.alpha; return true;
    case WGL_DEPTH_BITS_ARB: *value = f.depth; return true;
    case WGL_STENCIL_BITS_ARB: *value = f.stencil; return true;
    case WGL_SAMPLE_BUFFERS_ARB: *value = f.sampleBuffers; return true;
    case WGL_SAMPLES_ARB: *value = f.samples; return true;
    case WGL_FRAMEBUFFER_SRGB_CAPABLE_ARB: *value = f.srgb; return true;
    default: return false;
    }
}

// Sizes are minimums, everything else must match exactly.
bool Matches(const PixelFormat& f, const int* attributes)
{
    // The list holds pairs of attribute and value, ended by a 0 attribute. A null or empty list
    // accepts every format.
    for (const int* a = attributes; a != nullptr && a[0] != 0; a += 2)
    {
        int have = 0;
        // An unknown attribute rejects the format. As this happens for each format in turn, one
        // such attribute makes the whole search come back empty.
        if (!QueryAttribute(f, a[0], &have))
            return false;
        switch (a[0])
        {
        case WGL_COLOR_BITS_ARB:
        case WGL_RED_BITS_ARB:
        case WGL_GREEN_BITS_ARB:
        case WGL_BLUE_BITS_ARB:
        case WGL_ALPHA_BITS_ARB:
        case WGL_DEPTH_BITS_ARB:
        case WGL_STENCIL_BITS_ARB:
        case WGL_SAMPLES_ARB:
        case WGL_SAMPLE_BUFFERS_ARB:
            // Asking for 24 depth bits accepts a format with 32 and refuses one with 16.
            if (have < a[1])
                return false;
            break;
        default:
            // Switches and enumerated values: asking for double buffering 0 refuses a
            // double-buffered format, where a minimum would let it through.
            if (have != a[1])
                return false;
            break;
        }
    }
    return true;
}

// --- the WGL extension functions ------------------------------------------------------------------

const char* GetExtensionsStringEXT()
{
    std::lock_guard<std::recursive_mutex> guard(gGLLock);
    // The pointer stays valid after the lock is released because the string is not changed once
    // Initialize has run.
    return gExtensions.c_str();
}

BOOL GetPixelFormatAttribivARB(HDC, int format, int, UINT count, const int* attributes, int* values)
{
    std::lock_guard<std::recursive_mutex> guard(gGLLock);
    if (!Initialize() || attributes == nullptr || values == nullptr)
        return FALSE;
    const PixelFormat* f = FormatAt(format);
    for (UINT i = 0; i < count; ++i)
    {
        // The number of formats does not depend on a format, so it is answered even when the
        // format number is out of range, for instance 0.
        if (attributes[i] == WGL_NUMBER_PIXEL_FORMATS_ARB)
        {
            values[i] = static_cast<int>(gFormats.size());
            continue;
        }
        // Values before the failing attribute have already been written by then, so the caller can
        // rely on the array only after TRUE.
        if (f == nullptr || !QueryAttribute(*f, attributes[i], &values[i]))
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    return TRUE;
}

// Runs the integer query into a buffer and converts afterwards, so values is written only when
// every attribute was answered.
BOOL GetPixelFormatAttribfvARB(HDC dc, int format, int layer, UINT count, const int* attributes, float* values)
{
    std::vector<int> ints(count);
    if (values == nullptr || !GetPixelFormatAttribivARB(dc, format, layer, count, attributes, ints.data()))
        return FALSE;
    for (UINT i = 0; i < count; ++i)
        values[i] = static_cast<float>(ints[i]);
    return TRUE;
}

// Lists the matching formats in the order of gFormats, without ranking them by closeness. Finding
// none still returns TRUE, with a count of 0.
BOOL ChoosePixelFormatARB(HDC, const int* intAttributes, const float*, UINT maxFormats, int* formats, UINT* count)
{
    std::lock_guard<std::recursive_mutex> guard(gGLLock);
    if (count == nullptr || !Initialize())
        return FALSE;
    *count = 0;
    for (size_t i = 0; i < gFormats.size(); ++i)
    {
        if (!Matches(gFormats[i], intAttributes))
            continue;
        if (formats != nullptr && *count < maxFormats)
            formats[*count] = static_cast<int>(i + 1);
        ++*count;
    }
    // The loop counts matches beyond the array as well. With 10 matches and room for 4, four
    // numbers are stored and the count is cut back to 4.
    if (*count > maxFormats)
        *count = maxFormats;
    return TRUE;
}

// Works on the context current on the calling thread. Without a display server it returns FALSE,
// since nothing is shown there that could wait for a refresh.
BOOL SwapIntervalEXT(int interval)
{
    HGLRC context = gCurrentContext;
    if (context == nullptr || gUseEgl || GlxLost())
        return FALSE;
    HWND window = WindowFromDC(gCurrentDC);
    GLXDrawable drawable = PlatformGetX11Window(window);
    typedef void (*SwapIntervalExt)(Display*, GLXDrawable, int);
    typedef int (*SwapIntervalMesa)(unsigned);
    if (auto ext = reinterpret_cast<SwapIntervalExt>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT"))))
    {
        ext(gGLDisplay, drawable, interval);
        return TRUE;
    }
    // The MESA call takes no drawable, as it acts on the current context, and reports success as
    // 0.
    if (auto mesa = reinterpret_cast<SwapIntervalMesa>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA"))))
        return mesa(static_cast<unsigned>(interval)) == 0 ? TRUE : FALSE;
    return FALSE;
}

// --- contexts ---------------------------------------------------------------------------------------

bool CreateNative(HGLRC__& context, const PixelFormat& f, HGLRC share)
{
    if (GlxLost())
        return false;
    if (!gUseEgl)
    {
        GLXContext shareContext = share != nullptr ? share->glx : nullptr;
        if (context.legacy)
        {
            RunTrapped([&] { context.glx = glXCreateNewContext(gGLDisplay, f.glxConfig, GLX_RGBA_TYPE, shareContext, True); });
            return context.glx != nullptr;
        }
        typedef GLXContext (*CreateContextAttribs)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
        auto create = reinterpret_cast<CreateContextAttribs>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
        if (create == nullptr)
            return false;
        // The WGL flag and profile bits go through unchanged because the GLX extension defines
        // them with the same values.
        const int attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, context.major, GLX_CONTEXT_MINOR_VERSION_ARB,
                                  context.minor, GLX_CONTEXT_FLAGS_ARB, context.flags, GLX_CONTEXT_PROFILE_MASK_ARB,
                                  context.profile, None};
        bool clean = RunTrapped([&] { context.glx = create(gGLDisplay, f.glxConfig, shareContext, True, attributes); });
        // A context that came with an X error is not kept: it is destroyed and the request counts
        // as failed.
        if (!clean && context.glx != nullptr)
        {
            glXDestroyContext(gGLDisplay, context.glx);
            context.glx = nullptr;
        }
        return context.glx != nullptr;
    }
    EGLContext shareContext = share != nullptr ? share->egl : EGL_NO_CONTEXT;
    // Desktop GL and GL ES contexts are not put into one share group.
    if (share != nullptr && share->es != context.es)
        return false;
    // eglCreateContext makes a context for the API bound on this thread, so the binding has to
    // come first.
    eglBindAPI(context.es ? EGL_OPENGL_ES_API : EGL_OPENGL_API);
    std::vector<EGLint> attributes;
    if (!context.legacy)
    {
        // A request for 4.5 core becomes major 4, minor 5 and the core profile bit, then the end
        // mark. GL ES gets the version alone, as profiles belong to desktop GL. A legacy context
        // gets just the end mark, which leaves the version to the driver.
        attributes = {EGL_CONTEXT_MAJOR_VERSION, context.major, EGL_CONTEXT_MINOR_VERSION, context.minor};
        if (!context.es)
        {
            attributes.push_back(EGL_CONTEXT_OPENGL_PROFILE_MASK);
            attributes.push_back(context.profile == WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB
                                     ? EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT
                                     : EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT);
            if (context.flags & WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB)
            {
                attributes.push_back(EGL_CONTEXT_OPENGL_FORWARD_COMPATIBLE);
                attributes.push_back(EGL_TRUE);
            }
        }
    }
    attributes.push_back(EGL_NONE);
    context.egl = eglCreateContext(gEglDisplay, f.eglConfig, shareContext, attributes.data());
    return context.egl != EGL_NO_CONTEXT;
}

// Releases the native handle and clears it, but leaves the structure to the caller. After the X
// connection is lost the GLX context is skipped and only forgotten.
void DestroyNative(HGLRC__& context)
{
    if (context.glx != nullptr && !GlxLost())
        glXDestroyContext(gGLDisplay, context.glx);
    if (context.egl != EGL_NO_CONTEXT)
        eglDestroyContext(gEglDisplay, context.egl);
    context.glx = nullptr;
    context.egl = EGL_NO_CONTEXT;
}

// Without a display server a window's drawable is an EGL pbuffer of its client size, made when a
// context is first made current on the window and made again when the size has changed. A pbuffer
// that cannot be made leaves the context surfaceless (the device then draws into a frame buffer of
// its own).
struct WindowPbuffer
{
    // The size is stored beside the surface so that WindowSurface can tell when the window has
    // been resized.
    EGLSurface surface = EGL_NO_SURFACE;
    int width = 0, height = 0;
};
std::map<HWND, WindowPbuffer> gPbuffers;

// Returns the window's pbuffer, or no surface when the configuration does not support one or
// creation fails. It is reached through MakeNativeCurrent, so a new window size takes effect at
// the next make-current. Its callers hold gGLLock, which protects gPbuffers.
EGLSurface WindowSurface(HWND window, const PixelFormat& f)
{
    RECT rect{};
    GetClientRect(window, &rect);
    // An empty client area, as a 0 by 0 window has, still gets a 1 by 1 surface.
    const int width = std::max<int>(rect.right - rect.left, 1), height = std::max<int>(rect.bottom - rect.top, 1);
    // Surfaces of windows that are gone are released first.
    for (auto it = gPbuffers.begin(); it != gPbuffers.end();)
    {
        if (!IsWindow(it->first))
        {
            eglDestroySurface(gEglDisplay, it->second.surface);
            it = gPbuffers.erase(it);
        }
        else
            ++it;
    }
    WindowPbuffer& pbuffer = gPbuffers[window];
    if (pbuffer.surface != EGL_NO_SURFACE && pbuffer.width == width && pbuffer.height == height)
        return pbuffer.surface;
    // EGL puts off the real destruction of a surface that is still current, so the old one may go
    // before its replacement is bound.
    if (pbuffer.surface != EGL_NO_SURFACE)
        eglDestroySurface(gEglDisplay, pbuffer.surface);
    const EGLint attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    pbuffer.surface = (EglAttribute(f.eglConfig, EGL_SURFACE_TYPE) & EGL_PBUFFER_BIT) != 0
                          ? eglCreatePbufferSurface(gEglDisplay, f.eglConfig, attributes)
                          : EGL_NO_SURFACE;
    pbuffer.width = width;
    pbuffer.height = height;
    return pbuffer.surface;
}

// Binds the context on the calling thread, or releases the current one when context is null; dc is
// not used in that case. It changes only the native state. The callers keep gCurrentContext and
// gCurrentDC in step.
bool MakeNativeCurrent(HDC dc, HGLRC context)
{
    if (gUseEgl)
    {
        if (context == nullptr)
            return eglMakeCurrent(gEglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
        eglBindAPI(context->es ? EGL_OPENGL_ES_API : EGL_OPENGL_API);
        EGLSurface surface = EGL_NO_SURFACE;
        const PixelFormat* f = FormatAt(context->format);
        if (HWND window = WindowFromDC(dc); window != nullptr && f != nullptr)
            surface = WindowSurface(window, *f);
        // If the pbuffer cannot be bound, the call goes on to the surfaceless attempt below
        // instead of failing.
        if (surface != EGL_NO_SURFACE && eglMakeCurrent(gEglDisplay, surface, surface, context->egl) == EGL_TRUE)
            return true;
        return eglMakeCurrent(gEglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, context->egl) == EGL_TRUE;
    }
    // Without the connection only the context current already can be (and stays) current.
    if (GlxLost())
        return context == nullptr || glXGetCurrentContext() == context->glx;
    if (context == nullptr)
        return glXMakeContextCurrent(gGLDisplay, None, None, nullptr) == True;
    GLXDrawable drawable = PlatformGetX11Window(WindowFromDC(dc));
    if (drawable == 0)
        return false;
    Bool made = False;
    // A mismatch between window and context arrives as an X error, which would otherwise go to the
    // process's handler. Success needs both a true result and no error.
    bool clean = RunTrapped([&] { made = glXMakeContextCurrent(gGLDisplay, drawable, drawable, context->glx); });
    return clean && made == True;
}

// Shared by wglCreateContext and CreateContextAttribsARB. A null attribute list asks for a legacy
// context; an empty list does not. The window must have been given its format first.
HGLRC CreateContext(HDC dc, HGLRC share, const int* attributes)
{
    HWND window;
    if (!ValidDC(dc, &window))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> guard(gGLLock);
    Initialize();
    int format = WindowFormat(window);
    const PixelFormat* f = FormatAt(format);
    if (f == nullptr)
    {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return nullptr;
    }
    HGLRC context = new HGLRC__();
    context->format = format;
    context->legacy = attributes == nullptr;
    // Defaults for what the list leaves out. An empty list therefore asks for version 1.0, and a
    // major version of 3 alone means 3.0.
    context->major = 1;
    context->profile = WGL_CONTEXT_CORE_PROFILE_BIT_ARB;
    for (const int* a = attributes; a != nullptr && a[0] != 0; a += 2)
    {
        switch (a[0])
        {
        case WGL_CONTEXT_MAJOR_VERSION_ARB: context->major = a[1]; break;
        case WGL_CONTEXT_MINOR_VERSION_ARB: context->minor = a[1]; break;
        case WGL_CONTEXT_FLAGS_ARB: context->flags = a[1]; break;
        case WGL_CONTEXT_PROFILE_MASK_ARB: context->profile = a[1]; break;
        case WGL_CONTEXT_LAYER_PLANE_ARB: break;
        default:
            // The structure is not yet known to anyone else, so each failure from here on has to
            // free it.
            delete context;
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    }
    // Needs the attributes read above, and must be set before CreateNative, which picks the EGL
    // API by it.
    context->es = !context->legacy && context->profile == WGL_CONTEXT_ES2_PROFILE_BIT_EXT;
    if (!CreateNative(*context, *f, share))
    {
        delete context;
        SetLastError(ERROR_INVALID_VERSION_ARB);
        return nullptr;
    }
    return context;
}

HGLRC CreateContextAttribsARB(HDC dc, HGLRC share, const int* attributes)
{
    // Stands in for a null list, which CreateContext would take as a request for a legacy context.
    static const int kNone[] = {0};
    return CreateContext(dc, share, attributes != nullptr ? attributes : kNone);
}
} // namespace

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor)
{
    HWND window;
    if (descriptor == nullptr || !ValidDC(dc, &window))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::recursive_mutex> guard(gGLLock);
    if (!Initialize())
        return 0;
    // As on Windows the answer is the closest format, not an exact one: stereo, depth and stencil
    // are let go in that order when no format has them.
    const int wantDouble = (descriptor->dwFlags & PFD_DOUBLEBUFFER) ? 1 : 0;
    const int wantStereo = (descriptor->dwFlags & PFD_STEREO) ? 1 : 0;
    // Each pass drops more conditions. Pass 0 tests everything, pass 1 ignores stereo, pass 2
    // looks only at double buffering, and pass 3 tests nothing and so takes format 1.
    for (int pass = 0; pass < 4; ++pass)
    {
        for (size_t i = 0; i < gFormats.size(); ++i)
        {
            const PixelFormat& f = gFormats[i];
            if (f.doubleBuffer != wantDouble && pass < 3)
                continue;
            if (pass < 1 && f.stereo != wantStereo)
                continue;
            // Colour is capped at 24 because alpha is not in the sum: a request for 32 bits
            // accepts 8+8+8. Multisampled formats are passed over since the descriptor has no
            // field to ask for them.
            if (pass < 2 && (f.depth < descriptor->cDepthBits || f.stencil < descriptor->cStencilBits ||
                             f.red + f.green + f.blue < std::min<int>(descriptor->cColorBits, 24) ||
                             f.samples != 0))
                continue;
            return static_cast<int>(i + 1);
        }
    }
    return 0;
}

// Records the format that CreateContext and wglMakeCurrent later look up. A window that already
// has one keeps it, and the call fails.
BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR*)
{
    HWND window;
    if (!ValidDC(dc, &window))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::recursive_mutex> guard(gGLLock);
    const PixelFormat* f = Initialize() ? FormatAt(format) : nullptr;
    if (f == nullptr || gWindowFormats.count(window) != 0)
    {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    // GLX needs a window whose visual fits the configuration. The format is recorded after this
    // succeeds, so a refused visual leaves the window without a format.
    if (!gUseEgl && PlatformSetWindowVisual(window, f->visualId) == 0)
    {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    gWindowFormats[window] = format;
    return TRUE;
}

int GetPixelFormat(HDC dc)
{
    HWND window;
    return ValidDC(dc, &window) ? WindowFormat(window) : 0;
}

// Returns the number of formats even when descriptor is null or format is out of range, so a
// caller can learn the range first and then describe 1 up to that number.
int DescribePixelFormat(HDC, int format, UINT size, PIXELFORMATDESCRIPTOR* descriptor)
{
    std::lock_guard<std::recursive_mutex> guard(gGLLock);
    if (!Initialize())
        return 0;
    const PixelFormat* f = FormatAt(format);
    if (descriptor != nullptr && f != nullptr && size >= sizeof(PIXELFORMATDESCRIPTOR))
    {
        *descriptor = PIXELFORMATDESCRIPTOR{};
        descriptor->nSize = sizeof(PIXELFORMATDESCRIPTOR);
        descriptor->nVersion = 1;
        descriptor->dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | (f->doubleBuffer ? DWORD{PFD_DOUBLEBUFFER} : DWORD{0}) |
                              (f->stereo ? DWORD{PFD_STEREO} : DWORD{0});
        descriptor->iPixelType = PFD_TYPE_RGBA;
        descriptor->cColorBits = static_cast<BYTE>(f->red + f->green + f->blue);
        descriptor->cRedBits = static_cast<BYTE>(f->red);
        descriptor->cGreenBits = static_cast<BYTE>(f->green);
        descriptor->cBlueBits = static_cast<BYTE>(f->blue);
        descriptor->cAlphaBits = static_cast<BYTE>(f->alpha);
        descriptor->cDepthBits = static_cast<BYTE>(f->depth);
        descriptor->cStencilBits = static_cast<BYTE>(f->stencil);
    }
    return static_cast<int>(gFormats.size());
}

BOOL SwapBuffers(HDC dc)
{
    HWND window;
    if (!ValidDC(dc, &window))
        return FALSE;
    // A pbuffer has nothing to present, so the frame ends by sending the pending GL commands on
    // their way.
    if (gUseEgl)
    {
        glFlush();
        return TRUE;
    }
    GLXDrawable drawable = PlatformGetX11Window(window);
    if (drawable == 0 || GlxLost())
        return FALSE;
    glXSwapBuffers(gGLDisplay, drawable);
    return TRUE;
}

HGLRC wglCreateContext(HDC dc) { return CreateContext(dc, nullptr, nullptr); }

BOOL wglDeleteContext(HGLRC context)
{
    if (context == nullptr)
        return FALSE;
    std::lock_guard<std::recursive_mutex> guard(gGLLock);
    // Looks at the calling thread's context only. It is released before its handle is destroyed,
    // and the thread's record is cleared so that it does not point to freed memory.
    if (gCurrentContext == context)
    {
        MakeNativeCurrent(nullptr, nullptr);
        gCurrentContext = nullptr;
        gCurrentDC = nullptr;
    }
    DestroyNative(*context);
    delete context;
    return TRUE;
}

BOOL wglMakeCurrent(HDC dc, HGLRC context)
{
    std::lock_guard<std::recursive_mutex> guard(gGLLock);
    // Releasing succeeds even when nothing was current; dc is not looked at.
    if (context == nullptr)
    {
        if (gCurrentContext != nullptr)
            MakeNativeCurrent(nullptr, nullptr);
        gCurrentContext = nullptr;
        gCurrentDC = nullptr;
        return TRUE;
    }
    HWND window;
    if (!ValidDC(dc, &window) || WindowFormat(window) == 0)
    {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    if (!MakeNativeCurrent(dc, context))
    {
        SetLastError(GlxLost() ? ERROR_DEVICE_NOT_CONNECTED : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Recorded only after the native call succeeded, so a failed switch leaves the previous pair
    // in place.
    gCurrentContext = context;
    gCurrentDC = dc;
    return TRUE;
}

HGLRC wglGetCurrentContext() { return gCurrentContext; }
HDC wglGetCurrentDC() { return gCurrentDC; }

// Gives null without a current context, so even wglChoosePixelFormatARB can be fetched only after
// a first context has been made current.
PROC wglGetProcAddress(const char* name)
{
    if (name == nullptr || gCurrentContext == nullptr)
        return nullptr;
    struct Entry
    {
        const char* name;
        PROC proc;
    };
    static const Entry kEntries[] = {
        {"wglGetExtensionsStringEXT", reinterpret_cast<PROC>(GetExtensionsStringEXT)},
        {"wglCreateContextAttribsARB", reinterpret_cast<PROC>(CreateContextAttribsARB)},
        {"wglGetPixelFormatAttribivARB", reinterpret_cast<PROC>(GetPixelFormatAttribivARB)},
        {"wglGetPixelFormatAttribfvARB", reinterpret_cast<PROC>(GetPixelFormatAttribfvARB)},
        {"wglChoosePixelFormatARB", reinterpret_cast<PROC>(ChoosePixelFormatARB)},
    };
    for (const Entry& e : kEntries)
        if (std::strcmp(name, e.name) == 0)
            return e.proc;
    // Kept out of the table because it depends on the server: the function is offered only where a
    // GLX swap control extension was found.
    if (std::strcmp(name, "wglSwapIntervalEXT") == 0)
        return gHasSwapControl ? reinterpret_cast<PROC>(SwapIntervalEXT) : nullptr;
    // Remaining wgl names stop here, because glXGetProcAddressARB may return a non-null pointer
    // for a function that does not exist.
    if (std::strncmp(name, "wgl", 3) == 0)
        return nullptr;
    if (gUseEgl)
        return reinterpret_cast<PROC>(eglGetProcAddress(name));
    return reinterpret_cast<PROC>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

// Lets context use the objects of share. The handle keeps its value; only the native context
// inside is replaced.
BOOL wglShareLists(HGLRC share, HGLRC context)
{
    if (share == nullptr || context == nullptr || share == context)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::recursive_mutex> guard(gGLLock);
    const PixelFormat* f = FormatAt(context->format);
    if (f == nullptr)
        return FALSE;
    // GLX and EGL join a share group only at creation: the context is made again inside the group
    // (it holds no objects yet, as sharing requires) and stays current where it was.
    HGLRC__ fresh = *context;
    fresh.glx = nullptr;
    fresh.egl = EGL_NO_CONTEXT;
    // The new context is made before the old one is touched, so on failure context goes on working
    // as before.
    if (!CreateNative(fresh, *f, share))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool wasCurrent = gCurrentContext == context;
    // Released first because a context that is current would not really be destroyed until it
    // stops being so.
    if (wasCurrent)
        MakeNativeCurrent(nullptr, nullptr);
    DestroyNative(*context);
    *context = fresh;
    // Has to follow the copy above, as MakeNativeCurrent reads the new native handle from context.
    if (wasCurrent)
        MakeNativeCurrent(gCurrentDC, context);
    return TRUE;
}
