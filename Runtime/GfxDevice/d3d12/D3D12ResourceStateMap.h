#pragma once
// Open-addressing hash maps keyed by a resource pointer: the states a command list assumes and leaves
// (D3D12ResourceStateMap: first and current state) and the states all submitted lists leave
// (D3D12GlobalResourceStateMap: one state). Keys hash with MurmurHash3's 64-bit finalizer; the index
// is the hash masked by the power-of-two bucket count (at least 32); probing is quadratic (the i-th
// probe steps i buckets further); null is the empty key and all ones the erased key. A map doubles
// when an insertion would make it more than half full; one that has seen erasures halves (never below
// 32 buckets) when an insertion finds fewer than a fifth of its buckets in use. Iteration is in bucket
// order.

#include "Foundation/Containers/DynamicArray.h"
#include "Platform/Direct3D12/D3D12.h"

#include <cstdint>

template <class Value>
class D3D12ResourceHashMap
{
public:
    typedef d3d12::ID3D12Resource* Key;
    struct Bucket
    {
        Key key;
        Value value;
    };
    static constexpr uint32_t kMinBuckets = 32;

    D3D12ResourceHashMap() : m_Buckets(kMemGfxDevice) { Reset(kMinBuckets); }

    static uint64_t Hash(Key key)
    {
        uint64_t x = reinterpret_cast<uintptr_t>(key);
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 33;
        x *= 0xc4ceb9fe1a85ec53ull;
        x ^= x >> 33;
        return x;
    }

    Value* Find(Key key)
    {
        const uint32_t index = FindIndex(key);
        return index == kNotFound ? nullptr : &m_Buckets[index].value;
    }

    // The value of the key, inserted with `initial` when absent (inserted tells which).
    Value& Insert(Key key, const Value& initial, bool* inserted = nullptr) { return m_Buckets[InsertIndex(key, initial, inserted)].value; }

    // Insert, trying first the buckets the `count` hints name; on a miss the key's bucket becomes the
    // first hint and the others move down one (the last is dropped). A caller that asks for the same
    // few keys again and again finds them with a comparison or two; a hint that no longer holds its
    // key (after a rehash, an erasure or a clear) is only a missed guess.
    Value& InsertHinted(Key key, const Value& initial, uint32_t* hints, uint32_t count, bool* inserted = nullptr)
    {
        if (key != nullptr && key != ErasedKey())
            for (uint32_t i = 0; i < count; ++i)
                if (hints[i] < BucketCount() && m_Buckets[hints[i]].key == key)
                {
                    if (inserted)
                        *inserted = false;
                    return m_Buckets[hints[i]].value;
                }
        const uint32_t index = InsertIndex(key, initial, inserted);
        for (uint32_t i = count; i-- > 1;)
            hints[i] = hints[i - 1];
        if (count > 0)
            hints[0] = index;
        return m_Buckets[index].value;
    }

    bool Erase(Key key)
    {
        const uint32_t index = FindIndex(key);
        if (index == kNotFound)
            return false;
        m_Buckets[index].key = ErasedKey();
        --m_Live;
        ++m_Erased;
        m_HadErasures = true;
        return true;
    }

    // Empties the map back to 32 buckets.
    void Clear() { Reset(kMinBuckets); }

    uint32_t Size() const { return m_Live; }
    uint32_t BucketCount() const { return static_cast<uint32_t>(m_Buckets.size()); }

    template <class Function>
    void ForEach(Function function)
    {
        for (Bucket& bucket : m_Buckets)
            if (bucket.key != nullptr && bucket.key != ErasedKey())
                function(bucket.key, bucket.value);
    }

private:
    static constexpr uint32_t kNotFound = 0xFFFFFFFFu;
    static Key ErasedKey() { return reinterpret_cast<Key>(~uintptr_t(0)); }

    uint32_t InsertIndex(Key key, const Value& initial, bool* inserted)
    {
        const uint32_t found = FindIndex(key);
        if (found != kNotFound)
        {
            if (inserted)
                *inserted = false;
            return found;
        }
        const uint32_t buckets = BucketCount();
        if ((m_Live + m_Erased + 1) * 2 > buckets)
            Rehash(m_Live + 1 > buckets / 2 ? buckets * 2 : buckets);
        else if (m_HadErasures && buckets > kMinBuckets && m_Live * 5 < buckets)
            Rehash(buckets / 2);
        const uint32_t mask = BucketCount() - 1;
        uint32_t index = static_cast<uint32_t>(Hash(key)) & mask;
        for (uint32_t step = 1; m_Buckets[index].key != nullptr && m_Buckets[index].key != ErasedKey(); ++step)
            index = (index + step) & mask;
        if (m_Buckets[index].key == ErasedKey())
            --m_Erased;
        m_Buckets[index].key = key;
        m_Buckets[index].value = initial;
        ++m_Live;
        if (inserted)
            *inserted = true;
        return index;
    }

    uint32_t FindIndex(Key key) const
    {
        if (key == nullptr || key == ErasedKey())
            return kNotFound;
        const uint32_t mask = BucketCount() - 1;
        uint32_t index = static_cast<uint32_t>(Hash(key)) & mask;
        for (uint32_t step = 1; step <= BucketCount(); ++step)
        {
            const Key at = m_Buckets[index].key;
            if (at == key)
                return index;
            if (at == nullptr)
                return kNotFound;
            index = (index + step) & mask;
        }
        return kNotFound;
    }

    void Reset(uint32_t buckets)
    {
        m_Buckets.clear();
        m_Buckets.resize_initialized(buckets, Bucket{nullptr, Value()});
        m_Live = m_Erased = 0;
        m_HadErasures = false;
    }

    void Rehash(uint32_t buckets)
    {
        dynamic_array<Bucket> old(kMemGfxDevice);
        old.swap(m_Buckets);
        const bool hadErasures = m_HadErasures;
        Reset(buckets < kMinBuckets ? kMinBuckets : buckets);
        m_HadErasures = hadErasures;
        const uint32_t mask = BucketCount() - 1;
        for (const Bucket& bucket : old)
        {
            if (bucket.key == nullptr || bucket.key == ErasedKey())
                continue;
            uint32_t index = static_cast<uint32_t>(Hash(bucket.key)) & mask;
            for (uint32_t step = 1; m_Buckets[index].key != nullptr; ++step)
                index = (index + step) & mask;
            m_Buckets[index] = bucket;
            ++m_Live;
        }
    }

    dynamic_array<Bucket> m_Buckets;
    uint32_t m_Live = 0;
    uint32_t m_Erased = 0;
    bool m_HadErasures = false;
};

// What a command list assumes of a resource when it starts and leaves it in (D3D12_RESOURCE_STATES
// values; every state the back end uses fits in 16 bits).
struct D3D12ResourceStates
{
    uint16_t first;
    uint16_t current;
};
typedef D3D12ResourceHashMap<D3D12ResourceStates> D3D12ResourceStateMap;
typedef D3D12ResourceHashMap<uint16_t> D3D12GlobalResourceStateMap;
