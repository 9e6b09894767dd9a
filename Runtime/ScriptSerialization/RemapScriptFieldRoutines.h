#pragma once
// The reference remapper's routines: only fields that can hold object references get commands
// (kind 0x107); each reference is handed to the remapper's id functor with the field's meta flags
// and, when the remapper writes back, replaced by the new id's object.

#include "ScriptSerialization/ScriptFieldCommand.h"

class RemapPPtrTransfer;

ScriptFieldRoutines& GetRemapScriptFieldRoutines();
void RunScriptFieldCommands(RemapPPtrTransfer& transfer, MonoObject* object, MonoClass* klass, MonoScriptCache* cache);
