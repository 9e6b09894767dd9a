/*
 * Carries the shadows of one forward render loop from receiver bounds to shader values, with its
 * state in loop.shadows and two bits of loop.flags. BeginForwardShadows sets the distances,
 * AddForwardShadowReceivers then grows a receiver box per shadowed light, and
 * PrepareForwardShadowMaps turns the finished boxes into cached maps or culling jobs.
 * RenderForwardShadowMaps draws the maps and stores a texture binding and matrix in every record
 * it handles. SetupForwardBaseShadows and SetupForwardAddShadows look those records up again while
 * objects are drawn, so they rely on the earlier steps having run. EndForwardShadows gives back
 * the jobs and temporary textures.
 */
#include "Rendering/RenderLoops/ForwardShadows.h"

#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Rendering/Camera.h"
#include "Rendering/CameraOwnedObjects.h"
#include "Rendering/CullResults.h"
#include "Rendering/Lighting/LightData.h"
#include "Rendering/RenderLoops/ForwardObjectLights.h"
#include "Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Rendering/RenderLoops/PerObjectShaderState.h"
#include "Rendering/Shadows/ShadowMapJob.h"
#include "Rendering/Shadows/ShadowMapRendering.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Textures/RenderTexture.h"
#include "Textures/TempBufferPool.h"
#include "Foundation/Log/Log.h"

#include <cstring>

namespace
{
// Built-in shader parameter slots, looked up by name once and reused for each light. Code that
// writes through them treats a negative index as a parameter that does not exist and skips the
// write.
struct ReceiverParamIndices
{
    int lightPositionRange, lightmapFade, lightShadowData, shadowOffsets0, shadowFadeCenterAndType, worldToShadow0;
    ReceiverParamIndices()
    {
        lightPositionRange = BuiltinVectorIndex("_LightPositionRange");
        lightmapFade = BuiltinVectorIndex("qorva_LightmapFade");
        lightShadowData = BuiltinVectorIndex("_LightShadowData");
        shadowOffsets0 = BuiltinVectorIndex("_ShadowOffsets0");
        shadowFadeCenterAndType = BuiltinVectorIndex("qorva_ShadowFadeCenterAndType");
        worldToShadow0 = BuiltinMatrixIndex("qorva_WorldToShadow0");
    }
};
const ReceiverParamIndices& ReceiverIds()
{
    // Built on the first call instead of at program start, so the name lookups do not depend on
    // static initialisation order.
    static const ReceiverParamIndices ids;
    return ids;
}

const Tinctor::FastPropertyName& ShadowMapTextureName()
{
    static const Tinctor::FastPropertyName name("_ShadowMapTexture");
    return name;
}

void ReceiverSetVec(GfxDevice& device, int index, const Vector4f& v)
{
    if (index >= 0)
        device.GetBuiltinParamValues().SetVectorParam(index, v.x, v.y, v.z, v.w);
}

// A null texture leaves the binding as constructed. Later code reads textureID 0 as "no map" and
// then sets up no shadows from it.
ShadowMapBinding BindingOf(const RenderTexture* texture)
{
    ShadowMapBinding binding;
    if (texture != nullptr)
    {
        binding.textureID = texture->GetTextureID();
        binding.dimension = texture->GetDimension();
        binding.width = texture->GetWidth();
        binding.height = texture->GetHeight();
    }
    return binding;
}

// Null when the loop has no cull results or these carry no shadow data, so callers must check
// before reading it.
const ShadowCullData* LoopShadowData(const ForwardRenderLoop& loop)
{
    const CullResults* results = loop.context->cullResults;
    return results != nullptr ? results->shadowCullData : nullptr;
}

// Adding the two opposite corners is enough for an axis-aligned box to cover the whole of the
// bounds.
void GrowReceivers(MinMaxAABB& box, const AABB& bounds)
{
    box.Encapsulate(bounds.GetMin());
    box.Encapsulate(bounds.GetMax());
}

// The cache entry of the light, or its map scheduled over the grown receiver bounds.
void PrepareForwardShadowedLight(ForwardShadowedLight& record, CullResults& results, ShadowMapCache* cache)
{
    // A cache hit returns before any job is scheduled, so the record then relies on the cached map
    // alone and its receiver box goes unused.
    if (cache != nullptr && (record.cached = cache->Find(record.light->instanceID)) != nullptr)
        return;
    // The padding gives flat receivers some thickness: a floor with y from 0 to 0 becomes a box
    // from -0.01 to 0.01.
    record.receiverBounds.m_Min -= Vector3f(0.01f, 0.01f, 0.01f);
    record.receiverBounds.m_Max += Vector3f(0.01f, 0.01f, 0.01f);
    // The result may be null, and the callers test for it before they render or release the job.
    record.job = ScheduleShadowCulling(results, record.light->shadowedLightIndex, record.receiverBounds);
}

void SetShadowReceiverParamsFromTexture(const ForwardRenderLoop& loop, const RenderLight& light, RenderTexture* texture,
                                        const Matrix4x4f& worldToShadow, GfxDevice& device, ShaderPassContext& context)
{
    SetShadowReceiverParams(loop, light, BindingOf(texture), worldToShadow, device, context);
}

// The directional light's cascaded map collected into a screen-space texture: the receiver and
// cascade values the collection pass reads, the light's colour, then the pass itself.
RenderTexture* CollectScreenSpaceShadows(ForwardRenderLoop& loop, const CachedShadowMap& map, const RenderLight& light, ShaderPassContext& context)
{
    Camera& camera = *loop.context->camera;
    camera.SetupRender(context, 0);
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return nullptr;
    // The collection pass reads the cascaded map itself here. Objects drawn later are bound to the
    // screen-space texture this function returns.
    SetShadowReceiverParamsFromTexture(loop, light, map.shadowMap, map.worldToShadow[0], *device, context);
    SetCascadedShadowParams(*device, map.worldToShadow, map.cascadeCount, map.splitDistances, map.splitSpheres, context.keywords);
    SetupLightColorAndCookie(light, 1.0f, *device, context, loop.spotCookie, loop.attenuation);
    return RenderScreenSpaceShadowMap(camera, light.shadowType, map.shadowMap, loop.shadowProjection, context, false);
}

// Obtains the light's map from the cache or by rendering its job, then records the binding and
// matrix that object draws will use. Directional maps with cascades take one more step, in which
// the map is collected into a screen-space texture.
void RenderLightShadowMap(ForwardRenderLoop& loop, ForwardShadowedLight& record, bool soft, ShaderPassContext& context)
{
    const ForwardShadowState& shadows = loop.shadows;
    const RenderLight& light = *record.light;
    const bool cascaded = GetShadowTierSettings().useCascadedShadowMaps;
    GfxDevice* device = GetGfxDevice();
    SetShadowKeywords(context.keywords, light.type, light.shadowType, loop.shadowProjection, false, soft);
    if (device != nullptr)
        device->SetViewMatrix(loop.context->worldToCamera);

    CachedShadowMap map;
    // With everything zeroed, shadowMap stays null if neither branch below fills it, and the later
    // steps are skipped by their null checks.
    std::memset(static_cast<void*>(&map), 0, sizeof(map));
    if (record.cached != nullptr)
        map = *record.cached;
    else if (record.job != nullptr)
    {
        map.shadowMap = RenderShadowMap(*record.job, context);
        map.cascadeCount = record.job->cascadeCount;
        for (int i = 0; i < 4; ++i)
        {
            map.worldToShadow[i] = record.job->worldToShadow[i];
            map.splitSpheres[i] = record.job->splitSpheres[i];
        }
        // Four cascades have five boundaries, hence one more split distance than there are
        // matrices and spheres.
        for (int i = 0; i < 5; ++i)
            map.splitDistances[i] = record.job->splitDistances[i];
    }
    // Provisional for a cascaded directional light: the binding is replaced below once the
    // screen-space texture exists.
    record.binding = BindingOf(map.shadowMap);
    record.worldToShadow = map.worldToShadow[0];
    record.releaseStereoTexture = false;
    if (device != nullptr && map.shadowMap != nullptr)
        SetCascadedShadowParams(*device, map.worldToShadow, map.cascadeCount, map.splitDistances, map.splitSpheres, context.keywords);
    // This path leaves the light's keywords set, while the other one clears them at once.
    // RenderForwardShadowMaps does a final clear after the last light, so none of them reach the
    // object draws.
    if (cascaded && map.shadowMap != nullptr && light.type == kRenderLightDirectional)
    {
        // A cached map of a directional light already is the collected screen-space texture.
        if (record.cached == nullptr)
        {
            SetShadowKeywords(context.keywords, kRenderLightDirectional, light.shadowType, loop.shadowProjection, false, soft);
            RenderTexture* screenSpace = CollectScreenSpaceShadows(loop, map, light, context);
            record.binding = BindingOf(screenSpace);
            // The screen-space texture replaces the cascaded map so that the cache insert below
            // stores the collected result, which is what a later cache hit expects. If the
            // collection returned null, nothing is inserted.
            map.shadowMap = screenSpace;
        }
    }
    else
        ClearShadowKeywords(context.keywords);
    // Maps that came from the cache are not inserted a second time.
    if (record.cached == nullptr && map.shadowMap != nullptr && loop.context->shadowCache != nullptr)
        loop.context->shadowCache->Insert(map, light.instanceID);
    (void)shadows;
}
}  // namespace

// Matches by light address, trying the main record first and then the additional ones in order.
// The main record counts only while mainLight is set, so clearing that pointer is enough to hide
// it. The result points into this state's own storage.
const ForwardShadowedLight* ForwardShadowState::FindRecord(const RenderLight* light) const
{
    if (light == nullptr)
        return nullptr;
    if (mainLight == light)
        return &main;
    for (const ForwardShadowedLight& record : additional)
        if (record.light == light)
            return &record;
    return nullptr;
}

// Keeps one record per light: a light already in the list has its box grown, and a new one starts
// with the object's bounds. Lights whose reach begins beyond the shadow distance get no record.
void AddShadowReceiverBounds(const AABB& bounds, const RenderLight& light, const Matrix4x4f& m, float shadowDistance,
                             dynamic_array<ForwardShadowedLight>& records)
{
    for (ForwardShadowedLight& record : records)
        if (record.light == &light)
        {
            GrowReceivers(record.receiverBounds, bounds);
            return;
        }
    if (light.type != kRenderLightDirectional)
    {
        const Vector3f& p = light.position;
        // Elements 2, 6, 10 and 14 form the third row of the column-major matrix, which gives the
        // view-space z. The camera looks down negative z, so negating it yields the depth in front
        // of the camera.
        const float depth = -(p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
        // Compares the near edge of the light's range. With a shadow distance of 100 and a range
        // of 10, a light at depth 105 stays (95) and one at depth 120 is dropped (110). The
        // object's bounds play no part, so the answer is the same for each object.
        if (depth - light.range > shadowDistance)
            return;
    }
    ForwardShadowedLight record;
    record.light = &light;
    record.receiverBounds = MinMaxAABB(bounds.GetMin(), bounds.GetMax());
    records.push_back(record);
}

// Must run before receivers are added, because it decides whether they are collected at all and
// sets the shadow distance that the light depth test uses.
void BeginForwardShadows(ForwardRenderLoop& loop, bool shadowsOn, int renderingPath)
{
    ForwardShadowState& shadows = loop.shadows;
    const ShadowCullData* data = LoopShadowData(loop);
    shadows.collectReceivers = shadowsOn && renderingPath != 0 && data != nullptr;
    shadows.additionalLights = shadows.collectReceivers;
    shadows.mainLight = nullptr;
    shadows.shadowDistance = shadows.shadowFadeDistance = 0.0f;
    shadows.fadeCenterAndType = Vector4f(0, 0, 0, 0);
    // Without shadow data, or on rendering path 0, the distances and the fade centre keep the
    // zeros just written.
    if (data == nullptr || renderingPath == 0)
        return;
    Vector3f center;
    bool valid;
    // Takes the distance from the cull data and fills in the centre, its validity and the loop's
    // own shadow and fade distances. This happens even when shadowsOn is false.
    GetShadowCullingSphere(data->cameraPosition, data->viewDirection, data->orthographic, data->fieldOfView, data->shadowDistance,
                           loop.shadowProjection, center, valid, shadows.shadowDistance, shadows.shadowFadeDistance);
    // The fourth component tells the shader whether the sphere is valid: 1 if so, otherwise 0.
    shadows.fadeCenterAndType = Vector4f(center.x, center.y, center.z, valid ? 1.0f : 0.0f);
}

// Adds one object's bounds to the boxes of the shadowed lights that affect it. Objects that do not
// receive shadows or lie outside the shadow range add nothing, which keeps the boxes tight.
void AddForwardShadowReceivers(ForwardRenderLoop& loop, const RenderNode& node, const ForwardObjectLights& block, const Tinctor::SubShader& sub)
{
    ForwardShadowState& shadows = loop.shadows;
    const ShadowCullData* data = LoopShadowData(loop);
    if (!shadows.collectReceivers || data == nullptr || (node.rendererData.m_Flags & BaseRenderer::kReceiveShadowsBit) == 0)
        return;
    const AABB& bounds = node.rendererData.m_TransformInfo.worldAABB;
    if (!data->IsInShadowRange(bounds))
        return;
    const Matrix4x4f& worldToCamera = loop.context->worldToCamera;
    const RenderLight* main = block.mainLight;
    if (main != nullptr && main->shadowType != 0 && main->shadowedLightIndex >= 0)
    {
        // The first qualifying main light met becomes the loop's main light, and differing ones go
        // to the additional list. For objects whose main lights are A, B and A, A gets the main
        // record, B an additional one, and the third object grows A's box.
        if (shadows.mainLight == nullptr)
        {
            shadows.mainLight = main;
            // Resetting the record drops any earlier box, binding or job before the first receiver
            // is added.
            shadows.main = ForwardShadowedLight();
            shadows.main.light = main;
        }
        if (main == shadows.mainLight)
            GrowReceivers(shadows.main.receiverBounds, bounds);
        else
            AddShadowReceiverBounds(bounds, *main, worldToCamera, shadows.shadowDistance, shadows.additional);
    }
    // Pixel lights matter only to sub-shaders that draw shadows in their additive passes. The main
    // light has been handled by now.
    if (!shadows.additionalLights || !sub.forwardAddShadows)
        return;
    const RenderLight* const* pixelLights = block.GetLights();
    for (int k = 0; k < block.pixelLightCount; ++k)
    {
        const RenderLight& light = *pixelLights[k];
        // The loop's main light is left out because it has its own record, which FindRecord
        // returns first. A second one in the list would never be found.
        if (light.shadowType != 0 && light.shadowCandidate && light.shadowedLightIndex >= 0 && &light != shadows.mainLight)
            AddShadowReceiverBounds(bounds, light, worldToCamera, shadows.shadowDistance, shadows.additional);
    }
}

// Call it once all receivers are added, since the culling jobs are scheduled over the finished
// boxes. Returns the main light that still has a map or a job, or null.
const RenderLight* PrepareForwardShadowMaps(ForwardRenderLoop& loop)
{
    ForwardShadowState& shadows = loop.shadows;
    CullResults* results = loop.context->cullResults;
    if (results == nullptr)
    {
        // Without cull results no map can be scheduled, so both kinds of record are dropped and
        // later lookups find nothing.
        shadows.mainLight = nullptr;
        shadows.additional.clear();
        return nullptr;
    }
    ShadowMapCache* cache = loop.context->shadowCache;
    if (shadows.mainLight != nullptr)
    {
        PrepareForwardShadowedLight(shadows.main, *results, cache);
        // A cached texture can be bound right away. With neither a cached map nor a job, the main
        // light is cleared and its record is no longer found.
        if (shadows.main.cached != nullptr)
            shadows.main.binding = BindingOf(shadows.main.cached->shadowMap);
        else if (shadows.main.job == nullptr)
            shadows.mainLight = nullptr;
    }
    // Additional records without a map or job stay in the list, but rendering skips them.
    for (ForwardShadowedLight& record : shadows.additional)
    {
        PrepareForwardShadowedLight(record, *results, cache);
        if (record.cached != nullptr)
        {
            record.binding = BindingOf(record.cached->shadowMap);
            record.worldToShadow = record.cached->worldToShadow[0];
        }
    }
    return shadows.mainLight;
}

void RenderForwardShadowMaps(ForwardRenderLoop& loop, int renderFlags, ShaderPassContext& context)
{
    ForwardShadowState& shadows = loop.shadows;
    ClearShadowKeywords(context.keywords);
    const ShadowQualityValues quality = GetShadowQualityValues();
    const bool soft = AreSoftShadowsAllowed(quality.shadows, quality.distance);
    const bool any = shadows.mainLight != nullptr || !shadows.additional.empty();
    // Replaces just the two shadow bits and keeps the others. Flags of binary 0110 with soft
    // shadows allowed and a shadowed light present become 1111. ForwardNodeReceivesShadows and the
    // two setup functions read these bits, so they must be set before objects are drawn.
    loop.flags = (loop.flags & ~(uint32_t)(kForwardLoopReceivesShadows | kForwardLoopSoftShadows)) | (soft ? kForwardLoopSoftShadows : 0u) |
                 (any ? kForwardLoopReceivesShadows : 0u);
    if (GfxDevice* device = GetGfxDevice(); device != nullptr)
        ReceiverSetVec(*device, ReceiverIds().shadowFadeCenterAndType, shadows.fadeCenterAndType);
    if (shadows.mainLight != nullptr && (shadows.main.cached != nullptr || shadows.main.job != nullptr))
        RenderLightShadowMap(loop, shadows.main, soft, context);
    for (ForwardShadowedLight& record : shadows.additional)
        if (record.cached != nullptr || record.job != nullptr)
            RenderLightShadowMap(loop, record, soft, context);
    if (any)
    {
        // Drawing the maps redirected rendering to other targets, so the camera's own target and
        // state are set up again. With no shadowed lights this is not needed.
        loop.context->camera->SetupRender(context, renderFlags | Camera::kRenderFlagSetRenderTarget);
        ClearShadowKeywords(context.keywords);
    }
}

void EndForwardShadows(ForwardRenderLoop& loop)
{
    ForwardShadowState& shadows = loop.shadows;
    // Clearing the pointers and the flag after the release makes a repeated call harmless: the
    // second pass finds nothing to give back.
    auto end = [](ForwardShadowedLight& record) {
        if (record.releaseStereoTexture && record.stereoTexture != nullptr)
            GetTempBufferPool().ReleaseTempBuffer(record.stereoTexture);
        record.stereoTexture = nullptr;
        record.releaseStereoTexture = false;
        if (record.job != nullptr)
            record.job->Release();
        record.job = nullptr;
    };
    end(shadows.main);
    for (ForwardShadowedLight& record : shadows.additional)
        end(record);
}

// Uses the same receive flag and range test as AddForwardShadowReceivers, so the objects that
// shaped the boxes are the ones that sample the maps. The loop flag it checks first is set by
// RenderForwardShadowMaps.
bool ForwardNodeReceivesShadows(const ForwardRenderLoop& loop, const RenderNode& node)
{
    if ((loop.flags & kForwardLoopReceivesShadows) == 0 || (node.rendererData.m_Flags & BaseRenderer::kReceiveShadowsBit) == 0)
        return false;
    const ShadowCullData* data = LoopShadowData(loop);
    return data != nullptr && data->IsInShadowRange(node.rendererData.m_TransformInfo.worldAABB);
}

// Writes what a shader needs to sample one map: matrix, texture, fade and filter offsets. It does
// not touch the keywords, so callers set those themselves.
void SetShadowReceiverParams(const ForwardRenderLoop& loop, const RenderLight& light, const ShadowMapBinding& binding, const Matrix4x4f& worldToShadow,
                             GfxDevice& device, ShaderPassContext& context)
{
    if (binding.textureID == 0)
        return;
    const ReceiverParamIndices& ids = ReceiverIds();
    if (ids.worldToShadow0 >= 0)
        std::memcpy(device.GetBuiltinParamValues().GetMatrixParam(ids.worldToShadow0), worldToShadow.GetPtr(), sizeof(float) * 16);
    context.properties.SetTextureProperty(ShadowMapTextureName(), binding.textureID, binding.dimension);
    // The reciprocal range lets the shader scale distances by multiplying: a range of 20 is stored
    // as 0.05.
    if (light.type == kRenderLightPoint)
        ReceiverSetVec(device, ids.lightPositionRange, Vector4f(light.position.x, light.position.y, light.position.z, 1.0f / light.range));
    const ShadowCullData* data = LoopShadowData(loop);
    const float cameraFar = data != nullptr ? data->cameraFar : 0.0f;
    const float strength = light.shadowStrength;
    const Vector4f fade = CalculateShadowFadeParameters(cameraFar, strength, loop.shadows.shadowDistance, loop.shadows.shadowFadeDistance);
    // The same fade vector goes to both parameters, so either name gives a shader the same values.
    ReceiverSetVec(device, ids.lightmapFade, fade);
    ReceiverSetVec(device, ids.lightShadowData, fade);
    // A missing size counts as 1, which avoids dividing by zero below.
    const float w = binding.width > 0 ? (float)binding.width : 1.0f;
    const float h = binding.height > 0 ? (float)binding.height : 1.0f;
    if (ids.shadowOffsets0 >= 0)
    {
        // Half-texel steps to the four corners around a sample: a 1024-wide map gives x offsets of
        // about -0.00049 and +0.00049. The four vectors are addressed as consecutive slots
        // starting at _ShadowOffsets0.
        ReceiverSetVec(device, ids.shadowOffsets0 + 0, Vector4f(-0.5f / w, -0.5f / h, 0, 0));
        ReceiverSetVec(device, ids.shadowOffsets0 + 1, Vector4f(0.5f / w, -0.5f / h, 0, 0));
        ReceiverSetVec(device, ids.shadowOffsets0 + 2, Vector4f(-0.5f / w, 0.5f / h, 0, 0));
        ReceiverSetVec(device, ids.shadowOffsets0 + 3, Vector4f(0.5f / w, 0.5f / h, 0, 0));
    }
}

// Selects the shadow map for an object's base pass, and returns true when it has set the shadow
// keywords. The object's main light may be the loop's main light or one with an additional record.
bool SetupForwardBaseShadows(const ForwardRenderLoop& loop, const ForwardObjectLights* block, bool receives, bool keywordsOn, GfxDevice& device,
                             ShaderPassContext& context)
{
    const ForwardShadowState& shadows = loop.shadows;
    const bool soft = (loop.flags & kForwardLoopSoftShadows) != 0;
    const RenderLight* main = block != nullptr ? block->mainLight : nullptr;
    if (receives && main != nullptr)
    {
        if (shadows.mainLight != nullptr && main == shadows.mainLight && shadows.main.binding.textureID != 0)
        {
            SetShadowReceiverParams(loop, *main, shadows.main.binding, shadows.main.worldToShadow, device, context);
            SetShadowKeywords(context.keywords, main->type, main->shadowType, loop.shadowProjection, true, soft);
            return true;
        }
        // Reached when this object's main light differs from the loop's, or when the loop's main
        // map has no texture. In the latter case FindRecord returns that same main record and the
        // texture test rejects it again.
        if (main->shadowType != 0)
            if (const ForwardShadowedLight* record = shadows.FindRecord(main); record != nullptr && record->binding.textureID != 0)
            {
                SetShadowReceiverParams(loop, *main, record->binding, record->worldToShadow, device, context);
                SetShadowKeywords(context.keywords, main->type, main->shadowType, loop.shadowProjection, main->type == kRenderLightDirectional, soft);
                return true;
            }
    }
    // Keywords are cleared only if the caller says some are on, so a run of unshadowed objects
    // leaves them untouched.
    if (keywordsOn)
        ClearShadowKeywords(context.keywords);
    return false;
}

// The additive-pass counterpart, for a single light. FindRecord may return the main record here
// too, because a light that is the loop's main light can be an additional light for this object.
bool SetupForwardAddShadows(const ForwardRenderLoop& loop, const RenderLight& light, bool receives, bool keywordsOn, GfxDevice& device,
                            ShaderPassContext& context)
{
    if (receives && light.shadowType != 0)
        if (const ForwardShadowedLight* record = loop.shadows.FindRecord(&light); record != nullptr && record->binding.textureID != 0)
        {
            SetShadowReceiverParams(loop, light, record->binding, record->worldToShadow, device, context);
            SetShadowKeywords(context.keywords, light.type, light.shadowType, loop.shadowProjection, light.type == kRenderLightDirectional,
                              (loop.flags & kForwardLoopSoftShadows) != 0);
            return true;
        }
    if (keywordsOn)
        ClearShadowKeywords(context.keywords);
    return false;
}
