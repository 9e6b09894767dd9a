// The physics module's scripting bindings: QorvaEngine.Rigidbody's sleep state, mass, kinematic
// switch and gravity flag.
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "Physics/PhysicsBindings.h"
#include "Physics/Rigidbody.h"
#include "PhysicsModuleBindings.gen.h"

namespace
{
Rigidbody& BodyOf(MonoObject* self)
{
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *static_cast<Rigidbody*>(native);
}
}  // namespace

extern "C" {
uint8_t Rigidbody_IsSleeping(MonoObject* self) { return BodyOf(self).IsSleeping() ? 1 : 0; }
void Rigidbody_WakeUp(MonoObject* self) { BodyOf(self).WakeUp(); }
void Rigidbody_Sleep(MonoObject* self) { BodyOf(self).Sleep(); }
float Rigidbody_get_mass(MonoObject* self) { return BodyOf(self).GetMass(); }
void Rigidbody_set_mass(MonoObject* self, float value) { BodyOf(self).SetMass(value); }
uint8_t Rigidbody_get_isKinematic(MonoObject* self) { return BodyOf(self).GetIsKinematic() ? 1 : 0; }
void Rigidbody_set_isKinematic(MonoObject* self, uint8_t value) { BodyOf(self).SetIsKinematic(value != 0); }
uint8_t Rigidbody_get_useGravity(MonoObject* self) { return BodyOf(self).GetUseGravity() ? 1 : 0; }
void Rigidbody_set_useGravity(MonoObject* self, uint8_t value) { BodyOf(self).SetUseGravity(value != 0); }
}  // extern "C"

void RegisterPhysicsBindings() { RegisterBindingGroup(kPhysicsBindingNames, kPhysicsBindingFunctions); }
