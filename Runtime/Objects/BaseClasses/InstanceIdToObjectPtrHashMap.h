#pragma once
// The instance-id map: an open-addressing table of {instance id, Object*} slots with triangular
// probing, empty key -1 and deleted key -2 (neither is ever an instance id). It grows at half
// load and shrinks on the first insertion after erasing, never below the bucket count it was made
// with (at least 32): a table sized for a busy scene keeps that size when the scene empties. An erased slot
// takes the deleted key and keeps its stored value; deleted keys are only honoured while the
// table counts at least one erased slot.
// Beside the slots, one bit per group of eight slots tells whether any slot of the group has held a
// key since the table was last built: a walk of the table visits only those groups, so it costs
// what the objects cost, not the table's size (131072 buckets in the player, a few hundred objects
// in a small game).

#include "Foundation/Memory/MemoryManager.h"

#include <cstddef>
#include <cstdint>

class Object;

struct InstanceIdToObjectPtrSlot
{
    int32_t key;
    Object* value;
};

// Robert Jenkins' 32-bit integer hash.
inline uint32_t InstanceIDMix(uint32_t a)
{
    a = (a + 0x7ed55d16) + (a << 12);
    a = (a ^ 0xc761c23c) ^ (a >> 19);
    a = (a + 0x165667b1) + (a << 5);
    a = (a + 0xd3a2646c) ^ (a << 9);
    a = (a + 0xfd7046c5) + (a << 3);
    a = (a ^ 0xb55a4f09) ^ (a >> 16);
    return a;
}

// The map's home bucket of a key in a table of 2^bucketBits buckets. Ids are handed out in steps
// of two, so objects made together have neighbouring ids: each run of 128 ids (key >> 8) starts at
// one bucket and its ids take the buckets after that start in order, so creating, finding and
// destroying such objects walks two kilobytes of the table instead of missing the cache (and a
// page) once per id. The runs' starts are the top bits of the run number times 2^64 / golden
// ratio: consecutive runs (the objects of a scene, negative and positive ids alike) land about
// 0.62 table lengths apart, so at the map's load of at most one half the runs' bucket ranges keep
// clear of each other, and runs at any stride (survivors of a larger set) still spread over the
// table, every bit of the id taking part.
inline size_t InstanceIDHomeBucket(int32_t key, unsigned bucketBits)
{
    const uint64_t run = (uint64_t)(int64_t)(key >> 8);
    const uint64_t start = (run * 0x9E3779B97F4A7C15ull) >> (64 - bucketBits);
    return (size_t)(start + (((uint32_t)key >> 1) & 127)) & (((size_t)1 << bucketBits) - 1);
}

class InstanceIdToObjectPtrHashMap
{
public:
    enum { kEmptyKey = -1, kDeletedKey = -2, kMinBuckets = 32 };
    static constexpr size_t kNotFound = (size_t)-1;

    // bucketCount is rounded up to a power of two of at least 32; the table never shrinks below it.
    explicit InstanceIdToObjectPtrHashMap(size_t bucketCount = kMinBuckets);
    ~InstanceIdToObjectPtrHashMap();
    InstanceIdToObjectPtrHashMap(const InstanceIdToObjectPtrHashMap&) = delete;
    InstanceIdToObjectPtrHashMap& operator=(const InstanceIdToObjectPtrHashMap&) = delete;

    // The object stored under the key, or null.
    Object* Find(int32_t key) const
    {
        size_t slot = FindSlot(key);
        return slot == kNotFound ? NULL : m_Slots[slot].value;
    }
    // Slot index holding the key or kNotFound; insertSlot receives where the key would go
    // (kNotFound when the key is present).
    size_t FindPosition(int32_t key, size_t* insertSlot) const
    {
        const size_t mask = m_BucketCount - 1;
        size_t bucket = InstanceIDHomeBucket(key, m_BucketBits);
        size_t firstDeleted = kNotFound;
        for (size_t probe = 1;; ++probe)
        {
            const int32_t k = m_Slots[bucket].key;
            if (k == kEmptyKey)
            {
                if (insertSlot)
                    *insertSlot = firstDeleted != kNotFound ? firstDeleted : bucket;
                return kNotFound;
            }
            if (m_DeletedCount != 0 && k == kDeletedKey)
            {
                if (firstDeleted == kNotFound)
                    firstDeleted = bucket;
            }
            else if (k == key)
            {
                if (insertSlot)
                    *insertSlot = kNotFound;
                return bucket;
            }
            bucket = (bucket + probe) & mask;
        }
    }
    size_t FindSlot(int32_t key) const { return FindPosition(key, NULL); }

    // Stores the pair unless the key is present (the stored value is kept); true when inserted.
    bool Insert(int32_t key, Object* value);
    // 1 when the key was erased, 0 when absent. A table whose entries are all erased is empty
    // and is not probed.
    int Erase(int32_t key)
    {
        if (m_ElementCount == m_DeletedCount)
            return 0;
        const size_t slot = FindSlot(key);
        if (slot == kNotFound)
            return 0;
        EraseSlot(slot);
        return 1;
    }
    // Erases the live slot a lookup returned (saves the second probe when the caller has looked
    // at the slot's value first).
    void EraseSlot(size_t slot)
    {
        m_Slots[slot].key = kDeletedKey;
        ++m_DeletedCount;
        m_ConsiderShrink = true;
    }

    size_t size() const { return m_ElementCount - m_DeletedCount; }
    bool empty() const { return size() == 0; }
    size_t bucket_count() const { return m_BucketCount; }
    size_t deleted_count() const { return m_DeletedCount; }
    const InstanceIdToObjectPtrSlot* slots() const { return m_Slots; }
    bool IsLiveSlot(size_t i) const
    {
        int32_t k = m_Slots[i].key;
        return k != kEmptyKey && !(m_DeletedCount != 0 && k == kDeletedKey);
    }

    // Whether the eight slots from i on all hold the empty key (i + 8 <= bucket_count()).
    bool EightSlotsEmpty(size_t i) const
    {
        static_assert(kEmptyKey == -1, "the test relies on the empty key having every bit set");
        const InstanceIdToObjectPtrSlot* s = m_Slots + i;
        return (s[0].key & s[1].key & s[2].key & s[3].key & s[4].key & s[5].key & s[6].key & s[7].key) == kEmptyKey;
    }
    // Calls f(key, object) for every live slot in table order. The table is mostly empty (it starts
    // at 131072 buckets) and its ids sit in runs: only the groups of eight slots that have held a key
    // are looked at, 64 groups a word of the group bits.
    template<class F>
    void ForEach(F&& f) const
    {
        const size_t words = UsedGroupWords(m_BucketCount);
        for (size_t w = 0; w < words; ++w)
            for (uint64_t bits = m_UsedGroups[w]; bits != 0; bits &= bits - 1)
            {
                const size_t first = (w * 64 + (size_t)__builtin_ctzll(bits)) * 8;
                for (size_t j = first; j < first + 8; ++j)
                    if (IsLiveSlot(j))
                        f(m_Slots[j].key, m_Slots[j].value);
            }
    }

private:
    void MakeRoom(size_t n);
    void Rebuild(size_t newBucketCount);
    static InstanceIdToObjectPtrSlot* AllocateSlots(size_t count);
    // Words of group bits for a table of `count` buckets (a power of two of at least 32).
    static size_t UsedGroupWords(size_t count) { return (count / 8 + 63) / 64; }
    static uint64_t* AllocateUsedGroups(size_t count);
    void MarkGroupUsed(size_t slot) { m_UsedGroups[slot >> 9] |= (uint64_t)1 << ((slot >> 3) & 63); }

    InstanceIdToObjectPtrSlot* m_Slots;
    uint64_t* m_UsedGroups;  // one bit per group of eight slots that has held a key
    size_t m_BucketCount;
    unsigned m_BucketBits;  // log2 of the bucket count
    size_t m_MinBucketCount;
    size_t m_ElementCount;  // live plus deleted slots
    size_t m_DeletedCount;
    size_t m_ShrinkThreshold;
    size_t m_EnlargeThreshold;
    bool m_ConsiderShrink;
};

// The two table operations in the engine's free-function form.
struct DenseHashMapIntPosition
{
    size_t found;   // slot holding the id, or kNotFound
    size_t insert;  // slot where the id would be inserted, or kNotFound when it is present
};

inline DenseHashMapIntPosition DenseHashMapIntFindPosition(const InstanceIdToObjectPtrHashMap& table, int32_t id)
{
    DenseHashMapIntPosition position;
    position.found = table.FindPosition(id, &position.insert);
    return position;
}

inline int DenseHashMapIntErase(InstanceIdToObjectPtrHashMap& table, int32_t id)
{
    return table.Erase(id);
}
