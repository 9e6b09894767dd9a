/*
 * Implements the device behaviour shared by graphics APIs and keeps its state: transforms,
 * counters, back buffer surfaces, default vertex streams and the lists of buffers. Matrices are
 * stored as they are set, while some products are rebuilt by the setters and others on the first
 * read, so projection goes in before view and view before world. Work that touches the API is
 * passed to calls such as SetRenderTargets and UpdateBuffer, with arguments prepared here. Helpers
 * such as the dynamic vertex buffer and the geometry job table are made on first use, and the
 * destructor finishes pending jobs before it deletes them.
 */
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GeometryJobs.h"
#include "GfxDevice/GfxDeviceImmediate.h"
#include "GfxDevice/DynamicBatching.h"
#include "GfxDevice/GenericDynamicVBO.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GfxDevicePlatform.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/PluginDeviceEvents.h"
#include "GfxDevice/TextureIdMap.h"

#include <atomic>
#include <cstring>

namespace
{
// The operations list is included with both macros defined, so each entry leaves its name here in
// list order. GetGfxDeviceOperationName indexes this array by operation value, so the two orders
// must agree.
const char* const kOperationNames[kGfxOpCountWithThreadable] = {
#define GFX_OP(kind, result, name, params, args) #name,
#define GFX_THREADABLE_OP(kind, result, name, params, args) #name,
#include "GfxDevice/GfxDeviceOperations.def"
};

// Shared by all devices of the process and raised atomically, so ids made on different threads
// differ. The first id handed out is 1.
std::atomic<uint32_t> gTextureIdCounter{0};
std::atomic<uint32_t> gComputeBufferIdCounter{0};

// Storage slot of a stereo matrix kind, or -1 for kinds that are not kept.
int StereoMatrixSlot(int kind)
{
    switch (kind)
    {
        case kStereoMatrixProj: return 0;
        case kStereoMatrixView: return 1;
        case kStereoMatrixViewProj: return 2;
        case kStereoMatrixWorldToCamera: return 3;
        case kStereoMatrixCameraToWorld: return 4;
        case kStereoMatrixNonJitteredProj: return 5;
        case kStereoMatrixInvProj: return 6;
        default: return -1;
    }
}

int StereoEyeSlot(MonoOrStereoscopicEye eye)
{
    return eye == 1 ? 1 : 0;
}

// An empty list is a sentinel linked to itself. Insertion and walking then need no null checks,
// and a walk ends when it meets the sentinel again.
GfxBufferListNode* NewListSentinel()
{
    GfxBufferListNode* node = QORVA_NEW(GfxBufferListNode, kMemGfxDevice)();
    node->next = node;
    node->prevNext = &node->next;
    return node;
}

// The device that executes commands converts projections; without one this device does.
GfxDevice& RealOrThis(GfxDevice* self)
{
    GfxDevice* real = GetRealGfxDevice();
    return real ? *real : *self;
}

}  // namespace

const char* GetGfxDeviceOperationName(GfxDeviceOperation op)
{
    return op >= 0 && op < kGfxOpCountWithThreadable ? kOperationNames[op] : "";
}

void ScreenMemoryEstimator::SetScreenParameters(int width, int height, int bytesPerPixel1, int bytesPerPixel2,
                                                int bytesPerPixel3, int antiAliasing)
{
    m_Width = width;
    m_Height = height;
    if (bytesPerPixel1 >= 0)
        m_BytesPerPixel1 = bytesPerPixel1;
    if (bytesPerPixel2 >= 0)
        m_BytesPerPixel2 = bytesPerPixel2;
    if (bytesPerPixel3 >= 0)
        m_BytesPerPixel3 = bytesPerPixel3;
    if (antiAliasing >= 0)
        m_AntiAliasing = antiAliasing;
    const int64_t samples = m_AntiAliasing > 1 ? m_AntiAliasing : 1;
    // The second and third sizes are paid for once per sample, the first only once. For 1920 by
    // 1080 with 4 bytes each and 4 samples, that is (4 + 4) * 4 + 4 = 36 bytes a pixel, 74649600
    // in all. The 64-bit product leaves room for much larger screens.
    m_Estimate = int64_t(m_Width) * m_Height * ((int64_t(m_BytesPerPixel3) + m_BytesPerPixel2) * samples + m_BytesPerPixel1);
}

GfxDevice::GfxDevice()
    : m_GeometryJobs(nullptr)
    , m_ImmediateState(nullptr)
    , m_DynamicBatch(nullptr)
    , m_WorldMatrix(Matrix4x4f::identity)
    , m_ProjectionMatrix(Matrix4x4f::identity)
    , m_WorldViewMatrix(Matrix4x4f::identity)
    , m_TransformDirtyFlags(0)
    , m_DynamicVBO(nullptr)
{
    for (int eye = 0; eye < 2; ++eye)
        for (int kind = 0; kind < 7; ++kind)
            m_StereoMatrices[eye][kind] = Matrix4x4f::identity;
    m_BackBufferColor = nullptr;
    m_BackBufferDepth = nullptr;
    m_Renderer = kGfxRendererNull;
    m_MaxBufferedFrames = -1;
    CommonReset();
    m_BufferListHeads[0] = NewListSentinel();
    m_BufferListHeads[1] = NewListSentinel();
}

GfxDevice::~GfxDevice()
{
    // Pending jobs come first: finishing them reads the job table and can release a chunk of the
    // dynamic vertex buffer, so both must still exist.
    GfxDevice::EndGeometryJobFrame();
    DestroyDynamicVBO();
    if (m_GeometryJobs)
        QORVA_DELETE(m_GeometryJobs, kMemGfxDevice);
    DestroyImmediateState(false);
    if (m_DynamicBatch)
        QORVA_DELETE(m_DynamicBatch, kMemGfxDevice);
    QORVA_DELETE(m_BufferListHeads[0], kMemGfxDevice);
    QORVA_DELETE(m_BufferListHeads[1], kMemGfxDevice);
    for (auto& entry : m_OrderedObjects)
        if (entry.second && entry.second->DropRef())
            QORVA_DELETE(entry.second, kMemGfxDevice);
    m_OrderedObjects.clear();
}

// Puts counters, flags, biases and stream records back to their starting values. The default
// stream buffers are forgotten here, not deleted, so a device that already made them has to go
// through ReleaseSharedResources first.
void GfxDevice::CommonReset()
{
    m_Stats.ResetCounters();
    m_SavedStats.ResetCounters();
    m_InsideFrame = false;
    m_IsRecordingDisplayList = false;
    m_IsThreadable = false;
    m_ActiveCubemapFace = -1;
    m_ActiveDepthSlice = 0;
    m_StereoEyeIndex = 0;
    m_SinglePassStereo = 0;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    m_GlobalStencilRefBits = 0;
    m_ShaderStencilRef = 0;
    m_InvertProjectionMatrix = false;
    m_UserBackfaceMode = false;
    m_ForceCullMode = -1;
    m_BackBufferDepthFormat = 0;
    for (int i = 0; i < kShaderTypeCount; ++i)
    {
        m_StageRecords[i] = GfxShaderStageRecord();
        m_StagePointers[i] = &m_StageRecords[0];
    }
    for (int i = 0; i < 2; ++i)
    {
        m_DefaultVertexStreams[i] = VertexStreamSource{nullptr, 8};
        m_DefaultVertexStreamSizes[i] = 0;
    }
    m_BuiltinParamValues.GetVectorParam(kShaderVecProjectionParams)[0] = 1.0f;
}

// Lifetime, plug-in hooks and settings

void GfxDevice::InvalidateState()
{
    if (m_ImmediateState)
        m_ImmediateState->ResetCurrentVertex();
    m_UserBackfaceMode = false;
    m_ForceCullMode = -1;
}

namespace
{
std::atomic<const GfxAsyncUploadHandler*> gAsyncUploadHandler{nullptr};
GfxAsyncUploadHandler gAsyncUploadHandlerCopy;
}  // namespace

void SetGfxAsyncUploadHandler(const GfxAsyncUploadHandler* handler)
{
    if (handler == nullptr)
    {
        gAsyncUploadHandler.store(nullptr);
        return;
    }
    // The handler is copied before its address is published, so the caller's struct may go away
    // after the call, and a thread that sees the pointer sees a filled copy.
    gAsyncUploadHandlerCopy = *handler;
    gAsyncUploadHandler.store(&gAsyncUploadHandlerCopy);
}

// Runs one time slice of the asynchronous texture uploads on the thread that executes this
// device's commands.
void GfxDevice::AsyncResourceUpload(int timeSliceMs, int bufferSizeMB)
{
    if (const GfxAsyncUploadHandler* handler = gAsyncUploadHandler.load())
        handler->update(*this, timeSliceMs, bufferSizeMB);
}

// Uploads in 2 ms slices until the fence is done, waiting for the read in flight between slices.
void GfxDevice::SyncAsyncResourceUpload(int, AsyncFence fence, int bufferSizeMB)
{
    const GfxAsyncUploadHandler* handler = gAsyncUploadHandler.load();
    if (handler == nullptr)
        return;
    while (!handler->isFenceDone(fence))
    {
        handler->update(*this, 2, bufferSizeMB);
        // Tested again right after the slice, so a fence completed by this slice does not wait for
        // another read.
        if (handler->isFenceDone(fence))
            break;
        handler->waitForCurrentRead();
    }
}

void GfxDevice::BeforePluginRender()
{
    InvalidateState();
}

void GfxDevice::AfterPluginRender()
{
    InvalidateState();
}

void GfxDevice::SetActiveTier(int tier)
{
    GetGraphicsCapabilities().activeTier = tier;
}

void GfxDevice::SetMaxBufferedFrames(int frames)
{
    m_MaxBufferedFrames = frames;
}

void GfxDevice::SetInvertProjectionMatrix(bool invert)
{
    // The changes below are sign flips, which undo themselves when repeated, so a call with the
    // current value must do nothing.
    if (m_InvertProjectionMatrix == invert)
        return;
    m_InvertProjectionMatrix = invert;
    m_BuiltinParamValues.GetVectorParam(kShaderVecProjectionParams)[0] = invert ? -1.0f : 1.0f;
    float* proj = m_BuiltinParamValues.GetMatrixParam(kShaderMatProj);
    proj[5] = -proj[5];
    proj[13] = -proj[13];
    UpdateViewProjectionMatrix();
}

void GfxDevice::SetGlobalStencilRefBits(int bits)
{
    m_GlobalStencilRefBits = bits;
}

void GfxDevice::SetShaderStencilRef(int stencilRef)
{
    m_ShaderStencilRef = stencilRef;
}

// Transforms

static Matrix4x4f& BuiltinMatrix(BuiltinShaderParamValues& values, int index)
{
    return *reinterpret_cast<Matrix4x4f*>(values.GetMatrixParam(index));
}

void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType)
{
    SetWorldMatrix(matrix);
    SetOddNegativeScale((transformType & kTransformTypeOddNegativeScale) != 0);
}

// Only records the matrix and marks the world-view product stale. The multiplication waits for
// GetWorldViewMatrix, so several changes between two reads cost one product.
void GfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_WorldMatrix = matrix;
    m_TransformDirtyFlags |= kWorldDirty;
}

void GfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_TransformDirtyFlags |= kWorldDirty | kViewDirty;
    BuiltinMatrix(m_BuiltinParamValues, kShaderMatView) = matrix;
    Matrix4x4f::Invert_General3D(matrix, BuiltinMatrix(m_BuiltinParamValues, kShaderMatInvView));
    // Setting the view drops the current world matrix, so a world matrix has to be set after the
    // view, not before it.
    m_WorldMatrix = Matrix4x4f::identity;
    UpdateViewProjectionMatrix();
}

void GfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    Matrix4x4f& deviceProj = BuiltinMatrix(m_BuiltinParamValues, kShaderMatProj);
    deviceProj = matrix;
    // Two forms are kept: the caller's matrix, which GetProjectionMatrix returns, and the device
    // form in the built-in shader values. The combined view-projection is not rebuilt here but in
    // SetViewMatrix and SetInvertProjectionMatrix, so a new projection shows up in it once the
    // view is set.
    m_ProjectionMatrix = matrix;
    RealOrThis(this).CalculateDeviceProjectionMatrix(deviceProj, GetGraphicsCapabilities().usesOpenGLTextureCoords,
                                                       m_InvertProjectionMatrix);
    m_TransformDirtyFlags |= kProjectionDirty;
}

void GfxDevice::UpdateViewProjectionMatrix()
{
    MultiplyMatrices4x4(BuiltinMatrix(m_BuiltinParamValues, kShaderMatProj),
                        BuiltinMatrix(m_BuiltinParamValues, kShaderMatView),
                        BuiltinMatrix(m_BuiltinParamValues, kShaderMatViewProj));
}

void GfxDevice::SetStereoMatrix(MonoOrStereoscopicEye eye, int kind, const Matrix4x4f& matrix)
{
    const int slot = StereoMatrixSlot(kind);
    if (slot < 0 || kind == kStereoMatrixViewProj)
    {
        ErrorString("Trying to set an unsupported stereo matrix.");
        return;
    }
    Matrix4x4f* eyeMatrices = m_StereoMatrices[StereoEyeSlot(eye)];
    eyeMatrices[slot] = matrix;
    // The stored projection is converted in place, so GetStereoMatrix returns its device form. The
    // eye's view-projection is multiplied out when the view is set, which is why an eye's
    // projection has to go in first.
    if (kind == kStereoMatrixProj)
        RealOrThis(this).CalculateDeviceProjectionMatrix(eyeMatrices[0], GetGraphicsCapabilities().usesOpenGLTextureCoords,
                                                           m_InvertProjectionMatrix);
    else if (kind == kStereoMatrixView)
        MultiplyMatrices4x4(eyeMatrices[0], eyeMatrices[1], eyeMatrices[2]);
}

const Matrix4x4f& GfxDevice::GetStereoMatrix(MonoOrStereoscopicEye eye, int kind)
{
    const int slot = StereoMatrixSlot(kind);
    if (slot < 0)
    {
        ErrorString("Trying to get an unsupported stereo matrix.");
        return Matrix4x4f::identity;
    }
    return m_StereoMatrices[StereoEyeSlot(eye)][slot];
}

RectInt GfxDevice::GetStereoViewport(StereoscopicEye)
{
    return GetViewport();
}

const Matrix4x4f& GfxDevice::GetWorldViewMatrix()
{
    // World and view feed the same product, so either bit triggers it and both are cleared
    // together. The projection bit stays as it was.
    if (m_TransformDirtyFlags & (kWorldDirty | kViewDirty))
    {
        MultiplyMatrices4x4(BuiltinMatrix(m_BuiltinParamValues, kShaderMatView), m_WorldMatrix, m_WorldViewMatrix);
        m_TransformDirtyFlags &= ~uint32_t(kWorldDirty | kViewDirty);
    }
    return m_WorldViewMatrix;
}

const Matrix4x4f& GfxDevice::GetWorldMatrix()
{
    return m_WorldMatrix;
}

const Matrix4x4f& GfxDevice::GetViewMatrix()
{
    return BuiltinMatrix(m_BuiltinParamValues, kShaderMatView);
}

const Matrix4x4f& GfxDevice::GetProjectionMatrix()
{
    return m_ProjectionMatrix;
}

const Matrix4x4f& GfxDevice::GetDeviceProjectionMatrix()
{
    return BuiltinMatrix(m_BuiltinParamValues, kShaderMatProj);
}

void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool usesOpenGLConventions, bool invertY)
{
    // With OpenGL conventions the matrix is left as given and invertY has no effect. Otherwise
    // depth is remapped in clip space: a point with z = -2 and w = 2 gets -1 + 1 = 0, and one with
    // z = 2 and w = 2 gets 1 + 1 = 2, which is 1 after the divide by w.
    if (usesOpenGLConventions)
        return;
    if (invertY)
        for (int col = 0; col < 4; ++col)
            m.Get(1, col) = -m.Get(1, col);
    // Depth -1..1 becomes 0..1: the third row becomes half of itself plus half of the fourth.
    for (int col = 0; col < 4; ++col)
        m.Get(2, col) = m.Get(2, col) * 0.5f + m.Get(3, col) * 0.5f;
}

void GfxDevice::SetStereoEyeIndex(int eye)
{
    m_StereoEyeIndex = eye;
    m_BuiltinParamValues.GetVectorParam(kShaderVecStereoEyeIndex)[0] = eye != 0 ? 1.0f : 0.0f;
}

// Shader properties and programs

void GfxDevice::SetShaderPropertiesShared(const ShaderPropertySheet& properties)
{
    SetShaderPropertiesCopied(properties);
}

void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    if (program)
        QORVA_DELETE(program, kMemGfxDevice);
}

// Jobs, statistics and shared data

void GfxDevice::SyncAsyncJobs()
{
    m_AsyncJobGroups.WaitForAll();
}

void GfxDevice::AddAsyncJobGroup(GfxJobDependency group)
{
    m_AsyncJobGroups.Add(group);
}

void GfxDevice::AddSetPassCall()
{
    // Render jobs applying passes on several threads may count on one device.
    std::atomic_ref<int32_t>(m_Stats.stateChanges.setPassCalls).fetch_add(1, std::memory_order_relaxed);
}

void GfxDevice::ReleaseSharedMeshData(ThreadSharedObject* data)
{
    // DropRef tells whether this was the last reference; until then the data stays for its other
    // holders. The three release methods differ in the memory label, which has to match the one
    // the object was allocated with.
    if (data && data->DropRef())
        QORVA_DELETE(data, kMemVertexData);
}

void GfxDevice::ReleaseSharedTextureData(ThreadSharedObject* data)
{
    if (data && data->DropRef())
        QORVA_DELETE(data, kMemTexture);
}

void GfxDevice::ReleaseSharedRendererScene(ThreadSharedObject* scene)
{
    if (scene && scene->DropRef())
        QORVA_DELETE(scene, kMemTempJobAlloc);
}

// Render surfaces

RenderSurfaceHandle GfxDevice::CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                        int volumeDepth, TextureDimension dim, RenderTextureFormat format,
                                                        uint32_t createFlags)
{
    RenderSurfaceBase* rs = AllocRenderSurface(true);
    rs->textureID = texture;
    rs->width = width;
    rs->height = height;
    rs->samples = samples;
    rs->volumeDepth = volumeDepth;
    rs->flags = createFlags;
    rs->dim = dim;
    rs->backBuffer = false;
    // A failed creation still returns a surface, with the failure recorded in its flags. Callers
    // have to test kSurfaceCreateFailed rather than look for a null handle, and the surface must
    // still be destroyed to free its memory.
    if (!CreateColorRenderSurfacePlatform(rs, format))
        rs->flags |= kSurfaceCreateFailed;
    return RenderSurfaceHandle(rs);
}

RenderSurfaceHandle GfxDevice::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                        TextureDimension dim, DepthBufferFormat format, uint32_t createFlags)
{
    RenderSurfaceBase* rs = AllocRenderSurface(false);
    rs->textureID = texture;
    rs->width = width;
    rs->height = height;
    rs->samples = samples;
    rs->volumeDepth = 1;
    rs->flags = createFlags;
    rs->dim = dim;
    rs->backBuffer = false;
    if (!CreateDepthRenderSurfacePlatform(rs, format))
        rs->flags |= kSurfaceCreateFailed;
    return RenderSurfaceHandle(rs);
}

void GfxDevice::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    RenderSurfaceBase* rs = handle.object;
    // Back buffer surfaces are not destroyed through handles: the call returns with both the
    // surface and the handle unchanged.
    if (rs == nullptr || rs->backBuffer)
        return;
    // Jobs of the current device may still use this surface, so they are waited for before its
    // memory goes away. The current device can be a different object from this one.
    if (GfxDevice* current = GetGfxDevice())
        current->SyncAsyncJobs();
    DestroyRenderSurfacePlatform(rs);
    DeallocRenderSurface(rs);
    handle.Reset();
}

int GfxDevice::GetActiveRenderTargetWidth()
{
    RenderSurfaceHandle rs = GetActiveRenderColorSurface(0);
    return rs.object ? rs.object->width : 0;
}

int GfxDevice::GetActiveRenderTargetHeight()
{
    RenderSurfaceHandle rs = GetActiveRenderColorSurface(0);
    return rs.object ? rs.object->height : 0;
}

RenderSurfaceHandle GfxDevice::GetBackBufferColorSurface()
{
    return RenderSurfaceHandle(m_BackBufferColor);
}

RenderSurfaceHandle GfxDevice::GetBackBufferDepthSurface()
{
    return RenderSurfaceHandle(m_BackBufferDepth);
}

void GfxDevice::SetBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // The new description is copied into the existing back buffer object instead of replacing the
    // pointer, so handles taken earlier stay valid and show the new surface. Nothing happens for a
    // side where either object is missing.
    if (m_BackBufferColor && color)
    {
        AliasRenderSurfacePlatform(m_BackBufferColor, color);
        // The copy brought the source's flag along, so it is set again afterwards;
        // DestroyRenderSurface relies on it.
        m_BackBufferColor->backBuffer = true;
    }
    if (m_BackBufferDepth && depth)
    {
        AliasRenderSurfacePlatform(m_BackBufferDepth, depth);
        m_BackBufferDepth->backBuffer = true;
    }
}

RenderSurfaceBase* GfxDevice::AllocRenderSurface(bool colorSurface)
{
    // The size depends on the kind of surface, so it is asked for and the memory is zeroed as raw
    // bytes. No constructor runs, and DeallocRenderSurface frees without a destructor, so the
    // members of these structs must be valid when all zero.
    const int size = RenderSurfaceStructMemorySize(colorSurface);
    RenderSurfaceBase* rs = static_cast<RenderSurfaceBase*>(QORVA_MALLOC_ALIGNED(kMemGfxDevice, size, 16));
    std::memset(rs, 0, size);
    rs->colorSurface = colorSurface;
    rs->samples = 1;
    return rs;
}

void GfxDevice::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    QORVA_FREE(kMemGfxDevice, surface);
}

void GfxDevice::AliasRenderSurfacePlatform(RenderSurfaceBase* destination, RenderSurfaceBase* source)
{
    // The size follows the source's kind, so the destination has to be a surface of that same
    // kind. All its bytes are replaced, including the texture id and the back buffer flag.
    std::memcpy(destination, source, RenderSurfaceStructMemorySize(source->colorSurface));
}

bool GfxDevice::IsRenderTextureSizeSupported(int width, int height)
{
    const int maxSize = GetGraphicsCapabilities().maxRenderTextureSize;
    return width <= maxSize && height <= maxSize;
}

RenderSurfaceBase* GfxDevice::CloneRenderSurface(const RenderSurfaceBase* source)
{
    RenderSurfaceBase* clone = AllocRenderSurface(source->colorSurface);
    AliasRenderSurfacePlatform(clone, const_cast<RenderSurfaceBase*>(source));
    return clone;
}

RenderSurfaceBase* GfxDevice::CloneRenderSurfaceWithTexture(TextureID texture, const RenderSurfaceBase* source)
{
    RenderSurfaceBase* clone = CloneRenderSurface(source);
    const TextureID previous = clone->textureID;
    clone->textureID = texture;
    CreateRenderSurfaceTexture(clone, static_cast<int>(previous));
    return clone;
}

void GfxDevice::SetRenderTargetsFromSurfaces(int count, RenderSurfaceBase* const* colorSurfaces,
                                             RenderSurfaceBase* depthSurface, int mipLevel, CubemapFace face, int slice,
                                             uint32_t flags)
{
    GfxRenderTargetSetup setup;
    std::memset(&setup, 0, sizeof(setup));
    if (count > kMaxSupportedRenderTargets)
        count = kMaxSupportedRenderTargets;
    for (int i = 0; i < count; ++i)
    {
        RenderSurfaceBase* rs = colorSurfaces[i];
        setup.color[i] = rs;
        if (rs)
        {
            setup.colorLoadActions[i] = rs->loadAction;
            setup.colorStoreActions[i] = rs->storeAction;
            // Load and store actions serve one binding: they move into the setup and the surface
            // goes back to 0, so a later binding does not repeat them unless they are set again.
            rs->loadAction = 0;
            rs->storeAction = 0;
        }
    }
    setup.depth = depthSurface;
    if (depthSurface)
    {
        setup.depthLoadAction = depthSurface->loadAction;
        setup.depthStoreAction = depthSurface->storeAction;
        depthSurface->loadAction = 0;
        depthSurface->storeAction = 0;
    }
    setup.colorCount = count;
    setup.mipLevel = mipLevel;
    setup.cubemapFace = face;
    setup.depthSlice = slice;
    setup.flags = flags;
    SetRenderTargets(setup);
}

// Textures

TextureID GfxDevice::CreateTextureID()
{
    return gTextureIdCounter.fetch_add(1) + 1;
}

void GfxDevice::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension)
{
    TextureIdMap::UpdateTexture(texture, nativeTexture);
}

void GfxDevice::UnregisterNativeTexture(TextureID texture)
{
    TextureIdMap::RemoveTexture(texture);
}

SparseTextureInfo GfxDevice::CreateSparseTexture(TextureID, int, int, TextureFormat, int, TextureColorSpace)
{
    return SparseTextureInfo{1, 1};
}

// Frame and presentation

void GfxDevice::PresentFrameToDisplays(const ChannelAssigns* blitChannels)
{
    if (blitChannels != nullptr)
        BlitFrameToBackBuffer(*blitChannels);
    PresentFrame();
}

void GfxDevice::BlitFrameToBackBuffer(const ChannelAssigns& blitChannels)
{
    // The frame reaches the back buffer through the blit pass the caller set on the device (its
    // source texture stands for the frame): the back buffer bound whole and one quad over it with
    // the frame's coordinates 0..1. The draw keeps whatever view and projection the frame left, so
    // the quad's world matrix undoes them: the quad lands on the full-screen orthographic square
    // either way.
    RenderSurfaceHandle color = GetBackBufferColorSurface(), depth = GetBackBufferDepthSurface();
    if (color.object == nullptr)
        return;
    RenderSurfaceBase* colors[1] = {color.object};
    SetRenderTargetsFromSurfaces(1, colors, depth.object, 0, -1, 0, 0);
    const RectInt savedViewport = GetViewport();
    const Matrix4x4f savedWorld = GetWorldMatrix();
    SetViewport(RectInt(0, 0, color.object->width, color.object->height));
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    Matrix4x4f deviceOrtho = ortho;
    CalculateDeviceProjectionMatrix(deviceOrtho, GetGraphicsCapabilities().usesOpenGLTextureCoords, false);
    Matrix4x4f inverseViewProjection, world;
    // With VP as the current view-projection, world becomes inverse(VP) * ortho, so VP * world in
    // the draw comes out as ortho whatever VP was. The device form of ortho is used because the
    // stored VP is built from the device projection too.
    if (Matrix4x4f::Invert_Full(BuiltinMatrix(m_BuiltinParamValues, kShaderMatViewProj), inverseViewProjection))
        MultiplyMatrices4x4(inverseViewProjection, deviceOrtho, world);
    else
    {
        // A view-projection that cannot be undone (none set yet): the orthographic square as the
        // frame's own view and projection.
        SetProjectionMatrix(ortho);
        SetViewMatrix(Matrix4x4f::identity);
        world = Matrix4x4f::identity;
    }
    SetWorldMatrix(world);
    static const float kCorners[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    ImmediateBegin(kPrimitiveQuads, &blitChannels);
    for (const auto& c : kCorners)
    {
        ImmediateTexCoord(c[0], c[1], 0.0f);
        ImmediateVertex(c[0], c[1], 0.0f);
    }
    ImmediateEnd();
    // World matrix and viewport are put back. The back buffer stays bound as the render target,
    // and a view and projection set by the fallback above stay as well.
    SetWorldMatrix(savedWorld);
    SetViewport(savedViewport);
}

void GfxDevice::BeginDynamicVBOFrame(uint32_t frameIndex)
{
    GetDynamicVBO().NewFrame(static_cast<uint16_t>(frameIndex));
}

DynamicVBO* GfxDevice::CreateDynamicVBO()
{
    return QORVA_NEW(GenericDynamicVBO, kMemGfxDevice)(*this, 1, 0, 0);
}

bool GfxDevice::HandleInvalidState()
{
    return true;
}

DynamicVBO& GfxDevice::GetDynamicVBO()
{
    if (m_DynamicVBO == nullptr)
        m_DynamicVBO = CreateDynamicVBO();
    return *m_DynamicVBO;
}

void GfxDevice::DestroyDynamicVBO()
{
    if (m_DynamicVBO)
        QORVA_DELETE(m_DynamicVBO, kMemGfxDevice);
    m_DynamicVBO = nullptr;
}

// Statistics

void GfxDevice::ResetFrameStats()
{
    m_Stats.ResetCounters();
}

void GfxDevice::BeginFrameStats()
{
    m_Stats.running = true;
    m_Stats.startTime = GetGfxTimeSeconds();
}

void GfxDevice::EndFrameStats()
{
    m_Stats.running = false;
    m_Stats.accumulatedTime += static_cast<float>(GetGfxTimeSeconds() - m_Stats.startTime);
}

void GfxDevice::SaveDrawStats()
{
    // There is one saved set: a second save before the restore replaces the first, so save and
    // restore pairs cannot be nested.
    m_SavedStats.CopyDrawStatsFrom(m_Stats);
}

void GfxDevice::RestoreDrawStats()
{
    m_Stats.CopyDrawStatsFrom(m_SavedStats);
}

void GfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
}

// Formats, native pointers and plug-in events

RenderTextureFormat GfxDevice::GetDefaultHDRRTFormat()
{
    return 2;
}

void* GfxDevice::GetNativeRenderBufferPointer(RenderSurfaceBase* surface)
{
    return surface;
}

void GfxDevice::IssuePluginEvent(int eventId)
{
    InvokePluginRenderEvent(eventId);
}

void GfxDevice::IssuePluginEventWithCallback(GfxPluginEventCallback callback, int eventId)
{
    // Plug-in code may change API state without the device noticing, so tracked state is dropped
    // before and after the callback. This happens for a null callback too.
    BeforePluginRender();
    if (callback)
        callback(eventId);
    AfterPluginRender();
}

ComputeBufferID GfxDevice::CreateComputeBufferID()
{
    return gComputeBufferIdCounter.fetch_add(1) + 1;
}

void GfxDevice::IssueVREvent(int eventId, int data)
{
    ForwardVREvent(eventId, data);
}

int GfxDevice::GetBackBufferCount()
{
    return 1;
}

// Context copies and deferred commands

void GfxDevice::CopyContextDataFrom(const GfxDevice& other)
{
    m_WorldMatrix = other.m_WorldMatrix;
    m_ProjectionMatrix = other.m_ProjectionMatrix;
    // The world-view product is copied together with its dirty flags, so a product that was stale
    // stays marked and is recomputed here from the copied view and world matrices.
    m_WorldViewMatrix = other.m_WorldViewMatrix;
    m_TransformDirtyFlags = other.m_TransformDirtyFlags;
    m_BuiltinParamValues = other.m_BuiltinParamValues;
    m_InsideFrame = other.m_InsideFrame;
    m_ActiveCubemapFace = other.m_ActiveCubemapFace;
    m_ActiveDepthSlice = other.m_ActiveDepthSlice;
    m_StereoEyeIndex = other.m_StereoEyeIndex;
    m_SinglePassStereo = other.m_SinglePassStereo;
    m_InvertProjectionMatrix = other.m_InvertProjectionMatrix;
    m_UserBackfaceMode = other.m_UserBackfaceMode;
    m_ForceCullMode = other.m_ForceCullMode;
    m_GlobalDepthBias = other.m_GlobalDepthBias;
    m_GlobalSlopeDepthBias = other.m_GlobalSlopeDepthBias;
}

void GfxDevice::UploadTexture2DInParts(TextureID texture, TextureDimension dim, GfxUploadParts& parts, int width, int height,
                                       TextureFormat format, int mipCount, uint32_t uploadFlags, TextureUsageMode usage,
                                       TextureColorSpace colorSpace)
{
    dynamic_array<uint8_t> data(kMemGfxDevice);
    data.resize_uninitialized(parts.GetSize());
    uint32_t at = 0, length = 0;
    while (const uint8_t* part = parts.NextPart(length))
    {
        // A part is cut to the room left: with a size of 100 and parts of 60 and 60, the second
        // contributes 40. Any further parts add 0 bytes.
        const uint32_t n = length < parts.GetSize() - at ? length : parts.GetSize() - at;
        std::memcpy(data.data() + at, part, n);
        at += n;
    }
    // Parts that end early leave a zeroed tail instead of uninitialized memory: a single part of
    // 60 in a size of 100 is followed by 40 zero bytes.
    if (at < parts.GetSize())
        std::memset(data.data() + at, 0, parts.GetSize() - at);
    UploadTexture2D(texture, dim, data.data(), (int)parts.GetSize(), width, height, format, mipCount, uploadFlags, usage, colorSpace);
}

void GfxDevice::ExecuteAsync(int count, GfxAsyncCommandFunc function, GfxAsyncCommand** commands,
                             ThreadSharedObject* userData, GfxJobDependency dependency)
{
    // The commands run right here, in order, on the calling thread, so the dependency has to
    // finish first.
    WaitForGfxJobDependency(dependency);
    for (int i = 0; i < count; ++i)
    {
        GfxAsyncCommand* command = commands[i];
        command->device = this;
        function(command, userData);
        // One reference per command is given up after it has run, and the command is deleted only
        // if nobody else holds another. The caller must not touch it afterwards without a
        // reference of its own.
        if (command->DropRef())
            QORVA_DELETE(command, kMemGfxDevice);
    }
}

// Buffers

void GfxDevice::LinkBufferToList(GfxBuffer* buffer)
{
    GfxBufferListNode* head = m_BufferListHeads[buffer->listIndex & 1];
    GfxBufferListNode* node = &buffer->listNode;
    if (head->next == node)
        return;
    // The node leaves its old place first, so linking a buffer again moves it to the front of its
    // list. prevNext points at the previous node's next field, which lets a node be unhooked
    // without knowing its list.
    node->RemoveFromList();
    node->next = head->next;
    node->prevNext = &head->next;
    head->next->prevNext = &node->next;
    head->next = node;
}

CallbackArray& GfxDevice::GetReleaseBuffersCallbacks()
{
    static CallbackArray callbacks;
    return callbacks;
}

void GfxDevice::ReleaseBufferData(bool dynamicOnly)
{
    GetReleaseBuffersCallbacks().Invoke();
    for (GfxBufferListNode* head : m_BufferListHeads)
    {
        for (GfxBufferListNode* node = head->next; node != head;)
        {
            // The next node is read first because ReleaseData may unlink the buffer.
            GfxBufferListNode* next = node->next;
            GfxBuffer* buffer = node->owner;
            if (!dynamicOnly || buffer->usage == 1 || buffer->usage == 2)
                buffer->ReleaseData();
            node = next;
        }
    }
}

void GfxDevice::ReleaseSharedResources()
{
    DestroyImmediateState(true);
    for (int i = 0; i < 2; ++i)
    {
        if (m_DefaultVertexStreams[i].buffer)
            DeleteBuffer(m_DefaultVertexStreams[i].buffer);
        // Pointer and size are cleared together: a size left behind would make
        // GetDefaultVertexBuffer take a new, empty buffer for a filled one.
        m_DefaultVertexStreams[i].buffer = nullptr;
        m_DefaultVertexStreamSizes[i] = 0;
    }
}

void AddDefaultVertexStreams(GfxDevice& device, VertexStreamSource* streams, int& streamCount, int maxStreams,
                             uint32_t vertexCount, uint32_t requested, uint32_t available, uint32_t alwaysSupplied)
{
    // A channel gets a default only if it is requested, not available and among those always
    // supplied. Requested 0b0111, available 0b0001 and always supplied 0b1010 leave 0b0010.
    const uint32_t missing = alwaysSupplied & ~available & requested;
    bool added[2] = {false, false};
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if ((missing & (1u << channel)) == 0)
            continue;
        const int kind = (channel == kShaderChannelNormal || channel == kShaderChannelTangent) ? 1 : 0;
        // One stream per kind serves all missing channels of that kind, so at most two are added.
        // When the array is full, the rest are left out without an error.
        if (added[kind] || streamCount >= maxStreams)
            continue;
        added[kind] = true;
        streams[streamCount++] = device.GetDefaultVertexBuffer(kind, static_cast<int>(vertexCount));
    }
}

VertexStreamSource GfxDevice::GetDefaultVertexBuffer(int type, int vertexCount)
{
    const int slot = type == 1 ? 1 : 0;
    VertexStreamSource& stream = m_DefaultVertexStreams[slot];
    if (stream.buffer == nullptr)
        stream.buffer = CreateVertexBuffer();
    const uint64_t needed = uint64_t(vertexCount > 1 ? vertexCount : 1);
    // The buffer is filled again only when it is too small, and it grows to a power of two: 100
    // vertices need 800 bytes and get 1024, so later requests for up to 128 vertices reuse it.
    if (stream.buffer && m_DefaultVertexStreamSizes[slot] < needed * 8)
    {
        uint64_t count = 1;
        while (count < needed)
            count <<= 1;
        uint32_t first = 0xffffffffu, second = 0;
        if (type == 1)
        {
            first = 0x00ff0000u;
            second = 0x000000ffu;
            if (GetGraphicsCapabilities().needsToSwizzleVertexColors)
                std::swap(first, second);
        }
        uint32_t* words = static_cast<uint32_t*>(QORVA_MALLOC(kMemTempAlloc, count * 8));
        for (uint64_t i = 0; i < count; ++i)
        {
            words[i * 2] = first;
            words[i * 2 + 1] = second;
        }
        UpdateBuffer(stream.buffer, 0, 1, count * 8, words, 0);
        QORVA_FREE(kMemTempAlloc, words);
        m_DefaultVertexStreamSizes[slot] = count * 8;
    }
    return VertexStreamSource{stream.buffer, 8};
}

// Free functions

int FitAntiAliasingToVideoMemory(int width, int height, int bytesA, int bytesB, int bytesC, int samples)
{
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    if (!caps.hasRenderToTexture || IsVRDeviceActive())
        return 0;
    const int vram = static_cast<int>(caps.videoMemoryMB * 1024.0f);
    // Amounts are in kilobytes. The budget is video memory less 16384, capped at 262144 and at
    // half the memory. For 256 MB, which is 262144, the subtraction leaves 245760, and the half,
    // 131072, wins.
    int budget = vram - 16384;
    if (budget > 262144)
        budget = 262144;
    const int half = static_cast<int>(vram * 0.5);
    if (budget > half)
        budget = half;

    int s = samples;
    do
    {
        // At 1920 by 1080 with 4 bytes for each of the three sizes, 8 samples need (8 * 8 + 4) *
        // 2073600 / 1024 = 137700 and miss a budget of 131072; 4 samples need 72900, so 4 is
        // returned.
        const int64_t bytes = (int64_t(s > 1 ? s : 1) * (bytesA + bytesC) + bytesB) * width * height;
        if (bytes / 1024 < budget)
            break;
        s /= 2;
    } while (s > 1);
    return s == 1 ? 0 : s;
}

void FlipRectVertically(RectInt& rect, int height)
{
    int y = height - rect.y - rect.height;
    if (y < 0)
        y = 0;
    // The old y is still needed here, so the rectangle is written last. A part reaching past the
    // height is cut off: with a height of 100 and a rectangle at y 80 that is 30 high, y becomes
    // -10, then 0, and the new height is 20.
    int h = height - rect.y - y;
    if (h < 0)
        h = 0;
    rect.y = y;
    rect.height = h;
}

GpuProgram* GfxDevice::CreateGpuProgram(int programType, const uint8_t* source, uint32_t sourceSize,
                                        CreateGpuProgramOutput& output)
{
    return CreateGpuProgramOfType(programType, source, sourceSize, output);
}
