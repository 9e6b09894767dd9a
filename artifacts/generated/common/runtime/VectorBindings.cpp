// Internal calls of QorvaEngine.Vector3, Quaternion, Matrix4x4 and Bounds: static math on values
// passed by address, results through the trailing out pointer.

#include "BindingSupport.h"

#include "Foundation/Log/Log.h"
#include "Math/Geometry/Intersection.h"
#include "Math/Matrix3x3.h"
#include "Math/Rotations.h"
#include "Math/VectorUtility.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Computes vector, quaternion, matrix and bounds results without keeping state between calls. The
// local helpers settle the edge cases before or after the shared math routines run: interpolation
// factors are limited to 0..1 for the clamped variants, and near-zero axes or quaternions become
// the identity. QuaternionToAxisAngle expects a unit quaternion, so its caller normalizes first.
// LookRotation tries forward with up, then forward alone, and finally settles for the identity.
float Clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }

// (axis · sin(h) / |axis|, cos(h)) for half the angle h; the identity for a (near) zero axis.
Quaternionf AxisAngleToQuaternion(const Vector3f& axis, float radians)
{
    const float length = Magnitude(axis);
    // Returning here keeps the division by length below away from zero.
    if (length <= 0.000001f)
        return Quaternionf::identity();
    const float half = radians * 0.5f;
    // Folding the length into the factor means the axis need not be normalized. For axis (0, 2, 0)
    // and an angle of pi, half is pi/2, s is 1/2 and the result is (0, 1, 0, 0).
    const float s = std::sin(half) / length;
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}

// A length below 0.00001 gives the identity.
Quaternionf NormalizeQuaternionSafe(const Quaternionf& q)
{
    const float length = std::sqrt(Dot(q, q));
    if (length < 0.00001f)
        return Quaternionf::identity();
    return q / length;
}

// Needs a unit quaternion, where w is the cosine of half the angle. Rounding can push w slightly
// beyond 1, where acos gives NaN, hence the clamp. For (0, 0.7071, 0, 0.7071) the angle is 2 *
// 0.7854 = 1.5708 and the axis is (0, 1, 0).
void QuaternionToAxisAngle(const Quaternionf& q, Vector3f* axis, float* angle)
{
    *angle = 2.0f * std::acos(std::clamp(q.w, -1.0f, 1.0f));
    // Without a turn there is no defined axis, and d below would be close to zero, so the x axis
    // is reported by convention.
    if (std::fabs(*angle) <= 0.000001f)
    {
        *axis = Vector3f(1.0f, 0.0f, 0.0f);
        return;
    }
    // For a unit quaternion this equals the length of (x, y, z), so dividing by it yields a unit
    // axis.
    const float d = std::sqrt(1.0f - q.w * q.w);
    *axis = Vector3f(q.x / d, q.y / d, q.z / d);
}

// The rotation turning the z axis onto a unit direction.
Quaternionf RotationOntoDirection(const Vector3f& unit)
{
    Matrix3x3f matrix;
    matrix.SetFromToRotation(Vector3f(0.0f, 0.0f, 1.0f), unit);
    Quaternionf q;
    MatrixToQuaternion(matrix, q);
    return q;
}
}  // namespace

extern "C" {
void Vector3_INTERNAL_CALL_Slerp(Vector3f* a, Vector3f* b, float t, Vector3f* value) { *value = Slerp(*a, *b, Clamp01(t)); }
// Without the clamp, t may extrapolate: 1.5 goes past b, where the clamped variant stops at b.
void Vector3_INTERNAL_CALL_SlerpUnclamped(Vector3f* a, Vector3f* b, float t, Vector3f* value) { *value = Slerp(*a, *b, t); }
// Works in place: the inputs are also the outputs, so the caller's vectors are overwritten.
void Vector3_INTERNAL_CALL_Internal_OrthoNormalize2(Vector3f* a, Vector3f* b) { OrthoNormalize(a, b); }
void Vector3_INTERNAL_CALL_Internal_OrthoNormalize3(Vector3f* a, Vector3f* b, Vector3f* c) { OrthoNormalize(a, b, c); }
void Vector3_INTERNAL_CALL_RotateTowards(Vector3f* current, Vector3f* target, float maxRadiansDelta, float maxMagnitudeDelta, Vector3f* value)
{
    *value = RotateTowards(*current, *target, maxRadiansDelta, maxMagnitudeDelta);
}

// The angle comes in degrees and is converted for the helper: 90 / 360 * 2 * pi = 1.5708.
void Quaternion_INTERNAL_CALL_AngleAxis(float angle, Vector3f* axis, Quaternionf* value)
{
    *value = AxisAngleToQuaternion(*axis, angle / 360.0f * 2.0f * 3.1415927f);
}
// Unlike AngleAxis, this passes the angle on unconverted, so it must already be in radians.
void Quaternion_INTERNAL_CALL_AxisAngle(Vector3f* axis, float angle, Quaternionf* value) { *value = AxisAngleToQuaternion(*axis, angle); }
void Quaternion_INTERNAL_CALL_FromToRotation(Vector3f* from, Vector3f* to, Quaternionf* value) { *value = FromToRotation(*from, *to); }

void Quaternion_INTERNAL_CALL_LookRotation(Vector3f* forward, Vector3f* upwards, Quaternionf* value)
{
    Quaternionf q = Quaternionf::identity();
    if (LookRotationToQuaternion(*forward, *upwards, &q))
    {
        *value = q;
        return;
    }
    // Second attempt, which ignores upwards: forward (0, 3, 0) with upwards (0, 1, 0) has length
    // 3, and z is turned onto (0, 1, 0).
    const float length = Magnitude(*forward);
    if (length > Vector3f::epsilon)
    {
        *value = RotationOntoDirection(*forward / length);
        return;
    }
    // A zero forward vector, or one whose length is NaN, is logged rather than raised, and the
    // caller still receives a usable rotation.
    DebugStringToFile("Look rotation viewing vector is zero", 0, "", 0, kLogModeLog);
    *value = Quaternionf::identity();
}

void Quaternion_INTERNAL_CALL_Slerp(Quaternionf* a, Quaternionf* b, float t, Quaternionf* value) { *value = Slerp(*a, *b, Clamp01(t)); }
void Quaternion_INTERNAL_CALL_SlerpUnclamped(Quaternionf* a, Quaternionf* b, float t, Quaternionf* value) { *value = Slerp(*a, *b, t); }
void Quaternion_INTERNAL_CALL_Lerp(Quaternionf* a, Quaternionf* b, float t, Quaternionf* value) { *value = Nlerp(*a, *b, Clamp01(t)); }
void Quaternion_INTERNAL_CALL_LerpUnclamped(Quaternionf* a, Quaternionf* b, float t, Quaternionf* value) { *value = Nlerp(*a, *b, t); }
// Negating x, y and z inverts a unit quaternion only; the input is not normalized here, so callers
// must pass one of length 1.
void Quaternion_INTERNAL_CALL_Inverse(Quaternionf* rotation, Quaternionf* value) { *value = Quaternionf(-rotation->x, -rotation->y, -rotation->z, rotation->w); }

void Quaternion_INTERNAL_CALL_Internal_ToEulerRad(Quaternionf* rotation, Vector3f* value)
{
    *value = QuaternionToEuler(NormalizeQuaternionSafe(*rotation), math::kOrderZXY);
}

// Uses the same kOrderZXY as Internal_ToEulerRad; changing the order in one of them alone would
// break the round trip between angles and rotation.
void Quaternion_INTERNAL_CALL_Internal_FromEulerRad(Vector3f* euler, Quaternionf* value) { *value = EulerToQuaternion(*euler, math::kOrderZXY); }

void Quaternion_INTERNAL_CALL_Internal_ToAxisAngleRad(Quaternionf* q, Vector3f* axis, float* angle)
{
    // Normalizing first provides the unit length that QuaternionToAxisAngle relies on; a near-zero
    // input becomes the identity and so yields angle 0 with the x axis.
    QuaternionToAxisAngle(NormalizeQuaternionSafe(*q), axis, angle);
}

void Matrix4x4_INTERNAL_CALL_Inverse(Matrix4x4f* m, Matrix4x4f* value)
{
    // Inverting a copy leaves the caller's matrix untouched. No success flag goes back from here;
    // Matrix4x4_INTERNAL_CALL_Invert is the call that reports one.
    Matrix4x4f copy = *m;
    copy.Invert_Full();
    *value = copy;
}

void Matrix4x4_INTERNAL_CALL_Transpose(Matrix4x4f* m, Matrix4x4f* value)
{
    Matrix4x4f copy = *m;
    copy.Transpose();
    *value = copy;
}

uint8_t Matrix4x4_INTERNAL_CALL_Invert(Matrix4x4f* in, Matrix4x4f* dest) { return Matrix4x4f::Invert_Full(*in, *dest) ? 1 : 0; }
// The tolerance accepts matrices that differ from the identity only by small rounding errors.
uint8_t Matrix4x4_get_isIdentity(Matrix4x4f* self) { return self->IsIdentity(0.00001f) ? 1 : 0; }
float Matrix4x4_INTERNAL_CALL_Determinant(Matrix4x4f* m) { return m->GetDeterminant(); }
void Matrix4x4_INTERNAL_CALL_TRS(Vector3f* pos, Quaternionf* q, Vector3f* s, Matrix4x4f* value) { value->SetTRS(*pos, *q, *s); }
void Matrix4x4_INTERNAL_CALL_Ortho(float left, float right, float bottom, float top, float zNear, float zFar, Matrix4x4f* value)
{
    value->SetOrtho(left, right, bottom, top, zNear, zFar);
}
void Matrix4x4_INTERNAL_CALL_Perspective(float fov, float aspect, float zNear, float zFar, Matrix4x4f* value)
{
    value->SetPerspective(fov, aspect, zNear, zFar);
}

uint8_t Bounds_INTERNAL_CALL_Internal_Contains(AABB* m, Vector3f* point) { return m->ContainsPoint(*point) ? 1 : 0; }
// The distance is squared, so compare it with a squared radius: 25 corresponds to a distance of 5.
float Bounds_INTERNAL_CALL_Internal_SqrDistance(AABB* m, Vector3f* point) { return CalculateSqrDistancePointAABB(*point, *m); }
// Read distance only when the result is 1; after a miss its content is up to IntersectRayAABB.
uint8_t Bounds_INTERNAL_CALL_Internal_IntersectRay(Ray* ray, AABB* bounds, float* distance) { return IntersectRayAABB(*ray, *bounds, distance) ? 1 : 0; }
void Bounds_INTERNAL_CALL_Internal_GetClosestPoint(AABB* bounds, Vector3f* point, Vector3f* value)
{
    // CalculateClosestPoint also delivers the squared distance, which this call has no use for and
    // drops.
    float sqrDistance = 0.0f;
    CalculateClosestPoint(*point, *bounds, *value, sqrDistance);
}
}
