#include "Math/Geometry/MonotoneTriangulator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>

namespace
{
// The sweep runs from the top (largest y, then smallest x) down. Edge e runs from point e to the
// next point of its contour; its upper end is the one the sweep meets first.
struct Sweep
{
    const std::vector<Vector2f>& p;
    std::vector<int> next, prev, rank, contour;
    bool failed = false;

    explicit Sweep(const std::vector<Vector2f>& points) : p(points) {}

    double Orient(int a, int b, int c) const
    {
        return (double(p[b].x) - p[a].x) * (double(p[c].y) - p[a].y) - (double(p[b].y) - p[a].y) * (double(p[c].x) - p[a].x);
    }
    int Upper(int e) const { return rank[e] < rank[next[e]] ? e : next[e]; }
    int Lower(int e) const { return rank[e] < rank[next[e]] ? next[e] : e; }
    // Where point v lies against edge e: negative left of it (smaller x along the sweep line).
    double Side(int e, int v) const { return Orient(Upper(e), Lower(e), v); }
    bool EdgeLeftOf(int a, int b)
    {
        if (a == b)
            return false;
        const int ua = Upper(a), ub = Upper(b);
        double o;
        if (rank[ub] > rank[ua])
        {
            o = Side(a, ub);
            if (o == 0.0 && ub == Lower(a))
                o = Side(a, Lower(b));
            if (o == 0.0)
                return Fail(a, b);
            return o > 0.0;
        }
        if (rank[ub] < rank[ua])
        {
            o = Side(b, ua);
            if (o == 0.0 && ua == Lower(b))
                o = Side(b, Lower(a));
            if (o == 0.0)
                return Fail(a, b);
            return o < 0.0;
        }
        o = Side(b, Lower(a));
        if (o == 0.0)
            return Fail(a, b);
        return o < 0.0;
    }
    // Two edges touch or overlap: the region is not one this sweep takes; any order keeps the tree sound.
    bool Fail(int a, int b)
    {
        failed = true;
        return a < b;
    }
    bool OnSegment(int a, int b, int c) const
    {
        return std::min(p[a].x, p[b].x) <= p[c].x && p[c].x <= std::max(p[a].x, p[b].x) && std::min(p[a].y, p[b].y) <= p[c].y &&
               p[c].y <= std::max(p[a].y, p[b].y);
    }
    // Whether edges e and f meet anywhere but at the one point two consecutive edges share.
    bool Meet(int e, int f) const
    {
        const int a = e, b = next[e], c = f, d = next[f];
        const double o1 = Orient(a, b, c), o2 = Orient(a, b, d), o3 = Orient(c, d, a), o4 = Orient(c, d, b);
        const int shared = a == c || a == d ? a : (b == c || b == d ? b : -1);
        if (shared >= 0)
        {
            if (o1 != 0.0 || o2 != 0.0)
                return false;
            // Collinear: they overlap when both run away from the shared point the same way.
            const int x = shared == a ? b : a, y = shared == c ? d : c;
            const double dot = (double(p[x].x) - p[shared].x) * (double(p[y].x) - p[shared].x) +
                               (double(p[x].y) - p[shared].y) * (double(p[y].y) - p[shared].y);
            return dot > 0.0;
        }
        if (((o1 > 0.0 && o2 < 0.0) || (o1 < 0.0 && o2 > 0.0)) && ((o3 > 0.0 && o4 < 0.0) || (o3 < 0.0 && o4 > 0.0)))
            return true;
        return (o1 == 0.0 && OnSegment(a, b, c)) || (o2 == 0.0 && OnSegment(a, b, d)) || (o3 == 0.0 && OnSegment(c, d, a)) ||
               (o4 == 0.0 && OnSegment(c, d, b));
    }
};

// A point looked up among the edges of the tree.
struct PointKey
{
    int v;
};

struct EdgeOrder
{
    using is_transparent = void;
    Sweep* sweep;
    bool operator()(int a, int b) const { return sweep->EdgeLeftOf(a, b); }
    bool operator()(int e, PointKey q) const { return Side(e, q) > 0.0; }
    bool operator()(PointKey q, int e) const { return Side(e, q) < 0.0; }
    double Side(int e, PointKey q) const
    {
        const double o = sweep->Side(e, q.v);
        if (o == 0.0)
            sweep->failed = true;  // the point lies on an edge
        return o;
    }
};

enum VertexKind : uint8_t { kRegular, kStart, kSplit, kEnd, kMerge };
}  // namespace

bool TriangulateNonCrossingOddRegion(const std::vector<Vector2f>& points, const std::vector<size_t>& contourStarts,
                                     std::vector<int>& triangles)
{
    const int n = int(points.size());
    Sweep s(points);
    s.next.assign(n, -1), s.prev.assign(n, -1), s.rank.assign(n, -1), s.contour.assign(n, -1);
    std::vector<int> order;
    order.reserve(n);
    int contours = 0;
    for (size_t c = 0; c < contourStarts.size(); ++c)
    {
        const int begin = int(contourStarts[c]), end = c + 1 < contourStarts.size() ? int(contourStarts[c + 1]) : n;
        if (begin < 0 || end > n || end - begin < 3)
            continue;
        for (int i = begin; i < end; ++i)
        {
            if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y))
                return false;
            s.next[i] = i + 1 < end ? i + 1 : begin;
            s.prev[i] = i > begin ? i - 1 : end - 1;
            s.contour[i] = contours;
            order.push_back(i);
        }
        ++contours;
    }
    if (order.empty())
        return false;
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return points[a].y > points[b].y || (points[a].y == points[b].y && points[a].x < points[b].x);
    });
    for (size_t k = 0; k < order.size(); ++k)
    {
        if (k > 0 && points[order[k]].x == points[order[k - 1]].x && points[order[k]].y == points[order[k - 1]].y)
            return false;  // a repeated point
        s.rank[order[k]] = int(k);
    }

    // The sweep: the status holds every edge the sweep line crosses, left to right; interiorRight
    // tells whether the region right of the edge is inside (an odd count of edges to its left and
    // itself), helper the lowest point seen since that edge's region was last cut.
    std::set<int, EdgeOrder> status(EdgeOrder{&s});
    std::vector<std::set<int, EdgeOrder>::iterator> where(n, status.end());
    std::vector<uint8_t> interiorRight(n, 0), kind(n, kRegular);
    std::vector<int> helper(n, -1), contourSign(contours, 0);
    std::vector<std::pair<int, int> > diagonals;
    auto diagonal = [&](int a, int b) { diagonals.push_back({std::min(a, b), std::max(a, b)}); };
    auto check = [&](std::set<int, EdgeOrder>::iterator a, std::set<int, EdgeOrder>::iterator b) {
        if (a != status.end() && b != status.end() && s.Meet(*a, *b))
            s.failed = true;
    };
    auto insert = [&](int e) {
        const auto placed = status.insert(e);
        if (!placed.second)
        {
            s.failed = true;
            return;
        }
        where[e] = placed.first;
        if (placed.first != status.begin())
            check(std::prev(placed.first), placed.first);
        check(placed.first, std::next(placed.first));
    };
    auto erase = [&](int e) {
        if (where[e] == status.end())
        {
            s.failed = true;
            return status.end();
        }
        const auto after = status.erase(where[e]);
        where[e] = status.end();
        return after;
    };
    // The edge just left of point v, whose region holds v; -1 when there is none.
    auto leftOf = [&](int v) {
        auto it = status.lower_bound(PointKey{v});
        return it == status.begin() ? -1 : *std::prev(it);
    };
    for (size_t k = 0; k < order.size() && !s.failed; ++k)
    {
        const int v = order[k], before = s.prev[v];
        const int edgeBefore = before, edgeAfter = v;  // before -> v and v -> next
        const bool beforeBelow = s.rank[before] > s.rank[v], afterBelow = s.rank[s.next[v]] > s.rank[v];
        auto connectMergeHelper = [&](int e) {
            if (helper[e] >= 0 && kind[helper[e]] == kMerge)
                diagonal(v, helper[e]);
        };
        // v becomes the helper of the edge left of it, which must have the region on its right;
        // false (the contours meet) when there is no such edge.
        auto helpLeft = [&]() {
            const int left = leftOf(v);
            if (left < 0 || !interiorRight[left])
                return false;
            connectMergeHelper(left);
            helper[left] = v;
            return true;
        };
        if (beforeBelow && afterBelow)
        {
            const int left = leftOf(v);
            const bool split = left >= 0 && interiorRight[left];
            const bool beforeFirst = s.EdgeLeftOf(edgeBefore, edgeAfter);
            const int leftEdge = beforeFirst ? edgeBefore : edgeAfter, rightEdge = beforeFirst ? edgeAfter : edgeBefore;
            if (contourSign[s.contour[v]] == 0)
                contourSign[s.contour[v]] = split ? -1 : 1;
            if (split)
            {
                kind[v] = kSplit;
                diagonal(v, helper[left]);
                helper[left] = v;
                interiorRight[leftEdge] = 0, interiorRight[rightEdge] = 1;
                helper[rightEdge] = v;
            }
            else
            {
                kind[v] = kStart;
                interiorRight[leftEdge] = 1, interiorRight[rightEdge] = 0;
                helper[leftEdge] = v;
            }
            insert(leftEdge);
            insert(rightEdge);
        }
        else if (!beforeBelow && !afterBelow)
        {
            if (where[edgeBefore] == status.end() || where[edgeAfter] == status.end())
            {
                s.failed = true;
                break;
            }
            const bool beforeFirst = std::next(where[edgeBefore]) == where[edgeAfter];
            if (!beforeFirst && std::next(where[edgeAfter]) != where[edgeBefore])
            {
                s.failed = true;  // something lies between the two edges that meet here
                break;
            }
            const int leftEdge = beforeFirst ? edgeBefore : edgeAfter, rightEdge = beforeFirst ? edgeAfter : edgeBefore;
            if (interiorRight[leftEdge])
            {
                kind[v] = kEnd;
                connectMergeHelper(leftEdge);
                erase(leftEdge);
                const auto after = erase(rightEdge);
                if (after != status.begin() && after != status.end())
                    check(std::prev(after), after);
            }
            else
            {
                kind[v] = kMerge;
                connectMergeHelper(rightEdge);
                erase(leftEdge);
                const auto after = erase(rightEdge);
                if (after != status.begin() && after != status.end())
                    check(std::prev(after), after);
                if (!helpLeft())
                {
                    s.failed = true;
                    break;
                }
            }
        }
        else
        {
            const int up = beforeBelow ? edgeAfter : edgeBefore, down = beforeBelow ? edgeBefore : edgeAfter;
            if (where[up] == status.end())
            {
                s.failed = true;
                break;
            }
            if (interiorRight[up])
            {
                connectMergeHelper(up);
                erase(up);
                interiorRight[down] = 1;
                helper[down] = v;
                insert(down);
            }
            else
            {
                erase(up);
                if (!helpLeft())
                {
                    s.failed = true;
                    break;
                }
                interiorRight[down] = 0;
                insert(down);
            }
        }
    }
    if (s.failed || !status.empty())
        return false;

    // The pieces: half-edges of the outline (both ways) and of the diagonals, each point's leaving
    // half-edges in counter-clockwise order; a face is walked by turning to the next leaving
    // half-edge clockwise of the way back, so each face runs counter-clockwise round its inside.
    std::sort(diagonals.begin(), diagonals.end());
    diagonals.erase(std::unique(diagonals.begin(), diagonals.end()), diagonals.end());
    std::vector<int> from, to;
    std::vector<int8_t> inside;  // of an outline half-edge: 1 when the region left of it is inside; -1 for a diagonal
    for (int e : order)
    {
        const bool downward = s.Upper(e) == e;
        const int8_t left = int8_t(downward ? interiorRight[e] : !interiorRight[e]);
        from.push_back(e), to.push_back(s.next[e]), inside.push_back(left);
        from.push_back(s.next[e]), to.push_back(e), inside.push_back(int8_t(1 - left));
    }
    for (const auto& d : diagonals)
    {
        from.push_back(d.first), to.push_back(d.second), inside.push_back(-1);
        from.push_back(d.second), to.push_back(d.first), inside.push_back(-1);
    }
    const int halfEdges = int(from.size());
    std::vector<int> first(n + 1, 0), leaving(halfEdges), position(halfEdges);
    for (int h = 0; h < halfEdges; ++h)
        ++first[from[h] + 1];
    for (int v = 0; v < n; ++v)
        first[v + 1] += first[v];
    {
        std::vector<int> fill(first.begin(), first.end() - 1);
        for (int h = 0; h < halfEdges; ++h)
            leaving[fill[from[h]]++] = h;
    }
    auto angle = [&](int h) { return std::atan2(double(points[to[h]].y) - points[from[h]].y, double(points[to[h]].x) - points[from[h]].x); };
    for (int v = 0; v < n; ++v)
    {
        std::sort(leaving.begin() + first[v], leaving.begin() + first[v + 1], [&](int a, int b) { return angle(a) < angle(b); });
        for (int k = first[v]; k < first[v + 1]; ++k)
        {
            if (k > first[v] && angle(leaving[k]) == angle(leaving[k - 1]))
                return false;  // two half-edges leave a point the same way
            position[leaving[k]] = k;
        }
    }
    auto following = [&](int h) {
        const int back = h ^ 1, v = to[h];
        const int k = position[back], degree = first[v + 1] - first[v];
        return leaving[first[v] + (k - first[v] + degree - 1) % degree];
    };

    std::vector<uint8_t> walked(halfEdges, 0);
    std::vector<int> face, left, right, merged, stack;
    double area = 0.0;
    std::vector<int> out;
    out.reserve(3 * order.size());
    auto emit = [&](int a, int b, int c) {
        out.push_back(a), out.push_back(b), out.push_back(c);
        area += std::fabs(s.Orient(a, b, c)) * 0.5;
    };
    for (int h0 = 0; h0 < halfEdges; ++h0)
    {
        if (walked[h0])
            continue;
        face.clear();
        int isInside = -1;
        int h = h0;
        for (int steps = 0; !walked[h]; ++steps)
        {
            if (steps > halfEdges)
                return false;
            walked[h] = 1;
            face.push_back(from[h]);
            if (isInside < 0 && inside[h] >= 0)
                isInside = inside[h];
            h = following(h);
        }
        if (h != h0)
            return false;
        if (isInside == 0)
            continue;
        const int size = int(face.size());
        if (size < 3)
            return false;
        // The top and the bottom; forward from the top runs down the left chain.
        int top = 0, bottom = 0;
        for (int i = 1; i < size; ++i)
        {
            top = s.rank[face[i]] < s.rank[face[top]] ? i : top;
            bottom = s.rank[face[i]] > s.rank[face[bottom]] ? i : bottom;
        }
        left.clear(), right.clear();
        for (int i = top; i != bottom; i = (i + 1) % size)
            left.push_back(face[i]);
        for (int i = (top + size - 1) % size; i != bottom; i = (i + size - 1) % size)
            right.push_back(face[i]);
        for (size_t i = 1; i < left.size(); ++i)
            if (s.rank[left[i]] < s.rank[left[i - 1]])
                return false;  // not monotone
        for (size_t i = 1; i < right.size(); ++i)
            if (s.rank[right[i]] < s.rank[right[i - 1]])
                return false;
        // The points from the top down, each with its chain (+1 left, -1 right).
        merged.clear();
        std::vector<int8_t> chain;
        size_t a = 0, b = 0;
        while (a < left.size() || b < right.size())
        {
            if (b >= right.size() || (a < left.size() && s.rank[left[a]] < s.rank[right[b]]))
                merged.push_back(left[a++]), chain.push_back(1);
            else
                merged.push_back(right[b++]), chain.push_back(-1);
        }
        merged.push_back(face[bottom]), chain.push_back(-1);
        const size_t count = merged.size(), triangleCount = out.size();
        stack.assign({0, 1});
        for (size_t j = 2; j + 1 < count; ++j)
        {
            if (chain[j] != chain[stack.back()])
            {
                for (size_t i = 0; i + 1 < stack.size(); ++i)
                    emit(merged[j], merged[stack[i]], merged[stack[i + 1]]);
                stack.assign({int(j - 1), int(j)});
            }
            else
            {
                int last = stack.back();
                stack.pop_back();
                while (!stack.empty())
                {
                    const double turn = s.Orient(merged[stack.back()], merged[last], merged[j]);
                    if (chain[j] > 0 ? !(turn > 0.0) : !(turn < 0.0))
                        break;
                    emit(merged[j], merged[last], merged[stack.back()]);
                    last = stack.back();
                    stack.pop_back();
                }
                stack.push_back(last);
                stack.push_back(int(j));
            }
        }
        for (size_t i = 0; i + 1 < stack.size(); ++i)
            emit(merged[count - 1], merged[stack[i]], merged[stack[i + 1]]);
        if (out.size() - triangleCount != 3 * (count - 2))
            return false;
    }

    // The triangles must cover the region: its area is each contour's, added for an outline and
    // taken away for a hole.
    double region = 0.0, scale = 0.0;
    std::vector<double> contourArea(contours, 0.0);
    for (int e : order)
        contourArea[s.contour[e]] += 0.5 * (double(points[e].x) * points[s.next[e]].y - double(points[s.next[e]].x) * points[e].y);
    for (int c = 0; c < contours; ++c)
    {
        if (contourSign[c] == 0)
            return false;
        region += contourSign[c] * std::fabs(contourArea[c]);
        scale += std::fabs(contourArea[c]);
    }
    if (!(std::fabs(area - region) <= 1e-6 * scale))
        return false;
    triangles.insert(triangles.end(), out.begin(), out.end());
    return true;
}
