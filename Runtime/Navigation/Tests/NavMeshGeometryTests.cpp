// The shared geometry functions at the edges that matter: y ignored in XZ distances, the
// barycentric tolerance, clipping that stays inside, shared edges that do not overlap, plane clips
// that touch a vertex, the closest-point regions and the box corner order.
#include "Navigation/Mesh/NavMeshGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(NavMeshGeometry, SegmentDistances)
{
    const float a[3] = {0, 0, 0}, b[3] = {2, 0, 0};
    const float above[3] = {1, 10, 0};
    float t = -1;
    EXPECT_FLOAT_EQ(DistancePointSegmentXZ(above, a, b, t), 0.0f);
    EXPECT_FLOAT_EQ(t, 0.5f);
    EXPECT_FLOAT_EQ(DistancePointSegment(above, a, b, t), 100.0f);
    const float beyond[3] = {5, 0, 4};
    EXPECT_FLOAT_EQ(DistancePointSegmentXZ(beyond, a, b, t), 9.0f + 16.0f);
    EXPECT_FLOAT_EQ(t, 1.0f);
    const float point[3] = {3, 1, 3};
    const float p[3] = {0, 5, 0};
    EXPECT_FLOAT_EQ(DistancePointSegmentXZ(p, point, point, t), 18.0f);
    EXPECT_FLOAT_EQ(t, 0.0f);
}

TEST(NavMeshGeometry, TriangleHeightTolerance)
{
    // Right triangle in XZ; u runs along c - a (z), v along b - a (x).
    const float a[3] = {0, 1, 0}, b[3] = {1, 3, 0}, c[3] = {0, 5, 1};
    float h = 0;
    const float inside[3] = {0.25f, 0, 0.25f};
    ASSERT_TRUE(TriangleHeightAt(inside, a, b, c, h));
    EXPECT_NEAR(h, 1.0f + 0.25f * 4.0f + 0.25f * 2.0f, 1e-6f);
    const float justOut[3] = {0.5f, 0, -5e-5f};
    EXPECT_TRUE(TriangleHeightAt(justOut, a, b, c, h));
    const float out[3] = {0.5f, 0, -2e-4f};
    EXPECT_FALSE(TriangleHeightAt(out, a, b, c, h));
}

TEST(NavMeshGeometry, PolygonTestsAndClips)
{
    // Unit square wound the way tiles wind it.
    const float sq[] = {0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0};
    const float centre[3] = {0.5f, 0, 0.5f}, onEdge[3] = {0, 0, 0.5f}, outside[3] = {1.5f, 0, 0.5f};
    EXPECT_TRUE(PointInConvexPolygon(centre, sq, 4));
    EXPECT_TRUE(PointInConvexPolygon(onEdge, sq, 4));
    EXPECT_FALSE(PointInConvexPolygon(outside, sq, 4));
    EXPECT_TRUE(PointInConvexPolygon(outside, sq, 0));

    float d[4], t[4];
    EXPECT_TRUE(PointInPolygonWithEdgeDistances(centre, sq, 4, d, t));
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(d[i], 0.25f) << i;
    EXPECT_FALSE(PointInPolygonWithEdgeDistances(outside, sq, 4, d, t));
    EXPECT_FLOAT_EQ(d[2], 0.25f); // edge 2 runs from (1, 1) to (1, 0)
    EXPECT_FLOAT_EQ(t[2], 0.5f);

    float tmin, tmax;
    int entry, exit;
    const float p0[3] = {0.2f, 0, 0.2f}, p1[3] = {0.8f, 0, 0.7f};
    ASSERT_TRUE(ClipSegmentToPolygon(p0, p1, sq, 4, tmin, tmax, entry, exit));
    EXPECT_EQ(tmin, 0.0f);
    EXPECT_EQ(tmax, 1.0f);
    EXPECT_EQ(entry, -1);
    EXPECT_EQ(exit, -1);
    const float q0[3] = {-1, 0, 0.5f}, q1[3] = {3, 0, 0.5f};
    ASSERT_TRUE(ClipSegmentToPolygon(q0, q1, sq, 4, tmin, tmax, entry, exit));
    EXPECT_FLOAT_EQ(tmin, 0.25f);
    EXPECT_FLOAT_EQ(tmax, 0.5f);
    EXPECT_EQ(entry, 0); // enters through x = 0 (vertex 0 to 1), leaves through x = 1 (vertex 2 to 3)
    EXPECT_EQ(exit, 2);
    const float r0[3] = {-1, 0, 2}, r1[3] = {3, 0, 2};
    EXPECT_FALSE(ClipSegmentToPolygon(r0, r1, sq, 4, tmin, tmax, entry, exit));

    const float right[] = {1, 0, 0, 1, 0, 1, 2, 0, 1, 2, 0, 0};
    EXPECT_FALSE(ConvexPolygonsOverlapXZ(sq, 4, right, 4));
    const float into[] = {0.99f, 0, 0, 0.99f, 0, 1, 2, 0, 1, 2, 0, 0};
    EXPECT_TRUE(ConvexPolygonsOverlapXZ(sq, 4, into, 4));

    // A triangle touching the plane x >= 1 at one vertex keeps only that vertex (met from both
    // neighbouring edges and as itself).
    const float tri[] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float n[3] = {1, 0, 0};
    float out[4 * 3];
    const int kept = ClipPolygonByPlane(tri, 3, n, -1.0f, out);
    ASSERT_EQ(kept, 3);
    for (int i = 0; i < kept; ++i)
    {
        EXPECT_FLOAT_EQ(out[i * 3], 1.0f);
        EXPECT_FLOAT_EQ(out[i * 3 + 2], 0.0f);
    }
    ASSERT_EQ(ClipPolygonByPlane(tri, 3, n, -0.5f, out), 3);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
}

TEST(NavMeshGeometry, ClosestPointRegionsAndBoxCorners)
{
    const float a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, c[3] = {0, 0, 2};
    struct Case
    {
        float p[3], expected[3];
    };
    const Case cases[] = {{{-1, 1, -1}, {0, 0, 0}},  {{3, 0, -1}, {2, 0, 0}},   {{1, 5, -1}, {1, 0, 0}},
                          {{-1, 0, 3}, {0, 0, 2}},   {{-1, 2, 1}, {0, 0, 1}},   {{2, 0, 2}, {1, 0, 1}},
                          {{0.5f, 3, 0.5f}, {0.5f, 0, 0.5f}}};
    for (const Case& k : cases)
    {
        float q[3];
        ClosestPointOnTriangle(q, k.p, a, b, c);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(q[i], k.expected[i], 1e-6f) << k.p[0] << " " << k.p[1] << " " << k.p[2];
    }
    float corners[8][3];
    const float centre[3] = {1, 2, 3}, half[3] = {1, 2, 3};
    const float x[3] = {0, 0, 1}, y[3] = {0, 1, 0}, z[3] = {-1, 0, 0};
    OrientedBoxCorners(corners, centre, half, x, y, z);
    // Corner 1 is (+, -, -): centre + X - 2Y - 3Z; corner 6 is (-, +, +).
    EXPECT_FLOAT_EQ(corners[1][0], 1 + 3);
    EXPECT_FLOAT_EQ(corners[1][1], 0);
    EXPECT_FLOAT_EQ(corners[1][2], 3 + 1);
    EXPECT_FLOAT_EQ(corners[6][0], 1 - 3);
    EXPECT_FLOAT_EQ(corners[6][1], 4);
    EXPECT_FLOAT_EQ(corners[6][2], 3 - 1);
}
