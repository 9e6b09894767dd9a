using System;
using System.Globalization;
using QorvaEngine;
using QorvaEngine.Rendering;
using QorvaEngineInternal;

// Drives the real-time GI test game: synchronous mode on (so each frame's lighting is solved before
// it is drawn), a shot at frame 3, the light recoloured at frame 4, a shot at frame 6, the GI debug
// view's cycle mode at frame 8, a shot at frame 10, quit at frame 12. "-gi-shots <prefix>" names the
// shots <prefix>0.png to <prefix>2.png. At frames 3 and 6 it logs the light probes blended at three
// points, as a script that lights its own objects reads them. With "-gi-terrain update" (or "keep") frame 4 paints the
// floor terrain's layer red instead of recolouring the light, and tells the GI of the terrain's
// new material (or does not).
public class DemoGIRealtime : MonoBehaviour
{
    public Light giLight;
    int m_Frame;
    string m_Prefix;
    string m_TerrainMode;

    void Awake()
    {
        string[] args = Environment.GetCommandLineArgs();
        int at = Array.IndexOf(args, "-gi-shots");
        m_Prefix = at >= 0 && at + 1 < args.Length ? args[at + 1] : null;
        int terrainAt = Array.IndexOf(args, "-gi-terrain");
        m_TerrainMode = terrainAt >= 0 && terrainAt + 1 < args.Length ? args[terrainAt + 1] : null;
        DynamicGI.synchronousMode = true;
        Debug.Log("DemoGIRealtime: synchronous mode " + DynamicGI.synchronousMode);
    }

    void Shoot(int shot)
    {
        if (m_Prefix != null)
            Application.CaptureScreenshot(m_Prefix + shot + ".png");
        Debug.Log("DemoGIRealtime: shot " + shot + " at frame " + m_Frame);
    }

    // The floor's one layer becomes a red texture; its base map (the GI albedo) is built again.
    void PaintFloorRed(bool tellGI)
    {
        Terrain terrain = Terrain.activeTerrain;
        Texture2D red = new Texture2D(4, 4);
        Color[] texels = new Color[16];
        for (int i = 0; i < texels.Length; ++i)
            texels[i] = new Color(1.0f, 0.0f, 0.0f, 1.0f);
        red.SetPixels(texels);
        red.Apply();
        SplatPrototype[] layers = terrain.terrainData.splatPrototypes;
        layers[0].texture = red;
        terrain.terrainData.splatPrototypes = layers;
        if (tellGI)
        {
            try
            {
                DynamicGI.UpdateMaterials((Terrain)null);
                Debug.Log("DemoGIRealtime: no terrain accepted");
            }
            catch (ArgumentNullException e)
            {
                Debug.Log("DemoGIRealtime: no terrain refused with " + e.GetType().Name + " (" + e.ParamName + ")");
            }
            DynamicGI.UpdateMaterials(terrain);
        }
        Debug.Log("DemoGIRealtime: floor painted red at frame " + m_Frame + ", GI told " + tellGI);
    }

    // Points inside the probes' one tetrahedron where the blended probe is logged at frames 3 and 6
    // (before and after the light is recoloured): the sphere's centre, the centroid, one near a corner.
    static readonly Vector3[] kProbePoints = { new Vector3(0.9f, 0.3f, -1.0f), new Vector3(0.9f, 0.075f, -0.95f), new Vector3(0.5f, -0.2f, -0.7f) };

    static string R(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    void LogProbes()
    {
        foreach (Vector3 point in kProbePoints)
        {
            SphericalHarmonicsL2 sh;
            LightProbes.GetInterpolatedProbe(point, null, out sh);
            string text = "DemoGIRealtime: probe at frame " + m_Frame + " " + R(point.x) + " " + R(point.y) + " " + R(point.z);
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 9; ++k)
                    text += " " + R(sh[c, k]);
            Debug.Log(text);
        }
    }

    void Update()
    {
        ++m_Frame;
        switch (m_Frame)
        {
            case 3: Shoot(0); LogProbes(); break;
            case 4:
                if (m_TerrainMode != null)
                {
                    PaintFloorRed(m_TerrainMode == "update");
                    break;
                }
                giLight.color = new Color(1.0f, 0.25f, 0.125f, 1.0f);
                Debug.Log("DemoGIRealtime: light recoloured at frame " + m_Frame);
                break;
            case 6: Shoot(1); LogProbes(); break;
            case 8:
                GIDebugVisualisation.PlayCycleMode();
                Debug.Log("DemoGIRealtime: debug cycle mode " + GIDebugVisualisation.cycleMode + " at frame " + m_Frame);
                break;
            case 10: Shoot(2); break;
            case 12: Application.Quit(); break;
        }
    }
}
