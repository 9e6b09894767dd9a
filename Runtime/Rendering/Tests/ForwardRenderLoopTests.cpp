// The forward loop: its two sort orders are total, its draw-job split, the callback nodes at their
// queue positions, and whole loops over shaders with base and additive passes on the recording
// device (what each object draws with which lights, and when grab passes grab).

#include "Objects/Modules/ModuleInterfaces.h"
#include "RenderNodeTestSupport.h"
#include "RecordingGfxDevice.h"
#include "RenderingTestSupport.h"

#include "Foundation/Jobs/JobQueue.h"
#include "GfxDevice/BuiltinShaderParams.h"
#include "GameManagers/GameObjectUtility.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Objects/GameObjects/GameObject.h"
#include "Rendering/Camera.h"
#include "Rendering/CameraOwnedObjects.h"
#include "Rendering/CullResults.h"
#include "Rendering/Culling/RendererScene.h"
#include "Rendering/Culling/ObjectLightLists.h"
#include "Rendering/Lighting/Light.h"
#include "Rendering/GraphicsSettings.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/Transform/Transform.h"
#include "Objects/BaseClasses/Object.h"
#include "Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Rendering/RenderNodes/SharedRendererScene.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/Shader.h"
#include "Shaders/Tinctor/ShaderPass.h"
#include "Shaders/Services/GrabPass.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Textures/TempBufferPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Log that the three draw callbacks below append to, in the order they are called. The nodes hold
// them as plain function pointers, which cannot carry a fixture along, hence a global. It is
// appended to without a lock, and tests compare its order even with several draw jobs, so they
// rely on the draws reaching the callbacks one after another. ForwardLoopFixture clears it; a test
// that runs several cases on one fixture must clear it per case.
std::vector<std::string> gForwardDraws;

// Logs a single draw as node index, slash, sub-mesh: node 4 with sub-mesh 1 gives "draw 4/1".
void ForwardTestDrawSingle(const RenderNodeQueue&, uint32_t node, const ChannelAssigns*, int subMesh)
{
    gForwardDraws.push_back("draw " + std::to_string(node) + "/" + std::to_string(subMesh));
}
// Logs a whole batch as one line, "batch 0/0 1/0 2/0" for three instances, so a test can tell one
// batch of three from three single draws of the same nodes.
void ForwardTestDrawMultiple(const RenderNodeQueue&, const RenderMultipleData& data, const ChannelAssigns*)
{
    std::string text = "batch";
    for (uint32_t i = 0; i < data.count; ++i)
        text += " " + std::to_string(data.instances[i].nodeIndex) + "/" + std::to_string(data.instances[i].subMeshIndex);
    gForwardDraws.push_back(text);
}
// Logs the node's layer rather than its index. MakeNodes stores the render queue there, so
// "callback 2600" names the queue position the node was meant to run at.
void ForwardTestCallback(const RenderNodeQueue& queue, uint32_t node, ShaderPassContext&)
{
    gForwardDraws.push_back("callback " + std::to_string(queue.GetNode(node).layer));
}

// A render loop context over a scene of plain nodes, with the fake material system.
struct ForwardLoopFixture
{
    // The device is declared first and so destroyed last. The destructor body has already taken it
    // off the thread by then, so the thread is not left with a pointer to a dead device.
    RecordingGfxDevice device;
    FakeMaterialSystem materials;
    ChannelAssigns channels;
    RenderLoopContext* context;
    SharedRendererScene* scene;
    // The passes made by MakePass. The fixture keeps the reference each pass is created with and
    // gives it back in its destructor, so loops may refer to these passes for as long as the
    // fixture lives.
    std::vector<Tinctor::Pass*> passes;

    ForwardLoopFixture()
    {
        SetGfxDeviceForCurrentThread(&device);
        materials.passChannels = &channels;
        // The scene is handed to the context, whose Release also releases it, so the fixture must
        // not free it separately. The context's queue pointer leads into the scene and is valid
        // for the same time only.
        scene = QORVA_NEW_ALIGNED(SharedRendererScene, kMemTempJobAlloc, 16)();
        context = QORVA_NEW(RenderLoopContext, kMemTempJobAlloc)();
        context->scene = scene;
        context->queue = &scene->queue;
        gForwardDraws.clear();
    }
    // By now the test has to have deleted its loops and emptied the node queue with
    // ForwardTestDetachNodes. The context and the passes are released while the recording device
    // is still current.
    ~ForwardLoopFixture()
    {
        context->Release();  // releases the scene
        for (Tinctor::Pass* pass : passes)
            pass->Release();
        SetGfxDeviceForCurrentThread(nullptr);
    }
    Tinctor::Pass* MakePass(int lightMode)
    {
        Tinctor::Pass* pass = new Tinctor::Pass(Tinctor::kPassNormal);
        pass->lightMode = lightMode;
        passes.push_back(pass);
        return pass;
    }
    // Renderer nodes, each with one material (instance id = 100 + node index), then callback nodes.
    void MakeNodes(int rendererNodes, const std::vector<int>& callbackQueues)
    {
        // Renderer nodes fill indices 0 to rendererNodes - 1 and callback nodes follow them. With
        // two renderer nodes and the callback queue 2600, node 2 is the callback node and its
        // layer is 2600. Tests use these indices directly as object node indices.
        RenderNodeQueue& queue = scene->queue;
        const uint32_t total = (uint32_t)(rendererNodes + (int)callbackQueues.size());
        queue.Resize(total);
        // Sorting and batching compare node fields that are not set below, such as the layering
        // data, the extra stream and the secondary order. Clearing the array gives them one value
        // in all nodes, so a test's order depends only on what it sets itself.
        std::memset(static_cast<void*>(queue.GetNodes()), 0, sizeof(RenderNode) * total);
        for (int i = 0; i < rendererNodes; ++i)
        {
            RenderNode& node = queue.GetNode((uint32_t)i);
            node.rendererData.m_TransformInfo.worldMatrix.SetIdentity();
            // After the clearing both indices would be 0, which is an ordinary lightmap index.
            // 0xFFFF marks the node as not lightmapped; a later test turns one node into a
            // lightmapped one by writing 4 here.
            node.rendererData.m_LightmapIndex.indices[0] = 0xFFFF;
            node.rendererData.m_LightmapIndex.indices[1] = 0xFFFF;
            node.drawSingle = ForwardTestDrawSingle;
            node.drawMultiple = ForwardTestDrawMultiple;
            node.batchFlags = kRenderNodeBatchable;
            node.materialCount = 1;
            // The node points into the fixture's own array and does not own the entry. Two nodes
            // do not share an entry, so a test can replace the material of one node without
            // touching another.
            node.materials = &m_NodeMaterials[(size_t)i];
            m_NodeMaterials[(size_t)i].sharedMaterialData = AsShared(materials.Add(100 + i));
            m_NodeMaterials[(size_t)i].customRenderQueue = -1;
        }
        for (size_t k = 0; k < callbackQueues.size(); ++k)
        {
            RenderNode& node = queue.GetNode((uint32_t)(rendererNodes + (int)k));
            node.nodeKind = kRenderNodeCallback;
            node.layer = callbackQueues[k];
            node.callback = ForwardTestCallback;
        }
        // The queue is told where the renderer nodes end and how many callback nodes follow; the
        // two counts must add up to the size given to Resize above.
        queue.SetNodeCounts((uint32_t)rendererNodes, (uint32_t)callbackQueues.size());
    }
    // One entry per renderer node, so MakeNodes must not be asked for more than 512 of them. The
    // largest test here uses 300.
    RenderNodeMaterial m_NodeMaterials[512] = {};
};

// Forgets the node arrays before the scene releases them (the fixture's materials are not
// reference counted by the queue here).
void ForwardTestDetachNodes(SharedRendererScene& scene)
{
    // The nodes' material pointers lead into the fixture's array, so the queue must be empty
    // before the fixture's destructor releases the scene. Tests that called MakeNodes do this
    // last, once their loops are gone.
    scene.queue.Resize(0);
    scene.queue.SetNodeCounts(0, 0);
}

// Two shaders, named by their instance ids.
struct ScopedObjectShaderPair
{
    Shader* low = NewObject<Shader>();
    Shader* high = NewObject<Shader>();
    ScopedObjectShaderPair()
    {
        // Instance ids need not rise with the order of creation, so the pair is swapped if
        // necessary. Afterwards low has the smaller id, which tests of the shader key in the sort
        // can rely on.
        if (low->GetInstanceID() > high->GetInstanceID())
            std::swap(low, high);
    }
    ~ScopedObjectShaderPair()
    {
        DestroySingleObject(high);
        DestroySingleObject(low);
    }
};

// An object entry with all sort keys zero except queue and distance, so entries that differ in
// neither are told apart only by what the test adds. The distance is negative for objects in front
// of the camera: it holds minus the squared distance, so -1 is nearer than -400.
RenderObjectEntry ForwardTestObject(uint32_t node, int queue, float distance)
{
    RenderObjectEntry o;
    std::memset(&o, 0, sizeof(o));
    o.nodeIndex = node;
    o.renderQueue = (uint16_t)queue;
    o.subShader = 0;
    o.sortDistance = distance;
    return o;
}
}  // namespace

TEST(ForwardRenderLoop, BothComparatorsAreTotal)
{
    // The sort packs the keys that vary into one word per entry, or several when they need more
    // than 64 bits ("wide": full-width values, signed zeros and infinities), and leaves the object
    // index out when the list is in object order already ("ordered").
    struct Case
    {
        const char* name;
        bool wide;
        bool shuffled;
    };
    const Case cases[] = {{"small keys, shuffled", false, true}, {"small keys, ordered", false, false}, {"wide keys, shuffled", true, true},
                          {"wide keys, ordered", true, false}};
    const uint32_t wideValues[] = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    const float wideDistances[] = {-0.0f, 0.0f, -10.0f, 10.0f, -1e30f, std::numeric_limits<float>::infinity()};
    Shader* shaders[2] = {NewObject<Shader>(), NewObject<Shader>()};
    for (const Case& c : cases)
    {
        ForwardLoopFixture f;
        // The seed is fixed and the generator is made anew for each case, so a failure repeats on
        // the next run and a case does not depend on the ones before it.
        std::mt19937 rng(77);
        const int objects = 60;
        f.MakeNodes(objects, {});
        // Small keys are drawn from 0 to small - 1: pick(2) gives 0 or 1, so ties are frequent and
        // the later keys have to decide. Wide keys are drawn from the extremes of 32 bits and both
        // sides of the sign bit, where a narrow packing or a wrong signedness would show.
        auto pick = [&](uint32_t small) { return c.wide ? wideValues[rng() % 5] : rng() % small; };
        for (uint32_t i = 0; i < (uint32_t)objects; ++i)
        {
            RenderNode& node = f.scene->queue.GetNode(i);
            node.rendererData.m_GlobalLayeringData = pick(2);
            node.rendererData.m_LightmapIndex.indices[0] = (uint16_t)(rng() % 2 == 0 ? 0xFFFF : 1);
            node.rendererData.m_LightmapIndex.indices[1] = (uint16_t)(c.wide && rng() % 2 == 0 ? 7 : 0xFFFF);
            node.extraStreamID = pick(2);
            node.secondaryOrder = (uint16_t)(c.wide ? (rng() % 2 == 0 ? 0 : 0xFFFF) : rng() % 2);
        }
        Tinctor::Pass* passA = f.MakePass(Tinctor::kLightModeForwardBase);
        for (bool opaque : {true, false})
            for (bool depthSort : {false, true})
            {
                // The loop is built anew for each of the four combinations of opaque and
                // depthSort. The nodes stay as they are while the objects and passes are drawn
                // again from the running generator.
                ForwardRenderLoop* loop = QORVA_NEW(ForwardRenderLoop, kMemGfxDevice)(*f.context);
                for (uint32_t o = 0; o < (uint32_t)objects; ++o)
                {
                    RenderObjectEntry entry = ForwardTestObject(o, 2000 + (int)(rng() % 2),
                                                                c.wide ? wideDistances[rng() % 6] : -(float)(1 + rng() % 3) * 10.0f);
                    // The wide values become signed here: 0xFFFFFFFF turns into -1, which a signed
                    // comparison puts before 0. A sort that packed the id as unsigned would put it
                    // last and disagree with the comparator.
                    entry.materialID = (int)pick(3);
                    entry.materialIndex = (uint16_t)(rng() % 2);
                    entry.meshKey = pick(2);
                    // Small-key cases leave the shader null throughout. Wide cases mix null with
                    // two real shaders, so an entry without a shader must also have a fixed place
                    // in the order.
                    entry.shader = c.wide && rng() % 2 == 0 ? shaders[rng() % 2] : nullptr;
                    loop->objects.push_back(entry);
                    // Up to three passes per object, distinct pass indices.
                    const int count = 1 + (int)(rng() % 3);
                    // The low bits hold the pass index and the first pass carries an extra flag,
                    // so keys are distinct within an object. Three passes get the keys 0 plus the
                    // flag, 1 and 2. This is what lets two passes of one object be ordered when
                    // everything else is equal.
                    for (int p = 0; p < count; ++p)
                        loop->passes.push_back(ForwardPassEntry{passA, (int32_t)o, (uint32_t)p | (p == 0 ? kForwardPassFirstOfObject : 0u)});
                }
                // Without the shuffle the passes stay in object order with rising pass indices,
                // which is the case where the sort drops the object index from its packed keys.
                if (c.shuffled)
                    std::shuffle(loop->passes.begin(), loop->passes.end(), rng);
                // The reference order is made from a copy taken before the sort under test runs.
                // It uses the comparators directly, so the packed sort is checked against the
                // plain definition of the order.
                std::vector<ForwardPassEntry> expected(loop->passes.begin(), loop->passes.end());
                // The comparators get the loop through this state, because a pass entry holds only
                // an index into loop->objects. The objects must therefore stay unchanged until the
                // last comparison below.
                const ForwardSortState state{loop, depthSort};
                if (opaque)
                    std::stable_sort(expected.begin(), expected.end(),
                                     [&](const ForwardPassEntry& a, const ForwardPassEntry& b) { return ForwardOpaqueSortLess(state, a, b); });
                else
                    std::stable_sort(expected.begin(), expected.end(),
                                     [&](const ForwardPassEntry& a, const ForwardPassEntry& b) { return ForwardTransparentSortLess(state, a, b); });
                SortForwardPasses(*loop, opaque, depthSort);
                for (size_t i = 0; i < expected.size(); ++i)
                {
                    EXPECT_EQ(loop->passes[i].objectIndex, expected[i].objectIndex) << c.name << " opaque " << opaque << " depth " << depthSort << " at " << i;
                    EXPECT_EQ(loop->passes[i].key, expected[i].key) << c.name;
                }
                // No two entries compare equal both ways: the order is total.
                for (size_t i = 0; i + 1 < expected.size(); ++i)
                {
                    // In a sorted list the later entry is not less than the earlier one, so if the
                    // earlier is not less either, the two are tied. Strictness between neighbours
                    // is enough, since the comparison carries on from each pair to the next.
                    const bool less = opaque ? ForwardOpaqueSortLess(state, expected[i], expected[i + 1])
                                             : ForwardTransparentSortLess(state, expected[i], expected[i + 1]);
                    EXPECT_TRUE(less) << c.name << " " << i;
                }
                // No draw jobs were scheduled, so the test holds the only reference and can delete
                // at once. Tests that do schedule jobs delete only when DropRef reports that
                // theirs was the last reference.
                loop->DropRef();
                QORVA_DELETE(loop, kMemGfxDevice);
            }
        ForwardTestDetachNodes(*f.scene);
    }
    // The entries of every case may point at these two shaders, so they are destroyed only after
    // the last loop is gone.
    DestroySingleObject(shaders[0]);
    DestroySingleObject(shaders[1]);
}

TEST(ForwardRenderLoop, OpaqueDepthBucketsDrawNearerFirstDespiteALargerShader)
{
    ForwardLoopFixture f;
    f.MakeNodes(2, {});
    ScopedObjectShaderPair shaders;
    ForwardRenderLoop* loop = QORVA_NEW(ForwardRenderLoop, kMemGfxDevice)(*f.context);
    RenderObjectEntry nearObject = ForwardTestObject(0, 2000, -1.0f);   // sort distance: minus squared distance
    RenderObjectEntry farObject = ForwardTestObject(1, 2000, -400.0f);
    nearObject.shader = shaders.high;
    farObject.shader = shaders.low;
    // The far object is added first, so index 0 is the far object with the smaller shader id and
    // index 1 the near one with the larger. The depth and shader keys thus ask for opposite
    // orders, and each expectation below shows which of them won.
    loop->objects.push_back(farObject);
    loop->objects.push_back(nearObject);
    Tinctor::Pass* pass = f.MakePass(Tinctor::kLightModeForwardBase);
    loop->passes.push_back(ForwardPassEntry{pass, 0, kForwardPassFirstOfObject});
    loop->passes.push_back(ForwardPassEntry{pass, 1, kForwardPassFirstOfObject});
    SortForwardPasses(*loop, true, true);
    EXPECT_EQ(loop->passes[0].objectIndex, 1) << "the nearer object's bucket comes first";
    // The same list is sorted again without being rebuilt. The first sort left the near object in
    // front, so this one has to turn the order round and cannot pass by leaving the list alone.
    SortForwardPasses(*loop, true, false);
    EXPECT_EQ(loop->passes[0].objectIndex, 0) << "without depth sorting the smaller shader id comes first";
    loop->DropRef();
    QORVA_DELETE(loop, kMemGfxDevice);
    ForwardTestDetachNodes(*f.scene);
}

TEST(ForwardRenderLoop, DrawJobSplit)
{
    struct Case
    {
        int entries, workers;
        std::vector<std::pair<int, int>> jobs;
    };
    // Ranges are first inclusive, end exclusive. 300 entries over 4 workers would be 75 each, but
    // jobs are kept at 128 or more, so three jobs cover 128, 128 and 44. 1000 over 3 rounds up to
    // 334, which leaves 332 for the last. Zero entries still give one empty job, which an empty
    // loop needs in order to run its callback nodes.
    const Case cases[] = {
        {300, 4, {{0, 128}, {128, 256}, {256, 300}}},
        {0, 4, {{0, 0}}},
        {100, 0, {{0, 100}}},     // no workers: max(1, count), never a division by zero
        {1000, 1, {{0, 1000}}},
        {1000, 3, {{0, 334}, {334, 668}, {668, 1000}}},
    };
    for (const Case& c : cases)
    {
        // The last argument of the call is the capacity of these two arrays, so their size and
        // that number must be changed together.
        int first[64], end[64];
        const int count = ConfigureForwardDrawJobs(c.entries, c.workers, first, end, 64);
        std::vector<std::pair<int, int>> got;
        for (int i = 0; i < count; ++i)
            got.push_back({first[i], end[i]});
        EXPECT_EQ(got, c.jobs) << c.entries << " entries, " << c.workers << " workers";
    }
}

TEST(ForwardRenderLoop, CallbackNodesRunAtTheirQueuePosition)
{
    struct Case
    {
        const char* name;
        bool opaque;
        std::vector<int> objectQueues;
        std::vector<int> callbackQueues;
        int workers;
        std::vector<std::string> draws;
    };
    // In the first case the callback's 2600 lies between the queues 2550 and 2650, so it runs
    // between the two draws. In the second both queues are below 2600, so it runs after them. The
    // opaque loop takes 1000 and 2400 and leaves 3000 to the transparent loop. The last case has
    // no expected list, as its 302 lines are checked by position instead.
    const Case cases[] = {
        {"a 2600 node runs before the first pass above it", false, {2550, 2650}, {2600}, 1, {"draw 0/0", "callback 2600", "draw 1/0"}},
        {"with no pass above it, at the end of the last job", false, {2550, 2560}, {2600}, 1, {"draw 0/0", "draw 1/0", "callback 2600"}},
        {"an empty opaque loop still runs the nodes below 2501", true, {}, {1000, 2400, 3000}, 1, {"callback 1000", "callback 2400"}},
        {"across three jobs the cursor is handed over", false, std::vector<int>(300, 2550), {2501, 2600}, 4, {}},
    };
    for (const Case& c : cases)
    {
        ForwardLoopFixture f;
        f.MakeNodes((int)c.objectQueues.size(), c.callbackQueues);
        ForwardRenderLoop* loop = QORVA_NEW(ForwardRenderLoop, kMemGfxDevice)(*f.context);
        loop->opaque = c.opaque;
        Tinctor::Pass* pass = f.MakePass(Tinctor::kLightModeAlways);
        // The passes are entered by hand and not sorted, so a case must list its object queues in
        // rising order. lightOffsets runs parallel to objects and needs an entry for each;
        // BuildForwardPasses, which would make light blocks, is not used here, so every object is
        // marked as having none.
        for (size_t i = 0; i < c.objectQueues.size(); ++i)
        {
            loop->objects.push_back(ForwardTestObject((uint32_t)i, c.objectQueues[i], 0.0f));
            loop->lightOffsets.push_back(ForwardRenderLoop::kNoLightBlock);
            loop->passes.push_back(ForwardPassEntry{pass, (int32_t)i, kForwardPassFirstOfObject});
        }
        // With batching on, draws may be held back to be joined with later ones. The expected logs
        // require those of lower queues to be issued before a callback node runs.
        loop->flags = kForwardLoopDynamicBatching;
        // With 300 passes and 4 workers this gives the three jobs 0-128, 128-256 and 256-300. A
        // job that started again at the first callback node, instead of where the previous job
        // stopped, would log "callback 2501" more than once.
        ScheduleForwardDrawJobs(*loop, c.workers);
        if (c.workers == 1)
            EXPECT_EQ(gForwardDraws, c.draws) << c.name;
        else
        {
            // The 2501 node runs once, before the first pass (queue 2550); the 2600 node at the end.
            const auto first = std::find(gForwardDraws.begin(), gForwardDraws.end(), "callback 2501");
            ASSERT_NE(first, gForwardDraws.end()) << c.name;
            EXPECT_EQ(first, gForwardDraws.begin()) << c.name;
            EXPECT_EQ(std::count(gForwardDraws.begin(), gForwardDraws.end(), "callback 2501"), 1) << c.name;
            // 2600 is above the queue of all 300 passes, so only the last job may run this node.
            // An earlier job that ran it at its own end would leave draws after it.
            EXPECT_EQ(gForwardDraws.back(), "callback 2600") << c.name;
            EXPECT_EQ(std::count(gForwardDraws.begin(), gForwardDraws.end(), "callback 2600"), 1) << c.name;
        }
        if (loop->DropRef())
            QORVA_DELETE(loop, kMemGfxDevice);
        ForwardTestDetachNodes(*f.scene);
    }
}

TEST(ForwardRenderLoop, OneAndSeveralJobsDrawTheSameNodesAndPasses)
{
    std::vector<std::string> draws[2];
    std::vector<std::string> passes[2];
    // Run 0 uses one worker and so a single job of 300 passes; run 1 uses four workers and is
    // split into three jobs. Everything else is the same in both.
    for (int run = 0; run < 2; ++run)
    {
        ForwardLoopFixture f;
        f.MakeNodes(300, {});
        ForwardRenderLoop* loop = QORVA_NEW(ForwardRenderLoop, kMemGfxDevice)(*f.context);
        Tinctor::Pass* pass = f.MakePass(Tinctor::kLightModeAlways);
        for (uint32_t i = 0; i < 300; ++i)
        {
            RenderObjectEntry o = ForwardTestObject(i, 2000, -(float)i);
            // The sub-mesh repeats 0, 1, 2, so the log also shows whether each draw kept the
            // sub-mesh of its own object: node 4 must come out as "draw 4/1".
            o.subMesh = (uint16_t)(i % 3);
            loop->objects.push_back(o);
            loop->lightOffsets.push_back(ForwardRenderLoop::kNoLightBlock);
            loop->passes.push_back(ForwardPassEntry{pass, (int32_t)i, kForwardPassFirstOfObject});
        }
        ScheduleForwardDrawJobs(*loop, run == 0 ? 1 : 4);
        // Both logs are copied now, because the next fixture's constructor clears the global one
        // and the pass log goes away with this fixture's material system.
        draws[run] = gForwardDraws;
        passes[run] = f.materials.passLog;
        if (loop->DropRef())
            QORVA_DELETE(loop, kMemGfxDevice);
        ForwardTestDetachNodes(*f.scene);
    }
    // Two empty logs would also be equal, so the count is checked first. The comparison after it
    // covers the order of the draws as well as their number.
    EXPECT_EQ(draws[0].size(), 300u);
    EXPECT_EQ(draws[0], draws[1]);
    EXPECT_EQ(passes[0], passes[1]);
}

// ---------------------------------------------------------------------------------------------
// Whole pass lists over parsed shaders

namespace
{
// One pass with the given LightMode tag and a vertex and a fragment program for GL core, whose
// bodies are mere placeholder words. The mode is joined to the neighbouring literals by the
// compiler, so it must be a string literal and cannot be a variable.
#define FORWARD_TEST_PASS(mode)                                                                                          \
    "Pass { Tags { \"LightMode\" = \"" mode "\" } Program \"vp\" { SubProgram \"glcore \" { \"vertex\" } } Program \"fp\" { " \
    "SubProgram \"glcore \" { \"fragment\" } } } "

// Shaders whose pass order the expected logs depend on, as the log names a pass by its index. In
// lit, 0 is the base and 1 the additive pass; in vertexLit, 0 is VERTEX, 1 the lightmapped and 2
// the RGBM-lightmapped pass. casterOnly has nothing the forward loop can draw. Create it only once
// a device is current, since parsing depends on the device.
struct ForwardShaders
{
    Shader* lit = NewObject<Shader>();
    Shader* vertexLit = NewObject<Shader>();
    Shader* casterOnly = NewObject<Shader>();
    ForwardShaders()
    {
        lit->SetScript(QorvaStr("Shader \"Test/ForwardLit\" { SubShader { " FORWARD_TEST_PASS("ForwardBase") FORWARD_TEST_PASS("ForwardAdd") "} }"));
        vertexLit->SetScript(QorvaStr("Shader \"Test/VertexLit\" { SubShader { " FORWARD_TEST_PASS("Vertex") FORWARD_TEST_PASS("VertexLM")
                                          FORWARD_TEST_PASS("VertexLMRGBM") "} }"));
        casterOnly->SetScript(QorvaStr("Shader \"Test/CasterOnly\" { SubShader { " FORWARD_TEST_PASS("ShadowCaster") "} }"));
    }
    ~ForwardShaders()
    {
        DestroySingleObject(casterOnly);
        DestroySingleObject(vertexLit);
        DestroySingleObject(lit);
    }
};

// A white light reaching 10 units around position, described consistently by its range, sphere and
// bounds. A directional light gets the higher base importance, 1 against 0.5.
RenderLight ForwardLoopTestLight(RenderLightType type, const Vector3f& position)
{
    RenderLight l;
    std::memset(static_cast<void*>(&l), 0, sizeof(l));
    l.type = type;
    l.cullingMask = 0xFFFFFFFFu;
    // The clearing left 0 here, which would be a valid index into the shadowed and the baked
    // lights; -1 says the light is in neither list.
    l.shadowedLightIndex = -1;
    l.bakedIndex = -1;
    l.finalColor = ColorRGBAf(1, 1, 1, 1);
    l.shColor = ColorRGBAf(1, 1, 1, 1);
    l.range = 10.0f;
    l.vertexWeight = 1.0f;
    l.importanceBase = type == kRenderLightDirectional ? 1.0f : 0.5f;
    l.position = position;
    l.forward = Vector3f(0, -1, 0);
    l.worldToLocal.SetTranslate(Vector3f(-position.x, -position.y, -position.z));
    l.bounds = AABB(position, Vector3f(10, 10, 10));
    l.sphereRadius = 10.0f;
    // The part of the view the light covers, as fractions of the render rectangle: a quarter of
    // its height. With a render rectangle 200 high the scissor rectangle is 50 high.
    l.screenRects[0] = Rectf(0.25f, 0.5f, 0.5f, 0.25f);
    return l;
}
}  // namespace

TEST(ForwardRenderLoop, PassListsDrawBaseAndOneAdditivePassPerPixelLight)
{
    ForwardLoopFixture f;
    ForwardShaders shaders;
    ASSERT_NE(shaders.lit->GetRuntimeShader(), nullptr);
    f.MakeNodes(3, {});
    for (uint32_t i = 0; i < 3; ++i)
    {
        // The objects stand at x = 0, 2 and 4 with half-size 0.5, so all three are within the 10
        // units of both point lights. Bounds and matrix are moved together because the light lists
        // are made from them.
        RenderNode& node = f.scene->queue.GetNode(i);
        node.rendererData.m_TransformInfo.worldAABB = AABB(Vector3f((float)i * 2.0f, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        node.rendererData.m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        node.rendererData.m_TransformInfo.worldMatrix.SetTranslate(Vector3f((float)i * 2.0f, 0, 0));
    }
    f.scene->queue.GetNode(2).rendererData.m_LightmapIndex.indices[0] = 4;  // lightmapped, vertex-lit below
    // The counts describe how the list is divided: the directional light comes first and the two
    // point lights follow, so the pushes below must keep that order. The main light is the first
    // entry, as the check on the light block confirms.
    RenderLightSet& lights = f.scene->renderLights;
    lights.hasMainLight = true;
    lights.groupCounts[kLightGroupDirectional] = 1;
    lights.groupCounts[kLightGroupPoint] = 2;
    lights.lights.push_back(ForwardLoopTestLight(kRenderLightDirectional, Vector3f(0, 0, 0)));
    lights.lights.push_back(ForwardLoopTestLight(kRenderLightPoint, Vector3f(0, 1, 0)));
    lights.lights.push_back(ForwardLoopTestLight(kRenderLightPoint, Vector3f(0, 3, 0)));
    // The lists are built from the bounds and lights as they are now, so both must be complete
    // before this call. The light blocks later point straight at the elements of lights.lights, so
    // nothing may be added to that vector afterwards.
    ScheduleObjectLightListJobs(1, *f.scene, false, false);
    f.context->renderRect = Rectf(10, 20, 400, 200);

    GraphicsCapabilities& caps = GetGraphicsCapabilities();
    // The capabilities are shared by the whole process, so the value that each case overwrites is
    // put back at the end for the tests that follow.
    const int savedUnits = caps.maxTexUnits;
    struct Case
    {
        const char* name;
        int renderingPath;
        int maxTexUnits;
        std::vector<std::string> passes;
        int scissorCalls;
    };
    // Node 0: lit (base + one additive pass for the nearer point light); node 1: no usable
    // sub-shader (nothing); node 2: vertex-lit shader, lightmapped (its smaller lightmap indices
    // sort it first).
    const Case cases[] = {
        {"forward path", 1, 8, {"pass 102/2", "pass 100/0", "pass 100/1"}, 1},
        {"forward path without RGBM decoding", 1, 2, {"pass 102/1", "pass 100/0", "pass 100/1"}, 1},
        {"vertex-lit path: no pixel lights, lightmapped objects never draw VERTEX", 0, 8, {"pass 102/2"}, 0},
    };
    for (const Case& c : cases)
    {
        caps.maxTexUnits = c.maxTexUnits;
        f.materials.passLog.clear();
        f.device.ClearCalls();
        gForwardDraws.clear();
        ForwardRenderLoop* loop = QORVA_NEW(ForwardRenderLoop, kMemGfxDevice)(*f.context);
        RenderObjectEntry lit = ForwardTestObject(0, 2000, -1.0f);
        lit.shader = shaders.lit;
        lit.subShader = 0xFFFF;
        RenderObjectEntry caster = ForwardTestObject(1, 2000, -2.0f);
        caster.shader = shaders.casterOnly;
        caster.subShader = 0xFFFF;
        RenderObjectEntry vertexLit = ForwardTestObject(2, 2000, -3.0f);
        vertexLit.shader = shaders.vertexLit;
        vertexLit.subShader = 0xFFFF;
        // The order of these pushes fixes the object indices passed to GetLightBlock below: 0 is
        // the lit object, 1 the caster and 2 the vertex-lit one.
        loop->objects.push_back(lit);
        loop->objects.push_back(caster);
        loop->objects.push_back(vertexLit);
        RenderQualityValues quality;
        // Two point lights reach the lit object but only one may be a pixel light. That gives
        // exactly one additive pass and makes the choice between the two visible.
        quality.pixelLightCount = 1;
        BuildForwardPasses(*loop, c.renderingPath, quality);
        EXPECT_EQ(loop->GetLightBlock(1), nullptr) << c.name << ": an object without a usable sub-shader gets no block";
        if (c.renderingPath == 1)
        {
            const ForwardObjectLights* block = loop->GetLightBlock(0);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(block->mainLight, &lights.lights[0]) << c.name;
            EXPECT_EQ(block->pixelLightCount, 1) << c.name;
            // The main light has its own field and is not in this list, so its first element is
            // the first light for an additive pass. Both point lights have the same base
            // importance, so distance decides: y = 1 against y = 3.
            EXPECT_EQ(block->GetLights()[0], &lights.lights[1]) << c.name << ": the nearer point light is the more important";
        }
        SortForwardPasses(*loop, true, false);
        ScheduleForwardDrawJobs(*loop, 1);
        EXPECT_EQ(f.materials.passLog, c.passes) << c.name;
        EXPECT_EQ((int)f.device.CallsOf(kGfxOp_SetScissorRect).size(), c.scissorCalls) << c.name;
        if (c.scissorCalls > 0)
        {
            // The point light's rectangle in the render rectangle; then scissoring is off again.
            EXPECT_NE(f.device.CallsOf(kGfxOp_SetScissorRect)[0].find("50"), std::string::npos) << f.device.CallsOf(kGfxOp_SetScissorRect)[0];
            EXPECT_GE(f.device.CallsOf(kGfxOp_DisableScissor).size(), 1u);
        }
        if (loop->DropRef())
            QORVA_DELETE(loop, kMemGfxDevice);
    }
    caps.maxTexUnits = savedUnits;
    ForwardTestDetachNodes(*f.scene);
}

// Eight objects of one material in a row, every other one within a point light's reach, all under
// a directional light: an unlit pass ("ALWAYS") reads no per-object light, so all eight go in one
// batch; a lit base pass reads the blocks, so its batch breaks wherever the block changes.
TEST(ForwardRenderLoop, PassesThatReadNoLightsBatchWhateverTheObjectsLights)
{
    ForwardLoopFixture f;
    Shader* unlit = NewObject<Shader>();
    unlit->SetScript(QorvaStr("Shader \"Test/Unlit\" { SubShader { " FORWARD_TEST_PASS("Always") "} }"));
    Shader* lit = NewObject<Shader>();
    lit->SetScript(QorvaStr("Shader \"Test/BaseOnly\" { SubShader { " FORWARD_TEST_PASS("ForwardBase") "} }"));
    ASSERT_NE(unlit->GetRuntimeShader(), nullptr);
    ASSERT_NE(lit->GetRuntimeShader(), nullptr);
    const int kObjects = 8;
    f.MakeNodes(kObjects, {});
    // MakeNodes gave each node a material of its own, and objects of different materials would not
    // show what is tested. All eight nodes are pointed at this one, so the lights are the only
    // thing left that can break a batch.
    SharedMaterialData* shared = const_cast<SharedMaterialData*>(AsShared(f.materials.Add(7)));
    for (uint32_t i = 0; i < (uint32_t)kObjects; ++i)
    {
        // Even objects near the point light at the origin, odd ones far beyond its range of 10.
        const Vector3f at((float)i, (i & 1) != 0 ? 50.0f : 0.0f, 0.0f);
        RenderNode& node = f.scene->queue.GetNode(i);
        node.materials[0].sharedMaterialData = shared;
        node.rendererData.m_TransformInfo.worldAABB = AABB(at, Vector3f(0.25f, 0.25f, 0.25f));
        node.rendererData.m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.25f, 0.25f, 0.25f));
        node.rendererData.m_TransformInfo.worldMatrix.SetTranslate(at);
    }
    RenderLightSet& lights = f.scene->renderLights;
    lights.hasMainLight = true;
    lights.groupCounts[kLightGroupDirectional] = 1;
    lights.groupCounts[kLightGroupPoint] = 1;
    lights.lights.push_back(ForwardLoopTestLight(kRenderLightDirectional, Vector3f(0, 0, 0)));
    lights.lights.push_back(ForwardLoopTestLight(kRenderLightPoint, Vector3f(0, 0, 0)));
    ScheduleObjectLightListJobs(1, *f.scene, false, false);

    struct Case
    {
        const char* name;
        Shader* shader;
        int pixelLights;
        std::vector<std::string> draws;
    };
    // In the lit case near and far objects alternate, so the light block changes after every
    // object and eight runs of length one remain. A run of one goes through the single-draw
    // callback, which is why the log says "draw" and not "batch".
    const Case cases[] = {
        {"unlit, pixel lights on", unlit, 1, {"batch 0/0 1/0 2/0 3/0 4/0 5/0 6/0 7/0"}},
        {"unlit, no pixel lights", unlit, 0, {"batch 0/0 1/0 2/0 3/0 4/0 5/0 6/0 7/0"}},
        {"lit base pass: a batch per change of lights", lit, 1,
         {"draw 0/0", "draw 1/0", "draw 2/0", "draw 3/0", "draw 4/0", "draw 5/0", "draw 6/0", "draw 7/0"}},
    };
    for (const Case& c : cases)
    {
        gForwardDraws.clear();
        ForwardRenderLoop* loop = QORVA_NEW(ForwardRenderLoop, kMemGfxDevice)(*f.context);
        for (uint32_t i = 0; i < (uint32_t)kObjects; ++i)
        {
            RenderObjectEntry o = ForwardTestObject(i, 2000, -(float)i);  // sorted in node order
            o.shader = c.shader;
            o.subShader = 0xFFFF;
            loop->objects.push_back(o);
        }
        RenderQualityValues quality;
        quality.pixelLightCount = c.pixelLights;
        BuildForwardPasses(*loop, 1, quality);
        // The unlit objects get light blocks too, even though their pass reads none. The
        // comparison below confirms the premise of each case: the blocks of neighbours really
        // differ, so the single unlit batch does not come about because the lights happen to
        // match.
        ASSERT_NE(loop->GetLightBlock(0), nullptr);
        ASSERT_NE(loop->GetLightBlock(1), nullptr);
        EXPECT_FALSE(CompareForwardObjectLights(*loop->GetLightBlock(0), *loop->GetLightBlock(1)))
            << c.name << ": the near and the far object have different lights";
        SortForwardPasses(*loop, true, false);
        // The flag is added after BuildForwardPasses and with |=, so whatever flags the loop
        // already has are kept.
        loop->flags |= kForwardLoopDynamicBatching;
        ScheduleForwardDrawJobs(*loop, 1);
        EXPECT_EQ(gForwardDraws, c.draws) << c.name;
        if (loop->DropRef())
            QORVA_DELETE(loop, kMemGfxDevice);
    }
    ForwardTestDetachNodes(*f.scene);
    DestroySingleObject(lit);
    DestroySingleObject(unlit);
}

// ---------------------------------------------------------------------------------------------
// A camera render through the installed loop

namespace
{
// Puts DoForwardRenderLoop in place as the engine's forward loop for as long as the object lives.
// The initialiser of previous runs before the constructor body, so it reads the function that was
// installed earlier and not the new one.
struct InstalledForwardLoop
{
    ForwardRenderLoopFunction previous = GetForwardRenderLoopFunction();
    InstalledForwardLoop() { SetForwardRenderLoopFunction(DoForwardRenderLoop); }
    ~InstalledForwardLoop() { SetForwardRenderLoopFunction(previous); }
};
}  // namespace

namespace
{
// A camera before an opaque object (material 7) and a transparent one (material 8) with the lit
// forward shader, drawn through the installed forward loop on a device with a back buffer.
struct TwoObjectForwardScene
{
    // Setting the current device is a member of its own because a constructor body would run too
    // late: the members after it, the shaders among them, already need a current device when they
    // are built.
    struct DeviceInstalled
    {
        explicit DeviceInstalled(GfxDevice* device) { SetGfxDeviceForCurrentThread(device); }
        ~DeviceInstalled() { SetGfxDeviceForCurrentThread(nullptr); }
    };
    // The order of these members is the order of set-up: the device exists and is current before
    // the scene, loop, materials and shaders are made. Members are destroyed in reverse, so the
    // device is still current while those go away. Keep this order when adding members.
    ScreenRecordingDevice device;
    DeviceInstalled deviceInstalled{&device};
    RendererSceneScope rendererScene;
    InstalledForwardLoop installed;
    FakeMaterialSystem materials;
    ChannelAssigns channels;
    ForwardShaders shaders;
    MaterialRenderer opaque{{7}, kRendererMesh, AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1))};
    MaterialRenderer transparent{{8}, kRendererMesh, AABB(Vector3f(0, 0, 8), Vector3f(1, 1, 1))};
    SceneHandle a, b;
    Camera* camera = nullptr;

    explicit TwoObjectForwardScene(const char* cameraName)
    {
        materials.passChannels = &channels;
        // Both materials use the same shader; the queue alone separates the objects. The material
        // with 3000 is drawn by the transparent loop and the one left at -1 by the opaque loop.
        materials.Add(7, -1, shaders.lit);
        materials.Add(8, 3000, shaders.lit);
        a = GetRendererScene().AddRenderer(&opaque);
        b = GetRendererScene().AddRenderer(&transparent);
        GameObject& go = CreateGameObject(cameraName, "Camera", nullptr);
        camera = static_cast<Camera*>(go.QueryComponentImplementation(kClassIDCamera));
    }
    // The body runs before any member is destroyed, so the renderers leave the scene while both
    // they and the scene still exist.
    ~TwoObjectForwardScene()
    {
        GetRendererScene().RemoveRenderer(a);
        GetRendererScene().RemoveRenderer(b);
        DestroyCamera(*camera);
    }
    // Culls and renders one frame. The cull results stay alive on the stack until the render has
    // finished.
    void Render()
    {
        CullResults results;
        camera->Cull(results, false);
        ASSERT_TRUE(results.isCulled);
        // Cleared between culling and rendering, so the recorded calls are those of the render
        // alone and tests can count them exactly.
        device.ClearCalls();
        camera->Render(results, GetGlobalPassContextPtr(), Camera::kRenderFlagSetRenderTarget);
    }
};
}  // namespace

TEST(ForwardRenderLoop, CamerasDrawTheirObjectsThroughTheInstalledLoop)
{
    TwoObjectForwardScene scene("Forward Camera");
    scene.camera->SetClearFlags(Camera::kSolidColor);
    scene.Render();
    // Both objects drew their base pass (no pixel lights without a lighting system): the opaque one
    // in the opaque loop after the clear, the transparent one afterwards.
    EXPECT_EQ(scene.materials.passLog, (std::vector<std::string>{"pass 7/0", "pass 8/0"}));
    EXPECT_EQ(scene.device.CallsOf(kGfxOp_Clear).size(), 1u) << "the opaque loop clears first, once";
    // Two loops with two view changes each make at least four calls; the camera may set the view
    // at other times too, so this is a lower bound.
    EXPECT_GE(scene.device.CallsOf(kGfxOp_SetViewMatrix).size(), 4u) << "each loop sets the view before and after drawing";
}

// With a VR device present the opaque loop has it draw its hidden-area mesh once, before the first
// opaque object; the transparent loop does not.
TEST(ForwardRenderLoop, AVRDeviceDrawsItsOcclusionMeshBeforeTheOpaqueObjects)
{
    // Stores how many passes had been applied each time the mesh is drawn. The size of the
    // resulting list is the number of draws, and each value tells when its draw happened.
    struct OcclusionMeshVR : IVRDevice
    {
        std::vector<size_t> drawnAfterPasses;
        const std::vector<std::string>* passLog = nullptr;
        void DrawOcclusionMesh() override { drawnAfterPasses.push_back(passLog->size()); }
    } vr;
    TwoObjectForwardScene scene("VR Forward Camera");
    // The pointer leads into the scene's material system, so it can be set only once the scene
    // exists.
    vr.passLog = &scene.materials.passLog;
    SetIVRDevice(&vr);
    scene.Render();
    // The device is a local of this test, so it is removed again before anything else could use
    // the pointer.
    SetIVRDevice(nullptr);
    EXPECT_EQ(scene.materials.passLog, (std::vector<std::string>{"pass 7/0", "pass 8/0"}));
    // One element means one draw in the whole frame, and its value 0 means that no pass had been
    // applied yet. A second draw by the transparent loop would add another element, such as 1.
    EXPECT_EQ(vr.drawnAfterPasses, (std::vector<size_t>{0}));
}

// Light lists per rendering path, on the deferred test game's objects (a ground, a wall and a
// lightmapped panel whose shaders have deferred passes, a quad whose shader has none) and a see-through
// pane, lit by a directional light (which touches every object) and a point light: a camera on a
// deferred path lists lights only for the objects its loop leaves to the forward loop.
TEST(ObjectLightLists, DeferredCamerasListLightsOnlyForTheirForwardObjects)
{
    RecordingGfxDevice device;
    SetGfxDeviceForCurrentThread(&device);
    GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const GraphicsCapabilities savedCaps = caps;
    caps.hasDeferredShading = caps.hasPrePassRenderLoop = caps.hasRenderToTexture = true;  // before the shaders are parsed
    {
        // This block ends before the capabilities and the device are restored, so the scene and
        // the materials in it are torn down under the same settings they were made with.
        RendererSceneScope rendererScene;
        FakeMaterialSystem materials;
        Shader* deferredLit = NewObject<Shader>();
        Shader* bothPaths = NewObject<Shader>();
        Shader* forwardOnly = NewObject<Shader>();
        deferredLit->SetScript(QorvaStr("Shader \"Test/DeferredLit\" { SubShader { " FORWARD_TEST_PASS("ForwardBase") FORWARD_TEST_PASS("Deferred") "} }"));
        bothPaths->SetScript(QorvaStr("Shader \"Test/BothPaths\" { SubShader { " FORWARD_TEST_PASS("ForwardBase") FORWARD_TEST_PASS("Deferred")
                                          FORWARD_TEST_PASS("PrePassBase") FORWARD_TEST_PASS("PrePassFinal") "} }"));
        forwardOnly->SetScript(QorvaStr("Shader \"Test/ForwardOnly\" { SubShader { " FORWARD_TEST_PASS("ForwardBase") "} }"));
        // If the deferred pass had been dropped during parsing, every object would be drawn
        // forward and the cases below would fail for the wrong reason. Slot 4 belongs to the path
        // that the cases call 3; the legacy tests check slot 3 for path 2.
        ASSERT_GE(deferredLit->GetRuntimeShader()->pathSubShader[4], 0) << "the deferred pass is kept on a deferred-capable device";
        materials.Add(21, -1, deferredLit);   // ground and wall
        materials.Add(22, -1, bothPaths);     // the panel
        materials.Add(23, -1, forwardOnly);   // the forward quad
        materials.Add(24, 3000, deferredLit);  // a see-through pane
        const Vector3f centers[5] = {Vector3f(0, 0, 6), Vector3f(0, 1.5f, 8), Vector3f(-2, 1, 7), Vector3f(1.3f, 0.7f, 5), Vector3f(-1, 1, 4)};
        // Parallel to centers. The ground and the wall share material 21, which is why it appears
        // twice in the expected lists.
        const int materialOf[5] = {21, 21, 22, 23, 24};
        std::vector<std::unique_ptr<MaterialRenderer>> renderers;
        std::vector<SceneHandle> handles;
        for (int i = 0; i < 5; ++i)
        {
            // The scene is given raw pointers to the renderers. Each one has its own allocation,
            // so the growing vector moves only the owning pointers and not the renderers.
            renderers.push_back(std::make_unique<MaterialRenderer>(std::vector<int>{materialOf[i]}, kRendererMesh, AABB(centers[i], Vector3f(1, 1, 1))));
            handles.push_back(GetRendererScene().AddRenderer(renderers.back().get()));
        }
        std::vector<GameObject*> lights;
        // The directional light touches all five objects wherever they are. An object without a
        // list was thus left out because of the rendering path and not because the point light's
        // range of 4 fell short.
        for (int type : {kLightDirectional, kLightPoint})
        {
            GameObject& go = CreateGameObject("Listed Light", "Light", nullptr);
            go.QueryComponentTransform()->SetPosition(Vector3f(0, 1, 6));
            Light& light = *static_cast<Light*>(go.QueryComponentImplementation(kClassIDLight));
            light.SetType(type);
            light.SetRange(4.0f);
            lights.push_back(&go);
        }
        GameObject& go = CreateGameObject("Deferred Camera", "Camera", nullptr);
        Camera& camera = *static_cast<Camera*>(go.QueryComponentImplementation(kClassIDCamera));
        // The graphics settings' deferred shading shader (two passes): without it deferred shading
        // draws every object forward.
        GraphicsSettings* settings = NewObject<GraphicsSettings>();
        Shader* deferredShading = NewObject<Shader>();
        deferredShading->SetScript(QorvaStr("Shader \"Test/DeferredShading\" { SubShader { " FORWARD_TEST_PASS("Always") FORWARD_TEST_PASS("Always") "} }"));
        settings->SetCustomShader(kBuiltinShaderDeferredShading, deferredShading);
        // Each case puts its own settings in the manager's place, or none at all; this pointer is
        // needed to put the real one back afterwards.
        Object* previousSettings = GetManagerFromContext(kGraphicsSettings);
        struct Case
        {
            int path;
            bool deferredShader;
            std::vector<int> listed;  // the materials of the objects with a light list
        };
        // A listed object is one that the forward loop has to draw. Path 3 takes 21 and 22, which
        // have a deferred pass, and leaves 23 and the transparent 24. Path 2 takes only 22, whose
        // shader has both PREPASS passes. The lists are sorted, as the result is before the
        // comparison.
        const Case cases[] = {
            {1, true, {21, 21, 22, 23, 24}},
            {0, true, {21, 21, 22, 23, 24}},
            {3, true, {23, 24}},          // deferred shading: the quad without a deferred pass and the pane
            {3, false, {21, 21, 22, 23, 24}},  // without its shader deferred shading draws everything forward
            {2, true, {21, 21, 23, 24}},  // legacy deferred: the ground and the wall have no PREPASS passes
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "rendering path " << c.path << (c.deferredShader ? "" : " without the deferred shader"));
            SetManagerInContext(kGraphicsSettings, c.deferredShader ? settings : nullptr);
            camera.SetRenderingPath(c.path);
            // The camera works out the path it really uses from the one that was set. If it
            // settled on another one, the lists below would describe the wrong path, so the case
            // stops here.
            ASSERT_EQ(camera.CalculateRenderingPath(), c.path);
            CullResults results;
            camera.Cull(results, false);
            ASSERT_EQ(results.cameraLights.lights.size(), 2u);
            SharedRendererScene* scene = results.GetOrCreateSharedRendererScene();
            // The light lists may still be being filled by jobs when culling returns. The fence
            // has to be waited for before the offsets are read.
            SyncFence(scene->perObjectLightsFence);
            const RenderNodeQueue& queue = scene->queue;
            ASSERT_EQ(queue.GetRendererNodeCount(), 5u);
            // Five objects need six offsets: the list of object n runs from offset n up to offset
            // n + 1, and the extra one closes the last list.
            ASSERT_EQ(scene->perObjectLightOffsets.size(), 6u);
            std::vector<int> listed;
            for (uint32_t n = 0; n < 5; ++n)
            {
                // The stored values carry other bits beside the offset, so both ends are masked
                // before they are compared. Equal ends mean that the object has an empty list.
                const uint32_t begin = (uint32_t)scene->perObjectLightOffsets[n] & kObjectLightOffsetMask;
                const uint32_t end = (uint32_t)scene->perObjectLightOffsets[n + 1] & kObjectLightOffsetMask;
                if (end > begin)
                    listed.push_back(AsBlock(queue.GetNode(n).materials[0].sharedMaterialData).instanceID);
            }
            // The nodes need not be in the order in which the renderers were added, so the
            // material ids are compared as a sorted list.
            std::sort(listed.begin(), listed.end());
            EXPECT_EQ(listed, c.listed);
        }
        // The previous settings go back in place before the test's own are destroyed, so the
        // manager slot does not point at a deleted object.
        SetManagerInContext(kGraphicsSettings, previousSettings);
        DestroySingleObject(settings);
        DestroySingleObject(deferredShading);
        DestroyCamera(camera);
        for (GameObject* light : lights)
            DestroyObjectHighLevel(light);
        for (const SceneHandle& handle : handles)
            GetRendererScene().RemoveRenderer(handle);
        DestroySingleObject(forwardOnly);
        DestroySingleObject(bothPaths);
        DestroySingleObject(deferredLit);
    }
    caps = savedCaps;
    SetGfxDeviceForCurrentThread(nullptr);
}

namespace
{
// The screen device with what render textures need: texture ids, every size, default formats.
class ForwardGrabDevice : public ScreenRecordingDevice
{
public:
    // Two base versions are called on purpose: the recording one so that the call is logged, and
    // the plain GfxDevice one for the id that is returned. The recording version's own result is
    // dropped.
    TextureID CreateTextureID() override
    {
        RecordingGfxDevice::CreateTextureID();
        return GfxDevice::CreateTextureID();
    }
    bool IsRenderTextureSizeSupported(int, int) override { return true; }
    RenderTextureFormat GetDefaultRTFormat() override { return kRTFormatRGBA32; }
};

// The id of the texture bound globally under name, or 0 if the context has no such texture
// property. A caller that needs a bound texture checks for a value other than 0.
int ForwardGrabTexture(const ShaderPassContext& context, const char* name)
{
    const int index = context.properties.FindProperty(Tinctor::FastPropertyName(name), kShaderPropTexture);
    return index < 0 ? 0 : (int)context.properties.GetTextureSlot(index).textureID;
}
}  // namespace

TEST(ForwardRenderLoop, GrabPassesGrabBeforeTheFirstObjectDrawsAndTheRenderingEndsWithPendingShaderFailures)
{
    ForwardGrabDevice device;
    GfxDevice* const savedMain = GetMainGfxDevice();
    SetMainGfxDevice(&device);  // render textures take their ids from the main device
    SetGfxDeviceForCurrentThread(&device);
    GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const GraphicsCapabilities savedCaps = caps;
    caps.hasRenderToTexture = true;
    caps.npotRenderTextureSupport = 1;
    // The loop variable is a reference, so this writes to the capabilities themselves and turns on
    // every render texture format.
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    InstallGrabPasses();
    {
        RendererSceneScope rendererScene;
        InstalledForwardLoop installed;
        FakeMaterialSystem materials;
        ChannelAssigns channels;
        materials.passChannels = &channels;
        Shader* grab = NewObject<Shader>();
        // The grab pass comes first in the sub-shader and gets index 0; the base pass gets index
        // 1. The checks on the pass log depend on this.
        grab->SetScript(QorvaStr("Shader \"Test/Grab\" { SubShader { GrabPass { \"_Behind\" } " FORWARD_TEST_PASS("ForwardBase") "} }"));
        ASSERT_NE(grab->GetRuntimeShader(), nullptr);
        materials.Add(7, -1, grab);
        materials.Add(8, -1, grab);
        MaterialRenderer near({7}, kRendererMesh, AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1)));
        MaterialRenderer far({8}, kRendererMesh, AABB(Vector3f(0, 0, 8), Vector3f(1, 1, 1)));
        const SceneHandle a = GetRendererScene().AddRenderer(&near);
        const SceneHandle b = GetRendererScene().AddRenderer(&far);
        GameObject& go = CreateGameObject("Grab Camera", "Camera", nullptr);
        Camera& camera = *static_cast<Camera*>(go.QueryComponentImplementation(kClassIDCamera));
        camera.SetClearFlags(Camera::kSolidColor);
        {
            CullResults results;
            camera.Cull(results, false);
            ASSERT_TRUE(results.isCulled);
            device.ClearCalls();
            // A failure queued while drawing is processed once the camera has rendered.
            QueueShaderForErrorShader(grab->GetInstanceID());
            camera.Render(results, GetGlobalPassContextPtr(), Camera::kRenderFlagSetRenderTarget);
        }
        EXPECT_FALSE(grab->HasOwnTinctorShader()) << "the camera's rendering processed the pending shader failure";
        // Both objects' grab passes (their first entries) sort before their base passes; the name
        // is grabbed once, when the first grab entry is applied, before any object has drawn.
        ASSERT_EQ(materials.passLog.size(), 4u);
        EXPECT_EQ(materials.passLog[0].substr(materials.passLog[0].size() - 2), "/0");
        EXPECT_EQ(materials.passLog[1].substr(materials.passLog[1].size() - 2), "/0");
        EXPECT_EQ(materials.passLog[2].substr(materials.passLog[2].size() - 2), "/1");
        const std::vector<std::string> calls = device.CallTexts();
        // Both positions start at the number of calls, which stands for "not found" and is larger
        // than any real index, so std::min keeps the earliest match.
        size_t grabAt = calls.size(), firstDraw = calls.size(), grabs = 0;
        for (size_t i = 0; i < calls.size(); ++i)
        {
            // rfind with start position 0 can match only at the beginning of the text, so this
            // tests for a prefix.
            if (calls[i].rfind("GrabIntoRenderTexture(", 0) == 0)
            {
                grabAt = std::min(grabAt, i);
                ++grabs;
            }
            if (calls[i].rfind("SetShaders", 0) == 0 || calls[i].rfind("DrawBuffers", 0) == 0)
                firstDraw = std::min(firstDraw, i);
        }
        // Both objects name the same texture "_Behind", so the second grab entry uses what the
        // first one grabbed.
        EXPECT_EQ(grabs, 1u);
        EXPECT_LT(grabAt, calls.size());
        EXPECT_LE(grabAt, firstDraw);
        EXPECT_NE(ForwardGrabTexture(*GetGlobalPassContextPtr(), "_Behind"), 0) << "the prepared texture is bound globally";
        // The camera's rendering gave the grab texture back to the pool.
        EXPECT_EQ(GetNamedGrabTextureCount(), 0u);
        // The texture is no longer in use but still kept in the pool for the next request: none in
        // use, one free.
        EXPECT_EQ(GetTempBufferPool().GetInUseCount(), 0u);
        EXPECT_EQ(GetTempBufferPool().GetFreeCount(), 1u);
        GetRendererScene().RemoveRenderer(a);
        GetRendererScene().RemoveRenderer(b);
        DestroyCamera(camera);
        DestroySingleObject(grab);
    }
    // The pool still holds that free texture, so it is destroyed while the device that made it is
    // installed both as the current and as the main device.
    DestroyTempBufferPool();
    UninstallGrabPasses();
    caps = savedCaps;
    SetGfxDeviceForCurrentThread(nullptr);
    SetMainGfxDevice(savedMain);
}

// A camera's memory is freed on the deletion thread: freeing its render loop there does none of the
// main thread's rendering clean-up (pending shader failures, the engine-wide grab textures). A
// shader failure queued meanwhile waits for the main thread's clean-up, which then processes it.
TEST(ForwardRenderLoop, FreeingARenderLoopOnAnotherThreadLeavesTheRenderingCleanupToTheMainThread)
{
    ForwardGrabDevice device;
    GfxDevice* const savedMain = GetMainGfxDevice();
    SetMainGfxDevice(&device);
    SetGfxDeviceForCurrentThread(&device);
    GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const GraphicsCapabilities savedCaps = caps;
    caps.hasRenderToTexture = true;
    caps.npotRenderTextureSupport = 1;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    InstallGrabPasses();
    {
        Shader* shader = NewObject<Shader>();
        shader->SetScript(QorvaStr("Shader \"Test/Freed\" { SubShader { " FORWARD_TEST_PASS("ForwardBase") "} }"));
        ASSERT_TRUE(shader->HasOwnTinctorShader());
        // Two loops are made so that one can be freed on the other thread while the second remains
        // for the explicit clean-up on this one.
        RenderLoop* freed = CreateRenderLoop();
        RenderLoop* kept = CreateRenderLoop();
        QueueShaderForErrorShader(shader->GetInstanceID());
        // The pointer is captured by value, and the join below makes sure the deletion has
        // finished. The next check therefore sees its full effect and not a state in between.
        std::thread deletion([freed] { DeleteRenderLoop(freed); });
        deletion.join();
        EXPECT_TRUE(shader->HasOwnTinctorShader()) << "the failure is still pending";

        // The counterpart of the deletion above: the same pending failure is processed when this
        // thread does the clean-up. That shows it was kept by the deletion and not lost.
        CleanupAfterRendering(*kept);
        EXPECT_FALSE(shader->HasOwnTinctorShader()) << "the main thread's clean-up processed it";
        DeleteRenderLoop(kept);
        DestroySingleObject(shader);
    }
    DestroyTempBufferPool();
    UninstallGrabPasses();
    caps = savedCaps;
    SetGfxDeviceForCurrentThread(nullptr);
    SetMainGfxDevice(savedMain);
}

namespace
{
// The render-texture device of any renderer type.
class LegacyDepthDevice : public ForwardGrabDevice
{
public:
    // m_Renderer belongs to a base class, so it can be set only in the body and not in the
    // initialiser list. Code that asks the device for its type then takes the branches of that
    // type, though every call is still only recorded.
    explicit LegacyDepthDevice(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
};
}  // namespace

// The legacy deferred loop's depth on each kind of device: a device that resolves its depth buffer
// copies it into a texture once; an OpenGL ES 2 device, and a legacy GL device whose capabilities say
// it cannot resolve, draw the base pass a second time into a depth texture of the loop's own (the
// object's PREPASSBASE pass applied twice) and resolve nothing; Direct3D 9 resolves only with depth
// textures and both of its depth-resolve formats.
TEST(LegacyDeferred, DevicesThatCannotResolveDepthDrawTheBasePassIntoTheirOwnDepth)
{
    struct Case
    {
        const char* name;
        GfxDeviceRenderer renderer;
        bool cannotResolve, intz, resz;
        size_t resolves, basePasses;
    };
    // The last two columns are depth resolves and applications of the base pass. Where depth is
    // resolved it is 1 and 1; a device that draws its own depth gives 0 and 2. GL core still
    // resolves although cannotResolve is set, so that flag counts for legacy GL only. Direct3D 9
    // without RESZ does neither: no resolve and no second base pass.
    const Case cases[] = {
        {"legacy GL", kGfxRendererOpenGL, false, false, false, 1, 1},
        {"legacy GL that cannot resolve", kGfxRendererOpenGL, true, false, false, 0, 2},
        {"OpenGL ES 2", kGfxRendererOpenGLES20, false, false, false, 0, 2},
        {"GL core", kGfxRendererOpenGLCore, true, false, false, 1, 1},
        {"Direct3D 9 with INTZ and RESZ", kGfxRendererD3D9, false, true, true, 1, 1},
        {"Direct3D 9 without RESZ", kGfxRendererD3D9, false, true, false, 0, 1},
    };
    // The shader's GL core programs are parsed on a recording device with the legacy deferred path
    // supported; the fake material system applies its passes on every device.
    Shader* prepass = NewObject<Shader>();
    // A copy of the capabilities, restored after parsing. The inner block changes them only so
    // that the legacy deferred passes are kept in the shader.
    const GraphicsCapabilities parseCaps = GetGraphicsCapabilities();
    {
        GetGraphicsCapabilities().hasPrePassRenderLoop = GetGraphicsCapabilities().hasDeferredShading = true;
        RecordingGfxDevice parsing;
        SetGfxDeviceForCurrentThread(&parsing);
        prepass->SetScript(QorvaStr("Shader \"Test/Prepass\" { SubShader { " FORWARD_TEST_PASS("PrePassBase") FORWARD_TEST_PASS("PrePassFinal") "} }"));
        // The parsing device ends with this block, so it must be taken off the thread first.
        SetGfxDeviceForCurrentThread(nullptr);
    }
    GetGraphicsCapabilities() = parseCaps;
    ASSERT_NE(prepass->GetRuntimeShader(), nullptr);
    ASSERT_GE(prepass->GetRuntimeShader()->pathSubShader[3], 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LegacyDepthDevice device(c.renderer);
        GfxDevice* const savedMain = GetMainGfxDevice();
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
        GraphicsCapabilities& caps = GetGraphicsCapabilities();
        const GraphicsCapabilities savedCaps = caps;
        caps.hasRenderToTexture = caps.hasPrePassRenderLoop = caps.hasDepthRenderTextures = true;
        caps.npotRenderTextureSupport = 1;
        // Raises a small limit to 4096 but leaves a larger one as it is.
        caps.maxRenderTextureSize = std::max(caps.maxRenderTextureSize, 4096);
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        caps.cannotResolveDepth = c.cannotResolve;
        caps.hasINTZ = c.intz;
        caps.hasRESZ = c.resz;
        {
            RendererSceneScope rendererScene;
            FakeMaterialSystem materials;
            ChannelAssigns channels;
            materials.passChannels = &channels;
            materials.Add(31, -1, prepass);
            MaterialRenderer object({31}, kRendererMesh, AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1)));
            const SceneHandle handle = GetRendererScene().AddRenderer(&object);
            GameObject& go = CreateGameObject("Legacy Deferred Camera", "Camera", nullptr);
            Camera& camera = *static_cast<Camera*>(go.QueryComponentImplementation(kClassIDCamera));
            // Path 2 is legacy deferred. The check after it makes sure that the camera does not
            // settle on another path with these capabilities.
            camera.SetRenderingPath(2);
            ASSERT_EQ(camera.CalculateRenderingPath(), 2);
            {
                CullResults results;
                camera.Cull(results, false);
                device.ClearCalls();
                materials.passLog.clear();
                camera.Render(results, GetGlobalPassContextPtr(), Camera::kRenderFlagSetRenderTarget);
            }
            EXPECT_EQ(device.CallsOf(kGfxOp_ResolveDepthIntoTexture).size(), c.resolves);
            // Pass 0 of the shader is PREPASSBASE and pass 1 PREPASSFINAL. The final pass is
            // expected once on every device, so a second base pass is not merely the whole object
            // being drawn twice.
            EXPECT_EQ((size_t)std::count(materials.passLog.begin(), materials.passLog.end(), std::string("pass 31/0")), c.basePasses)
                << "the PREPASSBASE pass";
            EXPECT_EQ((size_t)std::count(materials.passLog.begin(), materials.passLog.end(), std::string("pass 31/1")), 1u) << "the final pass";
            GetRendererScene().RemoveRenderer(handle);
            DestroyCamera(camera);
        }
        // The pool outlives this case while the device does not, so it is collected while the
        // device that made its textures is still installed.
        GetTempBufferPool().GarbageCollect(-1);
        caps = savedCaps;
        SetGfxDeviceForCurrentThread(nullptr);
        SetMainGfxDevice(savedMain);
    }
    DestroySingleObject(prepass);
}

namespace
{
// Messages received by the listener below. The listener is a plain function, so it needs a global
// to write to; only the text is kept, not the other arguments.
std::vector<std::string> gLegacyDepthLog;
void RecordLegacyDepthLog(const QorvaStr& message, const QorvaStr&, int, bool) { gLegacyDepthLog.push_back(message.c_str()); }
}  // namespace

// A legacy GL device that cannot resolve its depth buffer because it makes no depth render textures
// (as its capabilities derive the flag): no depth texture of its own is attempted (the base pass is
// drawn once a render, nothing is resolved), and the log says so once over two renders.
TEST(LegacyDeferred, ALegacyGLDeviceWithoutDepthRenderTexturesSaysOnceThatTheCameraHasNoDepthTexture)
{
    // The two literals form one string. It is searched for inside each message, so text that the
    // log adds before or after it does no harm.
    const char* const kLine = "Legacy deferred lighting: this device makes no depth render textures, so deferred cameras have no depth "
                              "texture (_CameraDepthTexture)";
    Shader* prepass = NewObject<Shader>();
    const GraphicsCapabilities parseCaps = GetGraphicsCapabilities();
    {
        GetGraphicsCapabilities().hasPrePassRenderLoop = GetGraphicsCapabilities().hasDeferredShading = true;
        RecordingGfxDevice parsing;
        SetGfxDeviceForCurrentThread(&parsing);
        prepass->SetScript(QorvaStr("Shader \"Test/PrepassNoDepth\" { SubShader { " FORWARD_TEST_PASS("PrePassBase") FORWARD_TEST_PASS("PrePassFinal") "} }"));
        SetGfxDeviceForCurrentThread(nullptr);
    }
    GetGraphicsCapabilities() = parseCaps;
    ASSERT_NE(prepass->GetRuntimeShader(), nullptr);
    LegacyDepthDevice device(kGfxRendererOpenGL);
    GfxDevice* const savedMain = GetMainGfxDevice();
    SetMainGfxDevice(&device);
    SetGfxDeviceForCurrentThread(&device);
    GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const GraphicsCapabilities savedCaps = caps;
    caps.hasRenderToTexture = caps.hasPrePassRenderLoop = true;
    caps.hasDepthRenderTextures = false;
    caps.npotRenderTextureSupport = 1;
    caps.maxRenderTextureSize = std::max(caps.maxRenderTextureSize, 4096);
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    // This must come after the loop that turns on every format. Together with the two flags around
    // it, it describes a device without depth textures in a consistent way.
    caps.supportsRenderTextureFormat[kRTFormatDepth] = false;
    caps.cannotResolveDepth = true;
    // Messages that are logged once are remembered for the whole process. Without this an earlier
    // test could already have used the message up, and none would be counted here.
    ClearLogStringOnce();
    gLegacyDepthLog.clear();
    const LogMessageListener savedListener = SetLogMessageListener(RecordLegacyDepthLog);
    {
        RendererSceneScope rendererScene;
        FakeMaterialSystem materials;
        ChannelAssigns channels;
        materials.passChannels = &channels;
        materials.Add(32, -1, prepass);
        MaterialRenderer object({32}, kRendererMesh, AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1)));
        const SceneHandle handle = GetRendererScene().AddRenderer(&object);
        GameObject& go = CreateGameObject("Legacy Deferred Camera", "Camera", nullptr);
        Camera& camera = *static_cast<Camera*>(go.QueryComponentImplementation(kClassIDCamera));
        camera.SetRenderingPath(2);
        camera.SetDepthTextureMode(1);
        ASSERT_EQ(camera.CalculateRenderingPath(), 2);
        device.ClearCalls();
        materials.passLog.clear();
        // The calls and passes were cleared once before the loop, so the counts below are totals
        // over both frames: two base passes mean one a frame.
        for (int frame = 0; frame < 2; ++frame)
        {
            CullResults results;
            camera.Cull(results, false);
            camera.Render(results, GetGlobalPassContextPtr(), Camera::kRenderFlagSetRenderTarget);
        }
        EXPECT_EQ(device.CallsOf(kGfxOp_ResolveDepthIntoTexture).size(), 0u);
        EXPECT_EQ(std::count(materials.passLog.begin(), materials.passLog.end(), std::string("pass 32/0")), 2) << "one base pass a render";
        EXPECT_EQ(std::count(materials.passLog.begin(), materials.passLog.end(), std::string("pass 32/1")), 2) << "one final pass a render";
        GetRendererScene().RemoveRenderer(handle);
        DestroyCamera(camera);
    }
    // The listener is put back before the messages are counted, so later messages from the
    // clean-up or other tests do not reach this log.
    SetLogMessageListener(savedListener);
    // Exactly one: none would mean that the missing texture went unreported, and two that the
    // message was repeated in the second frame.
    EXPECT_EQ(std::count_if(gLegacyDepthLog.begin(), gLegacyDepthLog.end(), [&](const std::string& m) { return m.find(kLine) != std::string::npos; }), 1)
        << "said once";
    GetTempBufferPool().GarbageCollect(-1);
    caps = savedCaps;
    SetGfxDeviceForCurrentThread(nullptr);
    SetMainGfxDevice(savedMain);
    DestroySingleObject(prepass);
}
