#pragma once

// GfxDevice: the one interface through which the engine talks to the graphics hardware. The
// operations are listed once in GfxDeviceOperations.def; this header declares them as virtual
// members and holds the state that every device shares.

#include "GfxDevice/BuiltinShaderParams.h"
#include "GfxDevice/GfxDeviceMath.h"
#include "GfxDevice/GfxDeviceObjects.h"
#include "GfxDevice/GfxDeviceStats.h"
#include "GfxDevice/GfxJobs.h"
#include "Foundation/Callbacks/CallbackArray.h"

#include <map>

class GeometryJobTable;
class GfxDeviceImmediateState;
struct GfxDynamicBatchState;

// Operation ids in slot order (the destructor is slot 0 and has no id).
enum GfxDeviceOperation
{
#define GFX_OP(kind, result, name, params, args) kGfxOp_##name,
#include "GfxDevice/GfxDeviceOperations.def"
    kGfxOpCount,
    // The threadable extension follows the interface's operations.
    kGfxOpLastOfInterface = kGfxOpCount - 1,
#define GFX_OP(kind, result, name, params, args)
#define GFX_THREADABLE_OP(kind, result, name, params, args) kGfxOp_##name,
#include "GfxDevice/GfxDeviceOperations.def"
    kGfxOpCountWithThreadable
};
static_assert(kGfxOpCount + 1 == 220, "GfxDevice has 220 operations, the destructor included");

const char* GetGfxDeviceOperationName(GfxDeviceOperation op);

// The result of an operation that does nothing: false, 0, null or a zeroed value.
template <class T>
inline T GfxDefaultResult()
{
    return T();
}

// Stereo matrix kinds kept per eye.
enum StereoMatrixKind
{
    kStereoMatrixProj = 0,
    kStereoMatrixView = 1,
    kStereoMatrixViewProj = 3,
    kStereoMatrixWorldToCamera = 4,
    kStereoMatrixCameraToWorld = 5,
    kStereoMatrixNonJitteredProj = 16,
    kStereoMatrixInvProj = 17
};

enum TransformDirtyFlags
{
    kWorldDirty = 1 << 0,
    kViewDirty = 1 << 1,
    kProjectionDirty = 1 << 2
};

// Transform-type bits: a non-uniform scale (normals need the inverse transpose), an odd number of
// negative scale axes (the winding flips).
enum { kTransformTypeNonUniformScale = 1 << 1, kTransformTypeOddNegativeScale = 1 << 2 };

struct GfxShaderStageRecord
{
    int32_t programId = -1;
    GpuProgram* program = nullptr;
    bool flag = false;
};

class GfxDevice;

// What the device's asynchronous upload operations run: the texture subsystem's upload manager,
// installed when it is created. Without it both operations do nothing.
struct GfxAsyncUploadHandler
{
    void (*update)(GfxDevice& device, int timeSliceMs, int bufferSizeMB);
    bool (*isFenceDone)(const AsyncFence& fence);
    void (*waitForCurrentRead)();
};
void SetGfxAsyncUploadHandler(const GfxAsyncUploadHandler* handler);

// The bytes of an upload handed over in order, part by part (the threaded device's ring chunk by
// chunk): each part is valid until the next call; null (length 0) after the last.
class GfxUploadParts
{
public:
    explicit GfxUploadParts(uint32_t size) : m_Size(size) {}
    virtual const uint8_t* NextPart(uint32_t& length) = 0;
    uint32_t GetSize() const { return m_Size; }

protected:
    ~GfxUploadParts() = default;

private:
    uint32_t m_Size;
};

class GfxDevice
{
public:
    GfxDevice();
    virtual ~GfxDevice();

    // UploadTexture2D with its bytes in parts (dataSize is parts.GetSize()). A device that can take
    // them as they come overrides it; this one puts them together and calls UploadTexture2D.
    virtual void UploadTexture2DInParts(TextureID texture, TextureDimension dim, GfxUploadParts& parts, int width, int height,
                                        TextureFormat format, int mipCount, uint32_t uploadFlags, TextureUsageMode usage,
                                        TextureColorSpace colorSpace);

#define GFX_OP_REQUIRED(result, name, params, args) virtual result name params = 0;
#define GFX_OP_DEFAULT(result, name, params, args) virtual result name params { return GfxDefaultResult<result>(); }
#define GFX_OP_BASE(result, name, params, args) virtual result name params;
#define GFX_OP(kind, result, name, params, args) GFX_OP_##kind(result, name, params, args)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "GfxDevice/GfxDeviceOperations.def"
#pragma GCC diagnostic pop
#undef GFX_OP_REQUIRED
#undef GFX_OP_DEFAULT
#undef GFX_OP_BASE

    // Non-virtual members shared by every device.
    GfxDeviceRenderer GetRenderer() const { return m_Renderer; }
    int GetMaxBufferedFrames() const { return m_MaxBufferedFrames; }
    bool IsInsideFrame() const { return m_InsideFrame; }
    void SetInsideFrame(bool inside) { m_InsideFrame = inside; }
    bool IsThreadable() const { return m_IsThreadable; }
    bool GetInvertProjectionMatrix() const { return m_InvertProjectionMatrix; }
    bool GetUserBackfaceMode() const { return m_UserBackfaceMode; }
    int GetForceCullMode() const { return m_ForceCullMode; }
    SinglePassStereo GetSinglePassStereo() const { return m_SinglePassStereo; }
    int GetGlobalStencilRefBits() const { return m_GlobalStencilRefBits; }
    // The stencil reference the last shader pass recorded while the pass context's stencil flag was
    // clear (the pass then sets no stencil state of its own).
    int GetShaderStencilRef() const { return m_ShaderStencilRef; }
    float GetGlobalDepthBias() const { return m_GlobalDepthBias; }
    float GetGlobalSlopeDepthBias() const { return m_GlobalSlopeDepthBias; }
    DepthBufferFormat GetBackBufferDepthFormat() const { return m_BackBufferDepthFormat; }
    int GetStereoEyeIndex() const { return m_StereoEyeIndex; }
    uint32_t GetTransformDirtyFlags() const { return m_TransformDirtyFlags; }

    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_BuiltinParamValues; }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_BuiltinParamValues; }
    GfxFrameStats& GetFrameStats() { return m_Stats; }
    const GfxFrameStats& GetSavedFrameStats() const { return m_SavedStats; }

    void SetStereoEyeIndex(int eye);

    DynamicVBO& GetDynamicVBO();
    void DestroyDynamicVBO();
    bool HasDynamicVBO() const { return m_DynamicVBO != nullptr; }

    // A stream of 8-byte default vertex elements for at least vertexCount vertices (type 0 or 1).
    VertexStreamSource GetDefaultVertexBuffer(int type, int vertexCount);

    void LinkBufferToList(GfxBuffer* buffer);
    // Calls each listed buffer's release-data operation: every buffer, or only those whose usage
    // is 1 or 2.
    void ReleaseBufferData(bool dynamicOnly);
    // Run at the start of ReleaseBufferData, before any buffer lets its data go (the render
    // manager drops the intermediate renderers that point at them).
    static CallbackArray& GetReleaseBuffersCallbacks();
    void ReleaseSharedResources();

    void SetRenderTargetsFromSurfaces(int count, RenderSurfaceBase* const* colorSurfaces, RenderSurfaceBase* depthSurface,
                                      int mipLevel, CubemapFace face, int slice, uint32_t flags);
    // The present blit of PresentFrameToDisplays: the back buffer bound and cleared, and one quad
    // over it drawn with the blit pass already applied (its channel assignment).
    void BlitFrameToBackBuffer(const ChannelAssigns& blitChannels);
    RenderSurfaceBase* CloneRenderSurface(const RenderSurfaceBase* source);
    RenderSurfaceBase* CloneRenderSurfaceWithTexture(TextureID texture, const RenderSurfaceBase* source);

    // Job groups that SyncAsyncJobs waits for.
    void AddAsyncJobGroup(GfxJobDependency group);

    // Geometry jobs: fences come from this device's allocator; the table maps them to jobs.
    GeometryJobTable& GetGeometryJobTable();
    uint32_t AllocateGeometryJobFence();
    // Immediate-mode state, made on first use.
    GfxDeviceImmediateState& GetImmediateState();
    void DestroyImmediateState(bool deleteBuffers);
    // Dynamic batching state, made on first use.
    GfxDynamicBatchState& GetDynamicBatchState();

protected:
    // Resets the render-state values and flags that construction and state invalidation share.
    void CommonReset();
    void FinishGeometryJobEntry(uint32_t index);

    GeometryJobTable* m_GeometryJobs;
    GfxDeviceImmediateState* m_ImmediateState;
    GfxDynamicBatchState* m_DynamicBatch;

    BuiltinShaderParamValues m_BuiltinParamValues;
    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_ProjectionMatrix;  // as set by the caller
    Matrix4x4f m_WorldViewMatrix;
    uint32_t m_TransformDirtyFlags;

    GfxFrameStats m_Stats;
    GfxFrameStats m_SavedStats;

    bool m_InsideFrame;
    bool m_IsRecordingDisplayList;
    bool m_IsThreadable;
    CubemapFace m_ActiveCubemapFace;
    int32_t m_ActiveDepthSlice;
    int32_t m_StereoEyeIndex;
    SinglePassStereo m_SinglePassStereo;

    VertexStreamSource m_DefaultVertexStreams[2];
    uint64_t m_DefaultVertexStreamSizes[2];

    GfxShaderStageRecord* m_StagePointers[kShaderTypeCount];
    GfxShaderStageRecord m_StageRecords[kShaderTypeCount];

    float m_GlobalDepthBias;
    float m_GlobalSlopeDepthBias;
    int32_t m_GlobalStencilRefBits;
    int32_t m_ShaderStencilRef;
    bool m_InvertProjectionMatrix;
    bool m_UserBackfaceMode;
    int32_t m_ForceCullMode;
    GfxDeviceRenderer m_Renderer;
    int32_t m_MaxBufferedFrames;
    DepthBufferFormat m_BackBufferDepthFormat;
    RenderSurfaceBase* m_BackBufferColor;
    RenderSurfaceBase* m_BackBufferDepth;

    GfxJobGroupList m_AsyncJobGroups;
    DynamicVBO* m_DynamicVBO;
    GfxBufferListNode* m_BufferListHeads[2];
    std::map<uint32_t, ThreadSharedObject*> m_OrderedObjects;

    // Per eye (0, 1; the mono eye 2 uses eye 0): kinds 0, 1, 3, 4, 5, 16, 17.
    Matrix4x4f m_StereoMatrices[2][7];
};

// A device that can run on the graphics worker thread: the interface plus the threadable
// extension of the operation list.
class GfxThreadableDevice : public GfxDevice
{
public:
    GfxThreadableDevice() { m_IsThreadable = true; }

#define GFX_OP(kind, result, name, params, args)
#define GFX_THREADABLE_OP(kind, result, name, params, args) virtual result name params = 0;
#include "GfxDevice/GfxDeviceOperations.def"
};

// Adds the device's default vertex streams after the streamCount given (at most maxStreams) for
// the requested channels that the data lacks and the device always supplies: at most two, NORMAL
// and TANGENT sharing one (type 1), the other channels the other (type 0), in first-needed order.
void AddDefaultVertexStreams(GfxDevice& device, VertexStreamSource* streams, int& streamCount, int maxStreams,
                             uint32_t vertexCount, uint32_t requested, uint32_t available, uint32_t alwaysSupplied);
enum { kMaxVertexStreamSources = 4 };

// The graphics-capability side of the base: free functions beside the class.
int FitAntiAliasingToVideoMemory(int width, int height, int bytesA, int bytesB, int bytesC, int samples);
void FlipRectVertically(RectInt& rect, int height);
