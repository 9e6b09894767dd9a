// QorvaEngine.CharacterController's internal calls: Move and SimpleMove, the move's results and the
// capsule's settings. The collision flags, radius, height and detect-collisions switch read the stored
// values; every other call goes through the controller's own operation.
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Physics/CharacterController.h"
#include "Physics/WheelCollider.h"  // the records the module's table passes
#include "PhysicsModuleBindings.gen.h"

namespace
{
// Turns a script object into its native controller for every call below. A null self and a wrapper
// whose cached pointer is null (no native object behind it) both end in the same raise.
CharacterController& ControllerOf(MonoObject* self)
{
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    // Reached with a null pointer if the raise above returned, so this relies on the raise leaving
    // the function. The cast is unchecked: self must wrap a CharacterController.
    return *static_cast<CharacterController*>(native);
}
}  // namespace

extern "C" {
// Vectors cross the boundary by pointer and must be valid, while booleans cross as one byte
// holding 0 or 1.
uint8_t CharacterController_INTERNAL_CALL_SimpleMove(MonoObject* self, Vector3f* speed) { return ControllerOf(self).SimpleMove(*speed) ? 1 : 0; }
int32_t CharacterController_INTERNAL_CALL_Move(MonoObject* self, Vector3f* motion) { return ControllerOf(self).Move(*motion); }
// Derived from the below bit (4) of the flags that get_collisionFlags returns, so the two agree:
// flags 5 (sides and below) give 1, flags 2 (above) give 0.
uint8_t CharacterController_get_isGrounded(MonoObject* self) { return ControllerOf(self).IsGrounded() ? 1 : 0; }
// The result is copied into the caller's storage, so a later move does not change a velocity the
// script has already read.
void CharacterController_INTERNAL_get_velocity(MonoObject* self, Vector3f* value) { *value = ControllerOf(self).GetVelocity(); }
// The flags are a mask of 1, 2 and 4, so the change from unsigned to signed keeps the value.
int32_t CharacterController_get_collisionFlags(MonoObject* self) { return (int32_t)ControllerOf(self).GetCollisionFlags(); }
float CharacterController_get_radius(MonoObject* self) { return ControllerOf(self).GetRadius(); }
void CharacterController_set_radius(MonoObject* self, float value) { ControllerOf(self).SetRadius(value); }
float CharacterController_get_height(MonoObject* self) { return ControllerOf(self).GetHeight(); }
void CharacterController_set_height(MonoObject* self, float value) { ControllerOf(self).SetHeight(value); }
void CharacterController_INTERNAL_get_center(MonoObject* self, Vector3f* value) { *value = ControllerOf(self).GetCenter(); }
void CharacterController_INTERNAL_set_center(MonoObject* self, Vector3f* value) { ControllerOf(self).SetCenter(*value); }
float CharacterController_get_slopeLimit(MonoObject* self) { return ControllerOf(self).GetSlopeLimit(); }
void CharacterController_set_slopeLimit(MonoObject* self, float value) { ControllerOf(self).SetSlopeLimit(value); }
float CharacterController_get_stepOffset(MonoObject* self) { return ControllerOf(self).GetStepOffset(); }
void CharacterController_set_stepOffset(MonoObject* self, float value) { ControllerOf(self).SetStepOffset(value); }
float CharacterController_get_skinWidth(MonoObject* self) { return ControllerOf(self).GetSkinWidth(); }
void CharacterController_set_skinWidth(MonoObject* self, float value) { ControllerOf(self).SetSkinWidth(value); }
uint8_t CharacterController_get_detectCollisions(MonoObject* self) { return ControllerOf(self).GetDetectCollisions() ? 1 : 0; }
// Any nonzero byte counts as true, not just 1.
void CharacterController_set_detectCollisions(MonoObject* self, uint8_t value) { ControllerOf(self).SetDetectCollisions(value != 0); }
uint8_t CharacterController_get_enableOverlapRecovery(MonoObject* self) { return ControllerOf(self).GetEnableOverlapRecovery() ? 1 : 0; }
void CharacterController_set_enableOverlapRecovery(MonoObject* self, uint8_t value) { ControllerOf(self).SetEnableOverlapRecovery(value != 0); }
}  // extern "C"
