/*
 * Holds a polygon as a list of point paths and offers ways to fill it: a default square,
 * caller-supplied points or a regular shape. Reset, SetPoints and GeneratePrimitive each leave
 * exactly one path, while SetPathCount and SetPath build several, with the count set first.
 */
#include "Math/Geometry/Polygon2D.h"
#include "Foundation/Log/Log.h"
#include <cmath>
#include <cstring>

Polygon2D::Polygon2D() : m_Paths(kMemPhysics2D)
{
    Reset();
}

// Empties a path, releasing its buffer when it owns one.
void Polygon2D::EmptyPath(TPath& path)
{
    if (path.owns_data())
        path.clear_dealloc();
    else
        path.clear();
}

void Polygon2D::Reset()
{
    m_Paths.resize_initialized(1, TPath(kMemDynamicArray));
    TPath& path = m_Paths[0];
    EmptyPath(path);
    path.reserve(4);
    path.push_back(Vector2f(-1.0f, -1.0f));
    path.push_back(Vector2f(-1.0f, 1.0f));
    path.push_back(Vector2f(1.0f, 1.0f));
    path.push_back(Vector2f(1.0f, -1.0f));
}

void Polygon2D::SetPathCount(int count)
{
    m_Paths.resize_initialized(size_t(count < 0 ? 0 : count), TPath(kMemDynamicArray));
}

void Polygon2D::SetPath(int index, const TPath& points)
{
    if (index == 0 && m_Paths.empty())
        m_Paths.resize_initialized(1, TPath(kMemDynamicArray));
    // Apart from index 0 on an empty polygon, the path must already exist; otherwise the polygon
    // is left unchanged.
    if (index < 0 || index >= int(m_Paths.size()))
    {
        ErrorString("Failed setting path. Index is out of bounds.");
        return;
    }
    m_Paths[index] = points;
}

void Polygon2D::SetPoints(const Vector2f* points, size_t count)
{
    if (m_Paths.empty())
        m_Paths.push_back(TPath(kMemPhysics));
    else if (m_Paths.size() > 1)
        m_Paths.resize_initialized(1);
    TPath& path = m_Paths[0];
    // The old buffer may be released here, before the copy, so points must not refer to this
    // path's own storage.
    EmptyPath(path);
    path.resize_initialized(count);
    if (count != 0)
        std::memcpy(path.data(), points, count * sizeof(Vector2f));
}

void Polygon2D::GeneratePrimitive(int sides, const Vector2f& radius, const Vector2f& centre)
{
    // Clearing first drops the old points, so a side count of zero or less leaves one empty path.
    m_Paths.clear();
    m_Paths.resize_initialized(1, TPath(kMemDynamicArray));
    if (sides <= 0)
        return;
    TPath& path = m_Paths[0];
    path.resize_initialized(size_t(sides));
    const float step = 6.2831855f / float(sides);
    float theta = 0.0f;
    for (int k = 0; k < sides; ++k)
    {
        // Sine on x and cosine on y start at the top and run clockwise: four sides with radius (1,
        // 1) give about (0, 1), (1, 0), (0, −1), (−1, 0).
        path[k] = Vector2f(centre.x + radius.x * std::sin(theta), centre.y + radius.y * std::cos(theta));
        theta += step;
    }
}

void Polygon2D::RemoveNonFinitePoints()
{
    auto nonFinite = [](float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof(bits));
        // An exponent of all ones means infinity or NaN. Such points move to the origin instead of
        // being erased, so path sizes do not change.
        return (bits & 0x7F800000u) == 0x7F800000u;
    };
    for (TPath& path : m_Paths)
        for (Vector2f& p : path)
            if (nonFinite(p.x) || nonFinite(p.y))
                p = Vector2f(0.0f, 0.0f);
}

size_t Polygon2D::GetTotalPointCount() const
{
    size_t total = 0;
    for (const TPath& path : m_Paths)
        total += path.size();
    return total;
}
