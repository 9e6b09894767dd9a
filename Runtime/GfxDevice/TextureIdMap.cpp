/*
 * Stores the map in one shared bucket array, gMap, which updates, removals and lookups all search
 * through FindPosition. The live and deleted counts decide when Rehash replaces the array, and
 * that keeps some buckets empty so that searches end. The first update creates the table by
 * itself; before that, lookups return 0 and removals do nothing. No function here takes a lock, so
 * callers have to keep their calls from overlapping.
 */
#include "GfxDevice/TextureIdMap.h"

#include "Foundation/Memory/MemoryManager.h"

#include <cstring>

namespace
{
const uint32_t kEmptyKey = 0xffffffffu;    // -1
const uint32_t kDeletedKey = 0xfffffffeu;  // -2
const uint32_t kMinBuckets = 32;

struct Bucket
{
    uint32_t key;
    uint32_t padding;
    intptr_t value;
};
static_assert(sizeof(Bucket) == 16, "buckets are 16 bytes");

struct Map
{
    Bucket* buckets = nullptr;
    uint32_t bucketCount = 0;
    uint32_t used = 0;     // live entries
    uint32_t deleted = 0;  // tombstones
};

Map gMap;

Bucket* AllocateBuckets(uint32_t count)
{
    Bucket* buckets = static_cast<Bucket*>(QORVA_MALLOC(kMemGfxDevice, sizeof(Bucket) * count));
    // Zeroed memory would not do: 0 is an ordinary key, so each bucket has to be marked empty
    // explicitly.
    for (uint32_t i = 0; i < count; ++i)
        buckets[i] = Bucket{kEmptyKey, 0, 0};
    return buckets;
}

// The bucket holding key, or the first free bucket on its probe path (deleted ones first).
Bucket* FindPosition(const Map& map, uint32_t key, bool& found)
{
    const uint32_t mask = map.bucketCount - 1;
    uint32_t index = JenkinsHash32(key) & mask;
    Bucket* firstDeleted = nullptr;
    // The growing steps reach every bucket of a power-of-two table: from 30 of 32 the path runs
    // 30, 31, 1, 4. The loop ends only at the key or at an empty bucket, so at least one bucket
    // must stay empty.
    for (uint32_t step = 1;; ++step)
    {
        Bucket* bucket = &map.buckets[index];
        if (bucket->key == key)
        {
            found = true;
            return bucket;
        }
        if (bucket->key == kEmptyKey)
        {
            found = false;
            return firstDeleted ? firstDeleted : bucket;
        }
        if (bucket->key == kDeletedKey && firstDeleted == nullptr)
            firstDeleted = bucket;
        index = (index + step) & mask;
    }
}

void Rehash(uint32_t newCount)
{
    Map rebuilt;
    rebuilt.bucketCount = newCount;
    rebuilt.buckets = AllocateBuckets(newCount);
    for (uint32_t i = 0; i < gMap.bucketCount; ++i)
    {
        const Bucket& bucket = gMap.buckets[i];
        if (bucket.key == kEmptyKey || bucket.key == kDeletedKey)
            continue;
        // Keys are unique and the new array has no tombstones, so the search yields an empty
        // bucket.
        bool found;
        *FindPosition(rebuilt, bucket.key, found) = bucket;
        ++rebuilt.used;
    }
    QORVA_FREE(kMemGfxDevice, gMap.buckets);
    gMap = rebuilt;
}
}  // namespace

uint32_t JenkinsHash32(uint32_t a)
{
    a = (a + 0x7ed55d16u) + (a << 12);
    a = (a ^ 0xc761c23cu) ^ (a >> 19);
    a = (a + 0x165667b1u) + (a << 5);
    a = (a + 0xd3a2646cu) ^ (a << 9);
    a = (a + 0xfd7046c5u) + (a << 3);
    // The last shift folds the high half into the low bits, which pick the bucket.
    a = (a ^ 0xb55a4f09u) ^ (a >> 16);
    return a;
}

void TextureIdMap::Initialize()
{
    if (gMap.buckets)
        return;
    gMap.bucketCount = kMinBuckets;
    gMap.buckets = AllocateBuckets(kMinBuckets);
    gMap.used = 0;
    gMap.deleted = 0;
}

void TextureIdMap::Destroy()
{
    if (gMap.buckets)
        QORVA_FREE(kMemGfxDevice, gMap.buckets);
    gMap = Map();
}

bool TextureIdMap::IsInitialized()
{
    return gMap.buckets != nullptr;
}

// With 32 buckets, the 17th live entry doubles the table, since 17 * 2 > 32.
void TextureIdMap::UpdateTexture(TextureID texture, intptr_t nativeTexture)
{
    if (texture == kEmptyKey || texture == kDeletedKey)
        return;
    if (gMap.buckets == nullptr)
        Initialize();
    bool found;
    Bucket* bucket = FindPosition(gMap, texture, found);
    if (found)
    {
        bucket->value = nativeTexture;
        return;
    }
    // Grow (doubling) when the live entries would pass half the buckets; a table clogged with
    // tombstones is rebuilt at its size.
    if ((gMap.used + 1) * 2 > gMap.bucketCount)
        Rehash(gMap.bucketCount * 2);
    else if ((gMap.used + gMap.deleted + 1) * 4 > gMap.bucketCount * 3)
        Rehash(gMap.bucketCount);
    // A rehash frees the array that the first result points into, so the position is looked up
    // again.
    bucket = FindPosition(gMap, texture, found);
    if (bucket->key == kDeletedKey)
        --gMap.deleted;
    *bucket = Bucket{texture, 0, nativeTexture};
    ++gMap.used;
}

void TextureIdMap::RemoveTexture(TextureID texture)
{
    if (gMap.buckets == nullptr || texture == kEmptyKey || texture == kDeletedKey)
        return;
    bool found;
    Bucket* bucket = FindPosition(gMap, texture, found);
    if (!found)
        return;
    // Marking the bucket empty instead would cut the probe path to keys stored beyond it.
    bucket->key = kDeletedKey;
    bucket->value = 0;
    --gMap.used;
    ++gMap.deleted;
    // Shrink (halving) when few live entries are left among the deleted ones.
    if (gMap.bucketCount > kMinBuckets && gMap.used * 8 < gMap.bucketCount)
        Rehash(gMap.bucketCount / 2);
}

intptr_t TextureIdMap::QueryTexture(TextureID texture)
{
    // Without a table bucketCount is 0 and the probe mask would be all ones, so no search may
    // start.
    if (gMap.buckets == nullptr || texture == kEmptyKey || texture == kDeletedKey)
        return 0;
    bool found;
    Bucket* bucket = FindPosition(gMap, texture, found);
    return found ? bucket->value : 0;
}

int TextureIdMap::GetCount()
{
    return static_cast<int>(gMap.used);
}

int TextureIdMap::GetBucketCount()
{
    return static_cast<int>(gMap.bucketCount);
}
