/*
 * Unpacks a crunch file into one new buffer of DXT data, in which each image's full mip chain
 * follows the previous image's. The file is first held against the caller's description, then the
 * requested levels are written from the largest down. A failure logs an error and returns null; on
 * success the caller owns the buffer.
 */
#include "Textures/CrunchTranscoding.h"

#include "Foundation/Log/Log.h"
#include "Textures/Crunch/CrunchDecoder.h"
#include "GfxDevice/Formats/Image.h"

#include <algorithm>

uint8_t* DecrunchTextureData(const uint8_t* crunchBytes, uint32_t& inOutByteCount, TextureFormat& inOutFormat,
                             int mipCount, int width, int height, int imageCount, MemLabelIdentifier label)
{
    // May be null while the header query below still succeeds, as for DXT3; the loop or
    // CrnUnpackEnd then reports the failure.
    CrnUnpackContext* context = CrnUnpackBegin(crunchBytes, inOutByteCount);
    CrnTextureInfo info = {};
    info.structSize = sizeof(CrnTextureInfo);
    // The buffer is sized from the caller's description, so the file must match it exactly.
    const bool described = CrnGetTextureInfo(crunchBytes, inOutByteCount, &info) && info.format <= kCrnFormatDXT5 &&
                           imageCount >= 1 && info.faces == uint32_t(imageCount) && width >= 1 && height >= 1 &&
                           info.width == uint32_t(width) && info.height == uint32_t(height);
    if (!described)
    {
        ErrorString("Failed getting crunch texture info.");
        CrnUnpackEnd(context);
        return nullptr;
    }

    TextureFormat format = inOutFormat;
    if (info.format == kCrnFormatDXT1)
        format = kTexFormatDXT1;
    else if (info.format == kCrnFormatDXT3)
        format = kTexFormatDXT3;
    else
        format = kTexFormatDXT5;
    const uint64_t imageSize = CalculateFullMipMapSize(width, height, format);
    const uint64_t bufferSize = imageSize * uint64_t(imageCount);
    if (bufferSize >= kMaxImageByteSize)
    {
        ErrorString("Failed getting crunch texture info.");
        CrnUnpackEnd(context);
        return nullptr;
    }
    // Both arguments change before unpacking starts, so they keep the new values even if a level
    // fails below.
    inOutFormat = format;
    inOutByteCount = uint32_t(bufferSize);
    uint8_t* buffer = static_cast<uint8_t*>(QORVA_MALLOC_ALIGNED(label, size_t(bufferSize), 16));

    const uint32_t blockBytes = format == kTexFormatDXT1 ? 8 : 16;
    // Position within one image's chain, shared by all images: an 8 × 8 DXT1 level takes 32 bytes,
    // so the next starts at 32.
    uint64_t levelOffset = 0;
    int w = width, h = height;
    for (int level = 0; level < mipCount; ++level)
    {
        void* destinations[kCrnMaxFaces] = {};
        for (int image = 0; image < imageCount; ++image)
            destinations[image] = buffer + image * imageSize + levelOffset;
        // Stays at 0 once the chain is used up, where the subtraction would wrap, so a mipCount
        // beyond the full chain fails below.
        const uint64_t capacity = levelOffset < imageSize ? imageSize - levelOffset : 0;
        const uint32_t pitch = uint32_t((w + 3) / 4) * blockBytes;
        if (!CrnIsValidContext(context) || level >= int(kCrnMaxLevels) || capacity == 0 ||
            !CrnUnpackLevel(context, destinations, uint32_t(capacity), pitch, uint32_t(level)))
        {
            QORVA_FREE(label, buffer);
            ErrorString("Failed unpacking crunch mip level.");
            CrnUnpackEnd(context);
            return nullptr;
        }
        levelOffset += CalculateImageSize(w, h, format);
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
    if (!CrnUnpackEnd(context))
    {
        QORVA_FREE(label, buffer);
        ErrorString("Failed crunch end.");
        return nullptr;
    }
    return buffer;
}
