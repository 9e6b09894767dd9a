// Internal calls of QorvaEngine.LODGroup: the group's settings, its levels to and from the managed
// LOD array, forcing a level, and the LOD group manager's cross-fade duration.

#include "RenderingBindingSupport.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Mono/EngineScriptingClasses.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Renderers/LODGroup.h"
#include "Renderers/LODGroupManager.h"

#include <algorithm>
#include <cstddef>

namespace
{
// Each call below resolves its managed receiver here before doing anything else, except the two
// cross-fade duration calls, which have no receiver. The result is a reference, so callers use it
// without a null check of their own.
LODGroup& LODGroupSelf(MonoObject* self) { return ReceiverOf<LODGroup>(self); }

// QorvaEngine.LOD as it lies in a managed array: transition height, fade width, renderer array.
struct ScriptingLOD
{
    // Field order and types must follow the managed struct exactly, because array memory is
    // reinterpreted as this type in both directions by GetLODs and SetLODs.
    float screenRelativeTransitionHeight;
    float fadeTransitionWidth;
    MonoArray* renderers;
};
// Two 4-byte floats and an 8-byte reference make 16, with no padding. The same size is the stride
// for element addresses, so a mismatch would shift every element after the first.
static_assert(sizeof(ScriptingLOD) == 16, "the managed LOD is two floats and an array reference");

// SetLODs cuts its input to this count before it sizes its list, so indices there run from 0 to 7.
const int kMaximumLODCount = 8;

// The argument order also settles NaN: std::max(0.0f, NaN) returns its first argument, so NaN
// becomes 0. For ordinary input, 1.5 gives 1, -0.2 gives 0 and 0.4 stays 0.4.
float ClampLODFraction(float value) { return std::min(1.0f, std::max(0.0f, value)); }
}  // namespace

extern "C" {
// Vectors cross the managed boundary through a pointer: the getter writes into the caller's
// storage and the setter reads from it.
void LODGroup_INTERNAL_get_localReferencePoint(MonoObject* self, Vector3f* value) { *value = LODGroupSelf(self).GetLocalReferencePoint(); }
void LODGroup_INTERNAL_set_localReferencePoint(MonoObject* self, Vector3f* value) { LODGroupSelf(self).SetLocalReferencePoint(*value); }
float LODGroup_get_size(MonoObject* self) { return LODGroupSelf(self).GetSize(); }
void LODGroup_set_size(MonoObject* self, float value) { LODGroupSelf(self).SetSize(value); }
int32_t LODGroup_get_lodCount(MonoObject* self) { return LODGroupSelf(self).GetLODCount(); }
int32_t LODGroup_get_fadeMode(MonoObject* self) { return LODGroupSelf(self).GetFadeMode(); }
void LODGroup_set_fadeMode(MonoObject* self, int32_t value) { LODGroupSelf(self).SetFadeMode(value); }
// Booleans travel as one byte. The setters compare with 0, so any nonzero byte counts as true.
uint8_t LODGroup_get_animateCrossFading(MonoObject* self) { return LODGroupSelf(self).GetAnimateCrossFading(); }
void LODGroup_set_animateCrossFading(MonoObject* self, uint8_t value) { LODGroupSelf(self).SetAnimateCrossFading(value != 0); }
uint8_t LODGroup_get_enabled(MonoObject* self) { return LODGroupSelf(self).GetEnabled(); }
void LODGroup_set_enabled(MonoObject* self, uint8_t value) { LODGroupSelf(self).SetEnabled(value != 0); }
void LODGroup_RecalculateBounds(MonoObject* self) { LODGroupSelf(self).RecalculateBounds(); }

// A new LOD array, one element per level, each with a new array of its renderers (null for a
// renderer that is gone).
MonoArray* LODGroup_GetLODs(MonoObject* self)
{
    const LODGroup& group = LODGroupSelf(self);
    const std::vector<LOD>& lods = group.GetLODs();
    MonoClass* rendererClass = GetScriptingClassForClassID(kClassIDRenderer);
    // Elements are structs stored inline, so the element size is that of ScriptingLOD and not of a
    // reference. A group without levels gives an empty array, not null.
    MonoArray* array = scripting_array_new(GetCommonScriptingClasses().lod, sizeof(ScriptingLOD), lods.size());
    for (size_t i = 0; i < lods.size(); ++i)
    {
        // The list is rebuilt for each level, so renderers of one level do not run into the next.
        // Entries that no longer resolve are still pushed, which keeps the positions and the
        // length equal to the stored list.
        std::vector<Renderer*> renderers;
        for (const LODRenderer& entry : lods[i].renderers)
            renderers.push_back(entry.renderer.Dereference());
        MonoArray* rendererArray = ScriptingArrayOfWrappers(rendererClass, renderers);
        auto* element = static_cast<ScriptingLOD*>(scripting_array_element_address(array, i, sizeof(ScriptingLOD)));
        element->screenRelativeTransitionHeight = lods[i].screenRelativeHeight;
        element->fadeTransitionWidth = lods[i].fadeTransitionWidth;
        // The floats above can be assigned directly, but this is a reference written into a heap
        // array. It goes through the write barrier so that the garbage collector learns of it; a
        // plain store could leave the renderer array untracked.
        mono_gc_wbarrier_generic_store(&element->renderers, reinterpret_cast<MonoObject*>(rendererArray));
    }
    return array;
}

// At most eight levels (more are warned about and cut), heights and fade widths clamped to 0..1,
// each height below the one before it: a level that is not smaller logs and changes nothing.
void LODGroup_SetLODs(MonoObject* self, MonoArray* scriptingLODs)
{
    LODGroup& group = LODGroupSelf(self);
    int count = ScriptingArrayLength(scriptingLODs);
    if (count > kMaximumLODCount)
    {
        WarningStringObject(Format("SetLODs: Attempting to set more then the maximum number of LODS (%i) clamping", kMaximumLODCount), &group);
        count = kMaximumLODCount;
    }
    // Levels are assembled in this local list and reach the group only after the loop, which is
    // why the early return below leaves the group as it was.
    std::vector<LOD> lods(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const auto* element = static_cast<const ScriptingLOD*>(scripting_array_element_address(scriptingLODs, i, sizeof(ScriptingLOD)));
        LOD& lod = lods[static_cast<size_t>(i)];
        lod.screenRelativeHeight = ClampLODFraction(element->screenRelativeTransitionHeight);
        // The comparison uses clamped heights, so values that differ in the script can still
        // collide: 1.5 followed by 1.2 becomes 1 and 1, and the second level is refused. Equal
        // heights are refused as well; 0.6, 0.3, 0.1 passes.
        if (i > 0 && lod.screenRelativeHeight >= lods[static_cast<size_t>(i - 1)].screenRelativeHeight)
        {
            ErrorStringObject("SetLODs: Attempting to set LOD where the screen relative size is greater then or equal to a higher detail LOD level.",
                              &group);
            return;
        }
        lod.fadeTransitionWidth = ClampLODFraction(element->fadeTransitionWidth);
        const int rendererCount = ScriptingArrayLength(element->renderers);
        for (int r = 0; r < rendererCount; ++r)
        {
            MonoObject* renderer = *static_cast<MonoObject**>(scripting_array_element_address(element->renderers, r, sizeof(MonoObject*)));
            const Object* native = NativeObjectOf(renderer);
            LODRenderer entry;
            // The level keeps an instance ID, not a pointer, and GetLODs resolves it again on each
            // read. An entry without a native object is stored as ID 0 and not dropped, so the
            // renderer count is preserved.
            entry.renderer.SetInstanceID(native != nullptr ? native->GetInstanceID() : 0);
            lod.renderers.push_back(entry);
        }
    }
    group.SetLODs(lods);
    // Runs after SetLODs so that the bounds are worked out with the new levels in place.
    group.RecalculateBounds();
}

void LODGroup_ForceLOD(MonoObject* self, int32_t index) { LODGroupSelf(self).ForceLOD(index); }

float LODGroup_get_crossFadeAnimationDuration()
{
    // The duration belongs to the manager and not to a group, so one value serves all groups.
    // Without a manager the getter answers 0, a value the setter itself would refuse.
    const LODGroupManager* manager = GetLODGroupManagerPtr();
    return manager != nullptr ? manager->GetCrossFadeAnimationDuration() : 0.0f;
}
void LODGroup_set_crossFadeAnimationDuration(float value)
{
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // values; value <= 0 would let NaN through. The check runs even when there is no manager to
    // receive the value.
    if (!(value > 0.0f))
        Scripting::RaiseArgumentException("Duration must be positive.");
    if (LODGroupManager* manager = GetLODGroupManagerPtr())
        manager->SetCrossFadeAnimationDuration(value);
}
}
