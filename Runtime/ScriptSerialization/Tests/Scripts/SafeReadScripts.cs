using System;
using System.Collections.Generic;
using QorvaEngine;

// Two layouts of one script for the tolerant reader: data written with SafeLayoutA is read into
// SafeLayoutB, whose fields were renamed, retyped, reordered, added and removed since. Check()
// states in C# what each field of B must hold afterwards.

[Serializable]
public class SafeNestedA
{
    public float weight;
    public int[] numbers;
}

[Serializable]
public class SafeNestedB
{
    public int[] numbers;
    public float mass = -1;          // "weight" renamed
    public string extra = "nested default";
}

[Serializable]
public class SafeLeafA
{
    public int count;
    public string tag;
}

[Serializable]
public class SafeLeafB
{
    public string tag = "unset";
    public int count;
    public int bonus = 5;
    public int serial;
    static int s_Created;
    public SafeLeafB() { serial = ++s_Created; }
}

[Serializable]
public struct SafePoint
{
    public int x;
    public int y;
}

public class SafeLayoutA : MonoBehaviour
{
    public int removed;
    public int oldName;
    public int widened;
    public long narrowed;
    public float toDouble;
    public int toText;
    public bool flag;
    public string text;
    public Vector3 position;
    public Color32 tint;
    public int[] numbers;
    public long[] bigs;
    public string[] words;
    public int[] wordsAsInts;
    public SafeNestedA nested;
    public SafeLeafA[] leaves;
    public SafePoint point;
    public QorvaEngine.Object target;
    public Transform goodTarget;
    public QorvaEngine.Object[] targets;
}

public class SafeLayoutB : MonoBehaviour
{
    public Transform goodTargetBefore;
    public Component goodTarget;
    public Transform target;
    public Transform[] targets;
    public SafeLeafB[] leaves;
    public SafeNestedB nested;
    public SafePoint point;
    public List<string> words;
    public string[] wordsAsInts;
    public float[] bigs;
    public List<float> numbers;
    public Color tint = new Color(0.5f, 0.5f, 0.5f, 0.5f);   // stored as one packed "rgba": no parts match
    public Vector3 position;
    public string text;
    public byte flag;
    public string toText = "keep";
    public double toDouble;
    public int narrowed = 77;
    public long widened;
    public int newName = -1;         // "oldName" renamed
    public int added = 42;
    public string missing = "untouched";
    public SafeNestedB absentNested;  // absent from the data: still gets an instance
}

public static class SafeReadFixtures
{
    public static void FillA(SafeLayoutA a, QorvaEngine.Object target, Transform good)
    {
        a.removed = 99;
        a.oldName = 1234;
        a.widened = -5;
        a.narrowed = 1L << 40;
        a.toDouble = 2.5f;
        a.toText = 17;
        a.flag = true;
        a.text = "hello";
        a.position = new Vector3(1, 2, 3);
        a.tint = new Color32(10, 20, 30, 40);
        a.numbers = new int[] { 4, -8, 15 };
        a.bigs = new long[] { 1, 2 };
        a.words = new string[] { "alpha", "", "gamma" };
        a.wordsAsInts = new int[] { 1, 2 };
        a.nested = new SafeNestedA { weight = 6.5f, numbers = new int[] { 9 } };
        a.leaves = new SafeLeafA[] { new SafeLeafA { count = 1, tag = "one" }, new SafeLeafA { count = 2, tag = "two" },
                                     new SafeLeafA { count = 3, tag = "three" } };
        a.point = new SafePoint { x = 7, y = -7 };
        a.target = target;
        a.goodTarget = good;
        a.targets = new QorvaEngine.Object[] { good, target, null };
    }

    // B as it is before the read: leaves of the same count (kept), a nested instance, a tint.
    public static void PrepareB(SafeLayoutB b)
    {
        b.leaves = new SafeLeafB[] { new SafeLeafB(), new SafeLeafB(), new SafeLeafB() };
        b.leaves[0].bonus = 50;
        b.numbers = null;
        b.words = new List<string> { "old" };
    }

    static string Expect(string name, object expected, object actual)
    {
        return Equals(expected, actual) ? "" : name + ": expected " + expected + " got " + actual + "; ";
    }

    // What B must hold after reading A's data; "" when everything matches.
    public static string Check(SafeLayoutA a, SafeLayoutB b, SafeLeafB[] leavesBefore)
    {
        string f = "";
        f += Expect("newName", a.oldName, b.newName);
        f += Expect("widened", (long)a.widened, b.widened);
        f += Expect("narrowed", 77, b.narrowed);                       // SInt64 converts to nothing
        f += Expect("toDouble", (double)a.toDouble, b.toDouble);
        f += Expect("toText", "", b.toText);                          // a stored int makes the string empty
        f += Expect("flag", (byte)1, b.flag);
        f += Expect("text", a.text, b.text);
        f += Expect("position", a.position.x + "," + a.position.y + "," + a.position.z,
                    b.position.x + "," + b.position.y + "," + b.position.z);
        f += Expect("tint", 0.5f, b.tint.r);
        f += Expect("added", 42, b.added);
        f += Expect("missing", "untouched", b.missing);
        f += Expect("numbers.Count", a.numbers.Length, b.numbers == null ? -1 : b.numbers.Count);
        for (int i = 0; b.numbers != null && i < a.numbers.Length; ++i)
            f += Expect("numbers[" + i + "]", (float)a.numbers[i], b.numbers[i]);
        f += Expect("bigs.Length", a.bigs.Length, b.bigs.Length);
        foreach (float big in b.bigs)
            f += Expect("bigs[]", 0f, big);                            // SInt64 elements have no conversion
        f += Expect("words", string.Join("|", a.words), string.Join("|", b.words.ToArray()));
        f += Expect("wordsAsInts", "|", string.Join("|", b.wordsAsInts));
        f += Expect("nested.mass", a.nested.weight, b.nested.mass);
        f += Expect("nested.numbers", a.nested.numbers[0], b.nested.numbers[0]);
        f += Expect("nested.extra", "nested default", b.nested.extra);
        f += Expect("absentNested", true, b.absentNested != null && b.absentNested.extra == "nested default");
        f += Expect("leaves.Length", 3, b.leaves.Length);
        for (int i = 0; i < 3; ++i)
        {
            f += Expect("leaf kept " + i, true, ReferenceEquals(leavesBefore[i], b.leaves[i]));
            f += Expect("leaf count " + i, a.leaves[i].count, b.leaves[i].count);
            f += Expect("leaf tag " + i, a.leaves[i].tag, b.leaves[i].tag);
        }
        f += Expect("leaf bonus", 50, b.leaves[0].bonus);
        f += Expect("point", a.point.x + "," + a.point.y, b.point.x + "," + b.point.y);
        f += Expect("target of the wrong class", true, (object)b.target == null);
        f += Expect("goodTarget", true, ReferenceEquals(a.goodTarget, b.goodTarget));
        f += Expect("goodTargetBefore", true, (object)b.goodTargetBefore == null);
        f += Expect("targets.Length", 3, b.targets.Length);
        f += Expect("targets[0]", true, ReferenceEquals(a.goodTarget, b.targets[0]));
        f += Expect("targets[1] of the wrong class", true, (object)b.targets[1] == null);
        f += Expect("targets[2]", true, (object)b.targets[2] == null);
        return f;
    }

    public static SafeLeafB[] Leaves(SafeLayoutB b) { return b.leaves; }
}

// An int array after one int, to corrupt the stored count.
public class SafeCountProbe : MonoBehaviour
{
    public int before;
    public int[] values;
    public string label;
    public SafeLeafA[] leaves;
}
