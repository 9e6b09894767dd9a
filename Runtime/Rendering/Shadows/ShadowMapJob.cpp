/*
 * Decides whether a shadowed light gets a map and of what size and format, then gathers its
 * casters and builds its matrices. The scheduling function works on the calling thread: it waits
 * for the light's culling fence, runs the callbacks, prepares render nodes, fits the size to the
 * memory budget and hands the job to a worker. The worker copies the light's values, turns nodes
 * into caster records and draw ranges, and computes matrices by light type. The job is reference
 * counted and its results may be read once its fence has been passed. Quality and device values
 * are read afresh for each scheduled light.
 */
#include "Rendering/Shadows/ShadowMapJob.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Rendering/CullResults.h"
#include "Rendering/GraphicsSettings.h"
#include "Rendering/Lighting/LightData.h"
#include "Rendering/RenderNodes/RenderMaterialAccess.h"
#include "Rendering/RenderQuality.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/Shader.h"

#include "Foundation/Log/Log.h"
#include "Math/Geometry/Intersection.h"
#include "Rendering/Culling/BaseRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace
{
// These numbers index the device's supportsRenderTextureFormat table and are also what the job
// stores as its format, so they have to match the device's numbering.
const int kShadowFormatARGB32 = 0;
const int kShadowFormatDepth = 1;
const int kShadowFormatShadowMap = 3;
const int kShadowFormatRGFloat = 12;
const int kShadowFormatRFloat = 14;
const int kShadowFormatRHalf = 15;

// Rounds up to a power of two by copying the highest set bit into all lower bits and adding one:
// 1000 becomes 999, then 1023, then 1024. Zero and negative input give 0, which the size
// calculation later raises to its minimum.
int ShadowNextPow2(int v)
{
    uint32_t x = (uint32_t)std::max(v, 0);
    if (x == 0)
        return 0;
    // Without this step an exact power would double: 1024 has to go through 1023 to come back as
    // 1024.
    --x;
    x |= x >> 1;
    x |= x >> 2;
    x |= x >> 4;
    x |= x >> 8;
    x |= x >> 16;
    return (int)(x + 1);
}

// Kilobytes of a render texture of the size and format with a depth buffer, as the pool counts it.
int64_t ShadowMapMemoryKB(int width, int height, int format, bool cube)
{
    int bytesPerPixel;
    switch (format)
    {
        case kShadowFormatRGFloat: bytesPerPixel = 8; break;
        case kShadowFormatRHalf: bytesPerPixel = 2; break;
        default: bytesPerPixel = 4; break;
    }
    // Depth formats have no colour surface: only the depth buffer counts.
    const bool depthOnly = format == kShadowFormatShadowMap || format == kShadowFormatDepth;
    // The added 4 bytes are the depth buffer, so a two-channel float map costs 12 bytes a pixel
    // and a depth-only one costs 4.
    const int64_t perPixel = (depthOnly ? 0 : bytesPerPixel) + 4;
    // Widening the first factor keeps the product in 64 bits, and dividing last keeps small maps
    // from rounding down early. A 1024 cube in single float is 1024 * 1024 * 8 * 6 / 1024 = 49152.
    return (int64_t)width * height * perPixel * (cube ? 6 : 1) / 1024;
}

// Fields not assigned here keep the defaults of the struct: pointShadowsAsARGB32 stays false and
// usedMemoryBytes stays 0.
ShadowDeviceInfo DefaultShadowDeviceInfo()
{
    ShadowDeviceInfo info;
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    info.renderTextures = caps.hasRenderToTexture;
    info.depthRenderTextures = caps.hasDepthRenderTextures || caps.supportsRenderTextureFormat[kShadowFormatDepth];
    info.cubeRenderTextures = caps.hasRenderToCubemap;
    info.nativeShadowMaps = caps.hasNativeShadowMap;
    info.rFloat = caps.supportsRenderTextureFormat[kShadowFormatRFloat];
    info.rgFloat = caps.supportsRenderTextureFormat[kShadowFormatRGFloat];
    info.rHalf = caps.supportsRenderTextureFormat[kShadowFormatRHalf];
    info.argb32 = caps.supportsRenderTextureFormat[kShadowFormatARGB32];
    info.videoMemoryMB = caps.videoMemoryMB;
    info.maxRenderTextureSize = caps.maxRenderTextureSize;
    info.maxCubeMapSize = caps.maxCubeMapSize;
    info.useCascadedShadowMaps = GetShadowTierSettings().useCascadedShadowMaps;
    return info;
}

// The data pointer is the job itself. Running it takes and drops no reference; the destructor's
// wait on the fence is what keeps the job alive while a worker is inside.
void ShadowMapJobBody(void* data) { static_cast<ShadowMapJob*>(data)->Run(); }

// The loaded graphics settings: the active hardware tier's cascade switch and the screen-space
// shadows shader. A game without the settings gets the defaults (no cascades), said once.
ShadowTierSettings ShadowTierSettingsFromGraphicsSettings()
{
    ShadowTierSettings result;
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
    {
        LogStringOnce("Rendering: the game has no GraphicsSettings; shadows are sampled from their maps (no cascades, no screen-space pass).",
                      kLogModeWarning);
        return result;
    }
    result.useCascadedShadowMaps = settings->GetCurrentTierSettings().useCascadedShadowMaps;
    result.screenSpaceShadows = settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).m_Shader;
    return result;
}
// Never null, since the setter puts the default reader back when given null; the getter can
// therefore call it without a test.
ShadowTierSettingsFunction gShadowTierSettings = ShadowTierSettingsFromGraphicsSettings;
}  // namespace

void SetShadowTierSettingsFunction(ShadowTierSettingsFunction function)
{
    gShadowTierSettings = function != nullptr ? function : ShadowTierSettingsFromGraphicsSettings;
}
ShadowTierSettings GetShadowTierSettings() { return gShadowTierSettings(); }

// Walks all casters once per renderer type that has listeners, so each callback receives one
// contiguous array of its own type. A type with listeners but no casters is still invoked, with a
// count of 0.
void InvokeShadowCasterCullingCallbacks(const IndexList* casters, const SceneCullingParameters& scene, const LightData& light)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    dynamic_array<BaseRenderer*> renderers(kMemTempAlloc);
    for (int type = 0; type < GlobalCallbacks::kRendererTypeCount; ++type)
    {
        if (callbacks.rendererTypeCullingCallbacks[type].IsEmpty())
            continue;
        // Empties the shared list, otherwise a type would also receive the renderers gathered for
        // the type before it.
        renderers.resize_uninitialized(0);
        for (int a = 0; a < kRendererArrayCount; ++a)
            for (int i = 0; i < casters[a].size; ++i)
            {
                BaseRenderer* renderer = scene.renderers[a].nodes[casters[a][i]].renderer;
                if (renderer != nullptr && (int)renderer->GetRendererType() == type)
                    renderers.push_back(renderer);
            }
        callbacks.rendererTypeCullingCallbacks[type].Invoke(renderers.data(), (uint64_t)renderers.size(), nullptr, light.m_WorldToLocal);
    }
}

ShadowDeviceInfo GetShadowDeviceInfo() { return DefaultShadowDeviceInfo(); }

ShadowQualityValues GetShadowQualityValues()
{
    const RenderQualityValues q = GetRenderQualityValues();
    ShadowQualityValues v;
    v.shadows = q.shadows;
    v.projection = q.shadowProjection;
    v.distance = q.shadowDistance;
    v.resolution = q.shadowResolution;
    v.cascades = q.shadowCascades;
    v.cascade2Split = q.shadowCascade2Split;
    v.cascade4Split = Vector3f(q.shadowCascade4Split[0], q.shadowCascade4Split[1], q.shadowCascade4Split[2]);
    v.nearPlaneOffset = q.shadowNearPlaneOffset;
    return v;
}

// All three abilities are needed together, so a device without cube render textures fails this
// test whatever kind of light is asked about.
bool DeviceSupportsShadows()
{
    const ShadowDeviceInfo device = GetShadowDeviceInfo();
    return device.renderTextures && device.depthRenderTextures && device.cubeRenderTextures;
}

bool IsShadowRenderingAvailable(bool checkDistance)
{
    if (!DeviceSupportsShadows())
        return false;
    const RenderQualityValues q = GetRenderQualityValues();
    // With shadows switched on and a distance of 0, the answer is true without the distance check
    // and false with it.
    return q.shadows != 0 && (!checkDistance || q.shadowDistance > 0.0f);
}

// ---------------------------------------------------------------------------------------------
// The job record

ShadowMapJob::ShadowMapJob(LightData& lightData, const MinMaxAABB& receivers, const ShadowCullData& cameraData, const ShadowQualityValues& q)
    : refCount(1), light(&lightData), receiverBounds(&receivers), projectionMode(q.projection), width(0), height(0), cube(false),
      resolutionShift(0), explicitResolution(0), nearPlaneOffset(q.nearPlaneOffset), format(kShadowFormatShadowMap), casterBounds(),
      camera(cameraData), casters(kMemTempJobAlloc), draws(kMemTempJobAlloc), casterSources(kMemTempJobAlloc), lightType(lightData.m_Type), range(0), shadowType(0), bias(0),
      normalBias(0), lightPosition(0, 0, 0), lightForward(0, 0, 1), lightNearPlane(0), nodes(kMemTempJobAlloc), fence(), columns(1), rows(1),
      tileWidth(0), tileHeight(0), cascadesDone(0), cascadeCount(1), cascadesAllowed(false), quality(q)
{
    // Balanced by the Release in the destructor, so the light outlives the worker's reads. The
    // receiver bounds are kept as a bare pointer: the caller's box must stay valid for as long as
    // the job may use it.
    light->AddRef();
    stableFitProjection.SetIdentity();
    stableFitCameraToWorld.SetIdentity();
    std::memset(static_cast<void*>(worldToShadow), 0, sizeof(worldToShadow));
    // Zeroing also sets each cascade's valid flag to false, so a cascade that is not computed does
    // not pass for a usable one.
    std::memset(static_cast<void*>(cascades), 0, sizeof(cascades));
    std::memset(static_cast<void*>(faceViews), 0, sizeof(faceViews));
    std::memset(static_cast<void*>(faceProjections), 0, sizeof(faceProjections));
    std::memset(static_cast<void*>(faceDirections), 0, sizeof(faceDirections));
    std::memset(static_cast<void*>(&spotView), 0, sizeof(spotView));
    std::memset(static_cast<void*>(&spotProjection), 0, sizeof(spotProjection));
    // Minus infinity lies below every finite number, so an entry that was not filled in cannot be
    // taken for a real sphere, as one with a w of zero might be.
    for (Vector4f& sphere : splitSpheres)
        sphere = Vector4f(0, 0, 0, -std::numeric_limits<float>::infinity());
    // One entry more than there are cascades, because n consecutive ranges have n + 1 borders.
    for (int i = 0; i < kMaxShadowCascades + 1; ++i)
        splitDistances[i] = splitFractions[i] = 0.0f;
}

ShadowMapJob::~ShadowMapJob()
{
    // Has to come first: the worker may still be reading the nodes and the light that the next two
    // lines give up. Dropping the last reference can therefore block until the job has run.
    SyncFence(fence);
    nodes.ReleaseNodes();
    light->Release();
}

void ShadowMapJob::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 marks the last owner. The
    // acquire-release order makes the other owners' earlier writes visible to the thread that
    // deletes.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    ShadowMapJob* self = this;
    QORVA_DELETE(self, kMemTempJobAlloc);
}

// ---------------------------------------------------------------------------------------------
// Size and scheduling

int CalculateShadowMapSize(const ShadowCullData& camera, const CameraLight& light, int shift, int explicitResolution, const ShadowDeviceInfo& device)
{
    // Elements 2 and 3 of a screen rectangle are its width and height as fractions of the view;
    // they become pixels when multiplied by the view size below.
    float w = light.screenRects[0][2];
    float h = light.screenRects[0][3];
    if (camera.stereo)
    {
        // In stereo the larger extent of the two eyes counts, so one size serves both.
        w = std::max(w, light.screenRects[1][2]);
        h = std::max(h, light.screenRects[1][3]);
    }
    const bool largeMemory = device.videoMemoryMB >= 480.0f;
    const float pixelWidth = camera.viewWidth;
    const float pixelHeight = camera.viewHeight;
    int size, limit, minimum;
    switch (light.type)
    {
        case kLightSpot:
            // The shift applies to the automatic size alone; an explicit resolution is rounded up
            // but not reduced by the quality level. A spot light 576 pixels wide gives 1152,
            // rounds to 2048, and ends at 1024 with a shift of 1.
            size = explicitResolution > 0 ? ShadowNextPow2(explicitResolution)
                                          : ShadowNextPow2((int)(std::max(h * pixelHeight, w * pixelWidth) * 2.0f)) >> shift;
            limit = std::min(largeMemory ? 2048 : 1024, device.maxRenderTextureSize);
            minimum = 16;
            break;
        case kLightDirectional:
            // Depends on the view's longer side, not on the light's rectangle. For 1920 pixels,
            // 1920 * 3.8 is about 7296 and rounds to 8192; a shift of 0 is then cut to 4096 on a
            // large-memory device, and a shift of 3 gives 1024.
            size = explicitResolution > 0 ? ShadowNextPow2(explicitResolution)
                                          : ShadowNextPow2((int)((float)(int)std::max(pixelHeight, pixelWidth) * 3.8f)) >> shift;
            limit = std::min(largeMemory ? 4096 : 2048, device.maxRenderTextureSize);
            minimum = 32;
            break;
        case kLightPoint:
            // The size is that of one cube face, without the doubling of spot lights, and it is
            // limited by the cube map maximum instead of the render texture one.
            size = explicitResolution > 0 ? ShadowNextPow2(explicitResolution)
                                          : ShadowNextPow2((int)std::max(h * pixelHeight, w * pixelWidth)) >> shift;
            limit = std::min(largeMemory ? 1024 : 512, device.maxCubeMapSize);
            minimum = 16;
            break;
        default: return 128;
    }
    // A light with an empty rectangle comes out as 0 and still gets the minimum.
    return size < minimum ? minimum : std::min(size, limit);
}

// On success the caller owns the job's single reference and has to Release it; each null return
// has already released whatever was made. A returned job may still turn out to have no casters
// once it has run.
ShadowMapJob* ScheduleShadowCulling(CullResults& results, int shadowedLightIndex, const MinMaxAABB& receiverBounds)
{
    if (!receiverBounds.IsValid() || results.shadowCullData == nullptr || shadowedLightIndex < 0 ||
        shadowedLightIndex >= (int)results.shadowedLights.size())
        return nullptr;
    ShadowedLight& shadowed = results.shadowedLights[(size_t)shadowedLightIndex];
    const CameraLight& entry = results.cameraLights.lights[(size_t)shadowed.activeLightIndex];
    // The culling work behind this fence fills the caster lists, so the callbacks and the node
    // preparation below must not read them earlier.
    SyncFence(shadowed.fence);
    SceneCullingParameters& scene = results.sceneCullParameters;
    GlobalCallbacks::Get().cullingFinishedCallbacks.Invoke(shadowed.casters, scene.renderers);
    InvokeShadowCasterCullingCallbacks(shadowed.casters, scene, *entry.data);

    const ShadowQualityValues quality = GetShadowQualityValues();
    const ShadowDeviceInfo device = GetShadowDeviceInfo();
    LightData& lightData = *entry.data;
    ShadowMapJob* job = QORVA_NEW(ShadowMapJob, kMemTempJobAlloc)(lightData, receiverBounds, *results.shadowCullData, quality);
    job->cascadesAllowed = device.useCascadedShadowMaps;
    job->explicitResolution = lightData.m_Shadows.m_CustomResolution;
    const int level = lightData.m_Shadows.m_Resolution == -1 ? quality.resolution : lightData.m_Shadows.m_Resolution;
    // Each level doubles the automatic size: level 3 shifts by 0, level 0 by 3, an eighth of the
    // full size. A light whose own setting is -1 takes the level from the quality settings.
    job->resolutionShift = 3 - level;
    // Must come before the map size is settled, because the height depends on the cascade count
    // found here.
    job->SetupCascades();

    job->SetCasterSources(shadowed.casters, scene.renderers);
    RenderNodePreparation* preparation = BeginPrepareRenderNodes(job->nodes, shadowed.casters, scene.renderers, scene.lodData, kPrepareShadowCastersOnly);
    if (preparation == nullptr)
    {
        job->Release();
        return nullptr;
    }
    // From here to EndPrepareRenderNodes a failure is only noted in this flag. An early return
    // would leave the started preparation unfinished while the job that owns the nodes is
    // destroyed.
    bool ok = true;
    int width = CalculateShadowMapSize(*results.shadowCullData, entry, job->resolutionShift, job->explicitResolution, device);
    int height = width;
    if (lightData.m_Type == kLightPoint)
    {
        // Point lights store distance-like values in a colour format, tried in a fixed order:
        // ARGB32 if the device asks for it, else single float, two-channel float, then half. With
        // none of them the light gets no map.
        if (!device.cubeRenderTextures)
            ok = false;
        else if (device.pointShadowsAsARGB32)
        {
            job->format = kShadowFormatARGB32;
            ok = device.argb32;
        }
        else if (device.rFloat)
            job->format = kShadowFormatRFloat;
        else if (device.rgFloat)
            job->format = kShadowFormatRGFloat;
        else if (device.rHalf)
            job->format = kShadowFormatRHalf;
        else
            ok = false;
        job->cube = true;
    }
    else
    {
        // Two cascades need half the area: a width of 2048 gives 2048 by 1024, room for two
        // squares of 1024.
        if (job->cascadeCount == 2)
            height = width / 2;
        job->format = device.nativeShadowMaps ? kShadowFormatShadowMap : kShadowFormatDepth;
        job->cube = false;
    }
    if (ok)
    {
        // A third of the free video memory at most: the map is halved until it fits.
        const int64_t budget = (int64_t)(0.3 * (double)((int64_t)(device.videoMemoryMB * 1024.0f) - (int64_t)(device.usedMemoryBytes / 1024.0f)));
        // Both sides are in kilobytes. With 512 MB and nothing used the budget is 0.3 * 524288, or
        // 157286, so a 4096 depth map at 65536 fits at once. Each halving of both sides quarters
        // the cost.
        while (ok && ShadowMapMemoryKB(width, height, job->format, job->cube) >= budget)
        {
            width /= 2;
            height /= 2;
            if (width <= 4)
                ok = false;
            else if (height <= 4)
                break;
        }
        // Catches a height that became too small while the width is still fine: 16 by 8 halves to
        // 8 by 4, which leaves the loop with ok still true. It also covers sizes that fitted
        // without any halving.
        ok = ok && width > 4 && height > 4;
    }
    job->width = width;
    job->height = height;
    // Called even when ok is already false, so that the preparation is closed before the job can
    // be released.
    const bool added = EndPrepareRenderNodes(preparation);
    if (!ok || !added || job->nodes.GetRendererNodeCount() == 0)
    {
        job->Release();
        return nullptr;
    }
    // Once scheduled, the worker writes to the job, so everything set on this thread has to be in
    // place by now. Without a job system Run completes here, before the function returns.
    if (JobSystemExists())
        ScheduleJobIntoFence(job->fence, ShadowMapJobBody, job);
    else
        job->Run();
    return job;
}

// ---------------------------------------------------------------------------------------------
// The job body

void ShadowMapJob::SetCasterSources(const IndexList* casterLists, const RendererCullData* renderers)
{
    // Counts first, then fills, so the uninitialized array is written in full. Positions run on
    // across the lists: after a first list of 3 renderers, the second list starts at position 3.
    size_t total = 0;
    for (int a = 0; a < kRendererArrayCount; ++a)
        total += (size_t)std::max(casterLists[a].size, 0);
    casterSources.resize_uninitialized(total);
    uint32_t position = 0;
    for (int a = 0; a < kRendererArrayCount; ++a)
        for (int i = 0; i < casterLists[a].size; ++i, ++position)
            casterSources[position] = ShadowCasterSource{renderers[a].nodes[casterLists[a][i]].renderer, position};
}

namespace
{
// Puts the records in the order of their renderers in the caster lists. The prepared nodes come in
// an order of their own: each preparation job's nodes, the gaps between jobs filled from the last
// job, then the renderers a job left to the main thread (a material or mesh not ready on a job),
// so it changes with the worker count and with what was ready when; the lists' order does not.
void OrderCastersBySource(dynamic_array<ShadowCasterRecord>& casters, dynamic_array<ShadowCasterSource>& sources, const RenderNodeQueue& nodes)
{
    // Without sources the node order stands, and fewer than two records need no sorting.
    if (sources.empty() || casters.size() < 2)
        return;
    // std::less gives a total order even for pointers into unrelated objects, which the plain
    // operator does not promise.
    const std::less<const BaseRenderer*> before;
    // Sorting by address serves the binary search below and nothing else; the final order comes
    // from the stored positions, so it does not vary with where renderers lie in memory. The
    // sources stay in address order afterwards.
    std::sort(sources.begin(), sources.end(),
              [&](const ShadowCasterSource& a, const ShadowCasterSource& b) { return before(a.renderer, b.renderer); });
    // Key: the list position (past every position when the renderer is not listed), then the
    // record's own place, so that the sort is total.
    dynamic_array<uint64_t> keys(kMemTempJobAlloc);
    keys.resize_uninitialized(casters.size());
    for (size_t c = 0; c < casters.size(); ++c)
    {
        const BaseRenderer* renderer = nodes.GetNode(casters[c].nodeIndex).renderer;
        const ShadowCasterSource* found = std::lower_bound(
            sources.begin(), sources.end(), renderer, [&](const ShadowCasterSource& s, const BaseRenderer* r) { return before(s.renderer, r); });
        const uint64_t position = found != sources.end() && found->renderer == renderer ? found->position : 0xFFFFFFFFull;
        // Position 5 for record 2 gives 0x0000000500000002: comparing keys compares positions
        // first, and the low half leads back to the record.
        keys[c] = position << 32 | (uint64_t)c;
    }
    std::sort(keys.begin(), keys.end());
    dynamic_array<ShadowCasterRecord> ordered(kMemTempJobAlloc);
    ordered.resize_uninitialized(casters.size());
    for (size_t c = 0; c < casters.size(); ++c)
        ordered[c] = casters[(size_t)(keys[c] & 0xFFFFFFFFull)];
    // The draws need not move along, because each record carries its own range into them.
    casters.swap(ordered);
}
}  // namespace

// Turns each prepared node into one record plus a run of draws, one per material with a usable
// caster pass. Along the way it gathers the casters' common bounds, and it sorts the records last.
void ShadowMapJob::CollectCasters()
{
    const RenderMaterialFunctions& materials = GetRenderMaterialFunctions();
    Shader* replacement = camera.replacementShader;
    MinMaxAABB outside;
    const uint32_t count = nodes.GetRendererNodeCount();
    for (uint32_t n = 0; n < count; ++n)
    {
        const RenderNode& node = nodes.GetNode(n);
        const AABB& bounds = node.rendererData.m_TransformInfo.worldAABB;
        // False for spot and point lights, so all their casters go to the outside box, which
        // becomes casterBounds at the end.
        const bool inside = lightType == kLightDirectional && IntersectAABBPlanes(bounds, camera.shadowCullPlanes, 6);
        const uint32_t firstDraw = (uint32_t)draws.size();
        for (int m = 0; m < node.materialCount; ++m)
        {
            SharedMaterialData* material = node.materials[m].sharedMaterialData;
            if (material == nullptr)
                continue;
            Shader* shader = materials.getShader(*material);
            if (shader == nullptr)
                continue;
            int subShader;
            if (replacement != nullptr)
            {
                const Tinctor::RuntimeShader* runtime = shader->GetRuntimeShader();
                int value = -1;
                // A material's own tag override wins over the tag of its shader. The value stays
                // -1 when neither supplies one.
                if (!materials.getTagOverride(*material, camera.replacementTag, &value) && runtime != nullptr)
                    value = runtime->GetTag(camera.replacementTag, true);
                // With a replacement shader but no tag, its first sub-shader is used for
                // everything. With a tag, a material lacking a value is skipped, and the others
                // take the sub-shader that matches their value.
                subShader = camera.replacementTag < 0 ? 0 : (value < 0 ? -1 : replacement->FindSubShaderWithTagValue(camera.replacementTag, value));
                shader = replacement;
            }
            else
            {
                const Tinctor::RuntimeShader* runtime = shader->GetRuntimeShader();
                subShader = runtime != nullptr ? runtime->activeSubShader : -1;
            }
            // The sub-shader's caster pass, or the shader's fallback one when it has none of its own.
            int passIndex = 0;
            // Only the existence of the pass matters here; the index it reports is not kept.
            if (subShader < 0 || shader->GetShadowCasterPass(subShader, &passIndex) == nullptr)
                continue;
            draws.push_back(ShadowCasterDraw{node.subsets != nullptr ? node.subsets[m] : m, subShader, shader, material});
        }
        // No draw was added, so the node casts nothing: it gets no record and does not enlarge the
        // bounds.
        if ((uint32_t)draws.size() == firstDraw)
            continue;
        // The record points at bounds stored in the job's nodes, so it is valid only as long as
        // they are. The draw range is half open: firstDraw 4 and endDraw 6 mean draws 4 and 5.
        casters.push_back(ShadowCasterRecord{&bounds, node.lodFade, n, 1u, firstDraw, (uint32_t)draws.size()});
        MinMaxAABB& grow = inside ? casterBounds : outside;
        grow.Encapsulate(bounds.GetMin());
        grow.Encapsulate(bounds.GetMax());
    }
    // When no caster lies inside the camera's shadow planes, the box of the others is used, so
    // casterBounds is valid whenever there is a record.
    if (!casterBounds.IsValid())
        casterBounds = outside;
    OrderCastersBySource(casters, casterSources, nodes);
}

// Copies the light's values before the other steps, because both the caster collection and the
// matrices read the copies from the job.
void ShadowMapJob::Run()
{
    const LightData& d = *light;
    lightPosition = d.GetWorldPosition();
    lightForward = d.GetForward();
    range = d.GetRange();
    shadowType = d.m_Shadows.m_Type;
    bias = d.m_Shadows.m_Bias;
    normalBias = d.m_Shadows.m_NormalBias;
    lightType = d.m_Type;
    lightNearPlane = d.m_Shadows.m_NearPlane;

    CollectCasters();
    // The matrices then keep their initial values, so whoever waits on the fence should look at
    // casters before using them.
    if (casters.empty())
        return;
    CalculateLightMatrices();
}

void ShadowMapJob::CalculateLightMatrices()
{
    const LightData& d = *light;
    // A floor under the light's own near plane: a range of 5 gives 0.05, a range of 50 is held at
    // 0.1, and a larger setting such as 0.2 wins over both. The directional branch does not use
    // it.
    const float nearPlane = std::max(lightNearPlane, std::min(0.1f, 0.01f * range));
    if (lightType == kLightPoint)
    {
        // Nine numbers per face are the three rows of its world-to-view rotation. Views look along
        // negative z, so the negated last row is the face's direction; the order is +X, -X, +Y,
        // -Y, +Z, -Z.
        static const float kFaceBasis[6][9] = {
            {0, 0, -1, 0, -1, 0, -1, 0, 0}, {0, 0, 1, 0, -1, 0, 1, 0, 0},  {1, 0, 0, 0, 0, 1, 0, -1, 0},
            {1, 0, 0, 0, 0, -1, 0, 1, 0},   {1, 0, 0, 0, -1, 0, 0, 0, -1}, {-1, 0, 0, 0, -1, 0, 0, 0, 1},
        };
        Matrix4x4f translate;
        translate.SetTranslate(-lightPosition);
        for (int f = 0; f < 6; ++f)
        {
            const float* b = kFaceBasis[f];
            Matrix4x4f basis;
            basis.SetIdentity();
            for (int row = 0; row < 3; ++row)
                for (int col = 0; col < 3; ++col)
                    basis.Get(row, col) = b[row * 3 + col];
            // The translation acts first and puts the light at the origin, so the rotation turns
            // around the light and not around the world's origin.
            MultiplyMatrices4x4(basis, translate, faceViews[f]);
            faceDirections[f] = -Vector3f(b[6], b[7], b[8]);
            // Six square views of 90 degrees meet exactly at their edges and cover every
            // direction. The far plane lies 1 percent past the range: 10.1 for a range of 10.
            faceProjections[f].SetPerspective(90.0f, 1.0f, nearPlane, 1.01f * range);
        }
    }
    else if (lightType == kLightDirectional)
        CalculateCascades();
    else if (lightType == kLightSpot)
    {
        // The light's local space looks along positive z and the view along negative z, so z is
        // mirrored after the world-to-local transform.
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1, 1, -1));
        MultiplyMatrices4x4(flip, d.m_WorldToLocal, spotView);
        spotProjection.SetPerspectiveCotan(d.m_SpotCotangent, nearPlane, range);
        Matrix4x4f scaleBias, viewProjection;
        // Maps clip coordinates from -1..1 to the 0..1 of a texture: -1 * 0.5 + 0.5 = 0 and 1 *
        // 0.5 + 0.5 = 1. The offset is multiplied by w, so the result still holds after the
        // perspective divide.
        scaleBias.SetScale(Vector3f(0.5f, 0.5f, 0.5f));
        scaleBias.SetPosition(Vector3f(0.5f, 0.5f, 0.5f));
        MultiplyMatrices4x4(spotProjection, spotView, viewProjection);
        // A spot light has a single view and fills the first entry alone; the others stay zero
        // from the constructor.
        MultiplyMatrices4x4(scaleBias, viewProjection, worldToShadow[0]);
    }
}
