/*
 * Copies the native probe selection into a managed list by writing the list's private fields
 * through the Mono embedding API. The manager's result is gathered first, then the fields are
 * looked up by name and checked, and after that the item array, count and version are written.
 * Without a manager the result is empty, so the list ends with count 0.
 */
#include "Rendering/Lighting/ReflectionProbeScripting.h"

#include "Mono/EngineScriptingClasses.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Rendering/Lighting/ReflectionProbes.h"

#include <cstring>
#include <vector>

void FillReflectionProbeBlendList(MonoObject* list, const AABB& bounds, Transform* anchor, int usage)
{
    std::vector<std::pair<ReflectionProbe*, float> > found;
    if (const ReflectionProbeManager* manager = GetReflectionProbeManagerPtr())
        manager->GetClosestReflectionProbes(bounds, anchor, usage, found);
    MonoClass* listClass = mono_object_get_class(list);
    MonoClassField* itemsField = mono_class_get_field_from_name(listClass, "_items");
    MonoClassField* sizeField = mono_class_get_field_from_name(listClass, "_size");
    MonoClassField* versionField = mono_class_get_field_from_name(listClass, "_version");
    MonoClass* recordClass = GetCommonScriptingClasses().reflectionProbeBlendInfo;
    MonoClassField* probeField = recordClass != nullptr ? mono_class_get_field_from_name(recordClass, "probe") : nullptr;
    MonoClassField* weightField = recordClass != nullptr ? mono_class_get_field_from_name(recordClass, "weight") : nullptr;
    // The lookups are checked before the first write, so a list of another kind is refused
    // unchanged.
    if (itemsField == nullptr || sizeField == nullptr || versionField == nullptr || probeField == nullptr || weightField == nullptr)
        Scripting::RaiseArgumentException("The list is not a System.Collections.Generic.List of reflection probe blend records");
    const int32_t elementSize = mono_class_array_element_size(recordClass);
    MonoArray* items = nullptr;
    mono_field_get_value(list, itemsField, &items);
    const int32_t count = static_cast<int32_t>(found.size());
    if (static_cast<int32_t>(scripting_array_length_or_zero(items)) < count)
    {
        items = scripting_array_new(recordClass, static_cast<size_t>(elementSize), found.size());
        // A reference field takes the object pointer itself, while the int fields below take the
        // address of their value.
        mono_field_set_value(list, itemsField, items);
    }
    // A value type's field offsets count the object header its boxed form would have.
    const size_t kBoxedHeader = 16;
    const size_t probeOffset = mono_field_get_offset(probeField) - kBoxedHeader;
    const size_t weightOffset = mono_field_get_offset(weightField) - kBoxedHeader;
    for (int32_t i = 0; i < count; ++i)
    {
        char* record = mono_array_addr_with_size(items, elementSize, static_cast<uintptr_t>(i));
        ReflectionProbe* probe = found[size_t(i)].first;
        // The record lies inside a managed array, so the collector must be told of the stored
        // reference; a plain pointer write could hide the wrapper from it.
        mono_gc_wbarrier_generic_store(record + probeOffset, probe != nullptr ? Scripting::ScriptingWrapperFor(probe) : nullptr);
        std::memcpy(record + weightOffset, &found[size_t(i)].second, sizeof(float));
    }
    mono_field_set_value(list, sizeField, const_cast<int32_t*>(&count));
    int32_t version = 0;
    mono_field_get_value(list, versionField, &version);
    // List enumerators compare this number, so a loop already running over the list notices the
    // change.
    ++version;
    mono_field_set_value(list, versionField, &version);
}
