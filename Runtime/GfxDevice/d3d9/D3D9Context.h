#pragma once
// The spine of the Direct3D 9 device: loading "d3d9.dll", the display-format combinations of the
// adapter, the presentation parameters, creating and resetting the device, the back-buffer surfaces
// (with an offscreen surface when the rendering size differs from the window's) and the format
// helpers every part of the back end uses. One back end and one device per process: the state is
// process-wide.

#include "GfxDevice/GfxDeviceTypes.h"
#include "Math/Rect.h"
#include "Platform/Direct3D9/D3D9.h"

#include <vector>

class GfxDevice;
class GfxDeviceD3D9;

// A render surface of this device: the engine's record plus the Direct3D texture (2D or cube, may be
// null), the surface (may be null) and the format index (render-texture format for colour, depth
// format 0 none / 1 16-bit / 2 24-bit with stencil for depth).
struct RenderSurfaceD3D9 : RenderSurfaceBase
{
    IDirect3DBaseTexture9* texture;
    IDirect3DSurface9* surface;
    int32_t formatIndex;
};

struct D3D9FormatCombo
{
    D3DFORMAT adapterFormat;
    D3DFORMAT backBufferFormat;
    bool windowed;
    DWORD presentationIntervals;
    std::vector<D3DFORMAT> depthStencilFormats;
    std::vector<D3DMULTISAMPLE_TYPE> multiSampleTypes;  // 0 first, then the supported counts ascending
};

class D3D9FormatComboList
{
public:
    std::vector<D3D9FormatCombo> combos;
    D3DFORMAT adapterFormat = D3DFMT_X8R8G8B8;

    // Fills the back-buffer, depth, interval and multisample members of the parameters.
    void SelectPresentParams(int width, int height, D3DFORMAT desktopFormat, bool windowed, int vsyncCount, int antiAliasing,
                             D3DPRESENT_PARAMETERS& parameters) const;
};

// The process-wide state of the back end.
struct D3D9State
{
    HMODULE library = nullptr;
    IDirect3D9* d3d = nullptr;
    D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
    UINT adapter = 0;
    IDirect3DDevice9* device = nullptr;
    HWND window = nullptr;
    D3DPRESENT_PARAMETERS parameters{};
    D3DDISPLAYMODE desktopMode{};
    bool isWindowed = true;
    bool depthSurfaceBound = true;
    D3DFORMAT currentDepthFormat = D3DFMT_D16;
    bool renderToOffscreen = false;
    D3D9FormatComboList* combos = nullptr;
    // The rendering rectangle inside the window the offscreen surface is stretched into.
    RectInt renderRect{0, 0, 0, 0};
    RenderSurfaceD3D9* mainColor = nullptr;
    RenderSurfaceD3D9* mainDepth = nullptr;
    RenderSurfaceD3D9* windowColor = nullptr;
    RenderSurfaceD3D9* resolveColor = nullptr;
};
D3D9State& GetD3D9State();

// The screen the shell gives this back end (window, sizes, full-screen flag, rendering rectangle);
// without it: no window, 640x480 in a window.
struct D3D9ScreenServices
{
    HWND (*getWindow)() = nullptr;
    int (*getWidth)() = nullptr;
    int (*getHeight)() = nullptr;
    bool (*isFullscreen)() = nullptr;
    // Ends the process with the fatal-error text (the shell's dialog and status 1).
    void (*fatalError)(const char* text) = nullptr;
};
void SetD3D9ScreenServices(const D3D9ScreenServices& services);
const D3D9ScreenServices& GetD3D9ScreenServices();

GfxDevice* CreateD3D9GfxDevice(bool forceReference);
bool InitializeD3D9(int deviceType);
void CleanupD3D9();
bool EnumerateD3D9AdapterFormats(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE type, D3D9FormatComboList& list);
bool InitD3D9Device(GfxDeviceD3D9* device, HWND window, int windowWidth, int windowHeight, int renderWidth, int renderHeight,
                    int refreshRate, bool fullscreen, int vsyncCount, int antiAliasing, int* outColorBytes, int* outDesktopBytes,
                    int* outDepthBytes, int* outFSAA);
void ReleaseD3D9Device();
// Frees the four back-buffer records (the device's destruction).
void DestroyD3D9BackBufferRecords();
// The shell's mode switch (the screen manager's SetResolution): the window client size, the rendering
// size, the mode's refresh rate, full screen, vsync, anti-aliasing; the four values are colour,
// desktop and depth bytes and the sample count.
bool SwitchD3D9Resolution(HWND window, int backBufferWidth, int backBufferHeight, int width, int height, int refreshRate, bool exclusive,
                          bool stereo, int vSyncCount, int antiAliasing, int backBufferValues[4]);

IDirect3DDevice9* GetD3D9Device();
IDirect3D9* GetD3D9Object();
const D3D9FormatComboList* GetD3D9FormatComboList();
D3DFORMAT GetD3D9AdapterFormat();

void CreateD3D9BackBufferSurfaces(GfxDeviceD3D9* device);
void ReleaseD3D9BackBufferSurfaces();
void BindD3D9BackBuffer();
void BlitD3D9OffscreenToBackBuffer(const RectInt& destination);

int GetD3D9FormatBits(D3DFORMAT format);
int GetD3D9FormatAlphaBits(D3DFORMAT format);
int GetD3D9DepthStencilBits(D3DFORMAT format);
D3DMULTISAMPLE_TYPE GetD3D9MultisampleType(int samples);
D3DMULTISAMPLE_TYPE FindD3D9MultisampleType(D3DFORMAT format, int samples);
const char* GetD3D9ErrorString(HRESULT hr);

template <class T>
inline void D3D9SafeRelease(T*& object)
{
    if (object != nullptr)
    {
        object->Release();
        object = nullptr;
    }
}

// Releases a surface record's Direct3D objects (they stay allocated).
void ReleaseD3D9SurfaceObjects(RenderSurfaceD3D9* surface);
