using System;
using System.Collections.Generic;
using QorvaEngine;

// Classes and calls for the ZadiZuzerez tests: every call returns its result as text, or the
// exception it raised as "TypeName: message".

[Serializable]
public class JsonPoint
{
    public int x;
    public int y = 2;
}

[Serializable]
public struct JsonPair
{
    public int a;
    public float b;
}

[Serializable]
public class JsonBase
{
    public int baseValue = 1;
}

[Serializable]
public class JsonEverything : JsonBase
{
    public bool flag = true;
    public char letter = 'A';
    public sbyte sb = -1;
    public byte by = 200;
    public short sh = -300;
    public ushort us = 60000;
    public int i = int.MinValue;
    public uint ui = uint.MaxValue;
    public long l = long.MinValue;
    public ulong ul = ulong.MaxValue;
    public float f = 0.1f;
    public double d = -0.0;
    public string s = "tab\t\"\u00e9";
    public string nullString;
    public Vector3 v3 = new Vector3(1, 2, 3);
    public Rect rect = new Rect(1, 2, 3, 4);
    public LayerMask mask = -1;
    public Color32 c32 = new Color32(255, 0, 0, 255);
    public IntEnum ie = IntEnum.Big;
    public ShortEnum unsupported = ShortEnum.A;
    public JsonPoint nested = new JsonPoint { x = 5 };
    public JsonPoint nullNested;
    public JsonPair pair = new JsonPair { a = 7, b = 0.5f };
    public int[] ints = { 1, 2, 3 };
    public int[] nullInts;
    public bool[] flags = { true, false };
    public char[] chars = { 'A', 'B' };
    public List<string> names = new List<string> { "x", null };
    public JsonPoint[] points = { new JsonPoint { x = 1 }, null };
    public List<JsonPair> pairs = new List<JsonPair> { new JsonPair { a = 3 } };
    [NonSerialized] public int skipped = 9;
    int privateValue = 8;
    [SerializeField] int serializedPrivate = 6;
    public int PrivateSum() { return privateValue + serializedPrivate; }
}

[Serializable]
public class JsonReadTarget
{
    public int a = 1;
    public int b = 2;
    public string s;
    public int[] arr;
    public bool[] flags;
    public Color32[] colors;
    public Vector3 v = new Vector3(1, 2, 3);
    public JsonPoint nested;
    public List<JsonPoint> points;
    public JsonPair[] pairs;
    public long big;
    public ulong ubig;
    public char letter;
}

public class JsonCallbacks : ISerializationCallbackReceiver
{
    public int value;
    public int before;
    public int after;
    public void OnBeforeSerialize() { before++; }
    public void OnAfterDeserialize() { after++; }
}

public abstract class JsonAbstract
{
    public int a;
}

public class JsonGeneric<T>
{
    public T value;
}

public class JsonScript : MonoBehaviour
{
    public int health = 10;
    public string title = "hero";
}

public class JsonAsset : ScriptableObject
{
    public float speed = 1.5f;
}

public static class JsonCalls
{
    static string Describe(Exception e)
    {
        ArgumentNullException nullArgument = e as ArgumentNullException;
        if (nullArgument != null)
            return "ArgumentNullException(" + nullArgument.ParamName + ")";
        return e.GetType().Name + ": " + e.Message;
    }

    static string Text(string json) { return json == "<null>" ? null : json; }

    public static string ToJson(object o, bool pretty)
    {
        try { return ZadiZuzerez.ToJson(o, pretty); }
        catch (Exception e) { return Describe(e); }
    }

    public static string ToJsonDefault(object o)
    {
        try { return ZadiZuzerez.ToJson(o); }
        catch (Exception e) { return Describe(e); }
    }

    // Makes an object of the named type ("" for a null type) and describes it.
    public static string FromJson(string json, string typeName)
    {
        try
        {
            Type type = TypeByName(typeName);
            object o = ZadiZuzerez.FromJson(Text(json), type);
            if (o == null)
                return "null";
            return o.GetType().Name + " " + ZadiZuzerez.ToJson(o);
        }
        catch (Exception e) { return Describe(e); }
    }

    public static Type TypeByName(string typeName)
    {
        switch (typeName)
        {
            case "": return null;
            case "string": return typeof(string);
            case "int[]": return typeof(int[]);
            case "int*": return typeof(int).MakePointerType();
            case "JsonGeneric<>": return typeof(JsonGeneric<>);
            case "JsonGeneric<int>": return typeof(JsonGeneric<int>);
            case "List<int>": return typeof(List<int>);
            case "JsonAbstract": return typeof(JsonAbstract);
            case "JsonAsset": return typeof(JsonAsset);
            case "JsonScript": return typeof(JsonScript);
            case "Transform": return typeof(Transform);
            case "IDisposable": return typeof(IDisposable);
            case "JsonPair": return typeof(JsonPair);
            case "JsonPoint": return typeof(JsonPoint);
            case "JsonReadTarget": return typeof(JsonReadTarget);
            case "JsonEverything": return typeof(JsonEverything);
            case "T": return typeof(JsonGeneric<>).GetGenericArguments()[0];
        }
        throw new ArgumentException("unknown test type " + typeName);
    }

    public static string FromJsonGeneric(string json)
    {
        try
        {
            JsonPair pair = ZadiZuzerez.FromJson<JsonPair>(json);
            return pair.a + " " + pair.b;
        }
        catch (Exception e) { return Describe(e); }
    }

    public static string Overwrite(string json, object target)
    {
        try
        {
            ZadiZuzerez.FromJsonOverwrite(Text(json), target);
            return target == null ? "done" : ZadiZuzerez.ToJson(target);
        }
        catch (Exception e) { return Describe(e); }
    }

    public static JsonReadTarget NewReadTarget() { return new JsonReadTarget(); }
    public static JsonEverything NewEverything() { return new JsonEverything(); }
    public static JsonTexts NewTexts() { return new JsonTexts(); }
    public static JsonCallbacks NewCallbacks() { return new JsonCallbacks(); }
    public static object BoxedPair() { return new JsonPair { a = 4, b = 2.5f }; }

    public static string NestedState(JsonEverything e)
    {
        return (e.nullNested == null ? "null" : "set") + " " + (e.points[1] == null ? "null" : "set") + " " +
               (e.nullInts == null ? "null" : "set");
    }

    public static string CallbackCounts(JsonCallbacks c) { return c.before + " " + c.after; }

    // The array fields of a read target, as the tests compare them.
    public static string Arrays(JsonReadTarget t)
    {
        return (t.s == null ? "null" : "'" + t.s + "'") + "|" + (t.nested == null ? "null" : "set") + "|" +
               Join(t.arr) + "|" + Join(t.flags) + "|" + (t.colors == null ? "null" : t.colors.Length + ":" +
               (t.colors.Length > 0 ? t.colors[0].r + "," + t.colors[0].g + "," + t.colors[0].b + "," + t.colors[0].a : ""));
    }

    static string Join<T>(T[] values)
    {
        if (values == null)
            return "null";
        string text = "";
        foreach (T value in values)
            text += (text.Length > 0 ? "," : "") + value;
        return text;
    }

    // Reads a counted holder and lists each element as order:value (the constructor count starts anew).
    public static string CountedElements(string json)
    {
        JsonCountedElement.made = 0;
        try
        {
            JsonCountedHolder h = ZadiZuzerez.FromJson<JsonCountedHolder>(json);
            string text = "items";
            foreach (JsonCountedElement e in h.items)
                text += " " + e.order + ":" + e.value;
            text += " | list";
            foreach (JsonCountedElement e in h.list)
                text += " " + e.order + ":" + e.value;
            text += " | single " + (h.single == null ? "null" : h.single.order + ":" + h.single.value);
            text += " | broken";
            foreach (JsonBrokenStatic b in h.broken)
                text += " " + (b == null ? "null" : b.value.ToString());
            text += " | numbers " + Join(h.numbers.ToArray());
            return text;
        }
        catch (Exception e) { return Describe(e); }
    }

    public static bool SameArray(JsonReadTarget t, int[] previous) { return ReferenceEquals(t.arr, previous); }
    public static int[] ArrayOf(JsonReadTarget t) { return t.arr; }
    public static void SetArray(JsonReadTarget t, int length) { t.arr = length < 0 ? null : new int[length]; }
}

// Elements whose constructors number themselves in the order they run; the second one refuses
// after numbering itself.
[Serializable]
public class JsonCountedElement
{
    public static int made;
    public int value = -1;
    public int order;

    public JsonCountedElement()
    {
        order = ++made;
        if (order == 2)
            throw new InvalidOperationException("element 2 refused");
    }
}

// A class whose static initializer fails.
[Serializable]
public class JsonBrokenStatic
{
    static int seed = Seed();
    public int value = 3;

    static int Seed() { throw new InvalidOperationException("no seed"); }
    public int Seeded() { return seed; }
}

[Serializable]
public class JsonCountedHolder
{
    public JsonCountedElement[] items;
    public List<JsonCountedElement> list;
    public JsonCountedElement single;
    public JsonBrokenStatic[] broken;
    public List<int> numbers;
}

// Texts around the length the writer narrows on the stack (256 units), one with a NUL inside, one
// ending beyond ASCII and one with bytes to escape.
[Serializable]
public class JsonTexts
{
    public string t255 = new string('a', 255);
    public string t256 = new string('b', 256);
    public string t257 = new string('c', 257);
    public string withNul = "ab\0cd";
    public string wideAtEnd = new string('d', 200) + "\u00e9";
    public string quoted = "say \"hi\"\\";
}

// The benchmark's document: many small records of mixed field kinds.
[Serializable]
public class JsonBenchRecord
{
    public int id;
    public float weight;
    public double score;
    public bool alive;
    public string name;
    public Vector3 position;
    public int[] tags;
}

[Serializable]
public class JsonBenchHolder
{
    public List<JsonBenchRecord> records = new List<JsonBenchRecord>();

    public static JsonBenchHolder Make(int count)
    {
        JsonBenchHolder holder = new JsonBenchHolder();
        for (int i = 0; i < count; ++i)
            holder.records.Add(new JsonBenchRecord {
                id = i, weight = i * 0.25f, score = i / 3.0, alive = (i & 1) == 0, name = "record " + i,
                position = new Vector3(i, -i, 0.5f), tags = new int[] { i, i + 1 } });
        return holder;
    }
}

[Serializable]
public class JsonWrappers
{
    public RectOffset offset = new RectOffset(1, 2, 3, 4);
    public RectOffset nullOffset;
    public Gradient gradient;
    public RectOffset[] offsets = { new RectOffset(5, 6, 7, 8), null };

    public static JsonWrappers Make() { return new JsonWrappers(); }
    public static string Describe(JsonWrappers w)
    {
        return (w.nullOffset == null ? "null" : w.nullOffset.left + "," + w.nullOffset.bottom) + "|" +
               (w.gradient == null ? "null" : w.gradient.colorKeyCount + "," + w.gradient.GetColorTime(1)) + "|" +
               (w.offsets == null ? "null" : w.offsets.Length + ":" + (w.offsets[0] == null ? "null" : w.offsets[0].left.ToString()));
    }
}
