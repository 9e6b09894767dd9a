// LOD groups: registration of the groups and their renderers' scene nodes, the manager's level
// selection per camera (distances, LOD bias and maximum level, cross-fade bands, percentage fades,
// animated cross-fades on a scripted clock), the fade each renderer gets, forcing, disabled groups,
// record removal, the stored form, and a camera's culling through the installed hook.
#include "Renderers/LODGroup.h"
#include "Renderers/LODGroupManager.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"

#include "GameManagers/GameObjectUtility.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Culling/RendererScene.h"
#include "Foundation/Log/Log.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
double gLODTestNow = 0.0;
double LODTestClock() { return gLODTestNow; }

std::vector<std::string>* gLODLog = nullptr;
void CaptureLODLog(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (gLODLog != nullptr)
        gLODLog->push_back(message.c_str());
}

struct LODLogCapture
{
    std::vector<std::string> entries;
    LODLogCapture()
    {
        gLODLog = &entries;
        SetLogMessageListener(CaptureLODLog);
    }
    ~LODLogCapture()
    {
        SetLogMessageListener(nullptr);
        gLODLog = nullptr;
    }
};

// A camera at distance d along -z from the origin looking at it with a 60 degree field of view:
// a group of size 1 at the origin then has the relative height 1 / (d * 2 tan 30°).
LODParameters CameraAt(float d)
{
    LODParameters p = {};
    p.cameraPosition = Vector3f(0, 0, -d);
    p.fieldOfView = 60.0f;
    return p;
}
float DistanceForHeight(float height) { return 1.0f / (height * 2.0f * std::tan(3.14159265358979f / 6.0f)); }

class LODGroupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateRendererScene();
        CreateLODGroupManager();
        SetLODClock(LODTestClock);
        gLODTestNow = 1.0;
    }
    void TearDown() override
    {
        for (GameObject* go : objects)
            DestroyObjectHighLevel(go);
        SetLODClock(nullptr);
        DestroyLODGroupManager();
        DestroyRendererScene();
    }
    MeshRenderer* AddRenderer(const char* name)
    {
        GameObject& go = CreateGameObject(name, "MeshFilter", "MeshRenderer", nullptr);
        objects.push_back(&go);
        MeshRenderer* renderer = static_cast<MeshRenderer*>(go.QueryComponentExactTypeImplementation(kClassIDMeshRenderer));
        Renderer::UpdateAllRenderersInternal(true);
        return renderer;
    }
    // A group with the given level heights; level i lists the renderers of levels[i].
    LODGroup* AddGroup(const char* name, const std::vector<float>& heights, const std::vector<std::vector<Renderer*>>& levels,
                       int fadeMode = kLODFadeModeNone, float width = 0.0f)
    {
        GameObject& go = CreateGameObject(name, "Transform", "LODGroup", nullptr);
        objects.push_back(&go);
        LODGroup* group = static_cast<LODGroup*>(go.QueryComponentExactTypeImplementation(kClassIDLODGroup));
        group->SetFadeMode(fadeMode);
        std::vector<LOD> lods(heights.size());
        for (size_t i = 0; i < heights.size(); ++i)
        {
            lods[i].screenRelativeHeight = heights[i];
            lods[i].fadeTransitionWidth = width;
            if (i < levels.size())
                for (Renderer* r : levels[i])
                    lods[i].renderers.push_back(LODRenderer{PPtr<Renderer>(r)});
        }
        group->SetLODs(lods);  // registers again with the levels
        return group;
    }
    const SceneNode& NodeOf(const Renderer& r) { return GetRendererScene().GetRendererNode(r.GetSceneHandle()); }
    // Masks and fades of a camera after the clock moved on.
    LODDataArray Update(const LODParameters& camera, float deltaTime = 0.0f)
    {
        gLODTestNow += 0.1;
        return GetLODGroupManager().GetCameraLODData(camera, &cameraKey, deltaTime);
    }

    std::vector<GameObject*> objects;
    int cameraKey = 0;
};
}  // namespace

TEST_F(LODGroupTest, RegistrationWritesTheGroupRecordAndLevelBitsIntoTheRenderersSceneNodes)
{
    MeshRenderer* near = AddRenderer("Near");
    MeshRenderer* both = AddRenderer("Both");
    MeshRenderer* far = AddRenderer("Far");
    LODGroup* group = AddGroup("Group", {0.6f, 0.3f, 0.1f}, {{near, both}, {both}, {far}});
    ASSERT_EQ(1, group->GetLODGroupIndex());
    EXPECT_EQ(3u, group->GetCachedRenderers().size());
    EXPECT_EQ(group, near->GetLODGroup());
    EXPECT_EQ(1u, NodeOf(*near).lodIndexMask);
    EXPECT_EQ(3u, NodeOf(*both).lodIndexMask) << "a renderer in two levels carries both bits";
    EXPECT_EQ(4u, NodeOf(*far).lodIndexMask);
    EXPECT_EQ(1, NodeOf(*far).lodGroupIndex);
    const LODGroupData& record = GetLODGroupManager().GetGroup(1);
    EXPECT_EQ(3, record.levelCount);
    EXPECT_FLOAT_EQ(1.0f / 0.1f, record.cullDistance);
    EXPECT_FLOAT_EQ(1.0f / 0.3f, record.distances[1]);

    // A renderer leaving and entering the scene again takes its bits from the group.
    both->SetEnabled(false);
    both->SetEnabled(true);
    Renderer::UpdateAllRenderersInternal(true);
    EXPECT_EQ(3u, NodeOf(*both).lodIndexMask);

    // A renderer already in a group stays with it.
    LODLogCapture log;
    LODGroup* second = AddGroup("Second", {0.5f}, {{near}});
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ("Renderer 'Near' is registered with more than one LODGroup ('Second' and 'Group').", log.entries[0]);
    EXPECT_EQ(group, near->GetLODGroup());
    EXPECT_TRUE(second->GetCachedRenderers().empty());

    // Removing the first group moves the last record into its slot and tells its renderers.
    MeshRenderer* other = AddRenderer("Other");
    LODGroup* third = AddGroup("Third", {0.5f}, {{other}});
    ASSERT_EQ(3, third->GetLODGroupIndex());
    group->SetEnabled(false);
    EXPECT_EQ(0, group->GetLODGroupIndex()) << "a disabled group has no record";
    EXPECT_EQ(0, NodeOf(*near).lodGroupIndex);
    EXPECT_EQ(1u, NodeOf(*near).lodIndexMask) << "its renderers point at record 0, whose mask is always 0";
    EXPECT_EQ(1, third->GetLODGroupIndex());
    EXPECT_EQ(1, NodeOf(*other).lodGroupIndex);
    EXPECT_EQ(third, GetLODGroupManager().GetGroup(1).owner);
    EXPECT_EQ(3, GetLODGroupManager().GetGroupCount());
    LODDataArray data = Update(CameraAt(1.0f));
    EXPECT_EQ(0, data.activeLODMask[0]);
    group->SetEnabled(true);
    EXPECT_EQ(3, group->GetLODGroupIndex());
    EXPECT_EQ(3, NodeOf(*near).lodGroupIndex);

    // A destroyed renderer leaves the group's list; a destroyed group leaves no renderer pointing at it.
    DestroyObjectHighLevel(objects[0]);
    objects.erase(objects.begin());
    EXPECT_EQ(2u, group->GetCachedRenderers().size());
    GameObject* groupObject = &group->GetGameObject();
    DestroyObjectHighLevel(groupObject);
    objects.erase(std::find(objects.begin(), objects.end(), groupObject));
    EXPECT_EQ(nullptr, both->GetLODGroup());
    EXPECT_EQ(0u, NodeOf(*both).lodIndexMask);
}

TEST_F(LODGroupTest, TheLevelFollowsTheRelativeHeightTheBiasAndTheMaximumLevel)
{
    MeshRenderer* r = AddRenderer("R");
    AddGroup("Group", {0.6f, 0.3f, 0.1f}, {{r}});
    struct Case
    {
        float height;  // relative height of the group seen by the camera
        float bias;
        int maximumLevel;
        int mask;
    };
    const Case cases[] = {
        {0.9f, 1.0f, 0, 1}, {0.59f, 1.0f, 0, 2}, {0.31f, 1.0f, 0, 2}, {0.29f, 1.0f, 0, 4}, {0.11f, 1.0f, 0, 4}, {0.09f, 1.0f, 0, 0},
        // A bias of 2 doubles the height the levels see.
        {0.31f, 2.0f, 0, 1}, {0.29f, 2.0f, 0, 2}, {0.09f, 2.0f, 0, 4},
        // Maximum level 2: level 2 at every distance closer than its cull distance; 3 culls the group.
        {0.9f, 1.0f, 2, 4}, {0.11f, 1.0f, 2, 4}, {0.09f, 1.0f, 2, 0}, {0.9f, 1.0f, 3, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("height " + std::to_string(c.height) + " bias " + std::to_string(c.bias) + " max " + std::to_string(c.maximumLevel));
        GetLODGroupManager().SetLODBias(c.bias);
        GetLODGroupManager().SetMaximumLODLevel(c.maximumLevel);
        const LODDataArray data = Update(CameraAt(DistanceForHeight(c.height)));
        ASSERT_EQ(2u, data.count);
        EXPECT_EQ(c.mask, data.activeLODMask[1]);
        EXPECT_EQ(0.0f, data.lodFades[1]);
    }
    // An orthographic camera compares the size with twice its orthographic size, at any distance.
    LODParameters ortho = {};
    ortho.isOrthographic = 1;
    ortho.orthoSize = 1.0f / (2.0f * 0.45f);  // relative height 0.45
    ortho.cameraPosition = Vector3f(0, 0, -1000);
    GetLODGroupManager().SetLODBias(1.0f);
    GetLODGroupManager().SetMaximumLODLevel(0);
    EXPECT_EQ(2, Update(ortho).activeLODMask[1]);
}

TEST_F(LODGroupTest, CrossFadeBandsAndPercentageFadesGiveEachRendererItsValue)
{
    MeshRenderer* detailed = AddRenderer("Detailed");
    MeshRenderer* coarse = AddRenderer("Coarse");
    MeshRenderer* both = AddRenderer("Both");
    // Cross-fade: level 0 at 0.6 with width 0.5 blends into level 1 between heights 0.8 and 0.6.
    LODGroup* group = AddGroup("Group", {0.6f, 0.3f}, {{detailed, both}, {coarse, both}}, kLODFadeModeCrossFade, 0.5f);
    const struct
    {
        float height;
        int mask;
        float fade;
    } bands[] = {{0.85f, 1, 0.0f}, {0.7f, 3, (1 / 0.6f - 1 / 0.7f) / (1 / 0.6f - 1 / 0.8f)}, {0.6001f, 3, 0.0f}, {0.5f, 2, 0.0f}};
    for (const auto& b : bands)
    {
        SCOPED_TRACE("height " + std::to_string(b.height));
        const LODDataArray data = Update(CameraAt(DistanceForHeight(b.height)));
        EXPECT_EQ(b.mask, data.activeLODMask[1]);
        EXPECT_NEAR(b.fade, data.lodFades[1], 1e-3f);
    }
    LODDataArray data = Update(CameraAt(DistanceForHeight(0.7f)));
    const float v = data.lodFades[1];
    EXPECT_NEAR(v, GetSceneNodeLODFade(&data, NodeOf(*detailed)), 1e-5f);
    EXPECT_NEAR(1.0f - v, GetSceneNodeLODFade(&data, NodeOf(*coarse)), 1e-5f);
    EXPECT_EQ(0.0f, GetSceneNodeLODFade(&data, NodeOf(*both))) << "a renderer in both levels does not fade";

    // The fade value is kept off 0, 0.5 and 1 so that its sign and half tell the shader what it is.
    const uint8_t twoLevels[1] = {3};
    const struct
    {
        float v;
        uint32_t rendererMask;
        float expected;
    } clamps[] = {{0.0f, 1, 0.0001f}, {0.5f, 1, 0.4999f}, {1.0f, 1, 0.9999f}, {0.50001f, 1, 0.5001f}, {0.25f, 2, 0.75f}, {0.25f, 0, 0.0f}};
    for (const auto& c : clamps)
    {
        const float fades[1] = {c.v};
        EXPECT_FLOAT_EQ(c.expected, CalculateLODFade(0, c.rendererMask, twoLevels, fades)) << c.v << " " << c.rendererMask;
    }

    // Percentage: level 0 fades from the group's size to its distance; the renderer gets -fade.
    group->SetFadeMode(kLODFadeModePercentage);
    data = Update(CameraAt(DistanceForHeight(0.8f)));
    const float x = 1.0f / 0.8f, g = 1.0f, e = 1.0f / 0.6f;
    EXPECT_EQ(1, data.activeLODMask[1]);
    EXPECT_NEAR((x - g) / (e - g), data.lodFades[1], 1e-4f);
    EXPECT_NEAR(-(x - g) / (e - g), GetSceneNodeLODFade(&data, NodeOf(*detailed)), 1e-4f);
    // The last level does not fade by percentage (its transition width applies, here from 0.45 down);
    // a single level without fade gives -0.
    data = Update(CameraAt(DistanceForHeight(0.4f)));
    EXPECT_EQ(6, data.activeLODMask[1]);
    data = Update(CameraAt(DistanceForHeight(0.5f)));
    EXPECT_EQ(2, data.activeLODMask[1]);
    const float single = GetSceneNodeLODFade(&data, NodeOf(*coarse));
    EXPECT_EQ(0.0f, single);
    EXPECT_TRUE(std::signbit(single));
}

TEST_F(LODGroupTest, AnimatedCrossFadesStepWithTheFrameTimeAndAForgottenCameraStartsAgain)
{
    MeshRenderer* r = AddRenderer("R");
    LODGroup* group = AddGroup("Group", {0.6f, 0.3f}, {{r}, {r}}, kLODFadeModeCrossFade);
    group->SetAnimateCrossFading(true);
    const LODParameters near = CameraAt(DistanceForHeight(0.7f));
    const LODParameters middle = CameraAt(DistanceForHeight(0.5f));
    EXPECT_EQ(1, Update(near, 0.125f).activeLODMask[1]);
    // Moving into level 1 starts a transition from level 0: the fade goes 1, 0.75, ... by 0.125 / 0.5 a step.
    std::vector<int> masks;
    std::vector<float> fades;
    for (int i = 0; i < 6; ++i)
    {
        const LODDataArray data = Update(middle, 0.125f);
        masks.push_back(data.activeLODMask[1]);
        fades.push_back(data.lodFades[1]);
    }
    EXPECT_EQ((std::vector<int>{3, 3, 3, 3, 2, 2}), masks);
    EXPECT_EQ((std::vector<float>{1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f}), fades);

    // Two requests within a millisecond reuse the first result.
    LODDataArray first = Update(near, 0.125f);
    ASSERT_EQ(3, first.activeLODMask[1]);
    const LODDataArray again = GetLODGroupManager().GetCameraLODData(near, &cameraKey, 0.125f);
    EXPECT_EQ(3, again.activeLODMask[1]);
    EXPECT_FLOAT_EQ(0.0f, again.lodFades[1]) << "the transition back starts at 0 and was not stepped again";

    // A camera away for longer than the animation forgets its state: no transition.
    gLODTestNow += 1.0;
    GetLODGroupManager().GarbageCollectCameraLODData();
    EXPECT_EQ(0, GetLODGroupManager().GetCameraCount());
    EXPECT_EQ(2, Update(middle, 0.125f).activeLODMask[1]);

    // Eight animated levels are refused with a warning.
    LODLogCapture log;
    MeshRenderer* other = AddRenderer("Other");
    LODGroup* eight = AddGroup("Eight", {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f}, {{other}}, kLODFadeModeCrossFade);
    eight->SetAnimateCrossFading(true);
    ASSERT_FALSE(log.entries.empty());
    EXPECT_EQ("Animated Cross-fading is disabled for LODGroups with 8 LODs.", log.entries.back());
    EXPECT_EQ(0.0f, GetLODGroupManager().GetGroup(eight->GetLODGroupIndex()).fadeParams[7]);
}

TEST_F(LODGroupTest, ForcingALevelOverridesTheDistanceUntilItEnds)
{
    MeshRenderer* r = AddRenderer("R");
    LODGroup* group = AddGroup("Group", {0.6f, 0.3f, 0.1f}, {{r}});
    const LODParameters camera = CameraAt(DistanceForHeight(0.9f));
    group->ForceLOD(2);
    EXPECT_EQ(4, Update(camera).activeLODMask[1]);
    group->ForceLOD(-1);
    EXPECT_EQ(1, Update(camera).activeLODMask[1]);
    LODLogCapture log;
    group->ForceLOD(3);
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ("SetLODs: Attempting to force a LOD outside the number available LODs", log.entries[0]);
    EXPECT_EQ(1, Update(camera).activeLODMask[1]);
    // A group with no levels culls everything.
    MeshRenderer* lone = AddRenderer("Lone");
    LODGroup* empty = AddGroup("Empty", {}, {});
    EXPECT_EQ(0.0f, GetLODGroupManager().GetGroup(empty->GetLODGroupIndex()).cullDistance);
    EXPECT_EQ(0, Update(camera).activeLODMask[empty->GetLODGroupIndex()]);
    EXPECT_EQ(nullptr, lone->GetLODGroup());
}

TEST_F(LODGroupTest, TheStoredFormRoundTripsAndMovingTheGroupMovesItsRecord)
{
    MeshRenderer* r = AddRenderer("R");
    LODGroup* group = AddGroup("Group", {0.5f, 0.25f}, {{r}, {}}, kLODFadeModePercentage, 0.3f);
    group->SetLocalReferencePoint(Vector3f(1, 2, 3));
    group->SetSize(4.0f);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryStreamWriter provider(bytes);
        StreamedBinaryWrite<false> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
        group->VirtualRedirectTransfer(writer);
        ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());
    }
    // Component (game object reference), point, size, fade mode, animate + padding, 2 levels of
    // (2 floats, renderer count, references), enabled + padding.
    EXPECT_EQ(12u + 12 + 4 + 4 + 4 + 4 + (8 + 4 + 12) + (8 + 4) + 4, bytes.size());

    GameObject& go = CreateGameObject("Loaded", "Transform", "LODGroup", nullptr);
    objects.push_back(&go);
    LODGroup* loaded = static_cast<LODGroup*>(go.QueryComponentExactTypeImplementation(kClassIDLODGroup));
    {
        MemoryStreamReader provider(bytes);
        StreamedBinaryRead<false> reader;
        reader.Init(0).BeginRead(&provider, 0, bytes.size());
        loaded->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().EndRead();
    }
    EXPECT_EQ(Vector3f(1, 2, 3), loaded->GetLocalReferencePoint());
    EXPECT_EQ(4.0f, loaded->GetSize());
    EXPECT_EQ(kLODFadeModePercentage, loaded->GetFadeMode());
    ASSERT_EQ(2, loaded->GetLODCount());
    EXPECT_EQ(0.25f, loaded->GetLOD(1).screenRelativeHeight);
    EXPECT_EQ(0.3f, loaded->GetLOD(0).fadeTransitionWidth);
    ASSERT_EQ(1u, loaded->GetLOD(0).renderers.size());
    EXPECT_EQ(r->GetInstanceID(), loaded->GetLOD(0).renderers[0].renderer.GetInstanceID());
    EXPECT_TRUE(loaded->GetEnabled());

    // The record follows the group's transform: a move updates the point, a scale the size too.
    Transform& t = *group->GetGameObject().QueryComponentTransform();
    t.SetPosition(Vector3f(10, 0, 0));
    EXPECT_EQ(Vector3f(11, 2, 3), GetLODGroupManager().GetGroup(group->GetLODGroupIndex()).worldReferencePoint);
    t.SetLocalScale(Vector3f(1, -3, 2));
    EXPECT_FLOAT_EQ(12.0f, GetLODGroupManager().GetGroup(group->GetLODGroupIndex()).worldSize);
    EXPECT_FLOAT_EQ(12.0f / 0.25f, GetLODGroupManager().GetGroup(group->GetLODGroupIndex()).cullDistance);
}
