/*
 * Checks culling geometry against small shapes whose results can be worked out by hand. Several
 * cases chain the functions: a projection matrix is inverted, the inverse yields eight corners
 * with the near face first, two fractions cut a slice out of them, and a sphere is fitted around
 * that slice. The expected values also fix the order of vertices, which later steps rely on when
 * they pair near corner i with far corner i + 4. Inputs that leave nothing to keep are covered
 * too, because the functions differ in what they do to their outputs then.
 */
#include "Math/Geometry/CullingGeometry.h"
#include "MathTestHelpers.h"
#include <vector>

// The polygon is walked edge by edge, and each edge emits its cut, if it has one, followed by its
// end vertex if that is kept. The output therefore starts at the second input vertex and ends with
// the first, as the unclipped triangle shows.
TEST(CullingGeometry, ClipPolygonAgainstPlane)
{
    Plane plane(Vector3f(0, 1, 0), 0);   // keeps y ≥ 0
    Vector3f a(0, 1, 0), b(1, -1, 0), c(2, 1, 0);
    Vector3f out[8], cuts[8];
    uint8_t count = 0, cutCount = 0;

    Vector3f inside[3] = { a, Vector3f(1, 2, 0), c };
    ASSERT_TRUE(ClipPolygonAgainstPlane(3, inside, plane, count, out, cutCount, cuts));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(out[0], inside[1]);
    EXPECT_EQ(out[1], inside[2]);
    EXPECT_EQ(out[2], inside[0]);
    EXPECT_EQ(cutCount, 0);

    Vector3f tri[3] = { a, b, c };
    // Edge a→b runs from y = 1 to y = −1 and is cut halfway at x = 0.5; b→c is cut at x = 1.5 and
    // then emits c; c→a emits a. One lost corner turns three vertices into four, so the output
    // array needs room for more than the input count.
    ASSERT_TRUE(ClipPolygonAgainstPlane(3, tri, plane, count, out, cutCount, cuts));
    ASSERT_EQ(count, 4);
    EXPECT_VEC3_NEAR(out[0], Vector3f(0.5f, 0, 0), 1e-6f);   // cut of a→b
    EXPECT_VEC3_NEAR(out[1], Vector3f(1.5f, 0, 0), 1e-6f);   // cut of b→c
    EXPECT_EQ(out[2], c);
    EXPECT_EQ(out[3], a);
    ASSERT_EQ(cutCount, 2);
    EXPECT_EQ(cuts[1], out[1]);

    // Distance 0 counts as kept, so a polygon lying in the plane survives whole.
    Vector3f onPlane[3] = { Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1) };
    ASSERT_TRUE(ClipPolygonAgainstPlane(3, onPlane, plane, count, out, cutCount, cuts));
    EXPECT_EQ(count, 3);

    Vector3f below[3] = { Vector3f(0, -1, 0), Vector3f(1, -1, 0), Vector3f(0, -2, 0) };
    EXPECT_FALSE(ClipPolygonAgainstPlane(3, below, plane, count, out, cutCount, cuts));
    EXPECT_EQ(count, 0);
    // The preset 9 shows that a polygon with fewer than three vertices is refused with the count
    // written as 0, not left as it was.
    count = 9;
    EXPECT_FALSE(ClipPolygonAgainstPlane(2, tri, plane, count, out, cutCount, cuts));
    EXPECT_EQ(count, 0);
}

// The exit point is where the ray first reaches a far face. For direction (0, 1, 1) from the
// centre, y reaches 2 at t = 2 and z reaches 3 at t = 3, so the smaller t wins and the point is
// (0, 2, 2). A zero component never reaches a face; it only requires the origin to lie within that
// slab.
TEST(CullingGeometry, RayBoxExitPoint)
{
    MinMaxAABB box(Vector3f(-1, -2, -3), Vector3f(1, 2, 3));
    struct Case { Vector3f o, v; bool hit; Vector3f expected; const char* what; };
    const Case cases[] = {
        { Vector3f(0, 0, 0), Vector3f(1, 0, 0), true, Vector3f(1, 0, 0), "from the centre along +x" },
        { Vector3f(5, 0, 0), Vector3f(1, 0, 0), false, Vector3f(), "outside, pointing away" },
        { Vector3f(-5, 0, 0), Vector3f(1, 0, 0), true, Vector3f(1, 0, 0), "outside, pointing at it: far face" },
        { Vector3f(0, 5, 0), Vector3f(1, 0, 0), false, Vector3f(), "parallel outside the slab" },
        { Vector3f(0.5f, 0, 0), Vector3f(0, 0, 0), true, Vector3f(0.5f, 0, 0), "zero direction inside" },
        { Vector3f(0, 0, 0), Vector3f(0, 1, 1), true, Vector3f(0, 2, 2), "y face first" },
    };
    for (const Case& c : cases)
    {
        Vector3f out(9, 9, 9);
        EXPECT_EQ(RayBoxExitPoint(out, c.o, c.v, box), c.hit) << c.what;
        // The point is compared only on a hit; its content after a miss is not pinned down here.
        if (c.hit)
            EXPECT_VEC3_NEAR(out, c.expected, 1e-6f);
    }
}

// Corners run left-bottom, right-bottom, right-top, left-top, first on the near plane and then on
// the far one. The view looks along −z, hence the negated distances.
TEST(CullingGeometry, FrustumCornersAndSlices)
{
    const float l = -1, r = 2, b = -0.5f, t = 1, n = 0.5f, f = 10;
    Matrix4x4f proj, inv;
    proj.SetFrustum(l, r, b, t, n, f);
    ASSERT_TRUE(Matrix4x4f::Invert_Full(proj, inv));
    Vector3f corners[8];
    CalculateFrustumCorners(inv, corners);
    // Far corners lie on the same rays from the eye as the near ones, scaled by f / n = 20: (−1,
    // −0.5, −0.5) becomes (−20, −10, −10).
    const float k = f / n;
    const Vector3f expected[8] = { Vector3f(l, b, -n), Vector3f(r, b, -n), Vector3f(r, t, -n), Vector3f(l, t, -n),
                                   Vector3f(l * k, b * k, -f), Vector3f(r * k, b * k, -f), Vector3f(r * k, t * k, -f), Vector3f(l * k, t * k, -f) };
    for (int i = 0; i < 8; ++i)
        EXPECT_VEC3_NEAR(corners[i], expected[i], 2e-3f);

    Vector3f same[8];
    // Fractions 0 and 1 have to return the corners bit for bit, so a full-range slice adds no
    // rounding.
    InterpolateFrustumCorners(corners, 0, 1, same);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(same[i], corners[i]);
    Vector3f half[8];
    // Near and far fractions apply separately: corners 0–3 of the slice lie a quarter of the way
    // along their edges, corners 4–7 halfway.
    InterpolateFrustumCorners(corners, 0.25f, 0.5f, half);
    EXPECT_VEC3_NEAR(half[0], corners[0] * 0.75f + corners[4] * 0.25f, 1e-5f);
    EXPECT_VEC3_NEAR(half[6], (corners[2] + corners[6]) * 0.5f, 1e-5f);

    // The bounding sphere holds every corner of several slices.
    for (float a : { 0.0f, 0.1f, 0.5f, 0.9f })
    {
        Vector3f slice[8], center;
        float radius;
        // The cap keeps the last slice from reaching past the far plane.
        InterpolateFrustumCorners(corners, a, std::min(1.0f, a + 0.1f), slice);
        // The radius comes back both as the return value and through the reference, and the two
        // must be identical.
        EXPECT_EQ(CalculateSliceBoundingSphere(slice, center, radius), radius);
        for (const Vector3f& p : slice)
            EXPECT_LE(Magnitude(p - center), radius * 1.0001f + 1e-4f) << a;
    }
}

// When near and far faces are almost the same size, the sphere around the far face alone already
// holds the near one. Here the far half-diagonal is about 81.65, while the near corners lie about
// 80.06 from the far face's centre, so the far diagonal fixes both centre and radius.
TEST(CullingGeometry, SliceSphereOfThinFarSliceIsTheFarDiagonal)
{
    Matrix4x4f proj, inv;
    proj.SetPerspective(60, 1, 1, 100);
    Matrix4x4f::Invert_Full(proj, inv);
    Vector3f corners[8], slice[8], center;
    CalculateFrustumCorners(inv, corners);
    InterpolateFrustumCorners(corners, 0.98f, 1.0f, slice);
    float radius;
    CalculateSliceBoundingSphere(slice, center, radius);
    EXPECT_VEC3_NEAR(center, (slice[5] + slice[7]) * 0.5f, 1e-4f);
    EXPECT_NEAR(radius, Magnitude(slice[5] - slice[7]) * 0.5f, 1e-3f);
}

TEST(CullingGeometry, Circumsphere)
{
    Vector3f c(1, -2, 3);
    float r = 2.5f;
    // Four points at distance r from c that do not share a plane determine exactly one sphere.
    Vector3f pts[4] = { c + Vector3f(r, 0, 0), c + Vector3f(0, r, 0), c + Vector3f(0, 0, -r), c + Normalize(Vector3f(-1, -1, 1)) * r };
    Vector3f center;
    float radius;
    CalculateCircumsphere(pts, center, radius);
    EXPECT_VEC3_NEAR(center, c, 1e-4f);
    EXPECT_NEAR(radius, r, 1e-4f);
    // The corners of a square lie in one plane, so infinitely many spheres pass through them. The
    // function reports this only through a non-finite centre or radius, which callers have to test
    // for.
    Vector3f flat[4] = { Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0) };
    CalculateCircumsphere(flat, center, radius);
    EXPECT_FALSE(std::isfinite(center.x) && std::isfinite(radius));
}

// The apex comes first, at the matrix's translation, then the base corners in the order (−, −),
// (+, −), (+, +), (−, +). Relative to the apex they lie at ±2 in x and y and +4 in z, so this
// pyramid opens along +z, unlike the view frustum.
TEST(CullingGeometry, PyramidCorners)
{
    Matrix4x4f m;
    m.SetTR(Vector3f(1, 2, 3), Quaternionf::identity());
    Vector3f p[5];
    CalculatePyramidCorners(4, 2, m, p);
    EXPECT_EQ(p[0], Vector3f(1, 2, 3));
    EXPECT_EQ(p[1], Vector3f(-1, 0, 7));
    EXPECT_EQ(p[2], Vector3f(3, 0, 7));
    EXPECT_EQ(p[3], Vector3f(3, 4, 7));
    EXPECT_EQ(p[4], Vector3f(-1, 4, 7));
}

TEST(CullingGeometry, ClippedHullScreenRect)
{
    Matrix4x4f proj;
    proj.SetPerspective(90, 1, 1, 10);
    // A box around the camera larger than the view: every projected point falls outside ±1.
    Vector3f quads[8] = { Vector3f(-50, -50, -5), Vector3f(50, -50, -5), Vector3f(50, 50, -5), Vector3f(-50, 50, -5),
                          Vector3f(-1, -1, -2), Vector3f(1, -1, -2), Vector3f(1, 1, -2), Vector3f(-1, 1, -2) };
    // Vertices of successive faces are packed one after another, and each count tells how many
    // belong to its face.
    uint8_t counts[2] = { 4, 4 };
    Plane nearPlane(Vector3f(0, 0, -1), -1);   // keeps z ≤ −1
    MinMaxAABB rect;
    // With a 90° view, x = 50 at depth 5 projects to 10, which is held to 1. The smaller quad lies
    // inside and cannot shrink the rectangle.
    CalculateClippedHullScreenRect(quads, counts, 2, nearPlane, proj, rect);
    EXPECT_EQ(rect.m_Min.x, -1.0f);
    EXPECT_EQ(rect.m_Min.y, -1.0f);
    EXPECT_EQ(rect.m_Max.x, 1.0f);
    EXPECT_EQ(rect.m_Max.y, 1.0f);

    MinMaxAABB small;
    // Passing quads + 4 with one count takes the second face alone: 1 at depth 2 projects to 0.5.
    CalculateClippedHullScreenRect(quads + 4, counts, 1, nearPlane, proj, small);
    EXPECT_NEAR(small.m_Min.x, -0.5f, 1e-6f);
    EXPECT_NEAR(small.m_Max.y, 0.5f, 1e-6f);

    // A plane that keeps nothing leaves the rectangle empty (minimum not below maximum).
    MinMaxAABB none;
    // This plane keeps z ≥ 100 while the quad lies at z = −2, so no point is ever added.
    CalculateClippedHullScreenRect(quads + 4, counts, 1, Plane(Vector3f(0, 0, 1), -100), proj, none);
    EXPECT_FALSE(none.m_Min.x < none.m_Max.x);
}

TEST(CullingGeometry, ClipFrustumToBoxAndExtrude)
{
    // A cube-shaped "frustum" [-1, 1]^3 against the box [0, 2]^3 leaves [0, 1]^3.
    Vector3f corners[8] = { Vector3f(-1, -1, -1), Vector3f(1, -1, -1), Vector3f(1, 1, -1), Vector3f(-1, 1, -1),
                            Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1) };
    MinMaxAABB box(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    std::vector<Vector3f> out;
    ClipFrustumToBoxAndExtrude(corners, Vector3f(0, -1, 0), box, out);
    ASSERT_FALSE(out.empty());
    // The output holds pairs, a clipped vertex followed by its extruded copy, and the loop below
    // reads out[i + 1], so an odd size would run past the end.
    ASSERT_EQ(out.size() % 2, 0u);
    // Starts inverted, with its minimum at infinity, so the first Encapsulate sets both bounds.
    MinMaxAABB hull;
    for (size_t i = 0; i < out.size(); i += 2)
    {
        const Vector3f& v = out[i];
        const Vector3f& e = out[i + 1];
        hull.Encapsulate(v);
        EXPECT_GE(v.x, -1e-5f);
        EXPECT_LE(v.y, 1 + 1e-5f);
        // Extruded against the light direction to the box's top face.
        EXPECT_VEC3_NEAR(e, Vector3f(v.x, 2, v.z), 1e-5f);
    }
    EXPECT_VEC3_NEAR(hull.m_Min, Vector3f(0, 0, 0), 1e-5f);
    EXPECT_VEC3_NEAR(hull.m_Max, Vector3f(1, 1, 1), 1e-5f);

    std::vector<Vector3f> untouched(1, Vector3f(7, 7, 7));
    // With no overlap the vector is left as it was, neither cleared nor appended to, so a caller
    // that reuses one has to clear it itself.
    ClipFrustumToBoxAndExtrude(corners, Vector3f(0, -1, 0), MinMaxAABB(Vector3f(5, 5, 5), Vector3f(6, 6, 6)), untouched);
    ASSERT_EQ(untouched.size(), 1u);
}
