// The deferred shading loop's decisions: the G-buffer job split, the object order, the classification
// into near, leftover and shadow-receiving objects, the G-buffer stencil references, the light-layer
// stencil table, each light's pass plan (bake class, quad or volume, pre-pass, stencil masks) and the
// fate of its shadow map.

#include "Rendering/Lighting/LightCulling.h"
#include "Rendering/Lighting/LightData.h"
#include "Rendering/RenderLoops/DeferredLights.h"
#include "Rendering/RenderLoops/DeferredShadingLoop.h"
#include "Rendering/RenderLoops/LegacyDeferredLoop.h"
#include "Rendering/RenderNodes/SharedRendererScene.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Renderer nodes with no lightmap, the given bounds and flags, in a scene's queue, and a render loop
// context on it (the camera at the origin looking down +z).
struct DeferredFixture
{
    RenderLoopContext* context;
    SharedRendererScene* scene;

    // Zeroed nodes make every key a test does not set compare equal, so a test only writes the
    // fields it is about.
    explicit DeferredFixture(int nodes)
    {
        scene = QORVA_NEW_ALIGNED(SharedRendererScene, kMemTempJobAlloc, 16)();
        context = QORVA_NEW(RenderLoopContext, kMemTempJobAlloc)();
        context->scene = scene;
        context->queue = &scene->queue;
        // Flips z: a point at world z 5 lands at camera z -5, in front of a camera that looks down
        // its negative z axis.
        context->worldToCamera.SetScale(Vector3f(1, 1, -1));
        scene->queue.Resize((uint32_t)nodes);
        std::memset(static_cast<void*>(scene->queue.GetNodes()), 0, sizeof(RenderNode) * (size_t)nodes);
        for (int i = 0; i < nodes; ++i)
        {
            RenderNode& node = scene->queue.GetNode((uint32_t)i);
            // Set after the clearing, because 0 would be a real lightmap index and 0xFFFF stands
            // for none.
            node.rendererData.m_LightmapIndex.indices[0] = 0xFFFF;
            node.rendererData.m_LightmapIndex.indices[1] = 0xFFFF;
        }
        scene->queue.SetNodeCounts((uint32_t)nodes, 0);
    }
    ~DeferredFixture()
    {
        // The queue is emptied before the release, so the scene goes away without nodes that were
        // only ever zeroed memory.
        scene->queue.Resize(0);
        scene->queue.SetNodeCounts(0, 0);
        context->Release();  // releases the scene
    }
    RenderNode& Node(int i) { return scene->queue.GetNode((uint32_t)i); }
};

// Clearing the whole entry leaves material, mesh and distance keys at 0 and equal between entries.
// The sub-shader is cut to 16 bits, where 0xFFFF means the entry has none, and the shared queue of
// 2000 keeps that key tied too.
RenderObjectEntry Entry(uint32_t node, int subShader, float negViewDepth)
{
    RenderObjectEntry o;
    std::memset(&o, 0, sizeof(o));
    o.nodeIndex = node;
    o.subShader = (uint16_t)subShader;
    o.negViewDepth = negViewDepth;
    o.renderQueue = 2000;
    return o;
}
}  // namespace

TEST(DeferredShading, GBufferJobsTakeAtLeast128ObjectsEach)
{
    struct Case
    {
        int objects, workers;
        int jobs;
        int firstEnd;
    };
    // The range size is objects / workers + 1, raised to 128 and cut off at the object count. For
    // 1000 objects on 8 workers that is 128, so seven jobs take 896 objects and the eighth the
    // remaining 104. For 5000 on 4 workers three jobs take 3753 and the last 1247.
    const Case cases[] = {
        {100, 8, 1, 100},    // 100 objects on 8 workers: one job
        {0, 4, 1, 0},        // nothing to draw: one empty range
        {1000, 8, 8, 128},   // 1000 / 8 + 1 = 126 is raised to 128
        {5000, 4, 4, 1251},  // 5000 / 4 + 1
        {300, 1, 1, 300},    // without graphics jobs one job takes everything
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.objects << " objects on " << c.workers << " workers");
        int firsts[64], ends[64];
        const int jobs = ConfigureGBufferJobs(c.objects, c.workers, firsts, ends, 64);
        EXPECT_EQ(jobs, c.jobs);
        EXPECT_EQ(firsts[0], 0);
        EXPECT_EQ(ends[0], c.firstEnd);
        EXPECT_EQ(ends[jobs - 1], c.objects);
        // Each range starts where the one before ended. With the first starting at 0 and the last
        // ending at the object count, no object is skipped or drawn twice.
        for (int j = 1; j < jobs; ++j)
            EXPECT_EQ(firsts[j], ends[j - 1]);
    }
}

TEST(DeferredShading, ObjectOrderFollowsItsKeysInTurn)
{
    DeferredFixture f(2);
    const RenderNode* nodes = f.scene->queue.GetNodes();
    struct Case
    {
        const char* key;
        // A plain function pointer suffices because the lambdas below capture nothing; each writes
        // just the key under test, in the entries or in their nodes.
        void (*set)(RenderObjectEntry& first, RenderObjectEntry& second, RenderNode& firstNode, RenderNode& secondNode);
        bool distanceSort;
    };
    // In each case the first entry must come first; every earlier key is equal.
    const Case cases[] = {
        {"layering", [](RenderObjectEntry&, RenderObjectEntry&, RenderNode& a, RenderNode& b) {
             a.rendererData.m_GlobalLayeringData = 1;
             b.rendererData.m_GlobalLayeringData = 2;
         }, false},
        {"queue", [](RenderObjectEntry& a, RenderObjectEntry& b, RenderNode&, RenderNode&) {
             a.renderQueue = 1000;
             b.renderQueue = 2000;
         }, false},
        {"distance bits", [](RenderObjectEntry& a, RenderObjectEntry& b, RenderNode&, RenderNode&) {
             // As float bits 1.0 is 0x3F800000 and 1000.0 is 0x447A0000, so the top bits put the
             // first entry ahead. This is the one case with distanceSort on; without it the last
             // key would put 1000 first.
             a.sortDistance = 1.0f;     // smaller top bits first, then
             b.sortDistance = 1000.0f;  // (the last key would order them the other way)
         }, true},
        {"lightmaps", [](RenderObjectEntry&, RenderObjectEntry&, RenderNode& a, RenderNode&) {
             // The second node keeps 0xFFFF, so the smaller index 3 goes first and objects without
             // a lightmap follow lightmapped ones.
             a.rendererData.m_LightmapIndex.indices[0] = 3;
         }, false},
        {"extra stream, larger first", [](RenderObjectEntry&, RenderObjectEntry&, RenderNode& a, RenderNode& b) {
             a.extraStreamID = 9;
             b.extraStreamID = 2;
         }, false},
        {"material", [](RenderObjectEntry& a, RenderObjectEntry& b, RenderNode&, RenderNode&) {
             // A negative id shows that the comparison is signed: read as unsigned, -4 would be a
             // huge number and come last.
             a.materialID = -4;
             b.materialID = 7;
         }, false},
        {"mesh, larger first", [](RenderObjectEntry& a, RenderObjectEntry& b, RenderNode&, RenderNode&) {
             a.meshKey = 0x90000u;
             b.meshKey = 0x10000u;
         }, false},
        {"distance, larger first", [](RenderObjectEntry& a, RenderObjectEntry& b, RenderNode&, RenderNode&) {
             // Larger is meant with the sign: -1 is greater than -9 although its magnitude is
             // smaller.
             a.sortDistance = -1.0f;
             b.sortDistance = -9.0f;
         }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        // The cases share both nodes, so a value left by an earlier case could decide a later one
        // before its own key is reached. Clearing also wipes the lightmap indices, which is why
        // they are set back to 0xFFFF.
        std::memset(static_cast<void*>(&f.Node(0)), 0, sizeof(RenderNode) * 2);
        for (int i = 0; i < 2; ++i)
            f.Node(i).rendererData.m_LightmapIndex.indices[0] = f.Node(i).rendererData.m_LightmapIndex.indices[1] = 0xFFFF;
        RenderObjectEntry a = Entry(0, 0, 1.0f), b = Entry(1, 0, 1.0f);
        c.set(a, b, f.Node(0), f.Node(1));
        EXPECT_TRUE(DeferredObjectOrder(a, b, nodes, c.distanceSort));
        // Asking both ways round tells a real order from a comparison that answers true for any
        // pair.
        EXPECT_FALSE(DeferredObjectOrder(b, a, nodes, c.distanceSort));
    }
    const RenderObjectEntry same = Entry(0, 0, 1.0f);
    // Sorting with std::sort needs a strict order, in which an entry never comes before itself.
    EXPECT_FALSE(DeferredObjectOrder(same, same, nodes, true)) << "equal entries are not ordered";
}

TEST(DeferredShading, ClassificationSplitsNearLeftoverAndReceivingObjects)
{
    DeferredFixture f(5);
    // Bounds: node 0 at depth 5, node 1 at depth 50 (reaching to 48), node 2 at depth 50 reaching to 39.
    const float depths[5] = {5, 50, 50, 5, 5};
    // The nearest depth is what counts against the shadow distance of 40: 5 - 1 = 4 is within, 50
    // - 2 = 48 is beyond, and 50 - 11 = 39 is just within.
    const float extents[5] = {1, 2, 11, 1, 1};
    for (int i = 0; i < 5; ++i)
        f.Node(i).rendererData.m_TransformInfo.worldAABB = AABB(Vector3f(0, 0, depths[i]), Vector3f(extents[i], extents[i], extents[i]));
    // Nodes 1 and 2 never get this flag. Node 2 is near but receives no shadows, so its large box
    // must not widen the receiver bounds checked below.
    f.Node(0).rendererData.m_Flags = BaseRenderer::kReceiveShadowsBit;
    f.Node(3).rendererData.m_Flags = BaseRenderer::kReceiveShadowsBit;
    f.Node(3).rendererData.m_LightmapIndex.indices[0] = 2;  // lightmapped
    f.Node(4).rendererData.m_Flags = BaseRenderer::kReceiveShadowsBit;

    // Shared by both rounds on purpose: the second round expects exactly two entries starting with
    // node 3, which holds only if classification drops node 4 left from the first.
    RenderObjectList leftovers(kMemTempAlloc);
    for (bool mixed : {false, true})
    {
        SCOPED_TRACE(mixed ? "mixed main light" : "realtime main light");
        DeferredShadingState* state = QORVA_NEW(DeferredShadingState, kMemTempJobAlloc)(*f.context);
        state->shadowDistance = 40.0f;
        state->mixedMainLight = mixed;
        state->leftovers = &leftovers;
        // Node 4 has no DEFERRED pass (no sub-shader and no shader).
        const int subShaders[5] = {0, 0, 0, 0, 0xFFFF};
        for (int i = 0; i < 5; ++i)
        {
            state->objects.push_back(Entry((uint32_t)i, subShaders[i], depths[i]));
            // The order list is the identity here, so leftovers come out in node order.
            state->order.push_back((uint32_t)i);
        }
        ClassifyDeferredObjects(*state);
        ASSERT_EQ(state->objectFlags.size(), 5u);
        EXPECT_EQ(state->objectFlags[0], kDeferredObjectNear);
        EXPECT_EQ(state->objectFlags[1], 0) << "entirely beyond the shadow distance";
        EXPECT_EQ(state->objectFlags[2], kDeferredObjectNear) << "its bounds reach within the shadow distance";
        // Node 3 is lightmapped and receives shadows. That makes it a leftover only with a mixed
        // main light; with a realtime one it stays in the G-buffer.
        EXPECT_EQ(state->objectFlags[3], mixed ? kDeferredObjectNear | kDeferredObjectLeftover : kDeferredObjectNear);
        EXPECT_EQ(state->objectFlags[4], kDeferredObjectNear) << "a leftover without a DEFERRED pass keeps its flag clear";
        // Node 4 is a leftover in both rounds for want of a DEFERRED pass, so the list is node 4
        // alone, then nodes 3 and 4.
        ASSERT_EQ(leftovers.size(), mixed ? 2u : 1u);
        EXPECT_EQ(leftovers[0].nodeIndex, mixed ? 3u : 4u);
        // In the realtime round node 4 is the only leftover, so its shadow flag alone has to
        // account for this.
        EXPECT_TRUE(state->forwardReceivers);
        // The receivers near the camera: nodes 0, 3 and 4 (all at depth 5).
        EXPECT_EQ(state->receiverBounds.GetMin(), Vector3f(-1, -1, 4));
        // Depth 5 with extent 1 gives z from 4 to 6. Had node 2 been included, the box would reach
        // to z 61 and to 11 sideways.
        EXPECT_EQ(state->receiverBounds.GetMax(), Vector3f(1, 1, 6));
        // The state is reference counted: whoever drops the last reference deletes it, with the
        // label it was allocated under.
        if (state->DropRef())
            QORVA_DELETE(state, kMemTempJobAlloc);
    }
}

TEST(DeferredStencil, GBufferReferencesForATableOfNodes)
{
    // The first light excludes layer 9, the second layers 3 and 9. Bits go by rising layer number,
    // not by light, so layer 3 gets bit 0 and layer 9 bit 1.
    const uint32_t masks[2] = {~(1u << 9), ~((1u << 3) | (1u << 9))};
    LightLayerStencilTable table;
    BuildLightLayerStencilTable(masks, 2, table);
    struct Case
    {
        bool notLightmapped, near;
        int layer;
        uint32_t reference;
    };
    // The reference is a sum of bits: 0x80 in every row, 0x40 when not lightmapped, 0x20 beyond
    // the shadow distance, and the layer's own bit at the bottom. A lightmapped, distant object on
    // layer 3 gives 0x80 + 0x20 + 0x01 = 0xA1.
    const Case cases[] = {
        {true, true, 0, 0xC0},   // neither lightmapped nor probe lit, within the shadow distance
        {false, true, 0, 0x80},  // lightmapped
        {true, false, 0, 0xE0},  // beyond the shadow distance
        {false, false, 3, 0xA1}, // on the first excluded layer
        {true, true, 9, 0xC2},   // on the second
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "layer " << c.layer);
        EXPECT_EQ(GBufferStencilReference(c.notLightmapped, c.near, c.layer, table), c.reference);
    }
}

TEST(DeferredStencil, AtMostFourExcludedLayersGetABit)
{
    // Five layers excluded by some light: layers 2, 5, 6, 8 get bits 0 to 3, layer 12 none.
    const uint32_t masks[3] = {~((1u << 2) | (1u << 12)), ~((1u << 5) | (1u << 6)), ~(1u << 8)};
    LightLayerStencilTable table;
    BuildLightLayerStencilTable(masks, 3, table);
    // The count covers every excluded layer, including layer 12, which found no free bit; it is
    // not the number of bits in use.
    EXPECT_EQ(table.excludedLayerCount, 5);
    EXPECT_EQ(table.bits[2], 1);
    EXPECT_EQ(table.bits[5], 2);
    EXPECT_EQ(table.bits[6], 4);
    EXPECT_EQ(table.bits[8], 8);
    // Layer 12 loses out by its number although the first light names it. Were bits given in light
    // order, it would take bit 1 and layer 8 would go without.
    EXPECT_EQ(table.bits[12], 0);
    EXPECT_EQ(table.bits[0], 0);
    EXPECT_EQ(GetLightExcludedStencilBits(masks[0], table), 1u) << "the fifth layer has no bit: its objects are lit";
    // Layers 5 and 6 hold bits 2 and 4, which together make 6.
    EXPECT_EQ(GetLightExcludedStencilBits(masks[1], table), 6u);
    EXPECT_EQ(GetLightExcludedStencilBits(0xFFFFFFFFu, table), 0u);
    EXPECT_EQ(GetLightExcludedStencilBits(~(1u << 12), table), 0u) << "a light excluding only that layer still lights it";
}

TEST(DeferredLights, PlanByBakeClassAndVolume)
{
    LightLayerStencilTable layers;
    // Layer 4 is the only excluded layer and so holds bit 0x01, which shows up in the read mask of
    // the last case alone.
    const uint32_t masks[1] = {~(1u << 4)};
    BuildLightLayerStencilTable(masks, 1, layers);
    struct Case
    {
        const char* name;
        int type, bakedIndex, lightmapping;
        bool crossesNear, crossesFar;
        uint32_t cullingMask;
        int bakeClass, passes;
        bool quad, prePass, insideOut;
        // The value reference1 is compared only for plans of two passes; the 0 in the other rows
        // is a filler.
        uint32_t read0, reference0, reference1;
    };
    // A light inside the view draws its volume after a pre-pass. Crossing the near plane turns the
    // volume inside out and drops the pre-pass, and crossing both planes leaves only a quad. The
    // area light has the same baked index and lightmapping as the first point light, so its type
    // alone puts it in class 2. For the last row, an object on layer 4 stores 0x81 under read mask
    // 0x81 and differs from reference 0x80, while objects on other layers match it.
    const Case cases[] = {
        {"point inside the view", kLightPoint, -1, 4, false, false, ~0u, 0, 1, false, true, false, 0x80, 0x80, 0},
        {"point crossing the near plane", kLightPoint, -1, 4, true, false, ~0u, 0, 1, false, false, true, 0x80, 0x80, 0},
        {"point crossing both planes", kLightPoint, -1, 4, true, true, ~0u, 0, 1, true, false, false, 0x80, 0x80, 0},
        {"directional", kLightDirectional, -1, 4, false, false, ~0u, 0, 1, true, false, false, 0x80, 0x80, 0},
        {"spot inside the view", kLightSpot, -1, 4, false, false, ~0u, 0, 1, false, true, false, 0x80, 0x80, 0},
        {"mixed point: no pre-pass", kLightPoint, 0, 1, false, false, ~0u, 1, 1, false, false, false, 0xC0, 0xC0, 0},
        {"baked directional", kLightDirectional, 2, 2, false, false, ~0u, 2, 2, true, false, false, 0x80, 0xC0, 0x80},
        {"area light", kLightArea, -1, 4, false, false, ~0u, 2, 2, false, false, false, 0x80, 0xC0, 0x80},
        {"excluding layer 4", kLightDirectional, -1, 4, false, false, ~(1u << 4), 0, 1, true, false, false, 0x81, 0x80, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LightData light;
        light.m_Type = c.type;
        light.m_BakedIndex = c.bakedIndex;
        light.m_Lightmapping = c.lightmapping;
        CameraLight active;
        // Fields that the case does not set are zero, so the plan depends on nothing but the
        // table's columns.
        std::memset(static_cast<void*>(&active), 0, sizeof(active));
        active.crossesNearPlane = c.crossesNear;
        active.crossesFarPlane = c.crossesFar;
        active.cullingMask = c.cullingMask;
        const DeferredLightPlan plan = PlanDeferredLight(light, active, layers);
        EXPECT_EQ(plan.bakeClass, c.bakeClass);
        EXPECT_EQ(plan.passCount, c.passes);
        EXPECT_EQ(plan.quad, c.quad);
        EXPECT_EQ(plan.prePass, c.prePass);
        EXPECT_EQ(plan.insideOut, c.insideOut);
        EXPECT_EQ(plan.readMask[0], c.read0);
        EXPECT_EQ(plan.reference[0], c.reference0);
        if (c.passes == 2)
        {
            EXPECT_EQ(plan.readMask[1], c.read0);
            EXPECT_EQ(plan.reference[1], c.reference1);
        }
    }
}

// What becomes of a shadowed light's map: collected to screen space, kept for forward objects later in
// the frame, or returned to the pool after the light.
TEST(DeferredLights, ShadowMapFateByLightCacheAndReceivers)
{
    struct Case
    {
        const char* name;
        int type;
        bool cached, stereo, forwardReceivers, cascaded;
        bool screenSpace, cache, release;
    };
    // Only directional lights are collected to screen space, and a cached one only in stereo. A
    // map that is not yet cached is kept in stereo, or when forward objects receive shadows,
    // except for a directional light without cascades. What is not kept is released; a directional
    // light in stereo does both, because the map stays while the collected texture goes. A cached
    // light is never cached again or released here.
    const Case cases[] = {
        {"spot, no forward receivers", kLightSpot, false, false, false, true, false, false, true},
        {"spot, forward receivers", kLightSpot, false, false, true, true, false, true, false},
        {"point, forward receivers", kLightPoint, false, false, true, false, false, true, false},
        {"directional, cascades, forward receivers", kLightDirectional, false, false, true, true, true, true, false},
        {"directional, no cascades: never kept", kLightDirectional, false, false, true, false, true, false, true},
        {"directional, no forward receivers", kLightDirectional, false, false, false, true, true, false, true},
        {"directional in stereo: map kept, collected texture released", kLightDirectional, false, true, false, true, true, true, true},
        {"spot in stereo", kLightSpot, false, true, false, true, false, true, false},
        {"cached directional: already collected", kLightDirectional, true, false, true, true, false, false, false},
        {"cached directional in stereo: collected again", kLightDirectional, true, true, true, true, true, false, false},
        {"cached spot", kLightSpot, true, false, false, true, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const DeferredShadowFate fate = DecideDeferredShadowFate(c.type, c.cached, c.stereo, c.forwardReceivers, c.cascaded);
        EXPECT_EQ(fate.screenSpace, c.screenSpace);
        EXPECT_EQ(fate.cache, c.cache);
        EXPECT_EQ(fate.release, c.release);
    }
}

TEST(LegacyDeferred, EqualDistancesGoByTheLargerSecondaryOrder)
{
    DeferredFixture f(2);
    const RenderNode* nodes = f.scene->queue.GetNodes();
    f.Node(0).secondaryOrder = 3;
    f.Node(1).secondaryOrder = 9;
    RenderObjectEntry a = Entry(0, 0, 1.0f), b = Entry(1, 0, 1.0f);
    // Every earlier key is tied as well, so the decision falls to the secondary order, where 9
    // beats 3 and the second entry goes first.
    a.sortDistance = b.sortDistance = -4.0f;
    EXPECT_TRUE(LegacyDeferredObjectOrder(b, a, nodes, false)) << "the larger secondary order first";
    EXPECT_FALSE(LegacyDeferredObjectOrder(a, b, nodes, false));
    // Different distances: the larger first, whatever the secondary order.
    a.sortDistance = -1.0f;
    // Now -1 is larger than -4, so the first entry leads despite its smaller secondary order.
    EXPECT_TRUE(LegacyDeferredObjectOrder(a, b, nodes, false));
    // An earlier key decides before either.
    b.materialID = -5;
    // Material -5 is below the first entry's 0, which outweighs the first entry's larger distance.
    EXPECT_TRUE(LegacyDeferredObjectOrder(b, a, nodes, false));
    // The sub-shader: the entry's own, else the shader's legacy path sub-shader (none without a shader).
    EXPECT_EQ(LegacyDeferredSubShader(Entry(0, 2, 1.0f)), 2);
    // Both 0x7FFF and 0xFFFF send the lookup to the shader. The cleared entry has none, so the
    // answer is -1.
    EXPECT_EQ(LegacyDeferredSubShader(Entry(0, 0x7FFF, 1.0f)), -1);
    EXPECT_EQ(LegacyDeferredSubShader(Entry(0, 0xFFFF, 1.0f)), -1);
}
