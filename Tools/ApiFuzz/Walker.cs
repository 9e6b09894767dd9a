using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Reflection;
using System.Text;
using QorvaEngine;
using Object = QorvaEngine.Object;

namespace QorvaApiFuzz
{
    // The walk over the engine assembly's public members, started by the game's hook with the
    // player's command line:
    //   -api-fuzz-log <file>         the progress log (one line per member before it is called, flushed)
    //   -api-fuzz-seed <n>           the seed of the shares and of the mixed calls (default 1)
    //   -api-fuzz-share <k>/<n>      only the members whose hash falls in share k of n
    //   -api-fuzz-start <i> -api-fuzz-count <c>   only members i .. i+c-1 of the sorted list
    //   -api-fuzz-member <id>        only the members whose id is <id> or starts with "<id>(" (repeatable)
    //   -api-fuzz-skip <file>        members not to call: one id or id prefix a line, a reason after it
    //   -api-fuzz-from <s>           resume at the s-th selected member (after a crash)
    //   -api-fuzz-per-frame <n>      members called in one frame (default 20)
    //   -api-fuzz-single-until <s>   one member a frame before the s-th selected member
    //   -api-fuzz-scene              instance members are called on the game's first object or asset of
    //                                the member's type too (its scene's own, with their data)
    // At the end it logs its figures and quits the player.
    public sealed class Walker
    {
        readonly List<Member> m_Selected = new List<Member>();
        readonly Dictionary<Type, List<Type>> m_Concrete = new Dictionary<Type, List<Type>>();
        readonly Dictionary<string, int> m_Exceptions = new Dictionary<string, int>();
        readonly Dictionary<int, bool> m_KeptRoots = new Dictionary<int, bool>();
        StreamWriter m_Log;
        int m_Seed = 1;
        int m_Next;
        int m_PerFrame = 20;
        int m_SingleUntil;
        bool m_Scene;
        GameObject m_Holder;
        int m_Total;
        long m_Calls;
        int m_Members;
        int m_Frames;
        int m_SetupFailures;
        int m_Skipped;
        int m_Unreachable;
        public bool Finished { get; private set; }

        public static Walker Instance { get; private set; }

        public static void Start(string[] args)
        {
            Instance = new Walker(args);
            GameObject holder = new GameObject("api-fuzz runner");
            Object.DontDestroyOnLoad(holder);
            Instance.m_Holder = holder;
            holder.AddComponent<Runner>();
        }

        static string Option(string[] args, string name)
        {
            int at = Array.IndexOf(args, name);
            return at >= 0 && at + 1 < args.Length ? args[at + 1] : null;
        }

        static int Number(string[] args, string name, int fallback)
        {
            string text = Option(args, name);
            int n;
            return text != null && int.TryParse(text, NumberStyles.Integer, CultureInfo.InvariantCulture, out n) ? n : fallback;
        }

        Walker(string[] args)
        {
            string logPath = Option(args, "-api-fuzz-log") ?? Path.Combine(Application.temporaryCachePath, "api-fuzz.log");
            m_Log = new StreamWriter(new FileStream(logPath, FileMode.Append, FileAccess.Write, FileShare.ReadWrite), new UTF8Encoding(false));
            m_Log.AutoFlush = true;
            m_Seed = Number(args, "-api-fuzz-seed", 1);
            m_PerFrame = Math.Max(1, Number(args, "-api-fuzz-per-frame", 20));
            m_SingleUntil = Number(args, "-api-fuzz-single-until", 0);
            m_Scene = Array.IndexOf(args, "-api-fuzz-scene") >= 0;
            int start = Number(args, "-api-fuzz-start", 0);
            int count = Number(args, "-api-fuzz-count", int.MaxValue);
            List<string> named = new List<string>();
            for (int i = 0; i + 1 < args.Length; ++i)
                if (args[i] == "-api-fuzz-member")
                    named.Add(args[i + 1]);
            int shareIndex = 0, shareCount = 1;
            string share = Option(args, "-api-fuzz-share");
            if (share != null)
            {
                string[] parts = share.Split('/');
                if (parts.Length != 2 || !int.TryParse(parts[0], out shareIndex) || !int.TryParse(parts[1], out shareCount) || shareCount < 1)
                {
                    shareIndex = 0;
                    shareCount = 1;
                    Line("api-fuzz: bad share \"" + share + "\", walking everything");
                }
            }
            List<KeyValuePair<string, string>> skips = new List<KeyValuePair<string, string>>();
            for (int i = 0; i + 1 < args.Length; ++i)
                if (args[i] == "-api-fuzz-skip")
                    ReadSkips(args[i + 1], skips);

            Assembly engine = typeof(Object).Assembly;
            List<string> notes = new List<string>();
            List<Member> all = Members.All(engine, notes);
            foreach (string note in notes)
                Line("note " + note);
            FindConcreteTypes(engine);
            m_Total = all.Count;
            for (int i = start; i < all.Count && i - start < count; ++i)
            {
                Member m = all[i];
                if (named.Count > 0 && !IsNamed(m.Id, named))
                    continue;
                if (shareCount > 1 && Members.Hash(m.Id, m_Seed) % (uint)shareCount != (uint)shareIndex)
                    continue;
                string reason = SkipReason(m.Id, skips);
                if (reason != null)
                {
                    ++m_Skipped;
                    continue;
                }
                m_Selected.Add(m);
            }
            m_Next = Math.Max(0, Number(args, "-api-fuzz-from", 0));
            Line(string.Format(CultureInfo.InvariantCulture, "api-fuzz: members {0} selected {1} skipped {2} seed {3} from {4}",
                               m_Total, m_Selected.Count, m_Skipped, m_Seed, m_Next));
        }

        static bool IsNamed(string id, List<string> named)
        {
            foreach (string n in named)
                if (id == n || id.StartsWith(n + "(", StringComparison.Ordinal))
                    return true;
            return false;
        }

        static void ReadSkips(string path, List<KeyValuePair<string, string>> skips)
        {
            foreach (string raw in File.ReadAllLines(path))
            {
                string line = raw.Trim();
                if (line.Length == 0 || line[0] == '#')
                    continue;
                int space = line.IndexOfAny(new[] { ' ', '\t' });
                skips.Add(new KeyValuePair<string, string>(space < 0 ? line : line.Substring(0, space),
                                                           space < 0 ? "" : line.Substring(space).Trim()));
            }
        }

        // A skip entry names a member's whole id, or a prefix of it that ends at "::", "(" or a
        // name ("QorvaEngine.Application::Quit" skips every overload of Quit).
        static string SkipReason(string id, List<KeyValuePair<string, string>> skips)
        {
            foreach (KeyValuePair<string, string> skip in skips)
            {
                string p = skip.Key;
                if (id == p || (id.StartsWith(p, StringComparison.Ordinal) && (p.EndsWith("::") || p.EndsWith("(") || id[p.Length] == '(')))
                    return skip.Value;
            }
            return null;
        }

        // For each engine object type, the types a live instance may be made of: itself when it
        // is concrete, then its concrete subtypes by name (the engine's, then the walk's own).
        void FindConcreteTypes(Assembly engine)
        {
            List<Type> types = new List<Type>();
            foreach (Type t in engine.GetTypes())
                if (typeof(Object).IsAssignableFrom(t))
                    types.Add(t);
            types.Sort((a, b) => string.CompareOrdinal(a.FullName, b.FullName));
            types.Add(typeof(FuzzBehaviour));
            types.Add(typeof(FuzzScriptableObject));
            types.Add(typeof(FuzzStateMachineBehaviour));
            foreach (Type t in types)
            {
                List<Type> list = new List<Type>();
                foreach (Type s in types)
                    if (t.IsAssignableFrom(s) && !s.IsAbstract && !s.ContainsGenericParameters)
                        list.Add(s);
                list.Remove(t);
                if (!t.IsAbstract)
                    list.Insert(0, t);
                m_Concrete[t] = list;
            }
        }

        void Line(string text)
        {
            m_Log.WriteLine(text);
        }

        // Called once a frame by the runner: the next members, then the figures and the quit.
        public void Step()
        {
            if (Finished)
                return;
            ++m_Frames;
            KeepRoots();
            int perFrame = m_Next < m_SingleUntil ? 1 : m_PerFrame;
            for (int n = 0; n < perFrame && m_Next < m_Selected.Count; ++n)
                Walk(m_Selected[m_Next++], m_Next - 1);
            DestroyNewRoots();
            if (m_Next < m_Selected.Count)
            {
                Line("frame " + m_Frames);
                return;
            }
            Finished = true;
            StringBuilder kinds = new StringBuilder();
            int total = 0;
            List<string> names = new List<string>(m_Exceptions.Keys);
            names.Sort(StringComparer.Ordinal);
            foreach (string name in names)
            {
                kinds.Append(' ').Append(name).Append('=').Append(m_Exceptions[name]);
                total += m_Exceptions[name];
            }
            Line(string.Format(CultureInfo.InvariantCulture,
                               "api-fuzz: done members {0} calls {1} exceptions {2} unreachable {3} setup-failures {4} frames {5}{6}",
                               m_Members, m_Calls, total, m_Unreachable, m_SetupFailures, m_Frames, kinds));
            Application.Quit();
        }

        // The root game objects before this frame's calls: the game's own (its scripts run between
        // the walk's frames), the scenes a call loaded, the runner.
        void KeepRoots()
        {
            m_KeptRoots.Clear();
            foreach (GameObject go in Object.FindObjectsOfType<GameObject>())
                if (go.transform.parent == null)
                    m_KeptRoots[go.GetInstanceID()] = true;
        }

        // Game objects this frame's calls made (Instantiate, constructors, primitives) go at its end,
        // so that the scene does not grow over the walk.
        void DestroyNewRoots()
        {
            foreach (GameObject go in Object.FindObjectsOfType<GameObject>())
            {
                try
                {
                    if (go != null && go.transform.parent == null && !m_KeptRoots.ContainsKey(go.GetInstanceID()))
                        Object.DestroyImmediate(go);
                }
                catch (Exception e)
                {
                    Count("cleanup:" + Kind(e));
                }
            }
        }

        void Count(string kind)
        {
            int n;
            m_Exceptions.TryGetValue(kind, out n);
            m_Exceptions[kind] = n + 1;
        }

        static string Kind(Exception e)
        {
            while (e is TargetInvocationException && e.InnerException != null)
                e = e.InnerException;
            return e.GetType().FullName;
        }

        void Walk(Member member, int selectedIndex)
        {
            Line("member " + selectedIndex + " " + member.Id);
            ++m_Members;
            Dictionary<string, int> kinds = new Dictionary<string, int>();
            int calls = 0;
            MethodBase method = Instantiate(member.Method);
            if (method == null || HasPointer(method))
            {
                ++m_Unreachable;
                Line("unreachable " + selectedIndex + " (generic or pointer parameters)");
                return;
            }
            using (Scope scope = new Scope(m_Concrete))
            {
                ParameterInfo[] ps = method.GetParameters();
                List<object>[] sets = new List<object>[ps.Length];
                for (int i = 0; i < ps.Length; ++i)
                    sets[i] = Values.For(ps[i].ParameterType, scope);
                List<object> receivers = new List<object>();
                if (member.IsStatic)
                    receivers.Add(null);
                else
                {
                    object live = scope.Live(member.Owner);
                    if (live != null)
                        receivers.Add(live);
                    if (typeof(Object).IsAssignableFrom(member.Owner))
                    {
                        object destroyed = scope.Destroyed(member.Owner);
                        if (destroyed != null)
                            receivers.Insert(receivers.Count > 0 ? 1 : 0, destroyed);
                        Object inactive = scope.Inactive(member.Owner);
                        if (inactive != null)
                            receivers.Add(inactive);
                        Object found = m_Scene ? GameObjectOfType(member.Owner) : null;
                        if (found != null)
                            receivers.Add(found);
                    }
                }
                if (receivers.Count == 0)
                {
                    ++m_Unreachable;
                    Line("unreachable " + selectedIndex + " (no instance of " + Members.TypeName(member.Owner) + ")");
                    m_SetupFailures += scope.SetupFailures;
                    return;
                }
                object saved = null;
                MethodInfo getter = StaticGetterFor(method);
                if (getter != null && !TryGet(getter, out saved))
                    getter = null;  // nothing to put back
                System.Random random = new System.Random((int)Members.Hash(member.Id, m_Seed));
                for (int r = 0; r < receivers.Count; ++r)
                {
                    bool live = !(receivers[r] is Object) || (Object)receivers[r] != null;
                    foreach (object[] args in ArgumentLists(sets, random, live))
                        Call(method, receivers[r], args, kinds, ref calls);
                }
                if (getter != null)
                    Call((MethodInfo)method, null, new[] { saved }, kinds, ref calls);
                m_SetupFailures += scope.SetupFailures;
            }
            StringBuilder b = new StringBuilder("result ").Append(selectedIndex).Append(" calls ").Append(calls);
            List<string> names = new List<string>(kinds.Keys);
            names.Sort(StringComparer.Ordinal);
            foreach (string name in names)
                b.Append(' ').Append(name).Append('=').Append(kinds[name]);
            Line(b.ToString());
        }

        // The game's first object of exactly this type that the walk did not make (its scene's
        // objects, its assets), never the walk's own runner.
        Object GameObjectOfType(Type type)
        {
            Object[] all;
            try
            {
                all = typeof(Component).IsAssignableFrom(type) || type == typeof(GameObject) ? Object.FindObjectsOfType(type)
                                                                                            : Resources.FindObjectsOfTypeAll(type);
            }
            catch (Exception)
            {
                ++m_SetupFailures;
                return null;
            }
            Object first = null;
            foreach (Object o in all)
            {
                if (o == null || o.GetType() != type || o.name == "api-fuzz")
                    continue;
                GameObject go = o is Component ? ((Component)o).gameObject : o as GameObject;
                if (go != null && (go == m_Holder || go.name == "api-fuzz"))
                    continue;
                if (first == null || o.GetInstanceID() < first.GetInstanceID())
                    first = o;
            }
            return first;
        }

        // The calls of one receiver: every parameter plain, then one parameter at a time through its
        // set, then two mixes drawn by the seed; a destroyed receiver gets the plain call only.
        static IEnumerable<object[]> ArgumentLists(List<object>[] sets, System.Random random, bool all)
        {
            object[] plain = new object[sets.Length];
            for (int i = 0; i < sets.Length; ++i)
                plain[i] = sets[i][0];
            yield return (object[])plain.Clone();
            if (!all)
                yield break;
            for (int i = 0; i < sets.Length; ++i)
                for (int k = 1; k < sets[i].Count; ++k)
                {
                    object[] args = (object[])plain.Clone();
                    args[i] = sets[i][k];
                    yield return args;
                }
            if (sets.Length < 2)
                yield break;
            for (int mix = 0; mix < 2; ++mix)
            {
                object[] args = new object[sets.Length];
                for (int i = 0; i < sets.Length; ++i)
                    args[i] = sets[i][random.Next(sets[i].Count)];
                yield return args;
            }
        }

        object Call(MethodBase method, object receiver, object[] args, Dictionary<string, int> kinds, ref int calls)
        {
            ++calls;
            ++m_Calls;
            try
            {
                ConstructorInfo ctor = method as ConstructorInfo;
                return ctor != null ? ctor.Invoke(args) : method.Invoke(receiver, args);
            }
            catch (Exception e)
            {
                string kind = Kind(e);
                int n;
                kinds.TryGetValue(kind, out n);
                kinds[kind] = n + 1;
                Count(kind);
                return null;
            }
        }

        static bool TryGet(MethodInfo getter, out object value)
        {
            try
            {
                value = getter.Invoke(null, new object[0]);
                return true;
            }
            catch (Exception)
            {
                value = null;
                return false;
            }
        }

        // A static property's setter is called with the value it had put back after the walk's
        // values, so that the members after it run in the same world.
        static MethodInfo StaticGetterFor(MethodBase method)
        {
            if (!method.IsStatic || !method.IsSpecialName || !method.Name.StartsWith("set_", StringComparison.Ordinal) ||
                method.GetParameters().Length != 1)
                return null;
            PropertyInfo property = method.DeclaringType.GetProperty(method.Name.Substring(4), BindingFlags.Public | BindingFlags.Static);
            return property != null && property.CanRead && property.GetIndexParameters().Length == 0 ? property.GetGetMethod() : null;
        }

        static bool HasPointer(MethodBase method)
        {
            foreach (ParameterInfo p in method.GetParameters())
            {
                Type t = p.ParameterType.IsByRef ? p.ParameterType.GetElementType() : p.ParameterType;
                if (t.IsPointer || t == typeof(TypedReference) || t.ContainsGenericParameters)
                    return true;
            }
            return false;
        }

        // A generic method made with the first type its constraints allow: the constraint's class,
        // the engine's Object, object, int.
        static MethodBase Instantiate(MethodBase method)
        {
            MethodInfo info = method as MethodInfo;
            if (info == null || !info.IsGenericMethodDefinition)
                return method;
            Type[] parameters = info.GetGenericArguments();
            Type[] chosen = new Type[parameters.Length];
            for (int i = 0; i < parameters.Length; ++i)
            {
                List<Type> options = new List<Type>();
                foreach (Type c in parameters[i].GetGenericParameterConstraints())
                    if (!c.IsInterface && !c.ContainsGenericParameters)
                        options.Add(c);
                options.Add(typeof(Object));
                options.Add(typeof(object));
                options.Add(typeof(int));
                chosen[i] = null;
                foreach (Type option in options)
                {
                    Type[] trial = (Type[])chosen.Clone();
                    trial[i] = option;
                    for (int j = i + 1; j < parameters.Length; ++j)
                        trial[j] = typeof(object);
                    try
                    {
                        info.MakeGenericMethod(trial);
                        chosen[i] = option;
                        break;
                    }
                    catch (ArgumentException)
                    {
                    }
                }
                if (chosen[i] == null)
                    return null;
            }
            try
            {
                return info.MakeGenericMethod(chosen);
            }
            catch (ArgumentException)
            {
                return null;
            }
        }
    }

    // Calls the walk once a frame; holds the player's quit until the walk is done (a game's own
    // scripts may ask to quit while it runs).
    public sealed class Runner : MonoBehaviour
    {
        void Update()
        {
            Walker.Instance.Step();
        }

        void OnApplicationQuit()
        {
            if (!Walker.Instance.Finished)
                Application.CancelQuit();
        }
    }

    // Concrete stand-ins for the engine's abstract script types, so that their members get a receiver.
    public sealed class FuzzBehaviour : MonoBehaviour
    {
    }

    public sealed class FuzzScriptableObject : ScriptableObject
    {
    }

    public sealed class FuzzStateMachineBehaviour : StateMachineBehaviour
    {
    }
}
