using System;
using System.Runtime.InteropServices;

namespace QorvaEngine.Experimental.Director
{
    // What scripts hold of a graph node: the node and the version it had (valid while they agree).
    [StructLayout(LayoutKind.Sequential)]
    internal struct PlayableHandle
    {
        internal IntPtr m_Node;
        internal int m_Version;
    }

    public enum PlayState
    {
        Paused = 0,
        Playing = 1
    }

    // The frame a player hands to the nodes it walks.
    [StructLayout(LayoutKind.Sequential)]
    public struct FrameData
    {
        internal int m_UpdateId;
        internal double m_Time;
        internal double m_LastTime;
        internal float m_TimeScale;

        public int updateId { get { return m_UpdateId; } }
        public float time { get { return (float)m_Time; } }
        public float lastTime { get { return (float)m_LastTime; } }
        public float deltaTime { get { return (float)(m_Time - m_LastTime); } }
        public float timeScale { get { return m_TimeScale; } }
    }

    // A node of a playable graph. A script's own node derives from ScriptPlayable (or Playable) and
    // may define PrepareFrame(FrameData), ProcessFrame(FrameData, object), OnSetTime(float),
    // OnSetPlayState(PlayState) and OnDestroy(); the director calls those it finds.
    public partial class Playable
    {
        internal PlayableHandle handle;

        public Playable() { }

        // Given by the engine before the constructor runs.
        internal void SetHandle(int version, IntPtr node)
        {
            handle.m_Node = node;
            handle.m_Version = version;
        }

        public static T Create<T>() where T : Playable { return (T)InternalCreate(typeof(T)); }

        public bool IsValid() { return INTERNAL_CALL_IsValidInternal(ref handle); }
        public void Destroy() { Playables.InternalDestroy(this); }

        public bool canChangeInputs { get { return INTERNAL_CALL_CanChangeInputsInternal(ref handle); } }
        public bool canSetWeights { get { return INTERNAL_CALL_CanSetWeightsInternal(ref handle); } }
        public bool canDestroy { get { return INTERNAL_CALL_CanDestroyInternal(ref handle); } }

        public PlayState state
        {
            get { return (PlayState)INTERNAL_CALL_GetPlayStateInternal(ref handle); }
            set { INTERNAL_CALL_SetPlayStateInternal(ref handle, (int)value); }
        }
        public double time
        {
            get { return INTERNAL_CALL_GetTimeInternal(ref handle); }
            set { INTERNAL_CALL_SetTimeInternal(ref handle, value); }
        }
        public double duration
        {
            get { return INTERNAL_CALL_GetDurationInternal(ref handle); }
            set { INTERNAL_CALL_SetDurationInternal(ref handle, value); }
        }
        public int inputCount { get { return INTERNAL_CALL_GetInputCountInternal(ref handle); } }
        public int outputCount { get { return INTERNAL_CALL_GetOutputCountInternal(ref handle); } }

        public Playable GetInput(int inputPort)
        {
            PlayableHandle input;
            INTERNAL_CALL_GetInputInternal(ref handle, inputPort, out input);
            return Playables.FromHandle(input);
        }
        public Playable GetOutput(int outputPort)
        {
            PlayableHandle output;
            INTERNAL_CALL_GetOutputInternal(ref handle, outputPort, out output);
            return Playables.FromHandle(output);
        }
        public float GetInputWeight(int inputIndex) { return INTERNAL_CALL_GetInputWeightInternal(ref handle, inputIndex); }
        public void SetInputWeight(int inputIndex, float weight) { INTERNAL_CALL_SetInputWeightFromIndexInternal(ref handle, inputIndex, weight); }
        public void SetInputWeight(Playable input, float weight)
        {
            PlayableHandle other = input != null ? input.handle : new PlayableHandle();
            INTERNAL_CALL_SetInputWeightInternal(ref handle, ref other, weight);
        }

        public static bool Connect(Playable source, Playable target) { return Connect(source, target, -1, -1); }
        public static bool Connect(Playable source, Playable target, int sourceOutputPort, int targetInputPort)
        {
            return Playables.ConnectInternal(source, target, sourceOutputPort, targetInputPort);
        }
        public static void Disconnect(Playable target, int inputPort) { Playables.DisconnectInternal(target, inputPort); }

        // Whether both stand for the same node.
        public bool IsSameNode(Playable other)
        {
            return other != null && other.handle.m_Node == handle.m_Node && other.handle.m_Version == handle.m_Version;
        }
    }

    // The base class of script-defined nodes; it defines no callbacks of its own.
    public class ScriptPlayable : Playable
    {
    }

    // A node that only mixes its inputs.
    public partial class GenericMixerPlayable : Playable
    {
        public static GenericMixerPlayable Create()
        {
            var mixer = new GenericMixerPlayable();
            InternalCreate(out mixer.handle);
            return mixer;
        }
    }

    public static partial class Playables
    {
        static PlayableHandle HandleOf(Playable playable) { return playable != null ? playable.handle : new PlayableHandle(); }

        internal static Playable FromHandle(PlayableHandle handle)
        {
            if (handle.m_Node == IntPtr.Zero)
                return null;
            Type type = GetTypeOfInternal(handle.m_Node, handle.m_Version);
            return type != null ? (Playable)CastToInternal(type, handle.m_Node, handle.m_Version) : null;
        }

        internal static void InternalDestroy(Playable playable)
        {
            PlayableHandle h = HandleOf(playable);
            INTERNAL_CALL_InternalDestroy(ref h);
        }

        internal static bool ConnectInternal(Playable source, Playable target, int sourceOutputPort, int targetInputPort)
        {
            PlayableHandle s = HandleOf(source);
            PlayableHandle t = HandleOf(target);
            return INTERNAL_CALL_ConnectInternal(ref s, ref t, sourceOutputPort, targetInputPort);
        }

        internal static void DisconnectInternal(Playable target, int inputPort)
        {
            PlayableHandle t = HandleOf(target);
            INTERNAL_CALL_DisconnectInternal(ref t, inputPort);
        }

        public static void SetDeleteOnDisconnect(Playable playable, bool value)
        {
            PlayableHandle h = HandleOf(playable);
            INTERNAL_CALL_SetPlayableDeleteOnDisconnect(ref h, value);
        }

        public static T CastTo<T>(Playable playable) where T : Playable
        {
            PlayableHandle h = HandleOf(playable);
            return (T)CastToInternal(typeof(T), h.m_Node, h.m_Version);
        }

        public static Type GetTypeOf(Playable playable)
        {
            PlayableHandle h = HandleOf(playable);
            return GetTypeOfInternal(h.m_Node, h.m_Version);
        }
    }

    // Plays a playable graph; the Animator is one.
    public partial class DirectorPlayer : Behaviour
    {
        public void Play(Playable playable)
        {
            PlayableHandle h = playable != null ? playable.handle : new PlayableHandle();
            INTERNAL_CALL_PlayStructInternal(this, ref h);
        }
    }
}
