/*
 * Answers closest-point, height, containment, overlap and clipping questions on triangles and
 * convex polygons held in the caller's arrays, and keeps no state of its own. The polygon loops
 * start with i = 0 and j = count - 1, so the closing edge comes first and results for an edge are
 * filed under its start vertex j. The half-plane tests expect one winding, the one in which (x, z)
 * runs (0,0), (0,1), (1,1), (1,0).
 */
#include "Navigation/Mesh/NavMeshGeometry.h"

#include <cmath>

namespace
{
inline float GeomDot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void GeomSub(float* out, const float* a, const float* b)
{
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}
inline void GeomMad(float* out, const float* a, const float* d, float s)
{
    out[0] = a[0] + d[0] * s;
    out[1] = a[1] + d[1] * s;
    out[2] = a[2] + d[2] * s;
}
} // namespace

// Tests the regions around the triangle in turn, corners and edges, and returns at the first that
// holds p; what remains lies over the face. The dot products are reused from test to test, so the
// order matters.
void ClosestPointOnTriangle(float* closest, const float* p, const float* a, const float* b, const float* c)
{
    float ab[3], ac[3], ap[3], bp[3], cp[3];
    GeomSub(ab, b, a);
    GeomSub(ac, c, a);
    GeomSub(ap, p, a);
    const float d1 = GeomDot(ab, ap), d2 = GeomDot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
    {
        closest[0] = a[0], closest[1] = a[1], closest[2] = a[2];
        return;
    }
    GeomSub(bp, p, b);
    const float d3 = GeomDot(ab, bp), d4 = GeomDot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3)
    {
        closest[0] = b[0], closest[1] = b[1], closest[2] = b[2];
        return;
    }
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
    {
        // d1 - d3 equals the squared length of ab, so the quotient is the fraction along the edge:
        // for length 2 and p at 0.5 along it, 1 / (1 + 3) = 0.25.
        GeomMad(closest, a, ab, d1 / (d1 - d3));
        return;
    }
    GeomSub(cp, p, c);
    const float d5 = GeomDot(ab, cp), d6 = GeomDot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6)
    {
        closest[0] = c[0], closest[1] = c[1], closest[2] = c[2];
        return;
    }
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
    {
        GeomMad(closest, a, ac, d2 / (d2 - d6));
        return;
    }
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
    {
        float bc[3];
        GeomSub(bc, c, b);
        GeomMad(closest, b, bc, (d4 - d3) / ((d4 - d3) + (d5 - d6)));
        return;
    }
    // vb and vc, scaled by the sum of all three, are the weights of b and c.
    const float k = 1.0f / (va + vb + vc);
    for (int i = 0; i < 3; ++i)
        closest[i] = a[i] + ab[i] * (vb * k) + ac[i] * (vc * k);
}

// Solves p = a + u (c - a) + v (b - a) in the XZ plane and applies u and v to the heights: corners
// at 1, 3 and 5 with u = 0.25 and v = 0.5 give 1 + 1 + 1 = 3. On false, height is left unwritten.
bool TriangleHeightAt(const float* p, const float* a, const float* b, const float* c, float& height)
{
    const float gx = c[0] - a[0], gz = c[2] - a[2];
    const float hx = b[0] - a[0], hz = b[2] - a[2];
    const float wx = p[0] - a[0], wz = p[2] - a[2];
    const float gg = gx * gx + gz * gz, gh = gx * hx + gz * hz, hh = hx * hx + hz * hz;
    const float gw = gx * wx + gz * wz, hw = hx * wx + hz * wz;
    const float den = gg * hh - gh * gh;
    // A triangle seen edge-on from above has no area in XZ and no single height.
    if (den == 0.0f)
        return false;
    const float u = (hh * gw - gh * hw) / den;
    const float v = (gg * hw - gh * gw) / den;
    // The small tolerance keeps a point on an edge shared by two triangles from being missed by
    // both through rounding.
    if (u >= -1e-4f && v >= -1e-4f && u + v <= 1.0001f)
    {
        height = a[1] + u * (c[1] - a[1]) + v * (b[1] - a[1]);
        return true;
    }
    return false;
}

bool PointInConvexPolygon(const float* p, const float* verts, int count)
{
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const float* vi = &verts[i * 3];
        const float* vj = &verts[j * 3];
        // Cross product without a division; a point exactly on an edge counts as inside.
        if ((p[2] - vj[2]) * (vi[0] - vj[0]) > (vi[2] - vj[2]) * (p[0] - vj[0]))
            return false;
    }
    return true;
}

// Counts edge crossings, so either winding works. Both output arrays need count entries and are
// filled whether or not p is inside; the distances are squared.
bool PointInPolygonWithEdgeDistances(const float* p, const float* verts, int count, float* edgeDist, float* edgeT)
{
    bool inside = false;
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const float* vi = &verts[i * 3];
        const float* vj = &verts[j * 3];
        // The first half holds only if the two z values differ, so the division is never by zero.
        if (((vi[2] > p[2]) != (vj[2] > p[2])) && (p[0] < (vj[0] - vi[0]) * (p[2] - vi[2]) / (vj[2] - vi[2]) + vi[0]))
            inside = !inside;
        edgeDist[j] = DistancePointSegmentXZ(p, vj, vi, edgeT[j]);
    }
    return inside;
}

bool ClipSegmentToPolygon(const float* p0, const float* p1, const float* verts, int count, float& tmin, float& tmax,
                          int& entryEdge, int& exitEdge)
{
    tmin = 0.0f;
    tmax = 1.0f;
    entryEdge = -1;
    exitEdge = -1;
    const float dx = p1[0] - p0[0], dz = p1[2] - p0[2];
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const float* vi = &verts[i * 3];
        const float* vj = &verts[j * 3];
        const float ex = vi[0] - vj[0], ez = vi[2] - vj[2];
        // n is negative when p0 lies outside this edge, and den tells whether the segment heads in
        // (negative) or out. From (-1, 0.5) to (3, 0.5) through the unit square, edge 0 gives -1 /
        // -4 = 0.25 as entry and edge 2 gives 2 / 4 = 0.5 as exit. An edge index stays -1 if the
        // segment starts or ends inside.
        const float n = ez * (p0[0] - vj[0]) - ex * (p0[2] - vj[2]);
        const float den = dz * ex - dx * ez;
        // Parallel to the edge: no crossing to compute, so being outside it decides at once.
        if (std::fabs(den) < 1e-8f)
        {
            if (n < 0.0f)
                return false;
            continue;
        }
        const float t = n / den;
        if (den < 0.0f)
        {
            if (t > tmin)
            {
                tmin = t;
                entryEdge = j;
                if (tmin > tmax)
                    return false;
            }
        }
        else if (t < tmax)
        {
            tmax = t;
            exitEdge = j;
            if (tmax < tmin)
                return false;
        }
    }
    return true;
}

namespace
{
void ProjectPolygonXZ(const float* axis, const float* verts, int count, float& lo, float& hi)
{
    lo = hi = axis[0] * verts[0] + axis[1] * verts[2];
    for (int i = 1; i < count; ++i)
    {
        const float d = axis[0] * verts[i * 3] + axis[1] * verts[i * 3 + 2];
        lo = d < lo ? d : lo;
        hi = d > hi ? d : hi;
    }
}

bool SeparatedOnEdgesOf(const float* edges, int edgeCount, const float* a, int countA, const float* b, int countB)
{
    for (int i = 0, j = edgeCount - 1; i < edgeCount; j = i++)
    {
        const float* vi = &edges[i * 3];
        const float* vj = &edges[j * 3];
        const float axis[2] = {vi[2] - vj[2], vj[0] - vi[0]};
        float amin, amax, bmin, bmax;
        ProjectPolygonXZ(axis, a, countA, amin, amax);
        ProjectPolygonXZ(axis, b, countB, bmin, bmax);
        // The margin makes polygons that merely touch count as separated. The axis is not
        // normalised, so the margin shrinks with edge length: for an edge of 10 it is a depth of
        // 1e-5.
        if (bmax < amin + 1e-4f || bmin > amax - 1e-4f)
            return true;
    }
    return false;
}
} // namespace

bool ConvexPolygonsOverlapXZ(const float* a, int countA, const float* b, int countB)
{
    if (SeparatedOnEdgesOf(a, countA, a, countA, b, countB))
        return false;
    // The edges of both polygons have to be tried, since the separating line may run along an edge
    // of either.
    return !SeparatedOnEdgesOf(b, countB, a, countA, b, countB);
}

// Keeps the side where normal · point + offset >= 0. out must not be verts, as it is written while
// verts is still being read.
int ClipPolygonByPlane(const float* verts, int count, const float* normal, float offset, float* out)
{
    int n = 0;
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const float* cur = &verts[i * 3];
        const float* prev = &verts[j * 3];
        const float dCur = GeomDot(normal, cur) + offset;
        const float dPrev = GeomDot(normal, prev) + offset;
        if ((dPrev >= 0.0f) != (dCur >= 0.0f))
        {
            // The signs differ here, so the divisor is not zero: distances 3 and -1 cut at 3 / 4
            // of the way from prev to cur.
            const float s = dPrev / (dPrev - dCur);
            for (int k = 0; k < 3; ++k)
                out[n * 3 + k] = prev[k] + (cur[k] - prev[k]) * s;
            ++n;
        }
        if (dCur >= 0.0f)
        {
            out[n * 3] = cur[0], out[n * 3 + 1] = cur[1], out[n * 3 + 2] = cur[2];
            ++n;
        }
    }
    return n;
}

void OrientedBoxCorners(float corners[8][3], const float* center, const float* halfExtents, const float* axisX,
                        const float* axisY, const float* axisZ)
{
    for (int k = 0; k < 8; ++k)
    {
        // Bits 0, 1 and 2 of k choose the side on x, y and z, so corner 5 is +x, -y, +z.
        const float sx = (k & 1) ? 1.0f : -1.0f;
        const float sy = (k & 2) ? 1.0f : -1.0f;
        const float sz = (k & 4) ? 1.0f : -1.0f;
        for (int i = 0; i < 3; ++i)
            corners[k][i] = center[i] + sx * halfExtents[0] * axisX[i] + sy * halfExtents[1] * axisY[i] +
                            sz * halfExtents[2] * axisZ[i];
    }
}
