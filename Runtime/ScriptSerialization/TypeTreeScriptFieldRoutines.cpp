/*
 * Describes script fields as type-tree nodes by driving a ProxyTransfer through nested Begin and
 * End calls. A routine table indexed by field kind is built at static initialization, and
 * RunScriptFieldCommands hands it to the shared command runner together with the transfer. Single
 * values and array elements of the kinds registered here both go through DescribeValue, so one
 * switch decides their node names, types and flags. Arrays are described by a single "data" child,
 * whatever their length, and nested classes run their own commands between the parent's Begin and
 * End.
 */
#include "ScriptSerialization/TypeTreeScriptFieldRoutines.h"

#include "Mono/MonoFunctions.h"
#include "ScriptSerialization/ScriptFieldBuilder.h"
#include "ScriptSerialization/ScriptFieldCommonRoutines.h"
#include "Serialization/ProxyTransfer.h"

#include <cstdio>

namespace
{
enum : uint32_t
{
    kVectorMetaFlag = 0x200000,
    kBitsMetaFlags = 0x400001,
};

TransferMetaFlags Flags(uint32_t flags) { return static_cast<TransferMetaFlags>(flags); }

// Adds one leaf node. Without data the node gets the address of a local zero, which lives only
// until this function returns. TransferBasicData is handed that zero in either case, so the
// field's content does not reach it.
template<class Unit>
void Scalar(ProxyTransfer& transfer, const char* name, const char* typeName, void* data, uint32_t flags)
{
    Unit unit{};
    transfer.BeginTransfer(name, typeName, static_cast<char*>(data ? data : static_cast<void*>(&unit)), Flags(flags));
    transfer.TransferBasicData(unit);
    transfer.EndTransfer();
}

// Adds count leaves for floats packed four bytes apart, so index 2 is at data + 8. The names array
// must hold at least count entries; null data stays null for each leaf instead of being offset.
void Floats(ProxyTransfer& transfer, uint8_t* data, const char* const* names, int count, uint32_t flags = 0)
{
    for (int i = 0; i < count; ++i)
        Scalar<float>(transfer, names[i], "float", data ? data + i * 4 : nullptr, flags);
}

const char* const kTreeXYZW[] = {"x", "y", "z", "w"};
const char* const kTreeRGBA[] = {"r", "g", "b", "a"};
const char* const kTreeRect[] = {"x", "y", "width", "height"};

// The caller's flags and the vector flag go on the parent node only; the three float children are
// added with no flags.
void Vector3Node(ProxyTransfer& transfer, const char* name, uint8_t* data, uint32_t flags)
{
    transfer.BeginTransfer(name, "Vector3f", reinterpret_cast<char*>(data), Flags(flags | kVectorMetaFlag));
    Floats(transfer, data, kTreeXYZW, 3);
    transfer.EndTransfer();
}

// The nodes of one value of a kind, named name, at data (null for none); false for kinds that are
// not described here.
bool DescribeValue(ProxyTransfer& transfer, int kind, const char* name, uint8_t* data, uint32_t flags,
                   const ScriptFieldCommand& command)
{
    char* raw = reinterpret_cast<char*>(data);
    switch (kind)
    {
    // Some kinds share a node type: a boolean is described exactly like a byte and a char like a
    // UInt16, so the resulting node does not tell them apart.
    case kScriptFieldBoolean:
    case kScriptFieldByte: Scalar<uint8_t>(transfer, name, "UInt8", data, flags); return true;
    case kScriptFieldSByte: Scalar<int8_t>(transfer, name, "SInt8", data, flags); return true;
    case kScriptFieldChar:
    case kScriptFieldUInt16: Scalar<uint16_t>(transfer, name, "UInt16", data, flags); return true;
    case kScriptFieldInt16: Scalar<int16_t>(transfer, name, "SInt16", data, flags); return true;
    case kScriptFieldInt32: Scalar<int32_t>(transfer, name, "int", data, flags); return true;
    case kScriptFieldUInt32: Scalar<uint32_t>(transfer, name, "unsigned int", data, flags); return true;
    case kScriptFieldInt64: Scalar<int64_t>(transfer, name, "SInt64", data, flags); return true;
    case kScriptFieldUInt64: Scalar<uint64_t>(transfer, name, "UInt64", data, flags); return true;
    case kScriptFieldSingle: Scalar<float>(transfer, name, "float", data, flags); return true;
    case kScriptFieldDouble: Scalar<double>(transfer, name, "double", data, flags); return true;
    case kScriptFieldVector3: Vector3Node(transfer, name, data, flags); return true;
    case kScriptFieldVector2:
    case kScriptFieldVector4:
    case kScriptFieldQuaternion:
    {
        const char* type = kind == kScriptFieldVector2 ? "Vector2f" : kind == kScriptFieldVector4 ? "Vector4f" : "Quaternionf";
        transfer.BeginTransfer(name, type, raw, Flags(flags | kVectorMetaFlag));
        // The component names are shared, and the count selects how many are used: Vector2 takes
        // only x and y, the other two take all four.
        Floats(transfer, data, kTreeXYZW, kind == kScriptFieldVector2 ? 2 : 4);
        transfer.EndTransfer();
        return true;
    }
    case kScriptFieldRect:
        transfer.BeginTransfer(name, "Rectf", raw, Flags(flags));
        transfer.SetVersion(2);
        Floats(transfer, data, kTreeRect, 4);
        transfer.EndTransfer();
        return true;
    case kScriptFieldMatrix4x4:
    {
        transfer.BeginTransfer(name, "Matrix4x4f", raw, Flags(flags));
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
            {
                // Children are named and added row by row, but the floats are stored column by
                // column. Row 1, column 2 is named "e12" and lies at (2 * 4 + 1) * 4 = 36 bytes,
                // whereas its predecessor "e11" lies at 20. The final 0 terminates the name.
                char element[4] = {'e', static_cast<char>('0' + row), static_cast<char>('0' + column), 0};
                Scalar<float>(transfer, element, "float",
                              data ? data + (column * 4 + row) * 4 : nullptr, 0);
            }
        transfer.EndTransfer();
        return true;
    }
    case kScriptFieldBounds:
        transfer.BeginTransfer(name, "AABB", raw, Flags(flags));
        Vector3Node(transfer, "m_Center", data, 0);
        // The extent follows the three floats of the center, hence 12 bytes; null is kept null
        // rather than turned into a small bogus address.
        Vector3Node(transfer, "m_Extent", data ? data + 12 : nullptr, 0);
        transfer.EndTransfer();
        return true;
    case kScriptFieldColor:
        transfer.BeginTransfer(name, "ColorRGBA", raw, Flags(flags | kVectorMetaFlag));
        Floats(transfer, data, kTreeRGBA, 4, kMetaHidden);
        transfer.EndTransfer();
        return true;
    case kScriptFieldColor32:
        transfer.BeginTransfer(name, "ColorRGBA", raw, Flags(flags));
        // Color and Color32 use the same type name, ColorRGBA. Version 2 and the single packed
        // child distinguish this form from the one with four floats.
        transfer.SetVersion(2);
        Scalar<uint32_t>(transfer, "rgba", "unsigned int", data, kMetaHidden);
        transfer.EndTransfer();
        return true;
    case kScriptFieldLayerMask:
        transfer.BeginTransfer(name, "BitField", raw, Flags(flags));
        transfer.SetVersion(2);
        Scalar<uint32_t>(transfer, "m_Bits", "unsigned int", data, kBitsMetaFlags);
        transfer.EndTransfer();
        return true;
    case kScriptFieldString:
    {
        // The field holds a reference to a managed string, not its characters, so the node gets
        // the address of a local byte and one char child stands for the whole text.
        char temporary = 0;
        transfer.BeginTransfer(name, "string", &temporary, Flags(flags));
        int32_t count = 0;
        transfer.BeginArrayTransfer("Array", "Array", count, kMetaHidden);
        Scalar<char>(transfer, "data", "char", nullptr, 0);
        transfer.EndArrayTransfer();
        // Alignment is requested while the string node is still open. That is why strings are
        // absent from AlignsAfter.
        transfer.Align();
        transfer.EndTransfer();
        return true;
    }
    case kScriptFieldObjectReference:
    {
        char typeName[128];
        // A class named Foo gives "PPtr<$Foo>". The buffer has room for 120 characters of class
        // name beside the seven fixed ones and the terminator.
        std::snprintf(typeName, sizeof(typeName), "PPtr<$%s>", mono_class_get_name(command.valueClass));
        char temporary = 0;
        transfer.BeginTransfer(name, typeName, &temporary, Flags(flags));
        Scalar<int32_t>(transfer, "m_FileID", "int", nullptr, kMetaHidden);
        Scalar<int64_t>(transfer, "m_PathID", "SInt64", nullptr, kMetaHidden);
        transfer.EndTransfer();
        return true;
    }
    // A kind without a case adds no node. Both callers, Field and TreeElements, ignore the result,
    // so a new kind has to be added to the switch to show up in the tree.
    default: return false;
    }
}

// These are the kinds one or two bytes wide, which could leave whatever follows them unaligned.
bool AlignsAfter(int kind)
{
    return kind == kScriptFieldBoolean || kind == kScriptFieldByte || kind == kScriptFieldSByte || kind == kScriptFieldChar ||
           kind == kScriptFieldUInt16 || kind == kScriptFieldInt16;
}

template<int kKind>
void Field(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    ProxyTransfer& transfer = ScriptTransfer<ProxyTransfer>(state);
    // Scalars and engine value types are given their real address; the rest a temporary.
    uint8_t* data = nullptr;
    if (state.data != nullptr && kKind != kScriptFieldString && kKind != kScriptFieldObjectReference)
        data = ScriptFieldAddress(state, command.offset);
    // With no object data the address stays null, yet the same nodes come out, because names,
    // types and flags come from the command and the kind.
    DescribeValue(transfer, kKind, command.name, data, command.metaFlags, command);
    if (AlignsAfter(kKind))
        transfer.Align();
}

// Describes an array as a "vector" node holding an "Array" node with one "data" child. The count
// stays zero and no element is looked at, so null, empty and filled arrays give the same nodes.
template<int kKind>
void TreeElements(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    ProxyTransfer& transfer = ScriptTransfer<ProxyTransfer>(state);
    char temporary = 0;
    transfer.BeginTransfer(command.name, "vector", &temporary, Flags(command.metaFlags));
    int32_t count = 0;
    transfer.BeginArrayTransfer("Array", "Array", count, kNoTransferFlags);
    DescribeValue(transfer, kKind, "data", nullptr, 0, command);
    transfer.EndArrayTransfer();
    // Boolean and byte arrays align here, inside the open vector node, and again after it closes.
    // The other narrow kinds, such as char and Int16, align only after it.
    if (kKind == kScriptFieldBoolean || kKind == kScriptFieldByte)
        transfer.Align();
    transfer.EndTransfer();
    if (AlignsAfter(kKind))
        transfer.Align();
}

void TreeNested(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    ProxyTransfer& transfer = ScriptTransfer<ProxyTransfer>(state);
    ScriptFieldTarget target = ResolveNestedTarget(command, state);
    char temporary = 0;
    // Only a value embedded in its parent has a real address to give. A target that is an object,
    // or that has no data, gets the local byte instead.
    char* address = target.isObject == 0 && target.data ? static_cast<char*>(target.data) : &temporary;
    transfer.BeginTransfer(command.name, command.typeName, address, Flags(command.metaFlags));
    RunNestedScriptFieldCommands(command, state, target);
    transfer.EndTransfer();
}

void TreeClassElements(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    ProxyTransfer& transfer = ScriptTransfer<ProxyTransfer>(state);
    char temporary = 0;
    transfer.BeginTransfer(command.name, command.elementClassName, &temporary, Flags(command.metaFlags));
    int32_t count = 0;
    transfer.BeginArrayTransfer("Array", "Array", count, kNoTransferFlags);
    char element = 0;
    transfer.BeginTransfer("data", "Generic Mono", &element, kNoTransferFlags);
    // The element's commands sit directly behind this one in the parent's list. The parent's
    // cursor is moved past them first, or they would run again as fields of the parent. With
    // nestedCount 3 and first at index 5, the sub-range covers 5 to 7 and the parent resumes at 8.
    const ScriptFieldCommand* first = state.cursor->next;
    state.cursor->next = first + command.nestedCount;
    ScriptFieldCommandCursor sub{first, first, first + command.nestedCount, command.nestedCount, command.nestedCount};
    // Null is passed in place of an element, so the class is described once from its commands
    // without needing an instance.
    ExecuteScriptFieldCommandRange(sub, state.transfer, mono_class_is_valuetype(command.valueClass) ? 0 : 1, nullptr,
                                   command.valueClass);
    transfer.EndTransfer();
    transfer.EndArrayTransfer();
    transfer.EndTransfer();
}

// Recurses at compile time over the kinds from 0 up to kScriptFieldKindCount. The four kinds
// excluded below have no case in DescribeValue; their entries are written by the install functions
// in WrapperScriptFieldRoutines.cpp.
template<int kKind = 0>
void FillKinds(ScriptFieldRoutines& r)
{
    if constexpr (kKind < kScriptFieldKindCount)
    {
        if constexpr (kKind != kScriptFieldAnimationCurve && kKind != kScriptFieldGradient && kKind != kScriptFieldRectOffset &&
                      kKind != kScriptFieldGUIStyle)
        {
            r.field[kKind] = Field<kKind>;
            r.element[kKind] = TreeElements<kKind>;
        }
        FillKinds<kKind + 1>(r);
    }
}

ScriptFieldRoutines MakeTreeRoutines()
{
    ScriptFieldRoutines r{};
    r.kind = kScriptTransferProxy;
    r.callback = ScriptFieldTypeTreeCallback;
    r.array = ScriptFieldTypeTreeArray;
    r.nested = TreeNested;
    r.arrayOfClass = TreeClassElements;
    FillKinds(r);
    return r;
}

// Not const, because the accessor below returns a reference through which further kinds are
// installed. Installing belongs after static initialization, since an entry written before this
// initializer runs would be overwritten.
ScriptFieldRoutines gTreeRoutines = MakeTreeRoutines();
} // namespace

ScriptFieldRoutines& GetTypeTreeScriptFieldRoutines() { return gTreeRoutines; }

// The routines in this table take the transfer back out of the state as a ProxyTransfer, so the
// table must not be run with another transfer type.
void RunScriptFieldCommands(ProxyTransfer& transfer, MonoObject* object, MonoClass* klass, MonoScriptCache* cache)
{
    RunScriptFieldCommandsWith(gTreeRoutines, &transfer, object, klass, cache);
}
