using System;
using QorvaEngine;

// The camera test game (DemoCameraSettings.h). The driver, on the main camera: the thermal camera
// draws into a render texture of its own with its own replacement shader ("Demo/CameraThermal" for
// the "RenderType" tag), the screen quad shows that texture; then the shots: the billboard against
// the view direction (frame 2), towards the camera position (frame 4), the camera moved along x
// (frame 6), against the view direction again (frame 8); quit at frame 9. The spot light gets a
// command buffer before its shadow map that sets the tint its lit quad's additive pass multiplies by.
// "-camera-shots <prefix>" names the shots <prefix>0.png to <prefix>3.png. In the linear colour
// space (the "--cameras-linear" game) frame 2 also logs two pixels of the thermal picture.
public class DemoCameraDriver : MonoBehaviour
{
    public Shader replacement;
    int m_Frame;
    string m_Prefix;
    RenderTexture m_Thermal;
    QorvaEngine.Rendering.CommandBuffer m_SpotTint;

    void Awake()
    {
        string[] args = Environment.GetCommandLineArgs();
        int at = Array.IndexOf(args, "-camera-shots");
        m_Prefix = at >= 0 && at + 1 < args.Length ? args[at + 1] : null;
        QualitySettings.billboardsFaceCameraPosition = false;

        Camera thermal = GameObject.Find("Thermal Camera").GetComponent<Camera>();
        m_Thermal = new RenderTexture(160, 120, 24);
        thermal.targetTexture = m_Thermal;
        thermal.SetReplacementShader(replacement, "RenderType");
        GameObject.Find("Screen Quad").GetComponent<Renderer>().sharedMaterial.mainTexture = m_Thermal;
        Light spot = GameObject.Find("Spot Light").GetComponent<Light>();
        m_SpotTint = new QorvaEngine.Rendering.CommandBuffer();
        m_SpotTint.name = "Spot tint";
        m_SpotTint.SetGlobalColor("_DemoSpotTint", new Color(0.5f, 1.0f, 0.75f, 1.0f));
        spot.AddCommandBuffer(QorvaEngine.Rendering.LightEvent.BeforeShadowMap, m_SpotTint);
        Debug.Log("DemoCameraDriver: spot light " + spot.type + " with " + spot.commandBufferCount + " command buffer, shadows " + spot.shadows);
        Debug.Log("DemoCameraDriver: thermal camera into " + m_Thermal.width + "x" + m_Thermal.height + " with " +
                  (replacement != null ? replacement.name : "no shader"));
    }

    void OnDestroy()
    {
        if (m_SpotTint != null)
            m_SpotTint.Release();
    }

    void Shoot(int shot)
    {
        if (m_Prefix != null)
            Application.CaptureScreenshot(m_Prefix + shot + ".png");
        Debug.Log("DemoCameraDriver: shot " + shot + " at x " + transform.position.x + (QualitySettings.billboardsFaceCameraPosition ?
                  ", billboards face the camera position" : ", billboards face the view direction"));
    }

    // The linear variant: the thermal picture's pixel under its GUI texture, one of its clear colour and
    // one of the first opaque quad, as stored (sRGB-encoded where the sRGB write was on).
    void LogLinearPixels()
    {
        RenderTexture previous = RenderTexture.active;
        RenderTexture.active = m_Thermal;
        var read = new Texture2D(m_Thermal.width, m_Thermal.height, TextureFormat.ARGB32, false);
        read.ReadPixels(new Rect(0, 0, m_Thermal.width, m_Thermal.height), 0, 0);
        read.Apply();
        Color32[] pixels = read.GetPixels32();
        RenderTexture.active = previous;
        DestroyImmediate(read);
        // kLinearGUIProbe, kLinearClearProbe and kLinearQuadProbe (DemoCameraSettings.h).
        Color32 gui = pixels[45 * m_Thermal.width + 40], clear = pixels[115 * m_Thermal.width + 155], quad = pixels[25 * m_Thermal.width + 15];
        Debug.Log("DemoCameraDriver: linear thermal sRGB " + m_Thermal.sRGB + ", GUI pixel " + gui.r + " " + gui.g + " " + gui.b +
                  ", clear pixel " + clear.r + " " + clear.g + " " + clear.b + ", quad pixel " + quad.r + " " + quad.g + " " + quad.b);
    }

    void Update()
    {
        ++m_Frame;
        switch (m_Frame)
        {
            case 2:
                Shoot(0);
                if (QualitySettings.activeColorSpace == ColorSpace.Linear)
                    LogLinearPixels();
                break;
            case 3: QualitySettings.billboardsFaceCameraPosition = true; break;
            case 4: Shoot(1); break;
            case 5: transform.position = new Vector3(1.5f, 0.0f, transform.position.z); break;
            case 6: Shoot(2); break;
            case 7: QualitySettings.billboardsFaceCameraPosition = false; break;
            case 8: Shoot(3); break;
            case 9: Application.Quit(); break;
        }
    }
}

// Subscribes to the Camera class's three static events and logs the first of each, with the camera
// and the frame, and each event's count for that camera at the end.
public class DemoCameraEvents : MonoBehaviour
{
    bool m_PreCull, m_PreRender, m_PostRender;
    int m_Order;

    void OnEnable()
    {
        Camera.onPreCull += PreCull;
        Camera.onPreRender += PreRender;
        Camera.onPostRender += PostRender;
    }

    void OnDisable()
    {
        Camera.onPreCull -= PreCull;
        Camera.onPreRender -= PreRender;
        Camera.onPostRender -= PostRender;
    }

    void Note(ref bool seen, string name, Camera cam)
    {
        ++m_Order;
        if (seen)
            return;
        seen = true;
        Debug.Log("DemoCameraEvents: " + name + " " + cam.name + " call " + m_Order + " frame " + Time.frameCount);
    }

    void PreCull(Camera cam) { Note(ref m_PreCull, "onPreCull", cam); }
    void PreRender(Camera cam) { Note(ref m_PreRender, "onPreRender", cam); }
    void PostRender(Camera cam) { Note(ref m_PostRender, "onPostRender", cam); }
}
