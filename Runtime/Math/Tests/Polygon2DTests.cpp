/*
 * Checks how a 2D polygon manages its list of paths: defaults, replacing paths or points,
 * generating regular shapes and zeroing bad vertices. Rejected calls are observed through the log:
 * LogCapture installs RecordErrors, which collects error messages in gErrors for the test to
 * count. A test that reads gErrors must create a LogCapture first.
 */
#include "Math/Geometry/Polygon2D.h"
#include "Foundation/Log/Log.h"
#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace
{
std::vector<std::string> gErrors;

bool RecordErrors(LogType type, const char* format, va_list args)
{
    if (type == kLogTypeError)
    {
        char buffer[512];
        vsnprintf(buffer, sizeof(buffer), format, args);
        gErrors.push_back(buffer);
    }
    return true;
}

// The sink is added once per process, since a second one would record each error twice. Nothing
// here removes it, so each new capture starts by clearing what earlier tests left behind.
struct LogCapture
{
    LogCapture()
    {
        static bool added = false;
        if (!added)
            AddLogSink(RecordErrors);
        added = true;
        gErrors.clear();
    }
};

std::vector<Vector2f> Points(const Polygon2D& p, int path)
{
    return std::vector<Vector2f>(p.GetPath(path).begin(), p.GetPath(path).end());
}

const std::vector<Vector2f> kSquare = { Vector2f(-1, -1), Vector2f(-1, 1), Vector2f(1, 1), Vector2f(1, -1) };
}

TEST(Polygon2D, NewPolygonIsTheUnitSquare)
{
    Polygon2D p;
    ASSERT_EQ(p.GetPathCount(), 1);
    EXPECT_EQ(Points(p, 0), kSquare);
    p.SetPathCount(3);
    p.Reset();
    EXPECT_EQ(p.GetPathCount(), 1);
    EXPECT_EQ(p.GetTotalPointCount(), 4u);
}

TEST(Polygon2D, SetPath)
{
    LogCapture capture;
    Polygon2D::TPath triangle;
    triangle.push_back(Vector2f(0, 0));
    triangle.push_back(Vector2f(1, 0));
    triangle.push_back(Vector2f(0, 1));

    Polygon2D p;
    p.SetPathCount(0);
    // Index 0 on an empty polygon creates the path. Index 1 on a polygon with one path is refused
    // below, so SetPath is no general append.
    p.SetPath(0, triangle);
    ASSERT_EQ(p.GetPathCount(), 1);
    EXPECT_EQ(p.GetPath(0), triangle);
    EXPECT_TRUE(gErrors.empty());

    p.SetPath(1, triangle);
    EXPECT_EQ(p.GetPathCount(), 1);
    ASSERT_EQ(gErrors.size(), 1u);
    EXPECT_NE(gErrors[0].find("Failed setting path. Index is out of bounds."), std::string::npos);

    Polygon2D empty;
    empty.SetPathCount(0);
    empty.SetPath(-1, triangle);
    EXPECT_EQ(empty.GetPathCount(), 0);
    EXPECT_EQ(gErrors.size(), 2u);
}

TEST(Polygon2D, SetPointsAndPathCount)
{
    Polygon2D p;
    p.SetPathCount(3);
    EXPECT_EQ(Points(p, 0), kSquare);   // the first path survives
    EXPECT_TRUE(p.GetPath(2).empty());
    EXPECT_EQ(p.GetPath(2).get_memory_label(), kMemDynamicArray);
    const Vector2f pts[2] = { Vector2f(5, 6), Vector2f(7, 8) };
    // Collapses the three paths into one. Setting no points, below, still leaves one empty path.
    p.SetPoints(pts, 2);
    ASSERT_EQ(p.GetPathCount(), 1);
    EXPECT_EQ(Points(p, 0), std::vector<Vector2f>(pts, pts + 2));
    p.SetPoints(nullptr, 0);
    ASSERT_EQ(p.GetPathCount(), 1);
    EXPECT_TRUE(p.GetPath(0).empty());

    Polygon2D fresh;
    fresh.SetPathCount(0);
    fresh.SetPoints(pts, 1);
    EXPECT_EQ(fresh.GetPath(0).get_memory_label(), kMemPhysics);
    fresh.SetPathCount(0);
    EXPECT_EQ(fresh.GetPathCount(), 0);
}

TEST(Polygon2D, GeneratePrimitive)
{
    Polygon2D p;
    // Point i sits at i × 90° clockwise from +y: (sin, cos) gives (0, 1), (1, 0), (0, −1), (−1,
    // 0).
    p.GeneratePrimitive(4, Vector2f(1, 1), Vector2f(0, 0));
    ASSERT_EQ(p.GetPathCount(), 1);
    const Vector2f expected[4] = { Vector2f(0, 1), Vector2f(1, 0), Vector2f(0, -1), Vector2f(-1, 0) };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(p.GetPath(0)[i].x, expected[i].x, 1e-6f);
        EXPECT_NEAR(p.GetPath(0)[i].y, expected[i].y, 1e-6f);
    }
    p.GeneratePrimitive(36, Vector2f(2, 3), Vector2f(10, -5));
    for (const Vector2f& v : p.GetPath(0))
    {
        float ex = (v.x - 10) / 2, ey = (v.y + 5) / 3;
        EXPECT_NEAR(ex * ex + ey * ey, 1.0f, 1e-5f);
    }
    // Clockwise: negative shoelace area.
    float area = 0;
    const Polygon2D::TPath& path = p.GetPath(0);
    // Runs on the 36-sided path before the next call replaces it. The modulo closes the loop; the
    // sum is about −37.5, twice the area, and only its sign matters.
    for (size_t i = 0; i < path.size(); ++i)
        area += Cross(path[i], path[(i + 1) % path.size()]);
    EXPECT_LT(area, 0);
    p.GeneratePrimitive(0, Vector2f(1, 1), Vector2f(0, 0));
    ASSERT_EQ(p.GetPathCount(), 1);
    EXPECT_TRUE(p.GetPath(0).empty());
}

TEST(Polygon2D, RemoveNonFinitePoints)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // One bad coordinate zeroes the whole vertex, so (nan, 1) becomes (0, 0), not (0, 1). 1e30 is
    // finite although its square overflows a float, so a test on the squared length would wrongly
    // clear it.
    const Vector2f pts[4] = { Vector2f(nan, 1), Vector2f(1, inf), Vector2f(1e30f, -1e30f), Vector2f(-inf, 2) };
    Polygon2D p;
    p.SetPoints(pts, 4);
    p.RemoveNonFinitePoints();
    EXPECT_EQ(p.GetPath(0)[0], Vector2f(0, 0));
    EXPECT_EQ(p.GetPath(0)[1], Vector2f(0, 0));
    EXPECT_EQ(p.GetPath(0)[2], Vector2f(1e30f, -1e30f));
    EXPECT_EQ(p.GetPath(0)[3], Vector2f(0, 0));
}
