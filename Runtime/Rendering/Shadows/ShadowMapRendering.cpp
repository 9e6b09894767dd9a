/*
 * Draws a light's shadow casters into a pooled shadow map and can then resolve that map into a
 * screen-sized shadow texture for the lighting pass. RenderShadowMap waits for the job's fence,
 * sets the light's shader parameters, splits the casters into render jobs and hands them to the
 * device; each job sorts its draws by key, batches neighbours and draws them per cube face,
 * cascade tile or spot view. RenderScreenSpaceShadowMap may follow with the returned map, and a
 * file-level pending record carries the light's reference from the first call to the second. The
 * remaining functions set the keywords and cascade constants for shaders that receive shadows.
 */
#include "Rendering/Shadows/ShadowMapRendering.h"

#include "Foundation/Jobs/JobQueue.h"
#include "GameManagers/BuildSettings.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Math/Geometry/Intersection.h"
#include "Math/Geometry/ProjectionPlanes.h"
#include "Foundation/Log/Log.h"
#include "Rendering/Camera.h"
#include "Rendering/CameraUtil.h"
#include "Rendering/CommandBufferEventLists.h"
#include "Rendering/Culling/BaseRenderer.h"
#include "Rendering/GraphicsSettings.h"
#include "Rendering/Lighting/LightData.h"
#include "Rendering/RenderLoops/PerObjectShaderState.h"
#include "Rendering/RenderLoops/RenderNodeBatcher.h"
#include "Rendering/RenderNodes/RenderMaterialAccess.h"
#include "Rendering/Shadows/ShadowMapJob.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/Shader.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ShaderPass.h"
#include "Shaders/Tinctor/ShaderTags.h"
#include "Textures/RenderTexture.h"
#include "Textures/TempBufferPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The job format for which RenderShadowMap may switch on filtered sampling; a map of another
// format is always point sampled.
const int kShadowMapFormat = 3;
const int kCasterSortKeyDepthBits = 15;

// Indices of the built-in shader parameters written here, looked up by name once. A negative index
// means there is nothing to write, and ShadowSetVec and ShadowSetMat then do nothing.
struct ShadowParamIndices
{
    int worldSpaceLightPos0, lightPositionRange, lightShadowBias, lightSplitsNear, lightSplitsFar, splitSpheres0, splitSqRadii, cascadeScales;
    int worldToShadow0;
    ShadowParamIndices()
    {
        worldSpaceLightPos0 = BuiltinVectorIndex("_WorldSpaceLightPos0");
        lightPositionRange = BuiltinVectorIndex("_LightPositionRange");
        lightShadowBias = BuiltinVectorIndex("qorva_LightShadowBias");
        lightSplitsNear = BuiltinVectorIndex("_LightSplitsNear");
        lightSplitsFar = BuiltinVectorIndex("_LightSplitsFar");
        splitSpheres0 = BuiltinVectorIndex("qorva_ShadowSplitSpheres0");
        splitSqRadii = BuiltinVectorIndex("qorva_ShadowSplitSqRadii");
        cascadeScales = BuiltinVectorIndex("qorva_ShadowCascadeScales");
        worldToShadow0 = BuiltinMatrixIndex("qorva_WorldToShadow0");
    }
};
const ShadowParamIndices& ShadowIds()
{
    // A function-local static is built on first use, and the language makes that safe when several
    // render jobs get here at the same time.
    static const ShadowParamIndices ids;
    return ids;
}

void ShadowSetVec(GfxDevice& device, int index, const Vector4f& v)
{
    if (index >= 0)
        device.GetBuiltinParamValues().SetVectorParam(index, v.x, v.y, v.z, v.w);
}
void ShadowSetMat(GfxDevice& device, int index, const Matrix4x4f& m)
{
    if (index >= 0)
        std::memcpy(device.GetBuiltinParamValues().GetMatrixParam(index), m.GetPtr(), sizeof(float) * 16);
}

// The GL back ends sample depth over -1..1: their constant bias is doubled.
float ShadowBiasScale() { return GetGraphicsCapabilities().usesOpenGLTextureCoords ? 2.0f : 1.0f; }

// The 23-bit shadow caster hash of a draw's material (its shadow caster state); without the
// material system's answer, a hash of the material's identity.
uint64_t CasterHash(const RenderMaterialFunctions& materials, const SharedMaterialData& material)
{
    // The multiplication wraps in 32 bits and the low 23 bits are kept. As the factor is odd, two
    // instance IDs that differ in their low 23 bits still give different hashes.
    const uint32_t hash = materials.getShadowCasterHash != nullptr ? materials.getShadowCasterHash(material)
                                                                   : (uint32_t)materials.getInstanceID(material) * 2654435761u;
    return (uint64_t)(hash & 0x7FFFFFu);
}

}  // namespace

// Fills out with one entry per draw of the casters visible in the given cascade, ordered so that
// draws which can share state are neighbours. Key bits from the top: 41-63 caster hash, 40
// two-sided, 39 extra stream, 23-38 mesh, 15-22 subset, 0-14 depth. DrawShadowCasters relies on
// bits 40 and up, so a change of this layout must be matched there.
void BuildShadowCasterSortKeys(const ShadowMapJob& job, const dynamic_array<ShadowCasterRecord>& casters, uint32_t cascadeBit,
                               dynamic_array<ShadowCasterSortEntry>& out)
{
    const RenderMaterialFunctions& materials = GetRenderMaterialFunctions();
    out.resize_uninitialized(0);
    for (uint32_t c = 0; c < (uint32_t)casters.size(); ++c)
    {
        const ShadowCasterRecord& caster = casters[c];
        // cascadeBit is the cascade's index for a directional light and 0 for a point light's face
        // or a spot light, so bit 0 alone decides visibility in those two cases.
        if ((caster.visibilityMask & (1u << cascadeBit)) == 0)
            continue;
        const RenderNode& node = job.nodes.GetNode(caster.nodeIndex);
        // Depth is taken at the centre of the bounds and shared by all draws of the caster. It
        // affects the order alone, so this rough value is enough.
        Vector4f clip = job.camera.shadowCullWorldToClip.MultiplyVector4(Vector4f(caster.bounds->GetCenter().x, caster.bounds->GetCenter().y,
                                                                                   caster.bounds->GetCenter().z, 1.0f));
        // A zero w would divide by zero, so such a caster sorts as if it were at depth 0. The
        // clamp below keeps casters outside the range from spilling into other key fields.
        float depth = clip.w != 0.0f ? clip.z / clip.w : 0.0f;
        depth = std::clamp(depth, 0.0f, 1.0f);
        for (uint32_t d = caster.firstDraw; d < caster.endDraw; ++d)
        {
            const ShadowCasterDraw& draw = job.draws[d];
            uint64_t key = CasterHash(materials, *draw.material) << 41;
            key |= (uint64_t)(node.GetShadowCastingMode() == kShadowCastingTwoSided ? 1u : 0u) << 40;
            key |= (uint64_t)(node.extraStreamID != 0 ? 1u : 0u) << 39;
            // Only the low 16 bits of the mesh ID fit. Two meshes whose IDs differ by 65536 share
            // this field, which affects nothing but the order, since batching does not test it.
            key |= (uint64_t)(node.meshID & 0xFFFFu) << 23;
            key |= (uint64_t)((uint32_t)draw.subsetIndex & 0xFFu) << kCasterSortKeyDepthBits;
            // Depth 1 becomes 16383, which needs 14 of the 15 bits; depth 0.5 becomes 8191.
            // Smaller depths sort first among draws that agree in all higher fields.
            key |= (uint64_t)((uint32_t)(depth * 16383.0f) & 0x7FFFu);
            out.push_back(ShadowCasterSortEntry{key, c, d});
        }
    }
    // std::sort is not stable, so draws with equal keys may come out in any order.
    std::sort(out.begin(), out.end(), [](const ShadowCasterSortEntry& a, const ShadowCasterSortEntry& b) { return a.key < b.key; });
}

namespace
{
// Particles, trails, lines and particle systems (renderer types 4 to 7) cast without normal bias.
bool CastsWithoutNormalBias(const RenderNode& node)
{
    const int type = (int)(node.rendererData.m_Flags & BaseRenderer::kRendererTypeMask);
    return type >= kRendererLegacyParticle && type <= kRendererParticleSystem;
}

// Draws the casters visible in one view, whose matrices, viewport and bias the caller has already
// set. It walks the sorted entries, adds a draw to the open batch while state and material stay
// the same, and otherwise flushes and applies the pass again. World and view matrices, shadow
// bias, depth bias and cull mode are put back at the end.
void DrawShadowCasters(const ShadowMapJob& job, const dynamic_array<ShadowCasterRecord>& casters, uint32_t cascadeBit, ShaderPassContext& context,
                       bool dynamicBatching, GfxDevice& device)
{
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    dynamic_array<ShadowCasterSortEntry> entries(kMemTempJobAlloc);
    BuildShadowCasterSortKeys(job, casters, cascadeBit, entries);
    // Returning here is harmless because no device state has been changed yet.
    if (entries.empty())
        return;
    device.SetGlobalDepthBias(1.0f, 1.0f);
    // The bias as set for this view, and the same without its normal bias.
    const int biasIndex = ShadowIds().lightShadowBias;
    Vector4f bias(0, 0, 0, 0);
    // The bias is read back from the device because the callers set it differently for each light
    // type and, for cascades, for each tile.
    if (biasIndex >= 0)
        std::memcpy(&bias.x, device.GetBuiltinParamValues().GetVectorParam(biasIndex), sizeof(float) * 4);
    const Vector4f biasWithoutNormal(bias.x, bias.y, 0.0f, bias.w);
    // Neither bias kind (0 or 1) equals -1, so the first draw that has a caster pass always sets
    // the bias.
    int lastBiasKind = -1;
    const RenderMaterialFunctions& materials = GetRenderMaterialFunctions();
    RenderNodeBatcher batcher(&context, job.nodes, dynamicBatching, true);
    // A shifted key has at most 24 bits, so all ones can never match and the next draw must go
    // through ApplyPass.
    uint64_t lastTop = ~0ull;
    int lastCull = -1;
    const SharedMaterialData* lastMaterial = nullptr;
    for (const ShadowCasterSortEntry& entry : entries)
    {
        const ShadowCasterRecord& caster = job.casters[entry.caster];
        const ShadowCasterDraw& draw = job.draws[entry.draw];
        const RenderNode& node = job.nodes.GetNode(caster.nodeIndex);
        int passIndex = 0;
        Tinctor::Pass* casterPass = draw.shader->GetShadowCasterPass(draw.subShaderIndex, &passIndex);
        // A shader without a shadow caster pass casts nothing. The open batch is left alone and
        // may go on with the next entry.
        if (casterPass == nullptr)
            continue;
        const int biasKind = CastsWithoutNormalBias(node) ? 1 : 0;
        if (biasKind != lastBiasKind)
        {
            // The queued nodes belong to the old bias, so they have to be drawn before it changes.
            // Resetting lastTop then keeps the next node from joining a batch without a fresh
            // ApplyPass.
            batcher.Flush();
            ShadowSetVec(device, biasIndex, biasKind != 0 ? biasWithoutNormal : bias);
            lastBiasKind = biasKind;
            lastTop = ~0ull;
        }
        // Dropping 40 bits leaves the caster hash and the two-sided flag. Draws of different
        // meshes or subsets can therefore still share a batch if the batcher accepts the node.
        const uint64_t top = entry.key >> 40;
        // The material pointer is compared as well because two materials can have the same 23-bit
        // hash, and a batch is drawn with the one material given to ApplyPass.
        if (top == lastTop && draw.material == lastMaterial && batcher.CanBatchWith(node))
        {
            batcher.Add(caster.nodeIndex, (uint32_t)draw.subsetIndex);
            continue;
        }
        // The old batch must be drawn before cull mode, fade keyword or pass change, or its nodes
        // would be drawn with the new state.
        batcher.Flush();
        // Two-sided casters force cull mode 0, and -1 is the value that is also restored at the
        // end, so other casters run without a forced mode.
        const int cull = node.GetShadowCastingMode() == kShadowCastingTwoSided ? 0 : -1;
        if (cull != lastCull)
        {
            device.SetForceCullMode(cull);
            lastCull = cull;
        }
        // Only the sign of the fade selects the keyword: -0.3 gives -1, 0 gives 0 and 0.3 gives 1.
        // It has to be set before ApplyPass, which reads the context.
        SetLODFadeKeyword(context, caster.lodFade < 0.0f ? -1 : (caster.lodFade > 0.0f ? 1 : 0));
        batcher.ApplyPass(context, *draw.material, draw.shader, casterPass, passIndex, node.batchFlags, false, nullptr);
        batcher.Add(caster.nodeIndex, (uint32_t)draw.subsetIndex);
        lastTop = top;
        lastMaterial = draw.material;
    }
    batcher.Flush();
    (void)materials;
    // A point light calls this function once per face without setting the bias again, so a bias
    // left without its normal part would carry over to the next face.
    ShadowSetVec(device, biasIndex, bias);
    device.SetWorldMatrix(savedWorld);
    device.SetViewMatrix(savedView);
    device.SetGlobalDepthBias(0.0f, 0.0f);
    device.SetForceCullMode(-1);
}

// Loads one light view into the device. The combined matrix is refreshed last because it depends
// on both matrices set before it.
void SetShadowViewAndProjection(GfxDevice& device, const Matrix4x4f& view, const Matrix4x4f& projection)
{
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.UpdateViewProjectionMatrix();
}

// One render job's share: a point light's faces of its range, a directional light's cascade tiles,
// a spot light's one view, each with the job's caster records.
void DrawShadowMapTiles(const ShadowMapJob& job, ShadowRenderJob& work, GfxDevice& device)
{
    RenderTexture& target = *work.target;
    ShaderPassContext& context = work.context;
    const bool dynamicBatching = work.dynamicBatching;
    dynamic_array<ShadowCasterRecord>& casters = work.casters;
    const float glScale = ShadowBiasScale();
    // Billboards turn towards the light while its map is drawn; the camera's values come back after.
    BillboardCameraParamsScope billboards(context.keywords, device.GetBuiltinParamValues());
    if (job.lightType == kLightPoint)
    {
        billboards.Set(true, Matrix4x4f(Matrix4x4f::kIdentity), job.lightPosition);
        for (int face = work.firstFace; face < work.endFace; ++face)
        {
            // Each face belongs to exactly one job, so the job can clear it itself. The shared
            // surface of the other light types is cleared once in RenderShadowMap instead, as a
            // clear here would wipe casters drawn by another job.
            RenderTexture::SetActive(&target, 0, face, 0, 12);
            device.Clear(kGfxClearAll, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
            SetShadowViewAndProjection(device, job.faceViews[face], job.faceProjections[face]);
            Matrix4x4f viewProjection;
            MultiplyMatrices4x4(job.faceProjections[face], job.faceViews[face], viewProjection);
            Plane planes[6];
            ExtractProjectionPlanes(viewProjection, planes);
            // The mask is rewritten for every face, in this job's own copy of the records, so jobs
            // working on other faces do not disturb it. The value 15 selects the first four of the
            // six planes; the last two are not tested.
            for (ShadowCasterRecord& caster : casters)
                caster.visibilityMask = IntersectAABBPlanesMasked(*caster.bounds, planes, 15) ? 1u : 0u;
            DrawShadowCasters(job, casters, 0, context, dynamicBatching, device);
        }
        return;
    }
    RenderTexture::SetActive(&target, 0, -1, 0, 12);
    if (job.lightType == kLightDirectional)
    {
        const ShadowQualityValues& q = job.quality;
        // Soft cascaded shadows at sufficient quality get 2.5 times the normal bias further down.
        const bool scaleNormalBias = job.shadowType == 2 && job.cascadesAllowed && q.shadows >= 2 && q.distance > 0.0f;
        int index = 0;
        // Tiles are numbered row by row, and index also advances past invalid cascades, so it
        // always matches both the tile and the visibility bit. In a 2 by 2 layout of 1024-texel
        // tiles, index 3 is row 1, column 1, at (1024, 1024).
        for (int row = 0; row < job.rows; ++row)
            for (int column = 0; column < job.columns; ++column, ++index)
            {
                const ShadowCascadeInfo& cascade = job.cascades[index];
                if (!cascade.valid)
                    continue;
                SetShadowViewAndProjection(device, cascade.worldToLightView, cascade.projection);
                billboards.Set(false, cascade.worldToLightView, Vector3f(0.0f, 0.0f, 0.0f));
                // Element (2,2) of the projection as the device's programs see it (on a device whose depth
                // runs 0..1 half of the cascade's), so the bias moves depths alike on every device.
                const float m22 = device.GetDeviceProjectionMatrix().Get(2, 2);
                // The normal bias grows with the larger texel side of the cascade, so coarse
                // cascades push casters further. With a bias of 0.4, texels of 0.05 by 0.03 and
                // the soft factor, the result is 0.4 * 2.5 * 0.05 = 0.05.
                const float normalBias = job.normalBias * (scaleNormalBias ? 2.5f : 1.0f) * std::max(cascade.texelSizeX, cascade.texelSizeY);
                // This must follow SetShadowViewAndProjection, as m22 comes from the projection
                // just loaded, and precede DrawShadowCasters, which reads the bias back.
                ShadowSetVec(device, ShadowIds().lightShadowBias, Vector4f(-job.bias * m22, 1.0f, normalBias, 0.0f));
                const RectInt tile(column * job.tileWidth, row * job.tileHeight, job.tileWidth, job.tileHeight);
                device.SetViewport(tile);
                // One cascade: the outer texel ring keeps the cleared value, so lookups past the map are lit.
                if (job.cascadeCount == 1)
                    device.SetScissorRect(RectInt(tile.x + 1, tile.y + 1, tile.width - 2, tile.height - 2));
                DrawShadowCasters(job, casters, (uint32_t)index, context, dynamicBatching, device);
                // The scissor must not stay on for later drawing. Disabling it is done for every
                // tile, though it is set for a single cascade only.
                device.DisableScissor();
            }
        return;
    }
    SetShadowViewAndProjection(device, job.spotView, job.spotProjection);
    ShadowSetVec(device, ShadowIds().lightShadowBias, Vector4f(job.bias * glScale, 0, 0, 0));
    DrawShadowCasters(job, casters, 0, context, dynamicBatching, device);
}
}  // namespace

// Sets the light's position or direction before the jobs run: w is 1 for a position and 0 for a
// direction. Only the point light gets its bias here, since it is the same for all faces;
// DrawShadowMapTiles sets it for the other types. A point light's range must not be zero, as its
// inverse is stored, 0.1 for a range of 10.
void ShadowMapJobSetupLightParams(const ShadowMapJob& job, GfxDevice& device)
{
    const ShadowParamIndices& ids = ShadowIds();
    const Vector3f& p = job.lightPosition;
    if (job.lightType == kLightPoint)
    {
        ShadowSetVec(device, ids.lightPositionRange, Vector4f(p.x, p.y, p.z, 1.0f / job.range));
        ShadowSetVec(device, ids.worldSpaceLightPos0, Vector4f(p.x, p.y, p.z, 1.0f));
        ShadowSetVec(device, ids.lightShadowBias, Vector4f(job.bias * ShadowBiasScale(), 0, 0, 0));
    }
    else if (job.lightType == kLightDirectional)
        ShadowSetVec(device, ids.worldSpaceLightPos0, Vector4f(job.lightForward.x, job.lightForward.y, job.lightForward.z, 0.0f));
    else
        ShadowSetVec(device, ids.worldSpaceLightPos0, Vector4f(p.x, p.y, p.z, 1.0f));
}

// Chooses how many jobs share the work. A point light is split by faces, so its count is 1, 2, 3
// or 6, all divisors of 6: 800 casters give 6 jobs with 8 workers but 3 with 4 workers. Other
// lights are split by casters, one job per started 128 up to the worker count: 300 casters give
// 300 / 128 + 1 = 3.
int CalculateShadowRenderJobCount(const ShadowMapJob& job, int workerCount)
{
    const int w = std::max(1, workerCount);
    const int c = (int)job.casters.size();
    if (job.lightType == kLightPoint)
    {
        if (c > 768 && w > 5)
            return 6;
        if (c > 384 && w > 2)
            return 3;
        if (c <= 256 || w < 2)
            return 1;
        return 2;
    }
    // With no casters this is still 1, so one job runs and the light's after-shadow-map event is
    // executed.
    return std::min(w, c / 128 + 1);
}

// Returns 1, which makes RenderShadowMap run the jobs one by one, unless jobified rendering is on
// and a job system exists.
int ShadowRenderWorkerCount()
{
    const ShaderPassContext* global = GetGlobalPassContextPtr();
    if (global == nullptr || global->jobifiedRendering == 0 || !JobSystemExists())
        return 1;
    return std::max(1, (int)GetJobQueueThreadCount());
}

// Allocates the jobs and writes them into jobs, which needs room for at least one entry even if
// count is 0. Each job keeps a plain pointer to the ShadowMapJob, so that must outlive them, while
// context and casters are copied because drawing changes them.
void CreateShadowRenderJobs(ShadowRenderJob** jobs, int count, const ShadowMapJob& job, const ShaderPassContext& context, RenderTexture* target,
                            bool dynamicBatching)
{
    const int n = std::max(1, count);
    const size_t casters = job.casters.size();
    for (int i = 0; i < n; ++i)
    {
        ShadowRenderJob* work = QORVA_NEW(ShadowRenderJob, kMemGfxDevice)();
        work->job = &job;
        work->target = target;
        work->dynamicBatching = dynamicBatching;
        work->context.CopyFrom(context);
        work->context.reserved = 0;
        if (job.lightType == kLightPoint)
        {
            // Every job draws its faces with all the casters (the visibility masks are its own).
            work->firstFace = 6 / n * i;
            work->endFace = 6 / n * (i + 1);
            work->casters.assign(job.casters.begin(), job.casters.end());
        }
        else
        {
            const size_t share = casters / (size_t)n;
            const size_t first = share * (size_t)i;
            // The last job takes the remainder: 10 casters in 3 jobs are split as 0-2, 3-5 and
            // 6-9.
            const size_t end = i == n - 1 ? casters : first + share;
            work->casters.assign(job.casters.begin() + first, job.casters.begin() + end);
        }
        jobs[i] = work;
    }
}

// Entry point the device calls for each render job. It draws on the command's own device if there
// is one, else on the global device, with wireframe off for the duration so that the map gets
// filled triangles.
void ExecuteShadowRenderJob(GfxAsyncCommand* command, ThreadSharedObject*)
{
    ShadowRenderJob& work = *static_cast<ShadowRenderJob*>(command);
    const ShadowMapJob& job = *work.job;
    GfxDevice& device = command->device != nullptr ? *command->device : *GetGfxDevice();
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    DrawShadowMapTiles(job, work, device);
    // RenderShadowMap prepared this event before any job started; here it is executed with the
    // job's own context.
    if (job.light != nullptr)
        job.light->GetCommandBuffers().ExecuteEvent(kRenderLightEventAfterShadowMap, work.context, const_cast<RenderNodeQueue&>(job.nodes));
    device.SetWireframe(wireframe);
}

namespace
{
// The map RenderShadowMap made last and its light (one reference held), for the screen-space
// collection of the same map that follows it.
struct PendingShadowMapLight
{
    RenderTexture* map = nullptr;
    LightData* light = nullptr;
};
PendingShadowMapLight gPendingMapLight;

// Replaces the pending pair. The new light is referenced before the old one is released, so
// passing the same light again cannot drop its last reference in between. The map itself is not
// referenced and serves for pointer comparison only.
void SetPendingShadowMapLight(RenderTexture* map, LightData* light)
{
    if (light != nullptr)
        light->AddRef();
    if (gPendingMapLight.light != nullptr)
        gPendingMapLight.light->Release();
    gPendingMapLight.map = map;
    gPendingMapLight.light = light;
}
}  // namespace

void ForgetPendingShadowMapLight() { SetPendingShadowMapLight(nullptr, nullptr); }

// Renders the light's shadow map and returns it, or null if there is no device or the texture
// can't be made. The result is a temporary pool buffer: it goes back to the pool through
// RenderScreenSpaceShadowMap when that is called without stereo, otherwise the caller has to
// release it.
RenderTexture* RenderShadowMap(ShadowMapJob& job, ShaderPassContext& context)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return nullptr;
    TempBufferPool& pool = GetTempBufferPool();
    RenderTexture* texture = pool.GetTempBuffer(job.width, job.height, kDepthFormat16, (RenderTextureFormat)job.format,
                                                job.cube ? (uint32_t)TempBufferPool::kTempBufferCube : 0u, 1, 0, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Shadowmap");
    // Hard shadows without cascades compare one texel; soft shadows and cascades filter the comparison.
    const bool filtered = job.format == kShadowMapFormat && (job.cascadesAllowed || job.shadowType == 2);
    texture->SetFilterMode(filtered ? 1 : 0);
    if (!texture->IsCreated() && !texture->Create())
    {
        // The buffer was already taken from the pool, so it has to be handed back before giving
        // up.
        pool.ReleaseTempBuffer(texture);
        return nullptr;
    }
    CommandBufferEventLists* events = job.light != nullptr ? &job.light->GetCommandBuffers() : nullptr;
    if (events != nullptr)
    {
        events->PrepareEvent(kRenderLightEventBeforeShadowMap, context, job.nodes);
        events->PrepareEvent(kRenderLightEventAfterShadowMap, context, job.nodes);
    }
    // The fence must be passed before the job's results are used; the casters are counted and
    // copied further down.
    SyncFence(job.fence);
    ShadowMapJobSetupLightParams(job, *device);
    if (job.lightType != kLightPoint)
    {
        // One clear for the whole map, before the jobs that share it. Point light jobs clear their
        // own faces.
        RenderTexture::SetActive(texture, 0, -1, 0, 12);
        device->Clear(kGfxClearAll, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
    }
    if (events != nullptr)
        events->ExecuteEvent(kRenderLightEventBeforeShadowMap, context, job.nodes);
    const Matrix4x4f savedProjection = device->GetProjectionMatrix();
    const Matrix4x4f savedView = device->GetViewMatrix();
    const RectInt savedViewport = device->GetViewport();
    const BuildSettings* build = GetBuildSettingsPtr();
    // Dynamic batching is left to the non-jobified path, even if the build settings enable it.
    const bool dynamicBatching = build != nullptr && build->enableDynamicBatching && context.jobifiedRendering == 0;

    // The casters split into render jobs; with graphics jobs the device may run them side by side,
    // otherwise they run one after another on this thread.
    const int workers = ShadowRenderWorkerCount();
    const int count = CalculateShadowRenderJobCount(job, workers);
    ShadowRenderJob* jobs[6];
    dynamic_array<ShadowRenderJob*> manyJobs(kMemTempAlloc);
    ShadowRenderJob** list = jobs;
    // Non-point lights can exceed the fixed array: 768 casters and 7 workers give 7 jobs.
    if (count > 6)
    {
        manyJobs.resize_uninitialized((size_t)count);
        list = manyJobs.data();
    }
    CreateShadowRenderJobs(list, count, job, context, texture, dynamicBatching);
    for (int i = 0; i < count; ++i)
        list[i]->AddRef();  // ours, dropped after the device has run them
    // reinterpret_cast does not adjust pointers, so GfxAsyncCommand has to stay at the very start
    // of ShadowRenderJob.
    GfxAsyncCommand** commands = reinterpret_cast<GfxAsyncCommand**>(list);
    if (workers > 1)
        device->ExecuteAsync(count, ExecuteShadowRenderJob, commands, nullptr, GfxJobDependency());
    else
        device->GfxDevice::ExecuteAsync(count, ExecuteShadowRenderJob, commands, nullptr, GfxJobDependency());
    // When the jobs ran on this device they left their own matrices and viewport behind, so the
    // caller's values are put back.
    device->SetProjectionMatrix(savedProjection);
    device->SetViewMatrix(savedView);
    device->UpdateViewProjectionMatrix();
    device->SetViewport(savedViewport);
    if (events != nullptr)
    {
        // The jobs executed this event with copies of the context, so this call passes the
        // caller's own context, with the map bound again.
        RenderTexture::SetActive(texture, 0, -1, 0, 12);
        events->ExecuteEventGlobalStateOnly(kRenderLightEventAfterShadowMap, context);
    }
    // DropRef returns true for the last reference, and the job is then deleted with the memory
    // label it was allocated with. If something else still holds a job, the deletion is left to
    // that holder.
    for (int i = 0; i < count; ++i)
        if (list[i]->DropRef())
            QORVA_DELETE(list[i], kMemGfxDevice);
    SetPendingShadowMapLight(texture, job.light);
    return texture;
}

// Sets the keywords for receiving shaders. Exactly one of screen, cube and depth ends up enabled;
// screenSpace takes precedence over the light type, so a point light gets the cube keyword only
// without it.
void SetShadowKeywords(ShaderKeywordSet& keywords, int lightType, int shadowType, int projectionMode, bool screenSpace, bool softAllowed)
{
    if (shadowType == 2 && softAllowed)
        keywords.Enable(kKeywordShadowsSoft);
    else
        keywords.Disable(kKeywordShadowsSoft);
    if (lightType == kLightDirectional && shadowType != 0 && projectionMode == 1)
        keywords.Enable(kKeywordShadowsSplitSpheres);
    else
        keywords.Disable(kKeywordShadowsSplitSpheres);
    keywords.Disable(kKeywordShadowsScreen);
    keywords.Disable(kKeywordShadowsCube);
    keywords.Disable(kKeywordShadowsDepth);
    keywords.Enable(screenSpace ? kKeywordShadowsScreen : (lightType == kLightPoint ? kKeywordShadowsCube : kKeywordShadowsDepth));
}

void ClearShadowKeywords(ShaderKeywordSet& keywords)
{
    // Relies on the shadow keywords being consecutive in the enum; one placed outside this range
    // would stay enabled.
    for (int k = kKeywordShadowsDepth; k <= kKeywordShadowsSingleCascade; ++k)
        keywords.Disable((ShaderKeyword)k);
}

bool AreSoftShadowsAllowed(int qualityShadows, float qualityShadowDistance) { return qualityShadows > 1 && qualityShadowDistance > 0.0f; }

// Uploads the cascade constants. All four matrices and spheres and all five distances are read
// whatever cascadeCount is, so unused entries must still hold valid values. Matrix 0 is not
// uploaded here, it only serves as the reference for the scales.
void SetCascadedShadowParams(GfxDevice& device, const Matrix4x4f worldToShadow[4], int cascadeCount, const float d[5], const Vector4f spheres[4],
                             ShaderKeywordSet& keywords)
{
    const ShadowParamIndices& ids = ShadowIds();
    // The check is needed before adding i: with an index of -1, adding 1 would give 0 and
    // overwrite an unrelated parameter.
    if (ids.worldToShadow0 >= 0)
        for (int i = 1; i < 4; ++i)
            ShadowSetMat(device, ids.worldToShadow0 + i, worldToShadow[i]);
    // Neighbouring cascades share a boundary: distances 0, 10, 30, 70, 150 give near values 0, 10,
    // 30, 70 and far values 10, 30, 70, 150.
    ShadowSetVec(device, ids.lightSplitsNear, Vector4f(d[0], d[1], d[2], d[3]));
    ShadowSetVec(device, ids.lightSplitsFar, Vector4f(d[1], d[2], d[3], d[4]));
    if (ids.splitSpheres0 >= 0)
        for (int i = 0; i < 4; ++i)
            ShadowSetVec(device, ids.splitSpheres0 + i, spheres[i]);
    ShadowSetVec(device, ids.splitSqRadii, Vector4f(spheres[0].w, spheres[1].w, spheres[2].w, spheres[3].w));
    float scale[4];
    for (int i = 0; i < 4; ++i)
        scale[i] = Magnitude(Vector3f(worldToShadow[i].Get(0, 0), worldToShadow[i].Get(1, 0), worldToShadow[i].Get(2, 0)));
    // Each component is cascade 0's scale relative to that cascade's: 0.1 against 0.05 gives about
    // 2. The small constant avoids a division by zero if a matrix is all zeros.
    ShadowSetVec(device, ids.cascadeScales,
                 Vector4f(1.0f, (scale[0] + 1e-6f) / (scale[1] + 1e-6f), (scale[0] + 1e-6f) / (scale[2] + 1e-6f), (scale[0] + 1e-6f) / (scale[3] + 1e-6f)));
    if (cascadeCount < 2)
        keywords.Enable(kKeywordShadowsSingleCascade);
    else
        keywords.Disable(kKeywordShadowsSingleCascade);
}

Material* GetScreenSpaceShadowsMaterial()
{
    // Static, so the same slot is passed in on every call.
    static PPtr<Material> slot;
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    return GetBuiltinShaderMaterial(settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows), slot, 1, 61);
}

namespace
{
// Single-pass stereo: one quad per eye, only that eye drawn, over its own half of the texture
// coordinates when the eyes lie side by side, with the rays of that eye's projection (in its view
// space, +z forward). The eyes' stereo matrices are the camera's again afterwards.
void DrawFullScreenQuadsWithFarPlaneRaysPerEye(const Camera& camera, const ChannelAssigns* channels, GfxDevice& device)
{
    const float farPlane = camera.GetProjectionFar();
    const bool sideBySide = device.GetSinglePassStereo() == 1;
    SinglePassStereoStateScope stereoState(device);
    Matrix4x4f savedProjection[2], savedView[2];
    for (int eye = 0; eye < 2; ++eye)
    {
        // The eye matrices are saved before the loop below overwrites them with the full-screen
        // projection.
        savedProjection[eye] = device.GetStereoMatrix(static_cast<MonoOrStereoscopicEye>(eye), kStereoMatrixProj);
        savedView[eye] = device.GetStereoMatrix(static_cast<MonoOrStereoscopicEye>(eye), kStereoMatrixView);
    }
    Matrix4x4f ortho;
    CalculateFullScreenOrthoMatrix(-1.0f, 100.0f, false, device, ortho);
    device.SetWorldMatrix(Matrix4x4f::identity);
    for (int eye = 0; eye < 2; ++eye)
    {
        const float offset = sideBySide ? 0.5f * eye : 0.0f, width = sideBySide ? 0.5f : 1.0f;
        Vector3f rays[4];
        static const float kClip[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
        if (!camera.IsImplicitProjectionMatrix())
        {
            // A custom projection may be off-centre, so its corner rays come from unprojecting
            // clip-space corners instead of from the field of view.
            Matrix4x4f inverse;
            Matrix4x4f::Invert_Full(camera.GetStereoProjectionMatrix(static_cast<StereoscopicEye>(eye)), inverse);
            for (int i = 0; i < 4; ++i)
            {
                Vector4f p = inverse.MultiplyVector4(Vector4f(kClip[i][0], kClip[i][1], 0.95f, 1.0f));
                if (std::fabs(p.w) < 1e-7f)
                {
                    rays[i] = Vector3f::zero;
                    continue;
                }
                Vector3f v(p.x / p.w, p.y / p.w, p.z / p.w);
                // Stretches the view-space point until its depth equals the far plane. For (1,
                // 0.5, -2) and a far plane of 100 the factor is 50, which gives (50, 25, 100) once
                // z is made positive. A point with almost no depth gives a zero ray.
                v *= std::fabs(v.z) > 1e-7f ? farPlane / std::fabs(v.z) : 0.0f;
                rays[i] = Vector3f(v.x, v.y, std::fabs(v.z));
            }
        }
        else
        {
            // Half the height and width of the far plane: a 60 degree field of view and a far
            // plane of 100 give t = 57.7, and an aspect of 2 gives a = 115.5.
            const float t = std::tan(camera.GetFov() * 0.5f * 3.14159265358979f / 180.0f) * farPlane, a = camera.GetAspect() * t;
            rays[0] = Vector3f(-a, -t, farPlane), rays[1] = Vector3f(a, -t, farPlane);
            rays[2] = Vector3f(a, t, farPlane), rays[3] = Vector3f(-a, t, farPlane);
        }
        // The argument is a bit mask: 1 and 2 select one eye each, and the 3 after the loop
        // selects both again.
        device.SetStereoActiveEye(1 << eye);
        device.SetStereoMatrix(static_cast<MonoOrStereoscopicEye>(eye), kStereoMatrixProj, ortho);
        device.SetStereoMatrix(static_cast<MonoOrStereoscopicEye>(eye), kStereoMatrixView, Matrix4x4f::identity);
        static const float kCorners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
        device.ImmediateBegin(kPrimitiveQuads, channels);
        for (int i = 0; i < 4; ++i)
        {
            // The normal channel carries the far-plane ray, not a surface normal. Rays and corners
            // are listed in the same order, so index i must mean the same corner in both tables.
            device.ImmediateNormal(rays[i].x, rays[i].y, rays[i].z);
            device.ImmediateTexCoordForUnit(0, offset + width * kCorners[i][0], kCorners[i][1], 0.0f);
            device.ImmediateVertex(kCorners[i][0], kCorners[i][1], 0.1f);
        }
        device.ImmediateEnd();
    }
    device.SetStereoActiveEye(3);
    for (int eye = 0; eye < 2; ++eye)
    {
        device.SetStereoMatrix(static_cast<MonoOrStereoscopicEye>(eye), kStereoMatrixProj, savedProjection[eye]);
        device.SetStereoMatrix(static_cast<MonoOrStereoscopicEye>(eye), kStereoMatrixView, savedView[eye]);
    }
}
}  // namespace

// Draws a quad over the unit square with a view-space ray to the far plane at each corner, so a
// shader can rebuild positions from depth. The caller must have loaded a full-screen projection
// and applied the pass.
void DrawFullScreenQuadWithFarPlaneRays(const Camera& camera, const ChannelAssigns* channels)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    if (device->GetSinglePassStereo() != 0)
    {
        DrawFullScreenQuadsWithFarPlaneRaysPerEye(camera, channels, *device);
        return;
    }
    const float farPlane = camera.GetProjectionFar();
    // View space with +z forward: scale(1, 1, -1) x world-to-camera.
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f toView;
    MultiplyMatrices4x4(flip, camera.GetWorldToCameraMatrix(), toView);
    static const float kCorners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    Vector3f rays[4];
    for (int i = 0; i < 4; ++i)
        rays[i] = toView.MultiplyPoint3(camera.ViewportToWorldPoint(Vector3f(kCorners[i][0], kCorners[i][1], farPlane)));
    device->SetWorldMatrix(Matrix4x4f::identity);
    device->ImmediateBegin(kPrimitiveQuads, channels);
    for (int i = 0; i < 4; ++i)
    {
        device->ImmediateNormal(rays[i].x, rays[i].y, rays[i].z);
        device->ImmediateTexCoordForUnit(0, kCorners[i][0], kCorners[i][1], 0.0f);
        device->ImmediateVertex(kCorners[i][0], kCorners[i][1], 0.1f);
    }
    device->ImmediateEnd();
}

// Resolves a shadow map into a screen-sized texture and returns it, or null on failure. Without
// stereo the shadow map is released to the pool on every path, so the caller must not use it
// afterwards; with stereo it stays with the caller. The returned texture is a pool buffer as well.
RenderTexture* RenderScreenSpaceShadowMap(Camera& camera, int shadowType, RenderTexture* shadowMap, int projectionMode, ShaderPassContext& context,
                                          bool stereo)
{
    TempBufferPool& pool = GetTempBufferPool();
    GfxDevice* device = GetGfxDevice();
    // The light whose map this is runs its command buffers around the collection; the collection
    // takes over the reference RenderShadowMap kept, whatever happens below.
    LightData* light = nullptr;
    if (shadowMap != nullptr && shadowMap == gPendingMapLight.map)
    {
        light = gPendingMapLight.light;
        // Cleared without a Release because the reference moves to lightReference below, whose
        // destructor drops it on every return path.
        gPendingMapLight = PendingShadowMapLight();
    }
    struct LightReference
    {
        LightData* light;
        ~LightReference()
        {
            if (light != nullptr)
                light->Release();
        }
    } lightReference{light};
    Material* material = device != nullptr ? GetScreenSpaceShadowsMaterial() : nullptr;
    if (material == nullptr)
    {
        LogStringOnce("Screenspace cascaded shadow map support is disabled in graphics settings", kLogModeWarning);
        if (!stereo && shadowMap != nullptr)
            pool.ReleaseTempBuffer(shadowMap);
        return nullptr;
    }
    // The collection reads the map as a depth map.
    ShaderKeywordSet& keywords = context.keywords;
    keywords.Disable(kKeywordShadowsSoft);
    if (shadowType != 0 && projectionMode == 1)
        keywords.Enable(kKeywordShadowsSplitSpheres);
    else
        keywords.Disable(kKeywordShadowsSplitSpheres);
    keywords.Enable(kKeywordShadowsDepth);
    keywords.Disable(kKeywordShadowsScreen);
    keywords.Disable(kKeywordShadowsCube);

    const Rectf rect = camera.GetRenderRectangle();
    // Sizes are rounded and kept at 1 or more, so a rectangle 0.3 pixels wide still asks for a
    // valid texture.
    const int width = std::max(1, (int)std::lround(rect.width)), height = std::max(1, (int)std::lround(rect.height));
    RenderTexture* target = pool.GetTempBuffer(width, height, kDepthFormatNone, (RenderTextureFormat)0, 0, 1, 0, 1);
    if (target == nullptr || (!target->IsCreated() && !target->Create()))
    {
        if (target != nullptr)
            pool.ReleaseTempBuffer(target);
        if (!stereo && shadowMap != nullptr)
            pool.ReleaseTempBuffer(shadowMap);
        return nullptr;
    }
    target->SetName("Screenspace ShadowMap");
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    device->Clear(kGfxClearAll, ColorRGBAf(1.0f, 0.0f, 1.0f, 0.0f), 1.0f, 0);
    // The screen-space events need a node queue, but no objects are drawn here, so an empty one is
    // passed.
    RenderNodeQueue noNodes(kMemTempJobAlloc);
    if (light != nullptr)
    {
        light->GetCommandBuffers().PrepareEvent(kRenderLightEventBeforeScreenspaceMask, context, noNodes);
        light->GetCommandBuffers().ExecuteEvent(kRenderLightEventBeforeScreenspaceMask, context, noNodes);
    }
    {
        // The scope ends before the shadow map is released and the later event runs, so the
        // full-screen matrices are confined to the collection draw.
        DeviceMatrixScope matrices(*device);
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f, false, *device);
        static const Tinctor::FastPropertyName kShadowMapTexture("_ShadowMapTexture");
        material->SetTexture(kShadowMapTexture, shadowMap);
        // Soft shadows on a capable device use the sub-shader tagged for the wide filter.
        int subShader = 0;
        if (Shader* shader = material->GetShader(); shader != nullptr && shadowType == 2 &&
                                                     AreSoftShadowsAllowed(GetShadowQualityValues().shadows, GetShadowQualityValues().distance) &&
                                                     GetGraphicsCapabilities().shaderCaps > 29)
        {
            const int found = shader->FindSubShaderWithTagValue(GetShaderTagID("ShadowmapFilter"), GetShaderTagID("PCF_5x5"));
            // Sub-shader 0 is the fallback when no sub-shader has the tag.
            subShader = found > 0 ? found : 0;
        }
        // If the pass can't be set, nothing is drawn and the target keeps its cleared colour.
        if (const ChannelAssigns* channels = material->SetPassSlow(0, context, subShader))
            DrawFullScreenQuadWithFarPlaneRays(camera, channels);
        // The material lives on after this call while the map may go back to the pool, so it must
        // not keep pointing at it.
        material->SetTexture(kShadowMapTexture, nullptr);
    }
    if (!stereo && shadowMap != nullptr)
        pool.ReleaseTempBuffer(shadowMap);
    // The lighting that follows samples the collected texture.
    if (shadowType == 2)
        keywords.Enable(kKeywordShadowsSoft);
    else
        keywords.Disable(kKeywordShadowsSoft);
    if (shadowType != 0 && projectionMode == 1)
        keywords.Enable(kKeywordShadowsSplitSpheres);
    else
        keywords.Disable(kKeywordShadowsSplitSpheres);
    keywords.Enable(kKeywordShadowsScreen);
    keywords.Disable(kKeywordShadowsDepth);
    keywords.Disable(kKeywordShadowsCube);
    if (light != nullptr)
    {
        light->GetCommandBuffers().PrepareEvent(kRenderLightEventAfterScreenspaceMask, context, noNodes);
        light->GetCommandBuffers().ExecuteEvent(kRenderLightEventAfterScreenspaceMask, context, noNodes);
    }
    return target;
}
