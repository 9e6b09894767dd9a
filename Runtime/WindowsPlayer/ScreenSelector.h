#pragma once
// The screen selector: the configuration dialog offered before the first scene loads. Its "Graphics"
// page picks resolution, windowed mode, quality, monitor and stereo 3D, its "Input" page rebinds
// input axes; "Play!" stores the choices as player preferences, which the start-up reads afterwards.

#include "Platform/Windows/WinDialogs.h"

enum
{
    kScreenSelectorDialog = 9,
    kGraphicsPageDialog = 107,
    kInputPageDialog = 108,
    kBannerControl = 1001,
    kWindowedCheckBox = 1009,
    kResolutionList = 1010,
    kQualityList = 1011,
    kStereoCheckBox = 1012,
    kMonitorList = 1013,
    kSelectorTabControl = 1016,
    // The input page's list and its capture prompt.
    kInputListControl = 1017,
    kInputPromptDialog = 109,
    kInputPromptText = 1018,
};

// Runs the selector when the player settings ask for it. False when the user chose "Quit" (or closed
// the dialog); true when it was not shown, "Play!" was pressed or the dialog could not be opened.
bool ShowScreenSelector();
INT_PTR ScreenSelectorDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void FillResolutionList(bool fullScreen);
void FillQualityList();
void FillMonitorList();

// Registers the selector's dialog templates (the executable's resources); idempotent.
void RegisterScreenSelectorResources();
