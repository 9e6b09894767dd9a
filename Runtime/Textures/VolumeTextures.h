#pragma once
// The two textures that keep several slices in one CPU block and upload it in one call:
// Texture2DArray (equally sized 2D slices, each with its mip chain, slice after slice; serialized as
// "Texture2DArray") and Texture3D (a volume with an optional 3D mip chain, level after level;
// serialized as "Texture3D", version 2).

#include "Math/Color.h"
#include "Textures/Texture.h"

#include "GfxDevice/Formats/TextureFormat.h"

// A block of texture bytes under the label "Texture", 32-byte aligned.
struct TextureBytes
{
    uint8_t* data = nullptr;
    uint32_t size = 0;

    bool Allocate(uint64_t bytes, uint64_t spare, int fill);
    void Free();
};

// What the two share: the CPU block with its size and format, the upload state that follows it to
// the device and back, and the device's texture released at the object's end.
class VolumeTexture : public Texture
{
public:
    VolumeTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~VolumeTexture() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    int64_t GetRuntimeMemorySize() const override { return m_Bytes.size; }

    bool CanReuploadDataToGfxDevice() const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetTextureLayerCount() const override { return m_Depth; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    bool ExtractImageImpl(ImageReference* image, ImageReference::BlitMode mode, bool useMipLevel, int imageIndex) const override;

    void Apply(bool updateMipmaps);
    virtual void RebuildMipMap() = 0;
    virtual void UploadTexture(bool create) = 0;

    TextureFormat GetTextureFormat() const { return m_Format; }
    int GetDepth() const { return m_Depth; }
    bool GetIsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    void SetMadeUnreadable() { m_IsReadable = false; m_MadeUnreadable = true; }
    bool GetIsUploaded() const { return m_IsUploaded; }
    const uint8_t* GetData() const { return m_Bytes.data; }
    uint32_t GetDataSize() const { return m_Bytes.size; }

protected:
    void DeleteGfxTexture();
    // At the object's end: the device forgets the id even when nothing was uploaded, since a
    // filter or wrap setting alone already made the device's record of it.
    void ReleaseGfxTexture();

    int32_t m_Width;
    int32_t m_Height;
    int32_t m_Depth;
    TextureFormat m_Format;
    TextureBytes m_Bytes;
    bool m_IsUploaded;
    bool m_IsReadable;
    bool m_MadeUnreadable;
};

class Texture2DArray : public VolumeTexture
{
    DECLARE_OBJECT_CLASS(Texture2DArray, VolumeTexture)
public:
    Texture2DArray(MemLabelIdentifier label, ObjectCreationMode mode);

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    TextureDimension GetDimension() const override { return kTexDim2DArray; }

    bool InitTexture(int width, int height, int depth, TextureFormat format, bool mipMap);
    bool GetPixels(int count, ColorRGBAf* colors, int element, int mip) const;
    bool GetPixels32(int count, ColorRGBA32* colors, int element, int mip) const;
    bool SetPixels(int count, const ColorRGBAf* colors, int element, int mip);
    bool SetPixels32(int count, const ColorRGBA32* colors, int element, int mip);
    void RebuildMipMap() override;
    void UploadTexture(bool create) override;

    uint32_t GetSliceSize() const { return m_SliceSize; }

private:
    bool CheckElementAndMip(int count, const void* colors, int element, int mip) const;
    uint8_t* SliceImage(int element, int mip) const;
    // The read checks of serialized bytes; false (after one error) drops them.
    bool CheckReadData(uint32_t byteCount) const;

    uint32_t m_SliceSize;
};

class Texture3D : public VolumeTexture
{
    DECLARE_OBJECT_CLASS(Texture3D, VolumeTexture)
public:
    Texture3D(MemLabelIdentifier label, ObjectCreationMode mode);

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    TextureDimension GetDimension() const override { return kTexDim3D; }

    bool InitTexture(int width, int height, int depth, TextureFormat format, bool mipMap);
    bool GetPixels(ColorRGBAf* colors, int mip) const;
    bool GetPixels32(ColorRGBA32* colors, int mip) const;
    bool SetPixels(int count, const ColorRGBAf* colors, int mip);
    bool SetPixels32(int count, const ColorRGBA32* colors, int mip);
    void RebuildMipMap() override;
    // Frees the block after the upload when the texture is not readable.
    void UploadTexture(bool create) override;
    // Byte offset of mip level m (the levels before it, each texel count × bytes per pixel).
    uint64_t CalculateVolumeMipOffset(int mip) const;

private:
    bool CheckPixelAccess(const void* colors, int count, bool writing, int mip) const;
    bool CheckReadData(int mipCount, uint32_t byteCount) const;
};

template<class TransferFunction>
void Texture2DArray::Transfer(TransferFunction& transfer)
{
    const int kSizeFlag = 16;
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width", kSizeFlag);
    transfer.Transfer(m_Height, "m_Height", kSizeFlag);
    transfer.Transfer(m_Depth, "m_Depth", kSizeFlag);
    transfer.Transfer(m_Format, "m_Format");
    transfer.Transfer(m_MipCount, "m_MipCount", kSizeFlag);
    uint32_t dataSize = m_Bytes.size;
    transfer.Transfer(dataSize, "m_DataSize", kSizeFlag);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();
    unsigned count = transfer.IsReading() ? 0u : m_Bytes.size;
    transfer.TransferTypeless(&count, "image data", kMetaHidden);
    if (!transfer.IsReading())
    {
        transfer.TransferTypelessData(count, m_Bytes.data);
        return;
    }
    DeleteGfxTexture();
    m_Bytes.Free();
    m_SliceSize = 0;
    if (CheckReadData(count) && count > 0 && m_Bytes.Allocate(count, 0, -1))
        m_SliceSize = m_Depth > 0 ? count / static_cast<uint32_t>(m_Depth) : 0;
    if (m_Width > 0 && m_Height > 0)
        SetTexelSize(1.0f / m_Width, 1.0f / m_Height);
    transfer.TransferTypelessData(count, m_Bytes.data);
}

template<class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    const int kSizeFlag = 16;
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Width, "m_Width", kSizeFlag);
    transfer.Transfer(m_Height, "m_Height", kSizeFlag);
    transfer.Transfer(m_Depth, "m_Depth", kSizeFlag);
    transfer.Transfer(m_Format, "m_Format");
    if (transfer.IsOldVersion(1))
    {
        bool mipMap = false;
        transfer.Transfer(mipMap, "m_MipMap");
        m_MipCount = mipMap ? CalculateMipMapCount3D(m_Width, m_Height, m_Depth) : 1;
    }
    else
        transfer.Transfer(m_MipCount, "m_MipCount", kSizeFlag);
    transfer.Align();
    uint32_t dataSize = m_Bytes.size;
    transfer.Transfer(dataSize, "m_DataSize", kSizeFlag);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();
    unsigned count = transfer.IsReading() ? 0u : m_Bytes.size;
    transfer.TransferTypeless(&count, "image data", kMetaHidden);
    if (!transfer.IsReading())
    {
        transfer.TransferTypelessData(count, m_Bytes.data);
        return;
    }
    DeleteGfxTexture();
    m_Bytes.Free();
    if (CheckReadData(m_MipCount, count) && count > 0)
        m_Bytes.Allocate(count, static_cast<uint64_t>(GetBytesFromTextureFormat(m_Format)), -1);
    if (m_Width > 0 && m_Height > 0)
        SetTexelSize(1.0f / m_Width, 1.0f / m_Height);
    transfer.TransferTypelessData(count, m_Bytes.data);
}
