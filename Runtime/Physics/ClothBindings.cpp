// QorvaEngine.Cloth's internal calls. The serialized properties read their stored values and set
// through the cloth's setters; the float switches cross as 1 and 0; the arrays are new managed
// arrays (the collider references stored through the collector's write barrier).
#include "Foundation/Log/Log.h"
#include "Mono/CommonScriptingClasses.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Physics/CapsuleCollider.h"
#include "Physics/Cloth.h"
#include "Physics/PhysicsBindings.h"
#include "Physics/SphereCollider.h"
#include "Physics/WheelCollider.h"  // the records the module's table passes
#include "PhysicsModuleBindings.gen.h"

#include <cstring>

namespace
{
// Resolves the receiver for the calls below. A null wrapper and a wrapper whose engine object is
// gone both end in the same exception. The raise has to leave the function, because the line after
// it dereferences the pointer. The cast does not check the type, so self must wrap a Cloth.
Cloth& ClothOf(MonoObject* self)
{
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *static_cast<Cloth*>(native);
}

// The instance id of an element's engine object, 0 for a null or unbound element.
int InstanceIDOfWrapper(MonoObject* wrapper)
{
    // The null test comes first so that the lookup is not handed a null wrapper.
    Object* native = wrapper != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(wrapper) : nullptr;
    return native != nullptr ? native->GetInstanceID() : 0;
}

// Null stays null, so a stored reference that no longer resolves shows up in a managed array as a
// null element.
MonoObject* ClothWrapperOf(Object* object) { return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr; }

// Copies count vectors in one block, which needs Vector3f to match the managed vector's layout.
// Vectors hold no references, so no write barrier is involved. A count of 0 asks for an empty
// array and leaves values unread.
MonoArray* ParticleVectors(const Vector3f* values, size_t count)
{
    MonoArray* array = scripting_array_new(GetCommonScriptingClasses().vector3, sizeof(Vector3f), count);
    if (array != nullptr && count != 0)
        std::memcpy(scripting_array_element_address(array, 0, sizeof(Vector3f)), values, sizeof(Vector3f) * count);
    return array;
}

// A managed pair: two references, one pointer apart.
struct ManagedSphereColliderPair
{
    // The field order is part of the contract: the sphere getter and setter lay this struct
    // directly over the array's elements, so swapping the fields would swap the colliders of each
    // pair.
    MonoObject* first;
    MonoObject* second;
};
// 16 bytes is two 8-byte pointers. A build with 4-byte pointers would give 8 and stop here, before
// the struct could be used with the wrong stride.
static_assert(sizeof(ManagedSphereColliderPair) == 16, "the managed ClothSphereColliderPair layout");
}  // namespace

extern "C" {
// Apart from selfCollision, these accessors resolve the receiver first, so reading a property of a
// destroyed cloth raises instead of returning a default. Values are handed on as they come, with
// no clamping at this level.
float Cloth_get_sleepThreshold(MonoObject* self) { return ClothOf(self).GetSleepThreshold(); }
void Cloth_set_sleepThreshold(MonoObject* self, float value) { ClothOf(self).SetSleepThreshold(value); }
float Cloth_get_bendingStiffness(MonoObject* self) { return ClothOf(self).GetBendingStiffness(); }
void Cloth_set_bendingStiffness(MonoObject* self, float value) { ClothOf(self).SetBendingStiffness(value); }
float Cloth_get_stretchingStiffness(MonoObject* self) { return ClothOf(self).GetStretchingStiffness(); }
void Cloth_set_stretchingStiffness(MonoObject* self, float value) { ClothOf(self).SetStretchingStiffness(value); }
float Cloth_get_damping(MonoObject* self) { return ClothOf(self).GetDamping(); }
void Cloth_set_damping(MonoObject* self, float value) { ClothOf(self).SetDamping(value); }
// Vectors cross by pointer: the getter fills storage the caller provides, and the setter reads
// from it. Neither checks value for null.
void Cloth_INTERNAL_get_externalAcceleration(MonoObject* self, Vector3f* value) { *value = ClothOf(self).GetExternalAcceleration(); }
void Cloth_INTERNAL_set_externalAcceleration(MonoObject* self, Vector3f* value) { ClothOf(self).SetExternalAcceleration(*value); }
void Cloth_INTERNAL_get_randomAcceleration(MonoObject* self, Vector3f* value) { *value = ClothOf(self).GetRandomAcceleration(); }
void Cloth_INTERNAL_set_randomAcceleration(MonoObject* self, Vector3f* value) { ClothOf(self).SetRandomAcceleration(*value); }
// Flags cross as one byte. Getters return exactly 0 or 1, while setters take any nonzero byte as
// true, so 2 also switches the flag on.
uint8_t Cloth_get_useGravity(MonoObject* self) { return ClothOf(self).GetUseGravity() ? 1 : 0; }
void Cloth_set_useGravity(MonoObject* self, uint8_t value) { ClothOf(self).SetUseGravity(value != 0); }
// Self collision is not simulated: false and nothing, for any receiver.
uint8_t Cloth_get_selfCollision(MonoObject*) { return 0; }
void Cloth_set_selfCollision(MonoObject*, uint8_t) {}
uint8_t Cloth_get_enabled(MonoObject* self) { return ClothOf(self).GetEnabled() ? 1 : 0; }
void Cloth_set_enabled(MonoObject* self, uint8_t value) { ClothOf(self).SetEnabled(value != 0); }
MonoArray* Cloth_get_vertices(MonoObject* self)
{
    Cloth& cloth = ClothOf(self);
    return ParticleVectors(cloth.GetParticlePositions(), cloth.GetParticleCount());
}
// Uses the same particle count as the vertices, so normal i belongs to vertex i as long as the
// particles do not change between the two calls.
MonoArray* Cloth_get_normals(MonoObject* self)
{
    Cloth& cloth = ClothOf(self);
    return ParticleVectors(cloth.GetParticleNormals(), cloth.GetParticleCount());
}
float Cloth_get_friction(MonoObject* self) { return ClothOf(self).GetFriction(); }
void Cloth_set_friction(MonoObject* self, float value) { ClothOf(self).SetFriction(value); }
float Cloth_get_collisionMassScale(MonoObject* self) { return ClothOf(self).GetCollisionMassScale(); }
void Cloth_set_collisionMassScale(MonoObject* self, float value) { ClothOf(self).SetCollisionMassScale(value); }
// A float view of the flag that enableContinuousCollision exposes as a byte; setting either one
// changes what both return.
float Cloth_get_useContinuousCollision(MonoObject* self) { return ClothOf(self).GetEnableContinuousCollision() ? 1.0f : 0.0f; }
// Any value but 0 (a NaN too) turns it on.
void Cloth_set_useContinuousCollision(MonoObject* self, float value) { ClothOf(self).SetEnableContinuousCollision(!(value == 0.0f)); }
uint8_t Cloth_get_enableContinuousCollision(MonoObject* self) { return ClothOf(self).GetEnableContinuousCollision() ? 1 : 0; }
void Cloth_set_enableContinuousCollision(MonoObject* self, uint8_t value) { ClothOf(self).SetEnableContinuousCollision(value != 0); }
float Cloth_get_useVirtualParticles(MonoObject* self) { return ClothOf(self).GetUseVirtualParticles() ? 1.0f : 0.0f; }
// The negated comparison decides the edge cases: 0.25 and NaN turn it on, while 0 and -0 both
// compare equal to 0 and turn it off.
void Cloth_set_useVirtualParticles(MonoObject* self, float value) { ClothOf(self).SetUseVirtualParticles(!(value == 0.0f)); }
void Cloth_INTERNAL_CALL_ClearTransformMotion(MonoObject* self) { ClothOf(self).ClearTransformMotion(); }
uint8_t Cloth_get_enableTethers(MonoObject* self) { return ClothOf(self).GetEnableTethers() ? 1 : 0; }
void Cloth_set_enableTethers(MonoObject* self, uint8_t value) { ClothOf(self).SetEnableTethers(value != 0); }

// Looked up at each call, as the coefficients' managed record.
MonoArray* Cloth_get_coefficients(MonoObject* self)
{
    Cloth& cloth = ClothOf(self);
    MonoClass* klass = FindScriptingClassNested("QorvaEngine.dll", "QorvaEngine", "ClothSkinningCoefficient");
    const dynamic_array<ClothConstrainCoefficients>& values = cloth.GetCoefficients();
    // If the class is not found, the requested length is 0 and the copy below is skipped, so no
    // records are written into an array of unknown element type.
    MonoArray* array = scripting_array_new(klass, sizeof(ClothConstrainCoefficients), klass != nullptr ? values.size() : 0);
    // The records are copied as raw bytes, so ClothConstrainCoefficients must keep the same size
    // and field order as the managed record.
    if (array != nullptr && klass != nullptr && !values.empty())
        std::memcpy(scripting_array_element_address(array, 0, sizeof(ClothConstrainCoefficients)), values.data(),
                    sizeof(ClothConstrainCoefficients) * values.size());
    return array;
}
// Replaces all coefficients or none. With 100 stored, an array of 99 logs the error and changes
// nothing. A null array counts as length 0, so it is an error too, unless the cloth has no
// coefficients; then the call does nothing.
void Cloth_set_coefficients(MonoObject* self, MonoArray* value)
{
    Cloth& cloth = ClothOf(self);
    const int64_t length = scripting_array_length_or_zero(value);
    if (length != static_cast<int64_t>(cloth.GetCoefficients().size()))
    {
        ErrorString("Number of coefficients must match number of vertices!");
        return;
    }
    // SetCoefficients gets a pointer and no count, so the length check above is what keeps its
    // reading within the array.
    if (length != 0)
        cloth.SetCoefficients(static_cast<const ClothConstrainCoefficients*>(scripting_array_element_address(value, 0, sizeof(ClothConstrainCoefficients))));
}

float Cloth_get_worldVelocityScale(MonoObject* self) { return ClothOf(self).GetWorldVelocityScale(); }
void Cloth_set_worldVelocityScale(MonoObject* self, float value) { ClothOf(self).SetWorldVelocityScale(value); }
float Cloth_get_worldAccelerationScale(MonoObject* self) { return ClothOf(self).GetWorldAccelerationScale(); }
void Cloth_set_worldAccelerationScale(MonoObject* self, float value) { ClothOf(self).SetWorldAccelerationScale(value); }
void Cloth_SetEnabledFading(MonoObject* self, uint8_t enabled, float interpolationTime) { ClothOf(self).SetEnabledFading(enabled != 0, interpolationTime); }
float Cloth_get_clothSolverFrequency(MonoObject* self) { return ClothOf(self).GetSolverFrequency(); }
void Cloth_set_clothSolverFrequency(MonoObject* self, float value) { ClothOf(self).SetSolverFrequency(value); }

// The result has one element for each stored reference, including those that no longer resolve, so
// index i here is index i in the cloth's list.
MonoArray* Cloth_get_capsuleColliders(MonoObject* self)
{
    Cloth& cloth = ClothOf(self);
    MonoClass* klass = GetScriptingClassForClassID(kClassIDCapsuleCollider);
    const dynamic_array<PPtr<CapsuleCollider> >& colliders = cloth.GetCapsuleColliders();
    MonoArray* array = scripting_array_new(klass, sizeof(void*), klass != nullptr ? colliders.size() : 0);
    for (size_t i = 0; array != nullptr && klass != nullptr && i < colliders.size(); ++i)
        mono_gc_wbarrier_generic_store(scripting_array_element_address(array, i, sizeof(void*)), ClothWrapperOf(colliders[i].Dereference()));
    return array;
}
// Replaces the whole list. Any length is accepted, and an empty array clears the list. The null
// array is tested before the receiver, so a call with both null reports the array.
void Cloth_set_capsuleColliders(MonoObject* self, MonoArray* value)
{
    if (value == nullptr)
        Scripting::RaiseNullException("capsuleColliders array is null");
    Cloth& cloth = ClothOf(self);
    const size_t length = static_cast<size_t>(scripting_array_length(value));
    // This is the cloth's own list, edited in place. Resizing it drops entries beyond the new
    // length.
    dynamic_array<PPtr<CapsuleCollider> >& colliders = cloth.GetCapsuleCollidersForWrite();
    colliders.resize_initialized(length);
    // A null or destroyed element is stored as instance id 0 and keeps its slot, so positions
    // match those of the array passed in.
    for (size_t i = 0; i < length; ++i)
        colliders[i].SetInstanceID(InstanceIDOfWrapper(*static_cast<MonoObject**>(scripting_array_element_address(value, i, sizeof(void*)))));
    // Runs once, after the last entry is written, because the shapes have to be set up from the
    // complete new list.
    cloth.SetupCollisionShapes();
}

// The pairs are value types stored inline, so the array's stride is the 16-byte struct and not a
// pointer. Element 3 starts at byte 48 of the data, and its second reference lies at byte 56.
MonoArray* Cloth_get_sphereColliders(MonoObject* self)
{
    Cloth& cloth = ClothOf(self);
    MonoClass* klass = GetManagedClothSphereColliderPairClass();
    const dynamic_array<Cloth::SphereColliderPair>& pairs = cloth.GetSphereColliders();
    MonoArray* array = scripting_array_new(klass, sizeof(ManagedSphereColliderPair), klass != nullptr ? pairs.size() : 0);
    for (size_t i = 0; array != nullptr && klass != nullptr && i < pairs.size(); ++i)
    {
        ManagedSphereColliderPair* slot = static_cast<ManagedSphereColliderPair*>(scripting_array_element_address(array, i, sizeof(ManagedSphereColliderPair)));
        // The two references are stored one at a time through the barrier. Assigning the struct or
        // copying it as a block, as is done for vectors, would hide the new references from the
        // collector.
        mono_gc_wbarrier_generic_store(&slot->first, ClothWrapperOf(pairs[i].first.Dereference()));
        mono_gc_wbarrier_generic_store(&slot->second, ClothWrapperOf(pairs[i].second.Dereference()));
    }
    return array;
}
// Follows the same contract as the capsule setter: null raises, any length replaces the list, and
// an empty array clears it.
void Cloth_set_sphereColliders(MonoObject* self, MonoArray* value)
{
    if (value == nullptr)
        Scripting::RaiseNullException("sphereColliders array is null");
    Cloth& cloth = ClothOf(self);
    const size_t length = static_cast<size_t>(scripting_array_length(value));
    dynamic_array<Cloth::SphereColliderPair>& pairs = cloth.GetSphereCollidersForWrite();
    pairs.resize_initialized(length);
    for (size_t i = 0; i < length; ++i)
    {
        const ManagedSphereColliderPair* element =
            static_cast<const ManagedSphereColliderPair*>(scripting_array_element_address(value, i, sizeof(ManagedSphereColliderPair)));
        // Each half is converted on its own, so a pair with only one collider is kept, with id 0
        // for the other half.
        pairs[i].first.SetInstanceID(InstanceIDOfWrapper(element->first));
        pairs[i].second.SetInstanceID(InstanceIDOfWrapper(element->second));
    }
    cloth.SetupCollisionShapes();
}
}  // extern "C"
