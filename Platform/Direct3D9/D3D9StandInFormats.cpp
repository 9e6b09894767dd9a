// Formats: layouts, support, pitches and pixel conversions.

#include "Platform/Direct3D9/D3D9StandInObjects.h"

namespace d3d9standin
{
// The sizes that PitchFor, RowCount and FormatSupported build on. For the DXT formats bytes covers
// a whole 4x4 block; for the rest it covers one pixel. Test blockSize for 0 to find an unknown
// format, because bytes is also 0 for some known ones.
Layout LayoutOf(D3DFORMAT format)
{
    switch (format)
    {
        case D3DFMT_DXT1: return {8, 4};
        case D3DFMT_DXT3: case D3DFMT_DXT5: return {16, 4};
        case D3DFMT_A8: case D3DFMT_L8: case D3DFMT_R3G3B2: return {1, 1};
        case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4:
        case D3DFMT_A8L8: case D3DFMT_L16: case D3DFMT_R16F: case D3DFMT_D16: case D3DFMT_D16_LOCKABLE: case D3DFMT_D15S1:
        case D3DFMT_DF16: case D3DFMT_A8R3G3B2: case D3DFMT_G8R8_G8B8:
            return {2, 1};
        case D3DFMT_R8G8B8: return {3, 1};
        case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_A2B10G10R10: case D3DFMT_A8B8G8R8: case D3DFMT_G16R16:
        case D3DFMT_A2R10G10B10: case D3DFMT_D32: case D3DFMT_D24S8: case D3DFMT_D24X8: case D3DFMT_D24X4S4: case D3DFMT_G16R16F:
        case D3DFMT_R32F: case D3DFMT_INTZ: case D3DFMT_RESZ:
            return {4, 1};
        case D3DFMT_A16B16G16R16: case D3DFMT_A16B16G16R16F: case D3DFMT_G32R32F: return {8, 1};
        case D3DFMT_A32B32G32R32F: return {16, 1};
        // These are known but store nothing: blockSize 1 gets them past the first check of
        // FormatSupported, while bytes 0 makes PitchFor return 0, so an image in them holds no
        // memory.
        case D3DFMT_NULL: case D3DFMT_ATOC: return {0, 1};
        default: return {0, 0};
    }
}

bool IsDepthFormat(D3DFORMAT format)
{
    switch (format)
    {
        case D3DFMT_D16: case D3DFMT_D16_LOCKABLE: case D3DFMT_D32: case D3DFMT_D15S1: case D3DFMT_D24S8: case D3DFMT_D24X8:
        case D3DFMT_D24X4S4: case D3DFMT_INTZ: case D3DFMT_DF16:
            return true;
        default: return false;
    }
}

// Each format here is also in IsDepthFormat; a new depth-stencil format has to go into both lists.
bool HasStencil(D3DFORMAT format)
{
    return format == D3DFMT_D24S8 || format == D3DFMT_D15S1 || format == D3DFMT_D24X4S4 || format == D3DFMT_INTZ;
}

// Four-character-code formats outside the core enumeration. FormatSupported accepts one only if
// the adapter profile lists it in driverFormats.
bool IsDriverFormat(D3DFORMAT format)
{
    return format == D3DFMT_INTZ || format == D3DFMT_DF16 || format == D3DFMT_NULL || format == D3DFMT_RESZ || format == D3DFMT_ATOC;
}

bool IsRenderTargetFormat(D3DFORMAT format)
{
    switch (format)
    {
        case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4:
        case D3DFMT_A2R10G10B10: case D3DFMT_A2B10G10R10: case D3DFMT_A16B16G16R16: case D3DFMT_A16B16G16R16F: case D3DFMT_R16F:
        case D3DFMT_G16R16F: case D3DFMT_R32F: case D3DFMT_G32R32F: case D3DFMT_A32B32G32R32F: case D3DFMT_L8: case D3DFMT_A8:
        case D3DFMT_G16R16: case D3DFMT_NULL: case D3DFMT_RESZ:
            return true;
        default: return false;
    }
}

bool Contains(const std::vector<D3DFORMAT>& list, D3DFORMAT format)
{
    return std::find(list.begin(), list.end(), format) != list.end();
}

// Decides one combination of format, usage and resource type. The driver formats are settled by
// rules of their own and return early, so the tests from the depth check onwards see ordinary
// formats only.
bool FormatSupported(const D3D9AdapterProfile& profile, D3DFORMAT format, DWORD usage, D3DRESOURCETYPE type)
{
    if (LayoutOf(format).blockSize == 0 || Contains(profile.unsupportedFormats, format))
        return false;
    if (IsDriverFormat(format) && !Contains(profile.driverFormats, format))
        return false;
    const bool depthUsage = (usage & D3DUSAGE_DEPTHSTENCIL) != 0;
    const bool targetUsage = (usage & D3DUSAGE_RENDERTARGET) != 0;
    // This must come before the general depth rule, which accepts just three formats as textures
    // and would turn these two away.
    if (format == D3DFMT_INTZ || format == D3DFMT_DF16)
        return depthUsage && (type == D3DRTYPE_TEXTURE || type == D3DRTYPE_SURFACE);
    if (format == D3DFMT_NULL || format == D3DFMT_RESZ)
        return targetUsage && type == D3DRTYPE_SURFACE;
    if (format == D3DFMT_ATOC)
        return usage == 0 && type == D3DRTYPE_SURFACE;
    // Refuses both mismatches: a depth format without the depth usage (D24S8 with usage 0) and the
    // depth usage with a colour format.
    if (IsDepthFormat(format) != depthUsage)
        return false;
    // Depth formats are finished here, so the target and query flags below do not affect them.
    if (depthUsage)
        return type == D3DRTYPE_SURFACE ||
               (type == D3DRTYPE_TEXTURE && (format == D3DFMT_D16 || format == D3DFMT_D24S8 || format == D3DFMT_D24X8));
    if (targetUsage && !IsRenderTargetFormat(format))
        return false;
    // The query flags are bits that may be combined. Each is tested on its own and every one that
    // is set has to pass.
    if (usage & D3DUSAGE_QUERY_SRGBREAD)
    {
        const bool srgb = format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_DXT1 || format == D3DFMT_DXT3 ||
                          format == D3DFMT_DXT5 || format == D3DFMT_R5G6B5 || format == D3DFMT_A4R4G4B4;
        if (!srgb)
            return false;
    }
    if ((usage & D3DUSAGE_QUERY_SRGBWRITE) && format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8)
        return false;
    if ((usage & D3DUSAGE_QUERY_VERTEXTEXTURE) && format != D3DFMT_R32F && format != D3DFMT_R16F && format != D3DFMT_A32B32G32R32F &&
        format != D3DFMT_A16B16G16R16F)
        return false;
    if (type == D3DRTYPE_VOLUMETEXTURE && targetUsage)
        return false;
    return true;
}

// The pitch the runtime hands out: the row bytes rounded up to 64 and one more 64-byte run, so that a
// caller that assumes tight rows writes in the wrong place.
UINT PitchFor(D3DFORMAT format, UINT width)
{
    const Layout layout = LayoutOf(format);
    if (layout.bytes == 0)
        return 0;
    // Rounds up to whole blocks: a DXT1 row 10 pixels wide takes 3 blocks, so 24 bytes.
    const UINT blocks = (width + layout.blockSize - 1) / layout.blockSize;
    const UINT row = blocks * static_cast<UINT>(layout.bytes);
    // A 100-pixel A8R8G8B8 row is 400 bytes, which rounds up to 448 and becomes 512. A row that
    // already fits, such as 1024 bytes, still grows, to 1088.
    return (row + 63) / 64 * 64 + 64;
}

UINT RowCount(D3DFORMAT format, UINT height)
{
    // Rows of memory, not of pixels: block formats store four pixel rows in one, so height 10
    // gives 3 and height 1 still gives 1.
    const Layout layout = LayoutOf(format);
    return layout.blockSize == 4 ? (height + 3) / 4 : height;
}

uint16_t FloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000;
    const int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127 + 15;
    uint32_t mantissa = bits & 0x7FFFFF;
    // Magnitudes below 2^-14 become zero with the sign kept; no half denormals are made.
    if (exponent <= 0)
        return static_cast<uint16_t>(sign);
    // Too large for a half: the result is infinity with the sign kept. Infinity and NaN inputs
    // also end here, as their exponent field is 255.
    if (exponent >= 31)
        return static_cast<uint16_t>(sign | 0x7C00);
    mantissa += 0x1000;  // round to nearest
    // Rounding carried out of the mantissa, so the exponent goes up by one and the mantissa is
    // zero. At 65520.0f the exponent goes from 30 to 31, which is infinity.
    if (mantissa & 0x800000)
        return static_cast<uint16_t>(sign | ((exponent + 1) << 10));
    return static_cast<uint16_t>(sign | (exponent << 10) | (mantissa >> 13));
}

// Pixels the stand-in can convert between (StretchRect, Present): 8-bit RGBA in and out.
bool IsConvertible(D3DFORMAT format)
{
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 ||
           format == D3DFMT_A1R5G5B5;
}

void DecodePixel(D3DFORMAT format, const uint8_t* p, uint8_t rgba[4])
{
    // Repeats the top bits in the low ones so that full scale stays full scale: the 5-bit value 31
    // becomes 255 and 16 becomes 132. The shifts work for the 5 and 6 bits used here.
    auto expand = [](uint32_t value, int bits) { return static_cast<uint8_t>((value << (8 - bits)) | (value >> (2 * bits - 8))); };
    switch (format)
    {
        case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8:
            rgba[0] = p[2];
            rgba[1] = p[1];
            rgba[2] = p[0];
            rgba[3] = format == D3DFMT_A8R8G8B8 ? p[3] : 255;
            return;
        case D3DFMT_R5G6B5:
        {
            // The 16-bit pixel is put together low byte first, so the result does not depend on
            // the alignment of p.
            const uint32_t v = p[0] | (p[1] << 8);
            rgba[0] = expand((v >> 11) & 31, 5);
            rgba[1] = expand((v >> 5) & 63, 6);
            rgba[2] = expand(v & 31, 5);
            rgba[3] = 255;
            return;
        }
        case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5:
        {
            const uint32_t v = p[0] | (p[1] << 8);
            rgba[0] = expand((v >> 10) & 31, 5);
            rgba[1] = expand((v >> 5) & 31, 5);
            rgba[2] = expand(v & 31, 5);
            rgba[3] = format == D3DFMT_X1R5G5B5 ? 255 : ((v & 0x8000) ? 255 : 0);
            return;
        }
        // Other formats read as opaque black, so the caller gets four defined bytes.
        default: rgba[0] = rgba[1] = rgba[2] = 0; rgba[3] = 255;
    }
}

void EncodePixel(D3DFORMAT format, const uint8_t rgba[4], uint8_t* p)
{
    switch (format)
    {
        case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8:
            p[0] = rgba[2];
            p[1] = rgba[1];
            p[2] = rgba[0];
            p[3] = format == D3DFMT_A8R8G8B8 ? rgba[3] : 255;
            return;
        case D3DFMT_R5G6B5:
        {
            // Drops the low bits without rounding. This undoes the expansion in DecodePixel
            // exactly: 132 >> 3 is 16 again.
            const uint32_t v = ((rgba[0] >> 3) << 11) | ((rgba[1] >> 2) << 5) | (rgba[2] >> 3);
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
            return;
        }
        case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5:
        {
            // Alpha shrinks to one bit with the threshold at 128. For X1R5G5B5 the unused bit is
            // written as 1 whatever the alpha.
            const uint32_t v = (rgba[3] >= 128 || format == D3DFMT_X1R5G5B5 ? 0x8000 : 0) | ((rgba[0] >> 3) << 10) | ((rgba[1] >> 3) << 5) |
                               (rgba[2] >> 3);
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
            return;
        }
        // Nothing is written for other formats; callers can test with IsConvertible first.
        default: return;
    }
}

// A clear colour in a target format (one pixel, LayoutOf(format).bytes long).
void EncodeClearColour(D3DFORMAT format, D3DCOLOR colour, uint8_t* p)
{
    // D3DCOLOR packs alpha in the top byte, then red, green and blue.
    const uint8_t a = static_cast<uint8_t>(colour >> 24), r = static_cast<uint8_t>(colour >> 16), g = static_cast<uint8_t>(colour >> 8),
                  b = static_cast<uint8_t>(colour);
    const float channels[4] = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    const uint8_t rgba[4] = {r, g, b, a};
    switch (format)
    {
        case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5:
            EncodePixel(format, rgba, p);
            return;
        case D3DFMT_A4R4G4B4:
        {
            const uint32_t v = ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
            return;
        }
        case D3DFMT_A8: p[0] = a; return;
        case D3DFMT_L8: p[0] = r; return;
        case D3DFMT_A2R10G10B10:
        {
            // Each colour is scaled from 255 to 1023 with the fraction dropped, so 128 becomes
            // 513; alpha keeps its top two bits.
            const uint32_t v = (static_cast<uint32_t>(a >> 6) << 30) | (static_cast<uint32_t>(r * 1023 / 255) << 20) |
                               (static_cast<uint32_t>(g * 1023 / 255) << 10) | static_cast<uint32_t>(b * 1023 / 255);
            std::memcpy(p, &v, 4);
            return;
        }
        case D3DFMT_A16B16G16R16:
            for (int c = 0; c < 4; ++c)
            {
                // 65535 / 255 is 257, so 255 maps to exactly 65535 and 128 to 0x8080.
                const uint16_t v = static_cast<uint16_t>(rgba[c] * 257);
                std::memcpy(p + c * 2, &v, 2);
            }
            return;
        case D3DFMT_R16F: case D3DFMT_G16R16F: case D3DFMT_A16B16G16R16F:
        {
            // These formats store red first, so the one- and two-channel ones take the leading
            // entries of channels.
            const int count = format == D3DFMT_R16F ? 1 : format == D3DFMT_G16R16F ? 2 : 4;
            for (int c = 0; c < count; ++c)
            {
                const uint16_t v = FloatToHalf(channels[c]);
                std::memcpy(p + c * 2, &v, 2);
            }
            return;
        }
        case D3DFMT_R32F: case D3DFMT_G32R32F: case D3DFMT_A32B32G32R32F:
        {
            const int count = format == D3DFMT_R32F ? 1 : format == D3DFMT_G32R32F ? 2 : 4;
            std::memcpy(p, channels, static_cast<size_t>(count) * 4);
            return;
        }
        // One pixel of zero bytes. For D3DFMT_NULL the length is 0 and p is left alone.
        default: std::memset(p, 0, static_cast<size_t>(LayoutOf(format).bytes));
    }
}
}  // namespace d3d9standin
