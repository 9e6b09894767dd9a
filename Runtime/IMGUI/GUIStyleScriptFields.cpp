/*
 * Connects GUIStyle script fields to their serialization routines and to the managed class lookup,
 * and disconnects them again.
 */
#include "IMGUI/GUIStyleScriptFields.h"

#include "IMGUI/GUIManagedCalls.h"
#include "ScriptSerialization/RemapScriptFieldRoutines.h"
#include "ScriptSerialization/ScriptFieldBuilder.h"
#include "ScriptSerialization/TypeTreeScriptFieldRoutines.h"
#include "ScriptSerialization/WrapperScriptFieldRoutines.h"

void InstallGUIStyleScriptFieldRoutines()
{
    InstallGUIStyleBackEndRoutines();
    SetScriptGUIStyleClassFunction(GetManagedGUIStyleClass);
}

void UninstallGUIStyleScriptFieldRoutines()
{
    SetScriptGUIStyleClassFunction(nullptr);
    // Both slots are emptied in these five tables, the one for single fields and the one for
    // elements, so neither keeps pointing at a GUIStyle routine after the uninstall.
    for (ScriptFieldRoutines* routines : {&GetStreamedReadScriptFieldRoutines(), &GetStreamedReadSwappedScriptFieldRoutines(),
                                          &GetStreamedWriteScriptFieldRoutines(), &GetTypeTreeScriptFieldRoutines(),
                                          &GetRemapScriptFieldRoutines()})
    {
        routines->field[kScriptFieldGUIStyle] = nullptr;
        routines->element[kScriptFieldGUIStyle] = nullptr;
    }
}
