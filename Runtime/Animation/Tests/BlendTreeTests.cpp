// Blend-tree weights against Data/BlendTrees/make_blend_weights.py (an independent double-precision
// version of the five weight functions), and whole trees: leaf lists, durations, direct
// normalisation, missing parameters, the one-leaf tree and the damped float.
#include "Animation/Evaluation/BlendTree.h"
#include "Animation/Evaluation/ValueArrayOperations.h"
#include "AnimationTestSupport.h"
#include "Math/Vector2.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// One reference case as read from the text file. The number of `weights` doubles as the child
// count, and `data` keeps the other number lists under the word that begins their line, such as
// "thr" or "pos".
struct WeightCase
{
    std::string name;
    uint32_t kind = 0;
    std::map<std::string, std::vector<float> > data;
    std::vector<std::vector<uint32_t> > neighbours;
    float x = 0, y = 0;
    std::vector<float> weights;
};

// Works as a small state machine: a "case" line opens a new entry and each later line adds to the
// last one, so the data must begin with a "case" line. If the file cannot be opened, the loop
// never runs and the result is empty, which the caller's count check catches.
std::vector<WeightCase> ReadWeightCases()
{
    std::ifstream file(AnimationTestData("BlendTrees/blend_weights.txt"));
    std::vector<WeightCase> cases;
    std::string line;
    while (std::getline(file, line))
    {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "case")
        {
            cases.emplace_back();
            words >> cases.back().name >> cases.back().kind;
        }
        else if (key == "input")
            words >> cases.back().x >> cases.back().y;
        else if (key == "nbr")
        {
            uint32_t child, j;
            words >> child;
            // Growing to child + 1 gives skipped children an empty list: "nbr 0" followed by "nbr
            // 2" leaves list 1 empty. Children must come in ascending order, since a smaller
            // number would shrink the vector and drop later lists.
            cases.back().neighbours.resize(child + 1);
            while (words >> j)
                cases.back().neighbours[child].push_back(j);
        }
        else if (key != "end" && !key.empty())
        {
            // A key seen for the first time gets an entry even when no numbers follow it, so the
            // `at()` calls in MakeNode find an empty list instead of throwing. Repeating a key
            // within a case appends to its list.
            std::vector<float>& values = key == "weights" ? cases.back().weights : cases.back().data[key];
            float v;
            while (words >> v)
                values.push_back(v);
        }
    }
    return cases;
}

template<class T>
void Fill(BlobArray<T>& array, const std::vector<T>& values, BlobAllocator& memory)
{
    // ASSERT_TRUE can only be used in a function returning void, and on failure it leaves just
    // this function. The caller carries on with the test already marked as failed.
    ASSERT_TRUE(array.Assign(values.data(), values.size(), memory));
}

std::vector<Vector2f> Pairs(const std::vector<float>& flat)
{
    // Turns x, y, x, y, ... into vectors. A trailing odd value is dropped, so five floats give two
    // pairs.
    std::vector<Vector2f> out;
    for (size_t i = 0; i + 1 < flat.size(); i += 2)
        out.push_back(Vector2f(flat[i], flat[i + 1]));
    return out;
}

// An inner node of `n` children numbered 1..n, with the case's blend data.
BlendTreeNodeConstant* MakeNode(const WeightCase& c, uint32_t n, BlobAllocator& memory)
{
    // The node and all its arrays are taken from `memory`, which must therefore outlive every use
    // of the node.
    BlendTreeNodeConstant* node = memory.Construct<BlendTreeNodeConstant>();
    node->m_BlendType = c.kind;
    node->m_ChildCount = n;
    uint32_t* children = memory.ConstructArray<uint32_t>(n);
    for (uint32_t i = 0; i < n; ++i)
        children[i] = i + 1;
    node->m_ChildIndices.Set(children);
    // A 1D case needs only "thr". Any other kind must supply "pos", "mag", "pair" and "inv",
    // because `at()` throws on a missing key.
    if (c.kind == kBlend1d)
    {
        Blend1dDataConstant* data = memory.Construct<Blend1dDataConstant>();
        Fill(data->m_ChildThresholdArray, c.data.at("thr"), memory);
        node->m_Blend1dData.Set(data);
        return node;
    }
    Blend2dDataConstant* data = memory.Construct<Blend2dDataConstant>();
    Fill(data->m_ChildPositionArray, Pairs(c.data.at("pos")), memory);
    Fill(data->m_ChildMagnitudeArray, c.data.at("mag"), memory);
    Fill(data->m_ChildPairVectorArray, Pairs(c.data.at("pair")), memory);
    Fill(data->m_ChildPairAvgMagInvArray, c.data.at("inv"), memory);
    data->m_ChildNeighborListArray.Create(n, memory);
    // The second bound covers cases with fewer "nbr" lines than children, down to none at all; the
    // remaining lists stay as Create left them.
    for (uint32_t i = 0; i < n && i < c.neighbours.size(); ++i)
        Fill(data->m_ChildNeighborListArray[i].m_NeighborArray, c.neighbours[i], memory);
    node->m_Blend2dData.Set(data);
    return node;
}

TEST(BlendTree, ChildWeightsOfEveryTypeMatchTheReference)
{
    const std::vector<WeightCase> cases = ReadWeightCases();
    // Without this count, a missing or truncated data file would let the loop below pass while
    // checking few cases or none.
    ASSERT_EQ(cases.size(), 41u);
    HeapRuntimeAllocator heap(kMemAnimation);
    for (const WeightCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        BlobAllocator memory(4096);
        const uint32_t n = uint32_t(c.weights.size());
        BlendTreeNodeConstant* node = MakeNode(c, n, memory);
        BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(n + 1, heap);
        // The fill value exposes a child that the function never writes: it would stay at -7
        // instead of matching its reference weight.
        std::vector<float> weights(n, -7.0f);
        ComputeChildWeights(*node, *workspace, weights.data(), c.x, c.y);
        for (uint32_t i = 0; i < n; ++i)
            EXPECT_NEAR(weights[i], c.weights[i], 2e-5) << "child " << i;
        FreeBlendTreeWorkspace(workspace, heap);
    }
}

// A controller layout of float parameters "0".."n-1" (ids 100 + i) with the given values.
struct Parameters
{
    // Declared first, so it is built before the constructor body needs it and is still alive when
    // the destructor body returns the arrays to it. Tests also borrow it for leaf lists and
    // workspaces, which they free before this object goes out of scope.
    HeapRuntimeAllocator heap{kMemAnimation};
    ValueArrayConstant* layout = nullptr;
    ValueArray* values = nullptr;
    BlendTreeInput input;
    explicit Parameters(const std::vector<float>& v)
    {
        layout = CreateValueArrayConstant(kValueFloat, uint32_t(v.size()), heap);
        for (uint32_t i = 0; i < v.size(); ++i)
            layout->m_ValueArray[i].m_ID = 100 + i;
        values = CreateValueArray(*layout, heap);
        for (uint32_t i = 0; i < v.size(); ++i)
            values->m_FloatValues[i] = v[i];
        input.m_Layout = layout;
        input.m_Values = values;
    }
    ~Parameters()
    {
        // Releases in the reverse order of creation, since the values were made from the layout.
        DestroyValueArray(values, heap);
        DestroyValueArrayConstant(layout, heap);
    }
};

struct Leaf
{
    uint32_t clip;
    // Multiplies the clip's length, and its inverse is the expected time scale: a clip of 1.5 with
    // duration 2 lasts 3.0 and plays at 0.5.
    float duration;
};

// Root node of `kind` over leaves (nodes 1..n); 1D thresholds 0, 1, 2, ...; direct children read
// parameters 100 + i (or `directIds` when given).
BlendTreeConstant* MakeTree(uint32_t kind, const std::vector<Leaf>& leaves, uint32_t eventId, bool normalised, BlobAllocator& memory,
                            const std::vector<uint32_t>& directIds = {})
{
    BlendTreeConstant* tree = memory.Construct<BlendTreeConstant>();
    const uint32_t n = uint32_t(leaves.size());
    tree->m_NodeArray.Create(n + 1, memory);
    WeightCase c;
    // A direct node borrows MakeNode's 1D path, which needs nothing but thresholds; the real kind
    // is put back afterwards. As only "thr" is filled, this helper serves 1D and direct trees with
    // at least one leaf.
    c.kind = kind == kBlendDirect ? kBlend1d : kind;
    for (uint32_t i = 0; i < n; ++i)
        c.data["thr"].push_back(float(i));
    BlendTreeNodeConstant* root = MakeNode(c, n, memory);
    root->m_BlendType = kind;
    root->m_BlendEventID = eventId;
    if (kind == kBlendDirect)
    {
        BlendDirectDataConstant* direct = memory.Construct<BlendDirectDataConstant>();
        std::vector<uint32_t> ids = directIds;
        // Given ids are kept and only the missing tail is filled in: {555} with two leaves becomes
        // {555, 101}.
        for (uint32_t i = ids.size(); i < n; ++i)
            ids.push_back(100 + i);
        Fill(direct->m_ChildBlendEventIDArray, ids, memory);
        direct->m_NormalizedBlendValues = normalised;
        root->m_BlendDirectData.Set(direct);
    }
    tree->m_NodeArray[0].Set(root);
    for (uint32_t i = 0; i < n; ++i)
    {
        BlendTreeNodeConstant* leaf = memory.Construct<BlendTreeNodeConstant>();
        leaf->m_ClipID = leaves[i].clip;
        leaf->m_Duration = leaves[i].duration;
        // Offset and mirror differ between leaves, so an entry that carries another leaf's
        // settings shows up in the checks.
        leaf->m_CycleOffset = 0.1f * float(i);
        leaf->m_Mirror = i == 1;
        tree->m_NodeArray[i + 1].Set(leaf);
    }
    return tree;
}

TEST(BlendTree, LeafListsAndDurations)
{
    const float lengths[] = {1.5f, 1.0f, 4.0f};
    const BlendTreeClipLengths clips{lengths, 3};
    struct TreeCase
    {
        const char* name;
        uint32_t kind;
        std::vector<Leaf> leaves;
        std::vector<float> parameters;
        // Parameters get ids from 100 up, so 100 selects the first one. 555 matches none, and the
        // tree then yields an empty list. Direct cases pass 0, which is not in the layout either,
        // yet still expect weights, as they read one parameter per child.
        uint32_t eventId;
        // Normalising divides by the plain sum, negatives included: 3 and 1 become 0.75 and 0.25,
        // while 2 and -1 sum to 1 and leave the first weight at 2.
        bool normalised;
        // Leaves with a zero or negative weight are not listed, so this can be shorter than
        // `leaves`.
        std::vector<float> weights;  // of the listed entries in order
        std::vector<int> leafIndices;
        // The weighted sum of clip lengths. The unnormalised direct case also divides by the total
        // weight: (0.375 + 1.0) / 0.5 = 2.75. With no listed leaf the result is 1, while a clip
        // index past the lengths keeps its entry but contributes 0.
        float duration;
    } cases[] = {
        {"1d at 1.5", kBlend1d, {{0, 1}, {1, 1}, {2, 1}}, {1.5f}, 100, false, {0.5f, 0.5f}, {1, 2}, 0.5f * 1.0f + 0.5f * 4.0f},
        {"1d on a threshold", kBlend1d, {{0, 1}, {1, 1}, {2, 1}}, {1.0f}, 100, false, {1.0f}, {1}, 1.0f},
        {"leaf duration 2", kBlend1d, {{0, 2}}, {0.0f}, 100, false, {1.0f}, {0}, 3.0f},
        {"direct not normalised", kBlendDirect, {{0, 1}, {2, 1}}, {0.25f, 0.25f}, 0, false, {0.25f, 0.25f}, {0, 1},
         (0.25f * 1.5f + 0.25f * 4.0f) / 0.5f},
        {"direct normalised, total 1", kBlendDirect, {{0, 1}, {2, 1}}, {2.0f, -1.0f}, 0, true, {2.0f}, {0}, 2.0f * 1.5f},
        {"direct normalised, total 4", kBlendDirect, {{0, 1}, {2, 1}}, {3.0f, 1.0f}, 0, true, {0.75f, 0.25f}, {0, 1},
         0.75f * 1.5f + 0.25f * 4.0f},
        {"no weighted leaf", kBlendDirect, {{0, 1}, {2, 1}}, {0.0f, -2.0f}, 0, false, {}, {}, 1.0f},
        {"missing parameter", kBlend1d, {{0, 1}, {1, 1}}, {1.0f}, 555, false, {}, {}, 1.0f},
        {"clip past the list", kBlend1d, {{9, 1}}, {0.0f}, 100, false, {1.0f}, {0}, 0.0f},
    };
    for (const TreeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        BlobAllocator memory(4096);
        Parameters parameters(c.parameters);
        BlendTreeConstant* tree = MakeTree(c.kind, c.leaves, c.eventId, c.normalised, memory);
        const uint32_t slots = BlendTreeSlotCount(*tree);
        EXPECT_EQ(slots, c.leaves.size() + 1);
        LeafList* list = CreateLeafList(slots, parameters.heap);
        BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(slots, parameters.heap);
        EvaluateBlendTree(*tree, parameters.input, *list, *workspace, clips);
        size_t count = 0;
        // A clip index of -1 ends the used part of the list; the test on `m_Count` stops the scan
        // when a list is full and has no such entry.
        while (count < list->m_Count && list->m_Entries[count].clipIndex != -1)
            ++count;
        // Must stop the test on a mismatch, because the loop below uses `e` to index the expected
        // arrays.
        ASSERT_EQ(count, c.weights.size());
        for (size_t e = 0; e < count; ++e)
        {
            const LeafEntry& entry = list->m_Entries[e];
            const Leaf& leaf = c.leaves[entry.leafIndex];
            EXPECT_EQ(entry.leafIndex, c.leafIndices[e]);
            EXPECT_FLOAT_EQ(entry.weight, c.weights[e]);
            EXPECT_EQ(uint32_t(entry.clipIndex), leaf.clip);
            EXPECT_FLOAT_EQ(entry.timeScale, 1.0f / leaf.duration);
            EXPECT_FLOAT_EQ(entry.cycleOffset, 0.1f * float(entry.leafIndex));
            EXPECT_EQ(entry.mirror, entry.leafIndex == 1);
        }
        EXPECT_FLOAT_EQ(list->duration, c.duration);
        FreeLeafList(list, parameters.heap);
        FreeBlendTreeWorkspace(workspace, parameters.heap);
    }
}

TEST(BlendTree, NestedWeightsMultiplyAndAWorkspaceTooSmallIsBounded)
{
    // Root 1D over (leaf clip 0, inner 1D over leaves clip 1 and clip 2).
    BlobAllocator memory(4096);
    // Id 100 drives the root and id 101 the inner node. The root at 0.5 gives each side 0.5; the
    // inner node at 0.25 splits its half 0.75 to 0.25, hence 0.375 and 0.125.
    Parameters parameters({0.5f, 0.25f});
    BlendTreeConstant* tree = memory.Construct<BlendTreeConstant>();
    tree->m_NodeArray.Create(5, memory);
    // `kind` keeps its default of 0, so this relies on kBlend1d being 0; otherwise MakeNode would
    // look for the absent 2D lists.
    WeightCase c;
    c.data["thr"] = {0.0f, 1.0f};
    BlendTreeNodeConstant* root = MakeNode(c, 2, memory);
    root->m_BlendEventID = 100;
    BlendTreeNodeConstant* inner = MakeNode(c, 2, memory);
    inner->m_BlendEventID = 101;
    // MakeNode numbered the children 1 and 2, but this node itself sits at index 2. Without the
    // new indices it would be its own child.
    inner->m_ChildIndices.Get()[0] = 3;
    inner->m_ChildIndices.Get()[1] = 4;
    tree->m_NodeArray[0].Set(root);
    tree->m_NodeArray[2].Set(inner);
    for (uint32_t i : {1u, 3u, 4u})
    {
        BlendTreeNodeConstant* leaf = memory.Construct<BlendTreeNodeConstant>();
        // Nodes 1, 3 and 4 get clips 0, 1 and 2; node 2 is the inner node and is skipped.
        leaf->m_ClipID = i == 1 ? 0 : i - 2;
        tree->m_NodeArray[i].Set(leaf);
    }
    const float lengths[] = {1.0f, 2.0f, 3.0f};
    LeafList* list = CreateLeafList(5, parameters.heap);
    BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(5, parameters.heap);
    EvaluateBlendTree(*tree, parameters.input, *list, *workspace, {lengths, 3});
    EXPECT_FLOAT_EQ(list->m_Entries[0].weight, 0.5f);
    EXPECT_FLOAT_EQ(list->m_Entries[1].weight, 0.375f);
    EXPECT_FLOAT_EQ(list->m_Entries[2].weight, 0.125f);
    // `leafIndex` counts leaves and not nodes: node 4 is the third leaf, so its index is 2.
    EXPECT_EQ(list->m_Entries[2].leafIndex, 2);
    EXPECT_EQ(list->m_Entries[3].clipIndex, -1);
    // m_Duration 0 means an unscaled leaf: time scale 1 and no duration of its own.
    EXPECT_FLOAT_EQ(list->m_Entries[0].timeScale, 1.0f);
    EXPECT_FLOAT_EQ(list->duration, 0.0f);

    // Two slots cover the root and leaf 1 only; nothing past them is touched.
    LeafList* shortList = CreateLeafList(1, parameters.heap);
    BlendTreeWorkspace* shortWorkspace = CreateBlendTreeWorkspace(2, parameters.heap);
    EvaluateBlendTree(*tree, parameters.input, *shortList, *shortWorkspace, {lengths, 3});
    EXPECT_EQ(shortList->m_Entries[0].clipIndex, 0);
    FreeLeafList(shortList, parameters.heap);
    FreeBlendTreeWorkspace(shortWorkspace, parameters.heap);
    FreeLeafList(list, parameters.heap);
    FreeBlendTreeWorkspace(workspace, parameters.heap);
}

TEST(BlendTree, SingleLeafTreeAndDampedFloat)
{
    HeapRuntimeAllocator heap(kMemAnimation);
    BlendTreeConstant* tree = CreateSingleLeafTree(4, 2.0f, 0.3f, true, heap);
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->m_NodeArray.size(), 1u);
    const BlendTreeNodeConstant& node = *tree->m_NodeArray[0];
    EXPECT_EQ(node.m_BlendType, uint32_t(kBlend1d));
    EXPECT_EQ(node.m_BlendEventID, 0xFFFFFFFFu);
    EXPECT_EQ(node.m_BlendEventYID, 0xFFFFFFFFu);
    EXPECT_EQ(node.m_ChildCount, 0u);
    LeafList* list = CreateLeafList(1, heap);
    BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(1, heap);
    // Only clip 4 has a length, so the duration of 1.25 * 2 = 2.5 also proves that the right clip
    // was looked up.
    const float lengths[] = {0, 0, 0, 0, 1.25f};
    // The default input has no parameters attached, so this also checks that a lone leaf gets
    // evaluated without any.
    EvaluateBlendTree(*tree, BlendTreeInput(), *list, *workspace, {lengths, 5});
    EXPECT_EQ(list->m_Entries[0].clipIndex, 4);
    EXPECT_TRUE(list->m_Entries[0].mirror);
    EXPECT_FLOAT_EQ(list->m_Entries[0].cycleOffset, 0.3f);
    EXPECT_FLOAT_EQ(list->m_Entries[0].timeScale, 0.5f);
    EXPECT_FLOAT_EQ(list->duration, 2.5f);
    FreeLeafList(list, heap);
    FreeBlendTreeWorkspace(workspace, heap);
    FreeBlendTree(tree, heap);
    // Freeing a null tree has to be harmless; the call has no check of its own and would only fail
    // by crashing.
    FreeBlendTree(nullptr, heap);

    struct DampCase
    {
        // The expected values fit a step of |dt| / (dampTime + |dt|) of the remaining distance:
        // 0.1 / (0.3 + 0.1) = 0.25. A damp time of 0 lands on the target at once, and a dt of 0
        // leaves the value alone.
        float dampTime, value, target, dt, expected;
    } damps[] = {
        {0.0f, 1.0f, 5.0f, 0.1f, 5.0f},
        {0.3f, 0.0f, 1.0f, 0.1f, 0.25f},
        {0.3f, 0.0f, 1.0f, -0.1f, 0.25f},  // the step is by |deltaTime|
        {1.0f, 2.0f, 2.0f, 0.5f, 2.0f},
        {0.5f, 4.0f, 0.0f, 0.0f, 4.0f},
    };
    for (const DampCase& d : damps)
    {
        // Each case starts from a fresh damper, because DampFloat stores its result in `m_Value`.
        FloatDamper damper{d.dampTime, d.value};
        DampFloat(damper, d.target, d.dt);
        EXPECT_FLOAT_EQ(damper.m_Value, d.expected);
    }
}
}  // namespace
