// The synchronous upload of 2D textures: device-ready copies for sizes the device cannot take, mip
// skipping for the master texture limit and the device's maximum size, crunch decompression, and
// the id map and sampler settings kept up to date.

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Textures/CrunchTranscoding.h"
#include "Textures/Texture2D.h"

#include <algorithm>

namespace
{
// Crunched data needs its own path at several steps: UploadTexture2DData decompresses it,
// CreateScaledAndPaddedData writes no unscaled bytes for it, and UploadTexture accepts it with an
// image size of 0.
bool IsCrunched(TextureFormat format)
{
    return format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched;
}
}  // namespace

// Moves data past the skipped levels and updates size, sides and mip count in place, so the caller
// uploads what remains. With 2048x2048, 12 mips, a master limit of 1 and a maximum of 512, the
// first loop goes to 1024, the second to 512, and 10 mips are left. Returns false when the last
// level is still too large.
bool SkipMipLevelsForUpload(const uint8_t*& data, uint64_t& dataSize, int& width, int& height, int& mipCount,
                            TextureFormat format, int masterTextureLimit, int maxTextureSize)
{
    // At least one level has to remain, and a negative limit counts as 0. The loop below then
    // lowers it: for 32x16 with a limit of 3, the height would be 2 and then 4, so the limit ends
    // at 1, giving 16x8.
    int limit = std::min(masterTextureLimit, mipCount - 1);
    limit = std::max(limit, 0);
    // The limit never makes a side smaller than 8.
    while (limit > 0 && ((width >> limit) < 8 || (height >> limit) < 8))
        --limit;
    int skipped = 0;
    // The byte count must be taken before the sides are halved, as it belongs to the level being
    // left behind. The size is unsigned, so it is held at 0 and does not wrap around.
    auto skipOne = [&]() {
        const uint64_t bytes = CalculateImageSize(width, height, format);
        data += bytes;
        dataSize = dataSize >= bytes ? dataSize - bytes : 0;
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        ++skipped;
    };
    while (skipped < limit)
        skipOne();
    // The device's maximum is a hard bound, so the minimum side of 8 does not apply here. The last
    // level is never skipped.
    while (skipped < mipCount - 1 && (width > maxTextureSize || height > maxTextureSize))
        skipOne();
    mipCount -= skipped;
    return width <= maxTextureSize && height <= maxTextureSize;
}

// Returns false when there is no device or when crunched data is absent or fails to decompress.
// Uploading the substitute pixel still counts as true.
bool UploadTexture2DData(const Texture2DUploadParams& params)
{
    if (params.device == nullptr)
        return false;
    const uint8_t* data = params.data;
    uint64_t dataSize = params.dataSize;
    TextureFormat format = params.format;
    uint32_t flags = params.uploadFlags;
    uint8_t* decrunched = nullptr;
    if (IsCrunched(format))
    {
        if (data == nullptr)
            return false;
        uint32_t byteCount = static_cast<uint32_t>(dataSize);
        decrunched = DecrunchTextureData(data, byteCount, format, params.mipCount, params.width, params.height, 1,
                                         kMemTempAlloc);
        if (decrunched == nullptr)
        {
            ErrorString(Format("Failed to decompress Crunch texture data (size %dx%d format %d mips %d)", params.width,
                               params.height, params.format, params.mipCount));
            return false;
        }
        data = decrunched;
        dataSize = byteCount;
        // The decompressed buffer is freed at the end of this function, so the device must not be
        // told that it can go without its own copy.
        flags &= ~static_cast<uint32_t>(kUploadTextureDontCopyData);
    }

    int width = params.width;
    int height = params.height;
    int mipCount = params.mipCount;
    // Has to follow the decompression, because levels are skipped by byte offsets and a crunched
    // stream has none to step over.
    const bool fits = SkipMipLevelsForUpload(data, dataSize, width, height, mipCount, format, params.masterTextureLimit,
                                             GetGraphicsCapabilities().maxTextureSize);
    if (!fits)
    {
        // Too large even at its smallest mip: a 1x1 stand-in pixel.
        static const uint8_t kSubstitute[4] = {0xFF, 0x80, 0x80, 0xFF};
        // The flags may still contain kUploadTextureDontCopyData, so the pixel has static storage
        // and outlives the call.
        params.device->UploadTexture2D(params.texture, kTexDim2D, kSubstitute, 4, 1, 1, kTexFormatARGB32, 1, flags,
                                       params.usageMode, params.colorSpace);
    }
    else
        params.device->UploadTexture2D(params.texture, kTexDim2D, data, static_cast<int>(dataSize), width, height, format,
                                       mipCount, flags, params.usageMode, params.colorSpace);
    // Freed only after the upload has read it, and with the same memory label it was allocated
    // with.
    if (decrunched)
        QORVA_FREE(kMemTempAlloc, decrunched);
    return true;
}

// Creates a block at the size the GPU would use for this format, with as many images as the
// texture's own data. The mip count is worked out from the new sides, since they can differ from
// the data's. The pixels are filled in by CreateScaledAndPaddedData.
SharedTextureData* Texture2D::AllocateScaledOrPaddedData(TextureFormat format)
{
    const bool mipmapped = HasMipMap();
    const int width = CalculateGPUTextureSize(m_DataWidth, mipmapped, format);
    const int height = CalculateGPUTextureSize(m_DataHeight, mipmapped, format);
    const size_t imageSize =
        mipmapped ? CalculateFullMipMapSize(width, height, format) : CalculateImageSize(width, height, format);
    const int mipCount = mipmapped ? CalculateMipMapCount3D(width, height, 1) : 1;
    const SharedTextureData* own = GetSharedData();
    return SharedTextureData::Create(kMemTexture, width, height, format, static_cast<int>(imageSize),
                                     own ? own->GetImageCount() : 0, mipCount, true, true);
}

// Yields the block for the main texture and the one for the unscaled texture. If the data can be
// used as it is, both are the texture's own block. In usage mode 6 main is an unscaled copy and
// unscaled is the own block; otherwise main is scaled and unscaled is a copy. The caller owns one
// reference to each and must release both. The texture must have data.
void Texture2D::CreateScaledAndPaddedData(SharedTextureData*& main, SharedTextureData*& unscaled)
{
    SharedTextureData* own = GetSharedData();
    const TextureFormat format = own->GetFormat();
    // A side of 1 counts as 2 for the block test only; the texel size below uses the real sides.
    int width = m_DataWidth == 1 ? 2 : m_DataWidth;
    int height = m_DataHeight == 1 ? 2 : m_DataHeight;
    const int block = GetTextureFormatBlockSize(format);
    if (width % block == 0 && height % block == 0 && (m_PowerOfTwo || IsNPOTAllowed()))
    {
        // One reference for each output, because UploadTexture releases main and unscaled
        // separately.
        own->AddRef();
        own->AddRef();
        main = unscaled = own;
        SetTexelSize(1.0f / std::max(m_DataWidth, 1), 1.0f / std::max(m_DataHeight, 1));
        return;
    }

    const bool padded = m_UsageMode == 6;
    main = nullptr;
    // Bilinear scaling produces single pixels, so compressed data is scaled into RGBA32. The
    // unscaled copy below keeps the original format.
    if (!padded)
        main = AllocateScaledOrPaddedData(IsCompressedTextureFormat(format) ? kTexFormatRGBA32 : format);
    unscaled = AllocateScaledOrPaddedData(format);
    if (own->GetImageSize() != 0)
    {
        for (int image = 0; image < own->GetImageCount(); ++image)
        {
            for (int mip = 0; mip < m_MipCount; ++mip)
            {
                if (main)
                {
                    ImageReference target;
                    if (main->GetImageReference(&target, image, mip))
                        own->ExtractImage(&target, ImageReference::kBlitBilinear, true, image);
                }
                if (IsCrunched(format))
                {
                    // Crunched bytes are a compressed stream, not blocks: they cannot be padded
                    // here (their copy has no size), and the upload transcodes them itself.
                }
                else if (IsCompressedTextureFormat(format))
                {
                    // ExtractCompressedImage takes a bare address, so the level's offset is worked
                    // out here. In an 8x8 DXT1 image mip 0 takes 32 bytes, so mip 1 starts at byte
                    // 32.
                    const int mipWidth = std::max(unscaled->GetWidth() >> mip, 1);
                    const int mipHeight = std::max(unscaled->GetHeight() >> mip, 1);
                    uint8_t* start = unscaled->GetImageData(image) +
                                     CalculateImageMipMapSize(unscaled->GetWidth(), unscaled->GetHeight(), format, mip);
                    own->ExtractCompressedImage(start, mipWidth, mipHeight, image);
                }
                else
                {
                    ImageReference target;
                    if (unscaled->GetImageReference(&target, image, mip))
                        own->ExtractImage(&target, ImageReference::kBlitCopy, true, image);
                }
            }
        }
    }
    if (padded)
    {
        // The order matters: main has to take over the copy before unscaled is pointed at the own
        // block, or the copy would be lost. The extra reference balances the caller's release.
        main = unscaled;
        own->AddRef();
        unscaled = own;
    }
}

// Uploads the main texture, and a second, unscaled one when the data size differs from the GPU
// size. Each upload is followed by its id map entry and sampler settings. The CPU data is dropped
// last, as both uploads may read from it.
void Texture2D::UploadTexture(bool forceReupload)
{
    SharedTextureData* own = GetSharedData();
    if (own == nullptr)
    {
        ErrorStringObject("No texture data available to upload", this);
        return;
    }
    if (own->GetWidth() == 0 || own->GetHeight() == 0 || !own->HasData())
        return;
    // A block that declares no images (or images of no bytes, crunched data aside) holds only its
    // slack: there are no pixels to upload, and copies sized from its sides would be made of nothing.
    if (own->GetImageCount() == 0 || (own->GetImageSize() == 0 && !IsCrunched(own->GetFormat())))
        return;
    if (m_TextureDimension != kTexDim2D && m_TextureDimension != kTexDimCUBE)
        m_TextureDimension = kTexDim2D;

    SharedTextureData* main = nullptr;
    SharedTextureData* unscaled = nullptr;
    CreateScaledAndPaddedData(main, unscaled);

    // In this mode the GPU size follows the block just made. It has to be set before the mip count
    // below and the size comparison further down, which both read it.
    if (m_UsageMode == 6)
    {
        m_GPUWidth = main->GetWidth();
        m_GPUHeight = main->GetHeight();
        SetTexelSize(1.0f / m_GPUWidth, 1.0f / m_GPUHeight);
    }
    const int mipCount = HasMipMap() ? CalculateMipMapCount3D(m_GPUWidth, m_GPUHeight, 1) : 1;
    uint32_t flags = kUploadTextureDontCopyData;
    // The first upload always creates the device texture; later ones do so only when forced.
    if (forceReupload || !m_IsUploaded)
        flags |= kUploadTextureCreate;
    if (m_InitFlags & kAutoGenMipmaps)
        flags |= kUploadTextureAutoGenMips;
    if (m_IsReadable)
        flags |= kUploadTextureReadable;
    const TextureColorSpace colorSpace = GetActiveTextureColorSpace();
    GfxDevice* device = GetThreadOrMainGfxDevice();

    Texture2DUploadParams params = {m_TexID,
                                    main->GetData(),
                                    static_cast<uint64_t>(main->GetImageSize()),
                                    main->GetWidth(),
                                    main->GetHeight(),
                                    mipCount,
                                    main->GetFormat(),
                                    flags,
                                    m_UsageMode,
                                    colorSpace,
                                    GetMasterTextureLimit(),
                                    device};
    UploadTexture2DData(params);
    TextureIDMapInsert(m_TexID, this);
    m_TextureSettings.Apply(m_TexID, GetDimension(), main->GetMipCount() > 1, colorSpace, GetShadowSamplingMode(),
                            !IsPowerOfTwo(main->GetWidth()) || !IsPowerOfTwo(main->GetHeight()));
    m_IsUploaded = true;
    // The block was uploaded with kUploadTextureDontCopyData, so its reference is handed to the
    // device to drop when there is one. main must not be used after this.
    if (GfxDevice* current = GetGfxDevice())
        current->ReleaseSharedTextureData(main);
    else
        main->Release();

    // Data of 100x60 for a GPU size of 128x64 needs the second upload, while equal sizes only give
    // the reference back. own stays valid here through the texture's own reference.
    if ((own->GetWidth() == m_GPUWidth && own->GetHeight() == m_GPUHeight) || m_UsageMode == 6)
        unscaled->Release();
    else
    {
        uint32_t unscaledFlags = (forceReupload || !m_UnscaledTextureUploaded) ? 3u : 1u;
        if (m_InitFlags & kAutoGenMipmaps)
            unscaledFlags |= kUploadTextureAutoGenMips;
        // Set after the flags are chosen, since they depend on whether an unscaled upload has
        // happened before.
        m_UnscaledTextureUploaded = true;
        Texture2DUploadParams second = params;
        second.texture = m_UnscaledTexID;
        second.data = unscaled->GetData();
        second.dataSize = static_cast<uint64_t>(unscaled->GetImageSize());
        second.width = unscaled->GetWidth();
        second.height = unscaled->GetHeight();
        second.format = unscaled->GetFormat();
        second.uploadFlags = unscaledFlags;
        UploadTexture2DData(second);
        TextureIDMapInsert(m_UnscaledTexID, this);
        m_TextureSettings.Apply(m_UnscaledTexID, GetDimension(), unscaled->GetMipCount() > 1, colorSpace,
                                GetShadowSamplingMode(),
                                !IsPowerOfTwo(unscaled->GetWidth()) || !IsPowerOfTwo(unscaled->GetHeight()));
        if (GfxDevice* current = GetGfxDevice())
            current->ReleaseSharedTextureData(unscaled);
        else
            unscaled->Release();
    }
    if (device)
        device->SetTextureName(m_TexID, GetName());
    // A texture that is not readable keeps no CPU copy after the upload, so the listener below
    // cannot count on finding its pixels.
    if (!m_IsReadable)
        ReleaseTextureData();
    if (s_UploadListener)
        s_UploadListener(*this);
}

// Applies changed sampler settings without uploading pixels again. The filter is resolved for the
// format first, so that both Apply calls use the result.
void Texture2D::ApplySettings()
{
    m_TextureSettings.ResolveFilterForFormat(GetTextureFormat());
    const TextureColorSpace colorSpace = GetActiveTextureColorSpace();
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipMap(), colorSpace, GetShadowSamplingMode(), !m_PowerOfTwo);
    // The unscaled texture has settings to update only once UploadTexture has made its second
    // upload.
    if (m_UnscaledTextureUploaded)
        m_TextureSettings.Apply(m_UnscaledTexID, GetDimension(), HasMipMap(), colorSpace, GetShadowSamplingMode(),
                                !m_PowerOfTwo);
}
