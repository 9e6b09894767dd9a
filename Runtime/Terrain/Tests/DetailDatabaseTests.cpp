// The detail layers: resolution, reads and writes across patch borders against a plain dense grid,
// clamping, slot removal, dirty patches seen by the users, the zero-resolution and index errors,
// and the load-time repairs.
#include "Terrain/DetailDatabase.h"
#include "Terrain/Tests/TerrainTestSupport.h"

#include <gtest/gtest.h>

#include <random>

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
}  // namespace
