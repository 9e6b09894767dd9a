#pragma once
// The renderer bounds the primitive colliders' smart reset sizes them from.

#include "Math/Geometry/AABB.h"

class GameObject;

// The bounds of the game object's renderer in its local space; false and a zero box without one.
bool CalculateLocalAABB(GameObject& go, AABB& bounds);
