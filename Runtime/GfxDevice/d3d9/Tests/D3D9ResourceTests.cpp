// The Direct3D 9 texture record pool, volume and sub-rectangle uploads, native textures, grabs of the
// back buffer and the RESZ depth resolve.
#include "D3D9TestSupport.h"

#include "GfxDevice/Formats/TextureFormat.h"

#include <cstring>
#include <set>

using namespace d3d9test;

// Block use is pinned down by counting: 300 records fill one block of 255 and put 45 into a
// second, which leaves 510 - 300 = 210 free slots. The freed pointers are only compared later, not
// read through.
TEST(D3D9TextureRecordPool, BlocksOf255AreFilledInOrderAndFreedRecordsComeBack)
{
    D3D9TextureRecordPool pool;
    std::vector<D3D9TextureRecord*> records;
    for (int i = 0; i < 300; ++i)
        records.push_back(pool.Allocate());
    EXPECT_EQ(2, pool.BlockCount());
    EXPECT_EQ(std::set<D3D9TextureRecord*>(records.begin(), records.end()).size(), records.size()) << "every record distinct";
    // A new record: clamp, point filters, no mip filter, anisotropy 1, no bias, no sRGB.
    const D3D9TextureRecord* fresh = records[299];
    EXPECT_EQ(static_cast<DWORD>(D3DTADDRESS_CLAMP), fresh->address);
    EXPECT_EQ(static_cast<DWORD>(D3DTEXF_POINT), fresh->minFilter);
    EXPECT_EQ(static_cast<DWORD>(D3DTEXF_NONE), fresh->mipFilter);
    EXPECT_EQ(1u, fresh->anisotropy);
    // Allocation goes on in the block used last while it has room; then freed records of the first
    // block come back, most recently freed first, before a third block is made.
    pool.Free(records[10]);
    pool.Free(records[20]);
    // These 210 allocations use up the second block exactly, so neither freed record may appear
    // yet.
    for (int i = 0; i < 210; ++i)
    {
        D3D9TextureRecord* record = pool.Allocate();
        ASSERT_NE(record, records[10]);
        ASSERT_NE(record, records[20]);
    }
    EXPECT_EQ(2, pool.BlockCount());
    // Reuse is last in, first out: record 20 was freed after 10, so it returns first. These two
    // bring the live records to 510, which is 2 x 255, so the next allocation needs a third block.
    EXPECT_EQ(records[20], pool.Allocate());
    EXPECT_EQ(records[10], pool.Allocate());
    EXPECT_EQ(2, pool.BlockCount());
    pool.Allocate();
    EXPECT_EQ(3, pool.BlockCount());
}

TEST_F(D3D9Backend, VolumeAndSubRectangleUploadsWriteThroughThePaddedPitches)
{
    ASSERT_NE(Make(), nullptr);
    // A 4x2x2 R16 volume: the device has L16, so it is stored as A8R8G8B8 (grey from the high bytes).
    std::vector<uint16_t> r16(4 * 2 * 2);
    // Sample i has i * 16 + 1 in its high byte and 0 in its low byte, so all 16 texels differ and
    // a swapped row or slice shows up. The last one is 15 * 16 + 1 = 241, which still fits a byte.
    for (size_t i = 0; i < r16.size(); ++i)
        r16[i] = static_cast<uint16_t>((i * 16 + 1) << 8);
    device->UploadTexture3D(5, reinterpret_cast<const uint8_t*>(r16.data()), static_cast<int>(r16.size() * 2), 4, 2, 2, kTexFormatR16, 1, 0);
    EXPECT_EQ(1, CountD3D9StandInCalls("CreateVolumeTexture 4x2x2 levels=1 format=21"));
    IDirect3DVolumeTexture9* volume = reinterpret_cast<IDirect3DVolumeTexture9*>(device->GetNativeTexturePointer(5));
    ASSERT_NE(volume, nullptr);
    D3DLOCKED_BOX box{};
    ASSERT_EQ(D3D_OK, volume->LockBox(0, &box, nullptr, 0));
    const uint8_t* bytes = static_cast<const uint8_t*>(box.pBits);
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
            {
                // Offsets come from the locked box's pitches, not from 4 x 4 bytes a row, because
                // padding may follow a row or slice. For x = y = z = 1 the sample index is 8 + 4 +
                // 1 = 13 and the expected grey 209.
                const uint8_t* p = bytes + z * box.SlicePitch + y * box.RowPitch + x * 4;
                const uint8_t expected = static_cast<uint8_t>(((z * 8 + y * 4 + x) * 16 + 1));
                EXPECT_EQ(expected, p[0]) << x << y << z;
                EXPECT_EQ(255, p[3]);
            }
    volume->UnlockBox(0);
    // A sub-rectangle of an RGBA32 texture lands at (x, y) in B, G, R, A order.
    std::vector<uint8_t> rgba(8 * 8 * 4, 0);
    device->UploadTexture2D(6, kTexDim2D, rgba.data(), static_cast<int>(rgba.size()), 8, 8, kTexFormatRGBA32, 1, 0, 0, 0);
    const uint8_t patch[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    device->UploadTextureSubData2D(6, patch, sizeof(patch), 0, 3, 5, 2, 2, kTexFormatRGBA32, 0);
    IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(device->GetNativeTexturePointer(6));
    IDirect3DSurface9* level = nullptr;
    texture->GetSurfaceLevel(0, &level);
    UINT pitch = 0;
    bytes = GetD3D9StandInSurfaceBytes(level, &pitch);
    // Gives back the reference that GetSurfaceLevel added. The bytes are read after this, while
    // the device still holds texture 6.
    level->Release();
    // The patch starts at column 3 of row 5, four bytes a texel. Its first texel 1, 2, 3, 4 is
    // stored as 3, 2, 1, 4: red and blue change places, alpha stays.
    const uint8_t* at = bytes + 5 * pitch + 3 * 4;
    EXPECT_EQ((std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}), std::vector<uint8_t>(at, at + 8));
    at = bytes + 6 * pitch + 3 * 4;
    EXPECT_EQ((std::vector<uint8_t>{11, 10, 9, 12}), std::vector<uint8_t>(at, at + 4));
    EXPECT_EQ(0, bytes[5 * pitch + 2 * 4]) << "left of the rectangle";
    // Short data is refused before a lock.
    OutputCapture console;
    // Two by two RGBA32 texels need 16 bytes, but only 8 are passed.
    device->UploadTextureSubData2D(6, patch, 8, 0, 0, 0, 2, 2, kTexFormatRGBA32, 0);
    EXPECT_NE(console.Stop().find("d3d: sub-rectangle data of texture 6 is short"), std::string::npos);
    device->DeleteTexture(5);
    device->DeleteTexture(6);
}

TEST_F(D3D9Backend, NativeTexturesAreAdoptedWithoutAReference)
{
    ASSERT_NE(Make(), nullptr);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3D_OK, GetD3D9Device()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
    device->RegisterNativeTexture(30, reinterpret_cast<intptr_t>(texture), kTexDim2D);
    EXPECT_EQ(reinterpret_cast<intptr_t>(texture), device->GetNativeTexturePointer(30));
    device->UnregisterNativeTexture(30);
    EXPECT_EQ(0, device->GetNativeTexturePointer(30));
    // Release returns the count that is left. Zero shows that registering added no reference and
    // unregistering dropped none, so whoever created the texture still has to release it.
    EXPECT_EQ(0u, texture->Release()) << "the plug-in's reference is the only one";
}

TEST_F(D3D9Backend, GrabsCopyTheFlippedRectangleAndRESZResolvesThroughAPoint)
{
    D3D9AdapterProfile profile = MakeProfile();
    profile.driverFormats = {D3DFMT_INTZ, D3DFMT_RESZ};
    Use({profile});
    ASSERT_NE(Make(), nullptr);
    RenderSurfaceHandle target = device->CreateRenderColorSurface(40, 16, 8, 1, 1, kTexDim2D, 0, 0);
    size_t mark = Mark();
    device->GrabIntoRenderTexture(RenderSurfaceHandle(), target, 10, 20, 16, 8);
    std::vector<std::string> calls = CallsSince(mark);
    ASSERT_EQ(1u, calls.size());
    // The engine's y counts from the bottom of the 640 x 480 back buffer.
    EXPECT_EQ(0u, calls[0].find("StretchRect backbuffer#"));
    // Rows 20 to 28 from the bottom become 480 - 28 = 452 to 480 - 20 = 460 from the top; x runs
    // unflipped from 10 to 10 + 16 = 26.
    EXPECT_NE(calls[0].find(" (10,452,26,460) -> level#"), std::string::npos) << calls[0];
    RenderSurfaceHandle depth = device->CreateRenderDepthSurface(41, 16, 8, 1, kTexDim2D, 2, 0);
    mark = Mark();
    device->BeginFrame();
    device->ResolveDepthIntoTexture(target, depth);
    device->EndFrame();
    calls = CallsSince(mark);
    const std::string texture = D3D9StandInName(reinterpret_cast<void*>(device->GetNativeTexturePointer(41)));
    // The order matters: the depth texture is bound to stage 0, one point is drawn, and only then
    // does render state 154, the point size, receive the RESZ value that makes the driver resolve.
    // The sampler calls carry the defaults of a new pool record: clamp 3, point 1, mip filter 0,
    // anisotropy 1.
    EXPECT_EQ((std::vector<std::string>{"BeginScene", "SetRenderState 154 0", "SetTexture 0 " + texture, "SetSamplerState 0 1 3",
                                        "SetSamplerState 0 2 3", "SetSamplerState 0 3 3", "SetSamplerState 0 6 1", "SetSamplerState 0 5 1",
                                        "SetSamplerState 0 7 0", "SetSamplerState 0 10 1", "SetSamplerState 0 11 0", "SetSamplerState 0 8 0",
                                        "DrawPrimitiveUP 1 1", "SetRenderState 154 2141212672", "EndScene"}),
              calls);
    device->DestroyRenderSurface(target);
    device->DestroyRenderSurface(depth);
    EXPECT_TRUE(GetD3D9StandInLog().errors.empty()) << GetD3D9StandInLog().errors.front();
}
