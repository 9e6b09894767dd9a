// Random-write buffers of draws, the frame-buffer failure report and whole-texture copies on Mesa:
// an append buffer written by a fragment shader keeps its counter across draws (the copied count
// equals plain GL's running the same program), a buffer at an index the program has no storage
// block for is not bound; an incomplete frame buffer is reported with its status and attachments;
// a whole copy into a volume takes the volume's depth rule.
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "GfxDevice/opengles/GpuProgramGLES.h"
#include "GfxDevice/opengles/GraphicsCapsGLES.h"
#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "GfxDevice/Formats/TextureFormat.h"
#include "Foundation/Log/Log.h"
#include "Platform/Windows/WinUser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const int kDrawTargetSize = 8;

const char* const kAppendProgram = R"(#version 430
#ifdef VERTEX
void main()
{
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
layout(std430, binding = 1) buffer items { uint values[]; };
layout(binding = 0, offset = 4) uniform atomic_uint items_counter;
out vec4 color;
void main()
{
    uint slot = atomicCounterIncrement(items_counter);
    values[slot] = uint(gl_FragCoord.x) + 100u * uint(gl_FragCoord.y);
    color = vec4(0.5);
}
#endif
)";

std::string DrawTargetStage(const char* source, const char* stage)
{
    const std::string text = source;
    const std::string open = std::string("#ifdef ") + stage + "\n";
    const size_t begin = text.find(open) + open.size();
    return "#version 430\n" + text.substr(begin, text.find("#endif", begin) - begin);
}

std::vector<std::string> gDrawTargetLog;
void RecordDrawTargetLog(const QorvaStr& message, const QorvaStr&, int, bool) { gDrawTargetLog.push_back(message.c_str()); }

int CountDrawTargetCalls(const std::string& prefix)
{
    const std::vector<std::string>& log = GetGLCallLog();
    return int(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// The plain GL count: the same program, the counter at offset 4 of a buffer at binding 0.
uint32_t PlainGLAppendCount(int draws)
{
    ReferenceTarget target(kDrawTargetSize, kDrawTargetSize);
    const GLuint program = BuildReferenceProgram(DrawTargetStage(kAppendProgram, "VERTEX").c_str(), DrawTargetStage(kAppendProgram, "FRAGMENT").c_str());
    GLuint buffers[2] = {};
    glGenBuffers(2, buffers);
    std::vector<uint32_t> zeros(512, 0);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffers[0]);
    glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(zeros.size() * 4), zeros.data(), GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, buffers[1]);
    glBufferData(GL_ATOMIC_COUNTER_BUFFER, 16, zeros.data(), GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, buffers[0]);
    glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, 0, buffers[1]);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, kDrawTargetSize, kDrawTargetSize);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glUseProgram(program);
    glBindVertexArray(target.vertexArray);
    for (int i = 0; i < draws; ++i)
    {
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glMemoryBarrier(GL_ATOMIC_COUNTER_BARRIER_BIT);
    }
    uint32_t counters[4] = {};
    glGetBufferSubData(GL_ATOMIC_COUNTER_BUFFER, 0, 16, counters);
    glDeleteBuffers(2, buffers);
    glDeleteProgram(program);
    return counters[1];
}
}  // namespace

TEST(GLESDrawTargetChild, AppendBuffersOfDrawsKeepTheirCounter)
{
    GLES_CHILD_ONLY();
    SetGLCallLogging(true);
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, kDrawTargetSize, kDrawTargetSize);
    ASSERT_TRUE(GetGraphicsCapsGLES().hasComputeShaders);

    CreateGpuProgramOutput output;
    GpuProgram* program = device->CreateGpuProgram(kGpuProgramTypeGLSL, reinterpret_cast<const uint8_t*>(kAppendProgram),
                                                   uint32_t(std::strlen(kAppendProgram)), output);
    ASSERT_TRUE(program != nullptr && program->IsSupported());
    const std::vector<GLSLBufferSlotGLES>& slots = static_cast<GpuProgramGLES*>(program)->m_BufferSlots;
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_FALSE(slots[0].used);
    EXPECT_TRUE(slots[1].used);
    EXPECT_EQ(slots[1].counterBinding, 0);
    EXPECT_EQ(slots[1].counterOffset, 4);
    ASSERT_EQ(output.params->GetBufferParams().size(), 1u);
    EXPECT_EQ(output.params->GetBufferParams()[0].index, 1);

    const ComputeBufferID items = 41, stray = 42, counts = 43;
    device->CreateComputeBuffer(items, 512, 4, 2);
    device->CreateComputeBuffer(stray, 16, 4, 0);
    device->CreateComputeBuffer(counts, 4, 4, 0);
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    programs[kShaderVertex] = program;
    parameters[kShaderVertex] = output.params;
    ShaderPropertySheet properties;
    GfxRasterState noCull;
    noCull.cullMode = 0;

    device->BeginFrame();
    device->SetViewport(RectInt(0, 0, kDrawTargetSize, kDrawTargetSize));
    device->SetRasterState(device->CreateRasterState(noCull));
    device->SetShadersMainThread(programs, parameters, properties, nullptr);
    device->SetRandomWriteTargetBuffer(1, items);
    device->SetRandomWriteTargetBuffer(2, stray);
    ClearGLCallLog();
    device->DrawProcedural(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(CountDrawTargetCalls("glBindBufferBase(37074, 1, "), 1) << "the program's storage block";
    EXPECT_EQ(CountDrawTargetCalls("glBindBufferBase(37074, 2, "), 0) << "no storage block at index 2: not bound";
    EXPECT_EQ(CountDrawTargetCalls("glBindBufferBase(37568, 0, "), 1) << "the counter at the program's counter binding";
    device->DrawProcedural(kPrimitiveTriangles, 3, 1);
    device->ClearRandomWriteTargets();
    device->CopyComputeBufferCount(items, counts, 0);
    uint32_t copied = 0;
    device->GetComputeBufferData(counts, &copied, 4);
    device->EndFrame();

    const uint32_t plain = PlainGLAppendCount(2);
    EXPECT_EQ(plain, uint32_t(2 * kDrawTargetSize * kDrawTargetSize));
    EXPECT_EQ(copied, plain);
    device->InvalidateState();

    for (ComputeBufferID id : {items, stray, counts})
        device->DestroyComputeBuffer(id);
    device->DestroyGpuProgram(program);
    EXPECT_EQ(device->GetApi().glGetError(), GLenum(GL_NO_ERROR));
    DestroyTestDevice(device);
    SetGLCallLogging(false);
    DestroyWindow(window);
}

TEST(GLESDrawTargetChild, IncompleteFramebufferReportAndVolumeCopies)
{
    GLES_CHILD_ONLY();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    SetLogMessageListener(RecordDrawTargetLog);

    // A colour texture without storage and a depth render buffer: incomplete attachment, both named.
    GLuint texture = 0, renderbuffer = 0, framebuffer = 0, empty = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 4, 4);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffer);
    glGenFramebuffers(1, &empty);
    glBindFramebuffer(GL_FRAMEBUFFER, empty);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    device->InvalidateState();
    struct ReportCase
    {
        GLuint framebuffer;
        bool report;
        std::string expected;  // empty: nothing logged
    };
    const ReportCase cases[] = {
        {framebuffer, true,
         "Framebuffer fail: INCOMPLETE_ATTACHMENT\nDetailed description:\nGL_COLOR_ATTACHMENT0 Type:GL_TEXTURE Value:" +
             std::to_string(texture) + "\nGL_DEPTH_ATTACHMENT Type:GL_RENDERBUFFER Value:" + std::to_string(renderbuffer) + "\n"},
        {empty, true, "Framebuffer fail: INCOMPLETE_MISSING_ATTACHMENT\nDetailed description:\n"},
        {framebuffer, false, ""},
    };
    for (const ReportCase& c : cases)
    {
        gDrawTargetLog.clear();
        EXPECT_FALSE(device->CheckFramebufferStatus(c.framebuffer, c.report));
        if (c.expected.empty())
            EXPECT_TRUE(gDrawTargetLog.empty());
        else
            EXPECT_EQ(std::count(gDrawTargetLog.begin(), gDrawTargetLog.end(), c.expected), 1)
                << ::testing::PrintToString(gDrawTargetLog);
    }
    // Once the colour texture has storage the frame buffer is complete and nothing is logged.
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    device->InvalidateState();
    gDrawTargetLog.clear();
    EXPECT_TRUE(device->CheckFramebufferStatus(framebuffer, true));
    EXPECT_TRUE(gDrawTargetLog.empty());
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteFramebuffers(1, &empty);
    glDeleteRenderbuffers(1, &renderbuffer);
    glDeleteTextures(1, &texture);
    device->InvalidateState();

    // A whole copy of a two-level 2D array of two layers into a two-level volume of depth two: the
    // volume's second level is one slice deep, so the copy takes the depth rule of the destination.
    const int size = 4;
    std::vector<uint8_t> layers(size_t(size * size * 2 + 2 * 2 * 2) * 4);
    for (size_t i = 0; i < layers.size(); ++i)
        layers[i] = uint8_t(i * 11 + 5);
    const TextureID array = 520, volume = 521;
    device->UploadTexture2DArray(array, layers.data(), int(layers.size()), int(layers.size() / 2), size, size, 2,
                                 kTexFormatRGBA32, 2, 0, 0);
    std::vector<uint8_t> zeros(layers.size(), 0);
    device->UploadTexture3D(volume, zeros.data(), int(zeros.size()), size, size, 2, kTexFormatRGBA32, 2, 0);
    ASSERT_NE(device->FindTexture(array), nullptr);
    ASSERT_NE(device->FindTexture(volume), nullptr);
    ASSERT_EQ(device->FindTexture(volume)->dim, kTexDim3D);
    while (glGetError() != GL_NO_ERROR)
    {
    }
    device->CopyTexture(array, volume);
    EXPECT_EQ(device->GetApi().glGetError(), GLenum(GL_NO_ERROR)) << "no slice past the volume's depth";
    std::vector<uint8_t> copied(size_t(size * size * 2) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_3D, device->FindTexture(volume)->name);
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RGBA, GL_UNSIGNED_BYTE, copied.data());
    glBindTexture(GL_TEXTURE_2D_ARRAY, device->FindTexture(array)->name);
    std::vector<uint8_t> source(copied.size());
    glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA, GL_UNSIGNED_BYTE, source.data());
    device->InvalidateState();
    EXPECT_EQ(copied, source) << "both layers of level 0 became the volume's two slices";
    device->DeleteTexture(array);
    device->DeleteTexture(volume);

    SetLogMessageListener(nullptr);
    DestroyTestDevice(device);
}

// The control-point position of tessellated programs takes location 0 and the vertex channel.
TEST(GLESDrawTargetChild, TessellationPositionTakesLocationZero)
{
    GLES_CHILD_ONLY();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    // The generator's own name, or the legacy one behind the INTERNALTESSPOS macro.
    for (const auto& [name, declared] : {std::pair<const char*, const char*>{"in_INTERNALTESSPOS0", "in_INTERNALTESSPOS0"},
                                         {"_glesInternalTessPos", "INTERNALTESSPOS"}})
    {
        SCOPED_TRACE(name);
        const std::string source = std::string("#version 330\n#ifdef VERTEX\n#define INTERNALTESSPOS _glesInternalTessPos\n"
                                               "in vec4 in_COLOR0;\nin vec4 ") +
                                   declared + ";\nout vec4 c;\nvoid main() { c = in_COLOR0; gl_Position = " + declared +
                                   "; }\n#endif\n#ifdef FRAGMENT\nin vec4 c;\nout vec4 color;\nvoid main() { color = c; "
                                   "}\n#endif\n";
        CreateGpuProgramOutput output;
        GpuProgram* program = device->CreateGpuProgram(kGpuProgramTypeGLSL, reinterpret_cast<const uint8_t*>(source.c_str()),
                                                       uint32_t(source.size()), output);
        ASSERT_TRUE(program != nullptr && program->IsSupported());
        ASSERT_NE(output.channelAssigns, nullptr);
        EXPECT_EQ(output.channelAssigns->slots[0], kShaderChannelVertex);
        const GLuint name_ = static_cast<GpuProgramGLES*>(program)->GetProgram();
        EXPECT_EQ(device->GetApi().glGetAttribLocation(name_, name), 0);
        EXPECT_EQ(device->GetApi().glGetAttribLocation(name_, "in_COLOR0"), 1);
        device->DestroyGpuProgram(program);
    }
    DestroyTestDevice(device);
}

TEST(GLESDrawTargets, AppendBuffersReportsAndCopies)
{
    const std::string output = RunGLESChild("GLESDrawTargetChild.*", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}
