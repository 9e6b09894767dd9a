/*
 * Turns the alpha of a pixel rectangle into closed outlines and, on request, into triangles.
 * Generate marks the corners of opaque pixels in two equal masks, then keeps taking contours out
 * of the working one: each trace walks a boundary and flips what it encloses, so a hole turns into
 * set bits that a later trace finds. The reference mask stays as built and tells outer contours
 * from holes. Contours accumulate over calls to Generate, and the const queries read that list.
 */
#include "Math/Geometry/OutlineGenerator.h"
#include "Math/Geometry/PolygonTessellator.h"
#include <algorithm>
#include <cmath>

// Bits stand for pixel corners, not pixels: an opaque pixel at (2, 0) sets corners 2 and 3 on rows
// 0 and 1, and adjacent pixels share corners. An empty rectangle leaves the mask with no bits.
void BuildOutlineMask(const ColorRGBA32* pixels, int w, int h, uint8_t alphaTolerance, int extrude, dynamic_bitset& mask)
{
    mask.resize(0);
    if (w <= 0 || h <= 0)
        return;
    const size_t count = size_t(w) * size_t(h);
    dynamic_bitset opaque(kMemDefault);
    opaque.resize(count);
    for (size_t i = 0; i < count; ++i)
        if (pixels[i].a > alphaTolerance)
            opaque.set(i);

    if (extrude > 0)
    {
        // City-block distance to the nearest opaque pixel, in two passes.
        dynamic_array<uint32_t> distance(count, 0u, kMemDefault);
        // Larger than the longest distance inside the rectangle, (w − 1) + (h − 1), so it can mean
        // that no opaque pixel has been found yet.
        const uint32_t far = uint32_t(w) + uint32_t(h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                size_t i = size_t(y) * w + x;
                if (opaque.test(i))
                {
                    distance[i] = 0;
                    continue;
                }
                uint32_t d = far;
                if (y > 0) d = std::min(d, distance[i - w] + 1);
                if (x > 0) d = std::min(d, distance[i - 1] + 1);
                distance[i] = d;
            }
        // The first pass only carries distances up and to the right, so this one runs in reverse.
        // For one row of five with only pixel 2 opaque, the first pass gives 6, 6, 0, 1, 2 and
        // this one 2, 1, 0, 1, 2; an extrude of 1 then fills pixels 1 to 3.
        for (int y = h - 1; y >= 0; --y)
            for (int x = w - 1; x >= 0; --x)
            {
                size_t i = size_t(y) * w + x;
                uint32_t d = distance[i];
                if (y + 1 < h) d = std::min(d, distance[i + w] + 1);
                if (x + 1 < w) d = std::min(d, distance[i + 1] + 1);
                distance[i] = d;
            }
        for (size_t i = 0; i < count; ++i)
            if (distance[i] <= uint32_t(extrude))
                opaque.set(i);
    }

    const size_t mw = size_t(w) + 1;
    mask.resize(mw * (size_t(h) + 1));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (opaque.test(size_t(y) * w + x))
            {
                size_t c = size_t(y) * mw + x;
                mask.set(c);
                mask.set(c + 1);
                mask.set(c + mw);
                mask.set(c + mw + 1);
            }
}

OutlineGenerator::OutlineGenerator() : m_Contours(kMemDefault), m_ReferenceMask(kMemDefault), m_WorkingMask(kMemDefault) {}

namespace
{
// Counter-clockwise with y up, starting at the left. The order decides which way a boundary is
// walked.
const int kNeighbours[8][2] = { { -1, 0 }, { -1, -1 }, { 0, -1 }, { 1, -1 }, { 1, 0 }, { 1, 1 }, { 0, 1 }, { -1, 1 } };
}

// Turns through the neighbours of cur, starting from the code of the direction back to prev, and
// takes the first set corner. All eight are tried, prev included, so the walk can come back along
// a spur one corner wide. Fails when prev equals cur or no neighbour is set.
bool OutlineGenerator::FindNextBoundaryPoint(const Vector2f& prev, const Vector2f& cur, Vector2f& next) const
{
    int c = OutlineDirectionCode(prev.x - cur.x, prev.y - cur.y);
    if (c < 0)
        return false;
    int cx = int(cur.x), cy = int(cur.y);
    for (int k = 0; k < 8; ++k)
    {
        const int* o = kNeighbours[(c + k) % 8];
        int x = cx + o[0], y = cy + o[1];
        if (x < 0 || y < 0 || x >= m_WorkingWidth || y >= m_WorkingHeight)
            continue;
        if (m_WorkingMask.test(size_t(y) * m_WorkingWidth + x))
        {
            next = Vector2f(float(x), float(y));
            return true;
        }
    }
    return false;
}

// Flips the enclosed corners by parity: each outline point toggles its row between the anchor
// column and itself, so stretches covered twice cancel out. For a square from (0, 0) to (3, 3)
// with anchor 0, row 1 flips columns 0 to 2 for the point at x = 3 and nothing for the one at x =
// 0. Clear corners inside become set, which exposes holes to the next trace.
void OutlineGenerator::EraseTracedRegion(const dynamic_array<Vector2f>& points)
{
    const int n = int(points.size());
    if (n < 1)
        return;
    auto toggleSpan = [this](int row, int from, int to) {
        if (row < 0 || row >= m_WorkingHeight)
            return;
        for (int x = std::max(from, 0); x < std::min(to, m_WorkingWidth); ++x)
            m_WorkingMask.flip(size_t(row) * m_WorkingWidth + x);
    };
    const int anchor = int(points[0].x);
    float prevY = points[n - 1].y;
    for (int i = 0; i < n; ++i)
    {
        Vector2f cur = points[i];
        // A run of points on one row counts as a single crossing, so it is folded into one point;
        // toggling for each of them would upset the parity.
        while (i + 1 < n && points[i + 1].y == cur.y)
        {
            int code = OutlineDirectionCode(cur.x - points[i + 1].x, cur.y - points[i + 1].y);
            if ((code == 1 && cur.y > prevY) || (code == 5 && prevY > cur.y))
                cur = points[i + 1];
            ++i;
        }
        int x = int(cur.x), row = int(cur.y);
        toggleSpan(row, std::min(anchor, x), std::max(anchor, x));
        // The outline touches this row and returns to the one it came from, so it does not cross.
        // The second toggle undoes the first.
        if (i + 1 < n && prevY != cur.y && points[i + 1].y == prevY)
            toggleSpan(row, std::min(anchor, x), std::max(anchor, x));
        prevY = cur.y;
    }
    // Spans leave out their right end, so the outline's own corners are cleared explicitly,
    // whatever the flips did to them.
    for (const Vector2f& p : points)
    {
        int x = int(p.x), y = int(p.y);
        if (x >= 0 && y >= 0 && x < m_WorkingWidth && y < m_WorkingHeight)
            m_WorkingMask.reset(size_t(y) * m_WorkingWidth + x);
    }
}

bool OutlineGenerator::NextContour(dynamic_array<Vector2f>& points, int& sign, float& area)
{
    // Every pass clears at least its start corner; the bound guards against masks that toggling
    // keeps refilling.
    const size_t maxPasses = m_WorkingMask.size() + 1;
    const size_t maxSteps = 4 * m_WorkingMask.size() + 8;
    for (size_t pass = 0; pass < maxPasses; ++pass)
    {
        points.clear();
        size_t s = m_WorkingMask.find_first();
        if (s == dynamic_bitset::npos)
            return false;
        Vector2f start(float(s % m_WorkingWidth), float(s / m_WorkingWidth));
        // A corner set now but clear in the reference mask was turned on by an earlier flip, so it
        // belongs to a hole.
        sign = m_ReferenceMask.test(s) ? kOutlineSignOuter : kOutlineSignHole;
        area = 0.0f;
        // The first set bit has no set corner to its left, so the walk can begin as if it came
        // from there.
        Vector2f prev(start.x - 1.0f, start.y), cur = start;
        for (size_t step = 0; step < maxSteps; ++step)
        {
            points.push_back(cur);
            Vector2f next;
            if (!FindNextBoundaryPoint(prev, cur, next))
                break;
            // Shoelace sum: positive when the walk is counter-clockwise with y up.
            area += (next.y * cur.x - next.x * cur.y) / 2.0f;
            prev = cur;
            cur = next;
            if (cur == start)
                break;
        }
        EraseTracedRegion(points);
        // Drops specks after they have been erased, so they are not found again. A single pixel
        // spans an area of 1 and is dropped; a block of 2 × 2 pixels spans 4 and is kept.
        if (std::fabs(area) < 4.0f)
            continue;
        // Both kinds are walked with the same turning order, so the winding that the sign calls
        // for is set here, before the area loses its sign.
        if ((sign == kOutlineSignOuter && area < 0.0f) || (sign == kOutlineSignHole && area > 0.0f))
            std::reverse(points.begin(), points.end());
        area = std::fabs(area);
        return true;
    }
    return false;
}

void OutlineGenerator::Generate(const ColorRGBA32* pixels, int width, int height, float reduction, uint8_t alphaTolerance,
                                bool holeDetection, int extrude, float normalOffset, int method)
{
    if (width <= 0 || height <= 0 || pixels == nullptr)
        return;
    BuildOutlineMask(pixels, width, height, alphaTolerance, extrude, m_ReferenceMask);
    // Tracing consumes this mask, while the sign test needs the other one unchanged, hence two
    // builds.
    BuildOutlineMask(pixels, width, height, alphaTolerance, extrude, m_WorkingMask);
    m_ReferenceWidth = m_WorkingWidth = width + 1;
    m_ReferenceHeight = m_WorkingHeight = height + 1;

    float areaSum = 0.0f;
    const size_t firstNew = m_Contours.size();
    dynamic_array<Vector2f> traced(kMemDefault);
    int sign;
    float area;
    while (NextContour(traced, sign, area))
    {
        if (sign == kOutlineSignHole && !holeDetection)
            continue;
        // With automatic reduction, holes under a quarter of the rectangle are ignored, and they
        // do not count in areaSum either.
        if (sign == kOutlineSignHole && area < 0.25f * float(width) * float(height) && reduction < 0.0f)
            continue;
        areaSum += sign == kOutlineSignOuter ? area : -area;

        OutlineContour& contour = m_Contours.emplace_back();
        contour.m_Width = width;
        contour.m_Height = height;
        contour.m_Sign = sign;
        contour.m_Area = area;
        contour.m_Points.reserve(traced.size());
        for (const Vector2f& p : traced)
            contour.m_Points.push_back(ContourPoint(p.x, p.y));
        contour.Preprocess(normalOffset);
        contour.UpdateBounds();
        // Simplify rebuilds from the base points, so they are copied after Preprocess has moved
        // the points and before any thinning.
        contour.m_BasePoints = contour.m_Points;
        contour.m_Dirty.clear();
    }

    if (reduction < 0.0f)
    {
        int budget = 0;
        for (size_t i = firstNew; i < m_Contours.size(); ++i)
            budget += m_Contours[i].m_Sign == kOutlineSignHole ? 2 : m_Contours[i].GetPointCount() - 2;
        // The larger the area per budget unit, the less is removed: an areaSum of 245760 with a
        // budget of 200 gives 1 − 100 / 200 = 0.5. A budget of zero or less means no reduction.
        reduction = budget > 0 ? std::clamp(1.0f - (1000.0f / 2457600.0f) * areaSum / float(budget), 0.0f, 1.0f) : 0.0f;
    }
    for (size_t i = firstNew; i < m_Contours.size(); ++i)
    {
        OutlineContour& contour = m_Contours[i];
        contour.Simplify(reduction, method);
        for (ContourPoint& p : contour.m_Points)
        {
            p.x = std::floor(p.x + 0.5f);
            p.y = std::floor(p.y + 0.5f);
        }
    }
}

// The index must be below GetContourCount(), as it is not checked. Only the copy is thinned; the
// stored contour keeps its points.
void OutlineGenerator::GetContour(int index, OutlineContour& out) const
{
    out = m_Contours[index];
    RemoveCollinearPoints(out.m_Points, 0.0001f);
}

void OutlineGenerator::Tessellate(dynamic_array<Vector2f>& vertices, dynamic_array<uint16_t>& indices, bool snap) const
{
    if (m_Contours.empty())
        return;
    vertices.clear_dealloc();
    indices.clear_dealloc();

    PolygonTessellator tessellator;
    for (const OutlineContour& contour : m_Contours)
    {
        OutlineContour::Points points(contour.m_Points);
        RemoveCollinearPoints(points, 0.0001f);
        // The tessellator reads x and y from the start of each record and steps by the record
        // size. An empty contour has no first element to point at.
        if (!points.empty())
            tessellator.AddContour(&points[0].x, points.size(), sizeof(ContourPoint));
    }
    dynamic_array<Vector2f> triangles(kMemDefault);
    tessellator.Tessellate(triangles);

    // Equal output vertices are merged; 16-bit indices address at most 65536 vertices, and
    // triangles past that are left out rather than given wrapped indices.
    for (size_t t = 0; t + 3 <= triangles.size(); t += 3)
    {
        uint16_t tri[3];
        size_t added = 0;
        bool fits = true;
        for (int k = 0; k < 3 && fits; ++k)
        {
            const Vector2f& v = triangles[t + k];
            size_t found = vertices.size();
            for (size_t i = 0; i < vertices.size(); ++i)
                if (std::fabs(vertices[i].x - v.x) <= 0.00001f && std::fabs(vertices[i].y - v.y) <= 0.00001f)
                {
                    found = i;
                    break;
                }
            if (found == vertices.size())
            {
                // Index 65535 is the last that fits. If 65535 vertices exist and a triangle needs
                // two new ones, the first gets 65535 and the second fails here.
                if (found > 0xFFFF)
                {
                    fits = false;
                    break;
                }
                vertices.push_back(v);
                ++added;
            }
            tri[k] = uint16_t(found);
        }
        if (!fits)
        {
            // Takes back the vertices this triangle had already added, so none is left without a
            // triangle. The loop then ends, even if later triangles would fit.
            vertices.resize_initialized(vertices.size() - added);
            break;
        }
        indices.push_back(tri[0]);
        indices.push_back(tri[1]);
        indices.push_back(tri[2]);
    }
    // Rounding comes after merging, so vertices may coincide afterwards; the indices stay valid.
    if (snap)
        for (Vector2f& v : vertices)
        {
            v.x = std::floor(v.x + 0.5f);
            v.y = std::floor(v.y + 0.5f);
        }
}

bool OutlineGenerator::GetBounds(RectT<float>& out) const
{
    if (m_Contours.empty())
        return false;
    float minX = m_Contours[0].m_MinX, minY = m_Contours[0].m_MinY;
    float maxX = m_Contours[0].m_MaxX, maxY = m_Contours[0].m_MaxY;
    for (const OutlineContour& c : m_Contours)
    {
        minX = std::min(minX, c.m_MinX);
        minY = std::min(minY, c.m_MinY);
        maxX = std::max(maxX, c.m_MaxX);
        maxY = std::max(maxY, c.m_MaxY);
    }
    out = RectT<float>(minX, minY, maxX - minX, maxY - minY);
    return true;
}
