using System.Collections.Generic;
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

    // The trigger module's events whose particles scripts read and write.
    public enum ParticleSystemTriggerEventType { Inside = 0, Outside = 1, Enter = 2, Exit = 3 }

    // The collision events of a particle system, for the game object its particles hit, and the
    // particles of its trigger events.
    public static class ParticlePhysicsExtensions
    {
        // How many events the system's last update recorded, for every collider.
        public static int GetSafeCollisionEventSize(this ParticleSystem ps) { return ParticleSystemExtensionsImpl.GetSafeCollisionEventSize(ps); }

        // The events of the collider (or plane) of `go`, at most the array's length; answers how many.
        public static int GetCollisionEvents(this ParticleSystem ps, GameObject go, ParticleCollisionEvent[] collisionEvents)
        {
            return ParticleSystemExtensionsImpl.GetCollisionEventsDeprecated(ps, go, collisionEvents);
        }

        // The list holds every event of the system afterwards (grown when short); the first ones are
        // those of `go`; answers how many.
        public static int GetCollisionEvents(this ParticleSystem ps, GameObject go, List<ParticleCollisionEvent> collisionEvents)
        {
            return ParticleSystemExtensionsImpl.GetCollisionEvents(ps, go, collisionEvents);
        }

        // How many particles the event lists (0 unless its action is the callback).
        public static int GetSafeTriggerParticlesSize(this ParticleSystem ps, ParticleSystemTriggerEventType type)
        {
            return ParticleSystemExtensionsImpl.GetSafeTriggerParticlesSize(ps, (int)type);
        }

        public static int GetTriggerParticles(this ParticleSystem ps, ParticleSystemTriggerEventType type, List<ParticleSystem.Particle> particles)
        {
            return ParticleSystemExtensionsImpl.GetTriggerParticles(ps, (int)type, particles);
        }

        // Writes the list's particles back over those the event lists, from `offset` on.
        public static void SetTriggerParticles(this ParticleSystem ps, ParticleSystemTriggerEventType type, List<ParticleSystem.Particle> particles,
                                               int offset, int count)
        {
            ParticleSystemExtensionsImpl.SetTriggerParticles(ps, (int)type, particles, offset, count);
        }

        public static void SetTriggerParticles(this ParticleSystem ps, ParticleSystemTriggerEventType type, List<ParticleSystem.Particle> particles)
        {
            ParticleSystemExtensionsImpl.SetTriggerParticles(ps, (int)type, particles, 0, particles == null ? 0 : particles.Count);
        }
    }
}
