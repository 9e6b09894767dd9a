using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace QorvaEngine
{
    [Flags]
    public enum HideFlags
    {
        None = 0, HideInHierarchy = 1, HideInInspector = 2, DontSaveInEditor = 4, NotEditable = 8,
        DontSaveInBuild = 16, DontUnloadUnusedAsset = 32, DontSave = 52, HideAndDontSave = 61
    }

    public enum SendMessageOptions { RequireReceiver = 0, DontRequireReceiver = 1 }

    public enum PrimitiveType { Sphere = 0, Capsule = 1, Cylinder = 2, Cube = 3, Plane = 4, Quad = 5 }

    // Base of every managed wrapper of a native engine object. The first instance field holds the
    // native object's address; the native side reads and writes it directly.
    [StructLayout(LayoutKind.Sequential)]
    public partial class Object
    {
        internal IntPtr m_CachedPtr;

        static readonly int s_OffsetOfInstanceID = GetOffsetOfInstanceIDInCPlusPlusObject();

        // Read straight from the live native object; 0 once it is gone or for an unbound wrapper.
        public int GetInstanceID()
        {
            if (m_CachedPtr == IntPtr.Zero)
                return 0;
            return Marshal.ReadInt32(m_CachedPtr, s_OffsetOfInstanceID);
        }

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

        public static void Destroy(Object obj) { Destroy(obj, 0.0f); }
        public static void DestroyImmediate(Object obj) { DestroyImmediate(obj, false); }
        public static void DestroyObject(Object obj) { DestroyObject(obj, 0.0f); }

        public static T FindObjectOfType<T>() where T : Object
        {
            Object[] found = FindObjectsOfType(typeof(T));
            return found != null && found.Length > 0 ? (T)found[0] : null;
        }
        public static T[] FindObjectsOfType<T>() where T : Object
        {
            Object[] found = FindObjectsOfType(typeof(T));
            if (found == null)
                return new T[0];
            T[] typed = new T[found.Length];
            Array.Copy(found, typed, found.Length);
            return typed;
        }

        public static Object Instantiate(Object original) { CheckNullArgument(original); return Internal_CloneSingle(original); }
        public static Object Instantiate(Object original, Transform parent) { return Instantiate(original, parent, false); }
        public static Object Instantiate(Object original, Transform parent, bool worldPositionStays)
        {
            if (parent == null)
                return Instantiate(original);
            CheckNullArgument(original);
            return Internal_CloneSingleWithParent(original, parent, worldPositionStays);
        }
        public static Object Instantiate(Object original, Vector3 position, Quaternion rotation)
        {
            CheckNullArgument(original);
            return INTERNAL_CALL_Internal_InstantiateSingle(original, ref position, ref rotation);
        }
        public static Object Instantiate(Object original, Vector3 position, Quaternion rotation, Transform parent)
        {
            if (parent == null)
                return Instantiate(original, position, rotation);
            CheckNullArgument(original);
            return INTERNAL_CALL_Internal_InstantiateSingleWithParent(original, parent, ref position, ref rotation);
        }
        public static T Instantiate<T>(T original) where T : Object { return (T)Instantiate((Object)original); }

        static void CheckNullArgument(object arg)
        {
            if (arg == null)
                throw new ArgumentException("The Object you want to instantiate is null.");
        }
    }

    public partial class Component : Object
    {
        public void SendMessage(string methodName) { SendMessage(methodName, null, SendMessageOptions.RequireReceiver); }
        public void SendMessage(string methodName, object value) { SendMessage(methodName, value, SendMessageOptions.RequireReceiver); }
        public void SendMessageUpwards(string methodName, object value) { SendMessageUpwards(methodName, value, SendMessageOptions.RequireReceiver); }
        public void BroadcastMessage(string methodName) { BroadcastMessage(methodName, null, SendMessageOptions.RequireReceiver); }
        public void BroadcastMessage(string methodName, object value) { BroadcastMessage(methodName, value, SendMessageOptions.RequireReceiver); }

        public Component GetComponent(Type type) { return gameObject.GetComponent(type); }
        public unsafe T GetComponent<T>()
        {
            CastHelper<T> castHelper = new CastHelper<T>();
            GetComponentFastPath(typeof(T), new IntPtr(&castHelper.onePointerFurtherThanT));
            return castHelper.t;
        }
        public string tag
        {
            get { return gameObject.tag; }
            set { gameObject.tag = value; }
        }
    }

    // The result variable of a fast component lookup and the address just past it.
    struct CastHelper<T>
    {
        public T t;
        public IntPtr onePointerFurtherThanT;
    }

    public partial class Behaviour : Component
    {
    }

    public partial class MonoBehaviour : Behaviour
    {
        public Coroutine StartCoroutine(IEnumerator routine) { return StartCoroutine_Auto(routine); }
        public Coroutine StartCoroutine(string methodName) { return StartCoroutine(methodName, null); }
        public void StopCoroutine(IEnumerator routine) { StopCoroutineViaEnumerator_Auto(routine); }
        public void StopCoroutine(Coroutine routine) { StopCoroutine_Auto(routine); }
        public void CancelInvoke() { Internal_CancelInvokeAll(); }
        public bool IsInvoking() { return Internal_IsInvokingAll(); }
    }

    public partial class ScriptableObject : Object
    {
        public ScriptableObject() { Internal_CreateScriptableObject(this); }

        public static ScriptableObject CreateInstance(Type type) { return CreateInstanceFromType(type); }
        public static T CreateInstance<T>() where T : ScriptableObject { return (T)CreateInstance(typeof(T)); }
    }

    public sealed partial class GameObject : Object
    {
        public GameObject() { Internal_CreateGameObject(this, null); }
        public GameObject(string name) { Internal_CreateGameObject(this, name); }
        public GameObject(string name, params Type[] components)
        {
            Internal_CreateGameObject(this, name);
            foreach (Type t in components)
                AddComponent(t);
        }

        public Component AddComponent(Type componentType) { return Internal_AddComponentWithType(componentType); }
        public T AddComponent<T>() where T : Component { return AddComponent(typeof(T)) as T; }

        public void SendMessage(string methodName) { SendMessage(methodName, null, SendMessageOptions.RequireReceiver); }
        public void SendMessage(string methodName, object value) { SendMessage(methodName, value, SendMessageOptions.RequireReceiver); }
        public void SendMessageUpwards(string methodName, object value) { SendMessageUpwards(methodName, value, SendMessageOptions.RequireReceiver); }
        public void BroadcastMessage(string methodName) { BroadcastMessage(methodName, null, SendMessageOptions.RequireReceiver); }
        public void BroadcastMessage(string methodName, object value) { BroadcastMessage(methodName, value, SendMessageOptions.RequireReceiver); }

        public QorvaEngine.SceneManagement.Scene scene
        {
            get { QorvaEngine.SceneManagement.Scene value; INTERNAL_get_scene(out value); return value; }
        }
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
