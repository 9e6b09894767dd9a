#pragma once
// Reading and writing single pixels, rectangles and bilinear samples of a texture's CPU image data
// (tightly packed rows of one format), with DXT images decoded on the fly. The texture classes pick
// the image (mip level, face, slice) and report their own errors; these routines check the request.

#include "Math/Color.h"
#include "GfxDevice/Formats/Image.h"

#include <cstdint>

ColorRGBAf ReadPixelFloat(const uint8_t* pixel, TextureFormat format);
void WritePixelFloat(uint8_t* pixel, TextureFormat format, const ColorRGBAf& color);

// Wrap mode 0 repeats coordinates outside the image, any other value clamps them. A format without
// a reader logs its error and gives opaque white.
ColorRGBAf GetImagePixel(const uint8_t* pixels, int width, int height, TextureFormat format, int wrapMode, int x, int y);
// u and v span the image over 0..1; texel i sits at u = i / width.
ColorRGBAf GetImagePixelBilinear(const uint8_t* pixels, int width, int height, TextureFormat format, int wrapMode,
                                 float u, float v);
void SetImagePixel(ImageReference& image, int x, int y, int wrapMode, const ColorRGBAf& color);

// Rectangles: blockWidth entries per row, rows in increasing y starting at row y.
bool GetImagePixels(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                    int blockHeight, ColorRGBAf* out);
bool GetImagePixels32(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                      int blockHeight, ColorRGBA32* out);
bool SetImagePixels(uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                    int blockHeight, int arraySize, const ColorRGBAf* colors);

// The decoded blocks that cover a rectangle of a DXT image: a "TempAlloc" buffer of RGBA32 pixels
// that the caller frees, the block size and the region width. Pixel (x, y) lies at buffer column
// x mod blockSize, row y mod blockSize.
struct DXTRegion
{
    uint32_t* pixels = nullptr;
    int blockSize = 4;
    int width = 0;
};
DXTRegion DecompressDXTRegion(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y,
                              int blockWidth, int blockHeight);
