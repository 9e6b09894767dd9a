using System;
using System.Collections.Generic;
using System.Reflection;
using System.Text;

namespace QorvaApiFuzz
{
    // One public constructor or method (property accessors and event adders included) of the engine
    // assembly, named by a stable id: "<type>::<name>(<parameter types>)".
    public sealed class Member
    {
        public int Index;
        public string Id;
        public MethodBase Method;
        public Type Owner;
        public bool IsStatic { get { return Method.IsStatic || Method is ConstructorInfo; } }
    }

    public static class Members
    {
        const BindingFlags kDeclared = BindingFlags.Public | BindingFlags.Instance | BindingFlags.Static | BindingFlags.DeclaredOnly;

        static bool IsVisible(Type type)
        {
            for (Type t = type; t != null; t = t.DeclaringType)
                if (!(t.IsPublic || t.IsNestedPublic))
                    return false;
            return true;
        }

        public static string TypeName(Type type)
        {
            if (type.IsByRef)
                return TypeName(type.GetElementType()) + "&";
            if (type.IsArray)
                return TypeName(type.GetElementType()) + "[]";
            if (type.IsGenericParameter)
                return type.Name;
            string name = type.FullName ?? type.Name;
            if (type.IsGenericType)
            {
                StringBuilder b = new StringBuilder(type.Namespace + "." + type.Name.Split('`')[0] + "<");
                Type[] args = type.GetGenericArguments();
                for (int i = 0; i < args.Length; ++i)
                    b.Append(i == 0 ? "" : ",").Append(TypeName(args[i]));
                return b.Append(">").ToString();
            }
            return name.Replace('+', '.');
        }

        public static string IdOf(Type owner, MethodBase method)
        {
            StringBuilder b = new StringBuilder(TypeName(owner)).Append("::").Append(method.Name);
            if (method.IsGenericMethodDefinition)
                b.Append("<").Append(method.GetGenericArguments().Length).Append(">");
            b.Append("(");
            ParameterInfo[] ps = method.GetParameters();
            for (int i = 0; i < ps.Length; ++i)
                b.Append(i == 0 ? "" : ",").Append(TypeName(ps[i].ParameterType));
            return b.Append(")").ToString();
        }

        // Every member of the assembly's public types, sorted by id (the same list on every run).
        public static List<Member> All(Assembly assembly, List<string> notes)
        {
            List<Member> members = new List<Member>();
            Dictionary<string, bool> seen = new Dictionary<string, bool>();
            foreach (Type type in assembly.GetTypes())
            {
                if (!IsVisible(type) || type.IsInterface)
                    continue;
                if (type.IsGenericTypeDefinition)
                {
                    notes.Add("generic type " + TypeName(type));
                    continue;
                }
                List<MethodBase> methods = new List<MethodBase>();
                if (!type.IsAbstract)
                    methods.AddRange(type.GetConstructors(BindingFlags.Public | BindingFlags.Instance));
                methods.AddRange(type.GetMethods(kDeclared));
                // An engine object type is walked with the instance members of its engine base
                // types too: the same binding reaches a different native class through each.
                if (typeof(QorvaEngine.Object).IsAssignableFrom(type) && !type.IsAbstract)
                    foreach (MethodInfo inherited in type.GetMethods(BindingFlags.Public | BindingFlags.Instance))
                        if (inherited.DeclaringType != type && inherited.DeclaringType.Assembly == assembly)
                            methods.Add(inherited);
                foreach (MethodBase method in methods)
                {
                    if (typeof(Delegate).IsAssignableFrom(type) && !(method is ConstructorInfo) && method.Name != "Invoke")
                        continue;
                    string id = IdOf(type, method);
                    if (seen.ContainsKey(id))
                        continue;
                    seen[id] = true;
                    members.Add(new Member { Id = id, Method = method, Owner = type });
                }
            }
            members.Sort((a, b) => string.CompareOrdinal(a.Id, b.Id));
            for (int i = 0; i < members.Count; ++i)
                members[i].Index = i;
            return members;
        }

        // FNV-1a of the id mixed with the seed: the share a member falls in does not depend on the
        // members around it, so adding a member moves no other one to another share.
        public static uint Hash(string text, int seed)
        {
            uint h = 2166136261u ^ (uint)seed;
            foreach (char c in text)
            {
                h ^= c;
                h *= 16777619u;
            }
            h ^= h >> 15;
            h *= 0x2c1b3c6dU;
            h ^= h >> 12;
            return h;
        }
    }
}
