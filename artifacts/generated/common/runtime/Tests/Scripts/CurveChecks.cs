using System;
using System.Globalization;
using System.Reflection;
using System.Runtime.InteropServices;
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

    // The slot accessors over a gradient whose native value sits between two guard zones of 64
    // bytes (the handle pointed at a copy of it): refused slots and counts change no byte, inside
    // the value or around it, while slot 7 and counts of 8 are written where they belong.
    public static string GradientSlotAnswers()
    {
        const int kValueSize = 66, kGuard = 64;
        var sb = new StringBuilder();
        var g = new Gradient();
        FieldInfo handle = typeof(Gradient).GetField("m_Ptr", BindingFlags.NonPublic | BindingFlags.Instance);
        var own = (IntPtr)handle.GetValue(g);
        IntPtr block = Marshal.AllocHGlobal(kGuard + kValueSize + kGuard);
        var image = new byte[kGuard + kValueSize + kGuard];
        for (int i = 0; i < image.Length; ++i)
            image[i] = 0xA5;
        var value = new byte[kValueSize];
        Marshal.Copy(own, value, 0, kValueSize);
        Array.Copy(value, 0, image, kGuard, kValueSize);
        Marshal.Copy(image, 0, block, image.Length);
        handle.SetValue(g, IntPtr.Add(block, kGuard));
        try
        {
            foreach (int index in new[] { -1, 8, 16, int.MaxValue, int.MinValue })
            {
                sb.Append("slot ").Append(index).Append(' ')
                  .Append(Outcome(() => g.SetKey(index, new Color32(0, 0, 0, 0), 0, 0))).Append(" | ")
                  .Append(Outcome(() => { g.GetKey(index); })).Append(" | ")
                  .Append(Outcome(() => { g.GetColorTime(index); })).Append(" | ")
                  .Append(Outcome(() => { g.GetAlphaTime(index); })).Append('\n');
            }
            foreach (int[] counts in new[] { new[] { 1, 2 }, new[] { 2, 9 }, new[] { 256 + 3, 3 }, new[] { -1, 8 } })
                sb.Append("counts ").Append(counts[0]).Append(',').Append(counts[1]).Append(' ')
                  .Append(Outcome(() => g.SetKeyCounts(counts[0], counts[1]))).Append('\n');
            var after = new byte[image.Length];
            Marshal.Copy(block, after, 0, after.Length);
            sb.Append("refused ").Append(Changed(image, after)).Append('\n');

            g.SetKey(7, new Color32(1, 2, 3, 4), 0x10005, 6);
            g.SetKeyCounts(8, 8);
            Color32 seven = g.GetKey(7);
            sb.Append("slot 7 ").Append(seven.r).Append(',').Append(seven.g).Append(',').Append(seven.b).Append(',').Append(seven.a)
              .Append(' ').Append(g.GetColorTime(7)).Append(' ').Append(g.GetAlphaTime(7)).Append(' ')
              .Append(g.colorKeyCount).Append(' ').Append(g.alphaKeyCount).Append('\n');
            Marshal.Copy(block, after, 0, after.Length);
            var guards = (byte[])image.Clone();
            Array.Copy(after, kGuard, guards, kGuard, kValueSize);
            sb.Append("guards ").Append(Changed(guards, after)).Append('\n');
        }
        finally
        {
            handle.SetValue(g, own);
            Marshal.FreeHGlobal(block);
        }
        typeof(Gradient).GetMethod("Cleanup", BindingFlags.NonPublic | BindingFlags.Instance).Invoke(g, null);
        sb.Append("cleaned ").Append(Outcome(() => g.SetKey(0, new Color32(), 0, 0))).Append(" | ").Append(Outcome(() => g.SetKey(8, new Color32(), 0, 0)))
          .Append(" | ").Append(Outcome(() => g.SetKeyCounts(2, 2))).Append(" | ").Append(Outcome(() => { int n = g.colorKeyCount; })).Append('\n');
        return sb.ToString();
    }

    // How many bytes differ between two images of the same length.
    static int Changed(byte[] before, byte[] after)
    {
        int changed = 0;
        for (int i = 0; i < before.Length; ++i)
            if (before[i] != after[i])
                ++changed;
        return changed;
    }
}
