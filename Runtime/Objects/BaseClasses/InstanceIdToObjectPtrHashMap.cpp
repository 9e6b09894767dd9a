#include "Objects/BaseClasses/InstanceIdToObjectPtrHashMap.h"

#include <cstring>
#include <sys/mman.h>

namespace
{
size_t RoundUpBuckets(size_t n)
{
    size_t count = InstanceIdToObjectPtrHashMap::kMinBuckets;
    while (count < n)
        count *= 2;
    return count;
}
}

InstanceIdToObjectPtrSlot* InstanceIdToObjectPtrHashMap::AllocateSlots(size_t count)
{
    const size_t bytes = count * sizeof(InstanceIdToObjectPtrSlot);
    InstanceIdToObjectPtrSlot* slots = (InstanceIdToObjectPtrSlot*)QORVA_MALLOC_ALIGNED(kMemSTL, bytes, 16);
    // Every lookup lands on a random slot of a table that reaches tens of megabytes with a million
    // objects: large pages spare most lookups a page-table walk. Only the 2 MiB-aligned interior is
    // advised (a hint; refused advice changes nothing).
    const size_t kLargePage = 2 * 1024 * 1024;
    if (bytes >= 2 * kLargePage)
    {
        const uintptr_t begin = ((uintptr_t)slots + kLargePage - 1) & ~(uintptr_t)(kLargePage - 1);
        const uintptr_t end = ((uintptr_t)slots + bytes) & ~(uintptr_t)(kLargePage - 1);
        if (end > begin)
            madvise((void*)begin, end - begin, MADV_HUGEPAGE);
    }
    // One aligned 16-byte store a slot (the key, its padding and the null value), four slots a
    // round (the count is a power of two of at least 32); element by element it took seven
    // instructions a slot.
    static_assert(sizeof(InstanceIdToObjectPtrSlot) == 16, "a slot is two eight-byte words");
    typedef long long SlotWords __attribute__((vector_size(16), may_alias));
    const SlotWords empty = {(long long)(uint32_t)kEmptyKey, 0};
    SlotWords* words = reinterpret_cast<SlotWords*>(slots);
    for (size_t i = 0; i + 4 <= count; i += 4)
    {
        words[i] = empty;
        words[i + 1] = empty;
        words[i + 2] = empty;
        words[i + 3] = empty;
    }
    for (size_t i = count & ~(size_t)3; i < count; ++i)
        words[i] = empty;
    return slots;
}

uint64_t* InstanceIdToObjectPtrHashMap::AllocateUsedGroups(size_t count)
{
    const size_t bytes = UsedGroupWords(count) * sizeof(uint64_t);
    uint64_t* words = (uint64_t*)QORVA_MALLOC_ALIGNED(kMemSTL, bytes, 16);
    std::memset(words, 0, bytes);
    return words;
}

InstanceIdToObjectPtrHashMap::InstanceIdToObjectPtrHashMap(size_t bucketCount)
    : m_BucketCount(RoundUpBuckets(bucketCount)), m_BucketBits((unsigned)__builtin_ctzll(m_BucketCount)), m_MinBucketCount(m_BucketCount), m_ElementCount(0), m_DeletedCount(0),
      m_ConsiderShrink(false)
{
    m_Slots = AllocateSlots(m_BucketCount);
    m_UsedGroups = AllocateUsedGroups(m_BucketCount);
    m_ShrinkThreshold = (size_t)(m_BucketCount * 0.2);
    m_EnlargeThreshold = (size_t)(m_BucketCount * 0.5);
}

InstanceIdToObjectPtrHashMap::~InstanceIdToObjectPtrHashMap()
{
    QORVA_FREE(kMemSTL, m_Slots);
    QORVA_FREE(kMemSTL, m_UsedGroups);
}

void InstanceIdToObjectPtrHashMap::Rebuild(size_t newBucketCount)
{
    InstanceIdToObjectPtrSlot* newSlots = AllocateSlots(newBucketCount);
    uint64_t* newGroups = AllocateUsedGroups(newBucketCount);
    const size_t mask = newBucketCount - 1;
    const unsigned bits = (unsigned)__builtin_ctzll(newBucketCount);
    size_t live = 0;
    // A table whose entries are all erased (a scene emptied, then refilled) has nothing to move.
    // Only the old table's groups that have held a key are read, and the walk stops at the last
    // live slot.
    const size_t toMove = size();
    const bool honourDeleted = m_DeletedCount != 0;
    const InstanceIdToObjectPtrSlot* oldSlots = m_Slots;
    const size_t words = toMove != 0 ? UsedGroupWords(m_BucketCount) : 0;
    for (size_t w = 0; w < words && live < toMove; ++w)
        for (uint64_t used = m_UsedGroups[w]; used != 0 && live < toMove; used &= used - 1)
        {
            const size_t group = (w * 64 + (size_t)__builtin_ctzll(used)) * 8;
            for (size_t i = group; i < group + 8; ++i)
            {
                const int32_t key = oldSlots[i].key;
                if (key == kEmptyKey || (honourDeleted && key == kDeletedKey))
                    continue;
                size_t bucket = InstanceIDHomeBucket(key, bits);
                for (size_t probe = 1; newSlots[bucket].key != kEmptyKey; ++probe)
                    bucket = (bucket + probe) & mask;
                newSlots[bucket] = oldSlots[i];
                newGroups[bucket >> 9] |= (uint64_t)1 << ((bucket >> 3) & 63);
                ++live;
            }
        }
    QORVA_FREE(kMemSTL, m_Slots);
    QORVA_FREE(kMemSTL, m_UsedGroups);
    m_Slots = newSlots;
    m_UsedGroups = newGroups;
    m_BucketCount = newBucketCount;
    m_BucketBits = bits;
    m_ElementCount = live;
    m_DeletedCount = 0;
    m_ShrinkThreshold = (size_t)(newBucketCount * 0.2);
    m_EnlargeThreshold = (size_t)(newBucketCount * 0.5);
    m_ConsiderShrink = false;
}

void InstanceIdToObjectPtrHashMap::MakeRoom(size_t n)
{
    if (m_ConsiderShrink)
    {
        size_t live = size();
        if (live < m_ShrinkThreshold && m_BucketCount > m_MinBucketCount)
        {
            size_t candidate = m_BucketCount / 2;
            while (candidate > m_MinBucketCount && live < candidate * 0.2)
                candidate /= 2;
            Rebuild(candidate);
        }
        m_ConsiderShrink = false;
    }
    if (m_ElementCount + n <= m_EnlargeThreshold)
        return;
    size_t needed = kMinBuckets;
    while (!(m_ElementCount + n < needed * 0.5))
        needed *= 2;
    if (needed <= m_BucketCount)
        return;
    size_t count = m_MinBucketCount;
    while (!(size() + n < count * 0.5))
        count *= 2;
    Rebuild(count);
}

bool InstanceIdToObjectPtrHashMap::Insert(int32_t key, Object* value)
{
    // MakeRoom(1) does nothing unless a shrink is to be considered or the table is at its threshold.
    if (m_ConsiderShrink || m_ElementCount + 1 > m_EnlargeThreshold)
        MakeRoom(1);
    size_t insertSlot;
    if (FindPosition(key, &insertSlot) != kNotFound)
        return false;
    if (m_Slots[insertSlot].key == kDeletedKey)
        --m_DeletedCount;
    else
        ++m_ElementCount;
    m_Slots[insertSlot].key = key;
    m_Slots[insertSlot].value = value;
    MarkGroupUsed(insertSlot);
    return true;
}
