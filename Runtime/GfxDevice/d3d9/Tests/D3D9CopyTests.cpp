// Graphics.CopyTexture on the Direct3D 9 device: the compatibility messages in their order, whole
// copies of every mip (the block rows of DXT levels), one face and mip, region copies between
// managed levels and between default-pool render targets against a CPU reference.
#include "D3D9TestSupport.h"

#include <cstring>
#include <array>
#include <functional>

using namespace d3d9test;

namespace
{
// Textures made on the runtime directly and handed to the device as native textures.
struct NativeTextures
{
    // The device pointer is borrowed. The destructor calls it again, so this object has to go out
    // of scope while the device still exists.
    explicit NativeTextures(GfxDeviceD3D9* owner) : device(owner) {}
    GfxDeviceD3D9* device;
    // Holds the one reference CreateTexture gave for each texture, which the destructor gives
    // back. A failed creation is stored too, with a null pointer.
    std::vector<std::pair<TextureID, IDirect3DBaseTexture9*>> made;
    // Ids count up from 9000, so a lower number such as 8999 is never handed out here and can
    // serve as an id without a texture.
    int next = 9000;

    // Takes over the caller's reference and registers the texture under a fresh id. A null texture
    // still uses up an id but is not registered. The dimension passed is kTexDim2D even for cubes
    // and volumes; the type numbers in the expected messages are those of the runtime's own
    // resource types.
    TextureID Add(IDirect3DBaseTexture9* texture)
    {
        const TextureID id = static_cast<TextureID>(next++);
        if (texture != nullptr)
            device->RegisterNativeTexture(id, reinterpret_cast<intptr_t>(texture), kTexDim2D);
        made.emplace_back(id, texture);
        return id;
    }
    // Passing 0 for levels asks the runtime for the full mip chain: a size of 64 gives 64, 32, 16,
    // 8, 4, 2 and 1, which is 7 levels.
    TextureID Texture(UINT size, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    {
        IDirect3DTexture9* t = nullptr;
        // A fatal assertion cannot be used in a function that returns a value, so a failed
        // creation is only recorded and the null pointer goes on to Add.
        EXPECT_EQ(D3D_OK, GetD3D9Device()->CreateTexture(size, size, levels, usage, format, pool, &t, nullptr));
        return Add(t);
    }
    TextureID Cube(UINT size, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    {
        IDirect3DCubeTexture9* t = nullptr;
        EXPECT_EQ(D3D_OK, GetD3D9Device()->CreateCubeTexture(size, levels, usage, format, pool, &t, nullptr));
        return Add(t);
    }
    TextureID Volume(UINT size)
    {
        IDirect3DVolumeTexture9* t = nullptr;
        EXPECT_EQ(D3D_OK, GetD3D9Device()->CreateVolumeTexture(size, size, size, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr));
        return Add(t);
    }
    // Linear search by id. The pointer comes back without an extra reference, so callers must not
    // release it and may use it only as long as this object lives. Null means an unknown id or a
    // failed creation.
    IDirect3DBaseTexture9* Native(TextureID id) const
    {
        for (const auto& entry : made)
            if (entry.first == id)
                return entry.second;
        return nullptr;
    }
    ~NativeTextures()
    {
        // Unregisters before releasing, so the device does not keep an id for a texture whose last
        // reference may just have gone. Null entries were never registered and are skipped.
        for (const auto& entry : made)
            if (entry.second != nullptr)
            {
                device->UnregisterNativeTexture(entry.first);
                entry.second->Release();
            }
    }
};

// The bytes of a level (rows of the pitch the runtime gave it).
std::vector<uint8_t> LevelBytes(IDirect3DBaseTexture9* texture, UINT face, UINT mip, UINT* pitch)
{
    IDirect3DSurface9* surface = nullptr;
    // The face counts only for cubes; for a 2D texture it is ignored. Volumes must not be passed,
    // as whatever is not a cube is cast to a 2D texture.
    if (texture->GetType() == D3DRTYPE_CUBETEXTURE)
        static_cast<IDirect3DCubeTexture9*>(texture)->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), mip, &surface);
    else
        static_cast<IDirect3DTexture9*>(texture)->GetSurfaceLevel(mip, &surface);
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    // Reads the in-memory runtime's storage directly instead of locking the surface, which is why
    // this also works for default-pool render targets. The call also fills in the pitch that the
    // size below depends on.
    const uint8_t* bytes = GetD3D9StandInSurfaceBytes(surface, pitch);
    // A DXT1 row is a row of 4x4 blocks: height 16 gives (16 + 3) / 4 = 4 rows, and heights 2 and
    // 1 still give one. DXT1 is the one format counted this way, so another compressed format
    // would need adding here and in Fill.
    const UINT rows = desc.Format == D3DFMT_DXT1 ? std::max(1u, (desc.Height + 3) / 4) : desc.Height;
    // Copies whole pitches, padding included, so two results are equal only if pitch and padding
    // agree as well. The copy is made before the surface reference is released.
    std::vector<uint8_t> copy(bytes, bytes + size_t(*pitch) * rows);
    surface->Release();
    return copy;
}

// Fills every byte of a managed level with a pattern of the seed.
void Fill(IDirect3DBaseTexture9* texture, UINT face, UINT mip, uint8_t seed)
{
    D3DLOCKED_RECT locked{};
    D3DSURFACE_DESC desc{};
    if (texture->GetType() == D3DRTYPE_CUBETEXTURE)
    {
        auto* cube = static_cast<IDirect3DCubeTexture9*>(texture);
        cube->GetLevelDesc(mip, &desc);
        // The fatal assertion leaves only Fill, not the calling test. Locking works here because
        // the levels are managed; default-pool render targets have to be filled another way.
        ASSERT_EQ(D3D_OK, cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), mip, &locked, nullptr, 0));
    }
    else
    {
        auto* t = static_cast<IDirect3DTexture9*>(texture);
        t->GetLevelDesc(mip, &desc);
        ASSERT_EQ(D3D_OK, t->LockRect(mip, &locked, nullptr, 0));
    }
    const UINT rows = desc.Format == D3DFMT_DXT1 ? std::max(1u, (desc.Height + 3) / 4) : desc.Height;
    // The value depends on row and column, so shifted rows or columns show up in a comparison.
    // With seed 1, row 2 and byte 3 it is 1 + 62 + 21 = 84; larger sums wrap at 256. The whole
    // pitch is written, so padding is defined too.
    for (UINT row = 0; row < rows; ++row)
        for (INT x = 0; x < locked.Pitch; ++x)
            static_cast<uint8_t*>(locked.pBits)[size_t(row) * locked.Pitch + x] = static_cast<uint8_t>(seed + row * 31 + x * 7);
    if (texture->GetType() == D3DRTYPE_CUBETEXTURE)
        static_cast<IDirect3DCubeTexture9*>(texture)->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), mip);
    else
        static_cast<IDirect3DTexture9*>(texture)->UnlockRect(mip);
}
}  // namespace

// Most pairs differ in one property, so that the matching check is the one that answers. Where two
// differ, the expected message fixes the order: managed8 and target8 have different pools and
// different usages, and the pool message must win.
TEST_F(D3D9Backend, CopyTextureChecksEachCaseWithItsMessage)
{
    ASSERT_NE(Make(), nullptr);
    NativeTextures t(device);
    const TextureID managed8 = t.Texture(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    const TextureID managed8b = t.Texture(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    const TextureID managed16 = t.Texture(16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    const TextureID alpha8 = t.Texture(8, 1, 0, D3DFMT_A8, D3DPOOL_MANAGED);
    const TextureID target8 = t.Texture(8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    const TextureID dynamic8 = t.Texture(8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    const TextureID cube8 = t.Cube(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    const TextureID cubeTarget8 = t.Cube(8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    const TextureID cubeTarget8b = t.Cube(8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    const TextureID mips5 = t.Texture(16, 5, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    const TextureID mips4 = t.Texture(16, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    const TextureID volume = t.Volume(8);
    const TextureID volume2 = t.Volume(8);
    const TextureID system8 = t.Texture(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
    const TextureID system8b = t.Texture(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
    // One below the first id of NativeTextures, so no texture is registered under it.
    const TextureID missing = 8999;
    struct Case
    {
        TextureID source, destination;
        const char* message;  // null: the copy runs
    };
    // The numbers in the messages are the Direct3D enumeration values: formats 21 (A8R8G8B8) and
    // 28 (A8), pools 0 (default), 1 (managed) and 2 (system memory), usages 1 (render target) and
    // 512 (dynamic), types 3 (2D texture) and 5 (cube). Whole copies between render-target cubes
    // are refused here, while a single face can be copied with CopyTextureElement.
    const Case cases[] = {
        {missing, managed8, "Graphics.CopyTexture could not find source D3D9 texture object. Maybe it is a RenderTexture that is not created yet?"},
        {managed8, missing, "Graphics.CopyTexture could not find destination D3D9 texture object. Maybe it is a RenderTexture that is not created yet?"},
        {managed8, managed16, "Graphics.CopyTexture with different D3D9 texture/mip sizes (src 8x8 dst 16x16)"},
        {managed8, alpha8, "Graphics.CopyTexture on D3D9 can only copy between same texture formats (srcfmt=21 dstfmt=28)"},
        {managed8, target8, "Graphics.CopyTexture on D3D9 can only copy between same memory pools, e.g. can not copy Texture2D into a RenderTexture (srcpool=1 dstpool=0)"},
        {dynamic8, target8, "Graphics.CopyTexture on D3D9 can only copy between same resource usage, e.g. can not copy Texture2D into a RenderTexture (srcusage=512 dstusage=1)"},
        {managed8, cube8, "Graphics.CopyTexture can not copy between different texture types on D3D9 (srctype=3 dsttype=5)"},
        {mips5, mips4, "Graphics.CopyTexture with different mip counts (src 5 dst 4)"},
        {volume, volume2, "Graphics.CopyTexture not implemented for Texture3D on D3D9"},
        {cubeTarget8, cubeTarget8b, "Unsupported Graphics.CopyTexture default pool case D3D9 (src type=5 usage=1 dst type=5 usage=1)"},
        {dynamic8, dynamic8, "Unsupported Graphics.CopyTexture default pool case D3D9 (src type=3 usage=512 dst type=3 usage=512)"},
        {system8, system8b, "Unsupported Graphics.CopyTexture case D3D9 (src type=3 pool=2 usage=0 dst type=3 pool=2 usage=0)"},
        {managed8, managed8b, nullptr},
    };
    for (const Case& c : cases)
    {
        // A new capture for each pair keeps the message count below tied to one call.
        OutputCapture console;
        device->CopyTexture(c.source, c.destination);
        const std::string text = console.Stop();
        if (c.message == nullptr)
            EXPECT_EQ(std::string::npos, text.find("Graphics.CopyTexture")) << text;
        else
        {
            EXPECT_NE(std::string::npos, text.find(c.message)) << c.message << "\n got: " << text;
            // Exactly one mention means that checking ends at the first failed condition and does
            // not go on to report later ones.
            EXPECT_EQ(1, Count(text, "CopyTexture")) << text;
        }
    }
    // Mip counts that differ copy nothing.
    Fill(t.Native(mips5), 0, 0, 3);
    UINT pitch = 0;
    const std::vector<uint8_t> before = LevelBytes(t.Native(mips4), 0, 0, &pitch);
    // Captured only to keep the expected message out of the test's own output.
    OutputCapture quiet;
    device->CopyTexture(mips5, mips4);
    quiet.Stop();
    EXPECT_EQ(before, LevelBytes(t.Native(mips4), 0, 0, &pitch));
    // The runtime's error list must stay empty across the refused pairs as well as the accepted
    // one.
    EXPECT_EQ(0u, GetD3D9StandInLog().errors.size());
}

TEST_F(D3D9Backend, WholeCopiesTakeEveryMipAndFaceAndDXTLevelsCopyTheirBlockRows)
{
    const struct
    {
        UINT height, rows;
    } rows[] = {{64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}};
    // Heights below 4 still take one block row: (2 + 3) / 4 and (1 + 3) / 4 are both 1.
    for (const auto& r : rows)
        EXPECT_EQ(r.rows, D3D9CopyRowCount(D3DFMT_DXT1, r.height)) << r.height;
    EXPECT_EQ(64u, D3D9CopyRowCount(D3DFMT_A8R8G8B8, 64));
    ASSERT_NE(Make(), nullptr);
    NativeTextures t(device);
    const TextureID from = t.Texture(64, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED);
    const TextureID to = t.Texture(64, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED);
    // Fatal, because the loops below run over a fixed 7 levels and would otherwise ask for levels
    // that do not exist.
    ASSERT_EQ(7u, t.Native(from)->GetLevelCount());
    for (UINT mip = 0; mip < 7; ++mip)
    {
        // Source seeds run from 0 at mip 0 to 240 at mip 6, so the levels carry different
        // patterns.
        Fill(t.Native(from), 0, mip, static_cast<uint8_t>(mip * 40));
        Fill(t.Native(to), 0, mip, 200);
    }
    device->CopyTexture(from, to);
    for (UINT mip = 0; mip < 7; ++mip)
    {
        UINT a = 0, b = 0;
        const std::vector<uint8_t> source = LevelBytes(t.Native(from), 0, mip, &a);
        const std::vector<uint8_t> copied = LevelBytes(t.Native(to), 0, mip, &b);
        // LevelBytes returns pitch times rows, so dividing by the pitch gives the row count back.
        // Mip 5 is 64 >> 5 = 2 pixels high and must give 1.
        EXPECT_EQ(D3D9CopyRowCount(D3DFMT_DXT1, std::max(1u, 64u >> mip)), copied.size() / b) << "block rows of mip " << mip;
        EXPECT_EQ(source, copied) << "mip " << mip;
    }
    // Cubes copy every face; one face and mip copies only it.
    const TextureID cubeFrom = t.Cube(8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    const TextureID cubeTo = t.Cube(8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    // Source seeds range from 0 to 51 (face 5, mip 1) and the destination has 250, so a face or
    // mip that is left out cannot match by chance.
    for (UINT face = 0; face < 6; ++face)
        for (UINT mip = 0; mip < 2; ++mip)
        {
            Fill(t.Native(cubeFrom), face, mip, static_cast<uint8_t>(face * 10 + mip));
            Fill(t.Native(cubeTo), face, mip, 250);
        }
    // 4x4 is the size of mip 1 of the 8x8 cube, as the element copy needs equal level sizes.
    const TextureID flat = t.Texture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    Fill(t.Native(flat), 0, 0, 77);
    // Copies the flat texture's only level into face 3, mip 1. The mip counts passed are 1 and 2;
    // that difference stops a whole copy but not a copy of one element.
    device->CopyTextureElement(flat, 0, 0, 1, cubeTo, 3, 1, 2);
    UINT pitch = 0;
    EXPECT_EQ(LevelBytes(t.Native(flat), 0, 0, &pitch), LevelBytes(t.Native(cubeTo), 3, 1, &pitch));
    // Face 2 must still hold its fill of 250. This has to be checked before the whole copy below
    // overwrites the cube.
    EXPECT_NE(LevelBytes(t.Native(flat), 0, 0, &pitch), LevelBytes(t.Native(cubeTo), 2, 1, &pitch));
    device->CopyTexture(cubeFrom, cubeTo);
    for (UINT face = 0; face < 6; ++face)
        for (UINT mip = 0; mip < 2; ++mip)
            EXPECT_EQ(LevelBytes(t.Native(cubeFrom), face, mip, &pitch), LevelBytes(t.Native(cubeTo), face, mip, &pitch)) << face << " " << mip;
    EXPECT_EQ(0u, GetD3D9StandInLog().errors.size());
}

TEST_F(D3D9Backend, RegionCopiesMatchTheCPUReferenceInBothPools)
{
    ASSERT_NE(Make(), nullptr);
    NativeTextures t(device);
    // Managed: a rectangle of 32-bit pixels, and of DXT1 blocks, against the same copy on the CPU.
    struct Case
    {
        D3DFORMAT format;
        // Bytes of one unit and the unit's edge in pixels: 4 and 1 for a 32-bit pixel, 8 and 4 for
        // a DXT1 block.
        UINT bytes, unit;
        // Source corner, size and destination corner, in pixels for DXT1 too; the reference copy
        // divides them by the unit.
        int sx, sy, w, h, dx, dy;
    };
    // The third case takes 8x4 pixels at (4, 8) to (0, 12). In blocks that is one row of two
    // blocks, 16 bytes, from block row 2 at byte 8 to block row 3 at byte 0, ending exactly at the
    // bottom edge.
    for (const Case& c : {Case{D3DFMT_A8R8G8B8, 4, 1, 3, 5, 6, 4, 9, 2}, Case{D3DFMT_A8R8G8B8, 4, 1, 0, 0, 16, 16, 0, 0},
                          Case{D3DFMT_DXT1, 8, 4, 4, 8, 8, 4, 0, 12}, Case{D3DFMT_DXT1, 8, 4, 12, 0, 4, 16, 8, 0}})
    {
        const TextureID from = t.Texture(16, 1, 0, c.format, D3DPOOL_MANAGED);
        const TextureID to = t.Texture(16, 1, 0, c.format, D3DPOOL_MANAGED);
        Fill(t.Native(from), 0, 0, 1);
        Fill(t.Native(to), 0, 0, 128);
        UINT sp = 0, dp = 0;
        const std::vector<uint8_t> source = LevelBytes(t.Native(from), 0, 0, &sp);
        // The reference starts as the destination's bytes before the copy, so the comparison also
        // proves that nothing outside the rectangle changed.
        std::vector<uint8_t> expected = LevelBytes(t.Native(to), 0, 0, &dp);
        for (int row = 0; row < c.h / int(c.unit); ++row)
            std::memcpy(&expected[size_t(c.dy / c.unit + row) * dp + size_t(c.dx / c.unit) * c.bytes],
                        &source[size_t(c.sy / c.unit + row) * sp + size_t(c.sx / c.unit) * c.bytes], size_t(c.w / c.unit) * c.bytes);
        device->CopyTextureRegion(from, 0, 0, 1, c.sx, c.sy, c.w, c.h, to, 0, 0, 1, c.dx, c.dy);
        EXPECT_EQ(expected, LevelBytes(t.Native(to), 0, 0, &dp)) << "format " << c.format << " at " << c.sx << "," << c.sy;
    }
    // Regions outside a level, or off the blocks of a compressed one, copy nothing.
    const TextureID a = t.Texture(16, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED);
    const TextureID b = t.Texture(16, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED);
    // Source x, y, width, height, then destination x, y. In turn: 12 + 8 = 20 runs past the
    // 16-pixel level, x = 2 is not on a block boundary, the destination starts at -4, and the
    // width is zero.
    for (const auto& region : std::vector<std::array<int, 6>>{{12, 12, 8, 8, 0, 0}, {2, 0, 4, 4, 0, 0}, {0, 0, 4, 4, -4, 0}, {0, 0, 0, 4, 0, 0}})
    {
        OutputCapture console;
        device->CopyTextureRegion(a, 0, 0, 1, region[0], region[1], region[2], region[3], b, 0, 0, 1, region[4], region[5]);
        EXPECT_EQ(1, Count(console.Stop(), "Graphics.CopyTexture region")) << region[0] << "," << region[1];
    }

    // Default pool: render targets filled through StretchRect from a lockable surface, then copied
    // whole, by face and by region.
    IDirect3DDevice9* dev = GetD3D9Device();
    IDirect3DSurface9* plain = nullptr;
    // A default-pool offscreen plain surface can be locked and is also a valid StretchRect source,
    // so it can carry known pixels into a render target that cannot be locked.
    ASSERT_EQ(D3D_OK, dev->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &plain, nullptr));
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(D3D_OK, plain->LockRect(&locked, nullptr, 0));
    // 64 bytes are one row of 16 four-byte pixels. The values wrap: the last byte is 15 * 16 + 63
    // = 303, stored as 47.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x)
            static_cast<uint8_t*>(locked.pBits)[size_t(y) * locked.Pitch + x] = static_cast<uint8_t>(y * 16 + x);
    plain->UnlockRect();
    const TextureID targetFrom = t.Texture(16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    const TextureID targetTo = t.Texture(16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    IDirect3DSurface9* level = nullptr;
    // GetSurfaceLevel adds a reference, which must be released once the fill is done.
    static_cast<IDirect3DTexture9*>(t.Native(targetFrom))->GetSurfaceLevel(0, &level);
    ASSERT_EQ(D3D_OK, dev->StretchRect(plain, nullptr, level, nullptr, D3DTEXF_NONE));
    level->Release();
    plain->Release();
    UINT sp = 0, dp = 0;
    const std::vector<uint8_t> source = LevelBytes(t.Native(targetFrom), 0, 0, &sp);
    std::vector<uint8_t> expected = LevelBytes(t.Native(targetTo), 0, 0, &dp);
    // The same rectangle as the device call below: 5 rows of 4 pixels (16 bytes) from column 10,
    // row 1 to column 2, row 7.
    for (int row = 0; row < 5; ++row)
        std::memcpy(&expected[size_t(7 + row) * dp + 2 * 4], &source[size_t(1 + row) * sp + 10 * 4], 4 * 4);
    device->CopyTextureRegion(targetFrom, 0, 0, 1, 10, 1, 4, 5, targetTo, 0, 0, 1, 2, 7);
    EXPECT_EQ(expected, LevelBytes(t.Native(targetTo), 0, 0, &dp));
    // Has to follow the region check, since it replaces the whole target that check compares.
    device->CopyTexture(targetFrom, targetTo);
    EXPECT_EQ(source, LevelBytes(t.Native(targetTo), 0, 0, &dp));
    // One face of a render-target cube into another's.
    const TextureID cubeFrom = t.Cube(16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    const TextureID cubeTo = t.Cube(16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    // The cube target gets its pixels from the filled 2D target, then passes face 4 on to face 1
    // of the second cube. Finding the original bytes there proves both copies and shows that
    // source and destination faces are chosen separately.
    device->CopyTextureElement(targetFrom, 0, 0, 1, cubeFrom, 4, 0, 1);
    device->CopyTextureElement(cubeFrom, 4, 0, 1, cubeTo, 1, 0, 1);
    EXPECT_EQ(source, LevelBytes(t.Native(cubeTo), 1, 0, &dp));
    EXPECT_EQ(0u, GetD3D9StandInLog().errors.size()) << (GetD3D9StandInLog().errors.empty() ? "" : GetD3D9StandInLog().errors[0]);
}
