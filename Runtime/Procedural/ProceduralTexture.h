#pragma once
// ProceduralTexture (class 186): one output of a procedural material. Its image is either a
// finished kit output that the processing system integrates or pixels baked into the asset file;
// it keeps one 2D device texture under its texture id, rebinds itself into its material after a
// clone, and answers pixel reads for readable materials.

#include "Procedural/ProceduralTypes.h"
#include "Textures/Texture.h"

class ProceduralMaterial;

// Width, height, mip levels and format of baked pixels ("TextureParameters").
struct ProceduralTextureParameters
{
    DECLARE_SERIALIZE(TextureParameters)
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipLevels = 0;
    int32_t textureFormat = 62;
};

template<class TransferFunction>
void ProceduralTextureParameters::Transfer(TransferFunction& transfer)
{
    TRANSFER(width);
    TRANSFER(height);
    TRANSFER(mipLevels);
    TRANSFER(textureFormat);
}

// Upload states of a procedural texture.
enum ProceduralUploadState
{
    kProceduralUploadNothing = 0,
    kProceduralUploadPlaceholder = 1,
    kProceduralUploadBaked = 3,
    kProceduralUploadGenerated = 4
};

// State flags of a procedural texture's record.
enum
{
    kProceduralTextureOnDevice = 0x2,
    kProceduralTextureRebindPending = 0x4,
    kProceduralTextureRecordFlag = 0x8
};

class ProceduralTexture : public Texture
{
    DECLARE_OBJECT_CLASS(ProceduralTexture, Texture)
public:
    ProceduralTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ProceduralTexture() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    bool IsUnscaledTextureUploaded() const override { return false; }
    bool HasMipMap() const override { return m_UploadedMipCount != 1; }
    int GetMipmapCount() const override { return m_UploadedMipCount; }
    int GetDataWidth() const override { return m_UploadedWidth; }
    int GetDataHeight() const override { return m_UploadedHeight; }
    TextureDimension GetDimension() const override { return kTexDim2D; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    bool ExtractImageImpl(ImageReference* image, ImageReference::BlitMode mode, bool useMipLevel, int imageIndex) const override;

    // One finished kit output (its mip count 0 becomes the full chain and is written back).
    void UploadSubstanceTexture(SubstanceOutputData& output);
    void UploadBakedData();
    void UploadPlaceholder();
    static ProceduralTexture* CloneForMaterial(ProceduralTexture& source, ProceduralMaterial* owner);
    void RebindToOwner();
    // The baked pixels as 32-bit RGBA, width × height of them; false with a warning when the
    // texture is not RAW or its material not readable.
    bool GetPixels32(ColorRGBA32* destination, size_t count) const;
    void ResetUploadedSize();
    void SetOwner(ProceduralMaterial* material);
    ProceduralMaterial* GetOwner() const { return m_Owner; }
    bool HasBeenGenerated() const { return m_Record.uploadState == kProceduralUploadGenerated; }
    int GetProceduralOutputType() const { return m_Record.type; }
    int GetUploadedFormat() const { return m_UploadedFormat; }

    ProceduralTextureOutputRecord& GetRecord() { return m_Record; }
    const ProceduralTextureOutputRecord& GetRecord() const { return m_Record; }
    const std::vector<uint8_t>& GetBakedData() const { return m_BakedData; }
    std::vector<uint8_t>& GetBakedData() { return m_BakedData; }
    ProceduralTextureParameters& GetBakedParameters() { return m_BakedParameters; }
    void SetSubstanceMaterialID(int instanceID) { m_SubstanceMaterial = PPtr<ProceduralMaterial>::FromInstanceID(instanceID); }
    PPtr<ProceduralMaterial> GetSubstanceMaterial() const { return m_SubstanceMaterial; }
    TextureID GetSourceTextureID() const { return m_SourceTextureID; }

    // The format the kit is asked for, from "Format" and the usage mode.
    void ComputeGeneratedFormat();

private:
    void DeleteDeviceTexture();

    PPtr<ProceduralMaterial> m_SubstanceMaterial;
    ProceduralMaterial* m_Owner = nullptr;
    int32_t m_UploadedWidth = 0;
    int32_t m_UploadedHeight = 0;
    int32_t m_UploadedMipCount = 0;
    int32_t m_UploadedFormat = 62;
    std::vector<uint8_t> m_BakedData;
    ProceduralTextureParameters m_BakedParameters;
    TextureID m_SourceTextureID = 0;
    ProceduralTextureOutputRecord m_Record;
    int32_t m_LastUsageMode = 0;
};

template<class TransferFunction>
void ProceduralTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_SubstanceMaterial);
    transfer.Transfer(m_Record.substanceTextureUID, "m_SubstanceTextureUID");
    transfer.Transfer(m_Record.type, "Type");
    transfer.Transfer(m_Record.alphaSource, "AlphaSource");
    transfer.Transfer(m_Record.alphaSourceUID, "m_AlphaSourceUID");
    transfer.Transfer(m_Record.alphaSourceIsGrayscale, "AlphaSourceIsGrayscale");
    transfer.Transfer(m_Record.alphaSourceIsInverted, "m_AlphaSourceIsInverted");
    transfer.Align();
    transfer.Transfer(m_Record.mipmaps, "m_Mipmaps");
    transfer.Transfer(m_Record.format, "Format");
    if (m_Record.format < 0 || m_Record.format > 3)
        m_Record.format = 0;
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_BakedData, "m_BakedData");
    transfer.Align();
    transfer.Transfer(m_BakedParameters, "m_BakedParameters");
    transfer.Transfer(m_UsageMode, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
}
