// Random-write render textures of kernels on Mesa: a kernel with two images (an ARGB32 and an
// ARGBFloat render texture, bound through the kernel's reflected slots as ComputeShader binds them)
// equals the same kernel dispatched by plain GL into textures of its own.
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "GfxDevice/opengles/GraphicsCapsGLES.h"
#include "GfxDevice/ComputeProgramLayout.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertyNames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Must stay a multiple of 8, the kernel's local size, as the dispatches divide by it: 16 / 8 gives
// 2 groups on each axis, 16 invocations across. The kernel's 15.0 is this size less one, so red
// and green reach 1 at the last pixel.
const int kImageSize = 16;

// Blue carries both uniforms, so a lost one shows. With phase 0.75 and 3 stripes, pixel (0, 0) is
// in stripe 0 and gets 0.75, while pixel (4, 0) is in stripe 1 and gets fract(1.0) = 0. The float
// image takes the same colour with red and blue swapped and doubled, which a format clamped to 1
// could not hold.
const char* const kImageKernel = R"(#version 430
layout(local_size_x = 8, local_size_y = 8) in;
layout(rgba8, binding = 0) writeonly uniform image2D Result;
layout(rgba32f, binding = 1) writeonly uniform image2D ResultFloat;
uniform float _Phase;
uniform uint _Stripes;
void main()
{
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    uint stripe = (uint(p.x / 4 + p.y / 4)) % _Stripes;
    vec4 c = vec4(float(p.x) / 15.0, float(p.y) / 15.0, fract(_Phase + float(stripe) * 0.25), 1.0);
    imageStore(Result, p, c);
    imageStore(ResultFloat, p, c.bgra * 2.0);
}
)";

// Reads four components per pixel, so out needs width * height * 4 elements of the given type. It
// leaves the texture binding and pack alignment changed behind the device's back.
void ReadLevel0(GLuint texture, GLenum type, void* out)
{
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, type, out);
}
}  // namespace

TEST(GLESComputeImageChild, KernelWritesRenderTexturesLikePlainGL)
{
    GLES_CHILD_ONLY();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    const GraphicsCapabilities& shared = GetGraphicsCapabilities();
    // 0 and 11 are the format numbers given to CreateRenderColorSurface below.
    ASSERT_TRUE(shared.supportsRandomWriteFormat[0]);
    ASSERT_TRUE(shared.supportsRandomWriteFormat[11]);
    EXPECT_FALSE(shared.supportsRandomWriteFormat[4]) << "RGB565 is no image format";

    ComputeProgramHandle program = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(kImageKernel), std::strlen(kImageKernel));
    ASSERT_NE(program.object, nullptr);
    ComputeShaderKernel kernel;
    ComputeShaderConstantBuffers constantBuffers;
    ComputeShaderParameters parameters;
    device->ResolveComputeProgramResources(program, kernel, constantBuffers, parameters, false);
    ASSERT_EQ(kernel.outBuffers.size(), 2u);
    const TextureID bytesId = 710, floatsId = 711;
    RenderSurfaceHandle bytesSurface = device->CreateRenderColorSurface(bytesId, kImageSize, kImageSize, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle floatsSurface = device->CreateRenderColorSurface(floatsId, kImageSize, kImageSize, 1, 1, kTexDim2D, 11, 0);
    // The slots as ComputeShader fills them: each out slot's bind point (its top bit marks a texture)
    // with the texture of the same name.
    ComputeBufferID outs[2] = {};
    uint32_t bindPoints[2] = {};
    // Slots are matched by name, so the order in which reflection lists the two images does not
    // matter. The low 16 bits hold the binding from the GLSL layout: ResultFloat ends up as
    // 0x80000001.
    for (size_t i = 0; i < 2; ++i)
    {
        const std::string name = kernel.outBuffers[i].name.GetName();
        EXPECT_NE(uint32_t(kernel.outBuffers[i].bindPoint) & 0x80000000u, 0u) << name;
        outs[i] = name == "Result" ? bytesId : floatsId;
        bindPoints[i] = uint32_t(kernel.outBuffers[i].bindPoint) | 0x80000000u;
        EXPECT_EQ(uint32_t(kernel.outBuffers[i].bindPoint) & 0xFFFFu, name == "Result" ? 0u : 1u) << name;
    }
    for (const ComputeShaderParameter& p : parameters.entries)
    {
        const std::string name = p.name.GetName();
        if (name == "_Phase")
        {
            const float phase = 0.75f;
            device->SetComputeProgramUniform(program, p, 4, &phase);
        }
        else if (name == "_Stripes")
        {
            const uint32_t stripes = 3;
            EXPECT_EQ(p.type, 2) << "an unsigned kernel value";
            device->SetComputeProgramUniform(program, p, 4, &stripes);
        }
    }
    device->UpdateComputeResources(0, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, 2, outs, bindPoints);
    device->DispatchComputeProgram(program, kImageSize / 8, kImageSize / 8, 1);
    // Image writes are not ordered with later texture reads by themselves; without this barrier
    // glGetTexImage could return texels from before the dispatch.
    glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    std::vector<uint8_t> bytes(size_t(kImageSize) * kImageSize * 4);
    std::vector<float> floats(bytes.size());
    ReadLevel0(device->FindTexture(bytesId)->name, GL_UNSIGNED_BYTE, bytes.data());
    ReadLevel0(device->FindTexture(floatsId)->name, GL_FLOAT, floats.data());
    // The raw GL calls in ReadLevel0 bypassed the device, so it must not rely on the bindings it
    // set earlier. The same holds after the plain GL half.
    device->InvalidateState();

    // Plain GL.
    const GLuint shader = glCreateShader(GL_COMPUTE_SHADER);
    glShaderSource(shader, 1, &kImageKernel, nullptr);
    glCompileShader(shader);
    const GLuint reference = glCreateProgram();
    glAttachShader(reference, shader);
    glLinkProgram(reference);
    GLuint textures[2] = {};
    glGenTextures(2, textures);
    const GLenum formats[2] = {GL_RGBA8, GL_RGBA32F};
    for (int i = 0; i < 2; ++i)
    {
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        // Immutable storage with one level makes the texture complete despite the default
        // mipmapping filter; image access to an incomplete texture would be invalid.
        glTexStorage2D(GL_TEXTURE_2D, 1, formats[i], kImageSize, kImageSize);
        // The image unit is the loop index, matching the kernel's bindings: 0 for Result, 1 for
        // ResultFloat.
        glBindImageTexture(GLuint(i), textures[i], 0, GL_FALSE, 0, GL_WRITE_ONLY, formats[i]);
    }
    // glUniform calls act on the program in use, so this comes before them.
    glUseProgram(reference);
    glUniform1f(glGetUniformLocation(reference, "_Phase"), 0.75f);
    glUniform1ui(glGetUniformLocation(reference, "_Stripes"), 3);
    glDispatchCompute(kImageSize / 8, kImageSize / 8, 1);
    glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    std::vector<uint8_t> expectedBytes(bytes.size());
    std::vector<float> expectedFloats(floats.size());
    ReadLevel0(textures[0], GL_UNSIGNED_BYTE, expectedBytes.data());
    ReadLevel0(textures[1], GL_FLOAT, expectedFloats.data());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteTextures(2, textures);
    glDeleteProgram(reference);
    glDeleteShader(shader);
    device->InvalidateState();

    // Compared exactly, without a tolerance: both halves run the same source with the same phase,
    // stripes and group counts.
    EXPECT_EQ(bytes, expectedBytes);
    EXPECT_EQ(floats, expectedFloats);
    // Pixel (5, 3) starts at float (3 * 16 + 5) * 4 = 212, and + 2 picks its blue.
    EXPECT_FLOAT_EQ(floats[(size_t(3) * kImageSize + 5) * 4 + 2], 2.0f * 5.0f / 15.0f) << "red, doubled, in blue: above 1";
    // Keeps two equally blank images from passing: blue is about 191 at pixel (0, 0) and 0 at
    // pixel (4, 0).
    EXPECT_NE(bytes[2], bytes[4 * 4 + 2]) << "the stripes";

    device->DestroyRenderSurface(bytesSurface);
    device->DestroyRenderSurface(floatsSurface);
    device->DestroyComputeProgram(program);
    EXPECT_EQ(device->GetApi().glGetError(), GLenum(GL_NO_ERROR));
    DestroyTestDevice(device);
}

TEST(GLESComputeImage, KernelWritesRenderTexturesLikePlainGL)
{
    // The filter must spell the child test's suite and name exactly; a rename there has to be
    // repeated here.
    const std::string output = RunGLESChild("GLESComputeImageChild.KernelWritesRenderTexturesLikePlainGL", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}
