#pragma once
// The X11 connection under the window layer: one display connection for the process, opened on
// first use when DISPLAY is set (unless refused). Every function is a no-op (or answers "none")
// without a display, and after the connection broke.

#include "Platform/Windows/X11KeyCompose.h"

#include <cstdint>
#include <string>

struct X11Event
{
    enum Kind
    {
        kClose,
        kFocusIn,
        kFocusOut,
        kExpose,
        kConfigure,
        kKeyDown,
        kKeyUp,
        kMouseMove,
        kButtonDown,
        kButtonUp,
        kRawMotion,  // x, y: device counts moved (window 0)
        kRawWheel,   // button: 4 up, 5 down, 6 left, 7 right (window 0)
        kTouch,      // x, y: screen position in hundredths of a pixel; button: 0 begin, 1 update, 2 end
        kDisplayChange,  // the screen changed: width, height of the primary monitor, button the depth (window 0)
    };
    Kind kind;
    unsigned long window;
    int x, y, width, height;
    // Keys: the Windows virtual key (generic VK_SHIFT, VK_CONTROL, VK_MENU for modifiers), the
    // left or right one of a modifier (0 otherwise), the extended-key bit, and for AltGr the pair
    // of messages Windows sends (a left control with the alt-context bit, then an extended menu).
    unsigned virtualKey;
    unsigned sideKey;
    unsigned scanCode;
    bool extended;
    bool altGr;
    // The characters a key press types, 0-terminated (none: characters[0] is 0): the keysym with the
    // modifiers applied, or what a dead-key or Compose sequence completed with this key; nothing
    // while a sequence is being typed.
    char32_t characters[X11KeyCompose::kMaxCharacters + 1];
    int button;
    bool altDown;
    bool repeat;
    // Touches: the server's touch id, the event time in milliseconds, and whether this touch is the
    // one the server emulates the pointer with (the primary contact).
    unsigned touchId;
    unsigned long time;
    bool primary;
};

// The character a keysym types, as Windows would send it as WM_CHAR (Backspace, Tab, Return and
// Escape as their control characters); 0 for a keysym that types none.
char32_t X11KeysymCharacter(unsigned long keysym);

bool X11Available();
// For a process that must not use the X server (batch mode): from now on no connection is opened,
// DISPLAY set or not, and every function answers as without a display. False when the connection
// was open already (a call made too late).
bool X11RefuseDisplay();
// True once the connection broke (the X server ended, the socket failed). Xlib's fatal-error exit
// does not run: one log line names the display, and from then on every function answers as without
// a display, making no further X call.
bool X11DisplayLost();
// For a process that meant to use the display: the line that says it has none and why, naming
// DISPLAY's value ("(none: DISPLAY is not set)" without one); empty when the connection is open or
// was refused. Opens the connection when that was not tried yet.
std::string X11MissingDisplayText();
int X11ConnectionFd();
bool X11HasPendingEvents();
// Takes the next event that concerns the window layer; false when none is queued.
bool X11NextEvent(X11Event* event);
// The held buttons of an X pointer state as a mouse message's key flags (MK_LBUTTON 1, MK_RBUTTON 2,
// MK_MBUTTON 0x10); a motion event carries them in its button field.
unsigned X11MouseKeyState(unsigned state);
// Positions are in the window layer's screen coordinates, whose origin is the primary monitor's
// top-left corner (as on Windows); X11 root coordinates are translated on the way in and out.
// visualId 0 takes the screen's default visual; another id (an OpenGL visual) gets its own colormap.
unsigned long X11CreateWindow(int x, int y, int width, int height, const char* titleUtf8, bool decorated,
                              unsigned long visualId = 0);
void X11DestroyWindow(unsigned long window);
void X11ShowWindow(unsigned long window, bool show);
void X11SetTitle(unsigned long window, const char* titleUtf8);
void X11MoveResize(unsigned long window, int x, int y, int width, int height);
void X11FocusWindow(unsigned long window);
// Window-manager hints: decorations through _MOTIF_WM_HINTS, full screen and keep-above through
// _NET_WM_STATE (written as the property and sent to the root window as a window manager expects).
void X11SetDecorated(unsigned long window, bool decorated);
void X11SetWindowState(unsigned long window, bool fullScreen, bool above);
// An invisible pointer over the window when hidden, the default pointer otherwise.
void X11SetPointerHidden(unsigned long window, bool hidden);
void X11WarpPointer(int x, int y);
// Pointer grab for mouse capture: button and motion events keep coming to the window.
void X11GrabPointer(unsigned long window);
void X11UngrabPointer();
// The cursor clip: the pointer is kept inside the rectangle (window coordinates; an empty one pins
// it to its corner) of the window, which gets the pointer's button and motion events meanwhile.
// It is let go while the window has lost the focus and taken again when the focus returns. False
// when the server refused the grab (the window not viewable, another client's grab).
bool X11ClipPointer(unsigned long window, int x, int y, int width, int height);
void X11UnclipPointer();
// Whether a clip holds the pointer now.
bool X11PointerClipActive();
// XInput2 raw motion and raw wheel buttons of every pointer, reported as kRawMotion and kRawWheel;
// false when the server has no XInput 2.
bool X11SelectRawMouse(bool enable);
// XInput 2.2 touch events of the window, reported as kTouch; false when the server has no XInput 2.2.
bool X11SelectTouch(unsigned long window, bool enable);
// True when the server has a direct-touch device (a touch screen).
bool X11HasTouchScreen();
bool X11QueryPointer(int* x, int* y);
// The X windows that show at root point (x, y), from the root's child (a window manager's frame,
// or the window itself) down to the deepest one; at most max. False without a display.
bool X11WindowChainAt(int x, int y, unsigned long* chain, int max, int* count);
// The process's connection (a Display*), null without a display.
void* X11NativeDisplay();

// Monitors as XRandR reports them (root coordinates), primary first when one is marked; at most max.
struct X11MonitorInfo
{
    char name[64];
    int x, y, width, height;
    bool primary;
    int refreshHz; // 0 when the server does not say
};
int X11QueryMonitors(X11MonitorInfo* out, int max);
// The modes a monitor's outputs offer, plus its current size (always present); at most max.
struct X11ModeInfo
{
    int width, height, refreshHz;
};
int X11QueryMonitorModes(int monitorIndex, X11ModeInfo* out, int max);
// Root coordinates of the primary monitor's top-left corner (0, 0 without monitors).
void X11ScreenOrigin(int* x, int* y);
// A modal box with the text; returns when it is clicked, a key is pressed or it is closed.
void X11ShowMessageBox(const char* captionUtf8, const char* textUtf8);

// Size of the default screen; false without a display.
bool X11ScreenSize(int* width, int* height);

// Cursors through Xcursor. The size is the theme's default cursor size (32 without a display).
int X11CursorSize();
// A cursor from premultiplied-free ARGB pixels (0xAARRGGBB, rows top to bottom); 0 on failure.
unsigned long X11CreateArgbCursor(int width, int height, int hotspotX, int hotspotY, const uint32_t* argb);
// The theme's arrow; an invisible cursor for hidden = true.
unsigned long X11StandardCursor(bool hidden);
void X11FreeCursor(unsigned long cursor);
void X11DefineCursor(unsigned long window, unsigned long cursor);

// The CLIPBOARD selection as UTF-8 text. Setting takes ownership (requests are answered while events
// are read); null takes it while offering no text. Getting asks the owner and waits at most timeoutMs
// for the answer; false when nobody offers text.
bool X11SetClipboardText(const char* utf8);
bool X11GetClipboardText(std::string& out, int timeoutMs);
// False when nobody owns the selection or this process owns it without text.
bool X11ClipboardMayHaveText();

// Simple drawing into a window (colours as 0xRRGGBB), for the dialogs of the window layer.
void X11FillRect(unsigned long window, int x, int y, int width, int height, unsigned rgb);
void X11DrawRect(unsigned long window, int x, int y, int width, int height, unsigned rgb);
void X11DrawText(unsigned long window, int x, int baselineY, const char* utf8, unsigned rgb);
// The width in pixels X11DrawText gives the text; -1 without a display.
int X11TextWidth(const char* utf8);
void X11Flush();
