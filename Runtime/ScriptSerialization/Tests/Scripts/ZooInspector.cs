using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using System.Text;
using QorvaEngine;

// An independent check of the native serializer, through reflection: which fields a class
// serializes, in which order, and what values an object holds in them.
public static class ZooInspector
{
    const BindingFlags kDeclared = BindingFlags.Instance | BindingFlags.Static | BindingFlags.Public |
                                   BindingFlags.NonPublic | BindingFlags.DeclaredOnly;

    static bool IsEngineBase(Type t)
    {
        return t == typeof(MonoBehaviour) || t == typeof(ScriptableObject) || t == typeof(QorvaEngine.Object) ||
               t == typeof(object) || t == typeof(ValueType);
    }

    static bool IsList(Type t) { return t.IsGenericType && t.GetGenericTypeDefinition() == typeof(List<>); }

    static Type ElementType(Type t)
    {
        if (t.IsArray) return t.GetElementType();
        if (IsList(t)) return t.GetGenericArguments()[0];
        return null;
    }

    static bool IsEngineValue(Type t)
    {
        return t == typeof(Vector2) || t == typeof(Vector3) || t == typeof(Vector4) || t == typeof(Rect) ||
               t == typeof(Quaternion) || t == typeof(Matrix4x4) || t == typeof(Bounds) || t == typeof(Color) ||
               t == typeof(Color32) || t == typeof(LayerMask);
    }

    static bool IsSupportedEnum(Type t)
    {
        if (!t.IsEnum) return false;
        Type u = Enum.GetUnderlyingType(t);
        return u == typeof(byte) || u == typeof(int);
    }

    static bool IsLeaf(Type t)
    {
        return t.IsPrimitive && t != typeof(IntPtr) && t != typeof(UIntPtr) || t == typeof(string) || IsEngineValue(t) ||
               IsSupportedEnum(t) || typeof(QorvaEngine.Object).IsAssignableFrom(t) || t == typeof(Gradient) ||
               t == typeof(RectOffset);
    }

    static bool IsNestable(Type t)
    {
        return t.IsSerializable && !t.IsAbstract && !t.IsInterface && !t.IsEnum && t.Assembly != typeof(object).Assembly &&
               !t.IsGenericType;
    }

    static bool Serialized(Type declaring, FieldInfo f, int depth)
    {
        if (f.IsStatic || f.IsInitOnly || f.IsNotSerialized) return false;
        Type t = f.FieldType;
        if (!t.IsValueType && !t.IsArray && !IsList(t) && t != typeof(string))
        {
            if (typeof(MulticastDelegate).IsAssignableFrom(t)) return false;
            if (t == declaring && !typeof(QorvaEngine.Object).IsAssignableFrom(t)) return false;
        }
        bool classOrArray = (!t.IsValueType && t != typeof(string)) || t.IsArray || IsList(t);
        if (depth > 7 && classOrArray) return false;
        if (f.Name.Contains(".")) return false;
        if (f.IsPublic) return true;
        if (declaring.IsDefined(typeof(SerializePrivateVariables), false)) return true;
        return f.IsDefined(typeof(SerializeField), false);
    }

    // Serialized fields of a class, base classes first.
    static List<FieldInfo> Fields(Type t, int depth)
    {
        List<FieldInfo> result = new List<FieldInfo>();
        if (t.BaseType != null && !IsEngineBase(t.BaseType) && !t.IsValueType)
            result.AddRange(Fields(t.BaseType, depth));
        foreach (FieldInfo f in t.GetFields(kDeclared))
        {
            if (!Serialized(t, f, depth)) continue;
            Type ft = f.FieldType;
            Type element = ElementType(ft);
            if (element != null)
            {
                if (IsLeaf(element) || (IsNestable(element) && ElementType(element) == null)) result.Add(f);
            }
            else if (IsLeaf(ft) || IsNestable(ft))
                result.Add(f);
        }
        return result;
    }

    // Names in the order of the native command list (nested fields follow their field).
    public static string FieldOrder(string className)
    {
        Type t = Type.GetType(className);
        StringBuilder sb = new StringBuilder();
        AppendOrder(t, 0, sb);
        return sb.ToString().TrimEnd(' ');
    }

    static void AppendOrder(Type t, int depth, StringBuilder sb)
    {
        foreach (FieldInfo f in Fields(t, depth))
        {
            sb.Append(f.Name).Append(' ');
            Type element = ElementType(f.FieldType);
            Type nested = element ?? f.FieldType;
            if (!IsLeaf(nested) && IsNestable(nested))
                AppendOrder(nested, depth + 1, sb);
        }
    }

    // Every serialized value, recursively, as text.
    public static string Describe(object o)
    {
        StringBuilder sb = new StringBuilder();
        DescribeObject(o, o.GetType(), 0, sb);
        return sb.ToString();
    }

    static void DescribeObject(object o, Type t, int depth, StringBuilder sb)
    {
        if (o == null) { sb.Append("null"); return; }
        sb.Append('{');
        foreach (FieldInfo f in Fields(t, depth))
        {
            sb.Append(f.Name).Append('=');
            DescribeValue(f.GetValue(o), f.FieldType, depth + 1, sb);
            sb.Append(';');
        }
        sb.Append('}');
    }

    static void DescribeValue(object v, Type t, int depth, StringBuilder sb)
    {
        Type element = ElementType(t);
        if (element != null)
        {
            if (v == null) { sb.Append("null"); return; }
            sb.Append('[');
            foreach (object e in (IEnumerable)v)
            {
                DescribeValue(e, element, depth, sb);
                sb.Append(',');
            }
            sb.Append(']');
            return;
        }
        if (v == null) { sb.Append("null"); return; }
        if (typeof(QorvaEngine.Object).IsAssignableFrom(t)) { sb.Append("ref:").Append(((QorvaEngine.Object)v).GetInstanceID()); return; }
        if (t == typeof(Gradient) || t == typeof(RectOffset)) { sb.Append(v.ToString()); return; }
        if (t == typeof(float)) { sb.Append(((float)v).ToString("R", CultureInfo.InvariantCulture)); return; }
        if (t == typeof(double)) { sb.Append(((double)v).ToString("R", CultureInfo.InvariantCulture)); return; }
        if (t == typeof(char)) { sb.Append((int)(char)v); return; }
        if (t == typeof(string)) { sb.Append('"').Append((string)v).Append('"'); return; }
        if (t.IsPrimitive || t.IsEnum) { sb.Append(Convert.ToString(v, CultureInfo.InvariantCulture)); return; }
        if (IsEngineValue(t))
        {
            sb.Append('(');
            foreach (FieldInfo f in t.GetFields(BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic))
            {
                DescribeValue(f.GetValue(v), f.FieldType, depth, sb);
                sb.Append(' ');
            }
            sb.Append(')');
            return;
        }
        DescribeObject(v, t, depth, sb);
    }

    static Matrix4x4 MakeMatrix(float s)
    {
        Matrix4x4 m = new Matrix4x4();
        m.m00 = s; m.m10 = s + 1; m.m20 = s + 2; m.m30 = s + 3;
        m.m01 = s + 4; m.m11 = s + 5; m.m21 = s + 6; m.m31 = s + 7;
        m.m02 = s + 8; m.m12 = s + 9; m.m22 = s + 10; m.m32 = s + 11;
        m.m03 = s + 12; m.m13 = s + 13; m.m23 = s + 14; m.m33 = s + 15;
        return m;
    }

    static Gradient MakeGradient(int s)
    {
        Gradient g = new Gradient();
        g.SetKey(0, new Color32(10, 20, 30, 40), 0, 0);
        g.SetKey(1, new Color32((byte)s, 200, 100, 255), 30000 + s, 40000);
        g.SetKey(2, new Color32(1, 2, 3, 4), 65535, 65535);
        g.SetKeyCounts(3, 3);
        return g;
    }

    static ZooNested MakeNested(int s)
    {
        ZooNested n = new ZooNested();
        n.id = s;
        n.label = "nested " + s;
        n.numbers = new List<int> { s, -s, s * 1000 };
        n.leaf = new ZooLeaf();
        n.leaf.weight = s * 0.25f;
        return n;
    }

    // Gives every serialized field of a FieldZoo a value derived from the seed.
    public static void Fill(FieldZoo z, int seed)
    {
        int s = seed;
        z.baseValue = 100 + s;
        z.SetBaseName("base " + s);
        z.boolValue = (s & 1) == 1;
        z.charValue = (char)('A' + s);
        z.sbyteValue = (sbyte)(-s);
        z.byteValue = (byte)(200 + s);
        z.shortValue = (short)(-1000 * s);
        z.ushortValue = (ushort)(60000 + s);
        z.intValue = -123456 * s;
        z.uintValue = 4000000000u + (uint)s;
        z.longValue = -1234567890123L * s;
        z.ulongValue = 18000000000000000000UL + (ulong)s;
        z.floatValue = 1.5f * s + 0.1f;
        z.doubleValue = Math.PI * s;
        z.stringValue = "héllo wörld " + s;
        z.vector3Value = new Vector3(s, s + 0.5f, -s);
        z.vector2Value = new Vector2(s * 2, s * 3);
        z.vector4Value = new Vector4(1, 2, 3, s);
        z.rectValue = new Rect(s, s + 1, s + 2, s + 3);
        z.quaternionValue = new Quaternion(0.1f * s, 0.2f, 0.3f, 0.4f);
        z.matrixValue = MakeMatrix(s);
        z.boundsValue = new Bounds(new Vector3(s, 0, 0), new Vector3(2, 4, 6 + s));
        z.colorValue = new Color(0.25f, 0.5f, 0.75f, s);
        z.color32Value = new Color32((byte)s, 2, 3, 250);
        z.layerMaskValue = 1 << s;
        z.gradientValue = MakeGradient(s);
        z.rectOffsetValue = new RectOffset(1, -2, 3, s);
        z.byteEnum = (s & 1) == 1 ? ByteEnum.Max : ByteEnum.One;
        z.intEnum = (s & 1) == 1 ? IntEnum.Big : IntEnum.MinusOne;
        z.nested = MakeNested(s);
        z.structValue.a = 7 * s;
        z.structValue.position = new Vector2(s, -s);
        z.structValue.text = "struct " + s;
        z.objectReference = null;
        z.transformReference = null;

        z.boolArray = new bool[] { true, false, (s & 1) == 1, true, false };
        z.byteArray = new byte[] { 1, 2, (byte)s };
        z.shortArray = new short[] { -1, (short)s, 300 };
        z.intArray = new int[] { s, s + 1, s + 2, int.MinValue, int.MaxValue };
        z.longArray = new long[] { long.MinValue, s, long.MaxValue };
        z.floatArray = new float[] { 0.5f, -s, float.MaxValue };
        z.doubleArray = new double[] { Math.E, -s };
        z.charArray = new char[] { 'x', (char)('a' + s), '\u00e9' };
        z.stringArray = new string[] { "one", null, "", "three " + s };
        z.vector3Array = new Vector3[] { new Vector3(1, 2, 3), new Vector3(s, s, s) };
        z.color32Array = new Color32[] { new Color32(1, 2, 3, 4), new Color32((byte)s, 6, 7, 8) };
        z.byteEnumArray = new ByteEnum[] { ByteEnum.Max, ByteEnum.Zero };
        z.intEnumArray = new IntEnum[] { IntEnum.Big, IntEnum.MinusOne, (IntEnum)s };
        ZooStruct st = new ZooStruct();
        st.a = s; st.position = new Vector2(1, s); st.text = "in array " + s;
        z.structArray = new ZooStruct[] { st, new ZooStruct() };
        z.nestedArray = new ZooNested[] { MakeNested(s + 10), MakeNested(s + 20) };
        z.objectArray = new QorvaEngine.Object[] { null };
        z.intList = new List<int> { 5, 6, s };
        z.stringList = new List<string> { "list " + s };
        z.nestedList = new List<ZooNested> { MakeNested(s + 30) };
        z.matrixList = new List<Matrix4x4> { MakeMatrix(s), MakeMatrix(-s) };
        z.objectList = new List<QorvaEngine.Object>();
        z.gradientArray = new Gradient[] { MakeGradient(s + 1), new Gradient() };
        z.rectOffsetList = new List<RectOffset> { new RectOffset(s, s, s, s), new RectOffset() };
        z.SetPrivate(s * 11, s * 13);
    }
}
