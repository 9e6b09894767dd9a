#pragma once
// The hidden window of a batch-mode player: it gives the engine a window handle, and closing it
// asks the player to quit.

#include "Platform/Windows/WinTypes.h"

struct BatchModeWindow
{
    HWND window;
};

// Null on failure (the reason is in the collected error details).
BatchModeWindow* CreateBatchModeWindow(LPCWSTR title);
void DestroyBatchModeWindow(BatchModeWindow* holder);
LRESULT BatchModeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
bool IsShellVersionSupported();
// Number of live class registrations (tests).
int GetBatchModeWindowClassRegistrationCount();
