/*
 * Maps engine render-texture formats and depth kinds to DXGI formats through one table, keeps a
 * running count of uploaded bytes, and copies pixel rows into images. The format lookups go
 * through Row, which turns an out-of-range format into a row of empty entries instead of reading
 * past the table. The byte count is one file-wide variable without a lock, shared by
 * CountBytesAndFlush and the reset and read functions.
 */
#include "GfxDevice/d3d11/D3D11Formats.h"

#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/d3d11/D3D11Context.h"

#include <cstring>

namespace
{
struct RenderTextureFormats
{
    DXGI_FORMAT linear, sRGB, typeless;
};

const DXGI_FORMAT N = DXGI_FORMAT_NONE;
// The row position is the engine's format number, so rows must not be moved or dropped: number 8
// is R10G10B10A2, and the empty rows 4 to 7 keep it there. Formats without an sRGB variant repeat
// the linear one, so asking for sRGB still gives a usable format. R11G11B10 has no typeless DXGI
// form and repeats itself there too.
const RenderTextureFormats kRenderTextureFormats[kRenderTextureFormatCount] = {
    {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DXGI_FORMAT_R8G8B8A8_TYPELESS},
    {DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_R24G8_TYPELESS},
    {DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_TYPELESS},
    {DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_R16_TYPELESS},
    {N, N, N}, {N, N, N}, {N, N, N}, {N, N, N},
    {DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_R10G10B10A2_TYPELESS},
    {N, N, N},
    {DXGI_FORMAT_R16G16B16A16_UNORM, DXGI_FORMAT_R16G16B16A16_UNORM, DXGI_FORMAT_R16G16B16A16_TYPELESS},
    {DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R32G32B32A32_TYPELESS},
    {DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32_TYPELESS},
    {DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16_TYPELESS},
    {DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_TYPELESS},
    {DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_R16_TYPELESS},
    {DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8_TYPELESS},
    {DXGI_FORMAT_R32G32B32A32_SINT, DXGI_FORMAT_R32G32B32A32_SINT, DXGI_FORMAT_R32G32B32A32_TYPELESS},
    {DXGI_FORMAT_R32G32_SINT, DXGI_FORMAT_R32G32_SINT, DXGI_FORMAT_R32G32_TYPELESS},
    {DXGI_FORMAT_R32_SINT, DXGI_FORMAT_R32_SINT, DXGI_FORMAT_R32_TYPELESS},
    {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, DXGI_FORMAT_B8G8R8A8_TYPELESS},
    {N, N, N},
    {DXGI_FORMAT_R11G11B10_FLOAT, DXGI_FORMAT_R11G11B10_FLOAT, DXGI_FORMAT_R11G11B10_FLOAT},
};

const RenderTextureFormats& Row(RenderTextureFormat format)
{
    // Static because it is returned by reference and must outlive the call.
    static const RenderTextureFormats kNone = {N, N, N};
    if (format < 0 || format >= kRenderTextureFormatCount)
        return kNone;
    return kRenderTextureFormats[format];
}

uint32_t gUploadBytes = 0;
const uint32_t kUploadFlushLimit = 0x3FFFFFF;
}  // namespace

DXGI_FORMAT D3D11ColorFormatForRenderTextureFormat(RenderTextureFormat format, bool sRGB)
{
    return sRGB ? Row(format).sRGB : Row(format).linear;
}

DXGI_FORMAT D3D11TypelessFormatForRenderTextureFormat(RenderTextureFormat format)
{
    return Row(format).typeless;
}

DXGI_FORMAT D3D11ViewFormatForRenderTextureFormat(RenderTextureFormat format, bool sRGB)
{
    // A depth format cannot be read through a shader view, so the two depth rows give the
    // colour-readable format of the same typeless family instead.
    if (format == 1)
        return DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
    if (format == 3)
        return DXGI_FORMAT_R16_UNORM;
    return D3D11ColorFormatForRenderTextureFormat(format, sRGB);
}

DXGI_FORMAT D3D11DepthFormatForDepthBits(DepthBufferFormat depth)
{
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    // A typeless texture can carry both a depth view and a shader view; without sampling the plain
    // depth format is enough.
    const bool sampled = caps.d3d11FeatureLevel >= 3 || caps.hasDepthSampling9x;
    if (depth <= 0)
        return DXGI_FORMAT_UNKNOWN;
    if (depth == 1)
        return sampled ? DXGI_FORMAT_R16_TYPELESS : DXGI_FORMAT_D16_UNORM;
    return sampled ? DXGI_FORMAT_R24G8_TYPELESS : DXGI_FORMAT_D24_UNORM_S8_UINT;
}

void CountBytesAndFlush(uint32_t bytes)
{
    // The sum is taken in 64 bits so that a huge upload cannot wrap below the limit. From
    // 0x3FFFFF0, 0xF more bytes reach 0x3FFFFFF and are just counted; 0x10 more pass it, so the
    // counter restarts at 0, without this call's bytes, and the context is flushed.
    if (static_cast<uint64_t>(gUploadBytes) + bytes > kUploadFlushLimit)
    {
        gUploadBytes = 0;
        if (ID3D11DeviceContext* context = GetD3D11DeviceContext())
            context->Flush();
        return;
    }
    gUploadBytes += bytes;
}

void ResetUploadByteCounter()
{
    gUploadBytes = 0;
}

uint32_t GetUploadByteCounter()
{
    return gUploadBytes;
}

void ConvertPixelRows(D3D11RowConversion kind, const uint8_t* source, int sourcePitch, int width, int rows, uint8_t* image, int imagePitch,
                      int x, int y)
{
    // Bytes per pixel written, which also scale the column offset x; inBytes below is the step
    // through the source. The caller must pass a rectangle inside the image, as nothing is clipped
    // here.
    const int outBytes = kind == kD3D11RowTo24 || kind == kD3D11RowTo24Swapped ? 3 : kind == kD3D11RowFloatRotate || kind == kD3D11RowFloatCopy ? 16
                         : kind == kD3D11Row64Copy                              ? 8
                                                                                : 4;
    const int inBytes = kind == kD3D11RowFloatRotate || kind == kD3D11RowFloatCopy ? 16 : kind == kD3D11Row64Copy ? 8 : 4;
    for (int row = 0; row < rows; ++row)
    {
        const uint8_t* in = source + static_cast<size_t>(row) * sourcePitch;
        // Turns the rows upside down: with y = 2 and rows = 4, source row 0 goes to image row 5
        // and row 3 to row 2.
        uint8_t* out = image + static_cast<size_t>(y + rows - 1 - row) * imagePitch + static_cast<size_t>(x) * outBytes;
        for (int i = 0; i < width; ++i, in += inBytes, out += outBytes)
            switch (kind)
            {
                case kD3D11RowRotate:
                    out[0] = in[3], out[1] = in[0], out[2] = in[1], out[3] = in[2];
                    break;
                case kD3D11RowByteSwap:
                    out[0] = in[3], out[1] = in[2], out[2] = in[1], out[3] = in[0];
                    break;
                case kD3D11RowTo24:
                    out[0] = in[0], out[1] = in[1], out[2] = in[2];
                    break;
                case kD3D11RowTo24Swapped:
                    out[0] = in[2], out[1] = in[1], out[2] = in[0];
                    break;
                case kD3D11RowFloatRotate:
                    // The last float moves to the front, then the first three follow as one block.
                    std::memcpy(out, in + 12, 4);
                    std::memcpy(out + 4, in, 12);
                    break;
                case kD3D11RowFloatCopy:
                case kD3D11Row64Copy:
                    std::memcpy(out, in, static_cast<size_t>(inBytes));
                    break;
            }
    }
}
