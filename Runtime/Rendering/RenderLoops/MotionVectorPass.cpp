/*
 * Fills the camera's motion-vector texture in two steps: a full-screen quad writes the motion
 * caused by the camera, then drawing jobs put the selected opaque objects over it.
 * RenderMotionVectors runs the pass: it chooses the target, gathers one record per object, has the
 * records sorted behind a fence and splits them into ranges for the jobs. The records, the copied
 * object list and the context travel in one reference-counted set, and the sort has to be finished
 * before a job reads its range. Afterwards the camera's target is bound again and the texture is
 * published as a global shader property.
 */
#include "Rendering/RenderLoops/MotionVectorPass.h"

#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Jobs/JobQueue.h"
#include "GameManagers/PlayerSettings.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Rendering/Camera.h"
#include "Rendering/CameraUtil.h"
#include "Rendering/GraphicsSettings.h"
#include "Rendering/RenderLoops/DeferredLights.h"
#include "Rendering/RenderLoops/PerObjectShaderState.h"
#include "Rendering/RenderLoops/RenderNodeBatcher.h"
#include "Rendering/RenderNodes/RenderMaterialAccess.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Materials/SharedMaterialData.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/Shader.h"
#include "Shaders/Tinctor/ShaderPass.h"
#include "Textures/RenderTexture.h"
#include "Textures/TempBufferPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const int kMinRecordsPerJob = 128;
// Absolute tolerance for each matrix element, so rounding noise in a resting object's matrix does
// not count as motion.
const float kMovedEpsilon = 1e-5f;

PPtr<Material> gMotionVectorsMaterial;

// One object to draw, with everything a job needs already resolved. The matrices are stored by
// value, so the jobs never go back to the camera for them.
struct MotionVectorRecord
{
    const SharedMaterialData* material;
    Shader* shader;
    Tinctor::Pass* pass;
    int passIndex;
    // Index into the set's copied object list, not into the context's list. Sorting moves the
    // records while the objects stay where they are, so the index remains valid.
    uint32_t objectIndex;
    Matrix4x4f previousVP;
    Matrix4x4f previousM;
    Matrix4x4f nonJitteredVP;
};

// What the drawing jobs share: the objects, the records and the context.
class MotionVectorJobSet : public ThreadSharedObject
{
public:
    // The set holds a reference on the context for its whole life, because the sort and the
    // drawing jobs reach the node queue through it. The destructor gives the reference back.
    explicit MotionVectorJobSet(RenderLoopContext& ctx) : context(&ctx), objects(kMemTempJobAlloc), records(kMemTempJobAlloc) { ctx.AddRef(); }
    ~MotionVectorJobSet() override { context->Release(); }

    RenderLoopContext* context;
    RenderObjectList objects;
    dynamic_array<MotionVectorRecord> records;
};

class MotionVectorJob : public GfxAsyncCommand
{
public:
    MotionVectorJob() : passContext(kMemTempJobAlloc) {}
    // Each job owns its pass context, since it switches LOD fade keywords object by object and
    // jobs may run at the same time.
    ShaderPassContext passContext;
    uint32_t first = 0;
    // Exclusive end of the range in the sorted records; a job whose first equals its end draws
    // nothing.
    uint32_t end = 0;
};

uint32_t FloatBits(float f)
{
    // Copying the bytes is the defined way to read a float's bit pattern; a pointer cast would
    // break the aliasing rules.
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

bool RecordOrder(const MotionVectorJobSet& set, const MotionVectorRecord& ra, const MotionVectorRecord& rb)
{
    const RenderObjectEntry& a = set.objects[ra.objectIndex];
    const RenderObjectEntry& b = set.objects[rb.objectIndex];
    const RenderNode& na = set.context->queue->GetNode(a.nodeIndex);
    const RenderNode& nb = set.context->queue->GetNode(b.nodeIndex);
    if (na.rendererData.m_GlobalLayeringData != nb.rendererData.m_GlobalLayeringData)
        return na.rendererData.m_GlobalLayeringData < nb.rendererData.m_GlobalLayeringData;
    if (a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    // The shift keeps the sign and the upper seven exponent bits, so positive distances fall into
    // bands a factor of four wide, the smaller band first. 3.0 (0x40400000) and 5.0 (0x40A00000)
    // both give 0x40 and are decided by the later keys, while 9.0 (0x41100000) gives 0x41 and
    // sorts after both.
    if ((FloatBits(a.sortDistance) >> 24) != (FloatBits(b.sortDistance) >> 24))
        return (FloatBits(a.sortDistance) >> 24) < (FloatBits(b.sortDistance) >> 24);
    // Comparing the mesh key before the exact distance keeps equal meshes next to each other
    // inside a band.
    if (a.meshKey != b.meshKey)
        return a.meshKey > b.meshKey;
    // Within one band and mesh key the larger distance goes first, the reverse of the order
    // between bands: 5.0 comes before 3.0.
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance > b.sortDistance;
    if (na.secondaryOrder != nb.secondaryOrder)
        return na.secondaryOrder > nb.secondaryOrder;
    // Object indices are unique within the set, so two different records never tie. std::sort is
    // not stable, and without this key equal entries could change places between frames.
    return ra.objectIndex < rb.objectIndex;
}

void SortRecordsJob(void* data)
{
    MotionVectorJobSet& set = *static_cast<MotionVectorJobSet*>(data);
    std::sort(set.records.begin(), set.records.end(),
              [&set](const MotionVectorRecord& a, const MotionVectorRecord& b) { return RecordOrder(set, a, b); });
}

void DrawMotionVectorsJob(GfxAsyncCommand* command, ThreadSharedObject* userData)
{
    MotionVectorJob& job = *static_cast<MotionVectorJob*>(command);
    const MotionVectorJobSet& set = *static_cast<const MotionVectorJobSet*>(userData);
    // A command without a device of its own draws on the global one.
    GfxDevice& device = command->device != nullptr ? *command->device : *GetGfxDevice();
    const RenderNodeQueue& queue = *set.context->queue;
    ShaderPassContext& passContext = job.passContext;
    RenderNodeBatcher batcher(&passContext, queue, false, false);
    static const Tinctor::FastPropertyName kHasLastPositionData("_HasLastPositionData");
    static const Tinctor::FastPropertyName kDepthBias("_MotionVectorDepthBias");
    static const Tinctor::FastPropertyName kNonJitteredVP("_NonJitteredVP");
    static const Tinctor::FastPropertyName kPreviousVP("_PreviousVP");
    static const Tinctor::FastPropertyName kPreviousM("_PreviousM");
    for (uint32_t i = job.first; i < job.end; ++i)
    {
        const MotionVectorRecord& record = set.records[i];
        const RenderObjectEntry& o = set.objects[record.objectIndex];
        const RenderNode& node = queue.GetNode(o.nodeIndex);
        // The LOD fade and the mirror sign below are written straight to the device, so draws
        // still held for the previous object must go out before they change.
        batcher.Flush();
        const int fadeSign = node.lodFade < 0.0f ? -1 : (node.lodFade > 0.0f ? 1 : 0);
        SetLODFadeKeyword(passContext, fadeSign);
        // The fade value itself, as the depth-normals pass sends it.
        SetLODFade(device, passContext, node.lodFade);
        SetWorldTransformMirror(device, (node.rendererData.m_TransformInfo.transformType & 4u) != 0);
        const bool lastPositions = (node.rendererData.m_Flags & BaseRenderer::kLastFrameVertexPositionsBit) != 0;
        PendingPropertySheet& perDraw = batcher.GetPendingProperties();
        perDraw.SetFloatPending(kHasLastPositionData, lastPositions ? 1.0f : 0.0f);
        perDraw.SetFloatPending(kDepthBias, -0.001f);
        // The matrices are sent with each draw because an object using its own material does not
        // get the values that RenderMotionVectors sets on the built-in material.
        perDraw.SetMatrixPending(kNonJitteredVP, record.nonJitteredVP);
        perDraw.SetMatrixPending(kPreviousVP, record.previousVP);
        perDraw.SetMatrixPending(kPreviousM, record.previousM);
        batcher.DrawNodeWithPass(passContext, *record.material, record.shader, record.pass, record.passIndex, nullptr, o.nodeIndex, o.subMesh,
                                 lastPositions);
    }
    // The last object's draw may still be held here. It has to leave before the mirror sign is
    // reset, or it would be drawn with the wrong sign.
    batcher.Flush();
    SetWorldTransformMirror(device, false);
}

// The light-mode-12 pass of a shader's active sub-shader, -1 when none.
int OwnMotionPass(const Shader* shader)
{
    const Tinctor::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->subShaders.empty())
        return -1;
    return runtime->subShaders[(size_t)runtime->activeSubShader]->FindPassWithLightMode(Tinctor::kLightModeMotionVectors);
}
}  // namespace

bool MotionVectorsSupported()
{
    // The shader's compiled form must be its own: a shader whose programs failed falls back to the
    // error shader's form while staying the same object.
    Shader* shader = GetBuiltinShader(kBuiltinShaderMotionVectors);
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr || !shader->HasOwnTinctorShader())
        return false;
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    return caps.hasRenderToTexture && caps.supportsRenderTextureFormat[kMotionVectorsTextureFormat];
}

Material* GetMotionVectorsMaterial()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    return GetBuiltinShaderMaterial(settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors), gMotionVectorsMaterial, 3, 61);
}

Matrix4x4f CalculateNonJitteredViewProjection(const Camera& camera)
{
    // The projection is converted to the device's conventions before the multiplication; with no
    // device it stays as the camera gives it. The product is projection times view, so it takes
    // world positions to clip space.
    Matrix4x4f projection = camera.GetNonJitteredProjectionMatrix();
    if (GfxDevice* device = GetGfxDevice())
        device->CalculateDeviceProjectionMatrix(projection, GetGraphicsCapabilities().usesOpenGLTextureCoords, device->GetInvertProjectionMatrix());
    Matrix4x4f out;
    MultiplyMatrices4x4(projection, camera.GetWorldToCameraMatrix(), out);
    return out;
}

bool ObjectNeedsMotionVectors(const RenderNode& node, bool ownMotionPass)
{
    const uint32_t flags = node.rendererData.m_Flags;
    if ((flags & BaseRenderer::kMotionVectorsBit) == 0)
        return false;
    // Deforming objects and those with their own pass are accepted without a matrix test, since
    // their surface can move while the world matrix stays the same.
    if ((flags & BaseRenderer::kLastFrameVertexPositionsBit) != 0 || ownMotionPass)
        return true;
    const float* now = node.rendererData.m_TransformInfo.worldMatrix.GetPtr();
    const float* before = node.rendererData.m_TransformInfo.prevWorldMatrix.GetPtr();
    // All 16 elements are compared, so rotation and scaling count as well as translation. A shift
    // of 0.001 along one axis exceeds the tolerance and selects the object, while a change of
    // 0.000005 does not.
    for (int i = 0; i < 16; ++i)
        if (std::fabs(now[i] - before[i]) > kMovedEpsilon)
            return true;
    return false;
}

MotionVectorTarget ChooseMotionVectorTarget(bool hasTarget, int targetAntiAliasing, int targetWidth, int targetHeight, const RectInt& viewport)
{
    // A depth buffer can only be shared with a colour texture of matching size and sample count,
    // hence the target's own size here. A 4x anti-aliased 1920x1080 target with a 960x540 viewport
    // takes the other branch and gives 960x540 with separate depth.
    if (hasTarget && targetAntiAliasing < 2)
        return MotionVectorTarget{true, targetWidth, targetHeight};
    // An empty viewport still yields a valid 1x1 texture.
    return MotionVectorTarget{false, std::max(1, viewport.width), std::max(1, viewport.height)};
}

void RenderMotionVectors(RenderLoopContext& context)
{
    Camera& camera = *context.camera;
    const int mode = camera.GetDepthTextureMode();
    // Every early return in this function comes before the motion texture is bound, so leaving
    // early does not disturb the active render target.
    if ((mode & Camera::kDepthTexMotionVectorsBit) == 0 || (mode & Camera::kDepthTexDepthBit) == 0 || !MotionVectorsSupported())
        return;
    Material* material = GetMotionVectorsMaterial();
    GfxDevice* device = GetGfxDevice();
    if (material == nullptr || device == nullptr)
        return;
    const Tinctor::RuntimeShader* runtime = material->GetShader()->GetRuntimeShader();
    const int subShader = runtime->activeSubShader;
    const Tinctor::SubShader& sub = *runtime->subShaders[(size_t)subShader];
    const int defaultPass = sub.FindPassWithLightMode(Tinctor::kLightModeMotionVectors);
    if (defaultPass < 0)
        return;

    // The target: the camera target's size and depth, unless it is anti-aliased (or absent).
    RenderTexture* cameraTarget = camera.GetCurrentTargetTexture();
    const MotionVectorTarget choice =
        ChooseMotionVectorTarget(cameraTarget != nullptr, cameraTarget != nullptr ? cameraTarget->GetAntiAliasing() : 1,
                                 cameraTarget != nullptr ? cameraTarget->GetWidth() : 0, cameraTarget != nullptr ? cameraTarget->GetHeight() : 0,
                                 camera.GetScreenViewportRectInt());
    const bool sharedDepth = choice.sharedDepth;
    const int width = choice.width, height = choice.height;
    TempBufferPool& pool = GetTempBufferPool();
    // The texture gets a depth buffer only when it cannot borrow the camera target's.
    RenderTexture* motion = pool.GetTempBuffer(width, height, sharedDepth ? kDepthFormatNone : kDepthFormat24,
                                               (RenderTextureFormat)kMotionVectorsTextureFormat, 0, 0, pool.GetCurrentVRUsage(), 1);
    if (motion == nullptr)
        return;
    motion->SetName("Camera MotionVectors");
    if (!motion->IsCreated())
        motion->Create();
    // The texture is handed to the loop's slot and is not returned to the pool here, because
    // shaders read it after this pass has ended.
    SetBuiltinRenderTexture(*context.loop, kMotionVectorsSlot, motion);
    RenderSurfaceHandle color = motion->GetColorSurfaceHandle();
    RenderSurfaceHandle depth = sharedDepth ? cameraTarget->GetDepthSurfaceHandle() : motion->GetDepthSurfaceHandle();
    RenderTexture::SetActive(1, &color, depth, &motion, 0, -1, 0, 0);

    static const Tinctor::FastPropertyName kPreviousVP("_PreviousVP");
    static const Tinctor::FastPropertyName kNonJitteredVP("_NonJitteredVP");
    const Matrix4x4f previousVP = camera.GetPreviousViewProjectionMatrix();
    const Matrix4x4f nonJitteredVP = CalculateNonJitteredViewProjection(camera);
    material->SetMatrix(kPreviousVP, previousVP);
    material->SetMatrix(kNonJitteredVP, nonJitteredVP);

    // The camera's own motion over the whole texture.
    ShaderPassContext& pass = GetDefaultPassContext();
    // Only the texture's own depth buffer is cleared. A shared one holds the camera's depth, and
    // clearing it would destroy that. Colour needs no clear because the quad covers the whole
    // texture.
    if (!sharedDepth)
        device->Clear(kGfxClearDepth, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    {
        DeviceMatrixScope matrices(*device);
        LoadFullScreenOrthoMatrix(0.0f, camera.GetProjectionFar(), true, *device);
        // Pass 1 goes with the shared depth buffer and pass 2 with the separate one. The material
        // getter returns null unless the sub-shader has more than two passes, so both indices
        // exist.
        if (const ChannelAssigns* channels = material->SetPassSlow(sharedDepth ? 1 : 2, pass, subShader))
        {
            const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
            DrawScreenRectQuad(*device, camera, *channels, whole, camera.GetProjectionNear());
        }
    }

    // The objects that moved or draw their own motion.
    MotionVectorJobSet* set = QORVA_NEW(MotionVectorJobSet, kMemTempJobAlloc)(context);
    // The object list is copied into the set, so the records' indices do not depend on what later
    // happens to the context's list.
    set->objects.assign(context.opaque.begin(), context.opaque.end());
    const SharedMaterialData* defaultData = material->AcquireSharedMaterialData();
    const RenderMaterialFunctions& materials = GetRenderMaterialFunctions();
    (void)materials;
    const RenderNodeQueue& queue = *context.queue;
    for (uint32_t i = 0; i < (uint32_t)set->objects.size(); ++i)
    {
        const RenderObjectEntry& o = set->objects[i];
        const RenderNode& node = queue.GetNode(o.nodeIndex);
        const int own = OwnMotionPass(o.shader);
        if (!ObjectNeedsMotionVectors(node, own >= 0))
            continue;
        MotionVectorRecord record;
        record.material = defaultData;
        record.shader = material->GetShader();
        record.pass = sub.passes[(size_t)defaultPass];
        record.passIndex = defaultPass;
        // An object's own pass also needs that object's shared material data. Without it the
        // object is still drawn, but with the built-in material and pass chosen above.
        if (own >= 0 && node.materials[o.materialIndex].sharedMaterialData != nullptr)
        {
            const Tinctor::RuntimeShader* objectRuntime = o.shader->GetRuntimeShader();
            record.material = node.materials[o.materialIndex].sharedMaterialData;
            record.shader = o.shader;
            // The index in own was found in this same active sub-shader by OwnMotionPass, so it is
            // only valid for this pass list.
            record.pass = objectRuntime->subShaders[(size_t)objectRuntime->activeSubShader]->passes[(size_t)own];
            record.passIndex = own;
        }
        record.objectIndex = i;
        record.previousVP = previousVP;
        record.previousM = node.rendererData.m_TransformInfo.prevWorldMatrix;
        record.nonJitteredVP = nonJitteredVP;
        set->records.push_back(record);
    }

    JobFence sortFence;
    // Without a job system the sort runs right here and the fence stays empty, so waiting on it
    // later costs nothing.
    if (JobSystemExists())
        ScheduleJobIntoFence(sortFence, SortRecordsJob, set);
    else
        SortRecordsJob(set);
    const PlayerSettings* player = GetPlayerSettingsPtr();
    const int workers = player != nullptr && player->graphicsJobs && JobSystemExists() ? std::max(1, (int)GetJobQueueThreadCount()) : 1;
    const int count = (int)set->records.size();
    // Ranges hold at least 128 records, so small scenes use few jobs: 300 records on 8 workers
    // give ranges of 128, 128 and 44. With 1000 records on 4 workers the size is 1000 / 4 + 1 =
    // 251, which makes four jobs.
    const int per = std::max(kMinRecordsPerJob, count / std::max(1, workers) + 1);
    enum { kMaxJobs = 64 };
    MotionVectorJob* jobs[kMaxJobs];
    int jobCount = 0;
    // The second condition creates one job even when there are no records, so the lines below can
    // rely on jobs[jobCount - 1].
    for (int start = 0; (start < count || jobCount == 0) && jobCount < kMaxJobs; start += per)
    {
        MotionVectorJob* job = QORVA_NEW(MotionVectorJob, kMemGfxDevice)();
        job->passContext.CopyFrom(pass);
        job->passContext.jobifiedRendering = workers > 1 ? 1 : 0;
        job->first = (uint32_t)start;
        job->end = (uint32_t)std::min(start + per, count);
        job->AddRef();
        jobs[jobCount++] = job;
    }
    // When the limit of 64 jobs stops the loop early, the last job takes all remaining records.
    // With 20000 records and 100 workers the size is 201, so the last job starts at 12663 and runs
    // to 20000.
    jobs[jobCount - 1]->end = (uint32_t)count;
    if (workers > 1)
        device->ExecuteAsync(jobCount, DrawMotionVectorsJob, reinterpret_cast<GfxAsyncCommand**>(jobs), set, sortFence);
    else
        device->GfxDevice::ExecuteAsync(jobCount, DrawMotionVectorsJob, reinterpret_cast<GfxAsyncCommand**>(jobs), set, sortFence);
    // The sort job was given the set as a bare pointer without a reference, so it must be finished
    // before this function drops its own reference below.
    SyncFence(sortFence);
    for (int i = 0; i < jobCount; ++i)
        if (jobs[i]->DropRef())
            QORVA_DELETE(jobs[i], kMemGfxDevice);
    defaultData->Release();
    if (set->DropRef())
        QORVA_DELETE(set, kMemTempJobAlloc);

    if (cameraTarget != nullptr)
        RenderTexture::SetActive(cameraTarget, 0, -1, 0, 0);
    else
        camera.ApplyRenderTexture();
    static const Tinctor::FastPropertyName kMotionVectorsTexture("_CameraMotionVectorsTexture");
    // Published only after the texture has stopped being the render target, since a texture must
    // not be read and rendered to at the same time.
    motion->SetGlobalProperty(kMotionVectorsTexture, pass.properties);
}
