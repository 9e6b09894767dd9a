// A script assembly for the runtime host's tests.
using System.Runtime.CompilerServices;

namespace Probe
{
    public class Entry
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int NativeAdd(int a, int b);

        public static int Run() { return NativeAdd(40, 2); }
    }
}
