// The internal calls of QorvaEngine.Canvas, CanvasGroup, CanvasRenderer and RectTransformUtility.
// Components are found through their managed wrappers (a destroyed one raises the null-reference
// exception). A raise unwinds past this frame without running destructors, so every call checks
// its arguments before it makes an owned buffer.

#include "UI/Scripting/UIBindings.h"

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Color.h"
#include "Math/Rect.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "Math/Vector4.h"
#include "Meshes/Mesh.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "Objects/Transform/RectTransform.h"
#include "Rendering/Camera.h"
#include "Shaders/Materials/Material.h"
#include "Text/UIVertex.h"
#include "Textures/Texture.h"
#include "UI/Canvas.h"
#include "UI/CanvasGroup.h"
#include "UI/CanvasManager.h"
#include "UI/CanvasPixelSnapping.h"
#include "UI/CanvasRenderer.h"

#include <cstring>

#include "UIModuleBindings.gen.h"

// The stream calls below treat a List of UIVertex as raw memory with sizeof(UIVertex) as the
// element stride, so the native and managed layouts must agree. The fields add up as position 12,
// normal 12, color 4, uv0 8, uv1 8 and tangent 16, which is 60 with no padding.
static_assert(sizeof(UIVertex) == 60, "the managed UIVertex is 60 bytes");

using UI::Canvas;

namespace
{
// The downcast is unchecked: T has to be the native type behind the managed class whose call uses
// it. The raise does not return, so the dereference is reached only with a live object.
template<class T>
T& Self(MonoObject* self)
{
    // A null wrapper and a wrapper without a native object both end up as nullptr here and share
    // one raise.
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *static_cast<T*>(native);
}

// The lenient counterpart of Self, for arguments that may be absent: a null wrapper becomes
// nullptr instead of raising, and the callee decides what null means. The cast is as unchecked as
// the one in Self.
template<class T>
T* NativeOf(MonoObject* object)
{
    return object != nullptr ? static_cast<T*>(Scripting::GetCachedPtrFromScriptingWrapper(object)) : nullptr;
}

// Native null becomes managed null, so getters can pass on a missing object without a test of
// their own.
MonoObject* WrapperOf(Object* object) { return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr; }

// Kept out of line: a call to a function that does not return is where the address checker clears
// the stack's marks of the frames the raise unwinds (inlined, the runtime's own raise is reached
// from an instrumented frame unannounced, and later frames land on stale marks).
[[noreturn]] __attribute__((noinline)) void RaiseArgumentOutOfRange(const char* message)
{
    // Mono unwinds from here and never comes back, which is what makes the unreachable marker
    // after it valid.
    mono_raise_exception(mono_exception_from_name_msg(mono_get_corlib(), "System", "ArgumentOutOfRangeException", message));
    __builtin_unreachable();
}

// A managed List<T> through its item array, size and version.
struct ManagedList
{
    // A borrowed pointer with no GC handle behind it; instances live only as locals of a single
    // internal call.
    MonoObject* list = nullptr;
    // These handles are looked up again for each instance, by the names of the private fields of
    // List<T>, and stay valid for reads and writes on that same list.
    MonoClassField* items = nullptr;
    MonoClassField* size = nullptr;
    MonoClassField* version = nullptr;

    // A null list raises the argument-null exception under the parameter's name.
    ManagedList(MonoObject* object, const char* parameter) : list(object)
    {
        // This test has to come first, because the class lookup below reads the object.
        if (object == nullptr)
            Scripting::RaiseArgumentNullException(parameter);
        MonoClass* klass = mono_object_get_class(object);
        items = mono_class_get_field_from_name(klass, "_items");
        size = mono_class_get_field_from_name(klass, "_size");
        version = mono_class_get_field_from_name(klass, "_version");
        // The list is recognised by its three fields, not by its class. A missing one raises here,
        // before the caller has allocated anything.
        if (items == nullptr || size == nullptr || version == nullptr)
            Scripting::RaiseArgumentException("%s is not a System.Collections.Generic.List", parameter);
    }
    // Read from the managed object at each call and not compared with the item array, so callers
    // that index the array take the smaller of Size and Capacity.
    int32_t Size() const
    {
        int32_t n = 0;
        mono_field_get_value(list, size, &n);
        return n;
    }
    // Fetched anew each time because Write may put another array into the list.
    MonoArray* Items() const
    {
        MonoArray* array = nullptr;
        mono_field_get_value(list, items, &array);
        return array;
    }
    // The allocated slots, which may exceed Size: a list of 3 items in an array of 4 has capacity
    // 4. No array counts as 0.
    int32_t Capacity() const { return int32_t(scripting_array_length_or_zero(Items())); }
    // The element class of the list (the item array's element class); a list without an item
    // array raises the argument exception.
    MonoClass* ElementClass(const char* parameter) const
    {
        // Write needs this class to allocate a replacement array. Callers fetch it before they
        // create their buffers, since the raise below would skip the destructors of those buffers.
        MonoArray* array = Items();
        MonoClass* arrayClass = array != nullptr ? mono_object_get_class(reinterpret_cast<MonoObject*>(array)) : nullptr;
        MonoClass* element = arrayClass != nullptr ? mono_class_get_element_class(arrayClass) : nullptr;
        if (element == nullptr)
            Scripting::RaiseArgumentException("%s has no item array", parameter);
        return element;
    }
    // Gives the first element of the current item array, or nullptr when there is no slot to point
    // at. Record must have exactly the size of the managed element, as it sets the stride. The
    // pointer belongs to this array, not to the list, so it does not follow a later replacement.
    template<class Record>
    const Record* Data() const
    {
        MonoArray* array = Items();
        return array != nullptr && Capacity() > 0 ? static_cast<const Record*>(scripting_array_element_address(array, 0, sizeof(Record))) : nullptr;
    }
    // A shorter item array is replaced by one of exactly n elements; elements 0 .. n-1 are
    // written, the version steps and the size becomes n.
    template<class Record>
    void Write(const Record* records, int32_t n, MonoClass* elementClass) const
    {
        MonoArray* array = Items();
        // With capacity 4 and n = 6 the list gets a new array of 6; with capacity 8 and n = 3 the
        // array is kept, slots 3 to 7 hold their old values and only the size hides them.
        if (Capacity() < n)
        {
            // The old elements are not carried over, because the copy below fills all n slots.
            array = scripting_array_new(elementClass, sizeof(Record), size_t(n));
            // Mono takes a reference field's new value as the object pointer itself, while the
            // integer fields below are passed by address.
            mono_field_set_value(list, items, array);
        }
        // A raw copy runs no GC write barrier, so Record must hold no managed references; the
        // records used here are plain numbers. With n = 0 the array may be null or empty, so no
        // element address is formed.
        if (n > 0)
            std::memcpy(scripting_array_element_address(array, 0, sizeof(Record)), records, size_t(n) * sizeof(Record));
        // List<T> enumerators compare this counter with the value they started from, so stepping
        // it makes a running foreach fail instead of reading mixed contents.
        int32_t v = 0;
        mono_field_get_value(list, version, &v);
        ++v;
        mono_field_set_value(list, version, &v);
        // The size is set after the array and its elements are in place, so it never counts slots
        // that are still to be filled.
        mono_field_set_value(list, size, &n);
    }
};

// An unregistered handle reports -1 whatever number it still holds.
int32_t HandleIndex(const InstructionHandle& handle, int32_t value) { return handle.IsRegistered() ? value : -1; }
}  // namespace

// ---- QorvaEngine.Canvas ----------------------------------------------------------------------------

int32_t Canvas_get_renderMode(MonoObject* self) { return Self<Canvas>(self).GetRenderMode(); }
void Canvas_set_renderMode(MonoObject* self, int32_t value) { Self<Canvas>(self).SetRenderMode(value); }
// Managed booleans cross this boundary as one byte: getters convert bool to 0 or 1, and setters
// compare with 0 so that any non-zero byte counts as true.
uint8_t Canvas_get_isRootCanvas(MonoObject* self) { return Self<Canvas>(self).IsRootCanvas(); }
MonoObject* Canvas_get_worldCamera(MonoObject* self) { return WrapperOf(Self<Canvas>(self).GetWorldCamera()); }
void Canvas_set_worldCamera(MonoObject* self, MonoObject* value)
{
    Canvas& canvas = Self<Canvas>(self);
    // The camera is handed over as an instance ID, with 0 for none, while the getter above returns
    // the object.
    canvas.SetWorldCamera(value != nullptr ? Scripting::GetInstanceIDFor(value) : 0);
}
// Structs travel through a pointer supplied by the managed side instead of a return value.
void Canvas_INTERNAL_get_pixelRect(MonoObject* self, Rectf* value) { *value = Self<Canvas>(self).GetPixelRect(); }
// Reads go through GetRootCanvasScaleFactor while the setter stores on this very canvas, so the
// value read back need not be the one just set.
float Canvas_get_scaleFactor(MonoObject* self) { return GetRootCanvasScaleFactor(Self<Canvas>(self)); }
void Canvas_set_scaleFactor(MonoObject* self, float value) { Self<Canvas>(self).SetScaleFactor(value); }
float Canvas_get_referencePixelsPerUnit(MonoObject* self) { return Self<Canvas>(self).GetReferencePixelsPerUnit(); }
void Canvas_set_referencePixelsPerUnit(MonoObject* self, float value) { Self<Canvas>(self).SetReferencePixelsPerUnit(value); }
uint8_t Canvas_get_overridePixelPerfect(MonoObject* self) { return Self<Canvas>(self).GetOverridePixelPerfect(); }
void Canvas_set_overridePixelPerfect(MonoObject* self, uint8_t value) { Self<Canvas>(self).SetOverridePixelPerfect(value != 0); }
uint8_t Canvas_get_pixelPerfect(MonoObject* self) { return Self<Canvas>(self).GetPixelPerfect(); }
void Canvas_set_pixelPerfect(MonoObject* self, uint8_t value) { Self<Canvas>(self).SetPixelPerfect(value != 0); }
float Canvas_get_planeDistance(MonoObject* self) { return Self<Canvas>(self).GetPlaneDistance(); }
void Canvas_set_planeDistance(MonoObject* self, float value) { Self<Canvas>(self).SetPlaneDistance(value); }
int32_t Canvas_get_renderOrder(MonoObject* self)
{
    Canvas& canvas = Self<Canvas>(self);
    CanvasManager* manager = CanvasManager::Get();
    // Without a manager there is no canvas order to look in, and -1 is returned.
    return manager != nullptr ? int32_t(manager->GetCanvasIndex(&canvas)) : -1;
}
uint8_t Canvas_get_overrideSorting(MonoObject* self) { return Self<Canvas>(self).GetOverrideSorting(); }
void Canvas_set_overrideSorting(MonoObject* self, uint8_t value) { Self<Canvas>(self).SetOverrideSorting(value != 0); }
int32_t Canvas_get_sortingOrder(MonoObject* self)
{
    const Canvas& canvas = Self<Canvas>(self);
    // A canvas uses its own order when it has no parent or overrides sorting; otherwise the
    // parent's effective order is reported. A nested canvas with own order 9 returns 9 with the
    // override on, and with it off whatever its parent resolves to.
    if (canvas.GetParentCanvas() == nullptr || canvas.GetOverrideSorting())
        return canvas.GetOwnSortingOrder();
    return GetEffectiveSortingOrder(*canvas.GetParentCanvas());
}
// Only the low 16 bits are kept, reinterpreted as signed, so values wrap instead of clamping:
// 32768 becomes -32768, 70000 becomes 4464 and -1 stays -1.
void Canvas_set_sortingOrder(MonoObject* self, int32_t value) { Self<Canvas>(self).SetSortingOrder(int16_t(uint16_t(uint32_t(value) & 0xFFFFu))); }
int32_t Canvas_get_targetDisplay(MonoObject* self) { return Self<Canvas>(self).GetTargetDisplay(); }
void Canvas_set_targetDisplay(MonoObject* self, int32_t value) { Self<Canvas>(self).SetTargetDisplay(value); }
int32_t Canvas_get_sortingGridNormalizedSize(MonoObject* self)
{
    // The negated comparison below is also true for NaN, which would slip past a plain "less than"
    // test; NaN then yields 0 and anything at or under the lower bound yields INT32_MIN. An
    // ordinary value such as -3.7 gives -3.
    const float size = Self<Canvas>(self).GetSortingGridSize();
    // Truncated toward zero; values beyond the integer range (or NaN) are clamped first.
    if (!(size > -2147483648.0f))
        return size != size ? 0 : INT32_MIN;
    // The literal rounds to 2^31 as a float, the first value whose conversion to int32_t would be
    // undefined. The largest float below it, 2147483520, still converts.
    return size >= 2147483647.0f ? INT32_MAX : int32_t(size);
}
// A float holds every integer only up to 2^24, so 16777217 is stored as 16777216.
void Canvas_set_sortingGridNormalizedSize(MonoObject* self, int32_t value) { Self<Canvas>(self).SetSortingGridSize(float(value)); }
int32_t Canvas_get_sortingLayerID(MonoObject* self) { return Self<Canvas>(self).GetSortingLayerID(); }
void Canvas_set_sortingLayerID(MonoObject* self, int32_t value) { Self<Canvas>(self).SetSortingLayerID(value); }
int32_t Canvas_get_cachedSortingLayerValue(MonoObject* self) { return Self<Canvas>(self).GetCachedSortingLayerValue(); }
MonoString* Canvas_get_sortingLayerName(MonoObject* self)
{
    // Self raises before the name exists, so no string is left behind by the unwinding.
    const QorvaStr name = Self<Canvas>(self).GetSortingLayerName();
    // Passing the length explicitly means the text needs no terminator.
    return scripting_string_new_len(name.data(), uint32_t(name.size()));
}
void Canvas_set_sortingLayerName(MonoObject* self, MonoString* value)
{
    // Resolved in a statement of its own, so a raise comes before the string conversion can create
    // a temporary that the unwinding would skip.
    Canvas& canvas = Self<Canvas>(self);
    canvas.SetSortingLayerName(scripting_cpp_string_for(value));
}
MonoObject* Canvas_get_rootCanvas(MonoObject* self) { return WrapperOf(Self<Canvas>(self).GetRootCanvas()); }
MonoObject* Canvas_GetDefaultCanvasMaterial() { return WrapperOf(Canvas::GetDefaultCanvasMaterial()); }
MonoObject* Canvas_GetETC1SupportedCanvasMaterial() { return WrapperOf(Canvas::GetETC1SupportedCanvasMaterial()); }

// ---- QorvaEngine.CanvasGroup -----------------------------------------------------------------------

float CanvasGroup_get_alpha(MonoObject* self) { return Self<CanvasGroup>(self).GetAlpha(); }
void CanvasGroup_set_alpha(MonoObject* self, float value) { Self<CanvasGroup>(self).SetAlpha(value); }
uint8_t CanvasGroup_get_interactable(MonoObject* self) { return Self<CanvasGroup>(self).GetInteractable(); }
void CanvasGroup_set_interactable(MonoObject* self, uint8_t value) { Self<CanvasGroup>(self).SetInteractable(value != 0); }
uint8_t CanvasGroup_get_blocksRaycasts(MonoObject* self) { return Self<CanvasGroup>(self).GetBlocksRaycasts(); }
void CanvasGroup_set_blocksRaycasts(MonoObject* self, uint8_t value) { Self<CanvasGroup>(self).SetBlocksRaycasts(value != 0); }
uint8_t CanvasGroup_get_ignoreParentGroups(MonoObject* self) { return Self<CanvasGroup>(self).GetIgnoreParentGroups(); }
void CanvasGroup_set_ignoreParentGroups(MonoObject* self, uint8_t value) { Self<CanvasGroup>(self).SetIgnoreParentGroups(value != 0); }

// ---- QorvaEngine.CanvasRenderer --------------------------------------------------------------------

void CanvasRenderer_INTERNAL_CALL_SetColor(MonoObject* self, ColorRGBAf* color) { Self<CanvasRenderer>(self).SetColor(*color); }
void CanvasRenderer_INTERNAL_CALL_GetColor(MonoObject* self, ColorRGBAf* value) { *value = Self<CanvasRenderer>(self).GetColor(); }
float CanvasRenderer_GetAlpha(MonoObject* self) { return Self<CanvasRenderer>(self).GetColor().a; }
void CanvasRenderer_SetAlpha(MonoObject* self, float alpha)
{
    CanvasRenderer& renderer = Self<CanvasRenderer>(self);
    // The alpha is not set separately: the whole colour is read, changed and written back through
    // SetColor, leaving red, green and blue as they were.
    ColorRGBAf color = renderer.GetColor();
    color.a = alpha;
    renderer.SetColor(color);
}
// Reads as false whatever was set. Neither accessor looks at its renderer, so unlike the
// neighbouring properties they do not raise for a destroyed one.
uint8_t CanvasRenderer_get_isMask(MonoObject*) { return 0; }
void CanvasRenderer_set_isMask(MonoObject*, uint8_t) {}
void CanvasRenderer_INTERNAL_CALL_EnableRectClipping(MonoObject* self, Rectf* rect)
{
    // The four lanes are position and size, not minimum and maximum corners.
    const float r[4] = {rect->x, rect->y, rect->width, rect->height};
    Self<CanvasRenderer>(self).EnableRectClipping(r);
}
void CanvasRenderer_DisableRectClipping(MonoObject* self) { Self<CanvasRenderer>(self).DisableRectClipping(); }
uint8_t CanvasRenderer_get_hasRectClipping(MonoObject* self) { return Self<CanvasRenderer>(self).GetClipEnabled(); }
uint8_t CanvasRenderer_get_hasPopInstruction(MonoObject* self) { return Self<CanvasRenderer>(self).GetHasPopInstruction(); }
void CanvasRenderer_set_hasPopInstruction(MonoObject* self, uint8_t value) { Self<CanvasRenderer>(self).SetHasPopInstruction(value != 0); }
int32_t CanvasRenderer_get_materialCount(MonoObject* self) { return Self<CanvasRenderer>(self).GetMaterialCount(); }
void CanvasRenderer_set_materialCount(MonoObject* self, int32_t value) { Self<CanvasRenderer>(self).SetMaterialCount(value); }
void CanvasRenderer_SetMaterial(MonoObject* self, MonoObject* material, int32_t index)
{
    // A null material is a legal argument and reaches the renderer as nullptr; only a missing
    // renderer raises.
    Self<CanvasRenderer>(self).SetMaterial(NativeOf<Material>(material), index);
}
MonoObject* CanvasRenderer_GetMaterial(MonoObject* self, int32_t index) { return WrapperOf(Self<CanvasRenderer>(self).GetMaterial(index)); }
int32_t CanvasRenderer_get_popMaterialCount(MonoObject* self) { return Self<CanvasRenderer>(self).GetPopMaterialCount(); }
void CanvasRenderer_set_popMaterialCount(MonoObject* self, int32_t value) { Self<CanvasRenderer>(self).SetPopMaterialCount(value); }
void CanvasRenderer_SetPopMaterial(MonoObject* self, MonoObject* material, int32_t index)
{
    Self<CanvasRenderer>(self).SetPopMaterial(NativeOf<Material>(material), index);
}
MonoObject* CanvasRenderer_GetPopMaterial(MonoObject* self, int32_t index) { return WrapperOf(Self<CanvasRenderer>(self).GetPopMaterial(index)); }
void CanvasRenderer_SetTexture(MonoObject* self, MonoObject* texture) { Self<CanvasRenderer>(self).SetTexture(NativeOf<Texture>(texture)); }
void CanvasRenderer_SetAlphaTexture(MonoObject* self, MonoObject* texture)
{
    Self<CanvasRenderer>(self).SetAlphaTexture(NativeOf<Texture>(texture));
}
void CanvasRenderer_SetMesh(MonoObject* self, MonoObject* mesh) { Self<CanvasRenderer>(self).SetMesh(NativeOf<Mesh>(mesh)); }
void CanvasRenderer_Clear(MonoObject* self) { Self<CanvasRenderer>(self).Clear(); }

// Splits an interleaved vertex list into six parallel lists. All seven lists and the six element
// classes are resolved first, since each of those steps may raise; the buffer is created after
// them, then each stream is gathered into it and written out.
void CanvasRenderer_SplitUIVertexStreamsInternal(MonoObject* verts, MonoObject* positions, MonoObject* colors, MonoObject* uv0S,
                                                 MonoObject* uv1S, MonoObject* normals, MonoObject* tangents)
{
    const ManagedList in(verts, "verts");
    // This order differs from the parameter order: normals come second here but fifth in the
    // signature. kNames, classes and the Write calls below all index by this order, so the four
    // have to change together.
    const ManagedList out[6] = {ManagedList(positions, "positions"), ManagedList(normals, "normals"), ManagedList(colors, "colors"),
                                ManagedList(uv0S, "uv0S"), ManagedList(uv1S, "uv1S"), ManagedList(tangents, "tangents")};
    static const char* const kNames[6] = {"positions", "normals", "colors", "uv0S", "uv1S", "tangents"};
    MonoClass* classes[6];
    // Done for all six streams before any is written, so a list without an item array raises while
    // every output is still untouched.
    for (int k = 0; k < 6; ++k)
        classes[k] = out[k].ElementClass(kNames[k]);
    // A size of 10 over an array of 8 gives 8, which keeps the reads inside the array. Without an
    // item array the capacity is 0, so the null pointer from Data is never read.
    const int32_t n = std::min(in.Size(), in.Capacity());
    const UIVertex* v = in.Data<UIVertex>();
    // Each stream in turn through one temporary buffer (the largest record is 16 bytes).
    dynamic_array<Vector4f> scratch(kMemTempAlloc);
    // Left uninitialised because each stream fills its first n records before Write reads them.
    // For n = 3 the buffer has 48 bytes, of which positions use 36, colours 12, texture
    // coordinates 24 and tangents all 48.
    scratch.resize_uninitialized(size_t(n));
    Vector3f* v3 = reinterpret_cast<Vector3f*>(scratch.data());
    for (int32_t i = 0; i < n; ++i)
        v3[i] = v[i].position;
    // Write copies the records out, so the next loop is free to overwrite the same memory.
    out[0].Write(v3, n, classes[0]);
    for (int32_t i = 0; i < n; ++i)
        v3[i] = v[i].normal;
    out[1].Write(v3, n, classes[1]);
    ColorRGBA32* c = reinterpret_cast<ColorRGBA32*>(scratch.data());
    for (int32_t i = 0; i < n; ++i)
        c[i] = v[i].color;
    out[2].Write(c, n, classes[2]);
    Vector2f* v2 = reinterpret_cast<Vector2f*>(scratch.data());
    for (int32_t i = 0; i < n; ++i)
        v2[i] = v[i].uv0;
    out[3].Write(v2, n, classes[3]);
    for (int32_t i = 0; i < n; ++i)
        v2[i] = v[i].uv1;
    out[4].Write(v2, n, classes[4]);
    for (int32_t i = 0; i < n; ++i)
        scratch[size_t(i)] = v[i].tangent;
    out[5].Write(scratch.data(), n, classes[5]);
}

// Writes the identity sequence: 4 vertices give 0, 1, 2, 3. The split streams keep one entry per
// vertex in the original order, so index i refers to vertex i.
void CanvasRenderer_SplitIndiciesStreamsInternal(MonoObject* verts, MonoObject* indicies)
{
    const ManagedList in(verts, "verts");
    const ManagedList out(indicies, "indicies");
    MonoClass* indexClass = out.ElementClass("indicies");
    // Only the count of vertices matters and no element is read, so the size is not limited by the
    // capacity.
    const int32_t n = in.Size();
    dynamic_array<int32_t> indices(kMemTempAlloc);
    // The floor at zero keeps a negative count from turning into a huge size_t.
    indices.resize_uninitialized(size_t(std::max(n, 0)));
    for (int32_t i = 0; i < n; ++i)
        indices[size_t(i)] = i;
    out.Write(indices.data(), n, indexClass);
}

// The reverse of the split: one output vertex per index, gathered from the six streams. A vertex
// used by several indices is copied each time, so 4 stream entries with indices 0, 1, 2, 2, 3, 0
// produce 6 vertices.
void CanvasRenderer_CreateUIVertexStreamInternal(MonoObject* verts, MonoObject* positions, MonoObject* colors, MonoObject* uv0S,
                                                 MonoObject* uv1S, MonoObject* normals, MonoObject* tangents, MonoObject* indicies)
{
    const ManagedList out(verts, "verts");
    const ManagedList p(positions, "positions"), c(colors, "colors"), u0(uv0S, "uv0S"), u1(uv1S, "uv1S"), nl(normals, "normals"),
        t(tangents, "tangents"), ix(indicies, "indicies");
    const int32_t n = std::min(ix.Size(), ix.Capacity());
    const int32_t* index = ix.Data<int32_t>();
    // Every index must address an element of every stream's item array; nothing is written otherwise.
    const int32_t limit = std::min({p.Capacity(), c.Capacity(), u0.Capacity(), u1.Capacity(), nl.Capacity(), t.Capacity()});
    // The whole index list is checked before the buffer exists, because the raise would skip its
    // destructor.
    for (int32_t i = 0; i < n; ++i)
    {
        // With one stream's array at 4 slots and the others at 8 the limit is 4, so index 4
        // raises. A stream with no slots makes the limit 0, and then any index raises.
        if (index[i] < 0 || index[i] >= limit)
            RaiseArgumentOutOfRange("An index of the vertex stream lies beyond one of its streams");
    }
    // The last check that can raise, placed ahead of the vertex buffer for the same reason as the
    // index check.
    MonoClass* vertexClass = out.ElementClass("verts");
    dynamic_array<UIVertex> vertices(kMemTempAlloc);
    vertices.resize_uninitialized(size_t(std::max(n, 0)));
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t k = index[i];
        UIVertex& v = vertices[size_t(i)];
        // The earlier check makes k valid in each stream, which also means that no Data call here
        // returns null. Nothing is written to a list during this loop, so repeated calls see the
        // same arrays.
        v.position = p.Data<Vector3f>()[k];
        v.normal = nl.Data<Vector3f>()[k];
        v.color = c.Data<ColorRGBA32>()[k];
        v.uv0 = u0.Data<Vector2f>()[k];
        v.uv1 = u1.Data<Vector2f>()[k];
        v.tangent = t.Data<Vector4f>()[k];
    }
    // The output list is touched only after every vertex is assembled, so a rejected index leaves
    // it as it was.
    out.Write(vertices.data(), n, vertexClass);
}

int32_t CanvasRenderer_get_relativeDepth(MonoObject* self)
{
    const InstructionHandle& handle = Self<CanvasRenderer>(self).GetMainHandle();
    // The position comes from the renderer's main handle, and is -1 while that handle is not
    // registered.
    return HandleIndex(handle, handle.instructionIndex);
}
uint8_t CanvasRenderer_get_cull(MonoObject* self) { return Self<CanvasRenderer>(self).GetCull(); }
void CanvasRenderer_set_cull(MonoObject* self, uint8_t value) { Self<CanvasRenderer>(self).SetCull(value != 0); }
int32_t CanvasRenderer_get_absoluteDepth(MonoObject* self)
{
    const InstructionHandle& handle = Self<CanvasRenderer>(self).GetMainHandle();
    return HandleIndex(handle, handle.absoluteDepth);
}
uint8_t CanvasRenderer_get_hasMoved(MonoObject* self) { return Self<CanvasRenderer>(self).GetHasMoved(); }

// ---- QorvaEngine.RectTransformUtility --------------------------------------------------------------

uint8_t RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint(MonoObject* rect, Vector2f* screenPoint, MonoObject* cam)
{
    // A static utility with no self to check: a null rectangle or camera does not raise but is
    // passed on as nullptr.
    return RectangleContainsScreenPoint(*screenPoint, NativeOf<RectTransform>(rect), NativeOf<Camera>(cam));
}
// Both objects go through NativeOf, so null ones are left to PixelAdjustPoint, and the result is
// written through the last pointer.
void RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint(Vector2f* point, MonoObject* elementTransform, MonoObject* canvas, Vector2f* value)
{
    *value = PixelAdjustPoint(*point, NativeOf<Transform>(elementTransform), NativeOf<Canvas>(canvas));
}
void RectTransformUtility_INTERNAL_CALL_PixelAdjustRect(MonoObject* rectTransform, MonoObject* canvas, Rectf* value)
{
    *value = PixelAdjustRect(NativeOf<RectTransform>(rectTransform), NativeOf<Canvas>(canvas));
}

void RegisterUIBindings() { RegisterBindingGroup(kUIBindingNames, kUIBindingFunctions); }
// The same table that RegisterUIBindings registers, so the names a caller reads are the names that
// were handed to registration.
const char* const* GetUIBindingNames() { return kUIBindingNames; }
