#include "IMGUI/GUIStyleScriptFields.h"

#include "IMGUI/GUIManagedCalls.h"
#include "Mono/MonoFunctions.h"
#include "ScriptSerialization/RemapScriptFieldRoutines.h"
#include "ScriptSerialization/ScriptFieldBuilder.h"
#include "ScriptSerialization/TypeTreeScriptFieldRoutines.h"
#include "ScriptSerialization/WrapperScriptFieldRoutines.h"
#include "Serialization/RemapPPtrTransfer.h"

namespace
{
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
    InstallGUIStyleStreamedAndTypeTreeRoutines();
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
