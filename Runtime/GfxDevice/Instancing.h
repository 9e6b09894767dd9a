#pragma once

// Instanced drawing: runs of render nodes with the same mesh are drawn as one instanced draw. The
// per-instance values (world matrices, their inverses, per-renderer properties) are gathered into
// arrays of an instancing constant buffer; the shader finds its slot from "qorva_BaseInstanceID"
// plus the instance index.

#include "GfxDevice/GfxDeviceMath.h"
#include "GfxDevice/GfxDeviceObjects.h"

#include <vector>

class GfxDevice;
class GpuProgramParameters;
class ShaderPropertySheet;
class SharedShaderPropertySheet;

enum InstancingPropertyKind
{
    kInstancingOutside = 0,  // used by the pass outside the instancing buffers
    kInstancingFloat = 1,
    kInstancingVector = 2,
    kInstancingMatrix = 3
};

struct InstancingProperty
{
    int32_t nameId;
    int32_t kind;
};

struct InstancingInfo
{
    uint32_t maxInstances = 0;
    bool hasObjectToWorld = false;
    bool hasWorldToObject = false;
    std::vector<InstancingProperty> properties;  // sorted by id, unique
    uint32_t instancedCount = 0;
    uint32_t bytesPerInstance = 0;
};

// Whether a constant buffer of this name holds per-instance arrays ("QorvaDrawCallInfo" or a name
// starting with "QorvaInstancing").
bool IsInstancingConstantBufferName(const char* name);
void BuildInstancingInfo(InstancingInfo& info, const GpuProgramParameters* const parameters[kShaderTypeCount]);
bool IsPropertyBlockInstancingCompatible(const InstancingInfo& info, const ShaderPropertySheet* properties);

// What the instanced path needs of a render node.
struct InstancedNode
{
    Matrix4x4f worldMatrix;
    uint32_t transformType;
    uint32_t meshId;
    uint32_t subMesh;
    const ShaderPropertySheet* properties;  // per-renderer values, may be null
    uint32_t layoutHash;                    // of properties (0 without)
    uint32_t valuesSize;                    // bytes of the values (0 without)
};

struct InstancingFill
{
    uint32_t first;
    uint32_t count;
    uint32_t offset;
    uint32_t newBufferCount;  // 0: continues the current buffer
};

struct InstancingDraw
{
    uint32_t first;
    uint32_t instanceCount;
    uint32_t offset;
    bool geometryChanged;
    uint32_t bufferIndex;
};

void SplitInstancedRuns(const InstancedNode* nodes, uint32_t count, uint32_t maxInstances,
                        std::vector<InstancingFill>& fills, std::vector<InstancingDraw>& draws);

// Writes the instanced values of nodes [first, first + n) at offset into buffer (arrays of
// bufferCount elements); material gives the values of properties the nodes do not set.
void FillInstancingBuffer(const InstancingInfo& info, const InstancedNode* nodes, uint32_t first, uint32_t n, uint32_t offset,
                          uint32_t bufferCount, const ShaderPropertySheet* material, ShaderPropertySheet& buffer);

// Prepares the buffers of a node's mesh for a draw: index buffer, streams, declaration and range.
struct PreparedInstancedMesh
{
    GfxBuffer* indexBuffer = nullptr;
    VertexStreamSource streams[4] = {};
    int streamCount = 0;
    VertexDeclaration* declaration = nullptr;
    DrawBuffersRange range = {};
};
typedef bool (*PrepareInstancedMeshFunc)(const InstancedNode& node, PreparedInstancedMesh& out, void* userData);

// The instanced path of the batch renderer: fills the buffers and issues one draw per run.
void DrawInstanced(GfxDevice& device, const InstancingInfo& info, const InstancedNode* nodes, uint32_t count,
                   const ChannelAssigns& channels, const ShaderPropertySheet* material, PrepareInstancedMeshFunc prepare,
                   void* userData);
