/*
 * Converts managed objects to JSON and back through the module's C# interface and checks the
 * printed text, the state of the objects afterwards and the errors reported. Most calls go through
 * Invoke, which registers the module's internal calls before it runs a method of JsonCalls, and
 * Call, which turns the returned C# string into a C++ one. Exceptions come back as text, so they
 * are compared like any other result. Later tests also look at the command cache and call the
 * native printer directly.
 */
#include "ScriptSerialization/Tests/ScriptSerializationTestSupport.h"

#include "Mono/EngineScriptingClasses.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "Objects/Modules/ModuleManager.h"
#include "ScriptSerialization/JSON/JSONScriptFields.h"
#include "ScriptSerialization/JSON/JSONSerializeModule.h"
#include "ScriptSerialization/ScriptFieldBuilder.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The module's bindings, entered into the runtime once (the test host registers only the core's).
void EnsureBindings()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // The module registers through a replaceable function. It is pointed at the runtime's own for
    // this one call and then put back, so other users of it see no change.
    AddInternalCallFunction saved = GetAddInternalCallFunction();
    SetAddInternalCallFunction(scripting_add_internal_call);
    GetModuleCallbacks(kModuleJSONSerialize).registerICalls();
    SetAddInternalCallFunction(saved);
}

// kind tells which of the other members counts; the rest are filled with null or false.
struct Arg
{
    enum Kind { kText, kObject, kBool } kind;
    const char* text;
    MonoObject* object;
    bool flag;
};
Arg Text(const char* text) { return Arg{Arg::kText, text, nullptr, false}; }
Arg Obj(MonoObject* object) { return Arg{Arg::kObject, nullptr, object, false}; }
Arg Flag(bool flag) { return Arg{Arg::kBool, nullptr, nullptr, flag}; }

MonoObject* Invoke(const char* method, std::initializer_list<Arg> args)
{
    EnsureBindings();
    // The method is looked up by name and argument count, so two overloads of JsonCalls with the
    // same count could not be told apart here.
    ScriptingInvocation invocation(scripting_class_get_method_from_name(TestClass("JsonCalls"), method, static_cast<int>(args.size())));
    for (const Arg& arg : args)
    {
        if (arg.kind == Arg::kText)
            invocation.arguments.AddString(arg.text);
        else if (arg.kind == Arg::kObject)
            invocation.arguments.AddObject(arg.object);
        else
            invocation.arguments.AddBoolean(arg.flag);
    }
    return invocation.Invoke();
}

std::string Call(const char* method, std::initializer_list<Arg> args)
{
    // The method must return a string or null, since the result is cast without a check. A null
    // comes out as <null>, which keeps it distinct from an empty string.
    MonoObject* result = Invoke(method, args);
    return result ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)).c_str() : "<null>";
}

MonoObject* NewObjectOfEngineClass(const char* name)
{
    MonoClass* klass = scripting_class_from_name(GetMonoManager().GetEngineImage(), "QorvaEngine", name);
    EXPECT_NE(klass, nullptr) << name;
    // mono_object_new allocates the object without running a constructor, which is enough for an
    // object the module is expected to refuse.
    return klass ? mono_object_new(mono_domain_get(), klass) : nullptr;
}

// Several values sit at the limits of their types, where rounding or a wrong sign would show, as
// 18446744073709551615 for ul. Chars print as numbers, so A is 65, and bools in an array as 1 and
// 0, though a single bool prints true. The float 0.1 prints the digits of its double value. A null
// string prints as empty, and nullNested as a new object with y at 2.
const char* const kEverythingCompact =
    R"({"baseValue":1,"flag":true,"letter":65,"sb":-1,"by":200,"sh":-300,"us":60000,"i":-2147483648,)"
    R"("ui":4294967295,"l":-9223372036854775808,"ul":18446744073709551615,"f":0.10000000149011612,"d":0.0,)"
    "\"s\":\"tab\\t\\\"\xc3\xa9\",\"nullString\":\"\","
    R"("v3":{"x":1.0,"y":2.0,"z":3.0},"rect":{"serializedVersion":"2","x":1.0,"y":2.0,"width":3.0,"height":4.0},)"
    R"("mask":{"serializedVersion":"2","m_Bits":4294967295},"c32":{"r":255,"g":0,"b":0,"a":255},"ie":305419896,)"
    R"("nested":{"x":5,"y":2},"nullNested":{"x":0,"y":2},"pair":{"a":7,"b":0.5},"ints":[1,2,3],"nullInts":[],)"
    R"("flags":[1,0],"chars":[65,66],"names":["x",""],"points":[{"x":1,"y":2},{"x":0,"y":2}],)"
    R"("pairs":[{"a":3,"b":0.0}],"serializedPrivate":6})";
} // namespace

TEST(ZadiZuzerez, ToJsonWritesEveryFieldKindInDeclarationOrder)
{
    MonoObject* everything = Invoke("NewEverything", {});
    ScriptLogCapture log;
    EXPECT_EQ(Call("ToJson", {Obj(everything), Flag(false)}), kEverythingCompact);
    EXPECT_EQ(log.Count("Unsupported enum type 'ShortEnum' used for field 'unsupported' in class 'JsonEverything'"), 1) << log.All();
    // Null nested objects and null class elements were replaced by new instances; the null array stays null.
    EXPECT_EQ(Call("NestedState", {Obj(everything)}), "set set null");
}

// Short ASCII texts are narrowed on the stack, others converted by the runtime: both give the same
// text at the edge of the narrowed length, up to a NUL, past ASCII and with escapes.
TEST(ZadiZuzerez, StringFieldsOfEveryLengthAndKindPrintTheirText)
{
    // The lengths 255, 256 and 257 lie on both sides of the edge. In wideAtEnd the last character
    // is two bytes of UTF-8, and in quoted both the quotes and the backslash must come out
    // escaped.
    const std::string expected = "{\"t255\":\"" + std::string(255, 'a') + "\",\"t256\":\"" + std::string(256, 'b') +
                                 "\",\"t257\":\"" + std::string(257, 'c') + "\",\"withNul\":\"ab\",\"wideAtEnd\":\"" +
                                 std::string(200, 'd') + "\xc3\xa9\",\"quoted\":\"say \\\"hi\\\"\\\\\"}";
    EXPECT_EQ(Call("ToJson", {Obj(Invoke("NewTexts", {})), Flag(false)}), expected);
}

TEST(ZadiZuzerez, PrettyPrintingIsChosenByTheFlagAlone)
{
    MonoObject* pair = Invoke("BoxedPair", {});
    EXPECT_EQ(Call("ToJson", {Obj(pair), Flag(true)}), "{\n    \"a\": 4,\n    \"b\": 2.5\n}");
    EXPECT_EQ(Call("ToJson", {Obj(pair), Flag(false)}), R"({"a":4,"b":2.5})");
    EXPECT_EQ(Call("ToJsonDefault", {Obj(pair)}), R"({"a":4,"b":2.5})");
    MonoObject* everything = Invoke("NewEverything", {});
    std::string pretty = Call("ToJson", {Obj(everything), Flag(true)});
    // Removes the layout from the pretty text, so that what remains must equal the compact one:
    // "a": 4 becomes "a":4. Spaces inside strings are kept.
    std::string squeezed;
    bool inString = false;
    for (size_t i = 0; i < pretty.size(); ++i)
    {
        const char c = pretty[i];
        // A quote after a backslash is part of the text and does not end it. Looking one character
        // back is enough because no text in this object ends with a backslash.
        if (c == '"' && (i == 0 || pretty[i - 1] != '\\'))
            inString = !inString;
        if (inString || (c != ' ' && c != '\n'))
            squeezed += c;
    }
    EXPECT_EQ(squeezed, kEverythingCompact);
    EXPECT_NE(pretty.find("\n    \"nested\": {\n        \"x\": 5,\n        \"y\": 2\n    },\n"), std::string::npos) << pretty;
}

TEST(ZadiZuzerez, ToJsonOfNullScriptsAndEngineTypes)
{
    // A null object gives an empty text rather than {} or null. An object that has nothing to
    // print gives {} on one line even when pretty printing is asked for.
    EXPECT_EQ(Call("ToJson", {Obj(nullptr), Flag(true)}), "");
    EXPECT_EQ(Call("ToJson", {Obj(NewTestObject("JsonScript")), Flag(false)}), R"({"health":10,"title":"hero"})");
    EXPECT_EQ(Call("ToJson", {Obj(NewTestObject("JsonAsset")), Flag(false)}), R"({"speed":1.5})");
    EXPECT_EQ(Call("ToJson", {Obj(NewTestObject("EmptyScript")), Flag(true)}), "{}");
    EXPECT_EQ(Call("ToJson", {Obj(NewObjectOfEngineClass("Transform")), Flag(false)}),
              "ArgumentException: ZadiZuzerez.ToJson does not support engine types.");
}

TEST(ZadiZuzerez, FromJsonMakesObjectsOfTheGivenType)
{
    struct Case
    {
        const char* json;
        const char* type;
        const char* result;
    };
    // Fields missing in the JSON keep the value a new object has, so JsonPoint shows y as 2. Empty
    // text gives null before the type matters, even for an abstract class. {} with no type is an
    // argument error, and types that can't be created are refused by name. When a key comes twice,
    // the first value is kept.
    const Case cases[] = {
        {R"({"x": 4})", "JsonPoint", R"(JsonPoint {"x":4,"y":2})"},
        {R"({"a": 4, "b": 2.5})", "JsonPair", R"(JsonPair {"a":4,"b":2.5})"},
        {R"({"value": 3})", "JsonGeneric<int>", R"(JsonGeneric`1 {"value":3})"},
        {R"({"nested": {"x": 1}, "ints": [5]})", "JsonEverything", nullptr},
        {"", "JsonAbstract", "null"},
        {"<null>", "", "null"},
        {"", "", "null"},
        {"{}", "", "ArgumentNullException(type)"},
        {"{}", "JsonAbstract", "ArgumentException: Cannot deserialize JSON to new instances of type 'JsonAbstract.'"},
        {"{}", "IDisposable", "ArgumentException: Cannot deserialize JSON to new instances of type 'IDisposable.'"},
        {"{}", "JsonAsset", "ArgumentException: Cannot deserialize JSON to new instances of type 'JsonAsset.'"},
        {"{}", "JsonScript", "ArgumentException: Cannot deserialize JSON to new instances of type 'JsonScript.'"},
        {"{}", "Transform", "ArgumentException: Cannot deserialize JSON to new instances of type 'Transform.'"},
        {"{}", "string", "ArgumentException: Cannot deserialize JSON to new instances of type 'String.'"},
        {"{}", "int[]", "ArgumentException: Cannot deserialize JSON to new instances of type 'Int32[].'"},
        {"{}", "JsonGeneric<>", "ArgumentException: Cannot deserialize JSON to new instances of type 'JsonGeneric`1.'"},
        {"{}", "T", "ArgumentException: Cannot deserialize JSON to new instances of type 'T.'"},
        {"[1]", "JsonPoint", "ArgumentException: JSON must represent an object type."},
        {R"({"x":)", "JsonPoint", "ArgumentException: JSON parse error: Invalid value."},
        {R"({"x": 1}{})", "JsonPoint", "ArgumentException: JSON parse error: The document root must not follow by other values."},
        {R"({"x": 1, "x": 2})", "JsonPoint", R"(JsonPoint {"x":1,"y":2})"},
    };
    for (const Case& c : cases)
    {
        const std::string result = Call("FromJson", {Text(c.json), Text(c.type)});
        // A null result marks the large object, of which the start alone is compared: rfind from
        // position 0 can match nowhere else.
        if (c.result != nullptr)
            EXPECT_EQ(result, c.result) << c.json << " as " << c.type;
        else
            EXPECT_EQ(result.rfind("JsonEverything {\"baseValue\":1,", 0), 0u) << result;
    }
    // Pointer types are refused too (their printed name is the runtime's).
    EXPECT_EQ(Call("FromJson", {Text("{}"), Text("int*")}).rfind("ArgumentException: Cannot deserialize JSON to new instances of type '", 0), 0u);
    EXPECT_EQ(Call("FromJsonGeneric", {Text(R"({"a": 4, "b": 2.5})")}), "4 2.5");
}

TEST(ZadiZuzerez, FromJsonOverwriteReadsIntoTheGivenObject)
{
    // One script object is used to the end of the test, so the last result also shows that the
    // failed calls in between left health at 3.
    MonoObject* script = NewTestObject("JsonScript");
    EXPECT_EQ(Call("Overwrite", {Text(R"({"health": 3})"), Obj(script)}), R"({"health":3,"title":"hero"})");
    // Empty text is accepted before the object is looked at, so a null object matters once there
    // is JSON to read.
    EXPECT_EQ(Call("Overwrite", {Text(""), Obj(nullptr)}), "done");
    EXPECT_EQ(Call("Overwrite", {Text("<null>"), Obj(nullptr)}), "done");
    EXPECT_EQ(Call("Overwrite", {Text("{}"), Obj(nullptr)}), "ArgumentNullException(objectToOverwrite)");
    EXPECT_EQ(Call("Overwrite", {Text("{}"), Obj(NewObjectOfEngineClass("Transform"))}),
              "ArgumentException: Engine types cannot be overwritten from JSON outside of the Editor.");
    EXPECT_EQ(Call("Overwrite", {Text("nope"), Obj(script)}), "ArgumentException: JSON parse error: Invalid value.");
    EXPECT_EQ(Call("Overwrite", {Text("  "), Obj(script)}), "ArgumentException: JSON parse error: The document is empty.");
    EXPECT_EQ(Call("Overwrite", {Text("5"), Obj(script)}), "ArgumentException: JSON must represent an object type.");
    EXPECT_EQ(Call("Overwrite", {Text(R"({"title": 12})"), Obj(script)}), R"({"health":3,"title":"12"})");
}

TEST(ZadiZuzerez, ReadingKeepsMissingFieldsAndConvertsLeniently)
{
    // a is present and changes; b is absent and keeps 2; v is null, which leaves the vector as it
    // was.
    MonoObject* target = Invoke("NewReadTarget", {});
    EXPECT_EQ(Call("Overwrite", {Text(R"({"a": 5, "v": null, "letter": 66})"), Obj(target)}),
              R"({"a":5,"b":2,"s":"","arr":[],"flags":[],"colors":[],"v":{"x":1.0,"y":2.0,"z":3.0},"nested":{"x":0,"y":2},)"
              R"("points":[],"pairs":[],"big":0,"ubig":0,"letter":66})");
    // A fresh target keeps the earlier values out of this case. The two big numbers are the
    // largest long and ulong, which a double could not hold exactly. For b, the leading digits of
    // 7x are taken as 7.
    target = Invoke("NewReadTarget", {});
    EXPECT_EQ(Call("Overwrite", {Text(R"({"v": {"x": 9}, "big": 9223372036854775807, "ubig": 18446744073709551615, "b": "7x"})"), Obj(target)}),
              R"({"a":1,"b":7,"s":"","arr":[],"flags":[],"colors":[],"v":{"x":9.0,"y":2.0,"z":3.0},"nested":{"x":0,"y":2},)"
              R"("points":[],"pairs":[],"big":9223372036854775807,"ubig":18446744073709551615,"letter":0})");
}

TEST(ZadiZuzerez, ReadingStringsNestedObjectsAndArrays)
{
    struct Case
    {
        const char* json;
        const char* state; // s | nested | arr | flags | colors
    };
    // For s and arr, absent and null differ: an absent field stays null, a null in the JSON gives
    // an empty string or array. Among the flags a non-zero number is true, and the text x is
    // false. For colors the state is the element count and then the channels, as in 1:255,0,0,255.
    const Case cases[] = {
        {"{}", "null|set|null|null|null"},
        {R"({"s": null})", "''|set|null|null|null"},
        {R"({"s": "hi", "arr": [1, 2, 3]})", "'hi'|set|1,2,3|null|null"},
        {R"({"arr": null})", "null|set||null|null"},
        {R"({"flags": [true, false, 1, 0, 2, "x"]})", "null|set|null|True,False,True,False,True,False|null"},
        {R"({"colors": [{"r": 255, "g": 0, "b": 0, "a": 255}]})", "null|set|null|null|1:255,0,0,255"},
        {R"({"colors": []})", "null|set|null|null|0:"},
        // Strings: escapes, text beyond ASCII, a NUL ending the text, numbers and booleans as text.
        {R"({"s": "tab\t\"q\u00e9\u20ac\ud83d\ude00"})", "'tab\t\"q\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80'|set|null|null|null"},
        {R"({"s": "ab\u0000cd"})", "'ab'|set|null|null|null"},
        {R"({"s": ""})", "''|set|null|null|null"},
        {R"({"s": 12})", "'12'|set|null|null|null"},
        {R"({"s": true})", "'true'|set|null|null|null"},
    };
    for (const Case& c : cases)
    {
        MonoObject* target = Invoke("NewReadTarget", {});
        Call("Overwrite", {Text(c.json), Obj(target)});
        EXPECT_EQ(Call("Arrays", {Obj(target)}), c.state) << c.json;
    }
    // Long texts, plain and with a character beyond ASCII at the end, read whole.
    for (const std::string& text : {std::string(255, 'x'), std::string(256, 'y'), std::string(300, 'z'), std::string(300, 'w') + "\xc3\xa9"})
    {
        MonoObject* target = Invoke("NewReadTarget", {});
        const std::string json = "{\"s\": \"" + text + "\"}";
        Call("Overwrite", {Text(json.c_str()), Obj(target)});
        EXPECT_EQ(Call("Arrays", {Obj(target)}), "'" + text + "'|set|null|null|null") << text.size();
    }
}

TEST(ZadiZuzerez, ArrayFieldsKeepTheirArrayOnlyWhenTheLengthMatches)
{
    MonoObject* target = Invoke("NewReadTarget", {});
    // The length argument is an int: this call is made with the typed invocation directly.
    auto setArray = [&](int length) {
        ScriptingInvocation invocation(scripting_class_get_method_from_name(TestClass("JsonCalls"), "SetArray", 2));
        invocation.arguments.AddObject(target);
        invocation.arguments.AddInt(length);
        invocation.Invoke();
    };
    auto array = [&]() { return Invoke("ArrayOf", {Obj(target)}); };
    setArray(2);
    MonoObject* before = array();
    // Two elements go into an array of two, so the same object is expected afterwards; with a
    // length of 3 below, a different one is.
    Call("Overwrite", {Text(R"({"arr": [1, 2]})"), Obj(target)});
    EXPECT_EQ(array(), before);
    setArray(3);
    before = array();
    Call("Overwrite", {Text(R"({"arr": [1, 2]})"), Obj(target)});
    EXPECT_NE(array(), before);
    EXPECT_EQ(Call("Arrays", {Obj(target)}), "null|set|1,2|null|null");
    setArray(3);
    {
        ScriptLogCapture log;
        // A number where an array belongs is logged once and leaves an empty array, not the old
        // one of three.
        Call("Overwrite", {Text(R"({"arr": 7})"), Obj(target)});
        EXPECT_EQ(log.Count("Unexpected node type."), 1);
    }
    EXPECT_EQ(Call("Arrays", {Obj(target)}), "null|set||null|null");
}

TEST(ZadiZuzerez, ClassAndStructArraysReadElementByElement)
{
    MonoObject* target = Invoke("NewReadTarget", {});
    // Elements are made as new objects and then read into: {"x":1} keeps the constructor's y of 2,
    // and {"y":5} the default x of 0.
    EXPECT_EQ(Call("Overwrite", {Text(R"({"points": [{"x": 1}, {"y": 5}], "pairs": [{"a": 3, "b": 0.25}]})"), Obj(target)}),
              R"({"a":1,"b":2,"s":"","arr":[],"flags":[],"colors":[],"v":{"x":1.0,"y":2.0,"z":3.0},"nested":{"x":0,"y":2},)"
              R"("points":[{"x":1,"y":2},{"x":0,"y":5}],"pairs":[{"a":3,"b":0.25}],"big":0,"ubig":0,"letter":0})");
    ScriptLogCapture log;
    // Unlike the int array, points keeps its old elements when the JSON holds a number. A null for
    // pairs empties it without a message, so the single message is from points.
    Call("Overwrite", {Text(R"({"points": 3, "pairs": null})"), Obj(target)});
    EXPECT_EQ(log.Count("Unexpected node type."), 1);
    EXPECT_NE(Call("ToJson", {Obj(target), Flag(false)}).find(R"("points":[{"x":1,"y":2},{"x":0,"y":5}],"pairs":[],)"), std::string::npos);
}

// Every object the read makes runs its default constructor, in the order the fields and elements
// come; an exception a constructor throws is logged and its object is still read into. Two rounds:
// the first meets each class for the first time, the second knows them all.
TEST(ZadiZuzerez, NewObjectsRunTheirConstructorsAndReportWhatTheyThrow)
{
    // The elements are numbered as they are made, 1 to 3 in items, 4 and 5 in list, 6 for single,
    // and print as number:value. Element 2 throws, yet its 6 is read. The empty object in list
    // prints -1, its value being left as made.
    const char* json = R"({"items":[{"value":5},{"value":6},{"value":7}],"list":[{"value":8},{}],"single":{"value":9},)"
                       R"("broken":[{"value":1},{}],"numbers":[4,5]})";
    for (int round = 0; round < 2; ++round)
    {
        ScriptLogCapture log;
        EXPECT_EQ(Call("CountedElements", {Text(json)}), "items 1:5 2:6 3:7 | list 4:8 5:-1 | single 6:9 | broken 1 0 | numbers 4,5")
            << round;
        // The refusing constructor's exception, with the trace listeners get: the constructor alone.
        int refused = 0;
        // Counted by exact message, not by substring, and the stack trace must hold the
        // constructor's frame alone.
        for (const CapturedLogEntry& entry : log.Entries())
            if (entry.message == "InvalidOperationException: element 2 refused")
            {
                ++refused;
                EXPECT_EQ(entry.stackTrace, "JsonCountedElement.:ctor ()\n") << round;
            }
        EXPECT_EQ(refused, 1) << round << log.All();
        // The failing static initializer is reported for each object of its class, whose constructor never ran.
        EXPECT_EQ(log.Count("TypeInitializationException: The type initializer for 'JsonBrokenStatic' threw an exception."), 2)
            << round << log.All();
        // Three entries in all: one refusal and two failures of the static initializer. Anything
        // further in the log fails the test.
        EXPECT_EQ(log.Entries().size(), 3u) << round << log.All();
    }
}

TEST(ZadiZuzerez, CallbacksRunOncePerConversion)
{
    MonoObject* callbacks = Invoke("NewCallbacks", {});
    // The callback before writing has run by the time the fields are printed, so the text already
    // shows before as 1.
    EXPECT_EQ(Call("ToJson", {Obj(callbacks), Flag(false)}), R"({"value":0,"before":1,"after":0})");
    EXPECT_EQ(Call("CallbackCounts", {Obj(callbacks)}), "1 0");
    Call("Overwrite", {Text(R"({"value": 4})"), Obj(callbacks)});
    // Overwrite reads (after + 1) and then the describing ToJson writes (before + 1).
    EXPECT_EQ(Call("CallbackCounts", {Obj(callbacks)}), "2 1");
}

TEST(ZadiZuzerez, TheModuleAddsTheJSONListsToEveryClassCache)
{
    ModuleCallbacks callbacks = GetModuleCallbacks(kModuleJSONSerialize);
    ASSERT_NE(callbacks.setup, nullptr);
    ASSERT_NE(callbacks.cleanup, nullptr);
    EXPECT_EQ(callbacks.registerClasses, nullptr);
    const char* const* names = GetJSONSerializeBindingNames();
    EXPECT_STREQ(names[0], "QorvaEngine.ZadiZuzerez::ToJson");
    EXPECT_STREQ(names[1], "QorvaEngine.ZadiZuzerez::FromJson");
    EXPECT_STREQ(names[2], "QorvaEngine.ZadiZuzerez::FromJsonOverwrite");
    EXPECT_EQ(names[3], nullptr);

    // The test calls setup itself, so the JSON lists are present in a cache made between here and
    // cleanup.
    callbacks.setup();
    uint8_t warned = 0;
    ScriptFieldCommandCache* cache = CreateScriptFieldCommandCache(TestClass("JsonScript"), warned);
    ASSERT_NE(cache, nullptr);
    // Checked first, because with fewer than two entries the unsigned index count - 2 would wrap
    // around.
    ASSERT_GE(cache->count, 2u);
    EXPECT_EQ(cache->entries[cache->count - 2].kind, kScriptTransferJSONRead);
    EXPECT_EQ(cache->entries[cache->count - 1].kind, kScriptTransferJSONWrite);
    EXPECT_EQ(cache->entries[cache->count - 1].commands.size(), 2u);
    DestroyScriptFieldCommandCache(cache);
    callbacks.cleanup();
    // After cleanup a new cache is built without the JSON write list. The kind is compared by its
    // low byte, so a list with higher bits set would be caught too.
    cache = CreateScriptFieldCommandCache(TestClass("JsonScript"), warned);
    for (uint32_t i = 0; i < cache->count; ++i)
        EXPECT_NE(cache->entries[i].kind & 0xFF, kScriptTransferJSONWrite);
    DestroyScriptFieldCommandCache(cache);
}

TEST(ZadiZuzerez, GradientAndRectOffsetWrappersHaveTheirObjectForms)
{
    ScriptingInvocation make(scripting_class_get_method_from_name(TestClass("JsonWrappers"), "Make", 0));
    MonoObject* wrappers = make.Invoke();
    ASSERT_NE(wrappers, nullptr);
    // The start and the end of the text are compared; the keys in the middle of the gradient are
    // left out.
    const std::string text = Call("ToJson", {Obj(wrappers), Flag(false)});
    EXPECT_EQ(text.rfind(R"({"offset":{"m_Left":1,"m_Right":2,"m_Top":3,"m_Bottom":4},)"
                         R"("nullOffset":{"m_Left":0,"m_Right":0,"m_Top":0,"m_Bottom":0},)"
                         R"("gradient":{"key0":{"r":255,"g":255,"b":255,"a":255},)", 0), 0u) << text;
    EXPECT_NE(text.find(R"("m_NumColorKeys":2,"m_NumAlphaKeys":2},"offsets":[{"m_Left":5,"m_Right":6,"m_Top":7,"m_Bottom":8},)"
                        R"({"m_Left":0,"m_Right":0,"m_Top":0,"m_Bottom":0}]})"), std::string::npos) << text;
    auto describe = [&]() {
        ScriptingInvocation invocation(scripting_class_get_method_from_name(TestClass("JsonWrappers"), "Describe", 1));
        invocation.arguments.AddObject(wrappers);
        return std::string(scripting_cpp_string_for(reinterpret_cast<MonoString*>(invocation.Invoke())).c_str());
    };
    // Writing leaves null wrappers null.
    EXPECT_EQ(describe(), "null|null|2:5");
    // After reading, nullOffset and the gradient exist, and offsets has shrunk from two elements
    // to the one in the JSON, with 9 as its left side.
    Call("Overwrite", {Text(R"({"nullOffset": {"m_Left": 3}, "gradient": {"m_NumColorKeys": 1}, "offsets": [{"m_Left": 9}]})"), Obj(wrappers)});
    EXPECT_EQ(describe(), "3,0|2,65535|1:9");
}

// The benchmark's record shape (a list of classes with scalar, string, vector and array fields) in
// both layouts, byte for byte.
TEST(ZadiZuzerez, RecordListsPrintTheSameTextInBothLayouts)
{
    ScriptingInvocation make(scripting_class_get_method_from_name(TestClass("JsonBenchHolder"), "Make", 1));
    // Two records are enough to show the separator between elements and the values that change
    // with the index: weight is 0 then 0.25, and tags are 0, 1 then 1, 2.
    make.arguments.AddInt(2);
    MonoObject* holder = make.Invoke();
    ASSERT_NE(holder, nullptr);
    QorvaStr compact;
    JsonToStringForObject(holder, compact, false);
    QorvaStr pretty;
    JsonToStringForObject(holder, pretty, true);
    EXPECT_EQ(std::string(compact.c_str(), compact.size()),
              R"({"records":[{"id":0,"weight":0.0,"score":0.0,"alive":true,"name":"record 0",)"
              R"("position":{"x":0.0,"y":0.0,"z":0.5},"tags":[0,1]},)"
              R"({"id":1,"weight":0.25,"score":0.3333333333333333,"alive":false,"name":"record 1",)"
              R"("position":{"x":1.0,"y":-1.0,"z":0.5},"tags":[1,2]}]})");
    // The layout uses four spaces per level, one space after a colon and a separate line for each
    // array element, and the text ends at the closing brace without a newline.
    EXPECT_EQ(std::string(pretty.c_str(), pretty.size()),
              "{\n"
              "    \"records\": [\n"
              "        {\n"
              "            \"id\": 0,\n"
              "            \"weight\": 0.0,\n"
              "            \"score\": 0.0,\n"
              "            \"alive\": true,\n"
              "            \"name\": \"record 0\",\n"
              "            \"position\": {\n"
              "                \"x\": 0.0,\n"
              "                \"y\": 0.0,\n"
              "                \"z\": 0.5\n"
              "            },\n"
              "            \"tags\": [\n"
              "                0,\n"
              "                1\n"
              "            ]\n"
              "        },\n"
              "        {\n"
              "            \"id\": 1,\n"
              "            \"weight\": 0.25,\n"
              "            \"score\": 0.3333333333333333,\n"
              "            \"alive\": false,\n"
              "            \"name\": \"record 1\",\n"
              "            \"position\": {\n"
              "                \"x\": 1.0,\n"
              "                \"y\": -1.0,\n"
              "                \"z\": 0.5\n"
              "            },\n"
              "            \"tags\": [\n"
              "                1,\n"
              "                2\n"
              "            ]\n"
              "        }\n"
              "    ]\n"
              "}");
}
