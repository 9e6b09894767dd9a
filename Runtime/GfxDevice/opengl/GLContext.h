#pragma once
// OpenGL rendering contexts of the player through WGL: a master context on a hidden 32 x 32 window
// that lives as long as the OpenGL device, and one context per real window in the master's share
// group. The context version is found by walking down a fixed table of levels until the driver
// accepts one. Also the calls with which the OpenGL device switches, presents and destroys them.

#include "Platform/Windows/WinGL.h"

// One context with the window and device context it draws to (no window for a record that only
// captures the calling thread's current context).
struct GraphicsContext
{
    HDC dc = nullptr;
    HGLRC context = nullptr;
    HWND window = nullptr;
};

// The WGL extension entry points and flags, filled by LoadWGLExtensions.
struct WGLExtensions
{
    PFNWGLGETEXTENSIONSSTRINGEXTPROC GetExtensionsStringEXT = nullptr;
    PFNWGLCREATECONTEXTATTRIBSARBPROC CreateContextAttribsARB = nullptr;
    PFNWGLGETPIXELFORMATATTRIBFVARBPROC GetPixelFormatAttribfvARB = nullptr;
    PFNWGLGETPIXELFORMATATTRIBIVARBPROC GetPixelFormatAttribivARB = nullptr;
    PFNWGLCHOOSEPIXELFORMATARBPROC ChoosePixelFormatARB = nullptr;
    PFNWGLSWAPINTERVALEXTPROC SwapIntervalEXT = nullptr;

    bool arbFramebufferSRGB = false;
    bool extFramebufferSRGB = false;
    bool arbCreateContextProfile = false;
    bool arbCreateContextRobustness = false;
    bool arbRobustnessApplicationIsolation = false;
    bool arbContextFlushControl = false;
    bool extCreateContextESProfile = false;
    bool extSwapControlTear = false;
    bool nvDelayBeforeSwap = false;
};
WGLExtensions& GetWGLExtensions();
// The most vertical blanks a buffer swap can wait for: 4 once the swap interval could be set on
// a context, 0 when it cannot (a headless surface, no swap-control extension).
int GetGLMaxSwapInterval();
void LoadWGLExtensions();

// Context levels 1 ... 13: ES 2.0, ES 3.0, ES 3.1 (twice), legacy 2.1, then desktop 3.2 ... 4.5.
enum
{
    kGLContextLevelLegacy = 5,
    kGLContextLevelFirstDesktop = 6,
    kGLContextLevelMax = 13,
};
enum
{
    kGLProfileCore = 1,
    kGLProfileCompatibility = 2,
    kGLProfileES = 4,
};
struct GLContextVersion
{
    int major;
    int minor;
    int profileMask;
};
// The desktop profile is fixed at the first lookup: compatibility with "force-desktop-glcontext" or
// when that lookup asked for an ES level without the ES-profile extension, core otherwise. Under
// those two conditions every lookup answers level 13's version.
GLContextVersion GetContextVersion(int level);

void SetMasterWindowClassName(const WCHAR* name);
const WCHAR* GetMasterWindowClassName();

// Chooses and sets the window's pixel format (once per window). Windows other than the master get the
// listed format whose sample count is nearest the requested one fitted to video memory.
bool SetupPixelFormat(int width, int height, HWND window, HDC dc, bool doubleBuffered, bool isMaster,
                      int requestedSamples, int* outSamples);

// Makes a context of the level (or the highest level below it that the driver gives) current on dc.
// outLevel says what was really made: the accepted level, kGLContextLevelLegacy when only the legacy
// context could be had, 0 on failure (null returned).
HGLRC CreateGLContext(HDC dc, HGLRC share, int level, int* outLevel);

// The master context on its hidden window: the level obtained, 0 on failure.
int CreateMasterContext(int level);
int GetMasterContextLevel();
GraphicsContext* CreateWindowGLContext(HWND window, int width, int height, int requestedSamples, int* outSamples);
// CreateWindowGLContext, then makes it current and the current window context.
GraphicsContext* SetupWindowGLContext(HWND window, int width, int height, int requestedSamples, int* outSamples);
LRESULT HiddenWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The OpenGL layer's records: the master, the current one and every record made.
GraphicsContext* GetMasterGLContext();
GraphicsContext* GetCurrentGLContext();
void SetCurrentGLContext(GraphicsContext* record);
int GetGLContextCount();
// Makes the master context current (and the current record); false without a master.
bool MakeMasterGLContextCurrent();

// The OpenGL device's context calls.
bool HasMasterGLContext();
bool CheckMasterGLContext(bool& contextLost);
// Deletes every context, the master's hidden window and its class.
void DestroyMasterGLContext();
void DeactivateGLContext();
void PresentCurrentGLContext();
bool ActivateCurrentGLContext();

// The context layer the OpenGL devices draw through: the master context (made first, shared by every
// other context), the active context (the one the device draws into), the context level, and making a
// context current with the device told about it.
typedef GraphicsContext* GraphicsContextHandle;
GraphicsContextHandle GetMasterGraphicsContext();
void SetMasterGraphicsContext(GraphicsContextHandle context);
GraphicsContextHandle GetActiveGraphicsContext();
void SetActiveGraphicsContext(GraphicsContextHandle context);  // makes nothing current
int GetGLContextLevel();
void SetGLContextLevel(int level);
int CreateMasterGraphicsContext(int level);
void SetGLWindowClassName(const WCHAR* name);
// The live contexts (one record per rendering context).
const GraphicsContext* const* GetGLContexts(int* count);
HGLRC GetCurrentGLContextHandle();
GraphicsContext GetCurrentGraphicsContext();

// Flag bits of the activation: 1 leaves the device's cached state alone, 2 its shader and buffer
// bindings.
enum
{
    kGLActivateKeepState = 1,
    kGLActivateKeepBindings = 2,
};
// Makes the context current on the calling thread; a legacy OpenGL device is re-synchronised.
bool ActivateGraphicsContext(GraphicsContextHandle context, int flags);
// The same with thread ownership taken on the main thread and the device told (unless skipped).
bool MakeGraphicsContextCurrent(GraphicsContextHandle context, bool skipDeviceNotify, int flags);
bool ActivateMasterGraphicsContext();
void PresentGraphicsContext(GraphicsContextHandle context);
// Back to the master; the previously active window context is destroyed.
void ReleaseActiveGraphicsContext();
// Destroys one context other than the master and nulls the handle.
void DestroyGraphicsContext(GraphicsContextHandle& context);
// Destroys the master, its hidden window and its window class.
void DestroyMasterGraphicsContext();

// Forgets the fixed desktop profile and the set of windows with a pixel format; for tests.
void ResetGLContextStateForTests();
