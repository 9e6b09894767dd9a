using System;
using System.Collections;

namespace QorvaEngine
{
    // Orders of the three Euler rotations.
    public enum RotationOrder { OrderXYZ = 0, OrderXZY = 1, OrderYZX = 2, OrderYXZ = 3, OrderZXY = 4, OrderZYX = 5 }

    public enum Space { World = 0, Self = 1 }

    // Position, rotation and scale of a game object, and its place in the hierarchy.
    public partial class Transform : Component, IEnumerable
    {
        public Vector3 position
        {
            get { Vector3 value; INTERNAL_get_position(out value); return value; }
            set { INTERNAL_set_position(ref value); }
        }
        public Vector3 localPosition
        {
            get { Vector3 value; INTERNAL_get_localPosition(out value); return value; }
            set { INTERNAL_set_localPosition(ref value); }
        }
        public Vector3 localEulerAngles
        {
            get { Vector3 value; INTERNAL_CALL_GetLocalEulerAngles((int)RotationOrder.OrderZXY, out value); return value; }
            set { INTERNAL_CALL_SetLocalEulerAngles(ref value, (int)RotationOrder.OrderZXY); }
        }
        public Quaternion rotation
        {
            get { Quaternion value; INTERNAL_get_rotation(out value); return value; }
            set { INTERNAL_set_rotation(ref value); }
        }
        public Quaternion localRotation
        {
            get { Quaternion value; INTERNAL_get_localRotation(out value); return value; }
            set { INTERNAL_set_localRotation(ref value); }
        }
        public Vector3 localScale
        {
            get { Vector3 value; INTERNAL_get_localScale(out value); return value; }
            set { INTERNAL_set_localScale(ref value); }
        }
        public Vector3 lossyScale { get { Vector3 value; INTERNAL_get_lossyScale(out value); return value; } }
        public Matrix4x4 worldToLocalMatrix { get { Matrix4x4 value; INTERNAL_get_worldToLocalMatrix(out value); return value; } }
        public Matrix4x4 localToWorldMatrix { get { Matrix4x4 value; INTERNAL_get_localToWorldMatrix(out value); return value; } }

        public Transform parent
        {
            get { return parentInternal; }
            set { parentInternal = value; }
        }
        public void SetParent(Transform parent) { SetParent(parent, true); }

        // Turns by Euler angles in degrees (z, then x, then y), about the local axes or the world's.
        public void Rotate(Vector3 eulerAngles, Space relativeTo)
        {
            Quaternion turn = Quaternion.Euler(eulerAngles.x, eulerAngles.y, eulerAngles.z);
            if (relativeTo == Space.Self)
                localRotation = localRotation * turn;
            else
                rotation = rotation * (Quaternion.Inverse(rotation) * turn * rotation);
        }
        public void Rotate(Vector3 eulerAngles) { Rotate(eulerAngles, Space.Self); }
        public void Rotate(float xAngle, float yAngle, float zAngle, Space relativeTo) { Rotate(new Vector3(xAngle, yAngle, zAngle), relativeTo); }
        public void Rotate(float xAngle, float yAngle, float zAngle) { Rotate(new Vector3(xAngle, yAngle, zAngle), Space.Self); }
        public void Rotate(Vector3 axis, float angle, Space relativeTo)
        {
            Vector3 worldAxis = relativeTo == Space.Self ? TransformDirection(axis) : axis;
            INTERNAL_CALL_RotateAroundInternal(ref worldAxis, angle * Mathf.Deg2Rad);
        }
        public void Rotate(Vector3 axis, float angle) { Rotate(axis, angle, Space.Self); }

        public void RotateAround(Vector3 axis, float angle) { INTERNAL_CALL_RotateAround(ref axis, angle); }
        public void RotateAroundLocal(Vector3 axis, float angle) { INTERNAL_CALL_RotateAroundLocal(ref axis, angle); }
        public void RotateAround(Vector3 point, Vector3 axis, float angle)
        {
            Vector3 worldPos = position;
            Quaternion q = Quaternion.AngleAxis(angle, axis);
            Vector3 dif = q * (worldPos - point);
            position = point + dif;
            float radians = angle * Mathf.Deg2Rad;
            INTERNAL_CALL_RotateAroundInternal(ref axis, radians);
        }

        public void LookAt(Vector3 worldPosition, Vector3 worldUp) { INTERNAL_CALL_LookAt(ref worldPosition, ref worldUp); }
        public void LookAt(Vector3 worldPosition) { LookAt(worldPosition, Vector3.up); }
        public void LookAt(Transform target) { if (target) LookAt(target.position, Vector3.up); }

        public Vector3 TransformDirection(Vector3 direction) { Vector3 v; INTERNAL_CALL_TransformDirection(ref direction, out v); return v; }
        public Vector3 InverseTransformDirection(Vector3 direction) { Vector3 v; INTERNAL_CALL_InverseTransformDirection(ref direction, out v); return v; }
        public Vector3 TransformVector(Vector3 vector) { Vector3 v; INTERNAL_CALL_TransformVector(ref vector, out v); return v; }
        public Vector3 InverseTransformVector(Vector3 vector) { Vector3 v; INTERNAL_CALL_InverseTransformVector(ref vector, out v); return v; }
        public Vector3 TransformPoint(Vector3 position) { Vector3 v; INTERNAL_CALL_TransformPoint(ref position, out v); return v; }
        public Vector3 InverseTransformPoint(Vector3 position) { Vector3 v; INTERNAL_CALL_InverseTransformPoint(ref position, out v); return v; }

        public Transform FindChild(string name) { return Find(name); }

        public IEnumerator GetEnumerator() { return new Enumerator(this); }

        sealed class Enumerator : IEnumerator
        {
            readonly Transform m_Outer;
            int m_Index = -1;
            internal Enumerator(Transform outer) { m_Outer = outer; }
            public object Current { get { return m_Outer.GetChild(m_Index); } }
            public bool MoveNext() { return ++m_Index < m_Outer.childCount; }
            public void Reset() { m_Index = -1; }
        }
    }
}
