#include "Math/Geometry/CullingGeometry.h"
#include "Math/Geometry/Intersection.h"
#include <algorithm>
#include <cmath>

void CalculateFrustumCorners(const Matrix4x4f& m, Vector3f out[8])
{
    static const Vector3f kDevice[8] = {
        Vector3f(-1, -1, -1), Vector3f(1, -1, -1), Vector3f(1, 1, -1), Vector3f(-1, 1, -1),
        Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1),
    };
    for (int i = 0; i < 8; ++i)
        m.PerspectiveMultiplyPoint3(kDevice[i], out[i]);
}

void InterpolateFrustumCorners(const Vector3f c[8], float a, float b, Vector3f out[8])
{
    Vector3f result[8];
    for (int j = 0; j < 4; ++j)
    {
        result[j] = c[j + 4] * a + c[j] * (1.0f - a);
        result[j + 4] = c[j + 4] * b + c[j] * (1.0f - b);
    }
    std::copy(result, result + 8, out);
}

float CalculateSliceBoundingSphere(const Vector3f c[8], Vector3f& outCenter, float& outRadius)
{
    const Vector3f& p0 = c[0];
    const Vector3f& p3 = c[3];
    const Vector3f& p5 = c[5];
    const Vector3f& p7 = c[7];

    Vector3f center = (p5 + p7) * 0.5f;
    float r2 = SqrMagnitude(p5 - center);
    if (r2 >= SqrMagnitude(p0 - center) && r2 >= SqrMagnitude(p3 - center))
    {
        outCenter = center;
        outRadius = std::sqrt(r2);
        return outRadius;
    }
    center = (p0 + p3) * 0.5f;
    r2 = SqrMagnitude(p0 - center);
    if (r2 >= SqrMagnitude(p5 - center) && r2 >= SqrMagnitude(p7 - center))
    {
        outCenter = center;
        outRadius = std::sqrt(r2);
        return outRadius;
    }
    const Vector3f points[4] = { p0, p3, p5, p7 };
    return CalculateCircumsphere(points, outCenter, outRadius);
}

float CalculateCircumsphere(const Vector3f p[4], Vector3f& outCenter, float& outRadius)
{
    // Each determinant has one row per point; the column picker builds the four columns.
    auto det = [&p](auto column) {
        Matrix4x4f m;
        for (int i = 0; i < 4; ++i)
        {
            float s = SqrMagnitude(p[i]);
            for (int c = 0; c < 4; ++c)
                m.Get(i, c) = column(p[i], s, c);
        }
        return m.GetDeterminant();
    };
    float a = det([](const Vector3f& v, float, int c) { return c < 3 ? v[c] : 1.0f; });
    float dx = det([](const Vector3f& v, float s, int c) { return c == 0 ? s : (c < 3 ? v[c] : 1.0f); });
    float dy = det([](const Vector3f& v, float s, int c) { return c == 1 ? s : (c < 3 ? v[c] : 1.0f); });
    float dz = det([](const Vector3f& v, float s, int c) { return c == 2 ? s : (c < 3 ? v[c] : 1.0f); });
    float cc = det([](const Vector3f& v, float s, int c) { return c == 0 ? s : v[c - 1]; });

    double k = 0.5 / double(a);
    outCenter = Vector3f(float(dx * k), float(dy * k), float(dz * k));
    outRadius = std::sqrt(SqrMagnitude(outCenter) - cc / a);
    return outRadius;
}

void CalculatePyramidCorners(float d, float k, const Matrix4x4f& m, Vector3f out[5])
{
    float h = d / k;
    Vector3f x = m.GetAxisX(), y = m.GetAxisY(), z = m.GetAxisZ(), p = m.GetPosition();
    Vector3f base = p + z * d;
    out[0] = p;
    out[1] = base - x * h - y * h;
    out[2] = base + x * h - y * h;
    out[3] = base + x * h + y * h;
    out[4] = base - x * h + y * h;
}

bool ClipPolygonAgainstPlane(uint8_t vertexCount, const Vector3f* v, const Plane& plane, uint8_t& outCount,
                             Vector3f* out, uint8_t& cutCount, Vector3f* cuts, int outCapacity, int cutCapacity)
{
    outCount = 0;
    if (vertexCount < 3)
        return false;
    outCapacity = std::min(outCapacity, 255);
    cutCapacity = std::min(cutCapacity, 255);

    bool outside[255];
    for (int i = 0; i < vertexCount; ++i)
        outside[i] = plane.GetDistanceToPoint(v[i]) < 0.0f;

    int count = 0;
    auto emit = [&](const Vector3f& p) {
        if (count < outCapacity)
            out[count++] = p;
    };
    auto emitCut = [&](const Vector3f& a, const Vector3f& b) {
        Vector3f cut;
        if (!IntersectSegmentPlane(a, b, plane, &cut))
            return;
        emit(cut);
        if (cutCount < cutCapacity)
            cuts[cutCount++] = cut;
    };
    for (int i = 0; i < vertexCount; ++i)
    {
        int next = (i + 1) % vertexCount;
        if (!outside[i] && !outside[next])
            emit(v[next]);
        else if (!outside[i] && outside[next])
            emitCut(v[i], v[next]);
        else if (outside[i] && !outside[next])
        {
            emitCut(v[i], v[next]);
            emit(v[next]);
        }
    }
    outCount = uint8_t(count);
    return count != 0;
}

void CalculateClippedHullScreenRect(const Vector3f* vertices, const uint8_t* counts, int polygonCount, const Plane& plane,
                                    const Matrix4x4f& viewProjection, MinMaxAABB& rect)
{
    const int kMaxVertices = 128;
    Vector3f clipped[kMaxVertices];
    Vector3f cuts[255];
    int total = 0;
    for (int i = 0; i < polygonCount; ++i)
    {
        uint8_t outCount = 0, cutCount = 0;
        ClipPolygonAgainstPlane(counts[i], vertices, plane, outCount, clipped + total, cutCount, cuts, kMaxVertices - total);
        total += outCount;
        vertices += counts[i];
    }
    for (int i = 0; i < total; ++i)
    {
        Vector3f p;
        viewProjection.PerspectiveMultiplyPoint3(clipped[i], p);
        rect.Encapsulate(p);
    }
    rect.m_Min.x = std::max(rect.m_Min.x, -1.0f);
    rect.m_Min.y = std::max(rect.m_Min.y, -1.0f);
    rect.m_Max.x = std::min(rect.m_Max.x, 1.0f);
    rect.m_Max.y = std::min(rect.m_Max.y, 1.0f);
}

namespace
{
// A fixed list of polygons: vertices back to back and a count per polygon.
struct PolygonList
{
    enum { kMaxVertices = 256, kMaxPolygons = 128 };
    Vector3f vertices[kMaxVertices];
    uint8_t counts[kMaxPolygons];
    int vertexCount = 0;
    int polygonCount = 0;

    bool Add(const Vector3f* v, int n)
    {
        if (n == 0 || polygonCount == kMaxPolygons || vertexCount + n > kMaxVertices)
            return false;
        std::copy(v, v + n, vertices + vertexCount);
        counts[polygonCount++] = uint8_t(n);
        vertexCount += n;
        return true;
    }
};
}

void ClipFrustumToBoxAndExtrude(const Vector3f c[8], const Vector3f& direction, const MinMaxAABB& box, std::vector<Vector3f>& out)
{
    static const int kFaces[6][4] = { { 0, 1, 2, 3 }, { 7, 6, 5, 4 }, { 0, 3, 7, 4 }, { 1, 5, 6, 2 }, { 4, 5, 1, 0 }, { 6, 7, 3, 2 } };
    const Plane planes[6] = {
        Plane(0, 1, 0, -box.m_Min.y), Plane(0, -1, 0, box.m_Max.y), Plane(1, 0, 0, -box.m_Min.x),
        Plane(-1, 0, 0, box.m_Max.x), Plane(0, 0, 1, -box.m_Min.z), Plane(0, 0, -1, box.m_Max.z),
    };

    PolygonList lists[2];
    PolygonList* current = &lists[0];
    PolygonList* next = &lists[1];
    for (const auto& face : kFaces)
    {
        Vector3f quad[4] = { c[face[0]], c[face[1]], c[face[2]], c[face[3]] };
        current->Add(quad, 4);
    }

    for (int p = 0; p < 6 && current->polygonCount > 0; ++p)
    {
        next->vertexCount = next->polygonCount = 0;
        Vector3f cuts[255];
        uint8_t cutCount = 0;
        const Vector3f* src = current->vertices;
        for (int i = 0; i < current->polygonCount; ++i)
        {
            Vector3f clipped[255];
            uint8_t outCount = 0;
            ClipPolygonAgainstPlane(current->counts[i], src, planes[p], outCount, clipped, cutCount, cuts);
            next->Add(clipped, outCount);
            src += current->counts[i];
        }
        if (cutCount > 0 && p != 5)
            next->Add(cuts, cutCount);
        std::swap(current, next);
    }
    if (current->polygonCount == 0)
        return;

    out.reserve(out.size() + size_t(current->vertexCount) * 2);
    for (int i = 0; i < current->vertexCount; ++i)
    {
        const Vector3f& v = current->vertices[i];
        out.push_back(v);
        Vector3f exit;
        if (RayBoxExitPoint(exit, v, -direction, box))
            out.push_back(exit);
    }
}

bool RayBoxExitPoint(Vector3f& out, const Vector3f& o, const Vector3f& v, const MinMaxAABB& box)
{
    float tMin = 0.0f, tMax = 1e30f;
    for (int axis = 2; axis >= 0; --axis)
    {
        float lo = box.m_Min[axis], hi = box.m_Max[axis];
        if (v[axis] > 1e-10f || v[axis] < -1e-10f)
        {
            float tLo = (lo - o[axis]) / v[axis];
            float tHi = (hi - o[axis]) / v[axis];
            float entry = v[axis] > 0.0f ? tLo : tHi;
            float exit = v[axis] > 0.0f ? tHi : tLo;
            if (entry > tMax || exit < tMin)
                return false;
            tMin = std::max(tMin, entry);
            tMax = std::min(tMax, exit);
        }
        else if (o[axis] < lo || o[axis] > hi)
            return false;
    }
    out = o + v * tMax;
    return true;
}
