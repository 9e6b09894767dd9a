using System;

namespace QorvaEngine
{
    // The component that plays controllers (a DirectorPlayer); its script calls are in Animator.cs.
    public partial class Animator : Experimental.Director.DirectorPlayer
    {
    }

    // What a state message tells a behaviour about the state.
    public partial struct AnimatorStateInfo
    {
        private int m_Name;
        private int m_Path;
        private int m_FullPath;
        private float m_NormalizedTime;
        private float m_Length;
        private float m_Speed;
        private float m_SpeedMultiplier;
        private int m_Tag;
        private int m_Loop;

        public int fullPathHash { get { return m_FullPath; } }
        public int shortNameHash { get { return m_Name; } }
        public float normalizedTime { get { return m_NormalizedTime; } }
        public float length { get { return m_Length; } }
        public float speed { get { return m_Speed; } }
        public float speedMultiplier { get { return m_SpeedMultiplier; } }
        public int tagHash { get { return m_Tag; } }
        public bool loop { get { return m_Loop != 0; } }
    }

    // The running transition of a layer.
    public partial struct AnimatorTransitionInfo
    {
        private int m_FullPath;
        private int m_UserName;
        private int m_Name;
        private float m_NormalizedTime;
        private int m_AnyState;
        private int m_TransitionType;

        public int fullPathHash { get { return m_FullPath; } }
        public int userNameHash { get { return m_UserName; } }
        public int nameHash { get { return m_Name; } }
        public float normalizedTime { get { return m_NormalizedTime; } }
        public bool anyState { get { return (m_AnyState & 0xFF) != 0; } }
    }

    // One clip of a layer's state with its weight in the blend.
    public partial struct AnimatorClipInfo
    {
        private int m_ClipInstanceID;
        private float m_Weight;

        public int clipInstanceId { get { return m_ClipInstanceID; } }
        public float weight { get { return m_Weight; } }
    }

    // A StateMachineBehaviour class with this attribute is used by every Animator as it is; one
    // without it is copied for each Animator.
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class SharedBetweenAnimatorsAttribute : Attribute
    {
    }

    // Scripts that state machines send their state and state-machine messages to. A message is
    // delivered only when the script class (or a base below this one) declares it with one of the
    // accepted parameter lists.
    public abstract class StateMachineBehaviour : ScriptableObject
    {
        public virtual void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateExit(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateMove(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateIK(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateMachineEnter(Animator animator, int stateMachinePathHash) {}
        public virtual void OnStateMachineExit(Animator animator, int stateMachinePathHash) {}
    }
}

namespace QorvaEngine.Experimental.Director
{
    // The playable of an animator's controller, passed to the longer message forms.
    public partial class AnimatorControllerPlayable
    {
    }
}
