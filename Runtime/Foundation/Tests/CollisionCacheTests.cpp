/*
 * Checks a cache that stores four floats and two integers per grid cell and direction face. A
 * position is divided by the cell size and rounded down, the resulting cell is hashed, and the
 * face index is mixed into the hash to form the key that Insert and Lookup share. The tests first
 * pin the face and key calculations, then use the cache itself to show which inputs meet in one
 * entry. Two key values are reserved for the map's own use, and inputs that produce them are
 * refused.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "Foundation/Hashes/MurmurHash.h"
#include "Foundation/Utilities/CollisionCache.h"

namespace
{
struct Vec
{
    float v[3];
};

const float kValues[4] = {1.5f, -2.0f, 0.25f, 8.0f};

bool LookupValues(const CollisionCache& cache, Vec p, Vec d, float cell, float out[4], int32_t& a, int32_t& b)
{
    return cache.Lookup(p.v, d.v, out, a, b, cell);
}
} // namespace

TEST(CollisionCache, FaceIndexByLargestComponentWithXBeforeYBeforeZ)
{
    struct Case
    {
        Vec direction;
        // Even faces are positive and odd ones negative: 0 and 1 for x, 2 and 3 for y, 4 and 5 for
        // z. On a tie the earlier axis wins, so (0.5, 1, -1) gives 2. The zero vector ties on x,
        // and since its x is not above zero it gives 1.
        int face;
    } const cases[] = {
        {{{1, 0, 0}}, 0},    {{{-1, 0, 0}}, 1},   {{{0, 2, 0}}, 2},   {{{0, -2, 0}}, 3},
        {{{0, 0, 3}}, 4},    {{{0, 0, -3}}, 5},   {{{1, -1, 0}}, 0},  {{{-1, 1, 0}}, 1},
        {{{0.5f, 1, -1}}, 2}, {{{0.5f, -1, 1}}, 3}, {{{1, 1, 1}}, 0},   {{{0, 0, 0}}, 1},
        {{{0.1f, 0.2f, 0.3f}}, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CollisionCache::FaceIndex(c.direction.v), c.face)
            << c.direction.v[0] << "," << c.direction.v[1] << "," << c.direction.v[2];
}

TEST(CollisionCache, KeyIsTheMurmurHashOfTheCellXorTheFace)
{
    const Vec p = {{2.5f, -9.0f, 7.25f}};
    const Vec d = {{0, 0, -1}};
    // Cells are four times as tall as they are wide, hence 2.0 for y. The cell is (5, -5, 14):
    // -4.5 rounds down to -5 and 14.5 to 14. The direction points along negative z, which gives
    // the 5 in the XOR.
    const float cell[3] = {std::floor(2.5f / 0.5f), std::floor(-9.0f / 2.0f), std::floor(7.25f / 0.5f)};
    EXPECT_EQ(CollisionCache::ComputeKey(p.v, d.v, 0.5f), MurmurHash64A(cell, 12, 0xdeadbeef186726feULL) ^ 5u);

    // The empty key is that of the farthest cell at cell size 1. No XOR appears, as face 0 would
    // change nothing.
    const float top[3] = {FLT_MAX, FLT_MAX / 4, FLT_MAX};
    EXPECT_EQ(CollisionCache::EmptyKey(), MurmurHash64A(top, 12, 0xdeadbeef186726feULL));
    EXPECT_NE(CollisionCache::DeletedKey(), CollisionCache::EmptyKey());
    // The deleted key is not the key of the origin cell, whatever the direction.
    const Vec origin = {{0, 0, 0}};
    for (Vec dir : {Vec{{1, 0, 0}}, Vec{{-1, 0, 0}}, Vec{{0, 1, 0}}, Vec{{0, 0, -1}}})
        EXPECT_NE(CollisionCache::ComputeKey(origin.v, dir.v, 1.0f), CollisionCache::DeletedKey());
}

TEST(CollisionCache, CellsAndDirectionsShareOrSeparateEntries)
{
    CollisionCache cache;
    EXPECT_EQ(cache.GetMap().bucket_count(), 32u);
    const Vec right = {{1, 0, 0}};
    ASSERT_TRUE(cache.Insert(Vec{{0.1f, 0.0f, 0.2f}}.v, right.v, kValues, 7, 9, 1.0f));

    float out[4];
    int32_t a = 0, b = 0;
    // Same cell (cells are 1 wide and 4 tall here), same face: the same entry.
    ASSERT_TRUE(LookupValues(cache, Vec{{0.9f, 3.9f, 0.8f}}, Vec{{2, 1, -1}}, 1.0f, out, a, b));
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 9);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], kValues[i]);

    struct Case
    {
        Vec position;
        Vec direction;
        bool found;
    } const cases[] = {
        {{{0.5f, 0.0f, 0.5f}}, {{-1, 0, 0}}, false}, // opposite face
        {{{0.5f, 4.0f, 0.5f}}, {{1, 0, 0}}, false},  // the next cell up
        {{{1.0f, 0.0f, 0.5f}}, {{1, 0, 0}}, false},  // the next cell along x
        {{{-0.1f, 0.0f, 0.5f}}, {{1, 0, 0}}, false}, // rounded down, not toward zero
        {{{0.5f, 0.0f, 0.5f}}, {{1, 1, 0}}, true},   // |x| = |y| counts as x
        {{{0.5f, 0.0f, 0.5f}}, {{1, 0, 0}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LookupValues(cache, c.position, c.direction, 1.0f, out, a, b), c.found)
            << c.position.v[0] << "," << c.position.v[1] << "," << c.position.v[2];

    ASSERT_TRUE(cache.Insert(Vec{{0.5f, 0.0f, 0.5f}}.v, Vec{{-1, 0, 0}}.v, kValues, 1, 2, 1.0f));
    // Two entries also means that none of the failed lookups above added one.
    EXPECT_EQ(cache.GetMap().size(), 2u);
}

TEST(CollisionCache, InsertingAnExistingKeyReplacesItsResult)
{
    CollisionCache cache;
    const Vec p = {{10, 10, 10}};
    const Vec d = {{0, -1, 0}};
    ASSERT_TRUE(cache.Insert(p.v, d.v, kValues, 1, 2, 2.0f));
    const float other[4] = {-1, -2, -3, -4};
    // Insert reports success for a replacement as well, so its result does not tell whether the
    // key was new.
    ASSERT_TRUE(cache.Insert(p.v, d.v, other, 3, 4, 2.0f));
    EXPECT_EQ(cache.GetMap().size(), 1u);
    float out[4];
    int32_t a, b;
    ASSERT_TRUE(cache.Lookup(p.v, d.v, out, a, b, 2.0f));
    EXPECT_EQ(out[3], -4.0f);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 4);

    // Clearing and copying are the map's own.
    CollisionCache::Map copy(cache.GetMap(), 128);
    // The second constructor argument asks for a minimum number of buckets, not an exact one.
    EXPECT_GE(copy.bucket_count(), 128u);
    EXPECT_EQ(copy.size(), 1u);
    cache.GetMap().clear();
    EXPECT_EQ(cache.GetMap().size(), 0u);
    EXPECT_FALSE(cache.Lookup(p.v, d.v, out, a, b, 2.0f));
}

TEST(CollisionCache, ThePositionsOfTheReservedKeysAreNeverCached)
{
    CollisionCache cache;
    // With direction +x this position yields the empty key itself, so storing it would make the
    // entry look like a free bucket.
    const Vec top = {{FLT_MAX, FLT_MAX, FLT_MAX}};
    const Vec bottom = {{-FLT_MAX, -FLT_MAX, -FLT_MAX}};
    const Vec right = {{1, 0, 0}};
    float out[4];
    int32_t a, b;
    EXPECT_FALSE(cache.Insert(top.v, right.v, kValues, 1, 1, 1.0f));
    EXPECT_FALSE(cache.Insert(bottom.v, right.v, kValues, 1, 1, 1.0f));
    EXPECT_EQ(cache.GetMap().size(), 0u);
    EXPECT_FALSE(cache.Lookup(top.v, right.v, out, a, b, 1.0f));
    // Other directions at the same place give other keys and are cached normally.
    EXPECT_TRUE(cache.Insert(top.v, Vec{{-1, 0, 0}}.v, kValues, 1, 1, 1.0f));
    EXPECT_EQ(cache.GetMap().size(), 1u);

    for (int i = 0; i < 1000; ++i)
    {
        // Each i gets a cell of its own; y advances by 4 because a cell is 4 tall. For i = 123 the
        // position is (3, 8, 1) and the cell (3, 2, 1).
        const Vec p = {{float(i % 10), float(i / 10 % 10) * 4, float(i / 100)}};
        ASSERT_TRUE(cache.Insert(p.v, right.v, kValues, i, -i, 1.0f));
    }
    // The 1000 grid entries plus the one stored at the far position.
    EXPECT_EQ(cache.GetMap().size(), 1001u);
}
