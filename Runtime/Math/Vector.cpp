/*
 * Gives the static constants of the 2D and 3D vectors their single definition, so that users of
 * the headers link to one object each.
 */
#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include <limits>

// The constexpr constructor and literal arguments make these constant-initialised, so initialisers
// of other static objects can read them.
const Vector2f Vector2f::zero(0.0f, 0.0f);
const Vector2f Vector2f::one(1.0f, 1.0f);
const Vector2f Vector2f::xAxis(1.0f, 0.0f);
const Vector2f Vector2f::yAxis(0.0f, 1.0f);

const Vector3f Vector3f::zero(0.0f, 0.0f, 0.0f);
const Vector3f Vector3f::one(1.0f, 1.0f, 1.0f);
const Vector3f Vector3f::xAxis(1.0f, 0.0f, 0.0f);
const Vector3f Vector3f::yAxis(0.0f, 1.0f, 0.0f);
const Vector3f Vector3f::zAxis(0.0f, 0.0f, 1.0f);
const float Vector3f::epsilon = 0.00001f;
const float Vector3f::infinity = std::numeric_limits<float>::infinity();
const Vector3f Vector3f::infinityVec(std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::infinity());
