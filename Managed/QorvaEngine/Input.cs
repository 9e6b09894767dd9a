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

    public sealed class Gyroscope
    {
        readonly int m_GyroIndex;
        internal Gyroscope(int index) { m_GyroIndex = index; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_rotationRate_Internal(int idx, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_rotationRateUnbiased_Internal(int idx, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_gravity_Internal(int idx, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_userAcceleration_Internal(int idx, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_attitude_Internal(int idx, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool getEnabled_Internal(int idx);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void setEnabled_Internal(int idx, bool enabled);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float getUpdateInterval_Internal(int idx);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void setUpdateInterval_Internal(int idx, float interval);

        public Vector3 rotationRate { get { Vector3 v; INTERNAL_CALL_rotationRate_Internal(m_GyroIndex, out v); return v; } }
        public Vector3 rotationRateUnbiased { get { Vector3 v; INTERNAL_CALL_rotationRateUnbiased_Internal(m_GyroIndex, out v); return v; } }
        public Vector3 gravity { get { Vector3 v; INTERNAL_CALL_gravity_Internal(m_GyroIndex, out v); return v; } }
        public Vector3 userAcceleration { get { Vector3 v; INTERNAL_CALL_userAcceleration_Internal(m_GyroIndex, out v); return v; } }
        public Quaternion attitude { get { Quaternion q; INTERNAL_CALL_attitude_Internal(m_GyroIndex, out q); return q; } }
        public bool enabled { get { return getEnabled_Internal(m_GyroIndex); } set { setEnabled_Internal(m_GyroIndex, value); } }
        public float updateInterval { get { return getUpdateInterval_Internal(m_GyroIndex); } set { setUpdateInterval_Internal(m_GyroIndex, value); } }
    }

    public sealed class LocationService
    {
        public extern bool isEnabledByUser { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern LocationServiceStatus status { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern LocationInfo lastData { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Start(float desiredAccuracyInMeters, float updateDistanceInMeters);
        public void Start(float desiredAccuracyInMeters) { Start(desiredAccuracyInMeters, 10f); }
        public void Start() { Start(10f, 10f); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Stop();
    }

    public sealed class Compass
    {
        public extern float magneticHeading { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float trueHeading { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float headingAccuracy { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public Vector3 rawVector { get { Vector3 v; INTERNAL_get_rawVector(out v); return v; } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_rawVector(out Vector3 value);
        public extern double timestamp { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    public sealed class Input
    {
        static Gyroscope s_MainGyro;
        static readonly LocationService s_Location = new LocationService();
        static readonly Compass s_Compass = new Compass();

        [MethodImpl(MethodImplOptions.InternalCall)] static extern int mainGyroIndex_Internal();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetKeyInt(int key);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetKeyString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetKeyUpInt(int key);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetKeyUpString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetKeyDownInt(int key);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetKeyDownString(string name);

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetAxis(string axisName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetAxisRaw(string axisName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetButton(string buttonName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetButtonDown(string buttonName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetButtonUp(string buttonName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetMouseButton(int button);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetMouseButtonDown(int button);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetMouseButtonUp(int button);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ResetInputAxes();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string[] GetJoystickNames();

        public static bool GetKey(string name) { return GetKeyString(name); }
        public static bool GetKey(KeyCode key) { return GetKeyInt((int)key); }
        public static bool GetKeyDown(string name) { return GetKeyDownString(name); }
        public static bool GetKeyDown(KeyCode key) { return GetKeyDownInt((int)key); }
        public static bool GetKeyUp(string name) { return GetKeyUpString(name); }
        public static bool GetKeyUp(KeyCode key) { return GetKeyUpInt((int)key); }

        public static extern bool compensateSensors { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool isGyroAvailable { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static Gyroscope gyro { get { if (s_MainGyro == null) s_MainGyro = new Gyroscope(mainGyroIndex_Internal()); return s_MainGyro; } }

        public static Vector3 mousePosition { get { Vector3 v; INTERNAL_get_mousePosition(out v); return v; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_mousePosition(out Vector3 value);
        public static Vector2 mouseScrollDelta { get { Vector2 v; INTERNAL_get_mouseScrollDelta(out v); return v; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_mouseScrollDelta(out Vector2 value);
        public static extern bool mousePresent { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool simulateMouseWithTouches { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool anyKey { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool anyKeyDown { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string inputString { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static Vector3 acceleration { get { Vector3 v; INTERNAL_get_acceleration(out v); return v; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_acceleration(out Vector3 value);
        public static AccelerationEvent GetAccelerationEvent(int index) { AccelerationEvent e; INTERNAL_CALL_GetAccelerationEvent(index, out e); return e; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetAccelerationEvent(int index, out AccelerationEvent value);
        public static extern int accelerationEventCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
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
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetTouch(int index, out Touch value);
        public static extern int touchCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static Touch[] touches
        {
            get
            {
                Touch[] all = new Touch[touchCount];
                for (int i = 0; i < all.Length; ++i) all[i] = GetTouch(i);
                return all;
            }
        }
        public static extern bool eatKeyPressOnTextFieldFocus { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool touchPressureSupported { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool stylusTouchSupported { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool touchSupported { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool multiTouchEnabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static LocationService location { get { return s_Location; } }
        public static Compass compass { get { return s_Compass; } }
        public static extern DeviceOrientation deviceOrientation { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern IMECompositionMode imeCompositionMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern string compositionString { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool imeIsSelected { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static Vector2 compositionCursorPos
        {
            get { Vector2 v; INTERNAL_get_compositionCursorPos(out v); return v; }
            set { INTERNAL_set_compositionCursorPos(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_compositionCursorPos(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_compositionCursorPos(ref Vector2 value);
        public static extern bool backButtonLeavesApp { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    public class Texture : Object
    {
    }

    public class Texture2D : Texture
    {
    }

    public sealed class Cursor
    {
        public static void SetCursor(Texture2D texture, Vector2 hotspot, CursorMode cursorMode) { INTERNAL_CALL_SetCursor(texture, ref hotspot, cursorMode); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetCursor(Texture2D texture, ref Vector2 hotspot, CursorMode cursorMode);
        public static extern bool visible { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern CursorLockMode lockState { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
