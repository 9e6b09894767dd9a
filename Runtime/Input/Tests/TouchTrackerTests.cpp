// The touch tracker: finger ids, phases across frames, tap counts, quick-tap merging, the
// multi-touch switch and the mouse simulated from touches.

#include "Input/GUIEventManager.h"
#include "Input/InputManager.h"
#include "Input/KeyCodes.h"
#include "Input/TouchTracker.h"
#include "Objects/BaseClasses/GameManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// 100 dpi: the tap radius is 100 * 0.4 * 0.393701 = 15.75 pixels.
constexpr float kDpi = 100.0f;

// Events carry millisecond timestamps at 1000 ticks per second, as the window system's touch
// messages do.
void Touch(TouchTracker& t, int pointer, float x, float y, int phase, int64_t ms)
{
    t.AddTouchEvent(pointer, x, y, phase, ms, 1000);
}

// Collects touches by index until GetTouch answers false, and checks that GetTouchCount agrees.
// The tracker is const here, so a test may call this repeatedly within a frame; only NextFrame
// moves the phases on.
std::vector<TouchRecord> Frame(const TouchTracker& t)
{
    std::vector<TouchRecord> touches;
    TouchRecord r;
    for (int i = 0; t.GetTouch(i, r); ++i)
        touches.push_back(r);
    EXPECT_EQ(static_cast<int>(touches.size()), t.GetTouchCount());
    return touches;
}

// Both halves lift pointer 100 at 1100 ms and differ in when the third contact lands: 1300 is 200
// ms after the lift, 1600 is 500 ms after it, on either side of the 0.4 s tap time.
TEST(TouchTracker, TwoContactsGetFingerIdsZeroAndOneAndAFreedIdIsReusedOnlyAfterTheTapTime)
{
    TouchTracker t(kDpi, false);
    Touch(t, 100, 10, 10, kTouchBegan, 1000);
    Touch(t, 200, 300, 300, kTouchBegan, 1000);
    std::vector<TouchRecord> frame = Frame(t);
    ASSERT_EQ(frame.size(), 2u);
    EXPECT_EQ(frame[0].fingerId, 0);
    EXPECT_EQ(frame[1].fingerId, 1);
    t.NextFrame();

    Touch(t, 100, 10, 10, kTouchEnded, 1100);
    t.NextFrame();
    // Within 0.4 s of the lift the old slot still holds finger id 0.
    Touch(t, 300, 500, 500, kTouchBegan, 1300);
    frame = Frame(t);
    // The ended touch is no longer listed although its slot is still held, so the two entries are
    // finger 1 and the new contact.
    ASSERT_EQ(frame.size(), 2u);
    EXPECT_EQ(frame[1].fingerId, 2);

    TouchTracker late(kDpi, false);
    Touch(late, 100, 10, 10, kTouchBegan, 1000);
    Touch(late, 200, 300, 300, kTouchBegan, 1000);
    late.NextFrame();
    Touch(late, 100, 10, 10, kTouchEnded, 1100);
    late.NextFrame();
    // Later, the ended touch's slot is given back first and its finger id goes to the new contact.
    Touch(late, 300, 500, 500, kTouchBegan, 1600);
    frame = Frame(late);
    ASSERT_EQ(frame.size(), 2u);
    // Touches are listed in slot order. The new contact took over the first slot, so it comes
    // before finger 1, which has been down longer.
    EXPECT_EQ(frame[0].fingerId, 0);
    EXPECT_EQ(frame[0].position[0], 500.0f);
    EXPECT_EQ(frame[1].fingerId, 1);
}

TEST(TouchTracker, PhasesAcrossFramesIncludingAnEndInTheFrameOfTheBeginning)
{
    TouchTracker t(kDpi, false);
    Touch(t, 1, 50, 60, kTouchBegan, 10);
    ASSERT_EQ(Frame(t).size(), 1u);
    EXPECT_EQ(Frame(t)[0].phase, kTouchBegan);
    EXPECT_EQ(t.GetActiveTouchCount(), 1);
    t.NextFrame();
    EXPECT_EQ(Frame(t)[0].phase, kTouchStationary);
    Touch(t, 1, 70, 60, kTouchMoved, 30);
    EXPECT_EQ(Frame(t)[0].phase, kTouchMoved);
    EXPECT_FLOAT_EQ(Frame(t)[0].deltaPosition[0], 20.0f);
    // The timestamps 10 and 30 ms are 20 ms apart, given in seconds.
    EXPECT_FLOAT_EQ(Frame(t)[0].deltaTime, 0.02f);
    EXPECT_FLOAT_EQ(Frame(t)[0].startPosition[0], 50.0f);
    t.NextFrame();
    // A new frame clears the delta even though no event arrived.
    EXPECT_EQ(Frame(t)[0].deltaPosition[0], 0.0f);
    Touch(t, 1, 70, 60, kTouchEnded, 40);
    EXPECT_EQ(Frame(t)[0].phase, kTouchEnded);
    // An ended touch is still listed in its last frame but no longer counts as active, so the two
    // counts differ here.
    EXPECT_EQ(t.GetActiveTouchCount(), 0);
    t.NextFrame();
    EXPECT_TRUE(Frame(t).empty());

    // Down and up within one frame: began now, ended in the next frame, gone after that.
    TouchTracker quick(kDpi, false);
    Touch(quick, 7, 5, 5, kTouchBegan, 10);
    // The end arrives while the beginning has not yet been seen for a frame. It is held back until
    // NextFrame, so code that looks once per frame sees both phases.
    Touch(quick, 7, 5, 5, kTouchEnded, 12);
    ASSERT_EQ(Frame(quick).size(), 1u);
    EXPECT_EQ(Frame(quick)[0].phase, kTouchBegan);
    quick.NextFrame();
    ASSERT_EQ(Frame(quick).size(), 1u);
    EXPECT_EQ(Frame(quick)[0].phase, kTouchEnded);
    quick.NextFrame();
    EXPECT_TRUE(Frame(quick).empty());

    // Events for a pointer without a live touch are dropped.
    Touch(quick, 99, 1, 1, kTouchMoved, 20);
    Touch(quick, 99, 1, 1, kTouchEnded, 20);
    EXPECT_TRUE(Frame(quick).empty());
}

TEST(TouchTracker, RepeatedTapsAtOneSpotRaiseTheTapCount)
{
    // The first tap goes down at 1000 ms and up at 1100 at x = 10. A second at 1250 is 150 ms
    // after the lift and one at 1700 is 600 ms after it. x = 12 is 2 pixels away, inside the 15.75
    // pixel radius, while x = 40 is 30 pixels away. The pointer must match too.
    struct Case
    {
        const char* what;
        int secondPointer;
        int64_t secondDownMs;
        float secondX;
        int expectedTaps;
    } cases[] = {
        {"same pointer, soon, same spot", 4, 1250, 12, 2},
        {"same pointer, after the tap time", 4, 1700, 12, 1},
        {"same pointer, soon, beyond the radius", 4, 1250, 40, 1},
        {"another pointer, soon, same spot", 5, 1250, 12, 1},
    };
    for (const Case& c : cases)
    {
        TouchTracker t(kDpi, false);
        Touch(t, 4, 10, 10, kTouchBegan, 1000);
        // Separates the beginning from the end; without it the end would be held back a frame, as
        // in the quick case above.
        t.NextFrame();
        Touch(t, 4, 10, 10, kTouchEnded, 1100);
        t.NextFrame();
        Touch(t, c.secondPointer, c.secondX, 10, kTouchBegan, c.secondDownMs);
        std::vector<TouchRecord> frame = Frame(t);
        ASSERT_EQ(frame.size(), 1u) << c.what;
        EXPECT_EQ(frame[0].tapCount, c.expectedTaps) << c.what;
    }

    // A third quick tap gives three.
    TouchTracker t(kDpi, false);
    int64_t ms = 1000;
    // Each round goes down at ms and up at ms + 50, and the next starts at ms + 150. The gap of
    // 100 ms between a lift and the next contact stays within the tap time.
    for (int tap = 1; tap <= 3; ++tap)
    {
        Touch(t, 4, 10, 10, kTouchBegan, ms);
        EXPECT_EQ(Frame(t).back().tapCount, tap);
        t.NextFrame();
        Touch(t, 4, 10, 10, kTouchEnded, ms + 50);
        t.NextFrame();
        ms += 150;
    }
}

// Down, up and down again within one frame leaves two entries until MergeQuickTaps joins them. The
// merged touch keeps finger id 0 and carries the tap count of 2.
TEST(TouchTracker, AQuickTapFollowedInTheSameFrameIsMergedIntoOneTouch)
{
    TouchTracker t(kDpi, false);
    Touch(t, 4, 10, 10, kTouchBegan, 1000);
    Touch(t, 4, 10, 10, kTouchEnded, 1020);
    Touch(t, 4, 11, 10, kTouchBegan, 1040);
    EXPECT_EQ(Frame(t).size(), 2u);
    t.MergeQuickTaps();
    std::vector<TouchRecord> frame = Frame(t);
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(frame[0].tapCount, 2);
    EXPECT_EQ(frame[0].fingerId, 0);
    EXPECT_EQ(frame[0].phase, kTouchBegan);
    t.NextFrame();
    // The first tap's held back end must not surface after the merge: the touch goes on as
    // stationary, not ended.
    EXPECT_EQ(Frame(t)[0].phase, kTouchStationary);
}

TEST(TouchTracker, SmallMovesStayStationaryAndAnOriginPositionGivesNoDelta)
{
    TouchTracker t(kDpi, false);
    Touch(t, 1, 100, 100, kTouchBegan, 10);
    t.NextFrame();
    // A move of 0.3 pixels updates the position and the delta but is too small to change the
    // phase.
    Touch(t, 1, 100.3f, 100, kTouchMoved, 20);
    EXPECT_EQ(Frame(t)[0].phase, kTouchStationary);
    EXPECT_FLOAT_EQ(Frame(t)[0].position[0], 100.3f);
    // Floats near 100 are about 0.000008 apart, so 100.3f - 100 is only roughly 0.3 and
    // EXPECT_FLOAT_EQ would be too strict.
    EXPECT_NEAR(Frame(t)[0].deltaPosition[0], 0.3f, 1e-4f);

    TouchTracker origin(kDpi, false);
    // For a touch that began at exactly 0,0 the first move reports no delta, although the phase
    // shows that the 50 pixel move was noticed.
    Touch(origin, 1, 0, 0, kTouchBegan, 10);
    origin.NextFrame();
    Touch(origin, 1, 30, 40, kTouchMoved, 20);
    EXPECT_EQ(Frame(origin)[0].phase, kTouchMoved);
    EXPECT_EQ(Frame(origin)[0].deltaPosition[0], 0.0f);
    EXPECT_EQ(Frame(origin)[0].deltaPosition[1], 0.0f);
}

TEST(TouchTracker, ACancelCancelsEveryOtherLiveTouch)
{
    TouchTracker t(kDpi, false);
    Touch(t, 1, 10, 10, kTouchBegan, 10);
    Touch(t, 2, 200, 10, kTouchBegan, 10);
    Touch(t, 3, 400, 10, kTouchBegan, 10);
    t.NextFrame();
    // The canceled touch shows its phase at once and is gone in the next frame. The other two are
    // listed as canceled in that next frame, so each contact reports its cancel before it
    // disappears.
    Touch(t, 2, 200, 10, kTouchCanceled, 20);
    std::vector<TouchRecord> frame = Frame(t);
    ASSERT_EQ(frame.size(), 3u);
    EXPECT_EQ(frame[1].phase, kTouchCanceled);
    t.NextFrame();
    frame = Frame(t);
    ASSERT_EQ(frame.size(), 2u);
    EXPECT_EQ(frame[0].phase, kTouchCanceled);
    EXPECT_EQ(frame[1].phase, kTouchCanceled);
    EXPECT_EQ(t.GetActiveTouchCount(), 0);
}

// With the switch off, a second contact is dropped while the first is down. A tracker constructed
// with true starts with multi-touch off, and the setter cannot turn it on.
TEST(TouchTracker, MultiTouchSwitchAndLock)
{
    TouchTracker t(kDpi, false);
    EXPECT_TRUE(t.IsMultiTouchEnabled());
    t.SetMultiTouchEnabled(false);
    Touch(t, 1, 10, 10, kTouchBegan, 10);
    Touch(t, 2, 200, 10, kTouchBegan, 10);
    EXPECT_EQ(Frame(t).size(), 1u);
    // The tracked pointer's own events still arrive.
    Touch(t, 1, 20, 10, kTouchMoved, 15);
    EXPECT_EQ(Frame(t)[0].position[0], 20.0f);

    TouchTracker locked(kDpi, true);
    EXPECT_FALSE(locked.IsMultiTouchEnabled());
    locked.SetMultiTouchEnabled(true);
    EXPECT_FALSE(locked.IsMultiTouchEnabled());
}

TEST(TouchTracker, The33rdContactIsDroppedAndTheRecordLayoutIsTheScriptsOne)
{
    TouchTracker t(kDpi, false);
    // Each contact has its own pointer and lies 30 pixels from the last, beyond the tap radius, so
    // none counts as a repeat of another. The 32 slots are then full and pointer 32 gets none.
    for (int i = 0; i < 33; ++i)
        Touch(t, i, static_cast<float>(i * 30), 5, kTouchBegan, 10);
    EXPECT_EQ(t.GetTouchCount(), 32);
    TouchRecord r;
    // Valid indices run from 0 to 31; one past the end and a negative one both answer false.
    EXPECT_FALSE(t.GetTouch(32, r));
    EXPECT_FALSE(t.GetTouch(-1, r));
    ASSERT_TRUE(t.GetTouch(31, r));
    EXPECT_EQ(r.fingerId, 31);
    EXPECT_EQ(r.pressure, 1.0f);
    EXPECT_EQ(r.maximumPressure, 1.0f);
    EXPECT_EQ(r.kind, 0);
    // The offsets pin the layout that scripts share. A field added or resized ahead of these moves
    // them and breaks that agreement.
    EXPECT_EQ(offsetof(TouchRecord, tapCount), 32u);
    EXPECT_EQ(offsetof(TouchRecord, phase), 36u);
    EXPECT_EQ(offsetof(TouchRecord, further), 52u);
}

TEST(TouchTracker, TimestampsOfOtherTickRatesBecomeMicroseconds)
{
    // 10 MHz ticks (divided) and 1 kHz ticks (multiplied) give the same delta time.
    for (int64_t rate : {int64_t(10000000), int64_t(1000)})
    {
        TouchTracker t(kDpi, false);
        // The touch begins at tick `rate`, one second in, and moves a quarter of a second later:
        // 10000000 to 12500000 ticks, or 1000 to 1250. Both are 0.25 s.
        t.AddTouchEvent(1, 50, 50, kTouchBegan, rate, rate);
        t.NextFrame();
        t.AddTouchEvent(1, 60, 50, kTouchMoved, rate + rate / 4, rate);
        EXPECT_FLOAT_EQ(Frame(t)[0].deltaTime, 0.25f) << rate;
    }
}

// The GUI event queue and the two mouse simulations are global, so they are reset before and after
// each test to keep one test's events out of the next.
class TouchMouse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetGUIEventManager().Clear();
        ResetMouseEventSynthesis();
        ResetTouchMouseSimulation();
        input = NewObject<InputManager>();
        input->Reset();
        // SimulateMouseFromTouches is not handed an input manager, so the one under test has to be
        // registered in the context for its effects to show there.
        SetManagerInContext(kInputManager, input);
    }
    void TearDown() override
    {
        GetGUIEventManager().Clear();
        // Taken out of the context before it is destroyed, so that the context never refers to a
        // dead manager.
        SetManagerInContext(kInputManager, nullptr);
        DestroySingleObject(input);
        ResetMouseEventSynthesis();
        ResetTouchMouseSimulation();
    }
    InputManager* input = nullptr;
};

TEST_F(TouchMouse, TouchesHoldTheMouseButtonsAndMoveTheMouseToTheirAverage)
{
    input->SetSimulateMouseWithTouches(true);
    TouchTracker t(kDpi, false);
    Touch(t, 1, 100, 100, kTouchBegan, 10);
    Touch(t, 2, 300, 200, kTouchBegan, 10);
    // Two touches hold the first two buttons and leave the third up. The mouse goes to their
    // average: (100 + 300) / 2 = 200 and (100 + 200) / 2 = 150.
    SimulateMouseFromTouches(t, 0);
    EXPECT_TRUE(input->GetKey(kFirstMouseButtonKey));
    EXPECT_TRUE(input->GetKey(kFirstMouseButtonKey + 1));
    EXPECT_FALSE(input->GetKey(kFirstMouseButtonKey + 2));
    EXPECT_EQ(input->GetMousePosition().x, 200.0f);
    EXPECT_EQ(input->GetMousePosition().y, 150.0f);
    // The mouse started at 0, so its first move is the whole 200.
    EXPECT_EQ(input->GetMouseDelta(InputManager::kMouseAxisX), 200.0f);
    // The GUI hears a move and both buttons going down.
    std::vector<int> types;
    InputEvent e;
    while (GetGUIEventManager().PopEvent(e))
        types.push_back(e.type);
    EXPECT_EQ(types, (std::vector<int>{InputEvent::kMouseMove, InputEvent::kMouseDown, InputEvent::kMouseDown}));

    // Both sides must step to the next frame: the input manager drops this frame's key changes and
    // the tracker its began phases. Only then does the lift show as a key up of its own.
    input->InputEndFrame();
    t.NextFrame();
    Touch(t, 2, 300, 200, kTouchEnded, 20);
    SimulateMouseFromTouches(t, 0);
    EXPECT_TRUE(input->GetKey(kFirstMouseButtonKey));
    EXPECT_FALSE(input->GetKey(kFirstMouseButtonKey + 1));
    EXPECT_TRUE(input->GetKeyUp(kFirstMouseButtonKey + 1));
}

TEST_F(TouchMouse, WithoutSimulationTheButtonsAreLeftAloneButTheGUIHearsTheTouch)
{
    // The setting governs the button keys only. The position still follows the touch, and the GUI
    // still receives a mouse down.
    input->SetSimulateMouseWithTouches(false);
    TouchTracker t(kDpi, false);
    Touch(t, 1, 40, 30, kTouchBegan, 10);
    SimulateMouseFromTouches(t, 0);
    EXPECT_FALSE(input->GetKey(kFirstMouseButtonKey));
    EXPECT_EQ(input->GetMousePosition().x, 40.0f);
    InputEvent e;
    bool sawDown = false;
    while (GetGUIEventManager().PopEvent(e))
        sawDown |= e.type == InputEvent::kMouseDown;
    EXPECT_TRUE(sawDown);
}
}  // namespace
