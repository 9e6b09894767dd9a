/*
 * Decides whether texture data can stay compressed for the upload and, where it cannot, expands it
 * on the CPU to four bytes per pixel. The encoding mode is settled before the format decision,
 * because a mode left at 2 forces DXT data to be decompressed. The size function and the
 * decompressor round dimensions the same way, so the first can size the second's destination.
 */
#include "GfxDevice/TextureUploadFormats.h"

#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/Formats/DXTDecompression.h"
#include "GfxDevice/Formats/ImageConversion.h"
#include "Foundation/Log/Log.h"

#include <cstring>
#include <mutex>
#include <set>

namespace
{
// Block formats that these back ends never upload compressed.
bool IsAlwaysDecompressed(TextureFormat format)
{
    return (format >= 30 && format <= 36) || (format >= 45 && format <= 59);
}
}  // namespace

void CheckTextureFormatDecompression(TextureFormat format, int* inOutEncodingMode, TextureUsageMode usage,
                                     bool* outKeepDXT, bool* outDecompress)
{
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    bool keepDXT = format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5;

    const bool coreLevelWithUnits = caps.maxTexUnits > 2 && caps.glLevel >= kGfxLevelCore32;
    if (!(*inOutEncodingMode == kTexColorEncodingRGBM && !coreLevelWithUnits))
        *inOutEncodingMode = 0;

    bool decompress;
    // This must read the mode as rewritten above: a mode reset to 0 no longer forces DXT data to
    // be decompressed.
    if (keepDXT && (!caps.hasDXTSupport || *inOutEncodingMode != 0))
        decompress = true;
    else
        decompress = IsAlwaysDecompressed(format);
    if (keepDXT && usage == 2)
        decompress = true;
    // The two outputs are never both true; a format that is neither DXT nor always decompressed
    // gets false for both.
    if (decompress)
        keepDXT = false;
    *outKeepDXT = keepDXT;
    *outDecompress = decompress;
}

size_t GetDecompressedImageSize(int width, int height)
{
    // A 5 x 3 image is padded to 8 x 4, which gives 128 bytes.
    const int paddedWidth = width < 4 ? 4 : (width + 3) & ~3;
    const int paddedHeight = height < 4 ? 4 : (height + 3) & ~3;
    return size_t(paddedWidth) * size_t(paddedHeight) * 4;
}

bool DecompressTextureImageForUpload(int width, int height, TextureFormat format, const uint8_t* source,
                                     uint8_t* destination, int* outRowPitch, int usageMode)
{
    const int paddedWidth = width < 4 ? 4 : (width + 3) & ~3;
    const int paddedHeight = height < 4 ? 4 : (height + 3) & ~3;
    *outRowPitch = paddedWidth * 4;
    if (!DecompressDXTImage(format, width, height, source, paddedWidth, paddedHeight, reinterpret_cast<uint32_t*>(destination)))
    {
        std::memset(destination, 0, GetDecompressedImageSize(width, height));
        static std::mutex lock;
        static std::set<TextureFormat> logged;
        // The set is shared by all callers, so the lock covers both the insertion and the log
        // call.
        std::lock_guard<std::mutex> guard(lock);
        if (logged.insert(format).second)
            ErrorString(("Texture format " + std::to_string(format) +
                         " cannot be decompressed on the CPU; the texture is uploaded black").c_str());
        return false;
    }
    // The decode runs in place over the padded size, after decompression has produced RGBA32
    // pixels.
    if (usageMode == kTexColorEncodingRGBM)
        DecodeRGBMPixels(paddedWidth, paddedHeight, destination, *outRowPitch, kTexFormatRGBA32, 5);
    return true;
}
