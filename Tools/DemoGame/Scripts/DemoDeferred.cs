using System;
using QorvaEngine;

// Shows the camera's motion-vector texture (its material's shader reads it); enabled by the driver,
// which gives it the depth-normals material for the depth-normals shot, turns it off for the monitor
// shot and has it show the monitor camera's target full size for the last shot.
public class DemoDeferredShowMotion : MonoBehaviour
{
    public Material material;
    public Material depthNormals;
    public RenderTexture monitor;
    internal bool showMonitor;

    void OnRenderImage(RenderTexture source, RenderTexture destination)
    {
        if (showMonitor)
            Graphics.Blit(monitor, destination);
        else
            Graphics.Blit(source, destination, material);
    }
}

// The deferred test game's driver (DemoDeferredSettings.h): shoots the deferred frame (frame 2), asks
// the camera for depth and motion vectors and shows them (frame 3), moves the camera, the wall and the
// lightmapped panel by their steps and shoots the motion (frame 4), asks for the depth-normals texture
// instead and shows it (frame 5), shoots it (frame 6), moves the camera, the wall and the panel back,
// turns the effect off, turns the monitor camera on (the first view, into a render texture) and brings
// the screen that shows its target into view (frame 7), shoots it (frame 8), turns the effect on again
// to show the monitor's target over the whole picture (frame 9), shoots that (frame 10), then quits.
// "-deferred-shots <prefix>" names the shots <prefix>0.png to <prefix>4.png.
public class DemoDeferredDriver : MonoBehaviour
{
    public Transform wall;
    public Transform panel;
    public Camera monitor;
    public Transform screen;
    int m_Frame;
    string m_Prefix;

    void Awake()
    {
        string[] args = Environment.GetCommandLineArgs();
        int at = Array.IndexOf(args, "-deferred-shots");
        m_Prefix = at >= 0 && at + 1 < args.Length ? args[at + 1] : null;
    }

    void Shoot(int shot)
    {
        if (m_Prefix != null)
            Application.CaptureScreenshot(m_Prefix + shot + ".png");
        Debug.Log("DemoDeferredDriver: shot " + shot);
    }

    void Update()
    {
        ++m_Frame;
        switch (m_Frame)
        {
            case 2: Shoot(0); break;
            case 3:
                GetComponent<Camera>().depthTextureMode = DepthTextureMode.Depth | DepthTextureMode.MotionVectors;
                GetComponent<DemoDeferredShowMotion>().enabled = true;
                break;
            case 4:
                transform.position += new Vector3(0.1f, 0.05f, 0.0f);
                wall.position += new Vector3(0.2f, 0.0f, 0.0f);
                panel.position += new Vector3(0.0f, 0.2f, 0.0f);
                Shoot(1);
                break;
            case 5:
                GetComponent<Camera>().depthTextureMode = DepthTextureMode.DepthNormals;
                DemoDeferredShowMotion show = GetComponent<DemoDeferredShowMotion>();
                show.material = show.depthNormals;
                break;
            case 6: Shoot(2); break;
            case 7:
                transform.position -= new Vector3(0.1f, 0.05f, 0.0f);
                wall.position -= new Vector3(0.2f, 0.0f, 0.0f);
                panel.position -= new Vector3(0.0f, 0.2f, 0.0f);
                GetComponent<Camera>().depthTextureMode = DepthTextureMode.None;
                monitor.enabled = true;
                GetComponent<DemoDeferredShowMotion>().enabled = false;
                screen.position -= new Vector3(0.0f, 0.0f, -20.0f);
                break;
            case 8: Shoot(3); break;
            case 9:
                GetComponent<DemoDeferredShowMotion>().showMonitor = true;
                GetComponent<DemoDeferredShowMotion>().enabled = true;
                break;
            case 10: Shoot(4); break;
            case 11: Application.Quit(); break;
        }
    }
}
