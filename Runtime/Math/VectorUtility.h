#pragma once
#include "Math/Vector3.h"
#include "Math/Matrix3x3.h"
#include <cstdint>

// In-place orthonormalisation (Gram–Schmidt with fallbacks for degenerate input).
void OrthoNormalize(Vector3f* u, Vector3f* v);
void OrthoNormalize(Vector3f* u, Vector3f* v, Vector3f* w);
// A unit vector perpendicular to n (n need not be unit length; zero gives NaNs).
Vector3f PerpendicularUnitVector(const Vector3f& n);
// Moves current towards target by at most maxDelta.
float StepTowards(float current, float target, float maxDelta);
Vector3f StepTowards(const Vector3f& current, const Vector3f& target, float maxDelta);
Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadiansDelta, float maxMagnitudeDelta);
// Spherical interpolation of directions and lengths (t not clamped).
Vector3f Slerp(const Vector3f& a, const Vector3f& b, float t);
// Unit vector without overflow or underflow; (0, 1, 0) and inverse length 0 for a zero vector.
Vector3f NormalizeRobustly(const Vector3f& v, float& inverseLength);
// Scales one channel of a packed pixel: min(factor·c/510, 255) put back at its shift.
uint32_t ScalePackedChannel(uint32_t pixel, uint32_t factor, uint32_t mask, uint32_t shift);
