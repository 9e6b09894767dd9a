#pragma once
// The per-display state of the immediate-mode GUI while an event is processed: the current event,
// keyboard control, the colours and flags scripts set, the clip stack, named controls and the
// control ids of the OnGUI owner being run (the same calls in later events get the same ids).

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/QorvaString.h"
#include "IMGUI/GUIClip.h"
#include "Input/GUIEventManager.h"
#include "Math/Color.h"
#include "Math/Rect.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Event types the GUI distinguishes beyond the input side's.
enum
{
    kGUIEventRepaint = 7,
    kGUIEventLayout = 8,
};

constexpr int kGUIDisplayCount = 8;
constexpr int kGUIDisplayStackSize = 128;

class GUIState;
struct GUIWindowState;

// The control ids of one OnGUI owner (a behaviour or a window), appended in call order.
struct IDList
{
    struct Entry
    {
        int32_t hint;
        int32_t id;
        bool isKeyboard;
        Rectf rect;
    };

    int32_t tabState = 1;  // 1 looking for the keyboard control, 2 found it, 3 found the one after
    int32_t firstKeyboardControl = -1;
    int32_t lastKeyboardControl = -1;
    int32_t previousKeyboardControl = -1;
    int32_t nextKeyboardControl = -1;
    bool hasKeyboardControl = false;
    std::vector<Entry> entries;
    int32_t cursor = 0;

    void Reset();
    int32_t GetNext(GUIState& state, int32_t hint, int focusType);
    int32_t GetNextWithRect(GUIState& state, int32_t hint, int focusType, const Rectf& rect);

private:
    int32_t GetNextFromHint(GUIState& state, int32_t hint, bool isKeyboard);
    void TabBookkeeping(GUIState& state, int32_t id, bool isKeyboard);
};

// Control names of one display, ordered by name; at most one name per control id.
struct NamedControl
{
    int32_t controlId;
    int32_t windowId;
};
typedef std::map<std::string, NamedControl> NamedControlMap;

// Shared by the eight states.
struct GUIGlobalState
{
    uint32_t nextControlID = 1;
    int32_t hotControl = 0;
    int32_t hoverEnabled = 1;
};

// Per OnGUI call.
struct OnGUIState
{
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf backgroundColor = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf contentColor = ColorRGBAf(1, 1, 1, 1);
    int32_t enabled = 1;
    int32_t changed = 0;
    int32_t depth = 0;
    int32_t onFocusedWindow = 1;
    QorvaStr nextControlName;
    bool hasNextControlName = false;
    std::u16string hoverTooltip;
    bool hasHoverTooltip = false;
    std::u16string keyboardTooltip;
    bool hasKeyboardTooltip = false;
};

class GUIState
{
public:
    explicit GUIState(int displayIndex);
    ~GUIState();
    GUIState(const GUIState&) = delete;
    GUIState& operator=(const GUIState&) = delete;

    // The managed master event becomes this display's, then the event is copied in.
    void SetEvent(const InputEvent& event);
    // Points the state at a record the managed Event owns.
    void SetNativeEvent(InputEvent* record);
    InputEvent& GetEvent() { return *m_Event; }

    void BeginOnGUI(IDList& list);
    void EndOnGUI();

    int32_t GetControlID(int32_t hint, int focusType);
    int32_t GetControlID(int32_t hint, int focusType, const Rectf& rect);
    int GetEventType(const InputEvent& event) const;
    int GetEventTypeForControl(const InputEvent& event, int32_t id) const;

    void SetNextControlName(const QorvaStr& name);
    void FocusControl(const QorvaStr& name);
    QorvaStr GetNameOfFocusedControl() const;
    void AddNamedControl(const std::string& name, int32_t id, int32_t windowId);
    void SetHoverTooltip(const std::u16string& text);
    void SetKeyboardTooltip(const std::u16string& text);

    // Sets the keyboard control from the lists' tab bookkeeping (forward or backward).
    void CycleKeyboardFocus(const std::vector<IDList*>& lists, bool forward);

    bool IsEnabled() const { return m_OnGUI.enabled != 0; }

    // The windows of this display (GUIWindows.cpp). The dispatch runs BeginWindows and EndWindows
    // around the components; a modal window not ignored takes every event.
    void BeginWindows(bool clearClip, bool ignoreModal);
    void EndWindows(bool ignoreModal);
    void RepaintModalWindow();
    // Only inside a window function: a press in the rectangle (window coordinates) starts a drag.
    void DragWindow(const Rectf& dragRect);
    void FocusWindow(int32_t id);
    void BringWindowToFront(int32_t id);
    void BringWindowToBack(int32_t id);
    void MoveWindow(int32_t id, const Rectf& rect);
    Rectf GetWindowRect(int32_t id);
    // The union of all windows; zero without a window state, inverted maximal with no window in it.
    Rectf GetWindowsBounds() const;
    bool HasModalWindow() const;
    // The id of the window whose function runs, else -1.
    int32_t CurrentWindowID() const;

    int32_t m_KeyboardControl = 0;
    NamedControlMap* m_NamedControls = nullptr;
    GUIWindowState* m_Windows = nullptr;
    OnGUIState m_OnGUI;
    IDList* m_IDList = nullptr;
    GUIClipState m_Clip;
    GUIGlobalState* m_Shared = nullptr;
    InputEvent* m_Event = nullptr;
    bool m_OwnsEvent = false;
    int32_t m_MouseUsed = 0;
    int32_t m_OnGUIDepth = 0;
    float m_PixelsPerPoint = 1.0f;
    int32_t m_DisplayIndex = 0;
};

void DestroyGUIWindowState(GUIWindowState* windows);

void CreateGUIState(int displayIndex);
void DestroyGUIState(int displayIndex);
// Display 0's for an index outside 0 .. 7.
GUIState& GetGUIState(int displayIndex);
// The display's state (when it has one) stops using the list, which is about to be freed.
void DetachGUIStateIDList(int displayIndex, const IDList* list);
GUIState& GetCurrentGUIState();
bool HasGUIStates();
// A push beyond 128 entries is refused with an error; a pop of the empty stack gives 0.
bool PushGUIDisplayIndex(int displayIndex);
int PopGUIDisplayIndex();
int GetCurrentGUIDisplayIndex();
// The permanent id counter (shared with ids asked for outside OnGUI).
int32_t GetPermanentControlID();

// The managed method the state calls when an event becomes current (Event.Internal_MakeMasterEventCurrent);
// installed by the module once the managed classes are found.
typedef void (*MakeMasterEventCurrentFunction)(int displayIndex);
void SetMakeMasterEventCurrentFunction(MakeMasterEventCurrentFunction function);
