/*
 * Turns a blend tree and the current parameter values into a list of weighted clips and one
 * blended duration. EvaluateBlendTree walks the node array once: the root starts at weight 1, a
 * node's child weights come from ComputeChildWeights or, for a direct node, straight from
 * parameters, and they are multiplied down until they land on leaves. Intermediate weights live in
 * a BlendTreeWorkspace that the next evaluation overwrites, so one workspace must not serve two
 * evaluations at the same time. BlendTreeSlotCount gives its size beforehand. What a create
 * function allocates must go back through the same allocator.
 */
#include "Animation/Evaluation/BlendTree.h"

#include "Animation/Evaluation/ValueArrayOperations.h"
#include "Math/Vector2.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
constexpr float kInversePi = 0.31830987f;

// Null comes back both for a count of 0 and for a failed allocation, so a caller that may pass 0
// has to tell the two apart, as CreateBlendTreeWorkspace does with its slotCount test.
// Constructors are not run here.
template<class T>
T* AllocateZeroed(RuntimeAllocator& allocator, size_t count)
{
    if (count == 0)
        return nullptr;
    void* memory = allocator.Allocate(sizeof(T) * count, alignof(T));
    if (memory != nullptr)
        std::memset(memory, 0, sizeof(T) * count);
    return static_cast<T*>(memory);
}

bool IsZero(const Vector2f& v) { return v.x == 0.0f && v.y == 0.0f; }
float Length(const Vector2f& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// A node without an index array counts as childless whatever m_ChildCount says, so loops bounded
// by this count can index m_ChildIndices without a null test.
uint32_t ChildCount(const BlendTreeNodeConstant& node) { return node.m_ChildIndices.IsNull() ? 0u : node.m_ChildCount; }

// Gives a child 1 at its own threshold, falling linearly to 0 at the neighbouring ones. Thresholds
// must ascend. With 0, 1, 3 and x = 2, child 0 gets 0 because x is past 1, child 1 gets (2 - 3) /
// (1 - 3) = 0.5 and child 2 gets (2 - 1) / (3 - 1) = 0.5.
void Weights1d(const BlendTreeNodeConstant& node, float* w, float x)
{
    const uint32_t n = ChildCount(node);
    const Blend1dDataConstant* data = node.m_Blend1dData.Get();
    if (n == 0 || data == nullptr || data->m_ChildThresholdArray.size() < n)
    {
        std::fill(w, w + n, 0.0f);
        return;
    }
    const float* t = data->m_ChildThresholdArray.data();
    // An x outside the thresholds is moved to the nearest end, so the end child takes the full
    // weight: with 0, 1, 3 an x of 7 becomes 3.
    x = std::min(std::max(x, t[0]), t[n - 1]);
    for (uint32_t i = 0; i < n; ++i)
    {
        float weight;
        if (x >= t[i])
        {
            if (i + 1 == n)
                weight = 1.0f;
            else
            {
                const float f = t[i + 1];
                // Equal neighbouring thresholds would divide by zero, so that case is given 1
                // directly.
                weight = x <= f ? (t[i] == f ? 1.0f : (x - f) / (t[i] - f)) : 0.0f;
            }
        }
        else if (i == 0)
            weight = 1.0f;
        else
        {
            const float f = t[i - 1];
            weight = x >= f ? (t[i] == f ? 1.0f : (x - f) / (t[i] - f)) : 0.0f;
        }
        w[i] = weight;
    }
}

// Picks the best aligned child on either side of the query, expresses the query as wa * pa + wb *
// pb and hands what is left of 1 to the centre child, or evenly to all children when none sits at
// the origin.
void WeightsSimpleDirectional(const Blend2dDataConstant& data, uint32_t n, float* w, float x, float y)
{
    std::fill(w, w + n, 0.0f);
    if (n == 0)
        return;
    if (n == 1)
    {
        w[0] = 1.0f;
        return;
    }
    const Vector2f* p = data.m_ChildPositionArray.data();
    // A query at the origin has no direction to compare, so it is settled here: the first child at
    // the origin takes everything, otherwise the children share equally.
    if (x == 0.0f && y == 0.0f)
    {
        for (uint32_t i = 0; i < n; ++i)
            if (IsZero(p[i]))
            {
                w[i] = 1.0f;
                return;
            }
        std::fill(w, w + n, 1.0f / float(n));
        return;
    }
    int centre = -1, a = -1, b = -1;
    float bestA = -100000.0f, bestB = -100000.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (IsZero(p[i]))
        {
            if (centre >= 0)
                return;  // two children at the centre: no weights
            centre = int(i);
            continue;
        }
        // Unit directions keep a distant child from beating a better aligned one. The query can
        // stay unscaled because its length multiplies every dot alike.
        const float length = Length(p[i]);
        const float ux = p[i].x / length, uy = p[i].y / length;
        const float dot = ux * x + uy * y;
        // The sign of the cross product gives the side: a child competes for a when the query lies
        // counterclockwise of it, and for b otherwise, exact alignment included.
        if (ux * y - uy * x > 0.0f)
        {
            if (dot > bestA)
            {
                bestA = dot;
                a = int(i);
            }
        }
        else if (dot > bestB)
        {
            bestB = dot;
            b = int(i);
        }
    }
    // Stays 1 when children are found on just one side of the query, so the whole weight goes to
    // the centre or is spread evenly.
    float c = 1.0f;
    if (a >= 0 && b >= 0)
    {
        const Vector2f& pa = p[a];
        const Vector2f& pb = p[b];
        // Cramer's rule for the two unknowns. With pa = (1, 0), pb = (0, 1) and query (0.25, 0.5),
        // det is 1, wa is 0.25, wb is 0.5 and c keeps 0.25.
        const float det = pa.x * pb.y - pa.y * pb.x;
        const float wa = (pb.y * x - pb.x * y) / det;
        const float wb = (pa.x * y - pa.y * x) / det;
        c = 1.0f - wa - wb;
        // Here wa + wb is negative: the query points away from the pair, and both keep their
        // weight of 0.
        if (c > 1.0f)
            c = 1.0f;
        else if (c < 0.0f)
        {
            // The query lies beyond the line through pa and pb, so the two are scaled to sum to 1
            // and nothing is left for the centre. With pa = (1, 0) and pb = (0, 1), query (1, 1)
            // gives wa = wb = 1 and ends as 0.5 each.
            w[a] = wa / (wa + wb);
            w[b] = wb / (wa + wb);
            c = 0.0f;
        }
        else
        {
            w[a] = wa;
            w[b] = wb;
        }
    }
    if (centre >= 0)
        w[centre] = c;
    else
        for (uint32_t i = 0; i < n; ++i)
            w[i] += c / float(n);
}

// On null the callers keep the child's starting weight, since no neighbour limits it.
const BlobArray<uint32_t>* Neighbours(const Blend2dDataConstant& data, uint32_t i)
{
    return i < data.m_ChildNeighborListArray.size() ? &data.m_ChildNeighborListArray[i].m_NeighborArray : nullptr;
}

// The raw weights are limits set by neighbours and need not sum to 1. When they are all 0, equal
// shares avoid the division by zero and still leave the node with weighted children.
void Normalise(float* w, uint32_t n)
{
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
        sum += w[i];
    if (sum > 0.0f)
        for (uint32_t i = 0; i < n; ++i)
            w[i] /= sum;
    else
        std::fill(w, w + n, 1.0f / float(n));
}

// Works on angle and magnitude: a child's raw weight is the smallest limit its neighbours set on
// it, starting from a value that fades with the angle to the query. Needs 2 * n places in offsets.
void WeightsFreeformDirectional(const Blend2dDataConstant& data, uint32_t n, float* w, float* offsets, float x, float y)
{
    const Vector2f* p = data.m_ChildPositionArray.data();
    const float* magnitudes = data.m_ChildMagnitudeArray.data();
    const float qLength = std::sqrt(x * x + y * y);
    const bool qZero = x == 0.0f && y == 0.0f;
    // The offsets of all children are filled before any weight is computed, because the second
    // loop reads offsets[2 * j] of neighbours that may come after i.
    for (uint32_t i = 0; i < n; ++i)
    {
        float angle = 0.0f;
        if (!qZero && !IsZero(p[i]))
        {
            const float cosine = (p[i].x * x + p[i].y * y) / (Length(p[i]) * qLength);
            // Rounding can push the cosine slightly past 1 or -1, where acos yields NaN, hence the
            // clamp. acos also loses the turning direction, which the cross product below restores
            // as a sign.
            angle = std::acos(std::min(std::max(cosine, -1.0f), 1.0f));
            if (y * p[i].x - x * p[i].y < 0.0f)
                angle = -angle;
        }
        offsets[2 * i] = angle;
        offsets[2 * i + 1] = qLength - magnitudes[i];
    }
    const uint32_t pairs = std::min(data.m_ChildPairVectorArray.size(), data.m_ChildPairAvgMagInvArray.size());
    for (uint32_t i = 0; i < n; ++i)
    {
        // An aligned child starts at 1 and an opposite one at 0; a quarter turn gives 1 - 1.5708 *
        // 0.3183 = 0.5.
        float weight = 1.0f - std::fabs(offsets[2 * i]) * kInversePi;
        if (const BlobArray<uint32_t>* list = Neighbours(data, i))
            for (uint32_t j : *list)
            {
                // The pair tables are n by n with i running fastest: for n = 4, i = 1 and j = 2
                // the entry is 9. Entries past the end of the shorter table are skipped.
                const uint32_t pair = i + j * n;
                if (j >= n || pair >= pairs)
                    continue;
                float phi = data.m_ChildPairVectorArray[pair].x;
                const float lambda = data.m_ChildPairVectorArray[pair].y;
                const float m = data.m_ChildPairAvgMagInvArray[pair];
                float alpha = offsets[2 * i];
                // A position at the origin has no angle of its own, so the stored phi is replaced
                // by the angle between the query and the other child of the pair.
                if (IsZero(p[i]))
                    phi = offsets[2 * j];
                else if (IsZero(p[j]))
                    phi = offsets[2 * i];
                else if (phi == 0.0f)
                    alpha = 0.0f;
                else if (qZero)
                    alpha = phi;
                const float denominator = phi * phi + lambda * lambda;
                if (denominator == 0.0f)
                    continue;  // a pair without extent bounds nothing
                // h is 1 minus the child's offset projected onto the pair vector, measured in
                // units of that vector's squared length. With phi = 0, lambda = 2, m = 1 and a
                // magnitude offset of 0.5 it is 1 - 1 / 4 = 0.75.
                const float h = 1.0f - (phi * alpha + lambda * m * offsets[2 * i + 1]) / denominator;
                // Further neighbours could only lower the weight, so the search for this child
                // ends at 0.
                if (h <= 0.0f)
                {
                    weight = 0.0f;
                    break;
                }
                weight = std::min(weight, h);
            }
        w[i] = weight;
    }
    Normalise(w, n);
}

// Same scheme as the directional variant, but on plain x and y differences and with a starting
// weight of 1 instead of an angular one.
void WeightsFreeformCartesian(const Blend2dDataConstant& data, uint32_t n, float* w, float* offsets, float x, float y)
{
    const Vector2f* p = data.m_ChildPositionArray.data();
    const uint32_t pairs = std::min(data.m_ChildPairVectorArray.size(), data.m_ChildPairAvgMagInvArray.size());
    for (uint32_t i = 0; i < n; ++i)
    {
        offsets[2 * i] = x - p[i].x;
        offsets[2 * i + 1] = y - p[i].y;
        float weight = 1.0f;
        if (const BlobArray<uint32_t>* list = Neighbours(data, i))
            for (uint32_t j : *list)
            {
                const uint32_t pair = i + j * n;
                if (j == i || j >= n || pair >= pairs)
                    continue;
                const Vector2f& v = data.m_ChildPairVectorArray[pair];
                // The stored factor replaces a division by the squared length. For v = (2, 0), a
                // factor of 0.25 and an offset of (0.5, 0), h is 1 - 1 * 0.25 = 0.75.
                const float h = 1.0f - (offsets[2 * i] * v.x + offsets[2 * i + 1] * v.y) * data.m_ChildPairAvgMagInvArray[pair];
                if (h < 0.0f)
                {
                    weight = 0.0f;
                    break;
                }
                weight = std::min(weight, h);
            }
        w[i] = weight;
    }
    Normalise(w, n);
}

// Covers the arrays that the 2D functions index by child without a bound check; the pair and
// neighbour arrays are bounded where they are read.
bool Has2dData(const Blend2dDataConstant* data, uint32_t n)
{
    return data != nullptr && data->m_ChildPositionArray.size() >= n && data->m_ChildMagnitudeArray.size() >= n;
}
}  // namespace

BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t slotCount, RuntimeAllocator& allocator)
{
    BlendTreeWorkspace* workspace = AllocateZeroed<BlendTreeWorkspace>(allocator, 1);
    if (workspace == nullptr)
        return nullptr;
    new (workspace) BlendTreeWorkspace();
    workspace->m_NodeWeights = AllocateZeroed<float>(allocator, slotCount);
    workspace->m_ChildWeights = AllocateZeroed<float>(allocator, slotCount);
    workspace->m_Offsets = AllocateZeroed<float>(allocator, size_t(slotCount) * 2);
    // With zero slots the null buffers are expected; with any other count a null means a failed
    // allocation. The half-built workspace can go to FreeBlendTreeWorkspace because every buffer
    // pointer has been assigned by now.
    if (slotCount != 0 && (workspace->m_NodeWeights == nullptr || workspace->m_ChildWeights == nullptr || workspace->m_Offsets == nullptr))
    {
        FreeBlendTreeWorkspace(workspace, allocator);
        return nullptr;
    }
    workspace->m_SlotCount = slotCount;
    return workspace;
}

void FreeBlendTreeWorkspace(BlendTreeWorkspace* workspace, RuntimeAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    allocator.Deallocate(workspace->m_NodeWeights);
    allocator.Deallocate(workspace->m_ChildWeights);
    allocator.Deallocate(workspace->m_Offsets);
    allocator.Deallocate(workspace);
}

LeafList* CreateLeafList(uint32_t entryCount, RuntimeAllocator& allocator)
{
    LeafList* list = AllocateZeroed<LeafList>(allocator, 1);
    if (list == nullptr)
        return nullptr;
    new (list) LeafList();
    if (entryCount != 0)
    {
        list->m_Entries = static_cast<LeafEntry*>(allocator.Allocate(sizeof(LeafEntry) * entryCount, alignof(LeafEntry)));
        if (list->m_Entries == nullptr)
        {
            allocator.Deallocate(list);
            return nullptr;
        }
        // Allocate returns raw memory; construction gives the entries their defaults, including
        // the clipIndex of -1 that ends the list.
        for (uint32_t i = 0; i < entryCount; ++i)
            new (list->m_Entries + i) LeafEntry();
        list->m_Count = entryCount;
    }
    return list;
}

void FreeLeafList(LeafList* list, RuntimeAllocator& allocator)
{
    if (list == nullptr)
        return;
    allocator.Deallocate(list->m_Entries);
    allocator.Deallocate(list);
}

BlendTreeInput* CreateBlendTreeInput(RuntimeAllocator& allocator)
{
    BlendTreeInput* input = AllocateZeroed<BlendTreeInput>(allocator, 1);
    return input != nullptr ? new (input) BlendTreeInput() : nullptr;
}

void FreeBlendTreeInput(BlendTreeInput* input, RuntimeAllocator& allocator) { allocator.Deallocate(input); }

// One count sizes both the per-node and the per-child buffers, hence the larger of the two needs:
// ten nodes with at most four children each give 10.
uint32_t BlendTreeSlotCount(const BlendTreeConstant& tree)
{
    uint32_t slots = tree.m_NodeArray.size();
    for (const OffsetPtr<BlendTreeNodeConstant>& node : tree.m_NodeArray)
        if (!node.IsNull())
            slots = std::max(slots, ChildCount(*node));
    return slots;
}

// Goes through two indices: the id leads to a place in the layout, and the entry there holds the
// place among the float values. On false, value is untouched, so a caller can preset a default, as
// the direct branch of EvaluateBlendTree does with 0.
bool GetBlendParameter(const BlendTreeInput& input, uint32_t id, float& value)
{
    const int index = FindValueIndex(input.m_Layout, id);
    if (index < 0 || input.m_Values == nullptr)
        return false;
    const ValueConstant& entry = input.m_Layout->m_ValueArray[index];
    if (entry.m_Type != kValueFloat || entry.m_Index >= input.m_Values->m_FloatValues.size())
        return false;
    value = input.m_Values->m_FloatValues[entry.m_Index];
    return true;
}

// A 2D node whose data is missing or too short leaves the switch and gets zeros, so its subtree
// ends up without weight instead of reading past an array.
void ComputeChildWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* weightsOut, float x, float y)
{
    const uint32_t n = std::min(ChildCount(node), workspace.m_SlotCount);
    switch (node.m_BlendType)
    {
        case kBlend1d:
            Weights1d(node, weightsOut, x);
            return;
        case kBlend2dSimpleDirectional:
            if (Has2dData(node.m_Blend2dData.Get(), n))
                return WeightsSimpleDirectional(*node.m_Blend2dData, n, weightsOut, x, y);
            break;
        case kBlend2dFreeformDirectional:
            if (Has2dData(node.m_Blend2dData.Get(), n))
                return WeightsFreeformDirectional(*node.m_Blend2dData, n, weightsOut, workspace.m_Offsets, x, y);
            break;
        case kBlend2dFreeformCartesian:
            if (Has2dData(node.m_Blend2dData.Get(), n))
                return WeightsFreeformCartesian(*node.m_Blend2dData, n, weightsOut, workspace.m_Offsets, x, y);
            break;
        default:
            break;
    }
    std::fill(weightsOut, weightsOut + n, 0.0f);
}

void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, LeafList& leaves, BlendTreeWorkspace& workspace,
                       const BlendTreeClipLengths& clips)
{
    // Marking the entries first makes whatever follows the last written leaf read as the end of
    // the list, so no leaf of an earlier evaluation is taken for a current one.
    for (uint32_t e = 0; e < leaves.m_Count; ++e)
        leaves.m_Entries[e].clipIndex = -1;
    leaves.duration = 0.0f;
    const uint32_t nodeCount = std::min(tree.m_NodeArray.size(), workspace.m_SlotCount);
    if (nodeCount == 0)
    {
        leaves.duration = 1.0f;
        return;
    }
    float* nodeWeights = workspace.m_NodeWeights;
    float* childWeights = workspace.m_ChildWeights;
    std::fill(nodeWeights, nodeWeights + nodeCount, 0.0f);
    nodeWeights[0] = 1.0f;
    int32_t leafRank = 0;
    uint32_t out = 0;
    float weightSum = 0.0f;
    // A single forward pass requires parents to come before their children in the array: a node's
    // weight has to be written before its own turn.
    for (uint32_t i = 0; i < nodeCount; ++i)
    {
        const BlendTreeNodeConstant* node = tree.m_NodeArray[i].Get();
        if (node == nullptr)
            continue;
        if (node->IsLeaf())
        {
            const float weight = nodeWeights[i];
            // Unweighted leaves take no entry, and leaves that no longer fit the list are left out
            // of the duration and the weight sum too.
            if (weight > 0.0f && out < leaves.m_Count)
            {
                LeafEntry& entry = leaves.m_Entries[out++];
                entry.clipIndex = int32_t(node->m_ClipID);
                entry.weight = weight;
                // m_Duration stretches the clip: a value of 2 gives timeScale 0.5, and a clip of
                // length 3 at weight 0.25 then adds 3 * 2 * 0.25 = 1.5 to the duration. 0 has no
                // reciprocal and maps to 1.
                entry.timeScale = node->m_Duration != 0.0f ? 1.0f / node->m_Duration : 1.0f;
                entry.cycleOffset = node->m_CycleOffset;
                entry.mirror = node->m_Mirror;
                entry.leafIndex = leafRank;
                leaves.duration += std::fabs(clips.Get(node->m_ClipID) * node->m_Duration) * weight;
                weightSum += weight;
            }
            // Skipped leaves are counted as well, so a leaf keeps its rank when the weights change
            // between evaluations.
            ++leafRank;
            continue;
        }
        const uint32_t n = std::min(ChildCount(*node), workspace.m_SlotCount);
        if (n == 0)
            continue;
        // Direct children take their weights from parameters of their own, so several can be at
        // full weight together.
        if (node->m_BlendType == kBlendDirect)
        {
            const BlendDirectDataConstant* direct = node->m_BlendDirectData.Get();
            float total = 0.0f;
            for (uint32_t c = 0; c < n; ++c)
            {
                float v = 0.0f;
                // An id of this value is not looked up; v then stays 0, just as it does when the
                // lookup fails.
                if (direct != nullptr && c < direct->m_ChildBlendEventIDArray.size() && direct->m_ChildBlendEventIDArray[c] != 0xFFFFFFFFu)
                    GetBlendParameter(input, direct->m_ChildBlendEventIDArray[c], v);
                childWeights[c] = std::max(v, 0.0f);
                total += v;
            }
            // Normalizing only scales down: 1.5 and 0.5 become 0.75 and 0.25, while 0.2 and 0.3
            // stay as they are.
            if (direct != nullptr && direct->m_NormalizedBlendValues && total > 1.0f)
                for (uint32_t c = 0; c < n; ++c)
                    childWeights[c] /= total;
        }
        else
        {
            // A missing parameter leaves the node's children unweighted.
            float x = 0.0f, y = 0.0f;
            const bool twoD = node->m_BlendType != kBlend1d;
            if (GetBlendParameter(input, node->m_BlendEventID, x) && (!twoD || GetBlendParameter(input, node->m_BlendEventYID, y)))
                ComputeChildWeights(*node, workspace, childWeights, x, y);
            else
                std::fill(childWeights, childWeights + n, 0.0f);
        }
        const uint32_t* children = node->m_ChildIndices.Get();
        // The next node reuses childWeights, so the shares are pushed down now. The product
        // carries the weight of the whole path from the root: a child at 0.5 under a node at 0.5
        // gets 0.25. The value is assigned, not added, so a node should be listed under one
        // parent.
        for (uint32_t c = 0; c < n; ++c)
            if (children[c] < nodeCount)
                nodeWeights[children[c]] = childWeights[c] * nodeWeights[i];
    }
    // The sum is weighted, so a total below 1 is divided out: one leaf of length 2 at weight 0.25
    // adds 0.5, and 0.5 / 0.25 restores 2. Totals above 1, which direct nodes can give, are not
    // divided. Without a weighted leaf the duration is 1 rather than 0.
    if (weightSum == 0.0f)
        leaves.duration = 1.0f;
    else if (weightSum < 1.0f)
        leaves.duration /= weightSum;
}

BlendTreeConstant* CreateSingleLeafTree(uint32_t clipIndex, float duration, float cycleOffset, bool mirror, RuntimeAllocator& allocator)
{
    BlendTreeConstant* tree = AllocateZeroed<BlendTreeConstant>(allocator, 1);
    if (tree == nullptr)
        return nullptr;
    new (tree) BlendTreeConstant();
    void* memory = allocator.Allocate(sizeof(BlendTreeNodeConstant), alignof(BlendTreeNodeConstant));
    // The node is not yet attached to the tree at this point, so a failure of either allocation
    // has to release the node memory and the tree separately.
    if (memory == nullptr || !tree->m_NodeArray.Create(1, allocator))
    {
        allocator.Deallocate(memory);
        allocator.Deallocate(tree);
        return nullptr;
    }
    BlendTreeNodeConstant* node = new (memory) BlendTreeNodeConstant();
    node->m_BlendType = kBlend1d;
    node->m_ClipID = clipIndex;
    node->m_Duration = duration;
    node->m_CycleOffset = cycleOffset;
    node->m_Mirror = mirror;
    tree->m_NodeArray[0].Set(node);
    return tree;
}

void FreeBlendTree(BlendTreeConstant* tree, RuntimeAllocator& allocator)
{
    if (tree == nullptr)
        return;
    for (const OffsetPtr<BlendTreeNodeConstant>& pointer : tree->m_NodeArray)
        if (BlendTreeNodeConstant* node = pointer.Get())
        {
            // The blend data is reached through the node, so it has to be released before it, and
            // the array goes after the loop that walks it. The blocks are released one by one,
            // which requires that they were allocated that way.
            allocator.Deallocate(node->m_Blend1dData.Get());
            allocator.Deallocate(node->m_Blend2dData.Get());
            allocator.Deallocate(node->m_BlendDirectData.Get());
            allocator.Deallocate(node);
        }
    allocator.Deallocate(tree->m_NodeArray.data());
    allocator.Deallocate(tree);
}

// Closes dt / (dt + m_DampTime) of the gap to the target. That share never exceeds 1, so a long
// step cannot overshoot: with a damp time of 0.3, a step of 0.1 covers a quarter and takes 0 to 2
// for a target of 8. Without a damp time the value jumps to the target.
void DampFloat(FloatDamper& damper, float target, float deltaTime)
{
    if (damper.m_DampTime > 0.0f)
    {
        // Dropping the sign lets a negative step approach the target too and keeps the denominator
        // above zero.
        const float dt = std::fabs(deltaTime);
        damper.m_Value += (target - damper.m_Value) * dt / (dt + damper.m_DampTime);
    }
    else
        damper.m_Value = target;
}
