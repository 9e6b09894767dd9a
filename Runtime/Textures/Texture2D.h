#pragma once
// Texture2D: an image (or several same-sized images) with its mip chain, kept on the CPU in a shared
// block and uploaded to the graphics device. Serialized as "Texture2D", version 2.

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Color.h"
#include "Serialization/StreamingInfo.h"
#include "Textures/SharedTextureData.h"
#include "Textures/Texture.h"

#include <type_traits>

class GfxDevice;
struct FileTextureUploadInstruction;

// The arguments of one 2D upload.
struct Texture2DUploadParams
{
    TextureID texture;
    const uint8_t* data;
    uint64_t dataSize;  // one image with its mips
    int width;
    int height;
    int mipCount;
    TextureFormat format;
    uint32_t uploadFlags;
    TextureUsageMode usageMode;
    TextureColorSpace colorSpace;
    int masterTextureLimit;
    GfxDevice* device;
};

enum TextureUploadFlags
{
    kUploadTextureDontCopyData = 1,  // the source stays valid until the device has used it
    kUploadTextureCreate = 2,        // create the device texture (first or forced upload)
    kUploadTextureAutoGenMips = 4,   // the device generates the mip chain
    kUploadTextureReadable = 16      // the texture keeps its CPU copy
};

// Uploads one image set within the master texture limit and the device's size limit.
bool UploadTexture2DData(const Texture2DUploadParams& params);
// Drops top mips for the master texture limit (never below a side of 8) and the device's maximum
// size. Moves the data pointer and the size; true when the result fits the device.
bool SkipMipLevelsForUpload(const uint8_t*& data, uint64_t& dataSize, int& width, int& height, int& mipCount,
                            TextureFormat format, int masterTextureLimit, int maxTextureSize);

// The device size of one side of a texture.
int CalculateGPUTextureSize(int size, bool mipmapped, TextureFormat format);

class Texture2D : public Texture
{
    DECLARE_OBJECT_CLASS(Texture2D, Texture)
public:
    enum EInitFlags
    {
        kNoMipmap = 0,
        kMipmapMask = 1,
        kAutoGenMipmaps = 2,
        kDontFillData = 4,
        kKeepGfxTexture = 8,
        kNativeTexture = 16
    };

    Texture2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Texture2D() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    void Reset() override;
    int64_t GetRuntimeMemorySize() const override { return sizeof(Texture2D); }

    // --- Texture ---
    void ApplySettings() override;
    TextureID GetUnscaledTextureID() const override { return m_UnscaledTextureUploaded ? m_UnscaledTexID : m_TexID; }
    int GetGPUWidth() const override { return m_GPUWidth; }
    int GetGPUHeight() const override { return m_GPUHeight; }
    bool IsUnscaledTextureUploaded() const override { return m_UnscaledTextureUploaded; }
    bool IsNPOTAllowed() const override;
    bool CanReuploadDataToGfxDevice() const override;
    int GetDataWidth() const override { return m_DataWidth; }
    int GetDataHeight() const override { return m_DataHeight; }
    TextureDimension GetDimension() const override { return m_TextureDimension; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    bool ExtractImageImpl(ImageReference* image, ImageReference::BlitMode mode, bool useMipLevel,
                          int imageIndex) const override;

    // --- Texture2D ---
    virtual void UploadTexture(bool forceReupload);
    // Fills the parts of an asynchronous upload that depend on the texture class.
    virtual void UpdateFileTextureUploadInstruction(FileTextureUploadInstruction* instruction);
    virtual AsyncFence GetAsyncFence() { return m_AsyncFence; }
    virtual TextureFormat GetDataFormat() const { return m_TextureFormat; }
    virtual bool InitTexture(int width, int height, TextureFormat format, int flags = kMipmapMask, int imageCount = 1,
                             int mipCount = -1, intptr_t nativeTexture = 0);
    virtual void UpdateImageData();
    virtual void UpdateImageDataDontTouchMipmap();
    virtual void RebuildMipMap();

    void InitTextureInternal(int width, int height, TextureFormat format, int imageSize, int flags, int imageCount,
                             int mipCount);
    void DeleteGfxTexture();
    void UnshareTextureData();
    SharedTextureData* AcquireSharedTextureData();
    SharedTextureData* GetSharedData() const { return static_cast<SharedTextureData*>(m_TexData); }
    // Drops the CPU block (the device keeps what it holds).
    void ReleaseTextureData();

    TextureFormat GetTextureFormat() const;
    int GetImageCount() const;
    int GetRawImageDataSize() const;
    uint8_t* GetImageData(int image = 0);
    uint8_t* GetWritableImageData(int image = 0);
    int CountDataMipmaps() const;
    bool IsMipChainEnabled() const { return (m_InitFlags & kMipmapMask) != 0 || HasMipMap(); }
    MemLabelIdentifier GetTextureDataMemoryLabel() const;
    int GetInitFlags() const { return m_InitFlags; }
    bool IsNativeTexture() const { return (m_InitFlags & kNativeTexture) != 0; }
    bool IsNonPowerOfTwo() const { return !m_PowerOfTwo; }
    void UpdatePOTStatus();
    bool GetIsUploaded() const { return m_IsUploaded; }
    bool GetIsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool GetIsUnreloadable() const { return m_IsUnreloadable; }
    void SetIsUnreloadable(bool unreloadable) { m_IsUnreloadable = unreloadable; }
    bool GetSecurityPolicyAllowAccess() const { return m_ReadAllowed; }
    void SetSecurityPolicyAllowAccess(bool allowed);
    static bool GetScreenReadAllowed() { return s_ScreenReadAllowed; }
    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    // Where the pixels lie in a resource file; a texture with a path writes no pixels of its own.
    void SetStreamData(const StreamingInfo& info) { m_StreamData = info; }
    // Loading thread: queues the asynchronous upload of pixels that lie in a resource file. False
    // without a stream path, without an upload manager, or when the stored sizes are not sound.
    bool CreateFileTextureUploadInstruction();
    // Main thread: returns once the queued upload (if any) is done.
    void WaitForAsyncUpload();
    // Told after every upload (the player reports its first one).
    typedef void (*UploadListener)(Texture2D& texture);
    static void SetUploadListener(UploadListener listener) { s_UploadListener = listener; }

    // --- upload steps ---
    void CreateScaledAndPaddedData(SharedTextureData*& main, SharedTextureData*& unscaled);
    SharedTextureData* AllocateScaledOrPaddedData(TextureFormat format);

    // --- pixel and editing interface ---
    bool GetImageReferenceInternal(ImageReference* image, int imageIndex, int mip) const;
    bool GetWriteImageReference(ImageReference* image, int imageIndex, int mip);
    void ExtractCompressedImageInternal(uint8_t* destination, int width, int height, int imageIndex) const;
    void ExtractMipLevel(SharedTextureData& destination, int imageIndex, int mip, bool keepCompressed, bool scale) const;
    bool CheckHasPixelData() const;

    ColorRGBAf GetPixel(int image, int x, int y) const;
    ColorRGBAf GetPixelBilinear(int image, float u, float v) const;
    bool GetPixels(int x, int y, int width, int height, int mip, ColorRGBAf* colors, int image = 0) const;
    bool GetPixels(int x, int y, int width, int height, int mip, ColorRGBA32* colors, int image = 0) const;
    bool GetPixels32(int mip, ColorRGBA32* colors, int arraySize) const;
    void SetPixel(int image, int x, int y, const ColorRGBAf& color);
    void SetPixels(int x, int y, int width, int height, int pixelCount, const ColorRGBAf* colors, int mip, int image = 0);
    void SetPixels32(int mip, const ColorRGBA32* colors, int arraySize);
    void SetPixels32(int x, int y, int width, int height, const ColorRGBA32* colors, int colorCount, int mip);
    bool LoadRawTextureData(const void* bytes, size_t count);
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    bool ResizeWithFormat(int width, int height, TextureFormat format, int flags);
    bool Resize(int width, int height);
    void ReadPixels(int image, int x, int y, int width, int height, int destinationX, int destinationY, bool flip,
                    bool recalculateMipMaps);
    static bool IsSupportedReadPixelsFormat(TextureFormat format);
    void Compress(bool highQuality);
    bool EncodeToPNG(dynamic_array<uint8_t>& output);
    bool EncodeToJPG(dynamic_array<uint8_t>& output, int quality);

protected:
    // Reading: true when the block was made with its sizes only because its bytes can only come
    // from the resource file named next; Transfer then gives it bytes once that file is known.
    template<class TransferFunction> bool TransferImageData(TransferFunction& transfer, int width, int height,
                                                            int imageSize, TextureFormat format, int mipCount,
                                                            int imageCount, bool swapBytes, uint64_t& streamLeft);
    // The read checks of a block that brings pixels; false (after one error) drops the data.
    // available: the bytes the file can still hold for the block (the stream's rest, the resource).
    bool CheckReadImageData(int width, int height, int imageSize, TextureFormat format, int mipCount, int imageCount,
                            uint64_t byteCount, uint64_t available = UINT64_MAX) const;
    // The same for a block that declares no image bytes (image size or image count 0) but still gets
    // its slack: its sides and counts must be those of a texture, as the upload works from them.
    bool CheckReadEmptyImageData(int width, int height, int imageSize, TextureFormat format, int mipCount,
                                 int imageCount) const;
    // Gives the block made by TransferImageData its bytes when the stream's rest and the resource
    // file of m_StreamData can hold them; otherwise drops it with the read error.
    void AllocateBlockHeldByResource(uint64_t streamLeft);
    bool EncodeImage(dynamic_array<uint8_t>& output, bool png, int quality);

    TextureDimension m_TextureDimension;
    int32_t m_DataWidth;
    int32_t m_DataHeight;
    TextureFormat m_TextureFormat;
    int32_t m_GPUWidth;
    int32_t m_GPUHeight;
    int32_t m_InitFlags;
    bool m_PowerOfTwo;
    bool m_IsUploaded;
    bool m_UnscaledTextureUploaded;
    bool m_IsReadable;
    bool m_ReadAllowed;
    bool m_IsUnreloadable;
    TextureID m_UnscaledTexID;
    StreamingInfo m_StreamData;
    AsyncFence m_AsyncFence;
    bool m_StreamSizesRefused = false;  // the stored sizes of streamed pixels were refused (said once)

    static bool s_ScreenReadAllowed;
    static UploadListener s_UploadListener;
};

// Whether a transfer pass reads data stored in the other byte order.
template<class TransferFunction>
inline bool TransferReadsSwappedBytes(TransferFunction& transfer)
{
    if constexpr (std::is_same<TransferFunction, StreamedBinaryRead<true> >::value)
        return true;
    else
        return transfer.IsReading() && transfer.ConvertEndianess();
}

// The bytes a reading pass can still give from its current position to the end of the object;
// the largest value for a pass that does not read through a cached reader.
template<class TransferFunction>
uint64_t BytesLeftInReadPass(TransferFunction& transfer)
{
    if constexpr (requires { transfer.GetCachedReader().GetMaximumPosition(); })
    {
        const auto& cache = transfer.GetCachedReader();
        const size_t position = cache.GetPosition();
        return cache.GetMaximumPosition() > position ? cache.GetMaximumPosition() - position : 0;
    }
    else
        return UINT64_MAX;
}

// Swaps the pixel words of the formats whose texels are 16- or 32-bit values.
void SwapTextureDataBytes(uint8_t* data, size_t byteCount, TextureFormat format);

template<class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    const int kHideInEditor = 0x10;
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    UnshareTextureData();

    SharedTextureData* data = GetSharedData();
    int32_t width = data ? data->GetWidth() : 0;
    int32_t height = data ? data->GetHeight() : 0;
    int32_t imageSize = data ? data->GetImageSize() : 0;
    TextureFormat format = data ? data->GetFormat() : 0;
    int32_t mipCount = data ? data->GetMipCount() : 1;
    int32_t imageCount = data ? data->GetImageCount() : 0;
    if (transfer.IsReading())
    {
        width = height = imageSize = format = imageCount = 0;
        mipCount = 1;
    }

    transfer.Transfer(width, "m_Width", kHideInEditor);
    transfer.Transfer(height, "m_Height", kHideInEditor);
    transfer.Transfer(imageSize, "m_CompleteImageSize", kHideInEditor);
    transfer.Transfer(format, "m_TextureFormat", kMetaHidden);
    if (transfer.IsOldVersion(1))
    {
        bool mipMap = false;
        transfer.Transfer(mipMap, "m_MipMap", kHideInEditor);
        mipCount = mipMap ? CalculateMipMapCount3D(CalculateGPUTextureSize(width, true, format),
                                                   CalculateGPUTextureSize(height, true, format), 1)
                          : 1;
    }
    else
        transfer.Transfer(mipCount, "m_MipCount", kHideInEditor);
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Transfer(m_ReadAllowed, "m_ReadAllowed", kHideInEditor);
    transfer.Align();
    transfer.Transfer(imageCount, "m_ImageCount", kHideInEditor);
    transfer.Transfer(m_TextureDimension, "m_TextureDimension", kMetaHidden);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_UsageMode, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");

    uint64_t streamLeft = 0;
    const bool blockAwaitsBytes = TransferImageData(transfer, width, height, imageSize, format, mipCount, imageCount,
                                                    TransferReadsSwappedBytes(transfer), streamLeft);
    transfer.TransferResourceImage(kStreamingResourceImage, "m_StreamData", m_StreamData, nullptr, 0);
    if (blockAwaitsBytes)
        AllocateBlockHeldByResource(streamLeft);
}

template<class TransferFunction>
bool Texture2D::TransferImageData(TransferFunction& transfer, int width, int height, int imageSize,
                                  TextureFormat format, int mipCount, int imageCount, bool swapBytes,
                                  uint64_t& streamLeft)
{
    SharedTextureData* data = GetSharedData();
    unsigned byteCount = 0;
    if (!transfer.IsReading() && data != nullptr && data->HasData() && m_StreamData.path.empty())
        byteCount = static_cast<unsigned>(static_cast<uint32_t>(data->GetImageSize()) *
                                          static_cast<uint32_t>(data->GetImageCount()));
    transfer.TransferTypeless(&byteCount, "image data", kMetaHidden);

    if (!transfer.IsReading())
    {
        transfer.TransferTypelessData(byteCount, byteCount != 0 ? data->GetData() : nullptr);
        return false;
    }
    streamLeft = BytesLeftInReadPass(transfer);

    m_DataWidth = width;
    m_DataHeight = height;
    m_TextureFormat = format;
    m_GPUWidth = CalculateGPUTextureSize(width, mipCount > 1, format);
    m_GPUHeight = CalculateGPUTextureSize(height, mipCount > 1, format);
    m_MipCount = mipCount;
    ReleaseTextureData();
    DeleteGfxTexture();

    // Only a block whose sizes are sound gets bytes; anything else is dropped with one error. The
    // block must also fit in what the file can still hold: the pixels that follow in the stream, or
    // the resource file. A block of 2 GB declared by a small file is refused before it is allocated.
    const bool allocate = byteCount > 0 || m_IsReadable || (transfer.GetFlags() & kTransferBuiltinResources) != 0;
    const bool empty = byteCount == 0 && (imageSize == 0 || imageCount == 0);
    bool awaitsBytes = false;
    if (!allocate || empty)
    {
        // Without allocate the block keeps its sizes and has no bytes: they lie in the resource file.
        // An empty block gets its slack only, and only with a texture's sides.
        if (!allocate || CheckReadEmptyImageData(width, height, imageSize, format, mipCount, imageCount))
            m_TexData = SharedTextureData::Create(GetTextureDataMemoryLabel(), width, height, format, imageSize,
                                                  imageCount, mipCount, true, allocate);
    }
    else if (byteCount == 0)
    {
        // No pixels in the stream: only the resource file, named after them, can hold the block.
        // The block gets its sizes now and its bytes once that file is known.
        if (CheckReadImageData(width, height, imageSize, format, mipCount, imageCount, 0))
        {
            m_TexData = SharedTextureData::Create(GetTextureDataMemoryLabel(), width, height, format, imageSize,
                                                  imageCount, mipCount, true, false);
            awaitsBytes = true;
        }
    }
    else if (CheckReadImageData(width, height, imageSize, format, mipCount, imageCount, byteCount, streamLeft))
        m_TexData = SharedTextureData::Create(GetTextureDataMemoryLabel(), width, height, format, imageSize, imageCount,
                                              mipCount, true, true);
    SetTexelSize(m_GPUWidth > 0 ? 1.0f / m_GPUWidth : 1.0f, m_GPUHeight > 0 ? 1.0f / m_GPUHeight : 1.0f);
    UpdatePOTStatus();

    data = GetSharedData();
    uint8_t* target = data != nullptr && data->HasData() ? data->GetData() : nullptr;
    transfer.TransferTypelessData(byteCount, target);
    if (target != nullptr && swapBytes)
        SwapTextureDataBytes(target, byteCount, format);
    return awaitsBytes;
}
