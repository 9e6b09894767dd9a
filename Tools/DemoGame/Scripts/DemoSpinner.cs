using System;
using System.Globalization;
using QorvaEngine;

// On the demo's cube: turns its object about its own y axis by degreesPerSecond × Time.deltaTime
// every frame, so it follows the game's clock: fixed by "-capture-framerate R" (DemoFrameClock),
// else real time. With "-frames N -screenshot <path>" and no clock fixed on the command line it
// gives the clock its own fixed frame rate (captureFramerate) from the scene load on, so every
// frame advances the clock by the same step and frame N shows a known angle, and it captures the
// screen at the end of frame N.
// "-spin-frames N" does the same without "-frames" (the game keeps running) and stops the turning
// after frame N, so a window keeps showing that frame's picture.
public class DemoSpinner : MonoBehaviour
{
    public float degreesPerSecond;
    public int captureFramerate;
    // The frame after which the turning stops ("-spin-frames N"), 0 when it goes on; the demo's
    // other turning script follows it.
    public static int LastTurningFrame;

    int m_Frame;
    int m_ShotFrame;
    string m_ShotPath;
    int m_ShotSuperSize;
    float m_Angle;
    bool m_StopAfterShot;

    static string ValueAfter(string[] args, string option)
    {
        int at = Array.IndexOf(args, option);
        return at >= 0 && at + 1 < args.Length ? args[at + 1] : null;
    }

    // Before the first frame's clock step, so the first frame already takes the fixed step.
    void Awake()
    {
        string[] args = Environment.GetCommandLineArgs();
        int frames;
        m_StopAfterShot = ValueAfter(args, "-spin-frames") != null;
        string path = ValueAfter(args, "-screenshot");
        if (path == null ||
            !int.TryParse(ValueAfter(args, m_StopAfterShot ? "-spin-frames" : "-frames") ?? "", NumberStyles.Integer,
                          CultureInfo.InvariantCulture, out frames) ||
            frames <= 0)
            return;
        // A clock the command line fixed already stays as it is.
        if (DemoFrameClock.CommandLineRate <= 0)
            Time.captureFramerate = captureFramerate;
        m_ShotFrame = frames;
        if (m_StopAfterShot)
            LastTurningFrame = frames;
        m_ShotPath = path;
        int superSize;
        if (int.TryParse(ValueAfter(args, "-screenshot-supersize") ?? "", NumberStyles.Integer, CultureInfo.InvariantCulture,
                         out superSize))
            m_ShotSuperSize = superSize;
    }

    void Update()
    {
        if (m_StopAfterShot && m_Frame >= m_ShotFrame)
            return;
        float step = degreesPerSecond * Time.deltaTime;
        transform.Rotate(0f, step, 0f);
        m_Angle += step;
        ++m_Frame;
        if (m_ShotPath != null && m_Frame == m_ShotFrame)
        {
            Application.CaptureScreenshot(m_ShotPath, m_ShotSuperSize);
            Debug.Log("DemoSpinner: screenshot of frame " + m_Frame + " (turned " +
                      m_Angle.ToString("0.###", CultureInfo.InvariantCulture) + " degrees, " + Time.captureFramerate +
                      " frames a second) to " + m_ShotPath);
        }
    }
}
