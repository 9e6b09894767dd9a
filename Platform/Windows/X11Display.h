#pragma once
// The X11 connection under the window layer: one display connection for the process, opened on
// first use when DISPLAY is set. Every function is a no-op (or answers "none") without a display.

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
    };
    Kind kind;
    unsigned long window;
    int x, y, width, height;
    unsigned virtualKey;
    unsigned scanCode;
    int button;
    bool altDown;
    bool repeat;
};

bool X11Available();
int X11ConnectionFd();
bool X11HasPendingEvents();
// Takes the next event that concerns the window layer; false when none is queued.
bool X11NextEvent(X11Event* event);
unsigned long X11CreateWindow(int x, int y, int width, int height, const char* titleUtf8, bool decorated);
void X11DestroyWindow(unsigned long window);
void X11ShowWindow(unsigned long window, bool show);
void X11SetTitle(unsigned long window, const char* titleUtf8);
void X11MoveResize(unsigned long window, int x, int y, int width, int height);
void X11FocusWindow(unsigned long window);
// A modal box with the text; returns when it is clicked, a key is pressed or it is closed.
void X11ShowMessageBox(const char* captionUtf8, const char* textUtf8);
