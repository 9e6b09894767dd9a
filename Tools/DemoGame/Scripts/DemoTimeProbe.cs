using System;
using System.Globalization;
using QorvaEngine;
using QorvaEngine.SceneManagement;

// Game time across level loads: DemoMover makes it with "-time-across-loads" on an object that
// outlives the loads ("Demo Time Probe"), which after four frames of a level loads the first scene
// again, three times, and puts a second probe into each new level. Both log Time.time and
// Time.timeSinceLevelLoad from Awake, Start, every FixedUpdate and Update. "-time-probe-step S"
// sets the fixed timestep to S seconds when the persistent probe wakes, and "-time-probe-frames N"
// makes a level last N frames instead of four.
public class DemoTimeProbe : MonoBehaviour
{
    const string kPersistentName = "Demo Time Probe";
    const int kLoads = 3;
    static int s_FramesPerLevel = 4;
    static bool s_Made;
    static int s_Level;
    int m_Updates;
    int m_Level;  // the level a probe in a level belongs to

    public static void MakeOnce()
    {
        if (s_Made)
            return;
        s_Made = true;
        GameObject holder = new GameObject(kPersistentName);
        DontDestroyOnLoad(holder);
        holder.AddComponent<DemoTimeProbe>();
    }

    bool Persistent { get { return name == kPersistentName; } }

    static string R(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    void Log(string stage)
    {
        Debug.Log("DemoTimeProbe: " + (Persistent ? "persistent" : "scene") + " level " + (Persistent ? s_Level : m_Level) + " frame " + Time.frameCount + " " + stage +
                  " time " + R(Time.time) + " since load " + R(Time.timeSinceLevelLoad));
    }

    static string Value(string name)
    {
        string[] args = Environment.GetCommandLineArgs();
        int at = Array.IndexOf(args, name);
        return at >= 0 && at + 1 < args.Length ? args[at + 1] : null;
    }

    void Awake()
    {
        m_Level = s_Level;
        if (Persistent)
        {
            float step;
            if (float.TryParse(Value("-time-probe-step"), NumberStyles.Float, CultureInfo.InvariantCulture, out step))
                Time.fixedDeltaTime = step;
            int frames;
            if (int.TryParse(Value("-time-probe-frames"), NumberStyles.Integer, CultureInfo.InvariantCulture, out frames) && frames > 0)
                s_FramesPerLevel = frames;
        }
        Log("Awake");
    }
    void Start() { Log("Start"); }
    void FixedUpdate() { Log("FixedUpdate"); }

    void OnLevelWasLoaded(int level)
    {
        if (Persistent)
            new GameObject("Demo Time Probe In The Level").AddComponent<DemoTimeProbe>();
    }

    void Update()
    {
        Log("Update");
        if (Persistent && ++m_Updates % s_FramesPerLevel == 0 && s_Level < kLoads)
        {
            ++s_Level;
            Debug.Log("DemoTimeProbe: loading the first scene again");
            SceneManager.LoadScene(0);
        }
    }
}
