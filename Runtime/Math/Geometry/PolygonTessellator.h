#pragma once
#include <iterator>   // DynamicArray.h uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Math/Vector2.h"
#include <cstddef>

// Triangulates 2D contours with the non-zero winding rule (the GLU tessellator underneath), or with
// the odd rule, where any contour inside another cuts a hole whatever its direction. Contours that
// run against the outer ones cut holes.
class PolygonTessellator
{
public:
    enum WindingRule { kWindingNonZero, kWindingOdd };

    PolygonTessellator();
    ~PolygonTessellator();
    PolygonTessellator(const PolygonTessellator&) = delete;
    PolygonTessellator& operator=(const PolygonTessellator&) = delete;

    // `count` points of two floats each, `stride` bytes apart.
    void AddContour(const float* xy, size_t count, size_t stride);
    // Appends three vertices per triangle; false when the tessellator reported an error (no
    // triangles are appended then).
    bool Tessellate(dynamic_array<Vector2f>& triangleVertices);
    void SetWindingRule(WindingRule rule);
    // The same area as convex pieces of at most `maxVertices` (at least 3) counter-clockwise
    // vertices: the triangles merged across shared edges while the union stays convex.
    bool TessellateConvex(int maxVertices, dynamic_array<dynamic_array<Vector2f> >& pieces);

private:
    struct Impl;
    Impl* m_Impl;
};
