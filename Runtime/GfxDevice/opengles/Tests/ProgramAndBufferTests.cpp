// GLSL programs (stage split, patching, attribute locations, reflection, failed compiles) and the
// buffer pool (fake frame clock, warm pool, partial writes).
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "GfxDevice/opengles/DataBufferGLES.h"
#include "GfxDevice/opengles/GpuProgramGLES.h"
#include "GfxDevice/opengles/GraphicsCapsGLES.h"
#include "GfxDevice/IfdefSections.h"
#include "GfxDevice/ShaderPropertyNames.h"

#include <gtest/gtest.h>

#include <cstring>

// ---- text rules (no GL) ----------------------------------------------------------------------------

TEST(GLSLStages, ExtractIfdefSectionsFollowsNestingAndLeavesTheRest)
{
    // VERTEXLIGHT is a decoy: it begins with the stage name, so a match on the prefix alone would
    // take the wrong section. The nested "#if A" has its own #endif, which must not end the VERTEX
    // section early.
    const std::string source = "#version 330\ncommon;\n#ifdef VERTEX\nv1;\n#if A\nnested;\n#endif\nv2;\n#endif\n"
                               "#ifdef VERTEXLIGHT\nnot the vertex stage;\n#endif\n#ifdef FRAGMENT\nf;\n#endif\ntail;\n";
    std::string rest;
    // The section comes back without its own #ifdef and #endif lines, but the nested pair stays
    // in. The scan has to count depth: the first #endif closes "#if A" and the second closes
    // VERTEX.
    EXPECT_EQ(ExtractIfdefSections("VERTEX", source, &rest), "v1;\n#if A\nnested;\n#endif\nv2;\n");
    EXPECT_EQ(rest, "#version 330\ncommon;\n#ifdef VERTEXLIGHT\nnot the vertex stage;\n#endif\n#ifdef FRAGMENT\nf;\n#endif\ntail;\n");
    std::string rest2;
    // Stages are peeled off one at a time, each call taking the rest of the call before. The last
    // call writes its rest over the string from the first, so that string must not be needed by
    // then.
    EXPECT_EQ(ExtractIfdefSections("FRAGMENT", rest, &rest2), "f;\n");
    EXPECT_EQ(ExtractIfdefSections("HULL", rest2, &rest), "");
    EXPECT_EQ(rest, rest2) << "without a section the whole source is the rest";
}

TEST(GLSLPatching, DirectivesSplitAndDefaultPrecision)
{
    std::string head, tail;
    // GLSL ES wants #extension lines before any other code, so whatever the patches insert has to
    // go after the last leading directive. The split gives that point: both directives land in the
    // head, the uniform in the tail.
    SplitAfterDirectives("#version 100\n#extension GL_OES_standard_derivatives : enable\nuniform vec4 a;\n", head, tail);
    EXPECT_EQ(head, "#version 100\n#extension GL_OES_standard_derivatives : enable\n");
    EXPECT_EQ(tail, "uniform vec4 a;\n");

    GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    // The caps are shared by reference, so the test changes them for the code under test and puts
    // this copy back at the end. The checks in between are EXPECTs, which do not return early, so
    // the restore is reached.
    const GraphicsCapsGLES saved = caps;
    caps.isES = true;
    caps.hasHighPrecisionFragment = true;
    caps.isAdreno = false;
    EXPECT_EQ(PatchFragmentSource("#version 100\n#extension E : enable\nuniform vec4 a;\n"),
              "#version 100\n#extension E : enable\nprecision highp float;\nuniform vec4 a;\n");
    // With the Adreno flag the define also goes in after the directives, and before the precision
    // line.
    caps.isAdreno = true;
    EXPECT_EQ(PatchFragmentSource("#version 100\n#extension E : enable\nuniform vec4 a;\n"),
              "#version 100\n#extension E : enable\n#define QORVA_ADRENO_ES3 1\nprecision highp float;\nuniform vec4 a;\n");
    caps.isAdreno = false;
    // The look for an existing precision statement goes by text alone: one inside a comment is
    // enough to leave the source without the default, even though the caps still say ES.
    EXPECT_EQ(PatchFragmentSource("// precision mediump float;\nvoid main(){}"), "// precision mediump float;\nvoid main(){}");
    caps.hasVertexTextures = false;
    std::string patched;
    // The vertex check is textual as well. With vertex textures off, the mere word tex2D in a
    // comment makes the patch report failure.
    EXPECT_FALSE(PatchVertexSource("// tex2D in a comment\nvoid main(){}", patched));
    caps.isES = false;
    EXPECT_EQ(PatchFragmentSource("void main(){}"), "void main(){}") << "no default precision on GL core";
    caps = saved;
}

// ---- children ----------------------------------------------------------------------------------------

namespace
{
// Every plain uniform and input is used in a main(), because a linker may drop unused ones and
// reflection would then not list them. A uniform added here has to be used too, and the expected
// strings in the tests below follow this text.
const char* const kReflected = R"(#version 330
#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec2 in_TEXCOORD1;
in vec4 in_TANGENT0;
uniform mat4 glstate_matrix_mvp;
uniform vec4 hlslcc_mtx4x4qorva_ObjectToWorld[4];
uniform mat4 _Bones[2];
void main() { gl_Position = glstate_matrix_mvp * (hlslcc_mtx4x4qorva_ObjectToWorld[0] * in_POSITION0.x + _Bones[1] * in_POSITION0) + vec4(in_NORMAL0, 0) + vec4(in_TEXCOORD1, 0, 0) + in_TANGENT0; }
#endif
#ifdef FRAGMENT
uniform float _Cutoff;
uniform vec3 _Dir;
uniform ivec2 _Count;
uniform sampler2D _MainTex;
uniform sampler3D _Volume;
layout(std140) uniform Props { vec4 _Tint; mat4 _Mat; };
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, vec2(_Cutoff)) + texture(_Volume, _Dir) * float(_Count.x) + _Tint + _Mat[0]; }
#endif
)";

// Turns a property index back into its text for the expected strings. A null name becomes "?",
// since building a std::string from null is undefined.
std::string NameOf(int id)
{
    Tinctor::FastPropertyName name;
    name.index = id;
    const char* text = name.GetName();
    return text != nullptr ? text : "?";
}
}  // namespace

TEST(GLESProgramChild, ReflectionAndAttributeLocations)
{
    GLES_CHILD_ONLY();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    CreateGpuProgramOutput output;
    GpuProgram* program = device->CreateGpuProgram(kGpuProgramTypeGLSL, reinterpret_cast<const uint8_t*>(kReflected),
                                                   static_cast<uint32_t>(std::strlen(kReflected)), output);
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());
    EXPECT_EQ(program->m_Value, 6) << "GLSL programs store type 6";
    ASSERT_NE(output.channelAssigns, nullptr);
    const ChannelAssigns& channels = *output.channelAssigns;
    EXPECT_EQ(channels.slots[0], kShaderChannelVertex);
    EXPECT_EQ(channels.slots[2], kShaderChannelNormal);
    EXPECT_EQ(channels.slots[5], kShaderChannelTexCoord1);
    EXPECT_EQ(channels.slots[6], kShaderChannelTangent) << "the tangent takes the first free target from 6";
    const GLuint name = static_cast<GpuProgramGLES*>(program)->GetProgram();
    // For these two inputs the GL location is one below the channel target: target 5 is location
    // 4, and target 6 is location 5.
    EXPECT_EQ(device->GetApi().glGetAttribLocation(name, "in_TEXCOORD1"), 4);
    EXPECT_EQ(device->GetApi().glGetAttribLocation(name, "in_TANGENT0"), 5);

    // The parameter lists, in the engine's sorted order: name, rows, columns, array size, matrix flag.
    std::string values;
    for (const GpuProgramValueParameter& p : output.params->GetValueParams())
        values += NameOf(p.nameId) + ":" + std::to_string(p.rows) + "x" + std::to_string(p.columns) + "[" +
                  std::to_string(p.arraySize) + "]" + (p.type == 1 ? "i" : "") + " ";
    // A plain value has array size 0, not 1, while _Bones[2] gives 2. The trailing "i" marks the
    // integer vector. The two built-in matrices are missing because they go to the instance matrix
    // bindings checked below, and the members of Props are listed under their constant buffer.
    EXPECT_EQ(values, "_Cutoff:1x1[0] _Count:1x2[0]i _Dir:1x3[0] _Bones:4x4[2] ");
    std::string textures;
    for (const GpuProgramTextureParameter& t : output.params->GetTextureParams())
        textures += NameOf(t.nameId) + "@" + std::to_string(t.index) + ":" + std::to_string(t.dim) + " ";
    // Each entry reads name@index:dimension. The samplers take indices 0 and 1, and the dimension
    // is 2 for sampler2D and 3 for sampler3D.
    EXPECT_EQ(textures, "_MainTex@0:2 _Volume@1:3 ");
    ASSERT_EQ(output.params->GetConstantBuffers().size(), 1u);
    const GpuProgramConstantBuffer& cb = output.params->GetConstantBuffers()[0];
    EXPECT_EQ(NameOf(cb.nameId), "Props");
    // In std140 the vec4 takes bytes 0 to 15 and the mat4 four columns of 16 bytes from 16 on, so
    // 16 + 64 = 80. The member offsets below follow from the same layout.
    EXPECT_EQ(cb.size, 80);
    std::string members;
    for (const GpuProgramValueParameter& p : cb.values)
        members += NameOf(p.nameId) + "@" + std::to_string(p.index) + " ";
    EXPECT_EQ(members, "_Tint@0 _Mat@16 ");
    EXPECT_GE(output.params->GetInstanceMatrixBinding(0).index, 0) << "glstate_matrix_mvp";
    EXPECT_GE(output.params->GetInstanceMatrixBinding(2).index, 0) << "qorva_ObjectToWorld through hlslcc_mtx4x4";
    // The shader declares this matrix as vec4[4], and GL rejects a matrix upload to a vec4
    // uniform, so the binding has to carry the difference.
    EXPECT_EQ(output.params->GetInstanceMatrixBinding(2).flag, 1) << "set as a vector array";
    device->DestroyGpuProgram(program);
    DestroyTestDevice(device);
}

TEST(GLESProgramChild, CreatedConstantBufferIsTheOneAProgramOfThatNameAndSizeUses)
{
    GLES_CHILD_ONLY();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    const int props = Tinctor::FastPropertyName("Props").index;
    UniformBufferListGLES& buffers = device->GetUniformBuffers();
    const size_t before = buffers.GetCount();
    // Twenty floats are 80 bytes, exactly the size of the Props block in kReflected. The values
    // are all different and non-zero, so a cleared or shifted copy would show.
    float initial[20];
    for (int i = 0; i < 20; ++i)
        initial[i] = 0.5f * static_cast<float>(i + 1);
    device->CreateConstantBuffer(props, 80, initial);
    EXPECT_EQ(buffers.GetCount(), before + 1);
    device->CreateConstantBuffer(props, 80, nullptr);  // already there: kept with its data
    EXPECT_EQ(buffers.GetCount(), before + 1);
    device->CreateConstantBuffer(props, 96, nullptr);  // name and size together make the key
    EXPECT_EQ(buffers.GetCount(), before + 2);
    device->CreateConstantBuffer(props, 0, nullptr);
    EXPECT_EQ(buffers.GetCount(), before + 2) << "an empty buffer is not made";

    // The reflected program declares Props of 80 bytes: it finds the buffer made above.
    CreateGpuProgramOutput output;
    GpuProgram* program = device->CreateGpuProgram(kGpuProgramTypeGLSL, reinterpret_cast<const uint8_t*>(kReflected),
                                                   static_cast<uint32_t>(std::strlen(kReflected)), output);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(output.params->GetConstantBuffers().size(), 1u);
    // The count is still before + 2 after this lookup, so neither creating the program nor Get
    // added a buffer. The contents then show that it is the 80-byte one, not the 96-byte one.
    UniformBufferGLES& used = buffers.Get(output.params->GetConstantBuffers()[0].nameId,
                                          output.params->GetConstantBuffers()[0].size);
    EXPECT_EQ(buffers.GetCount(), before + 2);
    // This has to be an ASSERT: the memcmp below reads 80 bytes and must not run on a shorter
    // buffer.
    ASSERT_EQ(used.data.size(), sizeof(initial));
    EXPECT_EQ(0, std::memcmp(used.data.data(), initial, sizeof(initial)));
    device->DestroyGpuProgram(program);
    DestroyTestDevice(device);
}

TEST(GLESProgramChild, FailedCompileLogsTheSourceAndTheDriversLog)
{
    GLES_CHILD_ONLY();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    // The vertex stage is valid, so the failure comes from the fragment stage. The parent test
    // searches the output for this source line and for the undeclared name, so the texts must
    // change together.
    const char* broken = "#version 330\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0); }\n#endif\n"
                         "#ifdef FRAGMENT\nout vec4 c;\nvoid main() { c = undeclared_thing; }\n#endif\n";
    CreateGpuProgramOutput output;
    GpuProgram* program = CreateGpuProgramGLES(broken, output, "Tests/Broken");
    // A failed build still returns a program object, only an unsupported one, and the caller has
    // to destroy it like any other.
    ASSERT_NE(program, nullptr);
    EXPECT_FALSE(program->IsSupported());
    device->DestroyGpuProgram(program);
    // A geometry stage on a device without geometry shaders fails before anything is compiled.
    GetGraphicsCapsGLES().hasGeometryShaders = false;
    const char* withGeometry = "#version 330\n#ifdef VERTEX\nvoid main(){}\n#endif\n#ifdef GEOMETRY\nlayout(points) in;\n#endif\n";
    // The null name makes the log say '<unknown>', which the parent test looks for as its last
    // line.
    program = CreateGpuProgramGLES(withGeometry, output, nullptr);
    EXPECT_FALSE(program->IsSupported());
    device->DestroyGpuProgram(program);
    DestroyTestDevice(device);
}

TEST(GLESBufferChild, PoolOnAFakeFrameClock)
{
    GLES_CHILD_ONLY();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    DataBufferPoolGLES& pool = DataBufferPoolGLES::Get();
    // Without fences the pool judges completion by its frame counter alone, so the frame counts
    // below do not depend on how fast the GPU or driver runs.
    pool.SetUseFences(false);
    // The completed frame trails the current one by four. The buffer below is used in frame 4:
    // after three advances frame 3 is complete and it still waits, and after the fourth frame 4 is
    // complete and it is free.
    EXPECT_EQ(pool.GetCurrentFrame(), 4u);
    EXPECT_EQ(pool.GetCompletedFrame(), 0u);

    // A used buffer is in flight for four frames, then comes back from the pending list.
    DataBufferGLES* buffer = pool.Acquire(1000, kDataBufferDynamicVertex, false);
    buffer->Upload(0, 1000, nullptr);
    buffer->RecordUse();
    pool.Release(buffer);
    EXPECT_EQ(pool.GetPendingCount(), 1u);
    for (int frame = 0; frame < 3; ++frame)
        pool.AdvanceFrame();
    EXPECT_EQ(pool.GetPendingCount(), 1u) << "still in flight three frames later";
    pool.AdvanceFrame();
    EXPECT_EQ(pool.GetPendingCount(), 0u);
    EXPECT_EQ(pool.GetFreeCount(kDataBufferDynamicVertex), 1u);

    // Reuse takes a buffer up to half again as large; a larger one is made anew.
    EXPECT_EQ(pool.Acquire(800, kDataBufferDynamicVertex, false), buffer);
    pool.Release(buffer);
    DataBufferGLES* other = pool.Acquire(600, kDataBufferDynamicVertex, false);
    EXPECT_NE(other, buffer) << "1000 bytes is not below 600 * 3 / 2";
    pool.Release(other);

    // Idle buffers are trimmed on a tenth frame once old enough.
    for (int frame = 0; frame < 80; ++frame)
        pool.AdvanceFrame();
    // Any 80 frames in a row hold eight multiples of ten, so the trim had several chances. Both
    // released buffers, of 1000 and 600 bytes, must be gone.
    EXPECT_EQ(pool.GetFreeCount(kDataBufferDynamicVertex), 0u);
    DestroyTestDevice(device);
}

TEST(GLESBufferChild, WarmPoolAndPartialWrites)
{
    GLES_CHILD_ONLY();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    DataBufferPoolGLES& pool = DataBufferPoolGLES::Get();
    pool.SetUseFences(false);

    // A dynamic buffer rewritten every frame: once the pool is warm no new GL buffer is made.
    GfxBuffer* dynamic = device->CreateVertexBuffer();
    std::vector<uint8_t> bytes(4096, 7);
    uint32_t createdWhenWarm = 0;
    for (int frame = 0; frame < 20; ++frame)
    {
        device->UpdateBuffer(dynamic, 0, 1, bytes.size(), bytes.data(), 0);
        // Recording the use stands in for a draw. Without it the buffer would not be in flight,
        // and the next update would have no reason to take another one.
        static_cast<BufferGLES*>(dynamic)->data->RecordUse();
        device->PresentFrame();
        // By frame 8 the four-frame wait has passed for the earliest buffers, so they are coming
        // back for reuse. The eleven frames after it must create nothing.
        if (frame == 8)
            createdWhenWarm = pool.GetCreatedCount();
    }
    EXPECT_EQ(pool.GetCreatedCount(), createdWhenWarm);
    // One buffer being written and four in flight make five, so the limit leaves room for one
    // more.
    EXPECT_LE(createdWhenWarm, 6u);

    // A partial write into a buffer still in flight goes to a replacement that keeps the rest.
    GfxBuffer* buffer = device->CreateVertexBuffer();
    // Each byte holds its own index, so bytes that were lost or copied to the wrong place show up
    // in the comparison.
    std::vector<uint8_t> initial(64);
    for (size_t i = 0; i < initial.size(); ++i)
        initial[i] = static_cast<uint8_t>(i);
    device->UpdateBuffer(buffer, 0, 1, initial.size(), initial.data(), 0);
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    DataBufferGLES* before = gles->data;
    before->RecordUse();
    uint8_t* write = static_cast<uint8_t*>(device->BeginBufferWrite(buffer, 16, 8));
    ASSERT_NE(write, nullptr);
    std::memset(write, 0xAB, 8);
    device->EndBufferWrite(buffer, 8);
    EXPECT_NE(gles->data, before) << "the in-flight buffer is not written";
    std::vector<uint8_t> read(64);
    // The name is taken from gles->data after the write, because the write replaced that pointer.
    // Bytes 16 to 23 must be new, and 0 to 15 and 24 to 63 must have been carried over.
    device->GetApi().glGetNamedBufferSubData(gles->data->GetName(), 0, 64, read.data());
    for (size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ(read[i], i >= 16 && i < 24 ? 0xAB : initial[i]) << i;
    device->DeleteBuffer(buffer);
    device->DeleteBuffer(dynamic);
    DestroyTestDevice(device);
}

// A stream buffer (the dynamic geometry's pools) is filled front to back within a frame: after a
// range was drawn, the next range goes into the same GL buffer beside it; a write from the start
// while the buffer is in flight takes another buffer, and nothing is copied either way.
TEST(GLESBufferChild, StreamBufferRangesAfterADrawShareTheBuffer)
{
    GLES_CHILD_ONLY();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    DataBufferPoolGLES& pool = DataBufferPoolGLES::Get();
    pool.SetUseFences(false);
    GfxBuffer* buffer = device->CreateVertexBuffer();
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    // There is no data to upload here: the call sets up the 4096 bytes that the ranges below fill.
    device->UpdateBuffer(buffer, 1, 2, 4096, nullptr, 0);
    ASSERT_NE(gles->data, nullptr);

    // Each range is written, then "drawn" (the draw path records the use) before the next one.
    struct Range
    {
        uint32_t offset, size;
        uint8_t value;
    };
    // The ranges touch without overlap and fill the buffer exactly: 504, 1008, 1392, then 1392 +
    // 2704 = 4096. An overlap would rewrite bytes already drawn from, which is a different case
    // from the one tested here.
    const Range ranges[] = {{0, 504, 0x11}, {504, 504, 0x22}, {1008, 384, 0x33}, {1392, 2704, 0x44}};
    DataBufferGLES* first = nullptr;
    GLuint firstName = 0;
    // Taken after the storage was set up, so that only buffers made by the range writes would
    // change the count.
    const uint32_t createdBefore = pool.GetCreatedCount();
    for (const Range& r : ranges)
    {
        uint8_t* write = static_cast<uint8_t*>(device->BeginBufferWrite(buffer, r.offset, r.size));
        ASSERT_NE(write, nullptr) << r.offset;
        std::memset(write, r.value, r.size);
        device->EndBufferWrite(buffer, r.size);
        if (first == nullptr)
        {
            first = gles->data;
            firstName = first->GetName();
        }
        EXPECT_EQ(gles->data, first) << "range at " << r.offset << " stays in the buffer the earlier ranges were drawn from";
        // The GL name is checked besides the pointer, since the same pool object could hold a new
        // GL buffer.
        EXPECT_EQ(gles->data->GetName(), firstName) << r.offset;
        // The use is recorded after each write, so every range but the first goes into a buffer
        // that is already in flight.
        gles->data->RecordUse();
    }
    EXPECT_EQ(pool.GetCreatedCount(), createdBefore);
    std::vector<uint8_t> read(4096);
    device->GetApi().glGetNamedBufferSubData(firstName, 0, 4096, read.data());
    // Reading all four ranges back at the end shows that no later write discarded an earlier
    // range.
    for (const Range& r : ranges)
        for (uint32_t i = r.offset; i < r.offset + r.size; ++i)
            ASSERT_EQ(read[i], r.value) << i;

    // The next frame starts again at the front while the old buffer is still in flight: the write
    // goes to another buffer, and the one in flight keeps what the draws read.
    device->PresentFrame();
    // Bytes 0 to 99 lie inside the first range, which was drawn one frame ago and is within the
    // four-frame wait, so writing in place would change what that draw reads.
    uint8_t* write = static_cast<uint8_t*>(device->BeginBufferWrite(buffer, 0, 100));
    ASSERT_NE(write, nullptr);
    std::memset(write, 0x55, 100);
    device->EndBufferWrite(buffer, 100);
    EXPECT_NE(gles->data, first) << "the buffer in flight is not written";
    // Only the 100 written bytes are compared: nothing was copied into the new buffer, so the rest
    // of it is undefined.
    std::vector<uint8_t> fresh(100);
    device->GetApi().glGetNamedBufferSubData(gles->data->GetName(), 0, 100, fresh.data());
    EXPECT_EQ(fresh, std::vector<uint8_t>(100, 0x55));
    // The old buffer is read through the name saved earlier, because gles->data now points to its
    // replacement.
    device->GetApi().glGetNamedBufferSubData(firstName, 0, 4096, read.data());
    for (const Range& r : ranges)
        for (uint32_t i = r.offset; i < r.offset + r.size; ++i)
            ASSERT_EQ(read[i], r.value) << i;
    device->DeleteBuffer(buffer);
    DestroyTestDevice(device);
}

// ---- parents ------------------------------------------------------------------------------------------

TEST(GLESPrograms, ReflectionAndFailures)
{
    // The child is picked by its test name as a string, so renaming a child test means changing it
    // here too.
    std::string output = RunGLESChild("GLESProgramChild.ReflectionAndAttributeLocations", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
    output = RunGLESChild("GLESProgramChild.CreatedConstantBufferIsTheOneAProgramOfThatNameAndSizeUses", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
    output = RunGLESChild("GLESProgramChild.FailedCompileLogsTheSourceAndTheDriversLog", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
    // These are looked for in the output of the last child run above, so the failed compile child
    // has to stay last.
    const char* lines[] = {"-------- Shader compilation failed", "void main() { c = undeclared_thing; }",
                           "-------- failed compiling:", "fragment evaluation shader", "undeclared_thing",
                           "Note: Creation of internal variant of shader 'Tests/Broken' failed.",
                           "Note: Creation of internal variant of shader '<unknown>' failed."};
    size_t at = 0;
    for (const char* line : lines)
    {
        // The search resumes at the start of the last match, so order is enforced but two texts
        // may share a line. By the time the bare undeclared_thing is sought, the echoed source
        // line is behind, so it must come from the driver's log. A missing text leaves the
        // position alone and the later ones are still checked.
        const size_t found = output.find(line, at);
        EXPECT_NE(found, std::string::npos) << "in order: " << line << "\n" << output;
        if (found != std::string::npos)
            at = found;
    }
}

TEST(GLESBuffers, PoolAndWrites)
{
    // The pool is one shared object per process and the first child expects it to start at frame
    // 4, so each test gets a child of its own.
    for (const char* child : {"GLESBufferChild.PoolOnAFakeFrameClock", "GLESBufferChild.WarmPoolAndPartialWrites",
                              "GLESBufferChild.StreamBufferRangesAfterADrawShareTheBuffer"})
    {
        const std::string output = RunGLESChild(child, "-DISPLAY");
        EXPECT_TRUE(ScreenChildPassed(output)) << child << "\n" << output;
    }
}
