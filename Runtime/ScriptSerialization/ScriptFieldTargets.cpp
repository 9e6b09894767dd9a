/*
 * Works out where script field commands read and write in managed memory: a nested object or
 * struct, an array element, or the array behind an array or list field. The routines describe a
 * place as a target (object flag, data pointer, class) and run a command's nested commands on it
 * through a cursor of their own. For arrays, an access record says where the array lives, a pair
 * carries the array with its count, and the pair can be stored back through the same record.
 * References are written into managed memory through the collector's write barrier.
 */
#include "ScriptSerialization/ScriptFieldBuilder.h"

#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingObjectUtilities.h"

namespace
{
ScriptGUIStyleClassFunction gGUIStyleClass = nullptr;

enum : uint32_t { kFieldStaticFlag = 0x10 };

// The list class's first instance field of an array type and its first 32-bit integer field.
void FindListFields(MonoClass* listClass, MonoClassField** items, MonoClassField** size)
{
    *items = nullptr;
    // Callers that need only the array field pass null for size.
    if (size)
        *size = nullptr;
    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(listClass, &iterator))
    {
        // A static field has no place inside an instance, so its offset would be meaningless here.
        if (mono_field_get_flags(field) & kFieldStaticFlag)
            continue;
        const int code = mono_type_get_type(mono_field_get_type(field));
        if (code == kScriptTypeSZArray && *items == nullptr)
            *items = field;
        else if (code == kScriptTypeInt32 && size && *size == nullptr)
            *size = field;
    }
}

// Looks the size field up in the list's own class on each call, and uses the fixed offset only
// when that class has no 32-bit integer instance field.
int32_t* ListSizeAddress(MonoObject* list)
{
    MonoClassField* items;
    MonoClassField* size;
    FindListFields(mono_object_get_class(list), &items, &size);
    const int offset = size ? static_cast<int>(mono_field_get_offset(size)) : kScriptListSizeOffset;
    return reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(list) + offset);
}

// Mono counts field offsets from the start of the boxed object, header included, but bare struct
// data has no header. With a 16-byte header, a field at offset 24 lies 24 bytes into an object and
// 8 bytes into a struct.
uint8_t* OwnerFieldAddress(uint8_t isObject, void* data, MonoClassField* field)
{
    return static_cast<uint8_t*>(data) + mono_field_get_offset(field) - (isObject ? 0 : kScriptObjectHeaderSize);
}

// The array field's address, through the offset its command keeps when there is one.
uint8_t* ArrayFieldAddress(const ScriptFieldArrayAccess& access)
{
    // A list access keeps -1 here, because its command's offset locates the list in its owner and
    // not the array in the list.
    if (access.arrayFieldOffset >= 0)
        return static_cast<uint8_t*>(access.ownerData) + access.arrayFieldOffset - (access.ownerIsObject ? 0 : kScriptObjectHeaderSize);
    return OwnerFieldAddress(access.ownerIsObject, access.ownerData, access.arrayField);
}
} // namespace

void SetScriptGUIStyleClassFunction(ScriptGUIStyleClassFunction function) { gGUIStyleClass = function; }
MonoClass* GetScriptGUIStyleClass() { return gGUIStyleClass ? gGUIStyleClass() : nullptr; }

// Calls the method on the nearest class, from the GUIStyle class up through its parents, that
// declares it, and then stops. Without an installed class function the loop has no class to start
// from and nothing is called.
void InvokeScriptGUIStyleAfterRead(MonoObject* style)
{
    if (style == nullptr)
        return;
    for (MonoClass* klass = GetScriptGUIStyleClass(); klass != nullptr; klass = scripting_class_get_parent(klass))
    {
        ScriptingMethodMono method = scripting_class_get_method_from_name(klass, "InternalOnAfterDeserialize", 0);
        if (!method)
            continue;
        ScriptingInvocation invocation(style, method);
        invocation.Invoke();
        return;
    }
}

MonoObject* CreateScriptFieldObject(MonoClass* klass) { return klass ? CreateManagedObjectLogged(klass) : nullptr; }

// A plain pointer store could hide the reference from a generational collector, so every reference
// slot in this code is written here.
void StoreScriptObjectReference(void* slot, MonoObject* value) { mono_gc_wbarrier_generic_store(slot, value); }

// Gives the object in the command's field, or a new one if the field is null. With store false the
// new object is reachable only through the returned target and the field stays null. Without owner
// data the target has neither data nor class.
ScriptFieldTarget GetOrCreateNestedObject(const ScriptFieldCommand& command, const ScriptFieldCommandState& state, bool store)
{
    if (state.data == nullptr)
        return ScriptFieldTarget{1, nullptr, nullptr};
    MonoObject** slot = reinterpret_cast<MonoObject**>(ScriptFieldAddress(state, command.offset));
    MonoObject* object = *slot;
    if (object == nullptr)
    {
        object = CreateScriptFieldObject(command.fieldClass);
        if (store)
            StoreScriptObjectReference(slot, object);
    }
    return ScriptFieldTarget{1, object, command.fieldClass};
}

ScriptFieldTarget ResolveNestedTarget(const ScriptFieldCommand& command, const ScriptFieldCommandState& state)
{
    const bool isStruct = command.typeCode == kScriptTypeValueType;
    // With no owner there is no field to read. A struct passes null data on with its class, while
    // a class gets a fresh instance that is stored nowhere.
    if (state.data == nullptr)
    {
        if (isStruct)
            return ScriptFieldTarget{0, nullptr, command.fieldClass};
        return ScriptFieldTarget{1, CreateScriptFieldObject(command.fieldClass), command.fieldClass};
    }
    // A struct lies inside its owner, so the target is the field's own address and changes land in
    // place.
    if (isStruct)
        return ScriptFieldTarget{0, ScriptFieldAddress(state, command.offset), command.fieldClass};
    return GetOrCreateNestedObject(command, state, true);
}

// A value element is addressed inside the array itself. A null reference element is filled with a
// new instance that stays in the array, whichever back end is running.
ScriptFieldTarget ResolveArrayElementTarget(MonoArray* array, int index, MonoClass* elementClass, bool elementIsValueType)
{
    if (elementIsValueType)
    {
        const int size = ScriptArrayElementSize(elementClass);
        return ScriptFieldTarget{0, scripting_array_element_address(array, index, size), elementClass};
    }
    MonoObject** slot = static_cast<MonoObject**>(scripting_array_element_address(array, index, sizeof(void*)));
    if (*slot == nullptr)
        StoreScriptObjectReference(slot, CreateScriptFieldObject(elementClass));
    // The slot is read again, so the target holds what was stored, which is null if no object
    // could be created.
    return ScriptFieldTarget{1, *slot, elementClass};
}

// Expects the caller's cursor to stand on the first nested command. With next at command 5 and a
// nestedCount of 3, the sub-cursor covers 5 to 7 and the caller goes on at 8.
void RunNestedScriptFieldCommands(const ScriptFieldCommand& command, ScriptFieldCommandState& state,
                                  const ScriptFieldTarget& target)
{
    const ScriptFieldCommand* first = state.cursor->next;
    ScriptFieldCommandCursor sub{first, first, first + command.nestedCount, command.nestedCount, command.nestedCount};
    state.cursor->next = first + command.nestedCount;
    ExecuteScriptFieldCommandRange(sub, state.transfer, target.isObject, target.data, target.klass);
}

// Runs the same nested commands once per element, with a fresh cursor each time because a run uses
// its cursor up.
void RunScriptFieldArrayElementCommands(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    const ScriptFieldCommand* first = state.cursor->next;
    // Moved before the null check: for a missing or empty array the nested commands must still be
    // skipped, or the caller would run them as fields of its own object.
    state.cursor->next = first + command.nestedCount;
    ScriptFieldArrayPair& pair = *state.array;
    if (pair.array == nullptr)
        return;
    const bool valueType = mono_class_is_valuetype(command.valueClass) != 0;
    for (int32_t i = 0; i < pair.count; ++i)
    {
        ScriptFieldTarget target = ResolveArrayElementTarget(pair.array, i, command.valueClass, valueType);
        ScriptFieldCommandCursor sub{first, first, first + command.nestedCount, command.nestedCount, command.nestedCount};
        ExecuteScriptFieldCommandRange(sub, state.transfer, target.isObject, target.data, target.klass);
    }
}

MonoClassField* GetScriptListItemsField(MonoClass* listClass)
{
    MonoClassField* items;
    FindListFields(listClass, &items, nullptr);
    return items;
}

// Describes where the array lives. For a plain array the owner is the state's data; for a list the
// owner is the list object, and the state's data is kept apart as the list's owner.
ScriptFieldArrayAccess MakeScriptFieldArrayAccess(const ScriptFieldCommand& command, const ScriptFieldCommandState& state)
{
    ScriptFieldArrayAccess access{};
    access.arrayFieldOffset = -1;
    access.elementClass = command.valueClass;
    if (command.typeCode == kScriptTypeSZArray)
    {
        access.plainArray = 1;
        access.arrayField = command.field;
        access.arrayFieldOffset = command.offset;
        access.ownerIsObject = state.isObject;
        access.ownerData = state.data;
        access.ownerClass = state.klass;
        return access;
    }
    access.listField = command.field;
    access.listOwnerIsObject = state.isObject;
    access.listOwnerData = state.data;
    access.listOwnerClass = state.klass;
    access.arrayField = GetScriptListItemsField(command.fieldClass);
    access.ownerIsObject = 1;
    access.ownerClass = command.fieldClass;
    // Without owner data ownerData stays null, which makes the later read give no array and the
    // later store do nothing.
    if (state.data != nullptr)
    {
        // A list created here is not yet in its owner's field; StoreScriptFieldArrayPair puts it
        // there.
        MonoObject* list = *reinterpret_cast<MonoObject**>(ScriptFieldAddress(state, command.offset));
        if (list == nullptr)
            list = CreateScriptFieldObject(command.fieldClass);
        access.ownerData = list;
    }
    return access;
}

// A count of -1 marks a missing array, as distinct from 0 for an empty one.
ScriptFieldArrayPair ReadScriptFieldArrayPair(const ScriptFieldArrayAccess& access)
{
    if (access.ownerData == nullptr || access.arrayField == nullptr)
        return ScriptFieldArrayPair{nullptr, -1};
    MonoArray* array = *reinterpret_cast<MonoArray**>(ArrayFieldAddress(access));
    if (array == nullptr)
        return ScriptFieldArrayPair{nullptr, -1};
    if (access.plainArray)
        return ScriptFieldArrayPair{array, static_cast<int32_t>(scripting_array_length(array))};
    // A list's array may have spare room, so the size field counts: an array of 8 with size 3
    // gives 3.
    return ScriptFieldArrayPair{array, *ListSizeAddress(static_cast<MonoObject*>(access.ownerData))};
}

void StoreScriptFieldArrayPair(const ScriptFieldArrayAccess& access, const ScriptFieldArrayPair& pair)
{
    if (access.ownerData == nullptr || access.arrayField == nullptr)
        return;
    StoreScriptObjectReference(ArrayFieldAddress(access), reinterpret_cast<MonoObject*>(pair.array));
    if (access.plainArray)
        return;
    MonoObject* list = static_cast<MonoObject*>(access.ownerData);
    *ListSizeAddress(list) = pair.count;
    // This attaches a list that was created for the access; for a list already in the field it
    // stores the same reference again.
    if (access.listOwnerData != nullptr)
        StoreScriptObjectReference(OwnerFieldAddress(access.listOwnerIsObject, access.listOwnerData, access.listField), list);
}

// A negative count, such as the -1 of a missing array, gives an empty array.
MonoArray* NewScriptArray(MonoClass* elementClass, int32_t count)
{
    return scripting_array_new(elementClass, 0, static_cast<size_t>(count < 0 ? 0 : count));
}

int ScriptArrayElementSize(MonoClass* elementClass)
{
    if (!mono_class_is_valuetype(elementClass))
        return sizeof(void*);
    return mono_class_array_element_size(elementClass);
}

MonoObject* ScriptingObjectForInstanceID(int instanceID, MonoClass* expectedClass, uint32_t transferFlags)
{
    // Instance ID 0 is the null reference.
    if (instanceID == 0)
        return nullptr;
    MonoObject* wrapper = GetScriptingWrapperForInstanceIDFlags(instanceID, static_cast<int>(transferFlags));
    if (wrapper == nullptr || expectedClass == nullptr)
        return wrapper;
    MonoClass* actual = mono_object_get_class(wrapper);
    // An object of an unrelated class is turned into null, so a typed field cannot receive it. The
    // final 0 leaves interfaces out of the subclass test.
    if (actual != expectedClass && !mono_class_is_subclass_of(actual, expectedClass, 0))
        return nullptr;
    return wrapper;
}
