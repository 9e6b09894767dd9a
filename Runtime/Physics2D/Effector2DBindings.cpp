// QorvaEngine.ConstantForce2D's and the effectors' internal calls: getters read the component's field,
// setters call its setter (which clamps and refreshes the colliders as it must). Enumerations arrive
// as int and are stored as their low byte, unchecked until the next consistency check.
#include "Physics2D/ConstantForce2D.h"
#include "Physics2D/Effector2D.h"
#include "Physics2D/Effectors2D.h"
#include "Physics2D/Physics2DBindingSupport.h"
#include "Physics2DModuleBindings.gen.h"

namespace
{
using physics2dbindings::Bound;
}  // namespace

// Each use pastes the class and property names into two functions: (AreaEffector2D, drag, ...)
// yields AreaEffector2D_get_drag and AreaEffector2D_set_drag. The macro must be used inside the
// extern "C" block below, so that the names stay unmangled. The float goes to the setter as it
// came, so a script can read back another number than it wrote: a forceScale of 3 on a
// SurfaceEffector2D is stored as 1.
#define QORVA_EFFECTOR2D_VALUE(Class, name, Getter, Setter)                                     \
    float Class##_get_##name(MonoObject* self) { return Bound<Class>(self).Getter(); } \
    void Class##_set_##name(MonoObject* self, float value) { Bound<Class>(self).Setter(value); }
// Flags cross the boundary as one byte. The setter treats a nonzero byte as true and the getter
// answers exactly 0 or 1, so a 2 written here reads back as 1.
#define QORVA_EFFECTOR2D_FLAG(Class, name, Getter, Setter)                                                    \
    uint8_t Class##_get_##name(MonoObject* self) { return Bound<Class>(self).Getter() ? 1 : 0; } \
    void Class##_set_##name(MonoObject* self, uint8_t value) { Bound<Class>(self).Setter(value != 0); }
// The cast keeps the low eight bits and does no range check: 257 arrives as 1, 256 as 0 and -1 as
// 255. For a PointEffector2D, CheckConsistency later turns a 255 into 2 for forceMode but into 0
// for forceSource and forceTarget.
#define QORVA_EFFECTOR2D_BYTE(Class, name, Getter, Setter)                                          \
    int32_t Class##_get_##name(MonoObject* self) { return Bound<Class>(self).Getter(); } \
    void Class##_set_##name(MonoObject* self, int32_t value) { Bound<Class>(self).Setter((uint8_t)value); }
// Vectors travel by pointer in both directions, which the INTERNAL_ part of the function name
// marks. The getter writes its result through the pointer and the setter copies from it, with no
// null test in either, so the caller must pass valid storage.
#define QORVA_EFFECTOR2D_VECTOR(Class, name, Getter, Setter)                                                        \
    void Class##_INTERNAL_get_##name(MonoObject* self, Vector2f* value) { *value = Bound<Class>(self).Getter(); } \
    void Class##_INTERNAL_set_##name(MonoObject* self, Vector2f* value) { Bound<Class>(self).Setter(*value); }
// Read-only properties, so there is no setter half. The class is fixed to Effector2D in both the
// symbol and the lookup, while the getters used with it are virtual: one function serves the
// concrete effectors, and each object's own override gives the answer.
#define QORVA_EFFECTOR2D_ANSWER(name, Getter) \
    uint8_t Effector2D_get_##name(MonoObject* self) { return Bound<Effector2D>(self).Getter() ? 1 : 0; }

extern "C" {
// --- ConstantForce2D ---
QORVA_EFFECTOR2D_VECTOR(ConstantForce2D, force, GetForce, SetForce)
QORVA_EFFECTOR2D_VECTOR(ConstantForce2D, relativeForce, GetRelativeForce, SetRelativeForce)
QORVA_EFFECTOR2D_VALUE(ConstantForce2D, torque, GetTorque, SetTorque)

// --- Effector2D ---
QORVA_EFFECTOR2D_FLAG(Effector2D, useColliderMask, GetUseColliderMask, SetUseColliderMask)
int32_t Effector2D_get_colliderMask(MonoObject* self) { return (int32_t)Bound<Effector2D>(self).GetColliderMask(); }
// Written out by hand because the mask is unsigned in the engine and signed in the script
// interface. The casts keep the bit pattern: the default mask 0xFFFFFFFF reads as -1, and writing
// -1 sets all 32 bits again.
void Effector2D_set_colliderMask(MonoObject* self, int32_t value) { Bound<Effector2D>(self).SetColliderMask((uint32_t)value); }
QORVA_EFFECTOR2D_ANSWER(requiresCollider, GetRequiresCollider)
QORVA_EFFECTOR2D_ANSWER(designedForTrigger, GetDesignedForTrigger)
QORVA_EFFECTOR2D_ANSWER(designedForNonTrigger, GetDesignedForNonTrigger)

// --- AreaEffector2D ---
QORVA_EFFECTOR2D_VALUE(AreaEffector2D, forceAngle, GetForceAngle, SetForceAngle)
QORVA_EFFECTOR2D_FLAG(AreaEffector2D, useGlobalAngle, GetUseGlobalAngle, SetUseGlobalAngle)
QORVA_EFFECTOR2D_VALUE(AreaEffector2D, forceMagnitude, GetForceMagnitude, SetForceMagnitude)
QORVA_EFFECTOR2D_VALUE(AreaEffector2D, forceVariation, GetForceVariation, SetForceVariation)
QORVA_EFFECTOR2D_VALUE(AreaEffector2D, drag, GetDrag, SetDrag)
QORVA_EFFECTOR2D_VALUE(AreaEffector2D, angularDrag, GetAngularDrag, SetAngularDrag)
QORVA_EFFECTOR2D_BYTE(AreaEffector2D, forceTarget, GetForceTarget, SetForceTarget)

// --- BuoyancyEffector2D ---
QORVA_EFFECTOR2D_VALUE(BuoyancyEffector2D, surfaceLevel, GetSurfaceLevel, SetSurfaceLevel)
QORVA_EFFECTOR2D_VALUE(BuoyancyEffector2D, density, GetDensity, SetDensity)
QORVA_EFFECTOR2D_VALUE(BuoyancyEffector2D, linearDrag, GetLinearDrag, SetLinearDrag)
QORVA_EFFECTOR2D_VALUE(BuoyancyEffector2D, angularDrag, GetAngularDrag, SetAngularDrag)
QORVA_EFFECTOR2D_VALUE(BuoyancyEffector2D, flowAngle, GetFlowAngle, SetFlowAngle)
QORVA_EFFECTOR2D_VALUE(BuoyancyEffector2D, flowMagnitude, GetFlowMagnitude, SetFlowMagnitude)
QORVA_EFFECTOR2D_VALUE(BuoyancyEffector2D, flowVariation, GetFlowVariation, SetFlowVariation)

// --- PointEffector2D ---
QORVA_EFFECTOR2D_VALUE(PointEffector2D, forceMagnitude, GetForceMagnitude, SetForceMagnitude)
QORVA_EFFECTOR2D_VALUE(PointEffector2D, forceVariation, GetForceVariation, SetForceVariation)
QORVA_EFFECTOR2D_VALUE(PointEffector2D, distanceScale, GetDistanceScale, SetDistanceScale)
QORVA_EFFECTOR2D_VALUE(PointEffector2D, drag, GetDrag, SetDrag)
QORVA_EFFECTOR2D_VALUE(PointEffector2D, angularDrag, GetAngularDrag, SetAngularDrag)
QORVA_EFFECTOR2D_BYTE(PointEffector2D, forceSource, GetForceSource, SetForceSource)
QORVA_EFFECTOR2D_BYTE(PointEffector2D, forceTarget, GetForceTarget, SetForceTarget)
QORVA_EFFECTOR2D_BYTE(PointEffector2D, forceMode, GetForceMode, SetForceMode)

// --- PlatformEffector2D (every setter refreshes the colliders) ---
QORVA_EFFECTOR2D_FLAG(PlatformEffector2D, useOneWay, GetUseOneWay, SetUseOneWay)
QORVA_EFFECTOR2D_FLAG(PlatformEffector2D, useOneWayGrouping, GetUseOneWayGrouping, SetUseOneWayGrouping)
QORVA_EFFECTOR2D_FLAG(PlatformEffector2D, useSideFriction, GetUseSideFriction, SetUseSideFriction)
QORVA_EFFECTOR2D_FLAG(PlatformEffector2D, useSideBounce, GetUseSideBounce, SetUseSideBounce)
QORVA_EFFECTOR2D_VALUE(PlatformEffector2D, surfaceArc, GetSurfaceArc, SetSurfaceArc)
QORVA_EFFECTOR2D_VALUE(PlatformEffector2D, sideArc, GetSideArc, SetSideArc)

// --- SurfaceEffector2D ---
QORVA_EFFECTOR2D_VALUE(SurfaceEffector2D, speed, GetSpeed, SetSpeed)
QORVA_EFFECTOR2D_VALUE(SurfaceEffector2D, speedVariation, GetSpeedVariation, SetSpeedVariation)
QORVA_EFFECTOR2D_VALUE(SurfaceEffector2D, forceScale, GetForceScale, SetForceScale)
QORVA_EFFECTOR2D_FLAG(SurfaceEffector2D, useContactForce, GetUseContactForce, SetUseContactForce)
QORVA_EFFECTOR2D_FLAG(SurfaceEffector2D, useFriction, GetUseFriction, SetUseFriction)
QORVA_EFFECTOR2D_FLAG(SurfaceEffector2D, useBounce, GetUseBounce, SetUseBounce)
}  // extern "C"

#undef QORVA_EFFECTOR2D_VALUE
#undef QORVA_EFFECTOR2D_FLAG
#undef QORVA_EFFECTOR2D_BYTE
#undef QORVA_EFFECTOR2D_VECTOR
#undef QORVA_EFFECTOR2D_ANSWER
