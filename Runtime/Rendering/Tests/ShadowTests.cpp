// Shadows: the caster planes (silhouette edges, lights on a plane), caster culling of a real camera
// against a swept-box brute force, the caster filter, map sizes, cascade splits and the stable fit,
// the keywords, the camera's map cache, the forward loop's receiver records, the screen-space
// collection without its shader and the depth pass's sort key.
#include "CullingTestSupport.h"
#include "RenderingTestSupport.h"

#include "GameManagers/GameObjectUtility.h"

#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Math/Geometry/Intersection.h"
#include "Math/Geometry/ProjectionPlanes.h"
#include "Math/Rotations.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/CameraOwnedObjects.h"
#include "Rendering/CullResults.h"
#include "Rendering/Lighting/Light.h"
#include "Rendering/Lighting/LightData.h"
#include "Foundation/Log/Log.h"
#include "Rendering/Camera.h"
#include "Rendering/RenderLoops/DepthTexturePass.h"
#include "Rendering/RenderLoops/ForwardShadows.h"
#include "Rendering/RenderLoops/RenderLights.h"
#include "Rendering/RenderQuality.h"
#include "Rendering/Shadows/ShadowMapJob.h"
#include "Rendering/Shadows/ShadowMapRendering.h"
#include "GfxDevice/ShaderKeywords.h"
#include "Textures/RenderTexture.h"
#include "Textures/TempBufferPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <algorithm>
#include <random>
#include <thread>
#include <vector>

namespace
{
// A perspective frustum looking down +z from the origin: planes, clip-to-world.
struct ShadowTestFrustum
{
    Plane planes[6];
    Matrix4x4f clipToWorld;
    ShadowTestFrustum(float nearClip = 1.0f, float farClip = 20.0f)
    {
        Matrix4x4f projection, view, worldToClip;
        projection.SetPerspective(60.0f, 1.0f, nearClip, farClip);
        view.SetScale(Vector3f(1, 1, -1));
        MultiplyMatrices4x4(projection, view, worldToClip);
        ExtractProjectionPlanes(worldToClip, planes);
        Matrix4x4f::Invert_Full(worldToClip, clipToWorld);
    }
};

bool ShadowTestBoxInside(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& n = planes[i].normal;
        const Vector3f& e = box.GetExtent();
        if (planes[i].GetDistanceToPoint(box.GetCenter()) + std::fabs(n.x) * e.x + std::fabs(n.y) * e.y + std::fabs(n.z) * e.z < 0.0f)
            return false;
    }
    return true;
}

// Whether a box's shadow surely reaches the frustum: for some point of a 5 x 5 x 5 grid over the box,
// moved along the light's direction by up to 39.9, a stretch of that path (not a mere touch) lies
// inside every plane. Each plane's distance is linear along the path, so the inside stretch is an
// interval found exactly.
bool ShadowTestSweepHits(const AABB& box, const Vector3f& direction, const Plane frustum[6])
{
    const Vector3f lo = box.GetMin(), size = box.GetExtent() * 2.0f;
    for (int i = 0; i < 125; ++i)
    {
        const Vector3f start = lo + Vector3f(size.x * (float)(i % 5) / 4.0f, size.y * (float)(i / 5 % 5) / 4.0f, size.z * (float)(i / 25) / 4.0f);
        float from = 0.0f, to = 39.9f;
        for (int f = 0; f < 6 && from <= to; ++f)
        {
            const float at = frustum[f].GetDistanceToPoint(start), slope = Dot(frustum[f].normal, direction);
            if (slope == 0.0f)
            {
                if (at < 0.0f)
                    from = to + 1.0f;
            }
            else if (slope > 0.0f)
                from = std::max(from, -at / slope);
            else
                to = std::min(to, -at / slope);
        }
        if (to - from > 1e-3f)
            return true;
    }
    return false;
}

struct ShadowTestQuality
{
    explicit ShadowTestQuality(int shadows, float distance = 20.0f, int projection = 1, int cascades = 1)
    {
        s_Values = RenderQualityValues();
        s_Values.shadows = shadows;
        s_Values.shadowDistance = distance;
        s_Values.shadowProjection = projection;
        s_Values.shadowCascades = cascades;
        SetRenderQualityFunction([] { return s_Values; });
    }
    ~ShadowTestQuality() { SetRenderQualityFunction(nullptr); }
    static RenderQualityValues s_Values;
};
RenderQualityValues ShadowTestQuality::s_Values;

Light& ShadowTestLight(int type, const Vector3f& position, const Quaternionf& rotation, int shadows)
{
    GameObject& go = CreateGameObject("Shadow Light", "Light", nullptr);
    go.QueryComponentTransform()->SetPosition(position);
    go.QueryComponentTransform()->SetRotation(rotation);
    Light& light = *static_cast<Light*>(go.QueryComponentImplementation(kClassIDLight));
    light.SetType(type);
    light.SetRange(8.0f);
    light.SetShadowType(shadows);
    return light;
}

struct ShadowTestJobs
{
    explicit ShadowTestJobs(int workers) { CreateJobSystem("Shadow Test Jobs", "Shadow Worker", workers); }
    ~ShadowTestJobs() { DestroyJobSystem(); }
};
}  // namespace

// A directional light along a frustum edge's direction gets no plane through that edge; a point
// light within 0.01 of a frustum plane makes that plane unusable for silhouettes (only the planes
// facing it remain, plus edges between two usable planes).
TEST(ShadowCasterPlanes, EdgeCasesOfSilhouettes)
{
    const ShadowTestFrustum f;
    Plane planes[kMaxShadowCasterPlanes];
    // The edge between the left and the bottom plane runs from the origin along (-t,-t,1)·k: a
    // light along it gets no plane through that edge (only the two frustum planes hold it).
    const float t = std::tan(30.0f * 3.14159265f / 180.0f);
    const Vector3f edge = Normalize(Vector3f(-t, -t, 1.0f));
    const int count0 = CalculateShadowCasterCullingPlanes(false, f.planes, f.clipToWorld, Vector3f(0, 0, 0), 1.0f, 1.0f, 1, edge, 0, planes);
    int throughEdge = 0;
    for (int i = 0; i < count0; ++i)
    {
        bool frustumPlane = false;
        for (const Plane& p : f.planes)
            frustumPlane |= SqrMagnitude(p.normal - planes[i].normal) < 1e-6f;
        if (!frustumPlane && std::fabs(planes[i].GetDistanceToPoint(edge * 2.0f)) < 1e-3f && std::fabs(planes[i].GetDistanceToPoint(edge * 15.0f)) < 1e-3f)
            ++throughEdge;
    }
    EXPECT_EQ(0, throughEdge);
    // Tilted a little off the edge, the light gets a silhouette plane through it.
    const Vector3f tilted = Normalize(edge + Vector3f(0.05f, -0.05f, 0.0f));
    const int count1 = CalculateShadowCasterCullingPlanes(false, f.planes, f.clipToWorld, Vector3f(0, 0, 0), 1.0f, 1.0f, 1, tilted, 0, planes);
    throughEdge = 0;
    for (int i = 0; i < count1; ++i)
        if (std::fabs(planes[i].GetDistanceToPoint(edge * 2.0f)) < 1e-3f && std::fabs(planes[i].GetDistanceToPoint(edge * 15.0f)) < 1e-3f &&
            std::fabs(Dot(planes[i].normal, tilted)) < 1e-3f)
            ++throughEdge;
    EXPECT_EQ(1, throughEdge);

    // A point light on the near plane (z = 1): that plane neither bounds casters by silhouette nor
    // is moved; with it just behind (z = 0.995) the plane is moved through the light.
    const Vector3f onNear(0, 0, 1.0f);
    const int count = CalculateShadowCasterCullingPlanes(false, f.planes, f.clipToWorld, Vector3f(0, 0, 0), 1.0f, 1.0f, 0, onNear, 0, planes);
    for (int i = 0; i < count; ++i)
        EXPECT_GE(planes[i].GetDistanceToPoint(onNear), -0.0101f) << i;
    const Vector3f behind(0, 0, 0.995f);
    const int moved = CalculateShadowCasterCullingPlanes(false, f.planes, f.clipToWorld, Vector3f(0, 0, 0), 1.0f, 1.0f, 2, behind, 0, planes);
    for (int i = 0; i < moved; ++i)
        EXPECT_GE(planes[i].GetDistanceToPoint(behind), -1e-4f) << i;
}

// Every box whose shadow can fall into the view is kept by the planes, for lights from random
// directions; boxes the light passes away from the view are culled.
TEST(ShadowCasterPlanes, KeepEveryBoxThatCanShadowTheViewAndDropBoxesBehindIt)
{
    const ShadowTestFrustum f;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int dropped = 0, behindTotal = 0, reaching = 0;
    for (int round = 0; round < 40; ++round)
    {
        Vector3f direction(unit(random), unit(random), unit(random));
        if (Magnitude(direction) < 0.2f)
            continue;
        direction = Normalize(direction);
        Plane planes[kMaxShadowCasterPlanes];
        const int count = CalculateShadowCasterCullingPlanes(false, f.planes, f.clipToWorld, Vector3f(0, 0, 0), 1.0f, 1.0f, 1, direction, 0, planes);
        for (int b = 0; b < 60; ++b)
        {
            const AABB box(Vector3f(unit(random) * 25.0f, unit(random) * 25.0f, unit(random) * 25.0f + 8.0f), Vector3f(0.6f, 0.6f, 0.6f));
            if (ShadowTestSweepHits(box, direction, f.planes))
            {
                ++reaching;
                EXPECT_TRUE(ShadowTestBoxInside(box, planes, count)) << "round " << round << " box " << b;
            }
        }
        // A box in the view moved far along the light's direction: its shadow goes away from it.
        const AABB behind(Vector3f(0, 0, 10) + direction * 60.0f, Vector3f(0.5f, 0.5f, 0.5f));
        if (!ShadowTestSweepHits(behind, direction, f.planes))
        {
            ++behindTotal;
            dropped += ShadowTestBoxInside(behind, planes, count) ? 0 : 1;
        }
    }
    EXPECT_GT(reaching, 200);  // the sweep reference finds plenty of boxes to check
    EXPECT_GT(behindTotal, 20);
    EXPECT_EQ(behindTotal, dropped);
}

// The caster filter: cast-shadows mode, the light's layers and the camera's layer distances.
TEST(ShadowCasterCulling, IsShadowCasterTable)
{
    ShadowCullData data;
    std::memset(static_cast<void*>(&data), 0, sizeof(data));
    data.cameraPosition = Vector3f(0, 0, 0);
    data.layerCullDistances[3] = 10.0f;
    data.layerCullSpherical = true;
    ShadowedLight light{};
    light.layerMask = ~(1u << 5);
    TestRenderer renderer;
    SceneNode node{};
    node.renderer = &renderer;
    struct Row { int mode; int layer; Vector3f at; bool caster; };
    const Row rows[] = {
        {kShadowCastingOn, 0, Vector3f(0, 0, 50), true},
        {kShadowCastingOff, 0, Vector3f(0, 0, 5), false},
        {kShadowCastingTwoSided, 0, Vector3f(0, 0, 5), true},
        {kShadowCastingShadowsOnly, 0, Vector3f(0, 0, 5), true},
        {kShadowCastingOn, 5, Vector3f(0, 0, 5), false},   // a layer the light does not affect
        {kShadowCastingOn, 3, Vector3f(0, 0, 9), true},    // within the layer's distance
        {kShadowCastingOn, 3, Vector3f(0, 0, 11), false},  // beyond it
    };
    for (const Row& row : rows)
    {
        renderer.SetShadowCastingMode((ShadowCastingMode)row.mode);
        node.layer = row.layer;
        EXPECT_EQ(row.caster, IsShadowCaster(node, AABB(row.at, Vector3f(0.1f, 0.1f, 0.1f)), data, light)) << row.mode << " " << row.layer;
    }
    // Casters with a static lightmap are left to the baked shadows of a mixed light.
    renderer.SetShadowCastingMode(kShadowCastingOn);
    node.layer = 0;
    LightmapIndices baked = {{3, kLightmapIndexNone}};
    renderer.SetLightmapIndices(baked);
    light.mixedLightFilter = true;
    EXPECT_FALSE(IsShadowCaster(node, AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1)), data, light));
    light.mixedLightFilter = false;
    EXPECT_TRUE(IsShadowCaster(node, AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1)), data, light));
}

// A real camera's culling, with and without job workers: a shadowed directional light gets caster
// lists holding every box whose shadow can reach the view, none that does not cast; the point
// light's casters touch its range; without shadows in the quality level the point light gets none.
TEST(ShadowCasterCulling, TheCamerasCullingListsTheCastersOfItsShadowedLights)
{
    for (int workers : {0, 3})
    {
        std::unique_ptr<ShadowTestJobs> jobs(workers > 0 ? new ShadowTestJobs(workers) : nullptr);
        RendererSceneScope scope;
        RendererScene& scene = scope.scene();
        ShadowTestQuality quality(1, 20.0f);
        Camera& camera = NewCamera();
        camera.SetFar(20.0f);
        const Quaternionf down = EulerToQuaternion(Vector3f(1.0f, 0.4f, 0.0f));
        Light& sun = ShadowTestLight(kLightDirectional, Vector3f(0, 10, 0), down, kShadowsHard);
        Light& lamp = ShadowTestLight(kLightPoint, Vector3f(0, 0, 6), Quaternionf::identity(), kShadowsSoft);
        std::mt19937 random(11);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::vector<std::unique_ptr<TestRenderer>> renderers;
        for (int i = 0; i < 300; ++i)
        {
            const AABB box(Vector3f(unit(random) * 30.0f, unit(random) * 30.0f, unit(random) * 30.0f + 10.0f), Vector3f(0.5f, 0.5f, 0.5f));
            renderers.emplace_back(new TestRenderer(0, box));
            renderers.back()->SetShadowCastingMode(i % 7 == 0 ? kShadowCastingOff : kShadowCastingOn);
            renderers.back()->m_Handle = scene.AddRenderer(renderers.back().get());
        }
        {
            CullResults results;
            camera.Cull(results, false);
            ASSERT_NE(nullptr, results.shadowCullData);
            ASSERT_EQ(2u, results.shadowedLights.size());
            std::vector<bool> isCaster[2];
            for (size_t l = 0; l < 2; ++l)
            {
                ShadowedLight& shadowed = results.shadowedLights[l];
                SyncFence(shadowed.fence);
                isCaster[l].assign(renderers.size(), false);
                for (int a = 0; a < kRendererArrayCount; ++a)
                    for (int i = 0; i < shadowed.casters[a].size; ++i)
                    {
                        const BaseRenderer* r = results.sceneCullParameters.renderers[a].nodes[shadowed.casters[a][i]].renderer;
                        for (size_t k = 0; k < renderers.size(); ++k)
                            if (renderers[k].get() == r)
                                isCaster[l][k] = true;
                    }
            }
            const CameraLight& first = results.cameraLights.lights[(size_t)results.shadowedLights[0].activeLightIndex];
            const int sunIndex = first.data == &sun.GetLightData() ? 0 : 1;
            const ShadowCullData& data = *results.shadowCullData;
            int sunCasters = 0;
            for (size_t k = 0; k < renderers.size(); ++k)
            {
                const bool casts = renderers[k]->GetShadowCastingMode() != kShadowCastingOff;
                const AABB& box = renderers[k]->m_Bounds;
                if (!casts)
                {
                    EXPECT_FALSE(isCaster[0][k] || isCaster[1][k]) << k;
                    continue;
                }
                if (ShadowTestSweepHits(box, sun.GetLightData().GetForward(), data.shadowCullPlanes))
                {
                    EXPECT_TRUE(isCaster[sunIndex][k]) << "workers " << workers << " box " << k;
                }
                sunCasters += isCaster[sunIndex][k] ? 1 : 0;
                if (isCaster[1 - sunIndex][k])
                {
                    EXPECT_TRUE(IntersectAABBSphere(box, Sphere(Vector3f(0, 0, 6), 8.0f))) << k;
                }
            }
            EXPECT_GT(sunCasters, 5);
            EXPECT_LT(sunCasters, 200);
        }
        {
            ShadowTestQuality off(0, 20.0f);
            CullResults results;
            camera.Cull(results, false);
            ASSERT_EQ(1u, results.shadowedLights.size());
            EXPECT_EQ(&sun.GetLightData(), results.cameraLights.lights[(size_t)results.shadowedLights[0].activeLightIndex].data);
        }
        for (auto& r : renderers)
            scene.RemoveRenderer(r->m_Handle);
        DestroyObjectHighLevel(sun.GetGameObjectPtr());
        DestroyObjectHighLevel(lamp.GetGameObjectPtr());
        DestroyCamera(camera);
    }
}

// The caster lists of a light hold their renderers in index order, the same for the direct culling
// (no job system) and for 1, 3 and 7 workers, where 9,000 renderers split into several ranges of at
// least 4096 whose survivors are compacted in range order.
TEST(ShadowCasterCulling, CasterListsKeepIndexOrderForEveryWorkerCount)
{
    RendererSceneScope scope;
    RendererScene& scene = scope.scene();
    ShadowTestQuality quality(1, 20.0f);
    Camera& camera = NewCamera();
    camera.SetFar(20.0f);
    Light& sun = ShadowTestLight(kLightDirectional, Vector3f(0, 10, 0), EulerToQuaternion(Vector3f(1.0f, 0.4f, 0.0f)), kShadowsHard);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<std::unique_ptr<TestRenderer>> renderers;
    for (int i = 0; i < 9000; ++i)
    {
        const AABB box(Vector3f(unit(random) * 30.0f, unit(random) * 30.0f, unit(random) * 30.0f + 10.0f), Vector3f(0.5f, 0.5f, 0.5f));
        renderers.emplace_back(new TestRenderer(0, box));
        renderers.back()->SetShadowCastingMode(i % 7 == 0 ? kShadowCastingOff : kShadowCastingOn);
        renderers.back()->m_Handle = scene.AddRenderer(renderers.back().get());
    }
    std::vector<std::vector<const BaseRenderer*>> lists;
    for (int workers : {0, 1, 3, 7})
    {
        std::unique_ptr<ShadowTestJobs> jobs(workers > 0 ? new ShadowTestJobs(workers) : nullptr);
        CullResults results;
        camera.Cull(results, false);
        ASSERT_EQ(1u, results.shadowedLights.size());
        ShadowedLight& shadowed = results.shadowedLights[0];
        SyncFence(shadowed.fence);
        lists.emplace_back();
        for (int a = 0; a < kRendererArrayCount; ++a)
            for (int i = 0; i < shadowed.casters[a].size; ++i)
            {
                if (i > 0)
                {
                    ASSERT_LT(shadowed.casters[a][i - 1], shadowed.casters[a][i]) << workers << " workers, array " << a;
                }
                lists.back().push_back(results.sceneCullParameters.renderers[a].nodes[shadowed.casters[a][i]].renderer);
            }
        EXPECT_GT(lists.back().size(), 100u);
        EXPECT_EQ(lists.front(), lists.back()) << workers << " workers";
    }
    for (auto& r : renderers)
        scene.RemoveRenderer(r->m_Handle);
    DestroyObjectHighLevel(sun.GetGameObjectPtr());
    DestroyCamera(camera);
}

// Scripts run by the camera's culling ("OnWillRenderObject", the visibility messages) may change
// what the caster jobs read: they run only after the jobs of every shadowed light are done (the
// worker is held, so the main thread runs those jobs while it waits). A renderer whose script turns
// its shadows off still casts in this culling's lists (the value it had when the jobs were
// scheduled) and no longer in the next culling's.
TEST(ShadowCasterCulling, ScriptsRunByTheCullingRunAfterTheCasterJobs)
{
    ShadowTestJobs jobs(1);
    RendererSceneScope scope;
    RendererScene& scene = scope.scene();
    ShadowTestQuality quality(1, 20.0f);
    Camera& camera = NewCamera();
    camera.SetFar(20.0f);
    Light& sun = ShadowTestLight(kLightDirectional, Vector3f(0, 10, 0), EulerToQuaternion(Vector3f(1.0f, 0.4f, 0.0f)), kShadowsHard);
    std::vector<std::unique_ptr<TestRenderer>> renderers;
    int scriptsRun = 0;
    bool jobsDoneWhenScriptsRan = true;
    CullResults* current = nullptr;
    for (int i = 0; i < 64; ++i)
    {
        // A grid of small boxes in front of the camera, well inside the shadow distance.
        const Vector3f centre((float)(i % 4) * 0.5f - 0.75f, (float)((i / 4) % 4) * 0.5f - 0.75f, 4.0f + (float)(i / 16) * 2.0f);
        renderers.emplace_back(new TestRenderer(0, AABB(centre, Vector3f(0.1f, 0.1f, 0.1f))));
        TestRenderer& r = *renderers.back();
        r.SetShadowCastingMode(kShadowCastingOn);
        r.m_Handle = scene.AddRenderer(&r);
        scene.GetRendererNode(r.m_Handle).needsCullCallback = 1;
        r.GiveOwner();
        r.m_OnCullingCallback = [&](TestRenderer& self) {
            ++scriptsRun;
            for (ShadowedLight& light : current->shadowedLights)
                jobsDoneWhenScriptsRan = jobsDoneWhenScriptsRan && IsFenceDone(light.fence);
            self.SetShadowCastingMode(kShadowCastingOff);
        };
    }
    for (int pass = 0; pass < 2; ++pass)
    {
        OnlyWorkerHold hold;
        CullResults results;
        current = &results;
        camera.Cull(results, false);
        ASSERT_EQ(1u, results.shadowedLights.size());
        ShadowedLight& shadowed = results.shadowedLights[0];
        SyncFence(shadowed.fence);
        int casters = 0;
        for (int a = 0; a < kRendererArrayCount; ++a)
            casters += shadowed.casters[a].size;
        EXPECT_EQ(pass == 0 ? 64 : 0, casters) << "pass " << pass;
        EXPECT_EQ(64 * (pass + 1), scriptsRun) << "pass " << pass;
        current = nullptr;
    }
    EXPECT_TRUE(jobsDoneWhenScriptsRan);
    for (auto& r : renderers)
    {
        EXPECT_EQ(1, r->m_BecameVisible);
        EXPECT_EQ(kShadowCastingOff, r->GetShadowCastingMode());
        scene.RemoveRenderer(r->m_Handle);
    }
    renderers.clear();
    DestroyObjectHighLevel(sun.GetGameObjectPtr());
    DestroyCamera(camera);
}

// Map sizes: an explicit resolution is rounded up to a power of two, a 0 x 0 view gives the
// smallest directional map, and every light kind keeps to its limits.
TEST(ShadowMaps, MapSizeTable)
{
    ShadowCullData camera;
    std::memset(static_cast<void*>(&camera), 0, sizeof(camera));
    ShadowDeviceInfo device;
    device.videoMemoryMB = 1024.0f;
    CameraLight light{};
    light.screenRects[0][2] = light.screenRects[0][3] = 1.0f;
    struct Row { int type; float pixels; int shift; int explicitResolution; float memory; int size; };
    const Row rows[] = {
        {kLightDirectional, 640, 3, 1000, 1024, 1024},
        {kLightDirectional, 0, 3, 0, 1024, 32},
        {kLightDirectional, 640, 0, 0, 1024, 4096},
        {kLightDirectional, 640, 0, 0, 256, 2048},
        {kLightDirectional, 640, 1, 0, 1024, 2048},
        {kLightSpot, 640, 0, 0, 1024, 2048},
        {kLightSpot, 100, 0, 0, 1024, 256},
        {kLightSpot, 2, 0, 0, 1024, 16},
        {kLightPoint, 640, 0, 0, 1024, 1024},
        {kLightPoint, 640, 0, 0, 256, 512},
        {kLightArea, 640, 0, 0, 1024, 128},
    };
    for (const Row& row : rows)
    {
        camera.viewWidth = camera.viewHeight = row.pixels;
        light.type = row.type;
        device.videoMemoryMB = row.memory;
        EXPECT_EQ(row.size, CalculateShadowMapSize(camera, light, row.shift, row.explicitResolution, device))
            << row.type << " " << row.pixels << " " << row.shift;
    }
}

// Splits: two and four cascades from the quality level's fractions; other counts keep their inner
// entries; a job's entries past the count go on at x1.01.
TEST(ShadowMaps, CascadeSplitsAndTheEntriesPastTheCount)
{
    ShadowQualityValues quality;
    quality.cascade2Split = 0.25f;
    quality.cascade4Split = Vector3f(0.1f, 0.3f, 0.6f);
    float d[5] = {}, f[5] = {};
    CalculateShadowSplitDistances(1.0f, 41.0f, 2, quality, d, f);
    EXPECT_FLOAT_EQ(11.0f, d[1]);
    EXPECT_FLOAT_EQ(41.0f, d[2]);
    CalculateShadowSplitDistances(1.0f, 41.0f, 4, quality, d, f);
    EXPECT_FLOAT_EQ(5.0f, d[1]);
    EXPECT_FLOAT_EQ(13.0f, d[2]);
    EXPECT_FLOAT_EQ(25.0f, d[3]);
    EXPECT_FLOAT_EQ(1.0f, f[4]);

    LightData* light = new LightData();
    light->m_Type = kLightDirectional;
    ShadowCullData camera;
    std::memset(static_cast<void*>(&camera), 0, sizeof(camera));
    camera.cameraNear = 0.5f;
    camera.shadowDistance = 30.0f;
    const MinMaxAABB receivers(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
    quality.cascades = 3;
    ShadowMapJob* job = QORVA_NEW(ShadowMapJob, kMemTempJobAlloc)(*light, receivers, camera, quality);
    job->cascadesAllowed = true;
    job->SetupCascades();
    EXPECT_EQ(3, job->cascadeCount);
    EXPECT_FLOAT_EQ(0.5f, job->splitDistances[1]);  // not written for 3: the near distance's place holds 0
    job->Release();
    quality.cascades = 1;
    job = QORVA_NEW(ShadowMapJob, kMemTempJobAlloc)(*light, receivers, camera, quality);
    job->SetupCascades();
    EXPECT_FLOAT_EQ(0.5f, job->splitDistances[0]);
    EXPECT_FLOAT_EQ(30.0f, job->splitDistances[1]);
    EXPECT_FLOAT_EQ(30.3f, job->splitDistances[2]);
    EXPECT_FLOAT_EQ(30.0f * 1.01f * 1.01f, job->splitDistances[3]);
    job->Release();
    light->Release();
}

// The stable fit of one cascade: the slice's sphere lies inside the map, the matrix is the tile's,
// and moving the camera sideways by a fraction of a texel leaves the map's texel grid in place.
TEST(ShadowMaps, StableFitCoversTheSliceSphereAndSnapsToTexels)
{
    ShadowTestQuality quality(1, 12.0f, 1, 1);
    Camera& camera = NewCamera();
    camera.SetFar(100.0f);
    LightData* light = new LightData();
    light->m_Type = kLightDirectional;
    Matrix4x4f lightToWorld;
    lightToWorld.SetTR(Vector3f(0, 0, 0), EulerToQuaternion(Vector3f(0.9f, -0.5f, 0)));
    light->m_LocalToWorld = lightToWorld;
    Matrix4x4f::Invert_General3D(lightToWorld, light->m_WorldToLocal);
    const MinMaxAABB receivers(Vector3f(-10, -1, -2), Vector3f(10, 3, 14));
    auto fit = [&](const Vector3f& position, Matrix4x4f& worldToShadow, ShadowCascadeInfo& cascade) {
        camera.GetGameObject().QueryComponentTransform()->SetPosition(position);
        SceneCullingParameters parameters;
        ShadowCullData data;
        PrepareShadowCullData(camera, parameters, nullptr, -1, 12.0f, 1, data);
        ShadowQualityValues q;
        q.distance = 12.0f;
        ShadowMapJob* job = QORVA_NEW(ShadowMapJob, kMemTempJobAlloc)(*light, receivers, data, q);
        job->width = job->height = 512;
        job->casterBounds = receivers;
        job->SetupCascades();
        job->CalculateCascades();
        worldToShadow = job->worldToShadow[0];
        cascade = job->cascades[0];
        job->Release();
    };
    Matrix4x4f a, b;
    ShadowCascadeInfo ca, cb;
    fit(Vector3f(0, 2, -5), a, ca);
    ASSERT_TRUE(ca.valid);
    for (int i = 0; i < 64; ++i)
    {
        const float angle = 0.0982f * (float)i;
        const Vector3f p = ca.sphereCenter + Vector3f(std::cos(angle), std::sin(angle) * 0.6f, std::sin(angle) * 0.8f) * (ca.sphereRadius * 0.999f);
        Vector4f s = a.MultiplyVector4(Vector4f(p.x, p.y, p.z, 1.0f));
        EXPECT_GE(s.x, -1e-4f);
        EXPECT_LE(s.x, 1.0001f);
        EXPECT_GE(s.y, -1e-4f);
        EXPECT_LE(s.y, 1.0001f);
    }
    // A sideways move of a tenth of a texel: the grid is the same, shifted by whole texels only.
    fit(Vector3f(ca.texelSizeX * 0.1f, 2, -5), b, cb);
    const Vector4f origin(0, 0, 0, 1);
    const float texelsA = a.MultiplyVector4(origin).x * 512.0f, texelsB = b.MultiplyVector4(origin).x * 512.0f;
    EXPECT_NEAR(std::round(texelsA - texelsB), texelsA - texelsB, 0.02f);
    light->Release();
    DestroyCamera(camera);
}

// Keywords: screen space, cube and depth exclude each other; soft and split spheres follow the
// light; the single-cascade keyword is the cascade parameters'; clearing removes all six.
TEST(ShadowMaps, ShadowKeywordRules)
{
    struct Row { int type, shadowType, projection; bool screen, soft; int expectOn[3]; };
    const Row rows[] = {
        {kLightDirectional, 2, 1, true, true, {kKeywordShadowsScreen, kKeywordShadowsSoft, kKeywordShadowsSplitSpheres}},
        {kLightDirectional, 1, 0, false, true, {kKeywordShadowsDepth, -1, -1}},
        {kLightPoint, 2, 1, false, false, {kKeywordShadowsCube, -1, -1}},
        {kLightSpot, 2, 1, false, true, {kKeywordShadowsDepth, kKeywordShadowsSoft, -1}},
    };
    for (const Row& row : rows)
    {
        ShaderKeywordSet keywords;
        keywords.Enable((ShaderKeyword)kKeywordShadowsSingleCascade);
        SetShadowKeywords(keywords, row.type, row.shadowType, row.projection, row.screen, row.soft);
        int on = 0;
        for (int k = kKeywordShadowsDepth; k <= kKeywordShadowsSplitSpheres; ++k)
            on += keywords.IsEnabled((ShaderKeyword)k) ? 1 : 0;
        int expected = 0;
        for (int k : row.expectOn)
            if (k >= 0)
            {
                ++expected;
                EXPECT_TRUE(keywords.IsEnabled((ShaderKeyword)k)) << row.type << " " << k;
            }
        EXPECT_EQ(expected, on) << row.type;
        EXPECT_TRUE(keywords.IsEnabled((ShaderKeyword)kKeywordShadowsSingleCascade));
        ClearShadowKeywords(keywords);
        for (int k = kKeywordShadowsDepth; k <= kKeywordShadowsSingleCascade; ++k)
            EXPECT_FALSE(keywords.IsEnabled((ShaderKeyword)k));
    }
    EXPECT_TRUE(AreSoftShadowsAllowed(2, 10.0f));
    EXPECT_FALSE(AreSoftShadowsAllowed(1, 10.0f));
    EXPECT_FALSE(AreSoftShadowsAllowed(2, 0.0f));
}

// The camera's cache: a second insert for a light keeps the first map; releasing returns every map
// to the pool and empties the cache.
TEST(ShadowMaps, CacheKeepsTheFirstEntryAndReleasesAll)
{
    ShadowMapCache* cache = CreateShadowMapCache();
    CachedShadowMap first{}, second{};
    first.cascadeCount = 1;
    second.cascadeCount = 4;
    cache->Insert(first, 42);
    cache->Insert(second, 42);
    ASSERT_NE(nullptr, cache->Find(42));
    EXPECT_EQ(1, cache->Find(42)->cascadeCount);
    EXPECT_EQ(nullptr, cache->Find(7));
    ReleaseAll(*cache);
    EXPECT_EQ(nullptr, cache->Find(42));
    DestroyShadowMapCache(cache);
}

// Receiver records: a local light whose range ends beyond the shadow distance gets none; a
// directional light is recorded wherever it is; a second object grows the same record.
TEST(ForwardShadows, ReceiverRecordsOfLocalAndDirectionalLights)
{
    Matrix4x4f worldToCamera;
    worldToCamera.SetScale(Vector3f(1, 1, -1));  // camera at the origin looking down +z
    RenderLight point{}, sun{};
    point.type = kRenderLightPoint;
    point.position = Vector3f(0, 0, 30);
    point.range = 5.0f;
    sun.type = kRenderLightDirectional;
    sun.position = Vector3f(0, 0, 500);
    dynamic_array<ForwardShadowedLight> records(kMemTempAlloc);
    const AABB box(Vector3f(0, 0, 10), Vector3f(1, 1, 1));
    AddShadowReceiverBounds(box, point, worldToCamera, 20.0f, records);
    EXPECT_TRUE(records.empty());
    point.position = Vector3f(0, 0, 24);
    AddShadowReceiverBounds(box, point, worldToCamera, 20.0f, records);
    AddShadowReceiverBounds(box, sun, worldToCamera, 20.0f, records);
    ASSERT_EQ(2u, records.size());
    AddShadowReceiverBounds(AABB(Vector3f(5, 0, 10), Vector3f(1, 1, 1)), sun, worldToCamera, 20.0f, records);
    ASSERT_EQ(2u, records.size());
    EXPECT_FLOAT_EQ(6.0f, records[1].receiverBounds.m_Max.x);
    EXPECT_FLOAT_EQ(-1.0f, records[1].receiverBounds.m_Min.x);
}

// The light matrices of a spot and a point light: points in the spot's cone land inside its map,
// the axis on the map's centre, depth growing with distance and nothing behind the light; each
// cube face looks along its direction (+X, -X, +Y, -Y, +Z, -Z).
TEST(ShadowMaps, SpotAndPointLightMatrices)
{
    LightData* spot = new LightData();
    spot->m_Type = kLightSpot;
    spot->m_Range = 10.0f;
    spot->m_SpotAngle = 60.0f;
    spot->m_SpotCotangent = 1.0f / std::tan(30.0f * 3.14159265f / 180.0f);
    const Vector3f position(1, 4, -2);
    const Quaternionf rotation = EulerToQuaternion(Vector3f(0.7f, 0.3f, 0.0f));
    spot->m_LocalToWorld.SetTR(position, rotation);
    Matrix4x4f::Invert_General3D(spot->m_LocalToWorld, spot->m_WorldToLocal);
    ShadowCullData camera;
    std::memset(static_cast<void*>(&camera), 0, sizeof(camera));
    const MinMaxAABB receivers(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
    ShadowMapJob* job = QORVA_NEW(ShadowMapJob, kMemTempJobAlloc)(*spot, receivers, camera, ShadowQualityValues());
    job->range = 10.0f;
    job->lightNearPlane = 0.2f;
    job->lightPosition = position;
    job->CalculateLightMatrices();
    const Vector3f forward = spot->GetForward(), right = spot->m_LocalToWorld.GetAxisX();
    auto project = [&](const Vector3f& p) {
        const Vector4f s = job->worldToShadow[0].MultiplyVector4(Vector4f(p.x, p.y, p.z, 1.0f));
        return Vector4f(s.x / s.w, s.y / s.w, s.z / s.w, s.w);
    };
    const Vector4f axis = project(position + forward * 5.0f);
    EXPECT_NEAR(0.5f, axis.x, 1e-4f);
    EXPECT_NEAR(0.5f, axis.y, 1e-4f);
    const Vector4f nearer = project(position + forward * 2.0f), farther = project(position + forward * 9.0f);
    EXPECT_LT(nearer.z, axis.z);
    EXPECT_LT(axis.z, farther.z);
    EXPECT_GT(nearer.z, 0.0f);
    EXPECT_LT(farther.z, 1.0f);
    // 25 degrees off the axis (inside the 30 degree half angle) stays inside the map; 35 does not.
    const Vector3f inside = forward * std::cos(0.436f) + right * std::sin(0.436f), outside = forward * std::cos(0.611f) + right * std::sin(0.611f);
    const Vector4f in = project(position + inside * 6.0f), out = project(position + outside * 6.0f);
    EXPECT_GT(in.x, 0.0f);
    EXPECT_LT(in.x, 1.0f);
    EXPECT_TRUE(out.x < 0.0f || out.x > 1.0f) << out.x;
    EXPECT_LT(job->worldToShadow[0].MultiplyVector4(Vector4f(position.x - forward.x, position.y - forward.y, position.z - forward.z, 1.0f)).w, 0.0f);
    job->Release();
    spot->Release();

    LightData* point = new LightData();
    point->m_Type = kLightPoint;
    point->m_Range = 6.0f;
    job = QORVA_NEW(ShadowMapJob, kMemTempJobAlloc)(*point, receivers, camera, ShadowQualityValues());
    job->range = 6.0f;
    job->lightNearPlane = 0.2f;
    job->lightPosition = position;
    job->CalculateLightMatrices();
    const Vector3f directions[6] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, -1)};
    for (int f = 0; f < 6; ++f)
    {
        EXPECT_LT(SqrMagnitude(job->faceDirections[f] - directions[f]), 1e-8f) << f;
        Matrix4x4f viewProjection;
        MultiplyMatrices4x4(job->faceProjections[f], job->faceViews[f], viewProjection);
        const Vector3f p = position + directions[f] * 3.0f;
        const Vector4f clip = viewProjection.MultiplyVector4(Vector4f(p.x, p.y, p.z, 1.0f));
        EXPECT_GT(clip.w, 0.0f) << f;
        EXPECT_NEAR(0.0f, clip.x / clip.w, 1e-4f) << f;
        EXPECT_NEAR(0.0f, clip.y / clip.w, 1e-4f) << f;
        EXPECT_GT(clip.z / clip.w, -1.0f) << f;
        EXPECT_LT(clip.z / clip.w, 1.0f) << f;
    }
    job->Release();
    point->Release();
}

// Render jobs: point lights split by faces only with many casters and workers, other lights into
// shares of about 128 casters.
TEST(ShadowMaps, RenderJobCountTable)
{
    LightData* light = new LightData();
    ShadowCullData camera;
    std::memset(static_cast<void*>(&camera), 0, sizeof(camera));
    const MinMaxAABB receivers(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
    ShadowMapJob* job = QORVA_NEW(ShadowMapJob, kMemTempJobAlloc)(*light, receivers, camera, ShadowQualityValues());
    struct Row { int type, casters, workers, jobs; };
    const Row rows[] = {{kLightPoint, 300, 4, 2}, {kLightPoint, 800, 6, 6}, {kLightPoint, 400, 3, 3}, {kLightPoint, 200, 8, 1},
                        {kLightPoint, 300, 1, 1}, {kLightSpot, 300, 4, 3}, {kLightDirectional, 1000, 4, 4}, {kLightSpot, 10, 8, 1}};
    for (const Row& row : rows)
    {
        job->lightType = row.type;
        job->casters.resize_initialized((size_t)row.casters, ShadowCasterRecord{});
        EXPECT_EQ(row.jobs, CalculateShadowRenderJobCount(*job, row.workers)) << row.type << " " << row.casters << " " << row.workers;
    }
    job->Release();
    light->Release();
}

namespace
{
int gScreenSpaceWarnings = 0;
void CountScreenSpaceShadowWarnings(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (std::strstr(message.c_str(), "Screenspace cascaded shadow map support is disabled in graphics settings") != nullptr)
        ++gScreenSpaceWarnings;
}
}  // namespace

// Without a screen-space shadows shader in the graphics settings the collection makes nothing: one
// warning for the run, and the shadow map goes back to the temporary pool (a stereo camera keeps
// it for the second eye).
TEST(ScreenSpaceShadows, WithoutTheSettingsShaderTheMapGoesBackWithOneWarning)
{
    GameObject& eye = CreateGameObject("ScreenSpaceShadowsCamera", "Camera", nullptr);
    Camera& camera = *static_cast<Camera*>(eye.QueryComponentExactTypeImplementation(kClassIDCamera));
    TempBufferPool& pool = GetTempBufferPool();
    ShaderPassContext context(kMemTempAlloc);
    gScreenSpaceWarnings = 0;
    SetLogMessageListener(CountScreenSpaceShadowWarnings);
    const size_t before = pool.GetInUseCount();
    RenderTexture* map = pool.GetTempBuffer(64, 64, kDepthFormat16, (RenderTextureFormat)3, 0, 1, 0, 1);
    ASSERT_NE(nullptr, map);
    EXPECT_EQ(nullptr, RenderScreenSpaceShadowMap(camera, 1, map, 1, context, true));
    EXPECT_EQ(before + 1, pool.GetInUseCount()) << "the stereo camera's map was released";
    EXPECT_EQ(nullptr, RenderScreenSpaceShadowMap(camera, 1, map, 1, context, false));
    EXPECT_EQ(before, pool.GetInUseCount()) << "the map did not go back to the pool";
    SetLogMessageListener(nullptr);
    EXPECT_EQ(1, gScreenSpaceWarnings);
    DestroyObjectHighLevel(&eye);
}

// The depth pass's sort key, most significant first: the sub-shader, the extra stream, the depth
// (ten bits; nearer first for positive depths), the material (its id bits 1-5; its other bits do
// not part two records), the mesh and the material slot.
TEST(DepthTexturePass, SortKeyOrdersSubShaderStreamDepthMaterialMeshAndSlot)
{
    const uint64_t base = DepthPassSortKey(0, 2, 0, 7, 5.0f, 0);
    EXPECT_EQ(base, DepthPassSortKey(0, 2 | 0x40, 0, 7, 5.0f, 0));
    EXPECT_EQ(base, DepthPassSortKey(0, 2 | 0x1, 0, 7, 5.0f, 0));
    EXPECT_EQ(base, DepthPassSortKey(0, 2, 0, 7, 5.001f, 0)) << "depth keeps ten bits";
    EXPECT_LT(DepthPassSortKey(0, 2, 0, 7, 1.0f, 0), DepthPassSortKey(0, 2, 0, 7, 50.0f, 0));
    // Each field outranks everything after it.
    EXPECT_LT(DepthPassSortKey(255, 62, 0, 0xFFFF, 50.0f, 15), DepthPassSortKey(0, 2, 1, 0, 1.0f, 0));
    EXPECT_LT(DepthPassSortKey(0, 62, 0, 0xFFFF, 50.0f, 15), DepthPassSortKey(1, 2, 0, 0, 1.0f, 0));
    EXPECT_LT(DepthPassSortKey(0, 62, 0, 0xFFFF, 1.0f, 15), DepthPassSortKey(0, 2, 0, 0, 50.0f, 0));
    EXPECT_LT(DepthPassSortKey(0, 2, 0, 0xFFFF, 5.0f, 15), DepthPassSortKey(0, 4, 0, 0, 5.0f, 0));
    EXPECT_LT(DepthPassSortKey(0, 2, 0, 7, 5.0f, 15), DepthPassSortKey(0, 2, 0, 8, 5.0f, 0));
    EXPECT_LT(DepthPassSortKey(0, 2, 0, 7, 5.0f, 0), DepthPassSortKey(0, 2, 0, 7, 5.0f, 1));
}
