#pragma once
// World-space values derived from a transform's chain of ancestors, and world values written back
// as local ones.

#include "Math/Matrix3x3.h"
#include "Math/Quaternion.h"
#include "Objects/Transform/TransformHierarchy.h"

#include <cmath>

// Flips x, y or z of q when exactly one of the two other scale components is negative (-0 counts).
Quaternionf MirrorRotation(const Quaternionf& q, const Vector3f& scale);
// Divides by the root of the squared length when above 1e-30, else identity. Inline: every rotation
// write runs it.
inline Quaternionf NormalizeRotationSafe(const Quaternionf& q)
{
    const float sq = SqrMagnitude(q);
    if (sq > 1e-30f)
        return q / std::sqrt(sq);
    return Quaternionf::identity();
}

Vector3f CalculateWorldPosition(TransformAccess access);
Quaternionf CalculateWorldRotation(TransformAccess access);
Matrix3x3f CalculateWorldRotationAndScale(TransformAccess access);
Matrix3x3f CalculateWorldScale(TransformAccess access);

Vector3f InverseTransformPointOneLevel(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale,
                                       const Vector3f& point);
Vector3f InverseTransformPointThroughHierarchy(TransformAccess access, const Vector3f& point);
Quaternionf InverseTransformRotationThroughHierarchy(TransformAccess access, const Quaternionf& rotation);

bool SetWorldPosition(TransformAccess access, const Vector3f& position);
bool SetWorldRotation(TransformAccess access, const Quaternionf& rotation);
bool SetWorldPositionRotationAndScale(TransformAccess access, const Vector3f& position, const Quaternionf& rotation,
                                      const Matrix3x3f& scale);
bool SetLocalRotationInHierarchy(TransformAccess access, const Quaternionf& rotation);
bool SetLocalScaleInHierarchy(TransformAccess access, const Vector3f& scale);
