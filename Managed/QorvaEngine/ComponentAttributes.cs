using System;
using System.Collections.Generic;

namespace QorvaEngine
{
    // Components the engine adds first whenever a behaviour of this class is added (and refuses to
    // remove while it is there).
    [AttributeUsage(AttributeTargets.Class, AllowMultiple = true)]
    public sealed class RequireComponent : Attribute
    {
        public Type m_Type0;
        public Type m_Type1;
        public Type m_Type2;

        public RequireComponent(Type requiredComponent) { m_Type0 = requiredComponent; }
        public RequireComponent(Type requiredComponent, Type requiredComponent2)
        {
            m_Type0 = requiredComponent;
            m_Type1 = requiredComponent2;
        }
        public RequireComponent(Type requiredComponent, Type requiredComponent2, Type requiredComponent3)
        {
            m_Type0 = requiredComponent;
            m_Type1 = requiredComponent2;
            m_Type2 = requiredComponent3;
        }
    }

    // A game object holds at most one behaviour of this class (or of a class derived from it).
    [AttributeUsage(AttributeTargets.Class, Inherited = false)]
    public sealed class DisallowMultipleComponent : Attribute
    {
    }

    // What the engine asks of a behaviour class's attributes when components are added or removed.
    static class AttributeHelperEngine
    {
        // The types every RequireComponent of the class and of its bases names, the class's own
        // first; null when there are none.
        static Type[] GetRequiredComponents(Type klass)
        {
            List<Type> required = null;
            for (Type type = klass; type != null && type != typeof(MonoBehaviour); type = type.BaseType)
            {
                object[] attributes = type.GetCustomAttributes(typeof(RequireComponent), false);
                foreach (object attribute in attributes)
                {
                    RequireComponent requirement = (RequireComponent)attribute;
                    if (required == null)
                        required = new List<Type>();
                    if (requirement.m_Type0 != null)
                        required.Add(requirement.m_Type0);
                    if (requirement.m_Type1 != null)
                        required.Add(requirement.m_Type1);
                    if (requirement.m_Type2 != null)
                        required.Add(requirement.m_Type2);
                }
            }
            return required == null ? null : required.ToArray();
        }

        // The class of the ancestry (the class itself included) that carries DisallowMultipleComponent,
        // nearest the root; null when none does.
        static Type GetParentTypeDisallowingMultipleInclusion(Type klass)
        {
            Type found = null;
            for (Type type = klass; type != null && type != typeof(MonoBehaviour); type = type.BaseType)
            {
                if (type.IsDefined(typeof(DisallowMultipleComponent), false))
                    found = type;
            }
            return found;
        }

        // The player runs no editor scripts.
        static bool CheckIsEditorScript(Type klass)
        {
            return false;
        }
    }
}
