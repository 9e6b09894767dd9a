using System;
using System.Globalization;
using System.Text;
using QorvaEngine;
using QorvaEngine.SceneManagement;

// Drives the lightmap test game from its first scene (and survives that scene's unload): it shoots
// the first scene alone (frame 3), loads the second scene additively (frame 4), shoots both (frame
// 8), unloads the first (frame 9), then asks for the environment's lighting again, logs the ambient
// probe and shoots the second scene alone (frame 13), and quits (frame 16). Before all that (frame 2)
// it logs the probe of a six-sided skybox and puts the scene's own sky back. "-lightmap-shots
// <prefix>" names the shots <prefix>0.png, <prefix>1.png and <prefix>2.png.
public class DemoLightmapScenes : MonoBehaviour
{
    public Material sixSidedSky;
    int m_Frame;
    string m_Prefix;

    void Awake()
    {
        DontDestroyOnLoad(gameObject);
        string[] args = Environment.GetCommandLineArgs();
        int at = Array.IndexOf(args, "-lightmap-shots");
        m_Prefix = at >= 0 && at + 1 < args.Length ? args[at + 1] : null;
    }

    void Shoot(int shot)
    {
        if (m_Prefix != null)
            Application.CaptureScreenshot(m_Prefix + shot + ".png");
        Debug.Log("DemoLightmapScenes: shot " + shot + " with " + LightmapSettings.lightmaps.Length + " lightmaps");
    }

    static void LogProbe(string what)
    {
        QorvaEngine.Rendering.SphericalHarmonicsL2 p = RenderSettings.ambientProbe;
        float[] c = {p.shr0, p.shr1, p.shr2, p.shr3, p.shr4, p.shr5, p.shr6, p.shr7, p.shr8,
                     p.shg0, p.shg1, p.shg2, p.shg3, p.shg4, p.shg5, p.shg6, p.shg7, p.shg8,
                     p.shb0, p.shb1, p.shb2, p.shb3, p.shb4, p.shb5, p.shb6, p.shb7, p.shb8};
        StringBuilder text = new StringBuilder("DemoLightmapScenes: ").Append(what);
        foreach (float v in c)
            text.Append(' ').Append(v.ToString("R", CultureInfo.InvariantCulture));
        Debug.Log(text.ToString());
    }

    void Update()
    {
        ++m_Frame;
        switch (m_Frame)
        {
            case 2:
                {
                    // The first scene's objects go with its unload: the six-sided sky is measured
                    // now, and the scene's own sky and probe are restored.
                    Material own = RenderSettings.skybox;
                    RenderSettings.skybox = sixSidedSky;
                    DynamicGI.UpdateEnvironment();
                    LogProbe("six-sided sky probe");
                    RenderSettings.skybox = own;
                    DynamicGI.UpdateEnvironment();
                    break;
                }
            case 3: Shoot(0); break;
            case 4: SceneManager.LoadScene(1, LoadSceneMode.Additive); break;
            case 8: Shoot(1); break;
            case 9: SceneManager.UnloadScene(0); break;
            case 13:
                DynamicGI.UpdateEnvironment();
                LogProbe("ambient probe");
                Shoot(2);
                break;
            case 16: Application.Quit(); break;
        }
    }
}
