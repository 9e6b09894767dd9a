/*
 * Holds the routine tables of the three streamed back ends, built from the templates during static
 * initialization. Each RunScriptFieldCommands overload hands its own table straight to the common
 * runner, without a lookup by kind.
 */
#include "ScriptSerialization/StreamedScriptFieldRoutines.h"

namespace
{
ScriptFieldRoutines gRead = StreamedScriptFields::MakeRoutines<StreamedBinaryRead<false> >(kScriptTransferStreamedRead);
ScriptFieldRoutines gReadSwapped =
    StreamedScriptFields::MakeRoutines<StreamedBinaryRead<true> >(kScriptTransferStreamedReadSwapped);
ScriptFieldRoutines gWrite = StreamedScriptFields::MakeRoutines<StreamedBinaryWrite<false> >(kScriptTransferStreamedWrite);
} // namespace

// The references are mutable and name the same objects the runners use, so a routine filled in
// through them takes effect in later runs.
ScriptFieldRoutines& GetStreamedReadScriptFieldRoutines() { return gRead; }
ScriptFieldRoutines& GetStreamedReadSwappedScriptFieldRoutines() { return gReadSwapped; }
ScriptFieldRoutines& GetStreamedWriteScriptFieldRoutines() { return gWrite; }

void RunScriptFieldCommands(StreamedBinaryRead<false>& transfer, MonoObject* object, MonoClass* klass, MonoScriptCache* cache)
{
    RunScriptFieldCommandsWith(gRead, &transfer, object, klass, cache);
}

void RunScriptFieldCommands(StreamedBinaryRead<true>& transfer, MonoObject* object, MonoClass* klass, MonoScriptCache* cache)
{
    RunScriptFieldCommandsWith(gReadSwapped, &transfer, object, klass, cache);
}

void RunScriptFieldCommands(StreamedBinaryWrite<false>& transfer, MonoObject* object, MonoClass* klass, MonoScriptCache* cache)
{
    RunScriptFieldCommandsWith(gWrite, &transfer, object, klass, cache);
}
