// A picture that depends on every value kind the reflection reads (bool, uint, ivec3, bvec2, uvec4,
// matrices passed as 4 and 3 vectors, a plain matrix) and on an integer sampler beside a float one,
// drawn by the device from a property sheet, equals plain GL drawing the same program with the same
// values set by hand. A kind read as zero, or a sampler left on unit 0, changes the picture.
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "GfxDevice/Formats/TextureFormat.h"
#include "Platform/Windows/WinUser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The side of the window, the viewport and the reference target alike. With 16 pixels over a 4 x 4
// texture, a texel covers a block of 4 x 4 pixels.
const int kKindsSize = 16;

// Vertices 0, 1 and 2 get p = (0,0), (2,0) and (0,2), so one triangle with corners (-1,-1), (3,-1)
// and (-1,3) covers the viewport without vertex buffers, and uv runs from 0 to 1 across it. There
// is no #version here because the two sides put different text in front.
const char* const kKindsVertex = R"(
out vec2 uv;
void main()
{
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    uv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The terms are scaled so that a lost value shows. Green gets (1 + 2*2 + 3*3) / 40 = 0.35 from
// _Cells and 0.2 from _Switches.y, blue gets 7 / 20 = 0.35 from _Masks.w. Green and blue stay
// below 1 with these inputs, so clamping hides nothing there; red can pass 1 at the largest signed
// texels.
const char* const kKindsFragment = R"(
uniform bool _Flip;
uniform uint _Count;
uniform ivec3 _Cells;
uniform bvec2 _Switches;
uniform uvec4 _Masks;
uniform mat4 _Plain;
uniform vec4 hlslcc_mtx4x4_Transform[4];
uniform vec3 hlslcc_mtx3x3_Rotation[3];
uniform isampler2D _Signed;
uniform sampler2D _MainTex;
in vec2 uv;
out vec4 color;
void main()
{
    int s = texelFetch(_Signed, ivec2(uv * 4.0), 0).r;
    vec3 r = mat3(hlslcc_mtx3x3_Rotation[0], hlslcc_mtx3x3_Rotation[1], hlslcc_mtx3x3_Rotation[2]) * vec3(uv, 1.0);
    vec4 t = mat4(hlslcc_mtx4x4_Transform[0], hlslcc_mtx4x4_Transform[1], hlslcc_mtx4x4_Transform[2],
                  hlslcc_mtx4x4_Transform[3]) * vec4(uv, 0.5, 1.0);
    vec4 p = _Plain * vec4(1.0, uv, 1.0);
    color.r = float(_Count) / 10.0 + (_Flip ? 0.3 : 0.0) + float(s) * 0.02;
    color.g = float(_Cells.x + _Cells.y * 2 + _Cells.z * 3) / 40.0 + (_Switches.y ? 0.2 : 0.0) + r.x * 0.1;
    color.b = float(_Masks.w) / 20.0 + t.y * 0.1 + p.z * 0.05;
    color.a = 1.0;
    color.rgb += texture(_MainTex, uv).rgb * 0.1;
}
)";

// Column-major, as both sides upload them.
const float kTransform[16] = {1, 0.2f, 0, 0, 0.1f, 2, 0, 0, 0, 0.5f, 1, 0, 0.3f, -0.4f, 0, 1};
// The nines fill the places a 3 x 3 matrix must skip. If nine floats were taken in a row, the
// second column would start with 9 instead of -0.3 and r.x would be far off.
const float kRotation[16] = {0.5f, 0.2f, 0, 9, -0.3f, 1, 0, 9, 0.7f, 0.1f, 1, 9, 9, 9, 9, 9};
// With this matrix p.z is 0.8 + 0.8 * uv.x + uv.y. Uploaded transposed it would be just uv.y, so
// the blue channel shows a swapped layout.
const float kPlain[16] = {1, 0, 0.6f, 0, 0, 1, 0.8f, 0, 0, 0, 1, 0, 0, 0, 0.2f, 1};

std::vector<int32_t> SignedTexels()
{
    std::vector<int32_t> texels(16);
    // Values run from -3 to 12. The negative ones make the picture depend on a signed read.
    for (int i = 0; i < 16; ++i)
        texels[size_t(i)] = i - 3;
    return texels;
}

// Integer texels into a 4 x 4 R32I texture that has its storage.
void FillSignedTexture(GLuint texture)
{
    // Used for the device's texture and for the plain one, so both hold the same texels. An
    // integer texture is incomplete with a linear filter, hence GL_NEAREST. The call leaves the
    // texture bound behind the device's back, so a caller that goes on with the device must
    // invalidate its state.
    const std::vector<int32_t> texels = SignedTexels();
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RED_INTEGER, GL_INT, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

std::vector<uint8_t> MainTexels()
{
    std::vector<uint8_t> texels(4 * 4 * 4);
    // The cast keeps the low eight bits: the first texel is 11, 48, 85, 122, and index 7 gives
    // 270, stored as 14.
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint8_t(i * 37 + 11);
    return texels;
}
}  // namespace

TEST(GLESReflectionPictureChild, EveryKindDrawsLikePlainGL)
{
    GLES_CHILD_ONLY();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, kKindsSize, kKindsSize);
    // Both stages travel in one text and are told apart by the VERTEX and FRAGMENT defines. The
    // raw strings begin and end with a line break, so the directives stand on lines of their own.
    const std::string source = std::string("#version 330\n#ifdef VERTEX\n") + kKindsVertex + "#endif\n#ifdef FRAGMENT\n" +
                               kKindsFragment + "#endif\n";
    CreateGpuProgramOutput output;
    GpuProgram* program = device->CreateGpuProgram(kGpuProgramTypeGLSL, reinterpret_cast<const uint8_t*>(source.c_str()),
                                                   uint32_t(source.size()), output);
    ASSERT_TRUE(program != nullptr && program->IsSupported());

    // Textures: the signed one a render texture of the device's integer format (RInt), given texels.
    const TextureID signedId = 610, mainId = 611;
    RenderSurfaceHandle signedSurface = device->CreateRenderColorSurface(signedId, 4, 4, 1, 1, kTexDim2D, 19, 0);
    ASSERT_NE(device->FindTexture(signedId), nullptr);
    const std::vector<uint8_t> mainTexels = MainTexels();
    device->UploadTexture2D(mainId, kTexDim2D, mainTexels.data(), int(mainTexels.size()), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    device->SetTextureParams(mainId, kTexDim2D, 0, 1, 1, 1, false, 0.0f, 0, 2);  // point filtering, clamped
    FillSignedTexture(device->FindTexture(signedId)->name);
    // The fill above bound a texture with plain GL, so the device must forget the bindings it
    // remembers before it draws.
    device->InvalidateState();

    ShaderPropertySheet properties;
    // The property sheet is keyed by the index of the name, not by the text.
    auto id = [](const char* name) { return Tinctor::FastPropertyName(name).index; };
    // The bool and the uint go in as floats. The device has to turn them into the kind the
    // reflection found, since GL refuses a float upload to a uint uniform.
    properties.SetFloat(id("_Flip"), 1.0f);
    properties.SetFloat(id("_Count"), 4.0f);
    const float cells[4] = {1, 2, 3, 0}, switches[4] = {0, 1, 0, 0}, masks[4] = {1, 2, 3, 7};
    properties.SetVector(id("_Cells"), cells);
    properties.SetVector(id("_Switches"), switches);
    properties.SetVector(id("_Masks"), masks);
    properties.SetMatrix(id("_Plain"), kPlain);
    // The sheet uses the short names _Transform and _Rotation, while the shader declares them with
    // the hlslcc_mtx prefixes. The values arrive only if the reflection has stripped the prefix.
    properties.SetMatrix(id("_Transform"), kTransform);
    properties.SetMatrix(id("_Rotation"), kRotation);
    properties.SetTexture(id("_Signed"), signedId, kTexDim2D);
    properties.SetTexture(id("_MainTex"), mainId, kTexDim2D);
    // The one program holds both stages, so it is given in the vertex slot and the other slots
    // stay null.
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    programs[kShaderVertex] = program;
    parameters[kShaderVertex] = output.params;
    GfxRasterState noCull;
    noCull.cullMode = 0;
    device->BeginFrame();
    device->SetViewport(RectInt(0, 0, kKindsSize, kKindsSize));
    device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    device->SetBlendState(device->CreateBlendState(GfxBlendState()));
    device->SetDepthState(device->CreateDepthState(GfxDepthState()));
    device->SetRasterState(device->CreateRasterState(noCull));
    device->SetShadersMainThread(programs, parameters, properties, nullptr);
    device->DrawProcedural(kPrimitiveTriangles, 3, 1);
    std::vector<uint8_t> drawn(size_t(kKindsSize) * kKindsSize * 4);
    EXPECT_TRUE(device->CaptureScreenshot(0, 0, kKindsSize, kKindsSize, drawn.data()));
    device->EndFrame();
    // Read before plain GL starts, so that an error is blamed on the right side.
    EXPECT_EQ(device->GetApi().glGetError(), GLenum(GL_NO_ERROR)) << "the device's draw";
    device->InvalidateState();

    // Plain GL: the same program and values.
    ReferenceTarget target(kKindsSize, kKindsSize);
    const GLuint reference = BuildReferenceProgram((std::string("#version 330\n") + kKindsVertex).c_str(),
                                                   (std::string("#version 330\n") + kKindsFragment).c_str());
    GLuint textures[2] = {};
    glGenTextures(2, textures);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    // Allocates the storage that the glTexSubImage2D call in FillSignedTexture needs.
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_R32I, 4, 4);
    FillSignedTexture(textures[0]);
    glBindTexture(GL_TEXTURE_2D, textures[1]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, mainTexels.data());
    // The texture has one level, and the default minifying filter expects mipmaps, which would
    // make it incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, kKindsSize, kKindsSize);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The glUniform calls below write to the current program, so this has to come first.
    glUseProgram(reference);
    auto at = [&](const char* name) { return glGetUniformLocation(reference, name); };
    glUniform1i(at("_Flip"), 1);
    glUniform1ui(at("_Count"), 4);
    glUniform3i(at("_Cells"), 1, 2, 3);
    glUniform2i(at("_Switches"), 0, 1);
    glUniform4ui(at("_Masks"), 1, 2, 3, 7);
    glUniformMatrix4fv(at("_Plain"), 1, GL_FALSE, kPlain);
    glUniform4fv(at("hlslcc_mtx4x4_Transform"), 4, kTransform);
    // Packs the upper 3 x 3 part by hand, leaving out indices 3, 7 and 11 and the last column,
    // where the nines are.
    const float rotation[9] = {kRotation[0], kRotation[1], kRotation[2], kRotation[4], kRotation[5],
                               kRotation[6], kRotation[8], kRotation[9], kRotation[10]};
    glUniform3fv(at("hlslcc_mtx3x3_Rotation"), 3, rotation);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, textures[1]);
    glActiveTexture(GL_TEXTURE0);
    // The device gives samplers the units in the driver's order: the same order here.
    GLint count = 0;
    glGetProgramiv(reference, GL_ACTIVE_UNIFORMS, &count);
    int unit = 0;
    // Uniforms that are not samplers use up no unit. If the driver lists _MainTex before _Signed,
    // _MainTex gets unit 0 with textures[1] and _Signed gets unit 1 with textures[0].
    for (GLint i = 0; i < count; ++i)
    {
        char name[64] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(reference, GLuint(i), sizeof(name), nullptr, &size, &type, name);
        if (type == GL_INT_SAMPLER_2D || type == GL_SAMPLER_2D)
        {
            glUniform1i(at(name), unit);
            glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            glBindTexture(GL_TEXTURE_2D, textures[type == GL_INT_SAMPLER_2D ? 0 : 1]);
            ++unit;
        }
    }
    // A core profile context draws nothing without a vertex array object, even when the shader
    // reads no attributes.
    glBindVertexArray(target.vertexArray);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    const std::vector<uint8_t> expected = ReadPixels(target.framebuffer, kKindsSize, kKindsSize);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteTextures(2, textures);
    glDeleteProgram(reference);
    device->InvalidateState();

    // Receives the pixel number of the largest difference; times four it indexes the bytes printed
    // on failure. One step of difference is allowed for rounding.
    size_t where = 0;
    EXPECT_LE(MaxChannelDifference(drawn, expected, &where), 1)
        << "pixel " << where << ": " << int(drawn[where * 4]) << "," << int(drawn[where * 4 + 1]) << "," << int(drawn[where * 4 + 2])
        << " against " << int(expected[where * 4]) << "," << int(expected[where * 4 + 1]) << "," << int(expected[where * 4 + 2]);
    // Each kind moves the picture: the red channel carries the unsigned count, the flag and the
    // signed texels, which differ across the picture.
    EXPECT_GT(drawn[0], 100);
    // Compares the red of the first and last pixel. The minimum checked above holds because red is
    // at least 0.4 + 0.3 - 0.06 = 0.64, about 163. With count and flag both read as zero it could
    // not pass 0.24 + 0.1 = 0.34, about 87.
    EXPECT_NE(drawn[0], drawn[(size_t(kKindsSize) * kKindsSize - 1) * 4]);

    device->DestroyRenderSurface(signedSurface);
    device->DeleteTexture(mainId);
    device->DestroyGpuProgram(program);
    DestroyTestDevice(device);
    DestroyWindow(window);
}

// Starts the child test above by its full name, so renaming that test means changing this string
// too. The child's output is printed when it fails.
TEST(GLESReflectionPicture, EveryKindDrawsLikePlainGL)
{
    const std::string output = RunGLESChild("GLESReflectionPictureChild.EveryKindDrawsLikePlainGL", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}
