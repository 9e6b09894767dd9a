// The analytics bindings called from C# in the hosted runtime (the environment of
// BindingHostedTests.cpp registers the bindings, the analytics module's among them). The hosted
// game has no analytics manager, so every handler answers NotInitialized once its argument checks
// pass; the parameter conversions are read from the event's native side.

#include "Mono/MonoManager.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingStrings.h"
#include "Web/Cloud/CloudEventEnvelope.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace
{
MonoObject* AnalyticsCall(const char* method, MonoObject** exception)
{
    MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName("AnalyticsChecks", "", "BindingTestScripts.dll");
    EXPECT_NE(klass, nullptr);
    if (klass == nullptr)
        return nullptr;
    ScriptingInvocation invocation(scripting_class_get_method_from_name(klass, method, 0));
    EXPECT_TRUE(invocation.method) << method;
    return invocation.Invoke(exception);
}

std::string AnalyticsText(const char* method)
{
    MonoObject* exception = nullptr;
    MonoObject* result = AnalyticsCall(method, &exception);
    EXPECT_EQ(exception, nullptr) << method << " threw";
    return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)).c_str() : std::string();
}
}  // namespace

TEST(AnalyticsBindings, ArgumentChecksComeFirstAndAHandlerWithoutTheManagerAnswersNotInitialized)
{
    std::vector<std::string> lines;
    std::istringstream in(AnalyticsText("HandlerWithoutManager"));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    const std::vector<std::string> expected = {
        "NotInitialized",
        "NullReferenceException: userId is null",
        "NotInitialized",
        "NotInitialized",
        "NotInitialized",
        "NullReferenceException: productId is null",  // the product id is checked before the currency
        "NullReferenceException: currency is null",
        "NotInitialized",  // the receipt's two texts may be null
        "NullReferenceException: productId is null",
        "NullReferenceException: customEventName is null",
        "NotInitialized",
        "NullReferenceException: UserCustomEvent is null",
        "NullReferenceException: UserCustomEvent is null",  // a destroyed event, though the handler has no native object
        "NotInitialized",
        "NullReferenceException: UserCustomEvent has already been destroyed",
        "NullReferenceException: UserCustomEvent has already been destroyed",
        "NotInitialized",  // after Dispose
    };
    EXPECT_EQ(lines, expected);
}

TEST(AnalyticsBindings, EveryParameterKindReachesTheEventAsTheServiceReadsIt)
{
    MonoObject* exception = nullptr;
    MonoObject* made = AnalyticsCall("MadeEvent", &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(made, nullptr);
    const ScriptingGCHandle pin = scripting_gchandle_new(made);
    // The native event sits in the managed object's first field.
    CustomEventEnvelope* event = nullptr;
    std::memcpy(&event, reinterpret_cast<char*>(made) + 16, sizeof(event));
    ASSERT_NE(event, nullptr);
    QorvaStr json;
    event->Serialize(json, 0, nullptr);
    EXPECT_EQ(std::string(json.c_str()),
              "{\"type\":\"custom\",\"name\":\"kinds\",\"custom_params\":{\"byte\":200,\"sbyte\":-56,\"char\":65,\"short\":-300,"
              "\"ushort\":65000,\"int\":-7,\"uint\":4000000000,\"long\":-5,\"ulong\":18446744073709551611,\"double\":0.25,"
              "\"bool\":true,\"text\":\"hi\",\"boxed\":3,\"other\":2.5}}");
    // Every add answered true but the repeated name's.
    EXPECT_EQ(AnalyticsText("LastAnswers"), "1 1 1 1 1 1 1 1 1 1 1 1 0 1");
    scripting_gchandle_free(pin);
}
