#include "Math/Geometry/PolygonTessellator.h"
#include "Math/Geometry/MonotoneTriangulator.h"
#include <GL/glu.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

namespace
{
// A point handed to the tessellator: its coordinates and its number among all its points (the
// contours' points in order, then the ones it made where edges cross).
struct TessVertex
{
    double coords[3];
    int index;
};
}  // namespace

struct PolygonTessellator::Impl
{
    // Coordinates must stay where they are until the tessellation ends.
    std::deque<TessVertex> vertices;
    std::vector<std::vector<TessVertex*>> contours;
    dynamic_array<int> output{ kMemDefault };
    bool failed = false;
    GLenum winding = GLU_TESS_WINDING_NONZERO;

    static void GLAPIENTRY Begin(GLenum, void*) {}
    static void GLAPIENTRY End(void*) {}
    // Giving an edge-flag callback makes the tessellator emit separate triangles only.
    static void GLAPIENTRY EdgeFlag(GLboolean, void*) {}
    static void GLAPIENTRY Vertex(void* vertex, void* self)
    {
        static_cast<Impl*>(self)->output.push_back(static_cast<TessVertex*>(vertex)->index);
    }
    static void GLAPIENTRY Combine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* self)
    {
        Impl* impl = static_cast<Impl*>(self);
        impl->vertices.push_back({ { coords[0], coords[1], coords[2] }, int(impl->vertices.size()) });
        *out = &impl->vertices.back();
    }
    static void GLAPIENTRY Error(GLenum, void* self) { static_cast<Impl*>(self)->failed = true; }
    bool Run();
};

PolygonTessellator::PolygonTessellator() : m_Impl(new Impl) {}

PolygonTessellator::~PolygonTessellator()
{
    delete m_Impl;
}

void PolygonTessellator::AddContour(const float* xy, size_t count, size_t stride)
{
    std::vector<TessVertex*> contour;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(xy);
    for (size_t i = 0; i < count; ++i, p += stride)
    {
        const float* v = reinterpret_cast<const float*>(p);
        m_Impl->vertices.push_back({ { double(v[0]), double(v[1]), 0.0 }, int(m_Impl->vertices.size()) });
        contour.push_back(&m_Impl->vertices.back());
    }
    m_Impl->contours.push_back(std::move(contour));
}

// The triangles' vertex numbers into `output`, whole triangles only; false on a tessellator error.
// Under the odd rule, contours that neither cross nor touch go through the monotone sweep, whose
// cost does not grow with the number of edges a sweep line meets (the GLU sweep searches its edge
// list from the start at every new region, so a long outline of many waves took quadratic time).
bool PolygonTessellator::Impl::Run()
{
    output.clear();
    failed = false;
    if (winding == GLU_TESS_WINDING_ODD)
    {
        std::vector<Vector2f> points;
        std::vector<size_t> starts;
        std::vector<int> numbers, triangles;
        float minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
        for (const auto& contour : contours)
        {
            starts.push_back(points.size());
            for (TessVertex* v : contour)
            {
                const Vector2f point(float(v->coords[0]), float(v->coords[1]));
                points.push_back(point), numbers.push_back(v->index);
                minX = std::min(minX, point.x), maxX = std::max(maxX, point.x), minY = std::min(minY, point.y), maxY = std::max(maxY, point.y);
            }
        }
        // The sweep line runs across the shorter side, so that it meets fewer edges.
        if (maxX - minX > maxY - minY)
            for (Vector2f& point : points)
                std::swap(point.x, point.y);
        if (TriangulateNonCrossingOddRegion(points, starts, triangles))
        {
            for (int corner : triangles)
                output.push_back(numbers[size_t(corner)]);
            return true;
        }
    }
    GLUtesselator* tess = gluNewTess();
    if (tess == nullptr)
        return false;
    typedef void (GLAPIENTRY * Callback)();
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&Impl::Begin));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<Callback>(&Impl::End));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(&Impl::EdgeFlag));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&Impl::Vertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&Impl::Combine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&Impl::Error));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, winding);
    gluTessNormal(tess, 0.0, 0.0, 1.0);

    gluTessBeginPolygon(tess, this);
    for (const auto& contour : contours)
    {
        gluTessBeginContour(tess);
        for (TessVertex* v : contour)
            gluTessVertex(tess, v->coords, v);
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    output.resize_uninitialized(output.size() / 3 * 3);
    return !failed;
}

bool PolygonTessellator::Tessellate(dynamic_array<Vector2f>& triangleVertices)
{
    if (!m_Impl->Run())
        return false;
    for (int index : m_Impl->output)
    {
        const TessVertex& v = m_Impl->vertices[size_t(index)];
        triangleVertices.push_back(Vector2f(float(v.coords[0]), float(v.coords[1])));
    }
    return true;
}

bool PolygonTessellator::TessellateIndexed(dynamic_array<Vector2f>& vertices, dynamic_array<int>& triangles)
{
    vertices.clear();
    triangles.clear();
    if (!m_Impl->Run())
        return false;
    vertices.reserve(m_Impl->vertices.size());
    for (const TessVertex& v : m_Impl->vertices)
        vertices.push_back(Vector2f(float(v.coords[0]), float(v.coords[1])));
    triangles.assign(m_Impl->output.begin(), m_Impl->output.end());
    return true;
}

void PolygonTessellator::SetWindingRule(WindingRule rule)
{
    m_Impl->winding = rule == kWindingOdd ? GLU_TESS_WINDING_ODD : GLU_TESS_WINDING_NONZERO;
}

namespace
{
// Twice the signed area of (o, a, b), in doubles from the float corners.
double Turn(const Vector2f& o, const Vector2f& a, const Vector2f& b)
{
    return (double(a.x) - o.x) * (double(b.y) - o.y) - (double(a.y) - o.y) * (double(b.x) - o.x);
}

bool Finite(const Vector2f& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
}  // namespace


// Hertel-Mehlhorn: the triangles become faces of a half-edge mesh whose shared edges (the
// diagonals) are walked once; a diagonal goes when the two faces on its sides are different, the
// corners at its two ends stay convex once it is gone and the merged face keeps at most
// `maxVertices` corners that are not straight. Each test looks at four half-edges and each merge
// relinks four; the shared edges are found through the half-edges of each vertex, so the whole
// pass is about linear in the triangles.
void PolygonTessellator::MergeTrianglesConvex(const Vector2f* vertices, size_t vertexCount, const int* triangleIndices, size_t indexCount,
                                              int maxVertices, dynamic_array<dynamic_array<Vector2f> >& pieces)
{
    if (maxVertices < 3)
        maxVertices = 3;
    // The triangles kept, counter-clockwise: half-edge i runs from corner[i] to the next corner of
    // its triangle.
    std::vector<int> corner;
    corner.reserve(indexCount / 3 * 3);
    for (size_t t = 0; t + 2 < indexCount; t += 3)
    {
        const int a = triangleIndices[t], b = triangleIndices[t + 1], c = triangleIndices[t + 2];
        if (a < 0 || b < 0 || c < 0 || size_t(a) >= vertexCount || size_t(b) >= vertexCount || size_t(c) >= vertexCount || a == b ||
            b == c || a == c)
            continue;
        if (!Finite(vertices[a]) || !Finite(vertices[b]) || !Finite(vertices[c]))
            continue;
        const double area = Turn(vertices[a], vertices[b], vertices[c]);
        if (area == 0.0)
            continue;
        corner.push_back(a);
        corner.push_back(area > 0.0 ? b : c);
        corner.push_back(area > 0.0 ? c : b);
    }
    const int halfEdges = int(corner.size());
    if (halfEdges == 0)
        return;
    const int triangles = halfEdges / 3;

    std::vector<int> next(halfEdges), prev(halfEdges), twin(halfEdges, -1);
    for (int i = 0; i < halfEdges; ++i)
    {
        const int base = i - i % 3;
        next[i] = base + (i % 3 + 1) % 3;
        prev[i] = base + (i % 3 + 2) % 3;
    }
    // The half-edges leaving each vertex, by their end: a counting sort on the start, then each
    // vertex's few sorted by end. The twin of a -> b is the one b -> a; an edge met more than once
    // either way (a pinched outline) joins nothing.
    {
        std::vector<int> first(vertexCount + 1, 0), leaving(halfEdges);
        for (int i = 0; i < halfEdges; ++i)
            ++first[size_t(corner[i]) + 1];
        for (size_t v = 0; v < vertexCount; ++v)
            first[v + 1] += first[v];
        std::vector<int> fill(first.begin(), first.end() - 1);
        for (int i = 0; i < halfEdges; ++i)
            leaving[fill[corner[i]]++] = i;
        auto end = [&](int i) { return corner[next[i]]; };
        for (size_t v = 0; v < vertexCount; ++v)
            if (first[v + 1] - first[v] > 1)
                std::sort(leaving.begin() + first[v], leaving.begin() + first[v + 1], [&](int i, int j) { return end(i) < end(j); });
        // The half-edges from `from` to `to`: a range of `leaving`.
        auto range = [&](int from, int to) {
            auto lo = leaving.begin() + first[from], hi = leaving.begin() + first[from + 1];
            auto below = std::lower_bound(lo, hi, to, [&](int i, int value) { return end(i) < value; });
            auto above = below;
            while (above != hi && end(*above) == to)
                ++above;
            return int(above - below) == 1 ? *below : -1;
        };
        for (int i = 0; i < halfEdges; ++i)
        {
            if (twin[i] >= 0 || range(corner[i], end(i)) != i)
                continue;
            const int j = range(end(i), corner[i]);
            if (j >= 0)
                twin[i] = j, twin[j] = i;
        }
    }

    auto at = [&](int e) -> const Vector2f& { return vertices[corner[e]]; };
    auto bent = [](double turn) { return turn > 0.0 ? 1 : 0; };
    // A corner is bent when the turn from the half-edge before it to the one after it is positive,
    // the same test the pieces are written with.
    auto bentAt = [&](int e) { return bent(Turn(at(prev[e]), at(e), at(next[e]))); };
    // Faces: a union of triangles named by its first triangle, with its count of bent corners and
    // one half-edge on its boundary.
    std::vector<int> parent(triangles), cornerCount(triangles), anchor(triangles);
    for (int t = 0; t < triangles; ++t)
        parent[t] = t, anchor[t] = 3 * t, cornerCount[t] = bentAt(3 * t) + bentAt(3 * t + 1) + bentAt(3 * t + 2);
    auto find = [&](int t) {
        while (parent[t] != t)
            t = parent[t] = parent[parent[t]];
        return t;
    };
    for (int h = 0; h < halfEdges; ++h)
    {
        const int t = twin[h];
        if (t < h)
            continue;
        const int f = find(h / 3), g = find(t / 3);
        if (f == g)
            continue;
        // h runs a -> b in f, t runs b -> a in g; x -> a ends f's edge before h, a -> y starts
        // g's edge after t, z -> b ends g's edge before t, b -> w starts f's edge after h.
        const Vector2f &a = at(h), &b = at(t), &x = at(prev[h]), &y = at(next[next[t]]), &z = at(prev[t]), &w = at(next[next[h]]);
        const double turnA = Turn(x, a, y), turnB = Turn(z, b, w);
        if (turnA < 0.0 || turnB < 0.0)
            continue;
        const int merged = cornerCount[f] + cornerCount[g] - bent(Turn(x, a, b)) - bent(Turn(b, a, y)) - bent(Turn(a, b, w)) -
                           bent(Turn(z, b, a)) + bent(turnA) + bent(turnB);
        if (merged > maxVertices)
            continue;
        next[prev[h]] = next[t], prev[next[t]] = prev[h];
        next[prev[t]] = next[h], prev[next[h]] = prev[t];
        anchor[f] = prev[h];
        parent[g] = f;
        cornerCount[f] = merged;
    }

    // Each face from its anchor round, straight corners left out.
    size_t faces = 0;
    for (int f = 0; f < triangles; ++f)
        faces += find(f) == f;
    pieces.reserve(pieces.size() + faces);
    for (int f = 0; f < triangles; ++f)
    {
        if (find(f) != f)
            continue;
        dynamic_array<Vector2f>& piece = pieces.emplace_back(kMemTempAlloc);
        piece.reserve(size_t(cornerCount[f]));
        int e = anchor[f];
        for (int steps = 0; steps < halfEdges; ++steps)
        {
            if (bentAt(e))
                piece.push_back(at(e));
            e = next[e];
            if (e == anchor[f])
                break;
        }
        if (piece.size() < 3)
            pieces.pop_back();
    }
}

void PolygonTessellator::MergeTrianglesConvex(const Vector2f* triangleVertices, size_t vertexCount, int maxVertices,
                                              dynamic_array<dynamic_array<Vector2f> >& pieces)
{
    // One number for the corners at one point.
    const int count = int(vertexCount / 3 * 3);
    std::vector<int> number(count > 0 ? size_t(count) : 0u);
    auto before = [&](int i, int j) {
        const Vector2f &p = triangleVertices[i], &q = triangleVertices[j];
        return p.x < q.x || (p.x == q.x && p.y < q.y);
    };
    // Non-finite corners sort anywhere; their triangles are dropped by the merge.
    std::vector<int> finite;
    for (int i = 0; i < count; ++i)
        if (Finite(triangleVertices[i]))
            finite.push_back(i);
    std::sort(finite.begin(), finite.end(), before);
    dynamic_array<Vector2f> points(kMemTempAlloc);
    for (size_t k = 0; k < finite.size(); ++k)
    {
        if (k == 0 || before(finite[k - 1], finite[k]))
            points.push_back(triangleVertices[finite[k]]);
        number[finite[k]] = int(points.size()) - 1;
    }
    for (int i = 0; i < count; ++i)
        if (!Finite(triangleVertices[i]))
            number[i] = -1;
    MergeTrianglesConvex(points.data(), points.size(), number.data(), number.size(), maxVertices, pieces);
}

bool PolygonTessellator::TessellateConvex(int maxVertices, dynamic_array<dynamic_array<Vector2f> >& pieces)
{
    dynamic_array<Vector2f> vertices(kMemTempAlloc);
    dynamic_array<int> triangles(kMemTempAlloc);
    if (!TessellateIndexed(vertices, triangles))
        return false;
    MergeTrianglesConvex(vertices.data(), vertices.size(), triangles.data(), triangles.size(), maxVertices, pieces);
    return true;
}
