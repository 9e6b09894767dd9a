#pragma once
#include <iterator>   // DynamicArray.h uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Math/Vector2.h"

#include <cstdint>

class Sprite;

// The shape of a 2D polygon collider: an ordered list of closed paths (the last point joins the
// first). A plain value: its owner rebuilds any physics shape after a change.
class Polygon2D
{
public:
    typedef dynamic_array<Vector2f> TPath;

    Polygon2D();

    // One path: (−1, −1), (−1, 1), (1, 1), (1, −1).
    void Reset();
    void SetPathCount(int count);
    // Logs an error and changes nothing for an index out of range.
    void SetPath(int index, const TPath& points);
    void SetPoints(const Vector2f* points, size_t count);
    // One path of `sides` points on an ellipse, the first straight above the centre, clockwise.
    void GeneratePrimitive(int sides, const Vector2f& radius, const Vector2f& centre);
    // The sprite's traced physics outline (every path it traced, empty ones included), each point
    // shifted by offset. Defined with the sprite code (Textures/SpritePolygonOutline.cpp).
    void GenerateFromSprite(Sprite& sprite, const Vector2f& offset, float detail, uint8_t alphaTolerance, bool holeDetection);
    // Points with an infinite or NaN coordinate become (0, 0).
    void RemoveNonFinitePoints();

    int GetPathCount() const { return int(m_Paths.size()); }
    const TPath& GetPath(int index) const { return m_Paths[index]; }
    size_t GetTotalPointCount() const;

    static const char* GetTypeString() { return "Polygon2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Paths, "m_Paths");
    }

private:
    static void EmptyPath(TPath& path);
    dynamic_array<TPath> m_Paths;
};
