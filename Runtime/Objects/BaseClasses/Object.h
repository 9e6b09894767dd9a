#pragma once
// Object: the root of every class that is created by class id, named by an instance id,
// serialized and referenced by PPtr. Also the class registry (RTTI records, derived-class
// ranges, creation by class id) and the process-wide instance-id map with its lock.

#include <iterator>  // used by DynamicArray.h

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/QorvaString.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/BaseClasses/InstanceIdToObjectPtrHashMap.h"
#include "Objects/BaseClasses/ObjectDefines.h"

#include <atomic>
#include <cstdint>

class Object;
struct MonoObject;

// Transfer back ends; their definitions live in the serialization code.
class ProxyTransfer;
class SafeBinaryRead;
class RemapPPtrTransfer;
template<bool kSwap> class StreamedBinaryRead;
template<bool kSwap> class StreamedBinaryWrite;

// The seven redirect entry points of Object, in slot order.
enum TransferRedirectKind
{
    kRedirectStreamedBinaryWriteSwapped = 0,
    kRedirectSafeBinaryRead,
    kRedirectStreamedBinaryReadSwapped,
    kRedirectProxyTransfer,
    kRedirectRemapPPtrTransfer,
    kRedirectStreamedBinaryRead,
    kRedirectStreamedBinaryWrite,
    kTransferRedirectKindCount
};
// Runs one class's Transfer instantiation on an object; `transfer` is the back end.
typedef void (*TransferRedirectFunction)(Object& object, void* transfer);

struct RTTI
{
    struct DerivedFromInfo
    {
        int32_t start;
        int32_t count;
    };

    RTTI* base;
    ObjectFactoryFunction factory;
    const char* className;
    int32_t classID;
    int32_t size;
    DerivedFromInfo derivedFromInfo;
    bool isAbstract;
    bool isSealed;
    bool isDeprecated;
    // Filled by the serialization code for classes whose Transfer lives in a header of this
    // subsystem; a class without an entry uses its nearest base's.
    TransferRedirectFunction transferRedirects[kTransferRedirectKindCount];
};

struct ClassRegistrationContext {};
inline void ValidateRegisteredClassID(ClassRegistrationContext&, int, const char*) {}

typedef void (*ClassHookFunction)();
// Stores the four hooks of a class id (any may be null).
void RegisterInitializeClassCallback(int classID, ClassHookFunction registerClass, ClassHookFunction initClass,
                                     ClassHookFunction postInitClass, ClassHookFunction cleanupClass);
// Enters this subsystem's classes (registration and hooks) with RegisterInitializeClassCallback.
void RegisterObjectsClasses();
// The core classes, then every class-registration callback of the modules.
void RegisterAllClasses();
// Frees the class-id and name maps (after Object::StaticDestroy at shutdown).
void CleanupClassRegistryTables();

// One listener of an object's event list.
typedef void (*ObjectEventCallback)(void* userData, void* sender, int eventCode);
struct EventEntry
{
    void* userData;
    EventEntry* next;
    ObjectEventCallback callback;
};

enum ObjectEventCode
{
    kBecameVisibleEvent = 0,
    kBecameInvisibleEvent = 1,
    kWillDestroyEvent = 2,
    kAnimatorModifiedEvent = 3
};

struct LocalSerializedObjectIdentifier
{
    int32_t localSerializedFileIndex;
    int64_t localIdentifierInFile;
};

class Object
{
public:
    enum { kMaxClassIDCount = 327 };
    enum
    {
        kMemLabelBits = 12,
        kTemporaryFlagBit = 13,
        kHideFlagsShift = 14,
        kHideFlagsMask = 0x3F,
        kPersistentBit = 20,
        kClassIDShift = 21
    };

    Object(MemLabelIdentifier label, ObjectCreationMode mode);

    // --- virtual operations, in slot order ---
    virtual ~Object();
    virtual void MainThreadCleanup() {}
    virtual void AwakeFromLoad(AwakeFromLoadMode) {}
    virtual void AwakeFromLoadThreaded() {}
    virtual void CheckConsistency() {}
    virtual void Reset() {}
    virtual void SmartReset() {}
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char*) {}
    virtual bool ShouldIgnoreInGarbageDependencyTracking() { return false; }
    virtual void SetHideFlags(int flags) { SetHideFlagsObjectOnly(flags); }
    virtual int64_t GetRuntimeMemorySize() const { return 0; }
    virtual int GetClassIDVirtualInternal() const { return kClassIDObject; }
    virtual void SetCachedScriptingObject(MonoObject* object);
    virtual bool GetNeedsPerObjectTypeTree() const { return false; }
    virtual void VirtualRedirectTransfer(StreamedBinaryWrite<true>& t) { CallTransferRedirect(kRedirectStreamedBinaryWriteSwapped, &t); }
    virtual void VirtualRedirectTransfer(SafeBinaryRead& t) { CallTransferRedirect(kRedirectSafeBinaryRead, &t); }
    virtual void VirtualRedirectTransfer(StreamedBinaryRead<true>& t) { CallTransferRedirect(kRedirectStreamedBinaryReadSwapped, &t); }
    virtual void VirtualRedirectTransfer(ProxyTransfer& t) { CallTransferRedirect(kRedirectProxyTransfer, &t); }
    virtual void VirtualRedirectTransfer(RemapPPtrTransfer& t) { CallTransferRedirect(kRedirectRemapPPtrTransfer, &t); }
    virtual void VirtualRedirectTransfer(StreamedBinaryRead<false>& t) { CallTransferRedirect(kRedirectStreamedBinaryRead, &t); }
    virtual void VirtualRedirectTransfer(StreamedBinaryWrite<false>& t) { CallTransferRedirect(kRedirectStreamedBinaryWrite, &t); }

    template<class TransferFunction> void Transfer(TransferFunction&) {}
    void ThreadedCleanup() {}
    void SetDirty() {}

    // --- class identity ---
    static const char* GetClassStringStatic() { return "Object"; }
    static const char* GetTypeString() { return "Object"; }
    static const char* GetPPtrTypeString() { return "PPtr<Object>"; }
    static int GetClassIDStatic() { return kClassIDObject; }
    static bool IsAbstract() { return true; }
    static bool IsSealedClass() { return false; }
    static Object* PRODUCE(MemLabelIdentifier, ObjectCreationMode) { return NULL; }
    static RTTI* GetRTTIStatic() { return &ms_RTTI; }
    static void RegisterClassA();

    // --- header accessors ---
    int GetInstanceID() const { return m_InstanceID; }
    bool IsInstanceIDCreated() const { return m_InstanceID != 0; }
    int GetClassID() const { return (int)(m_Flags >> kClassIDShift); }
    MemLabelIdentifier GetMemoryLabel() const { return (MemLabelIdentifier)(m_Flags & ((1u << kMemLabelBits) - 1)); }
    MemLabelIdentifier GetMemoryLabelIdentifier() const { return GetMemoryLabel(); }
    int GetHideFlags() const { return (int)((m_Flags >> kHideFlagsShift) & kHideFlagsMask); }
    bool TestHideFlag(int mask) const { return (GetHideFlags() & (mask & kHideFlagsMask)) == (mask & kHideFlagsMask); }
    bool TestHideFlagAny(int mask) const { return (GetHideFlags() & mask & kHideFlagsMask) != 0; }
    void SetHideFlagsObjectOnly(int flags)
    {
        m_Flags = (m_Flags & ~(kHideFlagsMask << kHideFlagsShift)) | ((uint32_t)(flags & kHideFlagsMask) << kHideFlagsShift);
    }
    void SetTemporaryFlags(int flags) { m_Flags = (m_Flags & ~(1u << kTemporaryFlagBit)) | ((uint32_t)(flags & 1) << kTemporaryFlagBit); }
    int GetTemporaryFlags() const { return (int)((m_Flags >> kTemporaryFlagBit) & 1); }
    bool IsPersistent() const { return ((m_Flags >> kPersistentBit) & 1) != 0; }
    void SetIsPersistent(bool p) { m_Flags = (m_Flags & ~(1u << kPersistentBit)) | ((uint32_t)p << kPersistentBit); }
    bool IsDerivedFrom(int classID) const { return IsDerivedFromClassID(GetClassID(), classID); }
    const char* GetClassNameA() const { return ClassIDToString(GetClassID()); }
    void SetNameCpp(const QorvaStr& name) { SetName(name.c_str()); }
    uint64_t GetGCHandle() const { return m_GCHandle; }
    MonoObject* GetCachedScriptingObject() const { return m_CachedScriptingObject; }
    static size_t GetOffsetOfInstanceIdMember();

    // --- instance ids ---
    static Object* CalculateCachedClassID(Object* o);
    static Object* AllocateAndAssignInstanceID(Object* o);
    static Object* AllocateAndAssignInstanceIDNoLock(Object* o);
    static void RegisterInstanceID(Object* o);
    static void RegisterInstanceIDNoLock(Object* o);
    static Object* IDToPointer(int id);
    static Object* IDToPointerNoThreadCheck(int id) { return IDToPointer(id); }
    static Object* IDToPointerThreadSafe(int id);
    static void CheckInstanceIDsLoaded(int* ids, int count);
    static size_t GetLoadedObjectCount();
    static InstanceIdToObjectPtrHashMap* GetIDToPointerMapInternal() { return ms_IDToPointer; }
    // Advances whenever an object leaves the instance-id map (destroyed, or the map freed): a
    // pointer resolved from an id stays the id's object while this count is unchanged.
    static uint64_t GetIDMapRemovalCount() { return ms_IDMapRemovals.load(std::memory_order_acquire); }
    // Creates the instance-id map (131072 buckets) when it does not exist.
    static void StaticInitialize();
    // Frees the map and the class-range table.
    static void StaticDestroy();

    // --- events ---
    void AddEvent(ObjectEventCallback callback, void* userData);
    void RemoveEvent(ObjectEventCallback callback, void* userData);
    bool HasEvent(ObjectEventCallback callback, void* userData) const;
    void InvokeEvent(int eventCode);

    // --- managed wrapper link ---
    void SetupWeakHandle();
    bool RevertWeakHandle();
    // The unused-asset collection lets the managed collector decide whether scripts still hold
    // the wrapper: the engine's own handle on it is let go for one collection (the wrapper stays
    // bound to this object), then taken again on the wrapper at its address after it (the
    // collector may have moved it) through the handle the runtime made as it read that address
    // (the engine's kind of handle, owned from then on), or the link dropped when the wrapper is gone.
    void ReleaseScriptingHandleForCollection();
    void RetakeScriptingHandleAfterCollection(MonoObject* wrapper, uint64_t handle);

    // --- deletion ---
    static void RegisterDestroyedCallback(void (*callback)(int instanceID));

    // --- class registry ---
    static void RegisterClassA(int classID, RTTI* record, RTTI* base, const char* name, int size,
                               ObjectFactoryFunction factory, bool isAbstract, bool isSealed);
    static void InitializeAllClasses();
    static void CallInitializeClass();
    static void CallPostInitializeClass();
    static void CleanupAllClasses();
    static RTTI* ClassIDToRTTI(int classID);
    static const char* ClassIDToString(int classID);
    static int StringToClassID(const char* name);
    static int StringToClassID(const QorvaStr& name) { return StringToClassID(name.c_str()); }
    static int StringToClassIDCaseInsensitive(const QorvaStr& name);
    static int GetSuperClassID(int classID);
    static bool IsClassIDSealed(int classID);
    static bool IsClassIDDeprecated(int classID);
    static void MarkDeprecated(int classID);
    static bool IsValidClassID(int classID) { return classID >= 0 && classID < ms_MaxClassID; }
    static bool IsDerivedFromClassID(int derived, int base)
    {
        if (ms_IsDerivedFromImpl == NULL || (unsigned)derived >= (unsigned)ms_MaxClassID ||
            (unsigned)base >= (unsigned)ms_MaxClassID)
            return false;
        const RTTI::DerivedFromInfo& d = ms_IsDerivedFromImpl[derived];
        const RTTI::DerivedFromInfo& b = ms_IsDerivedFromImpl[base];
        // Unregistered ids start at INT_MIN: the difference is taken unsigned so it cannot overflow.
        return (uint32_t)d.start - (uint32_t)b.start < (uint32_t)b.count;
    }
    static void FindAllDerivedClasses(int classID, dynamic_array<int>& result, bool onlyNonAbstract);
    static Object* Produce(int classID, int instanceID, MemLabelIdentifier label, ObjectCreationMode mode);
    // Sets the redirect a class's Transfer instantiation runs for one back end.
    static void SetTransferRedirect(int classID, TransferRedirectKind kind, TransferRedirectFunction function);

    // --- lookup by type ---
    static void FindObjectsOfType(int classID, dynamic_array<Object*>& result, bool sorted);
    static void FindInstanceIDsOfType(int classID, dynamic_array<int>& result, bool sorted);
    // The class-id lists end with -1.
    static void FindObjectsOfTypes(dynamic_array<Object*>& result, int classID, ...);
    static void FindInstanceIDsOfTypes(dynamic_array<int>& result, int classID, ...);
    static bool FindAnyObjectOfType(int classID);

    static int ms_MaxClassID;
    static RTTI::DerivedFromInfo* ms_IsDerivedFromImpl;
    static InstanceIdToObjectPtrHashMap* ms_IDToPointer;
    static std::atomic<uint64_t> ms_IDMapRemovals;
    // The main thread reads (and outside the lock changes) the instance-id map without the
    // object-creation lock; another thread changes it only under that lock. The two flags keep
    // them apart without a lock on the main thread's path: the main thread raises the first
    // around each access, another thread counts itself in the second around each change, and
    // each waits while the other's is up (both in sequentially consistent order, so one of the
    // two always sees the other).
    static std::atomic<int> ms_MainThreadInMap;
    static std::atomic<int> ms_OtherThreadMapChanges;
    static void WaitForOtherThreadMapChanges();
    static void EnterIDMapOnMainThread()
    {
        ms_MainThreadInMap.store(1, std::memory_order_seq_cst);
        if (ms_OtherThreadMapChanges.load(std::memory_order_seq_cst) != 0)
            WaitForOtherThreadMapChanges();
    }
    static void LeaveIDMapOnMainThread() { ms_MainThreadInMap.store(0, std::memory_order_release); }

protected:
    static RTTI ms_RTTI;

private:
    friend void UnregisterObjectForDelete(Object* o);
    friend void DeleteObjectMemory(Object* o);

    void SetInstanceID(int id) { m_InstanceID = id; }
    static void InsertObjectInMap(Object* o);
    void CallTransferRedirect(TransferRedirectKind kind, void* transfer);

    int32_t m_InstanceID;
    uint32_t m_Flags;
    EventEntry* m_EventIndex;
    uint64_t m_GCHandle;
    MonoObject* m_CachedScriptingObject;
};

// Instance-id counter shared with scene handles: decremented by 2 before each use (no lock).
int AllocateInstanceIDValue();

void LockObjectCreation();
void UnlockObjectCreation();

// Deletion: event 2, out of the map, destroyed callback, MainThreadCleanup, id 0, wrapper link,
// destructor and free.
void DestroySingleObject(Object* o);
void DeleteObjectInternal(Object* o);
void DeleteObjectInternalLocked(Object* o);
void DestroyObjectByInstanceID(int instanceID);
// The batch-delete split: steps up to the wrapper link, then the destructor and free.
void UnregisterObjectForDelete(Object* o);
void DeleteObjectMemory(Object* o);

void SetDisableImmediateDestruction(bool disable);
bool GetDisableImmediateDestruction();

// Lookups that may load through the persistent manager.
Object* ReadObjectFromPersistentManager(int instanceID);
Object* InstanceIDToObjectPartiallyLoadedThreadSafe(int instanceID, bool partiallyLoaded);
Object* InstanceIDToObjectThreaded(int instanceID, bool onLoadingThread);
bool IsInstanceIDAvailable(int instanceID);
void InstanceIDToLocalSerializedObjectIdentifier(int instanceID, LocalSerializedObjectIdentifier& out);
void LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& id, int& instanceID);

// Objects made by the template: Produce with a fresh instance id.
template<class T>
T* NewObject(MemLabelIdentifier label = kMemBaseObject, ObjectCreationMode mode = kCreateObjectDefault)
{
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, label, mode));
}

// Around a main-thread access of the instance-id map that does not hold the object-creation lock
// (a lookup, a walk, an unlocked change): waits while another thread changes the map. Keep the
// scope to the map access alone: a thread changing the map waits for it to end.
struct MainThreadIDMapScope
{
    MainThreadIDMapScope() { Object::EnterIDMapOnMainThread(); }
    ~MainThreadIDMapScope() { Object::LeaveIDMapOnMainThread(); }
    MainThreadIDMapScope(const MainThreadIDMapScope&) = delete;
    MainThreadIDMapScope& operator=(const MainThreadIDMapScope&) = delete;
};

