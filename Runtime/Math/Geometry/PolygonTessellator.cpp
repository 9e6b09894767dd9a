#include "Math/Geometry/PolygonTessellator.h"
#include <GL/glu.h>
#include <array>
#include <deque>
#include <vector>

struct PolygonTessellator::Impl
{
    // Coordinates must stay where they are until the tessellation ends.
    std::deque<std::array<double, 3>> vertices;
    std::vector<std::vector<std::array<double, 3>*>> contours;
    dynamic_array<Vector2f> output{ kMemDefault };
    bool failed = false;
    GLenum winding = GLU_TESS_WINDING_NONZERO;

    static void GLAPIENTRY Begin(GLenum, void*) {}
    static void GLAPIENTRY End(void*) {}
    // Giving an edge-flag callback makes the tessellator emit separate triangles only.
    static void GLAPIENTRY EdgeFlag(GLboolean, void*) {}
    static void GLAPIENTRY Vertex(void* vertex, void* self)
    {
        const std::array<double, 3>& v = *static_cast<std::array<double, 3>*>(vertex);
        static_cast<Impl*>(self)->output.push_back(Vector2f(float(v[0]), float(v[1])));
    }
    static void GLAPIENTRY Combine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* self)
    {
        Impl* impl = static_cast<Impl*>(self);
        impl->vertices.push_back({ coords[0], coords[1], coords[2] });
        *out = &impl->vertices.back();
    }
    static void GLAPIENTRY Error(GLenum, void* self) { static_cast<Impl*>(self)->failed = true; }
};

PolygonTessellator::PolygonTessellator() : m_Impl(new Impl) {}

PolygonTessellator::~PolygonTessellator()
{
    delete m_Impl;
}

void PolygonTessellator::AddContour(const float* xy, size_t count, size_t stride)
{
    std::vector<std::array<double, 3>*> contour;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(xy);
    for (size_t i = 0; i < count; ++i, p += stride)
    {
        const float* v = reinterpret_cast<const float*>(p);
        m_Impl->vertices.push_back({ double(v[0]), double(v[1]), 0.0 });
        contour.push_back(&m_Impl->vertices.back());
    }
    m_Impl->contours.push_back(std::move(contour));
}

bool PolygonTessellator::Tessellate(dynamic_array<Vector2f>& triangleVertices)
{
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
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, m_Impl->winding);
    gluTessNormal(tess, 0.0, 0.0, 1.0);

    m_Impl->output.clear();
    m_Impl->failed = false;
    gluTessBeginPolygon(tess, m_Impl);
    for (const auto& contour : m_Impl->contours)
    {
        gluTessBeginContour(tess);
        for (std::array<double, 3>* v : contour)
            gluTessVertex(tess, v->data(), v);
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);

    if (m_Impl->failed)
        return false;
    size_t whole = m_Impl->output.size() / 3 * 3;
    triangleVertices.insert(triangleVertices.end(), m_Impl->output.begin(), m_Impl->output.begin() + whole);
    return true;
}

void PolygonTessellator::SetWindingRule(WindingRule rule)
{
    m_Impl->winding = rule == kWindingOdd ? GLU_TESS_WINDING_ODD : GLU_TESS_WINDING_NONZERO;
}

namespace
{
typedef dynamic_array<Vector2f> Piece;

float Cross(const Vector2f& o, const Vector2f& a, const Vector2f& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// The union of two counter-clockwise convex pieces across their shared edge, with straight-through
// vertices dropped; false when they share no edge or the union is not convex.
bool MergeAcrossEdge(const Piece& p, const Piece& q, Piece& merged)
{
    const size_t n = p.size(), m = q.size();
    for (size_t i = 0; i < n; ++i)
    {
        const Vector2f& a = p[i];
        const Vector2f& b = p[(i + 1) % n];
        for (size_t j = 0; j < m; ++j)
        {
            if (!(q[j] == b && q[(j + 1) % m] == a))
                continue;
            Piece all(kMemTempAlloc);
            for (size_t k = 1; k <= n; ++k)
                all.push_back(p[(i + k) % n]);
            for (size_t k = 2; k < m; ++k)
                all.push_back(q[(j + k) % m]);
            merged.clear();
            const size_t count = all.size();
            for (size_t k = 0; k < count; ++k)
            {
                const float turn = Cross(all[(k + count - 1) % count], all[k], all[(k + 1) % count]);
                if (turn < 0.0f)
                    return false;
                if (turn > 0.0f)
                    merged.push_back(all[k]);
            }
            return merged.size() >= 3;
        }
    }
    return false;
}
}  // namespace

bool PolygonTessellator::TessellateConvex(int maxVertices, dynamic_array<dynamic_array<Vector2f> >& pieces)
{
    dynamic_array<Vector2f> triangles(kMemTempAlloc);
    if (!Tessellate(triangles))
        return false;
    dynamic_array<Piece> work(kMemTempAlloc);
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
        Vector2f a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        const float area = Cross(a, b, c);
        if (area == 0.0f)
            continue;
        if (area < 0.0f)
            std::swap(b, c);
        Piece piece(kMemTempAlloc);
        piece.push_back(a);
        piece.push_back(b);
        piece.push_back(c);
        work.push_back(piece);
    }
    // Greedy merging until no pair of pieces joins into a convex piece small enough.
    Piece merged(kMemTempAlloc);
    for (bool progress = true; progress;)
    {
        progress = false;
        for (size_t i = 0; i < work.size() && !progress; ++i)
            for (size_t j = i + 1; j < work.size() && !progress; ++j)
            {
                if (work[i].size() + work[j].size() - 2 > (size_t)maxVertices + 2 || !MergeAcrossEdge(work[i], work[j], merged) ||
                    merged.size() > (size_t)maxVertices)
                    continue;
                work[i] = merged;
                work.erase(work.begin() + j);
                progress = true;
            }
    }
    for (const Piece& piece : work)
        pieces.push_back(piece);
    return true;
}
