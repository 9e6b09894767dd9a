/*
 * Lets animation curves read and write a light's properties by the hash of their path. Binding
 * looks the hash up in the handler's table and stores the hash itself in the curve target; the
 * float getter and setter later turn it back into an index that picks the light's accessor. One
 * shared handler serves every light and holds no state per light. Registration creates it and
 * hands it to the animation module, and cleanup withdraws it before deleting it.
 */
#include "Rendering/Lighting/LightAnimationBinding.h"

#include "Foundation/Hashes/CRC32.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Rendering/Lighting/Light.h"
#include "Rendering/Lighting/LightEnvironment.h"

#include <cmath>

namespace
{
// The position of a name is its property index, and the case labels in GetFloatValue and
// SetFloatValue rely on it: "m_Intensity" is entry 6 and so case 6. Reordering or inserting names
// means renumbering both switches and kDrawHalo.
const char* const kProperties[LightAnimationBinding::kPropertyCount] = {
    "m_Color.r",       "m_Color.g",       "m_Color.b",           "m_Color.a",           "m_CookieSize",
    "m_DrawHalo",      "m_Intensity",     "m_Range",             "m_Shadows.m_Strength", "m_Shadows.m_Bias",
    "m_Shadows.m_NormalBias", "m_Shadows.m_NearPlane", "m_SpotAngle"};
const int kDrawHalo = 5;
const int kLightBindingType = 25;
LightAnimationBinding* gBinding = nullptr;

// Gives null for a missing target and for an object that is not a light, so reads then return 0
// and writes do nothing.
Light* LightOf(const CurveTarget& target)
{
    Object* object = target.targetObject;
    return object != nullptr && object->IsDerivedFrom(kClassIDLight) ? static_cast<Light*>(object) : nullptr;
}

// The address is a number in pointer form and must not be dereferenced. The hash has 32 bits, so
// narrowing it back loses nothing.
uint32_t HashOf(const CurveTarget& target) { return uint32_t(reinterpret_cast<uintptr_t>(target.address)); }
}  // namespace

LightAnimationBinding::LightAnimationBinding()
{
    for (int i = 0; i < kPropertyCount; ++i)
        m_Hashes[i] = ComputeStringCRC32(kProperties[i]);
}

const char* LightAnimationBinding::GetPropertyName(int index) { return index >= 0 && index < kPropertyCount ? kProperties[index] : ""; }

int LightAnimationBinding::FindProperty(uint32_t hash) const
{
    for (int i = 0; i < kPropertyCount; ++i)
        if (m_Hashes[i] == hash)
            return i;
    return -1;
}

bool LightAnimationBinding::GenerateBinding(const char* attribute, bool, GenericBinding& binding) const
{
    binding.attribute = ComputeStringCRC32(attribute);
    return FindProperty(binding.attribute) >= 0;
}

int LightAnimationBinding::BindValue(Object&, const GenericBinding& binding, CurveTarget& out) const
{
    if (binding.isPPtrCurve)
        return -1;
    const int property = FindProperty(binding.attribute);
    if (property < 0)
        return -1;
    // Stores the hash rather than the index; HashOf reverses this cast on each read and write.
    out.address = reinterpret_cast<void*>(uintptr_t(binding.attribute));
    return property == kDrawHalo ? kBindBoolValue : kBindFloatValue;
}

float LightAnimationBinding::GetFloatValue(const CurveTarget& target) const
{
    const Light* light = LightOf(target);
    if (light == nullptr)
        return 0.0f;
    const LightData& data = light->GetLightData();
    switch (FindProperty(HashOf(target)))
    {
        case 0: return light->GetColor().r;
        case 1: return light->GetColor().g;
        case 2: return light->GetColor().b;
        case 3: return light->GetColor().a;
        case 4: return light->GetCookieSize();
        case 5: return light->GetDrawHalo() ? 1.0f : 0.0f;
        case 6: return light->GetIntensity();
        case 7: return light->GetRange();
        case 8: return data.m_Shadows.m_Strength;
        case 9: return data.m_Shadows.m_Bias;
        case 10: return data.m_Shadows.m_NormalBias;
        case 11: return data.m_Shadows.m_NearPlane;
        case 12: return light->GetSpotAngle();
        default: return 0.0f;
    }
}

void LightAnimationBinding::SetFloatValue(const CurveTarget& target, float value) const
{
    Light* light = LightOf(target);
    if (light == nullptr)
        return;
    const int property = FindProperty(HashOf(target));
    if (property >= 0 && property <= 3)
    {
        // A curve drives one channel, so the colour is read, changed in that channel and written
        // back whole. Writing 0.25 to property 2 of (1, 0.5, 0, 1) gives (1, 0.5, 0.25, 1).
        ColorRGBAf color = light->GetColor();
        (property == 0 ? color.r : property == 1 ? color.g : property == 2 ? color.b : color.a) = value;
        light->SetColor(color);
        return;
    }
    switch (property)
    {
        case 4: light->SetCookieSize(value); break;
        // Zero switches the halo off and everything else, NaN included, switches it on. An
        // interpolated 0.5 therefore counts as on and reads back as 1.
        case 5: light->SetDrawHalo(value != 0.0f || std::isnan(value)); break;
        case 6: light->SetIntensity(value); break;
        case 7: light->SetRange(value); break;
        case 8: light->GetWritableLightData().m_Shadows.m_Strength = value; break;
        case 9: light->GetWritableLightData().m_Shadows.m_Bias = value; break;
        case 10: light->GetWritableLightData().m_Shadows.m_NormalBias = value; break;
        case 11: light->GetWritableLightData().m_Shadows.m_NearPlane = value; break;
        case 12:
            // The angle is stored first so that the two calls after it work on the new value.
            light->GetWritableLightData().m_SpotAngle = value;
            light->CheckConsistency();
            light->ApplyChanges();
            break;
        default: break;
    }
}

LightAnimationBinding* GetLightAnimationBinding() { return gBinding; }

void RegisterLightAnimationBinding()
{
    IAnimation* animation = GetIAnimation();
    // A second call keeps the existing handler. Without an animation module nothing is created, so
    // a later call can still register.
    if (animation == nullptr || gBinding != nullptr)
        return;
    gBinding = QORVA_NEW(LightAnimationBinding, kMemAnimation)();
    animation->RegisterCustomBinding(kClassIDLight, kLightBindingType, gBinding);
}

void CleanupLightAnimationBinding()
{
    if (gBinding == nullptr)
        return;
    // The module is told to drop the handler before the delete, or it would keep a dangling
    // pointer. If the module is already gone, the handler is just deleted.
    if (IAnimation* animation = GetIAnimation())
        animation->RegisterCustomBinding(kClassIDLight, kLightBindingType, nullptr);
    QORVA_DELETE(gBinding, kMemAnimation);
    // Resetting the pointer makes a repeated cleanup harmless and lets registration create a new
    // handler.
    gBinding = nullptr;
}
