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
    // The triangles as numbers into `vertices` (every point of the tessellation: the contours'
    // points in order, then those made where edges cross), three a triangle; false on an error.
    bool TessellateIndexed(dynamic_array<Vector2f>& vertices, dynamic_array<int>& triangles);
    // The merge alone: triangles (three vertex numbers each, either winding; degenerate ones and
    // ones with a number outside the vertices or a non-finite vertex are dropped) joined across the
    // edges they share, in one pass over those edges, into convex counter-clockwise pieces of at
    // most `maxVertices` corners, straight corners left out. Appends to `pieces`.
    static void MergeTrianglesConvex(const Vector2f* vertices, size_t vertexCount, const int* triangleIndices, size_t indexCount,
                                     int maxVertices, dynamic_array<dynamic_array<Vector2f> >& pieces);
    // The same for triangles given by their corners (three each); corners at one point are one vertex.
    static void MergeTrianglesConvex(const Vector2f* triangleVertices, size_t vertexCount, int maxVertices,
                                     dynamic_array<dynamic_array<Vector2f> >& pieces);

private:
    struct Impl;
    Impl* m_Impl;
};
