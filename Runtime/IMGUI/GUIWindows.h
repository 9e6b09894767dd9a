#pragma once
// GUI windows: a record per window id on each display, declared anew in every layout pass and
// forgotten when a pass no longer declares it. Windows are ordered by depth (index 0 in front);
// the focused one shows keyboard focus; mouse and keyboard events go to the window under the
// mouse, the focused one or the modal one, which takes every event and blocks the rest. The
// managed window functions run inside the window's clip rectangle and GUI matrix.

#include "IMGUI/GUIState.h"
#include "IMGUI/GUIStyleDrawing.h"
#include "Math/Color.h"
#include "Math/Matrix4x4.h"
#include "Math/Rect.h"

#include <cstdint>
#include <vector>

struct MonoObject;

struct GUIWindow
{
    int32_t id = 0;
    IDList idList;
    Rectf rect;
    int32_t depth = -1;  // -1 when new or just focused; after a sort, the position in the array
    GUIContent title;
    bool used = false;   // declared since the last layout pass began
    bool moved = false;  // the rectangle was dragged or moved: the next DoWindow keeps it
    uint8_t forceRect = 0;
    // Managed handles (function, skin, style), taken by DoWindow and released after every event.
    uint64_t function = 0;
    uint64_t skin = 0;
    uint64_t style = 0;
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf backgroundColor = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf contentColor = ColorRGBAf(1, 1, 1, 1);
    Matrix4x4f matrix = Matrix4x4f(Matrix4x4f::kIdentity);
    bool enabled = true;

    ~GUIWindow() { ReleaseHandles(); }
    void ReleaseHandles();
    // Draws the background and runs the window function in the window's clip.
    void OnGUI(GUIState& state);
};

struct GUIWindowState
{
    std::vector<GUIWindow*> windows;  // the non-modal windows, owned; after a sort index 0 is the front
    int32_t focusedWindow = -1;
    bool sortNeeded = false;
    GUIWindow* currentWindow = nullptr;  // the window whose function runs
    GUIWindow* modalWindow = nullptr;    // owned, not in the array

    GUIWindowState() = default;
    GUIWindowState(const GUIWindowState&) = delete;
    GUIWindowState& operator=(const GUIWindowState&) = delete;
    ~GUIWindowState();

    // Array first, then the modal window.
    GUIWindow* FindWindowWithID(int32_t id);
    GUIWindow* FindFocusedWindow() { return FindWindowWithID(focusedWindow); }
    // The modal window when the mouse is in it, else the front-most array window under the mouse
    // in its own GUI matrix. Leaves the clip state's matrix changed: the caller restores it.
    GUIWindow* FindWindowUnderMouse(GUIState& state);
    // By ascending depth; every depth becomes the window's index.
    void SortWindows();
    void ReleaseHandles();
};

// What the windows need from the managed side; the module installs the runtime's versions. Without
// them no handle is taken and no window function runs.
struct GUIWindowManagedCalls
{
    uint64_t (*hold)(MonoObject* object);
    void (*release)(uint64_t handle);
    // GUI.CallWindowDelegate (function, id, skin, forceRect, width, height, style); a managed
    // exception goes to EndGUIFromException and is logged when that does not handle it.
    void (*callWindowFunction)(GUIWindow& window, float width, float height);
    // The native style record of the managed style the handle holds; null for none.
    const GUIStyle* (*styleRecord)(uint64_t styleHandle);
};
void SetGUIWindowManagedCalls(const GUIWindowManagedCalls* calls);

// Declares the window for this event; returns its rectangle (the dragged one once it was moved).
Rectf DoWindow(GUIState& state, int32_t id, const Rectf& rect, MonoObject* function, const GUIContent& title, MonoObject* style,
               MonoObject* skin, uint8_t forceRect, bool isModal);
