using System;
using QorvaEngine;
using QorvaEngineInternal;

// Drives the real-time GI test game: synchronous mode on (so each frame's lighting is solved before
// it is drawn), a shot at frame 3, the light recoloured at frame 4, a shot at frame 6, the GI debug
// view's cycle mode at frame 8, a shot at frame 10, quit at frame 12. "-gi-shots <prefix>" names the
// shots <prefix>0.png to <prefix>2.png.
public class DemoGIRealtime : MonoBehaviour
{
    public Light giLight;
    int m_Frame;
    string m_Prefix;

    void Awake()
    {
        string[] args = Environment.GetCommandLineArgs();
        int at = Array.IndexOf(args, "-gi-shots");
        m_Prefix = at >= 0 && at + 1 < args.Length ? args[at + 1] : null;
        DynamicGI.synchronousMode = true;
        Debug.Log("DemoGIRealtime: synchronous mode " + DynamicGI.synchronousMode);
    }

    void Shoot(int shot)
    {
        if (m_Prefix != null)
            Application.CaptureScreenshot(m_Prefix + shot + ".png");
        Debug.Log("DemoGIRealtime: shot " + shot + " at frame " + m_Frame);
    }

    void Update()
    {
        ++m_Frame;
        switch (m_Frame)
        {
            case 3: Shoot(0); break;
            case 4:
                giLight.color = new Color(1.0f, 0.25f, 0.125f, 1.0f);
                Debug.Log("DemoGIRealtime: light recoloured at frame " + m_Frame);
                break;
            case 6: Shoot(1); break;
            case 8:
                GIDebugVisualisation.PlayCycleMode();
                Debug.Log("DemoGIRealtime: debug cycle mode " + GIDebugVisualisation.cycleMode + " at frame " + m_Frame);
                break;
            case 10: Shoot(2); break;
            case 12: Application.Quit(); break;
        }
    }
}
