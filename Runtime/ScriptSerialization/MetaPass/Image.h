#pragma once
// The owning CPU image that the global-illumination meta pass renders into, and the export of its
// 32-bit pixels to the caller's buffer, optionally cleaned up (uncovered pixels dilated, the
// resolution halved). The image keeps only what the export needs: format, size, row bytes and
// pixels, the pixels under the image's memory label.

#include "Foundation/Memory/MemoryManager.h"

#include <cstdint>

// Four bytes per pixel, the fourth byte being the coverage (alpha).
const int kTexFormatPixels32 = 5;

// Bytes per pixel of a format this image supports, 0 for the others.
int GetImageBytesPerPixel(int format);

struct ImageReference
{
    int32_t m_Format = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_RowBytes = 0;
    uint8_t* m_Image = nullptr;

    int32_t GetFormat() const { return m_Format; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetImageData() const { return m_Image; }
};

class Image : public ImageReference
{
public:
    explicit Image(MemLabelIdentifier label = kMemDefault) : m_Label(label) {}
    Image(int width, int height, int format, MemLabelIdentifier label = kMemDefault);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Takes the size and format; the pixels are reallocated when their byte size no longer fits
    // (with exactSize, whenever it differs). Pixel content is not kept across a reallocation.
    void SetSizeAndFormat(int width, int height, int format, bool exactSize);
    // Takes the source's size and format and, when both have pixels, copies them in.
    void CopyFrom(const ImageReference& source, bool exactSize);
    void FreePixels();

    // Copies the pixels into `destination` (32-bit pixels). Without cleanUp: width x height pixels
    // as they are. With cleanUp: `dilationPasses` dilations of uncovered pixels, then `halvings`
    // 2 x 2 averagings, into a buffer of (width >> halvings) x (height >> halvings) pixels (each side
    // at least 1). The image itself is not changed. An image without 32-bit pixels exports nothing.
    void ExtractPixels32(uint32_t* destination, int halvings, int dilationPasses, bool cleanUp,
                         const float* pixelValues) const;

private:
    MemLabelIdentifier m_Label;
    size_t m_AllocatedBytes = 0;
};

// Runs on a working image of 32-bit pixels (changed in place): `passes` dilations, in each of which
// a pixel of coverage 0 takes the coverage-weighted mean colour of its covered 3 x 3 neighbours and
// the mean of their coverages (covered pixels stay as they are; with per-pixel values, each
// neighbour's weight is also multiplied by its value); then `halvings` 2 x 2 box averagings per
// channel (integer, rounded down; an odd last row or column is dropped, a side of 1 stays 1); then
// copies the result into `destination`.
void DilateAndDownsamplePixels(Image& image, int halvings, int passes, uint32_t* destination, const float* pixelValues);
