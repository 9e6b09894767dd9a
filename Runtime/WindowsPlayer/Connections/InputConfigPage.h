#pragma once
// The "Input" page of the screen selector: the game's key and joystick-axis bindings, rebound by
// double-clicking a cell and pressing the new key (or moving the new joystick axis). Rebindings go to
// the input manager at once and to the player preferences for later runs.

#include "Platform/Windows/WinDialogs.h"
#include "WindowsPlayer/ScreenSelector.h"

#include "Foundation/Strings/QorvaString.h"

#include <vector>

class InputAxis;

// Rows: every axis of type 0 or 2 in the manager's order, plus a negative row right after an axis
// that has a negative key.
int CountInputRows();
// False when the row does not exist.
bool GetInputRowAxis(int row, InputAxis*& axis, bool& negative);

// "Left Mouse", "Right Mouse", "Middle Mouse" for the mouse buttons, else the engine's key name.
QorvaStr GetKeyDisplayName(int key);

void FillInputList(HWND list);
void EditInputBinding(HWND page, HWND list, int row, bool secondary);
// True only when a joystick axis was captured; a captured key comes back through key alone.
bool CaptureInputBinding(HWND window, int row, int& key, int& joystick, int& axis);
typedef std::vector<std::vector<float>> JoystickAxisSnapshot;
bool FindMovedJoystickAxis(const JoystickAxisSnapshot& baseline, const JoystickAxisSnapshot& current, int& joystick,
                           int& axis);
// Reads the saved rebindings into the input manager. Joystick numbers and axis indices are clamped
// to the ranges the input manager has (0..11 and 0..27).
void ApplySavedInputBindings();
INT_PTR InputPromptDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The preference keys of an axis's bindings.
QorvaStr InputKeyPreference(const char* which, const QorvaStr& axisName);  // which: "Pos", "Neg", "Alt Pos", "Alt Neg"
QorvaStr InputJoystickNumberPreference(const QorvaStr& axisName);
QorvaStr InputJoystickAxisPreference(const QorvaStr& axisName);
