#pragma once
// A window's pixels as the X server holds them, as a picture of the demo's picture tests. X11
// defines plain names (None, Bool, Status): include it after the test framework.

#include "DemoPictures.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace demopictures
{
// The window's client pixels as read from the X server (24-bit true colour); empty when it is not
// viewable.
inline Picture ReadWindow(Display* display, Window window)
{
    Picture picture;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return picture;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return picture;
    picture.width = attributes.width;
    picture.height = attributes.height;
    picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            const unsigned long pixel = XGetPixel(image, x, y);
            uint8_t* out = &picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3];
            out[0] = static_cast<uint8_t>((pixel & image->red_mask) >> 16);
            out[1] = static_cast<uint8_t>((pixel & image->green_mask) >> 8);
            out[2] = static_cast<uint8_t>(pixel & image->blue_mask);
        }
    XDestroyImage(image);
    return picture;
}
}  // namespace demopictures
