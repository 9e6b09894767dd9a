// Pictures: each scene is drawn by the device on llvmpipe at 64 x 64 and read back with
// CaptureScreenshot, then drawn again by a small plain GL program with the same GLSL and glm
// matrices; the two must agree within 1 per channel.
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "GfxDevice/opengles/GpuProgramGLES.h"
#include "GfxDevice/opengles/GraphicsCapsGLES.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/TextureIdMap.h"
#include "GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Platform/Windows/WinUser.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace
{
// One edge length serves the window, the device's viewport, the plain program's framebuffer and
// both readbacks. The two pixel arrays are compared index by index, so both sides have to keep the
// same size. Projection() uses an aspect of 1.0, which matches only a square picture.
const int kSize = 64;

// The byte offsets follow from the field order: position at 0, colour at 12, uv at 16, normal at
// 24. These numbers are written out by hand in DrawWithDevice, in DrawWithPlainGL and in the
// second-draw test, so a changed field has to be followed up in all three.
struct Vertex
{
    float position[3];
    uint8_t color[4];
    float uv[2];
    float normal[3];
};
// Catches a changed size or added padding, but not two fields that swap places within the same 36
// bytes.
static_assert(sizeof(Vertex) == 36, "interleaved test vertex");

// One texture described twice: `format` is what the device is told, while `internal`, `external`
// and `type` are what the plain program passes to GL. The pixel bytes are shared unless
// referenceData is filled, which happens where the device is handed a byte order different from
// the one the plain program uploads.
struct SceneTexture
{
    const char* uniform;
    TextureFormat format;  // engine format
    GLenum internal, external, type;  // what the plain program uploads
    bool compressed;
    int width, height, mips;
    // For cube maps and arrays the faces or layers follow one another, each with all its levels,
    // so one face is size / 6 and one layer is size / depth. An 8 x 8 RGBA cube with two levels
    // has (64 + 16) * 4 = 320 bytes per face and 1920 in all.
    std::vector<uint8_t> data;  // every level, largest first
    int filter;                 // 0 point, 1 bilinear, 2 trilinear
    int wrap;                   // 0 repeat, 1 clamp
    bool alphaInRed;            // plain program reads a one-channel texture in alpha
    TextureDimension dim = kTexDim2D;
    int depth = 1;                       // 3D depth or array layers
    std::vector<uint8_t> referenceData = {};  // what the plain program uploads, when not the device's data
};

// `kind` matters mainly to the plain program, which needs a different GL call for each. The device
// gets a name and a vector or matrix, and has to find out by itself where the program keeps the
// value.
struct SceneUniform
{
    // For kind 3 this is the name without its prefix: the plain program looks up "hlslcc_mtx4x4" +
    // "_Offset", while the device is given "_Offset" alone.
    const char* name;
    int kind;  // 1 vec4, 2 mat4, 3 hlslcc matrix (vec4[4]), 4 value in the uniform block "Props"
    std::vector<float> values;
};

// One draw with its complete fixed-function state, so that no draw depends on what the one before
// it left set. firstIndex and indexCount count 16-bit indices, not bytes; both sides multiply
// firstIndex by 2 for the byte offset.
struct SceneDraw
{
    GfxPrimitiveType topology = kPrimitiveTriangles;
    uint32_t firstIndex = 0, indexCount = 0, baseVertex = 0, firstVertex = 0, vertexCount = 0;
    GfxBlendState blend;
    GfxDepthState depth;
    GfxStencilState stencil;
    int stencilRef = 0;
    GfxRasterState raster;
    glm::mat4 world = glm::mat4(1.0f);
};

// All that both renderers need for one picture. `name` and `glsl` are borrowed pointers: copying a
// Scene copies the pointers, so the text has to outlive every copy. That is why the generated
// shader texts are kept in namespace-level strings or in a vector that lives as long as the loop
// using them.
struct Scene
{
    const char* name;
    const char* glsl;
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<SceneDraw> draws;
    std::vector<SceneUniform> uniforms;
    std::vector<SceneTexture> textures;
    float clear[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    // Such a scene needs at least two draws, because the switch back to the 64 x 64 back buffer
    // happens at draw 1. Later draws stay on the back buffer.
    bool renderTexturePass = false;  // draws 0 go to a 32 x 32 colour-and-depth texture "_RT", then the rest
    bool withoutDXT = false;         // the device is told it cannot sample DXT: it decompresses on the CPU
    int rtSamples = 1;               // draw 0 goes to a multisampled target, resolved into "_RT"
    bool rtMips = false;             // "_RT" has mip levels, made after its target is switched away
};

// The eye is at z = 3 looking towards negative z, so a larger z is nearer. With a 60 degree field
// of view the visible half-height at z = 0 is 3 * tan(30) = 1.73, and a quad from -1 to 1 covers
// about 37 of the 64 pixels.
glm::mat4 View() { return glm::lookAt(glm::vec3(0, 0, 3), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0)); }
glm::mat4 Projection() { return glm::perspective(glm::radians(60.0f), 1.0f, 0.1f, 10.0f); }

// The 16 floats are copied as they lie, with no transpose, so this relies on Matrix4x4f keeping
// them in glm's column-major order.
Matrix4x4f ToEngine(const glm::mat4& m)
{
    Matrix4x4f out;
    std::memcpy(out.GetPtr(), glm::value_ptr(m), 64);
    return out;
}

// Splits the one text into the plain program's two stages as a plain program would: its first
// line (the version) stays first, the stage define follows.
std::string Stage(const char* glsl, const char* define)
{
    // `body` is the newline that ends the version line. GLSL demands that #version come before
    // anything but comments and blanks, so the define cannot simply be put in front. "#version
    // 330\n#ifdef VERTEX..." with VERTEX becomes "#version 330\n#define VERTEX 1\n#ifdef
    // VERTEX...". A text with no version line gets "#version 330" and is kept whole.
    const char* body = std::strstr(glsl, "#version") != nullptr ? std::strchr(std::strstr(glsl, "#version"), '\n') : nullptr;
    const std::string version = body != nullptr ? std::string(std::strstr(glsl, "#version"), body + 1) : "#version 330\n";
    return version + "#define " + define + " 1\n" + (body != nullptr ? body + 1 : glsl);
}

// The same text as an OpenGL ES 3 program: version 300 es with the default precisions ES asks a
// program to declare for floats, integers and the 3D and array samplers.
std::string AsESText(const char* glsl)
{
    // "#version 330" is 12 characters, so `rest` starts at the newline after it. That newline is
    // what ends the last precision line, which is written without one of its own.
    const char* body = std::strstr(glsl, "#version 330");
    const std::string rest = body != nullptr ? body + 12 : glsl;
    return "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler3D;\n"
           "precision highp sampler2DArray;" + rest;
}

// ---- the device side -------------------------------------------------------------------------------

std::vector<uint8_t> DrawWithDevice(GfxDevice& device, const Scene& scene, bool invalidateFirst = true)
{
    // The plain program of the previous scene drew on the same context behind the device's back.
    if (invalidateFirst)
        device.InvalidateState();
    // The sheet carries textures and uniforms to the device by property index. It is filled before
    // the frame begins, and changed once during the draws when a render texture becomes readable.
    ShaderPropertySheet properties;
    // Besides the program, creation fills `output` with the parameter table and the vertex channel
    // assignments. Both are passed on with each draw below.
    CreateGpuProgramOutput output;
    GpuProgram* program = device.CreateGpuProgram(kGpuProgramTypeGLSL, reinterpret_cast<const uint8_t*>(scene.glsl),
                                                  static_cast<uint32_t>(std::strlen(scene.glsl)), output);
    // This has to be an EXPECT: gtest's ASSERT macros return without a value and do not compile in
    // a function that returns pixels.
    EXPECT_TRUE(program != nullptr && program->IsSupported()) << scene.name;
    std::vector<TextureID> textures;
    // Texture ids are chosen by the test. Those of the scene count up from 100, clear of 90 and
    // 91, which the render texture pass below takes for itself.
    TextureID next = 100;
    for (const SceneTexture& t : scene.textures)
    {
        const TextureID id = next++;
        // The capabilities are a shared object, not a copy. The DXT flags are switched off just
        // around this upload and put back right after it, otherwise every later scene would also
        // take the decompressing path.
        GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
        const bool hadDXT = caps.supportsTextureFormat[kTexFormatDXT1];
        if (scene.withoutDXT)
            caps.supportsTextureFormat[kTexFormatDXT1] = caps.supportsTextureFormat[kTexFormatDXT5] = false;
        const int size = static_cast<int>(t.data.size());
        switch (t.dim)
        {
            case kTexDimCUBE:
                // size / 6 is the distance from one face to the next, with all the levels of a
                // face included.
                device.UploadTextureCube(id, t.data.data(), size, size / 6, t.width, t.format, t.mips, 0, 0);
                break;
            case kTexDim3D:
                device.UploadTexture3D(id, t.data.data(), size, t.width, t.height, t.depth, t.format, t.mips, 0);
                break;
            case kTexDim2DArray:
                device.UploadTexture2DArray(id, t.data.data(), size, size / t.depth, t.width, t.height, t.depth, t.format,
                                            t.mips, 0, 0);
                break;
            default:
                device.UploadTexture2D(id, kTexDim2D, t.data.data(), size, t.width, t.height, t.format, t.mips, 0, 0, 0);
                break;
        }
        caps.supportsTextureFormat[kTexFormatDXT1] = caps.supportsTextureFormat[kTexFormatDXT5] = hadDXT;
        // The wrap mode goes in twice so that both directions of the picture behave alike, as
        // WRAP_S and WRAP_T do in the plain program. Mipmapped filtering is requested only when
        // there is more than one level.
        device.SetTextureParams(id, t.dim, t.filter, t.wrap, t.wrap, 1, t.mips > 1, 0.0f, 0, 2);
        properties.SetTexture(Tinctor::FastPropertyName(t.uniform).index, id, t.dim);
        textures.push_back(id);
    }
    for (const SceneUniform& u : scene.uniforms)
    {
        const int id = Tinctor::FastPropertyName(u.name).index;
        // A member of the uniform block is set exactly like a loose vec4, and below it a hlslcc
        // matrix exactly like a mat4. Telling them apart is left to the device, which is part of
        // what the scenes check.
        if (u.kind == 1 || u.kind == 4)
            properties.SetVector(id, u.values.data());
        else
            properties.SetMatrix(id, u.values.data());
    }
    GfxBuffer* vertices = device.CreateVertexBuffer();
    device.UpdateBuffer(vertices, 0, 0, scene.vertices.size() * sizeof(Vertex), scene.vertices.data(), 0);
    // Stays null for a scene without indices and is passed to DrawBuffers like that. The deletion
    // at the end tests for it.
    GfxBuffer* indices = nullptr;
    if (!scene.indices.empty())
    {
        indices = device.CreateIndexBuffer();
        device.UpdateBuffer(indices, 0, 0, scene.indices.size() * 2, scene.indices.data(), 0);
    }
    // In each entry the second number is the byte offset inside Vertex and the last is the number
    // of components. The colour is the one channel stored as bytes, hence its different third
    // number.
    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    layout.channels[kShaderChannelColor] = {0, 12, 2, 4};
    layout.channels[kShaderChannelTexCoord0] = {0, 16, 0, 2};
    layout.channels[kShaderChannelNormal] = {0, 24, 0, 3};
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    const VertexStreamSource stream = {vertices, sizeof(Vertex)};

    // msColor is created only for rtSamples above 1. From then on msColor.IsValid() is the test
    // for the multisampled case, both when choosing the target and when resolving.
    RenderSurfaceHandle rtColor, rtDepth, msColor;
    const TextureID rtTexture = 90;
    if (scene.renderTexturePass)
    {
        // The texture's own surface has one sample even in the multisampled scene, because it is
        // the destination of the resolve and the thing the shader samples.
        rtColor = device.CreateRenderColorSurface(rtTexture, 32, 32, 1, 1, kTexDim2D, 0,
                                                  scene.rtMips ? kSurfaceGLESHasMips | kSurfaceGLESAutoMips : 0);
        // The depth surface takes the sample count of the colour surface it is drawn with: GL
        // treats a framebuffer with mixed renderbuffer sample counts as incomplete.
        rtDepth = device.CreateRenderDepthSurface(0, 32, 32, scene.rtSamples, kTexDim2D, 2, 0);
        if (scene.rtSamples > 1)
            msColor = device.CreateRenderColorSurface(0, 32, 32, scene.rtSamples, 1, kTexDim2D, 0, 0);
        // While the texture is the target the sampler reads a 1 x 1 black texture instead.
        const uint8_t black[4] = {0, 0, 0, 255};
        // Sampling a texture that is also the current target is undefined in GL. Draw 0 uses the
        // same shader as draw 1, so _RT has to name some other texture during it. The value read
        // does not show, since the vertex colour of draw 0 selects the other side of the shader's
        // mix.
        device.UploadTexture2D(91, kTexDim2D, black, 4, 1, 1, 4, 1, 0, 0, 0);
        textures.push_back(91);
        properties.SetTexture(Tinctor::FastPropertyName("_RT").index, 91, kTexDim2D);
    }

    device.BeginFrame();
    device.SetViewport(RectInt(0, 0, kSize, kSize));
    // Clears the back buffer while it is still the target. In a render texture scene draw 0 then
    // goes elsewhere, and draw 1 comes back to this result without clearing again.
    device.Clear(kGfxClearAll, ColorRGBAf(scene.clear[0], scene.clear[1], scene.clear[2], scene.clear[3]), 1.0f, 0);
    device.SetProjectionMatrix(ToEngine(Projection()));
    device.SetViewMatrix(ToEngine(View()));
    for (size_t i = 0; i < scene.draws.size(); ++i)
    {
        const SceneDraw& draw = scene.draws[i];
        // Targets change only at draws 0 and 1: into the 32 x 32 surfaces, then back to the back
        // buffer.
        if (scene.renderTexturePass && i <= 1)
        {
            GfxRenderTargetSetup setup = {};
            setup.colorCount = 1;
            setup.color[0] = i == 0 ? (msColor.IsValid() ? msColor : rtColor).object
                                    : device.GetBackBufferColorSurface().object;
            setup.depth = i == 0 ? rtDepth.object : device.GetBackBufferDepthSurface().object;
            // The resolve has to fall between the two draws: after draw 0 has filled the samples,
            // and before draw 1 reads the texture.
            if (i == 1 && msColor.IsValid())
                device.ResolveColorSurface(msColor, rtColor);
            device.SetRenderTargets(setup);
            // The viewport is set again with each change of target, because a 64 x 64 viewport
            // would show only a quarter of the picture on the 32 x 32 surface.
            device.SetViewport(RectInt(0, 0, i == 0 ? 32 : kSize, i == 0 ? 32 : kSize));
            // A yellow unlike the scene's own clear colour makes it visible in the final picture
            // whether the texture's background really came from this clear.
            if (i == 0)
                device.Clear(kGfxClearAll, ColorRGBAf(0.9f, 0.8f, 0.1f, 1.0f), 1.0f, 0);
            else  // sampled only once it is no longer the target
            {
                properties.SetTexture(Tinctor::FastPropertyName("_RT").index, rtTexture, kTexDim2D);
                // Trilinear and clamped, the same sampling the plain program gives its mipmapped
                // render texture.
                if (scene.rtMips)
                    device.SetTextureParams(rtTexture, kTexDim2D, 2, 1, 1, 1, true, 0.0f, 0, 2);
            }
        }
        // All state is set anew for every draw, from descriptions rather than kept objects.
        device.SetWorldMatrix(ToEngine(draw.world));
        device.SetBlendState(device.CreateBlendState(draw.blend));
        device.SetDepthState(device.CreateDepthState(draw.depth));
        device.SetStencilState(device.CreateStencilState(draw.stencil), draw.stencilRef);
        device.SetRasterState(device.CreateRasterState(draw.raster));
        GpuProgram* programs[kShaderTypeCount] = {};
        const GpuProgramParameters* parameters[kShaderTypeCount] = {};
        // The GLSL text holds both stages in one program, so it goes into the vertex slot alone
        // and the other slots stay null.
        programs[kShaderVertex] = program;
        parameters[kShaderVertex] = output.params;
        device.SetShadersMainThread(programs, parameters, properties, nullptr);
        // The index start is given in bytes: the quad at Indexed(12, 6) begins at byte 24. The
        // base vertex is a count of vertices that is added to each index.
        DrawBuffersRange range = {draw.topology, draw.firstIndex * 2, draw.indexCount, draw.baseVertex,
                                  draw.firstVertex, draw.vertexCount, 1};
        if (scene.indices.empty())
            range.vertexCount = draw.vertexCount;
        device.DrawBuffers(indices, &stream, 1, &range, 1, declaration, *output.channelAssigns);
    }
    // Read back before the frame is ended and presented, as the content of a back buffer is not
    // guaranteed after a swap.
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    EXPECT_TRUE(device.CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));
    device.EndFrame();
    device.PresentFrame();

    // Ids repeat from scene to scene, so everything made here is destroyed before returning. Id 90
    // is not in `textures`; its surface is destroyed instead.
    if (scene.renderTexturePass)
    {
        device.DestroyRenderSurface(rtColor);
        device.DestroyRenderSurface(rtDepth);
        if (msColor.IsValid())
            device.DestroyRenderSurface(msColor);
    }
    for (TextureID id : textures)
        device.DeleteTexture(id);
    device.DeleteBuffer(vertices);
    if (indices)
        device.DeleteBuffer(indices);
    device.DestroyGpuProgram(program);
    return pixels;
}

// ---- the plain GL side -----------------------------------------------------------------------------

GLenum Factor(int f)
{
    // The position in the table is the engine's number, so `f` has to be from 0 to 10 and the
    // order must not change. 1 and 0 are the plain overwrite; 5 and 10 give ordinary alpha
    // blending, GL_SRC_ALPHA with GL_ONE_MINUS_SRC_ALPHA.
    static const GLenum k[] = {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
                               GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE,
                               GL_ONE_MINUS_SRC_ALPHA};
    return k[f];
}
// Takes 0 to 8 and serves both depth and stencil. 3 is GL_EQUAL and 4 is GL_LEQUAL; 0 and 8 both
// give GL_ALWAYS. The depth code handles 0 before calling, since there it means that the test is
// off.
GLenum Compare(int f)
{
    static const GLenum k[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return k[f];
}
// Takes 0 to 7. The scenes use 2, GL_REPLACE, to write the reference value.
GLenum StencilOp(int op)
{
    static const GLenum k[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return k[op];
}

// Draws the scene with direct GL calls and returns its pixels as the expected picture. It runs on
// the context the device has just used, so it sets the state its result depends on and does not
// count on GL defaults. Its own calls in turn leave the device's cached state out of date, which
// is why DrawWithDevice invalidates first.
std::vector<uint8_t> DrawWithPlainGL(const Scene& scene)
{
    ReferenceTarget target(kSize, kSize);
    const std::string vs = Stage(scene.glsl, "VERTEX"), fs = Stage(scene.glsl, "FRAGMENT");
    GLuint program = glCreateProgram();
    // Deleting a shader right after attaching it only marks it; GL keeps it until the program
    // goes. A compile error is not reported here but shows up as a failed link below.
    auto compile = [&](GLenum type, const std::string& s) {
        GLuint shader = glCreateShader(type);
        const char* text = s.c_str();
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);
    };
    compile(GL_VERTEX_SHADER, vs);
    compile(GL_FRAGMENT_SHADER, fs);
    // Attribute locations take effect at link time, so they are bound before glLinkProgram. The
    // numbers must match the glVertexAttribPointer calls below. Binding a name that the shader
    // does not declare is allowed, so one list does for every scene.
    glBindAttribLocation(program, 0, "in_POSITION0");
    glBindAttribLocation(program, 1, "in_COLOR0");
    glBindAttribLocation(program, 2, "in_NORMAL0");
    glBindAttribLocation(program, 3, "in_TEXCOORD0");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, 1) << scene.name;
    // glUniform calls act on the program in use, so this has to come before the texture units and
    // uniforms are set.
    glUseProgram(program);

    GLuint vbo = 0, ibo = 0;
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(scene.vertices.size() * sizeof(Vertex)), scene.vertices.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
    // GL_TRUE turns the bytes into 0 to 1: 255 becomes 1.0 and 128 becomes 0.502.
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(12));
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(16));
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(24));
    for (GLuint a = 0; a < 4; ++a)
        glEnableVertexAttribArray(a);
    if (!scene.indices.empty())
    {
        glGenBuffers(1, &ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(scene.indices.size() * 2), scene.indices.data(), GL_STATIC_DRAW);
    }

    std::vector<GLuint> textures;
    // Counts up by one for each texture. Its value after the loop is the first free unit, which
    // the render texture then takes.
    int unit = 0;
    for (const SceneTexture& t : scene.textures)
    {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glActiveTexture(GL_TEXTURE0 + unit);
        const GLenum target = t.dim == kTexDimCUBE ? GL_TEXTURE_CUBE_MAP : t.dim == kTexDim3D ? GL_TEXTURE_3D
                              : t.dim == kTexDim2DArray ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
        glBindTexture(target, texture);
        const std::vector<uint8_t>& data = t.referenceData.empty() ? t.data : t.referenceData;
        // Walks through the data and moves on by the size of each level. The loops below therefore
        // have to visit slices and levels in the order MakeTexture and MakeVolumeTexture wrote
        // them.
        const uint8_t* level = data.data();
        // Faces and layers one after another, each with all its levels; a 3D texture is one "slice".
        const int slices = t.dim == kTexDimCUBE ? 6 : t.dim == kTexDim2DArray ? t.depth : 1;
        for (int slice = 0; slice < slices; ++slice)
            for (int m = 0; m < t.mips; ++m)
            {
                // The 1 keeps a dimension from reaching zero in the small levels of a texture
                // whose sides differ.
                const int w = std::max(t.width >> m, 1), h = std::max(t.height >> m, 1);
                const int d = t.dim == kTexDim3D ? std::max(t.depth >> m, 1) : 1;
                int bytes;
                if (t.compressed)
                {
                    // A DXT1 block covers 4 x 4 texels in 8 bytes, and a level smaller than a
                    // block still takes a whole one. For 8 x 8 with four levels that is 32 + 8 + 8
                    // + 8 = 56 bytes. A format with 16-byte blocks would need another factor here.
                    bytes = ((w + 3) / 4) * ((h + 3) / 4) * 8;
                    glCompressedTexImage2D(GL_TEXTURE_2D, m, t.internal, w, h, 0, bytes, level);
                }
                else
                {
                    // Bytes per texel. The type is tested before the layout, because half floats
                    // and 4444 texels both have GL_RGBA as their external layout and would
                    // otherwise count as 4.
                    const int texel = t.type == GL_HALF_FLOAT ? 8 : t.type == GL_UNSIGNED_SHORT_4_4_4_4 ? 2
                                      : t.external == GL_RGB ? 3 : t.external == GL_RED ? 1 : 4;
                    bytes = w * h * d * texel;
                    if (t.dim == kTexDimCUBE)
                        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(slice), m, GLint(t.internal), w, h, 0, t.external,
                                     t.type, level);
                    else if (t.dim == kTexDim3D)
                        glTexImage3D(target, m, GLint(t.internal), w, h, d, 0, t.external, t.type, level);
                    else if (t.dim == kTexDim2DArray)
                    {
                        // The first layer allocates the level for all layers, without data. Layer
                        // 0 goes through every level before layer 1 starts, so each level exists
                        // by the time later layers are copied in. Allocating again for another
                        // layer would throw away those already there.
                        if (slice == 0)
                            glTexImage3D(target, m, GLint(t.internal), w, h, t.depth, 0, t.external, t.type, nullptr);
                        glTexSubImage3D(target, m, 0, 0, slice, w, h, 1, t.external, t.type, level);
                    }
                    else
                        glTexImage2D(GL_TEXTURE_2D, m, GLint(t.internal), w, h, 0, t.external, t.type, level);
                }
                level += bytes;
            }
        // Without this limit GL expects levels down to 1 x 1. The cube and array textures stop
        // after 8 x 8 and 4 x 4, so they would be incomplete under a mipmapped filter.
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, t.mips - 1);
        if (t.alphaInRed)
        {
            // The plain program keeps the alpha value in a red-only texture. The swizzle makes the
            // shader read it as (0, 0, 0, value).
            const GLint swizzle[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
            glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
        }
        // The choice between nearest, bilinear and trilinear only concerns how levels are picked
        // if there is more than one. With a single level, 1 and 2 both end up as GL_LINEAR.
        // Magnification does not use levels, so it has just two cases.
        const GLenum minFilter = t.filter == 0 ? (t.mips > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST)
                                 : t.filter == 1 ? (t.mips > 1 ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR)
                                                 : (t.mips > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, t.filter == 0 ? GL_NEAREST : GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_WRAP_S, t.wrap ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, t.wrap ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        // Only these two have a third coordinate that wraps. The layer of an array is a number,
        // not a position.
        if (t.dim == kTexDim3D || t.dim == kTexDimCUBE)
            glTexParameteri(target, GL_TEXTURE_WRAP_R, t.wrap ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        glUniform1i(glGetUniformLocation(program, t.uniform), unit);
        textures.push_back(texture);
        ++unit;
    }
    GLuint ubo = 0;
    std::vector<float> block;
    for (const SceneUniform& u : scene.uniforms)
    {
        // The temporary string lives until the end of this whole expression, so its c_str() is
        // still valid during the call. A name the program lacks gives -1, and glUniform calls
        // ignore that location. For a block member the location is not used at all.
        const GLint location = glGetUniformLocation(program, u.kind == 3 ? (std::string("hlslcc_mtx4x4") + u.name).c_str() : u.name);
        if (u.kind == 1)
            glUniform4fv(location, 1, u.values.data());
        else if (u.kind == 2)
            glUniformMatrix4fv(location, 1, GL_FALSE, u.values.data());
        else if (u.kind == 3)
            glUniform4fv(location, 4, u.values.data());
        else
            block.insert(block.end(), u.values.begin(), u.values.end());
    }
    if (!block.empty())
    {
        glGenBuffers(1, &ubo);
        glBindBuffer(GL_UNIFORM_BUFFER, ubo);
        glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(block.size() * 4), block.data(), GL_STATIC_DRAW);
        glUniformBlockBinding(program, glGetUniformBlockIndex(program, "Props"), 0);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo);
    }

    // Zero means not created. Later, msFramebuffer decides whether there is a resolve and
    // rtFramebuffer whether there is anything to delete.
    GLuint rtTexture = 0, rtDepth = 0, rtFramebuffer = 0, msColor = 0, msFramebuffer = 0;
    if (scene.renderTexturePass)
    {
        glGenTextures(1, &rtTexture);
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, rtTexture);
        if (scene.rtMips)
        {
            // Six levels are the whole chain for 32 x 32: 32, 16, 8, 4, 2, 1. They are only
            // allocated here; the contents come from glGenerateMipmap after draw 0.
            glTexStorage2D(GL_TEXTURE_2D, 6, GL_RGBA8, 32, 32);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        else
        {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            // With one level and GL's default mipmapped minification filter the texture would be
            // incomplete, so both the level limit and the filter are set.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        glUniform1i(glGetUniformLocation(program, "_RT"), unit);
        glGenRenderbuffers(1, &rtDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, rtDepth);
        if (scene.rtSamples > 1)
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, scene.rtSamples, GL_DEPTH24_STENCIL8, 32, 32);
        else
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 32, 32);
        glGenFramebuffers(1, &rtFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, rtFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, rtTexture, 0);
        // In the multisampled scene there are two framebuffers: this one is drawn into, and
        // rtFramebuffer only receives the resolved colour.
        if (scene.rtSamples > 1)
        {
            glGenRenderbuffers(1, &msColor);
            glBindRenderbuffer(GL_RENDERBUFFER, msColor);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, scene.rtSamples, GL_RGBA8, 32, 32);
            glGenFramebuffers(1, &msFramebuffer);
            glBindFramebuffer(GL_FRAMEBUFFER, msFramebuffer);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColor);
        }
        // Attaches the depth to whichever framebuffer was bound last: msFramebuffer in the
        // multisampled scene, rtFramebuffer otherwise. The sample counts agree in both cases, so
        // this line must stay after the branch above.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rtDepth);
    }

    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, kSize, kSize);
    // glClear obeys the write masks, and an earlier draw may have left them closed, as the blended
    // quad does with its depth mask. They are opened before clearing.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glClearColor(scene.clear[0], scene.clear[1], scene.clear[2], scene.clear[3]);
    glClearDepthf(1.0f);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // Clockwise triangles face the viewer, which is how AddQuad winds them. cullMode 1 and 2 would
    // change places without this.
    glFrontFace(GL_CW);
    // -1 for a shader that does not use the matrix. Only the lit shader declares
    // qorva_ObjectToWorld, and setting location -1 does nothing.
    const GLint mvpLocation = glGetUniformLocation(program, "glstate_matrix_mvp");
    const GLint worldLocation = glGetUniformLocation(program, "qorva_ObjectToWorld");
    for (size_t i = 0; i < scene.draws.size(); ++i)
    {
        const SceneDraw& d = scene.draws[i];
        if (scene.renderTexturePass && i <= 1)
        {
            if (i == 1 && msFramebuffer != 0)
            {
                // Averages the samples of draw 0 into the texture. The source and destination
                // rectangles are equal, as a multisampled blit in ES requires.
                glBindFramebuffer(GL_READ_FRAMEBUFFER, msFramebuffer);
                glBindFramebuffer(GL_DRAW_FRAMEBUFFER, rtFramebuffer);
                glBlitFramebuffer(0, 0, 32, 32, 0, 0, 32, 32, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            }
            glBindFramebuffer(GL_FRAMEBUFFER, i == 0 ? (msFramebuffer != 0 ? msFramebuffer : rtFramebuffer) : target.framebuffer);
            glActiveTexture(GL_TEXTURE0 + unit);
            // For draw 0 the unit is left empty, so the texture is not read while it is the
            // target. For draw 1 it is bound, and the mip levels are made from the finished level
            // 0.
            glBindTexture(GL_TEXTURE_2D, i == 0 ? 0 : rtTexture);
            if (i == 1 && scene.rtMips)
                glGenerateMipmap(GL_TEXTURE_2D);
            glViewport(0, 0, i == 0 ? 32 : kSize, i == 0 ? 32 : kSize);
            if (i == 0)
            {
                // The depth and stencil clear values set earlier, 1.0 and 0, still apply here;
                // only the colour is new.
                glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
                glDepthMask(GL_TRUE);
                glClearColor(0.9f, 0.8f, 0.1f, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            }
        }
        // Applied from right to left: world, then view, then projection. The device gets the same
        // three matrices separately and has to arrive at the same product.
        const glm::mat4 mvp = Projection() * View() * d.world;
        glUniformMatrix4fv(mvpLocation, 1, GL_FALSE, glm::value_ptr(mvp));
        glUniformMatrix4fv(worldLocation, 1, GL_FALSE, glm::value_ptr(d.world));
        const GfxBlendState& b = d.blend;
        // The mask has red in its highest bit: 8 red, 4 green, 2 blue, 1 alpha. 15 writes
        // everything and 14 leaves alpha alone.
        glColorMask((b.renderTargetWriteMask & 8) != 0, (b.renderTargetWriteMask & 4) != 0, (b.renderTargetWriteMask & 2) != 0,
                    (b.renderTargetWriteMask & 1) != 0);
        // One and zero for both colour and alpha means plain overwriting, for which blending can
        // be off. Just the factors are set here; the blend equation is not touched.
        if (b.srcBlend == 1 && b.dstBlend == 0 && b.srcBlendAlpha == 1 && b.dstBlendAlpha == 0)
            glDisable(GL_BLEND);
        else
        {
            glEnable(GL_BLEND);
            glBlendFuncSeparate(Factor(b.srcBlend), Factor(b.dstBlend), Factor(b.srcBlendAlpha), Factor(b.dstBlendAlpha));
        }
        // With the depth test off GL writes no depth either, whatever depthWrite says. A draw that
        // should pass everywhere and still have the test enabled uses 8 instead.
        if (d.depth.depthFunc == 0)
            glDisable(GL_DEPTH_TEST);
        else
        {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(Compare(d.depth.depthFunc));
        }
        glDepthMask(d.depth.depthWrite ? GL_TRUE : GL_FALSE);
        const GfxStencilState& s = d.stencil;
        if (s.stencilEnable)
            glEnable(GL_STENCIL_TEST);
        else
            glDisable(GL_STENCIL_TEST);
        glStencilFuncSeparate(GL_FRONT, Compare(s.stencilFuncFront), d.stencilRef, s.readMask);
        glStencilOpSeparate(GL_FRONT, StencilOp(s.stencilFailOpFront), StencilOp(s.stencilZFailOpFront), StencilOp(s.stencilPassOpFront));
        glStencilFuncSeparate(GL_BACK, Compare(s.stencilFuncBack), d.stencilRef, s.readMask);
        glStencilOpSeparate(GL_BACK, StencilOp(s.stencilFailOpBack), StencilOp(s.stencilZFailOpBack), StencilOp(s.stencilPassOpBack));
        // Set for every draw, and it also limits glClear. The 32 x 32 clear happens before the
        // first draw has changed it.
        glStencilMask(s.writeMask);
        // 0 draws both sides, 1 drops front faces and any other value drops back faces.
        if (d.raster.cullMode == 0)
            glDisable(GL_CULL_FACE);
        else
        {
            glEnable(GL_CULL_FACE);
            glCullFace(d.raster.cullMode == 1 ? GL_FRONT : GL_BACK);
        }
        // Any topology other than a strip is drawn as a list. A scene with lines or points would
        // need its own case here.
        const GLenum mode = d.topology == kPrimitiveTriangleStrip ? GL_TRIANGLE_STRIP : GL_TRIANGLES;
        if (scene.indices.empty())
            glDrawArrays(mode, GLint(d.firstVertex), GLsizei(d.vertexCount));
        else
            glDrawElementsBaseVertex(mode, GLsizei(d.indexCount), GL_UNSIGNED_SHORT,
                                     reinterpret_cast<void*>(uintptr_t(d.firstIndex) * 2), GLint(d.baseVertex));
    }
    std::vector<uint8_t> pixels = ReadPixels(target.framebuffer, kSize, kSize);

    // A program that is in use is only marked for deletion, so it is released first.
    glUseProgram(0);
    glDeleteProgram(program);
    glDeleteBuffers(1, &vbo);
    if (ibo)
        glDeleteBuffers(1, &ibo);
    if (ubo)
        glDeleteBuffers(1, &ubo);
    for (GLuint t : textures)
        glDeleteTextures(1, &t);
    if (rtFramebuffer)
    {
        glDeleteFramebuffers(1, &rtFramebuffer);
        glDeleteTextures(1, &rtTexture);
        glDeleteRenderbuffers(1, &rtDepth);
        if (msFramebuffer != 0)
        {
            glDeleteFramebuffers(1, &msFramebuffer);
            glDeleteRenderbuffers(1, &msColor);
        }
    }
    return pixels;
}

// ---- the scenes ------------------------------------------------------------------------------------

const char* const kColorGLSL = R"(#version 330
#ifdef VERTEX
in vec4 in_POSITION0;
in vec4 in_COLOR0;
uniform mat4 glstate_matrix_mvp;
out vec4 vColor;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; vColor = in_COLOR0; }
#endif
#ifdef FRAGMENT
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
#endif
)";

// The UVs are stretched from 0..1 to -0.25..1.25, so that the edge of the quad shows whether a
// texture repeats or clamps. The added 0.25 alpha is cut off at 1 for opaque textures but shows
// for the alpha-only one.
const char* const kTexturedGLSL = R"(#version 330
#ifdef VERTEX
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
uniform mat4 glstate_matrix_mvp;
out vec2 vUV;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; vUV = in_TEXCOORD0 * 1.5 - 0.25; }
#endif
#ifdef FRAGMENT
in vec2 vUV;
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, vUV) + vec4(0.0, 0.0, 0.0, 0.25); }
#endif
)";

// The matrix comes as four columns. The last is added unscaled, which treats the position's w as
// 1. With the scene's values the result is _Color * _Tint + _Add = (0.5, 0.6, 0.5, 1), so a
// swapped or missing uniform changes the colour.
const char* const kUniformsGLSL = R"(#version 330
#ifdef VERTEX
in vec4 in_POSITION0;
uniform mat4 glstate_matrix_mvp;
uniform vec4 hlslcc_mtx4x4_Offset[4];
void main() { gl_Position = glstate_matrix_mvp * (hlslcc_mtx4x4_Offset[0] * in_POSITION0.x + hlslcc_mtx4x4_Offset[1] * in_POSITION0.y + hlslcc_mtx4x4_Offset[2] * in_POSITION0.z + hlslcc_mtx4x4_Offset[3]); }
#endif
#ifdef FRAGMENT
uniform vec4 _Color;
layout(std140) uniform Props { vec4 _Tint; vec4 _Add; };
out vec4 fragColor;
void main() { fragColor = _Color * _Tint + _Add; }
#endif
)";

// _LightDir is the way the light travels, hence the minus sign. A face turned away keeps 0.2 of
// the light. Taking the normal through the plain 3 x 3 part of the matrix is right for rotations,
// which is all this scene has, but would bend normals under uneven scaling.
const char* const kLitGLSL = R"(#version 330
#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec2 in_TEXCOORD0;
uniform mat4 glstate_matrix_mvp;
uniform mat4 qorva_ObjectToWorld;
out vec3 vNormal;
out vec2 vUV;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; vNormal = mat3(qorva_ObjectToWorld) * in_NORMAL0; vUV = in_TEXCOORD0; }
#endif
#ifdef FRAGMENT
in vec3 vNormal;
in vec2 vUV;
uniform sampler2D _MainTex;
uniform vec4 _LightDir;
uniform vec4 _LightColor;
out vec4 fragColor;
void main() { float d = max(dot(normalize(vNormal), -_LightDir.xyz), 0.0); fragColor = texture(_MainTex, vUV) * _LightColor * (0.2 + 0.8 * d); }
#endif
)";

// A quad that shows the render texture _RT, read at vUV by the GLSL expression `read`, where its vertex
// colour is yellow (red and green full), and its vertex colour elsewhere.
std::string RenderTextureGLSL(const char* read)
{
    // One program serves both draws, and the vertex colour selects. (255, 0, 128) has no green, so
    // the product of the steps is 0 and the vertex colour is shown. White has both at 1, so the
    // product is 1 and the texture is shown. `read` is pasted into the source as it is.
    return std::string(R"(#version 330
#ifdef VERTEX
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
uniform mat4 glstate_matrix_mvp;
out vec4 vColor;
out vec2 vUV;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; vColor = in_COLOR0; vUV = in_TEXCOORD0; }
#endif
#ifdef FRAGMENT
in vec4 vColor;
in vec2 vUV;
uniform sampler2D _RT;
out vec4 fragColor;
void main() { fragColor = mix(vColor, )") + read + R"(, step(0.99, vColor.r) * step(0.99, vColor.g)); }
#endif
)";
}

// Kept at namespace level because scenes hold only its c_str().
const std::string kRenderTextureGLSL = RenderTextureGLSL("texture(_RT, vUV)");

// Cube, volume and array textures: the quad's UVs pick a direction, a depth or a layer; the right
// half reads mip level 1 where there is one.
const char* const kCubeGLSL = R"(#version 330
#ifdef VERTEX
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
uniform mat4 glstate_matrix_mvp;
out vec2 vUV;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; vUV = in_TEXCOORD0; }
#endif
#ifdef FRAGMENT
in vec2 vUV;
uniform samplerCube _MainTex;
out vec4 fragColor;
void main() { fragColor = textureLod(_MainTex, normalize(vec3(vUV * 2.0 - 1.0, 0.45)), step(0.5, vUV.x)); }
#endif
)";

// The third coordinate runs from 1.0 at the left to 0.2 at the right, so one picture passes
// through the depth of the volume and, under bilinear filtering, blends neighbouring slices.
const char* const kVolumeGLSL = R"(#version 330
#ifdef VERTEX
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
uniform mat4 glstate_matrix_mvp;
out vec2 vUV;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; vUV = in_TEXCOORD0; }
#endif
#ifdef FRAGMENT
in vec2 vUV;
uniform sampler3D _MainTex;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, vec3(vUV, 1.0 - vUV.x * 0.8)); }
#endif
)";

// 2.999 instead of 3 keeps the layer within 0 to 2: at the very top floor(2.999) is 2, and in the
// middle floor(1.4995) is 1.
const char* const kArrayGLSL = R"(#version 330
#ifdef VERTEX
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
uniform mat4 glstate_matrix_mvp;
out vec2 vUV;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; vUV = in_TEXCOORD0; }
#endif
#ifdef FRAGMENT
in vec2 vUV;
uniform sampler2DArray _MainTex;
out vec4 fragColor;
void main() { fragColor = textureLod(_MainTex, vec3(vUV, floor(vUV.y * 2.999)), step(0.5, vUV.x)); }
#endif
)";

// The render texture read at its third level: the levels made from what was drawn into it.
const std::string kRenderTextureLodGLSL = RenderTextureGLSL("textureLod(_RT, vUV, 2.0)");

// The normal is fixed at +z. The lit mesh needs other normals and builds its vertices without this
// helper.
Vertex V(float x, float y, float z, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255, float u = 0, float v = 0)
{
    Vertex vertex = {{x, y, z}, {r, g, b, a}, {u, v}, {0, 0, 1}};
    return vertex;
}

// A quad of two triangles (indices 0 1 2, 0 2 3) at depth z.
void AddQuad(Scene& s, float x0, float y0, float x1, float y1, float z, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    // Taken before the four vertices are added, so each quad's indices point at its own. The
    // second quad of a scene gets 4 5 6 4 6 7. With x0 < x1 and y0 < y1 the corners run clockwise
    // as the camera sees them, which is the front side here.
    const uint16_t base = static_cast<uint16_t>(s.vertices.size());
    s.vertices.push_back(V(x0, y0, z, r, g, b, a, 0, 0));
    s.vertices.push_back(V(x0, y1, z, r, g, b, a, 0, 1));
    s.vertices.push_back(V(x1, y1, z, r, g, b, a, 1, 1));
    s.vertices.push_back(V(x1, y0, z, r, g, b, a, 1, 0));
    for (uint16_t i : {0, 1, 2, 0, 2, 3})
        s.indices.push_back(static_cast<uint16_t>(base + i));
}

// An indexed draw with default state. `first` counts from the start of the scene's index list, so
// with six indices per quad the third quad starts at 12.
SceneDraw Indexed(uint32_t first, uint32_t count, uint32_t baseVertex = 0)
{
    SceneDraw d;
    d.firstIndex = first;
    d.indexCount = count;
    d.baseVertex = baseVertex;
    d.vertexCount = 4;
    return d;
}

// Converts to a 16-bit float. For 0.75: frexp gives 0.75 * 2^0, the exponent field is 0 - 1 + 15 =
// 14, the fraction is (1.5 - 1) * 1024 = 512, and the result is 0x3A00. 1.0 gives 0x3C00. Zero is
// dealt with first because it has no leading 1 bit and the formula would yield a negative
// fraction.
uint16_t Half(float f)
{
    // Exact for the values the scenes use (0, 0.25, 0.5, 0.75, 1).
    if (f == 0.0f)
        return 0;
    int exponent;
    const float mantissa = std::frexp(f, &exponent);  // f = mantissa * 2^exponent, mantissa in [0.5, 1)
    // 15 is the exponent bias of the half format. The 1 is taken off because frexp's mantissa lies
    // in [0.5, 1) while the stored form assumes [1, 2); doubling the mantissa below balances it.
    const uint16_t e = static_cast<uint16_t>(exponent - 1 + 15);
    const uint16_t m = static_cast<uint16_t>((mantissa * 2.0f - 1.0f) * 1024.0f);
    return static_cast<uint16_t>((e << 10) | m);
}

// A texture of 8 x 8 with a 4 x 4 and 2 x 2 and 1 x 1 mip: a checker of two colours per level.
SceneTexture MakeTexture(TextureFormat format, int filter, int wrap)
{
    // Starts out as RGBA32 with four levels. The branches after the loop change the GL description
    // for other formats, and have to agree with the bytes the switch writes for each.
    SceneTexture t = {"_MainTex", format, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false, 8, 8, 4, {}, filter, wrap, false};
    for (int m = 0; m < 4; ++m)
    {
        const int size = 8 >> m;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const bool odd = ((x + y) & 1) != 0;
                // Each level has its own colours, so a wrongly chosen level shows. Level 0
                // alternates (60 * 0, 200, 40) and (255, 0, 40); level 2 alternates (120, 200,
                // 140) and (255, 128, 140). The largest values, at level 3, still fit in a byte.
                const uint8_t r = odd ? 255 : uint8_t(60 * m), g = odd ? uint8_t(64 * m) : 200, b = uint8_t(40 + 50 * m);
                const uint8_t r4 = r >> 4, g4 = g >> 4, b4 = b >> 4;
                switch (format)
                {
                    case 5:  // ARGB32 goes up converted to RGBA32
                        t.data.insert(t.data.end(), {255, r, g, b});
                        t.referenceData.insert(t.referenceData.end(), {r, g, b, 255});
                        break;
                    case 14:  // BGRA32 goes up as it is, read through a swizzle
                        t.data.insert(t.data.end(), {b, g, r, 255});
                        t.referenceData.insert(t.referenceData.end(), {r, g, b, 255});
                        break;
                    case 8:  // BGR24 goes up converted to RGB24
                        t.data.insert(t.data.end(), {b, g, r});
                        t.referenceData.insert(t.referenceData.end(), {r, g, b});
                        break;
                    case 2:  // ARGB4444 goes up converted to RGBA4444
                    {
                        // An odd texel of level 0 has r4 = 15, g4 = 0, b4 = 2, giving 0xFF02 as
                        // ARGB and 0xF02F as RGBA. The low byte is stored first, as a
                        // little-endian machine keeps a 16-bit value; GL reads red from the top
                        // four bits.
                        const uint16_t argb = static_cast<uint16_t>(0xF000 | r4 << 8 | g4 << 4 | b4);
                        const uint16_t rgba = static_cast<uint16_t>(r4 << 12 | g4 << 8 | b4 << 4 | 0xF);
                        t.data.insert(t.data.end(), {uint8_t(argb), uint8_t(argb >> 8)});
                        t.referenceData.insert(t.referenceData.end(), {uint8_t(rgba), uint8_t(rgba >> 8)});
                        break;
                    }
                    case 4: t.data.insert(t.data.end(), {r, g, b, 255}); break;
                    case 3: t.data.insert(t.data.end(), {r, g, b}); break;
                    case 1: t.data.push_back(odd ? 255 : 64); break;
                    case 17:
                    {
                        // Every value passed to Half is one that it converts exactly: m * 0.25 is
                        // 0, 0.25, 0.5 or 0.75.
                        const uint16_t h[4] = {Half(odd ? 1.0f : 0.25f), Half(odd ? 0.5f : 0.75f), Half(m * 0.25f), Half(1.0f)};
                        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(h);
                        t.data.insert(t.data.end(), bytes, bytes + 8);
                        break;
                    }
                }
            }
    }
    if (format == 3 || format == 8)
        t.internal = GL_RGB8, t.external = GL_RGB;
    if (format == 2)
        t.internal = GL_RGBA4, t.type = GL_UNSIGNED_SHORT_4_4_4_4;
    if (format == 1)
        t.internal = GL_R8, t.external = GL_RED, t.alphaInRed = true;
    if (format == 17)
        t.internal = GL_RGBA16F, t.type = GL_HALF_FLOAT;
    // The switch above has no case for this format, so `data` is still empty here and gets only
    // whole blocks: 4, 1, 1 and 1 for the four levels, 56 bytes together.
    if (format == 10)
    {
        // DXT1 blocks: colour 0 red-ish, colour 1 blue-ish, a 2-bit index pattern per level.
        t.compressed = true;
        t.internal = GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
        for (int m = 0; m < 4; ++m)
        {
            const int blocks = std::max((8 >> m) / 4, 1) * std::max((8 >> m) / 4, 1);
            for (int b = 0; b < blocks; ++b)
            {
                // Both are 5:6:5 colours, with the green bits varied by level and by block. c0 is
                // at least 0xF800 and so always greater than c1, which selects DXT1's mode with
                // four opaque colours. In the other order index 3 would mean black.
                const uint16_t c0 = static_cast<uint16_t>(0xF800 | (m << 5)), c1 = static_cast<uint16_t>(0x001F | (b << 6));
                const uint8_t block[8] = {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8), 0x1B, 0xE4, 0x4E, 0xB1};
                t.data.insert(t.data.end(), block, block + 8);
            }
        }
    }
    return t;
}

// A cube map (8 x 8, two levels), a volume (8 x 8 x 4, BGR24, converted on upload) or an array
// (8 x 8, three layers, two levels): every face, slice and level has colours of its own.
SceneTexture MakeVolumeTexture(TextureDimension dim)
{
    SceneTexture t = {"_MainTex", 4, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false, 8, 8, 2, {}, 1, 1, false};
    t.dim = dim;
    t.depth = dim == kTexDim3D ? 4 : dim == kTexDim2DArray ? 3 : 1;
    // The volume differs from the other two: three bytes per texel in BGR order, a separate RGB
    // copy for the plain program, and a single level.
    if (dim == kTexDim3D)
    {
        t.format = kTexFormatBGR24;
        t.internal = GL_RGB8;
        t.external = GL_RGB;
        t.mips = 1;
    }
    // Faces or layers form the outer loop and levels the inner one, which is the order both
    // uploaders read. A volume is one slice here and its depth is handled by the z loop.
    const int slices = dim == kTexDimCUBE ? 6 : dim == kTexDim2DArray ? t.depth : 1;
    for (int slice = 0; slice < slices; ++slice)
        for (int m = 0; m < t.mips; ++m)
        {
            const int size = 8 >> m, depth = dim == kTexDim3D ? t.depth : 1;
            for (int z = 0; z < depth; ++z)
                for (int y = 0; y < size; ++y)
                    for (int x = 0; x < size; ++x)
                    {
                        // One of the two is 0 in every case, so k is simply the number of the
                        // face, layer or depth slice. It raises red by 40 each time: face 5 has
                        // 200 or 230, so a mixed-up face or layer is visible.
                        const int k = slice + z;
                        // Squares of two texels rather than one, so the pattern stays recognisable
                        // under bilinear filtering.
                        const bool odd = ((x / 2 + y / 2) & 1) != 0;
                        const uint8_t r = uint8_t(40 * k + (odd ? 30 : 0)), g = uint8_t(odd ? 220 - 30 * m : 60 + 20 * k),
                                      b = uint8_t(x * 28 + 60 * m);
                        if (dim == kTexDim3D)
                        {
                            t.data.insert(t.data.end(), {b, g, r});
                            t.referenceData.insert(t.referenceData.end(), {r, g, b});
                        }
                        else
                            t.data.insert(t.data.end(), {r, g, b, 255});
                    }
        }
    return t;
}

std::vector<Scene> MakeScenes()
{
    // Each block builds one scene. Culling is switched off in most of them, so that a picture
    // depends on winding only where culling is the subject.
    std::vector<Scene> scenes;
    {
        Scene s;
        s.name = "Clear";
        s.glsl = kColorGLSL;
        // Chosen to be checked by value as well: 0.75 * 255 = 191.25, and the table test expects
        // the first byte to be 191. This scene has no draws.
        s.clear[0] = 0.75f;
        s.clear[1] = 0.25f;
        s.clear[2] = 0.5f;
        scenes.push_back(s);
    }
    {
        Scene s;
        s.name = "VertexColours";
        s.glsl = kColorGLSL;
        // No indices, so this scene takes the path of glDrawArrays, and DrawBuffers gets a null
        // index buffer.
        s.vertices = {V(-1, -1, 0, 255, 0, 0), V(0, 1, 0, 0, 255, 0), V(1, -1, 0, 0, 0, 255)};
        SceneDraw d;
        d.vertexCount = 3;
        d.raster.cullMode = 0;
        s.draws.push_back(d);
        scenes.push_back(s);
    }
    {
        Scene s;
        s.name = "IndexRangesWithBaseVertices";
        s.glsl = kColorGLSL;
        AddQuad(s, -1.2f, -1.2f, -0.2f, -0.2f, 0, 255, 128, 0);
        AddQuad(s, 0.2f, 0.2f, 1.2f, 1.2f, 0, 0, 200, 255);
        // The second quad's vertices again, drawn through a base vertex with the first quad's indices.
        s.draws.push_back(Indexed(0, 6));
        // Indices 3 to 5 are 0 2 3; with base vertex 4 they pick vertices 4 6 7, one half of the
        // second quad. This also tests a start inside the index buffer. The next draw picks 4 5 6,
        // the other half, and moves it, so a lost base vertex or offset shows a wrong colour or
        // place.
        s.draws.push_back(Indexed(3, 3, 4));
        SceneDraw d = Indexed(0, 3, 4);
        d.world = glm::translate(glm::mat4(1.0f), glm::vec3(-0.2f, 0.5f, 0.0f));
        s.draws.push_back(d);
        for (SceneDraw& draw : s.draws)
            draw.raster.cullMode = 0;
        scenes.push_back(s);
    }
    // Each row is a format number, a filter and a wrap mode in the sense of SceneTexture. The
    // first and last DXT1 rows differ in name only; the name decides which way the texture goes
    // up.
    const struct
    {
        const char* name;
        TextureFormat format;
        int filter, wrap;
    } kTextures[] = {{"TextureRGBA32PointRepeat", 4, 0, 0}, {"TextureRGBA32TrilinearClamp", 4, 2, 1},
                     {"TextureAlpha8Bilinear", 1, 1, 0},    {"TextureRGB24BilinearClamp", 3, 1, 1},
                     {"TextureRGBAHalfPoint", 17, 0, 0},    {"TextureDXT1Trilinear", 10, 2, 0},
                     {"TextureARGB32Converted", 5, 1, 0},   {"TextureBGRA32Swizzled", 14, 0, 1},
                     {"TextureBGR24Converted", 8, 2, 0},    {"TextureARGB4444Converted", 2, 0, 0},
                     {"TextureDXT1DecompressedOnTheCPU", 10, 2, 0}};
    for (const auto& k : kTextures)
    {
        Scene s;
        s.name = k.name;
        s.glsl = kTexturedGLSL;
        AddQuad(s, -1.5f, -1.0f, 1.5f, 1.0f, -1.5f, 255, 255, 255);  // far and tilted: several mip levels
        SceneDraw d = Indexed(0, 6);
        d.raster.cullMode = 0;
        d.world = glm::rotate(glm::mat4(1.0f), glm::radians(60.0f), glm::vec3(1, 0, 0));
        s.draws.push_back(d);
        s.textures.push_back(MakeTexture(k.format, k.filter, k.wrap));
        // The flag is taken from the name, so renaming that row without "OnTheCPU" would quietly
        // turn it into a second ordinary DXT1 scene.
        s.withoutDXT = std::strstr(k.name, "OnTheCPU") != nullptr;
        scenes.push_back(s);
    }
    // All three use the same quad, and the shader turns its UVs into the lookup. In the cube
    // shader the direction has z = 0.45 before it is normalised, so the middle of the quad reads
    // the +Z face and the rim reads the four side faces; the -Z face is not reached.
    const struct
    {
        const char* name;
        const char* glsl;
        TextureDimension dim;
    } kVolumes[] = {{"CubeMapWithMips", kCubeGLSL, kTexDimCUBE},
                    {"VolumeTextureConverted", kVolumeGLSL, kTexDim3D},
                    {"TextureArrayLayersWithMips", kArrayGLSL, kTexDim2DArray}};
    for (const auto& k : kVolumes)
    {
        Scene s;
        s.name = k.name;
        s.glsl = k.glsl;
        AddQuad(s, -1.0f, -1.0f, 1.0f, 1.0f, 0.0f, 255, 255, 255);
        SceneDraw d = Indexed(0, 6);
        d.raster.cullMode = 0;
        s.draws.push_back(d);
        s.textures.push_back(MakeVolumeTexture(k.dim));
        scenes.push_back(s);
    }
    {
        Scene s;
        s.name = "BlendDepthStencilCull";
        s.glsl = kColorGLSL;
        AddQuad(s, -1.0f, -1.0f, 0.6f, 0.6f, 0.2f, 255, 0, 0);           // near red, writes stencil 1
        AddQuad(s, -0.6f, -0.6f, 1.0f, 1.0f, -0.2f, 0, 255, 0);          // far green, depth-tested
        AddQuad(s, -0.9f, -0.2f, 0.9f, 0.2f, 0.5f, 0, 0, 255, 128);      // blended blue where stencil is 1
        AddQuad(s, 0.1f, -1.0f, 1.0f, -0.1f, 0.6f, 255, 255, 0);         // culled: wound the other way
        SceneDraw red = Indexed(0, 6);
        red.raster.cullMode = 0;
        red.stencil.stencilEnable = true;
        // 2 is GL_REPLACE, which writes stencilRef. Front and back are set alike because culling
        // is off for this draw.
        red.stencil.stencilPassOpFront = red.stencil.stencilPassOpBack = 2;
        red.stencilRef = 1;
        SceneDraw green = Indexed(6, 6);
        green.raster.cullMode = 0;
        SceneDraw blue = Indexed(12, 6);
        blue.raster.cullMode = 0;
        // 5 and 10 are source alpha and one minus source alpha. Alpha 128 is 0.502, so blue over
        // red gives about (0.498, 0, 0.502).
        blue.blend.srcBlend = blue.blend.srcBlendAlpha = 5;
        blue.blend.dstBlend = blue.blend.dstBlendAlpha = 10;
        blue.depth.depthWrite = false;
        // 8 passes at any depth with the test enabled, so the stencil test alone limits this quad:
        // 3 is GL_EQUAL, and only the pixels red has marked with 1 take blue.
        blue.depth.depthFunc = 8;
        blue.stencil.stencilEnable = true;
        blue.stencil.stencilFuncFront = blue.stencil.stencilFuncBack = 3;
        blue.stencilRef = 1;
        SceneDraw culled = Indexed(18, 6);
        // AddQuad winds this quad clockwise like the others, so it is a front face, and 1 removes
        // front faces. No yellow may appear in the picture.
        culled.raster.cullMode = 1;
        // The order matters: red has to write depth before green is tested against it, and stencil
        // before blue reads it.
        s.draws = {red, green, blue, culled};
        scenes.push_back(s);
    }
    {
        Scene s;
        s.name = "LooseUniformsBlockAndMatrixArrays";
        s.glsl = kUniformsGLSL;
        AddQuad(s, -0.5f, -0.5f, 0.5f, 0.5f, 0, 255, 255, 255);
        SceneDraw d = Indexed(0, 6);
        d.raster.cullMode = 0;
        s.draws.push_back(d);
        // glm multiplies on the right, so the translation is applied first and then scaled: the
        // quad moves by (0.2 * 1.5, 0.3 * 0.8) = (0.3, 0.24). Its corners end up from (-0.45,
        // -0.16) to (1.05, 0.64). Off-centre and uneven, it would show a transposed matrix.
        const glm::mat4 offset = glm::translate(glm::scale(glm::mat4(1.0f), glm::vec3(1.5f, 0.8f, 1.0f)), glm::vec3(0.2f, 0.3f, 0));
        s.uniforms.push_back({"_Offset", 3, std::vector<float>(glm::value_ptr(offset), glm::value_ptr(offset) + 16)});
        s.uniforms.push_back({"_Color", 1, {0.8f, 0.6f, 0.4f, 1.0f}});
        // _Tint has to be listed before _Add, because the plain program fills its buffer in this
        // order.
        s.uniforms.push_back({"_Tint", 4, {0.5f, 1.0f, 0.75f, 1.0f}});
        s.uniforms.push_back({"_Add", 4, {0.1f, 0.0f, 0.2f, 0.0f}});
        scenes.push_back(s);
    }
    {
        Scene s;
        s.name = "ColourAndDepthRenderTextureSampled";
        s.glsl = kRenderTextureGLSL.c_str();
        s.renderTexturePass = true;
        AddQuad(s, -0.8f, -0.8f, 0.4f, 0.4f, 0.1f, 255, 0, 128);
        AddQuad(s, -0.4f, -0.4f, 0.8f, 0.8f, -0.1f, 0, 128, 255);
        AddQuad(s, -1.0f, -1.0f, 1.0f, 1.0f, 0.0f, 255, 255, 255);
        // The quad at index 12 is white, and that is what makes the shader show _RT on it.
        SceneDraw a = Indexed(0, 6), quad = Indexed(12, 6);
        a.raster.cullMode = quad.raster.cullMode = 0;
        // Draw 0 goes into the texture (cleared yellow), draw 1 samples it on the back buffer.
        s.draws = {a, quad};
        scenes.push_back(s);
        // The same into a 4-sample target resolved into the texture (its edges antialiased), and
        // into a texture with mip levels read at level 2.
        Scene multisampled = s;
        multisampled.name = "MultisampledTargetResolvedAndSampled";
        multisampled.rtSamples = 4;
        // The tilt gives slanted edges, so some pixels are covered by only part of their four
        // samples and the resolve has something to average.
        multisampled.draws[0].world = glm::rotate(glm::mat4(1.0f), glm::radians(17.0f), glm::vec3(0, 0, 1));
        scenes.push_back(multisampled);
        Scene mips = s;
        mips.name = "RenderTextureMipsMadeAfterTheTarget";
        mips.glsl = kRenderTextureLodGLSL.c_str();
        // The shader reads level 2, which is 8 x 8. It holds a picture only if the levels were
        // made after draw 0.
        mips.rtMips = true;
        scenes.push_back(mips);
    }
    {
        Scene s;
        s.name = "TexturedMeshLitByADirectionalLight";
        s.glsl = kLitGLSL;
        // A cube's three visible faces.
        const float n = -0.7f, p = 0.7f;
        // Faces towards +z, +x and +y, each wound like AddQuad's quads. Corners are not shared
        // between faces, since each face needs its own normal and UVs.
        const float faces[3][4][3] = {{{n, n, p}, {n, p, p}, {p, p, p}, {p, n, p}},
                                      {{p, n, p}, {p, p, p}, {p, p, n}, {p, n, n}},
                                      {{n, p, p}, {n, p, n}, {p, p, n}, {p, p, p}}};
        const float normals[3][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
        for (int f = 0; f < 3; ++f)
        {
            const uint16_t base = static_cast<uint16_t>(s.vertices.size());
            const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
            for (int v = 0; v < 4; ++v)
            {
                Vertex vertex = {{faces[f][v][0], faces[f][v][1], faces[f][v][2]}, {255, 255, 255, 255}, {uv[v][0], uv[v][1]},
                                 {normals[f][0], normals[f][1], normals[f][2]}};
                s.vertices.push_back(vertex);
            }
            for (uint16_t i : {0, 1, 2, 0, 2, 3})
                s.indices.push_back(static_cast<uint16_t>(base + i));
        }
        SceneDraw d = Indexed(0, 18);
        d.raster.cullMode = 0;
        // The tilt of 25 degrees about x is applied first and the turn of -30 degrees about y
        // second. Together they bring the top and the +x side towards the camera next to the
        // front.
        d.world = glm::rotate(glm::rotate(glm::mat4(1.0f), glm::radians(-30.0f), glm::vec3(0, 1, 0)), glm::radians(25.0f),
                              glm::vec3(1, 0, 0));
        s.draws.push_back(d);
        s.textures.push_back(MakeTexture(4, 1, 0));
        s.uniforms.push_back({"_LightDir", 1, {-0.3f, -0.5f, -0.8f, 0.0f}});
        s.uniforms.push_back({"_LightColor", 1, {1.0f, 0.9f, 0.8f, 1.0f}});
        scenes.push_back(s);
    }
    return scenes;
}

// Returns a pointer into the given vector, so the vector has to stay alive and unchanged while it
// is used. Null if no scene has that name.
const Scene* FindScene(const std::vector<Scene>& scenes, const std::string& name)
{
    for (const Scene& s : scenes)
        if (name == s.name)
            return &s;
    return nullptr;
}
}  // namespace

// ---- children ----------------------------------------------------------------------------------------

// Draws every scene of the table (or the one named in GLES_SCENE) with the device and the plain
// program; prints one line per scene with the largest channel difference.
TEST(GLESPictureChild, DrawsTheTable)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    // GLES_RENDERER=11 draws the table on an OpenGL ES 3 context, the scenes' programs as ES texts.
    const char* rendererName = getenv("GLES_RENDERER");
    const GfxDeviceRenderer renderer = rendererName != nullptr ? GfxDeviceRenderer(std::atoi(rendererName)) : kGfxRendererOpenGLCore;
    GfxDeviceGLES* device = CreateTestDevice(renderer);
    ASSERT_NE(device, nullptr);
    // Makes sure the device really is of the requested type, as the whole table would otherwise
    // pass on the wrong kind of context.
    ASSERT_EQ(device->GetRenderer(), renderer);
    HWND window = CreateTestWindowWithContext(*device, kSize, kSize);
    ASSERT_NE(window, nullptr);
    std::vector<Scene> scenes = MakeScenes();
    std::vector<std::string> esTexts;
    if (renderer == kGfxRendererOpenGLES3x)
    {
        // The scenes keep pointers into these strings, so the vector reserves its full size up
        // front and does not move them. It is declared outside the loop to outlive the drawing.
        esTexts.reserve(scenes.size());
        for (Scene& scene : scenes)
        {
            esTexts.push_back(AsESText(scene.glsl));
            scene.glsl = esTexts.back().c_str();
        }
    }
    const char* only = getenv("GLES_SCENE");
    for (const Scene& scene : scenes)
    {
        if (only != nullptr && std::string(only) != scene.name)
            continue;
        // The device draws first and the plain program second, on one context. The next round's
        // DrawWithDevice starts by dropping what the device remembers of that context.
        const std::vector<uint8_t> drawn = DrawWithDevice(*device, scene);
        const std::vector<uint8_t> expected = DrawWithPlainGL(scene);
        size_t where = 0;
        const int difference = MaxChannelDifference(drawn, expected, &where);
        // The scene must have drawn something besides the clear colour.
        int distinct = 0;
        // Counts the pixels that differ from the first one. Zero means a picture of one flat
        // colour, which would otherwise pass if both sides failed to draw in the same way.
        for (size_t i = 4; i < drawn.size(); i += 4)
            distinct += std::memcmp(&drawn[i], &drawn[0], 4) != 0;
        // `where` is a pixel index, split into column and row: 130 becomes (2, 2). The parent
        // tests search the output for "PICTURE " and a scene name, so the start of the line has to
        // stay as it is.
        std::printf("PICTURE %s difference=%d at=(%d,%d) drawn=%d,%d,%d,%d expected=%d,%d,%d,%d distinct=%d\n", scene.name,
                    difference, int(where % kSize), int(where / kSize), drawn[where * 4], drawn[where * 4 + 1],
                    drawn[where * 4 + 2], drawn[where * 4 + 3], expected[where * 4], expected[where * 4 + 1],
                    expected[where * 4 + 2], expected[where * 4 + 3], distinct);
        EXPECT_LE(difference, 1) << scene.name;
        if (std::string(scene.name) != "Clear")
            EXPECT_GT(distinct, 0) << scene.name << " drew nothing";
        else
            EXPECT_EQ(drawn[0], 191) << "the clear colour";
    }
    DestroyTestDevice(device);
    DestroyWindow(window);
}

// ---- parents ------------------------------------------------------------------------------------------

TEST(GLESPictures, EveryFeatureMatchesThePlainProgram)
{
    // The drawing runs through the child test, and its output is the evidence. Printing the output
    // on failure shows which scene differed, and where.
    const std::string output = RunGLESChild("GLESPictureChild.DrawsTheTable", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}

// The same table on an OpenGL ES 3 context (device type 11, Mesa's ES 3.2), every program written
// as an ES text, against the plain program on that context.
TEST(GLESPictures, EveryFeatureMatchesThePlainProgramOnOpenGLES3)
{
    const std::string output = RunGLESChild("GLESPictureChild.DrawsTheTable", "-DISPLAY GLES_RENDERER=11");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
    // The child's own success does not tell which context it had, so the log is searched for the
    // ES creation message. The mesh is the last scene of the table; its line shows that the run
    // got to the end.
    EXPECT_NE(output.find("Creating OpenGL ES 3."), std::string::npos) << output;
    EXPECT_NE(output.find("PICTURE TexturedMeshLitByADirectionalLight"), std::string::npos) << output;
}

TEST(GLESPictures, MatchWithoutDirectStateAccess)
{
    // Direct state access is core from OpenGL 4.5 on. It takes both the version limit and the
    // removed extension to make it unavailable, which leaves the device to its other way of
    // editing objects.
    const std::string output = RunGLESChild(
        "GLESPictureChild.DrawsTheTable",
        "-DISPLAY MESA_GL_VERSION_OVERRIDE=4.4 MESA_EXTENSION_OVERRIDE=-GL_ARB_direct_state_access");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}

TEST(GLESPictures, OneSceneThroughGlxInAnXvfbWindow)
{
    // The server object has to live until the child has finished, since the child's window is on
    // its display.
    XvfbServer server;
    if (!server.Ready())
        GTEST_SKIP() << "Xvfb is not installed";
    const std::string output = RunGLESChild("GLESPictureChild.DrawsTheTable",
                                            "DISPLAY=" + server.DisplayName() + " GLES_SCENE=TexturedMeshLitByADirectionalLight");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
    // With GLES_SCENE set the child skips every scene of another name. If the name matched none it
    // would draw nothing and still pass, so the line for this scene is required.
    EXPECT_NE(output.find("PICTURE TexturedMeshLitByADirectionalLight"), std::string::npos) << output;
}

// A second draw of the same mesh with the same material issues only the draw call: program,
// values, textures, vertex input and index buffer are all where the first draw left them.
TEST(GLESPictureChild, SecondDrawOfTheSameMeshIsOnlyTheDraw)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    SetGLCallLogging(true);
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, kSize, kSize);
    Scene scene;
    // Copies the scene out of a vector that ends with the loop. The copy stays valid because its
    // name and shader text are string constants.
    for (const Scene& s : MakeScenes())
        if (std::string(s.name) == "TexturedMeshLitByADirectionalLight")
            scene = s;
    ShaderPropertySheet properties;
    CreateGpuProgramOutput output;
    GpuProgram* program = device->CreateGpuProgram(kGpuProgramTypeGLSL, reinterpret_cast<const uint8_t*>(scene.glsl),
                                                   static_cast<uint32_t>(std::strlen(scene.glsl)), output);
    const SceneTexture& t = scene.textures[0];
    device->UploadTexture2D(100, kTexDim2D, t.data.data(), static_cast<int>(t.data.size()), t.width, t.height, t.format,
                            t.mips, 0, 0, 0);
    properties.SetTexture(Tinctor::FastPropertyName(t.uniform).index, 100, kTexDim2D);
    // Both uniforms of this scene are plain vectors, so there is no need to look at `kind`.
    for (const SceneUniform& u : scene.uniforms)
        properties.SetVector(Tinctor::FastPropertyName(u.name).index, u.values.data());
    GfxBuffer* vertices = device->CreateVertexBuffer();
    device->UpdateBuffer(vertices, 0, 0, scene.vertices.size() * sizeof(Vertex), scene.vertices.data(), 0);
    GfxBuffer* indices = device->CreateIndexBuffer();
    device->UpdateBuffer(indices, 0, 0, scene.indices.size() * 2, scene.indices.data(), 0);
    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    layout.channels[kShaderChannelTexCoord0] = {0, 16, 0, 2};
    layout.channels[kShaderChannelNormal] = {0, 24, 0, 3};
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
    const VertexStreamSource stream = {vertices, sizeof(Vertex)};
    const DrawBuffersRange range = {kPrimitiveTriangles, 0, 18, 0, 0, 12, 1};
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    programs[kShaderVertex] = program;
    parameters[kShaderVertex] = output.params;
    // No frame is begun and nothing is cleared or read back: only the GL calls count here, not the
    // picture.
    device->SetViewport(RectInt(0, 0, kSize, kSize));
    device->SetProjectionMatrix(ToEngine(Projection()));
    device->SetViewMatrix(ToEngine(View()));
    device->SetWorldMatrix(ToEngine(scene.draws[0].world));
    // Repeats everything a renderer does per object, binding the program as well as drawing, so
    // that leaving out the redundant calls is up to the device.
    auto draw = [&] {
        device->SetShadersMainThread(programs, parameters, properties, nullptr);
        device->DrawBuffers(indices, &stream, 1, &range, 1, declaration, *output.channelAssigns);
    };
    // The first draw sets everything up and its calls are thrown away; only the second is
    // measured.
    draw();
    ClearGLCallLog();
    draw();
    ASSERT_EQ(GetGLCallLog().size(), 1u) << GetGLCallLog().front();
    // rfind with position 0 tests whether the text starts this way. 4 is GL_TRIANGLES and 5123 is
    // GL_UNSIGNED_SHORT. The last argument, the offset, is left open.
    EXPECT_EQ(GetGLCallLog()[0].rfind("glDrawElements(4, 18, 5123, ", 0), 0u) << GetGLCallLog()[0];

    // A changed material value costs its upload and the draw, nothing else.
    const float brighter[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The scene had (1, 0.9, 0.8, 1), so the value really changes. The upload has to come first in
    // the log, with the draw after it.
    properties.SetVector(Tinctor::FastPropertyName("_LightColor").index, brighter);
    ClearGLCallLog();
    draw();
    ASSERT_EQ(GetGLCallLog().size(), 2u);
    EXPECT_EQ(GetGLCallLog()[0].rfind("glUniform4fv(", 0), 0u) << GetGLCallLog()[0];
    SetGLCallLogging(false);
    device->DeleteBuffer(vertices);
    device->DeleteBuffer(indices);
    device->DeleteTexture(100);
    device->DestroyGpuProgram(program);
    DestroyTestDevice(device);
    DestroyWindow(window);
}

TEST(GLESPictures, SecondDrawCostsOnlyTheDraw)
{
    const std::string output = RunGLESChild("GLESPictureChild.SecondDrawOfTheSameMeshIsOnlyTheDraw", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}

// The same scene drawn straight on the device and through the device client (on this thread, or with
// the device on the worker thread when GLES_THREADED is set) gives the same pixels.
TEST(GLESPictureChild, DirectAndClientGiveTheSamePixels)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, kSize, kSize);
    const std::vector<Scene> scenes = MakeScenes();
    const Scene* scene = FindScene(scenes, "TexturedMeshLitByADirectionalLight");
    ASSERT_NE(scene, nullptr);
    const std::vector<uint8_t> direct = DrawWithDevice(*device, *scene);
    // The second DrawWithDevice call is told not to invalidate, so it is done here, on the real
    // device, before the client takes it over.
    device->InvalidateState();
    // Only the presence of GLES_THREADED counts, not its value. From here on the test reaches the
    // real device through the client alone.
    GfxDevice* client = CreateClientGfxDeviceWithRealDevice(device, getenv("GLES_THREADED") ? kGfxCreateThreaded : 0);
    ASSERT_NE(client, nullptr);
    SetGfxDeviceForCurrentThread(client);
    const std::vector<uint8_t> pixels = DrawWithDevice(*client, *scene, false);
    // No tolerance here: the same device code draws the same scene both times, so even a
    // difference of 1 would mean that a command or value changed on the way through the client.
    EXPECT_EQ(MaxChannelDifference(pixels, direct), 0);
    // The client's worker owns the real device and destroys it with itself.
    QORVA_DELETE(client, kMemGfxDevice);
    SetGfxDeviceForCurrentThread(nullptr);
    // The threading mode belongs to the process rather than to the client, so it is set back
    // separately after the client is gone.
    SetGfxThreadingMode(kGfxThreadingModeDirect);
    DestroyWindow(window);
}

TEST(GLESPictures, DirectClientAndWorkerAgree)
{
    for (const char* environment : {"-DISPLAY", "-DISPLAY GLES_THREADED=1"})
    {
        const std::string output = RunGLESChild("GLESPictureChild.DirectAndClientGiveTheSamePixels", environment);
        EXPECT_TRUE(ScreenChildPassed(output)) << environment << "\n" << output;
        // The pixels would also agree if no worker had been started, so the log has to confirm
        // that the threaded run was threaded.
        if (std::strstr(environment, "THREADED") != nullptr)
        {
            EXPECT_NE(output.find("creating device client; threaded=1"), std::string::npos) << output;
        }
    }
}
