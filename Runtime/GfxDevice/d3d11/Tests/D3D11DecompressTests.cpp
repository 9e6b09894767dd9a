// Block-compressed data the device must decompress (sRGB colour space 2) reaches the device as 32-bit
// RGBA, checked against libsquish's decoding of the same blocks.
#include "GfxDevice/d3d11/Tests/D3D11TestSupport.h"

#include <squish.h>

#include <cstring>

using namespace d3d11test;

TEST_F(D3D11Backend, DecompressedBlocksMatchAnIndependentDecoder)
{
    Restart({}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    // One DXT5 block: alpha end points 255 and 16 with mixed indices, colour end points red and blue.
    const uint8_t block[16] = {255, 16, 0x49, 0x92, 0x24, 0xB6, 0x6D, 0xDB, 0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x1B, 0x4E, 0xB1};
    const TextureID id = d.device->CreateTextureID();
    d.device->UploadTexture2D(id, kTexDim2D, block, sizeof(block), 4, 4, 12, 1, 0, 0, 2);
    ID3D11Resource* resource = reinterpret_cast<ID3D11Resource*>(d.device->GetNativeTexturePointer(id));
    ASSERT_NE(resource, nullptr);
    ID3D11Texture2D* texture = nullptr;
    ASSERT_EQ(resource->QueryInterface(IID_ID3D11Texture2D, reinterpret_cast<void**>(&texture)), S_OK);
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    texture->Release();
    EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB) << "decompressed into the sRGB 32-bit format";
    uint8_t reference[64];
    squish::Decompress(reference, block, squish::kDxt5);
    size_t size = 0;
    const uint8_t* got = GetD3D11StandInSubresource(resource, 0, nullptr, nullptr, &size);
    ASSERT_EQ(size, sizeof(reference));
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR(got[i], reference[i], 1) << "byte " << i;
    d.device->DeleteTexture(id);
}
