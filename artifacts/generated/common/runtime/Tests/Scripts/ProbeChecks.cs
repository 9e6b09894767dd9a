using System;
using System.Globalization;
using System.Text;
using QorvaEngine;
using QorvaEngine.Rendering;
using Object = QorvaEngine.Object;

// Checks of the reflection-probe, light-probe-group and proxy-volume bindings; one answer a line.
public static partial class BindingChecks
{
    static string V3(Vector3 v) { return F(v.x) + "," + F(v.y) + "," + F(v.z); }

    static ReflectionProbe NewProbe(string name, Vector3 position)
    {
        var go = new GameObject(name);
        go.transform.position = position;
        return go.AddComponent<ReflectionProbe>();
    }

    // Settings read back; the bounds from the transform and the box; the clip planes kept apart.
    public static string ProbeSettings()
    {
        var sb = new StringBuilder();
        ReflectionProbe p = NewProbe("Probe settings", new Vector3(1f, 2f, 3f));
        sb.Append("defaults ").Append(p.mode).Append(' ').Append(p.refreshMode).Append(' ').Append(p.timeSlicingMode).Append(' ')
          .Append(p.resolution).Append(' ').Append(V3(p.size)).Append(' ').Append(p.hdr).Append(' ').Append(p.clearFlags).Append('\n');
        p.size = new Vector3(-4f, 2f, 6f);
        p.center = new Vector3(0.5f, 0f, -1f);
        Bounds b = p.bounds;
        sb.Append("bounds ").Append(V3(b.center)).Append(' ').Append(V3(b.extents)).Append('\n');
        p.nearClipPlane = 5f;
        p.farClipPlane = 2f;
        sb.Append("clip ").Append(F(p.nearClipPlane)).Append(' ').Append(p.farClipPlane > p.nearClipPlane).Append('\n');
        p.type = ReflectionProbeType.Card;
        p.hdr = false;
        p.shadowDistance = 40f;
        p.resolution = 256;
        p.cullingMask = 5;
        p.clearFlags = ReflectionProbeClearFlags.SolidColor;
        p.backgroundColor = new Color(0.25f, 0.5f, 0.75f, 1f);
        p.intensity = 1.5f;
        p.blendDistance = 2f;
        p.boxProjection = true;
        p.importance = 7;
        p.timeSlicingMode = ReflectionProbeTimeSlicingMode.IndividualFaces;
        sb.Append("stored ").Append(p.type).Append(' ').Append(p.hdr).Append(' ').Append(F(p.shadowDistance)).Append(' ')
          .Append(p.resolution).Append(' ').Append(p.cullingMask).Append(' ').Append(p.clearFlags).Append(' ')
          .Append(F(p.backgroundColor.b)).Append(' ').Append(F(p.intensity)).Append(' ').Append(F(p.blendDistance)).Append(' ')
          .Append(p.boxProjection).Append(' ').Append(p.importance).Append(' ').Append(p.timeSlicingMode).Append('\n');
        sb.Append("cubemap sizes ").Append(ReflectionProbe.minBakedCubemapResolution).Append(' ')
          .Append(ReflectionProbe.maxBakedCubemapResolution).Append('\n');
        Object.DestroyImmediate(p.gameObject);
        return sb.ToString();
    }

    // The texture by mode: baked, custom, and an unknown mode (logged, null).
    public static string ProbeTextures()
    {
        var sb = new StringBuilder();
        ReflectionProbe p = NewProbe("Probe textures", Vector3.zero);
        var baked = new Cubemap(4, TextureFormat.RGBA32, false);
        baked.name = "baked";
        var custom = new Cubemap(4, TextureFormat.RGBA32, false);
        custom.name = "custom";
        p.bakedTexture = baked;
        p.customBakedTexture = custom;
        sb.Append("baked ").Append(p.texture != null ? p.texture.name : "null").Append(' ').Append(p.bakedTexture.name).Append('\n');
        p.mode = ReflectionProbeMode.Custom;
        sb.Append("custom ").Append(p.texture != null ? p.texture.name : "null").Append(' ').Append(p.customBakedTexture.name).Append('\n');
        p.mode = (ReflectionProbeMode)5;
        sb.Append("unknown ").Append(p.texture == null).Append('\n');
        p.bakedTexture = null;
        sb.Append("cleared ").Append(p.bakedTexture == null).Append('\n');
        sb.Append("blend ").Append(ReflectionProbe.BlendCubemap(baked, custom, 0.5f, null)).Append('\n');
        Object.DestroyImmediate(p.gameObject);
        Object.DestroyImmediate(baked);
        Object.DestroyImmediate(custom);
        return sb.ToString();
    }

    // The probe ProbeRenders leaves rendering, until ProbeRendersDone destroys it.
    static ReflectionProbe s_RenderingProbe;

    // Render requests: a running render answers its id again; a disabled probe warns.
    public static string ProbeRenders()
    {
        var sb = new StringBuilder();
        // A baked probe: no full render of its own is pending, so the request queues its steps.
        ReflectionProbe p = NewProbe("Probe renders", Vector3.zero);
        s_RenderingProbe = p;
        p.refreshMode = ReflectionProbeRefreshMode.ViaScripting;
        p.timeSlicingMode = ReflectionProbeTimeSlicingMode.IndividualFaces;
        int first = p.RenderProbe();
        int second = p.RenderProbe(null);
        sb.Append("twice ").Append(first == second).Append(" finished ").Append(p.IsFinishedRendering(first)).Append('\n');
        ReflectionProbe q = NewProbe("Probe off", Vector3.zero);
        q.enabled = false;
        int id = q.RenderProbe();
        sb.Append("disabled ").Append(id == first).Append(" finished ").Append(q.IsFinishedRendering(id)).Append('\n');
        Object.DestroyImmediate(q.gameObject);
        sb.Append("destroyed ").Append(Outcome(() => q.RenderProbe())).Append('\n');
        return sb.ToString();
    }

    // Destroys the probe that ProbeRenders left rendering.
    public static string ProbeRendersDone()
    {
        bool found = s_RenderingProbe != null;
        if (found)
            Object.DestroyImmediate(s_RenderingProbe.gameObject);
        s_RenderingProbe = null;
        return "destroyed " + found;
    }

    // A group gives no positions, whatever it is given.
    public static string LightProbeGroupPositions()
    {
        var go = new GameObject("Probe group");
        LightProbeGroup g = go.AddComponent<LightProbeGroup>();
        g.probePositions = new[] { Vector3.one, Vector3.up };
        Vector3[] a = g.probePositions, b = g.probePositions;
        Object.DestroyImmediate(go);
        return "positions " + a.Length + " fresh " + !ReferenceEquals(a, b);
    }

    // Proxy-volume settings; the grid resolutions as given.
    public static string ProxyVolumeSettings()
    {
        var sb = new StringBuilder();
        var go = new GameObject("Proxy volume");
        LightProbeProxyVolume v = go.AddComponent<LightProbeProxyVolume>();
        v.boundingBoxMode = LightProbeProxyVolume.BoundingBoxMode.Custom;
        v.resolutionMode = LightProbeProxyVolume.ResolutionMode.Custom;
        v.probePositionMode = LightProbeProxyVolume.ProbePositionMode.CellCenter;
        v.refreshMode = LightProbeProxyVolume.RefreshMode.ViaScripting;
        v.probeDensity = 2.5f;
        v.gridResolutionX = 8;
        v.gridResolutionY = 2;
        v.gridResolutionZ = 16;
        v.sizeCustom = new Vector3(3f, 4f, 5f);
        v.originCustom = new Vector3(1f, 0f, -1f);
        sb.Append(v.boundingBoxMode).Append(' ').Append(v.resolutionMode).Append(' ').Append(v.probePositionMode).Append(' ')
          .Append(v.refreshMode).Append(' ').Append(F(v.probeDensity)).Append(' ').Append(v.gridResolutionX).Append(' ')
          .Append(v.gridResolutionY).Append(' ').Append(v.gridResolutionZ).Append(' ').Append(V3(v.sizeCustom)).Append(' ')
          .Append(V3(v.originCustom)).Append('\n');
        sb.Append("supported ").Append(LightProbeProxyVolume.isFeatureSupported).Append('\n');
        Object.DestroyImmediate(go);
        return sb.ToString();
    }

    // The GI debug views have no state in the player: every call is silent.
    public static string GIDebugViews()
    {
        QorvaEngineInternal.GIDebugVisualisation.PlayCycleMode();
        QorvaEngineInternal.GIDebugVisualisation.texType = QorvaEngineInternal.GITextureType.Albedo;
        QorvaEngineInternal.GIDebugVisualisation.CycleSkipInstances(-1);
        QorvaEngineInternal.GIDebugVisualisation.CycleSkipSystems(3);
        QorvaEngineInternal.GIDebugVisualisation.PauseCycleMode();
        QorvaEngineInternal.GIDebugVisualisation.ResetRuntimeInputTextures();
        QorvaEngineInternal.GIDebugVisualisation.StopCycleMode();
        return QorvaEngineInternal.GIDebugVisualisation.cycleMode + " " + QorvaEngineInternal.GIDebugVisualisation.pauseCycleMode + " " +
               QorvaEngineInternal.GIDebugVisualisation.texType;
    }
}
