using System;
using System.Collections.Generic;
using System.Text;
using QorvaEngine;
using Object = QorvaEngine.Object;

// A behaviour whose enabled flag the destroy checks read.
public class DestroyProbe : MonoBehaviour
{
}

// The object, component and game-object tables: primitives, finding by type, adding components,
// delayed destruction and tags.
public static partial class BindingChecks
{
    static string Names(Object[] found, string prefix)
    {
        if (found == null)
            return "null";
        var names = new List<string>();
        int last = int.MinValue;
        bool ascending = true;
        foreach (var o in found)
        {
            if (!o.name.StartsWith(prefix))
                continue;
            ascending &= o.GetInstanceID() > last;
            last = o.GetInstanceID();
            names.Add(o.name);
        }
        return string.Join(",", names.ToArray()) + (ascending ? "" : " (out of order)");
    }

    public static string ObjectTableAnswers()
    {
        var sb = new StringBuilder();
        for (int type = 0; type <= 6; ++type)
        {
            GameObject primitive = GameObject.CreatePrimitive((PrimitiveType)type);
            sb.Append("primitive ").Append(type).Append(' ').Append(primitive == null ? "null" : primitive.name).Append('\n');
            if (primitive != null)
                Object.DestroyImmediate(primitive);
        }
        var unnamed = new GameObject((string)null);
        sb.Append("unnamed ").Append(unnamed.name).Append('\n');
        Object.DestroyImmediate(unnamed);

        var shown = new GameObject("Find.A");
        var inactive = new GameObject("Find.B");
        inactive.SetActive(false);
        var hidden = new GameObject("Find.C");
        hidden.hideFlags = (HideFlags)4;
        var later = new GameObject("Find.D");
        sb.Append("scene ").Append(Names(Object.FindObjectsOfType(typeof(GameObject)), "Find.")).Append('\n');
        sb.Append("including assets ").Append(Names(Object.FindObjectsOfTypeIncludingAssets(typeof(GameObject)), "Find.")).Append('\n');
        sb.Append("all ").Append(Names(Resources.FindObjectsOfTypeAll(typeof(GameObject)), "Find.")).Append('\n');
        sb.Append("transforms ").Append(Object.FindObjectsOfType(typeof(Transform)).Length > 0).Append('\n');
        sb.Append("not an object ").Append(Object.FindObjectsOfType(typeof(string)) == null).Append('\n');
        foreach (var go in new[] { shown, inactive, hidden, later })
            Object.DestroyImmediate(go);

        var holder = new GameObject("Holder");
        sb.Append("add MonoBehaviour ").Append(holder.AddComponent(typeof(MonoBehaviour)) == null).Append('\n');
        sb.Append("add string ").Append(holder.AddComponent(typeof(string)) == null).Append('\n');
        var byName = typeof(GameObject).GetMethod("AddComponentInternal",
            System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance);
        sb.Append("add by name ").Append(byName.Invoke(holder, new object[] { "QorvaEngine.NoSuchThing" }) == null).Append(' ')
          .Append(byName.Invoke(holder, new object[] { "QorvaEngine.GameObject" }) == null).Append('\n');
        sb.Append("add probe ").Append(holder.AddComponent<DestroyProbe>() != null).Append('\n');
        Object.DestroyImmediate(holder);

        sb.Append("tag ").Append(new GameObject("Tagged").tag).Append(' ')
          .Append(Outcome(() => new GameObject("Tagged").tag = "NoSuchTag")).Append(' ')
          .Append(Outcome(() => new GameObject("Tagged").CompareTag(null))).Append('\n');

        Object.Destroy(null);
        sb.Append("destroy null returned\n");
        return sb.ToString();
    }

    static GameObject gDoomed;
    static DestroyProbe gDoomedProbe;

    // Destroy with delay 0: the behaviour is switched off at once, the object goes at the next tick.
    public static string DestroyNow()
    {
        gDoomed = new GameObject("Doomed");
        gDoomedProbe = gDoomed.AddComponent<DestroyProbe>();
        Object.Destroy(gDoomed);
        return "after destroy " + (gDoomed != null) + " " + gDoomedProbe.enabled + "\n";
    }

    public static string AfterTick()
    {
        return "after tick " + (gDoomed != null) + " " + (gDoomedProbe != null) + "\n";
    }
}

// Takes the "Ping" message and notes who got which value.
public class PingReceiver : MonoBehaviour
{
    public static string Heard = "";
    void Ping(object value) { Heard += name + ":" + value + " "; }
}

public static partial class BindingChecks
{
    // Messages by name with and without a required receiver, on game objects and on components; a
    // required message that no script takes is reported (the test reads the log).
    public static string MessageOptionAnswers()
    {
        var root = new GameObject("Msg.Root");
        var child = new GameObject("Msg.Child");
        child.transform.SetParent(root.transform, false);
        child.AddComponent<PingReceiver>();
        PingReceiver.Heard = "";
        child.SendMessage("Ping", 1);
        root.SendMessage("Ping", 2);
        root.SendMessage("Ping", 3, SendMessageOptions.DontRequireReceiver);
        root.BroadcastMessage("Ping", 4);
        child.SendMessageUpwards("Ping", 5);
        root.SendMessageUpwards("Ping", 6);
        child.transform.SendMessage("Ping", 7);
        root.transform.SendMessage("Ping", 8, SendMessageOptions.RequireReceiver);
        root.transform.BroadcastMessage("Nothing", null, SendMessageOptions.DontRequireReceiver);
        child.transform.SendMessageUpwards("Nothing", 9, SendMessageOptions.DontRequireReceiver);
        root.transform.BroadcastMessage("Nothing");
        string heard = PingReceiver.Heard;
        Object.DestroyImmediate(root);
        return heard.Trim() + "\n";
    }
}
