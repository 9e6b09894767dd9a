// The physics module's scripting bindings: QorvaEngine.Physics (settings and scene queries),
// ContactPoint and RaycastHit;
// the managed Collision made from a contact report; the module's cache of managed classes.
#include "Physics/PhysicsBindings.h"

#include "Foundation/Log/Log.h"
#include "Mono/CommonScriptingClasses.h"
#include "Mono/MethodInvocation.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingManager.h"
#include "Mono/ScriptingRuntime.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "Physics/CharacterController.h"
#include "Physics/Collider.h"
#include "Physics/PhysicsEvents.h"
#include "Physics/PhysicsManager.h"
#include "Physics/Rigidbody.h"
#include "Physics/SceneQueries.h"
#include "Physics/WheelCollider.h"  // the records the module's table passes
#include "PhysicsModuleBindings.gen.h"

#include <cmath>
#include <cstring>

namespace
{
// --- the module's managed classes ---
struct PhysicsScriptingClasses
{
    // Class pointers stay null when a lookup finds nothing, so users test them before creating
    // objects.
    MonoClass* clothSphereColliderPair = nullptr;
    MonoClass* collision = nullptr;
    MonoClass* contactPoint = nullptr;
    MonoClass* controllerColliderHit = nullptr;
    MonoClass* raycastHit = nullptr;
    // Where Collision keeps its fields (offsets from the object's start).
    int impulse = -1, relativeVelocity = -1, rigidbody = -1, collider = -1, contacts = -1;
    // Where ControllerColliderHit keeps its fields.
    int hitController = -1, hitCollider = -1, hitPoint = -1, hitNormal = -1, hitMoveDirection = -1, hitMoveLength = -1, hitPush = -1;
    // A flag of its own, because a class that was not found leaves its pointer null even after
    // filling; testing pointers would repeat the lookups on every call.
    bool filled = false;
};
// One cache for the whole module, reached through Classes so that it is filled before use.
PhysicsScriptingClasses gClasses;
// Kept outside the cache because ClearClasses resets that whole struct, and the callbacks must not
// be registered again afterwards.
bool gCacheRegistered = false;

// Gives -1 for a missing class or field. The writers test each offset for that, so one absent
// field is left out without stopping the rest.
int FieldOffset(MonoClass* klass, const char* name)
{
    MonoClassField* field = klass != nullptr ? mono_class_get_field_from_name(klass, name) : nullptr;
    return field != nullptr ? (int)mono_field_get_offset(field) : -1;
}

// The names must match the managed declarations exactly. Offsets are looked up from the classes
// found just before, so the classes have to come first.
void FillClasses()
{
    const char* kAssembly = "QorvaEngine.dll";
    const char* kNamespace = "QorvaEngine";
    gClasses.clothSphereColliderPair = FindScriptingClassNested(kAssembly, kNamespace, "ClothSphereColliderPair");
    gClasses.collision = FindScriptingClassOrLog(kAssembly, kNamespace, "Collision");
    gClasses.contactPoint = FindScriptingClassNested(kAssembly, kNamespace, "ContactPoint");
    gClasses.controllerColliderHit = FindScriptingClassOrLog(kAssembly, kNamespace, "ControllerColliderHit");
    gClasses.raycastHit = FindScriptingClassNested(kAssembly, kNamespace, "RaycastHit");
    gClasses.impulse = FieldOffset(gClasses.collision, "m_Impulse");
    gClasses.relativeVelocity = FieldOffset(gClasses.collision, "m_RelativeVelocity");
    gClasses.rigidbody = FieldOffset(gClasses.collision, "m_Rigidbody");
    gClasses.collider = FieldOffset(gClasses.collision, "m_Collider");
    gClasses.contacts = FieldOffset(gClasses.collision, "m_Contacts");
    MonoClass* hit = gClasses.controllerColliderHit;
    gClasses.hitController = FieldOffset(hit, "m_Controller");
    gClasses.hitCollider = FieldOffset(hit, "m_Collider");
    gClasses.hitPoint = FieldOffset(hit, "m_Point");
    gClasses.hitNormal = FieldOffset(hit, "m_Normal");
    gClasses.hitMoveDirection = FieldOffset(hit, "m_MoveDirection");
    gClasses.hitMoveLength = FieldOffset(hit, "m_MoveLength");
    gClasses.hitPush = FieldOffset(hit, "m_Push");
    gClasses.filled = true;
}

// Class pointers and offsets hold only for the loaded assemblies. Resetting to the defaults also
// clears filled, which makes the next Classes call look everything up again.
void ClearClasses() { gClasses = PhysicsScriptingClasses(); }

// Registers the callbacks on first use and fills the cache whenever it is empty, whether at the
// start or after a clear. Filled is tested after the registration, so a cache that is already full
// by then is not filled twice.
const PhysicsScriptingClasses& Classes()
{
    if (!gCacheRegistered)
    {
        RegisterScriptingClassCacheCallbacks(FillClasses, ClearClasses);
        gCacheRegistered = true;
    }
    if (!gClasses.filled)
        FillClasses();
    return gClasses;
}

// A managed reference written into managed memory goes through the collector's write barrier.
void StoreReference(void* slot, MonoObject* value) { mono_gc_wbarrier_generic_store(slot, value); }

// A null object gives a null reference, which is how a missing body or collider shows up in
// scripts.
MonoObject* WrapperOf(Object* object) { return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr; }

// The managed hit: its value fields, then its collider's wrapper in the reference slot.
const size_t kHitValueBytes = offsetof(RaycastHit, collider);
// Relies on the managed struct having the native layout, with collider after the value fields; a
// field placed behind collider would not be copied.
void WriteManagedHit(const RaycastHit& hit, RaycastHit* managed)
{
    // The value fields only: the managed slot's reference is written through the barrier below.
    std::memcpy(static_cast<void*>(managed), &hit, kHitValueBytes);
    StoreReference(&managed->collider, WrapperOf(hit.collider));
}

// With a count of 0 the hits pointer is not read, so callers pass null for an empty result.
MonoArray* ManagedHits(const RaycastHit* hits, size_t count)
{
    MonoArray* array = scripting_array_new(Classes().raycastHit, sizeof(RaycastHit), count);
    for (size_t i = 0; i < count; ++i)
        WriteManagedHit(hits[i], static_cast<RaycastHit*>(scripting_array_element_address(array, i, sizeof(RaycastHit))));
    return array;
}

// The elements are references, so each one is a pointer wide and is stored through the barrier
// instead of being copied as a block.
MonoArray* ManagedColliders(const dynamic_array<Collider*>& colliders)
{
    MonoArray* array = scripting_array_new(ScriptingClassForClassID(kClassIDCollider), sizeof(void*), colliders.size());
    for (size_t i = 0; i < colliders.size(); ++i)
        StoreReference(scripting_array_element_address(array, i, sizeof(void*)), WrapperOf(colliders[i]));
    return array;
}

// The caller's hit array as the query's capacity; the written hits are copied in with their
// wrappers (no native pointer ever sits in a managed slot).
template<class Query>
int HitsNonAlloc(MonoArray* results, Query query)
{
    // A null array counts as length 0, and then the query does not run at all.
    const int capacity = (int)scripting_array_length_or_zero(results);
    if (capacity == 0)
        return 0;
    RaycastHit* scratch = GetPhysicsManager().GetSceneQueries().ScratchHits(capacity);
    const int written = query(scratch, capacity);
    // Elements from written onward keep their old content, so the script must go by the returned
    // count and not by the array length.
    for (int i = 0; i < written; ++i)
        WriteManagedHit(scratch[i], static_cast<RaycastHit*>(scripting_array_element_address(results, i, sizeof(RaycastHit))));
    return written;
}

template<class Query>
int CollidersNonAlloc(MonoArray* results, Query query)
{
    const int capacity = (int)scripting_array_length_or_zero(results);
    Collider** scratch = GetPhysicsManager().GetSceneQueries().ScratchColliders(capacity);
    // The query fills native pointers into the scratch buffer only; each is replaced by its
    // wrapper when it moves to the managed array. Slots past the returned count are not cleared.
    const int written = query(scratch, capacity);
    for (int i = 0; i < written; ++i)
        StoreReference(scripting_array_element_address(results, i, sizeof(void*)), WrapperOf(scratch[i]));
    return written;
}

// A unit direction, or false for a length of 1e-5 or less.
bool UnitDirection(const Vector3f& direction, Vector3f& unit)
{
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // Written as a negated comparison so that a NaN length is rejected as well. A direction of (0,
    // 3, 4) has length 5 and becomes (0, 0.6, 0.8); unit is not set on false.
    if (!(length > 1e-5f))
        return false;
    unit = direction * (1.0f / length);
    return true;
}

// A single hit into the caller's record; its collider slot is cleared first.
template<class Query>
uint8_t SingleHit(RaycastHit* hitInfo, Query query)
{
    // Clearing first means a miss leaves no collider from an earlier query in the record. The
    // other fields keep their old values, so the return value has to be checked.
    StoreReference(&hitInfo->collider, nullptr);
    // The query fills a local record, which keeps the native collider pointer out of managed
    // memory.
    RaycastHit hit;
    if (!query(hit))
        return 0;
    WriteManagedHit(hit, hitInfo);
    return 1;
}

SceneQueries& Queries() { return GetPhysicsManager().GetSceneQueries(); }

// Resolves a wrapper that must have a native object behind it. The caller dereferences the result
// directly, which relies on the raise not returning. The cast does not check the type; the managed
// signature has to ensure it.
Collider* BoundCollider(MonoObject* wrapper)
{
    Object* native = Scripting::GetCachedPtrFromScriptingWrapper(wrapper);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(wrapper);
    return static_cast<Collider*>(native);
}
}  // namespace

// Gives code outside this unit access to the conversion in the unnamed namespace.
MonoArray* ManagedRaycastHits(const RaycastHit* hits, size_t count) { return ManagedHits(hits, count); }

int UnboundColliderOfPair(MonoObject* first, MonoObject* second)
{
    // The second is tested first.
    if (Scripting::GetCachedPtrFromScriptingWrapper(second) == nullptr)
        return 2;
    // The result is the position of the unbound argument, or 0 when both are bound.
    return Scripting::GetCachedPtrFromScriptingWrapper(first) == nullptr ? 1 : 0;
}

// The managed Collision the receiver on the report's side gets.
MonoObject* CreateManagedCollision(CollisionReport& report)
{
    // Gets the classes through the cache, so the first collision after a clear triggers the
    // lookups.
    const PhysicsScriptingClasses& classes = Classes();
    if (classes.collision == nullptr)
        return nullptr;
    MonoObject* collision = scripting_object_new(classes.collision);
    // Fields are written at raw offsets from the object's start: plain values by memcpy,
    // references through StoreReference so that the collector learns of them.
    char* bytes = reinterpret_cast<char*>(collision);
    const bool side0 = report.receiverSide == 0;
    // The report stores one velocity for the pair, and side 0 sees it reversed. A stored (0, -5,
    // 0) reaches side 0 as (0, 5, 0) and side 1 unchanged.
    const Vector3f relative = side0 ? -report.relativeVelocity : report.relativeVelocity;
    if (classes.impulse >= 0)
        std::memcpy(bytes + classes.impulse, &report.impulse, sizeof(Vector3f));
    if (classes.relativeVelocity >= 0)
        std::memcpy(bytes + classes.relativeVelocity, &relative, sizeof(Vector3f));
    // The receiver is told about the other party, so side 0 gets body1 and collider1. A side
    // without a body gives a null reference.
    if (classes.rigidbody >= 0)
        StoreReference(bytes + classes.rigidbody, WrapperOf(side0 ? report.body1 : report.body0));
    if (classes.collider >= 0)
        StoreReference(bytes + classes.collider, WrapperOf(side0 ? report.collider1 : report.collider0));
    // Both the field and the element class must be known; otherwise the field keeps the null of a
    // new object.
    if (classes.contacts >= 0 && classes.contactPoint != nullptr)
    {
        MonoArray* contacts = scripting_array_new(classes.contactPoint, sizeof(ManagedContactPoint), report.contacts.size());
        for (size_t i = 0; i < report.contacts.size(); ++i)
        {
            const ContactReport& c = report.contacts[i];
            ManagedContactPoint point;
            point.point = c.point;
            // The normal flips for side 1, the opposite case from the velocity: a stored (0, 1, 0)
            // stays so for side 0 and becomes (0, -1, 0) for side 1.
            point.normal = side0 ? c.normal : -c.normal;
            Collider* self = side0 ? c.collider0 : c.collider1;
            Collider* other = side0 ? c.collider1 : c.collider0;
            // A contact carries instance IDs instead of references. Scripts turn them into
            // colliders through ContactPoint_ColliderFromInstanceId, and 0 stands for none.
            point.thisColliderInstanceID = self != nullptr ? self->GetInstanceID() : 0;
            point.otherColliderInstanceID = other != nullptr ? other->GetInstanceID() : 0;
            point.separation = c.separation;
            // With no references inside, the element can be copied as plain bytes without the
            // write barrier. ManagedContactPoint must match the managed struct's layout byte for
            // byte.
            std::memcpy(scripting_array_element_address(contacts, i, sizeof(ManagedContactPoint)), &point, sizeof(point));
        }
        // The array is itself a reference field of the collision, so it goes through the barrier.
        StoreReference(bytes + classes.contacts, reinterpret_cast<MonoObject*>(contacts));
    }
    return collision;
}

// The script's hit object of a controller's hit record: the controller's and the touched collider's
// wrappers (stored through the write barrier), point, normal, move direction and length, push 0.
MonoObject* CreateManagedControllerHit(CharacterController& controller, const ControllerHitRecord& record)
{
    // Tested before Classes, since class lookups need a loaded runtime.
    if (!IsScriptingRuntimeLoaded())
        return nullptr;
    const PhysicsScriptingClasses& classes = Classes();
    if (classes.controllerColliderHit == nullptr)
        return nullptr;
    MonoObject* hit = scripting_object_new(classes.controllerColliderHit);
    char* bytes = reinterpret_cast<char*>(hit);
    // Each field is guarded by its own offset, as in CreateManagedCollision: one that was not
    // found is left at its zero value and the others are still written.
    if (classes.hitController >= 0)
        StoreReference(bytes + classes.hitController, WrapperOf(&controller));
    if (classes.hitCollider >= 0)
        StoreReference(bytes + classes.hitCollider, WrapperOf(record.collider));
    if (classes.hitPoint >= 0)
        std::memcpy(bytes + classes.hitPoint, &record.point, sizeof(Vector3f));
    if (classes.hitNormal >= 0)
        std::memcpy(bytes + classes.hitNormal, &record.normal, sizeof(Vector3f));
    if (classes.hitMoveDirection >= 0)
        std::memcpy(bytes + classes.hitMoveDirection, &record.moveDirection, sizeof(Vector3f));
    if (classes.hitMoveLength >= 0)
        std::memcpy(bytes + classes.hitMoveLength, &record.moveLength, sizeof(float));
    const int32_t push = 0;
    if (classes.hitPush >= 0)
        std::memcpy(bytes + classes.hitPush, &push, sizeof(push));
    return hit;
}

namespace
{
// Adapts the typed function to the untyped hook; whoever calls the hook must pass a
// CollisionReport.
MonoObject* CreateManagedCollisionHook(void* report) { return CreateManagedCollision(*static_cast<CollisionReport*>(report)); }
}  // namespace

// Sets or clears both hooks together. Passing false leaves null pointers, so no later call through
// them reaches this module.
void InstallManagedCollisionHook(bool install)
{
    SetCreateManagedCollision3D(install ? CreateManagedCollisionHook : nullptr);
    SetCreateManagedControllerHit(install ? CreateManagedControllerHit : nullptr);
}

extern "C" {
// --- Physics: settings ---
void Physics_INTERNAL_get_gravity(Vector3f* value) { *value = GetPhysicsManager().GetGravity(); }
// Vectors cross the binding by pointer, in both directions; the scalar settings below go by value.
void Physics_INTERNAL_set_gravity(Vector3f* value) { GetPhysicsManager().SetGravity(*value); }
float Physics_get_defaultContactOffset() { return GetPhysicsManager().GetDefaultContactOffset(); }
void Physics_set_defaultContactOffset(float value) { GetPhysicsManager().SetDefaultContactOffset(value); }
float Physics_get_bounceThreshold() { return GetPhysicsManager().GetBounceThreshold(); }
void Physics_set_bounceThreshold(float value) { GetPhysicsManager().SetBounceThreshold(value); }
float Physics_get_sleepThreshold() { return GetPhysicsManager().GetSleepThreshold(); }
void Physics_set_sleepThreshold(float value) { GetPhysicsManager().SetSleepThreshold(value); }
int32_t Physics_get_defaultSolverIterations() { return GetPhysicsManager().GetSolverIterationCount(); }
void Physics_set_defaultSolverIterations(int32_t value) { GetPhysicsManager().SetSolverIterationCount(value); }
int32_t Physics_get_defaultSolverVelocityIterations() { return GetPhysicsManager().GetSolverVelocityIterations(); }
void Physics_set_defaultSolverVelocityIterations(int32_t value) { GetPhysicsManager().SetSolverVelocityIterations(value); }
uint8_t Physics_get_queriesHitTriggers() { return GetPhysicsManager().GetQueriesHitTriggers() ? 1 : 0; }
// Booleans travel as one byte: any non-zero value counts as true here, while the getters return
// exactly 0 or 1.
void Physics_set_queriesHitTriggers(uint8_t value) { GetPhysicsManager().SetQueriesHitTriggers(value != 0); }

// Settings this kit has no use for: they read 0 and ignore writes.
float Physics_get_sleepVelocity() { return 0.0f; }
void Physics_set_sleepVelocity(float) {}
float Physics_get_sleepAngularVelocity() { return 0.0f; }
void Physics_set_sleepAngularVelocity(float) {}
float Physics_get_maxAngularVelocity() { return 0.0f; }
void Physics_set_maxAngularVelocity(float) {}
float Physics_get_minPenetrationForPenalty() { return 0.0f; }
void Physics_set_minPenetrationForPenalty(float) {}
float Physics_get_penetrationPenaltyForce() { return 0.0f; }
void Physics_set_penetrationPenaltyForce(float) {}

void Physics_IgnoreCollision(MonoObject* collider1, MonoObject* collider2, uint8_t ignore)
{
    // Both wrappers are checked before either is used. If both are unbound, the exception names
    // collider2. The cases have no break because they count on the raise leaving the function.
    switch (UnboundColliderOfPair(collider1, collider2))
    {
        case 2: Scripting::RaiseNullExceptionObject(collider2);
        case 1: Scripting::RaiseNullExceptionObject(collider1);
        default: break;
    }
    GetPhysicsManager().IgnoreCollision(*BoundCollider(collider1), *BoundCollider(collider2), ignore != 0);
}
void Physics_IgnoreLayerCollision(int32_t layer1, int32_t layer2, uint8_t ignore) { GetPhysicsManager().IgnoreLayerCollision(layer1, layer2, ignore != 0); }
uint8_t Physics_GetIgnoreLayerCollision(int32_t layer1, int32_t layer2) { return GetPhysicsManager().GetIgnoreLayerCollision(layer1, layer2) ? 1 : 0; }

// --- Physics: rays ---
uint8_t Physics_INTERNAL_CALL_Internal_Raycast(Vector3f* origin, Vector3f* direction, RaycastHit* hitInfo, float maxDistance, int32_t mask,
                                               int32_t qti)
{
    // The direction is tested inside the query, so even a direction that is too short reports a
    // miss with the collider slot already cleared.
    return SingleHit(hitInfo, [&](RaycastHit& hit) {
        Vector3f unit;
        return UnitDirection(*direction, unit) && Queries().Raycast(Ray(*origin, unit), maxDistance, hit, mask, qti);
    });
}

uint8_t Physics_INTERNAL_CALL_Internal_RaycastTest(Vector3f* origin, Vector3f* direction, float maxDistance, int32_t mask, int32_t qti)
{
    Vector3f unit;
    // The && binds before the conditional, and the query is skipped when the direction has no
    // usable length.
    return UnitDirection(*direction, unit) && Queries().RaycastTest(Ray(*origin, unit), maxDistance, mask, qti) ? 1 : 0;
}

MonoArray* Physics_INTERNAL_CALL_RaycastAll(Vector3f* origin, Vector3f* direction, float maxDistance, int32_t mask, int32_t qti)
{
    Vector3f unit;
    // A direction that is too short gives an empty array, not null, so scripts can loop over the
    // result without a check.
    if (!UnitDirection(*direction, unit))
        return ManagedHits(nullptr, 0);
    const dynamic_array<RaycastHit>& hits = Queries().RaycastAll(Ray(*origin, unit), maxDistance, mask, qti);
    return ManagedHits(hits.data(), hits.size());
}

int32_t Physics_INTERNAL_CALL_RaycastNonAlloc(Vector3f* origin, Vector3f* direction, MonoArray* results, float maxDistance, int32_t mask,
                                              int32_t qti)
{
    Vector3f unit;
    // Returns before the results array is looked at, so its elements stay as they were.
    if (!UnitDirection(*direction, unit))
        return 0;
    // The lambda's count is the length of the managed array, passed on as the limit for the query.
    return HitsNonAlloc(results, [&](RaycastHit* hits, int count) {
        return Queries().RaycastNonAlloc(Ray(*origin, unit), hits, count, maxDistance, mask, qti);
    });
}

// --- Physics: casts ---
uint8_t Physics_INTERNAL_CALL_Internal_CapsuleCast(Vector3f* point1, Vector3f* point2, float radius, Vector3f* direction, RaycastHit* hitInfo,
                                                   float maxDistance, int32_t mask, int32_t qti)
{
    // The end points are copied before SingleHit starts writing to hitInfo.
    const Vector3f p1 = *point1, p2 = *point2;
    return SingleHit(hitInfo, [&](RaycastHit& hit) {
        Vector3f unit;
        return UnitDirection(*direction, unit) && Queries().CapsuleCast(p1, p2, radius, unit, maxDistance, hit, mask, qti);
    });
}

MonoArray* Physics_INTERNAL_CALL_CapsuleCastAll(Vector3f* point1, Vector3f* point2, float radius, Vector3f* direction, float maxDistance,
                                                int32_t mask, int32_t qti)
{
    Vector3f unit;
    // A zero direction finds nothing, even when the capsule already overlaps something at its
    // start; the overlap functions answer that question.
    if (!UnitDirection(*direction, unit))
        return ManagedHits(nullptr, 0);
    const dynamic_array<RaycastHit>& hits = Queries().CapsuleCastAll(*point1, *point2, radius, unit, maxDistance, mask, qti);
    return ManagedHits(hits.data(), hits.size());
}

int32_t Physics_INTERNAL_CALL_CapsuleCastNonAlloc(Vector3f* point1, Vector3f* point2, float radius, Vector3f* direction, MonoArray* results,
                                                  float maxDistance, int32_t mask, int32_t qti)
{
    // Normalised like every other cast (the kit's sweeps take unit directions).
    Vector3f unit;
    if (!UnitDirection(*direction, unit))
        return 0;
    const Vector3f p1 = *point1, p2 = *point2;
    return HitsNonAlloc(results, [&](RaycastHit* hits, int count) {
        return Queries().CapsuleCastNonAlloc(p1, p2, radius, unit, hits, count, maxDistance, mask, qti);
    });
}

// Orientation comes before direction here but after it in BoxCastAll and BoxCastNonAlloc. Mono
// binds internal calls by name without comparing signatures, so each order must match its managed
// declaration.
uint8_t Physics_INTERNAL_CALL_Internal_BoxCast(Vector3f* center, Vector3f* halfExtents, Quaternionf* orientation, Vector3f* direction,
                                               RaycastHit* hitInfo, float maxDistance, int32_t mask, int32_t qti)
{
    return SingleHit(hitInfo, [&](RaycastHit& hit) {
        Vector3f unit;
        return UnitDirection(*direction, unit) && Queries().BoxCast(*center, *halfExtents, unit, *orientation, maxDistance, hit, mask, qti);
    });
}

MonoArray* Physics_INTERNAL_CALL_BoxCastAll(Vector3f* center, Vector3f* halfExtents, Vector3f* direction, Quaternionf* orientation, float maxDistance,
                                            int32_t mask, int32_t qti)
{
    Vector3f unit;
    if (!UnitDirection(*direction, unit))
        return ManagedHits(nullptr, 0);
    // The native call takes the direction before the orientation, whichever way round the binding
    // received them.
    const dynamic_array<RaycastHit>& hits = Queries().BoxCastAll(*center, *halfExtents, unit, *orientation, maxDistance, mask, qti);
    return ManagedHits(hits.data(), hits.size());
}

int32_t Physics_INTERNAL_CALL_BoxCastNonAlloc(Vector3f* center, Vector3f* halfExtents, Vector3f* direction, MonoArray* results,
                                              Quaternionf* orientation, float maxDistance, int32_t mask, int32_t qti)
{
    Vector3f unit;
    if (!UnitDirection(*direction, unit))
        return 0;
    // The box parameters are read through the caller's pointers while the query runs inside
    // HitsNonAlloc, so the by-reference capture does not outlive them.
    return HitsNonAlloc(results, [&](RaycastHit* hits, int count) {
        return Queries().BoxCastNonAlloc(*center, *halfExtents, unit, hits, count, *orientation, maxDistance, mask, qti);
    });
}

// --- Physics: overlaps and checks ---
uint8_t Physics_INTERNAL_CALL_CheckSphere(Vector3f* position, float radius, int32_t mask, int32_t qti)
{
    // Checks answer only whether something is there and so need neither a hit record nor a managed
    // array.
    return Queries().CheckSphere(*position, radius, mask, qti) ? 1 : 0;
}

uint8_t Physics_INTERNAL_CALL_CheckCapsule(Vector3f* start, Vector3f* end, float radius, int32_t mask, int32_t qti)
{
    const Vector3f a = *start, b = *end;
    return Queries().CheckCapsule(a, b, radius, mask, qti) ? 1 : 0;
}

uint8_t Physics_INTERNAL_CALL_CheckBox(Vector3f* center, Vector3f* halfExtents, Quaternionf* orientation, int32_t mask, int32_t qti)
{
    return Queries().CheckBox(*center, *halfExtents, *orientation, mask, qti) ? 1 : 0;
}

MonoArray* Physics_INTERNAL_CALL_OverlapSphere(Vector3f* position, float radius, int32_t mask, int32_t qti)
{
    // The array is made after the query and sized to the number of colliders found, so nothing is
    // cut off, at the price of a managed allocation on each call.
    return ManagedColliders(Queries().OverlapSphere(*position, radius, mask, qti));
}

int32_t Physics_INTERNAL_CALL_OverlapSphereNonAlloc(Vector3f* position, float radius, MonoArray* results, int32_t mask, int32_t qti)
{
    // Finds at most as many colliders as the script's array has room for, and makes no new managed
    // array.
    return CollidersNonAlloc(results, [&](Collider** out, int count) { return Queries().OverlapSphereNonAlloc(*position, radius, out, count, mask, qti); });
}

MonoArray* Physics_INTERNAL_CALL_OverlapBox(Vector3f* center, Vector3f* halfExtents, Quaternionf* orientation, int32_t mask, int32_t qti)
{
    return ManagedColliders(Queries().OverlapBox(*center, *halfExtents, *orientation, mask, qti));
}

int32_t Physics_INTERNAL_CALL_OverlapBoxNonAlloc(Vector3f* center, Vector3f* halfExtents, MonoArray* results, Quaternionf* orientation, int32_t mask,
                                                 int32_t qti)
{
    // The native call expects the output buffer and its count between the extents and the
    // orientation.
    return CollidersNonAlloc(results, [&](Collider** out, int count) {
        return Queries().OverlapBoxNonAlloc(*center, *halfExtents, out, count, *orientation, mask, qti);
    });
}

MonoArray* Physics_INTERNAL_CALL_OverlapCapsule(Vector3f* point0, Vector3f* point1, float radius, int32_t mask, int32_t qti)
{
    return ManagedColliders(Queries().OverlapCapsule(*point0, *point1, radius, mask, qti));
}

int32_t Physics_INTERNAL_CALL_OverlapCapsuleNonAlloc(Vector3f* point0, Vector3f* point1, float radius, MonoArray* results, int32_t mask, int32_t qti)
{
    // Both points are dereferenced inside the lambda, which CollidersNonAlloc runs before it
    // returns.
    return CollidersNonAlloc(results, [&](Collider** out, int count) {
        return Queries().OverlapCapsuleNonAlloc(*point0, *point1, radius, out, count, mask, qti);
    });
}

// --- ContactPoint, RaycastHit ---
MonoObject* ContactPoint_ColliderFromInstanceId(int32_t instanceID) { return GetScriptingWrapperForInstanceID(instanceID); }

void RaycastHit_INTERNAL_CALL_CalculateRaycastTexCoord(Vector2f* output, MonoObject* col, Vector2f* uv, Vector3f* point, int32_t face,
                                                       int32_t textcoord)
{
    // Unlike BoundCollider this does not raise for an unbound wrapper; the collider is then null
    // and is passed on as such.
    Collider* collider = static_cast<Collider*>(Scripting::GetCachedPtrFromScriptingWrapper(col));
    *output = CalculateRaycastTexCoord(collider, *uv, *point, face, textcoord);
}
}  // extern "C"

// The names and functions come from the generated header as a pair of tables, so a new binding has
// to appear in both.
void RegisterPhysicsBindings() { RegisterBindingGroup(kPhysicsBindingNames, kPhysicsBindingFunctions); }

const char* const* GetPhysicsBindingNames() { return kPhysicsBindingNames; }

// Fills the class cache if needed, and gives null when the class was not found.
MonoClass* GetManagedClothSphereColliderPairClass() { return Classes().clothSphereColliderPair; }
