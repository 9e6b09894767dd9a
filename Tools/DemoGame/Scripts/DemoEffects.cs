using System;
using System.Globalization;
using QorvaEngine;

// The effects test game (DemoEffectsSettings.h). The driver, on the main camera: gives the trail
// its time (0.75 s) and width (0.1) through the TrailRenderer API as it wakes, logging what the
// scene stored and what the trail then reports; holds the trail's object at its start until frame
// 5, then moves it along +x at 0.75 units a second of game time; clears the trail at frame 50;
// keeps the lens flare's object inactive until frame 61, when it turns the trail, the projector,
// the receiver and the proxy volume's quad off and the camera perspective (60 degrees); takes a
// shot at frames 15, 45, 60 and 64 ("-effects-shots <prefix>" names them <prefix>0.png ..
// <prefix>3.png) and logs each shot's frame, time and the trail object's x; quits the frame after.
public class DemoEffectsDriver : MonoBehaviour
{
    const int kMoveFrame = 5;
    const float kSpeed = 0.75f;
    const int kFlareOnFrame = 61;
    const int kClearFrame = 50;
    const float kTrailTime = 0.75f;
    const float kTrailWidth = 0.1f;
    static readonly int[] kShotFrames = { 15, 45, 60, 64 };
    int m_Frame;
    int m_Shot;
    float m_MoveTime;
    float m_StartX;
    string m_Prefix;
    Transform m_Trail;
    TrailRenderer m_TrailRenderer;
    GameObject m_Flare;

    void Awake()
    {
        string[] args = Environment.GetCommandLineArgs();
        int at = Array.IndexOf(args, "-effects-shots");
        m_Prefix = at >= 0 && at + 1 < args.Length ? args[at + 1] : null;
        m_Trail = GameObject.Find("Trail").transform;
        m_StartX = m_Trail.position.x;
        m_TrailRenderer = m_Trail.GetComponent<TrailRenderer>();
        Debug.Log("DemoEffectsDriver: trail stored time " + Text(m_TrailRenderer.time) + " widths " + Text(m_TrailRenderer.startWidth) + " " +
                  Text(m_TrailRenderer.endWidth) + " autodestruct " + m_TrailRenderer.autodestruct);
        m_TrailRenderer.time = kTrailTime;
        m_TrailRenderer.startWidth = kTrailWidth;
        m_TrailRenderer.endWidth = kTrailWidth;
        m_TrailRenderer.autodestruct = false;
        Debug.Log("DemoEffectsDriver: trail set time " + Text(m_TrailRenderer.time) + " widths " + Text(m_TrailRenderer.startWidth) + " " +
                  Text(m_TrailRenderer.endWidth) + " autodestruct " + m_TrailRenderer.autodestruct);
        m_Flare = GameObject.Find("Lens Flare");
        m_Flare.SetActive(false);
        LogShaderLookups();
    }

    // Each loaded shader of the game's own ("Demo/Effects...") looked up by its name, as scripts
    // that make materials in code find theirs; then a name the game does not ship.
    static void LogShaderLookups()
    {
        foreach (Shader shader in Resources.FindObjectsOfTypeAll<Shader>())
        {
            if (!shader.name.StartsWith("Demo/Effects", StringComparison.Ordinal))
                continue;
            Shader found = Shader.Find(shader.name);
            Debug.Log("DemoEffectsDriver: shader " + shader.name + " found " + (found == null ? "none" : found == shader ? "itself" : "another"));
        }
        Debug.Log("DemoEffectsDriver: shader Demo/EffectsMissing found " + (Shader.Find("Demo/EffectsMissing") == null ? "none" : "one"));
    }

    static string Text(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

    void Update()
    {
        ++m_Frame;
        if (m_Frame == kMoveFrame)
        {
            m_MoveTime = Time.time;
            Debug.Log("DemoEffectsDriver: moving from frame " + m_Frame + " time " + Text(m_MoveTime));
        }
        if (m_Frame >= kMoveFrame)
        {
            Vector3 p = m_Trail.position;
            m_Trail.position = new Vector3(m_StartX + kSpeed * (Time.time - m_MoveTime), p.y, p.z);
        }
        if (m_Frame == kClearFrame)
        {
            m_TrailRenderer.Clear();
            Debug.Log("DemoEffectsDriver: trail cleared at frame " + m_Frame + " time " + Text(Time.time));
        }
        if (m_Frame == kFlareOnFrame)
        {
            foreach (string name in new[] { "Trail", "Projector", "Receiver", "Proxy Volume Quad" })
                GameObject.Find(name).SetActive(false);
            // A trail whose object is gone: its calls raise the null-reference error, not a crash.
            GameObject gone = new GameObject("Gone Trail");
            TrailRenderer goneTrail = gone.AddComponent<TrailRenderer>();
            DestroyImmediate(gone);
            try
            {
                goneTrail.time = 1.0f;
                Debug.Log("DemoEffectsDriver: a destroyed trail took a time");
            }
            catch (NullReferenceException)
            {
                Debug.Log("DemoEffectsDriver: a destroyed trail's time raised the null-reference error");
            }
            Camera view = GetComponent<Camera>();
            view.orthographic = false;
            view.fieldOfView = 60.0f;
            m_Flare.SetActive(true);
            Debug.Log("DemoEffectsDriver: lens flare on at frame " + m_Frame + ", camera field of view " + Text(view.fieldOfView));
        }
        if (m_Shot < kShotFrames.Length && m_Frame == kShotFrames[m_Shot])
        {
            if (m_Prefix != null)
                Application.CaptureScreenshot(m_Prefix + m_Shot + ".png");
            Debug.Log("DemoEffectsDriver: shot " + m_Shot + " frame " + m_Frame + " time " + Text(Time.time) + " x " + Text(m_Trail.position.x));
            ++m_Shot;
        }
        else if (m_Shot == kShotFrames.Length)
            Application.Quit();
    }
}
