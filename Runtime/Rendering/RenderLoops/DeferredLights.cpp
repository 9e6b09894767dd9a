/*
 * Adds a camera's lights to the image after a deferred geometry pass, one light at a time.
 * BuildDeferredLightList pairs lights with a cached shadow map or a scheduled shadow job,
 * RenderDeferredLights or RenderLightBuffer walks the list with the main light last, and
 * ReleaseDeferredLightList gives the jobs back. For each light a plan picks the shape, stencil
 * values and number of passes, then the shadow map is set up, then the shape is drawn. Lights
 * share the device matrices, the stencil buffer and the keywords of the default pass context, so
 * the order of saving, changing and restoring them matters.
 */
#include "Rendering/RenderLoops/DeferredLights.h"

#include "GameManagers/Loading/ResourceManager.h"
#include "GfxDevice/BuiltinShaderParams.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Rendering/Camera.h"
#include "Rendering/CameraUtil.h"
#include "Rendering/CullResults.h"
#include "Rendering/Lighting/LightCulling.h"
#include "Rendering/Lighting/LightData.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Rendering/RenderLoops/PerObjectShaderState.h"
#include "Rendering/RenderLoops/RenderLights.h"
#include "Rendering/RenderLoops/RenderLoop.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Rendering/CameraOwnedObjects.h"
#include "Rendering/Shadows/ShadowMapJob.h"
#include "Rendering/Shadows/ShadowMapRendering.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/Shader.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Textures/GraphicsClear.h"
#include "Textures/RenderTexture.h"
#include "Textures/TempBufferPool.h"
#include "Textures/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The order must match the kLightVolume constants, which index the ID array filled from these
// names.
const char* const kLightVolumeMeshNames[3] = {"icosphere.fbx", "icosahedron.fbx", "pyramid.fbx"};
// Holds instance IDs and not pointers, so a mesh that has gone away resolves to null when it is
// used. Zero means not found or not loaded yet.
int gLightVolumeMeshes[3] = {0, 0, 0};
bool gLightVolumeMeshesLoaded = false;

// Compare functions, stencil operations and blend factors by their device numbers.
enum
{
    kCompareLess = 2,
    kCompareEqual = 3,
    kCompareLessEqual = 4,
    kCompareGreater = 5,
    kCompareNotEqual = 6,
    kCompareAlways = 8
};
enum
{
    kStencilKeep = 0,
    kStencilZero = 1,
    kStencilInvert = 5
};
enum
{
    kBlendZero = 0,
    kBlendOne = 1,
    kBlendDstColor = 2
};
enum
{
    kCullOff = 0,
    kCullFront = 1,
    kCullBack = 2
};

// Gives both faces the same stencil setup, because the volume pass draws front and back faces in
// one go. Mind the order of the last three arguments: pass, stencil fail, depth fail.
GfxStencilState StencilBothFaces(bool enabled, uint8_t read, uint8_t write, uint8_t compare, uint8_t pass, uint8_t fail, uint8_t depthFail)
{
    GfxStencilState s;
    s.stencilEnable = enabled;
    s.readMask = read;
    s.writeMask = write;
    s.stencilFuncFront = s.stencilFuncBack = compare;
    s.stencilPassOpFront = s.stencilPassOpBack = pass;
    s.stencilFailOpFront = s.stencilFailOpBack = fail;
    s.stencilZFailOpFront = s.stencilZFailOpBack = depthFail;
    return s;
}

void SetDeviceVector(GfxDevice& device, const char* name, const Vector4f& v)
{
    const int index = BuiltinVectorIndex(name);
    if (index >= 0)
        device.GetBuiltinParamValues().SetVectorParam(index, v.x, v.y, v.z, v.w);
}

// Copies all 16 floats straight into the device's parameter block. A name that is not a built-in
// matrix is ignored.
void SetDeviceMatrix(GfxDevice& device, const char* name, const Matrix4x4f& m)
{
    const int index = BuiltinMatrixIndex(name);
    if (index >= 0)
        std::memcpy(device.GetBuiltinParamValues().GetMatrixParam(index), m.GetPtr(), sizeof(float) * 16);
}

// The spot cookie a light without its own uses: the render settings' default, looked up once.
Texture* DefaultSpotCookie()
{
    static bool looked = false;
    static PPtr<Texture2D> cookie;
    if (!looked)
    {
        looked = true;
        if (RenderSettings* settings = GetRenderSettingsPtr())
            cookie = PPtr<Texture2D>(settings->GetDefaultSpotCookie());
    }
    return cookie.Dereference();
}

// The kind is not range-checked, so it has to be one of the three volume constants. Returns null
// for a mesh that was not found, and the light is then not drawn.
Mesh* LightVolumeMesh(int kind)
{
    const int id = gLightVolumeMeshes[kind];
    return id != 0 ? dynamic_cast<Mesh*>(PPtr<Object>::FromInstanceID(id).Dereference()) : nullptr;
}

}  // namespace

// Draws all sub-meshes of a light volume with the given world matrix and puts the previous matrix
// back afterwards. The pass must already be set, since its channels decide which vertex data is
// fetched.
void DrawDeferredVolumeMesh(GfxDevice& device, const ChannelAssigns& channels, Mesh& mesh, const Matrix4x4f& matrix)
{
    const Matrix4x4f saved = device.GetWorldMatrix();
    device.SetWorldMatrixAndType(matrix, 1);
    MeshBuffers buffers;
    if (mesh.GetMeshBuffers(buffers, channels.sourceMask) && buffers.indexBuffer != nullptr)
        for (size_t i = 0; i < mesh.GetSubMeshCount(); ++i)
        {
            const DrawBuffersRange range = mesh.GetSubMeshDrawBuffersRange(i, false);
            // An empty sub-mesh is skipped, so no draw call without vertices reaches the device.
            if (range.vertexCount != 0)
                device.DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, buffers.vertexStreamCount, &range, 1, buffers.vertexDecl, channels);
        }
    device.SetWorldMatrix(saved);
}

// Marks the pixels whose surface lies inside a light volume, without writing colour or depth. Both
// faces are drawn and each one that fails the depth test flips the scratch bit. For a surface
// inside the volume only the back face fails, so the bit ends up set. For a surface in front of
// the volume both fail and the flips cancel out, and for one behind it neither fails. This needs
// the scratch bit to be clear beforehand, which the lighting pass takes care of.
const ChannelAssigns* SetupStencilVolumePass(GfxDevice& device, ShaderPassContext& pass, uint32_t excludedBits, uint32_t referenceBits)
{
    Material* stencilWrite = Material::GetStencilWriteMaterial();
    const Tinctor::RuntimeShader* runtime =
        stencilWrite != nullptr && stencilWrite->GetShader() != nullptr ? stencilWrite->GetShader()->GetRuntimeShader() : nullptr;
    // The pass is set first and the device states after it, so the states below win over those of
    // the pass. A null result tells the caller that there is nothing to draw with.
    const ChannelAssigns* channels = runtime != nullptr ? stencilWrite->SetPassSlow(0, pass, runtime->activeSubShader) : nullptr;
    if (channels == nullptr)
        return nullptr;
    GfxBlendState blend;
    blend.renderTargetWriteMask = 0;
    device.SetBlendState(device.CreateBlendState(blend));
    GfxRasterState raster;
    raster.cullMode = kCullOff;
    device.SetRasterState(device.CreateRasterState(raster));
    GfxDepthState depthState;
    depthState.depthWrite = false;
    depthState.depthFunc = kCompareLessEqual;
    device.SetDepthState(device.CreateDepthState(depthState));
    // With excluded bits, pixels whose whole stencil value equals the combined reference fail the
    // stencil test and keep their value. Without them each pixel takes part.
    const GfxStencilState stencil = StencilBothFaces(true, 0xFF, kDeferredStencilVolumeScratch, excludedBits != 0 ? kCompareNotEqual : kCompareAlways,
                                                     kStencilKeep, kStencilKeep, kStencilInvert);
    device.SetStencilState(device.CreateStencilState(stencil), (int)(excludedBits | referenceBits));
    return channels;
}

namespace
{
// Draws the shape that covers a light's pixels: a screen rectangle, a pyramid for spot lights or a
// sphere-like mesh for point lights. The caller sets the pass, stencil, depth and cull states, as
// the same shape serves the marking pass and the lighting passes.
void DrawLightGeometry(GfxDevice& device, const Camera& camera, const CameraLight& active, const LightData& light, bool quad,
                       const ChannelAssigns& channels)
{
    const float r = light.GetRange();
    if (quad || (light.m_Type != kLightSpot && light.m_Type != kLightPoint))
    {
        // Slightly beyond the near plane, so that rounding does not put the corners in front of
        // it.
        const float z = camera.GetProjectionNear() * 1.001f;
        DrawScreenRectQuad(device, camera, channels, active.screenRects[0], z);
        return;
    }
    Matrix4x4f matrix = light.m_LocalToWorld;
    Mesh* mesh = nullptr;
    if (light.m_Type == kLightSpot)
    {
        // The cotangent turns the range into the half width at the far end: range 10 and cotangent
        // 2 give 5. A cotangent of zero would divide by zero, so the range itself is used.
        const float s = light.m_SpotCotangent != 0.0f ? r / light.m_SpotCotangent : r;
        Matrix4x4f scale;
        scale.SetScale(Vector3f(s, s, r));
        MultiplyMatrices4x4(light.m_LocalToWorld, scale, matrix);
        mesh = LightVolumeMesh(kLightVolumePyramid);
    }
    else
    {
        // Only the position and range count for a point light, so the light's rotation and scale
        // are left out.
        matrix.SetIdentity();
        matrix.SetPosition(light.GetWorldPosition());
        matrix.Get(0, 0) = matrix.Get(1, 1) = matrix.Get(2, 2) = r;
        // A light taller than a quarter of the viewport gets the icosphere, others the
        // icosahedron.
        mesh = LightVolumeMesh(active.screenRects[0][3] > 0.25f ? kLightVolumeIcosphere : kLightVolumeIcosahedron);
    }
    if (mesh != nullptr)
        DrawDeferredVolumeMesh(device, channels, *mesh, matrix);
}

// The light keyword of the type (the five light keywords cleared first).
void SetLightKeyword(ShaderKeywordSet& keywords, const LightData& light)
{
    // The loop relies on the five light keywords having consecutive values from kKeywordSpot to
    // kKeywordPointCookie.
    for (int k = kKeywordSpot; k <= kKeywordPointCookie; ++k)
        keywords.Disable((ShaderKeyword)k);
    const bool cookie = light.m_HasCookie;
    switch (light.m_Type)
    {
        // Spot lights have no separate cookie keyword. RenderDeferredLight binds a default cookie
        // when the light brings none.
        case kLightSpot: keywords.Enable(kKeywordSpot); break;
        case kLightDirectional: keywords.Enable(cookie ? kKeywordDirectionalCookie : kKeywordDirectional); break;
        case kLightPoint: keywords.Enable(cookie ? kKeywordPointCookie : kKeywordPoint); break;
        default: break;
    }
}

// Builds the matrix that takes a world position to the light's cookie coordinates. Types other
// than spot and directional keep the plain world-to-light matrix.
Matrix4x4f LightTextureMatrix(const LightData& light)
{
    Matrix4x4f m = light.m_WorldToLocal;
    if (light.m_Type == kLightSpot)
    {
        Matrix4x4f t, s, p, ts, tsp;
        t.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        s.SetScale(Vector3f(-0.5f, -0.5f, 1.0f));
        p.SetPerspectiveCotan(light.m_SpotCotangent, 0.0f, light.m_Range);
        // Applied from right to left: into light space, scaled, projected, then shifted. After the
        // divide the cone's cross-section runs from -0.5 to 0.5 and the shift moves it to 0 to 1,
        // so the cookie fills the cone at any distance.
        MultiplyMatrices4x4(t, p, ts);
        MultiplyMatrices4x4(ts, s, tsp);
        MultiplyMatrices4x4(tsp, light.m_WorldToLocal, m);
    }
    else if (light.m_Type == kLightDirectional)
    {
        // One cookie tile covers m_CookieSize units. With size 10, a point 2.5 units off the axis
        // lands at 0.25 + 0.5 = 0.75. The zero scale in z drops the distance along the light.
        const float inverse = light.m_CookieSize != 0.0f ? 1.0f / light.m_CookieSize : 1.0f;
        Matrix4x4f t, s, ts;
        t.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        s.SetScale(Vector3f(inverse, inverse, 0.0f));
        MultiplyMatrices4x4(t, s, ts);
        MultiplyMatrices4x4(ts, light.m_WorldToLocal, m);
    }
    return m;
}

// The legacy light buffer: camera-sized, no depth buffer, bound with the camera target's depth and
// cleared to what adds no light (0 in HDR, 1 for the multiplied low-dynamic-range encoding).
RenderTexture* MakeLightBuffer(RenderTexture* cameraTarget, bool hdr, int size, const char* name)
{
    GfxDevice& device = *GetGfxDevice();
    TempBufferPool& pool = GetTempBufferPool();
    const RenderTextureFormat format = hdr ? device.GetDefaultHDRRTFormat() : (RenderTextureFormat)kRTFormatRGBA32;
    RenderTexture* buffer = pool.GetTempBuffer(size, size, kDepthFormatNone, format, 0, 1, pool.GetCurrentVRUsage(), 1);
    if (buffer == nullptr)
        return nullptr;
    buffer->SetName(name);
    buffer->SetFilterMode(0);
    if (!buffer->IsCreated())
        buffer->Create();
    RenderSurfaceHandle color = buffer->GetColorSurfaceHandle();
    // A positive size makes a square buffer of its own size, which need not match the camera's
    // depth surface, so no depth is bound with it. The value -1 asks for the camera's size.
    const bool own = size > 0;
    RenderSurfaceHandle depth = !own && cameraTarget != nullptr ? cameraTarget->GetDepthSurfaceHandle() : RenderSurfaceHandle();
    RenderTexture::SetActive(1, &color, depth, &buffer, 0, -1, 0, kFlagDontRestoreColor);
    const float v = hdr ? 0.0f : 1.0f;
    GraphicsClear(kGfxClearColor, ColorRGBAf(v, v, v, v), 1.0f, 0, GetDefaultPassContext());
    return buffer;
}

// What every light of one pass frame shares.
struct LightPassFrame
{
    ShadowQualityValues quality;
    bool softAllowed;
    bool cascadedTier;
    bool stereo;
    Matrix4x4f view, projection;   // the device's when the frame began
    Vector4f fade;
    // Points at the caller's table, which therefore has to outlive the frame.
    const LightLayerStencilTable* layers;
    bool hdr;
    bool legacy;
    bool forwardReceivers;
};

// Gathers the values once, so they are not queried again for each light. Call it after the
// matrices are final: SetupDeferredLightShadows puts the device back to the view and projection
// recorded here.
LightPassFrame BeginLightPassFrame(const Camera& camera, GfxDevice& device, const Vector4f& fade, const LightLayerStencilTable& layers, bool hdr,
                                   bool legacy, bool forwardReceivers)
{
    LightPassFrame frame;
    frame.quality = GetShadowQualityValues();
    frame.softAllowed = AreSoftShadowsAllowed(frame.quality.shadows, frame.quality.distance);
    frame.cascadedTier = GetShadowTierSettings().useCascadedShadowMaps;
    frame.stereo = camera.GetStereoEnabled();
    frame.view = device.GetViewMatrix();
    frame.projection = device.GetProjectionMatrix();
    frame.fade = fade;
    frame.layers = &layers;
    frame.hdr = hdr;
    frame.legacy = legacy;
    frame.forwardReceivers = forwardReceivers;
    return frame;
}

// The light's shadow map, drawn or taken from the camera's cache, bound on the material with the values
// its receivers read; without one the shadow keywords are cleared. Returns whether the light has a map.
bool SetupDeferredLightShadows(RenderLoopContext& context, const DeferredLightEntry& entry, const LightData& light, Material& material,
                               const LightPassFrame& frame, ShaderPassContext& pass, RenderTexture*& release)
{
    release = nullptr;
    if ((entry.job == nullptr && entry.cached == nullptr) || frame.quality.shadows == 0)
    {
        ClearShadowKeywords(pass.keywords);
        return false;
    }
    GfxDevice& device = *GetGfxDevice();
    Camera& camera = *context.camera;
    int shadowType = light.m_Shadows.m_Type;
    // Shadow quality 1 lowers any other shadow type to 1, so the keywords and the screen-space
    // pass agree on it.
    if (frame.quality.shadows == 1 && shadowType != 0)
        shadowType = 1;
    SetShadowKeywords(pass.keywords, light.m_Type, shadowType, frame.quality.projection, false, frame.softAllowed);
    device.SetViewMatrix(context.worldToCamera);
    // Replaces the stencil test left by the previous light, which would otherwise apply while the
    // shadow map is drawn.
    device.SetStencilState(device.CreateStencilState(GfxStencilState()), 0);

    CachedShadowMap map;
    std::memset(static_cast<void*>(&map), 0, sizeof(map));
    // A cached map is used with the matrices and splits stored beside it, and no shadow job runs.
    if (entry.cached != nullptr)
    {
        map = *entry.cached;
        if (light.m_Type == kLightPoint)
        {
            const Vector3f p = light.GetWorldPosition();
            // No map is drawn on this path, so the light's position and inverse range are set
            // here. A range of 8 gives 0.125.
            SetDeviceVector(device, "_LightPositionRange", Vector4f(p.x, p.y, p.z, 1.0f / light.GetRange()));
        }
    }
    else
    {
        map.shadowMap = RenderShadowMap(*entry.job, pass);
        map.cascadeCount = entry.job->cascadeCount;
        for (int i = 0; i < 4; ++i)
        {
            map.worldToShadow[i] = entry.job->worldToShadow[i];
            map.splitSpheres[i] = entry.job->splitSpheres[i];
        }
        for (int i = 0; i < 5; ++i)
            map.splitDistances[i] = entry.job->splitDistances[i];
    }
    const DeferredShadowFate fate =
        DecideDeferredShadowFate(light.m_Type, entry.cached != nullptr, frame.stereo, frame.forwardReceivers, frame.cascadedTier);
    RenderTexture* bound = map.shadowMap;
    // Two results are tracked from here on: bound is what the light samples, record is what may go
    // into the cache. They differ only for a directional light in stereo.
    CachedShadowMap record = map;
    if (map.shadowMap != nullptr)
    {
        // Strength 0.75 gives 0.25, the light that remains in full shadow. RenderDeferredLight
        // writes this vector again with the fade values before each of its passes.
        SetDeviceVector(device, "_LightShadowData", Vector4f(1.0f - light.m_Shadows.m_Strength, 0.0f, 0.0f, 0.0f));
        if (light.m_Type == kLightDirectional)
        {
            SetDeviceMatrix(device, "qorva_WorldToShadow0", map.worldToShadow[0]);
            SetCascadedShadowParams(device, map.worldToShadow, map.cascadeCount, map.splitDistances, map.splitSpheres, pass.keywords);
            if (fate.screenSpace)
            {
                bound = RenderScreenSpaceShadowMap(camera, shadowType, map.shadowMap, frame.quality.projection, pass, frame.stereo);
                // Without stereo the cache gets the screen-space texture, so a later hit binds it
                // directly. In stereo the cache keeps the cascaded map, and the screen-space
                // texture is made again on a hit.
                if (!frame.stereo)
                    record.shadowMap = bound;
            }
        }
        else if (light.m_Type == kLightSpot)
            SetDeviceMatrix(device, "qorva_WorldToShadow0", map.worldToShadow[0]);
    }
    // A map that could not be made is neither cached nor released.
    if (entry.cached == nullptr && record.shadowMap != nullptr)
    {
        // A map that goes into the cache is not released here. Without a cache to take it, the map
        // goes to the caller through release, even if the plan was to keep it.
        if (fate.cache && context.shadowCache != nullptr)
            context.shadowCache->Insert(record, light.m_OwnerID);
        else if (bound != nullptr)
            release = bound;
        // In stereo the cascaded map has gone into the cache, so only the screen-space texture
        // made from it is left to release.
        if (fate.cache && fate.release && bound != record.shadowMap)
            release = bound;
    }
    static const Tinctor::FastPropertyName kShadowMapTexture("_ShadowMapTexture");
    if (bound != nullptr)
    {
        // Half a texel in each direction: a map 1024 wide gives h = 0.5 / 1024, about 0.00049. The
        // four corner offsets fill consecutive vector slots, and the lower bound of 1 avoids a
        // division by zero.
        const float h = 0.5f / (float)std::max(1, bound->GetWidth()), v = 0.5f / (float)std::max(1, bound->GetHeight());
        const int offsets = BuiltinVectorIndex("_ShadowOffsets0");
        if (offsets >= 0)
        {
            const Vector4f values[4] = {Vector4f(-h, -v, 0, 0), Vector4f(h, -v, 0, 0), Vector4f(-h, v, 0, 0), Vector4f(h, v, 0, 0)};
            for (int i = 0; i < 4; ++i)
                device.GetBuiltinParamValues().SetVectorParam(offsets + i, values[i].x, values[i].y, values[i].z, values[i].w);
        }
        material.SetTexture(kShadowMapTexture, bound);
    }
    else
        ClearShadowKeywords(pass.keywords);
    // Drawing a shadow map changes the view and projection, so the frame's own are set again
    // before the light's shape is drawn.
    device.SetProjectionMatrix(frame.projection);
    device.SetViewMatrix(frame.view);
    device.SetOddNegativeScale(false);
    return bound != nullptr;
}

// Draws one light: per-light shader values, shadow map, render target, optional marking pass, then
// the planned lighting passes. On return, the view and projection matrices are those it found
// after the shadow setup.
void RenderDeferredLight(RenderLoopContext& context, const DeferredLightEntry& entry, Material& material, RenderTexture* cameraTarget,
                         RenderTexture*& lightingBuffer, const LightPassFrame& frame, ShaderPassContext& pass)
{
    const Vector4f& fade = frame.fade;
    const LightLayerStencilTable& layers = *frame.layers;
    const bool hdr = frame.hdr, legacy = frame.legacy;
    if (entry.light == nullptr || entry.light->data == nullptr)
        return;
    GfxDevice& device = *GetGfxDevice();
    Camera& camera = *context.camera;
    // The legacy buffer is made at the first light that has data, and later lights add to it
    // through the reference. If it cannot be made, this light is skipped and the next one tries
    // again.
    if (legacy && lightingBuffer == nullptr)
    {
        lightingBuffer = MakeLightBuffer(cameraTarget, hdr, -1, "Light Buffer");
        if (lightingBuffer == nullptr)
            return;
    }
    const CameraLight& active = *entry.light;
    const LightData& light = *active.data;
    const DeferredLightPlan plan = PlanDeferredLight(light, active, layers);

    SetLightKeyword(pass.keywords, light);
    if (light.m_Type != kLightArea)
        SetDeviceMatrix(device, "_LightMatrix0", LightTextureMatrix(light));
    static const Tinctor::FastPropertyName kLightTexture0("_LightTexture0");
    Texture* cookie = light.GetCookie();
    material.SetTexture(kLightTexture0, cookie != nullptr ? cookie : DefaultSpotCookie());

    static const Tinctor::FastPropertyName kLightAsQuad("_LightAsQuad");
    static const Tinctor::FastPropertyName kLightPos("_LightPos");
    static const Tinctor::FastPropertyName kLightDir("_LightDir");
    static const Tinctor::FastPropertyName kLightColor("_LightColor");
    static const Tinctor::FastPropertyName kSrcBlend("_SrcBlend");
    static const Tinctor::FastPropertyName kDstBlend("_DstBlend");
    pass.properties.SetFloat(kLightAsQuad, plan.quad ? 1.0f : 0.0f);
    const Vector3f position = light.GetWorldPosition();
    const float range = light.GetRange();
    // The fourth component is the inverse square of the range: range 10 gives 0.01. Multiplied by
    // a squared distance it yields 1 at the edge of the light, with no square root. A range of
    // zero gives 0.
    pass.properties.SetVector(kLightPos, Vector4f(position.x, position.y, position.z, range != 0.0f ? 1.0f / (range * range) : 0.0f));
    const Vector3f forward = light.GetForward();
    pass.properties.SetVector(kLightDir, Vector4f(forward.x, forward.y, forward.z, 0.0f));
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    const ColorRGBAf& c = light.m_Color;
    const float k = light.m_Intensity;
    // In linear space the light's ready linear colour is taken as it is. In gamma space the
    // intensity is multiplied in here, alpha included.
    const ColorRGBAf color = linear ? light.m_LinearColor : ColorRGBAf(c.r * k, c.g * k, c.b * k, c.a * k);
    pass.properties.SetVector(kLightColor, Vector4f(color.r, color.g, color.b, color.a));
    // The attenuation lookup (the property name is looked up again on every call).
    const LightTextureBinding attenuation = GetRenderLightingFunctions().getAttenuationTexture();
    pass.properties.SetTextureProperty(Tinctor::FastPropertyName("_LightTextureB0"), attenuation.textureID, kTexDim2D);

    RenderTexture* releaseAfter = nullptr;
    // Read before the shadow setup, because drawing a map leaves a different viewport behind.
    const RectInt viewport = device.GetViewport();
    const bool shadowMap = SetupDeferredLightShadows(context, entry, light, material, frame, pass, releaseAfter);

    // The lighting buffer with the camera target's depth, again after a shadow map was drawn or bound
    // (drawing a map leaves the map and its viewport bound), and in the deferred shading loop whenever
    // another surface is bound.
    RenderSurfaceHandle color0 = lightingBuffer != nullptr ? lightingBuffer->GetColorSurfaceHandle() : RenderSurfaceHandle();
    RenderSurfaceHandle depth = cameraTarget != nullptr ? cameraTarget->GetDepthSurfaceHandle() : RenderSurfaceHandle();
    if (shadowMap || (!legacy && (device.GetActiveRenderColorSurface(0).object != color0.object ||
                                  device.GetActiveRenderDepthSurface().object != depth.object)))
    {
        RenderTexture::SetActive(1, &color0, depth, &lightingBuffer, 0, -1, 0, kFlagDontSetViewport);
        device.SetViewport(viewport);
    }

    // Taken after the shadow setup has restored them and before the full-screen matrix replaces
    // them, so the next light starts from the camera's matrices.
    const Matrix4x4f view = device.GetViewMatrix(), projection = device.GetProjectionMatrix();
    if (plan.quad)
        LoadFullScreenOrthoMatrix(0.0f, camera.GetProjectionFar(), true, device);

    // The plan asks for this only for spot and point lights that cross neither the near nor the
    // far plane, so a closed mesh is drawn here and not the quad.
    if (plan.prePass)
        if (const ChannelAssigns* channels = SetupStencilVolumePass(device, pass, plan.excludedBits, 0xC0u))
        {
            DrawLightGeometry(device, camera, active, light, plan.quad, *channels);
            // The marking pass masked off colour writes. The default blend state turns them on
            // again.
            device.SetBlendState(device.CreateBlendState(GfxBlendState()));
        }

    const Tinctor::RuntimeShader* runtime = material.GetShader() != nullptr ? material.GetShader()->GetRuntimeShader() : nullptr;
    for (int i = 0; i < plan.passCount && runtime != nullptr; ++i)
    {
        // Pass 0 reads the full shadow fade and a cut-down lightmap fade. The second pass, which
        // only a class 2 light has, swaps them: full lightmap fade, no shadow fade terms.
        if (i == 0 || plan.bakeClass == 0)
        {
            SetDeviceVector(device, "qorva_LightmapFade", Vector4f(fade.x, fade.y, 0.0f, 0.0f));
            SetDeviceVector(device, "_LightShadowData", Vector4f(1.0f - light.m_Shadows.m_Strength, fade.y, fade.z, fade.w));
        }
        else
        {
            SetDeviceVector(device, "qorva_LightmapFade", fade);
            SetDeviceVector(device, "_LightShadowData", Vector4f(1.0f - light.m_Shadows.m_Strength, fade.y, 0.0f, 0.0f));
        }
        if (!legacy)
        {
            // In HDR light is added, One and One. In low dynamic range the result is source times
            // destination, so 0.5 onto 0.5 leaves 0.25. Set on the material before SetPassSlow
            // applies it.
            material.SetFloat(kSrcBlend, hdr ? (float)kBlendOne : (float)kBlendDstColor);
            material.SetFloat(kDstBlend, hdr ? (float)kBlendOne : (float)kBlendZero);
        }
        // The legacy passes carry their own blending: pass 1 in HDR, 0 otherwise.
        const ChannelAssigns* channels = material.SetPassSlow(legacy && hdr ? 1 : 0, pass, runtime->activeSubShader);
        if (channels == nullptr)
            continue;
        uint32_t read = plan.readMask[i], reference = plan.reference[i];
        GfxStencilState stencil;
        // Adding the scratch bit to both mask and reference limits the light to the marked pixels.
        // The bit is zeroed whether the stencil or depth test passes or fails, so it is clear
        // again for the next light. A light with a marking pass has just one lighting pass, so
        // none comes too late to find the mark.
        if (plan.prePass)
        {
            read |= kDeferredStencilVolumeScratch;
            reference |= kDeferredStencilVolumeScratch;
            stencil = StencilBothFaces(true, (uint8_t)read, kDeferredStencilVolumeScratch, kCompareEqual, kStencilZero, kStencilZero, kStencilZero);
        }
        else
            stencil = StencilBothFaces(true, (uint8_t)read, 0xFF, kCompareEqual, kStencilKeep, kStencilKeep, kStencilKeep);
        device.SetStencilState(device.CreateStencilState(stencil), (int)reference);
        GfxRasterState raster;
        // When the volume cuts the near plane its front faces can be clipped away. The back faces
        // are drawn with a greater test, which lights surfaces in front of the far side. Otherwise
        // the front faces are drawn with the usual test.
        raster.cullMode = plan.insideOut ? kCullFront : kCullBack;
        device.SetRasterState(device.CreateRasterState(raster));
        GfxDepthState depthState;
        depthState.depthWrite = false;
        depthState.depthFunc = plan.insideOut ? kCompareGreater : kCompareLessEqual;
        device.SetDepthState(device.CreateDepthState(depthState));
        DrawLightGeometry(device, camera, active, light, plan.quad, *channels);
    }
    // Released only after the last pass, since all of them sample the map.
    if (releaseAfter != nullptr)
        GetTempBufferPool().ReleaseTempBuffer(releaseAfter);
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
}
}  // namespace

// Collects the lights that have data, each with a cached map or else a scheduled shadow job. The
// entries point into results.cameraLights.lights, so the results must stay alive and unchanged
// while the list is in use. Jobs from an earlier build are not released here, so release the list
// before building it again.
void BuildDeferredLightList(DeferredLightList& list, CullResults& results, ShadowMapCache* cache, const MinMaxAABB& receivers)
{
    list.entries.resize_uninitialized(0);
    list.main = DeferredLightEntry();
    const dynamic_array<CameraLight>& lights = results.cameraLights.lights;
    // When the camera has a main light, it is the first in the array. It goes into list.main so
    // that it can be drawn last.
    const bool hasMain = results.cameraLights.hasMainLight && !lights.empty();
    const int qualityShadows = GetShadowQualityValues().shadows;
    for (size_t i = 0; i < lights.size(); ++i)
    {
        if (lights[i].data == nullptr)
            continue;
        DeferredLightEntry entry;
        entry.light = &lights[i];
        entry.cached = cache != nullptr ? cache->Find(lights[i].data->m_OwnerID) : nullptr;
        // A job is scheduled only if no cached map was found, the light has a shadow index and
        // shadows are on.
        if (entry.cached == nullptr && lights[i].shadowedLightIndex >= 0 && qualityShadows != 0)
            entry.job = ScheduleShadowCulling(results, lights[i].shadowedLightIndex, receivers);
        if (i == 0 && hasMain)
            list.main = entry;
        else
            list.entries.push_back(entry);
    }
}

// Must run after the lights are drawn, because the shadow maps are rendered from these jobs.
// Entries with a cached map hold no job and need nothing.
void ReleaseDeferredLightList(DeferredLightList& list)
{
    for (DeferredLightEntry& entry : list.entries)
        if (entry.job != nullptr)
            entry.job->Release();
    if (list.main.job != nullptr)
        list.main.job->Release();
    list.entries.clear_dealloc();
    list.main = DeferredLightEntry();
}

// Decides who keeps a shadow map. A cached one stays with the cache, so neither flag is set. A new
// spot map without stereo or forward receivers gives cache false and release true. A new
// directional map with forward receivers and cascades is cached and not released. A new
// directional map in stereo sets all three flags: the cascades are cached and the screen-space
// texture is released.
DeferredShadowFate DecideDeferredShadowFate(int lightType, bool cachedMap, bool stereo, bool forwardReceivers, bool cascadedTier)
{
    DeferredShadowFate fate = {};
    const bool directional = lightType == kLightDirectional;
    fate.screenSpace = directional && (stereo || !cachedMap);
    if (cachedMap)
        return fate;
    fate.cache = stereo || (forwardReceivers && !(directional && !cascadedTier));
    fate.release = !fate.cache || (fate.screenSpace && stereo);
    return fate;
}

// Sorts a light by its baking: area lights are class 2, a light without a baked index is class 0,
// and the others are class 1 when m_Lightmapping is 1 and class 2 if not.
int GetLightBakeClass(const LightData& light)
{
    if (light.m_Type == kLightArea)
        return 2;
    if (light.m_BakedIndex < 0)
        return 0;
    return light.m_Lightmapping == 1 ? 1 : 2;
}

DeferredLightPlan PlanDeferredLight(const LightData& light, const CameraLight& active, const LightLayerStencilTable& layers)
{
    DeferredLightPlan plan = {};
    plan.bakeClass = GetLightBakeClass(light);
    const bool local = light.m_Type == kLightSpot || light.m_Type == kLightPoint;
    // Directional lights reach the whole screen, and a volume cut by both planes has no side that
    // is sure to be visible, so both are drawn as a screen rectangle.
    plan.quad = (active.crossesNearPlane && active.crossesFarPlane) || light.m_Type == kLightDirectional;
    plan.prePass = !active.crossesNearPlane && !active.crossesFarPlane && plan.bakeClass == 0 && local;
    // At most one of quad, prePass and insideOut is set. A spot or point light that crosses only
    // the far plane sets none and is drawn by its front faces.
    plan.insideOut = active.crossesNearPlane && !active.crossesFarPlane && local;
    plan.excludedBits = GetLightExcludedStencilBits(active.cullingMask, layers);
    switch (plan.bakeClass)
    {
        case 0:
            plan.passCount = 1;
            plan.readMask[0] = kDeferredStencilObject;
            plan.reference[0] = kDeferredStencilObject;
            break;
        case 1:
            plan.passCount = 1;
            plan.readMask[0] = kDeferredStencilObject | kDeferredStencilNotLightmapped;
            // Both bits are in the mask and the reference, so only objects whose pixels carry the
            // not-lightmapped bit are lit.
            plan.reference[0] = kDeferredStencilObject | kDeferredStencilNotLightmapped;
            break;
        default:
            plan.passCount = 2;
            plan.readMask[0] = plan.readMask[1] = kDeferredStencilObject;
            plan.reference[0] = kDeferredStencilObject | kDeferredStencilNotLightmapped;
            plan.reference[1] = kDeferredStencilObject;
            break;
    }
    // The excluded bits join the mask but not the reference, so a pixel with one of them set
    // compares unequal and this light leaves it alone.
    for (int i = 0; i < plan.passCount; ++i)
        plan.readMask[i] |= plan.excludedBits;
    return plan;
}

void LoadLightVolumeMeshes()
{
    if (gLightVolumeMeshesLoaded)
        return;
    // Set before the loading, so a mesh that is not found is not searched for again each frame.
    gLightVolumeMeshesLoaded = true;
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    for (int i = 0; i < 3; ++i)
    {
        Object* mesh = resources.GetResource(kClassIDMesh, kLightVolumeMeshNames[i]);
        gLightVolumeMeshes[i] = mesh != nullptr ? mesh->GetInstanceID() : 0;
    }
}

// Also returns 0 for an unknown kind, for a mesh that was not found, and before
// LoadLightVolumeMeshes has run.
int GetLightVolumeMeshID(int kind) { return kind >= 0 && kind < 3 ? gLightVolumeMeshes[kind] : 0; }

// Draws a rectangle given in viewport units as x, y, width and height. The normal channel does not
// hold a surface normal: it carries the camera-space point behind each corner at depth z,
// interpolated across the quad.
void DrawScreenRectQuad(GfxDevice& device, const Camera& camera, const ChannelAssigns& channels, const float rect[4], float z)
{
    const float x = rect[0], y = rect[1], w = rect[2], h = rect[3];
    // A rect of 0.25, 0.25, 0.5, 0.5 gives the corners (0.25, 0.25), (0.25, 0.75), (0.75, 0.75)
    // and (0.75, 0.25), in order around the edge as a quad needs.
    const float corners[4][2] = {{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}};
    device.ImmediateBegin(kPrimitiveQuads, &channels);
    for (const auto& corner : corners)
    {
        const Vector3f ray = camera.ViewportToCameraPoint(Vector3f(corner[0], corner[1], z));
        device.ImmediateNormal(ray.x, ray.y, ray.z);
        device.ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    device.ImmediateEnd();
}

// Adds the lights straight into lightingBuffer, which the caller provides and keeps. This is the
// non-legacy way, so blending is set on the material and no light buffer is made.
void RenderDeferredLights(RenderLoopContext& context, DeferredLightList& list, Material& material, RenderTexture* cameraTarget,
                          RenderTexture* lightingBuffer, RenderTexture* normalsTarget, const Vector4f& shadowFade,
                          const LightLayerStencilTable& layers, bool hdr, bool forwardReceivers)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    LoadLightVolumeMeshes();
    ShaderPassContext& pass = GetDefaultPassContext();
    if (normalsTarget != nullptr)
    {
        normalsTarget->SetGlobalProperty(Tinctor::FastPropertyName("_CameraNormalsTexture"), pass.properties);
        normalsTarget->SetGlobalProperty(Tinctor::FastPropertyName("_LastCameraNormalsTexture"), pass.properties);
    }
    const bool wireframe = device->GetWireframe();
    // Light volumes drawn as lines would light only those lines. The previous mode is put back at
    // the end.
    device->SetWireframe(false);
    device->SetOddNegativeScale(false);
    const DeviceStencilState* defaultStencil = device->CreateStencilState(GfxStencilState());
    {
        DeviceMatrixScope matrices(*device);
        Matrix4x4f identity;
        identity.SetIdentity();
        device->SetWorldMatrix(identity);
        Camera& camera = *context.camera;
        RenderNodeQueue queue(kMemTempJobAlloc);
        camera.PrepareRenderEventCB(kRenderCameraEventBeforeLighting, pass, queue);
        camera.InvokeRenderEventCB(kRenderCameraEventBeforeLighting, pass, queue);
        // Begun after the before-lighting commands have run, so it records the matrices that the
        // lights will really start from.
        const LightPassFrame frame = BeginLightPassFrame(camera, *device, shadowFade, layers, hdr, false, forwardReceivers);
        for (const DeferredLightEntry& entry : list.entries)
            RenderDeferredLight(context, entry, material, cameraTarget, lightingBuffer, frame, pass);
        if (list.main.light != nullptr)
            RenderDeferredLight(context, list.main, material, cameraTarget, lightingBuffer, frame, pass);
        // The keywords live in the shared default pass context, so those of the last light would
        // otherwise choose the wrong variants in later draws.
        ClearShadowKeywords(pass.keywords);
        for (int k = kKeywordSpot; k <= kKeywordPointCookie; ++k)
            pass.keywords.Disable((ShaderKeyword)k);
        // The last light's stencil test must not apply to the commands run after lighting.
        device->SetStencilState(defaultStencil, 0);
        camera.PrepareRenderEventCB(kRenderCameraEventAfterLighting, pass, queue);
        camera.InvokeRenderEventCB(kRenderCameraEventAfterLighting, pass, queue);
        queue.ReleaseNodes();
    }
    device->SetWireframe(wireframe);
}

// The legacy way: gathers the lights in a buffer of its own and returns it, also bound to a
// built-in slot. It is null without a device or if no buffer could be made.
RenderTexture* RenderLightBuffer(RenderLoopContext& context, DeferredLightList& list, Material& material, RenderTexture* cameraTarget,
                                 TextureID depthTextureID, RenderTexture* normalsTarget, const Vector4f& shadowFade,
                                 const LightLayerStencilTable& layers, bool hdr, bool forwardReceivers)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return nullptr;
    LoadLightVolumeMeshes();
    ShaderPassContext& pass = GetDefaultPassContext();
    // The caller passes 0 when there is no depth texture, and the depth properties then keep their
    // earlier values.
    if (GetGraphicsCapabilities().supportsRenderTextureFormat[kRTFormatDepth] && depthTextureID != 0)
    {
        pass.properties.SetTextureProperty(Tinctor::FastPropertyName("_CameraDepthTexture"), depthTextureID, kTexDim2D);
        pass.properties.SetTextureProperty(Tinctor::FastPropertyName("_LastCameraDepthTexture"), depthTextureID, kTexDim2D);
    }
    if (normalsTarget != nullptr)
    {
        normalsTarget->SetGlobalProperty(Tinctor::FastPropertyName("_CameraNormalsTexture"), pass.properties);
        normalsTarget->SetGlobalProperty(Tinctor::FastPropertyName("_LastCameraNormalsTexture"), pass.properties);
    }
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);
    device->SetOddNegativeScale(false);
    const DeviceStencilState* defaultStencil = device->CreateStencilState(GfxStencilState());
    // Stays null until RenderDeferredLight makes it for the first light with data, which is how
    // the end of the function knows that nothing was drawn.
    RenderTexture* lightBuffer = nullptr;
    Camera& camera = *context.camera;
    RenderNodeQueue queue(kMemTempJobAlloc);
    {
        DeviceMatrixScope matrices(*device);
        Matrix4x4f identity;
        identity.SetIdentity();
        device->SetWorldMatrix(identity);
        camera.PrepareRenderEventCB(kRenderCameraEventBeforeLighting, pass, queue);
        camera.InvokeRenderEventCB(kRenderCameraEventBeforeLighting, pass, queue);
        const LightPassFrame frame = BeginLightPassFrame(camera, *device, shadowFade, layers, hdr, true, forwardReceivers);
        for (const DeferredLightEntry& entry : list.entries)
            RenderDeferredLight(context, entry, material, cameraTarget, lightBuffer, frame, pass);
        if (list.main.light != nullptr)
            RenderDeferredLight(context, list.main, material, cameraTarget, lightBuffer, frame, pass);
        ClearShadowKeywords(pass.keywords);
        for (int k = kKeywordSpot; k <= kKeywordPointCookie; ++k)
            pass.keywords.Disable((ShaderKeyword)k);
        const int lightmapFade = BuiltinVectorIndex("qorva_LightmapFade");
        // The lights left their own fade values in this vector, so it is set to a common value for
        // what is drawn afterwards.
        if (lightmapFade >= 0)
            device->GetBuiltinParamValues().SetVectorParam(lightmapFade, shadowFade.x, shadowFade.y, 1.0f, 1.0f);
        device->SetStencilState(defaultStencil, 0);
        // Without any light: a small buffer that adds nothing.
        if (lightBuffer == nullptr)
            lightBuffer = MakeLightBuffer(cameraTarget, hdr, 16, "Fake Light Buffer");
        // Bound before the after-lighting commands run, so they can already read the finished
        // light buffer.
        SetBuiltinRenderTexture(*context.loop, 8, lightBuffer);
        camera.PrepareRenderEventCB(kRenderCameraEventAfterLighting, pass, queue);
        camera.InvokeRenderEventCB(kRenderCameraEventAfterLighting, pass, queue);
    }
    queue.ReleaseNodes();
    device->SetWireframe(wireframe);
    return lightBuffer;
}
