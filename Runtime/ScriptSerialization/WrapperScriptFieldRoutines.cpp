/*
 * Supplies the script-field routines for kinds whose managed object wraps a native value: curves,
 * gradients, rect offsets and GUI styles. The two install functions at the end write them by kind
 * into tables owned elsewhere, one for the plain value wrappers and one for styles. The type-tree
 * routines describe a default value and never look at the object. The style remap routines copy
 * native styles out, pass the copies through the transfer and write them back into the managed
 * objects.
 */
#include "ScriptSerialization/WrapperScriptFieldRoutines.h"

#include "ScriptSerialization/RemapScriptFieldRoutines.h"
#include "ScriptSerialization/ScriptFieldBuilder.h"
#include "ScriptSerialization/TypeTreeScriptFieldRoutines.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/RemapPPtrTransfer.h"

#include <type_traits>
#include <vector>

static_assert(std::is_trivially_copyable<Gradient>::value, "a managed Gradient's native value is copied member by member");

namespace
{
// The unnamed pointer only selects the overload and is passed as null. For rect offsets this
// function wins over the template below, which relies on the type having its own transfer.
void Describe(ProxyTransfer& transfer, const char* name, uint32_t flags, ScriptRectOffsetValue*)
{
    ScriptRectOffsetValue value{};
    transfer.BeginTransfer(name, "RectOffset", reinterpret_cast<char*>(&value), static_cast<TransferMetaFlags>(flags));
    transfer.Transfer(value.left, "m_Left");
    transfer.Transfer(value.right, "m_Right");
    transfer.Transfer(value.top, "m_Top");
    transfer.Transfer(value.bottom, "m_Bottom");
    transfer.EndTransfer();
}

// A curve and a gradient are described by their own transfers, over a default value.
template<class Native>
void Describe(ProxyTransfer& transfer, const char* name, uint32_t flags, Native*)
{
    Native value;
    transfer.Transfer(value, name, static_cast<int>(flags));
}

template<class Native>
void TypeTreeField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    Describe(ScriptTransfer<ProxyTransfer>(state), command.name, command.metaFlags, static_cast<Native*>(nullptr));
}

// Builds the same vector, Array and data nesting as TreeElements does for the simpler kinds, but
// requests no alignment.
template<class Native>
void TypeTreeElements(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    ProxyTransfer& transfer = ScriptTransfer<ProxyTransfer>(state);
    char temporary = 0;
    transfer.BeginTransfer(command.name, "vector", &temporary, static_cast<TransferMetaFlags>(command.metaFlags));
    int32_t count = 0;
    transfer.BeginArrayTransfer("Array", "Array", count, kNoTransferFlags);
    Describe(transfer, "data", 0, static_cast<Native*>(nullptr));
    transfer.EndArrayTransfer();
    transfer.EndTransfer();
}

template<class Native>
void SetTypeTreeRoutines(ScriptFieldRoutines& typeTree, int kind)
{
    typeTree.field[kind] = TypeTreeField<Native>;
    typeTree.element[kind] = TypeTreeElements<Native>;
}

struct GUIStyleTransfer
{
    template<class TransferFunction>
    static void Move(TransferFunction& transfer, GUIStyle& value)
    {
        transfer.Transfer(value, "data");
    }
};

// The least a streamed style takes: its name's length and the eight text colours.
const size_t kGUIStyleMinimumStreamBytes = 4 + GUIStyle::kStateCount * 16;

// The style's references (eight backgrounds, then the font) through the remapper, under the field's
// meta flags.
void RemapStyleValue(RemapPPtrTransfer& transfer, GUIStyle& style, uint32_t metaFlags)
{
    // Zero flags push nothing, so the pop below repeats the same test to keep the transfer's flag
    // stack balanced.
    if (metaFlags != 0)
        transfer.PushMetaFlag(static_cast<TransferMetaFlags>(metaFlags));
    style.Transfer(transfer);
    if (metaFlags != 0)
        transfer.PopMetaFlag();
}

// A copy of the style in the slot (a new default object's for a null slot, made once), remapped,
// then given to the object in the slot, which is stored and gets its after-read call: a null style
// field holds a new default style after a pass.
void RemapStyleInSlot(RemapPPtrTransfer& transfer, MonoObject** slot, MonoClass* klass, uint32_t metaFlags)
{
    MonoObject* made = *slot == nullptr ? CreateScriptFieldObject(klass) : nullptr;
    MonoObject* object = *slot != nullptr ? *slot : made;
    GUIStyle value;
    // Without a native value to copy, the default-constructed style goes through the remapper
    // instead.
    if (GUIStyle* native = StreamedScriptFields::WrapperNativeValue<GUIStyle>(object))
        value = *native;
    RemapStyleValue(transfer, value, metaFlags);
    // The slot is read again because the remap ran in between, and an object found there now
    // receives the result. Otherwise the object made earlier is used, and creation is tried a
    // second time only if the first attempt returned null.
    if (*slot != nullptr)
        object = *slot;
    else if (object == nullptr)
        object = CreateScriptFieldObject(klass);
    // If no object could be created, the slot stays null, although the default style's references
    // have already gone through the remapper.
    if (object == nullptr)
        return;
    if (GUIStyle* native = StreamedScriptFields::WrapperNativeValue<GUIStyle>(object))
        *native = value;
    StoreScriptObjectReference(slot, object);
    InvokeScriptGUIStyleAfterRead(object);
}

void RemapStyleField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    if (state.data == nullptr)
        return;
    RemapStyleInSlot(ScriptTransfer<RemapPPtrTransfer>(state), reinterpret_cast<MonoObject**>(ScriptFieldAddress(state, command.offset)),
                     command.fieldClass, command.metaFlags);
}

// Every element in index order; the after-read calls follow once all of them are stored.
void RemapStyleElements(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    ScriptFieldArrayPair& pair = *state.array;
    if (pair.array == nullptr)
        return;
    RemapPPtrTransfer& transfer = ScriptTransfer<RemapPPtrTransfer>(state);
    // A negative count is treated as zero. Elements without a native value keep the default style
    // made here, so they are transferred like the others and positions still match array indices.
    std::vector<GUIStyle> values(static_cast<size_t>(pair.count > 0 ? pair.count : 0));
    for (size_t i = 0; i < values.size(); ++i)
        if (GUIStyle* native = StreamedScriptFields::WrapperNativeValue<GUIStyle>(
                static_cast<MonoObject*>(scripting_array_get_pointer(pair.array, i))))
            values[i] = *native;
    // One push covers the whole array, so each element's references are remapped under the field's
    // flags.
    if (command.metaFlags != 0)
        transfer.PushMetaFlag(static_cast<TransferMetaFlags>(command.metaFlags));
    for (GUIStyle& value : values)
        value.Transfer(transfer);
    if (command.metaFlags != 0)
        transfer.PopMetaFlag();
    for (size_t i = 0; i < values.size(); ++i)
    {
        // The array holds object references, so the element size is that of a pointer. A null
        // element is replaced by a new object, which then receives the remapped default style.
        MonoObject** slot = static_cast<MonoObject**>(scripting_array_element_address(pair.array, i, sizeof(void*)));
        if (*slot == nullptr)
            StoreScriptObjectReference(slot, CreateScriptFieldObject(command.valueClass));
        if (GUIStyle* native = StreamedScriptFields::WrapperNativeValue<GUIStyle>(*slot))
            *native = values[i];
    }
    for (size_t i = 0; i < values.size(); ++i)
        InvokeScriptGUIStyleAfterRead(static_cast<MonoObject*>(scripting_array_get_pointer(pair.array, i)));
}
} // namespace

// Reading has a plain and a byte-swapped table, writing only a plain one. The remap table gets no
// entry for these kinds; only styles are added to it, in the function below.
void InstallValueWrapperScriptFieldRoutines()
{
    using namespace StreamedScriptFields;
    AddValueWrapperRoutines<StreamedBinaryRead<false> >(GetStreamedReadScriptFieldRoutines());
    AddValueWrapperRoutines<StreamedBinaryRead<true> >(GetStreamedReadSwappedScriptFieldRoutines());
    AddValueWrapperRoutines<StreamedBinaryWrite<false> >(GetStreamedWriteScriptFieldRoutines());
    ScriptFieldRoutines& typeTree = GetTypeTreeScriptFieldRoutines();
    SetTypeTreeRoutines<AnimationCurve>(typeTree, kScriptFieldAnimationCurve);
    SetTypeTreeRoutines<Gradient>(typeTree, kScriptFieldGradient);
    SetTypeTreeRoutines<ScriptRectOffsetValue>(typeTree, kScriptFieldRectOffset);
}

void InstallGUIStyleBackEndRoutines()
{
    using namespace StreamedScriptFields;
    // With eight states the minimum passed here is 4 + 8 * 16 = 132 bytes per style.
    InstallStreamedWrapperRoutines<GUIStyle, GUIStyleTransfer, InvokeScriptGUIStyleAfterRead, kGUIStyleMinimumStreamBytes>(
        kScriptFieldGUIStyle);
    SetTypeTreeRoutines<GUIStyle>(GetTypeTreeScriptFieldRoutines(), kScriptFieldGUIStyle);
    // Styles carry object references, so they need remap routines for both a single field and an
    // array.
    ScriptFieldRoutines& remap = GetRemapScriptFieldRoutines();
    remap.field[kScriptFieldGUIStyle] = RemapStyleField;
    remap.element[kScriptFieldGUIStyle] = RemapStyleElements;
}
