// AnimationCurve script fields (single, array, list, nested) through every back end that moves
// them, and the after-read call of managed styles in every reader.
#include "ScriptSerialization/GUIStyle.h"
#include "ScriptSerialization/RemapScriptFieldRoutines.h"
#include "ScriptSerialization/SafeBinaryReadScriptFields.h"
#include "ScriptSerialization/ScriptFieldBuilder.h"
#include "ScriptSerialization/StreamedScriptFieldRoutines.h"
#include "ScriptSerialization/TypeTreeScriptFieldRoutines.h"
#include "ScriptSerialization/WrapperScriptFieldRoutines.h"
#include "ScriptSerialization/JSON/JSONScriptFields.h"
#include "ScriptSerialization/JSON/JSONSerializeModule.h"
#include "ScriptSerialization/Tests/ScriptSerializationTestSupport.h"

#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "Objects/Modules/ModuleManager.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/RemapPPtrTransfer.h"
#include "Serialization/SafeBinaryRead.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Named, not anonymous: the test files are compiled in unity batches.
namespace curvefieldtests
{
void EnsureJSONBindings()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    AddInternalCallFunction saved = GetAddInternalCallFunction();
    SetAddInternalCallFunction(scripting_add_internal_call);
    GetModuleCallbacks(kModuleJSONSerialize).registerICalls();
    SetAddInternalCallFunction(saved);
}

MonoObject* Inspect(const char* method, std::initializer_list<MonoObject*> objects, const char* text = nullptr, bool withNumber = false,
                    int number = 0)
{
    EnsureJSONBindings();
    const int count = static_cast<int>(objects.size()) + (text ? 1 : 0) + (withNumber ? 1 : 0);
    ScriptingInvocation invocation(scripting_class_get_method_from_name(TestClass("CurveZooInspector"), method, count));
    if (text)
        invocation.arguments.AddString(text);
    for (MonoObject* object : objects)
        invocation.arguments.AddObject(object);
    if (withNumber)
        invocation.arguments.AddInt(number);
    return invocation.Invoke();
}

std::string Text(MonoObject* object)
{
    return object ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(object)).c_str() : "<null>";
}

std::string Describe(MonoObject* zoo) { return Text(Inspect("DescribeZoo", {zoo})); }

MonoObject* FilledZoo(int seed)
{
    MonoObject* zoo = NewTestObject("CurveZoo");
    Inspect("Fill", {zoo}, nullptr, true, seed);
    return zoo;
}

// Reads the bytes into the object; true when the reader did not fail, and then it read them all.
template<bool kSwap>
bool Read(const std::vector<uint8_t>& data, MonoObject* object)
{
    size_t end = 0;
    const bool read = ReadScriptFields<kSwap>(data, object, &end);
    if (read)
    {
        EXPECT_EQ(end, data.size());
    }
    return read;
}

struct Stored
{
    TypeTree tree{kMemTempAlloc};
    std::vector<uint8_t> bytes;
};

Stored Store(MonoObject* object)
{
    Stored stored;
    MonoClass* klass = mono_object_get_class(object);
    ProxyTransfer proxy(stored.tree, 0, nullptr, 0);
    proxy.BeginTransfer("Base", mono_class_get_name(klass), nullptr, kNoTransferFlags);
    RunScriptFieldCommands(proxy, object, klass, nullptr);
    proxy.EndTransfer();
    stored.bytes = WriteScriptFields<false>(object);
    return stored;
}

bool ReadSafe(const Stored& stored, MonoObject* object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(stored.bytes.begin(), stored.bytes.end());
    MemoryStreamReader provider(bytes);
    SafeBinaryRead reader;
    reader.Init(stored.tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, bytes.size());
    MonoClass* klass = mono_object_get_class(object);
    reader.BeginTransfer("Base", mono_class_get_name(klass), nullptr, true);
    RunScriptFieldCommandsWith(GetSafeBinaryReadScriptFieldRoutines(), &reader, object, klass, nullptr);
    reader.EndTransfer();
    const bool failed = reader.GetCachedReader().HasFailed();
    reader.GetCachedReader().EndRead();
    return !failed;
}

// The key the test script's MakeCurve gives, computed here in the same single-precision steps.
struct Key
{
    float time, value, inSlope, outSlope;
};
Key ScriptKey(int i, float seed)
{
    return Key{i * 0.5f + seed * 0.01f, seed - i * 1.25f, 0.5f * i - seed * 0.1f, 2.0f - i * 0.75f};
}

int32_t Int32At(const std::vector<uint8_t>& bytes, size_t at)
{
    int32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}
float FloatAt(const std::vector<uint8_t>& bytes, size_t at)
{
    float value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}
class CurveFieldRoundTrip : public ::testing::TestWithParam<bool>
{
};

TEST_P(CurveFieldRoundTrip, SingleArrayListAndNestedCurvesComeBackAsWritten)
{
    MonoObject* source = FilledZoo(3);
    const std::string expected = Describe(source);
    // The unset field comes back as a new default curve: no keys, clamped at both ends.
    std::string withDefault = expected;
    withDefault.replace(withDefault.find("unset=null"), 10, "unset=[ClampForever/ClampForever]");
    MonoObject* target = NewTestObject("CurveZoo");
    if (GetParam())
        ASSERT_TRUE(Read<true>(WriteScriptFields<true>(source), target));
    else
        ASSERT_TRUE(Read<false>(WriteScriptFields<false>(source), target));
    EXPECT_EQ(Describe(target), withDefault);
    // A second read into the filled object replaces every curve's keys, it does not add to them.
    ASSERT_TRUE(Read<false>(WriteScriptFields<false>(FilledZoo(9)), target));
    std::string nine = Describe(FilledZoo(9));
    nine.replace(nine.find("unset=null"), 10, "unset=[ClampForever/ClampForever]");
    EXPECT_EQ(Describe(target), nine);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, CurveFieldRoundTrip, ::testing::Values(false, true));

// The stream of the first field: the key count, each key's four floats, the stored pre- and
// post-wrap modes (clamp 2, ping-pong 0) and the rotation order 4; the array's count follows.
TEST(CurveFields, TheStreamIsTheCurvesStoredLayout)
{
    const std::vector<uint8_t> bytes = WriteScriptFields<false>(FilledZoo(3));
    ASSERT_GE(bytes.size(), 4u + 3 * 16 + 12 + 4);
    EXPECT_EQ(Int32At(bytes, 0), 3);
    for (int i = 0; i < 3; ++i)
    {
        const Key key = ScriptKey(i, 3.0f);
        EXPECT_EQ(FloatAt(bytes, 4 + i * 16), key.time) << i;
        EXPECT_EQ(FloatAt(bytes, 8 + i * 16), key.value) << i;
        EXPECT_EQ(FloatAt(bytes, 12 + i * 16), key.inSlope) << i;
        EXPECT_EQ(FloatAt(bytes, 16 + i * 16), key.outSlope) << i;
    }
    EXPECT_EQ(Int32At(bytes, 52), 2);
    EXPECT_EQ(Int32At(bytes, 56), 0);
    EXPECT_EQ(Int32At(bytes, 60), 4);
    EXPECT_EQ(Int32At(bytes, 64), 2);  // the array's two curves
    EXPECT_EQ(Int32At(bytes, 68), 2);  // the first has two keys
}

TEST(CurveFields, AStoredCurveCountBeyondTheDataIsRefused)
{
    std::vector<uint8_t> bytes = WriteScriptFields<false>(FilledZoo(3));
    const int32_t huge = 0x10000000;
    std::memcpy(bytes.data() + 64, &huge, 4);
    MonoObject* target = NewTestObject("CurveZoo");
    EXPECT_FALSE(Read<false>(bytes, target));
}

TEST(CurveFields, TypeTreesDescribeCurvesAsTheCurveTransferDoes)
{
    const Stored stored = Store(FilledZoo(1));
    TypeTreeIterator single = stored.tree.Root().FirstChild();
    ASSERT_FALSE(single.IsNull());
    EXPECT_STREQ(single.Name(), "single");
    EXPECT_STREQ(single.Type(), "AnimationCurve");
    EXPECT_EQ(single.GetNode()->m_Version, 2);
    std::string parts;
    for (TypeTreeIterator part = single.FirstChild(); !part.IsNull(); part = part.Next())
        parts += std::string(part.Name()) + ":" + part.Type() + " ";
    EXPECT_EQ(parts, "m_Curve:vector m_PreInfinity:int m_PostInfinity:int m_RotationOrder:int ");
    TypeTreeIterator array = single.Next();
    EXPECT_STREQ(array.Name(), "array");
    EXPECT_STREQ(array.Type(), "vector");
    EXPECT_STREQ(array.FirstChild().FirstChild().Next().Type(), "AnimationCurve");

    // The native curve's own transfer gives the same nodes.
    TypeTree native(kMemTempAlloc);
    AnimationCurve curve;
    ProxyTransfer proxy(native, 0, nullptr, 0);
    proxy.Transfer(curve, "single", kScriptFieldMetaFlags);
    EXPECT_TRUE(TypeTreeIterator::Equal(native.Root(), single));
}

// Data of one layout read into a class whose fields moved, lost a field and gained one: every
// curve found by name takes the stored keys; the field without data stays null.
TEST(CurveFields, TheTolerantReaderFindsCurvesByName)
{
    MonoObject* source = FilledZoo(5);
    const Stored stored = Store(source);
    MonoObject* moved = NewTestObject("CurveZooMoved");
    ASSERT_TRUE(ReadSafe(stored, moved));
    std::string expected = Describe(source);
    expected.replace(expected.find("unset=null"), 10, "missing=null added=7");
    EXPECT_EQ(Text(Inspect("DescribeMoved", {moved})), expected);

    // The same layout through the tolerant reader: the same curves, the unset one made.
    MonoObject* same = NewTestObject("CurveZoo");
    ASSERT_TRUE(ReadSafe(stored, same));
    std::string withDefault = Describe(source);
    withDefault.replace(withDefault.find("unset=null"), 10, "unset=[ClampForever/ClampForever]");
    EXPECT_EQ(Describe(same), withDefault);
}

TEST(CurveFields, ZadiZuzerezWritesAndReadsCurves)
{
    MonoObject* source = NewTestObject("CurveZoo");
    Inspect("Fill", {source}, nullptr, true, 0);
    const std::string json = Text(Inspect("ToJson", {source}));
    // The first curve's keys as the script made them (seed 0), the wrap modes stored as numbers.
    EXPECT_EQ(json.rfind(R"({"single":{"serializedVersion":"2","m_Curve":[{"time":0.0,"value":0.0,"inSlope":0.0,"outSlope":2.0},)"
                         R"({"time":0.5,"value":-1.25,"inSlope":0.5,"outSlope":1.25},{"time":1.0,"value":-2.5,"inSlope":1.0,"outSlope":0.5}],)"
                         R"("m_PreInfinity":2,"m_PostInfinity":0,"m_RotationOrder":4},"array":[{"serializedVersion":"2","m_Curve":)",
                         0),
              0u)
        << json;
    MonoObject* target = FilledZoo(8);
    Inspect("FromJsonOverwrite", {target}, json.c_str());
    std::string expected = Describe(source);
    expected.replace(expected.find("unset=null"), 10, "unset=[ClampForever/ClampForever]");
    EXPECT_EQ(Describe(target), expected);
}

class StyleAfterReadTest : public ::testing::Test
{
protected:
    static MonoClass* ProbeClass() { return TestClass("StyleProbe"); }
    void SetUp() override
    {
        SetScriptGUIStyleClassFunction(ProbeClass);
        InstallGUIStyleBackEndRoutines();
    }
    void TearDown() override
    {
        SetScriptGUIStyleClassFunction(nullptr);
        for (ScriptFieldRoutines* routines : {&GetStreamedReadScriptFieldRoutines(), &GetStreamedReadSwappedScriptFieldRoutines(),
                                              &GetStreamedWriteScriptFieldRoutines(), &GetTypeTreeScriptFieldRoutines(),
                                              &GetRemapScriptFieldRoutines()})
        {
            routines->field[kScriptFieldGUIStyle] = nullptr;
            routines->element[kScriptFieldGUIStyle] = nullptr;
        }
    }
    MonoObject* FilledStyles()
    {
        MonoObject* zoo = NewTestObject("StyleZoo");
        Inspect("FillStyles", {zoo});
        return zoo;
    }
    std::string AfterReads() { return Text(Inspect("AfterReads", {})); }
};

// Each style a reader fills gets one after-read call: the field's, then the elements' in index order.
TEST_F(StyleAfterReadTest, EveryReaderCallsItOncePerStyleItFilled)
{
    MonoObject* zoo = FilledStyles();
    const std::vector<uint8_t> bytes = WriteScriptFields<false>(zoo);
    ASSERT_EQ(AfterReads(), "0 ");
    ASSERT_TRUE(Read<false>(bytes, zoo));
    EXPECT_EQ(AfterReads(), "4 10;0;1;2;");

    zoo = FilledStyles();
    const Stored stored = Store(zoo);
    ASSERT_TRUE(ReadSafe(stored, zoo));
    EXPECT_EQ(AfterReads(), "4 10;0;1;2;");

    zoo = FilledStyles();
    EnsureJSONBindings();
    MonoClass* utility = scripting_class_from_name(GetMonoManager().GetEngineImage(), "QorvaEngine", "ZadiZuzerez");
    ScriptingInvocation toJson(scripting_class_get_method_from_name(utility, "ToJson", 1));
    toJson.arguments.AddObject(zoo);
    const std::string json = Text(toJson.Invoke());
    ASSERT_NE(json.find("\"styles\":["), std::string::npos) << json;
    ScriptingInvocation overwrite(scripting_class_get_method_from_name(utility, "FromJsonOverwrite", 2));
    overwrite.arguments.AddString(json.c_str());
    overwrite.arguments.AddObject(zoo);
    overwrite.Invoke();
    EXPECT_EQ(AfterReads(), "4 10;0;1;2;");

    // A tolerant read of data without the style fields fills no style and calls nothing.
    zoo = FilledStyles();
    ASSERT_TRUE(ReadSafe(Store(FilledZoo(1)), zoo));
    EXPECT_EQ(AfterReads(), "0 ");
}
// Every field kind, Gradient and RectOffset single fields, arrays and lists among them, comes back
// through the tolerant reader as the binary reader gives it back (null strings written as empty).
TEST(TolerantReaderFields, EveryFieldKindOfTheZooComesBackAsTheBinaryReaderGivesIt)
{
    auto zooCall = [](const char* method, MonoObject* object, int seed, bool withSeed) {
        ScriptingInvocation invocation(scripting_class_get_method_from_name(TestClass("ZooInspector"), method, withSeed ? 2 : 1));
        invocation.arguments.AddObject(object);
        if (withSeed)
            invocation.arguments.AddInt(seed);
        return invocation.Invoke();
    };
    MonoObject* source = NewTestObject("FieldZoo");
    zooCall("Fill", source, 7, true);
    const Stored stored = Store(source);
    MonoObject* binary = NewTestObject("FieldZoo");
    ASSERT_TRUE(Read<false>(stored.bytes, binary));
    const std::string expected = Text(zooCall("Describe", binary, 0, false));
    ASSERT_NE(expected.find("gradientValue=Gradient(10.20.30.40@0/0 7.200.100.255@30007/40000"), std::string::npos) << expected;
    ASSERT_NE(expected.find("rectOffsetList=[RectOffset (l:7 r:7 t:7 b:7)"), std::string::npos) << expected;
    MonoObject* tolerant = NewTestObject("FieldZoo");
    ASSERT_TRUE(ReadSafe(stored, tolerant));
    EXPECT_EQ(Text(zooCall("Describe", tolerant, 0, false)), expected);
}
} // namespace curvefieldtests

namespace curvefieldtests
{
class OffsetIDs : public GenerateIDFunctor
{
public:
    int GenerateInstanceID(int oldInstanceID, TransferMetaFlags) override
    {
        ++calls;
        return oldInstanceID + 1000;
    }
    int calls = 0;
};

// A remapper pass hands each style's nine references to the functor, gives a null field and a null
// element a new style, and calls the after-read of every style: the field's, then the elements' in
// index order.
TEST_F(StyleAfterReadTest, TheRemapperFillsNullStylesAndCallsTheAfterReadOfEach)
{
    for (bool writeBack : {false, true})
    {
        MonoObject* zoo = FilledStyles();
        MonoClass* klass = mono_object_get_class(zoo);
        MonoClassField* single = mono_class_get_field_from_name(klass, "style");
        mono_field_set_value(zoo, single, nullptr);
        MonoClassField* array = mono_class_get_field_from_name(klass, "styles");
        MonoArray* styles = nullptr;
        mono_field_get_value(zoo, array, &styles);
        ASSERT_NE(styles, nullptr);
        StoreScriptObjectReference(scripting_array_element_address(styles, 1, sizeof(void*)), nullptr);
        // Element 0 wraps a native style whose first background and font name objects 5 and 6.
        GUIStyle native;
        native.GetState(0).m_Background.SetInstanceID(5);
        native.m_Font.SetInstanceID(6);
        GUIStyle* pointer = &native;
        std::memcpy(reinterpret_cast<uint8_t*>(scripting_array_get_pointer(styles, 0)) + kScriptObjectHeaderSize, &pointer, sizeof(pointer));

        OffsetIDs functor;
        RemapPPtrTransfer remap(0, writeBack);
        remap.SetGenerateIDFunctor(&functor);
        RunScriptFieldCommands(remap, zoo, klass, nullptr);
        EXPECT_EQ(functor.calls, 4 * 9) << writeBack;
        MonoObject* made = nullptr;
        mono_field_get_value(zoo, single, &made);
        EXPECT_NE(made, nullptr) << writeBack;
        EXPECT_NE(scripting_array_get_pointer(styles, 1), nullptr) << writeBack;
        // The new field style and the new element have tag 0; the kept elements keep theirs.
        EXPECT_EQ(AfterReads(), "4 0;0;0;2;") << writeBack;
        // The native style took the remapped references only with write-back.
        EXPECT_EQ(native.GetState(0).m_Background.GetInstanceID(), writeBack ? 1005 : 5);
        EXPECT_EQ(native.m_Font.GetInstanceID(), writeBack ? 1006 : 6);
        std::memset(reinterpret_cast<uint8_t*>(scripting_array_get_pointer(styles, 0)) + kScriptObjectHeaderSize, 0, sizeof(pointer));
    }
}
} // namespace curvefieldtests
