// The built-in textures: the generated lookup textures byte for byte against
// Data/BuiltinTextures/make_builtin.py, the constant textures, the default texture of each
// dimension, the device's 20 built-in texture properties, and a device without volume textures.

#include "GfxDevice/BuiltinShaderParamNames.h"
#include "TextureTestSupport.h"
#include "Textures/BuiltinTextures.h"
#include "Textures/Cubemap.h"
#include "Textures/VolumeTextures.h"

#include <cstring>
#include <set>

// Fixture for the built-in textures, which are kept globally rather than by the device object.
// SetUp switches on the capabilities that the fullest set of textures needs, and a test turns
// single ones off before it calls CreateBuiltinTextures. Textures are then looked up through the
// device's property values by index, so a test sees what a shader property would receive. Some
// tests call TearDown and SetUp themselves between passes, so both must work repeatedly within one
// test.
class BuiltinTexturesTest : public TextureDeviceTest
{
protected:
    // Must run before CreateBuiltinTextures, since the capabilities decide which textures and
    // formats are made. A test that wants a capability off has to clear it after this, because
    // each SetUp turns it on again.
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        GraphicsCapabilities& caps = GetGraphicsCapabilities();
        caps.has3DTextures = true;
        caps.has2DArrayTextures = true;
        caps.maxTextureArraySlices = 2048;
        caps.supportsTextureFormat[kTexFormatR16] = true;
        // A second CreateBuiltinTextures makes nothing while the textures are remembered, so every
        // test has to start from a forgotten state.
        ForgetBuiltinTextures();
    }
    // Collects the textures first and destroys them afterwards, because one texture is reachable
    // by several routes: "gray" and "grey" share one, and seven properties share QorvaBlack. The
    // set keeps each pointer once, so nothing is destroyed twice. With nothing created the set
    // stays empty and this does no harm.
    void TearDown() override
    {
        // The textures live until shutdown in the player; here each test destroys its own.
        std::set<Texture*> made;
        for (int k = 0; k < 20; ++k)
            if (Texture* texture = PropertyTexture(k))
                made.insert(texture);
        // The default textures are not among the 20 properties. Dimensions without a texture give
        // no object and are skipped, and dimension 6 leads to the same texture as the 2D default.
        for (int dimension = 0; dimension < 7; ++dimension)
            if (Texture* texture = Texture::FindTextureByID(GetDefaultTextureIDForDimension(dimension)))
                made.insert(texture);
        // Neither of these two belongs to a device property or a dimension, so they are fetched by
        // their own getters.
        for (Texture* texture : {static_cast<Texture*>(GetBuiltinHaloTexture()), static_cast<Texture*>(GetBuiltinAttenuationTexture())})
            if (texture != nullptr)
                made.insert(texture);
        for (Texture* texture : made)
            DestroySingleObject(texture);
        // Comes after the loops above, which still need the remembered textures to find what to
        // destroy, and before the next creation, which would otherwise keep pointers to destroyed
        // objects.
        ForgetBuiltinTextures();
        TextureDeviceTest::TearDown();
    }

    // Goes through the texture ID stored in the device's built-in values. The result is null when
    // the property has no texture, as for property 15 on a device without volume textures.
    Texture* PropertyTexture(int k)
    {
        return Texture::FindTextureByID(device.GetBuiltinParamValues().GetTexEnvParam(k).textureID);
    }

    // Copies the first image only: the size is width × height × bytes per texel, so smaller mips
    // are left out, as for the three-level QorvaRed. A texture without image data gives an empty
    // vector, which then differs from the expected file instead of crashing.
    static std::vector<uint8_t> Bytes(Texture2D* texture)
    {
        const uint8_t* data = texture->GetImageData(0);
        const int size = texture->GetGPUWidth() * texture->GetGPUHeight() * GetBytesFromTextureFormat(texture->GetTextureFormat());
        return data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
    }
};

TEST_F(BuiltinTexturesTest, LookupTexturesEqualTheScriptsBytes)
{
    // The lookup textures exist in two precisions, picked by whether the device supports R16. Each
    // pass compares with the reference file of its own bit depth.
    for (bool r16 : {true, false})
    {
        SCOPED_TRACE(r16 ? "R16" : "Alpha8");
        // Overrides what SetUp has just set, so it has to stand between SetUp and the creation.
        GetGraphicsCapabilities().supportsTextureFormat[kTexFormatR16] = r16;
        CreateBuiltinTextures();
        const std::string bits = r16 ? "16" : "8";
        Texture2D* attenuation = GetBuiltinAttenuationTexture();
        ASSERT_NE(nullptr, attenuation);
        EXPECT_EQ(r16 ? kTexFormatR16 : kTexFormatAlpha8, attenuation->GetTextureFormat());
        EXPECT_EQ(ReadTestFile(TextureTestData("BuiltinTextures/attenuation" + bits + ".bin")), Bytes(attenuation));
        // Both formats give the same first byte: the low byte of 65535 is 255, as is the single
        // Alpha8 byte.
        EXPECT_EQ(r16 ? 0xFF : 255, Bytes(attenuation)[0]);  // u = 0: full intensity (65535 or 255)
        Texture2D* specular = static_cast<Texture2D*>(PropertyTexture(18));
        ASSERT_NE(nullptr, specular);
        EXPECT_STREQ("QorvaNHxRoughness", specular->GetName());
        EXPECT_EQ(ReadTestFile(TextureTestData("BuiltinTextures/nhx" + bits + ".bin")), Bytes(specular));
        // The textures below are compared in the R16 pass only.
        if (r16)
        {
            Texture2D* rotation = static_cast<Texture2D*>(PropertyTexture(17));
            ASSERT_NE(nullptr, rotation);
            EXPECT_EQ(ReadTestFile(TextureTestData("BuiltinTextures/rotation.bin")), Bytes(rotation));
            const std::vector<uint8_t> halo = Bytes(GetBuiltinHaloTexture());
            EXPECT_EQ(ReadTestFile(TextureTestData("BuiltinTextures/halo.bin")), halo);
            EXPECT_EQ(0, halo[0]);
            // One reference file serves both dither textures: 16 tiles of 16 bytes, 256 in all.
            // The 2D texture stores the tiles one after another, in the same byte order as the
            // slices of the volume.
            const std::vector<uint8_t> dither = ReadTestFile(TextureTestData("BuiltinTextures/dither.bin"));
            Texture2D* dither2D = static_cast<Texture2D*>(PropertyTexture(16));
            ASSERT_NE(nullptr, dither2D);
            EXPECT_EQ(dither, Bytes(dither2D));
            Texture3D* dither3D = static_cast<Texture3D*>(PropertyTexture(15));
            ASSERT_NE(nullptr, dither3D);
            // An assertion rather than an expectation, because the comparison below reads 256
            // bytes from the volume.
            ASSERT_EQ(256u, dither3D->GetDataSize());
            EXPECT_EQ(0, std::memcmp(dither.data(), dither3D->GetData(), 256));
            // Tile 7 lights 7 pixels, tile 8 lights 9.
            EXPECT_EQ(7, std::count(dither.begin() + 7 * 16, dither.begin() + 8 * 16, 255));
            // Tile 8 occupies bytes 128 to 143, and a lit pixel is a byte of 255.
            EXPECT_EQ(9, std::count(dither.begin() + 8 * 16, dither.begin() + 9 * 16, 255));
            EXPECT_EQ(0, dither2D->GetSettings().m_FilterMode);
            EXPECT_EQ(0, dither3D->GetSettings().m_FilterMode);
        }
        // Destroys this pass's textures and forgets them, so that the next pass really creates its
        // own. After the last pass the final SetUp leaves a valid state for the TearDown that the
        // test framework runs.
        TearDown();
        SetUp();
    }
}

TEST_F(BuiltinTexturesTest, TheDevicePropertiesNameTheirTextures)
{
    CreateBuiltinTextures();
    struct PropertyCase
    {
        const char* property;
        const char* texture;
        TextureDimension dimension;
    };
    // The row number is the property index, and the other checks rely on it: 15 and 16 are the
    // dither masks, 17 the rotation and 18 the specular lookup. Inserting or moving a property
    // therefore means changing those numbers too. The 20 rows name only 11 different textures.
    const PropertyCase cases[20] = {
        {"white", "QorvaWhite", kTexDim2D},
        {"black", "QorvaBlack", kTexDim2D},
        {"red", "QorvaRed", kTexDim2D},
        {"gray", "QorvaGrey", kTexDim2D},
        {"grey", "QorvaGrey", kTexDim2D},
        {"grayscaleRamp", "QorvaGrayscaleRamp", kTexDim2D},
        {"greyscaleRamp", "QorvaGrayscaleRamp", kTexDim2D},
        {"bump", "QorvaNormalMap", kTexDim2D},
        {"blackCube", "QorvaBlackCube", kTexDimCUBE},
        {"lightmap", "QorvaBlack", kTexDim2D},
        {"qorva_Lightmap", "QorvaBlack", kTexDim2D},
        {"qorva_LightmapInd", "QorvaBlack", kTexDim2D},
        {"qorva_DynamicLightmap", "QorvaBlack", kTexDim2D},
        {"qorva_DynamicDirectionality", "QorvaBlack", kTexDim2D},
        {"qorva_DynamicNormal", "QorvaBlack", kTexDim2D},
        {"_DitherMaskLOD", "QorvaDitherMask3D", kTexDim3D},
        {"_DitherMaskLOD2D", "QorvaDitherMask2D", kTexDim2D},
        {"qorva_RandomRotation16", "QorvaRandomRotation", kTexDim2D},
        {"qorva_NHxRoughness", "QorvaNHxRoughness", kTexDim2D},
        {"qorva_SpecCube0", "QorvaBlackCube", kTexDimCUBE},
    };
    for (int k = 0; k < 20; ++k)
    {
        SCOPED_TRACE(cases[k].property);
        EXPECT_STREQ(cases[k].property, GetBuiltinTexEnvParamName(k));
        Texture* texture = PropertyTexture(k);
        ASSERT_NE(nullptr, texture);
        EXPECT_STREQ(cases[k].texture, texture->GetName());
        EXPECT_EQ(cases[k].dimension, device.GetBuiltinParamValues().GetTexEnvParam(k).dim);
        EXPECT_EQ(61, texture->GetHideFlags());
    }
    // Equal names would not prove a shared object, so the getters are compared with the properties
    // by pointer and by texture ID.
    EXPECT_EQ(GetBuiltinWhiteTexture(), PropertyTexture(0));
    EXPECT_EQ(GetBuiltinBlackTexture(), PropertyTexture(1));
    EXPECT_EQ(GetBlackTextureID(), GetBuiltinBlackTexture()->GetTextureID());
    EXPECT_EQ(GetBuiltinBlackCubeTexture(), PropertyTexture(8));
    EXPECT_EQ(GetBlackCubeTextureID(), GetBuiltinBlackCubeTexture()->GetTextureID());

    // The constant textures: first texel, colour space, mips and wrap mode.
    struct ConstantCase
    {
        int property;
        ColorRGBA32 texel;
        TextureColorSpace colorSpace;
        int mips;
        int wrap;
    };
    // Columns: property index, first texel, stored colour space, mip count, wrap mode. The ramp
    // and the normal map differ from the others in colour space, the ramp also in wrap mode, and
    // red alone has more than one mip.
    const ConstantCase constants[] = {
        {0, ColorRGBA32(255, 255, 255, 255), 1, 1, 0}, {1, ColorRGBA32(0, 0, 0, 0), 1, 1, 0},
        {2, ColorRGBA32(255, 0, 0, 0), 1, 3, 0},       {3, ColorRGBA32(127, 127, 127, 127), 1, 1, 0},
        {5, ColorRGBA32(0, 0, 0, 0), 0, 1, 1},         {7, ColorRGBA32(127, 127, 255, 127), 0, 1, 0},
    };
    for (const ConstantCase& c : constants)
    {
        Texture2D* texture = static_cast<Texture2D*>(PropertyTexture(c.property));
        SCOPED_TRACE(texture->GetName());
        const std::vector<uint8_t> bytes = Bytes(texture);
        // Guards the four-byte comparison below against a texture without image data.
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(0, std::memcmp(&c.texel, bytes.data(), 4));
        EXPECT_EQ(c.colorSpace, texture->GetStoredColorSpace());
        EXPECT_EQ(c.mips, texture->GetMipmapCount());
        EXPECT_EQ(c.wrap, texture->GetSettings().m_WrapMode);
        EXPECT_EQ(0, texture->GetSettings().m_Aniso);
    }
    // The ramp: x in every channel along a row.
    EXPECT_EQ(200, Bytes(static_cast<Texture2D*>(PropertyTexture(5)))[200 * 4 + 2]);

    // Every face of the black cube is black, clamped.
    Cubemap* blackCube = GetBuiltinBlackCubeTexture();
    // Reads the first texel of each face as one 32-bit value, so alpha has to be 0 as well.
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(0u, *reinterpret_cast<const uint32_t*>(blackCube->GetImageData(face))) << face;
    EXPECT_EQ(1, blackCube->GetSettings().m_WrapMode);
    EXPECT_EQ(1u, device.CallsOf(kGfxOp_UploadTextureCube).size() / 2);  // black and default cube

    // A second call makes nothing.
    device.ClearCalls();
    // The recorded calls were cleared just before, so any upload found now would come from this
    // second call.
    CreateBuiltinTextures();
    EXPECT_TRUE(device.CallsOf(kGfxOp_UploadTexture2D).empty());
    EXPECT_TRUE(device.CallsOf(kGfxOp_UploadTextureCube).empty());
}

TEST_F(BuiltinTexturesTest, DefaultTexturePerDimensionWithAndWithoutVolumeTextures)
{
    for (bool volumes : {true, false})
    {
        SCOPED_TRACE(volumes ? "volume and array textures" : "neither");
        // Set after SetUp, which turns both on, and before the creation, which reads them.
        GetGraphicsCapabilities().has3DTextures = volumes;
        GetGraphicsCapabilities().has2DArrayTextures = volumes;
        CreateBuiltinTextures();
        struct DefaultCase
        {
            TextureDimension dimension;
            const char* name;  // nullptr: no texture
        };
        // Dimensions 0 and 1 never have a default texture, and the volume and array entries lose
        // theirs when the device lacks support. The last row asks for any dimension and gets the
        // 2D texture.
        const DefaultCase cases[] = {{0, nullptr},
                                     {1, nullptr},
                                     {kTexDim2D, "QorvaDefault2D"},
                                     {kTexDim3D, volumes ? "QorvaDefault3D" : nullptr},
                                     {kTexDimCUBE, "QorvaDefaultCube"},
                                     {kTexDim2DArray, volumes ? "QorvaDefault2DArray" : nullptr},
                                     {kTexDimAny, "QorvaDefault2D"}};
        for (const DefaultCase& c : cases)
        {
            SCOPED_TRACE(c.dimension);
            const TextureID id = GetDefaultTextureIDForDimension(c.dimension);
            EXPECT_EQ(id, GetDefaultTextureForDimension(c.dimension));  // what the shader layer binds
            Texture* texture = Texture::FindTextureByID(id);
            if (c.name == nullptr)
            {
                // No texture is reported as ID 0. There is no object to inspect then, so the
                // remaining checks are skipped.
                EXPECT_EQ(0u, id);
                continue;
            }
            ASSERT_NE(nullptr, texture);
            EXPECT_STREQ(c.name, texture->GetName());
            EXPECT_EQ(c.dimension == kTexDimAny ? kTexDim2D : c.dimension, texture->GetDimension());
            // The record of dimension 6 was filled before its table entry: no texture.
            const TexturePropertySlot& record = GetDefaultTexEnvForDimension(c.dimension);
            // For the last row the two lookups differ on purpose: the ID lookup gives the 2D
            // texture, while the record holds ID 0 and still carries its own dimension.
            EXPECT_EQ(c.dimension == kTexDimAny ? 0u : id, record.textureID);
            EXPECT_EQ(c.dimension, record.dim);
        }
        const BuiltinTexEnvValue& ditherLOD = device.GetBuiltinParamValues().GetTexEnvParam(15);
        // Without volume textures the property stays in the table, but with no dimension and ID 0.
        EXPECT_EQ(volumes ? kTexDim3D : kTexDimNone, ditherLOD.dim);
        EXPECT_EQ(volumes, ditherLOD.textureID != 0);
        if (volumes)
        {
            Texture3D* volume = static_cast<Texture3D*>(Texture::FindTextureByID(GetDefaultTextureIDForDimension(kTexDim3D)));
            ASSERT_NE(nullptr, volume);
            // All four bytes are equal, so the check holds on either byte order: every channel of
            // the first texel is 128.
            EXPECT_EQ(0x80808080u, *reinterpret_cast<const uint32_t*>(volume->GetData()));
        }
        TearDown();
        SetUp();
    }
}
