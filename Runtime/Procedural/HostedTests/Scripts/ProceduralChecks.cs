using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Text;
using QorvaEngine;

// Checks of the procedural scripting interface, each answering in lines of text.
public static class ProceduralChecks
{
    static string Outcome(Action action)
    {
        try
        {
            action();
            return "ok";
        }
        catch (Exception e)
        {
            return e.GetType().FullName + ": " + e.Message;
        }
    }

    // The internal calls the two classes declare.
    public static string InternalCallCount()
    {
        int count = 0;
        foreach (Type type in new[] { typeof(ProceduralMaterial), typeof(ProceduralTexture) })
            foreach (MethodInfo method in type.GetMethods(BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static | BindingFlags.Instance | BindingFlags.DeclaredOnly))
                if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                    ++count;
        return count.ToString();
    }

    public static string Inputs(ProceduralMaterial m)
    {
        var sb = new StringBuilder();
        sb.Append(m.HasProceduralProperty("scale")).Append(' ').Append(m.HasProceduralProperty("nothing")).Append('\n');
        m.SetProceduralFloat("scale", 6.5f);
        sb.Append(m.GetProceduralFloat("scale")).Append(' ').Append(m.GetProceduralFloat("nothing")).Append('\n');
        m.SetProceduralVector("tint", new Vector4(0.1f, 0.2f, 0.3f, 0.4f));
        Vector4 v = m.GetProceduralVector("tint");
        sb.Append(v.x).Append(',').Append(v.y).Append(',').Append(v.z).Append(',').Append(v.w).Append('\n');
        m.SetProceduralColor("tint", new Color(1f, 0.5f, 0.25f, 1f));
        Color c = m.GetProceduralColor("tint label");
        sb.Append(c.r).Append(',').Append(c.g).Append(',').Append(c.b).Append(',').Append(c.a).Append('\n');
        sb.Append(m.GetProceduralEnum("mode")).Append(' ').Append(m.GetProceduralEnum("scale")).Append('\n');
        sb.Append(m.isLoadTimeGenerated).Append(' ').Append(m.loadingBehavior).Append(' ').Append(m.cacheSize).Append('\n');
        sb.Append(ProceduralMaterial.isSupported).Append(' ').Append(ProceduralMaterial.substanceProcessorUsage).Append('\n');
        return sb.ToString();
    }

    public static string Descriptions(ProceduralMaterial m)
    {
        var sb = new StringBuilder();
        foreach (ProceduralPropertyDescription d in m.GetProceduralPropertyDescriptions())
        {
            sb.Append(d.name).Append('|').Append(d.label).Append('|').Append(d.group).Append('|').Append(d.type).Append('|')
              .Append(d.hasRange).Append('|').Append(d.minimum).Append('|').Append(d.maximum).Append('|').Append(d.step).Append('|')
              .Append(string.Join(",", d.enumOptions)).Append('|').Append(string.Join(",", d.componentLabels)).Append('\n');
        }
        return sb.ToString();
    }

    // A rebuild after a change gives other pixels; the outputs by name and in order.
    public static string Rebuild(ProceduralMaterial m)
    {
        var sb = new StringBuilder();
        m.RebuildTexturesImmediately();
        ProceduralTexture t = m.GetGeneratedTexture("diffuse");
        Color32[] before = t.GetPixels32(0, 0, t.width, t.height);
        m.SetProceduralVector("tint", new Vector4(0.9f, 0.1f, 0.1f, 1f));
        m.RebuildTexturesImmediately();
        Color32[] after = t.GetPixels32(0, 0, t.width, t.height);
        int changed = 0;
        for (int i = 0; i < after.Length; ++i)
            if (after[i].r != before[i].r || after[i].g != before[i].g || after[i].b != before[i].b)
                ++changed;
        sb.Append(t.width).Append('x').Append(t.height).Append(' ').Append(after.Length).Append(' ').Append(changed > 0).Append('\n');
        sb.Append(t.HasBeenGenerated()).Append(' ').Append(t.hasAlpha).Append(' ').Append(t.format).Append(' ')
          .Append(t.GetProceduralOutputType()).Append(' ').Append(m.isProcessing).Append('\n');
        sb.Append(m.GetGeneratedTexture("diffus") == null).Append(' ').Append(m.GetGeneratedTextures().Length).Append('\n');
        sb.Append(after[0].r).Append(',').Append(after[0].g).Append(',').Append(after[0].b).Append(',').Append(after[0].a).Append('\n');
        return sb.ToString();
    }

    public static string GeneratedTextures(ProceduralMaterial m)
    {
        var sb = new StringBuilder();
        foreach (Texture t in m.GetGeneratedTextures())
            sb.Append(t == null ? "null" : t.name).Append(' ');
        return sb.ToString().TrimEnd();
    }

    public static string CacheSize(ProceduralMaterial m)
    {
        m.cacheSize = ProceduralCacheSize.Tiny;
        return m.cacheSize.ToString();
    }

    // A frozen material refuses what would change it; its getters still answer.
    public static string Frozen(ProceduralMaterial m)
    {
        var sb = new StringBuilder();
        m.FreezeAndReleaseSourceData();
        sb.Append(m.isFrozen).Append('\n');
        sb.Append(Outcome(() => m.SetProceduralFloat("scale", 2f))).Append('\n');
        sb.Append(Outcome(() => m.RebuildTextures())).Append('\n');
        sb.Append(Outcome(() => m.cacheSize = ProceduralCacheSize.Heavy)).Append('\n');
        sb.Append(Outcome(() => m.ClearCache())).Append('\n');
        sb.Append(m.GetProceduralFloat("scale")).Append(' ').Append(m.isReadable).Append('\n');
        return sb.ToString();
    }

    // Set to false, an animated material still reads as generated at load.
    public static string LoadTimeGenerated(ProceduralMaterial m)
    {
        m.isLoadTimeGenerated = false;
        return m.isLoadTimeGenerated + " " + m.loadingBehavior;
    }

    public static string Destroyed(ProceduralMaterial m)
    {
        return Outcome(() => m.GetProceduralFloat("scale"));
    }
}
