#pragma once
// The lights of one culled view as the render loops read them: the camera light list turned into
// flat records, once per view snapshot, with every value the forward loop, the per-object light
// lists and the shadow code need precomputed from the lights' shared data, so drawing jobs read
// contiguous records. Entries come in the list's five groups: directional lights (the main light
// first when the view has one), visible spot lights, visible point lights, off-screen spot
// lights, off-screen point lights.
//
// The environment the loops read (ambient probe and colours, default spot cookie, attenuation
// lookup, baked light probes) comes through a function table whose defaults read the render
// settings; light probes and the attenuation lookup texture are not built yet (none).

#include "Foundation/Containers/DynamicArray.h"
#include "GfxDevice/GfxDeviceTypes.h"
#include "Math/Color.h"
#include "Math/Geometry/AABB.h"
#include "Math/Matrix4x4.h"
#include "Math/Rect.h"
#include "Math/SphericalHarmonicsL2.h"
#include "Math/Vector3.h"
#include "Math/Vector4.h"
#include "GfxDevice/ShaderDeviceTypes.h"
#include "Rendering/Lighting/LightProbeTypes.h"

#include <cstdint>

class CameraLightList;
struct ShaderPassContext;
class GfxDevice;

enum RenderLightType
{
    kRenderLightSpot = 0,
    kRenderLightDirectional = 1,
    kRenderLightPoint = 2,
    kRenderLightArea = 3
};

enum RenderLightRenderMode
{
    kRenderLightModeAuto = 0,
    kRenderLightModeImportant = 1,
    kRenderLightModeNotImportant = 2
};

// Per-vertex lighting values of a light, precomputed by the lighting subsystem.
struct VertexLightRecord
{
    Vector4f position;       // w 1 with a position, 0 for a direction
    Vector4f spotDirection;
    ColorRGBAf color;
    float range;
    float quadraticAttenuation;  // 25 / range², 0 for directional lights
    float spotAngle;             // degrees, -1 when not a spot light
    int32_t type;
};

// A texture binding of a light (cookie, default spot cookie, attenuation lookup).
struct LightTextureBinding
{
    TextureID textureID = 0;
    TextureDimension dimension = 0;
};

struct RenderLight
{
    int32_t type;                 // RenderLightType
    int32_t renderMode;           // RenderLightRenderMode
    int32_t bakingMode;           // 0 in no lightmap, 1 mixed, 2 baked or area
    uint32_t cullingMask;
    int32_t shadowType;           // 0 none, 1 hard, 2 soft
    float shadowStrength;
    int32_t shadowedLightIndex;   // -1 none
    int32_t instanceID;           // of the light component
    int32_t bakedIndex;           // the light's baked index (probe occlusion), -1 when not baked
    bool hasCookie;
    bool offscreen;
    bool stereoRects;             // the second screen rectangle is the second eye's
    bool shadowCandidate;         // may cast shadows into the view
    LightTextureBinding cookie;
    ColorRGBAf finalColor;        // colour × intensity in the active colour space
    ColorRGBAf shColor;           // linear colour × intensity
    float range;                  // the area range for area lights
    float spotAngle;
    float spotCotangent;          // of half the spot angle
    float cookieSize;
    float vertexWeight;           // 1 unless the light fades in from off-screen
    float importanceBase;         // luminance: (0.3 r + 0.59 g + 0.11 b) × intensity
    Vector3f position;
    Vector3f forward;
    Matrix4x4f worldToLocal;
    VertexLightRecord vertexRecord;
    Rectf screenRects[2];         // viewport units, per eye
    AABB bounds;                  // infinite for directional lights
    float sphereRadius;           // of the light's bounding sphere around its position
};

enum RenderLightGroup
{
    kLightGroupDirectional = 0,
    kLightGroupSpot = 1,
    kLightGroupPoint = 2,
    kLightGroupOffscreenSpot = 3,
    kLightGroupOffscreenPoint = 4,
    kLightGroupCount = 5
};

struct RenderLightSet
{
    dynamic_array<RenderLight> lights{kMemTempJobAlloc};
    int32_t groupCounts[kLightGroupCount] = {0, 0, 0, 0, 0};
    bool hasMainLight = false;    // lights[0] is the main directional light
    bool anyShadows = false;

    void Clear()
    {
        lights.resize_uninitialized(0);
        for (int32_t& count : groupCounts)
            count = 0;
        hasMainLight = false;
        anyShadows = false;
    }
    int GroupStart(int group) const
    {
        int start = 0;
        for (int g = 0; g < group; ++g)
            start += groupCounts[g];
        return start;
    }
    const RenderLight* GetMainLight() const { return hasMainLight && !lights.empty() ? &lights[0] : nullptr; }
};

// Baked light probes of the scene (null arrays without probes): the asset's own arrays.
struct LightProbeSetData
{
    const Tetrahedron* cells = nullptr;
    int32_t cellCount = 0;
    const Vector3f* positions = nullptr;
    int32_t positionCount = 0;
    const Vector3f* hullRays = nullptr;
    int32_t hullRayCount = 0;
    const SphericalHarmonicsL2* bakedSH = nullptr;
    int32_t probeCount = 0;
    const LightProbeOcclusion* occlusion = nullptr;     // one per probe, or null
    int32_t occlusionCount = 0;
    const SphericalHarmonicsL2* realtimeSH = nullptr;   // one per probe, or null
    int32_t realtimeCount = 0;

    LightProbeSearchData GetSearchData() const
    {
        LightProbeSearchData data;
        data.cells = cells;
        data.cellCount = cellCount;
        data.positions = positions;
        data.positionCount = positionCount;
        data.hullRays = hullRays;
        data.hullRayCount = hullRayCount;
        return data;
    }
};

// What the loops read of the lighting environment.
struct RenderLightingFunctions
{
    // The render settings' final ambient probe.
    void (*getAmbientProbe)(SphericalHarmonicsL2& out);
    // Pushes the ambient colours to the device.
    void (*setupAmbient)(GfxDevice& device, ShaderPassContext& context);
    LightTextureBinding (*getDefaultSpotCookie)();
    LightTextureBinding (*getAttenuationTexture)();
    // The scene's baked probes and the realtime-probe weight; false without probes.
    bool (*getLightProbes)(LightProbeSetData& out, float& realtimeWeight);
    // The tetrahedral search: fills the weights, the hull parameter and the cell index from the hint.
    void (*findTetrahedron)(const LightProbeSetData& probes, const Vector3f& position, int& cellIndex, float weights[4], float& hullParameter);
};

// Null puts the defaults back.
void SetRenderLightingFunctions(const RenderLightingFunctions* functions);
const RenderLightingFunctions& GetRenderLightingFunctions();

// The flat records of a camera light list, in its order.
void FillRenderLights(const CameraLightList& list, RenderLightSet& out);

// The luminance that light importance starts from.
inline float LightLuminance(const ColorRGBAf& color, float intensity)
{
    return (0.3f * color.r + 0.59f * color.g + 0.11f * color.b) * intensity;
}
