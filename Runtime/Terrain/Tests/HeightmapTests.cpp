// The height field: sizes and patch layout, height encoding, the Python model's errors, ranges,
// heights and normals on a random field, delayed level-of-detail updates, normals across terrain
// borders, the physics height field, loading repairs and the stored form.
#include "Terrain/Heightmap.h"
#include "Terrain/Tests/TerrainTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

using namespace terraintest;

namespace
{
// GetPrecomputedError answers infinity for a patch whose level of detail is still pending after a
// delayed edit; the delayed-edit test finds the pending patches by comparing with this value.
const float kInfinity = std::numeric_limits<float>::infinity();

// A square heightmap of the given resolution with heights written column by column (x slow).
void FillByFormula(Heightmap& map, float (*formula)(int x, int y))
{
    // The side comes from the map, so SetResolution has to run before this helper.
    const int side = map.GetWidth();
    std::vector<float> values(static_cast<size_t>(side) * side);
    // The block handed to SetHeights has y as its outer index, while the map stores x as the outer
    // one. On a 33-sample map, input y * 33 + x ends up at raw index x * 33 + y.
    for (int x = 0; x < side; ++x)
        for (int y = 0; y < side; ++y)
            values[static_cast<size_t>(y) * side + x] = formula(x, y);
    // With the delay flag false, errors and ranges are up to date on return, so callers can query
    // patches straight away.
    map.SetHeights(0, 0, side, side, values.data(), false);
}

TEST(Heightmap, AdjustedSizesLevelsAndPatchIndices)
{
    // Each pair is a requested size and the side expected for it. Valid sides are 16 * 2^levels +
    // 1 and start at 33, so zero and negative requests give 33 as well. The pairs 50/51 and
    // 560/561 sit on either side of a switch to the next size.
    const int cases[][2] = {{0, 33},    {33, 33},   {50, 33},   {51, 65},   {65, 65},    {68, 65},  {85, 129},
                            {100, 129}, {513, 513}, {560, 513}, {561, 1025}, {-5, 33}};
    for (const auto& c : cases)
        EXPECT_EQ(Heightmap::GetAdjustedSize(c[0]), c[1]) << "size " << c[0];

    Heightmap map;
    map.SetResolution(33);
    EXPECT_EQ(map.GetLevels(), 1);
    EXPECT_EQ(map.GetWidth(), 33);
    EXPECT_EQ(map.GetHeight(), 33);
    // One level means a 2 x 2 grid of finest patches plus the single patch covering the terrain: 4
    // + 1 = 5.
    EXPECT_EQ(map.GetTotalPatchCount(), 5);
    EXPECT_EQ(map.GetRawHeights().size(), 33u * 33u);

    map.SetResolution(129);  // three levels: 64 + 16 + 4 + 1 patches
    EXPECT_EQ(map.GetLevels(), 3);
    EXPECT_EQ(map.GetTotalPatchCount(), 85);
    EXPECT_EQ(map.GetPatchIndex(0, 0, 0), 0);
    EXPECT_EQ(map.GetPatchIndex(7, 7, 0), 63);
    EXPECT_EQ(map.GetPatchIndex(0, 0, 1), 64);
    // An index is the start of the level, plus py times the patches per side, plus px. Level 1
    // starts after the 64 finest patches and is 4 wide, so patch (1, 2) is 64 + 8 + 1 = 73.
    EXPECT_EQ(map.GetPatchIndex(1, 2, 1), 64 + 2 * 4 + 1);
    EXPECT_EQ(map.GetPatchIndex(1, 1, 2), 80 + 3);
    EXPECT_EQ(map.GetPatchIndex(0, 0, 3), 84);
    // A request deeper than the deepest grid is held at 16385 samples a side; a negative one is 0.
    EXPECT_EQ(Heightmap::GetAdjustedSize(1 << 30), 16385);
}

TEST(Heightmap, HeightEncodingAndIndexClamps)
{
    FakeTerrainData data;
    Heightmap map(&data);
    map.SetResolution(33);
    map.SetSize(Vector3f(64.0f, 100.0f, 32.0f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Covers the full range, values outside it on both sides, NaN and huge magnitudes. NaN has to
    // be caught explicitly, because converting it to an integer is undefined.
    const float in[] = {1.0f, -0.2f, 0.5f, 7.0f, nan, 1e30f, -1e30f, 0.25f};
    map.SetHeights(0, 0, 8, 1, in, false);
    // Inputs are clamped to 0..1, multiplied by 32766 and rounded to nearest: 0.25 gives 8191.5
    // and is stored as 8192. NaN is stored as 0.
    const int16_t expected[] = {32766, 0, 16383, 32766, 0, 32766, 0, 8192};
    // The block is 8 wide in x and 1 high in y. As y is the fast index in storage, neighbours in x
    // lie 33 entries apart.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(map.GetRawHeights()[static_cast<size_t>(i) * 33], expected[i]) << "value " << i;
    EXPECT_FLOAT_EQ(map.GetHeight(0, 0), 100.0f);
    EXPECT_FLOAT_EQ(map.GetHeight(-3, -9), 100.0f);  // clamped to (0, 0)
    EXPECT_NEAR(map.GetSize().x, 64.0f, 1e-5f);
    // Scale in x and z is the spacing between samples, so it divides by the 32 intervals, not the
    // 33 samples: 64 / 32 = 2.
    EXPECT_NEAR(map.GetScale().x, 2.0f, 1e-6f);
    EXPECT_NEAR(map.GetScale().z, 1.0f, 1e-6f);

    // Blocks are clipped to the grid: one wholly before or past it writes nothing, one over a corner
    // only the samples inside (the block's own sample for each), and nothing outside the storage is
    // touched. Reads outside take the nearest border sample on each axis.
    const float low[] = {0.75f, 0.75f};
    map.SetHeights(-40, -40, 1, 2, low, false);
    EXPECT_EQ(map.GetRawHeights()[0], 32766);
    const float high[] = {0.125f};
    map.SetHeights(40, 40, 1, 1, high, false);
    EXPECT_EQ(map.GetRawHeights().back(), 0);
    const float before[] = {0.5f, 0.5f, 0.5f, 0.75f};
    // Of the four samples at x and y of -1 and 0, just (0, 0) is on the grid. It takes the block's
    // last value, 0.75, which encodes as 24575; copying from the start of the block would store
    // 0.5 instead.
    map.SetHeights(-1, -1, 2, 2, before, false);
    EXPECT_EQ(map.GetRawHeights()[0], 24575);
    EXPECT_EQ(map.GetRawHeights()[1], 0) << "sample (0, 1) lies outside the block";
    const float past[] = {0.125f, 0.5f, 0.5f, 0.5f};
    // The mirror case at the far corner: the block's first value lands on (32, 32), and 0.125 is
    // stored as 4096. The entry before it in storage is (32, 31), which must keep its 0.
    map.SetHeights(32, 32, 2, 2, past, false);
    EXPECT_EQ(map.GetRawHeights().back(), 4096);
    EXPECT_EQ(map.GetRawHeights()[map.GetRawHeights().size() - 2], 0);
    // Prefilled with -1, a value no height can have, so an entry that GetHeights left unwritten
    // would show.
    float read[4] = {-1, -1, -1, -1};
    // GetHeights answers normalized heights: the expected value is 24575 / 32766, without the
    // factor of 100 that GetHeight applies.
    map.GetHeights(-100, -100, 2, 2, read);
    for (float v : read)
        EXPECT_FLOAT_EQ(v, 24575 / 32766.0f);
    map.GetHeights(32, 32, 2, 2, read);
    for (float v : read)
        EXPECT_FLOAT_EQ(v, 4096 / 32766.0f);

    // Query coordinates are clamped before conversion: NaN and huge values read the borders.
    EXPECT_FLOAT_EQ(map.GetInterpolatedHeight(nan, nan), map.GetHeight(0, 0));
    EXPECT_FLOAT_EQ(map.GetInterpolatedHeight(1e30f, 1e30f), map.GetHeight(32, 32));
    EXPECT_FLOAT_EQ(map.GetInterpolatedHeight(-1e30f, 1.0f), map.GetHeight(0, 32));
    const Vector3f n = map.GetInterpolatedNormal(nan, 1e30f);
    EXPECT_NEAR(Magnitude(n), 1.0f, 1e-5f);
    // The slope must be finite even when one coordinate is huge and the other is NaN.
    EXPECT_TRUE(std::isfinite(map.GetSteepness(-1e30f, nan)));
    // The list is not cleared in this test, so it holds what was sent since the map was made.
    // Every write here was immediate, so the delayed-update flag must not appear.
    for (int flags : data.notified)
        EXPECT_EQ(flags, kTerrainHeightmap);
}

TEST(Heightmap, FlatFieldHasNoErrorAndThinBounds)
{
    Heightmap map;
    map.SetResolution(65);
    map.SetSize(Vector3f(128.0f, 50.0f, 128.0f));
    FillByFormula(map, [](int, int) { return 0.4f; });
    // Level n has 2^(levels - n) patches a side, so this visits 4 x 4, then 2 x 2, then the one
    // patch over the whole 65-sample field.
    for (int level = 0; level <= map.GetLevels(); ++level)
        for (int py = 0; py < (1 << (map.GetLevels() - level)); ++py)
            for (int px = 0; px < (1 << (map.GetLevels() - level)); ++px)
            {
                EXPECT_EQ(map.GetPrecomputedError(px, py, level), 0.0f);
                // Minimum and maximum are equal on a flat field, yet the box keeps a small
                // vertical extent instead of collapsing to zero.
                EXPECT_FLOAT_EQ(map.GetPatchBounds(px, py, level).GetExtent().y, 0.0001f);
            }
    // The whole-map box starts at the origin, so for a side of 128 both its centre and its extent
    // are 64 in x and z.
    const AABB bounds = map.GetBounds();
    EXPECT_FLOAT_EQ(bounds.GetCenter().x, 64.0f);
    EXPECT_FLOAT_EQ(bounds.GetExtent().z, 64.0f);
    EXPECT_NEAR(bounds.GetCenter().y, 13106 * 50.0f / 32766.0f, 1e-4f);  // 0.4 stores 13106
    EXPECT_FLOAT_EQ(map.GetSteepness(0.3f, 0.7f), 0.0f);

    // u = v = 1 answers the last sample exactly.
    const float corner[] = {0.9f};
    // At u = v = 1 the position falls on sample 64, which has no cell beyond it. Raising this one
    // corner shows any blend with a neighbour, and the comparison is exact rather than
    // approximate.
    map.SetHeights(64, 64, 1, 1, corner, false);
    EXPECT_EQ(map.GetInterpolatedHeight(1.0f, 1.0f), map.GetHeight(64, 64));
}

// Holds the Python model's input and answers. Samples are stored integers with x slow and y fast;
// errors and ranges are keyed by patch index, heights and normals by position in points. A rect is
// x, y, width, height, and touched lists under the same key the patches that an edit of that rect
// leaves pending. Ranges are normalized, so tests multiply them by scale.y.
struct ModelField
{
    int levels = 0;
    Vector3f scale;
    std::vector<int> samples;
    std::vector<std::pair<float, float>> points;
    std::map<int, float> errors;
    std::map<int, std::pair<float, float>> ranges;
    std::map<int, float> heights;
    std::map<int, Vector3f> normals;
    std::map<int, std::vector<int>> rects, touched;
};

ModelField RunModel()
{
    // The process id in the name keeps test processes running at the same time from overwriting
    // each other's files.
    const std::string folder = std::string(testing::TempDir()) + "/qorva_heightmap_model_" + std::to_string(getpid());
    const std::string command =
        std::string(QORVA_PYTHON3) + " " + QORVA_TERRAIN_TEST_DATA + "/heightmap_model.py " + folder;
    // EXPECT rather than ASSERT, since gtest's fatal assertions need a function returning void. If
    // the script writes nothing, levels stays 0.
    EXPECT_EQ(std::system(command.c_str()), 0);
    ModelField field;
    std::ifstream in(folder + "/field.txt");
    in >> field.levels >> field.scale.x >> field.scale.y >> field.scale.z;
    // The sample count is not in the file but follows from the levels: 2 levels give 4 * 16 + 1 =
    // 65 a side, 4225 samples.
    const int side = (1 << field.levels) * 16 + 1;
    field.samples.resize(static_cast<size_t>(side) * side);
    for (int& s : field.samples)
        in >> s;
    int count = 0;
    in >> count;
    field.points.resize(static_cast<size_t>(count));
    for (auto& p : field.points)
        in >> p.first >> p.second;
    std::ifstream expected(folder + "/expected.txt");
    std::string line;
    // Each line is a kind, an index and then values. Parsing line by line lets the rect and
    // touched lists vary in length, since they end with their line.
    while (std::getline(expected, line))
    {
        std::istringstream words(line);
        std::string kind;
        int index = 0;
        words >> kind >> index;
        if (kind == "error")
            words >> field.errors[index];
        else if (kind == "range")
            words >> field.ranges[index].first >> field.ranges[index].second;
        else if (kind == "height")
            words >> field.heights[index];
        else if (kind == "normal")
            words >> field.normals[index].x >> field.normals[index].y >> field.normals[index].z;
        else
        {
            // Whatever is not one of the kinds above or a rect goes into touched, so a new kind in
            // the script needs its own branch before this one.
            std::vector<int>& list = kind == "rect" ? field.rects[index] : field.touched[index];
            int value;
            while (words >> value)
                list.push_back(value);
        }
    }
    // Both files go first because rmdir removes an empty folder and nothing else.
    std::remove((folder + "/field.txt").c_str());
    std::remove((folder + "/expected.txt").c_str());
    rmdir(folder.c_str());
    return field;
}

// The model's samples, stored through SetHeights in the storage layout (x slow, y fast).
void LoadModel(Heightmap& map, const ModelField& field, bool delayLOD)
{
    const int side = map.GetWidth();
    // The map must already have the model's side, because the loops run over the map's width and
    // index the model's samples with it.
    std::vector<float> values(field.samples.size());
    for (int x = 0; x < side; ++x)
        for (int y = 0; y < side; ++y)
            values[static_cast<size_t>(y) * side + x] = field.samples[static_cast<size_t>(x) * side + y] / 32766.0f;
    // SetHeights multiplies by 32766 again and rounds, which brings back the model's integers, so
    // the division above loses nothing.
    map.SetHeights(0, 0, side, side, values.data(), delayLOD);
}

// The Python model runs once for the whole suite and its result is shared. The tests take it by
// const reference, so neither can change what the other sees, whatever their order.
class HeightmapModel : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_Field = new ModelField(RunModel()); }
    static void TearDownTestSuite()
    {
        delete s_Field;
        s_Field = nullptr;
    }
    static ModelField* s_Field;
};
ModelField* HeightmapModel::s_Field = nullptr;

TEST_F(HeightmapModel, ErrorsRangesHeightsAndNormalsMatchTheIndependentModel)
{
    const ModelField& field = *s_Field;
    // The patch loops below are written for two levels and a 65-sample side, so any other model
    // stops the test here.
    ASSERT_EQ(field.levels, 2);
    Heightmap map;
    map.SetResolution(65);
    // The model gives the spacing per sample in x and z but the full height in y, so just the
    // horizontal axes are multiplied by the 64 intervals.
    map.SetSize(Vector3f(field.scale.x * 64, field.scale.y, field.scale.z * 64));
    LoadModel(map, field, false);
    // The stored integers must match exactly before anything derived from them is compared;
    // otherwise one wrong sample would surface as many unrelated mismatches.
    for (size_t i = 0; i < field.samples.size(); ++i)
        ASSERT_EQ(map.GetRawHeights()[i], field.samples[i]) << "sample " << i;

    ASSERT_EQ(field.errors.size(), static_cast<size_t>(map.GetTotalPatchCount()));
    int nonZero = 0;
    for (int level = 0; level <= 2; ++level)
        for (int py = 0; py < (1 << (2 - level)); ++py)
            for (int px = 0; px < (1 << (2 - level)); ++px)
            {
                const int index = map.GetPatchIndex(px, py, level);
                SCOPED_TRACE("patch " + std::to_string(index));
                EXPECT_NEAR(map.GetPrecomputedError(px, py, level), field.errors.at(index), 2e-3f);
                // Guards against a field so smooth that the comparison would pass on near-zero
                // errors. The expected 5 are the four patches of level 1 plus the one of level 2.
                nonZero += field.errors.at(index) > 1.0f;
                const AABB bounds = map.GetPatchBounds(px, py, level);
                EXPECT_NEAR(bounds.GetMin().y, field.ranges.at(index).first * field.scale.y, 1e-3f);
                EXPECT_NEAR(bounds.GetMax().y, field.ranges.at(index).second * field.scale.y, 1e-3f);
            }
    EXPECT_EQ(nonZero, 5);  // every coarse patch of the rough field has a real error

    for (size_t k = 0; k < field.points.size(); ++k)
    {
        SCOPED_TRACE("point " + std::to_string(k));
        const float u = field.points[k].first, v = field.points[k].second;
        EXPECT_NEAR(map.GetInterpolatedHeight(u, v), field.heights.at(static_cast<int>(k)), 2e-3f);
        const Vector3f n = map.GetInterpolatedNormal(u, v);
        const Vector3f m = field.normals.at(static_cast<int>(k));
        EXPECT_NEAR(n.x, m.x, 1e-4f);
        EXPECT_NEAR(n.y, m.y, 1e-4f);
        EXPECT_NEAR(n.z, m.z, 1e-4f);
        // Steepness is the angle in degrees between the normal and straight up. The tolerance is
        // wider than for the normals because acos magnifies small differences when its argument is
        // near 1.
        EXPECT_NEAR(map.GetSteepness(u, v), std::acos(m.y) * 180.0 / M_PI, 2e-2);
    }
}

TEST_F(HeightmapModel, DelayedEditsLeaveExactlyTheTouchedPatchesPending)
{
    const ModelField& field = *s_Field;
    FakeTerrainData data;
    Heightmap map(&data);
    map.SetResolution(65);
    map.SetSize(Vector3f(field.scale.x * 64, field.scale.y, field.scale.z * 64));
    LoadModel(map, field, false);
    dynamic_array<int32_t> recomputed(kMemTerrain);
    // An immediate load leaves nothing pending. This baseline ensures that the lists below hold
    // patches from their own rectangle alone.
    map.RecomputeInvalidPatches(recomputed);
    EXPECT_TRUE(recomputed.empty());

    ASSERT_EQ(field.rects.size(), 5u);
    for (const auto& [index, rect] : field.rects)
    {
        SCOPED_TRACE("rectangle " + std::to_string(index));
        ASSERT_EQ(rect.size(), 4u);
        const int x = rect[0], y = rect[1], w = rect[2], h = rect[3];
        // Write the model's own values back: the heights stay, only the level of detail is pending.
        std::vector<float> values(static_cast<size_t>(w) * h);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                values[static_cast<size_t>(j) * w + i] = field.samples[static_cast<size_t>(x + i) * 65 + (y + j)] / 32766.0f;
        // Cleared for each rectangle so that the check sees exactly one notification, the delayed
        // one, and nothing from the load or earlier rounds.
        data.notified.clear();
        map.SetHeights(x, y, w, h, values.data(), true);
        EXPECT_EQ(data.notified, std::vector<int>{kTerrainDelayedHeightmapUpdate});
        // The loops go by level, then py, then px, which is ascending index order. The model's
        // touched list must be in that order too, since whole vectors are compared.
        std::vector<int> pending;
        for (int level = 0; level <= 2; ++level)
            for (int py = 0; py < (1 << (2 - level)); ++py)
                for (int px = 0; px < (1 << (2 - level)); ++px)
                    if (map.GetPrecomputedError(px, py, level) == kInfinity)
                        pending.push_back(map.GetPatchIndex(px, py, level));
        EXPECT_EQ(pending, field.touched.at(index));
        // The same array is passed each round without clearing, so the call has to replace its
        // contents, not append. It also makes the patches current again for the next rectangle.
        map.RecomputeInvalidPatches(recomputed);
        EXPECT_EQ(std::vector<int>(recomputed.begin(), recomputed.end()), field.touched.at(index));
        for (int p : field.touched.at(index))
        {
            // Turns an index back into patch coordinates: 16 finest patches, then 4, then 1. Index
            // 18 is level 1, offset 2 in a grid 2 wide, so px = 0 and py = 1. As the heights did
            // not change, the model's original errors must come back.
            const int level = p < 16 ? 0 : (p < 20 ? 1 : 2);
            const int first = level == 0 ? 0 : (level == 1 ? 16 : 20);
            const int per = 1 << (2 - level);
            EXPECT_NEAR(map.GetPrecomputedError((p - first) % per, (p - first) / per, level), field.errors.at(p), 2e-3f);
        }
    }
}

// Varies in both x and y, so border normals have a slope along the border as well as across it.
float BorderRidge(int x, int y) { return 0.3f + 0.2f * std::sin(x * 0.4f) + 0.1f * std::cos(y * 0.3f + x * 0.1f); }

TEST(Heightmap, NeighbouringTerrainsShareBorderNormals)
{
    // Two 33-sample terrains side by side along x: the right one starts where the left one ends.
    Heightmap left, right;
    left.SetResolution(33);
    right.SetResolution(33);
    left.SetSize(Vector3f(32, 40, 32));
    right.SetSize(Vector3f(32, 40, 32));
    FillByFormula(left, [](int x, int y) { return BorderRidge(x, y); });
    // The shift by 32 makes the right terrain's column 0 equal the left one's column 32, the
    // shared border.
    FillByFormula(right, [](int x, int y) { return BorderRidge(x + 32, y); });
    TerrainNeighborLinks leftLinks, rightLinks;
    leftLinks.heightmap = &left;
    rightLinks.heightmap = &right;
    // Both directions are linked: each side needs the other's samples to take the slope across the
    // border.
    leftLinks.neighbors[TerrainNeighborLinks::kPlusX] = &rightLinks;
    rightLinks.neighbors[TerrainNeighborLinks::kMinusX] = &leftLinks;

    // A patch has 17 x 17 = 289 vertices, with the column along x as the outer index. Patch (1, 0)
    // of the left terrain covers columns 16 to 32, and patch (0, 0) of the right one columns 0 to
    // 16.
    Vector3f leftPositions[289], leftNormals[289], rightPositions[289], rightNormals[289];
    Vector2f leftUVs[289], rightUVs[289];
    left.FillPatchVerticesNormalsAndUVs(leftPositions, sizeof(Vector3f), leftNormals, sizeof(Vector3f), leftUVs,
                                        sizeof(Vector2f), 1, 0, 0, &leftLinks);
    right.FillPatchVerticesNormalsAndUVs(rightPositions, sizeof(Vector3f), rightNormals, sizeof(Vector3f), rightUVs,
                                         sizeof(Vector2f), 0, 0, 0, &rightLinks);
    Vector3f unlinked[289], unlinkedPositions[289];
    Vector2f unlinkedUVs[289];
    left.FillPatchVerticesNormalsAndUVs(unlinkedPositions, sizeof(Vector3f), unlinked, sizeof(Vector3f), unlinkedUVs,
                                        sizeof(Vector2f), 1, 0, 0, nullptr);
    int differ = 0;
    for (int j = 0; j < 17; ++j)
    {
        const Vector3f a = leftNormals[16 * 17 + j];  // last column of the left terrain
        const Vector3f b = rightNormals[0 * 17 + j];  // first column of the right one
        // Compared exactly, because even a tiny difference between the two sides could show as a
        // lighting seam.
        EXPECT_EQ(a.x, b.x) << j;
        EXPECT_EQ(a.y, b.y) << j;
        EXPECT_EQ(a.z, b.z) << j;
        differ += std::fabs(unlinked[16 * 17 + j].x - a.x) > 1e-3f;
    }
    EXPECT_GT(differ, 8);  // without the link the border normals are clamped, and differ
    // UVs span the whole terrain, not the patch: column 32 of 32 gives 1, and row 16 of 32 gives
    // 0.5.
    EXPECT_FLOAT_EQ(leftUVs[16 * 17 + 16].x, 1.0f);
    EXPECT_FLOAT_EQ(leftUVs[16 * 17 + 16].y, 0.5f);
    EXPECT_FLOAT_EQ(leftPositions[16 * 17 + 3].x, 32.0f);
    EXPECT_FLOAT_EQ(leftPositions[16 * 17 + 3].z, 3.0f);
    EXPECT_FLOAT_EQ(leftPositions[16 * 17 + 3].y, left.GetHeight(32, 3));
}

TEST(Heightmap, PhysicsHeightFieldDescriptionsAndUpdates)
{
    FakePhysics physics;
    ScopedPhysics installed(&physics);
    FakeTerrainData data;
    Heightmap map(&data);
    FakeCollider collider;
    map.AddTerrainCollider(collider);
    map.SetResolution(33);
    EXPECT_TRUE(physics.created.empty());  // nothing made before it is asked for
    map.SetThickness(2.5f);
    // Each step of the formula is about 16 stored units and the maximum is 1088 / 2000, so nothing
    // clamps and every sample differs. A swapped axis or a shifted copy would therefore show.
    FillByFormula(map, [](int x, int y) { return (x * 33 + y) / 2000.0f; });
    ASSERT_NE(map.GetPhysicsShape(), nullptr);
    ASSERT_EQ(physics.created.size(), 1u);
    const FakePhysics::Created& first = physics.created[0];
    EXPECT_EQ(first.description.rows, 33);
    EXPECT_EQ(first.description.columns, 33);
    EXPECT_EQ(first.description.format, 1);
    EXPECT_EQ(first.description.sampleStride, 4);
    // The thickness is handed to the back end negated.
    EXPECT_EQ(first.description.thickness, -2.5f);
    EXPECT_EQ(first.description.convexEdgeThreshold, 4.0f);
    EXPECT_EQ(first.description.flags, 0);
    // Each physics sample is the stored height with bit 0x800000 set, in the same order as the raw
    // heights. Heights stay below 2^15, so adding the bit equals or-ing it.
    for (size_t i = 0; i < first.samples.size(); ++i)
        ASSERT_EQ(first.samples[i], 0x800000u + static_cast<uint32_t>(map.GetRawHeights()[i])) << i;
    // The fake's shape is the address of its own list. Asking a second time returns the existing
    // field and creates nothing.
    EXPECT_EQ(map.GetPhysicsShape(), &physics.created);
    EXPECT_EQ(physics.created.size(), 1u);

    // A thickness change rebuilds the field and tells the colliders, with a null argument.
    const int before = collider.rebuilt;
    data.notified.clear();
    // Setting the thickness it already has must neither rebuild the field nor notify.
    map.SetThickness(2.5f);
    EXPECT_EQ(physics.created.size(), 1u);
    EXPECT_TRUE(data.notified.empty());
    map.SetThickness(0.5f);
    ASSERT_EQ(physics.created.size(), 2u);
    EXPECT_EQ(physics.released.size(), 1u);
    EXPECT_EQ(physics.created[1].description.thickness, -0.5f);
    EXPECT_EQ(collider.rebuilt, before + 1);
    EXPECT_EQ(collider.lastArgument, nullptr);
    EXPECT_EQ(data.notified, std::vector<int>{kTerrainHeightmap});

    // An edit goes to the back end's block update, rows along x, with the tessellation bit.
    struct Modified
    {
        int column, row;
        TerrainHeightFieldDescription description;
        std::vector<uint32_t> samples;
    };
    // Static so that the lambda below can reach it without a capture. It is cleared next because a
    // static outlives a single run of the test.
    static std::vector<Modified> modified;
    modified.clear();
    SetTerrainHeightFieldSampleModifier([](void*, int column, int row, const TerrainHeightFieldDescription& d) {
        const uint32_t* s = static_cast<const uint32_t*>(d.samples);
        // The samples are copied during the call, so the checks below do not depend on the
        // description's pointer staying valid afterwards.
        modified.push_back({column, row, d, std::vector<uint32_t>(s, s + d.rows * d.columns)});
        // True reports the block as handled, which is why the number of created fields is still 2
        // further down.
        return true;
    });
    const float block[] = {0.0f, 0.5f, 1.0f, 0.25f, 0.75f, 0.125f};  // 3 wide (x), 2 high (y)
    map.SetHeights(4, 7, 3, 2, block, false);
    SetTerrainHeightFieldSampleModifier(nullptr);
    ASSERT_EQ(modified.size(), 1u);
    // The axes swap for the back end: its column is the map's y (7) and its row is x (4). Likewise
    // the 3 x 2 block arrives as 3 rows of 2 columns.
    EXPECT_EQ(modified[0].column, 7);
    EXPECT_EQ(modified[0].row, 4);
    EXPECT_EQ(modified[0].description.rows, 3);
    EXPECT_EQ(modified[0].description.columns, 2);
    EXPECT_EQ(modified[0].description.thickness, -0.5f);
    // Listed in the transposed order: entry 1 is (i, j) = (0, 1), taken from block[3] = 0.25 and
    // encoded as 8192, and entry 2 is (1, 0), from block[1] = 0.5, encoded as 16383.
    const uint32_t expected[] = {0x800000u | 0, 0x800000u | 8192, 0x800000u | 16383, 0x800000u | 24575, 0x800000u | 32766,
                                 0x800000u | 4096};
    // Sample [i x height + j] holds input (i, j) = block[j x 3 + i].
    EXPECT_EQ(modified[0].samples, std::vector<uint32_t>({expected[0], expected[1], expected[2], expected[3],
                                                          expected[4], expected[5]}));
    EXPECT_EQ(collider.rebuilt, before + 2);
    EXPECT_EQ(physics.created.size(), 2u);

    // Without a block update the whole field is rebuilt from the new samples.
    map.SetHeights(0, 0, 1, 1, block + 2, false);
    ASSERT_EQ(physics.created.size(), 3u);
    EXPECT_EQ(physics.created[2].samples[0], 0x800000u | 32766u);

    // A resolution change rebuilds at the new size.
    map.SetResolution(65);
    // Once a field exists, SetResolution rebuilds it at once. The first SetResolution in this test
    // made none, as no shape had been asked for yet.
    ASSERT_EQ(physics.created.size(), 4u);
    EXPECT_EQ(physics.created[3].description.rows, 65);
    EXPECT_EQ(physics.created[3].description.columns, 65);
}

TEST(Heightmap, WithoutPhysicsNoHeightFieldIsMade)
{
    ScopedPhysics none(nullptr);
    Heightmap map;
    map.SetResolution(33);
    // Waking after a load must also get by without a physics back end.
    map.AwakeFromLoad();
    EXPECT_EQ(map.GetPhysicsShape(), nullptr);
}

TEST(Heightmap, StoredFormOrderAndRoundTrip)
{
    Heightmap map;
    map.SetResolution(33);
    map.SetSize(Vector3f(10, 20, 30));
    map.SetThickness(3.0f);
    FillByFormula(map, [](int x, int y) { return (x + 2 * y) / 100.0f; });
    const dynamic_array<uint8_t> bytes = Write(map);
    // count, 1089 x int16 (2178 bytes, aligned to 2180), errors, ranges, then width, height,
    // thickness, levels and the scale.
    const size_t heights = 4 + 2180;
    const size_t errors = heights + 4 + 5 * 4;
    const size_t ranges = errors + 4 + 10 * 4;
    ASSERT_EQ(bytes.size(), ranges + 4 * 4 + 12);
    auto int32At = [&](size_t at) { int32_t v; std::memcpy(&v, &bytes[at], 4); return v; };
    auto floatAt = [&](size_t at) { float v; std::memcpy(&v, &bytes[at], 4); return v; };
    EXPECT_EQ(int32At(0), 1089);
    EXPECT_EQ(int32At(heights), 5);
    EXPECT_EQ(int32At(errors), 10);
    EXPECT_EQ(int32At(ranges), 33);
    EXPECT_EQ(int32At(ranges + 4), 33);
    EXPECT_EQ(floatAt(ranges + 8), 3.0f);
    EXPECT_EQ(int32At(ranges + 12), 1);
    // The stored scale is sample spacing in x but full height in y: 10 / 32 and 20.
    EXPECT_FLOAT_EQ(floatAt(ranges + 16), 10.0f / 32);
    EXPECT_FLOAT_EQ(floatAt(ranges + 20), 20.0f);

    Heightmap copy;
    Read(copy, bytes);
    // On sound data the check must change nothing, as the comparisons after it show.
    copy.CheckConsistency();
    EXPECT_EQ(copy.GetLevels(), 1);
    EXPECT_EQ(copy.GetThickness(), 3.0f);
    ASSERT_EQ(copy.GetRawHeights().size(), map.GetRawHeights().size());
    EXPECT_TRUE(std::equal(copy.GetRawHeights().begin(), copy.GetRawHeights().end(), map.GetRawHeights().begin()));
    EXPECT_EQ(copy.GetPrecomputedError(0, 0, 1), map.GetPrecomputedError(0, 0, 1));
    EXPECT_EQ(copy.GetInterpolatedHeight(0.3f, 0.6f), map.GetInterpolatedHeight(0.3f, 0.6f));
}

TEST(Heightmap, LoadingRepairsBadSizesAndLevels)
{
    Heightmap source;
    source.SetResolution(33);
    FillByFormula(source, [](int x, int y) { return (x * y) / 1024.0f; });
    const dynamic_array<uint8_t> good = Write(source);
    // The stream ends with the levels (4 bytes) and the scale (12 bytes), so the levels sit 16
    // bytes before the end.
    const size_t levelsAt = good.size() - 16;

    struct Case
    {
        const char* name;
        int32_t levels;
        bool dropRanges;
        bool reportsError;
        int side;
    };
    // A level count outside the valid range is reported and falls back to a 33-sample side. Two
    // levels are valid but need 65 * 65 = 4225 samples where 1089 are stored, so the side follows
    // the levels without an error. In the last case just the derived ranges are gone.
    const Case cases[] = {
        {"negative levels", -1, false, true, 33},
        {"levels past the deepest grid", 11, false, true, 33},
        {"levels that overflow the sample count", 30, false, true, 33},
        {"levels one more than stored: samples zeroed", 2, false, false, 65},
        {"ranges missing: recomputed", 1, true, false, 33},
    };
    FakeTerrainData data;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<uint8_t> bytes(good, kMemTempAlloc);
        // Patched before any bytes are cut, because levelsAt was measured on the full stream and
        // would point too far after the erase below.
        std::memcpy(&bytes[levelsAt], &c.levels, 4);
        if (c.dropRanges)
        {
            // Rewrite the range count as 0 and cut its 10 floats.
            const size_t rangesAt = 4 + 2180 + 4 + 20;
            const int32_t zero = 0;
            std::memcpy(&bytes[rangesAt], &zero, 4);
            // The 10 floats take 40 bytes, from just after the count at +4 up to +44. What follows
            // moves up, as it would in a stream with an empty array.
            bytes.erase(bytes.begin() + rangesAt + 4, bytes.begin() + rangesAt + 44);
        }
        // Logging starts before Read so that a message from either the read or the check is
        // counted.
        StartLog();
        Heightmap map(&data);
        Read(map, bytes);
        map.CheckConsistency();
        EXPECT_EQ(CountLogLines("invalid number of levels"), c.reportsError ? 1 : 0);
        EXPECT_EQ(map.GetWidth(), c.side);
        EXPECT_EQ(map.GetHeight(), c.side);
        ASSERT_EQ(map.GetRawHeights().size(), static_cast<size_t>(c.side) * c.side);
        // Heights are discarded both when the level count was invalid and when the sample count
        // does not fit the side; only the missing-ranges case keeps them.
        const bool zeroed = c.side != 33 || c.reportsError;
        // Entry 680 is sample (20, 20) of the source, 400 / 1024, stored as 12799, so a kept
        // height cannot be mistaken for a zeroed one.
        EXPECT_EQ(map.GetRawHeights()[33 * 20 + 20], zeroed ? 0 : source.GetRawHeights()[33 * 20 + 20]);
        EXPECT_EQ(map.GetPatchBounds(0, 0, map.GetLevels()).GetCenter().y,
                  zeroed ? 0.0f : source.GetPatchBounds(0, 0, 1).GetCenter().y);
        EXPECT_EQ(map.GetPrecomputedError(0, 0, map.GetLevels()), zeroed ? 0.0f : source.GetPrecomputedError(0, 0, 1));
    }
}
}  // namespace

// The sanitizer trees skip the test below: its child is not built there.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace
{
// The process's mapped bytes now (the address space that RLIMIT_AS counts).
size_t MappedBytes()
{
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    // The first number in statm is the total program size in pages, hence the multiplication by
    // the page size.
    statm >> pages;
    return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// In a child whose address space holds the new grid and its description but not the kit's copy of
// the samples: without the check, the kit's allocation that cannot fail ends it.
[[noreturn]] void GrowPastTheKitsRoom()
{
    // Must run in a child process: the address-space limit set below stays in force until the
    // process ends.
    FakePhysics physics;
    ScopedPhysics installed(&physics);
    FakeTerrainData data;
    Heightmap map(&data);
    map.SetResolution(33);
    // Shows that a small field can be made before the limit is set, so the later refusal comes
    // from the missing room and not from a setup that never works.
    const bool first = map.GetPhysicsShape() != nullptr && physics.created.size() == 1;
    const size_t samples = 4097u * 4097u;
    // heights (2 bytes a sample) and the description (4 bytes) fit; the kit's 4 bytes do not.
    const rlim_t limit = MappedBytes() + samples * 6 + (24u << 20);
    const rlimit capped = {limit, limit};
    setrlimit(RLIMIT_AS, &capped);
    StartLog();
    map.SetResolution(4097);
    // The terrain itself does grow to 4097. Just the physics side is refused: no second field is
    // created, and the old 33-sample one is not offered as the shape.
    const bool refused = map.GetWidth() == 4097 && physics.created.size() == 1 && map.GetPhysicsShape() == nullptr &&
                         CountLogLines("Insufficient memory for allocating terrain physics data of 67141636 bytes") >= 1;
    // _exit ends the child without running exit handlers or static destructors, which might need
    // memory under the limit. Code 3 tells a failed check apart from success.
    _exit(first && refused ? 0 : 3);
}
}  // namespace
#endif

TEST(Heightmap, AFieldTheKitHasNoRoomToStoreIsRefusedWithTheErrorAndNothingDies)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' own mappings leave no address-space limit to set";
#else
    // The child must exit by itself with code 0, so an abort or a signal from a failed allocation
    // fails the test. The empty pattern accepts any output on stderr.
    EXPECT_EXIT(GrowPastTheKitsRoom(), ::testing::ExitedWithCode(0), "");
#endif
}
