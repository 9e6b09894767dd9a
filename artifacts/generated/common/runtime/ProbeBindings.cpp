// Internal calls of QorvaEngine.ReflectionProbe, QorvaEngine.LightProbeGroup and
// QorvaEngine.LightProbeProxyVolume: the probes' settings, real-time probe renders requested from
// scripts, and the proxy volumes' settings (a changed value makes the volume sample again).

#include "RenderingBindingSupport.h"

#include "Foundation/Log/Log.h"
#include "Mono/EngineScriptingClasses.h"
#include "Rendering/Lighting/LightProbeProxyVolume.h"
#include "Rendering/CubemapFilters.h"
#include "Rendering/Lighting/ReflectionProbes.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Textures/RenderTexture.h"
#include "Textures/Texture.h"

namespace
{
// Callers use the returned reference without any check, so whatever happens for an unusable
// receiver has to happen inside ReceiverOf.
ReflectionProbe& ProbeSelf(MonoObject* self) { return ReceiverOf<ReflectionProbe>(self); }
LightProbeProxyVolume& ProxyVolumeSelf(MonoObject* self) { return ReceiverOf<LightProbeProxyVolume>(self); }

// The probe hands out its textures as instance IDs, not pointers, so the object is looked up
// afresh on each read. A lookup that finds nothing passes null on to WrapperOf.
MonoObject* ProbeTextureWrapper(int instanceID) { return WrapperOf(PPtr<Texture>::FromInstanceID(instanceID).Dereference()); }
// The opposite direction of ProbeTextureWrapper: a managed argument becomes an instance ID, with 0
// standing for no object. Assigning null from a script therefore reaches the probe as ID 0.
int ProbeArgumentID(MonoObject* wrapper)
{
    const Object* object = NativeObjectOf(wrapper);
    return object != nullptr ? object->GetInstanceID() : 0;
}

// The smallest and largest cube maps a probe bakes into.
const int kMinBakedCubemapResolution = 16;
// Both limits are only reported to scripts by the two getters further down; the resolution setter
// passes its value on without applying them here.
const int kMaxBakedCubemapResolution = 2048;
}  // namespace

extern "C" {
int32_t ReflectionProbe_get_type(MonoObject* self) { return ProbeSelf(self).GetType(); }
void ReflectionProbe_set_type(MonoObject* self, int32_t value) { ProbeSelf(self).SetType(value); }
uint8_t ReflectionProbe_get_hdr(MonoObject* self) { return ProbeSelf(self).GetHDR(); }
// Booleans cross as bytes, and any non-zero byte counts as true: both 1 and 255 switch HDR on.
void ReflectionProbe_set_hdr(MonoObject* self, uint8_t value) { ProbeSelf(self).SetHDR(value != 0); }
// What scripts call size and center are the probe's box size and box offset. Structs cross by
// pointer: the getter fills the caller's storage and the setter reads from it, neither testing the
// pointer.
void ReflectionProbe_INTERNAL_get_size(MonoObject* self, Vector3f* value) { *value = ProbeSelf(self).GetBoxSize(); }
void ReflectionProbe_INTERNAL_set_size(MonoObject* self, Vector3f* value) { ProbeSelf(self).SetBoxSize(*value); }
void ReflectionProbe_INTERNAL_get_center(MonoObject* self, Vector3f* value) { *value = ProbeSelf(self).GetBoxOffset(); }
void ReflectionProbe_INTERNAL_set_center(MonoObject* self, Vector3f* value) { ProbeSelf(self).SetBoxOffset(*value); }
// The clip planes go through the probe's own setters, which keep the far plane beyond the near one.
float ReflectionProbe_get_nearClipPlane(MonoObject* self) { return ProbeSelf(self).GetNearClip(); }
void ReflectionProbe_set_nearClipPlane(MonoObject* self, float value) { ProbeSelf(self).SetNearClip(value); }
float ReflectionProbe_get_farClipPlane(MonoObject* self) { return ProbeSelf(self).GetFarClip(); }
void ReflectionProbe_set_farClipPlane(MonoObject* self, float value) { ProbeSelf(self).SetFarClip(value); }
float ReflectionProbe_get_shadowDistance(MonoObject* self) { return ProbeSelf(self).GetShadowDistance(); }
void ReflectionProbe_set_shadowDistance(MonoObject* self, float value) { ProbeSelf(self).SetShadowDistance(value); }
int32_t ReflectionProbe_get_resolution(MonoObject* self) { return ProbeSelf(self).GetResolution(); }
void ReflectionProbe_set_resolution(MonoObject* self, int32_t value) { ProbeSelf(self).SetResolution(value); }
// The mask is unsigned in the probe and signed for scripts; the casts keep the bits. A mask with
// all 32 bits set reads as -1, and writing -1 sets all 32 again.
int32_t ReflectionProbe_get_cullingMask(MonoObject* self) { return static_cast<int32_t>(ProbeSelf(self).GetCullingMask()); }
void ReflectionProbe_set_cullingMask(MonoObject* self, int32_t value) { ProbeSelf(self).SetCullingMask(static_cast<uint32_t>(value)); }
int32_t ReflectionProbe_get_clearFlags(MonoObject* self) { return static_cast<int32_t>(ProbeSelf(self).GetClearFlags()); }
// Only the type changes here. The number is not compared with the known clear flags, so a script's
// unusual value reaches the probe as it is.
void ReflectionProbe_set_clearFlags(MonoObject* self, int32_t value) { ProbeSelf(self).SetClearFlags(static_cast<uint32_t>(value)); }
void ReflectionProbe_INTERNAL_get_backgroundColor(MonoObject* self, ColorRGBAf* value) { *value = ProbeSelf(self).GetBackgroundColor(); }
void ReflectionProbe_INTERNAL_set_backgroundColor(MonoObject* self, ColorRGBAf* value) { ProbeSelf(self).SetBackgroundColor(*value); }
float ReflectionProbe_get_intensity(MonoObject* self) { return ProbeSelf(self).GetIntensity(); }
void ReflectionProbe_set_intensity(MonoObject* self, float value) { ProbeSelf(self).SetIntensity(value); }
float ReflectionProbe_get_blendDistance(MonoObject* self) { return ProbeSelf(self).GetBlendDistance(); }
void ReflectionProbe_set_blendDistance(MonoObject* self, float value)
{
    ReflectionProbe& probe = ProbeSelf(self);
    // The one probe setter here that compares first: writing the value already held does not call
    // SetBlendDistance, so a script may assign it every frame without setting off whatever that
    // call does. NaN compares unequal even to itself, so it always gets through.
    if (probe.GetBlendDistance() != value)
        probe.SetBlendDistance(value);
}
uint8_t ReflectionProbe_get_boxProjection(MonoObject* self) { return ProbeSelf(self).GetBoxProjection(); }
void ReflectionProbe_set_boxProjection(MonoObject* self, uint8_t value) { ProbeSelf(self).SetBoxProjection(value != 0); }

// The influence box in world space: the transform's position moved by the box offset.
void ReflectionProbe_INTERNAL_get_bounds(MonoObject* self, AABB* value) { *value = ProbeSelf(self).GetGlobalAABB(); }

// Mode, refresh mode and the baked textures: a change marks the probe for another render.
int32_t ReflectionProbe_get_mode(MonoObject* self) { return ProbeSelf(self).GetMode(); }
// Mode, refresh mode and time slicing cross as plain integers, with no range check at this level.
void ReflectionProbe_set_mode(MonoObject* self, int32_t value) { ProbeSelf(self).SetMode(value); }
int32_t ReflectionProbe_get_importance(MonoObject* self) { return ProbeSelf(self).GetImportance(); }
void ReflectionProbe_set_importance(MonoObject* self, int32_t value) { ProbeSelf(self).SetImportance(value); }
int32_t ReflectionProbe_get_refreshMode(MonoObject* self) { return ProbeSelf(self).GetRefreshMode(); }
void ReflectionProbe_set_refreshMode(MonoObject* self, int32_t value) { ProbeSelf(self).SetRefreshMode(value); }
int32_t ReflectionProbe_get_timeSlicingMode(MonoObject* self) { return ProbeSelf(self).GetTimeSlicingMode(); }
void ReflectionProbe_set_timeSlicingMode(MonoObject* self, int32_t value) { ProbeSelf(self).SetTimeSlicingMode(value); }
MonoObject* ReflectionProbe_get_bakedTexture(MonoObject* self) { return ProbeTextureWrapper(ProbeSelf(self).GetBakedTexture()); }
void ReflectionProbe_set_bakedTexture(MonoObject* self, MonoObject* value)
{
    // The receiver is resolved in a statement of its own, so a bad receiver is dealt with before
    // the texture argument is looked at. Folded into one expression, that order would depend on
    // the language version's evaluation rules.
    ReflectionProbe& probe = ProbeSelf(self);
    probe.SetBakedTexture(ProbeArgumentID(value));
}
MonoObject* ReflectionProbe_get_customBakedTexture(MonoObject* self) { return ProbeTextureWrapper(ProbeSelf(self).GetCustomBakedTexture()); }
void ReflectionProbe_set_customBakedTexture(MonoObject* self, MonoObject* value)
{
    // Receiver first, then the argument, as for the baked texture.
    ReflectionProbe& probe = ProbeSelf(self);
    probe.SetCustomBakedTexture(ProbeArgumentID(value));
}

// The texture renderers sample: baked, real-time (black until rendered) or custom by mode.
MonoObject* ReflectionProbe_get_texture(MonoObject* self) { return ProbeTextureWrapper(ProbeSelf(self).GetTexture()); }

// Queues a render with the probe's time slicing into the target (or the probe's own texture);
// the render id is the frame it was asked in.
int32_t ReflectionProbe_RenderProbe(MonoObject* self, MonoObject* targetTexture)
{
    // The reference is needed twice, for the slicing mode and for the request. The mode is read at
    // the time of the call, so a script has to set it before asking for the render. A null target
    // becomes ID 0, which selects the probe's own texture.
    ReflectionProbe& probe = ProbeSelf(self);
    return probe.RenderProbe(probe.GetTimeSlicingMode(), ProbeArgumentID(targetTexture));
}
// Takes the id that RenderProbe returned. Since that id is a frame number, two requests made in
// the same frame share it.
uint8_t ReflectionProbe_IsFinishedRendering(MonoObject* self, int32_t renderId) { return ProbeSelf(self).IsFinishedRendering(renderId); }

// Blends two cube maps into every face and mip of a cube render texture through the built-in
// "Hidden/CubeBlend" shader; false without the shader or without a target.
uint8_t ReflectionProbe_BlendCubemap(MonoObject* src, MonoObject* dst, float blend, MonoObject* target)
{
    // A static call, so no receiver is resolved. Each argument goes from wrapper to instance ID to
    // native object, and dynamic_cast yields null for an object of another type as well as for
    // none. A plain texture given as the target, for example, ends as a null destination.
    Texture* a = dynamic_cast<Texture*>(Object::IDToPointer(ProbeArgumentID(src)));
    Texture* b = dynamic_cast<Texture*>(Object::IDToPointer(ProbeArgumentID(dst)));
    RenderTexture* destination = dynamic_cast<RenderTexture*>(Object::IDToPointer(ProbeArgumentID(target)));
    // The sources and the target are passed on even when null; the decision to refuse is left to
    // CubemapBlend, whose answer becomes 1 or 0.
    return CubemapBlend(a, b, blend, destination) ? 1 : 0;
}
int32_t ReflectionProbe_get_minBakedCubemapResolution() { return kMinBakedCubemapResolution; }
int32_t ReflectionProbe_get_maxBakedCubemapResolution() { return kMaxBakedCubemapResolution; }

// A new empty array on every call, whatever probes the group holds.
MonoArray* LightProbeGroup_get_probePositions(MonoObject*)
{
    // Length 0 still needs the element class and size, because the script receives a real Vector3
    // array that it can loop over without a null test. The receiver is unnamed and never resolved,
    // so its state cannot affect the result.
    return scripting_array_new(GetCommonScriptingClasses().vector3, sizeof(Vector3f), 0);
}

// --- LightProbeProxyVolume ---
// The world bounds the volume computed last: centre, then extent.
void LightProbeProxyVolume_INTERNAL_get_boundsGlobal(MonoObject* self, AABB* value) { *value = ProxyVolumeSelf(self).GetWorldBounds(); }
void LightProbeProxyVolume_INTERNAL_get_sizeCustom(MonoObject* self, Vector3f* value) { *value = ProxyVolumeSelf(self).GetSizeCustom(); }
void LightProbeProxyVolume_INTERNAL_set_sizeCustom(MonoObject* self, Vector3f* value) { ProxyVolumeSelf(self).SetSizeCustom(*value); }
void LightProbeProxyVolume_INTERNAL_get_originCustom(MonoObject* self, Vector3f* value) { *value = ProxyVolumeSelf(self).GetOriginCustom(); }
void LightProbeProxyVolume_INTERNAL_set_originCustom(MonoObject* self, Vector3f* value) { ProxyVolumeSelf(self).SetOriginCustom(*value); }
int32_t LightProbeProxyVolume_get_boundingBoxMode(MonoObject* self) { return ProxyVolumeSelf(self).GetBoundingBoxMode(); }
// The volume's four modes also cross as plain integers and are not range-checked here.
void LightProbeProxyVolume_set_boundingBoxMode(MonoObject* self, int32_t value) { ProxyVolumeSelf(self).SetBoundingBoxMode(value); }
int32_t LightProbeProxyVolume_get_resolutionMode(MonoObject* self) { return ProxyVolumeSelf(self).GetResolutionMode(); }
void LightProbeProxyVolume_set_resolutionMode(MonoObject* self, int32_t value) { ProxyVolumeSelf(self).SetResolutionMode(value); }
int32_t LightProbeProxyVolume_get_probePositionMode(MonoObject* self) { return ProxyVolumeSelf(self).GetProbePositionMode(); }
void LightProbeProxyVolume_set_probePositionMode(MonoObject* self, int32_t value) { ProxyVolumeSelf(self).SetProbePositionMode(value); }
int32_t LightProbeProxyVolume_get_refreshMode(MonoObject* self) { return ProxyVolumeSelf(self).GetRefreshMode(); }
void LightProbeProxyVolume_set_refreshMode(MonoObject* self, int32_t value) { ProxyVolumeSelf(self).SetRefreshMode(value); }
float LightProbeProxyVolume_get_probeDensity(MonoObject* self) { return ProxyVolumeSelf(self).GetProbeDensity(); }
void LightProbeProxyVolume_set_probeDensity(MonoObject* self, float value) { ProxyVolumeSelf(self).SetProbeDensity(value); }

// The volume counts cells in unsigned integers, while scripts see signed ones.
int32_t LightProbeProxyVolume_get_gridResolutionX(MonoObject* self) { return static_cast<int32_t>(ProxyVolumeSelf(self).GetResolutionX()); }
int32_t LightProbeProxyVolume_get_gridResolutionY(MonoObject* self) { return static_cast<int32_t>(ProxyVolumeSelf(self).GetResolutionY()); }
int32_t LightProbeProxyVolume_get_gridResolutionZ(MonoObject* self) { return static_cast<int32_t>(ProxyVolumeSelf(self).GetResolutionZ()); }
void LightProbeProxyVolume_set_gridResolutionX(MonoObject* self, int32_t value)
{
    // The volume takes its three grid resolutions in a single call, so setting one axis reads the
    // other two back and passes them along. With a grid of 4, 8, 16, setting X to 32 hands over
    // 32, 8, 16.
    LightProbeProxyVolume& volume = ProxyVolumeSelf(self);
    volume.SetCustomResolution(static_cast<uint32_t>(value), volume.GetResolutionY(), volume.GetResolutionZ());
}
void LightProbeProxyVolume_set_gridResolutionY(MonoObject* self, int32_t value)
{
    LightProbeProxyVolume& volume = ProxyVolumeSelf(self);
    // Y is replaced between the current X and Z; the argument order is X, Y, Z, and swapping two
    // would compile silently since all share one type.
    volume.SetCustomResolution(volume.GetResolutionX(), static_cast<uint32_t>(value), volume.GetResolutionZ());
}
void LightProbeProxyVolume_set_gridResolutionZ(MonoObject* self, int32_t value)
{
    LightProbeProxyVolume& volume = ProxyVolumeSelf(self);
    // Changing all three axes from a script takes three calls, each handing over a full grid:
    // going from 4, 4, 4 to 8, 8, 8 in the order X, Y, Z passes through 8, 4, 4 and 8, 8, 4.
    volume.SetCustomResolution(volume.GetResolutionX(), volume.GetResolutionY(), static_cast<uint32_t>(value));
}

// The volume samples the probes again on its next update.
void LightProbeProxyVolume_Update(MonoObject* self) { ProxyVolumeSelf(self).MarkDirty(); }
// Asks the class and not a volume, so scripts can call it before any volume exists.
uint8_t LightProbeProxyVolume_get_isFeatureSupported() { return LightProbeProxyVolume::IsFeatureSupported(); }
}
