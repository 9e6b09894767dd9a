#pragma once
// The kit's single-geometry queries, shared by the scene's queries.

#include "Platform/PhysicsKit/PhysicsKit.h"

// The ray's entry into the solid geometry (distance 0 and the normal against the ray when it
// starts inside); false when it misses within maxDist.
bool KitGeometryRaycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry, const PxTransform& pose, float maxDist,
                        PxRaycastHit& hit);

class btConvexShape;
class btTransform;
class btVector3;

// Bullet's GJK distance between two convex shapes at their poses (EPA for the depth of an overlap):
// signed (negative when they overlap), the normal on b towards a and the closest point on b.
bool KitClosestPoints(const btConvexShape* a, const btTransform& ta, const btConvexShape* b, const btTransform& tb, float& distance,
                      btVector3& normal, btVector3& pointOnB);
// The sweep of `moving` from `at` along unitDir within maxDist onto `still` at `target`: advanced to
// the plane that separates the two until the gap closes (distance 0 when they overlap at the start,
// the depth with eMTD). Every sweep of a convex shape runs through it, one triangle at a time for
// meshes and height fields.
bool KitSweepConvex(const btConvexShape* moving, btTransform at, const btConvexShape* still, const btTransform& target, const PxVec3& unitDir,
                    float maxDist, PxHitFlags hitFlags, PxSweepHit& hit);
