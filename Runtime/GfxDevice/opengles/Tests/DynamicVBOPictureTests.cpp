// The GL device's dynamic vertex buffer: several chunks taken and released in one frame (a
// triangle list, an indexed pair, quads drawn as triangles, a strip drawn through a sub-range)
// are all drawn afterwards, in reverse order, and must give the picture a plain GL program draws
// from one ordinary buffer. Two frames each, in the shared-pool mode and the buffer-per-chunk mode.
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "GfxDevice/GenericDynamicVBO.h"
#include "GfxDevice/opengles/GpuProgramGLES.h"
#include "GfxDevice/opengles/GraphicsCapsGLES.h"
#include "GfxDevice/TextureIdMap.h"
#include "Platform/Windows/WinUser.h"
#include "GfxDevice/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Side in pixels of both pictures. Each read-back has 64 * 64 * 4 = 16384 bytes, so the two arrays
// can be compared byte by byte.
const int kVBOPictureSize = 64;

// One interleaved vertex of 16 bytes: position at byte 0, colour at byte 12. Both drawing
// functions repeat these offsets as plain numbers, so a change here must be made there too.
struct ChunkVertex
{
    float position[3];
    uint8_t color[4];
};
static_assert(sizeof(ChunkVertex) == 16, "position and colour");

// One source for both stages, split by VERTEX and FRAGMENT. The device gets the whole text; the
// plain GL side adds the defines itself. Positions are already in clip space, so no matrix takes
// part.
const char* const kChunkGLSL = R"(#version 330
#ifdef VERTEX
in vec4 in_POSITION0;
in vec4 in_COLOR0;
out vec4 vColor;
void main() { gl_Position = vec4(in_POSITION0.xyz, 1.0); vColor = in_COLOR0; }
#endif
#ifdef FRAGMENT
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
#endif
)";

ChunkVertex V(float x, float y, uint8_t r, uint8_t g, uint8_t b)
{
    return ChunkVertex{{x, y, 0.0f}, {r, g, b, 255}};
}

// The four shapes, each the vertices its chunk holds.
struct ChunkShapes
{
    // Each shape keeps to its own quarter of the picture, this one the upper left. As nothing
    // overlaps, the order of the draws cannot change the result, and the reference may draw in
    // another order.
    std::vector<ChunkVertex> triangle{V(-0.9f, 0.1f, 255, 0, 0), V(-0.1f, 0.1f, 255, 0, 0), V(-0.5f, 0.9f, 255, 64, 0)};
    std::vector<ChunkVertex> pair{V(0.1f, 0.1f, 0, 200, 0), V(0.9f, 0.1f, 0, 200, 0), V(0.9f, 0.9f, 0, 255, 60),
                                  V(0.1f, 0.9f, 0, 255, 60)};
    // Indices count from the chunk's own first vertex, wherever the chunk lies in a larger buffer.
    std::vector<uint16_t> pairIndices{0, 1, 2, 0, 2, 3};
    std::vector<ChunkVertex> quads{V(-0.9f, -0.9f, 0, 0, 255), V(-0.5f, -0.9f, 0, 0, 255), V(-0.5f, -0.1f, 60, 0, 255),
                                   V(-0.9f, -0.1f, 60, 0, 255), V(-0.4f, -0.9f, 0, 128, 255), V(-0.1f, -0.9f, 0, 128, 255),
                                   V(-0.1f, -0.5f, 0, 128, 255), V(-0.4f, -0.5f, 0, 128, 255)};
    std::vector<ChunkVertex> strip{V(0.1f, -0.9f, 255, 255, 0), V(0.9f, -0.9f, 255, 255, 0), V(0.1f, -0.1f, 200, 255, 0),
                                   V(0.9f, -0.1f, 200, 255, 0)};
};

// Fills four chunks, draws them in reverse, and reads the picture back before the frame is
// presented. It ends by starting the next dynamic buffer frame, so it can be called again at once.
std::vector<uint8_t> DrawChunksWithDevice(GfxDeviceGLES& device, GpuProgram* program, const CreateGpuProgramOutput& output,
                                          const ChunkShapes& shapes)
{
    // DrawChunksWithPlainGL runs between two calls of this function and changes program, blend,
    // depth and cull state by direct GL calls that do not pass through the device.
    device.InvalidateState();
    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    layout.channels[kShaderChannelColor] = {0, 12, 2, 4};
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    const uint32_t available = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
    DynamicVBO& vbo = device.GetDynamicVBO();

    device.BeginFrame();
    device.SetViewport(RectInt(0, 0, kVBOPictureSize, kVBOPictureSize));
    // Must be the same colour as the glClearColor of the plain GL side, as the background is
    // compared too.
    device.Clear(kGfxClearAll, ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f), 1.0f, 0);
    device.SetBlendState(device.CreateBlendState(GfxBlendState()));
    device.SetDepthState(device.CreateDepthState(GfxDepthState()));
    device.SetStencilState(device.CreateStencilState(GfxStencilState()), 0);
    GfxRasterState noCulling;
    noCulling.cullMode = 0;
    device.SetRasterState(device.CreateRasterState(noCulling));
    ShaderPropertySheet properties;
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    programs[kShaderVertex] = program;
    parameters[kShaderVertex] = output.params;
    device.SetShadersMainThread(programs, parameters, properties, nullptr);

    // Every chunk is taken and released before any is drawn.
    auto fill = [&](const std::vector<ChunkVertex>& vertices, const std::vector<uint16_t>& indices, GfxPrimitiveType mode,
                    uint32_t extraRoom) {
        DynamicVBOChunkHandle chunk;
        // More vertices may be reserved than are filled: the triangle asks for 3 + 5 = 8 and
        // releases 3. The later draw without a range must then use the 3 given at release, not the
        // 8 reserved.
        EXPECT_TRUE(vbo.GetChunk(sizeof(ChunkVertex), uint32_t(vertices.size()) + extraRoom, uint32_t(indices.size()), mode, &chunk));
        // A failed EXPECT does not stop the function, so the pointers are tested before the
        // copies.
        if (chunk.vertexPointer)
            std::memcpy(chunk.vertexPointer, vertices.data(), vertices.size() * sizeof(ChunkVertex));
        if (chunk.indexPointer && !indices.empty())
            std::memcpy(chunk.indexPointer, indices.data(), indices.size() * 2);
        vbo.ReleaseChunk(chunk, uint32_t(vertices.size()), uint32_t(indices.size()));
        // The handle is copied out after the release; it is what names the chunk in the later
        // draws.
        return chunk;
    };
    const DynamicVBOChunkHandle triangle = fill(shapes.triangle, {}, kPrimitiveTriangles, 5);
    const DynamicVBOChunkHandle pair = fill(shapes.pair, shapes.pairIndices, kPrimitiveTriangles, 0);
    const DynamicVBOChunkHandle quads = fill(shapes.quads, {}, kPrimitiveQuads, 0);
    const DynamicVBOChunkHandle strip = fill(shapes.strip, {}, kPrimitiveTriangleStrip, 3);

    // Ranges count from the start of the chunk. The strip draws its 4 filled vertices and leaves
    // out the 3 spare ones; firstVertex 4 in the quads chunk picks vertices 4 to 7, its second
    // quad.
    DrawBuffersRange stripRange = {};
    stripRange.vertexCount = 4;
    DrawBuffersRange secondQuad = {};
    secondQuad.firstVertex = 4;
    secondQuad.vertexCount = 4;
    DrawBuffersRange firstQuad = {};
    firstQuad.vertexCount = 4;
    // The chunk filled last is drawn first, so the data of the earlier chunks must have outlived
    // all later fills. The quads chunk is drawn twice, second half first.
    vbo.DrawChunk(strip, *output.channelAssigns, available, declaration, &stripRange, 1);
    vbo.DrawChunk(quads, *output.channelAssigns, available, declaration, &secondQuad, 1);
    vbo.DrawChunk(quads, *output.channelAssigns, available, declaration, &firstQuad, 1);
    // With no range the whole chunk is drawn: 6 indices here, 3 vertices for the triangle.
    vbo.DrawChunk(pair, *output.channelAssigns, available, declaration, nullptr, 0);
    vbo.DrawChunk(triangle, *output.channelAssigns, available, declaration, nullptr, 0);

    std::vector<uint8_t> pixels(size_t(kVBOPictureSize) * kVBOPictureSize * 4);
    // Read before PresentFrame, since the back buffer's content is undefined after a swap.
    EXPECT_TRUE(device.CaptureScreenshot(0, 0, kVBOPictureSize, kVBOPictureSize, pixels.data()));
    device.EndFrame();
    device.PresentFrame();
    device.BeginDynamicVBOFrame(DynamicVBO::AdvanceFrame());
    return pixels;
}

// Draws the same shapes in one glDrawArrays call from 3 + 6 + 12 + 6 = 27 vertices, setting by
// hand all the state the picture depends on.
std::vector<uint8_t> DrawChunksWithPlainGL(const ChunkShapes& shapes)
{
    // Its constructor also binds a vertex array, which a core context needs for the attribute
    // calls below.
    ReferenceTarget target(kVBOPictureSize, kVBOPictureSize);
    // Skips the 12 characters of the version directive. It has to stay the first line, so each
    // stage gets it again, followed by its own define.
    const std::string body = std::strstr(kChunkGLSL, "#version 330") + 12;
    const std::string vs = "#version 330\n#define VERTEX 1\n" + body;
    const std::string fs = "#version 330\n#define FRAGMENT 1\n" + body;
    GLuint program = BuildReferenceProgram(vs.c_str(), fs.c_str());
    glUseProgram(program);
    // Everything as one triangle list: quads as a b c a c d, the strip as two triangles.
    std::vector<ChunkVertex> all(shapes.triangle);
    for (uint16_t i : shapes.pairIndices)
        all.push_back(shapes.pair[i]);
    // For the second quad, q = 4 gives the vertices 4 5 6 and 4 6 7.
    for (size_t q = 0; q < shapes.quads.size(); q += 4)
        for (int k : {0, 1, 2, 0, 2, 3})
            all.push_back(shapes.quads[q + size_t(k)]);
    // The second triangle goes 1 3 2, which keeps the winding of the first.
    for (int k : {0, 1, 2, 1, 3, 2})
        all.push_back(shapes.strip[size_t(k)]);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(all.size() * sizeof(ChunkVertex)), all.data(), GL_STATIC_DRAW);
    const GLint position = glGetAttribLocation(program, "in_POSITION0");
    const GLint color = glGetAttribLocation(program, "in_COLOR0");
    glVertexAttribPointer(GLuint(position), 3, GL_FLOAT, GL_FALSE, sizeof(ChunkVertex), reinterpret_cast<void*>(0));
    // GL_TRUE scales the bytes to 0 .. 1, so 64 becomes 64 / 255, about 0.25.
    glVertexAttribPointer(GLuint(color), 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ChunkVertex), reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(GLuint(position));
    glEnableVertexAttribArray(GLuint(color));
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, kVBOPictureSize, kVBOPictureSize);
    // The device drew in this context before, so its state may still be set. The colour mask
    // matters to glClear as well, so it is opened before the clear.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(all.size()));
    std::vector<uint8_t> pixels = ReadPixels(target.framebuffer, kVBOPictureSize, kVBOPictureSize);
    glDisableVertexAttribArray(GLuint(position));
    glDisableVertexAttribArray(GLuint(color));
    glDeleteBuffers(1, &buffer);
    glUseProgram(0);
    glDeleteProgram(program);
    return pixels;
}
}  // namespace

TEST(GLESDynamicVBOChild, ChunksOfOneFrameAllDraw)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, kVBOPictureSize, kVBOPictureSize);
    ASSERT_NE(window, nullptr);
    CreateGpuProgramOutput output;
    GpuProgram* program = device->CreateGpuProgram(kGpuProgramTypeGLSL, reinterpret_cast<const uint8_t*>(kChunkGLSL),
                                                   static_cast<uint32_t>(std::strlen(kChunkGLSL)), output);
    ASSERT_TRUE(program != nullptr && program->IsSupported());
    const ChunkShapes shapes;
    GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    // Kept so that the capability can be put back after the loop has switched it off for mode 1.
    const bool mapping = caps.hasBufferRangeMapping;
    for (int mode : {2, 1})
    {
        // The device picks the mode when it makes its dynamic vertex buffer.
        device->DestroyDynamicVBO();
        // Has to happen between the destruction of the old buffer and the GetDynamicVBO call
        // below, which makes the new one.
        caps.hasBufferRangeMapping = mode == 2 ? mapping : false;
        if (mode == 2 && !mapping)
            continue;
        ASSERT_EQ(mode, static_cast<GenericDynamicVBO&>(device->GetDynamicVBO()).GetBufferMode());
        // The second frame fills the buffer after a frame has already used it.
        for (int frame = 0; frame < 2; ++frame)
        {
            const std::vector<uint8_t> drawn = DrawChunksWithDevice(*device, program, output, shapes);
            const std::vector<uint8_t> expected = DrawChunksWithPlainGL(shapes);
            size_t where = 0;
            const int difference = MaxChannelDifference(drawn, expected, &where);
            // Counts pixels unlike the lower left corner. That corner is background, as no shape
            // starts before -0.9, about 3 pixels in.
            int coloured = 0;
            for (size_t i = 0; i < drawn.size(); i += 4)
                coloured += std::memcmp(&drawn[i], &drawn[0], 4) != 0;
            std::printf("DYNAMICVBO mode=%d frame=%d difference=%d at=(%d,%d) coloured=%d\n", mode, frame, difference,
                        int(where % kVBOPictureSize), int(where / kVBOPictureSize), coloured);
            // One step of 255 is left for rounding.
            EXPECT_LE(difference, 1) << "mode " << mode << " frame " << frame;
            // The shapes cover 2.04 of the 4 square units of clip space, about 2090 of 4096
            // pixels. The bound of 1024 therefore catches an empty picture; a single lost shape
            // shows in the difference.
            EXPECT_GT(coloured, kVBOPictureSize * kVBOPictureSize / 4) << "the four shapes were drawn";
        }
    }
    caps.hasBufferRangeMapping = mapping;
    device->DestroyGpuProgram(program);
    DestroyTestDevice(device);
    DestroyWindow(window);
}

TEST(GLESDynamicVBO, SeveralChunksOfAFrameMatchThePlainProgram)
{
    const std::string output = RunGLESChild("GLESDynamicVBOChild.ChunksOfOneFrameAllDraw", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
    // The second frame of mode 1 is the last one the child prints, and mode 2 is skipped where
    // range mapping is missing.
    EXPECT_NE(output.find("DYNAMICVBO mode=1 frame=1"), std::string::npos) << output;
}
