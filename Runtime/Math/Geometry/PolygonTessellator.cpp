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
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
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
