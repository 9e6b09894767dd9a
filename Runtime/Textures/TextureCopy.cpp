/*
 * Copies texels in two places: the CPU bytes, where both textures have them, and the device. Each
 * CopyTexture overload keeps the same order: argument checks that report and return false,
 * GetReadableData for both sides, the byte copy, then the device call. The checks use GPU sizes
 * while the CPU offsets use data sizes, as a texture keeps the two separately. Absent CPU bytes
 * are no failure, and the device copy still goes ahead.
 */
#include "Textures/TextureCopy.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "GfxDevice/Formats/Image.h"
#include "Textures/SharedTextureData.h"
#include "Textures/Texture2D.h"
#include "Textures/VolumeTextures.h"

#include <algorithm>
#include <cstring>

namespace
{
// Has to run before the other checks, as those dereference both pointers. There may be no object
// to attach to the message, so it goes out through ErrorString and not ErrorStringObject.
bool CheckNotNull(const Texture* source, const Texture* destination)
{
    if (source == nullptr)
    {
        ErrorString("Graphics.CopyTexture called with null source texture");
        return false;
    }
    if (destination == nullptr)
    {
        ErrorString("Graphics.CopyTexture called with null destination texture");
        return false;
    }
    return true;
}

// Shared by the element and region overloads. It takes references, so callers run CheckNotNull
// first and rely on || to stop there. Indices are zero-based: with 5 mips, levels 0 to 4 pass and
// 5 is refused.
bool CheckElementAndMip(const Texture& source, int sourceElement, int sourceMip, const Texture& destination,
                        int destinationElement, int destinationMip)
{
    if (sourceMip < 0 || sourceMip >= source.GetMipmapCount())
    {
        ErrorStringObject(Format("Graphics.CopyTexture called with invalid source mip level (got %i, have %i mips)", sourceMip,
                                 source.GetMipmapCount()),
                          &source);
        return false;
    }
    if (destinationMip < 0 || destinationMip >= destination.GetMipmapCount())
    {
        ErrorStringObject(Format("Graphics.CopyTexture called with invalid destination mip level (got %i, have %i mips)",
                                 destinationMip, destination.GetMipmapCount()),
                          &destination);
        return false;
    }
    if (sourceElement < 0 || sourceElement >= source.GetTextureLayerCount())
    {
        ErrorStringObject(Format("Graphics.CopyTexture called with invalid source element index (got %i, have %i elements/layers)",
                                 sourceElement, source.GetTextureLayerCount()),
                          &source);
        return false;
    }
    if (destinationElement < 0 || destinationElement >= destination.GetTextureLayerCount())
    {
        ErrorStringObject(
            Format("Graphics.CopyTexture called with invalid destination element index (got %i, have %i elements/layers)",
                   destinationElement, destination.GetTextureLayerCount()),
            &destination);
        return false;
    }
    // Copies inside one texture are allowed as long as the element or the mip differs. The region
    // overload uses this check too, so it refuses a copy within a single element and mip even when
    // the two regions do not overlap.
    if (source.GetTextureID() == destination.GetTextureID() && sourceElement == destinationElement && sourceMip == destinationMip)
    {
        ErrorStringObject(Format("Graphics.CopyTexture called with identical source and destination element (srcElement %i, "
                                 "srcMip %i, dstElement %i, dstMip %i).",
                                 sourceElement, sourceMip, destinationElement, destinationMip),
                          &source);
        return false;
    }
    return true;
}

// Halving stops at 1, as in any mip chain: an 8x2 texture at mip 2 gives 8 >> 2 = 2 and 2 >> 2 =
// 0, which is raised to 1, so the level is 2x1.
int MipSize(int size, int mip) { return std::max(size >> mip, 1); }

// A texture's readable CPU data: its start, its size (one image, or the whole block) and format.
struct ReadableData
{
    // Null means there are no CPU bytes to work on. Callers test this, directly or through
    // HoldsMip, before they use the other fields. The pointer is borrowed from the texture and
    // must not be freed.
    uint8_t* data = nullptr;
    size_t wholeSize = 0;  // one image of a Texture2D, the whole block of an array or volume
    TextureFormat format = 0;
    int classKind = 0;     // 1 Texture2D family, 2 array, 3 volume
    size_t available = 0;  // bytes from data to the end of the block

    // True when the mip level of this element lies inside the block (a texture whose GPU size
    // has more levels than its bytes hold has no CPU data there).
    bool HoldsMip(int width, int height, int mip) const
    {
        // The first term is the offset of the level, the second its own size. For a 4x4 image of
        // 4-byte texels, mip 1 starts at byte 64 and takes 16, so 80 bytes must be available. The
        // null test comes first because an empty result has no valid format to compute with.
        return data != nullptr &&
               CalculateImageMipMapSize(width, height, format, mip) + CalculateMipLevelSize(width, height, format, mip) <= available;
    }
};

// Finds the CPU bytes of an element according to the texture's class. The result stays empty when
// the texture has no data, when the element lies past it, or when the class is none of the three;
// callers then skip the CPU copy. This is more than a query, since it unshares the data of a 2D
// texture.
ReadableData GetReadableData(Texture& texture, int element)
{
    ReadableData result;
    if (texture.IsDerivedFrom(kClassIDTexture2D))
    {
        Texture2D& texture2D = static_cast<Texture2D&>(texture);
        if (texture2D.GetSharedData() == nullptr || !texture2D.GetSharedData()->HasData())
            return result;
        // The bytes may be written through the result, so the texture must first stop sharing them
        // with others. The block is fetched again afterwards, because the pointer read before the
        // unshare may no longer be the texture's block.
        texture2D.UnshareTextureData();
        SharedTextureData* data = texture2D.GetSharedData();
        if (element >= data->GetImageCount())
            return result;
        result.data = data->GetData() + static_cast<size_t>(element) * data->GetImageSize();
        // Shrinks as the element index grows: with 6 images of 1000 bytes, element 2 starts at
        // byte 2000 and has 4000 bytes left.
        result.available = data->GetDataSize() - static_cast<size_t>(element) * data->GetImageSize();
        result.wholeSize = static_cast<size_t>(data->GetImageSize());
        result.format = texture2D.GetDataFormat();
        result.classKind = 1;
    }
    else if (texture.IsDerivedFrom(kClassIDTexture2DArray))
    {
        Texture2DArray& array = static_cast<Texture2DArray&>(texture);
        if (array.GetData() == nullptr)
            return result;
        // An index past the slices leaves the result empty, so that the pointer below is never
        // formed outside the block.
        if (element >= array.GetDepth())
            return result;
        // GetData gives const bytes, but the same struct also describes a destination, so the
        // const is dropped here. Callers only read through the source side.
        result.data = const_cast<uint8_t*>(array.GetData()) + static_cast<size_t>(element) * array.GetSliceSize();
        result.available = array.GetDataSize() - static_cast<size_t>(element) * array.GetSliceSize();
        result.wholeSize = array.GetDataSize();
        result.format = array.GetTextureFormat();
        result.classKind = 2;
    }
    else if (texture.IsDerivedFrom(kClassIDTexture3D))
    {
        Texture3D& volume = static_cast<Texture3D&>(texture);
        if (volume.GetData() == nullptr)
            return result;
        result.data = const_cast<uint8_t*>(volume.GetData());
        result.available = volume.GetDataSize();
        result.wholeSize = volume.GetDataSize();
        result.format = volume.GetTextureFormat();
        result.classKind = 3;
    }
    return result;
}

GfxDevice* CopyDevice() { return GetGfxDevice(); }
}  // namespace

// Takes no element or mip, so both textures must agree in dimension, GPU size, layer count and mip
// count. Formats are not compared directly; a difference shows up only as a byte count, and only
// when both sides have CPU data.
bool CopyTexture(Texture* source, Texture* destination)
{
    if (!CheckNotNull(source, destination))
        return false;
    if (source->GetDimension() != destination->GetDimension())
    {
        ErrorStringObject(Format("Graphics.CopyTexture called with mismatching texture types (src=%i dst=%i)", source->GetDimension(),
                                 destination->GetDimension()),
                          source);
        return false;
    }
    if (source->GetGPUWidth() != destination->GetGPUWidth() || source->GetGPUHeight() != destination->GetGPUHeight() ||
        source->GetTextureLayerCount() != destination->GetTextureLayerCount())
    {
        ErrorStringObject(Format("Graphics.CopyTexture called with mismatching texture sizes (src %ix%ix%i dst %ix%ix%i)",
                                 source->GetGPUWidth(), source->GetGPUHeight(), source->GetTextureLayerCount(),
                                 destination->GetGPUWidth(), destination->GetGPUHeight(), destination->GetTextureLayerCount()),
                          source);
        return false;
    }
    if (source->GetMipmapCount() != destination->GetMipmapCount())
    {
        ErrorStringObject(Format("Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)", source->GetMipmapCount(),
                                 destination->GetMipmapCount()),
                          source);
        return false;
    }
    // A texture cannot be copied whole onto itself. The device IDs are compared and not the
    // pointers, since the ID is what the device call works with.
    if (source->GetTextureID() == destination->GetTextureID())
    {
        ErrorStringObject("Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture.", source);
        return false;
    }
    const ReadableData from = GetReadableData(*source, 0);
    const ReadableData to = GetReadableData(*destination, 0);
    // The bytes are copied as one run, so both blocks must be of the same kind, and the size tests
    // keep memcpy inside each of them. When one of these tests fails, the CPU bytes are left alone
    // and the device still copies.
    if (from.data != nullptr && to.data != nullptr && from.classKind == to.classKind && from.wholeSize <= from.available &&
        to.wholeSize <= to.available)
    {
        // Equal dimensions with unequal bytes mean formats of different texel size: one 64x64
        // level takes 16384 bytes at 4 bytes a texel but 8192 at 2. Returning here, ahead of
        // memcpy and the device call, leaves the destination's texels untouched on both sides.
        if (from.wholeSize != to.wholeSize)
        {
            ErrorStringObject(Format("Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are "
                                     "incompatible? (srcsize=%i dstsize=%i)",
                                     int(from.wholeSize), int(to.wholeSize)),
                              source);
            return false;
        }
        std::memcpy(to.data, from.data, from.wholeSize);
    }
    // Without a device the call still returns true, with at most the CPU bytes copied.
    if (GfxDevice* device = CopyDevice())
        device->CopyTexture(source->GetTextureID(), destination->GetTextureID());
    return true;
}

// Copies one mip level of one element. The textures may differ in base size, layer count and mip
// count, because only the two chosen levels have to match.
bool CopyTexture(Texture* source, int sourceElement, int sourceMip, Texture* destination, int destinationElement,
                 int destinationMip)
{
    if (!CheckNotNull(source, destination) ||
        !CheckElementAndMip(*source, sourceElement, sourceMip, *destination, destinationElement, destinationMip))
        return false;
    const int sourceWidth = MipSize(source->GetGPUWidth(), sourceMip), sourceHeight = MipSize(source->GetGPUHeight(), sourceMip);
    const int destinationWidth = MipSize(destination->GetGPUWidth(), destinationMip);
    const int destinationHeight = MipSize(destination->GetGPUHeight(), destinationMip);
    // Compares the sizes of the levels, not of the textures: mip 1 of a 256x256 texture and mip 0
    // of a 128x128 one are both 128x128 and may be copied.
    if (sourceWidth != destinationWidth || sourceHeight != destinationHeight)
    {
        ErrorStringObject(Format("Graphics.CopyTexture called with mismatching sizes (src %ix%i dst %ix%i)", sourceWidth,
                                 sourceHeight, destinationWidth, destinationHeight),
                          source);
        return false;
    }
    const ReadableData from = GetReadableData(*source, sourceElement);
    const ReadableData to = GetReadableData(*destination, destinationElement);
    // Both sides must hold their level on the CPU. If one does not, the byte copy and its size
    // check are skipped, and the outcome depends on the device copy alone.
    if (from.HoldsMip(source->GetDataWidth(), source->GetDataHeight(), sourceMip) &&
        to.HoldsMip(destination->GetDataWidth(), destination->GetDataHeight(), destinationMip))
    {
        const size_t fromSize = CalculateMipLevelSize(source->GetDataWidth(), source->GetDataHeight(), from.format, sourceMip);
        const size_t toSize =
            CalculateMipLevelSize(destination->GetDataWidth(), destination->GetDataHeight(), to.format, destinationMip);
        // The check above compared GPU sizes. This one compares bytes computed from the data sizes
        // and formats, so it also stops a memcpy whose length would fit one side but not the
        // other.
        if (fromSize != toSize)
        {
            ErrorStringObject(Format("Graphics.CopyTexture called with mismatching mip data sizes, perhaps formats are "
                                     "incompatible? (srcsize=%i dstsize=%i)",
                                     int(fromSize), int(toSize)),
                              source);
            return false;
        }
        // The data pointer already stands at the element, so only the offset of the mip level
        // inside it is added.
        std::memcpy(to.data + CalculateImageMipMapSize(destination->GetDataWidth(), destination->GetDataHeight(), to.format,
                                                       destinationMip),
                    from.data + CalculateImageMipMapSize(source->GetDataWidth(), source->GetDataHeight(), from.format, sourceMip),
                    fromSize);
    }
    // The mip counts go along with the indices, so the device call gets each texture's full level
    // count as well as the chosen level.
    if (GfxDevice* device = CopyDevice())
        device->CopyTextureElement(source->GetTextureID(), sourceElement, sourceMip, source->GetMipmapCount(),
                                   destination->GetTextureID(), destinationElement, destinationMip, destination->GetMipmapCount());
    return true;
}

// Copies a rectangle with one width and height for both sides, so nothing is scaled. Positions and
// sizes are in texels of the chosen mip level, not of the base level.
bool CopyTexture(Texture* source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width, int height,
                 Texture* destination, int destinationElement, int destinationMip, int destinationX, int destinationY)
{
    if (!CheckNotNull(source, destination) ||
        !CheckElementAndMip(*source, sourceElement, sourceMip, *destination, destinationElement, destinationMip))
        return false;
    // Zero is accepted for the width and height; only negative values are refused. The upper-bound
    // tests below rely on this, as a negative position could otherwise pass them.
    if (sourceX < 0 || sourceY < 0 || width < 0 || height < 0 || destinationX < 0 || destinationY < 0)
    {
        ErrorStringObject(Format("Graphics.CopyTexture called with negative region coordinate or size (srcX %i, srcY %i, srcWidth "
                                 "%i, srcHeight %i, dstX %i, dstY %i)",
                                 sourceX, sourceY, width, height, destinationX, destinationY),
                          source);
        return false;
    }
    // The far edge may touch the border but not cross it. In a 64-wide texture mip 1 is 32 wide,
    // so x 16 with width 16 ends at 32 and fits, while x 17 ends at 33 and is refused.
    if (sourceX + width > MipSize(source->GetGPUWidth(), sourceMip) || sourceY + height > MipSize(source->GetGPUHeight(), sourceMip))
    {
        ErrorStringObject(Format("Graphics.CopyTexture called with region not fitting in source element (srcX %i, srcY %i, "
                                 "srcWidth %i, srcHeight %i, srcMip %i)",
                                 sourceX, sourceY, width, height, sourceMip),
                          source);
        return false;
    }
    // The same test for the other side, with its own mip level. The region's size is the source's,
    // which is why the message prints srcWidth and srcHeight here too.
    if (destinationX + width > MipSize(destination->GetGPUWidth(), destinationMip) ||
        destinationY + height > MipSize(destination->GetGPUHeight(), destinationMip))
    {
        ErrorStringObject(Format("Graphics.CopyTexture called with region not fitting in destination element (dstX %i, dstY %i, "
                                 "srcWidth %i, srcHeight %i, dstMip %i)",
                                 destinationX, destinationY, width, height, destinationMip),
                          source);
        return false;
    }
    const ReadableData from = GetReadableData(*source, sourceElement);
    const ReadableData to = GetReadableData(*destination, destinationElement);
    if (from.HoldsMip(source->GetDataWidth(), source->GetDataHeight(), sourceMip) &&
        to.HoldsMip(destination->GetDataWidth(), destination->GetDataHeight(), destinationMip))
    {
        // Compressed data is stored in blocks, so a rectangle of texels cannot be cut out row by
        // row. This is a warning and not an error: the CPU bytes keep their old content, the
        // device copy below still runs and the call returns true.
        if (IsCompressedTextureFormat(from.format))
            WarningStringObject(Format("Graphics.CopyTexture with a region will not copy readable texture data for compressed "
                                       "formats (source texture format %i)",
                                       from.format),
                                source);
        else if (IsCompressedTextureFormat(to.format))
            WarningStringObject(Format("Graphics.CopyTexture with a region will not copy readable texture data for compressed "
                                       "formats (destination texture format %i)",
                                       to.format),
                                destination);
        else
        {
            // Describes a mip level as an image laid over the texture's own bytes, with no copy in
            // between, so the blit into the destination changes the texture's data directly. The
            // row length comes from the width of the level, not of the base image.
            auto mipImage = [](Texture& texture, const ReadableData& readable, int mip) {
                const int w = MipSize(texture.GetDataWidth(), mip), h = MipSize(texture.GetDataHeight(), mip);
                return ImageReference(
                    w, h, GetRowBytesFromWidthAndFormat(w, readable.format), readable.format,
                    readable.data + CalculateImageMipMapSize(texture.GetDataWidth(), texture.GetDataHeight(), readable.format, mip));
            };
            // Both images are cut to rectangles of the same size before the blit, so the blit mode
            // has only to copy.
            const ImageReference sourceImage = mipImage(*source, from, sourceMip).ClipImage(sourceX, sourceY, width, height);
            ImageReference destinationImage =
                mipImage(*destination, to, destinationMip).ClipImage(destinationX, destinationY, width, height);
            BlitImage(destinationImage, sourceImage, ImageReference::kBlitCopy);
        }
    }
    // Runs whether or not the CPU bytes were copied, including after the warning for compressed
    // formats.
    if (GfxDevice* device = CopyDevice())
        device->CopyTextureRegion(source->GetTextureID(), sourceElement, sourceMip, source->GetMipmapCount(), sourceX, sourceY, width,
                                  height, destination->GetTextureID(), destinationElement, destinationMip,
                                  destination->GetMipmapCount(), destinationX, destinationY);
    return true;
}
