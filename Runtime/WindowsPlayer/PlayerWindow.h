#pragma once
// The player's main window and its window procedure.

#include "Platform/Windows/WinTypes.h"

// Creates the main window of the class "QorvaWndClass"; failures are fatal.
void CreatePlayerWindow();
extern "C" LRESULT PlayerMainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void OnPlayerWindowSizeChanged(HWND window, int width, int height);
void PlayerMoveSizeTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);

HWND GetMainPlayerWindow();
void SetMainPlayerWindow(HWND window);
bool IsPlayerWindowMinimized();
bool IsWindowResizeInProgress();

extern const WCHAR kPlayerWindowClassName[];
constexpr UINT kPlayerWindowClassStyle = 43;  // vertical and horizontal redraw, double clicks, own DC
