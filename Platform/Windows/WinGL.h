#pragma once
// WGL: pixel formats and OpenGL rendering contexts of windows, with the WGL extension entry points
// that wglGetProcAddress hands out.
//
// With a display the calls map to GLX on the X server: the pixel formats are the server's window-capable
// RGBA framebuffer configurations (format n is the n-th), setting a window's pixel format gives its X
// window the configuration's visual (before the X window exists, or by making it again), contexts are
// GLX contexts, wglCreateContextAttribsARB is glXCreateContextAttribsARB with the share context and the
// extension string is the server's GLX one under WGL names. Headless the calls map to EGL on Mesa's
// surfaceless platform: the formats are its OpenGL-capable configurations, contexts are made current
// without a surface and drawing to a window reaches no screen.

#include "Platform/Windows/WinTypes.h"

struct HGLRC__;
typedef HGLRC__* HGLRC;
typedef void (*PROC)();

struct PIXELFORMATDESCRIPTOR
{
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "PIXELFORMATDESCRIPTOR keeps the Windows layout");

enum : DWORD
{
    PFD_DOUBLEBUFFER = 0x00000001,
    PFD_STEREO = 0x00000002,
    PFD_DRAW_TO_WINDOW = 0x00000004,
    PFD_SUPPORT_OPENGL = 0x00000020,
};

enum : BYTE
{
    PFD_TYPE_RGBA = 0,
    PFD_MAIN_PLANE = 0,
};

// WGL_ARB_pixel_format, WGL_ARB_multisample and WGL_ARB_framebuffer_sRGB attributes.
enum : int
{
    WGL_NUMBER_PIXEL_FORMATS_ARB = 0x2000,
    WGL_DRAW_TO_WINDOW_ARB = 0x2001,
    WGL_ACCELERATION_ARB = 0x2003,
    WGL_SUPPORT_OPENGL_ARB = 0x2010,
    WGL_DOUBLE_BUFFER_ARB = 0x2011,
    WGL_STEREO_ARB = 0x2012,
    WGL_PIXEL_TYPE_ARB = 0x2013,
    WGL_COLOR_BITS_ARB = 0x2014,
    WGL_RED_BITS_ARB = 0x2015,
    WGL_GREEN_BITS_ARB = 0x2017,
    WGL_BLUE_BITS_ARB = 0x2019,
    WGL_ALPHA_BITS_ARB = 0x201B,
    WGL_DEPTH_BITS_ARB = 0x2022,
    WGL_STENCIL_BITS_ARB = 0x2023,
    WGL_NO_ACCELERATION_ARB = 0x2025,
    WGL_GENERIC_ACCELERATION_ARB = 0x2026,
    WGL_FULL_ACCELERATION_ARB = 0x2027,
    WGL_TYPE_RGBA_ARB = 0x202B,
    WGL_SAMPLE_BUFFERS_ARB = 0x2041,
    WGL_SAMPLES_ARB = 0x2042,
    WGL_FRAMEBUFFER_SRGB_CAPABLE_ARB = 0x20A9,
};

// WGL_ARB_create_context and its profile extensions.
enum : int
{
    WGL_CONTEXT_MAJOR_VERSION_ARB = 0x2091,
    WGL_CONTEXT_MINOR_VERSION_ARB = 0x2092,
    WGL_CONTEXT_LAYER_PLANE_ARB = 0x2093,
    WGL_CONTEXT_FLAGS_ARB = 0x2094,
    WGL_CONTEXT_PROFILE_MASK_ARB = 0x9126,
    WGL_CONTEXT_DEBUG_BIT_ARB = 0x0001,
    WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB = 0x0002,
    WGL_CONTEXT_CORE_PROFILE_BIT_ARB = 0x0001,
    WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB = 0x0002,
    WGL_CONTEXT_ES2_PROFILE_BIT_EXT = 0x0004,
};

enum : DWORD
{
    ERROR_INVALID_PIXEL_FORMAT = 2000,
    ERROR_INVALID_VERSION_ARB = 0x2095,
    ERROR_INVALID_PROFILE_ARB = 0x2096,
};

typedef const char* (*PFNWGLGETEXTENSIONSSTRINGEXTPROC)();
typedef HGLRC (*PFNWGLCREATECONTEXTATTRIBSARBPROC)(HDC dc, HGLRC share, const int* attributes);
typedef BOOL (*PFNWGLGETPIXELFORMATATTRIBIVARBPROC)(HDC dc, int format, int layer, UINT count, const int* attributes,
                                                    int* values);
typedef BOOL (*PFNWGLGETPIXELFORMATATTRIBFVARBPROC)(HDC dc, int format, int layer, UINT count, const int* attributes,
                                                    float* values);
typedef BOOL (*PFNWGLCHOOSEPIXELFORMATARBPROC)(HDC dc, const int* intAttributes, const float* floatAttributes,
                                               UINT maxFormats, int* formats, UINT* count);
typedef BOOL (*PFNWGLSWAPINTERVALEXTPROC)(int interval);

// The closest format to the descriptor (1-based), 0 when there is none.
int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor);
// A window's pixel format is set once; a second call fails with ERROR_INVALID_PIXEL_FORMAT.
BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* descriptor);
int GetPixelFormat(HDC dc);
// Fills the descriptor of a format; returns the number of formats (0 on failure).
int DescribePixelFormat(HDC dc, int format, UINT size, PIXELFORMATDESCRIPTOR* descriptor);
BOOL SwapBuffers(HDC dc);

// A legacy context (no version asked) for the window's pixel format.
HGLRC wglCreateContext(HDC dc);
BOOL wglDeleteContext(HGLRC context);
// Null context: the calling thread's context is released.
BOOL wglMakeCurrent(HDC dc, HGLRC context);
HGLRC wglGetCurrentContext();
HDC wglGetCurrentDC();
// The WGL extension functions and OpenGL functions; null without a current context, as on Windows.
PROC wglGetProcAddress(const char* name);
// Puts the second context into the first one's share group; the second must hold no objects yet.
BOOL wglShareLists(HGLRC share, HGLRC context);
