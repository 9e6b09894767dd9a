#include "WindowsPlayer/ScreenSelector.h"

namespace
{
constexpr DWORD kChildPage = WS_CHILD;
constexpr DWORD kVisible = WS_VISIBLE;
constexpr DWORD kModalFrame = 0x80;  // DS_MODALFRAME

const DialogItemResource kSelectorItems[] = {
    {IDOK, "Button", kVisible | WS_TABSTOP | BS_DEFPUSHBUTTON, "Play!", 193, 228, 50, 14},
    {IDCANCEL, "Button", kVisible | WS_TABSTOP | BS_PUSHBUTTON, "Quit", 252, 228, 50, 14},
    {-1, "Button", kVisible | BS_GROUPBOX, "", 7, 3, 295, 108},
    {kBannerControl, "Static", kVisible | SS_BITMAP | SS_CENTERIMAGE, "", 9, 9, 291, 100},
    {kSelectorTabControl, "SysTabControl32", kVisible | WS_TABSTOP, "", 7, 115, 295, 106},
};

const DialogItemResource kGraphicsItems[] = {
    {-1, "Static", kVisible, "Screen resolution", 7, 9, 62, 8},
    {kResolutionList, "ComboBox", kVisible | CBS_DROPDOWNLIST | WS_TABSTOP, "", 73, 7, 84, 90},
    {kWindowedCheckBox, "Button", kVisible | BS_AUTOCHECKBOX | WS_TABSTOP, "Windowed", 169, 7, 49, 10},
    {-1, "Static", kVisible, "Graphics quality", 7, 26, 62, 8},
    {kQualityList, "ComboBox", kVisible | CBS_DROPDOWNLIST | WS_TABSTOP, "", 73, 25, 84, 76},
    {-1, "Static", kVisible, "Select monitor", 7, 43, 62, 8},
    {kMonitorList, "ComboBox", kVisible | CBS_DROPDOWNLIST | WS_TABSTOP, "", 73, 43, 84, 90},
    {kStereoCheckBox, "Button", kVisible | BS_AUTOCHECKBOX | WS_TABSTOP, "Stereo 3D", 169, 20, 48, 10},
};

const DialogItemResource kInputItems[] = {
    {kInputListControl, "SysListView32", kVisible | LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER | WS_TABSTOP, "", 0, 0, 281, 69},
    {-1, "Static", kVisible, "Double-click an entry to change it", 0, 71, 140, 8},
};

const DialogItemResource kPromptItems[] = {
    {kInputPromptText, "Static", kVisible, "???", 7, 7, 125, 19},
};

const DialogResource kResources[] = {
    {kScreenSelectorDialog, WS_POPUP | WS_CAPTION | WS_SYSMENU | kModalFrame, 0, "ScreenSel", 309, 250, kSelectorItems,
     static_cast<int>(sizeof(kSelectorItems) / sizeof(kSelectorItems[0]))},
    {kGraphicsPageDialog, kChildPage, 0, "", 227, 56, kGraphicsItems, static_cast<int>(sizeof(kGraphicsItems) / sizeof(kGraphicsItems[0]))},
    {kInputPageDialog, kChildPage, 0, "", 283, 79, kInputItems, static_cast<int>(sizeof(kInputItems) / sizeof(kInputItems[0]))},
    {kInputPromptDialog, kVisible | WS_POPUP | WS_CAPTION | kModalFrame, WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "", 139, 33,
     kPromptItems, 1},
};
} // namespace

void RegisterScreenSelectorResources()
{
    for (const DialogResource& resource : kResources)
        RegisterDialogResource(&resource);
}
