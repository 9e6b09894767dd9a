/*
 * Groups neighbouring entries of a render list into shared draws. RenderNodes hands a list with
 * instancing to DrawInstanced whole; otherwise it sets the first node's properties, has
 * BuildBatchRuns cut the list into runs and draws each run by its kind. A static run draws several
 * index ranges from one set of buffers, a dynamic run feeds its meshes one by one into a common
 * batch, and a single node goes to its own render callback. The drawing functions rely on the
 * checks in BuildBatchRuns and do not repeat them.
 */
#include "GfxDevice/BatchRenderer.h"

#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertySheet.h"

#include <algorithm>
#include <bit>

namespace
{
// An index past the end falls back to the last sub-mesh: index 5 in a mesh of two gives sub-mesh
// 1. Null comes back only for a mesh without sub-meshes.
const BatchSubMesh* SubMeshOf(const BatchMesh& mesh, uint32_t index)
{
    if (mesh.subMeshes.empty())
        return nullptr;
    return &mesh.subMeshes[std::min<size_t>(index, mesh.subMeshes.size() - 1)];
}

// A strip is charged one index more than it has, so 10 strip indices cost 11 of the budget. The
// cost of joining it to the strip before is added by the caller.
uint32_t BudgetedIndices(const BatchSubMesh& sub)
{
    return sub.indexCount + (sub.topology == kPrimitiveTriangleStrip ? 1 : 0);
}

// An odd number of negative scale axes flips the triangle winding, so these nodes are kept out of
// dynamic batches.
bool IsMirrored(const BatchRenderNode& node)
{
    return (node.transformType & kTransformTypeOddNegativeScale) != 0;
}

// The colour and texture-coordinate channels of the widened mask are copied as they are, so every
// mesh of a batch must store them alike (a byte colour next to a float colour would shift the
// vertices that follow).
bool SameWidenedFormats(const BatchMesh& a, const BatchMesh& b, uint32_t widened)
{
    for (int channel = kShaderChannelColor; channel <= kShaderChannelTexCoord3; ++channel)
    {
        if (!(widened & (1u << channel)))
            continue;
        const ChannelInfo& x = a.vertices.layout.channels[channel];
        const ChannelInfo& y = b.vertices.layout.channels[channel];
        if (x.format != y.format || x.dimension != y.dimension)
            return false;
    }
    return true;
}
}  // namespace

// The second limit is on channels times vertices, so a mesh within the vertex limit can still be
// refused: 4 channels on 200 vertices count as 800.
bool CanDynamicBatchMesh(const BatchMesh& mesh, uint32_t channelMask, uint32_t vertexCount)
{
    return mesh.vertices.data != nullptr && mesh.vertexDataReadable && vertexCount <= kDynamicBatchMaxMeshVertices &&
           uint32_t(std::popcount(channelMask)) * vertexCount <= kDynamicBatchMaxVertexChannelProduct;
}

// Each entry lands in exactly one run and the runs keep the list order. Only neighbours join, so
// the first entry that does not fit ends a run even if later ones would. Two entries of one static
// batch, an unprepared mesh and two matching dynamic meshes give a static run of 2 at 0, a skipped
// run of 1 at 2 and a dynamic run of 2 at 3.
std::vector<BatchRun> BuildBatchRuns(const BatchRenderNode* nodes, const BatchList& list, uint32_t passChannels)
{
    std::vector<BatchRun> runs;
    const uint32_t widened = WidenDynamicBatchChannels(passChannels);
    uint32_t i = 0;
    while (i < list.count)
    {
        const BatchRenderNode& node = nodes[list.entries[i].nodeIndex];
        const BatchMesh* mesh = node.mesh;
        const BatchSubMesh* sub = mesh && mesh->prepared ? SubMeshOf(*mesh, list.entries[i].subMeshIndex) : nullptr;
        if (sub == nullptr)
        {
            // Skipped entries do not reach their render callback either.
            runs.push_back({BatchRun::kSkipped, i, 1, 0, 0});
            ++i;
            continue;
        }
        const uint32_t indices = BudgetedIndices(*sub);
        const bool strip = sub->topology == kPrimitiveTriangleStrip;

        // Static membership wins: such a node never goes on to the dynamic path, even if its run
        // holds just this one entry.
        if (node.rendererKind == kRendererKindMesh && node.staticBatchIndex != 0)
        {
            uint32_t total = indices, j = i + 1;
            for (; j < list.count; ++j)
            {
                const BatchRenderNode& next = nodes[list.entries[j].nodeIndex];
                const BatchMesh* m = next.mesh;
                const BatchSubMesh* s = m && m->prepared ? SubMeshOf(*m, list.entries[j].subMeshIndex) : nullptr;
                // The run is drawn with the first mesh's buffers and declaration, so the index
                // buffer and the channels the pass reads must agree. Channels the pass ignores may
                // differ.
                if (s == nullptr || next.staticBatchIndex != node.staticBatchIndex || s->topology != sub->topology ||
                    m->indexBuffer != mesh->indexBuffer ||
                    (m->availableChannels & passChannels) != (mesh->availableChannels & passChannels))
                    break;
                // The limit is tested only when adding, so a first entry above it still forms a
                // run of its own.
                const uint32_t add = BudgetedIndices(*s) + (strip ? kStripJoinIndices : 0);
                if (total + add > kStaticBatchMaxIndices)
                    break;
                total += add;
            }
            runs.push_back({BatchRun::kStatic, i, j - i, total, 0});
            i = j;
            continue;
        }

        // The first mesh sets the terms: later ones are compared with its topology, channels and
        // formats. The index test is strict here, so a mesh that fills the whole index budget by
        // itself is not batched.
        if (list.dynamicBatching && indices < kDynamicBatchMaxIndices && sub->topology != kPrimitiveLineStrip &&
            !node.hasStaticBatchInfo && !IsMirrored(node) && CanDynamicBatchMesh(*mesh, passChannels, sub->vertexCount))
        {
            uint32_t totalIndices = indices, totalVertices = sub->vertexCount, j = i + 1;
            for (; j < list.count; ++j)
            {
                const BatchRenderNode& next = nodes[list.entries[j].nodeIndex];
                const BatchMesh* m = next.mesh;
                if (IsMirrored(next) || m == nullptr || !m->prepared)
                    break;
                // Plain mesh renderers may join only when free of static batching; other kinds
                // join from kRendererKindOtherMeshFirst upward.
                const bool meshKind = next.rendererKind == kRendererKindMesh && next.staticBatchIndex == 0 && !next.hasStaticBatchInfo;
                if (!meshKind && next.rendererKind < kRendererKindOtherMeshFirst)
                    break;
                const BatchSubMesh* s = SubMeshOf(*m, list.entries[j].subMeshIndex);
                if (s == nullptr || s->topology != sub->topology || !CanDynamicBatchMesh(*m, passChannels, s->vertexCount))
                    break;
                // Strips of 10 and 20 indices total 11 + 21 + kStripJoinIndices.
                const uint32_t addIndices = BudgetedIndices(*s) + (strip ? kStripJoinIndices : 0);
                if (totalVertices + s->vertexCount > kDynamicBatchMaxVertices || totalIndices + addIndices > kDynamicBatchMaxIndices)
                    break;
                // DrawDynamicRun derives one vertex layout from the first mesh, so the rest must
                // match it over the widened channels, not just those the pass reads.
                if (!SameWidenedFormats(*mesh, *m, widened) ||
                    (m->availableChannels & widened) != (mesh->availableChannels & widened))
                    break;
                totalIndices += addIndices;
                totalVertices += s->vertexCount;
            }
            // A run of one has nothing to share, so it falls through to kSingle.
            if (j - i > 1)
            {
                runs.push_back({BatchRun::kDynamic, i, j - i, totalIndices, totalVertices});
                i = j;
                continue;
            }
        }
        runs.push_back({BatchRun::kSingle, i, 1, indices, sub->vertexCount});
        ++i;
    }
    return runs;
}

namespace
{
void DrawStaticRun(GfxDevice& device, const BatchRenderNode* nodes, const BatchList& list, const BatchRun& run,
                   const ChannelAssigns& channels)
{
    const BatchRenderNode& first = nodes[list.entries[run.first].nodeIndex];
    // Set once for all ranges, so the first node's matrix applies to the whole run.
    device.SetWorldMatrixAndType(first.worldMatrix, 0);
    const bool tessellated = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
    std::vector<DrawBuffersRange> ranges;
    ranges.reserve(run.count);
    for (uint32_t k = 0; k < run.count; ++k)
    {
        const BatchRenderNode& node = nodes[list.entries[run.first + k].nodeIndex];
        const BatchSubMesh& sub = *SubMeshOf(*node.mesh, list.entries[run.first + k].subMeshIndex);
        DrawBuffersRange range = {sub.topology, sub.firstIndexByte, sub.indexCount, 0, sub.firstVertex, sub.vertexCount, 0};
        // Two cases switch to the mesh's triangle list: strips while a hull or domain shader is
        // active, and quads while neither is. The index range changes, the vertex range stays.
        const bool asTriangles = (tessellated && sub.topology == kPrimitiveTriangleStrip) ||
                                 (!tessellated && sub.topology == kPrimitiveQuads);
        if (asTriangles)
            range = {kPrimitiveTriangles, sub.triangleListFirstIndexByte, sub.triangleListIndexCount, 0, sub.firstVertex,
                     sub.vertexCount, 0};
        ranges.push_back(range);
    }
    const BatchMesh& mesh = *first.mesh;
    device.DrawBuffers(mesh.indexBuffer, mesh.streams, mesh.streamCount, ranges.data(), int(ranges.size()), mesh.declaration, channels);
}

void DrawDynamicRun(GfxDevice& device, const BatchRenderNode* nodes, const BatchList& list, const BatchRun& run,
                    const ChannelAssigns& channels, uint32_t passChannels)
{
    if (run.vertices == 0 || run.indices == 0)
        return;
    const BatchRenderNode& first = nodes[list.entries[run.first].nodeIndex];
    const BatchMesh& firstMesh = *first.mesh;
    const uint32_t widened = WidenDynamicBatchChannels(passChannels);
    // The first mesh speaks for the run, since BuildBatchRuns admits only meshes with the same
    // widened channels.
    const uint32_t batchChannels = widened & firstMesh.availableChannels;
    // Channels the pass needs and the meshes lack are filled with defaults where the device allows
    // it: the batch carries them, and the vertex writer fills them (a missing colour opaque white).
    const uint32_t missing =
        passChannels & ~firstMesh.availableChannels & GetGraphicsCapabilities().vertexChannelMask & kDynamicBatchDefaultChannels;
    // If the pass reads normals and colours and the meshes have only normals, missing holds colour
    // alone, provided both masks allow it, and just the default colour flag is set.
    uint32_t flags = 0;
    flags |= (missing & kShaderChannelMaskNormal) ? kDynamicBatchDefaultNormal : 0;
    flags |= (missing & kShaderChannelMaskColor) ? kDynamicBatchDefaultColor : 0;
    flags |= (missing & kShaderChannelMaskTexCoord0) ? kDynamicBatchDefaultTexCoord0 : 0;
    flags |= (missing & kShaderChannelMaskTangent) ? kDynamicBatchDefaultTangent : 0;
    const uint32_t channelsWritten = batchChannels | missing;
    VertexChannelsLayout layout;
    const uint32_t stride = MakeDynamicBatchLayout(firstMesh.vertices.layout, channelsWritten, layout);
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    const BatchSubMesh& firstSub = *SubMeshOf(firstMesh, list.entries[run.first].subMeshIndex);
    // These totals come from BuildBatchRuns and must cover all that the loop below adds, strip
    // joins included.
    device.BeginDynamicBatching(channels, channelsWritten, stride, declaration, run.vertices, run.indices, firstSub.topology);
    for (uint32_t k = 0; k < run.count; ++k)
    {
        const BatchRenderNode& node = nodes[list.entries[run.first + k].nodeIndex];
        const BatchSubMesh& sub = *SubMeshOf(*node.mesh, list.entries[run.first + k].subMeshIndex);
        uint32_t nodeFlags = flags;
        // Non-uniform scale changes the length of transformed normals. The flag is set per node,
        // so the other meshes of the batch do not ask for the extra step.
        if ((node.transformType & kTransformTypeNonUniformScale) && (passChannels & kShaderChannelMaskNormal))
            nodeFlags |= kDynamicBatchRenormalize;
        // The reference is taken before the device gets the mesh's pointers and is given back
        // through the device, not dropped here.
        if (node.mesh->shared)
            node.mesh->shared->AddRef();
        // firstIndexByte is a byte offset and an index takes two bytes, so byte 600 becomes index
        // 300.
        device.DynamicBatchMesh(node.worldMatrix, node.mesh->vertices, sub.firstVertex, sub.vertexCount,
                                node.mesh->indices ? node.mesh->indices + sub.firstIndexByte / 2 : nullptr, sub.indexCount,
                                nodeFlags);
        if (node.mesh->shared)
            device.ReleaseSharedMeshData(node.mesh->shared);
    }
    device.EndDynamicBatching(0);
}
}  // namespace

void BatchRenderer::RenderNodes(GfxDevice& device, const BatchRenderNode* nodes, const BatchList& list,
                                const ChannelAssigns& channels, uint32_t passChannels)
{
    if (list.count == 0)
        return;
    if (list.instancing)
    {
        std::vector<InstancedNode> instanced;
        instanced.reserve(list.count);
        for (uint32_t i = 0; i < list.count; ++i)
        {
            const BatchRenderNode& node = nodes[list.entries[i].nodeIndex];
            // Nodes without a mesh are passed on too, with mesh id 0, so the array stays parallel
            // to the list entries.
            InstancedNode in = {node.worldMatrix, node.transformType, node.mesh ? node.mesh->meshId : 0,
                                list.entries[i].subMeshIndex, node.properties,
                                node.properties ? node.properties->ComputeLayoutHash() : 0,
                                node.properties ? node.properties->GetValuesByteSize() : 0};
            instanced.push_back(in);
        }
        struct Context
        {
            const BatchRenderNode* nodes;
            const BatchList* list;
        };
        // The instanced path prepares the first node's mesh of each run.
        Context context = {nodes, &list};
        // Looks the mesh up by id, because an InstancedNode does not point back to its render
        // node. An unprepared mesh is passed over in case a later node with the same id has a
        // prepared one. The lambda captures nothing and reaches the list through the context
        // pointer, which is valid only while this call runs.
        auto prepare = [](const InstancedNode& in, PreparedInstancedMesh& out, void* data) {
            const Context& ctx = *static_cast<Context*>(data);
            for (uint32_t i = 0; i < ctx.list->count; ++i)
            {
                const BatchRenderNode& node = ctx.nodes[ctx.list->entries[i].nodeIndex];
                if (!node.mesh || node.mesh->meshId != in.meshId || !node.mesh->prepared)
                    continue;
                const BatchSubMesh* sub = SubMeshOf(*node.mesh, in.subMesh);
                if (!sub)
                    return false;
                out.indexBuffer = node.mesh->indexBuffer;
                for (int s = 0; s < node.mesh->streamCount && s < 4; ++s)
                    out.streams[s] = node.mesh->streams[s];
                out.streamCount = node.mesh->streamCount;
                out.declaration = node.mesh->declaration;
                out.range = {sub->topology, sub->firstIndexByte, sub->indexCount, 0, sub->firstVertex, sub->vertexCount, 0};
                return true;
            }
            return false;
        };
        DrawInstanced(device, *list.instancing, instanced.data(), list.count, channels, nullptr, prepare, &context);
        return;
    }
    // Set once, before the first run is drawn; the static and dynamic paths do not look at the
    // properties of later nodes.
    if (nodes[list.entries[0].nodeIndex].properties)
        device.SetShaderPropertiesShared(*nodes[list.entries[0].nodeIndex].properties);
    for (const BatchRun& run : BuildBatchRuns(nodes, list, passChannels))
    {
        switch (run.kind)
        {
            case BatchRun::kSkipped: break;
            case BatchRun::kStatic: DrawStaticRun(device, nodes, list, run, channels); break;
            case BatchRun::kDynamic: DrawDynamicRun(device, nodes, list, run, channels, passChannels); break;
            case BatchRun::kSingle:
            {
                const uint32_t nodeIndex = list.entries[run.first].nodeIndex;
                const BatchRenderNode& node = nodes[nodeIndex];
                device.SetWorldMatrixAndType(node.worldMatrix, node.transformType);
                // The matrix is already set when the callback runs. A node without a callback
                // draws nothing.
                if (node.render)
                    node.render(node, int(nodeIndex), channels, int(list.entries[run.first].subMeshIndex), node.userData);
                break;
            }
        }
    }
}
