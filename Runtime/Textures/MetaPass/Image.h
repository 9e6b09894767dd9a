#pragma once
// The export of the 32-bit pixels of the image that the global-illumination meta pass renders
// into to the caller's buffer, optionally cleaned up (uncovered pixels dilated, the resolution
// halved).

#include "GfxDevice/Formats/Image.h"

#include <cstdint>

// Four bytes per pixel, the fourth byte being the coverage (alpha).
const TextureFormat kTexFormatPixels32 = kTexFormatARGB32;

// Copies the image's pixels into `destination` (32-bit pixels). Without cleanUp: width x height
// pixels as they are. With cleanUp: `dilationPasses` dilations of uncovered pixels, then `halvings`
// 2 x 2 averagings, into a buffer of (width >> halvings) x (height >> halvings) pixels (each side at
// least 1). The image itself is not changed. An image without 32-bit pixels exports nothing.
void ExtractPixels32(const ImageReference& image, uint32_t* destination, int halvings, int dilationPasses, bool cleanUp,
                     const float* pixelValues);

// Runs on a working image of 32-bit pixels (changed in place): `passes` dilations, in each of which
// a pixel of coverage 0 takes the coverage-weighted mean colour of its covered 3 x 3 neighbours and
// the mean of their coverages (covered pixels stay as they are; with per-pixel values, each
// neighbour's weight is also multiplied by its value); then `halvings` 2 x 2 box averagings per
// channel (integer, rounded down; an odd last row or column is dropped, a side of 1 stays 1); then
// copies the result into `destination`.
void DilateAndDownsamplePixels(ImageReference& image, int halvings, int passes, uint32_t* destination, const float* pixelValues);
