#include "IMGUI/GUIState.h"
#include "IMGUI/GUIStyleDrawing.h"

#include <gtest/gtest.h>

namespace
{
// Runs one "OnGUI call" on display 0's state with the given event type and mouse position.
struct OnGUIScope
{
    GUIState& state;
    OnGUIScope(IDList& list, int type, Vector2f mouse = Vector2f(0, 0), int character = 0) : state(GetGUIState(0))
    {
        InputEvent e;
        InputEvent::InitEmpty(e, 0);
        e.type = type;
        e.mousePosition = mouse;
        e.character = uint16_t(character);
        state.SetEvent(e);
        state.m_Clip.BeginOnGUI(state.GetEvent());
        state.BeginOnGUI(list);
    }
    ~OnGUIScope()
    {
        state.EndOnGUI();
        state.m_Clip.EndOnGUI(state.GetEvent());
    }
};
}  // namespace

// The same calls in later events get the same ids; a used event gets -1; ids outside OnGUI and
// permanent ids share the counter.
TEST(GUIState, ControlIdsRepeatAcrossEventsAndShareOneCounter)
{
    GUIState& state = GetGUIState(0);
    IDList list;
    int32_t first[3];
    {
        OnGUIScope scope(list, kGUIEventLayout);
        for (int i = 0; i < 3; ++i)
            first[i] = state.GetControlID(100 + i, 0);
    }
    EXPECT_EQ(first[0] + 1, first[1]);
    EXPECT_EQ(first[1] + 1, first[2]);
    {
        OnGUIScope scope(list, kGUIEventRepaint);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(first[i], state.GetControlID(100 + i, 0));
    }
    {
        // A control present only in this event shifts nothing after it: the hint is found again.
        OnGUIScope scope(list, kGUIEventRepaint);
        EXPECT_EQ(first[0], state.GetControlID(100, 0));
        const int32_t extra = state.GetControlID(555, 0);
        EXPECT_GT(extra, first[2]);
        EXPECT_NE(first[1], state.GetControlID(101, 0)) << "within this event the controls after it get new ids";
    }
    {
        OnGUIScope scope(list, kGUIEventRepaint);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(first[i], state.GetControlID(100 + i, 0)) << "the next event without it gets the old ids back";
    }
    {
        OnGUIScope scope(list, InputEvent::kUsed);
        EXPECT_EQ(-1, state.GetControlID(100, 0));
    }
    const int32_t outside = state.GetControlID(7, 0);
    EXPECT_EQ(outside + 1, GetPermanentControlID());
}

// Tab navigation over two lists: forward from the first control's focus moves to the next, past a
// list's end to the next list's first; backward wraps to the last list's last; no keyboard controls
// leaves no focus.
TEST(GUIState, TabCyclesKeyboardFocusBothWays)
{
    GUIState& state = GetGUIState(0);
    IDList a, b;
    int32_t idsA[2], idsB[2];
    {
        OnGUIScope scope(a, kGUIEventLayout);
        idsA[0] = state.GetControlID(1, 1);
        idsA[1] = state.GetControlID(2, 1);
    }
    {
        OnGUIScope scope(b, kGUIEventLayout);
        idsB[0] = state.GetControlID(1, 1);
        state.GetControlID(9, 2);  // passive: never a keyboard control
        idsB[1] = state.GetControlID(2, 1);
    }
    // One key-down pass of both lists with the focus where it is, then the cycle.
    auto cycle = [&](int32_t focus, bool forward) {
        state.m_KeyboardControl = focus;
        for (IDList* list : {&a, &b})
        {
            OnGUIScope scope(*list, InputEvent::kKeyDown, Vector2f(0, 0), 9);
            state.m_KeyboardControl = focus;
            state.GetControlID(1, 1);
            if (list == &b)
                state.GetControlID(9, 2);
            state.GetControlID(2, 1);
        }
        state.CycleKeyboardFocus({&a, &b}, forward);
        return state.m_KeyboardControl;
    };
    EXPECT_EQ(idsA[1], cycle(idsA[0], true));
    EXPECT_EQ(idsB[0], cycle(idsA[1], true)) << "past the end of a list: the next list's first";
    EXPECT_EQ(idsA[0], cycle(idsB[1], true)) << "wrapping to the first list";
    EXPECT_EQ(idsA[0], cycle(0, true)) << "no focus: the first keyboard control";
    EXPECT_EQ(idsB[1], cycle(0, false)) << "no focus, backward: the last list's last";
    EXPECT_EQ(idsA[1], cycle(idsB[0], false));
    IDList none;
    {
        OnGUIScope scope(none, InputEvent::kKeyDown, Vector2f(0, 0), 9);
        state.GetControlID(3, 0);
    }
    state.m_KeyboardControl = 5;
    state.CycleKeyboardFocus({&none}, true);
    EXPECT_EQ(0, state.m_KeyboardControl);
}

// A disabled GUI sees repaint, layout and used only; outside the clip presses read as ignore; with
// a hot control only it sees mouse events outside the clip.
TEST(GUIState, EventTypesAsScriptsAndControlsSeeThem)
{
    GUIState& state = GetGUIState(0);
    IDList list;
    struct Case
    {
        int type;
        bool enabled;
        int seen;
    };
    const Case cases[] = {{InputEvent::kMouseDown, true, InputEvent::kMouseDown}, {InputEvent::kMouseDown, false, InputEvent::kIgnore},
                          {InputEvent::kKeyDown, false, InputEvent::kIgnore},     {kGUIEventRepaint, false, kGUIEventRepaint},
                          {kGUIEventLayout, false, kGUIEventLayout},             {InputEvent::kUsed, false, InputEvent::kUsed}};
    for (const Case& c : cases)
    {
        OnGUIScope scope(list, c.type);
        state.m_OnGUI.enabled = c.enabled ? 1 : 0;
        EXPECT_EQ(c.seen, state.GetEventType(state.GetEvent())) << c.type << (c.enabled ? " enabled" : " disabled");
    }
    {
        OnGUIScope scope(list, InputEvent::kMouseDown, Vector2f(500, 500));
        Vector2f scroll(0, 0);
        state.m_Clip.Push(state.GetEvent(), Rectf(0, 0, 100, 100), scroll, Vector2f(0, 0), false);
        EXPECT_EQ(InputEvent::kIgnore, state.GetEventType(state.GetEvent())) << "a press outside the clip";
        state.m_Shared->hotControl = 42;
        EXPECT_EQ(InputEvent::kMouseDown, state.GetEventTypeForControl(state.GetEvent(), 42));
        EXPECT_EQ(InputEvent::kIgnore, state.GetEventTypeForControl(state.GetEvent(), 41));
        state.m_Shared->hotControl = 0;
        state.m_Clip.Pop(state.GetEvent());
    }
}

// Named controls: a second name for an id replaces the first; focusing an unknown name clears the
// keyboard control.
TEST(GUIState, NamedControlsKeepOneNamePerId)
{
    GUIState& state = GetGUIState(0);
    state.AddNamedControl("first", 7, -1);
    state.AddNamedControl("second", 7, -1);
    state.AddNamedControl("other", 8, -1);
    state.m_KeyboardControl = 7;
    EXPECT_EQ("second", std::string(state.GetNameOfFocusedControl().c_str()));
    state.FocusControl(QorvaStr("other"));
    EXPECT_EQ(8, state.m_KeyboardControl);
    state.FocusControl(QorvaStr("first"));
    EXPECT_EQ(0, state.m_KeyboardControl);
    EXPECT_EQ("", std::string(state.GetNameOfFocusedControl().c_str()));
}

// The display stack: a push past 128 entries is refused, a pop of the empty stack gives 0.
TEST(GUIState, TheDisplayStackRefusesOverflowAndPopsZeroWhenEmpty)
{
    EXPECT_EQ(0, PopGUIDisplayIndex());
    int pushed = 0;
    for (int i = 0; i < 130; ++i)
        pushed += PushGUIDisplayIndex(i % kGUIDisplayCount) ? 1 : 0;
    EXPECT_EQ(kGUIDisplayStackSize, pushed);
    EXPECT_EQ((kGUIDisplayStackSize - 1) % kGUIDisplayCount, GetCurrentGUIDisplayIndex());
    for (int i = 0; i < pushed; ++i)
        PopGUIDisplayIndex();
    EXPECT_EQ(0, GetCurrentGUIDisplayIndex());
    EXPECT_EQ(&GetGUIState(0), &GetGUIState(9)) << "an index outside 0 .. 7 is display 0's";
}

// A button: a press inside makes it hot and uses the event, a release inside clicks once, a release
// outside does not; space clicks it while it has keyboard focus.
TEST(GUIState, ButtonsClickOnReleaseInsideAndOnSpace)
{
    GUIState& state = GetGUIState(0);
    IDList list;
    GUIStyle style;
    GUIContent content;
    const Rectf rect(10, 10, 100, 20);
    auto run = [&](int type, Vector2f mouse, int character = 0) {
        OnGUIScope scope(list, type, mouse, character);
        const bool clicked = DoButton(state, rect, content, style);
        return std::make_pair(clicked, state.GetEvent().type);
    };
    EXPECT_EQ(std::make_pair(false, int(InputEvent::kMouseDown)), run(InputEvent::kMouseDown, Vector2f(200, 15))) << "outside: not used";
    EXPECT_EQ(std::make_pair(false, int(InputEvent::kUsed)), run(InputEvent::kMouseDown, Vector2f(20, 15)));
    EXPECT_NE(0, state.m_Shared->hotControl);
    EXPECT_EQ(std::make_pair(false, int(InputEvent::kUsed)), run(InputEvent::kMouseDrag, Vector2f(300, 15))) << "a drag while hot";
    EXPECT_EQ(std::make_pair(true, int(InputEvent::kUsed)), run(InputEvent::kMouseUp, Vector2f(20, 15)));
    EXPECT_EQ(0, state.m_Shared->hotControl);
    run(InputEvent::kMouseDown, Vector2f(20, 15));
    EXPECT_EQ(std::make_pair(false, int(InputEvent::kUsed)), run(InputEvent::kMouseUp, Vector2f(300, 15))) << "released outside";
    // The button's id is the same in every event: give it the keyboard focus, then press space.
    int32_t id;
    {
        OnGUIScope scope(list, kGUIEventLayout);
        id = state.GetControlID(kGUIButtonHint, 0, rect);
    }
    state.m_KeyboardControl = id;
    EXPECT_EQ(std::make_pair(true, int(InputEvent::kUsed)), run(InputEvent::kKeyDown, Vector2f(0, 0), 32));
    EXPECT_EQ(std::make_pair(false, int(InputEvent::kKeyDown)), run(InputEvent::kKeyDown, Vector2f(0, 0), 65)) << "another key";
    state.m_KeyboardControl = 0;
}

// Content placement: an image-left style with a tall image in a small rectangle scales the image
// down keeping its aspect and leaves one point between image and text; alignment factors place the
// content.
TEST(GUIStyleLayout, ContentRectsFollowImagePositionAndAlignment)
{
    struct Case
    {
        const char* what;
        Rectf content;
        Vector2f image, text;
        int imagePosition, alignment;
        Rectf imageRect, textRect;
    };
    const Case cases[] = {
        {"image left, scaled to the height", Rectf(0, 0, 200, 20), Vector2f(40, 80), Vector2f(50, 16), 0, 0, Rectf(0, 0, 10, 20),
         Rectf(11, 2, 50, 16)},
        {"image left, centred", Rectf(0, 0, 200, 40), Vector2f(20, 20), Vector2f(50, 16), 0, 4, Rectf(65, 10, 20, 20), Rectf(86, 12, 50, 16)},
        {"image above", Rectf(10, 10, 100, 100), Vector2f(40, 40), Vector2f(60, 16), 1, 1, Rectf(40, 10, 40, 40), Rectf(30, 50, 60, 16)},
        {"text only, lower right", Rectf(0, 0, 100, 50), Vector2f(0, 0), Vector2f(30, 10), 3, 8, Rectf(), Rectf(70, 40, 30, 10)},
        {"image only, shrunk", Rectf(0, 0, 50, 50), Vector2f(100, 200), Vector2f(0, 0), 2, 0, Rectf(0, 0, 25, 50), Rectf()},
    };
    for (const Case& c : cases)
    {
        Vector2f image = c.image;
        const GUIContentRects r = CalcGUIContentRects(c.content, image, c.text, c.imagePosition, c.alignment, Vector2f(0, 0));
        EXPECT_EQ(c.imageRect.x, r.image.x) << c.what;
        EXPECT_EQ(c.imageRect.y, r.image.y) << c.what;
        EXPECT_EQ(c.imageRect.width, r.image.width) << c.what;
        EXPECT_EQ(c.imageRect.height, r.image.height) << c.what;
        EXPECT_EQ(c.textRect.x, r.text.x) << c.what;
        EXPECT_EQ(c.textRect.y, r.text.y) << c.what;
        EXPECT_EQ(c.textRect.width, r.text.width) << c.what;
    }
}
