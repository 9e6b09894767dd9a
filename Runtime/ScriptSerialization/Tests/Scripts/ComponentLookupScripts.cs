using System;
using System.Collections.Generic;
using System.Reflection;
using QorvaEngine;

// Script classes for the component lookup tests, and C# calls of the lookup bindings checked against
// what reflection says about the classes.

public interface ILookupProbe { }
public interface ILookupUnused { }

public class LookupBase : MonoBehaviour { }
public class LookupDerived : LookupBase, ILookupProbe { }
public class LookupOther : MonoBehaviour, ILookupProbe { }

public static class ComponentLookupCalls
{
    // Every script component of the game object that reflection says is a T, in list order.
    static List<Component> Expected<T>(Component[] all)
    {
        var result = new List<Component>();
        foreach (Component c in all)
            if (typeof(T).IsAssignableFrom(c.GetType()))
                result.Add(c);
        return result;
    }

    // GetComponents<T> against reflection's answer over GetComponents(Component): same objects, same order.
    public static string CheckAgainstReflection(GameObject go)
    {
        Component[] all = go.GetComponents(typeof(Component));
        string failures = "";
        failures += Compare("LookupBase", Expected<LookupBase>(all), go.GetComponents<LookupBase>());
        failures += Compare("LookupDerived", Expected<LookupDerived>(all), go.GetComponents<LookupDerived>());
        failures += Compare("ILookupProbe", Expected<ILookupProbe>(all), go.GetComponents<ILookupProbe>());
        failures += Compare("ILookupUnused", Expected<ILookupUnused>(all), go.GetComponents<ILookupUnused>());
        failures += Compare("MonoBehaviour", Expected<MonoBehaviour>(all), go.GetComponents<MonoBehaviour>());
        return failures;
    }

    static string Compare<T>(string name, List<Component> expected, T[] actual)
    {
        if (actual.GetType().GetElementType() != typeof(T))
            return name + ": element type " + actual.GetType().GetElementType() + "; ";
        if (expected.Count != actual.Length)
            return name + ": " + actual.Length + " instead of " + expected.Count + "; ";
        for (int i = 0; i < actual.Length; ++i)
            if (!ReferenceEquals(expected[i], actual[i]))
                return name + ": element " + i + " differs; ";
        return "";
    }

    static int Version<T>(List<T> list)
    {
        FieldInfo field = typeof(List<T>).GetField("_version", BindingFlags.NonPublic | BindingFlags.Instance);
        return (int)field.GetValue(list);
    }

    static int Capacity<T>(List<T> list) { return list.Capacity; }

    // Fills a list with spare room: "count capacity sameArray versionChanged nullTail".
    public static string FillList(GameObject go)
    {
        var list = new List<LookupBase>(8);
        list.Add(null); list.Add(null); list.Add(null);
        FieldInfo items = typeof(List<LookupBase>).GetField("_items", BindingFlags.NonPublic | BindingFlags.Instance);
        object before = items.GetValue(list);
        var array = (LookupBase[])before;
        for (int i = 0; i < array.Length; ++i) array[i] = null;
        int version = Version(list);
        go.GetComponents<LookupBase>(list);
        bool nullTail = true;
        var after = (LookupBase[])items.GetValue(list);
        for (int i = list.Count; i < after.Length; ++i) nullTail &= after[i] == null;
        return list.Count + " " + Capacity(list) + " " + ReferenceEquals(before, after) + " " + (Version(list) != version) + " " + nullTail;
    }

    // A list too short for the matches gets a new array: "count capacity".
    public static string FillShortList(GameObject go)
    {
        var list = new List<ILookupProbe>(0);
        go.GetComponents<ILookupProbe>(list);
        return list.Count + " " + Capacity(list);
    }

    // Component.GetComponents(Type, List<Component>) on one of the object's components.
    public static int ListThroughComponent(Component component, Type type)
    {
        var list = new List<Component>();
        list.Add(null);
        component.GetComponents(type, list);
        foreach (Component c in list)
            if (c == null || !type.IsAssignableFrom(c.GetType()))
                return -1;
        return list.Count;
    }

    public static string NullTypeMessage(GameObject go)
    {
        try { go.GetComponent((Type)null); }
        catch (ArgumentException e) { return e.Message; }
        return "no exception";
    }

    public static Component FastPath<T>(GameObject go) where T : Component { return go.GetComponent<T>(); }
    public static Component FastTransform(GameObject go) { return go.GetComponent<Transform>(); }
    public static Component FastDerived(GameObject go) { return go.GetComponent<LookupDerived>(); }
    public static object FastInterface(GameObject go) { return go.GetComponent<ILookupProbe>(); }
    public static Component InChildren(GameObject go, Type type, bool includeInactive) { return go.GetComponentInChildren(type, includeInactive); }
    public static Component InParent(GameObject go, Type type) { return go.GetComponentInParent(type); }
    public static int CountInChildren(GameObject go, bool includeInactive) { return go.GetComponentsInChildren<LookupBase>(includeInactive).Length; }
    public static int CountInParents(GameObject go, bool includeInactive) { return go.GetComponentsInParent<LookupBase>(includeInactive).Length; }
    public static string UntypedElementType(GameObject go)
    {
        return go.GetComponents(typeof(LookupDerived)).GetType().GetElementType().Name;
    }
}
