// Window order, focus, moves, bounds and the modal rules of the window state, and a drag through a
// scaled GUI matrix. The managed side is replaced by plain functions: a handle is the object's
// address and a window function is a C++ callback.
#include "IMGUI/GUIWindows.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>

namespace
{
std::function<void(GUIWindow&)> gWindowFunction;
int gReleased = 0;

const GUIWindowManagedCalls kFakeCalls = {
    [](MonoObject* object) { return uint64_t(reinterpret_cast<uintptr_t>(object)); },
    [](uint64_t) { ++gReleased; },
    [](GUIWindow& window, float, float) {
        if (gWindowFunction)
            gWindowFunction(window);
    },
    [](uint64_t) -> const GUIStyle* { return nullptr; },
};

MonoObject* const kFunction = reinterpret_cast<MonoObject*>(uintptr_t(0x40));

class GUIWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGUIWindowManagedCalls(&kFakeCalls);
        state.m_Shared->hotControl = 0;
        Event(kGUIEventLayout, Vector2f(0, 0));
    }
    void TearDown() override
    {
        DestroyGUIWindowState(state.m_Windows);
        state.m_Windows = nullptr;
        state.m_Shared->hotControl = 0;
        gWindowFunction = nullptr;
        SetGUIWindowManagedCalls(nullptr);
    }
    void Event(int type, Vector2f mouse)
    {
        InputEvent e;
        InputEvent::InitEmpty(e, 0);
        e.type = type;
        e.mousePosition = mouse;
        state.SetEvent(e);
    }
    std::vector<int32_t> Order() const
    {
        std::vector<int32_t> ids;
        for (const GUIWindow* w : state.m_Windows->windows)
            ids.push_back(w->id);
        return ids;
    }
    Rectf Declare(int32_t id, const Rectf& r, bool modal = false)
    {
        state.m_Clip.BeginOnGUI(state.GetEvent());
        const Rectf result = DoWindow(state, id, r, nullptr, GUIContent(), nullptr, nullptr, 0, modal);
        state.m_Clip.EndOnGUI(state.GetEvent());
        return result;
    }
    static bool Same(const Rectf& a, const Rectf& b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }

    GUIState& state = GetGUIState(0);
};
}  // namespace

TEST_F(GUIWindows, OrderFocusMovesBoundsAndTheModalRules)
{
    EXPECT_TRUE(Same(Rectf(0, 0, 0, 0), state.GetWindowsBounds())) << "no window state";
    Declare(1, Rectf(0, 0, 10, 10));
    Declare(2, Rectf(20, 5, 10, 10));
    Declare(3, Rectf(-5, 40, 10, 10));
    state.BeginWindows(true, true);  // sorts: new windows keep the order they came in
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), Order());
    state.BringWindowToBack(1);
    state.BeginWindows(true, true);
    EXPECT_EQ((std::vector<int32_t>{2, 3, 1}), Order());
    state.BringWindowToFront(1);
    state.BringWindowToFront(42);  // no such window: nothing
    state.BeginWindows(true, true);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), Order());
    EXPECT_TRUE(Same(Rectf(-5, 0, 35, 50), state.GetWindowsBounds()));

    // A move that changes nothing does not stick; a real one survives the next declaration once.
    state.MoveWindow(2, Rectf(20, 5, 10, 10));
    EXPECT_TRUE(Same(Rectf(21, 5, 10, 10), Declare(2, Rectf(21, 5, 10, 10))));
    EXPECT_TRUE(Same(Rectf(21, 5, 10, 10), state.GetWindowRect(2)));
    state.MoveWindow(2, Rectf(60, 70, 5, 5));
    EXPECT_TRUE(Same(Rectf(60, 70, 5, 5), Declare(2, Rectf(20, 5, 10, 10))));
    EXPECT_TRUE(Same(Rectf(20, 5, 10, 10), Declare(2, Rectf(20, 5, 10, 10))));
    EXPECT_TRUE(Same(Rectf(0, 0, 0, 0), state.GetWindowRect(7)));

    // One modal window: another window cannot take the focus from it, a second modal one is refused
    // (the given rectangle comes back, no window is made), an array window asked to be modal stays in
    // the array; the modal window is never re-ordered.
    EXPECT_FALSE(state.HasModalWindow());
    Declare(4, Rectf(100, 100, 10, 10), true);
    EXPECT_TRUE(state.HasModalWindow());
    state.FocusWindow(2);
    EXPECT_EQ(-1, state.m_Windows->focusedWindow);
    state.FocusWindow(4);
    EXPECT_EQ(4, state.m_Windows->focusedWindow);
    EXPECT_TRUE(Same(Rectf(1, 2, 3, 4), Declare(5, Rectf(1, 2, 3, 4), true)));
    EXPECT_EQ(nullptr, state.m_Windows->FindWindowWithID(5));
    Declare(2, Rectf(20, 5, 10, 10), true);
    EXPECT_EQ(3u, state.m_Windows->windows.size());
    EXPECT_EQ(4, state.m_Windows->modalWindow->id);
    state.BringWindowToFront(4);
    EXPECT_FALSE(state.m_Windows->sortNeeded);
    EXPECT_TRUE(Same(Rectf(-5, 0, 115, 110), state.GetWindowsBounds()));

    // A layout pass that declares only window 3: the rest go, the modal one too, and so does the focus.
    Event(kGUIEventLayout, Vector2f(0, 0));
    state.BeginWindows(true, false);
    Declare(3, Rectf(-5, 40, 10, 10));
    state.EndWindows(false);
    EXPECT_EQ((std::vector<int32_t>{3}), Order());
    EXPECT_FALSE(state.HasModalWindow());
    EXPECT_EQ(-1, state.m_Windows->focusedWindow);
    // And one that declares none: a window state without windows bounds nothing.
    state.BeginWindows(true, false);
    state.EndWindows(false);
    EXPECT_TRUE(Same(Rectf(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX), state.GetWindowsBounds()));
    // Outside a window function a drag is refused.
    state.DragWindow(Rectf(0, 0, 100, 100));
    EXPECT_EQ(0, state.m_Shared->hotControl);
}

// GUI matrix: scale 2, then 10 to the right. The window (20, 30, 50, 40) shows at (50, 60). A press at
// (52, 62) is (1, 1) in the window, on its title bar; dragging the mouse to (72, 92) moves the
// window's on-screen corner by (20, 30), which is (10, 15) in GUI points; the size stays.
TEST_F(GUIWindows, ADragFollowsTheMouseThroughTheWindowMatrix)
{
    Matrix4x4f m(Matrix4x4f::kIdentity);
    m.Get(0, 0) = 2.0f;
    m.Get(1, 1) = 2.0f;
    m.Get(0, 3) = 10.0f;
    std::vector<Vector2f> seen;
    gWindowFunction = [&](GUIWindow&) {
        seen.push_back(state.GetEvent().mousePosition);
        state.DragWindow(Rectf(0, 0, 100, 20));
    };
    auto declare = [&] {
        state.m_Clip.BeginOnGUI(state.GetEvent());
        state.m_Clip.SetMatrix(state.GetEvent(), m);
        const Rectf r = DoWindow(state, 8, Rectf(20, 30, 50, 40), kFunction, GUIContent(), nullptr, nullptr, 0, false);
        state.m_Clip.SetMatrix(state.GetEvent(), Matrix4x4f(Matrix4x4f::kIdentity));
        state.m_Clip.EndOnGUI(state.GetEvent());
        return r;
    };
    declare();
    Event(InputEvent::kMouseDown, Vector2f(52, 62));
    state.BeginWindows(true, false);
    ASSERT_EQ(1u, seen.size());
    EXPECT_FLOAT_EQ(1.0f, seen[0].x);
    EXPECT_FLOAT_EQ(1.0f, seen[0].y);
    EXPECT_EQ(InputEvent::kUsed, state.GetEvent().type);
    EXPECT_NE(0, state.m_Shared->hotControl);
    EXPECT_EQ(8, state.m_Windows->focusedWindow);
    EXPECT_TRUE(state.m_Clip.GetMatrix().Get(0, 0) == 1.0f) << "the GUI matrix is restored after the windows ran";

    Event(InputEvent::kMouseDrag, Vector2f(72, 92));
    state.BeginWindows(true, false);
    EXPECT_EQ(InputEvent::kUsed, state.GetEvent().type);
    EXPECT_TRUE(Same(Rectf(30, 45, 50, 40), state.GetWindowRect(8)));
    Event(InputEvent::kMouseUp, Vector2f(72, 92));
    state.BeginWindows(true, false);
    EXPECT_EQ(0, state.m_Shared->hotControl);
    // The next declaration keeps the dragged rectangle.
    Event(kGUIEventLayout, Vector2f(0, 0));
    EXPECT_TRUE(Same(Rectf(30, 45, 50, 40), declare()));

    // Handles are let go after every event except layout.
    const int before = gReleased;
    Event(kGUIEventRepaint, Vector2f(0, 0));
    state.m_Clip.BeginOnGUI(state.GetEvent());
    state.EndWindows(false);
    state.m_Clip.EndOnGUI(state.GetEvent());
    EXPECT_EQ(before + 1, gReleased) << "the function's handle (no skin or style was given)";
    EXPECT_EQ(0u, state.m_Windows->windows[0]->function);
}
