// Render preparation: once per camera the visible particle renderers are prepared together; each
// becomes a geometry job of the graphics device that evaluates the render-time modules, sorts when
// asked and writes its billboards straight into the device's dynamic vertex buffer. All billboard
// renderers of a camera share one chunk and one quad index list.
#include "Particles/Rendering/ParticleSystemRenderer.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/DynamicVBO.h"
#include "GfxDevice/GeometryJobs.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Meshes/MeshVertexFormat.h"
#include "Particles/ParticleSystem.h"
#include "Particles/ParticleSystemManager.h"
#include "Rendering/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// Visible particle renderers become geometry jobs that write vertices and indices into the
// device's dynamic buffers. On the preparing thread, PrepareParticleSystemRenderers skips
// renderers whose geometry still fits the view, fills a parameter block, plans mesh batches and
// records each renderer's byte offsets in its draw data. Billboards share one chunk, while meshes
// get one chunk per vertex stride. RunParticleGeometryJob then sorts, evaluates the modules,
// completes the parameters, writes the geometry and frees its own record. That record holds a
// reference to the particle buffer from scheduling until the job ends, and its module pointers
// lead into the particle system itself.
void ParticleRenderArrays::Init(uint32_t n, bool withFrames, bool with3DSize)
{
    *this = ParticleRenderArrays();
    count = n;
    // With no particles every pointer stays null, and ComputeParticleRenderArrays and Free both
    // test colors for that.
    if (n == 0)
        return;
    // Five particles are padded to 8, so each array takes a multiple of 16 bytes and starts
    // 16-byte aligned within the block. The padding also leaves room for copies made in whole
    // groups of four.
    const size_t padded = RoundUpToMultiple(n, 4);
    void* block = QORVA_MALLOC_ALIGNED(kMemTempJobAlloc, BlockBytes(n, withFrames, with3DSize), 16);
    // The colours start the block, so this pointer is also the one Free hands back. For n = 5 with
    // 3D size and frames the arrays start at bytes 0, 32, 64, 96 and 128.
    colors = static_cast<uint32_t*>(block);
    float* floats = reinterpret_cast<float*>(colors + padded);
    sizeX = floats;
    floats += padded;
    if (with3DSize)
    {
        sizeY = floats;
        sizeZ = floats + padded;
        floats += 2 * padded;
    }
    else
    {
        // The shared pointer doubles as a flag: ComputeParticleRenderArrays takes sizeY equal to
        // sizeX to mean that there is a single size per particle.
        sizeY = sizeZ = sizeX;
    }
    frames = withFrames ? floats : nullptr;
}

// Must count the same arrays that Init lays out, because Init allocates exactly this much. Colours
// and sizeX make 2 arrays, 3D size makes 4, and frames add one: n = 5 with both options gives 4 ×
// 8 × 4 + 8 × 4 = 160 bytes.
size_t ParticleRenderArrays::BlockBytes(uint32_t n, bool withFrames, bool with3DSize)
{
    const size_t padded = RoundUpToMultiple(n, 4);
    return (with3DSize ? 4 : 2) * padded * 4 + (withFrames ? padded * 4 : 0);
}

// Releases the single block through colors and resets the members, so a second call finds null and
// does nothing. Init overwrites the pointers without freeing, so an array set in use has to pass
// through here before it is initialised again.
void ParticleRenderArrays::Free()
{
    if (colors != nullptr)
        QORVA_FREE(kMemTempJobAlloc, colors);
    *this = ParticleRenderArrays();
}

namespace
{
// The render-time modules a job reads, in the job's order.
struct ParticleRenderModules
{
    // These point at the system's own modules, not at copies, so the system must outlive the job
    // and its modules must not change while the job reads them. Readers test each pointer for null
    // before they look at its enabled flag.
    const ColorModule* color = nullptr;
    const ColorBySpeedModule* colorBySpeed = nullptr;
    const InitialModule* initial = nullptr;
    const RotationModule* rotation = nullptr;
    const RotationBySpeedModule* rotationBySpeed = nullptr;
    const SizeModule* size = nullptr;
    const SizeBySpeedModule* sizeBySpeed = nullptr;
    const UVModule* uv = nullptr;
};

// Everything one geometry job needs, in a single heap record. NewGeometryJob creates it on the
// preparing thread, and RunParticleGeometryJob destroys it as its last use, so nothing else may
// keep a pointer to it after scheduling.
struct ParticleSystemGeometryJob
{
    GeometryJobOutput output;  // first: the instruction's output finds the record
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    ParticleRenderParams renderParams;
    ParticleRenderArrays renderArrays;
    ParticleRendererSettings rendererSettings;
    // Holds a reference taken with Retain at preparation and given back at the end of the job. It
    // is null in the job that writes only the shared quad indices.
    ParticleBuffer* particles = nullptr;
    ParticleRenderModules modules;
    // Mesh mode (mesh count 0 for billboards): the batches, the pivot reordered as (x, −z, y).
    MeshParticleBatchInfo meshBatchInfo;
    Vector3f meshPivot{0, 0, 0};
    bool simulateInLocalSpace = false;
    bool swizzleColors = false;
};

// Allocates the record and its render arrays together. The count must be the particle count the
// job will see, since the arrays are sized here and filled later from the buffer's own count.
ParticleSystemGeometryJob* NewGeometryJob(uint32_t count, bool usesTextureSheet, bool uses3DSize)
{
    void* memory = QORVA_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(ParticleSystemGeometryJob), 16);
    ParticleSystemGeometryJob* job = new (memory) ParticleSystemGeometryJob();
    job->output = GeometryJobOutput{};
    job->renderArrays.Init(count, usesTextureSheet, uses3DSize);
    return job;
}

// Undoes NewGeometryJob and also drops the mesh references held by the batch plan. The memory came
// from placement new, so the destructor is called by hand before the block is freed. The particle
// buffer's reference is not handled here; the caller releases it.
void FreeGeometryJob(ParticleSystemGeometryJob* job)
{
    ReleaseMeshParticleBatchInfo(job->meshBatchInfo);
    job->renderArrays.Free();
    job->~ParticleSystemGeometryJob();
    QORVA_FREE(kMemTempJobAlloc, job);
}

// Copies colours and sizes, applies the colour and size modules, swaps red and blue for devices
// that take BGRA vertex colours, and computes the texture-sheet positions.
void ComputeParticleRenderArrays(const ParticleBuffer& b, const ParticleRenderModules& modules, ParticleRenderArrays& out, bool swizzle)
{
    // The copies below run to the padded count, so the buffer's channels must be readable up to
    // the next multiple of four. With 5 particles, 8 values are copied per channel.
    const size_t n = RoundUpToMultiple(b.GetCount(), 4);
    if (out.colors == nullptr || n == 0)
        return;
    std::memcpy(out.colors, b.Colors(), n * sizeof(uint32_t));
    std::memcpy(out.sizeX, b.Channel(kParticleSizeX), n * sizeof(float));
    // Both conditions are needed: the buffer must have the Y and Z channels, and the arrays must
    // have been allocated with separate room for them. Otherwise the copies below would overwrite
    // sizeX through the shared pointer.
    const bool threeD = b.Uses3DSize() && out.sizeY != out.sizeX;
    if (threeD)
    {
        std::memcpy(out.sizeY, b.Channel(kParticleSizeY), n * sizeof(float));
        std::memcpy(out.sizeZ, b.Channel(kParticleSizeZ), n * sizeof(float));
    }
    // The order matters from here on: each module works on the values the one before it left, so
    // speed-based colour is applied on top of the colour module's result, and likewise for the
    // sizes.
    if (modules.color != nullptr && modules.color->enabled)
        modules.color->ApplyColors(b, out.colors);
    if (modules.colorBySpeed != nullptr && modules.colorBySpeed->enabled)
        modules.colorBySpeed->ApplyColors(b, out.colors);
    // Null Y and Z pointers tell the size modules that only sizeX is to be changed. Passing the
    // shared pointers instead would hand them the same array three times.
    float* sy = threeD ? out.sizeY : nullptr;
    float* sz = threeD ? out.sizeZ : nullptr;
    if (modules.size != nullptr && modules.size->enabled)
        modules.size->ApplySizes(b, out.sizeX, sy, sz);
    if (modules.sizeBySpeed != nullptr && modules.sizeBySpeed->enabled)
        modules.sizeBySpeed->ApplySizes(b, out.sizeX, sy, sz);
    // Comes after the colour modules, which therefore see the buffer's own channel order. The mask
    // keeps bytes 1 and 3 while bytes 0 and 2 change places: 0x80112233 becomes 0x80332211.
    if (swizzle)
        for (size_t i = 0; i < b.GetCount(); ++i)
        {
            const uint32_t c = out.colors[i];
            out.colors[i] = (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
        }
    if (out.frames != nullptr)
    {
        // Clears the positions first, so every particle has sheet position 0 when the UV module is
        // missing or disabled.
        std::memset(out.frames, 0, n * sizeof(float));
        if (modules.uv != nullptr && modules.uv->enabled)
            modules.uv->ComputeSheetPositions(b, out.frames);
    }
}

// Tells whether all particles share the same rotation. The module checks come first and are cheap:
// a start rotation that is not constant, or an enabled rotation module, answers false without
// reading a particle. Otherwise the present rotation channels are compared with their first value.
// An empty buffer that passes the module checks counts as uniform.
bool ComputeUniformRotation(const ParticleRenderModules& modules, const ParticleBuffer& b)
{
    if (modules.initial != nullptr && modules.initial->enabled)
    {
        const InitialModule& m = *modules.initial;
        if (m.startRotation.minMaxState != kMinMaxConstant)
            return false;
        if (m.rotation3D && (m.startRotationX.minMaxState != kMinMaxConstant || m.startRotationY.minMaxState != kMinMaxConstant))
            return false;
    }
    if (modules.rotation != nullptr && modules.rotation->enabled)
        return false;
    if (modules.rotationBySpeed != nullptr && modules.rotationBySpeed->enabled)
        return false;
    const size_t count = b.GetCount();
    const int channels[3] = {kParticleRotationX, kParticleRotationY, kParticleRotationZ};
    for (int c : channels)
    {
        // The X and Y channels matter only with 3D rotation, so they are skipped without it; Z is
        // compared whenever it is present.
        if (!b.IsChannelPresent(c) || (c != kParticleRotationZ && !b.Uses3DRotation()))
            continue;
        const float* r = b.Channel(c);
        for (size_t i = 0; i < count; ++i)
            if (!(r[i] == r[0]))
                return false;
    }
    return true;
}
}  // namespace

// Finishes a block whose matrices, world-space camera velocity and tile counts are already filled
// in. It must run once per filled block, because the velocity is rotated in place and a second
// call would rotate it again.
void CompleteParticleRenderParams(ParticleRenderParams& p, const ParticleRendererSettings& settings, uint32_t uvChannelMask)
{
    MultiplyMatrices3x4(p.viewMatrix, p.localToWorld, p.modelView);
    Matrix4x4f::Invert_General3D(p.viewMatrix, p.cameraToWorld);
    const Matrix3x3f view3 = ParticleUpper3x3(p.viewMatrix);
    p.cameraVelocity = view3.MultiplyVector3(p.cameraVelocity);

    uint32_t tilesX = SheetTilesX(p.sheetLayout), tilesY = SheetTilesY(p.sheetLayout);
    // A tile count of 0 is treated as 1, which keeps the divisions below defined. A 4 × 2 sheet
    // gives frameCount 8, tileWidth 0.25 and tileHeight 0.5.
    tilesX = tilesX > 0 ? tilesX : 1;
    tilesY = tilesY > 0 ? tilesY : 1;
    // Replaces the top four bits with the UV channel mask and leaves both 14-bit tile counts
    // untouched.
    p.sheetLayout = (p.sheetLayout & 0x0FFFFFFFu) | ((uvChannelMask & 0xFu) << 28);
    p.frameCount = float(tilesX * tilesY);
    p.tileWidth = 1.0f / float(tilesX);
    p.tileHeight = 1.0f / float(tilesY);

    p.axisA = Vector3f(-1, 0, 0);
    p.axisB = Vector3f(0, 0, 1);
    if (settings.renderMode == kParticleRenderModeVerticalBillboard)
    {
        p.axisB = Vector3f(0, 1, 0);
        const Vector3f zv = view3.MultiplyVector3(Vector3f(0, 0, 1));
        const Vector3f c = Cross(p.axisB, zv);
        const float length = Magnitude(c);
        // When the two vectors are nearly parallel their cross product has almost no length, so
        // the axis becomes zero instead of being divided by a tiny number.
        p.axisA = length > 0.00001f ? c / length : Vector3f(0, 0, 0);
    }
    p.axisA = view3.MultiplyVector3(p.axisA);
    p.axisB = view3.MultiplyVector3(p.axisB);

    // normalDirection runs from 0 to 1 over a quarter turn, with 0.017453292 converting degrees to
    // radians. At 0 the cosine is 1 and a view-facing billboard gets a bend of about 0.707; at 0.5
    // the angle is 45° and the bend about 0.5; at 1 the bend is practically 0.
    const float theta = settings.normalDirection * 90.0f * 0.017453292f;
    p.normalBend = std::cos(theta) * (settings.renderMode == kParticleRenderModeBillboard ? 0.70710677f : 1.0f);
    Vector3f facing(0, 0, 1);
    if (settings.renderMode == kParticleRenderModeHorizontalBillboard || settings.renderMode == kParticleRenderModeVerticalBillboard)
    {
        Vector3f n = Cross(p.axisA, p.axisB);
        const float length = Magnitude(n);
        n = length > 0.00001f ? n / length : Vector3f(0, 0, 0);
        facing = view3.MultiplyVector3(n);
    }
    p.normalOffset = ParticleUpper3x3(p.cameraToWorld).MultiplyVector3(facing) * std::sin(theta);
}

namespace
{
// The job's own part of the parameter block, the sort and the render arrays.
void PrepareParticlesForRendering(const ParticleRenderModules& modules, ParticleRenderArrays& arrays, ParticleBuffer& b,
                                  ParticleRenderParams& p, const ParticleRendererSettings& settings, bool swizzle)
{
    // The sort has to come before the render arrays are filled, because they are copied in buffer
    // order and their entries must line up with the particles when the geometry is written.
    if (settings.sortMode != kParticleSortModeNone)
    {
        Matrix4x4f modelView, inverse;
        // The model-view matrix is worked out here separately because p.modelView is not set until
        // CompleteParticleRenderParams runs further down.
        MultiplyMatrices3x4(p.viewMatrix, p.localToWorld, modelView);
        Matrix4x4f::Invert_General3D(modelView, inverse);
        SortParticlesForRendering(modelView, inverse, b, settings.sortMode);
    }
    ComputeParticleRenderArrays(b, modules, arrays, swizzle);
    // Without a frames array there are no sheet positions to apply, so the mask is 0 even if the
    // module names channels.
    const uint32_t mask = arrays.frames != nullptr && modules.uv != nullptr ? uint32_t(modules.uv->uvChannelMask) : 0u;
    CompleteParticleRenderParams(p, settings, mask);
    p.uniformRotation = ComputeUniformRotation(modules, b);
}
}  // namespace

namespace
{
ParticleRenderModules ModulesOf(ParticleSystem& system)
{
    ParticleRenderModules modules;
    modules.color = &system.GetColorModule();
    modules.colorBySpeed = &system.GetColorBySpeedModule();
    modules.initial = &system.GetInitialModule();
    modules.rotation = &system.GetRotationModule();
    modules.rotationBySpeed = &system.GetRotationBySpeedModule();
    modules.size = &system.GetSizeModule();
    modules.sizeBySpeed = &system.GetSizeBySpeedModule();
    modules.uv = &system.GetUVModule();
    return modules;
}
}  // namespace

// Does the whole billboard path at once on the calling thread, without a job or a device buffer.
// The caller passes a block already filled as by FillParticleRenderParams, which is modified here,
// and room in out for 208 bytes per particle. With a sort mode set, the system's own buffer is
// passed to the sort.
void WriteParticleBillboards(ParticleSystem& system, ParticleRenderParams& params, const ParticleRendererSettings& settings, BillboardVertex* out)
{
    ParticleBuffer& buffer = system.GetParticleBuffer();
    ParticleRenderArrays arrays;
    arrays.Init(uint32_t(buffer.GetCount()), system.GetUVModule().enabled, buffer.Uses3DSize());
    PrepareParticlesForRendering(ModulesOf(system), arrays, buffer, params, settings, GetGraphicsCapabilities().needsToSwizzleVertexColors);
    GenerateBillboardGeometry(params, settings, buffer, arrays, out, 0);
    arrays.Free();
}

namespace
{
void RunParticleGeometryJob(const GeometryJobInstruction& instruction)
{
    // The cast works only because output is the first member of the job record, so the address of
    // one is the address of the other.
    ParticleSystemGeometryJob* job = reinterpret_cast<ParticleSystemGeometryJob*>(instruction.output);
    void* vertices = job->output.vertexPointer;
    uint16_t* indices = static_cast<uint16_t*>(job->output.indexPointer);
    // Index memory without vertex memory marks the job that writes the shared quad list, at six
    // indices per quad. When the device grants neither, both branches are skipped and only the
    // cleanup at the end runs.
    if (vertices == nullptr && indices != nullptr)
    {
        WriteQuadIndices(indices, job->output.indexCount / 6);
    }
    else if (vertices != nullptr && job->particles != nullptr)
    {
        PrepareParticlesForRendering(job->modules, job->renderArrays, *job->particles, job->renderParams, job->rendererSettings,
                                     job->swizzleColors);
        const MeshParticleBatchInfo& mesh = job->meshBatchInfo;
        if (mesh.meshCount != 0)
        {
            // The device granted room for the plan's last batch ends.
            const uint32_t last = mesh.batchCount > 0 ? mesh.batchCount - 1u : 0u;
            // Batch ends are running totals, so the last one gives the space needed by the whole
            // plan. The byte size is computed in 64 bits because vertex count times stride may not
            // fit in 32. If the granted room is too small, no mesh geometry is written, but the
            // record is still freed.
            const bool fits = mesh.batchCount > 0 && indices != nullptr &&
                              uint64_t(mesh.batchVertexEnd[last]) * mesh.stride <= job->output.vertexBytes &&
                              mesh.batchIndexEnd[last] <= job->output.indexCount;
            if (fits && mesh.meshCount == 1)
                WriteSingleMeshParticles(mesh, job->renderParams, *job->particles, job->renderArrays, job->meshPivot, vertices, indices,
                                         job->simulateInLocalSpace);
            else if (fits)
                WriteRandomMeshParticles(mesh, job->renderParams, *job->particles, job->renderArrays, job->meshPivot, vertices, indices,
                                         job->simulateInLocalSpace);
        }
        else if (job->particles->GetCount() * kBillboardBytesPerParticle <= job->output.vertexBytes)
            GenerateBillboardGeometry(job->renderParams, job->rendererSettings, *job->particles, job->renderArrays,
                                      static_cast<BillboardVertex*>(vertices), 0);
    }
    // The mesh references go with the job (FreeGeometryJob), then the buffer's.
    ParticleBuffer* particles = job->particles;
    FreeGeometryJob(job);
    // Uses the copy taken before FreeGeometryJob, since job->particles no longer exists at this
    // point. This gives back the reference that PrepareParticleSystemRenderers took.
    if (particles != nullptr)
        ReleaseParticleBuffer(particles);
}

void WaitOnGraphicsFence(uint32_t fence)
{
    if (GfxDevice* device = GetThreadOrMainGfxDevice())
        device->WaitOnCPUFence(fence);
}
}  // namespace

// Yields a limit as scale × view depth + bias, with the minimum in x and the maximum in y. For a
// perspective camera with a far-plane length of 2000, far at 1000 and maxSize 0.5, the maximum
// scale is −1, so a particle at view depth −10 is limited to 10, half of the view's 20 units
// there.
void ComputeParticleSizeLimits(bool orthographic, float farPlaneLength, float far, float minSize, float maxSize, Vector2f& scale,
                               Vector2f& bias)
{
    float minScale, maxScale, minBias, maxBias;
    if (!orthographic)
    {
        minScale = -farPlaneLength * minSize / far;
        maxScale = -farPlaneLength * maxSize / far;
        minBias = maxBias = 0.0f;
    }
    else
    {
        minScale = maxScale = 0.0f;
        minBias = farPlaneLength * minSize;
        maxBias = farPlaneLength * maxSize;
    }
    // A limit that is not finite: the minimum becomes the largest float, the maximum the smallest
    // normal one.
    auto finiteMin = [](float v) { return std::isfinite(v) ? v : std::numeric_limits<float>::max(); };
    auto finiteMax = [](float v) { return std::isfinite(v) ? v : std::numeric_limits<float>::min(); };
    scale = Vector2f(finiteMin(minScale), finiteMax(maxScale));
    bias = Vector2f(finiteMin(minBias), finiteMax(maxBias));
}

// The preparing thread's part of the parameter block: it reads the transform, the camera and the
// system state so that the job does not have to. The rest of the block is derived later by
// CompleteParticleRenderParams.
void FillParticleRenderParams(const ParticleSystemRenderer& renderer, ParticleSystem& system, const Camera* camera,
                              const Matrix4x4f& worldToCamera, float farPlaneLength, ParticleRenderParams& p)
{
    const ParticleSystemState& state = system.GetState();
    const ParticleRendererSettings& settings = renderer.GetSettings();
    // Particles that do not move with the transform are already in world space, so their matrix is
    // the identity.
    p.localToWorld = system.GetParameters().moveWithTransform ? state.localToWorld : Matrix4x4f::identity;
    Quaternionf rotation = Quaternionf::identity();
    if (system.GetGameObjectPtr() != nullptr)
        if (Transform* transform = system.GetGameObject().QueryComponentTransform())
            rotation = transform->GetRotation();
    p.systemRotation.SetTR(Vector3f(0, 0, 0), rotation);
    Matrix4x4f depth;
    MultiplyMatrices3x4(worldToCamera, p.localToWorld, depth);
    // Keeps just the third row of the local-to-camera matrix. Its product with a particle's
    // position gives the view depth, which the size limits scale by.
    for (int c = 0; c < 4; ++c)
        p.depthRow[c] = depth.Get(2, c);
    if (camera != nullptr)
        ComputeParticleSizeLimits(camera->GetOrthographic(), farPlaneLength, camera->GetFar(), settings.minParticleSize,
                                  settings.maxParticleSize, p.sizeLimitScale, p.sizeLimitBias);
    else
    {
        // Without a camera there is no view width to limit the sizes by.
        p.sizeLimitScale = Vector2f(0, 0);
        // With a zero scale, this gives a minimum of 0 and a maximum of the largest float, so
        // sizes pass through unlimited.
        p.sizeLimitBias = Vector2f(0, std::numeric_limits<float>::max());
    }
    p.viewMatrix = worldToCamera;
    p.cameraVelocity = camera != nullptr ? camera->GetVelocity() : Vector3f(0, 0, 0);
    p.particleScale = state.systemScale;
    const UVModule& uv = system.GetUVModule();
    // Counts a script stored unchecked: 0 or less is one tile, the layout holds at most 16383.
    auto tiles = [](int32_t n) { return n < 1 ? 1u : (n > 0x3FFF ? 0x3FFFu : uint32_t(n)); };
    const uint32_t tilesX = uv.enabled ? tiles(uv.tilesX) : 1u;
    const uint32_t tilesY = uv.enabled ? tiles(uv.tilesY) : 1u;
    // Both counts are clamped to 14 bits, so neither can spill into its neighbour. A 4 × 2 sheet
    // is stored as 4 + 2 × 16384 = 32772, and the four bits above stay clear for the channel mask.
    p.sheetLayout = tilesX | (tilesY << 14);
}

namespace
{
// One renderer's mesh geometry in the chunk of its stride: the chunk is shared by the mesh
// renderers of that stride, so that every draw reads its own layout at the chunk's stride.
struct MeshStrideGroup
{
    // The two byte totals grow as renderers are added and serve as the next renderer's starting
    // offsets within the chunk.
    uint32_t stride;
    uint32_t vertexBytes;
    uint32_t indexBytes;
};

// Schedules the mesh jobs of one stride as one chunk under their own fence. The three arrays are
// parallel: entry i of each belongs to the same renderer. Jobs keep their relative order, which is
// the order in which the byte offsets in the draw data were added up.
void ScheduleMeshGroup(GfxDevice& device, uint32_t stride, dynamic_array<GeometryJobInstruction>& instructions,
                       dynamic_array<ParticleSystemRenderer*>& prepared, dynamic_array<uint32_t>& strides)
{
    dynamic_array<GeometryJobInstruction> group(kMemTempAlloc);
    dynamic_array<ParticleSystemRenderer*> renderers(kMemTempAlloc);
    const uint32_t fence = device.AllocateGeometryJobFence();
    for (size_t i = 0; i < instructions.size(); ++i)
        if (strides[i] == stride)
        {
            instructions[i].fence = fence;
            group.push_back(instructions[i]);
            renderers.push_back(prepared[i]);
        }
    DynamicVBOChunkHandle chunk;
    device.ScheduleDynamicVBOGeometryJobs(RunParticleGeometryJob, group.data(), uint32_t(group.size()), kPrimitiveTriangles, &chunk);
    // The chunk handle exists only after scheduling, so it is written to each renderer's draw data
    // here and not in the preparation loop.
    for (ParticleSystemRenderer* renderer : renderers)
        renderer->GetDrawData().geometryChunk = chunk;
    device.EndGeometryJob(fence);
}
}  // namespace

// Collects the renderer's meshes up to the first empty slot and lets InitMeshParticleLayout and
// PlanMeshParticleBatches turn them into a plan. The caller checks the result for zero meshes or
// batches, and owns the plan's references until it passes them to a job or releases them.
void ParticleSystemRenderer::SetupMeshBatches(MeshParticleBatchInfo& info, const ParticleSystem& system)
{
    SharedMeshData* data[kMaxMeshParticleMeshes] = {};
    const uint16_t* indices[kMaxMeshParticleMeshes] = {};
    int32_t indexCounts[kMaxMeshParticleMeshes] = {};
    int count = 0;
    for (; count < kMaxMeshParticleMeshes && m_Settings.cachedMeshes[count] != nullptr; ++count)
    {
        SharedMeshData* mesh = m_Settings.cachedMeshes[count]->AcquireSharedMeshData();
        data[count] = mesh;
        const dynamic_array<uint16_t>& converted = m_MeshTriangleIndices[count];
        // A converted triangle list takes precedence. The mesh's own indices are used directly
        // only if it has a single sub-mesh made of triangles; otherwise the mesh keeps a null list
        // and a count of 0.
        if (!converted.empty())
        {
            indices[count] = converted.data();
            indexCounts[count] = int32_t(converted.size());
        }
        else if (mesh->m_SubMeshes.size() == 1 && mesh->m_SubMeshes[0].topology == kPrimitiveTriangles)
        {
            // The sub-mesh's range of the mesh's own 16-bit indices (checked against the buffer).
            const SubMesh& sub = mesh->m_SubMeshes[0];
            const size_t first = sub.firstByte / 2, available = mesh->GetIndexCount();
            // Subtracting instead of adding keeps a huge indexCount from wrapping past the test.
            // With firstByte 600 and 900 indices available, first is 300 and at most 600 indices
            // are accepted.
            if (first <= available && sub.indexCount <= available - first)
            {
                indices[count] = mesh->GetIndices() + first;
                indexCounts[count] = int32_t(sub.indexCount);
            }
        }
    }
    InitMeshParticleLayout(info, data, indices, indexCounts, count);
    // These are the temporary references acquired in the loop above. They can go now because the
    // plan has taken its own for the meshes it uses.
    for (int k = 0; k < count; ++k)
        data[k]->Release();
    if (info.meshCount == 0)
        return;
    // Padding is needed only when a sort can change which mesh comes at which place; with a single
    // mesh all particles have equal counts, so any order fits the same batches.
    PlanMeshParticleBatches(info, system.GetParticleBuffer(), info.meshCount > 1 && m_Settings.sortMode != kParticleSortModeNone);
    if (GetMeshVertexFormatManagerPtr() != nullptr)
    {
        info.vertexFormat = GetMeshVertexFormatManager().GetVertexFormat(MeshParticleChannelsLayout(info));
        info.vertexDeclaration = info.vertexFormat->GetVertexDeclaration(info.channelMask, nullptr);
    }
}

// Runs once per camera over the renderers it sees. Each either keeps its existing geometry, ends
// with a particle count of 0, or gets a job and offsets into a chunk. Mesh and billboard
// instructions are gathered separately and scheduled after the loop, once the totals are known.
void PrepareParticleSystemRenderers(BaseRenderer** renderers, uint64_t count, const Camera* camera, const Matrix4x4f& worldToCamera)
{
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if (count == 0 || device == nullptr)
        return;
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const bool nativeQuads = caps.hasNativeQuads;
    DynamicVBO& vbo = device->GetDynamicVBO();
    const Matrix4x4f worldToClip = camera != nullptr ? camera->GetWorldToClipMatrix() : Matrix4x4f(Matrix4x4f::kIdentity);
    const uint32_t cullingMask = camera != nullptr ? camera->GetCullingMask() : 0xFFFFFFFFu;
    const float farPlaneLength = camera != nullptr ? camera->CalculateFarPlaneWorldSpaceLength() : 0.0f;

    dynamic_array<GeometryJobInstruction> instructions(kMemTempAlloc);
    dynamic_array<ParticleSystemRenderer*> prepared(kMemTempAlloc);
    dynamic_array<GeometryJobInstruction> meshInstructions(kMemTempAlloc);
    dynamic_array<ParticleSystemRenderer*> meshPrepared(kMemTempAlloc);
    dynamic_array<uint32_t> meshStrides(kMemTempAlloc);
    dynamic_array<MeshStrideGroup> meshGroups(kMemTempAlloc);
    instructions.reserve(size_t(count) + 1);
    uint32_t billboardBytes = 0, largestCount = 0;
    uint32_t fence = 0;
    for (uint64_t i = 0; i < count; ++i)
    {
        ParticleSystemRenderer& renderer = *static_cast<ParticleSystemRenderer*>(static_cast<Renderer*>(renderers[i]));
        ParticleDrawData& draw = renderer.GetDrawData();
        // Geometry is reused only if its chunk is still alive and it was built for the same
        // culling mask and matrices. Billboards depend on the view, so a valid chunk alone is not
        // enough.
        if (vbo.IsHandleValid(draw.geometryChunk) && renderer.HasCachedView(cullingMask, worldToCamera, worldToClip))
            continue;
        GameObject* go = renderer.GetGameObjectPtr();
        ParticleSystem* system = go != nullptr ? static_cast<ParticleSystem*>(go->QueryComponentImplementation(kClassIDParticleSystem)) : nullptr;
        draw.particleCount = system != nullptr ? uint32_t(system->GetParticleBuffer().GetCount()) : 0;
        // The old chunk and plan are cleared before any of the exits below, so a renderer that
        // drops out does not go on pointing at earlier geometry.
        draw.geometryChunk = DynamicVBOChunkHandle();
        draw.meshBatchInfo = MeshParticleBatchInfo();
        renderer.SetCachedView(cullingMask, worldToCamera, worldToClip);
        const ParticleRendererSettings& settings = renderer.GetSettings();
        const bool meshMode = settings.renderMode == kParticleRenderModeMesh;
        if (meshMode)
        {
            // Without a first mesh holding vertex data nothing is drawn.
            Mesh* first = settings.cachedMeshes[0];
            SharedMeshData* data = first != nullptr ? first->AcquireSharedMeshData() : nullptr;
            const bool usable = data != nullptr && data->m_VertexData.GetDataPtr() != nullptr;
            if (data != nullptr)
                data->Release();
            if (!usable)
                continue;
        }
        if (draw.particleCount == 0 || settings.renderMode > kParticleRenderModeMesh)
        {
            draw.particleCount = 0;
            continue;
        }
        ParticleBuffer& buffer = system->GetParticleBuffer();
        MeshParticleBatchInfo meshInfo;
        if (meshMode)
        {
            // The mesh writers turn each particle about its axis of rotation.
            if (!buffer.UsesAxisOfRotation())
                buffer.SetUsesAxisOfRotation();
            renderer.SetupMeshBatches(meshInfo, *system);
            if (meshInfo.meshCount == 0 || meshInfo.batchCount == 0)
            {
                ReleaseMeshParticleBatchInfo(meshInfo);
                draw.particleCount = 0;
                continue;
            }
        }
        ParticleSystemGeometryJob* job = NewGeometryJob(draw.particleCount, system->GetUVModule().enabled, buffer.Uses3DSize());
        // Keeps the buffer alive until the job has run, even if the system lets go of it sooner.
        // RunParticleGeometryJob makes the matching release.
        buffer.Retain();
        job->particles = &buffer;
        job->modules = ModulesOf(*system);
        job->swizzleColors = caps.needsToSwizzleVertexColors;
        FillParticleRenderParams(renderer, *system, camera, worldToCamera, farPlaneLength, job->renderParams);
        job->rendererSettings = settings;
        draw.drawMatrix = job->renderParams.localToWorld;
        GeometryJobInstruction instruction = {};
        instruction.output = &job->output;
        if (meshMode)
        {
            // The plan's mesh references pass to the job with this copy, and FreeGeometryJob drops
            // them. meshInfo must therefore not be released on this path.
            job->meshBatchInfo = meshInfo;
            job->meshPivot = Vector3f(settings.pivot.x, -settings.pivot.z, settings.pivot.y);
            job->simulateInLocalSpace = system->GetParameters().moveWithTransform;
            const uint32_t stride = meshInfo.stride;
            const uint32_t vertices = meshInfo.batchVertexEnd[meshInfo.batchCount - 1];
            const uint32_t indices = meshInfo.batchIndexEnd[meshInfo.batchCount - 1];
            MeshStrideGroup* group = nullptr;
            for (MeshStrideGroup& g : meshGroups)
                if (g.stride == stride)
                    group = &g;
            if (group == nullptr)
            {
                meshGroups.push_back(MeshStrideGroup{stride, 0, 0});
                group = &meshGroups.back();
            }
            // Offsets are whole multiples of the stride. With stride 32, renderers of 100 and 50
            // vertices start at bytes 0 and 3200 and leave the total at 4800.
            draw.vertexByteOffset = RoundUpToMultiple(group->vertexBytes, stride);
            draw.indexByteOffset = group->indexBytes;
            // The node's copy: the layout and the batches (the references stay the job's).
            draw.meshBatchInfo = meshInfo;
            // The job may finish and release the meshes before the draw reads this copy, so
            // pointers left in it could dangle.
            for (MeshParticleEntry& entry : draw.meshBatchInfo.meshes)
                entry.meshData = nullptr, entry.indices = nullptr;
            instruction.stride = stride;
            instruction.vertexCount = vertices;
            instruction.indexCount = indices;
            group->vertexBytes = draw.vertexByteOffset + stride * vertices;
            group->indexBytes += indices * 2;
            meshInstructions.push_back(instruction);
            meshPrepared.push_back(&renderer);
            meshStrides.push_back(stride);
            continue;
        }
        // The billboard fence is allocated for the first billboard renderer, so a camera with only
        // mesh particles takes none here.
        if (fence == 0)
            fence = device->AllocateGeometryJobFence();
        instruction.fence = fence;
        instruction.stride = kParticleBillboardVertexStride;
        instruction.vertexCount = 4 * draw.particleCount;
        instructions.push_back(instruction);
        prepared.push_back(&renderer);
        // Each range starts where the last one ended: after a renderer with 100 particles the next
        // begins at byte 20800. The index offset stays 0 because all ranges read the same quad
        // list.
        draw.vertexByteOffset = billboardBytes;
        draw.indexByteOffset = 0;
        billboardBytes += kBillboardBytesPerParticle * draw.particleCount;
        largestCount = std::max(largestCount, draw.particleCount);
    }
    // Mesh renderers first, one chunk per vertex stride.
    for (const MeshStrideGroup& group : meshGroups)
        ScheduleMeshGroup(*device, group.stride, meshInstructions, meshPrepared, meshStrides);
    if (!instructions.empty())
    {
        if (!nativeQuads)
        {
            // The shared quad index list that every billboard range of the chunk starts at.
            ParticleSystemGeometryJob* job = NewGeometryJob(0, false, false);
            GeometryJobInstruction instruction = {};
            instruction.fence = fence;
            instruction.output = &job->output;
            instruction.stride = 1;
            // Sized for the largest renderer, so 100 particles need 600 indices. The cap of 16384
            // particles matches 65536 vertices, the most that 16-bit indices can tell apart.
            instruction.indexCount = std::min<uint32_t>(largestCount, kMaxParticlesPerBillboardRange) * 6;
            instructions.push_back(instruction);
        }
        DynamicVBOChunkHandle chunk;
        device->ScheduleDynamicVBOGeometryJobs(RunParticleGeometryJob, instructions.data(), uint32_t(instructions.size()),
                                               nativeQuads ? kPrimitiveQuads : kPrimitiveTriangles, &chunk);
        for (ParticleSystemRenderer* renderer : prepared)
            renderer->GetDrawData().geometryChunk = chunk;
        device->EndGeometryJob(fence);
    }
    if (instructions.empty() && meshGroups.empty())
        return;
    // Inserted after all chunks of this call are scheduled, so the fence follows their work. The
    // manager keeps only the latest value.
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        manager->graphicsFence = device->InsertCPUFence();
}

// Registers the file-local WaitOnGraphicsFence as the particle system's way to wait for a graphics
// fence.
void InstallParticleGraphicsFenceWait() { SetParticleGraphicsFenceWait(WaitOnGraphicsFence); }
