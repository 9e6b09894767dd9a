// Internal calls of QorvaEngine.Light. Reads go straight to the light's shared settings record;
// every write goes through a Light member, which first makes the record this light's own (lights
// that share a record keep their values). Value checks that raise come before the receiver check.

#include "GraphicsBindingSupport.h"
#include "RenderingBindingSupport.h"

#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Log/Log.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Rendering/CommandBufferEventLists.h"
#include "Rendering/Lighting/Flare.h"
#include "Rendering/Lighting/Light.h"
#include "Rendering/Lighting/LightData.h"
#include "Rendering/Lighting/LightManager.h"

#include <cmath>
#include <cstdint>

namespace
{
Light& LightSelf(MonoObject* self) { return ReceiverOf<Light>(self); }
}  // namespace

extern "C" {
int32_t Light_get_type(MonoObject* self) { return LightSelf(self).GetType(); }
void Light_set_type(MonoObject* self, int32_t value) { LightSelf(self).SetType(value); }
void Light_INTERNAL_get_color(MonoObject* self, ColorRGBAf* value) { *value = LightSelf(self).GetColor(); }
void Light_INTERNAL_set_color(MonoObject* self, ColorRGBAf* value) { LightSelf(self).SetColor(*value); }
float Light_get_intensity(MonoObject* self) { return LightSelf(self).GetIntensity(); }
void Light_set_intensity(MonoObject* self, float value) { LightSelf(self).SetIntensity(value); }
float Light_get_bounceIntensity(MonoObject* self) { return LightSelf(self).GetBounceIntensity(); }
void Light_set_bounceIntensity(MonoObject* self, float value) { LightSelf(self).SetBounceIntensity(value); }

int32_t Light_get_shadows(MonoObject* self) { return LightSelf(self).GetShadowType(); }
void Light_set_shadows(MonoObject* self, int32_t value)
{
    if (static_cast<uint32_t>(value) > 2u)
        Scripting::RaiseArgumentException("Invalid value for shadows");
    LightSelf(self).SetShadowType(value);
}

float Light_get_shadowStrength(MonoObject* self) { return LightSelf(self).GetShadowStrength(); }
// Clamped to 0..1 (NaN gives 1); a clamp is reported before the receiver is looked at.
void Light_set_shadowStrength(MonoObject* self, float value)
{
    const float clamped = std::isnan(value) ? 1.0f : (value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value));
    if (std::isnan(value) || clamped != value)
    {
        const Object* light = NativeObjectOf(self);
        DebugStringToFile(Format("Shadow strength %f was clamped to 0..1 range.", value).c_str(), 0, "", __LINE__, kLogModeWarning,
                          light != nullptr ? light->GetInstanceID() : 0);
    }
    LightSelf(self).SetShadowStrength(clamped);
}

int32_t Light_get_shadowResolution(MonoObject* self) { return LightSelf(self).GetShadowResolutionSetting(); }
void Light_set_shadowResolution(MonoObject* self, int32_t value)
{
    if (value < -1 || value > 3)
        Scripting::RaiseArgumentException("Invalid value for shadowResolution");
    LightSelf(self).SetShadowResolution(value);
}

int32_t Light_get_shadowCustomResolution(MonoObject* self) { return LightSelf(self).GetShadowCustomResolution(); }
void Light_set_shadowCustomResolution(MonoObject* self, int32_t value) { LightSelf(self).SetShadowCustomResolution(value); }
float Light_get_shadowBias(MonoObject* self) { return LightSelf(self).GetShadowBias(); }
void Light_set_shadowBias(MonoObject* self, float value) { LightSelf(self).SetShadowBias(value); }
float Light_get_shadowNormalBias(MonoObject* self) { return LightSelf(self).GetShadowNormalBias(); }
void Light_set_shadowNormalBias(MonoObject* self, float value) { LightSelf(self).SetShadowNormalBias(value); }
float Light_get_shadowNearPlane(MonoObject* self) { return LightSelf(self).GetShadowNearPlane(); }
void Light_set_shadowNearPlane(MonoObject* self, float value) { LightSelf(self).SetShadowNearPlane(value); }

// Soft shadows take no per-light softness on this player: fixed answers, whatever the receiver.
float Light_get_shadowSoftness(MonoObject*) { return 4.0f; }
float Light_get_shadowSoftnessFade(MonoObject*) { return 1.0f; }

float Light_get_range(MonoObject* self) { return LightSelf(self).GetRange(); }
void Light_set_range(MonoObject* self, float value) { LightSelf(self).SetRange(value > 0.0f ? value : 0.0f); }
float Light_get_spotAngle(MonoObject* self) { return LightSelf(self).GetSpotAngle(); }
void Light_set_spotAngle(MonoObject* self, float value) { LightSelf(self).SetSpotAngle(value); }
float Light_get_cookieSize(MonoObject* self) { return LightSelf(self).GetCookieSize(); }
void Light_set_cookieSize(MonoObject* self, float value) { LightSelf(self).SetCookieSize(value); }

MonoObject* Light_get_cookie(MonoObject* self) { return WrapperOf(LightSelf(self).GetCookie()); }
void Light_set_cookie(MonoObject* self, MonoObject* value)
{
    Light& light = LightSelf(self);
    light.SetCookie(NativeArgumentOf<Texture>(value));
}

MonoObject* Light_get_flare(MonoObject* self)
{
    return WrapperOf(PPtr<Flare>::FromInstanceID(LightSelf(self).GetFlareInstanceID()).Dereference());
}
void Light_set_flare(MonoObject* self, MonoObject* value)
{
    Light& light = LightSelf(self);
    const Object* flare = NativeObjectOf(value);
    light.SetFlare(flare != nullptr ? flare->GetInstanceID() : 0);
}

int32_t Light_get_renderMode(MonoObject* self) { return LightSelf(self).GetRenderMode(); }
void Light_set_renderMode(MonoObject* self, int32_t value)
{
    if (static_cast<uint32_t>(value) > 2u)
        Scripting::RaiseArgumentException("Invalid value for renderMode");
    LightSelf(self).SetRenderMode(value);
}

// A baked index of 0 or more names a baked light; the flag writes -1 (baked) or -2 (not baked).
uint8_t Light_get_isBaked(MonoObject* self) { return LightSelf(self).GetBakedIndex() >= 0; }
void Light_set_alreadyLightmapped(MonoObject* self, uint8_t value) { LightSelf(self).SetBakedIndex(value ? -1 : -2); }
int32_t Light_get_bakedIndex(MonoObject* self) { return LightSelf(self).GetBakedIndex(); }
void Light_set_bakedIndex(MonoObject* self, int32_t value) { LightSelf(self).SetBakedIndex(value); }

int32_t Light_get_cullingMask(MonoObject* self) { return static_cast<int32_t>(LightSelf(self).GetCullingMask()); }
void Light_set_cullingMask(MonoObject* self, int32_t value) { LightSelf(self).SetCullingMask(static_cast<uint32_t>(value)); }

// The registered lights of the type whose culling mask holds bit (layer AND 31), in registration
// order.
MonoArray* Light_GetLights(int32_t type, int32_t layer)
{
    std::vector<Light*> lights;
    const uint32_t bit = 1u << (static_cast<uint32_t>(layer) & 31u);
    if (const LightManager* manager = GetLightManagerPtr())
        for (Light& light : *manager)
            if (light.GetType() == type && (light.GetCullingMask() & bit) != 0)
                lights.push_back(&light);
    return ScriptingArrayOfWrappers(GetScriptingClassForClassID(kClassIDLight), lights);
}
}

// ---- Command buffers of the light's shadow rendering (events 0 to 3) ----

namespace
{
int LightEventOf(int32_t event)
{
    if (event < 0 || event >= kRenderLightEventCount)
        Scripting::RaiseArgumentException("Invalid light event %d: the events are 0 to %d", event, kRenderLightEventCount - 1);
    return event;
}
}  // namespace

extern "C" {
// The buffer (a handle object) is checked first, then the event, then the receiver.
void Light_AddCommandBuffer(MonoObject* self, int32_t event, MonoObject* buffer)
{
    RenderingCommandBuffer& native = GfxBindingHandles::Ref<RenderingCommandBuffer>(buffer);
    const int e = LightEventOf(event);
    LightSelf(self).AddCommandBuffer(e, &native);
}

void Light_RemoveCommandBuffer(MonoObject* self, int32_t event, MonoObject* buffer)
{
    RenderingCommandBuffer& native = GfxBindingHandles::Ref<RenderingCommandBuffer>(buffer);
    const int e = LightEventOf(event);
    LightSelf(self).RemoveCommandBuffer(e, &native);
}

void Light_RemoveCommandBuffers(MonoObject* self, int32_t event)
{
    const int e = LightEventOf(event);
    LightSelf(self).RemoveCommandBuffers(e);
}

void Light_RemoveAllCommandBuffers(MonoObject* self) { LightSelf(self).RemoveAllCommandBuffers(); }

// New managed command buffers, each holding one more reference of its native buffer; the shared
// light data is not separated by reading.
MonoArray* Light_GetCommandBuffers(MonoObject* self, int32_t event)
{
    const int e = LightEventOf(event);
    return ScriptingArrayOfCommandBuffers(LightSelf(self).GetLightData().GetCommandBuffers().Get(e));
}

int32_t Light_get_commandBufferCount(MonoObject* self) { return LightSelf(self).GetCommandBufferCount(); }
}  // extern "C"
