/*
 * Backs Direct3D 11 tiled textures with memory, one pool of 64 KiB tiles per texture id, and
 * records which texture tile sits on which pool tile. CreateTilePool has to come first for an id,
 * because UploadTile looks its record up and refuses an id without one. UploadTile checks the
 * pixel data, then updates the record, then the device's mapping, and copies the pixels last. The
 * pool tile of an emptied tile goes onto a free list that serves new tiles before the pool is
 * extended.
 */
#include "GfxDevice/d3d11/D3D11SparseTextures.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/Formats/TextureFormat.h"
#include "GfxDevice/d3d11/D3D11Context.h"
#include "GfxDevice/d3d11/D3D11Textures.h"

#include <algorithm>
#include <vector>

namespace
{
// Maps one region to one pool tile (every tile of it to that tile), or unmaps it.
void MapRegion(ID3D11DeviceContext2* context, ID3D11Resource* texture, const D3D11_TILED_RESOURCE_COORDINATE* start,
               const D3D11_TILE_REGION_SIZE* size, ID3D11Buffer* pool, UINT rangeFlag, UINT poolTile, UINT flags)
{
    if (context == nullptr || texture == nullptr)
        return;
    // The null pointers select the variant. Without a start the region is the whole texture, and
    // the missing count lets the single range span it; with a start the range is one tile long.
    // Without a pool there is no offset to give.
    const UINT offset = poolTile;
    const UINT count = 1;
    context->UpdateTileMappings(texture, 1, start, size, pool, 1, &rangeFlag, pool ? &offset : nullptr,
                                start ? &count : nullptr, flags);
}
}  // namespace

// The tile shape comes from the device, for example 128 x 128 texels for a 32-bit 2D format (128 *
// 128 * 4 = 65536 bytes). The early return for a missing texture or device leaves an earlier
// record of the id untouched.
SparseTextureInfo SparseTilePoolTable::CreateTilePool(TextureID texture, ID3D11Resource* tiledTexture, TextureFormat sourceFormat,
                                                      DXGI_FORMAT format)
{
    ID3D11Device2* device2 = GetD3D11Device2();
    if (tiledTexture == nullptr || device2 == nullptr)
        return SparseTextureInfo{1, 1};
    // One subresource tiling from subresource 0: the standard tile shape and the packed mips.
    UINT tiles = 0, tilingCount = 1;
    D3D11_PACKED_MIP_DESC packed{};
    D3D11_TILE_SHAPE shape{};
    D3D11_SUBRESOURCE_TILING tiling{};
    device2->GetResourceTiling(tiledTexture, &tiles, &packed, &shape, &tilingCount, 0, &tiling);

    // The emplace below does not replace an existing key, so an earlier record of this id has to
    // go first; otherwise the old one would stay and the new pool would be lost with the local
    // record.
    ReleaseTilePool(texture, nullptr);
    SparseTilePool record;
    // The 16 tiles (1 MiB) must agree with the starting capacity in SparseTilePool, because growth
    // is decided from that field and not from the buffer's real size.
    const D3D11_BUFFER_DESC desc = {16 * kTileBytes, D3D11_USAGE_DEFAULT, 0, 0, D3D11_RESOURCE_MISC_TILE_POOL, 0};
    const HRESULT hr = device2->CreateBuffer(&desc, nullptr, &record.pool);
    if (hr < 0)
    {
        printf_console("d3d11: failed to create sparse texture tile pool id=%i [%x]\n", static_cast<int>(texture), static_cast<unsigned>(hr));
        record.pool = nullptr;
    }
    SetD3D11DebugName(record.pool, "SparseTexture-TilePool-%d", static_cast<int>(texture));
    // The whole texture on the shared empty tile.
    if (record.pool)
        MapRegion(GetD3D11DeviceContext2(), tiledTexture, nullptr, nullptr, record.pool, D3D11_TILE_RANGE_REUSE_SINGLE_TILE, 0, 0);
    record.standardMips = packed.NumStandardMips;
    record.sourceFormat = sourceFormat;
    record.format = format;
    // The sentinel takes index 0, which lets UploadTile use a found index of 0 for "not mapped".
    // Its mip of -1 keeps it from matching the real tile at 0, 0.
    record.mappedTiles.push_back(SparseMappedTile{0, 0, -1, 0});
    m_Pools.emplace(texture, std::move(record));
    return SparseTextureInfo{static_cast<int32_t>(shape.WidthInTexels), static_cast<int32_t>(shape.HeightInTexels)};
}

// Size checks come before any change to the record, so a refused upload uses up no pool tile and
// leaves no entry behind. Null pixels pass over these checks and take the emptying path.
void SparseTilePoolTable::UploadTile(TextureID texture, ID3D11Resource* tiledTexture, int tileX, int tileY, int mip, const uint8_t* pixels,
                                     int byteCount, int rowPitch)
{
    auto it = m_Pools.find(texture);
    if (it == m_Pools.end())
    {
        ErrorString("Could not find tile pool for D3D11 sparse texture");
        return;
    }
    SparseTilePool& record = it->second;
    ID3D11DeviceContext2* context = GetD3D11DeviceContext2();
    const bool packedMip = static_cast<uint32_t>(mip) >= record.standardMips;
    const bool convert = record.format == DXGI_FORMAT_R8G8B8A8_UNORM && record.sourceFormat != kTexFormatRGBA32;
    // The pixels must hold at least one row of their pitch, and a standard tile reads one whole tile.
    const int sourcePixelBytes = GetBytesFromTextureFormat(record.sourceFormat);
    if (pixels != nullptr && (rowPitch <= 0 || byteCount < rowPitch || (convert && sourcePixelBytes <= 0)))
    {
        ErrorString(Format("D3D11 sparse texture tile upload refused: %d bytes with a row pitch of %d", byteCount, rowPitch));
        return;
    }
    // Sizes are judged after conversion. With 2-byte source pixels, a row pitch of 256 and 32768
    // bytes, this gives 128 x 128 pixels and 128 * 128 * 4 = 65536 bytes, exactly one tile.
    const int convertedWidth = convert ? rowPitch / sourcePixelBytes : 0, convertedHeight = convert ? byteCount / rowPitch : 0;
    const int64_t tileBytes = convert ? static_cast<int64_t>(convertedWidth) * convertedHeight * 4 : byteCount;
    // What the device reads: one whole tile of a standard mip, or every row of a packed mip.
    int64_t needed = kTileBytes;
    if (packedMip)
    {
        D3D11_TEXTURE2D_DESC desc{};
        ID3D11Texture2D* as2D = nullptr;
        if (tiledTexture && tiledTexture->QueryInterface(IID_ID3D11Texture2D, reinterpret_cast<void**>(&as2D)) >= 0 && as2D)
        {
            as2D->GetDesc(&desc);
            as2D->Release();
        }
        const UINT rows = DXGIFormatRowCount(record.format, std::max(1u, desc.Height >> mip));
        const int64_t pitch = convert ? static_cast<int64_t>(convertedWidth) * 4 : rowPitch;
        // The last row needs only its own bytes, not the full pitch: 64 rows at a pitch of 512
        // with 256 bytes of pixels each need 63 * 512 + 256 = 32512. The shifted sizes are held at
        // 1 or more, since a narrow texture's small mips would otherwise shift to 0.
        needed = rows == 0 ? 0 : static_cast<int64_t>(rows - 1) * pitch + DXGIFormatRowPitch(record.format, std::max(1u, desc.Width >> mip));
    }
    if (pixels != nullptr && tileBytes < needed)
    {
        ErrorString(Format("D3D11 sparse texture tile upload refused: %lld bytes are less than the %lld of mip %d's tile",
                           static_cast<long long>(tileBytes), static_cast<long long>(needed), mip));
        return;
    }

    size_t found = 0;
    for (size_t i = 0; i < record.mappedTiles.size(); ++i)
        if (record.mappedTiles[i].tileX == tileX && record.mappedTiles[i].tileY == tileY && record.mappedTiles[i].mip == mip)
        {
            found = i;
            break;
        }
    if (pixels == nullptr && found == 0)
        return;  // emptying a tile that holds nothing

    int64_t poolTile = 0;
    bool newTile = false;
    if (pixels != nullptr && found == 0)
    {
        newTile = true;
        if (!record.freeTiles.empty())
        {
            poolTile = static_cast<int64_t>(record.freeTiles.back());
            record.freeTiles.pop_back();
        }
        else
        {
            // Incrementing before use skips tile 0. At a capacity of 16, tiles 1 to 15 fit; the
            // next one is index 16, just past the end, so the pool doubles to 32 before that tile
            // is mapped.
            poolTile = ++record.handedOut;
            if (record.handedOut == record.capacity)
            {
                record.capacity *= 2;
                if (context && record.pool)
                    context->ResizeTilePool(record.pool, static_cast<uint64_t>(record.capacity) * kTileBytes);
            }
        }
    }
    else if (pixels == nullptr)
    {
        if (record.freeTiles.size() == record.freeTiles.capacity())
            record.freeTiles.reserve(std::max<size_t>(1, record.freeTiles.capacity() * 2));
        record.freeTiles.push_back(static_cast<uint64_t>(record.mappedTiles[found].poolTile));
        // The last entry fills the gap, so the list keeps no order. The index is at least 1 here,
        // which leaves the sentinel in place, and the pool tile was read out before its entry is
        // overwritten.
        record.mappedTiles[found] = record.mappedTiles.back();
        record.mappedTiles.pop_back();
    }

    const D3D11_TILED_RESOURCE_COORDINATE coordinate = {static_cast<UINT>(tileX), static_cast<UINT>(tileY), 0, static_cast<UINT>(mip)};
    const D3D11_TILE_REGION_SIZE size = {1, FALSE, 0, 0, 0};
    // A tile that is already mapped and gets new pixels enters neither branch: it keeps its pool
    // tile and only its contents are replaced below.
    if (newTile)
    {
        MapRegion(context, tiledTexture, &coordinate, &size, record.pool, D3D11_TILE_RANGE_REUSE_SINGLE_TILE, static_cast<UINT>(poolTile),
                  D3D11_TILE_MAPPING_NO_OVERWRITE);
        record.mappedTiles.push_back(SparseMappedTile{tileX, tileY, mip, poolTile});
    }
    else if (pixels == nullptr)
    {
        MapRegion(context, tiledTexture, &coordinate, &size, record.pool, D3D11_TILE_RANGE_REUSE_SINGLE_TILE, 0, 0);
        return;
    }

    // Formats the texture holds as RGBA bytes are converted first.
    std::vector<uint8_t> converted;
    const uint8_t* data = pixels;
    if (convert)
    {
        converted.resize(static_cast<size_t>(tileBytes));
        ConvertPixelsToRGBA32(pixels, converted.data(), convertedWidth, convertedHeight, convertedWidth * 4, record.sourceFormat);
        // The pitch has to follow the converted data: 128 pixels now take 512 bytes a row,
        // whatever the source pitch was.
        rowPitch = convertedWidth * 4;
        data = converted.data();
    }
    if (context == nullptr || tiledTexture == nullptr)
        return;
    // UpdateTiles takes no pitch and reads one full tile, which is why the size check asks for 64
    // KiB. A packed mip is written as a whole subresource instead, and its index is the mip number
    // because the tiles used here lie in array slice 0.
    if (!packedMip)
        context->UpdateTiles(tiledTexture, &coordinate, &size, data, 0);
    else
        context->UpdateSubresource(tiledTexture, static_cast<UINT>(mip), nullptr, data, static_cast<UINT>(rowPitch), 0);
}

void SparseTilePoolTable::ReleaseTilePool(TextureID texture, ID3D11Resource* tiledTexture)
{
    auto it = m_Pools.find(texture);
    if (it == m_Pools.end())
        return;
    // Unmapping happens while the pool is still held, so that the texture is not left mapped to a
    // buffer the table has let go.
    if (tiledTexture)
        MapRegion(GetD3D11DeviceContext2(), tiledTexture, nullptr, nullptr, nullptr, D3D11_TILE_RANGE_NULL, 0, 0);
    SafeRelease(it->second.pool);
    m_Pools.erase(it);
}

void SparseTilePoolTable::ReleaseAll()
{
    for (auto& entry : m_Pools)
        SafeRelease(entry.second.pool);
    m_Pools.clear();
}

// The pointer survives changes to other ids, since map nodes do not move, but not the release of
// this id's pool or a new CreateTilePool for it.
const SparseTilePool* SparseTilePoolTable::Find(TextureID texture) const
{
    auto it = m_Pools.find(texture);
    return it == m_Pools.end() ? nullptr : &it->second;
}
