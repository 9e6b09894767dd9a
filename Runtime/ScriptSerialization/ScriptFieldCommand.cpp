#include "ScriptSerialization/ScriptFieldCommand.h"

#include <cstring>

ScriptFieldCommand& AppendScriptFieldCommand(ScriptFieldCommandList& list)
{
    ScriptFieldCommand& command = list.commands.push_back();
    std::memset(static_cast<void*>(&command), 0, sizeof(command));
    return command;
}

namespace
{
// By the kind code's low byte.
const ScriptFieldRoutines* gRoutines[256];
} // namespace

void RegisterScriptFieldRoutines(const ScriptFieldRoutines* routines) { gRoutines[routines->kind & 0xFF] = routines; }

void UnregisterScriptFieldRoutines(const ScriptFieldRoutines* routines)
{
    if (gRoutines[routines->kind & 0xFF] == routines)
        gRoutines[routines->kind & 0xFF] = nullptr;
}

const ScriptFieldRoutines* GetScriptFieldRoutines(uint16_t kind) { return gRoutines[kind & 0xFF]; }

void ExecuteScriptFieldCommandRange(ScriptFieldCommandCursor& cursor, void* transfer, uint8_t isObject, void* data,
                                    MonoClass* klass)
{
    ScriptFieldCommandState state{isObject, data, klass, &cursor, transfer, nullptr};
    while (cursor.current != cursor.end)
    {
        const ScriptFieldCommand& command = *cursor.current;
        cursor.next = cursor.current + 1;
        cursor.remaining = static_cast<int32_t>(cursor.end - cursor.next);
        command.routine(&command.field, state, command);
        cursor.current = cursor.next;
    }
}

void ExecuteScriptFieldCommands(const dynamic_array<ScriptFieldCommand>& commands, void* transfer, uint8_t isObject,
                                void* data, MonoClass* klass)
{
    const ScriptFieldCommand* first = commands.data();
    ScriptFieldCommandCursor cursor{first, first, first + commands.size(), static_cast<int32_t>(commands.size()),
                                    static_cast<int32_t>(commands.size())};
    ExecuteScriptFieldCommandRange(cursor, transfer, isObject, data, klass);
}
