/*
 * Keeps a canvas's instruction array, the handles that point into it and the mesh-data references
 * it holds. AddInstruction links a handle to a new entry, ReleaseInstruction unlinks it, and Clear
 * and Destroy unlink the remaining handles before emptying the arrays. CanvasInstruction has no
 * destructor that drops its mesh reference, so each path must release it explicitly.
 */
#include "UI/CanvasRenderData.h"

#include <cmath>

CanvasInstruction::CanvasInstruction()
    : subMeshCount(0)
    , textureId(0)
    , alphaTextureId(0)
    , texelSize{0.0f, 0.0f, 0.0f, 0.0f}
    , meshData(nullptr)
    , instructionIndex(0)
    , matrix(Matrix4x4f::kIdentity)
    , rectMin{0.0f, 0.0f, 0.0f, 0.0f}
    , rectMax{0.0f, 0.0f, 0.0f, 0.0f}
    , color(1.0f, 1.0f, 1.0f, 1.0f)
    , groupAlpha(1.0f)
    , clipRect{0.0f, 0.0f, 0.0f, 0.0f}
    , alphaOnlyTexture(false)
    , clipEnabled(false)
    , isNestedCanvas(false)
    , flat(true)
    , cull(false)
{
    for (int i = 0; i < kMaxCanvasSubMeshes; ++i)
        materials[i] = 0;
}

void CanvasInstruction::UpdateRectsFromCanvasBounds()
{
    const Vector3f& lo = canvasBounds.m_Min;
    const Vector3f& hi = canvasBounds.m_Max;
    // The maxima are stored negated so that one comparison direction serves both sides. A box from
    // (1,2) to (3,5) gives rectMin (1,2,-3,-5) and rectMax (3,5,-1,-2). Two boxes overlap when
    // one's rectMin is below the other's rectMax in all four lanes.
    rectMin[0] = lo.x;
    rectMin[1] = lo.y;
    rectMin[2] = -hi.x;
    rectMin[3] = -hi.y;
    rectMax[0] = hi.x;
    rectMax[1] = hi.y;
    rectMax[2] = -lo.x;
    rectMax[3] = -lo.y;
    flat = std::fabs(lo.z) <= 0.001f && std::fabs(hi.z) <= 0.001f;
}

void RetainCanvasMeshData(SharedMeshData* data)
{
    if (data != nullptr)
        data->AddRef();
}

void ReleaseCanvasMeshData(SharedMeshData*& data)
{
    if (data != nullptr)
        data->Release();
    // The caller's pointer is nulled, so releasing the same field again does nothing.
    data = nullptr;
}

CanvasRenderData::~CanvasRenderData()
{
    // No fence is passed, so jobs that use the arrays must have finished before destruction.
    Destroy(nullptr);
}

void CanvasRenderData::AddInstruction(InstructionHandle& handle, CanvasRenderData& data)
{
    // Slot and index are read before the appends, so they name the new last entries. The handle's
    // address is stored, so it must stay put until it is released or reset.
    handle.slot = int32_t(data.handleSlots.size());
    handle.instructionIndex = int32_t(data.instructions.size());
    handle.data = &data;
    data.instructions.emplace_back();
    data.handleSlots.push_back(&handle);
    data.flags |= kCanvasRebatch | kCanvasRebuild;
}

void CanvasRenderData::ReleaseInstruction(InstructionHandle& handle, CanvasRenderData& data)
{
    // A handle registered elsewhere (or nowhere) is left to its own render data.
    if (handle.data == &data)
    {
        // The entry stays in the array, which keeps the indices in other handles valid until the
        // rebuild. The handle is reset last because its index and slot are still needed here.
        if (handle.instructionIndex >= 0 && size_t(handle.instructionIndex) < data.instructions.size())
            ReleaseCanvasMeshData(data.instructions[handle.instructionIndex].meshData);
        if (handle.slot >= 0 && size_t(handle.slot) < data.handleSlots.size())
            data.handleSlots[handle.slot] = nullptr;
        handle.Reset();
    }
    data.flags |= kCanvasRebatch | kCanvasRebuild;
}

void CanvasRenderData::ResetHandlesAndMeshData(JobFence* fence)
{
    if (fence != nullptr)
        SyncFence(*fence);
    for (InstructionHandle* handle : handleSlots)
    {
        // A handle registered with other render data since then can still be listed here, and its
        // newer link must survive.
        if (handle != nullptr && handle->data == this)
            handle->Reset();
    }
    for (CanvasInstruction& instruction : instructions)
        ReleaseCanvasMeshData(instruction.meshData);
}

void CanvasRenderData::Clear(JobFence* fence)
{
    ResetHandlesAndMeshData(fence);
    handleSlots.clear();
    instructions.clear();
    vertexTotal = 0;
    indexTotal = 0;
}

void CanvasRenderData::Destroy(JobFence* fence)
{
    ResetHandlesAndMeshData(fence);
    handleSlots.clear_dealloc();
    instructions.clear_dealloc();
    vertexTotal = 0;
    indexTotal = 0;
}
