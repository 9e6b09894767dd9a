using System;

namespace QorvaEngine
{
    // Marks a non-public field as serialized.
    [AttributeUsage(AttributeTargets.Field, Inherited = true)]
    public sealed class SerializeField : Attribute
    {
    }

    // Makes every non-public field of the class serialized.
    [AttributeUsage(AttributeTargets.Class, Inherited = true)]
    public sealed class SerializePrivateVariables : Attribute
    {
    }

    // Called before the engine writes the object's fields and after it has read them.
    public interface ISerializationCallbackReceiver
    {
        void OnBeforeSerialize();
        void OnAfterDeserialize();
    }
}
