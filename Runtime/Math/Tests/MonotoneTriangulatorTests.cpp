// The monotone sweep's triangles of non-crossing contours as a table: each case's triangle count
// (points - 2 for each part, + 2 for each hole), every outline edge used by one triangle and every
// other edge by two, and the triangles' area equal to the odd-rule region's from its own shoelace;
// contours that cross, touch or repeat a point are refused.
#include "Math/Geometry/MonotoneTriangulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace
{
typedef std::vector<Vector2f> Path;

// Signed area, positive for counterclockwise order with y up; callers take the absolute value, so
// direction does not matter to them. Coordinates are widened to double before multiplying, which
// keeps the sum over thousands of points within the tight area tolerance below.
double Shoelace(const Path& p)
{
    double twice = 0.0;
    for (size_t i = 0; i < p.size(); ++i)
        twice += double(p[i].x) * p[(i + 1) % p.size()].y - double(p[(i + 1) % p.size()].x) * p[i].y;
    return 0.5 * twice;
}

Path Square(float x0, float y0, float size, bool clockwise = false)
{
    Path p = {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
    if (clockwise)
        std::reverse(p.begin(), p.end());
    return p;
}

// Places n points around the origin, where radius receives the angle and the index, so a shape can
// vary by either.
template<class Radius>
Path Ring(int n, Radius radius)
{
    Path p;
    for (int i = 0; i < n; ++i)
    {
        const double a = 2.0 * M_PI * i / n;
        p.push_back(Vector2f(float(radius(a, i) * std::cos(a)), float(radius(a, i) * std::sin(a))));
    }
    return p;
}

// Joins the contours into one point list; starts holds the index of each contour's first point,
// and a contour ends where the next begins. A square with a square hole gives eight points and
// starts 0 and 4. Triangle corners are indices into this joined list.
struct Input
{
    std::vector<Vector2f> points;
    std::vector<size_t> starts;
    explicit Input(const std::vector<Path>& paths)
    {
        for (const Path& path : paths)
        {
            starts.push_back(points.size());
            points.insert(points.end(), path.begin(), path.end());
        }
    }
};

TEST(MonotoneTriangulator, NonCrossingContoursBecomeTrianglesThatCoverTheOddRegion)
{
    // A comb: ten teeth whose sides are straight runs of points, joined by flat stretches.
    Path comb = {{0, 0}, {20, 0}};
    // Runs from the rightmost tooth to the left so that the outline continues counterclockwise
    // from (20, 0): up the right side of a tooth, across its top, down its left side. Two base
    // points and ten times eight make 82.
    for (int t = 9; t >= 0; --t)
    {
        for (float y : {1.0f, 2.0f, 3.0f, 4.0f})
            comb.push_back(Vector2f(2.0f * t + 1.5f, y));
        for (float y : {4.0f, 3.0f, 2.0f, 1.0f})
            comb.push_back(Vector2f(2.0f * t + 0.5f, y));
    }
    const Path star = Ring(20, [](double, int i) { return i % 2 ? 1.0 : 3.0; });
    const Path wavy = Ring(4096, [](double a, int) { return 100.0 + 4.0 * std::sin(256.0 * a); });
    struct Case
    {
        const char* what;
        std::vector<Path> paths;
        // The signs and parts feed the expected values alone; the function under test sees just
        // points and starts, and has to tell holes from outlines by nesting.
        std::vector<int> signs;  // +1 an outline, -1 a hole
        int parts;               // separate pieces of the region
    };
    const Case cases[] = {
        {"a square", {Square(0, 0, 1)}, {1}, 1},
        {"a clockwise square", {Square(0, 0, 1, true)}, {1}, 1},
        {"a star", {star}, {1}, 1},
        {"a comb with straight runs and flat tops", {comb}, {1}, 1},
        {"a square with a hole running the same way", {Square(0, 0, 4), Square(1, 1, 2)}, {1, -1}, 1},
        {"an island in a hole", {Square(0, 0, 6), Square(1, 1, 4, true), Square(2, 2, 2)}, {1, -1, 1}, 2},
        {"two squares apart", {Square(0, 0, 1), Square(3, 0.5f, 1)}, {1, 1}, 2},
        {"a ring of 4,096 points with 256 waves", {wavy}, {1}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Input input(c.paths);
        std::vector<int> triangles;
        ASSERT_TRUE(TriangulateNonCrossingOddRegion(input.points, input.starts, triangles));
        int holes = 0;
        double region = 0.0;
        // A 4 by 4 square with a 2 by 2 hole counts 16 - 4 = 12, whichever way the contours run.
        for (size_t i = 0; i < c.paths.size(); ++i)
            holes += c.signs[i] < 0, region += c.signs[i] * std::fabs(Shoelace(c.paths[i]));
        // Three indices a triangle. For the island case, 12 points, one hole and two parts give 12
        // + 2 - 4 = 10 triangles, or 30 indices.
        EXPECT_EQ(triangles.size(), 3 * (input.points.size() + 2 * holes - 2 * c.parts));
        double area = 0.0;
        std::map<std::pair<int, int>, int> uses;
        for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        {
            const Path corners = {input.points[triangles[t]], input.points[triangles[t + 1]], input.points[triangles[t + 2]]};
            // Absolute values keep triangles of opposite winding from cancelling, which would hide
            // an overlap.
            area += std::fabs(Shoelace(corners));
            for (int k = 0; k < 3; ++k)
            {
                const int a = triangles[t + k], b = triangles[t + (k + 1) % 3];
                // Ordering the pair makes an edge count the same from whichever side a triangle
                // walks it.
                ++uses[{std::min(a, b), std::max(a, b)}];
            }
        }
        EXPECT_NEAR(area, region, 1e-9 * std::fabs(region) + 1e-9);
        int outline = 0, wrong = 0;
        for (size_t p = 0; p < c.paths.size(); ++p)
            for (size_t i = 0; i < c.paths[p].size(); ++i)
            {
                // The modulo closes a contour on its own first point and not on the start of the
                // next one.
                const int a = int(input.starts[p] + i), b = int(input.starts[p] + (i + 1) % c.paths[p].size());
                const auto found = uses.find({std::min(a, b), std::max(a, b)});
                wrong += found == uses.end() || found->second != 1;
                ++outline;
            }
        EXPECT_EQ(wrong, 0) << "outline edges not used by exactly one triangle";
        for (const auto& use : uses)
            wrong += use.second != 1 && use.second != 2;
        EXPECT_EQ(wrong, 0);
    }
}

TEST(MonotoneTriangulator, ContoursThatCrossTouchOrRepeatAPointAreRefused)
{
    const Path bowtie = {{0, 0}, {2, 2}, {2, 0}, {0, 2}};
    const Path onEdge = {{1, 0}, {2, -1}, {3, 0}};  // its first point on the square's bottom edge
    const Path corner = Square(1, 1, 1);             // touches the unit square at (1, 1)
    const Path repeated = {{0, 0}, {1, 0}, {1, 1}, {1, 0}, {0, 1}};
    const Path foldBack = {{0, 0}, {2, 0}, {1, 0}, {1, 1}};
    struct Case
    {
        const char* what;
        std::vector<Path> paths;
    };
    const Case cases[] = {
        {"a bowtie", {bowtie}},
        {"two overlapping squares", {Square(0, 0, 2), Square(1, 1, 2)}},
        {"squares touching at a corner", {Square(0, 0, 1), corner}},
        {"a point on another contour's edge", {Square(0, 0, 4), onEdge}},
        {"a repeated point", {repeated}},
        {"an edge folding back along the last", {foldBack}},
        {"a non-finite point", {{{0, 0}, {1, 0}, {NAN, 1}}}},
        {"nothing of three points", {{{0, 0}, {1, 0}}}},
    };
    for (const Case& c : cases)
    {
        const Input input(c.paths);
        // The 7 stands for output already collected; a refused input has to leave it as it was.
        std::vector<int> triangles = {7};
        EXPECT_FALSE(TriangulateNonCrossingOddRegion(input.points, input.starts, triangles)) << c.what;
        EXPECT_EQ(triangles, std::vector<int>{7}) << c.what << ": nothing appended";
    }
}
}  // namespace
