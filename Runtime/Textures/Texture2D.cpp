/*
 * Keeps a 2D texture's pixels in a reference-counted memory block and mirrors them to device
 * textures under two ids, the main one and one for the unscaled size. InitTexture checks a request
 * and builds the block; sizes read from a file pass CheckReadImageData before memory is set aside
 * or an upload is queued. Pixels in a resource file travel by an asynchronous instruction that the
 * awake methods queue and wait for, after which the block is dropped. Flags record which device
 * textures exist and DeleteGfxTexture relies on them, so an upload in flight must finish before a
 * delete.
 */
#include "Textures/Texture2D.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Strings/QorvaString.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Files/FileSystem/File.h"
#include "Files/FileSystem/FileSystem.h"
#include "Textures/AsyncUploadManager.h"

#include <algorithm>

IMPLEMENT_OBJECT_CLASS(Texture2D, "Texture2D", false, false)

bool Texture2D::s_ScreenReadAllowed = true;
// Called from AwakeFromLoad once a streamed upload has been waited for and before the memory block
// is dropped; null means nobody listens.
Texture2D::UploadListener Texture2D::s_UploadListener = nullptr;

namespace
{
// Inclusive limit: a side of exactly 16384 passes the checks below.
const int kMaxTextureSide = 16384;
}  // namespace

// Rounds one side up to what the device takes: first to whole compression blocks, then to a power
// of two where other sizes are not supported. Side 101 with blocks of 4 becomes 104; with mipmaps
// and npotTextureSupport 1 it then becomes 128.
int CalculateGPUTextureSize(int size, bool mipmapped, TextureFormat format)
{
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    // Sides beyond the largest texture are refused by the image checks; leave them unrounded so
    // that a damaged size cannot overflow here first.
    if (size > kMaxTextureSide || size < 0)
        return size;
    const int block = GetTextureFormatBlockSize(format);
    if (block > 1)
        size = (size + block - 1) / block * block;
    if (IsCompressedTextureFormat(format) && caps.npotTextureSupport <= 1 && caps.compressedTexturesNeedPOT)
        size = NextPowerOfTwo(size);
    // Support level 2 covers mipmapped textures as well, level 1 just those without mipmaps, and
    // level 0 forces a power of two on both.
    const bool allowed = mipmapped ? caps.npotTextureSupport == 2 : caps.npotTextureSupport >= 1;
    return allowed ? size : NextPowerOfTwo(size);
}

// Works in place: reverses each 4-byte float, or swaps each byte pair of the 16-bit formats, and
// leaves other formats alone. Bytes 1 2 3 4 of a float become 4 3 2 1. An incomplete element at
// the end stays as it is, and a second call restores the first order.
void SwapTextureDataBytes(uint8_t* data, size_t byteCount, TextureFormat format)
{
    if (format == kTexFormatARGBFloat)
    {
        for (size_t i = 0; i + 4 <= byteCount; i += 4)
        {
            std::swap(data[i], data[i + 3]);
            std::swap(data[i + 1], data[i + 2]);
        }
    }
    else if (format == kTexFormatARGB4444 || format == kTexFormatRGB565 || format == kTexFormatRGBA4444)
    {
        for (size_t i = 0; i + 2 <= byteCount; i += 2)
            std::swap(data[i], data[i + 1]);
    }
}

// A format of -1 means none has been set yet; GetTextureFormat reports ARGB32 in that case. The
// unscaled id stays 0 when no device exists, and MainThreadCleanup then has nothing to free.
Texture2D::Texture2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Texture(label, mode),
      m_TextureDimension(kTexDimNone),
      m_DataWidth(0),
      m_DataHeight(0),
      m_TextureFormat(-1),
      m_GPUWidth(0),
      m_GPUHeight(0),
      m_InitFlags(0),
      m_PowerOfTwo(true),
      m_IsUploaded(false),
      m_UnscaledTextureUploaded(false),
      m_IsReadable(true),
      m_ReadAllowed(true),
      m_IsUnreloadable(false),
      m_UnscaledTexID(0)
{
    if (GfxDevice* device = GetTextureIDDevice())
        m_UnscaledTexID = device->CreateTextureID();
}

Texture2D::~Texture2D()
{
    // The threaded clean-up: the block goes, and any device texture with it.
    ReleaseTextureData();
    DeleteGfxTexture();
}

void Texture2D::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
}

void Texture2D::MainThreadCleanup()
{
    // An upload still queued for this texture would create its device texture after the delete.
    WaitForAsyncUpload();
    DeleteGfxTexture();
    // The map entry goes before the id is freed: a freed id may be handed out again, and a lookup
    // must not lead from it to this texture.
    TextureIDMapErase(m_UnscaledTexID);
    if (m_UnscaledTexID != 0)
        if (GfxDevice* device = GetTextureIDDevice())
            device->FreeTextureID(m_UnscaledTexID);
    m_UnscaledTexID = 0;
    Super::MainThreadCleanup();
}

// Gives up this texture's reference alone; other holders keep the block. Clearing the pointer
// makes a repeated call harmless.
void Texture2D::ReleaseTextureData()
{
    if (SharedTextureData* data = GetSharedData())
        data->Release();
    m_TexData = nullptr;
}

// Deletes what the flags say was uploaded and clears them, so a second call does not delete the
// same texture twice. The flags are cleared even when there is no device left to delete from.
void Texture2D::DeleteGfxTexture()
{
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if ((m_InitFlags & kNativeTexture) && m_TexID != 0 && device)
        device->UnregisterNativeTexture(m_TexID);
    if (m_IsUploaded)
    {
        if (device)
            device->DeleteTexture(m_TexID);
        m_IsUploaded = false;
    }
    if (m_UnscaledTextureUploaded)
    {
        if (device)
            device->DeleteTexture(m_UnscaledTexID);
        m_UnscaledTextureUploaded = false;
    }
}

// Copy on write: a block with other holders is replaced by a copy, a block held once is kept.
void Texture2D::UnshareTextureData()
{
    SharedTextureData* data = GetSharedData();
    if (data == nullptr || data->GetRefCount() <= 1)
        return;
    // The copy is made while this texture still holds its reference, so the source cannot vanish
    // midway.
    m_TexData = QORVA_NEW(SharedTextureData, kMemTexture)(*data);
    data->Release();
}

// The caller receives a reference of its own and must release it; the result is null when the
// texture has no block.
SharedTextureData* Texture2D::AcquireSharedTextureData()
{
    SharedTextureData* data = GetSharedData();
    if (data)
        data->AddRef();
    return data;
}

TextureFormat Texture2D::GetTextureFormat() const
{
    const SharedTextureData* data = GetSharedData();
    // The block's format wins over the member, which serves once the block has been released, as
    // after a streamed load.
    const TextureFormat format = data ? data->GetFormat() : m_TextureFormat;
    return format == -1 ? kTexFormatARGB32 : format;
}

int Texture2D::GetImageCount() const
{
    const SharedTextureData* data = GetSharedData();
    return data ? data->GetImageCount() : 0;
}

// Bytes of one image with its mip levels, not of the whole block; multiply by GetImageCount for
// that.
int Texture2D::GetRawImageDataSize() const
{
    const SharedTextureData* data = GetSharedData();
    return data ? data->GetImageSize() : 0;
}

uint8_t* Texture2D::GetImageData(int image)
{
    SharedTextureData* data = GetSharedData();
    return data ? data->GetImageData(image) : nullptr;
}

uint8_t* Texture2D::GetWritableImageData(int image)
{
    // Must come before the pointer is taken, since unsharing may move the pixels to another block.
    // A pointer obtained earlier from GetImageData may still lead to the shared one.
    UnshareTextureData();
    return GetImageData(image);
}

// Counts the full chain of the stored size, which can differ from m_MipCount, limited by the
// device size: 100x100 has 7 levels, its 128x128 device version 8.
int Texture2D::CountDataMipmaps() const
{
    return HasMipMap() ? CalculateMipMapCount3D(m_DataWidth, m_DataHeight, 1) : 1;
}

MemLabelIdentifier Texture2D::GetTextureDataMemoryLabel() const
{
    return GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
}

void Texture2D::UpdatePOTStatus()
{
    m_PowerOfTwo = IsPowerOfTwo(m_DataWidth) && IsPowerOfTwo(m_DataHeight);
}

void Texture2D::SetSecurityPolicyAllowAccess(bool allowed)
{
    // The refusal spreads one way: denying a single texture clears the class-wide screen read
    // flag, and allowing one later does not set it again.
    m_ReadAllowed = allowed;
    if (!allowed)
        s_ScreenReadAllowed = false;
}

bool Texture2D::IsNPOTAllowed() const
{
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    if (caps.npotTextureSupport == 0)
        return false;
    // Level 1 support may still exclude compressed formats, the same exception
    // CalculateGPUTextureSize makes when it rounds.
    if (caps.npotTextureSupport == 1 && caps.compressedTexturesNeedPOT && IsCompressedTextureFormat(GetTextureFormat()))
        return false;
    return HasNPOTTextureSupport(HasMipMap());
}

// Every refusal happens before the texture is touched, so after a false result the earlier
// contents are still in place.
bool Texture2D::InitTexture(int width, int height, TextureFormat format, int flags, int imageCount, int mipCount,
                            intptr_t nativeTexture)
{
    // The cast lets one comparison catch negative sides too: -1 becomes 4294967295. Zero is
    // accepted.
    if (static_cast<uint32_t>(width) > kMaxTextureSide || static_cast<uint32_t>(height) > kMaxTextureSide)
    {
        ErrorStringObject("Texture has out of range width / height", this);
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject("TextureFormat is invalid!", this);
        return false;
    }
    // A count of -1 asks for the full chain of the device size, or one level without the mipmap
    // flag. Other values pass on unchanged and are checked in InitTextureInternal.
    if (mipCount == -1)
        mipCount = (flags & kMipmapMask) ? CalculateMipMapCount3D(CalculateGPUTextureSize(width, true, format),
                                                                  CalculateGPUTextureSize(height, true, format), 1)
                                         : 1;
    // Crunched data has a variable length that the dimensions cannot give, so its image size stays
    // 0 here.
    size_t imageSize = 0;
    if (format != kTexFormatDXT1Crunched && format != kTexFormatDXT5Crunched)
        imageSize = (flags & kMipmapMask) ? CalculateFullMipMapSize(width, height, format)
                                          : CalculateImageSize(width, height, format);
    // The whole block must stay below 2 GB: a larger one would wrap the sizes the format keeps.
    const uint64_t total = static_cast<uint64_t>(imageSize) * static_cast<uint64_t>(std::max(imageCount, 0)) +
                           static_cast<uint64_t>(GetImageDataPaddingBytes(format));
    if (imageCount < 0 || total >= kMaxImageByteSize)
        return false;
    if (nativeTexture != 0)
    {
        if (GfxDevice* device = GetThreadOrMainGfxDevice())
            device->RegisterNativeTexture(m_TexID, nativeTexture, kTexDim2D);
        // Makes InitTextureInternal skip the memory block, as the pixels live in the native
        // texture, and tells DeleteGfxTexture to unregister the id.
        flags |= kNativeTexture;
    }
    InitTextureInternal(width, height, format, static_cast<int>(imageSize), flags, imageCount, mipCount);
    return true;
}

void Texture2D::InitTextureInternal(int width, int height, TextureFormat format, int imageSize, int flags,
                                    int imageCount, int mipCount)
{
    ReleaseTextureData();
    // Has to run before m_InitFlags is overwritten, because DeleteGfxTexture reads the old flags
    // to see whether a native texture was registered.
    if (!(flags & kKeepGfxTexture))
        DeleteGfxTexture();
    m_TextureDimension = kTexDim2D;
    m_InitFlags = flags;
    m_DataWidth = width;
    m_DataHeight = height;
    m_TextureFormat = format;
    const bool mipmapped = (flags & kMipmapMask) != 0;
    m_GPUWidth = CalculateGPUTextureSize(width, mipmapped, format);
    m_GPUHeight = CalculateGPUTextureSize(height, mipmapped, format);
    const int fullChain = CalculateMipMapCount3D(m_GPUWidth, m_GPUHeight, 1);
    // A count outside the chain falls back to 1 and is not clamped: 256x64 allows 9 levels, so 10
    // gives 1, not 9.
    m_MipCount = (mipCount > 0 && mipCount <= fullChain) ? mipCount : 1;
    if (!(flags & kNativeTexture))
        m_TexData = SharedTextureData::Create(GetTextureDataMemoryLabel(), width, height, format, imageSize, imageCount,
                                              m_MipCount, (flags & kDontFillData) == 0, true);
    // Based on the device size, which may be larger than the data size; 256 gives 0.00390625. A
    // zero side gives 1 and avoids the division.
    SetTexelSize(m_GPUWidth > 0 ? 1.0f / m_GPUWidth : 1.0f, m_GPUHeight > 0 ? 1.0f / m_GPUHeight : 1.0f);
    UpdatePOTStatus();
}

// Checks in stages, each run only if the earlier ones passed, because the mip and size
// calculations need valid sides and a valid format. A failure is logged here, and the caller drops
// the data.
bool Texture2D::CheckReadImageData(int width, int height, int imageSize, TextureFormat format, int mipCount,
                                   int imageCount, uint64_t byteCount, uint64_t available) const
{
    bool sound = width >= 1 && width <= kMaxTextureSide && height >= 1 && height <= kMaxTextureSide &&
                 IsValidTextureFormat(format) && imageCount >= 0 && imageSize >= 0;
    if (sound)
    {
        const int fullChain = CalculateMipMapCount3D(width, height, 1);
        sound = mipCount >= 1 && mipCount <= fullChain;
    }
    if (sound)
    {
        // A crunched size can only be tested for being present. For other formats the stored size
        // must hold the whole mip chain and may be larger.
        if (format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched)
            sound = imageSize > 0;
        else
            sound = static_cast<uint64_t>(imageSize) >= CalculateImageMipMapSize(width, height, format, mipCount);
    }
    // Negative values would turn huge in this product, but it is used only when the first stage
    // has ruled them out.
    const uint64_t blockBytes = static_cast<uint64_t>(imageSize) * static_cast<uint64_t>(imageCount);
    // The block must fit the 2 GB limit with its padding, and its bytes must really be available:
    // 6 images of 16384 bytes need 98304, so 90000 available bytes are refused.
    if (sound)
        sound = blockBytes + static_cast<uint64_t>(GetImageDataPaddingBytes(format)) < kMaxImageByteSize &&
                byteCount <= blockBytes && blockBytes <= available;
    if (!sound)
        ErrorStringObject(Format("Texture2D '%s' has corrupt image data (size %dx%d format %d mips %d, image size %d, "
                                 "%d images, %llu bytes); the data is dropped",
                                 GetName(), width, height, format, mipCount, imageSize, imageCount,
                                 static_cast<unsigned long long>(byteCount)),
                          this);
    return sound;
}

bool Texture2D::CheckReadEmptyImageData(int width, int height, int imageSize, TextureFormat format, int mipCount,
                                        int imageCount) const
{
    // Zero sides and zero images are fine for a texture without pixels. Format and mip count are
    // merely logged, since no size is calculated from them.
    const bool sound = width >= 0 && width <= kMaxTextureSide && height >= 0 && height <= kMaxTextureSide &&
                       imageSize >= 0 && imageCount >= 0;
    if (!sound)
        ErrorStringObject(Format("Texture2D '%s' has corrupt image data (size %dx%d format %d mips %d, image size %d, "
                                 "%d images, %llu bytes); the data is dropped",
                                 GetName(), width, height, format, mipCount, imageSize, imageCount, 0ull),
                          this);
    return sound;
}

namespace
{
// The bytes a resource file holds for a stored record: its size, cut at the file's end.
uint64_t ResourceBytesOfRecord(const StreamingInfo& record)
{
    if (record.path.empty())
        return 0;
    const uint64_t length = GetFileLength(GetFileSystem().ResolvePath(record.path.c_str()).c_str());
    // Testing the offset first also keeps the unsigned subtraction below from wrapping. With a
    // length of 1000, an offset of 900 and a size of 300, the result is 100.
    if (record.offset >= length)
        return 0;
    return std::min<uint64_t>(record.size, length - record.offset);
}
}  // namespace

// Turns a block that knows its sizes but has no memory into one with memory. Nothing happens if
// there is no block or it already has data.
void Texture2D::AllocateBlockHeldByResource(uint64_t streamLeft)
{
    const SharedTextureData* block = GetSharedData();
    if (block == nullptr || block->HasData())
        return;
    // Pixels may come from the rest of the stream or from the resource file, so both count. A
    // damaged size is thus refused before it leads to a large allocation.
    const uint64_t available = streamLeft + ResourceBytesOfRecord(m_StreamData);
    if (!CheckReadImageData(block->GetWidth(), block->GetHeight(), block->GetImageSize(), block->GetFormat(),
                            block->GetMipCount(), block->GetImageCount(), 0, available))
    {
        ReleaseTextureData();
        return;
    }
    // The new block is created first because its sizes are read from the old one, which the
    // release may destroy.
    SharedTextureData* filled =
        SharedTextureData::Create(GetTextureDataMemoryLabel(), block->GetWidth(), block->GetHeight(), block->GetFormat(),
                                  block->GetImageSize(), block->GetImageCount(), block->GetMipCount(), true, true);
    ReleaseTextureData();
    m_TexData = filled;
}

void Texture2D::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    // The result can be ignored: a failure leaves the fence empty, and AwakeFromLoad then tries
    // again and warns.
    CreateFileTextureUploadInstruction();
}

// Returns false when nothing was queued. On success the fence is set, which is how AwakeFromLoad
// knows not to queue a second upload.
bool Texture2D::CreateFileTextureUploadInstruction()
{
    if (m_StreamData.path.empty())
        return false;
    AsyncUploadManager* manager = GetAsyncUploadManagerPtr();
    const SharedTextureData* block = GetSharedData();
    if (manager == nullptr || block == nullptr || m_StreamSizesRefused)
        return false;
    // The stored sizes decide how many bytes are read and uploaded: they must be sound.
    if (!CheckReadImageData(block->GetWidth(), block->GetHeight(), block->GetImageSize(), block->GetFormat(),
                            block->GetMipCount(), block->GetImageCount(), 0) ||
        block->GetImageCount() < 1)
    {
        // Remembered so that the second attempt, from AwakeFromLoad, does not log the same corrupt
        // sizes again.
        m_StreamSizesRefused = true;
        return false;
    }

    // Taken after the last early return, so an instruction that has been taken is also queued.
    FileTextureUploadInstruction* instruction = manager->GetFreeInstruction();
    // Bit 2 is added just for a first upload, when no device texture is marked as existing. Bit 4
    // requests mipmap generation and is limited to objects whose class id is exactly Texture2D.
    int flags = m_IsUploaded ? 1 : 3;
    if ((m_InitFlags & kAutoGenMipmaps) != 0 && GetClassID() == kClassIDTexture2D)
        flags |= 4;
    instruction->uploadFlags = flags;
    instruction->format = block->GetFormat();
    instruction->paddedView.format = block->GetFormat();
    instruction->filePath = GetFileSystem().ResolvePath(m_StreamData.path.c_str());
    instruction->name = GetName();
    instruction->streamOffset = m_StreamData.offset;
    instruction->streamSize = m_StreamData.size;
    instruction->textureDataWidth = GetDataWidth();
    instruction->textureDataHeight = GetDataHeight();
    uint32_t packed = 0;
    packed = UploadPackedWord::Set(packed, UploadPackedWord::kMipCountShift, 8, static_cast<uint32_t>(GetMipmapCount()));
    packed = UploadPackedWord::Set(packed, UploadPackedWord::kUsageShift, 4, static_cast<uint32_t>(m_UsageMode));
    packed = UploadPackedWord::Set(packed, UploadPackedWord::kColorSpaceShift, 2,
                                   static_cast<uint32_t>(GetActiveTextureColorSpace()));
    packed = UploadPackedWord::Set(packed, UploadPackedWord::kDimensionShift, 4, static_cast<uint32_t>(GetDimension()));
    packed = UploadPackedWord::Set(packed, UploadPackedWord::kHasMipsShift, 1, block->GetMipCount() > 1 ? 1u : 0u);
    // Stored before the next call, which adds its own bits to instruction->packed and replaces the
    // mip count set above.
    instruction->packed = packed;
    instruction->owner = this;

    UpdateFileTextureUploadInstruction(instruction);

    instruction->packed = UploadPackedWord::Set(instruction->packed, UploadPackedWord::kFilterShift, 3,
                                                static_cast<uint32_t>(m_TextureSettings.m_FilterMode));
    instruction->packed = UploadPackedWord::Set(instruction->packed, UploadPackedWord::kAnisoShift, 6,
                                                static_cast<uint32_t>(m_TextureSettings.m_Aniso));
    instruction->mipBias = m_TextureSettings.m_MipBias;
    instruction->textureID = m_TexID;
    // Set when the upload is queued, not when it finishes, so that a later delete knows of the
    // device texture. Deleting therefore has to wait for the fence first.
    m_IsUploaded = true;
    m_AsyncFence = manager->QueueInstruction(instruction);
    return true;
}

// Decides whether the pixels need scaling, how many levels the device texture gets and whether a
// second, unscaled texture is uploaded. It needs a non-null block and an instruction whose format
// and packed word are already filled in.
void Texture2D::UpdateFileTextureUploadInstruction(FileTextureUploadInstruction* instruction)
{
    const SharedTextureData* block = GetSharedData();
    instruction->faceSize = 0;
    instruction->dataSize = static_cast<uint64_t>(block->GetImageSize());
    instruction->imageCount = block->GetImageCount();
    instruction->dataMipCount = block->GetMipCount();
    instruction->width = block->GetWidth();
    instruction->height = block->GetHeight();
    instruction->packed = UploadPackedWord::Set(instruction->packed, UploadPackedWord::kWrapShift, 2,
                                                static_cast<uint32_t>(m_TextureSettings.m_WrapMode));
    const TextureFormat format = instruction->format;
    const int blockSize = GetTextureFormatBlockSize(format);
    // Two causes: a side that does not fill whole blocks, such as 102 with blocks of 4, or a size
    // that is not a power of two on a device that refuses it for this format.
    const bool needsScaling = (m_DataWidth % blockSize) != 0 || (m_DataHeight % blockSize) != 0 ||
                              (!(IsPowerOfTwo(m_DataWidth) && IsPowerOfTwo(m_DataHeight)) && !IsNPOTAllowed());
    instruction->packed = UploadPackedWord::Set(instruction->packed, UploadPackedWord::kNeedsScalingShift, 1, needsScaling);
    const bool mipmapped = instruction->HasMips();
    if (needsScaling)
    {
        auto fill = [&](TextureDataView& view, TextureFormat viewFormat) {
            view.format = viewFormat;
            view.width = CalculateGPUTextureSize(m_DataWidth, mipmapped, viewFormat);
            view.height = CalculateGPUTextureSize(m_DataHeight, mipmapped, viewFormat);
            view.imageSize = mipmapped ? CalculateFullMipMapSize(view.width, view.height, viewFormat)
                                       : CalculateImageSize(view.width, view.height, viewFormat);
            view.imageCount = instruction->imageCount;
        };
        // Compressed blocks cannot be resampled directly, so scaling happens in RGBA32 while the
        // padded view keeps the stored format. With full size support, 102x64 in DXT5 gives a
        // scaled view of 102x64 and a padded one of 104x64.
        fill(instruction->scaledView, IsCompressedTextureFormat(format) ? kTexFormatRGBA32 : format);
        fill(instruction->paddedView, format);
        // In this mode the padded size becomes the device size, which the mip count and the texel
        // size below then follow.
        if (m_UsageMode == 6)
        {
            m_GPUWidth = instruction->paddedView.width;
            m_GPUHeight = instruction->paddedView.height;
        }
    }
    else
        SetTexelSize(1.0f / std::max(m_DataWidth, 1), 1.0f / std::max(m_DataHeight, 1));
    // Must follow the block above, which may have changed the device size. Both views get the same
    // count.
    const int mipCount = HasMipMap() ? CalculateMipMapCount3D(m_GPUWidth, m_GPUHeight, 1) : 1;
    instruction->scaledView.mipCount = mipCount;
    instruction->paddedView.mipCount = mipCount;
    instruction->packed = UploadPackedWord::Set(instruction->packed, UploadPackedWord::kMipCountShift, 8,
                                                static_cast<uint32_t>(mipCount));
    // If the block is 100x100 and the device size 128x128, the original size is uploaded too,
    // under the unscaled id. The flag set below lets DeleteGfxTexture remove it and AwakeFromLoad
    // register its id.
    const bool uploadsUnscaled = (block->GetWidth() != m_GPUWidth || block->GetHeight() != m_GPUHeight) && m_UsageMode != 6;
    instruction->packed = UploadPackedWord::Set(instruction->packed, UploadPackedWord::kUploadUnscaledShift, 1, uploadsUnscaled);
    if (uploadsUnscaled)
    {
        m_UnscaledTextureUploaded = true;
        instruction->unscaledTextureID = m_UnscaledTexID;
    }
    if (m_UsageMode == 6)
        SetTexelSize(1.0f / std::max(m_GPUWidth, 1), 1.0f / std::max(m_GPUHeight, 1));
}

void Texture2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (mode & 0x20)
        return;
    // InitTextureInternal sets the dimension; a block that arrived by another path leaves it
    // unset.
    if (m_TextureDimension == kTexDimNone && GetSharedData() != nullptr)
        m_TextureDimension = kTexDim2D;
    if (!m_StreamData.path.empty())
    {
        // The pixels come from the resource file through the asynchronous upload. A texture read
        // on the main thread has not queued its upload yet: it does so now.
        if (m_AsyncFence.instruction == nullptr)
            CreateFileTextureUploadInstruction();
        // Registered after the queueing attempt, because filling the instruction is what decides
        // whether the unscaled texture exists.
        TextureIDMapInsert(m_TexID, this);
        if (m_UnscaledTextureUploaded)
            TextureIDMapInsert(m_UnscaledTexID, this);
        if (m_AsyncFence.instruction == nullptr)
        {
            LogStringOnce(Format("Texture2D '%s': its pixels in the resource file '%s' cannot be uploaded; the texture "
                                 "stays empty",
                                 GetName(), m_StreamData.path.c_str()),
                          kLogModeWarning, GetInstanceID());
        }
        else
        {
            // The listener must see a finished upload, and the block must stay until then.
            WaitForAsyncUpload();
            if (s_UploadListener)
                s_UploadListener(*this);
        }
        // Dropped whether or not the upload was queued; from here on GetImageCount returns 0 and
        // GetImageData null.
        ReleaseTextureData();
        return;
    }
    if (GetSharedData() != nullptr)
        UploadTexture(false);
}

void Texture2D::WaitForAsyncUpload()
{
    // Without the manager no upload is pending (its instructions went with it).
    if (GetAsyncUploadManagerPtr() == nullptr)
        m_AsyncFence = AsyncFence();
    // Cheap exit for the usual case, which lets callers wait without checking for a pending upload
    // themselves.
    if (AsyncUploadManager::IsFenceDone(m_AsyncFence))
        return;
    int timeSlice = 0;
    int bufferSize = 0;
    GetAsyncUploadQuality(timeSlice, bufferSize);
    if (GfxDevice* device = GetThreadOrMainGfxDevice())
        device->SyncAsyncResourceUpload(2, m_AsyncFence, bufferSize);
}

void Texture2D::UnloadFromGfxDevice(bool forceUnloadAll)
{
    // UploadToGfxDevice does nothing for such a texture, so an ordinary unload would lose its
    // pixels for good.
    if (m_IsUnreloadable && !forceUnloadAll)
        return;
    DeleteGfxTexture();
}

void Texture2D::UploadToGfxDevice()
{
    if (m_IsUnreloadable)
        return;
    // A true result means the reload path has taken over; otherwise the pixels in memory are
    // uploaded.
    if (!ReloadFromStorageIfNeeded(GetSharedData(), m_IsReadable))
        UploadTexture(true);
}

bool Texture2D::CanReuploadDataToGfxDevice() const
{
    if (m_IsUnreloadable)
        return false;
    // A block or a readable texture settles the question without asking the persistent manager,
    // which matters just when the pixels would have to be read from the file again.
    if (GetSharedData() != nullptr || m_IsReadable)
        return true;
    return QueryPersistentManagerForDataAvailability();
}

void Texture2D::UpdateImageData()
{
    // Rebuilt first so that the smaller levels match the changed top level when they are uploaded.
    RebuildMipMap();
    UploadTexture(false);
}

// For callers that filled the mip levels themselves: a rebuild would overwrite their work.
void Texture2D::UpdateImageDataDontTouchMipmap()
{
    UploadTexture(false);
}
