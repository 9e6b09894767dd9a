// The internal calls of QorvaEngine.ParticleSystem: the main, initial and emission settings, the
// particle copies and playback; the collision events scripts read (ParticleCollisionEvent and
// ParticleSystemExtensionsImpl). Every call finds its native system (a destroyed one raises a null
// reference exception) and completes the running particle jobs before it reads or writes.
#include "Particles/Scripting/ParticleSystemBindings.h"

#include "Particles/ParticleSystem.h"
#include "Particles/ParticleSystemManager.h"
#include "Particles/Scripting/ParticleScriptingTypes.h"

#include "Math/Color.h"
#include "Math/Vector3.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Objects/Modules/InternalCallRegistration.h"

// The generated prototypes name these records.
#include "ParticleSystemModuleBindings.gen.h"

#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/GameObjects/GameObject.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace
{
// The property and playback calls turn the managed object into its ParticleSystem through
// SystemOf, then read or write a field of the main parameters, the initial or emission module or
// the playback state. Float setters backed by a curve go through SetScalar, and some setters mark
// the playback state first. The calls that take particle or event arrays bound their counts by the
// array's length before they touch its elements. The collision calls copy native event records
// into the shorter managed form and turn instance ids back into wrappers. Registration hands the
// name and function tables over at the end.
ParticleSystem& SystemOf(MonoObject* self)
{
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    // The raise must not return: nothing leaves the function after it, and the code further down
    // would use the null pointer.
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    SyncParticleJobs(true);
    // The wait may have run script callbacks that destroyed the system.
    native = Scripting::GetCachedPtrFromScriptingWrapper(self);
    // The pointer taken before the wait is dropped and fetched again, because a callback may have
    // cleared it in the meantime. Reusing the first one could hand out a dead object.
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    // The cast checks no class, so self has to be the wrapper of a ParticleSystem.
    return *static_cast<ParticleSystem*>(native);
}

// The reference points into the native system, so use it at once. Keeping it across another
// SystemOf call is wrong, since that call waits for jobs again and the wait may destroy the
// system.
ParticleSystemParameters& Main(MonoObject* self) { return SystemOf(self).GetParameters(); }
InitialModule& Initial(MonoObject* self) { return SystemOf(self).GetInitialModule(); }

void SetScalar(MinMaxCurve& curve, float value)
{
    // The scalar is stored before Rebuild runs, so that what the curve derives from it comes from
    // the new value.
    curve.scalar = value;
    curve.Rebuild();
}

// Resolves the system by itself, so a setter that calls this first raises for a destroyed system
// before any setting has changed. The setters for emission, start speed, start lifetime and
// gravity use it; those for start size, colour and rotation do not.
void MarkProcedural(MonoObject* self) { SystemOf(self).GetState().proceduralInvalid = true; }
}  // namespace

extern "C" {
// Returns the stored scalar without evaluating the curve at any time. The other curve-backed float
// getters here do the same.
float ParticleSystem_get_startDelay(MonoObject* self) { return Main(self).startDelay.scalar; }
void ParticleSystem_set_startDelay(MonoObject* self, float value) { SetScalar(Main(self).startDelay, value); }
uint8_t ParticleSystem_get_isPlaying(MonoObject* self) { return SystemOf(self).GetState().playing ? 1 : 0; }
uint8_t ParticleSystem_get_isStopped(MonoObject* self)
{
    const ParticleSystemState& s = SystemOf(self).GetState();
    // Stopped and paused both mean not playing and differ in needRestart alone, so exactly one of
    // isPlaying, isStopped and isPaused is 1. With playing false and needRestart true, isStopped
    // gives 1 and isPaused gives 0.
    return !s.playing && s.needRestart ? 1 : 0;
}
uint8_t ParticleSystem_get_isPaused(MonoObject* self)
{
    const ParticleSystemState& s = SystemOf(self).GetState();
    return !s.playing && !s.needRestart ? 1 : 0;
}
uint8_t ParticleSystem_get_loop(MonoObject* self) { return Main(self).looping ? 1 : 0; }
// Managed booleans cross as bytes. Any nonzero byte counts as true, so a 2 is stored as true and
// reads back as 1.
void ParticleSystem_set_loop(MonoObject* self, uint8_t value) { Main(self).looping = value != 0; }
uint8_t ParticleSystem_get_playOnAwake(MonoObject* self) { return Main(self).playOnAwake ? 1 : 0; }
// Unlike the loop flag, this one is set through a method of the system, not by writing the
// parameter directly.
void ParticleSystem_set_playOnAwake(MonoObject* self, uint8_t value) { SystemOf(self).SetPlayOnAwake(value != 0); }
float ParticleSystem_get_time(MonoObject* self) { return SystemOf(self).GetState().cycleTime; }
void ParticleSystem_set_time(MonoObject* self, float value) { SystemOf(self).GetState().cycleTime = value; }
float ParticleSystem_get_duration(MonoObject* self) { return Main(self).lengthInSec; }
float ParticleSystem_get_playbackSpeed(MonoObject* self) { return Main(self).speed; }
void ParticleSystem_set_playbackSpeed(MonoObject* self, float value) { Main(self).speed = value; }
int32_t ParticleSystem_get_particleCount(MonoObject* self) { return SystemOf(self).GetParticleCount(); }
uint8_t ParticleSystem_get_enableEmission(MonoObject* self) { return SystemOf(self).GetEmissionModule().enabled ? 1 : 0; }
void ParticleSystem_set_enableEmission(MonoObject* self, uint8_t value)
{
    // MarkProcedural and the next statement each look the system up. No reference is carried over
    // the second wait, so a system destroyed there raises and is not written to.
    MarkProcedural(self);
    SystemOf(self).GetEmissionModule().enabled = value != 0;
}
float ParticleSystem_get_emissionRate(MonoObject* self) { return SystemOf(self).GetEmissionModule().rate.scalar; }
void ParticleSystem_set_emissionRate(MonoObject* self, float value)
{
    MarkProcedural(self);
    SetScalar(SystemOf(self).GetEmissionModule().rate, value);
}
float ParticleSystem_get_startSpeed(MonoObject* self) { return Initial(self).startSpeed.scalar; }
void ParticleSystem_set_startSpeed(MonoObject* self, float value)
{
    MarkProcedural(self);
    SetScalar(Initial(self).startSpeed, value);
}
float ParticleSystem_get_startSize(MonoObject* self) { return Initial(self).startSize.scalar; }
void ParticleSystem_set_startSize(MonoObject* self, float value) { SetScalar(Initial(self).startSize, value); }
void ParticleSystem_INTERNAL_get_startColor(MonoObject* self, ColorRGBAf* value)
{
    // The colour is kept with 8 bits a channel, so what a script reads is a multiple of 1/255: a
    // stored 128 comes back as about 0.502, and a 0.5 that was set does not come back exactly.
    const ColorRGBA32 c = Initial(self).startColor.maxColor;
    *value = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}
// Writes the maximum colour, the same one the getter reads, and leaves the gradient's other fields
// alone.
void ParticleSystem_INTERNAL_set_startColor(MonoObject* self, ColorRGBAf* value) { Initial(self).startColor.maxColor.FromColorRGBAf(*value); }
float ParticleSystem_get_startRotation(MonoObject* self) { return Initial(self).startRotation.scalar; }
void ParticleSystem_set_startRotation(MonoObject* self, float value) { SetScalar(Initial(self).startRotation, value); }
void ParticleSystem_INTERNAL_get_startRotation3D(MonoObject* self, Vector3f* value)
{
    // The z angle lives in startRotation, the curve behind the single-angle property. Setting
    // startRotation therefore changes z here, while x and y have curves of their own.
    const InitialModule& m = Initial(self);
    *value = Vector3f(m.startRotationX.scalar, m.startRotationY.scalar, m.startRotation.scalar);
}
void ParticleSystem_INTERNAL_set_startRotation3D(MonoObject* self, Vector3f* value)
{
    InitialModule& m = Initial(self);
    SetScalar(m.startRotationX, value->x);
    SetScalar(m.startRotationY, value->y);
    SetScalar(m.startRotation, value->z);
}
float ParticleSystem_get_startLifetime(MonoObject* self) { return Initial(self).startLifetime.scalar; }
void ParticleSystem_set_startLifetime(MonoObject* self, float value)
{
    MarkProcedural(self);
    SetScalar(Initial(self).startLifetime, value);
}
float ParticleSystem_get_gravityModifier(MonoObject* self) { return Initial(self).gravityModifier; }
void ParticleSystem_set_gravityModifier(MonoObject* self, float value)
{
    MarkProcedural(self);
    Initial(self).gravityModifier = value;
}
int32_t ParticleSystem_get_maxParticles(MonoObject* self) { return Initial(self).maxNumParticles; }
void ParticleSystem_set_maxParticles(MonoObject* self, int32_t value) { Initial(self).maxNumParticles = value; }
int32_t ParticleSystem_get_simulationSpace(MonoObject* self) { return Main(self).moveWithTransform ? 0 : 1; }
// Zero means the particles move with the transform. Any other value is stored as false, so a 2
// reads back as 1.
void ParticleSystem_set_simulationSpace(MonoObject* self, int32_t value) { Main(self).moveWithTransform = value == 0; }
int32_t ParticleSystem_get_scalingMode(MonoObject* self) { return Main(self).scalingMode; }
void ParticleSystem_set_scalingMode(MonoObject* self, int32_t value) { Main(self).scalingMode = value; }
uint32_t ParticleSystem_get_randomSeed(MonoObject* self) { return uint32_t(Main(self).randomSeed); }
void ParticleSystem_set_randomSeed(MonoObject* self, uint32_t value)
{
    ParticleSystemParameters& p = Main(self);
    // An explicit seed switches automatic seeding off. A script that wants it back has to set
    // useAutoRandomSeed after the seed, not before.
    p.autoRandomSeed = false;
    // The seed is stored signed and exposed unsigned with the same bits: 4294967295 is kept as -1
    // and read back as 4294967295.
    p.randomSeed = int32_t(value);
}
uint8_t ParticleSystem_get_useAutoRandomSeed(MonoObject* self) { return Main(self).autoRandomSeed ? 1 : 0; }
void ParticleSystem_set_useAutoRandomSeed(MonoObject* self, uint8_t value) { Main(self).autoRandomSeed = value != 0; }

void ParticleSystem_SetParticles(MonoObject* self, MonoArray* particles, int32_t size)
{
    ParticleSystem& system = SystemOf(self);
    const int64_t n = scripting_array_length_or_zero(particles);
    // A negative size or one past the end means the whole array: for 10 elements, -1 and 50 both
    // become 10, while 4 stays 4. The comparison is made in 64 bits, before the length is
    // narrowed.
    if (size < 0 || size > n)
        size = int32_t(n);
    // The elements are read in place as native Particle records, so the managed struct must have
    // the same size and layout. An empty range has no element 0 to take the address of, so it
    // passes null with size 0.
    const Particle* records = size > 0 ? static_cast<const Particle*>(scripting_array_element_address(particles, 0, sizeof(Particle))) : nullptr;
    system.SetParticles(records, size);
}

int32_t ParticleSystem_GetParticles(MonoObject* self, MonoArray* particles)
{
    ParticleSystem& system = SystemOf(self);
    const int64_t n = scripting_array_length_or_zero(particles);
    // The smaller of the array length and the live count wins: 30 live particles fill 30 of 100
    // slots, or 20 of 20.
    const int32_t count = int32_t(std::min<int64_t>(n, system.GetParticleCount()));
    Particle* records = count > 0 ? static_cast<Particle*>(scripting_array_element_address(particles, 0, sizeof(Particle))) : nullptr;
    ParticleBuffer& buffer = system.GetParticleBuffer();
    // The buffer gets its axis-of-rotation data and two emit accumulators before the copy. This
    // happens even when count is 0, so reading particles can change the buffer's layout.
    if (!buffer.UsesAxisOfRotation())
        buffer.SetUsesAxisOfRotation();
    buffer.SetNumEmitAccumulators(2);
    return count > 0 ? system.GetParticles(records, count) : 0;
}

uint8_t ParticleSystem_Internal_Simulate(MonoObject* self, float t, uint8_t restart, uint8_t fixedTimeStep)
{
    SystemOf(self).Simulate(t, restart != 0, fixedTimeStep != 0);
    // The result is a constant 0 and says nothing about success. Play, Stop, Pause and Clear
    // return the same.
    return 0;
}
uint8_t ParticleSystem_Internal_Play(MonoObject* self)
{
    SystemOf(self).Play(true);
    return 0;
}
uint8_t ParticleSystem_Internal_Stop(MonoObject* self)
{
    SystemOf(self).Stop();
    return 0;
}
uint8_t ParticleSystem_Internal_Pause(MonoObject* self)
{
    SystemOf(self).Pause();
    return 0;
}
uint8_t ParticleSystem_Internal_Clear(MonoObject* self)
{
    SystemOf(self).Clear(3);
    return 0;
}
uint8_t ParticleSystem_Internal_IsAlive(MonoObject* self) { return SystemOf(self).IsAlive() ? 1 : 0; }
void ParticleSystem_INTERNAL_CALL_Emit(MonoObject* self, int32_t count) { SystemOf(self).Emit(count); }
void ParticleSystem_Internal_EmitOld(MonoObject* self, Particle* particle) { SystemOf(self).EmitParticle(*particle); }
void ParticleSystem_Internal_Emit(MonoObject* self, EmitOverrides* emitParams, int32_t count) { SystemOf(self).EmitWithParams(*emitParams, count); }
}  // extern "C"

// --- collision events ---

namespace
{
// This is both the stride of the managed array and the length of each copy. The assertion stops
// the build if a field is added before the receiver's id, which would otherwise shift what scripts
// read.
const size_t kManagedCollisionEventBytes = 40;
static_assert(offsetof(ParticleCollisionEvent, receiverInstanceID) == kManagedCollisionEventBytes, "the managed record is the native one's head");

// The managed wrapper of an event's collider: any component (planes name their transform), or
// only colliders.
MonoObject* ColliderWrapper(int32_t instanceID, bool collidersOnly)
{
    Object* object = Object::IDToPointer(instanceID);
    // An id without an object gives null and raises nothing. With collidersOnly set, a transform's
    // id also gives null; without it, the transform's wrapper is returned.
    if (object == nullptr || (collidersOnly && !object->IsDerivedFrom(kClassIDCollider)))
        return nullptr;
    return Scripting::ScriptingWrapperFor(object);
}

GameObject& GameObjectArgument(MonoObject* go)
{
    Object* native = go != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(go) : nullptr;
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(go);
    return *static_cast<GameObject*>(native);
}
}  // namespace

extern "C" {
MonoObject* ParticleCollisionEvent_InstanceIDToCollider(int32_t instanceID) { return ColliderWrapper(instanceID, true); }
MonoObject* ParticleCollisionEvent_InstanceIDToColliderComponent(int32_t instanceID) { return ColliderWrapper(instanceID, false); }
int32_t ParticleSystemExtensionsImpl_GetSafeCollisionEventSize(MonoObject* system)
{
    return int32_t(SystemOf(system).GetParticleBuffer().GetCollisionEvents().size());
}
int32_t ParticleSystemExtensionsImpl_GetCollisionEventsDeprecated(MonoObject* system, MonoObject* other, MonoArray* events)
{
    const int64_t n = scripting_array_length_or_zero(events);
    GameObject& go = GameObjectArgument(other);
    ParticleSystem& ps = SystemOf(system);
    // The early return comes after both arguments are resolved, so an invalid system or game
    // object raises even when the array is empty.
    if (n <= 0)
        return 0;
    // Scripts see the first 40 bytes of each record (without the receiver's id).
    const int capacity = int(std::min<int64_t>(n, INT32_MAX));
    // Native records are longer than the managed stride, so they cannot be written straight into
    // the script's array and are collected here first.
    dynamic_array<ParticleCollisionEvent> found(kMemTempAlloc);
    // The memory can stay uninitialised because the copy below reads just the first count records,
    // those the query reports as filled.
    found.resize_uninitialized(size_t(capacity));
    const int count = ps.GetCollisionEvents(go.GetInstanceID(), found.data(), capacity);
    // Element 0 exists because n is above zero here. Record 1 goes to byte 40 of the array, record
    // 2 to byte 80, while the source advances by the full native size.
    uint8_t* out = static_cast<uint8_t*>(scripting_array_element_address(events, 0, kManagedCollisionEventBytes));
    for (int i = 0; i < count; ++i)
        std::memcpy(out + size_t(i) * kManagedCollisionEventBytes, &found[size_t(i)], kManagedCollisionEventBytes);
    return count;
}
}  // extern "C"

// Names and functions are passed as two tables, so a new internal call needs an entry in both.
void RegisterParticleSystemBindings() { RegisterBindingGroup(kParticleSystemBindingNames, kParticleSystemBindingFunctions); }
const char* const* GetParticleSystemBindingNames() { return kParticleSystemBindingNames; }
