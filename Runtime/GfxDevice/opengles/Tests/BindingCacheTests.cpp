// The bound-state cache's bindings and wrappers on llvmpipe, seen on the call log and read back from
// GL itself: every cached point is skipped when bound again and bound to 0 by the state reset; a
// tessellated program makes draws go out as patches with the patch size set once per change; the
// object wrappers unbind what they delete.
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "GfxDevice/opengles/GpuProgramGLES.h"
#include "GfxDevice/opengles/GraphicsCapsGLES.h"
#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/TextureIdMap.h"
#include "Platform/Windows/WinUser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace
{
const int kCacheSize = 32;

// Counts log entries that start with prefix; rfind with position 0 can match only at the start. A
// prefix ending after a comma accepts any last argument, while one with the closing parenthesis
// pins the whole call, as in glPatchParameteri(36466, 3).
int CountCalls(const char* prefix)
{
    const std::vector<std::string>& log = GetGLCallLog();
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

std::string LogText()
{
    std::string text;
    for (const std::string& call : GetGLCallLog())
        text += call + "; ";
    return text;
}

// One triangle patch: the control stage passes it on with fixed levels, the evaluation stage places
// the generated vertices.
const char kTessellatedGLSL[] = R"(#version 410
#ifdef VERTEX
in vec4 in_POSITION0;
void main() { gl_Position = in_POSITION0; }
#endif
#ifdef HULL
layout(vertices = 3) out;
void main()
{
    gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;
    gl_TessLevelOuter[0] = 2.0; gl_TessLevelOuter[1] = 2.0; gl_TessLevelOuter[2] = 2.0;
    gl_TessLevelInner[0] = 2.0;
}
#endif
#ifdef DOMAIN
layout(triangles, equal_spacing, ccw) in;
void main()
{
    gl_Position = gl_TessCoord.x * gl_in[0].gl_Position + gl_TessCoord.y * gl_in[1].gl_Position + gl_TessCoord.z * gl_in[2].gl_Position;
}
#endif
#ifdef FRAGMENT
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
#endif
)";

const char kPlainGLSL[] = R"(#version 410
#ifdef VERTEX
in vec4 in_POSITION0;
void main() { gl_Position = in_POSITION0; }
#endif
#ifdef FRAGMENT
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
#endif
)";

// Asks GL directly, past the cache, so that a cache that is wrong about GL shows up. The -1 start
// value matches neither 0 nor a generated name if the query fails and writes nothing.
GLuint IndexedBinding(GLenum query, GLuint index)
{
    GLint value = -1;
    glGetIntegeri_v(query, index, &value);
    return GLuint(value);
}

GLuint Binding(GLenum query)
{
    GLint value = -1;
    glGetIntegerv(query, &value);
    return GLuint(value);
}
}  // namespace

// ---- children ------------------------------------------------------------------------------------

TEST(GLESBindingCacheChild, EveryCachedPointIsSkippedWhenRepeatedAndResetByInvalidation)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    SetGLCallLogging(true);
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, kCacheSize, kCacheSize);
    ApiGLES& api = device->GetApi();
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    ASSERT_TRUE(caps.hasComputeShaders && caps.hasDrawIndirect && caps.hasUniformBuffers) << "llvmpipe has GL 4.5";

    GLuint buffer = 0;
    api.glGenBuffers(1, &buffer);
    // A generated name becomes a buffer object when it is first bound. The array point goes back
    // to 0 so that the buffer is then held only by the points under test.
    api.BindBuffer(kGLArrayBuffer, buffer);
    api.glBufferData(GL_ARRAY_BUFFER, 256, nullptr, GL_STATIC_DRAW);
    api.BindBuffer(kGLArrayBuffer, 0);

    // Each point: how it is bound, the call that reaches GL, and GL's own query of it.
    const struct
    {
        const char* what;
        std::function<void(GLuint)> bind;
        // The log prints GL enums as decimal numbers: 35345 is GL_UNIFORM_BUFFER. The text stops
        // before the buffer name, so it counts binds of any name, and with "0)" added it counts
        // only binds to 0.
        const char* call;
        std::function<GLuint()> query;
    } kPoints[] = {
        {"uniform buffer 5", [&](GLuint b) { api.BindUniformBufferBase(5, b); }, "glBindBufferBase(35345, 5, ",
         [] { return IndexedBinding(GL_UNIFORM_BUFFER_BINDING, 5); }},
        {"transform feedback 1", [&](GLuint b) { api.BindTransformFeedbackBufferBase(1, b); }, "glBindBufferBase(35982, 1, ",
         [] { return IndexedBinding(GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, 1); }},
        {"shader storage 7", [&](GLuint b) { api.BindShaderStorageBufferBase(7, b); }, "glBindBufferBase(37074, 7, ",
         [] { return IndexedBinding(GL_SHADER_STORAGE_BUFFER_BINDING, 7); }},
        {"atomic counter 2", [&](GLuint b) { api.BindAtomicCounterBufferBase(2, b); }, "glBindBufferBase(37568, 2, ",
         [] { return IndexedBinding(GL_ATOMIC_COUNTER_BUFFER_BINDING, 2); }},
        {"draw indirect", [&](GLuint b) { api.BindDrawIndirectBuffer(b); }, "glBindBuffer(36671, ",
         [] { return Binding(GL_DRAW_INDIRECT_BUFFER_BINDING); }},
        {"dispatch indirect", [&](GLuint b) { api.BindDispatchIndirectBuffer(b); }, "glBindBuffer(37102, ",
         [] { return Binding(GL_DISPATCH_INDIRECT_BUFFER_BINDING); }},
    };
    for (const auto& point : kPoints)
    {
        SCOPED_TRACE(point.what);
        ClearGLCallLog();
        point.bind(buffer);
        EXPECT_EQ(CountCalls(point.call), 1) << LogText();
        EXPECT_EQ(point.query(), buffer);
        ClearGLCallLog();
        point.bind(buffer);
        EXPECT_TRUE(GetGLCallLog().empty()) << "a repeated bind is skipped: " << LogText();

        // The reset binds the point to 0 on GL, and the next bind of the buffer reaches GL again.
        ClearGLCallLog();
        device->InvalidateState();
        EXPECT_EQ(CountCalls((std::string(point.call) + "0)").c_str()), 1) << LogText();
        EXPECT_EQ(point.query(), 0u);
        ClearGLCallLog();
        // Binding 0 right after the reset tells two kinds of reset apart: had the cache merely
        // forgotten the point, this would send a call. Binding the buffer then has to reach GL,
        // and the log is still empty from the check before, so the count is 1.
        point.bind(0);
        EXPECT_TRUE(GetGLCallLog().empty()) << "the reset's 0 is cached: " << LogText();
        point.bind(buffer);
        EXPECT_EQ(CountCalls(point.call), 1) << LogText();
    }
    // A deleted buffer leaves every point it was bound to at 0, in GL and in the cache alike.
    api.BindShaderStorageBufferBase(3, buffer);
    api.BindAtomicCounterBufferBase(1, buffer);
    api.DeleteBuffer(buffer);
    EXPECT_EQ(buffer, GLuint(-1));
    EXPECT_EQ(IndexedBinding(GL_SHADER_STORAGE_BUFFER_BINDING, 3), 0u);
    EXPECT_EQ(api.GetBoundBufferBase(kGLIndexedShaderStorage, 3), 0u);
    EXPECT_EQ(api.GetBoundBufferBase(kGLIndexedAtomicCounter, 1), 0u);
    // Uniform point 5 was already set to 0 by the InvalidateState of the later rounds; here only
    // the cache's view of it is checked.
    EXPECT_EQ(api.GetBoundBufferBase(kGLIndexedUniform, 5), 0u);

    // The patch size: set when it changes, forgotten by the reset.
    ClearGLCallLog();
    // The log is not cleared between the two sizes; the counted texts differ in the size, so each
    // count still stands alone. The repeated 3 must add no second call.
    api.SetPatchVertices(3);
    api.SetPatchVertices(3);
    EXPECT_EQ(CountCalls("glPatchParameteri(36466, 3)"), 1) << LogText();
    api.SetPatchVertices(4);
    EXPECT_EQ(CountCalls("glPatchParameteri(36466, 4)"), 1) << LogText();
    EXPECT_EQ(api.GetInteger(GL_PATCH_VERTICES), 4);
    device->InvalidateState();
    ClearGLCallLog();
    api.SetPatchVertices(4);
    EXPECT_EQ(CountCalls("glPatchParameteri(36466, 4)"), 1) << "after the reset the size reaches GL again: " << LogText();

    // Samplers: bound once per unit; a deleted sampler is off every unit in GL and in the cache.
    GLuint sampler = api.CreateSampler();
    ASSERT_NE(sampler, 0u);
    ClearGLCallLog();
    api.BindSampler(3, sampler);
    api.BindSampler(3, sampler);
    EXPECT_EQ(CountCalls("glBindSampler(3, "), 1) << LogText();
    api.DeleteSampler(sampler);
    EXPECT_EQ(sampler, GLuint(-1));
    // GL_SAMPLER_BINDING is answered for the active texture unit, so unit 3 has to be made active
    // for the query and unit 0 restored after it.
    api.glActiveTexture(GL_TEXTURE3);
    EXPECT_EQ(Binding(GL_SAMPLER_BINDING), 0u);
    api.glActiveTexture(GL_TEXTURE0);
    device->InvalidateState();  // the raw unit change above went behind the cache's back
    ClearGLCallLog();
    api.BindSampler(3, 0);
    api.DeleteSampler(sampler);  // -1: nothing
    EXPECT_TRUE(GetGLCallLog().empty()) << LogText();

    // Renderbuffers, shaders, programs and vertex arrays.
    GLuint renderbuffer = api.CreateRenderbuffer();
    api.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    ClearGLCallLog();
    api.DeleteRenderbuffer(renderbuffer);
    EXPECT_EQ(CountCalls("glBindRenderbuffer(36161, 0)"), 1) << "unbound first: " << LogText();
    EXPECT_EQ(renderbuffer, GLuint(-1));
    EXPECT_EQ(Binding(GL_RENDERBUFFER_BINDING), 0u);
    GLuint program = BuildReferenceProgram("#version 330\nvoid main() { gl_Position = vec4(0.0); }\n",
                                           "#version 330\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    GLuint shader = api.glCreateShader(GL_VERTEX_SHADER);
    // The delete wrappers overwrite the variables with -1, so the names are copied first for the
    // expected log.
    const GLuint programName = program, shaderName = shader;
    api.UseProgram(program, false);
    ClearGLCallLog();
    api.DeleteShader(shader);
    api.DeleteProgram(program);
    // The whole log is compared, so order counts. The program is in use, and GL would only mark a
    // current program for deletion, so glUseProgram(0) must come before glDeleteProgram. The
    // shader needs no such step.
    EXPECT_EQ(GetGLCallLog(), (std::vector<std::string>{"glDeleteShader(" + std::to_string(shaderName) + ")", "glUseProgram(0)",
                                                        "glDeleteProgram(" + std::to_string(programName) + ")"}));
    EXPECT_EQ(program, GLuint(-1));
    EXPECT_EQ(shader, GLuint(-1));
    EXPECT_EQ(api.GetCurrentProgram(), 0u);
    ClearGLCallLog();
    api.DeleteShader(shader);
    api.DeleteProgram(program);
    GLuint none = 0;
    api.DeleteProgram(none);
    EXPECT_TRUE(GetGLCallLog().empty()) << "names 0 and -1 are ignored: " << LogText();
    GLuint vertexArray = api.GenVertexArray();
    // GL counts a generated name as a vertex array only once it has been bound, so the bind comes
    // before the first IsVertexArray.
    api.BindVertexArray(vertexArray);
    EXPECT_TRUE(api.IsVertexArray(vertexArray));
    const GLuint vertexArrayName = vertexArray;
    api.DeleteVertexArray(vertexArray);
    EXPECT_FALSE(api.IsVertexArray(vertexArrayName));

    // Submit and the driver's strings.
    ClearGLCallLog();
    api.Submit(0);
    api.Submit(1);
    EXPECT_EQ(GetGLCallLog(), (std::vector<std::string>{"glFlush()", "glFinish()"}));
    // GetString takes an index in this order: 0 vendor, 1 renderer, 2 version; the check for
    // llvmpipe below reads index 1.
    const GLenum names[3] = {GL_VENDOR, GL_RENDERER, GL_VERSION};
    for (int kind = 0; kind < 3; ++kind)
        EXPECT_STREQ(api.GetString(kind), reinterpret_cast<const char*>(glGetString(names[kind])));
    EXPECT_NE(std::string(api.GetString(1)).find("llvmpipe"), std::string::npos);

    // The bits of a framebuffer of RGBA8 colour and packed depth-stencil, and of one without depth.
    ReferenceTarget target(kCacheSize, kCacheSize);
    api.BindFramebuffer(kGLDrawFramebuffer, target.framebuffer);
    FramebufferBitsGLES bits = api.QueryFramebufferBits();
    EXPECT_EQ((std::vector<GLint>{bits.red, bits.green, bits.blue, bits.alpha, bits.depth, bits.stencil, bits.samples}),
              (std::vector<GLint>{8, 8, 8, 8, 24, 8, 0}));
    GLuint colorOnly = api.GenFramebuffer();
    api.BindFramebuffer(kGLDrawFramebuffer, colorOnly);
    // Only the colour renderbuffer of the target is attached, so depth and stencil must read 0
    // rather than keep the 24 and 8 of the framebuffer before.
    api.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target.color);
    bits = api.QueryFramebufferBits();
    EXPECT_EQ((std::vector<GLint>{bits.red, bits.depth, bits.stencil}), (std::vector<GLint>{8, 0, 0}));
    api.DeleteFramebuffer(colorOnly, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    SetGLCallLogging(false);
    DestroyTestDevice(device);
    DestroyWindow(window);
}

// Switches between a tessellated and a plain program and checks, for three kinds of draw, that the
// primitive follows the current program while the patch size is sent only when it changes. The
// call log gives the arguments, and one pixel shows that the draws produce a picture.
TEST(GLESBindingCacheChild, TessellatedProgramDrawsPatchesAndSetsThePatchSizeOncePerChange)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    SetGLCallLogging(true);
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, kCacheSize, kCacheSize);
    ApiGLES& api = device->GetApi();
    ASSERT_TRUE(GetGraphicsCapsGLES().hasTessellation);

    CreateGpuProgramOutput tessOutput, plainOutput;
    GpuProgram* tessellated = device->CreateGpuProgram(kGpuProgramTypeGLSL, reinterpret_cast<const uint8_t*>(kTessellatedGLSL),
                                                       uint32_t(std::strlen(kTessellatedGLSL)), tessOutput);
    GpuProgram* plain = device->CreateGpuProgram(kGpuProgramTypeGLSL, reinterpret_cast<const uint8_t*>(kPlainGLSL),
                                                 uint32_t(std::strlen(kPlainGLSL)), plainOutput);
    ASSERT_NE(tessellated, nullptr);
    ASSERT_NE(plain, nullptr);
    GpuProgramGLES& tess = *static_cast<GpuProgramGLES*>(tessellated);
    GpuProgramGLES& flat = *static_cast<GpuProgramGLES*>(plain);
    ASSERT_TRUE(tess.IsSupported());
    ASSERT_TRUE(tess.IsTessellated());
    // Here the control stage writes 3 points and the evaluation stage reads triangles, so 3 fits
    // either source; the next test tells the two apart.
    EXPECT_EQ(tess.GetPatchVertices(), 3);
    EXPECT_FALSE(flat.IsTessellated());
    // The reset makes the cache forget the patch size, so step 0 must send it whatever the program
    // creation did. It comes before the buffers are bound because it would set the draw-indirect
    // point back to 0.
    device->InvalidateState();

    // One triangle in a buffer of its own, on attribute 0.
    const float corners[12] = {-0.8f, -0.8f, 0, 1, 0.8f, -0.8f, 0, 1, 0, 0.8f, 0, 1};
    const uint16_t indices[3] = {0, 1, 2};
    const GLuint arguments[4] = {3, 1, 0, 0};  // count, instances, first, base instance
    GLuint vertices = 0, elements = 0, indirect = 0;
    api.glGenBuffers(1, &vertices);
    api.glGenBuffers(1, &elements);
    api.glGenBuffers(1, &indirect);
    // The indirect buffer stays bound from here on: DrawArraysIndirect below passes offset 0 and
    // reads its arguments from this point.
    api.BindDrawIndirectBuffer(indirect);
    api.glBufferData(GL_DRAW_INDIRECT_BUFFER, sizeof(arguments), arguments, GL_STATIC_DRAW);
    api.BindBuffer(kGLArrayBuffer, vertices);
    api.glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
    api.BindElementArrayBuffer(elements);
    api.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    api.EnableVertexAttribArray(0);
    api.VertexAttribPointer(0, vertices, 4, GL_FLOAT, 0, 16, 0);
    api.SetCullMode(0);

    // Switching between the programs: the patch size is set on the first change to the tessellated
    // program only (it stays 3), draws are patches only while it is current.
    const struct
    {
        GpuProgramGLES* program;
        // In the expected calls 14 is GL_PATCHES, 4 is GL_TRIANGLES and 5123 is GL_UNSIGNED_SHORT.
        // The texts for indexed and indirect draws end before the pointer, whose printed form is
        // not checked.
        const char* drawArrays;
        const char* drawElements;
        const char* drawIndirect;
        // Expected patch-size calls: 1 in step 0 after the reset, 0 when the same program is used
        // again, 0 for the plain program, and 0 in step 3 because the size is still 3 from step 0.
        int patchCalls;
    } kSteps[] = {
        {&tess, "glDrawArrays(14, 0, 3)", "glDrawElements(14, 3, 5123, ", "glDrawArraysIndirect(14, ", 1},
        {&tess, "glDrawArrays(14, 0, 3)", "glDrawElements(14, 3, 5123, ", "glDrawArraysIndirect(14, ", 0},
        {&flat, "glDrawArrays(4, 0, 3)", "glDrawElements(4, 3, 5123, ", "glDrawArraysIndirect(4, ", 0},
        {&tess, "glDrawArrays(14, 0, 3)", "glDrawElements(14, 3, 5123, ", "glDrawArraysIndirect(14, ", 0},
    };
    int step = 0;
    for (const auto& s : kSteps)
    {
        SCOPED_TRACE("step " + std::to_string(step++));
        ClearGLCallLog();
        s.program->Use(api);
        EXPECT_EQ(CountCalls("glPatchParameteri(36466, 3)"), s.patchCalls) << LogText();
        EXPECT_EQ(api.IsCurrentProgramTessellated(), s.program == &tess);
        // The last argument is one instance, and the expected calls are the plain ones without an
        // instance count. Triangles are asked for in every step; the patches come from the current
        // program.
        api.DrawArrays(kPrimitiveTriangles, 0, 3, 1);
        api.DrawElements(kPrimitiveTriangles, 0, 3, 0, 1);
        api.DrawArraysIndirect(kPrimitiveTriangles, 0);
        EXPECT_EQ(CountCalls(s.drawArrays), 1) << LogText();
        EXPECT_EQ(CountCalls(s.drawIndirect), 1) << LogText();
        EXPECT_EQ(CountCalls(s.drawElements), 1) << LogText();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "GL takes every draw";
    }
    // The tessellated draw covers the triangle: the middle of the window is drawn white.
    api.Submit(1);
    const std::vector<uint8_t> pixels = ReadPixels(api.GetBoundFramebuffer(kGLDrawFramebuffer), kCacheSize, kCacheSize);
    // Row 16, column 16 of 32: (16 * 32 + 16) * 4 = 2112 is the red byte of that pixel.
    const size_t middle = (size_t(kCacheSize / 2) * kCacheSize + kCacheSize / 2) * 4;
    EXPECT_EQ(pixels[middle], 255);

    api.DisableVertexAttribArray(0);
    api.BindElementArrayBuffer(0);
    api.DeleteBuffer(vertices);
    api.DeleteBuffer(elements);
    api.DeleteBuffer(indirect);
    SetGLCallLogging(false);
    device->DestroyGpuProgram(tessellated);
    device->DestroyGpuProgram(plain);
    DestroyTestDevice(device);
    DestroyWindow(window);
}

namespace
{
// A program whose control stage writes `outputs` control points (0: no control stage) from the
// patch it reads (its corners first, then points a third of the way between two corners) and whose
// evaluation stage generates `mode` ("triangles", "quads" or "isolines") at level 2; a triangle's
// evaluation puts each generated vertex at its tessellation coordinate over the first three points
// and moves it by the last point's offset from the first (weight 27uvw, 1 at the centre).
std::string PatchProgramGLSL(int outputs, const char* mode)
{
    // Invocation i below n copies corner i. Later ones mix two corners: for n = 3, i = 3 gives a =
    // 0 and b = (0 + 1 + 1) % 3 = 2, a third of the way from corner 0 to corner 2, and i = 9 goes
    // towards corner 1. Because n is the patch size GL uses, a wrong size moves the points.
    std::string hull;
    if (outputs > 0)
        hull = "#ifdef HULL\nlayout(vertices = " + std::to_string(outputs) + R"() out;
void main()
{
    int i = gl_InvocationID, n = gl_PatchVerticesIn;
    int a = i % n, b = (a + 1 + i / n) % n;
    gl_out[gl_InvocationID].gl_Position = mix(gl_in[a].gl_Position, gl_in[b].gl_Position, i < n ? 0.0 : 1.0 / 3.0);
    gl_TessLevelOuter[0] = 2.0; gl_TessLevelOuter[1] = 2.0; gl_TessLevelOuter[2] = 2.0; gl_TessLevelOuter[3] = 2.0;
    gl_TessLevelInner[0] = 2.0; gl_TessLevelInner[1] = 2.0;
}
#endif
)";
    const std::string m = mode;
    // 27uvw is 0 on the triangle's edges and 27 / 27 = 1 at (1/3, 1/3, 1/3). With the control
    // stage's levels of 2 the centre is the one generated vertex inside the triangle, so it alone
    // is moved by the last control point.
    std::string place;
    if (m == "triangles")
        place = R"(vec3 t = gl_TessCoord;
    vec4 p = t.x * gl_in[0].gl_Position + t.y * gl_in[1].gl_Position + t.z * gl_in[2].gl_Position;
    p.xy += 27.0 * t.x * t.y * t.z * (gl_in[gl_PatchVerticesIn - 1].gl_Position.xy - gl_in[0].gl_Position.xy);
    gl_Position = p;)";
    else if (m == "quads")
        place = R"(vec2 t = gl_TessCoord.xy;
    gl_Position = mix(mix(gl_in[0].gl_Position, gl_in[1].gl_Position, t.x), mix(gl_in[3].gl_Position, gl_in[2].gl_Position, t.x), t.y);)";
    else
        place = R"(gl_Position = mix(gl_in[0].gl_Position, gl_in[1].gl_Position, gl_TessCoord.x) + vec4(0.0, 0.1 * gl_TessCoord.y, 0.0, 0.0);)";
    return R"(#version 410
#ifdef VERTEX
in vec4 in_POSITION0;
void main() { gl_Position = in_POSITION0; }
#endif
)" + hull + "#ifdef DOMAIN\nlayout(" + m + R"(, equal_spacing, ccw) in;
void main()
{
    )" + place + R"(
}
#endif
#ifdef FRAGMENT
out vec4 fragColor;
void main() { fragColor = vec4(1.0, 0.5, 0.25, 1.0); }
#endif
)";
}

// The stage's block of a program text (between "#ifdef <stage>" and its "#endif"), after the text's
// version line: the plain program compiles the stages itself.
std::string StageSource(const std::string& glsl, const char* stage)
{
    // The opening line is looked up with its line break so that it matches the stage's whole name.
    // The block ends at the first #endif after it, so a stage may hold no conditional of its own.
    // An absent stage gives an empty text, which the caller skips.
    const std::string open = std::string("#ifdef ") + stage + "\n";
    const size_t begin = glsl.find(open);
    if (begin == std::string::npos)
        return std::string();
    const size_t end = glsl.find("#endif", begin);
    return "#version 410\n" + glsl.substr(begin + open.size(), end - begin - open.size());
}

// Compiles with raw GL calls, outside the device. A failure is reported with the source but the
// name is still returned; the test then stops at the link check.
GLuint CompilePlainStage(GLenum type, const std::string& source)
{
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    EXPECT_EQ(ok, 1) << source;
    return shader;
}
}  // namespace

// Checks where the patch size comes from: the evaluation stage's mode decides it (triangles 3,
// quads 4, isolines 2), whatever number of points the control stage writes. Taking the ten written
// points instead would leave six indices without one full patch, and four would give a single
// patch of four. Each case is checked on the program object and in GL; the triangle cases are also
// drawn and compared with a program built and drawn by raw GL calls.
TEST(GLESBindingCacheChild, ThePatchSizeIsThePrimitiveTheEvaluationStageReadsNotTheControlPointsWritten)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, kCacheSize, kCacheSize);
    ApiGLES& api = device->GetApi();
    ASSERT_TRUE(GetGraphicsCapsGLES().hasTessellation);
    device->InvalidateState();

    // Two triangles of six indices: one patch each when a patch is a triangle.
    const float corners[24] = {-0.9f, -0.9f, 0, 1, -0.1f, -0.9f, 0, 1, -0.5f, 0.9f, 0, 1,
                               0.1f,  -0.9f, 0, 1, 0.9f,  -0.9f, 0, 1, 0.5f,  0.9f, 0, 1};
    const uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
    GLuint vertices = 0, elements = 0;
    api.glGenBuffers(1, &vertices);
    api.glGenBuffers(1, &elements);
    api.BindBuffer(kGLArrayBuffer, vertices);
    api.glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
    api.BindElementArrayBuffer(elements);
    api.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    api.EnableVertexAttribArray(0);
    api.VertexAttribPointer(0, vertices, 4, GL_FLOAT, 0, 16, 0);
    api.SetCullMode(0);

    const struct
    {
        const char* name;
        int outputs;  // control points the control stage writes; 0 none
        const char* mode;
        int patch;    // vertices GL reads per patch
        bool picture; // drawn from the two triangles and compared with the plain program's
    } kCases[] = {
        {"a triangle in, ten control points out", 10, "triangles", 3, true},
        {"a triangle in, four control points out", 4, "triangles", 3, true},
        {"a triangle in, three out", 3, "triangles", 3, true},
        {"a quad in, sixteen control points out", 16, "quads", 4, false},
        {"a quad in, four out", 4, "quads", 4, false},
        {"a line in, four control points out", 4, "isolines", 2, false},
        {"no control stage, triangles", 0, "triangles", 3, true},
        {"no control stage, quads", 0, "quads", 4, false},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const std::string glsl = PatchProgramGLSL(c.outputs, c.mode);
        CreateGpuProgramOutput output;
        GpuProgram* created = device->CreateGpuProgram(kGpuProgramTypeGLSL, reinterpret_cast<const uint8_t*>(glsl.data()),
                                                       uint32_t(glsl.size()), output);
        ASSERT_NE(created, nullptr);
        GpuProgramGLES& program = *static_cast<GpuProgramGLES*>(created);
        ASSERT_TRUE(program.IsSupported()) << glsl;
        ASSERT_TRUE(program.IsTessellated());
        EXPECT_EQ(program.GetPatchVertices(), c.patch);
        // What GL was given, read back from GL.
        program.Use(api);
        // Read with a raw query: the cached size and the program's own answer could agree with
        // each other and still not be what GL holds.
        GLint patch = 0;
        glGetIntegerv(GL_PATCH_VERTICES, &patch);
        EXPECT_EQ(patch, c.patch);
        // Quads and isolines are checked by the size alone, since the vertex data describes two
        // triangles.
        if (!c.picture)
        {
            device->DestroyGpuProgram(created);
            continue;
        }

        // Drawn by the device: both triangles.
        glViewport(0, 0, kCacheSize, kCacheSize);
        const float black[4] = {0, 0, 0, 0};
        api.Clear(GL_COLOR_BUFFER_BIT, black, false, 1.0f, 0);
        // The reference pass of the round before resets the state and restores the array buffer
        // and the attribute but not the index buffer, so it is bound in every round that draws.
        api.BindElementArrayBuffer(elements);
        api.DrawElements(kPrimitiveTriangles, 0, 6, 0, 1);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        api.Submit(1);
        // The pixels are copied now, because the reference pass changes framebuffer, program and
        // vertex state.
        const std::vector<uint8_t> drawn = ReadPixels(api.GetBoundFramebuffer(kGLDrawFramebuffer), kCacheSize, kCacheSize);

        // The plain program: the same stages, a patch of three vertices.
        std::vector<uint8_t> expected;
        {
            ReferenceTarget target(kCacheSize, kCacheSize);
            // The two arrays run in parallel: an index s names the same stage in both. A case
            // without a control stage has no HULL block, gets an empty text and links with three
            // shaders.
            const GLenum types[4] = {GL_VERTEX_SHADER, GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER, GL_FRAGMENT_SHADER};
            const char* stages[4] = {"VERTEX", "HULL", "DOMAIN", "FRAGMENT"};
            GLuint plain = glCreateProgram();
            std::vector<GLuint> shaders;
            for (int s = 0; s < 4; ++s)
            {
                const std::string source = StageSource(glsl, stages[s]);
                if (source.empty())
                    continue;
                shaders.push_back(CompilePlainStage(types[s], source));
                glAttachShader(plain, shaders.back());
            }
            // Attribute locations take effect at link time, so the binding must come before
            // glLinkProgram; location 0 is what glVertexAttribPointer fills below.
            glBindAttribLocation(plain, 0, "in_POSITION0");
            glLinkProgram(plain);
            GLint linked = 0;
            glGetProgramiv(plain, GL_LINK_STATUS, &linked);
            ASSERT_EQ(linked, 1);
            GLuint buffers[2] = {0, 0};
            glGenBuffers(2, buffers);
            // The index-buffer binding belongs to the vertex array, so the target's own array is
            // bound first and the device's array keeps its binding.
            glBindVertexArray(target.vertexArray);
            glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
            glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
            glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
            glEnableVertexAttribArray(0);
            glUseProgram(plain);
            // A fixed 3, not the device's value, so the expected picture does not depend on what
            // is being tested.
            glPatchParameteri(GL_PATCH_VERTICES, 3);
            glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
            glViewport(0, 0, kCacheSize, kCacheSize);
            // The device may have left any of these states on; the pictures are comparable only
            // with culling, depth test and blending off and every colour channel written.
            glDisable(GL_CULL_FACE);
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_BLEND);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            glDrawElements(GL_PATCHES, 6, GL_UNSIGNED_SHORT, nullptr);
            expected = ReadPixels(target.framebuffer, kCacheSize, kCacheSize);
            glDeleteBuffers(2, buffers);
            glUseProgram(0);
            for (GLuint shader : shaders)
                glDeleteShader(shader);
            glDeleteProgram(plain);
            // The device's state is its own again.
            device->InvalidateState();
            // The raw calls went past the cache, so the reset comes first and the vertex input is
            // bound again after it; without these lines the next round would draw without its
            // corners.
            api.BindBuffer(kGLArrayBuffer, vertices);
            api.EnableVertexAttribArray(0);
            api.VertexAttribPointer(0, vertices, 4, GL_FLOAT, 0, 16, 0);
            api.SetCullMode(0);
        }
        // A limit of 0 asks for identical pixels. The reported pixel index is turned into column
        // and row for the message: 330 would be 10, 10.
        size_t where = 0;
        EXPECT_LE(MaxChannelDifference(drawn, expected, &where), 0) << "first at " << where % kCacheSize << ", " << where / kCacheSize;
        // Both triangles are drawn: the middle of each half has the fragment colour.
        for (int x : {kCacheSize / 4, 3 * kCacheSize / 4})
        {
            // Row 10 with columns 8 and 24 lies near the centres of the two triangles, (-0.5,
            // -0.3) and (0.5, -0.3) in clip space; for column 8 the offset is (10 * 32 + 8) * 4 =
            // 1312. Green is 0.5 * 255 = 127.5, expected as 128.
            const size_t at = (size_t(kCacheSize / 3) * kCacheSize + size_t(x)) * 4;
            EXPECT_EQ(drawn[at], 255) << "x " << x;
            EXPECT_EQ(drawn[at + 1], 128) << "x " << x;
        }
        device->DestroyGpuProgram(created);
    }
    api.DisableVertexAttribArray(0);
    api.BindElementArrayBuffer(0);
    api.DeleteBuffer(vertices);
    api.DeleteBuffer(elements);
    DestroyTestDevice(device);
    DestroyWindow(window);
}

// ---- parents -------------------------------------------------------------------------------------

TEST(GLESBindingCache, BindingsAndTessellationOnLlvmpipe)
{
    // The names must match the suite and test names above letter for letter, and a new child test
    // runs from here only once it is listed. Each child gets its own RunGLESChild call, and a
    // failure is recorded with the child's output without stopping the rest.
    for (const char* child : {"GLESBindingCacheChild.EveryCachedPointIsSkippedWhenRepeatedAndResetByInvalidation",
                              "GLESBindingCacheChild.TessellatedProgramDrawsPatchesAndSetsThePatchSizeOncePerChange",
                              "GLESBindingCacheChild.ThePatchSizeIsThePrimitiveTheEvaluationStageReadsNotTheControlPointsWritten"})
    {
        const std::string output = RunGLESChild(child, "-DISPLAY");
        EXPECT_TRUE(ScreenChildPassed(output)) << child << "\n" << output;
    }
}
