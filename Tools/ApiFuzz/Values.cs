using System;
using System.Collections.Generic;
using System.Reflection;
using QorvaEngine;
using Object = QorvaEngine.Object;

namespace QorvaApiFuzz
{
    // The argument set of one parameter type. The first value is the plain one: a call varies one
    // parameter at a time through its set while the others keep their plain value.
    public static class Values
    {
        public const int kLongStringLength = 70000;
        static readonly string s_LongString = new string('x', kLongStringLength);

        public static List<object> For(Type type, Scope scope)
        {
            if (type.IsByRef)
                type = type.GetElementType();
            List<object> v = new List<object>();
            if (type == typeof(bool)) { v.Add(true); v.Add(false); }
            else if (type == typeof(int)) v.AddRange(new object[] { 1, 0, -1, int.MaxValue, int.MinValue });
            else if (type == typeof(uint)) v.AddRange(new object[] { 1u, 0u, uint.MaxValue });
            else if (type == typeof(long)) v.AddRange(new object[] { 1L, 0L, -1L, long.MaxValue, long.MinValue });
            else if (type == typeof(ulong)) v.AddRange(new object[] { 1UL, 0UL, ulong.MaxValue });
            else if (type == typeof(short)) v.AddRange(new object[] { (short)1, (short)0, (short)-1, short.MaxValue });
            else if (type == typeof(ushort)) v.AddRange(new object[] { (ushort)1, (ushort)0, ushort.MaxValue });
            else if (type == typeof(byte)) v.AddRange(new object[] { (byte)1, (byte)0, byte.MaxValue });
            else if (type == typeof(sbyte)) v.AddRange(new object[] { (sbyte)1, (sbyte)0, (sbyte)-1, sbyte.MaxValue });
            else if (type == typeof(char)) v.AddRange(new object[] { 'a', '\0', '\uffff' });
            else if (type == typeof(float)) v.AddRange(new object[] { 1f, 0f, -1f, 1e30f, float.NaN, float.PositiveInfinity });
            else if (type == typeof(double)) v.AddRange(new object[] { 1.0, 0.0, -1.0, 1e300, double.NaN, double.PositiveInfinity });
            else if (type == typeof(decimal)) v.AddRange(new object[] { 1m, 0m, decimal.MaxValue });
            else if (type == typeof(string)) v.AddRange(new object[] { "fuzz", null, "", s_LongString });
            else if (type == typeof(IntPtr)) v.Add(IntPtr.Zero);  // a pointer a script makes up is not the engine's to check
            else if (type == typeof(UIntPtr)) v.Add(UIntPtr.Zero);
            else if (type == typeof(Type))
                v.AddRange(new object[] { typeof(Transform), null, typeof(string), typeof(Object), typeof(Behaviour) });
            else if (type == typeof(object)) v.AddRange(new object[] { null, "fuzz", scope.Live(typeof(GameObject)) });
            else if (type.IsEnum) AddEnum(type, v);
            else if (type.IsArray) AddArrays(type, scope, v);
            else if (typeof(Delegate).IsAssignableFrom(type)) v.Add(null);
            else if (typeof(Object).IsAssignableFrom(type))
            {
                v.Add(scope.Live(type));
                v.Add(null);
                object destroyed = scope.Destroyed(type);
                if (destroyed != null)
                    v.Add(destroyed);
            }
            else if (type.IsValueType) AddStruct(type, v);
            else
            {
                object live = type.IsInterface || type.IsAbstract ? null : scope.Live(type);
                v.Add(live);
                if (live != null)
                    v.Add(null);
            }
            return v;
        }

        static void AddEnum(Type type, List<object> v)
        {
            Array defined = Enum.GetValues(type);
            Type under = Enum.GetUnderlyingType(type);
            v.Add(defined.Length > 0 ? defined.GetValue(0) : Enum.ToObject(type, 0));
            if (defined.Length > 1)
                v.Add(defined.GetValue(defined.Length - 1));
            object[] outside = under == typeof(byte) ? new object[] { byte.MaxValue }
                             : under == typeof(sbyte) ? new object[] { sbyte.MaxValue, (sbyte)-1 }
                             : under == typeof(short) ? new object[] { short.MaxValue, (short)-1 }
                             : under == typeof(ushort) ? new object[] { ushort.MaxValue }
                             : under == typeof(uint) ? new object[] { uint.MaxValue }
                             : under == typeof(long) ? new object[] { long.MaxValue, -1L }
                             : under == typeof(ulong) ? new object[] { ulong.MaxValue }
                             : new object[] { int.MaxValue, -1, int.MinValue };
            foreach (object raw in outside)
                if (!Enum.IsDefined(type, raw))
                    v.Add(Enum.ToObject(type, raw));
        }

        static void AddArrays(Type type, Scope scope, List<object> v)
        {
            Type element = type.GetElementType();
            if (type.GetArrayRank() != 1 || element.IsPointer || element.IsArray)
            {
                v.Add(null);
                return;
            }
            List<object> elements = For(element, scope);
            Array shortArray = Array.CreateInstance(element, 3);
            for (int i = 0; i < 3; ++i)
                shortArray.SetValue(elements[0], i);
            v.Add(shortArray);
            v.Add(null);
            v.Add(Array.CreateInstance(element, 0));
            // One element of each odd value of its type (null, a destroyed object, NaN, ...).
            Array odd = Array.CreateInstance(element, elements.Count - 1);
            for (int i = 1; i < elements.Count; ++i)
                odd.SetValue(elements[i], i - 1);
            if (odd.Length > 0)
                v.Add(odd);
        }

        static void AddStruct(Type type, List<object> v)
        {
            v.Add(Plain(type));
            v.Add(Activator.CreateInstance(type));
            object nan = Fill(type, float.NaN, double.NaN, int.MinValue, 0);
            if (nan != null)
                v.Add(nan);
            object huge = Fill(type, 1e30f, 1e300, int.MaxValue, 0);
            if (huge != null)
                v.Add(huge);
            object negative = Fill(type, -1f, -1.0, -1, 0);
            if (negative != null)
                v.Add(negative);
        }

        // The value of a struct a script passes without thinking: ones for vectors and colours,
        // the identity for rotations and matrices, a unit rectangle, else all fields zero.
        static object Plain(Type type)
        {
            if (type == typeof(Quaternion)) return Quaternion.identity;
            if (type == typeof(Matrix4x4)) return Matrix4x4.identity;
            if (type == typeof(Rect)) return new Rect(0, 0, 1, 1);
            if (type == typeof(Bounds)) return new Bounds(Vector3.zero, Vector3.one);
            object ones = Fill(type, 1f, 1.0, 1, 0);
            return ones ?? Activator.CreateInstance(type);
        }

        // The struct with every number field (nested structs' too) set; null when it has none.
        static object Fill(Type type, float f, double d, int i, int depth)
        {
            object boxed = Activator.CreateInstance(type);
            bool any = false;
            if (depth > 3)
                return null;
            foreach (FieldInfo field in type.GetFields(BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic))
            {
                Type t = field.FieldType;
                object value = t == typeof(float) ? f : t == typeof(double) ? d : t == typeof(int) ? (object)i
                             : t.IsValueType && !t.IsPrimitive && !t.IsEnum && t != type ? Fill(t, f, d, i, depth + 1) : null;
                if (value == null)
                    continue;
                field.SetValue(boxed, value);
                any = true;
            }
            return any ? boxed : null;
        }
    }
}
