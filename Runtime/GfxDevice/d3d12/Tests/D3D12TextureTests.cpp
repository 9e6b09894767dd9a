// Textures of the Direct3D 12 device on vkd3d and lavapipe: the upload-format table, the record pool,
// and uploads read back subresource by subresource (copied on the graphics processor into a
// read-back buffer) against pixels worked out here from the source bytes: 2D with mips, the BGRA
// bit, DXT kept as blocks and decompressed for colour space 2, cube faces, 3D slices, array slices,
// sub-rectangles, uploads that do not fit, sampler sharing, deletion, and render surfaces as textures.
#include "D3D12TestSupport.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/TextureIdMap.h"
#include "GfxDevice/d3d12/D3D12Capabilities.h"
#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/d3d11/D3D11BuiltinPrograms.h"
#include "GfxDevice/d3d12/D3D12Buffer.h"
#include "GfxDevice/d3d12/D3D12CommandContext.h"
#include "GfxDevice/d3d12/D3D12GpuProgram.h"
#include "GfxDevice/d3d12/D3D12RenderSurface.h"
#include "GfxDevice/d3d12/D3D12Textures.h"
#include "GfxDevice/d3d12/GfxDeviceD3D12.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Platform/Direct3D12/D3D12Events.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace
{
class D3D12TextureTest : public D3D12DeviceTest
{
protected:
    void SetUp() override
    {
        D3D12DeviceTest::SetUp();
        OutputCapture quiet;
        InitD3D12GraphicsCaps(GetGraphicsCapabilities());
        device = new GfxDeviceD3D12(false);
        ASSERT_TRUE(device->IsConstructed());
    }
    void TearDown() override
    {
        delete device;
        device = nullptr;
        D3D12DeviceTest::TearDown();
    }

    d3d12::D3D12_RESOURCE_DESC DescOf(TextureID id)
    {
        d3d12::D3D12_RESOURCE_DESC desc{};
        const D3D12TextureRecord* record = QueryTextureRecordD3D12(id);
        if (record && record->resource)
            record->resource->GetDesc(&desc);
        return desc;
    }

    // The subresource's bytes, row by row without the row padding (block rows for block formats).
    std::vector<uint8_t> ReadBack(TextureID id, uint32_t subresource)
    {
        std::vector<uint8_t> bytes;
        const D3D12TextureRecord* record = QueryTextureRecordD3D12(id);
        if (record == nullptr || record->resource == nullptr)
            return bytes;
        d3d12::ID3D12Device* d3d = GetD3D12Device();
        d3d12::D3D12_RESOURCE_DESC desc{};
        record->resource->GetDesc(&desc);
        d3d12::D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
        UINT rows = 0;
        uint64_t rowSize = 0, total = 0;
        d3d->GetCopyableFootprints(&desc, subresource, 1, 0, &footprint, &rows, &rowSize, &total);
        const d3d12::D3D12_HEAP_PROPERTIES heap = MakeD3D12HeapProperties(d3d12::D3D12_HEAP_TYPE_READBACK);
        const d3d12::D3D12_RESOURCE_DESC bufferDesc = MakeD3D12BufferDesc(total, d3d12::D3D12_RESOURCE_FLAG_NONE);
        d3d12::ID3D12Resource* buffer = nullptr;
        if (d3d->CreateCommittedResource(&heap, d3d12::D3D12_HEAP_FLAG_NONE, &bufferDesc, d3d12::D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                         d3d12::IIDOf<d3d12::ID3D12Resource>(), reinterpret_cast<void**>(&buffer)) < 0)
            return bytes;
        D3D12CommandContext& context = *device->GetCurrentContext();
        const bool tracked = (record->flags & kD3D12TextureTrackedState) != 0;
        if (tracked)
            context.RequireState(record->resource, d3d12::D3D12_RESOURCE_STATE_COPY_SOURCE);
        else
            context.Transition(record->resource, kD3D12TextureShaderState, d3d12::D3D12_RESOURCE_STATE_COPY_SOURCE, 0xFFFFFFFFu);
        d3d12::D3D12_TEXTURE_COPY_LOCATION to{};
        to.pResource = buffer;
        to.Type = d3d12::D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        to.PlacedFootprint = footprint;
        d3d12::D3D12_TEXTURE_COPY_LOCATION from{};
        from.pResource = record->resource;
        from.Type = d3d12::D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        from.SubresourceIndex = subresource;
        context.GetList()->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
        if (!tracked)
            context.Transition(record->resource, d3d12::D3D12_RESOURCE_STATE_COPY_SOURCE, kD3D12TextureShaderState, 0xFFFFFFFFu);
        device->FinishRendering();
        void* mapped = nullptr;
        if (buffer->Map(0, nullptr, &mapped) >= 0 && mapped)
        {
            const uint32_t slices = footprint.Footprint.Depth;
            for (uint32_t z = 0; z < slices; ++z)
                for (UINT row = 0; row < rows; ++row)
                {
                    const uint8_t* at = static_cast<const uint8_t*>(mapped) + footprint.Offset + (uint64_t(z) * rows + row) * footprint.Footprint.RowPitch;
                    bytes.insert(bytes.end(), at, at + rowSize);
                }
            buffer->Unmap(0, nullptr);
        }
        buffer->Release();
        return bytes;
    }

    GfxDeviceD3D12* device = nullptr;
};

// RGBA bytes of a pixel of an RGB24 image: the three bytes and an opaque alpha.
std::vector<uint8_t> RGB24AsRGBA(const std::vector<uint8_t>& rgb)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        out.insert(out.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    return out;
}

std::vector<uint8_t> Pattern(size_t count, uint8_t seed)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}
}  // namespace

TEST(D3D12TextureFormats, UploadTableColumns)
{
    const struct
    {
        TextureFormat format;
        d3d12::DXGI_FORMAT linear, sRGB;
    } kCases[] = {
        {kTexFormatAlpha8, d3d12::DXGI_FORMAT_A8_UNORM, d3d12::DXGI_FORMAT_A8_UNORM},
        {kTexFormatRGB24, d3d12::DXGI_FORMAT_R8G8B8A8_UNORM, d3d12::DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
        {kTexFormatRGBA4444, d3d12::DXGI_FORMAT_R8G8B8A8_UNORM, d3d12::DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
        {kTexFormatARGBFloat, d3d12::DXGI_FORMAT_R32G32B32A32_FLOAT, d3d12::DXGI_FORMAT_R32G32B32A32_FLOAT},
        {kTexFormatR16, d3d12::DXGI_FORMAT_R16_UNORM, d3d12::DXGI_FORMAT_R16_UNORM},
        {kTexFormatDXT1, d3d12::DXGI_FORMAT_BC1_UNORM, d3d12::DXGI_FORMAT_BC1_UNORM_SRGB},
        {kTexFormatDXT5, d3d12::DXGI_FORMAT_BC3_UNORM, d3d12::DXGI_FORMAT_BC3_UNORM_SRGB},
        {kTexFormatBGRA32, d3d12::DXGI_FORMAT_B8G8R8A8_UNORM, d3d12::DXGI_FORMAT_B8G8R8A8_UNORM},
        {kTexFormatRGHalf, d3d12::DXGI_FORMAT_R16G16_FLOAT, d3d12::DXGI_FORMAT_R16G16_FLOAT},
        {kTexFormatRGBAFloat, d3d12::DXGI_FORMAT_R32G32B32A32_FLOAT, d3d12::DXGI_FORMAT_R32G32B32A32_FLOAT},
        {kTexFormatYUY2, d3d12::DXGI_FORMAT_YUY2, d3d12::DXGI_FORMAT_YUY2},
    };
    for (const auto& c : kCases)
    {
        const D3D12UploadFormat upload = GetD3D12UploadFormat(c.format);
        EXPECT_EQ(c.linear, upload.linear) << "format " << c.format;
        EXPECT_EQ(c.sRGB, upload.sRGB) << "format " << c.format;
    }
    for (TextureFormat outside : {TextureFormat(0), TextureFormat(22), TextureFormat(-3), TextureFormat(kTexFormatETC2_RGB)})
    {
        OutputCapture capture;
        const D3D12UploadFormat upload = GetD3D12UploadFormat(outside);
        EXPECT_EQ("Invalid argument passed to GetUploadFormat. Returning unknown.\n", capture.Stop()) << "format " << outside;
        EXPECT_EQ(d3d12::DXGI_FORMAT_UNKNOWN, upload.linear);
        EXPECT_EQ(d3d12::DXGI_FORMAT_UNKNOWN, upload.sRGB);
    }
}

TEST(D3D12TextureFormats, RecordPoolAppendsASecondBlockAndRemembersWhereItFreed)
{
    D3D12TextureRecordPool pool;
    std::vector<void*> slots;
    for (int i = 0; i < D3D12TextureRecordPool::kSlotsPerBlock; ++i)
        slots.push_back(pool.Allocate());
    EXPECT_EQ(1, pool.GetBlockCount());
    // Slots of a block are handed out in order, each a record apart.
    EXPECT_EQ(sizeof(D3D12TextureRecord), size_t(static_cast<char*>(slots[1]) - static_cast<char*>(slots[0])));
    void* second = pool.Allocate();
    EXPECT_EQ(2, pool.GetBlockCount());
    EXPECT_EQ(1, pool.GetAllocationBlockIndex());
    pool.Free(slots[10]);
    EXPECT_EQ(0, pool.GetFreeingBlockIndex());
    // The second block still has room: it keeps serving.
    void* next = pool.Allocate();
    EXPECT_EQ(static_cast<char*>(second) + sizeof(D3D12TextureRecord), next);
    pool.Free(second);
    EXPECT_EQ(1, pool.GetFreeingBlockIndex());
    // The freed slot is the block's first free one again.
    EXPECT_EQ(second, pool.Allocate());
}

TEST_F(D3D12TextureTest, A2DTextureWithMipsIsUploadedConvertedAndRestsWithItsView)
{
    // 4 x 4 RGB24 with three mips (48 + 12 + 3 bytes), written as RGBA with opaque alpha.
    const std::vector<uint8_t> mip0 = Pattern(48, 1), mip1 = Pattern(12, 100), mip2 = Pattern(3, 200);
    std::vector<uint8_t> data = mip0;
    data.insert(data.end(), mip1.begin(), mip1.end());
    data.insert(data.end(), mip2.begin(), mip2.end());
    device->UploadTexture2D(11, kTexDim2D, data.data(), int(data.size()), 4, 4, kTexFormatRGB24, 3, 0, 0, 0);
    const D3D12TextureRecord* record = QueryTextureRecordD3D12(11);
    ASSERT_NE(nullptr, record);
    ASSERT_NE(nullptr, record->resource);
    EXPECT_TRUE(record->view.IsSet());
    EXPECT_FALSE(record->unorderedView.IsSet());
    EXPECT_EQ(0u, record->flags);
    EXPECT_EQ(0u, record->sampler.GetKey().Word());
    const d3d12::D3D12_RESOURCE_DESC desc = DescOf(11);
    EXPECT_EQ(d3d12::DXGI_FORMAT_R8G8B8A8_UNORM, desc.Format);
    EXPECT_EQ(3, desc.MipLevels);
    EXPECT_EQ(4u, desc.Width);
    EXPECT_EQ(RGB24AsRGBA(mip0), ReadBack(11, 0));
    EXPECT_EQ(RGB24AsRGBA(mip1), ReadBack(11, 1));
    EXPECT_EQ(RGB24AsRGBA(mip2), ReadBack(11, 2));

    // A second upload of other pixels, same size, goes into the same resource.
    d3d12::ID3D12Resource* before = record->resource;
    const std::vector<uint8_t> again = Pattern(data.size(), 33);
    device->UploadTexture2D(11, kTexDim2D, again.data(), int(again.size()), 4, 4, kTexFormatRGB24, 3, 0, 0, 0);
    EXPECT_EQ(before, QueryTextureRecordD3D12(11)->resource);
    EXPECT_EQ(RGB24AsRGBA(std::vector<uint8_t>(again.begin(), again.begin() + 48)), ReadBack(11, 0));

    // Larger than the resource, or with fewer bytes than the image: refused, the pixels stay.
    const std::vector<uint8_t> big = Pattern(8 * 8 * 3, 9);
    {
        OutputCapture capture;
        device->UploadTexture2D(11, kTexDim2D, big.data(), int(big.size()), 8, 8, kTexFormatRGB24, 1, 0, 0, 0);
        device->UploadTexture2D(11, kTexDim2D, big.data(), 20, 4, 4, kTexFormatRGB24, 1, 0, 0, 0);
        const std::string said = capture.Stop();
        EXPECT_NE(std::string::npos, said.find("does not fit subresource 0")) << said;
        EXPECT_NE(std::string::npos, said.find("needs 48 bytes")) << said;
    }
    EXPECT_EQ(RGB24AsRGBA(std::vector<uint8_t>(again.begin(), again.begin() + 48)), ReadBack(11, 0));

    // Only 2D is taken here; a zero size does nothing.
    {
        OutputCapture capture;
        device->UploadTexture2D(12, kTexDim3D, data.data(), int(data.size()), 4, 4, kTexFormatRGB24, 1, 0, 0, 0);
        device->UploadTexture2D(13, kTexDim2D, data.data(), int(data.size()), 0, 4, kTexFormatRGB24, 1, 0, 0, 0);
        EXPECT_NE(std::string::npos, capture.Stop().find("Incorrect texture dimension!"));
    }
    EXPECT_EQ(nullptr, QueryTextureRecordD3D12(12));
    EXPECT_EQ(nullptr, QueryTextureRecordD3D12(13));

    // Deleting gives the id back; the resource waits for its frame.
    device->DeleteTexture(11);
    EXPECT_EQ(nullptr, QueryTextureRecordD3D12(11));
}

TEST_F(D3D12TextureTest, TheBGRABitAndTheColourSpacePickTheResourceFormatAndByteOrder)
{
    const std::vector<uint8_t> rgba = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};
    device->UploadTexture2D(21, kTexDim2D, rgba.data(), int(rgba.size()), 2, 2, kTexFormatRGBA32, 1, 4, 0, 1);
    EXPECT_EQ(d3d12::DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, DescOf(21).Format);
    std::vector<uint8_t> bgra;
    for (size_t i = 0; i < rgba.size(); i += 4)
        bgra.insert(bgra.end(), {rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]});
    EXPECT_EQ(bgra, ReadBack(21, 0));
    // A sub-rectangle of RGBA pixels lands in the same order as the whole upload did.
    const uint8_t pixel[4] = {1, 2, 3, 4};
    device->UploadTextureSubData2D(21, pixel, 4, 0, 1, 1, 1, 1, kTexFormatRGBA32, 1);
    bgra[12] = 3, bgra[13] = 2, bgra[14] = 1, bgra[15] = 4;
    EXPECT_EQ(bgra, ReadBack(21, 0));
    device->UploadTexture2D(22, kTexDim2D, rgba.data(), int(rgba.size()), 2, 2, kTexFormatRGBA32, 1, 0, 0, 1);
    EXPECT_EQ(d3d12::DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DescOf(22).Format);
    EXPECT_EQ(rgba, ReadBack(22, 0));
}

TEST_F(D3D12TextureTest, DXTStaysBlocksAndIsDecompressedInColourSpaceTwo)
{
    // One DXT5 block: alpha 255 throughout, both colours RGB565 (20, 40, 10) with index 0 everywhere.
    const uint16_t c565 = uint16_t((20 << 11) | (40 << 5) | 10);
    std::vector<uint8_t> dxt5 = {255, 255, 0, 0, 0, 0, 0, 0, uint8_t(c565 & 0xFF), uint8_t(c565 >> 8), uint8_t(c565 & 0xFF), uint8_t(c565 >> 8),
                                 0, 0, 0, 0};
    device->UploadTexture2D(31, kTexDim2D, dxt5.data(), int(dxt5.size()), 4, 4, kTexFormatDXT5, 1, 0, 0, 2);
    EXPECT_EQ(d3d12::DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DescOf(31).Format);
    // 5 and 6 bits widened by repeating their high bits.
    const uint8_t r = uint8_t((20 << 3) | (20 >> 2)), g = uint8_t((40 << 2) | (40 >> 4)), b = uint8_t((10 << 3) | (10 >> 2));
    std::vector<uint8_t> expected;
    for (int i = 0; i < 16; ++i)
        expected.insert(expected.end(), {r, g, b, 255});
    EXPECT_EQ(expected, ReadBack(31, 0));

    // Linear DXT1 with two mips stays BC1; the 2 x 2 mip is one block row of one 8-byte block.
    const std::vector<uint8_t> blocks = Pattern(16, 5);
    device->UploadTexture2D(32, kTexDim2D, blocks.data(), int(blocks.size()), 4, 4, kTexFormatDXT1, 2, 0, 0, 0);
    EXPECT_EQ(d3d12::DXGI_FORMAT_BC1_UNORM, DescOf(32).Format);
    EXPECT_EQ(std::vector<uint8_t>(blocks.begin(), blocks.begin() + 8), ReadBack(32, 0));
    EXPECT_EQ(std::vector<uint8_t>(blocks.begin() + 8, blocks.end()), ReadBack(32, 1));
}

TEST_F(D3D12TextureTest, CubeFacesVolumeSlicesAndArraySlicesLandInTheirSubresources)
{
    // Cube of 2 x 2 RGBA32 faces with two mips each (16 + 4 bytes per face).
    std::vector<uint8_t> cube;
    for (int face = 0; face < 6; ++face)
    {
        const std::vector<uint8_t> bytes = Pattern(20, uint8_t(face * 30));
        cube.insert(cube.end(), bytes.begin(), bytes.end());
    }
    device->UploadTextureCube(41, cube.data(), int(cube.size()), 20, 2, kTexFormatRGBA32, 2, 0, 0);
    const d3d12::D3D12_RESOURCE_DESC cubeDesc = DescOf(41);
    EXPECT_EQ(6, cubeDesc.DepthOrArraySize);
    EXPECT_EQ(2, cubeDesc.MipLevels);
    for (int face = 0; face < 6; ++face)
    {
        EXPECT_EQ(std::vector<uint8_t>(cube.begin() + face * 20, cube.begin() + face * 20 + 16), ReadBack(41, uint32_t(face * 2))) << face;
        EXPECT_EQ(std::vector<uint8_t>(cube.begin() + face * 20 + 16, cube.begin() + face * 20 + 20), ReadBack(41, uint32_t(face * 2 + 1))) << face;
    }

    // A 2 x 2 x 3 volume of Alpha8 (rows of 2 bytes spread to 256-byte rows) in one mip.
    const std::vector<uint8_t> volume = Pattern(12, 60);
    device->UploadTexture3D(42, volume.data(), int(volume.size()), 2, 2, 3, kTexFormatAlpha8, 1, 0);
    const d3d12::D3D12_RESOURCE_DESC volumeDesc = DescOf(42);
    EXPECT_EQ(d3d12::D3D12_RESOURCE_DIMENSION_TEXTURE3D, volumeDesc.Dimension);
    EXPECT_EQ(d3d12::DXGI_FORMAT_A8_UNORM, volumeDesc.Format);
    EXPECT_EQ(volume, ReadBack(42, 0));

    // Three RGB24 slices of 2 x 1, one mip: slice s in subresource s.
    const std::vector<uint8_t> slices = Pattern(18, 90);
    device->UploadTexture2DArray(43, slices.data(), int(slices.size()), 6, 2, 1, 3, kTexFormatRGB24, 1, 0, 0);
    EXPECT_EQ(3, DescOf(43).DepthOrArraySize);
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(RGB24AsRGBA(std::vector<uint8_t>(slices.begin() + s * 6, slices.begin() + s * 6 + 6)), ReadBack(43, uint32_t(s))) << s;
}

TEST_F(D3D12TextureTest, SubRectanglesWriteOnlyTheirPixelsAndOutsideOnesAreRefused)
{
    // 256 x 2 RGB24 texture (rows of 1024 bytes once converted); the second row rewritten whole.
    const std::vector<uint8_t> base = Pattern(256 * 2 * 3, 3);
    device->UploadTexture2D(51, kTexDim2D, base.data(), int(base.size()), 256, 2, kTexFormatRGB24, 1, 0, 0, 0);
    const std::vector<uint8_t> row = Pattern(256 * 3, 77);
    device->UploadTextureSubData2D(51, row.data(), int(row.size()), 0, 0, 1, 256, 1, kTexFormatRGB24, 0);
    std::vector<uint8_t> expected(base.begin(), base.begin() + 256 * 3);
    expected.insert(expected.end(), row.begin(), row.end());
    EXPECT_EQ(RGB24AsRGBA(expected), ReadBack(51, 0));

    // One pixel at (1, 0) of a 2 x 2 RGBA32 texture.
    const std::vector<uint8_t> rgba = Pattern(16, 10);
    device->UploadTexture2D(52, kTexDim2D, rgba.data(), int(rgba.size()), 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    const uint8_t pixel[4] = {1, 2, 3, 4};
    device->UploadTextureSubData2D(52, pixel, 4, 0, 1, 0, 1, 1, kTexFormatRGBA32, 0);
    std::vector<uint8_t> patched = rgba;
    std::memcpy(patched.data() + 4, pixel, 4);
    EXPECT_EQ(patched, ReadBack(52, 0));
    {
        OutputCapture capture;
        device->UploadTextureSubData2D(52, pixel, 4, 0, 2, 0, 1, 1, kTexFormatRGBA32, 0);
        device->UploadTextureSubData2D(52, pixel, 4, 1, 0, 0, 1, 1, kTexFormatRGBA32, 0);
        device->UploadTextureSubData2D(52, pixel, 4, 0, -1, 0, 1, 1, kTexFormatRGBA32, 0);
        const std::string said = capture.Stop();
        EXPECT_NE(std::string::npos, said.find("the rectangle (2, 0, 1x1) is outside mip 0 of texture id=52")) << said;
        EXPECT_NE(std::string::npos, said.find("outside mip 1")) << said;
        EXPECT_NE(std::string::npos, said.find("the rectangle (-1, 0, 1x1)")) << said;
    }
    EXPECT_EQ(patched, ReadBack(52, 0));
    // An id without a record: nothing.
    device->UploadTextureSubData2D(53, pixel, 4, 0, 0, 0, 1, 1, kTexFormatRGBA32, 0);
    EXPECT_EQ(nullptr, QueryTextureRecordD3D12(53));
}

TEST_F(D3D12TextureTest, EqualSamplerSettingsShareOneDescriptor)
{
    const std::vector<uint8_t> rgba = Pattern(16, 1);
    device->UploadTexture2D(61, kTexDim2D, rgba.data(), 16, 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    device->UploadTexture2D(62, kTexDim2D, rgba.data(), 16, 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    device->SetTextureParams(61, kTexDim2D, 2, 1, 1, 0, true, 0.5f, 0, 0);
    device->SetTextureParams(62, kTexDim2D, 2, 1, 1, 0, true, 0.5f, 0, 0);
    const D3D12TextureRecord* a = QueryTextureRecordD3D12(61);
    const D3D12TextureRecord* b = QueryTextureRecordD3D12(62);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->sampler.GetHandle().cpu.ptr, b->sampler.GetHandle().cpu.ptr);
    EXPECT_EQ(2, a->sampler.GetKey().filter);
    EXPECT_EQ(1, a->sampler.GetKey().wrap);
    EXPECT_EQ(1, a->sampler.GetKey().flags);
    EXPECT_EQ(2, GetD3D12SamplerReferenceCount(a->sampler.GetKey()));
    const D3D12SamplerKey key = a->sampler.GetKey();
    device->DeleteTexture(61);
    device->DeleteTexture(62);
    EXPECT_EQ(0, GetD3D12SamplerReferenceCount(key));
}

TEST_F(D3D12TextureTest, BoundTexturesFollowTheirSlotsAndLeaveWhenDeleted)
{
    const std::vector<uint8_t> rgba = Pattern(16, 1);
    device->UploadTexture2D(71, kTexDim2D, rgba.data(), 16, 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    const GfxTextureParam params[2] = {{3, 5, 71}, {4, -1, 71}};
    device->SetTextures(kShaderFragment, 2, params);
    EXPECT_EQ(71, device->GetBoundTexture(kShaderFragment, 3));
    EXPECT_EQ(71, device->GetBoundTexture(kShaderFragment, 4));
    EXPECT_EQ(71, device->GetBoundSampler(kShaderFragment, 5));
    device->DeleteTexture(71);
    EXPECT_EQ(-1, device->GetBoundTexture(kShaderFragment, 3));
    EXPECT_EQ(-1, device->GetBoundTexture(kShaderFragment, 4));
    EXPECT_EQ(-1, device->GetBoundSampler(kShaderFragment, 5));
}

TEST_F(D3D12TextureTest, RenderSurfacesWithATextureIdAreTrackedTextures)
{
    RenderSurfaceBase* color = device->AllocRenderSurface(true);
    color->textureID = 81;
    color->width = 8;
    color->height = 8;
    color->samples = 1;
    color->dim = kTexDim2D;
    ASSERT_TRUE(device->CreateColorRenderSurfacePlatform(color, 0));
    const D3D12TextureRecord* record = QueryTextureRecordD3D12(81);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(static_cast<D3D12RenderSurface*>(color)->resource, record->resource);
    EXPECT_EQ(uint32_t(kD3D12TextureTrackedState), record->flags);
    EXPECT_TRUE(record->view.IsSet());

    RenderSurfaceBase* depth = device->AllocRenderSurface(false);
    depth->textureID = 82;
    depth->width = 8;
    depth->height = 8;
    depth->samples = 1;
    depth->flags = kD3D12SurfaceShadowMap;
    ASSERT_TRUE(device->CreateDepthRenderSurfacePlatform(depth, 2));
    const D3D12TextureRecord* shadow = QueryTextureRecordD3D12(82);
    ASSERT_NE(nullptr, shadow);
    EXPECT_EQ(uint32_t(kD3D12TextureTrackedState | kD3D12TextureComparison), shadow->flags);
    EXPECT_EQ(2, shadow->sampler.GetKey().flags & 2);

    device->DestroyRenderSurfacePlatform(color);
    device->DestroyRenderSurfacePlatform(depth);
    EXPECT_EQ(nullptr, QueryTextureRecordD3D12(81));
    EXPECT_EQ(nullptr, QueryTextureRecordD3D12(82));
    device->DeallocRenderSurface(color);
    device->DeallocRenderSurface(depth);
}

namespace
{
// A colour render surface of kind 0 (RGBA8) with a texture id, made on the device.
RenderSurfaceBase* MakeColorSurface(GfxDeviceD3D12& device, TextureID id, int width, int height, int samples, uint32_t flags = 0,
                                    RenderTextureFormat kind = 0)
{
    RenderSurfaceBase* surface = device.AllocRenderSurface(true);
    surface->textureID = id;
    surface->width = width;
    surface->height = height;
    surface->samples = samples;
    surface->flags = flags;
    surface->dim = kTexDim2D;
    EXPECT_TRUE(device.CreateColorRenderSurfacePlatform(surface, kind));
    return surface;
}

void DestroySurface(GfxDeviceD3D12& device, RenderSurfaceBase* surface)
{
    device.DestroyRenderSurfacePlatform(surface);
    device.DeallocRenderSurface(surface);
}

// Clears the rectangle of the surface (mip 0) to the colour.
void ClearSurface(GfxDeviceD3D12& device, RenderSurfaceBase* surface, const RectInt& rect, const ColorRGBAf& color)
{
    device.SetRenderTargetsFromSurfaces(1, &surface, nullptr, 0, -1, 0, 0);
    device.SetViewport(rect);
    device.Clear(kGfxClearColor, color, 1.0f, 0);
}

std::vector<uint8_t> Repeated(std::initializer_list<uint8_t> pixel, size_t count)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < count; ++i)
        out.insert(out.end(), pixel);
    return out;
}
}  // namespace

TEST_F(D3D12TextureTest, CopiesWholeByElementAndByRegionWithinOneFormatFamily)
{
    const std::vector<uint8_t> a = Pattern(64, 1), b = Pattern(64, 101), zero(64, 0);
    device->UploadTexture2D(91, kTexDim2D, a.data(), 64, 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    // The sRGB kind of the same family takes the bytes as they are.
    device->UploadTexture2D(92, kTexDim2D, b.data(), 64, 4, 4, kTexFormatRGBA32, 1, 0, 0, 1);
    device->CopyTexture(91, 92);
    EXPECT_EQ(a, ReadBack(92, 0));

    // A 2 x 2 region from (1, 1) written at (0, 2).
    device->UploadTexture2D(93, kTexDim2D, zero.data(), 64, 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    device->CopyTextureRegion(91, 0, 0, 1, 1, 1, 2, 2, 93, 0, 0, 1, 0, 2);
    std::vector<uint8_t> region = zero;
    for (int row = 0; row < 2; ++row)
        std::memcpy(region.data() + (2 + row) * 16, a.data() + (1 + row) * 16 + 4, 8);
    EXPECT_EQ(region, ReadBack(93, 0));

    // Element 1 of a two-slice array, mip 0 of one.
    std::vector<uint8_t> slices(128, 0);
    device->UploadTexture2DArray(94, slices.data(), 128, 64, 4, 4, 2, kTexFormatRGBA32, 1, 0, 0);
    device->CopyTextureElement(91, 0, 0, 1, 94, 1, 0, 1);
    EXPECT_EQ(zero, ReadBack(94, 0));
    EXPECT_EQ(a, ReadBack(94, 1));

    // Another family, or a texture without a record: an error each, nothing copied.
    std::vector<uint8_t> halves(4 * 4 * 8, 0);
    device->UploadTexture2D(95, kTexDim2D, halves.data(), int(halves.size()), 4, 4, kTexFormatRGBAHalf, 1, 0, 0, 0);
    OutputCapture capture;
    device->CopyTexture(91, 95);
    device->CopyTexture(999, 91);
    device->CopyTexture(91, 998);
    const std::string said = capture.Stop();
    EXPECT_NE(std::string::npos, said.find("Graphics.CopyTexture can only copy between same texture format groups (d3d12 base formats: src=27 dst=9)"))
        << said;
    EXPECT_NE(std::string::npos, said.find("Graphics.CopyTexture could not find source D3D12 texture object. Maybe it is a RenderTexture that is not created yet?"));
    EXPECT_NE(std::string::npos,
              said.find("Graphics.CopyTexture could not find destination D3D12 texture object. Maybe it is a RenderTexture that is not created yet?"));
    EXPECT_EQ(halves, ReadBack(95, 0));
}

TEST_F(D3D12TextureTest, ResolvesCopyOrResolveAndRefuseMismatchedSurfaces)
{
    RenderSurfaceBase* single = MakeColorSurface(*device, 101, 8, 8, 1);
    RenderSurfaceBase* multi = MakeColorSurface(*device, 0, 8, 8, 4);
    RenderSurfaceBase* target = MakeColorSurface(*device, 102, 8, 8, 1);
    ClearSurface(*device, single, RectInt(0, 0, 8, 8), ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    device->ResolveColorSurface(RenderSurfaceHandle(single), RenderSurfaceHandle(target));
    EXPECT_EQ(Repeated({255, 0, 0, 255}, 64), ReadBack(102, 0));
    ClearSurface(*device, multi, RectInt(0, 0, 8, 8), ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    device->ResolveColorSurface(RenderSurfaceHandle(multi), RenderSurfaceHandle(target));
    EXPECT_EQ(Repeated({0, 0, 255, 255}, 64), ReadBack(102, 0));

    RenderSurfaceBase* depth = device->AllocRenderSurface(false);
    depth->width = depth->height = 8;
    depth->samples = 1;
    ASSERT_TRUE(device->CreateDepthRenderSurfacePlatform(depth, 2));
    RenderSurfaceBase* small = MakeColorSurface(*device, 0, 4, 8, 1);
    RenderSurfaceBase* half = MakeColorSurface(*device, 0, 8, 8, 1, 0, 2);
    OutputCapture capture;
    device->ResolveColorSurface(RenderSurfaceHandle(depth), RenderSurfaceHandle(target));
    device->ResolveColorSurface(RenderSurfaceHandle(half), RenderSurfaceHandle(target));
    device->ResolveColorSurface(RenderSurfaceHandle(small), RenderSurfaceHandle(target));
    const std::string said = capture.Stop();
    EXPECT_NE(std::string::npos, said.find("RenderTexture: Resolving non-color surfaces.")) << said;
    EXPECT_NE(std::string::npos, said.find("RenderTexture: Resolving surfaces of different formats.")) << said;
    EXPECT_NE(std::string::npos, said.find("RenderTexture: Resolving surfaces of different sizes.")) << said;
    EXPECT_EQ(Repeated({0, 0, 255, 255}, 64), ReadBack(102, 0));
    for (RenderSurfaceBase* s : {single, multi, target, depth, small, half})
        DestroySurface(*device, s);
}

TEST_F(D3D12TextureTest, AMipMappedRenderTextureMakesItsEightLevelsWhenItStopsBeingTheTarget)
{
    // 256 x 64: nine levels, eight drawn. The left half red and the right half blue: each level keeps
    // the halves, and the last (1 x 1) is their average.
    RenderSurfaceBase* surface = MakeColorSurface(*device, 111, 256, 64, 1, kD3D12SurfaceMipMaps | 0x80);
    ClearSurface(*device, surface, RectInt(0, 0, 128, 64), ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    ClearSurface(*device, surface, RectInt(128, 0, 128, 64), ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(9, DescOf(111).MipLevels);
    const int before = device->GetBlitDrawCount();
    RenderSurfaceBase* other = MakeColorSurface(*device, 0, 8, 8, 1);
    device->SetRenderTargetsFromSurfaces(1, &other, nullptr, 0, -1, 0, 0);
    EXPECT_EQ(8, device->GetBlitDrawCount() - before);
    std::vector<uint8_t> level1 = ReadBack(111, 1);
    ASSERT_EQ(size_t(128 * 32 * 4), level1.size());
    for (int y = 0; y < 32; y += 7)
        for (int x : {0, 63, 64, 127})
        {
            const uint8_t* p = level1.data() + (size_t(y) * 128 + x) * 4;
            const uint8_t expected[4] = {uint8_t(x < 64 ? 255 : 0), 0, uint8_t(x < 64 ? 0 : 255), 255};
            EXPECT_EQ(0, std::memcmp(p, expected, 4)) << x << ", " << y;
        }
    const std::vector<uint8_t> last = ReadBack(111, 8);
    ASSERT_EQ(4u, last.size());
    EXPECT_NEAR(last[0], 128, 1);
    EXPECT_EQ(0, last[1]);
    EXPECT_NEAR(last[2], 128, 1);
    DestroySurface(*device, surface);
    DestroySurface(*device, other);
}

TEST_F(D3D12TextureTest, GrabsCopyWithinAFamilyAndDrawAcrossFamilies)
{
    RenderSurfaceBase* source = MakeColorSurface(*device, 0, 8, 8, 1);
    ClearSurface(*device, source, RectInt(0, 0, 8, 8), ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    // The first four rows' first four pixels red: the grab counts rows from the bottom (y 4 of 8).
    ClearSurface(*device, source, RectInt(0, 0, 4, 4), ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    RenderSurfaceBase* copy = MakeColorSurface(*device, 121, 4, 4, 1);
    device->GrabIntoRenderTexture(RenderSurfaceHandle(source), RenderSurfaceHandle(copy), 0, 4, 4, 4);
    EXPECT_EQ(Repeated({255, 0, 0, 255}, 16), ReadBack(121, 0));
    // Into half floats (another family): drawn, green is (0, 1, 0, 1) in halves.
    RenderSurfaceBase* halves = MakeColorSurface(*device, 122, 4, 4, 1, 0, 2);
    const int before = device->GetBlitDrawCount();
    device->GrabIntoRenderTexture(RenderSurfaceHandle(source), RenderSurfaceHandle(halves), 4, 0, 4, 4);
    EXPECT_EQ(1, device->GetBlitDrawCount() - before);
    EXPECT_EQ(Repeated({0x00, 0x00, 0x00, 0x3C, 0x00, 0x00, 0x00, 0x3C}, 16), ReadBack(122, 0));
    for (RenderSurfaceBase* s : {source, copy, halves})
        DestroySurface(*device, s);
}

namespace
{
// Full-target quads through the device with the built-in blit programs: the vertex program passes
// the position and uv, the pixel program samples t0 with s0; the pixel stream binds one texture.
struct QuadDrawer
{
    GfxDeviceD3D12& device;
    GpuProgram* vertex = nullptr;
    GpuProgram* pixel = nullptr;
    GpuProgramParameters vertexParams, pixelParams;
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;

    static std::vector<uint8_t> Serialized(const char* name, std::initializer_list<uint8_t> header)
    {
        const D3D11BuiltinProgram* program = FindD3D11BuiltinProgram(name);
        std::vector<uint8_t> data(header);
        data.insert(data.end(), program->bytes, program->bytes + program->size);
        return data;
    }
    explicit QuadDrawer(GfxDeviceD3D12& d) : device(d)
    {
        const std::vector<uint8_t> vs = Serialized("blit_vs", {1, 0, 0, 0, 0, 0}), ps = Serialized("blit_ps", {1, 1, 0, 1, 0, 0});
        vertex = CreateD3D12GpuProgram(15, vs.data(), vs.size());
        pixel = CreateD3D12GpuProgram(17, ps.data(), ps.size());
        const float quad[4][5] = {{-1, -1, 0, 0, 1}, {-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {1, -1, 0, 1, 1}};
        const uint16_t quadIndices[6] = {0, 1, 2, 0, 2, 3};
        vertices = device.CreateVertexBuffer();
        device.UpdateBuffer(vertices, 0, 0, sizeof(quad), quad, 0);
        indices = device.CreateIndexBuffer();
        device.UpdateBuffer(indices, 0, 0, sizeof(quadIndices), quadIndices, 0);
        VertexChannelsLayout layout{};
        layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
        layout.channels[kShaderChannelTexCoord0] = {0, 12, 0, 2};
        declaration = device.GetVertexDeclaration(layout);
    }
    ~QuadDrawer()
    {
        device.FinishRendering();
        device.DeleteBuffer(vertices);
        device.DeleteBuffer(indices);
        device.DestroyGpuProgram(vertex);
        device.DestroyGpuProgram(pixel);
    }
    // The quad, or another mesh of four vertices in the quad's layout.
    void Draw(TextureID texture, RenderSurfaceBase* target, GfxBuffer* mesh = nullptr)
    {
        device.SetRenderTargetsFromSurfaces(1, &target, nullptr, 0, -1, 0, 0);
        device.SetViewport(RectInt(0, 0, target->width, target->height));
        std::vector<uint32_t> stream = {0xFFFF, 1, 0, 0, uint32_t(texture), 0xFFFFFFFFu};
        // As the engine writes them: the value section's end, no textures, the end of the buffers.
        const uint32_t vertexStream[3] = {0xFFFF, 0, 0xFFFFFFFFu};
        GpuProgram* programs[kShaderTypeCount] = {nullptr, vertex, pixel};
        const GpuProgramParameters* params[kShaderTypeCount] = {nullptr, &vertexParams, &pixelParams};
        const uint8_t* streams[kShaderTypeCount] = {nullptr, reinterpret_cast<const uint8_t*>(vertexStream),
                                                    reinterpret_cast<const uint8_t*>(stream.data())};
        device.SetShadersThreadable(programs, params, streams);
        VertexStreamSource source{};
        source.buffer = mesh ? mesh : vertices;
        source.stride = 20;
        const DrawBuffersRange range = {kPrimitiveTriangles, 0, 6, 0, 0, 4, 0};
        ChannelAssigns channels;
        device.DrawBuffers(indices, &source, 1, &range, 1, declaration, channels);
    }
};
}  // namespace

// A texture sampled by a draw through its sampler: point, then bilinear after its settings change
// (the sampler table follows although the slots hold the same ids), and a render texture sampled
// after it was cleared as a target.
TEST_F(D3D12TextureTest, DrawsSampleTheBoundTextureThroughItsSamplerAndARenderTextureAfterItWasATarget)
{
    QuadDrawer quads(*device);
    const uint8_t redBlue[8] = {255, 0, 0, 255, 0, 0, 255, 255};
    device->UploadTexture2D(131, kTexDim2D, redBlue, 8, 2, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    RenderSurfaceBase* target = MakeColorSurface(*device, 132, 8, 1, 1);
    RenderSurfaceBase* linear = MakeColorSurface(*device, 134, 8, 1, 1);
    // Both draws in one list: the second's sampler differs though its slots hold the same ids.
    device->SetTextureParams(131, kTexDim2D, 0, 1, 1, 0, false, 0.0f, 0, 0);
    quads.Draw(131, target);
    device->SetTextureParams(131, kTexDim2D, 1, 1, 1, 0, false, 0.0f, 0, 0);
    quads.Draw(131, linear);
    std::vector<uint8_t> pixels = ReadBack(132, 0);
    std::vector<uint8_t> halves = Repeated({255, 0, 0, 255}, 4), blue = Repeated({0, 0, 255, 255}, 4);
    halves.insert(halves.end(), blue.begin(), blue.end());
    EXPECT_EQ(halves, pixels);
    // Bilinear, clamped: pixel 3's centre (u = 7/16) lies 3/8 of the way from texel 0 to texel 1.
    pixels = ReadBack(134, 0);
    EXPECT_NEAR(pixels[3 * 4 + 0], 255 * 5 / 8, 2);
    EXPECT_NEAR(pixels[3 * 4 + 2], 255 * 3 / 8, 2);
    EXPECT_EQ(255, pixels[0]);

    // A render texture cleared green, then read by the next draw.
    RenderSurfaceBase* green = MakeColorSurface(*device, 133, 2, 1, 1);
    ClearSurface(*device, green, RectInt(0, 0, 2, 1), ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    quads.Draw(133, target);
    EXPECT_EQ(Repeated({0, 255, 0, 255}, 8), ReadBack(132, 0));
    DestroySurface(*device, green);
    DestroySurface(*device, target);
    DestroySurface(*device, linear);
}

// Draws of one list bind their own vertex input wherever it differs from the last draw's: another
// mesh in the slot, or the blit's quad left by mip generation between two draws of the same mesh. The
// left-half mesh must cover only the left half of its target each time.
TEST_F(D3D12TextureTest, DrawsInOneListBindTheirMeshAgainAfterAnotherMeshOrABlit)
{
    QuadDrawer quads(*device);
    const uint8_t red[4] = {255, 0, 0, 255};
    device->UploadTexture2D(151, kTexDim2D, red, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    const float leftHalf[4][5] = {{-1, -1, 0, 0, 1}, {-1, 1, 0, 0, 0}, {0, 1, 0, 1, 0}, {0, -1, 0, 1, 1}};
    GfxBuffer* left = device->CreateVertexBuffer();
    device->UpdateBuffer(left, 0, 0, sizeof(leftHalf), leftHalf, 0);
    RenderSurfaceBase* targets[4];
    for (int i = 0; i < 4; ++i)
    {
        targets[i] = MakeColorSurface(*device, TextureID(152 + i), 8, 1, 1);
        ClearSurface(*device, targets[i], RectInt(0, 0, 8, 1), ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    }
    RenderSurfaceBase* mipped = MakeColorSurface(*device, 156, 4, 4, 1, kD3D12SurfaceMipMaps);
    ClearSurface(*device, mipped, RectInt(0, 0, 4, 4), ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    device->FinishRendering();
    // One list: left half, whole quad, left half, mip generation (the blit's full-target quad), left half.
    quads.Draw(151, targets[0], left);
    quads.Draw(151, targets[1]);
    quads.Draw(151, targets[2], left);
    const int before = device->GetBlitDrawCount();
    device->GenerateMipsWithBlit(*static_cast<D3D12RenderSurface*>(mipped), 0);
    EXPECT_EQ(2, device->GetBlitDrawCount() - before);
    quads.Draw(151, targets[3], left);
    std::vector<uint8_t> half = Repeated({255, 0, 0, 255}, 4), blue = Repeated({0, 0, 255, 255}, 4);
    half.insert(half.end(), blue.begin(), blue.end());
    EXPECT_EQ(half, ReadBack(152, 0));
    EXPECT_EQ(Repeated({255, 0, 0, 255}, 8), ReadBack(153, 0));
    EXPECT_EQ(half, ReadBack(154, 0));
    EXPECT_EQ(half, ReadBack(155, 0));
    EXPECT_EQ(Repeated({0, 255, 0, 255}, 4), ReadBack(156, 1));
    for (RenderSurfaceBase* s : targets)
        DestroySurface(*device, s);
    DestroySurface(*device, mipped);
    device->DeleteBuffer(left);
    device->DeleteTexture(151);
}

// A deleted texture's resource waits in its frame's releases: deleted in the first frame, it is still
// held after that frame's and the next frame's end steps and released by the third (when the first
// frame's slot comes round again and its fence has passed).
TEST_F(D3D12TextureTest, ADeletedTextureIsReleasedAtTheEndStepOfTheSecondFrameAfter)
{
    const std::vector<uint8_t> rgba = Pattern(16, 1);
    device->UploadTexture2D(141, kTexDim2D, rgba.data(), 16, 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    d3d12::ID3D12Resource* resource = QueryTextureRecordD3D12(141)->resource;
    resource->AddRef();
    device->DeleteTexture(141);
    EXPECT_EQ(nullptr, QueryTextureRecordD3D12(141));
    // Release gives the count left: the test's own reference plus the deferred one.
    auto references = [&] {
        resource->AddRef();
        return resource->Release();
    };
    EXPECT_EQ(2u, references());
    device->AdvanceFrame();
    EXPECT_EQ(2u, references());
    device->AdvanceFrame();
    EXPECT_EQ(2u, references());
    device->AdvanceFrame();
    EXPECT_EQ(1u, references());
    resource->Release();
}

namespace
{
// One level of a box filter: each pixel the rounded mean of its 2 x 2 pixels of the level above (the
// last row or column taken twice where the level above has only one).
std::vector<uint8_t> BoxFiltered(const std::vector<uint8_t>& above, int width, int height)
{
    const int w = std::max(width / 2, 1), h = std::max(height / 2, 1);
    std::vector<uint8_t> out(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
            {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                    {
                        const int sx = std::min(2 * x + dx, width - 1), sy = std::min(2 * y + dy, height - 1);
                        sum += above[(size_t(sy) * width + sx) * 4 + c];
                    }
                out[(size_t(y) * w + x) * 4 + c] = uint8_t((sum + 2) / 4);
            }
    return out;
}

// Mip 0 of one face: a base colour and two rectangles of their own colours away from the middle, so
// that neither a mirrored nor an upside-down level equals the filtered one.
void PaintFace(GfxDeviceD3D12& device, RenderSurfaceBase* surface, int face, int width, int height)
{
    device.SetRenderTargetsFromSurfaces(1, &surface, nullptr, 0, static_cast<CubemapFace>(face), 0, 0);
    const float k = face / 6.0f;
    device.SetViewport(RectInt(0, 0, width, height));
    device.Clear(kGfxClearColor, ColorRGBAf(0.8f - k * 0.5f, 0.3f + k * 0.4f, 0.1f, 1.0f), 1.0f, 0);
    device.SetViewport(RectInt(1, 1, width / 2 - 3, height / 4 + 1));
    device.Clear(kGfxClearColor, ColorRGBAf(0.1f, 0.9f - k, 0.6f + k * 0.3f, 1.0f), 1.0f, 0);
    device.SetViewport(RectInt(width / 2 + 3, height / 2 + 1, width / 4, height / 2 - 3));
    device.Clear(kGfxClearColor, ColorRGBAf(1.0f, k, 0.9f, 0.5f), 1.0f, 0);
}

int WorstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}
}  // namespace

// The blit's mip chain: every level of a 2D render texture and of each face of a cube is the box
// filter of the level above it (within 1), the right way up. Cube faces are drawn from one-slice
// views of the 2D array the cube is.
TEST_F(D3D12TextureTest, MipLevelsOfA2DAndOfEachCubeFaceAreTheBoxFilterOfTheLevelAbove)
{
    RenderSurfaceBase* flat = MakeColorSurface(*device, 151, 32, 16, 1, kD3D12SurfaceMipMaps | 0x80);
    PaintFace(*device, flat, 0, 32, 16);
    RenderSurfaceBase* other = MakeColorSurface(*device, 0, 8, 8, 1);
    device->SetRenderTargetsFromSurfaces(1, &other, nullptr, 0, -1, 0, 0);
    ASSERT_EQ(6, DescOf(151).MipLevels);
    for (int level = 1; level < 6; ++level)
    {
        const std::vector<uint8_t> above = ReadBack(151, uint32_t(level - 1));
        const std::vector<uint8_t> expected = BoxFiltered(above, std::max(32 >> (level - 1), 1), std::max(16 >> (level - 1), 1));
        EXPECT_LE(WorstDifference(expected, ReadBack(151, uint32_t(level))), 1) << "2D level " << level;
    }

    RenderSurfaceBase* cube = device->AllocRenderSurface(true);
    cube->textureID = 152;
    cube->width = cube->height = 16;
    cube->samples = 1;
    cube->flags = kD3D12SurfaceMipMaps | 0x80;
    cube->dim = kTexDimCUBE;
    ASSERT_TRUE(device->CreateColorRenderSurfacePlatform(cube, 0));
    ASSERT_EQ(5, DescOf(152).MipLevels);
    ASSERT_EQ(6, DescOf(152).DepthOrArraySize);
    const int before = device->GetBlitDrawCount();
    for (int face = 0; face < 6; ++face)
    {
        PaintFace(*device, cube, face, 16, 16);
        device->GenerateMipsWithBlit(*static_cast<D3D12RenderSurface*>(cube), face);
    }
    device->SetRenderTargetsFromSurfaces(1, &other, nullptr, 0, -1, 0, 0);
    // Four levels a face, and the last face once more as it stops being the target.
    EXPECT_EQ(6 * 4 + 4, device->GetBlitDrawCount() - before);
    std::vector<uint8_t> firstTexels;
    for (int face = 0; face < 6; ++face)
    {
        // Each face keeps its own picture.
        const std::vector<uint8_t> top = ReadBack(152, uint32_t(face * 5));
        ASSERT_EQ(size_t(16 * 16 * 4), top.size());
        firstTexels.insert(firstTexels.end(), top.begin(), top.begin() + 4);
        for (int level = 1; level < 5; ++level)
        {
            const std::vector<uint8_t> above = ReadBack(152, uint32_t(face * 5 + level - 1));
            const std::vector<uint8_t> expected = BoxFiltered(above, 16 >> (level - 1), 16 >> (level - 1));
            EXPECT_LE(WorstDifference(expected, ReadBack(152, uint32_t(face * 5 + level))), 1) << "face " << face << " level " << level;
        }
    }
    for (int face = 1; face < 6; ++face)
        EXPECT_NE(0, std::memcmp(&firstTexels[0], &firstTexels[size_t(face) * 4], 4)) << "face " << face;
    DestroySurface(*device, cube);
    DestroySurface(*device, flat);
    DestroySurface(*device, other);
}

// The blit's own program (one slice of a 2D array) is its assembled text.
TEST(D3D12BlitPrograms, TheArrayBlitIsItsAssembledText)
{
    std::ifstream file(std::string(QORVA_D3D12_BLIT_PROGRAMS) + "/blit_array_ps.asm");
    std::stringstream text;
    text << file.rdbuf();
    const dynamic_array<uint8_t> code = AssembleForTest(text.str());
    const D3D12BlitProgram* program = FindD3D12BlitProgram("blit_array_ps");
    ASSERT_NE(nullptr, program);
    ASSERT_FALSE(code.empty());
    ASSERT_EQ(code.size(), program->size);
    EXPECT_EQ(0, std::memcmp(code.data(), program->code, program->size));
    EXPECT_EQ(nullptr, FindD3D12BlitProgram("blit_ps"));
}

// A native plug-in's view of a texture: the pointer is the texture's ID3D12Resource, and with only
// that and the device the plug-in copies it into a read-back buffer on a queue of its own and gets
// the uploaded pixels. An id without a texture answers null; taking in outside textures is refused
// with the two lines that say so.
TEST_F(D3D12TextureTest, TheNativeTexturePointerIsTheResourceAPlugInReadsBack)
{
    const std::vector<uint8_t> pixels = Pattern(4 * 2 * 4, 3);
    device->UploadTexture2D(61, kTexDim2D, pixels.data(), int(pixels.size()), 4, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    device->FinishRendering();
    EXPECT_EQ(device->GetNativeTexturePointer(62), 0) << "no texture under the id";
    d3d12::ID3D12Resource* resource = reinterpret_cast<d3d12::ID3D12Resource*>(device->GetNativeTexturePointer(61));
    ASSERT_NE(resource, nullptr);
    d3d12::ID3D12Device* d3d = static_cast<d3d12::ID3D12Device*>(device->GetNativeGfxDevice());
    ASSERT_NE(d3d, nullptr);

    // What the plug-in does with them.
    d3d12::D3D12_RESOURCE_DESC desc{};
    resource->GetDesc(&desc);
    EXPECT_EQ(desc.Dimension, d3d12::D3D12_RESOURCE_DIMENSION_TEXTURE2D);
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Height, 2u);
    ASSERT_EQ(desc.Format, d3d12::DXGI_FORMAT_R8G8B8A8_UNORM);
    d3d12::D3D12_COMMAND_QUEUE_DESC queueDesc{};
    queueDesc.Type = d3d12::D3D12_COMMAND_LIST_TYPE_DIRECT;
    d3d12::ID3D12CommandQueue* queue = nullptr;
    d3d12::ID3D12CommandAllocator* allocator = nullptr;
    d3d12::ID3D12GraphicsCommandList* list = nullptr;
    d3d12::ID3D12Fence* fence = nullptr;
    d3d12::ID3D12Resource* readback = nullptr;
    ASSERT_EQ(0, d3d->CreateCommandQueue(&queueDesc, d3d12::IIDOf<d3d12::ID3D12CommandQueue>(), reinterpret_cast<void**>(&queue)));
    ASSERT_EQ(0, d3d->CreateCommandAllocator(d3d12::D3D12_COMMAND_LIST_TYPE_DIRECT, d3d12::IIDOf<d3d12::ID3D12CommandAllocator>(),
                                             reinterpret_cast<void**>(&allocator)));
    ASSERT_EQ(0, d3d->CreateCommandList(0, d3d12::D3D12_COMMAND_LIST_TYPE_DIRECT, allocator, nullptr,
                                        d3d12::IIDOf<d3d12::ID3D12GraphicsCommandList>(), reinterpret_cast<void**>(&list)));
    ASSERT_EQ(0, d3d->CreateFence(0, d3d12::D3D12_FENCE_FLAG_NONE, d3d12::IIDOf<d3d12::ID3D12Fence>(), reinterpret_cast<void**>(&fence)));
    const d3d12::D3D12_HEAP_PROPERTIES heap = MakeD3D12HeapProperties(d3d12::D3D12_HEAP_TYPE_READBACK);
    const uint32_t kRowPitch = 256;  // the copy's row alignment
    const d3d12::D3D12_RESOURCE_DESC bufferDesc = MakeD3D12BufferDesc(kRowPitch * 2, d3d12::D3D12_RESOURCE_FLAG_NONE);
    ASSERT_EQ(0, d3d->CreateCommittedResource(&heap, d3d12::D3D12_HEAP_FLAG_NONE, &bufferDesc, d3d12::D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                              d3d12::IIDOf<d3d12::ID3D12Resource>(), reinterpret_cast<void**>(&readback)));
    d3d12::D3D12_RESOURCE_BARRIER barrier{};
    barrier.Type = d3d12::D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Transition.pResource = resource;
    barrier.Transition.Subresource = 0xFFFFFFFFu;  // every subresource
    barrier.Transition.StateBefore = static_cast<d3d12::D3D12_RESOURCE_STATES>(kD3D12TextureShaderState);
    barrier.Transition.StateAfter = d3d12::D3D12_RESOURCE_STATE_COPY_SOURCE;
    list->ResourceBarrier(1, &barrier);
    d3d12::D3D12_TEXTURE_COPY_LOCATION from{}, to{};
    from.pResource = resource;
    from.Type = d3d12::D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    to.pResource = readback;
    to.Type = d3d12::D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    to.PlacedFootprint.Footprint = {d3d12::DXGI_FORMAT_R8G8B8A8_UNORM, 4, 2, 1, kRowPitch};
    list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    std::swap(barrier.Transition.StateBefore, barrier.Transition.StateAfter);
    list->ResourceBarrier(1, &barrier);
    ASSERT_EQ(0, list->Close());
    d3d12::ID3D12CommandList* lists[] = {list};
    queue->ExecuteCommandLists(1, lists);
    ASSERT_EQ(0, queue->Signal(fence, 1));
    HANDLE event = CreateD3D12FenceEvent();
    if (fence->GetCompletedValue() < 1)
    {
        ASSERT_EQ(0, fence->SetEventOnCompletion(1, event));
        EXPECT_TRUE(WaitForD3D12FenceEvent(event, 60000));
    }
    CloseD3D12FenceEvent(event);
    std::vector<uint8_t> read;
    void* mapped = nullptr;
    ASSERT_EQ(0, readback->Map(0, nullptr, &mapped));
    for (int row = 0; row < 2; ++row)
        read.insert(read.end(), static_cast<const uint8_t*>(mapped) + row * kRowPitch, static_cast<const uint8_t*>(mapped) + row * kRowPitch + 16);
    readback->Unmap(0, nullptr);
    EXPECT_EQ(read, pixels);
    for (d3d12::IUnknown* object : std::initializer_list<d3d12::IUnknown*>{readback, fence, list, allocator, queue})
        object->Release();

    OutputCapture capture;
    device->RegisterNativeTexture(63, reinterpret_cast<intptr_t>(resource), kTexDim2D);
    device->UpdateNativeTexture(61, reinterpret_cast<intptr_t>(resource));
    EXPECT_EQ(capture.Stop(), "d3d12: RegisterNativeTexture is not implemented.\nd3d12: UpdateNativeTexture is not implemented.\n");
    EXPECT_EQ(device->GetNativeTexturePointer(63), 0) << "nothing was taken in";
    EXPECT_EQ(reinterpret_cast<d3d12::ID3D12Resource*>(device->GetNativeTexturePointer(61)), resource);
}

namespace
{
// A VR device whose runtime makes the resource of every eye surface it is asked about (on the
// device of the queue it is given), or none.
struct EyeTextureVR : IVRDevice
{
    bool provides = true;
    int created = 0, released = 0;
    void* createdWith = nullptr;
    void* releasedWith = nullptr;
    d3d12::ID3D12Resource* made = nullptr;
    void** kept = nullptr;  // the place a runtime keeps to read the eye's resource when it submits
    bool CreateEyeTextureResource(void* nativeDevice, RenderSurfaceBase* surface, bool* flip, void** native) override
    {
        ++created;
        createdWith = nativeDevice;
        kept = native;
        *flip = true;
        if (!provides)
            return false;
        d3d12::ID3D12Device* d3d = nullptr;
        static_cast<d3d12::ID3D12CommandQueue*>(nativeDevice)->GetDevice(d3d12::IIDOf<d3d12::ID3D12Device>(), reinterpret_cast<void**>(&d3d));
        if (d3d == nullptr)
            return false;
        const d3d12::D3D12_HEAP_PROPERTIES heap = MakeD3D12HeapProperties(d3d12::D3D12_HEAP_TYPE_DEFAULT);
        d3d12::D3D12_RESOURCE_DESC desc{};
        desc.Dimension = d3d12::D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        desc.Width = static_cast<uint64_t>(surface->width);
        desc.Height = static_cast<uint32_t>(surface->height);
        desc.DepthOrArraySize = 1;
        desc.MipLevels = 1;
        desc.Format = d3d12::DXGI_FORMAT_R8G8B8A8_TYPELESS;
        desc.SampleDesc.Count = 1;
        desc.Flags = d3d12::D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
        d3d->CreateCommittedResource(&heap, d3d12::D3D12_HEAP_FLAG_NONE, &desc, d3d12::D3D12_RESOURCE_STATE_COMMON, nullptr,
                                     d3d12::IIDOf<d3d12::ID3D12Resource>(), reinterpret_cast<void**>(&made));
        d3d->Release();
        *native = made;
        return made != nullptr;
    }
    bool ReleaseEyeTextureResource(void* nativeDevice, RenderSurfaceBase*) override
    {
        ++released;
        releasedWith = nativeDevice;
        return false;
    }
};
}  // namespace

// Eye surfaces ask the VR device for their resource (given the direct queue) and draw into the one
// its runtime gives; without one the device makes its own in the place the runtime was given; the
// VR device hears of each eye surface's release (given the device) and of no other surface.
TEST_F(D3D12TextureTest, EyeSurfacesTakeAndDrawIntoTheResourceTheVRRuntimeGives)
{
    EyeTextureVR vr;
    SetIVRDevice(&vr);
    RenderSurfaceBase* eye = MakeColorSurface(*device, 91, 8, 4, 1, kD3D12SurfaceVREye);
    EXPECT_EQ(vr.created, 1);
    EXPECT_EQ(vr.createdWith, static_cast<void*>(GetD3D12DirectQueue()));
    ASSERT_NE(vr.made, nullptr);
    EXPECT_EQ(static_cast<D3D12RenderSurface*>(eye)->resource, vr.made) << "the runtime's resource";
    ASSERT_NE(QueryTextureRecordD3D12(91), nullptr);
    EXPECT_EQ(QueryTextureRecordD3D12(91)->resource, vr.made);
    // The VR device forgets a resource its runtime took back through the pointer after the common fields.
    EXPECT_EQ(reinterpret_cast<char*>(&static_cast<D3D12RenderSurface*>(eye)->resource) - reinterpret_cast<char*>(eye),
              static_cast<ptrdiff_t>(sizeof(RenderSurfaceBase)));
    ClearSurface(*device, eye, RectInt(0, 0, 8, 4), ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(Repeated({0, 255, 0, 255}, 32), ReadBack(91, 0)) << "drawn into the runtime's resource";
    DestroySurface(*device, eye);
    EXPECT_EQ(vr.released, 1);
    EXPECT_EQ(vr.releasedWith, static_cast<void*>(GetD3D12Device()));

    vr.provides = false;
    vr.made = nullptr;
    RenderSurfaceBase* own = MakeColorSurface(*device, 92, 8, 4, 1, kD3D12SurfaceVREye);
    EXPECT_EQ(vr.created, 2);
    ASSERT_NE(static_cast<D3D12RenderSurface*>(own)->resource, nullptr);
    ASSERT_NE(vr.kept, nullptr);
    EXPECT_EQ(*vr.kept, static_cast<void*>(static_cast<D3D12RenderSurface*>(own)->resource)) << "the place holds the device's resource";
    RenderSurfaceBase* plain = MakeColorSurface(*device, 93, 8, 4, 1);
    EXPECT_EQ(vr.created, 2) << "a surface without the flag does not ask";
    DestroySurface(*device, own);
    DestroySurface(*device, plain);
    EXPECT_EQ(vr.released, 2);
    SetIVRDevice(nullptr);
}

// A render texture that shares another's surface holds its own reference to the resource: each of
// the two surfaces gives one back when it goes (the resource was released twice before), and the
// back-buffer proxy, which only stands for the swap chain's surface, takes none.
TEST_F(D3D12TextureTest, ASharedSurfaceHoldsItsOwnReferenceToTheResource)
{
    RenderSurfaceBase* source = MakeColorSurface(*device, 95, 8, 4, 1);
    d3d12::ID3D12Resource* resource = static_cast<D3D12RenderSurface*>(source)->resource;
    ASSERT_NE(resource, nullptr);
    auto references = [resource] {
        resource->AddRef();
        return resource->Release();
    };
    const ULONG alone = references();
    RenderSurfaceBase* shared = device->CloneRenderSurface(source);
    EXPECT_EQ(static_cast<D3D12RenderSurface*>(shared)->resource, resource);
    ASSERT_EQ(references(), alone + 1);
    resource->AddRef();  // kept here to count what the two destructions give back
    DestroySurface(*device, shared);
    DestroySurface(*device, source);
    device->FinishRendering();
    device->AdvanceFrame();
    device->AdvanceFrame();
    device->AdvanceFrame();
    EXPECT_EQ(resource->Release(), 0u) << "both references were given back, each once";
}
