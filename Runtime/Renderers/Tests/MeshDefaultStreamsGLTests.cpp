// A mesh with positions only, drawn through its render-node payload on the GL core device (Mesa's
// llvmpipe, EGL headless, in a child process) with a shader that reads colour, normal and tangent:
// the device's default streams stand in for the missing channels, so the shader reads white,
// (0, 0, 1) and (1, 0, 0, 0). The picture equals what a plain GL program draws from the same
// quad with those values as constant vertex attributes, and the three bands hold those values.
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/TextureIdMap.h"
#include "Math/Matrix4x4.h"
#include "Meshes/Mesh.h"
#include "Meshes/MeshVertexFormat.h"
#include "Platform/Windows/WinUser.h"
#include "Renderers/DrawUtil.h"
#include "Renderers/MeshRenderingData.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Tinctor/ParsedShader.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/ShaderBuild.h"
#include "Shaders/Tinctor/ShaderPass.h"
#include "Shaders/Tinctor/TinctorErrors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The 48 columns make three bands of 16, and the fragment shader tests for their edges at 16 and
// 32. Another width needs other edges there and other sample columns in the test.
const int kStreamsWidth = 48;
const int kStreamsHeight = 16;

// Left band: the colour; middle band: the normal mapped to 0..1; right band: the tangent mapped to 0..1.
const char* const kDefaultStreamsGLSL = R"(#version 330
#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec3 in_NORMAL0;
in vec4 in_TANGENT0;
out vec4 vColor;
out vec3 vNormal;
out vec4 vTangent;
void main()
{
    gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0);
    vColor = in_COLOR0;
    vNormal = in_NORMAL0;
    vTangent = in_TANGENT0;
}
#endif
#ifdef FRAGMENT
in vec4 vColor;
in vec3 vNormal;
in vec4 vTangent;
out vec4 fragColor;
void main()
{
    if (gl_FragCoord.x < 16.0)
        fragColor = vColor;
    else if (gl_FragCoord.x < 32.0)
        fragColor = vec4(vNormal * 0.5 + 0.5, 1.0);
    else
        fragColor = vTangent * 0.5 + 0.5;
}
#endif
)";

// Both stages sit in the one GLSL string of the "vp" block, divided by its VERTEX and FRAGMENT
// sections, so the "fp" block stays empty. The pass state lets the quad draw whatever its depth
// and winding.
std::string DefaultStreamsShaderText()
{
    return std::string("Shader \"Test/DefaultStreams\" {\nSubShader {\n  Pass {\n    ZTest Always Cull Off\n    Program \"vp\" {\n"
                       "      SubProgram \"glcore \" {\n        \"") +
           kDefaultStreamsGLSL + "\"\n      }\n    }\n    Program \"fp\" {\n      SubProgram \"glcore \" { }\n    }\n  }\n}\nFallback Off\n}\n";
}

// The corners are already clip-space positions: with identity matrices the quad covers the whole
// target, so no pixel keeps the clear colour.
const float kStreamsQuadCorners[4][3] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
const uint16_t kStreamsQuadIndices[6] = {0, 1, 2, 2, 1, 3};

// The plain program: the same quad from a position array; colour, normal and tangent are the
// constant attributes white, (0, 0, 1) and (1, 0, 0, 0).
std::vector<uint8_t> DrawDefaultsWithPlainGL()
{
    ReferenceTarget target(kStreamsWidth, kStreamsHeight);
    // GLSL wants #version ahead of any other directive, so a define can't simply be put in front
    // of the text. The 12 characters of "#version 330" are skipped, and each stage gets the
    // version line, its own define and then the shared body.
    const std::string body = std::strstr(kDefaultStreamsGLSL, "#version 330") + 12;
    GLuint program = BuildReferenceProgram(("#version 330\n#define VERTEX 1\n" + body).c_str(),
                                           ("#version 330\n#define FRAGMENT 1\n" + body).c_str());
    glUseProgram(program);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glUniformMatrix4fv(glGetUniformLocation(program, "qorva_MatrixVP"), 1, GL_FALSE, identity);
    glUniformMatrix4fv(glGetUniformLocation(program, "qorva_ObjectToWorld"), 1, GL_FALSE, identity);
    GLuint buffers[2] = {0, 0};
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kStreamsQuadCorners), kStreamsQuadCorners, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kStreamsQuadIndices), kStreamsQuadIndices, GL_STATIC_DRAW);
    const GLint position = glGetAttribLocation(program, "in_POSITION0");
    // The stride of 12 is three packed floats. in_POSITION0 is a vec4, and GL fills the component
    // the array lacks with w = 1, which the matrix product needs.
    glVertexAttribPointer(GLuint(position), 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glEnableVertexAttribArray(GLuint(position));
    // No array is enabled for these three attributes, so each vertex reads the constant set here.
    // in_NORMAL0 is a vec3 and ignores the fourth number.
    glVertexAttrib4f(GLuint(glGetAttribLocation(program, "in_COLOR0")), 1, 1, 1, 1);
    glVertexAttrib4f(GLuint(glGetAttribLocation(program, "in_NORMAL0")), 0, 0, 1, 0);
    glVertexAttrib4f(GLuint(glGetAttribLocation(program, "in_TANGENT0")), 1, 0, 0, 0);
    // The context may still hold state from the device's own frame, so whatever could change the
    // picture (viewport, depth test, culling, blending, colour mask) is set again before the draw.
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, kStreamsWidth, kStreamsHeight);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    std::vector<uint8_t> result = ReadPixels(target.framebuffer, kStreamsWidth, kStreamsHeight);
    glDisableVertexAttribArray(GLuint(position));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDeleteBuffers(2, buffers);
    // GL puts off deleting a program that is still current, so it is unbound first.
    glUseProgram(0);
    glDeleteProgram(program);
    return result;
}
}  // namespace

// Puts the same quad through the engine's path and through plain GL in one process: device and
// context first, then the mesh with its payload, the shader, one frame, and last the comparison. A
// failed ASSERT returns at once and skips the cleanup at the end, which the child process bears
// because it ends soon after.
TEST(MeshDefaultStreamsGLChild, MissingChannelsReadTheirDefaults)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, kStreamsWidth, kStreamsHeight);
    ASSERT_NE(window, nullptr);
    // CreateMesh and the payload draw below take no device argument, so the device has to be
    // registered before either runs.
    SetRealGfxDevice(device);
    SetMainGfxDevice(device);
    SetGfxDeviceForCurrentThread(device);
    // The GL core device supplies colour, normal and tangent to every draw.
    const uint32_t supplied = (1u << kShaderChannelColor) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent);
    // Masking with supplied asks that all three bits are set and still allows the device to supply
    // further channels.
    ASSERT_EQ(supplied, GetAlwaysSuppliedVertexChannels() & supplied);

    Mesh* mesh = NewObject<Mesh>();
    mesh->Reset();
    // Positions are the one channel given to the mesh, which leaves colour, normal and tangent to
    // the default streams.
    std::vector<Vector3f> positions;
    for (const float* corner : kStreamsQuadCorners)
        positions.push_back(Vector3f(corner[0], corner[1], corner[2]));
    mesh->SetVertices(positions.data(), positions.size());
    ASSERT_TRUE(mesh->SetIndices(kStreamsQuadIndices, 6, 0, kPrimitiveTriangles));
    mesh->CreateMesh();
    MeshRenderingData payload = {};
    payload.Init(*mesh, nullptr, mesh->GetInstanceID());

    TinctorErrorList errors;
    ShaderDependencyList dependencies;
    Tinctor::ParsedShader* parsed = nullptr;
    const std::string shaderText = DefaultStreamsShaderText();
    Tinctor::RuntimeShader* shader = Tinctor::ParseAndCreateRuntimeShader(shaderText.c_str(), shaderText.size(), dependencies, false,
                                                                          &parsed, errors, device->GetRenderer(), nullptr);
    // Deleting a null pointer does nothing, so this line also holds when parsing failed and parsed
    // kept its initial null. The runtime shader is used after this point without the parsed form.
    delete parsed;
    ASSERT_NE(shader, nullptr) << errors.size();
    Tinctor::Pass& pass = *shader->subShaders[0]->passes[0];
    ASSERT_TRUE(pass.IsSupported());

    std::vector<uint8_t> drawn(size_t(kStreamsWidth) * kStreamsHeight * 4);
    device->InvalidateState();
    device->BeginFrame();
    device->SetViewport(RectInt(0, 0, kStreamsWidth, kStreamsHeight));
    device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    device->SetProjectionMatrix(Matrix4x4f::identity);
    device->SetViewMatrix(Matrix4x4f::identity);
    device->SetWorldMatrix(Matrix4x4f::identity);
    ShaderPropertySheet properties;
    ShaderPassContext context;
    // Applying the pass yields the channel assignment, and its sourceMask decides which streams
    // the payload returns. The pass therefore comes before the request for buffers and before the
    // draw.
    const ChannelAssigns* channels = pass.ApplyPass(0, &properties, context, nullptr);
    ASSERT_NE(channels, nullptr);
    // The pass asks for the three channels the mesh lacks; its payload adds the default streams.
    EXPECT_EQ(supplied, channels->sourceMask & supplied);
    MeshBuffers buffers;
    DrawBuffersRange range;
    ASSERT_TRUE(payload.GetMeshBuffersAndRange(channels->sourceMask, 0, buffers, range, false));
    EXPECT_EQ(3, buffers.vertexStreamCount) << "the mesh's stream and the two default streams";
    DrawUtil::DrawMeshRawFromPayload(payload, nullptr, *channels, 0);
    // The picture is read before PresentFrame, because a back buffer's content is not defined
    // after a swap.
    EXPECT_TRUE(device->CaptureScreenshot(0, 0, kStreamsWidth, kStreamsHeight, drawn.data()));
    device->EndFrame();
    device->PresentFrame();

    const std::vector<uint8_t> expected = DrawDefaultsWithPlainGL();
    size_t where = 0;
    const int difference = MaxChannelDifference(drawn, expected, &where);
    // The parent test searches the child's output for the start of this line, so the two texts
    // must stay alike. where counts pixels, not bytes: 100 is printed as x = 100 % 48 = 4 and y =
    // 100 / 48 = 2.
    std::printf("DEFAULT STREAMS difference=%d at=(%d,%d)\n", difference, int(where % kStreamsWidth), int(where / kStreamsWidth));
    EXPECT_LE(difference, 1);
    // White; (0, 0, 1) as (0.5, 0.5, 1); (1, 0, 0, 0) as (1, 0.5, 0.5, 0.5).
    const struct
    {
        int x;
        // The columns 8, 24 and 40 are the band middles, away from the edges. A component of 0
        // becomes 0 * 0.5 + 0.5 = 0.5, which is 127.5 in eight bits and may be stored as 127 or
        // 128; the tolerance of 1 below accepts both.
        uint8_t rgba[4];
    } bands[] = {{8, {255, 255, 255, 255}}, {24, {128, 128, 255, 255}}, {40, {255, 128, 128, 128}}};
    for (const auto& band : bands)
        for (int y = 0; y < kStreamsHeight; y += 5)
        {
            const uint8_t* pixel = &drawn[(size_t(y) * kStreamsWidth + size_t(band.x)) * 4];
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(band.rgba[c], pixel[c], 1) << "band at x " << band.x << ", row " << y << ", channel " << c;
        }

    // The payload lets go before its mesh is destroyed, and shader and mesh go while the device is
    // still registered. The device itself goes after the three registrations are cleared.
    payload.Release();
    QORVA_DELETE(shader, kMemShader);
    DestroySingleObject(mesh);
    SetGfxDeviceForCurrentThread(nullptr);
    SetMainGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    DestroyTestDevice(device);
    DestroyWindow(window);
}

TEST(MeshDefaultStreamsGL, MissingColourNormalAndTangentReadTheirDefaultsOnMesa)
{
    // The child test is chosen by its full name, so renaming it means changing this string too.
    // The search for the printed line below fails if the child ended without reaching its
    // comparison.
    const std::string output = RunGLESChild("MeshDefaultStreamsGLChild.MissingChannelsReadTheirDefaults", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
    EXPECT_NE(output.find("DEFAULT STREAMS difference="), std::string::npos) << output;
}
