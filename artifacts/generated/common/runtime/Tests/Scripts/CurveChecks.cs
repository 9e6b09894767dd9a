using System;
using System.Globalization;
using System.Reflection;
using System.Text;
using QorvaEngine;

// Checks of the curve and gradient bindings.
public static partial class BindingChecks
{
    static string Keys(AnimationCurve curve)
    {
        var parts = new string[curve.length];
        Keyframe[] keys = curve.keys;
        for (int i = 0; i < keys.Length; ++i)
            parts[i] = keys[i].time.ToString(CultureInfo.InvariantCulture) + ":" + keys[i].value.ToString(CultureInfo.InvariantCulture);
        return string.Join(" ", parts);
    }

    static string Bytes(Color c)
    {
        return Math.Round(c.r * 255) + "," + Math.Round(c.g * 255) + "," + Math.Round(c.b * 255) + "," + Math.Round(c.a * 255);
    }

    public static string CurveAnswers()
    {
        var sb = new StringBuilder();
        var curve = new AnimationCurve(new Keyframe(1f, 2f), new Keyframe(0f, 0f));
        sb.Append("sorted ").Append(Keys(curve)).Append(" at half ").Append(curve.Evaluate(0.5f).ToString(CultureInfo.InvariantCulture)).Append('\n');
        sb.Append("add ").Append(curve.AddKey(0.5f, 5f)).Append(' ').Append(curve.AddKey(0.5f, 7f)).Append(' ')
          .Append(curve.AddKey(new Keyframe(2f, 1f))).Append(' ').Append(curve.AddKey(new Keyframe(2f, 9f))).Append(' ').Append(Keys(curve)).Append('\n');
        sb.Append("key 1 ").Append(curve[1].value.ToString(CultureInfo.InvariantCulture)).Append('\n');
        sb.Append("move ").Append(curve.MoveKey(1, new Keyframe(1.5f, 4f))).Append(' ').Append(Keys(curve)).Append('\n');
        curve.RemoveKey(0);
        sb.Append("removed ").Append(Keys(curve)).Append('\n');
        foreach (int index in new[] { -1, 3 })
        {
            sb.Append("bounds ").Append(index).Append(' ').Append(Outcome(() => curve.RemoveKey(index))).Append(" | ")
              .Append(Outcome(() => { Keyframe k = curve[index]; })).Append(" | ").Append(Outcome(() => curve.MoveKey(index, new Keyframe())))
              .Append(" | ").Append(Outcome(() => curve.SmoothTangents(index, 0f))).Append('\n');
        }
        sb.Append("wrap ").Append(curve.preWrapMode).Append(' ').Append(curve.postWrapMode);
        curve.preWrapMode = WrapMode.Loop;
        curve.postWrapMode = WrapMode.PingPong;
        sb.Append(' ').Append(curve.preWrapMode).Append(' ').Append(curve.postWrapMode).Append('\n');
        curve.keys = null;
        sb.Append("emptied ").Append(curve.length).Append(' ').Append(curve.keys.Length).Append('\n');

        // Cleanup clears the handle: later calls raise "GetRef"; index checks still come first.
        typeof(AnimationCurve).GetMethod("Cleanup", BindingFlags.NonPublic | BindingFlags.Instance).Invoke(curve, null);
        sb.Append("cleaned ").Append(Outcome(() => { int n = curve.length; })).Append(" | ").Append(Outcome(() => curve.RemoveKey(-1)))
          .Append(" | ").Append(Outcome(() => curve.RemoveKey(0))).Append('\n');
        typeof(AnimationCurve).GetMethod("Cleanup", BindingFlags.NonPublic | BindingFlags.Instance).Invoke(curve, null);
        var bare = (AnimationCurve)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(AnimationCurve));
        sb.Append("bare ").Append(Outcome(() => bare.Evaluate(0f))).Append('\n');
        return sb.ToString();
    }

    public static string GradientAnswers()
    {
        var sb = new StringBuilder();
        var g = new Gradient();
        sb.Append("default ").Append(g.colorKeys.Length).Append(' ').Append(g.alphaKeys.Length).Append(' ').Append(Bytes(g.Evaluate(0.5f))).Append('\n');
        g.SetKeys(new[] { new GradientColorKey(new Color(1f, 0f, 0f, 1f), 0f), new GradientColorKey(new Color(0f, 0f, 1f, 1f), 1f) },
                  new[] { new GradientAlphaKey(1f, 0f), new GradientAlphaKey(0f, 1f) });
        sb.Append("ends ").Append(Bytes(g.Evaluate(0f))).Append(' ').Append(Bytes(g.Evaluate(-3f))).Append(' ').Append(Bytes(g.Evaluate(1f)))
          .Append(' ').Append(Bytes(g.Evaluate(7f))).Append('\n');
        GradientColorKey[] colors = g.colorKeys;
        sb.Append("keys ").Append(Bytes(colors[1].color)).Append(' ').Append(colors[1].time.ToString(CultureInfo.InvariantCulture)).Append(' ')
          .Append(g.alphaKeys[1].alpha.ToString(CultureInfo.InvariantCulture)).Append('\n');
        g.colorKeys = new GradientColorKey[9];
        g.alphaKeys = null;
        g.SetKeys(null, new GradientAlphaKey[1]);
        sb.Append("refused ").Append(g.colorKeys.Length).Append(' ').Append(Bytes(g.colorKeys[0].color)).Append(' ').Append(g.alphaKeys.Length).Append('\n');
        g.colorKeys = new GradientColorKey[0];
        sb.Append("no keys ").Append(g.colorKeys.Length).Append('\n');
        typeof(Gradient).GetMethod("Cleanup", BindingFlags.NonPublic | BindingFlags.Instance).Invoke(g, null);
        sb.Append("cleaned ").Append(Outcome(() => g.Evaluate(0f))).Append(" | ").Append(Outcome(() => { var k = g.colorKeys; })).Append('\n');
        return sb.ToString();
    }
}
