#pragma once
// The light passes of the deferred loops: the per-render light list, and the drawing of each light
// into the lighting buffer as a full-screen quad (directional lights, and volumes that cross both the
// near and the far plane) or as its volume mesh (spot pyramid, point sphere), limited by the G-buffer
// stencil to the pixels its bake class may light and, for volumes inside the view's depth range, to
// the pixels inside the volume (the stencil-volume pre-pass).

#include "Foundation/Containers/DynamicArray.h"
#include "GfxDevice/GfxDeviceTypes.h"
#include "GfxDevice/ShaderDeviceTypes.h"
#include "Math/Geometry/AABB.h"
#include "Math/Matrix4x4.h"
#include "Math/Vector4.h"
#include "Rendering/RenderLoops/DeferredStencil.h"

#include <cstdint>

class Camera;
class GfxDevice;
class LightData;
class Material;
class Mesh;
class RenderTexture;
struct CameraLight;
struct CullResults;
struct RenderLoopContext;
struct ShaderPassContext;
struct ShadowMapCache;

struct CachedShadowMap;
struct ShadowMapJob;

struct DeferredLightEntry
{
    const CameraLight* light = nullptr;
    ShadowMapJob* job = nullptr;         // its shadow culling, one reference held; null without
    CachedShadowMap* cached = nullptr;   // the camera's cached map of the light, or null
};

struct DeferredLightList
{
    dynamic_array<DeferredLightEntry> entries{kMemTempJobAlloc};
    DeferredLightEntry main;   // drawn last; light null without a main light
};

// Each light's cached shadow map, or its shadow culling scheduled now over the receiver bounds (when
// it casts shadows this frame and the quality level has shadows).
void BuildDeferredLightList(DeferredLightList& list, CullResults& results, ShadowMapCache* cache, const MinMaxAABB& receivers);
// Drops the shadow jobs and the entries.
void ReleaseDeferredLightList(DeferredLightList& list);

// What becomes of a light's shadow map once drawn: a directional light's map is collected into a
// screen-space map (unless the cached one already is); a new map is kept in the camera's cache for
// forward objects drawn later (in stereo, or when forward receivers exist and the light is not a
// directional one without cascades), otherwise the texture bound for the light goes back to the pool
// after it (in stereo the collected texture too, the cache keeping the map itself).
struct DeferredShadowFate
{
    bool screenSpace;
    bool cache;
    bool release;
};
DeferredShadowFate DecideDeferredShadowFate(int lightType, bool cachedMap, bool stereo, bool forwardReceivers, bool cascadedTier);

// 0 realtime, 1 mixed, 2 baked (area lights, or baked lights of another lightmapping mode than mixed).
int GetLightBakeClass(const LightData& light);

// What one light pass draws with: passes, stencil read masks and references, the pre-pass and the
// raster and depth choice.
struct DeferredLightPlan
{
    int bakeClass;
    bool quad;           // drawn as a screen quad
    bool prePass;        // the stencil-volume pre-pass marks the volume first
    bool insideOut;      // front faces culled, depth test Greater (the volume crosses the near plane only)
    int passCount;
    uint32_t readMask[2];
    uint32_t reference[2];
    uint32_t excludedBits;
};
DeferredLightPlan PlanDeferredLight(const LightData& light, const CameraLight& active, const LightLayerStencilTable& layers);

// The light volume meshes ("icosphere.fbx", "icosahedron.fbx", "pyramid.fbx" of the built-in
// resources), looked up once; a missing mesh keeps id 0 and draws nothing.
void LoadLightVolumeMeshes();
enum LightVolumeMesh
{
    kLightVolumeIcosphere = 0,
    kLightVolumeIcosahedron = 1,
    kLightVolumePyramid = 2
};
int GetLightVolumeMeshID(int kind);

// The deferred shading light pass: every light of the list, then the main light, into G-buffer
// target 3 (the camera target in HDR) with pass 0 of the deferred shading material.
void RenderDeferredLights(RenderLoopContext& context, DeferredLightList& list, Material& material, RenderTexture* cameraTarget,
                          RenderTexture* lightingBuffer, RenderTexture* normalsTarget, const Vector4f& shadowFade,
                          const LightLayerStencilTable& layers, bool hdr, bool forwardReceivers);

// The legacy deferred light pass: every light, then the main light, into a "Light Buffer" made with the
// first light (camera-sized, cleared to 0 in HDR and 1 otherwise; the legacy material's pass 1 in HDR,
// 0 otherwise); without lights a 16 x 16 "Fake Light Buffer". The buffer goes into built-in slot 8.
RenderTexture* RenderLightBuffer(RenderLoopContext& context, DeferredLightList& list, Material& material, RenderTexture* cameraTarget,
                                 TextureID depthTextureID, RenderTexture* normalsTarget, const Vector4f& shadowFade,
                                 const LightLayerStencilTable& layers, bool hdr, bool forwardReceivers);

// The stencil-volume pre-pass state: pass 0 of the stencil-write material, no colour writes, no
// culling, no depth writes, both faces inverting the volume scratch bit where they fail the depth test
// (NotEqual instead of Always against the excluded-layer bits); null without the material.
const ChannelAssigns* SetupStencilVolumePass(GfxDevice& device, ShaderPassContext& pass, uint32_t excludedBits, uint32_t referenceBits);
// Every sub-mesh of a light or probe volume mesh placed by the matrix (the world matrix is restored).
void DrawDeferredVolumeMesh(GfxDevice& device, const ChannelAssigns& channels, Mesh& mesh, const Matrix4x4f& matrix);

// The full-screen rectangle of a light at camera-space distance z: one immediate quad whose normals are
// the camera-space rays of its corners.
void DrawScreenRectQuad(GfxDevice& device, const Camera& camera, const ChannelAssigns& channels, const float rect[4], float z);
