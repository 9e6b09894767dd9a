// Internal calls of QorvaEngine.CullingGroup. The managed group keeps its native group in its
// first field; every call but Init, Dispose and FinalizerFailure needs one ("GetRef" otherwise).
// Index checks that raise come before the group is looked at.

#include "GraphicsBindingSupport.h"
#include "RenderingBindingSupport.h"

#include "Foundation/Log/Log.h"
#include "Rendering/Camera.h"
#include "Rendering/Culling/CullingGroup.h"

namespace
{
// Connects the managed culling group's calls to the native CullingGroup behind each object. Init
// allocates the group and stores it in the object, later calls fetch it through GroupSelf, and
// both ways of disposing clear the handle before the group is destroyed. Reads for a single sphere
// check the index against the count in use, then take visibility or distance out of one state
// value. Cameras and transforms go to the group as instance IDs, with 0 for none, not as pointers.
CullingGroup& GroupSelf(MonoObject* self) { return GfxBindingHandles::Ref<CullingGroup>(self); }

void DisposeGroup(MonoObject* self)
{
    // Get is used here and not GroupSelf, so disposing an object that has no group does not raise
    // "GetRef". Destroy then receives null.
    CullingGroup* group = GfxBindingHandles::Get<CullingGroup>(self);
    // Cleared before Destroy, so the managed object never holds a pointer to a freed group.
    GfxBindingHandles::Set<CullingGroup>(self, nullptr);
    CullingGroup::Destroy(group);
}

int GroupArgumentID(MonoObject* wrapper)
{
    const Object* object = NativeObjectOf(wrapper);
    return object != nullptr ? object->GetInstanceID() : 0;
}

// A sphere index must be one of the spheres in use; a negative one is refused before the group.
int CheckedSphereIndex(MonoObject* self, int index)
{
    if (index < 0)
        Scripting::RaiseIndexOutOfRangeException("Sphere index is out of range.");
    const CullingGroup& group = GroupSelf(self);
    // The bound is the count in use, not the length of the script's array: with a count of 4,
    // indices 0 to 3 pass and 4 raises.
    if (index >= group.GetBoundingSphereCount())
        Scripting::RaiseIndexOutOfRangeException("Sphere index is out of range.");
    return index;
}
}  // namespace

extern "C" {
void CullingGroup_Init(MonoObject* self)
{
    CullingGroup* group = QORVA_NEW(CullingGroup, kMemCulling)(self);
    GfxBindingHandles::Set(self, group);
}

void CullingGroup_Dispose(MonoObject* self) { DisposeGroup(self); }

void CullingGroup_FinalizerFailure(MonoObject* self)
{
    ErrorString("Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will likely result in a crash.");
    DisposeGroup(self);
}

uint8_t CullingGroup_get_enabled(MonoObject* self) { return GroupSelf(self).IsEnabled(); }
void CullingGroup_set_enabled(MonoObject* self, uint8_t value) { GroupSelf(self).SetEnabled(value != 0); }

MonoObject* CullingGroup_get_targetCamera(MonoObject* self)
{
    // The ID is resolved again at each read, so a camera destroyed since it was set is not reached
    // through a stale pointer.
    return WrapperOf(PPtr<Camera>::FromInstanceID(GroupSelf(self).GetTargetCamera()).Dereference());
}
void CullingGroup_set_targetCamera(MonoObject* self, MonoObject* value)
{
    CullingGroup& group = GroupSelf(self);
    group.SetTargetCamera(GroupArgumentID(value));
}

void CullingGroup_SetBoundingSpheres(MonoObject* self, MonoArray* array) { GroupSelf(self).SetBoundingSpheres(array); }
void CullingGroup_SetBoundingSphereCount(MonoObject* self, int32_t count) { GroupSelf(self).SetBoundingSphereCount(count); }
void CullingGroup_EraseSwapBack(MonoObject* self, int32_t index) { GroupSelf(self).EraseSwapBack(index); }

int32_t CullingGroup_QueryIndices(MonoObject* self, uint8_t visible, int32_t distanceIndex, int32_t options, MonoArray* result, int32_t firstIndex)
{
    if (firstIndex < 0)
        Scripting::RaiseIndexOutOfRangeException("firstIndex must not be negative.");
    const CullingGroup& group = GroupSelf(self);
    int* indices = ScriptingArrayData<int>(result);
    // A null result array is passed on as length -1, which keeps it apart from an empty array of
    // length 0.
    return group.QueryIndices(visible != 0, distanceIndex, options, indices, result != nullptr ? ScriptingArrayLength(result) : -1, firstIndex);
}

uint8_t CullingGroup_IsVisible(MonoObject* self, int32_t index)
{
    const int checkedIndex = CheckedSphereIndex(self, index);
    // Compared with 0 before the return, because narrowing the masked value itself to uint8_t
    // would lose a bit above the low eight.
    return (GroupSelf(self).GetState(checkedIndex) & kCullingGroupVisibleBit) != 0;
}
int32_t CullingGroup_GetDistance(MonoObject* self, int32_t index)
{
    const int checkedIndex = CheckedSphereIndex(self, index);
    return GroupSelf(self).GetState(checkedIndex) & kCullingGroupDistanceMask;
}

void CullingGroup_SetBoundingDistances(MonoObject* self, MonoArray* distances)
{
    GroupSelf(self).SetBoundingDistances(ScriptingArrayData<float>(distances), ScriptingArrayLength(distances));
}

void CullingGroup_INTERNAL_CALL_SetDistanceReferencePoint(MonoObject* self, Vector3f* point) { GroupSelf(self).SetDistanceReferencePoint(*point); }
void CullingGroup_SetDistanceReferencePoint(MonoObject* self, MonoObject* transform)
{
    CullingGroup& group = GroupSelf(self);
    group.SetDistanceReferenceTransform(GroupArgumentID(transform));
}
}
