using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using QorvaEngine;

// A walk over the public members of the 2D physics classes with edge values (0, -1, huge, NaN,
// infinities; int.MaxValue and int.MinValue; null, empty and degenerate arrays; out-of-range enums),
// on a live scene: a ground box, the component on a dynamic body resting on it, a second body and a
// material. The host prepares a class (Prepare), then applies the calls one by one (Apply), stepping
// the world after each, so that a value the setter lets through reaches Box2D. Managed exceptions are
// answers; only a signal or an abort ends the walk.
public static class Physics2DWalk
{
    static readonly float[] Floats = {0f, -1f, 1e30f, -1e30f, float.NaN, float.PositiveInfinity, float.NegativeInfinity, 1e-30f, float.MaxValue};
    static readonly int[] Ints = {0, -1, 1, 3, 100000, int.MaxValue, int.MinValue};

    static List<GameObject> objects = new List<GameObject>();
    static List<KeyValuePair<string, Action>> calls = new List<KeyValuePair<string, Action>>();
    static object self;
    static Rigidbody2D other;
    static Collider2D ground;
    static PhysicsMaterial2D material;

    static Type EngineType(string name) { return typeof(Rigidbody2D).Assembly.GetType("QorvaEngine." + name); }

    static string F(object v)
    {
        if (v == null)
            return "null";
        if (v is float)
            return ((float)v).ToString("R", CultureInfo.InvariantCulture);
        if (v is Vector2)
            return "(" + F(((Vector2)v).x) + ", " + F(((Vector2)v).y) + ")";
        Array array = v as Array;
        if (array != null)
            return v.GetType().GetElementType().Name + "[" + array.Length + "]";
        return v.ToString();
    }

    // The edge values of a parameter type, or null for a type the walk does not make.
    static object[] ValuesFor(Type t)
    {
        List<object> values = new List<object>();
        if (t == typeof(float))
            foreach (float f in Floats)
                values.Add(f);
        else if (t == typeof(int))
            foreach (int i in Ints)
                values.Add(i);
        else if (t == typeof(bool))
        {
            values.Add(true);
            values.Add(false);
        }
        else if (t.IsEnum)
            foreach (int i in new int[] {0, 1, 2, -1, 255, int.MaxValue})
                values.Add(Enum.ToObject(t, i));
        else if (t == typeof(Vector2))
            foreach (float f in Floats)
            {
                values.Add(new Vector2(f, f));
                values.Add(new Vector2(f, 1));
            }
        else if (t == typeof(Vector3))
            foreach (float f in Floats)
                values.Add(new Vector3(f, f, f));
        else if (t == typeof(Vector2[]))
        {
            values.Add(null);
            values.Add(new Vector2[0]);
            values.Add(new Vector2[] {new Vector2(1, 1)});
            values.Add(new Vector2[] {new Vector2(1, 1), new Vector2(1, 1)});
            values.Add(new Vector2[] {new Vector2(0, 0), new Vector2(1e-7f, 0), new Vector2(0, 1e-7f)});
            values.Add(new Vector2[] {new Vector2(0, 0), new Vector2(1, 0), new Vector2(2, 0), new Vector2(3, 0)});
            foreach (float f in Floats)
                values.Add(new Vector2[] {new Vector2(f, 0), new Vector2(0, f), new Vector2(f, f), new Vector2(-f, 1)});
        }
        else if (t == typeof(string))
        {
            values.Add(null);
            values.Add("");
            values.Add(new string('x', 5000));
        }
        else if (t == typeof(PhysicsMaterial2D))
        {
            values.Add(null);
            values.Add(material);
        }
        else if (t == typeof(Rigidbody2D))
        {
            values.Add(null);
            values.Add(other);
            values.Add(self as Rigidbody2D);
        }
        else if (t == typeof(Collider2D))
        {
            values.Add(null);
            values.Add(ground);
        }
        else if (t.IsValueType && !t.IsPrimitive && t.Namespace == "QorvaEngine")
        {
            // A record of floats (motors, limits, suspensions): each field at each edge value.
            FieldInfo[] fields = t.GetFields(BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic);
            foreach (FieldInfo field in fields)
            {
                if (field.FieldType != typeof(float))
                    return null;
            }
            foreach (FieldInfo field in fields)
                foreach (float f in Floats)
                {
                    object record = Activator.CreateInstance(t);
                    foreach (FieldInfo other in fields)
                        other.SetValue(record, 1.0f);
                    field.SetValue(record, f);
                    values.Add(record);
                }
            values.Add(Activator.CreateInstance(t));
        }
        else
            return null;
        return values.ToArray();
    }

    // An ordinary value of a parameter type, for the parameters not being walked.
    static object Plain(Type t)
    {
        if (t == typeof(float))
            return 1.0f;
        if (t == typeof(int))
            return 3;
        if (t == typeof(bool))
            return true;
        if (t == typeof(Vector2))
            return new Vector2(1, 1);
        if (t == typeof(Vector3))
            return new Vector3(1, 1, 0);
        if (t == typeof(Vector2[]))
            return new Vector2[] {new Vector2(0, 0), new Vector2(1, 0), new Vector2(0, 1)};
        if (t == typeof(string))
            return "x";
        if (t.IsEnum)
            return Enum.ToObject(t, 0);
        object[] values = ValuesFor(t);
        return values != null && values.Length > 1 ? values[1] : null;
    }

    static bool Walked(Type declaring)
    {
        return declaring != null && declaring.Namespace == "QorvaEngine" && (declaring.Name.EndsWith("2D") || declaring == typeof(PhysicsMaterial2D));
    }

    static GameObject Box(string name, Vector3 at, bool dynamic)
    {
        GameObject go = new GameObject("Walk " + name);
        go.transform.position = at;
        objects.Add(go);
        if (dynamic)
            go.AddComponent<Rigidbody2D>();
        go.AddComponent<BoxCollider2D>();
        return go;
    }

    // The scene and the calls of one class ("Physics2D" for the statics); answers the number of calls.
    public static string Prepare(string className)
    {
        Clear();
        GameObject floor = Box("Ground", new Vector3(0, -1, 0), false);
        ground = floor.GetComponent<BoxCollider2D>();
        ((BoxCollider2D)ground).size = new Vector2(20, 1);
        other = Box("Other", new Vector3(2, 1, 0), true).GetComponent<Rigidbody2D>();
        material = new PhysicsMaterial2D("Walk");
        Type type = EngineType(className);
        BindingFlags flags = BindingFlags.Public | BindingFlags.FlattenHierarchy;
        if (className == "Physics2D")
        {
            Box("Body", new Vector3(0, 0.2f, 0), true);
            self = null;
            flags |= BindingFlags.Static;
        }
        else if (type == typeof(PhysicsMaterial2D))
        {
            GameObject body = Box("Body", new Vector3(0, 0.2f, 0), true);
            body.GetComponent<Collider2D>().sharedMaterial = material;
            self = material;
            flags |= BindingFlags.Instance;
        }
        else
        {
            bool isCollider = typeof(Collider2D).IsAssignableFrom(type);
            GameObject body = Box("Body", new Vector3(0, 0.2f, 0), !isCollider || className != "BoxCollider2D");
            if (isCollider && body.GetComponent(type) == null)
            {
                if (body.GetComponent<Rigidbody2D>() == null)
                    body.AddComponent<Rigidbody2D>();
                QorvaEngine.Object.DestroyImmediate(body.GetComponent<BoxCollider2D>());
            }
            if (typeof(Effector2D).IsAssignableFrom(type))
            {
                BoxCollider2D zone = body.GetComponent<BoxCollider2D>();
                zone.usedByEffector = true;
                zone.isTrigger = className != "PlatformEffector2D" && className != "SurfaceEffector2D";
            }
            Component component = body.GetComponent(type);
            if (component == null)
                component = body.AddComponent(type);
            Joint2D joint = component as Joint2D;
            if (joint != null)
                joint.connectedBody = other;
            self = component;
            flags |= BindingFlags.Instance;
        }
        foreach (PropertyInfo property in type.GetProperties(flags))
        {
            if (!Walked(property.DeclaringType) || property.GetIndexParameters().Length != 0)
                continue;
            PropertyInfo p = property;
            if (p.CanRead && p.GetGetMethod() != null)
                calls.Add(new KeyValuePair<string, Action>(p.Name + " get", delegate { p.GetValue(self, null); }));
            if (!p.CanWrite || p.GetSetMethod() == null)
                continue;
            object[] values = ValuesFor(p.PropertyType);
            if (values == null)
                continue;
            foreach (object value in values)
            {
                object v = value;
                calls.Add(new KeyValuePair<string, Action>(p.Name + " = " + F(v), delegate { p.SetValue(self, v, null); }));
            }
        }
        foreach (MethodInfo method in type.GetMethods(flags))
        {
            if (!Walked(method.DeclaringType) || method.IsSpecialName || method.IsGenericMethodDefinition)
                continue;
            ParameterInfo[] parameters = method.GetParameters();
            object[][] choices = new object[parameters.Length][];
            bool supported = true;
            for (int i = 0; i < parameters.Length && supported; ++i)
            {
                Type t = parameters[i].ParameterType;
                if (t.IsByRef || t.IsPointer)
                    supported = false;
                else if (t.IsArray && t != typeof(Vector2[]))
                {
                    // Result buffers: null, empty and short.
                    choices[i] = new object[] {null, Array.CreateInstance(t.GetElementType(), 0), Array.CreateInstance(t.GetElementType(), 2)};
                }
                else
                    choices[i] = ValuesFor(t);
                if (choices[i] == null)
                    supported = false;
            }
            if (!supported)
                continue;
            MethodInfo m = method;
            if (parameters.Length == 0)
            {
                calls.Add(new KeyValuePair<string, Action>(m.Name + "()", delegate { m.Invoke(self, null); }));
                continue;
            }
            // One parameter at a time at each of its values, the others plain.
            for (int i = 0; i < parameters.Length; ++i)
                foreach (object value in choices[i])
                {
                    object[] arguments = new object[parameters.Length];
                    for (int j = 0; j < parameters.Length; ++j)
                        arguments[j] = j == i ? value : (choices[j].Length > 2 && parameters[j].ParameterType.IsArray && parameters[j].ParameterType != typeof(Vector2[]) ? choices[j][2] : Plain(parameters[j].ParameterType));
                    string name = m.Name + "(" + parameters.Length + ") #" + i + " = " + F(value);
                    calls.Add(new KeyValuePair<string, Action>(name, delegate { m.Invoke(self, arguments); }));
                }
        }
        return calls.Count.ToString(CultureInfo.InvariantCulture);
    }

    // Applies call `index`: answers its name and what it raised ("nothing" for none).
    public static string Apply(string index)
    {
        KeyValuePair<string, Action> call = calls[int.Parse(index, CultureInfo.InvariantCulture)];
        string outcome = "nothing";
        try
        {
            call.Value();
        }
        catch (TargetInvocationException e)
        {
            outcome = e.InnerException == null ? "TargetInvocationException" : e.InnerException.GetType().Name;
        }
        return call.Key + " -> " + outcome;
    }

    public static string Clear()
    {
        foreach (GameObject go in objects)
            if (go != null)
                QorvaEngine.Object.DestroyImmediate(go);
        objects.Clear();
        calls.Clear();
        if (material != null)
            QorvaEngine.Object.DestroyImmediate(material);
        material = null;
        self = null;
        return "";
    }
}
