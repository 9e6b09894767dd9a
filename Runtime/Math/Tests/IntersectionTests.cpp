/*
 * Checks bounding boxes, spheres, planes, rays and triangles against each other. Where several
 * routines answer the same question, such as the plain, masked and packed plane tests or the two
 * ways to transform a box, they run on the same input and have to agree. Transformed box against
 * sphere is compared with an exact distance computed here. Many cases sit on or close to a
 * boundary, because the routines differ in whether touching counts, and preset outputs show which
 * results are written on a miss.
 */
#include "Math/Geometry/Intersection.h"
#include "Math/Rotations.h"
#include "MathTestHelpers.h"
#include <vector>

namespace
{
// Given as centre and half-size, so it spans −1 to 1 on each axis.
const AABB kUnit(Vector3f(0, 0, 0), Vector3f(1, 1, 1));

// Exact squared distance from p to an oriented box whose axes are orthogonal.
float OrientedBoxSqrDistance(const Matrix4x4f& m, const AABB& box, const Vector3f& p)
{
    Vector3f d = p - m.MultiplyPoint3(box.m_Center);
    float total = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        Vector3f axis = m.GetAxis(i);
        float len = Magnitude(axis);
        // The axis length carries the matrix's scale, so the direction is normalised and the scale
        // goes into the half-size instead: an extent of 1 on an axis scaled by 3 reaches 3. A zero
        // scale would divide by zero.
        float proj = Dot(d, axis / len);
        float half = len * box.m_Extent[i];
        // Within the slab an axis adds nothing, so a point inside the box gets distance 0.
        float over = std::max(0.0f, std::fabs(proj) - half);
        total += over * over;
    }
    return total;
}
}

// The two box types number their corners differently. AABB counts in binary, with x as the lowest
// bit, so corner 2 is (min, max, min). MinMaxAABB walks around each z face, so its corner 2 is
// (max, max, min). Index tables made for one do not fit the other.
TEST(Bounds, Corners)
{
    AABB box(Vector3f(1, 2, 3), Vector3f(0.5f, 1, 2));
    Vector3f c[8];
    box.GetCorners(c);
    EXPECT_EQ(c[0], Vector3f(0.5f, 1, 1));
    EXPECT_EQ(c[1], Vector3f(1.5f, 1, 1));
    EXPECT_EQ(c[2], Vector3f(0.5f, 3, 1));
    EXPECT_EQ(c[7], Vector3f(1.5f, 3, 5));
    MinMaxAABB mm(box);
    mm.GetCorners(c);
    EXPECT_EQ(c[2], Vector3f(1.5f, 3, 1));
    EXPECT_EQ(c[3], Vector3f(0.5f, 3, 1));
    EXPECT_EQ(c[4], Vector3f(0.5f, 1, 5));
    // An empty box is inverted, its minimum at infinity, so it fails IsValid until a point is
    // added.
    MinMaxAABB reset;
    EXPECT_EQ(reset.m_Min, Vector3f::infinityVec);
    EXPECT_FALSE(reset.IsValid());
}

TEST(Bounds, ContainmentAndClosestPoint)
{
    EXPECT_TRUE(kUnit.ContainsPoint(Vector3f(1, -1, 0.5f)));
    EXPECT_FALSE(kUnit.ContainsPoint(Vector3f(1.0001f, 0, 0)));
    EXPECT_TRUE(IsAABBInsideAABB(AABB(Vector3f(0.5f, 0, 0), Vector3f(0.5f, 1, 1)), kUnit));
    EXPECT_FALSE(IsAABBInsideAABB(AABB(Vector3f(0.5f, 0, 0), Vector3f(0.6f, 1, 1)), kUnit));

    struct Case { Vector3f p, closest; float sqr; };
    for (Case c : { Case{ Vector3f(0.2f, 0.3f, -0.4f), Vector3f(0.2f, 0.3f, -0.4f), 0 }, Case{ Vector3f(3, 0, 0), Vector3f(1, 0, 0), 4 },
                    Case{ Vector3f(-2, 3, 0.5f), Vector3f(-1, 1, 0.5f), 5 }, Case{ Vector3f(2, 2, 2), Vector3f(1, 1, 1), 3 } })
    {
        Vector3f closest;
        // A squared distance cannot be −1, so a result of 0 for an inside point has really been
        // written. For (−2, 3, 0.5) the overshoots are 1 and 2, giving 1 + 4 = 5.
        float sqr = -1;
        CalculateClosestPoint(c.p, kUnit, closest, sqr);
        EXPECT_EQ(closest, c.closest);
        EXPECT_FLOAT_EQ(sqr, c.sqr);
        EXPECT_FLOAT_EQ(CalculateSqrDistancePointAABB(c.p, kUnit), c.sqr);
    }
}

TEST(Bounds, TransformsEncloseTheCorners)
{
    std::mt19937 rng(11);
    AABB box(Vector3f(0.5f, -1, 2), Vector3f(1, 2, 0.25f));
    for (int iter = 0; iter < 20; ++iter)
    {
        Matrix4x4f m = RandomMatrix(rng);
        // The last row is reset so that the matrix is affine; with a projective row the box around
        // the transformed corners could not be had from centre and extents alone.
        m.SetRow(3, Vector4f(0, 0, 0, 1));
        AABB a, b;
        TransformAABB(box, m, a);
        TransformAABBByCorners(box, m, b);
        EXPECT_VEC3_NEAR(a.m_Center, b.m_Center, 1e-5f);
        EXPECT_VEC3_NEAR(a.m_Extent, b.m_Extent, 1e-5f);

        MinMaxAABB mm;
        TransformMinMaxAABBByCorners(MinMaxAABB(box), m, mm);
        EXPECT_VEC3_NEAR(mm.m_Min, b.GetMin(), 1e-5f);
        EXPECT_VEC3_NEAR(mm.m_Max, b.GetMax(), 1e-5f);

        // The constant z of 1 keeps the length above zero, so Normalize always has a direction to
        // work with.
        Quaternionf q = Normalize(Quaternionf(rng() % 7 - 3.0f, rng() % 5 - 2.0f, 1.0f, rng() % 3 + 0.5f));
        Vector3f pos(1, 2, -3);
        Matrix4x4f tr;
        tr.SetTR(pos, q);
        AABB rotated, viaMatrix, back;
        RotateAndTranslateAABB(box, pos, q, rotated);
        TransformAABB(box, tr, viaMatrix);
        EXPECT_VEC3_NEAR(rotated.m_Center, viaMatrix.m_Center, 1e-5f);
        EXPECT_VEC3_NEAR(rotated.m_Extent, viaMatrix.m_Extent, 1e-5f);
        InverseRotateAndTranslateAABB(rotated, pos, q, back);
        // Only the centre returns exactly. Each rotation encloses the previous box, so extents can
        // grow: a square of half-size 1 turned by 45° needs √2, and turned back needs 2.
        EXPECT_VEC3_NEAR(back.m_Center, box.m_Center, 1e-5f);
        // Going there and back encloses the original box.
        EXPECT_TRUE(IsAABBInsideAABB(box, AABB(back.m_Center, back.m_Extent + Vector3f(1e-5f, 1e-5f, 1e-5f))));
    }
}

TEST(Bounds, BoxBoxTouching)
{
    AABB a(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), touching(Vector3f(2, 0, 0), Vector3f(1, 1, 1));
    // Both boxes share the plane x = 1. The plain test wants real overlap, while the inclusive
    // ones accept contact.
    EXPECT_FALSE(IntersectAABBAABB(a, touching));
    EXPECT_TRUE(IntersectAABBAABBInclusive(a, touching));
    EXPECT_TRUE(IntersectMinMaxAABBInclusive(MinMaxAABB(a), MinMaxAABB(touching)));
    AABB apart(Vector3f(2.01f, 0, 0), Vector3f(1, 1, 1));
    EXPECT_FALSE(IntersectAABBAABBInclusive(a, apart));
    EXPECT_FALSE(IntersectMinMaxAABBInclusive(MinMaxAABB(a), MinMaxAABB(apart)));

    MinMaxAABB region;
    // The region takes the larger minimum and the smaller maximum per axis.
    ASSERT_TRUE(IntersectMinMaxAABBRegion(MinMaxAABB(Vector3f(0, 0, 0), Vector3f(2, 2, 2)), MinMaxAABB(Vector3f(1, -1, 1), Vector3f(3, 1, 5)), region));
    EXPECT_EQ(region.m_Min, Vector3f(1, 0, 1));
    EXPECT_EQ(region.m_Max, Vector3f(2, 1, 2));
    EXPECT_FALSE(IntersectMinMaxAABBRegion(MinMaxAABB(a), MinMaxAABB(apart), region));

    // At 2.9 the sphere reaches x = 0.9, inside the box; at 3 it just touches x = 1.
    EXPECT_TRUE(IntersectAABBSphere(kUnit, Sphere(Vector3f(2.9f, 0, 0), 2)));
    EXPECT_FALSE(IntersectAABBSphere(kUnit, Sphere(Vector3f(3, 0, 0), 2)));   // strict
}

TEST(Bounds, PlaneTests)
{
    // Planes facing inward around the box [-2, 2]^3.
    Plane planes[6] = { Plane(1, 0, 0, 2), Plane(-1, 0, 0, 2), Plane(0, 1, 0, 2), Plane(0, -1, 0, 2), Plane(0, 0, 1, 2), Plane(0, 0, -1, 2) };
    struct Case { Vector3f center; bool inside; };
    for (Case c : { Case{ Vector3f(0, 0, 0), true }, Case{ Vector3f(2.9f, 0, 0), true }, Case{ Vector3f(3.1f, 0, 0), false },
                    Case{ Vector3f(0, 0, -3.5f), false }, Case{ Vector3f(-2.5f, 2.5f, 0), true } })
    {
        AABB box(c.center, Vector3f(1, 1, 1));
        EXPECT_EQ(IntersectAABBFrustum(box, planes), c.inside);
        EXPECT_EQ(TestPlanesAABB(planes, 6, box), c.inside);
        PlanesByFour packed[2];
        // Six planes fill two groups of four, so the returned count is rounded up to 8 and the
        // caller has to supply both groups.
        EXPECT_EQ(PackPlanesByFour(planes, 6, packed), 8);
        EXPECT_EQ(IntersectAABBPackedPlanes(box, packed, 6), c.inside);
        EXPECT_EQ(IntersectSpherePackedPlanes(Sphere(c.center, 1), packed, 6), c.inside);
    }
    AABB far(Vector3f(0, 0, -10), Vector3f(1, 1, 1));
    // Mask 0 reads nothing; 0b101 tests planes 0 and 2 only.
    EXPECT_TRUE(IntersectAABBPlanesMasked(far, nullptr, 0));
    EXPECT_TRUE(IntersectAABBPlanesMasked(far, planes, 0b101));
    // The box at z = −10 fails only plane 4, where −10 + 2 = −8 is more than its half-size of 1
    // can make up. This mask has bit 4 set; the one before does not.
    EXPECT_FALSE(IntersectAABBPlanesMasked(far, planes, 0b110101));
    // With a count of 0 nothing can exclude the box.
    EXPECT_TRUE(IntersectAABBPlanes(far, planes, 0));

    PlanesByFour packed[2];
    PackPlanesByFour(planes, 6, packed);
    // Slot 2 of the second group would be plane 6, which does not exist. Spare slots repeat the
    // last plane, so testing all four lanes cannot reject a box that the real planes accept.
    EXPECT_EQ(packed[1].nx[2], planes[5].normal.x);
    EXPECT_EQ(packed[1].nz[3], planes[5].normal.z);
    EXPECT_EQ(packed[1].d[1], planes[5].d);
    EXPECT_EQ(packed[1].nz[1], planes[5].normal.z);
    EXPECT_EQ(packed[1].ny[0], planes[4].normal.y);
    EXPECT_EQ(PackPlanesByFour(planes, 0, packed), 0);

    EXPECT_EQ(NearestOutsidePlaneDistance(Vector3f(0, 0, 0), planes, 6), 0.0f);
    EXPECT_FLOAT_EQ(NearestOutsidePlaneDistance(Vector3f(5, 3, 0), planes, 6), 1.0f);   // 3 outside x, 1 outside y
    // With a count of 5 the plane z ≤ 2 is left out and the point counts as inside; the sixth
    // plane finds it 0.5 outside.
    EXPECT_FLOAT_EQ(NearestOutsidePlaneDistance(Vector3f(0, 0, 2.5f), planes, 5), 0.0f);
    EXPECT_FLOAT_EQ(NearestOutsidePlaneDistance(Vector3f(0, 0, 2.5f), planes, 6), 0.5f);
}

// Forty planes do not fit in a 32-bit mask, so the test has to reach index 35 by count. That plane
// asks for y ≥ 10 while the box ends at 1; the first 31 planes let it through.
TEST(Bounds, ManyPlanesBeyondTheMask)
{
    std::vector<Plane> planes(40, Plane(0, 1, 0, 10));
    planes[35] = Plane(0, 1, 0, -10);   // only the 36th plane excludes the box
    EXPECT_FALSE(TestPlanesAABB(planes.data(), 40, kUnit));
    EXPECT_TRUE(TestPlanesAABB(planes.data(), 31, kUnit));
}

TEST(Bounds, TransformedBoxSphereMatchesExactDistance)
{
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> d(-6, 6);
    AABB box(Vector3f(0.5f, 0, -0.5f), Vector3f(1, 0.5f, 2));
    struct Case { Vector3f scale; };
    for (Case c : { Case{ Vector3f(1, 1, 1) }, Case{ Vector3f(2, 2, 2) }, Case{ Vector3f(1, 3, 0.5f) } })
    {
        Matrix4x4f m;
        m.SetTRS(Vector3f(1, -1, 2), Normalize(Quaternionf(0.2f, 0.5f, -0.3f, 0.8f)), c.scale);
        // The class has to come from the same matrix that is passed on with it. The three scales
        // cover none, uniform and per-axis.
        int cls = ClassifyMatrixScale(m);
        for (int i = 0; i < 300; ++i)
        {
            Sphere s(Vector3f(d(rng), d(rng), d(rng)), std::fabs(d(rng)) * 0.5f);
            float dist2 = OrientedBoxSqrDistance(m, box, s.center);
            // Near contact, float rounding could tip either calculation, so those samples are
            // skipped and the rest must agree exactly.
            if (std::fabs(dist2 - s.radius * s.radius) < 1e-3f)
                continue;   // too close to call in float
            EXPECT_EQ(IntersectTransformedAABBSphere(box, m, cls, s), dist2 < s.radius * s.radius) << cls;
        }
    }
}

TEST(Bounds, TransformedBoxSphereSheared)
{
    // A sheared box never misses a sphere that touches it (the test is conservative) and
    // separates along its face normals.
    Matrix4x4f m(Matrix4x4f::kIdentity);
    m.SetAxisY(Vector3f(1, 1, 0));   // shear: the box becomes a parallelogram in x-y
    AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // Confirms that a shear falls into class 2, the value passed by hand below.
    ASSERT_EQ(ClassifyMatrixScale(m), 2);
    // Right of the slanted face x − y = 1: separation (2.5 − 1 − 1)/√2 ≈ 0.354 along its normal.
    EXPECT_FALSE(IntersectTransformedAABBSphere(box, m, 2, Sphere(Vector3f(2.5f, 1, 0), 0.3f)));
    EXPECT_TRUE(IntersectTransformedAABBSphere(box, m, 2, Sphere(Vector3f(2.5f, 1, 0), 0.4f)));
    // The shear leaves heights alone, so the top stays at y = 1: a gap of 1.5 exceeds the radius
    // 0.4, and the gap of 0.3 in the next check does not.
    EXPECT_FALSE(IntersectTransformedAABBSphere(box, m, 2, Sphere(Vector3f(0, 2.5f, 0), 0.4f)));   // above the top face y = 1
    EXPECT_TRUE(IntersectTransformedAABBSphere(box, m, 2, Sphere(Vector3f(0, 1.3f, 0), 0.4f)));
    // Left of the face through (-2,-1)-(0,1): distance from (-2, 0.5) is 1.5/sqrt(2).
    EXPECT_FALSE(IntersectTransformedAABBSphere(box, m, 2, Sphere(Vector3f(-2, 0.5f, 0), 1.0f)));
    // 1.5/√2 is about 1.06, so the radii 1.0 and 1.1 bracket it.
    EXPECT_TRUE(IntersectTransformedAABBSphere(box, m, 2, Sphere(Vector3f(-2, 0.5f, 0), 1.1f)));
}

TEST(Bounds, RayBox)
{
    float tNear = 0, tFar = 0;
    ASSERT_TRUE(IntersectRayAABB(Ray(Vector3f(-5, 0.5f, 0), Vector3f(1, 0, 0)), kUnit, &tNear, &tFar));
    // From x = −5 the box is entered at −1 and left at 1, so the distances are 4 and 6.
    EXPECT_FLOAT_EQ(tNear, 4);
    EXPECT_FLOAT_EQ(tFar, 6);
    ASSERT_TRUE(IntersectRayAABB(Ray(Vector3f(0, 0, 0), Normalize(Vector3f(1, 1, 0))), kUnit, &tNear, &tFar));
    // An origin inside the box has its entry behind it, so callers that want a forward distance
    // have to handle a negative tNear.
    EXPECT_LT(tNear, 0);
    EXPECT_GT(tFar, 0);
    tNear = 42;
    EXPECT_FALSE(IntersectRayAABB(Ray(Vector3f(5, 0, 0), Vector3f(1, 0, 0)), kUnit, &tNear));
    // A miss leaves the output as it was, and the far distance may be omitted.
    EXPECT_EQ(tNear, 42);
    EXPECT_FALSE(IntersectRayAABB(Ray(Vector3f(-5, 1.5f, 0), Vector3f(1, 0, 0)), kUnit, &tNear));
}

// Both sides of the triangle count, as do its edges and vertices, and a hit at distance 0 is
// accepted. On the slanted edge u + v = 0.5 + 0.5 = 1 still hits, while 0.6 + 0.6 = 1.2 misses.
TEST(Bounds, RayTriangle)
{
    Vector3f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    struct Case { Vector3f origin, dir; bool hit; float t; const char* what; };
    const Case cases[] = {
        { Vector3f(0.25f, 0.25f, 1), Vector3f(0, 0, -1), true, 1, "inside" },
        { Vector3f(0.25f, 0.25f, -1), Vector3f(0, 0, 1), true, 1, "from the back" },
        { Vector3f(0, 0, 2), Vector3f(0, 0, -1), true, 2, "vertex" },
        { Vector3f(0.5f, 0.5f, 1), Vector3f(0, 0, -1), true, 1, "edge u + v = 1" },
        { Vector3f(0.6f, 0.6f, 1), Vector3f(0, 0, -1), false, 0, "outside" },
        { Vector3f(0.25f, 0.25f, 1), Vector3f(0, 0, 1), false, 0, "behind the origin" },
        { Vector3f(0.25f, 0.25f, 1), Vector3f(1, 0, 0), false, 0, "parallel" },
        { Vector3f(0.25f, 0.25f, 0), Vector3f(0, 0, 1), true, 0, "origin on the triangle" },
    };
    for (const Case& k : cases)
    {
        float t = -7;
        EXPECT_EQ(IntersectRayTriangle(Ray(k.origin, k.dir), a, b, c, &t), k.hit) << k.what;
        // The distance pointer is optional, and leaving it out must not change the answer.
        EXPECT_EQ(IntersectRayTriangle(Ray(k.origin, k.dir), a, b, c), k.hit) << k.what;
        if (k.hit)
            EXPECT_FLOAT_EQ(t, k.t) << k.what;
        else
            EXPECT_EQ(t, -7) << k.what;
    }
    EXPECT_FLOAT_EQ(TriangleArea(a, b, c), 0.5f);
}

TEST(Bounds, RayAndSegmentPlane)
{
    Plane ground(Vector3f(0, 1, 0), 0);
    float t = 0;
    EXPECT_TRUE(IntersectRayPlane(Ray(Vector3f(0, 3, 0), Vector3f(0, -1, 0)), ground, &t));
    EXPECT_FLOAT_EQ(t, 3);
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 3, 0), Vector3f(0, 1, 0)), ground, &t));
    // From height 3 moving up, 3 + t = 0 gives t = −3. Only a parallel ray, which has no solution,
    // leaves t alone, so the return value has to be checked before t is used.
    EXPECT_FLOAT_EQ(t, -3);   // written although behind
    t = 9;
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 3, 0), Vector3f(1, 0, 0)), ground, &t));
    EXPECT_EQ(t, 9);

    Vector3f p(7, 7, 7);
    // Height falls from 2 to −2, so the crossing is halfway, at x = 2.
    EXPECT_TRUE(IntersectSegmentPlane(Vector3f(1, 2, 0), Vector3f(3, -2, 0), ground, &p));
    EXPECT_EQ(p, Vector3f(2, 0, 0));
    p = Vector3f(7, 7, 7);
    // Both ends lie above the plane, and the next segment runs parallel to it; in neither case is
    // the point written.
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(1, 2, 0), Vector3f(3, 1, 0), ground, &p));
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(1, 2, 0), Vector3f(3, 2, 0), ground, &p));
    EXPECT_EQ(p, Vector3f(7, 7, 7));
}
