// Carving's working types, the tile surface index, carve volumes and carve hulls.
#include "Navigation/Carving/CarveTile.h"

#include "Navigation/Mesh/NavMeshGeometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

// Builds an upright plane through the edge a to b, with its positive side towards (-dz, dx). The
// edge (0,0) to (1,0) gives the normal (0,0,1), so z above 0 is outside, and a ring must be wound
// with its interior on the other side. An edge of 1e-5 or shorter gives a zero normal and zero
// distance everywhere, which clips nothing.
Plane VerticalEdgePlane(float ax, float az, float bx, float bz)
{
    float nx = -(bz - az), nz = bx - ax;
    const float length = std::sqrt(nx * nx + nz * nz);
    if (length > 1e-5f)
        nx /= length, nz /= length;
    else
        nx = nz = 0.0f;
    return Plane(nx, 0.0f, nz, -(nx * ax + nz * az));
}

// ---- Weld grid -------------------------------------------------------------------------------

VertexWeldGrid::VertexWeldGrid(int bucketCount, float tolerance, dynamic_array<Vector3f>* vertices)
    : m_Tolerance(tolerance), m_BucketCount(bucketCount), m_Vertices(vertices), m_Next(kMemTempAlloc), m_Heads(kMemTempAlloc)
{
    // Each bucket heads a chain of vertex indices that runs from the newest to the oldest through
    // m_Next; -1 ends it. The grid only points at the caller's vertex array, which must outlive
    // its use.
    m_Heads.resize_initialized(size_t(bucketCount), -1);
}

// The array handed in must be empty, because m_Next restarts at zero and has to stay parallel to
// the vertices. The bucket count stays the same.
void VertexWeldGrid::Reset(dynamic_array<Vector3f>* vertices)
{
    m_Vertices = vertices;
    m_Next.clear();
    for (int32_t& h : m_Heads)
        h = -1;
}

// Cells are ten tolerances wide, so 0.1 for a tolerance of 0.01: 0.25 falls in cell 2 and -0.05 in
// cell -1. The subtraction for negative values makes the truncating conversion round down; without
// it, cells on both sides of zero would merge.
int VertexWeldGrid::CellOf(float v) const
{
    const float q = v / (10.0f * m_Tolerance);
    // Clamped so that far or non-finite points cannot overflow the conversion.
    const float clamped = q >= 0.0f ? std::min(q, 1e9f) : std::max(q - 0.99999994f, -1e9f);
    // Only NaN differs from itself; it goes to cell 0.
    return clamped == clamped ? int(clamped) : 0;
}

// Unsigned arithmetic lets negative cells wrap: cell (-1,0,0) lands in bucket 61 of 64. Any count
// other than 2048 uses the second hash, so it needs at least 64 buckets.
int VertexWeldGrid::BucketOf(int ix, int iy, int iz) const
{
    const uint32_t x = uint32_t(ix), y = uint32_t(iy), z = uint32_t(iz);
    if (m_BucketCount == 2048)
        return int((x * 835u + z * 799u + y * 65u) & 2047u);
    return int((x * 3u + z * 31u + y) & 63u);
}

// Appends without looking for a close vertex. The old chain head must be saved in m_Next before
// the new index replaces it, or the rest of the chain is lost.
int VertexWeldGrid::AddVertex(const Vector3f& p)
{
    const int index = int(m_Vertices->size());
    m_Vertices->push_back(p);
    const int bucket = BucketOf(CellOf(p.x), CellOf(p.y), CellOf(p.z));
    m_Next.push_back(m_Heads[size_t(bucket)]);
    m_Heads[size_t(bucket)] = index;
    return index;
}

// Returns the nearest vertex closer than the tolerance, or adds the point. The search range is a
// fifth of a cell wide, so it meets at most two cells per axis. Unrelated cells that share a
// bucket do no harm, since the distance decides. A vertex exactly one tolerance away is not
// reused, and a NaN point matches nothing and is added each time.
int VertexWeldGrid::FindOrAddVertex(const Vector3f& p)
{
    const int x0 = CellOf(p.x - m_Tolerance), x1 = CellOf(p.x + m_Tolerance);
    const int y0 = CellOf(p.y - m_Tolerance), y1 = CellOf(p.y + m_Tolerance);
    const int z0 = CellOf(p.z - m_Tolerance), z1 = CellOf(p.z + m_Tolerance);
    float best = m_Tolerance * m_Tolerance;
    int found = -1;
    const Vector3f* v = m_Vertices->data();
    for (int z = z0; z <= z1; ++z)
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                for (int32_t i = m_Heads[size_t(BucketOf(x, y, z))]; i >= 0; i = m_Next[size_t(i)])
                {
                    const float d = SqrMagnitude(v[i] - p);
                    if (d < best)
                        best = d, found = i;
                }
    return found >= 0 ? found : AddVertex(p);
}

// The weld grid holds the address of this object's own vertex array, so a builder copied or moved
// member by member would still weld into the old one.
CarveMeshBuilder::CarveMeshBuilder(float tol)
    : polygons(kMemTempAlloc), vertices(kMemTempAlloc), sources(kMemTempAlloc), weld(2048, tol, &vertices), tolerance(tol)
{
}

// ---- Tile surface index ----------------------------------------------------------------------

namespace
{
// A triangle's box for sorting. The number travels along because sorting loses the original
// position.
struct TreeItem
{
    Vector3f min, max;
    int32_t number;
};

// Writes the tree for items a up to b, which must not be empty, parent before children. A leaf
// stores its triangle number, zero or more. An inner node stores minus the count of nodes below
// it, so a walk can jump past the subtree: seven items make 13 nodes and the root holds -12.
void Subdivide(dynamic_array<TreeItem>& items, int a, int b, dynamic_array<SurfaceTreeNode>& nodes)
{
    SurfaceTreeNode node;
    node.min = items[size_t(a)].min, node.max = items[size_t(a)].max;
    for (int i = a + 1; i < b; ++i)
    {
        node.min = Vector3f(std::min(node.min.x, items[size_t(i)].min.x), std::min(node.min.y, items[size_t(i)].min.y),
                            std::min(node.min.z, items[size_t(i)].min.z));
        node.max = Vector3f(std::max(node.max.x, items[size_t(i)].max.x), std::max(node.max.y, items[size_t(i)].max.y),
                            std::max(node.max.z, items[size_t(i)].max.z));
    }
    // The node is remembered by index because the recursive calls append to the array and may move
    // it.
    const size_t at = nodes.size();
    node.index = 0;
    nodes.push_back(node);
    if (b - a <= 1)
    {
        nodes[at].index = items[size_t(a)].number;
        return;
    }
    const Vector3f e = node.max - node.min;
    // Splits across the longest side of the box; on a tie x goes before y, and z is taken only
    // when strictly longest.
    const int axis = e.z > std::max(e.x, e.y) ? 2 : (e.x >= e.y ? 0 : 1);
    std::sort(items.begin() + a, items.begin() + b, [axis](const TreeItem& p, const TreeItem& q) {
        return (p.min[axis] + p.max[axis]) * 0.5f < (q.min[axis] + q.max[axis]) * 0.5f;
    });
    // Halving by count leaves both parts non-empty, for example 3 and 4 of 7, so the recursion
    // ends even when all centres coincide.
    const int m = a + (b - a) / 2;
    Subdivide(items, a, m, nodes);
    Subdivide(items, m, b, nodes);
    nodes[at].index = int32_t(at) - int32_t(nodes.size()) + 1;
}
} // namespace

// Gives each polygon its own run of vertices, shifted by -c: first its corners, then its detail
// vertices. The corner numbers of detail triangles count through that run, so the order must not
// change. Points and boxes used with the index must be shifted by the same c.
void BuildTileSurfaceIndex(TileSurfaceIndex& index, const CarveTileView& tile, const Vector3f& c)
{
    const NavMeshTileHeader& h = *tile.header;
    index.vertices.clear();
    // Only a starting size, since a corner shared by several polygons is copied for each of them.
    index.vertices.reserve(size_t(h.vertCount + h.detailVertCount));
    index.triangles.resize_uninitialized(size_t(4 * h.detailTriCount));
    index.polygons.resize_uninitialized(size_t(h.detailMeshCount));
    index.nodes.clear();
    int treeTotal = 0;
    for (int i = 0; i < h.polyCount; ++i)
    {
        const NavMeshPolygon& poly = tile.polys[i];
        const NavMeshDetailMesh& detail = tile.detailMeshes[i];
        SurfacePolygonRecord& r = index.polygons[size_t(i)];
        r.vertexBase = int32_t(index.vertices.size());
        r.vertexCount = poly.vertCount + detail.vertCount;
        r.triangleBase = int32_t(detail.triBase);
        r.triangleCount = detail.triCount;
        // A node count of zero marks a polygon without a tree, which is how those with six
        // triangles or fewer stay.
        r.nodeBase = r.nodeCount = 0;
        for (int j = 0; j < poly.vertCount; ++j)
        {
            const float* v = tile.verts + 3 * poly.verts[j];
            index.vertices.push_back(Vector3f(v[0], v[1], v[2]) - c);
        }
        for (int j = 0; j < detail.vertCount; ++j)
        {
            const float* v = tile.detailVerts + 3 * (detail.vertBase + uint32_t(j));
            index.vertices.push_back(Vector3f(v[0], v[1], v[2]) - c);
        }
        for (int t = 0; t < detail.triCount; ++t)
        {
            const NavMeshDetailTri& tri = tile.detailTris[detail.triBase + uint32_t(t)];
            // Triangles keep their tile numbering, four values apiece, so triangleBase serves both
            // the tile and this index.
            uint16_t* out = &index.triangles[size_t(4 * (detail.triBase + uint32_t(t)))];
            out[0] = tri.v[0], out[1] = tri.v[1], out[2] = tri.v[2], out[3] = tri.edgeFlags;
        }
        if (detail.triCount > 6)
            treeTotal += detail.triCount;
    }
    if (treeTotal <= 0)
        return;
    // A tree over n triangles has 2n - 1 nodes, so this reservation covers all trees.
    index.nodes.reserve(size_t(2 * treeTotal));
    dynamic_array<TreeItem> items(kMemTempAlloc);
    for (int i = 0; i < h.polyCount; ++i)
    {
        SurfacePolygonRecord& r = index.polygons[size_t(i)];
        if (r.triangleCount <= 6)
            continue;
        items.clear();
        for (int t = 0; t < r.triangleCount; ++t)
        {
            const uint16_t* tri = &index.triangles[size_t(4 * (r.triangleBase + t))];
            TreeItem item;
            item.min = item.max = index.vertices[size_t(r.vertexBase + tri[0])];
            for (int k = 1; k < 3; ++k)
            {
                const Vector3f& v = index.vertices[size_t(r.vertexBase + tri[k])];
                item.min = Vector3f(std::min(item.min.x, v.x), std::min(item.min.y, v.y), std::min(item.min.z, v.z));
                item.max = Vector3f(std::max(item.max.x, v.x), std::max(item.max.y, v.y), std::max(item.max.z, v.z));
            }
            // Counted from the polygon's first triangle, so triangleBase must be added to reach an
            // entry in index.triangles.
            item.number = t;
            items.push_back(item);
        }
        r.nodeBase = int32_t(index.nodes.size());
        Subdivide(items, 0, int(items.size()), index.nodes);
        r.nodeCount = int32_t(index.nodes.size()) - r.nodeBase;
    }
}

// Takes the height from a triangle above or below the point in XZ, otherwise from the closest edge
// among the triangles found near it. If the query finds none, the point's own height comes back.
float SampleSurfaceHeight(const TileSurfaceIndex& index, int polygon, const Vector3f& point)
{
    const SurfacePolygonRecord& r = index.polygons[size_t(polygon)];
    float bestHeight = point.y, bestDistance = 3.4028235e38f;
    const Vector3f lo(point.x - 0.1f, point.y, point.z - 0.1f), hi(point.x + 0.1f, point.y, point.z + 0.1f);
    QueryTriangles(index, r, lo, hi, [&](const int32_t* tris, int n) {
        for (int k = 0; k < n; ++k)
        {
            const uint16_t* tri = &index.triangles[size_t(4 * tris[k])];
            const Vector3f* v[3] = {&index.vertices[size_t(r.vertexBase + tri[0])], &index.vertices[size_t(r.vertexBase + tri[1])],
                                    &index.vertices[size_t(r.vertexBase + tri[2])]};
            float h;
            if (TriangleHeightAt(&point.x, &v[0]->x, &v[1]->x, &v[2]->x, h))
            {
                // Distance zero switches off the edge search for the remaining triangles, but a
                // later triangle that also contains the point still replaces the height.
                bestHeight = h, bestDistance = 0.0f;
                continue;
            }
            if (bestDistance <= 0.0f)
                continue;
            float nearest = FLT_MAX, nearestHeight = 0.0f;
            for (int e = 0; e < 3; ++e)
            {
                const Vector3f& a = *v[e];
                const Vector3f& b = *v[(e + 1) % 3];
                float t;
                const float d = DistancePointSegmentXZ(&point.x, &a.x, &b.x, t);
                // The height is interpolated along the edge: from 1 to 3 at t = 0.25 it is 1.5.
                if (d < nearest)
                    nearest = d, nearestHeight = a.y + (b.y - a.y) * t;
            }
            if (nearest < bestDistance)
                bestDistance = nearest, bestHeight = nearestHeight;
        }
    });
    return bestHeight;
}

// ---- Carve volumes ---------------------------------------------------------------------------

void SimplifyPolygon2D(dynamic_array<Vector2f>& polygon, float tolerance)
{
    // Drops points closer than the tolerance to the segment between their current neighbours. With
    // 0.1, the middle one of (0,0), (1,0.05), (2,0) goes. Two points can be all that remains, so
    // callers must check for an area afterwards.
    size_t i = 0;
    while (i < polygon.size() && polygon.size() > 2)
    {
        const size_t n = polygon.size();
        const Vector2f& prev = polygon[(i + n - 1) % n];
        const Vector2f& next = polygon[(i + 1) % n];
        const Vector2f& p = polygon[i];
        const float dx = next.x - prev.x, dz = next.y - prev.y, len2 = dx * dx + dz * dz;
        float d2;
        if (len2 > 0.0f)
        {
            float t = ((p.x - prev.x) * dx + (p.y - prev.y) * dz) / len2;
            // Clamping measures to the segment and not to its endless line, so a spike that runs
            // past a neighbour is kept.
            t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
            const float ex = prev.x + dx * t - p.x, ez = prev.y + dz * t - p.y;
            d2 = ex * ex + ez * ez;
        }
        else
            d2 = (p.x - prev.x) * (p.x - prev.x) + (p.y - prev.y) * (p.y - prev.y);
        if (d2 < tolerance * tolerance)
            polygon.erase(polygon.begin() + i);
        else
            ++i;
    }
}

// Pushes a ring outwards by the radius, on the side that VerticalEdgePlane counts as positive. The
// ring must be wound to match, or it shrinks.
void OffsetPolygon2D(dynamic_array<Vector2f>& outline, const dynamic_array<Vector2f>& polygon, float radius)
{
    outline.clear();
    const size_t n = polygon.size();
    auto unit = [](const Vector2f& from, const Vector2f& to) {
        const float dx = to.x - from.x, dz = to.y - from.y, len = std::sqrt(dx * dx + dz * dz);
        // A zero direction takes a degenerate edge out of the corner: the scaling below then
        // yields the full normal of the other edge.
        return len > 1e-5f ? Vector2f(dx / len, dz / len) : Vector2f(0.0f, 0.0f);
    };
    for (size_t i = 0; i < n; ++i)
    {
        const Vector2f& p = polygon[i];
        const Vector2f e0 = unit(polygon[(i + n - 1) % n], p), e1 = unit(p, polygon[(i + 1) % n]);
        const float dot = e0.x * e1.x + e0.y * e1.y;
        // The limit is just past a right angle, so box corners with rounding errors still get a
        // single mitre point.
        if (dot >= -0.00174542f)
        {
            float wx = (-e0.y - e1.y) * 0.5f, wz = (e0.x + e1.x) * 0.5f;
            const float len2 = wx * wx + wz * wz;
            // Dividing the mean normal by its squared length puts the point at the full radius
            // from both edges. Normals (0,1) and (1,0) average to (0.5,0.5) and become (1,1). The
            // length is zero only if both edges are degenerate, and the point then stays put.
            if (len2 > 0.0f)
                wx /= len2, wz /= len2;
            outline.push_back(Vector2f(p.x + radius * wx, p.y + radius * wz));
        }
        else
        {
            // A mitre would grow without limit at sharp corners, so two points cap it. The step
            // along the incoming edge is 0.625 radius for a dot of -0.5 and one full radius for a
            // complete reversal.
            const float f = std::fabs(dot) * 0.75f + 0.25f;
            const Vector2f q(p.x + f * radius * e0.x, p.y + f * radius * e0.y);
            outline.push_back(Vector2f(q.x + radius * -e0.y, q.y + radius * e0.x));
            outline.push_back(Vector2f(q.x + radius * -e1.y, q.y + radius * e1.x));
        }
    }
}

namespace
{
// Describes the volume by planes facing outwards; a point is inside when no plane gives it a
// positive distance. The walls are the XZ outline of the points grown by the agent's radius.
// Points must already be relative to c. Returns false, with no planes, if the outline has no area.
bool BuildCarveVolume(dynamic_array<Plane>& planes, const CarveShape& shape, const Vector3f& c, float agentHeight, float agentRadius,
                      const Vector3f* points, int count)
{
    planes.clear();
    // The fixed arrays limit count to 34, the number of points a capsule supplies.
    Vector2f projected[34], hullPoints[2 * 34 + 2];
    for (int i = 0; i < count; ++i)
        projected[i] = Vector2f(points[i].x, points[i].z);
    const int hullCount = ConvexHull2D(projected, count, hullPoints);
    dynamic_array<Vector2f> hull(kMemTempAlloc), outline(kMemTempAlloc);
    hull.assign(hullPoints, hullPoints + (hullCount > 0 ? hullCount : 0));
    SimplifyPolygon2D(hull, 0.1f * agentRadius);
    OffsetPolygon2D(outline, hull, agentRadius);
    const size_t n = outline.size();
    if (n < 3)
        return false;
    for (size_t i = 0; i < n; ++i)
        planes.push_back(VerticalEdgePlane(outline[i].x, outline[i].y, outline[(i + 1) % n].x, outline[(i + 1) % n].y));
    const Vector3f& e = shape.extents;
    // Each axis is weighted by the larger extent of the other two, so a slab's thin axis counts
    // most. Multiplying an axis by its own y makes its sign irrelevant and turns the sum upwards.
    const float wX = std::max(e.y, e.z), wY = std::max(e.x, e.z), wZ = std::max(e.x, e.y);
    const Vector3f s = shape.axisX * (shape.axisX.y * wX) + shape.axisY * (shape.axisY.y * wY) + shape.axisZ * (shape.axisZ.y * wZ);
    const float sLength = Magnitude(s);
    // Without any extent the sum vanishes, and straight up is used.
    const Vector3f v = sLength > 1e-5f ? s / sLength : Vector3f(0.0f, 1.0f, 0.0f);
    float lo = FLT_MAX, hi = -FLT_MAX;
    for (int i = 0; i < count; ++i)
    {
        const float d = Dot(v, points[i]);
        lo = std::min(lo, d), hi = std::max(hi, d);
    }
    const float v2 = SqrMagnitude(v);
    // Only the underside is lowered, by the agent's height, so that ground too low to stand on
    // beneath the shape is cut as well. For an upright shape from y = 1 to 3 and a height of 2,
    // the volume spans -1 to 3.
    planes.push_back(Plane(-v.x, -v.y, -v.z, (lo - agentHeight) * v2));
    planes.push_back(Plane(v.x, v.y, v.z, -hi * v2));
    // Once the slab leans by 10 degrees or more, its tilted planes reach well above and below the
    // shape at the grown walls, so level planes from the bounds limit it.
    if (std::fabs(v.y) <= std::cos(0.17453294f))
    {
        planes.push_back(Plane(0.0f, -1.0f, 0.0f, shape.boundsMin.y - c.y - agentHeight));
        planes.push_back(Plane(0.0f, 1.0f, 0.0f, -(shape.boundsMax.y - c.y)));
    }
    return true;
}
} // namespace

bool BuildBoxCarveVolume(dynamic_array<Plane>& planes, const CarveShape& shape, const Vector3f& c, float agentHeight, float agentRadius)
{
    const Vector3f b = shape.centre - c;
    Vector3f points[8];
    for (int i = 0; i < 8; ++i)
    {
        // The bits of i choose the signs: 5 is +x, -y, +z.
        const float sx = (i & 1) ? 1.0f : -1.0f, sy = (i & 2) ? 1.0f : -1.0f, sz = (i & 4) ? 1.0f : -1.0f;
        points[i] = b + shape.axisX * (sx * shape.extents.x) + shape.axisY * (sy * shape.extents.y) + shape.axisZ * (sz * shape.extents.z);
    }
    return BuildCarveVolume(planes, shape, c, agentHeight, agentRadius, points, 8);
}

bool BuildCapsuleCarveVolume(dynamic_array<Plane>& planes, const CarveShape& shape, const Vector3f& c, float agentHeight, float agentRadius)
{
    const Vector3f& e = shape.extents;
    const float r = e.z > e.x ? e.z : e.x;
    // The y extent includes the round caps. When it is no larger than the radius, the straight
    // part is zero and the shape is a sphere.
    const float hh = std::max(e.y - r, 0.0f);
    // An eight-sided ring touches a circle of radius r from outside if its corners lie at r /
    // cos(22.5 degrees). For r = 1 that gives m = 1.082 and o = 0.765; the rings at o and the two
    // poles round off the caps in the same way.
    const float k = 1.0f / std::cos(3.1415927f / 8.0f);
    const float m = r * k, o = r * 0.70710677f * k;
    const Vector3f b = shape.centre - c;
    Vector3f points[34];
    for (int i = 0; i < 8; ++i)
    {
        const float theta = float(i) * 0.125f * 3.1415927f * 2.0f;
        const Vector3f u = shape.axisX * std::cos(theta) + shape.axisZ * std::sin(theta);
        points[4 * i + 0] = b + u * m - shape.axisY * hh;
        points[4 * i + 1] = b + u * m + shape.axisY * hh;
        points[4 * i + 2] = b + u * o - shape.axisY * (hh + o);
        points[4 * i + 3] = b + u * o + shape.axisY * (hh + o);
    }
    points[32] = b - shape.axisY * (hh + m);
    points[33] = b + shape.axisY * (hh + m);
    return BuildCarveVolume(planes, shape, c, agentHeight, agentRadius, points, 34);
}

// ---- Carve hulls -----------------------------------------------------------------------------

int ClipPolygonInsidePlane(dynamic_array<Vector3f>& out, const dynamic_array<Vector3f>& polygon, const Plane& plane)
{
    // Returns -1 if the polygon is inside or only touches the plane from inside, 1 if it is wholly
    // outside, and 0 if it was cut. Only then is out written, and it must be a different array. An
    // empty polygon counts as inside.
    const size_t n = polygon.size();
    float d[64];
    dynamic_array<float> heap(kMemTempAlloc);
    float* dist = d;
    if (n > 64)
    {
        heap.resize_uninitialized(n);
        dist = heap.data();
    }
    float hi = -FLT_MAX, lo = FLT_MAX;
    for (size_t i = 0; i < n; ++i)
    {
        dist[i] = Dot(plane.normal, polygon[i]) + plane.d;
        hi = std::max(hi, dist[i]), lo = std::min(lo, dist[i]);
    }
    if (hi <= 0.0f)
        return -1;
    // A polygon that touches the plane from outside is not rejected here; just its touching points
    // remain, so a cut result can have fewer than three.
    if (lo > 0.0f)
        return 1;
    out.clear();
    for (size_t i = 0, prev = n - 1; i < n; prev = i++)
    {
        const float di = dist[i], dp = dist[prev];
        if (di < 0.0f && dp > 0.0f)
        {
            // Both branches weight the positive end by s, so an edge walked in either direction
            // gives the same point. Distances 3 and -1 give s = 0.25, and 0.25 * 3 - 0.75 * 1 is
            // 0.
            const float s = -di / (dp - di);
            out.push_back(polygon[prev] * s + polygon[i] * (1.0f - s));
        }
        else if (di > 0.0f && dp < 0.0f)
        {
            const float s = -dp / (di - dp);
            out.push_back(polygon[i] * s + polygon[prev] * (1.0f - s));
        }
        // Points on the plane are kept here and take part in no crossing, so they are not written
        // twice.
        if (di <= 0.0f)
            out.push_back(polygon[i]);
    }
    return 0;
}

// Leaves the result in polygon, empty once some plane has it wholly outside. The swap feeds each
// cut into the next plane, and scratch ends with leftovers.
void ClipPolygonToVolume(dynamic_array<Vector3f>& polygon, const dynamic_array<Plane>& planes, dynamic_array<Vector3f>& scratch)
{
    for (const Plane& plane : planes)
    {
        const int r = ClipPolygonInsidePlane(scratch, polygon, plane);
        if (r == 1)
        {
            polygon.clear();
            return;
        }
        if (r == 0)
            polygon.swap(scratch);
    }
}

// Appends one hull for each linked group of polygons whose boxes meet the given box. Volume, box
// and surface must share the same shifted coordinates. A group that the volume does not really cut
// stays in the list without polygons or planes, so true does not promise a usable hull; false
// means that no polygon's box was met.
bool BuildCarveHulls(dynamic_array<CarveHull>& hulls, const dynamic_array<Plane>& volume, const Vector3f& boxMin, const Vector3f& boxMax,
                     const TileSurfaceIndex& surface, const CarveTileView& tile)
{
    const int polyCount = tile.header->polyCount;
    // 0 is out of reach, 1 is met but not yet in a hull, 2 is taken.
    dynamic_array<uint8_t> state(size_t(polyCount), uint8_t(0), kMemTempAlloc);
    for (int i = 0; i < polyCount; ++i)
    {
        const SurfacePolygonRecord& r = surface.polygons[size_t(i)];
        if (r.vertexCount <= 0)
            continue;
        Vector3f lo = surface.vertices[size_t(r.vertexBase)], hi = lo;
        for (int k = 1; k < r.vertexCount; ++k)
        {
            const Vector3f& v = surface.vertices[size_t(r.vertexBase + k)];
            lo = Vector3f(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
            hi = Vector3f(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
        }
        if (lo.x <= boxMax.x && hi.x >= boxMin.x && lo.y <= boxMax.y && hi.y >= boxMin.y && lo.z <= boxMax.z && hi.z >= boxMin.z)
            state[size_t(i)] = 1;
    }
    const size_t firstHull = hulls.size();
    dynamic_array<int32_t> stack(kMemTempAlloc);
    for (int i = 0; i < polyCount; ++i)
    {
        if (state[size_t(i)] != 1)
            continue;
        hulls.push_back(CarveHull());
        CarveHull& hull = hulls.back();
        state[size_t(i)] = 2;
        stack.push_back(i);
        while (!stack.empty())
        {
            const int j = stack.back();
            stack.pop_back();
            hull.polygons.push_back(j);
            const NavMeshPolygon& poly = tile.polys[j];
            for (int k = 0; k < poly.vertCount; ++k)
            {
                const uint16_t nei = poly.neis[k];
                // Neighbour numbers start at one, so 5 means polygon 4. Zero and values above
                // 0x7FFF are not followed, which keeps the group within this tile.
                if (nei >= 1 && nei <= 0x7FFF && int(nei) - 1 < polyCount && state[size_t(nei - 1)] == 1)
                {
                    // Marked when pushed, not when popped, so that two neighbours cannot push the
                    // same polygon twice.
                    state[size_t(nei - 1)] = 2;
                    stack.push_back(nei - 1);
                }
            }
        }
    }
    if (hulls.size() == firstHull)
        return false;
    dynamic_array<Vector3f> points(kMemTempAlloc), triangle(kMemTempAlloc), scratch(kMemTempAlloc);
    points.reserve(64), triangle.reserve(32), scratch.reserve(32);
    VertexWeldGrid grid(64, 0.01f, &points);
    for (size_t h = firstHull; h < hulls.size(); ++h)
    {
        CarveHull& hull = hulls[h];
        points.clear();
        // The points were emptied first, as Reset requires; welding therefore never joins points
        // of different hulls.
        grid.Reset(&points);
        for (size_t j = 0; j < hull.polygons.size();)
        {
            const SurfacePolygonRecord& r = surface.polygons[size_t(hull.polygons[j])];
            bool any = false;
            // The box query only preselects triangles; clipping against the volume decides. The
            // polygon stays if at least one triangle leaves a piece.
            QueryTriangles(surface, r, boxMin, boxMax, [&](const int32_t* tris, int n) {
                for (int k = 0; k < n; ++k)
                {
                    const uint16_t* tri = &surface.triangles[size_t(4 * tris[k])];
                    triangle.clear();
                    for (int v = 0; v < 3; ++v)
                        triangle.push_back(surface.vertices[size_t(r.vertexBase + tri[v])]);
                    ClipPolygonToVolume(triangle, volume, scratch);
                    for (const Vector3f& p : triangle)
                        if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
                            grid.FindOrAddVertex(p);
                    any = any || !triangle.empty();
                }
            });
            if (any)
                ++j;
            else
            {
                // The last polygon takes the freed slot and j stays, so that it is tested as well.
                // This changes the order of the list.
                hull.polygons[j] = hull.polygons.back();
                hull.polygons.pop_back();
            }
        }
        if (points.empty())
        {
            hull.polygons.clear();
            continue;
        }
        dynamic_array<Vector2f> projected(kMemTempAlloc), outline(kMemTempAlloc);
        projected.resize_uninitialized(points.size());
        for (size_t k = 0; k < points.size(); ++k)
            projected[k] = Vector2f(points[k].x, points[k].z);
        // ConvexHull2D gets room for 2n + 2 points, as in BuildCarveVolume, and the array is then
        // cut to the number it returns.
        outline.resize_uninitialized(2 * points.size() + 2);
        const int count = ConvexHull2D(projected.data(), int(projected.size()), outline.data());
        outline.resize_uninitialized(size_t(count > 0 ? count : 0));
        SimplifyPolygon2D(outline, 0.01f);
        // Pieces that collapse to a point or a line in XZ enclose nothing.
        if (outline.size() < 3)
        {
            hull.polygons.clear();
            continue;
        }
        const size_t n = outline.size();
        // Only upright walls are added, so the hull has no limit in height.
        for (size_t k = 0; k < n; ++k)
            hull.planes.push_back(VerticalEdgePlane(outline[k].x, outline[k].y, outline[(k + 1) % n].x, outline[(k + 1) % n].y));
    }
    return true;
}
