// QorvaEngine.Rigidbody2D's and QorvaEngine.PhysicsMaterial2D's internal calls, each a thin bridge to
// the body's or the material's own operation. Angles are degrees at this interface; enumerations
// arrive as int and are kept as their low byte (the next consistency check repairs a bad value).
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingStrings.h"
#include "Physics2D/Collider2D.h"
#include "Physics2D/Physics2DBindingSupport.h"
#include "Physics2D/PhysicsMaterial2D.h"
#include "Physics2D/PhysicsQueries2D.h"
#include "Physics2D/Rigidbody2D.h"
#include "Physics2DModuleBindings.gen.h"

namespace
{
using physics2dbindings::Bound;

// Every Rigidbody2D call below reaches its native body through here and uses the returned
// reference at once, with no null test of its own. Turning the managed object into a usable
// component therefore rests wholly on Bound.
Rigidbody2D& Body(MonoObject* self) { return physics2dbindings::Bound<Rigidbody2D>(self); }

// Must stay equal to Rigidbody2D::kFreezeRotation, which is declared separately in the header.
// With constraints 5 (X position 1 plus rotation 4), 5 & 4 is 4 and the getter answers 1; with 3
// (both positions), 3 & 4 is 0.
const int kFreezeRotationBit = 4;
}  // namespace

extern "C" {
// --- Rigidbody2D: pose and motion ---
void Rigidbody2D_INTERNAL_get_position(MonoObject* self, Vector2f* value) { *value = Body(self).GetPosition(); }
// Vectors cross the boundary by pointer, in both directions, and are dereferenced without a test,
// so the managed side must pass a valid address.
void Rigidbody2D_INTERNAL_set_position(MonoObject* self, Vector2f* value) { Body(self).SetPosition(*value); }
float Rigidbody2D_get_rotation(MonoObject* self) { return Body(self).GetRotation(); }
void Rigidbody2D_set_rotation(MonoObject* self, float value) { Body(self).SetRotation(value); }
void Rigidbody2D_INTERNAL_CALL_MovePosition(MonoObject* self, Vector2f* position) { Body(self).MovePosition(*position); }
void Rigidbody2D_INTERNAL_CALL_MoveRotation(MonoObject* self, float angle) { Body(self).MoveRotation(angle); }
void Rigidbody2D_INTERNAL_get_velocity(MonoObject* self, Vector2f* value) { *value = Body(self).GetVelocity(); }
void Rigidbody2D_INTERNAL_set_velocity(MonoObject* self, Vector2f* value) { Body(self).SetVelocity(*value); }
float Rigidbody2D_get_angularVelocity(MonoObject* self) { return Body(self).GetAngularVelocity(); }
// Box2D itself works in radians per second. The value goes on in degrees per second, as
// SetAngularVelocity expects, so converting it here would apply the factor twice.
void Rigidbody2D_set_angularVelocity(MonoObject* self, float value) { Body(self).SetAngularVelocity(value); }

// --- mass ---
uint8_t Rigidbody2D_get_useAutoMass(MonoObject* self) { return Body(self).GetUseAutoMass() ? 1 : 0; }
// Booleans cross as a byte: any non-zero value counts as true on the way in, while the getters
// return exactly 0 or 1.
void Rigidbody2D_set_useAutoMass(MonoObject* self, uint8_t value) { Body(self).SetUseAutoMass(value != 0); }
// Reads the stored m_Mass field, not the Box2D body, so it also answers when no body exists. The
// auto-mass rule writes its result to the same field through StoreAutoMass, so this can differ
// from the mass last set by script.
float Rigidbody2D_get_mass(MonoObject* self) { return Body(self).GetMass(); }
void Rigidbody2D_set_mass(MonoObject* self, float value) { Body(self).SetMass(value); }
void Rigidbody2D_INTERNAL_get_centerOfMass(MonoObject* self, Vector2f* value) { *value = Body(self).GetCenterOfMass(); }
void Rigidbody2D_INTERNAL_set_centerOfMass(MonoObject* self, Vector2f* value) { Body(self).SetCenterOfMass(*value); }
void Rigidbody2D_INTERNAL_get_worldCenterOfMass(MonoObject* self, Vector2f* value) { *value = Body(self).GetWorldCenterOfMass(); }
float Rigidbody2D_get_inertia(MonoObject* self) { return Body(self).GetInertia(); }
void Rigidbody2D_set_inertia(MonoObject* self, float value) { Body(self).SetInertia(value); }

// --- settings ---
float Rigidbody2D_get_drag(MonoObject* self) { return Body(self).GetDrag(); }
void Rigidbody2D_set_drag(MonoObject* self, float value) { Body(self).SetDrag(value); }
float Rigidbody2D_get_angularDrag(MonoObject* self) { return Body(self).GetAngularDrag(); }
void Rigidbody2D_set_angularDrag(MonoObject* self, float value) { Body(self).SetAngularDrag(value); }
float Rigidbody2D_get_gravityScale(MonoObject* self) { return Body(self).GetGravityScale(); }
void Rigidbody2D_set_gravityScale(MonoObject* self, float value) { Body(self).SetGravityScale(value); }
uint8_t Rigidbody2D_get_isKinematic(MonoObject* self) { return Body(self).GetIsKinematic() ? 1 : 0; }
void Rigidbody2D_set_isKinematic(MonoObject* self, uint8_t value) { Body(self).SetIsKinematic(value != 0); }
// fixedAngle and freezeRotation are one setting: the freeze-rotation bit of the constraints.
uint8_t Rigidbody2D_get_fixedAngle(MonoObject* self) { return (Body(self).GetConstraints() & kFreezeRotationBit) != 0 ? 1 : 0; }
void Rigidbody2D_set_fixedAngle(MonoObject* self, uint8_t value) { Body(self).SetFreezeRotation(value != 0); }
uint8_t Rigidbody2D_get_freezeRotation(MonoObject* self) { return Rigidbody2D_get_fixedAngle(self); }
// Forwards the raw byte, leaving the non-zero test to the fixedAngle setter. Both names go through
// one path, so they cannot drift apart.
void Rigidbody2D_set_freezeRotation(MonoObject* self, uint8_t value) { Rigidbody2D_set_fixedAngle(self, value); }
int32_t Rigidbody2D_get_constraints(MonoObject* self) { return Body(self).GetConstraints(); }
// The value is the whole mask, not a bit to add: 1 and 2 are the X and Y positions, 4 the
// rotation. To freeze one more axis, a caller has to combine the current mask with the new bit
// first.
void Rigidbody2D_set_constraints(MonoObject* self, int32_t value) { Body(self).SetConstraints(value); }
uint8_t Rigidbody2D_IsSleeping(MonoObject* self) { return Body(self).IsSleeping() ? 1 : 0; }
// The exact negation of IsSleeping, which is false when there is no Box2D body. A component
// without a body therefore reports awake, and a result of 1 does not prove that a body exists.
uint8_t Rigidbody2D_IsAwake(MonoObject* self) { return Body(self).IsSleeping() ? 0 : 1; }
void Rigidbody2D_Sleep(MonoObject* self) { Body(self).SetSleepState(true); }
void Rigidbody2D_WakeUp(MonoObject* self) { Body(self).SetSleepState(false); }
// Derived from the body's enabled flag rather than a serialized setting, so 0 means either a
// disabled body or no body at all.
uint8_t Rigidbody2D_get_simulated(MonoObject* self) { return Body(self).GetSimulated() ? 1 : 0; }
void Rigidbody2D_set_simulated(MonoObject* self, uint8_t value) { Body(self).SetSimulated(value != 0); }
int32_t Rigidbody2D_get_interpolation(MonoObject* self) { return Body(self).GetInterpolation(); }
// The narrowing happens before the setter sees the value, so some out-of-range numbers turn into
// valid modes: 257 becomes 1 (kInterpolate), while -1 becomes 255, which matches no mode.
void Rigidbody2D_set_interpolation(MonoObject* self, int32_t value) { Body(self).SetInterpolation((uint8_t)value); }
int32_t Rigidbody2D_get_sleepMode(MonoObject* self) { return Body(self).GetSleepMode(); }
void Rigidbody2D_set_sleepMode(MonoObject* self, int32_t value) { Body(self).SetSleepMode((uint8_t)value); }
int32_t Rigidbody2D_get_collisionDetectionMode(MonoObject* self) { return Body(self).GetCollisionDetectionMode(); }
void Rigidbody2D_set_collisionDetectionMode(MonoObject* self, int32_t value) { Body(self).SetCollisionDetectionMode((uint8_t)value); }

// --- touching ---
uint8_t Rigidbody2D_IsTouching(MonoObject* self, MonoObject* collider)
{
    // Resolved before the collider is looked at, so the body is bound even when the collider
    // argument is null.
    Rigidbody2D& body = Body(self);
    // The cast is unchecked: it relies on the managed signature admitting only Collider2D objects.
    // A null argument skips the wrapper lookup.
    Collider2D* other = collider != nullptr ? static_cast<Collider2D*>(Scripting::GetCachedPtrFromScriptingWrapper(collider)) : nullptr;
    // && binds tighter than ?:, so the whole conjunction is the condition. A null collider answers
    // 0 and never reaches IsTouching.
    return other != nullptr && body.IsTouching(other) ? 1 : 0;
}
// The cast keeps the bit pattern, so a mask with layer 31 set, negative as an int, still selects
// the right layers; -1 becomes 0xFFFFFFFF, all 32 layers.
uint8_t Rigidbody2D_IsTouchingLayers(MonoObject* self, int32_t layerMask) { return Body(self).IsTouchingLayers((uint32_t)layerMask) ? 1 : 0; }
uint8_t Rigidbody2D_INTERNAL_CALL_OverlapPoint(MonoObject* self, Vector2f* point) { return Body(self).OverlapPoint(*point) ? 1 : 0; }

// --- forces (mode 0 force, any other value impulse) ---
void Rigidbody2D_INTERNAL_CALL_AddForce(MonoObject* self, Vector2f* force, int32_t mode) { Body(self).AddForce(*force, mode); }
void Rigidbody2D_INTERNAL_CALL_AddRelativeForce(MonoObject* self, Vector2f* force, int32_t mode) { Body(self).AddRelativeForce(*force, mode); }
void Rigidbody2D_INTERNAL_CALL_AddForceAtPosition(MonoObject* self, Vector2f* force, Vector2f* position, int32_t mode)
{
    Body(self).AddForceAtPosition(*force, *position, mode);
}
void Rigidbody2D_AddTorque(MonoObject* self, float torque, int32_t mode) { Body(self).AddTorque(torque, mode); }

// --- points and vectors between the body's space and the world ---
void Rigidbody2D_INTERNAL_CALL_GetPoint(MonoObject* self, Vector2f* point, Vector2f* value) { *value = Body(self).GetPoint(*point); }
// The reverse of GetPoint: the argument is in the body's space. The result is returned by value
// and stored only afterwards, so point and value may be the same address.
void Rigidbody2D_INTERNAL_CALL_GetRelativePoint(MonoObject* self, Vector2f* point, Vector2f* value) { *value = Body(self).GetRelativePoint(*point); }
void Rigidbody2D_INTERNAL_CALL_GetVector(MonoObject* self, Vector2f* vector, Vector2f* value) { *value = Body(self).GetVector(*vector); }
void Rigidbody2D_INTERNAL_CALL_GetRelativeVector(MonoObject* self, Vector2f* vector, Vector2f* value)
{
    *value = Body(self).GetRelativeVector(*vector);
}
void Rigidbody2D_INTERNAL_CALL_GetPointVelocity(MonoObject* self, Vector2f* point, Vector2f* value) { *value = Body(self).GetPointVelocity(*point); }
// Takes the point in the body's space, where GetPointVelocity takes it in world space.
void Rigidbody2D_INTERNAL_CALL_GetRelativePointVelocity(MonoObject* self, Vector2f* point, Vector2f* value)
{
    *value = Body(self).GetRelativePointVelocity(*point);
}

// --- PhysicsMaterial2D ---
// The managed material under construction gets a new engine material of the name.
void PhysicsMaterial2D_Internal_Create(MonoObject* mat, MonoString* name)
{
    // A null name becomes an empty string without being converted. The local must outlive the
    // creation call, because c_str() points into its storage.
    const QorvaStr text = name != nullptr ? scripting_cpp_string_for(name) : QorvaStr();
    // The native material is created first, then tied to the managed object. The property calls
    // below depend on that tie, since they find the material through the managed object.
    Scripting::AttachWrapperToObject(mat, PhysicsMaterial2D::CreateFromScript(text.c_str()));
}
float PhysicsMaterial2D_get_friction(MonoObject* self) { return Bound<PhysicsMaterial2D>(self).GetFriction(); }
// Bound is named with its type here because the Body helper resolves only Rigidbody2D.
void PhysicsMaterial2D_set_friction(MonoObject* self, float value) { Bound<PhysicsMaterial2D>(self).SetFriction(value); }
float PhysicsMaterial2D_get_bounciness(MonoObject* self) { return Bound<PhysicsMaterial2D>(self).GetBounciness(); }
void PhysicsMaterial2D_set_bounciness(MonoObject* self, float value) { Bound<PhysicsMaterial2D>(self).SetBounciness(value); }
}
