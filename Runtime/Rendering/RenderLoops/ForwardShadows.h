#pragma once
// Shadows of the forward loop: while the loop collects its objects it grows, per shadow-casting
// light, the bounds of the objects that receive that light's shadows; before drawing it takes each
// such light's map from the camera's shadow map cache or draws it over those bounds; while the draw
// jobs run it binds the map, the world-to-shadow matrix and the fade values and sets the shadow
// keywords, pass by pass.

#include "Foundation/Containers/DynamicArray.h"
#include "GfxDevice/GfxDeviceTypes.h"
#include "Math/Geometry/AABB.h"
#include "Math/Matrix4x4.h"
#include "Math/Vector4.h"
#include "GfxDevice/ShaderDeviceTypes.h"

#include <cstdint>

class ForwardRenderLoop;
class GfxDevice;
class RenderTexture;
class ShaderPropertySheet;
struct CachedShadowMap;
struct ForwardObjectLights;
struct RenderLight;
struct RenderNode;
struct ShaderPassContext;
struct ShadowMapJob;
namespace Tinctor { class SubShader; }

// The texture the receivers of a light sample; texture id 0: no map.
struct ShadowMapBinding
{
    TextureID textureID = 0;
    TextureDimension dimension = 0;
    int width = 0;
    int height = 0;
};

struct ForwardShadowedLight
{
    const RenderLight* light = nullptr;
    ShadowMapBinding binding;
    RenderTexture* stereoTexture = nullptr;
    Matrix4x4f worldToShadow = Matrix4x4f(Matrix4x4f::kIdentity);
    MinMaxAABB receiverBounds;
    CachedShadowMap* cached = nullptr;
    ShadowMapJob* job = nullptr;     // one reference held
    bool releaseStereoTexture = false;
};

// The loop's shadow state, one per forward loop call.
struct ForwardShadowState
{
    bool collectReceivers = false;   // opaque call of a camera that can draw shadows
    bool additionalLights = false;   // the additional lights' shadows too
    const RenderLight* mainLight = nullptr;
    ForwardShadowedLight main;
    dynamic_array<ForwardShadowedLight> additional{kMemTempJobAlloc};
    float shadowDistance = 0.0f;
    float shadowFadeDistance = 0.0f;
    Vector4f fadeCenterAndType = Vector4f(0, 0, 0, 0);

    const ForwardShadowedLight* FindRecord(const RenderLight* light) const;
};

// Before the objects are collected: whether this call draws shadows, and the shadow distance and
// fade distance of the view (0 for the vertex-lit path).
void BeginForwardShadows(ForwardRenderLoop& loop, bool shadowsOn, int renderingPath);
// Step of the object collection: the object (its node, light block and sub-shader) receives the
// shadows of its main light and, with additional-light shadows, of its shadowed per-pixel lights.
void AddForwardShadowReceivers(ForwardRenderLoop& loop, const RenderNode& node, const ForwardObjectLights& block, const Tinctor::SubShader& sub);
// Grows a light's record by the bounds, or makes one (a local light beyond the shadow distance gets none).
void AddShadowReceiverBounds(const AABB& bounds, const RenderLight& light, const Matrix4x4f& worldToCamera, float shadowDistance,
                             dynamic_array<ForwardShadowedLight>& records);

// Looks the lights up in the camera's cache or schedules their maps; returns the main shadowed light or null.
const RenderLight* PrepareForwardShadowMaps(ForwardRenderLoop& loop);
// Draws the scheduled maps (before the loop clears and draws), then restores the camera's target.
void RenderForwardShadowMaps(ForwardRenderLoop& loop, int renderFlags, ShaderPassContext& context);
// Drops the loop's map jobs and the stereo textures it made.
void EndForwardShadows(ForwardRenderLoop& loop);

// Whether the node receives the loop's shadows (loop flag, its own flag and the shadow range).
bool ForwardNodeReceivesShadows(const ForwardRenderLoop& loop, const RenderNode& node);
// Draw-job steps: the base pass's and one additive light's shadow values and keywords. They return
// whether the shadow keywords are on afterwards.
bool SetupForwardBaseShadows(const ForwardRenderLoop& loop, const ForwardObjectLights* block, bool receives, bool keywordsOn, GfxDevice& device,
                             ShaderPassContext& context);
bool SetupForwardAddShadows(const ForwardRenderLoop& loop, const RenderLight& light, bool receives, bool keywordsOn, GfxDevice& device,
                            ShaderPassContext& context);
void SetShadowReceiverParams(const ForwardRenderLoop& loop, const RenderLight& light, const ShadowMapBinding& binding, const Matrix4x4f& worldToShadow,
                             GfxDevice& device, ShaderPassContext& context);
