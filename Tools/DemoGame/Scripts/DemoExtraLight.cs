using System;
using QorvaEngine;

// A light beyond the pixel-light count: DemoMover adds it with "-extra-light on" (or "off", the same
// scene without that light). A camera of its own (orthographic, 5 m half height, 10 m above
// (100, 0, 100), looking straight down, drawn after the demo's cameras over a black clear) shows a
// plane of 20 x 20 m there in the lit shader, grey 0.5, lit by the demo's main directional light and,
// with "on", by a point light 1 m above the plane's centre (range 4, colour (1, 0.5, 0.25), intensity
// 1, render mode Auto): with the demo's quality level of no pixel lights but the main light, the
// point light reaches the plane as one of its vertex lights. With "sun" instead a second directional
// light (rotation (60, 45, 0), colour (0.5, 0.8, 1), intensity 0.8, render mode Auto, no shadows)
// lights the scene: beyond the pixel-light count, a directional light reaches the plane through the
// plane's spherical harmonics. Fog is off.
public class DemoExtraLight : MonoBehaviour
{
    void Start()
    {
        string[] args = Environment.GetCommandLineArgs();
        int at = Array.IndexOf(args, "-extra-light");
        string mode = at >= 0 && at + 1 < args.Length ? args[at + 1] : "off";
        bool on = mode == "on";
        RenderSettings.fog = false;

        GameObject plane = GameObject.CreatePrimitive(PrimitiveType.Plane);
        plane.name = "Extra Light Plane";
        plane.transform.position = new Vector3(100f, 0f, 100f);
        plane.transform.localScale = new Vector3(2f, 1f, 2f);
        var material = new Material(Shader.Find("Standard"));
        material.color = new Color(0.5f, 0.5f, 0.5f, 1f);
        plane.GetComponent<MeshRenderer>().sharedMaterial = material;

        DemoOverlayCamera.Make("Extra Light Camera", new Vector3(100f, 10f, 100f), Quaternion.Euler(90f, 0f, 0f));

        if (on)
        {
            var holder = new GameObject("Extra Point Light");
            holder.transform.position = new Vector3(100f, 1f, 100f);
            Light light = holder.AddComponent<Light>();
            light.type = LightType.Point;
            light.range = 4f;
            light.color = new Color(1f, 0.5f, 0.25f, 1f);
            light.intensity = 1f;
            light.renderMode = LightRenderMode.Auto;
        }
        if (mode == "sun")
        {
            var holder = new GameObject("Extra Directional Light");
            holder.transform.rotation = Quaternion.Euler(60f, 45f, 0f);
            Light light = holder.AddComponent<Light>();
            light.type = LightType.Directional;
            light.color = new Color(0.5f, 0.8f, 1f, 1f);
            light.intensity = 0.8f;
            light.renderMode = LightRenderMode.Auto;
            light.shadows = LightShadows.None;
            Debug.Log("DemoExtraLight: plane and camera made, second directional light on");
            return;
        }
        Debug.Log("DemoExtraLight: plane and camera made, point light " + (on ? "on" : "off"));
    }
}
