#pragma once
// Unloading unused assets: a mark-and-sweep collection over every loaded object. Roots are the
// scene's components, objects kept by their hide flags, the global managers, whatever the marking
// callbacks add and, when managed objects are included, the engine objects whose wrappers
// scripts still reach (the managed runtime's own collector decides); everything reachable from them through engine references (and, from a
// script component, through its managed object and coroutines) stays, the rest is deleted on the
// batch-delete thread.

#include <iterator>  // before DynamicArray.h, which uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Serialization/RemapPPtrTransfer.h"

#include <atomic>
#include <cstdint>

class Object;

struct GarbageCollectorEntry
{
    enum
    {
        kClassIDMask = (1u << 29) - 1,
        kMarkedBit = 1u << 29,
        kPersistentBit = 1u << 30,
        kKeepBit = 1u << 31
    };
    Object* object;
    uint32_t word;

    int GetClassID() const { return (int)(word & kClassIDMask); }
    bool IsMarked() const { return (word & kMarkedBit) != 0; }
    bool IsPersistent() const { return (word & kPersistentBit) != 0; }
    bool IsKept() const { return (word & kKeepBit) != 0; }
};

// Instance id -> entry index, open addressing with empty key -1 (only unmarked entries are put in).
class GarbageCollectorIDMap
{
public:
    explicit GarbageCollectorIDMap(size_t capacity);
    void Insert(int instanceID, int index);
    int Find(int instanceID) const;  // -1 when absent

private:
    struct Slot
    {
        int32_t key;
        int32_t value;
    };
    dynamic_array<Slot> m_Slots;
    size_t m_Mask;
};

struct GarbageCollectorSharedState
{
    GarbageCollectorSharedState();
    dynamic_array<GarbageCollectorEntry> entries;
    dynamic_array<int32_t> roots;
    std::atomic<int32_t> remainingRoots;
    GarbageCollectorIDMap* idMap;
    int32_t objectCount;
    bool includeManaged;
};

class GarbageCollectorThreadState : public GenerateIDFunctor
{
public:
    explicit GarbageCollectorThreadState(GarbageCollectorSharedState& shared);
    int GenerateInstanceID(int oldInstanceID, TransferMetaFlags metaFlags) override;

    void* liveness;
    GarbageCollectorSharedState* shared;
    dynamic_array<int32_t> stack;
    int32_t processed;
    float markTime;
    RemapPPtrTransfer transfer;
    // The list marked entries are pushed onto: the root list while roots are gathered, then the stack.
    dynamic_array<int32_t>* target;
};

// The whole collection; main thread only.
void UnloadUnusedAssets(bool includeManaged);
void MarkInstanceIDAsReachable(int instanceID, GarbageCollectorThreadState& state);
void MarkObjectAsReachable(Object& object, GarbageCollectorThreadState& state);
bool IsGarbageCollectorLeafClass(int classID);
