#pragma once
// Touch input of the player window: the window is registered for touch messages at start-up, each
// WM_TOUCH point goes into the input back end's touch tracker, pen and touch mouse messages over the
// rendered area are kept from the player, and the player tick and the script bindings reach the
// tracker through the functions below. Main thread only.

#include "Input/TouchTracker.h"
#include "Platform/Windows/WinTouch.h"
#include "Platform/Windows/WinUser.h"

void InitializeTouch(HWND window);
// Acts on WM_TOUCH only, and only while a back end exists.
void HandleTouchMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void HandleTouchPoint(HWND window, const TOUCHINPUT& point);
// Translates and dispatches one retrieved message; false when it was dropped (a pen or touch mouse
// message over the player window's rendered area, or any for a player window without a caption).
bool DispatchPlayerMessage(const MSG& message);
// After every player loop: the tracker's next frame.
void AdvanceTouchFrame();

int GetPlatformTouchCount();
bool GetPlatformTouch(int index, TouchRecord& out);
int GetPlatformActiveTouchCount();
bool IsPlatformMultiTouchEnabled();
void SetPlatformMultiTouchEnabled(bool enabled);
// A multi-input digitizer is present (queried once).
bool IsTouchSupported();
