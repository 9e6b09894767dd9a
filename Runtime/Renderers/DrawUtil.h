#pragma once
// Immediate draws on the current device with the shader pass the caller has set up: procedural
// draws, draws of a mesh or its sub-meshes (optionally placed by a matrix), and the draw of a mesh
// render node's payload. The channel mask of the pass's ChannelAssigns (the channels its shader
// reads) selects the vertex streams and the declaration.

#include "GfxDevice/GfxDeviceTypes.h"
#include "Math/Matrix4x4.h"
#include "Math/Quaternion.h"
#include "Math/Vector3.h"

class Mesh;
struct VertexFormatRequest;
class RenderNodeQueue;
struct DeprecatedSourceData;
class ShaderPropertySheet;
struct RenderMultipleData;
struct MeshBuffers;
struct MeshRenderingData;

namespace DrawUtil
{
void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount);
void DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t argumentsOffset);
// The mesh's buffers for the pass's channels, then one sub-mesh when there is an index buffer.
void DrawMeshRaw(const ChannelAssigns& channels, Mesh& mesh, int subMesh, int unused, Mesh* additional);
// One sub-mesh (clamped to the last; -1 also means the last) from prepared buffers; a mesh without
// sub-meshes or an empty range draws nothing.
void DrawMeshBuffersRaw(const MeshBuffers& buffers, Mesh& mesh, const ChannelAssigns& channels, int subMesh, int unused);
// The draw of a mesh node: its payload's buffers and range (no extra stream); the node's own
// shader properties, when it has them, go to the device first.
void DrawMeshRawFromPayload(const MeshRenderingData& payload, const ShaderPropertySheet* customProperties,
                            const ChannelAssigns& channels, int subMesh);
// The release of a mesh node's payload.
void CleanupMeshPayload(MeshRenderingData& payload);
// The callbacks of mesh render nodes (the payload is the node's draw data): draw one node, draw
// a batch of nodes that share a pass (each placed by its own world matrix), release the payload.
void DrawMeshRawFromNodeQueue(const RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns* channels, int subMesh);
void DrawMeshMultipleFromNodeQueue(const RenderNodeQueue& queue, const RenderMultipleData& data, const ChannelAssigns* channels);
void CleanupDrawMeshRawFromNodeQueue(RenderNodeQueue& queue, uint32_t nodeIndex);
// Makes the flattened node `nodeIndex` a mesh node of `mesh`: its payload (from `source`), mesh id
// and the callbacks above; the batch flags are the caller's. False, the node released, when the
// payload's memory is not there.
bool SetMeshNodePayload(RenderNodeQueue& queue, uint32_t nodeIndex, DeprecatedSourceData& source, Mesh& mesh);
// Line and trail nodes: their strip's range of the dynamic vertex buffer's chunk, drawn with the
// identity world matrix (the vertices are in world space). The single form skips strips of fewer
// than 3 vertices; the multiple form draws every node's range in one call.
void DrawLineOrTrailFromNodeQueue(const RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns* channels, int subMesh);
void DrawLineOrTrailMultipleFromNodeQueue(const RenderNodeQueue& queue, const RenderMultipleData& data, const ChannelAssigns* channels);
// A text mesh: on the legacy GL device (type 0) and the Direct3D 12 device (type 18) its CPU-side
// vertices and indices go through the dynamic vertex buffer with the format's declaration; on every
// other device it is DrawMeshRaw of sub-mesh 0.
void DrawTextMeshRaw(const ChannelAssigns& channels, Mesh& mesh, const VertexFormatRequest& format);
// Placed by the rotation and position (unit scale, transform type 0) or by a matrix (type 1);
// sub-mesh -1 draws every sub-mesh. The device's world matrix is restored afterwards.
void DrawMesh(const ChannelAssigns& channels, Mesh& mesh, const Vector3f& position, const Quaternionf& rotation, int subMesh);
void DrawMesh(const ChannelAssigns& channels, Mesh& mesh, const Matrix4x4f& matrix, int subMesh);
// Command buffers draw their recorded meshes and procedural geometry through these draws.
void ConnectToCommandBuffers();
void DisconnectFromCommandBuffers();
}  // namespace DrawUtil
