/*
 * Supplies the vocabulary of the window layer: integer and handle types, callback signatures,
 * message structures and the constants that go with them. It keeps no state and needs only two
 * standard headers. Integers have the widths of 64-bit Windows whatever the host's long is, and
 * parameters that may carry a pointer are pointer-sized. An event travels as a MSG, whose fields
 * become the arguments of a WNDPROC; the small functions at the end pack two 16-bit halves into a
 * message parameter and take them out again.
 */
#pragma once
// The Win32 types, message numbers and flags that the player shell uses, with their Windows
// values, so that the shell code reads as it would on Windows. Only explicit W-suffixed entry
// points exist: no macro maps RegisterClass or SendMessage onto them, so engine functions of those
// names stay usable.

#include <cstddef>
#include <cstdint>

// An int, not a bool: any nonzero value is true, so test a result against 0 rather than for
// equality with TRUE.
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
// Fixed at 32 bits because long, its base type on Windows, is 64 bits wide on 64-bit Linux and
// would change the structure layouts.
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef int32_t LONG;
// Signed and as wide as a pointer, so a pointer survives the round trip; a LONG would cut it in
// half on a 64-bit build.
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef unsigned short ATOM;
// The sign carries the outcome: negative values are failures, zero and above are successes.
typedef int32_t HRESULT;
// Two bytes, as on Windows, where Linux's wchar_t has four. Literals are therefore written u"..."
// and not L"...".
typedef char16_t WCHAR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* LPWSTR;
typedef void* LPVOID;

// Declared but never defined: it exists only to give HWND a pointer type of its own, so passing
// another kind of handle doesn't compile.
struct HWND__;
typedef HWND__* HWND;
struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
// Being void*, this and the handle types below convert to one another silently, so the compiler
// won't catch a mix-up among them.
typedef void* HANDLE;
typedef void* HICON;
typedef void* HCURSOR;
typedef void* HBRUSH;
typedef void* HMENU;
typedef void* HDC;
typedef void* HBITMAP;
typedef void* HGDIOBJ;
typedef void* HGLOBAL;
typedef void* HLOCAL;
typedef short SHORT;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define CALLBACK
#define WINAPI

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
typedef BOOL (*WNDENUMPROC)(HWND, LPARAM);
// A placeholder signature: cast the pointer to the function's real type before calling it.
typedef void* (*FARPROC)();

struct POINT
{
    LONG x;
    LONG y;
};

// By Win32 convention right and bottom lie just outside the rectangle, so left 10 and right 110
// make a width of 100.
struct RECT
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct MSG
{
    HWND hwnd;
    UINT message;
    // The meaning of both parameters depends on the message; for WM_TOUCH they are the point count
    // and the touch handle.
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WNDCLASSEXW
{
    // By Win32 convention the caller sets this to sizeof(WNDCLASSEXW) before registering the
    // class.
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};

// On Windows lParam points to this during WM_NCCREATE and WM_CREATE, with the creator's own
// pointer in lpCreateParams. Height comes before width and y before x, so positional initialisers
// are easily swapped.
struct CREATESTRUCTW
{
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    // Signed, unlike the WS_ constants: a style with WS_POPUP is negative here, so cast to DWORD
    // before comparing it.
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

struct MINMAXINFO
{
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

// Window messages.
enum : UINT
{
    WM_NULL = 0x0000,
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_ENABLE = 0x000A,
    WM_SETTEXT = 0x000C,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_ERASEBKGND = 0x0014,
    WM_SHOWWINDOW = 0x0018,
    WM_ACTIVATEAPP = 0x001C,
    WM_SETCURSOR = 0x0020,
    WM_GETMINMAXINFO = 0x0024,
    WM_WINDOWPOSCHANGING = 0x0046,
    WM_NOTIFY = 0x004E,
    WM_WINDOWPOSCHANGED = 0x0047,
    WM_NCCREATE = 0x0081,
    WM_NCDESTROY = 0x0082,
    WM_NCLBUTTONDOWN = 0x00A1,
    WM_INPUT = 0x00FF,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_IME_STARTCOMPOSITION = 0x010D,
    WM_IME_ENDCOMPOSITION = 0x010E,
    WM_IME_COMPOSITION = 0x010F,
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
    WM_SYSCOMMAND = 0x0112,
    WM_TIMER = 0x0113,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    // The wheel delta is the signed high word of wParam. HIWORD is unsigned, so a delta of -120
    // reads as 65416 until it is cast to SHORT.
    WM_MOUSEWHEEL = 0x020A,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDBLCLK = 0x0209,
    WM_XBUTTONDOWN = 0x020B,
    WM_XBUTTONUP = 0x020C,
    WM_XBUTTONDBLCLK = 0x020D,
    WM_MOUSEHWHEEL = 0x020E,
    WM_CAPTURECHANGED = 0x0215,
    WM_DEVICECHANGE = 0x0219,
    WM_TOUCH = 0x0240,
    WM_ENTERSIZEMOVE = 0x0231,
    WM_EXITSIZEMOVE = 0x0232,
    WM_IME_NOTIFY = 0x0282,
    WM_IME_REQUEST = 0x0288,
    WM_DISPLAYCHANGE = 0x007E,
    // Private messages of a window class start here and run up to 0x7FFF; those of an application
    // start at WM_APP.
    WM_USER = 0x0400,
    WM_APP = 0x8000,
};

// WM_ACTIVATE low word.
enum : UINT
{
    WA_INACTIVE = 0,
    WA_ACTIVE = 1,
    WA_CLICKACTIVE = 2,
};

// WM_SIZE kinds.
enum : UINT
{
    SIZE_RESTORED = 0,
    SIZE_MINIMIZED = 1,
    SIZE_MAXIMIZED = 2,
};

// WM_SYSCOMMAND commands.
enum : UINT
{
    // Windows uses the low four bits of wParam itself, so mask with 0xFFF0 before comparing:
    // 0xF002 is still SC_SIZE.
    SC_SIZE = 0xF000,
    SC_MINIMIZE = 0xF020,
    SC_MAXIMIZE = 0xF030,
    SC_CLOSE = 0xF060,
    SC_KEYMENU = 0xF100,
    SC_RESTORE = 0xF120,
    SC_SCREENSAVE = 0xF140,
    SC_MONITORPOWER = 0xF170,
};

// Window styles.
enum : DWORD
{
    // Zero, so no mask can detect it; a window is overlapped when neither WS_POPUP nor WS_CHILD is
    // set.
    WS_OVERLAPPED = 0x00000000u,
    WS_POPUP = 0x80000000u,
    WS_CHILD = 0x40000000u,
    WS_MINIMIZE = 0x20000000u,
    WS_VISIBLE = 0x10000000u,
    WS_DISABLED = 0x08000000u,
    WS_CLIPSIBLINGS = 0x04000000u,
    WS_CLIPCHILDREN = 0x02000000u,
    WS_MAXIMIZE = 0x01000000u,
    // Two bits, one of them WS_BORDER. Compare the masked value with WS_CAPTION, as a nonzero test
    // is also true for a plain border.
    WS_CAPTION = 0x00C00000u,
    WS_BORDER = 0x00800000u,
    WS_SYSMENU = 0x00080000u,
    WS_THICKFRAME = 0x00040000u,
    WS_MINIMIZEBOX = 0x00020000u,
    WS_MAXIMIZEBOX = 0x00010000u,
    // Shares its bit with WS_MINIMIZEBOX, as WS_TABSTOP does with WS_MAXIMIZEBOX; which one is
    // meant depends on whether the window is a control or a framed window.
    WS_GROUP = 0x00020000u,
    WS_TABSTOP = 0x00010000u,
    WS_VSCROLL = 0x00200000u,
    // The sum of caption, system menu, thick frame and both boxes: 0xC00000 + 0x80000 + 0x40000 +
    // 0x20000 + 0x10000.
    WS_OVERLAPPEDWINDOW = 0x00CF0000u,
};

enum : DWORD
{
    WS_EX_DLGMODALFRAME = 0x00000001u,
    WS_EX_TOPMOST = 0x00000008u,
    WS_EX_TOOLWINDOW = 0x00000080u,
    WS_EX_CLIENTEDGE = 0x00000200u,
    WS_EX_APPWINDOW = 0x00040000u,
    WS_EX_NOACTIVATE = 0x08000000u,
};

// The smallest int, -2147483648, so it can't collide with a real coordinate.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// ShowWindow commands.
enum : int
{
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_SHOWNOACTIVATE = 4,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_RESTORE = 9,
};

// SetWindowPos flags.
enum : UINT
{
    // The SWP_NO flags switch things off, so a call with flags 0 moves, resizes and reorders the
    // window.
    SWP_NOSIZE = 0x0001,
    SWP_NOMOVE = 0x0002,
    SWP_NOZORDER = 0x0004,
    SWP_NOREDRAW = 0x0008,
    SWP_NOACTIVATE = 0x0010,
    SWP_SHOWWINDOW = 0x0040,
    SWP_HIDEWINDOW = 0x0080,
    SWP_NOCOPYBITS = 0x0100,
};

// These are marker values and not windows, so never dereference them. They are macros because a
// reinterpret_cast can't initialise a constexpr.
#define HWND_TOP (reinterpret_cast<HWND>(0))
#define HWND_BOTTOM (reinterpret_cast<HWND>(1))
#define HWND_TOPMOST (reinterpret_cast<HWND>(-1))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(-2))
#define HWND_BROADCAST (reinterpret_cast<HWND>(0xffff))

// PeekMessage flags.
enum : UINT
{
    PM_NOREMOVE = 0x0000,
    PM_REMOVE = 0x0001,
};

// Get/SetWindowLongPtr indices.
enum : int
{
    // Negative so as not to collide with offsets into a window's extra bytes, which count up from
    // 0.
    GWLP_WNDPROC = -4,
    GWLP_HINSTANCE = -6,
    GWLP_USERDATA = -21,
    GWLP_ID = -12,
    GWL_STYLE = -16,
    GWL_EXSTYLE = -20,
};

// MessageBox flags and results.
enum : UINT
{
    MB_OK = 0x00000000u,
    MB_OKCANCEL = 0x00000001u,
    MB_YESNO = 0x00000004u,
    MB_ICONERROR = 0x00000010u,
    // The icons are values of one field and not separate bits: 0x30 contains MB_ICONERROR's 0x10,
    // so mask with 0xF0 and compare.
    MB_ICONWARNING = 0x00000030u,
    MB_ICONINFORMATION = 0x00000040u,
};

enum : int
{
    IDOK = 1,
    IDCANCEL = 2,
    IDYES = 6,
    IDNO = 7,
};

// Virtual keys used by the shell.
enum : UINT
{
    VK_LBUTTON = 0x01,
    VK_RBUTTON = 0x02,
    VK_MBUTTON = 0x04,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_F1 = 0x70,
    VK_F4 = 0x73,
    VK_XBUTTON1 = 0x05,
    VK_XBUTTON2 = 0x06,
    VK_CLEAR = 0x0C,
    VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_SNAPSHOT = 0x2C,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_LWIN = 0x5B,
    VK_RWIN = 0x5C,
    VK_APPS = 0x5D,
    // The numeric pad digits are consecutive, so digit 5 is VK_NUMPAD0 + 5 = 0x65. Function keys
    // follow the same pattern from VK_F1.
    VK_NUMPAD0 = 0x60,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SEPARATOR = 0x6C,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F13 = 0x7C,
    VK_F14 = 0x7D,
    VK_F15 = 0x7E,
    VK_NUMLOCK = 0x90,
    VK_SCROLL = 0x91,
    VK_LSHIFT = 0xA0,
    VK_RSHIFT = 0xA1,
    VK_LCONTROL = 0xA2,
    VK_RCONTROL = 0xA3,
    VK_LMENU = 0xA4,
    VK_RMENU = 0xA5,
    VK_OEM_1 = 0xBA,
    VK_OEM_PLUS = 0xBB,
    VK_OEM_COMMA = 0xBC,
    VK_OEM_MINUS = 0xBD,
    VK_OEM_PERIOD = 0xBE,
    VK_OEM_2 = 0xBF,
    VK_OEM_3 = 0xC0,
    VK_OEM_4 = 0xDB,
    VK_OEM_5 = 0xDC,
    VK_OEM_6 = 0xDD,
    VK_OEM_7 = 0xDE,
    VK_OEM_8 = 0xDF,
    VK_OEM_102 = 0xE2,
};

// The X button of WM_XBUTTON* messages (high word of wParam).
enum : WORD
{
    XBUTTON1 = 0x0001,
    XBUTTON2 = 0x0002,
};

// System error codes.
enum : DWORD
{
    ERROR_SUCCESS = 0,
    ERROR_INVALID_FUNCTION = 1,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_INSUFFICIENT_BUFFER = 122,
    ERROR_BAD_ARGUMENTS = 160,
    ERROR_PROC_NOT_FOUND = 127,
    ERROR_MOD_NOT_FOUND = 126,
    ERROR_ALREADY_EXISTS = 183,
    ERROR_INVALID_WINDOW_HANDLE = 1400,
    ERROR_TLW_WITH_WSCHILD = 1406,
    ERROR_CANNOT_FIND_WND_CLASS = 1407,
    ERROR_CLASS_ALREADY_EXISTS = 1410,
    ERROR_CLASS_DOES_NOT_EXIST = 1411,
    ERROR_CLASS_HAS_WINDOWS = 1412,
    ERROR_CLIPBOARD_NOT_OPEN = 1418,
    ERROR_TIMEOUT = 1460,
    ERROR_IO_INCOMPLETE = 996,
    ERROR_IO_PENDING = 997,
    ERROR_DEVICE_NOT_CONNECTED = 1167,
    ERROR_RESOURCE_NAME_NOT_FOUND = 1814,
};

constexpr DWORD INFINITE = 0xFFFFFFFFu;
// Success is 0, so compare a wait's result with this constant instead of testing it as a truth
// value.
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

inline WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xffff); }
// Bits above 32 are dropped: 0x00780004 gives 0x78 (120) here and 4 from LOWORD.
inline WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xffff); }
// Both halves are widened as unsigned, so on a 64-bit build a high word of 0x8000 gives a positive
// value with no sign extension. A coordinate of -1 is stored as 0xFFFF and needs a cast to SHORT
// after LOWORD or HIWORD to become -1 again.
inline LPARAM MAKELPARAM(WORD lo, WORD hi) { return static_cast<LPARAM>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16)); }
inline WPARAM MAKEWPARAM(WORD lo, WORD hi) { return static_cast<WPARAM>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16)); }
