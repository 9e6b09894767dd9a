using System;
using QorvaEngine;

// Moves its game object a little each frame and quits after a number of frames: "-frames N" on
// the command line; without it the demo runs until its window is closed, or for a few seconds in
// batch mode.
public class DemoMover : MonoBehaviour
{
    const double kBatchModeSeconds = 3.0;

    int m_Frame;
    int m_FrameLimit;
    DateTime m_StartTime;

    void Awake()
    {
        Debug.Log("DemoMover: Awake");
    }

    void Start()
    {
        m_FrameLimit = FramesFromCommandLine();
        m_StartTime = DateTime.UtcNow;
        Debug.Log("DemoMover: Start at " + transform.position + (m_FrameLimit > 0 ? ", quitting after " + m_FrameLimit + " frames" : ""));
    }

    void Update()
    {
        ++m_Frame;
        transform.position = transform.position + Vector3.right * 0.5f;
        // Every frame of the first ten, then one in a thousand: a batch run makes many thousands.
        if (m_Frame <= 10 || m_Frame % 1000 == 0)
            Debug.Log("DemoMover: Update " + m_Frame + " at " + transform.position);
        bool done = m_FrameLimit > 0 ? m_Frame >= m_FrameLimit
                                     : Application.isBatchmode && (DateTime.UtcNow - m_StartTime).TotalSeconds >= kBatchModeSeconds;
        if (done)
        {
            Debug.Log("DemoMover: quitting after " + m_Frame + " frames");
            Application.Quit();
        }
    }

    static int FramesFromCommandLine()
    {
        string[] args = Environment.GetCommandLineArgs();
        for (int i = 0; i + 1 < args.Length; ++i)
        {
            int frames;
            if (args[i] == "-frames" && int.TryParse(args[i + 1], out frames) && frames > 0)
                return frames;
        }
        return 0;
    }
}
