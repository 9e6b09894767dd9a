#pragma once
// Sparse textures on Direct3D 11: tiled textures without memory of their own, each 64 KiB tile mapped
// on demand to a tile of the texture's tile pool, which grows by doubling. Tiles never filled, or
// emptied, map to pool tile 0, which is never written, so that sampling them reads zero.

#include "Foundation/Containers/DynamicArray.h"
#include "GfxDevice/GfxDeviceTypes.h"
#include "Platform/Direct3D11/D3D11.h"

#include <map>

// A tile that holds pixels: its place in the texture and its pool tile.
struct SparseMappedTile
{
    int32_t tileX;
    int32_t tileY;
    int32_t mip;
    int64_t poolTile;
};
static_assert(sizeof(SparseMappedTile) == 24, "mapped tiles are 24 bytes");

struct SparseTilePool
{
    ID3D11Buffer* pool = nullptr;  // owned
    uint32_t capacity = 16;        // in tiles
    uint32_t handedOut = 0;        // pool tile 0 is the shared empty tile
    uint32_t standardMips = 0;     // mips below this have tiles of their own; the rest are packed
    TextureFormat sourceFormat = kTexFormatRGBA32;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    dynamic_array<uint64_t> freeTiles;
    dynamic_array<SparseMappedTile> mappedTiles;  // starts with a sentinel no tile matches
};

class SparseTilePoolTable
{
public:
    static const uint32_t kTileBytes = 65536;

    SparseTilePoolTable() = default;
    SparseTilePoolTable(const SparseTilePoolTable&) = delete;
    SparseTilePoolTable& operator=(const SparseTilePoolTable&) = delete;
    ~SparseTilePoolTable() { ReleaseAll(); }

    // Makes the pool of a tiled texture (every tile mapped to pool tile 0) and returns the texture's
    // tile size in texels; (1, 1) without a texture.
    SparseTextureInfo CreateTilePool(TextureID texture, ID3D11Resource* tiledTexture, TextureFormat sourceFormat, DXGI_FORMAT format);
    // Fills a tile (mapping it to a pool tile first when it has none) or, with null pixels, empties it.
    void UploadTile(TextureID texture, ID3D11Resource* tiledTexture, int tileX, int tileY, int mip, const uint8_t* pixels, int byteCount,
                    int rowPitch);
    // Unmaps every tile of the texture (when given) and releases the pool; nothing for an id without one.
    void ReleaseTilePool(TextureID texture, ID3D11Resource* tiledTexture);
    // Releases every pool without touching the textures (device shutdown).
    void ReleaseAll();

    const SparseTilePool* Find(TextureID texture) const;
    size_t GetPoolCount() const { return m_Pools.size(); }

private:
    std::map<TextureID, SparseTilePool> m_Pools;
};
