using System;
using System.Globalization;
using QorvaEngine;

// The two switches every test game takes, whatever its scene holds:
//   "-frames N"             quits the game after N frames (asked again every later frame, so a
//                           script that cancels a quit only delays it);
//   "-capture-framerate R"  gives the game's clock a fixed frame rate (Time.captureFramerate) from
//                           the first scene on, so each frame advances time by 1/R and the fixed
//                           steps follow from the frame count alone.
// DemoMover's method that runs before the first scene loads installs it (the runtime-initialize
// manager of every test game lists that method), on an object that outlives scene loads.
public class DemoFrameClock : MonoBehaviour
{
    int m_Frame;
    int m_FrameLimit;
    static bool s_Installed;

    // The frame rate "-capture-framerate" fixed the clock at; 0 when it fixed none.
    public static int CommandLineRate { get; private set; }

    public static void Install()
    {
        if (s_Installed)
            return;
        s_Installed = true;
        string[] args = Environment.GetCommandLineArgs();
        int rate = PositiveValue(args, "-capture-framerate");
        if (rate > 0)
        {
            Time.captureFramerate = rate;
            CommandLineRate = rate;
            Debug.Log("DemoFrameClock: capture frame rate " + rate);
        }
        int frames = PositiveValue(args, "-frames");
        if (frames <= 0)
            return;
        GameObject holder = new GameObject("Demo Frame Clock");
        DontDestroyOnLoad(holder);
        holder.AddComponent<DemoFrameClock>().m_FrameLimit = frames;
    }

    // The whole number after the switch; 0 when the switch is absent. A value that is not a whole
    // number above 0 is refused with an error in the log.
    static int PositiveValue(string[] args, string name)
    {
        int at = Array.IndexOf(args, name);
        if (at < 0)
            return 0;
        int value;
        if (at + 1 < args.Length &&
            int.TryParse(args[at + 1], NumberStyles.Integer, CultureInfo.InvariantCulture, out value) && value > 0)
            return value;
        Debug.LogError("DemoFrameClock: " + name + " needs a whole number above 0; ignored");
        return 0;
    }

    // After every script's Update of the frame, so the games' own last-frame work still runs.
    void LateUpdate()
    {
        ++m_Frame;
        if (m_Frame < m_FrameLimit)
            return;
        if (m_Frame == m_FrameLimit)
            Debug.Log("DemoFrameClock: quitting after " + m_Frame + " frames");
        Application.Quit();
    }
}
