/*
 * Answers questions about a pixel format from constant data. The size and flag queries go through
 * one lookup that maps an integer to a table row, to the separate row for 1000 or to a neutral
 * row, so unknown values need no check by the caller. Channel layouts are a second set of
 * constants chosen by a switch, so a format with its own layout has to be kept consistent in both
 * places. The render-texture predicates compare codes of another numbering and never touch the
 * table. Nothing here is modified at run time, and no call depends on an earlier one.
 */
#include "GfxDevice/Formats/TextureFormat.h"

namespace
{
// The flags are combined into the uint8_t field of a row. The table is brace-initialised, so a
// combination above 255 would be rejected as narrowing.
enum FormatFlags : uint8_t
{
    kCompressed = 1,
    kAlpha = 2,
    kHalf = 4,
    kFloat = 8,
    // kValid and kImage answer different questions and neither implies the other: DXT1 is valid
    // but not an image format, while RGBFloat is an image format but not valid.
    kValid = 16,
    kImage = 32
};

struct TextureFormatInfo
{
    // Whole bytes per pixel, or 0 when the row has no such size, as in the compressed rows.
    // Products built on it then come out as 0 instead of failing.
    uint8_t bytes;
    // This is not the block footprint of every compressed format: the ASTC and PVRTC rows hold 1,
    // so code that needs the ASTC footprint cannot take it from here.
    uint8_t block;
    // Kept apart from block because the two differ: DXT1Crunched has block 4 and multiple 1,
    // PVRTC_RGB2 has block 1 and multiple 16.
    uint8_t multiple;
    uint8_t flags;
};

// One row per value 0..61; the unassigned values have no size, block 1, multiple 1 and no flag.
constexpr TextureFormatInfo kFormatTable[kTexFormatTotalCount] = {
    {0, 1, 1, 0},                                   // 0 none
    {1, 1, 1, kAlpha | kValid | kImage},            // 1 Alpha8
    {2, 1, 1, kAlpha | kValid | kImage},            // 2 ARGB4444
    {3, 1, 1, kValid | kImage},                     // 3 RGB24
    {4, 1, 1, kAlpha | kValid | kImage},            // 4 RGBA32
    {4, 1, 1, kAlpha | kValid | kImage},            // 5 ARGB32
    {16, 1, 1, kAlpha | kFloat | kValid | kImage},  // 6 ARGBFloat
    {2, 1, 1, kValid | kImage},                     // 7 RGB565
    {3, 1, 1, kValid | kImage},                     // 8 BGR24
    {2, 1, 1, kAlpha | kValid},                     // 9 R16
    {0, 4, 4, kCompressed | kValid},                // 10 DXT1
    {0, 4, 4, kCompressed | kAlpha | kValid},       // 11 DXT3
    {0, 4, 4, kCompressed | kAlpha | kValid},       // 12 DXT5
    {2, 1, 1, kAlpha | kValid | kImage},            // 13 RGBA4444
    {4, 1, 1, kAlpha | kValid | kImage},            // 14 BGRA32
    {2, 1, 1, kHalf | kValid | kImage},             // 15 RHalf
    {4, 1, 1, kHalf | kValid | kImage},             // 16 RGHalf
    {8, 1, 1, kAlpha | kHalf | kValid | kImage},    // 17 RGBAHalf
    {4, 1, 1, kFloat | kValid | kImage},            // 18 RFloat
    {8, 1, 1, kFloat | kValid | kImage},            // 19 RGFloat
    {16, 1, 1, kAlpha | kFloat | kValid | kImage},  // 20 RGBAFloat
    {2, 1, 1, kValid | kImage},                     // 21 YUY2
    {0, 1, 1, kValid},                              // 22
    {12, 1, 1, kFloat | kImage},                    // 23 RGBFloat
    {0, 1, 1, 0},                                   // 24
    {0, 1, 1, 0},                                   // 25
    {0, 1, 1, 0},                                   // 26
    {0, 1, 1, 0},                                   // 27
    {0, 4, 1, kCompressed | kValid},                // 28 DXT1Crunched
    {0, 4, 1, kCompressed | kAlpha | kValid},       // 29 DXT5Crunched
    {0, 1, 16, kCompressed | kValid},               // 30 PVRTC_RGB2
    {0, 1, 16, kCompressed | kAlpha | kValid},      // 31 PVRTC_RGBA2
    {0, 1, 8, kCompressed | kValid},                // 32 PVRTC_RGB4
    {0, 1, 8, kCompressed | kAlpha | kValid},       // 33 PVRTC_RGBA4
    {0, 4, 4, kCompressed | kValid},                // 34 ETC_RGB4
    {0, 4, 4, kCompressed | kValid},                // 35 ATC_RGB4
    {0, 4, 4, kCompressed | kAlpha | kValid},       // 36 ATC_RGBA8
    {0, 1, 1, 0},                                   // 37
    {0, 1, 1, 0},                                   // 38
    {0, 1, 1, 0},                                   // 39
    {0, 1, 1, 0},                                   // 40
    {0, 4, 4, kCompressed | kValid},                // 41 EAC_R
    {0, 4, 4, kCompressed | kValid},                // 42 EAC_R_SIGNED
    {0, 4, 4, kCompressed | kValid},                // 43 EAC_RG
    {0, 4, 4, kCompressed | kValid},                // 44 EAC_RG_SIGNED
    {0, 4, 4, kCompressed | kValid},                // 45 ETC2_RGB
    {0, 4, 4, kCompressed | kAlpha | kValid},       // 46 ETC2_RGBA1
    {0, 4, 4, kCompressed | kAlpha | kValid},       // 47 ETC2_RGBA8
    {0, 1, 1, kCompressed | kValid},                // 48 ASTC_RGB_4x4
    {0, 1, 1, kCompressed | kValid},                // 49 ASTC_RGB_5x5
    {0, 1, 1, kCompressed | kValid},                // 50 ASTC_RGB_6x6
    {0, 1, 1, kCompressed | kValid},                // 51 ASTC_RGB_8x8
    {0, 1, 1, kCompressed | kValid},                // 52 ASTC_RGB_10x10
    {0, 1, 1, kCompressed | kValid},                // 53 ASTC_RGB_12x12
    {0, 1, 1, kCompressed | kAlpha | kValid},       // 54 ASTC_RGBA_4x4
    {0, 1, 1, kCompressed | kAlpha | kValid},       // 55 ASTC_RGBA_5x5
    {0, 1, 1, kCompressed | kAlpha | kValid},       // 56 ASTC_RGBA_6x6
    {0, 1, 1, kCompressed | kAlpha | kValid},       // 57 ASTC_RGBA_8x8
    {0, 1, 1, kCompressed | kAlpha | kValid},       // 58 ASTC_RGBA_10x10
    {0, 1, 1, kCompressed | kAlpha | kValid},       // 59 ASTC_RGBA_12x12
    {0, 1, 8, kValid},                              // 60 CompressedRGB4
    {0, 1, 8, kAlpha | kValid},                     // 61 CompressedRGBA8
};

// Holds the same values as the gaps inside the table, so 24, 62 and -1 all give identical answers.
constexpr TextureFormatInfo kUnassigned = {0, 1, 1, 0};
// The value 1000 lies far past the last row, so its facts stand alone. Without kValid it is
// accepted for images but not for textures.
constexpr TextureFormatInfo kABGR32Info = {4, 1, 1, kAlpha | kImage};

// Finds the row for a value. The result refers to a constant with static lifetime, so callers may
// keep the reference.
constexpr const TextureFormatInfo& Info(TextureFormat format)
{
    // TextureFormat is signed, so the lower bound is needed as well: -1 would otherwise index in
    // front of the table.
    if (format >= 0 && format < kTexFormatTotalCount)
        return kFormatTable[format];
    return format == kTexFormatABGR32 ? kABGR32Info : kUnassigned;
}

constexpr PixelFormatChannel kNone = {0, 0, 0};
// The three numbers are stored as given and not checked against each other. They must satisfy mask
// = ((1 << bits) - 1) << shift; for the green of RGB565, 0x3f << 5 = 0x07e0.
constexpr PixelFormatChannel Bits(int bits, int shift, uint32_t mask) { return {bits, shift, mask}; }
// Describes a whole float or half component by its position: Component(2) gives bits 1, shift 2
// and mask 4.
constexpr PixelFormatChannel Component(int index) { return {1, index, 1u << index}; }

// The channels come in the order a, r, g, b. All four parameters have the same type, so swapped
// arguments compile without complaint and only change the layout. The l channel is left absent.
constexpr PixelFormatDescriptor Integer(int bytes, PixelFormatChannel a, PixelFormatChannel r, PixelFormatChannel g,
                                        PixelFormatChannel b)
{
    return {1, 0, 0, bytes, kNone, a, r, g, b};
}
// Differs from Integer in the kind flag, which tells readers that shift is a component index here
// and not a bit position.
constexpr PixelFormatDescriptor Floats(int bytes, PixelFormatChannel a, PixelFormatChannel r, PixelFormatChannel g,
                                       PixelFormatChannel b)
{
    return {0, 1, 0, bytes, kNone, a, r, g, b};
}
constexpr PixelFormatDescriptor Halves(int bytes, PixelFormatChannel a, PixelFormatChannel r, PixelFormatChannel g,
                                       PixelFormatChannel b)
{
    return {0, 0, 1, bytes, kNone, a, r, g, b};
}

constexpr PixelFormatDescriptor kAlpha8Layout = Integer(1, Bits(8, 0, 0xff), kNone, kNone, kNone);
constexpr PixelFormatDescriptor kARGB4444Layout =
    Integer(2, Bits(4, 12, 0xf000), Bits(4, 8, 0x0f00), Bits(4, 4, 0x00f0), Bits(4, 0, 0x000f));
// A pixel is read as a 24-bit little-endian word, so shift 0 is the first byte in memory: red
// here, blue in BGR24.
constexpr PixelFormatDescriptor kRGB24Layout =
    Integer(3, kNone, Bits(8, 0, 0xff), Bits(8, 8, 0xff00), Bits(8, 16, 0xff0000));
// Besides RGBA32 itself, this layout answers for the values that have none of their own.
constexpr PixelFormatDescriptor kRGBA32Layout =
    Integer(4, Bits(8, 24, 0xff000000), Bits(8, 0, 0xff), Bits(8, 8, 0xff00), Bits(8, 16, 0xff0000));
constexpr PixelFormatDescriptor kARGB32Layout =
    Integer(4, Bits(8, 0, 0xff), Bits(8, 8, 0xff00), Bits(8, 16, 0xff0000), Bits(8, 24, 0xff000000));
// Alpha is component 0 here and component 3 in kRGBAFloatLayout. Both pixels are 16 bytes, so a
// size check cannot tell them apart.
constexpr PixelFormatDescriptor kARGBFloatLayout = Floats(16, Component(0), Component(1), Component(2), Component(3));
// 5 + 6 + 5 bits fill the 16-bit word, with red in the top bits and no alpha.
constexpr PixelFormatDescriptor kRGB565Layout =
    Integer(2, kNone, Bits(5, 11, 0xf800), Bits(6, 5, 0x07e0), Bits(5, 0, 0x001f));
constexpr PixelFormatDescriptor kBGR24Layout =
    Integer(3, kNone, Bits(8, 16, 0xff0000), Bits(8, 8, 0xff00), Bits(8, 0, 0xff));
// Alpha sits in the lowest four bits, whereas ARGB4444 has it in the highest four.
constexpr PixelFormatDescriptor kRGBA4444Layout =
    Integer(2, Bits(4, 0, 0x000f), Bits(4, 12, 0xf000), Bits(4, 8, 0x0f00), Bits(4, 4, 0x00f0));
constexpr PixelFormatDescriptor kBGRA32Layout =
    Integer(4, Bits(8, 24, 0xff000000), Bits(8, 16, 0xff0000), Bits(8, 8, 0xff00), Bits(8, 0, 0xff));
constexpr PixelFormatDescriptor kRHalfLayout = Halves(2, kNone, Component(0), kNone, kNone);
constexpr PixelFormatDescriptor kRGHalfLayout = Halves(4, kNone, Component(0), Component(1), kNone);
constexpr PixelFormatDescriptor kRGBAHalfLayout = Halves(8, Component(3), Component(0), Component(1), Component(2));
constexpr PixelFormatDescriptor kRFloatLayout = Floats(4, kNone, Component(0), kNone, kNone);
constexpr PixelFormatDescriptor kRGFloatLayout = Floats(8, kNone, Component(0), Component(1), kNone);
constexpr PixelFormatDescriptor kRGBAFloatLayout = Floats(16, Component(3), Component(0), Component(1), Component(2));
constexpr PixelFormatDescriptor kRGBFloatLayout = Floats(12, kNone, Component(0), Component(1), Component(2));
// The bytes in memory run A, B, G, R, so red, the last byte, has shift 24.
constexpr PixelFormatDescriptor kABGR32Layout =
    Integer(4, Bits(8, 0, 0xff), Bits(8, 24, 0xff000000), Bits(8, 16, 0xff0000), Bits(8, 8, 0xff00));
}  // namespace

int GetBytesFromTextureFormat(TextureFormat format) { return Info(format).bytes; }

// Rows are packed without alignment padding: 7 pixels of RGB24 take 21 bytes. Formats with a bytes
// entry of 0 give 0. The product is an int, so with 16-byte pixels the width must not exceed
// 134217727.
int GetRowBytesFromWidthAndFormat(int width, TextureFormat format) { return width * GetBytesFromTextureFormat(format); }

bool IsValidTextureFormat(TextureFormat format) { return (Info(format).flags & kValid) != 0; }
bool IsImageFormat(TextureFormat format) { return (Info(format).flags & kImage) != 0; }
int GetTextureFormatBlockSize(TextureFormat format) { return Info(format).block; }
int GetTextureFormatSizeMultiple(TextureFormat format) { return Info(format).multiple; }
bool IsCompressedTextureFormat(TextureFormat format) { return (Info(format).flags & kCompressed) != 0; }
bool HasAlphaTextureFormat(TextureFormat format) { return (Info(format).flags & kAlpha) != 0; }
bool IsHalfTextureFormat(TextureFormat format) { return (Info(format).flags & kHalf) != 0; }
bool IsFloatTextureFormat(TextureFormat format) { return (Info(format).flags & kFloat) != 0; }

// Returns a reference to one of the constants above, valid for the whole run of the program and
// never null.
const PixelFormatDescriptor& GetPixelFormatDescriptor(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatAlpha8: return kAlpha8Layout;
        case kTexFormatARGB4444: return kARGB4444Layout;
        case kTexFormatRGB24: return kRGB24Layout;
        case kTexFormatARGB32: return kARGB32Layout;
        case kTexFormatARGBFloat: return kARGBFloatLayout;
        case kTexFormatRGB565: return kRGB565Layout;
        case kTexFormatBGR24: return kBGR24Layout;
        case kTexFormatRGBA4444: return kRGBA4444Layout;
        case kTexFormatBGRA32: return kBGRA32Layout;
        case kTexFormatRHalf: return kRHalfLayout;
        case kTexFormatRGHalf: return kRGHalfLayout;
        case kTexFormatRGBAHalf: return kRGBAHalfLayout;
        case kTexFormatRFloat: return kRFloatLayout;
        case kTexFormatRGFloat: return kRGFloatLayout;
        case kTexFormatRGBAFloat: return kRGBAFloatLayout;
        case kTexFormatRGBFloat: return kRGBFloatLayout;
        case kTexFormatABGR32: return kABGR32Layout;
        // Also reached by R16, YUY2, the compressed formats and unknown values. Their
        // bytesPerPixel then reads 4 whatever the table says, so sizes have to come from
        // GetBytesFromTextureFormat.
        default: return kRGBA32Layout;
    }
}

int GetImageDataPaddingBytes(TextureFormat format)
{
    // The compressed rows already have 0 bytes, so the test only matters if one of them is ever
    // given a byte count. RGBA32 gets 4 spare bytes and RGBAFloat 16.
    return IsCompressedTextureFormat(format) ? 0 : GetBytesFromTextureFormat(format);
}

bool IsDepthRenderTextureFormat(RenderTextureFormat format) { return format == 1 || format == 3; }

// Includes the depth codes 1 and 3, so a caller that treats depth differently has to ask
// IsDepthRenderTextureFormat first.
bool IsHalfRenderTextureFormat(RenderTextureFormat format)
{
    return format == 1 || format == 2 || format == 3 || format == 13 || format == 15;
}

bool IsFloatRenderTextureFormat(RenderTextureFormat format) { return format == 11 || format == 12 || format == 14; }
