#include "Mono/Tests/Hosted/HostedTestSupport.h"

#include "Mono/ManagedExceptionLog.h"
#include "Mono/MethodInvocation.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingStrings.h"

#include <cstdio>
#include <gtest/gtest.h>

#include <string>

namespace
{
std::string LastArgument()
{
    MonoClass* target = TestScriptClass("ArgumentTarget");
    MonoString* value = nullptr;
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), target), mono_class_get_field_from_name(target, "last"), &value);
    return scripting_cpp_string_for(value).c_str();
}

template<class T>
MonoObject* Box(MonoClass* klass, T value)
{
    return mono_value_box(mono_domain_get(), klass, &value);
}

TEST(MethodArguments, OneValueIsConvertedToTheParameterOrHandedToTheManagedBinder)
{
    GameObject* go = MakeScriptObject("Args", "ArgumentTarget", true);
    MonoBehaviour* behaviour = GetScript(*go);
    CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
    MonoClass* otherStruct = TestScriptClass("OtherStruct");
    struct Case { const char* method; MonoObject* value; const char* expected; bool throws; };
    const Case cases[] = {
        {"TakeFloat", Box(common.int32, 3), "float 3", false},
        {"TakeInt", Box(common.doubleClass, 2.9), "int 2", false},
        {"TakeInt", Box(common.single, -2.9f), "int -2", false},
        {"TakeDouble", Box(common.single, 1.5f), "double 1.5", false},
        {"TakeBool", Box(common.boolean, (uint8_t)1), "bool True", false},
        {"TakeString", reinterpret_cast<MonoObject*>(scripting_string_new("text")), "string text", false},
        {"TakeObject", Box(common.int32, 4), "object 4", false},
        {"TakeBehaviour", behaviour->GetInstance(), "behaviour ArgumentTarget", false},
        {"TakeNothing", Box(common.int32, 9), "nothing", false},
        // A struct of another type: the managed binder finds no method and throws (nothing called).
        {"TakeStruct", Box(otherStruct, 1), "nothing", true},
    };
    for (const Case& c : cases)
    {
        MonoObject* exception = nullptr;
        behaviour->CallMethodWithArgument(behaviour->FindMethod(c.method), c.value, &exception);
        EXPECT_EQ(exception != nullptr, c.throws) << c.method << (exception ? mono_class_get_name(mono_object_get_class(exception)) : "");
        EXPECT_EQ(LastArgument(), c.expected) << c.method;
    }

    HostedLogCapture log;
    MonoObject* exception = nullptr;
    EXPECT_EQ(behaviour->CallMethodWithArgument(behaviour->FindMethod("TakeTwo"), Box(common.int32, 1), &exception), nullptr);
    EXPECT_EQ(log.Count("Failed to call function TakeTwo of class ArgumentTarget\n"
                        "Calling function TakeTwo with 1 parameter but the function requires 2."), 1) << log.All();
    EXPECT_EQ(behaviour->CallMethodWithArgument(behaviour->FindMethod("TakeInt"), nullptr, &exception), nullptr);
    EXPECT_EQ(log.Count("Calling function TakeInt with no parameters but the function requires 1."), 1);
    DestroyGameObjectNow(go);
}

TEST(MethodArguments, FloatFormattingWorksWithTheClassLibrarysNativeHalf)
{
    EXPECT_STREQ(scripting_cpp_string_for(reinterpret_cast<MonoString*>(CallStatic("FormatProbe", "FloatText"))).c_str(), "1.5");
}

TEST(MethodArguments, TheMethodCacheFindsInstanceMethodsAndForgetsThemOnReload)
{
    MonoClass* klass = TestScriptClass("Receiver");
    ScriptingMethodMono ping = FindMethodCached(klass, "Ping");
    ASSERT_TRUE(ping);
    EXPECT_STREQ(scripting_method_get_name(ping), "Ping");
    EXPECT_EQ(FindMethodCached(klass, "Ping"), ping);
    EXPECT_FALSE(FindMethodCached(klass, "NoSuchMethod"));
    EXPECT_FALSE(FindMethodCached(TestScriptClass("Trace"), "Take")); // static: not an instance method
    ClearMethodCache();
    EXPECT_EQ(FindMethodCached(klass, "Ping"), ping);
}

TEST(MethodSearch, FlagsFilterInstanceStaticAndParameterlessMethods)
{
    MonoClass* derived = TestScriptClass("DerivedWithStaticUpdate");
    EXPECT_STREQ(mono_class_get_name(scripting_method_get_class(scripting_class_find_method_with_flags(derived, "Update", -1, kMethodInstanceOnly))),
                 "BaseWithUpdate");
    EXPECT_STREQ(mono_class_get_name(scripting_method_get_class(scripting_class_find_method_with_flags(derived, "Update", -1, kMethodStaticOnly | kMethodWithoutParameters))),
                 "DerivedWithStaticUpdate");
    EXPECT_FALSE(scripting_class_find_method_with_flags(derived, "Update", -1, kMethodInstanceOnly | kMethodDontSearchBaseClasses));
    EXPECT_FALSE(scripting_class_find_method_with_flags(TestScriptClass("ArgumentTarget"), "TakeInt", -1, kMethodWithoutParameters));
    EXPECT_EQ(scripting_method_get_nth_argument_type(scripting_class_find_method_with_flags(TestScriptClass("ArgumentTarget"), "TakeInt", 1, 0), -1), nullptr);
}

// Raising skips the raising frame's destructors, so the probes copy the text onto the stack first
// (a heap string alive at the raise would never be freed). The buffer holds the longest probe text.
const size_t kRaiseProbeTextSize = 8192;
void CopyRaiseProbeText(MonoString* text, char (&buffer)[kRaiseProbeTextSize])
{
    const QorvaStr utf8 = scripting_cpp_string_for(text);
    std::snprintf(buffer, sizeof(buffer), "%s", utf8.c_str());
}
void RaiseNullBinding(MonoString* text)
{
    char buffer[kRaiseProbeTextSize];
    CopyRaiseProbeText(text, buffer);
    Scripting::RaiseNullException("%s", buffer);
}
void RaiseEngineBinding(MonoString* text)
{
    char buffer[kRaiseProbeTextSize];
    CopyRaiseProbeText(text, buffer);
    Scripting::RaiseEngineException("%s", buffer);
}
void RaiseNullObjectBinding() { Scripting::RaiseNullExceptionObject(nullptr); }
void RaiseIfNullBinding(int isNull) { Scripting::RaiseIfNull(isNull ? nullptr : &isNull); }

std::string CatchRaise(int which, const std::string& text)
{
    ScriptingInvocation invocation(scripting_class_get_method_from_name(TestScriptClass("RaiseProbe"), "Catch", 2));
    invocation.arguments.AddInt(which);
    invocation.arguments.AddString(text.c_str());
    return scripting_cpp_string_for(reinterpret_cast<MonoString*>(invocation.Invoke())).c_str();
}

TEST(RaisedExceptions, BindingsRaiseIntoTheCallingScriptWithTheMessageCut)
{
    scripting_add_internal_call("RaiseProbe::RaiseNull", reinterpret_cast<const void*>(RaiseNullBinding));
    scripting_add_internal_call("RaiseProbe::RaiseEngine", reinterpret_cast<const void*>(RaiseEngineBinding));
    scripting_add_internal_call("RaiseProbe::RaiseNullObject", reinterpret_cast<const void*>(RaiseNullObjectBinding));
    scripting_add_internal_call("RaiseProbe::RaiseIfNull", reinterpret_cast<const void*>(RaiseIfNullBinding));
    EXPECT_EQ(CatchRaise(0, "object is gone"), "NullReferenceException:14:object is go");
    EXPECT_EQ(CatchRaise(1, "engine says no"), "QorvaException:14:engine says ");
    EXPECT_EQ(CatchRaise(2, ""), "NullReferenceException:0:");
    EXPECT_EQ(CatchRaise(3, "not null"), "none");
    EXPECT_EQ(CatchRaise(0, std::string(6000, 'x')), "NullReferenceException:5119:xxxxxxxxxxxx");
}

void RaiseKindBinding(int which, MonoString* text)
{
    // The script's text is only ever a format argument.
    char message[kRaiseProbeTextSize];
    CopyRaiseProbeText(text, message);
    switch (which)
    {
    case 0: Scripting::RaiseNullException("%s", message);
    case 1: Scripting::RaiseArgumentException("%s", message);
    case 2: Scripting::RaiseInvalidOperationException("%s", message);
    case 3: Scripting::RaiseInvalidCastException("%s", message);
    case 4: Scripting::RaiseIndexOutOfRangeException("%s", message);
    case 5: Scripting::RaiseSecurityException("%s", message);
    case 6: Scripting::RaiseEngineException("%s", message);
    case 7: Scripting::RaiseNullExceptionObject(nullptr);
    case 8: Scripting::RaiseArgumentNullException(message);
    case 9: Scripting::RaiseIfNull(nullptr); break;
    default: Scripting::RaiseIfNull(&which); break;
    }
}

std::string CatchRaiseKind(int which, const char* text)
{
    ScriptingInvocation invocation(scripting_class_get_method_from_name(TestScriptClass("RaiseProbe"), "CatchKind", 2));
    invocation.arguments.AddInt(which);
    invocation.arguments.AddString(text);
    return scripting_cpp_string_for(reinterpret_cast<MonoString*>(invocation.Invoke())).c_str();
}

// Every raise as the calling script catches it: namespace, type and message.
TEST(RaisedExceptions, EveryRaiseReachesTheScriptWithItsNamespaceTypeAndText)
{
    scripting_add_internal_call("RaiseProbe::RaiseKind", reinterpret_cast<const void*>(RaiseKindBinding));
    struct Case { int which; const char* text; const char* expected; };
    const Case cases[] = {
        {0, "gone", "System|NullReferenceException|gone"},
        {1, "bad value", "System|ArgumentException|bad value"},
        {2, "not now", "System|InvalidOperationException|not now"},
        {3, "wrong type", "System|InvalidCastException|wrong type"},
        {4, "index 9", "System|IndexOutOfRangeException|index 9"},
        {5, "not allowed", "System.Security|SecurityException|not allowed"},
        {6, "engine says no", "QorvaEngine|QorvaException|engine says no"},
        {7, "ignored", "System|NullReferenceException|"},
        {8, "target", "System|ArgumentNullException|Value cannot be null.\nParameter name: target"},
        {9, "ignored", "System|NullReferenceException|(null)"},
        {10, "ignored", "none"},
        // Format characters in the script's text arrive as they were written.
        {1, "100% %s %d %n", "System|ArgumentException|100% %s %d %n"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CatchRaiseKind(c.which, c.text), c.expected) << c.which;
    }
}

TEST(ManagedStrings, ShortAsciiStringsSkipTheRuntimeAndEveryPathGivesTheSameText)
{
    struct Case { std::u16string units; std::string utf8; };
    const Case cases[] = {
        {std::u16string(256, u'a'), std::string(256, 'a')},
        {std::u16string(257, u'b'), std::string(257, 'b')},
        {u"gr\u00fc\u00dfe", "gr\xc3\xbc\xc3\x9f" "e"},
        {u"", ""},
    };
    for (const Case& c : cases)
    {
        MonoString* managed = scripting_string_new_utf16(reinterpret_cast<const uint16_t*>(c.units.c_str()));
        EXPECT_EQ(std::string(scripting_cpp_string_for(managed).c_str(), scripting_cpp_string_for(managed).size()), c.utf8);
        QorvaWStr wide = scripting_cpp_wstring_for(managed);
        EXPECT_EQ(std::u16string(wide.begin(), wide.end()), c.units);
    }
    // A short ASCII string keeps an embedded NUL; the wide conversion ends at it.
    MonoString* withNul = mono_string_new_len(mono_domain_get(), "ab\0cd", 5);
    EXPECT_EQ(scripting_cpp_string_for(withNul).size(), 5u);
    EXPECT_EQ(scripting_cpp_wstring_for(withNul).size(), 2u);
    ICallString null;
    EXPECT_TRUE(null.IsNull());
    EXPECT_TRUE(null.AsUTF8().empty());
    EXPECT_TRUE(scripting_cpp_string_for(nullptr).empty());
}

// Callers hand the address of an empty buffer, which may be null (an empty array that never
// allocated); a null address with a length is refused the same way. Each answers the empty string
// without the runtime reading the address.
TEST(ManagedStrings, NoTextOrNoLengthMakesTheEmptyString)
{
    const char text[] = "abc";
    struct Case { const char* text; uint32_t length; };
    const Case cases[] = {{nullptr, 0}, {nullptr, 7}, {nullptr, 0xFFFFFFFFu}, {text, 0}};
    for (const Case& c : cases)
    {
        MonoString* made = scripting_string_new_len(c.text, c.length);
        ASSERT_NE(made, nullptr) << c.length;
        EXPECT_TRUE(scripting_cpp_string_for(made).empty()) << c.length;
    }
    EXPECT_TRUE(scripting_cpp_string_for(scripting_string_new(nullptr)).empty());
    EXPECT_TRUE(scripting_cpp_string_for(scripting_string_new_utf16(nullptr)).empty());
    EXPECT_EQ(scripting_cpp_string_for(scripting_string_new_len(text, 2)), "ab");
}

TEST(ManagedExceptions, AnExceptionEntryCarriesTheMessageAndTheProcessedTrace)
{
    HostedLogCapture log;
    ScriptingInvocation invocation(scripting_class_get_method_from_name(TestScriptClass("ThrowingBehaviour"), "ThrowWrapped", 0));
    invocation.objectInstanceIDContextForException = 7;
    MonoObject* exception = nullptr;
    EXPECT_EQ(invocation.Invoke(&exception), nullptr);
    ASSERT_NE(exception, nullptr);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "QorvaException: wrapped failure");
    EXPECT_EQ(log.Entries()[0].logType, 4); // exception
    ManagedExceptionInfo info;
    ExtractManagedExceptionInfo(exception, info);
    EXPECT_NE(info.processedStackTrace.find("ThrowingBehaviour:ThrowWrapped ()"), QorvaStr::npos) << info.processedStackTrace.c_str();
    EXPECT_NE(info.rawStackTrace.find("Inner exception: InvalidOperationException: plain failure"), QorvaStr::npos);
    EXPECT_EQ(info.line, -1); // no debug information loaded: no "(at file:line)" frame
    EXPECT_TRUE(info.file.empty());
}
} // namespace
