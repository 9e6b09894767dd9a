#pragma once
// The physics module's scripting bindings and the managed objects it makes for scripts.

#include "Math/Vector3.h"

#include <cstddef>
#include <cstdint>

class CharacterController;
struct CollisionReport;
struct MonoArray;
struct RaycastHit;
struct ControllerHitRecord;
struct MonoObject;

void RegisterPhysicsBindings();
// The module's table of internal-call names, ending in a null entry.
const char* const* GetPhysicsBindingNames();
// The managed ClothSphereColliderPair class of the module's class cache (null when missing).
struct MonoClass;
MonoClass* GetManagedClothSphereColliderPairClass();

// A contact point as scripts see it (36 bytes).
struct ManagedContactPoint
{
    Vector3f point;
    Vector3f normal;
    int32_t thisColliderInstanceID;
    int32_t otherColliderInstanceID;
    float separation;
};
static_assert(sizeof(ManagedContactPoint) == 36, "the managed ContactPoint layout");

// The Collision for the receiver on the report's side: the other side's body and collider, the
// relative velocity negated for side 0, contact normals negated for side 1. Null without the class.
MonoObject* CreateManagedCollision(CollisionReport& report);
// A new managed RaycastHit array of the hits, each collider slot holding the collider's wrapper.
MonoArray* ManagedRaycastHits(const RaycastHit* hits, size_t count);
// The ControllerColliderHit of one record of a controller's move. Null without the class.
MonoObject* CreateManagedControllerHit(CharacterController& controller, const ControllerHitRecord& record);
// Which collider of IgnoreCollision's pair has no engine object (null or destroyed), the second
// tested first: 2 for the second, 1 for the first, 0 when both are bound.
int UnboundColliderOfPair(MonoObject* first, MonoObject* second);
// Hands contact messages' collision arguments to the method invocation and controller hits'
// script objects to the character controller (or takes the hooks back).
void InstallManagedCollisionHook(bool install);
