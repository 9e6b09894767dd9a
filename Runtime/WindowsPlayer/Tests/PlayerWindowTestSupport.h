#pragma once
// What the tests of the real player in a private Xvfb server share to watch its windows from a
// second X client: finding a top-level window by its title, polling a condition up to a bound, the
// demo camera's sky pixel and an X error handler that lets a window vanish between two requests.

// Google Test comes before Xlib, whose macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <string>
#include <thread>

namespace xtest
{
// The top-level window with this title, or 0. Under a window manager that frames its windows the
// title is on the client window inside the frame, so the search goes down the tree.
inline Window FindWindowIn(Display* display, Window parent, const char* title, int depth)
{
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name != nullptr)
        {
            if (std::string(name) == title)
                found = children[i];
            XFree(name);
        }
    }
    for (unsigned int i = 0; i < count && found == 0 && depth > 0; ++i)
        found = FindWindowIn(display, children[i], title, depth - 1);
    if (children != nullptr)
        XFree(children);
    return found;
}
inline Window FindTopLevel(Display* display, const char* title)
{
    return FindWindowIn(display, DefaultRootWindow(display), title, 2);
}

// Polls the condition up to the limit: a bound against a broken player, not a timing assumption.
template <class Condition>
bool WaitFor(Condition condition, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

// The pixel in the window's middle column a tenth of the way down, where the demo camera sees only
// its background (the scene's objects are lower in the picture), as 0xRRGGBB; -1 when the window is
// not viewable.
inline long SkyPixel(Display* display, Window window)
{
    XWindowAttributes attributes;
    if (window == 0 || !XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return -1;
    XImage* image = XGetImage(display, window, attributes.width / 2, attributes.height / 10, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return -1;
    const long pixel = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
    return pixel;
}

// Sends Return to the window: the screen selector's "Play!".
inline void PressReturn(Display* display, Window window)
{
    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.window = window;
    key.xkey.keycode = XKeysymToKeycode(display, XStringToKeysym("Return"));
    key.xkey.same_screen = True;
    XSendEvent(display, window, False, KeyPressMask, &key);
    XFlush(display);
}

// Waits up to a minute for the demo's screen selector and answers it with Return: the selector,
// or 0 when it did not appear.
inline Window AnswerScreenSelector(Display* display)
{
    Window selector = 0;
    if (WaitFor([&] { return (selector = FindTopLevel(display, "Qorva Demo Configuration")) != 0; }, 60))
        PressReturn(display, selector);
    return selector;
}

// An X error handler that ignores every error (a watched window may be destroyed between requests).
inline int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }
} // namespace xtest
