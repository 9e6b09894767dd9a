#include "ScriptSerialization/SafeBinaryReadScriptFields.h"

#include "Foundation/Startup/StartupTable.h"
#include "Mono/MonoFunctions.h"
#include "Math/AnimationCurve.h"
#include "Math/Gradient.h"
#include "Mono/ScriptingStrings.h"
#include "ScriptSerialization/GUIStyle.h"
#include "ScriptSerialization/ScriptFieldBuilder.h"
#include "ScriptSerialization/ScriptFieldCommonRoutines.h"
#include "Serialization/SafeBinaryRead.h"

#include <cstring>
#include <type_traits>
#include <vector>

namespace
{
// Per kind: the requested type name, whether its stored type name is compared, and the native
// byte size of one value (0 for kinds that are not plain values).
struct KindInfo
{
    const char* typeName;
    bool typeCheck;
    int bytes;
};

constexpr KindInfo GetKindInfo(int kind)
{
    switch (kind)
    {
    case kScriptFieldBoolean: return {"UInt8", true, 1};
    case kScriptFieldByte: return {"UInt8", true, 1};
    case kScriptFieldSByte: return {"SInt8", true, 1};
    case kScriptFieldChar: return {"UInt16", true, 2};
    case kScriptFieldUInt16: return {"UInt16", true, 2};
    case kScriptFieldInt16: return {"SInt16", true, 2};
    case kScriptFieldInt32: return {"int", true, 4};
    case kScriptFieldUInt32: return {"unsigned int", true, 4};
    case kScriptFieldInt64: return {"SInt64", true, 8};
    case kScriptFieldUInt64: return {"UInt64", true, 8};
    case kScriptFieldSingle: return {"float", true, 4};
    case kScriptFieldDouble: return {"double", true, 8};
    case kScriptFieldString: return {"string", true, 0};
    case kScriptFieldVector3: return {"Vector3f", false, 12};
    case kScriptFieldVector2: return {"Vector2f", false, 8};
    case kScriptFieldVector4: return {"Vector4f", false, 16};
    case kScriptFieldRect: return {"Rectf", false, 16};
    case kScriptFieldQuaternion: return {"Quaternionf", false, 16};
    case kScriptFieldMatrix4x4: return {"Matrix4x4f", false, 64};
    case kScriptFieldBounds: return {"AABB", false, 24};
    case kScriptFieldColor: return {"ColorRGBA", false, 16};
    case kScriptFieldColor32: return {"ColorRGBA", false, 4};
    case kScriptFieldLayerMask: return {"BitField", false, 4};
    case kScriptFieldObjectReference: return {"PPtr<$>", false, 0};
    case kScriptFieldAnimationCurve: return {"AnimationCurve", false, 0};
    case kScriptFieldGradient: return {"GradientNEW", false, 0};
    case kScriptFieldRectOffset: return {"RectOffset", false, 0};
    case kScriptFieldGUIStyle: return {"GUIStyle", false, 0};
    default: return {"", false, 0};
    }
}

constexpr bool IsScalar(int kind) { return kind <= kScriptFieldDouble; }

SafeBinaryRead& Reader(ScriptFieldCommandState& state) { return ScriptTransfer<SafeBinaryRead>(state); }

// Opens a node; returns the lookup result with the node pushed unless it was not found.
int Open(SafeBinaryRead& reader, const char* name, const char* typeName, bool typeCheck, ConversionFunction** converter)
{
    return reader.BeginTransfer(name, typeName, converter, !typeCheck);
}

void Floats(SafeBinaryRead& reader, uint8_t* data, const char* const* names, int count)
{
    for (int i = 0; i < count; ++i)
    {
        float* part = reinterpret_cast<float*>(data) + i;
        reader.Transfer(*part, names[i]);
    }
}

const char* const kXYZW[] = {"x", "y", "z", "w"};
const char* const kRGBA[] = {"r", "g", "b", "a"};
const char* const kRect[] = {"x", "y", "width", "height"};

void Vector3Part(SafeBinaryRead& reader, const char* name, uint8_t* data)
{
    if (Open(reader, name, "Vector3f", false, nullptr) == SafeBinaryRead::kNotFound)
        return;
    Floats(reader, data, kXYZW, 3);
    reader.EndTransfer();
}

// Reads the value of the open node into `data` (native layout): scalars straight from the stored
// bytes, engine value types part by part by name (a part the data lacks keeps its value).
template<int kKind>
void ReadOpenValue(SafeBinaryRead& reader, uint8_t* data)
{
    if constexpr (IsScalar(kKind))
    {
        constexpr int kBytes = GetKindInfo(kKind).bytes;
        if constexpr (kBytes == 1)
            reader.TransferBasicData(*reinterpret_cast<uint8_t*>(data));
        else if constexpr (kBytes == 2)
            reader.TransferBasicData(*reinterpret_cast<uint16_t*>(data));
        else if constexpr (kBytes == 4)
            reader.TransferBasicData(*reinterpret_cast<uint32_t*>(data));
        else
            reader.TransferBasicData(*reinterpret_cast<uint64_t*>(data));
    }
    else if constexpr (kKind == kScriptFieldVector3)
        Floats(reader, data, kXYZW, 3);
    else if constexpr (kKind == kScriptFieldVector2)
        Floats(reader, data, kXYZW, 2);
    else if constexpr (kKind == kScriptFieldVector4 || kKind == kScriptFieldQuaternion)
        Floats(reader, data, kXYZW, 4);
    else if constexpr (kKind == kScriptFieldRect)
        Floats(reader, data, kRect, 4);
    else if constexpr (kKind == kScriptFieldColor)
        Floats(reader, data, kRGBA, 4);
    else if constexpr (kKind == kScriptFieldMatrix4x4)
    {
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
            {
                const char name[4] = {'e', static_cast<char>('0' + row), static_cast<char>('0' + column), 0};
                reader.Transfer(*reinterpret_cast<float*>(data + (column * 4 + row) * 4), name);
            }
    }
    else if constexpr (kKind == kScriptFieldBounds)
    {
        Vector3Part(reader, "m_Center", data);
        Vector3Part(reader, "m_Extent", data + 12);
    }
    else if constexpr (kKind == kScriptFieldColor32)
        reader.Transfer(*reinterpret_cast<uint32_t*>(data), "rgba");
    else if constexpr (kKind == kScriptFieldLayerMask)
        reader.Transfer(*reinterpret_cast<uint32_t*>(data), "m_Bits");
}

// ---- single fields --------------------------------------------------------------------------

template<int kKind>
void ValueField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    constexpr KindInfo info = GetKindInfo(kKind);
    SafeBinaryRead& reader = Reader(state);
    uint8_t* address = ScriptFieldAddress(state, command.offset);
    ConversionFunction* converter = nullptr;
    const int result = Open(reader, command.name, info.typeName, info.typeCheck, &converter);
    if (result == SafeBinaryRead::kNotFound)
        return;
    if (result > 0)
        ReadOpenValue<kKind>(reader, address);
    else if (converter != nullptr)
        converter(address, reader);
    reader.EndTransfer();
}

// Reads a string node's characters into text; false when the node is absent.
bool ReadStringNode(SafeBinaryRead& reader, const char* name, QorvaTempStr& text)
{
    ConversionFunction* converter = nullptr;
    const int result = Open(reader, name, "string", true, &converter);
    if (result == SafeBinaryRead::kNotFound)
        return false;
    if (result > 0)
        SerializeTraits<QorvaTempStr>::Transfer(text, reader);
    else if (converter != nullptr)
        converter(&text, reader);
    reader.EndTransfer();
    return reader.DidReadLastProperty();
}

void StringField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    QorvaTempStr text;
    if (ReadStringNode(Reader(state), command.name, text))
        StoreScriptObjectReference(ScriptFieldAddress(state, command.offset),
                                   reinterpret_cast<MonoObject*>(scripting_string_new(text.c_str())));
}

// Reads a reference node ("m_FileID", "m_PathID") into an instance id; false when absent.
bool ReadReferenceNode(SafeBinaryRead& reader, const char* name, int32_t& instanceID)
{
    if (Open(reader, name, "PPtr<$>", false, nullptr) == SafeBinaryRead::kNotFound)
        return false;
    reader.TransferPPtr(instanceID);
    reader.EndTransfer();
    return reader.DidReadLastProperty();
}

// The stored object is resolved with a class check: an object of another class is stored as null.
void ReferenceField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    SafeBinaryRead& reader = Reader(state);
    int32_t instanceID = 0;
    if (ReadReferenceNode(reader, command.name, instanceID))
        StoreScriptObjectReference(ScriptFieldAddress(state, command.offset),
                                   ScriptingObjectForInstanceID(instanceID, command.fieldClass, reader.GetFlags()));
}

// The native value of the managed wrapper in slot, the object made (and stored) when the slot is null.
template<class Native>
Native* WrapperInSlot(void* slot, MonoClass* klass)
{
    MonoObject* object = *static_cast<MonoObject**>(slot);
    if (object == nullptr)
    {
        object = CreateScriptFieldObject(klass);
        StoreScriptObjectReference(slot, object);
    }
    return object != nullptr ? *reinterpret_cast<Native**>(reinterpret_cast<uint8_t*>(object) + kScriptObjectHeaderSize) : nullptr;
}

// A curve, gradient, rect offset or style is read by name into a default temporary (parts the data lacks keep the
// defaults), which then replaces the managed wrapper's native value; a style then gets its
// managed after-read call.
template<class Native>
void WrapperField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    SafeBinaryRead& reader = Reader(state);
    Native value;
    if (Open(reader, command.name, Native::GetTypeString(), false, nullptr) == SafeBinaryRead::kNotFound)
        return;
    value.Transfer(reader);
    reader.EndTransfer();
    if (!reader.DidReadLastProperty() || reader.GetCachedReader().HasFailed())
        return;
    void* slot = ScriptFieldAddress(state, command.offset);
    if (Native* native = WrapperInSlot<Native>(slot, command.fieldClass))
        *native = value;
    if constexpr (std::is_same<Native, GUIStyle>::value)
        InvokeScriptGUIStyleAfterRead(*static_cast<MonoObject**>(slot));
}

// A nested class or struct: a null class field gets its new instance even when the data lacks the
// the field; the nested fields are looked up inside the nested node, whose type name is not
// compared (the class may have been renamed since the data was written).
void NestedField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    const ScriptFieldTarget target = ResolveNestedTarget(command, state);
    const ScriptFieldCommand* first = state.cursor->next;
    state.cursor->next = first + command.nestedCount;
    SafeBinaryRead& reader = Reader(state);
    if (Open(reader, command.name, command.typeName, false, nullptr) == SafeBinaryRead::kNotFound)
        return;
    ScriptFieldCommandCursor nested{first, first, first + command.nestedCount, command.nestedCount, command.nestedCount};
    ExecuteScriptFieldCommandRange(nested, state.transfer, target.isObject, target.data, target.klass);
    reader.EndTransfer();
}

// ---- arrays and lists -----------------------------------------------------------------------

// The stored byte size of the open array's elements: -1 when it varies (or there is no element
// node), 0 for elements that take no bytes.
int32_t StoredElementByteSize(const SafeBinaryRead& reader)
{
    const TypeTreeIterator array = reader.GetActiveOldTypeTreeIterator();
    const TypeTreeIterator size = array.IsNull() ? TypeTreeIterator() : array.FirstChild();
    const TypeTreeIterator element = size.IsNull() ? TypeTreeIterator() : size.Next();
    if (element.IsNull())
        return -1;
    return element.GetNode()->m_ByteSize < 0 ? -1 : element.GetNode()->m_ByteSize;
}

// Elements whose stored form takes no bytes can only be bounded by a fixed limit.
enum { kMaxDatalessElements = 1 << 20 };

// Opens the stored "Array" and reads its count. A count the data left cannot hold is refused before
// anything is allocated for it: the pass fails and the count becomes 0. False when there is no
// stored array.
bool OpenArray(SafeBinaryRead& reader, int32_t& count)
{
    if (!reader.BeginArrayTransfer("Array", "Array", count))
        return false;
    const int32_t elementSize = StoredElementByteSize(reader);
    if (!reader.CheckStoredCount(count, elementSize > 0 ? static_cast<size_t>(elementSize) : 1))
        count = 0;
    else if (elementSize == 0 && count > kMaxDatalessElements)
    {
        reader.RefuseStoredCount(count);
        count = 0;
    }
    return true;
}

bool HasFailed(SafeBinaryRead& reader) { return reader.GetCachedReader().HasFailed(); }

// The stored values of a plain-value array, gathered before they are copied into the managed array.
template<int kKind>
struct ValueVector
{
    std::vector<uint8_t> bytes;
    size_t size() const { return bytes.size() / GetKindInfo(kKind).bytes; }
    uint8_t* at(size_t i) { return bytes.data() + i * GetKindInfo(kKind).bytes; }
    void resize(size_t n) { bytes.assign(n * GetKindInfo(kKind).bytes, 0); }
};

template<int kKind>
void ReadElement(SafeBinaryRead& reader, ValueVector<kKind>& values, size_t i)
{
    ReadOpenValue<kKind>(reader, values.at(i));
}
void ReadElement(SafeBinaryRead& reader, std::vector<QorvaTempStr>& values, size_t i)
{
    SerializeTraits<QorvaTempStr>::Transfer(values[i], reader);
}
void ReadElement(SafeBinaryRead& reader, std::vector<int32_t>& values, size_t i) { reader.TransferPPtr(values[i]); }
template<class Native>
void ReadElement(SafeBinaryRead& reader, std::vector<Native>& values, size_t i) { values[i].Transfer(reader); }
template<class Native>
void* ElementConversionTarget(std::vector<Native>& values, size_t i) { return &values[i]; }

void* ElementConversionTarget(std::vector<QorvaTempStr>& values, size_t i) { return &values[i]; }
void* ElementConversionTarget(std::vector<int32_t>& values, size_t i) { return &values[i]; }
template<int kKind>
void* ElementConversionTarget(ValueVector<kKind>& values, size_t i) { return values.at(i); }

// Reads the stored "Array" of the open field node into the vector (left empty when there is none).
template<int kKind, class Vector>
void ReadArrayInto(SafeBinaryRead& reader, Vector& values)
{
    constexpr KindInfo info = GetKindInfo(kKind);
    int32_t count = 0;
    if (!OpenArray(reader, count))
        return;
    values.resize(static_cast<size_t>(count));
    if (count != 0)
    {
        const int probe = Open(reader, "data", info.typeName, info.typeCheck, nullptr);
        if constexpr (IsScalar(kKind))
        {
            // Stored elements of the requested type and the native size are one block of bytes
            // (the count was checked against the data left with that size).
            if (probe == SafeBinaryRead::kFastPath && !reader.ConvertEndianess() &&
                reader.GetActiveOldTypeTreeIterator().GetNode()->m_ByteSize == info.bytes)
            {
                CachedReader& cache = reader.GetCachedReader();
                cache.SetPosition(reader.GetActiveBytePosition());
                cache.ReadSpan(values.bytes.data(), values.bytes.size());
                reader.EndTransfer();
                reader.EndArrayTransfer();
                return;
            }
        }
        if (probe != SafeBinaryRead::kNotFound)
            reader.EndTransfer();
        reader.RestartArrayElements();
        for (size_t i = 0; i < static_cast<size_t>(count); ++i)
        {
            ConversionFunction* converter = nullptr;
            const int result = Open(reader, "data", info.typeName, info.typeCheck, &converter);
            if (result == SafeBinaryRead::kNotFound)
                continue;
            if (result > 0)
                ReadElement(reader, values, i);
            else if (converter != nullptr)
                converter(ElementConversionTarget(values, i), reader);
            reader.EndTransfer();
        }
    }
    reader.EndArrayTransfer();
}

// Gives the pair a new managed array when its length differs from the count read.
void ResizePair(ScriptFieldArrayPair& pair, MonoClass* elementClass, size_t count)
{
    if (pair.array == nullptr || pair.count != static_cast<int32_t>(count))
        pair = ScriptFieldArrayPair{NewScriptArray(elementClass, static_cast<int32_t>(count)), static_cast<int32_t>(count)};
}

template<int kKind>
void CopyBack(ValueVector<kKind>& values, ScriptFieldArrayPair& pair, const ScriptFieldCommand& command, SafeBinaryRead&)
{
    constexpr int kBytes = GetKindInfo(kKind).bytes;
    ResizePair(pair, command.valueClass, values.size());
    if (values.size() != 0 && ScriptArrayElementSize(command.valueClass) == kBytes)
        std::memcpy(scripting_array_element_address(pair.array, 0, kBytes), values.bytes.data(), values.bytes.size());
}

void CopyBack(std::vector<QorvaTempStr>& values, ScriptFieldArrayPair& pair, const ScriptFieldCommand& command, SafeBinaryRead&)
{
    ResizePair(pair, command.valueClass, values.size());
    for (size_t i = 0; i < values.size(); ++i)
        StoreScriptObjectReference(scripting_array_element_address(pair.array, i, sizeof(void*)),
                                   reinterpret_cast<MonoObject*>(scripting_string_new(values[i].c_str())));
}

void CopyBack(std::vector<int32_t>& values, ScriptFieldArrayPair& pair, const ScriptFieldCommand& command, SafeBinaryRead& reader)
{
    ResizePair(pair, command.valueClass, values.size());
    for (size_t i = 0; i < values.size(); ++i)
        StoreScriptObjectReference(scripting_array_element_address(pair.array, i, sizeof(void*)),
                                   ScriptingObjectForInstanceID(values[i], command.valueClass, reader.GetFlags()));
}

// Every element keeps its managed wrapper (a null one gets a new object) and takes the value read;
// styles then get their managed after-read call, in index order.
template<class Native>
void CopyBack(std::vector<Native>& values, ScriptFieldArrayPair& pair, const ScriptFieldCommand& command, SafeBinaryRead&)
{
    ResizePair(pair, command.valueClass, values.size());
    for (size_t i = 0; i < values.size(); ++i)
        if (Native* native = WrapperInSlot<Native>(scripting_array_element_address(pair.array, i, sizeof(void*)), command.valueClass))
            *native = values[i];
    if constexpr (std::is_same<Native, GUIStyle>::value)
        for (size_t i = 0; i < values.size(); ++i)
            InvokeScriptGUIStyleAfterRead(static_cast<MonoObject*>(scripting_array_get_pointer(pair.array, i)));
}

template<int kKind>
struct VectorFor { typedef ValueVector<kKind> Type; };
template<> struct VectorFor<kScriptFieldAnimationCurve> { typedef std::vector<AnimationCurve> Type; };
template<> struct VectorFor<kScriptFieldGradient> { typedef std::vector<Gradient> Type; };
template<> struct VectorFor<kScriptFieldRectOffset> { typedef std::vector<RectOffset> Type; };
template<> struct VectorFor<kScriptFieldGUIStyle> { typedef std::vector<GUIStyle> Type; };
template<> struct VectorFor<kScriptFieldString> { typedef std::vector<QorvaTempStr> Type; };
template<> struct VectorFor<kScriptFieldObjectReference> { typedef std::vector<int32_t> Type; };

// An array or list of one element kind: the stored "vector" node (whatever its type name) is read
// into a temporary vector, which then replaces the array's contents. An absent node leaves the
// field as it was.
template<int kKind>
void Elements(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    SafeBinaryRead& reader = Reader(state);
    typename VectorFor<kKind>::Type values;
    if (Open(reader, command.name, "vector", false, nullptr) == SafeBinaryRead::kNotFound)
        return;
    ReadArrayInto<kKind>(reader, values);
    reader.EndTransfer();
    // Data found corrupted leaves the field as it was.
    if (reader.DidReadLastProperty() && !HasFailed(reader))
        CopyBack(values, *state.array, command, reader);
}

// An array or list of a serializable class or struct: read straight into the managed elements;
// the array (and its elements) is kept when the stored count equals its length.
void ClassElements(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    const ScriptFieldCommand* first = state.cursor->next;
    state.cursor->next = first + command.nestedCount;
    SafeBinaryRead& reader = Reader(state);
    const char* typeName = command.elementClassName ? command.elementClassName : "Generic Mono";
    if (Open(reader, command.name, typeName, false, nullptr) == SafeBinaryRead::kNotFound)
        return;
    ScriptFieldArrayPair& pair = *state.array;
    int32_t count = pair.count < 0 ? 0 : pair.count;
    if (OpenArray(reader, count))
    {
        if (!HasFailed(reader))
            ResizePair(pair, command.valueClass, static_cast<size_t>(count));
        else
            count = 0;
        const bool valueType = mono_class_is_valuetype(command.valueClass) != 0;
        for (int32_t i = 0; i < count; ++i)
        {
            const ScriptFieldTarget target = ResolveArrayElementTarget(pair.array, i, command.valueClass, valueType);
            if (Open(reader, "data", typeName, false, nullptr) == SafeBinaryRead::kNotFound)
                continue;
            ScriptFieldCommandCursor element{first, first, first + command.nestedCount, command.nestedCount,
                                             command.nestedCount};
            ExecuteScriptFieldCommandRange(element, state.transfer, target.isObject, target.data, target.klass);
            reader.EndTransfer();
        }
        reader.EndArrayTransfer();
    }
    reader.EndTransfer();
}

ScriptFieldRoutines MakeRoutines()
{
    ScriptFieldRoutines r{};
    r.kind = kScriptTransferSafeBinaryRead;
    r.callback = ScriptFieldReaderCallback;
    r.array = ScriptFieldReaderArray;
    r.nested = NestedField;
    r.arrayOfClass = ClassElements;
#define QORVA_SAFE_VALUE_KIND(kind) \
    r.field[kind] = ValueField<kind>; \
    r.element[kind] = Elements<kind>;
    QORVA_SAFE_VALUE_KIND(kScriptFieldBoolean)
    QORVA_SAFE_VALUE_KIND(kScriptFieldChar)
    QORVA_SAFE_VALUE_KIND(kScriptFieldSByte)
    QORVA_SAFE_VALUE_KIND(kScriptFieldByte)
    QORVA_SAFE_VALUE_KIND(kScriptFieldInt16)
    QORVA_SAFE_VALUE_KIND(kScriptFieldUInt16)
    QORVA_SAFE_VALUE_KIND(kScriptFieldInt32)
    QORVA_SAFE_VALUE_KIND(kScriptFieldUInt32)
    QORVA_SAFE_VALUE_KIND(kScriptFieldInt64)
    QORVA_SAFE_VALUE_KIND(kScriptFieldUInt64)
    QORVA_SAFE_VALUE_KIND(kScriptFieldSingle)
    QORVA_SAFE_VALUE_KIND(kScriptFieldDouble)
    QORVA_SAFE_VALUE_KIND(kScriptFieldVector3)
    QORVA_SAFE_VALUE_KIND(kScriptFieldVector2)
    QORVA_SAFE_VALUE_KIND(kScriptFieldVector4)
    QORVA_SAFE_VALUE_KIND(kScriptFieldRect)
    QORVA_SAFE_VALUE_KIND(kScriptFieldQuaternion)
    QORVA_SAFE_VALUE_KIND(kScriptFieldMatrix4x4)
    QORVA_SAFE_VALUE_KIND(kScriptFieldBounds)
    QORVA_SAFE_VALUE_KIND(kScriptFieldColor)
    QORVA_SAFE_VALUE_KIND(kScriptFieldColor32)
    QORVA_SAFE_VALUE_KIND(kScriptFieldLayerMask)
#undef QORVA_SAFE_VALUE_KIND
    r.field[kScriptFieldString] = StringField;
    r.element[kScriptFieldString] = Elements<kScriptFieldString>;
    r.field[kScriptFieldObjectReference] = ReferenceField;
    r.element[kScriptFieldObjectReference] = Elements<kScriptFieldObjectReference>;
    r.field[kScriptFieldAnimationCurve] = WrapperField<AnimationCurve>;
    r.element[kScriptFieldAnimationCurve] = Elements<kScriptFieldAnimationCurve>;
    // A managed RectOffset wraps four 32-bit integers, the layout of the native record.
    static_assert(sizeof(RectOffset) == 4 * sizeof(int32_t), "rect offsets are four integers");
    r.field[kScriptFieldGradient] = WrapperField<Gradient>;
    r.element[kScriptFieldGradient] = Elements<kScriptFieldGradient>;
    r.field[kScriptFieldRectOffset] = WrapperField<RectOffset>;
    r.element[kScriptFieldRectOffset] = Elements<kScriptFieldRectOffset>;
    // Style fields get commands only while the GUI module names the managed style class.
    r.field[kScriptFieldGUIStyle] = WrapperField<GUIStyle>;
    r.element[kScriptFieldGUIStyle] = Elements<kScriptFieldGUIStyle>;
    return r;
}

void StartSafeBinaryReadFields(void*) { RegisterScriptFieldRoutines(&GetSafeBinaryReadScriptFieldRoutines()); }
void StopSafeBinaryReadFields(void*) { UnregisterScriptFieldRoutines(&GetSafeBinaryReadScriptFieldRoutines()); }
StartupTableRegistration gSafeBinaryReadRegistration(StartSafeBinaryReadFields, StopSafeBinaryReadFields);
} // namespace

const ScriptFieldRoutines& GetSafeBinaryReadScriptFieldRoutines()
{
    static const ScriptFieldRoutines routines = MakeRoutines();
    return routines;
}
