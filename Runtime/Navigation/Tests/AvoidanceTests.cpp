// Obstacle shapes (capsule slices, box slices, hulls, overlaps, offsets) as tables, and the
// velocity sampler against an independent numpy model (Tests/Data/avoidance_reference.py) over
// 1,000 random scenes of neighbours, walls, capsules and boxes: velocities within 1e-5 and the
// number of candidates exact.
#include "Navigation/Crowd/AvoidanceSampler.h"
#include "Navigation/Crowd/ObstacleShapes.h"
#include "Navigation/Mesh/NavMeshGeometry.h"
#include "Navigation/Tests/NavigationObjectSupport.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{
// Checks the 2D obstacle geometry first and then the sampler that is fed with it. Shape tests call
// free functions with hand-worked numbers: a slab between two heights cuts a capsule or box, and
// the result is a flat outline whose Vector2f holds world x and z. The sampler tests follow one
// call order: Begin sets the agent, Put calls add circles, walls, capsules and boxes, and Sample
// returns a velocity and a candidate count. The last test repeats that order for each scene read
// from a generated text file, with a new sampler every time.
TEST(ObstacleShapes, CapsuleSlices)
{
    const Vector3f up(0, 1, 0);
    Vector2f p0, p1;
    float radius = 0.0f;
    // Radius 0.5, half height 1.5: straight part from y = -1 to 1 about the centre.
    const Vector3f e(0.5f, 1.5f, 0.3f);
    float r, hh;
    // The half height 1.5 includes the cap, so the straight part is 1.5 - 0.5 = 1. The smaller z
    // extent of 0.3 does not shrink the radius.
    CapsuleRadiusAndHalfHeight(e, r, hh);
    EXPECT_EQ(r, 0.5f);
    EXPECT_EQ(hh, 1.0f);
    // The slab grazes the lower sphere: one circle of the reduced radius.
    EXPECT_EQ(SliceCapsule(Vector3f(1, 2, 3), e, up, 0.0f, 0.7f, p0, p1, radius), 1);
    EXPECT_EQ(p0.x, 1.0f);
    EXPECT_EQ(p0.y, 3.0f);
    // The axis starts at y = 2 - 1 = 1 and the slab ends at 0.7, so the gap is 0.3 and the
    // circle's radius is sqrt(0.25 - 0.09) = 0.4.
    EXPECT_FLOAT_EQ(radius, std::sqrt(0.25f - 0.09f));
    // Farther than r below or above: nothing.
    EXPECT_EQ(SliceCapsule(Vector3f(0, 2, 0), e, up, -2.0f, 0.4f, p0, p1, radius), 0);
    // The axis ends at y = 3, so a slab from 3.6 is 0.6 away, more than the radius of 0.5.
    EXPECT_EQ(SliceCapsule(Vector3f(0, 2, 0), e, up, 3.6f, 5.0f, p0, p1, radius), 0);
    // The straight part reaches in: a (zero-length) segment of the full radius.
    EXPECT_EQ(SliceCapsule(Vector3f(0, 2, 0), e, up, 1.5f, 2.5f, p0, p1, radius), 2);
    EXPECT_EQ(radius, 0.5f);
    EXPECT_EQ(p0.x, p1.x);
    // A lying capsule (no vertical extent of its axis) does not divide by zero.
    const Vector3f lying(1, 0, 0);
    EXPECT_EQ(SliceCapsule(Vector3f(0, 0, 0), e, lying, -0.2f, 0.2f, p0, p1, radius), 2);
    EXPECT_TRUE(std::isfinite(p0.x) && std::isfinite(p1.x));
    EXPECT_FLOAT_EQ(std::fabs(p1.x - p0.x), 2.0f);
    float pen = 0.0f;
    // Penetration is the sum of the radii minus the distance: 0.5 + 0.5 - 0.9 = 0.1. At distance
    // 1.0 it is 0, yet still counts as an overlap.
    EXPECT_TRUE(CapsuleCircleOverlap(Vector3f(0, 2, 0), e, up, Vector3f(0.9f, 2, 0), 0.5f, 1.5f, 2.5f, pen));
    EXPECT_FLOAT_EQ(pen, 0.1f);
    EXPECT_TRUE(CapsuleCircleOverlap(Vector3f(0, 2, 0), e, up, Vector3f(1.0f, 2, 0), 0.5f, 1.5f, 2.5f, pen));
    EXPECT_EQ(pen, 0.0f);  // touching
    EXPECT_FALSE(CapsuleCircleOverlap(Vector3f(0, 2, 0), e, up, Vector3f(1.2f, 2, 0), 0.5f, 1.5f, 2.5f, pen));
    EXPECT_EQ(pen, 0.0f);
    // Each bound is the straight half length times the axis component, plus the radius: x gives 1
    // * 0.6 + 0.5 = 1.1.
    const Vector3f bounds = CapsuleBoundsExtents(e, Vector3f(0.6f, 0.8f, 0.0f));
    EXPECT_FLOAT_EQ(bounds.x, 0.6f + 0.5f);
    EXPECT_FLOAT_EQ(bounds.y, 0.8f + 0.5f);
}

TEST(ObstacleShapes, BoxSlicesHullsAndOverlaps)
{
    // The corners are deliberately out of order, so the hull has to sort them. The expected result
    // starts at the smallest x, then smallest y, and goes round clockwise.
    Vector2f square[4] = {Vector2f(1, 1), Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
    Vector2f hull[12];
    ASSERT_EQ(ConvexHull2D(square, 4, hull), 4);
    const Vector2f clockwise[4] = {Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0)};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(hull[i].x == clockwise[i].x && hull[i].y == clockwise[i].y) << i;
    Vector2f withInner[6] = {Vector2f(0, 0), Vector2f(2, 0), Vector2f(1, 0), Vector2f(2, 2), Vector2f(0, 2), Vector2f(0, 2)};
    EXPECT_EQ(ConvexHull2D(withInner, 6, hull), 4);  // collinear and repeated points go
    Vector2f one[1] = {Vector2f(3, 3)}, two[2] = {Vector2f(1, 0), Vector2f(0, 0)};
    // A single point yields no hull, while two distinct points are kept as a segment.
    EXPECT_EQ(ConvexHull2D(one, 1, hull), 0);
    EXPECT_EQ(ConvexHull2D(two, 2, hull), 2);

    float corners[8][3];
    const float c[3] = {0, 1, 0}, h[3] = {1, 1, 1}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    // Centre (0, 1, 0) with half sizes of 1 puts the box at y 0..2 and x and z -1..1.
    OrientedBoxCorners(corners, c, h, x, y, z);
    Vector2f slice[kMaxBoxSlicePoints];
    // Inside the box's height only edge crossings count: four vertical edges twice each.
    EXPECT_EQ(SliceBox(corners, 0.5f, 1.5f, slice), 8);
    // A slab that ends exactly at the bottom face plane contributes nothing from those corners.
    EXPECT_EQ(SliceBox(corners, -1.0f, 0.0f, slice), 0);
    float segments[12 * 4];
    Vector2f points[12];
    EXPECT_EQ(BoxSliceSegments(segments, points, corners, -1.0f, 0.0f, 0.5f), 0);
    // The eight crossings project onto four distinct corners, so four segments come out. The
    // points stay on the box outline; only the segments are moved out by 0.5.
    ASSERT_EQ(BoxSliceSegments(segments, points, corners, 0.5f, 1.5f, 0.5f), 4);
    EXPECT_EQ(points[0].x, -1.0f);
    EXPECT_EQ(points[0].y, -1.0f);
    EXPECT_FLOAT_EQ(segments[0], -1.5f);  // the west edge moved outwards
    float pen = 0.0f;
    EXPECT_TRUE(BoxCircleOverlap(corners, Vector3f(0, 1, 0), 0.5f, 0.5f, 1.5f, pen));
    EXPECT_FLOAT_EQ(pen, 1.5f);  // inside: distance to the edge plus the radius
    EXPECT_TRUE(BoxCircleOverlap(corners, Vector3f(1, 1, 0), 0.5f, 0.5f, 1.5f, pen));
    EXPECT_FLOAT_EQ(pen, 0.5f);  // on the edge: outside at distance 0
    // The centre is 0.3 outside the edge at x = 1, leaving 0.5 - 0.3 = 0.2. At 1.6 the gap of 0.6
    // exceeds the radius.
    EXPECT_TRUE(BoxCircleOverlap(corners, Vector3f(1.3f, 1, 0), 0.5f, 0.5f, 1.5f, pen));
    EXPECT_FLOAT_EQ(pen, 0.2f);
    EXPECT_FALSE(BoxCircleOverlap(corners, Vector3f(1.6f, 1, 0), 0.5f, 0.5f, 1.5f, pen));
    EXPECT_FALSE(BoxCircleOverlap(corners, Vector3f(0, 1, 0), 0.5f, 3.0f, 4.0f, pen));
    Vector2f a(1, 1), b(1, 1);
    // A segment of zero length has no direction to offset along, so both ends must stay where they
    // are.
    OffsetSegment2D(a, b, 2.0f);
    EXPECT_EQ(a.x, 1.0f);
    EXPECT_EQ(b.y, 1.0f);
    // The point is the last argument: (1, 1) lies 1 above the segment from (0, 0) to (2, 0).
    EXPECT_FLOAT_EQ(PointSegmentDistanceSq2D(Vector2f(0, 0), Vector2f(2, 0), Vector2f(1, 1)), 1.0f);
    // The box's z axis points along -x, so its half size 3 becomes the x bound; the sign of an
    // axis must not matter.
    const Vector3f boxBounds = BoxBoundsExtents(Vector3f(1, 2, 3), Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(-1, 0, 0));
    EXPECT_EQ(boxBounds.x, 3.0f);
    EXPECT_EQ(boxBounds.z, 1.0f);
}

TEST(AvoidanceSampling, SpecialCases)
{
    AvoidanceSampler s;
    s.Begin(Vector3f(0, 0, 0), 0.5f, 2.0f);
    int candidates = -1;
    const Vector3f desired(1.0f, 0, 0.5f);
    // With nothing put in, the desired velocity comes back unchanged and no candidate is tried.
    // The count starts at -1 so that the 0 has to be written by the call.
    Vector3f v = s.Sample(Vector3f(0, 0, 0), desired, 2.0f, 2.0f, AvoidanceQualityForType(4), &candidates);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.z, 0.5f);
    EXPECT_EQ(candidates, 0);
    s.PutCircle(Vector3f(3, 0, 0), Vector3f(0, 0, 0), 0.5f, 1.0f);
    // A top speed of 0 gives a zero velocity even though a neighbour is present.
    v = s.Sample(Vector3f(0, 0, 0), desired, 0.0f, 2.0f, AvoidanceQualityForType(4), &candidates);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
    v = s.Sample(Vector3f(0, 0, 0), desired, 2.0f, 2.0f, AvoidanceQualityForType(1), &candidates);
    EXPECT_LE(candidates, 11);
    v = s.Sample(Vector3f(0, 0, 0), desired, 2.0f, 2.0f, AvoidanceQualityForType(4), &candidates);
    // 66 is 3 * (7 * 3 + 1), from the depth, divisions and rings of entry 4 checked below; more
    // than 22 therefore takes more than one pass.
    EXPECT_LE(candidates, 66);
    EXPECT_GT(candidates, 22);
    // Along with the circle already there this makes 111 puts; the count must stop at the limit.
    for (int i = 0; i < 110; ++i)
        s.PutCircle(Vector3f(float(i), 0, 5), Vector3f(0, 0, 0), 0.1f, 1.0f);
    EXPECT_EQ(s.CircleCount(), AvoidanceSampler::kMaxEntries);
    // A type above 4 samples with entry 4.
    const AvoidanceQualityParams high = AvoidanceQualityForType(9);
    EXPECT_EQ(high.divisions, 7);
    EXPECT_EQ(high.rings, 3);
    EXPECT_EQ(high.depth, 3);
    const AvoidanceQualityParams two = AvoidanceQualityForType(2);
    EXPECT_EQ(two.divisions, 5);
    EXPECT_EQ(two.depth, 2);
}

TEST(AvoidanceSampling, AgreesWithTheIndependentModel)
{
    // The process id keeps test runs going on at the same time from overwriting each other's file.
    const std::string path = std::string(testing::TempDir()) + "/qorva_avoidance_" + std::to_string(getpid()) + ".txt";
    RunNavigationScript("avoidance_reference.py", path);
    std::ifstream in(path);
    std::string line, word;
    int scenes = 0, sampled = 0;
    while (std::getline(in, line))
    {
        SCOPED_TRACE("scene " + std::to_string(scenes));
        std::istringstream s(line);
        Vector3f pos, vel, dvel;
        float radius, height, vmax, horizon;
        int quality = 0, circles = 0, walls = 0, obstacles = 0;
        // Fields are read strictly in the order the script writes them, and word swallows the
        // label before each group. Velocities carry only x and z, so y is zeroed next.
        s >> word >> pos.x >> pos.y >> pos.z >> radius >> height >> vel.x >> vel.z >> dvel.x >> dvel.z >> vmax >> horizon >> quality;
        vel.y = dvel.y = 0.0f;
        AvoidanceSampler sampler;
        sampler.Begin(pos, radius, height);
        s >> word >> circles;
        for (int i = 0; i < circles; ++i)
        {
            Vector3f c, cv;
            float cr, cw;
            s >> c.x >> c.y >> c.z >> cv.x >> cv.y >> cv.z >> cr >> cw;
            sampler.PutCircle(c, cv, cr, cw);
        }
        s >> word >> walls;
        for (int i = 0; i < walls; ++i)
        {
            Vector3f p, q;
            s >> p.x >> p.y >> p.z >> q.x >> q.y >> q.z;
            sampler.PutWall(p, q);
        }
        s >> word >> obstacles;
        for (int i = 0; i < obstacles; ++i)
        {
            int kind = 0;
            AvoidanceObstacle o;
            Vector3f ov;
            s >> kind >> o.position.x >> o.position.y >> o.position.z >> o.size.x >> o.size.y >> o.size.z >> o.axisX.x >> o.axisX.y >>
                o.axisX.z >> o.axisY.x >> o.axisY.y >> o.axisY.z >> o.axisZ.x >> o.axisZ.y >> o.axisZ.z >> ov.x >> ov.y >> ov.z;
            // Kind 1 is a capsule here, whereas CarveShape in the carving tests uses 1 for a box.
            if (kind == 1)
                sampler.PutCapsule(o, ov);
            else
                sampler.PutBox(o, ov);
        }
        float ex = 0, ez = 0;
        int expectedCount = -1;
        s >> word >> ex >> ez >> expectedCount;
        int count = -1;
        const Vector3f result = sampler.Sample(vel, dvel, vmax, horizon, AvoidanceQualityForType(quality), &count);
        EXPECT_NEAR(result.x, ex, 1e-5f) << "circles " << sampler.CircleCount() << ", walls " << sampler.WallCount()
                                             << ", rectangles " << sampler.RectangleCount();
        EXPECT_NEAR(result.z, ez, 1e-5f);
        // The exact count catches a search that took another path but ended near the same
        // velocity.
        EXPECT_EQ(count, expectedCount) << "circles " << sampler.CircleCount() << ", walls " << sampler.WallCount()
                                             << ", rectangles " << sampler.RectangleCount();
        sampled += count > 0 ? 1 : 0;
        ++scenes;
    }
    std::filesystem::remove(path);
    // A script that wrote nothing would skip the loop without any failure, so the number of scenes
    // is checked too.
    EXPECT_EQ(scenes, 1000);
    // Scenes with no candidates compare no sampling at all; at least half must have really
    // searched.
    EXPECT_GE(sampled, 500);
}
}  // namespace
