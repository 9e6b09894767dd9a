/*
 * Manages the lifetime of a reference-counted material block and applies shader passes through the
 * recordings cached in it. SetPass merges the block's keywords into the context and calls
 * ApplyPass, which looks up the pass's entry, then the keyword set within it, and either replays
 * that recording or applies the pass and tries to record it. Blocks whose last reference goes away
 * off the main thread wait in a mutex-guarded list until ProcessPendingMaterialCleanup deletes
 * them. The recordings belong to the cache slots, so clearing the cache or destroying the block
 * releases them.
 */
#include "Shaders/Materials/SharedMaterialData.h"

#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/Thread.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/Threaded/GfxDisplayList.h"
#include "Shaders/Tinctor/Shader.h"
#include "Shaders/Tinctor/ShaderPass.h"

#include <algorithm>
#include <cstring>

namespace
{
// Blocks released last off the main thread. Rare (a job must outlive every other holder), so one
// lock around a list is enough.
Mutex& PendingCleanupMutex()
{
    static Mutex mutex;
    return mutex;
}
std::vector<SharedMaterialData*>& PendingCleanup()
{
    static std::vector<SharedMaterialData*> blocks;
    return blocks;
}
}

SharedMaterialData::SharedMaterialData()
    : refCount(1), shader(nullptr), properties(kMemMaterial), shadowCasterHash(0), stateKeyHash(0), flags(0),
      ownerInstanceID(0), stateCachePasses(kMemDynamicArray), stateCacheEntries(kMemDynamicArray)
{
}

// The cache starts empty because each slot owns one reference to its recording. Copied slots would
// release the same reference twice.
SharedMaterialData::SharedMaterialData(const SharedMaterialData& other)
    : refCount(1), shader(other.shader), properties(kMemMaterial, other.properties), keywords(other.keywords),
      shadowCasterHash(other.shadowCasterHash), stateKeyHash(other.stateKeyHash),
      flags(other.flags & (kPropertiesBuilt | kHashesDirty)), ownerInstanceID(other.ownerInstanceID),
      overrideTags(other.overrideTags), stateCachePasses(kMemDynamicArray), stateCacheEntries(kMemDynamicArray)
{
}

// The slots hold raw pointers and have no destructor of their own, so the recordings must be
// released here.
SharedMaterialData::~SharedMaterialData() { ClearStateCache(); }

SharedMaterialData* SharedMaterialData::Create() { return QORVA_NEW_ALIGNED(SharedMaterialData, kMemMaterial, 16)(); }

SharedMaterialData* SharedMaterialData::CreateCopy(const SharedMaterialData& other)
{
    return QORVA_NEW_ALIGNED(SharedMaterialData, kMemMaterial, 16)(other);
}

void SharedMaterialData::Release() const
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes the other holders' earlier accesses happen before the
    // deletion.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    SharedMaterialData* self = const_cast<SharedMaterialData*>(this);
    if (Thread::CurrentThreadIsMainThread())
    {
        QORVA_DELETE(self, kMemMaterial);
        return;
    }
    Mutex::AutoLock lock(PendingCleanupMutex());
    PendingCleanup().push_back(self);
}

int ProcessPendingMaterialCleanup()
{
    // The swap keeps the lock short: the destructors run after it is dropped, and a block released
    // meanwhile goes into the now empty list for the next call.
    std::vector<SharedMaterialData*> blocks;
    {
        Mutex::AutoLock lock(PendingCleanupMutex());
        blocks.swap(PendingCleanup());
    }
    for (SharedMaterialData* block : blocks)
        QORVA_DELETE(block, kMemMaterial);
    return static_cast<int>(blocks.size());
}

int GetPendingMaterialCleanupCount()
{
    Mutex::AutoLock lock(PendingCleanupMutex());
    return static_cast<int>(PendingCleanup().size());
}

int SharedMaterialData::GetOverrideTag(int nameId) const
{
    // lower_bound gives the first entry whose name id is not less than the one sought, so the id
    // must still be compared. With ids 3 and 9 stored, a search for 5 stops at 9 and yields -1.
    auto it = std::lower_bound(overrideTags.begin(), overrideTags.end(), nameId,
                               [](const std::pair<int32_t, int32_t>& e, int id) { return e.first < id; });
    return it != overrideTags.end() && it->first == nameId ? it->second : -1;
}

void SharedMaterialData::SetOverrideTag(int nameId, int valueId)
{
    // The same position serves all three outcomes: replace, erase, or insert where the order stays
    // sorted. Removing a name that has no override does nothing.
    auto it = std::lower_bound(overrideTags.begin(), overrideTags.end(), nameId,
                               [](const std::pair<int32_t, int32_t>& e, int id) { return e.first < id; });
    const bool present = it != overrideTags.end() && it->first == nameId;
    if (valueId >= 0)
    {
        if (present)
            it->second = valueId;
        else
            overrideTags.insert(it, std::make_pair(nameId, valueId));
    }
    else if (present)
        overrideTags.erase(it);
}

// ---- State cache ----

namespace
{
// Drops the slot's reference and its program record but leaves the keywords, which Insert
// overwrites and Reset clears.
void ReleaseSlot(PassStateCacheSlot& slot)
{
    if (slot.recording)
    {
        slot.recording->Release();
        slot.recording = nullptr;
    }
    slot.programs = PassProgramRecord();
}
}  // namespace

PassStateCacheSlot* PassStateCacheEntry::Find(const ShaderKeywordSet& set)
{
    for (int position = 0; position < kSlotCount; ++position)
    {
        const uint8_t byte = useOrder[position];
        // Filled slots come first in useOrder, so the first unfilled byte ends the search.
        if ((byte & kFilled) == 0)
            break;
        PassStateCacheSlot& slot = slots[byte & kSlotMask];
        if (slot.keywords.bits[0] == set.bits[0] && slot.keywords.bits[1] == set.bits[1])
        {
            // Moves the hit to the front and keeps the others in order. With {0x83, 0x82, 0x81,
            // 0x80}, a hit on slot 1 at position 2 gives {0x81, 0x83, 0x82, 0x80}.
            for (int i = position; i > 0; --i)
                useOrder[i] = useOrder[i - 1];
            useOrder[0] = byte;
            return &slot;
        }
    }
    return nullptr;
}

void PassStateCacheEntry::Insert(const PassStateCacheSlot& contents)
{
    // The last byte names an unfilled slot while there is one, otherwise the least recently used.
    // From {3, 2, 1, 0} the first insert takes slot 0 and leaves {0x80, 3, 2, 1}; after four
    // inserts slot 0 is last again and the fifth evicts it.
    const uint8_t slotNumber = useOrder[kSlotCount - 1] & kSlotMask;
    PassStateCacheSlot& slot = slots[slotNumber];
    ReleaseSlot(slot);
    slot = contents;
    for (int i = kSlotCount - 1; i > 0; --i)
        useOrder[i] = useOrder[i - 1];
    useOrder[0] = static_cast<uint8_t>(slotNumber | kFilled);
}

void PassStateCacheEntry::Reset()
{
    for (PassStateCacheSlot& slot : slots)
    {
        ReleaseSlot(slot);
        slot.keywords = ShaderKeywordSet();
    }
    // Restores the initial order 3, 2, 1, 0 with no filled bits, so the next insert starts at slot
    // 0.
    for (int i = 0; i < kSlotCount; ++i)
        useOrder[i] = static_cast<uint8_t>(kSlotCount - 1 - i);
}

// The two arrays run in parallel: index i in one belongs to index i in the other. The returned
// pointer lasts only until another entry is added or the cache is cleared, since growth may move
// the array.
PassStateCacheEntry* SharedMaterialData::FindOrAddStateCacheEntry(Tinctor::Pass* pass) const
{
    for (size_t i = 0, n = stateCachePasses.size(); i < n; ++i)
        if (stateCachePasses[i] == pass)
            return &stateCacheEntries[i];
    stateCachePasses.push_back(pass);
    return &stateCacheEntries.push_back(PassStateCacheEntry());
}

void SharedMaterialData::ClearStateCache() const
{
    // The recordings must be released before the arrays shrink, as resizing would only forget the
    // pointers.
    for (PassStateCacheEntry& entry : stateCacheEntries)
        entry.Reset();
    stateCachePasses.resize_uninitialized(0);
    stateCacheEntries.resize_uninitialized(0);
}

// ---- Pass application ----

const ChannelAssigns* SharedMaterialData::SetPass(ShaderPassContext& context, Shader* shaderToUse, Tinctor::Pass* pass,
                                                  int passIndex, bool useCache, GrabPassCache* grabCache,
                                                  PassProgramRecord* outRecord) const
{
    // Keywords are only added, so the whole set is saved and put back; clearing the block's bits
    // afterwards would also remove those the caller had already enabled.
    const ShaderKeywordSet saved = context.keywords;
    context.keywords.bits[0] |= keywords.bits[0];
    context.keywords.bits[1] |= keywords.bits[1];
    const ChannelAssigns* result = ApplyPass(context, shaderToUse, pass, passIndex, useCache, grabCache, outRecord);
    context.keywords = saved;
    return result;
}

const ChannelAssigns* SharedMaterialData::ApplyPass(ShaderPassContext& context, Shader* shader, Tinctor::Pass* pass, int,
                                                    bool useCache, GrabPassCache* grabCache, PassProgramRecord* outRecord) const
{
    GfxDevice* device = GetGfxDevice();
    // The cache is modified even on a hit, through the use order, and has no lock. It is therefore
    // bypassed while rendering is spread over jobs.
    const bool cached = useCache && context.jobifiedRendering == 0 && device != nullptr;
    PassStateCacheEntry* entry = nullptr;
    bool recording = false;
    if (cached)
    {
        entry = FindOrAddStateCacheEntry(pass);
        if (PassStateCacheSlot* slot = entry->Find(context.keywords))
        {
            // The replay takes global values from the context's current sheet, while the
            // material's own values stay as recorded. This is why a property change has to empty
            // the cache.
            slot->recording->Call(&context.properties);
            if (outRecord)
                *outRecord = slot->programs;
            GpuProgramVariant* vertex = slot->programs.variants[kShaderVertex];
            return vertex ? &vertex->channelAssigns : nullptr;
        }
        // Passes excluded here, or a device that declines to record, still leave an entry without
        // a filled slot, so every later application takes the full path.
        if (pass->kind != Tinctor::kPassGrab && !pass->stateUsesUndeclaredProperties)
            recording = device->BeginDisplayListRecording();
    }
    PassProgramRecord record;
    // When recording is on, this call has to run between the begin and the end, because its device
    // commands are what the recording captures.
    const ChannelAssigns* assigns = pass->ApplyPass(stateKeyHash, &properties, context, record.variants, grabCache,
                                                         shader ? shader->GetInstanceID() : 0);
    if (outRecord)
        *outRecord = record;
    if (recording)
    {
        GfxRecordedCommands* commands = nullptr;
        // If no recording comes out, nothing is inserted; the pass has still been applied and its
        // assignments are returned as usual.
        if (device->EndDisplayListRecording(&commands, &context.properties) && commands)
        {
            PassStateCacheSlot contents;
            // The reference passes to the slot without an AddRef, and ReleaseSlot later gives it
            // up.
            contents.recording = commands;
            // Under SetPass this set already includes the block's own keywords, matching what Find
            // compares on the next application.
            contents.keywords = context.keywords;
            contents.programs = record;
            // The entry pointer stays valid: nothing added entries to this block meanwhile.
            entry->Insert(contents);
        }
    }
    return assigns;
}
