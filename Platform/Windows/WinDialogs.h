#pragma once
// Dialog boxes from templates, and the common controls they hold.
//
// Templates stand for the executable's dialog resources: the program registers them by id at start.
// A dialog is a window of class "#32770" whose procedure calls the dialog procedure first and does
// the default dialog handling when it answers FALSE. Controls ("Button", "Static", "ComboBox",
// "SysListView32", "SysTabControl32") keep their state in this layer and answer their Windows
// messages. What a user does to a control (click a button, pick a list entry, double-click a list-view
// cell, pick a tab) is a Platform*User* call that changes the control and sends its parent the
// notification Windows sends; with a display, clicks and keys on a dialog's X11 window become these
// calls and the dialog is drawn from the controls' state, so tests drive exactly what a user drives.

#include "Platform/Windows/WinTypes.h"

typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

struct DialogItemResource
{
    int id;  // -1 for none
    const char* className;
    DWORD style;
    const char* text;  // UTF-8
    short x, y, cx, cy;  // dialog units
};

struct DialogResource
{
    int id;
    DWORD style;
    DWORD exStyle;
    const char* caption;  // UTF-8
    short cx, cy;  // dialog units
    const DialogItemResource* items;
    int itemCount;
};

// Makes the template findable by MAKEINTRESOURCEA(id); a later registration of the id replaces it.
void RegisterDialogResource(const DialogResource* resource);
#define MAKEINTRESOURCEA(id) (reinterpret_cast<const char*>(static_cast<uintptr_t>(static_cast<WORD>(id))))

// Dialog units of "MS Shell Dlg" 8 point to pixels: x * 6 / 4 and y * 13 / 8.
BOOL MapDialogRect(HWND dialog, RECT* rect);

struct SIZE
{
    LONG cx;
    LONG cy;
};
// The size in pixels of the first `length` characters of the text (all of it for -1) in the font the
// dialogs draw their texts with: the X server's measure of its font when a display is open, else the
// font's 6 x 13 pixel cell per character.
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, SIZE* size);

// A modeless dialog: WS_CHILD templates become children of the owner. Sends WM_INITDIALOG with the
// parameter and shows the dialog when its template has WS_VISIBLE.
HWND CreateDialogParamA(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc, LPARAM param);
// Runs the dialog modally: the owner is disabled while it runs. Returns EndDialog's result, or -1
// when the dialog can't be made, or when nobody could answer it (no display and no dialog hook).
INT_PTR DialogBoxParamA(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
// Enter (IDOK) and Escape (IDCANCEL) for the dialog; other messages of its windows are dispatched.
// False for messages of other windows.
BOOL IsDialogMessageW(HWND dialog, MSG* msg);
BOOL IsDialogMessageA(HWND dialog, MSG* msg);

// Called after a dialog's WM_INITDIALOG with the dialog and its template id (the scripted user of
// tests). A modal dialog that the hook ended returns at once.
typedef void (*DialogCreatedHook)(HWND dialog, int templateId);
void SetDialogCreatedHook(DialogCreatedHook hook);
bool PlatformHasDialogCreatedHook();
int PlatformGetDialogTemplateId(HWND dialog);

// Buttons.
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_GROUPBOX = 0x7;
enum : UINT
{
    BM_GETCHECK = 0x00F0,
    BM_SETCHECK = 0x00F1,
    BM_CLICK = 0x00F5,
    BST_UNCHECKED = 0,
    BST_CHECKED = 1,
    BN_CLICKED = 0,
};
// Statics.
constexpr DWORD SS_ICON = 0x03;
constexpr DWORD SS_BITMAP = 0x0E;
constexpr DWORD SS_CENTERIMAGE = 0x200;
enum : UINT
{
    STM_SETICON = 0x0170,
    STM_GETICON = 0x0171,
    STM_SETIMAGE = 0x0172,
    STM_GETIMAGE = 0x0173,
    IMAGE_BITMAP = 0,
};
// Edit boxes ("Edit"): this layer keeps and draws their text (line breaks kept); nobody types into them.
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_READONLY = 0x0800;
// Combo boxes.
constexpr DWORD CBS_DROPDOWNLIST = 0x3;
enum : UINT
{
    CB_ADDSTRING = 0x0143,
    CB_GETCOUNT = 0x0146,
    CB_GETCURSEL = 0x0147,
    CB_GETLBTEXT = 0x0148,
    CB_GETLBTEXTLEN = 0x0149,
    CB_RESETCONTENT = 0x014B,
    CB_SETCURSEL = 0x014E,
    CBN_SELCHANGE = 1,
};
constexpr LRESULT CB_ERR = -1;

struct NMHDR
{
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

// List views (report view).
constexpr DWORD LVS_REPORT = 0x0001;
constexpr DWORD LVS_SINGLESEL = 0x0004;
constexpr DWORD LVS_NOSORTHEADER = 0x8000;
enum : UINT
{
    LVS_EX_BORDERSELECT = 0x8000,
    LVS_EX_FULLROWSELECT = 0x0020,
    LVM_GETITEMCOUNT = 0x1004,
    LVM_GETCOLUMNWIDTH = 0x101D,
    LVM_SETITEMCOUNT = 0x102F,
    LVM_SETEXTENDEDLISTVIEWSTYLE = 0x1036,
    LVM_GETEXTENDEDLISTVIEWSTYLE = 0x1037,
    LVM_INSERTITEMW = 0x104D,
    LVM_INSERTCOLUMNW = 0x1061,
    LVM_GETITEMTEXTW = 0x1073,
    LVM_SETITEMTEXTW = 0x1074,
    LVM_SETUNICODEFORMAT = 0x2005,
    LVCF_FMT = 0x1,
    LVCF_WIDTH = 0x2,
    LVCF_TEXT = 0x4,
    LVCF_SUBITEM = 0x8,
    LVIF_TEXT = 0x1,
};
constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);

struct LVCOLUMNW
{
    UINT mask;
    int fmt;
    int cx;
    LPWSTR pszText;
    int cchTextMax;
    int iSubItem;
};

struct LVITEMW
{
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};

struct NMITEMACTIVATE
{
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
    UINT uKeyFlags;
};

// Tab controls.
constexpr DWORD TCS_BOTTOM = 0x0002;
constexpr DWORD TCS_RIGHT = 0x0002;
constexpr DWORD TCS_VERTICAL = 0x0080;
enum : UINT
{
    TCM_GETITEMCOUNT = 0x1304,
    TCM_INSERTITEMA = 0x1307,
    TCM_GETITEMRECT = 0x130A,
    TCM_GETCURSEL = 0x130B,
    TCM_SETCURSEL = 0x130C,
    TCM_INSERTITEMW = 0x133E,
    TCIF_TEXT = 0x1,
    TCIF_IMAGE = 0x2,
};
constexpr UINT TCN_SELCHANGE = static_cast<UINT>(-551);
constexpr UINT TCN_SELCHANGING = static_cast<UINT>(-552);

struct TCITEMA
{
    UINT mask;
    DWORD dwState;
    DWORD dwStateMask;
    char* pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};

// What a user does; each does nothing to a disabled or hidden control and answers whether it acted.
bool PlatformUserClickButton(HWND button);
bool PlatformUserSelectComboItem(HWND combo, int index);
bool PlatformUserDoubleClickListItem(HWND list, int item, int subItem);
bool PlatformUserSelectTab(HWND tab, int index);
// A click or double-click at a point of the dialog's client area, as the display reports it.
bool PlatformUserClickDialog(HWND dialog, int x, int y, bool doubleClick, bool rightButton);

// Reading a control's state for drawing and tests (UTF-8).
int PlatformGetListViewRowCount(HWND list);
const char* PlatformGetListViewText(HWND list, int item, int subItem);  // valid until the next change
int PlatformGetListViewColumnCount(HWND list);
