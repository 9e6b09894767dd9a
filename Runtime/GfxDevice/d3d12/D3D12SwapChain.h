#pragma once
// The presentation surface of one window: the DXGI flip-model swap chain with three back buffers and
// the render surfaces rendering targets (per eye a colour surface, a multisampled colour surface when
// the back buffer has samples, and a depth surface). The device resolves it before presenting, the
// submission thread presents it, and the device then advances its back buffer.

#include "GfxDevice/d3d12/D3D12RenderSurface.h"
#include "Platform/DXGI/DXGIVulkan.h"
#include "Platform/Direct3D12/D3D12.h"

class D3D12CommandList;
class D3D12SubmissionThread;
class GfxDevice;
class GfxDeviceD3D12;

// Surface format kinds of resolves: their typeless and typed formats.
struct D3D12SurfaceKindFormats
{
    d3d12::DXGI_FORMAT typeless;
    d3d12::DXGI_FORMAT typed;
};
D3D12SurfaceKindFormats GetD3D12SurfaceKindFormats(int kind);

class D3D12SwapChain
{
public:
    // mayUseFullscreen: bit 0 of the flags (the main window's swap chain).
    explicit D3D12SwapChain(bool mayUseFullscreen);
    ~D3D12SwapChain();
    D3D12SwapChain(const D3D12SwapChain&) = delete;
    D3D12SwapChain& operator=(const D3D12SwapChain&) = delete;

    bool IsCreated() const { return m_Created != 0; }
    IDXGISwapChain3* GetDXGISwapChain() { return m_SwapChain; }
    int GetSampleCount() const { return m_SampleCount; }
    int GetSyncInterval() const { return m_SyncInterval; }
    int GetBackBufferIndex() const { return m_Index; }
    bool IsFullscreen() const { return m_Fullscreen != 0; }
    D3D12RenderSurface* GetColorSurface(int eye) { return &m_Color[eye]; }
    D3D12RenderSurface* GetDepthSurface(int eye) { return &m_Depth[eye]; }
    D3D12RenderSurface* GetResolveSurface(int eye) { return &m_Resolve[eye]; }
    d3d12::ID3D12Resource* GetBackBuffer(int index) { return m_BackBuffers[index]; }

    bool CreateSwapChain(HWND window, int width, int height, bool fullscreen, IDXGIOutput* output);
    // The samples a request gets: -1 takes the quality level's anti-aliasing; the count falls while
    // the back-buffer format's mask (sRGB or linear) lacks it; at least 1.
    static int ChooseBackBufferSampleCount(int requested, bool linear);
    bool ResizeSwapChain(GfxDevice& device, int modeWidth, int modeHeight, int width, int height, int refreshNumerator, bool fullscreen,
                         bool stereo, int syncInterval, int requestedSamples, bool justCreated);
    // Before presenting: the multisampled colour resolved into the back buffer; the back buffer to PRESENT.
    void ResolveBackBuffer(D3D12CommandList& context);
    // On the submission thread (or at once without one).
    void PresentSwapChain();
    // After the present was queued: the next buffer becomes what the eyes render into.
    void AdvanceBackBuffer(GfxDevice& device);
    // Destruction's first step (the device has finished rendering).
    void Release(D3D12SubmissionThread* submission);

    // The submission thread's present entry (swapChain is a D3D12SwapChain).
    static void PresentOnSubmissionThread(void* swapChain);

private:
    void AcquireBackBuffers();
    void ReleaseBackBuffers();
    void CreateSurfaces(int width, int height, int samples, bool linear);
    void ReleaseSurfaceTextures();
    void RefreshViewFormats(bool linear);

    uint8_t m_Flags;
    int m_Created = 0;
    IDXGISwapChain3* m_SwapChain = nullptr;
    IDXGIOutput* m_Output = nullptr;
    int m_SyncInterval = 0;
    int m_SampleCount = 1;
    int m_EyeCount = 1;
    int m_Index = 0;
    d3d12::ID3D12Resource* m_BackBuffers[3] = {};
    uint8_t m_Fullscreen = 0;
    D3D12RenderSurface m_Color[2];
    D3D12RenderSurface m_Depth[2];
    D3D12RenderSurface m_Resolve[2];
    int m_Width = 0;
    int m_Height = 0;
};

// Additional displays: one record per entry of the display table (at most 8), sized and cleared when
// the core device is made. An activated display has a window of its own on its monitor and a swap
// chain; the device presents every activated display before the main window.
void InitD3D12Displays();
// False unless the table has the entry, it is not the main display, its monitor is known, it has no
// window yet and an output has its running index; otherwise opens the window ("Qorva Secondary
// Display") and its swap chain at the monitor's size.
bool ActivateD3D12Display(GfxDeviceD3D12& device, int displayIndex);
// The display's swap chain, none before it was activated.
D3D12SwapChain* GetD3D12DisplaySwapChain(int displayIndex);
// Each activated display presented without ending the frame.
void PresentD3D12Displays(GfxDeviceD3D12& device);
// Device destruction: every display's swap chain and window.
void DestroyD3D12Displays();
// The output with the running index across the factory's adapters and their outputs in order (the
// adapter released); none when the adapters run out first. The caller releases the output.
IDXGIOutput* FindD3D12DisplayOutput(int displayIndex);
