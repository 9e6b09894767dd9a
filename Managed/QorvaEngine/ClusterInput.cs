namespace QorvaEngine
{
    // The kind of a cluster input: read from a VRPN button, analog channel or tracker sensor, or
    // set by scripts on the master (custom).
    public enum ClusterInputType
    {
        Button = 0,
        Axis = 1,
        Tracker = 2,
        CustomProvidedInput = 3
    }

    // The game's named cluster inputs; the master reads their devices and every slave receives
    // the same values each frame.
    public static partial class ClusterInput
    {
        public static Vector3 GetTrackerPosition(string name)
        {
            Vector3 value;
            INTERNAL_CALL_GetTrackerPosition(name, out value);
            return value;
        }

        public static Quaternion GetTrackerRotation(string name)
        {
            Quaternion value;
            INTERNAL_CALL_GetTrackerRotation(name, out value);
            return value;
        }

        public static void SetTrackerPosition(string name, Vector3 value)
        {
            INTERNAL_CALL_SetTrackerPosition(name, ref value);
        }

        public static void SetTrackerRotation(string name, Quaternion value)
        {
            INTERNAL_CALL_SetTrackerRotation(name, ref value);
        }
    }
}
