using System;
using System.Globalization;
using QorvaEngine;

// On the Animator test game's "Mover": with "-frames N" the game's clock takes fixed steps of a
// thirtieth of a second (Time.captureFramerate 30) from the scene load on. It logs every
// OnAnimatorMove the Animator sends (the frame and its time step), and after every frame's
// animation the frame, its time step and the local pose of the child "Cube" that the Animator moves; with "-animator-shots <prefix>" it captures the screen at the end of frames 15
// and 60 into <prefix>15.png and <prefix>60.png. It quits after frame N.
public class DemoAnimatorProbe : MonoBehaviour
{
    Transform m_Cube;
    int m_Frames;
    int m_Frame;
    string m_ShotPrefix;

    static string R(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    static string ValueAfter(string[] args, string option)
    {
        int at = Array.IndexOf(args, option);
        return at >= 0 && at + 1 < args.Length ? args[at + 1] : null;
    }

    void Awake()
    {
        string[] args = Environment.GetCommandLineArgs();
        if (!int.TryParse(ValueAfter(args, "-frames") ?? "", NumberStyles.Integer, CultureInfo.InvariantCulture, out m_Frames))
            m_Frames = 0;
        if (m_Frames > 0)
            Time.captureFramerate = 30;
        m_ShotPrefix = ValueAfter(args, "-animator-shots");
        m_Cube = transform.Find("Cube");
        Debug.Log("DemoAnimatorProbe: awake at frame " + Time.frameCount + " time " + R(Time.time) + " dt " + R(Time.deltaTime));
    }

    void Update()
    {
        ++m_Frame;
        if (m_ShotPrefix != null && (m_Frame == 15 || m_Frame == 60))
            Application.CaptureScreenshot(m_ShotPrefix + m_Frame + ".png");
    }

    // Sent by the Animator after each of its evaluations (it replaces the built-in root motion, of
    // which this Animator has none): the frame and the time step the evaluation took.
    void OnAnimatorMove()
    {
        Debug.Log("DemoAnimatorProbe: move at frame " + Time.frameCount + " dt " + R(Time.deltaTime));
    }

    // The Idle clip's animation event.
    void OnMoverStep(float value)
    {
        Debug.Log("DemoAnimatorProbe: event OnMoverStep " + R(value) + " at frame " + Time.frameCount);
    }

    void LateUpdate()
    {
        Vector3 p = m_Cube.localPosition;
        Quaternion q = m_Cube.localRotation;
        Debug.Log("DemoAnimatorProbe: frame " + m_Frame + " count " + Time.frameCount + " time " + R(Time.time) + " dt " + R(Time.deltaTime) + " position " + R(p.x) + " " + R(p.y) + " " + R(p.z) +
                  " rotation " + R(q.x) + " " + R(q.y) + " " + R(q.z) + " " + R(q.w));
        if (m_Frames > 0 && m_Frame >= m_Frames)
            Application.Quit();
    }
}
