// The immediate-mode GUI bindings (Event, GUIStyle, GUIStyleState, GUIUtility) called from C# in
// the hosted runtime, and the GUI manager's dispatch of queued input events and repaints through
// OnGUI components made by C# (the environment of BindingHostedTests.cpp loads the assemblies and
// registers the bindings, the IMGUI module's among them).

#include "IMGUI/GUIManager.h"
#include "IMGUI/GUIWindows.h"
#include "Input/GUIEventManager.h"
#include "Mono/MonoFunctions.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingStrings.h"
#include "ScriptSerialization/StreamedScriptFieldRoutines.h"
#include "ScriptSerialization/TypeTreeScriptFieldRoutines.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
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

// Windows declared by a C# OnGUI component (GUIWindowProbe): the order they draw and get events in,
// focus and bringing to the front on a press, a drag through the title bar, an undeclared window
// going, a window asked for inside a window function, and a modal window turning outside clicks into
// Ignore for everything behind it.
TEST(IMGUIDispatch, WindowsFocusDragCloseAndModal)
{
    if (GetIIMGUI() == nullptr)
        GetModuleCallbacks(kModuleIMGUI).setup();
    ASSERT_NE(nullptr, GetGUIManagerPtr());
    ASSERT_EQ("made", RenderingCheck("GUIWindowSetup"));
    GUIEventManager& queue = GetGUIEventManager();
    queue.Clear();
    auto input = [&](std::initializer_list<InputEvent> events) {
        for (const InputEvent& e : events)
            queue.QueueEvent(e);
        GUIManager::ProcessInputEvents();
        queue.Clear();
    };

    // Made in the first layout pass, 1 in front of 2; the component first, then the windows from the
    // back to the front.
    GUIManager::RepaintDisplay(0);
    EXPECT_EQ("comp:Repaint w2:Repaint w1:Repaint | 10 10 50 50 100 100 nested []", RenderingCheck("GUIWindowLog"));

    // A press only window 2 covers: it goes to window 2 in its own coordinates and fronts it; the
    // release goes to the window under the mouse, now 2; the repaint draws 1 behind 2.
    input({Press(InputEvent::kMouseDown, 140, 140), Press(InputEvent::kMouseUp, 140, 140)});
    GUIManager::RepaintDisplay(0);
    EXPECT_EQ("w2:MouseDown at 90,90 comp:MouseDown w2:MouseUp comp:MouseUp comp:Repaint w1:Repaint w2:Repaint | 10 10 50 50 100 100 nested []",
              RenderingCheck("GUIWindowLog"));

    // Where both overlap the front window (2) gets the press: on its title bar it starts a drag (the
    // event is used, so the component sees it used); the drag moves the window by the mouse's motion
    // and keeps its size; the release ends the drag.
    input({Press(InputEvent::kMouseDown, 60, 55), Press(InputEvent::kMouseDrag, 80, 85), Press(InputEvent::kMouseUp, 80, 85)});
    EXPECT_EQ("w2:MouseDown at 10,5 comp:Used w2:MouseDrag comp:Used w2:MouseUp comp:Used | 10 10 70 80 100 100 nested []",
              RenderingCheck("GUIWindowLog"));
    EXPECT_EQ(0, GetGUIState(0).m_Shared->hotControl);
    const GUIManager::DisplaySlot& slot = GetGUIManagerPtr()->GetDisplaySlot(0);
    ASSERT_NE(nullptr, slot.windows);
    EXPECT_EQ(2, slot.windows->focusedWindow);

    // Window 1 is no longer declared: the next layout pass forgets it.
    ASSERT_EQ("ok", RenderingCheck("GUIWindowDrop"));
    GUIManager::RepaintDisplay(0);
    EXPECT_EQ("comp:Repaint w2:Repaint | 10 10 70 80 100 100 nested []", RenderingCheck("GUIWindowLog"));
    ASSERT_EQ(1u, slot.windows->windows.size());
    EXPECT_EQ(2, slot.windows->windows[0]->id);

    // A window inside a window function: the zero rectangle (and an error).
    ASSERT_EQ("ok", RenderingCheck("GUIWindowNested"));
    GUIManager::RepaintDisplay(0);
    EXPECT_EQ("comp:Repaint w2:Repaint | 10 10 70 80 100 100 nested [0 0 0 0]", RenderingCheck("GUIWindowLog"));

    // The modal window appears in a layout pass; from the next event on it takes every event first: a
    // press outside it (outside its clip, so the window function sees Ignore too) reaches the component
    // as Ignore and focuses the modal window, a key goes to it and then on; it draws last.
    ASSERT_EQ("ok", RenderingCheck("GUIWindowModal"));
    GUIManager::RepaintDisplay(0);
    EXPECT_EQ("comp:Repaint w2:Repaint | 10 10 70 80 100 100 nested [0 0 0 0]", RenderingCheck("GUIWindowLog"));
    InputEvent key;
    InputEvent::InitEmpty(key, 0);
    key.type = InputEvent::kKeyDown;
    key.keyCode = 97;
    input({Press(InputEvent::kMouseDown, 100, 100), key});
    GUIManager::RepaintDisplay(0);
    EXPECT_EQ("w3:Ignore comp:Ignore w3:KeyDown comp:KeyDown comp:Repaint w2:Repaint w3:Repaint | 10 10 70 80 100 100 "
              "nested [0 0 0 0]",
              RenderingCheck("GUIWindowLog"));
    EXPECT_EQ(3, slot.windows->focusedWindow);

    ASSERT_EQ("gone", RenderingCheck("GUIWindowTeardown"));
    // The next layout pass has no component, so the windows stay until the module stops; their
    // managed handles were let go after every event.
    EXPECT_EQ(0u, GetGUIManagerPtr()->GetScriptCount());
    EXPECT_EQ(0u, slot.windows->windows[0]->function);
}

// A component whose OnGUI carries GUITarget(1, 2) gets the repaints of displays 1 and 2 only.
TEST(IMGUIDispatch, GUITargetPicksTheDisplays)
{
    if (GetIIMGUI() == nullptr)
        GetModuleCallbacks(kModuleIMGUI).setup();
    ASSERT_EQ("made", RenderingCheck("GUITargetSetup"));
    for (int d = 0; d < 4; ++d)
        GUIManager::RepaintDisplay(d);
    EXPECT_EQ("1:Repaint 2:Repaint ", RenderingCheck("GUITargetLog"));
    ASSERT_EQ("gone", RenderingCheck("GUITargetTeardown"));
}

namespace
{
MonoObject* CallGUIChecks(const char* method)
{
    MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName("BindingChecks", "", "BindingTestScripts.dll");
    ScriptingInvocation invocation(scripting_class_get_method_from_name(klass, method, 0));
    MonoObject* exception = nullptr;
    MonoObject* result = invocation.Invoke(&exception);
    EXPECT_EQ(nullptr, exception) << method;
    return result;
}

std::string DescribeHolder(MonoObject* holder)
{
    ScriptingInvocation invocation(holder, "Summary");
    return scripting_cpp_string_for(reinterpret_cast<MonoString*>(invocation.Invoke())).c_str();
}
}  // namespace

// GUIStyle script fields (one, an array, a list) stream out and back into a fresh component with
// every value, the texture reference included, and the field after them in place; a type tree
// describes them by the native style's own nodes.
TEST(IMGUIScriptFields, GUIStyleFieldsRoundTripAndDescribeThemselves)
{
    if (GetIIMGUI() == nullptr)
        GetModuleCallbacks(kModuleIMGUI).setup();
    MonoObject* made = CallGUIChecks("GUIStyleHolderMake");
    MonoObject* fresh = CallGUIChecks("GUIStyleHolderFresh");
    ASSERT_NE(nullptr, made);
    ASSERT_NE(nullptr, fresh);
    const std::string expected = "style [one 13 MiddleRight True 1/2/3/4 0.25,0.5 33.5 hover texture] styles [two 14 MiddleRight True "
                                 "1/2/3/4 0.25,0.5 33.5 none][three 15 MiddleRight True 1/2/3/4 0.25,0.5 33.5 none] list [four 16 "
                                 "MiddleRight True 1/2/3/4 0.25,0.5 33.5 none] after 77";
    EXPECT_EQ(expected, DescribeHolder(made));
    EXPECT_EQ("style [null] styles  list  after 0", DescribeHolder(fresh));

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryStreamWriter provider(bytes);
        StreamedBinaryWrite<false> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
        RunScriptFieldCommands(writer, made, mono_object_get_class(made), nullptr);
        EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    }
    EXPECT_GT(bytes.size(), 4u * (16 * 8));
    {
        MemoryStreamReader provider(bytes);
        StreamedBinaryRead<false> reader;
        reader.Init(0).BeginRead(&provider, 0, bytes.size());
        RunScriptFieldCommands(reader, fresh, mono_object_get_class(fresh), nullptr);
        EXPECT_FALSE(reader.GetCachedReader().HasFailed());
        reader.GetCachedReader().EndRead();
    }
    EXPECT_EQ(expected, DescribeHolder(fresh));

    // Cut short: the reader fails instead of reading past the data.
    {
        dynamic_array<uint8_t> half(kMemTempAlloc);
        half.assign(bytes.begin(), bytes.begin() + bytes.size() / 2);
        MemoryStreamReader provider(half);
        StreamedBinaryRead<false> reader;
        reader.Init(0).BeginRead(&provider, 0, half.size());
        RunScriptFieldCommands(reader, fresh, mono_object_get_class(fresh), nullptr);
        EXPECT_TRUE(reader.GetCachedReader().HasFailed());
        reader.GetCachedReader().EndRead();
    }

    TypeTree tree(kMemTempAlloc);
    ProxyTransfer proxy(tree, 0, nullptr, 0);
    proxy.BeginTransfer("Base", "MonoBehaviour", nullptr, kNoTransferFlags);
    RunScriptFieldCommands(proxy, made, mono_object_get_class(made), nullptr);
    proxy.EndTransfer();
    EXPECT_STREQ("GUIStyle", tree.Root().FindChildByPath("style").Type());
    EXPECT_STREQ("GUIStyleState", tree.Root().FindChildByPath("style.m_Hover").Type());
    EXPECT_STREQ("PPtr<Texture2D>", tree.Root().FindChildByPath("style.m_Hover.m_Background").Type());
    EXPECT_STREQ("GUIStyle", tree.Root().FindChildByPath("styles.Array.data").Type());
    EXPECT_STREQ("GUIStyle", tree.Root().FindChildByPath("styleList.Array.data").Type());
    EXPECT_STREQ("int", tree.Root().FindChildByPath("after").Type());

    EXPECT_EQ("gone", RenderingCheck("GUIStyleHolderTeardown"));
}
