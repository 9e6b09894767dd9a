using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace QorvaEngine
{
    public sealed partial class GameObject
    {
        public unsafe T GetComponent<T>()
        {
            CastHelper<T> castHelper = new CastHelper<T>();
            GetComponentFastPath(typeof(T), new IntPtr(&castHelper.onePointerFurtherThanT));
            return castHelper.t;
        }
        public Component GetComponent(string type) { return GetComponentByName(type); }
        public Component GetComponentInChildren(Type type) { return GetComponentInChildren(type, false); }
        public Component[] GetComponents(Type type)
        {
            return (Component[])GetComponentsInternal(type, false, false, true, false, null);
        }
        public T[] GetComponents<T>() { return (T[])GetComponentsInternal(typeof(T), true, false, true, false, null); }
        public void GetComponents<T>(List<T> results) { GetComponentsInternal(typeof(T), true, false, true, false, results); }
        public T[] GetComponentsInChildren<T>(bool includeInactive)
        {
            return (T[])GetComponentsInternal(typeof(T), true, true, includeInactive, false, null);
        }
        public T[] GetComponentsInParent<T>(bool includeInactive)
        {
            return (T[])GetComponentsInternal(typeof(T), true, true, includeInactive, true, null);
        }
    }

    public partial class Component
    {

        public void GetComponents(Type type, List<Component> results) { GetComponentsForListInternal(type, results); }
    }

    public sealed class Resources
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public extern static Object Load(string path, Type systemTypeInstance);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern static Object GetBuiltinResource(Type type, string path);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern static AsyncOperation UnloadUnusedAssets();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern static void UnloadAsset(Object assetToUnload);

        public static Object Load(string path) { return Load(path, typeof(Object)); }
        public static T Load<T>(string path) where T : Object { return (T)Load(path, typeof(T)); }
        public static T GetBuiltinResource<T>(string path) where T : Object { return (T)GetBuiltinResource(typeof(T), path); }
    }

    // A block of text or bytes loaded with the game's data.
    public class TextAsset : Object
    {
        public extern string text { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public override string ToString() { return text; }
    }

    // The asset of a script class.
    public sealed class MonoScript : TextAsset
    {
    }
}
