#pragma once
// CPU decoding of DXT1, DXT3 and DXT5 blocks into RGBA32, for devices that cannot sample them and
// for pixel reads of compressed textures.

#include "GfxDevice/Formats/TextureFormat.h"

#include <cstdint>

// Decodes one image of format DXT1, DXT3 or DXT5: every block writes its 16 pixels, so the
// destination holds ceil(width / 4) × 4 columns (destinationWidth is its row stride in pixels) and
// ceil(height / 4) × 4 rows. False, writing nothing, for every other format.
bool DecompressDXTImage(TextureFormat format, int width, int height, const uint8_t* source, int destinationWidth,
                        int destinationHeight, uint32_t* destination);
bool DecompressDXTImage(TextureFormat format, int width, int height, const uint8_t* source, int destinationWidth,
                        int destinationHeight, uint32_t* destination, int unused);

// Decodes one block into 16 RGBA32 pixels at the given row stride (in pixels).
void DecodeDXT1Block(const uint8_t* block, uint32_t* destination, int stride);
void DecodeDXT3Block(const uint8_t* block, uint32_t* destination, int stride);
void DecodeDXT5Block(const uint8_t* block, uint32_t* destination, int stride);

// The console line the graphics back ends print when they decompress a format they cannot sample.
void PrintUnsupportedFormatWarning(TextureFormat format);
