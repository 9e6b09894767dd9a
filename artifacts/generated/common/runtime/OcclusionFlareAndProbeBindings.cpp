// Internal calls of QorvaEngine.OcclusionArea and QorvaEngine.OcclusionPortal (the baking volume's
// centre and size, the portal's open state), QorvaEngine.LensFlare (its flare asset, brightness,
// fade speed and colour) and QorvaEngine.Rendering.SphericalHarmonicsL2 (clearing a probe and adding
// ambient and directional light to it).

#include "BindingSupport.h"

#include "Math/SphericalHarmonicsL2.h"
#include "Renderers/OcclusionCulling.h"
#include "Rendering/Lighting/Flare.h"

extern "C" {
void OcclusionArea_INTERNAL_get_center(MonoObject* self, Vector3f* value) { *value = ReceiverOf<OcclusionArea>(self).GetCenter(); }
void OcclusionArea_INTERNAL_set_center(MonoObject* self, Vector3f* value) { ReceiverOf<OcclusionArea>(self).SetCenter(*value); }
void OcclusionArea_INTERNAL_get_size(MonoObject* self, Vector3f* value) { *value = ReceiverOf<OcclusionArea>(self).GetSize(); }
void OcclusionArea_INTERNAL_set_size(MonoObject* self, Vector3f* value) { ReceiverOf<OcclusionArea>(self).SetSize(*value); }

uint8_t OcclusionPortal_get_open(MonoObject* self) { return ReceiverOf<OcclusionPortal>(self).GetOpen(); }
// A portal bound to the renderer scene passes its effective state on.
void OcclusionPortal_set_open(MonoObject* self, uint8_t value) { ReceiverOf<OcclusionPortal>(self).SetOpen(value != 0); }

MonoObject* LensFlare_get_flare(MonoObject* self) { return WrapperOf(ReceiverOf<LensFlare>(self).GetFlare()); }
// The setters refresh the flare's registered entry.
void LensFlare_set_flare(MonoObject* self, MonoObject* value) { ReceiverOf<LensFlare>(self).SetFlare(NativeArgumentOf<Flare>(value)); }
float LensFlare_get_brightness(MonoObject* self) { return ReceiverOf<LensFlare>(self).GetBrightness(); }
void LensFlare_set_brightness(MonoObject* self, float value) { ReceiverOf<LensFlare>(self).SetBrightness(value); }
float LensFlare_get_fadeSpeed(MonoObject* self) { return ReceiverOf<LensFlare>(self).GetFadeSpeed(); }
void LensFlare_set_fadeSpeed(MonoObject* self, float value) { ReceiverOf<LensFlare>(self).SetFadeSpeed(value); }
void LensFlare_INTERNAL_get_color(MonoObject* self, ColorRGBAf* value) { *value = ReceiverOf<LensFlare>(self).GetColor(); }
void LensFlare_INTERNAL_set_color(MonoObject* self, ColorRGBAf* value) { ReceiverOf<LensFlare>(self).SetColor(*value); }

void SphericalHarmonicsL2_INTERNAL_CALL_ClearInternal(SphericalHarmonicsL2* sh) { sh->SetZero(); }
void SphericalHarmonicsL2_INTERNAL_CALL_AddAmbientLightInternal(ColorRGBAf* color, SphericalHarmonicsL2* sh) { sh->AddAmbientLight(*color); }
void SphericalHarmonicsL2_INTERNAL_CALL_AddDirectionalLightInternal(Vector3f* direction, ColorRGBAf* color, SphericalHarmonicsL2* sh)
{
    sh->AddDirectionalLight(*direction, *color);
}
}  // extern "C"
