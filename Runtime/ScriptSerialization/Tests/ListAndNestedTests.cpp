/*
 * Runs script field commands over managed test objects with three kinds of transfer: a binary
 * writer, a binary reader and a type tree builder. The list and nesting tests turn an object into
 * bytes and read them back, then look at the managed fields through Mono to see which objects were
 * kept, replaced or created. The type tree test looks up nodes by path instead.
 */
#include "ScriptSerialization/Tests/ScriptSerializationTestSupport.h"

#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingInvocation.h"
#include "ScriptSerialization/ScriptFieldBuilder.h"
#include "ScriptSerialization/StreamedScriptFieldRoutines.h"
#include "ScriptSerialization/TypeTreeScriptFieldRoutines.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// For a field of reference type Mono stores the object pointer itself into the variable, so this
// suits class, array and list fields but not ints or structs.
MonoObject* NestedField(MonoObject* object, const char* name)
{
    MonoObject* value = nullptr;
    mono_field_get_value(object, mono_class_get_field_from_name(mono_object_get_class(object), name), &value);
    return value;
}

int Call(MonoObject* object, const char* method)
{
    ScriptingInvocation invocation(object, method);
    return invocation.InvokeInt();
}

// The writer puts its output into bytes through a cache, so FinishWriting has to run before the
// result is copied out. The commands are looked up from the object's own class.
std::vector<uint8_t> WriteNestedNative(MonoObject* object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter provider(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    RunScriptFieldCommands(writer, object, mono_object_get_class(object), nullptr);
    writer.GetCachedWriter().FinishWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The mirror of WriteNestedNative: the object must be of the class that wrote the data, because
// the stream carries no field names to match against. The bytes and the provider have to outlive
// EndRead.
void ReadNative(const std::vector<uint8_t>& data, MonoObject* object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data.begin(), data.end());
    MemoryStreamReader provider(bytes);
    StreamedBinaryRead<false> reader;
    reader.Init(0).BeginRead(&provider, 0, bytes.size());
    RunScriptFieldCommands(reader, object, mono_object_get_class(object), nullptr);
    reader.GetCachedReader().EndRead();
}
} // namespace

TEST(ScriptFieldLists, AListIsWrittenWithItsSizeAndKeepsItsBackingArrayWhenTheCountMatches)
{
    MonoObject* written = NewTestObject("ListProbe");
    // The list ends up with 2 elements in 16 slots. The difference matters, as it tells a writer
    // that uses the count from one that uses the capacity.
    Call(written, "MakeRoomyList");
    ASSERT_EQ(Call(written, "Capacity"), 16);
    const std::vector<uint8_t> bytes = WriteNestedNative(written);
    // The list: count 2, then 7 and 8 (not the 16 slots of its capacity).
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12),
              std::vector<uint8_t>({2, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0}));

    // Reading the same count into the list keeps its backing array (and capacity).
    MonoObject* items = NestedField(NestedField(written, "numbers"), "_items");
    ReadNative(bytes, written);
    EXPECT_EQ(NestedField(NestedField(written, "numbers"), "_items"), items);
    EXPECT_EQ(Call(written, "Capacity"), 16);

    // A different count gives a backing array of exactly that many elements.
    std::vector<uint8_t> three = bytes;
    // Little-endian int32 values: the count 3, then the elements 1, 2 and 3. These 16 bytes
    // replace the first 12 (count 2 and two elements), and the remaining bytes stay as they were,
    // so the fields after the list still read correctly.
    const uint8_t header[] = {3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
    three.erase(three.begin(), three.begin() + 12);
    three.insert(three.begin(), header, header + sizeof(header));
    ReadNative(three, written);
    // The old array had room for three elements, so a capacity of 3 proves it was replaced and not
    // reused.
    EXPECT_EQ(Call(written, "Capacity"), 3);
}

TEST(ScriptFieldNesting, AnEmptySerializableClassStillGetsItsCommandSoReadersCreateIt)
{
    ScriptFieldCommandList list;
    BuildScriptFieldCommandsForClass(TestClass("ListProbe"), kScriptTransferStreamedRead, list);
    ASSERT_GE(list.commands.size(), 2u);
    EXPECT_STREQ(list.commands[1].name, "empty");
    // The command is there although no commands are nested under it; a reader needs it as the cue
    // to create the object.
    EXPECT_EQ(list.commands[1].nestedCount, 0);
    // The same class built for the remap transfer yields no commands, so the empty member gets no
    // entry of its own there.
    ScriptFieldCommandList remap;
    BuildScriptFieldCommandsForClass(TestClass("ListProbe"), kScriptTransferRemapPPtr, remap);
    EXPECT_EQ(remap.commands.size(), 0u);

    MonoObject* read = NewTestObject("ListProbe");
    ReadNative(WriteNestedNative(NewTestObject("ListProbe")), read);
    EXPECT_NE(NestedField(read, "empty"), nullptr);
}

TEST(ScriptFieldTypeTree, WrapperKindsAreDescribedByTheirNativeTypes)
{
    TypeTree tree(kMemTempAlloc);
    ProxyTransfer proxy(tree, 0, nullptr, 0);
    // Opens the root node under which the nodes of the fields are placed. It is closed by
    // EndTransfer before the tree is searched.
    proxy.BeginTransfer("Base", "MonoBehaviour", nullptr, kNoTransferFlags);
    RunScriptFieldCommands(proxy, NewTestObject("ListProbe"), TestClass("ListProbe"), nullptr);
    proxy.EndTransfer();
    EXPECT_STREQ(tree.Root().FindChildByPath("ramp").Type(), "GradientNEW");
    // Checks that the node has its native members below it and not just the type name.
    EXPECT_FALSE(tree.Root().FindChildByPath("ramp.m_NumColorKeys").IsNull());
    EXPECT_STREQ(tree.Root().FindChildByPath("offsets").Type(), "vector");
    EXPECT_STREQ(tree.Root().FindChildByPath("offsets.Array.data").Type(), "RectOffset");
    EXPECT_STREQ(tree.Root().FindChildByPath("offsets.Array.data.m_Bottom").Type(), "int");
}
