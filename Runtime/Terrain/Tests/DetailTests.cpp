// The details' render end: prototype render data (the quad, prefab meshes, the refusals) and the
// detail atlas; patch meshes against an independent Python model (Tests/Data/detail_mesh_model.py)
// and their counting rules; the detail renderer's culling window, cache and reloads.
#include "Terrain/DetailRenderer.h"
#include "Terrain/TerrainData.h"
#include "Terrain/Tests/TerrainTestSupport.h"

#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/NullGfxDevice.h"
#include "Math/Matrix4x4.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Meshes/Mesh.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace terraintest;

namespace
{
// Installs a null graphics device as both the main device and the current thread's device for as
// long as the object lives. It has to be declared before anything that uses a device, so that it
// is destroyed after it.
struct ScopedDetailDevice
{
    struct Device : NullGfxDevice
    {
        // m_Renderer is inherited, so it can only be assigned in the constructor body and not in
        // an initialiser list.
        Device() { m_Renderer = kGfxRendererNull; }
    };
    ScopedDetailDevice()
    {
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
    }
    ~ScopedDetailDevice()
    {
        // Both pointers are cleared in the body, which runs before the device member is destroyed,
        // so neither is left pointing at a dead device.
        SetGfxDeviceForCurrentThread(nullptr);
        SetMainGfxDevice(nullptr);
    }
    Device device;
};

// RGBA texels from a function of (x, y).
Texture2D* MakeDetailTexture(int width, int height, uint8_t seed)
{
    Texture2D* texture = NewObject<Texture2D>();
    texture->Reset();
    EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, Texture2D::kNoMipmap, 1, -1, 0));
    uint8_t* pixels = texture->GetImageData();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Texels are stored row by row at four bytes each: in an 8 wide texture, texel (3, 2)
            // starts at byte (2 * 8 + 3) * 4 = 76.
            uint8_t* p = pixels + (size_t(y) * width + x) * 4;
            // Red steps by 16 per column and green by 16 per row, wrapping at 256, so up to 16 x
            // 16 texels no two positions share both values. With seed 90, row 15 gives 270 + 240 =
            // 510, stored as 254. A shifted or transposed copy in the atlas therefore shows up as
            // a mismatch.
            p[0] = uint8_t(seed + x * 16);
            p[1] = uint8_t(seed * 3 + y * 16);
            p[2] = uint8_t(seed ^ (x * y));
            p[3] = 255;
        }
    return texture;
}

// Builds a shader from the smallest source these tests need: one pass, placeholder program bodies
// and a _MainTex property, which is the slot the prefab materials put their texture in.
Shader* MakeDetailShader(const char* name)
{
    const std::string text = std::string("Shader \"") + name +
                             "\" { Properties { _MainTex (\"t\", 2D) = \"white\" {} } SubShader { Pass { Program \"vp\" { SubProgram \"glcore \" { \"v\" } } "
                             "Program \"fp\" { SubProgram \"glcore \" { \"f\" } } } } }";
    Shader* shader = NewObject<Shader>();
    shader->SetName(name);
    EXPECT_TRUE(shader->SetScript(QorvaStr(text.c_str())));
    return shader;
}

// Selects which optional vertex channels MakeDetailPrefab fills and how many materials its
// renderer gets, so that each refusal or substitution can be provoked on its own.
struct MeshParts
{
    bool colors, normals, uvs;
    int materials;
};

// A detail prefab: a triangle pair with the asked channels, a mesh filter and a renderer.
GameObject* MakeDetailPrefab(const char* name, const MeshParts& parts, Texture2D* texture, Shader* shader)
{
    // The mesh hangs on a MeshFilter and the texture on the MeshRenderer's materials, so a detail
    // prototype has to go through both components to collect its render data.
    GameObject* go = NewObject<GameObject>();
    go->SetName(name);
    GameObject::AddComponentInternal(*go, NewObject<Transform>());
    Mesh* mesh = NewObject<Mesh>();
    const Vector3f vertices[4] = {Vector3f(-0.5f, 0, 0.1f), Vector3f(0, 1, 0), Vector3f(0.5f, 0, -0.1f), Vector3f(0, 0.5f, 0.3f)};
    mesh->SetVertices(vertices, 4);
    if (parts.colors)
    {
        const ColorRGBA32 colors[4] = {ColorRGBA32(10, 20, 30, 40), ColorRGBA32(200, 100, 50, 255), ColorRGBA32(1, 2, 3, 4),
                                       ColorRGBA32(90, 90, 90, 90)};
        mesh->SetColors(colors, 4);
    }
    if (parts.normals)
    {
        const Vector3f normals[4] = {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0.6f, 0.8f, 0), Vector3f(0, 1, 0)};
        mesh->SetNormals(normals, 4);
    }
    if (parts.uvs)
    {
        const float uvs[8] = {0, 0, 0.5f, 1, 1, 0, 0.25f, 0.5f};
        mesh->SetUv(0, uvs, 2, 4);
    }
    // Two triangles over four vertices, sharing the edge from vertex 0 to vertex 1. The tests
    // compare this index list literally, so changing it here means changing the expected lists
    // too.
    const uint32_t indices[6] = {0, 1, 2, 0, 3, 1};
    mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
    MeshFilter* filter = NewObject<MeshFilter>();
    GameObject::AddComponentInternal(*go, filter);
    filter->SetSharedMesh(PPtr<Mesh>(mesh));
    MeshRenderer* renderer = NewObject<MeshRenderer>();
    GameObject::AddComponentInternal(*go, renderer);
    // The slots are sized first because the loop below assigns materials by slot index.
    renderer->SetMaterialCount(parts.materials);
    static const Tinctor::FastPropertyName mainTex("_MainTex");
    for (int i = 0; i < parts.materials; ++i)
    {
        // Every slot gets its own material but the same shader and texture, so a prefab with two
        // materials differs from an accepted one only in the material count.
        Material* material = Material::CreateMaterial(*shader, 0);
        material->SetTexture(mainTex, texture);
        renderer->SetMaterial(PPtr<Material>(material), i);
    }
    return go;
}

// A null texture becomes instance ID 0, which is how the tests express a quad prototype with
// nothing to draw.
DetailPrototype QuadPrototype(Texture2D* texture, int mode)
{
    DetailPrototype p;
    p.prototypeTexture = texture != nullptr ? texture->GetInstanceID() : 0;
    p.renderMode = mode;
    return p;
}

// Only the prefab is named here and no prototype texture is set, so the texture reported for a
// mesh prototype has to come from the prefab's material. A null prefab becomes instance ID 0.
DetailPrototype MeshPrototype(GameObject* go, int mode)
{
    DetailPrototype p;
    p.prototype = go != nullptr ? go->GetInstanceID() : 0;
    p.usePrototypeMesh = 1;
    p.renderMode = mode;
    return p;
}

// Runs accepted and refused prototypes through one database in a single list, which also shows
// that a refused entry does not disturb its neighbours. Missing colours or normals are replaced by
// defaults, while missing UVs or a second material empty the render data.
TEST(DetailPrototypes, RenderDataComesFromTheQuadOrThePrefabMesh)
{
    ScopedDetailDevice device;
    Shader* shader = MakeDetailShader("Test/DetailMesh");
    Texture2D* grass = MakeDetailTexture(8, 8, 40);
    Texture2D* flower = MakeDetailTexture(4, 16, 90);
    struct Case
    {
        const char* name;
        DetailPrototype prototype;
        size_t vertices;        // 0: the render data is empty
        Texture2D* texture;     // the slot SetupPrototypes reports
        bool whiteColors, upNormals;
    };
    // The order matters: results are matched to cases by index, and the checks after the loop pick
    // entry 0 as the plain quad and entry 2 as the prefab with every channel.
    const Case cases[] = {
        {"quad", QuadPrototype(grass, 0), 4, grass, false, false},
        {"quad without texture", QuadPrototype(nullptr, 2), 0, nullptr, false, false},
        {"mesh", MeshPrototype(MakeDetailPrefab("Full", {true, true, true, 1}, flower, shader), 1), 4, flower, false, false},
        {"no colours", MeshPrototype(MakeDetailPrefab("Plain", {false, true, true, 1}, grass, shader), 1), 4, grass, true, false},
        {"no normals", MeshPrototype(MakeDetailPrefab("Flat", {true, false, true, 1}, grass, shader), 1), 4, grass, false, true},
        {"no uvs", MeshPrototype(MakeDetailPrefab("Bare", {true, true, false, 1}, grass, shader), 1), 0, nullptr, false, false},
        {"two materials", MeshPrototype(MakeDetailPrefab("Twice", {true, true, true, 2}, grass, shader), 1), 0, nullptr, false, false},
        {"mesh without its object", MeshPrototype(nullptr, 1), 0, nullptr, false, false},
    };
    TerrainData* data = NewObject<TerrainData>();
    DetailDatabase& details = data->GetDetailDatabase();
    TerrainVector<DetailPrototype> prototypes;
    for (const Case& c : cases)
    {
        DetailPrototype p = c.prototype;
        // Left-over render data must go when the prototype fails.
        p.vertices.assign(3, Vector3f(9, 9, 9));
        p.uvs.assign(3, Vector2f(9, 9));
        p.colors.assign(3, ColorRGBA32(9, 9, 9, 9));
        p.triangles.assign(3, 9);
        prototypes.push_back(p);
    }
    details.SetDetailPrototypes(prototypes);
    // Setting prototypes through this call refreshes them at once, so nothing is left for a later
    // RefreshPrototypesIfDirty.
    EXPECT_FALSE(details.ArePrototypesDirty());
    std::vector<Texture2D*> slots(prototypes.size());
    // SetupPrototypes writes one texture pointer per prototype into the caller's array, so the
    // array must be as long as the prototype list.
    details.SetupPrototypes(slots.data());
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        const DetailPrototype& p = details.GetDetailPrototypes()[i];
        EXPECT_EQ(slots[i], cases[i].texture);
        // This one is an ASSERT because the code below indexes into these arrays. The UV and
        // colour arrays must have the same length as the vertices, since the mesh model test walks
        // all three with one index.
        ASSERT_EQ(p.vertices.size(), cases[i].vertices);
        EXPECT_EQ(p.uvs.size(), cases[i].vertices);
        EXPECT_EQ(p.colors.size(), cases[i].vertices);
        // Both the quad and the test prefab have two triangles, hence 6 indices. A refused
        // prototype must also have lost the 9s planted above.
        EXPECT_EQ(p.triangles.size(), cases[i].vertices == 0 ? 0u : 6u);
        if (cases[i].vertices == 0)
            continue;
        if (cases[i].whiteColors)
        {
            for (const ColorRGBA32& c : p.colors)
                EXPECT_EQ(c, ColorRGBA32(255, 255, 255, 255));
        }
        if (cases[i].upNormals)
        {
            for (const Vector3f& n : p.normals)
                EXPECT_EQ(n, Vector3f(0, 1, 0));
        }
    }
    // The quad: its corners, colours (the foot transparent grey) and two triangles.
    const DetailPrototype& quad = details.GetDetailPrototypes()[0];
    EXPECT_EQ(quad.vertices[1], Vector3f(-0.5f, 1, 0));
    EXPECT_EQ(quad.vertices[3], Vector3f(0.5f, 0, 0));
    EXPECT_EQ(quad.colors[0], ColorRGBA32(160, 160, 160, 0));
    EXPECT_EQ(quad.colors[2], ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(quad.triangles, (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
    const DetailPrototype& full = details.GetDetailPrototypes()[2];
    EXPECT_EQ(full.colors[1], ColorRGBA32(200, 100, 50, 255));
    // When the prefab has a channel, its values must arrive unchanged and not be replaced by the
    // white or upward defaults.
    EXPECT_EQ(full.normals[2], Vector3f(0.6f, 0.8f, 0));
    EXPECT_EQ(full.triangles, (std::vector<uint16_t>{0, 1, 2, 0, 3, 1}));
    DestroySingleObject(data);
}

// After a refresh every prototype's UVs are in atlas space: the atlas holds each texture where its
// quad's corners say, texel for texel.
TEST(DetailPrototypes, TheAtlasHoldsEveryTextureWhereTheQuadsPoint)
{
    ScopedDetailDevice device;
    // The three sizes all differ, and two are the transpose-like 4 x 16 and 16 x 4, so a packer
    // that mixed up width and height would fail the rectangle checks.
    Texture2D* textures[3] = {MakeDetailTexture(8, 8, 40), MakeDetailTexture(4, 16, 90), MakeDetailTexture(16, 4, 7)};
    TerrainData* data = NewObject<TerrainData>();
    DetailDatabase& details = data->GetDetailDatabase();
    // The third prototype draws the first texture again: both share one rectangle.
    details.SetDetailPrototypes({QuadPrototype(textures[0], 0), QuadPrototype(textures[1], 2), QuadPrototype(textures[2], 2),
                                 QuadPrototype(textures[0], 2), QuadPrototype(nullptr, 2)});
    Texture2D* atlas = details.GetAtlasTexture();
    ASSERT_NE(atlas, nullptr);
    // An atlas made by a normal refresh is a registered object with a nonzero instance ID, unlike
    // one packed during a threaded load.
    EXPECT_NE(atlas->GetInstanceID(), 0);
    EXPECT_EQ(atlas->GetSettings().m_WrapMode, 1);
    const int aw = atlas->GetDataWidth(), ah = atlas->GetDataHeight();
    std::vector<ColorRGBA32> atlasPixels(size_t(aw) * ah);
    // The whole atlas is read back once as 32-bit colours, row by row, and every rectangle is then
    // compared against this copy.
    atlas->GetPixels32(0, atlasPixels.data(), int(atlasPixels.size()));
    const auto& prototypes = details.GetDetailPrototypes();
    // Entry 3 uses the texture of entry 0. Equal UVs show that the atlas packs a repeated texture
    // once, even though the two prototypes have different render modes.
    EXPECT_EQ(prototypes[3].uvs, prototypes[0].uvs);
    EXPECT_TRUE(prototypes[4].uvs.empty());
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const std::vector<Vector2f>& uv = prototypes[size_t(i)].uvs;
        ASSERT_EQ(uv.size(), 4u);
        // Corner 0 is the rectangle's origin, corner 2 its far corner.
        const float x0 = uv[0].x * aw, y0 = uv[0].y * ah, x1 = uv[2].x * aw, y1 = uv[2].y * ah;
        const int w = textures[i]->GetDataWidth(), h = textures[i]->GetDataHeight();
        // The UV span times the atlas size must equal the texture's own size, so textures are
        // packed unscaled. In an atlas 32 texels wide, for example, the 8 wide texture would have
        // to span exactly 0.25 in u.
        EXPECT_FLOAT_EQ(x1 - x0, float(w));
        EXPECT_FLOAT_EQ(y1 - y0, float(h));
        // Corner 1 sits directly above corner 0, so it takes its u from corner 0 and its v from
        // corner 2. Together with the two spans this fixes an upright, unrotated rectangle.
        EXPECT_EQ(uv[1], Vector2f(uv[0].x, uv[2].y));
        std::vector<ColorRGBA32> source(size_t(w) * h);
        textures[i]->GetPixels32(0, source.data(), int(source.size()));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(atlasPixels[size_t(int(y0) + y) * aw + int(x0) + x], source[size_t(y) * w + x]) << x << "," << y;
    }
    // A later refresh packs the same atlas object again.
    details.RefreshPrototypes();
    // Pointer equality is the point here: anything already holding the atlas pointer stays valid
    // across a refresh.
    EXPECT_EQ(details.GetAtlasTexture(), atlas);
    DestroySingleObject(data);
}

// Covers the loading path: the atlas is packed in AwakeFromLoadThreaded from a list of texture
// IDs, while the prototypes stay dirty until the first refresh, which has to take over that atlas
// instead of making another.
TEST(DetailPrototypes, AnAtlasPackedWhileLoadingIsAdoptedByTheFirstRefresh)
{
    ScopedDetailDevice device;
    Texture2D* a = MakeDetailTexture(8, 8, 1);
    Texture2D* b = MakeDetailTexture(8, 4, 2);
    TerrainData* data = NewObject<TerrainData>();
    DetailDatabase& details = data->GetDetailDatabase();
    // Filled through the writable accessor and not SetDetailPrototypes, because the latter would
    // refresh immediately and leave no dirty state to test.
    details.GetWritableDetailPrototypes() = {QuadPrototype(a, 2), QuadPrototype(b, 2)};
    details.GetPreloadTextureAtlasData() = {a->GetInstanceID(), b->GetInstanceID()};
    details.AwakeFromLoadThreaded();
    EXPECT_TRUE(details.ArePrototypesDirty());
    Texture2D* preloaded = details.GetAtlasTexture();
    ASSERT_NE(preloaded, nullptr);
    EXPECT_EQ(preloaded->GetInstanceID(), 0);  // not registered off the main thread
    // The width is kept so that the checks after the refresh can tell that adopting the atlas did
    // not resize it.
    const int width = preloaded->GetDataWidth();
    details.RefreshPrototypesIfDirty();
    EXPECT_FALSE(details.ArePrototypesDirty());
    EXPECT_EQ(details.GetAtlasTexture(), preloaded);
    // The first refresh registers the preloaded atlas: the same object that had ID 0 now has a
    // real one.
    EXPECT_NE(preloaded->GetInstanceID(), 0);
    EXPECT_EQ(preloaded->GetDataWidth(), width);
    EXPECT_EQ(details.GetDetailPrototypes()[1].uvs.size(), 4u);
    const Vector2f adopted = details.GetDetailPrototypes()[1].uvs[2];
    EXPECT_GT(adopted.x, 0.0f);
    // A second refresh packs the textures for real. Its far corner for entry 1 must equal the
    // adopted one, so the UVs taken from the preload and those from a normal pack have to agree.
    details.RefreshPrototypes();
    EXPECT_EQ(details.GetDetailPrototypes()[1].uvs[2], adopted);

    // A list naming a missing texture builds nothing while loading.
    TerrainData* other = NewObject<TerrainData>();
    // The first ID is valid and the second belongs to no object in this test, so one missing
    // texture is enough to stop the whole atlas from being built.
    other->GetDetailDatabase().GetPreloadTextureAtlasData() = {a->GetInstanceID(), 987654};
    other->GetDetailDatabase().AwakeFromLoadThreaded();
    EXPECT_EQ(other->GetDetailDatabase().GetAtlasTexture(), nullptr);
    DestroySingleObject(other);
    DestroySingleObject(data);
}

// A 2 x 2 patch detail scene over a curved 33 x 33 heightmap.
struct DetailScene
{
    // Declared first so that it is destroyed last: the destructor body destroys the terrain data
    // while the device is still installed.
    ScopedDetailDevice device;
    TerrainData* data = nullptr;
    Shader* shader = nullptr;
    ~DetailScene()
    {
        if (data != nullptr)
            DestroySingleObject(data);
    }
    DetailDatabase& Details() { return data->GetDetailDatabase(); }
};

// Detail cells along one side of a patch. With two patches per side the scene has 16 x 16 cells,
// 64 of them in each patch.
const int kSceneSamples = 8;

// Fills the scene with one prototype per render mode: prototype 0 has mode 0, prototype 1 has mode
// 2 and prototype 2 has mode 1. The tests rely on this mapping when they empty or fill single
// layers to control what a mode draws.
void MakeDetailScene(DetailScene& scene, unsigned seed)
{
    scene.shader = MakeDetailShader("Test/DetailScene");
    scene.data = NewObject<TerrainData>();
    Heightmap& heights = scene.data->GetHeightmap();
    heights.SetResolution(33);
    std::vector<float> values(33 * 33);
    for (int z = 0; z < 33; ++z)
        for (int x = 0; x < 33; ++x)
            values[size_t(z) * 33 + x] = 0.4f + 0.3f * std::sin(x * 0.25f) * std::cos(z * 0.15f);
    heights.SetHeights(0, 0, 33, 33, values.data(), false);
    // The x and z sizes differ, giving patches of 16 x 12 units, so code that swapped the two axes
    // would produce visibly wrong positions.
    heights.SetSize(Vector3f(32, 10, 24));
    DetailDatabase& details = scene.Details();
    details.SetDetailResolution(2, kSceneSamples);
    DetailPrototype billboard = QuadPrototype(MakeDetailTexture(8, 8, 3), 0);
    // Minimum and maximum are set apart for both width and height, so the size given to each
    // object really varies and the comparison with the model exercises it.
    billboard.minWidth = 0.5f, billboard.maxWidth = 1.5f, billboard.minHeight = 0.25f, billboard.maxHeight = 2.0f;
    billboard.noiseSpread = 0.3f;
    DetailPrototype grass = QuadPrototype(MakeDetailTexture(4, 4, 9), 2);
    grass.noiseSpread = 0.7f;
    grass.healthyColor = ColorRGBAf(0.1f, 0.9f, 0.3f, 0.8f);
    DetailPrototype lit = MeshPrototype(MakeDetailPrefab("Pebble", {true, true, true, 1}, MakeDetailTexture(8, 4, 5), scene.shader), 1);
    lit.minWidth = 0.2f, lit.maxWidth = 0.6f;
    details.SetDetailPrototypes({billboard, grass, lit});
    // The engine is seeded explicitly and its raw output is used, so a given seed yields the same
    // counts on every run and platform.
    std::mt19937 random(seed);
    const int side = 2 * kSceneSamples;
    for (int layer = 0; layer < 3; ++layer)
    {
        std::vector<int> counts(size_t(side) * side);
        // The remainder is taken on the unsigned draw, before the cast, so it is 0 to 6 and the
        // count runs from -2 to 4. A draw of 6 gives four objects in the cell.
        for (int& c : counts)
            c = int(random() % 7) - 2;  // about a third of the cells empty
        details.SetLayer(0, 0, side, side, layer, counts.data());
    }
}

// Writes the scene as text, runs the Python model on it, then compares every mesh BuildMesh makes
// with the model's answer. Writer, script and reader share one plain token order, so any change to
// the format has to be made in all of them.
TEST(DetailMeshes, PatchMeshesEqualTheIndependentModel)
{
    DetailScene scene;
    MakeDetailScene(scene, 7);
    DetailDatabase& details = scene.Details();
    const Heightmap& heights = scene.data->GetHeightmap();
    const Vector3f size = heights.GetSize();
    // The process ID is part of the name so that test processes running side by side do not
    // overwrite each other's files.
    const std::string base = std::string(testing::TempDir()) + "/qorva_detail_mesh_" + std::to_string(getpid());
    {
        // The stream lives in its own block: leaving the block closes and flushes the file before
        // the script is started on it.
        std::ofstream in(base + ".in");
        // Nine significant digits are enough for a float to survive the trip through text
        // unchanged, so the model starts from exactly the same inputs.
        in.precision(9);
        in << details.GetPatchCount() << " " << kSceneSamples << " " << size.x << " " << size.y << " " << size.z << " " << heights.GetWidth() << "\n";
        // Raw samples, x slow (the stored order).
        for (int16_t sample : heights.GetRawHeights())
            in << sample << " ";
        in << "\n" << details.GetDetailPrototypes().size() << "\n";
        // The prototypes have been refreshed by now, so the UVs written here are already in atlas
        // space and can be compared directly with those in the meshes.
        for (const DetailPrototype& p : details.GetDetailPrototypes())
        {
            in << p.renderMode << " " << p.minWidth << " " << p.maxWidth << " " << p.minHeight << " " << p.maxHeight << " " << p.noiseSpread;
            for (const ColorRGBAf& c : {p.healthyColor, p.dryColor})
                in << " " << c.r << " " << c.g << " " << c.b << " " << c.a;
            in << "\n" << p.vertices.size() << "\n";
            for (size_t j = 0; j < p.vertices.size(); ++j)
                in << p.vertices[j].x << " " << p.vertices[j].y << " " << p.vertices[j].z << " " << p.uvs[j].x << " " << p.uvs[j].y << " "
                   << int(p.colors[j].r) << " " << int(p.colors[j].g) << " " << int(p.colors[j].b) << " " << int(p.colors[j].a) << "\n";
            in << p.normals.size() << "\n";
            for (const Vector3f& n : p.normals)
                in << n.x << " " << n.y << " " << n.z << "\n";
            in << p.triangles.size();
            for (uint16_t t : p.triangles)
                in << " " << t;
            in << "\n";
        }
        for (const DetailPatch& patch : details.GetPatches())
        {
            in << patch.layerIndices.size();
            // The bytes are cast to int because a stream would otherwise write a uint8_t as a
            // character.
            for (uint8_t l : patch.layerIndices)
                in << " " << int(l);
            // The object counts follow without a length of their own, so the reader has to work it
            // out from the number of layers and the cells per patch.
            for (uint8_t n : patch.numberOfObjects)
                in << " " << int(n);
            in << "\n";
        }
        in << 4 * 3 * 2 << "\n";
        // Patch, then mode, then density: 4 * 3 * 2 = 24 cases, the total written just above. The
        // reading loop below must nest in the same order. Patch 3, for example, is x = 3 % 2 = 1
        // and y = 3 / 2 = 1.
        for (int patch = 0; patch < 4; ++patch)
            for (int mode = 0; mode < 3; ++mode)
                for (float density : {1.0f, 0.6f})
                    in << patch % 2 << " " << patch / 2 << " " << mode << " " << density << "\n";
    }
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_TERRAIN_TEST_DATA + "/detail_mesh_model.py " + base + ".in " + base + ".out";
    // A nonzero exit status ends the test here, since without the model's output there would be
    // nothing to compare against.
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream out(base + ".out");
    int cases = 0;
    size_t totalVertices = 0;
    for (int patch = 0; patch < 4; ++patch)
        for (int mode = 0; mode < 3; ++mode)
            for (float density : {1.0f, 0.6f})
            {
                SCOPED_TRACE(testing::Message() << "patch " << patch << " mode " << mode << " density " << density);
                std::string tag;
                int k = 0, vertexCount = 0, indexCount = 0;
                out >> tag >> k >> vertexCount >> indexCount;
                ASSERT_EQ(tag, "case");
                Mesh* mesh = details.BuildMesh(patch % 2, patch / 2, size, mode, density);
                ++cases;
                // Thirteen floats per vertex: position at 0 to 2, first UV at 3 and 4, second UV
                // at 5 and 6, colour at 7 to 10 and tangent x and y at 11 and 12.
                std::vector<float> expected(size_t(vertexCount) * 13);
                for (int v = 0; v < vertexCount; ++v)
                {
                    out >> tag;
                    for (int j = 0; j < 13; ++j)
                        out >> expected[size_t(v) * 13 + j];
                }
                std::vector<int> indices(static_cast<size_t>(indexCount));
                out >> tag;
                for (int& i : indices)
                    out >> i;
                // This check comes only after the whole record has been read, tags included.
                // Leaving earlier would put the stream out of step for every case that follows.
                if (vertexCount == 0)
                {
                    EXPECT_EQ(mesh, nullptr);
                    continue;
                }
                ASSERT_NE(mesh, nullptr);
                ASSERT_EQ(int(mesh->GetVertexCount()), vertexCount);
                totalVertices += size_t(vertexCount);
                // The masks differ in a single bit, 0x9f - 0x1f = 0x80: mode 0 carries one channel
                // more than the others, and it is also the only mode whose tangents are compared
                // below.
                EXPECT_EQ(mesh->GetAvailableChannels(), mode == 0 ? 0x9fu : 0x1fu);
                std::vector<Vector3f> positions(static_cast<size_t>(vertexCount));
                std::vector<Vector2f> uv0(static_cast<size_t>(vertexCount)), uv1(static_cast<size_t>(vertexCount));
                std::vector<ColorRGBA32> colors(static_cast<size_t>(vertexCount));
                std::vector<Vector4f> tangents(static_cast<size_t>(vertexCount));
                mesh->ExtractVertexArray(positions.data());
                // Each Vector2f is filled as two consecutive floats. Taking the address of element
                // 0 is valid because the empty case has already left the loop.
                mesh->ExtractUvArray(0, &uv0[0].x, 2);
                mesh->ExtractUvArray(1, &uv1[0].x, 2);
                mesh->ExtractColorArray(colors.data());
                mesh->ExtractTangentArray(tangents.data());
                for (int v = 0; v < vertexCount; ++v)
                {
                    const float* e = &expected[size_t(v) * 13];
                    // Positions allow a small error because the model computes them independently.
                    // The second UV is compared exactly, and colours may be off by one step of 255
                    // to allow for rounding.
                    ASSERT_NEAR(positions[size_t(v)].x, e[0], 2e-4f) << v;
                    ASSERT_NEAR(positions[size_t(v)].y, e[1], 2e-4f) << v;
                    ASSERT_NEAR(positions[size_t(v)].z, e[2], 2e-4f) << v;
                    ASSERT_NEAR(uv0[size_t(v)].x, e[3], 1e-6f) << v;
                    ASSERT_NEAR(uv0[size_t(v)].y, e[4], 1e-6f) << v;
                    ASSERT_EQ(uv1[size_t(v)], Vector2f(e[5], e[6])) << v;
                    const uint8_t rgba[4] = {colors[size_t(v)].r, colors[size_t(v)].g, colors[size_t(v)].b, colors[size_t(v)].a};
                    for (int c = 0; c < 4; ++c)
                        ASSERT_NEAR(rgba[c], e[7 + c], 1.0f) << v << " channel " << c;
                    if (mode == 0)
                    {
                        ASSERT_NEAR(tangents[size_t(v)].x, e[11], 1e-4f) << v;
                        ASSERT_NEAR(tangents[size_t(v)].y, e[12], 1e-4f) << v;
                    }
                }
                dynamic_array<uint32_t> triangles(kMemTempAlloc);
                mesh->GetTriangles(triangles);
                // Indices are compared in order, so the objects must be emitted in the same
                // sequence as in the model and not merely form the same set.
                EXPECT_EQ(std::vector<int>(triangles.begin(), triangles.end()), indices);
                // Built again (after other patches): the same mesh.
                Mesh* again = details.BuildMesh(patch % 2, patch / 2, size, mode, density);
                // Repeating the build shows that the placement depends only on the patch and its
                // settings. Random state carried over from an earlier build would move the
                // vertices, and a patch would then change its look whenever it was rebuilt.
                ASSERT_NE(again, nullptr);
                std::vector<Vector3f> repeated(static_cast<size_t>(vertexCount));
                again->ExtractVertexArray(repeated.data());
                EXPECT_EQ(repeated, positions);
                DestroySingleObject(again);
                DestroySingleObject(mesh);
            }
    EXPECT_EQ(cases, 24);
    // Guards against a scene that has become nearly empty, where all the comparisons above would
    // pass without checking much.
    EXPECT_GT(totalVertices, 1000u);
    std::remove((base + ".in").c_str());
    std::remove((base + ".out").c_str());
}

// Replaces the random layers with uniform ones so that the exact number of vertices can be worked
// out by hand, first below the vertex limit and then above it.
TEST(DetailMeshes, CountsFollowTheDitherAndTheVertexLimit)
{
    DetailScene scene;
    MakeDetailScene(scene, 3);
    DetailDatabase& details = scene.Details();
    const Vector3f size = scene.data->GetHeightmap().GetSize();
    const int side = 2 * kSceneSamples;
    std::vector<int> ones(size_t(side) * side, 1), zeros(size_t(side) * side, 0), full(size_t(side) * side, 255);
    // With layers 0 and 2 empty, only prototype 1 has objects, and it is the only one of mode 2.
    // Modes 0 and 1 therefore have nothing to build.
    details.SetLayer(0, 0, side, side, 0, zeros.data());
    details.SetLayer(0, 0, side, side, 2, zeros.data());
    details.SetLayer(0, 0, side, side, 1, ones.data());
    // No slot of the mode: no mesh. Density 0 with one object a cell: none; density 1: one per cell.
    EXPECT_EQ(details.BuildMesh(0, 0, size, 0, 1.0f), nullptr);
    EXPECT_EQ(details.BuildMesh(1, 1, size, 1, 1.0f), nullptr);
    EXPECT_EQ(details.BuildMesh(0, 1, size, 2, 0.0f), nullptr);
    Mesh* one = details.BuildMesh(0, 1, size, 2, 1.0f);
    ASSERT_NE(one, nullptr);
    // One quad in each of the patch's 8 * 8 cells gives 64 * 4 = 256 vertices.
    EXPECT_EQ(one->GetVertexCount(), uint32_t(4 * kSceneSamples * kSceneSamples));
    DestroySingleObject(one);
    // Patch (1, 0) full: 64 cells x 255 quads of 4 vertices pass 65000; the slot is cut at the
    // limit with one warning. A second full slot (the billboards of another mode do not count) has
    // no room left and warns again.
    details.SetLayer(0, 0, side, side, 1, full.data());
    details.SetLayer(0, 0, side, side, 0, full.data());
    TerrainVector<DetailPrototype> prototypes = details.GetDetailPrototypes();
    // Moves the billboard prototype to mode 2, so that both full layers now compete for the same
    // mesh.
    prototypes[0].renderMode = 2;
    details.SetDetailPrototypes(prototypes);
    int vertices = 0, indices = 0;
    // Logging starts after the prototypes are set and is checked before BuildMesh runs, so the two
    // warnings counted come from this one call.
    StartLog();
    details.ComputeVertexAndIndexCount(details.GetPatch(1, 0), 2, 1.0f, vertices, indices);
    // Uncapped, the first layer alone would need 64 * 255 * 4 = 65280 vertices. The limit leaves
    // 65000 / 4 = 16250 whole quads, which need 16250 * 6 = 97500 indices.
    EXPECT_EQ(vertices, 65000);
    EXPECT_EQ(indices, 65000 / 4 * 6);
    EXPECT_EQ(CountLogLines("exceeding the limit (65k)"), 2);
    // The build has to cut at the same place as the count: any disagreement would leave vertices
    // unused or indices pointing past the end.
    Mesh* capped = details.BuildMesh(1, 0, size, 2, 1.0f);
    ASSERT_NE(capped, nullptr);
    EXPECT_EQ(capped->GetVertexCount(), 65000u);
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    capped->GetTriangles(triangles);
    EXPECT_EQ(triangles.size(), size_t(indices));
    // A highest index of 64999 shows both that no triangle reaches beyond the vertices and that
    // the last vertex is used.
    EXPECT_EQ(*std::max_element(triangles.begin(), triangles.end()), 64999u);
    DestroySingleObject(capped);
}

// In mode 0 the tangent's x and y hold corner offsets that the vertex positions do not include, so
// bounds taken from the positions alone would be too small and culling could drop quads that are
// still in view.
TEST(DetailMeshes, BillboardBoundsReachOverTheQuads)
{
    DetailScene scene;
    MakeDetailScene(scene, 11);
    DetailDatabase& details = scene.Details();
    const Vector3f size = scene.data->GetHeightmap().GetSize();
    Mesh* mesh = details.BuildMesh(0, 0, size, 0, 1.0f);
    ASSERT_NE(mesh, nullptr);
    const size_t count = mesh->GetVertexCount();
    std::vector<Vector3f> positions(count);
    std::vector<Vector4f> corners(count);
    mesh->ExtractVertexArray(positions.data());
    mesh->ExtractTangentArray(corners.data());
    // Starting from the opposite infinities lets the first vertex set both limits without a
    // special case.
    Vector3f lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
    float w = 0, h = 0;
    for (size_t i = 0; i < count; ++i)
    {
        for (int k = 0; k < 3; ++k)
        {
            lo[k] = std::min(lo[k], positions[i][k]);
            hi[k] = std::max(hi[k], positions[i][k]);
        }
        // The sideways offsets go both ways from the middle, so their magnitude counts.
        w = std::max(w, std::fabs(corners[i].x));
        h = std::max(h, corners[i].y);
    }
    const AABB& box = mesh->GetBounds();
    // The same reach is used for x and z, and it is the larger of width and height, so the box
    // must not depend on how the quads are turned.
    const float reach = std::max(w, h);
    EXPECT_NEAR(box.GetExtent().x, (hi.x - lo.x) / 2 + reach, 1e-4f);
    EXPECT_NEAR(box.GetExtent().z, (hi.z - lo.z) / 2 + reach, 1e-4f);
    // Half the height goes into the extent and half into the centre, so the bottom stays put and
    // only the top rises. With positions from y = 2 to 4 and h = 1, the extent is 1.5 and the
    // centre 3.5, which gives a box from 2 to 5.
    EXPECT_NEAR(box.GetExtent().y, (hi.y - lo.y) / 2 + h / 2, 1e-4f);
    EXPECT_NEAR(box.GetCenter().y, (hi.y + lo.y) / 2 + h / 2, 1e-4f);
    DestroySingleObject(mesh);
}

// The renderer over the scene, with the three detail shaders registered or not.
struct ScopedDetailShaders
{
    // Replaces the script mapper with one that knows only the shaders registered here. Passing
    // false leaves out the billboard shader. An instance must be created before the DetailRenderer
    // whose shader lookup it is meant to control.
    explicit ScopedDetailShaders(bool billboard)
    {
        previous = GetManagerFromContext(kScriptMapper);
        mapper = NewObject<ScriptMapper>();
        SetManagerInContext(kScriptMapper, mapper);
        const char* names[3] = {"Hidden/TerrainEngine/Details/BillboardWavingDoublePass", "Hidden/TerrainEngine/Details/Vertexlit",
                                "Hidden/TerrainEngine/Details/WavingDoublePass"};
        // The index into names and shaders is also the render mode, which the tests use to match
        // materials to shaders, so the order of the names must not change.
        for (int i = billboard ? 0 : 1; i < 3; ++i)
        {
            shaders[i] = MakeDetailShader(names[i]);
            mapper->AddBuiltinShader(names[i], shaders[i]->GetInstanceID());
        }
    }
    ~ScopedDetailShaders()
    {
        for (Shader* shader : shaders)
            if (shader != nullptr)
                DestroySingleObject(shader);
        // The previous mapper is put back before this one is destroyed, so the context never holds
        // a pointer to a dead object.
        SetManagerInContext(kScriptMapper, previous);
        DestroySingleObject(mapper);
    }
    Object* previous = nullptr;
    ScriptMapper* mapper = nullptr;
    Shader* shaders[3] = {nullptr, nullptr, nullptr};
};

// A camera at p looking along +z with a wide field of view (the whole 32 x 24 terrain is inside).
Matrix4x4f LookAlongZ(const Vector3f& p)
{
    // Combines projection * flip * translation. The projection looks down negative z, so the flip
    // turns points ahead along positive z into its view: a point 10 units ahead goes from z = 10
    // to z = -10 and lands in front of the camera.
    Matrix4x4f projection, view, clip, flip;
    projection.SetPerspective(170.0f, 1.0f, 0.1f, 1000.0f);
    view.SetTranslate(-p);
    flip.SetScale(Vector3f(1, 1, -1));
    Matrix4x4f flipped;
    MultiplyMatrices4x4(flip, view, flipped);
    MultiplyMatrices4x4(projection, flipped, clip);
    return clip;
}

// Returns the cache keys of one mode, optionally only those the last Cull marked visible. A key is
// y * 2 + x in this scene, so 1 is patch (1, 0) and 3 is patch (1, 1).
std::vector<int> CachedPatches(const DetailRenderer& renderer, int mode, bool visibleOnly)
{
    std::vector<int> keys;
    for (const auto& entry : renderer.GetPatches(mode))
        if (!visibleOnly || entry.second.visible)
            keys.push_back(entry.first);
    return keys;
}

TEST(DetailRenderer, MissingShadersFallBackWithOneError)
{
    DetailScene scene;
    MakeDetailScene(scene, 5);
    {
        // The inner block ends before the second set of shaders is installed, so the real mapper
        // is back in place when the second set saves the previous one.
        ScopedDetailShaders shaders(true);
        StartLog();
        DetailRenderer renderer(scene.data->GetInstanceID(), Vector3f(0, 0, 0));
        EXPECT_EQ(CountLogLines("Unable to find shaders used for the terrain engine"), 0);
        for (int mode = 0; mode < 3; ++mode)
        {
            ASSERT_NE(renderer.GetMaterial(mode), nullptr);
            EXPECT_EQ(renderer.GetMaterial(mode)->GetShader(), shaders.shaders[mode]);
            EXPECT_FLOAT_EQ(renderer.GetMaterial(mode)->GetFloat(Tinctor::FastPropertyName("_Cutoff")), 0.375f);
        }
    }
    ScopedDetailShaders partial(false);
    StartLog();
    DetailRenderer renderer(scene.data->GetInstanceID(), Vector3f(0, 0, 0));
    EXPECT_EQ(CountLogLines("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings."), 1);
    // Without a billboard shader (not even the "Diffuse" stand-in here) billboards leave the
    // picture while the mesh modes still draw.
    renderer.Cull(Vector3f(16, 5, -2), LookAlongZ(Vector3f(16, 5, -2)), 500.0f, 1.0f, true);
    EXPECT_TRUE(renderer.GetPatches(0).empty());
    // The camera stands just before the middle of the terrain's near edge with a view distance of
    // 500, so neither distance nor frustum can hide a patch, and all four must be visible.
    EXPECT_EQ(CachedPatches(renderer, 2, true), (std::vector<int>{0, 1, 2, 3}));
}

TEST(DetailRenderer, TheWindowCacheAndReloads)
{
    DetailScene scene;
    MakeDetailScene(scene, 5);
    ScopedDetailShaders shaders(true);
    // The terrain is placed away from the origin and covers x 100 to 132 and z 50 to 74. The
    // expected patches come out right only if the camera is first moved into terrain space.
    DetailRenderer renderer(scene.data->GetInstanceID(), Vector3f(100, 0, 50));
    // Near the terrain's (100, 50) corner with a short view: the window covers patches around it.
    const Vector3f nearCorner(101, 3, 49);
    renderer.Cull(nearCorner, LookAlongZ(nearCorner), 6.0f, 1.0f, true);
    EXPECT_EQ(renderer.GetFrameCounter(), 1);
    for (int mode = 0; mode < 3; ++mode)
    {
        SCOPED_TRACE(mode);
        // Window: cx = floor(2 * 1 / 32 + 0.5) = 0, ex = ceil(2 * 6 / 32) + 1 = 2: all four patches
        // are visited; only the corner patch is within 6 units and in front.
        EXPECT_EQ(CachedPatches(renderer, mode, false), (std::vector<int>{0, 1, 2, 3}));
        // From local (1, 3, -1) the patches to the right start 15 units away and those behind 13
        // units away, both beyond the view distance of 6. They are cached all the same, because
        // the window is wider than the view.
        EXPECT_EQ(CachedPatches(renderer, mode, true), (std::vector<int>{0}));
    }
    // Far outside: the clamped border window alone is visited; the rest is evicted.
    const Vector3f far(100 + 32 * 5, 3, 50 - 40);
    renderer.Cull(far, LookAlongZ(far), 6.0f, 1.0f, true);
    // In terrain space the camera is at (160, 3, -40), beyond the high x side and before the low z
    // side. Clamping the window to the grid leaves patch (1, 0), the nearest corner.
    EXPECT_EQ(CachedPatches(renderer, 2, false), (std::vector<int>{1}));
    // Being cached does not make a patch visible: this one ends 128 units from the camera in x
    // alone, far beyond the view distance.
    EXPECT_TRUE(CachedPatches(renderer, 2, true).empty());
    // Without collecting, every non-empty patch gets its meshes at once and keeps them.
    renderer.Cull(far, LookAlongZ(far), 6.0f, 1.0f, false);
    EXPECT_EQ(CachedPatches(renderer, 1, false), (std::vector<int>{0, 1, 2, 3}));
    // A second pass without collecting must not evict anything either, however far away the camera
    // is.
    renderer.Cull(far, LookAlongZ(far), 6.0f, 1.0f, false);
    EXPECT_EQ(CachedPatches(renderer, 1, false), (std::vector<int>{0, 1, 2, 3}));
    std::vector<Mesh*> before;
    for (const auto& entry : renderer.GetPatches(2))
        before.push_back(entry.second.mesh);

    // Density is clamped: 1.5 builds what 1 builds.
    renderer.ReloadAllDetails();
    // The cache has to be emptied before trying another density, because patches that are already
    // cached would keep the meshes built with the old one.
    EXPECT_TRUE(renderer.GetPatches(2).empty());
    renderer.Cull(far, LookAlongZ(far), 6.0f, 1.5f, false);
    // A second renderer over the same data, with density 1 from the start, supplies the vertex
    // counts that the clamped 1.5 has to match.
    DetailRenderer reference(scene.data->GetInstanceID(), Vector3f(100, 0, 50));
    reference.Cull(far, LookAlongZ(far), 6.0f, 1.0f, false);
    for (int key = 0; key < 4; ++key)
        EXPECT_EQ(renderer.GetPatches(2).at(key).mesh->GetVertexCount(), reference.GetPatches(2).at(key).mesh->GetVertexCount());
    DetailRenderer none(scene.data->GetInstanceID(), Vector3f(100, 0, 50));
    // A negative density is clamped to 0, which leaves no objects. The patches still get entries,
    // marked empty, so looking them up by key works.
    none.Cull(far, LookAlongZ(far), 6.0f, -1.0f, false);
    for (int key = 0; key < 4; ++key)
        EXPECT_TRUE(none.GetPatches(2).at(key).empty);

    // A dirty patch (1, 1) alone: its entries go, the others are kept and rebuilt only on demand.
    std::vector<Mesh*> kept;
    // The mesh pointers are recorded so that the checks below can tell a mesh that was kept from
    // one that was rebuilt with the same content.
    for (int key = 0; key < 4; ++key)
        kept.push_back(renderer.GetPatches(2).at(key).mesh);
    scene.Details().GetPatches()[3].dirty = true;
    renderer.ReloadDirtyDetails();
    // ReloadDirtyDetails only has to see the flag during its call. The test clears it again so
    // that the Cull below works on a patch no longer marked as changed.
    scene.Details().GetPatches()[3].dirty = false;
    EXPECT_EQ(CachedPatches(renderer, 2, false), (std::vector<int>{0, 1, 2}));
    for (int key = 0; key < 3; ++key)
        EXPECT_EQ(renderer.GetPatches(2).at(key).mesh, kept[size_t(key)]);
    renderer.Cull(far, LookAlongZ(far), 6.0f, 1.0f, false);
    EXPECT_EQ(CachedPatches(renderer, 2, false), (std::vector<int>{0, 1, 2, 3}));
    // After the missing patch has been filled in, patch 0 must still have its original mesh:
    // rebuilding one patch leaves the other cached ones alone.
    EXPECT_EQ(renderer.GetPatches(2).at(0).mesh, kept[0]);
}
}  // namespace
