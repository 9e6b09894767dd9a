using System.Text;
using QorvaEngine;
using Object = QorvaEngine.Object;

// Checks of the lightmap settings bindings; one answer a line.
public static partial class BindingChecks
{
    static string LightmapModeAfter(int mode)
    {
        string outcome = Outcome(() => LightmapSettings.lightmapsMode = (LightmapsMode)mode);
        return mode + ":" + (outcome == "returned" ? "" : outcome + " ") + (int)LightmapSettings.lightmapsMode;
    }

    // The scene's settings as the test left them (no lightmaps, no probes, mode 1), then lightmaps
    // set and read back as new objects, a null element refused, modes, the legacy mode, the probes
    // and the reset (which keeps lightmaps and mode).
    public static string LightmapSettingsAnswers()
    {
        var sb = new StringBuilder();
        sb.Append("start ").Append(LightmapSettings.lightmaps.Length).Append(' ').Append((int)LightmapSettings.lightmapsMode).Append(' ')
          .Append(LightmapSettings.lightProbes == null).Append('\n');
        var far = new Texture2D(4, 4);
        var near = new Texture2D(4, 4);
        var first = new LightmapData();
        first.lightmapFar = far;
        first.lightmapNear = near;
        var second = new LightmapData();
        second.lightmapFar = near;
        LightmapSettings.lightmaps = new[] { first, second };
        LightmapData[] back = LightmapSettings.lightmaps;
        sb.Append("set ").Append(back.Length).Append(' ').Append(back[0].lightmapFar == far).Append(' ').Append(back[0].lightmapNear == near)
          .Append(' ').Append(back[1].lightmapFar == near).Append(' ').Append(back[1].lightmapNear == null).Append(" new ").Append(!ReferenceEquals(back[0], first))
          .Append('\n');
        sb.Append("null element ").Append(Outcome(() => LightmapSettings.lightmaps = new[] { first, null })).Append(" kept ")
          .Append(LightmapSettings.lightmaps.Length).Append('\n');
        sb.Append("modes ").Append(LightmapModeAfter(2)).Append(' ').Append(LightmapModeAfter(3)).Append(' ').Append(LightmapModeAfter(-1))
          .Append(' ').Append(LightmapModeAfter(0)).Append('\n');
        LightmapSettings.lightmapsModeLegacy = LightmapsModeLegacy.Directional;
        sb.Append("legacy ").Append((int)LightmapSettings.lightmapsModeLegacy).Append('\n');
        LightProbes probes = null;
        foreach (Object o in Resources.FindObjectsOfTypeAll(typeof(LightProbes)))
            if (o.name == "LightmapProbes")
                probes = (LightProbes)o;
        LightmapSettings.lightProbes = probes;
        sb.Append("probes ").Append(probes != null && LightmapSettings.lightProbes == probes).Append('\n');
        typeof(LightmapSettings).GetMethod("Reset", System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.NonPublic).Invoke(null, null);
        sb.Append("reset ").Append(LightmapSettings.lightmaps.Length).Append(' ').Append((int)LightmapSettings.lightmapsMode).Append('\n');
        LightmapSettings.lightmaps = null;
        sb.Append("cleared ").Append(LightmapSettings.lightmaps.Length).Append('\n');
        Object.DestroyImmediate(far);
        Object.DestroyImmediate(near);
        return sb.ToString();
    }

    // What a script meets in a scene without lightmap settings.
    public static string NoLightmapSettingsAnswers()
    {
        LightmapSettings.lightmapsMode = LightmapsMode.SeparateDirectional;
        return "none " + LightmapSettings.lightmaps.Length + " " + (int)LightmapSettings.lightmapsMode + " " + (LightmapSettings.lightProbes == null) +
               " refused " + Outcome(() => LightmapSettings.lightmapsMode = (LightmapsMode)7);
    }
}
