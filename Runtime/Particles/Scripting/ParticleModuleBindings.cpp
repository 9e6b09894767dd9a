// The internal calls behind the module structs of QorvaEngine.ParticleSystem (EmissionModule,
// ShapeModule, ... TextureSheetAnimationModule): each receives the managed system the struct was
// taken from and reads or writes one setting of that module. Setters complete the particle jobs
// first and mark the system's procedural state stale; getters read without waiting. A struct a
// script made itself (no system) makes setters and the curve and colour getters raise
// NullReferenceException, and plain getters answer zero values.
#include "Particles/Scripting/ParticleSystemBindings.h"

#include "Particles/ParticleSystem.h"
#include "Particles/ParticleSystemManager.h"
#include "Particles/Scripting/ParticleScriptingTypes.h"

#include "Math/AnimationCurve.h"
#include "Math/Gradient.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "Meshes/Mesh.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Renderers/MeshRenderer.h"
#include "Renderers/SkinnedMeshRenderer.h"

// The generated prototypes name the records above.
#include "ParticleSystemModuleBindings.gen.h"

#include <algorithm>
#include <cstring>

namespace particlemodulebindings
{
// Writable and Readable raise with this text. The indexed calls below raise through
// RaiseNullExceptionObject instead. It is handed over as a "%s" argument, never as the format
// itself.
const char* const kModuleMessage = "Do not create your own module instances, get them from a ParticleSystem instance";
// The first instance field of a managed AnimationCurve or Gradient (its native value) follows the
// 16-byte object header.
const size_t kManagedHandleOffset = 16;

// Null stands for two cases at once: no managed object, and a managed wrapper whose cached native
// pointer is null. Callers test the one result for both. The pointer is a snapshot, so it has to
// be fetched again after anything that can destroy the system.
ParticleSystem* NativeSystem(MonoObject* system)
{
    return system != nullptr ? static_cast<ParticleSystem*>(Scripting::GetCachedPtrFromScriptingWrapper(system)) : nullptr;
}

// The system a setter writes to: raises the module message without one, completes the jobs, and
// raises (empty message) when the wait's callbacks destroyed it, so nothing writes to a freed system.
ParticleSystem& Writable(MonoObject* system)
{
    // The check comes before the wait, so a struct without a system raises without completing the
    // jobs first. The code after each raise counts on it not returning, since the reference at the
    // end is formed with no further test.
    if (NativeSystem(system) == nullptr)
        Scripting::RaiseNullException("%s", kModuleMessage);
    SyncParticleJobs(true);
    // Looked up through the wrapper a second time instead of being kept from the first check: a
    // pointer taken before the wait could refer to a destroyed system.
    ParticleSystem* native = NativeSystem(system);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(system);
    return *native;
}

// Setters call this after their write, with the reference Writable gave them. It only ever sets
// the flag; nothing here clears it.
void Changed(ParticleSystem& system) { system.GetState().proceduralInvalid = true; }

// The system a curve or colour getter reads: the module message without one.
ParticleSystem& Readable(MonoObject* system)
{
    // One lookup is enough here, unlike in Writable: nothing runs between the check and the return
    // that could destroy the system.
    ParticleSystem* native = NativeSystem(system);
    if (native == nullptr)
        Scripting::RaiseNullException("%s", kModuleMessage);
    return *native;
}

// The managed records are reached through plain pointers, so a reference stored in one from native
// code has to go through Mono's write barrier. With a bare assignment the collector could miss
// that the record now refers to the new object. The generic form needs no knowledge of which
// object holds the location.
void StoreReference(MonoObject** location, MonoObject* value) { mono_gc_wbarrier_generic_store(location, value); }

// Reads the native pointer out of a managed curve or gradient. The result is null for a null
// object and also for one whose native value is not set, so callers handle both with one test. T
// is not checked against the object's class; the caller must name the matching type. The managed
// object keeps ownership of what is returned.
template<class T>
T* HandleOf(MonoObject* managed)
{
    T* native = nullptr;
    if (managed != nullptr)
        std::memcpy(&native, reinterpret_cast<char*>(managed) + kManagedHandleOffset, sizeof(native));
    return native;
}

// A new managed AnimationCurve or Gradient owning a heap copy of `value` (freed by its cleanup).
template<class T>
MonoObject* NewManaged(MonoClass* klass, const T& value)
{
    // The managed object is made before the heap copy. If the class is missing or the allocation
    // gives nothing, the function leaves with null while there is no copy yet that could leak.
    MonoObject* managed = klass != nullptr ? scripting_object_new(klass) : nullptr;
    if (managed == nullptr)
        return nullptr;
    T* copy = new T(value);
    // Ownership of the copy passes to the managed object here. A raw copy is enough, without
    // StoreReference, because the value is a native pointer and not a managed reference.
    std::memcpy(reinterpret_cast<char*>(managed) + kManagedHandleOffset, &copy, sizeof(copy));
    return managed;
}

// Replaces the whole curve with one key at time 0, which makes it a constant. CurveIn uses it for
// each side of a curve that the chosen mode does not take from the script.
void SingleKey(AnimationCurve& curve, float value)
{
    const KeyframeTpl<float> key(0.0f, value);
    // The single local key serves as a range of one element: its address is the start, and one
    // past it is the end.
    curve.Assign(&key, &key + 1);
    curve.StripInvalidKeys();
    // Dropped after the keys have reached their final state, so that no result cached from the
    // earlier keys is used again.
    curve.InvalidateCache();
}

// A null managed curve, or one without a native value, becomes a constant 1. Under the scalar that
// is the neutral factor: with a scalar of 5 the setting then amounts to a constant 5. Otherwise
// the keys are copied, so later edits to the script's curve object do not reach the module.
void CopyCurve(AnimationCurve& curve, MonoObject* managed)
{
    if (const AnimationCurve* source = HandleOf<AnimationCurve>(managed))
        curve = *source;
    else
        SingleKey(curve, 1.0f);
}

// Converts the script's record into the stored form, in which both curves are factors and the
// scalar multiplies them. Every branch writes both curves and the scalar, so nothing from the
// previous mode survives a change of mode. CurveOut is the way back.
void CurveIn(MinMaxCurve& curve, const ManagedMinMaxCurve& in)
{
    curve.minMaxState = int16_t(in.mode & 0xFFFF);
    switch (in.mode)
    {
        // The scalar alone carries the value and both curves are flat at 1: a constant of 3.5 is
        // stored as scalar 3.5, which CurveOut returns unchanged.
        case kMinMaxConstant:
            SingleKey(curve.minCurve, 1.0f);
            SingleKey(curve.maxCurve, 1.0f);
            curve.scalar = in.maxConstant;
            break;
        // Only the maximum curve comes from the script in this mode; the minimum is reset to a
        // flat 1.
        case kMinMaxCurve:
            SingleKey(curve.minCurve, 1.0f);
            CopyCurve(curve.maxCurve, in.maxCurve);
            curve.scalar = in.curveScalar;
            break;
        case kMinMaxRandomCurves:
            CopyCurve(curve.minCurve, in.minCurve);
            CopyCurve(curve.maxCurve, in.maxCurve);
            curve.scalar = in.curveScalar;
            break;
        // Taken for two random constants. With a minimum of -10 and a maximum of 2 the scalar is 2
        // and the keys are -5 and 1: larger means larger in value, not in magnitude, so a key can
        // lie outside -1 to 1.
        default:
        {
            // Both constants become keys relative to the larger one, which is the scalar.
            float m = in.maxConstant > in.minConstant ? in.maxConstant : in.minConstant;
            // The floor keeps the divisor above zero, also when both constants are zero or
            // negative. For -4 and -2 the scalar becomes 0.001 and the keys -4000 and -2000, and
            // key times scalar still gives -4 and -2.
            if (m < 0.001f)
                m = 0.001f;
            SingleKey(curve.minCurve, in.minConstant / m);
            SingleKey(curve.maxCurve, in.maxConstant / m);
            curve.scalar = m;
            break;
        }
    }
    // Shared by all modes and placed last, so that it works on the new mode, keys and scalar
    // together. A new case has to leave the switch with break to reach it.
    curve.Rebuild();
}

// Takes the stored value of the first key without evaluating the curve. The count is tested first,
// so key 0 is only asked for when it exists.
float FirstKey(const AnimationCurve& curve) { return curve.GetKeyCount() > 0 ? curve.GetKey(0).value : 0.0f; }

// Fills the script's record according to the stored mode. Apart from the mode, only the fields
// that belong to it are written, and the others keep what the caller passed in. Curves are
// returned as new managed objects with their own copies, so a script that edits one has to set it
// again to change the module.
void CurveOut(const MinMaxCurve& curve, ManagedMinMaxCurve& out)
{
    MonoClass* klass = GetCommonScriptingClasses().animationCurve;
    out.mode = curve.minMaxState;
    switch (curve.minMaxState)
    {
        case kMinMaxConstant:
            out.minConstant = 0.0f;
            out.maxConstant = curve.scalar;
            break;
        case kMinMaxCurve:
            out.curveScalar = curve.scalar;
            StoreReference(&out.maxCurve, NewManaged(klass, curve.maxCurve));
            break;
        // Reverses the scaling done in CurveIn: keys 0.4 and 1 with a scalar of 5 read back as 2
        // and 5.
        case kMinMaxRandomConstants:
            // A loaded two-constants curve without keys reads as 0.
            out.minConstant = FirstKey(curve.minCurve) * curve.scalar;
            out.maxConstant = FirstKey(curve.maxCurve) * curve.scalar;
            break;
        // Two random curves share one scalar, so a single curveScalar is returned for the pair. If
        // NewManaged yields null, the null reference is stored.
        default:
            out.curveScalar = curve.scalar;
            StoreReference(&out.minCurve, NewManaged(klass, curve.minCurve));
            StoreReference(&out.maxCurve, NewManaged(klass, curve.maxCurve));
            break;
    }
}

// Without a native source the gradient is reset to a default-constructed one, so the previous
// gradient is not kept by accident.
void CopyGradient(Gradient& gradient, MonoObject* managed)
{
    if (const Gradient* source = HandleOf<Gradient>(managed))
        gradient = *source;
    else
        gradient = Gradient();
}

// Unlike CurveIn, this writes only the members the mode uses. After a change from two colours to
// one, minColor still holds its old value, which does no harm to reading back because GradientOut
// looks only at the members of the stored mode.
void GradientIn(MinMaxGradient& gradient, const ManagedMinMaxGradient& in)
{
    gradient.minMaxState = int16_t(in.mode & 0xFFFF);
    switch (in.mode)
    {
        case kMinMaxColor:
            // The script's float colour is converted to the stored colour type here; GradientOut
            // converts back with ToFloat.
            gradient.maxColor.FromColorRGBAf(in.maxColor);
            break;
        case kMinMaxGradient:
            CopyGradient(gradient.maxGradient, in.maxGradient);
            break;
        case kMinMaxRandomColors:
            gradient.minColor.FromColorRGBAf(in.minColor);
            gradient.maxColor.FromColorRGBAf(in.maxColor);
            break;
        // Two random gradients: each is copied on its own, so one missing managed gradient resets
        // only its own side.
        default:
            CopyGradient(gradient.minGradient, in.minGradient);
            CopyGradient(gradient.maxGradient, in.maxGradient);
            break;
    }
}

// Chooses by the stored mode, so the mode it reports and the fields it fills agree. As in
// CurveOut, fields of other modes are left alone and gradients are handed out as new, independent
// objects.
void GradientOut(const MinMaxGradient& gradient, ManagedMinMaxGradient& out)
{
    MonoClass* klass = GetCommonScriptingClasses().gradient;
    out.mode = gradient.minMaxState;
    switch (gradient.minMaxState)
    {
        case kMinMaxColor:
            out.maxColor = MinMaxGradient::ToFloat(gradient.maxColor);
            break;
        case kMinMaxGradient:
            StoreReference(&out.maxGradient, NewManaged(klass, gradient.maxGradient));
            break;
        case kMinMaxRandomColors:
            out.minColor = MinMaxGradient::ToFloat(gradient.minColor);
            out.maxColor = MinMaxGradient::ToFloat(gradient.maxColor);
            break;
        default:
            StoreReference(&out.minGradient, NewManaged(klass, gradient.minGradient));
            StoreReference(&out.maxGradient, NewManaged(klass, gradient.maxGradient));
            break;
    }
}

// Turns a stored reference into what a script sees. The id is resolved on each call, so a
// reference whose object cannot be found reads as null instead of giving a wrapper for nothing.
MonoObject* WrapperOf(int32_t instanceID)
{
    Object* object = PPtr<Object>::FromInstanceID(instanceID);
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// Forces an index for planes and trigger colliders into 0 to 5 instead of rejecting it: -3
// addresses slot 0 and 9 addresses slot 5. The limit is one less than the count returned by
// ParticleModule_GetMaxSlotCount, so the two have to change together.
int ClampSlot(int index) { return std::min(std::max(index, 0), 5); }

// The stored cycle count truncated toward zero; a NaN or a count beyond the int range (outside
// data) reads as 0 or the nearest limit, whose plain conversion would be undefined.
int32_t TruncatedCycles(float cycles)
{
    // Only NaN differs from itself. It has to be caught first, because both range comparisons
    // below are false for NaN and it would reach the conversion.
    if (!(cycles == cycles))
        return 0;
    // As a float this constant is 2147483648, the first value that no longer fits. The next
    // smaller float, 2147483520, does fit and passes on to the plain conversion.
    if (cycles >= 2147483647.0f)
        return INT32_MAX;
    // The lower limit is exact as a float and fits an int, so for that value itself the early
    // return and the conversion agree.
    if (cycles <= -2147483648.0f)
        return INT32_MIN;
    // Truncation goes toward zero on both sides: 2.9 gives 2 and -2.9 gives -2.
    return int32_t(cycles);
}

// The indexed references: the instance id is taken first, then the system is checked (an empty
// message), the jobs completed and the slot stored.
ParticleSystem& IndexedWritable(MonoObject* system)
{
    // Follows the same steps as Writable, but the first check too raises without the module
    // message. It leaves marking the procedural state to the caller.
    if (NativeSystem(system) == nullptr)
        Scripting::RaiseNullExceptionObject(system);
    SyncParticleJobs(true);
    ParticleSystem* native = NativeSystem(system);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(system);
    return *native;
}

// Differs from Readable only in the exception raised. Like Readable it does not wait for the jobs.
ParticleSystem& IndexedReadable(MonoObject* system)
{
    ParticleSystem* native = NativeSystem(system);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(system);
    return *native;
}

// The shape module's mesh sources: a changed reference drops the resolved mesh data, so the
// module takes the new source when it next needs it.
template<class T>
void SetShapeSource(MonoObject* system, PPtr<T> ShapeModule::*field, MonoObject* value)
{
    // The managed value is reduced to its id before Writable waits for the jobs. The wait can run
    // callbacks that destroy objects, and a plain number stays usable where a pointer to the
    // source might not.
    const int32_t id = Scripting::GetInstanceIDFor(value);
    ParticleSystem& s = Writable(system);
    ShapeModule& shape = s.GetShapeModule();
    // Compared by id, so assigning the source that is already set keeps the resolved data. The
    // test must stay ahead of the store below, after which the ids would always match.
    if ((shape.*field).GetInstanceID() != id)
        shape.ReleaseMeshData();
    shape.*field = PPtr<T>::FromInstanceID(id);
    Changed(s);
}

// One template serves the mesh, the mesh renderer and the skinned mesh renderer through the
// pointer to member. Without a system it returns null instead of raising, as the plain getters
// return zero.
template<class T>
MonoObject* GetShapeSource(MonoObject* system, PPtr<T> ShapeModule::*field)
{
    ParticleSystem* native = NativeSystem(system);
    return native != nullptr ? WrapperOf((native->GetShapeModule().*field).GetInstanceID()) : nullptr;
}
}  // namespace particlemodulebindings

using namespace particlemodulebindings;

// One setting of one module: the setter and the getter of each kind.
#define PARTICLE_PLAIN(Struct, Module, Name, field, Type, In, Out)                                          \
    void ParticleModule_##Struct##_Set##Name(MonoObject* system, Type value)                             \
    {                                                                                                    \
        ParticleSystem& s = Writable(system);                                                            \
        s.Get##Module().field = In;                                                                      \
        Changed(s);                                                                                      \
    }                                                                                                    \
    Type ParticleModule_##Struct##_Get##Name(MonoObject* system)                                         \
    {                                                                                                    \
        ParticleSystem* s = NativeSystem(system);                                                        \
        return s != nullptr ? Type(Out(s->Get##Module().field)) : Type(0);                               \
    }
// The Out step for settings whose stored value needs nothing beyond the cast that PARTICLE_PLAIN
// applies.
#define PARTICLE_AS_IS(x) (x)
// Gives the script exactly 1 or 0 for a stored flag.
#define PARTICLE_FLAG(x) ((x) ? 1 : 0)
// Flags cross the managed boundary as a byte, and any non-zero byte counts as set: 255 is stored
// as true and reads back as 1. The In expression refers to the setter's parameter by its name
// `value`, so that name in PARTICLE_PLAIN is part of the contract with these macros.
#define PARTICLE_BOOL(Struct, Module, Name, field) PARTICLE_PLAIN(Struct, Module, Name, field, uint8_t, value != 0, PARTICLE_FLAG)
#define PARTICLE_INT(Struct, Module, Name, field) PARTICLE_PLAIN(Struct, Module, Name, field, int32_t, value, PARTICLE_AS_IS)
#define PARTICLE_FLOAT(Struct, Module, Name, field) PARTICLE_PLAIN(Struct, Module, Name, field, float, value, PARTICLE_AS_IS)
// The field argument is extended with .m_Bits, so the mask's bits are read and written directly.
// The casts keep the bit pattern: -1 from a script is stored as 0xFFFFFFFF and reads back as -1.
#define PARTICLE_MASK(Struct, Module, Name, field) \
    PARTICLE_PLAIN(Struct, Module, Name, field.m_Bits, int32_t, uint32_t(value), PARTICLE_AS_IS)
// The cycle count is stored as a float: the setter converts, the getter truncates toward zero.
#define PARTICLE_CYCLES(Struct, Module, Name, field) PARTICLE_PLAIN(Struct, Module, Name, field, int32_t, float(value), TruncatedCycles)
// The record is passed by pointer and must not be null, since both functions dereference it. In
// the getter the system is checked before CurveOut starts, so when the call raises, the script's
// record has not been touched.
#define PARTICLE_CURVE(Struct, Module, Name, field)                                                      \
    void ParticleModule_##Struct##_Set##Name(MonoObject* system, ManagedMinMaxCurve* curve)              \
    {                                                                                                    \
        ParticleSystem& s = Writable(system);                                                            \
        CurveIn(s.Get##Module().field, *curve);                                                          \
        Changed(s);                                                                                      \
    }                                                                                                    \
    void ParticleModule_##Struct##_Get##Name(MonoObject* system, ManagedMinMaxCurve* curve)              \
    {                                                                                                    \
        CurveOut(Readable(system).Get##Module().field, *curve);                                          \
    }
// The same pattern as PARTICLE_CURVE, with GradientIn and GradientOut doing the conversion; the
// record must be a valid pointer here too.
#define PARTICLE_GRADIENT(Struct, Module, Name, field)                                                   \
    void ParticleModule_##Struct##_Set##Name(MonoObject* system, ManagedMinMaxGradient* gradient)        \
    {                                                                                                    \
        ParticleSystem& s = Writable(system);                                                            \
        GradientIn(s.Get##Module().field, *gradient);                                                    \
        Changed(s);                                                                                      \
    }                                                                                                    \
    void ParticleModule_##Struct##_Get##Name(MonoObject* system, ManagedMinMaxGradient* gradient)        \
    {                                                                                                    \
        GradientOut(Readable(system).Get##Module().field, *gradient);                                    \
    }
// The two floats travel by pointer and are stored as given, with no ordering of x and y. Without a
// system the getter writes (0, 0), so the caller's value is always set.
#define PARTICLE_RANGE(Struct, Module, Name, field)                                                      \
    void ParticleModule_##Struct##_Set##Name(MonoObject* system, Vector2f* value)                        \
    {                                                                                                    \
        ParticleSystem& s = Writable(system);                                                            \
        s.Get##Module().field = *value;                                                                  \
        Changed(s);                                                                                      \
    }                                                                                                    \
    void ParticleModule_##Struct##_Get##Name(MonoObject* system, Vector2f* value)                        \
    {                                                                                                    \
        ParticleSystem* s = NativeSystem(system);                                                        \
        *value = s != nullptr ? s->Get##Module().field : Vector2f(0.0f, 0.0f);                           \
    }
// Struct only forms the function names; the field is always a member of ShapeModule. The reference
// type T is deduced from that member, so no type has to be passed.
#define PARTICLE_SHAPE_OBJECT(Struct, Name, field)                                                       \
    void ParticleModule_##Struct##_Set##Name(MonoObject* system, MonoObject* value)                      \
    {                                                                                                    \
        SetShapeSource(system, &ShapeModule::field, value);                                              \
    }                                                                                                    \
    MonoObject* ParticleModule_##Struct##_Get##Name(MonoObject* system) { return GetShapeSource(system, &ShapeModule::field); }
// Two slots per kind (0 birth, 1 collision, 2 death); an index other than 0 or 1 changes nothing
// and reads null.
#define PARTICLE_SUB_EMITTER(Name, kind)                                                                 \
    void ParticleModule_SubEmittersModule_Set##Name(MonoObject* system, int32_t index, MonoObject* value) \
    {                                                                                                    \
        const int32_t id = Scripting::GetInstanceIDFor(value);                                           \
        ParticleSystem& s = IndexedWritable(system);                                                     \
        if (index == 0 || index == 1)                                                                    \
            s.GetSubModule().subEmitters[kind * 2 + index] = PPtr<ParticleSystem>::FromInstanceID(id);    \
    }                                                                                                    \
    MonoObject* ParticleModule_SubEmittersModule_Get##Name(MonoObject* system, int32_t index)            \
    {                                                                                                    \
        ParticleSystem& s = IndexedReadable(system);                                                     \
        if (index != 0 && index != 1)                                                                    \
            return nullptr;                                                                              \
        return WrapperOf(s.GetSubModule().subEmitters[kind * 2 + index].GetInstanceID());                \
    }

extern "C" {
// Struct and Name form the exported function names, Module picks the accessor, and the last
// argument is the native field. This line yields ParticleModule_EmissionModule_SetEnabled and its
// getter over GetEmissionModule().enabled. Script and native names can differ:
// LimitVelocityOverLifetimeModule maps to ClampVelocityModule, the X of the size modules is
// `curve`, and so is the Z of the rotation modules. For sub-emitters the slot is kind * 2 + index,
// so Collision with index 1 is slot 3.
PARTICLE_BOOL(EmissionModule, EmissionModule, Enabled, enabled)
PARTICLE_INT(EmissionModule, EmissionModule, Type, type)
PARTICLE_CURVE(EmissionModule, EmissionModule, Rate, rate)
PARTICLE_BOOL(ShapeModule, ShapeModule, Enabled, enabled)
PARTICLE_INT(ShapeModule, ShapeModule, ShapeType, type)
PARTICLE_BOOL(ShapeModule, ShapeModule, RandomDirection, randomDirection)
PARTICLE_FLOAT(ShapeModule, ShapeModule, Radius, radius)
PARTICLE_FLOAT(ShapeModule, ShapeModule, Angle, angle)
PARTICLE_FLOAT(ShapeModule, ShapeModule, Length, length)
PARTICLE_INT(ShapeModule, ShapeModule, MeshShapeType, placementMode)
PARTICLE_SHAPE_OBJECT(ShapeModule, Mesh, m_Mesh)
PARTICLE_SHAPE_OBJECT(ShapeModule, MeshRenderer, m_MeshRenderer)
PARTICLE_SHAPE_OBJECT(ShapeModule, SkinnedMeshRenderer, m_SkinnedMeshRenderer)
PARTICLE_BOOL(ShapeModule, ShapeModule, UseMeshMaterialIndex, m_UseMeshMaterialIndex)
PARTICLE_INT(ShapeModule, ShapeModule, MeshMaterialIndex, m_MeshMaterialIndex)
PARTICLE_BOOL(ShapeModule, ShapeModule, UseMeshColors, m_UseMeshColors)
PARTICLE_FLOAT(ShapeModule, ShapeModule, NormalOffset, m_MeshNormalOffset)
PARTICLE_FLOAT(ShapeModule, ShapeModule, Arc, arc)
PARTICLE_BOOL(VelocityOverLifetimeModule, VelocityModule, Enabled, enabled)
PARTICLE_CURVE(VelocityOverLifetimeModule, VelocityModule, X, x)
PARTICLE_CURVE(VelocityOverLifetimeModule, VelocityModule, Y, y)
PARTICLE_CURVE(VelocityOverLifetimeModule, VelocityModule, Z, z)
PARTICLE_BOOL(VelocityOverLifetimeModule, VelocityModule, WorldSpace, inWorldSpace)
PARTICLE_BOOL(LimitVelocityOverLifetimeModule, ClampVelocityModule, Enabled, enabled)
PARTICLE_CURVE(LimitVelocityOverLifetimeModule, ClampVelocityModule, X, x)
PARTICLE_CURVE(LimitVelocityOverLifetimeModule, ClampVelocityModule, Y, y)
PARTICLE_CURVE(LimitVelocityOverLifetimeModule, ClampVelocityModule, Z, z)
PARTICLE_CURVE(LimitVelocityOverLifetimeModule, ClampVelocityModule, Magnitude, magnitude)
PARTICLE_FLOAT(LimitVelocityOverLifetimeModule, ClampVelocityModule, Dampen, dampen)
PARTICLE_BOOL(LimitVelocityOverLifetimeModule, ClampVelocityModule, SeparateAxes, separateAxis)
PARTICLE_BOOL(LimitVelocityOverLifetimeModule, ClampVelocityModule, WorldSpace, inWorldSpace)
PARTICLE_BOOL(InheritVelocityModule, InheritVelocityModule, Enabled, enabled)
PARTICLE_INT(InheritVelocityModule, InheritVelocityModule, Mode, m_Mode)
PARTICLE_CURVE(InheritVelocityModule, InheritVelocityModule, Curve, m_Curve)
PARTICLE_BOOL(ForceOverLifetimeModule, ForceModule, Enabled, enabled)
PARTICLE_CURVE(ForceOverLifetimeModule, ForceModule, X, x)
PARTICLE_CURVE(ForceOverLifetimeModule, ForceModule, Y, y)
PARTICLE_CURVE(ForceOverLifetimeModule, ForceModule, Z, z)
PARTICLE_BOOL(ForceOverLifetimeModule, ForceModule, WorldSpace, inWorldSpace)
PARTICLE_BOOL(ForceOverLifetimeModule, ForceModule, Randomized, randomizePerFrame)
PARTICLE_BOOL(ColorOverLifetimeModule, ColorModule, Enabled, enabled)
PARTICLE_GRADIENT(ColorOverLifetimeModule, ColorModule, Color, gradient)
PARTICLE_BOOL(ColorBySpeedModule, ColorBySpeedModule, Enabled, enabled)
PARTICLE_GRADIENT(ColorBySpeedModule, ColorBySpeedModule, Color, gradient)
PARTICLE_RANGE(ColorBySpeedModule, ColorBySpeedModule, Range, range)
PARTICLE_BOOL(SizeOverLifetimeModule, SizeModule, Enabled, enabled)
PARTICLE_CURVE(SizeOverLifetimeModule, SizeModule, X, curve)
PARTICLE_CURVE(SizeOverLifetimeModule, SizeModule, Y, y)
PARTICLE_CURVE(SizeOverLifetimeModule, SizeModule, Z, z)
PARTICLE_BOOL(SizeOverLifetimeModule, SizeModule, SeparateAxes, separateAxes)
PARTICLE_BOOL(SizeBySpeedModule, SizeBySpeedModule, Enabled, enabled)
PARTICLE_CURVE(SizeBySpeedModule, SizeBySpeedModule, X, curve)
PARTICLE_CURVE(SizeBySpeedModule, SizeBySpeedModule, Y, y)
PARTICLE_CURVE(SizeBySpeedModule, SizeBySpeedModule, Z, z)
PARTICLE_BOOL(SizeBySpeedModule, SizeBySpeedModule, SeparateAxes, separateAxes)
PARTICLE_RANGE(SizeBySpeedModule, SizeBySpeedModule, Range, range)
PARTICLE_BOOL(RotationOverLifetimeModule, RotationModule, Enabled, enabled)
PARTICLE_CURVE(RotationOverLifetimeModule, RotationModule, X, x)
PARTICLE_CURVE(RotationOverLifetimeModule, RotationModule, Y, y)
PARTICLE_CURVE(RotationOverLifetimeModule, RotationModule, Z, curve)
PARTICLE_BOOL(RotationOverLifetimeModule, RotationModule, SeparateAxes, separateAxes)
PARTICLE_BOOL(RotationBySpeedModule, RotationBySpeedModule, Enabled, enabled)
PARTICLE_CURVE(RotationBySpeedModule, RotationBySpeedModule, X, x)
PARTICLE_CURVE(RotationBySpeedModule, RotationBySpeedModule, Y, y)
PARTICLE_CURVE(RotationBySpeedModule, RotationBySpeedModule, Z, curve)
PARTICLE_BOOL(RotationBySpeedModule, RotationBySpeedModule, SeparateAxes, separateAxes)
PARTICLE_RANGE(RotationBySpeedModule, RotationBySpeedModule, Range, range)
PARTICLE_BOOL(ExternalForcesModule, ExternalForcesModule, Enabled, enabled)
PARTICLE_FLOAT(ExternalForcesModule, ExternalForcesModule, Multiplier, multiplier)
PARTICLE_BOOL(CollisionModule, CollisionModule, Enabled, enabled)
PARTICLE_INT(CollisionModule, CollisionModule, Type, type)
PARTICLE_INT(CollisionModule, CollisionModule, Mode, collisionMode)
PARTICLE_CURVE(CollisionModule, CollisionModule, Dampen, m_Dampen)
PARTICLE_CURVE(CollisionModule, CollisionModule, Bounce, m_Bounce)
PARTICLE_CURVE(CollisionModule, CollisionModule, EnergyLoss, m_EnergyLossOnCollision)
PARTICLE_FLOAT(CollisionModule, CollisionModule, MinKillSpeed, minKillSpeed)
PARTICLE_FLOAT(CollisionModule, CollisionModule, MaxKillSpeed, maxKillSpeed)
PARTICLE_MASK(CollisionModule, CollisionModule, CollidesWith, collidesWith)
PARTICLE_BOOL(CollisionModule, CollisionModule, EnableDynamicColliders, collidesWithDynamic)
PARTICLE_BOOL(CollisionModule, CollisionModule, EnableInteriorCollisions, interiorCollisions)
PARTICLE_INT(CollisionModule, CollisionModule, MaxCollisionShapes, maxCollisionShapes)
PARTICLE_INT(CollisionModule, CollisionModule, Quality, quality)
PARTICLE_FLOAT(CollisionModule, CollisionModule, VoxelSize, voxelSize)
PARTICLE_FLOAT(CollisionModule, CollisionModule, RadiusScale, radiusScale)
PARTICLE_BOOL(CollisionModule, CollisionModule, UsesCollisionMessages, collisionMessages)
PARTICLE_BOOL(TriggerModule, TriggerModule, Enabled, enabled)
PARTICLE_INT(TriggerModule, TriggerModule, Inside, inside)
PARTICLE_INT(TriggerModule, TriggerModule, Outside, outside)
PARTICLE_INT(TriggerModule, TriggerModule, Enter, enter)
PARTICLE_INT(TriggerModule, TriggerModule, Exit, exit)
PARTICLE_FLOAT(TriggerModule, TriggerModule, RadiusScale, radiusScale)
PARTICLE_BOOL(SubEmittersModule, SubModule, Enabled, enabled)
PARTICLE_SUB_EMITTER(Birth, 0)
PARTICLE_SUB_EMITTER(Collision, 1)
PARTICLE_SUB_EMITTER(Death, 2)
PARTICLE_BOOL(TextureSheetAnimationModule, UVModule, Enabled, enabled)
PARTICLE_INT(TextureSheetAnimationModule, UVModule, NumTilesX, tilesX)
PARTICLE_INT(TextureSheetAnimationModule, UVModule, NumTilesY, tilesY)
PARTICLE_INT(TextureSheetAnimationModule, UVModule, AnimationType, animationType)
PARTICLE_BOOL(TextureSheetAnimationModule, UVModule, UseRandomRow, randomRow)
PARTICLE_CURVE(TextureSheetAnimationModule, UVModule, FrameOverTime, frameOverTime)
PARTICLE_CURVE(TextureSheetAnimationModule, UVModule, StartFrame, startFrame)
PARTICLE_CYCLES(TextureSheetAnimationModule, UVModule, CycleCount, cycles)
PARTICLE_INT(TextureSheetAnimationModule, UVModule, RowIndex, rowIndex)
PARTICLE_INT(TextureSheetAnimationModule, UVModule, UVChannelMask, uvChannelMask)

// --- the shape box ---
void ParticleModule_ShapeModule_SetBox(MonoObject* system, Vector3f* value)
{
    // Written out by hand because the box is kept as three separate floats, which the one-field
    // macros cannot address. The jobs are complete before the first of them changes.
    ParticleSystem& s = Writable(system);
    ShapeModule& shape = s.GetShapeModule();
    shape.boxX = value->x;
    shape.boxY = value->y;
    shape.boxZ = value->z;
    Changed(s);
}
// Follows the plain getters: no wait, and a zero vector when there is no system.
void ParticleModule_ShapeModule_GetBox(MonoObject* system, Vector3f* value)
{
    ParticleSystem* s = NativeSystem(system);
    *value = s != nullptr ? Vector3f(s->GetShapeModule().boxX, s->GetShapeModule().boxY, s->GetShapeModule().boxZ) : Vector3f(0, 0, 0);
}

// --- bursts ---
void ParticleModule_EmissionModule_SetBursts(MonoObject* system, MonoArray* bursts, int32_t size)
{
    // A missing system makes this call return quietly instead of raising, both here and after the
    // wait.
    if (NativeSystem(system) == nullptr)
        return;
    const int64_t n = scripting_array_length_or_zero(bursts);
    // A negative or too large size means the whole array: for an array of 3, both -1 and 10 give
    // 3. A null array counts as length 0, so the result is 0 and the loop does not run.
    if (size < 0 || size > n)
        size = int32_t(n);
    // Bursts beyond the fixed capacity of the module's arrays are dropped without an error, which
    // keeps the loop below inside them.
    const int32_t count = std::min<int32_t>(size, EmissionModule::kMaxBursts);
    SyncParticleJobs(true);
    ParticleSystem* s = NativeSystem(system);
    if (s == nullptr)
        return;
    EmissionModule& emission = s->GetEmissionModule();
    for (int32_t i = 0; i < count; ++i)
    {
        // The element address is computed with the size of the native record, so ManagedBurst has
        // to keep the same layout as the script's struct.
        const ManagedBurst& burst = *static_cast<const ManagedBurst*>(scripting_array_element_address(bursts, size_t(i), sizeof(ManagedBurst)));
        emission.time[i] = burst.time;
        emission.cnt[i] = burst.minCount;
        emission.cntmax[i] = burst.maxCount;
    }
    // Entries past the new count keep their old contents and are simply no longer counted. A count
    // of 0 therefore removes all bursts.
    emission.burstCount = count;
    Changed(*s);
}
// Fills the caller's array and returns how many elements were written, limited by the shorter
// side: with 4 bursts and an array of 2, two are written and 2 is returned. Elements beyond that
// keep their values, and a null array gives 0.
int32_t ParticleModule_EmissionModule_GetBursts(MonoObject* system, MonoArray* bursts)
{
    ParticleSystem* s = NativeSystem(system);
    if (s == nullptr)
        return 0;
    const EmissionModule& emission = s->GetEmissionModule();
    const int32_t count = int32_t(std::min<int64_t>(emission.GetBurstCount(), scripting_array_length_or_zero(bursts)));
    for (int32_t i = 0; i < count; ++i)
    {
        ManagedBurst& burst = *static_cast<ManagedBurst*>(scripting_array_element_address(bursts, size_t(i), sizeof(ManagedBurst)));
        burst.time = emission.time[i];
        burst.minCount = uint16_t(emission.cnt[i]);
        burst.maxCount = uint16_t(emission.cntmax[i]);
    }
    return count;
}
// Reports the full number of bursts, independent of any array, so a caller can size the one it
// passes to GetBursts.
int32_t ParticleModule_EmissionModule_GetBurstCount(MonoObject* system)
{
    ParticleSystem* s = NativeSystem(system);
    return s != nullptr ? s->GetEmissionModule().GetBurstCount() : 0;
}

// --- planes and colliders ---
void ParticleModule_CollisionModule_SetPlane(MonoObject* system, int32_t index, MonoObject* value)
{
    // Taken before the wait, as in SetShapeSource, so `value` is not used again once callbacks may
    // have run.
    const int32_t id = Scripting::GetInstanceIDFor(value);
    ParticleSystem& s = IndexedWritable(system);
    // An index out of range still writes, to the nearest end: index 8 replaces the plane in slot
    // 5.
    s.GetCollisionModule().planes[ClampSlot(index)] = PPtr<Transform>::FromInstanceID(id);
    Changed(s);
}
MonoObject* ParticleModule_CollisionModule_GetPlane(MonoObject* system, int32_t index)
{
    // Null here means that the slot's reference is empty or its object cannot be found. A missing
    // system raises instead, so the two cases stay distinct.
    return WrapperOf(IndexedReadable(system).GetCollisionModule().planes[ClampSlot(index)].GetInstanceID());
}
void ParticleModule_TriggerModule_SetCollider(MonoObject* system, int32_t index, MonoObject* value)
{
    const int32_t id = Scripting::GetInstanceIDFor(value);
    ParticleSystem& s = IndexedWritable(system);
    // Held as a reference to a general component, so this call does not test which kind of
    // component the script passed.
    s.GetTriggerModule().collisionShapes[ClampSlot(index)] = PPtr<Qorva::Component>::FromInstanceID(id);
}
MonoObject* ParticleModule_TriggerModule_GetCollider(MonoObject* system, int32_t index)
{
    // Clamped like the setter, so the same out-of-range index reads the slot it wrote.
    return WrapperOf(IndexedReadable(system).GetTriggerModule().collisionShapes[ClampSlot(index)].GetInstanceID());
}
// The argument is ignored, so this answers even for a struct without a system.
int32_t ParticleModule_GetMaxSlotCount(MonoObject*) { return 6; }
}  // extern "C"
