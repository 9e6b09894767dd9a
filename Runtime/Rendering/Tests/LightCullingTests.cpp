// Light culling: the gathering filter, the main light, off-screen fades, screen rectangles, the
// lists against a brute-force loop over random lights (with and without job workers), and the
// real camera's culling filling its results' light list.
#include "RenderingTestSupport.h"

#include "Foundation/Jobs/JobQueue.h"
#include "GameManagers/GameObjectUtility.h"
#include "Math/Geometry/Intersection.h"
#include "Math/Geometry/ProjectionPlanes.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/CullResults.h"
#include "Rendering/Lighting/Light.h"
#include "Rendering/Lighting/LightCulling.h"
#include "Rendering/Lighting/LightManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// The job system exists as long as this object. Declared before the lists and lights of a test, it
// is destroyed after them, since locals go in reverse order.
struct LightCullingJobs
{
    explicit LightCullingJobs(int workers) { CreateJobSystem("Light Culling Test Jobs", "Light Culling Worker", workers); }
    ~LightCullingJobs() { DestroyJobSystem(); }
};

// A box-shaped view: camera at the origin looking down +z, x and y in -5..5, depth 0.3..100.
struct BoxView
{
    // inputs.cullingPlanes points into this array, so a BoxView must stay where it was built: a
    // copy's inputs would still refer to the first object's planes.
    Plane planes[6];
    LightCullingInputs inputs;
    BoxView()
    {
        Matrix4x4f projection, view, worldToClip;
        projection.SetOrtho(-5, 5, -5, 5, 0.3f, 100.0f);
        // The orthographic projection looks down -z, so the view flips z: a light at world z 20
        // lands at view z -20, between the near and far planes.
        view.SetScale(Vector3f(1, 1, -1));
        MultiplyMatrices4x4(projection, view, worldToClip);
        ExtractProjectionPlanes(worldToClip, planes);
        inputs.position = Vector3f(0, 0, 0);
        inputs.forward = Vector3f(0, 0, 1);
        inputs.cullingMask = 0xFFFFFFFFu;
        inputs.cullingPlanes = planes;
        inputs.cullingPlaneCount = 6;
        inputs.nearClip = 0.3f;
        inputs.farClip = 100.0f;
        inputs.projectionNear = 0.3f;
        inputs.shadowDistance = 50.0f;
        // Both eyes get the same matrix; with stereo off, the tests read rectangle 0.
        inputs.worldToClip[0] = worldToClip;
        inputs.worldToClip[1] = worldToClip;
        inputs.stereo = false;
        inputs.shadowCullSphereEnabled = false;
        inputs.shadowCullSphereCenter = Vector3f(0, 0, 0);
        inputs.shadowCullSphereRadius = 0.0f;
        inputs.shadowBoundsTest = nullptr;
        inputs.shadowBoundsUserData = nullptr;
    }
};

// The light belongs to its new game object, so the returned reference holds until that object is
// destroyed. Tests call this through LightScope, which does the destroying.
Light& AddLight(int type, const Vector3f& position, float range = 2.0f, float intensity = 1.0f)
{
    GameObject& go = CreateGameObject("Culled Light", "Light", nullptr);
    go.QueryComponentTransform()->SetPosition(position);
    Light& light = *static_cast<Light*>(go.QueryComponentImplementation(kClassIDLight));
    light.SetType(type);
    light.SetRange(range);
    light.SetIntensity(intensity);
    return light;
}

// Removes every light made by a test.
struct LightScope
{
    std::vector<Light*> lights;
    Light& Add(int type, const Vector3f& position, float range = 2.0f, float intensity = 1.0f)
    {
        lights.push_back(&AddLight(type, position, range, intensity));
        return *lights.back();
    }
    // Destroying the game object takes its light along. Lights register in one global manager, so
    // one left behind would show up in the next test's lists. A test must not destroy a light it
    // added here, as this loop still dereferences the pointer.
    ~LightScope()
    {
        for (Light* light : lights)
            DestroyObjectHighLevel(light->GetGameObjectPtr());
    }
};

void Cull(const LightCullingInputs& inputs, CameraLightList& list)
{
    // The spheres are a second output of the culling and end with this call; the list stays usable
    // without them.
    dynamic_array<Sphere> spheres(kMemTempAlloc);
    CullCameraLights(inputs, list, spheres);
}
}  // namespace

TEST(LightCulling, NoLightsGiveEmptyCounts)
{
    // The manager is shared by the whole process, so a light left by another test would make the
    // zero counts below meaningless.
    ASSERT_TRUE(GetLightManager().IsEmpty());
    BoxView view;
    CameraLightList list;
    Cull(view.inputs, list);
    EXPECT_EQ(0u, list.lights.size());
    EXPECT_FALSE(list.hasMainLight);
    EXPECT_EQ(0, list.directionalCount + list.visibleSpotCount + list.visiblePointCount + list.offscreenSpotCount + list.offscreenPointCount);
}

TEST(LightCulling, TheBrightestDirectionalLightComesFirst)
{
    LightScope scope;
    Light& a = scope.Add(kLightDirectional, Vector3f(0, 0, 0), 1.0f, 1.0f);
    Light& b = scope.Add(kLightDirectional, Vector3f(0, 0, 0), 1.0f, 0.1f);
    // Shadows are what lift this light over the other one, despite a tenth of its intensity.
    b.SetShadowType(kShadowsHard);
    BoxView view;
    {
        // This list ends with the inner block, which drops its references to the light records
        // before b is changed below.
        CameraLightList list;
        Cull(view.inputs, list);
        ASSERT_EQ(2u, list.lights.size());
        EXPECT_TRUE(list.hasMainLight);
        EXPECT_EQ(2, list.directionalCount);
        EXPECT_TRUE(list.anyDirectionalShadows);
        // 0.1 × 16 beats 1.
        EXPECT_EQ(&b.GetLightData(), list.lights[0].data);
        EXPECT_EQ(&a.GetLightData(), list.lights[1].data);
        // Elements 2 and 3 of a rectangle are width and height; a directional light spans the full
        // viewport width.
        EXPECT_EQ(1.0f, list.lights[0].screenRects[0][2]);
        EXPECT_EQ(-1, list.lights[0].index);
    }
    // Forced to vertex lighting, b loses first place although its intensity and shadows are
    // unchanged. It stays in the list, behind a.
    b.SetRenderMode(kLightRenderModeForceVertex);
    CameraLightList list;
    Cull(view.inputs, list);
    ASSERT_EQ(2u, list.lights.size());
    EXPECT_EQ(&a.GetLightData(), list.lights[0].data);
    EXPECT_EQ(&a, FindBrightestDirectionalLight(false));
}

TEST(LightCulling, GatheringSkipsWhatCannotLight)
{
    LightScope scope;
    scope.Add(kLightSpot, Vector3f(0, 0, 10)).SetSpotAngle(0.0005f);  // clamped to 1: still gathered
    Light& tinyRange = scope.Add(kLightSpot, Vector3f(0, 0, 10), 0.0005f);
    // Just under the 0.001 intensity limit that the brute-force loop further down also uses.
    Light& dim = scope.Add(kLightPoint, Vector3f(0, 0, 10), 2.0f, 0.0009f);
    Light& baked = scope.Add(kLightPoint, Vector3f(0, 0, 10));
    baked.SetBakedIndex(0);
    // With this mode the light is left out altogether; a light with a baked index and
    // kLightmappingMixed is still listed, as the shadow distance test shows.
    baked.SetLightmapping(2);
    Light& masked = scope.Add(kLightPoint, Vector3f(0, 0, 10));
    masked.SetCullingMask(1u << 3);
    scope.Add(kLightArea, Vector3f(0, 0, 10));
    BoxView view;
    // The camera accepts every layer but bit 3, the one bit in the masked light's mask, so the two
    // masks share nothing.
    view.inputs.cullingMask = ~(1u << 3);
    CameraLightList list;
    Cull(view.inputs, list);
    ASSERT_EQ(1u, list.lights.size());
    EXPECT_EQ(&scope.lights[0]->GetLightData(), list.lights[0].data);
    for (const CameraLight& entry : list.lights)
    {
        EXPECT_NE(&tinyRange.GetLightData(), entry.data);
        EXPECT_NE(&dim.GetLightData(), entry.data);
        EXPECT_NE(&baked.GetLightData(), entry.data);
        EXPECT_NE(&masked.GetLightData(), entry.data);
    }
}

TEST(LightCulling, LightsJustOutsideTheViewFadeOut)
{
    struct Case
    {
        float outside;  // × range beyond the left plane
        bool listed;
        float fade;
    };
    // The left plane is at x = -5 and the range is 2. Factor 1.5 puts the light 3 units outside:
    // within twice the range, so it is listed with fade 1 - (3 - 2) / 2 = 0.5. Factor 2.5 gives 5
    // units, past the limit of 4, so it is dropped. Factor 0.5 gives 1 unit, so the sphere still
    // reaches into the view.
    const Case cases[] = {{1.5f, true, 0.5f}, {2.5f, false, 0.0f}, {0.5f, true, 1.0f}};
    for (const Case& c : cases)
    {
        // A fresh scope for each case, so one case's light is gone before the next is culled.
        LightScope scope;
        const float range = 2.0f;
        Light& light = scope.Add(kLightPoint, Vector3f(-5.0f - c.outside * range, 0, 20), range);
        BoxView view;
        CameraLightList list;
        Cull(view.inputs, list);
        if (!c.listed)
        {
            EXPECT_EQ(0u, list.lights.size()) << c.outside;
            continue;
        }
        ASSERT_EQ(1u, list.lights.size()) << c.outside;
        const CameraLight& entry = list.lights[0];
        EXPECT_EQ(&light.GetLightData(), entry.data);
        const bool inView = c.outside < 1.0f;
        EXPECT_EQ(inView, entry.visible) << c.outside;
        EXPECT_EQ(!inView, entry.offScreen);
        EXPECT_NEAR(c.fade, entry.fade, 1e-5f) << c.outside;
        EXPECT_EQ(inView ? 1 : 0, list.visiblePointCount);
        EXPECT_EQ(inView ? 0 : 1, list.offscreenPointCount);
    }
}

TEST(LightCulling, ScreenRectanglesAndDepthFlags)
{
    LightScope scope;
    // The sphere spans -50..50 in x and y and -40..60 in depth: its rectangle is clamped to the
    // whole viewport, and it passes through the near plane at 0.3.
    Light& covering = scope.Add(kLightPoint, Vector3f(0, 0, 10), 50.0f);
    Light& corner = scope.Add(kLightPoint, Vector3f(2.5f, 2.5f, 20), 1.0f);
    BoxView view;
    CameraLightList list;
    Cull(view.inputs, list);
    ASSERT_EQ(2u, list.lights.size());
    const CameraLight& whole = list.lights[0];
    EXPECT_EQ(&covering.GetLightData(), whole.data);
    EXPECT_FLOAT_EQ(0.0f, whole.screenRects[0][0]);
    EXPECT_FLOAT_EQ(0.0f, whole.screenRects[0][1]);
    EXPECT_FLOAT_EQ(1.0f, whole.screenRects[0][2]);
    EXPECT_FLOAT_EQ(1.0f, whole.screenRects[0][3]);
    EXPECT_TRUE(whole.crossesNearPlane);
    const CameraLight& small = list.lights[1];
    EXPECT_EQ(&corner.GetLightData(), small.data);
    // x and y 1.5..3.5 of -5..5 in viewport units.
    EXPECT_NEAR(0.65f, small.screenRects[0][0], 1e-5f);
    EXPECT_NEAR(0.65f, small.screenRects[0][1], 1e-5f);
    EXPECT_NEAR(0.2f, small.screenRects[0][2], 1e-5f);
    EXPECT_NEAR(0.2f, small.screenRects[0][3], 1e-5f);
    // Depth 19..21 lies clear of both clip planes and inside the shadow distance of 50.
    EXPECT_FALSE(small.crossesNearPlane);
    EXPECT_FALSE(small.crossesFarPlane);
    EXPECT_TRUE(small.shadowRange);
    EXPECT_EQ(1, small.lightIndex);
}

TEST(LightCulling, MixedLightsBeyondTheShadowDistanceAreNotVisible)
{
    LightScope scope;
    // The sphere starts at depth 78, beyond the shadow distance of 50 but before the far plane at
    // 100. The light therefore stays in the list, marked not visible and with an empty rectangle.
    Light& mixed = scope.Add(kLightPoint, Vector3f(0, 0, 80), 2.0f);
    mixed.SetBakedIndex(0);
    mixed.SetLightmapping(kLightmappingMixed);
    BoxView view;
    CameraLightList list;
    Cull(view.inputs, list);
    ASSERT_EQ(1u, list.lights.size());
    EXPECT_FALSE(list.lights[0].visible);
    EXPECT_EQ(1, list.lights[0].lightmapMode);
    EXPECT_EQ(0.0f, list.lights[0].screenRects[0][2]);
}

TEST(LightCulling, ListsEqualABruteForceLoopOverRandomLights)
{
    // Argument evaluation order is unspecified in C++, so compilers may build different scenes
    // from this seed. The expected lists are computed from the lights as made, so they follow
    // along.
    std::mt19937 random(41);
    std::uniform_real_distribution<float> coordinate(-30.0f, 30.0f);
    // Depth and coordinates reach well past the box on each side, which yields lights inside, just
    // outside and far away.
    std::uniform_real_distribution<float> depth(-20.0f, 130.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    LightScope scope;
    for (int i = 0; i < 300; ++i)
    {
        const float pick = unit(random);
        const int type = pick < 0.05f ? kLightDirectional : (pick < 0.5f ? kLightSpot : kLightPoint);
        // About one light in twenty gets intensity 0.0005, below the gathering limit.
        Light& light = scope.Add(type, Vector3f(coordinate(random), coordinate(random), depth(random)), 0.5f + 6.0f * unit(random),
                                 unit(random) < 0.05f ? 0.0005f : 0.2f + unit(random));
        light.SetColor(ColorRGBAf(unit(random), unit(random), unit(random), 1.0f));
        // About one in ten carries just the bit that the camera's mask leaves out.
        light.SetCullingMask(unit(random) < 0.1f ? 0x4u : 0xFFFFFFFFu);
        light.SetSpotAngle(10.0f + 100.0f * unit(random));
        // The fixed w of 1 keeps the quaternion's length above zero, so it can be normalized.
        light.GetGameObject().QueryComponentTransform()->SetRotation(
            Normalize(Quaternionf(unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f, 1.0f)));
    }
    BoxView view;
    view.inputs.cullingMask = ~0x4u;

    // The brute force: every light in ring order, classified one at a time.
    struct Expected
    {
        // Borrowed pointers: they stay valid because no light is changed once the expected lists
        // are built.
        const LightData* data;
        bool visible;
        bool offScreen;
        float fade;
    };
    std::vector<const Light*> directional;
    std::vector<Expected> spots, points, offSpots, offPoints, moved;
    for (const Light& light : GetLightManager())
    {
        const LightData& d = light.GetLightData();
        if ((d.m_CullingMask & view.inputs.cullingMask) == 0 || d.m_Intensity < 0.001f || !d.IsValidToRender())
            continue;
        if (d.m_Type == kLightDirectional)
        {
            directional.push_back(&light);
            continue;
        }
        // A spot's bounding radius is its range scaled by its secant, a point light's is the plain
        // range. The same radius decides both visibility and fade.
        const float radius = d.m_Type == kLightSpot ? d.m_Range * d.m_SpotSecant : d.m_Range;
        const float distance = NearestOutsidePlaneDistance(d.GetWorldPosition(), view.planes, 6);
        std::vector<Expected>& visibleList = d.m_Type == kLightSpot ? spots : points;
        std::vector<Expected>& nearList = d.m_Type == kLightSpot ? offSpots : offPoints;
        // Three outcomes: a radius above the distance reaches the view, a distance under twice the
        // radius fades, and anything farther is dropped. With radius 2, a distance of 3 fades to
        // 0.5 and one of 4 is left out.
        if (radius > distance)
        {
            LightScreenRect rects[2];
            ComputeLightScreenRects(d, view.inputs, rects);
            // A sphere can pass the plane test and still have no valid screen rectangle. Such a
            // light counts as off-screen, but at full fade.
            if (rects[0].valid)
                visibleList.push_back({&d, true, false, 1.0f});
            else
                moved.push_back({&d, false, true, 1.0f});
        }
        else if (distance < 2.0f * radius)
            nearList.push_back({&d, false, true, 1.0f - (distance - radius) / radius});
    }
    // Appended after the loop because the culling puts these lights behind those the planes
    // rejected; adding them inside the loop would mix the two and break the entry-by-entry
    // comparison.
    for (const Expected& e : moved)
        (e.data->m_Type == kLightSpot ? offSpots : offPoints).push_back(e);
    std::vector<Expected> expected;
    // The order of the list after its directional lights: visible spots, visible points,
    // off-screen spots, off-screen points.
    for (auto* group : {&spots, &points, &offSpots, &offPoints})
        expected.insert(expected.end(), group->begin(), group->end());

    // The random scene exercises every group.
    EXPECT_FALSE(directional.empty());
    EXPECT_FALSE(spots.empty());
    EXPECT_FALSE(points.empty());
    EXPECT_FALSE(offSpots.empty());
    EXPECT_FALSE(offPoints.empty());
    // The expectation is built once and must hold for each worker count, so splitting the work
    // over threads may not change contents or order.
    for (int workers : {0, 1, 6})
    {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        LightCullingJobs jobs(workers);
        CameraLightList list;
        Cull(view.inputs, list);
        ASSERT_EQ((int)directional.size(), list.directionalCount);
        // Fatal on purpose: the loop below indexes the list by the expected size.
        ASSERT_EQ(directional.size() + expected.size(), list.lights.size());
        // A negative index means no main light. Otherwise that light must lead the list; the order
        // of the other directional lights is not checked.
        const int main = FindMainLightIndex(directional.data(), (int)directional.size());
        if (main >= 0)
        {
            EXPECT_EQ(&directional[main]->GetLightData(), list.lights[0].data);
        }
        EXPECT_EQ((int)spots.size(), list.visibleSpotCount);
        EXPECT_EQ((int)points.size(), list.visiblePointCount);
        EXPECT_EQ((int)offSpots.size(), list.offscreenSpotCount);
        EXPECT_EQ((int)offPoints.size(), list.offscreenPointCount);
        for (size_t i = 0; i < expected.size(); ++i)
        {
            const CameraLight& entry = list.lights[directional.size() + i];
            EXPECT_EQ(expected[i].data, entry.data) << i;
            EXPECT_EQ(expected[i].offScreen, entry.offScreen) << i;
            EXPECT_NEAR(expected[i].fade, entry.fade, 1e-6f) << i;
            // Visible entries may still be dropped beyond the far plane.
            if (!expected[i].visible)
            {
                EXPECT_FALSE(entry.visible) << i;
            }
        }
    }
}

TEST(LightCulling, TheCamerasCullingFillsItsLightList)
{
    LightScope scope;
    Camera& camera = NewCamera();
    camera.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(0, 0, -10));
    Light& sun = scope.Add(kLightDirectional, Vector3f(0, 5, 0));
    Light& lamp = scope.Add(kLightPoint, Vector3f(0, 0, 0), 3.0f);
    // Far behind the camera and well beyond twice its range from the view, so it must not be
    // listed.
    scope.Add(kLightPoint, Vector3f(0, 0, -500), 3.0f);
    {
        CullResults results;
        camera.Cull(results, false);
        ASSERT_EQ(2u, results.cameraLights.lights.size());
        EXPECT_EQ(&sun.GetLightData(), results.cameraLights.lights[0].data);
        EXPECT_EQ(&lamp.GetLightData(), results.cameraLights.lights[1].data);
        EXPECT_EQ(2u, results.lightCullingSpheres.size());
        // The results hold one reference of each record until they go.
        EXPECT_EQ(2, sun.GetLightData().GetRefCount());
    }
    EXPECT_EQ(1, sun.GetLightData().GetRefCount());
    // LightScope knows only lights, so the camera has to be destroyed by hand.
    DestroyCamera(camera);
}

namespace
{
// Shared by all the jobs without a lock: the list is only read, and each job writes just its own
// slot of sums. The array size must match the job count passed to the scheduler.
struct HeldListReader
{
    const CameraLightList* list;
    float sums[4];
};
void ReadHeldList(void* userData, unsigned index)
{
    HeldListReader& reader = *static_cast<HeldListReader*>(userData);
    float sum = 0.0f;
    // The repetition stretches the read so that it can overlap the main thread's changes.
    for (int round = 0; round < 2000; ++round)
        for (const CameraLight& entry : reader.list->lights)
            sum += entry.data->m_Intensity + entry.data->m_Range + entry.data->GetWorldPosition().x;
    reader.sums[index] = sum;
}
}  // namespace

TEST(LightCulling, JobsReadAHeldListWhileTheLightsChange)
{
    LightCullingJobs jobs(3);
    LightScope scope;
    for (int i = 0; i < 8; ++i)
        scope.Add(kLightPoint, Vector3f((float)i - 4.0f, 0, 20), 2.0f, 1.0f);
    BoxView view;
    CameraLightList list;
    Cull(view.inputs, list);
    ASSERT_EQ(8u, list.lights.size());
    HeldListReader reader = {&list, {}};
    JobFence fence;
    // The jobs use reader and list, both locals, so neither may go or be changed before the fence
    // is synced.
    ScheduleJobForEachIntoFence(fence, ReadHeldList, &reader, 4, nullptr);
    // The main thread changes every light meanwhile: each light takes a copy of its record.
    for (int round = 0; round < 50; ++round)
        for (Light* light : scope.lights)
        {
            // Intensities cycle through 1, 2 and 3. The last round, 49, leaves 2, so the check for
            // 1 below can tell the held record from the current one.
            light->SetIntensity(1.0f + (float)(round % 3));
            light->GetGameObject().QueryComponentTransform()->SetPosition(Vector3f((float)round, 0, 20));
        }
    // Sums and reference counts are read after this point, once the jobs have finished.
    SyncFence(fence);
    // The list still holds the culled frame's values.
    for (const CameraLight& entry : list.lights)
    {
        EXPECT_EQ(1.0f, entry.data->m_Intensity);
        // Each light has moved on to its own copy, which leaves the list as sole holder of the old
        // record.
        EXPECT_EQ(1, entry.data->GetRefCount());
    }
    // Exact comparison works because each job adds the same values in the same order; a job that
    // had seen a changed light would end with a different sum.
    for (float sum : reader.sums)
        EXPECT_EQ(reader.sums[0], sum);
}
