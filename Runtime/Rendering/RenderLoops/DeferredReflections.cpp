/*
 * Gathers reflected light for a deferred camera in an off-screen target and then merges it into
 * the lighting buffer. The drawing step binds that target with the camera target's depth, fills it
 * from the default cube map and blends the sorted probes over it. Each draw first writes its cube
 * map and box to the device's built-ins and then applies the material's pass 0, so the pass picks
 * up that draw's values. The merging step uses pass 1 and takes the target the drawing step handed
 * back. Both steps rewrite the blend floats of the material they are given, so neither may rely on
 * values left from before.
 */
#include "Rendering/RenderLoops/DeferredReflections.h"

#include "Foundation/Log/Log.h"
#include "GameManagers/Loading/ResourceManager.h"
#include "GfxDevice/BuiltinShaderParams.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Meshes/Mesh.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Rendering/Camera.h"
#include "Rendering/CameraOwnedObjects.h"
#include "Rendering/CameraUtil.h"
#include "Rendering/Lighting/ReflectionProbes.h"
#include "Rendering/RenderLoops/DeferredLights.h"
#include "Rendering/RenderLoops/DeferredShadingLoop.h"
#include "Rendering/RenderLoops/PerObjectShaderState.h"
#include "Rendering/RenderLoops/RenderLoop.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/RenderTexture.h"
#include "Textures/TempBufferPool.h"
#include "Textures/Texture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// These numbers travel as floats in the material's _SrcBlend and _DstBlend properties, so they
// must keep matching what the shader's blend state expects.
enum
{
    kReflectionBlendZero = 0,
    kReflectionBlendOne = 1,
    kReflectionBlendDstColor = 2,
    kReflectionBlendSrcAlpha = 5,
    kReflectionBlendOneMinusSrcAlpha = 10
};
enum
{
    kReflectionCompareEqual = 3,
    kReflectionCompareGreater = 5,
    kReflectionCompareAlways = 8
};
enum
{
    kReflectionStencilKeep = 0,
    kReflectionStencilZero = 1
};
const int kReflectionCullFront = 1;
const int kReflectionsSlot = 14;

// The per-draw reflection values the passes read, set on the device's built-ins.
struct ReflectionParams
{
    int cube, hdr, boxMin, boxMax, position, position1;
    ReflectionParams()
    {
        cube = BuiltinTexEnvIndex("qorva_SpecCube0");
        hdr = BuiltinVectorIndex("qorva_SpecCube0_HDR");
        boxMin = BuiltinVectorIndex("qorva_SpecCube0_BoxMin");
        boxMax = BuiltinVectorIndex("qorva_SpecCube0_BoxMax");
        position = BuiltinVectorIndex("qorva_SpecCube0_ProbePosition");
        position1 = BuiltinVectorIndex("qorva_SpecCube1_ProbePosition");
    }
};
const ReflectionParams& Params()
{
    // Built on the first call and kept, so the look-ups by name run once and not per probe.
    static const ReflectionParams params;
    return params;
}

void SetVector(GfxDevice& device, int index, const Vector4f& v)
{
    // A negative index means there is no slot to write, so the value is dropped without an error.
    if (index >= 0)
        device.GetBuiltinParamValues().SetVectorParam(index, v.x, v.y, v.z, v.w);
}

// The w components carry extra meaning: position.w turns box projection on (1) or off (0), and
// position1.w holds the blend distance. Call this before SetupPass, which applies the pass with
// whatever the built-ins hold at that moment.
void SetReflection(GfxDevice& device, TextureID cube, const Vector4f& decode, const Vector4f& boxMin, const Vector4f& boxMax,
                   const Vector4f& position, const Vector4f& position1)
{
    const ReflectionParams& p = Params();
    if (p.cube >= 0)
        SetTexturePropertyAndCheckDimension(device.GetBuiltinParamValues().GetTexEnvParam(p.cube), cube, kTexDimCUBE, "qorva_SpecCube0");
    SetVector(device, p.hdr, decode);
    SetVector(device, p.boxMin, boxMin);
    SetVector(device, p.boxMax, boxMax);
    SetVector(device, p.position, position);
    SetVector(device, p.position1, position1);
}

TextureID DeviceTextureOf(int instanceID)
{
    // An ID of 0, an ID without an object and an object that isn't a texture all end as texture 0,
    // so callers need no check of their own.
    const Texture* texture = instanceID != 0 ? dynamic_cast<Texture*>(Object::IDToPointer(instanceID)) : nullptr;
    return texture != nullptr ? texture->GetTextureID() : 0;
}

int ChooseReflectionsFormat(bool hdr)
{
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    // HDR without half-float support falls through to the same choice as LDR: ten bits per colour
    // channel where supported, otherwise eight.
    if (hdr && caps.supportsRenderTextureFormat[kRTFormatRGBAHalf])
        return kRTFormatRGBAHalf;
    if (caps.supportsRenderTextureFormat[kRTFormatRGB10A2])
        return kRTFormatRGB10A2;
    return kRTFormatRGBA32;
}

const Tinctor::FastPropertyName& SrcBlendName()
{
    static const Tinctor::FastPropertyName name("_SrcBlend");
    return name;
}

const Tinctor::FastPropertyName& DstBlendName()
{
    static const Tinctor::FastPropertyName name("_DstBlend");
    return name;
}

const Tinctor::FastPropertyName& LightAsQuadName()
{
    static const Tinctor::FastPropertyName name("_LightAsQuad");
    return name;
}

// The pass applied afresh: a recorded application of the material's pass would keep the built-in
// cube map of the draw that recorded it, and every probe binds its own.
const ChannelAssigns* SetupPass(Material& material, int pass, ShaderPassContext& context)
{
    const Shader* shader = material.GetShader();
    const Tinctor::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    // Null when the shader has no runtime form; callers then skip the draw, since there are no
    // channels to draw with.
    return runtime != nullptr ? material.SetPassSlow(pass, context, runtime->activeSubShader, false) : nullptr;
}

// Counts the passes of the active sub-shader, and gives 0 when there is no shader or the active
// index is out of range. CombineDeferredReflections uses it to make sure that pass 1 exists.
int PassCount(const Material& material)
{
    const Shader* shader = material.GetShader();
    const Tinctor::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->activeSubShader < 0 || runtime->activeSubShader >= (int)runtime->subShaders.size())
        return 0;
    return (int)runtime->subShaders[(size_t)runtime->activeSubShader]->passes.size();
}

const float kFullScreen[4] = {0.0f, 0.0f, 1.0f, 1.0f};
}  // namespace

bool ReflectionProbeDrawOrder(const ReflectionProbe* a, const ReflectionProbe* b)
{
    const int importanceA = a != nullptr ? a->GetImportance() : 1;
    const int importanceB = b != nullptr ? b->GetImportance() : 1;
    if (importanceA != importanceB)
        return importanceA < importanceB;
    // Example with equal importance: a box of 10x10x10 scores 25+25+25 = 75 and one of 4x4x4
    // scores 4+4+4 = 12, so the large box is drawn first and the small one blends on top of it.
    // Null entries get fixed values and not an early return, which keeps the order consistent for
    // std::sort.
    const auto halfSize = [](const ReflectionProbe* p) {
        if (p == nullptr)
            return 0.0f;
        const Vector3f& s = p->GetBoxSize();
        const Vector3f h(std::fabs(s.x * 0.5f), std::fabs(s.y * 0.5f), std::fabs(s.z * 0.5f));
        return h.x * h.x + h.y * h.y + h.z * h.z;
    };
    return halfSize(a) > halfSize(b);
}

ReflectionVolumeCrossing CalculateReflectionVolumeCrossing(float d, const Vector3f& extent, float b, float nearPlane, float farPlane)
{
    // Example: extent (1, 1, 0) with b = 1 grows to (2, 2, 1), so r = 3. At d = 4 with planes 1
    // and 100, 4 - 3 <= 1 reports a near crossing and 100 <= 7 reports no far one. The sphere
    // encloses the box, so a crossing may be reported although the box itself stays clear of the
    // plane, but not the reverse.
    const Vector3f grown(extent.x + b, extent.y + b, extent.z + b);
    const float r = std::sqrt(grown.x * grown.x + grown.y * grown.y + grown.z * grown.z);
    ReflectionVolumeCrossing crossing;
    crossing.nearPlane = d - r <= nearPlane;
    crossing.farPlane = farPlane <= d + r;
    return crossing;
}

float ReflectionBlendDistanceSent(float blendDistance) { return blendDistance <= 0.001f ? 0.001f : blendDistance; }

bool RenderDeferredReflections(RenderLoopContext& context, Material& material, RenderTexture* cameraTarget, bool hdr, RenderTexture*& out)
{
    // Cleared first, so a caller that gets false also gets a null target.
    out = nullptr;
    GfxDevice* devicePtr = GetGfxDevice();
    if (devicePtr == nullptr)
        return false;
    GfxDevice& device = *devicePtr;
    Camera& camera = *context.camera;
    ShaderPassContext& pass = GetDefaultPassContext();
    TempBufferPool& pool = GetTempBufferPool();

    const int format = ChooseReflectionsFormat(hdr);
    RenderTexture* target = pool.GetTempBuffer(-1, -1, kDepthFormatNone, (RenderTextureFormat)format, 0, 0, pool.GetCurrentVRUsage(), 1);
    if (target == nullptr)
    {
        WarningString(Format("Failed to create RenderTexture with format %d", format));
        return false;
    }
    target->SetName("Deferred Reflections");
    target->SetFilterMode(0);
    if (!target->IsCreated())
        target->Create();
    out = target;
    SetBuiltinRenderTexture(*context.loop, kReflectionsSlot, target);
    RenderSurfaceHandle color = target->GetColorSurfaceHandle();
    // The camera target's depth surface is bound along with the new colour target, because the
    // probe volumes test against the scene's depth and stencil.
    RenderSurfaceHandle depth = cameraTarget != nullptr ? cameraTarget->GetDepthSurfaceHandle() : RenderSurfaceHandle();
    RenderTexture::SetActive(1, &color, depth, &target, 0, -1, 0, 0);
    // Clears colour alone: the depth and stencil left by the G-buffer are still needed by the
    // volume draws below.
    device.Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    device.SetOddNegativeScale(false);

    RenderNodeQueue queue(kMemTempJobAlloc);
    RunDeferredCameraEvent(camera, kRenderCameraEventBeforeReflections, queue);

    // Both planes are pulled slightly inwards, so 0.3 becomes 0.3003 and 1000 becomes 999. A
    // volume that barely touches a plane then counts as crossing it, and the full-screen quads,
    // drawn at nearPlane, lie just inside the visible range.
    const float nearPlane = camera.GetProjectionNear() * 1.001f;
    const float farPlane = camera.GetProjectionFar() * 0.999f;
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    // The third column is the camera's backward axis, hence the negation. It is normalized because
    // the distances below are compared with the planes in world units; a degenerate matrix gives a
    // zero direction and not a division by zero.
    Vector3f viewDirection(cameraToWorld.Get(0, 2), cameraToWorld.Get(1, 2), cameraToWorld.Get(2, 2));
    const float length = Magnitude(viewDirection);
    viewDirection = length > 1e-5f ? -(viewDirection / length) : Vector3f(0, 0, 0);
    const Vector3f cameraPosition = camera.GetPosition();
    // Folds the camera position into one constant, so a probe's distance costs one dot product.
    // Example: looking along +z from z = 5, the offset is -5, and a centre at z = 12 gives 12 - 5
    // = 7.
    const float distanceOffset = -Dot(viewDirection, cameraPosition);

    GfxRasterState frontCulling;
    frontCulling.cullMode = kReflectionCullFront;
    const DeviceRasterState* frontCulled = device.CreateRasterState(frontCulling);
    GfxDepthState greater;
    greater.depthWrite = false;
    greater.depthFunc = kReflectionCompareGreater;
    const DeviceDepthState* greaterState = device.CreateDepthState(greater);
    GfxDepthState always;
    always.depthWrite = false;
    always.depthFunc = kReflectionCompareAlways;
    const DeviceDepthState* alwaysState = device.CreateDepthState(always);
    device.SetStencilState(device.CreateStencilState(GfxStencilState()), 0);

    Mesh* cube = dynamic_cast<Mesh*>(GetBuiltinResourceManager().GetResource(kClassIDMesh, "Cube.fbx"));

    // The default reflection over the whole screen.
    const float inf = std::numeric_limits<float>::infinity();
    ReflectionProbeManager* manager = GetReflectionProbeManagerPtr();
    const TextureID defaultCube = manager != nullptr ? DeviceTextureOf(manager->GetDefaultReflectionTextureID()) : 0;
    const Vector4f defaultDecode = manager != nullptr ? manager->GetDefaultReflectionDecodeValues() : Vector4f(1, 1, 0, 0);
    // The infinite box and position.w = 0 leave the default reflection without bounds or box
    // projection.
    SetReflection(device, defaultCube, defaultDecode, Vector4f(-inf, -inf, -inf, 1), Vector4f(inf, inf, inf, 1), Vector4f(0, 0, 0, 0),
                  Vector4f(0, 0, 0, 1));
    pass.properties.SetFloat(LightAsQuadName(), 1.0f);
    // One and Zero overwrite the target, so the default reflection becomes the base the probes
    // blend over.
    material.SetFloat(SrcBlendName(), (float)kReflectionBlendOne);
    material.SetFloat(DstBlendName(), (float)kReflectionBlendZero);
    {
        DeviceMatrixScope matrices(device);
        LoadFullScreenOrthoMatrix(0.0f, camera.GetProjectionFar(), true, device);
        if (const ChannelAssigns* channels = SetupPass(material, 0, pass))
        {
            device.SetDepthState(alwaysState);
            DrawScreenRectQuad(device, camera, *channels, kFullScreen, nearPlane);
        }
    }

    // The probes, blended over it in draw order.
    std::vector<ReflectionProbe*> probes;
    if (manager != nullptr)
        probes = manager->GetProbes();
    // Sorts the local copy, which leaves the manager's own list untouched. Probes that tie in
    // importance and size have no guaranteed order between them.
    std::sort(probes.begin(), probes.end(), ReflectionProbeDrawOrder);
    material.SetFloat(SrcBlendName(), (float)kReflectionBlendSrcAlpha);
    material.SetFloat(DstBlendName(), (float)kReflectionBlendOneMinusSrcAlpha);
    for (ReflectionProbe* probe : probes)
    {
        if (probe == nullptr)
            continue;
        const AABB bounds = probe->GetGlobalAABB();
        const Vector3f centre = bounds.GetCenter(), extent = bounds.GetExtent();
        const float b = probe->GetBlendDistance();
        Matrix4x4f box;
        // The cube spans the box plus the blend distance on each side: an extent of 2 with b = 0.5
        // gives an edge of 5. The box sent to the shader below stays ungrown, with the blend
        // distance passed beside it.
        box.SetScale(Vector3f(2.0f * (extent.x + b), 2.0f * (extent.y + b), 2.0f * (extent.z + b)));
        box.SetPosition(centre);
        Transform* transform = probe->GetGameObjectPtr() != nullptr ? probe->GetGameObject().QueryComponentTransform() : nullptr;
        const Vector3f position = transform != nullptr ? transform->GetPosition() : centre;
        const Vector3f min = centre - extent, max = centre + extent;
        SetReflection(device, DeviceTextureOf(probe->GetTexture()), probe->GetHDRDecodeValues(), Vector4f(min.x, min.y, min.z, 1),
                      Vector4f(max.x, max.y, max.z, 1), Vector4f(position.x, position.y, position.z, probe->GetBoxProjection() ? 1.0f : 0.0f),
                      Vector4f(0, 0, 0, ReflectionBlendDistanceSent(b)));

        DeviceMatrixScope matrices(device);
        const float d = Dot(viewDirection, centre) + distanceOffset;
        const ReflectionVolumeCrossing crossing = CalculateReflectionVolumeCrossing(d, extent, b, nearPlane, farPlane);
        // Four cases follow. Crossing both planes draws a full-screen quad; crossing neither marks
        // the covered pixels in the stencil first and then draws the cube over the marks. Crossing
        // just the near plane draws back faces with a reversed depth test, and crossing just the
        // far plane draws the cube against the object stencil bit alone.
        const bool quad = crossing.nearPlane && crossing.farPlane;
        if (quad)
            LoadFullScreenOrthoMatrix(0.0f, camera.GetProjectionFar(), true, device);
        pass.properties.SetFloat(LightAsQuadName(), quad ? 1.0f : 0.0f);
        const bool prePass = !crossing.nearPlane && !crossing.farPlane;
        if (prePass && cube != nullptr)
            if (const ChannelAssigns* channels = SetupStencilVolumePass(device, pass, 0, kDeferredStencilObject))
            {
                DrawDeferredVolumeMesh(device, *channels, *cube, box);
                device.SetBlendState(device.CreateBlendState(GfxBlendState()));
            }
        // Applied after the stencil marking, which sets up a pass of its own, and before the
        // raster, depth and stencil overrides below, which have to win over the states of the
        // pass.
        const ChannelAssigns* channels = SetupPass(material, 0, pass);
        if (channels == nullptr)
            continue;
        if (quad)
        {
            DrawScreenRectQuad(device, camera, *channels, kFullScreen, nearPlane);
            continue;
        }
        // The camera may be inside the volume, where front faces would be cut off by the near
        // plane. Drawing the back faces where they lie behind the stored depth still covers the
        // pixels in front of them.
        if (crossing.nearPlane)
        {
            device.SetRasterState(frontCulled);
            device.SetDepthState(greaterState);
        }
        GfxStencilState stencil;
        stencil.stencilEnable = true;
        // The reference passed below equals this read mask, so the Equal test needs all the masked
        // bits set: object and scratch after the marking, otherwise just object.
        stencil.readMask = prePass ? (kDeferredStencilObject | kDeferredStencilVolumeScratch) : kDeferredStencilObject;
        stencil.writeMask = prePass ? kDeferredStencilVolumeScratch : 0xFF;
        stencil.stencilFuncFront = stencil.stencilFuncBack = kReflectionCompareEqual;
        // After the marking, each outcome writes zero, and the write mask limits that to the
        // scratch bit. The draw thus erases the marks it consumed, and the next probe doesn't
        // inherit them. Without marking, the stencil stays as it is.
        const uint8_t op = prePass ? kReflectionStencilZero : kReflectionStencilKeep;
        stencil.stencilPassOpFront = stencil.stencilPassOpBack = op;
        stencil.stencilFailOpFront = stencil.stencilFailOpBack = op;
        stencil.stencilZFailOpFront = stencil.stencilZFailOpBack = op;
        device.SetStencilState(device.CreateStencilState(stencil), (int)stencil.readMask);
        if (cube != nullptr)
            DrawDeferredVolumeMesh(device, *channels, *cube, box);
    }
    device.SetStencilState(device.CreateStencilState(GfxStencilState()), 0);
    RunDeferredCameraEvent(camera, kRenderCameraEventAfterReflections, queue);
    queue.ReleaseNodes();
    return true;
}

void CombineDeferredReflections(RenderLoopContext& context, Material& material, RenderTexture* reflections, RenderTexture* lightingBuffer, bool hdr)
{
    GfxDevice* device = GetGfxDevice();
    // The merge draws with pass index 1, so a material with fewer than two passes leaves the
    // lighting buffer untouched.
    if (device == nullptr || reflections == nullptr || PassCount(material) <= 1)
        return;
    Camera& camera = *context.camera;
    ShaderPassContext& pass = GetDefaultPassContext();
    // HDR gives source + destination, so 0.3 over 0.5 becomes 0.8. LDR uses DstColor and Zero,
    // which gives source * destination, so 0.5 over 0.8 becomes 0.4.
    material.SetFloat(SrcBlendName(), (float)(hdr ? kReflectionBlendOne : kReflectionBlendDstColor));
    material.SetFloat(DstBlendName(), (float)(hdr ? kReflectionBlendOne : kReflectionBlendZero));
    static const Tinctor::FastPropertyName kCameraReflectionsTexture("_CameraReflectionsTexture");
    reflections->SetGlobalProperty(kCameraReflectionsTexture, pass.properties);
    pass.properties.SetFloat(LightAsQuadName(), 1.0f);
    RenderTexture::SetActive(lightingBuffer, 0, -1, 0, 0);
    DeviceMatrixScope matrices(*device);
    LoadFullScreenOrthoMatrix(0.0f, camera.GetProjectionFar(), true, *device);
    if (const ChannelAssigns* channels = SetupPass(material, 1, pass))
        DrawScreenRectQuad(*device, camera, *channels, kFullScreen, camera.GetProjectionNear() * 1.001f);
}
