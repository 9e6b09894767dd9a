using System;
using System.Collections;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QorvaEngine
{
    // Base of every managed wrapper of a native engine object. The first instance field holds the
    // native object's address; the native side reads and writes it directly.
    [StructLayout(LayoutKind.Sequential)]
    public class Object
    {
        internal IntPtr m_CachedPtr;

        public int GetInstanceID() { return Internal_GetInstanceID(this); }

        public override int GetHashCode() { return base.GetHashCode(); }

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

        public string name { get { return Internal_GetName(this); } }

        public static void Destroy(Object obj) { Destroy(obj, 0.0f); }
        public static void Destroy(Object obj, float t) { Internal_Destroy(obj, t); }
        public static void DestroyImmediate(Object obj) { DestroyImmediate(obj, false); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern static void DestroyImmediate(Object obj, bool allowDestroyingAssets);

        [MethodImpl(MethodImplOptions.InternalCall)] extern static int Internal_GetInstanceID(Object obj);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static string Internal_GetName(Object obj);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void Internal_Destroy(Object obj, float t);
    }

    public partial class Component : Object
    {
        public GameObject gameObject { get { return Internal_GetGameObject(this); } }

        public void SendMessage(string methodName) { gameObject.SendMessage(methodName, null); }
        public void SendMessage(string methodName, object value) { gameObject.SendMessage(methodName, value); }
        public void BroadcastMessage(string methodName, object value) { gameObject.BroadcastMessage(methodName, value); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern static GameObject Internal_GetGameObject(Component component);
    }

    public class Behaviour : Component
    {
        public bool enabled
        {
            get { return Internal_GetEnabled(this); }
            set { Internal_SetEnabled(this, value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern static bool Internal_GetEnabled(Behaviour behaviour);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void Internal_SetEnabled(Behaviour behaviour, bool value);
    }

    public class MonoBehaviour : Behaviour
    {
        public Coroutine StartCoroutine(IEnumerator routine) { return StartCoroutine_Auto(routine); }
        public Coroutine StartCoroutine(string methodName) { return StartCoroutine(methodName, null); }
        public void StopCoroutine(IEnumerator routine) { StopCoroutineViaEnumerator_Auto(routine); }
        public void StopCoroutine(Coroutine routine) { StopCoroutine_Auto(routine); }
        public void CancelInvoke() { Internal_CancelInvokeAll(); }
        public bool IsInvoking() { return Internal_IsInvokingAll(); }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern Coroutine StartCoroutine_Auto(IEnumerator routine);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Coroutine StartCoroutine(string methodName, object value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void StopCoroutine(string methodName);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void StopCoroutineViaEnumerator_Auto(IEnumerator routine);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void StopCoroutine_Auto(Coroutine routine);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void StopAllCoroutines();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Invoke(string methodName, float time);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InvokeRepeating(string methodName, float time, float repeatRate);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void CancelInvoke(string methodName);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_CancelInvokeAll();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsInvoking(string methodName);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool Internal_IsInvokingAll();
    }

    public class ScriptableObject : Object
    {
        public ScriptableObject() { Internal_CreateScriptableObject(this); }

        public static ScriptableObject CreateInstance(string className) { return CreateInstanceByName(className); }
        public static ScriptableObject CreateInstance(Type type) { return CreateInstanceFromType(type); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern static void Internal_CreateScriptableObject(ScriptableObject self);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static ScriptableObject CreateInstanceByName(string className);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static ScriptableObject CreateInstanceFromType(Type type);
    }

    public sealed partial class GameObject : Object
    {
        public void SetActive(bool value) { Internal_SetActive(this, value); }
        public bool activeSelf { get { return Internal_GetActiveSelf(this); } }
        public void SendMessage(string methodName, object value) { Internal_SendMessage(this, methodName, value, 0); }
        public void SendMessageUpwards(string methodName, object value) { Internal_SendMessage(this, methodName, value, 1); }
        public void BroadcastMessage(string methodName, object value) { Internal_SendMessage(this, methodName, value, 2); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern static void Internal_SetActive(GameObject go, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static bool Internal_GetActiveSelf(GameObject go);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void Internal_SendMessage(GameObject go, string methodName, object value, int direction);
    }

    public partial class Transform : Component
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
