using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QorvaEngine
{
    public enum TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 }
    public enum TouchType { Direct = 0, Indirect = 1, Stylus = 2 }
    public enum IMECompositionMode { Auto = 0, On = 1, Off = 2 }
    public enum DeviceOrientation { Unknown = 0, Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 3, LandscapeRight = 4, FaceUp = 5, FaceDown = 6 }
    public enum LocationServiceStatus { Stopped = 0, Initializing = 1, Running = 2, Failed = 3 }
    public enum CursorMode { Auto = 0, ForceSoftware = 1 }
    public enum CursorLockMode { None = 0, Locked = 1, Confined = 2 }

    // One touch as the touch tracker records it (68 bytes).
    [StructLayout(LayoutKind.Sequential)]
    public struct Touch
    {
        int m_FingerId;
        Vector2 m_Position;
        Vector2 m_RawPosition;
        Vector2 m_PositionDelta;
        float m_TimeDelta;
        int m_TapCount;
        TouchPhase m_Phase;
        TouchType m_Type;
        float m_Pressure;
        float m_MaximumPossiblePressure;
        float m_Radius;
        float m_RadiusVariance;
        float m_AltitudeAngle;
        float m_AzimuthAngle;

        public int fingerId { get { return m_FingerId; } }
        public Vector2 position { get { return m_Position; } }
        public Vector2 rawPosition { get { return m_RawPosition; } }
        public Vector2 deltaPosition { get { return m_PositionDelta; } }
        public float deltaTime { get { return m_TimeDelta; } }
        public int tapCount { get { return m_TapCount; } }
        public TouchPhase phase { get { return m_Phase; } }
        public TouchType type { get { return m_Type; } }
        public float pressure { get { return m_Pressure; } }
        public float maximumPossiblePressure { get { return m_MaximumPossiblePressure; } }
        public float radius { get { return m_Radius; } }
        public float radiusVariance { get { return m_RadiusVariance; } }
        public float altitudeAngle { get { return m_AltitudeAngle; } }
        public float azimuthAngle { get { return m_AzimuthAngle; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct AccelerationEvent
    {
        float x, y, z;
        float m_TimeDelta;
        public Vector3 acceleration { get { return new Vector3(x, y, z); } }
        public float deltaTime { get { return m_TimeDelta; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct LocationInfo
    {
        double m_Timestamp;
        float m_Latitude;
        float m_Longitude;
        float m_Altitude;
        float m_HorizontalAccuracy;
        float m_VerticalAccuracy;
        float m_Reserved;
        public float latitude { get { return m_Latitude; } }
        public float longitude { get { return m_Longitude; } }
        public float altitude { get { return m_Altitude; } }
        public float horizontalAccuracy { get { return m_HorizontalAccuracy; } }
        public float verticalAccuracy { get { return m_VerticalAccuracy; } }
        public double timestamp { get { return m_Timestamp; } }
    }

    public sealed partial class Gyroscope
    {
        readonly int m_GyroIndex;
        internal Gyroscope(int index) { m_GyroIndex = index; }


        public Vector3 rotationRate { get { Vector3 v; INTERNAL_CALL_rotationRate_Internal(m_GyroIndex, out v); return v; } }
        public Vector3 rotationRateUnbiased { get { Vector3 v; INTERNAL_CALL_rotationRateUnbiased_Internal(m_GyroIndex, out v); return v; } }
        public Vector3 gravity { get { Vector3 v; INTERNAL_CALL_gravity_Internal(m_GyroIndex, out v); return v; } }
        public Vector3 userAcceleration { get { Vector3 v; INTERNAL_CALL_userAcceleration_Internal(m_GyroIndex, out v); return v; } }
        public Quaternion attitude { get { Quaternion q; INTERNAL_CALL_attitude_Internal(m_GyroIndex, out q); return q; } }
        public bool enabled { get { return getEnabled_Internal(m_GyroIndex); } set { setEnabled_Internal(m_GyroIndex, value); } }
        public float updateInterval { get { return getUpdateInterval_Internal(m_GyroIndex); } set { setUpdateInterval_Internal(m_GyroIndex, value); } }
    }

    public sealed partial class LocationService
    {
        public void Start(float desiredAccuracyInMeters) { Start(desiredAccuracyInMeters, 10f); }
        public void Start() { Start(10f, 10f); }
    }

    public sealed partial class Compass
    {
        public Vector3 rawVector { get { Vector3 v; INTERNAL_get_rawVector(out v); return v; } }
    }

    public sealed partial class Input
    {
        static Gyroscope s_MainGyro;
        static readonly LocationService s_Location = new LocationService();
        static readonly Compass s_Compass = new Compass();



        public static bool GetKey(string name) { return GetKeyString(name); }
        public static bool GetKey(KeyCode key) { return GetKeyInt((int)key); }
        public static bool GetKeyDown(string name) { return GetKeyDownString(name); }
        public static bool GetKeyDown(KeyCode key) { return GetKeyDownInt((int)key); }
        public static bool GetKeyUp(string name) { return GetKeyUpString(name); }
        public static bool GetKeyUp(KeyCode key) { return GetKeyUpInt((int)key); }

        public static Gyroscope gyro { get { if (s_MainGyro == null) s_MainGyro = new Gyroscope(mainGyroIndex_Internal()); return s_MainGyro; } }

        public static Vector3 mousePosition { get { Vector3 v; INTERNAL_get_mousePosition(out v); return v; } }
        public static Vector2 mouseScrollDelta { get { Vector2 v; INTERNAL_get_mouseScrollDelta(out v); return v; } }

        public static Vector3 acceleration { get { Vector3 v; INTERNAL_get_acceleration(out v); return v; } }
        public static AccelerationEvent GetAccelerationEvent(int index) { AccelerationEvent e; INTERNAL_CALL_GetAccelerationEvent(index, out e); return e; }
        public static AccelerationEvent[] accelerationEvents
        {
            get
            {
                AccelerationEvent[] events = new AccelerationEvent[accelerationEventCount];
                for (int i = 0; i < events.Length; ++i) events[i] = GetAccelerationEvent(i);
                return events;
            }
        }

        public static Touch GetTouch(int index) { Touch t; INTERNAL_CALL_GetTouch(index, out t); return t; }
        public static Touch[] touches
        {
            get
            {
                Touch[] all = new Touch[touchCount];
                for (int i = 0; i < all.Length; ++i) all[i] = GetTouch(i);
                return all;
            }
        }
        public static LocationService location { get { return s_Location; } }
        public static Compass compass { get { return s_Compass; } }
        public static Vector2 compositionCursorPos
        {
            get { Vector2 v; INTERNAL_get_compositionCursorPos(out v); return v; }
            set { INTERNAL_set_compositionCursorPos(ref value); }
        }
    }

    public sealed partial class Cursor
    {
        public static void SetCursor(Texture2D texture, Vector2 hotspot, CursorMode cursorMode) { INTERNAL_CALL_SetCursor(texture, ref hotspot, cursorMode); }
    }
}
