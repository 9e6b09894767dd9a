// Cutting polygons by carve hulls, and the clean-up of the carved mesh (heights, slivers,
// repeated corners, unused vertices, adjacency).
#include "Navigation/Carving/CarveTile.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// Room for one polygon while a hull cuts it: 6 starting corners plus one per plane, since a plane
// adds at most one corner to a convex polygon. CarvePolygons keeps to this by skipping hulls with
// more than 32 - 6 = 26 planes. The fixed arrays below are indexed without bounds checks, so the
// limit and that test must change together.
constexpr int kMaxWorkingCorners = 32;
// Set in an edge label when the edge lies on a hull plane; the low seven bits then hold the plane
// index. Labels below 0x80 are side numbers of the uncut polygon.
constexpr uint8_t kCutLabel = 0x80;
using Polygon3 = dynamic_array<Vector3f>;

// Clips a convex polygon to the side of the plane where the distance is zero or negative. Returns
// -1 when no cut is needed and 1 when the polygon is wholly in front; out and labels are untouched
// in both cases. On 0 they hold the clipped result. labels[i] describes the edge that ends at
// corner i, so it is rewritten in step with the corners.
int SplitPolygonByPlane(Polygon3& out, const Polygon3& polygon, const Plane& plane, float tolerance, dynamic_array<uint8_t>& labels, int planeIndex)
{
    const size_t n = polygon.size();
    float d[kMaxWorkingCorners + 8];
    float hi = -FLT_MAX, lo = FLT_MAX;
    for (size_t i = 0; i < n; ++i)
    {
        float v = Dot(plane.normal, polygon[i]) + plane.d;
        // Small distances snap to zero so that a corner lying on the plane is reused as it is,
        // instead of gaining a new corner a hair away from it.
        if (std::fabs(v) < tolerance)
            v = 0.0f;
        d[i] = v;
        hi = std::max(hi, v), lo = std::min(lo, v);
    }
    if (hi < 0.0f)
        return -1;
    if (lo > 0.0f)
        return 1;
    if (n == 1)
        return -1;
    out.clear();
    uint8_t newLabels[2 * kMaxWorkingCorners + 2];
    size_t count = 0;
    const uint8_t cut = uint8_t(kCutLabel | planeIndex);
    for (size_t i = 0, prev = n - 1; i < n; prev = i++)
    {
        const float di = d[i], dp = d[prev];
        if (di < 0.0f && dp > 0.0f)
        {
            // Both crossing branches weight from the corner behind the plane and add the terms in
            // the same order, so two polygons that walk a shared edge in opposite directions
            // compute the same point. Distances -1 and 3 give s = 1 / 4, a quarter of the way
            // towards the front corner.
            const float s = -di / (dp - di);
            out.push_back(polygon[prev] * s + polygon[i] * (1.0f - s));
            newLabels[count++] = cut;
        }
        else if (di > 0.0f && dp < 0.0f)
        {
            const float s = -dp / (di - dp);
            out.push_back(polygon[i] * s + polygon[prev] * (1.0f - s));
            // The leaving point ends a shortened piece of the edge towards corner i and inherits
            // that edge's label. The entering point above ends the new edge along the plane, hence
            // the cut label there.
            newLabels[count++] = labels[i];
        }
        if (di <= 0.0f)
        {
            out.push_back(polygon[i]);
            // A corner on the plane that is reached from the front loses its old incoming edge;
            // the edge now ending here runs along the plane.
            newLabels[count++] = (dp > 0.0f && di == 0.0f) ? cut : labels[i];
        }
    }
    labels.assign(newLabels, newLabels + count);
    return 0;
}

// Exact zero test on the cross product: it catches repeated or exactly collinear corners, while
// thin triangles pass and are left to the sliver clean-up.
bool IsDegenerateTriangle(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const Vector3f u = b - a, v = c - a;
    const Vector3f x(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
    return SqrMagnitude(x) == 0.0f;
}

void AddTriangle(dynamic_array<Polygon3>& pieces, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    Polygon3& t = pieces.push_back();
    t.set_memory_label(kMemTempAlloc);
    t.push_back(a), t.push_back(b), t.push_back(c);
}

// Covers outer minus inner with triangles that keep the winding of outer. Each edge of inner that
// lies on a hull plane gets a triangle to an outer corner, then fans around the corners of inner
// fill the wedges between those triangles. A square with a hole touching none of its sides gives 4
// + 4 = 8 triangles.
void SubtractConvexPolygon(dynamic_array<Polygon3>& pieces, const Polygon3& outer, const Polygon3& inner, const dynamic_array<uint8_t>& innerLabels,
                           const dynamic_array<Plane>& planes, float tolerance)
{
    pieces.clear();
    const int n = int(outer.size()), m = int(inner.size());
    uint8_t used[8] = {};
    // used[k] stands for the outer side from corner k - 1 to corner k. A side that survives in
    // inner borders the removed area, so no triangle may be built on it.
    for (int j = 0; j < m; ++j)
        if (innerLabels[size_t(j)] < kCutLabel)
            used[innerLabels[size_t(j)] % n] = 1;
    // The hull meets the polygon in a single point, so there is no edge to build on: outer is
    // fanned around that point.
    if (m == 1)
    {
        for (int k = 0; k < n; ++k)
            if (!used[(k + 1) % n] && !IsDegenerateTriangle(inner[0], outer[size_t(k)], outer[size_t((k + 1) % n)]))
                AddTriangle(pieces, inner[0], outer[size_t(k)], outer[size_t((k + 1) % n)]);
        return;
    }
    int apexIn[kMaxWorkingCorners], apexOut[kMaxWorkingCorners];
    for (int j = 0; j < m; ++j)
        apexIn[j] = apexOut[j] = -1;
    for (int j = 0; j < m; ++j)
    {
        const uint8_t label = innerLabels[size_t(j)];
        if (label < kCutLabel)
            continue;
        const Plane& plane = planes[label & 0x7F];
        int a = -1;
        // Starting at the tolerance means that an outer corner counts only when it is clearly in
        // front of the plane. On equal distances the lowest index wins.
        float far = tolerance;
        for (int q = 0; q < n; ++q)
        {
            const float d = Dot(plane.normal, outer[size_t(q)]) + plane.d;
            if (d > far)
                far = d, a = q;
        }
        if (a < 0)
            continue;
        // The edge ends at corner j and starts at the corner before it, so its apex is the
        // incoming one for the first and the outgoing one for the second. The fans below run
        // between these two values.
        apexIn[j] = a;
        apexOut[(j + m - 1) % m] = a;
        const Vector3f& p = inner[size_t(j)];
        const Vector3f& q = inner[size_t((j + m - 1) % m)];
        // The inner edge runs from q to p; listing p before q gives the triangle on its other side
        // the winding of outer.
        if (!IsDegenerateTriangle(p, q, outer[size_t(a)]))
            AddTriangle(pieces, p, q, outer[size_t(a)]);
    }
    for (int i = 0; i < m; ++i)
    {
        const Vector3f& p = inner[size_t(i)];
        if (apexIn[i] != -1)
        {
            // Walks outer forwards from the incoming to the outgoing apex. With four corners and
            // apexes 2 and 0 it adds the sides 2-3 and 3-0. When the next inner edge is an
            // original side, apexOut is -1 and the walk ends at a used side; guard bounds it at n
            // steps.
            for (int a = apexIn[i], guard = 0; a != apexOut[i] && guard < n; ++guard)
            {
                const int b = (a + 1) % n;
                if (used[b] || IsDegenerateTriangle(p, outer[size_t(a)], outer[size_t(b)]))
                    break;
                AddTriangle(pieces, p, outer[size_t(a)], outer[size_t(b)]);
                used[b] = 1;
                a = b;
            }
        }
        if (apexOut[i] != -1)
        {
            // Covers what the forward walk could not reach, going backwards from the outgoing
            // apex. The side from b to a is entry a here, so the two walks share the same marks
            // and never cover a side twice.
            for (int a = apexOut[i], guard = 0; a != apexIn[i] && guard < n; ++guard)
            {
                const int b = (a + n - 1) % n;
                if (used[a] || IsDegenerateTriangle(p, outer[size_t(b)], outer[size_t(a)]))
                    break;
                AddTriangle(pieces, p, outer[size_t(b)], outer[size_t(a)]);
                used[a] = 1;
                a = b;
            }
        }
    }
}

void MergeConvexPieces(dynamic_array<Polygon3>& pieces)
{
    Polygon3 merged(kMemTempAlloc);
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        Polygon3 cur(kMemTempAlloc);
        cur.assign(pieces[i].begin(), pieces[i].end());
        // Running j downwards lets the erase shift just those pieces that were already tried. A
        // merged cur is compared with the remaining pieces, so one piece can absorb several.
        for (size_t j = pieces.size() - 1; j > i; --j)
        {
            if (TryMergeConvexPolygons(merged, cur, pieces[j]))
            {
                cur.swap(merged);
                pieces.erase(pieces.begin() + j);
            }
        }
        pieces[i].assign(cur.begin(), cur.end());
    }
}
} // namespace

// Joins two polygons along an edge that they run in opposite directions with exactly equal
// coordinates. The two shared corners are counted twice, hence the n + m - 2 limit of 6. Read out
// only when the result is true, because the last test can fail after it has been filled.
bool TryMergeConvexPolygons(Polygon3& out, const Polygon3& a, const Polygon3& b)
{
    const int n = int(a.size()), m = int(b.size());
    if (n <= 2 || m <= 2 || n + m - 2 > 6)
        return false;
    int ei = -1, ej = -1;
    for (int i = 0; i < n && ei < 0; ++i)
        for (int j = 0; j < m; ++j)
        {
            const Vector3f& a0 = a[size_t(i)];
            const Vector3f& a1 = a[size_t((i + 1) % n)];
            const Vector3f& b0 = b[size_t(j)];
            const Vector3f& b1 = b[size_t((j + 1) % m)];
            if (a0.x == b1.x && a0.y == b1.y && a0.z == b1.z && a1.x == b0.x && a1.y == b0.y && a1.z == b0.z)
            {
                ei = i, ej = j;
                break;
            }
        }
    if (ei < 0)
        return false;
    auto A = [&](int k) -> const Vector3f& { return a[size_t(((k % n) + n) % n)]; };
    auto B = [&](int k) -> const Vector3f& { return b[size_t(((k % m) + m) % m)]; };
    // Only the two ends of the shared edge get a new angle, so these are tested first, before
    // anything is written.
    if (CarveArea2(A(ei - 1), A(ei), B(ej + 2)) <= 0.0f || CarveArea2(B(ej - 1), A(ei + 1), A(ei + 2)) <= 0.0f)
        return false;
    out.clear();
    // Takes a from the end of the shared edge round to the corner before it, then b likewise, so
    // each shared corner appears once. Two triangles give 2 + 2 = 4 corners.
    for (int k = 0; k < n - 1; ++k)
        out.push_back(A(ei + 1 + k));
    for (int k = 0; k < m - 1; ++k)
        out.push_back(B(ej + 1 + k));
    const int c = int(out.size());
    // Also refuses nearly straight corners, so a merge never leaves a corner that barely turns.
    for (int k = 0; k < c; ++k)
        if (CarveArea2(out[size_t((k + c - 1) % c)], out[size_t(k)], out[size_t((k + 1) % c)]) <= 0.01f)
            return false;
    return true;
}

namespace
{
bool AddBuilderPolygon(CarveMeshBuilder& builder, const int* indices, int count, bool carved, int source)
{
    // Neighbours are later stored as index + 1 in 16 bits, so the highest usable polygon index is
    // 0xFFFE.
    if (count > 6 || builder.polygons.size() >= 0xFFFF)
    {
        builder.overflow = true;
        return false;
    }
    CarvePolygon poly = {};
    for (int k = 0; k < count; ++k)
        poly.verts[k] = uint16_t(indices[k]);
    poly.vertCount = uint8_t(count);
    poly.carved = carved ? 1 : 0;
    builder.polygons.push_back(poly);
    builder.sources.push_back(source);
    return true;
}
} // namespace

// Replaces each polygon listed by a hull, and overlapping it, with the pieces left outside the
// hull. Pieces keep the source of their parent, so later hulls can cut them again. Returns whether
// anything was cut; exceeded limits are reported through builder.overflow instead.
bool CarvePolygons(CarveMeshBuilder& builder, const dynamic_array<CarveHull>& hulls)
{
    bool result = false;
    Polygon3 working(kMemTempAlloc), out(kMemTempAlloc), outer(kMemTempAlloc);
    working.reserve(kMaxWorkingCorners), out.reserve(kMaxWorkingCorners), outer.reserve(6);
    dynamic_array<uint8_t> labels(kMemTempAlloc);
    dynamic_array<Polygon3> pieces(kMemTempAlloc);
    pieces.reserve(12);
    for (const CarveHull& hull : hulls)
    {
        if (hull.polygons.empty() || hull.planes.size() > size_t(kMaxWorkingCorners - 6))
            continue;  // inert, or more planes than the working polygon has room for: leave uncut
        // Fixed before the loop: pieces appended for this hull already lie outside it and must not
        // be cut by it again.
        const size_t N = builder.polygons.size();
        size_t removed = 0;
        for (size_t i = 0; i < N; ++i)
        {
            // Copied by value, because sources[i] may be overwritten below before the pieces are
            // added under this source.
            const int s = builder.sources[i];
            if (std::find(hull.polygons.begin(), hull.polygons.end(), s) == hull.polygons.end())
                continue;
            const CarvePolygon poly = builder.polygons[i];
            working.clear(), labels.clear(), outer.clear();
            for (int k = 0; k < poly.vertCount; ++k)
            {
                working.push_back(builder.vertices[poly.verts[k]]);
                labels.push_back(uint8_t(k));
            }
            outer.assign(working.begin(), working.end());
            for (size_t p = 0; p < hull.planes.size() && !working.empty(); ++p)
            {
                const int r = SplitPolygonByPlane(out, working, hull.planes[p], builder.tolerance, labels, int(p));
                if (r == 0)
                    working.swap(out);
                else if (r == 1)
                    working.clear();
            }
            if (working.empty())
            {
                // Kept: it moves to the front of the kept part when polygons were removed before it.
                continue;
            }
            result = true;
            // A polygon wholly inside the hull has no cut edges and yields no pieces, so it simply
            // disappears.
            SubtractConvexPolygon(pieces, outer, working, labels, hull.planes, builder.tolerance);
            MergeConvexPieces(pieces);
            // Polygon i goes: the first kept-and-processed slot `removed` is moved into slot i.
            if (i != removed)
            {
                builder.polygons[i] = builder.polygons[removed];
                builder.sources[i] = builder.sources[removed];
            }
            // Slots below removed are dead and are erased together after the loop. With polygons
            // 0, 1, 2 and cuts at 1 and 2, polygon 0 moves to slot 1, then to slot 2, and slots 0
            // and 1 are erased. The order of polygons therefore changes.
            ++removed;
            for (const Polygon3& piece : pieces)
            {
                int indices[6];
                const int count = int(piece.size());
                if (count > 6)
                {
                    builder.overflow = true;
                    continue;
                }
                for (int k = 0; k < count; ++k)
                {
                    if (builder.vertices.size() >= 0xFFFF)
                        builder.overflow = true;
                    indices[k] = builder.weld.FindOrAddVertex(piece[size_t(k)]);
                }
                AddBuilderPolygon(builder, indices, count, true, s);
            }
        }
        if (removed > 0)
        {
            builder.polygons.erase(builder.polygons.begin(), builder.polygons.begin() + removed);
            builder.sources.erase(builder.sources.begin(), builder.sources.begin() + removed);
        }
    }
    return result;
}

// ---- Heights and clean-up --------------------------------------------------------------------

void ProjectCarvedVertices(CarveMeshBuilder& builder, const TileSurfaceIndex& surface)
{
    dynamic_array<int32_t> owner(builder.vertices.size(), -1, kMemTempAlloc);
    for (size_t i = 0; i < builder.polygons.size(); ++i)
    {
        const CarvePolygon& p = builder.polygons[i];
        if (p.carved)
            for (int k = 0; k < p.vertCount; ++k)
                owner[p.verts[k]] = builder.sources[i];
    }
    for (size_t v = 0; v < builder.vertices.size(); ++v)
        if (owner[v] >= 0)
            builder.vertices[v].y = SampleSurfaceHeight(surface, owner[v], builder.vertices[v]);
}

// Compares the summed fan area A with the largest distance from corner 0, in squared form to avoid
// a root. With tolerance 0.1 and a farthest corner 10 away, t is 0.001 and an A of 0.01 or less
// makes a sliver.
bool IsSliverPolygon(int n, const uint16_t* corners, const dynamic_array<Vector3f>& vertices, float tolerance)
{
    if (n <= 2)
        return true;
    const Vector3f& q0 = vertices[corners[0]];
    float A = 0.0f, D = 0.0f;
    for (int k = 2; k < n; ++k)
        A += CarveArea2(q0, vertices[corners[k - 1]], vertices[corners[k]]);
    for (int k = 1; k < n; ++k)
        D = std::max(D, SqrMagnitude(vertices[corners[k]] - q0));
    const float t = 0.01f * tolerance;
    return A <= 0.0f || t * t * D >= A * A;
}

namespace
{
// Moves the last polygon into slot i, so callers must look at slot i again instead of advancing.
void RemovePolygonAt(CarveMeshBuilder& builder, size_t i)
{
    builder.polygons[i] = builder.polygons.back();
    builder.sources[i] = builder.sources.back();
    builder.polygons.pop_back();
    builder.sources.pop_back();
}

// Closes the gap a sliver would leave: edges no longer than the tolerance are collapsed, shortest
// first, by renaming one end throughout the mesh. A triangle with one short edge ends with two
// corners, its long sides now coincide, and the neighbours on both sides meet there. The polygon
// is removed even when longer edges remain.
void CollapseAndRemove(CarveMeshBuilder& builder, size_t i)
{
    const float tol2 = builder.tolerance * builder.tolerance;
    const CarvePolygon& poly = builder.polygons[i];
    uint16_t corners[6];
    float lengths[6];
    int n = poly.vertCount;
    for (int k = 0; k < n; ++k)
        corners[k] = poly.verts[k];
    for (int k = 0; k < n; ++k)
        lengths[k] = SqrMagnitude(builder.vertices[corners[(k + 1) % n]] - builder.vertices[corners[k]]);
    while (n > 2)
    {
        int e = 0;
        for (int k = 1; k < n; ++k)
            if (lengths[k] < lengths[e])
                e = k;
        if (lengths[e] > tol2)
            break;
        const uint16_t u = corners[e], w = corners[(e + 1) % n];
        if (u != w)
            for (CarvePolygon& p : builder.polygons)
                for (int k = 0; k < p.vertCount; ++k)
                    if (p.verts[k] == u)
                        p.verts[k] = w;
        for (int k = e; k + 1 < n; ++k)
            corners[k] = corners[k + 1], lengths[k] = lengths[k + 1];
        --n;
    }
    RemovePolygonAt(builder, i);
}
} // namespace

// Runs after carving, in a fixed order: slivers, repeated corners, vertex renumbering, adjacency.
// Each step relies on the one before.
void CleanUpCarvedMesh(CarveMeshBuilder& builder)
{
    for (size_t i = 0; i < builder.polygons.size();)
    {
        const CarvePolygon& p = builder.polygons[i];
        if (IsSliverPolygon(p.vertCount, p.verts, builder.vertices, builder.tolerance))
            CollapseAndRemove(builder, i);
        else
            ++i;
    }
    // Collapses may have renamed corners in polygons already passed, so repeated neighbouring
    // corners are sought in the whole list, and polygons left with fewer than three corners go.
    for (size_t i = 0; i < builder.polygons.size();)
    {
        CarvePolygon& p = builder.polygons[i];
        for (int m = 0; m < p.vertCount && p.vertCount > 0;)
        {
            const int next = (m + 1) % p.vertCount;
            if (p.vertCount > 1 && p.verts[m] == p.verts[next])
            {
                for (int k = next; k + 1 < p.vertCount; ++k)
                    p.verts[k] = p.verts[k + 1];
                --p.vertCount;
                // Removing corner 0 shifts the current corner down by one. In 5, 7, 8, 5 the match
                // is found at m = 3, leaving 7, 8, 5 with m = 2. Otherwise m stays, so runs of
                // equal corners shrink to one.
                if (next < m)
                    m = std::max(m - 1, 0);  // the removed corner was corner 0
            }
            else
                ++m;
        }
        if (p.vertCount < 3)
            RemovePolygonAt(builder, i);
        else
            ++i;
    }
    // Vertices in order of first use.
    dynamic_array<int32_t> remap(builder.vertices.size(), -1, kMemTempAlloc);
    dynamic_array<Vector3f> compact(kMemTempAlloc);
    for (CarvePolygon& p : builder.polygons)
        for (int k = 0; k < p.vertCount; ++k)
        {
            int32_t& r = remap[p.verts[k]];
            if (r < 0)
            {
                r = int32_t(compact.size());
                compact.push_back(builder.vertices[p.verts[k]]);
            }
            p.verts[k] = uint16_t(r);
        }
    // Vertices that no polygon uses are dropped here, and vertex indices saved earlier no longer
    // apply.
    builder.vertices.swap(compact);
    // Adjacency from shared vertices: each edge a -> b with a < b waits in a's chain for its
    // opposite b -> a.
    struct Edge
    {
        // v0 is less than v1. p0 and e0 name the polygon and side running v0 to v1, p1 and e1 the
        // one running back; 0xFFFF means not found yet.
        uint16_t v0, v1, p0, p1, e0, e1;
    };
    const size_t polygonCount = builder.polygons.size();
    // Edge indices must fit 16 bits with 0xFFFF free as the end of a chain, which allows up to
    // 10922 polygons. Beyond that no links are built.
    if (polygonCount * 6 >= 0xFFFF)
    {
        builder.overflow = true;
        return;
    }
    dynamic_array<Edge> edges(kMemTempAlloc);
    edges.reserve(polygonCount * 6);
    dynamic_array<uint16_t> first(builder.vertices.size(), 0xFFFF, kMemTempAlloc), next(kMemTempAlloc);
    for (size_t p = 0; p < polygonCount; ++p)
    {
        CarvePolygon& poly = builder.polygons[p];
        for (int e = 0; e < poly.vertCount; ++e)
        {
            poly.neis[e] = 0;
            const uint16_t a = poly.verts[e], b = poly.verts[(e + 1) % poly.vertCount];
            if (a < b)
            {
                edges.push_back({a, b, uint16_t(p), 0xFFFF, uint16_t(e), 0xFFFF});
                next.push_back(first[a]);
                first[a] = uint16_t(edges.size() - 1);
            }
        }
    }
    for (size_t p = 0; p < polygonCount; ++p)
    {
        const CarvePolygon& poly = builder.polygons[p];
        for (int e = 0; e < poly.vertCount; ++e)
        {
            const uint16_t a = poly.verts[e], b = poly.verts[(e + 1) % poly.vertCount];
            if (a <= b)
                continue;
            // A polygon is never its own neighbour (an edge run both ways by one polygon of a
            // malformed bake): the tile reader refuses such a polygon.
            for (uint16_t k = first[b]; k != 0xFFFF; k = next[k])
                if (edges[k].v0 == b && edges[k].v1 == a && edges[k].p0 != p)
                {
                    edges[k].p1 = uint16_t(p), edges[k].e1 = uint16_t(e);
                    break;
                }
        }
    }
    for (const Edge& edge : edges)
        if (edge.p1 != 0xFFFF)
        {
            // Links are stored as index + 1 so that 0 can mean no neighbour: polygons 4 and 7
            // sharing an edge store 8 and 5.
            builder.polygons[edge.p0].neis[edge.e0] = uint16_t(edge.p1 + 1);
            builder.polygons[edge.p1].neis[edge.e1] = uint16_t(edge.p0 + 1);
        }
}
