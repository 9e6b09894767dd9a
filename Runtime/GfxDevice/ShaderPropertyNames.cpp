/*
 * Gives each shader property name one integer id that holds for as long as the name table lives. A
 * name is looked up in a map under the shared lock; a missing one is added under the exclusive
 * lock, either tagged as a built-in or given the next position in the array of interned names.
 * Names asked for before the table starts are queued with the address of their variable and
 * resolved once it runs. Reading a name back needs the id alone: its tag picks a built-in table,
 * otherwise it indexes the array. Map and array share one heap copy of each text.
 */
#include "GfxDevice/ShaderPropertyNames.h"

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashes/CRC32.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Startup/StartupTable.h"
#include "Objects/Startup/DeferredStaticRequests.h"
#include "GfxDevice/BuiltinShaderParamNames.h"
#include "GfxDevice/NameRegistryLock.h"

#include <atomic>
#include <cstring>
#include <map>

namespace
{
// The keys are pointers, so the default order would compare addresses. Comparing the text lets the
// same name from different callers meet, and it fixes the walk order that FindPropertyNameByHash
// depends on.
struct NameTextLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

// Every resolved name, built-in or interned, keyed by a private copy of its text; the array maps
// an interned id to that same copy.
typedef std::map<const char*, int, NameTextLess, stl_allocator<std::pair<const char* const, int>, kMemShader>> NameMap;

NameMap* gPropertyNameMap = nullptr;
dynamic_array<const char*>* gPropertyNames = nullptr;
// Lets Init choose between queueing and resolving without taking the lock. It is raised after both
// containers exist, and the release store pairs with the acquire load in
// IsShaderPropertyNameTableStarted.
std::atomic<bool> gNameTableStarted{false};
// Loading threads intern names while the drawing thread reads them: lookups, name reads and the
// hash search share the lock, interning and the table's start and stop hold it alone.
NameRegistryLock gNameLock;

// Runs after the started flag is raised, so Init goes on to Resolve here and does not queue the
// name a second time.
void ResolveQueued(int* index, const char* name)
{
    Tinctor::FastPropertyName property;
    property.Init(name);
    *index = property.index;
}

void StartNameTable(void*) { InitializeFastPropertyNames(); }
void StopNameTable(void*) { CleanupFastPropertyNames(); }

StartupTableRegistration gNameTableStartup(StartNameTable, StopNameTable, 0);

// The id of a name already in the map; -1 when absent. The caller holds the lock.
int FindResolvedLocked(const char* name, NameMap::iterator* position)
{
    // The first key not below the name is either the match or the place where the name belongs, so
    // Resolve can reuse it as the insertion hint.
    NameMap::iterator found = gPropertyNameMap->lower_bound(name);
    if (position != nullptr)
        *position = found;
    if (found != gPropertyNameMap->end() && std::strcmp(found->first, name) == 0)
        return found->second;
    return -1;
}

int Resolve(const char* name)
{
    {
        // The shared lock ends with this block, before the same thread asks for the exclusive one.
        NameRegistryLock::ReadScope read(gNameLock);
        if (gPropertyNameMap == nullptr)
            return -1;
        const int id = FindResolvedLocked(name, nullptr);
        if (id != -1)
            return id;
    }
    NameRegistryLock::WriteScope write(gNameLock);
    // The table may have been stopped between the two locks, so the pointer is tested again.
    if (gPropertyNameMap == nullptr)
        return -1;
    // Another thread may have interned the name between the two locks.
    NameMap::iterator found;
    const int existing = FindResolvedLocked(name, &found);
    if (existing != -1)
        return existing;
    const size_t length = std::strlen(name) + 1;
    // The caller's text may not outlive the call, so the map keeps its own copy, terminator
    // included.
    char* copy = static_cast<char*>(QORVA_MALLOC_ALIGNED(kMemShader, length, 16));
    std::memcpy(copy, name, length);
    int id;
    int builtin;
    // A built-in gets a map entry but no array slot, so interned ids stay dense: resolving
    // built-in vector 3 and then a first new name gives 0x40000003 and 0.
    if (FindBuiltinVectorParam(name, &builtin))
        id = builtin | kShaderPropBuiltinVectorTag;
    else if (FindBuiltinMatrixParam(name, &builtin))
        id = builtin | kShaderPropBuiltinMatrixTag;
    else if (FindBuiltinTexEnvParam(name, &builtin))
        id = builtin | kShaderPropBuiltinTexEnvTag;
    else
    {
        id = static_cast<int>(gPropertyNames->size());
        gPropertyNames->push_back(copy);
    }
    gPropertyNameMap->insert(found, NameMap::value_type(copy, id));
    return id;
}
}  // namespace

bool IsShaderPropertyNameTableStarted() { return gNameTableStarted.load(std::memory_order_acquire); }

void InitializeFastPropertyNames()
{
    {
        NameRegistryLock::WriteScope write(gNameLock);
        if (gPropertyNameMap != nullptr)
            return;
        // Comes before any name is resolved, because Resolve asks the built-in tables first.
        InitializeBuiltinShaderParamNames();
        gPropertyNameMap = QORVA_NEW(NameMap, kMemShader)();
        gPropertyNames = QORVA_NEW(dynamic_array<const char*>, kMemShader)(kMemDynamicArray);
        gNameTableStarted.store(true, std::memory_order_release);
    }
    // Called after the write scope has closed, since each queued name takes the lock itself in
    // Resolve.
    CompletePendingPropertyNames(ResolveQueued);
}

void CleanupFastPropertyNames()
{
    NameRegistryLock::WriteScope write(gNameLock);
    if (gPropertyNameMap == nullptr)
        return;
    gNameTableStarted.store(false, std::memory_order_release);
    // The map holds every text, built-in or interned, exactly once, and the array repeats some of
    // the same pointers. Freeing through the map therefore frees each copy once.
    for (NameMap::value_type& entry : *gPropertyNameMap)
        QORVA_FREE(kMemShader, const_cast<char*>(entry.first));
    QORVA_DELETE(gPropertyNameMap, kMemShader);
    gPropertyNameMap = nullptr;
    QORVA_DELETE(gPropertyNames, kMemShader);
    gPropertyNames = nullptr;
    CleanupBuiltinShaderParamNames();
}

namespace Tinctor
{
void FastPropertyName::Init(const char* name)
{
    if (!IsShaderPropertyNameTableStarted())
    {
        RecordPendingPropertyName(&index, name);
        return;
    }
    index = Resolve(name);
}

const char* FastPropertyName::GetName() const
{
    // -1 fails the three built-in tests below, so without this return it would be used as an array
    // position.
    if (index == -1)
        return "<noninit>";
    if (IsBuiltinMatrix())
        return GetBuiltinMatrixParamName(BuiltinIndex());
    if (IsBuiltinTexEnv())
        return GetBuiltinTexEnvParamName(BuiltinIndex());
    if (IsBuiltinVector())
        return GetBuiltinVectorParamName(BuiltinIndex());
    // The text itself never moves while the table lives; only the array of pointers grows.
    NameRegistryLock::ReadScope read(gNameLock);
    if (gPropertyNames == nullptr || index >= static_cast<int>(gPropertyNames->size()))
        return "<noninit>";
    return (*gPropertyNames)[index];
}
}  // namespace Tinctor

int GetFastPropertyNameIndex(const char* name)
{
    // The variable is local, so this must not run while names are still queued: the queue would
    // keep the address of a variable that is gone after the return.
    Tinctor::FastPropertyName property(name);
    return property.index;
}

uint32_t GetPropertyNameHash(const char* name) { return ComputeStringCRC32(name) & 0x0FFFFFFFu; }

Tinctor::FastPropertyName FindPropertyNameByHash(uint32_t hash)
{
    Tinctor::FastPropertyName result;
    NameRegistryLock::ReadScope read(gNameLock);
    if (gPropertyNameMap == nullptr)
        return result;
    // There is no early exit, so a later name with the same hash replaces an earlier one. The map
    // holds resolved names only, so a built-in that nobody has asked for yet is not found.
    for (const NameMap::value_type& entry : *gPropertyNameMap)
        if (GetPropertyNameHash(entry.first) == hash)
            result.index = entry.second;
    return result;
}
