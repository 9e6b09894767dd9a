#pragma once
// Two RandR monitors on a private Xvfb server of 3200 x 1200 (see ScreenTestSupport.h).

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

// LEFT at (0, 0), 1280 x 1024, carries the server's output; RIGHT at (1280, 0), 1920 x 1200, is the
// primary. In screen coordinates the primary is at (0, 0) and LEFT at (-1280, 0).
inline void SetTwoRandRMonitors()
{
    // RandR monitors live as long as the connection of the client that made them: this one stays
    // open for the life of the child process.
    Display* gMonitorClient = XOpenDisplay(nullptr);
    ASSERT_NE(gMonitorClient, nullptr);
    Window root = DefaultRootWindow(gMonitorClient);
    XRRScreenResources* resources = XRRGetScreenResources(gMonitorClient, root);
    ASSERT_NE(resources, nullptr);
    ASSERT_GE(resources->noutput, 1);
    XRRMonitorInfo* left = XRRAllocateMonitor(gMonitorClient, 1);
    left->name = XInternAtom(gMonitorClient, "LEFT", False);
    left->x = 0;
    left->y = 0;
    left->width = 1280;
    left->height = 1024;
    left->mwidth = 340;
    left->mheight = 270;
    left->outputs[0] = resources->outputs[0];
    XRRSetMonitor(gMonitorClient, root, left);
    XRRMonitorInfo* right = XRRAllocateMonitor(gMonitorClient, 0);
    right->name = XInternAtom(gMonitorClient, "RIGHT", False);
    right->x = 1280;
    right->y = 0;
    right->width = 1920;
    right->height = 1200;
    right->mwidth = 500;
    right->mheight = 310;
    right->primary = True;
    XRRSetMonitor(gMonitorClient, root, right);
    XSync(gMonitorClient, False);
    XFree(left);
    XFree(right);
    XRRFreeScreenResources(resources);
}
