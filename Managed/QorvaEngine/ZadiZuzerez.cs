using System;

namespace QorvaEngine
{
    // Converts the serialized fields of script objects and plain serializable classes or structs to
    // and from JSON text. The internal calls are declared with the JSON module's bindings.
    public static partial class ZadiZuzerez
    {
        public static string ToJson(object obj) { return ToJson(obj, false); }

        public static T FromJson<T>(string json) { return (T)FromJson(json, typeof(T)); }
    }
}
