#pragma once
// The packed per-tree transform state: one block per root transform, addressed by slot.
// Slots of used transforms are chained in depth-first pre-order through nextSlots/previousSlots;
// free slots form a second chain through the same arrays.

#include <cstddef>
#include <cstdint>

#include "Math/Matrix4x4.h"
#include "Math/Quaternion.h"
#include "Math/Vector3.h"

class Transform;

// Bit of a combined transform type: an odd number of negative scale components.
enum { kOddNegativeScaleTransform = 4 };

enum TransformChangeFlags
{
    kChangePosition = 1,
    kChangeRotation = 2,
    kChangeScale = 8,
    kChangeInherited = 16,
    kChangeParent = 64,
    kChangeSelfLayout = 128,
    kChangeSiblingOrder = 256
};

// Local position, rotation and scale of one slot (the fourth lanes of position and scale are spare).
struct alignas(16) TransformTRS
{
    float position[4];
    Quaternionf rotation;
    float scale[4];

    Vector3f GetPosition() const { return Vector3f(position[0], position[1], position[2]); }
    Vector3f GetScale() const { return Vector3f(scale[0], scale[1], scale[2]); }
    void SetPosition(const Vector3f& p) { position[0] = p.x; position[1] = p.y; position[2] = p.z; position[3] = 0.0f; }
    void SetScale(const Vector3f& s) { scale[0] = s.x; scale[1] = s.y; scale[2] = s.z; scale[3] = 0.0f; }
};
static_assert(sizeof(TransformTRS) == 48, "local TRS records are 48 bytes");

struct TransformHierarchy
{
    uint32_t capacity;
    int32_t firstFreeSlot;
    TransformTRS* localTRS;
    int32_t* parentSlots;
    uint32_t* subtreeSizes;
    uint32_t* changeInterestBits;
    Transform** transforms;
    uint8_t* pendingChanges;
    uint8_t* hasChanged;
    int32_t* transformTypes;
    int32_t* nextSlots;
    int32_t* previousSlots;
};

struct TransformAccess
{
    TransformHierarchy* hierarchy;
    uint32_t index;
};

struct TransformAccessReadOnly
{
    const TransformHierarchy* hierarchy;
    uint32_t index;
};

// Bytes of the block of a hierarchy of capacity slots.
size_t GetTransformHierarchySize(uint32_t capacity);
// Null when the memory cannot give the block (reported by the memory manager unless mayFail).
TransformHierarchy* AllocateTransformHierarchy(uint32_t capacity, bool mayFail = false);
void FreeTransformHierarchy(TransformHierarchy* hierarchy);

void TakeLeadingSlots(TransformHierarchy& hierarchy, uint32_t last);
void CopySlot(const TransformHierarchy& source, uint32_t sourceSlot, TransformHierarchy& destination, uint32_t destinationSlot);
void InsertChainAfter(TransformHierarchy& hierarchy, uint32_t after, uint32_t first, uint32_t last);
void UnlinkChain(TransformHierarchy& hierarchy, uint32_t first, uint32_t last);
void ReleaseChain(TransformHierarchy& hierarchy, uint32_t first, uint32_t last);
void AdjustSubtreeSizes(TransformHierarchy& hierarchy, uint32_t slot, int32_t delta);
// Copies the subtree of sourceSlot in depth-first order into the first free slots of destination.
void CopySubtreeToFreeSlots(const TransformHierarchy& source, uint32_t sourceSlot, TransformHierarchy& destination,
                            uint32_t& first, uint32_t& last);
void CopySubtreeToLeadingSlots(const TransformHierarchy& source, uint32_t sourceSlot, TransformHierarchy& destination);
// Last slot of the subtree of slot (its subtreeSizes[slot] - 1 th successor).
uint32_t LastSlotOfSubtree(const TransformHierarchy& hierarchy, uint32_t slot);

// Type of one local scale: 4 odd negative (with 2), 2 non-uniform, 1 uniform, 0 none.
int ComputeTransformType(const Vector3f& scale);
void SetSlotLocalTRS(TransformAccess access, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
void UpdateSlotTransformType(TransformAccess access);
// Folds the types of the slot and its ancestors (1 and 2 or-ed, 4 exclusive-or-ed).
int CombinedTransformType(const TransformHierarchy& hierarchy, uint32_t slot);

inline bool GetInterestBit(const TransformHierarchy& h, uint32_t slot) { return (h.changeInterestBits[slot >> 5] >> (slot & 31)) & 1u; }
inline void SetInterestBit(TransformHierarchy& h, uint32_t slot, bool on)
{
    uint32_t mask = 1u << (slot & 31);
    if (on) h.changeInterestBits[slot >> 5] |= mask;
    else h.changeInterestBits[slot >> 5] &= ~mask;
}

// Sets hasChanged for the slot and its whole subtree. A slot without children (a leaf bone, a
// lone body: most animated writes) is marked inline.
void MarkSubtreeSlotsChanged(TransformHierarchy& hierarchy, uint32_t slot);
inline void MarkSubtreeChanged(TransformHierarchy& hierarchy, uint32_t slot)
{
    if (hierarchy.subtreeSizes[slot] == 1)
        hierarchy.hasChanged[slot] = 1;
    else
        MarkSubtreeSlotsChanged(hierarchy, slot);
}

// Accumulates flags on the subtree and sends kTransformChanged to the interested game objects.
void DispatchTransformChanges(TransformHierarchy& hierarchy, uint32_t slot, int flags);
// DispatchTransformChanges of a slot without children (a lone body, a leaf bone): its own message only.
void DispatchLoneSlotChanges(TransformHierarchy& hierarchy, uint32_t slot, int flags);

// Local-to-world matrices of every used slot, computed along the depth-first chain (a parent is
// always done before its children). out is indexed by slot and needs capacity entries.
void CalculateGlobalMatrices(const TransformHierarchy& hierarchy, Matrix4x4f* out);
