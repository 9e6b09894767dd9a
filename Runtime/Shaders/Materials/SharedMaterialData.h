#pragma once

// The part of a material that render jobs read: the live property sheet, the keyword set, the tag
// overrides, the two grouping hashes and the per-pass cache of recorded pass applications. The
// block is reference-counted (the count is its only atomic field); a material whose block anybody
// else holds copies it before writing (copy-on-write), so a holder always reads a block that no
// other thread changes, apart from the state cache that pass application fills in place when
// rendering is not spread over jobs.

#include "Foundation/Containers/DynamicArray.h"
#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/ShaderKeywords.h"
#include "GfxDevice/ShaderPropertySheet.h"

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

class GfxDisplayList;
class Shader;
struct GrabPassCache;
namespace Tinctor
{
class Pass;
}

// A recorded pass application: the device's display list (reference-counted, replayed with the
// values of a global sheet).
typedef GfxDisplayList GfxRecordedCommands;

// What a pass application selected: one variant per stage (index 0 unused, 1 the vertex stage).
struct PassProgramRecord
{
    GpuProgramVariant* variants[kShaderTypeCount] = {};
};

struct PassStateCacheSlot
{
    GfxRecordedCommands* recording = nullptr;
    ShaderKeywordSet keywords;
    PassProgramRecord programs;
};

// The four most recently recorded keyword sets of one pass. useOrder[0] is the most recently used
// slot; bit 7 of a byte says the slot it names is filled.
struct PassStateCacheEntry
{
    enum { kSlotCount = 4, kFilled = 0x80, kSlotMask = 0x7F };
    PassStateCacheSlot slots[kSlotCount];
    uint8_t useOrder[kSlotCount] = {3, 2, 1, 0};

    // The slot recorded with these keywords (made the most recently used), or null.
    PassStateCacheSlot* Find(const ShaderKeywordSet& keywords);
    // Takes over the contents' recording reference; evicts the least recently used slot when full.
    void Insert(const PassStateCacheSlot& contents);
    void Reset();
};

class SharedMaterialData
{
public:
    enum
    {
        kPropertiesBuilt = 1 << 0,
        kHashesDirty = 1 << 1
    };

    SharedMaterialData();
    // A copy: count 1, the same sheet, keywords, hashes, flags, owner and overrides; no cache.
    explicit SharedMaterialData(const SharedMaterialData& other);
    SharedMaterialData& operator=(const SharedMaterialData&) = delete;
    virtual ~SharedMaterialData();

    static SharedMaterialData* Create();
    static SharedMaterialData* CreateCopy(const SharedMaterialData& other);
    void AddRef() const { refCount.fetch_add(1, std::memory_order_relaxed); }
    // The holder whose release reaches 0 destroys and frees the block; off the main thread (a render
    // job that held the block longest) the block is queued instead and destroyed on the main thread
    // at the end of the frame (ProcessPendingMaterialCleanup), with its recorded pass applications.
    void Release() const;
    int GetRefCount() const { return refCount.load(std::memory_order_relaxed); }

    bool IsBuilt() const { return (flags & kPropertiesBuilt) != 0; }
    bool HashesDirty() const { return (flags & kHashesDirty) != 0; }

    // Tag overrides, sorted by name id; -1 when the name has none.
    int GetOverrideTag(int nameId) const;
    // A value id of 0 or more sets (replaces) the override, a negative one removes it.
    void SetOverrideTag(int nameId, int valueId);

    // Pass application with this block (any thread that holds it): merges the block's keywords
    // into the context for the duration.
    const ChannelAssigns* SetPass(ShaderPassContext& context, Shader* shader, Tinctor::Pass* pass, int passIndex,
                                  bool useCache, GrabPassCache* grabCache = nullptr,
                                  PassProgramRecord* outRecord = nullptr) const;
    // The pass applied with the context as it is, through the state cache when it may be used.
    const ChannelAssigns* ApplyPass(ShaderPassContext& context, Shader* shader, Tinctor::Pass* pass, int passIndex,
                                    bool useCache, GrabPassCache* grabCache = nullptr,
                                    PassProgramRecord* outRecord = nullptr) const;
    PassStateCacheEntry* FindOrAddStateCacheEntry(Tinctor::Pass* pass) const;
    // Releases every cached recording; the arrays keep their memory.
    void ClearStateCache() const;
    int GetStateCacheEntryCount() const { return static_cast<int>(stateCachePasses.size()); }

    mutable std::atomic<int32_t> refCount;
    Shader* shader;
    ShaderPropertySheet properties;
    ShaderKeywordSet keywords;
    uint32_t shadowCasterHash;
    uint32_t stateKeyHash;
    uint32_t flags;
    int32_t ownerInstanceID;
    std::vector<std::pair<int32_t, int32_t> > overrideTags;
    // The state cache is filled in place, also in a block others hold (see above).
    mutable dynamic_array<Tinctor::Pass*> stateCachePasses;
    mutable dynamic_array<PassStateCacheEntry> stateCacheEntries;
};

// Destroys the blocks whose last holder released them off the main thread; main thread, once a
// frame (and at shut-down). Returns how many it destroyed.
int ProcessPendingMaterialCleanup();
// Blocks waiting for it (tests and diagnostics).
int GetPendingMaterialCleanupCount();
