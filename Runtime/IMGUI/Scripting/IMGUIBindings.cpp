// The internal calls of the immediate-mode GUI. Event, GUIStyle and GUIStyleState wrap a plain
// native record whose pointer is the managed object's first field; a missing record raises the
// null-reference exception "GetRef". A raise unwinds past this frame without running destructors,
// so every call checks before it makes anything it owns.

#include "IMGUI/Scripting/IMGUIBindings.h"

#include "Foundation/Memory/MemoryManager.h"
#include "IMGUI/GUIClip.h"
#include "IMGUI/GUIManager.h"
#include "IMGUI/GUIManagedCalls.h"
#include "IMGUI/GUIMaterials.h"
#include "IMGUI/GUIState.h"
#include "IMGUI/GUIStyleDrawing.h"
#include "IMGUI/GUISettings.h"
#include "IMGUI/GUIStyleSizing.h"
#include "IMGUI/GUIStyleTextField.h"
#include "IMGUI/GUIWindows.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "Shaders/Materials/Material.h"
#include "Text/Font.h"
#include "Textures/Texture2D.h"

#include <cstring>

#include "IMGUIModuleBindings.gen.h"

namespace
{
// The managed GUIContent's fields, in declaration order after the object header.
const size_t kContentTextOffset = Scripting::kCachedPtrOffset;
// The three offsets follow the order text, image, tooltip, one pointer apart. With 8-byte pointers
// the image reference lies 8 bytes after the text and the tooltip 16 bytes after it. Reordering
// the managed fields without changing these constants would make the reads below pick up the wrong
// object.
const size_t kContentImageOffset = Scripting::kCachedPtrOffset + sizeof(void*);
const size_t kContentTooltipOffset = Scripting::kCachedPtrOffset + 2 * sizeof(void*);

// Kept out of line: the address checker must see the runtime's raise as the call that does not return.
[[noreturn]] __attribute__((noinline)) void RaiseGetRef() { Scripting::RaiseNullException("GetRef"); }
// The last argument is the highest valid index, not the count, so callers pass the count minus
// one.
[[noreturn]] __attribute__((noinline)) void RaiseIndex(const char* what, int index, int last)
{
    Scripting::RaiseArgumentException("GUIStyle %s index %d is outside 0 .. %d", what, index, last);
}

// Gives a reference to the pointer slot itself, so the same helper reads, sets and clears the
// record. It checks nothing: the object must not be null, and the type must be the one that the
// Init call of that managed class stored there.
template<class T>
T*& RecordField(MonoObject* self)
{
    return *reinterpret_cast<T**>(reinterpret_cast<char*>(self) + Scripting::kCachedPtrOffset);
}

// The checked way to a record: a null object and an object whose record was already cleaned up end
// in the same raise, so a caller that gets the reference back needs no null test of its own.
template<class T>
T& Record(MonoObject* self)
{
    T* record = self != nullptr ? RecordField<T>(self) : nullptr;
    if (record == nullptr)
        RaiseGetRef();
    return *record;
}

// For calls that receive the native pointer directly instead of the managed wrapper. Only null is
// caught; the pointer's type is taken on trust from the caller, so it must really point to a T.
template<class T>
T& RecordAt(void* pointer)
{
    if (pointer == nullptr)
        RaiseGetRef();
    return *static_cast<T*>(pointer);
}

// The record of a managed GUIStyleState: its own, or one inside a style (then not freed).
struct StyleStateRecord
{
    // Reached through one more step than the other records, so that a free-standing state and one
    // embedded in a style look the same to the accessors.
    GUIStyleState* state;
    // Decides in GUIStyleState_Cleanup whether the state is freed together with this record.
    bool owned;
};

// Reads one object reference at a byte offset counted from the start of the object, header
// included. The object must not be null; ContentFromManaged tests that before its first read.
MonoObject* FieldObject(MonoObject* object, size_t offset)
{
    MonoObject* value;
    // Copied as bytes, because the field has no C++ declaration here that could be read through a
    // typed member.
    std::memcpy(&value, reinterpret_cast<char*>(object) + offset, sizeof(value));
    return value;
}

// Makes a native copy, so the result no longer depends on the managed string. The length is passed
// explicitly, which keeps zero characters inside the text; a null string gives an empty one.
std::u16string ToU16(MonoString* s)
{
    if (s == nullptr)
        return std::u16string();
    return std::u16string(reinterpret_cast<const char16_t*>(scripting_string_chars(s)), size_t(scripting_string_length(s)));
}

// One content object shared by all calls in this file. Each ContentFromManaged call overwrites it,
// so a reference to it holds good only until the next conversion, and two managed contents can't
// be held side by side. Being static, it isn't left behind when a raise skips the destructors of a
// frame.
GUIContent& ScratchContent()
{
    static GUIContent content;
    return content;
}

// The managed content's text, tooltip and image; a null content warns and gives empty content.
const GUIContent& ContentFromManaged(MonoObject* managed)
{
    // Everything is reset before anything is read. Otherwise a null content would show the
    // previous caller's text, and a content without an image would keep the previous image, since
    // the image is assigned only in the innermost branch below.
    GUIContent& content = ScratchContent();
    content.text.clear();
    content.tooltip.clear();
    content.image = 0;
    if (managed == nullptr)
    {
        WarningString("GUIContent is null. Use GUIContent.none.");
        return content;
    }
    content.text = ToU16(reinterpret_cast<MonoString*>(FieldObject(managed, kContentTextOffset)));
    content.tooltip = ToU16(reinterpret_cast<MonoString*>(FieldObject(managed, kContentTooltipOffset)));
    // The image is kept as an instance id rather than a pointer. A wrapper whose native object is
    // gone leaves the id at 0, the same as having no image.
    if (MonoObject* image = FieldObject(managed, kContentImageOffset))
    {
        if (Object* native = Scripting::GetCachedPtrFromScriptingWrapper(image))
            content.image = native->GetInstanceID();
    }
    return content;
}

// Maps a null native object to a managed null, so getters can pass on the result of a lookup
// without testing it.
MonoObject* WrapperOf(Object* object) { return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr; }

InputEvent& EventOf(MonoObject* self) { return Record<InputEvent>(self); }
GUIStyle& StyleOf(MonoObject* self) { return Record<GUIStyle>(self); }
// Two steps: the wrapper's field holds a StyleStateRecord, and that record points to the state.
// Reading the field directly as a GUIStyleState would misread the record.
GUIStyleState& StateOf(MonoObject* self) { return *Record<StyleStateRecord>(self).state; }

// The state of the event's display; display 0's for an index outside 0 .. 7.
GUIState& StateForEvent(const InputEvent& event) { return GetGUIState(event.displayIndex); }
}  // namespace

extern "C" {
// --- Event ---
void Event_Init(MonoObject* self, int32_t displayIndex)
{
    // The record is filled in completely before the managed object gets its pointer.
    InputEvent* record = QORVA_NEW(InputEvent, kMemEditorGui)();
    InputEvent::InitEmpty(*record, displayIndex);
    RecordField<InputEvent>(self) = record;
}
void Event_InitCopy(MonoObject* self, MonoObject* other)
{
    // The source is checked before the allocation, because a raise after it would leave the new
    // record without an owner.
    const InputEvent& source = EventOf(other);
    RecordField<InputEvent>(self) = QORVA_NEW(InputEvent, kMemEditorGui)(source);
}
void Event_Cleanup(MonoObject* self)
{
    // Reads the raw field instead of using EventOf: an object without a record is a normal case
    // here and must not raise.
    InputEvent* record = RecordField<InputEvent>(self);
    // The pointer goes first, so a second cleanup frees nothing and later calls raise "GetRef".
    RecordField<InputEvent>(self) = nullptr;
    if (record == nullptr)
        return;
    // The states are looked at only while they exist; without them no state can be pointing at the
    // record.
    if (HasGUIStates())
    {
        // All displays are searched, not just the one in the record's display index. Script can
        // change that index after the event was made current, for example from 0 to 3, and the
        // state of display 0 would still hold the pointer.
        for (int d = 0; d < kGUIDisplayCount; ++d)
        {
            GUIState& state = GetGUIState(d);
            // Compares addresses, not contents. A state that holds an equal copy of the event is
            // left alone.
            if (state.m_Event == record)
            {
                // The state stops pointing at a record that is going away.
                state.m_Event = QORVA_NEW(InputEvent, kMemEditorGui)(*record);
                // The replacement belongs to the state, not to a managed object. Each matching
                // state gets a copy of its own, so two displays never end up owning the same
                // record.
                state.m_OwnsEvent = true;
            }
        }
    }
    // Freed only after the loop, which both compares against the record and copies from it.
    QORVA_DELETE(record, kMemEditorGui);
}
// The type exactly as stored, without consulting a GUI state.
int32_t Event_get_rawType(MonoObject* self) { return EventOf(self).type; }
// Passes the event through the GUI state of its display, so the answer can differ from the raw
// type. The state is chosen by the event's own display index, not by the display whose GUI is
// running.
int32_t Event_get_type(MonoObject* self)
{
    const InputEvent& event = EventOf(self);
    return StateForEvent(event).GetEventType(event);
}
// Changes the stored type, which is what the raw getter returns; the other two type queries start
// from the same record.
void Event_set_type(MonoObject* self, int32_t value) { EventOf(self).type = value; }
// Like the plain type query, but the state also takes the control into account, so two controls
// can get different answers for one event.
int32_t Event_GetTypeForControl(MonoObject* self, int32_t controlID)
{
    const InputEvent& event = EventOf(self);
    return StateForEvent(event).GetEventTypeForControl(event, controlID);
}
void Event_Internal_GetMousePosition(MonoObject* self, Vector2f* value) { *value = EventOf(self).mousePosition; }
void Event_INTERNAL_CALL_Internal_SetMousePosition(MonoObject* self, Vector2f* value) { EventOf(self).mousePosition = *value; }
void Event_Internal_GetMouseDelta(MonoObject* self, Vector2f* value) { *value = EventOf(self).delta; }
void Event_INTERNAL_CALL_Internal_SetMouseDelta(MonoObject* self, Vector2f* value) { EventOf(self).delta = *value; }
int32_t Event_get_button(MonoObject* self) { return EventOf(self).button; }
void Event_set_button(MonoObject* self, int32_t value) { EventOf(self).button = value; }
int32_t Event_get_modifiers(MonoObject* self) { return EventOf(self).modifiers; }
void Event_set_modifiers(MonoObject* self, int32_t value) { EventOf(self).modifiers = value; }
float Event_get_pressure(MonoObject* self) { return EventOf(self).pressure; }
void Event_set_pressure(MonoObject* self, float value) { EventOf(self).pressure = value; }
int32_t Event_get_clickCount(MonoObject* self) { return EventOf(self).clickCount; }
void Event_set_clickCount(MonoObject* self, int32_t value) { EventOf(self).clickCount = value; }
uint16_t Event_get_character(MonoObject* self) { return EventOf(self).character; }
void Event_set_character(MonoObject* self, uint16_t value) { EventOf(self).character = value; }
MonoString* Event_get_commandName(MonoObject* self) { return scripting_string_new_std(EventOf(self).commandName); }
void Event_set_commandName(MonoObject* self, MonoString* value)
{
    // The record is checked before the text is converted, since a raise would skip the destructor
    // of the converted string.
    InputEvent& event = EventOf(self);
    // A null name is stored as the empty string, so the getter afterwards returns an empty string
    // and not null.
    event.commandName = value != nullptr ? scripting_cpp_string_for(value) : QorvaStr();
}
// The stored 16 bits are read as a signed number, so a stored 65535 comes back as -1.
int32_t Event_get_keyCode(MonoObject* self) { return int16_t(EventOf(self).keyCode); }
// Keeps only the low 16 bits. Setting -1 stores 65535, which the getter turns back into -1, while
// setting 70000 stores 4464 and the upper bits are lost.
void Event_set_keyCode(MonoObject* self, int32_t value) { EventOf(self).keyCode = uint16_t(int16_t(value)); }
int32_t Event_get_displayIndex(MonoObject* self) { return EventOf(self).displayIndex; }
// Only the field changes; an event that is current on another display stays current there. Later
// type queries do use the state of the new display.
void Event_set_displayIndex(MonoObject* self, int32_t value) { EventOf(self).displayIndex = value; }
void Event_Internal_SetNativeEvent(void* ptr)
{
    // The record's display index chooses the state that receives the event, so it has to be set
    // before this call.
    InputEvent& record = RecordAt<InputEvent>(ptr);
    // The state is given the address of the caller's record. This is why Event_Cleanup searches
    // the states for that address before it frees a record.
    StateForEvent(record).SetNativeEvent(&record);
}
// Writes the type directly into the record. When the record is the display's current event,
// CallOnGUI in the module interface sees this type after the script returns and reports the event
// as used.
void Event_Use(MonoObject* self) { EventOf(self).type = InputEvent::kUsed; }

// --- GUIStyleState ---
void GUIStyleState_Init(MonoObject* self)
{
    // Two allocations: the small record that the managed object points to, and the state itself.
    // Marking the state as owned makes the cleanup free both.
    StyleStateRecord* record = QORVA_NEW(StyleStateRecord, kMemEditorGui)();
    record->state = QORVA_NEW(GUIStyleState, kMemEditorGui)();
    record->owned = true;
    RecordField<StyleStateRecord>(self) = record;
}
void GUIStyleState_Cleanup(MonoObject* self)
{
    StyleStateRecord* record = RecordField<StyleStateRecord>(self);
    // Cleared before anything is freed, so a repeated cleanup finds null and returns.
    RecordField<StyleStateRecord>(self) = nullptr;
    if (record == nullptr)
        return;
    // A state inside a style is part of that style's memory. Deleting it would free an address
    // that was never allocated on its own, so in that case only the record goes.
    if (record->owned)
        QORVA_DELETE(record->state, kMemEditorGui);
    QORVA_DELETE(record, kMemEditorGui);
}
MonoObject* GUIStyleState_GetBackgroundInternal(MonoObject* self)
{
    // The background is held as an instance id and looked up on each call. Id 0 means none and
    // skips the lookup; an id that no longer leads to an object also gives null.
    const int id = StateOf(self).m_Background.GetInstanceID();
    return id != 0 ? WrapperOf(PPtr<Object>::FromInstanceID(id)) : nullptr;
}
void GUIStyleState_SetBackgroundInternal(MonoObject* self, MonoObject* value)
{
    // The state is fetched first, so a missing record raises before the texture argument is looked
    // at.
    GUIStyleState& state = StateOf(self);
    Object* native = value != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(value) : nullptr;
    // Both a null argument and a wrapper without a native object clear the background by storing
    // id 0.
    state.m_Background.SetInstanceID(native != nullptr ? native->GetInstanceID() : 0);
}
void GUIStyleState_INTERNAL_get_textColor(MonoObject* self, ColorRGBAf* value) { *value = StateOf(self).m_TextColor; }
void GUIStyleState_INTERNAL_set_textColor(MonoObject* self, ColorRGBAf* value) { StateOf(self).m_TextColor = *value; }

// --- GUIStyle ---
void GUIStyle_Init(MonoObject* self) { RecordField<GUIStyle>(self) = QORVA_NEW(GUIStyle, kMemEditorGui)(); }
void GUIStyle_InitCopy(MonoObject* self, MonoObject* other)
{
    // Same order as in Event_InitCopy: the check that can raise comes before the allocation.
    const GUIStyle& source = StyleOf(other);
    RecordField<GUIStyle>(self) = QORVA_NEW(GUIStyle, kMemEditorGui)(source);
}
void GUIStyle_Cleanup(MonoObject* self)
{
    // Style pointers handed out by GUIStyle_GetStyleStatePtr and GUIStyle_GetRectOffsetPtr lead
    // into this record and are invalid once it is deleted.
    GUIStyle* record = RecordField<GUIStyle>(self);
    RecordField<GUIStyle>(self) = nullptr;
    if (record != nullptr)
        QORVA_DELETE(record, kMemEditorGui);
}
MonoString* GUIStyle_get_name(MonoObject* self) { return scripting_string_new_std(StyleOf(self).m_Name); }
void GUIStyle_set_name(MonoObject* self, MonoString* value)
{
    // The style is checked before the name is converted, for the same reason as in
    // Event_set_commandName.
    GUIStyle& style = StyleOf(self);
    style.m_Name = value != nullptr ? scripting_cpp_string_for(value) : QorvaStr();
}
// A state record that points into the style (the managed state keeps its style alive).
void* GUIStyle_GetStyleStatePtr(MonoObject* self, int32_t idx)
{
    GUIStyle& style = StyleOf(self);
    // Both ends are checked, and before the allocation below, so a bad index leaves nothing
    // behind. The index reaches GetState only when it is in range.
    if (idx < 0 || idx >= GUIStyle::kStateCount)
        RaiseIndex("state", int(idx), GUIStyle::kStateCount - 1);
    // The result is a StyleStateRecord and not the bare state, because StateOf expects a record in
    // the managed object's field. The record is a separate allocation that GUIStyleState_Cleanup
    // frees, while the state stays with the style.
    StyleStateRecord* record = QORVA_NEW(StyleStateRecord, kMemEditorGui)();
    record->state = &style.GetState(idx);
    record->owned = false;
    return record;
}
// Returns an address inside the style and allocates nothing, unlike the state version above. The
// caller must not free it and may use it only while the style's record lives.
void* GUIStyle_GetRectOffsetPtr(MonoObject* self, int32_t idx)
{
    GUIStyle& style = StyleOf(self);
    if (idx < 0 || idx >= GUIStyle::kOffsetCount)
        RaiseIndex("offset", int(idx), GUIStyle::kOffsetCount - 1);
    return &style.GetOffset(idx);
}
void GUIStyle_AssignRectOffset(MonoObject* self, int32_t idx, int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    // The null and index checks happen in GUIStyle_GetRectOffsetPtr, so a failed check raises
    // before any of the four values is changed. The order of the arguments is left, right, top,
    // bottom.
    RectOffset& o = *static_cast<RectOffset*>(GUIStyle_GetRectOffsetPtr(self, idx));
    o.m_Left = left;
    o.m_Right = right;
    o.m_Top = top;
    o.m_Bottom = bottom;
}
void GUIStyle_ReadRectOffset(MonoObject* self, int32_t idx, int32_t* left, int32_t* right, int32_t* top, int32_t* bottom)
{
    // Uses the same checked lookup as the assignment; when it raises, none of the output values is
    // written.
    const RectOffset& o = *static_cast<RectOffset*>(GUIStyle_GetRectOffsetPtr(self, idx));
    *left = o.m_Left;
    *right = o.m_Right;
    *top = o.m_Top;
    *bottom = o.m_Bottom;
}
int32_t GUIStyle_get_imagePosition(MonoObject* self) { return StyleOf(self).m_ImagePosition; }
// The number is stored without a range check, and the same goes for alignment, clipping and font
// style below. Whatever script sets is what the getter returns and what drawing receives.
void GUIStyle_set_imagePosition(MonoObject* self, int32_t value) { StyleOf(self).m_ImagePosition = value; }
int32_t GUIStyle_get_alignment(MonoObject* self) { return StyleOf(self).m_Alignment; }
void GUIStyle_set_alignment(MonoObject* self, int32_t value) { StyleOf(self).m_Alignment = value; }
uint8_t GUIStyle_get_wordWrap(MonoObject* self) { return StyleOf(self).m_WordWrap; }
// Any non-zero byte counts as true, so a 2 passed in reads back as 1. The stretch and rich-text
// setters do the same.
void GUIStyle_set_wordWrap(MonoObject* self, uint8_t value) { StyleOf(self).m_WordWrap = value != 0; }
int32_t GUIStyle_get_clipping(MonoObject* self) { return StyleOf(self).m_TextClipping; }
void GUIStyle_set_clipping(MonoObject* self, int32_t value) { StyleOf(self).m_TextClipping = value; }
void GUIStyle_INTERNAL_get_contentOffset(MonoObject* self, Vector2f* value) { *value = StyleOf(self).m_ContentOffset; }
void GUIStyle_INTERNAL_set_contentOffset(MonoObject* self, Vector2f* value) { StyleOf(self).m_ContentOffset = *value; }
void GUIStyle_INTERNAL_get_Internal_clipOffset(MonoObject* self, Vector2f* value) { *value = StyleOf(self).m_ClipOffset; }
void GUIStyle_INTERNAL_set_Internal_clipOffset(MonoObject* self, Vector2f* value) { StyleOf(self).m_ClipOffset = *value; }
float GUIStyle_get_fixedWidth(MonoObject* self) { return StyleOf(self).m_FixedWidth; }
void GUIStyle_set_fixedWidth(MonoObject* self, float value) { StyleOf(self).m_FixedWidth = value; }
float GUIStyle_get_fixedHeight(MonoObject* self) { return StyleOf(self).m_FixedHeight; }
void GUIStyle_set_fixedHeight(MonoObject* self, float value) { StyleOf(self).m_FixedHeight = value; }
uint8_t GUIStyle_get_stretchWidth(MonoObject* self) { return StyleOf(self).m_StretchWidth; }
void GUIStyle_set_stretchWidth(MonoObject* self, uint8_t value) { StyleOf(self).m_StretchWidth = value != 0; }
uint8_t GUIStyle_get_stretchHeight(MonoObject* self) { return StyleOf(self).m_StretchHeight; }
void GUIStyle_set_stretchHeight(MonoObject* self, uint8_t value) { StyleOf(self).m_StretchHeight = value != 0; }
MonoObject* GUIStyle_GetFontInternal(MonoObject* self)
{
    // Works like the background getter: id 0 means no font is set on the style and gives null
    // without a lookup.
    const int id = StyleOf(self).m_Font.GetInstanceID();
    return id != 0 ? WrapperOf(PPtr<Object>::FromInstanceID(id)) : nullptr;
}
void GUIStyle_SetFontInternal(MonoObject* self, MonoObject* value)
{
    GUIStyle& style = StyleOf(self);
    Object* native = value != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(value) : nullptr;
    // A null font or a wrapper without a native object stores id 0, which the getter reports as
    // null.
    style.m_Font.SetInstanceID(native != nullptr ? native->GetInstanceID() : 0);
}
int32_t GUIStyle_get_fontSize(MonoObject* self) { return StyleOf(self).m_FontSize; }
void GUIStyle_set_fontSize(MonoObject* self, int32_t value) { StyleOf(self).m_FontSize = value; }
int32_t GUIStyle_get_fontStyle(MonoObject* self) { return StyleOf(self).m_FontStyle; }
void GUIStyle_set_fontStyle(MonoObject* self, int32_t value) { StyleOf(self).m_FontStyle = value; }
uint8_t GUIStyle_get_richText(MonoObject* self) { return StyleOf(self).m_RichText; }
void GUIStyle_set_richText(MonoObject* self, uint8_t value) { StyleOf(self).m_RichText = value != 0; }
// Worked out from the style on each call; there is no stored line height and so no setter.
float GUIStyle_get_lineHeight(MonoObject* self) { return GetGUIStyleLineHeight(StyleOf(self)); }
void GUIStyle_INTERNAL_CALL_Internal_Draw(void* target, Rectf* position, MonoObject* content, uint8_t isHover, uint8_t isActive, uint8_t on,
                                          uint8_t hasKeyboardFocus)
{
    // The style is checked before the content is converted, here and in the calls below, so a
    // missing style raises without touching the shared scratch content.
    const GUIStyle& style = RecordAt<GUIStyle>(target);
    DrawGUIStyle(style, GetCurrentGUIState(), *position, ContentFromManaged(content), isHover != 0, isActive != 0, on != 0,
                 hasKeyboardFocus != 0);
}
void GUIStyle_INTERNAL_CALL_Internal_Draw2(void* target, Rectf* position, MonoObject* content, int32_t controlID, uint8_t on)
{
    const GUIStyle& style = RecordAt<GUIStyle>(target);
    // Passes the control id where the plain draw passes hover, active and keyboard focus. Only the
    // "on" flag still comes from the caller.
    DrawGUIStyleControl(style, GetCurrentGUIState(), *position, ContentFromManaged(content), controlID, on != 0);
}
void GUIStyle_Internal_CalcSize(void* target, MonoObject* content, Vector2f* ret)
{
    const GUIStyle& style = RecordAt<GUIStyle>(target);
    *ret = CalcGUIStyleSize(style, GetCurrentGUIState(), ContentFromManaged(content));
}
float GUIStyle_Internal_CalcHeight(void* target, MonoObject* content, float width)
{
    const GUIStyle& style = RecordAt<GUIStyle>(target);
    return CalcGUIStyleHeight(style, GetCurrentGUIState(), ContentFromManaged(content), width);
}
void GUIStyle_Internal_CalcMinMaxWidth(void* target, MonoObject* content, float* minWidth, float* maxWidth)
{
    const GUIStyle& style = RecordAt<GUIStyle>(target);
    // The two widths are passed by reference and written by the sizing routine, so both output
    // pointers must be valid.
    CalcGUIStyleMinMaxWidth(style, GetCurrentGUIState(), ContentFromManaged(content), *minWidth, *maxWidth);
}

void GUIStyle_INTERNAL_CALL_Internal_CalcSizeWithConstraints(void* target, MonoObject* content, Vector2f* maxSize, Vector2f* ret)
{
    const GUIStyle& style = RecordAt<GUIStyle>(target);
    *ret = CalcGUIStyleSizeWithConstraints(style, GetCurrentGUIState(), ContentFromManaged(content), *maxSize);
}
float GUIStyle_Internal_GetCursorFlashOffset()
{
    // Without a manager the offset is 0. Otherwise it is the time of the last event on the display
    // whose GUI is current, so each display has its own offset.
    GUIManager* manager = GetGUIManagerPtr();
    return manager != nullptr ? manager->GetLastEventTime(GetCurrentGUIDisplayIndex()) : 0.0f;
}
void GUIStyle_INTERNAL_CALL_Internal_DrawCursor(void* target, Rectf* position, MonoObject* content, int32_t pos, ColorRGBAf* cursorColor)
{
    const GUIStyle& style = RecordAt<GUIStyle>(target);
    // The cursor position is passed on as given; no check against the length of the text is made
    // here.
    DrawGUIStyleCursor(style, GetCurrentGUIState(), *position, ContentFromManaged(content), pos, *cursorColor);
}
void GUIStyle_INTERNAL_CALL_Internal_DrawWithTextSelection(void* target, Rectf* position, MonoObject* content, int32_t firstPos, int32_t lastPos,
                                                           ColorRGBAf* cursorColor, ColorRGBAf* selectionColor, uint8_t isHover,
                                                           uint8_t isActive, uint8_t on, uint8_t hasKeyboardFocus,
                                                           uint8_t drawSelectionAsComposition)
{
    const GUIStyle& style = RecordAt<GUIStyle>(target);
    // The composition flag comes last in the managed call but before the two positions in the
    // native one. Since bool and int convert into each other silently, a wrong order here would
    // still compile, so keep the two lists matched by meaning.
    DrawGUIStyleWithTextSelection(style, GetCurrentGUIState(), *position, ContentFromManaged(content), isHover != 0, isActive != 0, on != 0,
                                  hasKeyboardFocus != 0, drawSelectionAsComposition != 0, firstPos, lastPos, *cursorColor, *selectionColor);
}
void GUIStyle_INTERNAL_CALL_Internal_GetCursorPixelPosition(void* target, Rectf* position, MonoObject* content, int32_t cursorStringIndex,
                                                            Vector2f* ret)
{
    // Goes from a string index to a point; the call after it goes from a point to a string index.
    // Both need the same style, rectangle and content to agree with each other.
    const GUIStyle& style = RecordAt<GUIStyle>(target);
    *ret = GetGUIStyleCursorPixelPosition(style, GetCurrentGUIState(), *position, ContentFromManaged(content), cursorStringIndex);
}
int32_t GUIStyle_INTERNAL_CALL_Internal_GetCursorStringIndex(void* target, Rectf* position, MonoObject* content, Vector2f* cursorPixelPosition)
{
    const GUIStyle& style = RecordAt<GUIStyle>(target);
    return GetGUIStyleCursorStringIndex(style, GetCurrentGUIState(), *position, ContentFromManaged(content), *cursorPixelPosition);
}
int32_t GUIStyle_Internal_GetNumCharactersThatFitWithinWidth(void* target, MonoString* text, float width)
{
    const GUIStyle& style = RecordAt<GUIStyle>(target);
    // Takes the bare text, so neither the scratch content nor the current GUI state is involved. A
    // null text is measured as an empty one.
    return GetGUIStyleNumCharactersThatFitWithinWidth(style, ToU16(text), width);
}

// --- GUISettings ---
float GUISettings_Internal_GetCursorFlashSpeed() { return GetGUICursorFlashSpeed(); }

// --- GUI ---
void GUI_INTERNAL_get_color(ColorRGBAf* value) { *value = GetCurrentGUIState().m_OnGUI.color; }
// The colours, the changed and enabled flags and the depth live in the OnGUI part of the current
// display's state. Setting one affects the display whose GUI is running and leaves the states of
// other displays alone.
void GUI_INTERNAL_set_color(ColorRGBAf* value) { GetCurrentGUIState().m_OnGUI.color = *value; }
void GUI_INTERNAL_get_backgroundColor(ColorRGBAf* value) { *value = GetCurrentGUIState().m_OnGUI.backgroundColor; }
void GUI_INTERNAL_set_backgroundColor(ColorRGBAf* value) { GetCurrentGUIState().m_OnGUI.backgroundColor = *value; }
void GUI_INTERNAL_get_contentColor(ColorRGBAf* value) { *value = GetCurrentGUIState().m_OnGUI.contentColor; }
void GUI_INTERNAL_set_contentColor(ColorRGBAf* value) { GetCurrentGUIState().m_OnGUI.contentColor = *value; }
uint8_t GUI_get_changed() { return GetCurrentGUIState().m_OnGUI.changed != 0; }
void GUI_set_changed(uint8_t value) { GetCurrentGUIState().m_OnGUI.changed = value != 0; }
uint8_t GUI_get_enabled() { return GetCurrentGUIState().m_OnGUI.enabled != 0; }
void GUI_set_enabled(uint8_t value) { GetCurrentGUIState().m_OnGUI.enabled = value != 0; }
int32_t GUI_get_depth() { return GetCurrentGUIState().m_OnGUI.depth; }
void GUI_set_depth(int32_t value) { GetCurrentGUIState().m_OnGUI.depth = value; }
MonoString* GUI_Internal_GetTooltip()
{
    // The hover tooltip wins over the keyboard one, and null is returned when neither is set. The
    // flags decide, not the text: with both flags set the keyboard text is not returned, even if
    // the hover text is empty.
    const OnGUIState& s = GetCurrentGUIState().m_OnGUI;
    // Only a pointer is passed, without a length, so the text ends at its first zero character.
    if (s.hasHoverTooltip)
        return scripting_string_new_utf16(reinterpret_cast<const uint16_t*>(s.hoverTooltip.c_str()));
    if (s.hasKeyboardTooltip)
        return scripting_string_new_utf16(reinterpret_cast<const uint16_t*>(s.keyboardTooltip.c_str()));
    return nullptr;
}
MonoString* GUI_Internal_GetMouseTooltip()
{
    const OnGUIState& s = GetCurrentGUIState().m_OnGUI;
    // Never falls back to the keyboard tooltip: with only that one set, this returns null while
    // GUI_Internal_GetTooltip returns its text.
    return s.hasHoverTooltip ? scripting_string_new_utf16(reinterpret_cast<const uint16_t*>(s.hoverTooltip.c_str())) : nullptr;
}
void GUI_Internal_SetTooltip(MonoString* value)
{
    // One converted copy serves both tooltips, so after this call hover and keyboard start from
    // the same text. A null value is passed on as empty text.
    const std::u16string text = ToU16(value);
    GUIState& state = GetCurrentGUIState();
    state.SetHoverTooltip(text);
    state.SetKeyboardTooltip(text);
}
void GUI_SetNextControlName(MonoString* name)
{
    // A null name is passed on as an empty name; GUI_FocusControl treats null the same way.
    GetCurrentGUIState().SetNextControlName(name != nullptr ? scripting_cpp_string_for(name) : QorvaStr());
}
MonoString* GUI_GetNameOfFocusedControl() { return scripting_string_new_std(GetCurrentGUIState().GetNameOfFocusedControl()); }
void GUI_FocusControl(MonoString* name) { GetCurrentGUIState().FocusControl(name != nullptr ? scripting_cpp_string_for(name) : QorvaStr()); }
uint8_t GUI_get_usePageScrollbars() { return 1; }
void GUI_InternalRepaintEditorWindow() {}
void GUI_INTERNAL_CALL_DoLabel(Rectf* position, MonoObject* content, void* style)
{
    const GUIStyle& s = RecordAt<GUIStyle>(style);
    DoLabel(GetCurrentGUIState(), *position, ContentFromManaged(content), s);
}
uint8_t GUI_INTERNAL_CALL_DoButton(Rectf* position, MonoObject* content, void* style)
{
    const GUIStyle& s = RecordAt<GUIStyle>(style);
    return DoButton(GetCurrentGUIState(), *position, ContentFromManaged(content), s);
}
uint8_t GUI_INTERNAL_CALL_DoToggle(Rectf* position, int32_t id, uint8_t value, MonoObject* content, void* style)
{
    const GUIStyle& s = RecordAt<GUIStyle>(style);
    // The control id comes from the caller, unlike in the button call, which passes none. The
    // value is reduced to true or false before it is handed on.
    return DoToggle(GetCurrentGUIState(), *position, id, value != 0, ContentFromManaged(content), s);
}
// A window's title content goes through the shared scratch content, so it is copied by DoWindow.
void GUI_INTERNAL_CALL_DoWindow(int32_t id, Rectf* clientRect, MonoObject* func, MonoObject* title, MonoObject* style, MonoObject* skin,
                                uint8_t forceRectOnLayout, Rectf* value)
{
    *value = DoWindow(GetCurrentGUIState(), id, *clientRect, func, ContentFromManaged(title), style, skin, forceRectOnLayout != 0 ? 1 : 0,
                      false);
}
// Has no force-rectangle argument: a modal window always passes 1 for it, where an ordinary window
// passes what the caller chose.
void GUI_INTERNAL_CALL_DoModalWindow(int32_t id, Rectf* clientRect, MonoObject* func, MonoObject* content, MonoObject* style, MonoObject* skin,
                                     Rectf* value)
{
    *value = DoWindow(GetCurrentGUIState(), id, *clientRect, func, ContentFromManaged(content), style, skin, 1, true);
}
void GUI_INTERNAL_CALL_DragWindow(Rectf* position) { GetCurrentGUIState().DragWindow(*position); }
void GUI_BringWindowToFront(int32_t windowID) { GetCurrentGUIState().BringWindowToFront(windowID); }
void GUI_BringWindowToBack(int32_t windowID) { GetCurrentGUIState().BringWindowToBack(windowID); }
void GUI_FocusWindow(int32_t windowID) { GetCurrentGUIState().FocusWindow(windowID); }
// -1 is also the value the window state starts with, and it stands for no focused window.
void GUI_UnfocusWindow() { GetCurrentGUIState().FocusWindow(-1); }
void GUI_Internal_BeginWindows() { GetCurrentGUIState().BeginWindows(false, true); }
void GUI_Internal_EndWindows() { GetCurrentGUIState().EndWindows(true); }

// --- GUILayoutUtility ---
void GUILayoutUtility_INTERNAL_CALL_Internal_GetWindowRect(int32_t windowID, Rectf* value)
{
    *value = GetCurrentGUIState().GetWindowRect(windowID);
}
void GUILayoutUtility_INTERNAL_CALL_Internal_MoveWindow(int32_t windowID, Rectf* r) { GetCurrentGUIState().MoveWindow(windowID, *r); }
void GUILayoutUtility_INTERNAL_CALL_GetWindowsBounds(Rectf* value) { *value = GetCurrentGUIState().GetWindowsBounds(); }

// Called for its effect only; the texture it returns is dropped.
void GUI_InitializeGUIClipTexture() { GetGUIClipTexture(); }
// A missing material becomes a managed null through WrapperOf, here and in the blit version.
MonoObject* GUI_get_blendMaterial() { return WrapperOf(GetGUIBlendMaterial()); }
MonoObject* GUI_get_blitMaterial() { return WrapperOf(GetGUIBlitMaterial()); }

// --- GUIUtility ---
int32_t GUIUtility_GetControlID(int32_t hint, int32_t focus) { return GetCurrentGUIState().GetControlID(hint, focus); }
int32_t GUIUtility_INTERNAL_CALL_GetControlIDWithRect(int32_t hint, int32_t focus, Rectf* position)
{
    // Uses the overload that also takes the control's rectangle; hint and focus are passed as in
    // the plain call.
    return GetCurrentGUIState().GetControlID(hint, focus, *position);
}
// Not taken from the current GUI state, unlike the two calls above.
int32_t GUIUtility_GetPermanentControlID() { return GetPermanentControlID(); }
// The hot control is reached through the state's shared part, whereas the keyboard control below
// is a field of the display's own state. Code that resets one display's state must not assume both
// live in the same place.
int32_t GUIUtility_Internal_GetHotControl() { return GetCurrentGUIState().m_Shared->hotControl; }
void GUIUtility_Internal_SetHotControl(int32_t value) { GetCurrentGUIState().m_Shared->hotControl = value; }
int32_t GUIUtility_Internal_GetKeyboardControl() { return GetCurrentGUIState().m_KeyboardControl; }
void GUIUtility_Internal_SetKeyboardControl(int32_t value) { GetCurrentGUIState().m_KeyboardControl = value; }
uint8_t GUIUtility_get_mouseUsed() { return GetCurrentGUIState().m_MouseUsed != 0; }
void GUIUtility_set_mouseUsed(uint8_t value) { GetCurrentGUIState().m_MouseUsed = value != 0; }
float GUIUtility_get_pixelsPerPoint() { return GetCurrentGUIState().m_PixelsPerPoint; }
int32_t GUIUtility_Internal_GetGUIDepth() { return GetCurrentGUIState().m_OnGUIDepth; }
// The flag is set through a free function and not on the current GUI state, so it isn't tied to a
// display here.
void GUIUtility_set_textFieldInput(uint8_t value) { SetTextFieldInputFlag(value != 0); }
void GUIUtility_SetDidGUIWindowsEatLastEvent(uint8_t value)
{
    // Without a manager the value is dropped silently. With one, it is recorded for the current
    // display only.
    if (GUIManager* manager = GetGUIManagerPtr())
        manager->SetWindowsAteEvent(GetCurrentGUIDisplayIndex(), value != 0);
}
void GUIUtility_Internal_ExitGUI() {}
MonoString* GUIUtility_get_systemCopyBuffer()
{
    // The local copy keeps the characters alive until the managed string has been made from them.
    const std::u16string text = GetGUIClipboardText();
    return scripting_string_new_utf16(reinterpret_cast<const uint16_t*>(text.c_str()));
}
// A null string is written as empty text.
void GUIUtility_set_systemCopyBuffer(MonoString* value) { SetGUIClipboardText(ToU16(value)); }
MonoObject* GUIUtility_Internal_GetDefaultSkin() { return GetBuiltinGUISkin(); }
uint8_t GUIUtility_get_hasModalWindow() { return GetCurrentGUIState().HasModalWindow(); }

// --- GUIClip ---
void GUIClip_INTERNAL_CALL_Push(Rectf* screenRect, Vector2f* scrollOffset, Vector2f* renderOffset, uint8_t resetOffset)
{
    // The state is fetched once, so the clip and the event passed to it belong to the same
    // display. Push, Pop, SetMatrix and Reapply all need the current event along with the clip;
    // the getters between them don't.
    GUIState& state = GetCurrentGUIState();
    state.m_Clip.Push(state.GetEvent(), *screenRect, *scrollOffset, *renderOffset, resetOffset != 0);
}
void GUIClip_Pop()
{
    GUIState& state = GetCurrentGUIState();
    // Undoes one push, so script has to keep the two balanced. When an exception cuts the script
    // short, CallOnGUI closes the clip through a separate path instead of the normal end.
    state.m_Clip.Pop(state.GetEvent());
}
uint8_t GUIClip_get_enabled() { return GetCurrentGUIState().m_Clip.GetEnabled(); }
// The point is both input and output: the old value is read for the conversion and then
// overwritten. Clip, the next call, converts in the opposite direction in the same way.
void GUIClip_INTERNAL_CALL_Unclip(Vector2f* pos) { *pos = GetCurrentGUIState().m_Clip.UnclipPoint(*pos); }
void GUIClip_INTERNAL_CALL_Clip(Vector2f* absolutePos) { *absolutePos = GetCurrentGUIState().m_Clip.ClipPoint(*absolutePos); }
void GUIClip_INTERNAL_get_visibleRect(Rectf* value) { *value = GetCurrentGUIState().m_Clip.GetVisibleRect(); }
void GUIClip_INTERNAL_get_topmostRect(Rectf* value) { *value = GetCurrentGUIState().m_Clip.GetTopmostRect(); }
void GUIClip_INTERNAL_CALL_GetMatrix(Matrix4x4f* value) { *value = GetCurrentGUIState().m_Clip.GetMatrix(); }
void GUIClip_INTERNAL_CALL_SetMatrix(Matrix4x4f* m)
{
    GUIState& state = GetCurrentGUIState();
    // The matrix goes through the clip together with the event, not into a plain field, so it
    // can't be replaced by a simple assignment like the colours.
    state.m_Clip.SetMatrix(state.GetEvent(), *m);
}
void GUIClip_Reapply()
{
    GUIState& state = GetCurrentGUIState();
    state.m_Clip.Reapply(state.GetEvent());
}
}  // extern "C"

// The module record in IMGUIModule.cpp installs this as its callback for registering internal
// calls, so it runs when the module system asks for it and not on its own.
void RegisterIMGUIBindings() { RegisterBindingGroup(kIMGUIBindingNames, kIMGUIBindingFunctions); }
const char* const* GetIMGUIBindingNames() { return kIMGUIBindingNames; }
