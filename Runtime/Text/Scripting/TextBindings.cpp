// The internal calls of QorvaEngine.GUIText, TextMesh, Font and TextGenerator. Components and fonts
// are found through their managed wrappers (a destroyed one raises the null-reference exception); a
// managed TextGenerator keeps the address of its native record in its first field. A raise unwinds
// past this frame without running destructors, so each call finds its object before it converts
// strings or arrays into owned buffers (the conversions themselves raise nothing, so the order is
// not visible to scripts).

#include "Text/Scripting/TextBindings.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/UTF16String.h"
#include "GameManagers/GameObjectUtility.h"
#include "GameManagers/Loading/ResourceManager.h"
#include "Math/Color.h"
#include "Math/Rect.h"
#include "Math/Vector2.h"
#include "Mono/CommonScriptingClasses.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingManager.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "Shaders/Materials/Material.h"
#include "Text/Font.h"
#include "Text/FontEngine.h"
#include "Text/GUIText.h"
#include "Text/TextGenerator.h"
#include "Text/TextMesh.h"
#include "Text/TextRenderingModule.h"

#include <cstring>

// The managed CharacterInfo: the native record's fields without scale and last-used frame.
struct ScriptingCharacterInfo
{
    int32_t index;
    Rectf uv;
    Rectf vert;
    float advance;
    int32_t size;
    int32_t style;
    uint8_t flipped;
};
// The fields add up to 49 bytes (4 + 16 + 16 + 4 + 4 + 4 + 1), and four-byte alignment pads them
// to 52. Array elements are copied with this stride, so a changed size would shift each record
// after the first.
static_assert(sizeof(ScriptingCharacterInfo) == 52, "the managed CharacterInfo is 52 bytes");

// The generated prototypes name these records.
#include "TextRenderingModuleBindings.gen.h"

namespace
{
// Null until the first successful lookup and again after the class cache is cleared, so readers
// have to check it.
TextScriptingClasses* gTextClasses = nullptr;
// Stays true once the callbacks are registered, even while the table is cleared; from then on only
// the fill callback brings the table back.
bool gTextClassesRegistered = false;

const char kEngineAssembly[] = "QorvaEngine.dll";
const char kEngineNamespace[] = "QorvaEngine";

// Serves both the first lookup and the class cache callback. An existing block is reused, so
// refilling without a clear in between leaks nothing. Entries may be null when the engine assembly
// lacks a class, and the users of the table test for that.
void FillTextScriptingClasses()
{
    // This is raw memory on which no constructor runs, so a field added to the table needs its own
    // assignment below.
    if (gTextClasses == nullptr)
        gTextClasses = static_cast<TextScriptingClasses*>(QORVA_MALLOC(kMemScriptManager, sizeof(TextScriptingClasses)));
    TextScriptingClasses& c = *gTextClasses;
    c.characterInfo = FindScriptingClassNested(kEngineAssembly, kEngineNamespace, "CharacterInfo");
    c.invokeTextureRebuilt = FindScriptingMethodOrLog(kEngineAssembly, kEngineNamespace, "Font", "InvokeTextureRebuilt_Internal");
    c.textGenerator = FindScriptingClassNested(kEngineAssembly, kEngineNamespace, "TextGenerator");
    c.uiCharInfo = FindScriptingClassNested(kEngineAssembly, kEngineNamespace, "UICharInfo");
    c.uiLineInfo = FindScriptingClassNested(kEngineAssembly, kEngineNamespace, "UILineInfo");
    c.uiVertex = FindScriptingClassNested(kEngineAssembly, kEngineNamespace, "UIVertex");
}

void ClearTextScriptingClasses()
{
    if (gTextClasses != nullptr)
        QORVA_FREE(kMemScriptManager, gTextClasses);
    // Without this the next fill would write into freed memory, and ClassOr would hand out classes
    // from it.
    gTextClasses = nullptr;
}

// Finds the native object behind a wrapper. The raise does not return, so the dereference below it
// never sees null. The cast is unchecked: the template argument has to be the native type that
// belongs to the managed class of the call.
template<class T>
T& Self(MonoObject* self)
{
    Object* native = Scripting::GetCachedPtrFromScriptingWrapper(self);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *static_cast<T*>(native);
}

// The native record of a managed TextGenerator (the first field after the object header).
TextGenerator*& RecordField(MonoObject* self)
{
    // Returns a reference to the slot itself, because Init and Dispose write it as well as read
    // it. There is no null check here; Generator makes one before it calls this.
    return *reinterpret_cast<TextGenerator**>(reinterpret_cast<char*>(self) + Scripting::kCachedPtrOffset);
}

// Raises for a null wrapper as well as for an empty slot, which is what a failed Init or an
// earlier Dispose leaves behind.
TextGenerator& Generator(MonoObject* self)
{
    TextGenerator* record = self != nullptr ? RecordField(self) : nullptr;
    if (record == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *record;
}

MonoString* NewString(const QorvaStr& text) { return scripting_string_new_len(text.data(), uint32_t(text.size())); }
MonoObject* WrapperOf(Object* object) { return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr; }
// Unlike Self this raises nothing on a null result, so a setter can accept a missing object and
// pass null on.
Object* NativeOf(MonoObject* object) { return Scripting::GetCachedPtrFromScriptingWrapper(object); }

// Maps byte channels to the 0 to 1 range: 255 becomes 1.0 and 51 becomes 0.2.
ColorRGBAf ToFloat(ColorRGBA32 c) { return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }
ColorRGBA32 ToBytes(const ColorRGBAf& c)
{
    ColorRGBA32 out;
    out.FromColorRGBAf(c);
    return out;
}

template<class Names>
MonoArray* StringArray(const Names& names)
{
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().string, sizeof(void*), names.size());
    // The elements are managed references, so each store goes through the write barrier to let the
    // garbage collector see it. A plain copy, as RecordArray uses for its value records, would not
    // do here.
    for (size_t i = 0; i < names.size(); ++i)
        mono_gc_wbarrier_generic_store(scripting_array_element_address(array, i, sizeof(void*)),
                                       reinterpret_cast<MonoObject*>(NewString(names[i])));
    return array;
}

FontNameList NamesOf(MonoArray* array)
{
    FontNameList names;
    // A null array counts as length zero and yields an empty list.
    const int64_t count = scripting_array_length_or_zero(array);
    for (int64_t i = 0; i < count; ++i)
        names.push_back(scripting_cpp_string_for(static_cast<MonoString*>(scripting_array_get_pointer(array, size_t(i)))));
    return names;
}

// A new managed array of the records, copied as they are (the managed records share the layout).
template<class Record>
MonoArray* RecordArray(MonoClass* klass, const Record* records, size_t count)
{
    // An array cannot be created without its element class, so a missing one becomes an exception
    // before anything is allocated.
    if (klass == nullptr)
        Scripting::RaiseNullException("The engine assembly has no record class for the text generator");
    MonoArray* array = scripting_array_new(klass, sizeof(Record), count);
    // An empty array has no element 0 whose address could be taken.
    if (count > 0)
        std::memcpy(scripting_array_element_address(array, 0, sizeof(Record)), records, count * sizeof(Record));
    return array;
}

// Copies the records into a managed List<Record>: a null list is refused, a shorter item array is
// replaced by one of exactly the needed length, the size is set and the version steps.
template<class Record>
void FillList(MonoObject* list, MonoClass* klass, const Record* records, size_t count)
{
    if (list == nullptr)
        Scripting::RaiseArgumentException("The results list cannot be null");
    MonoClass* listClass = mono_object_get_class(list);
    // The list is reached through the private field names of System.Collections.Generic.List. If a
    // class library named them differently, the check below would raise instead of writing to a
    // wrong place.
    MonoClassField* itemsField = mono_class_get_field_from_name(listClass, "_items");
    MonoClassField* sizeField = mono_class_get_field_from_name(listClass, "_size");
    MonoClassField* versionField = mono_class_get_field_from_name(listClass, "_version");
    if (itemsField == nullptr || sizeField == nullptr || versionField == nullptr || klass == nullptr)
        Scripting::RaiseArgumentException("The results list is not a System.Collections.Generic.List of text records");
    MonoArray* items = nullptr;
    mono_field_get_value(list, itemsField, &items);
    // Compares with the capacity, not the list's current size. For 6 records an item array of 4 is
    // replaced by one of 6, while an array of 10 is kept and its last 4 elements stay as they
    // were, beyond the new size.
    if (size_t(scripting_array_length_or_zero(items)) < count)
    {
        items = scripting_array_new(klass, sizeof(Record), count);
        // A reference field takes the object itself, whereas the integer fields below are passed
        // by address.
        mono_field_set_value(list, itemsField, items);
    }
    if (count > 0)
        std::memcpy(scripting_array_element_address(items, 0, sizeof(Record)), records, count * sizeof(Record));
    int32_t size = int32_t(count);
    mono_field_set_value(list, sizeField, &size);
    // List enumerators remember this number, so stepping it makes an enumeration already under way
    // fail rather than read replaced records.
    int32_t version = 0;
    mono_field_get_value(list, versionField, &version);
    ++version;
    mono_field_set_value(list, versionField, &version);
}

// Takes a pointer to a member so that the table is looked up at the time of each call. A null
// result means the table or the class is not there; RecordArray and FillList turn it into an
// exception.
MonoClass* ClassOr(MonoClass* TextScriptingClasses::*member)
{
    const TextScriptingClasses* classes = GetTextScriptingClasses();
    return classes != nullptr ? classes->*member : nullptr;
}

// Fonts tell scripts of a texture rebuild through the managed Font.
void InvokeTextureRebuiltInScripts(Font& font)
{
    const TextScriptingClasses* classes = GetTextScriptingClasses();
    // A rebuild is not a script call, so there is no one to raise to: without the method, or
    // without a wrapper further down, the notice is simply dropped.
    if (classes == nullptr || classes->invokeTextureRebuilt.IsNull())
        return;
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(&font);
    if (wrapper == nullptr)
        return;
    ScriptingInvocation invocation(classes->invokeTextureRebuilt);
    invocation.arguments.AddObject(wrapper);
    invocation.Invoke();
}
}  // namespace

// Builds the table on first use and afterwards returns whatever the cache callbacks have left,
// which is null between a clear and the next fill.
const TextScriptingClasses* GetTextScriptingClasses()
{
    if (!gTextClassesRegistered)
    {
        // Returns before the flag is set, so a call that comes too early does not stop a later one
        // from filling the table.
        if (GetScriptingManagerPtr() == nullptr || GetScriptingManager().GetCommonClasses().engineImage == nullptr)
            return nullptr;
        gTextClassesRegistered = true;
        FillTextScriptingClasses();
        // Registered once only, behind the flag. From here on the table is refilled and cleared
        // together with the scripting class cache.
        RegisterScriptingClassCacheCallbacks(FillTextScriptingClasses, ClearTextScriptingClasses);
    }
    return gTextClasses;
}

extern "C" {
// ---- GUIText ----
MonoString* GUIText_get_text(MonoObject* self) { return NewString(Self<GUIText>(self).GetText()); }
void GUIText_set_text(MonoObject* self, MonoString* value)
{
    GUIText& gui = Self<GUIText>(self);
    gui.SetText(scripting_cpp_string_for(value));
}
// Reading this property can change the element: scripts receive an instantiated material, so that
// their edits need not touch a shared one.
MonoObject* GUIText_get_material(MonoObject* self)
{
    GUIText& gui = Self<GUIText>(self);
    Material* material = gui.GetMaterial();
    // GetMaterial gives null when neither the element nor a font could supply a material, so the
    // built-in one is tried by name before giving up.
    if (material == nullptr)
        material = static_cast<Material*>(GetBuiltinResourceManager().GetResource(kClassIDMaterial, "Font.mat"));
    if (material == nullptr)
        return nullptr;
    Material& instance = Material::GetInstantiatedMaterial(material, gui, false);
    // Storing the instance makes the element draw with it and lets the next read start from it
    // instead of from the shared material.
    if (&instance != material)
        gui.SetMaterial(&instance);
    return WrapperOf(&instance);
}
// Setting null clears the element's own material, after which drawing and the getter go back to
// the font's material.
void GUIText_set_material(MonoObject* self, MonoObject* value)
{
    Self<GUIText>(self).SetMaterial(static_cast<Material*>(NativeOf(value)));
}
void GUIText_Internal_GetPixelOffset(MonoObject* self, Vector2f* output) { *output = Self<GUIText>(self).GetPixelOffset(); }
void GUIText_INTERNAL_CALL_Internal_SetPixelOffset(MonoObject* self, Vector2f* p) { Self<GUIText>(self).SetPixelOffset(*p); }
// With no font assigned this returns the built-in font, so a script can read a font that it never
// set.
MonoObject* GUIText_get_font(MonoObject* self) { return WrapperOf(Self<GUIText>(self).GetFont()); }
void GUIText_set_font(MonoObject* self, MonoObject* value)
{
    PPtr<Font> font;
    // Only the instance ID is stored; the font is looked up when GetFont or the drawing code
    // dereferences it.
    font.SetInstanceID(Scripting::GetInstanceIDFor(value));
    Self<GUIText>(self).SetFont(font);
}
int32_t GUIText_get_alignment(MonoObject* self) { return int16_t(Self<GUIText>(self).GetAlignment()); }
// The element keeps 16 bits, so larger values wrap: setting 65537 reads back as 1. The anchor
// below behaves the same.
void GUIText_set_alignment(MonoObject* self, int32_t value) { Self<GUIText>(self).SetAlignment(value); }
int32_t GUIText_get_anchor(MonoObject* self) { return int16_t(Self<GUIText>(self).GetAnchor()); }
void GUIText_set_anchor(MonoObject* self, int32_t value) { Self<GUIText>(self).SetAnchor(value); }
float GUIText_get_lineSpacing(MonoObject* self) { return Self<GUIText>(self).GetLineSpacing(); }
void GUIText_set_lineSpacing(MonoObject* self, float value) { Self<GUIText>(self).SetLineSpacing(value); }
float GUIText_get_tabSize(MonoObject* self) { return Self<GUIText>(self).GetTabSize(); }
void GUIText_set_tabSize(MonoObject* self, float value) { Self<GUIText>(self).SetTabSize(value); }
int32_t GUIText_get_fontSize(MonoObject* self) { return Self<GUIText>(self).GetFontSize(); }
void GUIText_set_fontSize(MonoObject* self, int32_t value) { Self<GUIText>(self).SetFontSize(value); }
int32_t GUIText_get_fontStyle(MonoObject* self) { return Self<GUIText>(self).GetFontStyle(); }
void GUIText_set_fontStyle(MonoObject* self, int32_t value) { Self<GUIText>(self).SetFontStyle(value); }
uint8_t GUIText_get_richText(MonoObject* self) { return Self<GUIText>(self).GetRichText() ? 1 : 0; }
// Managed booleans cross as bytes; any non-zero value counts as true, and the getter gives back
// exactly 1 or 0.
void GUIText_set_richText(MonoObject* self, uint8_t value) { Self<GUIText>(self).SetRichText(value != 0); }
void GUIText_INTERNAL_get_color(MonoObject* self, ColorRGBAf* value) { *value = ToFloat(Self<GUIText>(self).GetColor()); }
// The colour is stored as bytes, so what a script reads back is a multiple of 1/255 and may differ
// slightly from what it set.
void GUIText_INTERNAL_set_color(MonoObject* self, ColorRGBAf* value)
{
    // The converted colour is a plain value that owns nothing, so it may come before the object
    // lookup, which can raise.
    const ColorRGBA32 color = ToBytes(*value);
    Self<GUIText>(self).SetColor(color);
}

// ---- TextMesh ----
MonoString* TextMesh_get_text(MonoObject* self) { return NewString(Self<TextMesh>(self).GetText()); }
void TextMesh_set_text(MonoObject* self, MonoString* value)
{
    TextMesh& mesh = Self<TextMesh>(self);
    mesh.SetText(scripting_cpp_string_for(value));
}
MonoObject* TextMesh_get_font(MonoObject* self) { return WrapperOf(Self<TextMesh>(self).GetFont()); }
void TextMesh_set_font(MonoObject* self, MonoObject* value)
{
    PPtr<Font> font;
    // As for GUIText, the reference is passed on by instance ID without looking the font up here.
    font.SetInstanceID(Scripting::GetInstanceIDFor(value));
    Self<TextMesh>(self).SetFont(font);
}
int32_t TextMesh_get_fontSize(MonoObject* self) { return Self<TextMesh>(self).GetFontSize(); }
void TextMesh_set_fontSize(MonoObject* self, int32_t value) { Self<TextMesh>(self).SetFontSize(value); }
int32_t TextMesh_get_fontStyle(MonoObject* self) { return Self<TextMesh>(self).GetFontStyle(); }
void TextMesh_set_fontStyle(MonoObject* self, int32_t value) { Self<TextMesh>(self).SetFontStyle(value); }
float TextMesh_get_offsetZ(MonoObject* self) { return Self<TextMesh>(self).GetOffsetZ(); }
void TextMesh_set_offsetZ(MonoObject* self, float value) { Self<TextMesh>(self).SetOffsetZ(value); }
int32_t TextMesh_get_alignment(MonoObject* self) { return int16_t(Self<TextMesh>(self).GetAlignment()); }
void TextMesh_set_alignment(MonoObject* self, int32_t value) { Self<TextMesh>(self).SetAlignment(value); }
int32_t TextMesh_get_anchor(MonoObject* self) { return int16_t(Self<TextMesh>(self).GetAnchor()); }
void TextMesh_set_anchor(MonoObject* self, int32_t value) { Self<TextMesh>(self).SetAnchor(value); }
float TextMesh_get_characterSize(MonoObject* self) { return Self<TextMesh>(self).GetCharacterSize(); }
void TextMesh_set_characterSize(MonoObject* self, float value) { Self<TextMesh>(self).SetCharacterSize(value); }
float TextMesh_get_lineSpacing(MonoObject* self) { return Self<TextMesh>(self).GetLineSpacing(); }
void TextMesh_set_lineSpacing(MonoObject* self, float value) { Self<TextMesh>(self).SetLineSpacing(value); }
float TextMesh_get_tabSize(MonoObject* self) { return Self<TextMesh>(self).GetTabSize(); }
void TextMesh_set_tabSize(MonoObject* self, float value) { Self<TextMesh>(self).SetTabSize(value); }
uint8_t TextMesh_get_richText(MonoObject* self) { return Self<TextMesh>(self).GetRichText() ? 1 : 0; }
void TextMesh_set_richText(MonoObject* self, uint8_t value) { Self<TextMesh>(self).SetRichText(value != 0); }
void TextMesh_INTERNAL_get_color(MonoObject* self, ColorRGBAf* value) { *value = ToFloat(Self<TextMesh>(self).GetColor()); }
void TextMesh_INTERNAL_set_color(MonoObject* self, ColorRGBAf* value)
{
    const ColorRGBA32 color = ToBytes(*value);
    Self<TextMesh>(self).SetColor(color);
}

// ---- Font ----
MonoArray* Font_GetOSInstalledFontNames() { return StringArray(GetOSInstalledFontNames()); }
// The wrapper has no native object yet, so Self cannot be used on it; the font is made first and
// tied to the wrapper at the end.
void Font_Internal_CreateFont(MonoObject* self, MonoString* name)
{
    const QorvaStr text = scripting_cpp_string_for(name);
    Font* font = NewObject<Font>(kMemBaseObject);
    // The reset comes before the name is set, so that it cannot undo it.
    SmartResetObject(*font);
    font->SetName(text.c_str());
    Scripting::AttachWrapperToObject(self, font);
}
void Font_Internal_CreateDynamicFont(MonoObject* self, MonoArray* names, int32_t size)
{
    const FontNameList list = NamesOf(names);
    Font* font = Font::CreateDynamicFont(list, size);
    Scripting::AttachWrapperToObject(self, font);
}
MonoObject* Font_get_material(MonoObject* self) { return WrapperOf(Self<Font>(self).GetMaterial().Dereference()); }
void Font_set_material(MonoObject* self, MonoObject* value)
{
    PPtr<Material> material;
    material.SetInstanceID(Scripting::GetInstanceIDFor(value));
    Self<Font>(self).SetMaterial(material);
}
// Takes a single UTF-16 unit, so a character outside the basic plane, which needs two units,
// cannot be asked for here.
uint8_t Font_HasCharacter(MonoObject* self, uint16_t c) { return Self<Font>(self).HasCharacter(c, 0, 0) ? 1 : 0; }
MonoArray* Font_get_fontNames(MonoObject* self) { return StringArray(Self<Font>(self).GetFontNames()); }
void Font_set_fontNames(MonoObject* self, MonoArray* value)
{
    Font& font = Self<Font>(self);
    font.SetFontNames(NamesOf(value));
}
MonoArray* Font_get_characterInfo(MonoObject* self)
{
    Font& font = Self<Font>(self);
    const Font::CharacterInfos& rects = font.GetCharacterRects();
    MonoClass* klass = ClassOr(&TextScriptingClasses::characterInfo);
    if (klass == nullptr)
        Scripting::RaiseNullException("The engine assembly has no CharacterInfo");
    // The array is a snapshot: a script that edits it changes nothing in the font until it assigns
    // the array back.
    MonoArray* array = scripting_array_new(klass, sizeof(ScriptingCharacterInfo), rects.size());
    for (size_t i = 0; i < rects.size(); ++i)
    {
        // Copied field by field because the native record also holds a scale and a last-used
        // frame, so a block copy would misplace data.
        const CharacterInfo& from = rects[i];
        ScriptingCharacterInfo to{};
        to.index = int32_t(from.index);
        to.uv = from.uv;
        to.vert = from.vert;
        to.advance = from.advance;
        to.size = from.size;
        to.style = int32_t(from.style);
        to.flipped = from.flipped ? 1 : 0;
        std::memcpy(scripting_array_element_address(array, i, sizeof(ScriptingCharacterInfo)), &to, sizeof(to));
    }
    return array;
}
void Font_set_characterInfo(MonoObject* self, MonoArray* value)
{
    Font& font = Self<Font>(self);
    const int64_t count = scripting_array_length_or_zero(value);
    // The new records are gathered aside and replace the font's in one step. A null or empty array
    // leaves the font with no records.
    Font::CharacterInfos records(kMemTempAlloc);
    records.reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i)
    {
        ScriptingCharacterInfo from;
        std::memcpy(&from, scripting_array_element_address(value, size_t(i), sizeof(from)), sizeof(from));
        CharacterInfo to;
        to.index = uint32_t(from.index);
        to.uv = from.uv;
        to.vert = from.vert;
        to.advance = from.advance;
        to.size = from.size;
        to.style = uint32_t(from.style);
        // The managed record carries neither this nor the frame, so both get fixed values. A scale
        // of 1 is also what the script calls below pass when they request or look up a character.
        to.scale = 1.0f;
        to.lastUsedFrame = 0;
        to.flipped = from.flipped != 0;
        records.push_back(to);
    }
    font.GetCharacterRects().assign(records.begin(), records.end());
    // Has to follow the assignment, since the lookup cache would otherwise still describe the
    // replaced records.
    font.BuildCharacterInfoCache();
}
void Font_RequestCharactersInTexture(MonoObject* self, MonoString* characters, int32_t size, int32_t style)
{
    Font& font = Self<Font>(self);
    const QorvaStr utf8 = scripting_cpp_string_for(characters);
    // The request takes UTF-16, so the string is converted back from UTF-8. The length counts
    // units: a character outside the basic plane counts as two.
    const UTF16String units(std::string_view(utf8.data(), utf8.size()));
    font.RequestCharactersInTexture(units.GetText(), int(units.GetLength()), size, 1.0f, uint32_t(style), nullptr);
}
uint8_t Font_GetCharacterInfo(MonoObject* self, uint16_t ch, ScriptingCharacterInfo* info, int32_t size, int32_t style)
{
    Font& font = Self<Font>(self);
    // When the font has no record for this character, size and style at scale 1, the caller's
    // structure is left untouched and only the zero result tells of it.
    if (!font.HasCharacterInfo(ch, size, uint32_t(style), 1.0f))
        return 0;
    info->index = ch;
    info->size = size;
    info->style = style;
    // The managed field is a byte while the font fills in a bool, so the value passes through a
    // local.
    bool flipped = false;
    font.GetCharacterInfo(ch, size, uint32_t(style), 1.0f, info->vert, info->uv, flipped);
    info->flipped = flipped ? 1 : 0;
    info->advance = font.GetCharacterAdvance(ch, size, uint32_t(style), 1.0f);
    return 1;
}
uint8_t Font_get_dynamic(MonoObject* self) { return Self<Font>(self).IsDynamic() ? 1 : 0; }
// The font keeps its ascent and line spacing as floats; scripts get integers, both through the
// same conversion.
int32_t Font_get_ascent(MonoObject* self) { return FloatToFontSize(Self<Font>(self).GetAscent()); }
int32_t Font_get_lineHeight(MonoObject* self) { return FloatToFontSize(Self<Font>(self).GetLineSpacing()); }
int32_t Font_get_fontSize(MonoObject* self) { return Self<Font>(self).GetFontSize(); }

// ---- TextGenerator ----
void TextGenerator_Init(MonoObject* self)
{
    void* memory = QORVA_MALLOC_NULL(kMemDefault, sizeof(TextGenerator));
    // A failed allocation leaves the slot null, so later calls raise the missing-record exception
    // from Generator. Dispose has to mirror this pair of steps, allocation and construction in
    // place, with the same memory label.
    RecordField(self) = memory != nullptr ? new (memory) TextGenerator() : nullptr;
}
void TextGenerator_Dispose_cpp(MonoObject* self)
{
    // Reads the slot directly, not through Generator, so disposing twice is a quiet no-op instead
    // of an exception.
    TextGenerator* record = RecordField(self);
    if (record == nullptr)
        return;
    // The pointer goes first, so that a second Dispose or the finaliser frees nothing and later
    // calls raise the missing-record exception.
    RecordField(self) = nullptr;
    // The record was constructed in place in a separately allocated block, so it is destroyed by
    // hand before the block is freed.
    record->~TextGenerator();
    QORVA_FREE(kMemDefault, record);
}
uint8_t TextGenerator_INTERNAL_CALL_Populate_Internal_cpp(MonoObject* self, MonoString* str, MonoObject* font, ColorRGBAf* color,
                                                          int32_t fontSize, float scaleFactor, float lineSpacing, int32_t style,
                                                          uint8_t richText, uint8_t resizeTextForBestFit, int32_t resizeTextMinSize,
                                                          int32_t resizeTextMaxSize, int32_t verticalOverFlow, int32_t horizontalOverflow,
                                                          uint8_t updateBounds, int32_t anchor, float extentsX, float extentsY,
                                                          float pivotX, float pivotY, uint8_t generateOutOfBounds, uint8_t alignByGeometry)
{
    TextGenerator& generator = Generator(self);
    const QorvaStr text = scripting_cpp_string_for(str);
    TextGenerationSettings s;
    s.color = ToBytes(*color);
    Object* native = NativeOf(font);
    // The argument is checked before the cast: a missing object or one that is not a font becomes
    // a null font in the settings.
    s.font = native != nullptr && native->IsDerivedFrom(kClassIDFont) ? static_cast<Font*>(native) : nullptr;
    s.fontSize = fontSize;
    s.scaleFactor = scaleFactor;
    s.lineSpacing = lineSpacing;
    s.fontStyle = style;
    s.richText = richText != 0;
    s.bestFit = resizeTextForBestFit != 0;
    s.minFontSize = resizeTextMinSize;
    s.maxFontSize = resizeTextMaxSize;
    s.verticalOverflow = verticalOverFlow;
    s.horizontalOverflow = horizontalOverflow;
    s.updateBounds = updateBounds != 0;
    s.anchor = anchor;
    s.extents = Vector2f(extentsX, extentsY);
    s.pivot = Vector2f(pivotX, pivotY);
    s.generateOutOfBounds = generateOutOfBounds != 0;
    s.alignByGeometry = alignByGeometry != 0;
    // Scripts have no argument for this, so it is fixed here.
    s.deviceColorOrder = false;
    return generator.Populate(text.data(), text.size(), s) ? 1 : 0;
}
void TextGenerator_INTERNAL_get_rectExtents(MonoObject* self, Rectf* value)
{
    // Only the extents are stored, so the rectangle's position is always zero.
    const Vector2f& extents = Generator(self).GetRectExtents();
    *value = Rectf(0.0f, 0.0f, extents.x, extents.y);
}
int32_t TextGenerator_get_vertexCount(MonoObject* self) { return Generator(self).GetVertexCount(); }
void TextGenerator_GetVerticesInternal(MonoObject* self, MonoObject* vertices)
{
    // Tested before the generator is looked up, so a null list is reported as an argument error
    // even when the generator has been disposed.
    if (vertices == nullptr)
        Scripting::RaiseArgumentException("The results list cannot be null");
    const dynamic_array<UIVertex>& records = Generator(self).GetVertices();
    FillList(vertices, ClassOr(&TextScriptingClasses::uiVertex), records.data(), records.size());
}
MonoArray* TextGenerator_GetVerticesArray(MonoObject* self)
{
    const TextGenerator& generator = Generator(self);
    // Builds a new array on each call, with the length that vertexCount reports. The list form
    // above can reuse the script's own storage, so repeated calls need not allocate.
    return RecordArray(ClassOr(&TextScriptingClasses::uiVertex), generator.GetVertices().data(), size_t(generator.GetVertexCount()));
}
int32_t TextGenerator_get_characterCount(MonoObject* self) { return Generator(self).GetCharacterCount(); }
void TextGenerator_GetCharactersInternal(MonoObject* self, MonoObject* characters)
{
    if (characters == nullptr)
        Scripting::RaiseArgumentException("The results list cannot be null");
    const dynamic_array<UICharInfo>& records = Generator(self).GetCharacters();
    // A list whose capacity already suffices is filled in place; only a shorter one gets a new
    // item array.
    FillList(characters, ClassOr(&TextScriptingClasses::uiCharInfo), records.data(), records.size());
}
MonoArray* TextGenerator_GetCharactersArray(MonoObject* self)
{
    const TextGenerator& generator = Generator(self);
    return RecordArray(ClassOr(&TextScriptingClasses::uiCharInfo), generator.GetCharacters().data(),
                       size_t(generator.GetCharacterCount()));
}
int32_t TextGenerator_get_lineCount(MonoObject* self) { return Generator(self).GetLineCount(); }
void TextGenerator_GetLinesInternal(MonoObject* self, MonoObject* lines)
{
    if (lines == nullptr)
        Scripting::RaiseArgumentException("The results list cannot be null");
    const dynamic_array<UILineInfo>& records = Generator(self).GetLines();
    FillList(lines, ClassOr(&TextScriptingClasses::uiLineInfo), records.data(), records.size());
}
MonoArray* TextGenerator_GetLinesArray(MonoObject* self)
{
    const TextGenerator& generator = Generator(self);
    // The line class is looked up at call time, so after a class cache refill the array is made
    // with the current class.
    return RecordArray(ClassOr(&TextScriptingClasses::uiLineInfo), generator.GetLines().data(), size_t(generator.GetLineCount()));
}
int32_t TextGenerator_get_fontSizeUsedForBestFit(MonoObject* self) { return Generator(self).GetFontSizeUsedForBestFit(); }
}  // extern "C"

void RegisterTextBindings()
{
    RegisterBindingGroup(kTextRenderingBindingNames, kTextRenderingBindingFunctions);
    // The font code knows only a callback, which keeps managed invocation on this side; until it
    // is set, texture rebuilds do not reach scripts by this route.
    SetFontTextureRebuiltCallback(InvokeTextureRebuiltInScripts);
}
// The same table that is registered above, so a caller sees the names that were bound.
const char* const* GetTextBindingNames() { return kTextRenderingBindingNames; }
