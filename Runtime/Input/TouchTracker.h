#pragma once
// TouchTracker: turns the stream of touch-point events from the window system into the per-frame
// touch list games read. At most 32 touches, each with a small stable finger id, a phase for the
// current frame, positions, the movement and time since its last event and a tap count for quick
// repeated taps at one spot. The input back end owns one, feeds it every touch event, runs
// MergeQuickTaps and the mouse simulation before the player loop and NextFrame after it.
// Main thread only.

#include <cstdint>

// The record scripts receive (QorvaEngine.Touch): 68 bytes, an interface layout.
struct TouchRecord
{
    int32_t fingerId;
    float position[2];
    float startPosition[2];
    float deltaPosition[2];
    float deltaTime;
    int32_t tapCount;
    int32_t phase;
    int32_t kind;
    float pressure;
    float maximumPressure;
    float further[4];
};
static_assert(sizeof(TouchRecord) == 68, "the touch record is a 68-byte interface layout");

enum TouchPhase : int32_t
{
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchStationary = 2,
    kTouchEnded = 3,
    kTouchCanceled = 4,
};

struct TouchSlot : TouchRecord
{
    int64_t timestamp;     // microseconds of the last event
    int32_t pointerId;     // the window system's contact id; -1 when free
    uint64_t lastUpdateFrame;
    uint64_t beginFrame;
    int32_t pendingEndPhase;  // 0, or ended/canceled for an end in the frame the touch began
};

class TouchTracker
{
public:
    enum { kMaxTouches = 32 };

    TouchTracker(float dpi, bool multiTouchLockedOff);
    virtual ~TouchTracker();
    TouchTracker(const TouchTracker&) = delete;
    TouchTracker& operator=(const TouchTracker&) = delete;

    void AddTouchEvent(int32_t pointerId, float x, float y, int32_t phase, int64_t timestamp, int64_t ticksPerSecond);
    // Before the player loop: a tap that began and ended in this frame followed by a new contact at
    // the same spot becomes one touch with a raised tap count.
    void MergeQuickTaps();
    // After the player loop.
    void NextFrame();

    int GetTouchCount() const;
    bool GetTouch(int index, TouchRecord& out) const;
    int GetActiveTouchCount() const;
    bool IsMultiTouchEnabled() const { return !m_MultiTouchLockedOff && m_MultiTouchEnabled; }
    void SetMultiTouchEnabled(bool enabled)
    {
        if (!m_MultiTouchLockedOff)
            m_MultiTouchEnabled = enabled;
    }
    void ResetAll();

    uint64_t GetFrame() const { return m_Frame; }
    const TouchSlot& GetSlot(int index) const { return m_Slots[index]; }

private:
    bool InUse(const TouchSlot& s) const { return s.fingerId != -1; }
    static bool IsEnded(const TouchSlot& s)
    {
        return s.phase == kTouchEnded || s.phase == kTouchCanceled || s.pendingEndPhase == kTouchEnded ||
               s.pendingEndPhase == kTouchCanceled;
    }
    static bool IsEndedByPhase(const TouchSlot& s) { return s.phase == kTouchEnded || s.phase == kTouchCanceled; }
    bool IsNearTap(const TouchSlot& s, int64_t time, const float position[2]);
    void UpdateTouch(int32_t pointerId, const float position[2], int32_t phase, int64_t time, uint64_t frame);
    TouchSlot* AllocateSlot();
    void ExpireSlot(TouchSlot& s);
    void CompactFingerId(TouchSlot& s);
    static void MakeFree(TouchSlot& s);

    TouchSlot* m_Slots;
    uint32_t m_UsedFingerIds;
    uint64_t m_Frame;
    float m_Dpi;
    float m_TapRadiusSquared;  // computed at the first tap test
    bool m_MultiTouchEnabled;
    bool m_MultiTouchLockedOff;
};

// The back end's mouse simulation for a display: touches hold mouse buttons 0..2 while the input
// manager asks for it, the mouse moves to the average of the frame's touches, and the GUI mouse
// events follow. The previous call's state is kept per process.
void SimulateMouseFromTouches(TouchTracker& tracker, int displayIndex);
// Forgets the previous call's touch count and average (tests).
void ResetTouchMouseSimulation();
