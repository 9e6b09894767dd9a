/*
 * Gives objects their instance ids, keeps the map from id to object, and handles event callbacks,
 * managed wrapper handles and deletion. An object gets an id from a falling counter, has its class
 * id cached in its flags, and then enters the map. Lookups read that map and may fall back on the
 * persistent manager's functions. Deletion undoes this in a fixed order: events, map entry,
 * cleanup, wrapper, memory. Two mechanisms guard the map: threads other than the main one hold the
 * creation lock, while the main thread can go without it by raising a flag those threads wait on.
 */
#include "Objects/BaseClasses/Object.h"

#include "Foundation/Containers/AtomicContainers.h"
#include "Foundation/Containers/MemoryPool.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/BaseClasses/ObjectServices.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <thread>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

int Object::ms_MaxClassID = 0;
RTTI::DerivedFromInfo* Object::ms_IsDerivedFromImpl = NULL;
InstanceIdToObjectPtrHashMap* Object::ms_IDToPointer = NULL;
std::atomic<uint64_t> Object::ms_IDMapRemovals{0};
std::atomic<int> Object::ms_MainThreadInMap{0};
std::atomic<int> Object::ms_OtherThreadMapChanges{0};
RTTI Object::ms_RTTI;

namespace
{
// The counter is lowered before use, so the first id handed out is -12, then -14. Ids made here
// therefore never meet the map's reserved keys -1 and -2.
const int kFirstInstanceIDCounter = -10;
// Also the size the map never shrinks below. At half load it takes 65536 entries before the first
// growth.
const size_t kInstanceIDMapBuckets = 131072;

// The object-creation lock: recursive, and entered twice for every object made and destroyed. The
// owner's id and depth sit beside a three-state word (0 free, 1 held, 2 held with sleepers), so
// entering it again is a load and a compare, taking it free one compare-exchange and leaving it one
// exchange. A thread that finds it taken tries again a bounded number of times before it sleeps on
// the word (the sections it guards are short).
class ObjectCreationMutex
{
public:
    constexpr ObjectCreationMutex() = default;
    ObjectCreationMutex(const ObjectCreationMutex&) = delete;
    ObjectCreationMutex& operator=(const ObjectCreationMutex&) = delete;

    void Lock()
    {
        const ThreadId self = Thread::GetCurrentThreadID();
        if (m_Owner.load(std::memory_order_relaxed) == self)
        {
            ++m_Depth;
            return;
        }
        int expected = 0;
        // Acquire pairs with the release exchange in Unlock, so the new owner sees what the
        // previous one wrote under the lock.
        if (!m_State.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            LockContended();
        m_Owner.store(self, std::memory_order_relaxed);
        m_Depth = 1;
    }
    void Unlock()
    {
        if (--m_Depth != 0)
            return;
        // The owner is cleared while the word is still held. Done after the exchange, this store
        // could wipe out the id of a thread that had just taken the lock, and that thread's next
        // nested Lock would wait on itself.
        m_Owner.store(0, std::memory_order_relaxed);
        // The word is already 0 when the sleeper is woken, so it has to compete for the lock again
        // and may lose to a thread that was spinning.
        if (m_State.exchange(0, std::memory_order_release) == 2)
            syscall(SYS_futex, reinterpret_cast<int*>(&m_State), FUTEX_WAKE_PRIVATE, 1, NULL, NULL, 0);
    }
    // Only the owner ever reads its own id here, so a relaxed load answers exactly.
    bool HeldByCurrentThread() const { return m_Owner.load(std::memory_order_relaxed) == Thread::GetCurrentThreadID(); }

private:
    // A thread that gets the lock after the spinning phase leaves the word at 2, even if nobody
    // else sleeps. That costs at most a needless wake on its Unlock, whereas writing 1 could leave
    // another sleeper without one. The futex wait returns at once if the word is no longer 2, so a
    // release between the exchange and the wait is not missed.
    __attribute__((noinline)) void LockContended()
    {
        const int kTries = 100;
        for (int i = 0; i < kTries; ++i)
        {
            for (int j = 0; j < 8; ++j)
                ProcessorPause();
            int expected = 0;
            // The plain load comes first so that waiting threads mostly read the word instead of
            // contending to write it. A spurious failure of the weak exchange just costs one
            // round.
            if (m_State.load(std::memory_order_relaxed) == 0 &&
                m_State.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
                return;
        }
        // Marked as having sleepers while this thread waits, so the owner's leaving wakes one.
        while (m_State.exchange(2, std::memory_order_acquire) != 0)
            syscall(SYS_futex, reinterpret_cast<int*>(&m_State), FUTEX_WAIT_PRIVATE, 2, NULL, NULL, 0);
    }

    std::atomic<ThreadId> m_Owner{0};  // 0 while free (no thread has id 0)
    int m_Depth = 0;                   // read and written by the owner only
    std::atomic<int> m_State{0};
};
static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free, "the futex waits on the word itself");

int gLowestInstanceID = kFirstInstanceIDCounter;
// Initialised at compile time, so static constructors in other source files can already create
// objects under it.
constinit ObjectCreationMutex gCreateObjectLock;
void (*gDestroyedCallback)(int) = NULL;
bool gDisableImmediateDestruction = false;

struct ObjectCreationLockScope
{
    ObjectCreationLockScope() { gCreateObjectLock.Lock(); }
    ~ObjectCreationLockScope() { gCreateObjectLock.Unlock(); }
};

// Around a change of the instance-id map. On the main thread: the main thread's side of the
// flags, unless it holds the object-creation lock (then no other thread is in the map: another
// thread's changes and reads all hold that lock). On another thread (which holds the lock, so no
// other such change runs): counts itself in and waits until the main thread is out of the map.
class IDMapChangeScope
{
public:
    // The starting kind makes the destructor do nothing, which is what the early return below
    // relies on.
    IDMapChangeScope() : m_Kind(kUnderLock)
    {
        if (Thread::CurrentThreadIsMainThread())
        {
            if (gCreateObjectLock.HeldByCurrentThread())
                return;
            m_Kind = kMainFlag;
            Object::EnterIDMapOnMainThread();
            return;
        }
        m_Kind = kOtherThread;
        // Counting in comes before reading the main thread's flag, and the main thread raises its
        // flag before reading this count. With both sides sequentially consistent, at least one
        // sees the other. Under weaker ordering both could read zero and enter together.
        Object::ms_OtherThreadMapChanges.fetch_add(1, std::memory_order_seq_cst);
        for (int spins = 0; Object::ms_MainThreadInMap.load(std::memory_order_seq_cst) != 0; ++spins)
            if (spins > 64)
                std::this_thread::yield();
    }
    ~IDMapChangeScope()
    {
        // Leaves by the way the constructor came in. The release on the count makes the changed
        // slots visible to the main thread once it reads zero.
        if (m_Kind == kMainFlag)
            Object::LeaveIDMapOnMainThread();
        else if (m_Kind == kOtherThread)
            Object::ms_OtherThreadMapChanges.fetch_sub(1, std::memory_order_release);
    }

private:
    enum Kind { kUnderLock, kMainFlag, kOtherThread };
    Kind m_Kind;
};

// A map read from a thread that is not the main thread takes the lock (the other threads'
// changes hold it); the main thread's takes the flag.
class IDMapReadScope
{
public:
    // While the main thread is inside this scope it must not take the creation lock. Another
    // thread could hold that lock and be waiting in IDMapChangeScope for the flag to drop, and
    // neither would move on.
    IDMapReadScope() : m_Main(Thread::CurrentThreadIsMainThread())
    {
        if (m_Main)
            Object::EnterIDMapOnMainThread();
        else
            gCreateObjectLock.Lock();
    }
    ~IDMapReadScope()
    {
        if (m_Main)
            Object::LeaveIDMapOnMainThread();
        else
            gCreateObjectLock.Unlock();
    }

private:
    bool m_Main;
};

// Event entries are blocks of one process-wide pool ("EventManager": one entry per block, 4096-byte
// bubbles), created by a start-up entry (or on first use before start-up has run).
MemoryPool* gEventEntryPool = NULL;

void CreateEventEntryPool(void*)
{
    // The test lets start-up and first use come in either order: whichever is second keeps the
    // existing pool and the entries already taken from it.
    if (gEventEntryPool == NULL)
        gEventEntryPool = QORVA_NEW(MemoryPool, kMemPoolAlloc)(false, "EventManager", (int)sizeof(EventEntry), 4096, kMemPoolAlloc);
}
void DestroyEventEntryPool(void*)
{
    QORVA_DELETE(gEventEntryPool, kMemPoolAlloc);
    gEventEntryPool = NULL;
}

EventEntry* AllocateEventEntry()
{
    CreateEventEntryPool(NULL);
    return static_cast<EventEntry*>(gEventEntryPool->Allocate());
}
void FreeEventEntry(EventEntry* entry)
{
    gEventEntryPool->Deallocate(entry);
}

// The instance-id map (and, on first registration, the class registry's maps) live from start-up
// to shutdown.
void StartObjectTables(void*)
{
    Object::StaticInitialize();
}
void StopObjectTables(void*)
{
    Object::StaticDestroy();
    CleanupClassRegistryTables();
}

StartupTableRegistration gObjectTablesEntry(StartObjectTables, StopObjectTables, 0, NULL);
StartupTableRegistration gEventEntryPoolEntry(CreateEventEntryPool, DestroyEventEntryPool, 0, NULL);
}

// ---------------------------------------------------------------------------------------------
// Construction and identity

Object::Object(MemLabelIdentifier label, ObjectCreationMode)
    : m_InstanceID(0), m_Flags((uint32_t)label & ((1u << kMemLabelBits) - 1)), m_EventIndex(NULL), m_GCHandle(0),
      m_CachedScriptingObject(NULL)
{
}

// Does not touch the map, the event list or the wrapper. UnregisterObjectForDelete must have run
// before, or the map would keep a pointer to freed memory.
Object::~Object()
{
}

size_t Object::GetOffsetOfInstanceIdMember()
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    return offsetof(Object, m_InstanceID);
#pragma GCC diagnostic pop
}

// Keeps the bits below kClassIDShift, the memory label among them, and replaces those above, so
// calling it again is harmless. It asks a virtual method for the class id, so the object must be
// fully constructed: during a base constructor the answer would not come from the final class.
Object* Object::CalculateCachedClassID(Object* o)
{
    o->m_Flags = (o->m_Flags & ((1u << kClassIDShift) - 1)) | ((uint32_t)o->GetClassIDVirtualInternal() << kClassIDShift);
    return o;
}

// A plain read and write with no lock of its own: the caller holds the creation lock, otherwise
// two threads could receive the same id.
int AllocateInstanceIDValue()
{
    gLowestInstanceID -= 2;
    return gLowestInstanceID;
}

Object* Object::AllocateAndAssignInstanceID(Object* o)
{
    ObjectCreationLockScope lock;
    return AllocateAndAssignInstanceIDNoLock(o);
}

// The caller holds the creation lock. The id and the cached class id are set before the insertion
// because the map is keyed by the id, and a walk by type may look at the object as soon as it is
// listed.
Object* Object::AllocateAndAssignInstanceIDNoLock(Object* o)
{
    o->m_InstanceID = AllocateInstanceIDValue();
    CalculateCachedClassID(o);
    InsertObjectInMap(o);
    return o;
}

// Files the object under the id it already carries. Unlike the NoLock form, this one leaves the
// cached class id as it is.
void Object::RegisterInstanceID(Object* o)
{
    ObjectCreationLockScope lock;
    InsertObjectInMap(o);
}

void Object::RegisterInstanceIDNoLock(Object* o)
{
    CalculateCachedClassID(o);
    InsertObjectInMap(o);
}

// When the id is already taken, Insert keeps the first object and its false result is ignored, so
// the second object exists but cannot be found by id.
void Object::InsertObjectInMap(Object* o)
{
    if (ms_IDToPointer == NULL)
        StaticInitialize();
    // The scope must span the whole insertion, because Insert may rebuild the table and free the
    // old slots that a reader would still be walking.
    IDMapChangeScope change;
    ms_IDToPointer->Insert(o->m_InstanceID, o);
}

void Object::WaitForOtherThreadMapChanges()
{
    // Steps out while another thread's change runs, then in again; the change is short (one
    // insertion or erasure, at most a rehash).
    for (;;)
    {
        // The flag has to drop while waiting: the other thread has counted itself in and is
        // spinning until this flag is zero, so keeping it up would stall both.
        ms_MainThreadInMap.store(0, std::memory_order_seq_cst);
        for (int spins = 0; ms_OtherThreadMapChanges.load(std::memory_order_seq_cst) != 0; ++spins)
            if (spins > 64)
                std::this_thread::yield();
        ms_MainThreadInMap.store(1, std::memory_order_seq_cst);
        // Another change may have started between the zero seen above and the flag going up, so
        // the count is read once more. If it is not zero, the loop steps out again.
        if (ms_OtherThreadMapChanges.load(std::memory_order_seq_cst) == 0)
            return;
    }
}

void Object::StaticInitialize()
{
    if (ms_IDToPointer == NULL)
        ms_IDToPointer = QORVA_NEW(InstanceIdToObjectPtrHashMap, kMemBaseObject)(kInstanceIDMapBuckets);
}

void Object::StaticDestroy()
{
    // Frees just the table. Objects still listed in it are not deleted.
    QORVA_DELETE(ms_IDToPointer, kMemBaseObject);
    ms_IDToPointer = NULL;
    // All entries vanish at once here, so the removal count moves as it does for a single
    // unregistration.
    ms_IDMapRemovals.fetch_add(1, std::memory_order_release);
    QORVA_FREE(kMemBaseObject, ms_IsDerivedFromImpl);
    ms_IsDerivedFromImpl = NULL;
}

// Nests on one thread. Each call needs its own UnlockObjectCreation from the same thread.
void LockObjectCreation()
{
    gCreateObjectLock.Lock();
}

void UnlockObjectCreation()
{
    gCreateObjectLock.Unlock();
}

// ---------------------------------------------------------------------------------------------
// Lookups

Object* Object::IDToPointer(int id)
{
    if (ms_IDToPointer == NULL)
        return NULL;
    IDMapReadScope read;
    return ms_IDToPointer->Find(id);
}

// The lock is released on return. A caller on another thread that needs the object to stay alive
// must hold LockObjectCreation across both this call and its use of the pointer.
Object* Object::IDToPointerThreadSafe(int id)
{
    ObjectCreationLockScope lock;
    return IDToPointer(id);
}

// Zeroes the ids that are present and leaves the rest, so what remains is the list still to load:
// with 12 loaded and 14 not, {12, 14} becomes {0, 14}. One scope covers the whole batch, so the
// map cannot change between two ids.
void Object::CheckInstanceIDsLoaded(int* ids, int count)
{
    if (ms_IDToPointer == NULL)
        return;
    IDMapReadScope read;
    for (int i = 0; i < count; ++i)
        if (ms_IDToPointer->FindSlot(ids[i]) != InstanceIdToObjectPtrHashMap::kNotFound)
            ids[i] = 0;
}

size_t Object::GetLoadedObjectCount()
{
    return ms_IDToPointer ? ms_IDToPointer->size() : 0;
}

Object* ReadObjectFromPersistentManager(int instanceID)
{
    // Ids made by AllocateInstanceIDValue are negative and have nothing stored to read, and 0
    // means no object, so neither reaches the persistent manager.
    if (instanceID <= 0)
        return NULL;
    return GetPersistentManagerFunctions().readObject(instanceID);
}

// Without partiallyLoaded, a miss in the map goes on to read the object through the persistent
// manager. With it, nothing is read here: the map is searched under the creation lock, then the
// manager is asked for an object still being loaded.
Object* InstanceIDToObjectPartiallyLoadedThreadSafe(int instanceID, bool partiallyLoaded)
{
    if (!partiallyLoaded)
    {
        if (instanceID == 0)
            return NULL;
        Object* o = Object::IDToPointer(instanceID);
        return o ? o : ReadObjectFromPersistentManager(instanceID);
    }
    Object* o = Object::IDToPointerThreadSafe(instanceID);
    return o ? o : GetPersistentManagerFunctions().findPartiallyLoadedObject(instanceID);
}

Object* InstanceIDToObjectThreaded(int instanceID, bool onLoadingThread)
{
    // The map is not consulted on this path. The persistent manager's threaded read answers for
    // the id alone.
    if (onLoadingThread)
        return GetPersistentManagerFunctions().readObjectThreaded(instanceID);
    if (instanceID == 0)
        return NULL;
    Object* o = Object::IDToPointer(instanceID);
    return o ? o : ReadObjectFromPersistentManager(instanceID);
}

bool IsInstanceIDAvailable(int instanceID)
{
    if (Object::IDToPointer(instanceID) != NULL)
        return true;
    return GetPersistentManagerFunctions().isObjectAvailable(instanceID);
}

void InstanceIDToLocalSerializedObjectIdentifier(int instanceID, LocalSerializedObjectIdentifier& out)
{
    GetPersistentManagerFunctions().instanceIDToLocalIdentifier(instanceID, out);
}

void LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& id, int& instanceID)
{
    GetPersistentManagerFunctions().localIdentifierToInstanceID(id, instanceID);
}

// ---------------------------------------------------------------------------------------------
// Events

void Object::AddEvent(ObjectEventCallback callback, void* userData)
{
    EventEntry* entry = AllocateEventEntry();
    entry->userData = userData;
    entry->callback = callback;
    // New entries go to the front, so callbacks run latest first. The same pair may be added
    // twice. It is then called twice, and RemoveEvent takes away one of the two.
    entry->next = m_EventIndex;
    m_EventIndex = entry;
}

void Object::RemoveEvent(ObjectEventCallback callback, void* userData)
{
    // Walks the links rather than the entries, so removing the head and removing a later entry are
    // the same assignment.
    for (EventEntry** link = &m_EventIndex; *link; link = &(*link)->next)
    {
        EventEntry* entry = *link;
        if (entry->callback == callback && entry->userData == userData)
        {
            *link = entry->next;
            FreeEventEntry(entry);
            return;
        }
    }
}

bool Object::HasEvent(ObjectEventCallback callback, void* userData) const
{
    for (EventEntry* entry = m_EventIndex; entry; entry = entry->next)
        if (entry->callback == callback && entry->userData == userData)
            return true;
    return false;
}

// Entries that a callback adds go in front of the current one, so they are not called until the
// next event.
void Object::InvokeEvent(int eventCode)
{
    EventEntry* entry = m_EventIndex;
    while (entry)
    {
        EventEntry* next = entry->next;  // the callback may remove its own entry
        entry->callback(entry->userData, this, eventCode);
        entry = next;
    }
}

// ---------------------------------------------------------------------------------------------
// Managed wrapper link

void Object::SetCachedScriptingObject(MonoObject* object)
{
    // Setting a wrapper stores a new handle over the old value without freeing it, so a caller
    // must have released any earlier handle first, as RevertWeakHandle does.
    const ScriptingGCHandleFunctions& gc = GetScriptingGCHandleFunctions();
    if (object)
    {
        m_GCHandle = gc.gchandleNew(object);
        m_CachedScriptingObject = object;
        return;
    }
    if (m_CachedScriptingObject)
    {
        // The wrapper's native pointer is cleared while the handle still keeps the wrapper alive.
        gc.setCachedPtrOnScriptingWrapper(m_CachedScriptingObject, NULL);
        gc.gchandleFree(m_GCHandle);
        m_GCHandle = 0;
        m_CachedScriptingObject = NULL;
    }
}

// Afterwards the object has a handle but no cached pointer, which means the wrapper is held weakly
// and the collector may take it.
void Object::SetupWeakHandle()
{
    if (m_GCHandle == 0)
        return;
    const ScriptingGCHandleFunctions& gc = GetScriptingGCHandleFunctions();
    MonoObject* target = gc.gchandleGetTarget(m_GCHandle);
    // Made while the strong handle still holds the target. If the strong one were freed first, the
    // wrapper could be collected in between. The call below zeroes m_GCHandle, so the weak handle
    // is stored after it.
    uint64_t weak = gc.gchandleWeakNew(target);
    SetCachedScriptingObject(NULL);
    m_GCHandle = weak;
}

// Turns the weak handle back into a strong one. False means there was no handle or the wrapper has
// been collected, and either way no handle is left.
bool Object::RevertWeakHandle()
{
    if (m_GCHandle == 0)
        return false;
    const ScriptingGCHandleFunctions& gc = GetScriptingGCHandleFunctions();
    MonoObject* target = gc.gchandleGetTarget(m_GCHandle);
    gc.gchandleFree(m_GCHandle);
    m_GCHandle = 0;
    if (target)
        SetCachedScriptingObject(target);
    return target != NULL;
}

// Leaves m_CachedScriptingObject as it was, although this object no longer keeps the wrapper
// alive. RetakeScriptingHandleAfterCollection then sets both again.
void Object::ReleaseScriptingHandleForCollection()
{
    if (m_GCHandle == 0)
        return;
    GetScriptingGCHandleFunctions().gchandleFree(m_GCHandle);
    m_GCHandle = 0;
}

// Takes ownership of the handle passed in. With a wrapper it is stored, and without one it is
// freed and the object ends up with neither. The cached pointer is replaced too, so the caller
// passes the wrapper's current address.
void Object::RetakeScriptingHandleAfterCollection(MonoObject* wrapper, uint64_t handle)
{
    const ScriptingGCHandleFunctions& gc = GetScriptingGCHandleFunctions();
    if (m_GCHandle != 0)
        gc.gchandleFree(m_GCHandle);
    if (wrapper == NULL && handle != 0)
        gc.gchandleFree(handle);
    // A wrapper always stays held: without a handle from the runtime one is made here.
    m_GCHandle = wrapper == NULL ? 0 : handle != 0 ? handle : gc.gchandleNew(wrapper);
    m_CachedScriptingObject = wrapper;
}

// ---------------------------------------------------------------------------------------------
// Deletion

void Object::RegisterDestroyedCallback(void (*callback)(int))
{
    // There is a single slot: a later registration replaces the earlier one, and null turns the
    // call off.
    gDestroyedCallback = callback;
}

void SetDisableImmediateDestruction(bool disable)
{
    // The deletion functions below do not look at this flag. Code that must respect it has to ask
    // for it.
    gDisableImmediateDestruction = disable;
}

bool GetDisableImmediateDestruction()
{
    return gDisableImmediateDestruction;
}

void UnregisterObjectForDelete(Object* o)
{
    if (o->m_EventIndex)
    {
        // Runs first, while the object is still in the map with its id and wrapper, so a callback
        // can use it normally. The list head is read after the call because callbacks may have
        // removed entries.
        o->InvokeEvent(kWillDestroyEvent);
        EventEntry* entry = o->m_EventIndex;
        while (entry)
        {
            EventEntry* next = entry->next;
            FreeEventEntry(entry);
            entry = next;
        }
        o->m_EventIndex = NULL;
    }

    // An id registered twice maps to the object registered first; erase the entry only when it
    // is this object's, so deleting the second object never orphans the first.
    const int id = o->m_InstanceID;
    if (Object::ms_IDToPointer)
    {
        IDMapChangeScope change;
        size_t slot = Object::ms_IDToPointer->FindSlot(id);
        if (slot != InstanceIdToObjectPtrHashMap::kNotFound && Object::ms_IDToPointer->slots()[slot].value == o)
            Object::ms_IDToPointer->EraseSlot(slot);
    }
    // Every unregistration runs under the object-creation lock or on the main thread with no other
    // thread changing the map, so the count needs no locked add; readers still see it with acquire.
    Object::ms_IDMapRemovals.store(Object::ms_IDMapRemovals.load(std::memory_order_relaxed) + 1, std::memory_order_release);

    // By now the object has left the map, so the callback gets just the id, which was saved before
    // the field is zeroed below.
    if (gDestroyedCallback)
        gDestroyedCallback(id);
    o->MainThreadCleanup();
    // Cleared after MainThreadCleanup, so the cleanup can still read the object's own id.
    o->m_InstanceID = 0;
    if (o->m_CachedScriptingObject)
        o->SetCachedScriptingObject(NULL);
}

void DeleteObjectMemory(Object* o)
{
    // The label is stored inside the object, so it must be read before the destructor runs. The
    // memory has to go back under that same label.
    MemLabelIdentifier label = o->GetMemoryLabel();
    o->~Object();
    QORVA_FREE(label, o);
}

void DeleteObjectInternal(Object* o)
{
    if (o == NULL)
        return;
    // No lock is taken here, so the caller must meet the threading condition that
    // UnregisterObjectForDelete depends on.
    UnregisterObjectForDelete(o);
    DeleteObjectMemory(o);
}

void DeleteObjectInternalLocked(Object* o)
{
    if (o == NULL)
        return;
    ObjectCreationLockScope lock;
    DeleteObjectInternal(o);
}

void DestroySingleObject(Object* o)
{
    if (o == NULL)
        return;
    // Comes before the deletion because it needs the instance id, which unregistering sets to 0.
    if (o->IsPersistent())
        GetPersistentManagerFunctions().makeObjectUnpersistent(o->GetInstanceID(), 1);
    ObjectCreationLockScope lock;
    DeleteObjectInternal(o);
}

void DestroyObjectByInstanceID(int instanceID)
{
    GetPersistentManagerFunctions().makeObjectUnpersistent(instanceID, 0);
    ObjectCreationLockScope lock;
    // Lookup and deletion share one hold of the lock, so another thread cannot delete the object
    // in between. An id that is not loaded is ignored.
    if (Object* o = Object::IDToPointer(instanceID))
        DeleteObjectInternal(o);
}

// ---------------------------------------------------------------------------------------------
// Transfer redirects installed by the serialization code

void Object::SetTransferRedirect(int classID, TransferRedirectKind kind, TransferRedirectFunction function)
{
    // An unknown class id is ignored. Storing a null function makes the class fall back on its
    // nearest base that has a redirect.
    if (RTTI* rtti = ClassIDToRTTI(classID))
        rtti->transferRedirects[kind] = function;
}

void Object::CallTransferRedirect(TransferRedirectKind kind, void* transfer)
{
    // Climbs from the object's own class towards the root and stops at the first redirect of this
    // kind. If a class has none but its base does, the base's is called. If none is found, nothing
    // happens.
    for (RTTI* rtti = ClassIDToRTTI(GetClassIDVirtualInternal()); rtti; rtti = rtti->base)
    {
        if (rtti->transferRedirects[kind])
        {
            rtti->transferRedirects[kind](*this, transfer);
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Lookup by type

namespace
{
// Calls emit at most once per object, even if several of the class ids match. It runs inside the
// read scope, so emit must not add or delete objects: an insertion could rebuild the table and
// free the slots being walked.
template<class Result, class Emit>
void WalkObjectsOfTypes(const int* classIDs, size_t classCount, Emit emit)
{
    InstanceIdToObjectPtrHashMap* map = Object::ms_IDToPointer;
    if (map == NULL)
        return;
    IDMapReadScope read;
    map->ForEach([&](int, Object* o) {
        if (o == NULL)
            return;
        int cid = o->GetClassID();
        for (size_t i = 0; i < classCount; ++i)
        {
            if (Object::IsDerivedFromClassID(cid, classIDs[i]))
            {
                emit(o);
                return;
            }
        }
    });
}

void CollectVariadicClassIDs(int first, va_list args, dynamic_array<int>& ids)
{
    // The argument list must end with -1. Without it, va_arg would read beyond the arguments
    // passed. A first value of -1 gives an empty list, which matches no object.
    for (int cid = first; cid != -1; cid = va_arg(args, int))
        ids.push_back(cid);
}
}

// Appends to result, but the sort covers the whole array, including anything it held before.
// Unsorted results come in table order. Sorted by id, objects with generated ids come newest
// first: -14 goes before -12.
void Object::FindObjectsOfType(int classID, dynamic_array<Object*>& result, bool sorted)
{
    WalkObjectsOfTypes<Object*>(&classID, 1, [&](Object* o) { result.push_back(o); });
    if (sorted)
        std::sort(result.begin(), result.end(),
                  [](Object* a, Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
}

void Object::FindInstanceIDsOfType(int classID, dynamic_array<int>& result, bool sorted)
{
    WalkObjectsOfTypes<int>(&classID, 1, [&](Object* o) { result.push_back(o->GetInstanceID()); });
    if (sorted)
        std::sort(result.begin(), result.end());
}

void Object::FindObjectsOfTypes(dynamic_array<Object*>& result, int classID, ...)
{
    dynamic_array<int> ids(kMemTempAlloc);
    va_list args;
    va_start(args, classID);
    CollectVariadicClassIDs(classID, args, ids);
    va_end(args);
    WalkObjectsOfTypes<Object*>(ids.data(), ids.size(), [&](Object* o) { result.push_back(o); });
}

void Object::FindInstanceIDsOfTypes(dynamic_array<int>& result, int classID, ...)
{
    dynamic_array<int> ids(kMemTempAlloc);
    va_list args;
    va_start(args, classID);
    CollectVariadicClassIDs(classID, args, ids);
    va_end(args);
    WalkObjectsOfTypes<int>(ids.data(), ids.size(), [&](Object* o) { result.push_back(o->GetInstanceID()); });
}

// Walks the slots directly because ForEach has no way to stop at the first match.
bool Object::FindAnyObjectOfType(int classID)
{
    InstanceIdToObjectPtrHashMap* map = ms_IDToPointer;
    if (map == NULL)
        return false;
    IDMapReadScope read;
    const InstanceIdToObjectPtrSlot* slots = map->slots();
    for (size_t i = 0; i < map->bucket_count(); ++i)
    {
        if (i % 8 == 0 && i + 8 <= map->bucket_count() && map->EightSlotsEmpty(i))
        {
            // The loop's own increment adds the eighth step: an empty group at 16 moves i to 23,
            // then to 24, the start of the next group.
            i += 7;
            continue;
        }
        if (map->IsLiveSlot(i) && slots[i].value && IsDerivedFromClassID(slots[i].value->GetClassID(), classID))
            return true;
    }
    return false;
}
