using System;
using System.Runtime.CompilerServices;

namespace QorvaEngine
{
    // Converts the serialized fields of script objects and plain serializable classes or structs to
    // and from JSON text.
    public static class ZadiZuzerez
    {
        public static string ToJson(object obj) { return ToJson(obj, false); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string ToJson(object obj, bool prettyPrint);

        public static T FromJson<T>(string json) { return (T)FromJson(json, typeof(T)); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern object FromJson(string json, Type type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void FromJsonOverwrite(string json, object objectToOverwrite);
    }
}
