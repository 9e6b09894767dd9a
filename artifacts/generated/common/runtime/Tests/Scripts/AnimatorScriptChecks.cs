using System;
using System.Collections.Generic;
using System.Reflection;
using System.Text;
using QorvaEngine;

// The Animator, AnimatorUtility, clip, override-controller and legacy-state bindings called from
// scripts (AnimatorScriptBindingTests.cpp).
public static class AnimatorScriptChecks
{
    const BindingFlags kAll = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance | BindingFlags.Static | BindingFlags.DeclaredOnly;

    static string Outcome(Action call)
    {
        try
        {
            call();
            return "returned";
        }
        catch (TargetInvocationException e)
        {
            return e.InnerException.GetType().Name + ":" + e.InnerException.Message;
        }
        catch (Exception e)
        {
            return e.GetType().Name + ":" + e.Message;
        }
    }

    static MethodInfo InternalCall(Type type, string name)
    {
        foreach (MethodInfo method in type.GetMethods(kAll))
            if (method.Name == name && (method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                return method;
        return null;
    }

    static Animator s_Destroyed;
    static GameObject s_Holder;

    // An Animator whose native object is gone (its game object lives on).
    public static void MakeDestroyedAnimator()
    {
        s_Holder = new GameObject("DestroyedAnimatorHolder");
        s_Destroyed = s_Holder.AddComponent<Animator>();
        QorvaEngine.Object.DestroyImmediate(s_Destroyed);
    }

    public static void DropDestroyedAnimator() { QorvaEngine.Object.DestroyImmediate(s_Holder); }

    // The Animator internal call `name` through the destroyed Animator with ordinary arguments
    // ("missing" when the class has no such internal call).
    public static string CallOnDestroyed(string name)
    {
        MethodInfo method = InternalCall(typeof(Animator), name);
        if (method == null)
            return "missing";
        ParameterInfo[] parameters = method.GetParameters();
        var arguments = new object[parameters.Length];
        for (int i = 0; i < parameters.Length; ++i)
        {
            Type p = parameters[i].ParameterType.IsByRef ? parameters[i].ParameterType.GetElementType() : parameters[i].ParameterType;
            if (p == typeof(Animator))
                arguments[i] = s_Destroyed;
            else if (p == typeof(string))
                arguments[i] = "Speed";
            else if (p == typeof(Type))
                arguments[i] = typeof(StateMachineBehaviour);
            else if (p == typeof(Transform))
                arguments[i] = s_Holder.transform;
            else if (p.IsValueType)
                arguments[i] = Activator.CreateInstance(p);
        }
        return Outcome(() => method.Invoke(method.IsStatic ? null : s_Destroyed, arguments));
    }

    // A null type is refused before the Animator is looked at: through the destroyed Animator too.
    public static string BehavioursOfNullType()
    {
        var go = new GameObject("BehaviourAsker");
        Animator live = go.AddComponent<Animator>();
        MethodInfo many = InternalCall(typeof(Animator), "GetBehaviours");
        MethodInfo one = InternalCall(typeof(Animator), "GetBehaviour");
        string text = Outcome(() => many.Invoke(live, new object[] {null})) + "|" + Outcome(() => many.Invoke(s_Destroyed, new object[] {null})) + "|" +
                      Outcome(() => one.Invoke(s_Destroyed, new object[] {null})) + "|" + live.GetBehaviours<StateMachineBehaviour>().Length + "|" +
                      (live.GetBehaviour<StateMachineBehaviour>() == null);
        QorvaEngine.Object.DestroyImmediate(go);
        return text;
    }

    // What an Animator without a controller or avatar answers.
    public static string NeutralAnswers()
    {
        var go = new GameObject("NeutralAnimator");
        Animator animator = go.AddComponent<Animator>();
        var sb = new StringBuilder();
        float start = animator.recorderStartTime, stop = animator.recorderStopTime;
        animator.recorderStartTime = 5.0f;
        animator.recorderStopTime = 7.0f;
        sb.Append("recorder ").Append(animator.recorderStartTime == start && animator.recorderStopTime == stop).Append(' ').Append(animator.recorderMode);
        MethodInfo controlled = InternalCall(typeof(Animator), "IsControlled");
        sb.Append(" controlled ").Append(controlled.Invoke(animator, new object[] {go.transform}));
        AnimatorStateInfo state = animator.GetCurrentAnimatorStateInfo(0);
        sb.Append(" state ").Append(state.fullPathHash).Append(',').Append(state.shortNameHash).Append(',').Append(state.normalizedTime)
          .Append(',').Append(state.length).Append(',').Append(state.speed).Append(',').Append(state.speedMultiplier).Append(',')
          .Append(state.tagHash).Append(',').Append(state.loop);
        AnimatorTransitionInfo transition = animator.GetAnimatorTransitionInfo(0);
        sb.Append(" transition ").Append(transition.fullPathHash).Append(',').Append(transition.nameHash).Append(',').Append(transition.normalizedTime);
        sb.Append(" clips ").Append(animator.GetCurrentAnimatorClipInfo(0).Length).Append(' ').Append(animator.GetNextAnimatorClipInfo(0).Length);
        sb.Append(" layers ").Append(animator.layerCount).Append(" parameters ").Append(animator.parameters.Length);
        sb.Append(" float ").Append(animator.GetFloat("Speed")).Append(" bool ").Append(animator.GetBool(7)).Append(" int ").Append(animator.GetInteger("n"));
        sb.Append(" transitionQ ").Append(animator.IsInTransition(0)).Append(" human ").Append(animator.isHuman).Append(" scale ").Append(animator.humanScale);
        sb.Append(" optimizable ").Append(animator.isOptimizable).Append(" hierarchy ").Append(animator.hasTransformHierarchy);
        sb.Append(" speed ").Append(animator.speed).Append(" logWarnings ").Append(animator.logWarnings).Append(" fireEvents ").Append(animator.fireEvents);
        animator.logWarnings = false;
        animator.fireEvents = false;
        sb.Append(" then ").Append(animator.logWarnings).Append(' ').Append(animator.fireEvents);
        sb.Append(" root ").Append(animator.rootRotation.w).Append(" ik ").Append(animator.GetIKPositionWeight(AvatarIKGoal.LeftHand));
        sb.Append(" bone ").Append(animator.GetBoneTransform(HumanBodyBones.Head) == null);
        QorvaEngine.Object.DestroyImmediate(go);
        return sb.ToString();
    }

    public static string Hashes(string joined)
    {
        var sb = new StringBuilder();
        foreach (string name in joined.Split('|'))
            sb.Append(Animator.StringToHash(name)).Append(' ');
        return sb.ToString().TrimEnd();
    }

    // A strip: "Root" (Animator) > "Bone1" > "Bone2" > "Tip"; the generic avatar is built over it,
    // then "Bone2" gets a child "Marker" with a second component.
    static GameObject Strip(out Animator animator)
    {
        var root = new GameObject("Root");
        var bone1 = new GameObject("Bone1");
        bone1.transform.parent = root.transform;
        bone1.transform.localPosition = new Vector3(0, 1, 0);
        var bone2 = new GameObject("Bone2");
        bone2.transform.parent = bone1.transform;
        bone2.transform.localPosition = new Vector3(0, 1, 0);
        var tip = new GameObject("Tip");
        tip.transform.parent = bone2.transform;
        tip.transform.localPosition = new Vector3(0, 0.5f, 0);
        animator = root.AddComponent<Animator>();
        animator.avatar = AvatarBuilder.BuildGenericAvatar(root, "");
        // Added after the avatar: no skeleton node, and a second component.
        var marker = new GameObject("Marker");
        marker.transform.parent = bone2.transform;
        marker.AddComponent<MeshFilter>();
        return root;
    }

    static string Tree(Transform t)
    {
        var sb = new StringBuilder(t.name);
        if (t.childCount > 0)
        {
            sb.Append('(');
            for (int i = 0; i < t.childCount; ++i)
                sb.Append(i > 0 ? "," : "").Append(Tree(t.GetChild(i)));
            sb.Append(')');
        }
        return sb.ToString();
    }

    // Optimised with no names, with a name, then deoptimised.
    public static string OptimizeStrip()
    {
        var sb = new StringBuilder();
        Animator animator;
        GameObject root = Strip(out animator);
        AnimatorUtility.OptimizeTransformHierarchy(root, null);
        sb.Append(Tree(root.transform)).Append(' ').Append(animator.hasTransformHierarchy);
        AnimatorUtility.DeoptimizeTransformHierarchy(root);
        Transform bone2 = root.transform.Find("Bone1/Bone2");
        sb.Append(" | ").Append(Tree(root.transform)).Append(' ').Append(animator.hasTransformHierarchy).Append(' ')
          .Append(bone2 != null ? bone2.localPosition.y.ToString("R") : "none");
        AnimatorUtility.OptimizeTransformHierarchy(root, new[] {"Root/Bone1/Bone2/Tip"});
        sb.Append(" | ").Append(Tree(root.transform));
        QorvaEngine.Object.DestroyImmediate(root);
        sb.Append(" | ").Append(Outcome(() => AnimatorUtility.OptimizeTransformHierarchy(null, null)));
        return sb.ToString();
    }

    // Frame rate, events, curves and bounds of a clip made by a script.
    public static string ClipRows()
    {
        var sb = new StringBuilder();
        var clip = new AnimationClip();
        clip.frameRate = 24.0f;
        clip.frameRate = 0.0f;
        sb.Append("rate ").Append(clip.frameRate);
        var events = new AnimationEvent[3];
        for (int i = 0; i < 3; ++i)
        {
            events[i] = new AnimationEvent();
            events[i].time = 0.25f * i;
            events[i].functionName = "F" + i;
        }
        clip.events = new[] {events[0], events[1]};
        events[2] = null;
        MethodInfo set = InternalCall(typeof(AnimationClip), "SetEventsInternal");
        sb.Append(" set ").Append(Outcome(() => set.Invoke(clip, new object[] {events})));
        sb.Append(" kept ").Append(clip.events.Length).Append(' ').Append(clip.events[1].functionName);
        clip.legacy = true;
        clip.wrapMode = WrapMode.PingPong;
        clip.SetCurve("", typeof(Transform), "localPosition.x", new AnimationCurve(new Keyframe(0.5f, 1.0f), new Keyframe(2.0f, 3.0f)));
        sb.Append(" legacy ").Append(clip.legacy).Append(" wrap ").Append(clip.wrapMode).Append(" length ").Append(clip.length);
        clip.localBounds = new Bounds(new Vector3(1, 2, 3), new Vector3(4, 6, 8));
        sb.Append(" bounds ").Append(clip.localBounds.center.y).Append(' ').Append(clip.localBounds.extents.z);
        sb.Append(" typeless ").Append(Outcome(() => clip.SetCurve("", null, "x", null)));
        clip.ClearCurves();
        sb.Append(" cleared ").Append(clip.length);
        QorvaEngine.Object.DestroyImmediate(clip);
        sb.Append(" destroyed ").Append(Outcome(() => { float r = clip.frameRate; }));
        return sb.ToString();
    }

    // The sampled game object's local position, rotation (as x y z w) and scale after sampling `clip` at `time`.
    public static string Sample(AnimationClip clip, GameObject go, float time)
    {
        clip.SampleAnimation(go, time);
        Transform t = go.transform;
        return t.localPosition.x.ToString("R") + " " + t.localPosition.y.ToString("R") + " " + t.localPosition.z.ToString("R");
    }

    // An override controller over a controller given by the test: clips by name, by clip, and the lists.
    public static string Overrides(RuntimeAnimatorController controller, AnimationClip replacement)
    {
        var sb = new StringBuilder();
        var over = new AnimatorOverrideController();
        over.runtimeAnimatorController = controller;
        sb.Append("base ").Append(over.runtimeAnimatorController == controller);
        AnimationClip[] originals = controller.animationClips;
        sb.Append(" clips ").Append(originals.Length);
        foreach (AnimationClip c in originals)
            sb.Append(' ').Append(c.name);
        sb.Append(" before ").Append(over["CtrlMove"].name);
        over["CtrlMove"] = replacement;
        sb.Append(" after ").Append(over["CtrlMove"].name).Append(" byClip ").Append(over[originals[0]].name);
        foreach (AnimationClipPair pair in over.clips)
            sb.Append(" pair ").Append(pair.originalClip.name).Append('>').Append(pair.overrideClip != null ? pair.overrideClip.name : "none");
        AnimationClip[] effective = over.animationClips;
        sb.Append(" effective");
        foreach (AnimationClip c in effective)
            sb.Append(' ').Append(c.name);
        QorvaEngine.Object.DestroyImmediate(over);
        return sb.ToString();
    }

    // A legacy Animation's states: out-of-range indices, normalised time, and a released state.
    public static string LegacyStates(AnimationClip clip)
    {
        var sb = new StringBuilder();
        var go = new GameObject("LegacyHolder");
        Animation animation = go.AddComponent<Animation>();
        animation.AddClip(clip, "walk");
        MethodInfo at = InternalCall(typeof(Animation), "GetStateAtIndex");
        int count = 0;
        foreach (AnimationState s in animation)
            ++count;
        sb.Append("count ").Append(count);
        sb.Append(" low ").Append(Outcome(() => at.Invoke(animation, new object[] {-1})));
        sb.Append(" high ").Append(Outcome(() => at.Invoke(animation, new object[] {count})));
        AnimationState state = animation["walk"];
        state.time = 1.0f;
        sb.Append(" normalized ").Append(state.normalizedTime.ToString("R"));
        state.normalizedTime = 0.25f;
        sb.Append(" time ").Append(state.time.ToString("R"));
        animation.RemoveClip("walk");
        sb.Append(" released ").Append(Outcome(() => { float w = state.weight; }));
        QorvaEngine.Object.DestroyImmediate(go);
        return sb.ToString();
    }
}

// The loops of the parameter benchmark (benchmarks/animator_script.cpp): SetFloat by name and by id.
public static class AnimatorParameterBench
{
    public static void ByName(Animator animator, int count)
    {
        for (int i = 0; i < count; ++i)
            animator.SetFloat("Speed", i);
    }

    public static void ById(Animator animator, int count)
    {
        int id = Animator.StringToHash("Speed");
        for (int i = 0; i < count; ++i)
            animator.SetFloat(id, i);
    }
}
