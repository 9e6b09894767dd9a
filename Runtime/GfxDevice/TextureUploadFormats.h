#pragma once

// Whether a compressed texture must be decompressed before it is uploaded.

#include "GfxDevice/GfxDeviceTypes.h"
#include "GfxDevice/Formats/TextureFormat.h"

enum
{
    kTexColorEncodingRGBM = 2
};

// inOutEncodingMode is the texture's colour encoding (2 = RGBM-encoded data); it stays 2 unless
// the device has more than two texture units at an OpenGL core level, and any other mode becomes 0.
// Usage 2 always decompresses DXT data.
void CheckTextureFormatDecompression(TextureFormat format, int* inOutEncodingMode, TextureUsageMode usage,
                                     bool* outKeepDXT, bool* outDecompress);

// Decompresses one image of a compressed format into RGBA32 for devices that cannot sample it. The
// destination holds the size raised to whole 4 x 4 blocks (at least 4 x 4); outRowPitch gets its row
// bytes. Usage mode 2 (RGBM) is decoded to plain colour. False, leaving the destination cleared, for
// a format without a CPU decoder (logged once per format).
bool DecompressTextureImageForUpload(int width, int height, TextureFormat format, const uint8_t* source,
                                     uint8_t* destination, int* outRowPitch, int usageMode);
// The bytes DecompressTextureImageForUpload writes for an image of this size.
size_t GetDecompressedImageSize(int width, int height);
