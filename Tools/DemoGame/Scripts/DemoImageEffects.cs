using System;
using QorvaEngine;

// The image-effect test game's effects (DemoImageEffectSettings.h): each blits the camera's image
// through its material and logs, on its first call, what it read and where it wrote.
public abstract class DemoImageEffectBlit : MonoBehaviour
{
    public Material material;
    bool m_Logged;

    protected void Run(RenderTexture source, RenderTexture destination)
    {
        if (!m_Logged)
        {
            m_Logged = true;
            string into = destination == null ? "screen" : destination.width + "x" + destination.height;
            string from = source == null ? "none" : source.width + "x" + source.height;
            Debug.Log("DemoImageEffect: " + GetType().Name + " " + from + " -> " + into);
        }
        Graphics.Blit(source, destination, material);
    }
}

// Runs after the opaque objects, before the transparent quad.
public class DemoImageEffectTint : DemoImageEffectBlit
{
    [ImageEffectOpaque]
    void OnRenderImage(RenderTexture source, RenderTexture destination) { Run(source, destination); }
}

public class DemoImageEffectHalf : DemoImageEffectBlit
{
    void OnRenderImage(RenderTexture source, RenderTexture destination) { Run(source, destination); }
}

public class DemoImageEffectInvert : DemoImageEffectBlit
{
    void OnRenderImage(RenderTexture source, RenderTexture destination) { Run(source, destination); }
}

// Shows the camera's depth-normals texture (its material's shader reads it); enabled by the driver.
public class DemoImageEffectDepthNormals : DemoImageEffectBlit
{
    void OnRenderImage(RenderTexture source, RenderTexture destination) { Run(source, destination); }
}

// Drives the game: shoots every effect (frame 2), disables "half" (frame 3) and shoots without it
// (frame 4), enables it again (frame 5; it joins the camera's effects last, yet runs before
// "invert", the component after it) and shoots (frame 6), asks the camera for its depth-normals
// texture, enables the effect that shows it and shoots (frame 7), then quits (frame 8).
// "-image-effect-shots <prefix>" names the shots <prefix>0.png to <prefix>3.png.
public class DemoImageEffectDriver : MonoBehaviour
{
    int m_Frame;
    string m_Prefix;

    void Awake()
    {
        string[] args = Environment.GetCommandLineArgs();
        int at = Array.IndexOf(args, "-image-effect-shots");
        m_Prefix = at >= 0 && at + 1 < args.Length ? args[at + 1] : null;
    }

    void Shoot(int shot)
    {
        if (m_Prefix != null)
            Application.CaptureScreenshot(m_Prefix + shot + ".png");
        Debug.Log("DemoImageEffectDriver: shot " + shot + " with half " + (GetComponent<DemoImageEffectHalf>().enabled ? "on" : "off"));
    }

    void Update()
    {
        ++m_Frame;
        switch (m_Frame)
        {
            case 2: Shoot(0); break;
            case 3: GetComponent<DemoImageEffectHalf>().enabled = false; break;
            case 4: Shoot(1); break;
            case 5: GetComponent<DemoImageEffectHalf>().enabled = true; break;
            case 6: Shoot(2); break;
            case 7:
                GetComponent<Camera>().depthTextureMode = DepthTextureMode.DepthNormals;
                GetComponent<DemoImageEffectDepthNormals>().enabled = true;
                Shoot(3);
                break;
            case 8: Application.Quit(); break;
        }
    }
}
