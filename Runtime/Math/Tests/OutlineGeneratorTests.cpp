/*
 * Paints small images in memory, runs them through the outline generator, and checks the contours,
 * bounds, corner mask and triangles that come out. Image turns a predicate into pixels and
 * Generate traces them with the remaining arguments held constant, while SignedArea and Inside
 * measure contours independently of the stored m_Area and m_Sign. Two tests build a contour by
 * hand instead of tracing one: they fill its points, then call SetSize before using GetContour or
 * Tessellate.
 */
#include "Math/Geometry/OutlineGenerator.h"
#include <cmath>
#include <functional>
#include <vector>
#include <gtest/gtest.h>

namespace
{
// A w × h image whose opaque pixels are those the predicate picks.
std::vector<ColorRGBA32> Image(int w, int h, const std::function<bool(int, int)>& opaque)
{
    std::vector<ColorRGBA32> pixels(size_t(w) * h, ColorRGBA32(255, 255, 255, 0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (opaque(x, y))
                pixels[size_t(y) * w + x].a = 255;
    return pixels;
}

// Half the shoelace sum, so the sign gives the winding: (0, 0), (1, 0), (1, 1), (0, 1) yields +1,
// the reverse order −1. The last step asks for Point(count) and relies on it wrapping to the first
// point.
float SignedArea(const OutlineContour& c)
{
    float a = 0;
    for (int i = 0; i < c.GetPointCount(); ++i)
        a += Cross(c.Point(i).Position(), c.Point(i + 1).Position());
    return a * 0.5f;
}

// Even-odd test: counts the edges that a ray from p towards +x crosses, with j trailing i by one
// so the closing edge is included.
bool Inside(const OutlineContour& c, const Vector2f& p)
{
    bool in = false;
    for (int i = 0, j = c.GetPointCount() - 1; i < c.GetPointCount(); j = i++)
    {
        Vector2f a = c.m_Points[i].Position(), b = c.m_Points[j].Position();
        // An edge counts only if its ends lie on different sides of p.y, which skips horizontal
        // edges and so keeps the divisor b.y - a.y from being zero.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

OutlineGenerator Generate(const std::vector<ColorRGBA32>& px, int w, int h, float reduction, bool holes, int extrude)
{
    OutlineGenerator g;
    g.Generate(px.data(), w, h, reduction, 0, holes, extrude, 1.0f, 1);
    return g;
}
}

TEST(OutlineGenerator, TransparentImageHasNoOutline)
{
    std::vector<ColorRGBA32> px = Image(8, 8, [](int, int) { return false; });
    OutlineGenerator g = Generate(px, 8, 8, 0, true, 0);
    EXPECT_EQ(g.GetContourCount(), 0);
    // Preloaded values show that a failed GetBounds leaves its output untouched; the lone vertex
    // below does the same for Tessellate, which must neither clear nor append.
    RectT<float> bounds(1, 2, 3, 4);
    EXPECT_FALSE(g.GetBounds(bounds));
    EXPECT_EQ(bounds, RectT<float>(1, 2, 3, 4));
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    vertices.push_back(Vector2f(9, 9));
    g.Tessellate(vertices, indices, false);
    EXPECT_EQ(vertices.size(), 1u);
}

TEST(OutlineGenerator, SinglePixelAndDilation)
{
    std::vector<ColorRGBA32> px = Image(3, 3, [](int x, int y) { return x == 1 && y == 1; });
    EXPECT_EQ(Generate(px, 3, 3, 0, true, 0).GetContourCount(), 0);   // area 1: dropped
    // Dilation adds the four edge neighbours, giving a cross of 5 pixels; each of the four
    // diagonal cuts adds half a pixel, so the area is 5 + 4 × 0.5 = 7.
    OutlineGenerator dilated = Generate(px, 3, 3, 0, true, 1);
    ASSERT_EQ(dilated.GetContourCount(), 1);
    EXPECT_FLOAT_EQ(dilated.GetContours()[0].m_Area, 7.0f);   // the cross, its inner corners cut diagonally
    EXPECT_EQ(dilated.GetContours()[0].m_Sign, kOutlineSignOuter);
}

TEST(OutlineGenerator, SmallHolesCloseInTheCornerMask)
{
    // An opaque pixel sets its four corners, so the corners around a one-pixel hole are all set
    // and the hole vanishes, leaving the full 3 × 3 = 9.
    std::vector<ColorRGBA32> ring3 = Image(3, 3, [](int x, int y) { return !(x == 1 && y == 1); });
    OutlineGenerator g3 = Generate(ring3, 3, 3, 0, true, 0);
    ASSERT_EQ(g3.GetContourCount(), 1);
    EXPECT_FLOAT_EQ(g3.GetContours()[0].m_Area, 9.0f);
    // 5 × 5 with a 3 × 3 hole: the hole traces as area 1 and is dropped.
    std::vector<ColorRGBA32> ring5 = Image(5, 5, [](int x, int y) { return x == 0 || y == 0 || x == 4 || y == 4; });
    // The hole spans corners 1 to 4 on each axis, but its rim belongs to opaque pixels; only
    // corners 2 and 3 stay clear, one unit apart.
    OutlineGenerator g5 = Generate(ring5, 5, 5, 0, true, 0);
    ASSERT_EQ(g5.GetContourCount(), 1);
    EXPECT_EQ(g5.GetContours()[0].m_Sign, kOutlineSignOuter);
}

TEST(OutlineGenerator, HolesAndOrientation)
{
    auto frame = [](int x, int y) { return x < 4 || y < 4 || x >= 16 || y >= 16; };   // 20 × 20, 12 × 12 hole
    std::vector<ColorRGBA32> px = Image(20, 20, frame);
    OutlineGenerator g = Generate(px, 20, 20, 0, true, 0);
    ASSERT_EQ(g.GetContourCount(), 2);
    const OutlineContour& outer = g.GetContours()[0];
    const OutlineContour& hole = g.GetContours()[1];
    EXPECT_EQ(outer.m_Sign, kOutlineSignOuter);
    EXPECT_EQ(hole.m_Sign, kOutlineSignHole);
    EXPECT_FLOAT_EQ(outer.m_Area, 400.0f);
    // Hole pixels 4 to 15 leave corners 5 to 15 clear, so the traced side is 10, not 12. m_Area is
    // positive for both kinds; the winding differs.
    EXPECT_FLOAT_EQ(hole.m_Area, 100.0f);
    EXPECT_GT(SignedArea(outer), 0.0f);
    EXPECT_LT(SignedArea(hole), 0.0f);

    EXPECT_EQ(Generate(px, 20, 20, 0, false, 0).GetContourCount(), 1);
    // Automatic reduction keeps holes of at least a quarter of the rectangle (100 of 400 here)...
    EXPECT_EQ(Generate(px, 20, 20, -1, true, 0).GetContourCount(), 2);
    // ...and drops smaller ones.
    std::vector<ColorRGBA32> small = Image(20, 20, [](int x, int y) { return x < 6 || y < 6 || x >= 14 || y >= 14; });
    // Pixels 6 to 13 leave corners 7 to 13 clear: area 6 × 6 = 36, below the limit of 100. With
    // reduction 0, next, the same hole stays.
    EXPECT_EQ(Generate(small, 20, 20, -1, true, 0).GetContourCount(), 1);
    EXPECT_EQ(Generate(small, 20, 20, 0, true, 0).GetContourCount(), 2);

    RectT<float> bounds;
    ASSERT_TRUE(g.GetBounds(bounds));
    EXPECT_EQ(bounds, RectT<float>(0, 0, 20, 20));
}

TEST(OutlineGenerator, OutlineEnclosesEveryOpaquePixel)
{
    struct Case { const char* name; int w, h; std::function<bool(int, int)> shape; float reduction; };
    const Case cases[] = {
        { "disc", 24, 24, [](int x, int y) { return (x - 11.5f) * (x - 11.5f) + (y - 11.5f) * (y - 11.5f) < 64; }, 0.5f },
        { "L shape", 16, 12, [](int x, int y) { return x < 5 || y < 4; }, 0.8f },
        { "diagonal band", 20, 20, [](int x, int y) { return std::abs(x - y) < 4; }, 0.3f },
        { "two blobs", 30, 10, [](int x, int y) { return (x > 2 && x < 9 && y > 2 && y < 8) || (x > 18 && x < 27 && y > 1); }, 0.5f },
    };
    for (const Case& c : cases)
    {
        std::vector<ColorRGBA32> px = Image(c.w, c.h, c.shape);
        // Simplifying may move the outline outwards but must keep the centre of every opaque pixel
        // inside. Holes are off, so lying inside any one contour is enough.
        OutlineGenerator g = Generate(px, c.w, c.h, c.reduction, false, 0);
        ASSERT_GT(g.GetContourCount(), 0) << c.name;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
            {
                if (!c.shape(x, y))
                    continue;
                Vector2f centre(x + 0.5f, y + 0.5f);
                bool covered = false;
                for (const OutlineContour& contour : g.GetContours())
                    covered = covered || Inside(contour, centre);
                EXPECT_TRUE(covered) << c.name << " pixel " << x << ", " << y;
            }
        for (const OutlineContour& contour : g.GetContours())
            for (const ContourPoint& p : contour.m_Points)
            {
                EXPECT_EQ(p.x, std::floor(p.x));   // snapped
                EXPECT_GE(p.x, 0.0f);
                EXPECT_LE(p.x, float(c.w));
            }
    }
}

TEST(OutlineGenerator, GetContourDropsMidEdgePoints)
{
    OutlineGenerator g;
    // Of the seven points, (2, 0), (4, 3) and (0, 1) lie on straight edges. The last sits on the
    // closing edge from (0, 4) to (0, 0), so the wrap-around is covered too.
    OutlineContour& c = g.GetContours().emplace_back();
    for (Vector2f p : { Vector2f(0, 0), Vector2f(2, 0), Vector2f(4, 0), Vector2f(4, 3), Vector2f(4, 4), Vector2f(0, 4), Vector2f(0, 1) })
        c.m_Points.push_back(ContourPoint(p.x, p.y));
    c.SetSize(8, 8);
    OutlineContour out;
    g.GetContour(0, out);
    ASSERT_EQ(out.GetPointCount(), 4);
    EXPECT_EQ(out.m_Points[1].Position(), Vector2f(4, 0));
    EXPECT_EQ(g.GetContours()[0].GetPointCount(), 7);
}

TEST(OutlineGenerator, TessellateSquareAndSnap)
{
    OutlineGenerator g;
    OutlineContour& c = g.GetContours().emplace_back();
    for (Vector2f p : { Vector2f(-0.5f, -0.5f), Vector2f(2.5f, -0.5f), Vector2f(2.5f, 2.5f), Vector2f(-0.5f, 2.5f) })
        c.m_Points.push_back(ContourPoint(p.x, p.y));
    c.SetSize(4, 4);
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    g.Tessellate(vertices, indices, false);
    EXPECT_EQ(vertices.size(), 4u);
    ASSERT_EQ(indices.size(), 6u);
    // Signed areas are summed before fabs, so triangles of mixed winding would cancel and miss 3 ×
    // 3 = 9.
    float area = 0;
    for (size_t t = 0; t < indices.size(); t += 3)
        area += Cross(vertices[indices[t + 1]] - vertices[indices[t]], vertices[indices[t + 2]] - vertices[indices[t]]) * 0.5f;
    EXPECT_FLOAT_EQ(std::fabs(area), 9.0f);

    // The vectors are reused, so the checks also need Tessellate to replace the old vertices.
    // Snapping matches floor(x + 0.5): −0.5 becomes 0 and 2.5 becomes 3, where rounding to even
    // would give 2.
    g.Tessellate(vertices, indices, true);
    for (const Vector2f& v : vertices)
    {
        EXPECT_TRUE(v.x == 0.0f || v.x == 3.0f);
        EXPECT_TRUE(v.y == 0.0f || v.y == 3.0f);
    }
}

TEST(OutlineGenerator, TessellationLeavesHolesEmpty)
{
    std::vector<ColorRGBA32> px = Image(20, 20, [](int x, int y) { return x < 4 || y < 4 || x >= 16 || y >= 16; });
    OutlineGenerator g;
    g.Generate(px.data(), 20, 20, 0.0f, 0, true, 0, 0.0f, 1);
    ASSERT_EQ(g.GetContourCount(), 2);
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    g.Tessellate(vertices, indices, false);
    ASSERT_FALSE(indices.empty());
    float area = 0;
    for (size_t t = 0; t < indices.size(); t += 3)
    {
        Vector2f a = vertices[indices[t]], b = vertices[indices[t + 1]], c = vertices[indices[t + 2]];
        // With fabs taken per triangle, winding no longer matters; overlaps or gaps are what would
        // shift the total.
        area += std::fabs(Cross(b - a, c - a)) * 0.5f;
        Vector2f centroid = (a + b + c) / 3.0f;
        EXPECT_FALSE(centroid.x > 5.5f && centroid.x < 14.5f && centroid.y > 5.5f && centroid.y < 14.5f);
    }
    float expected = std::fabs(SignedArea(g.GetContours()[0])) - std::fabs(SignedArea(g.GetContours()[1]));
    EXPECT_NEAR(area, expected, 1e-3f);
}

TEST(OutlineGenerator, MaskBuilding)
{
    std::vector<ColorRGBA32> px = Image(3, 2, [](int x, int y) { return x == 2 && y == 0; });
    px[0].a = 10;   // at the tolerance: not opaque
    dynamic_bitset mask;
    BuildOutlineMask(px.data(), 3, 2, 10, 0, mask);
    // One bit per pixel corner: (3 + 1) × (2 + 1) = 12. Pixel (x, y) sets bit y × 4 + x, the next
    // one, and the same two a row on, so (2, 0) sets 2, 3, 6 and 7.
    ASSERT_EQ(mask.size(), 12u);
    std::vector<size_t> set;
    for (size_t i = 0; i < mask.size(); ++i)
        if (mask.test(i))
            set.push_back(i);
    EXPECT_EQ(set, (std::vector<size_t>{ 2, 3, 6, 7 }));
    BuildOutlineMask(px.data(), 3, 2, 10, 1, mask);   // dilated: pixels (1, 0) and (2, 1) join
    EXPECT_TRUE(mask.test(1));
    EXPECT_TRUE(mask.test(11));
    EXPECT_FALSE(mask.test(0));
}
