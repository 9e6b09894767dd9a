using System;

namespace QorvaEngine.VR
{
    // The tracked nodes scripts read: the eyes, the point between them and the head.
    public enum VRNode
    {
        LeftEye = 0,
        RightEye = 1,
        CenterEye = 2,
        Head = 3
    }

    // The VR settings of the loaded device.
    public static partial class VRSettings
    {
        // The share of the eye textures the eyes render into (the device keeps it within 0 to 1).
        public static float renderViewportScale
        {
            get { return renderViewportScaleInternal; }
            set { renderViewportScaleInternal = value; }
        }

        public static void LoadDeviceByName(string deviceName)
        {
            LoadDeviceByName(new string[] { deviceName });
        }
    }

    public static partial class VRDevice
    {
        // The runtime's own top-level object (IntPtr.Zero without an active device).
        public static IntPtr GetNativePtr()
        {
            IntPtr value;
            INTERNAL_CALL_GetNativePtr(out value);
            return value;
        }
    }

    public static partial class InputTracking
    {
        public static Vector3 GetLocalPosition(VRNode node)
        {
            Vector3 value;
            INTERNAL_CALL_GetLocalPosition(node, out value);
            return value;
        }

        public static Quaternion GetLocalRotation(VRNode node)
        {
            Quaternion value;
            INTERNAL_CALL_GetLocalRotation(node, out value);
            return value;
        }
    }
}
