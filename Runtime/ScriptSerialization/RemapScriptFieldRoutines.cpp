/*
 * Walks the object references in a script object's fields and passes each one's instance id to a
 * RemapPPtrTransfer, which may answer with a new id. One table holds the handlers: single
 * references and reference arrays are remapped here, while nested classes and arrays of classes
 * run their own commands, which come back to the same handlers. Each handler keeps the command's
 * meta flags pushed while ids are looked up, so flags of an enclosing field are still on the stack
 * for the references inside it.
 */
#include "ScriptSerialization/RemapScriptFieldRoutines.h"

#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "ScriptSerialization/ScriptFieldBuilder.h"
#include "ScriptSerialization/ScriptFieldCommonRoutines.h"
#include "Serialization/RemapPPtrTransfer.h"

namespace
{
// Pushes the command's meta flags (when any) for the routine's lifetime.
class MetaFlagScope
{
public:
    MetaFlagScope(RemapPPtrTransfer& transfer, uint32_t flags) : m_Transfer(transfer), m_Pushed(flags != 0)
    {
        // Zero flags push nothing; m_Pushed records this so that the destructor pops exactly what
        // was pushed.
        if (m_Pushed)
            m_Transfer.PushMetaFlag(static_cast<TransferMetaFlags>(flags));
    }
    ~MetaFlagScope()
    {
        if (m_Pushed)
            m_Transfer.PopMetaFlag();
    }

private:
    RemapPPtrTransfer& m_Transfer;
    bool m_Pushed;
};

int RemapID(RemapPPtrTransfer& transfer, int oldID, uint32_t metaFlags)
{
    MetaFlagScope scope(transfer, metaFlags);
    // The lookup runs even when the transfer does not write back, because the transfer must see
    // every id; only its answer is then dropped. If 10 maps to 15, the result is 15 when
    // IsReadingPPtr() holds and 10 otherwise.
    const int newID = transfer.GetNewInstanceIDforOldInstanceID(oldID);
    return transfer.IsReadingPPtr() ? newID : oldID;
}

void RemapReferenceField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    RemapPPtrTransfer& transfer = ScriptTransfer<RemapPPtrTransfer>(state);
    MonoObject** slot = reinterpret_cast<MonoObject**>(ScriptFieldAddress(state, command.offset));
    const int id = RemapID(transfer, Scripting::GetInstanceIDFor(*slot), command.metaFlags);
    StoreScriptObjectReference(slot, ScriptingObjectForInstanceID(id, command.fieldClass, transfer.GetFlags()));
}

void ReferenceElements(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    RemapPPtrTransfer& transfer = ScriptTransfer<RemapPPtrTransfer>(state);
    ScriptFieldArrayPair& pair = *state.array;
    // Must come before the resize: a negative count cast to size_t would ask for a huge buffer.
    if (pair.array == nullptr || pair.count <= 0)
        return;
    dynamic_array<int> ids(kMemTempAlloc);
    ids.resize_uninitialized(static_cast<size_t>(pair.count));
    for (int32_t i = 0; i < pair.count; ++i)
        ids[i] = Scripting::GetInstanceIDFor(static_cast<MonoObject*>(scripting_array_get_pointer(pair.array, i)));
    {
        MetaFlagScope scope(transfer, command.metaFlags);
        for (int32_t i = 0; i < pair.count; ++i)
        {
            const int newID = transfer.GetNewInstanceIDforOldInstanceID(ids[i]);
            if (transfer.IsReadingPPtr())
                ids[i] = newID;
        }
    }
    // Every slot is stored again, even when its id did not change, and the array itself is kept.
    // Elements resolve against valueClass, whereas a single field uses fieldClass.
    for (int32_t i = 0; i < pair.count; ++i)
        StoreScriptObjectReference(scripting_array_element_address(pair.array, i, sizeof(void*)),
                                   ScriptingObjectForInstanceID(ids[i], command.valueClass, transfer.GetFlags()));
}

void Nested(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    MetaFlagScope scope(ScriptTransfer<RemapPPtrTransfer>(state), command.metaFlags);
    RunNestedScriptFieldCommands(command, state, ResolveNestedTarget(command, state));
}

void RemapClassElements(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    MetaFlagScope scope(ScriptTransfer<RemapPPtrTransfer>(state), command.metaFlags);
    RunScriptFieldArrayElementCommands(command, state);
}

ScriptFieldRoutines MakeRemapRoutines()
{
    // Value-initialised, so kinds other than object references have no handler in this table.
    ScriptFieldRoutines r{};
    r.kind = kScriptTransferRemapPPtr;
    r.callback = ScriptFieldRemapperCallback;
    r.array = ScriptFieldRemapperArray;
    r.nested = Nested;
    r.arrayOfClass = RemapClassElements;
    r.field[kScriptFieldObjectReference] = RemapReferenceField;
    r.element[kScriptFieldObjectReference] = ReferenceElements;
    return r;
}

ScriptFieldRoutines gRemapRoutines = MakeRemapRoutines();
} // namespace

ScriptFieldRoutines& GetRemapScriptFieldRoutines() { return gRemapRoutines; }

void RunScriptFieldCommands(RemapPPtrTransfer& transfer, MonoObject* object, MonoClass* klass, MonoScriptCache* cache)
{
    RunScriptFieldCommandsWith(gRemapRoutines, &transfer, object, klass, cache);
}
