#pragma once
// Fingerprints of what real-time GI is fed (the ambient environment, each light), the sorted hash
// sets the runtime keeps its systems, probe sets and lights in, and the lights that take part.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashes/Hash128.h"
#include "Math/Color.h"

#include <algorithm>
#include <cstdint>

class Light;
class Material;
struct Matrix4x4f;
struct Vector3f;

// A set of records that begin with a Hash128 key: kept sorted by key, one record per key, with a
// combined hash of the keys (SpookyHash chained over the keys in order, from zero).
template<class T>
class SortedHashSet
{
public:
    SortedHashSet() : m_Records(kMemDefault) {}
    void Add(const T& record)
    {
        m_Records.push_back(record);
        m_NeedsSort = true;
        m_HashStale = true;
    }
    void Clear()
    {
        m_Records.clear();
        m_NeedsSort = false;
        m_HashStale = true;
    }
    const dynamic_array<T>& Records()
    {
        Sort();
        return m_Records;
    }
    size_t Size()
    {
        Sort();
        return m_Records.size();
    }
    const T* Find(const Hash128& key)
    {
        Sort();
        const T* it = std::lower_bound(m_Records.begin(), m_Records.end(), key, [](const T& r, const Hash128& k) { return r.key < k; });
        return it != m_Records.end() && it->key == key ? it : nullptr;
    }
    // Removes one key: the last record moves into its place.
    bool Remove(const Hash128& key)
    {
        const T* found = Find(key);
        if (found == nullptr)
            return false;
        const size_t index = (size_t)(found - m_Records.begin());
        m_Records[index] = m_Records.back();
        m_Records.pop_back();
        m_NeedsSort = true;
        m_HashStale = true;
        return true;
    }
    // Removes a batch: found indices sorted ascending and removed from the highest down.
    void RemoveKeys(const dynamic_array<Hash128>& keys)
    {
        Sort();
        dynamic_array<size_t> indices(kMemTempAlloc);
        for (const Hash128& k : keys)
            if (const T* found = Find(k))
                indices.push_back((size_t)(found - m_Records.begin()));
        std::sort(indices.begin(), indices.end());
        indices.resize_uninitialized((size_t)(std::unique(indices.begin(), indices.end()) - indices.begin()));
        for (size_t i = indices.size(); i-- > 0;)
        {
            m_Records[indices[i]] = m_Records.back();
            m_Records.pop_back();
        }
        if (!indices.empty())
        {
            m_NeedsSort = true;
            m_HashStale = true;
        }
    }
    const Hash128& GetCombinedHash()
    {
        Sort();
        if (m_HashStale)
        {
            m_Combined = Hash128();
            for (const T& r : m_Records)
                m_Combined.Append(&r.key, sizeof(Hash128));
            m_HashStale = false;
        }
        return m_Combined;
    }

private:
    void Sort()
    {
        if (!m_NeedsSort)
            return;
        std::stable_sort(m_Records.begin(), m_Records.end(), [](const T& a, const T& b) { return a.key < b.key; });
        T* end = std::unique(m_Records.begin(), m_Records.end(), [](const T& a, const T& b) { return a.key == b.key; });
        m_Records.resize_uninitialized((size_t)(end - m_Records.begin()));
        m_NeedsSort = false;
    }
    dynamic_array<T> m_Records;
    bool m_NeedsSort = false;
    Hash128 m_Combined;
    bool m_HashStale = true;
};

template<class T>
struct HashSetChanges
{
    HashSetChanges() : added(kMemTempAlloc), removed(kMemTempAlloc) {}
    dynamic_array<T> added;
    dynamic_array<T> removed;
    size_t Count() const { return added.size() + removed.size(); }
};

// Added: keys only in `wanted`; removed: records only in `current`. Empty when the combined hashes agree.
template<class T>
size_t DiffSortedHashSets(SortedHashSet<T>& current, SortedHashSet<T>& wanted, HashSetChanges<T>& out)
{
    if (current.GetCombinedHash() == wanted.GetCombinedHash())
        return 0;
    const dynamic_array<T>& a = current.Records();
    const dynamic_array<T>& b = wanted.Records();
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size())
    {
        if (j == b.size() || (i < a.size() && a[i].key < b[j].key))
            out.removed.push_back(a[i++]);
        else if (i == a.size() || b[j].key < a[i].key)
            out.added.push_back(b[j++]);
        else
            ++i, ++j;
    }
    return out.Count();
}

// A key-only record.
struct HashRecord
{
    Hash128 key;
};

Hash128 HashQuantizedVector3(const Vector3f& v);
Hash128 HashQuantizedMatrix(const Matrix4x4f& m);
Hash128 HashMaterialForGI(const Material* material);
// The zero hash: no environment to send.
Hash128 CalculateEnvironmentHash();
Hash128 CalculateLightGIHash(const Light& light);
// The same from the light's values (the matrix is the light data's local-to-world).
Hash128 CalculateLightGIHashFromValues(int32_t type, const Matrix4x4f& matrix, float range, float spotAngle, const ColorRGBAf& color,
                                       float intensity, float bounceIntensity, int32_t shadowType);
// Real-time GI worker threads for a processor count and a CPU usage in percent (at least 1).
int ComputeGIWorkerThreadCount(int processors, int usage);
// Appends the lights that take part in real-time GI (mode & mask == mode unless `all`).
int CollectGILights(dynamic_array<Light*>& out, int mask, bool all = false);

ColorRGBAf GetAmbientSkyColorForGI();
ColorRGBAf GetAmbientEquatorColorForGI();
ColorRGBAf GetAmbientGroundColorForGI();
ColorRGBAf GetAmbientFlatColorForGI();
// The direction towards the sun: the sun's transform applied to (0, 0, -1), or (0, 0, -1).
Vector3f GetSunDirectionForGI();
