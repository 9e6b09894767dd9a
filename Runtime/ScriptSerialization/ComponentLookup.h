#pragma once
// Components of a game object by managed type: the type is resolved once to the cheapest test
// that answers it (an engine class and its derived classes, exactly one sealed engine class, a
// script class and the script classes derived from it, or an interface) and the component lists
// of the game object, of its children or of its parents are walked with that test.

#include <iterator>  // before DynamicArray.h, which uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Mono/MonoTypes.h"

#include <cstdint>

class GameObject;
class Object;

struct ComponentLookupRequest
{
    GameObject* gameObject = nullptr;
    MonoObject* type = nullptr;        // System.Type
    MonoObject* resultList = nullptr;  // a List<T> filled instead of returning a new array
    uint8_t recursive = 0;
    uint8_t single = 0;
    uint8_t includeInactive = 0;
    int32_t direction = 0;  // 0 children, 1 parents
    uint8_t typedResult = 0;  // 1: arrays of the requested type; 0: arrays of Component
};

// The single component's wrapper or null; a new managed array; or null after filling the list.
// A null type raises the managed ArgumentException "Type cannot be null.".
MonoObject* GetComponentsImplementation(const ComponentLookupRequest& request);
// GetComponent: the component of an engine class straight from the game object's query, other
// types through GetComponentsImplementation.
MonoObject* GetComponentFastPath(GameObject& gameObject, MonoObject* type);
// Stores the wrapper of each object from startIndex on and nulls every later element; returns the
// number of objects stored.
int FillScriptingArrayFromObjects(MonoArray* array, const dynamic_array<Object*>& objects, int startIndex);
// Fills a List<T>: a new backing array when the old one is too short, the wrappers from index 0,
// null after them; the size becomes the object count and the version changes.
void FillScriptingList(MonoObject* list, MonoClass* elementClass, const dynamic_array<Object*>& objects);

// The internal calls of QorvaEngine.GameObject and QorvaEngine.Component that these serve; a
// destroyed or unbound object raises the managed null-reference exception.
MonoObject* GameObject_GetComponent(MonoObject* self, MonoObject* type);
MonoObject* GameObject_GetComponentInChildren(MonoObject* self, MonoObject* type, uint8_t includeInactive);
MonoObject* GameObject_GetComponentInParent(MonoObject* self, MonoObject* type);
MonoObject* GameObject_GetComponentsInternal(MonoObject* self, MonoObject* type, uint8_t typedResult, uint8_t recursive,
                                             uint8_t includeInactive, uint8_t parents, MonoObject* resultList);
// Writes the component's wrapper (null when none) into the pointer-sized slot before the address it
// is given (the managed caller passes the address just past its result variable).
void GameObject_GetComponentFastPath(MonoObject* self, MonoObject* type, void* oneFurtherThanResultValue);
void Component_GetComponentsForListInternal(MonoObject* self, MonoObject* type, MonoObject* resultList);
