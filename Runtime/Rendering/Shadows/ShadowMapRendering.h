#pragma once
// Drawing a light's shadow map from its finished `ShadowMapJob`: a temporary render texture, the
// light's bias values, the casters sorted by material and mesh and drawn through the batcher with
// their shadow caster passes, per cascade tile (directional), per cube face (point) or once (spot).
// Also the shadow keywords every loop sets before it draws lit objects, and the cascade values the
// lighting shaders read.

#include "Math/Matrix4x4.h"
#include "Math/Vector4.h"
#include "GfxDevice/GfxDeviceObjects.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Rendering/Shadows/ShadowMapJob.h"

#include <cstdint>

class Camera;
class RenderTexture;
class GfxDevice;
class Material;
struct ChannelAssigns;
struct ShadowMapJob;

enum ShadowKeyword
{
    kKeywordShadowsDepth = 5,
    kKeywordShadowsScreen = 6,
    kKeywordShadowsCube = 7,
    kKeywordShadowsSoft = 8,
    kKeywordShadowsSplitSpheres = 9,
    kKeywordShadowsSingleCascade = 10
};

// Draws the job's map; null when the texture cannot be made (the light is then lit unshadowed).
RenderTexture* RenderShadowMap(ShadowMapJob& job, ShaderPassContext& context);
void ShadowMapJobSetupLightParams(const ShadowMapJob& job, GfxDevice& device);

// The number of render jobs the casters are split into, w the worker count.
int CalculateShadowRenderJobCount(const ShadowMapJob& job, int workerCount);
// The casters' draws of one cascade (visibility bit) in drawing order: from the most significant
// bits, the material's 23-bit shadow caster hash, two-sided, extra stream, mesh id (16 bits), subset
// (8 bits), depth from the camera (15 bits).
struct ShadowCasterSortEntry
{
    uint64_t key;
    uint32_t caster;
    uint32_t draw;
};
void BuildShadowCasterSortKeys(const ShadowMapJob& job, const dynamic_array<ShadowCasterRecord>& casters, uint32_t cascadeBit,
                               dynamic_array<ShadowCasterSortEntry>& out);
// The job workers when graphics jobs are on (the global pass context's flag), else 1.
int ShadowRenderWorkerCount();

// One render job of a shadow map: its target, its own pass context and caster records (a point
// light's job all of them, drawing faces [firstFace, endFace); another light's job a contiguous share).
struct ShadowRenderJob : public GfxAsyncCommand
{
    ShadowRenderJob() : context(kMemTempJobAlloc), casters(kMemTempJobAlloc) {}
    const ShadowMapJob* job = nullptr;
    RenderTexture* target = nullptr;
    bool dynamicBatching = false;
    ShaderPassContext context;
    dynamic_array<ShadowCasterRecord> casters;
    int firstFace = 0, endFace = 6;
};
// Fills jobs[0..count) (each made on the device label with one reference).
void CreateShadowRenderJobs(ShadowRenderJob** jobs, int count, const ShadowMapJob& job, const ShaderPassContext& context, RenderTexture* target,
                            bool dynamicBatching);
// The device's job function: the job's faces, tiles or view, then the light's after-shadow-map buffers on its context.
void ExecuteShadowRenderJob(GfxAsyncCommand* command, ThreadSharedObject* userData);
// Drops the light RenderShadowMap kept for the screen-space collection of its last map.
void ForgetPendingShadowMapLight();

void SetShadowKeywords(ShaderKeywordSet& keywords, int lightType, int shadowType, int projectionMode, bool screenSpace, bool softAllowed);
void ClearShadowKeywords(ShaderKeywordSet& keywords);
bool AreSoftShadowsAllowed(int qualityShadows, float qualityShadowDistance);
void SetCascadedShadowParams(GfxDevice& device, const Matrix4x4f worldToShadow[4], int cascadeCount, const float splitDistances[5],
                             const Vector4f splitSpheres[4], ShaderKeywordSet& keywords);

// The screen-space shadows material, made on first use from the graphics settings' screen-space
// shadows shader (at least one pass); null when the settings name no usable shader.
Material* GetScreenSpaceShadowsMaterial();
// A quad over the camera's viewport (unit-square vertices at z 0.1 under the full-screen
// orthographic matrix) whose normals are the view-space rays to the corners of the far plane
// (+z forward), for passes that rebuild positions from the camera's depth texture.
void DrawFullScreenQuadWithFarPlaneRays(const Camera& camera, const ChannelAssigns* channels);
// Collects a directional light's cascaded shadow map into a texture of the camera's size: each
// pixel the light's visibility at the surface the camera's depth texture holds there. The shadow
// map goes back to the temporary pool (unless the camera renders stereo, where the caller keeps it
// for the second eye). Null, with one warning, without the screen-space shadows material.
RenderTexture* RenderScreenSpaceShadowMap(Camera& camera, int shadowType, RenderTexture* shadowMap, int projectionMode, ShaderPassContext& context,
                                          bool stereo);
