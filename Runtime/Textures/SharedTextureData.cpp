/*
 * Locates, copies and converts pixels inside a block of images. An image starts at its index times
 * the image size, and a mip follows the bytes of the larger levels, so the stored sizes, format
 * and mip count must describe the byte array exactly. ExtractImage is the general way out: it
 * decodes crunched data into a temporary block, picks a level, unpacks DXT blocks to RGBA32 and
 * blits. ExtractCompressedImage keeps the blocks compressed.
 */
#include "Textures/SharedTextureData.h"

#include "Foundation/Log/Log.h"
#include "Textures/CrunchTranscoding.h"
#include "GfxDevice/Formats/DXTDecompression.h"

#include <algorithm>
#include <cstring>

SharedTextureData::SharedTextureData(MemLabelIdentifier label)
    : m_Data(label), m_Width(0), m_Height(0), m_Format(0), m_ImageSize(0), m_ImageCount(0), m_MipCount(0)
{
}

SharedTextureData::SharedTextureData(MemLabelIdentifier label, int width, int height, TextureFormat format,
                                     int imageSize, int imageCount, int mipCount, bool fill, bool allocate)
    : m_Data(label),
      m_Width(width),
      m_Height(height),
      m_Format(format),
      m_ImageSize(imageSize),
      m_ImageCount(imageCount),
      m_MipCount(mipCount)
{
    // A texture counts its mips on the GPU size (13 x 7 mipmapped counts the five levels of 16 x 8),
    // but its bytes hold the chain of the data size (four levels). The block answers for its bytes, so
    // its count stops at its own full chain: a deeper level would start past the end of the image.
    if (width > 0 && height > 0)
        m_MipCount = std::min(m_MipCount, CalculateMipMapCount3D(width, height, 1));
    // Without allocate the block knows its sizes but holds no bytes: HasData is false and
    // GetImageData returns null.
    if (!allocate)
        return;
    // The callers have checked that the product and the slack fit in 32 bits.
    const size_t bytes = static_cast<size_t>(static_cast<uint32_t>(imageSize) * static_cast<uint32_t>(imageCount)) +
                         static_cast<size_t>(GetImageDataPaddingBytes(format));
    // The new bytes are undefined unless fill is set, so a caller that skips fill must write them
    // before reading.
    m_Data.resize_uninitialized(bytes);
    if (fill && bytes > 0)
        std::memset(m_Data.data(), 0xCD, bytes);
}

// The base is default-constructed instead of copied, so the references held on the source do not
// carry over to the copy.
SharedTextureData::SharedTextureData(const SharedTextureData& other)
    : ThreadSharedObject(),
      m_Data(other.m_Data),
      m_Width(other.m_Width),
      m_Height(other.m_Height),
      m_Format(other.m_Format),
      m_ImageSize(other.m_ImageSize),
      m_ImageCount(other.m_ImageCount),
      m_MipCount(other.m_MipCount)
{
}

SharedTextureData::~SharedTextureData() {}

// The block deletes itself under the label Create allocates with, so this is for blocks made by
// Create, not for one on the stack as in ExtractImage. The caller must not touch the block
// afterwards.
void SharedTextureData::Release()
{
    if (DropRef())
        QORVA_DELETE(this, kMemTexture);
}

uint8_t* SharedTextureData::GetImageData(int image)
{
    // The index is not checked against the image count. A 4 x 4 RGBA32 image with its full chain
    // takes 64 + 16 + 4 = 84 bytes, so image 2 starts at byte 168.
    return m_Data.empty() ? nullptr : m_Data.data() + static_cast<size_t>(image) * static_cast<size_t>(m_ImageSize);
}

const uint8_t* SharedTextureData::GetImageData(int image) const
{
    return m_Data.empty() ? nullptr : m_Data.data() + static_cast<size_t>(image) * static_cast<size_t>(m_ImageSize);
}

bool SharedTextureData::GetImageReference(ImageReference* image, int imageIndex, int mipLevel) const
{
    if (m_Data.empty() || IsCompressedTextureFormat(m_Format))
        return false;
    // Each axis stops at 1 because the shorter one runs out first: level 3 of 16 x 4 is 2 x 1, not
    // 2 x 0.
    const int width = std::max(m_Width >> mipLevel, 1);
    const int height = std::max(m_Height >> mipLevel, 1);
    // The size of the first mipLevel levels serves as the offset of the wanted one: 0 for level 0,
    // 64 for level 1 of a 4 x 4 RGBA32 image. The reference points into this block, so writing
    // through it changes the shared pixels even though the method is const.
    uint8_t* start = const_cast<uint8_t*>(m_Data.data()) + static_cast<size_t>(imageIndex) * m_ImageSize +
                     CalculateImageMipMapSize(m_Width, m_Height, m_Format, mipLevel);
    *image = ImageReference(width, height, GetRowBytesFromWidthAndFormat(width, m_Format), m_Format, start);
    return true;
}

ImageReference SharedTextureData::GetImageReference(int imageIndex, int mipLevel) const
{
    ImageReference image;
    // The result is dropped: without bytes or with a compressed format the caller receives a
    // default-constructed reference.
    GetImageReference(&image, imageIndex, mipLevel);
    return image;
}

void SharedTextureData::AssignBytes(const uint8_t* bytes, size_t count)
{
    // The bytes are copied, so the caller still owns its buffer and frees it, as Decrunch does.
    // Sizes and format stay as they were and must be set separately.
    m_Data.assign(bytes, bytes + count);
}

int ChooseMipLevelForSize(int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight)
{
    // Rounds up to the next power of two: 5 gives 3, 64 gives 6, and 1 or less gives 0. The bound
    // of 31 keeps the shift within a signed int.
    auto log2Ceil = [](int value) {
        int level = 0;
        while (level < 31 && (1 << level) < value)
            ++level;
        return level;
    };
    // The axis that needs more halvings decides: 256 x 64 into 64 x 64 gives max(8 - 6, 6 - 6) =
    // 2, a level of 64 x 16. A destination larger than the source gives a negative difference,
    // which becomes level 0.
    const int level = std::max(log2Ceil(sourceWidth) - log2Ceil(destinationWidth),
                               log2Ceil(sourceHeight) - log2Ceil(destinationHeight));
    return std::max(level, 0);
}

bool SharedTextureData::Decrunch(const SharedTextureData& source)
{
    TextureFormat format = source.m_Format;
    uint32_t byteCount = static_cast<uint32_t>(source.m_ImageSize);
    // The decoder must not be told of more bytes than the array holds.
    if (source.m_Data.size() < byteCount)
        byteCount = static_cast<uint32_t>(source.m_Data.size());
    uint8_t* decoded = DecrunchTextureData(source.m_Data.data(), byteCount, format, source.m_MipCount, source.m_Width,
                                           source.m_Height, source.m_ImageCount, kMemTempAlloc);
    // Nothing has been assigned yet, so a failure leaves this block as it was.
    if (decoded == nullptr)
    {
        ErrorString("Decrunching failed.");
        return false;
    }
    m_Width = source.m_Width;
    m_Height = source.m_Height;
    m_Format = format;
    m_MipCount = source.m_MipCount;
    m_ImageCount = source.m_ImageCount;
    // The image size is worked out again from the decoded total, as the crunched size no longer
    // applies: 393216 bytes over 6 images give 65536 each.
    m_ImageSize = m_ImageCount > 0 ? static_cast<int>(byteCount / static_cast<uint32_t>(m_ImageCount)) : 0;
    AssignBytes(decoded, byteCount);
    QORVA_FREE(kMemTempAlloc, decoded);
    return true;
}

bool SharedTextureData::ExtractImage(ImageReference* destination, ImageReference::BlitMode mode, bool useMipLevel,
                                     int imageIndex) const
{
    const SharedTextureData* data = this;
    // Declared at function level because data may point to it until the blit is done. It is not
    // cached, so every call on a crunched texture decodes again.
    SharedTextureData decrunched(kMemTempAlloc);
    if (m_Format == kTexFormatDXT1Crunched || m_Format == kTexFormatDXT5Crunched)
    {
        if (!decrunched.Decrunch(*this))
            return false;
        data = &decrunched;
    }
    if (!data->HasData())
        return false;

    int level = 0;
    if (useMipLevel)
        level = std::min(ChooseMipLevelForSize(data->m_Width, data->m_Height, destination->GetWidth(),
                                               destination->GetHeight()),
                         data->m_MipCount - 1);
    // A mip count of 0 would make the level -1 above; this brings it back to the top level.
    level = std::max(level, 0);
    const int width = std::max(data->m_Width >> level, 1);
    const int height = std::max(data->m_Height >> level, 1);
    const uint8_t* start = data->m_Data.data() + static_cast<size_t>(imageIndex) * data->m_ImageSize +
                           CalculateImageMipMapSize(data->m_Width, data->m_Height, data->m_Format, level);

    if (IsCompressedTextureFormat(data->m_Format))
    {
        // DXT stores whole 4 x 4 blocks, so the decode target is rounded up: a 6 x 3 level decodes
        // into 8 x 4. Clipping back to 6 x 3 afterwards keeps the padding pixels out of the blit.
        const int paddedWidth = (width + 3) & ~3;
        const int paddedHeight = (height + 3) & ~3;
        Image decompressed(paddedWidth, paddedHeight, kTexFormatRGBA32);
        if (!decompressed.IsValidImage() ||
            !DecompressDXTImage(data->m_Format, width, height, start, paddedWidth, paddedHeight,
                                reinterpret_cast<uint32_t*>(decompressed.GetImageData())))
            return false;
        const ImageReference source = decompressed.ClipImage(0, 0, width, height);
        BlitImage(*destination, source, mode);
    }
    else
    {
        const ImageReference source(width, height, GetRowBytesFromWidthAndFormat(width, data->m_Format),
                                    data->m_Format, const_cast<uint8_t*>(start));
        BlitImage(*destination, source, mode);
    }
    // A plain copy does not scale, so ExtendEdges is told which part of a larger destination holds
    // real pixels.
    if (mode == ImageReference::kBlitCopy)
        destination->ExtendEdges(width, height);
    return true;
}

void SharedTextureData::ExtractCompressedImage(uint8_t* destination, int width, int height, int imageIndex) const
{
    if (m_Data.empty())
        return;
    // The level is chosen as in ExtractImage, but blocks cannot be rescaled, so a level smaller
    // than the destination is padded. Without bytes the destination is left untouched.
    const int level = std::max(std::min(ChooseMipLevelForSize(m_Width, m_Height, width, height), m_MipCount - 1), 0);
    const int sourceWidth = std::max(m_Width >> level, 1);
    const int sourceHeight = std::max(m_Height >> level, 1);
    const uint8_t* start = m_Data.data() + static_cast<size_t>(imageIndex) * m_ImageSize +
                           CalculateImageMipMapSize(m_Width, m_Height, m_Format, level);
    PadCompressedImage(m_Format, start, sourceWidth, sourceHeight, destination, width, height, true);
}
