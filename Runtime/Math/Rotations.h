#pragma once
#include "Math/Quaternion.h"
#include "Math/Vector4.h"
#include "Math/Matrix3x3.h"
#include "Math/Matrix4x4.h"

namespace math
{
// Euler-angle orders, named by the axes in the order they are applied to a vector.
enum RotationOrder
{
    kOrderXYZ = 0,
    kOrderXZY = 1,
    kOrderYZX = 2,
    kOrderYXZ = 3,
    kOrderZXY = 4,
    kOrderZYX = 5,
    kRotationOrderCount = 6,
    kOrderDefault = kOrderZXY   // the order of scripting Euler angles
};
}

// Quaternion to rotation matrix; the quaternion is expected to be unit length.
void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& m);
// Fills the 3x3 part, zero translation, bottom row (0, 0, 0, 1).
void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& m);
void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q);
void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& q);

// Spherical interpolation along the shorter arc (t not clamped).
Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t);
// Normalised linear interpolation along the shorter arc (t not clamped).
Quaternionf Nlerp(const Quaternionf& a, const Quaternionf& b, float t);
float AngleBetweenRotations(const Quaternionf& a, const Quaternionf& b);

// Euler angles in radians. Orders outside 0..5 give the identity.
Quaternionf EulerToQuaternion(const Vector3f& euler, math::RotationOrder order = math::kOrderDefault);
// Orders outside 0..5 give (0, 0, 0).
Vector3f QuaternionToEuler(const Quaternionf& q, math::RotationOrder order = math::kOrderDefault);
// Order 4 (Ry·Rx·Rz).
Matrix3x3f EulerToMatrix(const Vector3f& euler);
// Lists three angles given in application order as (x angle, y angle, z angle).
Vector4f ReorderEulerComponents(const Vector4f& v, math::RotationOrder order);

Quaternionf FromToRotation(const Vector3f& from, const Vector3f& to);
// False for a degenerate forward or up; see the source for what `out` holds then.
bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f* out);
bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf* out);
