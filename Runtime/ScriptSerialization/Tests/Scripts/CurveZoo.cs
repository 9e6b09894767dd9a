using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;
using QorvaEngine;

// Script classes with AnimationCurve fields (single, array, list, nested in a class), and a style
// stand-in that counts its after-read calls, for the curve and style field tests.

[Serializable]
public class CurveNest
{
    public AnimationCurve curve;
    public List<AnimationCurve> more;
}

public class CurveZoo : MonoBehaviour
{
    public AnimationCurve single;
    public AnimationCurve[] array;
    public List<AnimationCurve> list;
    public CurveNest nest;
    public AnimationCurve unset;
}

// The same fields in another order, one renamed away and one added: data of CurveZoo read into it
// goes through the tolerant reader's lookups by name.
public class CurveZooMoved : MonoBehaviour
{
    public int added = 7;
    public CurveNest nest;
    public List<AnimationCurve> list;
    public AnimationCurve[] array;
    public AnimationCurve single;
    public AnimationCurve missing;
}

// Managed style stand-in: a native pointer first (never set), and the after-read call the readers
// make on each style they fill.
public sealed class StyleProbe
{
    internal IntPtr m_Ptr;
    public static int afterReads;
    public static string order = "";
    public int tag;

    void InternalOnAfterDeserialize()
    {
        ++afterReads;
        order += tag + ";";
    }
}

public class StyleZoo : MonoBehaviour
{
    public StyleProbe style;
    public StyleProbe[] styles;
}

public static class CurveZooInspector
{
    // A curve of `keys` keys whose times, values and slopes derive from the seed.
    public static AnimationCurve MakeCurve(int keys, float seed)
    {
        Keyframe[] k = new Keyframe[keys];
        for (int i = 0; i < keys; ++i)
            k[i] = new Keyframe(i * 0.5f + seed * 0.01f, seed - i * 1.25f, 0.5f * i - seed * 0.1f, 2.0f - i * 0.75f);
        AnimationCurve curve = new AnimationCurve(k);
        curve.preWrapMode = WrapMode.ClampForever;
        curve.postWrapMode = keys % 2 == 0 ? WrapMode.Loop : WrapMode.PingPong;
        return curve;
    }

    public static void Fill(CurveZoo zoo, int seed)
    {
        zoo.single = MakeCurve(3, seed);
        zoo.array = new AnimationCurve[] { MakeCurve(2, seed + 1), MakeCurve(4, seed + 2) };
        zoo.list = new List<AnimationCurve> { MakeCurve(1, seed + 3), MakeCurve(0, seed + 4), MakeCurve(5, seed + 5) };
        zoo.nest = new CurveNest();
        zoo.nest.curve = MakeCurve(2, seed + 6);
        zoo.nest.more = new List<AnimationCurve> { MakeCurve(3, seed + 7) };
        zoo.unset = null;
    }

    static string F(float f) { return f.ToString("R", CultureInfo.InvariantCulture); }

    // Every key and both wrap modes of a curve, or "null".
    public static string Describe(AnimationCurve curve)
    {
        if (curve == null)
            return "null";
        StringBuilder b = new StringBuilder();
        b.Append("[");
        foreach (Keyframe k in curve.keys)
            b.Append(F(k.time)).Append(",").Append(F(k.value)).Append(",").Append(F(k.inTangent)).Append(",").Append(F(k.outTangent)).Append(";");
        b.Append(curve.preWrapMode).Append("/").Append(curve.postWrapMode).Append("]");
        return b.ToString();
    }

    static string Describe(IList<AnimationCurve> curves)
    {
        if (curves == null)
            return "null";
        StringBuilder b = new StringBuilder();
        b.Append("{");
        foreach (AnimationCurve c in curves)
            b.Append(Describe(c));
        b.Append("}");
        return b.ToString();
    }

    static string Describe(CurveNest nest) { return nest == null ? "null" : "(" + Describe(nest.curve) + " " + Describe(nest.more) + ")"; }

    public static string DescribeZoo(CurveZoo zoo)
    {
        return "single=" + Describe(zoo.single) + " array=" + Describe(zoo.array) + " list=" + Describe(zoo.list) + " nest=" +
               Describe(zoo.nest) + " unset=" + Describe(zoo.unset);
    }

    // The fields CurveZooMoved shares with CurveZoo, in CurveZoo's order and form.
    public static string DescribeMoved(CurveZooMoved zoo)
    {
        return "single=" + Describe(zoo.single) + " array=" + Describe(zoo.array) + " list=" + Describe(zoo.list) + " nest=" +
               Describe(zoo.nest) + " missing=" + Describe(zoo.missing) + " added=" + zoo.added;
    }

    public static string ToJson(CurveZoo zoo) { return ZadiZuzerez.ToJson(zoo); }

    public static void FromJsonOverwrite(string json, CurveZoo zoo) { ZadiZuzerez.FromJsonOverwrite(json, zoo); }

    public static float Evaluate(AnimationCurve curve, float time) { return curve.Evaluate(time); }

    public static void FillStyles(StyleZoo zoo)
    {
        zoo.style = new StyleProbe();
        zoo.style.tag = 10;
        zoo.styles = new StyleProbe[3];
        for (int i = 0; i < 3; ++i)
        {
            zoo.styles[i] = new StyleProbe();
            zoo.styles[i].tag = i;
        }
        StyleProbe.afterReads = 0;
        StyleProbe.order = "";
    }

    public static string AfterReads() { return StyleProbe.afterReads + " " + StyleProbe.order; }
}
