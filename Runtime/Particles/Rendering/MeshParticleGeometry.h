#pragma once
// Mesh particles: one copy of a mesh per particle. On the main thread the batch plan decides the
// vertex layout, the meshes used (at most four) and where the draw batches split so that 16-bit
// indices address them; the writers then put every particle's transformed vertices and rebased
// triangle indices into the device's buffers.

#include "GfxDevice/GfxDeviceTypes.h"
#include "Math/Vector3.h"
#include "Particles/Rendering/ParticleRenderData.h"

#include <cstdint>

class MeshVertexFormat;
class ParticleBuffer;
class SharedMeshData;
struct VertexDeclaration;

enum
{
    kMaxMeshParticleMeshes = 4,
    kMaxMeshParticleBatches = 8,
    // The vertices 16-bit indices address in one batch.
    kMaxMeshParticleBatchVertices = 65534
};

struct MeshParticleEntry
{
    uint8_t uvDimensions[4] = {0, 0, 0, 0};
    int32_t indexCount = 0;
    const uint16_t* indices = nullptr;
    // A counted reference, taken by the plan and released with it.
    SharedMeshData* meshData = nullptr;
    uint32_t vertexCount = 0;
};

struct MeshParticleBatchInfo
{
    uint16_t meshCount = 0;
    uint16_t stride = 0;
    uint16_t uvChannelCount = 0;
    uint16_t batchCount = 0;
    int32_t normalTangentMask = 0;
    uint32_t channelMask = 0;
    // The shared format of the batch layout and its declaration for the layout's own channels
    // (main thread, at preparation; the draw asks the format for the shader's channels).
    MeshVertexFormat* vertexFormat = nullptr;
    VertexDeclaration* vertexDeclaration = nullptr;
    // Floats of each UV channel in the layout: max(2, the largest dimension among the meshes).
    uint8_t uvLayoutDimensions[4] = {0, 0, 0, 0};
    // Sorted particles with several meshes: each particle takes the largest mesh's vertex and
    // index counts (the rest of its indices degenerate), so that the batches planned before the
    // job's sort still hold in the sorted order. 0 when particles take their own mesh's counts.
    uint32_t slotVertices = 0;
    uint32_t slotIndices = 0;
    uint32_t batchVertexEnd[kMaxMeshParticleBatches] = {};
    uint32_t batchIndexEnd[kMaxMeshParticleBatches] = {};
    MeshParticleEntry meshes[kMaxMeshParticleMeshes];
};

// The meshes' entries (in order, up to the first without vertex data or without float positions),
// their references, the layout (channel mask, stride, UV dimensions, normals and tangents from the
// first mesh). `indices[k]` is mesh k's triangle list (the mesh's own buffer, or a list converted
// from its strips).
void InitMeshParticleLayout(MeshParticleBatchInfo& info, SharedMeshData* const meshData[], const uint16_t* const indices[],
                            const int32_t indexCounts[], int count);
// The batch layout's channels in stream 0 (for the vertex format manager).
VertexChannelsLayout MeshParticleChannelsLayout(const MeshParticleBatchInfo& info);
// The draw batches over the particles in buffer order; logs the warning when eight batches do not
// hold them all. `padded`: every particle takes the largest mesh's counts (see slotVertices).
void PlanMeshParticleBatches(MeshParticleBatchInfo& info, const ParticleBuffer& particles, bool padded = false);
// Drops the plan's mesh references.
void ReleaseMeshParticleBatchInfo(MeshParticleBatchInfo& info);
// A particle's mesh among `meshCount` by its random value (−1 when none matches).
int ChooseParticleMesh(uint32_t randomSeed, int meshCount);
// Every triangle index of the mesh's sub-meshes as one list: lists copied, strips converted;
// false when a sub-mesh has another topology.
bool BuildMeshParticleTriangles(const SharedMeshData& mesh, dynamic_array<uint16_t>& out);

// Writes the particles' vertices and indices (all with mesh 0, or each its own mesh). `pivot` is
// the renderer's pivot reordered as (x, −z, y).
void WriteSingleMeshParticles(const MeshParticleBatchInfo& info, const ParticleRenderParams& params, const ParticleBuffer& particles,
                              const ParticleRenderArrays& arrays, const Vector3f& pivot, void* vertices, uint16_t* indices,
                              bool simulateInLocalSpace);
void WriteRandomMeshParticles(const MeshParticleBatchInfo& info, const ParticleRenderParams& params, const ParticleBuffer& particles,
                              const ParticleRenderArrays& arrays, const Vector3f& pivot, void* vertices, uint16_t* indices,
                              bool simulateInLocalSpace);
