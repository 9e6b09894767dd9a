#pragma once
// The local box of a game object's renderer, which sizes a new agent (`SmartReset`) and an obstacle
// (`FitExtents`). The renderer bounds are measured above this floor: the player installs the
// measuring function at start-up; without it there are no bounds and both take their defaults.

#include "Math/Geometry/AABB.h"

class GameObject;

using NavigationLocalBoundsFunction = bool (*)(GameObject& go, AABB& bounds);

void SetNavigationLocalBoundsFunction(NavigationLocalBoundsFunction function);
// The bounds in the object's local space (centre, half size); false and a zero box when nothing is
// installed, the object has no renderer or its bounds are empty.
bool CalculateNavigationLocalBounds(GameObject& go, AABB& bounds);
