#pragma once
// Compression of RGBA32 images into DXT1 and DXT5 blocks with the stb_dxt block compressor. This
// file walks the image, gathers and pads the 4 × 4 blocks and lays the blocks out.

#include <cstdint>

// Compresses one RGBA32 mip level (row stride width × 4 bytes) into DXT5 blocks when dxt5 is set,
// else into DXT1 blocks (alpha ignored). highQuality selects the compressor's dithering mode.
// Sizes below 1 write nothing.
void CompressImageToDXT(int width, int height, const uint8_t* source, uint8_t* destination, bool dxt5, bool highQuality);
