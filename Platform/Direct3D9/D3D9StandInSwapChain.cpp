// Swap chains: their back-buffer size and the presentation of their picture.

#include "Platform/Direct3D9/D3D9StandInDevice.h"

namespace d3d9standin
{
// A back buffer of size 0 takes the window's client size (at least 1 x 1).
void FillZeroBackBufferSize(D3DPRESENT_PARAMETERS& pp, HWND window)
{
    // A size given in full is kept and the window is not asked. Otherwise only the zero side is
    // replaced: 0x480 on an 800x600 client area becomes 800x480.
    if (pp.BackBufferWidth != 0 && pp.BackBufferHeight != 0)
        return;
    // Starts as zeros, so if the client size cannot be read the difference is 0 and the maximum
    // makes it 1.
    RECT rect{};
    GetClientRect(window, &rect);
    if (pp.BackBufferWidth == 0)
        pp.BackBufferWidth = static_cast<UINT>(std::max<LONG>(1, rect.right - rect.left));
    if (pp.BackBufferHeight == 0)
        pp.BackBufferHeight = static_cast<UINT>(std::max<LONG>(1, rect.bottom - rect.top));
}

// Decodes the image to RGBA in gPicture, replacing the previous picture, then draws it if there is
// a window. Without one the picture can still be read from gPicture.
void ShowPicture(HWND window, Image& image)
{
    D3D9PresentedPicture& picture = gPicture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    // Zero-filled, so a format with no bytes per pixel gives an all-zero picture instead of
    // reading empty memory.
    picture.rgba.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
    const int bytes = LayoutOf(image.format).bytes;
    for (UINT y = 0; y < image.height; ++y)
        for (UINT x = 0; x < image.width; ++x)
        {
            // The output rows are packed, while the source rows step by pitch. At width 640, pixel
            // x=2, y=1 lands at byte (640+2)*4 = 2568.
            uint8_t* out = picture.rgba.data() + (static_cast<size_t>(y) * image.width + x) * 4;
            if (bytes > 0)
                DecodePixel(image.format, image.bytes.data() + static_cast<size_t>(y) * image.pitch + static_cast<size_t>(x) * bytes, out);
        }
    if (window != nullptr)
        PutDXGIPictureIntoWindow(window, picture.width, picture.height, picture.rgba.data());
}

HRESULT StandInSwapChain::Present(const RECT*, const RECT*, HWND window, const void*, DWORD)
{
    StandInDevice* device = m_Link.device;
    if (device->InScene())
        return Refuse("Present: inside BeginScene/EndScene");
    // The device decides the result; a failed present is still recorded and traced, but the last
    // picture stays.
    const HRESULT hr = device->CountPresent();
    Record("SwapChainPresent %s", Name(this));
    DXGIStandInTrace("d3d9 SwapChainPresent %ux%u result=0x%x", m_Parameters.BackBufferWidth, m_Parameters.BackBufferHeight,
                     static_cast<unsigned>(hr));
    // A window passed to the call overrides the one from the swap chain's parameters.
    if (hr == D3D_OK)
        ShowPicture(window ? window : m_Parameters.hDeviceWindow, m_Image);
    return hr;
}
}  // namespace d3d9standin
