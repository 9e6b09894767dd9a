#pragma once
// The CPU pixel engine behind BlitImage: row conversion between formats, nearest and bilinear
// scaling in 16.16 fixed point, the float and half path, float/half conversion and RGBM decoding.
// Every routine works on the caller's images and its own temporary buffers; any thread.

#include "Math/Vector4.h"
#include "GfxDevice/Formats/Image.h"

#include <cstdint>

// Converts count pixels from one format to another (no scaling). Null when no route exists.
typedef void (*PixelRowConverter)(void* destination, const void* source, int count);
PixelRowConverter GetIntegerRowConverter(TextureFormat source, TextureFormat destination);

// True for the integer conversion set: Alpha8, RGB565, RGB24, ARGB4444, ARGB32, BGR24, ABGR32,
// RGBA4444, BGRA32, RGBA32.
bool IsIntegerConversionFormat(TextureFormat format);
// True for the float set: RFloat, RGFloat, RGBFloat, RGBAFloat, ARGBFloat, RHalf, RGHalf, RGBAHalf.
bool IsFloatConversionFormat(TextureFormat format);

// True when a blit from one format into the other has a route: equal formats, or both in the
// integer or float sets.
bool HasImageConversionRoute(TextureFormat source, TextureFormat destination);

// The blit behind BlitImage modes 0-2. Blits without a route leave the destination unchanged.
void BlitImageInternal(const ImageReference& source, ImageReference& destination, ImageReference::BlitMode mode);
// The path for blits in which either format is half or float.
void BlitFloatImage(const ImageReference& source, ImageReference& destination, ImageReference::BlitMode mode);
// Bilinear scaling between two images of one half or float format.
void BlitBilinearFloat(const ImageReference& source, ImageReference& destination);

// Rounds half away from zero at the last kept bit (the converters' conversion).
uint16_t FloatToHalfRounded(float value);
// Exact.
float HalfToFloat(uint16_t half);
inline void HalfToFloat(uint16_t half, float& out) { out = HalfToFloat(half); }

// Decodes RGBM pixels of a 32-bit format in place: colour × range × alpha / 510, alpha 255.
void DecodeRGBMPixels(int width, int height, uint8_t* pixels, int rowBytes, TextureFormat format, int range);

// The shader decode constants of a texture usage mode.
Vector4f GetTextureDecodeValues(int usageMode, bool linear);
Vector4f GetTextureDecodeValuesWithIntensity(int usageMode, bool linear, float intensity);
