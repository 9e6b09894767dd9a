// QorvaEngine.Rigidbody's internal calls: the body's settings, motion, forces, point velocities, the
// mass distribution and the body sweeps, each through the body's own operation.
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Physics/PhysicsBindings.h"
#include "Physics/PhysicsManager.h"
#include "Physics/Rigidbody.h"
#include "Physics/SceneQueries.h"
#include "Physics/WheelCollider.h"  // the records the module's table passes
#include "PhysicsModuleBindings.gen.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// Turns the managed wrapper into the native body. A null wrapper and one whose native object is
// gone take the same path: the managed null exception is raised. The return below dereferences the
// pointer, so it relies on that raise leaving the function. The cast is not checked at run time,
// so a binding that calls this must be registered for Rigidbody wrappers.
Rigidbody& BodyOf(MonoObject* self)
{
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *static_cast<Rigidbody*>(native);
}

// The unit direction of a sweep, or false for one of length 1e-5 or less.
bool SweepDirection(const Vector3f& direction, Vector3f& unit)
{
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // The test is negated so that a NaN length, for which the comparison is false, is refused too.
    // On refusal unit keeps whatever it held, so callers must test the result before they read it.
    if (!(length > 1e-5f))
        return false;
    // The direction (0, 0, 2) has length 2, is scaled by 0.5 and becomes (0, 0, 1); (0.000001, 0,
    // 0) never gets here.
    unit = direction * (1.0f / length);
    return true;
}

// The layers a body's sweep meets: its layer's row of the collision matrix (every layer but 2 for
// a layer number beyond the matrix).
int SweepMask(Rigidbody& body)
{
    const int layer = body.GetGameObject().GetLayer();
    // The matrix is indexed by 32 layers, 0 to 31, so other numbers must not reach the manager. -5
    // is the complement of 4: every bit set but bit 2.
    if (layer < 0 || layer > 31)
        return -5;
    return (int)GetPhysicsManager().GetLayerCollisionMask(layer);
}

// Bodies sweep out to the largest finite float at most.
float SweepDistance(float maxDistance) { return std::isinf(maxDistance) && maxDistance > 0 ? FLT_MAX : maxDistance; }
}  // namespace

extern "C" {
// Vectors and quaternions cross the managed boundary by address: a getter fills the caller's value
// and a setter reads from it. The pointer must be valid in both cases, as it is dereferenced
// directly.
void Rigidbody_INTERNAL_get_velocity(MonoObject* self, Vector3f* value) { *value = BodyOf(self).GetVelocity(); }
void Rigidbody_INTERNAL_set_velocity(MonoObject* self, Vector3f* value) { BodyOf(self).SetVelocity(*value); }
void Rigidbody_INTERNAL_get_angularVelocity(MonoObject* self, Vector3f* value) { *value = BodyOf(self).GetAngularVelocity(); }
void Rigidbody_INTERNAL_set_angularVelocity(MonoObject* self, Vector3f* value) { BodyOf(self).SetAngularVelocity(*value); }
float Rigidbody_get_drag(MonoObject* self) { return BodyOf(self).GetDrag(); }
void Rigidbody_set_drag(MonoObject* self, float value) { BodyOf(self).SetDrag(value); }
float Rigidbody_get_angularDrag(MonoObject* self) { return BodyOf(self).GetAngularDrag(); }
void Rigidbody_set_angularDrag(MonoObject* self, float value) { BodyOf(self).SetAngularDrag(value); }
float Rigidbody_get_mass(MonoObject* self) { return BodyOf(self).GetMass(); }
void Rigidbody_set_mass(MonoObject* self, float value) { BodyOf(self).SetMass(value); }
void Rigidbody_INTERNAL_CALL_SetDensity(MonoObject* self, float density) { BodyOf(self).SetDensity(density); }
// Booleans travel as one byte: 0 or 1 goes out, and a nonzero byte coming in counts as true.
uint8_t Rigidbody_get_useGravity(MonoObject* self) { return BodyOf(self).GetUseGravity() ? 1 : 0; }
void Rigidbody_set_useGravity(MonoObject* self, uint8_t value) { BodyOf(self).SetUseGravity(value != 0); }
float Rigidbody_get_maxDepenetrationVelocity(MonoObject* self) { return BodyOf(self).GetMaxDepenetrationVelocity(); }
void Rigidbody_set_maxDepenetrationVelocity(MonoObject* self, float value) { BodyOf(self).SetMaxDepenetrationVelocity(value); }
uint8_t Rigidbody_get_isKinematic(MonoObject* self) { return BodyOf(self).GetIsKinematic() ? 1 : 0; }
void Rigidbody_set_isKinematic(MonoObject* self, uint8_t value) { BodyOf(self).SetIsKinematic(value != 0); }
uint8_t Rigidbody_get_freezeRotation(MonoObject* self) { return BodyOf(self).GetFreezeRotation() ? 1 : 0; }
void Rigidbody_set_freezeRotation(MonoObject* self, uint8_t value) { BodyOf(self).SetFreezeRotation(value != 0); }
// Enumerations and masks pass as plain 32-bit integers with no range test here, so judging an
// unknown value is left to the body's own method.
int32_t Rigidbody_get_constraints(MonoObject* self) { return BodyOf(self).GetConstraints(); }
void Rigidbody_set_constraints(MonoObject* self, int32_t value) { BodyOf(self).SetConstraints(value); }
int32_t Rigidbody_get_collisionDetectionMode(MonoObject* self) { return BodyOf(self).GetCollisionDetectionMode(); }
void Rigidbody_set_collisionDetectionMode(MonoObject* self, int32_t value) { BodyOf(self).SetCollisionDetectionMode(value); }
// The mode reaches the body unchanged. The force and torque methods treat a number they do not
// know as a plain force, so a stray value raises no exception.
void Rigidbody_INTERNAL_CALL_AddForce(MonoObject* self, Vector3f* force, int32_t mode) { BodyOf(self).AddForce(*force, mode); }
void Rigidbody_INTERNAL_CALL_AddRelativeForce(MonoObject* self, Vector3f* force, int32_t mode) { BodyOf(self).AddRelativeForce(*force, mode); }
void Rigidbody_INTERNAL_CALL_AddTorque(MonoObject* self, Vector3f* torque, int32_t mode) { BodyOf(self).AddTorque(*torque, mode); }
void Rigidbody_INTERNAL_CALL_AddRelativeTorque(MonoObject* self, Vector3f* torque, int32_t mode) { BodyOf(self).AddRelativeTorque(*torque, mode); }
void Rigidbody_INTERNAL_CALL_AddForceAtPosition(MonoObject* self, Vector3f* force, Vector3f* position, int32_t mode)
{
    BodyOf(self).AddForceAtPosition(*force, *position, mode);
}
void Rigidbody_INTERNAL_CALL_AddExplosionForce(MonoObject* self, float explosionForce, Vector3f* explosionPosition, float explosionRadius,
                                               float upwardsModifier, int32_t mode)
{
    BodyOf(self).AddExplosionForce(explosionForce, *explosionPosition, explosionRadius, upwardsModifier, mode);
}
void Rigidbody_INTERNAL_CALL_ClosestPointOnBounds(MonoObject* self, Vector3f* position, Vector3f* value)
{
    // The body's operation also reports the squared distance, which AddExplosionForce uses; the
    // managed call wants the point alone, so the distance is dropped here.
    float squaredDistance = 0;
    BodyOf(self).ClosestPointOnBounds(*position, *value, squaredDistance);
}
void Rigidbody_INTERNAL_CALL_GetRelativePointVelocity(MonoObject* self, Vector3f* relativePoint, Vector3f* value)
{
    *value = BodyOf(self).GetRelativePointVelocity(*relativePoint);
}
void Rigidbody_INTERNAL_CALL_GetPointVelocity(MonoObject* self, Vector3f* worldPoint, Vector3f* value) { *value = BodyOf(self).GetPointVelocity(*worldPoint); }
void Rigidbody_INTERNAL_get_centerOfMass(MonoObject* self, Vector3f* value) { *value = BodyOf(self).GetCenterOfMass(); }
void Rigidbody_INTERNAL_set_centerOfMass(MonoObject* self, Vector3f* value) { BodyOf(self).SetCenterOfMass(*value); }
void Rigidbody_INTERNAL_get_worldCenterOfMass(MonoObject* self, Vector3f* value) { *value = BodyOf(self).GetWorldCenterOfMass(); }
void Rigidbody_INTERNAL_get_inertiaTensorRotation(MonoObject* self, Quaternionf* value) { *value = BodyOf(self).GetInertiaTensorRotation(); }
void Rigidbody_INTERNAL_set_inertiaTensorRotation(MonoObject* self, Quaternionf* value) { BodyOf(self).SetInertiaTensorRotation(*value); }
void Rigidbody_INTERNAL_get_inertiaTensor(MonoObject* self, Vector3f* value) { *value = BodyOf(self).GetInertiaTensor(); }
void Rigidbody_INTERNAL_set_inertiaTensor(MonoObject* self, Vector3f* value) { BodyOf(self).SetInertiaTensor(*value); }
uint8_t Rigidbody_get_detectCollisions(MonoObject* self) { return BodyOf(self).GetDetectCollisions() ? 1 : 0; }
void Rigidbody_set_detectCollisions(MonoObject* self, uint8_t value) { BodyOf(self).SetDetectCollisions(value != 0); }
// Cone friction is not the kit's: false, and writes ignored.
uint8_t Rigidbody_get_useConeFriction(MonoObject* self)
{
    // The result is unused, but the call must stay: it raises the null exception for a missing or
    // destroyed body, as the working accessors do.
    BodyOf(self);
    return 0;
}
void Rigidbody_set_useConeFriction(MonoObject* self, uint8_t) { BodyOf(self); }
void Rigidbody_INTERNAL_get_position(MonoObject* self, Vector3f* value) { *value = BodyOf(self).GetPosition(); }
// Setting the position differs from MovePosition below. For a kinematic body this changes the pose
// at once and the target with it, where MovePosition sets the target alone; for other bodies it
// also marks the interpolation node to skip.
void Rigidbody_INTERNAL_set_position(MonoObject* self, Vector3f* value) { BodyOf(self).SetPosition(*value); }
void Rigidbody_INTERNAL_get_rotation(MonoObject* self, Quaternionf* value) { *value = BodyOf(self).GetRotation(); }
void Rigidbody_INTERNAL_set_rotation(MonoObject* self, Quaternionf* value) { BodyOf(self).SetRotation(*value); }
void Rigidbody_INTERNAL_CALL_MovePosition(MonoObject* self, Vector3f* position) { BodyOf(self).MovePosition(*position); }
void Rigidbody_INTERNAL_CALL_MoveRotation(MonoObject* self, Quaternionf* rot) { BodyOf(self).MoveRotation(*rot); }
int32_t Rigidbody_get_interpolation(MonoObject* self) { return BodyOf(self).GetInterpolation(); }
void Rigidbody_set_interpolation(MonoObject* self, int32_t value) { BodyOf(self).SetInterpolation(value); }
void Rigidbody_INTERNAL_CALL_Sleep(MonoObject* self) { BodyOf(self).Sleep(); }
uint8_t Rigidbody_INTERNAL_CALL_IsSleeping(MonoObject* self) { return BodyOf(self).IsSleeping() ? 1 : 0; }
void Rigidbody_INTERNAL_CALL_WakeUp(MonoObject* self) { BodyOf(self).WakeUp(); }
void Rigidbody_INTERNAL_CALL_ResetCenterOfMass(MonoObject* self) { BodyOf(self).ResetCenterOfMass(); }
void Rigidbody_INTERNAL_CALL_ResetInertiaTensor(MonoObject* self) { BodyOf(self).ResetInertiaTensor(); }
int32_t Rigidbody_get_solverIterations(MonoObject* self) { return BodyOf(self).GetSolverIterations(); }
void Rigidbody_set_solverIterations(MonoObject* self, int32_t value) { BodyOf(self).SetSolverIterations(value); }
int32_t Rigidbody_get_solverVelocityIterations(MonoObject* self) { return BodyOf(self).GetSolverVelocityIterations(); }
void Rigidbody_set_solverVelocityIterations(MonoObject* self, int32_t value) { BodyOf(self).SetSolverVelocityIterations(value); }
// The sleep velocities of older kits: 0, and writes ignored, after the `this` test.
float Rigidbody_get_sleepVelocity(MonoObject* self)
{
    // Kept for its exception, so that a script holding a destroyed body fails here in the same way
    // as on a property that has a value.
    BodyOf(self);
    return 0.0f;
}
void Rigidbody_set_sleepVelocity(MonoObject* self, float) { BodyOf(self); }
float Rigidbody_get_sleepAngularVelocity(MonoObject* self)
{
    BodyOf(self);
    return 0.0f;
}
void Rigidbody_set_sleepAngularVelocity(MonoObject* self, float) { BodyOf(self); }
float Rigidbody_get_sleepThreshold(MonoObject* self) { return BodyOf(self).GetSleepThreshold(); }
void Rigidbody_set_sleepThreshold(MonoObject* self, float value) { BodyOf(self).SetSleepThreshold(value); }
float Rigidbody_get_maxAngularVelocity(MonoObject* self) { return BodyOf(self).GetMaxAngularVelocity(); }
void Rigidbody_set_maxAngularVelocity(MonoObject* self, float value) { BodyOf(self).SetMaxAngularVelocity(value); }

// A zero direction answers false before the `this` test (a destroyed body does not raise then).
uint8_t Rigidbody_INTERNAL_CALL_SweepTest(MonoObject* self, Vector3f* direction, RaycastHit* hitInfo, float maxDistance, int32_t qti)
{
    // The field is a managed reference inside the caller's record, so it is written through the
    // collector's write barrier. Clearing it first means that a miss leaves a null collider,
    // whatever the record held before; the other fields stay as they were on a miss.
    mono_gc_wbarrier_generic_store(&hitInfo->collider, nullptr);
    Vector3f unit;
    if (!SweepDirection(*direction, unit))
        return 0;
    Rigidbody& body = BodyOf(self);
    RaycastHit hit;
    // A body without a kit actor counts as a miss. The actor test comes first, so neither the
    // scene nor the layer mask is looked up for it.
    if (body.GetActor() == nullptr ||
        !GetPhysicsManager().GetSceneQueries().SweepTest(body.GetActor(), unit, SweepDistance(maxDistance), hit, SweepMask(body), qti))
        return 0;
    // Copies the bytes in front of the collider field. The local record's collider is a native
    // pointer and must not land in a managed reference, so the copy stops short of it; this
    // depends on the plain fields being laid out before collider.
    std::memcpy(static_cast<void*>(hitInfo), &hit, offsetof(RaycastHit, collider));
    // The native collider is replaced by its managed wrapper, again through the barrier. A hit
    // whose shape carries no collider stores null and still returns 1.
    mono_gc_wbarrier_generic_store(&hitInfo->collider, hit.collider != nullptr ? Scripting::ScriptingWrapperFor(hit.collider) : nullptr);
    return 1;
}

// Sweeps the body and returns all hits found as a managed array. A missing direction, a body
// without an actor and a sweep that meets nothing all end in the same conversion with a size of 0,
// so the paths differ only in whether a null body raises.
MonoArray* Rigidbody_INTERNAL_CALL_SweepTestAll(MonoObject* self, Vector3f* direction, float maxDistance, int32_t qti)
{
    Vector3f unit;
    const bool any = SweepDirection(*direction, unit);
    // The body is looked up only for a usable direction. A zero direction on a destroyed body
    // therefore gives the empty result and no exception, matching SweepTest.
    Rigidbody* body = any ? &BodyOf(self) : nullptr;
    const dynamic_array<RaycastHit>* hits = nullptr;
    // The list belongs to the scene queries object and is refilled by its next hit-listing query,
    // so a pointer to it is enough here, but it must be converted before another such query runs.
    if (body != nullptr && body->GetActor() != nullptr)
        hits = &GetPhysicsManager().GetSceneQueries().SweepTestAll(body->GetActor(), unit, SweepDistance(maxDistance), SweepMask(*body), qti);
    // A null list is passed as a null pointer with size 0, which keeps the empty case from
    // dereferencing hits.
    return ManagedRaycastHits(hits != nullptr ? hits->data() : nullptr, hits != nullptr ? hits->size() : 0);
}
}  // extern "C"
