#pragma once
// CPU images: `ImageReference` describes a rectangle of pixels in one format without owning them,
// `Image` owns its pixels. The byte-size rules of images and mip chains, the whole-image operations
// and the blit entry points. Images are stored bottom row first.

#include "Foundation/Memory/MemoryManager.h"
#include "Math/Color.h"
#include "Math/Rect.h"
#include "GfxDevice/Formats/TextureFormat.h"

#include <cstddef>
#include <cstdint>

// Images and texture data refuse this many bytes or more.
const uint64_t kMaxImageByteSize = uint64_t(1) << 31;

class ImageReference
{
public:
    enum BlitMode
    {
        kBlitCopy = 0,
        kBlitNearest = 1,
        kBlitBilinear = 2,
        kBlitHighQuality = 3
    };

    ImageReference() = default;
    // Keeps the pixel pointer only for a non-null pointer, positive sizes and an image format.
    ImageReference(int width, int height, int rowBytes, TextureFormat format, void* pixels);

    TextureFormat GetFormat() const { return m_Format; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetImageData() const { return m_Image; }
    uint8_t* GetRowPtr(int y) const { return m_Image + ptrdiff_t(y) * m_RowBytes; }
    bool IsValidImage() const { return m_Image != nullptr && m_Width > 0 && m_Height > 0; }

    // A view of the sub-rectangle at (x, y) sharing the pixels; x and y are clamped into the image and
    // the size cut to what remains (a negative x does not shorten the width).
    ImageReference ClipImage(int x, int y, int width, int height) const;
    void FlipImageY();
    // channels bit 0 selects R, G and B, bit 1 selects A. Half and float images are refused.
    void ClearImage(const ColorRGBA32& color, int channels = 3);
    // Repeats the last column and row of the top-left content rectangle over the rest of the image.
    void ExtendEdges(int contentWidth, int contentHeight);
    // A 4-byte normal map with X in alpha and Y in green becomes an ordinary RGB normal map.
    void UnpackNormalMap();

protected:
    TextureFormat m_Format = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_RowBytes = 0;
    uint8_t* m_Image = nullptr;
};

class Image : public ImageReference
{
public:
    Image() = default;
    Image(int width, int height, TextureFormat format);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Reuses the memory when it is large enough (exactly as large with exactSize), else reallocates;
    // reallocated pixels are not initialised.
    void SetSizeAndFormat(int width, int height, TextureFormat format, bool exactSize = false);
    void SetImage(const ImageReference& source, bool exactSize = false);
    // Converts (and with blit modes 1-3 scales) the pixels into a new size and format.
    void ReformatImage(int width, int height, TextureFormat format, ImageReference::BlitMode mode = kBlitCopy);

private:
    void AllocatePixels();
    void FreePixels();
};

// The destination comes first. Modes 0-2 convert and scale, 3 resamples; other modes do nothing.
void BlitImage(ImageReference& destination, const ImageReference& source, int mode);
// Copies the source with its top-left corner at (x, y), clipped on all sides, without scaling.
void BlitImageAt(ImageReference& destination, int x, int y, const ImageReference& source);
// Converts a run of count pixels.
void ConvertImagePixels(const void* source, TextureFormat sourceFormat, void* destination,
                        TextureFormat destinationFormat, int count);

// Byte sizes, in 64-bit arithmetic; 0 for sizes below 1.
size_t CalculateImageSize(int width, int height, TextureFormat format);
int CalculateMipMapCount3D(int width, int height, int depth);
size_t CalculateImageMipMapSize(int width, int height, TextureFormat format, int mipCount);
size_t CalculateFullMipMapSize(int width, int height, TextureFormat format);
size_t CalculateMipLevelSize(int width, int height, TextureFormat format, int mipLevel);
int GetASTCBlockSize(TextureFormat format);

// Copies block data into a larger block image (rows of blocks); zeroFill clears the rest.
void PadCompressedImage(TextureFormat format, const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* destination,
                        int destinationWidth, int destinationHeight, bool zeroFill);
// Writes each DXT1 block as an opaque DXT5 block at the destination's block pitch.
void ExpandDXT1ToDXT5(const uint8_t* source, int width, int height, uint8_t* destination, int destinationWidth);
// Fills mip levels 1 and up of a contiguous chain from level 0.
void GenerateMipMaps(uint8_t* data, int width, int height, int depth, TextureFormat format);
