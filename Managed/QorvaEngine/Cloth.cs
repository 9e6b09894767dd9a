using System;
using System.Runtime.InteropServices;

namespace QorvaEngine
{
    // How far a cloth particle may leave its skinned place, and how far behind the skinned surface
    // its separation sphere sits; the largest float means unconstrained.
    [StructLayout(LayoutKind.Sequential)]
    public struct ClothSkinningCoefficient
    {
        public float maxDistance;
        public float collisionSphereDistance;
    }

    // Two sphere colliders the cloth treats as a capsule between them (the same one twice: a sphere).
    [StructLayout(LayoutKind.Sequential)]
    public struct ClothSphereColliderPair
    {
        SphereCollider m_First;
        SphereCollider m_Second;

        public ClothSphereColliderPair(SphereCollider a) { m_First = a; m_Second = null; }
        public ClothSphereColliderPair(SphereCollider a, SphereCollider b) { m_First = a; m_Second = b; }
        public SphereCollider first { get { return m_First; } set { m_First = value; } }
        public SphereCollider second { get { return m_Second; } set { m_Second = value; } }
    }

    // The cloth that simulates the mesh of the SkinnedMeshRenderer on its game object.
    public sealed partial class Cloth : Component
    {
        public Vector3 externalAcceleration
        {
            get { Vector3 value; INTERNAL_get_externalAcceleration(out value); return value; }
            set { INTERNAL_set_externalAcceleration(ref value); }
        }

        public Vector3 randomAcceleration
        {
            get { Vector3 value; INTERNAL_get_randomAcceleration(out value); return value; }
            set { INTERNAL_set_randomAcceleration(ref value); }
        }

        public void ClearTransformMotion() { INTERNAL_CALL_ClearTransformMotion(this); }
    }
}
