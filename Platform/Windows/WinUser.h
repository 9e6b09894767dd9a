#pragma once
// Windows, window classes, per-thread message queues and timers with Windows semantics.
//
// Every window belongs to the thread that created it; messages posted to it wait in that thread's
// queue and are retrieved in Windows order: posted messages, then input from the display, then
// WM_QUIT, then WM_PAINT for an invalid window, then due WM_TIMER messages. When the environment has
// DISPLAY and the X server answers, top-level windows are real X11 windows once shown (closing one
// sends WM_CLOSE, focus changes send WM_ACTIVATE, resizes WM_SIZE, exposure WM_PAINT); otherwise
// every window is headless and still receives every message the shell sends or posts.
// The window rectangle and the client rectangle are the same: there is no non-client frame.

#include "Platform/Windows/WinTypes.h"

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                     int x, int y, int width, int height, HWND parent, HMENU menu,
                     HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
HWND GetParent(HWND window);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Sends to a window of this process; fuTimeout is honoured for windows of other threads.
LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                            UINT flags, UINT timeoutMs, uintptr_t* result);
void PostQuitMessage(int exitCode);

BOOL PeekMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Returns 0 for WM_QUIT, -1 on an invalid argument, non-zero otherwise.
BOOL GetMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
// Blocks until a message is waiting in the calling thread's queue (or the display has input).
BOOL WaitMessage();

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);

BOOL SetWindowTextW(HWND window, LPCWSTR text);
int GetWindowTextW(HWND window, LPWSTR buffer, int maxCount);
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
BOOL UpdateWindow(HWND window);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL GetWindowRect(HWND window, RECT* rect);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrW(HWND window, int index);
// Inside when left <= x < right and top <= y < bottom.
BOOL PtInRect(const RECT* rect, POINT point);
// Points between client areas (null is the screen).
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
// The deepest visible window of this process under a screen point: under a display the top-level
// window there is the display's (null when another program's window covers the point).
HWND WindowFromPoint(POINT point);
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
// The direct child with that control id (the menu argument of a child's CreateWindowExW).
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND window);
// Every descendant child window, in creation order.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param);
// A disabled window keeps WS_DISABLED and gets no keyboard or mouse input from the display.
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
enum : UINT { GA_PARENT = 1, GA_ROOT = 2 };
HWND GetAncestor(HWND window, UINT flags);
// High bit set while the key is down, as the display last reported it (or a test set it).
SHORT GetKeyState(int virtualKey);
void PlatformSetKeyState(int virtualKey, bool down);
enum : DWORD { QS_ALLINPUT = 0x04FF };
// Waits (no handles on this platform) until the calling thread has a message or display input,
// or the time runs out (WAIT_TIMEOUT).
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs, DWORD wakeMask);

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
HWND GetActiveWindow();
HWND SetActiveWindow(HWND window);
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND window);
HWND GetFocus();
BOOL EnumWindows(WNDENUMPROC proc, LPARAM param);
DWORD GetWindowThreadProcessId(HWND window, DWORD* processId);
UINT RegisterWindowMessageW(LPCWSTR name);

// Shows a message box. Without a display (or with QORVA_NO_MESSAGE_BOXES set) the caption and text
// go to standard error and to the message-box hook, and IDOK (or the first button) is answered at once,
// so a headless run never blocks.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
typedef void (*MessageBoxHook)(const char* captionUtf8, const char* textUtf8);
// Whether message boxes and message-like dialogs are to be shown on the display (a display exists
// and QORVA_NO_MESSAGE_BOXES is not set); otherwise their text goes to standard error.
bool PlatformShowsMessageBoxes();

// Dialog item texts: the control's window text.
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
BOOL SetDlgItemTextA(HWND dialog, int id, const char* textUtf8);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int maxCount);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
// The system's stock icons (IDI_ERROR and the others) are shared handles; an executable's own icon
// resources are not available on this platform (null).
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
#define MAKEINTRESOURCEW(id) (reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(static_cast<WORD>(id))))
#define IDI_ERROR MAKEINTRESOURCEW(32513)
void SetMessageBoxHook(MessageBoxHook hook);

// Linux only: SIGTERM, SIGINT and SIGHUP become WM_CLOSE sent to this window, delivered by the
// message retrieval of the window's thread. Null turns the translation off again.
void SetCloseSignalWindow(HWND window);
// Installs the translation's signal handler without a window yet: a signal taken before a window is
// set stays pending and reaches the first window set. Idempotent.
void InstallCloseSignalHandler();
// For a watchdog thread: blocks until the next close signal arrives (each one wakes one wait) and
// returns its number.
int WaitForCloseSignal();
// How many close signals arrived, and how many of them the window's thread had taken when it last
// turned one into WM_CLOSE: the request is answered once the second reaches the first.
unsigned GetCloseSignalsReceived();
unsigned GetCloseSignalsAnswered();
// Whether a window takes the close signals now (none before start-up made it and after the loop).
bool HasCloseSignalWindow();

// True when windows are backed by X11 (DISPLAY set and the server answered).
bool PlatformHasDisplay();
// The X11 window id behind a shown window, 0 when headless or not shown.
unsigned long PlatformGetX11Window(HWND window);

// Linux only: the pointer over every X window of the process is invisible while hidden (the effect of
// the cursor's display counter, see ShowCursor).
void PlatformSetPointerHidden(bool hidden);
// Linux only: the X visual a top-level window is made with (an OpenGL pixel format's). The X window is
// made now, unmapped unless the window is shown, so that it can be drawn to at once; an X window of
// another visual is made again. Returns the X window, 0 headless.
unsigned long PlatformSetWindowVisual(HWND window, unsigned long visualId);
