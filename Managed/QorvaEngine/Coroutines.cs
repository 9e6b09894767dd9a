using System;
using System.Collections;
using System.Reflection;
using System.Runtime.InteropServices;

namespace QorvaEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public class YieldInstruction
    {
    }

    // A running coroutine; the first field is the native coroutine record's address.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class Coroutine : YieldInstruction
    {
        internal IntPtr m_Ptr;
        private Coroutine() {}

        ~Coroutine() { ReleaseCoroutine(); }
    }

    // Resumes the coroutine once the given time has passed; the first field is the delay.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class WaitForSeconds : YieldInstruction
    {
        internal float m_Seconds;
        public WaitForSeconds(float seconds) { m_Seconds = seconds; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class WaitForFixedUpdate : YieldInstruction
    {
        internal IntPtr m_Ptr;
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class WaitForEndOfFrame : YieldInstruction
    {
        internal IntPtr m_Ptr;
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial class AsyncOperation : YieldInstruction
    {
        internal IntPtr m_Ptr;

        // Releases the native operation's reference that this object holds.
        ~AsyncOperation()
        {
            if (m_Ptr != IntPtr.Zero)
                InternalDestroy();
        }
    }

    // A background load of Resources: the asset is found by path and type once it is done.
    [StructLayout(LayoutKind.Sequential)]
    public class ResourceRequest : AsyncOperation
    {
        internal string m_Path;
        internal Type m_Type;

        public Object asset { get { return Resources.Load(m_Path, m_Type); } }
    }

    // Entry points the engine calls to step enumerators and to call methods with converted values.
    static class SetupCoroutine
    {
        // Writes MoveNext's result as one byte at the address.
        static unsafe void InvokeMoveNext(IEnumerator enumerator, IntPtr returnValueAddress)
        {
            if (returnValueAddress == IntPtr.Zero)
                throw new ArgumentException("Return value address cannot be 0.", "returnValueAddress");
            *(bool*)returnValueAddress = enumerator.MoveNext();
        }

        // Calls the named method of the instance with the value converted by the binder.
        static object InvokeMember(object behaviour, string name, object variable)
        {
            object[] args = null;
            if (variable != null)
                args = new object[] { variable };
            return behaviour.GetType().InvokeMember(name,
                BindingFlags.InvokeMethod | BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic,
                null, behaviour, args, null, null, null);
        }
    }
}
