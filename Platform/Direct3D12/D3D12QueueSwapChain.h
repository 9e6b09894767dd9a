#pragma once
// The flip-model swap chain of a Direct3D 12 direct queue (IDXGISwapChain3): three committed back
// buffers in the default heap, left in COMMON (= PRESENT) between frames. Present rotates them; for a
// window with an X11 window the presented buffer is copied on the queue into a read-back buffer and
// put into the window (a headless window only rotates). ResizeBuffers is refused while a buffer has a
// reference besides the swap chain's own. The full-screen state is kept; no display mode changes.
// RegisterD3D12Module installs the maker with the DXGI factory (SetDXGIVulkanSwapChainMaker).

#include "Platform/DXGI/DXGIVulkan.h"

HRESULT CreateD3D12QueueSwapChain(IUnknown* queue, HWND window, const DXGI_SWAP_CHAIN_DESC1& desc,
                                  const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreen, IDXGISwapChain1** swapChain);

// Presents made by every swap chain of the process, and of those the ones put into an X11 window.
int GetD3D12SwapChainPresentCount();
int GetD3D12SwapChainWindowPresentCount();
