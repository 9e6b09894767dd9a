/*
 * Moves the fields of managed script objects to and from JSON by running lists of field commands,
 * with separate routines for writing and reading. Two constant tables hold those routines by field
 * kind; commands are built with a table and run through it by the shared script-field code. Field
 * routines find their bytes through the command's offset, while element routines work on the array
 * pair held in the state, which a read may replace. A nested-class or array-of-class command is
 * followed by the commands of that class, which its routine runs on each target and then steps
 * past. The functions at the end build command lists for a cache, run them on an object, or
 * convert a whole object to or from text.
 */
#include "ScriptSerialization/JSON/JSONScriptFields.h"

#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingStrings.h"
#include "ScriptSerialization/JSON/JSONRead.h"
#include "ScriptSerialization/JSON/JSONWrite.h"
#include "ScriptSerialization/ScriptFieldBuilder.h"
#include "ScriptSerialization/ScriptFieldCommonRoutines.h"
#include "ScriptSerialization/WrapperScriptFieldRoutines.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
// Managed values and their native twins have the same bytes; they are copied, never aliased,
// because the managed field need not be aligned as the native type is.
template<class Native>
Native LoadValue(const uint8_t* address)
{
    // Native must be a type whose bytes alone make up its value, and address must have
    // sizeof(Native) readable bytes behind it.
    Native value;
    std::memcpy(static_cast<void*>(&value), address, sizeof(Native));
    return value;
}

// The counterpart of LoadValue, again copying bytes so that address may have any alignment. It
// writes exactly sizeof(Native) bytes, so Native must be no larger than the managed slot.
template<class Native>
void StoreValue(uint8_t* address, const Native& value)
{
    std::memcpy(address, static_cast<const void*>(&value), sizeof(Native));
}

// Gives the reader a type name to report for a nested target. A null class gets a fixed name, so
// the result can be passed on without a test.
const char* ClassNameOrGeneric(MonoClass* klass) { return klass != nullptr ? scripting_class_get_name(klass) : "Generic Mono"; }

// Runs the commands that follow a nested-class or array-of-class command on one target, without
// moving the caller's cursor.
void RunFollowingCommands(const ScriptFieldCommand& command, ScriptFieldCommandState& state, const ScriptFieldTarget& target)
{
    // The routine runs with the cursor already past its own command, so next is the first command
    // of the nested class. With nestedCount 3 and next at command 5, the range covers 5, 6 and 7
    // and ends before 8.
    const ScriptFieldCommand* first = state.cursor->next;
    // A cursor of its own lets the same commands run again for the next array element; advancing
    // the caller's cursor here would make the second element start after the first one's commands.
    ScriptFieldCommandCursor sub{first, first, first + command.nestedCount, command.nestedCount, command.nestedCount};
    ExecuteScriptFieldCommandRange(sub, state.transfer, target.isObject, target.data, target.klass);
}

// Must be called once after the nested commands have run for every target, and also when they ran
// for none. Otherwise the caller would go on to execute them against the outer object, with
// offsets meant for the nested class. The step covers deeper levels only because nestedCount
// counts their commands too.
void SkipFollowingCommands(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    state.cursor->next = state.cursor->next + command.nestedCount;
}

// The command's member name with its kept length (commands made without one are measured).
JSONName MemberName(const ScriptFieldCommand& command)
{
    return command.nameLength != 0 ? JSONName(command.name, command.nameLength) : JSONName(command.name);
}

// ---- Writing ----

// A single field whose managed bytes are the native value Native.
template<class Native>
void WriteValueField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    // The copy is a local, so whatever the transfer does with its argument, the managed field
    // keeps its bytes.
    Native value = LoadValue<Native>(ScriptFieldAddress(state, command.offset));
    ScriptTransfer<JSONWrite>(state).Transfer(value, MemberName(command), command.metaFlags);
}

// Takes the place of the generic value routine for single booleans. The managed byte is compared
// with zero instead of being copied into a bool, since a byte such as 2 is not a valid C++ bool;
// here it is written as true.
void WriteBooleanField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    bool value = *ScriptFieldAddress(state, command.offset) != 0;
    ScriptTransfer<JSONWrite>(state).Transfer(value, MemberName(command), command.metaFlags);
}

// Texts of plain ASCII up to this length are narrowed on the stack when written.
const int32_t kNarrowedStringLimit = 256;

// Writes a string field along one of two paths. Short plain ASCII text is narrowed into a stack
// buffer and set on the node directly; null, longer or non-ASCII strings go through an engine
// string, with null written as empty text.
void WriteStringField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    MonoString* string = *reinterpret_cast<MonoString**>(ScriptFieldAddress(state, command.offset));
    JSONWrite& writer = ScriptTransfer<JSONWrite>(state);
    // The length test comes before the copy because it is what keeps the copy inside the buffer:
    // 256 characters fit exactly, and 257 take the conversion below.
    if (string != nullptr && scripting_string_length(string) <= kNarrowedStringLimit)
    {
        // The text the conversion below gives, without making an engine string of it.
        const int32_t length = scripting_string_length(string);
        // No room is kept for a terminating NUL, so the text has to be passed on together with its
        // length.
        char narrowed[kNarrowedStringLimit];
        // When the copy reports failure the buffer's content is unused and control falls through
        // to the conversion, so nothing has been written for this member yet.
        if (CopyAsciiUtf16ToBytes(narrowed, scripting_string_chars(string), static_cast<size_t>(length)))
        {
            writer.TransferWith(MemberName(command), command.metaFlags,
                                [&](JSONWrite& w) { w.SetCurrentString(narrowed, static_cast<size_t>(length)); });
            // Leaving here keeps the member from being written a second time by the general path.
            return;
        }
    }
    QorvaStr text = string != nullptr ? scripting_cpp_string_for(string) : QorvaStr();
    writer.Transfer(text, MemberName(command), command.metaFlags);
}

// An object reference is written as the instance ID of the object, not as the object's content, so
// references that form a cycle cannot make the writer recurse.
void WriteReferenceField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    JSONObjectReference reference;
    reference.instanceID = Scripting::GetInstanceIDFor(*reinterpret_cast<MonoObject**>(ScriptFieldAddress(state, command.offset)));
    ScriptTransfer<JSONWrite>(state).Transfer(reference, MemberName(command), command.metaFlags);
}

void WriteNestedField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    JSONWrite& writer = ScriptTransfer<JSONWrite>(state);
    // The target is resolved once, before the member is opened, and the lambda only runs the
    // nested commands on it. They write through the same transfer, so their members land inside
    // the node that TransferWith has opened.
    const ScriptFieldTarget target = ResolveNestedTarget(command, state);
    writer.TransferWith(MemberName(command), command.metaFlags, [&](JSONWrite&) { RunFollowingCommands(command, state, target); });
    SkipFollowingCommands(command, state);
}

// The elements of the managed array written one by one, as a native container of them would be.
template<class Native, class Managed = Native>
void WriteValueElements(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    // Elements are stepped over by the managed size but loaded by the native size; if the two
    // differed, values would be cut short or take in bytes of the next element.
    static_assert(sizeof(Native) == sizeof(Managed), "managed and native elements differ in size");
    const ScriptFieldArrayPair& pair = *state.array;
    // A null array and a negative count both become zero, so the member is still written, as an
    // empty array.
    const int32_t count = pair.array != nullptr && pair.count > 0 ? pair.count : 0;
    // As a native container of the elements transfers: an array node, one "data" value each.
    ScriptTransfer<JSONWrite>(state).TransferWith(MemberName(command), command.metaFlags, [&](JSONWrite& writer) {
        writer.MakeCurrentArray();
        for (int32_t i = 0; i < count; ++i)
        {
            Native element = LoadValue<Native>(static_cast<const uint8_t*>(scripting_array_element_address(pair.array, i, sizeof(Managed))));
            writer.Transfer(element, "data", 0);
        }
    });
}

// Collects the strings into a native vector first and then writes that as an array. Null elements
// are skipped in the loop and keep the empty string the vector was made with, so positions do not
// shift: "a", null, "b" is written as "a", "", "b".
void WriteStringElements(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    const ScriptFieldArrayPair& pair = *state.array;
    const int32_t count = pair.array != nullptr && pair.count > 0 ? pair.count : 0;
    std::vector<std::string> elements(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        if (MonoString* string = static_cast<MonoString*>(scripting_array_get_pointer(pair.array, i)))
            elements[i] = scripting_cpp_string_for(string).c_str();
    ScriptTransfer<JSONWrite>(state).TransferWith(MemberName(command), command.metaFlags, [&](JSONWrite& writer) {
        writer.TransferArray(elements.data(), elements.size(), 0);
    });
}

void WriteReferenceElements(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    const ScriptFieldArrayPair& pair = *state.array;
    const int32_t count = pair.array != nullptr && pair.count > 0 ? pair.count : 0;
    dynamic_array<JSONObjectReference> elements(kMemTempAlloc);
    // Sized before the loop because elements are assigned by index.
    elements.resize_initialized(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        elements[i].instanceID = Scripting::GetInstanceIDFor(static_cast<MonoObject*>(scripting_array_get_pointer(pair.array, i)));
    ScriptTransfer<JSONWrite>(state).Transfer(elements, MemberName(command), command.metaFlags);
}

// One object per element, each filled by the element class's commands; null class elements are
// replaced in the array by new instances first.
void WriteClassElements(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    JSONWrite& writer = ScriptTransfer<JSONWrite>(state);
    const ScriptFieldArrayPair& pair = *state.array;
    writer.TransferWith(MemberName(command), command.metaFlags, [&](JSONWrite& w) {
        w.MakeCurrentArray();
        // The node has already been made an array, so a null managed array is written as an empty
        // one. The return leaves only the lambda, and the nested commands are still skipped below.
        if (pair.array == nullptr)
            return;
        // Asked once per array, since the answer is the same for all elements; it tells the
        // resolver whether elements lie in the array itself or are references to objects.
        const bool valueType = mono_class_is_valuetype(command.valueClass) != 0;
        for (int32_t i = 0; i < pair.count; ++i)
        {
            const ScriptFieldTarget target = ResolveArrayElementTarget(pair.array, i, command.valueClass, valueType);
            w.TransferWith("data", 0, [&](JSONWrite&) { RunFollowingCommands(command, state, target); });
        }
    });
    SkipFollowingCommands(command, state);
}

// ---- Reading ----

// A single field read in place: the value starts as the field's and every member found overwrites
// its part.
template<class Native>
void ReadValueField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    uint8_t* address = ScriptFieldAddress(state, command.offset);
    // Starting from the present value is what makes partial text work: a vector holding (1, 2, 3)
    // whose text gives only y as 5 ends as (1, 5, 3).
    Native value = LoadValue<Native>(address);
    JSONRead& reader = ScriptTransfer<JSONRead>(state);
    // DidReadLastProperty speaks of the latest transfer, so it has to be asked before anything
    // else is read. When the member was absent the field's bytes are not touched.
    reader.Transfer(value, MemberName(command), command.metaFlags);
    if (reader.DidReadLastProperty())
        StoreValue(address, value);
}

// Reads through a real bool and stores exactly 1 or 0, so a managed byte with another non-zero
// value is normalised once its member is read.
void ReadBooleanField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    uint8_t* address = ScriptFieldAddress(state, command.offset);
    bool value = *address != 0;
    JSONRead& reader = ScriptTransfer<JSONRead>(state);
    reader.Transfer(value, MemberName(command), command.metaFlags);
    if (reader.DidReadLastProperty())
        *address = value ? 1 : 0;
}

// Texts of plain ASCII up to this length are widened on the stack.
const uint32_t kWidenedStringLimit = 256;

// The managed string of a node, as a string read of it gives: the text up to its first NUL, other
// nodes as their text. Plain ASCII is widened straight to UTF-16, sparing the runtime's conversion
// (a validation and a native allocation per string).
MonoString* NewStringFromNode(const JSONValue& node)
{
    if (node.IsString())
    {
        const char* text = node.GetString();
        // One unit more than the limit, so that a text of exactly 256 characters still has a place
        // for its terminator at wide[256].
        uint16_t wide[kWidenedStringLimit + 1];
        uint32_t length = 0;
        // One unsigned comparison accepts the bytes 1 to 0x7F. A NUL wraps round to a huge value
        // and fails, and 0x80 gives 0x7F, which is not below the bound, so the loop stops at the
        // end of the text as well as at the first non-ASCII byte.
        while (length < kWidenedStringLimit && static_cast<unsigned char>(text[length]) - 1u < 0x7Fu)
        {
            wide[length] = static_cast<uint16_t>(text[length]);
            ++length;
        }
        // Only a stop at the NUL means that the whole text was widened. A non-ASCII byte, or a
        // 257th character, leads to the general conversion, which starts again from the beginning
        // of the text.
        if (text[length] == '\0')
        {
            wide[length] = 0;
            return scripting_string_new_utf16(wide);
        }
        return scripting_string_new(text);
    }
    std::string text;
    JSONRead::ToString(node, text);
    return scripting_string_new(text.c_str());
}

// The managed string is created inside the callback, so none is allocated for an absent member.
// The null that string starts with is not stored in that case either, and the field keeps its old
// reference.
void ReadStringField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    JSONRead& reader = ScriptTransfer<JSONRead>(state);
    MonoString* string = nullptr;
    reader.TransferWith(MemberName(command), "string", command.metaFlags, [&](JSONRead& r) { string = NewStringFromNode(*r.GetCurrentNode()); });
    if (reader.DidReadLastProperty())
        StoreScriptObjectReference(ScriptFieldAddress(state, command.offset), reinterpret_cast<MonoObject*>(string));
}

// The instance ID read from the text is turned back into a managed object of the field's class
// only when the member was present; without it the old reference stays.
void ReadReferenceField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    JSONObjectReference reference;
    JSONRead& reader = ScriptTransfer<JSONRead>(state);
    reader.Transfer(reference, MemberName(command), command.metaFlags);
    if (reader.DidReadLastProperty())
        StoreScriptObjectReference(ScriptFieldAddress(state, command.offset),
                                   ScriptingObjectForInstanceID(reference.instanceID, command.fieldClass, reader.GetFlags()));
}

// The nested object exists after the command whether or not the text holds its member.
void ReadNestedField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    JSONRead& reader = ScriptTransfer<JSONRead>(state);
    // Resolved outside the transfer, so it happens even when the member is missing. In that case
    // the nested commands do not run, yet they must still be skipped.
    const ScriptFieldTarget target = ResolveNestedTarget(command, state);
    reader.TransferWith(MemberName(command), ClassNameOrGeneric(target.klass), command.metaFlags,
                        [&](JSONRead&) { RunFollowingCommands(command, state, target); });
    SkipFollowingCommands(command, state);
}

// Reads the member into a native container; when it was there, the managed array takes the
// container's length (a new array when the length changes) and every element.
template<class Container, class Store>
void ReadElements(const ScriptFieldCommand& command, ScriptFieldCommandState& state, Container& elements, Store&& store)
{
    JSONRead& reader = ScriptTransfer<JSONRead>(state);
    reader.TransferWith(MemberName(command), "vector", command.metaFlags, [&](JSONRead& r) { r.TransferArray(elements); });
    if (!reader.DidReadLastProperty())
        return;
    // Taken by reference: replacing the pair here is how the new array reaches the state, and
    // through it the code that runs after this routine.
    ScriptFieldArrayPair& pair = *state.array;
    const int32_t count = static_cast<int32_t>(elements.size());
    // An array of the right length is reused and its elements overwritten. A null array is
    // replaced even for a count of zero, so an empty JSON array yields an empty managed array and
    // not null.
    if (pair.count != count || pair.array == nullptr)
        pair = ScriptFieldArrayPair{NewScriptArray(command.valueClass, count), count};
    for (int32_t i = 0; i < count; ++i)
        store(pair.array, i, elements[i]);
}

// Plain values go straight into the managed array, which has the member's length (a new array when
// the length changes) before its elements are read: no native container in between.
template<class Native, class Managed = Native>
void ReadValueElements(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    static_assert(sizeof(Native) == sizeof(Managed), "managed and native elements differ in size");
    JSONRead& reader = ScriptTransfer<JSONRead>(state);
    ScriptFieldArrayPair& pair = *state.array;
    // The first callback receives the size and puts the right array in place; the second then
    // stores by index. It looks at pair.array afresh for each element, so it writes to the array
    // the first one may have created.
    reader.TransferWith(MemberName(command), "vector", command.metaFlags, [&](JSONRead& r) {
        r.TransferElements<Native>(
            [&](rapidjson::SizeType size) {
                const int32_t count = static_cast<int32_t>(size);
                if (pair.count != count || pair.array == nullptr)
                    pair = ScriptFieldArrayPair{NewScriptArray(command.valueClass, count), count};
            },
            [&](rapidjson::SizeType i, const Native& value) {
                StoreValue(static_cast<uint8_t*>(scripting_array_element_address(pair.array, i, sizeof(Managed))), value);
            });
    });
}

// The container holds native strings, and managed strings are made only in the store callback.
// Creation uses c_str(), so an element's text ends at its first NUL.
void ReadStringElements(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    std::vector<std::string> elements;
    ReadElements(command, state, elements, [](MonoArray* array, int32_t i, const std::string& value) {
        StoreScriptObjectReference(scripting_array_element_address(array, i, sizeof(void*)),
                                   reinterpret_cast<MonoObject*>(scripting_string_new(value.c_str())));
    });
}

void ReadReferenceElements(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    dynamic_array<JSONObjectReference> elements(kMemTempAlloc);
    // The flags are fetched once up front for the lambda, which has no reader of its own. They
    // steer how an instance ID is resolved, just as in the single-reference routine.
    const uint32_t flags = ScriptTransfer<JSONRead>(state).GetFlags();
    MonoClass* elementClass = command.valueClass;
    ReadElements(command, state, elements, [&](MonoArray* array, int32_t i, const JSONObjectReference& value) {
        StoreScriptObjectReference(scripting_array_element_address(array, i, sizeof(void*)),
                                   ScriptingObjectForInstanceID(value.instanceID, elementClass, flags));
    });
}

// Arrays and lists of a serializable class or struct, element by element from the JSON array.
void ReadClassElements(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    JSONRead& reader = ScriptTransfer<JSONRead>(state);
    reader.TransferWith(MemberName(command), "Array", command.metaFlags, [&](JSONRead& r) {
        const JSONValue* node = r.GetCurrentNode();
        ScriptFieldArrayPair& pair = *state.array;
        // A JSON null empties the array. One whose count is already zero is left alone, so a null
        // array stays null here, while an empty JSON array would replace it with an empty one.
        if (node->IsNull())
        {
            if (pair.count != 0)
                pair = ScriptFieldArrayPair{NewScriptArray(command.valueClass, 0), 0};
            return;
        }
        // A node of another type is logged and the managed array keeps its length and content. As
        // with null, the return leaves only the lambda, so the skip after it still happens.
        if (!node->IsArray())
        {
            JSONRead::LogUnexpectedNodeType();
            return;
        }
        const int32_t count = static_cast<int32_t>(node->Size());
        // With equal lengths the array and its present elements are kept and the nested commands
        // work on them. A length change, say from 3 to 2, starts from a new array, and no old
        // values are carried over.
        if (pair.count != count || pair.array == nullptr)
            pair = ScriptFieldArrayPair{NewScriptArray(command.valueClass, count), count};
        const bool valueType = mono_class_is_valuetype(command.valueClass) != 0;
        // Saved because the loop overwrites the reader's type name for each element; it is put
        // back together with the node.
        const char* typeName = r.GetCurrentTypeName();
        for (int32_t i = 0; i < count; ++i)
        {
            const ScriptFieldTarget target = ResolveArrayElementTarget(pair.array, i, command.valueClass, valueType);
            // Nested commands look up their members in the reader's current node, so it has to
            // point at element i before they run.
            r.SetCurrentNode(&(*node)[static_cast<rapidjson::SizeType>(i)]);
            r.SetCurrentTypeName(ClassNameOrGeneric(target.klass));
            RunFollowingCommands(command, state, target);
        }
        // The enclosing transfer gets back the node and type name it set up. Left on the last
        // element, the reader would go on from the wrong place.
        r.SetCurrentNode(node);
        r.SetCurrentTypeName(typeName);
    });
    SkipFollowingCommands(command, state);
}

// ---- Managed wrappers of native values (AnimationCurve, Gradient, RectOffset, GUIStyle) ----

// The native value of a wrapper object, or the type's default when there is none.
template<class Native>
Native WrapperValueOrDefault(MonoObject* object)
{
    // A wrapper may be null or have no native value behind it. Both cases give the
    // value-initialised Native, so callers need no test of their own.
    Native value{};
    if (Native* native = StreamedScriptFields::WrapperNativeValue<Native>(object))
        value = *native;
    return value;
}

// Assigns value to the wrapper in slot, creating and storing the wrapper when the slot is null.
template<class Native>
void StoreWrapperValue(void* slot, MonoClass* klass, const Native& value)
{
    MonoObject* object = *static_cast<MonoObject**>(slot);
    if (object == nullptr)
    {
        // The new wrapper goes into the slot before its value is assigned, so the slot is filled
        // even if the wrapper turns out to have no native value to assign to.
        object = CreateScriptFieldObject(klass);
        StoreScriptObjectReference(slot, object);
    }
    if (Native* native = StreamedScriptFields::WrapperNativeValue<Native>(object))
        *native = value;
}

// A null field is written as a new default object's value; the field stays null.
template<class Native>
void WriteWrapperField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    MonoObject* object = *reinterpret_cast<MonoObject**>(ScriptFieldAddress(state, command.offset));
    // The object made here is only a source for the value and is never stored in the field, so
    // writing does not change the script object.
    if (object == nullptr)
        object = CreateScriptFieldObject(command.fieldClass);
    Native value = WrapperValueOrDefault<Native>(object);
    ScriptTransfer<JSONWrite>(state).Transfer(value, MemberName(command), command.metaFlags);
}

// Copies every native value into a temporary container and writes that. Unlike the single field, a
// null element is written as the native type's default, without creating a managed object for it.
template<class Native>
void WriteWrapperElements(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    const ScriptFieldArrayPair& pair = *state.array;
    const int32_t count = pair.array != nullptr && pair.count > 0 ? pair.count : 0;
    dynamic_array<Native> elements(kMemTempAlloc);
    elements.resize_initialized(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        elements[i] = WrapperValueOrDefault<Native>(static_cast<MonoObject*>(scripting_array_get_pointer(pair.array, i)));
    ScriptTransfer<JSONWrite>(state).Transfer(elements, MemberName(command), command.metaFlags);
}

// Read into a default temporary: members the text lacks take the type's defaults.
template<class Native>
void ReadWrapperField(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    // Unlike a plain value field, this does not start from the present value. A wrapper whose
    // member is present but incomplete loses its old settings for the parts left out; one whose
    // member is absent is not touched at all.
    Native value{};
    JSONRead& reader = ScriptTransfer<JSONRead>(state);
    reader.Transfer(value, MemberName(command), command.metaFlags);
    if (!reader.DidReadLastProperty())
        return;
    void* slot = ScriptFieldAddress(state, command.offset);
    StoreWrapperValue(slot, command.fieldClass, value);
    // The slot is read again for this call because StoreWrapperValue may just have put a new
    // object there.
    if constexpr (std::is_same<Native, GUIStyle>::value)
        InvokeScriptGUIStyleAfterRead(*static_cast<MonoObject**>(slot));
}

template<class Native>
void ReadWrapperElements(const ScriptFieldCommand& command, ScriptFieldCommandState& state)
{
    dynamic_array<Native> elements(kMemTempAlloc);
    MonoClass* elementClass = command.valueClass;
    // Existing wrappers in a reused array are kept and get the new value assigned. Null slots,
    // such as those of a newly made array of references, get a wrapper created for them.
    ReadElements(command, state, elements, [&](MonoArray* array, int32_t i, const Native& value) {
        StoreWrapperValue(scripting_array_element_address(array, i, sizeof(void*)), elementClass, value);
    });
    // Styles get their after-read call once all of them are stored, in index order.
    if constexpr (std::is_same<Native, GUIStyle>::value)
    {
        const ScriptFieldArrayPair& pair = *state.array;
        // Storing the elements transfers nothing, so the answer still concerns this array's
        // member. If it was absent the styles were not changed and get no call.
        if (ScriptTransfer<JSONRead>(state).DidReadLastProperty() && pair.array != nullptr)
            for (int32_t i = 0; i < pair.count; ++i)
                InvokeScriptGUIStyleAfterRead(static_cast<MonoObject*>(scripting_array_get_pointer(pair.array, i)));
    }
}

template<class Transfer>
constexpr bool kIsReader = std::is_same<Transfer, JSONRead>::value;

// Fills both entries of one kind, the single field and the array element. The branch is chosen at
// compile time, so only the routines of the given direction are instantiated here. Managed needs
// naming only where the array's element type is not Native itself.
template<class Transfer, class Native, class Managed = Native>
void SetValueKind(ScriptFieldRoutines& r, int kind)
{
    if constexpr (kIsReader<Transfer>)
    {
        r.field[kind] = ReadValueField<Native>;
        r.element[kind] = ReadValueElements<Native, Managed>;
    }
    else
    {
        r.field[kind] = WriteValueField<Native>;
        r.element[kind] = WriteValueElements<Native, Managed>;
    }
}

// Builds the whole table for one direction. The order of assignments matters for two kinds,
// boolean and quaternion, where a later line replaces an entry that SetValueKind has just set.
template<class Transfer>
ScriptFieldRoutines MakeRoutines(uint16_t kind)
{
    ScriptFieldRoutines r{};
    r.kind = kind;
    const bool reader = kIsReader<Transfer>;
    r.callback = reader ? ScriptFieldReaderCallback : ScriptFieldWriterCallback;
    r.array = reader ? ScriptFieldReaderArray : ScriptFieldWriterArray;
    r.nested = reader ? ReadNestedField : WriteNestedField;
    r.arrayOfClass = reader ? ReadClassElements : WriteClassElements;

    // Boolean arrays keep the one-byte element routines set here, while the single-field entry is
    // replaced on the next line by the routine that converts to and from a real bool.
    SetValueKind<Transfer, JSONByteBoolean, uint8_t>(r, kScriptFieldBoolean);
    r.field[kScriptFieldBoolean] = reader ? ReadBooleanField : WriteBooleanField;
    SetValueKind<Transfer, uint16_t>(r, kScriptFieldChar);
    SetValueKind<Transfer, int8_t>(r, kScriptFieldSByte);
    SetValueKind<Transfer, uint8_t>(r, kScriptFieldByte);
    SetValueKind<Transfer, int16_t>(r, kScriptFieldInt16);
    SetValueKind<Transfer, uint16_t>(r, kScriptFieldUInt16);
    SetValueKind<Transfer, int32_t>(r, kScriptFieldInt32);
    SetValueKind<Transfer, uint32_t>(r, kScriptFieldUInt32);
    SetValueKind<Transfer, int64_t>(r, kScriptFieldInt64);
    SetValueKind<Transfer, uint64_t>(r, kScriptFieldUInt64);
    SetValueKind<Transfer, float>(r, kScriptFieldSingle);
    SetValueKind<Transfer, double>(r, kScriptFieldDouble);
    SetValueKind<Transfer, Vector3f>(r, kScriptFieldVector3);
    SetValueKind<Transfer, Vector2f>(r, kScriptFieldVector2);
    SetValueKind<Transfer, Vector4f>(r, kScriptFieldVector4);
    SetValueKind<Transfer, Rectf>(r, kScriptFieldRect);
    SetValueKind<Transfer, Quaternionf>(r, kScriptFieldQuaternion);
    SetValueKind<Transfer, Matrix4x4f>(r, kScriptFieldMatrix4x4);
    SetValueKind<Transfer, AABB>(r, kScriptFieldBounds);
    SetValueKind<Transfer, ColorRGBAf>(r, kScriptFieldColor);
    SetValueKind<Transfer, ColorRGBA32>(r, kScriptFieldColor32);
    SetValueKind<Transfer, BitField>(r, kScriptFieldLayerMask);
    // Elements of a quaternion array are written as four-float vectors.
    if constexpr (!kIsReader<Transfer>)
        r.element[kScriptFieldQuaternion] = WriteValueElements<Vector4f, Quaternionf>;
    static_assert(sizeof(RectOffset) == sizeof(ScriptRectOffsetValue), "rect offsets differ");
    r.field[kScriptFieldAnimationCurve] = reader ? ReadWrapperField<AnimationCurve> : WriteWrapperField<AnimationCurve>;
    r.element[kScriptFieldAnimationCurve] = reader ? ReadWrapperElements<AnimationCurve> : WriteWrapperElements<AnimationCurve>;
    r.field[kScriptFieldGradient] = reader ? ReadWrapperField<Gradient> : WriteWrapperField<Gradient>;
    r.element[kScriptFieldGradient] = reader ? ReadWrapperElements<Gradient> : WriteWrapperElements<Gradient>;
    r.field[kScriptFieldRectOffset] = reader ? ReadWrapperField<RectOffset> : WriteWrapperField<RectOffset>;
    r.element[kScriptFieldRectOffset] = reader ? ReadWrapperElements<RectOffset> : WriteWrapperElements<RectOffset>;
    // Style fields get commands only while the GUI module names the managed style class.
    r.field[kScriptFieldGUIStyle] = reader ? ReadWrapperField<GUIStyle> : WriteWrapperField<GUIStyle>;
    r.element[kScriptFieldGUIStyle] = reader ? ReadWrapperElements<GUIStyle> : WriteWrapperElements<GUIStyle>;
    r.field[kScriptFieldString] = reader ? ReadStringField : WriteStringField;
    r.element[kScriptFieldString] = reader ? ReadStringElements : WriteStringElements;
    r.field[kScriptFieldObjectReference] = reader ? ReadReferenceField : WriteReferenceField;
    r.element[kScriptFieldObjectReference] = reader ? ReadReferenceElements : WriteReferenceElements;
    return r;
}

// Built once and then constant. Build contexts are given the address of a table, and the getters
// below return references, so both tables have to last as long as the program runs.
const ScriptFieldRoutines gWriteRoutines = MakeRoutines<JSONWrite>(kScriptTransferJSONWrite);
const ScriptFieldRoutines gReadRoutines = MakeRoutines<JSONRead>(kScriptTransferJSONRead);

// Builds the command list of a class for one direction and adds it to the cache. kind and routines
// must belong together, as the two callers pass them. A null class still gets an entry, with an
// empty list.
void BuildForCache(MonoClass* klass, uint16_t kind, const ScriptFieldRoutines& routines, ScriptFieldCommandCache& cache,
                   uint8_t& depthWarningGiven)
{
    ScriptFieldCommandList list;
    // The warning flag goes in with its present state and is merged back by OR afterwards, so once
    // it is set it stays set through later builds that share it.
    list.depthWarningGiven = depthWarningGiven;
    if (klass != nullptr)
    {
        ScriptFieldBuildContext context{klass, &GetCommonScriptingClasses(), 0, kind, &routines};
        BuildScriptFieldCommands(context, list, false, nullptr);
    }
    depthWarningGiven |= list.depthWarningGiven;
    AddScriptFieldCommandCacheEntry(cache, kind, list);
}
} // namespace

const ScriptFieldRoutines& GetJSONWriteScriptFieldRoutines() { return gWriteRoutines; }
const ScriptFieldRoutines& GetJSONReadScriptFieldRoutines() { return gReadRoutines; }

void RunJSONWriteCommands(JSONWrite& writer, MonoObject* object, MonoClass* klass, MonoScriptCache* cache)
{
    RunScriptFieldCommandsWith(gWriteRoutines, &writer, object, klass, cache);
}

void RunJSONReadCommands(JSONRead& reader, MonoObject* object, MonoClass* klass, MonoScriptCache* cache)
{
    RunScriptFieldCommandsWith(gReadRoutines, &reader, object, klass, cache);
}

void BuildJSONWriteCommandsForCache(MonoClass* klass, ScriptFieldCommandCache& cache, uint8_t& depthWarningGiven)
{
    BuildForCache(klass, kScriptTransferJSONWrite, gWriteRoutines, cache, depthWarningGiven);
}

void BuildJSONReadCommandsForCache(MonoClass* klass, ScriptFieldCommandCache& cache, uint8_t& depthWarningGiven)
{
    BuildForCache(klass, kScriptTransferJSONRead, gReadRoutines, cache, depthWarningGiven);
}

// Writes the object by its actual class, with no script cache. A null object leaves output as the
// caller passed it.
void JsonToStringForObject(MonoObject* object, QorvaStr& output, bool pretty)
{
    if (object == nullptr)
        return;
    JSONWrite writer(kTransferMemoryCopy);
    RunJSONWriteCommands(writer, object, mono_object_get_class(object), nullptr);
    writer.OutputToString(output, pretty);
}

// Returns null when no reader can be made from the text, or when the object cannot be created. The
// text is checked first, so text that is refused costs no managed object.
MonoObject* JsonToNewObject(char* text, MonoClass* klass, QorvaStr& error)
{
    JSONRead* reader = CreateJSONRead(text, true, error);
    if (reader == nullptr)
        return nullptr;
    MonoObject* object = CreateManagedObjectLogged(klass);
    if (object != nullptr)
        RunJSONReadCommands(*reader, object, klass, nullptr);
    // Reached whether or not the object was created, since the reader belongs to this function
    // from the moment CreateJSONRead returns it.
    DestroyJSONRead(reader);
    return object;
}

// Reads the text over an object that already exists, using its actual class; object must not be
// null. True means that a reader could be made from the text, not that any member matched: plain
// fields the text does not mention keep their values.
bool JsonToExistingObject(char* text, MonoObject* object, QorvaStr& error)
{
    JSONRead* reader = CreateJSONRead(text, true, error);
    if (reader == nullptr)
        return false;
    RunJSONReadCommands(*reader, object, mono_object_get_class(object), nullptr);
    DestroyJSONRead(reader);
    return true;
}
