#include "GfxDevice/TextureUploadFormats.h"

#include "Shaders/GraphicsCaps.h"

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
    if (keepDXT && (!caps.hasDXTSupport || *inOutEncodingMode != 0))
        decompress = true;
    else
        decompress = IsAlwaysDecompressed(format);
    if (keepDXT && usage == 2)
        decompress = true;
    if (decompress)
        keepDXT = false;
    *outKeepDXT = keepDXT;
    *outDecompress = decompress;
}
