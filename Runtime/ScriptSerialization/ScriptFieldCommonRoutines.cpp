/*
 * Runs callbacks and array fields for the writing, reading, remapping and type-tree back ends. The
 * array routines turn the field into a pair and lend it to the command's element routine through
 * state.array; they differ in how they treat a missing array and in whether they store the pair
 * back.
 */
#include "ScriptSerialization/ScriptFieldCommonRoutines.h"

#include "Mono/ScriptingInvocation.h"
#include "ScriptSerialization/ScriptFieldBuilder.h"
#include "Serialization/RemapPPtrTransfer.h"

void InvokeScriptFieldCallback(const ScriptFieldCommand& command, const ScriptFieldCommandState& state)
{
    if (state.data == nullptr)
        return;
    ScriptingInvocationBase invocation(static_cast<MonoObject*>(state.data), command.callbackMethod);
    invocation.Invoke();
}

// Skips commands with afterFlag set, while the reader skips those with beforeFlag set; a command
// with neither flag would run in both.
void ScriptFieldWriterCallback(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    if (command.afterFlag == 0)
        InvokeScriptFieldCallback(command, state);
}

void ScriptFieldReaderCallback(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    if (command.beforeFlag == 0)
        InvokeScriptFieldCallback(command, state);
}

void ScriptFieldRemapperCallback(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    // A command with beforeFlag runs on every pass, the others only under the condition that also
    // makes ScriptFieldRemapperArray store its array.
    if (command.beforeFlag != 0 || ScriptTransfer<RemapPPtrTransfer>(state).IsReadingPPtr())
        InvokeScriptFieldCallback(command, state);
}

void ScriptFieldTypeTreeCallback(const void*, ScriptFieldCommandState&, const ScriptFieldCommand&) {}

namespace
{
void RunElementRoutine(const ScriptFieldCommand& command, ScriptFieldCommandState& state, ScriptFieldArrayPair& pair)
{
    ScriptFieldArrayPair* previous = state.array;
    state.array = &pair;
    command.elementRoutine(command, state);
    // pair is a local of the calling routine, so the state must not go on pointing at it.
    state.array = previous;
}
} // namespace

void ScriptFieldWriterArray(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    ScriptFieldArrayAccess access = MakeScriptFieldArrayAccess(command, state);
    ScriptFieldArrayPair pair = ReadScriptFieldArrayPair(access);
    // A null array is written as an empty one; the field itself keeps its null.
    if (pair.count == -1)
        pair = ScriptFieldArrayPair{NewScriptArray(access.elementClass, 0), 0};
    RunElementRoutine(command, state, pair);
}

void ScriptFieldReaderArray(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    ScriptFieldArrayAccess access = MakeScriptFieldArrayAccess(command, state);
    ScriptFieldArrayPair pair = ReadScriptFieldArrayPair(access);
    RunElementRoutine(command, state, pair);
    // A count still at -1 means the element routine supplied no array, so the field keeps what it
    // held.
    if (pair.count != -1)
        StoreScriptFieldArrayPair(access, pair);
}

void ScriptFieldRemapperArray(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    ScriptFieldArrayAccess access = MakeScriptFieldArrayAccess(command, state);
    ScriptFieldArrayPair pair = ReadScriptFieldArrayPair(access);
    if (pair.count == -1)
        pair = ScriptFieldArrayPair{NewScriptArray(access.elementClass, 0), 0};
    RunElementRoutine(command, state, pair);
    // When this stores, a field that was null receives the empty array made above, unless the
    // element routine replaced it.
    if (ScriptTransfer<RemapPPtrTransfer>(state).IsReadingPPtr())
        StoreScriptFieldArrayPair(access, pair);
}

void ScriptFieldTypeTreeArray(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    // Without data the element routine still runs, with a count of -1.
    ScriptFieldArrayPair pair{nullptr, -1};
    if (state.data != nullptr)
        pair = ReadScriptFieldArrayPair(MakeScriptFieldArrayAccess(command, state));
    RunElementRoutine(command, state, pair);
}
