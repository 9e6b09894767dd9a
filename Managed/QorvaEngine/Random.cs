namespace QorvaEngine
{
    // The scripts' random generator (xorshift-128) and its distributions.
    public static partial class Random
    {
        // The generator's 128 bits of state, as four words x, y, z, w.
        [System.Serializable]
        public struct State
        {
            int s0;
            int s1;
            int s2;
            int s3;
        }

        public static State state
        {
            get { State value; INTERNAL_get_state(out value); return value; }
            set { INTERNAL_set_state(ref value); }
        }

        // An integer from min (inclusive) to max (exclusive); max below min counts down.
        public static int Range(int min, int max) { return RandomRangeInt(min, max); }

        public static Vector3 insideUnitSphere { get { Vector3 value; INTERNAL_get_insideUnitSphere(out value); return value; } }
        public static Vector3 onUnitSphere { get { Vector3 value; INTERNAL_get_onUnitSphere(out value); return value; } }
        public static Vector2 insideUnitCircle { get { Vector2 value; GetRandomUnitCircle(out value); return value; } }
        public static Quaternion rotation { get { Quaternion value; INTERNAL_get_rotation(out value); return value; } }
        public static Quaternion rotationUniform { get { Quaternion value; INTERNAL_get_rotationUniform(out value); return value; } }
    }
}
