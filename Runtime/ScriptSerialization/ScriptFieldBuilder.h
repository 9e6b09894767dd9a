#pragma once
// Which fields of a managed class are serialized, in which order and with which routine: the
// builder turns a class's reflection data into the commands of a ScriptFieldCommandList. The rules
// are the same for every back end; the back ends differ only in the routines they install
// (ScriptFieldRoutines). Also the targets that nested-class and array routines of every back end
// resolve, and the view of an array or list field.

#include "Mono/EngineScriptingClasses.h"
#include "ScriptSerialization/ScriptFieldCommand.h"

struct ScriptFieldBuildContext
{
    MonoClass* klass;
    const EngineScriptingClasses* common;
    int32_t depth;
    uint16_t kind;
    const ScriptFieldRoutines* routines; // the back end's routines for kind
};

struct ScriptFieldInfo
{
    MonoClassField* field;
    MonoClass* fieldClass;
    MonoType* fieldType;
    int32_t typeCode;
    uint32_t attributes;
    const char* name;
    uint16_t kind;
    uint32_t metaFlags;
    int32_t depth;
    const EngineScriptingClasses* common;
    const ScriptFieldInfo* parent;
    MonoClass* elementClass;
    int32_t elementTypeCode;
    const ScriptFieldRoutines* routines;
};

// The deepest nesting of class, array and list fields that is serialized.
enum { kScriptSerializationDepthLimit = 7 };

void BuildScriptFieldCommands(const ScriptFieldBuildContext& context, ScriptFieldCommandList& list, bool isBase,
                              const ScriptFieldInfo* parent);
// A new list of the kind for a class at depth 0 (empty when the kind has no routine table).
void BuildScriptFieldCommandsForClass(MonoClass* klass, uint16_t kind, ScriptFieldCommandList& list);

bool ShouldTransferScriptField(ScriptFieldCommandList& list, MonoClass* klass, int32_t depth, ScriptFieldInfo& info,
                               const EngineScriptingClasses& common);
void BuildScriptFieldCommand(ScriptFieldInfo& info, ScriptFieldCommandList& list);
bool IsSerializableScriptClass(MonoClass* klass);
bool IsScriptArrayOrList(MonoClass* klass);
bool IsScriptList(MonoClass* klass);
void LogSerializationDepthLimit(const ScriptFieldInfo& info, int limit);

// The immediate-mode GUI module reports its managed style class through this function (none
// without the module: no field is then of kind GUIStyle).
typedef MonoClass* (*ScriptGUIStyleClassFunction)();
void SetScriptGUIStyleClassFunction(ScriptGUIStyleClassFunction function);
MonoClass* GetScriptGUIStyleClass();
// After a reader filled a managed style: its method "InternalOnAfterDeserialize" (looked up on the
// style class and its bases) is invoked without arguments, so that the managed side rebuilds what
// it caches of the native style. Nothing happens for a null style or a class without the method.
void InvokeScriptGUIStyleAfterRead(MonoObject* style);

// The field kind of a value of a class (single field or array element), or -1 when none matches;
// enums over Byte and Int32 give those kinds. Logs nothing.
int SelectScriptFieldKind(MonoClass* klass, int typeCode, const EngineScriptingClasses& common);
// The type code of a class's own type.
int ScriptClassTypeCode(MonoClass* klass);

// Where a nested-class or element routine transfers: {is-object, data, class}.
struct ScriptFieldTarget
{
    uint8_t isObject;
    void* data;
    MonoClass* klass;
};

// Creates an object of the class and runs its default constructor (an exception is logged and
// the object used anyway).
MonoObject* CreateScriptFieldObject(MonoClass* klass);
// Stores an object reference into a field or element (with the collector's write barrier).
void StoreScriptObjectReference(void* slot, MonoObject* value);

ScriptFieldTarget GetOrCreateNestedObject(const ScriptFieldCommand& command, const ScriptFieldCommandState& state, bool store);
ScriptFieldTarget ResolveNestedTarget(const ScriptFieldCommand& command, const ScriptFieldCommandState& state);
ScriptFieldTarget ResolveArrayElementTarget(MonoArray* array, int index, MonoClass* elementClass, bool elementIsValueType);

// Runs the nested commands that follow a nested-class command on the target and moves the
// executor's cursor past them.
void RunNestedScriptFieldCommands(const ScriptFieldCommand& command, ScriptFieldCommandState& state,
                                  const ScriptFieldTarget& target);
// Runs the element class's commands that follow an array-of-class command on every element below
// the pair's count (null class elements get new objects stored in the array), moving the cursor
// past them.
void RunScriptFieldArrayElementCommands(const ScriptFieldCommand& command, ScriptFieldCommandState& state);

// The view of an array or list field.
struct ScriptFieldArrayAccess
{
    MonoClassField* arrayField;
    int32_t arrayFieldOffset;  // arrayField's offset when the command holds it (plain arrays), else -1
    uint8_t ownerIsObject;
    void* ownerData;
    MonoClass* ownerClass;
    MonoClass* elementClass;
    uint8_t plainArray;
    MonoClassField* listField;
    uint8_t listOwnerIsObject;
    void* listOwnerData;
    MonoClass* listOwnerClass;
};

// The list class's backing array field (the second field the runtime lists) and size offset.
MonoClassField* GetScriptListItemsField(MonoClass* listClass);
enum { kScriptListSizeOffset = 24 };

// The array view of the command's field in the state's data (for a list, one held by the field or,
// when the field is null, a new list that is not stored).
ScriptFieldArrayAccess MakeScriptFieldArrayAccess(const ScriptFieldCommand& command, const ScriptFieldCommandState& state);
// The array pair: count -1 when the state has no data or a plain array field holds null.
ScriptFieldArrayPair ReadScriptFieldArrayPair(const ScriptFieldArrayAccess& access);
// Stores the pair back: the array into its field; for a list also the size and the list object.
void StoreScriptFieldArrayPair(const ScriptFieldArrayAccess& access, const ScriptFieldArrayPair& pair);
// A new managed array of the class.
MonoArray* NewScriptArray(MonoClass* elementClass, int32_t count);
// Byte size of one element of an array of the element class.
int ScriptArrayElementSize(MonoClass* elementClass);

// The managed object for an instance id as a reader stores it: null for 0, for an object not
// found, and for an object whose wrapper is not of the expected class (or derived from it).
MonoObject* ScriptingObjectForInstanceID(int instanceID, MonoClass* expectedClass, uint32_t transferFlags);
