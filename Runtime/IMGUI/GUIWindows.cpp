/*
 * Keeps the GUI's windows between events and runs their functions at the right moment. DoWindow
 * only records a window with the colours, matrix and managed handles of that moment; the function
 * runs later, from BeginWindows for an input event's target or from EndWindows for layout and
 * repaint. A layout event marks windows unused in BeginWindows, DoWindow marks them used again,
 * and EndWindows destroys the rest, so the three must run in that order. The modal window lives
 * outside the ordinary array and is painted by RepaintModalWindow. A window function can close the
 * whole window state, so m_Windows is read again after such calls.
 */
#include "IMGUI/GUIWindows.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"

#include <algorithm>
#include <cfloat>

namespace
{
// The pointer is kept, not a copy, so the table must outlive its use here. While it is null no
// object is held and no window function runs.
const GUIWindowManagedCalls* gCalls = nullptr;

// One drag at a time, whatever the window or display.
Vector2f gDragOffset;
// The size at the moment of the press, which the window keeps for the whole drag.
Vector2f gDragSize;

// The file the two modal-window messages name.
const char* const kWindowsFile = "Runtime/IMGUI/GUIWindows";

// A handle of 0 stands for no object, and the rest of the code tests for that before using one.
uint64_t Hold(MonoObject* object) { return gCalls != nullptr && object != nullptr ? gCalls->hold(object) : 0; }

void Release(uint64_t& handle)
{
    if (handle != 0 && gCalls != nullptr)
        gCalls->release(handle);
    // Clearing the handle makes a second release do nothing, which matters because windows are
    // released both after events and on every DoWindow call.
    handle = 0;
}

// x' = m00 x + m01 y + m03, y' = m10 x + m11 y + m13.
Vector2f Affine(const Matrix4x4f& m, const Vector2f& p)
{
    return Vector2f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3), m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3));
}

bool SameRect(const Rectf& a, const Rectf& b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }

// What BeginWindows and EndWindows put back when they are done.
struct SavedGUIValues
{
    Matrix4x4f matrix;
    int32_t enabled;
    ColorRGBAf color, backgroundColor, contentColor;

    // Must be built before the clip or any window matrix is changed, since it reads the values as
    // they are at that moment.
    explicit SavedGUIValues(GUIState& state)
        : matrix(state.m_Clip.GetMatrix()), enabled(state.m_OnGUI.enabled), color(state.m_OnGUI.color),
          backgroundColor(state.m_OnGUI.backgroundColor), contentColor(state.m_OnGUI.contentColor)
    {
    }
    void Restore(GUIState& state) const
    {
        state.m_Clip.SetMatrix(state.GetEvent(), matrix);
        state.m_OnGUI.enabled = enabled;
        state.m_OnGUI.color = color;
        state.m_OnGUI.backgroundColor = backgroundColor;
        state.m_OnGUI.contentColor = contentColor;
    }
};

void DestroyWindow(GUIWindow* window) { QORVA_DELETE(window, kMemEditorGui); }
}  // namespace

void SetGUIWindowManagedCalls(const GUIWindowManagedCalls* calls) { gCalls = calls; }

void GUIWindow::ReleaseHandles()
{
    Release(function);
    Release(skin);
    Release(style);
}

// Puts back the values DoWindow recorded, draws the frame, then runs the window function in the
// window's own coordinates. Colours, enabled flag and matrix stay changed on return; BeginWindows
// and EndWindows restore them once for all windows.
void GUIWindow::OnGUI(GUIState& state)
{
    GUIWindowState& windows = *state.m_Windows;
    const int32_t onFocusedBefore = state.m_OnGUI.onFocusedWindow;
    state.m_OnGUI.color = color;
    state.m_OnGUI.backgroundColor = backgroundColor;
    state.m_OnGUI.contentColor = contentColor;
    state.m_OnGUI.enabled = enabled ? 1 : 0;
    InputEvent& event = state.GetEvent();
    state.m_Clip.SetMatrix(event, matrix);
    // While this is set DoWindow refuses nested windows, and DragWindow knows which window to
    // move.
    windows.currentWindow = this;
    const bool focused = windows.focusedWindow == id;
    // Has to be tested before the clip is pushed, while the mouse position and the window's
    // rectangle are in the same coordinates.
    const bool inside = GUIRectContains(rect, event.mousePosition);
    if (event.type == kGUIEventRepaint && inside)
        state.m_MouseUsed = 1;
    if (event.type == kGUIEventRepaint && style != 0 && gCalls != nullptr)
    {
        if (const GUIStyle* record = gCalls->styleRecord(style))
            DrawGUIStyle(*record, state, rect, title, inside, false, focused, false);
    }
    Vector2f scroll(0.0f, 0.0f);
    // From here the window's corner is the origin, which is why the function is given a width and
    // a height but no position.
    state.m_Clip.Push(state.GetEvent(), rect, scroll, Vector2f(0.0f, 0.0f), false);
    IDList* savedList = state.m_IDList;
    // Each window has its own ID list, so its control IDs do not depend on how many controls run
    // outside it.
    state.BeginOnGUI(idList);
    state.m_OnGUI.onFocusedWindow = focused ? 1 : 0;
    if (function != 0 && gCalls != nullptr)
        gCalls->callWindowFunction(*this, rect.width, rect.height);
    // The function may have closed the display's windows (a new scene): read the state again.
    state.EndOnGUI();
    // After the call only locals and the state are read, no member of this window, because the
    // window may have gone together with the display's windows.
    state.m_IDList = savedList;
    state.m_Clip.Pop(state.GetEvent());
    if (state.m_Windows != nullptr)
        state.m_Windows->currentWindow = nullptr;
    state.m_OnGUI.onFocusedWindow = onFocusedBefore;
}

GUIWindowState::~GUIWindowState()
{
    for (GUIWindow* window : windows)
        DestroyWindow(window);
    windows.clear();
    // The modal window is not in the array, so it needs its own destruction.
    if (modalWindow != nullptr)
        DestroyWindow(modalWindow);
    modalWindow = nullptr;
}

GUIWindow* GUIWindowState::FindWindowWithID(int32_t id)
{
    for (GUIWindow* window : windows)
        if (window->id == id)
            return window;
    if (modalWindow != nullptr && modalWindow->id == id)
        return modalWindow;
    return nullptr;
}

GUIWindow* GUIWindowState::FindWindowUnderMouse(GUIState& state)
{
    // The matrices are tried on a copy of the event, so the real one keeps its mouse position. The
    // clip, however, is left with the matrix of the last window tested, and callers must set
    // theirs again.
    InputEvent copy = state.GetEvent();
    if (modalWindow != nullptr && GUIRectContains(modalWindow->rect, copy.mousePosition))
        return modalWindow;
    // Sorted windows run from front to back, so the first hit is the one on top.
    for (GUIWindow* window : windows)
    {
        state.m_Clip.SetMatrix(copy, window->matrix);
        if (GUIRectContains(window->rect, copy.mousePosition))
            return window;
    }
    return nullptr;
}

void GUIWindowState::SortWindows()
{
    // Stable, so windows of equal depth keep their order. Depths are then renumbered from 0: 0, 1
    // and -1 put the third window first and become 0, 1 and 2. This keeps -1 free as a depth in
    // front of every sorted window.
    std::stable_sort(windows.begin(), windows.end(), [](const GUIWindow* a, const GUIWindow* b) { return a->depth < b->depth; });
    for (size_t i = 0; i < windows.size(); ++i)
        windows[i]->depth = int32_t(i);
    sortNeeded = false;
}

// The windows themselves stay, with their rectangles and depths. Without a function handle a
// window is no longer run for input until DoWindow records it again.
void GUIWindowState::ReleaseHandles()
{
    for (GUIWindow* window : windows)
        window->ReleaseHandles();
    if (modalWindow != nullptr)
        modalWindow->ReleaseHandles();
}

Rectf DoWindow(GUIState& state, int32_t id, const Rectf& rect, MonoObject* function, const GUIContent& title, MonoObject* style,
               MonoObject* skin, uint8_t forceRect, bool isModal)
{
    if (state.m_Windows == nullptr)
        state.m_Windows = QORVA_NEW(GUIWindowState, kMemEditorGui)();
    GUIWindowState& windows = *state.m_Windows;
    if (windows.currentWindow != nullptr)
    {
        ErrorString("GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a OnGUI code path.");
        return Rectf(0, 0, 0, 0);
    }
    GUIWindow* window = windows.FindWindowWithID(id);
    if (window == nullptr)
    {
        // A new modal window is turned down while another exists. No window is made, and the
        // caller gets its own rectangle back.
        if (isModal && windows.modalWindow != nullptr)
        {
            DebugStringToFile("You cannot show two modal windows at once", 0, kWindowsFile, 160, kLogModeError);
            return rect;
        }
        window = QORVA_NEW(GUIWindow, kMemEditorGui)();
        window->id = id;
        // Sorted depths start at 0, so -1 brings a new window to the front at the next sort.
        window->depth = -1;
        if (isModal)
            windows.modalWindow = window;
        else
        {
            windows.windows.push_back(window);
            windows.sortNeeded = true;
        }
    }
    else if (isModal && window != windows.modalWindow)
    {
        if (windows.modalWindow == nullptr)
        {
            // The window moves from the array to the modal slot. Left in both, it would be run
            // twice and destroyed twice. It is sure to be in the array, since the lookup found it
            // and it is not the modal one.
            windows.windows.erase(std::find(windows.windows.begin(), windows.windows.end(), window));
            windows.modalWindow = window;
            windows.sortNeeded = true;
        }
        else
            DebugStringToFile("Attempting to show modal windows at once; the newer windows will not be modal", 0, kWindowsFile, 198,
                              kLogModeError);
    }
    // A rectangle set by a drag or by MoveWindow wins once over the caller's. If the caller passes
    // x 10 after a drag to 60, this call keeps and returns 60; passing 10 again next time moves
    // the window back.
    if (window->moved)
        window->moved = false;
    else
        window->rect = rect;
    window->title = title;
    // The old handles must go before new ones are stored, or they could no longer be released.
    window->ReleaseHandles();
    window->style = Hold(style);
    window->function = Hold(function);
    window->skin = Hold(skin);
    window->used = true;
    // The function runs after the caller has gone on and perhaps changed these values, so they are
    // captured now for GUIWindow::OnGUI.
    window->enabled = state.m_OnGUI.enabled != 0;
    window->color = state.m_OnGUI.color;
    window->backgroundColor = state.m_OnGUI.backgroundColor;
    window->contentColor = state.m_OnGUI.contentColor;
    window->matrix = state.m_Clip.GetMatrix();
    window->forceRect = forceRect;
    return window->rect;
}

void GUIState::BeginWindows(bool clearClip, bool ignoreModal)
{
    if (m_Windows == nullptr)
        return;
    GUIWindowState& windows = *m_Windows;
    GUIWindow* modal = ignoreModal ? nullptr : windows.modalWindow;
    const SavedGUIValues saved(*this);
    if (clearClip)
        m_Clip.BeginOnGUI(GetEvent());
    // The search under the mouse takes the first hit, so the order must be right before any event
    // is routed.
    if (windows.sortNeeded)
        windows.SortWindows();
    GUIWindow* target = nullptr;
    const int type = GetEvent().type;
    switch (type)
    {
    case InputEvent::kMouseDown:
        // Cleared first, so a press beside all windows leaves none focused.
        windows.focusedWindow = -1;
        target = modal != nullptr ? modal : windows.FindWindowUnderMouse(*this);
        if (target != nullptr)
        {
            // In front of every sorted depth, so the sort puts the pressed window first. For the
            // modal window it has no effect on the order, as that one is not sorted.
            target->depth = -1;
            windows.focusedWindow = target->id;
            windows.SortWindows();
        }
        break;
    case InputEvent::kMouseUp:
    case InputEvent::kMouseMove:
    case InputEvent::kMouseDrag:
        if (modal != nullptr)
            target = modal;
        else if (m_Shared->hotControl == 0)
            target = windows.FindWindowUnderMouse(*this);
        else
            target = windows.FindFocusedWindow();
        break;
    case InputEvent::kScrollWheel:
    case 9:
    case 10:
    case 15:
        target = modal != nullptr ? modal : windows.FindWindowUnderMouse(*this);
        break;
    case kGUIEventRepaint:
        // Controls are hovered only when no window lies over the mouse; nothing runs here.
        m_Shared->hoverEnabled = (modal == nullptr && windows.FindWindowUnderMouse(*this) == nullptr) ? 1 : 0;
        // The search set window matrices: the GUI matrix goes back, nothing else is restored.
        m_Clip.SetMatrix(GetEvent(), saved.matrix);
        return;
    case kGUIEventLayout:
        // Whatever DoWindow does not mark again during this layout event is destroyed in
        // EndWindows.
        for (GUIWindow* window : windows.windows)
            window->used = false;
        if (!ignoreModal && windows.modalWindow != nullptr)
            windows.modalWindow->used = false;
        break;
    default:
        target = modal != nullptr ? modal : windows.FindFocusedWindow();
        break;
    }
    // The handle is 0 when the window's handles have been released and it has not been submitted
    // since.
    if (target != nullptr && target->function != 0)
        target->OnGUI(*this);
    if (m_Windows != nullptr && !ignoreModal && m_Windows->modalWindow != nullptr)
    {
        // Nothing behind the modal window reacts to what it did not use.
        InputEvent& event = GetEvent();
        const bool mouse = event.type == InputEvent::kMouseDown || event.type == InputEvent::kScrollWheel;
        // With a hot control these events pass through, so a control that holds the mouse still
        // sees its release.
        const bool unhot = (event.type == InputEvent::kMouseUp || event.type == InputEvent::kMouseMove ||
                            event.type == InputEvent::kMouseDrag) &&
                           m_Shared->hotControl == 0;
        if (mouse || unhot)
            event.type = InputEvent::kIgnore;
    }
    saved.Restore(*this);
    if (clearClip)
        m_Clip.EndOnGUI(GetEvent());
}

void GUIState::EndWindows(bool ignoreModal)
{
    if (m_Windows == nullptr)
        return;
    const SavedGUIValues saved(*this);
    const int type = GetEvent().type;
    if (type == kGUIEventRepaint)
    {
        GUIWindowState& windows = *m_Windows;
        // Picked once, before any function runs, so hovering goes to the topmost window under the
        // mouse and not to those it covers.
        GUIWindow* hovered = windows.modalWindow != nullptr ? windows.modalWindow : windows.FindWindowUnderMouse(*this);
        // Copied: a window function may close windows while the walk runs.
        const std::vector<GUIWindow*> order = windows.windows;
        // Back to front, so the windows in front are painted last.
        for (size_t k = order.size(); k-- > 0;)
        {
            m_Shared->hoverEnabled = (order[k] == hovered && windows.modalWindow == nullptr) ? 1 : 0;
            order[k]->OnGUI(*this);
            // A changed pointer means the state was closed, and the copied list then points at
            // destroyed windows.
            if (m_Windows != &windows)
                break;
        }
        // The controls that follow can hover again, unless a modal window is up and not ignored.
        m_Shared->hoverEnabled = (m_Windows != nullptr && m_Windows->modalWindow != nullptr && !ignoreModal) ? 0 : 1;
    }
    else if (type == kGUIEventLayout)
    {
        GUIWindowState& windows = *m_Windows;
        // Walking from the end keeps an erase from shifting windows that are still to be checked.
        for (size_t k = windows.windows.size(); k-- > 0;)
        {
            if (windows.windows[k]->used)
                continue;
            DestroyWindow(windows.windows[k]);
            windows.windows.erase(windows.windows.begin() + std::ptrdiff_t(k));
            windows.sortNeeded = true;
        }
        if (!ignoreModal && windows.modalWindow != nullptr && !windows.modalWindow->used)
        {
            DestroyWindow(windows.modalWindow);
            windows.modalWindow = nullptr;
        }
        // Focus stays on a window that remains, the modal one included.
        if (windows.FindWindowWithID(windows.focusedWindow) == nullptr)
            windows.focusedWindow = -1;
        // Sorting also closes the gaps that removed windows leave in the depths.
        if (windows.sortNeeded)
            windows.SortWindows();
        // Window functions take part in the layout pass.
        if (!ignoreModal && windows.modalWindow != nullptr)
            windows.modalWindow->OnGUI(*this);
        const std::vector<GUIWindow*> order = windows.windows;
        for (GUIWindow* window : order)
        {
            if (m_Windows != &windows)
                break;
            window->OnGUI(*this);
        }
    }
    saved.Restore(*this);
    // After a layout the handles stay, because BeginWindows needs them for the next event before
    // DoWindow is called again. With a modal window that is not ignored, RepaintModalWindow
    // releases them instead, as it still has to call that window's function.
    if (type != kGUIEventLayout && m_Windows != nullptr && (ignoreModal || m_Windows->modalWindow == nullptr))
        m_Windows->ReleaseHandles();
}

// Paints the modal window apart from the others, with hovering turned on for it, and then releases
// the handles EndWindows left. It has to come after EndWindows, or the modal window would not lie
// on top.
void GUIState::RepaintModalWindow()
{
    if (m_Windows == nullptr)
        return;
    if (GetEvent().type == kGUIEventRepaint)
    {
        m_Shared->hoverEnabled = 1;
        if (m_Windows->modalWindow != nullptr)
            m_Windows->modalWindow->OnGUI(*this);
    }
    if (GetEvent().type != kGUIEventLayout && m_Windows != nullptr)
        m_Windows->ReleaseHandles();
}

void GUIState::DragWindow(const Rectf& dragRect)
{
    if (m_Windows == nullptr || m_Windows->currentWindow == nullptr)
    {
        ErrorString("Dragwindow can only be called within a window callback");
        return;
    }
    GUIWindow& window = *m_Windows->currentWindow;
    // Asked for on every event, not just on mouse events, so that the control IDs after it stay
    // the same from event to event.
    const int32_t id = GetControlID(0, 2);
    InputEvent& event = GetEvent();
    switch (GetEventTypeForControl(event, id))
    {
    case InputEvent::kMouseDown:
        if (GUIRectContains(dragRect, event.mousePosition))
        {
            m_Shared->hotControl = id;
            event.type = InputEvent::kUsed;
            // The offset from the window's corner to the mouse is taken in absolute coordinates,
            // with the corner sent through the window's matrix. Under an identity matrix, a window
            // at (100, 50) pressed at (120, 60) stores (20, 10).
            gDragOffset = m_Clip.GetAbsoluteMousePosition() - Affine(window.matrix, Vector2f(window.rect.x, window.rect.y));
            gDragSize = Vector2f(window.rect.width, window.rect.height);
        }
        break;
    case InputEvent::kMouseUp:
        if (m_Shared->hotControl == id)
        {
            m_Shared->hotControl = 0;
            event.type = InputEvent::kUsed;
        }
        break;
    case InputEvent::kMouseDrag:
        if (m_Shared->hotControl == id)
        {
            Matrix4x4f inverse;
            // A matrix that cannot be inverted is replaced by identity, so the drag still gives a
            // usable position.
            if (!Matrix4x4f::Invert_Full(window.matrix, inverse))
                inverse = Matrix4x4f(Matrix4x4f::kIdentity);
            // Undoes the window's matrix to get back to the coordinates of its rectangle. In the
            // example above, a mouse at (150, 90) puts the window at (130, 80).
            const Vector2f p = Affine(inverse, m_Clip.GetAbsoluteMousePosition() - gDragOffset);
            window.rect = Rectf(p.x, p.y, gDragSize.x, gDragSize.y);
            // Without this flag the next DoWindow would overwrite the dragged rectangle with the
            // caller's.
            window.moved = true;
            event.type = InputEvent::kUsed;
        }
        break;
    default:
        break;
    }
}

void GUIState::FocusWindow(int32_t id)
{
    if (m_Windows == nullptr)
        return;
    // While a modal window exists no other window can take the focus. The ID is not looked up
    // here; if no window has it, EndWindows resets the focus to -1 at the next layout.
    if (m_Windows->modalWindow == nullptr || m_Windows->modalWindow->id == id)
        m_Windows->focusedWindow = id;
}

// Front: depth min(0, smallest) - 1; back: max(0, largest) + 1. The modal window is not in the array.
static void ReorderWindow(GUIWindowState* windows, int32_t id, bool toFront)
{
    if (windows == nullptr)
        return;
    GUIWindow* window = nullptr;
    // Starting at 0 bounds the edge even when all depths lie on one side of it. Depths 0, 1 and 2
    // give -1 for the front and 3 for the back.
    int32_t edge = 0;
    for (GUIWindow* w : windows->windows)
    {
        edge = toFront ? std::min(edge, w->depth) : std::max(edge, w->depth);
        if (w->id == id)
            window = w;
    }
    if (window == nullptr)
        return;
    window->depth = toFront ? edge - 1 : edge + 1;
    // Only the depth changes now; the array is reordered at the next sort, so a walk over it is
    // not disturbed.
    windows->sortNeeded = true;
}

void GUIState::BringWindowToFront(int32_t id) { ReorderWindow(m_Windows, id, true); }
void GUIState::BringWindowToBack(int32_t id) { ReorderWindow(m_Windows, id, false); }

void GUIState::MoveWindow(int32_t id, const Rectf& rect)
{
    if (m_Windows == nullptr)
        return;
    if (GUIWindow* window = m_Windows->FindWindowWithID(id))
    {
        // An unchanged rectangle must not set the flag, or the next DoWindow would ignore the
        // caller's rectangle for nothing.
        if (!SameRect(window->rect, rect))
        {
            window->rect = rect;
            window->moved = true;
        }
    }
}

Rectf GUIState::GetWindowRect(int32_t id)
{
    if (m_Windows != nullptr)
    {
        if (GUIWindow* window = m_Windows->FindWindowWithID(id))
            return window->rect;
    }
    return Rectf(0, 0, 0, 0);
}

Rectf GUIState::GetWindowsBounds() const
{
    if (m_Windows == nullptr)
        return Rectf(0, 0, 0, 0);
    // Starts inside out, so the first window sets all four edges. Windows (0, 0, 10, 10) and (20,
    // 5, 10, 10) give (0, 0, 30, 15). The rectangles are joined as stored, without their matrices.
    float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
    bool any = false;
    auto add = [&](const GUIWindow* w) {
        x0 = std::min(x0, w->rect.x);
        y0 = std::min(y0, w->rect.y);
        x1 = std::max(x1, w->rect.x + w->rect.width);
        y1 = std::max(y1, w->rect.y + w->rect.height);
        any = true;
    };
    for (const GUIWindow* w : m_Windows->windows)
        add(w);
    if (m_Windows->modalWindow != nullptr)
        add(m_Windows->modalWindow);
    // A state without windows gives this inverted rectangle, while a missing state gives a zero
    // one; callers must expect both.
    if (!any)
        return Rectf(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    return Rectf(x0, y0, x1 - x0, y1 - y0);
}

int32_t GUIState::CurrentWindowID() const
{
    // Outside a window function the answer is -1, the same value that stands for no focused
    // window.
    return m_Windows != nullptr && m_Windows->currentWindow != nullptr ? m_Windows->currentWindow->id : -1;
}

bool GUIState::HasModalWindow() const { return m_Windows != nullptr && m_Windows->modalWindow != nullptr; }

// Null is accepted. The caller's own pointer is not cleared, and the checks after window functions
// compare m_Windows, so whoever closes the state has to reset it.
void DestroyGUIWindowState(GUIWindowState* windows)
{
    if (windows != nullptr)
        QORVA_DELETE(windows, kMemEditorGui);
}
