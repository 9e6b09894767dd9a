#pragma once
#include "Math/Geometry/OutlineContour.h"
#include "Math/DynamicBitset.h"
#include "Math/Color.h"
#include "Math/Rect.h"

// Corner mask of the opaque pixels (alpha above the tolerance), dilated by `extrude` pixels:
// (width + 1) × (height + 1) bits, corner (x, y) at x + y·(width + 1).
void BuildOutlineMask(const ColorRGBA32* pixels, int width, int height, uint8_t alphaTolerance, int extrude, dynamic_bitset& mask);

// Traces the alpha of a pixel rectangle into closed outlines (outer contours counter-clockwise,
// holes clockwise, in mask units), thins them and can triangulate them.
class OutlineGenerator
{
public:
    OutlineGenerator();

    // Appends the outlines of the pixels. reduction: the fraction of each contour's points to
    // remove (negative: automatic); method 1 removes vertices, others refine.
    void Generate(const ColorRGBA32* pixels, int width, int height, float reduction, uint8_t alphaTolerance,
                  bool holeDetection, int extrude, float normalOffset, int method);

    int GetContourCount() const { return int(m_Contours.size()); }
    dynamic_array<OutlineContour>& GetContours() { return m_Contours; }
    const dynamic_array<OutlineContour>& GetContours() const { return m_Contours; }
    // A copy of the contour with near-collinear points removed.
    void GetContour(int index, OutlineContour& out) const;
    // Triangulates every contour; outputs untouched when there is no contour.
    void Tessellate(dynamic_array<Vector2f>& vertices, dynamic_array<uint16_t>& indices, bool snap) const;
    // Union of the contours' bounds; false without contours.
    bool GetBounds(RectT<float>& out) const;

    const dynamic_bitset& GetReferenceMask() const { return m_ReferenceMask; }

private:
    bool NextContour(dynamic_array<Vector2f>& points, int& sign, float& area);
    bool FindNextBoundaryPoint(const Vector2f& prev, const Vector2f& cur, Vector2f& next) const;
    void EraseTracedRegion(const dynamic_array<Vector2f>& points);

    dynamic_array<OutlineContour> m_Contours;
    int m_ReferenceWidth = 0, m_ReferenceHeight = 0;
    dynamic_bitset m_ReferenceMask;
    int m_WorkingWidth = 0, m_WorkingHeight = 0;
    dynamic_bitset m_WorkingMask;
};
