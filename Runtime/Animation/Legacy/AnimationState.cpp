/*
 * Plays one clip of a legacy Animation component. UpdateAnimation turns the global time into a
 * step, moves the unwrapped time, wraps it into the clip's range, fires the events passed on the
 * way and then runs the fade. These steps share the two times, the speeds and the event cursor,
 * and an event handler may change them in the middle of a step. A jump or a change of direction
 * sets the cursor to kEventSearchPending, which makes FireEvents break off its walk. Init has to
 * run before playback, since it reads the clip's range and works out the stop time.
 */
#include "Animation/Legacy/AnimationState.h"

#include "Animation/Legacy/Animation.h"
#include "Animation/Legacy/AnimationEventFiring.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "Input/TimeManager.h"
#include "Objects/Transform/Transform.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Time 0 before the time manager exists (a component built while loading in a tool).
double TimeManagerClock()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

AnimationState::Clock gClock = TimeManagerClock;

// Zero is a sign of its own, so going from speed 1 to 0 counts as a change in SetSpeed and
// FireEvents.
int SignOf(float v) { return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0); }

// The cycle number of an unwrapped time: (x - s) / (e - s) in double, narrowed, lowered by
// 0.99999994 when negative, truncated.
int CycleOf(double x, float s, float e)
{
    // Written as a negation so that a NaN length is refused along with empty and reversed ranges.
    if (!(e - s > 0.0f))
        return 0;
    float k = float((x - s) / (double(e) - s));
    // Truncation alone would put -0.5 and 0.5 both in cycle 0 and upset the odd/even test for
    // ping-pong. With a range of 0 to 2, time 5 gives 2.5 and cycle 2; time -1 gives -0.5, is
    // lowered to about -1.5 and becomes cycle -1.
    if (k < 0.0f)
        k -= 0.99999994f;
    // Converting a float outside int's range is undefined, so huge and non-finite values count as
    // cycle 0.
    if (!std::isfinite(k) || std::fabs(k) > 2.0e9f)
        return 0;
    return int(k);
}
}  // namespace

// A time inside [start, stop) comes back unchanged in every mode. The stop itself counts as
// outside: Loop takes it to start, Once and ClampForever keep it at stop. Default passes every
// time through.
float WrapTime(float t, float start, float stop, int wrapMode)
{
    if (t >= stop || t < start)
    {
        const bool atEnd = t >= stop;
        switch (wrapMode)
        {
        case kWrapLoop:
        {
            const float length = stop - start;
            if (!(length > 0.0f))
                return start;
            // floor rounds down for negative values too, so times before the start also land in
            // the range: for 1 to 3, time 6 gives 1 + 5 - 2 * 2 = 2 and time 0 gives 1 - 1 + 1 * 2
            // = 2.
            return start + (t - start) - std::floor((t - start) / length) * length;
        }
        case kWrapOnce:
        case kWrapClampForever:
            return atEnd ? stop : start;
        case kWrapPingPong:
            return PingPongTime(t, start, stop);
        default:
            return t;
        }
    }
    return t;
}

// Null restores the time manager's clock, so gClock can be called without a check.
void AnimationState::SetClock(Clock clock) { gClock = clock != nullptr ? clock : TimeManagerClock; }
double AnimationState::GetClockTime() { return gClock(); }

// The list node carries this as its data, which is how ClipChanged gets from a clip's list back to
// its states.
AnimationState::AnimationState()
    : m_Curves(nullptr), m_Weight(0.0f), m_WrappedTime(0.0f), m_Time(0.0), m_LastGlobalTime(0.0), m_Layer(0),
      m_Speed(1.0f), m_SyncedSpeed(1.0f), m_StopTime(0.0f), m_FadeOutLength(0.0f), m_FadeTarget(0.0f), m_Flags(0), m_EventIndex(-1),
      m_DirtyMask(0), m_WrapMode(0), m_BlendMode(0), m_FadeSpeed(0.0f), m_StoppedWrappedTime(0.0f), m_SavedWeight(0.0f),
      m_RangeStart(0.0f), m_RangeStop(0.0f), m_Clip(nullptr), m_ClipUserLink(this)
{
    m_Wrapper.state = this;
}

AnimationState::~AnimationState()
{
    m_Clip = nullptr;
    m_MixingTransforms.clear();
    m_Name.clear();
    CleanupCurves();
    // Otherwise the clip's list would keep a node inside freed memory and ClipChanged would walk
    // into it.
    m_ClipUserLink.RemoveFromList();
    if (m_Wrapper.handle != 0)
    {
        // The wrapper forgets the state: its members raise the null-reference exception from now on.
        if (MonoObject* wrapper = scripting_gchandle_get_target(m_Wrapper.handle))
        {
            void* none = nullptr;
            std::memcpy(reinterpret_cast<char*>(wrapper) + Scripting::kCachedPtrOffset, &none, sizeof(none));
        }
        ReleaseScriptingObjectHandle(m_Wrapper);
    }
}

void AnimationState::Init(const QorvaStr& name, AnimationClip* clip, double globalTime, int wrapMode, bool isClone)
{
    m_Flags &= ~uint32_t(kStateHasEvents | kStateIsClone);
    if (isClone)
        m_Flags |= kStateIsClone;
    m_Clip = clip;
    if (clip != nullptr)
    {
        const std::pair<float, float> range = clip->GetRange();
        m_RangeStart = range.first;
        m_RangeStop = range.second;
        LegacyClipStateList& states = clip->GetLegacyStates();
        // A reused state may still be linked to an earlier clip, so its node is taken out before
        // it goes to the front of the new list.
        m_ClipUserLink.RemoveFromList();
        m_ClipUserLink.InsertBefore(states.First());
        m_Name = name;
        if (!clip->GetEvents().empty())
            m_Flags |= kStateHasEvents;
    }
    m_LastGlobalTime = globalTime;
    // Enabled, fading and cleanup bits are dropped here. kStateOwnsCurves must survive, or
    // CleanupCurves could no longer free the array.
    m_Flags &= kStateOwnsCurves | kStateHasEvents | kStateIsClone;
    SetEventCursor(kEventSearchPending);
    m_BlendMode = 0;
    m_FadeOutLength = 0.0f;
    m_Weight = 0.0f;
    m_WrappedTime = 0.0f;
    m_EventIndex = -1;
    m_Time = 0.0;
    m_Layer = 0;
    m_Speed = 1.0f;
    m_SyncedSpeed = 1.0f;
    // Comes after the range and the speed are set, because the stop time worked out inside depends
    // on both.
    SetWrapMode(wrapMode);
    m_Time = 0.0;
    m_WrappedTime = WrapTime(0.0f, m_RangeStart, m_RangeStop, m_WrapMode);
    SetEventCursor(kEventSearchPending);
    m_DirtyMask = kDirtyCurves | kDirtyLayer;
}

void AnimationState::SetEnabled(bool enabled)
{
    // Restarts the step clock so that the time spent disabled is not played back: enabled at 15
    // after a pause since 10, an update at 15.02 steps 0.02 and not 5.02. Enabling a running state
    // leaves its clock alone.
    if (enabled && !IsEnabled())
        m_LastGlobalTime = GetClockTime();
    if (enabled)
        m_Flags |= kStateEnabled;
    else
        m_Flags &= ~uint32_t(kStateEnabled);
}

void AnimationState::Stop()
{
    // Tested before the enabled bit is cleared below, so only a state that was really running is
    // marked for cleanup.
    if ((m_Flags & (kStateEnabled | kStateAutoCleanup)) == (kStateEnabled | kStateAutoCleanup))
        m_Flags |= kStateCleanupPending;
    m_Flags &= ~uint32_t(kStateEnabled | kStateFading | kStateStopWhenFaded);
    m_Time = 0.0;
    m_WrappedTime = WrapTime(0.0f, m_RangeStart, m_RangeStop, m_WrapMode);
    SetEventCursor(kEventSearchPending);
}

// Inside an event handler the pending cursor also tells FireEvents that playback was moved and its
// walk must end.
void AnimationState::SetTime(float t)
{
    m_Time = t;
    m_WrappedTime = WrapTime(t, m_RangeStart, m_RangeStop, m_WrapMode);
    SetEventCursor(kEventSearchPending);
}

// The stop time is the end that playback runs towards, and UpdateFading measures the automatic
// fade-out from it. Modes that do not end by themselves get an infinity in the direction of play.
void AnimationState::UpdateStopTime()
{
    if (m_WrapMode == kWrapDefault || m_WrapMode == kWrapOnce)
        m_StopTime = m_Speed >= 0.0f ? m_RangeStop : m_RangeStart;
    else
        m_StopTime = m_Speed >= 0.0f ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
}

void AnimationState::SetSpeed(float s)
{
    // A handler halted playback on an event that has already fired. The cursor still points at it,
    // so on restart it moves one event on in the new direction; speed 0 leaves it waiting.
    if (GetEventCursor() == kEventReversedAtRest)
    {
        if (s != 0.0f)
        {
            int direction = s > 0.0f ? 1 : -1;
            // Odd ping-pong cycles play the clip backwards, so a positive speed moves down the
            // event list there.
            if (m_WrapMode == kWrapPingPong && (CycleOf(m_Time, m_RangeStart, m_RangeStop) & 1) != 0)
                direction = -direction;
            SetEventCursor(0);
            m_EventIndex += direction;
        }
    }
    else if (SignOf(s) != SignOf(m_Speed))
        SetEventCursor(kEventSearchPending);
    m_Speed = m_SyncedSpeed = s;
    UpdateStopTime();
}

void AnimationState::SetWrapMode(int mode)
{
    m_WrapMode = mode;
    m_WrappedTime = WrapTime(float(m_Time), m_RangeStart, m_RangeStop, mode);
    UpdateStopTime();
}

void AnimationState::SetWeightInstant(float w, bool stopWhenFaded)
{
    m_Weight = w;
    m_Flags &= ~uint32_t(kStateFading | kStateAutoFadeOut | kStateStopWhenFaded);
    if (stopWhenFaded)
        m_Flags |= kStateStopWhenFaded;
}

// Starts a fade from the current weight. UpdateFading then moves it in global seconds, independent
// of the playback speed.
void AnimationState::FadeTo(float target, float length, bool stopWhenFaded)
{
    // Weight per second: from 0.2 to 1 in 0.4 s gives 2. Lengths up to a millisecond get a very
    // steep rate in place of a division by almost zero.
    const float rate = double(length) > 0.001 ? (target - m_Weight) / length : (target - m_Weight) * 100000.0f;
    // Asking again for the same target must not slow a running fade. If the fade above has reached
    // 0.8, a new 0.4 s request would give 0.5, so the faster 2 stays.
    const bool keepRunning = (m_Flags & kStateFading) != 0 && std::fabs(m_FadeTarget - target) <= 0.0001f &&
                             std::fabs(m_FadeSpeed) > std::fabs(rate);
    if (!keepRunning)
        m_FadeSpeed = rate;
    // With the weight already at its target the rate is about zero and the fade could not end; a
    // large rate overshoots on the next step and completes it.
    if (std::fabs(m_FadeSpeed) <= 0.0001f)
        m_FadeSpeed = 100000.0f;
    m_FadeTarget = target;
    m_Flags &= ~uint32_t(kStateAutoFadeOut | kStateStopWhenFaded);
    if (stopWhenFaded)
        m_Flags |= kStateStopWhenFaded;
    m_Flags |= kStateFading;
}

// Moves the weight by amount seconds and snaps it to the target once it passes it, or at once when
// forced. Returns true only if the finished fade also stopped the state.
bool AnimationState::AdvanceFade(float amount, bool force)
{
    m_Weight += m_FadeSpeed * amount;
    const bool complete = force || (m_FadeSpeed > 0.0f && m_Weight > m_FadeTarget) || (m_FadeSpeed <= 0.0f && m_Weight < m_FadeTarget);
    if (!complete)
        return false;
    m_Flags &= ~uint32_t(kStateFading | kStateAutoFadeOut);
    m_Weight = m_FadeTarget;
    if ((m_Flags & kStateStopWhenFaded) == 0)
        return false;
    // Saved before Stop rewinds the time, for use by SetupStoppedSampling.
    m_StoppedWrappedTime = m_WrappedTime;
    Stop();
    return true;
}

bool AnimationState::UpdateFading(float dt)
{
    bool result = false;
    if ((m_Flags & kStateAutoFadeOut) == 0 && (m_WrapMode == kWrapOnce || m_WrapMode == kWrapDefault))
    {
        // How far playback has gone past the point where the fade-out begins. With stop time 2,
        // fade-out length 0.5 and time 1.6 this is 0.1, so the fade starts 0.1 s in.
        const float over = m_Speed >= 0.0f ? float(m_Time - (double(m_StopTime) - m_FadeOutLength))
                                           : float((double(m_StopTime) + m_FadeOutLength) - m_Time);
        if (over > 0.0f)
        {
            FadeTo(0.0f, m_FadeOutLength, true);
            // Set after FadeTo, which clears this flag; it keeps the fade-out from being started
            // again on later updates.
            m_Flags |= kStateAutoFadeOut;
            // A zero length is forced to complete, so the state stops as soon as it passes its
            // stop time.
            result = AdvanceFade(over, m_FadeOutLength == 0.0f);
        }
    }
    if ((m_Flags & kStateFading) == 0)
        return result;
    return AdvanceFade(dt, false);
}

bool AnimationState::UpdateAnimation(double globalTime, Animation& owner)
{
    const float dt = float(globalTime - m_LastGlobalTime);
    m_LastGlobalTime = globalTime;
    const float delta = m_SyncedSpeed * dt;
    // A halted state skips time and events but still fades below.
    if (delta != 0.0f)
    {
        const float oldWrapped = m_WrappedTime;
        const double oldTime = m_Time;
        m_Time += delta;
        // The wrapped time before wrapping. Loop mode finds out from it whether this step crossed
        // an end of the range.
        const float guess = oldWrapped + delta;
        const float s = m_RangeStart, e = m_RangeStop;
        float w = guess;
        switch (m_WrapMode)
        {
        case kWrapLoop:
            if (guess >= e || guess < s)
            {
                const double length = double(e) - s;
                // Wrapped from the unwrapped double, so rounding errors gathered in the wrapped
                // float are dropped at each crossing: for 0 to 2, time 4.1 gives 4.1 - 2 * 2 =
                // 0.1.
                w = length > 0.0 ? float(s + (m_Time - s) - std::floor((m_Time - s) / length) * length) : s;
                // A time just below the end can round onto it when narrowed: the end wraps to the start.
                if (w >= e)
                    w = s;
            }
            break;
        case kWrapOnce:
        case kWrapClampForever:
            w = float(m_Time < s ? double(s) : (m_Time > e ? double(e) : m_Time));
            break;
        case kWrapDefault:
            break;
        case kWrapPingPong:
            w = PingPongTime(float(m_Time), s, e);
            break;
        default:
            ErrorString("Unknown wrapMode");
            break;
        }
        // Events fire while m_WrappedTime still holds the old position, which is where FireEvents
        // begins its search, though m_Time has already moved.
        if ((m_Flags & kStateHasEvents) != 0 && m_Clip != nullptr)
            FireEventsOfStep(oldTime, guess, w, owner);
        // A handler that moved the playback position has changed m_WrappedTime, and its value must
        // win over this step's.
        if (m_WrappedTime == oldWrapped)
            m_WrappedTime = w;
    }
    return UpdateFading(dt);
}

// Splits a step at the ends of the range into one or two FireEvents walks. The offset given to
// each walk lets it turn an event's clip time back into unwrapped time.
void AnimationState::FireEventsOfStep(double oldTime, float guess, float w, Animation& owner)
{
    const float s = m_RangeStart, e = m_RangeStop;
    const double T = m_Time;
    const bool fwd = m_SyncedSpeed >= 0.0f;
    switch (m_WrapMode)
    {
    case kWrapOnce:
    case kWrapClampForever:
        FireEvents(float(T), fwd, owner, s, s, false);
        return;
    case kWrapLoop:
        if (guess >= e)
        {
            const float o = float(T - (w - s) - (double(e) - s));
            // For 0 to 2 and a step to 4.1, o is 4.1 - 0.1 - 2 = 2, the start of the cycle being
            // left. The second walk runs only if no handler broke off the first.
            if (FireEvents(e, fwd, owner, s, o, false))
            {
                // The cursor is placed by hand, since a search would start from the old wrapped
                // time near the end.
                m_EventIndex = 0;
                SetEventCursor(0);
                FireEvents(w, fwd, owner, s, float(double(o) + (double(e) - s)), false);
            }
        }
        else if (guess < s)
        {
            const float o = float((double(e) - w) + T);
            // Backwards from 4.1 to 3.9, w is 1.9 and o is 2 - 1.9 + 3.9 = 4, the start of the
            // cycle being left.
            if (FireEvents(s, fwd, owner, s, o, false))
            {
                m_EventIndex = m_Clip != nullptr ? int(m_Clip->GetEvents().size()) - 1 : -1;
                SetEventCursor(0);
                FireEvents(w, fwd, owner, s, float(double(o) - (double(e) - s)), false);
            }
        }
        else
            FireEvents(w, fwd, owner, s, float(T - (w - s)), false);
        return;
    case kWrapPingPong:
    {
        const int oldCycle = CycleOf(oldTime, s, e), newCycle = CycleOf(T, s, e);
        // Odd cycles run the clip in reverse, so the walking direction is the opposite of the
        // speed's.
        const bool inClip = (newCycle & 1) != 0 ? !fwd : fwd;
        if (oldCycle == newCycle)
        {
            FireEvents(w, inClip, owner, s, float(T - (w - s)), false);
            return;
        }
        if (inClip)
        {
            // Bounced at the start: down to s, then up to w.
            const float o = float(fwd ? T - (w - s) : T + (w - s));
            // Here o is the unwrapped time of the bounce: for 0 to 2, moving forwards to 4.3, w is
            // 0.3 and o is 4. An event at 0.1 passed on the way down belongs to 4 - 0.1 = 3.9.
            if (FireEvents(s, false, owner, s, o, fwd) && m_Clip != nullptr)
            {
                const AnimationClip::Events& events = m_Clip->GetEvents();
                // An event exactly at the start has fired in the walk down, so the walk up skips
                // it.
                m_EventIndex = !events.empty() && events[0].time == s ? 1 : 0;
                SetEventCursor(0);
                FireEvents(w, true, owner, e, o, !fwd);
            }
        }
        else
        {
            // Bounced at the end: up to e, then down to w.
            const float o = float(fwd ? T - (double(e) - w) : T + (double(e) - w));
            // Moving forwards to 2.3 in a range of 0 to 2, w is 1.7 and o is 2.3 - 0.3 = 2, the
            // time of the bounce.
            if (FireEvents(e, true, owner, e, o, !fwd) && m_Clip != nullptr)
            {
                const AnimationClip::Events& events = m_Clip->GetEvents();
                const int n = int(events.size());
                // The last event is skipped if it lies exactly on the end, as it has just fired.
                // The index may become -1, which ends the walk at once.
                m_EventIndex = n > 0 && events[size_t(n - 1)].time == e ? n - 2 : n - 1;
                SetEventCursor(0);
                FireEvents(w, false, owner, s, o, fwd);
            }
        }
        return;
    }
    default:
        FireEvents(w, fwd, owner, s, s, false);
        return;
    }
}

// Fires events from the cursor up to and including target and leaves the cursor on the next one.
// It relies on the clip's events being in ascending order of time. False means that a handler
// changed playback and the caller must not go on with this step.
bool AnimationState::FireEvents(float target, bool forward, Animation& owner, float base, float offset, bool reverseOffset)
{
    if (m_Clip == nullptr)
        return true;
    if (GetEventCursor() == kEventSearchPending)
    {
        const AnimationClip::Events& events = m_Clip->GetEvents();
        const int n = int(events.size());
        int found = -1;
        if (forward)
        {
            // An event exactly at the current position is included in both directions: with events
            // at 0.5, 1 and 1.5 and wrapped time 1, either search finds the one at 1.
            for (int i = 0; i < n; ++i)
                if (events[size_t(i)].time >= m_WrappedTime)
                {
                    found = i;
                    break;
                }
        }
        else
        {
            for (int i = n - 1; i >= 0; --i)
                if (events[size_t(i)].time <= m_WrappedTime)
                {
                    found = i;
                    break;
                }
        }
        if (found >= 0)
        {
            m_EventIndex = found;
            SetEventCursor(0);
        }
        else
            SetEventCursor(kEventsExhausted);
    }
    // Compared after each handler to tell a jump in time from a change of direction.
    const float speedBefore = m_SyncedSpeed;
    const float wrappedBefore = m_WrappedTime;
    const int step = forward ? 1 : -1;
    // The clip's list is read again after every handler: a handler may add or replace events.
    while (m_Clip != nullptr && m_EventIndex >= 0 && m_EventIndex < int(m_Clip->GetEvents().size()))
    {
        const float t = m_Clip->GetEvents()[size_t(m_EventIndex)].time;
        if (forward ? t > target : t < target)
            break;
        // A copy, because the handler may replace the list this event lives in.
        AnimationEvent event = m_Clip->GetEvents()[size_t(m_EventIndex)];
        FireAnimationEvent(event, owner, this, nullptr, nullptr);
        // Still not pending means the handler neither jumped nor changed direction, so the walk
        // goes on.
        if (GetEventCursor() != kEventSearchPending)
        {
            m_EventIndex += step;
            continue;
        }
        // The handler set a time of its own, so its position stands and the walk ends.
        if (SignOf(m_SyncedSpeed) == SignOf(speedBefore) || m_WrappedTime != wrappedBefore)
            return false;
        // The handler reversed or halted playback without moving the time: continue from the event.
        m_WrappedTime = t;
        // The event's unwrapped time: with offset 2 and base 0, an event at 1.95 gives 3.95.
        m_Time = reverseOffset ? double(offset) - (double(t) - base) : double(offset) + (double(t) - base);
        // At rest the index stays on the event and SetSpeed moves it later. After a reversal it
        // steps back now, so the event just fired is not fired twice.
        if (m_SyncedSpeed == 0.0f)
            SetEventCursor(kEventReversedAtRest);
        else
        {
            SetEventCursor(0);
            m_EventIndex -= step;
        }
        return false;
    }
    return true;
}

// Stored by instance ID, not by pointer. emplace does not overwrite, so a transform that is
// already listed keeps its first recursive setting.
void AnimationState::AddMixingTransform(Transform* t, bool recursive)
{
    m_MixingTransforms.emplace(t != nullptr ? t->GetInstanceID() : 0, recursive);
    m_DirtyMask |= kDirtyCurves;
}

void AnimationState::RemoveMixingTransform(Transform& t)
{
    if (m_MixingTransforms.erase(t.GetInstanceID()) == 0)
        ErrorString(Format("RemoveMixingTransform couldn't find transform '%s' in a list of mixing transforms. You can only remove "
                           "transforms that have been added through AddMixingTransform",
                           t.GetName()));
    m_DirtyMask |= kDirtyCurves;
}

bool AnimationState::ShouldMixTransform(Transform* t) const
{
    // An empty list means no restriction: the state mixes every transform.
    if (m_MixingTransforms.empty())
        return true;
    const int id = t != nullptr ? t->GetInstanceID() : 0;
    for (const auto& entry : m_MixingTransforms)
    {
        if (entry.second)
        {
            Transform* mix = dynamic_cast<Transform*>(Object::IDToPointer(entry.first));
            // A recursive entry covers the transform and all below it; an ID that no longer leads
            // to a Transform matches nothing.
            if (mix != nullptr && t != nullptr && IsTransformOrDescendantOf(t, mix))
                return true;
        }
        else if (entry.first == id)
            return true;
    }
    return false;
}

// Replaces the pointer without freeing it, so an owned array must go through CleanupCurves first.
// The slots start as null.
void AnimationState::AllocateCurves(int n)
{
    m_Flags |= kStateOwnsCurves;
    m_Curves = nullptr;
    if (n <= 0)
        return;
    m_Curves = static_cast<CurvePointer*>(QORVA_MALLOC(kMemAnimation, sizeof(CurvePointer) * size_t(n)));
    for (int i = 0; i < n; ++i)
        m_Curves[i] = nullptr;
}

void AnimationState::ShareCurves(AnimationState& other)
{
    // Must come before the ownership flag is cleared, or an array this state owns would leak. The
    // borrowed array stays valid only as long as the other state keeps it.
    CleanupCurves();
    m_Flags &= ~uint32_t(kStateOwnsCurves);
    m_Curves = other.m_Curves;
}

void AnimationState::CleanupCurves()
{
    if ((m_Flags & kStateOwnsCurves) != 0 && m_Curves != nullptr)
        QORVA_FREE(kMemAnimation, m_Curves);
    m_Curves = nullptr;
}

// Puts a state that a fade has stopped back at its last wrapped time, enabled and with a tiny
// weight. Each call needs a matching CleanupStoppedSampling, whose second swap restores the times.
void AnimationState::SetupStoppedSampling()
{
    std::swap(m_WrappedTime, m_StoppedWrappedTime);
    m_SavedWeight = m_Weight;
    m_Weight = 0.0001001f;
    m_Flags |= kStateEnabled;
}

void AnimationState::CleanupStoppedSampling()
{
    std::swap(m_WrappedTime, m_StoppedWrappedTime);
    m_Flags &= ~uint32_t(kStateEnabled);
    m_Weight = m_SavedWeight;
}

void AnimationState::ClipChanged(AnimationClip* clip, LegacyClipStateList& states)
{
    for (ListNode<LegacyClipState>* node = states.First(); node != states.End(); node = node->GetNext())
    {
        // The downcast holds because the nodes are created by the AnimationState constructor with
        // this as their data.
        AnimationState& state = *static_cast<AnimationState*>(node->GetData());
        if (clip != nullptr && state.m_Clip != nullptr)
        {
            const std::pair<float, float> range = state.m_Clip->GetRange();
            state.m_RangeStart = range.first;
            state.m_RangeStop = range.second;
            if (state.m_Clip->GetEvents().empty())
                state.m_Flags &= ~uint32_t(kStateHasEvents);
            else
                state.m_Flags |= kStateHasEvents;
        }
        else if (clip == nullptr)
        {
            state.m_Flags &= ~uint32_t(kStateHasEvents);
            state.m_Clip = nullptr;
        }
        state.m_DirtyMask |= kDirtyCurves;
    }
    // Left until the loop is over, since the loop walks the very links that this drops.
    if (clip == nullptr)
        states.Clear();
}
