#pragma once
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobFence.h"
#include "Math/Color.h"
#include "Math/Geometry/AABB.h"
#include "Math/Matrix4x4.h"
#include "Meshes/Mesh.h"

#include <cstdint>

struct CanvasRenderData;

// The most sub-meshes of one renderer that reach its instruction.
constexpr int kMaxCanvasSubMeshes = 8;

// Render-data flags: the batches are stale (rerun the batching jobs) / the instruction array is
// stale (walk the hierarchy again).
constexpr uint16_t kCanvasRebatch = 2;
constexpr uint16_t kCanvasRebuild = 4;

// What one renderer pass of a canvas draws, as the batching jobs read it.
struct alignas(16) CanvasInstruction
{
    int32_t materials[kMaxCanvasSubMeshes];
    SubMesh subMeshes[kMaxCanvasSubMeshes];
    int32_t subMeshCount;
    uint32_t textureId;
    uint32_t alphaTextureId;
    float texelSize[4];
    SharedMeshData* meshData;  // one reference held while non-null
    int32_t instructionIndex;
    Matrix4x4f matrix;  // renderer local space to canvas space
    MinMaxAABB localBounds;
    MinMaxAABB canvasBounds;
    // (min x, min y, -max x, -max y) and (max x, max y, -min x, -min y) of canvasBounds: one
    // four-lane "less than" decides rectangle overlap.
    float rectMin[4];
    float rectMax[4];
    ColorRGBAf color;
    float groupAlpha;
    float clipRect[4];  // x, y, width, height
    bool alphaOnlyTexture;
    bool clipEnabled;
    bool isNestedCanvas;
    bool flat;
    bool cull;

    CanvasInstruction();
    // Sets rectMin, rectMax and flat from canvasBounds.
    void UpdateRectsFromCanvasBounds();
};

// A renderer's place in its canvas's instruction array.
struct InstructionHandle
{
    CanvasRenderData* data = nullptr;
    int32_t instructionIndex = -1;
    int32_t slot = -1;
    int32_t absoluteDepth = -1;

    bool IsRegistered() const { return data != nullptr; }
    void Reset()
    {
        data = nullptr;
        instructionIndex = -1;
        slot = -1;
        absoluteDepth = -1;
    }
};

// The flat instruction array of one canvas in hierarchy order, with the handles that own its entries.
struct CanvasRenderData
{
    Matrix4x4f worldToCanvas = Matrix4x4f(Matrix4x4f::kIdentity);
    dynamic_array<InstructionHandle*> handleSlots = dynamic_array<InstructionHandle*>(kMemRenderer);
    dynamic_array<CanvasInstruction> instructions = dynamic_array<CanvasInstruction>(kMemRenderer);
    int32_t vertexTotal = 0;
    int32_t indexTotal = 0;
    uint16_t flags = 0;

    CanvasRenderData() = default;
    CanvasRenderData(const CanvasRenderData&) = delete;
    CanvasRenderData& operator=(const CanvasRenderData&) = delete;
    ~CanvasRenderData();

    static void AddInstruction(InstructionHandle& handle, CanvasRenderData& data);
    static void ReleaseInstruction(InstructionHandle& handle, CanvasRenderData& data);
    // Waits for the fence (when given), resets every handle still owned here and drops every
    // mesh-data reference; the counts become 0 and the memory stays.
    void Clear(JobFence* fence);
    // As Clear, then frees both arrays.
    void Destroy(JobFence* fence);

    CanvasInstruction& GetInstruction(const InstructionHandle& handle) { return instructions[handle.instructionIndex]; }

private:
    void ResetHandlesAndMeshData(JobFence* fence);
};

// Takes one reference on shared mesh data (null is ignored) / drops one (null is ignored).
void RetainCanvasMeshData(SharedMeshData* data);
void ReleaseCanvasMeshData(SharedMeshData*& data);
