namespace QorvaEngine
{
    // Ages, colours, moves and grows the particles of the legacy emitter beside it.
    public sealed partial class ParticleAnimator : Component
    {
        public Vector3 worldRotationAxis
        {
            get { Vector3 value; INTERNAL_get_worldRotationAxis(out value); return value; }
            set { INTERNAL_set_worldRotationAxis(ref value); }
        }
        public Vector3 localRotationAxis
        {
            get { Vector3 value; INTERNAL_get_localRotationAxis(out value); return value; }
            set { INTERNAL_set_localRotationAxis(ref value); }
        }
        public Vector3 rndForce
        {
            get { Vector3 value; INTERNAL_get_rndForce(out value); return value; }
            set { INTERNAL_set_rndForce(ref value); }
        }
        public Vector3 force
        {
            get { Vector3 value; INTERNAL_get_force(out value); return value; }
            set { INTERNAL_set_force(ref value); }
        }
    }
}
