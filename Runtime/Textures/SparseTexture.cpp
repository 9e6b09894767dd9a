/*
 * Manages a texture whose storage the device creates up front and whose pixels arrive tile by
 * tile. InitTexture validates the request, creates the device texture and learns the tile size
 * from it; uploads are refused before that. UploadTileColor32 converts colours to the texture's
 * format and hands them to UploadTile, which checks the size, derives the pitch and calls the
 * device. m_Initialized ties creation to deletion, so the several clean-up paths can each call
 * DeleteGfxTexture.
 */
#include "Textures/SparseTexture.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Math/ColorUtility.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/Formats/Image.h"

#include <algorithm>

IMPLEMENT_OBJECT_CLASS(SparseTexture, "SparseTexture", false, false)

SparseTexture::SparseTexture(MemLabelIdentifier label, ObjectCreationMode mode)
    : Texture(label, mode), m_Width(0), m_Height(0), m_TileWidth(1), m_TileHeight(1), m_Format(kTexFormatARGB32),
      m_Initialized(false)
{
}

SparseTexture::~SparseTexture() { DeleteGfxTexture(); }

void SparseTexture::DeleteGfxTexture()
{
    // The flag makes repeated calls harmless: MainThreadCleanup may delete the texture first, and
    // the destructor then finds nothing to do.
    if (!m_Initialized)
        return;
    if (GfxDevice* device = GetThreadOrMainGfxDevice())
        device->DeleteTexture(m_TexID);
    m_Initialized = false;
}

void SparseTexture::MainThreadCleanup()
{
    DeleteGfxTexture();
    Super::MainThreadCleanup();
}

// After this, TileUploadErrorCheck rejects uploads until InitTexture has run again.
void SparseTexture::UnloadFromGfxDevice(bool) { DeleteGfxTexture(); }

bool SparseTexture::InitTexture(int width, int height, TextureFormat format, int mipCount, bool linear)
{
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    // This has to come before the capability lookup below, which uses the format as an array
    // index.
    if (!IsValidTextureFormat(format))
    {
        ErrorString("Invalid texture format for SparseTexture");
        return false;
    }
    if (caps.sparseTextureTier == 0)
    {
        ErrorString("Sparse textures are not supported");
        return false;
    }
    if (width < 1 || width > 16384 || height < 1 || height > 16384)
    {
        ErrorString("SparseTexture has out of range width / height");
        return false;
    }
    if (!caps.supportsTextureFormat[format])
    {
        ErrorString("SparseTexture format is not supported on this platform");
        return false;
    }
    const int full = CalculateMipMapCount3D(width, height, 1);
    // A count of -1 asks for the full chain, and other values are held between 1 and that chain:
    // for 1024 x 512 the full chain is 11 levels, so 20 becomes 11 and 0 becomes 1.
    const int mips = std::min(std::max(mipCount == -1 ? full : mipCount, 1), full);
    m_Width = width;
    m_Height = height;
    m_MipCount = mips;
    m_Format = format;
    m_Initialized = true;
    SetStoredColorSpaceNoDirtyNoApply(linear ? 0 : 1);
    // The stored colour space reaches the device only when rendering in linear space; otherwise 0
    // is passed, whatever the linear argument was.
    const TextureColorSpace colorSpace = GetActiveColorSpace() == kLinearColorSpace ? GetStoredColorSpace() : 0;
    // Without a device the tile size stays 1 x 1, which keeps the tile arithmetic free of zero
    // divisors.
    SparseTextureInfo info = {1, 1};
    if (GfxDevice* device = GetGfxDevice())
        info = device->CreateSparseTexture(m_TexID, width, height, format, mips, colorSpace);
    TextureIDMapInsert(m_TexID, this);
    ApplySettings();
    m_TileWidth = info.tileWidth;
    m_TileHeight = info.tileHeight;
    return true;
}

void SparseTexture::GetUploadTileSize(int mip, int* width, int* height) const
{
    *width = std::min(std::max(m_Width >> mip, 1), m_TileWidth);
    *height = std::min(std::max(m_Height >> mip, 1), m_TileHeight);
}

// Despite the name, true means that the upload may go ahead. Missing device support returns false
// without a message, while the other refusals log an error.
bool SparseTexture::TileUploadErrorCheck(int tileX, int tileY, int mip) const
{
    if (GetGraphicsCapabilities().sparseTextureTier == 0)
        return false;
    if (!m_Initialized)
    {
        ErrorStringObject("Uploading sparse texture tile before the texture is initialized!", this);
        return false;
    }
    if (mip < 0 || mip >= m_MipCount)
    {
        ErrorStringObject("Invalid mip level for sparse texture tile upload", this);
        return false;
    }
    // The tile index range comes from the level-0 size on every level.
    const int tilesX = (m_Width + m_TileWidth - 1) / std::max(m_TileWidth, 1);
    // Rounding up counts a partly covered last tile: a height of 600 with tiles of 256 gives 855 /
    // 256 = 3, so indices 0 to 2 are valid.
    const int tilesY = (m_Height + m_TileHeight - 1) / std::max(m_TileHeight, 1);
    if (tileX < 0 || tileX >= tilesX)
    {
        ErrorStringObject("Invalid tile X index for sparse texture tile upload", this);
        return false;
    }
    if (tileY < 0 || tileY >= tilesY)
    {
        ErrorStringObject("Invalid tile Y index for sparse texture tile upload", this);
        return false;
    }
    return true;
}

void SparseTexture::UploadTile(int tileX, int tileY, int mip, const uint8_t* data, int size)
{
    if (!TileUploadErrorCheck(tileX, tileY, mip))
        return;
    int w, h;
    GetUploadTileSize(mip, &w, &h);
    // Near the end of the chain a level can be smaller than a tile, and then only the level's own
    // size is required.
    const int bytes = static_cast<int>(CalculateImageSize(w, h, m_Format));
    // Null data skips the size check and goes on to the device as null; UploadTileColor32 relies
    // on this when it has no colours.
    if (data != nullptr && size < bytes)
    {
        ErrorStringObject("Not enough data passed for sparse texture tile upload", this);
        return;
    }
    // The pitch of one row of pixels, or of one row of blocks for block-compressed formats.
    const int block = IsCompressedTextureFormat(m_Format) ? std::max(GetTextureFormatBlockSize(m_Format), 1) : 1;
    // A 512 x 256 DXT1 tile has 65536 bytes in 256 / 4 = 64 block rows, so the pitch is 1024.
    // Rounding up gives a level 2 pixels high one block row instead of none.
    const int rows = std::max((h + block - 1) / block, 1);
    if (GfxDevice* device = GetGfxDevice())
        device->UploadSparseTextureTile(m_TexID, tileX, tileY, mip, data, size, bytes / rows);
}

void SparseTexture::UploadTileColor32(int tileX, int tileY, int mip, const ColorRGBA32* colors, int count)
{
    // Checked here as well as in UploadTile, because the tile size and the conversion below depend
    // on a valid mip and an initialized texture.
    if (!TileUploadErrorCheck(tileX, tileY, mip))
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorStringObject("Can't upload color data into a compressed sparse texture", this);
        return;
    }
    if (colors == nullptr)
    {
        UploadTile(tileX, tileY, mip, nullptr, 0);
        return;
    }
    int w, h;
    GetUploadTileSize(mip, &w, &h);
    if (count < w * h)
    {
        ErrorStringObject("Not enough data passed for sparse texture tile upload", this);
        return;
    }
    // The colours already have this layout, so they go through without a temporary copy.
    if (m_Format == kTexFormatRGBA32)
    {
        UploadTile(tileX, tileY, mip, reinterpret_cast<const uint8_t*>(colors), count * 4);
        return;
    }
    // Source and destination have the same size, so the blit only changes the format: a 128 x 128
    // tile at 2 bytes per pixel has rows of 256 bytes and a buffer of 32768.
    const int rowBytes = GetRowBytesFromWidthAndFormat(w, m_Format);
    uint8_t* buffer = static_cast<uint8_t*>(QORVA_MALLOC_ALIGNED(kMemTempAlloc, static_cast<size_t>(rowBytes) * h, 16));
    ImageReference destination(w, h, rowBytes, m_Format, buffer);
    const ImageReference source(w, h, w * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors));
    BlitImage(destination, source, ImageReference::kBlitCopy);
    UploadTile(tileX, tileY, mip, buffer, rowBytes * h);
    QORVA_FREE(kMemTempAlloc, buffer);
}
