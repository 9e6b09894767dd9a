// The internal calls of QorvaEngine.ParticleEmitter, ParticleAnimator and ParticleRenderer. The
// module registers this table itself (LegacyParticlesModule.cpp). Every call first takes its
// component from the managed object; a missing one raises the null-reference exception for a
// destroyed object.
#include "Particles/Legacy/LegacyParticlesModule.h"

#include "Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Particles/Legacy/ParticleAnimator.h"
#include "Particles/Legacy/ParticleRenderer.h"

#include "Math/Color.h"
#include "Math/Rect.h"
#include "Math/Vector3.h"
#include "Mono/CommonScriptingClasses.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "Particles/Scripting/ParticleScriptingClasses.h"

// The record Emit3 passes: position, velocity, size, energy, colour, rotation and angular velocity
// (degrees).
struct LegacyEmitArguments
{
    // Scripts pass a pointer to this record, so the order and type of the fields have to match the
    // managed side.
    Vector3f position;
    Vector3f velocity;
    float size;
    float energy;
    // Four floats here; Emit3 converts them to a ColorRGBA32 before the particle is made.
    ColorRGBAf color;
    float rotation;
    float angularVelocity;
};
// The fields add up to 3 + 3 + 1 + 1 + 4 + 1 + 1 = 14 floats of 4 bytes, which is 56. The check
// notices an added or removed field, but not two fields of the same size that trade places.
static_assert(sizeof(LegacyEmitArguments) == 56, "the managed record is 14 floats");

#include "ParticlesLegacyModuleBindings.gen.h"

#include <algorithm>
#include <cstring>

namespace
{
// The managed class of the legacy particle records: the particle module's legacy class table,
// built on first use and again after a reload.
MonoClass* LegacyParticleClass() { return GetLegacyParticleScriptingClasses().particle; }

// Resolves the native component behind a managed object. A null object, a wrapper without a native
// pointer and a native object of another type all end as a null result of the cast, so one test
// covers the three cases.
template<class T>
T& Of(MonoObject* self)
{
    T* native = dynamic_cast<T*>(self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr);
    // The raise must not return, because the line after it dereferences native.
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *native;
}
// The cast goes to the base class, so the same calls serve the ellipsoid emitter and any other
// class derived from ParticleEmitter.
ParticleEmitter& Emitter(MonoObject* self) { return Of<ParticleEmitter>(self); }
ParticleAnimator& Animator(MonoObject* self) { return Of<ParticleAnimator>(self); }
ParticleRenderer& RendererOf(MonoObject* self) { return Of<ParticleRenderer>(self); }

// Gives the address of the first element, or null for a null or empty array. Callers must
// therefore pair the pointer with a count taken from the same array and must not read through it
// when that count is 0. T has to be as large as the array's real elements, since sizeof(T) is the
// stride.
template<class T>
T* Elements(MonoArray* array)
{
    return scripting_array_length_or_zero(array) > 0 ? static_cast<T*>(scripting_array_element_address(array, 0, sizeof(T))) : nullptr;
}
}  // namespace

extern "C" {
// Booleans cross the script boundary as one byte. Getters return exactly 0 or 1, here and in the
// calls below.
uint8_t ParticleEmitter_get_emit(MonoObject* self) { return Emitter(self).IsEmitting() ? 1 : 0; }
// Any nonzero byte counts as true, so 2 switches emission on just as 1 does.
void ParticleEmitter_set_emit(MonoObject* self, uint8_t value) { Emitter(self).SetEmit(value != 0); }
float ParticleEmitter_get_minSize(MonoObject* self) { return Emitter(self).GetMinSize(); }
void ParticleEmitter_set_minSize(MonoObject* self, float value) { Emitter(self).SetMinSize(value); }
float ParticleEmitter_get_maxSize(MonoObject* self) { return Emitter(self).GetMaxSize(); }
void ParticleEmitter_set_maxSize(MonoObject* self, float value) { Emitter(self).SetMaxSize(value); }
float ParticleEmitter_get_minEnergy(MonoObject* self) { return Emitter(self).GetMinEnergy(); }
void ParticleEmitter_set_minEnergy(MonoObject* self, float value) { Emitter(self).SetMinEnergy(value); }
float ParticleEmitter_get_maxEnergy(MonoObject* self) { return Emitter(self).GetMaxEnergy(); }
void ParticleEmitter_set_maxEnergy(MonoObject* self, float value) { Emitter(self).SetMaxEnergy(value); }
float ParticleEmitter_get_minEmission(MonoObject* self) { return Emitter(self).GetMinEmission(); }
void ParticleEmitter_set_minEmission(MonoObject* self, float value) { Emitter(self).SetMinEmission(value); }
float ParticleEmitter_get_maxEmission(MonoObject* self) { return Emitter(self).GetMaxEmission(); }
void ParticleEmitter_set_maxEmission(MonoObject* self, float value) { Emitter(self).SetMaxEmission(value); }
float ParticleEmitter_get_emitterVelocityScale(MonoObject* self) { return Emitter(self).GetEmitterVelocityScale(); }
void ParticleEmitter_set_emitterVelocityScale(MonoObject* self, float value) { Emitter(self).SetEmitterVelocityScale(value); }
// Vectors travel through a pointer to storage that the caller provides, instead of as a return
// value. The getter fills that storage, and the matching setter only reads it.
void ParticleEmitter_INTERNAL_get_worldVelocity(MonoObject* self, Vector3f* value) { *value = Emitter(self).GetWorldVelocity(); }
void ParticleEmitter_INTERNAL_set_worldVelocity(MonoObject* self, Vector3f* value) { Emitter(self).SetWorldVelocity(*value); }
void ParticleEmitter_INTERNAL_get_localVelocity(MonoObject* self, Vector3f* value) { *value = Emitter(self).GetLocalVelocity(); }
void ParticleEmitter_INTERNAL_set_localVelocity(MonoObject* self, Vector3f* value) { Emitter(self).SetLocalVelocity(*value); }
void ParticleEmitter_INTERNAL_get_rndVelocity(MonoObject* self, Vector3f* value) { *value = Emitter(self).GetRndVelocity(); }
void ParticleEmitter_INTERNAL_set_rndVelocity(MonoObject* self, Vector3f* value) { Emitter(self).SetRndVelocity(*value); }
uint8_t ParticleEmitter_get_useWorldSpace(MonoObject* self) { return Emitter(self).GetUseWorldSpace() ? 1 : 0; }
void ParticleEmitter_set_useWorldSpace(MonoObject* self, uint8_t value) { Emitter(self).SetUseWorldSpace(value != 0); }
uint8_t ParticleEmitter_get_rndRotation(MonoObject* self) { return Emitter(self).GetRndRotation() ? 1 : 0; }
void ParticleEmitter_set_rndRotation(MonoObject* self, uint8_t value) { Emitter(self).SetRndRotation(value != 0); }
float ParticleEmitter_get_angularVelocity(MonoObject* self) { return Emitter(self).GetAngularVelocity(); }
void ParticleEmitter_set_angularVelocity(MonoObject* self, float value) { Emitter(self).SetAngularVelocity(value); }
float ParticleEmitter_get_rndAngularVelocity(MonoObject* self) { return Emitter(self).GetRndAngularVelocity(); }
void ParticleEmitter_set_rndAngularVelocity(MonoObject* self, float value) { Emitter(self).SetRndAngularVelocity(value); }

// Returns a new array on every call, so a script that edits the elements changes nothing in the
// emitter until it assigns the array back through set_particles. The emitter is resolved first, so
// a destroyed one raises before anything is allocated.
MonoArray* ParticleEmitter_get_particles(MonoObject* self)
{
    ParticleEmitter& emitter = Emitter(self);
    // Read once and used for both the allocation and the copy, so the two sizes agree.
    const int count = emitter.GetParticleCount();
    MonoClass* klass = LegacyParticleClass();
    // Without the managed particle class no array can be made, and the script gets null. An
    // emitter without particles is a different case and gives an array of length 0.
    if (klass == nullptr)
        return nullptr;
    // The element size must be that of ManagedParticle, the type through which the copy below
    // addresses the array.
    MonoArray* array = scripting_array_new(klass, sizeof(ManagedParticle), size_t(count));
    if (count > 0)
        emitter.ReadParticles(Elements<ManagedParticle>(array), 0, count);
    return array;
}

// Replaces the emitter's particles with the array's. The length is compared as a 64-bit value and
// capped before it is narrowed to int; a length of 2147483648 would otherwise turn negative.
void ParticleEmitter_set_particles(MonoObject* self, MonoArray* value)
{
    // A null array counts as empty: every particle goes.
    Emitter(self).WriteParticles(Elements<ManagedParticle>(value), int(std::min<int64_t>(scripting_array_length_or_zero(value), INT32_MAX)));
}

int32_t ParticleEmitter_get_particleCount(MonoObject* self) { return Emitter(self).GetParticleCount(); }
void ParticleEmitter_INTERNAL_CALL_ClearParticles(MonoObject* self) { Emitter(self).ClearParticles(); }

// The emitter is resolved before the count is tested, so a destroyed one raises even when the
// count is 0.
void ParticleEmitter_Emit2(MonoObject* self, int32_t count)
{
    ParticleEmitter& emitter = Emitter(self);
    // A negative count emits nothing (the emission takes an unsigned count).
    if (count <= 0)
        return;
    // Has to come before Emit, because particle setup starts from the emitter's previous position
    // and spreads new particles along its movement.
    emitter.ResetEmitterPosition();
    // Only counts from 1 up arrive here, so the cast keeps the value; -1 would have become
    // 4294967295.
    emitter.Emit(unsigned(count), 0.0f);
}

// Adds one particle with exactly the values in the record. Position comes from the caller, so the
// emitter's own position is not reset as it is in Emit2.
void ParticleEmitter_Emit3(MonoObject* self, LegacyEmitArguments* args)
{
    ParticleEmitter& emitter = Emitter(self);
    ColorRGBA32 color;
    color.FromColorRGBAf(args->color);
    emitter.EmitOne(args->position, args->velocity, args->size, args->energy, color, args->rotation, args->angularVelocity);
}

// Advances the emitter during the call by the step the script gives. The value is passed on
// unchanged, zero and negative steps included.
void ParticleEmitter_Simulate(MonoObject* self, float deltaTime) { Emitter(self).UpdateParticleSystem(deltaTime); }
uint8_t ParticleEmitter_get_enabled(MonoObject* self) { return Emitter(self).GetEnabled() ? 1 : 0; }
void ParticleEmitter_set_enabled(MonoObject* self, uint8_t value) { Emitter(self).SetEnabled(value != 0); }

// The animator calls follow the emitter's conventions: bytes for booleans, pointers for vectors,
// and a raise when the component is gone.
uint8_t ParticleAnimator_get_doesAnimateColor(MonoObject* self) { return Animator(self).GetDoesAnimateColor() ? 1 : 0; }
void ParticleAnimator_set_doesAnimateColor(MonoObject* self, uint8_t value) { Animator(self).SetDoesAnimateColor(value != 0); }
void ParticleAnimator_INTERNAL_get_worldRotationAxis(MonoObject* self, Vector3f* value) { *value = Animator(self).GetWorldRotationAxis(); }
void ParticleAnimator_INTERNAL_set_worldRotationAxis(MonoObject* self, Vector3f* value) { Animator(self).SetWorldRotationAxis(*value); }
void ParticleAnimator_INTERNAL_get_localRotationAxis(MonoObject* self, Vector3f* value) { *value = Animator(self).GetLocalRotationAxis(); }
void ParticleAnimator_INTERNAL_set_localRotationAxis(MonoObject* self, Vector3f* value) { Animator(self).SetLocalRotationAxis(*value); }
void ParticleAnimator_INTERNAL_get_rndForce(MonoObject* self, Vector3f* value) { *value = Animator(self).GetRndForce(); }
void ParticleAnimator_INTERNAL_set_rndForce(MonoObject* self, Vector3f* value) { Animator(self).SetRndForce(*value); }
void ParticleAnimator_INTERNAL_get_force(MonoObject* self, Vector3f* value) { *value = Animator(self).GetForce(); }
void ParticleAnimator_INTERNAL_set_force(MonoObject* self, Vector3f* value) { Animator(self).SetForce(*value); }
float ParticleAnimator_get_sizeGrow(MonoObject* self) { return Animator(self).GetSizeGrow(); }
void ParticleAnimator_set_sizeGrow(MonoObject* self, float value) { Animator(self).SetSizeGrow(value); }
float ParticleAnimator_get_damping(MonoObject* self) { return Animator(self).GetDamping(); }
void ParticleAnimator_set_damping(MonoObject* self, float value) { Animator(self).SetDamping(value); }
uint8_t ParticleAnimator_get_autodestruct(MonoObject* self) { return Animator(self).GetAutodestruct() ? 1 : 0; }
void ParticleAnimator_set_autodestruct(MonoObject* self, uint8_t value) { Animator(self).SetAutodestruct(value != 0); }

// The array has a fixed length of kColorKeys. GetColorAnimation receives a bare pointer and no
// length, so the allocation must provide room for every key it writes.
MonoArray* ParticleAnimator_get_colorAnimation(MonoObject* self)
{
    ParticleAnimator& animator = Animator(self);
    MonoArray* array = scripting_array_new(GetCommonScriptingClasses().color, sizeof(ColorRGBAf), ParticleAnimator::kColorKeys);
    animator.GetColorAnimation(Elements<ColorRGBAf>(array));
    return array;
}

// Checks run in the order component, null, length, and the animator is changed only after all
// three pass. Unlike set_particles, a null array raises here instead of counting as empty.
void ParticleAnimator_set_colorAnimation(MonoObject* self, MonoArray* value)
{
    ParticleAnimator& animator = Animator(self);
    Scripting::RaiseIfNull(value);
    // SetColorAnimation gets no count, so this test is what keeps it from reading past the array:
    // 4 or 6 colours raise. The message spells out 5 and has to be changed together with
    // kColorKeys.
    if (scripting_array_length_or_zero(value) != ParticleAnimator::kColorKeys)
        Scripting::RaiseEngineException(" Array needs to contain exactly 5 Colors for colorAnimation.");
    animator.SetColorAnimation(Elements<ColorRGBAf>(value));
}

// The mode crosses as a plain integer and is not checked in this layer; SetRenderMode receives
// whatever number the script passed.
int32_t ParticleRenderer_get_particleRenderMode(MonoObject* self) { return RendererOf(self).GetRenderMode(); }
void ParticleRenderer_set_particleRenderMode(MonoObject* self, int32_t value) { RendererOf(self).SetRenderMode(value); }
float ParticleRenderer_get_lengthScale(MonoObject* self) { return RendererOf(self).GetLengthScale(); }
void ParticleRenderer_set_lengthScale(MonoObject* self, float value) { RendererOf(self).SetLengthScale(value); }
float ParticleRenderer_get_velocityScale(MonoObject* self) { return RendererOf(self).GetVelocityScale(); }
void ParticleRenderer_set_velocityScale(MonoObject* self, float value) { RendererOf(self).SetVelocityScale(value); }
float ParticleRenderer_get_cameraVelocityScale(MonoObject* self) { return RendererOf(self).GetCameraVelocityScale(); }
void ParticleRenderer_set_cameraVelocityScale(MonoObject* self, float value) { RendererOf(self).SetCameraVelocityScale(value); }
float ParticleRenderer_get_maxParticleSize(MonoObject* self) { return RendererOf(self).GetMaxParticleSize(); }
void ParticleRenderer_set_maxParticleSize(MonoObject* self, float value) { RendererOf(self).SetMaxParticleSize(value); }
int32_t ParticleRenderer_get_uvAnimationXTile(MonoObject* self) { return RendererOf(self).GetUVAnimationXTile(); }
void ParticleRenderer_set_uvAnimationXTile(MonoObject* self, int32_t value) { RendererOf(self).SetUVAnimationXTile(value); }
int32_t ParticleRenderer_get_uvAnimationYTile(MonoObject* self) { return RendererOf(self).GetUVAnimationYTile(); }
void ParticleRenderer_set_uvAnimationYTile(MonoObject* self, int32_t value) { RendererOf(self).SetUVAnimationYTile(value); }
float ParticleRenderer_get_uvAnimationCycles(MonoObject* self) { return RendererOf(self).GetUVAnimationCycles(); }
void ParticleRenderer_set_uvAnimationCycles(MonoObject* self, float value) { RendererOf(self).SetUVAnimationCycles(value); }

// Copies the renderer's tile table into a new array, so later edits by the script do not reach the
// renderer until set_uvTiles is called.
MonoArray* ParticleRenderer_get_uvTiles(MonoObject* self)
{
    ParticleRenderer& renderer = RendererOf(self);
    const int count = renderer.GetUVTileCount();
    MonoArray* array = scripting_array_new(GetCommonScriptingClasses().rect, sizeof(Rectf), size_t(count));
    // The bytes are copied directly, so Rectf must have the same layout as the managed rectangle.
    // For an empty table Elements would return null, so the copy is skipped and the script gets an
    // array of length 0.
    if (count > 0)
        std::memcpy(Elements<Rectf>(array), renderer.GetUVTiles(), sizeof(Rectf) * size_t(count));
    return array;
}

// Null raises, while an empty array is accepted and arrives at SetUVTiles as a null pointer with
// count 0. The length is capped to the int range as in set_particles.
void ParticleRenderer_set_uvTiles(MonoObject* self, MonoArray* value)
{
    ParticleRenderer& renderer = RendererOf(self);
    Scripting::RaiseIfNull(value);
    renderer.SetUVTiles(Elements<Rectf>(value), int(std::min<int64_t>(scripting_array_length_or_zero(value), INT32_MAX)));
}
}  // extern "C"

// Registration goes by the two tables alone, so a function added above can be called from scripts
// only once both of them list it.
void RegisterLegacyParticleBindings()
{
    RegisterBindingGroup(kParticlesLegacyBindingNames, kParticlesLegacyBindingFunctions);
}
