/*
 * Implements pixel images and the size arithmetic for pixel and block-compressed formats.
 * ImageReference works in place on memory it does not own, while Image allocates and frees its
 * own; both end up with a null pixel pointer when the size or format cannot hold pixels. BlitImage
 * and BlitImageAt check or clip their arguments before handing views to the resampling code. The
 * size functions build on CalculateImageSize, and GenerateMipMaps writes its levels end to end,
 * the same packed layout that CalculateImageMipMapSize adds up for a 2D image.
 */
#include "GfxDevice/Formats/Image.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Math/ColorUtility.h"
#include "GfxDevice/Formats/ImageConversion.h"
#include "GfxDevice/Formats/ImageResample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The condition for holding a pixel pointer at all. The ImageReference constructor stores null
// when it fails, so an empty size or a format that is not an image format gives a reference
// without pixels.
inline bool KeepsPixels(int width, int height, TextureFormat format, const void* pixels)
{
    return pixels != nullptr && width > 0 && height > 0 && IsImageFormat(format);
}

// Works in 64 bits so that adding the divisor cannot overflow near the int limit: 5 over 4 gives 8
// / 4 = 2. A negative value would turn huge, so callers reject or clamp it first.
inline uint64_t CeilDiv(int value, int divisor) { return (uint64_t(value) + divisor - 1) / divisor; }

// Row bytes of an owned image; 0 when they would not fit the 32-bit field (the image then refuses
// its pixels as too large).
inline int32_t OwnedRowBytes(int width, TextureFormat format)
{
    const uint64_t bytes = uint64_t(std::max(width, 0)) * uint64_t(GetBytesFromTextureFormat(format));
    return bytes < kMaxImageByteSize ? int32_t(bytes) : 0;
}

// Bytes an image of this size needs (row bytes × height), 64-bit.
inline uint64_t PixelBytes(int width, int height, TextureFormat format)
{
    if (width <= 0 || height <= 0)
        return 0;
    return uint64_t(width) * uint64_t(GetBytesFromTextureFormat(format)) * uint64_t(height);
}
}  // namespace

// ---- ImageReference ------------------------------------------------------------------------------

ImageReference::ImageReference(int width, int height, int rowBytes, TextureFormat format, void* pixels)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes),
      m_Image(KeepsPixels(width, height, format, pixels) ? static_cast<uint8_t*>(pixels) : nullptr)
{
}

// Returns a window onto the same memory; nothing is copied, so it must not outlive these pixels.
// The window keeps the parent's row bytes, which lets its rows step through the parent's.
ImageReference ImageReference::ClipImage(int x, int y, int width, int height) const
{
    if (m_Image == nullptr)
        return ImageReference(0, 0, 0, m_Format, nullptr);
    const int x0 = x < 0 ? 0 : std::min(x, m_Width);
    const int y0 = y < 0 ? 0 : std::min(y, m_Height);
    // The sum is taken in 64 bits because a large width could overflow int. With an image 10 wide,
    // x = 8 and width = 5 give min(13, 10) - 8 = 2. A window left empty loses its pointer in the
    // constructor.
    const int clippedWidth = std::max<int64_t>(0, std::min<int64_t>(int64_t(x0) + width, m_Width) - x0);
    const int clippedHeight = std::max<int64_t>(0, std::min<int64_t>(int64_t(y0) + height, m_Height) - y0);
    uint8_t* pixels = m_Image + ptrdiff_t(x0) * GetBytesFromTextureFormat(m_Format) + ptrdiff_t(y0) * m_RowBytes;
    return ImageReference(clippedWidth, clippedHeight, m_RowBytes, m_Format, pixels);
}

namespace
{
// The count is in Units, not pixels: a row of 2 pixels of 8 bytes each swaps 8 uint16_t values.
template<class Unit>
void SwapRows(uint8_t* a, uint8_t* b, int units)
{
    Unit* ua = reinterpret_cast<Unit*>(a);
    Unit* ub = reinterpret_cast<Unit*>(b);
    for (int i = 0; i < units; ++i)
        std::swap(ua[i], ub[i]);
}

// No integer type is three bytes wide, so these pixels are swapped byte by byte.
void SwapRows24(uint8_t* a, uint8_t* b, int pixels)
{
    for (int i = 0; i < pixels * 3; ++i)
        std::swap(a[i], b[i]);
}
}  // namespace

void ImageReference::FlipImageY()
{
    // YUY2 has no layout of its own; the RGBA32 stand-in would run past its rows.
    if (!IsValidImage() || m_Format == kTexFormatYUY2)
        return;
    const PixelFormatDescriptor& layout = GetPixelFormatDescriptor(m_Format);
    const int bytes = layout.bytesPerPixel;
    // The two pointers close in from the outer rows and stop when they meet or cross. With 5 rows
    // the pairs are 0 and 4, then 1 and 3; row 2 stays in place.
    uint8_t* top = GetRowPtr(m_Height - 1);
    uint8_t* bottom = m_Image;
    while (bottom < top)
    {
        if (layout.isHalf)
            SwapRows<uint16_t>(bottom, top, m_Width * bytes / 2);
        else if (layout.isFloat)
            SwapRows<uint32_t>(bottom, top, m_Width * bytes / 4);
        else if (bytes == 1)
            SwapRows<uint8_t>(bottom, top, m_Width);
        else if (bytes == 2)
            SwapRows<uint16_t>(bottom, top, m_Width);
        else if (bytes == 3)
            SwapRows24(bottom, top, m_Width);
        else if (bytes == 4)
            SwapRows<uint32_t>(bottom, top, m_Width);
        else
            return;
        // Steps use the stored row bytes, while the swaps cover only the pixels, so padding at the
        // end of a row does not move.
        bottom += m_RowBytes;
        top -= m_RowBytes;
    }
}

namespace
{
// Moves an 8-bit colour field so that its top bit lands on the top bit of the channel mask.
uint32_t PlaceChannel(uint32_t value8, const PixelFormatChannel& channel)
{
    // A channel the format lacks has mask 0, and __builtin_clz(0) is undefined.
    if (channel.mask == 0)
        return 0;
    // Fields narrower than 8 bits lose their low bits. For mask 0x1F the top bit is 4 and the
    // shift -3, so 128 becomes 16; for mask 0xF800 the shift is 8, and 255 becomes 0xFF00, cut by
    // the mask to 0xF800.
    const int topBit = 31 - __builtin_clz(channel.mask);
    const int shift = topBit - 7;
    const uint32_t placed = shift >= 0 ? value8 << shift : value8 >> -shift;
    return placed & channel.mask;
}
}  // namespace

// Bit 1 of channels selects colour and bit 2 alpha; 3 clears both. Bits of a channel that is not
// selected keep their stored value, which is why each pixel is read, merged and written back.
void ImageReference::ClearImage(const ColorRGBA32& color, int channels)
{
    if (!IsValidImage() || m_Format == kTexFormatYUY2)
        return;
    const PixelFormatDescriptor& layout = GetPixelFormatDescriptor(m_Format);
    if (layout.isHalf || layout.isFloat)
    {
        ErrorString("Clearing float images not supported in player");
        return;
    }
    const uint32_t value = PlaceChannel(color.r, layout.r) | PlaceChannel(color.g, layout.g) |
                           PlaceChannel(color.b, layout.b) | PlaceChannel(color.a, layout.a);
    uint32_t mask = 0;
    if (channels & 1)
        mask |= layout.r.mask | layout.g.mask | layout.b.mask;
    if (channels & 2)
        mask |= layout.a.mask;
    const int bytes = layout.bytesPerPixel;
    for (int y = 0; y < m_Height; ++y)
    {
        uint8_t* pixel = GetRowPtr(y);
        for (int x = 0; x < m_Width; ++x, pixel += bytes)
        {
            // The word is assembled byte by byte, lowest first, so the masks mean the same on any
            // host byte order and 3-byte pixels need no unaligned or oversized access.
            uint32_t word = 0;
            for (int i = 0; i < bytes; ++i)
                word |= uint32_t(pixel[i]) << (8 * i);
            word = (word & ~mask) | (value & mask);
            for (int i = 0; i < bytes; ++i)
                pixel[i] = uint8_t(word >> (8 * i));
        }
    }
}

// Fills the area outside the content by repeating its last column and last row. The content starts
// at pixel 0, 0 and must be at least 1 x 1 and fit in the image; otherwise nothing is written.
void ImageReference::ExtendEdges(int contentWidth, int contentHeight)
{
    if (!IsValidImage() || contentWidth < 1 || contentHeight < 1 || contentWidth > m_Width || contentHeight > m_Height)
        return;
    const int bytes = GetBytesFromTextureFormat(m_Format);
    for (int y = 0; y < contentHeight; ++y)
    {
        uint8_t* row = GetRowPtr(y);
        // With content 3 wide in an image 5 wide, pixels 3 and 4 both become copies of pixel 2.
        const uint8_t* last = row + ptrdiff_t(contentWidth - 1) * bytes;
        for (int x = contentWidth; x < m_Width; ++x)
            std::memcpy(row + ptrdiff_t(x) * bytes, last, bytes);
    }
    const uint8_t* lastRow = GetRowPtr(contentHeight - 1);
    for (int y = contentHeight; y < m_Height; ++y)
    {
        uint8_t* row = GetRowPtr(y);
        std::memcpy(row, lastRow, size_t(contentWidth) * bytes);
        // Beyond both edges the fill is the single last pixel of the content, so the corner area
        // has one colour.
        const uint8_t* corner = lastRow + ptrdiff_t(contentWidth - 1) * bytes;
        for (int x = contentWidth; x < m_Width; ++x)
            std::memcpy(row + ptrdiff_t(x) * bytes, corner, bytes);
    }
}

// Rebuilds a three-component normal in place: x comes from the fourth byte, y from the second, and
// z follows from unit length. The second byte stays as stored.
void ImageReference::UnpackNormalMap()
{
    if (!IsValidImage() || GetBytesFromTextureFormat(m_Format) != 4)
        return;
    uint8_t* pixel = m_Image;
    const size_t count = size_t(m_Width) * size_t(m_Height);
    for (size_t i = 0; i < count; ++i, pixel += 4)
    {
        const float x = pixel[3] / 255.0f * 2.0f - 1.0f;
        const float y = pixel[1] / 255.0f * 2.0f - 1.0f;
        // x and y outside the unit circle make this negative; the test below keeps such a value
        // away from sqrt, which would return NaN.
        const float radicand = 1.0f - x * x - y * y;
        uint8_t z = 255;
        if (radicand >= 0.0f)
            z = uint8_t(std::min(255.0f, std::floor(std::sqrt(radicand) * 255.0f)));
        // The fourth byte still holds x here, so it has to be copied before the next line
        // overwrites it with 255.
        pixel[0] = pixel[3];
        pixel[3] = 255;
        pixel[2] = z;
    }
}

// ---- Image ---------------------------------------------------------------------------------------

Image::Image(int width, int height, TextureFormat format)
{
    m_Format = format;
    m_Width = width;
    m_Height = height;
    // Has to be set before AllocatePixels, which puts it back to 0 when it refuses the size.
    m_RowBytes = OwnedRowBytes(width, format);
    AllocatePixels();
}

Image::~Image() { FreePixels(); }

// Expects format, size and row bytes to be set already. It overwrites the pointer without freeing,
// so a caller that owns pixels must call FreePixels first.
void Image::AllocatePixels()
{
    m_Image = nullptr;
    if (m_Width <= 0 || m_Height <= 0 || !IsImageFormat(m_Format))
        return;
    const uint64_t bytes = PixelBytes(m_Width, m_Height, m_Format);
    // The 16 extra bytes behind the pixels count towards the limit. They are zeroed below, while
    // the pixels themselves start uninitialised.
    if (bytes + 16 >= kMaxImageByteSize)
    {
        ErrorString(Format("Image of %d x %d pixels in format %d is too large", m_Width, m_Height, m_Format));
        // A refused image keeps its requested width and height but has no pixels and no row bytes.
        m_RowBytes = 0;
        return;
    }
    m_Image = static_cast<uint8_t*>(QORVA_MALLOC_ALIGNED(kMemNewDelete, bytes + 16, 16));
    if (m_Image != nullptr)
        std::memset(m_Image + bytes, 0, 16);
}

void Image::FreePixels()
{
    QORVA_FREE(kMemNewDelete, m_Image);
    m_Image = nullptr;
}

// Changes the shape without converting anything: a reused buffer keeps its old bytes under the new
// layout, and a new one is uninitialised. Callers that need the picture use ReformatImage instead.
void Image::SetSizeAndFormat(int width, int height, TextureFormat format, bool exactSize)
{
    // Must be computed before the members are overwritten, since the capacity is derived from the
    // current row bytes and height rather than stored.
    const uint64_t oldCapacity = m_Image != nullptr
                                     ? uint64_t(std::max(m_RowBytes, 0)) * uint64_t(std::max(m_Height, 0)) +
                                           GetBytesFromTextureFormat(m_Format)
                                     : 0;
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = OwnedRowBytes(width, format);
    const uint64_t newNeed = PixelBytes(width, height, format) + GetBytesFromTextureFormat(format);
    // Going from 4 x 4 to 2 x 2 pixels of a 4-byte format compares 64 + 4 = 68 with 16 + 4 = 20:
    // the buffer is reused, unless exactSize asks for equality and forces a new one.
    const bool reuse = m_Image != nullptr && (exactSize ? oldCapacity == newNeed : oldCapacity >= newNeed) &&
                       KeepsPixels(width, height, format, m_Image);
    if (reuse)
        return;
    FreePixels();
    // Format 0 leaves the image without pixels and reports no error.
    if (format != 0)
        AllocatePixels();
}

// Takes on the source's size and format, then copies its pixels. When the allocation fails or the
// source has none, the new shape stays but nothing is copied.
void Image::SetImage(const ImageReference& source, bool exactSize)
{
    if (&source == this)
        return;
    SetSizeAndFormat(source.GetWidth(), source.GetHeight(), source.GetFormat(), exactSize);
    if (m_Image != nullptr && source.GetImageData() != nullptr)
        BlitImage(*this, source, kBlitCopy);
}

// Blits into a temporary image and then takes over its buffer, because the conversion needs old
// and new pixels at the same time. If the new buffer cannot be had, the old pixels are still
// released and the image ends up with the new shape and none.
void Image::ReformatImage(int width, int height, TextureFormat format, ImageReference::BlitMode mode)
{
    if (width == m_Width && height == m_Height && format == m_Format)
        return;
    Image reformatted(width, height, format);
    if (reformatted.m_Image != nullptr)
        BlitImage(reformatted, *this, mode);
    FreePixels();
    m_Format = reformatted.m_Format;
    m_Width = reformatted.m_Width;
    m_Height = reformatted.m_Height;
    m_RowBytes = reformatted.m_RowBytes;
    m_Image = reformatted.m_Image;
    // Ownership has moved to this image; without the null the temporary's destructor would free
    // the buffer now in use.
    reformatted.m_Image = nullptr;
}

// ---- Blits ---------------------------------------------------------------------------------------

void BlitImage(ImageReference& destination, const ImageReference& source, int mode)
{
    // The mode arrives as a plain int, so it is range-checked before the cast below. Note that the
    // functions called here take the source first, unlike this one.
    if (!destination.IsValidImage() || !source.IsValidImage() || mode < 0 || mode > 3)
        return;
    if (mode == ImageReference::kBlitHighQuality)
        ResampleImageHighQuality(source, destination);
    else
        BlitImageInternal(source, destination, ImageReference::BlitMode(mode));
}

// Copies without scaling, clipped to the destination; x and y may be negative.
void BlitImageAt(ImageReference& destination, int x, int y, const ImageReference& source)
{
    if (!destination.IsValidImage() || !source.IsValidImage())
        return;
    // With x = -2, a source 5 wide and a destination 10 wide, left is 0 and width is min(3, 10) -
    // 0 = 3; the source window then starts at column left - x = 2. The sums are 64-bit so that
    // extreme positions cannot overflow.
    const int64_t left = std::max(x, 0), bottom = std::max(y, 0);
    const int64_t width = std::min<int64_t>(int64_t(x) + source.GetWidth(), destination.GetWidth()) - left;
    const int64_t height = std::min<int64_t>(int64_t(y) + source.GetHeight(), destination.GetHeight()) - bottom;
    if (width <= 0 || height <= 0)
        return;
    const int destinationBytes = GetPixelFormatDescriptor(destination.GetFormat()).bytesPerPixel;
    const int sourceBytes = GetPixelFormatDescriptor(source.GetFormat()).bytesPerPixel;
    ImageReference destinationWindow(int(width), int(height), destination.GetRowBytes(), destination.GetFormat(),
                                     destination.GetRowPtr(int(bottom)) + left * destinationBytes);
    ImageReference sourceWindow(int(width), int(height), source.GetRowBytes(), source.GetFormat(),
                                source.GetRowPtr(int(bottom - y)) + (left - x) * sourceBytes);
    BlitImageInternal(sourceWindow, destinationWindow, ImageReference::kBlitCopy);
}

void ConvertImagePixels(const void* source, TextureFormat sourceFormat, void* destination,
                        TextureFormat destinationFormat, int count)
{
    if (count <= 0)
        return;
    if (sourceFormat == destinationFormat)
    {
        // memmove allows the two ranges to overlap when no conversion is needed.
        if (source != destination)
            std::memmove(destination, source, size_t(count) * GetBytesFromTextureFormat(sourceFormat));
        return;
    }
    // The run is treated as an image one row high, so row bytes of 0 do no harm: no second row is
    // ever addressed. The const_cast is needed because ImageReference holds a mutable pointer.
    const ImageReference from(count, 1, 0, sourceFormat, const_cast<void*>(source));
    ImageReference to(count, 1, 0, destinationFormat, destination);
    BlitImage(to, from, ImageReference::kBlitCopy);
}

// ---- Sizes ---------------------------------------------------------------------------------------

int GetASTCBlockSize(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatASTC_RGB_5x5: case kTexFormatASTC_RGBA_5x5: return 5;
        case kTexFormatASTC_RGB_6x6: case kTexFormatASTC_RGBA_6x6: return 6;
        case kTexFormatASTC_RGB_8x8: case kTexFormatASTC_RGBA_8x8: return 8;
        case kTexFormatASTC_RGB_10x10: case kTexFormatASTC_RGBA_10x10: return 10;
        case kTexFormatASTC_RGB_12x12: case kTexFormatASTC_RGBA_12x12: return 12;
        // 4 covers the 4x4 ASTC formats, and PadCompressedImage also relies on it for the other
        // block formats.
        default: return 4;
    }
}

size_t CalculateImageSize(int width, int height, TextureFormat format)
{
    if (width < 1 || height < 1)
        return 0;
    const uint64_t w = uint64_t(width), h = uint64_t(height);
    switch (format)
    {
        case kTexFormatDXT1:
        case kTexFormatATC_RGB4:
            // Partly covered blocks count in full: 5 x 5 pixels in DXT1 take 2 * 2 * 8 = 32 bytes.
            return CeilDiv(width, 4) * CeilDiv(height, 4) * 8;
        case kTexFormatDXT3:
        case kTexFormatDXT5:
        case kTexFormatATC_RGBA8:
        case kTexFormatASTC_RGB_4x4:
        case kTexFormatASTC_RGBA_4x4:
            return CeilDiv(width, 4) * CeilDiv(height, 4) * 16;
        case kTexFormatYUY2:
            return w * h * 2;
        case kTexFormatPVRTC_RGB2:
        case kTexFormatPVRTC_RGBA2:
            // PVRTC has a smallest stored size, here 16 x 8 pixels at 2 bits each, so a 4 x 4
            // level still takes 32 bytes.
            return (std::max<uint64_t>(w, 16) * std::max<uint64_t>(h, 8) * 2 + 7) / 8;
        case kTexFormatPVRTC_RGB4:
        case kTexFormatPVRTC_RGBA4:
            return (std::max<uint64_t>(w, 8) * std::max<uint64_t>(h, 8) * 4 + 7) / 8;
        case kTexFormatETC_RGB4:
        case kTexFormatEAC_R:
        case kTexFormatEAC_R_SIGNED:
        case kTexFormatETC2_RGB:
        case kTexFormatETC2_RGBA1:
        case kTexFormatCompressedRGB4:
            // Small mip levels are raised to one 4 x 4 block: a 2 x 2 level takes 16 * 4 / 8 = 8
            // bytes.
            return (std::max<uint64_t>(w, 4) * std::max<uint64_t>(h, 4) * 4 + 7) / 8;
        case kTexFormatEAC_RG:
        case kTexFormatEAC_RG_SIGNED:
        case kTexFormatETC2_RGBA8:
        case kTexFormatCompressedRGBA8:
            return (std::max<uint64_t>(w, 4) * std::max<uint64_t>(h, 4) * 8 + 7) / 8;
        case kTexFormatASTC_RGB_5x5: case kTexFormatASTC_RGBA_5x5:
        case kTexFormatASTC_RGB_6x6: case kTexFormatASTC_RGBA_6x6:
        case kTexFormatASTC_RGB_8x8: case kTexFormatASTC_RGBA_8x8:
        case kTexFormatASTC_RGB_10x10: case kTexFormatASTC_RGBA_10x10:
        case kTexFormatASTC_RGB_12x12: case kTexFormatASTC_RGBA_12x12:
        {
            // An ASTC block is 16 bytes whatever its footprint: 20 x 20 pixels in 6x6 blocks take
            // 4 * 4 * 16 = 256 bytes.
            const int n = GetASTCBlockSize(format);
            return CeilDiv(width, n) * CeilDiv(height, n) * 16;
        }
        default:
            return PixelBytes(width, height, format);
    }
}

int CalculateMipMapCount3D(int width, int height, int depth)
{
    // The OR has the same highest bit as the largest dimension, and only that bit matters: 640 x
    // 480 has bit 9 set, giving 10 levels. Zero is handled apart because __builtin_clz(0) is
    // undefined.
    const uint32_t largest = uint32_t(width) | uint32_t(height) | uint32_t(depth);
    return largest == 0 ? 0 : 32 - __builtin_clz(largest);
}

size_t CalculateImageMipMapSize(int width, int height, TextureFormat format, int mipCount)
{
    if (width == 0 || height == 0 || mipCount < 1)
        return 0;
    // A 4 x 4 DXT1 image with 3 levels totals 8 + 8 + 8 = 24 bytes, since each level below 4
    // pixels still fills a block.
    size_t total = 0;
    for (int i = 0; i < mipCount; ++i)
        total += CalculateMipLevelSize(width, height, format, i);
    return total;
}

size_t CalculateFullMipMapSize(int width, int height, TextureFormat format)
{
    return CalculateImageMipMapSize(width, height, format, CalculateMipMapCount3D(width, height, 1));
}

size_t CalculateMipLevelSize(int width, int height, TextureFormat format, int mipLevel)
{
    // Shifting an int by 32 or more is undefined, hence the clamp; negative levels count as level
    // 0. Dimensions stop at 1, so level 5 of 256 x 16 is 8 x 1.
    const int shift = std::min(std::max(mipLevel, 0), 31);
    return CalculateImageSize(std::max(width >> shift, 1), std::max(height >> shift, 1), format);
}

// ---- Block data ----------------------------------------------------------------------------------

void PadCompressedImage(TextureFormat format, const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* destination,
                        int destinationWidth, int destinationHeight, bool zeroFill)
{
    size_t blockBytes = 16;
    switch (format)
    {
        case kTexFormatDXT1: case kTexFormatETC_RGB4: case kTexFormatATC_RGB4: case kTexFormatEAC_R:
        case kTexFormatEAC_R_SIGNED: case kTexFormatETC2_RGB: case kTexFormatETC2_RGBA1:
            blockBytes = 8;
            break;
        default:
            break;
    }
    const int n = GetASTCBlockSize(format);
    const uint64_t sw = CeilDiv(std::max(sourceWidth, 0), n), sh = CeilDiv(std::max(sourceHeight, 0), n);
    const uint64_t dw = CeilDiv(std::max(destinationWidth, 0), n), dh = CeilDiv(std::max(destinationHeight, 0), n);
    // Padding only grows an image; a destination with fewer blocks either way is left untouched.
    if (dw < sw || dh < sh)
        return;
    for (uint64_t row = 0; row < sh; ++row)
    {
        // Rows are copied one at a time because the pitches differ. DXT1 from 8 x 8 to 16 x 16
        // copies 2 blocks (16 bytes) per row and zeroes the next 16; the two missing rows are
        // zeroed at the end. Without zeroFill the added blocks keep their old bytes.
        uint8_t* out = destination + row * dw * blockBytes;
        std::memcpy(out, source + row * sw * blockBytes, sw * blockBytes);
        if (zeroFill)
            std::memset(out + sw * blockBytes, 0, (dw - sw) * blockBytes);
    }
    if (zeroFill)
        std::memset(destination + sh * dw * blockBytes, 0, (dh - sh) * dw * blockBytes);
}

void ExpandDXT1ToDXT5(const uint8_t* source, int width, int height, uint8_t* destination, int destinationWidth)
{
    const uint64_t blocksX = CeilDiv(std::max(width, 0), 4), blocksY = CeilDiv(std::max(height, 0), 4);
    // The output pitch follows destinationWidth, while the source blocks are read as one packed
    // run. Output blocks beyond the image's width are not written.
    const uint64_t pitch = CeilDiv(std::max(destinationWidth, 0), 4) * 16;
    for (uint64_t by = 0; by < blocksY; ++by)
    {
        uint8_t* out = destination + by * pitch;
        for (uint64_t bx = 0; bx < blocksX; ++bx, out += 16, source += 8)
        {
            // Eight 0xFF bytes form an opaque alpha block: both endpoints are 255 and every index
            // is 7, which DecodeDXT5Block maps to 255 when the first endpoint is not larger.
            std::memset(out, 0xFF, 8);
            std::memcpy(out + 8, source, 8);
        }
    }
}

namespace
{
// Averages a temporary slice into an output slice of the same size.
void AverageSlices(uint8_t* output, const uint8_t* other, size_t bytes, const PixelFormatDescriptor& layout)
{
    // Half and float values are averaged as numbers, since averaging their raw bytes would
    // scramble the exponents.
    if (layout.isHalf)
    {
        uint16_t* out = reinterpret_cast<uint16_t*>(output);
        const uint16_t* in = reinterpret_cast<const uint16_t*>(other);
        for (size_t i = 0; i < bytes / 2; ++i)
            out[i] = FloatToHalf((HalfToFloat(out[i]) + HalfToFloat(in[i])) * 0.5f);
    }
    else if (layout.isFloat)
    {
        float* out = reinterpret_cast<float*>(output);
        const float* in = reinterpret_cast<const float*>(other);
        for (size_t i = 0; i < bytes / 4; ++i)
            out[i] = (out[i] + in[i]) * 0.5f;
    }
    else
    {
        // The sum is formed in int and cannot wrap; the shift rounds down, so 255 and 254 give
        // 254.
        for (size_t i = 0; i < bytes; ++i)
            output[i] = uint8_t((output[i] + other[i]) >> 1);
    }
}
}  // namespace

// Expects level 0 at data and room for the whole chain behind it. Each level is made from the one
// before; 8 x 4 x 4 goes to 4 x 2 x 2, 2 x 1 x 1 and 1 x 1 x 1.
void GenerateMipMaps(uint8_t* data, int width, int height, int depth, TextureFormat format)
{
    const int levels = CalculateMipMapCount3D(width, height, depth);
    if (levels < 2 || data == nullptr || !IsImageFormat(format) || width < 1 || height < 1 || depth < 1)
        return;
    const int bytes = GetBytesFromTextureFormat(format);
    const PixelFormatDescriptor& layout = GetPixelFormatDescriptor(format);
    uint8_t* scratch = nullptr;
    if (depth >= 2)
    {
        // Sized for one slice of the first reduced level; later slices are no larger, so the
        // buffer serves the whole chain.
        const size_t scratchBytes = size_t(bytes) * (size_t(std::max(width / 2, 1)) * std::max(height / 2, 1) + 1);
        scratch = static_cast<uint8_t*>(QORVA_MALLOC_ALIGNED(kMemTempAlloc, scratchBytes, 16));
        if (scratch == nullptr)
            return;  // the allocator has reported it; the levels below keep their contents
    }
    uint8_t* level = data;
    for (int i = 0; i + 1 < levels; ++i)
    {
        const int nextWidth = std::max(width / 2, 1), nextHeight = std::max(height / 2, 1), nextDepth = std::max(depth / 2, 1);
        const size_t sliceBytes = size_t(width) * height * bytes;
        const size_t nextSliceBytes = size_t(nextWidth) * nextHeight * bytes;
        // Levels follow one another without padding. This uses the current level's depth, so the
        // sizes are updated only at the end of the loop.
        uint8_t* next = level + sliceBytes * depth;
        if (depth < 2)
        {
            const ImageReference source(width, height, width * bytes, format, level);
            ImageReference destination(nextWidth, nextHeight, nextWidth * bytes, format, next);
            BlitImageInternal(source, destination, ImageReference::kBlitBilinear);
        }
        else
        {
            // Each output slice averages source slices 2k and 2k + 1. An odd depth drops its last
            // slice: 5 becomes 2, made from slices 0 to 3. Once depth is 1, the branch above takes
            // over.
            for (int k = 0; k < nextDepth; ++k)
            {
                const ImageReference first(width, height, width * bytes, format, level + sliceBytes * (2 * k));
                const ImageReference second(width, height, width * bytes, format, level + sliceBytes * (2 * k + 1));
                ImageReference output(nextWidth, nextHeight, nextWidth * bytes, format, next + nextSliceBytes * k);
                ImageReference temporary(nextWidth, nextHeight, nextWidth * bytes, format, scratch);
                BlitImageInternal(first, output, ImageReference::kBlitBilinear);
                BlitImageInternal(second, temporary, ImageReference::kBlitBilinear);
                AverageSlices(output.GetImageData(), scratch, nextSliceBytes, layout);
            }
        }
        level = next;
        width = nextWidth;
        height = nextHeight;
        depth = nextDepth;
    }
    QORVA_FREE(kMemTempAlloc, scratch);
}
