#pragma once
// Fitting a new collider to what its game object draws: the renderer's local bounds in x and y.

#include "Math/Vector2.h"

class GameObject;

// False (nothing written) without a renderer or with empty bounds.
bool CalculateLocalBounds2D(GameObject& go, Vector2f& centre, Vector2f& extent);
