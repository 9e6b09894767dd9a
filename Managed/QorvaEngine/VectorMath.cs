using System.Runtime.InteropServices;

namespace QorvaEngine
{
    public partial struct Vector3
    {
        public static Vector3 one { get { return new Vector3(1f, 1f, 1f); } }
        public static Vector3 forward { get { return new Vector3(0f, 0f, 1f); } }
        public float sqrMagnitude { get { return x * x + y * y + z * z; } }
        public float magnitude { get { return Mathf.Sqrt(sqrMagnitude); } }
        public Vector3 normalized { get { float m = magnitude; return m > 0.00001f ? this * (1f / m) : zero; } }
        public static Vector3 operator-(Vector3 a) { return new Vector3(-a.x, -a.y, -a.z); }
        public static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
        public static Vector3 Cross(Vector3 a, Vector3 b) { return new Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x); }
        public static float Distance(Vector3 a, Vector3 b) { return (a - b).magnitude; }

        public static Vector3 Slerp(Vector3 a, Vector3 b, float t) { Vector3 v; INTERNAL_CALL_Slerp(ref a, ref b, t, out v); return v; }
        public static Vector3 SlerpUnclamped(Vector3 a, Vector3 b, float t) { Vector3 v; INTERNAL_CALL_SlerpUnclamped(ref a, ref b, t, out v); return v; }
        public static void OrthoNormalize(ref Vector3 normal, ref Vector3 tangent) { INTERNAL_CALL_Internal_OrthoNormalize2(ref normal, ref tangent); }
        public static void OrthoNormalize(ref Vector3 normal, ref Vector3 tangent, ref Vector3 binormal)
        {
            INTERNAL_CALL_Internal_OrthoNormalize3(ref normal, ref tangent, ref binormal);
        }
        public static Vector3 RotateTowards(Vector3 current, Vector3 target, float maxRadiansDelta, float maxMagnitudeDelta)
        {
            Vector3 v;
            INTERNAL_CALL_RotateTowards(ref current, ref target, maxRadiansDelta, maxMagnitudeDelta, out v);
            return v;
        }
    }

    public partial struct Quaternion
    {
        public static Quaternion identity { get { return new Quaternion(0f, 0f, 0f, 1f); } }

        public static Quaternion operator*(Quaternion lhs, Quaternion rhs)
        {
            return new Quaternion(lhs.w * rhs.x + lhs.x * rhs.w + lhs.y * rhs.z - lhs.z * rhs.y,
                                  lhs.w * rhs.y + lhs.y * rhs.w + lhs.z * rhs.x - lhs.x * rhs.z,
                                  lhs.w * rhs.z + lhs.z * rhs.w + lhs.x * rhs.y - lhs.y * rhs.x,
                                  lhs.w * rhs.w - lhs.x * rhs.x - lhs.y * rhs.y - lhs.z * rhs.z);
        }

        public static Vector3 operator*(Quaternion rotation, Vector3 point)
        {
            float x = rotation.x * 2f, y = rotation.y * 2f, z = rotation.z * 2f;
            float xx = rotation.x * x, yy = rotation.y * y, zz = rotation.z * z;
            float xy = rotation.x * y, xz = rotation.x * z, yz = rotation.y * z;
            float wx = rotation.w * x, wy = rotation.w * y, wz = rotation.w * z;
            return new Vector3((1f - (yy + zz)) * point.x + (xy - wz) * point.y + (xz + wy) * point.z,
                               (xy + wz) * point.x + (1f - (xx + zz)) * point.y + (yz - wx) * point.z,
                               (xz - wy) * point.x + (yz + wx) * point.y + (1f - (xx + yy)) * point.z);
        }

        public static Quaternion AngleAxis(float angle, Vector3 axis) { Quaternion q; INTERNAL_CALL_AngleAxis(angle, ref axis, out q); return q; }
        public static Quaternion FromToRotation(Vector3 fromDirection, Vector3 toDirection)
        {
            Quaternion q;
            INTERNAL_CALL_FromToRotation(ref fromDirection, ref toDirection, out q);
            return q;
        }
        public static Quaternion LookRotation(Vector3 forward, Vector3 upwards) { Quaternion q; INTERNAL_CALL_LookRotation(ref forward, ref upwards, out q); return q; }
        public static Quaternion LookRotation(Vector3 forward) { return LookRotation(forward, Vector3.up); }
        public static Quaternion Slerp(Quaternion a, Quaternion b, float t) { Quaternion q; INTERNAL_CALL_Slerp(ref a, ref b, t, out q); return q; }
        public static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t) { Quaternion q; INTERNAL_CALL_SlerpUnclamped(ref a, ref b, t, out q); return q; }
        public static Quaternion Lerp(Quaternion a, Quaternion b, float t) { Quaternion q; INTERNAL_CALL_Lerp(ref a, ref b, t, out q); return q; }
        public static Quaternion LerpUnclamped(Quaternion a, Quaternion b, float t) { Quaternion q; INTERNAL_CALL_LerpUnclamped(ref a, ref b, t, out q); return q; }
        public static Quaternion Inverse(Quaternion rotation) { Quaternion q; INTERNAL_CALL_Inverse(ref rotation, out q); return q; }

        public static Quaternion Euler(float x, float y, float z) { return Euler(new Vector3(x, y, z)); }
        public static Quaternion Euler(Vector3 euler)
        {
            Vector3 radians = euler * Mathf.Deg2Rad;
            Quaternion q;
            INTERNAL_CALL_Internal_FromEulerRad(ref radians, out q);
            return q;
        }
        public Vector3 eulerAngles
        {
            get { Quaternion self = this; Vector3 v; INTERNAL_CALL_Internal_ToEulerRad(ref self, out v); return MakePositive(v * Mathf.Rad2Deg); }
            set { this = Euler(value); }
        }
        public void ToAngleAxis(out float angle, out Vector3 axis)
        {
            Quaternion self = this;
            INTERNAL_CALL_Internal_ToAxisAngleRad(ref self, out axis, out angle);
            angle *= Mathf.Rad2Deg;
        }

        static Vector3 MakePositive(Vector3 euler)
        {
            float negativeFlip = -0.0001f * Mathf.Rad2Deg;
            float positiveFlip = 360f + negativeFlip;
            if (euler.x < negativeFlip) euler.x += 360f; else if (euler.x > positiveFlip) euler.x -= 360f;
            if (euler.y < negativeFlip) euler.y += 360f; else if (euler.y > positiveFlip) euler.y -= 360f;
            if (euler.z < negativeFlip) euler.z += 360f; else if (euler.z > positiveFlip) euler.z -= 360f;
            return euler;
        }
    }

    public partial struct Matrix4x4
    {
        public static Matrix4x4 Inverse(Matrix4x4 m) { Matrix4x4 r; INTERNAL_CALL_Inverse(ref m, out r); return r; }
        public static Matrix4x4 Transpose(Matrix4x4 m) { Matrix4x4 r; INTERNAL_CALL_Transpose(ref m, out r); return r; }
        public static bool Invert(Matrix4x4 inMatrix, out Matrix4x4 dest) { return INTERNAL_CALL_Invert(ref inMatrix, out dest); }
        public static float Determinant(Matrix4x4 m) { return INTERNAL_CALL_Determinant(ref m); }
        public float determinant { get { return Determinant(this); } }
        public Matrix4x4 inverse { get { return Inverse(this); } }
        public static Matrix4x4 TRS(Vector3 pos, Quaternion q, Vector3 s) { Matrix4x4 r; INTERNAL_CALL_TRS(ref pos, ref q, ref s, out r); return r; }
        public static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
        {
            Matrix4x4 r;
            INTERNAL_CALL_Ortho(left, right, bottom, top, zNear, zFar, out r);
            return r;
        }
        public static Matrix4x4 Perspective(float fov, float aspect, float zNear, float zFar)
        {
            Matrix4x4 r;
            INTERNAL_CALL_Perspective(fov, aspect, zNear, zFar, out r);
            return r;
        }

        public static Matrix4x4 identity
        {
            get
            {
                var m = new Matrix4x4();
                m.m00 = m.m11 = m.m22 = m.m33 = 1f;
                return m;
            }
        }

        public unsafe float this[int row, int column]
        {
            get
            {
                if (row < 0 || row > 3 || column < 0 || column > 3)
                    throw new System.IndexOutOfRangeException("Invalid matrix index!");
                fixed (float* p = &m00) return p[column * 4 + row];
            }
            set
            {
                if (row < 0 || row > 3 || column < 0 || column > 3)
                    throw new System.IndexOutOfRangeException("Invalid matrix index!");
                fixed (float* p = &m00) p[column * 4 + row] = value;
            }
        }

        public static Matrix4x4 operator *(Matrix4x4 lhs, Matrix4x4 rhs)
        {
            var r = new Matrix4x4();
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                    r[row, column] = lhs[row, 0] * rhs[0, column] + lhs[row, 1] * rhs[1, column] + lhs[row, 2] * rhs[2, column] +
                                     lhs[row, 3] * rhs[3, column];
            return r;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Ray
    {
        Vector3 m_Origin;
        Vector3 m_Direction;
        public Ray(Vector3 origin, Vector3 direction) { m_Origin = origin; m_Direction = direction.normalized; }
        public Vector3 origin { get { return m_Origin; } set { m_Origin = value; } }
        public Vector3 direction { get { return m_Direction; } set { m_Direction = value.normalized; } }
    }

    public partial struct Bounds
    {
        public bool Contains(Vector3 point) { Bounds self = this; return INTERNAL_CALL_Internal_Contains(ref self, ref point); }
        public float SqrDistance(Vector3 point) { Bounds self = this; return INTERNAL_CALL_Internal_SqrDistance(ref self, ref point); }
        public bool IntersectRay(Ray ray) { float distance; Bounds self = this; return INTERNAL_CALL_Internal_IntersectRay(ref ray, ref self, out distance); }
        public bool IntersectRay(Ray ray, out float distance) { Bounds self = this; return INTERNAL_CALL_Internal_IntersectRay(ref ray, ref self, out distance); }
        public Vector3 ClosestPoint(Vector3 point) { Bounds self = this; Vector3 v; INTERNAL_CALL_Internal_GetClosestPoint(ref self, ref point, out v); return v; }
    }
}
