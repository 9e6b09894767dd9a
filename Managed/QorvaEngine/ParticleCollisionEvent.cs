using System.Runtime.InteropServices;

namespace QorvaEngine
{
    // One collision of a particle as the collision module recorded it, in world space: where the
    // particle's sphere touched, the surface normal there, the particle's velocity before the
    // bounce, and the collider (for planes, the plane's transform).
    [StructLayout(LayoutKind.Sequential)]
    public partial struct ParticleCollisionEvent
    {
        private Vector3 m_Intersection;
        private Vector3 m_Normal;
        private Vector3 m_Velocity;
        private int m_ColliderInstanceID;

        public Vector3 intersection { get { return m_Intersection; } }
        public Vector3 normal { get { return m_Normal; } }
        public Vector3 velocity { get { return m_Velocity; } }
        public Collider collider { get { return InstanceIDToCollider(m_ColliderInstanceID); } }
        public Component colliderComponent { get { return InstanceIDToColliderComponent(m_ColliderInstanceID); } }
    }

    // The collision events of a particle system, for the game object its particles hit.
    public static class ParticlePhysicsExtensions
    {
        // How many events the system's last update recorded, for every collider.
        public static int GetSafeCollisionEventSize(this ParticleSystem ps) { return ParticleSystemExtensionsImpl.GetSafeCollisionEventSize(ps); }

        // The events of the collider (or plane) of `go`, at most the array's length; answers how many.
        public static int GetCollisionEvents(this ParticleSystem ps, GameObject go, ParticleCollisionEvent[] collisionEvents)
        {
            return ParticleSystemExtensionsImpl.GetCollisionEventsDeprecated(ps, go, collisionEvents);
        }
    }
}
