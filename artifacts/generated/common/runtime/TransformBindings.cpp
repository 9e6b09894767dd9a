// Internal calls of QorvaEngine.Transform: receiver check, then the transform operation. Value
// types cross in place through pointers.

#include "BindingSupport.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/ScriptSizes.h"
#include "Foundation/Strings/StringFormat.h"
#include "Math/Matrix3x3.h"
#include "Math/Rotations.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/Transform/Transform.h"
#include "Objects/Transform/TransformHierarchy.h"

#include <climits>

namespace
{
// Turns a managed receiver into a Transform reference through Self, then runs the requested
// operation on it. Arguments that are transforms themselves go through NativeArgumentOf, and
// transforms handed back go through WrapperOf. Vectors, rotations and matrices are read from or
// written to storage that the caller supplies. The longer functions resolve the receiver once and
// keep the reference for their remaining steps.
Transform& Self(MonoObject* self) { return ReceiverOf<Transform>(self); }
}  // namespace

extern "C" {
void Transform_INTERNAL_get_position(MonoObject* self, Vector3f* value) { *value = Self(self).GetPosition(); }
void Transform_INTERNAL_set_position(MonoObject* self, Vector3f* value) { Self(self).SetPosition(*value); }
void Transform_INTERNAL_get_localPosition(MonoObject* self, Vector3f* value) { *value = Self(self).GetLocalPosition(); }
void Transform_INTERNAL_set_localPosition(MonoObject* self, Vector3f* value) { Self(self).SetLocalPosition(*value); }

// The order arrives as a plain integer, so the managed numbering has to match math::RotationOrder;
// renumbering one side alone would change the angles without any error.
void Transform_INTERNAL_CALL_GetLocalEulerAngles(MonoObject* self, int32_t order, Vector3f* value)
{
    *value = Self(self).GetLocalEulerAngles(static_cast<math::RotationOrder>(order));
}

void Transform_INTERNAL_CALL_SetLocalEulerAngles(MonoObject* self, Vector3f* euler, int32_t order)
{
    // The order must be the one the angles were read with, because the same three angles describe
    // a different rotation under another order.
    Self(self).SetLocalEulerAngles(*euler, static_cast<math::RotationOrder>(order));
}

void Transform_INTERNAL_get_rotation(MonoObject* self, Quaternionf* value) { *value = Self(self).GetRotation(); }
void Transform_INTERNAL_set_rotation(MonoObject* self, Quaternionf* value) { Self(self).SetRotation(*value); }
void Transform_INTERNAL_get_localRotation(MonoObject* self, Quaternionf* value) { *value = Self(self).GetLocalRotation(); }
void Transform_INTERNAL_set_localRotation(MonoObject* self, Quaternionf* value) { Self(self).SetLocalRotation(*value); }
void Transform_INTERNAL_get_localScale(MonoObject* self, Vector3f* value) { *value = Self(self).GetLocalScale(); }
void Transform_INTERNAL_set_localScale(MonoObject* self, Vector3f* value) { Self(self).SetLocalScale(*value); }
void Transform_INTERNAL_get_lossyScale(MonoObject* self, Vector3f* value) { *value = Self(self).GetWorldScaleLossy(); }

MonoObject* Transform_get_parentInternal(MonoObject* self) { return WrapperOf(Self(self).GetParent()); }

void Transform_set_parentInternal(MonoObject* self, MonoObject* value)
{
    // Assigning the property takes the same path as Transform_SetParent with a nonzero
    // worldPositionStays.
    Self(self).SetParent(NativeArgumentOf<Transform>(value), Transform::kWorldPositionStays);
}

void Transform_SetParent(MonoObject* self, MonoObject* parent, uint8_t worldPositionStays)
{
    // Resolving the receiver in its own statement makes its check run before the parent argument
    // is converted. Within one expression, that order is guaranteed only from C++17 on.
    Transform& transform = Self(self);
    // The flag crosses as a byte: any nonzero value selects kWorldPositionStays, zero selects
    // kLocalPositionStays.
    transform.SetParent(NativeArgumentOf<Transform>(parent),
                        worldPositionStays ? Transform::kWorldPositionStays : Transform::kLocalPositionStays);
}

void Transform_INTERNAL_get_worldToLocalMatrix(MonoObject* self, Matrix4x4f* value) { *value = Self(self).GetWorldToLocalMatrix(); }
void Transform_INTERNAL_get_localToWorldMatrix(MonoObject* self, Matrix4x4f* value) { *value = Self(self).GetLocalToWorldMatrix(); }
void Transform_INTERNAL_CALL_RotateAround(MonoObject* self, Vector3f* axis, float angle) { Self(self).RotateAround(*axis, angle); }
void Transform_INTERNAL_CALL_RotateAroundLocal(MonoObject* self, Vector3f* axis, float angle) { Self(self).RotateAroundLocal(*axis, angle); }

// Turns the transform's z axis towards the target; a direction parallel to the up vector falls back
// to the shortest rotation onto it, and a zero direction changes nothing.
void Transform_INTERNAL_CALL_LookAt(MonoObject* self, Vector3f* worldPosition, Vector3f* worldUp)
{
    Transform& transform = Self(self);
    // The direction keeps its full length, which the fallback below needs. From (1, 0, 0) to a
    // target at (1, 0, 5) it is (0, 0, 5).
    const Vector3f direction = *worldPosition - transform.GetPosition();
    Quaternionf rotation = Quaternionf::identity();
    // The result is applied only on success. After a failure, rotation is either overwritten by
    // the fallback or not used at all.
    if (LookRotationToQuaternion(direction, *worldUp, &rotation))
    {
        transform.SetRotation(rotation);
        return;
    }
    const float length = Magnitude(direction);
    // Written as a negated comparison so that a NaN length returns here as well; length <= epsilon
    // would let it through. The test also keeps the division below away from zero.
    if (!(length > Vector3f::epsilon))
        return;
    Matrix3x3f matrix;
    // Dividing by the length hands over a unit vector. For a direction of (0, 5, 0) with up (0, 1,
    // 0), the length is 5 and z is turned onto (0, 1, 0), a quarter turn about the x axis. The up
    // vector has no influence on this path, so it does not control the roll.
    matrix.SetFromToRotation(Vector3f(0.0f, 0.0f, 1.0f), direction / length);
    MatrixToQuaternion(matrix, rotation);
    transform.SetRotation(rotation);
}

void Transform_INTERNAL_CALL_TransformDirection(MonoObject* self, Vector3f* direction, Vector3f* value) { *value = Self(self).TransformDirection(*direction); }
void Transform_INTERNAL_CALL_InverseTransformDirection(MonoObject* self, Vector3f* direction, Vector3f* value) { *value = Self(self).InverseTransformDirection(*direction); }
void Transform_INTERNAL_CALL_TransformVector(MonoObject* self, Vector3f* vector, Vector3f* value) { *value = Self(self).TransformVector(*vector); }
void Transform_INTERNAL_CALL_InverseTransformVector(MonoObject* self, Vector3f* vector, Vector3f* value) { *value = Self(self).InverseTransformVector(*vector); }
void Transform_INTERNAL_CALL_TransformPoint(MonoObject* self, Vector3f* position, Vector3f* value) { *value = Self(self).TransformPoint(*position); }
void Transform_INTERNAL_CALL_InverseTransformPoint(MonoObject* self, Vector3f* position, Vector3f* value) { *value = Self(self).InverseTransformPoint(*position); }

// GetRoot returns a reference, so WrapperOf receives a non-null pointer here.
MonoObject* Transform_get_root(MonoObject* self) { return WrapperOf(&Self(self).GetRoot()); }
int32_t Transform_get_childCount(MonoObject* self) { return Self(self).GetChildrenCount(); }

void Transform_DetachChildren(MonoObject* self)
{
    Transform& transform = Self(self);
    // Detaching child 0 moves the next one into its place, so the index stays 0 until the count
    // reaches zero. With children A, B and C, an advancing index would detach A, then find C at
    // index 1 and miss B. The loop ends only because each SetParent call shrinks the count.
    while (transform.GetChildrenCount() > 0)
        transform.GetChild(0).SetParent(nullptr, Transform::kWorldPositionStays);
}

void Transform_SetAsFirstSibling(MonoObject* self) { Self(self).SetSiblingIndexInternal(0, true); }
// INT_MAX stands for "past every sibling"; this relies on SetSiblingIndexInternal treating an
// index beyond the end as the last position.
void Transform_SetAsLastSibling(MonoObject* self) { Self(self).SetSiblingIndexInternal(INT_MAX, true); }
void Transform_SetSiblingIndex(MonoObject* self, int32_t index) { Self(self).SetSiblingIndexInternal(index, true); }
int32_t Transform_GetSiblingIndex(MonoObject* self) { return Self(self).GetOrder(); }

MonoObject* Transform_Find(MonoObject* self, MonoString* name)
{
    // The receiver is resolved before the name is converted, so a bad receiver is dealt with
    // first.
    Transform& transform = Self(self);
    ICallString path;
    path.SetStr(name);
    // The UTF-8 pointer is only needed until the end of this expression; the search must not keep
    // it, since path is destroyed on return.
    return WrapperOf(transform.FindByPath(path.AsUTF8().c_str()));
}

// The parent argument is checked before the receiver; a transform counts as its own child.
uint8_t Transform_IsChildOf(MonoObject* self, MonoObject* parent)
{
    Transform* parentTransform = NativeArgumentOf<Transform>(parent);
    if (parentTransform == nullptr)
        Scripting::RaiseNullExceptionObject(parent);
    // Argument order matters: the question is whether the first transform is the second one or
    // lies below it.
    return IsTransformOrDescendantOf(&Self(self), parentTransform) ? 1 : 0;
}

uint8_t Transform_get_hasChanged(MonoObject* self) { return Self(self).GetHasChangedDeprecated() ? 1 : 0; }
void Transform_set_hasChanged(MonoObject* self, uint8_t value) { Self(self).SetHasChangedDeprecated(value != 0); }

MonoObject* Transform_GetChild(MonoObject* self, int32_t index)
{
    Transform& transform = Self(self);
    // GetChild is reached only with a valid index, which depends on the raise leaving this
    // function. With 3 children, 0 to 2 pass, while -1 and 3 raise.
    if (index < 0 || index >= transform.GetChildrenCount())
        Scripting::RaiseEngineException("Transform child out of bounds");
    return WrapperOf(&transform.GetChild(index));
}

int32_t Transform_get_hierarchyCapacity(MonoObject* self) { return static_cast<int32_t>(Self(self).GetHierarchyCapacity()); }
int32_t Transform_get_hierarchyCount(MonoObject* self) { return static_cast<int32_t>(Self(self).GetHierarchyCount()); }

void Transform_set_hierarchyCapacity(MonoObject* self, int32_t value)
{
    Transform& transform = Self(self);
    const int32_t count = static_cast<int32_t>(transform.GetHierarchyCount());
    // A capacity below the current count could not hold the transforms already there, so it is
    // raised to the count. With 10 transforms, a request for 4 becomes 10, and so does a request
    // for -1.
    if (value < count)
    {
        // Logged before value is overwritten, so that the message shows the number that was asked
        // for.
        DebugStringToFile(Format("Changing desired transform hierarchy capacity (%i) to the current transform count (%i)", value, count).c_str(),
                          0, "", 0, kLogModeWarning, transform.GetInstanceID());
        value = count;
    }
    // The block is checked against the memory before the tree moves; a refused capacity changes nothing.
    const uint32_t capacity = static_cast<uint32_t>(value);
    // The block size is computed from the unsigned capacity, which is why the adjustment above
    // comes first: a value of -1 would otherwise turn into 4294967295.
    if (!CheckScriptCount(value, 0, "Transform.hierarchyCapacity", transform.GetInstanceID(), INT32_MAX, GetTransformHierarchySize(capacity)))
        return;
    // Passing the check does not guarantee the allocation, so a failure here is reported
    // separately, with the requested count and the transform's id.
    if (!transform.SetHierarchyCapacity(capacity, true))
        ReportScriptAllocationFailed("Transform.hierarchyCapacity", value, transform.GetInstanceID());
}
}
