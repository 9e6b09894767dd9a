/*
 * Checks the triangle stripifier, its edge adjacency and the radix sorter against independently
 * worked results. A strip is decoded into triangles, and both it and the input become maps from a
 * rotation-normalised triangle to its count. Two meshes therefore compare equal whatever their
 * triangle order or starting corner, while a flipped, lost or repeated triangle shows up. Small
 * cases also pin the exact strip, and the sorter is held against std::stable_sort.
 */
#include "Math/Geometry/Stripifier.h"
#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <vector>
#include <gtest/gtest.h>

namespace
{
typedef std::array<uint32_t, 3> Tri;

// Same triangle with the same winding: rotate so the smallest index comes first.
Tri Canonical(Tri t)
{
    // Rotation keeps the winding, which sorting would lose: (2, 1, 0) turns to (1, 0, 2) and then
    // (0, 2, 1). The strict comparisons let the loop end when indices are equal.
    while (t[0] > t[1] || t[0] > t[2])
        t = Tri{ t[1], t[2], t[0] };
    return t;
}

// Every non-degenerate triangle of the strip, with odd triangles' first two indices exchanged.
std::map<Tri, int> StripTriangles(const dynamic_array<uint32_t>& strip)
{
    std::map<Tri, int> result;
    for (size_t k = 0; k + 2 < strip.size(); ++k)
    {
        Tri t{ strip[k], strip[k + 1], strip[k + 2] };
        // Winding alternates along a strip, so odd positions are swapped back. In 3 1 2 0 the
        // second window (1, 2, 0) becomes (2, 1, 0), the same triangle as the input's (0, 2, 1).
        if (k & 1)
            std::swap(t[0], t[1]);
        // Windows with a repeated index draw nothing, but they still advance k and so count
        // towards the parity.
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2])
            continue;
        result[Canonical(t)]++;
    }
    return result;
}

std::map<Tri, int> InputTriangles(const std::vector<uint32_t>& indices)
{
    // Degenerate input triangles are counted here although StripTriangles drops them, so the
    // comparison needs input without them.
    std::map<Tri, int> result;
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
        result[Canonical(Tri{ indices[i], indices[i + 1], indices[i + 2] })]++;
    return result;
}

std::vector<uint32_t> Grid(int w, int h)
{
    std::vector<uint32_t> indices;
    for (int y = 0; y + 1 < h; ++y)
        for (int x = 0; x + 1 < w; ++x)
        {
            uint32_t a = y * w + x, b = a + 1, c = a + w, d = c + 1;
            // The two triangles run along the diagonal b–c in opposite directions, which gives
            // them the same winding. In a 17-wide grid the first quad gives (0, 17, 1) and (1, 17,
            // 18).
            indices.insert(indices.end(), { a, c, b, b, c, d });
        }
    return indices;
}

std::vector<uint32_t> ToVector(const dynamic_array<uint32_t>& a) { return std::vector<uint32_t>(a.begin(), a.end()); }
}

TEST(Stripifier, SmallCases)
{
    struct Case { std::vector<uint32_t> indices; std::vector<uint32_t> strip; };
    // In the third case 1 and 5 are repeated to join two separate triangles. The third 5 puts (5,
    // 3, 4) at position 6, an even one, so its winding is not flipped.
    const Case cases[] = {
        { { 7, 8, 9 }, { 9, 7, 8 } },
        { { 0, 2, 1, 1, 2, 3 }, { 3, 1, 2, 0 } },
        { { 0, 1, 2, 3, 4, 5 }, { 2, 0, 1, 1, 5, 5, 5, 3, 4 } },
        { { 7, 8, 9, 4, 4 }, { 9, 7, 8 } },   // trailing indices ignored
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint32_t> out;
        ASSERT_TRUE(Stripify(c.indices.data(), uint32_t(c.indices.size()), out));
        EXPECT_EQ(ToVector(out), c.strip);
        EXPECT_EQ(StripTriangles(out), InputTriangles(std::vector<uint32_t>(c.indices.begin(), c.indices.begin() + c.indices.size() / 3 * 3)));
    }
}

TEST(Stripifier, Failures)
{
    struct Case { std::vector<uint32_t> indices; const char* what; };
    const Case cases[] = {
        { {}, "no index" },
        { { 1, 2 }, "no whole triangle" },
        { { 0, 1, 2, 1, 0, 3, 0, 1, 4 }, "three triangles on one edge" },
        { { 0, 1, 2, 5, 5, 5 }, "a triangle of three equal indices" },
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint32_t> out;
        // The old element shows whether a failed call empties the output or leaves it untouched.
        out.push_back(42);
        EXPECT_FALSE(Stripify(c.indices.data(), uint32_t(c.indices.size()), out)) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
}

TEST(Stripifier, GridGivesOneStripWithEveryTriangle)
{
    std::vector<uint32_t> indices = Grid(17, 17);
    ASSERT_EQ(indices.size(), 512u * 3);
    dynamic_array<uint32_t> out;
    ASSERT_TRUE(Stripify(indices.data(), uint32_t(indices.size()), out));
    // 574 indices make 572 windows: the 512 triangles and 60 degenerate ones.
    EXPECT_EQ(out.size(), 574u);
    EXPECT_EQ(StripTriangles(out), InputTriangles(indices));
}

TEST(Stripifier, RandomMeshesKeepEveryTriangleAndWinding)
{
    std::mt19937 rng(31);
    for (int iter = 0; iter < 30; ++iter)
    {
        int w = 2 + rng() % 12, h = 2 + rng() % 12;
        std::vector<uint32_t> grid = Grid(w, h);
        // Drop some triangles, shuffle the rest and relabel the vertices.
        std::vector<Tri> tris;
        for (size_t i = 0; i < grid.size(); i += 3)
            if (rng() % 4 != 0)
                tris.push_back(Tri{ grid[i], grid[i + 1], grid[i + 2] });
        if (tris.empty())
            continue;
        std::shuffle(tris.begin(), tris.end(), rng);
        std::vector<uint32_t> relabel(w * h);
        // The labels are spread out yet distinct, as 7919 and 100003 share no factor and there are
        // at most 169 vertices. Vertex 13 becomes 102947 − 100003 = 2944.
        for (size_t i = 0; i < relabel.size(); ++i)
            relabel[i] = uint32_t(i * 7919 % 100003);
        std::vector<uint32_t> indices;
        for (Tri t : tris)
        {
            int r = rng() % 3;   // the same triangle may start at any corner
            for (int k = 0; k < 3; ++k)
                indices.push_back(relabel[t[(k + r) % 3]]);
        }
        dynamic_array<uint32_t> out;
        ASSERT_TRUE(Stripify(indices.data(), uint32_t(indices.size()), out));
        EXPECT_EQ(StripTriangles(out), InputTriangles(indices)) << iter;
    }
}

TEST(Stripifier, SixteenBitInputAndAdjacency)
{
    const uint16_t indices[] = { 0, 2, 1, 1, 2, 3 };
    StripifierInput input;
    input.triangleCount = 2;
    input.indices16 = indices;
    StripAdjacency adjacency;
    ASSERT_TRUE(adjacency.Build(input));
    // Edge 2–1 is edge 2 (i1–i2) of triangle 0 and edge 0 (i0–i1) of triangle 1.
    EXPECT_EQ(adjacency.triangles[0].links[2], 1u | (0u << 30));
    // The low 30 bits hold the neighbour's triangle index and the top two bits the edge number
    // within that neighbour.
    EXPECT_EQ(adjacency.triangles[1].links[0], 0u | (2u << 30));
    EXPECT_EQ(adjacency.triangles[0].links[0], StripAdjacency::kNoNeighbour);
    EXPECT_EQ(adjacency.triangles[1].links[2], StripAdjacency::kNoNeighbour);

    // A triangle with two equal indices links to itself through its repeated edge.
    const uint32_t degenerate[] = { 4, 4, 6 };
    StripifierInput d;
    d.triangleCount = 1;
    d.indices32 = degenerate;
    ASSERT_TRUE(adjacency.Build(d));
    // Edges 1 and 2 both join 4 and 6. The mask drops the edge number and leaves triangle 0.
    EXPECT_EQ(adjacency.triangles[0].links[1] & 0x3FFFFFFFu, 0u);
}

TEST(RadixSorter, MatchesStableSort)
{
    std::mt19937 rng(41);
    for (bool signedKeys : { false, true })
        for (uint32_t count : { 1u, 2u, 17u, 1000u })
        {
            std::vector<uint32_t> keys(count);
            for (uint32_t& k : keys)
                k = rng() % 4 == 0 ? rng() % 5 : rng();   // many ties
            ByteRadixSorter sorter;
            const uint32_t* ranks = sorter.Sort(keys.data(), count, signedKeys).GetRanks();
            std::vector<uint32_t> expected(count);
            for (uint32_t i = 0; i < count; ++i)
                expected[i] = i;
            std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
                return signedKeys ? int32_t(keys[a]) < int32_t(keys[b]) : keys[a] < keys[b];
            });
            EXPECT_EQ(std::vector<uint32_t>(ranks, ranks + count), expected) << count << " signed " << signedKeys;
        }
}

TEST(RadixSorter, SuccessiveCallsSortLexicographically)
{
    std::mt19937 rng(42);
    const uint32_t n = 500;
    std::vector<uint32_t> minor(n), major(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        minor[i] = rng() % 1000;
        major[i] = uint32_t(int32_t(rng() % 7) - 3);   // negative keys too
    }
    ByteRadixSorter sorter;
    // The second sort starts from the order the first one left, so the less significant key goes
    // first and ties in major stay ordered by minor. A major key of −3 is stored as 0xFFFFFFFD and
    // would come last if compared as unsigned.
    const uint32_t* ranks = sorter.Sort(minor.data(), n, true).Sort(major.data(), n, true).GetRanks();
    std::vector<uint32_t> expected(n);
    for (uint32_t i = 0; i < n; ++i)
        expected[i] = i;
    std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
        if (int32_t(major[a]) != int32_t(major[b]))
            return int32_t(major[a]) < int32_t(major[b]);
        return int32_t(minor[a]) < int32_t(minor[b]);
    });
    EXPECT_EQ(std::vector<uint32_t>(ranks, ranks + n), expected);
}
