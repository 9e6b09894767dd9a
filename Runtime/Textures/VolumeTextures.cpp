/*
 * Keeps array and volume textures as one CPU block each and copies that block to the graphics
 * device. InitTexture, or Transfer when reading, sizes the block; the pixel methods then edit or
 * read a mip level in place; Apply rebuilds the smaller levels if asked and calls UploadTexture.
 * InitTexture does not upload, so new pixels reach the device through a later Apply or
 * UploadTexture. m_IsUploaded records whether the device holds a copy, and it is cleared before a
 * block is replaced so that the next upload starts afresh.
 */
#include "Textures/VolumeTextures.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Math/ColorUtility.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/Formats/Image.h"
#include "Textures/PixelAccess.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_OBJECT_CLASS(Texture2DArray, "Texture2DArray", false, false)
IMPLEMENT_OBJECT_CLASS(Texture3D, "Texture3D", false, false)

namespace
{
// Equals the largest 32-bit signed int. Both UploadTexture overrides cast the block size to int
// for the device, so a block above this limit would arrive there as a negative size.
const uint64_t kMaxTextureBytes = 0x7FFFFFFFull;

// The stored color space counts only while the active one is linear; otherwise the device is given
// 0.
TextureColorSpace ActiveColorSpaceOf(const Texture& texture)
{
    return GetActiveColorSpace() == kLinearColorSpace ? texture.GetStoredColorSpace() : 0;
}

// Halves once per mip and stops at 1, because a long side goes on shrinking after a short one has
// run out: 8x2 at mip 2 gives 2 and max(0, 1) = 1.
int Level(int size, int mip) { return std::max(size >> mip, 1); }
}  // namespace

// Replaces the block with a new one of bytes + spare, while size records bytes alone, so the spare
// tail is neither uploaded nor serialized. A negative fill leaves the memory uninitialized for a
// caller that overwrites it at once, as Transfer does. On false the previous block and size are
// untouched.
bool TextureBytes::Allocate(uint64_t bytes, uint64_t spare, int fill)
{
    const uint64_t total = bytes + spare;
    if (bytes > kMaxTextureBytes || total == 0)
        return false;
    void* block = malloc_internal(static_cast<size_t>(total), 32, kMemTexture, kAllocateOptionsCanFail, __FILE__, __LINE__);
    if (block == nullptr)
        return false;
    if (fill >= 0)
        std::memset(block, fill, static_cast<size_t>(total));
    // The old block goes only after the new one exists, which is what keeps it intact when the
    // allocation fails.
    Free();
    data = static_cast<uint8_t*>(block);
    size = static_cast<uint32_t>(bytes);
    return true;
}

// May be called repeatedly: the pointer is nulled after the release, and an empty block is
// skipped.
void TextureBytes::Free()
{
    if (data != nullptr)
        QORVA_FREE(kMemTexture, data);
    data = nullptr;
    size = 0;
}

// --- VolumeTexture ---

VolumeTexture::VolumeTexture(MemLabelIdentifier label, ObjectCreationMode mode)
    : Texture(label, mode), m_Width(0), m_Height(0), m_Depth(0), m_Format(kTexFormatARGB32), m_IsUploaded(false),
      m_IsReadable(true), m_MadeUnreadable(false)
{
}

// TextureBytes has no destructor, so the block has to be freed by hand here.
VolumeTexture::~VolumeTexture()
{
    m_Bytes.Free();
    ReleaseGfxTexture();
}

void VolumeTexture::MainThreadCleanup()
{
    ReleaseGfxTexture();
    Texture::MainThreadCleanup();
}

void VolumeTexture::Reset()
{
    Texture::Reset();
    m_TextureSettings.Reset();
}

// Unlike DeleteGfxTexture, does not look at m_IsUploaded first.
void VolumeTexture::ReleaseGfxTexture()
{
    if (GfxDevice* device = GetThreadOrMainGfxDevice())
        device->DeleteTexture(m_TexID);
    m_IsUploaded = false;
}

// Drops the device copy if there is one. Clearing m_IsUploaded makes the next UploadTexture pass
// its create flag, even when called with create = false.
void VolumeTexture::DeleteGfxTexture()
{
    if (!m_IsUploaded)
        return;
    if (GfxDevice* device = GetThreadOrMainGfxDevice())
        device->DeleteTexture(m_TexID);
    m_IsUploaded = false;
}

// The pixels can come back from the CPU block or, once that has been freed, from the persistent
// manager.
bool VolumeTexture::CanReuploadDataToGfxDevice() const
{
    return m_Bytes.data != nullptr || QueryPersistentManagerForDataAvailability();
}

void VolumeTexture::Apply(bool updateMipmaps)
{
    // The rebuild must come before the upload, or the device would receive the new level 0 with
    // stale smaller levels.
    if (updateMipmaps)
        RebuildMipMap();
    UploadTexture(false);
}

void VolumeTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Texture::AwakeFromLoad(mode);
    // Reaching UploadTexture with an empty block does no harm: both overrides return before they
    // touch the device.
    if (m_Bytes.data != nullptr || (mode != kDefaultAwakeFromLoad && mode != kInstantiateOrCreateFromCodeAwakeFromLoad))
        UploadTexture(false);
}

// A texture marked by SetMadeUnreadable keeps its device copy unless the unload is forced, since
// UploadToGfxDevice refuses to bring such a texture back.
void VolumeTexture::UnloadFromGfxDevice(bool forceUnloadAll)
{
    if (m_IsUploaded && (forceUnloadAll || !m_MadeUnreadable))
        DeleteGfxTexture();
}

void VolumeTexture::UploadToGfxDevice()
{
    if (m_MadeUnreadable)
        return;
    // A true result ends the method here; otherwise the bytes in memory are uploaded, with
    // creation requested because the device copy may be gone.
    if (ReloadFromStorageIfNeeded(m_Bytes.data, m_IsReadable))
        return;
    UploadTexture(true);
}

// Blits the image at the very start of the block, which is slice 0 at mip 0 for both texture
// types. The mip and image index arguments are ignored. Returns false when no CPU bytes are held.
bool VolumeTexture::ExtractImageImpl(ImageReference* image, ImageReference::BlitMode mode, bool, int) const
{
    if (m_Bytes.data == nullptr)
        return false;
    ImageReference source(m_Width, m_Height, m_Width * GetBytesFromTextureFormat(m_Format), m_Format, m_Bytes.data);
    BlitImage(*image, source, mode);
    return true;
}

// --- Texture2DArray ---

Texture2DArray::Texture2DArray(MemLabelIdentifier label, ObjectCreationMode mode) : VolumeTexture(label, mode), m_SliceSize(0) {}

bool Texture2DArray::CheckReadData(uint32_t byteCount) const
{
    // The bytes must be every slice's chain: a mismatch would let the upload and the pixel calls
    // read past the block.
    bool sound = m_Width >= 1 && m_Height >= 1 && m_Width <= 16384 && m_Height <= 16384 && m_Depth >= 1 &&
                 m_Depth <= 16384 && IsValidTextureFormat(m_Format) && m_MipCount >= 1 &&
                 m_MipCount <= CalculateMipMapCount3D(m_Width, m_Height, 1);
    // The size is worked out only after the dimensions, format and mip count have passed. A 4x4
    // slice at 4 bytes per pixel with 3 mips takes 64 + 16 + 4 = 84 bytes, so 5 slices must come
    // with exactly 420.
    if (sound)
    {
        const uint64_t slice = CalculateImageMipMapSize(m_Width, m_Height, m_Format, m_MipCount);
        sound = slice * static_cast<uint64_t>(m_Depth) == byteCount && byteCount <= kMaxTextureBytes;
    }
    // An empty texture (no bytes, zero width and depth) also returns false but logs nothing, as
    // there is no damage to report. Transfer allocates nothing in either case.
    if (!sound && (byteCount > 0 || m_Width != 0 || m_Depth != 0))
    {
        ErrorStringObject(Format("Texture2DArray '%s' has corrupt image data (%dx%dx%d format %d, %d mips, %u bytes)", GetName(),
                                 m_Width, m_Height, m_Depth, m_Format, m_MipCount, byteCount),
                          this);
        return false;
    }
    return sound;
}

// Validates the request, then replaces the block and resets the device state. The slices start out
// filled but are not uploaded.
bool Texture2DArray::InitTexture(int width, int height, int depth, TextureFormat format, bool mipMap)
{
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    if (!caps.has2DArrayTextures)
    {
        ErrorStringObject("Texture2DArray is not supported on this platform/GPU", this);
        return false;
    }
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))
    {
        ErrorStringObject("Texture2DArray has non-power of two size", this);
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject(Format("Invalid texture format (%i) for Texture2DArray", format), this);
        return false;
    }
    if (width < 1 || width > caps.maxTextureSize)
    {
        ErrorStringObject(Format("Texture2DArray has out of range width (got %i max supported %i)", width, caps.maxTextureSize), this);
        return false;
    }
    if (height < 1 || height > caps.maxTextureSize)
    {
        ErrorStringObject(Format("Texture2DArray has out of range height (got %i max supported %i)", height, caps.maxTextureSize),
                          this);
        return false;
    }
    if (depth < 1 || depth > caps.maxTextureArraySlices)
    {
        ErrorStringObject(Format("Texture2DArray has out of range depth (got %i max supported %i)", depth, caps.maxTextureArraySlices),
                          this);
        return false;
    }
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    // The depth is given as 1 because the slices do not shrink with the mips; only width and
    // height set the chain length.
    m_MipCount = mipMap ? CalculateMipMapCount3D(width, height, 1) : 1;
    // Kept in 64 bits so that the product with depth cannot wrap before the test. At 4 bytes per
    // pixel without mips, a 4096x4096 slice is 67108864 bytes, and 32 of them make 2147483648, one
    // more than the limit.
    const uint64_t slice = CalculateImageMipMapSize(width, height, format, m_MipCount);
    if (slice * static_cast<uint64_t>(depth) > kMaxTextureBytes)
    {
        ErrorStringObject("Texture2DArray is too large; only support up to 2GB sizes", this);
        return false;
    }
    TextureBytes bytes;
    // Every byte starts as 0xFF, so a format with 8-bit channels begins with all its channels at
    // maximum.
    if (!bytes.Allocate(slice * depth, 0, 0xFF))
        return false;
    // The old block must be freed before the assignment below overwrites the pointer to it, or it
    // would leak.
    DeleteGfxTexture();
    m_Bytes.Free();
    // A plain member copy hands the block over; the local has no destructor that would free it on
    // return.
    m_Bytes = bytes;
    m_SliceSize = static_cast<uint32_t>(slice);
    SetTexelSize(1.0f / width, 1.0f / height);
    return true;
}

// Skips the whole slices before the element, then the mips before the requested one. With the
// 84-byte slices of a 4x4 texture at 4 bytes per pixel, element 2 at mip 1 starts at 168 + 64 =
// 232. Does no range check: the pixel methods call CheckElementAndMip first.
uint8_t* Texture2DArray::SliceImage(int element, int mip) const
{
    return m_Bytes.data + static_cast<size_t>(element) * m_SliceSize + CalculateImageMipMapSize(m_Width, m_Height, m_Format, mip);
}

// Shared gate of the four pixel methods. An empty request or null array fails silently, while
// missing data or a bad index is logged.
bool Texture2DArray::CheckElementAndMip(int count, const void* colors, int element, int mip) const
{
    if (count == 0 || colors == nullptr)
        return false;
    if (m_Bytes.data == nullptr)
    {
        ErrorStringObject("Texture2DArray has no data", this);
        return false;
    }
    if (element < 0 || element >= m_Depth)
    {
        ErrorStringObject(Format("Invalid Texture2DArray array element (has %i elements, got index %i)", m_Depth, element), this);
        return false;
    }
    if (mip < 0 || mip >= m_MipCount)
    {
        ErrorStringObject(Format("Invalid Texture2DArray mip level (has %i mips, got mip %i)", m_MipCount, mip), this);
        return false;
    }
    return true;
}

// Covers the full mip level. The count is passed on to SetImagePixels instead of being compared
// here, unlike in SetPixels32.
bool Texture2DArray::SetPixels(int count, const ColorRGBAf* colors, int element, int mip)
{
    if (!CheckElementAndMip(count, colors, element, mip))
        return false;
    const int w = Level(m_Width, mip), h = Level(m_Height, mip);
    return SetImagePixels(SliceImage(element, mip), w, h, m_Format, 0, 0, w, h, count, colors);
}

bool Texture2DArray::SetPixels32(int count, const ColorRGBA32* colors, int element, int mip)
{
    if (!CheckElementAndMip(count, colors, element, mip))
        return false;
    const int w = Level(m_Width, mip), h = Level(m_Height, mip);
    // The blit below takes its extent from w and h, not from count, so the array must match
    // exactly: mip 1 of an 8x4 slice needs 4 * 2 = 8 colors.
    if (count != w * h)
    {
        ErrorStringObject("SetPixels32 called with invalid number of pixels in the array", this);
        return false;
    }
    ImageReference destination(w, h, GetRowBytesFromWidthAndFormat(w, m_Format), m_Format, SliceImage(element, mip));
    // The caller's colors are wrapped as a tightly packed RGBA32 image, 4 bytes per pixel. The
    // const_cast only satisfies ImageReference; the colors serve as the source of the blit.
    ImageReference source(w, h, w * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors));
    BlitImage(destination, source, ImageReference::kBlitCopy);
    return true;
}

bool Texture2DArray::GetPixels(int count, ColorRGBAf* colors, int element, int mip) const
{
    if (!CheckElementAndMip(count, colors, element, mip))
        return false;
    const int w = Level(m_Width, mip), h = Level(m_Height, mip);
    // For reading, count is a capacity: a larger buffer is accepted, a smaller one would be
    // overrun.
    if (count < w * h)
    {
        ErrorStringObject(Format("GetPixels called with insufficient pixel buffer size (%d), must be at least %dx%d", count, w, h),
                          this);
        return false;
    }
    // The reader's own answer: a format it cannot read is reported, not hidden.
    return GetImagePixels(SliceImage(element, mip), w, h, m_Format, 0, 0, w, h, colors);
}

bool Texture2DArray::GetPixels32(int count, ColorRGBA32* colors, int element, int mip) const
{
    if (!CheckElementAndMip(count, colors, element, mip))
        return false;
    const int w = Level(m_Width, mip), h = Level(m_Height, mip);
    if (count < w * h)
    {
        ErrorStringObject(Format("GetPixels32 called with insufficient pixel buffer size (%d), must be at least %dx%d", count, w, h),
                          this);
        return false;
    }
    return GetImagePixels32(SliceImage(element, mip), w, h, m_Format, 0, 0, w, h, colors);
}

// Derives the smaller levels from level 0 and changes CPU bytes only; Apply does the upload
// afterwards.
void Texture2DArray::RebuildMipMap()
{
    if (m_MipCount <= 1 || m_Bytes.data == nullptr)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed 2DArray textures is not supported", this);
        return;
    }
    // One call per slice with depth 1 keeps neighboring slices from being averaged into each
    // other.
    for (int slice = 0; slice < m_Depth; ++slice)
        GenerateMipMaps(m_Bytes.data + static_cast<size_t>(slice) * m_SliceSize, m_Width, m_Height, 1, m_Format);
}

void Texture2DArray::UploadTexture(bool create)
{
    // A slice size of 0 means that no valid block was set up by InitTexture or Transfer.
    if (!GetGraphicsCapabilities().has2DArrayTextures || m_Bytes.data == nullptr || m_SliceSize == 0)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // A first upload gets the same flag as an explicit create request, so callers may pass false
    // without knowing the device state.
    const uint32_t flag = (create || !m_IsUploaded) ? 2u : 0u;
    device->UploadTexture2DArray(m_TexID, m_Bytes.data, static_cast<int>(m_Bytes.size), static_cast<int>(m_SliceSize), m_Width,
                                 m_Height, m_Depth, m_Format, m_MipCount, flag, ActiveColorSpaceOf(*this));
    TextureIDMapInsert(m_TexID, this);
    ApplySettings();
    device->SetTextureName(m_TexID, GetName());
    // The CPU block stays allocated whatever m_IsReadable says; Texture3D differs here.
    m_IsUploaded = true;
}

// --- Texture3D ---

Texture3D::Texture3D(MemLabelIdentifier label, ObjectCreationMode mode) : VolumeTexture(label, mode) {}

// Passing the mip count itself yields the size of the whole chain, which is how InitTexture and
// CheckReadData use it. For 4x4x4 at 4 bytes per texel the levels take 256, 32 and 4 bytes, so mip
// 2 starts at 288 and the total is 292.
uint64_t Texture3D::CalculateVolumeMipOffset(int mip) const
{
    const uint64_t bytes = static_cast<uint64_t>(GetBytesFromTextureFormat(m_Format));
    uint64_t offset = 0;
    for (int level = 0; level < mip; ++level)
        offset += static_cast<uint64_t>(Level(m_Width, level)) * Level(m_Height, level) * Level(m_Depth, level) * bytes;
    return offset;
}

bool Texture3D::CheckReadData(int mipCount, uint32_t byteCount) const
{
    // Compressed formats are refused because the offsets are computed from a byte count per texel.
    // The bounds also run before the size is calculated, which keeps the 64-bit products far from
    // overflow.
    bool sound = m_Width >= 1 && m_Height >= 1 && m_Depth >= 1 && m_Width <= 2048 && m_Height <= 2048 && m_Depth <= 2048 &&
                 IsValidTextureFormat(m_Format) && !IsCompressedTextureFormat(m_Format) && mipCount >= 1 &&
                 mipCount <= CalculateMipMapCount3D(m_Width, m_Height, m_Depth);
    if (sound)
        sound = CalculateVolumeMipOffset(mipCount) == byteCount && byteCount <= kMaxTextureBytes;
    if (!sound && (byteCount > 0 || m_Width != 0 || m_Depth != 0))
    {
        ErrorStringObject(Format("Texture3D '%s' has corrupt image data (%dx%dx%d format %d, %d mips, %u bytes)", GetName(), m_Width,
                                 m_Height, m_Depth, m_Format, mipCount, byteCount),
                          this);
        return false;
    }
    return sound;
}

// Does not ask whether the device supports 3D textures; UploadTexture checks that, so the CPU data
// can be filled either way.
bool Texture3D::InitTexture(int width, int height, int depth, TextureFormat format, bool mipMap)
{
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height) || !IsPowerOfTwo(depth))
    {
        ErrorStringObject(Format("Texture3D has non-power of two size (%dx%dx%d)", width, height, depth), this);
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject(Format("Invalid texture format (%d) for Texture3D", format), this);
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        ErrorStringObject(Format("Texture3D does not support compressed formats (format %d)", format), this);
        return false;
    }
    const unsigned kMaxSize = 2048;
    // The casts turn a negative dimension into a huge value, so one comparison rejects both ends.
    if (unsigned(width) > kMaxSize || unsigned(height) > kMaxSize || unsigned(depth) > kMaxSize)
    {
        ErrorStringObject(
            Format("Texture3D has out of range width / height / depth (%dx%dx%d, max allowed %d)", width, height, depth, kMaxSize),
            this);
        return false;
    }
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mipMap ? CalculateMipMapCount3D(width, height, depth) : 1;
    const uint64_t size = CalculateVolumeMipOffset(m_MipCount);
    // The same bound as kMaxTextureBytes, written as the first size that is refused: 1024x1024x512
    // at 4 bytes per texel is exactly 1 << 31 and fails.
    if (size >= (1ull << 31))
    {
        ErrorStringObject(Format("Texture3D (%dx%dx%d) is too large, currently up to 2GB is allowed", width, height, depth), this);
        return false;
    }
    TextureBytes bytes;
    // Reserves one extra texel behind the data; m_Bytes.size does not include it.
    if (!bytes.Allocate(size, static_cast<uint64_t>(GetBytesFromTextureFormat(format)), 0xCD))
        return false;
    DeleteGfxTexture();
    m_Bytes.Free();
    m_Bytes = bytes;
    // A zero width or height gets past the unsigned range test, so the divisions are guarded.
    if (width > 0 && height > 0)
        SetTexelSize(1.0f / width, 1.0f / height);
    return true;
}

// The readers pass a dummy count of 1 because they take no buffer size; count matters only when
// writing.
bool Texture3D::CheckPixelAccess(const void* colors, int count, bool writing, int mip) const
{
    if (colors == nullptr || (writing && count == 0))
        return false;
    if (m_Bytes.data == nullptr)
    {
        ErrorStringObject("Texture has no data", this);
        return false;
    }
    if (mip < 0 || mip >= m_MipCount)
    {
        ErrorStringObject("Invalid mip level", this);
        return false;
    }
    return true;
}

bool Texture3D::SetPixels(int count, const ColorRGBAf* colors, int mip)
{
    if (!CheckPixelAccess(colors, count, true, mip))
        return false;
    // The depth slices of a level lie directly behind each other, so the level can be handled as
    // one tall 2D image. Mip 0 of an 8x4x2 volume becomes 8 wide and 4 * 2 = 8 high.
    const int w = Level(m_Width, mip), hd = Level(m_Height, mip) * Level(m_Depth, mip);
    return SetImagePixels(m_Bytes.data + CalculateVolumeMipOffset(mip), w, hd, m_Format, 0, 0, w, hd, count, colors);
}

bool Texture3D::SetPixels32(int count, const ColorRGBA32* colors, int mip)
{
    if (!CheckPixelAccess(colors, count, true, mip))
        return false;
    const int w = Level(m_Width, mip), hd = Level(m_Height, mip) * Level(m_Depth, mip);
    if (count != w * hd)
    {
        ErrorStringObject("SetPixels32 called with invalid number of pixels in the array", this);
        return false;
    }
    ImageReference destination(w, hd, GetRowBytesFromWidthAndFormat(w, m_Format), m_Format,
                               m_Bytes.data + CalculateVolumeMipOffset(mip));
    ImageReference source(w, hd, w * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors));
    BlitImage(destination, source, ImageReference::kBlitCopy);
    return true;
}

// The buffer size is not known here: the caller must supply room for width * height * depth texels
// of the requested mip.
bool Texture3D::GetPixels(ColorRGBAf* colors, int mip) const
{
    if (!CheckPixelAccess(colors, 1, false, mip))
        return false;
    const int w = Level(m_Width, mip), hd = Level(m_Height, mip) * Level(m_Depth, mip);
    return GetImagePixels(m_Bytes.data + CalculateVolumeMipOffset(mip), w, hd, m_Format, 0, 0, w, hd, colors);
}

bool Texture3D::GetPixels32(ColorRGBA32* colors, int mip) const
{
    if (!CheckPixelAccess(colors, 1, false, mip))
        return false;
    const int w = Level(m_Width, mip), hd = Level(m_Height, mip) * Level(m_Depth, mip);
    return GetImagePixels32(m_Bytes.data + CalculateVolumeMipOffset(mip), w, hd, m_Format, 0, 0, w, hd, colors);
}

void Texture3D::RebuildMipMap()
{
    if (m_MipCount <= 1 || m_Bytes.data == nullptr)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", this);
        return;
    }
    // The real depth is passed, so the volume is filtered as a whole, unlike the slice by slice
    // rebuild of Texture2DArray.
    GenerateMipMaps(m_Bytes.data, m_Width, m_Height, m_Depth, m_Format);
}

void Texture3D::UploadTexture(bool create)
{
    if (!GetGraphicsCapabilities().has3DTextures || m_Bytes.data == nullptr)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const uint32_t flag = (create || !m_IsUploaded) ? 2u : 0u;
    device->UploadTexture3D(m_TexID, m_Bytes.data, static_cast<int>(m_Bytes.size), m_Width, m_Height, m_Depth, m_Format,
                            m_MipCount, flag);
    TextureIDMapInsert(m_TexID, this);
    ApplySettings();
    device->SetTextureName(m_TexID, GetName());
    m_IsUploaded = true;
    // Has to follow the upload, which reads the block. Afterwards the pixel methods report missing
    // data, and a new upload depends on the bytes being loaded again.
    if (!m_IsReadable)
        m_Bytes.Free();
}
