// Compiled by the build into RuntimeProbe.dll for the runtime library's tests.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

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
            var root = new Holder { list = new List<Thing> { make(16), holder.direct } };
            all.Add(root);
            return all.ToArray();
        }

        // A closure of its own, so that it captures the thing and nothing else of Setup's.
        static Action Capture(Thing captured)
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
        }
    }
}
