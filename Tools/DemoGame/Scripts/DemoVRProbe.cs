using QorvaEngine;
using QorvaEngine.VR;

// Rides on the VR test game's probe object: at start it logs the loaded device, its model and eye
// texture size; every frame the eye nodes' positions and rotations as the VR scripting classes read
// them (round-trip digits, so that a test can compare them with the runtime's poses).
public class DemoVRProbe : MonoBehaviour
{
    static string Text(Vector3 v)
    {
        return v.x.ToString("R") + " " + v.y.ToString("R") + " " + v.z.ToString("R");
    }

    static string Text(Quaternion q)
    {
        return q.x.ToString("R") + " " + q.y.ToString("R") + " " + q.z.ToString("R") + " " + q.w.ToString("R");
    }

    void Start()
    {
        Debug.Log("DemoVRProbe: device '" + VRSettings.loadedDeviceName + "' model '" + VRDevice.model + "' present " + VRDevice.isPresent +
                  " enabled " + VRSettings.enabled + " eyes " + VRSettings.eyeTextureWidth + "x" + VRSettings.eyeTextureHeight);
    }

    void Update()
    {
        Debug.Log("DemoVRProbe: frame " + Time.frameCount + " left " + Text(InputTracking.GetLocalPosition(VRNode.LeftEye)) + " right " +
                  Text(InputTracking.GetLocalPosition(VRNode.RightEye)) + " rotation " + Text(InputTracking.GetLocalRotation(VRNode.LeftEye)));
    }
}
