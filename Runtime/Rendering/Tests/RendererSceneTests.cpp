/*
 * Tests the packed state of a renderer and the scene that keeps renderers in one node array, with
 * slots bound to occlusion objects first and dynamic renderers behind them. A handle is an index
 * into that array, so removals and occlusion rebinds move nodes and must tell the moved renderers.
 * While the add/remove lock is held, adds are refused and removals wait until ApplyPendingRemovals
 * or EndFrameVisibility runs after the unlock. Visibility arrives through the culling callback,
 * and EndFrameVisibility closes the frame. The last test mixes these operations at random and
 * compares the scene with a simple model.
 */
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Rendering/Tests/CullingTestSupport.h"
#include "Rendering/Tests/RenderingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>

namespace
{
// The tests give renderers different x values, so a box found in a slot tells whose bounds it
// holds.
AABB Box(float x, float y = 0, float z = 0, float e = 1) { return AABB(Vector3f(x, y, z), Vector3f(e, e, e)); }

// Keeps the returned handle in the renderer, as the scene reports only later moves. When the add
// is refused under the lock, m_Handle becomes -1.
SceneHandle Add(RendererScene& scene, TestRenderer& r)
{
    r.m_Handle = scene.AddRenderer(&r);
    return r.m_Handle;
}

// Marks the given handles seen by one camera (static and dynamic lists).
void SeeHandles(RendererScene& scene, const std::vector<int>& handles)
{
    // Dynamic lists count from the start of the dynamic block, so the static count is subtracted
    // from those handles. With 7 static slots, handle 2 stays static index 2 and handle 9 becomes
    // dynamic index 2.
    std::vector<int> statics, dynamics;
    for (int h : handles)
        (h < scene.GetStaticRendererCount() ? statics : dynamics).push_back(h < scene.GetStaticRendererCount() ? h : h - scene.GetStaticRendererCount());
    IndexList lists[kRendererArrayCount];
    lists[kStaticRenderers] = IndexList(statics.data(), (int)statics.size(), (int)statics.size());
    lists[kDynamicRenderers] = IndexList(dynamics.data(), (int)dynamics.size(), (int)dynamics.size());
    RendererCullData arrays[kRendererArrayCount];
    // The scene learns of visibility through this global callback. Each call stands for one
    // camera, so two calls before EndFrameVisibility are two cameras in one frame.
    GlobalCallbacks::Get().cullingFinishedCallbacks.Invoke(lists, arrays);
}
}  // namespace

TEST(BaseRendererTest, ConstructionSetsTheFlagWordAndInitialValues)
{
    TestRenderer r(3, Box(0), kRendererSprite);
    EXPECT_EQ(kRendererSprite, r.GetRendererType());
    EXPECT_EQ(kShadowCastingOn, r.GetShadowCastingMode());
    EXPECT_TRUE(r.GetReceiveShadows());
    EXPECT_TRUE(r.GetMotionVectors());
    EXPECT_FALSE(r.IsVisibleInScene());
    EXPECT_FALSE(r.HasLastFrameVertexPositions());
    EXPECT_EQ(0u, r.GetFlags() & 0x1FA80u);  // bits 7, 9, 11-16 clear
    EXPECT_EQ(0x80008000u, r.GetGlobalLayeringData());
    EXPECT_EQ(kLightmapIndexNone, r.GetLightmapIndex(kStaticLightmap));
    // The "none" index comes out of the int accessor as -1, so callers need not know the stored
    // value.
    EXPECT_EQ(-1, r.GetLightmapIndexInt(kDynamicLightmap));
    EXPECT_EQ(Vector4f(1, 1, 0, 0), r.GetLightmapST(kDynamicLightmap));
    EXPECT_EQ(-1, r.GetLastLightProbeTetIndex());
    // A new renderer starts dirty, so the first read of its world bounds has to go through the
    // transform update.
    EXPECT_TRUE(r.NeedsToUpdateTransformInfo());
    EXPECT_EQ(1u << 3, r.GetLayerMask());
    EXPECT_TRUE(r.IsRenderer());
    EXPECT_FALSE(r.IsIntermediateRenderer());
    EXPECT_TRUE(TestRenderer(0, Box(0), kRendererIntermediate).IsIntermediateRenderer());
}

TEST(BaseRendererTest, AccessorsWriteOnlyTheirBits)
{
    struct Case
    {
        const char* name;
        void (*set)(BaseRenderer&);
        // The bits that must differ between the flag word before and after the setter. Any extra
        // bit that changes fails the case.
        uint32_t expectedChange;
    };
    // The two probe usages are neighbouring two-bit fields that start at zero: reflection in bits
    // 13 and 14, light in bits 15 and 16. Light usage 2 is binary 10 and sets 0x10000. Usage 5 is
    // binary 101, keeps only its low 01 and sets 0x8000, so the value cannot spill into the bits
    // above.
    const Case cases[] = {
        {"shadows only", [](BaseRenderer& r) { r.SetShadowCastingMode(kShadowCastingShadowsOnly); }, 0x80u},
        {"shadows off", [](BaseRenderer& r) { r.SetShadowCastingMode(kShadowCastingOff); }, 0x40u},
        {"no receive", [](BaseRenderer& r) { r.SetReceiveShadows(false); }, 0x100u},
        {"no motion", [](BaseRenderer& r) { r.SetMotionVectors(false); }, 0x400u},
        {"reflection probes 3", [](BaseRenderer& r) { r.SetReflectionProbeUsage(3); }, 0x6000u},
        {"light probes 2", [](BaseRenderer& r) { r.SetLightProbeUsage(2); }, 0x10000u},
        {"light probes 5 keeps two bits", [](BaseRenderer& r) { r.SetLightProbeUsage(5); }, 0x8000u},
        {"visible", [](BaseRenderer& r) { r.RendererBecameVisible(); }, 0x800u},
    };
    for (const Case& c : cases)
    {
        // A fresh renderer for each case keeps one setter's change out of the next comparison.
        TestRenderer r(0, Box(0), kRendererLine);
        const uint32_t before = r.GetFlags();
        c.set(r);
        EXPECT_EQ(c.expectedChange, before ^ r.GetFlags()) << c.name;
        EXPECT_EQ(kRendererLine, r.GetRendererType()) << c.name;
    }
    TestRenderer r(0, Box(0));
    r.SetLightProbeUsage(2);
    EXPECT_EQ(2, r.GetLightProbeUsage());
    r.SetLightmapIndexIntNoDirty(-1, kStaticLightmap);
    EXPECT_EQ(-1, r.GetLightmapIndexInt(kStaticLightmap));
    r.SetLightmapIndexIntNoDirty(7, kDynamicLightmap);
    EXPECT_EQ(7, r.GetLightmapIndexInt(kDynamicLightmap));
    r.SetLightmapSTNoDirty(Vector4f(2, 3, 4, 5), kStaticLightmap);
    EXPECT_EQ(Vector4f(2, 3, 4, 5), r.GetLightmapSTArray()[0]);

    // The world bounds come through the transform update, which clears both dirty flags.
    r.SetBounds(Box(5));
    EXPECT_EQ(Box(5), r.GetWorldAABB());
    EXPECT_FALSE(r.NeedsToUpdateTransformInfo());
    TestRenderer copy(0, Box(0));
    // The assignment also copies the cached transform info. It is read through the accessor that
    // does not update, so the box cannot come from a fresh calculation.
    copy = r;
    EXPECT_EQ(r.GetFlags(), copy.GetFlags());
    EXPECT_EQ(Box(5), copy.GetTransformInfoDoNotUpdate().worldAABB);
}

TEST(RendererSceneTest, RemovalRules)
{
    RendererSceneScope scope;
    RendererScene& scene = scope.scene();
    TestRenderer a(0, Box(1)), b(0, Box(2)), c(0, Box(3));
    EXPECT_EQ(0, Add(scene, a));
    EXPECT_EQ(1, Add(scene, b));
    EXPECT_EQ(2, Add(scene, c));
    // Adding a renderer already updates its previous-frame data once, which later counts have to
    // include.
    EXPECT_EQ(1, a.m_PreviousFrameUpdates);

    // The last node moves into the freed slot with its bounds and is told its new handle.
    EXPECT_EQ(&a, scene.RemoveRenderer(0));
    ASSERT_EQ(2u, scene.GetRendererNodeCount());
    EXPECT_EQ(&c, scene.GetRendererNode(0).renderer);
    EXPECT_EQ(Box(3), scene.GetBounds()[0]);
    EXPECT_EQ(0, c.m_Handle);
    EXPECT_EQ(1, c.m_HandleChanges);

    // Removing the last node notifies nobody.
    EXPECT_EQ(&b, scene.RemoveRenderer(1));
    EXPECT_EQ(1u, scene.GetRendererNodeCount());
    EXPECT_EQ(0, b.m_HandleChanges);

    RenderingLogCapture log;
    // One node is left, so handle 1 lies just past the end and -1 just before the start. Both are
    // logged, return null and leave the scene as it was.
    EXPECT_EQ(nullptr, scene.RemoveRenderer(1));
    EXPECT_EQ(nullptr, scene.RemoveRenderer(-1));
    EXPECT_EQ(2, log.Count("Invalid SceneHandle"));
    EXPECT_EQ(1u, scene.GetRendererNodeCount());
}

TEST(RendererSceneTest, DeferredRemovalsRunHighestHandleFirst)
{
    RendererSceneScope scope;
    RendererScene& scene = scope.scene();
    std::vector<std::unique_ptr<TestRenderer>> renderers;
    for (int i = 0; i < 10; ++i)
    {
        // The scene holds plain pointers to the renderers. Each one is allocated on its own so
        // that its address stays the same when the vector grows.
        renderers.emplace_back(new TestRenderer(0, Box((float)i)));
        Add(scene, *renderers.back());
    }
    scene.SetPreventAddRemoveRenderer(true);
    TestRenderer late;
    EXPECT_EQ(-1, scene.AddRenderer(&late));
    // Under the lock the removal still returns the renderer, but the node only gets its pending
    // mark. It keeps its slot and handle until the queue is applied.
    EXPECT_EQ(renderers[3].get(), scene.RemoveRenderer(3));
    EXPECT_EQ(renderers[7].get(), scene.RemoveRenderer(7));
    EXPECT_EQ(renderers[3].get(), scene.RemoveRenderer(3));  // a second request is not queued twice
    EXPECT_EQ(10u, scene.GetRendererNodeCount());
    EXPECT_TRUE(scene.GetRendererNode(3).pendingRemoval);
    scene.ApplyPendingRemovals();  // nothing while locked
    EXPECT_EQ(10u, scene.GetRendererNodeCount());
    scene.SetPreventAddRemoveRenderer(false);
    scene.ApplyPendingRemovals();

    // 7 first: node 9 fills 7; then 3: node 8 fills 3. Had 3 gone first, node 9 would have moved
    // into 3 and the removal of 7 would have hit it.
    ASSERT_EQ(8u, scene.GetRendererNodeCount());
    EXPECT_EQ(renderers[9].get(), scene.GetRendererNode(7).renderer);
    EXPECT_EQ(renderers[8].get(), scene.GetRendererNode(3).renderer);
    EXPECT_TRUE(scene.GetPendingRemovals().empty());
}

TEST(RendererSceneTest, VisibilityMessagesOncePerFrameAndInvisibleWhenTheNextFrameCloses)
{
    RendererSceneScope scope;
    RendererScene& scene = scope.scene();
    TestRenderer a(0, Box(1)), b(0, Box(2));
    Add(scene, a);
    Add(scene, b);

    // Frame n: two cameras see a; b is seen by the second only.
    SeeHandles(scene, {0});
    SeeHandles(scene, {0, 1});
    EXPECT_EQ(1, a.m_BecameVisible);
    EXPECT_EQ(1, b.m_BecameVisible);
    EXPECT_TRUE(a.IsVisibleInScene());
    scene.EndFrameVisibility();  // closes frame n
    // Frame n+1: only a is seen; a gets no second message.
    SeeHandles(scene, {0});
    EXPECT_EQ(1, a.m_BecameVisible);
    // The frame is still open and another camera could see b, so it has not been told anything
    // yet.
    EXPECT_EQ(0, b.m_BecameInvisible);
    scene.EndFrameVisibility();  // closes frame n+1
    // The message comes when a whole frame has closed without b being seen. It was last seen in
    // frame n, so closing n+1 sends it.
    EXPECT_EQ(1, b.m_BecameInvisible);
    EXPECT_FALSE(b.IsVisibleInScene());
    EXPECT_EQ(0, a.m_BecameInvisible);

    // A visible renderer moved by a removal keeps its state: no lost invisible message.
    TestRenderer c(0, Box(3));
    Add(scene, c);
    SeeHandles(scene, {2});
    scene.EndFrameVisibility();
    scene.RemoveRenderer(0);  // c moves into 0
    EXPECT_EQ(0, c.m_Handle);
    SeeHandles(scene, {0});
    // The state moved with the node from slot 2 to slot 0. Had it stayed behind, c would count as
    // newly seen and get a second message.
    EXPECT_EQ(1, c.m_BecameVisible);
    scene.EndFrameVisibility();
    // The first call closes a frame in which c was seen. The second closes a frame without any
    // camera, and that one makes c invisible.
    scene.EndFrameVisibility();
    EXPECT_EQ(1, c.m_BecameInvisible);
}

TEST(RendererSceneTest, PendingBoundsAndPreviousFrameDataSkipPendingRemovals)
{
    RendererSceneScope scope;
    RendererScene& scene = scope.scene();
    TestRenderer a(0, Box(1)), b(0, Box(2));
    Add(scene, a);
    Add(scene, b);
    a.SetBounds(Box(10));
    scene.SetDirtyBounds(0);
    // The scene keeps its own copy of the bounds. Marking them dirty changes nothing until the
    // pending updates are applied.
    EXPECT_EQ(Box(1), scene.GetBounds()[0]);
    scene.ApplyPendingBoundsUpdates();
    EXPECT_EQ(Box(10), scene.GetBounds()[0]);
    EXPECT_FALSE(scene.GetRendererNode(0).dirtyBounds);

    // Locking, removing and unlocking leaves a removal that is queued but not applied: opening the
    // lock does not run the queue.
    scene.SetPreventAddRemoveRenderer(true);
    scene.RemoveRenderer(1);
    scene.SetPreventAddRemoveRenderer(false);
    const int before = b.m_PreviousFrameUpdates;
    scene.UpdateAllPreviousFrameData();
    EXPECT_EQ(before, b.m_PreviousFrameUpdates);
    // One update came from adding a and one from this call. The pending b was passed over.
    EXPECT_EQ(2, a.m_PreviousFrameUpdates);
    // A node waiting for removal hears nothing, and the closing frame applies the removal.
    SeeHandles(scene, {0, 1});
    EXPECT_EQ(0, b.m_BecameVisible);
    scene.EndFrameVisibility();
    EXPECT_EQ(1u, scene.GetRendererNodeCount());

    // Seen in frame n, removal deferred in frame n+1: closing n+1 does not call the renderer.
    TestRenderer c(0, Box(3));
    Add(scene, c);
    // Handle 1 belongs to c now, because the closing frame above removed b.
    SeeHandles(scene, {1});
    EXPECT_EQ(1, c.m_BecameVisible);
    scene.EndFrameVisibility();
    scene.SetPreventAddRemoveRenderer(true);
    scene.RemoveRenderer(1);
    scene.SetPreventAddRemoveRenderer(false);
    scene.EndFrameVisibility();
    EXPECT_EQ(0, c.m_BecameInvisible);
    EXPECT_EQ(1u, scene.GetRendererNodeCount());
}

TEST(RendererSceneTest, OcclusionBindingPutsStaticRenderersAtTheirHandles)
{
    RendererSceneScope scope;
    FakeUmbraScope umbra;
    RendererScene& scene = scope.scene();
    std::vector<std::unique_ptr<TestRenderer>> renderers;
    for (int i = 0; i < 10; ++i)
    {
        renderers.emplace_back(new TestRenderer(0, Box((float)i)));
        Add(scene, *renderers.back());
        // The binding finds renderers by instance ID, so each one has to be registered before the
        // rebuild.
        FakeUmbraScope::Renderers()[renderers.back()->m_InstanceID] = renderers.back().get();
    }
    // Static objects 0..3 name the renderers at handles 9, 2, a missing object, 0; two more
    // objects carry a negative and an out-of-range user index, and one names handle 2 again.
    FakeOcclusionData data;
    // Entry k is the position in instanceIDs that static object k refers to. There are four IDs,
    // so -1 and 17 are out of range, object 2 finds no renderer, and object 6 repeats object 1.
    // That leaves three bound renderers and four placeholders.
    data.userIndices = {0, 1, 2, 3, -1, 17, 1};
    TestSceneSettings settings;
    settings.data = AsOcclusionData(data);
    settings.instanceIDs = {renderers[9]->m_InstanceID, renderers[2]->m_InstanceID, 424242, renderers[0]->m_InstanceID};
    scene.RebuildOcclusionBinding(&settings);

    ASSERT_EQ(7, scene.GetStaticRendererCount());
    ASSERT_EQ(14u, scene.GetRendererNodeCount());  // 10 renderers + placeholders for objects 2, 4, 5 and 6
    EXPECT_EQ(renderers[9].get(), scene.GetRendererNode(0).renderer);
    EXPECT_EQ(renderers[2].get(), scene.GetRendererNode(1).renderer);
    EXPECT_EQ(nullptr, scene.GetRendererNode(2).renderer);
    EXPECT_EQ(renderers[0].get(), scene.GetRendererNode(3).renderer);
    // Object 6 names the renderer that object 1 already holds. The first object keeps it and the
    // later slot stays empty, as a renderer can have only one handle.
    for (int i = 4; i < 7; ++i)
        EXPECT_EQ(nullptr, scene.GetRendererNode(i).renderer) << i;
    // A static slot must equal its occlusion object's index, since visibility results for static
    // objects are used as handles directly. That is why objects without a renderer still take a
    // slot.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(i, scene.GetRendererNode(i).occlusionIndex);
    EXPECT_EQ(Box(9), scene.GetBounds()[0]);
    // Displaced dynamic renderers sit behind the static block, each at the handle it was told.
    std::set<TestRenderer*> dynamic;
    for (int h = 7; h < 14; ++h)
    {
        TestRenderer* r = static_cast<TestRenderer*>(scene.GetRendererNode(h).renderer);
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(h, r->m_Handle);
        EXPECT_EQ(-1, scene.GetRendererNode(h).occlusionIndex);
        EXPECT_EQ(r->m_Bounds, scene.GetBounds()[h]);
        dynamic.insert(r);
    }
    // Seven different renderers in seven slots: none was lost or entered twice when the static
    // block pushed them back.
    EXPECT_EQ(7u, dynamic.size());
    EXPECT_EQ(7, scene.GetDynamicRendererCount());
    ASSERT_NE(nullptr, scene.GetPortalStates());
    scene.SetOcclusionPortalOpen(1, true);
    EXPECT_EQ(1, umbra.umbra.m_OpenPortalCalls);

    // Removing a static renderer keeps its slot; detaching drops the empty slots.
    scene.RemoveRenderer(0);
    // Filling the gap with another node would break the match between slot and occlusion object,
    // so only the renderer pointer is cleared.
    EXPECT_EQ(14u, scene.GetRendererNodeCount());
    EXPECT_EQ(nullptr, scene.GetRendererNode(0).renderer);
    scene.MarkOcclusionDataChanged();
    EXPECT_EQ(nullptr, scene.GetOcclusionData());
    EXPECT_EQ(0, scene.GetStaticRendererCount());
    // Of 14 nodes, five are empty: the four placeholders and slot 0, whose renderer was just
    // removed. The nine left close up and all become dynamic.
    EXPECT_EQ(9u, scene.GetRendererNodeCount());
    for (SceneHandle h = 0; h < 9; ++h)
    {
        ASSERT_NE(nullptr, scene.GetRendererNode(h).renderer);
        EXPECT_EQ(h, static_cast<TestRenderer*>(scene.GetRendererNode(h).renderer)->m_Handle);
    }
}

TEST(RendererSceneTest, DetachingUnderTheLockStepsPastDeferredSlots)
{
    RendererSceneScope scope;
    FakeUmbraScope umbra;
    RendererScene& scene = scope.scene();
    TestRenderer a(0, Box(1));
    Add(scene, a);
    FakeOcclusionData data;
    // Neither object names a renderer, so both get placeholders and a is pushed back to handle 2,
    // which makes three nodes.
    data.userIndices = {-1, -1};
    TestSceneSettings settings;
    settings.data = AsOcclusionData(data);
    scene.RebuildOcclusionBinding(&settings);
    ASSERT_EQ(3u, scene.GetRendererNodeCount());
    scene.SetPreventAddRemoveRenderer(true);
    scene.DetachOcclusionData();  // must return: both placeholders are deferred
    // The node count does not fall under the lock, so a loop that waits for the empty slots to
    // disappear would never end.
    EXPECT_EQ(3u, scene.GetRendererNodeCount());
    EXPECT_EQ(2u, scene.GetPendingRemovals().size());
    scene.SetPreventAddRemoveRenderer(false);
    scene.ApplyPendingRemovals();
    ASSERT_EQ(1u, scene.GetRendererNodeCount());
    EXPECT_EQ(&a, scene.GetRendererNode(0).renderer);
    // The higher slot goes first: a moves from 2 to 1, then from 1 to 0, and must have been told
    // of the last move.
    EXPECT_EQ(0, a.m_Handle);
}

// Random sequences of scene operations against a plain model: which renderers are in the scene,
// where each was last told it lives, its bounds, and which visibility messages it must have had.
TEST(RendererSceneTest, RandomOperationsAgreeWithAPlainModel)
{
    RendererSceneScope scope;
    FakeUmbraScope umbra;
    RendererScene& scene = scope.scene();
    // The fixed seed repeats the sequence on every run, so a step number from a failure can be
    // reached again.
    std::mt19937 random(1234);
    auto roll = [&](int n) { return (int)(random() % (unsigned)n); };

    // What the scene should know about one renderer. The two seen flags cover the last closed
    // frame and the open one, and start afresh when a renderer enters or leaves. The expected
    // message counts run through the whole test, because the renderer's own counters are never
    // reset.
    struct ModelEntry
    {
        bool inScene = false;
        bool pending = false;
        bool seenPrevious = false;
        bool seenNow = false;
        int expectVisible = 0;
        int expectInvisible = 0;
    };
    const int kRenderers = 40;
    std::vector<std::unique_ptr<TestRenderer>> renderers;
    std::vector<ModelEntry> model(kRenderers);
    for (int i = 0; i < kRenderers; ++i)
    {
        renderers.emplace_back(new TestRenderer(i % 32, Box((float)i)));
        FakeUmbraScope::Renderers()[renderers.back()->m_InstanceID] = renderers.back().get();
    }
    FakeOcclusionData data;
    TestSceneSettings settings;
    settings.data = AsOcclusionData(data);
    // This is a depth, not a flag: the lock nests, and each lock call needs its own unlock before
    // removals can run again.
    int lock = 0;
    int expectedInvalid = 0;
    RenderingLogCapture log;

    auto check = [&](int step) {
        SCOPED_TRACE(step);
        int inScene = 0;
        for (int i = 0; i < kRenderers; ++i)
        {
            TestRenderer& r = *renderers[(size_t)i];
            const ModelEntry& m = model[(size_t)i];
            // The counts are compared for renderers outside the scene too, so a message sent after
            // a removal is caught.
            EXPECT_EQ(m.expectVisible, r.m_BecameVisible) << i;
            EXPECT_EQ(m.expectInvisible, r.m_BecameInvisible) << i;
            if (!m.inScene)
                continue;
            ++inScene;
            ASSERT_GE(r.m_Handle, 0) << i;
            ASSERT_LT((size_t)r.m_Handle, scene.GetRendererNodeCount()) << i;
            const SceneNode& node = scene.GetRendererNode(r.m_Handle);
            EXPECT_EQ(&r, node.renderer) << i;
            EXPECT_EQ(m.pending, node.pendingRemoval != 0) << i;
            // A dirty node may still hold old bounds, so the copies are compared only once the
            // update has been applied.
            if (!node.dirtyBounds)
            {
                EXPECT_EQ(r.m_Bounds, scene.GetBounds()[r.m_Handle]) << i;
            }
        }
        // No node holds a renderer the model does not have there; the dynamic block has no holes
        // except deferred placeholders.
        int withRenderer = 0;
        // Static slots may be empty, as they stand for occlusion objects. Behind them a node
        // without a renderer is allowed only while its removal is waiting.
        for (size_t h = 0; h < scene.GetRendererNodeCount(); ++h)
        {
            const SceneNode& node = scene.GetRendererNode((SceneHandle)h);
            if (node.renderer != nullptr)
                ++withRenderer;
            else if ((int)h >= scene.GetStaticRendererCount())
            {
                EXPECT_TRUE(node.pendingRemoval) << h;
            }
        }
        // Every renderer of the model was found at its own handle above. With equal totals there
        // can be no stray or doubled node either.
        EXPECT_EQ(inScene, withRenderer);
        EXPECT_GE(scene.GetDynamicRendererCount(), 0);
        // Each invalid removal must be logged exactly once, and none of the other operations may
        // log this message.
        EXPECT_EQ(expectedInvalid, log.Count("Invalid SceneHandle"));
    };

    // Each step rolls one operation by weight and one renderer. An operation that does not apply
    // in the present state skips the step, and with it the check.
    for (int step = 0; step < 3000; ++step)
    {
        const int op = roll(100);
        const int i = roll(kRenderers);
        TestRenderer& r = *renderers[(size_t)i];
        ModelEntry& m = model[(size_t)i];
        if (op < 30)
        {
            if (m.inScene)
                continue;
            const SceneHandle h = Add(scene, r);
            if (lock > 0)
                EXPECT_EQ(-1, h);
            else
            {
                // The new entry starts unseen but carries the message counts over.
                m = ModelEntry{true, false, false, false, m.expectVisible, m.expectInvisible};
                r.m_HandleChanges = 0;
            }
        }
        else if (op < 50)
        {
            if (!m.inScene || m.pending)
                continue;
            EXPECT_EQ(&r, scene.RemoveRenderer(r.m_Handle));
            // Under the lock the renderer stays in the model as pending and keeps its handle,
            // because its node can still be moved until the queue is applied.
            if (lock > 0)
                m.pending = true;
            else
            {
                m.inScene = false;
                r.m_Handle = -1;
            }
        }
        else if (op < 55)
        {
            // The handle is either -1 to -5 or the node count plus 0 to 4, so it always lies
            // outside the array. This also runs under the lock, where the call must be logged and
            // must queue nothing.
            scene.RemoveRenderer(roll(2) ? -1 - roll(5) : (SceneHandle)scene.GetRendererNodeCount() + roll(5));
            ++expectedInvalid;
        }
        else if (op < 62)
        {
            if (lock < 3)
            {
                scene.SetPreventAddRemoveRenderer(true);
                ++lock;
            }
        }
        else if (op < 72)
        {
            if (lock == 0)
                continue;
            scene.SetPreventAddRemoveRenderer(false);
            // Half of the final unlocks leave the queue unapplied, so that later operations also
            // meet pending nodes while the lock is open.
            if (--lock == 0 && roll(2))
            {
                scene.ApplyPendingRemovals();
                for (int k = 0; k < kRenderers; ++k)
                    if (model[(size_t)k].pending)
                    {
                        model[(size_t)k] = ModelEntry{false, false, false, false, model[(size_t)k].expectVisible, model[(size_t)k].expectInvisible};
                        renderers[(size_t)k]->m_Handle = -1;
                    }
            }
        }
        else if (op < 82)
        {
            if (!m.inScene)
                continue;
            r.SetBounds(Box((float)roll(100), (float)roll(10)));
            scene.SetDirtyBounds(r.m_Handle);
            if (roll(2))
                scene.ApplyPendingBoundsUpdates();
        }
        else if (op < 92)
        {
            // A frame: one or two cameras see random renderers, then the frame is closed (which
            // applies removals deferred by scripts, never while a camera is running).
            if (lock > 0)
                continue;
            // The limit is rolled again on each pass, yet there are at most two cameras: the first
            // always runs, the second half of the time, and a third never.
            for (int camera = 0; camera < 1 + roll(2); ++camera)
            {
                std::vector<int> seen;
                for (int k = 0; k < kRenderers; ++k)
                {
                    ModelEntry& e = model[(size_t)k];
                    if (!e.inScene || e.pending || roll(3) != 0)
                        continue;
                    seen.push_back(renderers[(size_t)k]->m_Handle);
                    // A message is due only if the renderer was seen neither in the last frame nor
                    // by an earlier camera of this one. Setting seenNow afterwards stops the
                    // second camera from counting it again.
                    if (!e.seenNow && !e.seenPrevious)
                        ++e.expectVisible;
                    e.seenNow = true;
                }
                SeeHandles(scene, seen);
            }
            scene.EndFrameVisibility();
            for (ModelEntry& e : model)
            {
                // This is decided before the flags move on to the next frame. A pending renderer
                // gets no message, and its entry is cleared below because closing the frame also
                // applies the removals.
                if (e.inScene && !e.pending && e.seenPrevious && !e.seenNow)
                    ++e.expectInvisible;
                e.seenPrevious = e.seenNow;
                e.seenNow = false;
                if (e.pending)
                    e = ModelEntry{false, false, false, false, e.expectVisible, e.expectInvisible};
            }
            for (int k = 0; k < kRenderers; ++k)
                if (!model[(size_t)k].inScene)
                    renderers[(size_t)k]->m_Handle = -1;
        }
        else if (op < 97)
        {
            // Bind random baked objects (some missing, some named twice), as the render manager
            // does before a camera.
            if (lock > 0)
                continue;
            data.userIndices.clear();
            settings.instanceIDs.clear();
            const int objects = roll(8);
            for (int k = 0; k < objects; ++k)
            {
                // About a quarter of the IDs match no renderer, and the others may repeat. With
                // zero objects the scene is bound with no static slots at all.
                settings.instanceIDs.push_back(roll(4) == 0 ? 999999 : renderers[(size_t)roll(kRenderers)]->m_InstanceID);
                data.userIndices.push_back(roll(6) == 0 ? -1 : k);
            }
            // The model is left as it is: binding may change handles, but pending marks, bounds
            // and visibility must come through unchanged, which the check then confirms.
            scene.RebuildOcclusionBinding(&settings);
            for (int k = 0; k < objects; ++k)
            {
                TestRenderer* bound = static_cast<TestRenderer*>(scene.GetRendererNode(k).renderer);
                if (bound != nullptr)
                {
                    // The slot is the object's index, so a bound renderer must have been told
                    // exactly that handle.
                    EXPECT_EQ(k, bound->m_Handle);
                }
            }
        }
        else
        {
            // Detaching is tried under the lock as well, where the empty slots become deferred
            // placeholders. The other call is made only while the lock is open.
            if (roll(2))
                scene.DetachOcclusionData();
            else if (lock == 0)
                scene.MarkOcclusionDataChanged();
        }
        // Visibility state travels with moved nodes, so the model's flags stay valid; a renderer
        // newly added starts unseen.
        check(step);
        // A failed ASSERT inside the lambda returns only from the lambda, so the loop has to ask
        // for it to stop the test at the first broken step.
        if (HasFatalFailure())
            return;
    }
}
