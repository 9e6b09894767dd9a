#pragma once
// Points and rotations drawn from a Rand: the script-visible Random class and the particle systems
// share these. Each routine takes its unit floats from successive draws in a fixed order and
// computes in single precision in the order written, so a generator state gives the same values
// everywhere.

#include "Foundation/Random/Rand.h"
#include "Math/Quaternion.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"

Vector2f RandomPointInsideUnitCircle(Rand& rand);
Vector2f RandomPointOnUnitCircle(Rand& rand);
Vector3f RandomPointOnUnitSphere(Rand& rand);
Vector3f RandomPointInsideUnitSphere(Rand& rand);
Quaternionf RandomRotationUniform(Rand& rand);
Quaternionf RandomRotation(Rand& rand);

// Unit float t from one draw; a·t + b·(1 − t).
float RangedRandom(Rand& rand, float a, float b);
// min + draw mod (max − min) for min < max (unsigned), min for equal ends, min − draw mod (min − max) above.
int RandomRangedInt(Rand& rand, int min, int max);
// max·(1 − v) + min·v with v one unit float; both ends reachable.
float RandomRangedFloat(Rand& rand, float min, float max);
