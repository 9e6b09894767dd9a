#pragma once
// The type-tree (ProxyTransfer) routines of script fields: each field and element kind adds the
// nodes that describe it; nothing is read or written, and no serialization callback runs.

#include "ScriptSerialization/ScriptFieldCommand.h"

class ProxyTransfer;

ScriptFieldRoutines& GetTypeTreeScriptFieldRoutines();
void RunScriptFieldCommands(ProxyTransfer& transfer, MonoObject* object, MonoClass* klass, MonoScriptCache* cache);
