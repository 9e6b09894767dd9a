using System;
using System.Globalization;
using System.Text;
using QorvaEngine;
using QorvaEngine.VR;

// Checks of the VR bindings; one answer a line. The test makes a device of its own (tracked eyes at
// x -0.032 and 0.032, a native pointer, a refresh rate) or none.
public static partial class BindingChecks
{
    static string VF(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    static string Node(VRNode node)
    {
        Vector3 p = InputTracking.GetLocalPosition(node);
        Quaternion r = InputTracking.GetLocalRotation(node);
        return VF(p.x) + "," + VF(p.y) + "," + VF(p.z) + " " + VF(r.x) + "," + VF(r.y) + "," + VF(r.z) + "," + VF(r.w);
    }

    static string VRState()
    {
        var sb = new StringBuilder();
        sb.Append("settings ").Append(VRSettings.enabled).Append(' ').Append(VRSettings.showDeviceView).Append(' ')
          .Append(VF(VRSettings.renderScale)).Append(' ').Append(VRSettings.eyeTextureWidth).Append('x').Append(VRSettings.eyeTextureHeight)
          .Append(' ').Append(VF(VRSettings.renderViewportScale)).Append(" [").Append(VRSettings.loadedDeviceName).Append("]\n");
        sb.Append("device ").Append(VRDevice.isPresent).Append(" [").Append(VRDevice.family).Append("] [").Append(VRDevice.model)
          .Append("] ").Append(VF(VRDevice.refreshRate)).Append(' ').Append(VRDevice.GetNativePtr() != IntPtr.Zero)
          .Append(' ').Append(VF(VRStats.gpuTimeLastFrame)).Append('\n');
        sb.Append("nodes ").Append(Node(VRNode.LeftEye)).Append(" | ").Append(Node(VRNode.RightEye)).Append(" | ")
          .Append(Node(VRNode.CenterEye)).Append(" | ").Append(Node(VRNode.Head)).Append(" | ").Append(Node((VRNode)7)).Append('\n');
        return sb.ToString();
    }

    public static string VRBindings()
    {
        var sb = new StringBuilder();
        sb.Append(VRState());
        VRSettings.renderScale = 1.5f;
        VRSettings.showDeviceView = false;
        VRSettings.renderViewportScale = 0.5f;
        InputTracking.Recenter();
        sb.Append("set ").Append(VF(VRSettings.renderScale)).Append(' ').Append(VRSettings.showDeviceView).Append(' ')
          .Append(VF(VRSettings.renderViewportScale)).Append('\n');
        VRSettings.enabled = false;
        sb.Append("disabled ").Append(VRSettings.enabled).Append('\n');
        VRSettings.enabled = true;
        sb.Append("supported ").Append(string.Join(",", VRSettings.supportedDevices)).Append('\n');
        return sb.ToString();
    }

    public static string VRLoadNone()
    {
        VRSettings.LoadDeviceByName(new string[] { "None" });
        return "loading";
    }

    public static string VRLoadPair()
    {
        VRSettings.LoadDeviceByName(new string[] { "OpenVR", "Oculus" });
        return "loading";
    }

    public static string VRAfterLoad() { return VRState(); }
}
