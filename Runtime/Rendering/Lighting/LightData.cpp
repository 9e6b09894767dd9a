/*
 * Keeps a light's settings within limits and turns them into the values that rendering and culling
 * read. CheckConsistency brings raw settings into range, UpdateTransform stores the placement, and
 * Precalc then derives the cookie flag, linear colour, spot factors, vertex-light parameters and
 * area range from both. That order matters, because the derivation reads the stored matrix and
 * relies on the limited spot angle. A record starts with one reference, belonging to whoever made
 * it, and the Release that drops the last one deletes it.
 */
#include "Rendering/Lighting/LightData.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Math/ColorSpaceConversion.h"
#include "Math/ColorUtility.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/CommandBufferEventLists.h"
#include "Rendering/RenderQuality.h"
#include "Textures/Texture.h"

#include <algorithm>
#include <cmath>

namespace
{
const float kDegToRad = 3.14159265358979323846f / 180.0f;

template<class T>
T Clamp(T v, T lo, T hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}
}  // namespace

// With intensity 1 and an area of 1 by 1, the root is taken of 200 - 1 = 199, so the range is
// about 14.1 × 1 × 0.5 = 7.05. Intensities up to 0.005 give a range of 0.
float CalculateAreaLightRange(float intensity, const Vector2f& areaSize)
{
    // Intensity 0 is legal: the square root never sees a negative value.
    const float t = std::max(0.0f, intensity / 0.005f - 1.0f);
    return std::sqrt(t) * std::max(areaSize.x, areaSize.y) * 0.5f;
}

float LinearToSRGBEncoding(float value) { return LinearToGammaSpace(value); }

LightData::LightData()
    : m_OwnerID(0), m_Color(1, 1, 1, 1), m_CullingMask(0xFFFFFFFFu), m_Type(kLightPoint), m_Intensity(1.0f), m_Range(10.0f),
      m_AreaSize(1.0f, 1.0f), m_SpotAngle(30.0f), m_CookieSize(10.0f), m_SpotCotangent(0.0f), m_SpotSecant(0.0f),
      m_RenderMode(kLightRenderModeAuto), m_Lightmapping(kLightmappingDefault), m_HasCookie(false), m_DrawHalo(false),
      m_BakedIndex(-1), m_VertexParams(), m_LinearColor(1, 1, 1, 1), m_AreaRange(0.0f), m_RefCount(1),
      m_CommandBuffers(QORVA_NEW(CommandBufferEventLists, kMemVertexData)(kCommandBufferEventCount))
{
    m_LocalToWorld.SetIdentity();
    m_WorldToLocal.SetIdentity();
    m_VertexParams.position = Vector4f(0, 0, 0, 1);
    m_VertexParams.spotDirection = Vector4f(0, 0, 1, 0);
    m_VertexParams.color = ColorRGBAf(1, 1, 1, 1);
    m_VertexParams.range = m_Range;
    m_VertexParams.attenuation = 0.0f;
    m_VertexParams.spotAngle = -1.0f;
    m_VertexParams.type = m_Type;
    // Half of the default 30 degree cone, in radians; the cotangent comes to about 3.73 and the
    // secant to about 1.035, the same as Precalc would derive from the default angle.
    const float h = 15.0f * kDegToRad;
    m_SpotCotangent = std::cos(h) / std::sin(h);
    m_SpotSecant = 1.0f / std::cos(h);
    m_AreaRange = CalculateAreaLightRange(m_Intensity, m_AreaSize);
}

LightData::~LightData()
{
    m_CommandBuffers->RemoveAll();
    QORVA_DELETE(m_CommandBuffers, kMemVertexData);
}

LightData* LightData::Clone()
{
    // The constructor gives the copy a reference count of 1 and command buffer lists of its own,
    // so the count is not among the copied fields. A field added to the record has to be added
    // here too, or clones get its default.
    LightData* copy = QORVA_NEW(LightData, kMemVertexData)();
    copy->m_OwnerID = m_OwnerID;
    copy->m_Color = m_Color;
    copy->m_CullingMask = m_CullingMask;
    copy->m_Type = m_Type;
    copy->m_Intensity = m_Intensity;
    copy->m_Range = m_Range;
    copy->m_AreaSize = m_AreaSize;
    copy->m_SpotAngle = m_SpotAngle;
    copy->m_CookieSize = m_CookieSize;
    copy->m_SpotCotangent = m_SpotCotangent;
    copy->m_SpotSecant = m_SpotSecant;
    copy->m_RenderMode = m_RenderMode;
    copy->m_Lightmapping = m_Lightmapping;
    copy->m_HasCookie = m_HasCookie;
    copy->m_DrawHalo = m_DrawHalo;
    copy->m_BakedIndex = m_BakedIndex;
    copy->m_Cookie = m_Cookie;
    copy->m_Shadows = m_Shadows;
    copy->m_VertexParams = m_VertexParams;
    copy->m_LinearColor = m_LinearColor;
    copy->m_AreaRange = m_AreaRange;
    copy->m_LocalToWorld = m_LocalToWorld;
    copy->m_WorldToLocal = m_WorldToLocal;
    copy->m_CommandBuffers->CopyFrom(*m_CommandBuffers);
    return copy;
}

void LightData::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes writes done by other threads before their own releases
    // visible to the thread that deletes.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        QORVA_DELETE(this, kMemVertexData);
}

// Restores the default settings together with the spot factors, linear colour and area range that
// match them. The vertex parameters and matrices stay as they were; Precalc and UpdateTransform
// refresh those.
void LightData::Reset()
{
    m_Shadows.Reset();
    m_Color = ColorRGBAf(1, 1, 1, 1);
    m_Type = kLightPoint;
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_AreaSize = Vector2f(1.0f, 1.0f);
    m_SpotAngle = 30.0f;
    m_CookieSize = 10.0f;
    const float h = 0.2617994f;
    m_SpotCotangent = std::cos(h) / std::sin(h);
    m_SpotSecant = 1.0f / std::cos(h);
    m_RenderMode = kLightRenderModeAuto;
    m_Lightmapping = kLightmappingDefault;
    m_HasCookie = false;
    m_DrawHalo = false;
    m_CullingMask = 0xFFFFFFFFu;
    m_LinearColor = ColorRGBAf(1, 1, 1, 1);
    m_AreaRange = CalculateAreaLightRange(m_Intensity, m_AreaSize);
}

Texture* LightData::GetCookie() const { return m_Cookie.Dereference(); }

void LightData::CheckConsistency()
{
    if (Texture* cookie = GetCookie())
    {
        const bool isCube = cookie->GetDimension() == kTexDimCUBE;
        // A point light takes a cube cookie and the other types take one that is not a cube. A
        // point light with a 2D cookie gives true != false and loses it, as does a spot light with
        // a cube.
        if ((m_Type == kLightPoint) != isCube)
            m_Cookie.SetInstanceID(0);
        else if (m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
        {
            DebugStringToFile("Spotlight cookies must be square (width and height must be equal)", 0, "", __LINE__, kLogModeError,
                              m_OwnerID);
            m_Cookie.SetInstanceID(0);
        }
    }
    m_Type = Clamp<int32_t>(m_Type, 0, kLightArea);
    const int bake = m_Lightmapping;
    if (!(bake == 1 || bake == 2 || bake == 4))
        m_Lightmapping = kLightmappingDefault;
    m_Range = std::max(0.0f, m_Range);
    m_AreaSize.x = std::max(0.0f, m_AreaSize.x);
    m_AreaSize.y = std::max(0.0f, m_AreaSize.y);
    m_CookieSize = std::max(0.0f, m_CookieSize);
    // Keeps the half angle between 0.5 and 89.5 degrees, so neither the sine nor the cosine that
    // Precalc divides by reaches zero.
    m_SpotAngle = Clamp(m_SpotAngle, 1.0f, 179.0f);
    m_Shadows.m_Bias = Clamp(m_Shadows.m_Bias, 0.0f, 10.0f);
    m_Shadows.m_NormalBias = Clamp(m_Shadows.m_NormalBias, 0.0f, 3.0f);
    // The lower limit depends on m_Range, so the range must have been clamped before this line.
    m_Shadows.m_NearPlane = Clamp(m_Shadows.m_NearPlane, GetShadowNearPlaneMin(), 10.0f);
    m_Shadows.m_Strength = Clamp(m_Shadows.m_Strength, 0.0f, 1.0f);
}

// One hundredth of the range, at most 0.1: a range of 5 gives 0.05, and ranges from 10 upwards
// give 0.1.
float LightData::GetShadowNearPlaneMin() const { return std::min(0.1f, 0.01f * m_Range); }

int LightData::GetShadowResolution() const
{
    return m_Shadows.m_Resolution != -1 ? m_Shadows.m_Resolution : GetRenderQualityValues().shadowResolution;
}

// A spot light needs a range and an angle of at least 0.001 and a point light a range of at least
// 1e-8. Directional and area lights pass whatever their values.
bool LightData::IsValidToRender() const
{
    if (m_Type == kLightSpot)
        return !(m_Range < 0.001f || m_SpotAngle < 0.001f);
    if (m_Type == kLightPoint)
        return !(m_Range < 1e-8f);
    return true;
}

void LightData::Precalc()
{
    m_HasCookie = GetCookie() != nullptr;
    const ColorRGBAf scaled(m_Color.r * m_Intensity, m_Color.g * m_Intensity, m_Color.b * m_Intensity, m_Color.a * m_Intensity);
    // Intensity is multiplied in before the conversion, which runs whatever the active colour
    // space is; ComputeVertexParams converts its own colour only in linear space.
    m_LinearColor = GammaToLinearSpace(scaled);
    const float h = m_SpotAngle * 0.5f / 360.0f * 2.0f * 3.14159265358979323846f;
    m_SpotCotangent = std::cos(h) / std::sin(h);
    m_SpotSecant = 1.0f / std::cos(h);
    ComputeVertexParams();
    m_AreaRange = CalculateAreaLightRange(m_Intensity, m_AreaSize);
}

void LightData::ComputeVertexParams()
{
    LightVertexParams& p = m_VertexParams;
    ColorRGBAf color(m_Color.r * m_Intensity, m_Color.g * m_Intensity, m_Color.b * m_Intensity, m_Color.a * m_Intensity);
    if (GetActiveColorSpace() == kLinearColorSpace)
        color = GammaToLinearSpace(color);
    p.color = color;
    p.type = m_Type;
    p.range = m_Range;
    const Vector3f position = GetWorldPosition();
    const Vector3f forward = GetForward();
    switch (m_Type)
    {
        case kLightSpot:
            p.position = Vector4f(position, 1.0f);
            p.spotDirection = Vector4f(forward, 0.0f);
            // A range of 10 gives 25 / 100 = 0.25. A range of 0 is legal after CheckConsistency
            // and gets 0 instead of a division by zero.
            p.attenuation = m_Range != 0.0f ? 25.0f / (m_Range * m_Range) : 0.0f;
            p.spotAngle = m_SpotAngle;
            break;
        case kLightDirectional:
            p.position = Vector4f(forward, 0.0f);
            p.spotDirection = Vector4f(1, 0, 0, 0);
            p.attenuation = 0.0f;
            p.spotAngle = -1.0f;
            break;
        case kLightPoint:
            p.position = Vector4f(position, 1.0f);
            p.spotDirection = Vector4f(1, 0, 0, 0);
            p.attenuation = m_Range != 0.0f ? 25.0f / (m_Range * m_Range) : 0.0f;
            p.spotAngle = -1.0f;
            break;
        case kLightArea:
            // Calculated afresh instead of read from m_AreaRange, because Precalc updates that
            // field only after this function returns. The position, direction, attenuation and
            // angle keep their earlier values for area lights.
            p.range = CalculateAreaLightRange(m_Intensity, m_AreaSize);
            break;
        default:
            DebugStringToFile("Unsupported light type", 0, "", __LINE__, kLogModeError, m_OwnerID);
            break;
    }
}

void LightData::UpdateTransform(Transform& transform)
{
    // Matrices without scale keep the object's scale out of the forward axis that GetForward reads
    // from here.
    m_LocalToWorld = transform.GetLocalToWorldMatrixNoScale();
    m_WorldToLocal = transform.GetWorldToLocalMatrixNoScale();
}
