#pragma once
// Exact closest features of the kit's primitive shapes (spheres, capsules as a segment and a
// radius, boxes), internal to the kit. The general convex distance (GJK with EPA) loses shallow
// overlaps of a small shape against a long one in float; these work in the box's own frame (the
// closest point on the box, a segment against the box) or in closed form, whatever the shapes'
// proportions. The contact pairs of the simulation and the overlap queries both use them.

#include <LinearMath/btTransform.h>

// One point of two primitives A and B: their gap (negative: the depth of the overlap), the normal
// on B pointing towards A and the point on B's surface (all in world space).
struct KitPairPoint
{
    float distance;
    btVector3 normal;
    btVector3 pointOnB;
};

// A sphere (A) against a box (B, its pose and half extents).
KitPairPoint KitSphereBox(const btVector3& centre, float radius, const btTransform& box, const btVector3& half);
// A capsule (A: the segment p0..p1 between its end-sphere centres, its radius) against a box (B):
// the nearest point first, and the segment's ends too where they lie within `reach` along the same
// normal (a capsule lying on a face rests on both ends). Writes at most 3 points; returns how many
// (0 when even the nearest is beyond reach). Where the segment itself enters the box, the normal is
// the least push out and the points on B lie on the box's support plane along it.
int KitCapsuleBox(const btVector3& p0, const btVector3& p1, float radius, const btTransform& box, const btVector3& half, float reach,
                  KitPairPoint points[3]);
// A sphere (A) against a capsule (B: its segment and radius).
KitPairPoint KitSphereCapsule(const btVector3& centre, float radius, const btVector3& q0, const btVector3& q1, float capsuleRadius);
// Two capsules: the nearest point, and for near-parallel segments the ends of the stretch over which
// they run side by side, where within reach. Writes at most 3 points; returns how many.
int KitCapsuleCapsule(const btVector3& p0, const btVector3& p1, float radiusA, const btVector3& q0, const btVector3& q1, float radiusB,
                      float reach, KitPairPoint points[3]);

// Whether the solids overlap (touching counts).
bool KitSphereBoxOverlap(const btVector3& centre, float radius, const btTransform& box, const btVector3& half);
bool KitCapsuleBoxOverlap(const btVector3& p0, const btVector3& p1, float radius, const btTransform& box, const btVector3& half);
bool KitSegmentsWithin(const btVector3& p0, const btVector3& p1, const btVector3& q0, const btVector3& q1, float distance);
bool KitBoxBoxOverlap(const btTransform& a, const btVector3& halfA, const btTransform& b, const btVector3& halfB);

class btCollisionShape;
// A Bullet sphere, capsule or box as the exact tests take it: a radius and, for a capsule, its half
// height along an axis of its frame; a box's half extents.
struct KitPrimitive
{
    enum Kind
    {
        kSphere,
        kCapsule,
        kBox
    };
    Kind kind;
    float radius;
    float halfHeight;
    int axis;
    btVector3 half;
};
// False for any other shape.
bool KitPrimitiveOf(const btCollisionShape& shape, KitPrimitive& out);
// Whether the two at their world poses overlap, exactly (touching counts).
bool KitPrimitivesOverlap(const KitPrimitive& a, const btTransform& poseA, const KitPrimitive& b, const btTransform& poseB);
