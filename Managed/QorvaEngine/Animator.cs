using System;
using System.Runtime.InteropServices;

namespace QorvaEngine
{
    public enum AnimatorUpdateMode { Normal = 0, AnimatePhysics = 1, UnscaledTime = 2 }
    public enum AnimatorCullingMode { AlwaysAnimate = 0, CullUpdateTransforms = 1, CullCompletely = 2 }
    public enum AnimatorRecorderMode { Offline = 0, Playback = 1, Record = 2 }
    public enum AvatarIKGoal { LeftFoot = 0, RightFoot = 1, LeftHand = 2, RightHand = 3 }
    public enum AvatarIKHint { LeftKnee = 0, RightKnee = 1, LeftElbow = 2, RightElbow = 3 }
    public enum AvatarTarget { Root = 0, Body = 1, LeftFoot = 2, RightFoot = 3, LeftHand = 4, RightHand = 5 }

    // The human bones: 24 body bones, then 15 of the left hand and 15 of the right.
    public enum HumanBodyBones
    {
        Hips = 0, LeftUpperLeg, RightUpperLeg, LeftLowerLeg, RightLowerLeg, LeftFoot, RightFoot, Spine, Chest, Neck, Head,
        LeftShoulder, RightShoulder, LeftUpperArm, RightUpperArm, LeftLowerArm, RightLowerArm, LeftHand, RightHand,
        LeftToes, RightToes, LeftEye, RightEye, Jaw,
        LeftThumbProximal, LeftThumbIntermediate, LeftThumbDistal, LeftIndexProximal, LeftIndexIntermediate, LeftIndexDistal,
        LeftMiddleProximal, LeftMiddleIntermediate, LeftMiddleDistal, LeftRingProximal, LeftRingIntermediate, LeftRingDistal,
        LeftLittleProximal, LeftLittleIntermediate, LeftLittleDistal,
        RightThumbProximal, RightThumbIntermediate, RightThumbDistal, RightIndexProximal, RightIndexIntermediate, RightIndexDistal,
        RightMiddleProximal, RightMiddleIntermediate, RightMiddleDistal, RightRingProximal, RightRingIntermediate, RightRingDistal,
        RightLittleProximal, RightLittleIntermediate, RightLittleDistal,
        LastBone
    }

    // Which parts of a target match count: the position's axes and the rotation.
    [StructLayout(LayoutKind.Sequential)]
    public struct MatchTargetWeightMask
    {
        private Vector3 m_PositionXYZWeight;
        private float m_RotationWeight;

        public MatchTargetWeightMask(Vector3 positionXYZWeight, float rotationWeight)
        {
            m_PositionXYZWeight = positionXYZWeight;
            m_RotationWeight = rotationWeight;
        }

        public Vector3 positionXYZWeight { get { return m_PositionXYZWeight; } set { m_PositionXYZWeight = value; } }
        public float rotationWeight { get { return m_RotationWeight; } set { m_RotationWeight = value; } }
    }

    public partial struct AnimatorClipInfo
    {
        public AnimationClip clip { get { return clipInstanceId != 0 ? ClipInstanceToScriptingObject(clipInstanceId) as AnimationClip : null; } }
    }

    public partial struct AnimatorStateInfo
    {
        public bool IsName(string name)
        {
            int hash = Animator.StringToHash(name);
            return hash == fullPathHash || hash == shortNameHash;
        }
        public bool IsTag(string tag) { return Animator.StringToHash(tag) == tagHash; }
    }

    public partial struct AnimatorTransitionInfo
    {
        public bool IsName(string name) { return Animator.StringToHash(name) == nameHash || Animator.StringToHash(name) == fullPathHash; }
        public bool IsUserName(string name) { return Animator.StringToHash(name) == userNameHash; }
    }

    // The scripting face of the Animator: parameters, state queries and requests, IK, root motion and
    // recording. Every call on a destroyed Animator raises the null-reference exception.
    public partial class Animator
    {
        public Vector3 deltaPosition { get { Vector3 v; INTERNAL_get_deltaPosition(out v); return v; } }
        public Quaternion deltaRotation { get { Quaternion v; INTERNAL_get_deltaRotation(out v); return v; } }
        public Vector3 velocity { get { Vector3 v; INTERNAL_get_velocity(out v); return v; } }
        public Vector3 angularVelocity { get { Vector3 v; INTERNAL_get_angularVelocity(out v); return v; } }
        public Vector3 pivotPosition { get { Vector3 v; INTERNAL_get_pivotPosition(out v); return v; } }
        public Vector3 targetPosition { get { Vector3 v; INTERNAL_get_targetPosition(out v); return v; } }
        public Quaternion targetRotation { get { Quaternion v; INTERNAL_get_targetRotation(out v); return v; } }
        public Vector3 rootPosition
        {
            get { Vector3 v; INTERNAL_get_rootPosition(out v); return v; }
            set { INTERNAL_set_rootPosition(ref value); }
        }
        public Quaternion rootRotation
        {
            get { Quaternion v; INTERNAL_get_rootRotation(out v); return v; }
            set { INTERNAL_set_rootRotation(ref value); }
        }
        public Vector3 bodyPosition
        {
            get { Vector3 v; INTERNAL_CALL_GetBodyPositionInternal(this, out v); return v; }
            set { INTERNAL_CALL_SetBodyPositionInternal(this, ref value); }
        }
        public Quaternion bodyRotation
        {
            get { Quaternion v; INTERNAL_CALL_GetBodyRotationInternal(this, out v); return v; }
            set { INTERNAL_CALL_SetBodyRotationInternal(this, ref value); }
        }

        public Vector3 GetIKPosition(AvatarIKGoal goal) { Vector3 v; INTERNAL_CALL_GetIKPositionInternal(this, goal, out v); return v; }
        public void SetIKPosition(AvatarIKGoal goal, Vector3 goalPosition) { INTERNAL_CALL_SetIKPositionInternal(this, goal, ref goalPosition); }
        public Quaternion GetIKRotation(AvatarIKGoal goal) { Quaternion v; INTERNAL_CALL_GetIKRotationInternal(this, goal, out v); return v; }
        public void SetIKRotation(AvatarIKGoal goal, Quaternion goalRotation) { INTERNAL_CALL_SetIKRotationInternal(this, goal, ref goalRotation); }
        public float GetIKPositionWeight(AvatarIKGoal goal) { return GetIKPositionWeightInternal(goal); }
        public void SetIKPositionWeight(AvatarIKGoal goal, float value) { SetIKPositionWeightInternal(goal, value); }
        public float GetIKRotationWeight(AvatarIKGoal goal) { return GetIKRotationWeightInternal(goal); }
        public void SetIKRotationWeight(AvatarIKGoal goal, float value) { SetIKRotationWeightInternal(goal, value); }
        public Vector3 GetIKHintPosition(AvatarIKHint hint) { Vector3 v; INTERNAL_CALL_GetIKHintPositionInternal(this, hint, out v); return v; }
        public void SetIKHintPosition(AvatarIKHint hint, Vector3 hintPosition) { INTERNAL_CALL_SetIKHintPositionInternal(this, hint, ref hintPosition); }
        public float GetIKHintPositionWeight(AvatarIKHint hint) { return GetHintWeightPositionInternal(hint); }
        public void SetIKHintPositionWeight(AvatarIKHint hint, float value) { SetIKHintPositionWeightInternal(hint, value); }
        public void SetLookAtPosition(Vector3 lookAtPosition) { INTERNAL_CALL_SetLookAtPositionInternal(this, ref lookAtPosition); }
        public void SetLookAtWeight(float weight) { SetLookAtWeightInternal(weight, 0.0f, 1.0f, 0.0f, 0.5f); }
        public void SetLookAtWeight(float weight, float bodyWeight) { SetLookAtWeightInternal(weight, bodyWeight, 1.0f, 0.0f, 0.5f); }
        public void SetLookAtWeight(float weight, float bodyWeight, float headWeight) { SetLookAtWeightInternal(weight, bodyWeight, headWeight, 0.0f, 0.5f); }
        public void SetLookAtWeight(float weight, float bodyWeight, float headWeight, float eyesWeight) { SetLookAtWeightInternal(weight, bodyWeight, headWeight, eyesWeight, 0.5f); }
        public void SetLookAtWeight(float weight, float bodyWeight, float headWeight, float eyesWeight, float clampWeight) { SetLookAtWeightInternal(weight, bodyWeight, headWeight, eyesWeight, clampWeight); }
        public void SetBoneLocalRotation(HumanBodyBones humanBoneId, Quaternion rotation) { INTERNAL_CALL_SetBoneLocalRotationInternal(this, humanBoneId, ref rotation); }

        public T GetBehaviour<T>() where T : StateMachineBehaviour { return GetBehaviour(typeof(T)) as T; }
        public T[] GetBehaviours<T>() where T : StateMachineBehaviour { return (T[])GetBehaviours(typeof(T)); }

        public AnimatorStateInfo GetCurrentAnimatorStateInfo(int layerIndex) { AnimatorStateInfo info; GetCurrentAnimatorStateInfo(layerIndex, out info); return info; }
        public AnimatorStateInfo GetNextAnimatorStateInfo(int layerIndex) { AnimatorStateInfo info; GetNextAnimatorStateInfo(layerIndex, out info); return info; }
        public AnimatorTransitionInfo GetAnimatorTransitionInfo(int layerIndex) { AnimatorTransitionInfo info; GetAnimatorTransitionInfo(layerIndex, out info); return info; }

        public void MatchTarget(Vector3 matchPosition, Quaternion matchRotation, AvatarTarget targetBodyPart, MatchTargetWeightMask weightMask, float startNormalizedTime)
        {
            INTERNAL_CALL_MatchTarget(this, ref matchPosition, ref matchRotation, targetBodyPart, ref weightMask, startNormalizedTime, 1.0f);
        }
        public void MatchTarget(Vector3 matchPosition, Quaternion matchRotation, AvatarTarget targetBodyPart, MatchTargetWeightMask weightMask, float startNormalizedTime, float targetNormalizedTime)
        {
            INTERNAL_CALL_MatchTarget(this, ref matchPosition, ref matchRotation, targetBodyPart, ref weightMask, startNormalizedTime, targetNormalizedTime);
        }
        public void InterruptMatchTarget() { InterruptMatchTarget(true); }

        public void Play(string stateName) { Play(StringToHash(stateName), -1, float.NegativeInfinity); }
        public void Play(string stateName, int layer) { Play(StringToHash(stateName), layer, float.NegativeInfinity); }
        public void Play(string stateName, int layer, float normalizedTime) { Play(StringToHash(stateName), layer, normalizedTime); }
        public void Play(int stateNameHash) { Play(stateNameHash, -1, float.NegativeInfinity); }
        public void Play(int stateNameHash, int layer) { Play(stateNameHash, layer, float.NegativeInfinity); }
        public void PlayInFixedTime(string stateName, int layer = -1, float fixedTime = float.NegativeInfinity) { PlayInFixedTime(StringToHash(stateName), layer, fixedTime); }
        public void CrossFade(string stateName, float transitionDuration) { CrossFade(StringToHash(stateName), transitionDuration, -1, float.NegativeInfinity); }
        public void CrossFade(string stateName, float transitionDuration, int layer) { CrossFade(StringToHash(stateName), transitionDuration, layer, float.NegativeInfinity); }
        public void CrossFade(string stateName, float transitionDuration, int layer, float normalizedTime) { CrossFade(StringToHash(stateName), transitionDuration, layer, normalizedTime); }
        public void CrossFade(int stateNameHash, float transitionDuration) { CrossFade(stateNameHash, transitionDuration, -1, float.NegativeInfinity); }
        public void CrossFade(int stateNameHash, float transitionDuration, int layer) { CrossFade(stateNameHash, transitionDuration, layer, float.NegativeInfinity); }
        public void CrossFadeInFixedTime(string stateName, float transitionDuration, int layer = -1, float fixedTime = 0.0f) { CrossFadeInFixedTime(StringToHash(stateName), transitionDuration, layer, fixedTime); }

        public float GetFloat(string name) { return GetFloatString(name); }
        public float GetFloat(int id) { return GetFloatID(id); }
        public void SetFloat(string name, float value) { SetFloatString(name, value); }
        public void SetFloat(string name, float value, float dampTime, float deltaTime) { SetFloatStringDamp(name, value, dampTime, deltaTime); }
        public void SetFloat(int id, float value) { SetFloatID(id, value); }
        public void SetFloat(int id, float value, float dampTime, float deltaTime) { SetFloatIDDamp(id, value, dampTime, deltaTime); }
        public bool GetBool(string name) { return GetBoolString(name); }
        public bool GetBool(int id) { return GetBoolID(id); }
        public void SetBool(string name, bool value) { SetBoolString(name, value); }
        public void SetBool(int id, bool value) { SetBoolID(id, value); }
        public int GetInteger(string name) { return GetIntegerString(name); }
        public int GetInteger(int id) { return GetIntegerID(id); }
        public void SetInteger(string name, int value) { SetIntegerString(name, value); }
        public void SetInteger(int id, int value) { SetIntegerID(id, value); }
        public void SetTrigger(string name) { SetTriggerString(name); }
        public void SetTrigger(int id) { SetTriggerID(id); }
        public void ResetTrigger(string name) { ResetTriggerString(name); }
        public void ResetTrigger(int id) { ResetTriggerID(id); }
        public bool IsParameterControlledByCurve(string name) { return IsParameterControlledByCurveString(name); }
        public bool IsParameterControlledByCurve(int id) { return IsParameterControlledByCurveID(id); }
        public AnimatorControllerParameter GetParameter(int index)
        {
            AnimatorControllerParameter[] all = parameters;
            if (index < 0 || index >= all.Length)
                throw new IndexOutOfRangeException("Index must be between 0 and " + all.Length);
            return all[index];
        }
    }

    // Removes the transforms of an Animator's skeleton (keeping those that carry other components or
    // are named), or builds them again from the avatar.
    public static partial class AnimatorUtility
    {
    }
}
