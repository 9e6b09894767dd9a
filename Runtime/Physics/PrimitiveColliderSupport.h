#pragma once
// The renderer bounds the primitive colliders' smart reset sizes them from.

#include "Math/Geometry/AABB.h"

class GameObject;

// The bounds of the game object's renderer in the space of the transform the renderer draws with;
// false and the all-zero box without a renderer or when its bounds are empty.
bool CalculateLocalAABB(GameObject& go, AABB& bounds);
