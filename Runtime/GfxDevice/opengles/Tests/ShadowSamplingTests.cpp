// Shadow sampling of a depth render texture: after SetTextureParams with mode 1 the texture reads
// raw depth, with mode 0 it compares against the reference (less-or-equal), with mode 2 it keeps
// what it had. Each picture is checked against plain GL drawing the same depth texture with the
// same compare modes set by hand.

#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// Size of the depth maps and of the pictures. Columns 0 to 7 form the left half and 8 to 15 the
// right half.
const int kShadowMapSize = 16;

// One triangle larger than the viewport, built from the vertex number, with uv running from 0 to 1
// over the visible part. Map and picture have the same size, so a pixel centre falls on a texel
// centre.
const char* const kShadowVertex = R"(#version 330
out vec2 uv;
void main()
{
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    uv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
})";

// Depth 0.25 becomes red 64, and depth 0.75 becomes red 191.
const char* const kShadowRaw = R"(#version 330
uniform sampler2D _Depth;
in vec2 uv;
out vec4 color;
void main() { float d = texture(_Depth, uv).r; color = vec4(d, d * 0.5, 1.0 - d, 1.0); })";

// The reference depth runs from 0.1 at the bottom to 0.9 at the top.
const char* const kShadowCompare = R"(#version 330
uniform sampler2DShadow _Depth;
in vec2 uv;
out vec4 color;
void main() { float s = texture(_Depth, vec3(uv, 0.1 + 0.8 * uv.y)); color = vec4(s, 0.5, 1.0 - s, 1.0); })";

// Left half depth 0.25, right half 0.75.
void FillHalfDepths(GLuint texture)
{
    // Writes the depths with two scissored clears, so no shader is involved and the stored values
    // do not depend on the sampling under test.
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
    // A framebuffer with no colour attachment needs both buffers set to none to be complete on
    // older GL versions.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    // Clears obey the depth mask, which earlier device work may have switched off.
    glDepthMask(GL_TRUE);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, kShadowMapSize / 2, kShadowMapSize);
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    glScissor(kShadowMapSize / 2, 0, kShadowMapSize / 2, kShadowMapSize);
    glClearDepth(0.75);
    glClear(GL_DEPTH_BUFFER_BIT);
    // DrawWithDepth does not touch the scissor test, so leaving it on would confine its clear and
    // draw to the right half.
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
}

// Draws the full picture with the depth texture on unit 0. The compare mode set on the texture
// must fit the sampler type in the program, because GL leaves the result undefined when a shadow
// sampler meets a texture without comparison, or the reverse.
std::vector<uint8_t> DrawWithDepth(GLuint program, GLuint texture)
{
    ReferenceTarget target(kShadowMapSize, kShadowMapSize);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    // The state left by the device is unknown here, so whatever could hide or alter the picture is
    // set explicitly.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "_Depth"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    std::vector<uint8_t> pixels = ReadPixels(target.framebuffer, kShadowMapSize, kShadowMapSize);
    glUseProgram(0);
    return pixels;
}

// Row 0 is the bottom of the picture. Pixel (13, 8) starts at byte (8 * 16 + 13) * 4 = 564.
uint8_t ShadowRedAt(const std::vector<uint8_t>& pixels, int x, int y) { return pixels[size_t(y * kShadowMapSize + x) * 4]; }
}  // namespace

TEST(GLESShadowSamplingChild, DepthTextureReadsRawOrComparedLikePlainGL)
{
    GLES_CHILD_ONLY();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    const TextureID id = 7001;
    // A shadow-map depth surface: made with comparison sampling on.
    RenderSurfaceHandle surface = device->CreateRenderDepthSurface(id, kShadowMapSize, kShadowMapSize, 1, kTexDim2D, 2, kSurfaceGLESDepthCompare);
    ASSERT_NE(surface.object, nullptr);
    TextureGLES* record = device->FindTexture(id);
    ASSERT_NE(record, nullptr);
    const GLuint engineTexture = record->name;

    GLuint plainTexture = 0;
    glGenTextures(1, &plainTexture);
    glBindTexture(GL_TEXTURE_2D, plainTexture);
    // Allocates storage without data; FillHalfDepths writes the depths later.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, kShadowMapSize, kShadowMapSize, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, nullptr);
    // With nearest filtering a comparison gives 0 or 1. Linear filtering could blend several
    // comparisons where the halves meet.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The same helper fills both textures, so a difference between the pictures comes from how
    // they are sampled.
    FillHalfDepths(engineTexture);
    FillHalfDepths(plainTexture);
    const GLuint raw = BuildReferenceProgram(kShadowVertex, kShadowRaw);
    const GLuint compare = BuildReferenceProgram(kShadowVertex, kShadowCompare);
    ASSERT_NE(raw, 0u);
    ASSERT_NE(compare, 0u);

    // The device's own settings call, then its caches forgotten before plain GL runs.
    auto apply = [&](int mode) {
        // Plain GL has changed bindings since the device last ran, so its remembered state is
        // dropped before the call as well as after it.
        device->InvalidateState();
        device->SetTextureParams(id, kTexDim2D, 0, 1, 1, 1, false, 0.0f, 0, mode);
        device->InvalidateState();
    };
    // Asks GL for the texture's actual mode. It starts at -1, so a failed query matches neither
    // mode, and it leaves the texture bound.
    auto compareMode = [](GLuint texture) {
        GLint value = -1;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &value);
        return value;
    };

    // Mode 1: raw depth.
    apply(1);
    EXPECT_EQ(compareMode(engineTexture), GL_NONE);
    glBindTexture(GL_TEXTURE_2D, plainTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    const std::vector<uint8_t> rawEngine = DrawWithDepth(raw, engineTexture);
    const std::vector<uint8_t> rawPlain = DrawWithDepth(raw, plainTexture);
    EXPECT_LE(MaxChannelDifference(rawEngine, rawPlain), 1);
    // Column 2 lies in the left half and column 13 in the right. 0.25 * 255 = 63.75 and 0.75 * 255
    // = 191.25, with a tolerance of 2.
    EXPECT_NEAR(ShadowRedAt(rawEngine, 2, 8), 64, 2) << "depth 0.25 read raw";
    EXPECT_NEAR(ShadowRedAt(rawEngine, 13, 8), 191, 2) << "depth 0.75 read raw";

    // Mode 0: compared, less-or-equal.
    apply(0);
    EXPECT_EQ(compareMode(engineTexture), GL_COMPARE_REF_TO_TEXTURE);
    glBindTexture(GL_TEXTURE_2D, plainTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    const std::vector<uint8_t> comparedEngine = DrawWithDepth(compare, engineTexture);
    const std::vector<uint8_t> comparedPlain = DrawWithDepth(compare, plainTexture);
    EXPECT_LE(MaxChannelDifference(comparedEngine, comparedPlain), 1);
    // Reference 0.1 + 0.8 y against 0.25 on the left and 0.75 on the right.
    EXPECT_EQ(ShadowRedAt(comparedEngine, 2, 1), 255) << "reference 0.15 <= 0.25";
    // The centre of row 12 is at 12.5 / 16 = 0.78125, so the reference is 0.725: above the left
    // depth and below the right one. In row 15 it is 0.875, above both.
    EXPECT_EQ(ShadowRedAt(comparedEngine, 2, 12), 0) << "reference 0.72 > 0.25";
    EXPECT_EQ(ShadowRedAt(comparedEngine, 13, 12), 255) << "reference 0.72 <= 0.75";
    EXPECT_EQ(ShadowRedAt(comparedEngine, 13, 15), 0) << "reference 0.87 > 0.75";
    // Guards against a setting that has no effect. In the top right corner, raw red is 191 while
    // compared red is 0.
    EXPECT_GT(MaxChannelDifference(comparedEngine, rawEngine), 100) << "the two modes differ";

    // Mode 2 (none) leaves the comparison on.
    apply(2);
    // Mode 2 follows mode 0 directly, so a call that wrongly reset the comparison would show up
    // here as GL_NONE.
    EXPECT_EQ(compareMode(engineTexture), GL_COMPARE_REF_TO_TEXTURE);
    EXPECT_LE(MaxChannelDifference(DrawWithDepth(compare, engineTexture), comparedPlain), 1);

    // And back to raw.
    apply(1);
    // Uses the plain picture from the first pass, so the switch from compared back to raw must
    // give the same result as before.
    EXPECT_LE(MaxChannelDifference(DrawWithDepth(raw, engineTexture), rawPlain), 1);

    glDeleteProgram(raw);
    glDeleteProgram(compare);
    glDeleteTextures(1, &plainTexture);
    device->InvalidateState();
    device->DestroyRenderSurface(surface);
    DestroyTestDevice(device);
}

// Runs the child test by its full name; the two names must be kept in step.
TEST(GLESShadowSampling, DepthTextureReadsRawOrComparedLikePlainGL)
{
    const std::string output = RunGLESChild("GLESShadowSamplingChild.DepthTextureReadsRawOrComparedLikePlainGL", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}
