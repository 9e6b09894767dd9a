// Render node preparation: nodes from several jobs with renderers deferred to the main thread,
// the flattening rules (probes, materials, lightmap indices, property sheets) and the release of
// every reference a queue holds.

#include "MeshLikeNodePreparation.h"
#include "RenderNodeTestSupport.h"
#include "RenderingTestSupport.h"

#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Rendering/CullResults.h"
#include "Rendering/Lighting/LightData.h"
#include "Rendering/RenderNodes/SharedRendererScene.h"
#include "Rendering/Shadows/ShadowMapJob.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Tinctor/Shader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

namespace
{
struct JobsScope
{
    explicit JobsScope(int workers)
    {
        if (workers > 0)
            CreateJobSystem("Node Test Jobs", "Node Worker", workers);
    }
    ~JobsScope()
    {
        if (JobSystemExists())
            DestroyJobSystem();
    }
};

// The registry entry of one renderer type for one test.
struct PrepareFunctionsScope
{
    int type;
    PrepareFunctionsScope(int t, RenderNodePrepareFunction main, RenderNodePrepareJobFunction job) : type(t)
    {
        RegisterRenderNodePrepareFunctions(type, main, job, nullptr, nullptr);
    }
    ~PrepareFunctionsScope() { RegisterRenderNodePrepareFunctions(type, nullptr, nullptr, nullptr, nullptr); }
};

// Visible lists and renderer arrays built from renderers, array by array.
struct VisibleSet
{
    std::vector<SceneNode> nodes[kRendererArrayCount];
    std::vector<int> indices[kRendererArrayCount];
    IndexList visible[kRendererArrayCount];
    RendererCullData arrays[kRendererArrayCount];

    void Add(int array, BaseRenderer* renderer)
    {
        SceneNode node = {};
        node.renderer = renderer;
        indices[array].push_back((int)nodes[array].size());
        nodes[array].push_back(node);
    }
    void Finish()
    {
        for (int a = 0; a < kRendererArrayCount; ++a)
        {
            visible[a] = IndexList(indices[a].data(), (int)indices[a].size(), (int)indices[a].size());
            arrays[a].nodes = nodes[a].data();
            arrays[a].count = nodes[a].size();
        }
    }
};

std::vector<BaseRenderer*> NodeRenderers(const RenderNodeQueue& queue)
{
    std::vector<BaseRenderer*> out;
    for (uint32_t i = 0; i < queue.GetRendererNodeCount(); ++i)
        out.push_back(queue.GetNode(i).renderer);
    return out;
}
}  // namespace

TEST(RenderNodes, JobPreparationGivesTheSerialNodeSetWithDeferredRenderersAfterTheJobsInJobOrder)
{
    FakeMaterialSystem materials;
    materials.Add(1, -1);
    materials.Add(2, 3000);
    materials.notReadyOnJobs.insert(2);
    PrepareFunctionsScope mesh(kRendererMesh, PrepareMeshLikeNodesOnMainThread, PrepareMeshLikeNodesOnJob);

    // 1500 renderers over arrays 0, 1 and 3: mesh renderers (every 7th with the material that is
    // not ready on jobs), skinned renderers (no job function: always deferred) and intermediates.
    std::vector<std::unique_ptr<MaterialRenderer>> renderers;
    VisibleSet set;
    for (int i = 0; i < 1500; ++i)
    {
        const RendererType type = i % 11 == 0 ? kRendererSkinnedMesh : (i % 13 == 0 ? kRendererIntermediate : kRendererMesh);
        renderers.push_back(std::make_unique<MaterialRenderer>(std::vector<int>{i % 7 == 0 ? 2 : 1}, type));
        renderers.back()->GetTransformInfo();
        set.Add(i < 600 ? kStaticRenderers : (i < 1400 ? kDynamicRenderers : kCameraIntermediateRenderers), renderers.back().get());
    }
    set.Finish();

    // The serial preparation (no workers) is the reference node set.
    std::vector<BaseRenderer*> serial;
    {
        RenderNodeQueue queue(kMemTempJobAlloc);
        ASSERT_TRUE(PrepareRenderNodes(queue, set.visible, set.arrays, nullptr, kPrepareFillProbeData));
        serial = NodeRenderers(queue);
    }
    ASSERT_EQ(serial.size(), 1500u);

    for (int workers : {1, 3, 7})
    {
        JobsScope jobs(workers);
        RenderNodeQueue queue(kMemTempJobAlloc);
        RenderNodePreparation* preparation = BeginPrepareRenderNodes(queue, set.visible, set.arrays, nullptr, kPrepareFillProbeData);
        ASSERT_NE(preparation, nullptr);
        EXPECT_TRUE(EndPrepareRenderNodes(preparation));
        const std::vector<BaseRenderer*> got = NodeRenderers(queue);
        ASSERT_EQ(got.size(), serial.size()) << workers;
        EXPECT_EQ(std::multiset<BaseRenderer*>(got.begin(), got.end()), std::multiset<BaseRenderer*>(serial.begin(), serial.end()));

        // Deferred renderers (not flattened on a job) come last, in job order, which is their order in
        // the concatenated lists since each job takes consecutive items.
        std::vector<BaseRenderer*> deferredExpected;
        for (int i = 0; i < 1500; ++i)
            if (i % 11 == 0 || (i % 13 == 0) || i % 7 == 0)
                deferredExpected.push_back(renderers[(size_t)i].get());
        const std::vector<BaseRenderer*> tail(got.end() - (long)deferredExpected.size(), got.end());
        EXPECT_EQ(tail, deferredExpected) << workers;
        EXPECT_EQ(queue.GetSize(), 1500u);
        EXPECT_EQ(queue.GetCallbackNodeCount(), 0u);
    }
    EXPECT_EQ(materials.LiveReferences(), 0);
}

// A shadowed light's caster records follow its caster lists (array by array, in list order) for
// every worker count and whatever the preparation left to the main thread: the nodes' own order
// differs between the direct preparation (no job system) and 1, 3 and 7 workers (3 twice), as renderers whose
// material is not ready on a job (every fifth) come after the jobs' nodes and the gaps between the
// jobs' outputs are filled from the last job. Every ninth renderer's shader has no caster pass and
// gives no record.
TEST(ShadowCasterGathering, RecordsFollowTheCasterListsForEveryWorkerCount)
{
#define GATHER_TEST_PASS(mode)                                                                                           \
    "Pass { Tags { \"LightMode\" = \"" mode "\" } Program \"vp\" { SubProgram \"glcore \" { \"vertex\" } } Program \"fp\" { " \
    "SubProgram \"glcore \" { \"fragment\" } } } "
    Shader* caster = NewObject<Shader>();
    caster->SetScript(QorvaStr("Shader \"Test/Caster\" { SubShader { " GATHER_TEST_PASS("ForwardBase") GATHER_TEST_PASS("ShadowCaster") "} }"));
    Shader* noCaster = NewObject<Shader>();
    noCaster->SetScript(QorvaStr("Shader \"Test/NoCaster\" { SubShader { " GATHER_TEST_PASS("ForwardBase") "} }"));
#undef GATHER_TEST_PASS
    ASSERT_NE(caster->GetRuntimeShader(), nullptr);
    ASSERT_NE(noCaster->GetRuntimeShader(), nullptr);
    {
        FakeMaterialSystem materials;
        materials.Add(1, -1, caster);
        materials.Add(2, -1, caster);
        materials.Add(3, -1, noCaster);
        materials.notReadyOnJobs.insert(2);
        PrepareFunctionsScope mesh(kRendererMesh, PrepareMeshLikeNodesOnMainThread, PrepareMeshLikeNodesOnJob);

        std::vector<std::unique_ptr<MaterialRenderer>> renderers;
        VisibleSet set;
        std::vector<const BaseRenderer*> expected;
        for (int i = 0; i < 2000; ++i)
        {
            renderers.push_back(std::make_unique<MaterialRenderer>(std::vector<int>{i % 9 == 0 ? 3 : (i % 5 == 0 ? 2 : 1)}));
            renderers.back()->GetTransformInfo();
            set.Add(i < 800 ? kStaticRenderers : (i < 1900 ? kDynamicRenderers : kCameraIntermediateRenderers), renderers.back().get());
            if (i % 9 != 0)
                expected.push_back(renderers.back().get());
        }
        set.Finish();

        LightData* light = new LightData();
        ShadowCullData camera;
        std::memset(static_cast<void*>(&camera), 0, sizeof(camera));
        const MinMaxAABB receivers(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
        std::vector<std::vector<BaseRenderer*>> nodeOrders;
        for (int workers : {0, 1, 3, 7, 3})
        {
            JobsScope jobs(workers);
            ShadowMapJob* job = QORVA_NEW(ShadowMapJob, kMemTempJobAlloc)(*light, receivers, camera, ShadowQualityValues());
            job->lightType = kLightSpot;
            job->SetCasterSources(set.visible, set.arrays);
            ASSERT_TRUE(PrepareRenderNodes(job->nodes, set.visible, set.arrays, nullptr, kPrepareShadowCastersOnly));
            nodeOrders.push_back(NodeRenderers(job->nodes));
            job->CollectCasters();
            std::vector<const BaseRenderer*> gathered;
            for (const ShadowCasterRecord& record : job->casters)
            {
                gathered.push_back(job->nodes.GetNode(record.nodeIndex).renderer);
                ASSERT_EQ(1u, record.endDraw - record.firstDraw);
                EXPECT_EQ(job->draws[record.firstDraw].material, job->nodes.GetNode(record.nodeIndex).materials[0].sharedMaterialData);
            }
            EXPECT_EQ(expected, gathered) << workers << " workers";
            job->Release();
        }
        EXPECT_NE(nodeOrders[0], nodeOrders[2]) << "the nodes' own order depends on the workers";
        light->Release();
        renderers.clear();
        EXPECT_EQ(materials.LiveReferences(), 0);
    }
    DestroySingleObject(caster);
    DestroySingleObject(noCaster);
}

TEST(RenderNodes, EmptyListsPrepareNothingAndLeaveTheQueueAlone)
{
    VisibleSet set;
    set.Finish();
    RenderNodeQueue queue(kMemTempJobAlloc);
    EXPECT_EQ(BeginPrepareRenderNodes(queue, set.visible, set.arrays, nullptr, 3), nullptr);
    EXPECT_FALSE(EndPrepareRenderNodes(nullptr));
    EXPECT_EQ(queue.GetSize(), 0u);
}

TEST(RenderNodes, FlatteningRulesForProbesMaterialsAndSheets)
{
    FakeMaterialSystem materials;
    FakeMaterialBlock& first = materials.Add(5, 2450);
    ShaderPropertySheet* sheet = new ShaderPropertySheet(kMemShader);
    sheet->SetFloat(Tinctor::FastPropertyName("_RenderNodeTestValue"), 2.0f);
    sheet->ComputeHash();

    MaterialRenderer withSheet({5, 0, 99});  // a material, none, and one that does not exist
    withSheet.SetLightProbeUsageForTest(2);
    withSheet.SetCustomProperties(sheet);
    withSheet.GetTransformInfo();
    MaterialRenderer shadowsOnly({5});
    shadowsOnly.SetShadowCasting(kShadowCastingShadowsOnly);
    shadowsOnly.GetTransformInfo();

    VisibleSet set;
    set.Add(kDynamicRenderers, &withSheet);
    set.Add(kDynamicRenderers, &shadowsOnly);
    set.Finish();
    {
        RenderNodeQueue queue(kMemTempJobAlloc);
        PrepareRenderNodes(queue, set.visible, set.arrays, nullptr, kPrepareFillProbeData);
        ASSERT_EQ(queue.GetRendererNodeCount(), 2u);
        const RenderNode& node = queue.GetNode(0);
        // Usage 2 without a proxy volume is interpolated like usage 1; the renderer keeps 2.
        EXPECT_EQ(node.GetLightProbeUsage(), 1);
        EXPECT_EQ(withSheet.GetLightProbeUsage(), 2);
        EXPECT_EQ(node.proxyVolumeIndex, -1);
        EXPECT_EQ(node.lightProbeIndex, -1);
        // Materials: the real one with its queue, a missing one as the default with queue -1.
        ASSERT_EQ(node.materialCount, 3);
        EXPECT_EQ(node.materials[0].sharedMaterialData, AsShared(first));
        EXPECT_EQ(node.materials[0].customRenderQueue, 2450);
        for (int m : {1, 2})
        {
            EXPECT_EQ(node.materials[m].sharedMaterialData, AsShared(materials.DefaultMaterial()));
            EXPECT_EQ(node.materials[m].customRenderQueue, -1);
        }
        EXPECT_EQ(node.subsets[0], 10);
        EXPECT_EQ(node.subsets[2], 12);
        // The sheet is shared with a reference, its hash copied.
        EXPECT_EQ(node.rendererData.m_CustomProperties, sheet);
        EXPECT_EQ(node.customPropertiesHash, sheet->GetHash());
        EXPECT_EQ(sheet->GetRefCount(), 2);
        EXPECT_EQ(node.instanceID, withSheet.m_InstanceID);
        EXPECT_EQ(node.nodeKind, (uint32_t)kRenderNodeRenderer);
        EXPECT_EQ(node.drawSingle, nullptr);
        EXPECT_EQ(materials.LiveReferences(), 4);
        // Prepared again, the queue gives the earlier nodes' references back first.
        EXPECT_FALSE(PrepareRenderNodes(queue, set.visible, set.arrays, nullptr, kPrepareFillProbeData)) << "same node count";
        EXPECT_EQ(materials.LiveReferences(), 4);
        EXPECT_EQ(sheet->GetRefCount(), 2);

        queue.ReleaseNodes();
        EXPECT_EQ(sheet->GetRefCount(), 1);
        EXPECT_EQ(materials.LiveReferences(), 0);
        EXPECT_EQ(queue.GetSize(), 0u);
    }
    withSheet.SetCustomProperties(nullptr);
    sheet->Release();
}

TEST(RenderNodes, LightmapIndicesAboveTheLimitStoreNoneWithTheMessage)
{
    struct Case
    {
        int index;
        uint16_t stored;
        bool message;
    };
    const Case cases[] = {{-1, 0xFFFF, false}, {0, 0, false}, {65534, 65534, false}, {65535, 0xFFFF, false}, {65536, 0xFFFF, true}};
    for (const Case& c : cases)
    {
        MaterialRenderer renderer;
        renderer.SetLightmapIndexIntNoDirty(3, kStaticLightmap);
        RenderingLogCapture log;
        const bool changed = renderer.SetLightmapIndexIntNoDirty(c.index, kStaticLightmap);
        EXPECT_EQ(renderer.GetLightmapIndex(kStaticLightmap), c.stored) << c.index;
        EXPECT_EQ(changed, c.stored != 3) << c.index;
        EXPECT_EQ(log.Count("Lightmap index must be less than 65535"), c.message ? 1 : 0) << c.index;
    }
}

TEST(RenderNodes, RefusedPagesAddNoNodeAndWriteNothing)
{
    FakeMaterialSystem materials;
    materials.Add(1);
    MaterialRenderer renderer({1});
    MaterialRenderer noMaterials(std::vector<int>{});
    VisibleSet set;
    set.Add(kDynamicRenderers, &renderer);
    set.Add(kDynamicRenderers, &noMaterials);
    set.Finish();

    RenderNodeQueue queue(kMemTempJobAlloc);
    // Use up the page allocator's pages so that every further page is refused.
    {
        RenderingLogCapture log;
        while (queue.GetPageAllocator().GetPageCount() < PageAllocator::kMaxPages)
            ASSERT_NE(queue.GetPageAllocator().AllocatePage(16), nullptr);
        PrepareRenderNodes(queue, set.visible, set.arrays, nullptr, kPrepareFillProbeData);
        EXPECT_GE(log.Count("Page Allocator out of memory"), 1);
    }
    // The renderer with a material needed a page and adds no node; the one without still does.
    ASSERT_EQ(queue.GetRendererNodeCount(), 1u);
    EXPECT_EQ(queue.GetNode(0).renderer, &noMaterials);
    EXPECT_EQ(materials.LiveReferences(), 0);
}

TEST(RenderNodes, SharedRendererSceneHoldsTheQueueUntilTheLastReference)
{
    FakeMaterialSystem materials;
    materials.Add(4);
    MaterialRenderer renderer({4});
    renderer.GetTransformInfo();

    auto owned = std::make_unique<CullResults>();
    CullResults& results = *owned;
    SceneNode node = {};
    node.renderer = &renderer;
    results.sceneCullParameters.renderers[kDynamicRenderers].nodes = &node;
    results.sceneCullParameters.renderers[kDynamicRenderers].count = 1;
    results.AllocateVisibleLists();
    results.sceneCullingOutput.visible[kDynamicRenderers].indices[0] = 0;
    results.sceneCullingOutput.visible[kDynamicRenderers].size = 1;

    SharedRendererScene* scene = results.GetOrCreateSharedRendererScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(results.GetOrCreateSharedRendererScene(), scene);
    EXPECT_EQ(scene->queue.GetRendererNodeCount(), 1u);
    scene->AddRef();  // a render loop's reference
    EXPECT_EQ(materials.LiveReferences(), 1);
    owned.reset();
    EXPECT_EQ(scene->GetRefCount(), 1);
    EXPECT_EQ(materials.LiveReferences(), 1);
    ReleaseSharedRendererScene(scene);
    EXPECT_EQ(materials.LiveReferences(), 0);
}
