/*
 * Converts between a texture's raw bytes and colours, for one texel, a rectangle or a bilinear
 * sample. ReadPixelFloat and WritePixelFloat hold the per-format byte layouts; the larger routines
 * work out addresses and call them, except that GetImagePixels32 converts its integer formats
 * itself. DXT data first goes through DecompressDXTRegion, which unpacks just the blocks around
 * the request into a temporary buffer that the calling routine frees. Single-texel access wraps
 * its coordinates into the image, while rectangles that stick out are refused. No mutable state is
 * shared, and a failed read gives opaque white or false.
 */
#include "Textures/PixelAccess.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Math/ColorUtility.h"
#include "GfxDevice/Formats/DXTDecompression.h"
#include "GfxDevice/Formats/ImageConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const char kUnsupportedReadFormat[] =
    "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of "
    "supported compressed formats.";
const char kUnsupportedWriteFormat[] =
    "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";

const ColorRGBAf kOpaqueWhite(1.0f, 1.0f, 1.0f, 1.0f);

// Separates the compressed formats that can be decoded here from the others, which the readers
// refuse.
inline bool IsDXTFormat(TextureFormat format)
{
    return format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5;
}

// Copying the bytes avoids a float access through a pointer that may not be aligned for one.
inline float LoadFloat(const uint8_t* p, int index)
{
    float v;
    std::memcpy(&v, p + index * 4, 4);
    return v;
}
inline void StoreFloat(uint8_t* p, int index, float v) { std::memcpy(p + index * 4, &v, 4); }
// Builds the value from single bytes, low byte first, so neither the alignment of p nor the
// machine's byte order matters.
inline uint16_t PixelLoad16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline void PixelStore16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline float LoadHalf(const uint8_t* p, int index) { return HalfToFloat(PixelLoad16(p + index * 2)); }
inline void StoreHalf(uint8_t* p, int index, float v) { PixelStore16(p + index * 2, FloatToHalf(v)); }

// A NaN fails `v > 0.0f` and comes out as 0, which keeps the integer conversion in Quantize
// defined.
inline float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
// Adding 0.5 before the cut rounds to the nearest step: 0.5 at scale 255 is 127.5 + 0.5 = 128, and
// 1.0 is 255.5, cut to 255.
inline uint32_t Quantize(float v, float scale) { return uint32_t(Clamp01(v) * scale + 0.5f); }
inline float Byte(uint8_t v) { return float(v) / 255.0f; }

// Brings a coordinate into 0..size-1. The 64-bit parameter lets the bilinear reader pass x0 + 1
// without overflow.
int WrapCoordinate(int64_t c, int size, int wrapMode)
{
    if (size <= 0)
        return 0;
    if (c >= 0 && c < size)
        return int(c);
    if (wrapMode != 0)
        return c < 0 ? 0 : size - 1;
    // A remainder of a negative number is not positive in C++, so c is first raised by enough
    // whole sizes. With size 4, c = -9 adds (1 + 2) * 4 = 12 and becomes 3, and c = -4 adds 8 and
    // ends as 4 % 4 = 0.
    if (c < 0)
        c += (1 - c / size) * int64_t(size);
    return int(c % size);
}

// Red sits in the lowest byte and alpha in the highest, the order in which the DXT buffers are
// read.
ColorRGBAf FromRGBA32(uint32_t pixel)
{
    return ColorRGBAf(Byte(uint8_t(pixel)), Byte(uint8_t(pixel >> 8)), Byte(uint8_t(pixel >> 16)), Byte(uint8_t(pixel >> 24)));
}

// The rectangle checks of the readers; logs the last applicable message.
bool CheckReadRectangle(int width, int height, int x, int y, int blockWidth, int blockHeight)
{
    if (blockWidth <= 0 || blockHeight <= 0)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    // Summed in 64 bits, since x + blockWidth could overflow an int and slip past the comparison
    // with the width.
    const int64_t right = int64_t(x) + blockWidth, top = int64_t(y) + blockHeight;
    if (x >= 0 && y >= 0 && right >= 0 && top >= 0 && right <= width && top <= height)
        return true;
    QorvaStr message;
    if (x < 0)
        message = Format("Texture rectangle is out of bounds (%d < 0)", x);
    if (y < 0)
        message = Format("Texture rectangle is out of bounds (%d < 0)", y);
    if (right > width)
        message = Format("Texture rectangle is out of bounds (%d + %d > %d)", x, blockWidth, width);
    if (top > height)
        message = Format("Texture rectangle is out of bounds (%d + %d > %d)", y, blockHeight, height);
    ErrorString(message);
    return false;
}
}  // namespace

// Decodes the texel at p without a bounds check, so the caller must have validated the address.
// Channels the format does not store read as 1, and float and half values are returned unclamped.
// An unsupported format logs an error per call, so loops should filter formats beforehand.
ColorRGBAf ReadPixelFloat(const uint8_t* p, TextureFormat format)
{
    constexpr float k15 = 1.0f / 15.0f, k31 = 1.0f / 31.0f, k63 = 1.0f / 63.0f;
    switch (format)
    {
        case kTexFormatAlpha8: return ColorRGBAf(1.0f, 1.0f, 1.0f, Byte(p[0]));
        case kTexFormatRGB24: return ColorRGBAf(Byte(p[0]), Byte(p[1]), Byte(p[2]), 1.0f);
        case kTexFormatBGR24: return ColorRGBAf(Byte(p[2]), Byte(p[1]), Byte(p[0]), 1.0f);
        case kTexFormatRGBA32: return ColorRGBAf(Byte(p[0]), Byte(p[1]), Byte(p[2]), Byte(p[3]));
        case kTexFormatARGB32: return ColorRGBAf(Byte(p[1]), Byte(p[2]), Byte(p[3]), Byte(p[0]));
        case kTexFormatBGRA32: return ColorRGBAf(Byte(p[2]), Byte(p[1]), Byte(p[0]), Byte(p[3]));
        case kTexFormatARGB4444:
        {
            // Alpha is in the top four bits: 0xF84C gives alpha 15/15, red 8/15, green 4/15 and
            // blue 12/15.
            const uint32_t w = PixelLoad16(p);
            return ColorRGBAf(((w >> 8) & 15) * k15, ((w >> 4) & 15) * k15, (w & 15) * k15, (w >> 12) * k15);
        }
        case kTexFormatRGBA4444:
        {
            const uint32_t w = PixelLoad16(p);
            return ColorRGBAf((w >> 12) * k15, ((w >> 8) & 15) * k15, ((w >> 4) & 15) * k15, (w & 15) * k15);
        }
        case kTexFormatRGB565:
        {
            const uint32_t w = PixelLoad16(p);
            return ColorRGBAf((w >> 11) * k31, ((w >> 5) & 63) * k63, (w & 31) * k31, 1.0f);
        }
        case kTexFormatARGBFloat: return ColorRGBAf(LoadFloat(p, 1), LoadFloat(p, 2), LoadFloat(p, 3), LoadFloat(p, 0));
        case kTexFormatRGBAFloat: return ColorRGBAf(LoadFloat(p, 0), LoadFloat(p, 1), LoadFloat(p, 2), LoadFloat(p, 3));
        case kTexFormatRFloat: return ColorRGBAf(LoadFloat(p, 0), 1.0f, 1.0f, 1.0f);
        case kTexFormatRGFloat: return ColorRGBAf(LoadFloat(p, 0), LoadFloat(p, 1), 1.0f, 1.0f);
        case kTexFormatRGBFloat: return ColorRGBAf(LoadFloat(p, 0), LoadFloat(p, 1), LoadFloat(p, 2), 1.0f);
        case kTexFormatRHalf: return ColorRGBAf(LoadHalf(p, 0), 1.0f, 1.0f, 1.0f);
        case kTexFormatRGHalf: return ColorRGBAf(LoadHalf(p, 0), LoadHalf(p, 1), 1.0f, 1.0f);
        case kTexFormatRGBAHalf: return ColorRGBAf(LoadHalf(p, 0), LoadHalf(p, 1), LoadHalf(p, 2), LoadHalf(p, 3));
        default:
            ErrorString(kUnsupportedReadFormat);
            return kOpaqueWhite;
    }
}

// Integer formats clamp to 0..1 and round, float and half formats take the value without clamping,
// and channels that have no place in the format are dropped. An unsupported format logs an error
// and leaves the bytes alone.
void WritePixelFloat(uint8_t* p, TextureFormat format, const ColorRGBAf& c)
{
    switch (format)
    {
        case kTexFormatAlpha8: p[0] = uint8_t(Quantize(c.a, 255.0f)); break;
        case kTexFormatARGB4444:
            // Red 1, green 0.5, blue 0 and alpha 1 become 15, 8, 0 and 15, which pack to 0xFF80.
            PixelStore16(p, Quantize(c.a, 15.0f) << 12 | Quantize(c.r, 15.0f) << 8 | Quantize(c.g, 15.0f) << 4 | Quantize(c.b, 15.0f));
            break;
        case kTexFormatRGBA4444:
            PixelStore16(p, Quantize(c.r, 15.0f) << 12 | Quantize(c.g, 15.0f) << 8 | Quantize(c.b, 15.0f) << 4 | Quantize(c.a, 15.0f));
            break;
        case kTexFormatRGB565:
            PixelStore16(p, Quantize(c.r, 31.0f) << 11 | Quantize(c.g, 63.0f) << 5 | Quantize(c.b, 31.0f));
            break;
        case kTexFormatRGB24: case kTexFormatRGBA32: case kTexFormatARGB32: case kTexFormatBGR24:
        case kTexFormatBGRA32: case kTexFormatABGR32:
        {
            const uint8_t r = uint8_t(Quantize(c.r, 255.0f)), g = uint8_t(Quantize(c.g, 255.0f)),
                          b = uint8_t(Quantize(c.b, 255.0f)), a = uint8_t(Quantize(c.a, 255.0f));
            if (format == kTexFormatRGB24) { p[0] = r; p[1] = g; p[2] = b; }
            else if (format == kTexFormatRGBA32) { p[0] = r; p[1] = g; p[2] = b; p[3] = a; }
            else if (format == kTexFormatARGB32) { p[0] = a; p[1] = r; p[2] = g; p[3] = b; }
            else if (format == kTexFormatBGR24) { p[0] = b; p[1] = g; p[2] = r; }
            else if (format == kTexFormatBGRA32) { p[0] = b; p[1] = g; p[2] = r; p[3] = a; }
            else { p[0] = a; p[1] = b; p[2] = g; p[3] = r; }
            break;
        }
        case kTexFormatARGBFloat:
            StoreFloat(p, 0, c.a); StoreFloat(p, 1, c.r); StoreFloat(p, 2, c.g); StoreFloat(p, 3, c.b);
            break;
        // Stores from the last channel down and falls through, so entering at kTexFormatRGFloat
        // writes green and then red. Another case order would write beyond the end of the smaller
        // texels.
        case kTexFormatRGBAFloat: StoreFloat(p, 3, c.a); [[fallthrough]];
        case kTexFormatRGBFloat: StoreFloat(p, 2, c.b); [[fallthrough]];
        case kTexFormatRGFloat: StoreFloat(p, 1, c.g); [[fallthrough]];
        case kTexFormatRFloat: StoreFloat(p, 0, c.r); break;
        case kTexFormatRGBAHalf: StoreHalf(p, 3, c.a); StoreHalf(p, 2, c.b); [[fallthrough]];
        case kTexFormatRGHalf: StoreHalf(p, 1, c.g); [[fallthrough]];
        case kTexFormatRHalf: StoreHalf(p, 0, c.r); break;
        default:
            ErrorString(kUnsupportedWriteFormat);
            break;
    }
}

// Nothing is checked here: the rectangle must lie inside the image. A failed allocation comes back
// as null `pixels`, which the callers test before they read or free the buffer.
DXTRegion DecompressDXTRegion(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y,
                              int blockWidth, int blockHeight)
{
    DXTRegion region;
    const int n = GetTextureFormatBlockSize(format);
    region.blockSize = n;
    // Widens the rectangle to whole blocks. With 4 x 4 blocks, x = 6 and blockWidth = 3 give x0 =
    // 4 and regionWidth = (3 + 6 - 4 + 3) / 4 * 4 = 8, so columns 4 to 11 are decoded for texels 6
    // to 8.
    const int x0 = x - x % n, y0 = y - y % n;
    const int regionWidth = (blockWidth + x - x0 + n - 1) / n * n;
    const int regionHeight = (blockHeight + y - y0 + n - 1) / n * n;
    region.width = regionWidth;
    region.pixels = static_cast<uint32_t*>(
        QORVA_MALLOC_ALIGNED(kMemTempAlloc, size_t(regionWidth) * regionHeight * 4, 16));
    if (region.pixels == nullptr)
        return region;
    // The bytes of the blocks left of x0 within one row of blocks, added to the start of each
    // block row below.
    const size_t columnOffset = CalculateImageSize(x0, n, format);
    for (int row = 0; row < regionHeight; row += n)
    {
        // Goes one block row at a time, because a source row spans the whole image and a region
        // row just regionWidth. An image narrower than a block still stores a full block per row,
        // hence the max.
        const uint8_t* blocks = pixels + CalculateImageSize(std::max(width, n), y0 + row, format) + columnOffset;
        DecompressDXTImage(format, regionWidth, n, blocks, regionWidth, n, region.pixels + size_t(row) * regionWidth);
    }
    (void)height;
    return region;
}

// Wrapping comes first and also provides the inside position that DecompressDXTRegion needs. A DXT
// call allocates, decodes and frees a block for one texel, so GetImagePixels is the better choice
// for many neighbouring texels.
ColorRGBAf GetImagePixel(const uint8_t* pixels, int width, int height, TextureFormat format, int wrapMode, int x, int y)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return kOpaqueWhite;
    x = WrapCoordinate(x, width, wrapMode);
    y = WrapCoordinate(y, height, wrapMode);
    if (IsDXTFormat(format))
    {
        const DXTRegion region = DecompressDXTRegion(pixels, width, height, format, x, y, 1, 1);
        if (region.pixels == nullptr)
            return kOpaqueWhite;
        // The buffer begins at the block's corner: with 4 x 4 blocks, texel (6, 9) is read at
        // column 2, row 1.
        const ColorRGBAf color = FromRGBA32(region.pixels[(y % region.blockSize) * region.width + x % region.blockSize]);
        QORVA_FREE(kMemTempAlloc, region.pixels);
        return color;
    }
    if (IsCompressedTextureFormat(format))
    {
        ErrorString(kUnsupportedReadFormat);
        return kOpaqueWhite;
    }
    const int bytes = GetBytesFromTextureFormat(format);
    return ReadPixelFloat(pixels + size_t(y) * GetRowBytesFromWidthAndFormat(width, format) + size_t(x) * bytes, format);
}

// Blends the four texels around (u * width, v * height). On a width of 4, u = 0.375 gives gx =
// 1.5, so texels 1 and 2 have equal horizontal weight.
ColorRGBAf GetImagePixelBilinear(const uint8_t* pixels, int width, int height, TextureFormat format, int wrapMode,
                                 float u, float v)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return kOpaqueWhite;
    // Coordinates beyond the int range clamp there before wrapping; a NaN is taken for 0 (its
    // conversion was undefined, and its weights gave a NaN colour).
    const auto held = [](float g) { return g == g ? std::clamp(g, -2147483648.0f, 2147483520.0f) : 0.0f; };
    const float gx = held(u * float(width)), gy = held(v * float(height));
    constexpr float kBelowOne = 0.99999994f;
    // Truncation goes towards 0, so negative values are shifted first to round down. A gx of -0.25
    // gives x0 = -1 and fx = 0.75; truncating it directly would give texel 0 and a negative
    // weight.
    const float fx0 = gx >= 0.0f ? std::trunc(gx) : std::trunc(gx - kBelowOne);
    const float fy0 = gy >= 0.0f ? std::trunc(gy) : std::trunc(gy - kBelowOne);
    const int64_t x0 = int64_t(std::clamp(fx0, -2147483648.0f, 2147483520.0f));
    const int64_t y0 = int64_t(std::clamp(fy0, -2147483648.0f, 2147483520.0f));
    const float fx = gx - fx0, fy = gy - fy0;

    ColorRGBAf s00, s10, s01, s11;
    // When the 2 x 2 footprint lies inside a DXT image, one call decodes its blocks together
    // instead of once per texel. At the border the footprint needs wrapping, so those samples take
    // the general path below.
    if (IsDXTFormat(format) && x0 >= 0 && y0 >= 0 && x0 + 1 < width && y0 + 1 < height)
    {
        ColorRGBAf block[4];
        GetImagePixels(pixels, width, height, format, int(x0), int(y0), 2, 2, block);
        s00 = block[0], s10 = block[1], s01 = block[2], s11 = block[3];
    }
    else if (IsCompressedTextureFormat(format) && !IsDXTFormat(format))
    {
        // Refused here so that the error is logged once and not by each of the four texel reads.
        ErrorString(kUnsupportedReadFormat);
        return kOpaqueWhite;
    }
    else
    {
        // Both columns are wrapped separately. With width 4 and x0 = 3, the right neighbour is
        // column 0 when repeating and column 3 when clamping.
        const int xa = WrapCoordinate(x0, width, wrapMode), xb = WrapCoordinate(x0 + 1, width, wrapMode);
        const int ya = WrapCoordinate(y0, height, wrapMode), yb = WrapCoordinate(y0 + 1, height, wrapMode);
        s00 = GetImagePixel(pixels, width, height, format, wrapMode, xa, ya);
        s10 = GetImagePixel(pixels, width, height, format, wrapMode, xb, ya);
        s01 = GetImagePixel(pixels, width, height, format, wrapMode, xa, yb);
        s11 = GetImagePixel(pixels, width, height, format, wrapMode, xb, yb);
    }
    auto mix = [&](float c00, float c10, float c01, float c11) {
        return ((1.0f - fx) * c00 + fx * c10) * (1.0f - fy) + ((1.0f - fx) * c01 + fx * c11) * fy;
    };
    return ColorRGBAf(mix(s00.r, s10.r, s01.r, s11.r), mix(s00.g, s10.g, s01.g, s11.g),
                      mix(s00.b, s10.b, s01.b, s11.b), mix(s00.a, s10.a, s01.a, s11.a));
}

// Coordinates outside the image are wrapped, not refused, so a write beyond the edge changes a
// texel inside it.
void SetImagePixel(ImageReference& image, int x, int y, int wrapMode, const ColorRGBAf& color)
{
    if (!image.IsValidImage())
        return;
    x = WrapCoordinate(x, image.GetWidth(), wrapMode);
    y = WrapCoordinate(y, image.GetHeight(), wrapMode);
    WritePixelFloat(image.GetRowPtr(y) + size_t(x) * GetBytesFromTextureFormat(image.GetFormat()), image.GetFormat(),
                    color);
}

// `out` must have room for blockWidth * blockHeight colours, and `pixels` is not tested for null.
// The rectangle is checked before any address is formed from it.
bool GetImagePixels(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                    int blockHeight, ColorRGBAf* out)
{
    if (!CheckReadRectangle(width, height, x, y, blockWidth, blockHeight))
        return false;
    if (IsDXTFormat(format))
    {
        const DXTRegion region = DecompressDXTRegion(pixels, width, height, format, x, y, blockWidth, blockHeight);
        if (region.pixels == nullptr)
            return false;
        const int ox = x % region.blockSize, oy = y % region.blockSize;
        for (int j = 0; j < blockHeight; ++j)
            for (int i = 0; i < blockWidth; ++i)
                *out++ = FromRGBA32(region.pixels[size_t(oy + j) * region.width + ox + i]);
        QORVA_FREE(kMemTempAlloc, region.pixels);
        return true;
    }
    const int bytes = GetBytesFromTextureFormat(format);
    const size_t rowBytes = size_t(GetRowBytesFromWidthAndFormat(width, format));
    // Accepts fewer formats than ReadPixelFloat: kTexFormatARGB4444 can be read texel by texel but
    // is refused here. The test stands before the loop, so a refusal writes nothing to `out`.
    switch (format)
    {
        case kTexFormatAlpha8: case kTexFormatRGB24: case kTexFormatRGBA32: case kTexFormatARGB32:
        case kTexFormatBGRA32: case kTexFormatRGB565: case kTexFormatRGBAHalf: case kTexFormatRGBAFloat:
            break;
        default:
            ErrorString(kUnsupportedReadFormat);
            return false;
    }
    for (int j = 0; j < blockHeight; ++j)
    {
        const uint8_t* p = pixels + size_t(y + j) * rowBytes + size_t(x) * bytes;
        for (int i = 0; i < blockWidth; ++i, p += bytes)
            *out++ = ReadPixelFloat(p, format);
    }
    return true;
}

// Follows GetImagePixels but yields 8-bit colours, moving bytes without a detour through floats
// wherever the format allows it.
bool GetImagePixels32(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                      int blockHeight, ColorRGBA32* out)
{
    if (!CheckReadRectangle(width, height, x, y, blockWidth, blockHeight))
        return false;
    if (IsDXTFormat(format))
    {
        const DXTRegion region = DecompressDXTRegion(pixels, width, height, format, x, y, blockWidth, blockHeight);
        if (region.pixels == nullptr)
            return false;
        const int ox = x % region.blockSize, oy = y % region.blockSize;
        for (int j = 0; j < blockHeight; ++j, out += blockWidth)
            std::memcpy(static_cast<void*>(out), region.pixels + size_t(oy + j) * region.width + ox, size_t(blockWidth) * 4);
        QORVA_FREE(kMemTempAlloc, region.pixels);
        return true;
    }
    const int bytes = GetBytesFromTextureFormat(format);
    const size_t rowBytes = size_t(GetRowBytesFromWidthAndFormat(width, format));
    for (int j = 0; j < blockHeight; ++j)
    {
        const uint8_t* p = pixels + size_t(y + j) * rowBytes + size_t(x) * bytes;
        switch (format)
        {
            case kTexFormatAlpha8:
                for (int i = 0; i < blockWidth; ++i, ++p)
                    *out++ = ColorRGBA32(255, 255, 255, p[0]);
                break;
            case kTexFormatRGB24:
                for (int i = 0; i < blockWidth; ++i, p += 3)
                    *out++ = ColorRGBA32(p[0], p[1], p[2], 255);
                break;
            case kTexFormatRGBA32:
                std::memcpy(static_cast<void*>(out), p, size_t(blockWidth) * 4);
                out += blockWidth;
                break;
            case kTexFormatARGB32:
                for (int i = 0; i < blockWidth; ++i, p += 4)
                    *out++ = ColorRGBA32(p[1], p[2], p[3], p[0]);
                break;
            case kTexFormatBGRA32:
                for (int i = 0; i < blockWidth; ++i, p += 4)
                    *out++ = ColorRGBA32(p[2], p[1], p[0], p[3]);
                break;
            case kTexFormatRGB565:
                for (int i = 0; i < blockWidth; ++i, p += 2)
                {
                    const uint32_t w = PixelLoad16(p);
                    // Repeating the top bits in the low ones spreads 5 or 6 bits over the full
                    // byte range: a red of 31 becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
                    const uint32_t r = w >> 11, g = (w >> 5) & 63, b = w & 31;
                    *out++ = ColorRGBA32(uint8_t((r << 3) | (r >> 2)), uint8_t((g << 2) | (g >> 4)),
                                         uint8_t((b << 3) | (b >> 2)), 255);
                }
                break;
            case kTexFormatRGBAHalf:
            case kTexFormatRGBAFloat:
                for (int i = 0; i < blockWidth; ++i, p += bytes)
                    (out++)->FromColorRGBAf(ReadPixelFloat(p, format));
                break;
            default:
                // An unsupported format ends up here on the first row, before anything has been
                // written to `out`.
                ErrorString(kUnsupportedReadFormat);
                return false;
        }
    }
    return true;
}

// The checks are complete before the first write, so a false return leaves the image as it was.
bool SetImagePixels(uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                    int blockHeight, int arraySize, const ColorRGBAf* colors)
{
    if (IsCompressedTextureFormat(format))
    {
        ErrorString(kUnsupportedWriteFormat);
        return false;
    }
    if (blockWidth <= 0 || blockHeight <= 0)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    // Counted in 64 bits: 65536 x 65536 would not fit an int and could slip past the size test.
    // arraySize is a number of colours, and surplus entries are ignored.
    const int64_t count = int64_t(blockWidth) * blockHeight;
    if (count > INT32_MAX || arraySize < count)
    {
        ErrorString("Array size must be at least width*height");
        return false;
    }
    const int64_t right = int64_t(x) + blockWidth, top = int64_t(y) + blockHeight;
    if (x < 0 || y < 0 || right < 0 || top < 0 || right > width || top > height)
    {
        ErrorString("Texture rectangle is out of bounds");
        return false;
    }
    // Narrower than WritePixelFloat, which also handles kTexFormatBGRA32 and the 4444 formats for
    // single texels.
    switch (format)
    {
        case kTexFormatAlpha8: case kTexFormatRGB24: case kTexFormatRGBA32: case kTexFormatARGB32:
        case kTexFormatRGB565: case kTexFormatRHalf: case kTexFormatRGHalf: case kTexFormatRGBAHalf:
        case kTexFormatRFloat: case kTexFormatRGFloat: case kTexFormatRGBAFloat:
            break;
        default:
            ErrorString(kUnsupportedWriteFormat);
            return false;
    }
    const int bytes = GetBytesFromTextureFormat(format);
    const size_t rowBytes = size_t(GetRowBytesFromWidthAndFormat(width, format));
    for (int j = 0; j < blockHeight; ++j)
    {
        uint8_t* p = pixels + size_t(y + j) * rowBytes + size_t(x) * bytes;
        for (int i = 0; i < blockWidth; ++i, p += bytes)
            WritePixelFloat(p, format, *colors++);
    }
    return true;
}
