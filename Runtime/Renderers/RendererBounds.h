#pragma once
// The world bounds of a game object's renderer, as the scripting bounds property, the reflection
// probe queries and the physics reset sizes read them.

#include "Math/Geometry/AABB.h"

class GameObject;

// The world bounds of the game object's first component deriving from Renderer. False, with the
// all-zero box, when there is none or its bounds have an extent of exactly zero.
bool GetRendererWorldAABB(const GameObject& go, AABB& bounds);
// The same box, returned in every case.
AABB GetRendererWorldAABB(const GameObject& go);
