#pragma once
// The pixel-format codes of textures and images, the facts every size rule, converter and upload
// reads from them, and the channel layouts of the uncompressed formats. Pure functions of their
// arguments, callable from any thread.

#include <cstdint>

typedef int32_t TextureFormat;
typedef int32_t RenderTextureFormat;

enum
{
    kTexFormatNone = 0,
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatR16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatRGBA4444 = 13,
    kTexFormatBGRA32 = 14,
    kTexFormatRHalf = 15,
    kTexFormatRGHalf = 16,
    kTexFormatRGBAHalf = 17,
    kTexFormatRFloat = 18,
    kTexFormatRGFloat = 19,
    kTexFormatRGBAFloat = 20,
    kTexFormatYUY2 = 21,
    kTexFormatUnnamed22 = 22,
    kTexFormatRGBFloat = 23,
    kTexFormatDXT1Crunched = 28,
    kTexFormatDXT5Crunched = 29,
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
    kTexFormatETC_RGB4 = 34,
    kTexFormatATC_RGB4 = 35,
    kTexFormatATC_RGBA8 = 36,
    kTexFormatEAC_R = 41,
    kTexFormatEAC_R_SIGNED = 42,
    kTexFormatEAC_RG = 43,
    kTexFormatEAC_RG_SIGNED = 44,
    kTexFormatETC2_RGB = 45,
    kTexFormatETC2_RGBA1 = 46,
    kTexFormatETC2_RGBA8 = 47,
    kTexFormatASTC_RGB_4x4 = 48,
    kTexFormatASTC_RGB_5x5 = 49,
    kTexFormatASTC_RGB_6x6 = 50,
    kTexFormatASTC_RGB_8x8 = 51,
    kTexFormatASTC_RGB_10x10 = 52,
    kTexFormatASTC_RGB_12x12 = 53,
    kTexFormatASTC_RGBA_4x4 = 54,
    kTexFormatASTC_RGBA_5x5 = 55,
    kTexFormatASTC_RGBA_6x6 = 56,
    kTexFormatASTC_RGBA_8x8 = 57,
    kTexFormatASTC_RGBA_10x10 = 58,
    kTexFormatASTC_RGBA_12x12 = 59,
    kTexFormatCompressedRGB4 = 60,
    kTexFormatCompressedRGBA8 = 61,
    kTexFormatTotalCount = 62,
    // Image buffers only: bytes A, B, G, R. Never stored in a texture.
    kTexFormatABGR32 = 1000
};

// The channel layout of one uncompressed format. Integer formats: channels are bit fields of one
// little-endian word of the pixel's width (bits, shift, mask). Float and half formats: bits is 1 when
// the channel exists, shift its component index, mask 1 << index. Absent channels are all 0.
struct PixelFormatChannel
{
    int32_t bits;
    int32_t shift;
    uint32_t mask;
};

struct PixelFormatDescriptor
{
    uint8_t isInteger;
    uint8_t isFloat;
    uint8_t isHalf;
    int32_t bytesPerPixel;
    PixelFormatChannel l, a, r, g, b;
};

int GetBytesFromTextureFormat(TextureFormat format);
int GetRowBytesFromWidthAndFormat(int width, TextureFormat format);
bool IsValidTextureFormat(TextureFormat format);
// True for the formats an image buffer accepts: 1-8, 13-21, 23 and 1000.
bool IsImageFormat(TextureFormat format);
int GetTextureFormatBlockSize(TextureFormat format);
int GetTextureFormatSizeMultiple(TextureFormat format);
// True exactly for 10-12, 28-36 and 41-59 (60 and 61 are not counted).
bool IsCompressedTextureFormat(TextureFormat format);
bool HasAlphaTextureFormat(TextureFormat format);
bool IsHalfTextureFormat(TextureFormat format);
bool IsFloatTextureFormat(TextureFormat format);
// Every value without a layout of its own gets the RGBA32 descriptor.
const PixelFormatDescriptor& GetPixelFormatDescriptor(TextureFormat format);
// Spare bytes kept after a texture's image data: 0 for the compressed set, else the bytes per pixel.
int GetImageDataPaddingBytes(TextureFormat format);

bool IsDepthRenderTextureFormat(RenderTextureFormat format);
bool IsHalfRenderTextureFormat(RenderTextureFormat format);
bool IsFloatRenderTextureFormat(RenderTextureFormat format);
