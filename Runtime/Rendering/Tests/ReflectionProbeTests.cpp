// Reflection probes: the component's defaults and repairs, probe selection for a renderer (the
// covered fraction, touching boxes, nested boxes, anchors, box projection), time-sliced rendering
// (one probe every eight frames, two probes taking turns), render ids and the pool's clean-up.
#include "RenderingTestSupport.h"

#include "GameManagers/GameObjectUtility.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Rendering/Lighting/ReflectionProbes.h"
#include "Textures/RenderTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
ReflectionProbe& NewReflectionProbe(const Vector3f& position, const Vector3f& size, int importance = 1)
{
    GameObject& go = CreateGameObject("Probe", "Transform", "ReflectionProbe", nullptr);
    go.QueryComponentTransform()->SetPosition(position);
    ReflectionProbe& probe = *static_cast<ReflectionProbe*>(go.QueryComponentImplementation(kClassIDReflectionProbe));
    probe.SetBoxSize(size);
    probe.SetImportance(importance);
    return probe;
}

void DestroyProbe(ReflectionProbe& probe) { DestroyObjectHighLevel(probe.GetGameObjectPtr()); }

std::vector<std::pair<ReflectionProbe*, int> > gProbeCaptures;
void RecordCapture(ReflectionProbe& probe, RenderTexture*, int mask, bool) { gProbeCaptures.emplace_back(&probe, mask); }
void NoCardCapture(ReflectionProbe&, RenderTexture*, bool) {}
void NoConvolve(RenderTexture*, RenderTexture*, int, int, bool) {}
void NoCopy(RenderTexture*, Texture*) {}
bool ProbesOn() { return true; }

struct ProbeRenderScope
{
    ProbeRenderScope()
    {
        static const ReflectionProbeRenderFunctions functions = {RecordCapture, NoCardCapture, NoConvolve, NoCopy};
        SetReflectionProbeRenderFunctions(&functions);
        SetReflectionProbeQualityRead(ProbesOn);
        gProbeCaptures.clear();
    }
    ~ProbeRenderScope()
    {
        SetReflectionProbeRenderFunctions(nullptr);
        SetReflectionProbeQualityRead(nullptr);
    }
};
}  // namespace

TEST(ReflectionProbe, DefaultsAndConsistencyRepairs)
{
    ReflectionProbe& probe = NewReflectionProbe(Vector3f(0, 0, 0), Vector3f(10, 10, 10));
    probe.Reset();
    EXPECT_EQ(128, probe.GetResolution());
    EXPECT_EQ(0.3f, probe.GetNearClip());
    EXPECT_EQ(1000.0f, probe.GetFarClip());
    EXPECT_EQ(1u, probe.GetClearFlags());
    EXPECT_EQ(0xFFFFFFFFu, probe.GetCullingMask());
    EXPECT_TRUE(probe.GetHDR());
    EXPECT_EQ(1, probe.GetImportance());

    struct Case
    {
        const char* name;
        void (*change)(ReflectionProbe&);
        bool (*check)(const ReflectionProbe&);
    };
    const Case cases[] = {
        {"resolution 1 becomes 2", [](ReflectionProbe& p) { p.SetResolution(1); }, [](const ReflectionProbe& p) { return p.GetResolution() == 2; }},
        {"resolution 3 stays", [](ReflectionProbe& p) { p.SetResolution(3); }, [](const ReflectionProbe& p) { return p.GetResolution() == 3; }},
        {"negative intensity", [](ReflectionProbe& p) { p.SetIntensity(-2.0f); }, [](const ReflectionProbe& p) { return p.GetIntensity() == 0.0f; }},
        {"negative blend distance", [](ReflectionProbe& p) { p.SetBlendDistance(-1.0f); },
         [](const ReflectionProbe& p) { return p.GetBlendDistance() == 0.0f; }},
        {"negative importance", [](ReflectionProbe& p) { p.SetImportance(-4); }, [](const ReflectionProbe& p) { return p.GetImportance() == 0; }},
        {"shadow distance 0", [](ReflectionProbe& p) { p.SetShadowDistance(-3.0f); },
         [](const ReflectionProbe& p) { return p.GetShadowDistance() == 0.0f; }},
    };
    for (const Case& c : cases)
    {
        probe.Reset();
        c.change(probe);
        probe.CheckConsistency();
        EXPECT_TRUE(c.check(probe)) << c.name;
    }
    // The plane setters repair at once: far equal to near, near below 0.01, near moved past far.
    probe.Reset();
    probe.SetFarClip(0.3f);
    EXPECT_FLOAT_EQ(0.3f + 1e-5f, probe.GetFarClip());
    probe.SetNearClip(0.0f);
    EXPECT_EQ(0.01f, probe.GetNearClip());
    probe.SetFarClip(1.0f);
    probe.SetNearClip(5.0f);
    EXPECT_EQ(5.0f, probe.GetNearClip());
    EXPECT_FLOAT_EQ(5.0f + 1e-5f, probe.GetFarClip());
    // The bounds follow the transform and box, without rotation or scale.
    probe.SetBoxSize(Vector3f(-4, 2, 6));
    probe.SetBoxOffset(Vector3f(1, 0, 0));
    const AABB bounds = probe.GetGlobalAABB();
    EXPECT_EQ(Vector3f(1, 0, 0), bounds.GetCenter());
    EXPECT_EQ(Vector3f(2, 1, 3), bounds.GetExtent());
    DestroyProbe(probe);
}

TEST(ReflectionProbe, SelectionWeightsCoveredFractionsAnchorsAndBoxProjection)
{
    EXPECT_EQ(-1.0f, ReflectionProbeBoxWeight(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), AABB(Vector3f(3.5f, 0, 0), Vector3f(1, 1, 1))));
    // Boxes that only touch take part with the smallest weight.
    EXPECT_EQ(1e-5f, ReflectionProbeBoxWeight(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1))));
    EXPECT_FLOAT_EQ(4.0f, ReflectionProbeBoxWeight(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1))));

    ReflectionProbeManager& manager = GetReflectionProbeManager();
    ReflectionProbeSampleData out;
    manager.RebuildProbeCache();
    manager.SelectProbesForRenderer(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), -1, -1, kReflectionProbesBlend, out);
    EXPECT_EQ(0.0f, out.blendFactor);
    EXPECT_TRUE(std::isinf(out.probes[0].extent.x));

    ReflectionProbe& big = NewReflectionProbe(Vector3f(0, 0, 0), Vector3f(20, 20, 20));
    ReflectionProbe& small = NewReflectionProbe(Vector3f(0.5f, 0, 0), Vector3f(1, 2, 2));
    ReflectionProbe& far = NewReflectionProbe(Vector3f(100, 0, 0), Vector3f(2, 2, 2), 5);
    manager.RebuildProbeCache();
    ASSERT_EQ(3, manager.GetCubeProbeCount());
    const AABB renderer(Vector3f(0, 0, 0), Vector3f(1, 1, 1));  // volume 8

    // Nested boxes of equal importance: the big box covers the renderer (weight 8) and comes first;
    // the small one inside it (weight 4) takes its covered part, 1 - 4/8, not w0 / (w0 + w1).
    manager.SelectProbesForRenderer(renderer, -1, -1, kReflectionProbesBlend, out);
    EXPECT_EQ(Vector3f(0, 0, 0), out.probes[0].center);
    EXPECT_EQ(Vector3f(0.5f, 0, 0), out.probes[1].center);
    EXPECT_FLOAT_EQ(0.5f, out.blendFactor);
    // Equal weights: the nearer box first; when it lies inside the other the factor is w0 / V.
    EXPECT_FLOAT_EQ(1.0f, ComputeReflectionProbeBlendFactor(8.0f, 1, AABB(Vector3f(0, 0, 0), Vector3f(1.25f, 1.25f, 1.25f)), 8.0f, 1,
                                                            AABB(Vector3f(3, 0, 0), Vector3f(10, 10, 10)), renderer, kReflectionProbesBlend));
    EXPECT_FLOAT_EQ(0.6f, ComputeReflectionProbeBlendFactor(3.0f, 1, AABB(Vector3f(-5, 0, 0), Vector3f(1, 1, 1)), 2.0f, 1,
                                                            AABB(Vector3f(5, 0, 0), Vector3f(1, 1, 1)), renderer, kReflectionProbesBlend));
    // Simple usage takes the first probe alone.
    manager.SelectProbesForRenderer(renderer, -1, -1, kReflectionProbesSimple, out);
    EXPECT_EQ(1.0f, out.blendFactor);

    // Inside one box only: weight 1 with blending, the covered fraction with the skybox.
    const AABB nearFar(Vector3f(100.5f, 0, 0), Vector3f(1, 1, 1));
    manager.SelectProbesForRenderer(nearFar, -1, -1, kReflectionProbesBlend, out);
    EXPECT_EQ(Vector3f(100, 0, 0), out.probes[0].center);
    EXPECT_EQ(1.0f, out.blendFactor);
    EXPECT_TRUE(std::isinf(out.probes[1].extent.x));  // the default sample
    manager.SelectProbesForRenderer(nearFar, -1, -1, kReflectionProbesBlendAndSkybox, out);
    EXPECT_FLOAT_EQ(0.75f, out.blendFactor);  // 1.5 × 2 × 2 of 8
    // An anchor probe is used alone at full weight, whatever the boxes.
    manager.SelectProbesForRenderer(renderer, far.GetCacheIndex(), far.GetImportance(), kReflectionProbesBlend, out);
    EXPECT_EQ(Vector3f(100, 0, 0), out.probes[0].center);
    EXPECT_EQ(1.0f, out.blendFactor);
    AABB selection;
    int anchorIndex = 0, anchorImportance = 0;
    EXPECT_EQ(&far, ResolveProbeAnchor(far.GetGameObjectPtr()->QueryComponentTransform(), renderer, selection, anchorIndex, anchorImportance));
    EXPECT_EQ(far.GetCacheIndex(), anchorIndex);
    EXPECT_EQ(5, anchorImportance);

    // A box-projected probe's box grows to hold the renderer.
    small.SetBoxProjection(true);
    manager.RebuildProbeCache();
    manager.SelectProbesForRenderer(renderer, -1, -1, kReflectionProbesBlend, out);
    EXPECT_EQ(0.0f, out.probes[0].probePosition.w);
    EXPECT_EQ(Vector3f(10, 10, 10), out.probes[0].extent);
    EXPECT_EQ(1.0f, out.probes[1].probePosition.w);
    EXPECT_EQ(Vector3f(0, 0, 0), out.probes[1].center);  // [0, 1] on x grown to the renderer's [-1, 1]
    EXPECT_EQ(Vector3f(1, 1, 1), out.probes[1].extent);

    // The scripting list: usage off leaves it alone; blending gives factor and 1 - factor.
    std::vector<std::pair<ReflectionProbe*, float> > list = {{nullptr, 7.0f}};
    manager.GetClosestReflectionProbes(renderer, nullptr, kReflectionProbesOff, list);
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(7.0f, list[0].second);
    manager.GetClosestReflectionProbes(renderer, nullptr, kReflectionProbesBlend, list);
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(&big, list[0].first);
    EXPECT_EQ(&small, list[1].first);
    EXPECT_FLOAT_EQ(0.5f, list[0].second);
    EXPECT_FLOAT_EQ(0.5f, list[1].second);

    // Removing a probe moves the last one into its slot; indices change at the next rebuild.
    big.SetEnabled(false);
    EXPECT_EQ(-1, big.GetCacheIndex());
    manager.RebuildProbeCache();
    EXPECT_EQ(2, manager.GetCubeProbeCount());
    EXPECT_EQ(0, far.GetCacheIndex());  // moved into the removed probe's slot
    DestroyProbe(big);
    DestroyProbe(small);
    DestroyProbe(far);
}

TEST(ReflectionProbe, TimeSlicedRendersTakeEightFramesAndProbesTakeTurns)
{
    ProbeRenderScope scope;
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    ReflectionProbe& a = NewReflectionProbe(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    ReflectionProbe& b = NewReflectionProbe(Vector3f(5, 0, 0), Vector3f(2, 2, 2));
    for (ReflectionProbe* p : {&a, &b})
    {
        p->SetRefreshMode(kReflectionProbeRefreshEveryFrame);
        p->SetTimeSlicingMode(kReflectionProbeIndividualFaces);
        p->SetMode(kReflectionProbeRealtime);  // enabled and real-time: one immediate render each
    }
    EXPECT_EQ(2u, manager.GetImmediateStepCount());
    // Frame 1: both immediate renders (all six faces once, one bounce), nothing else.
    auto frame = [&manager]() {
        manager.ScheduleEveryFrameProbes();
        manager.RebuildProbeCache();
        return manager.ExecuteQueuedSteps();
    };
    gProbeCaptures.clear();
    EXPECT_FALSE(frame());
    ASSERT_EQ(2u, gProbeCaptures.size());
    EXPECT_EQ(63, gProbeCaptures[0].second);
    EXPECT_TRUE(a.IsRealtimeTextureValid());
    EXPECT_FALSE(a.IsRendering());

    // Then every frame one step of the shared queue: A's six faces and two convolutions, then B's.
    gProbeCaptures.clear();
    std::vector<int> finishedFrames;
    for (int f = 2; f <= 25; ++f)
        if (frame())
            finishedFrames.push_back(f);
    EXPECT_EQ((std::vector<int>{9, 17, 25}), finishedFrames);
    ASSERT_EQ(18u, gProbeCaptures.size());
    const int masks[6] = {1, 2, 4, 8, 16, 32};
    for (int i = 0; i < 18; ++i)
    {
        EXPECT_EQ(i / 6 == 1 ? &b : &a, gProbeCaptures[(size_t)i].first) << i;
        EXPECT_EQ(masks[i % 6], gProbeCaptures[(size_t)i].second) << i;
    }

    // With real-time probes off in the quality level the queue waits.
    SetReflectionProbeQualityRead(nullptr);
    const size_t captured = gProbeCaptures.size();
    {
        RenderingLogCapture log;
        for (int f = 0; f < 3; ++f)
            EXPECT_FALSE(frame());
    }
    EXPECT_EQ(captured, gProbeCaptures.size());
    const size_t queued = manager.GetQueuedStepCount();
    SetReflectionProbeQualityRead(ProbesOn);
    frame();
    EXPECT_EQ(captured + 1, gProbeCaptures.size());
    EXPECT_EQ(queued - 1, manager.GetQueuedStepCount());

    // A change of the active scene empties the pool and drops what the probes borrowed and queued.
    ASSERT_GT(manager.GetRenderDataPoolSize(), 0u);
    manager.ClearRenderDataPool();
    EXPECT_EQ(0u, manager.GetRenderDataPoolSize());
    EXPECT_EQ(0u, manager.GetQueuedStepCount());
    EXPECT_EQ(nullptr, a.GetRenderData());
    EXPECT_EQ(nullptr, b.GetRenderData());
    EXPECT_FALSE(a.IsRendering());
    // ...so the probes render again: their next frames queue fresh steps.
    EXPECT_FALSE(frame());
    EXPECT_GT(manager.GetQueuedStepCount(), 0u);
    DestroyProbe(a);
    DestroyProbe(b);
}

TEST(ReflectionProbe, RenderRequestsIdsAndDisabledProbes)
{
    ProbeRenderScope scope;
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    ReflectionProbe& probe = NewReflectionProbe(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    probe.SetRefreshMode(kReflectionProbeRefreshViaScripting);
    const int id = probe.RenderProbe(kReflectionProbeAllFacesAtOnce, 0);
    EXPECT_TRUE(probe.IsRendering());
    EXPECT_EQ(3u, manager.GetQueuedStepCount());  // faces, first mip, the rest
    EXPECT_EQ(id, probe.RenderProbe(kReflectionProbeAllFacesAtOnce, 0));
    EXPECT_EQ(3u, manager.GetQueuedStepCount());
    EXPECT_FALSE(probe.IsFinishedRendering(id));
    manager.ExecuteQueuedSteps();
    manager.ExecuteQueuedSteps();
    EXPECT_FALSE(probe.IsFinishedRendering(id));
    EXPECT_TRUE(manager.ExecuteQueuedSteps());
    EXPECT_TRUE(probe.IsFinishedRendering(id));

    probe.SetEnabled(false);
    {
        RenderingLogCapture log;
        probe.RenderProbe(kReflectionProbeAllFacesAtOnce, 0);
        EXPECT_EQ(1, log.Count("Attempting to update a disabled Reflection Probe. Action will be ignored."));
    }
    EXPECT_FALSE(probe.IsRendering());
    EXPECT_EQ(-1, probe.GetCacheIndex());
    EXPECT_EQ(0u, manager.GetQueuedStepCount());
    probe.SetEnabled(true);
    probe.RenderProbe(kReflectionProbeIndividualFaces, 0);
    EXPECT_EQ(8u, manager.GetQueuedStepCount());
    // Unregistering drops the probe's steps.
    probe.SetEnabled(false);
    EXPECT_EQ(0u, manager.GetQueuedStepCount());
    DestroyProbe(probe);
}

// How the refresh and time-slicing modes spread a probe's renders over frames: per frame, the
// faces captured and whether a time-sliced render finished. Every case starts with the full
// immediate render of a probe that becomes real-time (whatever its refresh mode); only every-frame
// probes render again, in three steps with all faces at once, in eight with individual faces, and
// in full each frame without time slicing; a baked probe never renders.
TEST(ReflectionProbe, RefreshAndTimeSlicingModesSpreadRendersOverFrames)
{
    struct Case
    {
        const char* name;
        int mode;
        int refresh;
        int slicing;
        std::vector<int> capturesPerFrame;  // frames 1 to 10
        std::vector<int> finishedFrames;
    };
    const Case cases[] = {
        {"on awake", kReflectionProbeRealtime, kReflectionProbeRefreshOnAwake, kReflectionProbeAllFacesAtOnce, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
        {"via scripting", kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting, kReflectionProbeIndividualFaces,
         {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
        {"every frame, all faces at once", kReflectionProbeRealtime, kReflectionProbeRefreshEveryFrame, kReflectionProbeAllFacesAtOnce,
         {1, 1, 0, 0, 1, 0, 0, 1, 0, 0}, {4, 7, 10}},
        {"every frame, individual faces", kReflectionProbeRealtime, kReflectionProbeRefreshEveryFrame, kReflectionProbeIndividualFaces,
         {1, 1, 1, 1, 1, 1, 1, 0, 0, 1}, {9}},
        {"every frame, no time slicing", kReflectionProbeRealtime, kReflectionProbeRefreshEveryFrame, kReflectionProbeNoTimeSlicing,
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {}},
        {"baked, every frame", kReflectionProbeBaked, kReflectionProbeRefreshEveryFrame, kReflectionProbeAllFacesAtOnce,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases)
    {
        ProbeRenderScope scope;
        ReflectionProbeManager& manager = GetReflectionProbeManager();
        ReflectionProbe& probe = NewReflectionProbe(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
        probe.SetRefreshMode(c.refresh);
        probe.SetTimeSlicingMode(c.slicing);
        probe.SetMode(c.mode);
        std::vector<int> captures, finished;
        for (int frame = 1; frame <= 10; ++frame)
        {
            const size_t before = gProbeCaptures.size();
            manager.ScheduleEveryFrameProbes();
            manager.RebuildProbeCache();
            if (manager.ExecuteQueuedSteps())
                finished.push_back(frame);
            captures.push_back(int(gProbeCaptures.size() - before));
        }
        EXPECT_EQ(c.capturesPerFrame, captures) << c.name;
        EXPECT_EQ(c.finishedFrames, finished) << c.name;
        // A rendered real-time probe shows its own texture, a baked one its (missing) baked texture.
        EXPECT_EQ(c.mode == kReflectionProbeRealtime, probe.IsRealtimeTextureValid()) << c.name;
        DestroyProbe(probe);
    }
}

// The probe and the pool hold their render textures by instance id: textures destroyed under them
// (as the player's shutdown destroys every object before the manager goes) are let go of, not
// destroyed twice, and a real-time probe whose texture is gone shows the black cube again.
TEST(ReflectionProbe, TexturesDestroyedElsewhereAreLetGoOf)
{
    ProbeRenderScope scope;
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    ReflectionProbe& probe = NewReflectionProbe(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    probe.SetMode(kReflectionProbeRealtime);
    manager.ExecuteQueuedSteps();
    ASSERT_TRUE(probe.IsRealtimeTextureValid());
    RenderTexture* own = probe.GetRealtimeTexture();
    ASSERT_NE(nullptr, own);
    const int ownID = own->GetInstanceID();
    EXPECT_EQ(ownID, probe.GetTexture());
    ReflectionProbeRenderData* data = manager.AcquireRenderData(probe);
    ASSERT_NE(nullptr, data);
    ASSERT_NE(nullptr, data->textureA.Dereference());
    DestroySingleObject(data->textureA.Dereference());
    DestroySingleObject(data->textureB.Dereference());
    DestroySingleObject(own);
    EXPECT_EQ(nullptr, probe.GetRealtimeTexture());
    EXPECT_NE(ownID, probe.GetTexture());
    EXPECT_EQ(nullptr, dynamic_cast<RenderTexture*>(Object::IDToPointer(probe.GetTexture())));
    manager.ClearRenderDataPool();
    EXPECT_EQ(0u, manager.GetRenderDataPoolSize());
    DestroyProbe(probe);
}

// The capture camera: a hidden (hide flags 61), disabled camera on "Reflection Probes Camera", kept
// while it lives and made again once destroyed.
TEST(ReflectionProbe, CaptureCameraIsHiddenDisabledAndMadeAgainWhenGone)
{
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    Camera& camera = manager.GetReflectionProbesCamera();
    EXPECT_FALSE(camera.GetEnabled());
    ASSERT_NE(nullptr, camera.GetGameObjectPtr());
    EXPECT_STREQ("Reflection Probes Camera", camera.GetGameObjectPtr()->GetName());
    EXPECT_EQ(61, camera.GetGameObjectPtr()->GetHideFlags());
    EXPECT_EQ(&camera, &manager.GetReflectionProbesCamera());
    const int first = camera.GetInstanceID();
    DestroyObjectHighLevel(camera.GetGameObjectPtr());
    Camera& again = manager.GetReflectionProbesCamera();
    EXPECT_NE(first, again.GetInstanceID());
    EXPECT_FALSE(again.GetEnabled());
    DestroyObjectHighLevel(again.GetGameObjectPtr());
}
