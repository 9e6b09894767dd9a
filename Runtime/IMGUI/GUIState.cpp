/*
 * Each display has one GUIState with its current event, focus and per-OnGUI values, and all of
 * them share one global record with the control id counter and the hot control. BeginOnGUI
 * attaches a caller's IDList, GetControlID then draws ids from it, and EndOnGUI detaches it.
 * During a key press the list also records the neighbours of the focused control, which
 * CycleKeyboardFocus later uses to move the focus. A stack of display indices decides which state
 * counts as current.
 */
#include "IMGUI/GUIState.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"

namespace
{
GUIState* gStates[kGUIDisplayCount] = {};
GUIGlobalState* gShared = nullptr;
int gDisplayStack[kGUIDisplayStackSize];
// Index of the top entry; -1 means the stack is empty, and display 0 is then the current one.
int gDisplayTop = -1;
MakeMasterEventCurrentFunction gMakeMasterEventCurrent = nullptr;

bool IsKeyboardFocusType(int focusType) { return focusType != 0 && focusType != 2; }

std::string ToStd(const QorvaStr& s) { return std::string(s.data(), s.size()); }
}  // namespace

// Only the cursor and the focus records start over. The entries stay, which is what gives a
// control the same id in the next pass.
void IDList::Reset()
{
    cursor = 0;
    tabState = 1;
    firstKeyboardControl = lastKeyboardControl = previousKeyboardControl = nextKeyboardControl = -1;
    hasKeyboardControl = false;
}

// Ids are matched by hint, in call order, from the cursor onwards. With entries A=5 and B=6,
// asking for A then B gives 5 and 6, and asking for B alone skips A and still gives 6. Asking for
// A after B finds nothing ahead and appends a new entry. Appending moves the cursor to the end, so
// later controls in that pass get new ids too.
int32_t IDList::GetNextFromHint(GUIState& state, int32_t hint, bool isKeyboard)
{
    for (size_t i = size_t(cursor); i < entries.size(); ++i)
    {
        if (entries[i].hint != hint)
            continue;
        cursor = int32_t(i + 1);
        if (entries[i].id != 0)
            return entries[i].id;
        // An entry with id 0 cannot be reused, so the search stops and a new entry is made.
        break;
    }
    const int32_t id = int32_t(state.m_Shared->nextControlID++);
    entries.push_back(Entry{hint, id, isKeyboard, Rectf(-1, -1, -1, -1)});
    cursor = int32_t(entries.size());
    return id;
}

// Runs only for enabled keyboard controls on a key press. With ids 5, 6 and 7 and the focus on 6,
// it records first 5, previous 5, next 7 and last 7. tabState is 1 until the focused control is
// met, 2 until the one after it, then 3.
void IDList::TabBookkeeping(GUIState& state, int32_t id, bool isKeyboard)
{
    if (state.GetEvent().type != InputEvent::kKeyDown || !state.IsEnabled() || !isKeyboard)
        return;
    if (tabState == 1)
    {
        if (firstKeyboardControl == -1)
            firstKeyboardControl = id;
        if (id == state.m_KeyboardControl)
        {
            tabState = 2;
            hasKeyboardControl = true;
        }
        else
            previousKeyboardControl = id;
    }
    else if (tabState == 2)
    {
        nextKeyboardControl = id;
        tabState = 3;
    }
    lastKeyboardControl = id;
}

int32_t IDList::GetNext(GUIState& state, int32_t hint, int focusType)
{
    // A used event gets -1 and leaves the cursor where it is.
    if (state.GetEvent().type == InputEvent::kUsed)
        return -1;
    const bool keyboard = IsKeyboardFocusType(focusType);
    const int32_t id = GetNextFromHint(state, hint, keyboard);
    TabBookkeeping(state, id, keyboard);
    return id;
}

int32_t IDList::GetNextWithRect(GUIState& state, int32_t hint, int focusType, const Rectf& rect)
{
    const int32_t id = GetNext(state, hint, focusType);
    const int type = state.GetEvent().type;
    // GetNext has just moved the cursor past the entry it served, so that entry is at cursor - 1.
    // Rects from the layout pass are not stored.
    if (id != -1 && IsKeyboardFocusType(focusType) && type != kGUIEventLayout && type != InputEvent::kUsed && cursor > 0)
        entries[size_t(cursor - 1)].rect = rect;
    return id;
}

GUIState::GUIState(int displayIndex) : m_DisplayIndex(displayIndex) {}

GUIState::~GUIState()
{
    // After a dispatched event both pointers are null, because the manager took them back; what is
    // freed here was left in the state itself.
    DestroyGUIWindowState(m_Windows);
    m_Windows = nullptr;
    if (m_NamedControls != nullptr)
        QORVA_DELETE(m_NamedControls, kMemEditorGui);
    m_NamedControls = nullptr;
}

void GUIState::SetEvent(const InputEvent& event)
{
    // The callback comes before the copy: if it installs another record through SetNativeEvent,
    // the event is written to that record and not to the old one.
    if (gMakeMasterEventCurrent != nullptr)
        gMakeMasterEventCurrent(event.displayIndex);
    *m_Event = event;
}

void GUIState::SetNativeEvent(InputEvent* record)
{
    // Without the second test, passing the current record again would delete an owned event and
    // then keep using it.
    if (record == nullptr || record == m_Event)
        return;
    if (m_OwnsEvent)
        QORVA_DELETE(m_Event, kMemEditorGui);
    // The new record stays the caller's: it is not deleted here and must outlive its use by this
    // state.
    m_OwnsEvent = false;
    m_Event = record;
}

void GUIState::BeginOnGUI(IDList& list)
{
    // The list is borrowed and must stay alive until EndOnGUI, or be detached with
    // DetachGUIStateIDList.
    m_IDList = &list;
    m_OnGUI.color = m_OnGUI.backgroundColor = m_OnGUI.contentColor = ColorRGBAf(1, 1, 1, 1);
    m_OnGUI.enabled = 1;
    m_OnGUI.changed = 0;
    m_OnGUI.depth = 1;
    ++m_OnGUIDepth;
    list.Reset();
}

void GUIState::EndOnGUI()
{
    // A name that no control picked up is dropped here, so it cannot stick to the first control of
    // the next script.
    m_OnGUI.nextControlName.clear();
    m_OnGUI.hasNextControlName = false;
    m_OnGUI.hoverTooltip.clear();
    m_OnGUI.hasHoverTooltip = false;
    m_OnGUI.keyboardTooltip.clear();
    m_OnGUI.hasKeyboardTooltip = false;
    --m_OnGUIDepth;
    m_IDList = nullptr;
}

int32_t GUIState::GetControlID(int32_t hint, int focusType)
{
    int32_t id;
    // Outside OnGUI there is no list to match against, so each call returns a fresh id.
    if (m_IDList == nullptr)
        id = int32_t(m_Shared->nextControlID++);
    else
        id = m_IDList->GetNext(*this, hint, focusType);
    // A pending name waits for the first control whose focus type is not 2 and is then cleared, so
    // it names one control only. Under a used event it is stored with id -1.
    if (focusType != 2 && m_OnGUI.hasNextControlName)
    {
        AddNamedControl(ToStd(m_OnGUI.nextControlName), m_Event->type == InputEvent::kUsed ? -1 : id, CurrentWindowID());
        m_OnGUI.nextControlName.clear();
        m_OnGUI.hasNextControlName = false;
    }
    return id;
}

int32_t GUIState::GetControlID(int32_t hint, int focusType, const Rectf& rect)
{
    int32_t id;
    if (m_IDList == nullptr)
        id = int32_t(m_Shared->nextControlID++);
    else
        id = m_IDList->GetNextWithRect(*this, hint, focusType, rect);
    if (focusType != 2 && m_OnGUI.hasNextControlName)
    {
        AddNamedControl(ToStd(m_OnGUI.nextControlName), m_Event->type == InputEvent::kUsed ? -1 : id, CurrentWindowID());
        m_OnGUI.nextControlName.clear();
        m_OnGUI.hasNextControlName = false;
    }
    return id;
}

int GUIState::GetEventType(const InputEvent& event) const
{
    const int type = event.type;
    // Disabled GUI still has to lay out and draw itself, so layout, repaint and used pass through
    // while everything else is ignored.
    if (!IsEnabled())
        return type == kGUIEventRepaint || type == kGUIEventLayout || type == InputEvent::kUsed ? type : InputEvent::kIgnore;
    if (!m_Clip.GetEnabled() && (type == 0 || type == 1 || type == 9 || type == 10 || type == 16))
        return InputEvent::kIgnore;
    return type;
}

int GUIState::GetEventTypeForControl(const InputEvent& event, int32_t id) const
{
    const int hot = m_Shared->hotControl;
    // With no hot control the general rule applies. Otherwise, with the clip disabled and hot
    // control 7, an event of type 1 reaches id 7 and is ignored for id 8; types 4 to 6 also reach
    // the control with the keyboard focus. Types above 6 pass unchanged, even while the GUI is
    // disabled.
    if (hot == 0)
        return GetEventType(event);
    const int type = event.type;
    if (type >= 0 && type <= 3)
    {
        if (!IsEnabled())
            return InputEvent::kIgnore;
        if (m_Clip.GetEnabled())
            return type;
        return id == hot ? type : InputEvent::kIgnore;
    }
    if (type >= 4 && type <= 6)
    {
        if (!IsEnabled())
            return InputEvent::kIgnore;
        if (m_Clip.GetEnabled())
            return type;
        return id == hot || id == m_KeyboardControl ? type : InputEvent::kIgnore;
    }
    return type;
}

void GUIState::SetNextControlName(const QorvaStr& name)
{
    m_OnGUI.nextControlName = name;
    m_OnGUI.hasNextControlName = true;
}

void GUIState::FocusControl(const QorvaStr& name)
{
    if (m_NamedControls != nullptr)
    {
        auto it = m_NamedControls->find(ToStd(name));
        if (it != m_NamedControls->end())
        {
            m_KeyboardControl = it->second.controlId;
            FocusWindow(it->second.windowId);
            return;
        }
    }
    // An unknown name is not an error: it takes the focus away from both control and window.
    m_KeyboardControl = 0;
    FocusWindow(-1);
}

QorvaStr GUIState::GetNameOfFocusedControl() const
{
    if (m_NamedControls != nullptr)
    {
        for (const auto& entry : *m_NamedControls)
        {
            if (entry.second.controlId == m_KeyboardControl)
                return QorvaStr(entry.first.c_str());
        }
    }
    return QorvaStr();
}

void GUIState::AddNamedControl(const std::string& name, int32_t id, int32_t windowId)
{
    if (m_NamedControls == nullptr)
        m_NamedControls = QORVA_NEW(NamedControlMap, kMemEditorGui)();
    // An id has at most one name, so GetNameOfFocusedControl has a single answer: naming id 5 "a"
    // and later "b" removes "a". The loop must stop after the erase, which invalidates the
    // iterator.
    for (auto it = m_NamedControls->begin(); it != m_NamedControls->end(); ++it)
    {
        if (it->second.controlId == id)
        {
            m_NamedControls->erase(it);
            break;
        }
    }
    (*m_NamedControls)[name] = NamedControl{id, windowId};
}

void GUIState::SetHoverTooltip(const std::u16string& text)
{
    m_OnGUI.hoverTooltip = text;
    m_OnGUI.hasHoverTooltip = true;
}

void GUIState::SetKeyboardTooltip(const std::u16string& text)
{
    m_OnGUI.keyboardTooltip = text;
    m_OnGUI.hasKeyboardTooltip = true;
}

// The lists form a ring. The step stays in the focused control's list while that has a neighbour,
// then goes on to the next list that has a keyboard control. When none has one, the focus becomes
// 0.
void GUIState::CycleKeyboardFocus(const std::vector<IDList*>& lists, bool forward)
{
    const int n = int(lists.size());
    if (n == 0)
    {
        m_KeyboardControl = 0;
        return;
    }
    int holder = -1;
    for (int i = 0; i < n; ++i)
    {
        if (lists[size_t(i)]->hasKeyboardControl)
        {
            holder = i;
            break;
        }
    }
    int32_t result = 0;
    if (forward)
    {
        if (holder >= 0 && lists[size_t(holder)]->nextKeyboardControl != -1)
            result = lists[size_t(holder)]->nextKeyboardControl;
        else
        {
            // With three lists and the focus in list 2, the search starts at (2 + 1) % 3 = 0. It
            // covers all n lists, so it ends at the holder itself, and a single list wraps to its
            // own first control.
            const int start = holder >= 0 ? (holder + 1) % n : 0;
            for (int k = 0; k < n; ++k)
            {
                const IDList& list = *lists[size_t((start + k) % n)];
                if (list.firstKeyboardControl != -1)
                {
                    result = list.firstKeyboardControl;
                    break;
                }
            }
        }
    }
    else
    {
        if (holder >= 0 && lists[size_t(holder)]->previousKeyboardControl != -1)
            result = lists[size_t(holder)]->previousKeyboardControl;
        else
        {
            // Adding n keeps the remainder from going negative: from list 0 of three, (0 - 1 + 3)
            // % 3 gives 2.
            const int start = holder >= 0 ? (holder - 1 + n) % n : n - 1;
            for (int k = 0; k < n; ++k)
            {
                const IDList& list = *lists[size_t((start - k + n) % n)];
                if (list.lastKeyboardControl != -1)
                {
                    result = list.lastKeyboardControl;
                    break;
                }
            }
        }
    }
    m_KeyboardControl = result;
}

void CreateGUIState(int displayIndex)
{
    if (displayIndex < 0 || displayIndex >= kGUIDisplayCount || gStates[displayIndex] != nullptr)
        return;
    if (gShared == nullptr)
        gShared = QORVA_NEW(GUIGlobalState, kMemEditorGui)();
    GUIState* state = QORVA_NEW(GUIState, kMemEditorGui)(displayIndex);
    state->m_Shared = gShared;
    state->m_Event = QORVA_NEW(InputEvent, kMemEditorGui)();
    state->m_OwnsEvent = true;
    InputEvent::InitEmpty(*state->m_Event, displayIndex);
    gStates[displayIndex] = state;
}

void DestroyGUIState(int displayIndex)
{
    if (displayIndex < 0 || displayIndex >= kGUIDisplayCount || gStates[displayIndex] == nullptr)
        return;
    GUIState* state = gStates[displayIndex];
    // A record installed through SetNativeEvent belongs to its provider and is left alone.
    if (state->m_OwnsEvent)
        QORVA_DELETE(state->m_Event, kMemEditorGui);
    QORVA_DELETE(state, kMemEditorGui);
    gStates[displayIndex] = nullptr;
    // The shared record goes only with the last remaining state, since each state points to it.
    for (GUIState* other : gStates)
    {
        if (other != nullptr)
            return;
    }
    QORVA_DELETE(gShared, kMemEditorGui);
    gShared = nullptr;
}

bool HasGUIStates() { return gStates[0] != nullptr; }

// Meant to be called before an IDList is freed. The comparison leaves the state alone when it is
// working with a different list.
void DetachGUIStateIDList(int displayIndex, const IDList* list)
{
    if (displayIndex >= 0 && displayIndex < kGUIDisplayCount && gStates[displayIndex] != nullptr && gStates[displayIndex]->m_IDList == list)
        gStates[displayIndex]->m_IDList = nullptr;
}

GUIState& GetGUIState(int displayIndex)
{
    // A display without a state is answered with display 0's, which is created when needed, so the
    // returned reference is always valid.
    if (displayIndex < 0 || displayIndex >= kGUIDisplayCount || gStates[displayIndex] == nullptr)
        displayIndex = 0;
    if (gStates[displayIndex] == nullptr)
        CreateGUIState(displayIndex);
    return *gStates[displayIndex];
}

GUIState& GetCurrentGUIState() { return GetGUIState(GetCurrentGUIDisplayIndex()); }

bool PushGUIDisplayIndex(int displayIndex)
{
    // On overflow nothing is pushed, and false says that there is no entry to pop.
    if (gDisplayTop + 1 >= kGUIDisplayStackSize)
    {
        ErrorString("GUI display stack overflow: more than 128 nested displays");
        return false;
    }
    gDisplayStack[++gDisplayTop] = displayIndex;
    return true;
}

int PopGUIDisplayIndex()
{
    if (gDisplayTop < 0)
        return 0;
    return gDisplayStack[gDisplayTop--];
}

int GetCurrentGUIDisplayIndex() { return gDisplayTop < 0 ? 0 : gDisplayStack[gDisplayTop]; }

int32_t GetPermanentControlID()
{
    // Permanent ids come from the same counter as list ids, so the two kinds do not collide.
    GUIGlobalState* shared = GetGUIState(0).m_Shared;
    return int32_t(shared->nextControlID++);
}

void SetMakeMasterEventCurrentFunction(MakeMasterEventCurrentFunction function) { gMakeMasterEventCurrent = function; }
