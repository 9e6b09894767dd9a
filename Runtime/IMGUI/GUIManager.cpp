/*
 * Two player-loop callbacks drive the immediate-mode GUI: one feeds queued input events, the other
 * asks for a repaint of one display, and both end in DoGUIEvent. An event is copied into the
 * display's GUIState together with the focus, windows and control names kept in that display's
 * slot; the slot takes them back before the call returns. Inside, a layout pass collects each
 * behaviour's depth, then a repaint or input pass walks the behaviours in that order. OnGUI code
 * can change almost anything here, so behaviours are looked up again by instance id before each
 * call.
 */
#include "IMGUI/GUIManager.h"

#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Utilities/UserAuthorization.h"
#include "IMGUI/GUIManagedCalls.h"
#include "IMGUI/GUIWindows.h"
#include "Input/ScreenManager.h"
#include "Input/TimeManager.h"
#include "Mono/MonoBehaviour.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/GameObjects/GameObject.h"

#include <algorithm>

namespace
{
GUIManager* gManager = nullptr;

// The lent per-display data moves into the state at the start of an event and back at its end.
void LendSlot(GUIManager::DisplaySlot& slot, GUIState& state)
{
    // The two pointers are lent, not handed over: the slot still holds them while the event runs,
    // and TakeBackSlot ends the double reference.
    state.m_KeyboardControl = slot.keyboardControl;
    state.m_OnGUI.onFocusedWindow = slot.onFocusedWindow;
    state.m_Windows = slot.windows;
    state.m_NamedControls = slot.namedControls;
}

// The live behaviour of an instance id (null once destroyed); the id is read, never the object.
MonoBehaviour* LiveBehaviour(int32_t id)
{
    // Id 0 means no object. The class check must come before the cast, because the id lookup
    // returns a plain Object.
    Object* object = id != 0 ? Object::IDToPointer(id) : nullptr;
    return object != nullptr && object->IsDerivedFrom(kClassIDMonoBehaviour) ? static_cast<MonoBehaviour*>(object) : nullptr;
}

// The script of the user-authorization dialog while the player shows one (its hidden game object's
// behaviour, when that has a script instance), else null.
MonoBehaviour* FindAuthorizationDialog()
{
    const int id = GetUserAuthorizationState().dialogInstanceID;
    Object* object = id != 0 ? Object::IDToPointer(id) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(kClassIDGameObject))
        return nullptr;
    Object* component = static_cast<GameObject*>(object)->QueryComponentExactTypeImplementation(kClassIDMonoBehaviour);
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
    return behaviour != nullptr && behaviour->GetInstance() != nullptr ? behaviour : nullptr;
}

// The pointers are copied back as well as the numbers, because a script may have created the name
// map during the event. Clearing them in the state leaves the slot as the one owner; otherwise
// both ~GUIState and ~GUIManager would free the same windows and names.
void TakeBackSlot(GUIManager::DisplaySlot& slot, GUIState& state)
{
    slot.keyboardControl = state.m_KeyboardControl;
    slot.onFocusedWindow = state.m_OnGUI.onFocusedWindow;
    slot.windows = state.m_Windows;
    slot.namedControls = state.m_NamedControls;
    state.m_Windows = nullptr;
    state.m_NamedControls = nullptr;
}
}  // namespace

GUIManager::GUIManager()
{
    // RepaintDisplay copies a saved event even when a display never had any input, so each one
    // starts as a valid empty event.
    for (int d = 0; d < kGUIDisplayCount; ++d)
        InputEvent::InitEmpty(m_SavedEvents[d], d);
}

GUIManager::~GUIManager()
{
    for (int d = kGUIDisplayCount - 1; d >= 0; --d)
    {
        DestroyGUIWindowState(m_Slots[d].windows);
        m_Slots[d].windows = nullptr;
        if (m_Slots[d].namedControls != nullptr)
            QORVA_DELETE(m_Slots[d].namedControls, kMemEditorGui);
        m_Slots[d].namedControls = nullptr;
    }
    m_Behaviours.Clear();
}

void GUIManager::AddGUIScript(BehaviourListNode& node)
{
    // New nodes go to the front, which is why DoGUIEvent reads the list from its back to serve the
    // oldest first.
    if (&node == m_Behaviours.First())
        return;
    node.RemoveFromList();
    node.InsertBefore(m_Behaviours.First());
}

// The mask wraps the index, so 9 reads entry 1 and -1 reads entry 7; DoGUIEvent instead sends an
// index out of range to display 0.
float GUIManager::GetLastEventTime(int displayIndex) const { return m_LastEventTime[displayIndex & 7]; }

void GUIManager::DoGUIEvent(InputEvent& e, bool input)
{
    const int d = e.displayIndex >= 0 && e.displayIndex < kGUIDisplayCount ? e.displayIndex : 0;
    // One bit for each display, compared below with the behaviour's own display mask: display 3
    // gives 8.
    const int mask = 1 << d;
    GUIState& state = GetGUIState(d);
    state.SetEvent(e);
    // While this index is on the stack, GetCurrentGUIState answers with this display's state, so
    // each way out of the function has to pop it.
    PushGUIDisplayIndex(d);
    DisplaySlot& slot = m_Slots[d];
    LendSlot(slot, state);
    state.m_PixelsPerPoint = 1.0f;
    // This is the state's copy, not the caller's event. Scripts and the code below change the
    // copy, and only its type is written back at the end.
    InputEvent& event = state.GetEvent();

    MonoBehaviour* dialog = FindAuthorizationDialog();
    // With nobody to serve, the caller's event keeps its type and so stays in the input queue. The
    // slot must still be taken back and the index popped.
    if (m_Behaviours.empty() && dialog == nullptr)
    {
        TakeBackSlot(slot, state);
        m_MouseUsedLastEvent = false;
        PopGUIDisplayIndex();
        return;
    }
    if (ScreenManager* screen = GetScreenManager())
    {
        // A locked cursor has no useful position, so the pointer is moved far outside the screen
        // where it should meet no control. The caller's event keeps its real position.
        if (screen->GetLockCursor() != kCursorLockNone)
            event.mousePosition = Vector2f(-10000.0f, -10000.0f);
    }
    // The wanted focus step: 1 forward, -1 backward with Shift, 0 for none. It is worked out
    // before any script runs, since a script can change the event, and is acted on only after the
    // passes.
    int direction = 0;
    if (event.type == InputEvent::kKeyDown && (event.character == 9 || event.character == 25))
        direction = (event.modifiers & InputEvent::kShift) != 0 ? -1 : 1;

    // Collection: the oldest added first (the list's back). The members are held by instance id from
    // here on: any OnGUI below may destroy, disable or add GUI behaviours.
    // While the authorization dialog shows, it alone takes part.
    bool used = false;
    std::vector<int32_t> layoutList;
    if (dialog != nullptr)
        layoutList.push_back(dialog->GetInstanceID());
    else
    {
        std::vector<int32_t> members;
        for (ListNode<Behaviour>* n = m_Behaviours.First(); n != m_Behaviours.End(); n = n->GetNext())
            members.push_back(n->GetData()->GetInstanceID());
        for (size_t k = members.size(); k-- > 0;)
        {
            MonoBehaviour* behaviour = LiveBehaviour(members[k]);
            if (behaviour == nullptr || (behaviour->GetGUITargetDisplays() & mask) == 0)
                continue;
            // A behaviour without GUI layout gets the event at once, in order of age, and never
            // enters the depth order. As soon as one uses the event, the remaining ones of this
            // kind are passed over, and the input pass further down does not start.
            if (!behaviour->GetUseGUILayout())
            {
                if (!used)
                    used = behaviour->DoGUI(0, 0, d);
                continue;
            }
            layoutList.push_back(members[k]);
        }
    }
    // Read once, so that the BeginWindows and EndWindows calls of this event agree even if a
    // script opens or closes a modal window between them.
    const bool hasModal = state.HasModalWindow();
    m_Sorted.clear();

    if (!layoutList.empty())
    {
        // The layout pass borrows the event by overwriting its type. Putting the real type back
        // afterwards also drops any change a script made to it during layout.
        const int type = event.type;
        event.type = kGUIEventLayout;
        state.BeginWindows(true, !hasModal);
        for (int32_t id : layoutList)
        {
            MonoBehaviour* behaviour = LiveBehaviour(id);
            if (behaviour == nullptr)
                continue;
            behaviour->DoGUI(1, 0, d);
            // The behaviour may have been destroyed by its own OnGUI, in which case it gets no
            // place in the order.
            if (LiveBehaviour(id) == nullptr)
                continue;
            // The state has a single depth field that the next behaviour overwrites, so it must be
            // read right after this call. BeginOnGUI starts it at 1.
            m_Sorted.push_back(GUIObjectEntry{state.m_OnGUI.depth, id});
        }
        state.m_Clip.BeginOnGUI(event);
        state.EndWindows(!hasModal);
        state.m_Clip.EndOnGUI(event);
        // Equal depths keep the oldest first. A, B and C, in order of age, with depths 1, 0 and 1
        // become B, A, C: input is offered in that order, and the repaint draws C, A, B, so what
        // is drawn on top is also asked first.
        std::stable_sort(m_Sorted.begin(), m_Sorted.end(), [](const GUIObjectEntry& a, const GUIObjectEntry& b) { return a.depth < b.depth; });
        event.type = type;
    }
    // A script may start another event (or repaint) from OnGUI, which refills m_Sorted: walk a copy.
    const std::vector<GUIObjectEntry> sorted = m_Sorted;

    if (!input)
    {
        state.m_MouseUsed = 0;
        m_MouseUsedLastEvent = false;
        state.BeginWindows(true, !hasModal);
        // Highest depth first, so lower depths draw over higher ones; the windows are drawn once,
        // after the last entry of depth 1 or above (in front of those, behind depths 0 and below).
        bool windowsDrawn = false;
        for (size_t k = sorted.size(); k-- > 0;)
        {
            if (MonoBehaviour* owner = LiveBehaviour(sorted[k].ownerID))
                owner->DoGUI(1, 0, d);
            // With sorted depths 0, 1 and 5, the entry of depth 5 is drawn first, then the one of
            // depth 1; the next is below 1, so the windows follow here, and depth 0 is drawn over
            // them. The k == 0 test comes first because it guards the k - 1 index.
            if (!windowsDrawn && (k == 0 || sorted[k - 1].depth < 1))
            {
                windowsDrawn = true;
                state.m_Clip.BeginOnGUI(event);
                state.EndWindows(!hasModal);
                state.m_Clip.EndOnGUI(event);
            }
        }
        // The modal window was kept out of the passes above and is painted last, so it covers
        // everything else.
        if (hasModal)
        {
            state.m_Clip.BeginOnGUI(event);
            state.RepaintModalWindow();
            state.m_Clip.EndOnGUI(event);
        }
    }
    else
    {
        // Using the event changes its type, so the original is kept for the mouse tests after the
        // loop.
        const int type = event.type;
        // The flag carries over from the previous event, so a use of the mouse is remembered
        // across input events until the repaint branch clears it.
        state.m_MouseUsed = m_MouseUsedLastEvent ? 1 : 0;
        // Lowest depth first, until one uses the event; the windows get it once, around the first
        // entry above depth 0 (or the last, or the first of all with a modal window).
        bool windowsRan = false;
        for (size_t k = 0; k < sorted.size() && !used; ++k)
        {
            // With depths 0, 1 and 5 the windows run around the entry of depth 1, after depth 0
            // had its chance; if depth 0 uses the event, the loop ends and they do not see it.
            // With depths 0 and 0 they run around the last entry.
            const bool windowsHere = !windowsRan && (hasModal || k + 1 == sorted.size() || sorted[k].depth > 0);
            if (windowsHere)
                state.BeginWindows(true, !hasModal);
            if (MonoBehaviour* owner = LiveBehaviour(sorted[k].ownerID))
                used = owner->DoGUI(1, 0, d);
            if (windowsHere)
            {
                windowsRan = true;
                state.EndWindows(!hasModal);
            }
        }
        // A click on empty space takes the keyboard focus away.
        if (type == InputEvent::kMouseDown && !used)
            state.m_KeyboardControl = 0;
        if (type == InputEvent::kMouseDown || type == InputEvent::kMouseUp)
            state.m_MouseUsed = state.m_MouseUsed != 0 || used ? 1 : 0;
    }

    if (direction != 0 && !used && !sorted.empty())
    {
        std::vector<IDList*> lists;
        // A focused window keeps the focus step among its own controls. Otherwise the behaviours'
        // lists are joined in depth order, and CycleKeyboardFocus picks from what each list
        // recorded during the key-down pass.
        GUIWindow* focused = state.m_Windows != nullptr ? state.m_Windows->FindFocusedWindow() : nullptr;
        if (focused != nullptr)
            lists.push_back(&focused->idList);
        else
        {
            for (const GUIObjectEntry& entry : sorted)
            {
                MonoBehaviour* owner = LiveBehaviour(entry.ownerID);
                if (IDList* list = owner != nullptr ? owner->GetGUIIDList() : nullptr)
                    lists.push_back(list);
            }
        }
        state.CycleKeyboardFocus(lists, direction > 0);
    }

    // This has to happen before TakeBackSlot, which clears the state's window pointer.
    if (state.m_Windows != nullptr)
        state.m_Windows->ReleaseHandles();
    TakeBackSlot(slot, state);
    m_MouseUsedLastEvent = state.m_MouseUsed != 0;
    if (m_MouseUsedLastEvent)
        CallSetMouseMoved();
    // ProcessInputEvents reads this type to learn whether the event was used.
    e.type = event.type;
    PopGUIDisplayIndex();
}

void GUIManager::RepaintDisplay(int displayIndex)
{
    if (gManager == nullptr)
        return;
    SetTextFieldInputFlag(false);
    const int d = displayIndex >= 0 && displayIndex < kGUIDisplayCount ? displayIndex : 0;
    // A copy, because the type is replaced by repaint while the saved event must stay as it was
    // for later frames.
    InputEvent copy = gManager->m_SavedEvents[d];
    copy.type = kGUIEventRepaint;
    copy.displayIndex = d;
    gManager->DoGUIEvent(copy, false);
}

void GUIManager::ProcessInputEvents()
{
    if (gManager == nullptr)
        return;
    GUIEventManager& queue = GetGUIEventManager();
    for (int d = 0; d < kGUIDisplayCount; ++d)
    {
        // Saved before dispatch, as used events are removed below. Mouse moves count here although
        // they are not dispatched, so the repaint sees the latest pointer position; a display with
        // no queued event keeps its older one.
        if (const InputEvent* last = queue.FindLastEventForDisplay(d))
            gManager->m_SavedEvents[d] = *last;
    }
    std::vector<int> usedIndices;
    // The count is read again on each turn, and each event is copied first, because scripts run
    // inside the loop.
    for (int i = 0; i < queue.GetEventCount(); ++i)
    {
        InputEvent copy = queue.GetEventAt(i);
        if (copy.type == InputEvent::kMouseMove)
            continue;
        if (copy.type == InputEvent::kMouseDown || copy.type == InputEvent::kMouseUp || copy.type == InputEvent::kKeyDown)
        {
            const int d = copy.displayIndex >= 0 && copy.displayIndex < kGUIDisplayCount ? copy.displayIndex : 0;
            if (TimeManager* time = GetTimeManagerPtr())
                gManager->m_LastEventTime[d] = float(time->GetRealtimeSinceStartup());
        }
        gManager->DoGUIEvent(copy, true);
        if (copy.type == InputEvent::kUsed)
            usedIndices.push_back(i);
    }
    // Removing from the back keeps the smaller indices valid. For used events 1 and 3, removing 1
    // first would turn index 3 into the former event 4.
    for (size_t k = usedIndices.size(); k-- > 0;)
    {
        if (usedIndices[k] < queue.GetEventCount())
            queue.RemoveEventAt(usedIndices[k]);
    }
}

GUIManager* GetGUIManagerPtr() { return gManager; }

void InitGUIManager()
{
    gPlayerLoopCallbacks.immediateModeGUIDisplay = &GUIManager::RepaintDisplay;
    gPlayerLoopCallbacks.immediateModeGUIInput = &GUIManager::ProcessInputEvents;
    // A second call keeps the existing manager, and CreateGUIState likewise leaves existing states
    // alone.
    if (gManager == nullptr)
        gManager = QORVA_NEW(GUIManager, kMemEditorGui)();
    for (int d = 0; d < kGUIDisplayCount; ++d)
        CreateGUIState(d);
}

void CleanupGUIManager()
{
    // Between events the states hold no lent windows or names, so destroying them first leaves the
    // slots' data for the manager's destructor.
    for (int d = 0; d < kGUIDisplayCount; ++d)
        DestroyGUIState(d);
    if (gManager != nullptr)
        QORVA_DELETE(gManager, kMemEditorGui);
    gManager = nullptr;
    // The callbacks are cleared only while they still point here, so a replacement set by other
    // code survives.
    if (gPlayerLoopCallbacks.immediateModeGUIDisplay == &GUIManager::RepaintDisplay)
        gPlayerLoopCallbacks.immediateModeGUIDisplay = nullptr;
    if (gPlayerLoopCallbacks.immediateModeGUIInput == &GUIManager::ProcessInputEvents)
        gPlayerLoopCallbacks.immediateModeGUIInput = nullptr;
}
