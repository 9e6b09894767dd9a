#pragma once
// A renderer type prepared the mesh renderer's way, for the render node tests and benchmark: each
// renderer flattened on the jobs (common data, probes when the run fills them, materials), those
// whose materials are not ready there deferred to the main thread, which adds them through
// AddAsRenderNode. The nodes draw nothing.

#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "GfxDevice/ShaderPropertySheet.h"

inline uint32_t PrepareMeshLikeNodesOnJob(const RenderNodeRun& run, uint32_t nodeIndex, RenderNodePrepareContext& job)
{
    for (int i = 0; i < run.count; ++i)
    {
        BaseRenderer& renderer = *run.nodes[run.items[i]].renderer;
        RenderNode& node = run.queue->GetNode(nodeIndex);
        FlattenCommonData(renderer, renderer.GetTransformInfoDoNotUpdate(), 0.0f, node);
        if ((run.flags & kPrepareFillProbeData) != 0)
            FlattenProbeData(renderer, node.rendererData.m_TransformInfo, node, run.probeContext);
        if (!FlattenMaterials(renderer, *run.allocator, node, true))
        {
            if (node.rendererData.m_CustomProperties != nullptr)
                node.rendererData.m_CustomProperties->Release();
            DeferRenderNodeToMainThread(job, run, i);
            continue;
        }
        node.drawSingle = nullptr;
        node.drawMultiple = nullptr;
        node.drawMotion = nullptr;
        node.cleanup = nullptr;
        node.drawData = nullptr;
        node.batchFlags = kRenderNodeBatchable;
        ++nodeIndex;
    }
    return nodeIndex;
}

inline uint32_t PrepareMeshLikeNodesOnMainThread(const RenderNodeRun& run, uint32_t nodeIndex)
{
    for (int i = 0; i < run.count; ++i)
    {
        DeprecatedSourceData source{run.nodes[run.items[i]].renderer, 0.0f, nodeIndex, run.allocator};
        if (run.nodes[run.items[i]].renderer->AddAsRenderNode(*run.queue, source) != 0xFFFFFFFFu)
            ++nodeIndex;
    }
    return nodeIndex;
}
