#pragma once
// What the bindings of lights, settings, textures, meshes and renderers share: storing references
// into managed arrays, arrays of wrappers from object lists and object references, and copying
// value arrays in and out.

#include "BindingSupport.h"

#include "Foundation/Containers/DynamicArray.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingManager.h"
#include "Objects/BaseClasses/ImmediatePtr.h"

#include <cstring>
#include <vector>

// Stores a reference into element i of an object array (through the collector's write barrier).
inline void SetScriptingArrayReference(MonoArray* array, size_t index, MonoObject* value)
{
    mono_gc_wbarrier_generic_store(scripting_array_element_address(array, index, sizeof(void*)), value);
}

// Fills the array from the list of object references from the start index on: id 0 gives null,
// any other id its object (loaded when not in memory) as a wrapper; slots past the list are null.
// Returns the list length.
template<class T>
int FillScriptingArrayFromPPtrs(MonoArray* array, const std::vector<PPtr<T> >& references, int startIndex)
{
    const int64_t length = scripting_array_length_or_zero(array);
    int64_t slot = 0;
    for (size_t i = static_cast<size_t>(startIndex); i < references.size() && slot < length; ++i, ++slot)
        SetScriptingArrayReference(array, static_cast<size_t>(slot), WrapperOf(references[i].Dereference()));
    for (; slot < length; ++slot)
        SetScriptingArrayReference(array, static_cast<size_t>(slot), nullptr);
    return static_cast<int>(references.size());
}

// A new array of the class with one wrapper per object, in order.
template<class T>
MonoArray* ScriptingArrayOfWrappers(MonoClass* elementClass, const std::vector<T*>& objects)
{
    MonoArray* array = scripting_array_new(elementClass, sizeof(MonoObject*), objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        SetScriptingArrayReference(array, i, WrapperOf(objects[i]));
    return array;
}

// A new array of a value type holding a byte copy of the elements.
template<class T>
MonoArray* ScriptingArrayOfValues(MonoClass* elementClass, const T* values, size_t count)
{
    MonoArray* array = scripting_array_new(elementClass, sizeof(T), count);
    if (count != 0)
        std::memcpy(scripting_array_element_address(array, 0, sizeof(T)), values, count * sizeof(T));
    return array;
}

// The elements of a managed value array (null for a null or empty array) and its length.
template<class T>
T* ScriptingArrayData(MonoArray* array)
{
    return array != nullptr && scripting_array_length(array) != 0 ? static_cast<T*>(scripting_array_element_address(array, 0, sizeof(T)))
                                                                   : nullptr;
}
inline int ScriptingArrayLength(MonoArray* array) { return static_cast<int>(scripting_array_length_or_zero(array)); }

// A new array of the runtime's string class with one managed string per engine string, in order.
template<class Strings>
MonoArray* ScriptingStringArrayFromVector(const Strings& strings)
{
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().string, sizeof(void*), strings.size());
    size_t i = 0;
    for (const auto& s : strings)
        SetScriptingArrayReference(array, i++, reinterpret_cast<MonoObject*>(scripting_string_new_len(s.c_str(), static_cast<uint32_t>(s.size()))));
    return array;
}
