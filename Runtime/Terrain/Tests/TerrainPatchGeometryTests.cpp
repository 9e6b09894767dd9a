// The patch triangle lists of all sixteen edge masks: their sizes, that they cover the 16 x 16
// quads exactly once with every triangle wound the same way, that a stitched edge uses no odd
// edge vertex, and that the cached strips draw the same triangles.
#include "Terrain/TerrainPatchGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

namespace
{
struct Point
{
    int x, z;
};
Point Vertex(uint16_t index) { return Point{index / kPatchVertexSide, index % kPatchVertexSide}; }

// Twice the signed area of a triangle in (x, z).
int SignedArea2(Point a, Point b, Point c) { return (b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z); }

// Covers every triangle with a fine grid of sample points (cell centres of a 4x finer grid, never
// on an edge); each sample of the patch square must be inside exactly one triangle.
void ExpectExactCover(const dynamic_array<uint16_t>& list)
{
    const int kSamples = 16 * 8;
    std::vector<int> hits(kSamples * kSamples, 0);
    for (size_t t = 0; t + 2 < list.size(); t += 3)
    {
        const Point p[3] = {Vertex(list[t]), Vertex(list[t + 1]), Vertex(list[t + 2])};
        for (int sz = 0; sz < kSamples; ++sz)
            for (int sx = 0; sx < kSamples; ++sx)
            {
                // Sample (sx + 0.5, sz + 0.37) / 8 scaled by 8 to stay in integers times 100.
                const long qx = sx * 100 + 50, qz = sz * 100 + 37;
                bool inside = true;
                for (int e = 0; e < 3 && inside; ++e)
                {
                    const Point a = p[e], b = p[(e + 1) % 3];
                    const long cross = long(b.x - a.x) * (qz - a.z * 800) - long(b.z - a.z) * (qx - a.x * 800);
                    inside = cross < 0;  // negative winding: the inside is to the right
                }
                if (inside)
                    ++hits[sz * kSamples + sx];
            }
    }
    int wrong = 0;
    for (int h : hits)
        wrong += h != 1;
    EXPECT_EQ(wrong, 0);
}

TEST(TerrainPatchGeometry, EveryMaskCoversThePatchOnceWithOneWinding)
{
    for (int mask = 0; mask < 16; ++mask)
    {
        SCOPED_TRACE(mask);
        dynamic_array<uint16_t> list(kMemTempAlloc);
        BuildPatchIndices(mask, list);
        const int stitched = 4 - __builtin_popcount(mask);
        EXPECT_EQ(list.size(), static_cast<size_t>(3 * (512 - 8 * stitched)));
        for (size_t t = 0; t + 2 < list.size(); t += 3)
            ASSERT_LT(SignedArea2(Vertex(list[t]), Vertex(list[t + 1]), Vertex(list[t + 2])), 0) << "triangle " << t / 3;
        ExpectExactCover(list);

        // Odd vertices of a stitched edge are never used.
        std::set<uint16_t> used(list.begin(), list.end());
        for (int k = 1; k < 16; k += 2)
        {
            EXPECT_EQ(used.count(static_cast<uint16_t>(0 * 17 + k)) != 0, (mask & kPatchEdgeLeft) != 0);
            EXPECT_EQ(used.count(static_cast<uint16_t>(16 * 17 + k)) != 0, (mask & kPatchEdgeRight) != 0);
            EXPECT_EQ(used.count(static_cast<uint16_t>(k * 17 + 16)) != 0, (mask & kPatchEdgeTop) != 0);
            EXPECT_EQ(used.count(static_cast<uint16_t>(k * 17 + 0)) != 0, (mask & kPatchEdgeBottom) != 0);
        }

        // The cached strip draws the same set of triangles with the same winding.
        dynamic_array<uint16_t> fromStrip(kMemTempAlloc);
        GetPatchTriangles(mask, fromStrip);
        auto canonical = [](const dynamic_array<uint16_t>& l) {
            std::vector<std::array<uint16_t, 3>> out;
            for (size_t t = 0; t + 2 < l.size(); t += 3)
            {
                std::array<uint16_t, 3> tri = {l[t], l[t + 1], l[t + 2]};
                std::rotate(tri.begin(), std::min_element(tri.begin(), tri.end()), tri.end());
                out.push_back(tri);
            }
            std::sort(out.begin(), out.end());
            return out;
        };
        EXPECT_EQ(canonical(fromStrip), canonical(list));
    }
    // Masks wrap at 16.
    EXPECT_EQ(&GetPatchIndexStrip(31), &GetPatchIndexStrip(15));
}
}  // namespace
