// Compiled by the build into RuntimeProbe.dll for the runtime library's tests.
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
}
