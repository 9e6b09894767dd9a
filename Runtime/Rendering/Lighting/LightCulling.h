#pragma once
// Light culling: for each culled camera, the lights that matter for the view as a CameraLightList,
// the brightest directional light first, then the other directional lights, then the spot and
// point lights that touch the view, then those just outside it. Each entry holds a reference to
// its light's LightData, so the list stays valid whatever scripts do to the lights meanwhile.
// The frustum tests of spot and point lights run as a job over at most 16 ranges of lights.

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Geometry/AABB.h"
#include "Math/Geometry/Plane.h"
#include "Math/Matrix4x4.h"
#include "Math/Vector4.h"
#include "GfxDevice/ShaderDeviceTypes.h"

#include <cstdint>

class Camera;
class Light;
class LightData;
class Texture;
struct CullResults;
struct SceneCullingParameters;

// One eye's screen rectangle of a light, in normalised viewport units; all zero when invalid.
struct LightScreenRect
{
    float x, y, width, height;
    bool valid;
};

struct LightCookieInfo
{
    TextureID textureID;
    TextureDimension dimension;
    float texelSizeX, texelSizeY;
    float width, height;
    Vector4f decodeValues;
};

struct CameraLight
{
    LightData* data;  // one reference, released with the list
    int32_t index;    // -1 when made
    bool shadowRange;
    bool visible;
    int32_t lightmapMode;  // 0 not baked, 1 baked and mixed, 2 baked (or area)
    uint32_t cullingMask;
    bool crossesNearPlane;
    bool crossesFarPlane;
    AABB bounds;
    float screenRects[2][4];  // x, y, width, height per eye
    bool stereo;
    bool hasCookie;
    LightCookieInfo cookie;
    int32_t renderMode;
    int32_t type;
    int32_t lightIndex;
    Vector3f position;
    float range;
    float luminance;
    bool offScreen;
    float fade;
    int32_t shadowedLightIndex;  // in the results' shadowed lights, -1 none (set by shadow culling)
};

class CameraLightList
{
public:
    CameraLightList();
    ~CameraLightList();
    CameraLightList(const CameraLightList&) = delete;
    CameraLightList& operator=(const CameraLightList&) = delete;

    // Drops every entry's reference and sets every count to 0.
    void Release();
    // Becomes a copy of the other list; every copied entry takes a reference of its own.
    void CopyFrom(const CameraLightList& other);

    dynamic_array<CameraLight> lights;
    bool hasMainLight;
    int32_t directionalCount;
    int32_t visibleSpotCount;
    int32_t visiblePointCount;
    int32_t offscreenSpotCount;
    int32_t offscreenPointCount;
    bool anyDirectionalShadows;
};

// The optional test of the camera's shadow-culling bounds (centre, extent → whether the box can
// cast into the view).
typedef bool (*LightCullBoundsTest)(const AABB& bounds, void* userData);

// What light culling reads of a camera's culling.
struct LightCullingInputs
{
    Vector3f position;
    Vector3f forward;  // normalised
    uint32_t cullingMask;
    const Plane* cullingPlanes;
    int cullingPlaneCount;
    float nearClip;
    float farClip;
    float projectionNear;
    float shadowDistance;
    Matrix4x4f worldToClip[2];  // one eye, or both with stereo
    bool stereo;
    bool shadowCullSphereEnabled;
    Vector3f shadowCullSphereCenter;
    float shadowCullSphereRadius;
    LightCullBoundsTest shadowBoundsTest;  // null: every box passes
    void* shadowBoundsUserData;
};

// The lights of the ring that light this camera: directional ones, and local ones with their
// culling spheres (radius = range, × spot secant for spot lights) and shadow flags.
void GatherCullableLights(uint32_t cameraCullingMask, dynamic_array<const Light*>& directional, dynamic_array<const Light*>& local,
                          dynamic_array<Sphere>& spheres, dynamic_array<uint8_t>& shadowFlags);
// The index of the brightest light (×16 with shadows, ForceVertex ignored), or -1.
int FindMainLightIndex(const Light* const* lights, int count);
// The brightest registered directional light; with the filter flag only lights that pass the
// gathering's filter (with any non-zero culling mask).
Light* FindBrightestDirectionalLight(bool filter);
void GetLightCookieInfo(const Texture* texture, bool useGPUSize, LightCookieInfo& out);
// The light's screen rectangles for each eye of the inputs.
void ComputeLightScreenRects(const LightData& light, const LightCullingInputs& inputs, LightScreenRect rects[2]);

// The whole light culling of one camera view: fills the list (released first) and appends one
// culling sphere per local light.
void CullCameraLights(const LightCullingInputs& inputs, CameraLightList& list, dynamic_array<Sphere>& lightSpheres);
// The inputs from a camera and its culling parameters.
void PrepareLightCullingInputs(const Camera& camera, const SceneCullingParameters& parameters, LightCullingInputs& inputs);
// The scene culling's step: culls the camera's lights into the results when lighting is asked for.
void CullLightsForScene(const SceneCullingParameters& parameters, const Camera* camera, CullResults& results);
