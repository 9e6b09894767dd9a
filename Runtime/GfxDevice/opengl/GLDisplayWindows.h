#pragma once
// Secondary display windows of the OpenGL devices. The legacy OpenGL device opens a popup window
// with a context of its own on each extra display a script activates, presents them with the main
// window and destroys them with itself; the OpenGL core device opens none and says so.

#include "GfxDevice/opengl/GLContext.h"

#include <vector>

// One record per display of the display table; a record with a context has its window open.
struct GLDisplayRecord
{
    GraphicsContextHandle context = nullptr;
    int width = 0;
    int height = 0;
    int displayIndex = -1;
};

// The records become one zeroed record per display of the table.
void ResizeGLDisplayRecords(std::vector<GLDisplayRecord>& records);
// Opens display `index`'s window ("Qorva Secondary Display", a popup of the player's window class at
// the display's position and rendering size) and its context. False when the table has no usable
// record for the index (none, the main display, no monitor), the record is already open, or the
// window or its context cannot be made.
bool ActivateGLDisplayWindow(std::vector<GLDisplayRecord>& records, int index);
// Makes display `index`'s context current; false when it has none. Each context has GL state of its
// own: the device re-synchronises its cached state and sets its viewport.
bool SetGLActiveDisplay(std::vector<GLDisplayRecord>& records, int index);
// Presents every open display window, then makes the active context current again; true when a
// display was presented (the device's cached state then follows another context).
bool SwapGLDisplayWindows(std::vector<GLDisplayRecord>& records);
// Destroys every open display's context and window.
void DestroyGLDisplayWindows(std::vector<GLDisplayRecord>& records);
// The OpenGL core device's answer: after the same record checks as ActivateGLDisplayWindow it logs
// that it cannot open extra displays. Always false.
bool RefuseGLCoreMultiDisplay(const std::vector<GLDisplayRecord>& records, int index);
