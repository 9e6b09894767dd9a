// The input page of the screen selector: rows, rebinding through the capture prompt (driven by a
// dialog hook that sends the prompt the keys a user presses), saved rebindings read back.
#include "WindowsPlayer/Connections/InputConfigPage.h"

#include "Input/InputManager.h"
#include "Input/KeyCodes.h"
#include "Input/RawInputBackend.h"
#include "WindowsPlayer/PlayerPrefs.h"
#include "WindowsPlayer/ScreenSelector.h"
#include "WindowsPlayer/Tests/StandInGameManagers.h"
#include "WindowsPlayer/Tests/PlayerTestSupport.h"

#include "Platform/Windows/WinUser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace
{
// Runs inside the dialog hook while the prompt is being created. Scripts post their messages
// instead of sending them, so that these wait in the queue until the prompt's own message loop
// reads them.
std::function<void(HWND)> gPromptScript;
std::string gPromptText;
int gPolls = 0;
std::function<void(InputManager&, int)> gJoystickScript;

void OnDialog(HWND dialog, int templateId)
{
    // The hook is called for the selector and page dialogs of SetUp too; only the capture prompt
    // is recorded and scripted.
    if (templateId != kInputPromptDialog)
        return;
    WCHAR text[256];
    GetWindowTextW(GetDlgItem(dialog, kInputPromptText), text, 256);
    gPromptText.clear();
    // Narrowing each character is enough because the prompt texts compared here are plain ASCII.
    for (WCHAR* p = text; *p; ++p)
        gPromptText += static_cast<char>(*p);
    if (gPromptScript)
        gPromptScript(dialog);
}

// The platform back end with scripted joysticks: every device read is one poll.
class ScriptedJoystickBackend : public RawInputBackend
{
public:
    bool ReadDevices() override
    {
        // Counted before the script runs, so the first read after SetUp's reset is poll 1. The
        // manager is checked because devices can be read while none is in its slot.
        ++gPolls;
        if (gJoystickScript && GetInputManagerPtr() != nullptr)
            gJoystickScript(GetInputManager(), gPolls);
        return RawInputBackend::ReadDevices();
    }
};

// Sets the binding fields explicitly, so that no default of InputAxis reaches the expected rows.
// An axis whose negative buttons are both 0, such as Fire1, takes one row, while Horizontal takes
// two.
InputAxis Axis(const char* name, int type, int positive, int negative = 0)
{
    InputAxis axis(name);
    axis.type = type;
    axis.positiveButton = positive;
    axis.negativeButton = negative;
    axis.altPositiveButton = 0;
    axis.altNegativeButton = 0;
    axis.joyNum = 0;
    axis.axis = 0;
    return axis;
}

struct InputPageTest : ::testing::Test
{
    InputManager* input = nullptr;
    std::string folder;
    HWND owner = nullptr;
    HWND page = nullptr;
    HWND list = nullptr;

    // Answers FALSE to every message, which leaves it to the default dialog handling. The tests
    // call the page's functions themselves.
    static INT_PTR NoProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

    void SetUp() override
    {
        ResetPlayerForTest();
        char pattern[] = "/tmp/qorva-input-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // Set before the managers are made, so that preferences start out empty for each test.
        // Several tests check that a key was not saved, which a leftover file would spoil.
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        CreateStandInGameManagers();
        GetPlayerSettingsPtr()->companyName = "Acme";
        GetPlayerSettingsPtr()->productName = "Rocket";
        input = NewObject<InputManager>();
        input->Reset();
        SetManagerInContext(kInputManager, input);
        InputAxis horizontal = Axis("Horizontal", InputAxis::kKeyOrMouseButton, 'd', 'a');
        horizontal.altPositiveButton = 275;
        horizontal.altNegativeButton = 276;
        InputAxis mouse = Axis("Mouse X", InputAxis::kMouseMovement, 0);
        InputAxis fire = Axis("Fire1", InputAxis::kKeyOrMouseButton, 306);
        fire.altPositiveButton = 323;
        InputAxis stick = Axis("Stick", InputAxis::kJoystickAxis, 0);
        stick.joyNum = 0;
        stick.axis = 1;
        // Axis indices and list rows differ: axis 0 fills rows 0 and 1, axis 1 is the unlisted
        // mouse movement, and axes 2 and 3 fill rows 2 and 3.
        input->GetAxes() = {horizontal, mouse, fire, stick};
        RegisterScreenSelectorResources();
        SetDialogCreatedHook(OnDialog);
        gPromptScript = nullptr;
        gJoystickScript = nullptr;
        gPolls = 0;
        // The page lives in a visible top-level dialog, as in the selector.
        owner = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kScreenSelectorDialog), nullptr, NoProc, 0);
        ASSERT_NE(owner, nullptr);
        ShowWindow(owner, SW_SHOW);
        page = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kInputPageDialog), owner, NoProc, 0);
        ASSERT_NE(page, nullptr);
        ShowWindow(page, SW_SHOW);
        list = GetDlgItem(page, kInputListControl);
        InitializeInputWith(new ScriptedJoystickBackend(), owner);
        ASSERT_TRUE(IsInputInitialized());
        // Comes last because it reads the axes from the manager and writes them into the list
        // control.
        FillInputList(list);
    }

    void TearDown() override
    {
        // Destroying the owner takes the page and its list along. The check covers a SetUp that
        // stopped before the owner was made, since TearDown runs even then.
        if (IsWindow(owner))
            DestroyWindow(owner);
        SetDialogCreatedHook(nullptr);
        // Input stops before its manager is destroyed, because the scripted back end writes
        // joystick positions into that manager.
        ShutdownInput();
        SetManagerInContext(kInputManager, nullptr);
        DestroySingleObject(input);
        ResetPlayerForTest();
        MSG m;
        // Throws away messages still queued on this thread, so that none of them reaches a window
        // of the next test.
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        {
        }
        std::string command = "rm -rf '" + folder + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    // Column 0 holds the label, column 1 the primary binding and column 2 the secondary one.
    std::string Cell(int row, int column) { return PlatformGetListViewText(list, row, column); }
};

TEST_F(InputPageTest, RowsLabelsAndCells)
{
    ASSERT_EQ(CountInputRows(), 4);  // Horizontal (+), Horizontal (-), Fire1, Stick; mouse movement is not listed
    ASSERT_EQ(PlatformGetListViewRowCount(list), 4);
    EXPECT_EQ(PlatformGetListViewColumnCount(list), 3);
    const char* expected[4][3] = {
        {"Horizontal (+)", "d", "right"},
        {"Horizontal (-)", "a", "left"},
        {"Fire1", "left ctrl", "Left Mouse"},
        {"Stick", "Joystick 0 axis 1", ""},
    };
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(Cell(row, column), expected[row][column]) << row << "," << column;
    // Descriptive names replace the signs.
    InputAxis* axis = nullptr;
    bool negative = false;
    // Row 1 is the negative half of Horizontal. The row yields the axis itself, not a copy, so the
    // names set below change the manager's axis.
    ASSERT_TRUE(GetInputRowAxis(1, axis, negative));
    axis->descriptiveName = "Right";
    axis->descriptiveNegativeName = "Left";
    EXPECT_EQ(axis->GetDescriptiveName(false), "Right");
    EXPECT_EQ(axis->GetDescriptiveName(true), "Left");
}

TEST_F(InputPageTest, RebindingTheNegativeSecondaryCellRewritesAllFourKeyPreferences)
{
    gPromptScript = [](HWND prompt) { PostMessageW(prompt, WM_KEYDOWN, 'J', 0); };
    // The page's procedure is NoProc, so the double click starts no capture by itself and the edit
    // is called directly afterwards.
    EXPECT_TRUE(PlatformUserDoubleClickListItem(list, 1, 2));
    EditInputBinding(page, list, 1, true);
    EXPECT_EQ(gPromptText, "Press a button or key for:\r\nHorizontal (-)");
    const InputAxis& axis = input->GetAxes()[0];
    // Row 1 selects the negative half and the last argument the secondary button, so only
    // altNegativeButton changes. The virtual key 'J' is stored as the lower-case code 'j'.
    EXPECT_EQ(axis.altNegativeButton, 'j');
    EXPECT_EQ(axis.negativeButton, 'a');
    EXPECT_EQ(Cell(1, 2), "j");
    // The three untouched bindings are saved along with the changed one.
    EXPECT_EQ(PlayerPrefs::GetString("__Input Key PosHorizontal"), "d");
    EXPECT_EQ(PlayerPrefs::GetString("__Input Key NegHorizontal"), "a");
    EXPECT_EQ(PlayerPrefs::GetString("__Input Key Alt PosHorizontal"), "right");
    EXPECT_EQ(PlayerPrefs::GetString("__Input Key Alt NegHorizontal"), "j");
    EXPECT_TRUE(IsWindowEnabled(page)) << "the page is enabled again after the capture";
}

// On a key row Escape is a key like any other and is bound as code 27; on a joystick row it
// cancels, as a later test shows.
TEST_F(InputPageTest, EscapeAndMouseButtonsBecomeBindings)
{
    struct Case { UINT message; WPARAM key; int code; const char* cell; };
    const Case cases[] = {
        {WM_KEYDOWN, VK_ESCAPE, 27, "escape"},
        {WM_RBUTTONDOWN, 0, 324, "Right Mouse"},
    };
    for (const Case& c : cases)
    {
        gPromptScript = [c](HWND prompt) { PostMessageW(prompt, c.message, c.key, 0); };
        EditInputBinding(page, list, 2, false);
        EXPECT_EQ(input->GetAxes()[2].positiveButton, c.code);
        EXPECT_EQ(Cell(2, 1), c.cell);
        // Stored under the engine's name, not the display name.
        EXPECT_EQ(PlayerPrefs::GetString("__Input Key PosFire1"), KeyToString(c.code));
    }
}

TEST_F(InputPageTest, JoystickCaptureIgnoresDriftAndBindsTheAxisThatMoved)
{
    gJoystickScript = [](InputManager& manager, int poll) {
        // Every axis drifts by 0.2; on the fifth poll joystick 2 moves its axis 3 fully.
        for (int j = 1; j < InputManager::kJoystickRows; ++j)
            for (int a = 0; a < InputManager::kJoystickAxes; ++a)
                manager.SetJoystickPosition(j, a, poll > 1 ? 0.2f : 0.0f);
        // The drift of 0.2 stays below the threshold, which lies between 0.3 and 0.5 by the cases
        // of FindMovedJoystickAxis. A full move to 1.0 passes it, so the capture ends with
        // joystick 2, axis 3.
        if (poll >= 5)
            manager.SetJoystickPosition(2, 3, 1.0f);
    };
    EditInputBinding(page, list, 3, false);
    EXPECT_EQ(gPromptText, "Move the joystick axis for:\r\nStick or press escape");
    const InputAxis& stick = input->GetAxes()[3];
    EXPECT_EQ(stick.joyNum, 2);
    EXPECT_EQ(stick.axis, 3);
    EXPECT_EQ(Cell(3, 1), "Joystick 2 axis 3");
    EXPECT_EQ(PlayerPrefs::GetString("__Input Joystick Number Stick"), "2");
    EXPECT_EQ(PlayerPrefs::GetString("__Input Joystick Axis Stick"), "3");
}

TEST_F(InputPageTest, EscapeCancelsAJoystickCaptureAndTheSecondaryCellOfAnAxisRowDoesNothing)
{
    gPromptScript = [](HWND prompt) { PostMessageW(prompt, WM_KEYDOWN, VK_ESCAPE, 0); };
    EditInputBinding(page, list, 3, false);
    // Joystick 0 and axis 1 are the values from SetUp, so a cancelled capture neither changes the
    // axis nor saves a preference.
    EXPECT_EQ(input->GetAxes()[3].joyNum, 0);
    EXPECT_EQ(input->GetAxes()[3].axis, 1);
    EXPECT_FALSE(PlayerPrefs::HasKey("__Input Joystick Axis Stick"));

    // Cleared first, so that an empty text afterwards proves that no prompt was created.
    gPromptText.clear();
    EditInputBinding(page, list, 3, true);
    EXPECT_EQ(gPromptText, "") << "no prompt for the secondary cell of a joystick row";
}

TEST_F(InputPageTest, APromptThatCannotBeMadeChangesNothing)
{
    // A template whose control class does not exist: the prompt cannot be made.
    static const DialogItemResource kBroken[] = {{kInputPromptText, "NoSuchClass", WS_VISIBLE, "", 0, 0, 1, 1}};
    // Carries the template number of the real prompt, so that registering it takes that prompt's
    // place. It is static because the registration is given its address.
    static const DialogResource kBrokenPrompt{kInputPromptDialog, WS_POPUP, 0, "", 10, 10, kBroken, 1};
    RegisterDialogResource(&kBrokenPrompt);
    int key = 0, joystick = 0, axis = 0;
    EXPECT_FALSE(CaptureInputBinding(page, 0, key, joystick, axis));
    // The key started as 0, so -1 shows that the capture writes its "nothing captured" value even
    // when it fails.
    EXPECT_EQ(key, -1);
    EXPECT_EQ(input->GetAxes()[0].positiveButton, 'd');
    EXPECT_FALSE(PlayerPrefs::HasKey("__Input Key PosHorizontal"));
    // Puts the real prompt back for the tests that follow.
    RegisterScreenSelectorResources();
}

TEST(FindMovedJoystickAxis, LargestMoveAboveTheThresholdWinsAndTiesKeepTheFirst)
{
    JoystickAxisSnapshot baseline(4, std::vector<float>(4, 0.0f));
    // Each move is joystick, axis and new value against a baseline of zeros. Sizes are compared
    // without sign: -0.9 beats 0.5. Of two moves by 0.8, the one on the lower joystick number is
    // kept.
    struct Case { std::vector<std::tuple<int, int, float>> moves; bool found; int joystick; int axis; };
    const Case cases[] = {
        {{{1, 0, 0.3f}}, false, -1, -1},
        {{{0, 2, 1.0f}}, false, -1, -1},  // row 0 is not a joystick
        {{{1, 1, 0.5f}, {3, 2, -0.9f}}, true, 3, 2},
        {{{2, 0, 0.8f}, {3, 1, 0.8f}}, true, 2, 0},
    };
    for (const Case& c : cases)
    {
        JoystickAxisSnapshot current = baseline;
        for (auto [j, a, v] : c.moves)
            current[static_cast<size_t>(j)][static_cast<size_t>(a)] = v;
        int joystick = -1, axis = -1;
        EXPECT_EQ(FindMovedJoystickAxis(baseline, current, joystick, axis), c.found);
        EXPECT_EQ(joystick, c.joystick);
        EXPECT_EQ(axis, c.axis);
    }
    // Snapshots of different shapes compare only what both have.
    JoystickAxisSnapshot shorter(2, std::vector<float>(1, 0.0f));
    int joystick = -1, axis = -1;
    // Both snapshots have only row 1, axis 0 in common besides the ignored row 0, and it has not
    // moved.
    EXPECT_FALSE(FindMovedJoystickAxis(baseline, shorter, joystick, axis));
}

TEST_F(InputPageTest, SavedBindingsAreReadBackAndNumbersAreCheckedAndClamped)
{
    PlayerPrefs::SetString("__Input Key PosHorizontal", "k");
    PlayerPrefs::SetString("__Input Key NegHorizontal", "no such key");
    PlayerPrefs::SetString("__Input Key Alt PosHorizontal", "");
    PlayerPrefs::SetString("__Input Key Alt NegHorizontal", "mouse 2");
    ApplySavedInputBindings();
    const InputAxis& horizontal = input->GetAxes()[0];
    EXPECT_EQ(horizontal.positiveButton, 'k');
    EXPECT_EQ(horizontal.negativeButton, 'a') << "an unknown name is ignored";
    // An empty name is ignored like an unknown one; StringToKey gives 0 for both, and the old
    // binding stays.
    EXPECT_EQ(horizontal.altPositiveButton, 275);
    // Mouse buttons count up from 323, so "mouse 2" is 325.
    EXPECT_EQ(horizontal.altNegativeButton, 325);

    // A number may have a sign and a fraction, which is cut off: "2.9" gives 2 and "5,5" gives 5.
    // Trailing letters reject the whole text. Results are then held to 0 to 11 for the joystick
    // and 0 to 27 for the axis.
    struct Case { const char* number; const char* axis; int joyNum; int axisIndex; };
    const Case cases[] = {
        {"3", "7", 3, 7},
        {"+4", "-0", 4, 0},
        {"x", "2a", 0, 1},  // not numbers: left alone
        {"99", "28", 11, 27},  // beyond the input manager's tables
        {"-5", "-1", 0, 0},
        {"99999999999", "4294967297", 11, 27},  // does not wrap around through 32 bits
        {"2.9", "5,5", 2, 5},
    };
    for (const Case& c : cases)
    {
        InputAxis& stick = input->GetAxes()[3];
        // Reset for each case, so that a rejected text shows as the untouched pair 0 and 1 and not
        // as the result of the case before.
        stick.joyNum = 0;
        stick.axis = 1;
        PlayerPrefs::SetString("__Input Joystick Number Stick", c.number);
        PlayerPrefs::SetString("__Input Joystick Axis Stick", c.axis);
        ApplySavedInputBindings();
        EXPECT_EQ(stick.joyNum, c.joyNum) << c.number;
        EXPECT_EQ(stick.axis, c.axisIndex) << c.axis;
    }
}

TEST(KeyNames, TableEntriesAndTheirCodes)
{
    // The joystick names run in blocks of 20 buttons: joystick 1 starts at 350, so button 19 of
    // joystick 11 is 350 + 10 * 20 + 19 = 569, the last code with a name.
    struct Case { int code; const char* name; };
    const Case cases[] = {
        {0, ""}, {8, "backspace"}, {27, "escape"}, {34, "\""}, {48, "0"}, {64, "@"}, {92, "\\"}, {97, "a"},
        {127, "delete"}, {160, "world 0"}, {255, "world 95"}, {256, "[0]"}, {271, "enter"}, {273, "up"},
        {282, "f1"}, {296, "f15"}, {297, ""}, {300, "numlock"}, {304, "left shift"}, {322, "undo"},
        {323, "mouse 0"}, {329, "mouse 6"}, {330, "joystick button 0"}, {349, "joystick button 19"},
        {350, "joystick 1 button 0"}, {569, "joystick 11 button 19"}, {570, ""}, {-1, ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(KeyToString(c.code), c.name) << c.code;
        // Codes without a name cannot be read back: the empty name gives 0, whichever code it came
        // from.
        if (c.name[0] != 0)
        {
            EXPECT_EQ(StringToKey(c.name), c.code) << c.name;
        }
    }
    EXPECT_EQ(StringToKey(""), 0);
    EXPECT_EQ(StringToKey("Escape"), 0) << "names match exactly";
}
} // namespace
