#pragma once
// The main window's swap chain, the back-buffer surfaces behind the device's proxies (one or two eyes,
// with intermediate surfaces when the rendering size differs from the window's), full-screen
// switching, presentation with its frame pacing, and the swap chains of secondary displays.

#include "GfxDevice/d3d11/D3D11Surfaces.h"
#include "Platform/Windows/WinTypes.h"

class D3D11GfxDevice;

struct D3D11SwapChainState
{
    IDXGISwapChain* swapChain = nullptr;
    IDXGISwapChain1* swapChain1 = nullptr;
    D3D11ColorSurface* swapChainSurfaces[2] = {};
    D3D11ColorSurface* renderBackBuffers[2] = {};
    D3D11DepthSurface* backBufferDepth[2] = {};
    D3D11ColorSurface* resolveSurface = nullptr;
    int syncInterval = 0;
    bool fullscreenRequested = false;
    bool scaleToWindow = false;
    bool useIntermediate = false;
    DXGI_FORMAT swapChainFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
    int swapChainSamples = 1;
    int eyeCount = 1;
    bool linearColorSpace = false;
    int windowWidth = 0;
    int windowHeight = 0;
};
D3D11SwapChainState& GetD3D11SwapChainState();

// The back-buffer records (allocated at device start, freed at shutdown).
void CreateBackBufferSurfaceRecords();
void DestroyBackBufferSurfaceRecords();

// Applies a resolution: (re)creates or resizes the swap chain and rebuilds the back buffers; the four
// outputs become 4, 4, 4, 0. False when no swap chain could be made.
bool SetD3D11Resolution(D3D11GfxDevice& device, HWND window, int windowWidth, int windowHeight, int width, int height, int refreshRate,
                        bool fullscreen, bool stereo, int syncInterval, int antiAliasing, int outputs[4]);
void ResizeD3D11BackBuffers(D3D11GfxDevice& device, int width, int height);
void RestoreD3D11Fullscreen();
// Releases every view and texture of the back-buffer records and unbinds the targets.
void ReleaseD3D11SwapChainViews();
// The swap chain and its surfaces at shutdown.
void ReleaseD3D11SwapChainAndSurfaces();
// Binds the eye's back buffer and depth as the only targets.
void ActivateD3D11BackBuffer(D3D11GfxDevice& device, int eye);
// Writes the size into both proxy records; true when the colour proxy's size changed.
bool SetBackBufferProxySize(D3D11GfxDevice& device, int width, int height);
// Presents: the intermediate back buffers are resolved and copied into the swap chain (drawn scaled
// into the letterbox when the rendering size differs from the window's), secondary displays and the
// main swap chain are presented, and a frame query is queued.
void PresentD3D11Frame(D3D11GfxDevice& device);
// Where a scaled frame goes in the window (pixels of the swap chain's buffer, top left origin); the
// player's screen installs it. Without one, or when it answers false, the frame fills the window.
void SetD3D11LetterboxSource(bool (*source)(RectInt& rect));

IDXGISwapChain* GetD3D11SwapChain();
D3D11ColorSurface* GetD3D11BackBufferSurface(int eye);
D3D11ColorSurface* GetD3D11PresentSurface(int eye);

// The player shell's mode switch for this device (the window's swap chain).
bool SwitchD3D11Resolution(HWND window, int backBufferWidth, int backBufferHeight, int width, int height, int refreshRate, bool exclusive,
                           bool stereo, int vSyncCount, int antiAliasing, int backBufferValues[4]);

// Secondary displays: a swap chain and window per extra display of the display table.
struct D3D11DisplaySwapChain
{
    int displayIndex;
    int width;
    int height;
    HWND window;
    IDXGISwapChain* swapChain;
    D3D11ColorSurface* color;
    D3D11DepthSurface* depth;
};
void InitDisplaySwapChains();
bool CreateDisplaySwapChain(D3D11GfxDevice& device, int displayIndex);
void ReleaseDisplaySwapChains(D3D11GfxDevice& device);
const D3D11DisplaySwapChain* GetDisplaySwapChain(int displayIndex);
int GetDisplaySwapChainCount();
