// The one GLSL reflection on Mesa: a program with every value and sampler kind and the program
// generator's names is reflected and compared with the list that Data/reflection_golden.py derives
// from the program's declarations alone; the draw programs' parameter view; an array name without
// "[0]" (made by a stand-in for glGetActiveUniform) is refused with the message.
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "GfxDevice/opengles/GLSLReflectionGLES.h"
#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "Foundation/Log/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string ReflectionDataPath(const char* name)
{
    return std::string(QORVA_GLES_TEST_DATA) + "/" + name;
}

// A file that cannot be opened gives an empty string and no error, so callers must check for it or
// compare with text that is not empty.
std::string ReadReflectionText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const char* const kReflectionVertex = R"(#version 330
out vec2 uv;
void main()
{
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    uv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
})";

// Writes the reflection as one line of text per block, sampler and value, in the format of the
// golden file. Units and bindings are left out, so the test checks them separately.
std::string ReflectionListing(const GLSLProgramReflectionGLES& r)
{
    std::vector<std::string> lines;
    for (const GLSLBlockGLES& b : r.blocks)
        lines.push_back("block " + b.name);
    for (const GLSLSamplerGLES& s : r.samplers)
        lines.push_back("texture " + s.name + " dim=" + std::to_string(s.dimension));
    for (const GLSLValueGLES& v : r.values)
    {
        // A negative index means the value stands outside any block and is listed with "-".
        const std::string block = v.block >= 0 ? r.blocks[size_t(v.block)].name : "-";
        lines.push_back("value " + v.name + " kind=" + std::to_string(v.kind) + " columns=" + std::to_string(v.columns) +
                        " rows=" + std::to_string(v.rows) + " array=" + std::to_string(v.arraySize) + " block=" + block +
                        " matrix=" + std::to_string(v.matrixFlags));
    }
    // Sorting by text makes the listing independent of the order in which the driver reports
    // uniforms. The golden file must be sorted the same way.
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Global because the listener is a plain function and cannot carry state of its own.
std::vector<std::string> gReflectionLog;
void RecordReflectionLog(const QorvaStr& message, const QorvaStr&, int, bool) { gReflectionLog.push_back(message.c_str()); }

void (*gRealGetActiveUniform)(GLuint, GLuint, GLsizei, GLsizei*, GLint*, GLenum*, GLchar*) = nullptr;
// A driver that names one array without its "[0]".
void GetActiveUniformWithoutIndex(GLuint program, GLuint index, GLsizei size, GLsizei* length, GLint* count, GLenum* type,
                                  GLchar* name)
{
    // The real call fills in the result first, and just one name is altered afterwards.
    gRealGetActiveUniform(program, index, size, length, count, type, name);
    if (std::strcmp(name, "_Weights[0]") == 0)
    {
        // "_Weights" has 8 characters, so a terminator at index 8 cuts off "[0]". The length is
        // corrected to match, as GL counts it without the terminator, and it may be null because
        // GL allows that.
        name[8] = 0;
        if (length != nullptr)
            *length = 8;
    }
}
}  // namespace

TEST(GLESReflectionChild, EveryKindMatchesTheGoldenList)
{
    GLES_CHILD_ONLY();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    const std::string fragment = ReadReflectionText(ReflectionDataPath("ReflectionKinds.frag"));
    // Catches a missing data file here, before an empty shader leads to a less clear failure.
    ASSERT_FALSE(fragment.empty());
    const GLuint program = BuildReferenceProgram(kReflectionVertex, fragment.c_str());
    ASSERT_NE(program, 0u);

    // The driver does report a built-in uniform; the reflection leaves it out.
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    bool driverHasBuiltin = false;
    for (GLint i = 0; i < count; ++i)
    {
        char name[256] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, GLuint(i), sizeof(name), nullptr, &size, &type, name);
        driverHasBuiltin |= std::strncmp(name, "gl_", 3) == 0;
    }
    // Without a gl_ uniform in the driver's list, its absence from the reflection would prove
    // nothing.
    EXPECT_TRUE(driverHasBuiltin);

    ApiGLES& api = device->GetApi();
    GLSLProgramReflectionGLES reflection;
    // Besides filling the reflection, this sets the sampler units in the program; the loop below
    // reads them back from GL.
    ReflectGLSLProgram(api, program, reflection);
    EXPECT_EQ(ReflectionListing(reflection), ReadReflectionText(ReflectionDataPath("ReflectionKinds.golden")));
    // Samplers get the units in their order, set in the program.
    for (const GLSLSamplerGLES& s : reflection.samplers)
    {
        // The reflection lists this sampler without its hlslcc_zcmp prefix, but GL knows it by the
        // declared name alone.
        const std::string glName = s.name == "_ShadowCube" ? "hlslcc_zcmp_ShadowCube" : s.name;
        // If the uniform is not found, the query fails and leaves -1, which then differs from the
        // expected unit.
        GLint unit = -1;
        glGetUniformiv(program, glGetUniformLocation(program, glName.c_str()), &unit);
        EXPECT_EQ(unit, s.unit) << s.name;
    }
    // Stops the test here on a mismatch, since blocks[0] is read next.
    ASSERT_EQ(reflection.blocks.size(), 1u);
    EXPECT_EQ(reflection.blocks[0].binding, 0);
    EXPECT_FALSE(reflection.blocks[0].instancing);

    // The draw programs' view keeps the kinds and the vector-array flag of generated matrices.
    GpuProgramParameters params;
    FillGpuProgramParameters(reflection, params);
    EXPECT_EQ(params.GetTextureParams().size(), 4u);
    ASSERT_EQ(params.GetConstantBuffers().size(), 1u);
    EXPECT_EQ(params.GetConstantBuffers()[0].values.size(), 3u);
    // Searches the values outside constant buffers. The pointer returned points into params, and
    // null means the name is not there.
    auto find = [&](const char* name) -> const GpuProgramValueParameter* {
        const int id = Tinctor::FastPropertyName(name).index;
        for (const GpuProgramValueParameter& p : params.GetValueParams())
            if (p.nameId == id)
                return &p;
        return nullptr;
    };
    // Columns are name, type, rows and flags. The two matrices generated as vector arrays carry
    // flags 3 and the plain one carries 1, so bit 2 tells them apart. _Rotation has 3 rows where
    // the other matrices have 4.
    for (const auto& [name, type, rows, flags] : {std::tuple<const char*, int, int, int>{"_Flip", 2, 1, 0},
                                                  {"_Count", 3, 1, 0},
                                                  {"_Cells", 1, 1, 0},
                                                  {"_Transform", 0, 4, 3},
                                                  {"_Rotation", 0, 3, 3},
                                                  {"_Plain", 0, 4, 1}})
    {
        const GpuProgramValueParameter* p = find(name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(p->type, type) << name;
        EXPECT_EQ(p->rows, rows) << name;
        // Compares the two low bits and ignores the rest of the flags.
        EXPECT_EQ(p->flags & 3, flags & 3) << name;
    }

    // An array whose name lacks "[0]" is refused with the message.
    SetLogMessageListener(RecordReflectionLog);
    gRealGetActiveUniform = api.glGetActiveUniform;
    api.glGetActiveUniform = GetActiveUniformWithoutIndex;
    GLSLProgramReflectionGLES refused;
    ReflectGLSLProgram(api, program, refused);
    // Put back at once, so that the device's teardown runs on the real function.
    api.glGetActiveUniform = gRealGetActiveUniform;
    SetLogMessageListener(nullptr);
    EXPECT_EQ(std::count(gReflectionLog.begin(), gReflectionLog.end(), std::string("GLSL: unsupported array parameter '_Weights'")), 1);
    // Exactly one value is missing, so refusing an array does not drop the values around it.
    EXPECT_EQ(refused.values.size() + 1, reflection.values.size());
    EXPECT_TRUE(std::none_of(refused.values.begin(), refused.values.end(), [](const GLSLValueGLES& v) { return v.name == "_Weights"; }));

    device->InvalidateState();
    glDeleteProgram(program);
    DestroyTestDevice(device);
}

// Runs the child test by name and shows its output if it did not pass.
TEST(GLESReflection, EveryKindMatchesTheGoldenList)
{
    const std::string output = RunGLESChild("GLESReflectionChild.EveryKindMatchesTheGoldenList", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}
