#pragma once
// Triangulates the odd-rule region of closed contours that neither cross nor touch one another or
// themselves (outlines with holes, islands in holes, in any direction) in O(n log n): one sweep
// splits the region into y-monotone pieces (its status a balanced tree, so the cost does not grow
// with the number of edges a sweep line meets) and checks, as it goes, that no two edges meet
// (neighbours in the tree are tested as they become neighbours); each piece is then cut into
// triangles in linear time. Anything it cannot take (crossing or touching edges, a repeated point,
// non-finite coordinates) makes it answer false, for the general tessellator to take over.
#include "Math/Vector2.h"

#include <cstddef>
#include <vector>

// `points` holds the contours one after another, contour c from contourStarts[c] up to the next
// start (or the end); contours of fewer than three points are left out. Appends three point numbers
// a triangle to `triangles` (either winding) when it answers true.
bool TriangulateNonCrossingOddRegion(const std::vector<Vector2f>& points, const std::vector<size_t>& contourStarts,
                                     std::vector<int>& triangles);
