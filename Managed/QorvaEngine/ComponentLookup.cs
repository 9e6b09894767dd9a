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

    public sealed partial class Resources
    {
        public static Object Load(string path) { return Load(path, typeof(Object)); }
        public static T Load<T>(string path) where T : Object { return (T)Load(path, typeof(T)); }
        public static ResourceRequest LoadAsync(string path) { return LoadAsync(path, typeof(Object)); }
        public static ResourceRequest LoadAsync<T>(string path) where T : Object { return LoadAsync(path, typeof(T)); }
        public static Object[] LoadAll(string path) { return LoadAll(path, typeof(Object)); }
        public static T[] LoadAll<T>(string path) where T : Object
        {
            Object[] all = LoadAll(path, typeof(T));
            var typed = new T[all.Length];
            for (int i = 0; i < all.Length; ++i)
                typed[i] = (T)all[i];
            return typed;
        }
        public static T[] FindObjectsOfTypeAll<T>() where T : Object
        {
            Object[] all = FindObjectsOfTypeAll(typeof(T));
            var typed = new T[all.Length];
            for (int i = 0; i < all.Length; ++i)
                typed[i] = (T)all[i];
            return typed;
        }
        public static T GetBuiltinResource<T>(string path) where T : Object { return (T)GetBuiltinResource(typeof(T), path); }
    }

    // A block of text or bytes loaded with the game's data.
    public partial class TextAsset : Object
    {
        public override string ToString() { return text; }
    }

    // The asset of a script class.
    public sealed class MonoScript : TextAsset
    {
    }
}
