/*
 * Finds components by managed type for the scripting calls at the end. Each binding turns the
 * managed object into a native one, fills a ComponentLookupRequest and passes it to
 * GetComponentsImplementation. That function picks one ComponentMatcher for the type, runs it over
 * the object, its children or its parents, and gathers matches in a SearchResult. The result
 * leaves as a single wrapper, a new managed array or a refilled list. GetComponentFastPath skips
 * the search for engine classes and asks the game object directly.
 */
#include "ScriptSerialization/ComponentLookup.h"

#include "Mono/CommonScriptingClasses.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingManager.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"

namespace
{
// Matches casts a component to MonoBehaviour on the strength of this id alone.
const int kClassIDMonoBehaviourComponent = 114;

// The first two kinds only compare class ids. The script kind looks at script components alone,
// while the interface kind needs the managed class of each component it tests.
enum MatcherKind
{
    kMatchDerivedEngineClass,
    kMatchExactEngineClass,
    kMatchScriptClass,
    kMatchInterface
};

// `classID` matters only to the two engine kinds and is -1 for the others, which use `klass`
// instead.
struct ComponentMatcher
{
    MatcherKind kind;
    int classID;
    MonoClass* klass;

    // `component` must not be null, since the script and interface cases call into it;
    // SearchGameObject checks this first.
    bool Matches(int componentClassID, Qorva::Component* component) const
    {
        switch (kind)
        {
            case kMatchDerivedEngineClass:
                return componentClassID == classID || Object::IsDerivedFromClassID(componentClassID, classID);
            case kMatchExactEngineClass:
                return componentClassID == classID;
            case kMatchScriptClass:
            {
                if (componentClassID != kClassIDMonoBehaviourComponent)
                    return false;
                MonoClass* scriptClass = static_cast<MonoBehaviour*>(component)->GetClass();
                // A script without a class matches nothing. The subclass test can leave interfaces
                // out because ChooseMatcher sends interface types to the next case.
                return scriptClass != nullptr && scripting_class_is_subclass_of_no_interfaces(scriptClass, klass);
            }
            case kMatchInterface:
            {
                // Script components know their own class, while engine components get theirs from
                // the scripting manager's table. An id outside the table leaves this null, and the
                // component does not match.
                MonoClass* managed = nullptr;
                if (componentClassID == kClassIDMonoBehaviourComponent)
                    managed = static_cast<MonoBehaviour*>(component)->GetClass();
                else if (componentClassID >= 0 && componentClassID < GetScriptingManager().GetClassTableSize())
                    managed = GetScriptingManager().ClassIDToScriptingClass(componentClassID);
                return managed != nullptr && scripting_class_is_subclass_of(managed, klass);
            }
        }
        return false;
    }
};

intptr_t UserDataWord(MonoClass* klass) { return reinterpret_cast<intptr_t>(mono_class_get_userdata(klass)); }

ComponentMatcher ChooseMatcher(MonoClass* klass)
{
    // The word holds the class id above its two lowest bits, and bit 1 asks for an exact match.
    // For class id 4, a word of 16 matches derived classes too, while 18 matches only the class
    // itself.
    const intptr_t word = UserDataWord(klass);
    const int classID = static_cast<int>(word >> 2);
    if (word != 0 && Object::IsValidClassID(classID))
        return ComponentMatcher{(word & 2) ? kMatchExactEngineClass : kMatchDerivedEngineClass, classID, klass};
    // Types without a valid engine class id end up here, so a class is either an interface or is
    // treated as a script class.
    return ComponentMatcher{scripting_class_is_interface(klass) ? kMatchInterface : kMatchScriptClass, -1, klass};
}

// Results of a search: the first match, or every match.
struct SearchResult
{
    bool single;
    Qorva::Component* first = nullptr;
    dynamic_array<Object*> all{kMemTempAlloc};

    // Only a single search can finish early; a search for every match never reports done.
    bool Done() const { return single && first != nullptr; }
};

// One game object's component list, in order; stops at the first match when one is enough.
void SearchGameObject(const GameObject& go, const ComponentMatcher& matcher, SearchResult& result)
{
    // Done is tested before each component, so nothing more is examined once a single search has
    // its match.
    for (int i = 0; i < go.GetComponentCount() && !result.Done(); ++i)
    {
        Qorva::Component* component = go.GetComponentPtrAtIndex(i);
        if (component == nullptr || !matcher.Matches(go.GetComponentClassIDAtIndex(i), component))
            continue;
        if (result.single)
            result.first = component;
        else
        {
            // Storage is taken at the first match, so a search that finds nothing allocates none,
            // and up to ten matches fit without growing.
            if (result.all.capacity() == 0)
                result.all.reserve(10);
            result.all.push_back(component);
        }
    }
}

// The game object, then the subtrees of its children in order; a child that is not active by its
// own flag is skipped with its whole subtree unless inactive objects are included.
void SearchChildren(const GameObject& go, const ComponentMatcher& matcher, bool includeInactive, SearchResult& result)
{
    // The starting object is searched whatever its active state; the flag is tested only on
    // children. Searching the object before its children makes the order depth first, parents
    // ahead of descendants.
    SearchGameObject(go, matcher, result);
    const Transform* transform = go.QueryComponentTransform();
    if (transform == nullptr)
        return;
    const dynamic_array<Transform*>& children = transform->GetChildrenInternal();
    // Testing Done here as well ends the loops of all outer levels once a deeper call has found
    // the single match.
    for (size_t i = 0; i < children.size() && !result.Done(); ++i)
    {
        GameObject* child = children[i] != nullptr ? children[i]->GetGameObjectPtr() : nullptr;
        if (child == nullptr || !(includeInactive || child->IsSelfActive()))
            continue;
        SearchChildren(*child, matcher, includeInactive, result);
    }
}

// The game object and its ancestors up to the root; each one only when active in the hierarchy
// unless inactive objects are included.
void SearchParents(const GameObject& go, const ComponentMatcher& matcher, bool includeInactive, SearchResult& result)
{
    for (const GameObject* current = &go; current != nullptr && !result.Done();)
    {
        // An inactive object is passed over, but the walk still continues to its parent, which may
        // be active.
        if (includeInactive || current->IsActive())
            SearchGameObject(*current, matcher, result);
        const Transform* transform = current->QueryComponentTransform();
        const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        current = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    }
}

MonoClass* ComponentClass() { return FindEngineScriptingClass("Component"); }

MonoClassField* ListField(MonoObject* list, const char* name)
{
    // The field is looked up on the list's own class, so this works whatever the element type is.
    return scripting_class_get_field_from_name(scripting_object_get_class(list), name);
}

}  // namespace

void FillScriptingList(MonoObject* list, MonoClass* elementClass, const dynamic_array<Object*>& objects)
{
    MonoClassField* itemsField = ListField(list, "_items");
    MonoClassField* sizeField = ListField(list, "_size");
    MonoClassField* versionField = ListField(list, "_version");
    // All three fields are checked before anything is written, so an unsuitable object is not left
    // half changed.
    if (itemsField == nullptr || sizeField == nullptr || versionField == nullptr)
    {
        Scripting::RaiseArgumentException("The result list is not a System.Collections.Generic.List");
    }
    MonoArray* items = nullptr;
    mono_field_get_value(list, itemsField, &items);
    // A backing array that is long enough is kept: with 8 slots and 5 objects, slots 0 to 4 are
    // filled and 5 to 7 are cleared.
    if (scripting_array_length_or_zero(items) < static_cast<int64_t>(objects.size()))
    {
        items = scripting_array_new(elementClass, sizeof(void*), objects.size());
        // Mono takes a reference field's new value as the object itself, while the integer fields
        // below are passed by address.
        mono_field_set_value(list, itemsField, items);
    }
    FillScriptingArrayFromObjects(items, objects, 0);
    int32_t version = 0;
    mono_field_get_value(list, versionField, &version);
    // List enumerators compare this number, so changing it makes an enumeration already in
    // progress notice the new contents.
    ++version;
    mono_field_set_value(list, versionField, &version);
    int32_t size = static_cast<int32_t>(objects.size());
    mono_field_set_value(list, sizeField, &size);
}

int FillScriptingArrayFromObjects(MonoArray* array, const dynamic_array<Object*>& objects, int startIndex)
{
    // A null array counts as length 0, so neither loop touches it.
    const int64_t length = scripting_array_length_or_zero(array);
    int64_t index = startIndex;
    // References are stored through the write barrier so that the garbage collector learns of
    // them; a plain assignment could hide a live object from it. Objects that do not fit before
    // the end of the array are not stored.
    for (size_t i = 0; i < objects.size() && index < length; ++i, ++index)
        mono_gc_wbarrier_generic_store(scripting_array_element_address(array, size_t(index), sizeof(void*)),
                                       Scripting::ScriptingWrapperFor(objects[i]));
    // Clearing the tail drops references from earlier use, which would otherwise keep their
    // objects alive.
    for (; index < length; ++index)
        mono_gc_wbarrier_generic_store(scripting_array_element_address(array, size_t(index), sizeof(void*)), nullptr);
    return static_cast<int>(objects.size());
}

MonoObject* GetComponentsImplementation(const ComponentLookupRequest& request)
{
    if (request.type == nullptr)
        Scripting::RaiseArgumentException("Type cannot be null.");
    // A type object that yields no class raises the same exception as a null type.
    MonoClass* klass = scripting_class_from_system_type(request.type);
    if (klass == nullptr)
        Scripting::RaiseArgumentException("Type cannot be null.");
    const ComponentMatcher matcher = ChooseMatcher(klass);

    SearchResult result;
    result.single = request.single != 0;
    // The game object is dereferenced without a check, so whoever fills the request must supply
    // one.
    const GameObject& go = *request.gameObject;
    // Without `recursive`, both `direction` and `includeInactive` have no effect.
    if (!request.recursive)
        SearchGameObject(go, matcher, result);
    else if (request.direction == 0)
        SearchChildren(go, matcher, request.includeInactive != 0, result);
    else
        SearchParents(go, matcher, request.includeInactive != 0, result);

    if (result.single)
        return result.first != nullptr ? Scripting::ScriptingWrapperFor(result.first) : nullptr;

    // The element class applies to a new array, or to a list's backing array when that has to be
    // replaced.
    MonoClass* elementClass = request.typedResult ? klass : ComponentClass();
    if (request.resultList != nullptr)
    {
        FillScriptingList(request.resultList, elementClass, result.all);
        return nullptr;
    }
    MonoArray* array = scripting_array_new(elementClass, sizeof(void*), result.all.size());
    FillScriptingArrayFromObjects(array, result.all, 0);
    return reinterpret_cast<MonoObject*>(array);
}

MonoObject* GetComponentFastPath(GameObject& gameObject, MonoObject* type)
{
    MonoClass* klass = type != nullptr ? scripting_class_from_system_type(type) : nullptr;
    const intptr_t word = klass != nullptr ? UserDataWord(klass) : 0;
    // A class without an engine id, or with the id -1, goes to the general search below.
    if (word != 0 && (word >> 2) != -1)
    {
        const int classID = static_cast<int>(word >> 2);
        // The same bit as in ChooseMatcher selects the exact query.
        Qorva::Component* component = (word & 2) ? gameObject.QueryComponentExactTypeImplementation(classID)
                                                 : gameObject.QueryComponentImplementation(classID);
        return component != nullptr ? Scripting::ScriptingWrapperFor(component) : nullptr;
    }
    // A null type also arrives here, and GetComponentsImplementation raises the exception for it.
    ComponentLookupRequest request;
    request.gameObject = &gameObject;
    request.type = type;
    request.single = 1;
    request.includeInactive = 1;
    request.typedResult = 1;
    return GetComponentsImplementation(request);
}

// ---- bindings ------------------------------------------------------------------------------------

namespace
{
GameObject& GameObjectOrRaise(MonoObject* self)
{
    // The cast gives null both for a wrapper with no native object and for one whose object is not
    // a game object, so both raise.
    GameObject* go = dynamic_cast<GameObject*>(Scripting::GetCachedPtrFromScriptingWrapper(self));
    if (go == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *go;
}

}  // namespace

MonoObject* GameObject_GetComponent(MonoObject* self, MonoObject* type)
{
    GameObject& go = GameObjectOrRaise(self);
    ComponentLookupRequest request;
    request.gameObject = &go;
    request.type = type;
    request.single = 1;
    request.includeInactive = 1;
    request.typedResult = 1;
    return GetComponentsImplementation(request);
}

MonoObject* GameObject_GetComponentInChildren(MonoObject* self, MonoObject* type, uint8_t includeInactive)
{
    GameObject& go = GameObjectOrRaise(self);
    ComponentLookupRequest request;
    request.gameObject = &go;
    request.type = type;
    // `direction` keeps its default of 0, which sends the search down to the children.
    request.recursive = 1;
    request.single = 1;
    request.includeInactive = includeInactive;
    request.typedResult = 1;
    return GetComponentsImplementation(request);
}

MonoObject* GameObject_GetComponentInParent(MonoObject* self, MonoObject* type)
{
    GameObject& go = GameObjectOrRaise(self);
    ComponentLookupRequest request;
    request.gameObject = &go;
    request.type = type;
    request.recursive = 1;
    request.single = 1;
    // `includeInactive` stays 0, so objects that are inactive in the hierarchy are skipped, the
    // starting one included.
    request.direction = 1;
    request.typedResult = 1;
    return GetComponentsImplementation(request);
}

MonoObject* GameObject_GetComponentsInternal(MonoObject* self, MonoObject* type, uint8_t typedResult, uint8_t recursive,
                                             uint8_t includeInactive, uint8_t parents, MonoObject* resultList)
{
    GameObject& go = GameObjectOrRaise(self);
    ComponentLookupRequest request;
    request.gameObject = &go;
    request.type = type;
    request.recursive = recursive;
    request.includeInactive = includeInactive;
    // `single` is left at 0, so every match is gathered. The direction counts only when
    // `recursive` is set.
    request.direction = parents ? 1 : 0;
    request.typedResult = typedResult;
    request.resultList = resultList;
    return GetComponentsImplementation(request);
}

void GameObject_GetComponentFastPath(MonoObject* self, MonoObject* type, void* oneFurtherThanResultValue)
{
    // Stepping back one pointer reaches the result slot: with 8-byte pointers, an address of
    // 0x1008 means the slot at 0x1000. The slot is nulled before the lookup, so it holds null if
    // the lookup raises.
    MonoObject** result = static_cast<MonoObject**>(oneFurtherThanResultValue) - 1;
    *result = nullptr;
    *result = GetComponentFastPath(GameObjectOrRaise(self), type);
}

void Component_GetComponentsForListInternal(MonoObject* self, MonoObject* type, MonoObject* resultList)
{
    Qorva::Component* component = dynamic_cast<Qorva::Component*>(Scripting::GetCachedPtrFromScriptingWrapper(self));
    // The search starts from the owning game object, so a component without one raises too.
    if (component == nullptr || component->GetGameObjectPtr() == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    ComponentLookupRequest request;
    request.gameObject = component->GetGameObjectPtr();
    request.type = type;
    request.includeInactive = 1;
    request.resultList = resultList;
    // The matches are delivered through the list, so the null return value is ignored.
    GetComponentsImplementation(request);
}
