using System;
using System.Globalization;
using QorvaEngine;
using QorvaEngine.VR;

// Rides on the VR test game's probe object: at start it logs the loaded device, its model and eye
// texture size; every frame the eye nodes' positions and rotations as the VR scripting classes read
// them (round-trip digits, so that a test can compare them with the runtime's poses).
// "-vr-end-stereo-at N off|none" ends stereo in frame N's Update: "off" turns VR off
// (VRSettings.enabled = false), "none" sets the main camera's target eye to None. It also adds a
// camera whose aspect the script sets to 2 (it draws nothing: no layer, no clear) and logs both
// cameras' aspects from frame N - 1 on.
// "-vr-readback-at N" reads 8 x 8 screen pixels back in frame N's Update and logs how long the
// call waited and the mean frame time of the 100 frames before (real time, milliseconds).
public class DemoVRProbe : MonoBehaviour
{
    const int kTimedFrames = 100;

    int m_EndStereoFrame;
    string m_EndStereoMode;
    Camera m_Main, m_ScriptedAspect;
    int m_ReadBackFrame;
    DateTime m_TimedFramesStart;

    static string Text(Vector3 v)
    {
        return v.x.ToString("R") + " " + v.y.ToString("R") + " " + v.z.ToString("R");
    }

    static string Text(Quaternion q)
    {
        return q.x.ToString("R") + " " + q.y.ToString("R") + " " + q.z.ToString("R") + " " + q.w.ToString("R");
    }

    static string Text(float value)
    {
        return value.ToString("0.0000", CultureInfo.InvariantCulture);
    }

    static string ValueAfter(string option)
    {
        string[] args = Environment.GetCommandLineArgs();
        int at = Array.IndexOf(args, option);
        return at >= 0 && at + 1 < args.Length ? args[at + 1] : null;
    }

    static int FrameAfter(string option)
    {
        int frame;
        return int.TryParse(ValueAfter(option) ?? "", NumberStyles.Integer, CultureInfo.InvariantCulture, out frame) && frame > 0 ? frame : 0;
    }

    void Start()
    {
        Debug.Log("DemoVRProbe: device '" + VRSettings.loadedDeviceName + "' model '" + VRDevice.model + "' present " + VRDevice.isPresent +
                  " enabled " + VRSettings.enabled + " eyes " + VRSettings.eyeTextureWidth + "x" + VRSettings.eyeTextureHeight);
        m_EndStereoFrame = FrameAfter("-vr-end-stereo-at");
        if (m_EndStereoFrame > 0)
        {
            string[] args = Environment.GetCommandLineArgs();
            int at = Array.IndexOf(args, "-vr-end-stereo-at");
            m_EndStereoMode = at + 2 < args.Length ? args[at + 2] : "off";
            m_Main = GameObject.Find("Main Camera").GetComponent<Camera>();
            var holder = new GameObject("Scripted Aspect Camera");
            m_ScriptedAspect = holder.AddComponent<Camera>();
            m_ScriptedAspect.cullingMask = 0;
            m_ScriptedAspect.clearFlags = CameraClearFlags.Nothing;
            m_ScriptedAspect.depth = -100f;
            m_ScriptedAspect.aspect = 2f;
        }
        m_ReadBackFrame = FrameAfter("-vr-readback-at");
    }

    void Update()
    {
        Debug.Log("DemoVRProbe: frame " + Time.frameCount + " left " + Text(InputTracking.GetLocalPosition(VRNode.LeftEye)) + " right " +
                  Text(InputTracking.GetLocalPosition(VRNode.RightEye)) + " rotation " + Text(InputTracking.GetLocalRotation(VRNode.LeftEye)));
        if (m_EndStereoFrame > 0)
            EndStereo();
        if (m_ReadBackFrame > 0)
            ReadBack();
    }

    void EndStereo()
    {
        int frame = Time.frameCount;
        if (frame == m_EndStereoFrame)
        {
            if (m_EndStereoMode == "none")
                m_Main.stereoTargetEye = StereoTargetEyeMask.None;
            else
                VRSettings.enabled = false;
            Debug.Log("DemoVRProbe: stereo ended at frame " + frame + " (" + m_EndStereoMode + ")");
        }
        if (frame >= m_EndStereoFrame - 1)
            Debug.Log("DemoVRProbe: aspects at frame " + frame + " main " + Text(m_Main.aspect) + " scripted " +
                      Text(m_ScriptedAspect.aspect) + " stereo " + m_Main.stereoEnabled);
    }

    void ReadBack()
    {
        int frame = Time.frameCount;
        if (frame == m_ReadBackFrame - kTimedFrames)
            m_TimedFramesStart = DateTime.UtcNow;
        if (frame != m_ReadBackFrame)
            return;
        var texture = new Texture2D(8, 8, TextureFormat.RGB24, false);
        DateTime start = DateTime.UtcNow;
        double frameMs = frame > kTimedFrames ? (start - m_TimedFramesStart).TotalMilliseconds / kTimedFrames : 0.0;
        texture.ReadPixels(new Rect(0, 0, 8, 8), 0, 0, false);
        double waitedMs = (DateTime.UtcNow - start).TotalMilliseconds;
        Destroy(texture);
        Debug.Log("DemoVRProbe: read-back at frame " + frame + " waited " +
                  waitedMs.ToString("0.000", CultureInfo.InvariantCulture) + " ms, frame " +
                  frameMs.ToString("0.000", CultureInfo.InvariantCulture) + " ms");
    }
}
