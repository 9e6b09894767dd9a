#pragma once
// The kit's single-geometry queries, shared by the scene's queries.

#include "Platform/PhysicsKit/PhysicsKit.h"

// The ray's entry into the solid geometry (distance 0 and the normal against the ray when it
// starts inside); false when it misses within maxDist.
bool KitGeometryRaycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry, const PxTransform& pose, float maxDist,
                        PxRaycastHit& hit);
