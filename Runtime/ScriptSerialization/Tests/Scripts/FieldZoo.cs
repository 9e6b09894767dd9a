using System;
using System.Collections.Generic;
using QorvaEngine;

// Script classes with every kind of serialized field, for the round-trip tests. FieldZooFill gives
// each field a value derived from a seed, so that two fills with different seeds differ everywhere.

public enum ByteEnum : byte { Zero = 0, One = 1, Max = 255 }
public enum IntEnum { MinusOne = -1, Zero = 0, Big = 0x12345678 }
public enum SByteEnum : sbyte { A = -1 }
public enum ShortEnum : short { A = -2 }
public enum UShortEnum : ushort { A = 3 }
public enum UIntEnum : uint { A = 4 }
public enum LongEnum : long { A = -5 }
public enum ULongEnum : ulong { A = 6 }

[Serializable]
public class ZooNested
{
    public int id;
    public string label;
    public List<int> numbers;
    public ZooLeaf leaf;
}

[Serializable]
public class ZooLeaf
{
    public float weight;
}

[Serializable]
public struct ZooStruct
{
    public int a;
    public Vector2 position;
    public string text;
}

public class ZooBase : MonoBehaviour
{
    public int baseValue;
    [SerializeField] protected string baseName;
    public void SetBaseName(string name) { baseName = name; }
}

public class FieldZoo : ZooBase
{
    public bool boolValue;
    public char charValue;
    public sbyte sbyteValue;
    public byte byteValue;
    public short shortValue;
    public ushort ushortValue;
    public int intValue;
    public uint uintValue;
    public long longValue;
    public ulong ulongValue;
    public float floatValue;
    public double doubleValue;
    public string stringValue;
    public Vector3 vector3Value;
    public Vector2 vector2Value;
    public Vector4 vector4Value;
    public Rect rectValue;
    public Quaternion quaternionValue;
    public Matrix4x4 matrixValue;
    public Bounds boundsValue;
    public Color colorValue;
    public Color32 color32Value;
    public LayerMask layerMaskValue;
    public Gradient gradientValue;
    public RectOffset rectOffsetValue;
    public ByteEnum byteEnum;
    public IntEnum intEnum;
    public ZooNested nested;
    public ZooStruct structValue;
    public QorvaEngine.Object objectReference;
    public Transform transformReference;

    public bool[] boolArray;
    public byte[] byteArray;
    public short[] shortArray;
    public int[] intArray;
    public long[] longArray;
    public float[] floatArray;
    public double[] doubleArray;
    public char[] charArray;
    public string[] stringArray;
    public Vector3[] vector3Array;
    public Color32[] color32Array;
    public ByteEnum[] byteEnumArray;
    public IntEnum[] intEnumArray;
    public ZooStruct[] structArray;
    public ZooNested[] nestedArray;
    public QorvaEngine.Object[] objectArray;
    public List<int> intList;
    public List<string> stringList;
    public List<ZooNested> nestedList;
    public List<Matrix4x4> matrixList;
    public List<QorvaEngine.Object> objectList;
    public Gradient[] gradientArray;
    public List<RectOffset> rectOffsetList;

    [SerializeField] private int privateSerialized;
    [SerializeField] int m_Hidden;
    public void SetPrivate(int a, int b) { privateSerialized = a; m_Hidden = b; }
}

// Which fields are serialized.
public class AccessZoo : MonoBehaviour
{
    public int publicField;
    private int privateField;
    [SerializeField] private int privateSerialized;
    protected int protectedField;
    [SerializeField] protected int protectedSerialized;
    internal int internalField;
    [SerializeField] internal int internalSerialized;
    protected internal int protectedInternalField;
    public static int staticField;
    [SerializeField] static int staticSerialized;
    public readonly int readonlyField;
    public const int constField = 3;
    [NonSerialized] public int notSerialized;
    public Action actionField;
    public event Action SomethingHappened;
    public int AutoProperty { get; set; }
    public AccessZoo selfReference;
    public ZooSelf selfTyped;
    public object plainObject;
    public int[][] jaggedArray;
    public List<int[]> listOfArrays;
    public Dictionary<int, int> dictionary;
    public NotSerializableClass notSerializable;
    public int last;

    public int PrivateField { get { return privateField + internalField + protectedField + protectedInternalField + staticSerialized; } }
    public void Raise() { if (SomethingHappened != null) SomethingHappened(); }
}

[Serializable]
public class ZooSelf
{
    public int value;
    public ZooSelf next;
}

public class NotSerializableClass
{
    public int value;
}

[SerializePrivateVariables]
public class PrivateVariablesZoo : MonoBehaviour
{
    int hiddenA;
    private string hiddenB;
    [NonSerialized] int skipped;
    public int Sum() { return hiddenA + skipped + (hiddenB == null ? 0 : hiddenB.Length); }
}

// Enums over every underlying width: only byte and int are serialized; the others are errors.
public class EnumWidths : MonoBehaviour
{
    public ByteEnum byteEnum;
    public SByteEnum sbyteEnum;
    public ShortEnum shortEnum;
    public UShortEnum ushortEnum;
    public IntEnum intEnum;
    public UIntEnum uintEnum;
    public LongEnum longEnum;
    public ULongEnum ulongEnum;
}

// Two serializable classes that refer to each other: the composition recurses to the depth limit.
[Serializable]
public class RecursiveA
{
    public int a;
    public RecursiveB b;
}

[Serializable]
public class RecursiveB
{
    public RecursiveA a;
    public List<RecursiveA> list;
}

public class RecursiveHolder : MonoBehaviour
{
    public RecursiveA root;
    public int after;
}

namespace ZooSpace
{
    [Serializable]
    public class Spaced
    {
        public Spaced2 inner;
    }

    [Serializable]
    public class Spaced2
    {
        public Spaced outer;
    }

    public class SpacedHolder : MonoBehaviour
    {
        public Spaced spaced;
    }
}

// Counts its serialization callbacks, and those of a nested class.
public class CallbackCounter : MonoBehaviour, ISerializationCallbackReceiver
{
    public int value;
    public CallbackNested nested;
    [NonSerialized] public int before;
    [NonSerialized] public int after;

    public void OnBeforeSerialize() { ++before; }
    public void OnAfterDeserialize() { ++after; }
}

[Serializable]
public class CallbackNested : ISerializationCallbackReceiver
{
    public int inner;
    [NonSerialized] public int before;
    [NonSerialized] public int after;

    public void OnBeforeSerialize() { ++before; }
    public void OnAfterDeserialize() { ++after; }
}

public class ThrowingCallback : MonoBehaviour, ISerializationCallbackReceiver
{
    public int value;
    public int second;
    public void OnBeforeSerialize() { throw new InvalidOperationException("before failed"); }
    public void OnAfterDeserialize() { throw new InvalidOperationException("after failed"); }
}

public class EmptyScript : MonoBehaviour
{
}

// Small classes whose stream bytes the tests check exactly.
public class LayoutProbe : MonoBehaviour
{
    public bool flag;
    public int number;
    public short first;
    public short second;
    public long wide;
    public string text;
    public Color32 tint;
    public double precise;
}

public class StringProbe : MonoBehaviour
{
    public string text;
    public int after;
}

public class IntArrayProbe : MonoBehaviour
{
    public int[] values;
    public List<int> list;
}

// Two classes with the same stream layout and different reference field types.
public class AnyReferenceProbe : MonoBehaviour
{
    public QorvaEngine.Object target;
}

public class TransformReferenceProbe : MonoBehaviour
{
    public Transform target;
}

// Managed methods for the invocation tests.
public static class InvokeProbe
{
    public static int Throws() { throw new InvalidOperationException("invoke probe failed"); }
    public static bool ReturnsTrue() { return true; }
    public static int ReturnsSeven() { return 7; }
    public static void ReturnsNothing() { }
    public static object ReturnsNull() { return null; }
    public static int Sum(int a, int b, int c, int d, int e, int f, int g, int h, int i, int j) { return a + b + c + d + e + f + g + h + i + j; }
    public static string Name(QorvaEngine.Object o) { return o == null ? "null" : o.GetType().Name; }
    public static int Instance() { return 1; }
}

public class TypeTreeProbe : MonoBehaviour
{
    public bool flag;
    public char letter;
    public IntEnum mode;
    public List<byte> bytes;
    public short[] shorts;
    public string text;
    public Transform target;
    public Color32 tint;
    public Color color;
    public ZooLeaf leaf;
    public List<ZooLeaf> leaves;
}

// Twenty serialized fields of the common kinds, for the loading benchmark.
[Serializable]
public struct BenchPair
{
    public int id;
    public float weight;
}

public class BenchTwentyFields : MonoBehaviour
{
    public int health = 100;
    public int armor = 5;
    public int level = 3;
    public int score = 12345;
    public float speed = 4.5f;
    public float jump = 2.0f;
    public float gravity = -9.81f;
    public bool alive = true;
    public bool visible = true;
    public string title = "bench object";
    public new string tag = "enemy";
    public Vector3 position = new Vector3(1, 2, 3);
    public Vector3 velocity = new Vector3(0, -1, 0);
    public Color tint = new Color(1, 0.5f, 0.25f, 1);
    public double precise = 0.123456789;
    public long ticks = 1234567890123;
    public IntEnum mode = IntEnum.Big;
    public int[] slots = { 1, 2, 3, 4 };
    public List<float> weights = new List<float> { 0.5f, 1.5f };
    public BenchPair pair;
}

[Serializable]
public class RemapNested
{
    public int plain;
    public QorvaEngine.Object inner;
}

public class RemapProbe : MonoBehaviour, ISerializationCallbackReceiver
{
    public int number;
    public GameObject single;
    public List<QorvaEngine.Object> many;
    public RemapNested nested;
    public QorvaEngine.Object[] missing;
    [NonSerialized] public int before;
    [NonSerialized] public int after;
    public void OnBeforeSerialize() { ++before; }
    public void OnAfterDeserialize() { ++after; }
}

// Wrapper fields that hold nothing.
public class WrapperProbe : MonoBehaviour
{
    public Gradient gradient;
    public RectOffset offset;
    public RectOffset[] offsets;
}

[Serializable]
public class EmptySerializable
{
}

public class ListProbe : MonoBehaviour
{
    public List<int> numbers;
    public EmptySerializable empty;
    public Gradient ramp;
    public RectOffset[] offsets;

    public void MakeRoomyList() { numbers = new List<int>(16); numbers.Add(7); numbers.Add(8); }
    public int Capacity() { return numbers.Capacity; }
}
