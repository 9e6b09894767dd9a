// The device's targets, viewport and scissor, and its clears, stretches and read-backs of surfaces.

#include "Platform/Direct3D9/D3D9StandInDevice.h"

namespace d3d9standin
{
// All refusals come before the first change, so a failed call keeps the old target and viewport.
// Null empties slots 1 to 3, while slot 0 cannot be emptied this way.
HRESULT StandInDevice::SetRenderTarget(DWORD index, IDirect3DSurface9* surface)
{
    // The device has four slots whatever the caps say, and max keeps index 0 usable if the profile
    // reports 0. With 2 targets in the profile, index 1 passes and 2 does not.
    if (index >= 4 || index >= std::max<DWORD>(1, m_Profile.caps.NumSimultaneousRTs))
        return Refuse("SetRenderTarget: index %u", index);
    if (index == 0 && surface == nullptr)
        return Refuse("SetRenderTarget: target 0 cannot be null");
    StandInSurface* target = static_cast<StandInSurface*>(surface);
    if (target != nullptr && !target->IsTarget())
        return Refuse("SetRenderTarget: %s is not a render target", Name(surface));
    m_Targets[index] = target;
    Record("SetRenderTarget %u %s", index, Name(surface));
    // Slot 0 alone drives the viewport. An earlier viewport is lost here, so callers set the
    // target first and the viewport afterwards.
    if (index == 0 && target != nullptr)
    {
        // The runtime resets the viewport to the new target.
        m_Viewport = {0, 0, target->Desc().Width, target->Desc().Height, 0.0f, 1.0f};
    }
    return D3D_OK;
}

HRESULT StandInDevice::GetRenderTarget(DWORD index, IDirect3DSurface9** surface)
{
    if (surface == nullptr || index >= 4)
        return D3DERR_INVALIDCALL;
    *surface = m_Targets[index];
    // An empty slot has already put null in the caller's pointer. Otherwise the AddRef below gives
    // the caller a reference of its own, which it must release.
    if (*surface == nullptr)
        return D3DERR_NOTFOUND;
    (*surface)->AddRef();
    return D3D_OK;
}

HRESULT StandInDevice::SetDepthStencilSurface(IDirect3DSurface9* surface)
{
    StandInSurface* depth = static_cast<StandInSurface*>(surface);
    if (depth != nullptr && !depth->IsDepth())
        return Refuse("SetDepthStencilSurface: %s is not a depth-stencil surface", Name(surface));
    // Null unbinds the depth surface, after which Clear refuses the depth and stencil flags.
    m_Depth = depth;
    Record("SetDepthStencilSurface %s", Name(surface));
    return D3D_OK;
}

HRESULT StandInDevice::GetDepthStencilSurface(IDirect3DSurface9** surface)
{
    if (surface == nullptr)
        return D3DERR_INVALIDCALL;
    *surface = m_Depth;
    if (m_Depth == nullptr)
        return D3DERR_NOTFOUND;
    m_Depth->AddRef();
    return D3D_OK;
}

HRESULT StandInDevice::SetViewport(const D3DVIEWPORT9* viewport)
{
    if (viewport == nullptr || m_Targets[0] == nullptr)
        return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC& desc = m_Targets[0]->Desc();
    // The viewport needs some area and must fit inside target 0. On a 640-wide target, X 600
    // passes with width 40 and is refused with width 41.
    if (viewport->Width == 0 || viewport->Height == 0 || viewport->X + viewport->Width > desc.Width ||
        viewport->Y + viewport->Height > desc.Height)
        return Refuse("SetViewport: (%u,%u %ux%u) outside the %ux%u target", viewport->X, viewport->Y, viewport->Width, viewport->Height,
                      desc.Width, desc.Height);
    m_Viewport = *viewport;
    Record("SetViewport %u %u %u %u", viewport->X, viewport->Y, viewport->Width, viewport->Height);
    return D3D_OK;
}

HRESULT StandInDevice::GetViewport(D3DVIEWPORT9* viewport)
{
    if (viewport == nullptr)
        return D3DERR_INVALIDCALL;
    *viewport = m_Viewport;
    return D3D_OK;
}

HRESULT StandInDevice::SetScissorRect(const RECT* rect)
{
    if (rect == nullptr)
        return D3DERR_INVALIDCALL;
    m_Scissor = *rect;
    Record("SetScissorRect %d %d %d %d", rect->left, rect->top, rect->right, rect->bottom);
    return D3D_OK;
}

// Writes straight into the images of the bound surfaces. The refusals come before any write, so a
// refused clear changes no pixels. The viewport limits the area for colour and depth alike, and
// the fill helper below serves both.
HRESULT StandInDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    if ((count != 0) != (rects != nullptr))
        return Refuse("Clear: %u rectangles", count);
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && m_Depth == nullptr)
        return Refuse("Clear: depth or stencil without a depth-stencil surface");
    // m_Depth can be read here because the test above has already returned if the stencil flag
    // came without a depth surface.
    if ((flags & D3DCLEAR_STENCIL) && !HasStencil(m_Depth->Desc().Format))
        return Refuse("Clear: stencil on a depth format without stencil");
    Record("Clear 0x%x 0x%08x %g %u", flags, color, static_cast<double>(z), stencil);
    DXGIStandInTrace("d3d9 Clear 0x%x 0x%08x target=%s viewport=%u,%u,%ux%u", flags, color, Name(m_Targets[0]), m_Viewport.X, m_Viewport.Y,
                     m_Viewport.Width, m_Viewport.Height);
    auto fill = [&](Image& image, const std::function<void(uint8_t*)>& write) {
        const int bytes = LayoutOf(image.format).bytes;
        // Formats with no known pixel size, or stored in blocks, cannot be written pixel by pixel.
        // They are skipped and the clear still succeeds.
        if (bytes == 0 || LayoutOf(image.format).blockSize != 1)
            return;
        UINT x0 = m_Viewport.X, y0 = m_Viewport.Y;
        // The viewport was measured against target 0, and the other surfaces may be smaller. A
        // 640-wide viewport on a 320-wide image therefore stops at 320.
        UINT x1 = std::min(image.width, m_Viewport.X + m_Viewport.Width), y1 = std::min(image.height, m_Viewport.Y + m_Viewport.Height);
        auto fillRect = [&](UINT l, UINT t, UINT r, UINT b) {
            for (UINT y = t; y < b; ++y)
                for (UINT x = l; x < r; ++x)
                    write(image.Pixel(x, y));
        };
        if (count == 0)
            fillRect(x0, y0, x1, y1);
        for (DWORD i = 0; i < count; ++i)
        {
            const UINT l = std::max<LONG>(rects[i].x1, static_cast<LONG>(x0)), t = std::max<LONG>(rects[i].y1, static_cast<LONG>(y0));
            const UINT r = std::min<LONG>(rects[i].x2, static_cast<LONG>(x1)), b = std::min<LONG>(rects[i].y2, static_cast<LONG>(y1));
            if (l < r && t < b)
                fillRect(l, t, r, b);
        }
    };
    if (flags & D3DCLEAR_TARGET)
        for (StandInSurface* target : m_Targets)
            if (target != nullptr)
            {
                // Each target may have its own format, so the colour is encoded once per target
                // and the bytes are then copied into its pixels.
                uint8_t pixel[16];
                EncodeClearColour(target->Desc().Format, color, pixel);
                const size_t bytes = static_cast<size_t>(LayoutOf(target->Desc().Format).bytes);
                fill(target->GetImage(), [&](uint8_t* p) { std::memcpy(p, pixel, bytes); });
            }
    if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))
    {
        const D3DFORMAT format = m_Depth->Desc().Format;
        const float depth = std::clamp(z, 0.0f, 1.0f);
        fill(m_Depth->GetImage(), [&](uint8_t* p) {
            if (LayoutOf(format).bytes == 2)
            {
                if (flags & D3DCLEAR_ZBUFFER)
                {
                    const uint16_t v = static_cast<uint16_t>(std::lround(depth * 65535.0f));
                    std::memcpy(p, &v, 2);
                }
                // Leaves before the 4-byte read and write below, which would run into the next
                // pixel of a 16-bit image.
                return;
            }
            uint32_t v;
            // The old value is read first, so that clearing depth alone keeps the stencil bits and
            // clearing stencil alone keeps the depth.
            std::memcpy(&v, p, 4);
            if (format == D3DFMT_D32)
            {
                // The scaling uses double because a float cannot hold 4294967295; it would round
                // up to 4294967296, which no longer fits in 32 bits.
                if (flags & D3DCLEAR_ZBUFFER)
                    v = static_cast<uint32_t>(std::llround(static_cast<double>(depth) * 4294967295.0));
            }
            else
            {
                // Depth goes into the upper 24 bits and the low 8 stay: depth 1.0 over an old
                // stencil of 5 gives 0xFFFFFF05.
                if (flags & D3DCLEAR_ZBUFFER)
                    v = (v & 0xFF) | (static_cast<uint32_t>(std::lround(depth * 16777215.0f)) << 8);
                // Works on the value the depth step left, so a combined clear stores both. Just
                // the low 8 bits of stencil are used: 0x101 stores 1.
                if (flags & D3DCLEAR_STENCIL)
                    v = (v & ~0xFFu) | (stencil & 0xFF);
            }
            std::memcpy(p, &v, 4);
        });
    }
    return D3D_OK;
}

// After the checks, each pixel of the destination rectangle is made from the source by linear
// filtering, plain copy or format conversion. A null rectangle means the whole surface, and pixels
// outside the destination rectangle stay as they were.
HRESULT StandInDevice::StretchRect(IDirect3DSurface9* sourceInterface, const RECT* sourceRect, IDirect3DSurface9* destinationInterface,
                                   const RECT* destRect, D3DTEXTUREFILTERTYPE filter)
{
    StandInSurface* source = static_cast<StandInSurface*>(sourceInterface);
    StandInSurface* destination = static_cast<StandInSurface*>(destinationInterface);
    if (source == nullptr || destination == nullptr)
        return Refuse("StretchRect: a null surface");
    const D3DSURFACE_DESC& s = source->Desc();
    const D3DSURFACE_DESC& d = destination->Desc();
    if (s.Pool != D3DPOOL_DEFAULT || d.Pool != D3DPOOL_DEFAULT)
        return Refuse("StretchRect: both surfaces must be in the default pool (source pool %u, destination pool %u)",
                      static_cast<unsigned>(s.Pool), static_cast<unsigned>(d.Pool));
    if (source->IsDepth() || destination->IsDepth())
        return Refuse("StretchRect: depth-stencil surfaces");
    if (!destination->IsTarget())
        return Refuse("StretchRect: the destination is not a render target");
    if (d.MultiSampleType > 1)
        return Refuse("StretchRect: the destination is multisampled");
    if (filter > D3DTEXF_LINEAR)
        return Refuse("StretchRect: filter %u", filter);
    const RECT sr = sourceRect ? *sourceRect : RECT{0, 0, static_cast<LONG>(s.Width), static_cast<LONG>(s.Height)};
    const RECT dr = destRect ? *destRect : RECT{0, 0, static_cast<LONG>(d.Width), static_cast<LONG>(d.Height)};
    auto inside = [](const RECT& r, const D3DSURFACE_DESC& desc) {
        // The signed tests run first, so a negative edge is refused before the casts to UINT could
        // turn it into a huge number. Empty rectangles fail too.
        return r.left >= 0 && r.top >= 0 && r.right > r.left && r.bottom > r.top && static_cast<UINT>(r.right) <= desc.Width &&
               static_cast<UINT>(r.bottom) <= desc.Height;
    };
    if (!inside(sr, s) || !inside(dr, d))
        return Refuse("StretchRect: a rectangle outside its surface");
    const LONG sw = sr.right - sr.left, sh = sr.bottom - sr.top, dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    if (s.MultiSampleType > 1 && (sw != dw || sh != dh))
        return Refuse("StretchRect: a multisampled source is resolved without stretching");
    // The loops read the source while they write the destination, so a shared surface could have
    // pixels overwritten before they are read.
    if (source == destination)
        return Refuse("StretchRect: source and destination are the same surface");
    const bool convert = s.Format != d.Format || filter == D3DTEXF_LINEAR;
    // Equal formats are copied byte for byte or filtered, and need no conversion; two different
    // formats must both be convertible.
    if (s.Format != d.Format && !(IsConvertible(s.Format) && IsConvertible(d.Format)))
        return Refuse("StretchRect: no conversion from format %u to %u", s.Format, d.Format);
    Record("StretchRect %s (%d,%d,%d,%d) -> %s (%d,%d,%d,%d) filter=%u", Name(source), sr.left, sr.top, sr.right, sr.bottom, Name(destination),
           dr.left, dr.top, dr.right, dr.bottom, filter);
    Image& from = source->GetImage();
    Image& to = destination->GetImage();
    const int sourceBytes = LayoutOf(s.Format).bytes, destinationBytes = LayoutOf(d.Format).bytes;
    if (sourceBytes == 0 || destinationBytes == 0 || LayoutOf(s.Format).blockSize != 1)
        return D3D_OK;
    for (LONG y = 0; y < dh; ++y)
        for (LONG x = 0; x < dw; ++x)
        {
            uint8_t* out = to.Pixel(static_cast<UINT>(dr.left + x), static_cast<UINT>(dr.top + y));
            // At equal size each sample falls exactly on a source pixel, so the nearest path below
            // gives the same result without blending. Formats that cannot be decoded take that
            // path as well.
            if (filter == D3DTEXF_LINEAR && IsConvertible(s.Format) && (sw != dw || sh != dh))
            {
                // Maps the centre of the destination pixel into the source, where whole numbers
                // are pixel centres. Shrinking 4 to 2, x = 0 gives 0.5 * 4 / 2 - 0.5 = 0.5,
                // halfway between pixels 0 and 1.
                const double u = (x + 0.5) * sw / dw - 0.5, v = (y + 0.5) * sh / dh - 0.5;
                const LONG x0 = std::clamp<LONG>(static_cast<LONG>(std::floor(u)), 0, sw - 1), y0 = std::clamp<LONG>(static_cast<LONG>(std::floor(v)), 0, sh - 1);
                const LONG x1 = std::min(x0 + 1, sw - 1), y1 = std::min(y0 + 1, sh - 1);
                // Near the edge u can fall below 0: enlarging 2 to 4, x = 0 gives -0.25, which
                // becomes pixel 0 with a weight of 0. With x1 held at sw - 1, no sample comes from
                // outside the source rectangle.
                const double fx = std::clamp(u - x0, 0.0, 1.0), fy = std::clamp(v - y0, 0.0, 1.0);
                uint8_t c[4][4];
                DecodePixel(s.Format, from.Pixel(static_cast<UINT>(sr.left + x0), static_cast<UINT>(sr.top + y0)), c[0]);
                DecodePixel(s.Format, from.Pixel(static_cast<UINT>(sr.left + x1), static_cast<UINT>(sr.top + y0)), c[1]);
                DecodePixel(s.Format, from.Pixel(static_cast<UINT>(sr.left + x0), static_cast<UINT>(sr.top + y1)), c[2]);
                DecodePixel(s.Format, from.Pixel(static_cast<UINT>(sr.left + x1), static_cast<UINT>(sr.top + y1)), c[3]);
                uint8_t rgba[4];
                for (int k = 0; k < 4; ++k)
                {
                    // Blends along x in the upper and the lower row, then along y between them.
                    // The corners in c are top left, top right, bottom left and bottom right.
                    const double top = c[0][k] + (c[1][k] - c[0][k]) * fx, bottom = c[2][k] + (c[3][k] - c[2][k]) * fx;
                    rgba[k] = static_cast<uint8_t>(std::lround(top + (bottom - top) * fy));
                }
                EncodePixel(d.Format, rgba, out);
                continue;
            }
            // Integer division rounds down to one source pixel: shrinking 4 to 2 takes pixels 0
            // and 2, enlarging 2 to 4 takes 0, 0, 1, 1.
            const UINT sx = static_cast<UINT>(sr.left + (x * sw) / dw), sy = static_cast<UINT>(sr.top + (y * sh) / dh);
            const uint8_t* in = from.Pixel(sx, sy);
            if (!convert || s.Format == d.Format)
                std::memcpy(out, in, static_cast<size_t>(destinationBytes));
            else
            {
                // Different formats meet in 8 bits per channel, so finer source channels lose
                // precision here.
                uint8_t rgba[4];
                DecodePixel(s.Format, in, rgba);
                EncodePixel(d.Format, rgba, out);
            }
        }
    return D3D_OK;
}

// Copies a whole render target into system memory without scaling, conversion or resolve, which is
// why size and format must match and a multisampled source is refused.
HRESULT StandInDevice::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destinationInterface)
{
    StandInSurface* source = static_cast<StandInSurface*>(renderTarget);
    StandInSurface* destination = static_cast<StandInSurface*>(destinationInterface);
    if (source == nullptr || destination == nullptr)
        return Refuse("GetRenderTargetData: a null surface");
    const D3DSURFACE_DESC& s = source->Desc();
    const D3DSURFACE_DESC& d = destination->Desc();
    if (!source->IsTarget() || s.Pool != D3DPOOL_DEFAULT)
        return Refuse("GetRenderTargetData: the source is not a render target");
    if (s.MultiSampleType > 1)
        return Refuse("GetRenderTargetData: the source is multisampled");
    if (d.Pool != D3DPOOL_SYSTEMMEM)
        return Refuse("GetRenderTargetData: the destination is not in system memory");
    if (s.Width != d.Width || s.Height != d.Height || s.Format != d.Format)
        return Refuse("GetRenderTargetData: %ux%u format %u into %ux%u format %u", s.Width, s.Height, s.Format, d.Width, d.Height, d.Format);
    Record("GetRenderTargetData %s -> %s", Name(source), Name(destination));
    DXGIStandInTrace("d3d9 GetRenderTargetData %s %ux%u format=%u", Name(source), s.Width, s.Height, s.Format);
    Image& from = source->GetImage();
    Image& to = destination->GetImage();
    // The two pitches may differ, so each side steps by its own pitch and the shorter one is the
    // length copied; neither row is overrun. RowCount, not the height, sets the number of stored
    // rows.
    const size_t row = std::min(from.pitch, to.pitch);
    for (UINT y = 0; y < RowCount(s.Format, s.Height); ++y)
        std::memcpy(to.bytes.data() + static_cast<size_t>(y) * to.pitch, from.bytes.data() + static_cast<size_t>(y) * from.pitch, row);
    return D3D_OK;
}
}  // namespace d3d9standin
