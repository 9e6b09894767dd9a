#pragma once
// Drawing a light's shadow map from its finished `ShadowMapJob`: a temporary render texture, the
// light's bias values, the casters sorted by material and mesh and drawn through the batcher with
// their shadow caster passes, per cascade tile (directional), per cube face (point) or once (spot).
// Also the shadow keywords every loop sets before it draws lit objects, and the cascade values the
// lighting shaders read.

#include "Math/Matrix4x4.h"
#include "Math/Vector4.h"
#include "GfxDevice/ShaderPropertySheet.h"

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
