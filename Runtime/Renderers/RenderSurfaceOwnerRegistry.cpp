/*
 * Maps surface addresses to the render textures that own them, using a hash table behind a
 * read-write lock. The free functions return early on a null surface or when no registry exists,
 * then lock and pass the call to the table. Creating and destroying the registry changes the
 * global pointer outside that lock, so both must run while no other thread uses it. Connecting
 * hands the functions to RenderTexture as a table of pointers.
 */
#include "Renderers/RenderSurfaceOwnerRegistry.h"
#include "Textures/RenderTexture.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Meshes/ReadWriteSpinWord.h"

#include <cstdint>

namespace
{
// Open addressing over a power-of-two bucket array; keys are surface addresses, which are never
// the empty (-1) or deleted (-2) markers.
class SurfaceOwnerTable
{
public:
    static constexpr uintptr_t kEmpty = ~uintptr_t(0);
    static constexpr uintptr_t kDeleted = ~uintptr_t(0) - 1;
    static constexpr size_t kMinimumBuckets = 32;

    SurfaceOwnerTable() { Allocate(kMinimumBuckets); }
    ~SurfaceOwnerTable() { QORVA_FREE(kMemSTL, m_Buckets); }

    RenderTexture* Find(uintptr_t key) const
    {
        const size_t at = Probe(key);
        return at != kNone ? m_Buckets[at].owner : nullptr;
    }

    // A known key just gets the new owner. For a new key the table may be rebuilt first: with 32
    // buckets the 16th live entry gives 16 * 2 >= 32 and moves to 64, while 64 buckets shrink to
    // 32 when the insertion makes 11, as 11 < 64 / 5. Deleted marks count towards the load too, so
    // 4 live and 11 deleted entries in 32 buckets cause a rebuild at the same size.
    void Insert(uintptr_t key, RenderTexture* owner)
    {
        const size_t at = Probe(key);
        if (at != kNone)
        {
            m_Buckets[at].owner = owner;
            return;
        }
        // Removals only mark buckets deleted: the insertion after them may shrink first.
        if (m_Live + 1 < m_Count / 5 && m_Count > kMinimumBuckets)
            Rehash(FittingCount(m_Live + 1));
        else if ((m_Live + 1) * 2 >= m_Count || (m_Live + m_Deleted + 1) * 2 >= m_Count)
            Rehash(FittingCount(m_Live + 1));
        PlaceNew(key, owner);
    }

    void Remove(uintptr_t key)
    {
        const size_t at = Probe(key);
        if (at == kNone)
            return;
        // Marked deleted and not empty, because Probe stops at an empty bucket and would miss keys
        // placed further along the same path.
        m_Buckets[at].key = kDeleted;
        m_Buckets[at].owner = nullptr;
        --m_Live;
        ++m_Deleted;
    }

    size_t GetBucketCount() const { return m_Count; }

private:
    struct Bucket
    {
        uintptr_t key;
        RenderTexture* owner;
    };
    static constexpr size_t kNone = ~size_t(0);

    // The mask acts as a modulo only because the bucket count is a power of two.
    size_t Home(uintptr_t key) const { return static_cast<size_t>(static_cast<uint64_t>(key) * 0x106689D45497FDB5ull) & (m_Count - 1); }

    // The smallest power of two, at least the minimum, at which `live` entries stay below half.
    static size_t FittingCount(size_t live)
    {
        // 15 entries fit in 32 buckets since 30 < 32; 16 entries need 64.
        size_t count = kMinimumBuckets;
        while (live * 2 >= count)
            count *= 2;
        return count;
    }

    // The growing step visits offsets 0, 1, 3, 6, 10 and so on from the home bucket; with a
    // power-of-two count, m_Count steps reach each bucket once. Deleted buckets are passed over.
    size_t Probe(uintptr_t key) const
    {
        size_t at = Home(key);
        for (size_t step = 1; step <= m_Count; ++step)
        {
            const uintptr_t k = m_Buckets[at].key;
            if (k == key)
                return at;
            if (k == kEmpty)
                return kNone;
            at = (at + step) & (m_Count - 1);
        }
        return kNone;
    }

    // Needs an absent key and a free bucket, since the loop has no other end. Insert ensures both
    // by probing first and keeping the table under half full.
    void PlaceNew(uintptr_t key, RenderTexture* owner)
    {
        size_t at = Home(key);
        for (size_t step = 1;; ++step)
        {
            const uintptr_t k = m_Buckets[at].key;
            if (k == kEmpty || k == kDeleted)
            {
                if (k == kDeleted)
                    --m_Deleted;
                m_Buckets[at] = Bucket{key, owner};
                ++m_Live;
                return;
            }
            at = (at + step) & (m_Count - 1);
        }
    }

    // Overwrites m_Buckets without freeing it and zeroes the counts, so Rehash saves the old array
    // beforehand.
    void Allocate(size_t count)
    {
        m_Buckets = static_cast<Bucket*>(QORVA_MALLOC(kMemSTL, count * sizeof(Bucket)));
        for (size_t i = 0; i < count; ++i)
            m_Buckets[i] = Bucket{kEmpty, nullptr};
        m_Count = count;
        m_Live = 0;
        m_Deleted = 0;
    }

    void Rehash(size_t count)
    {
        Bucket* old = m_Buckets;
        const size_t oldCount = m_Count;
        Allocate(count);
        // Home positions depend on the bucket count, so live entries are placed anew. PlaceNew
        // counts them again, and deleted marks are left behind.
        for (size_t i = 0; i < oldCount; ++i)
            if (old[i].key != kEmpty && old[i].key != kDeleted)
                PlaceNew(old[i].key, old[i].owner);
        QORVA_FREE(kMemSTL, old);
    }

    Bucket* m_Buckets = nullptr;
    size_t m_Count = 0;
    size_t m_Live = 0;
    size_t m_Deleted = 0;
};

struct SurfaceOwnerRegistry
{
    ReadWriteSpinWord lock;
    SurfaceOwnerTable table;
};

SurfaceOwnerRegistry* gSurfaceOwners = nullptr;
}  // namespace

void CreateRenderSurfaceOwnerRegistry()
{
    if (gSurfaceOwners == nullptr)
        gSurfaceOwners = QORVA_NEW(SurfaceOwnerRegistry, kMemRenderer)();
}

void DestroyRenderSurfaceOwnerRegistry()
{
    QORVA_DELETE(gSurfaceOwners, kMemRenderer);
    // With the pointer null, later calls to the registry functions return early.
    gSurfaceOwners = nullptr;
}

void RegisterRenderSurfaceOwner(RenderSurfaceBase* surface, RenderTexture* owner)
{
    if (surface == nullptr || gSurfaceOwners == nullptr)
        return;
    gSurfaceOwners->lock.LockWrite();
    gSurfaceOwners->table.Insert(reinterpret_cast<uintptr_t>(surface), owner);
    gSurfaceOwners->lock.UnlockWrite();
}

void UnregisterRenderSurfaceOwner(RenderSurfaceBase* surface)
{
    if (surface == nullptr || gSurfaceOwners == nullptr)
        return;
    gSurfaceOwners->lock.LockWrite();
    gSurfaceOwners->table.Remove(reinterpret_cast<uintptr_t>(surface));
    gSurfaceOwners->lock.UnlockWrite();
}

RenderTexture* FindRenderSurfaceOwner(RenderSurfaceBase* surface)
{
    if (surface == nullptr || gSurfaceOwners == nullptr)
        return nullptr;
    gSurfaceOwners->lock.LockRead();
    RenderTexture* owner = gSurfaceOwners->table.Find(reinterpret_cast<uintptr_t>(surface));
    gSurfaceOwners->lock.UnlockRead();
    // The lock covers the lookup alone and takes no reference, so the caller must ensure the
    // texture outlives its use of the pointer.
    return owner;
}

size_t GetRenderSurfaceOwnerBucketCount()
{
    if (gSurfaceOwners == nullptr)
        return 0;
    gSurfaceOwners->lock.LockRead();
    const size_t count = gSurfaceOwners->table.GetBucketCount();
    gSurfaceOwners->lock.UnlockRead();
    return count;
}

void ConnectRenderSurfaceOwnerRegistry()
{
    // Static because its address is handed over and has to stay valid after this function returns.
    static const RenderSurfaceOwnerTable kTable = {RegisterRenderSurfaceOwner, UnregisterRenderSurfaceOwner, FindRenderSurfaceOwner};
    SetRenderSurfaceOwnerTable(&kTable);
}

void DisconnectRenderSurfaceOwnerRegistry() { SetRenderSurfaceOwnerTable(nullptr); }
