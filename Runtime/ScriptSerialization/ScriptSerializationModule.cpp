/*
 * Connects the script field routines to the rest of the engine. Start-up registers one routine
 * table for each built-in back end it owns and then publishes a table of entry functions, one for
 * each transfer type; clean-up withdraws the entries and the tables. A single flag, changed
 * without a lock, pairs the two calls.
 */
#include "ScriptSerialization/ScriptSerializationModule.h"

#include "Foundation/Startup/StartupTable.h"
#include "Mono/ScriptFieldTransfer.h"
#include "ScriptSerialization/RemapScriptFieldRoutines.h"
#include "ScriptSerialization/StreamedScriptFieldRoutines.h"
#include "ScriptSerialization/TypeTreeScriptFieldRoutines.h"
#include "ScriptSerialization/WrapperScriptFieldRoutines.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/RemapPPtrTransfer.h"
#include "Serialization/SafeBinaryRead.h"

namespace
{
bool gInitialized = false;

// Looks its table up at each call; while none is registered, no commands run and the object is
// left as it was.
void RunSafeBinaryRead(SafeBinaryRead& transfer, MonoObject* object, MonoClass* klass, MonoScriptCache* cache)
{
    // The safe binary reader's routines come from their own module, which registers them.
    if (const ScriptFieldRoutines* routines = GetScriptFieldRoutines(kScriptTransferSafeBinaryRead))
        RunScriptFieldCommandsWith(*routines, &transfer, object, klass, cache);
}

// These wrappers give each overload of RunScriptFieldCommands a plain function whose address fits
// the entry table.
void RunStreamedRead(StreamedBinaryRead<false>& t, MonoObject* o, MonoClass* k, MonoScriptCache* c) { RunScriptFieldCommands(t, o, k, c); }
void RunStreamedReadSwapped(StreamedBinaryRead<true>& t, MonoObject* o, MonoClass* k, MonoScriptCache* c) { RunScriptFieldCommands(t, o, k, c); }
void RunStreamedWrite(StreamedBinaryWrite<false>& t, MonoObject* o, MonoClass* k, MonoScriptCache* c) { RunScriptFieldCommands(t, o, k, c); }
void RunRemap(RemapPPtrTransfer& t, MonoObject* o, MonoClass* k, MonoScriptCache* c) { RunScriptFieldCommands(t, o, k, c); }
void RunProxy(ProxyTransfer& t, MonoObject* o, MonoClass* k, MonoScriptCache* c) { RunScriptFieldCommands(t, o, k, c); }

// The initializers are positional and must follow the order of the struct's members.
const ScriptFieldTransferFunctions kFunctions = {RunProxy, RunSafeBinaryRead, RunStreamedRead, RunStreamedReadSwapped,
                                                 RunStreamedWrite, RunRemap};

void Start(void*) { InitializeScriptSerialization(); }
void Stop(void*) { CleanupScriptSerialization(); }
// Constructing this static object enters both functions in the start-up table. Their unused
// pointer parameter is only there to fit its signature.
StartupTableRegistration gRegistration(Start, Stop);
} // namespace

void InitializeScriptSerialization()
{
    if (gInitialized)
        return;
    gInitialized = true;
    InstallValueWrapperScriptFieldRoutines();
    RegisterScriptFieldRoutines(&GetStreamedReadScriptFieldRoutines());
    RegisterScriptFieldRoutines(&GetStreamedReadSwappedScriptFieldRoutines());
    RegisterScriptFieldRoutines(&GetStreamedWriteScriptFieldRoutines());
    RegisterScriptFieldRoutines(&GetRemapScriptFieldRoutines());
    RegisterScriptFieldRoutines(&GetTypeTreeScriptFieldRoutines());
    InstallScriptFieldCommandCacheRelease();
    // Published last, so the tables are already registered when a transfer can first come in
    // through these entries.
    SetScriptFieldTransferFunctions(&kFunctions);
}

void CleanupScriptSerialization()
{
    // Without a matching start, or on a second call, there is nothing to undo.
    if (!gInitialized)
        return;
    gInitialized = false;
    // Withdrawn first, the reverse of start-up, so no entry is still published while its table
    // goes away.
    SetScriptFieldTransferFunctions(nullptr);
    UnregisterScriptFieldRoutines(&GetStreamedReadScriptFieldRoutines());
    UnregisterScriptFieldRoutines(&GetStreamedReadSwappedScriptFieldRoutines());
    UnregisterScriptFieldRoutines(&GetStreamedWriteScriptFieldRoutines());
    UnregisterScriptFieldRoutines(&GetRemapScriptFieldRoutines());
    UnregisterScriptFieldRoutines(&GetTypeTreeScriptFieldRoutines());
}
