#pragma once
// Blend-tree evaluation: the weights of a node's children by its blend type, the list of weighted
// leaves of a whole tree with its effective duration, the workspaces both write into, the one-leaf
// tree of states built at run time, and the damped float parameter update.

#include "Animation/Constants/BlendTreeConstant.h"
#include "Animation/Constants/RuntimeAllocator.h"
#include "Animation/Constants/ValueArrayConstant.h"

#include <cstdint>

// Scratch of one tree: node weights, one node's child weights and a pair of floats per child.
struct BlendTreeWorkspace
{
    uint32_t m_SlotCount = 0;
    float* m_NodeWeights = nullptr;
    float* m_ChildWeights = nullptr;
    float* m_Offsets = nullptr;  // two floats per slot
};

struct LeafEntry
{
    float weight = 0.0f;
    int32_t clipIndex = -1;  // -1 ends the list
    float timeScale = 1.0f;
    bool mirror = false;
    float cycleOffset = 0.0f;
    int32_t leafIndex = 0;  // rank among every leaf of the tree, weighted or not
};

struct LeafList
{
    uint32_t m_Count = 0;
    LeafEntry* m_Entries = nullptr;
    float duration = 0.0f;
};

// The parameter layout and values a tree reads; filled by the state machine before each use.
struct BlendTreeInput
{
    const ValueArrayConstant* m_Layout = nullptr;
    const ValueArray* m_Values = nullptr;
};

// Lengths (stop - start of the runtime data; 0 without clip or data) by clip index.
struct BlendTreeClipLengths
{
    const float* m_Lengths = nullptr;
    uint32_t m_Count = 0;
    float Get(uint32_t index) const { return index < m_Count ? m_Lengths[index] : 0.0f; }
};

BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t slotCount, RuntimeAllocator& allocator);
void FreeBlendTreeWorkspace(BlendTreeWorkspace* workspace, RuntimeAllocator& allocator);
LeafList* CreateLeafList(uint32_t entryCount, RuntimeAllocator& allocator);
void FreeLeafList(LeafList* list, RuntimeAllocator& allocator);
BlendTreeInput* CreateBlendTreeInput(RuntimeAllocator& allocator);
void FreeBlendTreeInput(BlendTreeInput* input, RuntimeAllocator& allocator);

// The node count the workspace and leaf list of a tree need (its nodes and its largest child count).
uint32_t BlendTreeSlotCount(const BlendTreeConstant& tree);

// The float parameter `id`; false when it is not in the layout or not a float.
bool GetBlendParameter(const BlendTreeInput& input, uint32_t id, float& value);

// Weights of a node's children for x (and y for the 2D types); a direct node gets zeros.
void ComputeChildWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* weightsOut, float x, float y);

// Fills `leaves` with the weighted leaves in node order and the tree's duration.
void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, LeafList& leaves, BlendTreeWorkspace& workspace,
                       const BlendTreeClipLengths& clips);

// A tree of one leaf (type 0, no parameters) and its release with every node's blend data.
BlendTreeConstant* CreateSingleLeafTree(uint32_t clipIndex, float duration, float cycleOffset, bool mirror, RuntimeAllocator& allocator);
void FreeBlendTree(BlendTreeConstant* tree, RuntimeAllocator& allocator);

struct FloatDamper
{
    float m_DampTime = 0.0f;
    float m_Value = 0.0f;
};
void DampFloat(FloatDamper& damper, float target, float deltaTime);
