/*
 * Shrinks closed outlines to fewer points. Preprocess drops the points of near-straight runs and
 * shifts the rest along their normals, while Simplify restarts from m_BasePoints and either
 * removes vertices one at a time by least added area or rebuilds the outline from its far points.
 * Removal is driven by m_Dirty: normals and convexity are refreshed for the listed points, then
 * their costs, and each removal lists the neighbours to refresh next. Clipping uses the box last
 * stored by UpdateBounds, so that has to run before a Simplify that clips.
 */
#include "Math/Geometry/OutlineContour.h"
#include "Math/Polynomials.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// Two floats within 10 units in the last place (same sign), or equal.
bool CloseInUlps(float a, float b)
{
    int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    // Differing signs fall back to plain equality, so +0 and -0 still match although their bit
    // patterns lie far apart.
    if ((ia < 0) != (ib < 0))
        return a == b;
    // With the sign bit masked off, neighbouring floats have neighbouring integers, so the
    // difference counts representable steps. The 64-bit type keeps the subtraction clear of
    // overflow.
    int64_t ma = ia & 0x7FFFFFFF, mb = ib & 0x7FFFFFFF;
    return std::llabs(ma - mb) <= 10;
}

inline float Cross2(const Vector2f& a, const Vector2f& b) { return a.x * b.y - a.y * b.x; }
}

// Numbers the eight sign combinations in order round the circle, so codes that differ by 1 modulo
// 8 are neighbouring directions; Preprocess relies on this. (-1, 1) gives 0, (-1, 0) gives 1, (0,
// 1) gives 7, and a zero step gives -1.
int OutlineDirectionCode(float dx, float dy)
{
    if (dx < 0)
        return dy > 0 ? 0 : (dy == 0 ? 1 : 2);
    if (dx > 0)
        return dy < 0 ? 4 : (dy == 0 ? 5 : 6);
    return dy < 0 ? 3 : (dy > 0 ? 7 : -1);
}

void OutlineContour::SetSize(int width, int height)
{
    m_Width = width;
    m_Height = height;
    UpdateBounds();
}

void OutlineContour::UpdateBounds()
{
    float minX = FLT_MAX, minY = FLT_MAX, maxX = FLT_MIN, maxY = FLT_MIN;
    for (const ContourPoint& p : m_Points)
    {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    // Both ends are held within 0 and the given size, so the box cannot reach outside that area
    // even when points do.
    auto hold = [](float v, int limit) { return v < 0.0f ? 0.0f : std::min(v, float(limit)); };
    m_MinX = hold(minX, m_Width);
    m_MaxX = hold(maxX, m_Width);
    m_MinY = hold(minY, m_Height);
    m_MaxY = hold(maxY, m_Height);
}

// Adds the unit normals of the two edges at the point and normalises the sum, so edge length has
// no influence. Each normal points right of travel, which is outward on a counter-clockwise
// outline with y up: (0,0), (1,0), (1,1) gives about (0.71, -0.71) at the middle point. A
// zero-length edge adds nothing, and two edges that fold straight back cancel to a zero normal.
void OutlineContour::ComputeNormal(int i)
{
    if (GetPointCount() < 3)
        return;
    Vector2f p = Point(i - 1).Position(), v = Point(i).Position(), n = Point(i + 1).Position();
    auto edgeNormal = [](const Vector2f& from, const Vector2f& to) {
        float len = Magnitude(to - from);
        return len > 0.00001f ? Vector2f(to.y - from.y, from.x - to.x) / len : Vector2f(0, 0);
    };
    Vector2f s = edgeNormal(p, v) + edgeNormal(v, n);
    float len = Magnitude(s);
    Vector2f normal = len > 0.00001f ? s / len : Vector2f(0, 0);
    Point(i).nx = normal.x;
    Point(i).ny = normal.y;
}

// Tests the point against the line from its previous to its next neighbour: w is positive when it
// lies left of that line. For (0,0), (1,0), (1,1), a = -1, b = 1 and c = 0, so w = -1 and the
// result is -1.
void OutlineContour::ComputeConvexity(int i)
{
    if (GetPointCount() < 3)
        return;
    const ContourPoint &p = Point(i - 1), &v = Point(i), &n = Point(i + 1);
    float a = p.y - n.y, b = n.x - p.x;
    float c = -(a * p.x) - b * p.y;
    float w = a * v.x + b * v.y + c;
    // A point exactly on the line is classed by the line's direction, so it too gets a definite 1
    // or -1 and RemoveOneVertex has one way to remove it.
    bool reflex = w > 0.0f || (w == 0.0f && (a == 0.0f ? b < 0.0f : a < 0.0f));
    Point(i).convexity = reflex ? 1 : -1;
}

// The cost is twice the area of the triangle cut off when the neighbours are joined directly. A
// negative value becomes -1, which FindCheapestVertex passes over; push is 0 because no neighbour
// moves.
void OutlineContour::ComputeReflexCost(int i)
{
    if (GetPointCount() < 3)
        return;
    const ContourPoint &p = Point(i - 1), &v = Point(i), &n = Point(i + 1);
    float e = (n.x - p.x) * (v.y - p.y) - (n.y - p.y) * (v.x - p.x);
    Point(i).cost = e >= 0.0f ? e : -1.0f;
    Point(i).push = 0.0f;
}

// Prices removing a convex point by pushing both neighbours out along their normals until the new
// edge between them passes through it. The neighbours' normals must be up to date. Five points are
// needed so that the two on each side are all distinct.
void OutlineContour::ComputeConvexCost(int i)
{
    if (GetPointCount() < 5)
        return;
    ContourPoint& self = Point(i);
    Vector2f p2 = Point(i - 2).Position(), p = Point(i - 1).Position(), v = self.Position();
    Vector2f n = Point(i + 1).Position(), n2 = Point(i + 2).Position();
    Vector2f np = Point(i - 1).Normal(), nn = Point(i + 1).Normal();
    auto fail = [&self]() {
        self.cost = -1.0f;
        self.push = 0.0f;
    };

    // The neighbours' normals must be less than a right angle apart and not parallel; for parallel
    // normals the quadratic's leading term A vanishes.
    float g = Dot(np, nn);
    if (g < 0.0f || CloseInUlps(g, 0.0f) || CloseInUlps(g, 1.0f))
        return fail();

    // The push distance D puts V on the line through P + D·nP and N + D·nN.
    float A = nn.x * np.y - nn.y * np.x;
    float B = -(Cross2(nn - np, v - p) - Cross2(n - p, np));
    float K = -Cross2(n - p, v - p);
    float r1 = -1.0f, r2 = -1.0f;
    if (SolveQuadraticEquation(A, B, K, &r1, &r2) == 0)
        return fail();
    // Takes the smaller root when both are positive, otherwise the larger. With P (0,0), V (1,-1),
    // N (2,0) and normals (-0.6,-0.8) and (0.6,-0.8), A = -0.96, B = -0.4 and K = 2. The roots are
    // 1.25 and about -1.67, so d = 1.25 and both neighbours land at y = -1, level with V.
    float d = (r1 > 0.0f && r2 > 0.0f) ? std::min(r1, r2) : std::max(r1, r2);
    if (d < 0.0f || std::isnan(d))
        return fail();

    Vector2f pp = p + np * d, nq = n + nn * d;
    // Sums twice the signed areas of the four triangles between the old path and the pushed one,
    // the same doubled scale as the reflex cost, so the two kinds of cost can be compared.
    self.cost = -Cross2(p - p2, pp - p2) - Cross2(p - pp, v - pp) - Cross2(n - v, nq - v) - Cross2(n - nq, n2 - nq);
    self.push = d;
}

// Ranks by cost plus the error inherited from removed neighbours, which steers removal away from
// places already simplified. The first of equal values wins; -1 means no vertex has a usable cost.
int OutlineContour::FindCheapestVertex() const
{
    int best = -1;
    float bestValue = FLT_MAX;
    for (int i = 0; i < GetPointCount(); ++i)
    {
        const ContourPoint& p = m_Points[i];
        if (p.cost >= 0.0f && p.error + p.cost < bestValue)
        {
            bestValue = p.error + p.cost;
            best = i;
        }
    }
    return best;
}

// Solves for the position of the crossing along each segment as a fraction from 0 to 1, ends
// included, so touching counts. Parallel segments give false even where they overlap.
bool SegmentsIntersect(const Vector2f& a, const Vector2f& b, const Vector2f& c, const Vector2f& d)
{
    float den = (b.x - a.x) * (d.y - c.y) - (b.y - a.y) * (d.x - c.x);
    float na = (a.y - c.y) * (d.x - c.x) - (a.x - c.x) * (d.y - c.y);
    float nb = (a.y - c.y) * (b.x - a.x) - (a.x - c.x) * (b.y - a.y);
    const double eps = double(0.00001f);
    if (std::fabs(double(na)) < eps && std::fabs(double(nb)) < eps && std::fabs(double(den)) < eps)
        return false;   // coincident
    if (std::fabs(double(den)) < eps)
        return false;   // parallel
    double ua = double(na) / double(den), ub = double(nb) / double(den);
    return ua >= 0.0 && ua <= 1.0 && ub >= 0.0 && ub <= 1.0;
}

bool OutlineContour::IntersectsContour(const Vector2f& a, const Vector2f& b) const
{
    const int n = GetPointCount();
    for (int k = 0; k < n; ++k)
    {
        Vector2f pk = m_Points[k].Position(), pk1 = Point(k + 1).Position();
        // Edges that share an end with the tested segment are skipped, since they would otherwise
        // count as touching there. The comparison is on exact coordinates.
        if (a == pk || b == pk1 || b == pk || a == pk1)
            continue;
        if (SegmentsIntersect(a, b, pk, pk1))
            return true;
    }
    return false;
}

bool OutlineContour::RemoveOneVertex()
{
    const int n = GetPointCount();
    if (n < 5)
        return false;
    // Each refused vertex gets cost -1, so the next search yields another one, and n + 1 attempts
    // are enough to run out of candidates. A refused vertex stays out until a later removal marks
    // it dirty and its cost is computed again.
    for (int attempt = 0; attempt <= n; ++attempt)
    {
        int i = FindCheapestVertex();
        if (i < 0)
            return false;
        ContourPoint& self = m_Points[i];
        ContourPoint& p = Point(i - 1);
        ContourPoint& nx = Point(i + 1);
        if (self.convexity <= 0)
        {
            Vector2f pp = p.Position() + p.Normal() * self.push;
            Vector2f nq = nx.Position() + nx.Normal() * self.push;
            Vector2f p2 = Point(i - 2).Position(), n2 = Point(i + 2).Position();
            // All three new edges are tested before either neighbour moves, so a refusal leaves
            // the outline's shape unchanged.
            if (IntersectsContour(p2, pp) || IntersectsContour(pp, nq) || IntersectsContour(nq, n2))
            {
                self.cost = -1.0f;
                continue;
            }
            p.x = pp.x;
            p.y = pp.y;
            nx.x = nq.x;
            nx.y = nq.y;
            // Both neighbours inherit the full cost, so repeated removals in one place grow
            // steadily dearer.
            p.error += self.cost;
            nx.error += self.cost;
            for (int d : { i - 2, i - 1, i + 1, i + 2 })
                m_Dirty.push_back(((d % n) + n) % n);
        }
        else
        {
            if (IntersectsContour(p.Position(), nx.Position()))
            {
                self.cost = -1.0f;
                continue;
            }
            p.error += self.cost;
            nx.error += self.cost;
            m_Dirty.push_back((i - 1 + n) % n);
            m_Dirty.push_back((i + 1) % n);
        }
        m_Points.erase(m_Points.begin() + i);
        // Erasing shifts every later index down by one, so the dirty list has to follow. With n =
        // 6 and i = 0 the convex case lists 4, 5, 1, 2, which become 3, 4, 0, 1.
        for (int& d : m_Dirty)
            if (d > i)
                --d;
        return true;
    }
    return false;
}

// Puts the segment's line in the form y = m·x + k and solves it at the chosen side. From (2,3) to
// (4,-1) with the bottom at 0, m = -2 and k = 7, giving (3.5, 0).
Vector2f IntersectSide(const OutlineContour& c, const Vector2f& p, const Vector2f& q, int side)
{
    float m = (q.y - p.y) / (q.x - p.x);
    double k = double(p.y) - double(p.x) * double(m);
    switch (side)
    {
        case kOutlineSideLeft:
        case kOutlineSideRight:
        {
            float s = side == kOutlineSideLeft ? c.m_MinX : c.m_MaxX;
            return Vector2f(s, float(double(s) * m + k));
        }
        case kOutlineSideBottom:
        case kOutlineSideTop:
        {
            float s = side == kOutlineSideBottom ? c.m_MinY : c.m_MaxY;
            // A vertical segment has no finite slope, and its x is already the answer.
            if (std::isinf(m) || std::isnan(m))
                return Vector2f(p.x, s);
            return Vector2f(float((double(s) - k) / m), s);
        }
        default:
            return Vector2f(0, 0);
    }
}

// Walks the edges once and cuts the outline against a single side; Simplify calls it for each side
// in turn. Output starts with the end of the first edge, so four inside points come out as 1, 2,
// 3, 0. New points are built from positions alone, so normals, costs and errors do not carry over.
void OutlineContour::ClipToBounds(int side)
{
    auto inside = [this, side](const ContourPoint& p) {
        switch (side)
        {
            case kOutlineSideLeft: return p.x >= m_MinX;
            case kOutlineSideRight: return p.x <= m_MaxX;
            case kOutlineSideBottom: return p.y >= m_MinY;
            case kOutlineSideTop: return p.y <= m_MaxY;
            default: return true;
        }
    };
    const int n = GetPointCount();
    Points out(m_Points.get_memory_label());
    for (int i = 0; i < n; ++i)
    {
        const ContourPoint& s = m_Points[i];
        const ContourPoint& e = Point(i + 1);
        if (inside(e))
        {
            if (!inside(s))
            {
                Vector2f c = IntersectSide(*this, e.Position(), s.Position(), side);
                out.push_back(ContourPoint(c.x, c.y));
            }
            out.push_back(ContourPoint(e.x, e.y));
        }
        else if (inside(s))
        {
            Vector2f c = IntersectSide(*this, s.Position(), e.Position(), side);
            out.push_back(ContourPoint(c.x, c.y));
        }
    }
    m_Points.swap(out);
}

// The projection t is left unscaled and compared with 0 and the squared length. When a equals b, t
// is 0 and the first return is taken, which keeps the division below from meeting a zero length.
float PointSegmentDistance(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    Vector2f ab = b - a;
    float t = Dot(p - a, ab);
    if (t <= 0.0f)
        return Magnitude(p - a);
    float len2 = SqrMagnitude(ab);
    if (t >= len2)
        return Magnitude(p - b);
    return Magnitude(p - (a + ab * (t / len2)));
}

void RemoveCollinearPoints(OutlineContour::Points& points, float limit)
{
    // After an erase p stays put, so the same anchor is tested against the next point. The loop
    // cannot test the two points at the seam of the closed outline; the checks after it do that.
    size_t p = 0;
    while (p + 2 < points.size())
    {
        if (PointSegmentDistance(points[p + 1].Position(), points[p].Position(), points[p + 2].Position()) <= limit)
            points.erase(points.begin() + p + 1);
        else
            ++p;
    }
    if (points.size() > 2 && PointSegmentDistance(points[0].Position(), points.back().Position(), points[1].Position()) <= limit)
        points.erase(points.begin());
    size_t n = points.size();
    if (n > 2 && PointSegmentDistance(points[n - 1].Position(), points[n - 2].Position(), points[0].Position()) <= limit)
        points.pop_back();
}

int OutlineContour::FindFarthestVertex(int from) const
{
    int best = -1;
    float bestDistance = -1.0f;
    for (int i = 0; i < GetPointCount(); ++i)
    {
        float d = Magnitude(m_Points[i].Position() - m_Points[from].Position());
        // Because equal distances replace the best, the last such index wins, and any non-empty
        // outline gives a valid index even if all its points coincide.
        if (d >= bestDistance)
        {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

void OutlineContour::Simplify(float reduction, int method)
{
    // Starting from the base points each time keeps repeated calls from adding up. A reduction of
    // 0.75 on 40 points gives a target of 10; outlines under five points keep all of them.
    m_Points.assign(m_BasePoints.begin(), m_BasePoints.end());
    const int n = GetPointCount();
    int target = int((1.0f - std::clamp(reduction, 0.0f, 1.0f)) * float(n));
    if (n >= 5)
    {
        if (method == 1)
            RemoveVertices(target);
        else
            Refine(target);
    }
    // Removing convex vertices pushes neighbours outward, possibly beyond the box, so outer
    // outlines are clipped back afterwards.
    if (method == 1 && m_Sign == kOutlineSignOuter)
        for (int side : { kOutlineSideLeft, kOutlineSideRight, kOutlineSideBottom, kOutlineSideTop })
            ClipToBounds(side);
}

void OutlineContour::RemoveVertices(int target)
{
    target = std::max(target, 5);
    m_Dirty.clear();
    for (int i = 0; i < GetPointCount(); ++i)
        m_Dirty.push_back(i);
    for (;;)
    {
        int count = GetPointCount();
        // Normals are finished for the whole list before any cost is computed, because a convex
        // cost reads the normals of both neighbours.
        for (int d : m_Dirty)
        {
            ComputeNormal(d);
            ComputeConvexity(d);
        }
        for (int d : m_Dirty)
        {
            if (m_Points[d].convexity <= 0)
                ComputeConvexCost(d);
            else
                ComputeReflexCost(d);
        }
        m_Dirty.clear();
        bool removed = RemoveOneVertex();
        if (!removed || count <= target)
            break;
    }
}

// Starts from two far-apart points and keeps adding the farthest point of the span that holds the
// most points, so detail spreads along the outline instead of gathering at the largest deviation.
// Indices chosen here are used on m_BasePoints, so m_Points must still match it on entry, as it
// does when called from Simplify.
void OutlineContour::Refine(int target)
{
    target = std::max(target, 4);
    const int n = GetPointCount();
    struct Span
    {
        int start, end, far, size;
        // Orders the heap by how many points a span holds, which puts the fullest span on top.
        bool operator<(const Span& o) const { return size < o.size; }
    };
    // The farthest point strictly between start and end (walking forward), and how many there are.
    auto makeSpan = [this, n](int start, int end) {
        Span s{ start, end, -1, 0 };
        if (start == end)
            return s;
        Vector2f a = m_Points[start].Position(), b = m_Points[end].Position();
        float best = -1.0f;
        // Walks forward with wrap-around: with n = 10, the span from 7 to 2 covers 8, 9, 0 and 1,
        // so its size is 4.
        for (int k = (start + 1) % n; k != end; k = (k + 1) % n)
        {
            float d = PointSegmentDistance(m_Points[k].Position(), a, b);
            if (d >= best)
            {
                best = d;
                s.far = k;
            }
            ++s.size;
        }
        return s;
    };

    dynamic_array<uint8_t> chosen(size_t(n), uint8_t(0), kMemTempAlloc);
    int a = FindFarthestVertex(0);
    int b = FindFarthestVertex(a);
    chosen[a] = chosen[b] = 1;
    // If all points coincide, both searches return the same index; no span is pushed and a single
    // point remains.
    int kept = a == b ? 1 : 2;
    dynamic_array<Span> heap(kMemTempAlloc);
    auto push = [&heap](const Span& s) {
        if (s.far >= 0)
        {
            heap.push_back(s);
            std::push_heap(heap.begin(), heap.end());
        }
    };
    if (a != b)
    {
        push(makeSpan(a, b));
        push(makeSpan(b, a));
    }
    while (!heap.empty() && kept < target)
    {
        std::pop_heap(heap.begin(), heap.end());
        Span s = heap.back();
        heap.pop_back();
        chosen[s.far] = 1;
        if (++kept == target)
            break;
        push(makeSpan(s.start, s.far));
        push(makeSpan(s.far, s.end));
    }
    m_Points.clear();
    // Copying in index order restores the outline's sequence, whatever order the points were
    // chosen in.
    for (int i = 0; i < n; ++i)
        if (chosen[i])
            m_Points.push_back(m_BasePoints[i]);
}

// Splits the chain at its farthest point until each piece is nearly straight, using a stack
// instead of recursion. The start is not written to out but the end is, so chains laid end to end
// do not repeat their joints.
void OutlineContour::SplitChain(int start, int end, dynamic_array<int>& out) const
{
    const int n = GetPointCount();
    // Ends still to reach, innermost last; each split reaches its far point before the end.
    dynamic_array<int> ends(kMemTempAlloc);
    ends.push_back(end);
    int s = start;
    while (!ends.empty())
    {
        int e = ends.back();
        if (e == s || e == (s + 1) % n)
        {
            out.push_back(e);
            s = e;
            ends.pop_back();
            continue;
        }
        Vector2f A = m_Points[s].Position(), B = m_Points[e].Position();
        float a = A.y - B.y, b = B.x - A.x;
        float c = -(a * A.x) - b * A.y;
        float best = -1.0f;
        int bestK = s;
        for (int k = s;; k = (k + 1) % n)
        {
            float v = std::fabs(a * m_Points[k].x + b * m_Points[k].y + c);
            if (v > best)
            {
                best = v;
                bestK = k;
            }
            if (k == e)
                break;
        }
        // The values compared are distance times chord length, which avoids a square root. The
        // limit amounts to half a unit measured along the chord's shorter axis: for (0,0) to (4,0)
        // it is 2, so a point 0.5 away gives 2 and is dropped, while one 1 away gives 4 and splits
        // the chain.
        float threshold = float(std::max(std::fabs(double(a)) / 2.0, std::fabs(double(b)) / 2.0));
        // Rounding can make an end point the farthest; stopping then prevents pushing an end that
        // brings the walk no further.
        if (best <= threshold || bestK == s || bestK == e)
        {
            out.push_back(e);
            s = e;
            ends.pop_back();
        }
        else
            ends.push_back(bestK);
    }
}

void OutlineContour::Preprocess(float offset)
{
    const int n = GetPointCount();
    if (n < 3)
        return;

    dynamic_array<int> corners(kMemTempAlloc);
    corners.push_back(0);
    bool seen[8] = {};
    int seenCount = 0;
    int ref = -1;
    for (int i = 0; i < n; ++i)
    {
        const ContourPoint& p = m_Points[i];
        const ContourPoint& q = Point(i + 1);
        int d = OutlineDirectionCode(p.x - q.x, p.y - q.y);
        if (d < 0)
            continue;
        if (!seen[d])
        {
            seen[d] = true;
            ++seenCount;
        }
        if (ref < 0)
            ref = d;
        else if ((d == ref || d == (ref + 1) % 8 || d == (ref + 7) % 8) && seenCount <= 2)
            continue;
        else
        {
            corners.push_back(i);
            std::fill(seen, seen + 8, false);
            seenCount = 0;
            ref = -1;
        }
    }

    dynamic_array<int> keep(kMemTempAlloc);
    // The last chain wraps back to the first corner: corners 0, 4, 9 give chains 0 to 4, 4 to 9
    // and 9 to 0, and each corner is kept once, as the end of its chain.
    for (size_t k = 0; k < corners.size(); ++k)
        SplitChain(corners[k], corners[(k + 1) % corners.size()], keep);

    Points kept(m_Points.get_memory_label());
    kept.reserve(keep.size());
    for (int index : keep)
        kept.push_back(m_Points[index]);
    m_Points.swap(kept);

    // All normals are computed before any point moves, since each depends on the positions of both
    // neighbours.
    for (int i = 0; i < GetPointCount(); ++i)
        ComputeNormal(i);
    for (ContourPoint& p : m_Points)
    {
        p.x += offset * p.nx;
        p.y += offset * p.ny;
    }
}
