// Polygon carving by hand-made hulls: a hull side passing within tol of a polygon's corners makes
// no sliver, and a hull touching a polygon at one corner rebuilds the polygon with its outline.
#include "Navigation/Carving/CarveTile.h"
#include "Navigation/Tests/NavMeshTestSupport.h"

#include <algorithm>
#include <cmath>

namespace
{
class CarvingCutTest : public NavMeshHooksTest
{
};

// A square of 10 in a builder (corners wound as tile polygons are), and a hull over an outline.
void AddSquare(CarveMeshBuilder& builder)
{
    const Vector3f corners[4] = {{0, 0, 0}, {0, 0, 10}, {10, 0, 10}, {10, 0, 0}};
    CarvePolygon poly = {};
    for (const Vector3f& c : corners)
        poly.verts[poly.vertCount++] = uint16_t(builder.weld.AddVertex(c));
    builder.polygons.push_back(poly);
    builder.sources.push_back(0);
}

CarveHull HullOver(std::initializer_list<Vector2f> outline)
{
    CarveHull hull;
    const std::vector<Vector2f> p(outline);
    for (size_t k = 0; k < p.size(); ++k)
        hull.planes.push_back(VerticalEdgePlane(p[k].x, p[k].y, p[(k + 1) % p.size()].x, p[(k + 1) % p.size()].y));
    hull.polygons.push_back(0);
    return hull;
}

double Area(const CarveMeshBuilder& b, const CarvePolygon& poly)
{
    double a = 0;
    for (int k = 0; k < poly.vertCount; ++k)
    {
        const Vector3f& p = b.vertices[poly.verts[k]];
        const Vector3f& q = b.vertices[poly.verts[(k + 1) % poly.vertCount]];
        a += 0.5 * (double(p.z) * q.x - double(p.x) * q.z);
    }
    return a;
}
} // namespace

TEST_F(CarvingCutTest, AHullSideWithinTolOfTheCornersLeavesNoSliver)
{
    const float tol = 10.0f / 16384.0f;
    // The hull covers x 5 .. 10 - 0.3 tol: the square's corners at x = 10 count as on its side, so
    // only the piece x 0 .. 5 is left, no strip 0.3 tol wide beyond the side.
    CarveMeshBuilder builder(tol);
    AddSquare(builder);
    dynamic_array<CarveHull> hulls(kMemTempAlloc);
    const float x1 = 10.0f - 0.3f * tol;
    hulls.push_back(HullOver({Vector2f(5, -1), Vector2f(5, 11), Vector2f(x1, 11), Vector2f(x1, -1)}));
    ASSERT_TRUE(CarvePolygons(builder, hulls));
    double total = 0;
    for (const CarvePolygon& poly : builder.polygons)
    {
        total += Area(builder, poly);
        EXPECT_EQ(poly.carved, 1);
        EXPECT_LE(poly.vertCount, 6);
        for (int k = 0; k < poly.vertCount; ++k)
            EXPECT_LE(builder.vertices[poly.verts[k]].x, 5.0f + tol);
    }
    EXPECT_NEAR(total, 50.0, 1e-3);
}

TEST_F(CarvingCutTest, AHullTouchingOneCornerRebuildsThePolygonWithItsOutline)
{
    const float tol = 10.0f / 16384.0f;
    CarveMeshBuilder builder(tol);
    AddSquare(builder);
    dynamic_array<CarveHull> hulls(kMemTempAlloc);
    // A triangle outside the square whose one corner is the square's corner (10, 10).
    hulls.push_back(HullOver({Vector2f(10, 10), Vector2f(10, 14), Vector2f(14, 10)}));
    ASSERT_TRUE(CarvePolygons(builder, hulls));
    ASSERT_FALSE(builder.polygons.empty());
    EXPECT_LE(builder.polygons.size(), 2u);  // the fan round the point merged back
    double total = 0;
    for (const CarvePolygon& poly : builder.polygons)
    {
        total += Area(builder, poly);
        EXPECT_LE(poly.vertCount, 6);
        for (int k = 0; k < poly.vertCount; ++k)
        {
            const Vector3f& p = builder.vertices[poly.verts[k]];
            EXPECT_TRUE((p.x == 0 || p.x == 10) && (p.z == 0 || p.z == 10)) << p.x << " " << p.z;  // only the square's corners
        }
    }
    EXPECT_NEAR(total, 100.0, 1e-4);
}
