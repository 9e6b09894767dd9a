#pragma once
// Finds managed methods by (class, name) without walking the class's methods each time. Misses are
// stored too. Entries are keyed by the class and the name's 32-bit hash, and a hit also compares the
// stored name, so two names with the same hash never share an entry.

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/QorvaString.h"
#include "Mono/MonoTypes.h"

#include <cstdint>
#include <vector>

class MethodCache
{
public:
    // Searches a class and its bases for an instance method of the name (empty when none).
    typedef MonoMethod* (*SearchFunction)(MonoClass* klass, const char* name);

    static constexpr size_t kInitialBucketCount = 32;

    explicit MethodCache(SearchFunction search);

    // The cached method (possibly empty); searches and stores it on the first request.
    MonoMethod* Find(MonoClass* klass, const char* name);
    // Forgets everything (class pointers change when assemblies are reloaded).
    void Clear();

    size_t GetEntryCount() const { return m_Count; }
    size_t GetBucketCount() const { return m_Buckets.size(); }

    static uint32_t HashName(const char* name);

private:
    struct Entry
    {
        MonoClass* klass = nullptr;
        uint32_t nameHash = 0;
        bool used = false;
        MonoMethod* method = nullptr;
        std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemLazyScriptCache> > name;
    };

    static uint32_t HashKey(MonoClass* klass, uint32_t nameHash);
    void Grow();
    Entry* Lookup(MonoClass* klass, uint32_t nameHash, const char* name, bool& found);

    SearchFunction m_Search;
    std::vector<Entry, stl_allocator<Entry, kMemLazyScriptCache> > m_Buckets;
    size_t m_Count;
};
