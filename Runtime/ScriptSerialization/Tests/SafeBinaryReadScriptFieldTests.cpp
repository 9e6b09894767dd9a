/*
 * Stores managed test objects as a type tree plus bytes, then reads them back through
 * SafeBinaryRead into the same class or a differently laid out one. Store makes both halves from
 * one object, ReadSafe matches the destination's fields against the stored tree, and the managed
 * SafeReadFixtures methods fill and compare the larger layouts. The tests cover renamed and
 * retyped fields, swapped byte order, element counts too large for the data, and when an existing
 * array object is kept or replaced. Converters and name conversions must be registered before a
 * layout A object is read into layout B.
 */
#include "ScriptSerialization/SafeBinaryReadScriptFields.h"
#include "ScriptSerialization/StreamedScriptFieldRoutines.h"
#include "ScriptSerialization/TypeTreeScriptFieldRoutines.h"
#include "ScriptSerialization/Tests/ScriptSerializationTestSupport.h"

#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/SerializationLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Calls a SafeReadFixtures method without a target object, so the method has to be static. The
// lookup goes by name with -1 as the parameter count, so fixture names should not be overloaded.
// ScriptingArguments takes at most ten entries.
MonoObject* CallFixture(const char* method, std::initializer_list<MonoObject*> arguments)
{
    ScriptingInvocation invocation(scripting_class_get_method_from_name(TestClass("SafeReadFixtures"), method, -1));
    for (MonoObject* argument : arguments)
        invocation.arguments.AddObject(argument);
    return invocation.Invoke();
}

// Null becomes "<null>" and not an empty string. A fixture that throws makes Invoke return null,
// so it can't be mistaken for the empty verdict that the tests expect on success.
std::string AsString(MonoObject* object)
{
    return object ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(object)).c_str() : "<null>";
}

template<bool kSwap>
const ScriptFieldRoutines& SafeReadWriterRoutines()
{
    // Each kSwap value has its own static table, built on first use, so the returned reference
    // stays valid for later calls.
    static ScriptFieldRoutines routines =
        StreamedScriptFields::MakeRoutines<StreamedBinaryWrite<kSwap> >(kSwap ? 0 : kScriptTransferStreamedWrite);
    return routines;
}

// The stored form of an object: its type tree (root "Base" of the class's name) and its bytes.
struct StoredObject
{
    TypeTree tree{kMemTempAlloc};
    std::vector<uint8_t> bytes;
};

// Runs the object's field commands twice, first into the type tree and then into the bytes. Both
// halves must come from the same class, because the reader uses the tree to find its way through
// the bytes.
template<bool kSwap>
StoredObject Store(MonoObject* object, const char* className)
{
    StoredObject stored;
    ProxyTransfer proxy(stored.tree, 0, nullptr, 0);
    // The fields are written between BeginTransfer and EndTransfer, which makes them children of
    // the "Base" root.
    proxy.BeginTransfer("Base", className, nullptr, kNoTransferFlags);
    RunScriptFieldCommands(proxy, object, mono_object_get_class(object), nullptr);
    proxy.EndTransfer();

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter provider(bytes);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    RunScriptFieldCommandsWith(SafeReadWriterRoutines<kSwap>(), &writer, object, mono_object_get_class(object), nullptr);
    // The writer is finished before the bytes are copied out. This is an EXPECT because the fatal
    // ASSERT forms can't be used in a function that returns a value.
    EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    stored.bytes.assign(bytes.begin(), bytes.end());
    return stored;
}

// Reads the stored object into `object` the way a behaviour's transfer does: root "Base" with the
// script class's name, then the class's list of kind 5. False when the pass failed.
bool ReadSafe(const StoredObject& stored, MonoObject* object, bool swap = false)
{
    // The stored object is const and may be read more than once, so the provider works on a local
    // copy that outlives the reader's use of it.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(stored.bytes.begin(), stored.bytes.end());
    MemoryStreamReader provider(bytes);
    SafeBinaryRead reader;
    // The swap flag describes the data, so it must agree with the kSwap that Store was called
    // with.
    reader.Init(stored.tree.Root(), 0, bytes.size(), swap ? uint32_t(kTransferSwapBytes) : 0u, kMemTempAlloc)
        .BeginRead(&provider, 0, bytes.size());
    MonoClass* klass = mono_object_get_class(object);
    // The root is requested under the destination's class name. When A is read into B, that
    // differs from the class name held in the stored root.
    reader.BeginTransfer("Base", mono_class_get_name(klass), nullptr, true);
    RunScriptFieldCommandsWith(GetSafeBinaryReadScriptFieldRoutines(), &reader, object, klass, nullptr);
    reader.EndTransfer();
    // The failure state is taken while the read is still open, before EndRead finishes it.
    const bool failed = reader.GetCachedReader().HasFailed();
    reader.GetCachedReader().EndRead();
    return !failed;
}

template<class T>
T SafeReadFieldValue(MonoObject* object, const char* name)
{
    // The runtime copies the field's raw contents into value, so T must have the field's exact
    // width: int32_t for an int, a pointer type for a reference. The name must exist in the
    // object's class.
    T value{};
    mono_field_get_value(object, mono_class_get_field_from_name(mono_object_get_class(object), name), &value);
    return value;
}

// The runtime takes a value type's address but a reference itself.
template<class T>
void SafeReadSetField(MonoObject* object, const char* name, T value)
{
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(object), name);
    if constexpr (std::is_pointer<T>::value)
        mono_field_set_value(object, field, value);
    else
        mono_field_set_value(object, field, &value);
}

class SafeBinaryReadScriptFieldTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Runs once for the suite, ahead of its first test. The two name conversions let data
        // stored as "oldName" fill newName of SafeLayoutB, and "weight" fill mass of SafeNestedB.
        RegisterBuiltinSafeBinaryReadConverters();
        RegisterAllowNameConversion("SafeLayoutB", "oldName", "newName");
        RegisterAllowNameConversion("SafeNestedB", "weight", "mass");
    }
    void SetUp() override
    {
        m_GameObject = NewObject<GameObject>();
        m_Transform = NewObject<Transform>();
        m_GameObject->AddComponentInternal(m_Transform);
    }
    void TearDown() override
    {
        // The transform is detached before either object is destroyed. It sits at index 0 because
        // SetUp adds no other component.
        m_Transform->WillDestroyComponent();
        m_GameObject->RemoveComponentAtIndex(0);
        DestroySingleObject(m_Transform);
        DestroySingleObject(m_GameObject);
    }

    // Layout A filled, stored, and read into a fresh layout B; returns Check()'s verdict.
    template<bool kSwap>
    std::string ReadAIntoB(bool& succeeded)
    {
        MonoObject* a = NewTestObject("SafeLayoutA");
        CallFixture("FillA", {a, Scripting::ScriptingWrapperFor(m_GameObject), Scripting::ScriptingWrapperFor(m_Transform)});
        const StoredObject stored = Store<kSwap>(a, "SafeLayoutA");
        MonoObject* b = NewTestObject("SafeLayoutB");
        CallFixture("PrepareB", {b});
        // Taken before the read, so that Check can compare B's earlier leaves with what the read
        // leaves behind.
        MonoObject* leavesBefore = CallFixture("Leaves", {b});
        succeeded = ReadSafe(stored, b, kSwap);
        return AsString(CallFixture("Check", {a, b, leavesBefore}));
    }

    GameObject* m_GameObject = nullptr;
    Transform* m_Transform = nullptr;
};

TEST_F(SafeBinaryReadScriptFieldTest, DataOfOneLayoutIsReadIntoARenamedAndRetypedClass)
{
    bool succeeded = false;
    EXPECT_EQ("", ReadAIntoB<false>(succeeded));
    EXPECT_TRUE(succeeded);
}

TEST_F(SafeBinaryReadScriptFieldTest, BigEndianDataIsReadTheSameWay)
{
    // The template argument makes Store write swapped bytes and is also passed to ReadSafe as the
    // swap flag, so the two sides stay in step.
    bool succeeded = false;
    EXPECT_EQ("", ReadAIntoB<true>(succeeded));
    EXPECT_TRUE(succeeded);
}

TEST_F(SafeBinaryReadScriptFieldTest, ReadingTheSameLayoutRestoresEveryField)
{
    MonoObject* a = NewTestObject("SafeLayoutA");
    CallFixture("FillA", {a, Scripting::ScriptingWrapperFor(m_GameObject), Scripting::ScriptingWrapperFor(m_Transform)});
    const StoredObject stored = Store<false>(a, "SafeLayoutA");
    MonoObject* copy = NewTestObject("SafeLayoutA");
    ASSERT_TRUE(ReadSafe(stored, copy));
    // The copy written again gives the same bytes.
    EXPECT_EQ(stored.bytes, Store<false>(copy, "SafeLayoutA").bytes);
    // Compares wrapper identity: the stored reference must lead back to the same managed object
    // for the still living GameObject, not to an equal new one.
    EXPECT_EQ(Scripting::ScriptingWrapperFor(m_GameObject), SafeReadFieldValue<MonoObject*>(copy, "target"));
}

// A stored element count that the data cannot hold is refused before anything is allocated: the
// pass fails with the corrupted-file message and the array keeps its value.
TEST_F(SafeBinaryReadScriptFieldTest, StoredCountsBeyondTheDataAreRefused)
{
    MonoObject* probe = NewTestObject("SafeCountProbe");
    SafeReadSetField<int32_t>(probe, "before", 7);
    MonoArray* values = NewScriptArray(mono_get_int32_class(), 2);
    SafeReadSetField<MonoArray*>(probe, "values", values);
    const StoredObject stored = Store<false>(probe, "SafeCountProbe");
    ASSERT_GE(stored.bytes.size(), 16u);

    struct Case { size_t offset; int32_t count; const char* field; };
    // The label's length follows before (4 bytes), the count of values (4) and its two ints (8),
    // so it is at offset 16. An empty label has no characters, which puts the count of leaves at
    // offset 20.
    const size_t labelOffset = 4 + 4 + 2 * 4;
    // Offset 4 holds the count of values. The cases try a huge count, a negative one, and 5, which
    // is just a little too large: five ints need 20 bytes although only two were stored.
    const Case cases[] = {
        {4, 0x7FFFFFFF, "values"}, {4, -1, "values"}, {4, 5, "values"},
        {labelOffset, 0x40000000, "label"},          // string length
        {labelOffset + 4, 0x10000000, "leaves"},     // class elements
    };
    for (const Case& c : cases)
    {
        StoredObject corrupt = stored;
        std::memcpy(corrupt.bytes.data() + c.offset, &c.count, 4);
        MonoObject* target = NewTestObject("SafeCountProbe");
        MonoArray* kept = NewScriptArray(mono_get_int32_class(), 1);
        SafeReadSetField<MonoArray*>(target, "values", kept);
        ScriptLogCapture log;
        EXPECT_FALSE(ReadSafe(corrupt, target)) << c.field << " " << c.count;
        EXPECT_LE(1, log.Count("is corrupted")) << c.field << log.All();
        // This field comes ahead of the damaged counts, so its value has already been read when
        // the pass fails.
        EXPECT_EQ(7, SafeReadFieldValue<int32_t>(target, "before"));
        // Only a damaged count of values leaves the old array in place. In the label and leaves
        // cases the two stored values were read first, and their length differs from the
        // one-element array.
        if (std::strcmp(c.field, "values") == 0)
        {
            EXPECT_EQ(kept, SafeReadFieldValue<MonoArray*>(target, "values"));
        }
        EXPECT_EQ(nullptr, SafeReadFieldValue<MonoArray*>(target, "leaves")) << c.field;
    }
}

TEST_F(SafeBinaryReadScriptFieldTest, AFieldStoredAsASingleValueEmptiesTheArray)
{
    // "values" stored as a plain int under the array's name: no "Array" inside the node.
    MonoObject* source = NewTestObject("SafeLayoutA");
    // This value shows that the rest of the object is still read correctly around the mismatched
    // field.
    SafeReadSetField<int32_t>(source, "oldName", 5);
    StoredObject stored = Store<false>(source, "SafeLayoutA");
    // Rename the stored "removed" (an int) to "numbers" in the tree: B's List<float> then finds an
    // int node of its name.
    for (size_t i = 0; i < stored.tree.GetNodeCount(); ++i)
        if (std::strcmp(stored.tree.GetString(stored.tree.GetNode(i).m_NameStrOffset), "numbers") == 0)
            stored.tree.SetFieldName(i, "numbersBefore");
    // Must come after the first loop. In the other order both nodes would be called "numbers" and
    // then both be renamed "numbersBefore". Only names change, so the stored bytes still fit the
    // tree.
    for (size_t i = 0; i < stored.tree.GetNodeCount(); ++i)
        if (std::strcmp(stored.tree.GetString(stored.tree.GetNode(i).m_NameStrOffset), "removed") == 0)
            stored.tree.SetFieldName(i, "numbers");
    MonoObject* b = NewTestObject("SafeLayoutB");
    ASSERT_TRUE(ReadSafe(stored, b));
    MonoObject* list = SafeReadFieldValue<MonoObject*>(b, "numbers");
    // The mismatch is not a failure: the pass succeeds and the list object exists with a size of
    // 0.
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(0, SafeReadFieldValue<int32_t>(list, "_size"));
    EXPECT_EQ(5, SafeReadFieldValue<int32_t>(b, "newName"));
}
} // namespace

namespace
{
MonoArray* IntArray(std::initializer_list<int32_t> values)
{
    MonoArray* array = NewScriptArray(mono_get_int32_class(), static_cast<int32_t>(values.size()));
    int i = 0;
    for (int32_t v : values)
        *static_cast<int32_t*>(scripting_array_element_address(array, i++, 4)) = v;
    return array;
}

MonoArray* Leaves(int count)
{
    // Builds leaves whose counts are 100, 101 and so on, which lets a reader of the array tell the
    // elements apart.
    MonoArray* array = NewScriptArray(TestClass("SafeLeafA"), count);
    for (int i = 0; i < count; ++i)
    {
        MonoObject* leaf = NewTestObject("SafeLeafA");
        SafeReadSetField<int32_t>(leaf, "count", 100 + i);
        StoreScriptObjectReference(scripting_array_element_address(array, i, sizeof(void*)), leaf);
    }
    return array;
}

TEST(SafeBinaryReadScriptArrays, NullAndEmptyArraysAreReplacedByWhatTheDataHolds)
{
    struct Case { std::vector<int32_t> stored; bool targetHasArray; };
    // Three stored ints into a null field give a new array of 3, and none give an empty array, not
    // null. Two into an array of five replace it, while five into five fill the existing one.
    const Case cases[] = {{{4, 5, 6}, false}, {{}, false}, {{1, 2}, true}, {{7, 8, 9, 10, 11}, true}};
    for (const Case& c : cases)
    {
        MonoObject* source = NewTestObject("SafeCountProbe");
        MonoArray* stored = NewScriptArray(mono_get_int32_class(), static_cast<int32_t>(c.stored.size()));
        for (size_t i = 0; i < c.stored.size(); ++i)
            *static_cast<int32_t*>(scripting_array_element_address(stored, i, 4)) = c.stored[i];
        SafeReadSetField<MonoArray*>(source, "values", stored);
        const StoredObject data = Store<false>(source, "SafeCountProbe");

        MonoObject* target = NewTestObject("SafeCountProbe");
        MonoArray* before = c.targetHasArray ? IntArray({0, 0, 0, 0, 0}) : nullptr;
        if (before)
            SafeReadSetField<MonoArray*>(target, "values", before);
        ASSERT_TRUE(ReadSafe(data, target));
        MonoArray* after = SafeReadFieldValue<MonoArray*>(target, "values");
        ASSERT_NE(nullptr, after);
        ASSERT_EQ(int64_t(c.stored.size()), scripting_array_length(after));
        for (size_t i = 0; i < c.stored.size(); ++i)
            EXPECT_EQ(c.stored[i], *static_cast<int32_t*>(scripting_array_element_address(after, i, 4)));
        // The same length keeps the array object; another length gives a new one.
        EXPECT_EQ(c.stored.size() == 5, after == before);
    }
}

TEST(SafeBinaryReadScriptArrays, ClassElementsAreNewWhenTheStoredCountDiffers)
{
    MonoObject* source = NewTestObject("SafeCountProbe");
    SafeReadSetField<MonoArray*>(source, "leaves", Leaves(2));
    const StoredObject data = Store<false>(source, "SafeCountProbe");

    MonoObject* target = NewTestObject("SafeCountProbe");
    MonoArray* three = Leaves(3);
    SafeReadSetField<MonoArray*>(target, "leaves", three);
    ASSERT_TRUE(ReadSafe(data, target));
    MonoArray* after = SafeReadFieldValue<MonoArray*>(target, "leaves");
    ASSERT_EQ(2, scripting_array_length(after));
    EXPECT_NE(three, after);
    for (int i = 0; i < 2; ++i)
    {
        MonoObject* leaf = static_cast<MonoObject*>(scripting_array_get_pointer(after, i));
        ASSERT_NE(nullptr, leaf);
        // The old leaves also hold 100 and 101, so the count check below could not tell a reused
        // element from a new one. Comparing the pointers does.
        EXPECT_NE(scripting_array_get_pointer(three, i), leaf);
        EXPECT_EQ(100 + i, SafeReadFieldValue<int32_t>(leaf, "count"));
    }
}
} // namespace
