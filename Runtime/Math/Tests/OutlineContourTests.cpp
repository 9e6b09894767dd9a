/*
 * Exercises contour simplification from its small geometric steps up to whole runs: normals,
 * convexity and removal costs, then Simplify in its two modes, clipping, collinear cleanup and
 * Preprocess, with a quadratic solver tested at the end. A helper builds a contour from literal
 * points with its bounds and base copy in place. Several results are compared as plain positions
 * in loop order, so a change in starting point fails a test even when the shape is the same.
 */
#include "Math/Geometry/OutlineContour.h"
#include "Math/Polynomials.h"
#include <vector>
#include <gtest/gtest.h>

namespace
{
// SetSize follows the points because the bounds depend on both: they are the points' extent held
// to the w by h rectangle. The base copy is taken last so that it matches the starting points,
// which Simplify in mode 2 can return to after thinning.
OutlineContour MakeContour(std::initializer_list<Vector2f> pts, int sign = kOutlineSignOuter, int w = 10, int h = 10)
{
    OutlineContour c;
    for (const Vector2f& p : pts)
        c.m_Points.push_back(ContourPoint(p.x, p.y));
    c.m_Sign = sign;
    c.SetSize(w, h);
    c.m_BasePoints = c.m_Points;
    return c;
}

std::vector<Vector2f> Positions(const OutlineContour& c)
{
    std::vector<Vector2f> out;
    for (const ContourPoint& p : c.m_Points)
        out.push_back(p.Position());
    return out;
}

// The first pass has to settle the sign of convexity, since the second picks the cost function by
// it; zero is treated as convex.
void PrepareCosts(OutlineContour& c)
{
    for (int i = 0; i < c.GetPointCount(); ++i)
    {
        c.ComputeNormal(i);
        c.ComputeConvexity(i);
    }
    for (int i = 0; i < c.GetPointCount(); ++i)
    {
        if (c.m_Points[i].convexity <= 0)
            c.ComputeConvexCost(i);
        else
            c.ComputeReflexCost(i);
    }
}

// Signed and returned without an absolute value, so the area checks also fail if the winding
// flips.
float ShoelaceArea(const std::vector<Vector2f>& p)
{
    float a = 0;
    for (size_t i = 0; i < p.size(); ++i)
        a += Cross(p[i], p[(i + 1) % p.size()]);
    return a * 0.5f;
}
}

TEST(OutlineContour, ConvexityAndCostsOfANotch)
{
    OutlineContour c = MakeContour({ Vector2f(0, 0), Vector2f(4, 0), Vector2f(6, 1), Vector2f(8, 0), Vector2f(10, 0), Vector2f(10, 10), Vector2f(0, 10) });
    PrepareCosts(c);
    EXPECT_EQ(c.m_Points[2].convexity, 1);
    EXPECT_FLOAT_EQ(c.m_Points[2].cost, 4.0f);
    EXPECT_EQ(c.m_Points[2].push, 0.0f);
    EXPECT_EQ(c.m_Points[1].convexity, -1);
    EXPECT_GT(c.m_Points[1].cost, 0.0f);
    for (int corner : { 0, 4, 5, 6 })
        EXPECT_EQ(c.m_Points[corner].cost, -1.0f) << corner;
    // Normals point out of the enclosed region.
    EXPECT_NEAR(c.m_Points[5].nx, 0.70710677f, 1e-6f);
    EXPECT_NEAR(c.m_Points[5].ny, 0.70710677f, 1e-6f);

    // The same points in reverse are a hole: the notch sticks out of the enclosed region.
    OutlineContour hole = MakeContour({ Vector2f(0, 10), Vector2f(10, 10), Vector2f(10, 0), Vector2f(8, 0), Vector2f(6, 1), Vector2f(4, 0), Vector2f(0, 0) }, kOutlineSignHole);
    PrepareCosts(hole);
    EXPECT_EQ(hole.m_Points[4].convexity, -1);
    EXPECT_GT(hole.m_Points[4].cost, 0.0f);
    for (int corner : { 0, 1, 2, 6 })
        EXPECT_EQ(hole.m_Points[corner].convexity, 1) << corner;
}

TEST(OutlineContour, VertexRemoval)
{
    // Four points: never thinned, but an outer contour is still clipped to its bounds.
    OutlineContour square = MakeContour({ Vector2f(1, 1), Vector2f(4, 1), Vector2f(4, 4), Vector2f(1, 4) });
    square.Simplify(1.0f, 1);
    EXPECT_EQ(square.GetPointCount(), 4);
    // Each of the four clips starts the loop one point later: back where it began.
    EXPECT_EQ(Positions(square), (std::vector<Vector2f>{ Vector2f(1, 1), Vector2f(4, 1), Vector2f(4, 4), Vector2f(1, 4) }));

    OutlineContour notch = MakeContour({ Vector2f(0, 0), Vector2f(4, 0), Vector2f(6, 1), Vector2f(8, 0), Vector2f(10, 0), Vector2f(10, 10), Vector2f(0, 10) });
    notch.Simplify(0.0f, 1);   // target n, but the first removal happens before the count test
    EXPECT_EQ(notch.GetPointCount(), 6);
    notch.Simplify(1.0f, 1);
    EXPECT_GE(notch.GetPointCount(), 4);
    EXPECT_LT(notch.GetPointCount(), 6);
    // Removal never cuts into the enclosed region.
    std::vector<Vector2f> kept = Positions(notch);
    // The notched outline covers 100 - 2 = 98. Filling the notch brings it to 100, and later
    // removals may add area but must not take it away.
    EXPECT_GE(ShoelaceArea(kept), 100.0f - 1e-3f);
}

TEST(OutlineContour, Refinement)
{
    // A square with extra points along its edges: refinement to four keeps the corners.
    OutlineContour c = MakeContour({ Vector2f(0, 0), Vector2f(2, 0), Vector2f(4, 0), Vector2f(4, 2), Vector2f(4, 4), Vector2f(2, 4.1f), Vector2f(0, 4), Vector2f(0, 2) });
    // The second argument selects refinement here, where the removal test passes 1. The first is
    // the strength: 1 leaves four points, 0 brings back eight, so a call starts from the base
    // points and not from the last result.
    c.Simplify(1.0f, 2);
    EXPECT_EQ(Positions(c), (std::vector<Vector2f>{ Vector2f(0, 0), Vector2f(4, 0), Vector2f(4, 4), Vector2f(0, 4) }));
    c.Simplify(0.5f, 2);
    EXPECT_EQ(c.GetPointCount(), 4);
    c.Simplify(0.0f, 2);
    EXPECT_EQ(c.GetPointCount(), 8);
    EXPECT_EQ(c.FindFarthestVertex(0), 4);
}

TEST(OutlineContour, SegmentsIntersect)
{
    struct Case { Vector2f a, b, c, d; bool hit; const char* what; };
    // End points count as a hit, but segments on the same line do not, even where they overlap, so
    // callers cannot use this to detect overlap.
    const Case cases[] = {
        { Vector2f(0, 0), Vector2f(2, 2), Vector2f(0, 2), Vector2f(2, 0), true, "crossing" },
        { Vector2f(0, 0), Vector2f(1, 1), Vector2f(1, 1), Vector2f(2, 0), true, "touching at an end point" },
        { Vector2f(0, 0), Vector2f(2, 0), Vector2f(1, 0), Vector2f(3, 0), false, "collinear overlap" },
        { Vector2f(0, 0), Vector2f(2, 0), Vector2f(0, 1), Vector2f(2, 1), false, "parallel" },
        { Vector2f(0, 0), Vector2f(1, 1), Vector2f(3, 0), Vector2f(2, 2), false, "apart" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SegmentsIntersect(c.a, c.b, c.c, c.d), c.hit) << c.what;

    OutlineContour square = MakeContour({ Vector2f(0, 0), Vector2f(4, 0), Vector2f(4, 4), Vector2f(0, 4) });
    EXPECT_FALSE(square.IntersectsContour(Vector2f(0, 0), Vector2f(4, 4)));   // shares end points with every edge it meets
    EXPECT_TRUE(square.IntersectsContour(Vector2f(2, 2), Vector2f(6, 2)));
    EXPECT_FALSE(square.IntersectsContour(Vector2f(1, 1), Vector2f(3, 3)));
}

TEST(OutlineContour, ClipToBounds)
{
    OutlineContour c = MakeContour({ Vector2f(1, 1), Vector2f(3, 1), Vector2f(3, 3) });
    c.ClipToBounds(kOutlineSideLeft);
    // Nothing lies outside, yet the first point moves to the end, as clipping emits the loop from
    // the second point on.
    EXPECT_EQ(Positions(c), (std::vector<Vector2f>{ Vector2f(3, 1), Vector2f(3, 3), Vector2f(1, 1) }));

    // Bounds are held to the pixel rectangle: a point past the right edge is cut off there.
    OutlineContour wide = MakeContour({ Vector2f(2, 2), Vector2f(14, 2), Vector2f(2, 8) }, kOutlineSignOuter, 10, 10);
    EXPECT_EQ(wide.m_MaxX, 10.0f);
    wide.ClipToBounds(kOutlineSideRight);
    std::vector<Vector2f> pts = Positions(wide);
    ASSERT_EQ(pts.size(), 4u);
    for (const Vector2f& p : pts)
        EXPECT_LE(p.x, 10.0f);
    EXPECT_NEAR(pts[0].y, 2.0f, 1e-6f);
    // The edge from (14, 2) to (2, 8) covers 4 of its 12 units in x before reaching 10, so y is 2
    // + 6 / 3 = 4.
    EXPECT_NEAR(pts[1].y, 2.0f + 6.0f * 4.0f / 12.0f, 1e-5f);

    OutlineContour bounds = MakeContour({ Vector2f(1, 1), Vector2f(5, 1), Vector2f(5, 7) });
    EXPECT_EQ(IntersectSide(bounds, Vector2f(0, 0), Vector2f(2, 2), kOutlineSideBottom), Vector2f(1, 1));
    EXPECT_EQ(IntersectSide(bounds, Vector2f(3, 0), Vector2f(3, 9), kOutlineSideTop), Vector2f(3, 7));
    EXPECT_EQ(IntersectSide(bounds, Vector2f(0, 0), Vector2f(2, 2), 3), Vector2f(0, 0));
}

TEST(OutlineContour, CollinearPointsAndDistance)
{
    EXPECT_FLOAT_EQ(PointSegmentDistance(Vector2f(1, 1), Vector2f(0, 0), Vector2f(2, 0)), 1);
    // Beyond an end the distance is to that end point: 3 across and 4 up give 5.
    EXPECT_FLOAT_EQ(PointSegmentDistance(Vector2f(-3, 4), Vector2f(0, 0), Vector2f(2, 0)), 5);
    EXPECT_FLOAT_EQ(PointSegmentDistance(Vector2f(5, 4), Vector2f(0, 0), Vector2f(2, 0)), 5);

    OutlineContour tri = MakeContour({ Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1) });
    RemoveCollinearPoints(tri.m_Points, 0.0001f);
    EXPECT_EQ(tri.GetPointCount(), 3);
    OutlineContour line = MakeContour({ Vector2f(0, 0), Vector2f(1, 0), Vector2f(2, 0), Vector2f(2, 2), Vector2f(0, 2), Vector2f(0, 1) });
    RemoveCollinearPoints(line.m_Points, 0.0001f);
    // The last point (0, 1) goes too, since its neighbours wrap around to (0, 0).
    EXPECT_EQ(Positions(line), (std::vector<Vector2f>{ Vector2f(0, 0), Vector2f(2, 0), Vector2f(2, 2), Vector2f(0, 2) }));
}

TEST(OutlineContour, Preprocess)
{
    // A traced square with a point at every unit: the corners survive, the edges' points go,
    // and every point moves out along its normal.
    OutlineContour c;
    // Each run stops one short of its corner, which the next run adds, so the 16 points contain no
    // duplicate.
    for (int x = 0; x < 4; ++x) c.m_Points.push_back(ContourPoint(float(x), 0));
    for (int y = 0; y < 4; ++y) c.m_Points.push_back(ContourPoint(4, float(y)));
    for (int x = 4; x > 0; --x) c.m_Points.push_back(ContourPoint(float(x), 4));
    for (int y = 4; y > 0; --y) c.m_Points.push_back(ContourPoint(0, float(y)));
    c.Preprocess(1.0f);
    std::vector<Vector2f> pts = Positions(c);
    ASSERT_EQ(pts.size(), 4u);
    const float k = 0.70710677f;
    // A corner moves 1 along its diagonal normal, thus k in x and in y, and the side grows from 4
    // to about 5.41.
    EXPECT_NEAR(ShoelaceArea(pts), (4 + 2 * k) * (4 + 2 * k), 1e-3f);
    for (const ContourPoint& p : c.m_Points)
        EXPECT_NEAR(p.nx * p.nx + p.ny * p.ny, 1.0f, 1e-5f);

    OutlineContour two;
    two.m_Points.push_back(ContourPoint(1, 1));
    two.m_Points.push_back(ContourPoint(2, 1));
    two.Preprocess(5.0f);
    EXPECT_EQ(Positions(two), (std::vector<Vector2f>{ Vector2f(1, 1), Vector2f(2, 1) }));
}

TEST(OutlineContour, UpdateBoundsHoldsToTheRectangle)
{
    OutlineContour c = MakeContour({ Vector2f(-2, 3), Vector2f(12, 5), Vector2f(4, 20) }, kOutlineSignOuter, 10, 8);
    EXPECT_EQ(c.m_MinX, 0.0f);
    EXPECT_EQ(c.m_MaxX, 10.0f);
    EXPECT_EQ(c.m_MinY, 3.0f);
    EXPECT_EQ(c.m_MaxY, 8.0f);
}

TEST(Polynomials, SolveQuadraticEquation)
{
    struct Case { float a, b, c; int count; float r1, r2; };
    // The -7 shows which outputs were written: the linear case sets just r1, and the cases with no
    // real root set neither. With two roots the larger comes first, (3 + 1) / 2 = 2 before 1, and
    // a double root counts as two.
    for (Case k : { Case{ 1, -3, 2, 2, 2, 1 }, Case{ 0, 2, -4, 1, 2, -7 }, Case{ 0, 0, 1, 0, -7, -7 }, Case{ 1, 0, 1, 0, -7, -7 },
                    Case{ 2, 4, 2, 2, -1, -1 } })
    {
        float r1 = -7, r2 = -7;
        EXPECT_EQ(SolveQuadraticEquation(k.a, k.b, k.c, &r1, &r2), k.count);
        EXPECT_FLOAT_EQ(r1, k.r1);
        EXPECT_FLOAT_EQ(r2, k.r2);
    }
}
