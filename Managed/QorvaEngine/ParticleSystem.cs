using System;
using System.Runtime.InteropServices;

namespace QorvaEngine
{
    public enum ParticleSystemSimulationSpace { Local = 0, World = 1 }
    public enum ParticleSystemScalingMode { Hierarchy = 0, Local = 1, Shape = 2 }
    // What Stop does with the particles already out: let them die, or remove them at once.
    public enum ParticleSystemStopBehavior { StopEmittingAndClear = 0, StopEmitting = 1 }

    // One particle effect: its settings, its live particles and its playback.
    public partial class ParticleSystem : Component
    {
        // A particle as scripts read, write and emit it (30 words, the engine's own record).
        [StructLayout(LayoutKind.Sequential)]
        public partial struct Particle
        {
            private Vector3 m_Position;
            private Vector3 m_Velocity;
            private Vector3 m_AnimatedVelocity;
            private Vector3 m_InitialVelocity;
            private Vector3 m_AxisOfRotation;
            private Vector3 m_Rotation;
            private Vector3 m_AngularVelocity;
            private Vector3 m_StartSize;
            private Color32 m_StartColor;
            private uint m_RandomSeed;
            private float m_Lifetime;
            private float m_StartLifetime;
            private float m_EmitAccumulator0;
            private float m_EmitAccumulator1;

            public Vector3 position { get { return m_Position; } set { m_Position = value; } }
            public Vector3 velocity { get { return m_Velocity; } set { m_Velocity = value; } }
            public Vector3 axisOfRotation { get { return m_AxisOfRotation; } set { m_AxisOfRotation = value; } }
            public float remainingLifetime { get { return m_Lifetime; } set { m_Lifetime = value; } }
            public float lifetime { get { return m_Lifetime; } set { m_Lifetime = value; } }
            public float startLifetime { get { return m_StartLifetime; } set { m_StartLifetime = value; } }
            public float startSize { get { return m_StartSize.x; } set { m_StartSize = new Vector3(value, value, value); } }
            public Vector3 startSize3D { get { return m_StartSize; } set { m_StartSize = value; } }
            public float size { get { return m_StartSize.x; } set { m_StartSize = new Vector3(value, value, value); } }
            public Color32 startColor { get { return m_StartColor; } set { m_StartColor = value; } }
            public Color32 color { get { return m_StartColor; } set { m_StartColor = value; } }
            public uint randomSeed { get { return m_RandomSeed; } set { m_RandomSeed = value; } }
            public float rotation { get { return m_Rotation.z * Mathf.Rad2Deg; } set { m_Rotation = new Vector3(0f, 0f, value * Mathf.Deg2Rad); } }
            public Vector3 rotation3D { get { return m_Rotation * Mathf.Rad2Deg; } set { m_Rotation = value * Mathf.Deg2Rad; } }
            public float angularVelocity { get { return m_AngularVelocity.z * Mathf.Rad2Deg; } set { m_AngularVelocity = new Vector3(0f, 0f, value * Mathf.Deg2Rad); } }
            public Vector3 angularVelocity3D { get { return m_AngularVelocity * Mathf.Rad2Deg; } set { m_AngularVelocity = value * Mathf.Deg2Rad; } }

            // The size and colour the system's size and colour modules give this particle now.
            public float GetCurrentSize(ParticleSystem system) { return GetCurrentSize(system, ref this); }
            public Vector3 GetCurrentSize3D(ParticleSystem system) { Vector3 v; INTERNAL_CALL_GetCurrentSize3D(system, ref this, out v); return v; }
            public Color32 GetCurrentColor(ParticleSystem system) { Color32 c; INTERNAL_CALL_GetCurrentColor(system, ref this, out c); return c; }
        }

        // What an emit with parameters overrides: a particle record and which of its fields count.
        [StructLayout(LayoutKind.Sequential)]
        public struct EmitParams
        {
            internal Particle m_Particle;
            internal bool m_PositionSet;
            internal bool m_VelocitySet;
            internal bool m_AxisOfRotationSet;
            internal bool m_RotationSet;
            internal bool m_AngularVelocitySet;
            internal bool m_StartSizeSet;
            internal bool m_StartColorSet;
            internal bool m_RandomSeedSet;
            internal bool m_StartLifetimeSet;
            internal bool m_ApplyShapeToPosition;

            public Vector3 position { get { return m_Particle.position; } set { m_Particle.position = value; m_PositionSet = true; } }
            public bool applyShapeToPosition { get { return m_ApplyShapeToPosition; } set { m_ApplyShapeToPosition = value; } }
            public Vector3 velocity { get { return m_Particle.velocity; } set { m_Particle.velocity = value; m_VelocitySet = true; } }
            public float startLifetime { get { return m_Particle.startLifetime; } set { m_Particle.startLifetime = value; m_StartLifetimeSet = true; } }
            public float startSize { get { return m_Particle.startSize; } set { m_Particle.startSize = value; m_StartSizeSet = true; } }
            public Color32 startColor { get { return m_Particle.startColor; } set { m_Particle.startColor = value; m_StartColorSet = true; } }
            public uint randomSeed { get { return m_Particle.randomSeed; } set { m_Particle.randomSeed = value; m_RandomSeedSet = true; } }
        }

        public Color startColor
        {
            get { Color c; INTERNAL_get_startColor(out c); return c; }
            set { INTERNAL_set_startColor(ref value); }
        }

        public Vector3 startRotation3D
        {
            get { Vector3 v; INTERNAL_get_startRotation3D(out v); return v; }
            set { INTERNAL_set_startRotation3D(ref value); }
        }

        // Playback of an effect: by default the system and, depth first, the systems of its transform
        // children, descending only through children that carry one (a child without a system is
        // skipped with everything below it). Inactive systems are visited too; Play leaves them alone
        // as it does when called on them directly.
        public void Play() { Play(true); }
        public void Play(bool withChildren) { IterateParticleSystems(withChildren, s => Internal_Play(s)); }
        public void Stop() { Stop(true); }
        public void Stop(bool withChildren) { IterateParticleSystems(withChildren, s => Internal_Stop(s)); }
        public void Stop(bool withChildren, ParticleSystemStopBehavior stopBehavior)
        {
            if (stopBehavior == ParticleSystemStopBehavior.StopEmittingAndClear)
                IterateParticleSystems(withChildren, s => Internal_Stop(s) | Internal_Clear(s));
            else
                IterateParticleSystems(withChildren, s => Internal_Stop(s));
        }
        public void Pause() { Pause(true); }
        public void Pause(bool withChildren) { IterateParticleSystems(withChildren, s => Internal_Pause(s)); }
        public void Clear() { Clear(true); }
        public void Clear(bool withChildren) { IterateParticleSystems(withChildren, s => Internal_Clear(s)); }
        // Alive when any visited system is: the walk stops at the first one alive.
        public bool IsAlive() { return IsAlive(true); }
        public bool IsAlive(bool withChildren) { return IterateParticleSystems(withChildren, s => Internal_IsAlive(s)); }
        public void Simulate(float t) { Simulate(t, true, true, true); }
        public void Simulate(float t, bool withChildren) { Simulate(t, withChildren, true, true); }
        public void Simulate(float t, bool withChildren, bool restart) { Simulate(t, withChildren, restart, true); }
        public void Simulate(float t, bool withChildren, bool restart, bool fixedTimeStep)
        {
            IterateParticleSystems(withChildren, s => Internal_Simulate(s, t, restart, fixedTimeStep));
        }

        internal delegate bool IteratorDelegate(ParticleSystem system);

        // Runs func on this system and, with recurse, on the systems below it; a func that answers
        // true ends the walk, and the walk answers whether one did.
        internal bool IterateParticleSystems(bool recurse, IteratorDelegate func)
        {
            if (func(this))
                return true;
            return recurse && IterateParticleSystemsRecursive(transform, func);
        }

        static bool IterateParticleSystemsRecursive(Transform parent, IteratorDelegate func)
        {
            int count = parent.childCount;
            for (int i = 0; i < count; ++i)
            {
                Transform child = parent.GetChild(i);
                ParticleSystem system = child.gameObject.GetComponent<ParticleSystem>();
                if (system == null)
                    continue;
                if (func(system) || IterateParticleSystemsRecursive(child, func))
                    return true;
            }
            return false;
        }
        public void Emit(int count) { INTERNAL_CALL_Emit(this, count); }
        public void Emit(Particle particle) { Internal_EmitOld(ref particle); }
        public void Emit(EmitParams emitParams, int count) { Internal_Emit(ref emitParams, count); }
    }
}
