using System;
using System.Runtime.InteropServices;

namespace QorvaEngine
{
    // A plane: a point p lies on it when Dot(normal, p) + distance is 0, on its positive side when above.
    [StructLayout(LayoutKind.Sequential)]
    public struct Plane
    {
        Vector3 m_Normal;
        float m_Distance;
        public Plane(Vector3 inNormal, float d) { m_Normal = inNormal.normalized; m_Distance = d; }
        public Plane(Vector3 inNormal, Vector3 inPoint) { m_Normal = inNormal.normalized; m_Distance = -Vector3.Dot(m_Normal, inPoint); }
        public Vector3 normal { get { return m_Normal; } set { m_Normal = value; } }
        public float distance { get { return m_Distance; } set { m_Distance = value; } }
        public float GetDistanceToPoint(Vector3 inPt) { return Vector3.Dot(m_Normal, inPt) + m_Distance; }
        public bool GetSide(Vector3 inPt) { return GetDistanceToPoint(inPt) > 0f; }
    }

    public static partial class GeometryUtility
    {
        // Left, right, bottom, top, near, far.
        public static Plane[] CalculateFrustumPlanes(Matrix4x4 worldToProjectionMatrix)
        {
            Plane[] planes = new Plane[6];
            INTERNAL_CALL_Internal_ExtractPlanes(planes, ref worldToProjectionMatrix);
            return planes;
        }
        public static Plane[] CalculateFrustumPlanes(Camera camera)
        {
            return CalculateFrustumPlanes(Multiply(camera.projectionMatrix, camera.worldToCameraMatrix));
        }
        public static bool TestPlanesAABB(Plane[] planes, Bounds bounds) { return INTERNAL_CALL_TestPlanesAABB(planes, ref bounds); }

        // Column-major element arrays: element (row, column) at column * 4 + row.
        static float[] Elements(Matrix4x4 m)
        {
            return new float[] { m.m00, m.m10, m.m20, m.m30, m.m01, m.m11, m.m21, m.m31,
                                 m.m02, m.m12, m.m22, m.m32, m.m03, m.m13, m.m23, m.m33 };
        }

        static Matrix4x4 Multiply(Matrix4x4 lhs, Matrix4x4 rhs)
        {
            float[] a = Elements(lhs), b = Elements(rhs), r = new float[16];
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                {
                    float sum = 0f;
                    for (int k = 0; k < 4; ++k)
                        sum += a[k * 4 + row] * b[column * 4 + k];
                    r[column * 4 + row] = sum;
                }
            Matrix4x4 m;
            m.m00 = r[0]; m.m10 = r[1]; m.m20 = r[2]; m.m30 = r[3];
            m.m01 = r[4]; m.m11 = r[5]; m.m21 = r[6]; m.m31 = r[7];
            m.m02 = r[8]; m.m12 = r[9]; m.m22 = r[10]; m.m32 = r[11];
            m.m03 = r[12]; m.m13 = r[13]; m.m23 = r[14]; m.m33 = r[15];
            return m;
        }
    }
}
