/*
 * Packs one transform tree into a single allocation and edits it by relinking slot numbers instead
 * of moving data. A new block starts with its slots on the free chain; copying a subtree takes
 * slots from that chain, InsertChainAfter and UnlinkChain splice runs into or out of the used
 * chain, and ReleaseChain gives them back. These steps are separate, so a caller must also set
 * parent slots and adjust subtree sizes before the tree is walked. Marking, dispatch and the
 * matrix pass count subtreeSizes steps along nextSlots, and the last two rely on a father coming
 * before its children.
 */
#include "Objects/Transform/TransformHierarchy.h"

#include <cmath>
#include <cstring>
#include <iterator>  // used by DynamicArray.h

#include "Foundation/Memory/MemoryManager.h"
#include "Math/Rotations.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/Transform/Transform.h"

namespace
{
// The mask works for powers of two only. AlignUp(88, 16) takes 103 and clears the low four bits,
// giving 96.
size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

template<class T>
T* Carve(char* base, size_t& offset, size_t count, size_t alignment)
{
    // Aligning the offset instead of the address is enough, because the block itself starts on 16
    // bytes and no array asks for more.
    offset = AlignUp(offset, alignment);
    T* result = reinterpret_cast<T*>(base + offset);
    offset += count * sizeof(T);
    return result;
}

// Lays out the header and arrays; with base null only the size is computed.
size_t Layout(TransformHierarchy* h, char* base, uint32_t capacity)
{
    // Sizing and placing share this code, so the two cannot disagree. With 8-byte pointers the
    // header takes 88 bytes; for a capacity of 1 localTRS starts at 96, transforms at 160, and the
    // block ends at 184.
    size_t offset = sizeof(TransformHierarchy);
    char* b = base ? base : reinterpret_cast<char*>(16);  // any aligned address works for sizing
    TransformHierarchy scratch;
    TransformHierarchy& t = h ? *h : scratch;
    t.localTRS = Carve<TransformTRS>(b, offset, capacity, 16);
    t.parentSlots = Carve<int32_t>(b, offset, capacity, 4);
    t.subtreeSizes = Carve<uint32_t>(b, offset, capacity, 4);
    t.changeInterestBits = Carve<uint32_t>(b, offset, (capacity + 31) / 32, 4);
    t.transforms = Carve<Transform*>(b, offset, capacity, 8);
    t.pendingChanges = Carve<uint8_t>(b, offset, capacity, 1);
    t.hasChanged = Carve<uint8_t>(b, offset, capacity, 1);
    t.transformTypes = Carve<int32_t>(b, offset, capacity, 4);
    t.nextSlots = Carve<int32_t>(b, offset, capacity, 4);
    t.previousSlots = Carve<int32_t>(b, offset, capacity, 4);
    return offset;
}

bool SignNegative(float f) { return std::signbit(f); }
}  // namespace

size_t GetTransformHierarchySize(uint32_t capacity) { return Layout(NULL, NULL, capacity); }

TransformHierarchy* AllocateTransformHierarchy(uint32_t capacity, bool mayFail)
{
    size_t size = Layout(NULL, NULL, capacity);
    char* block = static_cast<char*>(malloc_internal(size, 16, kMemDefault, mayFail ? kAllocateOptionsCanFail : kAllocateOptionsNone, __FILE__, __LINE__));
    if (block == NULL)
        return NULL;
    TransformHierarchy* h = reinterpret_cast<TransformHierarchy*>(block);
    Layout(h, block, capacity);
    h->capacity = capacity;
    memset(h->changeInterestBits, 0, ((capacity + 31) / 32) * sizeof(uint32_t));
    // Chains the slots as free in ascending order. Apart from these links and the interest bits
    // the arrays stay unset, so a slot must be filled before it is read.
    for (uint32_t i = 0; i < capacity; ++i)
    {
        h->previousSlots[i] = (int32_t)i - 1;
        h->nextSlots[i] = (int32_t)i + 1;
    }
    if (capacity > 0)
        h->nextSlots[capacity - 1] = -1;
    h->firstFreeSlot = capacity > 0 ? 0 : -1;
    return h;
}

void FreeTransformHierarchy(TransformHierarchy* hierarchy)
{
    // The arrays lie inside the same block as the header, so one free releases them too.
    if (hierarchy)
        QORVA_FREE(kMemDefault, hierarchy);
}

// Takes slots 0 to last off the free chain. This holds only while that chain still starts at 0 in
// ascending order, as after allocation: with a capacity of 8 and last 2, the free chain then
// begins at 3.
void TakeLeadingSlots(TransformHierarchy& h, uint32_t last)
{
    int32_t next = h.nextSlots[last];
    h.nextSlots[last] = -1;
    h.firstFreeSlot = next;
    if (next >= 0)
        h.previousSlots[next] = -1;
}

// Copies what belongs to the transform itself. Parent and chain links are left out because slot
// numbers differ between hierarchies, and pending changes start empty in the new place.
void CopySlot(const TransformHierarchy& s, uint32_t ss, TransformHierarchy& d, uint32_t ds)
{
    d.localTRS[ds] = s.localTRS[ss];
    d.transformTypes[ds] = s.transformTypes[ss];
    d.subtreeSizes[ds] = s.subtreeSizes[ss];
    d.hasChanged[ds] = s.hasChanged[ss];
    d.transforms[ds] = s.transforms[ss];
    SetInterestBit(d, ds, GetInterestBit(s, ss));
    d.pendingChanges[ds] = 0;
}

// The run first to last must already be linked inside and belong to no other chain; only its two
// ends are joined here.
void InsertChainAfter(TransformHierarchy& h, uint32_t after, uint32_t first, uint32_t last)
{
    int32_t next = h.nextSlots[after];
    h.nextSlots[after] = (int32_t)first;
    h.previousSlots[first] = (int32_t)after;
    h.nextSlots[last] = next;
    if (next >= 0)
        h.previousSlots[next] = (int32_t)last;
}

void UnlinkChain(TransformHierarchy& h, uint32_t first, uint32_t last)
{
    // Both outer neighbours are read before the ends are cut, since the ends hold the only links
    // to them used here.
    int32_t previous = h.previousSlots[first];
    int32_t next = h.nextSlots[last];
    if (previous >= 0)
        h.nextSlots[previous] = next;
    if (next >= 0)
        h.previousSlots[next] = previous;
    h.previousSlots[first] = -1;
    h.nextSlots[last] = -1;
}

// Puts the run at the front of the free chain. Its old neighbours are not patched, so a run in use
// has to go through UnlinkChain first.
void ReleaseChain(TransformHierarchy& h, uint32_t first, uint32_t last)
{
    h.previousSlots[first] = -1;
    h.nextSlots[last] = h.firstFreeSlot;
    if (h.firstFreeSlot >= 0)
        h.previousSlots[h.firstFreeSlot] = (int32_t)last;
    h.firstFreeSlot = (int32_t)first;
}

void AdjustSubtreeSizes(TransformHierarchy& h, uint32_t slot, int32_t delta)
{
    // The slot itself is adjusted as well as its ancestors. A negative delta works through
    // unsigned wraparound: 5 plus -2 gives 3.
    for (int32_t s = (int32_t)slot; s >= 0; s = h.parentSlots[s])
        h.subtreeSizes[s] += delta;
}

uint32_t LastSlotOfSubtree(const TransformHierarchy& h, uint32_t slot)
{
    // A subtree is one unbroken run of the pre-order chain, so size - 1 steps reach its end; a
    // leaf returns itself.
    uint32_t s = slot;
    for (uint32_t i = 1; i < h.subtreeSizes[slot]; ++i)
        s = (uint32_t)h.nextSlots[s];
    return s;
}

void CopySubtreeToFreeSlots(const TransformHierarchy& source, uint32_t sourceSlot, TransformHierarchy& destination,
                            uint32_t& first, uint32_t& last)
{
    // The destination needs at least this many free slots; the loop does not check.
    uint32_t count = source.subtreeSizes[sourceSlot];
    uint32_t s = sourceSlot;
    int32_t d = destination.firstFreeSlot;
    first = (uint32_t)d;
    for (uint32_t i = 0; i < count; ++i)
    {
        CopySlot(source, s, destination, (uint32_t)d);
        last = (uint32_t)d;
        s = (uint32_t)source.nextSlots[s];
        d = destination.nextSlots[d];
    }
    // The taken slots keep the links they had on the free chain, which now give the copied order.
    // Only the cut behind the last one has to be made.
    destination.nextSlots[last] = -1;
    destination.firstFreeSlot = d;
    if (d >= 0)
        destination.previousSlots[d] = -1;
}

void CopySubtreeToLeadingSlots(const TransformHierarchy& source, uint32_t sourceSlot, TransformHierarchy& destination)
{
    uint32_t count = source.subtreeSizes[sourceSlot];
    uint32_t s = sourceSlot;
    for (uint32_t i = 0; i < count; ++i)
    {
        // The nth slot in pre-order lands at index n, which puts the subtree's top at slot 0,
        // where the code for roots expects it. The destination must be freshly allocated.
        CopySlot(source, s, destination, i);
        s = (uint32_t)source.nextSlots[s];
    }
    TakeLeadingSlots(destination, count - 1);
}

int ComputeTransformType(const Vector3f& s)
{
    // The sign bit is counted, so -0.0 is negative too. Scale (-1, 1, 1) gives 6, while (-1, -1,
    // 1) has an even count and falls through to 2 because its components differ.
    int negatives = (int)SignNegative(s.x) + (int)SignNegative(s.y) + (int)SignNegative(s.z);
    const float kEpsilon = 1e-4f;
    if (negatives & 1)
        return (int)kOddNegativeScaleTransform | (int)kNonUniformScaleTransform;
    if (std::fabs(s.x - s.y) > kEpsilon || std::fabs(s.y - s.z) > kEpsilon || std::fabs(s.z - s.x) > kEpsilon)
        return kNonUniformScaleTransform;
    if (std::fabs(s.x - 1.0f) > kEpsilon && std::fabs(s.y - 1.0f) > kEpsilon && std::fabs(s.z - 1.0f) > kEpsilon)
        return kUniformScaleTransform;
    return kNoScaleTransform;
}

// Stores the rotation as given, without normalizing, and neither marks the slot changed nor sends
// a message.
void SetSlotLocalTRS(TransformAccess a, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    TransformTRS& trs = a.hierarchy->localTRS[a.index];
    trs.SetPosition(position);
    trs.rotation = rotation;
    trs.SetScale(scale);
    a.hierarchy->transformTypes[a.index] = ComputeTransformType(scale);
}

void UpdateSlotTransformType(TransformAccess a)
{
    a.hierarchy->transformTypes[a.index] = ComputeTransformType(a.hierarchy->localTRS[a.index].GetScale());
}

int CombinedTransformType(const TransformHierarchy& h, uint32_t slot)
{
    int type = h.transformTypes[slot];
    for (int32_t s = h.parentSlots[slot]; s >= 0; s = h.parentSlots[s])
    {
        int other = h.transformTypes[s];
        type |= other & (kUniformScaleTransform | kNonUniformScaleTransform);
        // Two mirrorings cancel: a slot of type 6 under a father of type 6 ends as 2.
        type ^= other & kOddNegativeScaleTransform;
    }
    // Non-uniform wins over uniform, so 1 under 2 folds to 3 and is returned as 2.
    if (type & kNonUniformScaleTransform)
        type &= ~kUniformScaleTransform;
    return type;
}

void MarkSubtreeSlotsChanged(TransformHierarchy& h, uint32_t slot)
{
    int32_t s = (int32_t)slot;
    for (uint32_t i = 0, n = h.subtreeSizes[slot]; i < n; ++i)
    {
        h.hasChanged[s] = 1;
        s = h.nextSlots[s];
    }
}

void DispatchLoneSlotChanges(TransformHierarchy& h, uint32_t slot, int flags)
{
    // Bits left by earlier silent writes go out together with the new flags, and are cleared
    // before the message is sent.
    const int64_t recordFlags = flags | (h.pendingChanges[slot] | (flags & 31));
    h.pendingChanges[slot] = 0;
    if (GetInterestBit(h, slot))
        if (GameObject* go = h.transforms[slot]->GetGameObjectPtr())
        {
            MessageData data;
            data.type = 100000;
            data.intValue = (int32_t)recordFlags;
            go->SendMessageAny(kTransformChanged, data);
        }
}

void DispatchTransformChanges(TransformHierarchy& h, uint32_t slot, int flags)
{
    struct Record
    {
        Transform* transform;
        int64_t flags;
    };
    static_assert(sizeof(Record) == 16, "dispatch records are 16 bytes");

    uint32_t count = h.subtreeSizes[slot];
    if (count == 1)
    {
        DispatchLoneSlotChanges(h, slot, flags);
        return;
    }
    // Only the low five bits are stored per slot; higher flags reach the receivers through the
    // flags argument below.
    h.pendingChanges[slot] |= (uint8_t)(flags & 31);
    int32_t s = h.nextSlots[slot];
    for (uint32_t i = 1; i < count; ++i)
    {
        // The father's bits are final by now, as it comes earlier in the chain. With rotation (2)
        // on the top slot, an untouched child gets 2 | 1 | 16 = 19; a child with its own scale
        // change (8) gets 11, without the inherited bit.
        uint8_t own = h.pendingChanges[s];
        uint8_t p = h.pendingChanges[h.parentSlots[s]];
        h.pendingChanges[s] = own == 0 ? (uint8_t)(p | kChangePosition | kChangeInherited)
                                       : (uint8_t)((own | p | kChangePosition) & ~kChangeInherited);
        s = h.nextSlots[s];
    }

    const size_t kStackBytes = 2000;
    // 124 records need 1999 bytes and stay on the stack; 125 need 2015 and go to the heap.
    size_t bytes = (size_t)count * sizeof(Record) + 15;
    alignas(16) char stackBuffer[kStackBytes];
    char* heap = NULL;
    Record* records = reinterpret_cast<Record*>(stackBuffer);
    if (bytes >= kStackBytes)
    {
        heap = static_cast<char*>(QORVA_MALLOC_ALIGNED(kMemTempAlloc, count * sizeof(Record), 16));
        records = reinterpret_cast<Record*>(heap);
    }

    // Receivers are gathered and the pending bits cleared before the first message, so the sending
    // loop no longer reads the hierarchy.
    uint32_t recorded = 0;
    s = (int32_t)slot;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (GetInterestBit(h, (uint32_t)s))
        {
            records[recorded].transform = h.transforms[s];
            records[recorded].flags = flags | h.pendingChanges[s];
            ++recorded;
        }
        h.pendingChanges[s] = 0;
        s = h.nextSlots[s];
    }

    for (uint32_t i = 0; i < recorded; ++i)
    {
        if (GameObject* go = records[i].transform->GetGameObjectPtr())
        {
            MessageData data;
            data.type = 100000;
            data.intValue = (int32_t)records[i].flags;
            go->SendMessageAny(kTransformChanged, data);
        }
    }
    if (heap)
        QORVA_FREE(kMemTempAlloc, heap);
}

void CalculateGlobalMatrices(const TransformHierarchy& h, Matrix4x4f* out)
{
    // Slot 0 is the root and the only slot expected without a father.
    int32_t s = 0;
    for (uint32_t i = 0, n = h.subtreeSizes[0]; i < n; ++i)
    {
        const TransformTRS& trs = h.localTRS[s];
        Matrix4x4f local;
        local.SetTRS(trs.GetPosition(), trs.rotation, trs.GetScale());
        int32_t parent = h.parentSlots[s];
        if (parent < 0)
            out[s] = local;
        else
            MultiplyMatrices3x4(out[parent], local, out[s]);
        s = h.nextSlots[s];
    }
}
