/*
 * Builds hashes from the values that describe ambient lighting and lights, so that a change of
 * input shows up as a different hash. The environment hash combines either the skybox material and
 * sun direction or the ambient colours with the intensity and a version number. The light hash
 * combines a light's matrix with its other settings. Vectors and matrices are rounded before
 * hashing, while other floats go in bit for bit, and the order of the appends is part of each
 * result. Two further functions gather the lights that match a mode mask and turn a CPU percentage
 * into a thread count.
 */
#include "GI/Enlighten/GIHashes.h"

#include "Math/ColorSpaceConversion.h"
#include "Math/ColorUtility.h"
#include "Math/Matrix4x4.h"
#include "Math/Vector3.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Lighting/Light.h"
#include "Rendering/Lighting/LightManager.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Shaders/Materials/Material.h"

#include <cstring>
#include <vector>

namespace
{
// Works in steps of a thousandth, so tiny jitter usually leaves a hash alone: 0.5 and 0.5003 both
// give 500.
int32_t Quantize(float v) { return (int32_t)(v * 1000.0f + 0.5f); }

// Hashes the raw bytes of the value, so T must have no padding or pointers, and changing its size
// changes the hash.
template<class T> void Chain(Hash128& h, const T& value) { h.Append(&value, sizeof(T)); }

ColorRGBAf TimesIntensity(const ColorRGBAf& c)
{
    const float i = GetRenderSettings().GetAmbientIntensity();
    return ColorRGBAf(c.r * i, c.g * i, c.b * i, c.a * i);
}

ColorRGBAf Linear(const ColorRGBAf& c) { return ColorRGBAf(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a); }

int32_t LinearFlag() { return GetActiveColorSpace() == 1 ? 1 : 0; }
}  // namespace

Hash128 HashQuantizedVector3(const Vector3f& v)
{
    const int32_t q[3] = {Quantize(v.x), Quantize(v.y), Quantize(v.z)};
    Hash128 h;
    h.Append(q, sizeof(q));
    return h;
}

Hash128 HashQuantizedMatrix(const Matrix4x4f& m)
{
    int32_t q[16];
    for (int i = 0; i < 16; ++i)
        q[i] = Quantize(m.m_Data[i]);
    Hash128 h;
    h.Append(q, sizeof(q));
    return h;
}

Hash128 HashMaterialForGI(const Material* material)
{
    Hash128 result;
    if (material == nullptr)
        return result;
    const QorvaPropertySheet& sheet = material->GetSavedProperties();
    std::vector<Hash128> parts;
    // Uses the text of the name, so the hash does not depend on how FastPropertyName represents
    // it.
    auto named = [](Tinctor::FastPropertyName name) {
        Hash128 h;
        const char* text = name.GetName();
        h.Append(text, strlen(text));
        return h;
    };
    // A texture slot contributes its name, scale and offset; the assigned texture is not hashed.
    for (const auto& t : sheet.m_TexEnvs)
    {
        Hash128 h = named(t.first);
        h.Append(&t.second.m_Scale, 8);
        h.Append(&t.second.m_Offset, 8);
        parts.push_back(h);
    }
    for (const auto& f : sheet.m_Floats)
    {
        Hash128 h = named(f.first);
        Chain(h, f.second);
        parts.push_back(h);
    }
    for (const auto& c : sheet.m_Colors)
    {
        Hash128 h = named(c.first);
        h.Append(&c.second, 16);
        parts.push_back(h);
    }
    // Sorting makes the result independent of the order in which the sheet stores its properties.
    std::sort(parts.begin(), parts.end());
    if (!parts.empty())
        result.Append(parts.data(), parts.size() * sizeof(Hash128));
    const int32_t flags = (int32_t)material->GetGlobalIlluminationFlags();
    Chain(result, flags);
    const QorvaStr& keywords = material->GetShaderKeywords();
    result.Append(keywords.data(), keywords.size());
    return result;
}

ColorRGBAf GetAmbientSkyColorForGI() { return TimesIntensity(GetRenderSettings().GetAmbientSkyColor()); }
ColorRGBAf GetAmbientEquatorColorForGI() { return TimesIntensity(GetRenderSettings().GetAmbientEquatorColor()); }
ColorRGBAf GetAmbientGroundColorForGI() { return TimesIntensity(GetRenderSettings().GetAmbientGroundColor()); }
// Already linear, unlike the three colours above, so CalculateEnvironmentHash must not convert it
// again.
ColorRGBAf GetAmbientFlatColorForGI() { return Linear(GetAmbientSkyColorForGI()); }

Vector3f GetSunDirectionForGI()
{
    Light* sun = GetRenderSettings().GetSun();
    if (sun == nullptr)
        return Vector3f(0, 0, -1);
    return sun->GetGameObject().QueryComponentTransform()->TransformDirection(Vector3f(0, 0, -1));
}

Hash128 CalculateEnvironmentHash()
{
    RenderSettings& rs = GetRenderSettings();
    const float intensity = rs.GetAmbientIntensity();
    // At zero intensity or below, the other settings no longer matter and the result is the zero
    // hash.
    if (intensity <= 0.0f)
        return Hash128();
    Hash128 h;
    // Mode 0 without a skybox material leaves this null and ends up in the flat colour branch
    // below.
    Material* sky = rs.GetAmbientMode() == 0 ? rs.GetSkyboxMaterial() : nullptr;
    if (sky != nullptr)
    {
        h = HashMaterialForGI(sky);
        const Hash128 d = HashQuantizedVector3(GetSunDirectionForGI());
        Chain(h, d);
        Chain(h, LinearFlag());
        Chain(h, intensity);
    }
    else
    {
        if (rs.GetAmbientMode() == 1)
        {
            const ColorRGBAf colours[3] = {Linear(GetAmbientSkyColorForGI()), Linear(GetAmbientEquatorColorForGI()),
                                           Linear(GetAmbientGroundColorForGI())};
            for (const ColorRGBAf& c : colours)
                h.Append(&c, 16);
            Chain(h, LinearFlag());
        }
        else
        {
            const ColorRGBAf c = GetAmbientFlatColorForGI();
            // A black flat colour is left out, so the hash then rests on intensity and version
            // alone.
            if (c.r != 0.0f || c.g != 0.0f || c.b != 0.0f)
            {
                h.Append(&c, 16);
                Chain(h, LinearFlag());
            }
        }
        Chain(h, intensity);
    }
    // Changing this number changes every environment hash except the zero hash returned early.
    const int32_t version = 201507210;
    Chain(h, version);
    return h;
}

Hash128 CalculateLightGIHashFromValues(int32_t type, const Matrix4x4f& matrix, float range, float spotAngle, const ColorRGBAf& color,
                                       float intensity, float bounceIntensity, int32_t shadowType)
{
    Hash128 h;
    Chain(h, type);
    Matrix4x4f m = matrix;
    // Elements 12 to 15 are fixed, so two lights of type 1 that differ only there get the same
    // hash. The work is done on a copy, leaving the caller's matrix as it was.
    if (type == 1)
    {
        m.m_Data[12] = 0.0f;
        m.m_Data[13] = 0.0f;
        m.m_Data[14] = 0.0f;
        m.m_Data[15] = 1.0f;
    }
    const Hash128 matrixHash = HashQuantizedMatrix(m);
    Chain(h, matrixHash);
    Chain(h, range);
    Chain(h, spotAngle);
    h.Append(&color, 16);
    Chain(h, intensity);
    Chain(h, bounceIntensity);
    Chain(h, shadowType);
    // These constants add 16 bytes that never vary, yet removing them would change every light
    // hash.
    const float zero = 0.0f;
    Chain(h, zero);
    Chain(h, zero);
    const uint64_t zero64 = 0;
    Chain(h, zero64);
    return h;
}

Hash128 CalculateLightGIHash(const Light& light)
{
    const LightData& data = light.GetLightData();
    return CalculateLightGIHashFromValues(data.m_Type, data.m_LocalToWorld, data.GetRange(), data.m_SpotAngle, data.m_Color, data.m_Intensity,
                                          light.GetBounceIntensity(), data.m_Shadows.m_Type);
}

int CollectGILights(dynamic_array<Light*>& out, int mask, bool all)
{
    LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr)
        return 0;
    int count = 0;
    for (Light& light : *manager)
    {
        if (light.IsPersistent() || !light.GetEnabled() || !light.GetGameObject().IsActive())
            continue;
        // An area light counts as mode 2 whatever its own lightmapping setting is.
        const int mode = light.GetType() == kLightArea ? 2 : light.GetLightmapping();
        // Every bit of the mode must be in the mask: with mask 6, mode 4 passes and mode 1 does
        // not.
        if (!all && (mode & mask) != mode)
            continue;
        // The list is not cleared first, so the returned count covers only the lights added by
        // this call.
        out.push_back(&light);
        ++count;
    }
    return count;
}

int ComputeGIWorkerThreadCount(int processors, int usage)
{
    const float f = std::clamp(usage / 100.0f, 0.0f, 1.0f);
    // Rounds down before the minimum applies: 8 processors at 25 percent give 2 threads, and at 10
    // percent 0.8 becomes 0 and is raised to 1.
    const int n = (int)(processors * f);
    return std::max(1, std::min(n, processors));
}
