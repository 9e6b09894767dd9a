// The 2D physics module's scripting bindings: QorvaEngine.Physics2D (the settings, the layer and
// collider-pair controls, the touching tests and the world queries) and the registration of the
// module's table. Hits gather in native records; each managed element is written field by field,
// its collider through the write barrier, so no native pointer ever sits in a managed slot.
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingManager.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "Physics2D/Collider2D.h"
#include "Physics2D/Physics2DBindingSupport.h"
#include "Physics2D/Physics2DClasses.h"
#include "Physics2D/Physics2DScriptingClasses.h"
#include "Physics2D/Physics2DSettings.h"
#include "Physics2D/PhysicsManager2D.h"
#include "Physics2D/PhysicsQueries2D.h"
#include "Physics2D/Rigidbody2D.h"
#include "Physics2DModuleBindings.gen.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace
{
// The layer, collider-pair and world-query calls come through here, and the pointer is followed
// without a test, so the physics manager must exist before a script makes such a call. The
// settings may be absent; Read and Write deal with that.
PhysicsManager2D& Manager() { return *GetPhysicsManager2D(); }

// The settings manager, or a default record of this file's own when the player has none (reads
// give the defaults, writes go nowhere).
Physics2DSettings* Settings() { return GetPhysics2DSettingsPtr(); }

// Runs the getter on the settings object. Without one the getter is not called and the result is
// T(), so a number or a flag reads as 0. Callers have to name T, because it cannot be deduced from
// the argument.
template<class T, class Getter>
T Read(Getter get)
{
    Physics2DSettings* settings = Settings();
    return settings != nullptr ? get(*settings) : T();
}

// Without a settings object the setter is not run and the value is dropped silently: no exception
// reaches the script.
template<class Setter>
void Write(Setter set)
{
    if (Physics2DSettings* settings = Settings())
        set(*settings);
}

using physics2dbindings::WrapperOf;

// A managed Collider2D as its native collider; null and destroyed objects pass on as null.
Collider2D* NativeCollider(MonoObject* wrapper) { return physics2dbindings::NativeOrNull<Collider2D>(wrapper); }

// References in managed memory must be stored this way, not by plain assignment. Mono's
// generational collector learns from the barrier which older objects point at young ones, and a
// reference stored without it could be left pointing at an object that has been moved or freed. A
// null value simply clears the slot.
void StoreReference(void* slot, MonoObject* value) { mono_gc_wbarrier_generic_store(slot, value); }

// The managed hit: its value fields, then the collider's managed object in the reference slot.
const size_t kHitValueBytes = offsetof(RaycastHit2D, collider);
// Works in two steps because the same slot means two things: a native pointer in the gathered hit,
// a managed reference in the script's record. The managed struct is addressed through the native
// type, so the two layouts must agree field by field.
void WriteManagedHit(const RaycastHit2D& hit, RaycastHit2D* managed)
{
    // The copy ends where the collider begins, which keeps the native pointer out. A value field
    // declared after the collider would not be copied, so new ones belong before it.
    std::memcpy(static_cast<void*>(managed), &hit, kHitValueBytes);
    // A hit without a collider stores null here, since WrapperOf passes null through.
    StoreReference(&managed->collider, WrapperOf(hit.collider));
}

// Single-hit casts: at most one hit into the caller's record; with no hit it is left as it was.
template<class Query>
void SingleHit(RaycastHit2D* managed, Query query)
{
    // The hit goes into a native record first, so the caller's record is touched only once there
    // is something to put in it.
    RaycastHit2D hit;
    // A capacity of 1 asks for one hit; which one it is when several colliders are struck is up to
    // the query.
    if (query(&hit, 1) == 1)
        WriteManagedHit(hit, managed);
}

// NonAlloc casts: at most the array's length of hits; later elements keep their contents.
template<class Query>
int32_t HitsNonAlloc(MonoArray* results, Query query)
{
    // A null array counts as length 0, and the return below comes before any memory is taken, so
    // the query does not run at all.
    const int capacity = (int)scripting_array_length_or_zero(results);
    if (capacity == 0)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    // The elements are left without values, since only those the query reports as written are read
    // afterwards. The query must therefore fill each of them completely.
    hits.resize_uninitialized(capacity);
    // The count indexes both the buffer and the managed array, so the query must not return more
    // than capacity. With an array of 8 and 3 hits, elements 0 to 2 are written, 3 to 7 stay as
    // they were, and 3 is returned.
    const int written = query(hits.data(), capacity);
    for (int i = 0; i < written; ++i)
        WriteManagedHit(hits[i], static_cast<RaycastHit2D*>(scripting_array_element_address(results, i, sizeof(RaycastHit2D))));
    return written;
}

// All casts: a new array, one element per hit, empty (never null) with none.
template<class Query>
MonoArray* HitsAll(Query query)
{
    // The number of hits is not known in advance, so they gather in a growing native array and the
    // managed one is made once, at its exact size.
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    query(hits);
    // The element size given here and the step used to address elements below are both
    // sizeof(RaycastHit2D), so it must equal the size of the managed struct.
    MonoArray* array = scripting_array_new(GetRaycastHit2DScriptingClass(), sizeof(RaycastHit2D), hits.size());
    for (size_t i = 0; i < hits.size(); ++i)
        WriteManagedHit(hits[i], static_cast<RaycastHit2D*>(scripting_array_element_address(array, i, sizeof(RaycastHit2D))));
    return array;
}

// Unlike HitsNonAlloc, this gathers everything the query finds and then stores as many as fit:
// with 5 colliders and an array of 3, the first 3 are stored and 3 is returned. A full array
// therefore does not tell whether there were more. The query runs even for a null or empty array,
// which gives 0.
template<class Query>
int32_t CollidersNonAlloc(MonoArray* results, Query query)
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    query(colliders);
    const int64_t length = scripting_array_length_or_zero(results);
    const int64_t count = (int64_t)colliders.size() < length ? (int64_t)colliders.size() : length;
    // Slots from count on keep the references they had, so a script must read only as many
    // elements as the returned number.
    for (int64_t i = 0; i < count; ++i)
        StoreReference(scripting_array_element_address(results, (size_t)i, sizeof(void*)), WrapperOf(colliders[(size_t)i]));
    return (int32_t)count;
}

// The elements are references rather than structs, so each is one pointer wide and is stored whole
// through the barrier. With nothing found the result is an array of length 0.
template<class Query>
MonoArray* CollidersAll(Query query)
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    query(colliders);
    // The element class is the base Collider2D, so one array can hold colliders of any derived
    // kind.
    MonoArray* array = scripting_array_new(ScriptingClassForClassID(kClassIDCollider2D), sizeof(void*), colliders.size());
    for (size_t i = 0; i < colliders.size(); ++i)
        StoreReference(scripting_array_element_address(array, i, sizeof(void*)), WrapperOf(colliders[i]));
    return array;
}

// The box of an area given by two opposite corners in any order, not turned.
void AreaToBox(const Vector2f& a, const Vector2f& b, Vector2f& centre, Vector2f& size)
{
    // The average and the absolute difference do not depend on which corner comes first: (3, 1)
    // and (1, 5) give centre (2, 3) and size (2, 4), and so do (1, 1) and (3, 5). Equal corners
    // give a size of 0.
    centre = Vector2f((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
    size = Vector2f(std::fabs(a.x - b.x), std::fabs(a.y - b.y));
}
}  // namespace

// The tables come from the generated header, so a function below that is renamed or given other
// parameters needs its generated prototype changed to match.
void RegisterPhysics2DBindings() { RegisterBindingGroup(kPhysics2DBindingNames, kPhysics2DBindingFunctions); }

extern "C" {
// --- Physics2D: settings ---
#define QORVA_PHYSICS2D_SETTING(Type, name, Getter, Setter)                                                    \
    Type Physics2D_get_##name() { return Read<Type>([](Physics2DSettings& s) { return (Type)s.Getter(); }); } \
    void Physics2D_set_##name(Type value) { Write([&](Physics2DSettings& s) { s.Setter(value); }); }
// A managed bool crosses as one byte: the getter gives exactly 0 or 1, and the setter takes any
// nonzero value as true.
#define QORVA_PHYSICS2D_FLAG(name, Getter, Setter)                                                                    \
    uint8_t Physics2D_get_##name() { return Read<uint8_t>([](Physics2DSettings& s) { return s.Getter() ? 1 : 0; }); } \
    void Physics2D_set_##name(uint8_t value) { Write([&](Physics2DSettings& s) { s.Setter(value != 0); }); }
// Colours cross by pointer instead of by value: the get function fills the caller's colour and the
// set function reads from it.
#define QORVA_PHYSICS2D_COLOUR(name, Getter, Setter)                                                                         \
    void Physics2D_INTERNAL_get_##name(ColorRGBAf* value) { *value = Read<ColorRGBAf>([](Physics2DSettings& s) { return s.Getter(); }); } \
    void Physics2D_INTERNAL_set_##name(ColorRGBAf* value) { Write([&](Physics2DSettings& s) { s.Setter(*value); }); }

// Each use defines a get and a set function. The first name becomes part of the exported name,
// here Physics2D_get_velocityIterations and Physics2D_set_velocityIterations, and so belongs to
// the binding. The accessors named after it may differ, as with baumgarteTOIScale and
// GetBaumgarteTimeOfImpactScale.
QORVA_PHYSICS2D_SETTING(int32_t, velocityIterations, GetVelocityIterations, SetVelocityIterations)
QORVA_PHYSICS2D_SETTING(int32_t, positionIterations, GetPositionIterations, SetPositionIterations)
void Physics2D_INTERNAL_get_gravity(Vector2f* value) { *value = Read<Vector2f>([](Physics2DSettings& s) { return s.GetGravity(); }); }
// Gravity crosses by pointer like the colours, but as a Vector2f, which none of the three macros
// covers.
void Physics2D_INTERNAL_set_gravity(Vector2f* value) { Write([&](Physics2DSettings& s) { s.SetGravity(*value); }); }
QORVA_PHYSICS2D_FLAG(queriesHitTriggers, GetQueriesHitTriggers, SetQueriesHitTriggers)
QORVA_PHYSICS2D_FLAG(queriesStartInColliders, GetQueriesStartInColliders, SetQueriesStartInColliders)
QORVA_PHYSICS2D_FLAG(changeStopsCallbacks, GetChangeStopsCallbacks, SetChangeStopsCallbacks)
QORVA_PHYSICS2D_SETTING(float, velocityThreshold, GetVelocityThreshold, SetVelocityThreshold)
QORVA_PHYSICS2D_SETTING(float, maxLinearCorrection, GetMaxLinearCorrection, SetMaxLinearCorrection)
QORVA_PHYSICS2D_SETTING(float, maxAngularCorrection, GetMaxAngularCorrection, SetMaxAngularCorrection)
QORVA_PHYSICS2D_SETTING(float, maxTranslationSpeed, GetMaxTranslationSpeed, SetMaxTranslationSpeed)
QORVA_PHYSICS2D_SETTING(float, maxRotationSpeed, GetMaxRotationSpeed, SetMaxRotationSpeed)
QORVA_PHYSICS2D_SETTING(float, minPenetrationForPenalty, GetMinPenetrationForPenalty, SetMinPenetrationForPenalty)
QORVA_PHYSICS2D_SETTING(float, baumgarteScale, GetBaumgarteScale, SetBaumgarteScale)
QORVA_PHYSICS2D_SETTING(float, baumgarteTOIScale, GetBaumgarteTimeOfImpactScale, SetBaumgarteTimeOfImpactScale)
QORVA_PHYSICS2D_SETTING(float, timeToSleep, GetTimeToSleep, SetTimeToSleep)
QORVA_PHYSICS2D_SETTING(float, linearSleepTolerance, GetLinearSleepTolerance, SetLinearSleepTolerance)
QORVA_PHYSICS2D_SETTING(float, angularSleepTolerance, GetAngularSleepTolerance, SetAngularSleepTolerance)
QORVA_PHYSICS2D_FLAG(alwaysShowColliders, GetAlwaysShowColliders, SetAlwaysShowColliders)
QORVA_PHYSICS2D_FLAG(showColliderSleep, GetShowColliderSleep, SetShowColliderSleep)
QORVA_PHYSICS2D_FLAG(showColliderContacts, GetShowColliderContacts, SetShowColliderContacts)
QORVA_PHYSICS2D_SETTING(float, contactArrowScale, GetContactArrowScale, SetContactArrowScale)
QORVA_PHYSICS2D_COLOUR(colliderAwakeColor, GetColliderAwakeColor, SetColliderAwakeColor)
QORVA_PHYSICS2D_COLOUR(colliderAsleepColor, GetColliderAsleepColor, SetColliderAsleepColor)
QORVA_PHYSICS2D_COLOUR(colliderContactColor, GetColliderContactColor, SetColliderContactColor)
#undef QORVA_PHYSICS2D_SETTING
#undef QORVA_PHYSICS2D_FLAG
#undef QORVA_PHYSICS2D_COLOUR

// --- Physics2D: layers and collider pairs (null or destroyed colliders pass on as null) ---
void Physics2D_IgnoreLayerCollision(int32_t layer1, int32_t layer2, uint8_t ignore) { Manager().IgnoreLayerCollision(layer1, layer2, ignore != 0); }
// The layer numbers are passed on as the script gave them; nothing here checks their range.
uint8_t Physics2D_GetIgnoreLayerCollision(int32_t layer1, int32_t layer2) { return Manager().GetIgnoreLayerCollision(layer1, layer2) ? 1 : 0; }
// Managed code holds masks as signed ints. The cast keeps all 32 bits, so -1 becomes 0xFFFFFFFF,
// which selects every layer.
void Physics2D_SetLayerCollisionMask(int32_t layer, int32_t layerMask) { Manager().SetLayerCollisionMask(layer, (uint32_t)layerMask); }
// The way back keeps the bits too, so a mask with bit 31 set reaches the script as a negative
// number: 0x80000000 arrives as -2147483648.
int32_t Physics2D_GetLayerCollisionMask(int32_t layer) { return (int32_t)Manager().GetLayerCollisionMask(layer); }
void Physics2D_IgnoreCollision(MonoObject* collider1, MonoObject* collider2, uint8_t ignore)
{
    // A destroyed collider can still have a managed object in the script's hands. It goes on as
    // null and raises nothing here, unlike the caller of the Rigidbody2D and Collider2D casts at
    // the end.
    Manager().IgnoreCollision(NativeCollider(collider1), NativeCollider(collider2), ignore != 0);
}
uint8_t Physics2D_GetIgnoreCollision(MonoObject* collider1, MonoObject* collider2)
{
    return Manager().GetIgnoreCollision(NativeCollider(collider1), NativeCollider(collider2)) ? 1 : 0;
}
uint8_t Physics2D_IsTouching(MonoObject* collider1, MonoObject* collider2)
{
    // Takes part in the same null rule as IgnoreCollision: the answer for a null or destroyed
    // collider is the manager's to give.
    return Manager().IsTouching(NativeCollider(collider1), NativeCollider(collider2)) ? 1 : 0;
}
uint8_t Physics2D_IsTouchingLayers(MonoObject* collider, int32_t layerMask)
{
    return Manager().IsTouchingLayers(NativeCollider(collider), (uint32_t)layerMask) ? 1 : 0;
}

// --- Physics2D: line and ray casts (the settings decide whether a cast starting inside hits) ---
void Physics2D_INTERNAL_CALL_Internal_Linecast(Vector2f* start, Vector2f* end, int32_t layerMask, float minDepth, float maxDepth,
                                               RaycastHit2D* raycastHit)
{
    // The lambda captures the arguments by reference. That holds because SingleHit runs it before
    // returning; a helper that kept it for later would read parameters that are gone.
    SingleHit(raycastHit, [&](RaycastHit2D* out, int capacity) {
        // A world query has no collider of its own to leave out, hence nullptr for the ignored
        // collider and false for skipping siblings. The line and ray queries below pass the same
        // pair.
        return Manager().Linecast(*start, *end, (uint32_t)layerMask, minDepth, maxDepth, nullptr, false, out, capacity);
    });
}
int32_t Physics2D_INTERNAL_CALL_LinecastNonAlloc(Vector2f* start, Vector2f* end, MonoArray* results, int32_t layerMask, float minDepth,
                                                 float maxDepth)
{
    // The same query as the single cast, except that the capacity is the length of the script's
    // array instead of 1.
    return HitsNonAlloc(results, [&](RaycastHit2D* out, int capacity) {
        return Manager().Linecast(*start, *end, (uint32_t)layerMask, minDepth, maxDepth, nullptr, false, out, capacity);
    });
}
MonoArray* Physics2D_INTERNAL_CALL_LinecastAll(Vector2f* start, Vector2f* end, int32_t layerMask, float minDepth, float maxDepth)
{
    return HitsAll([&](dynamic_array<RaycastHit2D>& hits) {
        // The All form takes a growing array in place of a buffer and a capacity, so the number of
        // hits has no limit set here.
        Manager().LinecastAll(*start, *end, (uint32_t)layerMask, minDepth, maxDepth, nullptr, false, hits);
    });
}
void Physics2D_INTERNAL_CALL_Internal_Raycast(Vector2f* origin, Vector2f* direction, float distance, int32_t layerMask, float minDepth,
                                              float maxDepth, RaycastHit2D* raycastHit)
{
    SingleHit(raycastHit, [&](RaycastHit2D* out, int capacity) {
        // Direction and distance go on separately and unchanged: a direction that is not of unit
        // length is not normalised at this level.
        return Manager().Raycast(*origin, *direction, distance, (uint32_t)layerMask, minDepth, maxDepth, nullptr, false, out, capacity);
    });
}
int32_t Physics2D_INTERNAL_CALL_RaycastNonAlloc(Vector2f* origin, Vector2f* direction, MonoArray* results, float distance, int32_t layerMask,
                                                float minDepth, float maxDepth)
{
    return HitsNonAlloc(results, [&](RaycastHit2D* out, int capacity) {
        return Manager().Raycast(*origin, *direction, distance, (uint32_t)layerMask, minDepth, maxDepth, nullptr, false, out, capacity);
    });
}
MonoArray* Physics2D_INTERNAL_CALL_RaycastAll(Vector2f* origin, Vector2f* direction, float distance, int32_t layerMask, float minDepth,
                                              float maxDepth)
{
    return HitsAll([&](dynamic_array<RaycastHit2D>& hits) {
        // The hits reach the script in the order the manager appended them, as HitsAll does not
        // sort.
        Manager().RaycastAll(*origin, *direction, distance, (uint32_t)layerMask, minDepth, maxDepth, nullptr, false, hits);
    });
}

// --- Physics2D: circle and box casts (no ignored collider, no siblings skipped) ---
void Physics2D_INTERNAL_CALL_Internal_CircleCast(Vector2f* origin, float radius, Vector2f* direction, float distance, int32_t layerMask,
                                                 float minDepth, float maxDepth, RaycastHit2D* raycastHit)
{
    SingleHit(raycastHit, [&](RaycastHit2D* out, int capacity) {
        // A circle cast is a ray cast with a radius added; the radius is passed on without a
        // check.
        return Manager().CircleCast(*origin, radius, *direction, distance, (uint32_t)layerMask, minDepth, maxDepth, nullptr, false, out, capacity);
    });
}
int32_t Physics2D_INTERNAL_CALL_CircleCastNonAlloc(Vector2f* origin, float radius, Vector2f* direction, MonoArray* results, float distance,
                                                   int32_t layerMask, float minDepth, float maxDepth)
{
    // The managed parameter order puts the results before the distance, while the manager takes
    // the buffer last, so arguments must be matched by name, not by position.
    return HitsNonAlloc(results, [&](RaycastHit2D* out, int capacity) {
        return Manager().CircleCast(*origin, radius, *direction, distance, (uint32_t)layerMask, minDepth, maxDepth, nullptr, false, out, capacity);
    });
}
MonoArray* Physics2D_INTERNAL_CALL_CircleCastAll(Vector2f* origin, float radius, Vector2f* direction, float distance, int32_t layerMask,
                                                 float minDepth, float maxDepth)
{
    return HitsAll([&](dynamic_array<RaycastHit2D>& hits) {
        Manager().CircleCastAll(*origin, radius, *direction, distance, (uint32_t)layerMask, minDepth, maxDepth, nullptr, false, hits);
    });
}
void Physics2D_INTERNAL_CALL_Internal_BoxCast(Vector2f* origin, Vector2f* size, float angle, Vector2f* direction, float distance,
                                              int32_t layerMask, float minDepth, float maxDepth, RaycastHit2D* raycastHit)
{
    SingleHit(raycastHit, [&](RaycastHit2D* out, int capacity) {
        // Besides its direction of travel the box has an angle of its own, which is how far it is
        // turned; the two are independent.
        return Manager().BoxCast(*origin, *size, angle, *direction, distance, (uint32_t)layerMask, minDepth, maxDepth, nullptr, false, out,
                                 capacity);
    });
}
int32_t Physics2D_INTERNAL_CALL_BoxCastNonAlloc(Vector2f* origin, Vector2f* size, float angle, Vector2f* direction, MonoArray* results,
                                                float distance, int32_t layerMask, float minDepth, float maxDepth)
{
    return HitsNonAlloc(results, [&](RaycastHit2D* out, int capacity) {
        // As with the other NonAlloc casts, an empty or null array ends the call before the
        // manager is asked.
        return Manager().BoxCast(*origin, *size, angle, *direction, distance, (uint32_t)layerMask, minDepth, maxDepth, nullptr, false, out,
                                 capacity);
    });
}
MonoArray* Physics2D_INTERNAL_CALL_BoxCastAll(Vector2f* origin, Vector2f* size, float angle, Vector2f* direction, float distance,
                                              int32_t layerMask, float minDepth, float maxDepth)
{
    return HitsAll([&](dynamic_array<RaycastHit2D>& hits) {
        // Size and angle describe the box and stay in front of the direction, the same order in
        // all three box casts.
        Manager().BoxCastAll(*origin, *size, angle, *direction, distance, (uint32_t)layerMask, minDepth, maxDepth, nullptr, false, hits);
    });
}

// --- Physics2D: 3D rays through the colliders' planes ---
void Physics2D_INTERNAL_CALL_Internal_GetRayIntersection(Ray* ray, float distance, int32_t layerMask, RaycastHit2D* raycastHit)
{
    SingleHit(raycastHit, [&](RaycastHit2D* out, int capacity) {
        // The ray is three-dimensional, so there is no depth range to pass: where the ray meets
        // each collider's plane decides. This query also takes no flag for siblings, only the
        // ignored collider, which is null.
        return Manager().GetRayIntersection(ray->origin, ray->direction, distance, (uint32_t)layerMask, nullptr, out, capacity);
    });
}
int32_t Physics2D_INTERNAL_CALL_GetRayIntersectionNonAlloc(Ray* ray, MonoArray* results, float distance, int32_t layerMask)
{
    return HitsNonAlloc(results, [&](RaycastHit2D* out, int capacity) {
        // Reads the origin and direction straight from the caller's Ray, which is therefore not
        // changed.
        return Manager().GetRayIntersection(ray->origin, ray->direction, distance, (uint32_t)layerMask, nullptr, out, capacity);
    });
}
MonoArray* Physics2D_INTERNAL_CALL_GetRayIntersectionAll(Ray* ray, float distance, int32_t layerMask)
{
    return HitsAll([&](dynamic_array<RaycastHit2D>& hits) {
        // Shares HitsAll with the flat casts, so a ray that meets nothing also gives an empty
        // array.
        Manager().GetRayIntersectionAll(ray->origin, ray->direction, distance, (uint32_t)layerMask, nullptr, hits);
    });
}

// --- Physics2D: overlaps (lowest depth first) ---
MonoObject* Physics2D_INTERNAL_CALL_OverlapPoint(Vector2f* point, int32_t layerMask, float minDepth, float maxDepth)
{
    // With no collider at the point the manager's null becomes a managed null, so the script gets
    // null and not an exception.
    return WrapperOf(Manager().OverlapPoint(*point, (uint32_t)layerMask, minDepth, maxDepth, nullptr));
}
int32_t Physics2D_INTERNAL_CALL_OverlapPointNonAlloc(Vector2f* point, MonoArray* results, int32_t layerMask, float minDepth, float maxDepth)
{
    return CollidersNonAlloc(results, [&](dynamic_array<Collider2D*>& out) {
        // Uses the All query although the result goes into a fixed array: CollidersNonAlloc cuts
        // the list to the array's length afterwards. The work therefore depends on how many
        // colliders overlap, not on the array.
        Manager().OverlapPointAll(*point, (uint32_t)layerMask, minDepth, maxDepth, nullptr, out);
    });
}
MonoArray* Physics2D_INTERNAL_CALL_OverlapPointAll(Vector2f* point, int32_t layerMask, float minDepth, float maxDepth)
{
    return CollidersAll([&](dynamic_array<Collider2D*>& out) { Manager().OverlapPointAll(*point, (uint32_t)layerMask, minDepth, maxDepth, nullptr, out); });
}
MonoObject* Physics2D_INTERNAL_CALL_OverlapCircle(Vector2f* point, float radius, int32_t layerMask, float minDepth, float maxDepth)
{
    // The single form has its own manager call instead of taking the first element of the All
    // form.
    return WrapperOf(Manager().OverlapCircle(*point, radius, (uint32_t)layerMask, minDepth, maxDepth, nullptr));
}
int32_t Physics2D_INTERNAL_CALL_OverlapCircleNonAlloc(Vector2f* point, float radius, MonoArray* results, int32_t layerMask, float minDepth,
                                                      float maxDepth)
{
    return CollidersNonAlloc(results, [&](dynamic_array<Collider2D*>& out) {
        Manager().OverlapCircleAll(*point, radius, (uint32_t)layerMask, minDepth, maxDepth, nullptr, out);
    });
}
MonoArray* Physics2D_INTERNAL_CALL_OverlapCircleAll(Vector2f* point, float radius, int32_t layerMask, float minDepth, float maxDepth)
{
    return CollidersAll([&](dynamic_array<Collider2D*>& out) {
        // Each All call makes a new managed array; the NonAlloc form above is the one that reuses
        // the script's.
        Manager().OverlapCircleAll(*point, radius, (uint32_t)layerMask, minDepth, maxDepth, nullptr, out);
    });
}
MonoObject* Physics2D_INTERNAL_CALL_OverlapBox(Vector2f* point, Vector2f* size, float angle, int32_t layerMask, float minDepth, float maxDepth)
{
    // The size is the full width and height, as AreaToBox shows by passing whole differences, and
    // not the half extents that Box2D's own boxes take.
    return WrapperOf(Manager().OverlapBox(*point, *size, angle, (uint32_t)layerMask, minDepth, maxDepth, nullptr));
}
int32_t Physics2D_INTERNAL_CALL_OverlapBoxNonAlloc(Vector2f* point, Vector2f* size, float angle, MonoArray* results, int32_t layerMask,
                                                   float minDepth, float maxDepth)
{
    return CollidersNonAlloc(results, [&](dynamic_array<Collider2D*>& out) {
        // Passes the turned box on unchanged; only the area calls below fix the angle at 0.
        Manager().OverlapBoxAll(*point, *size, angle, (uint32_t)layerMask, minDepth, maxDepth, nullptr, out);
    });
}
MonoArray* Physics2D_INTERNAL_CALL_OverlapBoxAll(Vector2f* point, Vector2f* size, float angle, int32_t layerMask, float minDepth, float maxDepth)
{
    return CollidersAll([&](dynamic_array<Collider2D*>& out) {
        Manager().OverlapBoxAll(*point, *size, angle, (uint32_t)layerMask, minDepth, maxDepth, nullptr, out);
    });
}
MonoObject* Physics2D_INTERNAL_CALL_OverlapArea(Vector2f* pointA, Vector2f* pointB, int32_t layerMask, float minDepth, float maxDepth)
{
    Vector2f centre, size;
    // Must come before the query, which reads centre and size. The corners may be given in any
    // order.
    AreaToBox(*pointA, *pointB, centre, size);
    // An area is a box that is not turned, so it goes through OverlapBox with an angle of 0, and a
    // change to the box overlap changes the area overlap as well.
    return WrapperOf(Manager().OverlapBox(centre, size, 0.0f, (uint32_t)layerMask, minDepth, maxDepth, nullptr));
}
int32_t Physics2D_INTERNAL_CALL_OverlapAreaNonAlloc(Vector2f* pointA, Vector2f* pointB, MonoArray* results, int32_t layerMask, float minDepth,
                                                    float maxDepth)
{
    Vector2f centre, size;
    AreaToBox(*pointA, *pointB, centre, size);
    return CollidersNonAlloc(results, [&](dynamic_array<Collider2D*>& out) {
        // centre and size are locals captured by reference; they last until CollidersNonAlloc has
        // returned, which is as long as the lambda is used.
        Manager().OverlapBoxAll(centre, size, 0.0f, (uint32_t)layerMask, minDepth, maxDepth, nullptr, out);
    });
}
MonoArray* Physics2D_INTERNAL_CALL_OverlapAreaAll(Vector2f* pointA, Vector2f* pointB, int32_t layerMask, float minDepth, float maxDepth)
{
    Vector2f centre, size;
    AreaToBox(*pointA, *pointB, centre, size);
    return CollidersAll([&](dynamic_array<Collider2D*>& out) {
        // Relies on the same conversion as the other two area calls, so that all three agree on
        // which colliders an area covers.
        Manager().OverlapBoxAll(centre, size, 0.0f, (uint32_t)layerMask, minDepth, maxDepth, nullptr, out);
    });
}

// --- Rigidbody2D and Collider2D casts: at most the array's length of hits (a null array holds none);
// a null or destroyed caller raises the null-reference exception ---
int32_t Rigidbody2D_INTERNAL_CALL_Cast(MonoObject* self, Vector2f* direction, MonoArray* results, float distance)
{
    // The same test that Bound makes for the collider ray cast below, written out here. It comes
    // before the array is looked at, so a destroyed body raises even when the array is null.
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    // The next statement follows the pointer, so this call has to leave the function by its
    // exception and not return.
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    const Rigidbody2D& body = *static_cast<Rigidbody2D*>(native);
    // A body's cast takes no layer mask and no depth range, only direction and distance.
    return HitsNonAlloc(results, [&](RaycastHit2D* hits, int capacity) { return body.Cast(*direction, distance, hits, capacity); });
}
int32_t Collider2D_INTERNAL_CALL_Raycast(MonoObject* self, Vector2f* direction, MonoArray* results, float distance, int32_t layerMask, float minDepth,
                                         float maxDepth)
{
    Collider2D& collider = physics2dbindings::Bound<Collider2D>(self);
    return HitsNonAlloc(results, [&](RaycastHit2D* hits, int capacity) {
        // There is no origin parameter: the ray belongs to the collider it is called on. Mask and
        // depth range are passed as in the world queries.
        return collider.Raycast(*direction, distance, (uint32_t)layerMask, minDepth, maxDepth, hits, capacity);
    });
}
int32_t Collider2D_INTERNAL_CALL_Cast(MonoObject* self, Vector2f* direction, MonoArray* results, float distance, uint8_t ignoreSiblingColliders)
{
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    const Collider2D& collider = *static_cast<Collider2D*>(native);
    // Here the script chooses whether the other colliders of the same body are skipped, where the
    // world casts pass a fixed false. Any nonzero byte counts as true.
    return HitsNonAlloc(results,
                        [&](RaycastHit2D* hits, int capacity) { return collider.Cast(*direction, distance, ignoreSiblingColliders != 0, hits, capacity); });
}
}  // extern "C"
