#pragma once
// The Direct3D 11 format tables of render textures and depth kinds, the bounded flush of texture
// uploads, and the converters that copy read-back rows into images (bottom row first).

#include "GfxDevice/GfxDeviceTypes.h"
#include "Platform/DXGI/DXGI.h"

// Render-texture format -> DXGI format (DXGI_FORMAT_NONE for formats without one).
DXGI_FORMAT D3D11ColorFormatForRenderTextureFormat(RenderTextureFormat format, bool sRGB);
DXGI_FORMAT D3D11TypelessFormatForRenderTextureFormat(RenderTextureFormat format);
// As the colour format, except the depth formats 1 and 3, which read as R24_UNORM_X8_TYPELESS and R16_UNORM.
DXGI_FORMAT D3D11ViewFormatForRenderTextureFormat(RenderTextureFormat format, bool sRGB);
// Depth kind (0 none, 1 16-bit, 2 and above 24-bit with stencil) -> DXGI format: typeless when depth can
// be sampled (feature level 10.0 and above, or the capability for lower levels).
DXGI_FORMAT D3D11DepthFormatForDepthBits(DepthBufferFormat depth);

// Adds bytes queued for upload; past 64 MiB the counter restarts and the immediate context is flushed.
void CountBytesAndFlush(uint32_t bytes);
void ResetUploadByteCounter();
uint32_t GetUploadByteCounter();

// Read-back rows: rows of width pixels from a source of the given pitch into an image at column x,
// row y, the first source row landing on image row y + rows - 1.
enum D3D11RowConversion
{
    kD3D11RowRotate,         // 32-bit words rotated left by 8 bits: R, G, B, A -> A, R, G, B
    kD3D11RowByteSwap,       // R, G, B, A -> A, B, G, R
    kD3D11RowTo24,           // first three bytes in order
    kD3D11RowTo24Swapped,    // first three bytes reversed
    kD3D11RowFloatRotate,    // x, y, z, w -> w, x, y, z
    kD3D11RowFloatCopy,      // 4 floats unchanged
    kD3D11Row64Copy,         // 4 x 16-bit unchanged
};
void ConvertPixelRows(D3D11RowConversion kind, const uint8_t* source, int sourcePitch, int width, int rows, uint8_t* image,
                      int imagePitch, int x, int y);

// Read-back into an image: the destination format picks the converter for the staging texture's rows
// (RGB24 and ARGB32 from 8-bit RGBA or BGRA; ARGBFloat, RGBAHalf and RGBAFloat from 32-bit or 16-bit
// float RGBA); the first source row lands on image row destY + height - 1. Rows and columns outside
// the image are not written. False (nothing written) for a format without a converter.
enum D3D11ReadbackSource
{
    kD3D11ReadbackRGBA8,
    kD3D11ReadbackBGRA8,
    kD3D11ReadbackFloat32,
    kD3D11ReadbackHalf16,
};
class ImageReference;
bool WriteReadbackPixels(ImageReference& image, int destX, int destY, int width, int height, D3D11ReadbackSource source,
                         const uint8_t* rows, uint32_t rowPitch);
// A half's bits widened to a float's (signed zeros, denormals, infinities and NaNs kept).
uint32_t D3D11WidenHalf(uint16_t half);
