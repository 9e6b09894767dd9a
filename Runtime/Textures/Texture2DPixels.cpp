// The pixel and editing interface of Texture2D: what game code reads and writes of the CPU copy,
// and how it pushes it back to the device.

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Textures/DXTCompression.h"
#include "GfxDevice/Formats/DXTDecompression.h"
#include "Textures/ImageDecoding.h"
#include "Textures/PixelAccess.h"
#include "Textures/Texture2D.h"

#include <algorithm>
#include <cstring>

namespace
{
// Returned by GetPixel and GetPixelBilinear when there is nothing to sample: no block, a side of
// 0, an image index out of range, or a block without bytes. Callers get opaque white, not a
// failure code.
const ColorRGBAf kMissingPixelWhite(1.0f, 1.0f, 1.0f, 1.0f);
const char* kUnsupportedFormatMessage =
    "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";

// Halves a side once per mip and stops at 1, so narrow textures keep a valid size down the chain.
// A side of 5 gives 5, 2, 1 and then 1 again, where the shift alone would give 0.
int MipSide(int side, int mip)
{
    return std::max(side >> mip, 1);
}

// The start of a mip of an image in a block, compressed or not.
const uint8_t* MipStart(const SharedTextureData& data, int image, int mip)
{
    // The mip offset is counted from the start of the chosen image, as each image carries its own
    // mip chain. For an 8x8 RGBA32 image, mip 2 starts after 256 + 64 = 320 bytes. The caller must
    // have checked the image index, the mip and HasData first, since nothing is checked here.
    return data.GetImageData(image) + CalculateImageMipMapSize(data.GetWidth(), data.GetHeight(), data.GetFormat(), mip);
}
}  // namespace

bool Texture2D::GetImageReferenceInternal(ImageReference* image, int imageIndex, int mip) const
{
    const SharedTextureData* data = GetSharedData();
    return data != nullptr && data->GetImageReference(image, imageIndex, mip);
}

// The writing counterpart of GetImageReferenceInternal. It unshares the block before taking the
// reference, so that writes through the reference do not reach other users of the same block.
bool Texture2D::GetWriteImageReference(ImageReference* image, int imageIndex, int mip)
{
    if (GetSharedData() == nullptr)
        return false;
    UnshareTextureData();
    // The block is fetched again after unsharing, because a pointer taken earlier may refer to the
    // shared block that this texture has left.
    return GetSharedData()->GetImageReference(image, imageIndex, mip);
}

// Reports an error only when there is no block at all; every other outcome is whatever the block's
// own ExtractImage returns.
bool Texture2D::ExtractImageImpl(ImageReference* image, ImageReference::BlitMode mode, bool useMipLevel,
                                 int imageIndex) const
{
    const SharedTextureData* data = GetSharedData();
    if (data == nullptr)
    {
        ErrorStringObject("Texture is not accessible.", this);
        return false;
    }
    return data->ExtractImage(image, mode, useMipLevel, imageIndex);
}

void Texture2D::ExtractCompressedImageInternal(uint8_t* destination, int width, int height, int imageIndex) const
{
    const SharedTextureData* data = GetSharedData();
    if (data == nullptr)
    {
        ErrorStringObject("Texture data can not be accessed", this);
        return;
    }
    data->ExtractCompressedImage(destination, width, height, imageIndex);
}

// Fills one mip of another block from this texture. The target size comes from the destination's
// sides, not from this texture's, so the two may differ in size. A missing or degenerate source
// leaves the destination untouched without an error.
void Texture2D::ExtractMipLevel(SharedTextureData& destination, int imageIndex, int mip, bool keepCompressed,
                                bool scale) const
{
    const SharedTextureData* data = GetSharedData();
    if (data == nullptr || data->GetWidth() == 0 || data->GetHeight() == 0)
        return;
    // A compressed destination has no per-pixel access, so its mip is addressed by byte offset and
    // filled with compressed data directly. For a 64x32 destination and mip 2 the request is for
    // 16x8.
    if (keepCompressed && IsCompressedTextureFormat(destination.GetFormat()))
    {
        const int width = MipSide(destination.GetWidth(), mip);
        const int height = MipSide(destination.GetHeight(), mip);
        uint8_t* start = destination.GetImageData(imageIndex) +
                         CalculateImageMipMapSize(destination.GetWidth(), destination.GetHeight(),
                                                  destination.GetFormat(), mip);
        data->ExtractCompressedImage(start, width, height, imageIndex);
        return;
    }
    ImageReference target;
    // When the destination gives no reference for this image and mip, nothing is written and
    // nothing is reported. Bilinear filtering is used only if the caller asked for scaling.
    if (destination.GetImageReference(&target, imageIndex, mip))
        data->ExtractImage(&target, scale ? ImageReference::kBlitBilinear : ImageReference::kBlitCopy, true, imageIndex);
}

// Passing this check means that a block with two non-zero sides exists, not that it holds bytes. A
// block can be created with its sizes only while its pixels lie in a resource file, which is why
// the pixel methods test HasData as well.
bool Texture2D::CheckHasPixelData() const
{
    const SharedTextureData* data = GetSharedData();
    if (data != nullptr && data->GetWidth() != 0 && data->GetHeight() != 0)
        return true;
    // The messages go through LogStringOnce with the instance ID, because GetPixel and SetPixel
    // run this check for every pixel they touch. They tell apart a degenerate block, a readable
    // texture without a block, and a texture that is not readable.
    const int mode = kLogModeError | kLogModeScriptingError;
    if (data != nullptr)
        LogStringOnce(Format("Texture '%s' is degenerate (dimensions %dx%d)", GetName(), data->GetWidth(),
                             data->GetHeight()),
                      mode, GetInstanceID());
    else if (m_IsReadable)
        LogStringOnce(Format("Texture '%s' has no data", GetName()), mode, GetInstanceID());
    else
        LogStringOnce(Format("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You "
                             "can make the texture readable in the Texture Import Settings.",
                             GetName()),
                      mode, GetInstanceID());
    return false;
}

// Samples the top mip only. The checks run in the order the later lines depend on: the block must
// exist before its image count is read, and the index must be valid before MipStart uses it.
ColorRGBAf Texture2D::GetPixel(int image, int x, int y) const
{
    if (!CheckHasPixelData())
        return kMissingPixelWhite;
    const SharedTextureData& data = *GetSharedData();
    if (image < 0 || image >= data.GetImageCount())
    {
        ErrorStringObject(Format("GetPixel called on an undefined image (valid values are 0 - %d", data.GetImageCount() - 1),
                          this);
        return kMissingPixelWhite;
    }
    if (!data.HasData())
        return kMissingPixelWhite;
    // Coordinates are not range-checked here; they are passed on together with the wrap mode.
    return GetImagePixel(MipStart(data, image, 0), data.GetWidth(), data.GetHeight(), data.GetFormat(), GetWrapMode(), x,
                         y);
}

// Same checks and same white fallback as GetPixel, but the position is given as u and v and the
// sample is filtered. It too reads the top mip, whatever the size of the chain.
ColorRGBAf Texture2D::GetPixelBilinear(int image, float u, float v) const
{
    if (!CheckHasPixelData())
        return kMissingPixelWhite;
    const SharedTextureData& data = *GetSharedData();
    if (image < 0 || image >= data.GetImageCount())
    {
        ErrorStringObject(
            Format("GetPixelBilinear called on an undefined image (valid values are 0 - %d", data.GetImageCount() - 1),
            this);
        return kMissingPixelWhite;
    }
    if (!data.HasData())
        return kMissingPixelWhite;
    return GetImagePixelBilinear(MipStart(data, image, 0), data.GetWidth(), data.GetHeight(), data.GetFormat(),
                                 GetWrapMode(), u, v);
}

namespace
{
// Shared body of both GetPixels overloads. The colour type decides at compile time whether the
// float or the 8-bit reader is called; the checks before it are the same for both.
template<class Color>
bool ReadRectangle(const Texture2D& texture, int x, int y, int width, int height, int mip, Color* colors, int image)
{
    // An empty rectangle succeeds before any other check, so it returns true even for a texture
    // without data or with a bad mip, and logs nothing.
    if (width == 0 || height == 0)
        return true;
    if (!texture.CheckHasPixelData())
        return false;
    const SharedTextureData& data = *texture.GetSharedData();
    if (mip < 0 || mip >= data.GetMipCount())
    {
        ErrorStringObject("Invalid mip level", &texture);
        return false;
    }
    if (image < 0 || image >= data.GetImageCount())
    {
        ErrorStringObject(Format("GetPixels called on an undefined image (valid values are 0 - %d", data.GetImageCount() - 1),
                          &texture);
        return false;
    }
    // The block knows its sizes but holds no bytes. This fails without a message, unlike the index
    // errors above.
    if (!data.HasData())
        return false;
    // The rectangle is in pixels of the chosen mip, so the reader gets that mip's sides: mip 2 of
    // a 256x64 texture is read as 64x16.
    const int mipWidth = MipSide(data.GetWidth(), mip);
    const int mipHeight = MipSide(data.GetHeight(), mip);
    if constexpr (std::is_same<Color, ColorRGBAf>::value)
        return GetImagePixels(MipStart(data, image, mip), mipWidth, mipHeight, data.GetFormat(), x, y, width, height,
                              colors);
    else
        return GetImagePixels32(MipStart(data, image, mip), mipWidth, mipHeight, data.GetFormat(), x, y, width, height,
                                colors);
}
}  // namespace

bool Texture2D::GetPixels(int x, int y, int width, int height, int mip, ColorRGBAf* colors, int image) const
{
    return ReadRectangle(*this, x, y, width, height, mip, colors, image);
}

bool Texture2D::GetPixels(int x, int y, int width, int height, int mip, ColorRGBA32* colors, int image) const
{
    return ReadRectangle(*this, x, y, width, height, mip, colors, image);
}

// Reads a whole mip of the first image. Formats that give an image reference are converted by a
// blit; compressed ones are decoded, after an extra unpacking step if they are crunched. The array
// may be larger than needed but not smaller, and false means that its contents must not be used.
bool Texture2D::GetPixels32(int mip, ColorRGBA32* colors, int arraySize) const
{
    const SharedTextureData* data = GetSharedData();
    if (data == nullptr)
        return false;
    if (data->GetWidth() == 0 || data->GetHeight() == 0)
    {
        ErrorStringObject(Format("GetPixels32 called on a degenerate image (dimensions %dx%d)", data->GetWidth(),
                                 data->GetHeight()),
                          this);
        return false;
    }
    ImageReference source;
    if (data->GetImageReference(&source, 0, mip))
    {
        const int width = source.GetWidth();
        const int height = source.GetHeight();
        if (arraySize < width * height)
        {
            ErrorString(Format("GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d",
                               arraySize, width, height));
            return false;
        }
        // The caller's array is wrapped as an RGBA32 image with tightly packed rows of width * 4
        // bytes, so the blit converts straight into it without a temporary copy.
        ImageReference destination(width, height, width * 4, kTexFormatRGBA32, colors);
        BlitImage(destination, source, ImageReference::kBlitCopy);
        return true;
    }
    // An uncompressed block that gave no reference has nothing to decode, so the call fails here
    // without a message.
    if (!IsCompressedTextureFormat(data->GetFormat()))
        return false;

    const SharedTextureData* source32 = data;
    // Declared outside the branch because source32 may point to it until the end of the method.
    // The texture's own block stays crunched.
    SharedTextureData decrunched(kMemTempAlloc);
    if (data->GetFormat() == kTexFormatDXT1Crunched || data->GetFormat() == kTexFormatDXT5Crunched)
    {
        if (!decrunched.Decrunch(*data))
        {
            ErrorStringObject("GetPixels32 failed: the texture data could not be decompressed", this);
            return false;
        }
        source32 = &decrunched;
    }
    if (!source32->HasData())
        return false;
    // The decoder works on whole blocks, so a small mip is raised to one block. With a multiple of
    // 4, mip 3 of a 16x16 texture is 2x2 but is returned as 4x4, and the array must hold 16
    // colours, not 4.
    const int multiple = GetTextureFormatSizeMultiple(source32->GetFormat());
    const int width = std::max(data->GetWidth() >> mip, multiple);
    const int height = std::max(data->GetHeight() >> mip, multiple);
    if (arraySize < width * height)
    {
        ErrorString(Format("GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d", arraySize,
                           width, height));
        return false;
    }
    const uint8_t* start = MipStart(*source32, 0, mip);
    bool decoded;
    if (width % multiple == 0 && height % multiple == 0)
        decoded = DecompressDXTImage(source32->GetFormat(), width, height, start, width, height,
                                     reinterpret_cast<uint32_t*>(colors));
    else
    {
        // Sides that are not a multiple of the block size are decoded into a padded image and then
        // clipped. With a multiple of 4, 6x6 becomes 8x8, since (6 + 3) / 4 * 4 = 8. Decoding that
        // straight into the array would write 64 colours where only 36 are required.
        const int paddedWidth = (width + multiple - 1) / multiple * multiple;
        const int paddedHeight = (height + multiple - 1) / multiple * multiple;
        Image temporary(paddedWidth, paddedHeight, kTexFormatRGBA32);
        decoded = DecompressDXTImage(source32->GetFormat(), width, height, start, paddedWidth, paddedHeight,
                                     reinterpret_cast<uint32_t*>(temporary.GetImageData()));
        ImageReference destination(width, height, width * 4, kTexFormatRGBA32, colors);
        BlitImage(destination, temporary.ClipImage(0, 0, width, height), ImageReference::kBlitCopy);
    }
    if (!decoded)
    {
        // A format the decoder does not know: say so instead of reporting pixels that were never written.
        ErrorStringObject(Format("GetPixels32 failed: texture format %d can not be decompressed", source32->GetFormat()),
                          this);
        return false;
    }
    return true;
}

// Writes to the top mip of the CPU copy only. The lower mips and the device texture keep their old
// contents until Apply is called, so many pixels can be set for one upload.
void Texture2D::SetPixel(int image, int x, int y, const ColorRGBAf& color)
{
    if (!CheckHasPixelData())
        return;
    if (image < 0 || image >= GetSharedData()->GetImageCount())
    {
        ErrorStringObject(
            Format("SetPixel called on an undefined image (valid values are 0 - %d", GetSharedData()->GetImageCount() - 1),
            this);
        return;
    }
    // Unsharing comes after the checks, so a refused call does not separate the block, and before
    // the reference is taken, so that the reference points into this texture's own memory.
    UnshareTextureData();
    ImageReference reference;
    // Compressed formats end up here because they have no addressable pixels; the message then
    // names the format as the cause.
    if (!GetSharedData()->GetImageReference(&reference, image, 0))
    {
        ErrorStringObject(IsCompressedTextureFormat(GetSharedData()->GetFormat()) ? kUnsupportedFormatMessage
                                                                                   : "Unable to retrieve image reference",
                          this);
        return;
    }
    SetImagePixel(reference, x, y, GetWrapMode(), color);
}

// An empty rectangle returns before any check. Otherwise the mip and image are validated on the
// current block, which is then unshared. The number of colours is handed on to SetImagePixels and
// is not compared with the rectangle here.
void Texture2D::SetPixels(int x, int y, int width, int height, int pixelCount, const ColorRGBAf* colors, int mip,
                          int image)
{
    if (width == 0 || height == 0)
        return;
    if (!CheckHasPixelData())
        return;
    const SharedTextureData& data = *GetSharedData();
    if (mip < 0 || mip >= data.GetMipCount())
    {
        ErrorStringObject("Invalid mip level", this);
        return;
    }
    if (image < 0 || image >= data.GetImageCount())
    {
        ErrorStringObject(Format("SetPixels called on an undefined image (valid values are 0 - %d", data.GetImageCount() - 1),
                          this);
        return;
    }
    UnshareTextureData();
    // From here on only this reference may be used; the one taken for the checks may belong to the
    // block from before unsharing.
    SharedTextureData& own = *GetSharedData();
    if (!own.HasData())
        return;
    // The cast drops the const that MipStart adds for its reading callers. The memory is this
    // texture's own after unsharing, so it may be written.
    SetImagePixels(const_cast<uint8_t*>(MipStart(own, image, mip)), MipSide(own.GetWidth(), mip),
                   MipSide(own.GetHeight(), mip), own.GetFormat(), x, y, width, height, pixelCount, colors);
}

// Replaces a whole mip of the first image. Unlike GetPixels32, the array size must match exactly:
// a 4x4 mip takes 16 colours, and 15 or 17 leave it unchanged without an error.
void Texture2D::SetPixels32(int mip, const ColorRGBA32* colors, int arraySize)
{
    if (GetSharedData() == nullptr)
        return;
    UnshareTextureData();
    ImageReference destination;
    if (!GetSharedData()->GetImageReference(&destination, 0, mip))
        return;
    if (arraySize != destination.GetWidth() * destination.GetHeight())
        return;
    // The source is only read by the blit; the const is cast away because the ImageReference
    // constructor takes a writable pointer.
    const ImageReference source(destination.GetWidth(), destination.GetHeight(), destination.GetWidth() * 4,
                                kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors));
    BlitImage(destination, source, ImageReference::kBlitCopy);
}

// Writes a rectangle into a mip of the first image. It is not clipped: a rectangle that sticks out
// on any side is dropped as a whole, without a message.
void Texture2D::SetPixels32(int x, int y, int width, int height, const ColorRGBA32* colors, int colorCount, int mip)
{
    if (width <= 0 || height <= 0 || GetSharedData() == nullptr)
        return;
    // More pixels than the colours given would be read past the array.
    if (static_cast<int64_t>(width) * height > colorCount)
    {
        ErrorStringObject(Format("SetPixels32 called with %d colours for a %dx%d block", colorCount, width, height), this);
        return;
    }
    UnshareTextureData();
    ImageReference destination;
    if (!GetSharedData()->GetImageReference(&destination, 0, mip))
        return;
    // Compared without the sums, which a script's int.MaxValue would overflow.
    if (x < 0 || y < 0 || width > destination.GetWidth() - x || height > destination.GetHeight() - y)
        return;
    const ImageReference source(width, height, width * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors));
    BlitImageAt(destination, x, y, source);
}

// Replaces the raw bytes of the first image, mips included, in the texture's current format. Bytes
// beyond the image size are ignored and too few are refused. Only the CPU copy changes; Apply
// sends it to the device.
bool Texture2D::LoadRawTextureData(const void* bytes, size_t count)
{
    SharedTextureData* data = GetSharedData();
    if (data == nullptr)
        return false;
    // The byte size of crunched data depends on its content and not only on its sides, so the
    // block is set up anew with the given count as its image size. The limit is tested first
    // because the count is then narrowed to int.
    if (data->GetFormat() == kTexFormatDXT1Crunched || data->GetFormat() == kTexFormatDXT5Crunched)
    {
        if (count >= kMaxImageByteSize)
            return false;
        InitTextureInternal(m_DataWidth, m_DataHeight, data->GetFormat(), static_cast<int>(count), 0, 1,
                            data->GetMipCount());
        data = GetSharedData();
    }
    if (count < static_cast<size_t>(data->GetImageSize()))
        return false;
    UnshareTextureData();
    data = GetSharedData();
    if (data->GetImageSize() > 0 && data->HasData())
        std::memcpy(data->GetData(), bytes, static_cast<size_t>(data->GetImageSize()));
    return true;
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    // Both flags are set before the update below, so the upload already sees the texture as no
    // longer readable.
    if (makeNoLongerReadable)
    {
        m_IsReadable = false;
        m_IsUnreloadable = true;
    }
    // Compressed data must take the path that leaves the mips alone, as RebuildMipMap refuses
    // compressed formats with an error. The caller's wish to update mips is dropped silently for
    // them.
    if (IsCompressedTextureFormat(GetTextureFormat()) || !updateMipmaps)
        UpdateImageDataDontTouchMipmap();
    else
        UpdateImageData();
}

// Regenerates the lower mips of the CPU copy from the top one and does not upload them. A texture
// without a mip chain returns before the format check, so a compressed texture without mips causes
// no error.
void Texture2D::RebuildMipMap()
{
    if (!(m_InitFlags & kMipmapMask) && !HasMipMap())
        return;
    SharedTextureData* data = GetSharedData();
    if (data == nullptr)
        return;
    if (IsCompressedTextureFormat(data->GetFormat()))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", this);
        return;
    }
    UnshareTextureData();
    data = GetSharedData();
    if (!data->HasData() || data->GetMipCount() <= 1)
        return;
    // Each image has its own chain, so the chains are rebuilt one by one; the depth of 1 marks
    // them as 2D.
    for (int image = 0; image < data->GetImageCount(); ++image)
        GenerateMipMaps(data->GetImageData(image), data->GetWidth(), data->GetHeight(), 1, data->GetFormat());
}

// Sets the texture up anew with a single image, so a texture with several images does not keep
// that count. The mip count of -1 leaves the length of the chain to InitTexture.
bool Texture2D::ResizeWithFormat(int width, int height, TextureFormat format, int flags)
{
    if (!m_IsReadable)
    {
        ErrorStringObject("Texture is not readable.", this);
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        ErrorStringObject("Can't resize to a compressed texture format", this);
        return false;
    }
    return InitTexture(width, height, format, flags, 1, -1, 0);
}

bool Texture2D::Resize(int width, int height)
{
    // Only the mipmap bit of the init flags is carried over. A compressed texture passes its own
    // format here and is therefore refused by ResizeWithFormat.
    return ResizeWithFormat(width, height, GetTextureFormat(), m_InitFlags & kMipmapMask);
}

// Tells which formats ReadPixels can fill. Alpha8 depends on the active renderer; without a device
// the renderer counts as -1 and Alpha8 is refused.
bool Texture2D::IsSupportedReadPixelsFormat(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatRGB24:
        case kTexFormatARGB32:
        case kTexFormatARGBFloat:
        case kTexFormatRGBAHalf:
        case kTexFormatRGBAFloat:
            return true;
        case kTexFormatAlpha8:
        {
            const GfxDevice* device = GetGfxDevice();
            const int renderer = device ? device->GetRenderer() : -1;
            return renderer == 8 || renderer == 11 || renderer == 16;
        }
        default:
            return false;
    }
}

// Copies a rectangle of the active render surface into the top mip of one image of the CPU copy.
// All checks come before the readback, the rectangle is clipped, and then the flip and the mip
// rebuild follow in that order, so the mips are made from the flipped pixels. The device texture
// is not updated here.
void Texture2D::ReadPixels(int image, int x, int y, int width, int height, int destinationX, int destinationY,
                           bool flip, bool recalculateMipMaps)
{
    if (destinationX < 0 || destinationY < 0 || destinationX >= m_DataWidth || destinationY >= m_DataHeight)
    {
        ErrorStringObject("Trying to read pixels out of bounds", this);
        return;
    }
    if (width < 0 || height < 0)
    {
        ErrorStringObject("Negative read pixels rectangle width|height", this);
        return;
    }
    GfxDevice* device = GetGfxDevice();
    // This only reports an error; the method goes on and still attempts the read.
    if (device != nullptr && !device->IsInsideFrame())
    {
        RenderSurfaceHandle active = device->GetActiveRenderColorSurface(0);
        if (active.IsValid() && active.object->backBuffer)
            ErrorStringObject("ReadPixels was called to read pixels from system frame buffer, while not inside drawing "
                              "frame.",
                              this);
    }
    const int imageCount = GetImageCount();
    if (image < 0 || image >= imageCount)
    {
        ErrorStringObject(Format("ReadPixels called on undefined image %d (valid values are 0 - %d", image, imageCount - 1),
                          this);
        return;
    }
    if (!IsSupportedReadPixelsFormat(GetTextureFormat()))
    {
        ErrorStringObject("Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat, ARGBFloat "
                          "or RGBAHalf",
                          this);
        return;
    }
    ImageReference reference;
    // Besides giving the target, this unshares the block, so the readback cannot change pixels
    // that another texture uses.
    if (!GetWriteImageReference(&reference, image, 0))
    {
        ErrorStringObject("Unable to retrieve image reference", this);
        return;
    }
    // The part of the source left of the surface is cut off: x = -10 with a width of 100 becomes x
    // = 0 with a width of 90. A width of 10 or less would leave nothing, which the test after the
    // clipping catches.
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    // The destination start was checked to lie inside the texture, so this leaves at least one
    // column. In a texture 256 wide, a width of 100 at destinationX 200 is cut to 56.
    if (destinationX + width > m_DataWidth)
        width = m_DataWidth - destinationX;
    if (destinationY + height > m_DataHeight)
        height = m_DataHeight - destinationY;
    // Nothing left after clipping: the device is not asked for an empty (or inverted) rectangle.
    if (width <= 0 || height <= 0)
        return;
    if (device != nullptr)
        device->ReadbackImage(reference, x, y, width, height, destinationX, destinationY);
    if (flip)
    {
        // The clipped image refers to the same memory, so flipping it turns over just the
        // rectangle that was read and leaves the rest of the texture as it was.
        ImageReference written = reference.ClipImage(destinationX, destinationY, width, height);
        written.FlipImageY();
    }
    if (recalculateMipMaps && IsMipChainEnabled())
        RebuildMipMap();
}

// Converts the first image to DXT in two passes, because InitTexture sets up new storage in the
// new format: all mips are first unpacked to an RGBA32 buffer, then compressed from there. The
// result has one image. Without DXT support, or if already compressed, the texture stays as it is
// and no error is given.
void Texture2D::Compress(bool highQuality)
{
    if (!m_IsReadable)
    {
        ErrorStringObject(Format("Texture '%s' is not readable, Compress will not work. You can make the texture readable "
                                 "in the Texture Import Settings.",
                                 GetName()),
                          this);
        return;
    }
    const TextureFormat oldFormat = GetTextureFormat();
    if (!GetGraphicsCapabilities().hasDXTSupport || IsCompressedTextureFormat(oldFormat))
        return;
    const bool mipmapped = HasMipMap();
    const int width = m_DataWidth;
    const int height = m_DataHeight;
    const int mipCount = CountDataMipmaps();
    const size_t bufferSize = mipmapped ? CalculateFullMipMapSize(width, height, kTexFormatRGBA32)
                                        : CalculateImageSize(width, height, kTexFormatRGBA32);
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    // Zeroed so that a mip whose extraction fails is compressed from defined bytes.
    buffer.resize_initialized(bufferSize, 0);
    for (int mip = 0; mip < mipCount; ++mip)
    {
        const int mipWidth = MipSide(width, mip);
        const int mipHeight = MipSide(height, mip);
        // The buffer is laid out like an RGBA32 texture block, so both passes find a mip by the
        // same offset calculation.
        ImageReference target(mipWidth, mipHeight, mipWidth * 4, kTexFormatRGBA32,
                              buffer.data() + CalculateImageMipMapSize(width, height, kTexFormatRGBA32, mip));
        const SharedTextureData* data = GetSharedData();
        if (data == nullptr)
            ErrorStringObject("Texture is not accessible.", this);
        else
            data->ExtractImage(&target, ImageReference::kBlitCopy, true, 0);
    }
    // DXT5 stores a full alpha channel and takes twice the bytes of DXT1, so it is used only if
    // the old format has alpha.
    const TextureFormat target = HasAlphaTextureFormat(oldFormat) ? kTexFormatDXT5 : kTexFormatDXT1;
    if (!InitTexture(width, height, target, mipmapped ? kMipmapMask : 0, 1, -1, 0))
    {
        ErrorString("Unable to create destination texture");
        return;
    }
    UnshareTextureData();
    SharedTextureData& data = *GetSharedData();
    // The new chain may differ in length from the old one, so the loop stops at the shorter of the
    // two. Offsets differ per format: for 16x16, mip 1 starts at byte 1024 in the RGBA32 buffer,
    // at 128 in DXT1 and at 256 in DXT5.
    for (int mip = 0; mip < GetSharedData()->GetMipCount() && mip < mipCount; ++mip)
    {
        const int mipWidth = MipSide(width, mip);
        const int mipHeight = MipSide(height, mip);
        CompressImageToDXT(mipWidth, mipHeight,
                           buffer.data() + CalculateImageMipMapSize(width, height, kTexFormatRGBA32, mip),
                           data.GetData() + CalculateImageMipMapSize(width, height, target, mip),
                           target == kTexFormatDXT5, highQuality);
    }
    // Every level was compressed from its own unpacked mip, so the upload must leave the mips as
    // they are.
    UpdateImageDataDontTouchMipmap();
}

// Encodes the top mip of the first image. Compressed formats are refused first, before the block
// is unshared for the reference; the texture has to be unpacked by the caller beforehand.
bool Texture2D::EncodeImage(dynamic_array<uint8_t>& output, bool png, int quality)
{
    const TextureFormat format = GetTextureFormat();
    if (IsCompressedTextureFormat(format))
    {
        ErrorStringObject(kUnsupportedFormatMessage, this);
        return false;
    }
    ImageReference reference;
    if (GetSharedData() == nullptr || !GetWriteImageReference(&reference, 0, 0) || !reference.IsValidImage())
    {
        ErrorStringObject("Unable to retrieve image reference", this);
        return false;
    }
    const bool encoded = png ? EncodeImageToPNG(reference, output) : EncodeImageToJPG(reference, output, quality);
    if (!encoded)
    {
        ErrorString(Format("Failed to encode to %s", png ? "PNG" : "JPG"));
        return false;
    }
    return true;
}

bool Texture2D::EncodeToPNG(dynamic_array<uint8_t>& output)
{
    // The quality is used for JPG only, so the 0 passed here has no effect.
    return EncodeImage(output, true, 0);
}

bool Texture2D::EncodeToJPG(dynamic_array<uint8_t>& output, int quality)
{
    return EncodeImage(output, false, quality);
}
