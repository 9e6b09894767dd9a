using System;
using System.Collections.Generic;
using System.Reflection;
using QorvaEngine;
using Object = QorvaEngine.Object;

namespace QorvaApiFuzz
{
    // The objects one member is called with: a live and a destroyed instance of each type it needs,
    // made fresh for the member (so a member's calls do not depend on the members before it) and
    // destroyed when the member is done. Objects found in the game (built-in assets a script
    // cannot make) are used live and never destroyed.
    public sealed class Scope : IDisposable
    {
        readonly Dictionary<Type, object> m_Live = new Dictionary<Type, object>();
        readonly Dictionary<Type, object> m_Destroyed = new Dictionary<Type, object>();
        readonly List<Object> m_Made = new List<Object>();
        readonly List<IDisposable> m_Disposable = new List<IDisposable>();
        readonly Dictionary<Type, List<Type>> m_Concrete;
        int m_Depth;
        public int SetupFailures;

        public Scope(Dictionary<Type, List<Type>> concrete) { m_Concrete = concrete; }

        public object Live(Type type)
        {
            object found;
            if (m_Live.TryGetValue(type, out found))
                return found;
            m_Live[type] = null;  // a type whose making needs itself gets null
            object made = typeof(Object).IsAssignableFrom(type) ? MakeEngineObject(type, true) : MakePlain(type);
            m_Live[type] = made;
            return made;
        }

        public object Destroyed(Type type)
        {
            object found;
            if (m_Destroyed.TryGetValue(type, out found))
                return found;
            m_Destroyed[type] = null;
            Object made = MakeEngineObject(type, false) as Object;
            if (made != null)
            {
                try
                {
                    Object.DestroyImmediate(made is Transform ? (Object)((Transform)made).gameObject : made);
                }
                catch (Exception)
                {
                    ++SetupFailures;
                    made = null;
                }
            }
            m_Destroyed[type] = made;
            return made;
        }

        // A fresh component of the type on a game object that is not active (or such a game object): the engine's paths for
        // sleeping objects (not awake, not in the managers' lists) differ from an active one's.
        public Object Inactive(Type type)
        {
            if (type != typeof(GameObject) && (!typeof(Component).IsAssignableFrom(type) || type == typeof(Transform) || type == typeof(RectTransform)))
                return null;
            Object made = MakeEngineObject(type, false) as Object;
            if (made == null)
                return null;
            try
            {
                (made is Component ? ((Component)made).gameObject : (GameObject)made).SetActive(false);
            }
            catch (Exception)
            {
                ++SetupFailures;
                return null;
            }
            return made;
        }

        public void Dispose()
        {
            for (int i = m_Made.Count - 1; i >= 0; --i)
            {
                Object o = m_Made[i];
                if (o == null)
                    continue;
                try
                {
                    Object.DestroyImmediate(o is Component ? (Object)((Component)o).gameObject : o);
                }
                catch (Exception)
                {
                    ++SetupFailures;
                }
            }
            m_Made.Clear();
            // Buffers and the like are released as a careful script releases them, on the main thread.
            foreach (IDisposable d in m_Disposable)
            {
                try
                {
                    d.Dispose();
                }
                catch (Exception)
                {
                    ++SetupFailures;
                }
            }
            m_Disposable.Clear();
        }

        Object Keep(Object o)
        {
            if (o != null)
                m_Made.Add(o);
            return o;
        }

        // An instance of `type` or of its first concrete subtype that can be made; a found one
        // only when `mayFind` (a destroyed instance must be our own).
        object MakeEngineObject(Type type, bool mayFind)
        {
            List<Type> candidates;
            if (!m_Concrete.TryGetValue(type, out candidates))
                return null;
            foreach (Type t in candidates)
            {
                Object made = MakeOne(t);
                if (made != null)
                    return made;
            }
            if (!mayFind)
                return null;
            foreach (Type t in candidates)
            {
                Object[] all = null;
                try
                {
                    all = Resources.FindObjectsOfTypeAll(t);
                }
                catch (Exception)
                {
                    ++SetupFailures;
                }
                if (all != null)
                    foreach (Object o in all)
                        if (o != null && o.GetType() == t && !(o is Component) && !(o is GameObject))
                            return o;
            }
            return null;
        }

        Object MakeOne(Type t)
        {
            try
            {
                if (t == typeof(GameObject))
                    return Keep(new GameObject("api-fuzz"));
                if (typeof(Component).IsAssignableFrom(t))
                {
                    GameObject holder = (GameObject)Keep(new GameObject("api-fuzz"));
                    if (t == typeof(Transform))
                        return holder.transform;
                    Component added = holder.AddComponent(t);
                    // Audio filters need a source (or listener) on their game object first.
                    if (added == null && typeof(Behaviour).IsAssignableFrom(t) && holder.AddComponent<AudioSource>() != null)
                        added = holder.AddComponent(t);
                    return added;
                }
                if (typeof(ScriptableObject).IsAssignableFrom(t))
                    return Keep(ScriptableObject.CreateInstance(t));
                return Keep(MakePlain(t) as Object);
            }
            catch (Exception)
            {
                ++SetupFailures;
                return null;
            }
        }

        // The state of a legacy clip added to a fresh Animation component.
        AnimationState MakeAnimationState()
        {
            Animation animation = Live(typeof(Animation)) as Animation;
            AnimationClip clip = MakeOne(typeof(AnimationClip)) as AnimationClip;
            if (animation == null || clip == null)
                return null;
            try
            {
                clip.legacy = true;
                animation.AddClip(clip, "api-fuzz");
                return animation["api-fuzz"];
            }
            catch (Exception)
            {
                ++SetupFailures;
                return null;
            }
        }

        // An instance made by the public constructor with the fewest parameters that works,
        // with plain arguments; a value type's default when none does.
        object MakePlain(Type type)
        {
            if (type == typeof(Display))
                return Display.main;
            if (type == typeof(AnimationState))
                return MakeAnimationState();
            if (type.IsAbstract || type.IsInterface || type.ContainsGenericParameters || m_Depth > 3)
                return null;
            ConstructorInfo[] ctors = type.GetConstructors();
            Array.Sort(ctors, (a, b) => a.GetParameters().Length != b.GetParameters().Length
                                        ? a.GetParameters().Length - b.GetParameters().Length
                                        : string.CompareOrdinal(Members.IdOf(type, a), Members.IdOf(type, b)));
            ++m_Depth;
            try
            {
                foreach (ConstructorInfo ctor in ctors)
                {
                    ParameterInfo[] ps = ctor.GetParameters();
                    object[] args = new object[ps.Length];
                    bool usable = true;
                    for (int i = 0; i < ps.Length && usable; ++i)
                    {
                        if (ps[i].ParameterType.IsPointer)
                            usable = false;
                        else
                            args[i] = Values.For(ps[i].ParameterType, this)[0];
                    }
                    if (!usable)
                        continue;
                    try
                    {
                        object made = ctor.Invoke(args);
                        if (made is IDisposable)
                            m_Disposable.Add((IDisposable)made);
                        if (made != null)
                            return made;
                    }
                    catch (Exception)
                    {
                        ++SetupFailures;
                    }
                }
            }
            finally
            {
                --m_Depth;
            }
            return type.IsValueType ? Activator.CreateInstance(type) : null;
        }
    }
}
