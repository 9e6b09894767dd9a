// The internal calls of the managed colliders, ConstantForce and PhysicMaterial: stored values read
// directly, every setter through the component's own operation (so each kind keeps its behaviour),
// and the collider's own ray, bounds, closest point and per-collider material.
#include "Foundation/Log/Log.h"
#include "Meshes/Mesh.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingStrings.h"
#include "Physics/BoxCollider.h"
#include "Physics/CapsuleCollider.h"
#include "Physics/ConstantForce.h"
#include "Physics/MeshCollider.h"
#include "Physics/PhysicMaterial.h"
#include "Physics/Rigidbody.h"
#include "Physics/SceneQueries.h"
#include "Physics/SphereCollider.h"
#include "Physics/WheelCollider.h"  // the records the module's table passes
#include "PhysicsModuleBindings.gen.h"

#include <cmath>
#include <cstring>

namespace
{
// The engine object behind a wrapper; a null or unbound one raises the null exception.
template<class T>
T& Bound(MonoObject* self)
{
    // A null wrapper and a wrapper without an engine object both end up as a null native pointer,
    // so the one test below covers both.
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    // The dereference below relies on this raise leaving the function. Callers therefore get a
    // valid reference or never continue, and need no null test of their own.
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    // The cast is unchecked. T must be the engine class, or a base of it, that the managed class
    // behind the wrapper stands for, so each binding has to name the right type.
    return *static_cast<T*>(native);
}

// Passes null through, so a missing body, material or mesh reaches the script as null and not as
// an exception.
MonoObject* ComponentWrapperOf(Object* object) { return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr; }

// Unlike Bound, this accepts a null or destroyed wrapper and answers 0. It serves arguments, where
// null is a legitimate value that clears a reference, while Bound serves the receiver.
int InstanceIDOf(MonoObject* wrapper)
{
    Object* native = wrapper != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(wrapper) : nullptr;
    return native != nullptr ? native->GetInstanceID() : 0;
}
}  // namespace

extern "C" {
// --- Collider ---
uint8_t Collider_get_enabled(MonoObject* self) { return Bound<Collider>(self).GetEnabled() ? 1 : 0; }
// Booleans cross the script boundary as single bytes. Setters take any nonzero byte as true, and
// getters return exactly 0 or 1.
void Collider_set_enabled(MonoObject* self, uint8_t value) { Bound<Collider>(self).SetEnabled(value != 0); }
MonoObject* Collider_get_attachedRigidbody(MonoObject* self) { return ComponentWrapperOf(Bound<Collider>(self).GetRigidbody()); }
uint8_t Collider_get_isTrigger(MonoObject* self) { return Bound<Collider>(self).GetIsTrigger() ? 1 : 0; }
void Collider_set_isTrigger(MonoObject* self, uint8_t value) { Bound<Collider>(self).SetIsTrigger(value != 0); }
float Collider_get_contactOffset(MonoObject* self) { return Bound<Collider>(self).GetContactOffset(); }
void Collider_set_contactOffset(MonoObject* self, float value) { Bound<Collider>(self).SetContactOffset(value); }

// Reading `material` gives the collider a copy of a shared material of its own (kept from then on).
MonoObject* Collider_get_material(MonoObject* self)
{
    Collider& collider = Bound<Collider>(self);
    // May be null when no material is assigned. The null is passed on, and GetInstantiatedMaterial
    // decides what the collider gets.
    PhysicMaterial* shared = collider.GetMaterial().Dereference();
    // The collider is passed along as the owner, which lets the call tell a material that already
    // belongs to this collider from one that is shared.
    PhysicMaterial* own = PhysicMaterial::GetInstantiatedMaterial(shared, &collider);
    // The reference is written back only when a different material came out. Say the collider
    // holds shared material 40 and the first read makes copy 41: 41 is stored. The next read
    // starts from 41, gets it back and skips the write. Without the write-back, the script would
    // be changing a copy that the collider does not use.
    if (own != shared)
        collider.SetMaterial(PPtr<PhysicMaterial>::FromInstanceID(own != nullptr ? own->GetInstanceID() : 0));
    return ComponentWrapperOf(own);
}

void Collider_set_material(MonoObject* self, MonoObject* value)
{
    // A null or destroyed material becomes ID 0, so assigning null clears the collider's material,
    // while a null receiver still raises the exception.
    Bound<Collider>(self).SetMaterial(PPtr<PhysicMaterial>::FromInstanceID(InstanceIDOf(value)));
}

// Returns the assigned material itself and makes no copy, unlike Collider_get_material. Changes a
// script makes through it reach the other colliders that use the same material.
MonoObject* Collider_get_sharedMaterial(MonoObject* self) { return ComponentWrapperOf(Bound<Collider>(self).GetMaterial().Dereference()); }

void Collider_INTERNAL_CALL_ClosestPointOnBounds(MonoObject* self, Vector3f* position, Vector3f* value)
{
    // The collider also reports the squared distance, but the script call has no place for it, so
    // it is dropped.
    float squaredDistance = 0;
    Bound<Collider>(self).ClosestPointOnBounds(*position, *value, squaredDistance);
}

void Collider_INTERNAL_get_bounds(MonoObject* self, AABB* value) { *value = Bound<Collider>(self).GetBounds(); }

// The ray against this collider alone; a hit names this very managed collider.
uint8_t Collider_INTERNAL_CALL_Internal_Raycast(MonoObject* col, Ray* ray, RaycastHit* hitInfo, float maxDistance)
{
    // Cleared before anything can fail, so a miss or a null receiver leaves no stale collider in
    // the caller's struct. The struct may lie in managed memory, so the reference is stored
    // through the write barrier. A plain assignment could hide it from the garbage collector.
    mono_gc_wbarrier_generic_store(&hitInfo->collider, nullptr);
    // The query fills a local record, so on a miss the script's struct keeps its old values apart
    // from the cleared collider.
    RaycastHit out;
    if (!Bound<Collider>(col).Raycast(*ray, maxDistance, out))
        return 0;
    // Copies only the bytes that precede the collider field. This depends on the layout: every
    // plain field must stay in front of collider, as one placed after it would not reach the
    // script.
    std::memcpy(static_cast<void*>(hitInfo), &out, offsetof(RaycastHit, collider));
    // Stores the wrapper the script called on, so no lookup is needed and the reference compares
    // equal to the script's own. It goes through the barrier for the same reason as the clearing
    // above.
    mono_gc_wbarrier_generic_store(&hitInfo->collider, col);
    return 1;
}

// --- the primitive colliders and the mesh collider ---
void BoxCollider_INTERNAL_get_center(MonoObject* self, Vector3f* value) { *value = Bound<BoxCollider>(self).GetCenter(); }
// Vectors cross the boundary by address, both in and out. The value is handed to the component as
// it came, so any limit on it has to be applied by the component's setter. The same holds for the
// sphere and capsule setters below.
void BoxCollider_INTERNAL_set_center(MonoObject* self, Vector3f* value) { Bound<BoxCollider>(self).SetCenter(*value); }
void BoxCollider_INTERNAL_get_size(MonoObject* self, Vector3f* value) { *value = Bound<BoxCollider>(self).GetSize(); }
void BoxCollider_INTERNAL_set_size(MonoObject* self, Vector3f* value) { Bound<BoxCollider>(self).SetSize(*value); }
void SphereCollider_INTERNAL_get_center(MonoObject* self, Vector3f* value) { *value = Bound<SphereCollider>(self).GetCenter(); }
void SphereCollider_INTERNAL_set_center(MonoObject* self, Vector3f* value) { Bound<SphereCollider>(self).SetCenter(*value); }
float SphereCollider_get_radius(MonoObject* self) { return Bound<SphereCollider>(self).GetRadius(); }
void SphereCollider_set_radius(MonoObject* self, float value) { Bound<SphereCollider>(self).SetRadius(value); }
void CapsuleCollider_INTERNAL_get_center(MonoObject* self, Vector3f* value) { *value = Bound<CapsuleCollider>(self).GetCenter(); }
void CapsuleCollider_INTERNAL_set_center(MonoObject* self, Vector3f* value) { Bound<CapsuleCollider>(self).SetCenter(*value); }
float CapsuleCollider_get_radius(MonoObject* self) { return Bound<CapsuleCollider>(self).GetRadius(); }
void CapsuleCollider_set_radius(MonoObject* self, float value) { Bound<CapsuleCollider>(self).SetRadius(value); }
float CapsuleCollider_get_height(MonoObject* self) { return Bound<CapsuleCollider>(self).GetHeight(); }
void CapsuleCollider_set_height(MonoObject* self, float value) { Bound<CapsuleCollider>(self).SetHeight(value); }
int32_t CapsuleCollider_get_direction(MonoObject* self) { return Bound<CapsuleCollider>(self).GetDirection(); }
// The integer is forwarded without a range check here.
void CapsuleCollider_set_direction(MonoObject* self, int32_t value) { Bound<CapsuleCollider>(self).SetDirection(value); }
// Dereferences the stored mesh reference, so the script gets null when it leads to no mesh.
MonoObject* MeshCollider_get_sharedMesh(MonoObject* self) { return ComponentWrapperOf(Bound<MeshCollider>(self).GetSharedMesh().Dereference()); }
// Takes a bare instance ID where the material setter wraps one in a PPtr. A null or destroyed mesh
// becomes ID 0, which clears the reference.
void MeshCollider_set_sharedMesh(MonoObject* self, MonoObject* value) { Bound<MeshCollider>(self).SetSharedMesh(InstanceIDOf(value)); }
uint8_t MeshCollider_get_convex(MonoObject* self) { return Bound<MeshCollider>(self).GetConvex() ? 1 : 0; }
void MeshCollider_set_convex(MonoObject* self, uint8_t value) { Bound<MeshCollider>(self).SetConvex(value != 0); }

// --- ConstantForce: the stored vectors, nothing more until the next fixed step applies them ---
void ConstantForce_INTERNAL_get_force(MonoObject* self, Vector3f* value) { *value = Bound<ConstantForce>(self).GetForce(); }
void ConstantForce_INTERNAL_set_force(MonoObject* self, Vector3f* value) { Bound<ConstantForce>(self).SetForce(*value); }
void ConstantForce_INTERNAL_get_relativeForce(MonoObject* self, Vector3f* value) { *value = Bound<ConstantForce>(self).GetRelativeForce(); }
void ConstantForce_INTERNAL_set_relativeForce(MonoObject* self, Vector3f* value) { Bound<ConstantForce>(self).SetRelativeForce(*value); }
void ConstantForce_INTERNAL_get_torque(MonoObject* self, Vector3f* value) { *value = Bound<ConstantForce>(self).GetTorque(); }
void ConstantForce_INTERNAL_set_torque(MonoObject* self, Vector3f* value) { Bound<ConstantForce>(self).SetTorque(*value); }
void ConstantForce_INTERNAL_get_relativeTorque(MonoObject* self, Vector3f* value) { *value = Bound<ConstantForce>(self).GetRelativeTorque(); }
void ConstantForce_INTERNAL_set_relativeTorque(MonoObject* self, Vector3f* value) { Bound<ConstantForce>(self).SetRelativeTorque(*value); }

// --- PhysicMaterial ---
// The managed material under construction gets a new engine material of the name (no `this` test).
void PhysicMaterial_Internal_CreateDynamicsMaterial(MonoObject* mat, MonoString* name)
{
    // A null name is replaced by an empty string before any conversion. The text is held in a
    // local because the c_str pointer passed below is valid only while that string lives.
    const QorvaStr text = name != nullptr ? scripting_cpp_string_for(name) : QorvaStr();
    PhysicMaterial* material = PhysicMaterial::CreateFromScript(text.c_str());
    // Until this line the managed object has no engine object, and a property call on it would
    // raise the null exception through Bound. The material therefore has to be created first and
    // attached last.
    Scripting::AttachWrapperToObject(mat, material);
}
float PhysicMaterial_get_dynamicFriction(MonoObject* self) { return Bound<PhysicMaterial>(self).GetDynamicFriction(); }
void PhysicMaterial_set_dynamicFriction(MonoObject* self, float value) { Bound<PhysicMaterial>(self).SetDynamicFriction(value); }
float PhysicMaterial_get_staticFriction(MonoObject* self) { return Bound<PhysicMaterial>(self).GetStaticFriction(); }
void PhysicMaterial_set_staticFriction(MonoObject* self, float value) { Bound<PhysicMaterial>(self).SetStaticFriction(value); }
float PhysicMaterial_get_bounciness(MonoObject* self) { return Bound<PhysicMaterial>(self).GetBounciness(); }
void PhysicMaterial_set_bounciness(MonoObject* self, float value) { Bound<PhysicMaterial>(self).SetBounciness(value); }
// The second frictions of older materials: 0, and writes ignored (no `this` test); the first write
// says once that they have no effect.
float PhysicMaterial_get_unusedFriction(MonoObject*) { return 0.0f; }
void PhysicMaterial_set_unusedFriction(MonoObject*, float)
{
    // One flag for the whole process, not one per material: after the first write to any material,
    // writes to all others stay silent too.
    static bool told = false;
    if (told)
        return;
    // Set before the warning goes out, so a write made while the warning is being handled cannot
    // issue it again.
    told = true;
    // The text names both properties because this function is not told which of them was written.
    WarningString("PhysicMaterial.dynamicFriction2 and staticFriction2 have no effect: the physics engine has no second friction direction");
}
int32_t PhysicMaterial_get_frictionCombine(MonoObject* self) { return Bound<PhysicMaterial>(self).GetFrictionCombine(); }
// The combine mode travels as a plain integer in both directions and is not checked here. Bounce
// combine below works the same way.
void PhysicMaterial_set_frictionCombine(MonoObject* self, int32_t value) { Bound<PhysicMaterial>(self).SetFrictionCombine(value); }
int32_t PhysicMaterial_get_bounceCombine(MonoObject* self) { return Bound<PhysicMaterial>(self).GetBounceCombine(); }
void PhysicMaterial_set_bounceCombine(MonoObject* self, int32_t value) { Bound<PhysicMaterial>(self).SetBounceCombine(value); }
}  // extern "C"
