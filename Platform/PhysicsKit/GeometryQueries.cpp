// Queries of single geometries: exact rays against boxes, spheres and capsules, exact overlaps of any
// two of them; sweeps and the other overlaps by Bullet's GJK distance (with EPA for the depth of an
// overlap), advanced along the direction up to the separating plane until the gap closes.
#include "Platform/PhysicsKit/GeometryQueries.h"
#include "Platform/PhysicsKit/BulletHeightFields.h"
#include "Platform/PhysicsKit/BulletMeshes.h"
#include "Platform/PhysicsKit/BulletPrimitivePairs.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
inline btVector3 QueryVec(const PxVec3& v) { return btVector3(v.x, v.y, v.z); }
inline btQuaternion QueryQuat(const PxQuat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline btTransform QueryPose(const PxTransform& t) { return btTransform(QueryQuat(t.q), QueryVec(t.p)); }
inline PxVec3 KitVec(const btVector3& v) { return PxVec3(v.x(), v.y(), v.z()); }

float SignOf(float v) { return v < 0 ? -1.0f : 1.0f; }

// Entry of the ray o + t d (t >= 0) into the sphere; t = 0 when o is inside.
bool RaySphere(const PxVec3& o, const PxVec3& d, const PxVec3& center, float radius, float& t)
{
    const PxVec3 m = o - center;
    const float b = m.dot(d);
    const float c = m.dot(m) - radius * radius;
    if (c <= 0)
    {
        t = 0;
        return true;
    }
    if (b > 0)
        return false;
    const float disc = b * b - c;
    if (disc < 0)
        return false;
    t = -b - std::sqrt(disc);
    if (t < 0)
        t = 0;
    return true;
}

bool RayBoxLocal(const PxVec3& o, const PxVec3& d, const PxVec3& h, float& t, PxVec3& normal)
{
    float enter = -PX_MAX_F32, leave = PX_MAX_F32;
    int axis = -1;
    const float origin[3] = {o.x, o.y, o.z}, dir[3] = {d.x, d.y, d.z}, half[3] = {h.x, h.y, h.z};
    for (int i = 0; i < 3; ++i)
    {
        if (std::fabs(dir[i]) < 1e-12f)
        {
            if (origin[i] < -half[i] || origin[i] > half[i])
                return false;
            continue;
        }
        const float inverse = 1.0f / dir[i];
        float t1 = (-half[i] - origin[i]) * inverse, t2 = (half[i] - origin[i]) * inverse;
        if (t1 > t2)
            std::swap(t1, t2);
        if (t1 > enter)
        {
            enter = t1;
            axis = i;
        }
        if (t2 < leave)
            leave = t2;
        if (enter > leave || leave < 0)
            return false;
    }
    if (axis < 0 || enter <= 0)
    {
        t = 0;
        normal = -d;
        return true;
    }
    t = enter;
    normal = PxVec3(0, 0, 0);
    (&normal.x)[axis] = -SignOf(dir[axis]);
    return true;
}

bool RayCapsuleLocal(const PxVec3& o, const PxVec3& d, float radius, float halfHeight, float& t, PxVec3& normal)
{
    // Inside: the origin within the radius of the axis segment.
    const float along = o.x < -halfHeight ? -halfHeight : (o.x > halfHeight ? halfHeight : o.x);
    const PxVec3 fromAxis = o - PxVec3(along, 0, 0);
    if (fromAxis.dot(fromAxis) <= radius * radius)
    {
        t = 0;
        normal = -d;
        return true;
    }
    float best = PX_MAX_F32;
    const float a = d.y * d.y + d.z * d.z;
    if (a > 1e-12f)
    {
        const float b = o.y * d.y + o.z * d.z;
        const float c = o.y * o.y + o.z * o.z - radius * radius;
        const float disc = b * b - a * c;
        if (disc >= 0)
        {
            const float s = (-b - std::sqrt(disc)) / a;
            const float x = o.x + s * d.x;
            if (s >= 0 && x >= -halfHeight && x <= halfHeight)
            {
                best = s;
                const PxVec3 p = o + d * s;
                normal = PxVec3(0, p.y, p.z) * (1.0f / radius);
            }
        }
    }
    for (int end = -1; end <= 1; end += 2)
    {
        const PxVec3 center(end * halfHeight, 0, 0);
        float s;
        if (RaySphere(o, d, center, radius, s) && s < best)
        {
            best = s;
            normal = (o + d * s - center) * (1.0f / radius);
        }
    }
    if (best == PX_MAX_F32)
        return false;
    t = best;
    return true;
}


// The ray's nearest crossing of a triangle (either side): distance, and the barycentric (u, v) of
// the point = (1 - u - v) a + u b + v c. `edge` widens the triangle by that much of its barycentric
// range, so that rounding cannot lose a ray through an edge or a corner where no neighbour takes it.
bool RayTriangle(const PxVec3& o, const PxVec3& d, const PxVec3& a, const PxVec3& b, const PxVec3& c, float& t, float& u, float& v,
                 float edge = 0.0f)
{
    const PxVec3 e1 = b - a, e2 = c - a;
    const PxVec3 p = d.cross(e2);
    const float det = e1.dot(p);
    if (std::fabs(det) < 1e-12f)
        return false;
    const float inv = 1.0f / det;
    const PxVec3 s = o - a;
    u = s.dot(p) * inv;
    if (u < -edge || u > 1.0f + edge)
        return false;
    const PxVec3 q = s.cross(e1);
    v = d.dot(q) * inv;
    if (v < -edge || u + v > 1.0f + edge)
        return false;
    t = e2.dot(q) * inv;
    return t >= 0.0f;
}

PxVec3 Scaled(const PxVec3& p, const PxVec3& k) { return PxVec3(p.x * k.x, p.y * k.y, p.z * k.z); }

// Nearest triangle the segment crosses, found through the mesh's tree in the mesh's unscaled space.
struct NearestTriangle : btTriangleCallback
{
    NearestTriangle(const PxVec3& origin, const PxVec3& dir, const PxVec3& scale) : o(origin), d(dir), k(scale) {}
    void processTriangle(btVector3* triangle, int, int index) override
    {
        float t, u, v;
        const PxVec3 a = Scaled(KitVec(triangle[0]), k), b = Scaled(KitVec(triangle[1]), k), c = Scaled(KitVec(triangle[2]), k);
        if (RayTriangle(o, d, a, b, c, t, u, v) && t < best)
        {
            best = t;
            bestU = u;
            bestV = v;
            face = index;
            normal = (b - a).cross(c - a);
        }
    }
    PxVec3 o, d, k;
    float best = PX_MAX_F32, bestU = 0, bestV = 0;
    int face = -1;
    PxVec3 normal;
};

bool RayTriangleMesh(const PxVec3& o, const PxVec3& d, const PxTriangleMeshGeometry& mesh, float maxDist, const PxTransform& pose,
                     const PxVec3& origin, const PxVec3& unitDir, PxRaycastHit& hit)
{
    const PxVec3 k = mesh.scale.scale;
    const PxVec3 inv(1.0f / k.x, 1.0f / k.y, 1.0f / k.z);
    const float reach = std::fmin(maxDist, 1e15f);
    NearestTriangle nearest(o, d, k);
    const btVector3 from = QueryVec(Scaled(o, inv)), to = QueryVec(Scaled(o + d * reach, inv));
    static_cast<BulletTriangleMesh*>(mesh.triangleMesh)->Tree()->performRaycast(&nearest, from, to);
    if (nearest.face < 0 || nearest.best > maxDist)
        return false;
    PxVec3 n = nearest.normal * (1.0f / nearest.normal.magnitude());
    if (n.dot(d) > 0)
        n = -n;
    hit.distance = nearest.best;
    hit.position = origin + unitDir * nearest.best;
    hit.normal = pose.q.rotate(n);
    hit.u = nearest.bestU;
    hit.v = nearest.bestV;
    hit.faceIndex = (PxU32)nearest.face;
    hit.flags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE | PxHitFlag::eUV;
    return true;
}

// The ray's entry into the hull (distance 0 from inside), over the hull's triangles.
bool RayConvexMesh(const PxVec3& o, const PxVec3& d, const PxConvexMeshGeometry& convex, float& t, PxVec3& normal)
{
    const PxConvexMesh& mesh = *convex.convexMesh;
    const PxVec3* v = mesh.getVertices();
    const uint16_t* tri = mesh.getTriangles();
    const PxVec3 k = convex.scale.scale;
    // A point inside: the mean of the hull's points. Each face's normal is turned away from it.
    PxVec3 centre;
    for (PxU32 i = 0; i < mesh.getNbVertices(); ++i)
        centre += Scaled(v[i], k);
    centre = centre * (1.0f / (float)mesh.getNbVertices());
    bool inside = true;
    float best = PX_MAX_F32;
    for (PxU32 i = 0; i < mesh.getNbTriangles(); ++i)
    {
        const PxVec3 a = Scaled(v[tri[3 * i]], k), b = Scaled(v[tri[3 * i + 1]], k), c = Scaled(v[tri[3 * i + 2]], k);
        PxVec3 n = (b - a).cross(c - a);
        if (n.dot(a - centre) < 0)
            n = -n;
        if (n.dot(o - a) > 0)
            inside = false;
        float tt, u, w;
        if (n.dot(d) < 0 && RayTriangle(o, d, a, b, c, tt, u, w) && tt < best)
        {
            best = tt;
            normal = n;
        }
    }
    if (inside)
    {
        t = 0;
        normal = -d;
        return true;
    }
    if (best == PX_MAX_F32)
        return false;
    t = best;
    return true;
}

// A sphere or a capsule as its segment (both ends the centre for a sphere) and radius, or a box.
struct QueryPrimitive
{
    bool box = false;
    btVector3 end0, end1;
    float radius = 0.0f;
    btTransform pose;
    btVector3 half;
};

bool AsPrimitive(const PxGeometry& geometry, const PxTransform& pose, QueryPrimitive& out)
{
    out.pose = QueryPose(pose);
    switch (geometry.getType())
    {
        case PxGeometryType::eSPHERE:
            out.end0 = out.end1 = QueryVec(pose.p);
            out.radius = static_cast<const PxSphereGeometry&>(geometry).radius;
            return true;
        case PxGeometryType::eCAPSULE:
        {
            const PxCapsuleGeometry& capsule = static_cast<const PxCapsuleGeometry&>(geometry);
            out.end0 = QueryVec(pose.transform(PxVec3(-capsule.halfHeight, 0, 0)));
            out.end1 = QueryVec(pose.transform(PxVec3(capsule.halfHeight, 0, 0)));
            out.radius = capsule.radius;
            return true;
        }
        case PxGeometryType::eBOX:
            out.box = true;
            out.half = QueryVec(static_cast<const PxBoxGeometry&>(geometry).halfExtents);
            return true;
        default: return false;
    }
}

// Whether two spheres, capsules or boxes overlap, exactly (closed forms, a segment against a box in
// the box's frame, separating axes of two boxes); false when either is another geometry.
bool PrimitivesOverlap(const PxGeometry& g0, const PxTransform& p0, const PxGeometry& g1, const PxTransform& p1, bool& overlap)
{
    QueryPrimitive a, b;
    if (!AsPrimitive(g0, p0, a) || !AsPrimitive(g1, p1, b))
        return false;
    if (a.box && b.box)
        overlap = KitBoxBoxOverlap(a.pose, a.half, b.pose, b.half);
    else if (a.box || b.box)
    {
        const QueryPrimitive& round = a.box ? b : a;
        const QueryPrimitive& box = a.box ? a : b;
        overlap = KitCapsuleBoxOverlap(round.end0, round.end1, round.radius, box.pose, box.half);
    }
    else
        overlap = KitSegmentsWithin(a.end0, a.end1, b.end0, b.end1, a.radius + b.radius);
    return true;
}

// A Bullet convex shape of the geometry, built in the caller's storage; sharp boxes (no margin).
// An inflation grows the shape by that distance all round (the shape swept by a sphere of that
// radius). It is built into the shape here: Bullet's spheres and capsules ignore a margin set later,
// and a box's margin comes out of its half extents instead of adding to them.
struct ConvexStorage
{
    alignas(16) unsigned char bytes[sizeof(btBoxShape) > sizeof(btCapsuleShapeX) ? (sizeof(btBoxShape) > sizeof(btSphereShape) ? sizeof(btBoxShape) : sizeof(btSphereShape))
                                                                                  : (sizeof(btCapsuleShapeX) > sizeof(btSphereShape) ? sizeof(btCapsuleShapeX) : sizeof(btSphereShape))];
    btConvexShape* shape = nullptr;
    explicit ConvexStorage(const PxGeometry& geometry, float inflation = 0.0f)
    {
        const float grow = inflation > 0.0f ? inflation : 0.0f;
        switch (geometry.getType())
        {
            case PxGeometryType::eBOX:
            {
                // Half extents with the margin, then the margin: the core keeps the geometry's extents.
                btBoxShape* box = new (bytes) btBoxShape(QueryVec(static_cast<const PxBoxGeometry&>(geometry).halfExtents) + btVector3(grow, grow, grow));
                box->setMargin(grow);
                shape = box;
                break;
            }
            case PxGeometryType::eSPHERE: shape = new (bytes) btSphereShape(static_cast<const PxSphereGeometry&>(geometry).radius + grow); break;
            case PxGeometryType::eCAPSULE:
            {
                const PxCapsuleGeometry& capsule = static_cast<const PxCapsuleGeometry&>(geometry);
                shape = new (bytes) btCapsuleShapeX(capsule.radius + grow, 2.0f * capsule.halfHeight);
                break;
            }
            case PxGeometryType::eCONVEXMESH:
            {
                const PxConvexMeshGeometry& convex = static_cast<const PxConvexMeshGeometry&>(geometry);
                btConvexHullShape* hull = new btConvexHullShape(&convex.convexMesh->getVertices()->x, (int)convex.convexMesh->getNbVertices(),
                                                                sizeof(PxVec3));
                hull->setLocalScaling(QueryVec(convex.scale.scale));
                hull->setMargin(grow);
                shape = hull;
                heap = true;
                break;
            }
            default: break;
        }
    }
    ~ConvexStorage()
    {
        if (heap)
            delete shape;
        else if (shape != nullptr)
            shape->~btConvexShape();
    }
    bool heap = false;
    ConvexStorage(const ConvexStorage&) = delete;
    ConvexStorage& operator=(const ConvexStorage&) = delete;
};

}  // namespace

bool KitClosestPoints(const btConvexShape* a, const btTransform& ta, const btConvexShape* b, const btTransform& tb, float& distance,
                      btVector3& normal, btVector3& pointOnB)
{
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver depth;
    btGjkPairDetector detector(a, b, &simplex, &depth);
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = ta;
    input.m_transformB = tb;
    btPointCollector output;
    detector.getClosestPoints(input, output, nullptr);
    if (!output.m_hasResult)
        return false;
    distance = output.m_distance;
    normal = output.m_normalOnBInWorld;
    pointOnB = output.m_pointInWorld;
    return true;
}

// How far past its cells' edges (in cells) a height field still takes a ray: enough for float
// rounding, far below anything a game places on purpose.
const float kHeightFieldEdge = 1e-5f;

bool BulletRaycastHeightField(const PxHeightFieldGeometry& geometry, const PxVec3& origin, const PxVec3& dir, float maxDist,
                              float& distance, PxVec3& normal, PxU32& triangle, float& u, float& v)
{
    const PxHeightField& field = *geometry.heightField;
    const PxU32 rows = field.getNbRows(), columns = field.getNbColumns();
    if (rows < 2 || columns < 2)
        return false;
    const float reach = std::fmin(maxDist, 1e7f);
    // The ray in grid coordinates (rows along x, columns along z), clipped to the grid; its outer
    // lines count as inside (the field's edges and corners are hit), also where the division rounds
    // them a little outwards.
    const float start[2] = {origin.x / geometry.rowScale, origin.z / geometry.columnScale};
    const float step[2] = {dir.x / geometry.rowScale, dir.z / geometry.columnScale};
    const float last[2] = {float(rows - 1), float(columns - 1)};
    const float inverse[2] = {step[0] != 0.0f ? 1.0f / step[0] : 0.0f, step[1] != 0.0f ? 1.0f / step[1] : 0.0f};
    float enter = 0.0f, leave = reach;
    for (int axis = 0; axis < 2; ++axis)
    {
        const float low = -kHeightFieldEdge, high = last[axis] + kHeightFieldEdge;
        if (step[axis] == 0.0f)
        {
            if (!(start[axis] >= low && start[axis] <= high))
                return false;
            continue;
        }
        const float a = (low - start[axis]) * inverse[axis], b = (high - start[axis]) * inverse[axis];
        enter = std::fmax(enter, std::fmin(a, b));
        leave = std::fmin(leave, std::fmax(a, b));
    }
    if (!(enter <= leave))
        return false;
    const auto vertex = [&](PxU32 row, PxU32 column) {
        return PxVec3(float(row) * geometry.rowScale, float(field.getSample(row, column).height) * geometry.heightScale,
                      float(column) * geometry.columnScale);
    };
    // The cells the footprint crosses, nearest first (a walk from grid line to grid line). A hit
    // lies in its cell's stretch of the ray, give or take the edge allowance, so the walk ends once
    // the next cell begins beyond the best hit by more than that.
    const int cells[2] = {int(rows) - 2, int(columns) - 2};
    int cell[2];
    for (int axis = 0; axis < 2; ++axis)
        cell[axis] = std::clamp(int(std::floor(start[axis] + step[axis] * enter)), 0, cells[axis]);
    const float fastest = std::fmax(std::fabs(step[0]), std::fabs(step[1]));
    const float slack = fastest > 0.0f ? 4.0f * kHeightFieldEdge / fastest : PX_MAX_F32;
    float best = PX_MAX_F32;
    bool found = false;
    for (;;)
    {
        const PxU32 row = PxU32(cell[0]), column = PxU32(cell[1]);
        const PxVec3 a = vertex(row, column), b = vertex(row + 1, column), c = vertex(row + 1, column + 1), d = vertex(row, column + 1);
        // The two triangles either side of the diagonal a-c: (a, b, c) holds fx > fz.
        const PxVec3* corners[2][3] = {{&a, &b, &c}, {&a, &c, &d}};
        for (int k = 0; k < 2; ++k)
        {
            float t, tu, tv;
            if (!RayTriangle(origin, dir, *corners[k][0], *corners[k][1], *corners[k][2], t, tu, tv, kHeightFieldEdge) || t > maxDist)
                continue;
            // Equal distances go to the triangle first in the grid's order (columns, then rows).
            const PxU32 index = 2 * (column * (rows - 1) + row) + PxU32(k);
            if (t < best || (t == best && index < triangle))
            {
                best = t;
                found = true;
                normal = (*corners[k][1] - *corners[k][0]).cross(*corners[k][2] - *corners[k][0]);
                triangle = index;
                u = tu;
                v = tv;
            }
        }
        // Where the ray leaves this cell, and across which grid line.
        float exits[2];
        for (int axis = 0; axis < 2; ++axis)
            exits[axis] = step[axis] > 0.0f   ? (float(cell[axis] + 1) - start[axis]) * inverse[axis]
                          : step[axis] < 0.0f ? (float(cell[axis]) - start[axis]) * inverse[axis]
                                              : PX_MAX_F32;
        const int axis = exits[0] <= exits[1] ? 0 : 1;
        const float exit = exits[axis];
        if (!(exit <= leave) || (found && exit > best + slack))
            break;
        cell[axis] += step[axis] > 0.0f ? 1 : -1;
        if (cell[axis] < 0 || cell[axis] > cells[axis])
            break;
    }
    if (!found)
        return false;
    normal = normal * (1.0f / normal.magnitude());
    if (normal.dot(dir) > 0.0f)
        normal = -normal;
    distance = best;
    return true;
}

bool KitGeometryRaycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry, const PxTransform& pose, float maxDist,
                        PxRaycastHit& hit)
{
    const PxVec3 o = pose.q.rotateInv(origin - pose.p);
    const PxVec3 d = pose.q.rotateInv(unitDir);
    float t = 0;
    PxVec3 normal;
    bool found = false;
    switch (geometry.getType())
    {
        case PxGeometryType::eBOX: found = RayBoxLocal(o, d, static_cast<const PxBoxGeometry&>(geometry).halfExtents, t, normal); break;
        case PxGeometryType::eSPHERE:
        {
            const float r = static_cast<const PxSphereGeometry&>(geometry).radius;
            found = RaySphere(o, d, PxVec3(), r, t);
            normal = t > 0 ? (o + d * t) * (1.0f / r) : -d;
            break;
        }
        case PxGeometryType::eCAPSULE:
        {
            const PxCapsuleGeometry& capsule = static_cast<const PxCapsuleGeometry&>(geometry);
            found = RayCapsuleLocal(o, d, capsule.radius, capsule.halfHeight, t, normal);
            break;
        }
        case PxGeometryType::eTRIANGLEMESH:
            return RayTriangleMesh(o, d, static_cast<const PxTriangleMeshGeometry&>(geometry), maxDist, pose, origin, unitDir, hit);
        case PxGeometryType::eCONVEXMESH:
            found = RayConvexMesh(o, d, static_cast<const PxConvexMeshGeometry&>(geometry), t, normal);
            break;
        case PxGeometryType::eHEIGHTFIELD:
        {
            PxU32 triangle = 0;
            float u = 0, v = 0;
            if (!BulletRaycastHeightField(static_cast<const PxHeightFieldGeometry&>(geometry), o, d, maxDist, t, normal, triangle, u, v))
                return false;
            hit.distance = t;
            hit.position = origin + unitDir * t;
            hit.normal = pose.q.rotate(normal);
            hit.u = u;
            hit.v = v;
            hit.faceIndex = triangle;
            hit.flags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE | PxHitFlag::eUV;
            return true;
        }
        default: return false;
    }
    if (!found || t > maxDist)
        return false;
    hit.distance = t;
    hit.position = origin + unitDir * t;
    hit.normal = t > 0 ? pose.q.rotate(normal * (1.0f / normal.magnitude())) : -unitDir;
    hit.u = hit.v = 0;
    hit.faceIndex = 0xFFFFFFFFu;
    hit.flags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE;
    return true;
}

bool KitSweepConvex(const btConvexShape* moving, btTransform at, const btConvexShape* still, const btTransform& target, const PxVec3& unitDir,
                    float maxDist, PxHitFlags hitFlags, PxSweepHit& hit)
{
    const btVector3 start = at.getOrigin();
    const btVector3 dir = QueryVec(unitDir);
    float travelled = 0, gap = 0;
    btVector3 normal, point;
    if (!KitClosestPoints(moving, at, still, target, gap, normal, point))
        return false;
    hit.faceIndex = 0xFFFFFFFFu;
    hit.flags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE;
    if (gap <= 0)
    {
        // Overlapping at the start.
        const bool mtd = (hitFlags & PxHitFlag::eMTD) != 0;
        hit.distance = mtd ? gap : 0.0f;
        hit.normal = mtd ? KitVec(normal.fuzzyZero() ? -dir : normal.normalized()) : -unitDir;
        hit.position = KitVec(point);
        return true;
    }
    const float kTolerance = 1e-5f;
    for (int iteration = 0; iteration < 64; ++iteration)
    {
        if (gap <= kTolerance)
            break;
        // Advance to the plane that separates the two: nothing of the still shape lies before it.
        const float closing = -dir.dot(normal);
        if (closing <= 1e-7f)
            return false;
        travelled += gap / closing;
        if (travelled > maxDist)
            return false;
        at.setOrigin(start + dir * travelled);
        if (!KitClosestPoints(moving, at, still, target, gap, normal, point))
            return false;
    }
    if (gap > 1e-3f)
        return false;
    hit.distance = travelled;
    hit.normal = KitVec(normal.normalized());
    hit.position = KitVec(point);
    return true;
}

namespace
{
// The triangles of a mesh whose boxes meet a world box, each as a sharp triangle shape in the
// mesh's pose (scaled), handed to `visit` with its index (all of them, whatever `visit` returns).
template<class Visit>
void VisitMeshTriangles(const PxTriangleMeshGeometry& mesh, const PxTransform& pose, const btVector3& worldMin, const btVector3& worldMax,
                        Visit visit)
{
    // The world box in the mesh's unscaled space (its eight corners, so turns keep it conservative).
    const PxVec3 k = mesh.scale.scale;
    const PxTransform inverse = pose.getInverse();
    btVector3 lo(3.4e38f, 3.4e38f, 3.4e38f), hi(-3.4e38f, -3.4e38f, -3.4e38f);
    for (int c = 0; c < 8; ++c)
    {
        const PxVec3 corner(c & 1 ? worldMax.x() : worldMin.x(), c & 2 ? worldMax.y() : worldMin.y(), c & 4 ? worldMax.z() : worldMin.z());
        const PxVec3 local = inverse.transform(corner);
        const btVector3 unscaled(local.x / k.x, local.y / k.y, local.z / k.z);
        lo.setMin(unscaled);
        hi.setMax(unscaled);
    }
    struct Collector : btTriangleCallback
    {
        Collector(const PxVec3& scale, Visit& each) : k(scale), visit(each) {}
        void processTriangle(btVector3* triangle, int, int index) override
        {
            btTriangleShape shape(Scale(triangle[0]), Scale(triangle[1]), Scale(triangle[2]));
            shape.setMargin(0);
            visit(shape, index);
        }
        btVector3 Scale(const btVector3& v) const { return btVector3(v.x() * k.x, v.y() * k.y, v.z() * k.z); }
        PxVec3 k;
        Visit& visit;
    } collector(k, visit);
    static_cast<BulletTriangleMesh*>(mesh.triangleMesh)->Tree()->processAllTriangles(&collector, lo, hi);
}

// Where a query's shape is in a height field's frame: the box holding it at the start (centre and
// half extent) and the way it moves (unit direction and length; length 0 for an overlap), with the
// slack `pad` around it within which a triangle still counts as met.
struct FieldQueryPath
{
    PxVec3 centre, half, dir;
    float length = 0.0f;
    float pad = 0.0f;
};

// The part of [t0, t1] in which c + d t lies within [lo, hi]; false when there is none.
inline bool ClipPath(float c, float d, float lo, float hi, float& t0, float& t1)
{
    if (d == 0.0f)
        return c >= lo && c <= hi && t0 <= t1;
    float a = (lo - c) / d, b = (hi - c) / d;
    if (a > b)
        std::swap(a, b);
    t0 = std::fmax(t0, a);
    t1 = std::fmin(t1, b);
    return t0 <= t1;
}

// The query's path in the field's frame, from the world box of the shape where it starts, the unit
// direction and length it moves and the inflation the box leaves out. The path ends where it has
// left the field's box (the grid over the whole 16-bit height range) for good, which keeps it
// finite under an unbounded sweep; the slack covers the gap under which a sweep takes a hit and
// float rounding at the path's size.
FieldQueryPath FieldPath(const PxHeightFieldGeometry& geometry, const PxTransform& pose, const btVector3& worldMin, const btVector3& worldMax,
                         const PxVec3& unitDir, float length, float inflation)
{
    const PxTransform inverse = pose.getInverse();
    PxVec3 lo(PX_MAX_F32, PX_MAX_F32, PX_MAX_F32), hi(-PX_MAX_F32, -PX_MAX_F32, -PX_MAX_F32);
    for (int c = 0; c < 8; ++c)
    {
        const PxVec3 corner(c & 1 ? worldMax.x() : worldMin.x(), c & 2 ? worldMax.y() : worldMin.y(), c & 4 ? worldMax.z() : worldMin.z());
        const PxVec3 local = inverse.transform(corner);
        lo = PxVec3(std::fmin(lo.x, local.x), std::fmin(lo.y, local.y), std::fmin(lo.z, local.z));
        hi = PxVec3(std::fmax(hi.x, local.x), std::fmax(hi.y, local.y), std::fmax(hi.z, local.z));
    }
    FieldQueryPath path;
    path.centre = (lo + hi) * 0.5f;
    const float grow = inflation > 0.0f ? inflation : 0.0f;
    path.half = (hi - lo) * 0.5f + PxVec3(grow, grow, grow);
    path.dir = inverse.q.rotate(unitDir);
    const PxHeightField& field = *geometry.heightField;
    const float extent[3] = {float(field.getNbRows() - 1) * geometry.rowScale, 0.0f, float(field.getNbColumns() - 1) * geometry.columnScale};
    const float lowY = std::fmin(-32768.0f * geometry.heightScale, 32767.0f * geometry.heightScale);
    const float highY = std::fmax(-32768.0f * geometry.heightScale, 32767.0f * geometry.heightScale);
    const float size = std::fmax(std::fmax(std::fabs(extent[0]), std::fabs(extent[2])), std::fmax(-lowY, highY)) +
                       std::fmax(std::fmax(std::fabs(path.centre.x), std::fabs(path.centre.y)), std::fabs(path.centre.z)) +
                       std::fmax(std::fmax(path.half.x, path.half.y), path.half.z);
    const float pad0 = 1e-2f + 1e-5f * size;
    float t0 = 0.0f, t1 = length;
    const bool reaches = ClipPath(path.centre.x, path.dir.x, std::fmin(0.0f, extent[0]) - path.half.x - pad0,
                                  std::fmax(0.0f, extent[0]) + path.half.x + pad0, t0, t1) &&
                         ClipPath(path.centre.y, path.dir.y, lowY - path.half.y - pad0, highY + path.half.y + pad0, t0, t1) &&
                         ClipPath(path.centre.z, path.dir.z, std::fmin(0.0f, extent[2]) - path.half.z - pad0,
                                  std::fmax(0.0f, extent[2]) + path.half.z + pad0, t0, t1);
    path.length = reaches ? t1 : -1.0f;
    path.pad = pad0 + 1e-5f * (reaches ? t1 : 0.0f);
    return path;
}

// The triangles of a height field's cells under a world box, in the field's frame, with their
// index (two per cell, as its ray casts number them): of those, only the ones the query's path can
// meet, found column by column (the rows the path's box passes over while over the column, then
// each triangle's heights against the box's heights while over its cell). The order stays the
// grid's, so that ties between equal hits fall as they would over every cell. `visit` returns
// whether to go on.
template<class Visit>
void VisitHeightFieldTriangles(const PxHeightFieldGeometry& geometry, const PxTransform& pose, const btVector3& worldMin,
                               const btVector3& worldMax, const FieldQueryPath& path, Visit visit)
{
    const PxHeightField& field = *geometry.heightField;
    const PxU32 rows = field.getNbRows(), columns = field.getNbColumns();
    const PxTransform inverse = pose.getInverse();
    float lowRow = 3.4e38f, highRow = -3.4e38f, lowColumn = 3.4e38f, highColumn = -3.4e38f;
    for (int c = 0; c < 8; ++c)
    {
        const PxVec3 corner(c & 1 ? worldMax.x() : worldMin.x(), c & 2 ? worldMax.y() : worldMin.y(), c & 4 ? worldMax.z() : worldMin.z());
        const PxVec3 local = inverse.transform(corner);
        lowRow = std::fmin(lowRow, local.x / geometry.rowScale), highRow = std::fmax(highRow, local.x / geometry.rowScale);
        lowColumn = std::fmin(lowColumn, local.z / geometry.columnScale), highColumn = std::fmax(highColumn, local.z / geometry.columnScale);
    }
    if (!(highRow >= 0.0f) || !(highColumn >= 0.0f) || !(lowRow <= float(rows - 1)) || !(lowColumn <= float(columns - 1)) ||
        !(path.length >= 0.0f))
        return;
    // A box touching the far outer line touches the last cell.
    const PxU32 firstRow = PxU32(std::fmin(float(rows - 2), std::fmax(0.0f, std::floor(lowRow))));
    const PxU32 lastRow = PxU32(std::fmin(float(rows - 2), std::floor(highRow)));
    const PxU32 firstColumn = PxU32(std::fmin(float(columns - 2), std::fmax(0.0f, std::floor(lowColumn))));
    const PxU32 lastColumn = PxU32(std::fmin(float(columns - 2), std::floor(highColumn)));
    const auto vertex = [&](PxU32 row, PxU32 column) {
        return btVector3(float(row) * geometry.rowScale, float(field.getSample(row, column).height) * geometry.heightScale,
                         float(column) * geometry.columnScale);
    };
    // Where cell i lies along an axis of the given scale, widened by the box and the slack.
    const auto span = [&](PxU32 i, float scale, float half, float& lo, float& hi) {
        const float a = float(i) * scale, b = float(i + 1) * scale;
        lo = std::fmin(a, b) - half - path.pad;
        hi = std::fmax(a, b) + half + path.pad;
    };
    // Whether heights y0..y2 reach the box's heights lo..hi (NaN leaves the triangle in).
    const auto meets = [](float y0, float y1, float y2, float lo, float hi) {
        return !(std::fmax(y0, std::fmax(y1, y2)) < lo) && !(std::fmin(y0, std::fmin(y1, y2)) > hi);
    };
    for (PxU32 column = firstColumn; column <= lastColumn; ++column)
    {
        float zLow, zHigh, c0 = 0.0f, c1 = path.length;
        span(column, geometry.columnScale, path.half.z, zLow, zHigh);
        if (!ClipPath(path.centre.z, path.dir.z, zLow, zHigh, c0, c1))
            continue;
        // The rows under the box while it is over this column.
        const float xa = path.centre.x + path.dir.x * c0, xb = path.centre.x + path.dir.x * c1;
        const float ra = (std::fmin(xa, xb) - path.half.x - path.pad) / geometry.rowScale;
        const float rb = (std::fmax(xa, xb) + path.half.x + path.pad) / geometry.rowScale;
        const float rowLow = std::floor(std::fmin(ra, rb)), rowHigh = std::floor(std::fmax(ra, rb));
        if (rowHigh < float(firstRow) || rowLow > float(lastRow))
            continue;
        const PxU32 rowFrom = rowLow > float(firstRow) ? PxU32(rowLow) : firstRow;
        const PxU32 rowTo = rowHigh < float(lastRow) ? PxU32(rowHigh) : lastRow;
        for (PxU32 row = rowFrom; row <= rowTo; ++row)
        {
            float xLow, xHigh, t0 = c0, t1 = c1;
            span(row, geometry.rowScale, path.half.x, xLow, xHigh);
            if (!ClipPath(path.centre.x, path.dir.x, xLow, xHigh, t0, t1))
                continue;
            const float ya = path.centre.y + path.dir.y * t0, yb = path.centre.y + path.dir.y * t1;
            const float yLow = std::fmin(ya, yb) - path.half.y - path.pad, yHigh = std::fmax(ya, yb) + path.half.y + path.pad;
            const btVector3 a = vertex(row, column), b = vertex(row + 1, column), c = vertex(row + 1, column + 1), d = vertex(row, column + 1);
            const int index = int(2 * (column * (rows - 1) + row));
            if (meets(a.y(), b.y(), c.y(), yLow, yHigh))
            {
                btTriangleShape first(a, b, c);
                first.setMargin(0);
                if (!visit(first, index))
                    return;
            }
            if (meets(a.y(), c.y(), d.y(), yLow, yHigh))
            {
                btTriangleShape second(a, c, d);
                second.setMargin(0);
                if (!visit(second, index + 1))
                    return;
            }
        }
    }
}

// The triangles of a mesh or a height field under a world box; false for other geometries.
// A height field takes the query's path besides: the shape's world box where it starts (startMin,
// startMax), the unit direction and length it moves (0 for an overlap) and the inflation.
template<class Visit>
bool VisitTriangles(const PxGeometry& geometry, const PxTransform& pose, const btVector3& worldMin, const btVector3& worldMax,
                    const btVector3& startMin, const btVector3& startMax, const PxVec3& unitDir, float length, float inflation, Visit visit)
{
    if (geometry.getType() == PxGeometryType::eTRIANGLEMESH)
        VisitMeshTriangles(static_cast<const PxTriangleMeshGeometry&>(geometry), pose, worldMin, worldMax, visit);
    else if (geometry.getType() == PxGeometryType::eHEIGHTFIELD)
    {
        const PxHeightFieldGeometry& field = static_cast<const PxHeightFieldGeometry&>(geometry);
        VisitHeightFieldTriangles(field, pose, worldMin, worldMax, FieldPath(field, pose, startMin, startMax, unitDir, length, inflation), visit);
    }
    else
        return false;
    return true;
}
}  // namespace

bool PxGeometryQuery::sweep(const PxVec3& unitDir, PxReal maxDist, const PxGeometry& geom0, const PxTransform& pose0, const PxGeometry& geom1,
                            const PxTransform& pose1, PxSweepHit& hit, PxHitFlags hitFlags, PxReal inflation)
{
    ConvexStorage moving(geom0, inflation);
    if (moving.shape == nullptr || !(maxDist >= 0))
        return false;
    if (geom1.getType() == PxGeometryType::eTRIANGLEMESH || geom1.getType() == PxGeometryType::eHEIGHTFIELD)
    {
        // The nearest hit over the triangles the swept box meets.
        const float reach = std::fmin(maxDist, 1e6f);
        btVector3 aMin, aMax, bMin, bMax;
        const btTransform from = QueryPose(pose0);
        btTransform to = from;
        to.setOrigin(from.getOrigin() + QueryVec(unitDir) * reach);
        moving.shape->getAabb(from, aMin, aMax);
        const btVector3 startMin = aMin, startMax = aMax;
        moving.shape->getAabb(to, bMin, bMax);
        aMin.setMin(bMin);
        aMax.setMax(bMax);
        bool found = false;
        const btTransform target = QueryPose(pose1);
        VisitTriangles(geom1, pose1, aMin, aMax, startMin, startMax, unitDir, maxDist, inflation, [&](btTriangleShape& triangle, int index) {
            PxSweepHit candidate;
            if (KitSweepConvex(moving.shape, from, &triangle, target, unitDir, maxDist, hitFlags, candidate) &&
                (!found || candidate.distance < hit.distance))
            {
                hit = candidate;
                hit.faceIndex = (PxU32)index;
                found = true;
            }
            return true;
        });
        return found;
    }
    ConvexStorage still(geom1);
    if (still.shape == nullptr)
        return false;
    return KitSweepConvex(moving.shape, QueryPose(pose0), still.shape, QueryPose(pose1), unitDir, maxDist, hitFlags, hit);
}

bool PxGeometryQuery::overlap(const PxGeometry& geom0, const PxTransform& pose0, const PxGeometry& geom1, const PxTransform& pose1)
{
    bool primitives = false;
    if (PrimitivesOverlap(geom0, pose0, geom1, pose1, primitives))
        return primitives;
    ConvexStorage a(geom0);
    if (a.shape == nullptr)
        return false;
    float gap;
    btVector3 normal, point;
    if (geom1.getType() == PxGeometryType::eTRIANGLEMESH || geom1.getType() == PxGeometryType::eHEIGHTFIELD)
    {
        btVector3 lo, hi;
        a.shape->getAabb(QueryPose(pose0), lo, hi);
        bool touching = false;
        const btTransform target = QueryPose(pose1);
        VisitTriangles(geom1, pose1, lo, hi, lo, hi, PxVec3(0, 0, 0), 0.0f, 0.0f, [&](btTriangleShape& triangle, int) {
            // A mesh's triangles keep coming after the first touch; a height field's stop there.
            if (!touching && KitClosestPoints(a.shape, QueryPose(pose0), &triangle, target, gap, normal, point) && gap <= 0)
                touching = true;
            return !touching;
        });
        return touching;
    }
    ConvexStorage b(geom1);
    if (b.shape == nullptr)
        return false;
    return KitClosestPoints(a.shape, QueryPose(pose0), b.shape, QueryPose(pose1), gap, normal, point) && gap <= 0;
}

PxU32 PxGeometryQuery::raycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geom, const PxTransform& pose, PxReal maxDist,
                               PxHitFlags, PxU32 maxHits, PxRaycastHit* rayHits)
{
    if (maxHits == 0 || rayHits == nullptr)
        return 0;
    return KitGeometryRaycast(origin, unitDir, geom, pose, maxDist, rayHits[0]) ? 1 : 0;
}

namespace
{
// The world box of a local box between a and b at the pose: its centre moves with the pose.
PxBounds3 TurnedLocalBox(const PxVec3& a, const PxVec3& b, const PxTransform& pose, const btMatrix3x3& rotation, float inflation)
{
    const btVector3 h = QueryVec((b - a) * 0.5f).absolute();
    btVector3 extent(0, 0, 0);
    for (int row = 0; row < 3; ++row)
        extent[row] = rotation[row].absolute().dot(h);
    const PxVec3 centre = pose.transform((a + b) * 0.5f);
    const PxVec3 e = KitVec(extent * inflation);
    PxBounds3 bounds;
    bounds.minimum = centre - e;
    bounds.maximum = centre + e;
    return bounds;
}
}  // namespace

PxBounds3 PxGeometryQuery::getWorldBounds(const PxGeometry& geom, const PxTransform& pose, float inflation)
{
    const btMatrix3x3 rotation(QueryQuat(pose.q));
    btVector3 extent(0, 0, 0);
    switch (geom.getType())
    {
        case PxGeometryType::eBOX:
        {
            const btVector3 h = QueryVec(static_cast<const PxBoxGeometry&>(geom).halfExtents);
            for (int row = 0; row < 3; ++row)
                extent[row] = rotation[row].absolute().dot(h);
            break;
        }
        case PxGeometryType::eSPHERE: extent.setValue(1, 1, 1); extent *= static_cast<const PxSphereGeometry&>(geom).radius; break;
        case PxGeometryType::eCAPSULE:
        {
            const PxCapsuleGeometry& capsule = static_cast<const PxCapsuleGeometry&>(geom);
            const btVector3 axis = rotation.getColumn(0).absolute() * capsule.halfHeight;
            extent = axis + btVector3(capsule.radius, capsule.radius, capsule.radius);
            break;
        }
        case PxGeometryType::eCONVEXMESH:
        case PxGeometryType::eTRIANGLEMESH:
        {
            // The scaled local box of the mesh, turned.
            const bool convex = geom.getType() == PxGeometryType::eCONVEXMESH;
            const PxBounds3 local = convex ? static_cast<const PxConvexMeshGeometry&>(geom).convexMesh->getLocalBounds()
                                           : static_cast<const PxTriangleMeshGeometry&>(geom).triangleMesh->getLocalBounds();
            const PxVec3 k = convex ? static_cast<const PxConvexMeshGeometry&>(geom).scale.scale : static_cast<const PxTriangleMeshGeometry&>(geom).scale.scale;
            return TurnedLocalBox(Scaled(local.minimum, k), Scaled(local.maximum, k), pose, rotation, inflation);
        }
        case PxGeometryType::eHEIGHTFIELD:
        {
            // The grid over the whole 16-bit height range, turned.
            const PxHeightFieldGeometry& field = static_cast<const PxHeightFieldGeometry&>(geom);
            const PxVec3 a(0.0f, -32768.0f * field.heightScale, 0.0f);
            const PxVec3 b(float(field.heightField->getNbRows() - 1) * field.rowScale, 32767.0f * field.heightScale,
                           float(field.heightField->getNbColumns() - 1) * field.columnScale);
            return TurnedLocalBox(a, b, pose, rotation, inflation);
        }
        default: break;
    }
    const PxVec3 e = KitVec(extent * inflation);
    PxBounds3 bounds;
    bounds.minimum = pose.p - e;
    bounds.maximum = pose.p + e;
    return bounds;
}
