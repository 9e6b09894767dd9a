#pragma once
// The field and element routines of the streamed binary writer and readers. The streamed format
// carries no names, types or sizes: the fields of an object follow each other in command order,
// padded to 4 bytes only after 1- and 2-byte values (and after arrays of them) and after strings.
// The routines are templates over the back end, so that a big-endian writer can be run too
// (it has no command list of its own in the engine; the tests use it to make big-endian streams).

#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingStrings.h"
#include "ScriptSerialization/ScriptFieldBuilder.h"
#include "ScriptSerialization/ScriptFieldCommonRoutines.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"

#include <cstring>

namespace StreamedScriptFields
{
template<class TransferFunction>
struct IsReader : std::false_type {};
template<bool kSwap>
struct IsReader<StreamedBinaryRead<kSwap> > : std::true_type {};

template<class TransferFunction>
struct SwapsBytes : std::false_type {};
template<bool kSwap>
struct SwapsBytes<StreamedBinaryRead<kSwap> > : std::bool_constant<kSwap> {};
template<bool kSwap>
struct SwapsBytes<StreamedBinaryWrite<kSwap> > : std::bool_constant<kSwap> {};

template<int kSize> struct UnitType;
template<> struct UnitType<1> { typedef uint8_t Type; };
template<> struct UnitType<2> { typedef uint16_t Type; };
template<> struct UnitType<4> { typedef uint32_t Type; };
template<> struct UnitType<8> { typedef uint64_t Type; };

// Moves byteCount bytes at data as units of kUnit bytes (each swapped by a swapping back end);
// kUnit 0 moves the bytes as they are.
template<int kUnit, class TransferFunction>
inline void MoveUnits(TransferFunction& transfer, uint8_t* data, size_t byteCount)
{
    if constexpr (kUnit == 0)
    {
        if constexpr (IsReader<TransferFunction>::value)
            transfer.ReadDirect(data, static_cast<int>(byteCount));
        else
            transfer.GetCachedWriter().WriteSpan(data, byteCount);
    }
    else
    {
        typedef typename UnitType<kUnit>::Type Unit;
        for (size_t i = 0; i < byteCount; i += kUnit)
        {
            Unit unit;
            std::memcpy(&unit, data + i, kUnit);
            transfer.TransferBasicData(unit);
            if constexpr (IsReader<TransferFunction>::value)
                std::memcpy(data + i, &unit, kUnit);
        }
    }
}

// A matrix is stored column-major in memory and row by row in the stream.
template<class TransferFunction>
inline void MoveMatrix(TransferFunction& transfer, uint8_t* data)
{
    float* m = reinterpret_cast<float*>(data);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            transfer.TransferBasicData(m[column * 4 + row]);
}

// A single value of kBytes bytes in units of kUnit; kAlign pads to 4 afterwards.
template<class TransferFunction, int kBytes, int kUnit, bool kAlign>
void ValueField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    TransferFunction& transfer = ScriptTransfer<TransferFunction>(state);
    MoveUnits<kUnit>(transfer, ScriptFieldAddress(state, command.offset), kBytes);
    if constexpr (kAlign)
        transfer.Align();
}

template<class TransferFunction>
void MatrixField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    MoveMatrix(ScriptTransfer<TransferFunction>(state), ScriptFieldAddress(state, command.offset));
}

// Reads a stored string (length, bytes, padding) into a managed string, cut at its first NUL. The
// length is checked against the data left before anything is allocated.
template<class TransferFunction>
MonoString* ReadString(TransferFunction& transfer)
{
    int32_t length = 0;
    if (!transfer.ReadCount(length, 1))
        length = 0;
    QorvaTempStr text;
    text.resize(static_cast<size_t>(length));
    if (length > 0)
        transfer.ReadDirect(&text[0], length);
    transfer.Align();
    return scripting_string_new(text.c_str());
}

template<class TransferFunction>
void WriteString(TransferFunction& transfer, MonoString* string)
{
    QorvaStr text = string ? scripting_cpp_string_for(string) : QorvaStr();
    int32_t length = static_cast<int32_t>(std::strlen(text.c_str()));
    transfer.TransferBasicData(length);
    transfer.GetCachedWriter().WriteSpan(text.c_str(), static_cast<size_t>(length));
    transfer.Align();
}

template<class TransferFunction>
void StringField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    TransferFunction& transfer = ScriptTransfer<TransferFunction>(state);
    MonoString** slot = reinterpret_cast<MonoString**>(ScriptFieldAddress(state, command.offset));
    if constexpr (IsReader<TransferFunction>::value)
        StoreScriptObjectReference(slot, reinterpret_cast<MonoObject*>(ReadString(transfer)));
    else
        WriteString(transfer, *slot);
}

template<class TransferFunction>
void MoveReference(TransferFunction& transfer, MonoObject** slot, MonoClass* expectedClass)
{
    if constexpr (IsReader<TransferFunction>::value)
    {
        int32_t instanceID = 0;
        transfer.TransferPPtr(instanceID);
        StoreScriptObjectReference(slot, ScriptingObjectForInstanceID(instanceID, expectedClass, transfer.GetFlags()));
    }
    else
    {
        int32_t instanceID = Scripting::GetInstanceIDFor(*slot);
        transfer.TransferPPtr(instanceID);
    }
}

template<class TransferFunction>
void ReferenceField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    MoveReference(ScriptTransfer<TransferFunction>(state), reinterpret_cast<MonoObject**>(ScriptFieldAddress(state, command.offset)),
                  command.fieldClass);
}

// Shared by every streamed back end: the nested object or struct's own commands, in place.
inline void NestedField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    RunNestedScriptFieldCommands(command, state, ResolveNestedTarget(command, state));
}

// Reads an element count (refused, with the reader failed, when the data left cannot hold that
// many elements of at least minimumBytes each) and resizes the pair when the count differs.
template<class TransferFunction>
int32_t ReadElementCount(TransferFunction& transfer, ScriptFieldCommandState& state, MonoClass* elementClass,
                         size_t minimumBytes)
{
    int32_t count = 0;
    if (!transfer.ReadCount(count, minimumBytes))
        count = 0;
    ScriptFieldArrayPair& pair = *state.array;
    if (pair.count != count || pair.array == nullptr)
        pair = ScriptFieldArrayPair{NewScriptArray(elementClass, count), count};
    return count;
}

template<class TransferFunction>
int32_t WriteElementCount(TransferFunction& transfer, ScriptFieldCommandState& state)
{
    int32_t count = state.array->count < 0 ? 0 : state.array->count;
    transfer.TransferBasicData(count);
    return count;
}

// Elements of kBytes bytes whose stream layout equals their memory layout, moved in units of
// kUnit (0: bytes never swapped). The native reader and the native writer move the whole run in
// one piece; swapping back ends go unit by unit.
template<class TransferFunction, int kBytes, int kUnit, bool kAlign>
void ValueElements(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    TransferFunction& transfer = ScriptTransfer<TransferFunction>(state);
    int32_t count;
    if constexpr (IsReader<TransferFunction>::value)
        count = ReadElementCount(transfer, state, command.valueClass, kBytes);
    else
        count = WriteElementCount(transfer, state);
    if (count > 0)
    {
        uint8_t* data = static_cast<uint8_t*>(scripting_array_element_address(state.array->array, 0, kBytes));
        const size_t bytes = static_cast<size_t>(count) * kBytes;
        if constexpr (SwapsBytes<TransferFunction>::value)
            MoveUnits<kUnit>(transfer, data, bytes);
        else
            MoveUnits<0>(transfer, data, bytes);
    }
    if constexpr (kAlign)
        transfer.Align();
}

template<class TransferFunction>
void MatrixElements(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    TransferFunction& transfer = ScriptTransfer<TransferFunction>(state);
    int32_t count;
    if constexpr (IsReader<TransferFunction>::value)
        count = ReadElementCount(transfer, state, command.valueClass, 64);
    else
        count = WriteElementCount(transfer, state);
    for (int32_t i = 0; i < count; ++i)
        MoveMatrix(transfer, static_cast<uint8_t*>(scripting_array_element_address(state.array->array, i, 64)));
}

template<class TransferFunction>
void StringElements(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    TransferFunction& transfer = ScriptTransfer<TransferFunction>(state);
    if constexpr (IsReader<TransferFunction>::value)
    {
        const int32_t count = ReadElementCount(transfer, state, command.valueClass, 4);
        for (int32_t i = 0; i < count; ++i)
            StoreScriptObjectReference(scripting_array_element_address(state.array->array, i, sizeof(void*)),
                                       reinterpret_cast<MonoObject*>(ReadString(transfer)));
    }
    else
    {
        const int32_t count = WriteElementCount(transfer, state);
        for (int32_t i = 0; i < count; ++i)
            WriteString(transfer, static_cast<MonoString*>(scripting_array_get_pointer(state.array->array, i)));
    }
}

template<class TransferFunction>
void ReferenceElements(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    TransferFunction& transfer = ScriptTransfer<TransferFunction>(state);
    int32_t count;
    if constexpr (IsReader<TransferFunction>::value)
        count = ReadElementCount(transfer, state, command.valueClass, 12);
    else
        count = WriteElementCount(transfer, state);
    for (int32_t i = 0; i < count; ++i)
        MoveReference(transfer, static_cast<MonoObject**>(scripting_array_element_address(state.array->array, i, sizeof(void*))),
                      command.valueClass);
}

// The fewest stream bytes one element of a class can take: 1 when any of its commands moves data.
inline size_t MinimumClassElementBytes(const ScriptFieldCommand& command, const ScriptFieldCommandState& state)
{
    const ScriptFieldCommand* first = state.cursor->next;
    for (int32_t i = 0; i < command.nestedCount; ++i)
        if (first[i].field != nullptr && first[i].nestedCount == 0)
            return 1;
    return 0;
}

// Elements whose commands move no data at all can only be bounded by a fixed limit.
enum { kMaxDatalessElements = 1 << 20 };

template<class TransferFunction>
void ClassElements(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    TransferFunction& transfer = ScriptTransfer<TransferFunction>(state);
    if constexpr (IsReader<TransferFunction>::value)
    {
        const size_t minimum = MinimumClassElementBytes(command, state);
        int32_t count = 0;
        if (!transfer.ReadCount(count, minimum))
            count = 0;
        if (minimum == 0 && count > kMaxDatalessElements)
        {
            transfer.GetCachedReader().MarkFailed();
            count = 0;
        }
        ScriptFieldArrayPair& pair = *state.array;
        if (pair.count != count || pair.array == nullptr)
            pair = ScriptFieldArrayPair{NewScriptArray(command.valueClass, count), count};
    }
    else
        WriteElementCount(transfer, state);
    RunScriptFieldArrayElementCommands(command, state);
}

// A value kind's field and element routines (the same bytes, units and padding).
template<class T, int kBytes, int kUnit, bool kAlign>
void SetValueRoutines(ScriptFieldRoutines& r, int kind)
{
    r.field[kind] = ValueField<T, kBytes, kUnit, kAlign>;
    r.element[kind] = ValueElements<T, kBytes, kUnit, kAlign>;
}

// The routine table of a streamed back end.
template<class TransferFunction>
ScriptFieldRoutines MakeRoutines(uint16_t kind)
{
    typedef TransferFunction T;
    ScriptFieldRoutines r{};
    r.kind = kind;
    r.callback = IsReader<T>::value ? ScriptFieldReaderCallback : ScriptFieldWriterCallback;
    r.array = IsReader<T>::value ? ScriptFieldReaderArray : ScriptFieldWriterArray;
    r.nested = NestedField;
    r.arrayOfClass = ClassElements<T>;

    SetValueRoutines<T, 1, 1, true>(r, kScriptFieldBoolean);
    SetValueRoutines<T, 1, 1, true>(r, kScriptFieldSByte);
    SetValueRoutines<T, 1, 1, true>(r, kScriptFieldByte);
    SetValueRoutines<T, 2, 2, true>(r, kScriptFieldChar);
    SetValueRoutines<T, 2, 2, true>(r, kScriptFieldInt16);
    SetValueRoutines<T, 2, 2, true>(r, kScriptFieldUInt16);
    SetValueRoutines<T, 4, 4, false>(r, kScriptFieldInt32);
    SetValueRoutines<T, 4, 4, false>(r, kScriptFieldUInt32);
    SetValueRoutines<T, 4, 4, false>(r, kScriptFieldSingle);
    SetValueRoutines<T, 4, 4, false>(r, kScriptFieldLayerMask);
    SetValueRoutines<T, 8, 8, false>(r, kScriptFieldInt64);
    SetValueRoutines<T, 8, 8, false>(r, kScriptFieldUInt64);
    SetValueRoutines<T, 8, 8, false>(r, kScriptFieldDouble);
    r.field[kScriptFieldString] = StringField<T>;
    r.element[kScriptFieldString] = StringElements<T>;
    SetValueRoutines<T, 8, 4, false>(r, kScriptFieldVector2);
    SetValueRoutines<T, 12, 4, false>(r, kScriptFieldVector3);
    SetValueRoutines<T, 16, 4, false>(r, kScriptFieldVector4);
    SetValueRoutines<T, 16, 4, false>(r, kScriptFieldRect);
    SetValueRoutines<T, 16, 4, false>(r, kScriptFieldQuaternion);
    SetValueRoutines<T, 16, 4, false>(r, kScriptFieldColor);
    r.field[kScriptFieldMatrix4x4] = MatrixField<T>;
    r.element[kScriptFieldMatrix4x4] = MatrixElements<T>;
    SetValueRoutines<T, 24, 4, false>(r, kScriptFieldBounds);
    SetValueRoutines<T, 4, 0, false>(r, kScriptFieldColor32);
    r.field[kScriptFieldObjectReference] = ReferenceField<T>;
    r.element[kScriptFieldObjectReference] = ReferenceElements<T>;
    return r;
}
} // namespace StreamedScriptFields

// The routine tables of the three streamed back ends (kinds 1, 2 and 3). The wrapper kinds
// (AnimationCurve, Gradient, RectOffset, GUIStyle) are filled by the modules that own those types.
ScriptFieldRoutines& GetStreamedReadScriptFieldRoutines();
ScriptFieldRoutines& GetStreamedReadSwappedScriptFieldRoutines();
ScriptFieldRoutines& GetStreamedWriteScriptFieldRoutines();

// The script-field entries of the streamed back ends (the seam MonoBehaviour's transfer calls).
void RunScriptFieldCommands(StreamedBinaryRead<false>& transfer, MonoObject* object, MonoClass* klass, MonoScriptCache* cache);
void RunScriptFieldCommands(StreamedBinaryRead<true>& transfer, MonoObject* object, MonoClass* klass, MonoScriptCache* cache);
void RunScriptFieldCommands(StreamedBinaryWrite<false>& transfer, MonoObject* object, MonoClass* klass, MonoScriptCache* cache);
