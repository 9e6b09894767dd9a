#pragma once

// Open-addressing hash table: one power-of-two array of inline (key, value) slots, probed
// triangularly, with a reserved empty key (never used since the last rebuild) and a reserved
// deleted key (erased). Load stays at most one half; the table shrinks on the first insertion after
// erases once it is less than a fifth full, never below 32 buckets.

#include "Foundation/Memory/MemoryManager.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <utility>

template<class Key, class Value, class Hash = std::hash<Key>, class Equal = std::equal_to<Key>,
         MemLabelIdentifier kLabel = kMemSTL, size_t kAlignment = 16>
class DenseHashMap
{
public:
    typedef std::pair<Key, Value> value_type;
    typedef size_t size_type;

    static constexpr size_type kMinBuckets = 32;
    static constexpr float kEnlargeFactor = 0.5f;
    static constexpr float kShrinkFactor = 0.2f;

    template<class Ptr, class Ref, class Map>
    class IteratorBase
    {
    public:
        IteratorBase() : m_Map(nullptr), m_Slot(nullptr), m_End(nullptr) {}
        IteratorBase(Map* map, Ptr slot, Ptr end) : m_Map(map), m_Slot(slot), m_End(end) { SkipDead(); }
        template<class P2, class R2, class M2>
        IteratorBase(const IteratorBase<P2, R2, M2>& o) : m_Map(o.m_Map), m_Slot(o.m_Slot), m_End(o.m_End) {}

        Ref operator*() const { return *m_Slot; }
        Ptr operator->() const { return m_Slot; }
        IteratorBase& operator++() { ++m_Slot; SkipDead(); return *this; }
        template<class P2, class R2, class M2>
        bool operator==(const IteratorBase<P2, R2, M2>& o) const { return m_Slot == o.m_Slot; }
        template<class P2, class R2, class M2>
        bool operator!=(const IteratorBase<P2, R2, M2>& o) const { return m_Slot != o.m_Slot; }

        Map* m_Map;
        Ptr m_Slot;
        Ptr m_End;

    private:
        void SkipDead()
        {
            while (m_Slot != m_End && !m_Map->IsLive(*m_Slot))
                ++m_Slot;
        }
    };
    typedef IteratorBase<value_type*, value_type&, const DenseHashMap> iterator;
    typedef IteratorBase<const value_type*, const value_type&, const DenseHashMap> const_iterator;

    DenseHashMap() { InitFields(kMinBuckets); }

    DenseHashMap(const DenseHashMap& source, size_type minBuckets = 0)
    {
        InitFields(kMinBuckets);
        m_UseDeleted = source.m_UseDeleted;
        m_UseEmpty = source.m_UseEmpty;
        m_DeletedKey = source.m_DeletedKey;
        m_EmptyKey = source.m_EmptyKey;
        m_Hash = source.m_Hash;
        m_Equal = source.m_Equal;
        if (m_UseEmpty)
            CopyFrom(source, minBuckets);
    }

    DenseHashMap& operator=(const DenseHashMap& source)
    {
        if (this != &source)
        {
            DenseHashMap copy(source);
            swap(copy);
        }
        return *this;
    }

    ~DenseHashMap() { FreeSlots(m_Slots, m_BucketCount); }

    void set_empty_key(const Key& key)
    {
        m_UseEmpty = true;
        m_EmptyKey = key;
        FreeSlots(m_Slots, m_BucketCount);
        m_Slots = AllocateEmptySlots(m_BucketCount);
    }

    void set_deleted_key(const Key& key)
    {
        if (m_DeletedCount > 0)
            Rebuild(m_BucketCount);
        m_UseDeleted = true;
        m_DeletedKey = key;
    }

    size_type size() const { return m_ElementCount - m_DeletedCount; }
    bool empty() const { return size() == 0; }
    size_type bucket_count() const { return m_BucketCount; }
    size_type deleted_count() const { return m_DeletedCount; }

    iterator begin() { return iterator(this, m_Slots, m_Slots + m_BucketCount); }
    iterator end() { return iterator(this, m_Slots + m_BucketCount, m_Slots + m_BucketCount); }
    const_iterator begin() const { return const_iterator(this, m_Slots, m_Slots + m_BucketCount); }
    const_iterator end() const { return const_iterator(this, m_Slots + m_BucketCount, m_Slots + m_BucketCount); }

    iterator find(const Key& key)
    {
        size_type slot = FindSlot(key);
        return slot == kNotFound ? end() : iterator(this, m_Slots + slot, m_Slots + m_BucketCount);
    }
    const_iterator find(const Key& key) const
    {
        size_type slot = FindSlot(key);
        return slot == kNotFound ? end() : const_iterator(this, m_Slots + slot, m_Slots + m_BucketCount);
    }
    size_type count(const Key& key) const { return FindSlot(key) == kNotFound ? 0 : 1; }

    // A present key keeps its stored value.
    std::pair<iterator, bool> insert(const value_type& pair)
    {
        MakeRoom(1);
        return InsertNoResize(pair);
    }

    Value& operator[](const Key& key)
    {
        size_type slot = FindSlot(key);
        if (slot != kNotFound)
            return m_Slots[slot].second;
        return insert(value_type(key, Value())).first->second;
    }

    // Marks the slot erased; memory is given back only by a later rebuild.
    size_type erase(const Key& key)
    {
        if (!m_UseDeleted)
            return 0;
        size_type slot = FindSlot(key);
        if (slot == kNotFound)
            return 0;
        m_Slots[slot].first = m_DeletedKey;
        m_Slots[slot].second = Value();
        ++m_DeletedCount;
        m_ConsiderShrink = true;
        return 1;
    }
    void erase(iterator it) { erase(it->first); }

    void clear()
    {
        FreeSlots(m_Slots, m_BucketCount);
        m_Slots = nullptr;
        SetBucketCount(kMinBuckets);
        m_ElementCount = 0;
        m_DeletedCount = 0;
        m_ConsiderShrink = false;
        if (m_UseEmpty)
            m_Slots = AllocateEmptySlots(m_BucketCount);
    }

    // Makes room for n more elements, with at least minBuckets buckets.
    void resize(size_type minBuckets) { MakeRoom(0, minBuckets); }

    void swap(DenseHashMap& o)
    {
        std::swap(m_DeletedCount, o.m_DeletedCount);
        std::swap(m_UseDeleted, o.m_UseDeleted);
        std::swap(m_UseEmpty, o.m_UseEmpty);
        std::swap(m_DeletedKey, o.m_DeletedKey);
        std::swap(m_EmptyKey, o.m_EmptyKey);
        std::swap(m_Slots, o.m_Slots);
        std::swap(m_BucketCount, o.m_BucketCount);
        std::swap(m_ElementCount, o.m_ElementCount);
        std::swap(m_ShrinkThreshold, o.m_ShrinkThreshold);
        std::swap(m_EnlargeThreshold, o.m_EnlargeThreshold);
        std::swap(m_ConsiderShrink, o.m_ConsiderShrink);
        std::swap(m_Hash, o.m_Hash);
        std::swap(m_Equal, o.m_Equal);
    }

    bool IsLive(const value_type& slot) const
    {
        if (m_Equal(slot.first, m_EmptyKey))
            return false;
        return !(m_DeletedCount > 0 && m_Equal(slot.first, m_DeletedKey));
    }

private:
    static constexpr size_type kNotFound = ~size_type(0);

    void InitFields(size_type buckets)
    {
        m_DeletedCount = 0;
        m_UseDeleted = false;
        m_UseEmpty = false;
        m_DeletedKey = Key();
        m_EmptyKey = Key();
        m_Slots = nullptr;
        m_ElementCount = 0;
        m_ConsiderShrink = false;
        SetBucketCount(buckets);
    }

    void SetBucketCount(size_type buckets)
    {
        m_BucketCount = buckets;
        m_EnlargeThreshold = static_cast<size_type>(buckets * kEnlargeFactor);
        m_ShrinkThreshold = static_cast<size_type>(buckets * kShrinkFactor);
    }

    value_type* AllocateEmptySlots(size_type n) const
    {
        value_type* slots = static_cast<value_type*>(
            malloc_internal(n * sizeof(value_type), kAlignment, kLabel, 0, __FILE__, __LINE__));
        for (size_type i = 0; i < n; ++i)
            new (slots + i) value_type(m_EmptyKey, Value());
        return slots;
    }

    static void FreeSlots(value_type* slots, size_type n)
    {
        if (slots == nullptr)
            return;
        for (size_type i = 0; i < n; ++i)
            slots[i].~value_type();
        free_alloc_internal(slots, kLabel);
    }

    // The slot holding the key, or kNotFound.
    size_type FindSlot(const Key& key) const
    {
        if (m_Slots == nullptr)
            return kNotFound;
        const size_type mask = m_BucketCount - 1;
        size_type bucket = m_Hash(key) & mask;
        for (size_type probe = 1;; ++probe)
        {
            const Key& k = m_Slots[bucket].first;
            if (m_Equal(k, m_EmptyKey))
                return kNotFound;
            if (!(m_DeletedCount > 0 && m_Equal(k, m_DeletedKey)) && m_Equal(k, key))
                return bucket;
            bucket = (bucket + probe) & mask;
        }
    }

    std::pair<iterator, bool> InsertNoResize(const value_type& pair)
    {
        const size_type mask = m_BucketCount - 1;
        size_type bucket = m_Hash(pair.first) & mask;
        size_type firstDeleted = kNotFound;
        for (size_type probe = 1;; ++probe)
        {
            const Key& k = m_Slots[bucket].first;
            if (m_Equal(k, m_EmptyKey))
                break;
            if (m_DeletedCount > 0 && m_Equal(k, m_DeletedKey))
            {
                if (firstDeleted == kNotFound)
                    firstDeleted = bucket;
            }
            else if (m_Equal(k, pair.first))
                return std::make_pair(iterator(this, m_Slots + bucket, m_Slots + m_BucketCount), false);
            bucket = (bucket + probe) & mask;
        }
        if (firstDeleted != kNotFound)
        {
            bucket = firstDeleted;
            --m_DeletedCount;
        }
        else
            ++m_ElementCount;
        m_Slots[bucket] = pair;
        return std::make_pair(iterator(this, m_Slots + bucket, m_Slots + m_BucketCount), true);
    }

    // The smallest power of two, at least 32 and at least minBuckets, with n < count * 0.5.
    static size_type MinBucketsFor(size_type n, size_type minBuckets)
    {
        size_type count = kMinBuckets;
        while (count < minBuckets || static_cast<double>(n) >= count * static_cast<double>(kEnlargeFactor))
            count *= 2;
        return count;
    }

    void MakeRoom(size_type n, size_type minBuckets = 0)
    {
        if (m_ConsiderShrink)
        {
            if (size() < m_ShrinkThreshold && m_BucketCount > kMinBuckets)
            {
                size_type candidate = m_BucketCount / 2;
                while (candidate > kMinBuckets && static_cast<double>(size()) < candidate * static_cast<double>(kShrinkFactor))
                    candidate /= 2;
                Rebuild(candidate);
            }
            m_ConsiderShrink = false;
        }
        if (minBuckets < m_BucketCount && m_ElementCount + n <= m_EnlargeThreshold)
            return;
        const size_type needed = MinBucketsFor(m_ElementCount + n, minBuckets);
        if (needed <= m_BucketCount)
            return;
        Rebuild(MinBucketsFor(size() + n, minBuckets));
    }

    // Copies the live slots into a fresh table of the given count and swaps it in.
    void Rebuild(size_type buckets)
    {
        DenseHashMap fresh;
        fresh.m_UseDeleted = m_UseDeleted;
        fresh.m_UseEmpty = m_UseEmpty;
        fresh.m_DeletedKey = m_DeletedKey;
        fresh.m_EmptyKey = m_EmptyKey;
        fresh.m_Hash = m_Hash;
        fresh.m_Equal = m_Equal;
        fresh.SetBucketCount(buckets);
        fresh.m_Slots = fresh.AllocateEmptySlots(buckets);
        fresh.CopyLiveSlots(*this);
        swap(fresh);
    }

    void CopyFrom(const DenseHashMap& source, size_type minBuckets)
    {
        clear();
        const size_type buckets = MinBucketsFor(source.size(), minBuckets);
        if (buckets != m_BucketCount)
        {
            FreeSlots(m_Slots, m_BucketCount);
            SetBucketCount(buckets);
            m_Slots = AllocateEmptySlots(buckets);
        }
        CopyLiveSlots(source);
    }

    // Places every live slot of the source into this table, which has no deleted slots.
    void CopyLiveSlots(const DenseHashMap& source)
    {
        const size_type mask = m_BucketCount - 1;
        for (size_type i = 0; i < source.m_BucketCount; ++i)
        {
            const value_type& s = source.m_Slots[i];
            if (!source.IsLive(s))
                continue;
            size_type bucket = m_Hash(s.first) & mask;
            for (size_type probe = 1; !m_Equal(m_Slots[bucket].first, m_EmptyKey); ++probe)
                bucket = (bucket + probe) & mask;
            m_Slots[bucket] = s;
            ++m_ElementCount;
        }
    }

    size_type m_DeletedCount;
    bool m_UseDeleted;
    bool m_UseEmpty;
    Key m_DeletedKey;
    Key m_EmptyKey;
    value_type* m_Slots;
    size_type m_BucketCount;
    size_type m_ElementCount;
    size_type m_ShrinkThreshold;
    size_type m_EnlargeThreshold;
    bool m_ConsiderShrink;
    Hash m_Hash;
    Equal m_Equal;
};
