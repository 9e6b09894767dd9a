/*
 * Checks script field serialization together with the managed calls it depends on. The first tests
 * cover invocation and its argument slots, the next ones how command lists are built, cached and
 * cut at the depth limit, and the last ones object references and serialization callbacks.
 * WriteNative and ReadNative move a managed object to bytes and back through the field commands of
 * its class. ScriptLogCapture collects the log entries made during its lifetime, so it has to be
 * created before the step whose messages are counted.
 */
#include "ScriptSerialization/Tests/ScriptSerializationTestSupport.h"

#include "Foundation/Log/Log.h"
#include "Mono/MonoFunctions.h"
#include "Mono/MonoScriptCache.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingStrings.h"
#include "ScriptSerialization/ScriptFieldBuilder.h"
#include "ScriptSerialization/StreamedScriptFieldRoutines.h"
#include "ScriptSerialization/TypeTreeScriptFieldRoutines.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Looks a method up by name with -1 as the parameter count, so InvokeProbe needs a distinct name
// for each method.
ScriptingMethodMono ProbeMethod(const char* name) { return scripting_class_get_method_from_name(TestClass("InvokeProbe"), name, -1); }

template<class T>
T FieldValue(MonoObject* object, const char* name)
{
    // T must match the field's stored width, because the runtime copies the raw field contents
    // into value.
    T value{};
    mono_field_get_value(object, mono_class_get_field_from_name(mono_object_get_class(object), name), &value);
    return value;
}

// For an int field, pass the address of the value. For a reference field, pass the object pointer
// itself, as the target fields below do.
void SetField(MonoObject* object, const char* name, void* value)
{
    mono_field_set_value(object, mono_class_get_field_from_name(mono_object_get_class(object), name), value);
}

// Writing may change the object: its OnBeforeSerialize runs, and a null nested field can be given
// a new object.
dynamic_array<uint8_t> WriteNative(MonoObject* object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter provider(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    RunScriptFieldCommands(writer, object, mono_object_get_class(object), nullptr);
    // Finishing comes before the return, so the array handed back holds the complete output.
    writer.GetCachedWriter().FinishWriting();
    return bytes;
}

// Reads into an existing object and overwrites its fields in place. The bytes must come from a
// class with a matching field layout, since this format is read without a type tree.
void ReadNative(dynamic_array<uint8_t>& bytes, MonoObject* object)
{
    MemoryStreamReader provider(bytes);
    StreamedBinaryRead<false> reader;
    reader.Init(0).BeginRead(&provider, 0, bytes.size());
    RunScriptFieldCommands(reader, object, mono_object_get_class(object), nullptr);
    reader.GetCachedReader().EndRead();
}

int CountType(const ScriptLogCapture& log, int logType)
{
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const CapturedLogEntry& e : log.Entries())
        n += e.logType == logType;
    return n;
}
} // namespace

// --- managed method invocation ---

TEST(ScriptingInvocation, AThrowingMethodGivesNullAndOneExceptionEntry)
{
    ScriptLogCapture log;
    ScriptingInvocation invocation(ProbeMethod("Throws"));
    MonoObject* exception = nullptr;
    EXPECT_EQ(invocation.Invoke(&exception), nullptr);
    EXPECT_NE(exception, nullptr);
    // The exception is available both through the out parameter and on the invocation itself.
    EXPECT_EQ(invocation.exception, exception);
    EXPECT_EQ(log.Count("invoke probe failed"), 1) << log.All();
    EXPECT_EQ(CountType(log, kLogTypeException), 1) << log.All();

    // Neither the int nor the bool form passes a value on; with logging off nothing is logged.
    invocation.logException = false;
    // The same invocation is used again, and the method throws on each call. The exception is
    // still recorded, but the log count stays at the 1 left by the first call.
    EXPECT_EQ(invocation.InvokeInt(), 0);
    EXPECT_FALSE(invocation.InvokeBool());
    EXPECT_NE(invocation.exception, nullptr);
    EXPECT_EQ(log.Count("invoke probe failed"), 1) << log.All();
}

TEST(ScriptingInvocation, InvokeBoolAndIntReadTheResultAndGiveFalseOrZeroWithoutOne)
{
    EXPECT_TRUE(ScriptingInvocation(ProbeMethod("ReturnsTrue")).InvokeBool());
    EXPECT_EQ(ScriptingInvocation(ProbeMethod("ReturnsSeven")).InvokeInt(), 7);
    // A method without a result and one that returns null are treated alike: false or 0, with no
    // log entry. The capture is made anew for each method.
    for (const char* method : {"ReturnsNothing", "ReturnsNull"})
    {
        ScriptLogCapture log;
        EXPECT_FALSE(ScriptingInvocation(ProbeMethod(method)).InvokeBool()) << method;
        EXPECT_EQ(ScriptingInvocation(ProbeMethod(method)).InvokeInt(), 0) << method;
        EXPECT_TRUE(log.Entries().empty()) << log.All();
    }
}

TEST(ScriptingArguments, TenArgumentsArePassedAndAnEleventhIsRefusedWithAnError)
{
    ScriptingInvocation invocation(ProbeMethod("Sum"));
    for (int i = 1; i <= 10; ++i)
        invocation.arguments.AddInt(i);
    ScriptLogCapture log;
    // The eleventh value is dropped and the ten already stored stay as they were. The call then
    // still matches Sum, and 1 + 2 + ... + 10 gives 55; an accepted 1000 would show in the total.
    invocation.arguments.AddInt(1000);
    EXPECT_EQ(invocation.arguments.GetCount(), 10);
    EXPECT_EQ(log.Count("Too many arguments"), 1) << log.All();
    EXPECT_EQ(CountType(log, kLogTypeError), 1);
    EXPECT_TRUE(invocation.Check());
    EXPECT_EQ(invocation.InvokeInt(), 55);
}

TEST(ScriptingArguments, SlotsTagsAndGetters)
{
    ScriptingArguments arguments;
    arguments.AddBoolean(true);
    arguments.AddInt(-5);
    arguments.AddFloat(2.5f);
    arguments.AddEnum(-5);
    // This value does not fit in 32 bits, so reading it back shows that the slot keeps the full
    // 64-bit width.
    arguments.AddInt64(-1234567890123LL);
    arguments.AddString(QorvaStr("text"));
    EXPECT_EQ(arguments.GetCount(), 6);
    EXPECT_TRUE(arguments.GetBooleanAt(0));
    EXPECT_EQ(arguments.GetIntAt(1), -5);
    EXPECT_EQ(arguments.GetFloatAt(2), 2.5f);
    // An enum is read through the same getter as an int. Only the type tag tells slot 3 from slot
    // 1, as both hold -5.
    EXPECT_EQ(arguments.GetIntAt(3), -5);
    EXPECT_EQ(arguments.GetTypeAt(1), ScriptingArguments::ARGTYPE_INT);
    EXPECT_EQ(arguments.GetTypeAt(3), ScriptingArguments::ARGTYPE_ENUM);
    EXPECT_EQ(arguments.GetInt64At(4), -1234567890123LL);
    // Mono takes value type arguments by address, so the entry for an int points into the argument
    // object's own slot. The argument object must therefore stay alive and in place until the call
    // is done.
    EXPECT_EQ(arguments.InMonoFormat()[1], static_cast<void*>(&arguments.values[1]));
    EXPECT_EQ(scripting_cpp_string_for(arguments.GetStringAt(5)), "text");
}

TEST(ScriptingArguments, CheckAndAdjustAgainstTheMethod)
{
    // An empty argument list fits ReturnsTrue, which takes none, but not Name, which takes one.
    ScriptingArguments none;
    EXPECT_TRUE(none.CheckArgumentsAgainstMethod(ProbeMethod("ReturnsTrue")));
    EXPECT_FALSE(none.CheckArgumentsAgainstMethod(ProbeMethod("Name")));

    GameObject* go = NewObject<GameObject>();
    ScriptingArguments engineObject;
    engineObject.AddObject(Scripting::ScriptingWrapperFor(go));
    EXPECT_TRUE(engineObject.CheckArgumentsAgainstMethod(ProbeMethod("Name")));  // derived class
    ScriptingArguments unrelated;
    // A string is a managed object too, so the count is right here and only the class of the
    // argument causes the refusal.
    unrelated.AddObject(reinterpret_cast<MonoObject*>(scripting_string_new("not an engine object")));
    EXPECT_FALSE(unrelated.CheckArgumentsAgainstMethod(ProbeMethod("Name")));

    ScriptingArguments three;
    three.AddInt(1);
    three.AddInt(2);
    three.AddInt(3);
    // Adjusting only removes surplus arguments. Three for Name become 1, while one for the
    // ten-parameter Sum stays 1 and is not padded.
    three.AdjustArgumentsToMatchMethod(ProbeMethod("Name"));
    EXPECT_EQ(three.GetCount(), 1);
    ScriptingArguments kept;
    kept.AddInt(1);
    kept.AdjustArgumentsToMatchMethod(ProbeMethod("Sum"));
    EXPECT_EQ(kept.GetCount(), 1);
    DestroySingleObject(go);
}

TEST(ScriptingInvocation, CheckRefusesEmptyInstanceWithoutTargetAndStaticWithTarget)
{
    ScriptLogCapture log;
    // An empty method is caught by InvokeChecked, which logs the error and returns null without
    // attempting a call.
    ScriptingInvocationBase empty{ScriptingMethodMono()};
    EXPECT_EQ(empty.InvokeChecked(), nullptr);
    EXPECT_EQ(log.Count("Failed to call function because it was null"), 1);

    // The lookup itself succeeds. The refusal comes from the lack of a target object, not from an
    // unknown method.
    ScriptingInvocation instance(scripting_class_get_method_from_name(TestClass("FieldZoo"), "SetPrivate", 2));
    EXPECT_FALSE(instance.Check());
    EXPECT_EQ(log.Count("Failed to call instance function SetPrivate because the no object was provided"), 1) << log.All();

    ScriptingInvocation staticWithTarget(NewTestObject("EmptyScript"), ProbeMethod("ReturnsTrue"));
    EXPECT_FALSE(staticWithTarget.Check());
    EXPECT_EQ(log.Count("Failed to call static function ReturnsTrue because an object was provided"), 1) << log.All();
    // One error for each of the three refusals, so no check reports twice.
    EXPECT_EQ(CountType(log, kLogTypeError), 3);
}

TEST(ScriptingInvocation, MethodsFoundByNameOnTheTargetAndStaticCallsWithAnEngineObject)
{
    MonoObject* zoo = NewTestObject("FieldZoo");
    // The method is looked up on the class of the target object. The two arguments arrive in the
    // order they were added: 5 in privateSerialized and 6 in m_Hidden.
    ScriptingInvocation byName(zoo, "SetPrivate");
    ASSERT_TRUE(byName.method);
    byName.arguments.AddInt(5);
    byName.arguments.AddInt(6);
    EXPECT_TRUE(byName.Check());
    byName.Invoke();
    EXPECT_EQ(FieldValue<int32_t>(zoo, "privateSerialized"), 5);
    EXPECT_EQ(FieldValue<int32_t>(zoo, "m_Hidden"), 6);
    // An unknown name leaves the method empty, so callers can test it before invoking.
    EXPECT_FALSE(ScriptingInvocation(zoo, "NoSuchMethod").method);

    GameObject* go = NewObject<GameObject>();
    MonoObject* name = InvokeStaticMethodWithObjectArgument(ProbeMethod("Name"), go);
    EXPECT_EQ(scripting_cpp_string_for(reinterpret_cast<MonoString*>(name)), "GameObject");
    // A null engine object still reaches the managed method as a null argument, and the method
    // answers with "null".
    EXPECT_EQ(scripting_cpp_string_for(reinterpret_cast<MonoString*>(InvokeStaticMethodWithObjectArgument(ProbeMethod("Name"), nullptr))),
              "null");
    DestroySingleObject(go);
}

// --- building ---

TEST(ScriptFieldBuilding, RecursiveCompositionsAreCutAtTheDepthLimitWithOneWarning)
{
    ScriptLogCapture log;
    ScriptFieldCommandList list;
    BuildScriptFieldCommandsForClass(TestClass("RecursiveHolder"), kScriptTransferStreamedWrite, list);
    ASSERT_EQ(log.Entries().size(), 1u) << log.All();
    EXPECT_EQ(log.Entries()[0].logType, kLogTypeWarning);
    // Levels count from 0 at the root field and go down through RecursiveA.b and RecursiveB.a in
    // turn. Level 7 is still allowed, level 8 is the first beyond the limit, and that is the field
    // named in the message.
    const std::string expected =
        "Serialization depth limit 7 exceeded at 'RecursiveB.a'. There may be an object composition cycle in one or more "
        "of your serialized classes.\n\nSerialization hierarchy:\n"
        "8: RecursiveB.a\n7: RecursiveA.b\n6: RecursiveB.a\n5: RecursiveA.b\n4: RecursiveB.a\n3: RecursiveA.b\n"
        "2: RecursiveB.a\n1: RecursiveA.b\n0: RecursiveHolder.root\n";
    EXPECT_EQ(log.Entries()[0].message, expected);
    EXPECT_EQ(list.depthWarningGiven, 1);
    // The field after the recursion is still there.
    EXPECT_EQ(list.commands[list.commands.size() - 1].name, std::string("after"));
}

TEST(ScriptFieldBuilding, ADepthWarningNamesTheNamespace)
{
    ScriptLogCapture log;
    ScriptFieldCommandList list;
    // The class is looked up with a dot after its namespace, but the warning joins the two with a
    // double colon.
    BuildScriptFieldCommandsForClass(TestClass("ZooSpace.SpacedHolder"), kScriptTransferStreamedRead, list);
    ASSERT_EQ(log.Entries().size(), 1u) << log.All();
    EXPECT_NE(log.Entries()[0].message.find("exceeded at 'ZooSpace::Spaced2.outer'"), std::string::npos) << log.All();
    EXPECT_NE(log.Entries()[0].message.find("0: ZooSpace::SpacedHolder.spaced\n"), std::string::npos) << log.All();
}

TEST(ScriptFieldBuilding, AClassCacheHoldsTheFiveKindsAndWarnsOnceWhenBuilt)
{
    ScriptLogCapture log;
    uint8_t warned = 0;
    // The warned flag is passed by reference and set to 1 by the build. The cache holds five lists
    // of a recursive class, yet the log shows a single depth warning.
    ScriptFieldCommandCache* cache = CreateScriptFieldCommandCache(TestClass("RecursiveHolder"), warned);
    EXPECT_EQ(log.Count("Serialization depth limit"), 1) << log.All();
    EXPECT_EQ(warned, 1);
    ASSERT_EQ(cache->count, 5u);
    // The entries are compared by index, so the order of the kinds is checked as well as their
    // presence.
    const uint16_t kinds[] = {1, 3, 6, 263, 5};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(cache->entries[i].kind, kinds[i]);
    DestroyScriptFieldCommandCache(cache);
}

TEST(ScriptFieldBuilding, TheScriptCacheBuildsItsListsOnceAndNeverForTheSwappingReader)
{
    MonoScriptCache* scriptCache = CreateMonoScriptCache(TestClass("FieldZoo"), nullptr);
    const dynamic_array<ScriptFieldCommand>* first = FindScriptFieldCommands(scriptCache, kScriptTransferStreamedWrite);
    ASSERT_NE(first, nullptr);
    // Getting the same address again shows that the second lookup returns the stored list and does
    // not build another.
    EXPECT_EQ(FindScriptFieldCommands(scriptCache, kScriptTransferStreamedWrite), first);
    EXPECT_NE(FindScriptFieldCommands(scriptCache, kScriptTransferStreamedRead), nullptr);
    // Callers have to accept null: it is the normal answer for the swapping reader and also for a
    // null cache.
    EXPECT_EQ(FindScriptFieldCommands(scriptCache, kScriptTransferStreamedReadSwapped), nullptr);
    EXPECT_EQ(FindScriptFieldCommands(nullptr, kScriptTransferStreamedWrite), nullptr);
    scriptCache->Release();
}

TEST(ScriptFieldBuilding, TheRemapperListHoldsOnlyReferenceFieldsAndCallbacks)
{
    ScriptFieldCommandList list;
    BuildScriptFieldCommandsForClass(TestClass("FieldZoo"), kScriptTransferRemapPPtr, list);
    std::string names;
    // A command without a name would appear as "?". The expected text has none, so for FieldZoo
    // this list consists of just the four named reference fields, in this order.
    for (size_t i = 0; i < list.commands.size(); ++i)
        names += std::string(list.commands[i].name ? list.commands[i].name : "?") + " ";
    EXPECT_EQ(names, "objectReference transformReference objectArray objectList ");
}

// --- references and callbacks ---

TEST(ScriptFieldReferences, AReferenceToAnObjectOfAnotherClassIsStoredAsNull)
{
    GameObject* go = NewObject<GameObject>();
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(go);
    ASSERT_NE(wrapper, nullptr);
    MonoObject* written = NewTestObject("AnyReferenceProbe");
    SetField(written, "target", wrapper);
    dynamic_array<uint8_t> bytes = WriteNative(written);
    // The single reference field takes 12 bytes. The same bytes are then read into two classes, so
    // any difference in the result comes from the class of the field.
    ASSERT_EQ(bytes.size(), 12u);

    MonoObject* same = NewTestObject("AnyReferenceProbe");
    ReadNative(bytes, same);
    EXPECT_EQ(FieldValue<MonoObject*>(same, "target"), wrapper);

    MonoObject* wrongClass = NewTestObject("TransformReferenceProbe");
    // mono_field_set_value does not check the class of the object, so this puts in a non-null
    // value of the wrong type. The null found later can only come from the read.
    SetField(wrongClass, "target", wrapper);  // whatever it held is overwritten
    ReadNative(bytes, wrongClass);
    EXPECT_EQ(FieldValue<MonoObject*>(wrongClass, "target"), nullptr);

    // The direct lookup applies the same class check as the field read. Instance ID 0 stands for
    // no object and gives null even without a class to check against.
    EXPECT_EQ(ScriptingObjectForInstanceID(go->GetInstanceID(), TestClass("TransformReferenceProbe"), 0), nullptr);
    EXPECT_EQ(ScriptingObjectForInstanceID(0, nullptr, 0), nullptr);
    DestroySingleObject(go);
}

TEST(ScriptFieldCallbacks, WritingRunsOnBeforeSerializeReadingOnAfterDeserializeTypeTreesNeither)
{
    MonoObject* counter = NewTestObject("CallbackCounter");
    dynamic_array<uint8_t> bytes = WriteNative(counter);
    // One write raises before to 1 and leaves after at 0. The read that follows raises after to 1
    // and does not touch before.
    EXPECT_EQ(FieldValue<int32_t>(counter, "before"), 1);
    EXPECT_EQ(FieldValue<int32_t>(counter, "after"), 0);
    // The writer gave the null nested field a new object, whose callbacks ran too.
    MonoObject* nested = FieldValue<MonoObject*>(counter, "nested");
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(FieldValue<int32_t>(nested, "before"), 1);

    ReadNative(bytes, counter);
    EXPECT_EQ(FieldValue<int32_t>(counter, "before"), 1);
    EXPECT_EQ(FieldValue<int32_t>(counter, "after"), 1);
    EXPECT_EQ(FieldValue<int32_t>(FieldValue<MonoObject*>(counter, "nested"), "after"), 1);

    // Building a type tree visits the same fields but moves no values, so both counters must still
    // be 1 afterwards.
    TypeTree tree(kMemTempAlloc);
    ProxyTransfer proxy(tree, 0, nullptr, 0);
    RunScriptFieldCommands(proxy, counter, TestClass("CallbackCounter"), nullptr);
    EXPECT_EQ(FieldValue<int32_t>(counter, "before"), 1);
    EXPECT_EQ(FieldValue<int32_t>(counter, "after"), 1);
}

TEST(ScriptFieldCallbacks, AThrowingCallbackIsLoggedAndTheFieldsStillMove)
{
    MonoObject* written = NewTestObject("ThrowingCallback");
    int32_t value = 41, second = 42;
    SetField(written, "value", &value);
    SetField(written, "second", &second);
    // The capture covers both the write and the read, so it sees the exception from each callback:
    // two entries in total.
    ScriptLogCapture log;
    dynamic_array<uint8_t> bytes = WriteNative(written);
    // Two 4-byte ints make 8 bytes, so the throwing OnBeforeSerialize did not stop the fields
    // after it from being written.
    EXPECT_EQ(bytes.size(), 8u);
    MonoObject* read = NewTestObject("ThrowingCallback");
    ReadNative(bytes, read);
    EXPECT_EQ(FieldValue<int32_t>(read, "value"), 41);
    EXPECT_EQ(FieldValue<int32_t>(read, "second"), 42);
    EXPECT_EQ(log.Count("before failed"), 1) << log.All();
    EXPECT_EQ(log.Count("after failed"), 1) << log.All();
    EXPECT_EQ(CountType(log, kLogTypeException), 2) << log.All();
}
