using System;
using System.Globalization;
using System.Text;
using QorvaEngine;

// Counts the dimension-change messages its rect transform sends.
public class RectDimensionCounter : MonoBehaviour
{
    public int changes;
    void OnRectTransformDimensionsChange() { ++changes; }
}

public static partial class BindingChecks
{
    static string V2(Vector2 v)
    {
        return v.x.ToString("0.#####", CultureInfo.InvariantCulture) + "," + v.y.ToString("0.#####", CultureInfo.InvariantCulture);
    }

    static string RectText(Rect r)
    {
        return string.Format(CultureInfo.InvariantCulture, "{0},{1} {2}x{3}", r.x, r.y, r.width, r.height);
    }

    static string RectOutcome(Action action)
    {
        try
        {
            action();
            return "returned";
        }
        catch (Exception e)
        {
            return e.GetType().Name;
        }
    }

    public static string RectTransformAnchors()
    {
        var sb = new StringBuilder();
        var go = new GameObject("Panel");
        var rt = go.AddComponent<RectTransform>();
        sb.Append("replaced ").Append(rt != null && go.transform == rt).Append('\n');
        var counter = go.AddComponent<RectDimensionCounter>();

        rt.anchorMin = new Vector2(0.25f, 0.5f);
        rt.anchorMax = new Vector2(0.75f, 0.5f);
        rt.pivot = new Vector2(0.5f, 0.25f);
        rt.sizeDelta = new Vector2(100, 40);
        rt.anchoredPosition = new Vector2(3, -2);
        sb.Append("fields ").Append(V2(rt.anchorMin)).Append(' ').Append(V2(rt.anchorMax)).Append(' ')
          .Append(V2(rt.pivot)).Append(' ').Append(V2(rt.sizeDelta)).Append(' ').Append(V2(rt.anchoredPosition)).Append('\n');
        sb.Append("rect ").Append(RectText(rt.rect)).Append('\n');

        // Within 0.00008 of the stored value in both components: nothing stored, nothing sent.
        int before = counter.changes;
        rt.sizeDelta = new Vector2(100.00005f, 39.99995f);
        sb.Append("near ").Append(V2(rt.sizeDelta)).Append(' ').Append(counter.changes - before).Append('\n');
        rt.sizeDelta = new Vector2(100.001f, 40);
        sb.Append("far ").Append(counter.changes - before > 0).Append('\n');

        var tracker = new DrivenRectTransformTracker();
        tracker.Add(go, rt, DrivenTransformProperties.All);
        // The driven fields are internal to the engine assembly.
        var flags = System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance;
        object drivenBy = typeof(RectTransform).GetProperty("drivenByObject", flags).GetValue(rt, null);
        object driven = typeof(RectTransform).GetProperty("drivenProperties", flags).GetValue(rt, null);
        sb.Append("driven ").Append(drivenBy == null).Append(' ').Append((int)(DrivenTransformProperties)driven).Append('\n');
        tracker.Clear();

        QorvaEngine.Object.DestroyImmediate(go);
        sb.Append("destroyed ").Append(RectOutcome(() => { var v = rt.anchorMin; })).Append(' ')
          .Append(RectOutcome(() => rt.pivot = new Vector2(0, 0))).Append(' ')
          .Append(RectOutcome(() => { var r = rt.rect; })).Append('\n');
        return sb.ToString();
    }
}
