using System;
using QorvaEngine;

// The deferred test game's driver (DemoDeferredSettings.h): shoots the frame (frame 2), then quits.
// "-deferred-shots <prefix>" names the shot <prefix>0.png.
public class DemoDeferredDriver : MonoBehaviour
{
    int m_Frame;
    string m_Prefix;

    void Awake()
    {
        string[] args = Environment.GetCommandLineArgs();
        int at = Array.IndexOf(args, "-deferred-shots");
        m_Prefix = at >= 0 && at + 1 < args.Length ? args[at + 1] : null;
    }

    void Update()
    {
        ++m_Frame;
        if (m_Frame == 2)
        {
            if (m_Prefix != null)
                Application.CaptureScreenshot(m_Prefix + "0.png");
            Debug.Log("DemoDeferredDriver: shot 0");
        }
        else if (m_Frame == 3)
            Application.Quit();
    }
}
