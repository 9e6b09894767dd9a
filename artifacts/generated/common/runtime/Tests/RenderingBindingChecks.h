#pragma once
// What the hosted checks of the rendering bindings share: calling a static method of the C#
// BindingChecks class and splitting its answer into lines.

#include "Mono/MonoManager.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingStrings.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

// A static method of BindingChecks with no argument; its string result. A managed exception fails
// the test.
inline std::string RenderingCheck(const char* method)
{
    MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName("BindingChecks", "", "BindingTestScripts.dll");
    EXPECT_NE(klass, nullptr);
    if (klass == nullptr)
        return {};
    ScriptingInvocation invocation(scripting_class_get_method_from_name(klass, method, 0));
    EXPECT_TRUE(invocation.method) << method;
    MonoObject* exception = nullptr;
    MonoObject* result = invocation.Invoke(&exception);
    EXPECT_EQ(exception, nullptr) << method << " threw";
    return result ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)).c_str() : std::string();
}

inline std::vector<std::string> RenderingLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
