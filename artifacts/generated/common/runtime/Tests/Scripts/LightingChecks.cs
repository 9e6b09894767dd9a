using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;
using QorvaEngine;
using QorvaEngine.Rendering;
using Object = QorvaEngine.Object;

// Checks of the light, render-settings and quality-settings bindings; one answer a line.
public static partial class BindingChecks
{
    // An internal static member of the engine assembly, by name.
    static object CallStatic(Type type, string name, params object[] arguments)
    {
        const System.Reflection.BindingFlags flags = System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.Public |
                                                     System.Reflection.BindingFlags.NonPublic;
        return type.GetMethod(name, flags).Invoke(null, arguments);
    }

    static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    static Light NewLight(string name, LightType type)
    {
        var go = new GameObject(name);
        Light light = go.AddComponent<Light>();
        light.type = type;
        return light;
    }

    // Each quality setter with a value out of range, then what reads back.
    public static string QualityClamps()
    {
        var sb = new StringBuilder();
        Action<string, int, Action<int>, Func<int>> row = (name, given, set, get) =>
        {
            set(given);
            sb.Append(name).Append(' ').Append(given).Append(' ').Append(get()).Append('\n');
        };
        foreach (int v in new[] { 3, 0, 9, 1, 4 })
            row("shadowCascades", v, x => QualitySettings.shadowCascades = x, () => QualitySettings.shadowCascades);
        foreach (int v in new[] { -5, 50, 3, 10, -1 })
            row("maxQueuedFrames", v, x => QualitySettings.maxQueuedFrames = x, () => QualitySettings.maxQueuedFrames);
        foreach (int v in new[] { 5, -1 })
            row("shadowProjection", v, x => QualitySettings.shadowProjection = (ShadowProjection)x, () => (int)QualitySettings.shadowProjection);
        foreach (int v in new[] { 7, -2, 2 })
            row("shadowResolution", v, x => QualitySettings.shadowResolution = (ShadowResolution)x, () => (int)QualitySettings.shadowResolution);
        foreach (int v in new[] { 0, 40, 7 })
            row("asyncUploadTimeSlice", v, x => QualitySettings.asyncUploadTimeSlice = x, () => QualitySettings.asyncUploadTimeSlice);
        foreach (int v in new[] { 1, 1000, 64 })
            row("asyncUploadBufferSize", v, x => QualitySettings.asyncUploadBufferSize = x, () => QualitySettings.asyncUploadBufferSize);
        QualitySettings.shadowDistance = -3f;
        sb.Append("shadowDistance -3 ").Append(F(QualitySettings.shadowDistance)).Append('\n');
        QualitySettings.shadowNearPlaneOffset = -1f;
        sb.Append("shadowNearPlaneOffset -1 ").Append(F(QualitySettings.shadowNearPlaneOffset)).Append('\n');
        QualitySettings.shadowCascade2Split = 1.5f;
        sb.Append("shadowCascade2Split 1.5 ").Append(F(QualitySettings.shadowCascade2Split)).Append('\n');
        QualitySettings.shadowCascade4Split = new Vector3(-1f, 0.5f, 2f);
        Vector3 split = QualitySettings.shadowCascade4Split;
        sb.Append("shadowCascade4Split -1,0.5,2 ").Append(F(split.x)).Append(',').Append(F(split.y)).Append(',').Append(F(split.z)).Append('\n');
        return sb.ToString();
    }

    // Level changes: the index is clamped to the list and saved as "QorvaGraphicsQuality".
    public static string QualityLevels()
    {
        var sb = new StringBuilder();
        string[] names = QualitySettings.names;
        sb.Append("names ").Append(string.Join(",", names)).Append('\n');
        Action<string> row = what => sb.Append(what).Append(' ').Append(QualitySettings.GetQualityLevel()).Append(' ')
            .Append((int)QualitySettings.currentLevel).Append(' ').Append(PlayerPrefs.GetInt("QorvaGraphicsQuality", -100)).Append('\n');
        QualitySettings.SetQualityLevel(99, false);
        row("set 99");
        QualitySettings.IncreaseLevel();
        row("increase at last");
        QualitySettings.SetQualityLevel(-4);
        row("set -4");
        QualitySettings.DecreaseLevel(true);
        row("decrease at first");
        QualitySettings.currentLevel = QualityLevel.Simple;
        row("current Simple");
        QualitySettings.IncreaseLevel(false);
        row("increase");
        // Per-level fields follow the level.
        QualitySettings.pixelLightCount = 3;
        QualitySettings.SetQualityLevel(1);
        int other = QualitySettings.pixelLightCount;
        QualitySettings.SetQualityLevel(3);
        sb.Append("pixelLightCount ").Append(QualitySettings.pixelLightCount).Append(' ').Append(Light.pixelLightCount).Append(' ')
          .Append(other == 3).Append('\n');
        QualitySettings.lodBias = 2.5f;
        QualitySettings.vSyncCount = 2;
        QualitySettings.antiAliasing = 4;
        QualitySettings.masterTextureLimit = 1;
        QualitySettings.softVegetation = true;
        sb.Append("fields ").Append(F(QualitySettings.lodBias)).Append(' ').Append(QualitySettings.vSyncCount).Append(' ')
          .Append(QualitySettings.antiAliasing).Append(' ').Append(QualitySettings.masterTextureLimit).Append(' ')
          .Append(QualitySettings.softVegetation).Append(' ').Append(QualitySettings.activeColorSpace).Append('\n');
        return sb.ToString();
    }

    // --- a light whose settings record is also held elsewhere (a frame's light list) ---
    static Light s_SharedLight;

    public static string LightSharedCreate()
    {
        s_SharedLight = NewLight("Shared light", LightType.Spot);
        s_SharedLight.shadowBias = 0.25f;
        return s_SharedLight.GetInstanceID().ToString(CultureInfo.InvariantCulture);
    }

    // Reads every setting, and assigns the cookie and flare already set (null): nothing separates.
    public static string LightSharedRead()
    {
        Light l = s_SharedLight;
        var sb = new StringBuilder();
        sb.Append(l.type).Append(' ').Append(F(l.intensity)).Append(' ').Append(F(l.shadowBias)).Append(' ').Append(F(l.range))
          .Append(' ').Append(F(l.spotAngle)).Append(' ').Append(l.shadows).Append(' ').Append(l.renderMode).Append(' ')
          .Append(l.cullingMask).Append(' ').Append(l.color.r).Append(' ').Append(l.cookie == null).Append(' ').Append(l.flare == null)
          .Append(' ').Append(l.isBaked);
        l.cookie = null;
        l.flare = null;
        return sb.ToString();
    }

    public static string LightSharedWriteBias()
    {
        s_SharedLight.shadowBias = 0.75f;
        return F(s_SharedLight.shadowBias);
    }

    // Shadow strength: clamped to 0..1, NaN to 1; a clamp logs a warning first.
    public static string ShadowStrengths()
    {
        Light l = NewLight("Strength", LightType.Point);
        var sb = new StringBuilder();
        foreach (float v in new[] { 2f, 0.5f, float.NaN, -1f, 1f })
        {
            l.shadowStrength = v;
            sb.Append(F(v)).Append(' ').Append(F(l.shadowStrength)).Append('\n');
        }
        Light gone = NewLight("Gone", LightType.Point);
        Object.DestroyImmediate(gone);
        sb.Append("destroyed ").Append(Outcome(() => gone.shadowStrength = 3f)).Append('\n');
        return sb.ToString();
    }

    // The checked setters: values outside the range raise, before a destroyed receiver is looked at.
    public static string LightValueChecks()
    {
        var sb = new StringBuilder();
        Light l = NewLight("Checks", LightType.Spot);
        Light gone = NewLight("Gone", LightType.Spot);
        Object.DestroyImmediate(gone);
        foreach (int v in new[] { 3, -1, 2 })
            sb.Append("shadows ").Append(v).Append(' ').Append(Outcome(() => l.shadows = (LightShadows)v)).Append(' ')
              .Append(Outcome(() => gone.shadows = (LightShadows)v)).Append('\n');
        foreach (int v in new[] { -1, -2, 4, 3 })
            sb.Append("shadowResolution ").Append(v).Append(' ').Append(Outcome(() => l.shadowResolution = (LightShadowResolution)v)).Append(' ')
              .Append((int)l.shadowResolution).Append('\n');
        foreach (int v in new[] { 3, -1, 1 })
            sb.Append("renderMode ").Append(v).Append(' ').Append(Outcome(() => l.renderMode = (LightRenderMode)v)).Append(' ')
              .Append(Outcome(() => gone.renderMode = (LightRenderMode)v)).Append('\n');
        sb.Append("read destroyed ").Append(Outcome(() => { float x = gone.intensity; })).Append('\n');
        return sb.ToString();
    }

    // What the plain and repaired setters store.
    public static string LightValues()
    {
        var sb = new StringBuilder();
        Light spot = NewLight("Spot", LightType.Spot);
        spot.range = -5f;
        sb.Append("range -5 ").Append(F(spot.range)).Append('\n');
        spot.range = float.NaN;
        sb.Append("range NaN ").Append(F(spot.range)).Append('\n');
        spot.spotAngle = 200f;
        sb.Append("spotAngle 200 ").Append(F(spot.spotAngle)).Append('\n');
        spot.shadowBias = 50f;
        sb.Append("shadowBias 50 ").Append(F(spot.shadowBias)).Append('\n');
        spot.intensity = 9f;
        sb.Append("intensity 9 ").Append(F(spot.intensity)).Append('\n');
        spot.intensity = -2f;
        sb.Append("intensity -2 ").Append(F(spot.intensity)).Append('\n');
        spot.alreadyLightmapped = true;
        sb.Append("lightmapped true ").Append(spot.isBaked).Append(' ').Append(spot.bakedIndex).Append('\n');
        spot.alreadyLightmapped = false;
        sb.Append("lightmapped false ").Append(spot.isBaked).Append(' ').Append(spot.bakedIndex).Append(' ').Append(spot.alreadyLightmapped).Append('\n');
        spot.bakedIndex = 4;
        sb.Append("bakedIndex 4 ").Append(spot.isBaked).Append('\n');
        spot.shadowSoftness = 9f;
        spot.shadowSoftnessFade = 9f;
        sb.Append("softness ").Append(F(spot.shadowSoftness)).Append(' ').Append(F(spot.shadowSoftnessFade)).Append('\n');
        spot.bounceIntensity = 3.5f;
        spot.color = new Color(0.25f, 0.5f, 0.75f, 1f);
        sb.Append("bounce ").Append(F(spot.bounceIntensity)).Append(" color ").Append(F(spot.color.g)).Append('\n');
        Light area = NewLight("Area", LightType.Area);
        area.range = 3f;
        sb.Append("area range ").Append(F(area.range) != "3").Append('\n');
        return sb.ToString();
    }

    // GetLights: by type and the bit (layer AND 31) of the culling mask; disabled lights are not
    // in the light manager.
    public static string LightQueries()
    {
        var sb = new StringBuilder();
        Light a = NewLight("Query A", LightType.Point);
        a.cullingMask = 1 << 3;
        Light b = NewLight("Query B", LightType.Point);
        b.cullingMask = 1 << 5;
        Light c = NewLight("Query C", LightType.Spot);
        c.cullingMask = -1;
        Light d = NewLight("Query D", LightType.Point);
        d.cullingMask = -1;
        d.enabled = false;
        Action<string, LightType, int> row = (what, type, layer) =>
        {
            var names = new List<string>();
            foreach (Light l in Light.GetLights(type, layer))
                if (l.name.StartsWith("Query"))
                    names.Add(l.name.Substring(6));
            sb.Append(what).Append(' ').Append(string.Join(",", names.ToArray())).Append('\n');
        };
        row("point 3", LightType.Point, 3);
        row("point 35", LightType.Point, 35);
        row("point 5", LightType.Point, 5);
        row("spot 12", LightType.Spot, 12);
        row("directional 3", LightType.Directional, 3);
        foreach (Light l in new[] { a, b, c, d })
            Object.DestroyImmediate(l.gameObject);
        return sb.ToString();
    }

    // The active scene's render settings: setters and getters, and the settings object itself.
    public static string RenderSettingsAnswers()
    {
        var sb = new StringBuilder();
        RenderSettings.fog = true;
        RenderSettings.fogMode = FogMode.Exponential;
        RenderSettings.fogDensity = 0.25f;
        RenderSettings.fogStartDistance = 2f;
        RenderSettings.fogEndDistance = 40f;
        RenderSettings.fogColor = new Color(0.5f, 0.25f, 0.125f, 1f);
        sb.Append("fog ").Append(RenderSettings.fog).Append(' ').Append(RenderSettings.fogMode).Append(' ').Append(F(RenderSettings.fogDensity))
          .Append(' ').Append(F(RenderSettings.fogStartDistance)).Append(' ').Append(F(RenderSettings.fogEndDistance)).Append(' ')
          .Append(F(RenderSettings.fogColor.g)).Append('\n');
        RenderSettings.ambientMode = AmbientMode.Flat;
        RenderSettings.ambientLight = new Color(0.1f, 0.2f, 0.3f, 1f);
        sb.Append("ambient ").Append(RenderSettings.ambientMode).Append(' ').Append(F(RenderSettings.ambientSkyColor.b)).Append('\n');
        RenderSettings.ambientEquatorColor = new Color(0.4f, 0.4f, 0.4f, 1f);
        RenderSettings.ambientGroundColor = new Color(0.6f, 0.6f, 0.6f, 1f);
        RenderSettings.ambientIntensity = 1.5f;
        sb.Append("trilight ").Append(F(RenderSettings.ambientEquatorColor.r)).Append(' ').Append(F(RenderSettings.ambientGroundColor.r))
          .Append(' ').Append(F(RenderSettings.ambientIntensity)).Append('\n');
        var probe = new SphericalHarmonicsL2();
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 9; ++k)
                probe[c, k] = c * 9 + k + 0.5f;
        RenderSettings.ambientProbe = probe;
        SphericalHarmonicsL2 back = RenderSettings.ambientProbe;
        sb.Append("probe ").Append(F(back[0, 0])).Append(' ').Append(F(back[1, 4])).Append(' ').Append(F(back[2, 8])).Append('\n');
        RenderSettings.haloStrength = 0.75f;
        RenderSettings.flareStrength = 0.5f;
        RenderSettings.flareFadeSpeed = 6f;
        RenderSettings.reflectionIntensity = 0.25f;
        RenderSettings.reflectionBounces = 3;
        RenderSettings.defaultReflectionMode = DefaultReflectionMode.Custom;
        RenderSettings.defaultReflectionResolution = 256;
        sb.Append("others ").Append(F(RenderSettings.haloStrength)).Append(' ').Append(F(RenderSettings.flareStrength)).Append(' ')
          .Append(F(RenderSettings.flareFadeSpeed)).Append(' ').Append(F(RenderSettings.reflectionIntensity)).Append(' ')
          .Append(RenderSettings.reflectionBounces).Append(' ').Append(RenderSettings.defaultReflectionMode).Append(' ')
          .Append(RenderSettings.defaultReflectionResolution).Append(' ').Append(RenderSettings.skybox == null).Append(' ')
          .Append(RenderSettings.customReflection == null).Append('\n');
        Object settings = (Object)CallStatic(typeof(RenderSettings), "GetRenderSettings");
        sb.Append("object ").Append(settings is RenderSettings).Append(' ')
          .Append(ReferenceEquals(settings, CallStatic(typeof(RenderSettings), "GetRenderSettings"))).Append('\n');
        CallStatic(typeof(RenderSettings), "Reset");
        sb.Append("reset ").Append(RenderSettings.fog).Append(' ').Append(F(RenderSettings.ambientIntensity)).Append('\n');
        return sb.ToString();
    }

    // Gizmos draw nothing in the player and answer fixed values; real-time GI is silent without its runtime.
    public static string GizmoAndGIAnswers()
    {
        var sb = new StringBuilder();
        Gizmos.color = new Color(1f, 0f, 0f, 0.5f);
        var m = new Matrix4x4();
        m.m03 = 7f;
        Gizmos.matrix = m;
        Gizmos.DrawLine(Vector3.zero, new Vector3(1, 1, 1));
        Gizmos.DrawWireCube(Vector3.zero, new Vector3(1, 1, 1));
        Gizmos.DrawFrustum(Vector3.zero, 60f, 10f, 0.1f, 1.5f);
        Color c = Gizmos.color;
        Matrix4x4 back = Gizmos.matrix;
        sb.Append("gizmos ").Append(c.r).Append(c.g).Append(c.b).Append(c.a).Append(' ').Append(back.m00).Append(back.m11).Append(back.m22)
          .Append(back.m33).Append(back.m03).Append('\n');
        DynamicGI.synchronousMode = true;
        DynamicGI.SetEmissive(null, new Color(1f, 1f, 1f, 1f));
        DynamicGI.UpdateMaterialsForRenderer(null);
        sb.Append("gi ").Append(DynamicGI.synchronousMode).Append(' ').Append(Outcome(() => DynamicGI.UpdateEnvironment())).Append('\n');
        return sb.ToString();
    }
}
