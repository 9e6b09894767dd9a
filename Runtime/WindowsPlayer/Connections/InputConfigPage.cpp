/*
 * Shows the input axes as rows of a list, lets the user rebind one, and keeps the bindings in the
 * player preferences. A row number is the link between the list and the input manager: counting,
 * filling and editing all walk the axes by the same rule. Editing a row runs a capture with its
 * own message loop, writes the result into the live axis, redraws the cell and saves it.
 * ApplySavedInputBindings reads the same preference keys back into the axes.
 */
#include "WindowsPlayer/Connections/InputConfigPage.h"
#include "WindowsPlayer/PlayerMessageLoop.h"

#include "Input/InputManager.h"
#include "Input/KeyCodes.h"
#include "Input/RawInputBackend.h"

#include "WindowsPlayer/FatalError.h"
#include "WindowsPlayer/PlayerPrefs.h"
#include "WindowsPlayer/TextConversion.h"

#include "Platform/Windows/WinUser.h"

#include "Foundation/Strings/NumberConversion.h"
#include "Foundation/Strings/StringFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr int kEscapeKey = 27;
constexpr int kLeftMouseKey = 323;
// How far an axis must move from its position at the start of a capture; a change of exactly this
// much does not count.
constexpr float kAxisMoveThreshold = 0.3f;

// Decides which axes have rows. CountInputRows and GetInputRowAxis both depend on it, so that
// their numbering agrees.
bool Listed(const InputAxis& axis)
{
    return axis.type == InputAxis::kKeyOrMouseButton || axis.type == InputAxis::kJoystickAxis;
}

// SendMessageW returns after the list has processed the text, so the local wide buffer lives long
// enough.
void SetCell(HWND list, int row, int column, const QorvaStr& text)
{
    QorvaWideStr wide;
    ConvertUTF8ToWide(text.c_str(), static_cast<int>(text.size()), wide);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iSubItem = column;
    item.pszText = wide.data();
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

QorvaStr JoystickText(const InputAxis& axis)
{
    return Format("Joystick %d axis %d", axis.joyNum, axis.axis);
}

// Writes the four keys together, including the ones that did not change. They are stored as
// KeyToString names, which StringToKey must be able to read back in ApplySavedKey.
void SaveKeyPreferences(const InputAxis& axis)
{
    PlayerPrefs::SetString(InputKeyPreference("Pos", axis.GetName()), KeyToString(axis.positiveButton));
    PlayerPrefs::SetString(InputKeyPreference("Neg", axis.GetName()), KeyToString(axis.negativeButton));
    PlayerPrefs::SetString(InputKeyPreference("Alt Pos", axis.GetName()), KeyToString(axis.altPositiveButton));
    PlayerPrefs::SetString(InputKeyPreference("Alt Neg", axis.GetName()), KeyToString(axis.altNegativeButton));
}

// A stored text that StringToKey turns into 0 leaves the button as it is, so a preference can
// replace a key but not clear it.
void ApplySavedKey(const QorvaStr& key, int& button)
{
    int code = StringToKey(PlayerPrefs::GetString(key, QorvaStr()));
    if (code != 0)
        button = code;
}

// A stored number is taken only when it is one, and then kept within [low, high]: preferences are
// outside input and an out-of-range joystick or axis index would index past the input manager's tables.
void ApplySavedNumber(const QorvaStr& key, int& value, int low, int high)
{
    QorvaStr text = PlayerPrefs::GetString(key, QorvaStr());
    if (!IsStringNumber(text))
        return;
    long long number = std::strtoll(text.c_str(), nullptr, 10);
    // The clamp works on the 64-bit number before the cast: 4294967297 becomes the upper bound
    // instead of wrapping round to 1.
    value = static_cast<int>(std::clamp<long long>(number, low, high));
}

// One row per joystick, one column per axis. Without an input manager the snapshot is empty, and
// FindMovedJoystickAxis then finds no movement in it.
JoystickAxisSnapshot TakeSnapshot()
{
    const InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
        return JoystickAxisSnapshot();
    JoystickAxisSnapshot rows(InputManager::kJoystickRows, std::vector<float>(InputManager::kJoystickAxes, 0.0f));
    for (int row = 0; row < InputManager::kJoystickRows; ++row)
        for (int column = 0; column < InputManager::kJoystickAxes; ++column)
            rows[row][column] = input->GetJoystickPosition(row, column);
    return rows;
}
} // namespace

// The parts are joined without a separator: "Pos" and an axis "Fire" give "__Input Key PosFire".
// Saving and loading both build their keys here, and a changed format would orphan the bindings
// already stored.
QorvaStr InputKeyPreference(const char* which, const QorvaStr& axisName)
{
    return QorvaStr("__Input Key ") + which + axisName;
}

QorvaStr InputJoystickNumberPreference(const QorvaStr& axisName) { return "__Input Joystick Number " + axisName; }

QorvaStr InputJoystickAxisPreference(const QorvaStr& axisName) { return "__Input Joystick Axis " + axisName; }

int CountInputRows()
{
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
        return 0;
    int rows = 0;
    for (const InputAxis& axis : input->GetAxes())
        if (Listed(axis))
            rows += axis.negativeButton != 0 ? 2 : 1;
    return rows;
}

// Counts the row down past the listed axes; an axis with a negative button uses up two rows, the
// positive one first. With axes A (has a negative), B (has none) and C, row 3 drops to 1 after A
// and to 0 after B, so it is C's positive row. On false the outputs are untouched. The pointer
// leads into the input manager's own list and is good only while that list stays put.
bool GetInputRowAxis(int row, InputAxis*& axis, bool& negative)
{
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr || row < 0)
        return false;
    for (InputAxis& candidate : input->GetAxes())
    {
        if (!Listed(candidate))
            continue;
        if (row == 0)
        {
            axis = &candidate;
            negative = false;
            return true;
        }
        --row;
        if (candidate.negativeButton != 0)
        {
            if (row == 0)
            {
                axis = &candidate;
                negative = true;
                return true;
            }
            --row;
        }
    }
    return false;
}

// These names are for display; the preferences store what KeyToString gives, so this text must not
// be saved.
QorvaStr GetKeyDisplayName(int key)
{
    switch (key)
    {
    case 323: return "Left Mouse";
    case 324: return "Right Mouse";
    case 325: return "Middle Mouse";
    default: return KeyToString(key);
    }
}

void FillInputList(HWND list)
{
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_BORDERSELECT);
    RECT client{};
    GetClientRect(list, &client);
    // 20 pixels are held back and the rest is shared by three columns: a client width of 320 gives
    // 100 each.
    int width = (client.right - client.left - 20) / 3;
    static const char16_t* const kColumns[] = {u"Control", u"Primary", u"Secondary"};
    for (int i = 0; i < 3; ++i)
    {
        LVCOLUMNW column{};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.cx = width;
        column.pszText = const_cast<LPWSTR>(kColumns[i]);
        column.iSubItem = i;
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
    int rows = CountInputRows();
    // This only lets the list reserve room; the rows themselves are inserted below.
    SendMessageW(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(rows), 0);
    SendMessageW(list, LVM_SETUNICODEFORMAT, TRUE, 0);
    for (int row = 0; row < rows; ++row)
    {
        InputAxis* axis = nullptr;
        bool negative = false;
        if (!GetInputRowAxis(row, axis, negative))
            break;
        QorvaStr label = axis->GetDescriptiveName(negative);
        QorvaWideStr wide;
        ConvertUTF8ToWide(label.c_str(), static_cast<int>(label.size()), wide);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        // Inserting in ascending order into an empty list makes the item's index equal the row
        // number that EditInputBinding later receives.
        item.iItem = row;
        item.pszText = wide.data();
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        // A joystick axis has a single binding, so its third column stays empty.
        if (axis->type == InputAxis::kJoystickAxis)
            SetCell(list, row, 1, JoystickText(*axis));
        else
        {
            SetCell(list, row, 1, GetKeyDisplayName(negative ? axis->negativeButton : axis->positiveButton));
            SetCell(list, row, 2, GetKeyDisplayName(negative ? axis->altNegativeButton : axis->altPositiveButton));
        }
    }
}

void EditInputBinding(HWND page, HWND list, int row, bool secondary)
{
    InputAxis* axis = nullptr;
    bool negative = false;
    if (!GetInputRowAxis(row, axis, negative))
        return;
    // The secondary column of a joystick row has nothing to edit.
    if (!Listed(*axis) || (axis->type == InputAxis::kJoystickAxis && secondary))
        return;
    int key = -1, joystick = -1, axisIndex = -1;
    bool captured = CaptureInputBinding(page, row, key, joystick, axisIndex);
    // The capture ran a message loop: the axis list may not be where it was.
    if (!GetInputRowAxis(row, axis, negative))
        return;
    if (axis->type == InputAxis::kKeyOrMouseButton)
    {
        // For a key axis the key itself tells whether something was captured, since
        // CaptureInputBinding returns true for joystick axes only.
        if (key == -1)
            return;
        if (secondary && negative)
            axis->altNegativeButton = key;
        else if (secondary)
            axis->altPositiveButton = key;
        else if (negative)
            axis->negativeButton = key;
        else
            axis->positiveButton = key;
        SetCell(list, row, secondary ? 2 : 1, GetKeyDisplayName(key));
        SaveKeyPreferences(*axis);
    }
    else if (captured)
    {
        axis->joyNum = joystick;
        axis->axis = axisIndex;
        SetCell(list, row, 1, JoystickText(*axis));
        PlayerPrefs::SetString(InputJoystickNumberPreference(axis->GetName()), Format("%d", joystick));
        PlayerPrefs::SetString(InputJoystickAxisPreference(axis->GetName()), Format("%d", axisIndex));
    }
}

// Runs a modal prompt until a binding arrives or the capture ends. A joystick binding comes back
// as true with joystick and axisOut set; a key comes back in key while the result is still false.
// Whatever was not captured stays at -1.
bool CaptureInputBinding(HWND window, int row, int& key, int& joystick, int& axisOut)
{
    key = joystick = axisOut = -1;
    InputAxis* axis = nullptr;
    bool negative = false;
    if (!GetInputRowAxis(row, axis, negative))
        return false;
    const bool joystickAxis = axis->type == InputAxis::kJoystickAxis;
    QorvaStr label = axis->GetDescriptiveName(negative);
    HWND root = GetAncestor(window, GA_ROOT);
    QorvaStr prompt = joystickAxis ? "Move the joystick axis for:\r\n" + label + " or press escape"
                                   : "Press a button or key for:\r\n" + label;
    QorvaWideStr widePrompt;
    ConvertUTF8ToWide(prompt.c_str(), static_cast<int>(prompt.size()), widePrompt);
    // The prompt text is handed over through WM_INITDIALOG, which is sent during this call, so the
    // local buffer is still alive when the dialog procedure reads it.
    HWND promptWindow = CreateDialogParamA(GetPlayerInstance(), MAKEINTRESOURCEA(kInputPromptDialog), root,
                                           InputPromptDialogProc, reinterpret_cast<LPARAM>(widePrompt.c_str()));
    if (promptWindow == nullptr)
        return false;
    ShowWindow(promptWindow, SW_SHOW);
    OnInputWindowChanged(promptWindow);
    ActivateInputDevices();
    // The prompt is a modeless dialog; disabling the root window is what makes it behave as a
    // modal one.
    EnableWindow(root, FALSE);

    bool result = false;
    JoystickAxisSnapshot baseline;
    // The first pass only updates the devices and takes the baseline. A key already reported as
    // pressed in that update, such as the one that opened the prompt, is therefore not taken as
    // the binding.
    for (bool first = true;; first = false)
    {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        {
            if (m.message == WM_QUIT)
            {
                // The process is quitting: the capture ends without a binding and the quit goes on.
                PostQuitMessage(static_cast<int>(m.wParam));
                // A break would leave only the inner message loop; the jump also leaves the
                // capture loop and still runs the clean-up.
                goto done;
            }
            // Dispatching may have destroyed the prompt, so it is checked for each message. The
            // input handler below sees the message even when the dialog has consumed it.
            if (!IsWindow(promptWindow) || !IsDialogMessageW(promptWindow, &m))
            {
                TranslateMessage(&m);
                DispatchMessageW(&m);
            }
            bool handled = false;
            HandleInputMessage(m.hwnd, m.message, m.wParam, m.lParam, handled);
        }
        UpdateInputDevices(GetPlayerPauseState() == kPlayerPaused);
        if (first)
            baseline = TakeSnapshot();
        else if (joystickAxis)
        {
            InputManager* input = GetInputManagerPtr();
            // Movement is tested before cancelling, so an axis that moves in the same pass as an
            // escape press still wins.
            if (FindMovedJoystickAxis(baseline, TakeSnapshot(), joystick, axisOut))
            {
                result = true;
                break;
            }
            if (input == nullptr || input->GetKeyDown(kEscapeKey) || input->GetKeyDown(kLeftMouseKey))
                break;
        }
        else
        {
            int pressed = 0;
            const InputManager* input = GetInputManagerPtr();
            // No key cancels here: whichever one GetFirstKeyDown reports becomes the binding, with
            // no exception for escape.
            if (input != nullptr && input->GetFirstKeyDown(pressed))
            {
                key = pressed;
                break;
            }
            if (input == nullptr)
                break;
        }
        // Sleeps until a message arrives, but for 20 ms at most, because device state is polled
        // and a joystick may move without a window message.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
done:
    // The root must be enabled before the prompt goes: Windows cannot activate a disabled window
    // and would bring another one forward.
    EnableWindow(root, TRUE);
    DeactivateInputDevices();
    OnInputWindowChanged(root);
    if (IsWindow(promptWindow))
        DestroyWindow(promptWindow);
    return result;
}

// Picks the axis that moved furthest, not the first to move: with changes of 0.25, 0.5 and 0.4 the
// second wins, and on a tie the earlier one stays. Comparing with the baseline keeps an axis that
// rests at -1 from counting as moved. The outputs are written only when something is found.
bool FindMovedJoystickAxis(const JoystickAxisSnapshot& baseline, const JoystickAxisSnapshot& current, int& joystick, int& axis)
{
    float largest = kAxisMoveThreshold;
    bool found = false;
    size_t count = std::min(baseline.size(), current.size());
    // Row 0 is left out, so a captured joystick number is at least 1.
    for (size_t j = 1; j < count; ++j)
    {
        size_t axes = std::min(baseline[j].size(), current[j].size());
        for (size_t a = 0; a < axes; ++a)
        {
            float d = std::fabs(current[j][a] - baseline[j][a]);
            if (d > largest)
            {
                largest = d;
                joystick = static_cast<int>(j);
                axis = static_cast<int>(a);
                found = true;
            }
        }
    }
    return found;
}

void ApplySavedInputBindings()
{
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
        return;
    for (InputAxis& axis : input->GetAxes())
    {
        // Each type reads only the preferences that EditInputBinding writes for it; axes of other
        // types keep their settings.
        if (axis.type == InputAxis::kKeyOrMouseButton)
        {
            ApplySavedKey(InputKeyPreference("Pos", axis.GetName()), axis.positiveButton);
            ApplySavedKey(InputKeyPreference("Neg", axis.GetName()), axis.negativeButton);
            ApplySavedKey(InputKeyPreference("Alt Pos", axis.GetName()), axis.altPositiveButton);
            ApplySavedKey(InputKeyPreference("Alt Neg", axis.GetName()), axis.altNegativeButton);
        }
        else if (axis.type == InputAxis::kJoystickAxis)
        {
            ApplySavedNumber(InputJoystickNumberPreference(axis.GetName()), axis.joyNum, 0, InputManager::kJoystickRows - 1);
            ApplySavedNumber(InputJoystickAxisPreference(axis.GetName()), axis.axis, 0, InputManager::kJoystickAxes - 1);
        }
    }
}

// The text arrives as the creation parameter. TRUE lets Windows set the initial focus; FALSE
// leaves other messages to the default dialog handling.
INT_PTR InputPromptDialogProc(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_INITDIALOG)
        return FALSE;
    SetWindowTextW(GetDlgItem(dialog, kInputPromptText), reinterpret_cast<LPCWSTR>(lParam));
    return TRUE;
}
