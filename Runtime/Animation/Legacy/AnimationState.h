#pragma once
// AnimationState: the playback record of one clip inside one legacy Animation component: its time
// (unwrapped and wrapped into the clip's range), speed, weight, layer, wrap and blend modes, the
// running fade, the transforms it may animate, and the cursor into the clip's events.

#include "Animation/AnimationClip.h"
#include "Foundation/Strings/QorvaString.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Objects/BaseClasses/LinkedList.h"

#include <cstdint>
#include <map>

class Animation;
class Transform;

// Wrap modes of clips, components and states.
enum LegacyWrapMode
{
    kWrapDefault = 0,
    kWrapOnce = 1,
    kWrapLoop = 2,
    kWrapPingPong = 4,
    kWrapClampForever = 8
};

// The clip list's entry type: every AnimationState is one.
class LegacyClipState
{
};

// The clip's time t wrapped into [start, stop] by the wrap mode (float arithmetic). A range of zero
// length wraps Loop and PingPong times to its start.
float WrapTime(float t, float start, float stop, int wrapMode);

class AnimationState : public LegacyClipState
{
public:
    enum Flags : uint32_t
    {
        kStateFading = 0x1,
        kStateEnabled = 0x2,
        kStateStopWhenFaded = 0x4,
        kStateAutoCleanup = 0x8,
        kStateOwnsCurves = 0x10,
        kStateAutoFadeOut = 0x20,
        kStateCleanupPending = 0x40,
        kStateHasEvents = 0x80,
        kStateIsClone = 0x100,
        kEventCursorMask = 0x600,
        kEventSearchPending = 0x200,
        kEventsExhausted = 0x400,
        kEventReversedAtRest = 0x600
    };
    enum DirtyBits
    {
        kDirtyCurves = 1,
        kDirtyLayer = 2
    };
    // A bound curve's driving curve: one of the clip's three curve kinds (the binding's type says which).
    typedef const void* CurvePointer;
    typedef double (*Clock)();

    AnimationState();
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    // The time scripts see (the time manager's current time); tests install their own.
    static void SetClock(Clock clock);
    static double GetClockTime();

    void Init(const QorvaStr& name, AnimationClip* clip, double globalTime, int wrapMode, bool isClone);
    void SetEnabled(bool enabled);
    void Stop();
    void SetTime(float t);
    void SetSpeed(float s);
    void SetWrapMode(int mode);
    void SetWeightInstant(float w, bool stopWhenFaded);
    void SetFadeOutLength(float length) { m_FadeOutLength = length; }
    void FadeTo(float target, float length, bool stopWhenFaded);
    // True when a completed fade stopped the state during this call.
    bool UpdateAnimation(double globalTime, Animation& owner);
    // Sets the speed used for layer synchronisation (leaves the game's speed alone).
    void SetSyncedSpeed(float s) { m_SyncedSpeed = s; }
    // normalizedSpeed: both speeds, without touching the stop time or the event cursor.
    void SetNormalizedSpeed(float value) { m_Speed = m_SyncedSpeed = value * m_RangeStop; }

    void AddMixingTransform(Transform* t, bool recursive);
    void RemoveMixingTransform(Transform& t);
    bool ShouldMixTransform(Transform* t) const;

    void AllocateCurves(int n);
    void ShareCurves(AnimationState& other);
    void CleanupCurves();
    CurvePointer* GetCurves() const { return m_Curves; }

    void SetupStoppedSampling();
    void CleanupStoppedSampling();

    // The event walk of one step (see the source); false when a handler interrupted it.
    bool FireEvents(float target, bool forward, Animation& owner, float base, float offset, bool reverseOffset);

    // Accessors.
    bool IsEnabled() const { return (m_Flags & kStateEnabled) != 0; }
    bool HasFlag(uint32_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlags(uint32_t flags) { m_Flags |= flags; }
    void ClearFlags(uint32_t flags) { m_Flags &= ~flags; }
    uint32_t GetFlags() const { return m_Flags; }
    uint32_t GetEventCursor() const { return m_Flags & kEventCursorMask; }
    void SetEventCursor(uint32_t cursor) { m_Flags = (m_Flags & ~uint32_t(kEventCursorMask)) | cursor; }
    int GetEventIndex() const { return m_EventIndex; }
    float GetWeight() const { return m_Weight; }
    void SetWeight(float w) { m_Weight = w; }
    float GetWrappedTime() const { return m_WrappedTime; }
    double GetTime() const { return m_Time; }
    int GetLayer() const { return m_Layer; }
    void SetLayer(int layer)
    {
        m_Layer = layer;
        m_DirtyMask |= kDirtyLayer;
    }
    float GetSpeed() const { return m_Speed; }
    float GetSyncedSpeed() const { return m_SyncedSpeed; }
    float GetStopTime() const { return m_StopTime; }
    float GetFadeOutLength() const { return m_FadeOutLength; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    float GetFadeTarget() const { return m_FadeTarget; }
    int GetWrapMode() const { return m_WrapMode; }
    int GetBlendMode() const { return m_BlendMode; }
    void SetBlendMode(int mode) { m_BlendMode = mode; }
    float GetRangeStart() const { return m_RangeStart; }
    float GetRangeStop() const { return m_RangeStop; }
    AnimationClip* GetClip() const { return m_Clip; }
    const QorvaStr& GetName() const { return m_Name; }
    void SetName(const QorvaStr& name) { m_Name = name; }
    const QorvaStr& GetParentName() const { return m_ParentName; }
    void SetParentName(const QorvaStr& name) { m_ParentName = name; }
    int GetDirtyMask() const { return m_DirtyMask; }
    void SetDirtyMask(int mask) { m_DirtyMask = mask; }
    void AddDirty(int bits) { m_DirtyMask |= bits; }
    // The managed wrapper's holder (its cached pointer is the holder's address).
    struct WrapperHolder : ScriptingObjectHandleHolder
    {
        AnimationState* state = nullptr;
    };
    WrapperHolder& GetWrapperHolder() { return m_Wrapper; }
    static AnimationState* FromWrapperHolder(void* holder) { return holder ? static_cast<WrapperHolder*>(holder)->state : nullptr; }

    // The clip's change handler (installed by the Animation class): ranges and event flags read
    // again, curves marked dirty; null clip: the states lose it.
    static void ClipChanged(AnimationClip* clip, LegacyClipStateList& states);

private:
    bool AdvanceFade(float amount, bool force);
    bool UpdateFading(float dt);
    void UpdateStopTime();
    void FireEventsOfStep(double oldTime, float guess, float wrapped, Animation& owner);

    WrapperHolder m_Wrapper;
    CurvePointer* m_Curves;
    float m_Weight;
    float m_WrappedTime;
    double m_Time;
    double m_LastGlobalTime;
    int m_Layer;
    float m_Speed;
    float m_SyncedSpeed;
    float m_StopTime;
    float m_FadeOutLength;
    float m_FadeTarget;
    uint32_t m_Flags;
    int m_EventIndex;
    int m_DirtyMask;
    int m_WrapMode;
    int m_BlendMode;
    float m_FadeSpeed;
    float m_StoppedWrappedTime;
    float m_SavedWeight;
    float m_RangeStart, m_RangeStop;
    AnimationClip* m_Clip;
    ListNode<LegacyClipState> m_ClipUserLink;
    QorvaStr m_Name;
    QorvaStr m_ParentName;
    std::map<int, bool> m_MixingTransforms;
};
