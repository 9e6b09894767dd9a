#pragma once
// What the forward loop benchmarks share: a material system of plain ids whose passes always batch,
// nodes drawn through callbacks that only count, a scene of objects scattered over a 100 m cube
// (each a batchable node of one of 20 materials in the opaque queue, sorted by its distance from a
// camera at z = -60), and a frame timed as the loop's sort and draw job on a loop made new each time.
#include "Foundation/Memory/MemoryManager.h"
#include "Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Rendering/RenderNodes/RenderMaterialAccess.h"
#include "Rendering/RenderNodes/SharedRendererScene.h"
#include "Shaders/Tinctor/ShaderPass.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

const int kForwardBenchMaterials = 20;

inline int gForwardBenchDraws = 0;
inline void CountForwardBenchDraw(const RenderNodeQueue&, uint32_t, const ChannelAssigns*, int) { ++gForwardBenchDraws; }
inline void CountForwardBenchDraws(const RenderNodeQueue&, const RenderMultipleData& data, const ChannelAssigns*)
{
    gForwardBenchDraws += (int)data.count;
}

// Each material's shared block is its instance id (1..20).
inline int gForwardBenchMaterialIDs[kForwardBenchMaterials];
inline ChannelAssigns gForwardBenchChannels;

namespace ForwardBenchMaterials
{
inline MaterialAcquireResult Acquire(int, bool, SharedMaterialData**, int*) { return kMaterialMissing; }
inline SharedMaterialData* Default() { return nullptr; }
inline void Release(SharedMaterialData*) {}
inline Shader* GetShader(const SharedMaterialData&) { return nullptr; }
inline int InstanceID(const SharedMaterialData& data) { return *reinterpret_cast<const int*>(&data); }
inline bool Tag(const SharedMaterialData&, int, int*) { return false; }
inline const ShaderPropertySheet* Properties(const SharedMaterialData&) { return nullptr; }
inline const ChannelAssigns* Apply(const SharedMaterialData&, ShaderPassContext&, Shader*, Tinctor::Pass*, int, GrabPassCache*, bool* batching,
                                   InstancingLayout* layout)
{
    *batching = true;
    *layout = InstancingLayout{};
    return &gForwardBenchChannels;
}
}  // namespace ForwardBenchMaterials

inline void InstallForwardBenchMaterials()
{
    using namespace ForwardBenchMaterials;
    SetRenderMaterialFunctions(RenderMaterialFunctions{Acquire, Default, Release, GetShader, InstanceID, Tag, Properties, Apply});
    for (int i = 0; i < kForwardBenchMaterials; ++i)
        gForwardBenchMaterialIDs[i] = i + 1;
}

struct ForwardBenchObjects
{
    SharedRendererScene* scene = nullptr;
    RenderLoopContext* context = nullptr;
    std::vector<RenderNodeMaterial> materials;
    std::vector<RenderObjectEntry> objects;
    Tinctor::Pass* pass = nullptr;

    // `setLightmap(node, index, random)` fills a node's lightmap fields after its bounds (it may draw
    // from the scene's random sequence, which then places the objects after it differently).
    template <class SetLightmap>
    ForwardBenchObjects(int count, unsigned seed, SetLightmap setLightmap)
    {
        scene = QORVA_NEW_ALIGNED(SharedRendererScene, kMemTempJobAlloc, 16)();
        context = QORVA_NEW(RenderLoopContext, kMemTempJobAlloc)();
        context->scene = scene;
        context->queue = &scene->queue;
        pass = new Tinctor::Pass(Tinctor::kPassNormal);
        pass->lightMode = Tinctor::kLightModeForwardBase;
        RenderNodeQueue& queue = scene->queue;
        queue.Resize(count);
        std::memset(static_cast<void*>(queue.GetNodes()), 0, sizeof(RenderNode) * count);
        materials.resize(count);
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> position(-50.0f, 50.0f);
        for (int i = 0; i < count; ++i)
        {
            RenderNode& node = queue.GetNode((uint32_t)i);
            const Vector3f p(position(random), position(random), position(random));
            node.rendererData.m_TransformInfo.worldMatrix.SetTranslate(p);
            node.rendererData.m_TransformInfo.worldAABB = AABB(p, Vector3f(0.5f, 0.5f, 0.5f));
            setLightmap(node, i, random);
            node.drawSingle = CountForwardBenchDraw;
            node.drawMultiple = CountForwardBenchDraws;
            node.batchFlags = kRenderNodeBatchable;
            node.materialCount = 1;
            const int material = (int)(random() % kForwardBenchMaterials);
            materials[(size_t)i].sharedMaterialData = reinterpret_cast<SharedMaterialData*>(&gForwardBenchMaterialIDs[material]);
            materials[(size_t)i].customRenderQueue = -1;
            node.materials = &materials[(size_t)i];
            RenderObjectEntry o;
            std::memset(&o, 0, sizeof(o));
            o.nodeIndex = (uint32_t)i;
            o.renderQueue = 2000;
            o.materialID = material + 1;
            const Vector3f d = p - Vector3f(0, 0, -60);
            o.sortDistance = -(d.x * d.x + d.y * d.y + d.z * d.z);
            o.meshKey = 1u << 16;
            objects.push_back(o);
        }
        queue.SetNodeCounts(count, 0);
    }

    // A new loop over the objects, without passes.
    ForwardRenderLoop* NewLoop() const
    {
        ForwardRenderLoop* loop = QORVA_NEW(ForwardRenderLoop, kMemGfxDevice)(*context);
        loop->objects.assign(objects.begin(), objects.end());
        return loop;
    }

    // One forward-base pass per object, in object order, with the light offset `lightOffset(index)` gives.
    template <class LightOffset>
    void AddPasses(ForwardRenderLoop& loop, LightOffset lightOffset) const
    {
        for (int i = 0; i < (int)objects.size(); ++i)
        {
            loop.lightOffsets.push_back(lightOffset(i));
            loop.passes.push_back(ForwardPassEntry{pass, i, kForwardPassFirstOfObject | ((uint32_t)Tinctor::kLightModeForwardBase << 8)});
        }
    }
};

// Each iteration a frame of `makeLoop()`'s loop: its sort and its draw job, timed without making
// and releasing the loop.
template <class MakeLoop>
void TimeForwardFrames(benchmark::State& state, MakeLoop makeLoop)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        ForwardRenderLoop* loop = makeLoop();
        state.ResumeTiming();
        SortForwardPasses(*loop, true, false);
        ScheduleForwardDrawJobs(*loop, 1);
        state.PauseTiming();
        if (loop->DropRef())
            QORVA_DELETE(loop, kMemGfxDevice);
        state.ResumeTiming();
    }
}
