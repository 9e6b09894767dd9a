#pragma once

// Whether a compressed texture must be decompressed before it is uploaded.

#include "GfxDevice/GfxDeviceTypes.h"
#include "Textures/TextureFormat.h"

enum
{
    kTexColorEncodingRGBM = 2
};

// inOutEncodingMode is the texture's colour encoding (2 = RGBM-encoded data); it stays 2 unless
// the device has more than two texture units at an OpenGL core level, and any other mode becomes 0.
// Usage 2 always decompresses DXT data.
void CheckTextureFormatDecompression(TextureFormat format, int* inOutEncodingMode, TextureUsageMode usage,
                                     bool* outKeepDXT, bool* outDecompress);
