#pragma once
// The immediate-mode GUI's dispatch: the behaviours with an OnGUI method, fed every queued input
// event (player-loop slot 19) and one repaint per display and frame (slot 44). Each event runs a
// layout pass, orders the behaviours by the depth they set, routes the event through them in that
// order and writes back whether the GUI used it, so used events leave the input queue.

#include "IMGUI/GUIState.h"
#include "Input/GUIEventManager.h"
#include "Objects/GameObjects/Behaviour.h"

#include <vector>

class MonoBehaviour;

class GUIManager
{
public:
    // A behaviour is held by its instance id: a script called between two steps may destroy it.
    struct GUIObjectEntry
    {
        int32_t depth;
        int32_t ownerID;
    };
    // What a display keeps between events; lent to its state while one runs.
    struct DisplaySlot
    {
        int32_t keyboardControl = 0;
        int32_t onFocusedWindow = 1;
        GUIWindowState* windows = nullptr;
        NamedControlMap* namedControls = nullptr;
    };

    GUIManager();
    ~GUIManager();

    // Moves the node to the front of the list (unlinking it from any list first).
    void AddGUIScript(BehaviourListNode& node);
    size_t GetScriptCount() const { return m_Behaviours.size(); }

    // Runs one event for its display; input events may come back used (type 12).
    void DoGUIEvent(InputEvent& event, bool input);
    // Slot 44: the repaint of one display from its latest queued event.
    static void RepaintDisplay(int displayIndex);
    // Slot 19: every queued event except plain mouse moves; used ones leave the queue.
    static void ProcessInputEvents();

    bool GetMouseUsedLastEvent() const { return m_MouseUsedLastEvent; }
    float GetLastEventTime(int displayIndex) const;
    const DisplaySlot& GetDisplaySlot(int displayIndex) const { return m_Slots[displayIndex & 7]; }
    // The depth order of the last event (lowest first).
    const std::vector<GUIObjectEntry>& GetSortedObjects() const { return m_Sorted; }
    void SetWindowsAteEvent(int displayIndex, bool ate) { m_WindowsAteEvent[displayIndex & 7] = ate; }

private:
    List<Behaviour> m_Behaviours;
    bool m_MouseUsedLastEvent = false;
    bool m_WindowsAteEvent[kGUIDisplayCount] = {};
    std::vector<GUIObjectEntry> m_Sorted;
    float m_LastEventTime[kGUIDisplayCount] = {};
    InputEvent m_SavedEvents[kGUIDisplayCount];
    DisplaySlot m_Slots[kGUIDisplayCount];
};

GUIManager* GetGUIManagerPtr();
void InitGUIManager();
void CleanupGUIManager();
