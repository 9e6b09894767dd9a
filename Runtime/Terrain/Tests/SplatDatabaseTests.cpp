// The texture layers of a terrain: weight-map textures made, resized, written and read; the two base maps against
// an independent numpy model of their build (Tests/Data/base_map_model.py) over a table of cases
// (byte and linear blends, five layers, R 512 with L 1024, a DXT mip clamp, no layers); and the
// failures the build reports.
#include "Terrain/TerrainData.h"
#include "Terrain/Tests/TerrainTestSupport.h"

#include "GfxDevice/Formats/TextureFormat.h"
#include "Math/ColorUtility.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace terraintest;

namespace
{
// Sets the colour space that the code under test sees for as long as the object lives. The
// destructor clears the queries and does not restore earlier ones, so two of these must not
// overlap: the first to end would also switch off the other.
struct ScopedColorSpace
{
    explicit ScopedColorSpace(bool linear) { SetColorSpaceQueries(linear ? Linear : Gamma, [] { return true; }); }
    ~ScopedColorSpace() { SetColorSpaceQueries(nullptr, nullptr); }
    static bool Linear(int& space)
    {
        space = kLinearColorSpace;
        return true;
    }
    static bool Gamma(int& space)
    {
        space = kGammaColorSpace;
        return true;
    }
};

// A texture of random bytes (valid data for every format, compressed ones included).
Texture2D* RandomTexture(int width, int height, TextureFormat format, int mips, std::mt19937& random)
{
    Texture2D* texture = NewObject<Texture2D>();
    texture->Reset();
    // The mipmap flag is set only when more than one level is asked for. The caller owns the
    // returned texture and has to destroy it.
    EXPECT_TRUE(texture->InitTexture(width, height, format, mips > 1 ? Texture2D::kMipmapMask : Texture2D::kNoMipmap, 1, mips));
    uint8_t* bytes = texture->GetImageData();
    // The top 8 bits of each draw become one byte. The output of mt19937 is defined by the C++
    // standard, so a given seed makes the same texture on every platform.
    for (int i = 0; i < texture->GetRawImageDataSize(); ++i)
        bytes[i] = uint8_t(random() >> 24);
    return texture;
}

// Returns one level as four bytes per texel, red first, whatever the stored format is. Tests can
// therefore index channels directly, and the Python model needs no decoder for compressed formats.
std::vector<uint8_t> Pixels32(Texture2D& texture, int mip)
{
    const int multiple = GetTextureFormatSizeMultiple(texture.GetTextureFormat());
    // A level does not shrink below the format's block size. For a DXT texture with a side of 16,
    // level 3 would be 16 >> 3 = 2 but is read as 4; for uncompressed formats the same maximum
    // keeps the shorter side of a level from becoming 0.
    const int w = std::max(texture.GetDataWidth() >> mip, multiple), h = std::max(texture.GetDataHeight() >> mip, multiple);
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    EXPECT_TRUE(texture.GetPixels32(mip, reinterpret_cast<ColorRGBA32*>(pixels.data()), w * h));
    return pixels;
}

// The stream closes on return, so the bytes are on disk before the model is started.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file that is not there gives an empty vector; the size assertions after the model's run catch
// that.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One texture layer of a case. When missing is true no texture is made, and the size, format, mip
// count and sRGB flag have no effect, but the specular-metallic value still goes to both the
// database and the model.
struct LayerCase
{
    int width, height;
    TextureFormat format;
    int mips;
    bool srgb;
    Vector2f tile, offset;
    Vector4f specularMetallic;
    float smoothness;
    bool missing;
};

// One terrain setup. The x and y of size are the terrain's two horizontal extents, so y becomes
// the z of the heightmap's size.
struct BaseMapCase
{
    const char* name;
    int baseResolution, alphaResolution;
    Vector2f size;
    bool linear, metallic, smoothness;
    std::vector<LayerCase> layers;
};

// Four different components, so that exchanged channels in the specular-metallic map show up as
// wrong bytes.
const Vector4f kSM(0.2f, 0.4f, 0.6f, 0.8f);
const std::vector<BaseMapCase> kCases = {
    {"byte form, two layers, one of them sRGB in gamma space", 64, 16, Vector2f(64, 64), false, false, false,
     {{8, 8, kTexFormatRGBA32, 1, true, Vector2f(8, 8), Vector2f(0, 0), Vector4f(0.1f, 0.9f, 0.3f, 0.5f), 0, false},
      {32, 32, kTexFormatRGBA32, 6, false, Vector2f(16, 4), Vector2f(3, -5), kSM, 0, false}}},
    {"five layers: two weight maps, one layer missing, one without alpha", 128, 32, Vector2f(100, 60), false, true, true,
     {{16, 16, kTexFormatRGBA32, 5, false, Vector2f(10, 10), Vector2f(0, 0), kSM, 0.3f, false},
      {24, 20, kTexFormatRGB24, 1, false, Vector2f(7, 9), Vector2f(1, 2), Vector4f(0.9f, 0.1f, 0.5f, 0.25f), 0.6f, false},
      {0, 0, kTexFormatRGBA32, 1, false, Vector2f(5, 5), Vector2f(0, 0), Vector4f(0.5f, 0.5f, 0.5f, 0.3f), 0, true},
      {64, 64, kTexFormatARGB32, 7, false, Vector2f(100, 60), Vector2f(-20, 7), Vector4f(1, 0, 0, 1), 0, false},
      {8, 8, kTexFormatRGBA32, 1, false, Vector2f(3, 3), Vector2f(0, 0), Vector4f(0, 1, 0, 0.7f), 0, false}}},
    {"linear form with sRGB layers", 64, 32, Vector2f(64, 64), true, false, false,
     {{16, 16, kTexFormatRGBA32, 5, true, Vector2f(8, 8), Vector2f(0, 0), kSM, 0, false},
      {8, 8, kTexFormatRGBA32, 4, true, Vector2f(4, 16), Vector2f(2, 2), kSM, 0, false},
      {32, 16, kTexFormatRGBA32, 1, false, Vector2f(20, 20), Vector2f(0, 0), kSM, 0, false}}},
    {"R 512 with L 1024", 1024, 512, Vector2f(256, 256), false, false, false,
     {{64, 64, kTexFormatRGBA32, 7, false, Vector2f(32, 32), Vector2f(0, 0), kSM, 0, false},
      {64, 64, kTexFormatRGBA32, 7, false, Vector2f(20, 50), Vector2f(5, 0), Vector4f(0.3f, 0.3f, 0.9f, 0.1f), 0, false}}},
    {"DXT layers read at the clamped mip, a tile size of 0", 64, 16, Vector2f(64, 64), false, false, true,
     {{16, 16, kTexFormatDXT1, 3, false, Vector2f(0.5f, 0.5f), Vector2f(0, 0), kSM, 0.4f, false},
      {32, 32, kTexFormatDXT5, 2, false, Vector2f(64, 64), Vector2f(0, 0), kSM, 0, false},
      {8, 8, kTexFormatRGBA32, 1, false, Vector2f(0, 8), Vector2f(1, 1), kSM, 0, false}}},
    {"no layers", 32, 16, Vector2f(64, 64), false, true, true, {}},
};

TEST(SplatDatabase, BaseMapsEqualTheIndependentModel)
{
    // The generator is seeded once for all cases, so the bytes of a case depend on the ones before
    // it. Inserting or reordering cases changes the random data of those that follow, though each
    // run of the same table is repeatable.
    std::mt19937 random(2027);
    for (const BaseMapCase& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // Must stay in place until the base map has been built and checked, since the build
        // depends on the colour space; it ends with the loop pass.
        ScopedColorSpace space(c.linear);
        const std::string folder = std::string(testing::TempDir()) + "/qorva_base_map_" + std::to_string(getpid());
        // Leftovers of an earlier case that stopped at an assertion are removed first. Otherwise
        // an old basemap.rgba could be taken for the output of this case.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::ofstream text(folder + "/case.txt");
        text << "base " << c.baseResolution << "\nalpha " << c.alphaResolution << "\nsize " << c.size.x << " " << c.size.y
             << "\nlinear " << (c.linear ? 1 : 0) << "\nmetallic " << (c.metallic ? 1 : 0) << "\nsmoothness "
             << (c.smoothness ? 1 : 0) << "\n";

        TerrainData* data = NewObject<TerrainData>();
        // The height of 10 is not passed to the model: only the horizontal size matters for laying
        // out the texture tiles.
        data->GetHeightmap().SetSize(Vector3f(c.size.x, 10, c.size.y));
        SplatDatabase& splats = data->GetSplatDatabase();
        splats.SetAlphamapResolution(c.alphaResolution);
        splats.SetBaseMapResolution(c.baseResolution);
        splats.SetMaterialRequiresMetallic(c.metallic);
        splats.SetMaterialRequiresSmoothness(c.smoothness);
        // Holds the textures created here, both layers and weight maps, so that they can be
        // destroyed at the end of the pass.
        std::vector<Object*> made;
        for (size_t i = 0; i < c.layers.size(); ++i)
        {
            const LayerCase& l = c.layers[i];
            SplatPrototype layer;
            layer.tileSize = l.tile;
            layer.tileOffset = l.offset;
            layer.specularMetallic = l.specularMetallic;
            layer.smoothness = l.smoothness;
            char line[512];
            if (l.missing)
            {
                // A missing layer is described by its specular-metallic value alone. Nine
                // significant digits are enough to carry a float through text and back without
                // change, here and in the full line below.
                std::snprintf(line, sizeof(line), "layer %zu missing %.9g %.9g %.9g %.9g\n", i, l.specularMetallic.x,
                              l.specularMetallic.y, l.specularMetallic.z, l.specularMetallic.w);
                text << line;
            }
            else
            {
                Texture2D* texture = RandomTexture(l.width, l.height, l.format, l.mips, random);
                texture->SetStoredColorSpaceNoDirtyNoApply(l.srgb ? 1 : 0);
                made.push_back(texture);
                layer.texture = PPtr<Texture2D>(texture);
                // The model is told the facts it cannot see in the RGBA files: the level count,
                // the format's block size, the sRGB flag and whether the format has alpha.
                std::snprintf(line, sizeof(line), "layer %zu %d %d %d %d %d %d %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", i,
                              l.width, l.height, texture->CountDataMipmaps(), GetTextureFormatSizeMultiple(l.format), l.srgb ? 1 : 0,
                              HasAlphaTextureFormat(l.format) ? 1 : 0, l.tile.x, l.tile.y, l.offset.x, l.offset.y,
                              l.specularMetallic.x, l.specularMetallic.y, l.specularMetallic.z, l.specularMetallic.w, l.smoothness);
                text << line;
                // Every level is handed over already decoded, so the model can choose levels and
                // filter them by its own rules.
                for (int m = 0; m < texture->CountDataMipmaps(); ++m)
                {
                    const std::string name = "layer" + std::to_string(i) + "_" + std::to_string(m) + ".rgba";
                    WriteFile(folder + "/" + name, Pixels32(*texture, m));
                    text << "mip " << i << " " << m << " " << name << "\n";
                }
            }
            // The layer is added to the list directly and not through SetSplatPrototypes, so the
            // weight maps have to be supplied by hand as well, which the next loop does.
            splats.GetSplatPrototypes().push_back(layer);
        }
        // Four layers share a weight map, rounded up: 5 layers need (5 + 3) / 4 = 2 maps, 4 need 1
        // and none need 0.
        for (size_t i = 0; i < (c.layers.size() + 3) / 4; ++i)
        {
            // The weights are random bytes that in general do not add up to full weight, so the
            // build is also tested on sums other than 1.
            Texture2D* alpha = RandomTexture(c.alphaResolution, c.alphaResolution, kTexFormatARGB32, 1, random);
            made.push_back(alpha);
            splats.GetAlphaTextures().push_back(PPtr<Texture2D>(alpha));
            const std::string name = "alpha" + std::to_string(i) + ".rgba";
            WriteFile(folder + "/" + name, Pixels32(*alpha, 0));
            text << "alphamap " << i << " " << name << "\n";
        }
        // Without closing, part of the description could still be in the stream's buffer when the
        // model reads the file.
        text.close();

        // The log is started just before the build, so the count of missing textures below covers
        // this case alone.
        StartLog();
        splats.RecalculateBasemap(false);
        EXPECT_FALSE(splats.IsBasemapDirty());
        const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_TERRAIN_TEST_DATA + "/base_map_model.py " + folder;
        // The model reads the folder and leaves its two maps there. Failing here avoids a long
        // list of wrong bytes that would only mean the script did not run.
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::vector<uint8_t> expectedBase = ReadFile(folder + "/basemap.rgba");
        const std::vector<uint8_t> expectedSpecular = ReadFile(folder + "/specular.rgba");

        Texture2D* base = splats.GetBasemap();
        Texture2D* specular = splats.GetSpecularMetallicBasemap();
        ASSERT_NE(base, nullptr);
        ASSERT_NE(specular, nullptr);
        // The specular-metallic map has the smaller of the weight-map side and a quarter of the
        // base-map side. For 1024 and 512 that is min(512, 256) = 256; for 32 and 16 it is min(16,
        // 8) = 8.
        const int N = std::min(c.alphaResolution, c.baseResolution / 4);
        EXPECT_EQ(base->GetDataWidth(), c.baseResolution);
        EXPECT_EQ(specular->GetDataWidth(), N);
        EXPECT_GT(base->CountDataMipmaps(), 1);
        EXPECT_EQ(base->GetHideFlags(), 61);
        // The expected file holds one level, so only the largest level of the base map is
        // compared; of the smaller ones the test just asks that they exist.
        ASSERT_EQ(expectedBase.size(), size_t(c.baseResolution) * c.baseResolution * 4);
        ASSERT_EQ(expectedSpecular.size(), size_t(N) * N * 4);
        const uint8_t* gotBase = base->GetImageData();
        const uint8_t* gotSpecular = specular->GetImageData();
        // Differences are counted rather than reported one by one: the largest case has 1024 *
        // 1024 * 4 bytes, over four million. The position of the first difference is kept for the
        // message.
        size_t baseWrong = 0, specularWrong = 0, firstWrong = SIZE_MAX;
        for (size_t i = 0; i < expectedBase.size(); ++i)
            if (gotBase[i] != expectedBase[i])
            {
                firstWrong = std::min(firstWrong, i);
                ++baseWrong;
            }
        for (size_t i = 0; i < expectedSpecular.size(); ++i)
            specularWrong += gotSpecular[i] != expectedSpecular[i] ? 1 : 0;
        EXPECT_EQ(baseWrong, 0u) << "first at byte " << firstWrong;
        EXPECT_EQ(specularWrong, 0u);
        // One sRGB layer with a texture is enough to mark the base map as sRGB, in the gamma cases
        // as well as in the linear one. The flag of a missing layer does not count.
        bool anySRGB = false;
        for (const LayerCase& l : c.layers)
            anySRGB |= l.srgb && !l.missing;
        EXPECT_EQ(base->GetStoredColorSpace(), anySRGB ? 1 : 0);
        // With no layers the model's result is known in advance: a white base map and an all-zero
        // specular-metallic map. As the built maps already equal the model's, this pins down both.
        if (c.layers.empty())
        {
            EXPECT_EQ(expectedBase, std::vector<uint8_t>(expectedBase.size(), 0xFF));
            EXPECT_EQ(expectedSpecular, std::vector<uint8_t>(expectedSpecular.size(), 0));
        }
        // One log line is expected per missing layer, so 1 for the case of five layers and 0 for
        // the others.
        int missing = 0;
        for (const LayerCase& l : c.layers)
            missing += l.missing ? 1 : 0;
        EXPECT_EQ(CountLogLines("TerrainData is missing splat texture"), missing);

        DestroySingleObject(data);
        for (Object* object : made)
            DestroySingleObject(object);
        std::filesystem::remove_all(folder);
    }
}

TEST(SplatDatabase, SwitchingTheColorSpaceRebuildsOnTheNextRequest)
{
    std::mt19937 random(7);
    TerrainData* data = NewObject<TerrainData>();
    SplatDatabase& splats = data->GetSplatDatabase();
    Texture2D* layerTexture = RandomTexture(8, 8, kTexFormatRGBA32, 1, random);
    layerTexture->SetStoredColorSpaceNoDirtyNoApply(1);
    std::vector<uint8_t> gamma;
    {
        // The gamma setting ends with this block, before the linear one is created below, so the
        // two do not overlap.
        ScopedColorSpace space(false);
        splats.SetAlphamapResolution(16);
        splats.SetBaseMapResolution(32);
        SplatPrototype layer;
        layer.texture = PPtr<Texture2D>(layerTexture);
        // Setting the layers this way also creates the weight map, which the next assertion
        // checks; no separate call is needed.
        splats.SetSplatPrototypes(&layer, 1);
        ASSERT_EQ(splats.GetAlphaTextures().size(), 1u);
        Texture2D* base = splats.GetBasemap();
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(splats.GetColorSpace(), kGammaColorSpace);
        // The bytes are copied because the later rebuild may overwrite or replace the texture that
        // the pointer refers to.
        gamma.assign(base->GetImageData(), base->GetImageData() + 32 * 32 * 4);
    }
    ScopedColorSpace space(true);
    // Nothing has been marked as changed since the first build; the request itself has to notice
    // that the colour space is different and build again.
    Texture2D* base = splats.GetBasemap();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(splats.GetColorSpace(), kLinearColorSpace);
    // One layer at full weight: the linear blend is sqrt(c^2) = c up to truncation, the byte
    // blend c * 255 / 256; they differ somewhere.
    EXPECT_NE(gamma, std::vector<uint8_t>(base->GetImageData(), base->GetImageData() + 32 * 32 * 4));
    DestroySingleObject(data);
    DestroySingleObject(layerTexture);
}

TEST(SplatDatabase, WeightMapsAreMadeResizedWrittenAndRead)
{
    TerrainData* data = NewObject<TerrainData>();
    SplatDatabase& splats = data->GetSplatDatabase();
    splats.SetAlphamapResolution(16);
    // Loaded data may name fewer weight maps than its five layers need: both are made.
    splats.GetSplatPrototypes().resize(5);
    splats.EnsureAlphaTextures();
    ASSERT_EQ(splats.GetAlphaTextures().size(), 2u);
    for (int i = 0; i < 2; ++i)
    {
        Texture2D* texture = splats.GetAlphaTexture(i);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(std::string(texture->GetName()), "SplatAlpha " + std::to_string(i));
        EXPECT_EQ(texture->GetDataWidth(), 16);
        EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
        const std::vector<uint8_t> pixels = Pixels32(*texture, 0);
        // A new set of maps gives the first layer full weight everywhere: red is 255 in the first
        // map, and all else is 0 in both. A terrain with new maps thus shows its first layer and
        // not a blank.
        for (size_t p = 0; p < pixels.size(); p += 4)
            ASSERT_EQ((std::vector<uint8_t>(pixels.begin() + long(p), pixels.begin() + long(p) + 4)),
                      (std::vector<uint8_t>{uint8_t(i == 0 ? 255 : 0), 0, 0, 0}));
    }
    EXPECT_TRUE(splats.IsBasemapDirty());

    // A block written and read back: five interleaved layers, the fifth in the second map's red.
    const int x = 3, y = 2, w = 4, h = 3, n = 5;
    // The block is stored row by row with the five weights of a texel together: 4 * 3 * 5 = 60
    // floats. The output starts at -1, so an entry that is not written fails the comparison.
    std::vector<float> in(size_t(w) * h * n), out(in.size(), -1.0f);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float((i * 37) % 256) / 255.0f;
    splats.SetAlphamaps(x, y, w, h, in.data());
    EXPECT_TRUE(splats.IsBasemapDirty());
    splats.GetAlphamaps(x, y, w, h, out.data());
    // The tolerance is half of one byte step, the largest error that rounding a weight to 8 bits
    // can make, plus a little for float arithmetic.
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_NEAR(out[i], in[i], 0.5f / 255.0f + 1e-6f) << i;
    const std::vector<uint8_t> second = Pixels32(*splats.GetAlphaTexture(1), 0);
    // Texel (3, 2) is 2 * 16 + 3 = 35. Its fifth weight is in[4] = 148 / 255, so the red byte of
    // the second map there must be 148. Green would belong to a sixth layer, which does not exist,
    // and must stay 0.
    const size_t texel = size_t(y) * 16 + size_t(x);
    EXPECT_EQ(second[texel * 4], uint8_t(std::lround(in[4] * 255.0f)));
    EXPECT_EQ(second[texel * 4 + 1], 0);

    // Fewer layers drop the second map; a new resolution resizes and refills the first.
    SplatPrototype layers[3];
    // The id is taken before the layers are reduced. Looking it up afterwards shows that the
    // dropped map was destroyed and not merely taken off the list, and it does so without touching
    // a stale pointer.
    const int secondID = splats.GetAlphaTextures()[1].GetInstanceID();
    splats.SetSplatPrototypes(layers, 3);
    ASSERT_EQ(splats.GetAlphaTextures().size(), 1u);
    EXPECT_EQ(PPtr<Texture2D>::FromInstanceID(secondID).Dereference(), nullptr);
    // Going from 16 to 8 remakes the content of the map, and the first layer has full weight
    // again, as a sample texel in the top row of the data shows.
    splats.SetAlphamapResolution(8);
    EXPECT_EQ(splats.GetAlphaTexture(0)->GetDataWidth(), 8);
    EXPECT_EQ(Pixels32(*splats.GetAlphaTexture(0), 0)[5 * 4], 255);
    // The remaining weight map is destroyed here by the test, before the terrain data that refers
    // to it.
    DestroySingleObject(splats.GetAlphaTexture(0));
    DestroySingleObject(data);
}

// Blocks that reach past the weight maps' edges (each edge, a negative corner, one wider than the
// maps, one wholly outside) write their inner part and nothing else, and read back their inner part
// with zeros outside, with nothing logged: the test keeps its own copy of every weight byte and
// compares both maps in full after each block.
TEST(SplatDatabase, BlocksPastTheEdgesWriteTheirInnerPart)
{
    // Five layers make two maps, the second used only in its red channel, so each block has to be
    // split correctly across both.
    const int resolution = 16, layers = 5;
    TerrainData* data = NewObject<TerrainData>();
    SplatDatabase& splats = data->GetSplatDatabase();
    splats.SetAlphamapResolution(resolution);
    splats.GetSplatPrototypes().resize(layers);
    splats.EnsureAlphaTextures();
    ASSERT_EQ(splats.GetAlphaTextures().size(), 2u);
    // model[(texel * layers) + layer]: the first layer starts full, the others empty.
    std::vector<int> model(size_t(resolution) * resolution * layers, 0);
    for (size_t t = 0; t < size_t(resolution) * resolution; ++t)
        model[t * layers] = 255;
    struct Block
    {
        const char* name;
        int x, y, width, height;
    };
    // The parts inside differ in shape: "over +x" keeps columns 13 to 15 of its 6, "negative
    // corner" keeps the 2 by 2 texels at the origin, "wider than the maps" covers a full row of
    // 16, and "wholly outside" keeps nothing. The blocks are applied one after another to the same
    // maps, so later checks also cover what earlier blocks left.
    const Block blocks[] = {{"over +x", 13, 4, 6, 3},  {"over +y", 2, 14, 4, 5},        {"over -x", -2, 7, 4, 2},
                            {"over -y", 9, -3, 3, 5},  {"negative corner", -5, -4, 7, 6}, {"wider than the maps", -3, 10, 22, 1},
                            {"wholly outside", 16, 3, 2, 2}};
    for (size_t b = 0; b < sizeof(blocks) / sizeof(blocks[0]); ++b)
    {
        const Block& block = blocks[b];
        SCOPED_TRACE(block.name);
        // Whole multiples of 1/255, so that the stored bytes are exact.
        std::vector<float> in(size_t(block.width) * block.height * layers);
        // The block number shifts the pattern by 53, so two blocks do not start with the same
        // weights and a write that did not happen cannot pass by chance.
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = float((i * 29 + b * 53) % 256) / 255.0f;
        // Started before the write, so the count below covers both the write and the read.
        StartLog();
        splats.SetAlphamaps(block.x, block.y, block.width, block.height, in.data());
        // The same block read back: its inner part as written, zero weights outside the maps.
        std::vector<float> back(in.size(), -1.0f);
        // The buffer starts at -1, so texels outside the maps must really be set to 0; leaving
        // them alone would fail.
        splats.GetAlphamaps(block.x, block.y, block.width, block.height, back.data());
        EXPECT_EQ(CountLogLines("out of bounds"), 0);
        for (int j = 0; j < block.height; ++j)
            for (int i = 0; i < block.width; ++i)
            {
                const bool inside = block.x + i >= 0 && block.y + j >= 0 && block.x + i < resolution && block.y + j < resolution;
                for (int l = 0; l < layers; ++l)
                {
                    // The position within the block, with the block's full width as the row length
                    // even when part of it lies outside. In "over +x", 6 wide, column 2 of row 1
                    // at layer 4 is (6 + 2) * 5 + 4 = 44.
                    const size_t k = (size_t(j) * block.width + size_t(i)) * layers + size_t(l);
                    ASSERT_NEAR(back[k], inside ? in[k] : 0.0f, 1e-6f) << "block texel " << i << ", " << j << " layer " << l;
                }
            }
        for (int j = 0; j < block.height; ++j)
            for (int i = 0; i < block.width; ++i)
            {
                // The test's copy is updated with the same clipping, worked out per texel here.
                // The source index is relative to the block and the target index relative to the
                // maps; mixing them would shift the pattern for blocks with a negative start.
                const int x = block.x + i, y = block.y + j;
                if (x < 0 || y < 0 || x >= resolution || y >= resolution)
                    continue;
                for (int l = 0; l < layers; ++l)
                    model[(size_t(y) * resolution + size_t(x)) * layers + size_t(l)] =
                        int(std::lround(in[(size_t(j) * block.width + size_t(i)) * layers + size_t(l)] * 255.0f));
            }
        // Both maps are read in full, not just the block's area. A write to x = 16 in row 3 that
        // was not clipped would land on texel 3 * 16 + 16 = 64, the start of row 4, and is seen
        // here.
        const std::vector<uint8_t> maps[2] = {Pixels32(*splats.GetAlphaTexture(0), 0), Pixels32(*splats.GetAlphaTexture(1), 0)};
        int wrong = 0;
        // Stops after five differences. The second test on the counter, inside the loop over
        // layers, keeps the limit exact when several layers of one texel are wrong.
        for (size_t t = 0; t < size_t(resolution) * resolution && wrong < 5; ++t)
            for (int l = 0; l < layers; ++l)
            {
                // Layer l is stored in map l / 4, channel l % 4: layer 3 is the alpha of the first
                // map and layer 4 the red of the second.
                const int got = maps[l / 4][t * 4 + size_t(l % 4)];
                if (got != model[t * layers + size_t(l)] && ++wrong <= 5)
                    ADD_FAILURE() << "texel " << t % resolution << ", " << t / resolution << " layer " << l << ": " << got << " want "
                                  << model[t * layers + size_t(l)];
            }
    }
    DestroySingleObject(splats.GetAlphaTexture(1));
    DestroySingleObject(splats.GetAlphaTexture(0));
    DestroySingleObject(data);
}

TEST(SplatDatabase, FailuresAreReported)
{
    // One resolution that cannot be built. A base of 64 serves as a marker: it selects the alpha
    // setter in the loop, and the base resolution is then not set at all.
    struct Case
    {
        const char* name;
        int alpha, base;
    };
    // Resolutions below 1 (and a specular-metallic side of 0) build nothing; a fresh asset has
    // built nothing yet (0: that resolution is left as it is).
    for (const Case& c : {Case{"base 0", 0, 0}, Case{"base 3", 0, 3}, Case{"alpha 0", 0, 64}, Case{"base -8", 0, -8}})
    {
        SCOPED_TRACE(c.name);
        TerrainData* data = NewObject<TerrainData>();
        SplatDatabase& splats = data->GetSplatDatabase();
        StartLog();
        if (c.base != 64)
            splats.SetBaseMapResolution(c.base);
        else
            splats.SetAlphamapResolution(c.alpha);
        // The message is expected before any base map has been requested, so the setter itself
        // must have tried to build. At least one line is asked for, not exactly one.
        EXPECT_GE(CountLogLines("Unable to create base map"), 1);
        // A failed build must leave the map marked as out of date, so that it can be built once
        // the resolution is valid; until then a request gives null.
        EXPECT_TRUE(splats.IsBasemapDirty());
        EXPECT_EQ(splats.GetBasemap(), nullptr);
        DestroySingleObject(data);
    }

    // Weight maps of the wrong size: the first sets the resolution (a warning), a later one of
    // another size is refused and weighs nothing.
    std::mt19937 random(3);
    TerrainData* data = NewObject<TerrainData>();
    SplatDatabase& splats = data->GetSplatDatabase();
    splats.SetAlphamapResolution(16);
    splats.SetBaseMapResolution(64);
    // The first map disagrees with the set resolution of 16 while the second agrees with it. As
    // the first one decides, it is the second that ends up with the wrong size.
    Texture2D* first = RandomTexture(32, 32, kTexFormatARGB32, 1, random);
    Texture2D* second = RandomTexture(16, 16, kTexFormatARGB32, 1, random);
    // Six layers need both maps: layers 0 to 3 come from the first and layers 4 and 5 from the
    // second. The lists are filled directly, as loaded data would be, without passing through the
    // setters.
    splats.GetSplatPrototypes().resize(6);
    splats.GetAlphaTextures().assign({PPtr<Texture2D>(first), PPtr<Texture2D>(second)});
    StartLog();
    std::vector<uint8_t> weights;
    // Collects the weights of all layers with the six bytes of a texel together. It also takes
    // over the first map's size, so this call changes the database's resolution to 32.
    splats.GetAlphamapWeights(weights);
    EXPECT_EQ(CountLogLines("splatdatabase alphamap 0 texture size doesn't match alphamap resolution setting: please resave the terrain asset."), 1);
    EXPECT_EQ(CountLogLines("splatdatabase alphamap 1 texture size doesn't match to other alphamap textures."), 1);
    EXPECT_EQ(CountLogLines("splatdatabase alphamap 1 is invalid"), 1);
    EXPECT_EQ(splats.GetAlphamapResolution(), 32);
    ASSERT_EQ(weights.size(), 32u * 32u * 6u);
    const std::vector<uint8_t> pixels = Pixels32(*first, 0);
    for (size_t t = 0; t < 32 * 32; ++t)
    {
        // Layer 1 is the green byte of the first map, copied unchanged. Layers 4 and 5 would come
        // from the refused map and must be 0, although that map is filled with random bytes.
        ASSERT_EQ(weights[t * 6 + 1], pixels[t * 4 + 1]);
        ASSERT_EQ(weights[t * 6 + 4], 0);
        ASSERT_EQ(weights[t * 6 + 5], 0);
    }
    // A missing weight map is named.
    splats.GetAlphaTextures()[1] = PPtr<Texture2D>();
    // Starting the log again leaves out the lines of the first call, so the count is that of the
    // missing map alone.
    StartLog();
    splats.GetAlphamapWeights(weights);
    EXPECT_EQ(CountLogLines("splatdatabase alphamap 1 is null"), 1);
    DestroySingleObject(data);
    DestroySingleObject(first);
    DestroySingleObject(second);
}
}  // namespace
