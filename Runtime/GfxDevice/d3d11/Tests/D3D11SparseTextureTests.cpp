// Sparse textures on the Direct3D 11 device over the in-memory Direct3D 11 (whose adapter here has
// tiled-resources tier 1): the tiled texture, its view and tile pool, which pool tile each tile of the
// texture is mapped to (read back through the runtime's mappings), the bytes that reach the pool, and
// the calls each upload makes.
#include "Foundation/Tests/OutputCapture.h"
#include "GfxDevice/d3d11/Tests/D3D11TestSupport.h"

#include <cstring>

using namespace d3d11test;

namespace
{
const char* const kTier1 = R"({"adapters": [{"name": "Tiled Adapter", "tiledResourcesTier": 1}]})";
const int kSparseRGBA32 = 4, kSparseR16 = 9, kSparseRGB24 = 3;

std::vector<uint8_t> TilePattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 9));
    return bytes;
}

ID3D11Resource* SparseResource(D3D11GfxDevice& device, TextureID id)
{
    return reinterpret_cast<ID3D11Resource*>(device.GetNativeTexturePointer(id));
}

int64_t PoolTileOf(ID3D11Resource* texture, UINT mip, UINT x, UINT y)
{
    int64_t tile = -9;
    GetD3D11StandInTile(texture, mip, x, y, &tile);
    return tile;
}

std::vector<uint8_t> TileBytes(ID3D11Resource* texture, UINT mip, UINT x, UINT y)
{
    const uint8_t* bytes = GetD3D11StandInTile(texture, mip, x, y, nullptr);
    return bytes ? std::vector<uint8_t>(bytes, bytes + 65536) : std::vector<uint8_t>();
}

UINT PoolBytes(D3D11GfxDevice& device, TextureID id)
{
    const SparseTilePool* pool = device.GetResourceStore().GetSparseTilePools().Find(id);
    D3D11_BUFFER_DESC desc{};
    if (pool && pool->pool)
        pool->pool->GetDesc(&desc);
    return desc.ByteWidth;
}

int TileCalls()
{
    return CountD3D11StandInCalls("UpdateTileMappings") + CountD3D11StandInCalls("UpdateTiles") +
           CountD3D11StandInCalls("UpdateSubresource") + CountD3D11StandInCalls("ResizeTilePool");
}
}  // namespace

// A 1024 x 1024 RGBA texture: a tiled texture of 128 x 128 texel tiles with its view, named by id and
// size, a 1 MiB tile pool, and every tile on the shared empty pool tile 0. Without tiled resources
// the creation fails with its message and the tile is 1 x 1.
TEST_F(D3D11Backend, SparseTexturesAreTiledTexturesOverATilePool)
{
    Restart({}, kTier1);
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    EXPECT_EQ(GetGraphicsCapabilities().sparseTextureTier, 1);
    const TextureID id = d.device->CreateTextureID();
    const SparseTextureInfo info = d.device->CreateSparseTexture(id, 1024, 1024, kSparseRGBA32, 11, 0);
    EXPECT_EQ(info.tileWidth, 128);
    EXPECT_EQ(info.tileHeight, 128);
    ID3D11Resource* texture = SparseResource(*d.device, id);
    ASSERT_NE(texture, nullptr);
    const D3D11_TEXTURE2D_DESC desc = DescOf(texture);
    EXPECT_EQ(desc.MiscFlags, static_cast<UINT>(D3D11_RESOURCE_MISC_TILED));
    EXPECT_EQ(desc.MipLevels, 11u);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(GetD3D11StandInDebugName(static_cast<ID3D11DeviceChild*>(texture)), "SparseTexture-" + std::to_string(id) + "-1024x1024");
    D3D11TextureRecord* record = d.device->GetResourceStore().FindTexture(id);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->view, nullptr);
    EXPECT_EQ(GetD3D11StandInDebugName(record->view), "SparseTexture-SRV-" + std::to_string(id) + "-1024x1024");
    const SparseTilePool* pool = d.device->GetResourceStore().GetSparseTilePools().Find(id);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(GetD3D11StandInDebugName(pool->pool), "SparseTexture-TilePool-" + std::to_string(id));
    EXPECT_EQ(PoolBytes(*d.device, id), 1048576u);
    EXPECT_EQ(pool->standardMips, 4u) << "1024 to 128 are whole tiles at tier 1";
    EXPECT_EQ(pool->capacity, 16u);
    EXPECT_EQ(pool->handedOut, 0u);
    for (UINT mip : {0u, 3u})
        for (UINT xy : {0u, (1024u >> mip) / 128 - 1})
            EXPECT_EQ(PoolTileOf(texture, mip, xy, xy), 0) << "mip " << mip << " tile " << xy;
    EXPECT_EQ(PoolTileOf(texture, 4, 0, 0), 0) << "the packed mips' tile";
    // The sRGB member for colour space 1.
    const TextureID srgb = d.device->CreateTextureID();
    d.device->CreateSparseTexture(srgb, 256, 256, kSparseRGBA32, 1, 1);
    EXPECT_EQ(DescOf(SparseResource(*d.device, srgb)).Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    d.device->DeleteTexture(srgb);
    d.device->DeleteTexture(id);
    d.Destroy();

    Restart({}, "");
    D3D11Device plain;
    ASSERT_NE(plain.device, nullptr);
    EXPECT_EQ(GetGraphicsCapabilities().sparseTextureTier, 0);
    OutputCapture capture;
    const TextureID refused = plain.device->CreateTextureID();
    const SparseTextureInfo none = plain.device->CreateSparseTexture(refused, 512, 256, kSparseRGBA32, 2, 0);
    const std::string printed = capture.Stop();
    EXPECT_EQ(none.tileWidth, 1);
    EXPECT_EQ(none.tileHeight, 1);
    EXPECT_NE(printed.find("d3d11: failed to create sparse texture id=" + std::to_string(refused) + " w=512 h=256 mips=2 d3dfmt=28 [80070057]"),
              std::string::npos)
        << printed;
    OutputCapture upload;
    plain.device->UploadSparseTextureTile(refused, 0, 0, 0, TilePattern(65536, 1).data(), 65536, 512);
    EXPECT_NE(upload.Stop().find("Could not find texture for D3D11 sparse texture upload"), std::string::npos);
    plain.device->DeleteTexture(refused);
}

// Pool tiles as tiles come and go: the first real tile takes pool tile 1; the sixteenth distinct tile
// takes pool tile 16 and grows the pool to 32 tiles (2 MiB); a tile uploaded again keeps its pool tile
// with no mapping call; an emptied tile goes back to tile 0 and its pool tile is reused by the next new
// tile without growing; emptying a tile that holds nothing makes no call.
TEST_F(D3D11Backend, SparseTilesTakeReuseAndGrowTheirPool)
{
    Restart({}, kTier1);
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    D3D11GfxDevice& device = *d.device;
    const TextureID id = device.CreateTextureID();
    device.CreateSparseTexture(id, 1024, 1024, kSparseRGBA32, 1, 0);
    ID3D11Resource* texture = SparseResource(device, id);
    ASSERT_NE(texture, nullptr);

    const std::vector<uint8_t> first = TilePattern(65536, 11);
    ResetD3D11StandInLog();
    device.UploadSparseTextureTile(id, 2, 3, 0, first.data(), 65536, 512);
    EXPECT_EQ(PoolTileOf(texture, 0, 2, 3), 1);
    EXPECT_EQ(TileBytes(texture, 0, 2, 3), first);
    EXPECT_EQ(CountD3D11StandInCalls("UpdateTileMappings"), 1);
    EXPECT_EQ(CountD3D11StandInCalls("UpdateTiles"), 1);
    EXPECT_EQ(PoolTileOf(texture, 0, 3, 2), 0) << "the other tiles stay on the empty tile";

    // Fourteen more: pool tiles 2 to 15 in a 16-tile pool; the sixteenth grows it.
    for (int i = 0; i < 14; ++i)
        device.UploadSparseTextureTile(id, i % 8, 4 + i / 8, 0, TilePattern(65536, static_cast<uint8_t>(i)).data(), 65536, 512);
    EXPECT_EQ(PoolTileOf(texture, 0, 5, 5), 15);
    EXPECT_EQ(PoolBytes(device, id), 1048576u);
    EXPECT_EQ(CountD3D11StandInCalls("ResizeTilePool"), 0);
    const std::vector<uint8_t> sixteenth = TilePattern(65536, 99);
    device.UploadSparseTextureTile(id, 7, 7, 0, sixteenth.data(), 65536, 512);
    EXPECT_EQ(PoolTileOf(texture, 0, 7, 7), 16);
    EXPECT_EQ(PoolBytes(device, id), 2097152u);
    EXPECT_EQ(CountD3D11StandInCalls("ResizeTilePool"), 1);
    EXPECT_EQ(TileBytes(texture, 0, 7, 7), sixteenth);
    EXPECT_EQ(TileBytes(texture, 0, 2, 3), first) << "growing keeps what the pool held";

    // Again into a mapped tile: new bytes, no mapping call.
    const int mappings = CountD3D11StandInCalls("UpdateTileMappings");
    const std::vector<uint8_t> second = TilePattern(65536, 200);
    device.UploadSparseTextureTile(id, 2, 3, 0, second.data(), 65536, 512);
    EXPECT_EQ(CountD3D11StandInCalls("UpdateTileMappings"), mappings);
    EXPECT_EQ(PoolTileOf(texture, 0, 2, 3), 1);
    EXPECT_EQ(TileBytes(texture, 0, 2, 3), second);

    // Emptied: back on tile 0; the next new tile takes pool tile 1 again, the pool does not grow.
    device.UploadSparseTextureTile(id, 2, 3, 0, nullptr, 0, 0);
    EXPECT_EQ(PoolTileOf(texture, 0, 2, 3), 0);
    EXPECT_EQ(device.GetResourceStore().GetSparseTilePools().Find(id)->freeTiles.size(), 1u);
    device.UploadSparseTextureTile(id, 6, 6, 0, first.data(), 65536, 512);
    EXPECT_EQ(PoolTileOf(texture, 0, 6, 6), 1);
    EXPECT_EQ(PoolBytes(device, id), 2097152u);
    EXPECT_EQ(CountD3D11StandInCalls("ResizeTilePool"), 1);
    EXPECT_EQ(device.GetResourceStore().GetSparseTilePools().Find(id)->handedOut, 16u);

    // Emptying a tile that holds nothing: no call at all.
    const int calls = TileCalls();
    device.UploadSparseTextureTile(id, 0, 7, 0, nullptr, 0, 0);
    EXPECT_EQ(TileCalls(), calls);
    EXPECT_EQ(GetD3D11StandInLog().errors.size(), 0u) << GetD3D11StandInLog().errors.front();

    // Deleting unmaps every tile and gives the pool back.
    texture->AddRef();
    device.DeleteTexture(id);
    EXPECT_EQ(PoolTileOf(texture, 0, 6, 6), -1);
    EXPECT_EQ(PoolTileOf(texture, 0, 0, 0), -1);
    texture->Release();
    EXPECT_EQ(device.GetResourceStore().GetSparseTilePools().GetPoolCount(), 0u);
    OutputCapture capture;
    device.GetResourceStore().GetSparseTilePools().UploadTile(id, nullptr, 0, 0, 0, first.data(), 65536, 512);
    EXPECT_NE(capture.Stop().find("Could not find tile pool for D3D11 sparse texture"), std::string::npos);
}

// Packed mips (at tier 1 those of 64 texels and less on 128 x 128 tiles) are written whole with
// UpdateSubresource; tiles of data the texture holds as RGBA bytes are converted first (16-bit grey,
// format 9, to grey with alpha 255; RGB24 to RGBA with alpha 255); a tile with row pitch 0, fewer
// bytes than a row, or fewer than its tile needs is refused with an error and no call.
TEST_F(D3D11Backend, SparsePackedMipsConversionAndRefusedTiles)
{
    Restart({}, kTier1);
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    D3D11GfxDevice& device = *d.device;
    const TextureID id = device.CreateTextureID();
    device.CreateSparseTexture(id, 256, 256, kSparseRGBA32, 9, 0);
    ID3D11Resource* texture = SparseResource(device, id);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(device.GetResourceStore().GetSparseTilePools().Find(id)->standardMips, 2u);
    ResetD3D11StandInLog();
    const std::vector<uint8_t> mip2 = TilePattern(64 * 64 * 4, 5);
    device.UploadSparseTextureTile(id, 0, 0, 2, mip2.data(), static_cast<int>(mip2.size()), 256);
    EXPECT_EQ(CountD3D11StandInCalls("UpdateSubresource"), 1);
    EXPECT_EQ(CountD3D11StandInCalls("UpdateTiles"), 0);
    size_t size = 0;
    const uint8_t* packed = GetD3D11StandInSubresource(texture, 2, nullptr, nullptr, &size);
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(packed, packed + size), mip2);

    // Converted tiles: the table's pool for a tiled RGBA texture, with the source format given.
    const D3D11_TEXTURE2D_DESC desc = {256, 256, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0,
                                       D3D11_RESOURCE_MISC_TILED};
    const struct
    {
        TextureFormat format;
        int pixelBytes;
    } sources[] = {{kSparseR16, 2}, {kSparseRGB24, 3}};
    for (const auto& source : sources)
    {
        ID3D11Texture2D* tiled = nullptr;
        ASSERT_EQ(GetD3D11Device()->CreateTexture2D(&desc, nullptr, &tiled), S_OK);
        SparseTilePoolTable table;
        const SparseTextureInfo info = table.CreateTilePool(77, tiled, source.format, DXGI_FORMAT_R8G8B8A8_UNORM);
        ASSERT_EQ(info.tileWidth, 128);
        const std::vector<uint8_t> pixels = TilePattern(128 * 128 * source.pixelBytes, 40);
        table.UploadTile(77, tiled, 1, 0, 0, pixels.data(), static_cast<int>(pixels.size()), 128 * source.pixelBytes);
        const std::vector<uint8_t> tile = TileBytes(tiled, 0, 1, 0);
        ASSERT_EQ(tile.size(), 65536u);
        int wrong = 0;
        for (size_t p = 0; p < 128 * 128; ++p)
        {
            uint8_t expected[4];
            if (source.format == kSparseR16)
            {
                uint16_t value;
                std::memcpy(&value, &pixels[p * 2], 2);
                expected[0] = expected[1] = expected[2] = static_cast<uint8_t>(value >> 8);
            }
            else
                std::memcpy(expected, &pixels[p * 3], 3);
            expected[3] = 255;
            wrong += std::memcmp(expected, &tile[p * 4], 4) != 0;
        }
        EXPECT_EQ(wrong, 0) << "format " << source.format;
        table.ReleaseTilePool(77, tiled);
        tiled->Release();
    }

    // Refused tiles.
    const std::vector<uint8_t> bytes = TilePattern(65536, 3);
    const struct
    {
        int mip, byteCount, rowPitch;
    } refusals[] = {{0, 65536, 0}, {0, 100, 512}, {0, 65024, 512}, {2, 63 * 256, 256}};
    for (const auto& r : refusals)
    {
        const int calls = TileCalls();
        OutputCapture capture;
        device.UploadSparseTextureTile(id, 1, 1, r.mip, bytes.data(), r.byteCount, r.rowPitch);
        const std::string printed = capture.Stop();
        EXPECT_NE(printed.find("D3D11 sparse texture tile upload refused"), std::string::npos) << r.byteCount << " " << r.rowPitch;
        EXPECT_EQ(TileCalls(), calls);
        EXPECT_EQ(PoolTileOf(texture, 0, 1, 1), 0);
    }
    EXPECT_TRUE(GetD3D11StandInLog().errors.empty()) << GetD3D11StandInLog().errors.front();
    device.DeleteTexture(id);
}
