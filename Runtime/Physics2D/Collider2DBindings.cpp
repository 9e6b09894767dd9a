// QorvaEngine.Collider2D's and the concrete colliders' internal calls, each a thin bridge to the
// collider's own operation; the argument checks of the edge and polygon setters are all they add.
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Math/Geometry/Polygon2D.h"
#include "Physics2D/BoxCollider2D.h"
#include "Physics2D/CircleCollider2D.h"
#include "Physics2D/Collider2D.h"
#include "Physics2D/EdgeCollider2D.h"
#include "Physics2D/Physics2DBindingSupport.h"
#include "Physics2D/PhysicsMaterial2D.h"
#include "Physics2D/PhysicsQueries2D.h"
#include "Physics2D/PolygonCollider2D.h"
#include "Physics2D/Rigidbody2D.h"
#include "Physics2DModuleBindings.gen.h"

namespace
{
using physics2dbindings::Bound;
using physics2dbindings::NativeOrNull;
using physics2dbindings::NewVector2Array;
using physics2dbindings::Vector2Elements;
using physics2dbindings::WrapperOf;

// The setters and getters below resolve the managed object afresh on each call and keep no native
// pointer between calls.
Collider2D& ColliderSelf(MonoObject* self) { return Bound<Collider2D>(self); }
PolygonCollider2D& PolygonSelf(MonoObject* self) { return Bound<PolygonCollider2D>(self); }

// What one point of a polygon path costs once its shapes are built: the point, its share of the
// tessellator's mesh and of the convex pieces' fixtures.
const uint64_t kPolygonPointBytes = 256;

// Shared by GetPath and SetPath, which call it before the index is used for anything.
void RaiseNegativePathIndex(int index) { Scripting::RaiseArgumentException("Path %d does not exist; negative path index is invalid.", index); }
}  // namespace

extern "C" {
// --- Collider2D: settings (getters read the stored fields) ---
float Collider2D_get_density(MonoObject* self) { return ColliderSelf(self).GetDensity(); }
// The collider may refuse: without a rigid body that uses auto-mass it logs a warning, and the
// getter goes on returning the old density.
void Collider2D_set_density(MonoObject* self, float value) { ColliderSelf(self).SetDensity(value); }
uint8_t Collider2D_get_isTrigger(MonoObject* self) { return ColliderSelf(self).GetIsTrigger() ? 1 : 0; }
// Booleans cross the managed boundary as bytes; any nonzero value counts as true, and the getter
// answers with exactly 0 or 1. A real change rebuilds the fixtures.
void Collider2D_set_isTrigger(MonoObject* self, uint8_t value) { ColliderSelf(self).SetIsTrigger(value != 0); }
uint8_t Collider2D_get_usedByEffector(MonoObject* self) { return ColliderSelf(self).GetUsedByEffector() ? 1 : 0; }
// Only stores the flag; unlike the trigger setting it rebuilds nothing.
void Collider2D_set_usedByEffector(MonoObject* self, uint8_t value) { ColliderSelf(self).SetUsedByEffector(value != 0); }
void Collider2D_INTERNAL_get_offset(MonoObject* self, Vector2f* value) { *value = ColliderSelf(self).GetOffset(); }
// A non-finite offset is dropped without a message, so the caller sees the old value when reading
// it back.
void Collider2D_INTERNAL_set_offset(MonoObject* self, Vector2f* value) { ColliderSelf(self).SetOffset(*value); }
MonoObject* Collider2D_get_sharedMaterial(MonoObject* self)
{
    // This is the collider's own material only. When none is set the result stands for null, even
    // though the fixtures then take their friction and bounciness from the default material.
    PhysicsMaterial2D* material = ColliderSelf(self).GetMaterial();
    return WrapperOf(material);
}
void Collider2D_set_sharedMaterial(MonoObject* self, MonoObject* value)
{
    Collider2D& collider = ColliderSelf(self);
    // The material is passed on by instance ID, which lets SetMaterial detect an unchanged
    // assignment by comparing numbers.
    collider.SetMaterial(Scripting::GetInstanceIDFor(value));
}
// Searching is switched on, so a disabled collider, which has no fixtures, still reports the rigid
// body found on its object or an ancestor.
MonoObject* Collider2D_get_attachedRigidbody(MonoObject* self) { return WrapperOf(ColliderSelf(self).GetAttachedRigidbody(true)); }
int32_t Collider2D_get_shapeCount(MonoObject* self) { return ColliderSelf(self).GetShapeCount(); }
// Holds the outcome of the latest build, because DestroyShapes sets it back to kColliderErrorNone.
int32_t Collider2D_get_errorState(MonoObject* self) { return ColliderSelf(self).GetErrorState(); }
void Collider2D_INTERNAL_get_bounds(MonoObject* self, AABB* value) { *value = ColliderSelf(self).GetBounds(); }

// --- Collider2D: touching tests and the ray from the collider ---
uint8_t Collider2D_IsTouching(MonoObject* self, MonoObject* collider)
{
    Collider2D& own = ColliderSelf(self);
    Collider2D* other = NativeOrNull<Collider2D>(collider);
    // A null argument or the collider itself answers 0 instead of raising.
    return other != nullptr && other != &own && own.IsTouching(other) ? 1 : 0;
}
// The cast keeps the bits, so a managed mask of -1 becomes 0xFFFFFFFF and selects all 32 layers.
uint8_t Collider2D_IsTouchingLayers(MonoObject* self, int32_t layerMask) { return ColliderSelf(self).IsTouchingLayers((uint32_t)layerMask) ? 1 : 0; }
uint8_t Collider2D_INTERNAL_CALL_OverlapPoint(MonoObject* self, Vector2f* point) { return ColliderSelf(self).OverlapPoint(*point) ? 1 : 0; }

// --- BoxCollider2D, CircleCollider2D ---
void BoxCollider2D_INTERNAL_get_size(MonoObject* self, Vector2f* value) { *value = Bound<BoxCollider2D>(self).GetSize(); }
void BoxCollider2D_INTERNAL_set_size(MonoObject* self, Vector2f* value) { Bound<BoxCollider2D>(self).SetSize(*value); }
float CircleCollider2D_get_radius(MonoObject* self) { return Bound<CircleCollider2D>(self).GetRadius(); }
void CircleCollider2D_set_radius(MonoObject* self, float value) { Bound<CircleCollider2D>(self).SetRadius(value); }

// --- EdgeCollider2D ---
void EdgeCollider2D_Reset(MonoObject* self) { Bound<EdgeCollider2D>(self).Reset(); }
int32_t EdgeCollider2D_get_pointCount(MonoObject* self) { return Bound<EdgeCollider2D>(self).GetPointCount(); }
int32_t EdgeCollider2D_get_edgeCount(MonoObject* self) { return Bound<EdgeCollider2D>(self).GetEdgeCount(); }
MonoArray* EdgeCollider2D_get_points(MonoObject* self)
{
    const dynamic_array<Vector2f>& points = Bound<EdgeCollider2D>(self).GetPoints();
    return NewVector2Array(points.data(), points.size());
}
void EdgeCollider2D_set_points(MonoObject* self, MonoArray* value)
{
    EdgeCollider2D& edge = Bound<EdgeCollider2D>(self);
    int count = 0;
    const Vector2f* points = Vector2Elements(value, count);
    // Refused points are logged as an error and not raised, so the managed caller continues after
    // the assignment.
    if (!edge.SetPoints(points, count))
        ErrorString("Invalid points assigned to 2D edge collider.");
}

// --- PolygonCollider2D ---
int32_t PolygonCollider2D_get_pathCount(MonoObject* self) { return PolygonSelf(self).GetPolygon().GetPathCount(); }
// New paths are empty, surplus paths dropped; a negative count is refused (it names no number of paths).
void PolygonCollider2D_set_pathCount(MonoObject* self, int32_t value)
{
    PolygonCollider2D& polygon = PolygonSelf(self);
    // Has to come before the conversion to uint64_t below, where -1 would turn into
    // 18446744073709551615.
    if (value < 0)
        Scripting::RaiseArgumentException("Path count %d is invalid; a polygon cannot have a negative number of paths.", value);
    // Checked before the paths are allocated: the count times the size of one path object must
    // fit.
    if (!physics2dbindings::MachineCanHold(uint64_t(value), sizeof(Polygon2D::TPath)))
        Scripting::RaiseArgumentException("Path count %d is more than this machine can hold.", value);
    polygon.GetPolygon().SetPathCount(value);
    // GetPolygon hands out the paths for editing in place, so the collider has to be told
    // afterwards. The other functions here that edit the paths end with the same call.
    polygon.PathsChanged();
}
int32_t PolygonCollider2D_GetTotalPointCount(MonoObject* self) { return (int32_t)PolygonSelf(self).GetPolygon().GetTotalPointCount(); }
MonoArray* PolygonCollider2D_get_points(MonoObject* self)
{
    const Polygon2D& paths = PolygonSelf(self).GetPolygon();
    // With no paths there is no path 0 to read, so an empty array is returned. Otherwise only the
    // first path is given; the others are reached through GetPath.
    if (paths.GetPathCount() == 0)
        return NewVector2Array(nullptr, 0);
    return NewVector2Array(paths.GetPath(0).data(), paths.GetPath(0).size());
}
void PolygonCollider2D_set_points(MonoObject* self, MonoArray* value)
{
    PolygonCollider2D& polygon = PolygonSelf(self);
    int count = 0;
    const Vector2f* points = Vector2Elements(value, count);
    polygon.GetPolygon().SetPoints(points, (size_t)count);
    polygon.PathsChanged();
}
MonoArray* PolygonCollider2D_GetPath(MonoObject* self, int32_t index)
{
    const Polygon2D& paths = PolygonSelf(self).GetPolygon();
    if (index < 0)
        RaiseNegativePathIndex(index);
    // With two paths, indices 0 and 1 are valid and 2 raises. The read below has no check of its
    // own here, so it counts on the raise leaving the function.
    if (index >= paths.GetPathCount())
        Scripting::RaiseArgumentException("Path %d does not exist.", index);
    return NewVector2Array(paths.GetPath(index).data(), paths.GetPath(index).size());
}
void PolygonCollider2D_SetPath(MonoObject* self, int32_t index, MonoArray* points)
{
    if (index < 0)
        RaiseNegativePathIndex(index);
    PolygonCollider2D& polygon = PolygonSelf(self);
    int count = 0;
    const Vector2f* elements = Vector2Elements(points, count);
    // The points are copied into a native path first, so SetPath never works on the managed
    // array's memory. A count of 0 gives an empty path.
    Polygon2D::TPath path(kMemPhysics);
    path.assign(elements, elements + count);
    polygon.GetPolygon().SetPath(index, path);
    polygon.PathsChanged();
}
// Refusals in this function are logged and return early, leaving the polygon as it was, whereas
// the path functions above raise exceptions.
void PolygonCollider2D_INTERNAL_CALL_CreatePrimitive(MonoObject* self, int32_t sides, Vector2f* scale, Vector2f* offset)
{
    if (sides < 3)
    {
        ErrorString("Cannot create a 2D polygon primitive collider with less than two sides.");
        return;
    }
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // scales.
    if (!(scale->x > 0.0f) || !(scale->y > 0.0f))
    {
        ErrorString("Cannot create a 2D polygon primitive collider with an axis scale less than or equal to zero.");
        return;
    }
    // The estimate is 256 bytes for each side, so 1000000 sides ask for 256000000 bytes. It comes
    // before CreatePrimitive so that an impossible request fails with a message and not in the
    // middle of building.
    if (!physics2dbindings::MachineCanHold(uint64_t(sides), kPolygonPointBytes))
    {
        ErrorString(Format("Cannot create a 2D polygon primitive collider with %d sides: more than this machine can hold.", sides).c_str());
        return;
    }
    PolygonSelf(self).CreatePrimitive(sides, *scale, *offset, true);
}
}  // extern "C"
