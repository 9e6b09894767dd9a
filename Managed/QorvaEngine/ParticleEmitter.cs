namespace QorvaEngine
{
    // One particle of a legacy emitter as scripts see it: angles in degrees, the colour as floats.
    public struct Particle
    {
        Vector3 m_Position;
        Vector3 m_Velocity;
        float m_Size;
        float m_Rotation;
        float m_AngularVelocity;
        float m_Energy;
        float m_StartEnergy;
        Color m_Color;

        public Vector3 position { get { return m_Position; } set { m_Position = value; } }
        public Vector3 velocity { get { return m_Velocity; } set { m_Velocity = value; } }
        public float energy { get { return m_Energy; } set { m_Energy = value; } }
        public float startEnergy { get { return m_StartEnergy; } set { m_StartEnergy = value; } }
        public float size { get { return m_Size; } set { m_Size = value; } }
        public float rotation { get { return m_Rotation; } set { m_Rotation = value; } }
        public float angularVelocity { get { return m_AngularVelocity; } set { m_AngularVelocity = value; } }
        public Color color { get { return m_Color; } set { m_Color = value; } }
    }

    // What Emit passes for one particle of its own.
    struct InternalEmitParticleArguments
    {
        public Vector3 pos;
        public Vector3 velocity;
        public float size;
        public float energy;
        public Color color;
        public float rotation;
        public float angularVelocity;
    }

    // The legacy particle emitter (its kinds spawn inside an ellipsoid or on a mesh).
    public partial class ParticleEmitter : Component
    {
        public Vector3 worldVelocity
        {
            get { Vector3 value; INTERNAL_get_worldVelocity(out value); return value; }
            set { INTERNAL_set_worldVelocity(ref value); }
        }
        public Vector3 localVelocity
        {
            get { Vector3 value; INTERNAL_get_localVelocity(out value); return value; }
            set { INTERNAL_set_localVelocity(ref value); }
        }
        public Vector3 rndVelocity
        {
            get { Vector3 value; INTERNAL_get_rndVelocity(out value); return value; }
            set { INTERNAL_set_rndVelocity(ref value); }
        }

        public void ClearParticles() { INTERNAL_CALL_ClearParticles(this); }

        // A count between the emission bounds at once.
        public void Emit() { Emit2((int)Random.Range(minEmission, maxEmission)); }
        public void Emit(int count) { Emit2(count); }
        public void Emit(Vector3 pos, Vector3 velocity, float size, float energy, Color color)
        {
            Emit(pos, velocity, size, energy, color, 0f, 0f);
        }
        public void Emit(Vector3 pos, Vector3 velocity, float size, float energy, Color color, float rotation, float angularVelocity)
        {
            InternalEmitParticleArguments args = new InternalEmitParticleArguments();
            args.pos = pos;
            args.velocity = velocity;
            args.size = size;
            args.energy = energy;
            args.color = color;
            args.rotation = rotation;
            args.angularVelocity = angularVelocity;
            Emit3(ref args);
        }
    }

    public sealed class EllipsoidParticleEmitter : ParticleEmitter
    {
    }

    public sealed class MeshParticleEmitter : ParticleEmitter
    {
    }
}
