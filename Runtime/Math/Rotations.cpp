/*
 * Converts rotations between quaternions, matrices, Euler angles and axis or direction pairs, and
 * builds transforms from them. Matrices act on column vectors, so the rightmost factor of a
 * product is applied first, and angles are in radians. Most paths go through QuaternionToMatrix or
 * MatrixToQuaternion: the transform setters start from the former, while FromToRotation and the
 * look rotation build a matrix first and convert it with the latter. Quaternion inputs are taken
 * as unit length and are not normalised on entry.
 */
#include "Math/Rotations.h"
#include <algorithm>
#include <cmath>

void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& m)
{
    // The doubled components put the factor 2 into every product below, so xx holds 2x² and wz
    // holds 2wz.
    float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;

    m.Get(0, 0) = 1.0f - (yy + zz);
    m.Get(1, 1) = 1.0f - (xx + zz);
    m.Get(2, 2) = 1.0f - (xx + yy);
    m.Get(1, 0) = xy + wz;
    m.Get(0, 1) = xy - wz;
    m.Get(2, 0) = xz - wy;
    m.Get(0, 2) = xz + wy;
    m.Get(2, 1) = yz + wx;
    m.Get(1, 2) = yz - wx;
}

void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& m)
{
    Matrix3x3f r;
    QuaternionToMatrix(q, r);
    m = r;
}

void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q)
{
    // For a rotation matrix the trace is 4w² - 1. A positive trace means |w| > 0.5, so s is above
    // 1 and dividing by it loses little precision.
    float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    if (trace > 0.0f)
    {
        float s = std::sqrt(trace + 1.0f);
        q.w = 0.5f * s;
        float r = 0.5f / s;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * r;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * r;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * r;
    }
    else
    {
        static const int kNext[3] = { 1, 2, 0 };
        // w is small here, so the largest of x, y, z is solved first; its diagonal entry is the
        // largest. A half turn about x has diagonal (1, -1, -1): i = 0, s = 2 and q = (1, 0, 0,
        // 0).
        int i = m.Get(1, 1) > m.Get(0, 0) ? 1 : 0;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        // i, j, k stay in cyclic order, which keeps the sign of the difference used for w right.
        int j = kNext[i];
        int k = kNext[j];
        float s = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        float r = 0.5f / s;
        q[i] = 0.5f * s;
        q.w = (m.Get(k, j) - m.Get(j, k)) * r;
        q[j] = (m.Get(j, i) + m.Get(i, j)) * r;
        q[k] = (m.Get(k, i) + m.Get(i, k)) * r;
    }
    // Takes out the length error left by rounding or a matrix that is not quite orthonormal.
    q = Normalize(q);
}

void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& q)
{
    MatrixToQuaternion(Matrix3x3f(m), q);
}

Quaternionf Nlerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    // b and -b are the same rotation; the one with a non-negative dot product lies on the shorter
    // arc.
    Quaternionf target = Dot(a, b) < 0.0f ? -b : b;
    return Normalize(a + (target - a) * t);
}

Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    float d = Dot(a, b);
    Quaternionf target = b;
    if (d < 0.0f)
    {
        d = -d;
        target = -b;
    }
    // sin(theta) tends to 0 as the inputs meet, so from 0.95 up (theta below about 18°) the linear
    // form takes over. target already has its sign chosen, so Nlerp does not flip it again.
    if (d >= 0.95f)
        return Nlerp(a, target, t);
    float theta = std::acos(d);
    float inv = 1.0f / std::sin(theta);
    // The weights keep unit inputs at unit length, so there is no Normalize.
    return (a * std::sin((1.0f - t) * theta) + target * std::sin(t * theta)) * inv;
}

float AngleBetweenRotations(const Quaternionf& a, const Quaternionf& b)
{
    // The dot product is the cosine of half the angle. The absolute value makes q and -q equal,
    // giving a result in [0, π], and the cap stops rounding above 1 from making acos return NaN.
    return 2.0f * std::acos(std::min(std::fabs(Dot(a, b)), 1.0f));
}

Quaternionf EulerToQuaternion(const Vector3f& euler, math::RotationOrder order)
{
    Vector3f h = euler * 0.5f;
    Quaternionf qx(std::sin(h.x), 0.0f, 0.0f, std::cos(h.x));
    Quaternionf qy(0.0f, std::sin(h.y), 0.0f, std::cos(h.y));
    Quaternionf qz(0.0f, 0.0f, std::sin(h.z), std::cos(h.z));
    // Each product reads right to left: kOrderZXY applies qz, then qx, then qy.
    switch (order)
    {
        case math::kOrderXYZ: return qz * qy * qx;
        case math::kOrderXZY: return qy * qz * qx;
        case math::kOrderYZX: return qx * qz * qy;
        case math::kOrderYXZ: return qz * qx * qy;
        case math::kOrderZXY: return qy * qx * qz;
        case math::kOrderZYX: return qx * qy * qz;
        default: return Quaternionf::identity();
    }
}

namespace
{
float ClampedAsin(float v)
{
    // Rounding can push the sine of a right angle slightly past 1, where asin gives NaN.
    return std::asin(std::clamp(v, -1.0f, 1.0f));
}

// Angle of the last-applied axis when the middle axis is at ±90°.
float GimbalAngle(float p, float q, float u, float v)
{
    // This is the argument of (u + ip)(q + iv), that is atan2(p, u) + atan2(v, q) folded into one
    // angle within ±π.
    return std::atan2(p * q + u * v, u * q - p * v);
}
}

Vector3f QuaternionToEuler(const Quaternionf& q, math::RotationOrder order)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float ww = w * w, xx = x * x, yy = y * y, zz = z * z;
    // Compared with s, which is half the sine of the middle angle in size: 2 · 0.499999 =
    // 0.999998, so the special branch starts about 0.11° from ±90°.
    const float kGimbal = 0.499999f;
    Vector3f e;
    switch (order)
    {
        case math::kOrderXYZ:
        {
            // In each case s carries the sign its order gives the middle axis, so the asin is
            // negated in some cases and not in others.
            float s = x * z - w * y;
            e.y = -ClampedAsin(2.0f * s);
            if (std::fabs(s) < kGimbal)
            {
                e.x = std::atan2(2.0f * (y * z + w * x), ww - xx - yy + zz);
                e.z = std::atan2(2.0f * (w * z + x * y), ww + xx - yy - zz);
            }
            else
            {
                // At ±90° the first and last axes line up and only their combined turn is defined.
                // Every order gives the first-applied axis 0 and the last-applied axis the whole
                // turn.
                e.x = 0.0f;
                e.z = GimbalAngle(w * y + x * z, y * z + w * x, w * x - y * z, x * z - w * y);
            }
            return e;
        }
        case math::kOrderXZY:
        {
            float s = w * z + x * y;
            e.z = ClampedAsin(2.0f * s);
            if (std::fabs(s) < kGimbal)
            {
                e.x = std::atan2(2.0f * (w * x - y * z), ww - xx + yy - zz);
                e.y = std::atan2(2.0f * (w * y - x * z), ww + xx - yy - zz);
            }
            else
            {
                e.x = 0.0f;
                e.y = GimbalAngle(x * y - w * z, w * x - y * z, y * z + w * x, w * z + x * y);
            }
            return e;
        }
        case math::kOrderYZX:
        {
            float s = x * y - w * z;
            e.z = -ClampedAsin(2.0f * s);
            if (std::fabs(s) < kGimbal)
            {
                e.x = std::atan2(2.0f * (y * z + w * x), ww - xx + yy - zz);
                e.y = std::atan2(2.0f * (w * y + x * z), ww + xx - yy - zz);
            }
            else
            {
                // y is applied first in this order, so y is zeroed and x takes the turn.
                e.y = 0.0f;
                e.x = GimbalAngle(w * z + x * y, w * y + x * z, w * y - x * z, x * y - w * z);
            }
            return e;
        }
        case math::kOrderYXZ:
        {
            float s = y * z + w * x;
            e.x = ClampedAsin(2.0f * s);
            if (std::fabs(s) < kGimbal)
            {
                e.y = std::atan2(2.0f * (w * y - x * z), ww - xx - yy + zz);
                e.z = std::atan2(2.0f * (w * z - x * y), ww - xx + yy - zz);
            }
            else
            {
                e.y = 0.0f;
                e.z = GimbalAngle(y * z - w * x, w * y - x * z, w * y + x * z, y * z + w * x);
            }
            return e;
        }
        case math::kOrderZXY:
        {
            // A quarter turn about x, q = (0.7071, 0, 0, 0.7071), gives s = -0.5 and e.x = π/2;
            // the special branch then sets z = 0 and y = atan2(0, 0.25) = 0.
            float s = y * z - w * x;
            e.x = -ClampedAsin(2.0f * s);
            if (std::fabs(s) < kGimbal)
            {
                e.y = std::atan2(2.0f * (w * y + x * z), ww - xx - yy + zz);
                e.z = std::atan2(2.0f * (w * z + x * y), ww - xx + yy - zz);
            }
            else
            {
                e.z = 0.0f;
                e.y = GimbalAngle(x * y - w * z, w * x - y * z, y * z + w * x, w * z + x * y);
            }
            return e;
        }
        case math::kOrderZYX:
        {
            float s = w * y + x * z;
            e.y = ClampedAsin(2.0f * s);
            if (std::fabs(s) < kGimbal)
            {
                e.x = std::atan2(2.0f * (w * x - y * z), ww - xx - yy + zz);
                e.z = std::atan2(2.0f * (w * z - x * y), ww + xx - yy - zz);
            }
            else
            {
                e.z = 0.0f;
                e.x = GimbalAngle(x * z - w * y, w * z - x * y, w * z + x * y, w * y + x * z);
            }
            return e;
        }
        default:
            return Vector3f::zero;
    }
}

Matrix3x3f EulerToMatrix(const Vector3f& e)
{
    float sx = std::sin(e.x), cx = std::cos(e.x);
    float sy = std::sin(e.y), cy = std::cos(e.y);
    float sz = std::sin(e.z), cz = std::cos(e.z);
    Matrix3x3f m;
    // The product Ry·Rx·Rz written out, the same rotation as EulerToQuaternion with its default
    // order. Y is applied last and leaves the middle row alone, so that row has no y terms.
    m.Get(0, 0) = cy * cz + sx * sy * sz;
    m.Get(0, 1) = sx * sy * cz - cy * sz;
    m.Get(0, 2) = cx * sy;
    m.Get(1, 0) = cx * sz;
    m.Get(1, 1) = cx * cz;
    m.Get(1, 2) = -sx;
    m.Get(2, 0) = sx * cy * sz - sy * cz;
    m.Get(2, 1) = sx * cy * cz + sy * sz;
    m.Get(2, 2) = cx * cy;
    return m;
}

Vector4f ReorderEulerComponents(const Vector4f& v, math::RotationOrder order)
{
    // The reordered cases repeat the x angle in w, while the default keeps v's own w. With
    // kOrderZXY, (30, 10, 20) becomes (10, 20, 30, 10).
    switch (order)
    {
        case math::kOrderXZY: return Vector4f(v.x, v.z, v.y, v.x);
        case math::kOrderYZX: return Vector4f(v.z, v.x, v.y, v.z);
        case math::kOrderYXZ: return Vector4f(v.y, v.x, v.z, v.y);
        case math::kOrderZXY: return Vector4f(v.y, v.z, v.x, v.y);
        case math::kOrderZYX: return Vector4f(v.z, v.y, v.x, v.z);
        default: return v;
    }
}

Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& a, float angle)
{
    float s = std::sin(angle);
    float c = std::cos(angle);
    float k = 1.0f - c;
    // Rodrigues' formula; a must have unit length, or the result is not a rotation.
    Get(0, 0) = k * a.x * a.x + c;
    Get(1, 1) = k * a.y * a.y + c;
    Get(2, 2) = k * a.z * a.z + c;
    Get(1, 0) = k * a.x * a.y + a.z * s;
    Get(0, 1) = k * a.x * a.y - a.z * s;
    Get(2, 0) = k * a.x * a.z - a.y * s;
    Get(0, 2) = k * a.x * a.z + a.y * s;
    Get(2, 1) = k * a.y * a.z + a.x * s;
    Get(1, 2) = k * a.y * a.z - a.x * s;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetFromToRotation(const Vector3f& f, const Vector3f& t)
{
    const double kEpsilon = double(1e-6f);
    // f and t must be unit vectors, since e is used as the cosine between them. Near 1 the cross
    // product vanishes and the division by Dot(v, v) further down would break, hence the early
    // identity.
    float e = Dot(f, t);
    if (double(e) > 1.0 - kEpsilon)
        return SetIdentity();

    if (double(e) < -(1.0 - kEpsilon))
    {
        // Half turn about an axis perpendicular to f.
        Vector3f u(0.0f, f.z, -f.y);
        // When f runs almost along x the first choice is too short to normalise, so a
        // perpendicular in the xz plane replaces it.
        if (f.y * f.y + f.z * f.z < 1e-6f)
            u = Vector3f(-f.z, 0.0f, f.x);
        u = Normalize(u);
        Vector3f v = Cross(u, f);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                Get(r, c) = v[r] * v[c] - f[r] * f[c] - u[r] * u[c];
        return *this;
    }

    Vector3f v = Cross(f, t);
    // Dot(v, v) is the squared sine, so h equals 1 / (1 + e). From x to y, e = 0, v = (0, 0, 1)
    // and h = 1: a quarter turn about z.
    float h = (1.0f - e) / Dot(v, v);
    Get(0, 0) = e + h * v.x * v.x;
    Get(1, 1) = e + h * v.y * v.y;
    Get(2, 2) = e + h * v.z * v.z;
    Get(1, 0) = h * v.x * v.y + v.z;
    Get(0, 1) = h * v.x * v.y - v.z;
    Get(2, 0) = h * v.x * v.z - v.y;
    Get(0, 2) = h * v.x * v.z + v.y;
    Get(2, 1) = h * v.y * v.z + v.x;
    Get(1, 2) = h * v.y * v.z - v.x;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFromToRotation(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f m;
    m.SetFromToRotation(from, to);
    *this = m;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& p, const Quaternionf& q)
{
    QuaternionToMatrix(q, *this);
    // Must follow QuaternionToMatrix, which resets the translation.
    SetPosition(p);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& p, const Quaternionf& q, const Vector3f& s)
{
    QuaternionToMatrix(q, *this);
    for (int r = 0; r < 3; ++r)
    {
        // Scaling columns, not rows, forms R·S: the scale acts along the local axes before the
        // rotation.
        Get(r, 0) *= s.x;
        Get(r, 1) *= s.y;
        Get(r, 2) *= s.z;
    }
    SetPosition(p);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& p, const Quaternionf& q)
{
    QuaternionToMatrix(Conjugate(q), *this);
    // The inverse translation is -p turned by the inverse rotation, so that rotation must already
    // be in place. With p = (1, 0, 0) and a quarter turn about z it is (0, 1, 0).
    SetPosition(MultiplyVector3(-p));
    return *this;
}

Quaternionf FromToRotation(const Vector3f& a, const Vector3f& b)
{
    float la = Magnitude(a);
    float lb = Magnitude(b);
    // Only directions matter, but a vector too short to have one gives no rotation.
    if (la < Vector3f::epsilon || lb < Vector3f::epsilon)
        return Quaternionf::identity();
    Matrix3x3f m;
    m.SetFromToRotation(a / la, b / lb);
    Quaternionf q;
    MatrixToQuaternion(m, q);
    return q;
}

// Degenerate forward or up: `out` becomes the identity and the result is false. When the basis
// built is not orthonormal within 1e-6 the result is false and `out` is left alone.
bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f* out)
{
    float len = Magnitude(forward);
    if (len < Vector3f::epsilon)
    {
        out->SetIdentity();
        return false;
    }
    Vector3f z = forward / len;
    // up need not be unit or perpendicular to forward; if it is parallel or very short, x
    // collapses and the test below catches it. y is then up straightened against z. Forward (0, 0,
    // 1) with up (0, 1, 0) gives the identity basis.
    Vector3f x = Cross(up, z);
    float xLen = Magnitude(x);
    if (xLen < Vector3f::epsilon)
    {
        out->SetIdentity();
        return false;
    }
    x /= xLen;
    Vector3f y = Cross(z, x);
    if (std::fabs(Dot(y, y) - 1.0f) > 1e-6f)
        return false;
    out->SetBasis(x, y, z);
    return true;
}

bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf* out)
{
    Matrix3x3f m;
    // m is local, so *out keeps its value on every failure, even where the matrix version writes
    // the identity.
    if (!LookRotationToMatrix(forward, up, &m))
        return false;
    MatrixToQuaternion(m, *out);
    return true;
}
