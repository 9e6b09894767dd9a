/*
 * Makes rectangular managed arrays through the runtime and gives native code a pointer to their
 * elements, checking rank, lengths and element class first, so that a refusal is a null result.
 */
#include "Mono/ScriptingRectArrays.h"

#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"

#include <cstring>
#include <limits>

MonoArray* scripting_rect_array_new(MonoClass* elementClass, int rank, const int64_t* lengths)
{
    if (elementClass == nullptr || rank < 2 || rank > kMaxScriptingRectArrayRank || lengths == nullptr)
        return nullptr;
    uintptr_t sizes[kMaxScriptingRectArrayRank] = {};
    // The running product starts at 1 and is tested by division before each multiplication: for
    // 65536 x 65536 the second pass finds 65536 > 2147483647 / 65536 = 32767 and refuses. A zero
    // length skips the division.
    int64_t total = 1;
    for (int i = 0; i < rank; ++i)
    {
        if (lengths[i] < 0)
            return nullptr;
        sizes[i] = static_cast<uintptr_t>(lengths[i]);
        // The runtime keeps the total in 32 bits: refuse what would overflow it before asking.
        if (lengths[i] != 0 && total > std::numeric_limits<int32_t>::max() / lengths[i])
            return nullptr;
        total *= lengths[i];
    }
    MonoClass* arrayClass = mono_array_class_get(elementClass, static_cast<guint32>(rank));
    if (arrayClass == nullptr)
        return nullptr;
    // Null lower bounds make every dimension start at index 0.
    return mono_array_new_full(mono_domain_get(), arrayClass, sizes, nullptr);
}

int64_t scripting_rect_array_element_count(MonoArray* array) { return array != nullptr ? scripting_array_length(array) : 0; }

void* scripting_rect_array_data(MonoArray* array, MonoClass* elementClass, int rank, int64_t count)
{
    if (array == nullptr || elementClass == nullptr || count < 0)
        return nullptr;
    MonoClass* arrayClass = mono_object_get_class(reinterpret_cast<MonoObject*>(array));
    // Classes are compared by identity, so an array of a derived element class is refused too.
    if (arrayClass == nullptr || mono_class_get_rank(arrayClass) != rank || mono_class_get_element_class(arrayClass) != elementClass)
        return nullptr;
    // Only the total is compared, not the shape: for a count of 6, both 2 x 3 and 3 x 2 pass.
    if (scripting_array_length(array) < count)
        return nullptr;
    return scripting_array_element_address(array, 0, 0);
}
