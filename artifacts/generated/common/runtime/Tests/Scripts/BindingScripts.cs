using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Text;
using QorvaEngine;

// Checks of the engine's bindings that run as C# in the real runtime. Each method either returns
// text the native test compares, or throws.
public static partial class BindingChecks
{
    static string Bits(float f) { return BitConverter.ToInt32(BitConverter.GetBytes(f), 0).ToString("x8"); }

    // Every internal call the engine assembly declares, one "Class::member" a line, sorted.
    public static string DeclaredInternalCalls()
    {
        var names = new List<string>();
        Assembly engine = typeof(QorvaEngine.Object).Assembly;
        const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static | BindingFlags.Instance | BindingFlags.DeclaredOnly;
        foreach (Type type in engine.GetTypes())
        {
            var members = new List<MethodBase>();
            members.AddRange(type.GetMethods(all));
            members.AddRange(type.GetConstructors(all));
            foreach (MethodBase method in members)
            {
                if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) == 0)
                    continue;
                string typeName = type.FullName.Replace('+', '/');
                names.Add(typeName + "::" + method.Name);
            }
        }
        names.Sort(StringComparer.Ordinal);
        return string.Join("\n", names.ToArray());
    }

    // Every instance internal call of an engine-object class called on a wrapper that stands for
    // nothing: one "Class::member Exception:message" line each ("returned" when it did not throw).
    public static string UnboundReceiverAnswers()
    {
        var lines = new List<string>();
        Assembly engine = typeof(QorvaEngine.Object).Assembly;
        const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance | BindingFlags.DeclaredOnly;
        foreach (Type type in engine.GetTypes())
        {
            if (!typeof(QorvaEngine.Object).IsAssignableFrom(type) || type.IsAbstract)
                continue;
            object receiver = System.Runtime.Serialization.FormatterServices.GetUninitializedObject(type);
            foreach (MethodInfo method in type.GetMethods(all))
            {
                if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) == 0)
                    continue;
                ParameterInfo[] parameters = method.GetParameters();
                bool writesThroughAddress = false;
                var arguments = new object[parameters.Length];
                for (int i = 0; i < parameters.Length; ++i)
                {
                    Type p = parameters[i].ParameterType.IsByRef ? parameters[i].ParameterType.GetElementType() : parameters[i].ParameterType;
                    if (p == typeof(IntPtr))
                        writesThroughAddress = true;
                    else if (p == typeof(string))
                        arguments[i] = "x";
                    else if (p == typeof(Type))
                        arguments[i] = typeof(QorvaEngine.Object);
                    else if (p == typeof(System.Collections.IEnumerator))
                        arguments[i] = new System.Collections.ArrayList().GetEnumerator();
                    else if (p == typeof(object))
                        arguments[i] = new object();
                    else if (p.IsValueType)
                        arguments[i] = Activator.CreateInstance(p);
                }
                if (writesThroughAddress)
                    continue;  // the fast component lookup writes through the address it is given
                string answer;
                try
                {
                    method.Invoke(receiver, arguments);
                    answer = "returned";
                }
                catch (TargetInvocationException e)
                {
                    answer = e.InnerException.GetType().Name + ":" + e.InnerException.Message.Replace("\n", " | ");
                }
                lines.Add(type.FullName + "::" + method.Name + " " + answer);
            }
        }
        lines.Sort(StringComparer.Ordinal);
        return string.Join("\n", lines.ToArray());
    }

    // Random: for each seed, the state words, then draws of every kind as float bit patterns.
    public static string RandomSequence(string seedText)
    {
        int seed = int.Parse(seedText, CultureInfo.InvariantCulture);
        var sb = new StringBuilder();
        QorvaEngine.Random.InitState(seed);
        QorvaEngine.Random.State state = QorvaEngine.Random.state;
        sb.Append("seed ").Append(QorvaEngine.Random.seed.ToString("x8")).Append('\n');
        for (int i = 0; i < 4; ++i)
            sb.Append(Bits(QorvaEngine.Random.value)).Append('\n');
        for (int i = 0; i < 4; ++i)
            sb.Append(Bits(QorvaEngine.Random.Range(-3.5f, 7.25f))).Append('\n');
        for (int i = 0; i < 4; ++i)
            sb.Append(QorvaEngine.Random.Range(-5, 17).ToString(CultureInfo.InvariantCulture)).Append('\n');
        sb.Append(QorvaEngine.Random.Range(10, 0).ToString(CultureInfo.InvariantCulture)).Append('\n');
        Vector2 c = QorvaEngine.Random.insideUnitCircle;
        sb.Append(Bits(c.x)).Append(' ').Append(Bits(c.y)).Append('\n');
        Vector3 s = QorvaEngine.Random.onUnitSphere;
        sb.Append(Bits(s.x)).Append(' ').Append(Bits(s.y)).Append(' ').Append(Bits(s.z)).Append('\n');
        s = QorvaEngine.Random.insideUnitSphere;
        sb.Append(Bits(s.x)).Append(' ').Append(Bits(s.y)).Append(' ').Append(Bits(s.z)).Append('\n');
        Quaternion q = QorvaEngine.Random.rotationUniform;
        sb.Append(Bits(q.x)).Append(' ').Append(Bits(q.y)).Append(' ').Append(Bits(q.z)).Append(' ').Append(Bits(q.w)).Append('\n');
        q = QorvaEngine.Random.rotation;
        sb.Append(Bits(q.x)).Append(' ').Append(Bits(q.y)).Append(' ').Append(Bits(q.z)).Append(' ').Append(Bits(q.w)).Append('\n');
        // The saved state replays the same draws.
        QorvaEngine.Random.state = state;
        sb.Append(Bits(QorvaEngine.Random.value)).Append('\n');
        return sb.ToString();
    }

    // The generator's four state words after seeding, as unsigned decimals.
    public static string StateWords(string seedText)
    {
        QorvaEngine.Random.InitState(int.Parse(seedText, CultureInfo.InvariantCulture));
        QorvaEngine.Random.State state = QorvaEngine.Random.state;
        IntPtr memory = System.Runtime.InteropServices.Marshal.AllocHGlobal(16);
        System.Runtime.InteropServices.Marshal.StructureToPtr(state, memory, false);
        var words = new string[4];
        for (int i = 0; i < 4; ++i)
            words[i] = ((uint)System.Runtime.InteropServices.Marshal.ReadInt32(memory, 4 * i)).ToString(CultureInfo.InvariantCulture);
        System.Runtime.InteropServices.Marshal.FreeHGlobal(memory);
        return string.Join(" ", words);
    }

    // HalfToFloat of every half, one float bit pattern a line.
    public static string AllHalves()
    {
        var sb = new StringBuilder(65536 * 9);
        for (int h = 0; h < 65536; ++h)
            sb.Append(Bits(Mathf.HalfToFloat((ushort)h))).Append('\n');
        return sb.ToString();
    }

    // Perlin noise on a grid of points (x, y from -9.75 to 9.75 in steps of 0.65), one value a line.
    public static string PerlinGrid()
    {
        var sb = new StringBuilder();
        for (int i = 0; i < 31; ++i)
            for (int j = 0; j < 31; ++j)
                sb.Append(Bits(Mathf.PerlinNoise(-9.75f + 0.65f * i, -9.75f + 0.65f * j))).Append('\n');
        return sb.ToString();
    }

    // Gamma conversions of a list of values.
    public static string Gamma()
    {
        float[] xs = { -1f, 0f, 0.001f, 0.0031308f, 0.04045f, 0.2f, 0.5f, 0.999f, 1f, 2f, 7.5f };
        var sb = new StringBuilder();
        foreach (float x in xs)
            sb.Append(Bits(Mathf.GammaToLinearSpace(x))).Append(' ').Append(Bits(Mathf.LinearToGammaSpace(x))).Append('\n');
        return sb.ToString();
    }

    // Power-of-two answers for a list of integers: next, closest, is.
    public static string PowersOfTwo()
    {
        int[] vs = { 0, 1, 2, 3, 5, 6, 12, 1023, 1024, 1025, 65535, 1 << 30 };
        var sb = new StringBuilder();
        foreach (int v in vs)
            sb.Append(v).Append(' ').Append(Mathf.NextPowerOfTwo(v)).Append(' ').Append(Mathf.ClosestPowerOfTwo(v)).Append(' ')
              .Append(Mathf.IsPowerOfTwo(v) ? 1 : 0).Append('\n');
        return sb.ToString();
    }
}
