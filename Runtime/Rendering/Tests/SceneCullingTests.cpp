/*
 * Checks scene culling from the bottom up: the job-based cull is compared with a plain loop over
 * random boxes, then fed single boxes that sit on the edge of a rule, and last driven through
 * cameras with a live scene. The low-level tests fill SceneCullingParameters by hand and read the
 * index lists out of CullResults; the camera tests read the same lists after Cull, along with what
 * callbacks recorded. Listeners are plain functions, so they write through one global record
 * pointer that a test sets before culling and clears after unregistering them. Scopes rely on
 * reverse destruction: a job system declared after the scene or arrays it works on is gone before
 * they are.
 */
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Math/Geometry/ProjectionPlanes.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/CullResults.h"
#include "Rendering/Culling/SceneCulling.h"
#include "Rendering/Tests/CullingTestSupport.h"
#include "Rendering/Tests/RenderingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace
{
// A job system with the given number of workers for one scope (0: jobs run when waited for).
struct JobSystemScope
{
    explicit JobSystemScope(int workers) { CreateJobSystem("Culling Test Jobs", "Culling Worker", workers); }
    ~JobSystemScope() { DestroyJobSystem(); }
};

// The last argument is a half size, so the default gives a unit cube: a box at z 5 spans 4.5 to
// 5.5.
AABB CullBox(float x, float y, float z, float e = 0.5f) { return AABB(Vector3f(x, y, z), Vector3f(e, e, e)); }

// Planes of a camera at the origin looking down +z (60 degrees, aspect 1.5, near 0.3, far 150).
void TestFrustumPlanes(Plane planes[6])
{
    // The projection expects the view direction along -z, so the view matrix flips z to make world
    // +z the forward direction. Without the flip the boxes at positive z would lie behind the
    // camera. Index 5 of the resulting planes is used further down as the far plane.
    Matrix4x4f projection, view, worldToClip;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 150.0f);
    view.SetScale(Vector3f(1, 1, -1));
    MultiplyMatrices4x4(projection, view, worldToClip);
    ExtractProjectionPlanes(worldToClip, planes);
}

// The scalar rules, written out plainly.
bool ReferenceOutside(const Plane& plane, const AABB& box, float d)
{
    // Takes the signed distance of the box centre and adds the half size projected on the normal,
    // which gives the corner furthest inside. The box is outside when even that corner is
    // negative; exactly 0 stays. The offset d is separate from the plane so that the far plane's
    // normal can be reused with a layer distance. With normal (0,0,-1), d 20 and half size 0.5, a
    // centre at z 20.4 gives -0.4 + 0.5 = 0.1 and stays, one at z 30 gives -9.5 and goes.
    const Vector3f& n = plane.normal;
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    const float dist = n.x * c.x + n.y * c.y + n.z * c.z + d;
    const float radius = std::fabs(n.x) * e.x + std::fabs(n.y) * e.y + std::fabs(n.z) * e.z;
    return dist + radius < 0.0f;
}

// A custom cull step that compacts the list in place and keeps its order. The test is on the
// stored renderer index, not on the position in the list: {3, 5, 7, 10} becomes {3, 7}. The write
// position cannot pass the read position, so no entry is overwritten before it is read.
void DropEveryFifth(const SceneNode*, const AABB*, IndexList& list, void*)
{
    int kept = 0;
    for (int i = 0; i < list.size; ++i)
        if (list[i] % 5 != 0)
            list[kept++] = list[i];
    list.size = kept;
}

// Random input for the renderer arrays, with nodes and bounds in parallel under the same index.
// Fill hands out raw pointers into the vectors, so this object has to outlive the cull and the
// vectors must not grow after it. The LOD data points at the masks inside the same object, so a
// copy would still refer to the original's masks.
struct RandomArrays
{
    std::vector<SceneNode> nodes[kRendererArrayCount];
    std::vector<AABB> bounds[kRendererArrayCount];
    uint8_t lodMasks[2][4] = {{0x01, 0x02, 0x04, 0x00}, {0x03, 0x80, 0xFF, 0x10}};
    LODDataArray lodData[2];
    TestRenderer renderer;

    RandomArrays(int total, unsigned seed)
    {
        // A given seed yields the same raw numbers on each run. The distributions and the order of
        // the constructor arguments may differ between toolchains, which does no harm because the
        // expected lists are computed from the stored boxes.
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> position(-160.0f, 160.0f), extent(0.05f, 4.0f);
        // The last size is what the other four leave over, so the sum is the total even when the
        // divisions round down. For 100000 the sizes are 20000, 50000 and three times 10000.
        const int sizes[kRendererArrayCount] = {total / 5, total / 2, total / 10, total / 10, total - total / 5 - total / 2 - 2 * (total / 10)};
        for (int a = 0; a < kRendererArrayCount; ++a)
            for (int i = 0; i < sizes[a]; ++i)
            {
                SceneNode node = {};
                node.renderer = random() % 50 == 0 ? nullptr : &renderer;
                // Layer 31 is drawn far more often than the others, in about 27 percent of nodes,
                // so the top bit of the culling mask gets plenty of cases.
                node.layer = random() % 4 == 0 ? 31 : (int)(random() % 32);
                node.pendingRemoval = random() % 50 == 0;
                const unsigned lod = random() % 20;
                // About 70 percent have no LOD, 10 percent carry 0x100, whose low eight bits are
                // empty and so match no active level, and 20 percent belong to one random level of
                // the eight.
                node.lodIndexMask = lod < 14 ? 0 : (lod < 16 ? 0x100 : 1u << (random() % 8));
                node.lodDataIndex = (uint16_t)(random() % 2);
                node.lodGroupIndex = (uint16_t)(random() % 4);
                node.occlusionIndex = -1;
                nodes[a].push_back(node);
                // Halving z and adding 80 maps -160..160 to 0..160: the centres lie ahead of the
                // camera, with some beyond the far distance of 150. x and y keep the full width,
                // so the side planes reject many boxes.
                bounds[a].push_back(AABB(Vector3f(position(random), position(random), position(random) * 0.5f + 80.0f),
                                         Vector3f(extent(random), extent(random), extent(random))));
            }
        lodData[0].activeLODMask = lodMasks[0];
        lodData[1].activeLODMask = lodMasks[1];
    }

    // Lends the arrays to the parameters without copying them.
    void Fill(SceneCullingParameters& p)
    {
        for (int a = 0; a < kRendererArrayCount; ++a)
        {
            p.renderers[a].nodes = nodes[a].data();
            p.renderers[a].bounds = bounds[a].data();
            p.renderers[a].count = nodes[a].size();
        }
        p.lodData = lodData;
    }
};

// The expected result for one array, as indices in rising order. The culled lists are compared
// element by element, so their order has to match as well as their content.
std::vector<int> ReferenceCull(const SceneCullingParameters& p, const RandomArrays& arrays, int a)
{
    std::vector<int> visible;
    for (int i = 0; i < (int)arrays.nodes[a].size(); ++i)
    {
        const SceneNode& node = arrays.nodes[a][(size_t)i];
        const AABB& box = arrays.bounds[a][(size_t)i];
        if (!(p.cullingMask & (1u << (node.layer % 32))) || node.renderer == nullptr || node.pendingRemoval)
            continue;
        // A mask of 0 means no LOD and passes. Otherwise one of the low eight bits must be active
        // in the node's group: 0x100 leaves 0 and is culled, while group 2 of the second data set
        // has 0xFF active and lets any single level through.
        if (node.lodIndexMask != 0 && (node.lodIndexMask & 0xFF & arrays.lodData[node.lodDataIndex].activeLODMask[node.lodGroupIndex]) == 0)
            continue;
        bool outside = false;
        for (int k = 0; k < p.cullingPlaneCount; ++k)
            outside = outside || ReferenceOutside(p.cullingPlanes[k], box, p.cullingPlanes[k].d);
        if (outside)
            continue;
        // In planar mode this distance replaces the far plane's d and the whole box counts. In
        // spherical mode the box centre is measured and 0 means no limit. Squared lengths are
        // compared, and an equal distance stays.
        const float distance = p.layerFarCullDistances[node.layer % 32];
        if (p.layerCull == kLayerCullPlanar && ReferenceOutside(p.cullingPlanes[5], box, distance))
            continue;
        if (p.layerCull == kLayerCullSpherical && distance != 0.0f)
        {
            const Vector3f d = box.m_Center - p.position;
            if (d.x * d.x + d.y * d.y + d.z * d.z > distance * distance)
                continue;
        }
        // Mirrors DropEveryFifth. Each rejection here depends on the node alone, so it makes no
        // difference that the custom step comes last in this loop.
        if (p.customCull != nullptr && i % 5 == 0)
            continue;
        visible.push_back(i);
    }
    return visible;
}

void SetUpParameters(SceneCullingParameters& p, int layerCull, bool custom)
{
    Plane planes[6];
    TestFrustumPlanes(planes);
    LODParameters lod = {};
    // The mask has bit 31 set and leaves out layers 7, 12 to 15 and 28 to 30, so both outcomes of
    // the layer test occur.
    p.Init(false, lod, 0x8FFF0F7Fu, planes, 6);
    p.position = Vector3f(0, 0, 0);
    p.layerCull = layerCull;
    // Planar distances run from 40 on layer 0 to 164 on layer 31. Spherical ones are 0 on every
    // third layer, to cover the unlimited case, and otherwise run from 63 on layer 1 to 153 on
    // layer 31.
    for (int l = 0; l < kCullingLayerCount; ++l)
        p.layerFarCullDistances[l] = layerCull == kLayerCullPlanar ? 40.0f + 4.0f * (float)l : (l % 3 == 0 ? 0.0f : 60.0f + 3.0f * (float)l);
    p.customCull = custom ? DropEveryFifth : nullptr;
}
}  // namespace

// The jobs' lists equal a plain scalar loop over the same boxes, for every worker count and
// every layer distance mode.
TEST(SceneCullingTest, VisibleListsEqualABruteForceLoop)
{
    // One set of arrays serves all runs and is declared outside the loops, so it outlives each job
    // system and each CullResults that points into it.
    RandomArrays arrays(100000, 42);
    int totalVisible = 0;
    for (int workers : {0, 1, 8})
    {
        JobSystemScope jobs(workers);
        for (int mode : {kLayerCullNone, kLayerCullPlanar, kLayerCullSpherical})
        {
            SCOPED_TRACE(testing::Message() << workers << " workers, layer cull mode " << mode);
            CullResults results;
            SceneCullingParameters& p = results.sceneCullParameters;
            // The custom step is switched on in planar mode alone, which leaves the other two
            // modes to show the lists without it.
            SetUpParameters(p, mode, mode == kLayerCullPlanar);
            arrays.Fill(p);
            results.AllocateVisibleLists();
            CullScene(p, nullptr, results);
            for (int a = 0; a < kRendererArrayCount; ++a)
            {
                const std::vector<int> expected = ReferenceCull(p, arrays, a);
                const IndexList& list = results.sceneCullingOutput.visible[a];
                // The sizes must agree first: std::equal reads as many culled indices as there are
                // expected ones and would run past a shorter list.
                ASSERT_EQ(expected.size(), (size_t)list.size) << "array " << a;
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), list.indices)) << "array " << a;
                totalVisible += list.size;
            }
        }
    }
    // The scene is set up so that some, not all, boxes survive.
    EXPECT_GT(totalVisible, 1000);
    // Three worker counts times three modes make 9 runs over 100000 boxes; fewer than half of
    // those 900000 may survive.
    EXPECT_LT(totalVisible, 9 * 100000 / 2);
}

// Puts one box at a time through a cull and expects a list of size 1 or 0. Each case is aimed at
// one rule, so a failure names the rule that broke.
TEST(SceneCullingTest, LayerLODAndDistanceEdgeCases)
{
    TestRenderer renderer;
    struct Case
    {
        const char* name;
        int layer;
        uint32_t lodMask;
        Vector3f center;
        int layerCull;
        float distance;
        bool visible;
    };
    // Boxes have a half size of 0.5. The planar case at z 20.4 therefore starts at 19.9, inside
    // the limit of 20, whereas the spherical case at 25.01 is culled although its box reaches
    // closer, since there the centre decides. The box at z 140 is still within the far distance of
    // 150.
    const Case cases[] = {
        {"layer 31 tested against bit 31", 31, 0, Vector3f(0, 0, 10), kLayerCullNone, 0, true},
        {"layer 30 masked out", 30, 0, Vector3f(0, 0, 10), kLayerCullNone, 0, false},
        {"LOD mask 0x100 culled", 0, 0x100, Vector3f(0, 0, 10), kLayerCullNone, 0, false},
        {"LOD mask 0x101 kept", 0, 0x101, Vector3f(0, 0, 10), kLayerCullNone, 0, true},
        {"spherical distance 0 never culls", 0, 0, Vector3f(0, 0, 140), kLayerCullSpherical, 0, true},
        {"spherical equal distance stays", 0, 0, Vector3f(0, 0, 25), kLayerCullSpherical, 25, true},
        {"spherical beyond culled", 0, 0, Vector3f(0, 0, 25.01f), kLayerCullSpherical, 25, false},
        {"planar behind layer plane culled", 0, 0, Vector3f(0, 0, 30), kLayerCullPlanar, 20, false},
        {"planar box reaching the layer plane kept", 0, 0, Vector3f(0, 0, 20.4f), kLayerCullPlanar, 20, true},
        {"outside the frustum", 0, 0, Vector3f(0, 0, -10), kLayerCullNone, 0, false},
    };
    uint8_t active[1] = {0x01};
    LODDataArray lod = {active, nullptr, 1};  // one group's mask, no fades
    JobSystemScope jobs(2);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Zeroing matters: the LOD data index and group index stay 0, the one entry that the
        // single-group LOD data below has.
        SceneNode node = {};
        node.renderer = &renderer;
        node.layer = c.layer;
        node.lodIndexMask = c.lodMask;
        node.occlusionIndex = -1;
        const AABB box(c.center, Vector3f(0.5f, 0.5f, 0.5f));
        CullResults results;
        SceneCullingParameters& p = results.sceneCullParameters;
        SetUpParameters(p, c.layerCull, false);
        // Keeps layers 0 and 31 and drops the rest, which is what removes the layer 30 case.
        p.cullingMask = 0x80000001u;
        for (float& d : p.layerFarCullDistances)
            d = c.distance;
        // The planar layer plane is the far plane's normal with the layer distance: z <= distance.
        p.renderers[kDynamicRenderers] = RendererCullData{&box, &node, 1};
        p.lodData = &lod;
        results.AllocateVisibleLists();
        CullScene(p, nullptr, results);
        EXPECT_EQ(c.visible ? 1 : 0, results.sceneCullingOutput.visible[kDynamicRenderers].size);
    }
}

namespace
{
// What the two listeners saw. The sprite pointers and the matrix are copied so that they can be
// checked after the cull has returned; the renderers themselves stay owned by the test.
struct CallbackRecord
{
    int calls = 0;
    int sizes[kRendererArrayCount] = {};
    std::vector<BaseRenderer*> sprites;
    const Camera* camera = nullptr;
    Matrix4x4f matrix;
};
// Points at a local of the running test. The listeners use it without a check, so it must be set
// before anything culls while they are registered.
CallbackRecord* gCallbackRecord = nullptr;

// Each visible list indexes the array of the same number, so it can't be longer than that array.
void RecordSceneCulling(const IndexList* visible, const RendererCullData* arrays)
{
    ++gCallbackRecord->calls;
    for (int a = 0; a < kRendererArrayCount; ++a)
    {
        gCallbackRecord->sizes[a] = visible[a].size;
        EXPECT_LE((size_t)visible[a].size, arrays[a].count);
    }
}

// Replaces the previous list instead of adding to it, so the record shows the latest call.
void RecordSprites(BaseRenderer** renderers, uint64_t count, const Camera* camera, const Matrix4x4f& matrix)
{
    gCallbackRecord->sprites.assign(renderers, renderers + count);
    gCallbackRecord->camera = camera;
    gCallbackRecord->matrix = matrix;
}

Transform& TransformOf(Camera& camera) { return *camera.GetGameObject().QueryComponentTransform(); }
}  // namespace

// A camera culls through the player's scene: listeners, per-type lists and "OnWillRenderObject"
// under the lock (an add inside it is refused, a removal waits for the render manager).
TEST(SceneCullingTest, CameraCullRunsCallbacksWithTheSceneLocked)
{
    RendererSceneScope scope;
    JobSystemScope jobs(3);
    RendererScene& scene = scope.scene();
    CallbackRecord record;
    gCallbackRecord = &record;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.cullingFinishedCallbacks.Register(RecordSceneCulling);
    callbacks.rendererTypeCullingCallbacks[kRendererSprite].Register(RecordSprites);

    Camera& camera = NewCamera();
    TransformOf(camera).SetPosition(Vector3f(0, 0, -10));
    std::vector<std::unique_ptr<TestRenderer>> renderers;
    for (int i = 0; i < 6; ++i)
    {
        // Even ones in front of the camera, odd ones behind it; 2 and 4 are sprites.
        const float z = i % 2 == 0 ? 5.0f : -30.0f;
        renderers.emplace_back(new TestRenderer(0, CullBox((float)i, 0, z), i == 2 || i == 4 ? kRendererSprite : kRendererMesh));
        // The node numbers 0, 1 and 4 used below rely on the fresh scene giving out handles in the
        // order of adding.
        renderers.back()->m_Handle = scene.AddRenderer(renderers.back().get());
    }
    // The message needs both this flag and an owner. Renderers 0 and 1 get both, so visibility is
    // what separates them.
    scene.GetRendererNode(0).needsCullCallback = 1;
    scene.GetRendererNode(1).needsCullCallback = 1;  // culled: no callback
    renderers[0]->GiveOwner();
    renderers[1]->GiveOwner();
    TestRenderer added;
    SceneHandle addedHandle = 0;
    // Runs in the middle of the cull and tries both kinds of change to the scene. The handle
    // started at 0, so the -1 checked later shows that the add was tried and refused.
    renderers[0]->m_OnCullingCallback = [&](TestRenderer&) {
        addedHandle = scene.AddRenderer(&added);
        scene.RemoveRenderer(renderers[4]->m_Handle);
    };

    CullResults results;
    camera.Cull(results, false);
    EXPECT_TRUE(results.isCulled);
    EXPECT_EQ(1, record.calls);
    // Renderers 0, 2 and 4 stand at z 5, which is 15 in front of the camera; the odd ones at -30
    // are behind it.
    EXPECT_EQ(3, record.sizes[kDynamicRenderers]);
    EXPECT_EQ(1, renderers[0]->m_CullingCallbacks);
    EXPECT_EQ(0, renderers[1]->m_CullingCallbacks);
    EXPECT_EQ(-1, addedHandle);
    ASSERT_EQ(2u, record.sprites.size());
    EXPECT_EQ(renderers[2].get(), record.sprites[0]);
    EXPECT_EQ(renderers[4].get(), record.sprites[1]);
    EXPECT_EQ(&camera, record.camera);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(camera.GetWorldToCameraMatrix().m_Data[k], record.matrix.m_Data[k]) << k;
    // Still 6: the refused add left no node, and the removed renderer is only marked until the
    // scene may change.
    EXPECT_EQ(6u, scene.GetRendererNodeCount());
    EXPECT_TRUE(scene.GetRendererNode(4).pendingRemoval);
    EXPECT_EQ(1, renderers[2]->m_BecameVisible);
    EXPECT_EQ(0, renderers[3]->m_BecameVisible);
    EXPECT_FALSE(scene.IsPreventAddRemoveRenderer());

    // The render manager renders the camera and then applies the deferred removal.
    GetRenderManager().RenderCamerasForDisplay(0);
    // The callback asks for the removal again during this second cull, yet the count drops by just
    // one, from 6 to 5.
    EXPECT_EQ(5u, scene.GetRendererNodeCount());
    EXPECT_EQ(2, renderers[0]->m_CullingCallbacks);

    // The callback registry is global and outlives this test, so the listeners come off before the
    // record they write to goes away.
    callbacks.cullingFinishedCallbacks.Unregister(RecordSceneCulling);
    callbacks.rendererTypeCullingCallbacks[kRendererSprite].Unregister(RecordSprites);
    gCallbackRecord = nullptr;
    DestroyCamera(camera);
}

// A renderer's own culling callback runs its type's renderer-culling listeners for itself alone,
// with the render manager's current camera and that camera's world-to-camera matrix.
TEST(SceneCullingTest, ARenderersCullingCallbackRunsItsTypesListenersWithTheCurrentCamera)
{
    CallbackRecord record;
    gCallbackRecord = &record;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.rendererTypeCullingCallbacks[kRendererSprite].Register(RecordSprites);
    Camera& camera = NewCamera();
    // A position away from the origin keeps the camera's matrix different from the identity
    // expected later without a camera.
    TransformOf(camera).SetPosition(Vector3f(3, 2, -10));
    TestRenderer sprite(0, CullBox(0, 0, 5), kRendererSprite), mesh(0, CullBox(1, 0, 5), kRendererMesh);

    GetRenderManager().SetCurrentCamera(&camera);
    sprite.RendererCullingCallback();
    mesh.RendererCullingCallback();  // no listener for meshes
    // The recorder replaces its list, so had the mesh call reached it, the entry would now be the
    // mesh and not the sprite.
    ASSERT_EQ(1u, record.sprites.size());
    EXPECT_EQ(&sprite, record.sprites[0]);
    EXPECT_EQ(&camera, record.camera);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(camera.GetWorldToCameraMatrix().m_Data[k], record.matrix.m_Data[k]) << k;

    // Without a current camera: no camera and the identity matrix.
    GetRenderManager().SetCurrentCamera(nullptr);
    // Emptied so that the next check can't pass on the sprite left by the first call.
    record.sprites.clear();
    sprite.RendererCullingCallback();
    ASSERT_EQ(1u, record.sprites.size());
    EXPECT_EQ(nullptr, record.camera);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(Matrix4x4f(Matrix4x4f::kIdentity).m_Data[k], record.matrix.m_Data[k]) << k;
    EXPECT_EQ(0, sprite.m_CullingCallbacks) << "no script message";

    callbacks.rendererTypeCullingCallbacks[kRendererSprite].Unregister(RecordSprites);
    gCallbackRecord = nullptr;
    DestroyCamera(camera);
}

// "OnWillRenderObject" goes to the owners' game objects in list order; a renderer whose owner an
// earlier receiver destroyed, and a renderer without an owner, are skipped.
TEST(SceneCullingTest, WillRenderObjectReachesTheOwnersThatStillExist)
{
    RendererSceneScope scope;
    TestRenderer first, second, third, ownerless;
    first.GiveOwner();
    second.GiveOwner();
    third.GiveOwner();
    std::string order;
    // Destroys the second owner while the list is being walked, after the first message and before
    // the second renderer's turn. The scene has to be locked at this point.
    first.m_OnCullingCallback = [&](TestRenderer&) {
        order += "1";
        EXPECT_TRUE(scope.scene().IsPreventAddRemoveRenderer());
        second.DestroyOwner();
    };
    third.m_OnCullingCallback = [&](TestRenderer&) { order += "3"; };
    dynamic_array<BaseRenderer*> list(kMemTempAlloc);
    // The renderer without an owner stands between the second and the third, so the final "3"
    // shows that skipping an entry doesn't end the walk.
    for (BaseRenderer* r : {(BaseRenderer*)&first, (BaseRenderer*)&second, (BaseRenderer*)&ownerless, (BaseRenderer*)&third})
        list.push_back(r);
    SendWillRenderObject(list);
    EXPECT_EQ("13", order);
    EXPECT_EQ(0, second.m_CullingCallbacks);
    EXPECT_FALSE(scope.scene().IsPreventAddRemoveRenderer());
}

TEST(SceneCullingTest, OffscreenCamerasApplyDeferredRemovalsOneByOne)
{
    RendererSceneScope scope;
    RendererScene& scene = scope.scene();
    Camera& camera = NewCamera();
    // A target texture puts the camera in the render manager's offscreen list, which the next line
    // confirms.
    camera.SetTargetTexture(&NewRenderTexture(64, 64));
    ASSERT_EQ(1u, GetRenderManager().GetOffscreenCameras().size());
    TestRenderer watcher(0, CullBox(0, 0, 5)), doomed(0, CullBox(1, 0, 5));
    watcher.m_Handle = scene.AddRenderer(&watcher);
    doomed.m_Handle = scene.AddRenderer(&doomed);
    scene.GetRendererNode(watcher.m_Handle).needsCullCallback = 1;
    watcher.GiveOwner();
    // The handle is set to -1 after the request, so a further call would not remove the same node
    // twice.
    watcher.m_OnCullingCallback = [&](TestRenderer&) {
        if (doomed.m_Handle >= 0)
            scene.RemoveRenderer(doomed.m_Handle);
        doomed.m_Handle = -1;
    };
    GetRenderManager().RenderOffscreenCameras();
    EXPECT_EQ(1, watcher.m_CullingCallbacks);
    // One of two nodes is left and nothing is pending, so the removal was applied before
    // RenderOffscreenCameras returned.
    EXPECT_EQ(1u, scene.GetRendererNodeCount());
    EXPECT_TRUE(scene.GetPendingRemovals().empty());
    DestroyCamera(camera);
}

TEST(SceneCullingTest, CameraLayerMaskDistancesAndIntermediateRenderers)
{
    RendererSceneScope scope;
    JobSystemScope jobs(1);
    RendererScene& scene = scope.scene();
    Camera& camera = NewCamera();
    camera.SetCullingMask(1u << 3);
    float distances[kNumLayers] = {};
    // Limits layer 3 to 20: the box at z 10 is inside, the one at z 30 starts at 29.5 and is
    // culled. The third box passes by distance but fails on its layer.
    distances[3] = 20.0f;
    camera.SetLayerCullDistances(distances);
    TestRenderer near(3, CullBox(0, 0, 10)), far(3, CullBox(0, 0, 30)), otherLayer(4, CullBox(0, 0, 10));
    for (TestRenderer* r : {&near, &far, &otherLayer})
        r->m_Handle = scene.AddRenderer(r);
    TestRenderer sceneWide(3, CullBox(0, 0, 5)), own(3, CullBox(0, 0, 5)), behind(3, CullBox(0, 0, -5));
    // Intermediate renderers of the scene and of the camera go to separate lists, and the indices
    // count within each list. The camera's own list thus yields index 0 for the box in front,
    // while index 1 behind the camera is culled.
    scene.GetIntermediateRenderers().Add(&sceneWide, 3, sceneWide.m_Bounds);
    camera.GetIntermediateRenderers().Add(&own, 3, own.m_Bounds);
    camera.GetIntermediateRenderers().Add(&behind, 3, behind.m_Bounds);
    {
        CullResults results;
        camera.Cull(results, false);
        const CullingOutput& out = results.sceneCullingOutput;
        ASSERT_EQ(1, out.visible[kDynamicRenderers].size);
        EXPECT_EQ(near.m_Handle, out.visible[kDynamicRenderers][0]);
        EXPECT_EQ(1, out.visible[kSceneIntermediateRenderers].size);
        ASSERT_EQ(1, out.visible[kCameraIntermediateRenderers].size);
        EXPECT_EQ(0, out.visible[kCameraIntermediateRenderers][0]);
    }
    // Spherical layer culling uses the distance from the camera position.
    camera.SetLayerCullSpherical(true);
    {
        CullResults results;
        camera.Cull(results, false);
        // Measured from the camera, the centres are 10 and 30 away against a limit of 20, so the
        // near box alone stays here too.
        EXPECT_EQ(1, results.sceneCullingOutput.visible[kDynamicRenderers].size);
    }
    // The lists are emptied while the test's renderers still live: clearing a list asks each entry
    // whether it is an intermediate renderer the list owns.
    scene.ClearIntermediateRenderers();
    DestroyCamera(camera);
}

// With occlusion data: the static list comes from the query jobs (merged, each object once), the
// dynamic renderers are tested against the occlusion buffer, and a failing query falls back to
// frustum culling.
TEST(SceneCullingTest, OcclusionQueryAndFallback)
{
    RendererSceneScope scope;
    FakeUmbraScope umbra;
    JobSystemScope jobs(4);
    RendererScene& scene = scope.scene();
    std::vector<std::unique_ptr<TestRenderer>> renderers;
    const Vector3f centers[] = {Vector3f(0, 0, 10), Vector3f(2, 0, 10), Vector3f(-2, 0, 40), Vector3f(0, 0, -20),
                                Vector3f(1, 1, 12), Vector3f(0, 0, 41), Vector3f(0, 0, -30)};
    for (const Vector3f& c : centers)
    {
        renderers.emplace_back(new TestRenderer(0, AABB(c, Vector3f(0.5f, 0.5f, 0.5f))));
        renderers.back()->m_Handle = scene.AddRenderer(renderers.back().get());
        // The settings below name the static renderers by instance ID; this map leads from an ID
        // back to the renderer.
        FakeUmbraScope::Renderers()[renderers.back()->m_InstanceID] = renderers.back().get();
    }
    // Static objects: renderers 0..3; 1 lies in a closed cell, 2 behind the occluder, 3 behind the
    // camera. Dynamic: 4 visible, 5 behind the occluder, 6 behind the camera.
    FakeOcclusionData data;
    // Object i stands for static renderer i. Object 1 is assigned to cell 1, which is marked as
    // not visible, and the others to the visible cell 0.
    data.userIndices = {0, 1, 2, 3};
    data.objectCells = {0, 1, 0, 0};
    data.cellVisible = {true, false};
    // The hidden region spans z 38 to 42 and 5 to each side, which encloses renderer 2 at z 40 and
    // renderer 5 at z 41.
    data.hidden = AABB(Vector3f(0, 0, 40), Vector3f(5, 5, 2));
    for (int i = 0; i < 4; ++i)
        data.objectBounds.push_back(renderers[(size_t)i]->m_Bounds);
    TestSceneSettings settings;
    settings.data = AsOcclusionData(data);
    for (int i = 0; i < 4; ++i)
        settings.instanceIDs.push_back(renderers[(size_t)i]->m_InstanceID);
    scene.RebuildOcclusionBinding(&settings);
    ASSERT_EQ(4, scene.GetStaticRendererCount());

    Camera& camera = NewCamera();
    camera.SetUseOcclusionCulling(true);
    TransformOf(camera).SetPosition(Vector3f(0, 0, 0));
    {
        CullResults results;
        camera.Cull(results, false);
        const CullingOutput& out = results.sceneCullingOutput;
        EXPECT_TRUE(out.useOcclusionCulling);
        ASSERT_EQ(1, out.visible[kStaticRenderers].size);
        EXPECT_EQ(0, out.visible[kStaticRenderers][0]);
        ASSERT_EQ(1, out.visible[kDynamicRenderers].size);
        // The list holds positions among the dynamic nodes, not the numbers used in this test, so
        // the renderer is looked up through the node.
        EXPECT_EQ(renderers[4].get(), scene.GetDynamicNodes()[out.visible[kDynamicRenderers][0]].renderer);
        EXPECT_EQ(6, umbra.umbra.m_MaxJobCount);
    }
    // Checked after the block so that CullResults has been destroyed and whatever it held of the
    // query is released.
    EXPECT_EQ(0, umbra.umbra.m_LiveVisibilities);

    // The data stays bound to the scene, so setting the flag makes the next query fail without
    // another rebuild.
    data.failQuery = true;
    {
        CullResults results;
        camera.Cull(results, false);
        const CullingOutput& out = results.sceneCullingOutput;
        EXPECT_FALSE(out.useOcclusionCulling);
        // Frustum culling: 0, 1 and 2 are in front of the camera; 5 is no longer occluded.
        ASSERT_EQ(3, out.visible[kStaticRenderers].size);
        EXPECT_EQ(0, out.visible[kStaticRenderers][0]);
        EXPECT_EQ(2, out.visible[kStaticRenderers][2]);
        // Renderers 4 and 5 remain; 6 at z -30 is behind the camera and fails the frustum test as
        // well.
        EXPECT_EQ(2, out.visible[kDynamicRenderers].size);
    }
    EXPECT_EQ(0, umbra.umbra.m_LiveVisibilities);

    // A single job when asked for.
    data.failQuery = false;
    // Reset so that the 6 of the first cull can't be mistaken for the count of this one.
    umbra.umbra.m_MaxJobCount = 0;
    {
        CullResults results;
        CameraCullingParameters parameters = {&camera, nullptr, -1, kCullFlagOcclusionCull, 1, 0};
        camera.CustomCull(parameters, results);
        EXPECT_EQ(1, umbra.umbra.m_MaxJobCount);
        EXPECT_EQ(1, results.sceneCullingOutput.visible[kStaticRenderers].size);
    }
    DestroyCamera(camera);
}

TEST(SceneCullingTest, RecursiveCullingIsRefused)
{
    RendererSceneScope scope;
    Camera& camera = NewCamera();
    TestRenderer r(0, CullBox(0, 0, 5));
    r.m_Handle = scope.scene().AddRenderer(&r);
    scope.scene().GetRendererNode(r.m_Handle).needsCullCallback = 1;
    r.GiveOwner();
    // Captures entries while it is alive, so it has to exist before the cull that logs.
    RenderingLogCapture log;
    // Called from inside the outer cull, so the same camera is already culling. The inner cull
    // must be refused before it sends messages of its own, or this callback would call itself
    // without end; the single log entry and the outer result show that it stops there.
    r.m_OnCullingCallback = [&](TestRenderer&) {
        CullResults inner;
        camera.Cull(inner, false);
        EXPECT_FALSE(inner.isCulled);
    };
    CullResults results;
    camera.Cull(results, false);
    EXPECT_TRUE(results.isCulled);
    EXPECT_EQ(1, log.Count("Recursive culling with the same camera is not possible."));
    DestroyCamera(camera);
}
