#pragma once

// What the picture tests of the script bindings share: the GLSL of their flat-colour and copy
// shaders (the plain GL program compiles the same text), the text of a one-pass test shader, the
// call into the C# checks, and the plain GL program built from a text that holds both stages.

#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "Mono/MonoManager.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingStrings.h"
#include "Tools/DemoGame/BuiltinShaderGLSL.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace PictureTestSupport
{
// A flat "_Color".
inline const std::string kPictureColourGLSL = R"(#version 330
#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
in vec4 in_POSITION0;
void main() { gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0); }
#endif
#ifdef FRAGMENT
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = _Color; }
#endif
)";

// The built-in "Hidden/BlitCopy" the demo ships.
inline const std::string kPictureBlitCopyGLSL = std::string("#version 330\n") + BuiltinShaderGLSL::kBlitCopy;

// A shader of one pass with the given render state whose "glcore " vertex program holds the GLSL.
inline std::string PictureShaderText(const char* name, const char* properties, const std::string& glsl,
                                     const char* state = "ZTest Always ZWrite Off Cull Off")
{
    return std::string("Shader \"") + name + "\" {\nProperties { " + properties + " }\nSubShader {\n  Pass {\n    " + state +
           "\n    Program \"vp\" {\n      SubProgram \"glcore \" {\n\"" + glsl +
           "\"\n      }\n    }\n    Program \"fp\" {\n      SubProgram \"glcore \" { }\n    }\n  }\n}\nFallback Off\n}\n";
}

// The string a static method of the test scripts' BindingChecks returns for one string argument.
inline std::string PictureCheck(const char* method, const std::string& argument)
{
    MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName("BindingChecks", "", "BindingTestScripts.dll");
    EXPECT_NE(klass, nullptr);
    if (klass == nullptr)
        return {};
    ScriptingInvocation invocation(scripting_class_get_method_from_name(klass, method, 1));
    invocation.arguments.AddString(argument.c_str());
    MonoObject* exception = nullptr;
    MonoObject* result = invocation.Invoke(&exception);
    EXPECT_EQ(exception, nullptr) << method << " threw";
    return result ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)).c_str() : std::string();
}

inline std::vector<uint8_t> PictureFromHex(const std::string& text)
{
    std::vector<uint8_t> bytes(text.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(std::stoi(text.substr(i * 2, 2), nullptr, 16));
    return bytes;
}

// The plain GL program of a "#version 330" text holding both stages in "#ifdef" blocks.
inline GLuint PictureProgram(const std::string& glsl)
{
    const std::string stages = glsl.substr(glsl.find('\n') + 1);
    const std::string vertex = "#version 330\n#define VERTEX\n" + stages;
    const std::string fragment = "#version 330\n#define FRAGMENT\n" + stages;
    return BuildReferenceProgram(vertex.c_str(), fragment.c_str());
}
} // namespace PictureTestSupport
