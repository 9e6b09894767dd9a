// The navigation module's scripting bindings: QorvaEngine.NavMesh (mesh queries, area costs, the
// crowd's settings), QorvaEngine.NavMeshPath (the native path behind a managed path),
// QorvaEngine.NavMeshAgent, QorvaEngine.NavMeshObstacle, and QorvaEngine.OffMeshLinkData with
// QorvaEngine.OffMeshLink. They keep no state: each converts its arguments and calls the agent,
// the area table or the navigation manager.
#include "Navigation/NavigationBindings.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Mono/CommonScriptingClasses.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/ModuleScriptingClassTable.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingStrings.h"
#include "Navigation/NavMeshAgent.h"
#include "Navigation/NavMeshAreas.h"
#include "Navigation/NavMeshManager.h"
#include "Navigation/NavMeshObstacle.h"
#include "Navigation/OffMeshLink.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "NavMeshAgentModuleBindings.gen.h"
#include "NavMeshModuleBindings.gen.h"
#include "NavMeshObstacleModuleBindings.gen.h"
#include "NavMeshPathModuleBindings.gen.h"
#include "OffMeshLinkModuleBindings.gen.h"

#include <cstring>

namespace
{
// Turns a managed wrapper into its agent. A missing native object and one of another class are
// treated alike: both raise the null exception for the wrapper. The dereference at the end depends
// on that raise not returning, so callers can use the reference without a test.
NavMeshAgent& AgentOf(MonoObject* self)
{
    Object* native = Scripting::GetCachedPtrFromScriptingWrapper(self);
    NavMeshAgent* agent = native != nullptr && native->IsDerivedFrom(kClassIDNavMeshAgent) ? static_cast<NavMeshAgent*>(native) : nullptr;
    if (agent == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *agent;
}

// Same contract as AgentOf, for obstacles: the class is checked before the cast, because the
// wrapper's pointer is only known to be an Object.
NavMeshObstacle& ObstacleOf(MonoObject* self)
{
    Object* native = Scripting::GetCachedPtrFromScriptingWrapper(self);
    NavMeshObstacle* obstacle =
        native != nullptr && native->IsDerivedFrom(kClassIDNavMeshObstacle) ? static_cast<NavMeshObstacle*>(native) : nullptr;
    if (obstacle == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *obstacle;
}

// Same contract as AgentOf, for off-mesh links.
OffMeshLink& LinkOf(MonoObject* self)
{
    Object* native = Scripting::GetCachedPtrFromScriptingWrapper(self);
    OffMeshLink* link = native != nullptr && native->IsDerivedFrom(kClassIDOffMeshLink) ? static_cast<OffMeshLink*>(native) : nullptr;
    if (link == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *link;
}

// Unlike the helpers above, this one does not raise: a wrapper without a native object, or with
// one that is not a transform, gives null. The link setters pass that null on as the new end.
Transform* TransformArgument(MonoObject* value)
{
    Object* native = Scripting::GetCachedPtrFromScriptingWrapper(value);
    return native != nullptr && native->IsDerivedFrom(kClassIDTransform) ? static_cast<Transform*>(native) : nullptr;
}

// A managed path keeps its native record in its first field and its corner cache in the second.
NavMeshPath* RecordOf(MonoObject* path)
{
    NavMeshPath* record;
    // Copies the pointer out as bytes, since the managed object has no C++ type here to read it
    // through. The path itself is not tested, so it must not be null.
    std::memcpy(&record, reinterpret_cast<char*>(path) + Scripting::kCachedPtrOffset, sizeof(record));
    return record;
}

// A plain copy without a write barrier is enough because the record is native memory, which the
// managed collector does not track. References to managed objects go through StoreReference
// instead.
void SetRecord(MonoObject* path, NavMeshPath* record)
{
    std::memcpy(reinterpret_cast<char*>(path) + Scripting::kCachedPtrOffset, &record, sizeof(record));
}

// A path argument: null raises; a path whose record could not be made reads as a new path.
NavMeshPath& PathArgument(MonoObject* path, NavMeshPath& fallback)
{
    // The null test comes before RecordOf, which reads the object's memory. The fallback is the
    // caller's local, so the returned reference must not be kept after the call, and results
    // written to the fallback are lost.
    Scripting::RaiseIfNull(path);
    NavMeshPath* record = RecordOf(path);
    return record != nullptr ? *record : fallback;
}

// Gives each area a cost of 1, so that areas differ only by whether the mask includes them. The
// signed mask from managed code keeps its bits in the cast: -1 becomes 0xFFFFFFFF and includes all
// 32 areas. Used by the raycast, closest-edge and sample queries, where no route has to be
// weighed.
NavMeshQueryFilter UnitFilter(int32_t areaMask)
{
    NavMeshQueryFilter filter;
    for (float& cost : filter.areaCost)
        cost = 1.0f;
    filter.includeMask = uint32_t(areaMask);
    return filter;
}

// Starts from the unit filter and replaces the costs with those of the area table, so a missing
// table leaves them at 1. The path query needs these costs to choose between routes.
NavMeshQueryFilter AreaCostFilter(int32_t areaMask)
{
    NavMeshQueryFilter filter = UnitFilter(areaMask);
    if (NavMeshAreas* areas = GetNavMeshAreas())
        for (int a = 0; a < NavMeshAreas::kAreaCount; ++a)
            filter.areaCost[a] = areas->GetAreaCost(a);
    return filter;
}

// Overwrites the caller's hit when there is no manager to do so, so that managed code does not
// read old contents as a result.
void NothingFound(NavMeshHit* hit)
{
    if (hit != nullptr)
        hit->SetNothingFound();
}

// The table is filled from this list and read back as NavigationScriptingClasses, so the two have
// to be changed together.
const ModuleScriptingName kNavigationNames[] = {{ModuleScriptingName::kClass, "QorvaEngine", "NavMeshTriangulation", nullptr}};
ModuleScriptingClassTable gNavigationTable(kNavigationNames);
MonoClass* TriangulationClass() { return GetNavigationScriptingClasses().triangulation; }

// Copies the values into a new managed array in one block, which requires Vector3f and the managed
// vector to have the same layout. An empty list still gives an array, of length 0, and skips the
// copy because there is no element 0 to address. A failed allocation gives null.
MonoArray* ManagedVectors(const dynamic_array<Vector3f>& values)
{
    MonoArray* array = scripting_array_new(GetCommonScriptingClasses().vector3, sizeof(Vector3f), values.size());
    if (array != nullptr && !values.empty())
        std::memcpy(scripting_array_element_address(array, 0, sizeof(Vector3f)), values.data(), sizeof(Vector3f) * values.size());
    return array;
}

// As ManagedVectors, for integers. The sizes are taken from int32_t while the source holds int, so
// the block copy relies on both being 32 bits wide.
MonoArray* ManagedInts(const dynamic_array<int>& values)
{
    MonoArray* array = scripting_array_new(mono_get_int32_class(), sizeof(int32_t), values.size());
    if (array != nullptr && !values.empty())
        std::memcpy(scripting_array_element_address(array, 0, sizeof(int32_t)), values.data(), sizeof(int32_t) * values.size());
    return array;
}

// Managed references written from native code have to go through Mono's write barrier; otherwise a
// generational collection could miss the reference and free or move the value without updating the
// location. A null location is skipped.
void StoreReference(MonoObject** location, MonoObject* value)
{
    if (location != nullptr)
        mono_gc_wbarrier_generic_store(location, value);
}
}  // namespace

void FillNavigationScriptingClasses() { gNavigationTable.Fill(); }
void ClearNavigationScriptingClasses() { gNavigationTable.Clear(); }
const NavigationScriptingClasses& GetNavigationScriptingClasses()
{
    return ModuleScriptingClassTable::As<NavigationScriptingClasses>(gNavigationTable.Get(FillNavigationScriptingClasses, ClearNavigationScriptingClasses));
}

extern "C" {
// --- QorvaEngine.NavMesh ---
uint8_t NavMesh_INTERNAL_CALL_Raycast(Vector3f* sourcePosition, Vector3f* targetPosition, NavMeshHit* hit, int32_t areaMask)
{
    NavMeshManager* manager = GetNavMeshManager();
    // The comma expression fills the hit first and then returns 0, so both the result and the
    // record say that nothing was found.
    if (manager == nullptr)
        return NothingFound(hit), 0;
    return manager->Raycast(*hit, *sourcePosition, *targetPosition, UnitFilter(areaMask)) ? 1 : 0;
}

// The path argument is checked before the manager, so a null path raises even when there is no
// manager; in that case the record is left untouched. The manager's count becomes a yes or no:
// more than 0 is success.
uint8_t NavMesh_INTERNAL_CALL_CalculatePathInternal(Vector3f* sourcePosition, Vector3f* targetPosition, int32_t areaMask, MonoObject* path)
{
    NavMeshPath fallback;
    NavMeshPath& record = PathArgument(path, fallback);
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
        return 0;
    return manager->CalculatePolygonPath(record, *sourcePosition, *targetPosition, AreaCostFilter(areaMask)) > 0 ? 1 : 0;
}

uint8_t NavMesh_INTERNAL_CALL_FindClosestEdge(Vector3f* sourcePosition, NavMeshHit* hit, int32_t areaMask)
{
    // Without a manager this answers as the raycast does: the hit is cleared and the result is 0.
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
        return NothingFound(hit), 0;
    return manager->FindClosestEdge(*hit, *sourcePosition, UnitFilter(areaMask)) ? 1 : 0;
}

uint8_t NavMesh_INTERNAL_CALL_SamplePosition(Vector3f* sourcePosition, NavMeshHit* hit, float maxDistance, int32_t areaMask)
{
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
        return NothingFound(hit), 0;
    // The manager takes the distance after the filter, while the managed call passes it before the
    // mask.
    return manager->SamplePosition(*hit, *sourcePosition, UnitFilter(areaMask), maxDistance) ? 1 : 0;
}

void NavMesh_SetAreaCost(int32_t area, float cost)
{
    if (NavMeshAreas* areas = GetNavMeshAreas())
        areas->SetAreaCost(area, cost);
}

// Reads as 0 without an area table, which differs from the cost of 1 that the query filters fall
// back to.
float NavMesh_GetAreaCost(int32_t area)
{
    NavMeshAreas* areas = GetNavMeshAreas();
    return areas != nullptr ? areas->GetAreaCost(area) : 0.0f;
}

int32_t NavMesh_GetAreaFromName(MonoString* name)
{
    NavMeshAreas* areas = GetNavMeshAreas();
    // The managed string is converted to UTF-8 for the lookup; -1 stands for no area when the
    // table is missing.
    return areas != nullptr ? areas->GetAreaFromName(ICallString{name}.AsUTF8()) : -1;
}

// Returns the triangulation as one managed object. Without a manager the three lists stay empty
// and the object holds arrays of length 0; null comes back only if the class or the object is not
// available.
MonoObject* NavMesh_TriangulateInternal()
{
    dynamic_array<Vector3f> vertices(kMemDynamicArray);
    dynamic_array<int> indices(kMemDynamicArray), areas(kMemDynamicArray);
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->Triangulate(vertices, indices, areas);
    MonoClass* klass = TriangulationClass();
    MonoObject* result = klass != nullptr ? scripting_object_new(klass) : nullptr;
    if (result == nullptr)
        return nullptr;
    MonoObject* fields[3] = {reinterpret_cast<MonoObject*>(ManagedVectors(vertices)), reinterpret_cast<MonoObject*>(ManagedInts(indices)),
                             reinterpret_cast<MonoObject*>(ManagedInts(areas))};
    // Writes the references straight into the object's first three fields, so the managed class
    // must declare vertices, indices and areas in this order. With 8-byte pointers they lie 0, 8
    // and 16 bytes after the first field. Each store goes through the barrier because the object
    // is on the managed heap.
    for (int k = 0; k < 3; ++k)
        StoreReference(reinterpret_cast<MonoObject**>(reinterpret_cast<char*>(result) + Scripting::kCachedPtrOffset + k * sizeof(void*)), fields[k]);
    return result;
}

// The variant with two output references: it runs the same triangulation but drops the areas. An
// array is built only for a location that is not null.
void NavMesh_Triangulate(MonoObject** vertices, MonoObject** indices)
{
    dynamic_array<Vector3f> v(kMemDynamicArray);
    dynamic_array<int> i(kMemDynamicArray), a(kMemDynamicArray);
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->Triangulate(v, i, a);
    if (vertices != nullptr)
        StoreReference(vertices, reinterpret_cast<MonoObject*>(ManagedVectors(v)));
    if (indices != nullptr)
        StoreReference(indices, reinterpret_cast<MonoObject*>(ManagedInts(i)));
}

// Links of the bake and the baked mesh come with the mesh's data: nothing to add or restore.
void NavMesh_AddOffMeshLinks() {}
void NavMesh_RestoreNavMesh() {}

// The value belongs to the manager, so setting it without one has no effect and is not remembered.
void NavMesh_SetAvoidancePredictionTime(float t)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->SetAvoidancePredictionTime(t);
}

float NavMesh_GetAvoidancePredictionTime()
{
    NavMeshManager* manager = GetNavMeshManager();
    // 0 here can mean that there is no manager, not only that the time is 0.
    return manager != nullptr ? manager->GetAvoidancePredictionTime() : 0.0f;
}

void NavMesh_SetPathfindingIterationsPerFrame(int32_t n)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->SetPathfindingIterationsPerFrame(n);
}

// Follows the prediction time above: the setter is ignored and the getter gives 0 when there is no
// manager.
int32_t NavMesh_GetPathfindingIterationsPerFrame()
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetPathfindingIterationsPerFrame() : 0;
}

// --- QorvaEngine.NavMeshPath ---
void NavMeshPath_ctor(MonoObject* self)
{
    // The record belongs to the managed path from here on and is freed by
    // NavMeshPath_DestroyNavMeshPath, which has to use the same memory label.
    NavMeshPath* record = QORVA_NEW(NavMeshPath, kMemAI)();
    SetRecord(self, record);
    // The corner cache is the field one pointer after the record. It is cleared so that a new path
    // starts without corners.
    StoreReference(reinterpret_cast<MonoObject**>(reinterpret_cast<char*>(self) + Scripting::kCachedPtrOffset + sizeof(void*)), nullptr);
}

// The field is cleared after the free, so a second destroy (or any later call) finds no record.
void NavMeshPath_DestroyNavMeshPath(MonoObject* self)
{
    NavMeshPath* record = RecordOf(self);
    if (record == nullptr)
        return;
    // The field is cleared while the record still exists, so the managed object at no point holds
    // a pointer to freed memory.
    SetRecord(self, nullptr);
    QORVA_DELETE(record, kMemAI);
}

int32_t NavMeshPath_GetCornersNonAlloc(MonoObject* self, MonoArray* results)
{
    // A null array has length 0 and so takes the early return below. Arrays with fewer than two
    // slots get 0 corners and are not written, as is also the case for a path without polygons.
    const int64_t n = scripting_array_length_or_zero(results);
    NavMeshPath* record = RecordOf(self);
    NavMeshManager* manager = GetNavMeshManager();
    if (n <= 1 || record == nullptr || manager == nullptr || record->GetPolygonCount() == 0)
        return 0;
    // The manager writes directly into the managed array's storage; the length is passed along as
    // the limit.
    Vector3f* corners = static_cast<Vector3f*>(scripting_array_element_address(results, 0, sizeof(Vector3f)));
    return manager->CalculatePathCorners(corners, int(n), *record);
}

// Builds a managed array of the exact length by way of a temporary buffer. A missing record or
// manager, or a path without polygons, gives an empty array and not null.
MonoArray* NavMeshPath_CalculateCornersInternal(MonoObject* self)
{
    NavMeshPath* record = RecordOf(self);
    NavMeshManager* manager = GetNavMeshManager();
    int count = 0;
    dynamic_array<Vector3f> corners(kMemTempAlloc);
    if (record != nullptr && manager != nullptr && record->GetPolygonCount() > 0)
    {
        // Room for one corner per polygon and two more, so 3 polygons make a buffer of 5. The
        // contents are uninitialised; only the part counted by the manager is kept.
        corners.resize_uninitialized(record->GetPolygonCount() + 2);
        count = manager->CalculatePathCorners(corners.data(), int(corners.size()), *record);
    }
    // Shrinks the buffer to the corners really written. A negative count is treated as 0, because
    // the cast to size_t would turn it into a huge size.
    corners.resize_uninitialized(size_t(count > 0 ? count : 0));
    return ManagedVectors(corners);
}

// Drops only the native polygons; the corner cache in the managed object is not touched here.
void NavMeshPath_ClearCornersInternal(MonoObject* self)
{
    if (NavMeshPath* record = RecordOf(self))
        record->ClearCorners();
}

int32_t NavMeshPath_get_status(MonoObject* self)
{
    NavMeshPath* record = RecordOf(self);
    // A destroyed path reports the same status as a new record, kPathInvalid, so managed code
    // needs no separate case.
    return record != nullptr ? int32_t(record->GetStatus()) : int32_t(kPathInvalid);
}

// --- QorvaEngine.NavMeshAgent ---
uint8_t NavMeshAgent_INTERNAL_CALL_SetDestination(MonoObject* self, Vector3f* target) { return AgentOf(self).SetDestination(*target) ? 1 : 0; }
void NavMeshAgent_INTERNAL_get_destination(MonoObject* self, Vector3f* value) { *value = AgentOf(self).GetDestination(); }
// Makes the same call as the SetDestination method, but a property setter cannot report the
// outcome, so the result is dropped.
void NavMeshAgent_INTERNAL_set_destination(MonoObject* self, Vector3f* value) { AgentOf(self).SetDestination(*value); }
float NavMeshAgent_get_stoppingDistance(MonoObject* self) { return AgentOf(self).GetStoppingDistance(); }
void NavMeshAgent_set_stoppingDistance(MonoObject* self, float value) { AgentOf(self).SetStoppingDistance(value); }
void NavMeshAgent_INTERNAL_get_velocity(MonoObject* self, Vector3f* value) { *value = AgentOf(self).GetVelocity(); }
// As in the other vector bindings, the value comes by pointer and is copied on use; the agent is
// looked up anew for each call.
void NavMeshAgent_INTERNAL_set_velocity(MonoObject* self, Vector3f* value) { AgentOf(self).SetVelocity(*value); }
void NavMeshAgent_INTERNAL_get_nextPosition(MonoObject* self, Vector3f* value) { *value = AgentOf(self).GetNextPosition(); }
void NavMeshAgent_INTERNAL_set_nextPosition(MonoObject* self, Vector3f* value) { AgentOf(self).SetNextPosition(*value); }
void NavMeshAgent_INTERNAL_get_steeringTarget(MonoObject* self, Vector3f* value) { *value = AgentOf(self).GetSteeringTarget(); }
void NavMeshAgent_INTERNAL_get_desiredVelocity(MonoObject* self, Vector3f* value) { *value = AgentOf(self).GetDesiredVelocity(); }
float NavMeshAgent_get_remainingDistance(MonoObject* self) { return AgentOf(self).GetRemainingDistance(); }
float NavMeshAgent_get_baseOffset(MonoObject* self) { return AgentOf(self).GetBaseOffset(); }
void NavMeshAgent_set_baseOffset(MonoObject* self, float value) { AgentOf(self).SetBaseOffset(value); }
// Booleans cross to managed code as one byte, written explicitly as 1 or 0; in the other direction
// a non-zero byte counts as true.
uint8_t NavMeshAgent_get_isOnOffMeshLink(MonoObject* self) { return AgentOf(self).IsOnOffMeshLink() ? 1 : 0; }
void NavMeshAgent_ActivateCurrentOffMeshLink(MonoObject* self, uint8_t activated) { AgentOf(self).ActivateCurrentOffMeshLink(activated != 0); }
// Returned by value as a plain 40-byte structure. Its size and offsets are asserted where it is
// declared, so a change of its fields has to be matched in managed code.
OffMeshLinkData NavMeshAgent_GetCurrentOffMeshLinkDataInternal(MonoObject* self) { return AgentOf(self).GetCurrentOffMeshLinkData(); }
OffMeshLinkData NavMeshAgent_GetNextOffMeshLinkDataInternal(MonoObject* self) { return AgentOf(self).GetNextOffMeshLinkData(); }
void NavMeshAgent_CompleteOffMeshLink(MonoObject* self) { AgentOf(self).CompleteOffMeshLink(); }
uint8_t NavMeshAgent_get_autoTraverseOffMeshLink(MonoObject* self) { return AgentOf(self).GetAutoTraverseOffMeshLink() ? 1 : 0; }
void NavMeshAgent_set_autoTraverseOffMeshLink(MonoObject* self, uint8_t value) { AgentOf(self).SetAutoTraverseOffMeshLink(value != 0); }
uint8_t NavMeshAgent_get_autoBraking(MonoObject* self) { return AgentOf(self).GetAutoBraking() ? 1 : 0; }
void NavMeshAgent_set_autoBraking(MonoObject* self, uint8_t value) { AgentOf(self).SetAutoBraking(value != 0); }
uint8_t NavMeshAgent_get_autoRepath(MonoObject* self) { return AgentOf(self).GetAutoRepath() ? 1 : 0; }
void NavMeshAgent_set_autoRepath(MonoObject* self, uint8_t value) { AgentOf(self).SetAutoRepath(value != 0); }
uint8_t NavMeshAgent_get_hasPath(MonoObject* self) { return AgentOf(self).HasPath() ? 1 : 0; }
uint8_t NavMeshAgent_get_pathPending(MonoObject* self) { return AgentOf(self).PathPending() ? 1 : 0; }
uint8_t NavMeshAgent_get_isPathStale(MonoObject* self) { return AgentOf(self).IsPathStale() ? 1 : 0; }
// Passed as the number of the enum, 0 complete, 1 partial and 2 invalid; renumbering it would
// change what scripts see.
int32_t NavMeshAgent_get_pathStatus(MonoObject* self) { return int32_t(AgentOf(self).GetPathStatus()); }
void NavMeshAgent_INTERNAL_get_pathEndPosition(MonoObject* self, Vector3f* value) { *value = AgentOf(self).GetPathEndPosition(); }
uint8_t NavMeshAgent_INTERNAL_CALL_Warp(MonoObject* self, Vector3f* newPosition) { return AgentOf(self).Warp(*newPosition) ? 1 : 0; }
void NavMeshAgent_INTERNAL_CALL_Move(MonoObject* self, Vector3f* offset) { AgentOf(self).Move(*offset); }
void NavMeshAgent_StopInternal(MonoObject* self) { AgentOf(self).Stop(); }
void NavMeshAgent_Resume(MonoObject* self) { AgentOf(self).Resume(); }
void NavMeshAgent_ResetPath(MonoObject* self) { AgentOf(self).ResetPath(); }

// The agent is resolved first, so a dead agent raises before the path is looked at. A path without
// a record is given to the agent as an empty one with invalid status.
uint8_t NavMeshAgent_SetPath(MonoObject* self, MonoObject* path)
{
    NavMeshAgent& agent = AgentOf(self);
    NavMeshPath fallback;
    return agent.SetPath(PathArgument(path, fallback)) ? 1 : 0;
}

// Here the path is the output. If it has no record, the copy goes into the local fallback and
// disappears at the end of the call, leaving the managed path unchanged.
void NavMeshAgent_CopyPathTo(MonoObject* self, MonoObject* path)
{
    NavMeshAgent& agent = AgentOf(self);
    NavMeshPath fallback;
    agent.CopyPathTo(PathArgument(path, fallback));
}

uint8_t NavMeshAgent_FindClosestEdge(MonoObject* self, NavMeshHit* hit) { return AgentOf(self).DistanceToEdge(*hit) ? 1 : 0; }

// No area mask is passed, unlike in the mesh-wide raycast, so the agent itself has to settle which
// areas count.
uint8_t NavMeshAgent_INTERNAL_CALL_Raycast(MonoObject* self, Vector3f* targetPosition, NavMeshHit* hit)
{
    return AgentOf(self).Raycast(*targetPosition, *hit) ? 1 : 0;
}

// The path is an output as in CopyPathTo, and a count above 0 is reported as success. Only the
// target is given; the start is up to the agent.
uint8_t NavMeshAgent_INTERNAL_CALL_CalculatePathInternal(MonoObject* self, Vector3f* targetPosition, MonoObject* path)
{
    NavMeshAgent& agent = AgentOf(self);
    NavMeshPath fallback;
    return agent.CalculatePolygonPath(*targetPosition, PathArgument(path, fallback)) > 0 ? 1 : 0;
}

// The arguments are reordered for nobody: mask, distance and hit go to the agent in the order the
// script gives them.
uint8_t NavMeshAgent_SamplePathPosition(MonoObject* self, int32_t areaMask, float maxDistance, NavMeshHit* hit)
{
    return AgentOf(self).SamplePathPosition(areaMask, maxDistance, *hit) ? 1 : 0;
}

void NavMeshAgent_SetAreaCost(MonoObject* self, int32_t area, float cost) { AgentOf(self).SetAreaCost(area, cost); }
float NavMeshAgent_GetAreaCost(MonoObject* self, int32_t area) { return AgentOf(self).GetAreaCost(area); }
// The mask is unsigned in the agent and signed in managed code; the casts here and in the setter
// keep the bits, so a full mask reads as -1 and can be written back unchanged.
int32_t NavMeshAgent_get_areaMask(MonoObject* self) { return int32_t(AgentOf(self).GetWalkableMask()); }
void NavMeshAgent_set_areaMask(MonoObject* self, int32_t value) { AgentOf(self).SetWalkableMask(uint32_t(value)); }
float NavMeshAgent_get_speed(MonoObject* self) { return AgentOf(self).GetSpeed(); }
void NavMeshAgent_set_speed(MonoObject* self, float value) { AgentOf(self).SetSpeed(value); }
float NavMeshAgent_get_angularSpeed(MonoObject* self) { return AgentOf(self).GetAngularSpeed(); }
void NavMeshAgent_set_angularSpeed(MonoObject* self, float value) { AgentOf(self).SetAngularSpeed(value); }
float NavMeshAgent_get_acceleration(MonoObject* self) { return AgentOf(self).GetAcceleration(); }
void NavMeshAgent_set_acceleration(MonoObject* self, float value) { AgentOf(self).SetAcceleration(value); }
uint8_t NavMeshAgent_get_updatePosition(MonoObject* self) { return AgentOf(self).GetUpdatePosition() ? 1 : 0; }
void NavMeshAgent_set_updatePosition(MonoObject* self, uint8_t value) { AgentOf(self).SetUpdatePosition(value != 0); }
uint8_t NavMeshAgent_get_updateRotation(MonoObject* self) { return AgentOf(self).GetUpdateRotation() ? 1 : 0; }
void NavMeshAgent_set_updateRotation(MonoObject* self, uint8_t value) { AgentOf(self).SetUpdateRotation(value != 0); }
float NavMeshAgent_get_radius(MonoObject* self) { return AgentOf(self).GetRadius(); }
void NavMeshAgent_set_radius(MonoObject* self, float value) { AgentOf(self).SetRadius(value); }
float NavMeshAgent_get_height(MonoObject* self) { return AgentOf(self).GetHeight(); }
void NavMeshAgent_set_height(MonoObject* self, float value) { AgentOf(self).SetHeight(value); }
int32_t NavMeshAgent_get_obstacleAvoidanceType(MonoObject* self) { return AgentOf(self).GetObstacleAvoidanceType(); }
// The number is passed on unchecked; this layer applies no range to it, nor to the priority below.
void NavMeshAgent_set_obstacleAvoidanceType(MonoObject* self, int32_t value) { AgentOf(self).SetObstacleAvoidanceType(value); }
int32_t NavMeshAgent_get_avoidancePriority(MonoObject* self) { return AgentOf(self).GetAvoidancePriority(); }
void NavMeshAgent_set_avoidancePriority(MonoObject* self, int32_t value) { AgentOf(self).SetAvoidancePriority(value); }
uint8_t NavMeshAgent_get_isOnNavMesh(MonoObject* self) { return AgentOf(self).IsOnNavMesh() ? 1 : 0; }

// --- QorvaEngine.NavMeshObstacle ---
float NavMeshObstacle_get_height(MonoObject* self) { return ObstacleOf(self).GetHeight(); }
// The obstacle raises heights below its minimum size and stores half the value, so reading back a
// tiny or negative height gives twice that stored half and not the number that was set.
void NavMeshObstacle_set_height(MonoObject* self, float value) { ObstacleOf(self).SetHeight(value); }
float NavMeshObstacle_get_radius(MonoObject* self) { return ObstacleOf(self).GetRadius(); }
// Sets the X and Z extents together, while the getter reads X alone. For a box with different X
// and Z sizes, writing back the radius therefore changes the Z size.
void NavMeshObstacle_set_radius(MonoObject* self, float value) { ObstacleOf(self).SetRadius(value); }
void NavMeshObstacle_INTERNAL_get_velocity(MonoObject* self, Vector3f* value) { *value = ObstacleOf(self).GetVelocity(); }
// Does not mark the obstacle as changed, so a new velocity alone leads to no new carve version.
void NavMeshObstacle_INTERNAL_set_velocity(MonoObject* self, Vector3f* value) { ObstacleOf(self).SetVelocity(*value); }
uint8_t NavMeshObstacle_get_carving(MonoObject* self) { return ObstacleOf(self).GetCarving() ? 1 : 0; }
void NavMeshObstacle_set_carving(MonoObject* self, uint8_t value) { ObstacleOf(self).SetCarving(value != 0); }
uint8_t NavMeshObstacle_get_carveOnlyStationary(MonoObject* self) { return ObstacleOf(self).GetCarveOnlyStationary() ? 1 : 0; }
void NavMeshObstacle_set_carveOnlyStationary(MonoObject* self, uint8_t value) { ObstacleOf(self).SetCarveOnlyStationary(value != 0); }
float NavMeshObstacle_get_carvingMoveThreshold(MonoObject* self) { return ObstacleOf(self).GetMoveThreshold(); }
// Takes effect without a change flag: UpdateCarveState reads the threshold each time it runs. The
// tenth used to detect rest follows from it, so 0.5 gives 0.05.
void NavMeshObstacle_set_carvingMoveThreshold(MonoObject* self, float value) { ObstacleOf(self).SetMoveThreshold(value); }
float NavMeshObstacle_get_carvingTimeToStationary(MonoObject* self) { return ObstacleOf(self).GetTimeToStationary(); }
void NavMeshObstacle_set_carvingTimeToStationary(MonoObject* self, float value) { ObstacleOf(self).SetTimeToStationary(value); }
int32_t NavMeshObstacle_get_shape(MonoObject* self) { return ObstacleOf(self).GetShape(); }
// A new shape refits centre and extents, so a script that sets shape and size has to set the shape
// first. Setting the current shape again changes nothing.
void NavMeshObstacle_set_shape(MonoObject* self, int32_t value) { ObstacleOf(self).SetShape(value); }
void NavMeshObstacle_INTERNAL_get_center(MonoObject* self, Vector3f* value) { *value = ObstacleOf(self).GetCenter(); }
void NavMeshObstacle_INTERNAL_set_center(MonoObject* self, Vector3f* value) { ObstacleOf(self).SetCenter(*value); }
// Scripts work with full sizes and the obstacle with half sizes: extents (0.5, 1, 0.5) read as
// size (1, 2, 1), and the setter halves them again.
void NavMeshObstacle_INTERNAL_get_size(MonoObject* self, Vector3f* value) { *value = ObstacleOf(self).GetExtents() * 2.0f; }
void NavMeshObstacle_INTERNAL_set_size(MonoObject* self, Vector3f* value) { ObstacleOf(self).SetExtents(*value * 0.5f); }
// Replaces centre and extents, including those set by a script, and marks the settings as changed
// so that the version rises at the next update.
void NavMeshObstacle_FitExtents(MonoObject* self) { ObstacleOf(self).FitExtents(); }

// --- QorvaEngine.OffMeshLinkData and QorvaEngine.OffMeshLink ---
MonoObject* OffMeshLinkData_GetOffMeshLinkInternal(int32_t instanceID)
{
    // The link data carries only an instance ID, so the link is looked up when a script asks for
    // it. The reference can resolve to null if the link no longer exists.
    return Scripting::ScriptingWrapperFor(PPtr<OffMeshLink>::FromInstanceID(instanceID).Dereference());
}

uint8_t OffMeshLink_get_activated(MonoObject* self) { return LinkOf(self).GetActivated() ? 1 : 0; }
void OffMeshLink_set_activated(MonoObject* self, uint8_t value) { LinkOf(self).SetActivated(value != 0); }
// Read only: managed code gets no setter for this state here.
uint8_t OffMeshLink_get_occupied(MonoObject* self) { return LinkOf(self).IsOccupied() ? 1 : 0; }
float OffMeshLink_get_costOverride(MonoObject* self) { return LinkOf(self).GetCostOverride(); }
void OffMeshLink_set_costOverride(MonoObject* self, float value) { LinkOf(self).SetCostOverride(value); }
uint8_t OffMeshLink_get_biDirectional(MonoObject* self) { return LinkOf(self).GetBiDirectional() ? 1 : 0; }
void OffMeshLink_set_biDirectional(MonoObject* self, uint8_t value) { LinkOf(self).SetBiDirectional(value != 0); }
void OffMeshLink_UpdatePositions(MonoObject* self) { LinkOf(self).UpdatePositions(); }
int32_t OffMeshLink_get_area(MonoObject* self) { return int32_t(LinkOf(self).GetArea()); }
// The signed number is reinterpreted as unsigned, so a negative area would arrive as a very large
// one: -1 becomes 4294967295.
void OffMeshLink_set_area(MonoObject* self, int32_t value) { LinkOf(self).SetArea(uint32_t(value)); }
uint8_t OffMeshLink_get_autoUpdatePositions(MonoObject* self) { return LinkOf(self).GetAutoUpdatePositions() ? 1 : 0; }
void OffMeshLink_set_autoUpdatePositions(MonoObject* self, uint8_t value) { LinkOf(self).SetAutoUpdatePositions(value != 0); }
MonoObject* OffMeshLink_get_startTransform(MonoObject* self) { return Scripting::ScriptingWrapperFor(LinkOf(self).GetStartTransform()); }
void OffMeshLink_set_startTransform(MonoObject* self, MonoObject* value)
{
    // Resolved in a statement of its own so that a dead link raises before the transform argument
    // is unwrapped.
    OffMeshLink& link = LinkOf(self);
    link.SetStartTransform(TransformArgument(value));
}
MonoObject* OffMeshLink_get_endTransform(MonoObject* self) { return Scripting::ScriptingWrapperFor(LinkOf(self).GetEndTransform()); }
void OffMeshLink_set_endTransform(MonoObject* self, MonoObject* value)
{
    OffMeshLink& link = LinkOf(self);
    // As for the start, a null or unsuitable wrapper arrives as a null transform.
    link.SetEndTransform(TransformArgument(value));
}
}  // extern "C"

// Registers the functions above so that managed code can call them. Each group pairs a table of
// names with a table of functions from the generated headers, so a binding that is added, removed
// or given other parameters needs those tables brought up to date as well.
void RegisterNavigationBindings()
{
    RegisterBindingGroup(kNavMeshBindingNames, kNavMeshBindingFunctions);
    RegisterBindingGroup(kNavMeshPathBindingNames, kNavMeshPathBindingFunctions);
    RegisterBindingGroup(kNavMeshAgentBindingNames, kNavMeshAgentBindingFunctions);
    RegisterBindingGroup(kNavMeshObstacleBindingNames, kNavMeshObstacleBindingFunctions);
    RegisterBindingGroup(kOffMeshLinkBindingNames, kOffMeshLinkBindingFunctions);
}
