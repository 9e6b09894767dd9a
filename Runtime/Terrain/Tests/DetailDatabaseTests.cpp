// The detail layers: resolution, reads and writes across patch borders against a plain dense grid,
// clamping, slot removal, dirty patches seen by the users, the zero-resolution and index errors,
// and the load-time repairs.
#include "Terrain/DetailDatabase.h"
#include "Foundation/Memory/ScriptSizes.h"
#include "Terrain/Tests/TerrainTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <unistd.h>

using namespace terraintest;

namespace
{
// Records, at each notification, which patches the database has marked dirty.
class DirtyWatcher : public FakeTerrainData
{
public:
    void NotifyUsers(TerrainChangedFlags flags) override
    {
        FakeTerrainData::NotifyUsers(flags);
        std::vector<int> dirty;
        for (int y = 0; y < database->GetPatchCount(); ++y)
            for (int x = 0; x < database->GetPatchCount(); ++x)
                if (database->IsPatchDirty(x, y))
                    dirty.push_back(x + y * database->GetPatchCount());
        dirtyAtNotification.push_back(dirty);
    }
    DetailDatabase* database = nullptr;
    std::vector<std::vector<int>> dirtyAtNotification;
};

TerrainVector<DetailPrototype> Prototypes(int count) { return TerrainVector<DetailPrototype>(static_cast<size_t>(count)); }

TEST(DetailDatabase, NewDatabaseReportsZeroResolutionAndIndexErrors)
{
    FakeTerrainData data;
    DetailDatabase details(&data);
    EXPECT_EQ(details.GetPatchSamples(), 8);
    EXPECT_EQ(details.GetPatchCount(), 0);
    EXPECT_TRUE(details.ArePrototypesDirty());
    StartLog();
    int buffer[4] = {-1, -1, -1, -1};
    EXPECT_EQ(details.GetSupportedLayers(0, 0, 4, 4, buffer), 0);
    int out[4] = {7, 7, 7, 7};
    details.GetLayer(0, 0, 2, 2, 0, out);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(CountLogLines("Terrain has zero detail resolution"), 2);
    const int in[4] = {1, 2, 3, 4};
    details.SetLayer(0, 0, 2, 2, 0, in);  // no prototypes yet: the index error comes first
    EXPECT_EQ(CountLogLines("Detail index out of bounds in DetailDatabase.SetLayers"), 1);
    EXPECT_EQ(CountLogLines("Terrain has zero detail resolution"), 2);
    details.SetDetailPrototypes(Prototypes(1));
    EXPECT_EQ(data.notified, std::vector<int>{kTerrainTreeOrDetailPrototypes});
    details.SetLayer(0, 0, 2, 2, 0, in);
    EXPECT_EQ(CountLogLines("Terrain has zero detail resolution"), 3);
    details.RemoveDetailPrototype(0);
    EXPECT_EQ(CountLogLines("only implemented in editor"), 1);
    EXPECT_EQ(details.GetDetailPrototypes().size(), 1u);

    details.SetDetailResolution(4, 16);
    EXPECT_EQ(details.GetResolution(), 64);
    ASSERT_EQ(details.GetPatches().size(), 16u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_TRUE(details.IsPatchEmpty(x, y));
}

// A grid past the script bounds (patch count, samples per patch) or past what the memory can
// hold is refused before the patches are dropped: the old grid stays.
TEST(DetailDatabase, ResolutionsPastTheBoundsOrTheMemoryKeepTheGrid)
{
    FakeTerrainData data;
    DetailDatabase details(&data);
    ASSERT_TRUE(details.SetDetailResolution(4, 16));
    SetScriptAllocationLimit(1u << 20);
    struct Case
    {
        int patchCount, samples;
        const char* message;
    };
    const Case cases[] = {
        {kMaximumDetailPatchCount + 1, 16, "TerrainData.SetDetailResolution (patch count): 10001 is out of range (0 to 10000)."},
        {INT32_MAX, 16, "TerrainData.SetDetailResolution (patch count): 2147483647 is out of range (0 to 10000)."},
        {4, kMaximumDetailResolutionPerPatch + 1, "TerrainData.SetDetailResolution (resolution per patch): 1001 is out of range (0 to 1000)."},
        // 10000 x 10000 patches in a machine of 1 MiB.
        {kMaximumDetailPatchCount, 16, "TerrainData.SetDetailResolution (patch count): 10000 needs more memory than this machine can give it"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        StartLog();
        EXPECT_FALSE(details.SetDetailResolution(c.patchCount, c.samples));
        EXPECT_EQ(CountLogLines(c.message), 1);
        EXPECT_EQ(details.GetPatchCount(), 4);
        EXPECT_EQ(details.GetPatchSamples(), 16);
        EXPECT_EQ(details.GetPatches().size(), 16u);
    }
    // Negative values still count as 0.
    EXPECT_TRUE(details.SetDetailResolution(-3, -1));
    EXPECT_EQ(details.GetPatchCount(), 0);
    EXPECT_EQ(details.GetPatchSamples(), 0);
    SetScriptAllocationLimit(0);
}

TEST(DetailDatabase, WritesAndReadsAgreeWithAPlainGrid)
{
    FakeTerrainData data;
    DetailDatabase details(&data);
    details.SetDetailPrototypes(Prototypes(3));
    details.SetDetailResolution(4, 8);  // 32 x 32 cells
    const int side = 32;
    std::vector<int> grid[3];
    for (auto& g : grid)
        g.assign(side * side, 0);
    std::mt19937 rng(98);
    for (int step = 0; step < 60; ++step)
    {
        const int layer = static_cast<int>(rng() % 3);
        const int x = static_cast<int>(rng() % side), y = static_cast<int>(rng() % side);
        const int w = 1 + static_cast<int>(rng() % (side - x)), h = 1 + static_cast<int>(rng() % (side - y));
        std::vector<int> values(static_cast<size_t>(w) * h);
        for (int& v : values)
            v = static_cast<int>(rng() % 400) - 100 + (rng() % 3 == 0 ? -1000 : 0);
        if (step % 7 == 0)
            std::fill(values.begin(), values.end(), 0);
        details.SetLayer(x, y, w, h, layer, values.data());
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                grid[layer][(y + j) * side + x + i] = std::clamp(values[static_cast<size_t>(j) * w + i], 0, 255);

        for (int l = 0; l < 3; ++l)
        {
            std::vector<int> read(side * side, 0);
            details.GetLayer(0, 0, side, side, l, read.data());
            ASSERT_EQ(read, grid[l]) << "step " << step << " layer " << l;
        }
        // Each patch holds a slot exactly for the layers with a count in it, and the counts match.
        for (int py = 0; py < 4; ++py)
            for (int px = 0; px < 4; ++px)
            {
                const DetailPatch& patch = details.GetPatch(px, py);
                ASSERT_EQ(patch.numberOfObjects.size(), patch.layerIndices.size() * 64);
                for (int l = 0; l < 3; ++l)
                {
                    bool any = false;
                    for (int cy = 0; cy < 8; ++cy)
                        for (int cx = 0; cx < 8; ++cx)
                            any |= grid[l][(py * 8 + cy) * side + px * 8 + cx] != 0;
                    const bool slot = std::count(patch.layerIndices.begin(), patch.layerIndices.end(), l) == 1;
                    ASSERT_EQ(slot, any) << "patch " << px << "," << py << " layer " << l;
                }
                int layers[3];
                const int count = details.GetSupportedLayers(px * 8, py * 8, 7, 7, layers);
                ASSERT_EQ(count, static_cast<int>(patch.layerIndices.size()));
                for (int k = 1; k < count; ++k)
                    ASSERT_LT(layers[k - 1], layers[k]);
            }
    }
}

TEST(DetailDatabase, ClampsRemovesSlotsAndMarksOnlyChangedPatches)
{
    DirtyWatcher data;
    DetailDatabase details(&data);
    data.database = &details;
    details.SetDetailPrototypes(Prototypes(2));
    details.SetDetailResolution(4, 16);
    data.notified.clear();
    data.dirtyAtNotification.clear();

    const int in[2] = {300, -5};
    details.SetLayer(3, 3, 2, 1, 1, in);
    int out[2] = {0, 0};
    details.GetLayer(3, 3, 2, 1, 1, out);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);
    ASSERT_EQ(data.dirtyAtNotification.size(), 1u);
    EXPECT_EQ(data.dirtyAtNotification[0], std::vector<int>{0});
    EXPECT_EQ(data.notified, std::vector<int>{kTerrainDetailLayer});
    EXPECT_FALSE(details.IsPatchDirty(0, 0));  // reset after the users were told

    // The same values again change nothing: no patch is dirty when the users hear of it.
    details.SetLayer(3, 3, 2, 1, 1, in);
    EXPECT_TRUE(data.dirtyAtNotification[1].empty());

    // A rectangle reaching patch (1, 0) only at its far edge leaves it alone.
    std::vector<int> ones(16 * 16, 1);
    details.SetLayer(0, 16, 16, 16, 0, ones.data());  // patch (0, 1); its window ends where (1, 1) begins
    EXPECT_FALSE(details.IsPatchEmpty(0, 1));
    EXPECT_TRUE(details.IsPatchEmpty(1, 1));
    EXPECT_TRUE(details.IsPatchEmpty(0, 2));
    EXPECT_EQ(data.dirtyAtNotification[2], std::vector<int>{4});

    int layers[2];
    EXPECT_EQ(details.GetSupportedLayers(0, 16, 15, 15, layers), 1);
    EXPECT_EQ(layers[0], 0);
    EXPECT_EQ(details.GetSupportedLayers(0, 0, 40, 40, layers), 2);
    // Zeros over the whole patch remove layer 0's slot there.
    std::vector<int> zeros(16 * 16, 0);
    details.SetLayer(0, 16, 16, 16, 0, zeros.data());
    EXPECT_TRUE(details.IsPatchEmpty(0, 1));
    EXPECT_EQ(details.GetSupportedLayers(0, 16, 15, 15, layers), 0);
    EXPECT_EQ(details.GetSupportedLayers(0, 0, 40, 40, layers), 1);
    EXPECT_EQ(layers[0], 1);

    // A shorter prototype list: slots past it are skipped by the readers.
    details.SetDetailPrototypes(Prototypes(1));
    EXPECT_EQ(details.GetSupportedLayers(0, 0, 64, 64, layers), 0);
}

TEST(DetailDatabase, LoadingRemovesInvalidLayersAndMismatchedPatches)
{
    FakeTerrainData data;
    DetailDatabase details(&data);
    details.SetDetailPrototypes(Prototypes(3));
    details.SetDetailResolution(2, 4);
    // Patches naming layers 5 and 7 (twice) beside valid ones, as a loaded asset may.
    auto fill = [](DetailPatch& patch, std::vector<uint8_t> layers) {
        patch.layerIndices.assign(layers.begin(), layers.end());
        patch.numberOfObjects.clear();
        for (size_t k = 0; k < layers.size(); ++k)
            patch.numberOfObjects.insert(patch.numberOfObjects.end(), 16, static_cast<uint8_t>(10 + layers[k]));
    };
    fill(details.GetPatches()[0], {5, 1});
    fill(details.GetPatches()[1], {7, 2, 5});
    fill(details.GetPatches()[3], {0, 7});
    details.CheckConsistency();
    StartLog();
    details.RemoveInvalidLayers();
    EXPECT_EQ(CountLogLines("Detail removed: invalid detail layer 5"), 1);
    EXPECT_EQ(CountLogLines("Detail removed: invalid detail layer 7"), 1);
    ASSERT_EQ(LogLines().size(), 2u);
    EXPECT_NE(LogLines()[0].find("layer 5"), std::string::npos);  // ascending order
    const DetailPatch& second = details.GetPatch(1, 0);
    ASSERT_EQ(second.layerIndices.size(), 1u);
    EXPECT_EQ(second.layerIndices[0], 2);
    ASSERT_EQ(second.numberOfObjects.size(), 16u);
    EXPECT_EQ(second.numberOfObjects[0], 12);
    EXPECT_EQ(details.GetPatch(1, 1).numberOfObjects[15], 10);

    // Patches not matching the resolution, or counts not matching their slots: emptied with an error.
    struct Case
    {
        const char* name;
        int patches;
        size_t countsOfFirst;
    };
    const Case cases[] = {{"three patches for a 2x2 grid", 3, 16}, {"counts short of their slot", 4, 15}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DetailDatabase loaded(&data);
        loaded.SetDetailResolution(2, 4);
        loaded.GetPatches().resize(static_cast<size_t>(c.patches));
        loaded.GetPatches()[0].layerIndices.assign(1, 0);
        loaded.GetPatches()[0].numberOfObjects.assign(c.countsOfFirst, 1);
        StartLog();
        loaded.CheckConsistency();
        EXPECT_EQ(CountLogLines("Terrain detail data does not match its resolution"), 1);
        EXPECT_TRUE(loaded.GetPatches().empty());
        EXPECT_EQ(loaded.GetPatchCount(), 0);
        int layers[1];
        EXPECT_EQ(loaded.GetSupportedLayers(0, 0, 8, 8, layers), 0);
    }
}

// The scenario of Tests/Data/detail_database_writer.py, built through the database's own calls.
void BuildWriterScenario(DetailDatabase& details, TreeDatabase& trees)
{
    TerrainVector<DetailPrototype> prototypes(3);
    prototypes[0].prototypeTexture = 77;
    DetailPrototype& mesh = prototypes[1];
    mesh.prototype = 55;
    mesh.minWidth = 0.5f, mesh.maxWidth = 1.5f, mesh.minHeight = 0.25f, mesh.maxHeight = 3.0f;
    mesh.noiseSpread = 4.0f, mesh.bendFactor = 0.75f;
    mesh.healthyColor = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    mesh.dryColor = ColorRGBAf(0.5f, 0.6f, 0.7f, 0.8f);
    mesh.lightmapFactor = 0.5f, mesh.renderMode = kDetailMeshLit, mesh.usePrototypeMesh = 1;
    prototypes[2].prototypeTexture = 78;
    prototypes[2].renderMode = kDetailBillboard;
    details.SetDetailPrototypes(prototypes);
    details.SetDetailResolution(2, 2);
    // Patch 0 (cells 0..1 on both axes): layer k holds 4k+1 .. 4k+4, row by row.
    for (int layer = 0; layer < 3; ++layer)
    {
        const int counts[4] = {4 * layer + 1, 4 * layer + 2, 4 * layer + 3, 4 * layer + 4};
        details.SetLayer(0, 0, 2, 2, layer, counts);
    }
    const int patch1[4] = {9, 0, 0, 4};
    details.SetLayer(2, 0, 2, 2, 1, patch1);
    details.GetPatches()[0].bounds = AABB(Vector3f(1, 2, 3), Vector3f(0.5f, 0.25f, 0.125f));
    details.SetWavingGrass(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 0.1f, 0.2f, 0.3f);
    details.GetPreloadTextureAtlasData().assign({77, 78});

    TreeInstance a;
    a.position = Vector3f(0.25f, 0.0f, 0.75f);
    a.heightScale = 1.5f, a.rotation = 0.5f, a.color = ColorRGBA32(255, 128, 64, 255);
    TreeInstance b;
    b.position = Vector3f(0.5f, 0.125f, 0.5f);
    b.widthScale = 2.0f, b.heightScale = 0.5f, b.rotation = 3.0f;
    b.color = ColorRGBA32(1, 2, 3, 4), b.lightmapColor = ColorRGBA32(10, 20, 30, 40);
    b.temporaryDistance = 123.0f;  // the renderer's scratch: never stored
    trees.GetInstances().assign({a, b});
    TreePrototype tree;
    tree.prefab = PPtr<GameObject>::FromInstanceID(99);
    tree.bendFactor = 0.7f;
    trees.GetTreePrototypes().assign({tree});
}

dynamic_array<uint8_t> LoadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(read.begin(), read.end());
    return bytes;
}

TEST(DetailDatabase, StoredFormEqualsTheIndependentWriterInBothByteOrders)
{
    // The random rotations are carried, never made: they reach the stream only by loading.
    const std::string folder = std::string(testing::TempDir()) + "/qorva_detail_writer_" + std::to_string(getpid());
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_TERRAIN_TEST_DATA +
                                "/detail_database_writer.py " + folder + ".le " + folder + ".be";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const dynamic_array<uint8_t> little = LoadFile(folder + ".le");
    const dynamic_array<uint8_t> big = LoadFile(folder + ".be");
    std::remove((folder + ".le").c_str());
    std::remove((folder + ".be").c_str());
    ASSERT_EQ(little.size(), 624u);
    ASSERT_EQ(big.size(), little.size());

    struct Case
    {
        const char* name;
        bool swapped;
    };
    for (const Case c : {Case{"native order", false}, Case{"swapped order", true}})
    {
        SCOPED_TRACE(c.name);
        FakeTerrainData data;
        TreeDatabase trees;
        DetailDatabase loaded(&data, &trees);
        if (c.swapped)
            Read<true>(loaded, big);
        else
            Read(loaded, little);
        loaded.CheckConsistency();
        ASSERT_EQ(loaded.GetPatchCount(), 2);
        EXPECT_EQ(loaded.GetSupportedLayers(0, 0, 4, 4, nullptr), 3);
        int counts[4];
        loaded.GetLayer(2, 0, 2, 2, 1, counts);
        EXPECT_EQ(counts[0], 9);
        EXPECT_EQ(counts[3], 4);
        EXPECT_EQ(loaded.GetDetailPrototypes()[1].prototype, 55);
        EXPECT_EQ(loaded.GetDetailPrototypes()[1].dryColor.b, 0.7f);
        EXPECT_EQ(loaded.GetWavingGrassSpeed(), 0.3f);
        ASSERT_EQ(trees.GetInstances().size(), 2u);
        EXPECT_EQ(trees.GetInstances()[1].lightmapColor, ColorRGBA32(10, 20, 30, 40));
        EXPECT_EQ(trees.GetTreePrototypes()[0].prefab.GetInstanceID(), 99);
        EXPECT_TRUE(loaded.ArePrototypesDirty());
        // Written back, the loaded record is the writer's little-endian bytes.
        const dynamic_array<uint8_t> again = Write(loaded);
        ASSERT_EQ(again.size(), little.size());
        EXPECT_TRUE(std::equal(again.begin(), again.end(), little.begin()));
    }

    // Built through the database's own calls, the record differs from the writer's only by the
    // rotations it has never been given (the count 0 in place of two vectors).
    FakeTerrainData data;
    TreeDatabase trees;
    DetailDatabase built(&data, &trees);
    BuildWriterScenario(built, trees);
    const dynamic_array<uint8_t> written = Write(built);
    ASSERT_EQ(written.size(), little.size() - 24);
    // Patch 0: bounds 24 bytes, 3 layer bytes and one byte of padding, then its 12 counts.
    EXPECT_EQ(written[4 + 24 + 4 + 3], 0);
    int32_t countsCount;
    std::memcpy(&countsCount, &written[4 + 24 + 8], 4);
    EXPECT_EQ(countsCount, 12);
    // From the end: the atlas textures, the tree prototypes, the tree instances, the grass wind.
    const size_t tail = (4 + 2 * 12) + (4 + 16) + (4 + 2 * 36) + (16 + 12);
    const size_t rotationsAt = little.size() - tail - (4 + 24);
    int32_t rotationCount;
    std::memcpy(&rotationCount, &little[rotationsAt], 4);
    ASSERT_EQ(rotationCount, 2);
    EXPECT_TRUE(std::equal(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(rotationsAt), little.begin()));
    std::memcpy(&rotationCount, &written[rotationsAt], 4);
    EXPECT_EQ(rotationCount, 0);
    EXPECT_TRUE(std::equal(written.begin() + static_cast<std::ptrdiff_t>(rotationsAt) + 4, written.end(),
                           little.begin() + static_cast<std::ptrdiff_t>(rotationsAt) + 4 + 24));

    // Without a tree database the stored trees are read past and none are written.
    DetailDatabase alone(&data);
    Read(alone, little);
    EXPECT_EQ(alone.GetPreloadTextureAtlasData().size(), 2u);
    EXPECT_EQ(alone.GetPreloadTextureAtlasData()[1], 78);
    EXPECT_EQ(Write(alone).size(), little.size() - (2 * 36 + 16));  // two empty tree arrays
}
}  // namespace

namespace
{
// A prototype of none of the defaults, with a lightmap factor and render data of its own.
DetailPrototype UnusualPrototype(int seed)
{
    DetailPrototype p;
    p.prototype = 100 + seed;
    p.prototypeTexture = 200 + seed;
    p.healthyColor = ColorRGBAf(0.1f * seed, 0.2f, 0.3f, 0.4f);
    p.dryColor = ColorRGBAf(0.5f, 0.6f * seed, 0.7f, 0.8f);
    p.minWidth = 0.25f + seed;
    p.maxWidth = 3.5f + seed;
    p.minHeight = 0.75f + seed;
    p.maxHeight = 4.5f + seed;
    p.noiseSpread = 0.125f * seed;
    p.bendFactor = 0.0625f * seed;
    p.lightmapFactor = 0.25f * seed;
    p.renderMode = seed % 3;
    p.usePrototypeMesh = seed % 2;
    p.vertices.push_back(Vector3f(1, 2, 3));
    p.triangles.push_back(0);
    return p;
}
}  // namespace

// The scripting form carries every field in the managed order and nothing else: a prototype made
// from it is a fresh record (lightmap factor 1, no render data) with the form's fields; read, made
// again and handed back to the database, every layer's lightmap factor is 1 and the rest unchanged.
TEST(DetailDatabase, PrototypesThroughTheScriptingFormKeepTheirFieldsAndGetTheDefaultLightmapFactor)
{
    const DetailPrototype defaults;
    ASSERT_EQ(defaults.lightmapFactor, 1.0f);
    for (int seed : {1, 2, 3})
    {
        const DetailPrototype native = UnusualPrototype(seed);
        DetailPrototypeScriptingForm form;
        DetailPrototypeToManaged(native, form);
        const std::vector<std::pair<float, float>> pairs = {
            {float(form.prototype), float(native.prototype)}, {float(form.prototypeTexture), float(native.prototypeTexture)},
            {form.healthyColor.r, native.healthyColor.r},     {form.healthyColor.a, native.healthyColor.a},
            {form.dryColor.g, native.dryColor.g},             {form.dryColor.b, native.dryColor.b},
            {form.minWidth, native.minWidth},                 {form.maxWidth, native.maxWidth},
            {form.minHeight, native.minHeight},               {form.maxHeight, native.maxHeight},
            {form.noiseSpread, native.noiseSpread},           {form.bendFactor, native.bendFactor},
            {float(form.renderMode), float(native.renderMode)}, {float(form.usePrototypeMesh), float(native.usePrototypeMesh)}};
        for (size_t i = 0; i < pairs.size(); ++i)
            EXPECT_EQ(pairs[i].first, pairs[i].second) << "seed " << seed << " field " << i;

        DetailPrototype back = UnusualPrototype(seed + 5);  // overwritten whole
        DetailPrototypeFromManaged(form, back);
        EXPECT_EQ(back.lightmapFactor, 1.0f);
        EXPECT_TRUE(back.vertices.empty());
        EXPECT_TRUE(back.triangles.empty());
        DetailPrototypeScriptingForm again;
        DetailPrototypeToManaged(back, again);
        EXPECT_EQ(std::memcmp(&again, &form, sizeof(form)), 0) << "seed " << seed;
    }

    FakeTerrainData data;
    DetailDatabase details(&data);
    TerrainVector<DetailPrototype> stored;
    for (int seed : {1, 2})
        stored.push_back(UnusualPrototype(seed));
    stored[0].prototype = stored[1].prototype = 0;  // no prefab to build render data from
    details.SetDetailPrototypes(stored);
    ASSERT_EQ(details.GetDetailPrototypes()[1].lightmapFactor, 0.5f);
    TerrainVector<DetailPrototype> roundTrip(details.GetDetailPrototypes().size());
    for (size_t i = 0; i < roundTrip.size(); ++i)
    {
        DetailPrototypeScriptingForm form;
        DetailPrototypeToManaged(details.GetDetailPrototypes()[i], form);
        DetailPrototypeFromManaged(form, roundTrip[i]);
    }
    details.SetDetailPrototypes(roundTrip);
    ASSERT_EQ(details.GetDetailPrototypes().size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(details.GetDetailPrototypes()[i].lightmapFactor, 1.0f);
        EXPECT_EQ(details.GetDetailPrototypes()[i].maxHeight, stored[i].maxHeight);
        EXPECT_EQ(details.GetDetailPrototypes()[i].prototypeTexture, stored[i].prototypeTexture);
    }
}
