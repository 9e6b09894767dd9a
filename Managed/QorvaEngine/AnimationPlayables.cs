using System;

namespace QorvaEngine
{
    // What an Animator plays: an AnimatorController or an AnimatorOverrideController.
    public partial class RuntimeAnimatorController : Object
    {
    }

    public enum AnimatorControllerParameterType
    {
        Float = 1,
        Int = 3,
        Bool = 4,
        Trigger = 9
    }

    // One controller parameter: its name, type and default.
    public class AnimatorControllerParameter
    {
        internal string m_Name = "";
        internal AnimatorControllerParameterType m_Type;
        internal float m_DefaultFloat;
        internal int m_DefaultInt;
        internal bool m_DefaultBool;

        public string name { get { return m_Name; } }
        public int nameHash { get { return Experimental.Director.AnimatorControllerPlayable.StringToHash(m_Name); } }
        public AnimatorControllerParameterType type { get { return m_Type; } set { m_Type = value; } }
        public float defaultFloat { get { return m_DefaultFloat; } set { m_DefaultFloat = value; } }
        public int defaultInt { get { return m_DefaultInt; } set { m_DefaultInt = value; } }
        public bool defaultBool { get { return m_DefaultBool; } set { m_DefaultBool = value; } }
    }
}

namespace QorvaEngine.Experimental.Director
{
    // The base of the animation nodes.
    public partial class AnimationPlayable : Playable
    {
    }

    // The base class of a script's own animation node: made with Playable.Create<T>(), its
    // PrepareFrame, ProcessFrame, OnSetTime and OnSetPlayState reach the script's methods.
    public class CustomAnimationPlayable : AnimationPlayable
    {
    }

    public partial class AnimationMixerPlayable : AnimationPlayable
    {
        public static AnimationMixerPlayable Create()
        {
            var mixer = new AnimationMixerPlayable();
            InternalCreate(out mixer.handle);
            return mixer;
        }
    }

    public partial class AnimationLayerMixerPlayable : AnimationPlayable
    {
        public static AnimationLayerMixerPlayable Create()
        {
            var mixer = new AnimationLayerMixerPlayable();
            InternalCreate(out mixer.handle);
            return mixer;
        }
    }

    public partial class AnimationClipPlayable : AnimationPlayable
    {
        public static AnimationClipPlayable Create(AnimationClip clip)
        {
            var playable = new AnimationClipPlayable();
            InternalCreate(clip, out playable.handle);
            return playable;
        }

        public AnimationClip clip { get { return GetAnimationClip(ref handle); } }
        public float speed { get { return GetSpeed(ref handle); } set { SetSpeed(ref handle, value); } }
        public bool applyFootIK { get { return GetApplyFootIK(ref handle); } set { SetApplyFootIK(ref handle, value); } }
        public bool removeStartOffset { get { return GetRemoveStartOffset(ref handle); } set { SetRemoveStartOffset(ref handle, value); } }
    }

    public partial class AnimatorControllerPlayable : AnimationPlayable
    {
        public static AnimatorControllerPlayable Create(RuntimeAnimatorController controller)
        {
            var playable = new AnimatorControllerPlayable();
            InternalCreate(controller, out playable.handle);
            return playable;
        }

        public RuntimeAnimatorController animatorController { get { return GetAnimatorControllerInternal(ref handle); } }
        public int layerCount { get { return GetLayerCountInternal(ref handle); } }
        public string GetLayerName(int layerIndex) { return GetLayerNameInternal(ref handle, layerIndex); }
        public int GetLayerIndex(string layerName) { return GetLayerIndexInternal(ref handle, layerName); }
        public float GetLayerWeight(int layerIndex) { return GetLayerWeightInternal(ref handle, layerIndex); }
        public void SetLayerWeight(int layerIndex, float weight) { SetLayerWeightInternal(ref handle, layerIndex, weight); }
        public AnimatorStateInfo GetCurrentAnimatorStateInfo(int layerIndex)
        {
            AnimatorStateInfo info;
            GetCurrentAnimatorStateInfoInternal(ref handle, layerIndex, out info);
            return info;
        }
        public AnimatorStateInfo GetNextAnimatorStateInfo(int layerIndex)
        {
            AnimatorStateInfo info;
            GetNextAnimatorStateInfoInternal(ref handle, layerIndex, out info);
            return info;
        }
        public bool IsInTransition(int layerIndex) { return IsInTransitionInternal(ref handle, layerIndex); }
        public AnimatorTransitionInfo GetAnimatorTransitionInfo(int layerIndex)
        {
            AnimatorTransitionInfo info;
            GetAnimatorTransitionInfoInternal(ref handle, layerIndex, out info);
            return info;
        }
        public AnimatorClipInfo[] GetCurrentAnimatorClipInfo(int layerIndex) { return GetCurrentAnimatorClipInfoInternal(ref handle, layerIndex); }
        public AnimatorClipInfo[] GetNextAnimatorClipInfo(int layerIndex) { return GetNextAnimatorClipInfoInternal(ref handle, layerIndex); }
        internal string ResolveHash(int hash) { return ResolveHashInternal(ref handle, hash); }
        public int parameterCount { get { return GetParameterCountInternal(ref handle); } }
        public AnimatorControllerParameter[] parameters { get { return GetParametersArrayInternal(ref handle); } }
        public AnimatorControllerParameter GetParameter(int index)
        {
            AnimatorControllerParameter[] all = parameters;
            if (index < 0 || index >= all.Length)
                throw new IndexOutOfRangeException("index");
            return all[index];
        }

        public bool HasState(int layerIndex, int stateID) { return HasStateInternal(ref handle, layerIndex, stateID); }
        public void Play(string stateName, int layer = -1, float normalizedTime = float.NegativeInfinity) { PlayInternal(ref handle, StringToHash(stateName), layer, normalizedTime); }
        public void Play(int stateNameHash, int layer = -1, float normalizedTime = float.NegativeInfinity) { PlayInternal(ref handle, stateNameHash, layer, normalizedTime); }
        public void PlayInFixedTime(string stateName, int layer = -1, float fixedTime = float.NegativeInfinity) { PlayInFixedTimeInternal(ref handle, StringToHash(stateName), layer, fixedTime); }
        public void PlayInFixedTime(int stateNameHash, int layer = -1, float fixedTime = float.NegativeInfinity) { PlayInFixedTimeInternal(ref handle, stateNameHash, layer, fixedTime); }
        public void CrossFade(string stateName, float transitionDuration, int layer = -1, float normalizedTime = float.NegativeInfinity) { CrossFadeInternal(ref handle, StringToHash(stateName), transitionDuration, layer, normalizedTime); }
        public void CrossFade(int stateNameHash, float transitionDuration, int layer = -1, float normalizedTime = float.NegativeInfinity) { CrossFadeInternal(ref handle, stateNameHash, transitionDuration, layer, normalizedTime); }
        public void CrossFadeInFixedTime(string stateName, float transitionDuration, int layer = -1, float fixedTime = 0.0f) { CrossFadeInFixedTimeInternal(ref handle, StringToHash(stateName), transitionDuration, layer, fixedTime); }
        public void CrossFadeInFixedTime(int stateNameHash, float transitionDuration, int layer = -1, float fixedTime = 0.0f) { CrossFadeInFixedTimeInternal(ref handle, stateNameHash, transitionDuration, layer, fixedTime); }

        public float GetFloat(string name) { return GetFloatString(ref handle, name); }
        public float GetFloat(int id) { return GetFloatID(ref handle, id); }
        public void SetFloat(string name, float value) { SetFloatString(ref handle, name, value); }
        public void SetFloat(int id, float value) { SetFloatID(ref handle, id, value); }
        public int GetInteger(string name) { return GetIntegerString(ref handle, name); }
        public int GetInteger(int id) { return GetIntegerID(ref handle, id); }
        public void SetInteger(string name, int value) { SetIntegerString(ref handle, name, value); }
        public void SetInteger(int id, int value) { SetIntegerID(ref handle, id, value); }
        public bool GetBool(string name) { return GetBoolString(ref handle, name); }
        public bool GetBool(int id) { return GetBoolID(ref handle, id); }
        public void SetBool(string name, bool value) { SetBoolString(ref handle, name, value); }
        public void SetBool(int id, bool value) { SetBoolID(ref handle, id, value); }
        public void SetTrigger(string name) { SetTriggerString(ref handle, name); }
        public void SetTrigger(int id) { SetTriggerID(ref handle, id); }
        public void ResetTrigger(string name) { ResetTriggerString(ref handle, name); }
        public void ResetTrigger(int id) { ResetTriggerID(ref handle, id); }
        public bool IsParameterControlledByCurve(string name) { return IsParameterControlledByCurveString(ref handle, name); }
        public bool IsParameterControlledByCurve(int id) { return IsParameterControlledByCurveID(ref handle, id); }
    }
}
