#pragma once
// SparseTexture: a large 2D texture whose memory the device manages in tiles. No texel data is kept
// on the CPU; scripts create it with a size, format and mip count, learn the tile size the device
// chose, and upload or release single tiles of single mip levels. Serialized as "SparseTexture"
// (sizes, mip count, format, colour space, settings; no tiles), it is not on the device until
// InitTexture runs.

#include "Math/Color.h"
#include "Textures/Texture.h"
#include "GfxDevice/Formats/TextureFormat.h"

class SparseTexture : public Texture
{
    DECLARE_OBJECT_CLASS(SparseTexture, Texture)
public:
    SparseTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SparseTexture() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void MainThreadCleanup() override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetTextureLayerCount() const override { return 1; }
    TextureDimension GetDimension() const override { return kTexDim2D; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override {}
    bool ExtractImageImpl(ImageReference*, ImageReference::BlitMode, bool, int) const override { return false; }

    // A mip count of -1 asks for the full chain; other counts are clamped to 1..full.
    bool InitTexture(int width, int height, TextureFormat format, int mipCount, bool linear);
    // Raw bytes in the texture format; null data releases the tile.
    void UploadTile(int tileX, int tileY, int mip, const uint8_t* data, int size);
    // 32-bit colours converted to the format; null colours release the tile.
    void UploadTileColor32(int tileX, int tileY, int mip, const ColorRGBA32* colors, int count);
    void GetUploadTileSize(int mip, int* width, int* height) const;
    bool TileUploadErrorCheck(int tileX, int tileY, int mip) const;

    bool IsInitialized() const { return m_Initialized; }
    int GetTileWidth() const { return m_TileWidth; }
    int GetTileHeight() const { return m_TileHeight; }
    TextureFormat GetTextureFormat() const { return m_Format; }

private:
    void DeleteGfxTexture();

    int32_t m_Width;
    int32_t m_Height;
    int32_t m_TileWidth;
    int32_t m_TileHeight;
    TextureFormat m_Format;
    bool m_Initialized;
};

template<class TransferFunction>
void SparseTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_MipCount, "m_MipCount");
    transfer.Transfer(m_Format, "m_Format");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
}
