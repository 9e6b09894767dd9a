// The immediate-mode GUI bindings (Event, GUIStyle, GUIStyleState, GUIUtility) called from C# in
// the hosted runtime, and the GUI manager's dispatch of queued input events and repaints through
// OnGUI components made by C# (the environment of BindingHostedTests.cpp loads the assemblies and
// registers the bindings, the IMGUI module's among them).

#include "Foundation/Utilities/UserAuthorization.h"
#include "IMGUI/GUIManager.h"
#include "IMGUI/GUIState.h"
#include "IMGUI/GUIWindows.h"
#include "Input/GUIEventManager.h"
#include "Mono/MonoFunctions.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingStrings.h"
#include "ScriptSerialization/JSON/JSONScriptFields.h"
#include "ScriptSerialization/SafeBinaryReadScriptFields.h"
#include "ScriptSerialization/StreamedScriptFieldRoutines.h"
#include "ScriptSerialization/TypeTreeScriptFieldRoutines.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Modules/ModuleManager.h"
#include "RenderingBindingChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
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

extern "C" MonoString* GUI_Internal_GetTooltip();
extern "C" MonoString* GUI_Internal_GetMouseTooltip();
extern "C" void GUI_Internal_SetTooltip(MonoString* value);

// The tooltip: the hover one first, else the keyboard one, else null; setting it sets both.
TEST(IMGUIBindings, TooltipsPreferTheHoveredControl)
{
    auto text = [](MonoString* s) { return s != nullptr ? std::string(scripting_cpp_string_for(s).c_str()) : std::string("null"); };
    OnGUIState& s = GetCurrentGUIState().m_OnGUI;
    const OnGUIState saved = s;
    s.hasHoverTooltip = s.hasKeyboardTooltip = false;
    EXPECT_EQ("null", text(GUI_Internal_GetTooltip()));
    GetCurrentGUIState().SetKeyboardTooltip(u"keys");
    EXPECT_EQ("keys", text(GUI_Internal_GetTooltip()));
    EXPECT_EQ("null", text(GUI_Internal_GetMouseTooltip()));
    GetCurrentGUIState().SetHoverTooltip(u"mouse");
    EXPECT_EQ("mouse", text(GUI_Internal_GetTooltip()));
    GUI_Internal_SetTooltip(scripting_string_new("both"));
    EXPECT_EQ("both", text(GUI_Internal_GetMouseTooltip()));
    s.hasHoverTooltip = false;
    EXPECT_EQ("both", text(GUI_Internal_GetTooltip())) << "the keyboard tooltip was set too";
    s = saved;
}

// Sizes: the image plus padding by image position, fixed sizes winning; without the text module
// nothing is measured by the min-max width and an empty content's line height is 0; under limits the
// image keeps its aspect ratio.
TEST(IMGUIBindings, StylesSizeImageContents)
{
    const std::vector<std::string> lines = RenderingLines(RenderingCheck("GUISizing"));
    const std::vector<std::string> expected = {
        "left 45 89 89",   // 40 + 2 + 3, 80 + 4 + 5; the height at any width the same
        "above 45 89",
        "fixed 30 89",     // the fixed width replaces width and padding
        "both 12 12",      // both fixed: the fixed size as it is
        "empty 4 minmax 0 0",
        // Limits (20, 0), (0, 40), (30, 20), (16, 60), (100, 100) on the 40 x 80 image, plus padding 5 x 9.
        "limits left 25x49 25x49 15x29 21x41 45x89",
        "limits above 25x49 25x49 15x29 21x41 45x89",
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

namespace
{
InputEvent Key(int keyCode, uint16_t character, int modifiers = 0)
{
    InputEvent e;
    InputEvent::InitEmpty(e, 0);
    e.type = InputEvent::kKeyDown;
    e.keyCode = int16_t(keyCode);
    e.character = character;
    e.modifiers = modifiers;
    return e;
}
}  // namespace

// Text fields driven by queued events: a press focuses the first field (its cursor where the press
// is: 0 without a text module); typed characters go in at the cursor up to the field's limit; the
// arrows, Home, End, Backspace and Delete move and remove; shift extends the selection, typing
// replaces it; copy and paste go through the clipboard; Return adds nothing to a one-line field; a
// press on the second field takes the keys there. Used key events leave the queue.
TEST(IMGUIDispatch, TextFieldsEditWithKeys)
{
    if (GetIIMGUI() == nullptr)
        GetModuleCallbacks(kModuleIMGUI).setup();
    ASSERT_EQ("made", RenderingCheck("GUITextFieldSetup"));
    GUIEventManager& queue = GetGUIEventManager();
    queue.Clear();
    auto input = [&](std::initializer_list<InputEvent> events) {
        for (const InputEvent& e : events)
            queue.QueueEvent(e);
        GUIManager::ProcessInputEvents();
        const int left = queue.GetEventCount();
        queue.Clear();
        return left;
    };
    enum { kBackspace = 8, kReturn = 13, kDelete = 127, kRight = 275, kLeft = 276, kHome = 278, kEnd = 279, kKeyC = 99, kKeyV = 118 };
    const int kShift = InputEvent::kShift, kControl = 2;
    GUIManager::RepaintDisplay(0);
    // Keys before any field has focus go nowhere.
    EXPECT_EQ(1, input({Key(0, 'q')}));
    EXPECT_EQ(0, input({Press(InputEvent::kMouseDown, 20, 15), Press(InputEvent::kMouseUp, 20, 15)}));
    EXPECT_EQ(0, input({Key(0, 'c'), Key(kEnd, 0), Key(0, 'd'), Key(kLeft, 0), Key(kBackspace, 0), Key(kHome, 0), Key(kDelete, 0)}));
    EXPECT_EQ("[cab 1 1][cabd 4 4][cad 2 2][ad 0 0] | ad | x | ", RenderingCheck("GUITextFieldLog"));
    // The limit of 6: after "ad" four more fit; the fifth key is taken but adds nothing.
    EXPECT_EQ(0, input({Key(kEnd, 0), Key(0, 'x'), Key(0, 'y'), Key(0, 'z'), Key(0, 'w'), Key(0, 'v')}));
    EXPECT_EQ("[adx 3 3][adxy 4 4][adxyz 5 5][adxyzw 6 6] | adxyzw | x | ", RenderingCheck("GUITextFieldLog"));
    // Shift+Left twice selects "zw"; copy; typing replaces it; Return is not the field's.
    EXPECT_EQ(1, input({Key(kLeft, 0, kShift), Key(kLeft, 0, kShift), Key(kKeyC, 0, kControl), Key(0, 'Q'), Key(kReturn, '\r')}));
    EXPECT_EQ("[adxyQ 5 5] | adxyQ | x | zw", RenderingCheck("GUITextFieldLog"));
    // Home, paste: "zw" would pass the limit, so only "z" goes in.
    EXPECT_EQ(0, input({Key(kHome, 0), Key(kKeyV, 0, kControl), Key(kRight, 0)}));
    EXPECT_EQ("[zadxyQ 1 1] | zadxyQ | x | zw", RenderingCheck("GUITextFieldLog"));
    // The second field takes the keys after a press on it; the first keeps its text.
    EXPECT_EQ(0, input({Press(InputEvent::kMouseDown, 20, 45), Press(InputEvent::kMouseUp, 20, 45), Key(kEnd, 0), Key(0, '!')}));
    EXPECT_EQ(" | zadxyQ | x! | zw", RenderingCheck("GUITextFieldLog"));
    GUIManager::RepaintDisplay(0);
    ASSERT_EQ("gone", RenderingCheck("GUITextFieldTeardown"));
}

// The layout places an area's controls (without a text module the buttons measure their padding
// only): fixed widths kept, the flexible space taking the rest of the row, the row as high as its
// highest control, a fixed-height label under it, a space, and a label whose margin of 4 sets its gap
// and indent; a window's function lays out apart, inside the window style's padding. Two repaints
// give the same places (later events walk the layout pass's entries).
TEST(IMGUIDispatch, TheLayoutPlacesControlsInAnArea)
{
    if (GetIIMGUI() == nullptr)
        GetModuleCallbacks(kModuleIMGUI).setup();
    ASSERT_EQ("made", RenderingCheck("GUILayoutSetup"));
    // The window (100 x 80, padding 4) lays out apart from the component: its button inside the padding.
    const std::string expected = "a 0 0 50 6 | flex 50 0 120 6 | b 170 0 30 6 | row 0 0 200 6 | c 0 6 200 20 | d 4 40 40 15 | win 4 4 92 10 | ";
    GUIManager::RepaintDisplay(0);
    EXPECT_EQ(expected, RenderingCheck("GUILayoutLog"));
    GUIManager::RepaintDisplay(0);
    EXPECT_EQ(expected, RenderingCheck("GUILayoutLog"));
    ASSERT_EQ("gone", RenderingCheck("GUILayoutTeardown"));
}

// While a request is pending and its dialog game object carries the dialog script, the dialog alone
// gets the GUI's events (centred on the screen); its Allow button grants the request; once the
// request is answered and the dialog is gone the other components run again.
TEST(IMGUIDispatch, TheAuthorizationDialogAloneRunsAndAnswers)
{
    if (GetIIMGUI() == nullptr)
        GetModuleCallbacks(kModuleIMGUI).setup();
    const std::string made = RenderingCheck("GUIDialogSetup");
    ASSERT_FALSE(made.empty());
    UserAuthorizationState& state = GetUserAuthorizationState();
    ASSERT_EQ(0u, state.pendingMode);
    UserAuthorizationOperation* request = RequestUserAuthorization(4);
    ASSERT_NE(nullptr, request);
    EXPECT_FALSE(request->IsDone());
    state.dialogInstanceID = std::stoi(made);

    GUIManager::RepaintDisplay(0);
    const std::string shown = RenderingCheck("GUIDialogLog");
    // Centred on the screen (not on the GUI's clip, which is unbounded outside any group).
    float wx = 0, wy = 0, ww = 0, wh = 0, ax = 0, ay = 0, sw = 0, sh = 0;
    ASSERT_EQ(8, std::sscanf(shown.c_str(), "| window %f %f %f %f allow %f %f screen %f %f", &wx, &wy, &ww, &wh, &ax, &ay, &sw, &sh)) << shown;
    EXPECT_EQ(std::floor((sw - ww) / 2), wx);
    EXPECT_EQ(std::floor((sh - wh) / 2), wy);
    EXPECT_GT(ww, 0.0f);

    GUIEventManager& queue = GetGUIEventManager();
    queue.Clear();
    queue.QueueEvent(Press(InputEvent::kMouseDown, ax, ay));
    queue.QueueEvent(Press(InputEvent::kMouseUp, ax, ay));
    GUIManager::ProcessInputEvents();
    EXPECT_EQ(0, queue.GetEventCount()) << "the dialog's button used both";
    queue.Clear();
    EXPECT_TRUE(request->IsDone());
    EXPECT_TRUE(HasUserAuthorization(4));
    EXPECT_EQ(0u, GetUserAuthorizationRequestMode());
    EXPECT_EQ(0u, RenderingCheck("GUIDialogLog").find("| window")) << "the bystander saw none of it";

    // Answered: the next update forgets the dialog and the bystander gets the repaint.
    EXPECT_EQ(nullptr, UpdateUserAuthorizationDialog());
    EXPECT_EQ(0, state.dialogInstanceID);
    GUIManager::RepaintDisplay(0);
    EXPECT_EQ(0u, RenderingCheck("GUIDialogLog").find("bystander:Repaint | window")) << "the bystander runs again";

    request->Release();
    ASSERT_EQ("gone", RenderingCheck("GUIDialogTeardown"));
    state = UserAuthorizationState();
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

    // The tolerant reader takes the same bytes by the type tree's names.
    MonoObject* safe = CallGUIChecks("GUIStyleHolderFresh");
    {
        MemoryStreamReader provider(bytes);
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, bytes.size());
        MonoClass* klass = mono_object_get_class(safe);
        reader.BeginTransfer("Base", "MonoBehaviour", nullptr, true);
        RunScriptFieldCommandsWith(GetSafeBinaryReadScriptFieldRoutines(), &reader, safe, klass, nullptr);
        reader.EndTransfer();
        EXPECT_FALSE(reader.GetCachedReader().HasFailed());
        reader.GetCachedReader().EndRead();
    }
    EXPECT_EQ(expected, DescribeHolder(safe));

    EXPECT_EQ("gone", RenderingCheck("GUIStyleHolderTeardown"));
}

// GUIStyle script fields as JSON: every member of the style in its stored order (the font and the
// backgrounds as {"instanceID": id}, the clip offset left out), back into a fresh component equal; a
// text naming only some members gives the defaults for the rest, and a null field is written as the
// default style and stays null.
TEST(IMGUIScriptFields, GUIStyleFieldsAsJSON)
{
    if (GetIIMGUI() == nullptr)
        GetModuleCallbacks(kModuleIMGUI).setup();
    MonoObject* made = CallGUIChecks("GUIStyleHolderMake");
    MonoObject* fresh = CallGUIChecks("GUIStyleHolderFresh");
    ASSERT_NE(nullptr, made);
    ASSERT_NE(nullptr, fresh);
    const std::string expected = DescribeHolder(made);

    QorvaStr text;
    JsonToStringForObject(made, text, false);
    const std::string json(text.c_str(), text.size());
    const std::string state = "{\"m_Background\":{\"instanceID\":0},\"m_TextColor\":{\"r\":0.0,\"g\":0.0,\"b\":0.0,\"a\":1.0}}";
    const std::string two = "{\"m_Name\":\"two\",\"m_Normal\":{\"m_Background\":{\"instanceID\":0},\"m_TextColor\":{\"r\":0.25,"
                            "\"g\":0.0,\"b\":0.0,\"a\":0.5}},\"m_Hover\":" + state + ",\"m_Active\":" + state +
                            ",\"m_Focused\":" + state + ",\"m_OnNormal\":" + state + ",\"m_OnHover\":" + state +
                            ",\"m_OnActive\":" + state + ",\"m_OnFocused\":" + state +
                            ",\"m_Border\":{\"m_Left\":0,\"m_Right\":0,\"m_Top\":0,\"m_Bottom\":0},\"m_Margin\":{\"m_Left\":0,"
                            "\"m_Right\":0,\"m_Top\":0,\"m_Bottom\":0},\"m_Padding\":{\"m_Left\":1,\"m_Right\":2,\"m_Top\":3,"
                            "\"m_Bottom\":4},\"m_Overflow\":{\"m_Left\":0,\"m_Right\":0,\"m_Top\":0,\"m_Bottom\":0},\"m_Font\":"
                            "{\"instanceID\":0},\"m_FontSize\":14,\"m_FontStyle\":0,\"m_Alignment\":5,\"m_WordWrap\":true,"
                            "\"m_RichText\":true,\"m_TextClipping\":0,\"m_ImagePosition\":0,\"m_ContentOffset\":{\"x\":0.0,\"y\":0.0},"
                            "\"m_FixedWidth\":33.5,\"m_FixedHeight\":0.0,\"m_StretchWidth\":true,\"m_StretchHeight\":false}";
    EXPECT_NE(std::string::npos, json.find("\"styles\":[" + two + ",")) << json;
    EXPECT_NE(std::string::npos, json.find("\"m_Hover\":{\"m_Background\":{\"instanceID\":")) << json;
    EXPECT_EQ(std::string::npos, json.find("ClipOffset")) << json;
    EXPECT_NE(std::string::npos, json.find(",\"after\":77}")) << json;

    std::vector<char> copy(json.begin(), json.end());
    copy.push_back(0);
    QorvaStr error;
    ASSERT_TRUE(JsonToExistingObject(copy.data(), fresh, error)) << error.c_str();
    EXPECT_EQ(expected, DescribeHolder(fresh));

    // Only some members: the rest are the default style's, not what the field held before.
    char partial[] = "{\"style\":{\"m_FontSize\":20,\"m_Padding\":{\"m_Left\":7}},\"after\":5}";
    ASSERT_TRUE(JsonToExistingObject(partial, fresh, error)) << error.c_str();
    EXPECT_EQ(0u, DescribeHolder(fresh).find("style [ 20 UpperLeft False 7/0/0/0 0,1 0 none] styles [two")) << DescribeHolder(fresh);

    // A null field is written as the default style and stays null.
    MonoObject* empty = CallGUIChecks("GUIStyleHolderFresh");
    QorvaStr emptyText;
    JsonToStringForObject(empty, emptyText, false);
    EXPECT_EQ(0u, std::string(emptyText.c_str()).find("{\"style\":{\"m_Name\":\"\",\"m_Normal\":")) << emptyText.c_str();
    EXPECT_NE(std::string::npos, std::string(emptyText.c_str()).find("\"styles\":[],\"styleList\":[],\"after\":0}")) << emptyText.c_str();
    EXPECT_EQ("style [null] styles  list  after 0", DescribeHolder(empty));

    EXPECT_EQ("gone", RenderingCheck("GUIStyleHolderTeardown"));
}
