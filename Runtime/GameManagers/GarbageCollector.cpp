#include "GameManagers/GarbageCollector.h"

#include "GameManagers/BatchDelete.h"
#include "GameManagers/ScriptingServices.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Time/Timer.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Foundation/Threads/StackScrub.h"

namespace
{
const int kGlobalManagerSlots = 23;
// Managed collections one unused-asset collection may run (see CollectManaged).
const int kMaxManagedCollections = 3;

float ElapsedMilliseconds(uint64_t start, uint64_t end)
{
    return (float)((double)TicksToNanoseconds(end - start) * 1e-9) * 1000.0f;
}

size_t LiveObjectCount()
{
    InstanceIdToObjectPtrHashMap* map = Object::GetIDToPointerMapInternal();
    return map != NULL ? map->size() : 0;
}

void MarkEntry(GarbageCollectorSharedState& shared, int index, dynamic_array<int32_t>& target)
{
    GarbageCollectorEntry& entry = shared.entries[index];
    if (entry.IsMarked())
        return;
    entry.word |= GarbageCollectorEntry::kMarkedBit;
    if (!IsGarbageCollectorLeafClass(entry.GetClassID()))
        target.push_back(index);
}

void MarkGameObjectOfComponent(Object& object, GarbageCollectorThreadState& state)
{
    if (GameObject* go = static_cast<Qorva::Component&>(object).GetGameObjectPtr())
        MarkInstanceIDAsReachable(go->GetInstanceID(), state);
}

void ProcessEntry(GarbageCollectorThreadState& state, int index)
{
    const GarbageCollectorEntry entry = state.shared->entries[index];
    Object& object = *entry.object;
    const int classID = entry.GetClassID();
    if (classID == ClassID(GameObject))
    {
        if (!entry.IsPersistent())
            return;
        GameObject& go = static_cast<GameObject&>(object);
        for (int i = 0; i < go.GetComponentCount(); ++i)
            if (Qorva::Component* component = go.GetComponentPtrAtIndex(i))
                MarkInstanceIDAsReachable(component->GetInstanceID(), state);
        return;
    }
    if (classID == ClassID(Transform))
    {
        if (entry.IsPersistent())
            MarkGameObjectOfComponent(object, state);
        Transform& transform = static_cast<Transform&>(object);
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
            MarkInstanceIDAsReachable(transform.GetChild(i).GetInstanceID(), state);
        if (Transform* parent = transform.GetParent())
            MarkInstanceIDAsReachable(parent->GetInstanceID(), state);
        return;
    }
    // With the managed heap looked at, a script component's fields are its managed object's: what
    // that object and its running coroutines reach stays, as does its script. The engine holds
    // both, so every managed collection counts them as roots; the walk is told of them in case
    // the last collection found this one unreachable (only engine references keep it).
    if (classID == ClassID(MonoBehaviour) && state.liveness != NULL)
    {
        if (entry.IsPersistent())
            MarkGameObjectOfComponent(object, state);
        const GameObjectScriptingServices& scripting = GetGameObjectScriptingServices();
        Qorva::Component& behaviour = static_cast<Qorva::Component&>(object);
        if (scripting.getBehaviourScriptInstanceID != NULL)
            MarkInstanceIDAsReachable(scripting.getBehaviourScriptInstanceID(behaviour), state);
        if (MonoObject* wrapper = object.GetCachedScriptingObject())
            scripting.livenessFromObject(state.liveness, wrapper);
        if (scripting.getCoroutineObjects != NULL)
        {
            dynamic_array<MonoObject*> coroutines(kMemTempAlloc);
            scripting.getCoroutineObjects(behaviour, coroutines);
            for (MonoObject* coroutine : coroutines)
                scripting.livenessFromObject(state.liveness, coroutine);
        }
        return;
    }
    // Every other class through its serialized references (a component's game object among them).
    object.VirtualRedirectTransfer(state.transfer);
}

// The managed heap's answer: an engine object whose wrapper is still reachable.
void MarkReachedFromManaged(int instanceID, void* userData)
{
    MarkInstanceIDAsReachable(instanceID, *static_cast<GarbageCollectorThreadState*>(userData));
}

// Starts the managed heap's walk; a runtime without one leaves every object that has a managed
// wrapper reachable, so nothing a script may still hold is freed.
void BeginManagedLiveness(GarbageCollectorThreadState& state)
{
    GarbageCollectorSharedState& shared = *state.shared;
    const GameObjectScriptingServices& scripting = GetGameObjectScriptingServices();
    if (scripting.livenessBegin != NULL && scripting.livenessCollect != NULL && scripting.livenessFromObject != NULL &&
        scripting.livenessNeedsCollect != NULL && scripting.livenessEnd != NULL)
        state.liveness = scripting.livenessBegin((int)shared.entries.size(), MarkReachedFromManaged, &state);
    if (state.liveness != NULL)
        return;
    for (size_t e = 0; e < shared.entries.size(); ++e)
        if (!shared.entries[e].IsMarked() && shared.entries[e].object->GetCachedScriptingObject() != NULL)
            MarkEntry(shared, (int)e, shared.roots);
}

// One managed collection over the wrappers of every entry not marked yet. In the last one allowed,
// script objects are left out (held by the engine, so what they reach counts as reached): no
// script object found unreachable can then be reached by marking without what it holds.
void CollectManaged(GarbageCollectorThreadState& state, bool scriptObjectsAsRoots)
{
    GarbageCollectorSharedState& shared = *state.shared;
    dynamic_array<Object*> candidates(kMemTempAlloc);
    for (const GarbageCollectorEntry& entry : shared.entries)
        if (!entry.IsMarked() && entry.object->GetCachedScriptingObject() != NULL &&
            !(scriptObjectsAsRoots && entry.GetClassID() == ClassID(MonoBehaviour)))
            candidates.push_back(entry.object);
    if (!candidates.empty())
        GetGameObjectScriptingServices().livenessCollect(state.liveness, candidates.data(), (int)candidates.size());
}

void MarkingLoop(GarbageCollectorThreadState& state)
{
    const uint64_t start = GetHighPrecisionTicks();
    GarbageCollectorSharedState& shared = *state.shared;
    state.target = &state.stack;
    for (;;)
    {
        const int32_t before = shared.remainingRoots.fetch_sub(1);
        if (before > 0)
        {
            ProcessEntry(state, shared.roots[before - 1]);
            ++state.processed;
        }
        while (!state.stack.empty())
        {
            const int32_t index = state.stack.back();
            state.stack.pop_back();
            ProcessEntry(state, index);
        }
        if (before <= 0)
            break;
    }
    state.markTime += (float)TicksToSeconds(GetHighPrecisionTicks() - start);
}

// Part 1: every live object into the table (the map is walked under the object lock, so loading
// threads cannot insert while the buckets are read).
void FindLiveObjects(GarbageCollectorSharedState& shared)
{
    LockObjectCreation();
    InstanceIdToObjectPtrHashMap* map = Object::GetIDToPointerMapInternal();
    shared.entries.reserve(map != NULL ? map->size() : 0);
    if (map != NULL)
        map->ForEach([&](int32_t, Object* object) {
            uint32_t word = (uint32_t)object->GetClassID() & GarbageCollectorEntry::kClassIDMask;
            if (object->IsPersistent())
                word |= GarbageCollectorEntry::kPersistentBit;
            if (object->GetHideFlags() & 32)
                word |= GarbageCollectorEntry::kKeepBit;
            shared.entries.push_back(GarbageCollectorEntry{object, word});
        });
    UnlockObjectCreation();
    shared.objectCount = (int32_t)shared.entries.size();
}

// Part 2: the roots; scene game objects and transforms leave the table, asset bundles too.
void FindRoots(GarbageCollectorSharedState& shared)
{
    shared.roots.reserve(shared.entries.size());
    for (size_t e = 0; e < shared.entries.size();)
    {
        GarbageCollectorEntry& entry = shared.entries[e];
        const int classID = entry.GetClassID();
        bool root = false;
        bool remove = false;
        if (!entry.IsPersistent() && (classID == ClassID(GameObject) || classID == ClassID(Transform)))
            remove = true;
        else if (!entry.IsPersistent() && classID == ClassID(MonoBehaviour))
            root = static_cast<Qorva::Component*>(entry.object)->GetGameObjectPtr() != NULL || entry.IsKept();
        else if (!entry.IsPersistent() && Object::IsDerivedFromClassID(classID, ClassID(Component)))
            root = true;
        else if (classID == ClassID(AssetBundle))
            remove = true;
        else
            root = entry.IsKept();
        if (remove)
        {
            entry = shared.entries.back();
            shared.entries.pop_back();
            continue;
        }
        if (root)
            MarkEntry(shared, (int)e, shared.roots);
        ++e;
    }
}

void CreateObjectMapping(GarbageCollectorSharedState& shared)
{
    shared.idMap = QORVA_NEW(GarbageCollectorIDMap, kMemTempAlloc)(shared.entries.size() * 2);
    for (size_t e = 0; e < shared.entries.size(); ++e)
        if (!shared.entries[e].IsMarked())
            shared.idMap->Insert(shared.entries[e].object->GetInstanceID(), (int)e);
}

void MarkObjects(GarbageCollectorSharedState& shared)
{
    GarbageCollectorThreadState state(shared);
    state.target = &shared.roots;
    for (int slot = 0; slot < kGlobalManagerSlots; ++slot)
        if (Object* manager = GetManagerPtrFromContext(slot))
            MarkInstanceIDAsReachable(manager->GetInstanceID(), state);
    state.stack.reserve(shared.entries.size());
    if (shared.includeManaged)
        BeginManagedLiveness(state);
    shared.remainingRoots = (int32_t)shared.roots.size();
    // Callbacks mark into the root list as well until the loop starts.
    GlobalCallbacks::Get().unusedAssetsMarkCallbacks.Invoke(state);
    shared.remainingRoots = (int32_t)shared.roots.size();
    // What engine references alone reach is marked first, so that the managed collections hold
    // every script component marking finds; each collection's answer is then followed in turn.
    MarkingLoop(state);
    if (state.liveness != NULL)
    {
        const GameObjectScriptingServices& scripting = GetGameObjectScriptingServices();
        for (int collection = 1;; ++collection)
        {
            const bool last = collection == kMaxManagedCollections;
            CollectManaged(state, last);
            MarkingLoop(state);
            if (last || !scripting.livenessNeedsCollect(state.liveness))
                break;
        }
        scripting.livenessEnd(state.liveness);
    }
    state.liveness = NULL;
}

void DeleteObjects(GarbageCollectorSharedState& shared)
{
    dynamic_array<int> unmarked(kMemTempAlloc);
    dynamic_array<int> behaviours(kMemTempAlloc);
    for (const GarbageCollectorEntry& entry : shared.entries)
    {
        if (entry.IsMarked())
            continue;
        unmarked.push_back(entry.object->GetInstanceID());
        if (entry.GetClassID() == ClassID(MonoBehaviour))
            behaviours.push_back(entry.object->GetInstanceID());
    }
    const GameObjectScriptingServices& scripting = GetGameObjectScriptingServices();
    for (int id : behaviours)
        if (Object* object = Object::IDToPointer(id))
            if (scripting.disableBehaviour != NULL)
                scripting.disableBehaviour(*static_cast<Qorva::Component*>(object));
    if (IsBatchDeleteThreadRunning())
        BatchDeleteObjectsByInstanceID(unmarked.data(), (int)unmarked.size());
    else
        for (int id : unmarked)
            if (Object* object = Object::IDToPointer(id))
                DestroySingleObject(object);
}
}  // namespace

bool IsGarbageCollectorLeafClass(int classID)
{
    switch (classID)
    {
        case 27: case 28: case 43: case 78: case 84: case 89: case 115: case 117:
        case 142: case 147: case 149: case 150: case 158: case 171: case 187:
            return true;
        default:
            return false;
    }
}

GarbageCollectorIDMap::GarbageCollectorIDMap(size_t capacity) : m_Slots(kMemTempAlloc)
{
    size_t buckets = 16;
    while (buckets < capacity)
        buckets *= 2;
    m_Slots.resize_initialized(buckets, Slot{-1, -1});
    m_Mask = buckets - 1;
}

void GarbageCollectorIDMap::Insert(int instanceID, int index)
{
    size_t bucket = InstanceIDMix((uint32_t)instanceID) & m_Mask;
    while (m_Slots[bucket].key != -1 && m_Slots[bucket].key != instanceID)
        bucket = (bucket + 1) & m_Mask;
    m_Slots[bucket] = Slot{instanceID, index};
}

int GarbageCollectorIDMap::Find(int instanceID) const
{
    if (instanceID == -1)
        return -1;
    size_t bucket = InstanceIDMix((uint32_t)instanceID) & m_Mask;
    while (m_Slots[bucket].key != -1)
    {
        if (m_Slots[bucket].key == instanceID)
            return m_Slots[bucket].value;
        bucket = (bucket + 1) & m_Mask;
    }
    return -1;
}

GarbageCollectorSharedState::GarbageCollectorSharedState()
    : entries(kMemTempAlloc), roots(kMemDynamicArray), remainingRoots(0), idMap(NULL), objectCount(0), includeManaged(false)
{
}

GarbageCollectorThreadState::GarbageCollectorThreadState(GarbageCollectorSharedState& s)
    : liveness(NULL), shared(&s), stack(kMemDynamicArray), processed(0), markTime(0.0f), transfer(0x2002000, false),
      target(&stack)
{
    transfer.SetGenerateIDFunctor(this);
}

int GarbageCollectorThreadState::GenerateInstanceID(int oldInstanceID, TransferMetaFlags)
{
    MarkInstanceIDAsReachable(oldInstanceID, *this);
    return oldInstanceID;
}

void MarkInstanceIDAsReachable(int instanceID, GarbageCollectorThreadState& state)
{
    GarbageCollectorSharedState& shared = *state.shared;
    if (instanceID == 0 || shared.idMap == NULL)
        return;
    const int index = shared.idMap->Find(instanceID);
    if (index >= 0)
        MarkEntry(shared, index, *state.target);
}

void MarkObjectAsReachable(Object& object, GarbageCollectorThreadState& state)
{
    MarkInstanceIDAsReachable(object.GetInstanceID(), state);
}

namespace
{
void UnloadUnusedAssetsWork(bool includeManaged);
} // namespace

// A frame of its own with nothing in it: the dead stack below it (what the calls before this one
// left) is zeroed before the work starts, so that the managed runtime's conservative scan of the
// stack finds no stale copy of an asset wrapper's address.
void UnloadUnusedAssets(bool includeManaged)
{
    ScrubDeadStack(256 * 1024);
    UnloadUnusedAssetsWork(includeManaged);
}

namespace
{
__attribute__((noinline)) void UnloadUnusedAssetsWork(bool includeManaged)
{
    const uint64_t t0 = GetHighPrecisionTicks();
    const int n0 = (int)LiveObjectCount();
    GarbageCollectorSharedState shared;
    shared.includeManaged = includeManaged;

    FindLiveObjects(shared);
    FindRoots(shared);
    const uint64_t t1 = GetHighPrecisionTicks();
    CreateObjectMapping(shared);
    const uint64_t t2 = GetHighPrecisionTicks();
    MarkObjects(shared);
    const uint64_t t3 = GetHighPrecisionTicks();
    if ((int)LiveObjectCount() != n0)
        ErrorString("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes.");
    DeleteObjects(shared);
    const uint64_t t4 = GetHighPrecisionTicks();

    const int liveNow = (int)LiveObjectCount();
    // One write for both lines.
    printf_console("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n"
                   "Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: %f ms)\n\n",
                   n0 - liveNow, liveNow, ElapsedMilliseconds(t0, t4), ElapsedMilliseconds(t0, t1), ElapsedMilliseconds(t1, t2),
                   ElapsedMilliseconds(t2, t3), ElapsedMilliseconds(t3, t4));
    QORVA_DELETE(shared.idMap, kMemTempAlloc);
}
} // namespace
