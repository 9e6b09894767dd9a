// The kit's exact closest features of spheres, capsules and boxes against Bullet's GJK distance
// (EPA for the depth of an overlap) driven directly, on shapes of ordinary proportions where that is
// accurate: the same gap or depth, the same normal for a gap, points on both surfaces, and overlap
// tests that agree with the gap's sign.
#include "Platform/PhysicsKit/BulletPrimitivePairs.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
// A test builds its own Draw, and the fixed seed makes a build repeat the same cases on each run,
// so the index from SCOPED_TRACE is enough to find a failing one. An extra or reordered draw
// changes the cases after it.
struct Draw
{
    std::mt19937 engine{3};
    float Next(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); }
    btTransform Pose(float spread)
    {
        // The small z offset keeps three zero draws from giving an axis that cannot be normalized.
        const btVector3 axis = btVector3(Next(-1, 1), Next(-1, 1), Next(-1, 1)) + btVector3(0, 0, 1e-3f);
        return btTransform(btQuaternion(axis.normalized(), Next(0, 6.2831853f)), btVector3(Next(-spread, spread), Next(-spread, spread), Next(-spread, spread)));
    }
};

// Bullet's signed distance of the two shapes, its normal on b towards a.
float Gjk(const btConvexShape& a, const btTransform& ta, const btConvexShape& b, const btTransform& tb, btVector3& normal)
{
    // The simplex solver serves separated shapes; the penetration solver takes over on overlap,
    // where the distance comes out negative.
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver depth;
    btGjkPairDetector detector(&a, &b, &simplex, &depth);
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = ta;
    input.m_transformB = tb;
    btPointCollector out;
    detector.getClosestPoints(input, out, nullptr);
    EXPECT_TRUE(out.m_hasResult);
    normal = out.m_normalOnBInWorld;
    return out.m_distance;
}

// How far p is outside the box (negative inside: the depth to its nearest face).
float BoxGap(const btVector3& p, const btTransform& box, const btVector3& half)
{
    // In the box's frame each axis has its own excess over the half extent. For half extents of 1,
    // the point (2, 0, 0) gives (1, -1, -1) and a gap of 1, while (0.5, 0, 0) gives (-0.5, -1, -1)
    // and a result of -0.5.
    const btVector3 local = box.invXform(p);
    btVector3 out;
    for (int i = 0; i < 3; ++i)
        out[i] = std::fabs(local[i]) - half[i];
    const float inside = std::fmin(0.0f, std::fmax(out.x(), std::fmax(out.y(), out.z())));
    return btVector3(std::fmax(out.x(), 0.0f), std::fmax(out.y(), 0.0f), std::fmax(out.z(), 0.0f)).length() + inside;
}

// Distance from p to the nearest point of the segment, with the ends clamped. A sphere passes its
// centre as both ends, so zero length must not reach the division.
float SegmentGap(const btVector3& p, const btVector3& a, const btVector3& b)
{
    const btVector3 d = b - a;
    const float t = d.length2() > 0 ? std::fmax(0.0f, std::fmin(1.0f, (p - a).dot(d) / d.length2())) : 0.0f;
    return (p - (a + d * t)).length();
}

// A point of a round shape (segment a..b, radius r) against B: a gap as Bullet finds it, the
// normal along Bullet's for a gap, the point on B's surface and the point on A's.
void ExpectLikeBullet(const KitPairPoint& p, float gjk, const btVector3& gjkNormal, const btVector3& a, const btVector3& b, float r,
                      float gapOnB)
{
    // Within 1e-3 of touching, neither branch compares with Bullet, since the sign is not
    // dependable there; the surface checks below still run.
    if (gjk > 1e-3f)
    {
        EXPECT_NEAR(p.distance, gjk, 1e-4f);
        EXPECT_GT(p.normal.dot(gjkNormal), 0.999f);
    }
    else if (gjk < -1e-3f)
    {
        // Only the depth is compared, with a looser tolerance than for gaps: an overlap can have
        // several directions of nearly equal depth, so the normals may rightly differ.
        EXPECT_NEAR(p.distance, gjk, 2e-3f) << "the depth of the overlap";
    }
    // (Where a capsule's segment enters a box the point lies on the box's support plane instead.)
    if (p.distance > -r)
    {
        EXPECT_NEAR(gapOnB, 0.0f, 1e-4f) << "the point lies on B's surface";
    }
    // This holds for either sign: a negative distance moves the point against the normal, into B,
    // where A's surface lies.
    EXPECT_NEAR(SegmentGap(p.pointOnB + p.normal * p.distance, a, b), r, 1e-4f) << "the point moved by the gap lies on A's surface";
}
}  // namespace

// Even indices test a sphere and odd ones a capsule, each against a box placed nearer the origin,
// so that both gaps and overlaps come up.
TEST(PrimitivePairs, SpheresAndCapsulesAgainstBoxesFindBulletsGapAndDepth)
{
    Draw draw;
    int gaps = 0, overlaps = 0;
    for (int i = 0; i < 3000; ++i)
    {
        SCOPED_TRACE(i);
        const btVector3 half(draw.Next(0.2f, 2), draw.Next(0.2f, 2), draw.Next(0.2f, 2));
        const btTransform box = draw.Pose(0.5f);
        btBoxShape boxShape(half);
        // With a margin Bullet would round the edges and corners of the box; the kit's functions
        // are given the sharp one.
        boxShape.setMargin(0);
        const float r = draw.Next(0.05f, 0.5f), h = i % 2 == 0 ? 0.0f : draw.Next(0.05f, 1.0f);
        const btTransform round = draw.Pose(2.5f);
        const btVector3 a = round(btVector3(-h, 0, 0)), b = round(btVector3(h, 0, 0));
        btVector3 normal;
        float gjk;
        KitPairPoint points[3];
        int count = 1;
        if (h == 0.0f)
        {
            btSphereShape sphere(r);
            gjk = Gjk(sphere, round, boxShape, box, normal);
            points[0] = KitSphereBox(a, r, box, half);
            EXPECT_EQ(KitSphereBoxOverlap(a, r, box, half), points[0].distance <= 0);
        }
        else
        {
            // Bullet takes the full length between the cap centres, and h is half of it: h = 0.5
            // gives a segment of length 1.
            btCapsuleShapeX capsule(r, 2 * h);
            gjk = Gjk(capsule, round, boxShape, box, normal);
            count = KitCapsuleBox(a, b, r, box, half, 1e30f, points);
            ASSERT_GE(count, 1);
            EXPECT_EQ(KitCapsuleBoxOverlap(a, b, r, box, half), points[0].distance <= 0);
            for (int k = 1; k < count; ++k)
                EXPECT_GE(points[k].distance, points[0].distance - 1e-5f) << "the first point is the nearest";
        }
        ExpectLikeBullet(points[0], gjk, normal, a, b, r, BoxGap(points[0].pointOnB, box, half));
        gaps += gjk > 1e-3f;
        overlaps += gjk < -1e-3f;
    }
    // The checks depend on the sign of the gap, so without these counts a changed draw could leave
    // one branch hardly run and still pass.
    EXPECT_GT(gaps, 500);
    EXPECT_GT(overlaps, 500);
}

TEST(PrimitivePairs, SpheresAndCapsulesAgainstCapsulesFindBulletsGapAndDepth)
{
    Draw draw;
    int gaps = 0, overlaps = 0;
    for (int i = 0; i < 3000; ++i)
    {
        SCOPED_TRACE(i);
        const float rb = draw.Next(0.05f, 0.6f), hb = draw.Next(0.05f, 1.5f);
        const btTransform other = draw.Pose(0.3f);
        const btVector3 q0 = other(btVector3(-hb, 0, 0)), q1 = other(btVector3(hb, 0, 0));
        btCapsuleShapeX capsuleB(rb, 2 * hb);
        const float r = draw.Next(0.05f, 0.5f), h = i % 2 == 0 ? 0.0f : draw.Next(0.05f, 1.0f);
        const btTransform round = draw.Pose(1.5f);
        const btVector3 a = round(btVector3(-h, 0, 0)), b = round(btVector3(h, 0, 0));
        btVector3 normal;
        float gjk;
        KitPairPoint point;
        if (h == 0.0f)
        {
            btSphereShape sphere(r);
            gjk = Gjk(sphere, round, capsuleB, other, normal);
            point = KitSphereCapsule(a, r, q0, q1, rb);
        }
        else
        {
            btCapsuleShapeX capsule(r, 2 * h);
            gjk = Gjk(capsule, round, capsuleB, other, normal);
            KitPairPoint points[3];
            // Fatal on purpose: without a point, points[0] would hold nothing to compare.
            ASSERT_GE(KitCapsuleCapsule(a, b, r, q0, q1, rb, 1e30f, points), 1);
            point = points[0];
        }
        // Two round shapes touch when their centre lines are no further apart than the sum of the
        // radii; for the sphere, a and b coincide.
        EXPECT_EQ(KitSegmentsWithin(a, b, q0, q1, r + rb), point.distance <= 0);
        ExpectLikeBullet(point, gjk, normal, a, b, r, SegmentGap(point.pointOnB, q0, q1) - rb);
        gaps += gjk > 1e-3f;
        overlaps += gjk < -1e-3f;
    }
    EXPECT_GT(gaps, 500);
    EXPECT_GT(overlaps, 500);
}

// Only the sign of Bullet's distance is used here, because the kit function under test answers yes
// or no.
TEST(PrimitivePairs, BoxesOverlapWhereBulletFindsThemOverlapping)
{
    Draw draw;
    int clear = 0;
    for (int i = 0; i < 3000; ++i)
    {
        SCOPED_TRACE(i);
        const btVector3 ha(draw.Next(0.1f, 2), draw.Next(0.1f, 2), draw.Next(0.1f, 2)), hb(draw.Next(0.1f, 2), draw.Next(0.1f, 2), draw.Next(0.1f, 2));
        const btTransform a = draw.Pose(0.2f), b = draw.Pose(2.5f);
        btBoxShape boxA(ha), boxB(hb);
        boxA.setMargin(0);
        boxB.setMargin(0);
        btVector3 normal;
        const float gjk = Gjk(boxA, a, boxB, b, normal);
        // So close to touching, rounding could decide the sign on either side.
        if (std::fabs(gjk) < 1e-3f)
            continue;
        ++clear;
        EXPECT_EQ(KitBoxBoxOverlap(a, ha, b, hb), gjk < 0) << gjk;
    }
    // Limits how many cases the skip above may drop: at least 2501 of the 3000 must have been
    // compared.
    EXPECT_GT(clear, 2500);
}
