#pragma once
// A light's settings as one reference-counted record. The light holds one reference and every
// camera light list of a frame takes another, so culling and rendering jobs keep reading the
// settings of their frame while the main thread changes the light: the light makes its record
// exclusive (copy-on-write) before every change. The derived values (spot cotangent and secant,
// linear colour, area range, vertex-light parameters) are recomputed by Precalc.

#include "Math/Color.h"
#include "Math/Matrix4x4.h"
#include "Math/Vector2.h"
#include "Math/Vector4.h"
#include "Objects/BaseClasses/ImmediatePtr.h"

#include <atomic>
#include <cstdint>

class Texture;
class Transform;
class CommandBufferEventLists;

enum LightType
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3,
    kLightTypeCount = 4
};

enum LightShadows
{
    kShadowsNone = 0,
    kShadowsHard = 1,
    kShadowsSoft = 2
};

enum LightRenderMode
{
    kLightRenderModeAuto = 0,
    kLightRenderModeForcePixel = 1,
    kLightRenderModeForceVertex = 2
};

// The one bake mode the player tells apart: a baked light in this mode is still lit in real time
// inside the shadow distance.
enum { kLightmappingMixed = 1, kLightmappingDefault = 4 };

struct ShadowSettings
{
    int32_t m_Type;
    int32_t m_Resolution;        // -1: the quality level's resolution
    int32_t m_CustomResolution;  // an explicit map size when positive
    float m_Strength;
    float m_Bias;
    float m_NormalBias;
    float m_NearPlane;

    ShadowSettings() { Reset(); }
    void Reset()
    {
        m_Type = kShadowsNone;
        m_Resolution = -1;
        m_CustomResolution = -1;
        m_Strength = 1.0f;
        m_Bias = 0.05f;
        m_NormalBias = 0.4f;
        m_NearPlane = 0.2f;
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Resolution, "m_Resolution");
        transfer.Transfer(m_CustomResolution, "m_CustomResolution");
        transfer.Transfer(m_Strength, "m_Strength");
        transfer.Transfer(m_Bias, "m_Bias");
        transfer.Transfer(m_NormalBias, "m_NormalBias");
        transfer.Transfer(m_NearPlane, "m_NearPlane");
    }
};

// The values per-vertex lighting reads.
struct LightVertexParams
{
    Vector4f position;       // spot/point: world position, w 1; directional: forward, w 0
    Vector4f spotDirection;  // spot: forward, w 0; directional/point: (1, 0, 0, 0)
    ColorRGBAf color;        // colour × intensity, linear when the active colour space is linear
    float range;
    float attenuation;       // 25 / range² for spot and point, 0 for directional
    float spotAngle;         // degrees for spot, -1 otherwise
    int32_t type;
};

class LightData
{
public:
    enum { kCommandBufferEventCount = 4 };

    LightData();
    ~LightData();
    LightData(const LightData&) = delete;
    LightData& operator=(const LightData&) = delete;

    // A new record with count 1 holding this one's settings; its command buffer lists take over
    // this record's buffers while this one keeps private copies of them.
    LightData* Clone();

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the record when the last reference goes (from any thread).
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    void Reset();
    void CheckConsistency();
    void Precalc();
    void ComputeVertexParams();
    void UpdateTransform(Transform& transform);

    // The effective range: the area range for area lights.
    float GetRange() const { return m_Type == kLightArea ? m_AreaRange : m_Range; }
    // The effective shadow resolution level (-1 takes the current quality level's).
    int GetShadowResolution() const;
    float GetShadowNearPlaneMin() const;
    bool IsValidToRender() const;
    Texture* GetCookie() const;
    Vector3f GetWorldPosition() const { return m_LocalToWorld.GetPosition(); }
    Vector3f GetForward() const { return m_LocalToWorld.GetAxisZ(); }
    CommandBufferEventLists& GetCommandBuffers() { return *m_CommandBuffers; }
    const CommandBufferEventLists& GetCommandBuffers() const { return *m_CommandBuffers; }

    // Fields in record order.
    int32_t m_OwnerID;
    ColorRGBAf m_Color;
    uint32_t m_CullingMask;
    int32_t m_Type;
    float m_Intensity;
    float m_Range;
    Vector2f m_AreaSize;
    float m_SpotAngle;
    float m_CookieSize;
    float m_SpotCotangent;
    float m_SpotSecant;
    int32_t m_RenderMode;
    int32_t m_Lightmapping;
    bool m_HasCookie;
    bool m_DrawHalo;
    int32_t m_BakedIndex;
    PPtr<Texture> m_Cookie;
    ShadowSettings m_Shadows;
    LightVertexParams m_VertexParams;
    ColorRGBAf m_LinearColor;
    float m_AreaRange;
    Matrix4x4f m_LocalToWorld;
    Matrix4x4f m_WorldToLocal;

private:
    std::atomic<int> m_RefCount;
    CommandBufferEventLists* m_CommandBuffers;
};

// sqrt(max(0, intensity / 0.005 - 1)) × max(area width, area height) × 0.5: never NaN, also for
// intensity 0.
float CalculateAreaLightRange(float intensity, const Vector2f& areaSize);
// The linear-to-sRGB curve of halos and old-version intensities.
float LinearToSRGBEncoding(float value);
