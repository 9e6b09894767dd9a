using System;
using System.Runtime.InteropServices;

namespace QorvaEngine
{
    // Base of every managed wrapper of a native engine object. The first instance field holds the
    // native object's address; the native side reads and writes it directly.
    [StructLayout(LayoutKind.Sequential)]
    public class Object
    {
        internal IntPtr m_CachedPtr;
        internal int m_InstanceID;

        public int GetInstanceID() { return m_InstanceID; }

        public override int GetHashCode() { return m_InstanceID; }

        public override bool Equals(object other)
        {
            Object o = other as Object;
            if (o == null && other != null && !(other is Object))
                return false;
            return CompareBaseObjects(this, o);
        }

        static bool CompareBaseObjects(Object a, Object b)
        {
            bool aNull = (object)a == null || a.m_CachedPtr == IntPtr.Zero;
            bool bNull = (object)b == null || b.m_CachedPtr == IntPtr.Zero;
            if (aNull && bNull)
                return true;
            if (aNull || bNull)
                return false;
            return a.m_CachedPtr == b.m_CachedPtr;
        }

        // A wrapper whose native object is gone compares equal to null.
        public static bool operator==(Object a, Object b) { return CompareBaseObjects(a, b); }
        public static bool operator!=(Object a, Object b) { return !CompareBaseObjects(a, b); }
        public static implicit operator bool(Object o) { return !CompareBaseObjects(o, null); }
    }

    public class Component : Object
    {
    }

    public class Behaviour : Component
    {
    }

    public class MonoBehaviour : Behaviour
    {
    }

    public class ScriptableObject : Object
    {
    }

    public sealed class GameObject : Object
    {
    }

    public class Transform : Component
    {
    }

    // The engine's own managed exception.
    public class QorvaException : Exception
    {
        public QorvaException() : base() {}
        public QorvaException(string message) : base(message) {}
        public QorvaException(string message, Exception inner) : base(message, inner) {}
    }

    // Called by the engine after each load of this assembly.
    static class ClassLibraryInitializer
    {
        static void Init()
        {
        }
    }
}
