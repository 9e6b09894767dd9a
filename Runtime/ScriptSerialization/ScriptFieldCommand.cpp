/*
 * Keeps the back ends' routine tables and the per-class caches of command lists, and runs a list
 * on an object. RunScriptFieldCommandsWith takes the class's cached list, or builds one for that
 * call alone, and the executor then calls each command's routine in turn. A class's cache is
 * filled once, on first use, and not updated afterwards, so routine tables and extra builders have
 * to be registered before the first lookup for a class that needs them.
 */
#include "ScriptSerialization/ScriptFieldCommand.h"

#include "Mono/MonoScriptCache.h"
#include "ScriptSerialization/ScriptFieldBuilder.h"

#include <cstring>
#include <new>

ScriptFieldCommand& AppendScriptFieldCommand(ScriptFieldCommandList& list)
{
    // The reference points into the list's storage, which a later append may move, so fill the
    // command in before appending again. Zeroing leaves null pointers and clear flags wherever the
    // caller sets nothing.
    ScriptFieldCommand& command = list.commands.push_back();
    std::memset(static_cast<void*>(&command), 0, sizeof(command));
    return command;
}

namespace
{
// By the kind code's low byte.
const ScriptFieldRoutines* gRoutines[256];
} // namespace

// The low byte is the slot, so a code with the references-only bit shares its slot with the bare
// number: 0x107 goes to slot 7. A later registration replaces an earlier one.
void RegisterScriptFieldRoutines(const ScriptFieldRoutines* routines) { gRoutines[routines->kind & 0xFF] = routines; }

void UnregisterScriptFieldRoutines(const ScriptFieldRoutines* routines)
{
    // A slot that another table has taken over in the meantime is left alone.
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
        // next is set before the call and read after it, so a routine that runs the following
        // commands itself can move it past them. With 5 commands and current at index 1, next
        // starts at 2 and remaining is 3.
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

namespace
{
enum { kMaxBuilders = 16 };
ScriptFieldCommandBuilder gBuilders[kMaxBuilders];
int gBuilderCount = 0;

// The kinds every cache holds, in order.
const uint16_t kCachedKinds[] = {kScriptTransferStreamedRead, kScriptTransferStreamedWrite, kScriptTransferProxy,
                                 kScriptTransferRemapPPtr, kScriptTransferSafeBinaryRead};
} // namespace

void RegisterScriptFieldCommandBuilder(ScriptFieldCommandBuilder builder)
{
    for (int i = 0; i < gBuilderCount; ++i)
        if (gBuilders[i] == builder)
            return;
    if (gBuilderCount < kMaxBuilders)
        gBuilders[gBuilderCount++] = builder;
}

void UnregisterScriptFieldCommandBuilder(ScriptFieldCommandBuilder builder)
{
    for (int i = 0; i < gBuilderCount; ++i)
        if (gBuilders[i] == builder)
        {
            for (int j = i + 1; j < gBuilderCount; ++j)
                gBuilders[j - 1] = gBuilders[j];
            --gBuilderCount;
            return;
        }
}

void AddScriptFieldCommandCacheEntry(ScriptFieldCommandCache& cache, uint16_t kind, ScriptFieldCommandList& list)
{
    // The five cached kinds leave four of the nine entries for builders; when none is free, the
    // list stays with the caller.
    if (cache.count >= ScriptFieldCommandCache::kMaxEntries)
        return;
    ScriptFieldCommandCacheEntry& entry = cache.entries[cache.count++];
    entry.kind = kind;
    entry.commands.swap(list.commands);
    entry.commands.set_memory_label(kMemDynamicArray);
}

ScriptFieldCommandCache* CreateScriptFieldCommandCache(MonoClass* klass, uint8_t& depthWarningGiven)
{
    void* block = QORVA_MALLOC_ALIGNED(kMemMono, sizeof(ScriptFieldCommandCache), 16);
    ScriptFieldCommandCache* cache = new (block) ScriptFieldCommandCache();
    cache->count = 0;
    for (uint16_t kind : kCachedKinds)
    {
        ScriptFieldCommandList list;
        list.depthWarningGiven = depthWarningGiven;
        BuildScriptFieldCommandsForClass(klass, kind, list);
        // Carried from kind to kind, so a warning given for one list counts as given for the lists
        // built after it.
        depthWarningGiven |= list.depthWarningGiven;
        AddScriptFieldCommandCacheEntry(*cache, kind, list);
    }
    for (int i = 0; i < gBuilderCount; ++i)
        gBuilders[i](klass, *cache, depthWarningGiven);
    return cache;
}

void DestroyScriptFieldCommandCache(ScriptFieldCommandCache* cache)
{
    if (cache == nullptr)
        return;
    cache->~ScriptFieldCommandCache();
    QORVA_FREE(kMemMono, cache);
}

const dynamic_array<ScriptFieldCommand>* FindScriptFieldCommands(MonoScriptCache* scriptCache, uint16_t kind,
                                                                 uint8_t* depthWarningGiven)
{
    if (scriptCache == nullptr)
        return nullptr;
    ScriptFieldCommandCache* cache = static_cast<ScriptFieldCommandCache*>(scriptCache->m_SerializationCache.load());
    while (cache == nullptr)
    {
        uint8_t flag = depthWarningGiven ? *depthWarningGiven : 0;
        ScriptFieldCommandCache* created = CreateScriptFieldCommandCache(scriptCache->m_Class, flag);
        if (depthWarningGiven)
            *depthWarningGiven = flag;
        // Several threads may build a cache for the same class at once, and the first exchange
        // wins. A loser destroys its own cache and takes the winner's, which the failed exchange
        // has put in expected, so the loop ends after one pass.
        void* expected = nullptr;
        if (scriptCache->m_SerializationCache.compare_exchange_strong(expected, created))
            cache = created;
        else
        {
            DestroyScriptFieldCommandCache(created);
            cache = static_cast<ScriptFieldCommandCache*>(expected);
        }
    }
    // The whole code is compared here, unlike in the routine table, so 0x107 and 7 are different
    // kinds.
    for (uint32_t i = 0; i < cache->count; ++i)
        if (cache->entries[i].kind == kind)
            return &cache->entries[i].commands;
    return nullptr;
}

void RunScriptFieldCommandsWith(const ScriptFieldRoutines& routines, void* transfer, MonoObject* object, MonoClass* klass,
                                MonoScriptCache* scriptCache)
{
    const dynamic_array<ScriptFieldCommand>* commands = FindScriptFieldCommands(scriptCache, routines.kind);
    if (commands != nullptr)
    {
        ExecuteScriptFieldCommands(*commands, transfer, 1, object, klass);
        return;
    }
    // This list lives for one call and uses the routines passed in, not the registered table. A
    // null class leaves it empty, so nothing runs.
    ScriptFieldCommandList list;
    ScriptFieldBuildContext context{klass, &GetCommonScriptingClasses(), 0, routines.kind, &routines};
    if (klass != nullptr)
        BuildScriptFieldCommands(context, list, false, nullptr);
    ExecuteScriptFieldCommands(list.commands, transfer, 1, object, klass);
}

namespace
{
void FreeSerializationCache(void* data, MemLabelIdentifier) { DestroyScriptFieldCommandCache(static_cast<ScriptFieldCommandCache*>(data)); }
} // namespace

void InstallScriptFieldCommandCacheRelease() { SetScriptSerializationCacheFreeFunction(FreeSerializationCache); }
