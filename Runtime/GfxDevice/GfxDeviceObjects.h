#pragma once

// Objects that devices create, own or receive: reference-counted shared data, GPU buffers, the
// dynamic vertex buffer (DynamicVBO.h) and deferred command objects. Types of later subsystems that
// pass through the interface are only declared here; the CPU image that read-backs fill is the
// texture subsystem's, given to the device layer.

#include "GfxDevice/DynamicVBO.h"
#include "GfxDevice/GfxDeviceTypes.h"
#include "GfxDevice/Formats/Image.h"  // the CPU image that read-backs write into

#include <atomic>

class GfxDevice;
class GpuProgram;
class GpuProgramParameters;
struct GpuProgramVariant;
struct CreateGpuProgramOutput;
class ShaderPropertySheet;
class VertexDeclaration;
struct VertexBufferData;
struct GeometryJobInstruction;
class GfxDisplayList;
struct ComputeShaderKernel;
struct ComputeShaderConstantBuffers;
struct ComputeShaderParameters;
struct ComputeShaderParameter;

typedef void (*GeometryJobFunc)(const GeometryJobInstruction& instruction);

// A skinned renderer's GPU skinning record: the device derives its bone storage from it.
class GPUSkinningInfo
{
public:
    virtual ~GPUSkinningInfo() {}
    // The bone count the record holds room for.
    virtual int GetBoneCount() const = 0;
};

// Base of data shared between threads by reference count (shared mesh and texture data, renderer
// scenes, deferred commands). The count starts at 1; the releasing code deletes it at 0.
class ThreadSharedObject
{
public:
    ThreadSharedObject() : m_RefCount(1) {}
    virtual ~ThreadSharedObject() {}

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; true when it was the last one.
    bool DropRef() { return m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> m_RefCount;
};

// Intrusive link of a GPU buffer in one of the device's two buffer lists.
struct GfxBuffer;
struct GfxBufferListNode
{
    GfxBuffer* owner = nullptr;  // null for a list's sentinel
    GfxBufferListNode* next = nullptr;
    GfxBufferListNode** prevNext = nullptr;

    bool IsInList() const { return prevNext != nullptr; }
    void RemoveFromList()
    {
        if (!IsInList())
            return;
        *prevNext = next;
        if (next)
            next->prevNext = prevNext;
        next = nullptr;
        prevNext = nullptr;
    }
};

enum GfxBufferKind
{
    kGfxBufferVertex = 0,
    kGfxBufferIndex = 1
};

// A device vertex or index buffer.
struct GfxBuffer
{
    explicit GfxBuffer(GfxBufferKind kind_) : kind(kind_) { listNode.owner = this; }
    virtual ~GfxBuffer() {}
    // True when the API lost the buffer's storage and the owner must upload it again.
    virtual bool IsDataLost() const = 0;
    // Releases the API storage (device loss or reset); the object stays.
    virtual void ReleaseData() = 0;

    GfxBufferListNode listNode;
    int32_t listIndex = 0;
    int32_t kind;
    int32_t usage = 0;
    uint64_t size = 0;
};

// A deferred command object that records graphics work (run by ExecuteAsync).
class GfxAsyncCommand : public ThreadSharedObject
{
public:
    GfxDevice* device = nullptr;
};
typedef void (*GfxAsyncCommandFunc)(GfxAsyncCommand* command, ThreadSharedObject* userData);

