#pragma once
// The routines of serialization callbacks and of array and list fields, the same for every back
// end of one category: writers (StreamedBinaryWrite, JSONWrite), readers (the streamed readers,
// SafeBinaryRead, JSONRead), the reference remapper and type-tree generation (ProxyTransfer).

#include "ScriptSerialization/ScriptFieldCommand.h"

// Callbacks: writers run OnBeforeSerialize, readers OnAfterDeserialize, the remapper
// OnBeforeSerialize always and OnAfterDeserialize when it writes back; type trees run none.
void ScriptFieldWriterCallback(const void* payload, ScriptFieldCommandState& state, const ScriptFieldCommand& command);
void ScriptFieldReaderCallback(const void* payload, ScriptFieldCommandState& state, const ScriptFieldCommand& command);
void ScriptFieldRemapperCallback(const void* payload, ScriptFieldCommandState& state, const ScriptFieldCommand& command);
void ScriptFieldTypeTreeCallback(const void* payload, ScriptFieldCommandState& state, const ScriptFieldCommand& command);

// Array commands: hand the element routine the array pair. The writer gives a missing array as
// a new empty one and stores nothing; the reader stores the pair back when it has an array; the
// remapper does both, storing only when it writes back; type trees only pass the pair on.
void ScriptFieldWriterArray(const void* payload, ScriptFieldCommandState& state, const ScriptFieldCommand& command);
void ScriptFieldReaderArray(const void* payload, ScriptFieldCommandState& state, const ScriptFieldCommand& command);
void ScriptFieldRemapperArray(const void* payload, ScriptFieldCommandState& state, const ScriptFieldCommand& command);
void ScriptFieldTypeTreeArray(const void* payload, ScriptFieldCommandState& state, const ScriptFieldCommand& command);

// Invokes a callback command's method on the state's data (a managed exception is logged).
void InvokeScriptFieldCallback(const ScriptFieldCommand& command, const ScriptFieldCommandState& state);
