// QorvaEngine.WheelCollider's internal calls: the stored settings read directly and written through
// the wheel's setters; the controls, queries, ground hit and world pose through its operations.
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Physics/WheelCollider.h"

#include <cstring>

#include "PhysicsModuleBindings.gen.h"

namespace
{
// Gives each binding below its native wheel from the managed wrapper. A null wrapper and a wrapper
// whose cached native pointer is null take the same path, so a call on either raises the null
// exception instead of reaching a setter or query.
WheelCollider& WheelOf(MonoObject* self)
{
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    // The dereference that follows has no null check of its own, so it depends on this call not
    // returning.
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    // The cast is unchecked: self must wrap a WheelCollider, not just any Object.
    return *static_cast<WheelCollider*>(native);
}
}  // namespace

extern "C" {
// Structs cross by pointer and scalars by value. The getter copies out of a const reference, so a
// script that edits its copy changes nothing on the wheel until it passes the copy back through
// the setter.
void WheelCollider_INTERNAL_get_center(MonoObject* self, Vector3f* value) { *value = WheelOf(self).GetCenter(); }
void WheelCollider_INTERNAL_set_center(MonoObject* self, Vector3f* value) { WheelOf(self).SetCenter(*value); }
// The stored, unscaled radius; GetScaledRadius is a separate query that scripts don't get here.
float WheelCollider_get_radius(MonoObject* self) { return WheelOf(self).GetRadius(); }
void WheelCollider_set_radius(MonoObject* self, float value) { WheelOf(self).SetRadius(value); }
float WheelCollider_get_suspensionDistance(MonoObject* self) { return WheelOf(self).GetSuspensionDistance(); }
void WheelCollider_set_suspensionDistance(MonoObject* self, float value) { WheelOf(self).SetSuspensionDistance(value); }
void WheelCollider_INTERNAL_get_suspensionSpring(MonoObject* self, JointSpring* value) { *value = WheelOf(self).GetSuspensionSpring(); }
void WheelCollider_INTERNAL_set_suspensionSpring(MonoObject* self, JointSpring* value) { WheelOf(self).SetSuspensionSpring(*value); }
float WheelCollider_get_forceAppPointDistance(MonoObject* self) { return WheelOf(self).GetForceAppPointDistance(); }
void WheelCollider_set_forceAppPointDistance(MonoObject* self, float value) { WheelOf(self).SetForceAppPointDistance(value); }
float WheelCollider_get_mass(MonoObject* self) { return WheelOf(self).GetMass(); }
void WheelCollider_set_mass(MonoObject* self, float value) { WheelOf(self).SetMass(value); }
float WheelCollider_get_wheelDampingRate(MonoObject* self) { return WheelOf(self).GetWheelDampingRate(); }
void WheelCollider_set_wheelDampingRate(MonoObject* self, float value) { WheelOf(self).SetWheelDampingRate(value); }
void WheelCollider_INTERNAL_get_forwardFriction(MonoObject* self, WheelFrictionCurve* value) { *value = WheelOf(self).GetForwardFriction(); }
// Replaces the whole curve: to change stiffness alone, a script reads the curve, edits it and
// writes it all back.
void WheelCollider_INTERNAL_set_forwardFriction(MonoObject* self, WheelFrictionCurve* value) { WheelOf(self).SetForwardFriction(*value); }
void WheelCollider_INTERNAL_get_sidewaysFriction(MonoObject* self, WheelFrictionCurve* value) { *value = WheelOf(self).GetSidewaysFriction(); }
void WheelCollider_INTERNAL_set_sidewaysFriction(MonoObject* self, WheelFrictionCurve* value) { WheelOf(self).SetSidewaysFriction(*value); }
// Motor torque, brake torque and steer angle have no field in WheelCollider, unlike the settings
// above.
float WheelCollider_get_motorTorque(MonoObject* self) { return WheelOf(self).GetMotorTorque(); }
void WheelCollider_set_motorTorque(MonoObject* self, float value) { WheelOf(self).SetMotorTorque(value); }
float WheelCollider_get_brakeTorque(MonoObject* self) { return WheelOf(self).GetBrakeTorque(); }
void WheelCollider_set_brakeTorque(MonoObject* self, float value) { WheelOf(self).SetBrakeTorque(value); }
float WheelCollider_get_steerAngle(MonoObject* self) { return WheelOf(self).GetSteerAngle(); }
void WheelCollider_set_steerAngle(MonoObject* self, float value) { WheelOf(self).SetSteerAngle(value); }
uint8_t WheelCollider_get_isGrounded(MonoObject* self) { return WheelOf(self).IsGrounded() ? 1 : 0; }
void WheelCollider_ConfigureVehicleSubsteps(MonoObject* self, float speedThreshold, int32_t stepsBelowThreshold, int32_t stepsAboveThreshold)
{
    WheelOf(self).ConfigureVehicleSubsteps(speedThreshold, stepsBelowThreshold, stepsAboveThreshold);
}
float WheelCollider_get_sprungMass(MonoObject* self) { return WheelOf(self).GetSprungMass(); }
float WheelCollider_get_rpm(MonoObject* self) { return WheelOf(self).GetRpm(); }

// Without ground contact the caller's record is left as it was.
uint8_t WheelCollider_GetGroundHit(MonoObject* self, ManagedWheelHit* hit)
{
    // Filled locally because its last member is a native Collider*, where the managed record needs
    // a wrapper.
    WheelHit native;
    if (!WheelOf(self).GetGroundHit(native))
        return 0;
    // Copies 15 floats, 60 bytes: four vectors (48) plus force and the two slips (12). It stops
    // before the padding at 60 and the pointer at 64.
    std::memcpy(hit->values, &native, sizeof(hit->values));
    // A managed reference needs the write barrier so the garbage collector sees the store; a plain
    // copy would bypass it. A hit without a collider stores null.
    mono_gc_wbarrier_generic_store(&hit->collider, native.collider != nullptr ? Scripting::ScriptingWrapperFor(native.collider) : nullptr);
    return 1;
}

// Writes straight into the caller's two values and, unlike the ground hit, returns no success
// flag.
void WheelCollider_GetWorldPose(MonoObject* self, Vector3f* pos, Quaternionf* quat) { WheelOf(self).GetWorldPose(*pos, *quat); }
}  // extern "C"
