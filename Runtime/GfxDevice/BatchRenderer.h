#pragma once

// Draws a list of mesh render nodes that share one material pass with as few draws as possible:
// runs of one static batch with one draw over several index ranges, small readable meshes
// transformed on the CPU into one dynamic batch, everything else node by node through the node's
// own callback; instanced passes go to the instanced path.

#include "GfxDevice/DynamicBatching.h"
#include "GfxDevice/Instancing.h"

#include <vector>

struct BatchSubMesh
{
    uint32_t firstIndexByte;
    uint32_t indexCount;
    GfxPrimitiveType topology;
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t triangleListFirstIndexByte;  // the sub-mesh as a triangle list (strips and quads)
    uint32_t triangleListIndexCount;
};

// What batching reads of a mesh's shared data.
struct BatchMesh
{
    std::vector<BatchSubMesh> subMeshes;
    VertexBufferData vertices;         // the CPU copy (data null when not kept)
    bool vertexDataReadable = false;
    const uint16_t* indices = nullptr;  // the CPU index data
    uint32_t availableChannels = 0;
    uint32_t meshId = 0;
    // The prepared device buffers (prepared = false when they cannot be made).
    bool prepared = true;
    GfxBuffer* indexBuffer = nullptr;
    VertexStreamSource streams[4] = {};
    int streamCount = 1;
    VertexDeclaration* declaration = nullptr;
    ThreadSharedObject* shared = nullptr;  // one reference per dynamic batch while the device uses it
};

enum { kRendererKindMesh = 1, kRendererKindOtherMeshFirst = 9 };

struct BatchRenderNode;
typedef void (*BatchNodeRenderFunc)(const BatchRenderNode& node, int nodeIndex, const ChannelAssigns& channels, int subMesh,
                                    void* userData);

struct BatchRenderNode
{
    Matrix4x4f worldMatrix;
    uint32_t transformType = 0;  // bit 1 non-uniform scale, bit 2 mirrored
    uint32_t rendererKind = kRendererKindMesh;
    const ShaderPropertySheet* properties = nullptr;
    uint32_t staticBatchIndex = 0;
    bool hasStaticBatchInfo = false;
    const BatchMesh* mesh = nullptr;
    BatchNodeRenderFunc render = nullptr;
    void* userData = nullptr;
};

struct BatchEntry
{
    uint32_t nodeIndex;
    uint32_t subMeshIndex;
};

struct BatchList
{
    const BatchEntry* entries = nullptr;
    uint32_t count = 0;
    bool dynamicBatching = true;
    const InstancingInfo* instancing = nullptr;
};

struct BatchRun
{
    enum Kind
    {
        kSkipped,
        kSingle,
        kStatic,
        kDynamic
    };
    Kind kind;
    uint32_t first;
    uint32_t count;
    uint32_t indices;   // budgeted indices of the run
    uint32_t vertices;  // vertices of a dynamic run
};

bool CanDynamicBatchMesh(const BatchMesh& mesh, uint32_t channelMask, uint32_t vertexCount);

// The runs a list is drawn in, for the channels the pass uses.
std::vector<BatchRun> BuildBatchRuns(const BatchRenderNode* nodes, const BatchList& list, uint32_t passChannels);

namespace BatchRenderer
{
void RenderNodes(GfxDevice& device, const BatchRenderNode* nodes, const BatchList& list, const ChannelAssigns& channels,
                 uint32_t passChannels);
}
