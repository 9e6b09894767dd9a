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

    // Hides a serialized field from the editor's inspector; the player keeps serializing it.
    [AttributeUsage(AttributeTargets.Field, Inherited = true, AllowMultiple = false)]
    public sealed class HideInInspector : Attribute
    {
    }

    // Marks an assembly as one of the editor's own.
    [AttributeUsage(AttributeTargets.Assembly)]
    public class AssemblyIsEditorAssembly : Attribute
    {
    }

    // Called before the engine writes the object's fields and after it has read them.
    public interface ISerializationCallbackReceiver
    {
        void OnBeforeSerialize();
        void OnAfterDeserialize();
    }
}

namespace QorvaEngine.Serialization
{
    // The name a field was stored under before it was renamed.
    [AttributeUsage(AttributeTargets.Field, AllowMultiple = true, Inherited = false)]
    public class FormerlySerializedAsAttribute : Attribute
    {
        readonly string m_OldName;

        public FormerlySerializedAsAttribute(string oldName) { m_OldName = oldName; }
        public string oldName { get { return m_OldName; } }
    }
}
