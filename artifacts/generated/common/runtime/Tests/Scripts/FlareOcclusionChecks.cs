using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using System.Text;
using QorvaEngine;
using QorvaEngine.Rendering;
using Object = QorvaEngine.Object;

// Checks of the lens flare, occlusion area and portal, spherical-harmonics and vertex-light
// bindings; one answer a line.
public static partial class BindingChecks
{
    static string Num(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
    static string Col(Color c) { return Num(c.r) + " " + Num(c.g) + " " + Num(c.b) + " " + Num(c.a); }
    static string Vec(Vector3 v) { return Num(v.x) + " " + Num(v.y) + " " + Num(v.z); }

    // A lens flare's defaults, values set and read back (the flare asset "BindingFlare" made by the
    // test); the source stays with its values for the test to find in the flare manager, as
    // "FlareSource".
    public static string LensFlareAnswers()
    {
        var sb = new StringBuilder();
        Flare asset = null;
        foreach (Object o in Resources.FindObjectsOfTypeAll(typeof(Flare)))
            if (o.name == "BindingFlare")
                asset = (Flare)o;
        var go = new GameObject("FlareSource");
        LensFlare flare = go.AddComponent<LensFlare>();
        sb.Append("defaults ").Append(Num(flare.brightness)).Append(' ').Append(Num(flare.fadeSpeed)).Append(" | ").Append(Col(flare.color))
          .Append(" | ").Append(flare.flare == null).Append('\n');
        flare.flare = asset;
        flare.brightness = 2.5f;
        flare.fadeSpeed = 6f;
        flare.color = new Color(1f, 0.5f, 0.25f, 1f);
        sb.Append("set ").Append(asset != null && flare.flare == asset).Append(' ').Append(Num(flare.brightness)).Append(' ')
          .Append(Num(flare.fadeSpeed)).Append(" | ").Append(Col(flare.color)).Append('\n');
        var other = new GameObject("FlareGone").AddComponent<LensFlare>();
        Object.DestroyImmediate(other.gameObject);
        sb.Append("destroyed ").Append(Outcome(() => other.brightness = 1f).Split(':')[0]).Append(' ')
          .Append(Outcome(() => { var f = other.flare; }).Split(':')[0]).Append('\n');
        return sb.ToString();
    }

    public static string LensFlareCleanup()
    {
        Object.DestroyImmediate(GameObject.Find("FlareSource"));
        return "done";
    }

    // Occlusion areas: centre and size; portals: the open state.
    public static string OcclusionAnswers()
    {
        var sb = new StringBuilder();
        var go = new GameObject("Occlusion");
        OcclusionArea area = go.AddComponent<OcclusionArea>();
        sb.Append("area ").Append(Vec(area.center)).Append(" | ").Append(Vec(area.size));
        area.center = new Vector3(1f, 2f, 3f);
        area.size = new Vector3(4f, 5f, 6f);
        sb.Append(" -> ").Append(Vec(area.center)).Append(" | ").Append(Vec(area.size)).Append('\n');
        OcclusionPortal portal = go.AddComponent<OcclusionPortal>();
        sb.Append("portal ").Append(portal.open);
        portal.open = false;
        sb.Append(' ').Append(portal.open);
        portal.open = true;
        sb.Append(' ').Append(portal.open).Append('\n');
        Object.DestroyImmediate(go);
        sb.Append("destroyed ").Append(Outcome(() => area.center = Vector3.zero).Split(':')[0]).Append(' ')
          .Append(Outcome(() => { bool b = portal.open; }).Split(':')[0]).Append('\n');
        return sb.ToString();
    }

    static string Coefficients(SphericalHarmonicsL2 sh)
    {
        var sb = new StringBuilder();
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 9; ++k)
                sb.Append(k + c == 0 ? "" : " ").Append(Num(sh[c, k]));
        return sb.ToString();
    }

    // A probe cleared, with ambient light added twice, then with a directional light added (its
    // colour times the intensity); one probe a line.
    public static string SphericalHarmonicsAnswers()
    {
        var sb = new StringBuilder();
        var sh = new SphericalHarmonicsL2();
        sh[1, 4] = 7f;
        sh.Clear();
        sb.Append(Coefficients(sh)).Append('\n');
        sh.AddAmbientLight(new Color(0.5f, 0.25f, 0.125f, 9f));
        sh.AddAmbientLight(new Color(0.5f, 0.25f, 0.125f, 9f));
        sb.Append(Coefficients(sh)).Append('\n');
        sh.AddDirectionalLight(new Vector3(0.6f, 0.8f, 0f), new Color(1f, 0.5f, 0.25f, 1f), 2f);
        sb.Append(Coefficients(sh)).Append('\n');
        return sb.ToString();
    }

    // Graphics.SetupVertexLights (an internal call of the engine's own scripts) with null and
    // destroyed entries among two lights: a directional light and a point light.
    public static string SetupVertexLightsCall()
    {
        var sunObject = new GameObject("VertexSun");
        Light sun = sunObject.AddComponent<Light>();
        sun.type = LightType.Directional;
        sun.color = new Color(1f, 0.5f, 0.25f, 1f);
        sun.intensity = 2f;
        var lampObject = new GameObject("VertexLamp");
        lampObject.transform.position = new Vector3(1f, 2f, 3f);
        Light lamp = lampObject.AddComponent<Light>();
        lamp.type = LightType.Point;
        lamp.color = new Color(0.25f, 0.5f, 1f, 1f);
        lamp.intensity = 1f;
        lamp.range = 5f;
        Light gone = new GameObject("VertexGone").AddComponent<Light>();
        Object.DestroyImmediate(gone.gameObject);
        MethodInfo setup = typeof(Graphics).GetMethod("SetupVertexLights", BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.Public);
        setup.Invoke(null, new object[] { new Light[] { null, sun, gone, lamp } });
        Object.DestroyImmediate(sunObject);
        Object.DestroyImmediate(lampObject);
        return "set";
    }

    // The reflection probes a renderer at the origin blends: the probe around it, not the far one;
    // the list's items are overwritten (its array grown when too short) and its count set; with
    // probes off none; a null list and a destroyed renderer raise.
    public static string ClosestReflectionProbesAnswers()
    {
        var sb = new StringBuilder();
        var receiver = new GameObject("ProbeReceiver").AddComponent<MeshRenderer>();
        var nearObject = new GameObject("NearProbe");
        ReflectionProbe near = nearObject.AddComponent<ReflectionProbe>();
        near.size = new Vector3(10f, 10f, 10f);
        var farObject = new GameObject("FarProbe");
        farObject.transform.position = new Vector3(100f, 0f, 0f);
        farObject.AddComponent<ReflectionProbe>();
        var list = new List<ReflectionProbeBlendInfo>();
        for (int i = 0; i < 3; ++i)
            list.Add(new ReflectionProbeBlendInfo { weight = 9f });
        foreach (ReflectionProbeUsage usage in new[] { ReflectionProbeUsage.BlendProbes, ReflectionProbeUsage.Simple, ReflectionProbeUsage.Off })
        {
            receiver.reflectionProbeUsage = usage;
            receiver.GetClosestReflectionProbes(list);
            sb.Append(usage).Append(' ').Append(list.Count);
            if (list.Count > 0)
                sb.Append(' ').Append(list[0].probe == near).Append(' ').Append(Num(list[0].weight));
            sb.Append('\n');
        }
        receiver.reflectionProbeUsage = ReflectionProbeUsage.BlendProbes;
        var empty = new List<ReflectionProbeBlendInfo>();
        receiver.GetClosestReflectionProbes(empty);
        sb.Append("grown ").Append(empty.Count).Append(' ').Append(empty.Count == 1 && empty[0].probe == near).Append('\n');
        sb.Append("null ").Append(Outcome(() => receiver.GetClosestReflectionProbes(null)).Split(':')[0]).Append('\n');
        Object.DestroyImmediate(nearObject);
        Object.DestroyImmediate(farObject);
        Object.DestroyImmediate(receiver.gameObject);
        sb.Append("destroyed ").Append(Outcome(() => receiver.GetClosestReflectionProbes(empty)).Split(':')[0]).Append('\n');
        return sb.ToString();
    }

    static string Vec4(Vector4 v) { return Num(v.x) + " " + Num(v.y) + " " + Num(v.z) + " " + Num(v.w); }

    // The billboard asset "BindingBillboard" made by the test: its material properties for a camera
    // at (1, 2, 3) turned 30 degrees about y (the block's earlier value is cleared); then the
    // camera, then the block, checked before the asset.
    public static string BillboardMaterialPropertiesAnswers()
    {
        var sb = new StringBuilder();
        BillboardAsset asset = null;
        foreach (Object o in Resources.FindObjectsOfTypeAll(typeof(BillboardAsset)))
            if (o.name == "BindingBillboard")
                asset = (BillboardAsset)o;
        var cameraObject = new GameObject("BillboardCamera");
        cameraObject.transform.position = new Vector3(1f, 2f, 3f);
        cameraObject.transform.rotation = Quaternion.Euler(0f, 30f, 0f);
        Camera camera = cameraObject.AddComponent<Camera>();
        camera.enabled = false;
        var block = new MaterialPropertyBlock();
        block.SetFloat(Shader.PropertyToID("_Other"), 5f);
        asset.MakeMaterialProperties(block, camera);
        Matrix4x4 w = camera.worldToCameraMatrix;
        sb.Append("matrix ").Append(Num(w.m00)).Append(' ').Append(Num(w.m01)).Append(' ').Append(Num(w.m02)).Append(' ')
          .Append(Num(w.m20)).Append(' ').Append(Num(w.m21)).Append(' ').Append(Num(w.m22)).Append('\n');
        foreach (string name in new[] { "qorva_BillboardTangent", "qorva_BillboardNormal", "qorva_BillboardCameraParams", "qorva_BillboardSize",
                                        "qorva_BillboardInfo" })
            sb.Append(name).Append(' ').Append(Vec4(block.GetVector(Shader.PropertyToID(name)))).Append('\n');
        sb.Append("other ").Append(Num(block.GetFloat(Shader.PropertyToID("_Other")))).Append('\n');
        sb.Append("refused ").Append(Outcome(() => asset.MakeMaterialProperties(block, null))).Append(" | ")
          .Append(Outcome(() => asset.MakeMaterialProperties(null, camera))).Append(" | ")
          .Append(Outcome(() => asset.MakeMaterialProperties(null, null))).Append('\n');
        Object.DestroyImmediate(cameraObject);
        return sb.ToString();
    }
}
