#pragma once

// Mesh combining: the vertices, triangles and skin data of several meshes, each placed by its own
// matrix, written into one target mesh. Scripts combine through CombineMeshes; static batching
// uses the two halves (CombineMeshVertices, CombineMeshIndices) separately. Blend shapes of the
// sources are not carried over.

#include "Math/Matrix4x4.h"
#include "Math/Vector4.h"

#include <cstdint>

#include <vector>

class Mesh;

struct CombineInstance
{
    Mesh* mesh = nullptr;
    // A second mesh with the same vertex count whose channels, where it has them, replace the
    // mesh's (static batching's additional vertex streams).
    Mesh* streamMesh = nullptr;
    int subMeshIndex = 0;
    Matrix4x4f transform = Matrix4x4f(Matrix4x4f::kIdentity);
    Vector4f lightmapScaleOffset = Vector4f(1, 1, 0, 0);          // applied to UV 1
    Vector4f realtimeLightmapScaleOffset = Vector4f(1, 1, 0, 0);  // applied to UV 2
    int vertexOffset = 0;  // first target vertex, when the caller asks for explicit offsets
};
typedef std::vector<CombineInstance> CombineInstances;

// The most vertices a combined mesh may have (its indices are 16-bit).
enum { kMaxCombinedVertexCount = 65535 };

// An instance takes part when its mesh has vertex data, its sub-mesh exists and its stream mesh
// (if any) has the mesh's vertex count.
bool IsCombineInstanceValid(const CombineInstance& instance);

// The script entry: checks the target and every input (with the texts the scripts see), then
// builds the vertices and the sub-meshes, recalculates the bounds and updates the vertex format.
// A result above kMaxCombinedVertexCount vertices is refused with one error and the target is
// left unchanged.
void CombineMeshes(const CombineInstances& instances, Mesh& target, bool mergeSubMeshes, bool useMatrices);

// The target's vertex data, name and skin data from the valid instances. False (one error, the
// target unchanged) when they hold more than kMaxCombinedVertexCount vertices.
bool CombineMeshVertices(const CombineInstances& instances, const char* name, Mesh& target, bool useMatrices);
// The target's sub-meshes: one with every instance's triangles (merge), or one per instance.
void CombineMeshIndices(const CombineInstances& instances, Mesh& target, bool mergeSubMeshes, bool useVertexOffsets);
// Appends one instance's triangles, offset to its vertices (its vertexOffset, or the running offset,
// which then grows by its vertex count) and reversed when its transform mirrors. Returns the count.
uint32_t CombineInstanceIndices(const CombineInstance& instance, bool useVertexOffsets, uint32_t& runningOffset,
                                std::vector<uint16_t>& out);
// Bone weights (indices moved by the bind poses before), bind poses and bone name hashes.
void CombineSkinData(const CombineInstances& instances, Mesh& target);
