using System;
using System.Globalization;
using System.Text;
using QorvaEngine;
using Object = QorvaEngine.Object;

// Checks of the LOD group bindings; one answer a line.
public static partial class BindingChecks
{
    static LODGroup s_LODGroup;

    static string LODText(LOD[] lods)
    {
        var sb = new StringBuilder();
        foreach (LOD lod in lods)
        {
            sb.Append(sb.Length == 0 ? "" : " ").Append(F(lod.screenRelativeTransitionHeight)).Append('/').Append(F(lod.fadeTransitionWidth)).Append('/');
            for (int i = 0; i < lod.renderers.Length; ++i)
                sb.Append(i == 0 ? "" : ",").Append(lod.renderers[i] != null ? lod.renderers[i].name : "null");
        }
        return sb.ToString();
    }

    static Renderer NewLODRenderer(string name, Transform parent)
    {
        var go = new GameObject(name);
        go.transform.parent = parent;
        return go.AddComponent<MeshRenderer>();
    }

    // Levels set from a script: clamped heights and widths, renderers kept by reference; a level not
    // smaller than the one before it keeps the old levels; a ninth level is cut.
    public static string LODLevels()
    {
        var sb = new StringBuilder();
        var go = new GameObject("LOD group");
        LODGroup g = go.AddComponent<LODGroup>();
        s_LODGroup = g;
        Renderer near = NewLODRenderer("near", go.transform), far = NewLODRenderer("far", go.transform);
        var gone = NewLODRenderer("gone", go.transform);
        g.SetLODs(new[] { new LOD(1.5f, new[] { near }), new LOD(0.5f, new Renderer[] { far, gone }), new LOD(0.1f, null) });
        Object.DestroyImmediate(gone.gameObject);
        LOD[] lods = g.GetLODs();
        sb.Append("set ").Append(g.lodCount).Append(' ').Append(LODText(lods)).Append('\n');
        var same = new LOD(0.6f, new[] { near });
        same.fadeTransitionWidth = 2f;
        g.SetLODs(new[] { same, new LOD(0.6f, new[] { far }) });
        sb.Append("equal heights ").Append(g.lodCount).Append(' ').Append(LODText(g.GetLODs())).Append('\n');
        float[] heights = { 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f };
        var nine = new LOD[9];
        for (int i = 0; i < 9; ++i)
            nine[i] = new LOD(heights[i], new[] { near });
        nine[0].fadeTransitionWidth = 2f;
        g.SetLODs(nine);
        LOD[] eight = g.GetLODs();
        sb.Append("nine ").Append(g.lodCount).Append(' ').Append(F(eight[7].screenRelativeTransitionHeight)).Append(' ')
          .Append(F(eight[0].fadeTransitionWidth)).Append('\n');
        sb.Append("null ").Append(Outcome(() => g.SetLODs(null))).Append(' ').Append(g.lodCount).Append('\n');
        return sb.ToString();
    }

    // The group of LODLevels, for the native side to look at.
    public static string LODGroupID() { return s_LODGroup.GetInstanceID().ToString(CultureInfo.InvariantCulture); }

    public static string LODForceLast()
    {
        s_LODGroup.SetLODs(new[] { new LOD(0.5f, null), new LOD(0.2f, null), new LOD(0.05f, null) });
        s_LODGroup.ForceLOD(2);
        return "forced";
    }
    public static string LODForceCount() { s_LODGroup.ForceLOD(s_LODGroup.lodCount); return "count"; }
    public static string LODForceNone() { s_LODGroup.ForceLOD(-1); return "none"; }

    // Plain settings, and the manager's cross-fade duration (positive only).
    public static string LODSettings()
    {
        var sb = new StringBuilder();
        var go = new GameObject("LOD settings");
        LODGroup g = go.AddComponent<LODGroup>();
        g.size = 4f;
        g.localReferencePoint = new Vector3(1f, 2f, 3f);
        g.fadeMode = LODFadeMode.CrossFade;
        g.animateCrossFading = true;
        g.enabled = false;
        sb.Append(F(g.size)).Append(' ').Append(V3(g.localReferencePoint)).Append(' ').Append(g.fadeMode).Append(' ')
          .Append(g.animateCrossFading).Append(' ').Append(g.enabled).Append('\n');
        LODGroup.crossFadeAnimationDuration = 2.5f;
        foreach (float v in new[] { 0f, -1f, float.NaN })
            sb.Append("duration ").Append(F(v)).Append(' ').Append(Outcome(() => LODGroup.crossFadeAnimationDuration = v)).Append(' ')
              .Append(F(LODGroup.crossFadeAnimationDuration)).Append('\n');
        Object.DestroyImmediate(go);
        sb.Append("destroyed ").Append(Outcome(() => g.ForceLOD(0))).Append('\n');
        return sb.ToString();
    }
}
