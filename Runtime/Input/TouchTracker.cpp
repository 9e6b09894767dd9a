/*
 * Turns contact events into per-frame touch state held in a fixed array of slots. AddTouchEvent
 * converts the clock and calls UpdateTouch, which frees stale slots, matches the event to a slot
 * by pointer id, and opens or updates it. Ended slots linger for the tap time so that a new
 * contact can continue their tap count, while GetTouchCount and GetTouch report just the slots
 * whose lastUpdateFrame equals m_Frame. MergeQuickTaps has to run before NextFrame, which turns
 * the pending ends it looks for into real phases. The mouse simulation reads the tracker through
 * its getters and keeps its own state between calls.
 */
#include "Input/TouchTracker.h"

#include "Input/GUIEventManager.h"
#include "Input/InputManager.h"
#include "Input/KeyCodes.h"
#include "Foundation/Log/Log.h"

#include <cstring>

namespace
{
constexpr int64_t kTapMicroseconds = 400000;
constexpr float kTapCentimetres = 0.4f;
constexpr float kInchesPerCentimetre = 0.393701f;

int LowestClearBit(uint32_t mask)
{
    // A mask of 0b1011 gives 2. The full mask is handled first because __builtin_ctz is undefined
    // for zero, which ~mask would then be.
    if (mask == 0xFFFFFFFFu)
        return -1;
    return __builtin_ctz(~mask);
}

float DistanceSquared(const float a[2], const float b[2])
{
    const float dx = a[0] - b[0], dy = a[1] - b[1];
    return dx * dx + dy * dy;
}
}  // namespace

// The negative tap radius marks it as not computed yet. ResetAll leaves the radius and the
// multi-touch flags alone, so they are set here.
TouchTracker::TouchTracker(float dpi, bool multiTouchLockedOff)
    : m_Slots(new TouchSlot[kMaxTouches]), m_UsedFingerIds(0), m_Frame(1), m_Dpi(dpi), m_TapRadiusSquared(-1.0f),
      m_MultiTouchEnabled(!multiTouchLockedOff), m_MultiTouchLockedOff(multiTouchLockedOff)
{
    ResetAll();
}

TouchTracker::~TouchTracker() { delete[] m_Slots; }

void TouchTracker::MakeFree(TouchSlot& s)
{
    // Zeroed frame numbers never equal m_Frame, which starts at 1. The canceled phase and pointer
    // id -1 keep a free slot from looking like a live contact.
    std::memset(&s, 0, sizeof(s));
    s.fingerId = -1;
    s.phase = kTouchCanceled;
    s.pointerId = -1;
    s.pressure = 1.0f;
    s.maximumPressure = 1.0f;
}

void TouchTracker::ResetAll()
{
    for (int i = 0; i < kMaxTouches; ++i)
        MakeFree(m_Slots[i]);
    m_UsedFingerIds = 0;
    m_Frame = 1;
}

bool TouchTracker::IsNearTap(const TouchSlot& s, int64_t time, const float position[2])
{
    if (m_TapRadiusSquared < 0.0f)
    {
        // At 160 dpi this is 160 * 0.4 * 0.393701, about 25.2 pixels. The square is kept so that
        // the distance test needs no root.
        const float radius = m_Dpi * kTapCentimetres * kInchesPerCentimetre;
        m_TapRadiusSquared = radius * radius;
    }
    return time - s.timestamp < kTapMicroseconds && DistanceSquared(s.position, position) < m_TapRadiusSquared;
}

TouchSlot* TouchTracker::AllocateSlot()
{
    // Finger ids and slot positions are independent: the id is the lowest unused one, the slot the
    // first free one. Each used slot holds one id, so both run out at 32 touches and the new touch
    // is dropped.
    const int n = LowestClearBit(m_UsedFingerIds);
    if (n < 0)
        return nullptr;
    for (int i = 0; i < kMaxTouches; ++i)
    {
        TouchSlot& s = m_Slots[i];
        if (s.fingerId != -1)
            continue;
        m_UsedFingerIds |= 1u << n;
        s.fingerId = n;
        s.deltaTime = 0.0f;
        s.deltaPosition[0] = s.deltaPosition[1] = 0.0f;
        s.pendingEndPhase = 0;
        return &s;
    }
    return nullptr;
}

void TouchTracker::ExpireSlot(TouchSlot& s)
{
    if (s.fingerId == -1)
    {
        ErrorString("Trying to expire empty touch slot!");
        return;
    }
    // The id's bit must be cleared before MakeFree, which overwrites fingerId with -1.
    m_UsedFingerIds &= ~(1u << s.fingerId);
    MakeFree(s);
}

void TouchTracker::CompactFingerId(TouchSlot& s)
{
    // Moves the touch to a lower id if one is free: with ids 0 and 2 used, the touch holding 2
    // becomes 1 and the mask goes from 0b101 to 0b011.
    const int n = LowestClearBit(m_UsedFingerIds);
    if (n < 0 || s.fingerId < n)
        return;
    m_UsedFingerIds |= 1u << n;
    m_UsedFingerIds &= ~(1u << s.fingerId);
    s.fingerId = n;
}

void TouchTracker::AddTouchEvent(int32_t pointerId, float x, float y, int32_t phase, int64_t timestamp,
                                 int64_t ticksPerSecond)
{
    if (!IsMultiTouchEnabled())
    {
        // With multi-touch off, a contact is turned away while another touch belongs to this
        // frame. Held touches count even without new events, since NextFrame renews their
        // lastUpdateFrame. Events of an already known pointer still pass.
        bool trackedThisFrame = false, known = false;
        for (int i = 0; i < kMaxTouches; ++i)
        {
            const TouchSlot& s = m_Slots[i];
            trackedThisFrame |= InUse(s) && s.lastUpdateFrame == m_Frame;
            known |= s.pointerId == pointerId;
        }
        if (trackedThisFrame && !known)
            return;
    }
    if (ticksPerSecond <= 0)
        return;
    // A clock of 10000000 ticks per second divides by 10, one of 1000 multiplies by 1000.
    const int64_t microseconds =
        ticksPerSecond > 1000000 ? timestamp / (ticksPerSecond / 1000000) : timestamp * (1000000 / ticksPerSecond);
    const float position[2] = {x, y};
    UpdateTouch(pointerId, position, phase, microseconds, m_Frame);
}

void TouchTracker::UpdateTouch(int32_t pointerId, const float p[2], int32_t k, int64_t t, uint64_t f)
{
    // Touches that ended a while ago in an earlier frame give their slots back.
    for (int i = 0; i < kMaxTouches; ++i)
    {
        TouchSlot& s = m_Slots[i];
        // The frame test keeps a touch that ended in this frame readable until the frame is over.
        // A pending end does not count here, because it still has to be reported.
        if (InUse(s) && s.lastUpdateFrame < f && IsEndedByPhase(s) && t - s.timestamp > kTapMicroseconds)
            ExpireSlot(s);
    }

    TouchSlot* chosen = nullptr;
    int32_t tap = 0;
    for (int i = 0; i < kMaxTouches; ++i)
    {
        TouchSlot& s = m_Slots[i];
        if (s.pointerId != pointerId)
            continue;
        if (k == kTouchBegan)
        {
            if (IsEnded(s))
            {
                // A slot that ended in an earlier frame is reused. One that ended in this frame
                // must stay, so the new contact gets a second slot, which MergeQuickTaps may join
                // with it later.
                if (s.lastUpdateFrame < f)
                    chosen = &s;
                if (IsNearTap(s, t, p))
                    tap = s.tapCount;
            }
        }
        else if (!IsEnded(s))
        {
            // Only the last live slot of a pointer survives.
            if (chosen != nullptr)
                ExpireSlot(*chosen);
            chosen = &s;
        }
    }

    if (k == kTouchBegan)
    {
        TouchSlot* s = chosen != nullptr ? chosen : AllocateSlot();
        if (s == nullptr)
            return;
        s->tapCount = tap;
        s->pointerId = pointerId;
        s->phase = kTouchBegan;
        s->timestamp = t;
        s->pressure = 1.0f;
        s->maximumPressure = 1.0f;
        std::memset(s->further, 0, sizeof(s->further));
        s->position[0] = s->startPosition[0] = p[0];
        s->position[1] = s->startPosition[1] = p[1];
        s->beginFrame = s->lastUpdateFrame = f;
        // The slot already holds t and p, so the test passes whenever the radius is above zero.
        // Without an earlier tap nearby, tap is 0 and the count becomes 1; after a first tap it
        // becomes 2.
        s->tapCount = IsNearTap(*s, t, p) ? tap + 1 : 1;
        CompactFingerId(*s);
        return;
    }
    // Moves and ends without a live slot are ignored, including those that follow a pending end in
    // the same frame.
    if (chosen == nullptr)
        return;

    TouchSlot& c = *chosen;
    if (k == kTouchEnded || k == kTouchCanceled)
    {
        // An end in the frame the touch began is reported in the next frame, so the touch is seen
        // beginning first.
        if (c.beginFrame == f)
            c.pendingEndPhase = k;
        else
            c.phase = k;
        if (k == kTouchCanceled)
            for (int i = 0; i < kMaxTouches; ++i)
            {
                // A cancel reaches the other live touches as a pending phase, so they report
                // canceled after the next NextFrame even if they began earlier.
                TouchSlot& other = m_Slots[i];
                if (&other != &c && InUse(other) && !IsEnded(other))
                    other.pendingEndPhase = kTouchCanceled;
            }
    }
    else if (k == kTouchMoved)
    {
        // The threshold is half a pixel, squared, measured from the previous event: a step of 0.3
        // gives 0.09 and stays stationary. A touch still in its began phase keeps that phase for
        // the frame.
        if (c.phase == kTouchStationary && DistanceSquared(c.position, p) >= 0.25f)
            c.phase = kTouchMoved;
    }
    // A position at the origin counts as unset: the first move from it has no delta.
    if (c.position[0] * c.position[0] + c.position[1] * c.position[1] > 0.00001f * 0.00001f)
    {
        // Deltas are taken before position and timestamp are overwritten. Each event replaces the
        // last delta, so x going 10, 14, 20 in one frame leaves 6.
        c.deltaPosition[0] = p[0] - c.position[0];
        c.deltaPosition[1] = p[1] - c.position[1];
    }
    c.position[0] = p[0];
    c.position[1] = p[1];
    if (c.timestamp != 0)
        c.deltaTime = static_cast<float>(t - c.timestamp) / 1000000.0f;
    c.lastUpdateFrame = f;
    c.timestamp = t;
}

void TouchTracker::MergeQuickTaps()
{
    for (int i = 0; i < kMaxTouches; ++i)
    {
        TouchSlot& a = m_Slots[i];
        // Candidates began in this frame and already have a pending end, so they are complete
        // taps.
        if (!InUse(a) || a.beginFrame != m_Frame || a.lastUpdateFrame != m_Frame || IsEndedByPhase(a) ||
            (a.pendingEndPhase != kTouchEnded && a.pendingEndPhase != kTouchCanceled))
            continue;
        TouchSlot* follower = nullptr;
        for (int j = 0; j < kMaxTouches && follower == nullptr; ++j)
        {
            TouchSlot& b = m_Slots[j];
            if (j != i && InUse(b) && b.beginFrame == m_Frame && b.lastUpdateFrame == m_Frame &&
                b.pointerId == a.pointerId && b.tapCount > a.tapCount && !IsEndedByPhase(b) &&
                IsNearTap(a, b.timestamp, b.position))
                follower = &b;
        }
        if (follower != nullptr)
        {
            // The first tap vanishes unreported. Expiring it first frees its finger id, which the
            // follower then takes if it is lower than its own.
            a.pendingEndPhase = 0;
            ExpireSlot(a);
            CompactFingerId(*follower);
        }
        else
            CompactFingerId(a);
    }
}

void TouchTracker::NextFrame()
{
    ++m_Frame;
    for (int i = 0; i < kMaxTouches; ++i)
    {
        TouchSlot& s = m_Slots[i];
        if (!InUse(s) || IsEndedByPhase(s))
            continue;
        // A touch that begins and ends in frame 5 reads as began in 5, ended in 6 and is gone from
        // the list in 7, because ended slots are skipped above and keep their old lastUpdateFrame.
        if (s.pendingEndPhase != 0)
        {
            s.phase = s.pendingEndPhase;
            s.pendingEndPhase = 0;
        }
        else
            s.phase = kTouchStationary;
        s.deltaPosition[0] = s.deltaPosition[1] = 0.0f;
        s.lastUpdateFrame = m_Frame;
    }
}

int TouchTracker::GetTouchCount() const
{
    int count = 0;
    for (int i = 0; i < kMaxTouches; ++i)
        count += InUse(m_Slots[i]) && m_Slots[i].lastUpdateFrame == m_Frame;
    return count;
}

bool TouchTracker::GetTouch(int index, TouchRecord& out) const
{
    if (index < 0)
        return false;
    for (int i = 0; i < kMaxTouches; ++i)
    {
        const TouchSlot& s = m_Slots[i];
        if (!InUse(s) || s.lastUpdateFrame != m_Frame)
            continue;
        // The index counts this frame's touches in slot order; it is neither a slot number nor a
        // finger id.
        if (index-- == 0)
        {
            out = static_cast<const TouchRecord&>(s);
            return true;
        }
    }
    return false;
}

int TouchTracker::GetActiveTouchCount() const
{
    // Touches with a pending end still count, so a tap within one frame holds the simulated button
    // for that frame.
    int count = 0;
    for (int i = 0; i < kMaxTouches; ++i)
        count += InUse(m_Slots[i]) && !IsEndedByPhase(m_Slots[i]);
    return count;
}

namespace
{
int gPreviousActiveTouches = 0;
float gPreviousAverage[2] = {0.0f, 0.0f};
}  // namespace

void SimulateMouseFromTouches(TouchTracker& tracker, int displayIndex)
{
    InputManager* input = GetInputManagerPtr();
    const int active = tracker.GetActiveTouchCount();
    bool down[3];
    for (int b = 0; b < 3; ++b)
    {
        // Going from two touches to one keeps button 0 down, releases button 1 and leaves button 2
        // untouched, because a release is sent just for buttons the previous call counted as held.
        down[b] = b < active;
        if (input != nullptr && input->GetSimulateMouseWithTouches())
        {
            if (down[b])
                input->SetKeyState(kFirstMouseButtonKey + b, true);
            else if (b < gPreviousActiveTouches)
                input->SetKeyState(kFirstMouseButtonKey + b, false);
        }
    }
    gPreviousActiveTouches = active;

    const int count = tracker.GetTouchCount();
    float sum[2] = {0.0f, 0.0f};
    for (int i = 0; i < count; ++i)
    {
        TouchRecord touch;
        if (tracker.GetTouch(i, touch) && touch.kind != 1)
        {
            sum[0] += touch.position[0];
            sum[1] += touch.position[1];
        }
    }
    // Without touches the mouse stays where it is and the old average is kept; the test also
    // prevents a division by zero.
    if (count > 0 && input != nullptr)
    {
        const Vector2f average(sum[0] / count, sum[1] / count);
        input->SetMousePosition(average);
        input->SetMouseDelta(InputManager::kMouseAxisX, average.x - gPreviousAverage[0]);
        input->SetMouseDelta(InputManager::kMouseAxisY, average.y - gPreviousAverage[1]);
        input->SetMouseDelta(InputManager::kMouseScrollX, 0.0f);
        input->SetMouseDelta(InputManager::kMouseScrollY, 0.0f);
        gPreviousAverage[0] = average.x;
        gPreviousAverage[1] = average.y;
    }
    GenerateMouseEvents(displayIndex, down[0], down[1]);
}

void ResetTouchMouseSimulation()
{
    gPreviousActiveTouches = 0;
    gPreviousAverage[0] = gPreviousAverage[1] = 0.0f;
}
