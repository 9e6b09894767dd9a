#pragma once
// The input method editor as the player window sees it: composition text, committed characters,
// the candidate window's position and the native-input mode go to the input manager.

#include "Platform/Windows/WinTypes.h"

// True when the message was handled; result then holds the window procedure's answer.
bool HandleImeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
