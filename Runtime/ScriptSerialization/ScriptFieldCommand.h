#pragma once
// Script fields are moved through a transfer back end by a flat list of commands built once per
// script class and back end from the class's reflection data: one command per serialized field,
// each naming the routine that moves that field through that back end. This header holds the
// command record, the list, the per-class cache of lists, the executor with its cursor, and the
// table of routines each back end installs.

#include "Foundation/Containers/DynamicArray.h"
#include "Mono/MonoTypes.h"
#include "Mono/ScriptingAPI.h"

#include <cstdint>

struct MonoScriptCache;
struct CommonScriptingClasses;
struct ScriptFieldCommand;
struct ScriptFieldCommandState;

// Transfer kind codes: the low byte numbers the back end, bit 0x100 restricts the list to fields
// whose routine can hold object references.
enum ScriptFieldTransferKind : uint16_t
{
    kScriptTransferStreamedRead = 1,
    kScriptTransferStreamedReadSwapped = 2,
    kScriptTransferStreamedWrite = 3,
    kScriptTransferSafeBinaryRead = 5,
    kScriptTransferProxy = 6,
    kScriptTransferRemapPPtr = 0x107,
    kScriptTransferJSONWrite = 8,
    kScriptTransferJSONRead = 9,
};
enum : uint16_t { kScriptTransferReferencesOnly = 0x100 };

// The field kinds every back end gives one routine to (enums use the Byte or Int32 routine).
enum ScriptFieldKind
{
    kScriptFieldBoolean,
    kScriptFieldChar,
    kScriptFieldSByte,
    kScriptFieldByte,
    kScriptFieldInt16,
    kScriptFieldUInt16,
    kScriptFieldInt32,
    kScriptFieldUInt32,
    kScriptFieldInt64,
    kScriptFieldUInt64,
    kScriptFieldSingle,
    kScriptFieldDouble,
    kScriptFieldString,
    kScriptFieldVector3,
    kScriptFieldVector2,
    kScriptFieldVector4,
    kScriptFieldRect,
    kScriptFieldQuaternion,
    kScriptFieldMatrix4x4,
    kScriptFieldBounds,
    kScriptFieldColor,
    kScriptFieldColor32,
    kScriptFieldLayerMask,
    kScriptFieldAnimationCurve,
    kScriptFieldGradient,
    kScriptFieldRectOffset,
    kScriptFieldGUIStyle,
    kScriptFieldObjectReference,
    kScriptFieldKindCount
};

// True for the kinds whose values can hold object references (GUIStyle and object references).
inline bool ScriptFieldKindHoldsReferences(int kind)
{
    return kind == kScriptFieldGUIStyle || kind == kScriptFieldObjectReference;
}

// CLI element type codes of field types.
enum ScriptTypeCode
{
    kScriptTypeBoolean = 2,
    kScriptTypeChar = 3,
    kScriptTypeSByte = 4,
    kScriptTypeByte = 5,
    kScriptTypeInt16 = 6,
    kScriptTypeUInt16 = 7,
    kScriptTypeInt32 = 8,
    kScriptTypeUInt32 = 9,
    kScriptTypeInt64 = 10,
    kScriptTypeUInt64 = 11,
    kScriptTypeSingle = 12,
    kScriptTypeDouble = 13,
    kScriptTypeString = 14,
    kScriptTypeValueType = 17,
    kScriptTypeClass = 18,
    kScriptTypeGenericInstance = 21,
    kScriptTypeSZArray = 29,
};

// Size of the managed object header that field offsets count.
enum { kScriptObjectHeaderSize = 16 };

// Type-tree meta flags of script fields.
enum : uint32_t
{
    kScriptFieldMetaFlags = 0x800,
    kScriptFieldBooleanMetaFlag = 0x100,
    kScriptFieldCharMetaFlag = 0x2000000,
};

// A single-field routine: payload points at the command's member after the routine pointer.
typedef void (*ScriptFieldCommandRoutine)(const void* payload, ScriptFieldCommandState& state, const ScriptFieldCommand& command);
// An element routine of an array command: the state carries the array pair.
typedef void (*ScriptFieldElementRoutine)(const ScriptFieldCommand& command, ScriptFieldCommandState& state);

struct ScriptFieldCommand
{
    ScriptFieldCommandRoutine routine;
    MonoClassField* field;
    const char* name;
    const char* typeName;
    MonoClass* fieldClass;
    int32_t typeCode;
    int32_t offset;
    uint32_t metaFlags;
    MonoClass* valueClass;
    int32_t valueTypeCode;
    const char* elementClassName;
    ScriptFieldElementRoutine elementRoutine;
    int32_t nestedCount;
    ScriptingMethodMono callbackMethod;
    uint8_t beforeFlag;
    uint8_t afterFlag;
    uint32_t nameLength; // bytes of name, kept for back ends that look members up by name
};

struct ScriptFieldCommandList
{
    dynamic_array<ScriptFieldCommand> commands{kMemDynamicArray};
    uint8_t depthWarningGiven = 0;
};

// Appends a zeroed command and gives it back (the capacity doubles, to 1 from 0).
ScriptFieldCommand& AppendScriptFieldCommand(ScriptFieldCommandList& list);

struct ScriptFieldCommandCursor
{
    const ScriptFieldCommand* current;
    const ScriptFieldCommand* next;
    const ScriptFieldCommand* end;
    int32_t remaining;
    int32_t count;
};

// A managed array and its element count; count -1 when there is no array.
struct ScriptFieldArrayPair
{
    MonoArray* array;
    int32_t count;
};

struct ScriptFieldCommandState
{
    uint8_t isObject;
    void* data;
    MonoClass* klass;
    ScriptFieldCommandCursor* cursor;
    void* transfer;
    ScriptFieldArrayPair* array; // array commands only
};

// The address of the command's field in the state's data (object or raw value-type data).
inline uint8_t* ScriptFieldAddress(const ScriptFieldCommandState& state, int32_t offset)
{
    return static_cast<uint8_t*>(state.data) + offset - (state.isObject ? 0 : kScriptObjectHeaderSize);
}

template<class TransferFunction>
inline TransferFunction& ScriptTransfer(ScriptFieldCommandState& state)
{
    return *static_cast<TransferFunction*>(state.transfer);
}

// The routines one back end installs. A null field or element routine means the back end has no
// routine for that kind (the field then gets no command).
struct ScriptFieldRoutines
{
    uint16_t kind;
    ScriptFieldCommandRoutine callback;       // serialization callbacks
    ScriptFieldCommandRoutine array;          // array and list fields
    ScriptFieldCommandRoutine nested;         // nested serializable classes and structs
    ScriptFieldElementRoutine arrayOfClass;   // elements of arrays of serializable classes
    ScriptFieldCommandRoutine field[kScriptFieldKindCount];
    ScriptFieldElementRoutine element[kScriptFieldKindCount];
};

// The routine table of each back end, by kind code (the low byte). The built-in back ends register
// theirs at start-up; a kind without a table builds empty lists.
void RegisterScriptFieldRoutines(const ScriptFieldRoutines* routines);
void UnregisterScriptFieldRoutines(const ScriptFieldRoutines* routines);
const ScriptFieldRoutines* GetScriptFieldRoutines(uint16_t kind);

// The lists of one script class, kept in its MonoScriptCache record.
struct ScriptFieldCommandCacheEntry
{
    uint16_t kind;
    dynamic_array<ScriptFieldCommand> commands{kMemDynamicArray};
};

struct ScriptFieldCommandCache
{
    enum { kMaxEntries = 9 };
    uint32_t count;
    ScriptFieldCommandCacheEntry entries[kMaxEntries];
};

// Extra list builders (the JSON back ends): each adds one entry to a new cache.
typedef void (*ScriptFieldCommandBuilder)(MonoClass* klass, ScriptFieldCommandCache& cache, uint8_t& depthWarningGiven);
void RegisterScriptFieldCommandBuilder(ScriptFieldCommandBuilder builder);
void UnregisterScriptFieldCommandBuilder(ScriptFieldCommandBuilder builder);

// Adds a built list to the next free entry of a cache (used by builders).
void AddScriptFieldCommandCacheEntry(ScriptFieldCommandCache& cache, uint16_t kind, ScriptFieldCommandList& list);

ScriptFieldCommandCache* CreateScriptFieldCommandCache(MonoClass* klass, uint8_t& depthWarningGiven);
void DestroyScriptFieldCommandCache(ScriptFieldCommandCache* cache);
// The cached list of a kind (building the class's cache on first use), or null.
const dynamic_array<ScriptFieldCommand>* FindScriptFieldCommands(MonoScriptCache* scriptCache, uint16_t kind,
                                                                 uint8_t* depthWarningGiven = nullptr);

void ExecuteScriptFieldCommands(const dynamic_array<ScriptFieldCommand>& commands, void* transfer, uint8_t isObject,
                                void* data, MonoClass* klass);
void ExecuteScriptFieldCommandRange(ScriptFieldCommandCursor& cursor, void* transfer, uint8_t isObject, void* data,
                                    MonoClass* klass);

// Makes released script caches free their command caches.
void InstallScriptFieldCommandCacheRelease();

// Finds or builds the list of the routines' kind for the object's class and runs it on the object.
void RunScriptFieldCommandsWith(const ScriptFieldRoutines& routines, void* transfer, MonoObject* object, MonoClass* klass,
                                MonoScriptCache* scriptCache);
