/*
 * Lights opaque objects by drawing them twice with a light accumulation step between. A first
 * geometry pass writes normals, specular power and stencil bits, the lights are then drawn into a
 * light buffer from those and the depth, and a second geometry pass reads that buffer while
 * drawing to the camera target. Objects whose shader has no sub-shader for this path go to a
 * leftovers list during the first pass, and can still be drawn into the depth. One state object
 * carries the receiver bounds, light layers, probe context and lightmaps from step to step, so the
 * order of the steps matters: the light list needs the bounds that the first pass gathers, and the
 * lights need the finished depth.
 */
#include "Rendering/RenderLoops/LegacyDeferredLoop.h"

#include "Objects/Modules/ModuleInterfaces.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Rendering/Camera.h"
#include "Rendering/CameraOwnedObjects.h"
#include "Rendering/CullResults.h"
#include "Rendering/GraphicsSettings.h"
#include "Rendering/Lighting/LightCulling.h"
#include "Rendering/Lighting/LightData.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/ReflectionProbes.h"
#include "Rendering/RenderLoops/DeferredDepthTextures.h"
#include "Rendering/RenderLoops/DeferredLights.h"
#include "Rendering/RenderLoops/PerObjectShaderState.h"
#include "Rendering/RenderLoops/RenderNodeBatcher.h"
#include "Rendering/RenderNodes/SharedRendererScene.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/Shader.h"
#include "Shaders/Tinctor/ShaderPass.h"
#include "Textures/BuiltinTextures.h"
#include "Textures/GraphicsClear.h"
#include "Textures/RenderTexture.h"
#include "Textures/Texture2D.h"
#include "Textures/TempBufferPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const int kLegacyPathGroup = 3;   // the render path group of the PREPASSBASE and PREPASSFINAL light modes

// The packed state key of a draw: sub-shader, mirror bit, LOD fade mode.
uint32_t PackedKey(const RenderNode& node, int subShader, int& lodMode)
{
    // Three fade modes come out of the sign: 0 gives 0 (no fade), a positive fade gives 1 and a
    // negative one 3. The callers turn 3 back into -1 for the keyword; 3 is used here because it
    // fits into two unsigned bits of the key.
    lodMode = node.lodFade < 0.0f ? 3 : (node.lodFade > 0.0f ? 1 : 0);
    // Bits 0 to 14 hold the sub-shader, bit 15 the mirror flag, bits 16 and 17 the fade mode.
    // Sub-shader 2 on a mirrored node with fade -0.5 gives 0x2 | 0x8000 | 0x30000 = 0x38002. A new
    // field has to start at bit 18 or it would mix with these.
    return ((uint32_t)subShader & 0x7FFFu) | ((node.rendererData.m_TransformInfo.transformType & 4u) != 0 ? 1u << 15 : 0u) | ((uint32_t)lodMode << 16);
}

// What the last applied pass was set up with. Both geometry passes compare the next draw with it
// and keep adding to the open batch while all of it matches; any difference means a flush and a
// new setup.
struct AppliedState
{
    const SharedMaterialData* material = nullptr;
    const Shader* shader = nullptr;
    const Tinctor::Pass* pass = nullptr;
    // PackedKey never goes above 0x3FFFF, so this start value equals no real key.
    uint32_t key = 0xFFFFFFFFu;
    // Compared by the final pass only; the base pass stores 0 here.
    uint32_t lightmapIndices = 0;
    // Compared by the base pass only; the final pass stores 0 here.
    uint32_t stencil = 0;
    // False until the first setup, so the first draw of a pass can't be taken for a continuation.
    bool valid = false;
};

// The base pass: normals and specular power of every object with a PREPASS sub-shader, the G-buffer
// stencil bits; the others go to the leftovers.
RenderTexture* RenderNormalsSpecPass(DeferredShadingState& state, RenderObjectList& opaque, RenderTexture* cameraTarget)
{
    RenderLoopContext& context = *state.context;
    Camera& camera = *context.camera;
    GfxDevice& device = *GetGfxDevice();
    device.SetOddNegativeScale(false);
    const DeviceStencilState* stencilState = CreateGBufferStencilState(device);
    TempBufferPool& pool = GetTempBufferPool();
    // The sample count follows the camera target because this colour surface is bound together
    // with that target's depth surface below, and the two have to agree.
    RenderTexture* normals = pool.GetTempBuffer(-1, -1, kDepthFormatNone, (RenderTextureFormat)kRTFormatRGBA32, 0, 1, pool.GetCurrentVRUsage(),
                                                cameraTarget != nullptr ? cameraTarget->GetAntiAliasing() : 1);
    if (normals == nullptr)
        return nullptr;
    normals->SetName("Deferred NormalsSpec");
    normals->SetFilterMode(0);
    if (!normals->IsCreated())
        normals->Create();
    // A camera that doesn't clear keeps the depth already in its target, so only the colour is
    // cleared here. The restore flags follow from that: the old colour is never needed, and the
    // old depth is given up only when it is cleared too.
    const bool keepAll = camera.GetClearFlags() == Camera::kDontClear;
    RenderSurfaceHandle color = normals->GetColorSurfaceHandle();
    RenderSurfaceHandle depth = cameraTarget != nullptr ? cameraTarget->GetDepthSurfaceHandle() : RenderSurfaceHandle();
    RenderTexture::SetActive(1, &color, depth, &normals, 0, -1, 0, keepAll ? kFlagDontRestoreColor : (kFlagDontRestoreColor | kFlagDontRestoreDepth));
    SetBuiltinRenderTexture(*context.loop, kLegacyNormalsSpecSlot, normals);
    ShaderPassContext& pass = GetDefaultPassContext();
    GraphicsClear(keepAll ? kGfxClearColor : kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0, pass);
    device.SetViewMatrix(context.worldToCamera);
    // The VR runtime's hidden-area mesh masks the freshly cleared normals and specular target.
    if (IVRDevice* vr = GetIVRDevice())
        vr->DrawOcclusionMesh();
    RunDeferredCameraEvent(camera, kRenderCameraEventBeforeGBuffer, state.commandBufferQueue);

    RenderObjectList& leftovers = *state.leftovers;
    // A starting guess of one leftover in sixteen objects, 100 for 1600; the list still grows past
    // it when more turn up.
    leftovers.reserve(opaque.size() / 16);
    state.forwardReceivers = false;
    const RenderNodeQueue& queue = *context.queue;
    RenderNodeBatcher batcher(&pass, queue, false, false);
    BuiltinValueWriter writer(device, batcher);
    LODFadeState lodState(writer);
    ReflectionProbeState reflectionState(writer);
    ReflectionProbeSampleData defaultReflection;
    if (context.scene != nullptr)
        defaultReflection = context.scene->defaultReflection;
    else
        std::memset(static_cast<void*>(&defaultReflection), 0, sizeof(defaultReflection));
    ReflectionProbeSampleData reflection;
    // Elements 2, 6 and 10 are the view matrix row that yields view-space z. Their absolute
    // values, multiplied by a box's extents and summed, give half the box's depth along the view
    // axis. With the camera turned 45 degrees about y they are about 0.707, 0 and 0.707, so
    // extents (1, 2, 1) give about 1.41.
    const float* m = context.worldToCamera.GetPtr();
    const float rx = std::fabs(m[2]), ry = std::fabs(m[6]), rz = std::fabs(m[10]);
    const float d = state.shadowDistance;
    AppliedState last;
    for (const RenderObjectEntry& o : opaque)
    {
        const RenderNode& node = queue.GetNode(o.nodeIndex);
        const AABB& bounds = node.rendererData.m_TransformInfo.worldAABB;
        const Vector3f& e = bounds.GetExtent();
        // An object is out of shadow range only if the nearest point of its box is beyond the
        // distance, not just its centre. With a distance of 50 and a half depth of 4, a centre at
        // 53 still counts as near (49 is inside), while one at 60 does not (56). The first
        // comparison is a cheap way out that spares the sum for close objects.
        const bool near = !(d < o.negViewDepth && d < o.negViewDepth - (rx * e.x + ry * e.y + rz * e.z));
        const bool receiver = near && (node.rendererData.m_Flags & BaseRenderer::kReceiveShadowsBit) != 0;
        const int subShader = LegacyDeferredSubShader(o);
        // Done before the split below, so leftovers that receive shadows also widen the bounds
        // from which the light list is built.
        if (receiver)
        {
            state.receiverBounds.Encapsulate(bounds.GetMin());
            state.receiverBounds.Encapsulate(bounds.GetMax());
        }
        // No sub-shader for this path: the entry is handed over unchanged. Whether at least one
        // such object receives shadows is remembered, because the light buffer step is told about
        // it.
        if (subShader < 0)
        {
            leftovers.push_back(o);
            state.forwardReceivers = state.forwardReceivers || receiver;
            continue;
        }
        const SharedMaterialData* material = node.materials[o.materialIndex].sharedMaterialData;
        const Tinctor::RuntimeShader* runtime = o.shader != nullptr ? o.shader->GetRuntimeShader() : nullptr;
        // The index is checked against the sub-shader count before it is used below, since an
        // entry may bring its own index.
        if (material == nullptr || runtime == nullptr || subShader >= (int)runtime->subShaders.size())
            continue;
        lodState.Update(node.lodFade);
        GetNodeReflectionProbeData(node, defaultReflection, reflection);
        reflectionState.SetIfChanged(reflection);
        const bool probeLit = DeferredNodeIsProbeLit(node, state.probeContext);
        // The first argument is true only for an object with neither a static lightmap nor probe
        // lighting. The reference also depends on the shadow range and the layer, so two objects
        // with the same material can still need different values.
        const uint32_t stencil = GBufferStencilReference(IsNoLightmap(StaticLightmapIndex(GetNodeLightmapIndices(node))) && !probeLit, near,
                                                         node.layer, state.lightLayers);
        int lodMode = 0;
        const uint32_t key = PackedKey(node, subShader, lodMode);
        const Tinctor::SubShader& sub = *runtime->subShaders[(size_t)subShader];
        // A sub-shader can hold passes of several light modes. The loop keeps the real index p
        // because ApplyPass takes the position in the sub-shader, not a count of matching passes.
        for (int p = 0; p < sub.passCount; ++p)
        {
            Tinctor::Pass* shaderPass = sub.passes[(size_t)p];
            if (shaderPass->lightMode != Tinctor::kLightModePrepassBase)
                continue;
            // The stencil reference is device state shared by a whole batch, so a different value
            // has to end the batch even when material, pass and key agree.
            const bool same = last.valid && last.material == material && last.shader == o.shader && last.pass == shaderPass && last.key == key &&
                              last.stencil == stencil && batcher.CanBatchWith(node);
            if (!same)
            {
                // The waiting draws were collected under the previous state and must go out before
                // any of it changes.
                batcher.Flush();
                last = AppliedState{material, o.shader, shaderPass, key, 0, stencil, true};
                SetLODFadeKeyword(pass, lodMode == 3 ? -1 : lodMode);
                SetWorldTransformMirror(device, (key & (1u << 15)) != 0);
                batcher.ApplyPass(pass, *material, o.shader, shaderPass, p, node.batchFlags, false, nullptr);
                // Follows ApplyPass because the shader's own reference is read back from the
                // device and combined with the object's bits; done earlier, it would pick up the
                // reference of the pass before.
                device.SetStencilState(stencilState, (int)(stencil | (uint32_t)device.GetShaderStencilRef()));
            }
            batcher.Add(o.nodeIndex, o.subMesh);
        }
    }
    // The last batch is still waiting when the loop ends. It has to be drawn before the mirror
    // state is reset and before the camera event's commands run.
    batcher.Flush();
    SetWorldTransformMirror(device, false);
    RunDeferredCameraEvent(camera, kRenderCameraEventAfterGBuffer, state.commandBufferQueue);
    return normals;
}

// The final pass: every object again with its PREPASSFINAL passes, reading the light buffer.
void RenderPrepassFinalPass(DeferredShadingState& state, const RenderObjectList& opaque, RenderTexture* cameraTarget, RenderTexture* lightBuffer,
                            bool hdr)
{
    RenderLoopContext& context = *state.context;
    Camera& camera = *context.camera;
    GfxDevice& device = *GetGfxDevice();
    ShaderPassContext& pass = GetDefaultPassContext();
    device.SetOddNegativeScale(false);
    RenderTexture::SetActive(cameraTarget, 0, -1, 0, 0);
    camera.ClearNoSkybox(false);
    static const Tinctor::FastPropertyName kLightBuffer("_LightBuffer");
    // Without a light buffer the objects are still drawn, reading a plain builtin texture instead:
    // black for HDR, white otherwise. The property is thus not left pointing at an earlier
    // camera's buffer.
    if (lightBuffer != nullptr)
        lightBuffer->SetGlobalProperty(kLightBuffer, pass.properties);
    else if (const Texture* fallback = hdr ? (const Texture*)GetBuiltinBlackTexture() : (const Texture*)GetBuiltinWhiteTexture())
        pass.properties.SetTextureProperty(kLightBuffer, fallback->GetTextureID(), kTexDim2D);
    RunDeferredCameraEvent(camera, kRenderCameraEventBeforeFinalPass, state.commandBufferQueue);
    SetLightmapDecodeValues(state.lightmapDecode, state.dynamicLightmapDecode, pass);
    const RenderNodeQueue& queue = *context.queue;
    RenderNodeBatcher batcher(&pass, queue, false, false);
    BuiltinValueWriter writer(device, batcher);
    SHState shState(writer);
    LightmapScaleOffsetState lightmapState(writer);
    ProxyVolumeState proxyState(writer);
    LODFadeState lodState(writer);
    AppliedState last;
    for (const RenderObjectEntry& o : opaque)
    {
        const int subShader = LegacyDeferredSubShader(o);
        const RenderNode& node = queue.GetNode(o.nodeIndex);
        const SharedMaterialData* material = node.materials[o.materialIndex].sharedMaterialData;
        const Tinctor::RuntimeShader* runtime = o.shader != nullptr ? o.shader->GetRuntimeShader() : nullptr;
        // LegacyDeferredSubShader gives the same answer as in the base pass, so the leftovers drop
        // out here and the same objects are drawn in both passes.
        if (subShader < 0 || material == nullptr || runtime == nullptr || subShader >= (int)runtime->subShaders.size())
            continue;
        // Skips the update only when the current value and the node's are both the identity. The
        // state is tested first, so a node after a lightmapped one still updates and does not
        // inherit that one's scale and offset.
        if (!lightmapState.IsIdentity() || !NodeUsesIdentityLightmapScaleOffset(node))
            lightmapState.Update(node);
        lodState.Update(node.lodFade);
        UpdateDeferredNodeSH(shState, node, state.probeContext);
        // Volume values are written only when the index changes from the previous node's. Index -1
        // means no volume and passes false with the default record; an index outside the scene's
        // list, such as 5 with two volumes, also takes the default record, which keeps the array
        // access in range.
        if ((state.probeContext.flags & kLightProbesExist) != 0 && node.proxyVolumeIndex != proxyState.GetCurrentIndex())
        {
            const int volume = node.proxyVolumeIndex;
            proxyState.SetCurrentIndex(volume);
            const bool known = context.scene != nullptr && volume >= 0 && volume < (int)context.scene->proxyVolumes.size();
            proxyState.Update(known ? context.scene->proxyVolumes[(size_t)volume] : DefaultProxyVolumeRecord(), volume != -1);
        }
        int lodMode = 0;
        const uint32_t key = PackedKey(node, subShader, lodMode);
        const uint32_t lightmapIndices = GetNodeLightmapIndices(node);
        const Tinctor::SubShader& sub = *runtime->subShaders[(size_t)subShader];
        for (int p = 0; p < sub.passCount; ++p)
        {
            Tinctor::Pass* shaderPass = sub.passes[(size_t)p];
            if (shaderPass->lightMode != Tinctor::kLightModePrepassFinal)
                continue;
            // Lightmap textures are bound once per setup, so objects on different lightmaps can't
            // share a batch. The stencil value plays no part in this pass.
            const bool same = last.valid && last.material == material && last.shader == o.shader && last.pass == shaderPass && last.key == key &&
                              last.lightmapIndices == lightmapIndices && batcher.CanBatchWith(node);
            if (!same)
            {
                batcher.Flush();
                last = AppliedState{material, o.shader, shaderPass, key, lightmapIndices, 0, true};
                SetLODFadeKeyword(pass, lodMode == 3 ? -1 : lodMode);
                SetWorldTransformMirror(device, (key & (1u << 15)) != 0);
                // Keywords and textures are set ahead of ApplyPass, so that the pass is applied
                // with the ones that belong to this batch.
                SetLightmapKeywordsAndTextures(device, state.lightmapData, lightmapIndices, pass);
                batcher.ApplyPass(pass, *material, o.shader, shaderPass, p, node.batchFlags, false, nullptr);
            }
            batcher.Add(o.nodeIndex, o.subMesh);
        }
    }
    batcher.Flush();
    SetWorldTransformMirror(device, false);
    RunDeferredCameraEvent(camera, kRenderCameraEventAfterFinalPass, state.commandBufferQueue);
}
// On devices that cannot resolve their depth buffer: every object's PREPASSBASE passes again, into a
// depth texture of the loop's own.
RenderTexture* RenderBasePassDepth(RenderLoopContext& context, const RenderObjectList& opaque)
{
    GfxDevice& device = *GetGfxDevice();
    TempBufferPool& pool = GetTempBufferPool();
    // One sample whatever the camera target uses, as this depth is bound alone and not paired with
    // another surface.
    RenderTexture* depth = pool.GetTempBuffer(-1, -1, kDepthFormat24, (RenderTextureFormat)kRTFormatDepth, 0, 1, pool.GetCurrentVRUsage(), 1);
    if (depth == nullptr)
        return nullptr;
    depth->SetName("Deferred BasePassDepth");
    depth->SetFilterMode(0);
    // On failure the buffer goes back to the pool at once and null is returned. The caller then
    // stays with the normals target and the camera target's depth as its sources.
    if (!depth->IsCreated() && !depth->Create())
    {
        pool.ReleaseTempBuffer(depth);
        return nullptr;
    }
    RenderTexture::SetActive(depth, 0, -1, 0, 0);
    SetBuiltinRenderTexture(*context.loop, kLegacyBasePassDepthSlot, depth);
    ShaderPassContext& pass = GetDefaultPassContext();
    GraphicsClear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0, pass);
    device.SetViewMatrix(context.worldToCamera);
    const RenderNodeQueue& queue = *context.queue;
    RenderNodeBatcher batcher(&pass, queue, false, false);
    for (const RenderObjectEntry& o : opaque)
    {
        const Tinctor::RuntimeShader* runtime = o.shader != nullptr ? o.shader->GetRuntimeShader() : nullptr;
        const int subShader = runtime != nullptr ? runtime->pathSubShader[kLegacyPathGroup] : -1;
        const RenderNode& node = queue.GetNode(o.nodeIndex);
        const SharedMaterialData* material = node.materials[o.materialIndex].sharedMaterialData;
        // The sub-shader is -1 when there is no runtime shader, so testing it first keeps the null
        // pointer from being read by the size check.
        if (subShader < 0 || subShader >= (int)runtime->subShaders.size() || material == nullptr)
            continue;
        const Tinctor::SubShader& sub = *runtime->subShaders[(size_t)subShader];
        for (int p = 0; p < sub.passCount; ++p)
        {
            Tinctor::Pass* shaderPass = sub.passes[(size_t)p];
            if (shaderPass->lightMode != Tinctor::kLightModePrepassBase)
                continue;
            // Each pass is drawn directly rather than collected, so fade and mirror state are set
            // per draw, and there is no last state to compare and no batch to flush at the end.
            SetLODFade(device, pass, node.lodFade);
            SetWorldTransformMirror(device, (node.rendererData.m_TransformInfo.transformType & 4u) != 0);
            batcher.DrawNodeWithPass(pass, *material, o.shader, shaderPass, p, nullptr, o.nodeIndex, o.subMesh, false);
        }
    }
    SetWorldTransformMirror(device, false);
    return depth;
}
}  // namespace

// Strict ordering for std::sort. When the shared keys tie, the larger sortDistance comes first (5
// before 3), then the larger secondaryOrder. Two entries equal in everything give false both ways,
// as the sort requires, and may end up in either order.
bool LegacyDeferredObjectOrder(const RenderObjectEntry& a, const RenderObjectEntry& b, const RenderNode* nodes, bool distanceSort)
{
    // Keys 1 to 7 decide when one of them differs in either direction.
    if (DeferredObjectOrderKeys(a, b, nodes, distanceSort) != 0)
        return DeferredObjectOrderKeys(a, b, nodes, distanceSort) < 0;
    if (a.sortDistance == b.sortDistance)
        return nodes[a.nodeIndex].secondaryOrder > nodes[b.nodeIndex].secondaryOrder;
    return b.sortDistance < a.sortDistance;
}

// An entry's own sub-shader wins unless it holds one of the two marker values 0x7FFF or 0xFFFF;
// then the shader's choice for this path group applies. A negative result means the object can't
// be drawn by this path, which is the case without a runtime shader.
int LegacyDeferredSubShader(const RenderObjectEntry& entry)
{
    if (entry.subShader != 0x7FFF && entry.subShader != 0xFFFF)
        return entry.subShader;
    const Tinctor::RuntimeShader* runtime = entry.shader != nullptr ? entry.shader->GetRuntimeShader() : nullptr;
    return runtime != nullptr ? runtime->pathSubShader[kLegacyPathGroup] : -1;
}

void DoLegacyDeferredLoop(RenderLoopContext& context, RenderObjectList& opaque, RenderObjectList& leftovers, CullResults& results,
                          RenderTexture*& outDepthTexture, RenderTexture*& outDepthNormalsTexture, bool& outFlag)
{
    // The outputs are set before the first return, so a caller without a device reads null and
    // false rather than old values.
    outDepthTexture = nullptr;
    outDepthNormalsTexture = nullptr;
    outFlag = false;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    Camera& camera = *context.camera;
    ShaderPassContext& pass = GetDefaultPassContext();
    // Reference counted: the DropRef at the end deletes it only if no other holder is left.
    DeferredShadingState* state = QORVA_NEW(DeferredShadingState, kMemTempJobAlloc)(context);
    state->probeContext.Init();
    state->leftovers = &leftovers;
    state->shadowDistance = results.shadowCullData != nullptr ? results.shadowCullData->shadowDistance : 0.0f;
    const int sortMode = camera.GetOpaqueSortMode();
    // Mode 1 always sorts by distance, mode 0 leaves it to the device's preference, and any other
    // mode turns it off.
    const bool distanceSort = sortMode == 1 || (sortMode == 0 && !GetGraphicsCapabilities().prefersNoFrontToBackSorting);
    const RenderNode* nodes = context.queue->GetNodes();
    std::sort(opaque.begin(), opaque.end(),
              [&](const RenderObjectEntry& a, const RenderObjectEntry& b) { return LegacyDeferredObjectOrder(a, b, nodes, distanceSort); });

    const Vector4f fade = SetDeferredShadowFadeAndAmbient(results, *device);
    const int lightmapFade = BuiltinVectorIndex("qorva_LightmapFade");
    if (lightmapFade >= 0)
        device->GetBuiltinParamValues().SetVectorParam(lightmapFade, fade.x, fade.y, fade.z, fade.w);
    // Created up front because the base pass binds this target's depth surface.
    RenderTexture* cameraTarget = camera.GetCurrentTargetTexture();
    if (cameraTarget != nullptr && !cameraTarget->IsCreated())
        cameraTarget->Create();
    // Needed before the base pass, which looks up each object's layer in it for the stencil
    // reference; the light buffer step gets the same table later.
    BuildLightLayerStencilTable(results.cameraLights, state->lightLayers);
    // Stays 0 through the base pass, which sets a stencil state of its own, and through the
    // lighting. It returns to 1 before the final pass.
    pass.usePassStencilState = 0;
    state->AcquireLightmaps();

    RenderTexture* normals = RenderNormalsSpecPass(*state, opaque, cameraTarget);
    outDepthTexture = normals;
    // Gives flat receivers some thickness: a ground plane with y from 0 to 0 becomes -0.01 to
    // 0.01. Bounds that no receiver has touched are left invalid instead of being padded.
    if (state->receiverBounds.IsValid())
    {
        state->receiverBounds.m_Min -= Vector3f(0.01f, 0.01f, 0.01f);
        state->receiverBounds.m_Max += Vector3f(0.01f, 0.01f, 0.01f);
    }
    DeferredLightList lightList;
    // Has to follow the base pass, since only then do the receiver bounds cover every object in
    // shadow range.
    BuildDeferredLightList(lightList, results, context.shadowCache, state->receiverBounds);

    // The depth source: the normals target with the camera target's depth, or on devices that cannot
    // resolve their depth buffer a base pass of its own into a depth texture.
    TextureID depthID = cameraTarget != nullptr ? cameraTarget->GetSecondaryTextureID() : 0;
    RenderTexture* depthColor = normals;
    RenderTexture* depthSurface = cameraTarget;
    const bool ownDepth = DeviceDrawsOwnBasePassDepth(*device);
    if (ownDepth && !GetGraphicsCapabilities().supportsRenderTextureFormat[kRTFormatDepth])
    {
        // A legacy GL device that cannot resolve its depth buffer because it makes no depth render
        // textures cannot make its own either: no depth texture, said once, and no second base pass.
        LogStringOnce("Legacy deferred lighting: this device makes no depth render textures, so deferred cameras have no depth "
                      "texture (_CameraDepthTexture)",
                      kLogModeWarning);
    }
    else if (ownDepth)
    {
        if (RenderTexture* baseDepth = RenderBasePassDepth(context, opaque))
        {
            // Later steps must all read the same depth, so the output, both targets of the
            // leftovers' depth draw and the texture id switch together.
            outDepthTexture = depthColor = depthSurface = baseDepth;
            depthID = baseDepth->GetTextureID();
            outFlag = true;
        }
    }
    const dynamic_array<CameraLight>& lights = results.cameraLights.lights;
    // Entry 0 is the main light only when hasMainLight says so; otherwise it is just the first of
    // the list.
    const LightData* mainLight = results.cameraLights.hasMainLight && !lights.empty() ? lights[0].data : nullptr;
    const bool mainShadows = mainLight != nullptr && mainLight->m_Type == kLightDirectional && mainLight->m_Shadows.m_Type != kShadowsNone;
    // Leftovers are missing from the base pass. They are added to the depth when the main
    // directional light casts shadows or the camera asks for a depth texture (bit 1), and this
    // comes before the resolve so that the resolved texture contains them.
    if (GetGraphicsCapabilities().supportsRenderTextureFormat[kRTFormatDepth] && (mainShadows || (camera.GetDepthTextureMode() & 1) != 0))
        RenderForwardObjectsIntoDepth(context, depthSurface, &leftovers, depthColor, (camera.GetDepthTextureMode() & 1) != 0);
    if (!ownDepth)
        ResolveDeferredDepthTexture(*device, *context.loop, cameraTarget != nullptr ? cameraTarget->GetDepthFormat() : kDepthFormat24,
                                    outDepthTexture, depthID, outFlag);

    const bool hdr = camera.GetUsingHDR();
    RenderTexture* lightBuffer = nullptr;
    // Static, so the material slot is kept from one call to the next.
    static PPtr<Material> legacySlot;
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    Material* legacy = settings != nullptr
                           ? GetBuiltinShaderMaterial(settings->GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferredLighting), legacySlot, 2, 61)
                           : nullptr;
    // Without settings or material the light buffer stays null, and the final pass turns to its
    // plain texture.
    if (legacy != nullptr)
        lightBuffer = RenderLightBuffer(context, lightList, *legacy, cameraTarget, depthID, normals, fade, state->lightLayers, hdr, state->forwardReceivers);
    pass.usePassStencilState = 1;
    if (camera.GetClearStencilAfterLightingPass())
        device->Clear(kGfxClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    RenderPrepassFinalPass(*state, opaque, cameraTarget, lightBuffer, hdr);
    // Bit 2 of the mode asks for combined depth and normals. The camera target is bound again
    // afterwards, so that later drawing goes there.
    if ((camera.GetDepthTextureMode() & 2) != 0)
    {
        outDepthNormalsTexture = CombineDepthNormals(context);
        RenderTexture::SetActive(cameraTarget, 0, -1, 0, 0);
    }
    // The view matrix and winding are put back for whatever draws after this loop.
    device->SetViewMatrix(context.worldToCamera);
    device->SetOddNegativeScale(false);
    ReleaseDeferredLightList(lightList);
    if (state->DropRef())
        QORVA_DELETE(state, kMemTempJobAlloc);
}
