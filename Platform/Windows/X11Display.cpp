#include "Platform/Windows/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace
{
Display* gDisplay = nullptr;
Atom gDeleteWindow = 0;
Atom gNetWmName = 0;
Atom gUtf8String = 0;

Display* GetDisplay()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || name[0] == 0)
            return;
        XInitThreads();
        gDisplay = XOpenDisplay(name);
        if (gDisplay == nullptr)
            return;
        gDeleteWindow = XInternAtom(gDisplay, "WM_DELETE_WINDOW", False);
        gNetWmName = XInternAtom(gDisplay, "_NET_WM_NAME", False);
        gUtf8String = XInternAtom(gDisplay, "UTF8_STRING", False);
    });
    return gDisplay;
}

unsigned VirtualKeyFor(KeySym sym)
{
    if (sym >= XK_a && sym <= XK_z) return static_cast<unsigned>('A' + (sym - XK_a));
    if (sym >= XK_A && sym <= XK_Z) return static_cast<unsigned>('A' + (sym - XK_A));
    if (sym >= XK_0 && sym <= XK_9) return static_cast<unsigned>('0' + (sym - XK_0));
    if (sym >= XK_F1 && sym <= XK_F12) return static_cast<unsigned>(0x70 + (sym - XK_F1));
    switch (sym)
    {
    case XK_Return: case XK_KP_Enter: return 0x0D;
    case XK_Escape: return 0x1B;
    case XK_space: return 0x20;
    case XK_BackSpace: return 0x08;
    case XK_Tab: return 0x09;
    case XK_Left: return 0x25;
    case XK_Up: return 0x26;
    case XK_Right: return 0x27;
    case XK_Down: return 0x28;
    case XK_Shift_L: case XK_Shift_R: return 0x10;
    case XK_Control_L: case XK_Control_R: return 0x11;
    case XK_Alt_L: case XK_Alt_R: return 0x12;
    default: return 0;
    }
}

void FillKey(XKeyEvent& key, X11Event* out)
{
    out->virtualKey = VirtualKeyFor(XLookupKeysym(&key, 0));
    out->scanCode = key.keycode >= 8 ? key.keycode - 8 : 0;
    out->altDown = (key.state & Mod1Mask) != 0;
}

bool gNextPressIsRepeat = false;
} // namespace

bool X11Available() { return GetDisplay() != nullptr; }

int X11ConnectionFd() { return GetDisplay() ? ConnectionNumber(gDisplay) : -1; }

bool X11HasPendingEvents() { return GetDisplay() && XPending(gDisplay) > 0; }

bool X11NextEvent(X11Event* out)
{
    Display* d = GetDisplay();
    if (d == nullptr)
        return false;
    while (XPending(d) > 0)
    {
        XEvent e;
        XNextEvent(d, &e);
        *out = X11Event{};
        out->window = e.xany.window;
        switch (e.type)
        {
        case ClientMessage:
            if (static_cast<Atom>(e.xclient.data.l[0]) != gDeleteWindow)
                continue;
            out->kind = X11Event::kClose;
            return true;
        case FocusIn:
            out->kind = X11Event::kFocusIn;
            return true;
        case FocusOut:
            out->kind = X11Event::kFocusOut;
            return true;
        case Expose:
            if (e.xexpose.count != 0)
                continue;
            out->kind = X11Event::kExpose;
            return true;
        case ConfigureNotify:
            out->kind = X11Event::kConfigure;
            out->x = e.xconfigure.x;
            out->y = e.xconfigure.y;
            out->width = e.xconfigure.width;
            out->height = e.xconfigure.height;
            return true;
        case KeyPress:
            out->kind = X11Event::kKeyDown;
            FillKey(e.xkey, out);
            out->repeat = gNextPressIsRepeat;
            gNextPressIsRepeat = false;
            return true;
        case KeyRelease:
            // Auto-repeat arrives as a release immediately followed by a press with the same time.
            if (XEventsQueued(d, QueuedAfterReading) > 0)
            {
                XEvent next;
                XPeekEvent(d, &next);
                if (next.type == KeyPress && next.xkey.time == e.xkey.time && next.xkey.keycode == e.xkey.keycode)
                {
                    gNextPressIsRepeat = true;
                    continue;
                }
            }
            out->kind = X11Event::kKeyUp;
            FillKey(e.xkey, out);
            return true;
        case MotionNotify:
            out->kind = X11Event::kMouseMove;
            out->x = e.xmotion.x;
            out->y = e.xmotion.y;
            return true;
        case ButtonPress:
        case ButtonRelease:
            out->kind = e.type == ButtonPress ? X11Event::kButtonDown : X11Event::kButtonUp;
            out->button = static_cast<int>(e.xbutton.button);
            out->x = e.xbutton.x;
            out->y = e.xbutton.y;
            return true;
        default:
            continue;
        }
    }
    return false;
}

unsigned long X11CreateWindow(int x, int y, int width, int height, const char* titleUtf8, bool)
{
    Display* d = GetDisplay();
    if (d == nullptr)
        return 0;
    int screen = DefaultScreen(d);
    ::Window w = XCreateSimpleWindow(d, RootWindow(d, screen), x, y, static_cast<unsigned>(width > 0 ? width : 1),
                                     static_cast<unsigned>(height > 0 ? height : 1), 0, BlackPixel(d, screen),
                                     BlackPixel(d, screen));
    XSelectInput(d, w, ExposureMask | StructureNotifyMask | FocusChangeMask | KeyPressMask | KeyReleaseMask |
                           ButtonPressMask | ButtonReleaseMask | PointerMotionMask);
    XSetWMProtocols(d, w, &gDeleteWindow, 1);
    XClassHint* hint = XAllocClassHint();
    if (hint != nullptr)
    {
        hint->res_name = const_cast<char*>("qorva");
        hint->res_class = const_cast<char*>("Qorva");
        XSetClassHint(d, w, hint);
        XFree(hint);
    }
    X11SetTitle(w, titleUtf8);
    XFlush(d);
    return w;
}

void X11DestroyWindow(unsigned long window)
{
    if (Display* d = GetDisplay(); d != nullptr && window != 0)
    {
        XDestroyWindow(d, window);
        XFlush(d);
    }
}

void X11ShowWindow(unsigned long window, bool show)
{
    if (Display* d = GetDisplay(); d != nullptr && window != 0)
    {
        if (show)
            XMapRaised(d, window);
        else
            XUnmapWindow(d, window);
        XFlush(d);
    }
}

void X11SetTitle(unsigned long window, const char* titleUtf8)
{
    Display* d = GetDisplay();
    if (d == nullptr || window == 0)
        return;
    const char* title = titleUtf8 ? titleUtf8 : "";
    XStoreName(d, window, title);
    XChangeProperty(d, window, gNetWmName, gUtf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
    XFlush(d);
}

void X11MoveResize(unsigned long window, int x, int y, int width, int height)
{
    if (Display* d = GetDisplay(); d != nullptr && window != 0)
    {
        XMoveResizeWindow(d, window, x, y, static_cast<unsigned>(width > 0 ? width : 1),
                          static_cast<unsigned>(height > 0 ? height : 1));
        XFlush(d);
    }
}

void X11FocusWindow(unsigned long window)
{
    if (Display* d = GetDisplay(); d != nullptr && window != 0)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(d, window, &attributes) && attributes.map_state == IsViewable)
            XSetInputFocus(d, window, RevertToParent, CurrentTime);
        XFlush(d);
    }
}

void X11ShowMessageBox(const char* captionUtf8, const char* textUtf8)
{
    Display* d = GetDisplay();
    if (d == nullptr)
        return;
    std::vector<std::string> lines;
    std::string text = textUtf8 ? textUtf8 : "";
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    lines.push_back("");
    lines.push_back("[ OK ]");
    int height = 30 + 16 * static_cast<int>(lines.size());
    int screen = DefaultScreen(d);
    ::Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 100, 100, 520, static_cast<unsigned>(height), 1,
                                     BlackPixel(d, screen), WhitePixel(d, screen));
    XSelectInput(d, w, ExposureMask | KeyPressMask | ButtonPressMask);
    XSetWMProtocols(d, w, &gDeleteWindow, 1);
    X11SetTitle(w, captionUtf8);
    XMapRaised(d, w);
    GC gc = XCreateGC(d, w, 0, nullptr);
    XSetForeground(d, gc, BlackPixel(d, screen));
    for (bool done = false; !done;)
    {
        XEvent e;
        XWindowEvent(d, w, ExposureMask | KeyPressMask | ButtonPressMask, &e);
        switch (e.type)
        {
        case Expose:
            for (size_t i = 0; i < lines.size(); ++i)
                XDrawString(d, w, gc, 12, 24 + 16 * static_cast<int>(i), lines[i].c_str(), static_cast<int>(lines[i].size()));
            break;
        case KeyPress:
        case ButtonPress:
            done = true;
            break;
        default:
            break;
        }
        // XWindowEvent does not report ClientMessage: check for a close request without blocking.
        XEvent close;
        if (XCheckTypedWindowEvent(d, w, ClientMessage, &close))
            done = true;
    }
    XFreeGC(d, gc);
    XDestroyWindow(d, w);
    XFlush(d);
}
