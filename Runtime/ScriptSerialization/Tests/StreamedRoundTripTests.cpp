/*
 * Checks which script fields are turned into commands and in what order, then the bytes the
 * streamed writer makes of them and what the streamed reader stores back. The managed test objects
 * are filled and described in C# through CallInspector, so most comparisons are made on a text
 * holding the field values. WriteScriptFields and ReadScriptFields carry the data through memory
 * in either byte order. Tests of damaged input feed the reader hand-made bytes and also count the
 * logged messages.
 */
#include "ScriptSerialization/Tests/ScriptSerializationTestSupport.h"

#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingStrings.h"
#include "ScriptSerialization/ScriptFieldBuilder.h"
#include "ScriptSerialization/StreamedScriptFieldRoutines.h"
#include "ScriptSerialization/WrapperScriptFieldRoutines.h"
#include "Serialization/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
MonoObject* CallInspector(const char* method, MonoObject* object, const char* text = nullptr, int number = 0, bool withNumber = false)
{
    ScriptingInvocation invocation(scripting_class_get_method_from_name(TestClass("ZooInspector"), method, -1));
    // Arguments are passed by position, so the C# method must declare the ones it takes in this
    // order: object, text, number.
    if (object)
        invocation.arguments.AddObject(object);
    if (text)
        invocation.arguments.AddString(text);
    if (withNumber)
        invocation.arguments.AddInt(number);
    return invocation.Invoke();
}

std::string Describe(MonoObject* object)
{
    return scripting_cpp_string_for(reinterpret_cast<MonoString*>(CallInspector("Describe", object))).c_str();
}

void Fill(MonoObject* zoo, int seed) { CallInspector("Fill", zoo, nullptr, seed, true); }

std::string ReflectedFieldOrder(const char* className)
{
    return scripting_cpp_string_for(reinterpret_cast<MonoString*>(CallInspector("FieldOrder", nullptr, className))).c_str();
}

// Joins the field names of the built command list with spaces, so that order and content are
// compared in one string, such as "hiddenA hiddenB".
std::string CommandNames(MonoClass* klass, uint16_t kind)
{
    ScriptFieldCommandList list;
    BuildScriptFieldCommandsForClass(klass, kind, list);
    std::string names;
    for (size_t i = 0; i < list.commands.size(); ++i)
        if (list.commands[i].field != nullptr)
            names += std::string(names.empty() ? "" : " ") + list.commands[i].name;
    return names;
}

// Mono copies the raw field into value, so T must have the field's exact size: a pointer for a
// reference field, int32_t for an int.
template<class T>
T StreamedFieldValue(MonoObject* object, const char* name)
{
    T value{};
    mono_field_get_value(object, mono_class_get_field_from_name(mono_object_get_class(object), name), &value);
    return value;
}

// Turns the first null into two quotes, so text=null; becomes text="";. The text must contain
// null, because replacing at npos throws.
std::string ReplaceNull(std::string text)
{
    const size_t at = text.find("null");
    return text.replace(at, 4, "\"\"");
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> bytes;
    for (int v : values)
        bytes.push_back(static_cast<uint8_t>(v));
    return bytes;
}
} // namespace

TEST(ScriptFieldOrder, CommandsFollowTheReflectedSerializationRules)
{
    for (const char* name : {"FieldZoo", "AccessZoo", "PrivateVariablesZoo", "CallbackCounter", "LayoutProbe"})
    {
        // The expected order comes from the C# side rather than from the command builder. An empty
        // answer is refused first, since two empty strings would compare as equal.
        const std::string expected = ReflectedFieldOrder(name);
        EXPECT_FALSE(expected.empty()) << name;
        EXPECT_EQ(CommandNames(TestClass(name), kScriptTransferStreamedWrite), expected) << name;
    }
}

TEST(ScriptFieldOrder, AccessRulesKeepOnlySerializedFields)
{
    // The lists are spelled out here, independent of ReflectedFieldOrder. In the last check rfind
    // from position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(CommandNames(TestClass("AccessZoo"), kScriptTransferStreamedWrite),
              "publicField privateSerialized protectedSerialized internalSerialized selfReference selfTyped value last");
    EXPECT_EQ(CommandNames(TestClass("PrivateVariablesZoo"), kScriptTransferStreamedWrite), "hiddenA hiddenB");
    // Base class fields come first.
    EXPECT_EQ(CommandNames(TestClass("FieldZoo"), kScriptTransferStreamedWrite).rfind("baseValue baseName boolValue", 0), 0u);
}

TEST(ScriptFieldOrder, OnlyByteAndIntEnumsAreSerializedAndTheOthersAreErrors)
{
    // The capture must exist before the commands are built, because building them is what logs the
    // errors. Six messages are expected in all, and the one for longEnum is checked with its enum,
    // field and class names.
    ScriptLogCapture log;
    EXPECT_EQ(CommandNames(TestClass("EnumWidths"), kScriptTransferStreamedWrite), "byteEnum intEnum");
    EXPECT_EQ(log.Count("Unsupported enum type"), 6) << log.All();
    EXPECT_EQ(log.Count("Unsupported enum type 'LongEnum' used for field 'longEnum' in class 'EnumWidths'"), 1) << log.All();
}

// The parameter picks the byte order: false is native, true is swapped.
class StreamedRoundTrip : public ::testing::TestWithParam<bool>
{
};

TEST_P(StreamedRoundTrip, EveryFieldKindComesBackAsWritten)
{
    const bool swap = GetParam();
    MonoObject* written = NewTestObject("FieldZoo");
    MonoObject* read = NewTestObject("FieldZoo");
    // Different seeds give the two objects different contents, so a field the reader skips keeps
    // its value from seed 8 and can show up in the description.
    Fill(written, 3);
    Fill(read, 8);
    // A null string is written as an empty one and read back as an empty managed string.
    std::string expected = Describe(written);
    // Seed 3 leaves a null in the text field and another among a series of strings; both are
    // changed in the expected text.
    for (const char* nullString : {"text=null;", "\"one\",null,"})
    {
        const size_t at = expected.find(nullString);
        ASSERT_NE(at, std::string::npos) << nullString;
        std::string replacement = ReplaceNull(nullString);
        expected.replace(at, std::strlen(nullString), replacement);
    }
    // Without this check the final comparison could pass even if nothing had been read.
    ASSERT_NE(Describe(read), expected);

    ScriptLogCapture log;
    if (swap)
        EXPECT_TRUE(ReadScriptFields<true>(WriteScriptFields<true>(written), read));
    else
        EXPECT_TRUE(ReadScriptFields<false>(WriteScriptFields<false>(written), read));
    EXPECT_EQ(Describe(read), expected);
    EXPECT_TRUE(log.Entries().empty()) << log.All();
}

TEST_P(StreamedRoundTrip, NullArraysAndListsAreWrittenEmptyAndReadAsEmpty)
{
    const bool swap = GetParam();
    MonoObject* written = NewTestObject("IntArrayProbe");
    MonoObject* read = NewTestObject("IntArrayProbe");
    const std::vector<uint8_t> bytes = swap ? WriteScriptFields<true>(written) : WriteScriptFields<false>(written);
    // Two null fields give two 4-byte counts of zero, 8 bytes in all.
    EXPECT_EQ(bytes, std::vector<uint8_t>(8, 0));
    EXPECT_EQ(StreamedFieldValue<MonoObject*>(written, "values"), nullptr);
    EXPECT_EQ(StreamedFieldValue<MonoObject*>(written, "list"), nullptr);
    EXPECT_TRUE(swap ? ReadScriptFields<true>(bytes, read) : ReadScriptFields<false>(bytes, read));
    EXPECT_EQ(Describe(read), "{values=[];list=[];}");
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, StreamedRoundTrip, ::testing::Values(false, true));

TEST(StreamedScriptFields, TheBigEndianStreamIsTheNativeOneWithEachValueSwapped)
{
    MonoObject* probe = NewTestObject("LayoutProbe");
    int32_t one = 1;
    mono_field_set_value(probe, mono_class_get_field_from_name(TestClass("LayoutProbe"), "number"), &one);
    const std::vector<uint8_t> native = WriteScriptFields<false>(probe);
    const std::vector<uint8_t> swapped = WriteScriptFields<true>(probe);
    // The sizes must agree before the same offsets are compared in both. flag takes byte 0 and
    // three bytes of padding, so number occupies bytes 4 to 7.
    ASSERT_EQ(native.size(), swapped.size());
    // number: 01 00 00 00 natively, 00 00 00 01 big-endian.
    EXPECT_EQ(std::vector<uint8_t>(native.begin() + 4, native.begin() + 8), Bytes({1, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(swapped.begin() + 4, swapped.begin() + 8), Bytes({0, 0, 0, 1}));
}

TEST(StreamedScriptFields, ValuesArePaddedOnlyAfterOneAndTwoByteValuesAndStrings)
{
    MonoObject* probe = NewTestObject("LayoutProbe");
    MonoClass* klass = TestClass("LayoutProbe");
    const uint8_t flag = 1;
    const int32_t number = 0x01020304;
    const int16_t first = 0x0506, second = 0x0708;
    const int64_t wide = 0x1112131415161718;
    const uint8_t tint[4] = {0xA1, 0xA2, 0xA3, 0xA4};
    const double precise = 1.0;
    // mono_field_set_value wants the address of the data for a value type, but the object itself
    // for a reference such as the string.
    mono_field_set_value(probe, mono_class_get_field_from_name(klass, "flag"), const_cast<uint8_t*>(&flag));
    mono_field_set_value(probe, mono_class_get_field_from_name(klass, "number"), const_cast<int32_t*>(&number));
    mono_field_set_value(probe, mono_class_get_field_from_name(klass, "first"), const_cast<int16_t*>(&first));
    mono_field_set_value(probe, mono_class_get_field_from_name(klass, "second"), const_cast<int16_t*>(&second));
    mono_field_set_value(probe, mono_class_get_field_from_name(klass, "wide"), const_cast<int64_t*>(&wide));
    mono_field_set_value(probe, mono_class_get_field_from_name(klass, "text"), scripting_string_new("ab\0cd"));
    mono_field_set_value(probe, mono_class_get_field_from_name(klass, "tint"), const_cast<uint8_t*>(tint));
    mono_field_set_value(probe, mono_class_get_field_from_name(klass, "precise"), const_cast<double*>(&precise));

    // By offset, the bool takes 0 to 3, the int 4 to 7, the shorts 8 to 15, the long 16 to 23, the
    // string 24 to 31 and the Color32 32 to 35. The double therefore starts at 36, which is not a
    // multiple of 8, and the stream ends at 44.
    const std::vector<uint8_t> expected = Bytes({1, 0, 0, 0,                    // bool, padding
                                                 4, 3, 2, 1,                    // int
                                                 6, 5, 0, 0, 8, 7, 0, 0,        // two shorts, each padded
                                                 0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11, // long, not padded to 8
                                                 2, 0, 0, 0, 'a', 'b', 0, 0,    // string cut at its NUL, padded
                                                 0xA1, 0xA2, 0xA3, 0xA4,        // Color32
                                                 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}); // double
    EXPECT_EQ(WriteScriptFields<false>(probe), expected);

    // The big-endian reader swaps every multi-byte value but not the Color32 or the text.
    const std::vector<uint8_t> bigEndian = Bytes({1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 0, 0,
                                                  0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                                  0, 0, 0, 2, 'a', 'b', 0, 0, 0xA1, 0xA2, 0xA3, 0xA4,
                                                  0x3F, 0xF0, 0, 0, 0, 0, 0, 0});
    MonoObject* read = NewTestObject("LayoutProbe");
    ASSERT_TRUE(ReadScriptFields<true>(bigEndian, read));
    EXPECT_EQ(Describe(read), Describe(probe));
}

TEST(StreamedScriptFields, AStoredStringLengthBeyondTheDataIsRefusedBeforeAllocating)
{
    MonoObject* read = NewTestObject("StringProbe");
    // The old text makes visible that a refused string is replaced by an empty one instead of
    // being kept.
    mono_field_set_value(read, mono_class_get_field_from_name(TestClass("StringProbe"), "text"), scripting_string_new("old"));
    ScriptLogCapture log;
    // A length of 2 GB with four bytes after it.
    EXPECT_FALSE(ReadScriptFields<false>(Bytes({0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c', 'd'}), read));
    EXPECT_EQ(log.Count("is corrupted"), 1) << log.All();
    EXPECT_EQ(Describe(read), "{text=\"\";after=0;}");
}

TEST(StreamedScriptFields, StoredElementCountsBeyondTheDataAreRefused)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The first count is -1. The second promises 4 ints, 16 bytes, with 12 left. The third is
    // 0x40000000 elements; times 4 bytes that is 0x100000000, which wraps to 0 in 32 bits, so a
    // size computed that way would seem to fit.
    const Case cases[] = {
        {"negative count", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0})},
        {"count larger than the data", Bytes({4, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0})},
        {"huge count", Bytes({0, 0, 0, 0x40, 0, 0, 0, 0})},
    };
    for (const Case& c : cases)
    {
        MonoObject* read = NewTestObject("IntArrayProbe");
        ScriptLogCapture log;
        EXPECT_FALSE(ReadScriptFields<false>(c.bytes, read)) << c.name;
        EXPECT_EQ(log.Count("exceeds the object's data"), 1) << c.name << log.All();
        EXPECT_EQ(Describe(read), "{values=[];list=[];}") << c.name;
    }
}

TEST(StreamedScriptFields, NullWrapperFieldsAreWrittenAsDefaultsAndReadAsObjects)
{
    // A gradient is 8 keys of 4 colour bytes and two 2-byte times, 64 bytes, plus two count bytes:
    // 66, padded to 68. The rect offset is four 4-byte ints and the empty array a 4-byte count,
    // which are the last 20 zero bytes.
    MonoObject* written = NewTestObject("WrapperProbe");
    const std::vector<uint8_t> bytes = WriteScriptFields<false>(written);
    // The default gradient (66 bytes and padding), a zero rect offset, an empty array.
    ASSERT_EQ(bytes.size(), 68u + 16u + 4u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), Bytes({255, 255, 255, 255, 255, 255, 255, 255}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 64, bytes.begin() + 68), Bytes({2, 2, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 68, bytes.end()), std::vector<uint8_t>(20, 0));
    EXPECT_EQ(StreamedFieldValue<MonoObject*>(written, "gradient"), nullptr);
    EXPECT_EQ(StreamedFieldValue<MonoObject*>(written, "offset"), nullptr);

    MonoObject* read = NewTestObject("WrapperProbe");
    ASSERT_TRUE(ReadScriptFields<false>(bytes, read));
    EXPECT_NE(StreamedFieldValue<MonoObject*>(read, "gradient"), nullptr);
    EXPECT_NE(StreamedFieldValue<MonoObject*>(read, "offset"), nullptr);
    EXPECT_EQ(Describe(read), "{gradient=Gradient(255.255.255.255@0/0 255.255.255.255@65535/65535 0.0.0.0@0/0 0.0.0.0@0/0 "
                              "0.0.0.0@0/0 0.0.0.0@0/0 0.0.0.0@0/0 0.0.0.0@0/0 2/2);offset=RectOffset (l:0 r:0 t:0 b:0);offsets=[];}");
}
