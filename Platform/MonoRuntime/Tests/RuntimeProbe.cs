// Compiled by the build into RuntimeProbe.dll for the runtime library's tests.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Threading;

namespace Probe
{
    public abstract class AbstractThing {}
    public interface IThing {}
    public class Generic<T>
    {
        public T Value;
    }

    public class Entry
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int NativeAdd(int a, int b);

        public static int Run() { return NativeAdd(40, 2); }

        public static System.Type ClosedGenericType() { return typeof(Generic<int>); }
    }

    // The reachability walk's fixture: things numbered by id, reached (or not) along every kind
    // of reference the walk follows.
    public class Thing
    {
        public int id;
        public Thing(int i) { id = i; }
    }

    public class BigThing : Thing
    {
        public object extra;
        public BigThing(int i, object e) : base(i) { extra = e; }
    }

    public struct Pair
    {
        public int number;
        public Thing thing;
    }

    public class Holder
    {
        public Thing direct;
        public object boxed;
        public Pair pair;
        public Pair[] pairs;
        public List<Thing> list;
        public Dictionary<string, Thing> map;
        public Action callback;
        public Holder next;
        public Generic<Thing> generic;
        public WeakReference weak;
        public int[] numbers;
    }

    public static class Statics
    {
        public static Holder holder;
        public static Thing[] array;
        public static Pair pair;
        public static List<Thing> many;
        public const string Text = "not a reference";
        [ThreadStatic] public static Thing perThread;
    }

    // Roots the collector has that a walk of the statics did not: statics of generic classes and
    // of classes nested in them, a generic singleton's instance, handles, domain data, a delegate's
    // closure, and a local of a running thread.
    public static class GenericStatic<T>
    {
        public static List<Thing> list;
    }

    public class Outer<T>
    {
        public static class Inner
        {
            public static Thing thing;
        }
    }

    public class Config
    {
        public Thing icon;
    }

    public class Singleton<T> where T : new()
    {
        public static T instance;
    }

    public static class MoreRoots
    {
        public static GCHandle normal;
        public static GCHandle pinned;
        public static Action callback;
        public static Dictionary<string, Thing> dictionary;
        static readonly ManualResetEvent s_Started = new ManualResetEvent(false);
        static readonly ManualResetEvent s_Release = new ManualResetEvent(false);
        static Thread s_Thread;

        public static void Fill(Func<int, Thing> make)
        {
            GenericStatic<int>.list = new List<Thing> { make(18) };
            Outer<string>.Inner.thing = make(19);
            Singleton<Config>.instance = new Config { icon = make(20) };
            normal = GCHandle.Alloc(make(21));
            pinned = GCHandle.Alloc(make(22), GCHandleType.Pinned);
            AppDomain.CurrentDomain.SetData("probe-thing", make(23));
            callback = Liveness.Capture(make(24));
            dictionary = new Dictionary<string, Thing> { { "kept", make(25) } };
            Thing local = make(26);
            s_Release.Reset();
            s_Started.Reset();
            s_Thread = new Thread(() => Hold(local));
            s_Thread.Start();
            s_Started.WaitOne(60000);
        }

        // The thread's only reference is its local; it ends when released (or after a minute).
        static void Hold(Thing thing)
        {
            Thing kept = thing;
            s_Started.Set();
            s_Release.WaitOne(60000);
            GC.KeepAlive(kept);
        }

        public static void Clear()
        {
            s_Release.Set();
            if (s_Thread != null)
                s_Thread.Join(60000);
            s_Thread = null;
            GenericStatic<int>.list = null;
            Outer<string>.Inner.thing = null;
            Singleton<Config>.instance = null;
            normal.Free();
            pinned.Free();
            AppDomain.CurrentDomain.SetData("probe-thing", null);
            callback = null;
            dictionary = null;
        }
    }

    public static class Liveness
    {
        // Fills the statics; answers every thing made (held only by the caller) and, last, a root
        // object that reaches one thing no static reaches.
        public static object[] Setup()
        {
            var all = new List<object>();
            Func<int, Thing> make = i => { var t = new Thing(i); all.Add(t); return t; };
            var holder = new Holder();
            holder.direct = make(1);
            holder.boxed = new Pair { number = 5, thing = make(2) };
            holder.pair.thing = make(3);
            holder.pairs = new Pair[3];
            holder.pairs[1].thing = make(4);
            holder.list = new List<Thing> { make(5) };
            holder.map = new Dictionary<string, Thing> { { "six", make(6) } };
            holder.callback = Capture(make(7));
            holder.next = new Holder { direct = make(8), next = holder };
            holder.generic = new Generic<Thing> { Value = make(17) };
            holder.weak = new WeakReference(make(14));
            holder.numbers = new int[1000];
            Statics.holder = holder;
            Statics.array = new Thing[4];
            Statics.array[2] = make(9);
            Statics.pair.thing = make(10);
            Thing inner = make(12);
            var big = new BigThing(11, new object[] { inner });
            all.Add(big);
            holder.next.boxed = big;
            Statics.perThread = make(13);
            make(15);
            Statics.many = new List<Thing>();
            for (int i = 100; i < 700; ++i)
                Statics.many.Add(make(i));
            MoreRoots.Fill(make);
            var root = new Holder { list = new List<Thing> { make(16), holder.direct } };
            all.Add(root);
            return all.ToArray();
        }

        // A closure of its own, so that it captures the thing and nothing else of Setup's.
        public static Action Capture(Thing captured)
        {
            return () => { captured.id += 0; };
        }

        public static void Clear()
        {
            Statics.holder = null;
            Statics.array = null;
            Statics.pair = new Pair();
            Statics.many = null;
            Statics.perThread = null;
            MoreRoots.Clear();
        }
    }
}
