/*
 * Stores the outcome of method searches in an open-addressing hash table with linear probing. Find
 * hashes the name, lets Lookup choose the bucket and calls the search function only when that
 * bucket is unused. Grow and Clear both put a new bucket array in place, so an Entry pointer
 * obtained before either of them must not be used after it.
 */
#include "Mono/MethodCache.h"

#include "Foundation/Hashes/MurmurHash.h"

#include <cstring>

MethodCache::MethodCache(SearchFunction search)
    : m_Search(search), m_Buckets(kInitialBucketCount), m_Count(0)
{
}

uint32_t MethodCache::HashName(const char* name)
{
    return MurmurHash2A(name, static_cast<uint32_t>(std::strlen(name)), kMethodNameMurmurSeed);
}

uint32_t MethodCache::HashKey(MonoClass* klass, uint32_t nameHash)
{
    // 16-byte key: the class pointer, the name hash and zero padding.
    unsigned char key[16] = {};
    std::memcpy(key, &klass, sizeof(klass));
    std::memcpy(key + 8, &nameHash, sizeof(nameHash));
    return MurmurHash2A(key, sizeof(key), kMethodCacheKeyMurmurSeed);
}

MethodCache::Entry* MethodCache::Lookup(MonoClass* klass, uint32_t nameHash, const char* name, bool& found)
{
    // The mask stands in for a modulo and needs a power-of-two bucket count, which 32 and doubling
    // keep.
    size_t mask = m_Buckets.size() - 1;
    size_t index = HashKey(klass, nameHash) & mask;
    for (;;)
    {
        Entry& entry = m_Buckets[index];
        if (!entry.used)
        {
            found = false;
            return &entry;
        }
        if (entry.klass == klass && entry.nameHash == nameHash && entry.name == name)
        {
            found = true;
            return &entry;
        }
        index = (index + 1) & mask;
    }
}

MonoMethod* MethodCache::Find(MonoClass* klass, const char* name)
{
    uint32_t nameHash = HashName(name);
    bool found = false;
    Entry* entry = Lookup(klass, nameHash, name, found);
    if (found)
        return entry->method;

    MonoMethod* method = m_Search != nullptr ? m_Search(klass, name) : nullptr;
    // The table stays at most half full, so a probe in Lookup reaches an unused bucket and ends:
    // with 32 buckets the 17th entry gives 17 * 2 = 34 > 32 and doubles them to 64.
    if ((m_Count + 1) * 2 > m_Buckets.size())
    {
        Grow();
        // The first pointer led into the old array.
        entry = Lookup(klass, nameHash, name, found);
    }
    entry->used = true;
    entry->klass = klass;
    entry->nameHash = nameHash;
    entry->name = name;
    entry->method = method;
    ++m_Count;
    return method;
}

void MethodCache::Grow()
{
    std::vector<Entry, stl_allocator<Entry, kMemLazyScriptCache> > old(m_Buckets.size() * 2);
    old.swap(m_Buckets);
    for (Entry& entry : old)
    {
        if (!entry.used)
            continue;
        bool found = false;
        Entry* slot = Lookup(entry.klass, entry.nameHash, entry.name.c_str(), found);
        *slot = std::move(entry);
    }
}

void MethodCache::Clear()
{
    std::vector<Entry, stl_allocator<Entry, kMemLazyScriptCache> > fresh(kInitialBucketCount);
    m_Buckets.swap(fresh);
    m_Count = 0;
}
