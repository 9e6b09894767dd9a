#include "IMGUI/GUIStyleScriptFields.h"

#include "IMGUI/GUIManagedCalls.h"
#include "Mono/MonoFunctions.h"
#include "ScriptSerialization/RemapScriptFieldRoutines.h"
#include "ScriptSerialization/ScriptFieldBuilder.h"
#include "ScriptSerialization/TypeTreeScriptFieldRoutines.h"
#include "ScriptSerialization/WrapperScriptFieldRoutines.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/RemapPPtrTransfer.h"

namespace
{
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

void DescribeGUIStyle(ProxyTransfer& transfer, const char* name, uint32_t flags)
{
    GUIStyle value;
    transfer.Transfer(value, name, static_cast<int>(flags));
}

void TypeTreeField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    DescribeGUIStyle(ScriptTransfer<ProxyTransfer>(state), command.name, command.metaFlags);
}

void TypeTreeElements(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    ProxyTransfer& transfer = ScriptTransfer<ProxyTransfer>(state);
    char temporary = 0;
    transfer.BeginTransfer(command.name, "vector", &temporary, static_cast<TransferMetaFlags>(command.metaFlags));
    int32_t count = 0;
    transfer.BeginArrayTransfer("Array", "Array", count, kNoTransferFlags);
    DescribeGUIStyle(transfer, "data", 0);
    transfer.EndArrayTransfer();
    transfer.EndTransfer();
}

// The references of the record in place (a null field has none).
void RemapStyle(RemapPPtrTransfer& transfer, MonoObject* object, uint32_t metaFlags)
{
    GUIStyle* style = StreamedScriptFields::WrapperNativeValue<GUIStyle>(object);
    if (style == nullptr)
        return;
    if (metaFlags != 0)
        transfer.PushMetaFlag(static_cast<TransferMetaFlags>(metaFlags));
    style->Transfer(transfer);
    if (metaFlags != 0)
        transfer.PopMetaFlag();
}

void RemapField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    RemapStyle(ScriptTransfer<RemapPPtrTransfer>(state), *reinterpret_cast<MonoObject**>(ScriptFieldAddress(state, command.offset)),
               command.metaFlags);
}

void RemapElements(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    ScriptFieldArrayPair& pair = *state.array;
    if (pair.array == nullptr)
        return;
    for (int32_t i = 0; i < pair.count; ++i)
        RemapStyle(ScriptTransfer<RemapPPtrTransfer>(state), static_cast<MonoObject*>(scripting_array_get_pointer(pair.array, i)),
                   command.metaFlags);
}
}  // namespace

void InstallGUIStyleScriptFieldRoutines()
{
    using namespace StreamedScriptFields;
    InstallStreamedWrapperRoutines<GUIStyle, GUIStyleTransfer, nullptr, kGUIStyleMinimumStreamBytes>(kScriptFieldGUIStyle);
    ScriptFieldRoutines& typeTree = GetTypeTreeScriptFieldRoutines();
    typeTree.field[kScriptFieldGUIStyle] = TypeTreeField;
    typeTree.element[kScriptFieldGUIStyle] = TypeTreeElements;
    ScriptFieldRoutines& remap = GetRemapScriptFieldRoutines();
    remap.field[kScriptFieldGUIStyle] = RemapField;
    remap.element[kScriptFieldGUIStyle] = RemapElements;
    SetScriptGUIStyleClassFunction(GetManagedGUIStyleClass);
}

void UninstallGUIStyleScriptFieldRoutines()
{
    SetScriptGUIStyleClassFunction(nullptr);
    for (ScriptFieldRoutines* routines : {&GetStreamedReadScriptFieldRoutines(), &GetStreamedReadSwappedScriptFieldRoutines(),
                                          &GetStreamedWriteScriptFieldRoutines(), &GetTypeTreeScriptFieldRoutines(),
                                          &GetRemapScriptFieldRoutines()})
    {
        routines->field[kScriptFieldGUIStyle] = nullptr;
        routines->element[kScriptFieldGUIStyle] = nullptr;
    }
}
