// Device operations of the GL core device on llvmpipe: debug labels read back from GL, a procedural
// draw whose arguments a compute program wrote (against the same draw by a plain GL program), and
// the cache rules seen on the call log: attribute pointers compared field by field, an unchanged
// target setup, a forced cull mode, the native plug-in hooks.
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "GfxDevice/opengles/DataBufferGLES.h"
#include "GfxDevice/opengles/GpuProgramGLES.h"
#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/opengles/GraphicsCapsGLES.h"
#include "GfxDevice/TextureIdMap.h"
#include "Foundation/Log/Log.h"
#include "Platform/Windows/WinUser.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "GfxDevice/ComputeProgramLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const int kOpsSize = 64;

int CountOpsCalls(const char* prefix)
{
    const std::vector<std::string>& log = GetGLCallLog();
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

std::string OpsLabelOf(GLenum kind, GLuint name)
{
    char text[64] = {};
    GLsizei length = 0;
    glGetObjectLabel(kind, name, sizeof(text), &length, text);
    return std::string(text, size_t(length));
}

std::vector<std::string> gOpsLog;
void RecordOpsLog(const QorvaStr& message, const QorvaStr&, int, bool)
{
    gOpsLog.push_back(message.c_str());
}

// Two triangles per instance from the vertex index alone; the instance moves them right and
// changes their colour.
const char kIndirectGLSL[] = R"(#version 430
#ifdef VERTEX
out vec4 vColor;
void main()
{
    vec2 corners[3] = vec2[3](vec2(-0.9, -0.8), vec2(-0.1, -0.8), vec2(-0.5, 0.7));
    gl_Position = vec4(corners[gl_VertexID % 3] + vec2(0.9 * float(gl_InstanceID), 0.1 * float(gl_VertexID / 3)), 0.0, 1.0);
    vColor = vec4(1.0 - 0.6 * float(gl_InstanceID), 0.3 + 0.5 * float(gl_InstanceID), 0.25, 1.0);
}
#endif
#ifdef FRAGMENT
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
#endif
)";

// Writes the draw arguments (6 vertices, 2 instances, first vertex 0, first instance 0).
const char kArgumentsKernel[] = R"(#version 430
layout(local_size_x = 1) in;
layout(std430, binding = 0) buffer Args { uint args[]; };
void main() { args[0] = 6u; args[1] = 2u; args[2] = 0u; args[3] = 0u; }
)";

std::string OpsStage(const char* glsl, const char* define)
{
    const char* body = std::strstr(glsl, "\n");
    return std::string("#version 430\n#define ") + define + " 1" + body;
}
}  // namespace

// ---- children ------------------------------------------------------------------------------------

TEST(GLESOperationsChild, DebugLabelsOnTheGLObjects)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    SetGLCallLogging(true);
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, kOpsSize, kOpsSize);
    // Labels go through EXT_debug_label (the core debug interface is not taken); GL reads them back
    // through either.
    ASSERT_TRUE(GetGraphicsCapsGLES().hasDebugLabel) << "llvmpipe reports EXT_debug_label";

    const uint8_t pixel[4] = {1, 2, 3, 4};
    device->UploadTexture2D(40, kTexDim2D, pixel, 4, 1, 1, 4, 1, 0, 0, 0);
    device->SetTextureName(40, "Checker");
    EXPECT_EQ(OpsLabelOf(GL_TEXTURE, device->FindTexture(40)->name), "Checker");
    device->SetTextureName(41, "Unknown");  // no record: nothing to label, nothing fails

    GfxBuffer* vertices = device->CreateVertexBuffer();
    device->SetBufferName(vertices, "Before data");  // no GL buffer yet
    const float data[6] = {};
    device->UpdateBuffer(vertices, 0, 0, sizeof(data), data, 0);
    device->SetBufferName(vertices, "Cube");
    EXPECT_EQ(OpsLabelOf(GL_BUFFER, static_cast<BufferGLES*>(vertices)->data->GetName()), "Cube");

    CreateGpuProgramOutput output;
    GpuProgram* program = device->CreateGpuProgram(kGpuProgramTypeGLSL, reinterpret_cast<const uint8_t*>(kIndirectGLSL),
                                                   uint32_t(std::strlen(kIndirectGLSL)), output);
    ASSERT_TRUE(program != nullptr && program->IsSupported());
    device->SetGpuProgramName(program, "Standard pass 0");
    EXPECT_EQ(OpsLabelOf(GL_PROGRAM, static_cast<GpuProgramGLES*>(program)->GetProgram()), "Standard pass 0");

    // A render texture's colour surface is labelled as its texture, a depth surface without a
    // texture as its render buffer; the back buffer and placeholders get no label.
    RenderSurfaceHandle color = device->CreateRenderColorSurface(42, 16, 16, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle depth = device->CreateRenderDepthSurface(0, 16, 16, 1, kTexDim2D, 2, 0);
    RenderSurfaceHandle placeholder = device->CreateRenderColorSurface(0, 16, 16, 1, 1, kTexDim2D, 0, kSurfaceGLESNoStorage);
    device->SetRenderSurfaceName(color.object, "Monitor");
    device->SetRenderSurfaceName(depth.object, "Monitor");
    EXPECT_EQ(OpsLabelOf(GL_TEXTURE, static_cast<RenderSurfaceGLES*>(color.object)->texture), "Monitor");
    ASSERT_NE(static_cast<RenderSurfaceGLES*>(depth.object)->renderbuffer, 0u);
    EXPECT_EQ(OpsLabelOf(GL_RENDERBUFFER, static_cast<RenderSurfaceGLES*>(depth.object)->renderbuffer), "Monitor");
    ClearGLCallLog();
    device->SetRenderSurfaceName(placeholder.object, "Placeholder");
    device->SetRenderSurfaceName(device->GetBackBufferColorSurface().object, "Back");
    EXPECT_EQ(CountOpsCalls("glLabelObjectEXT("), 0);
    device->SetTextureName(40, "Again");
    EXPECT_EQ(CountOpsCalls("glLabelObjectEXT(5890, "), 1) << "the whole text, length 0";
    EXPECT_NE(GetGLCallLog().back().find(", 0, "), std::string::npos) << GetGLCallLog().back();
    EXPECT_EQ(device->GetApi().glGetError(), GLenum(GL_NO_ERROR));

    device->DestroyRenderSurface(color);
    device->DestroyRenderSurface(depth);
    device->DestroyRenderSurface(placeholder);
    device->DestroyGpuProgram(program);
    device->DeleteBuffer(vertices);
    device->DeleteTexture(40);
    DestroyTestDevice(device);
    DestroyWindow(window);
    SetGLCallLogging(false);
}

TEST(GLESOperationsChild, IndirectDrawFromComputeArgumentsMatchesPlainGL)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    InitializeFastPropertyNames();
    SetGLCallLogging(true);
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, kOpsSize, kOpsSize);
    ASSERT_TRUE(GetGraphicsCapsGLES().hasComputeShaders);

    // The arguments come from a compute program, so the draw needs the command barrier first.
    ComputeProgramHandle kernelProgram =
        device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(kArgumentsKernel), std::strlen(kArgumentsKernel));
    ComputeShaderKernel kernel;
    ComputeShaderConstantBuffers constantBuffers;
    ComputeShaderParameters parameters;
    device->ResolveComputeProgramResources(kernelProgram, kernel, constantBuffers, parameters, false);
    const ComputeBufferID arguments = 7;
    device->CreateComputeBuffer(arguments, 4, 4, 0);
    const uint32_t binding = 0;
    device->UpdateComputeResources(0, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, 1, &arguments, &binding);
    device->DispatchComputeProgram(kernelProgram, 1, 1, 1);

    CreateGpuProgramOutput output;
    GpuProgram* program = device->CreateGpuProgram(kGpuProgramTypeGLSL, reinterpret_cast<const uint8_t*>(kIndirectGLSL),
                                                   uint32_t(std::strlen(kIndirectGLSL)), output);
    ASSERT_TRUE(program != nullptr && program->IsSupported());
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* programParameters[kShaderTypeCount] = {};
    programs[kShaderVertex] = program;
    programParameters[kShaderVertex] = output.params;
    ShaderPropertySheet properties;
    GfxRasterState noCull;
    noCull.cullMode = 0;

    device->BeginFrame();
    device->SetViewport(RectInt(0, 0, kOpsSize, kOpsSize));
    device->Clear(kGfxClearAll, ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f), 1.0f, 0);
    device->SetRasterState(device->CreateRasterState(noCull));
    device->SetShadersMainThread(programs, programParameters, properties, nullptr);
    ClearGLCallLog();
    device->DrawProceduralIndirect(kPrimitiveTriangles, arguments, 0);
    const std::vector<std::string> drawCalls = GetGLCallLog();
    const auto barrier = std::find(drawCalls.begin(), drawCalls.end(), "glMemoryBarrier(64)");
    const auto draw = std::find_if(drawCalls.begin(), drawCalls.end(),
                                   [](const std::string& l) { return l.rfind("glDrawArraysIndirect(4, ", 0) == 0; });
    EXPECT_NE(barrier, drawCalls.end()) << "the command barrier for arguments a shader wrote";
    EXPECT_NE(draw, drawCalls.end());
    EXPECT_LT(barrier, draw);
    std::vector<uint8_t> drawn(size_t(kOpsSize) * kOpsSize * 4);
    EXPECT_TRUE(device->CaptureScreenshot(0, 0, kOpsSize, kOpsSize, drawn.data()));

    // Arguments that would be read past the buffer's end, or a buffer that does not exist: no draw.
    ClearGLCallLog();
    device->DrawProceduralIndirect(kPrimitiveTriangles, arguments, 4);
    device->DrawProceduralIndirect(kPrimitiveTriangles, 99, 0);
    EXPECT_EQ(CountOpsCalls("glDrawArraysIndirect("), 0);
    // Once a barrier stamped after the write has been issued, draws from the same arguments need
    // none. (The dispatch flushed nothing, so its write carries the stamp after the first draw's
    // barrier: the second draw issues one more, as the tracker counts stamps.)
    device->DrawProceduralIndirect(kPrimitiveTriangles, arguments, 0);
    ClearGLCallLog();
    device->DrawProceduralIndirect(kPrimitiveTriangles, arguments, 0);
    EXPECT_EQ(CountOpsCalls("glMemoryBarrier("), 0) << ::testing::PrintToString(GetGLCallLog());
    EXPECT_EQ(CountOpsCalls("glDrawArraysIndirect("), 1);
    device->EndFrame();
    SetGLCallLogging(false);

    // The same draw by a plain GL program.
    ReferenceTarget target(kOpsSize, kOpsSize);
    const GLuint reference = BuildReferenceProgram(OpsStage(kIndirectGLSL, "VERTEX").c_str(), OpsStage(kIndirectGLSL, "FRAGMENT").c_str());
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, kOpsSize, kOpsSize);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(reference);
    glBindVertexArray(target.vertexArray);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, 2);
    const std::vector<uint8_t> expected = ReadPixels(target.framebuffer, kOpsSize, kOpsSize);
    glDeleteProgram(reference);
    device->InvalidateState();

    size_t where = 0;
    EXPECT_LE(MaxChannelDifference(drawn, expected, &where), 1) << "at pixel " << where;
    int covered = 0;
    for (size_t i = 0; i < drawn.size(); i += 4)
        covered += drawn[i] != drawn[0];
    EXPECT_GT(covered, 200) << "both instances drew";

    device->DestroyComputeBuffer(arguments);
    device->DestroyComputeProgram(kernelProgram);
    device->DestroyGpuProgram(program);
    DestroyTestDevice(device);
    DestroyWindow(window);
}

TEST(GLESOperationsChild, CacheRulesOnTheCallLog)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    SetGLCallLogging(true);
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, kOpsSize, kOpsSize);
    ApiGLES& api = device->GetApi();

    // Attribute pointers: the cache compares buffer, offset, stride, type, components and kind apart,
    // so layouts whose packed keys would be equal still reach GL.
    GLuint buffer = 0;
    api.glGenBuffers(1, &buffer);
    api.BindBuffer(kGLArrayBuffer, buffer);
    api.glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    const struct
    {
        GLint components;
        GLenum type;
        uint8_t kind;
        const char* call;  // the call expected, or null when the cache drops it
    } kPointers[] = {
        {4, GL_UNSIGNED_BYTE, 1, "glVertexAttribPointer(3, 4, 5121, 1, 16, "},
        {4, GL_UNSIGNED_BYTE, 1, nullptr},
        {4, GL_UNSIGNED_BYTE, 0, "glVertexAttribPointer(3, 4, 5121, 0, 16, "},
        {4, GL_UNSIGNED_BYTE, 2, "glVertexAttribIPointer(3, 4, 5121, 16, "},
        {1, GL_UNSIGNED_INT, 2, "glVertexAttribIPointer(3, 1, 5125, 16, "},
        {2, GL_UNSIGNED_SHORT, 2, "glVertexAttribIPointer(3, 2, 5123, 16, "},
        {2, GL_UNSIGNED_SHORT, 2, nullptr},
    };
    for (const auto& p : kPointers)
    {
        ClearGLCallLog();
        api.VertexAttribPointer(3, buffer, p.components, p.type, p.kind, 16, 0);
        if (p.call == nullptr)
            EXPECT_EQ(CountOpsCalls("glVertexAttrib"), 0) << "an unchanged pointer is dropped";
        else
            EXPECT_EQ(CountOpsCalls(p.call), 1) << p.call;
    }
    api.glDeleteBuffers(1, &buffer);
    device->InvalidateState();

    // A target setup equal to the current one issues no GL call and counts no change.
    RenderSurfaceHandle color = device->CreateRenderColorSurface(50, 16, 16, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle depth = device->CreateRenderDepthSurface(0, 16, 16, 1, kTexDim2D, 2, 0);
    GfxRenderTargetSetup setup = {};
    setup.colorCount = 1;
    setup.color[0] = color.object;
    setup.depth = depth.object;
    setup.cubemapFace = -1;
    device->SetRenderTargets(setup);
    const int changes = device->GetFrameStats().stateChanges.renderTargetChanges;
    ClearGLCallLog();
    device->SetRenderTargets(setup);
    EXPECT_TRUE(GetGLCallLog().empty()) << GetGLCallLog().front();
    EXPECT_EQ(device->GetFrameStats().stateChanges.renderTargetChanges, changes);

    // A forced cull mode 0 turns culling off for a state that culls back faces; lifting the force
    // culls again.
    GfxRasterState back;
    back.cullMode = 2;
    const DeviceRasterState* culling = device->CreateRasterState(back);
    device->SetRasterState(culling);
    ClearGLCallLog();
    device->SetForceCullMode(0);
    device->SetRasterState(culling);
    EXPECT_EQ(CountOpsCalls("glDisable(2884)"), 1) << "GL_CULL_FACE off";
    ClearGLCallLog();
    device->SetForceCullMode(-1);
    device->SetRasterState(culling);
    EXPECT_EQ(CountOpsCalls("glEnable(2884)"), 1);

    // Around a plug-in: its GL errors are reported with the plug-in text, then the device forgets
    // its cached bindings (the next bind reaches GL again).
    const uint8_t pixel[4] = {9, 9, 9, 9};
    device->UploadTexture2D(51, kTexDim2D, pixel, 4, 1, 1, 4, 1, 0, 0, 0);
    const GLuint textureName = device->FindTexture(51)->name;
    api.BindTexture(2, textureName, GL_TEXTURE_2D);
    ClearGLCallLog();
    api.BindTexture(2, textureName, GL_TEXTURE_2D);
    EXPECT_TRUE(GetGLCallLog().empty()) << "a bound texture is not bound again";
    gOpsLog.clear();
    SetLogMessageListener(RecordOpsLog);
    device->BeforePluginRender();
    api.glEnable(0x1234);  // what a careless plug-in might do
    device->AfterPluginRender();
    SetLogMessageListener(nullptr);
    EXPECT_EQ(std::count(gOpsLog.begin(), gOpsLog.end(), "OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_ENUM: enum argument out of range"), 1)
        << (gOpsLog.empty() ? std::string("nothing logged") : gOpsLog[0]);
    ClearGLCallLog();
    api.BindTexture(2, textureName, GL_TEXTURE_2D);
    EXPECT_GE(CountOpsCalls("glBindTexture(3553, "), 1) << "bindings are made again after the plug-in ran";
    device->DeleteTexture(51);

    // The HDR format is ARGBHalf (2) where it can be a target; llvmpipe can.
    EXPECT_TRUE(GetGraphicsCapabilities().supportsRenderTextureFormat[2]);
    EXPECT_EQ(device->GetDefaultHDRRTFormat(), 2);
    // Without advanced blend equations a render-target barrier costs nothing.
    ClearGLCallLog();
    device->RenderTargetBarrier();
    if (!GetGraphicsCapsGLES().hasAdvancedBlend || GetGraphicsCapsGLES().hasAdvancedBlendCoherent)
        EXPECT_TRUE(GetGLCallLog().empty());
    else
        EXPECT_EQ(CountOpsCalls("glBlendBarrierKHR("), 1);

    SetGLCallLogging(false);
    device->DestroyRenderSurface(color);
    device->DestroyRenderSurface(depth);
    DestroyTestDevice(device);
    DestroyWindow(window);
}

// A texture whose data must be converted for upload (ARGB32 goes up as RGBA32) while the address
// space has no room for the conversion: the allocator reports it and the texture is made without
// contents; nothing writes through the missing buffer.
TEST(GLESOperationsChild, UploadWithoutRoomToConvertMakesTheTextureEmpty)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, kOpsSize, kOpsSize);
    const int size = 2048;
    const std::vector<uint8_t> pixels(size_t(size) * size * 4, 0x7f);
    const uint8_t small[4] = {1, 2, 3, 4};
    device->UploadTexture2D(60, kTexDim2D, small, 4, 1, 1, kTexFormatARGB32, 1, 0, 0, 0);
    ASSERT_NE(device->FindTexture(60), nullptr) << "a converted upload with room";

    gOpsLog.clear();
    SetLogMessageListener(RecordOpsLog);
    {
        // 4 MB to spare: the 16 MB conversion buffer does not fit.
        AddressSpaceCap cap(4u << 20);
        device->UploadTexture2D(61, kTexDim2D, pixels.data(), int(pixels.size()), size, size, kTexFormatARGB32, 1, 0, 0, 0);
        device->UploadTextureSubData2D(60, pixels.data(), int(pixels.size()), 0, 0, 0, size, size, kTexFormatARGB32, 0);
    }
    SetLogMessageListener(nullptr);

    const auto reported = std::count_if(gOpsLog.begin(), gOpsLog.end(), [](const std::string& line) {
        return line.rfind("Could not allocate memory: System out of memory!", 0) == 0;
    });
    EXPECT_GE(reported, 2) << (gOpsLog.empty() ? std::string("nothing logged") : gOpsLog[0]);
    ASSERT_NE(device->FindTexture(61), nullptr);
    EXPECT_EQ(device->FindTexture(61)->width, size);
    device->DeleteTexture(60);
    device->DeleteTexture(61);
    DestroyTestDevice(device);
    DestroyWindow(window);
}

// ---- parents -------------------------------------------------------------------------------------

TEST(GLESOperations, DeviceOperationsOnLlvmpipe)
{
    std::vector<const char*> children = {"GLESOperationsChild.DebugLabelsOnTheGLObjects",
                                         "GLESOperationsChild.IndirectDrawFromComputeArgumentsMatchesPlainGL",
                                         "GLESOperationsChild.CacheRulesOnTheCallLog"};
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The sanitizers' own mappings leave no address-space limit to set.
    children.push_back("GLESOperationsChild.UploadWithoutRoomToConvertMakesTheTextureEmpty");
#endif
    for (const char* child : children)
    {
        const std::string output = RunGLESChild(child, "-DISPLAY");
        EXPECT_TRUE(ScreenChildPassed(output)) << child << "\n" << output;
    }
}
