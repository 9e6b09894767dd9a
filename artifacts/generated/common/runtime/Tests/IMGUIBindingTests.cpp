// The immediate-mode GUI bindings (Event, GUIStyle, GUIStyleState, GUIUtility) called from C# in
// the hosted runtime, and the GUI manager's dispatch of queued input events and repaints through
// OnGUI components made by C# (the environment of BindingHostedTests.cpp loads the assemblies and
// registers the bindings, the IMGUI module's among them).

#include "IMGUI/GUIManager.h"
#include "Input/GUIEventManager.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Modules/ModuleManager.h"
#include "RenderingBindingChecks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(IMGUIBindings, RecordsCopyRaiseGetRefAndUseDisplayZeroOutOfRange)
{
    const std::vector<std::string> lines = RenderingLines(RenderingCheck("GUIRecords"));
    const std::vector<std::string> expected = {
        // Display 9 reads display 0's state: an empty record is type Ignore everywhere.
        "event 9 Ignore Ignore Ignore",
        // The copy owns its command name (the original's cleared after the copy); the key code is signed.
        "copy MouseDown 3 1 x -5 Copy []",
        "used Used",
        // The copy of a style keeps the values it had when copied.
        "style probe 13 LowerRight 1234 0.5 20",
        // A freed or zeroed record raises the null-reference exception "GetRef"; states work on a fresh style.
        "records NullReferenceException(GetRef) NullReferenceException(GetRef) none",
        "ids 1",
    };
    EXPECT_EQ(lines, expected);
}

// Sizes: the image plus padding by image position, fixed sizes winning; without the text module
// nothing is measured by the min-max width and an empty content's line height is 0.
TEST(IMGUIBindings, StylesSizeImageContents)
{
    const std::vector<std::string> lines = RenderingLines(RenderingCheck("GUISizing"));
    const std::vector<std::string> expected = {
        "left 45 89 89",   // 40 + 2 + 3, 80 + 4 + 5; the height at any width the same
        "above 45 89",
        "fixed 30 89",     // the fixed width replaces width and padding
        "both 12 12",      // both fixed: the fixed size as it is
        "empty 4 minmax 0 0",
    };
    EXPECT_EQ(lines, expected);
}

namespace
{
InputEvent Press(int type, float x, float y)
{
    InputEvent e;
    InputEvent::InitEmpty(e, 0);
    e.type = type;
    e.mousePosition = Vector2f(x, y);
    e.button = 0;
    e.clickCount = 1;
    e.pressure = 1.0f;
    return e;
}
}  // namespace

// Four OnGUI components: "high" at depth 5, "low" at depth -1 with a button over (0, 0, 100, 100),
// "direct" without the layout, "thrower" throwing on repaint.
TEST(IMGUIDispatch, DepthOrderUsedEventsAndExceptions)
{
    if (GetIIMGUI() == nullptr)
        GetModuleCallbacks(kModuleIMGUI).setup();
    ASSERT_NE(nullptr, GetGUIManagerPtr());
    ASSERT_EQ("made", RenderingCheck("GUIDispatchSetup"));
    EXPECT_EQ(4u, GetGUIManagerPtr()->GetScriptCount());

    // A repaint: "direct" first and alone (no layout); the layout pass in the order they were added;
    // then the repaint from the highest depth down ("high" 5, the others at 1, "low" -1 last, so it is
    // drawn over the rest). The thrower's exception ends only its own call.
    GUIManager::RepaintDisplay(0);
    EXPECT_EQ("direct:Repaint high:Layout low:Layout thrower:Layout high:Repaint thrower:Repaint low:Repaint ",
              RenderingCheck("GUIDispatchLog"));
    std::vector<int32_t> depths;
    for (const GUIManager::GUIObjectEntry& entry : GetGUIManagerPtr()->GetSortedObjects())
        depths.push_back(entry.depth);
    EXPECT_EQ((std::vector<int32_t>{-1, 1, 5}), depths);

    // A press on the button: input runs from the lowest depth up, "low" uses it and nobody after it
    // sees it; the release clicks. Both leave the queue; a press on empty space stays.
    GUIEventManager& queue = GetGUIEventManager();
    queue.Clear();
    queue.QueueEvent(Press(InputEvent::kMouseDown, 50, 50));
    queue.QueueEvent(Press(InputEvent::kMouseUp, 50, 50));
    queue.QueueEvent(Press(InputEvent::kMouseDown, 500, 500));
    GUIManager::ProcessInputEvents();
    EXPECT_EQ("direct:MouseDown high:Layout low:Layout thrower:Layout low:MouseDown "
              "direct:MouseUp high:Layout low:Layout thrower:Layout low:MouseUp low:clicked "
              "direct:MouseDown high:Layout low:Layout thrower:Layout low:MouseDown thrower:MouseDown high:MouseDown ",
              RenderingCheck("GUIDispatchLog"));
    ASSERT_EQ(1, queue.GetEventCount());
    EXPECT_EQ(500.0f, queue.GetEventAt(0).mousePosition.x);
    queue.Clear();

    ASSERT_EQ("gone", RenderingCheck("GUIDispatchTeardown"));
    EXPECT_EQ(0u, GetGUIManagerPtr()->GetScriptCount());
}
