using System;
using System.Collections;
using System.Runtime.InteropServices;

namespace QorvaEngine
{
    public enum PlayMode { StopSameLayer = 0, StopAll = 4 }
    public enum QueueMode { CompleteOthers = 0, PlayNow = 2 }
    public enum AnimationBlendMode { Blend = 0, Additive = 1 }
    public enum AnimationCullingType { AlwaysAnimate = 0, BasedOnRenderers = 1, BasedOnClipBounds = 2, BasedOnUserBounds = 3 }

    // A clip (the Motion an Animation plays); its events are read and written as a whole.
    public sealed partial class AnimationClip : Motion
    {
        public void AddEvent(AnimationEvent evt) { AddEventInternal(evt); }

        public AnimationEvent[] events
        {
            get { return (AnimationEvent[])GetEventsInternal(); }
            set { SetEventsInternal(value); }
        }
    }

    // A named call a clip asks for at a clip time; the fields mirror the native record.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class AnimationEvent
    {
        internal float m_Time;
        internal string m_FunctionName = "";
        internal string m_StringParameter = "";
        internal Object m_ObjectReferenceParameter;
        internal float m_FloatParameter;
        internal int m_IntParameter;
        internal int m_MessageOptions;
        internal int m_Source;
        internal AnimationState m_StateSender;

        public float time { get { return m_Time; } set { m_Time = value; } }
        public string functionName { get { return m_FunctionName; } set { m_FunctionName = value; } }
        public string stringParameter { get { return m_StringParameter; } set { m_StringParameter = value; } }
        public Object objectReferenceParameter { get { return m_ObjectReferenceParameter; } set { m_ObjectReferenceParameter = value; } }
        public float floatParameter { get { return m_FloatParameter; } set { m_FloatParameter = value; } }
        public int intParameter { get { return m_IntParameter; } set { m_IntParameter = value; } }
        public SendMessageOptions messageOptions { get { return (SendMessageOptions)m_MessageOptions; } set { m_MessageOptions = (int)value; } }
        public bool isFiredByLegacy { get { return m_Source == 1; } }
        public AnimationState animationState { get { return m_StateSender; } }
    }

    // The playback record of one clip in an Animation; made by the engine only.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AnimationState
    {
        internal IntPtr m_Ptr;
        internal AnimationState() {}
    }

    public sealed partial class Animation : Behaviour, IEnumerable
    {
        public AnimationState this[string name] { get { return GetState(name); } }

        public void Stop() { INTERNAL_CALL_Stop(this); }
        public void Stop(string name) { Internal_StopByName(name); }
        public void Rewind(string name) { Internal_RewindByName(name); }
        public void Rewind() { INTERNAL_CALL_Rewind(this); }
        public void Sample() { INTERNAL_CALL_Sample(this); }
        public bool Play() { return PlayDefaultAnimation(PlayMode.StopSameLayer); }
        public bool Play(PlayMode mode) { return PlayDefaultAnimation(mode); }
        public bool Play(string animation) { return Play(animation, PlayMode.StopSameLayer); }
        public void CrossFade(string animation) { CrossFade(animation, 0.3f, PlayMode.StopSameLayer); }
        public void CrossFade(string animation, float fadeLength) { CrossFade(animation, fadeLength, PlayMode.StopSameLayer); }
        public void Blend(string animation) { Blend(animation, 1.0f, 0.3f); }
        public void Blend(string animation, float targetWeight) { Blend(animation, targetWeight, 0.3f); }
        public AnimationState CrossFadeQueued(string animation) { return CrossFadeQueued(animation, 0.3f, QueueMode.CompleteOthers, PlayMode.StopSameLayer); }
        public AnimationState CrossFadeQueued(string animation, float fadeLength) { return CrossFadeQueued(animation, fadeLength, QueueMode.CompleteOthers, PlayMode.StopSameLayer); }
        public AnimationState CrossFadeQueued(string animation, float fadeLength, QueueMode queue) { return CrossFadeQueued(animation, fadeLength, queue, PlayMode.StopSameLayer); }
        public AnimationState PlayQueued(string animation) { return PlayQueued(animation, QueueMode.CompleteOthers, PlayMode.StopSameLayer); }
        public AnimationState PlayQueued(string animation, QueueMode queue) { return PlayQueued(animation, queue, PlayMode.StopSameLayer); }
        public void AddClip(AnimationClip clip, string newName) { AddClip(clip, newName, int.MinValue, int.MaxValue, false); }
        public void AddClip(AnimationClip clip, string newName, int firstFrame, int lastFrame) { AddClip(clip, newName, firstFrame, lastFrame, false); }
        public void RemoveClip(string clipName) { RemoveClip2(clipName); }
        public void SyncLayer(int layer) { INTERNAL_CALL_SyncLayer(this, layer); }

        public Bounds localBounds
        {
            get { Bounds value; INTERNAL_get_localBounds(out value); return value; }
            set { INTERNAL_set_localBounds(ref value); }
        }

        public IEnumerator GetEnumerator() { return new Enumerator(this); }

        sealed class Enumerator : IEnumerator
        {
            readonly Animation m_Outer;
            int m_Index = -1;

            internal Enumerator(Animation outer) { m_Outer = outer; }
            public object Current { get { return m_Outer.GetStateAtIndex(m_Index); } }
            public bool MoveNext() { return ++m_Index < m_Outer.GetStateCount(); }
            public void Reset() { m_Index = -1; }
        }
    }
}
