// The legacy desktop OpenGL device's textures, render surfaces and read-back on Mesa's
// compatibility context, each against the same work done by plain GL: a quad drawn into a render
// texture, a 4x multisampled target resolved, a depth resolve, a grab, pixel reads, cube and 3D
// textures, the upload-format rules, uniform values of a GLSL program and their cache on AMD,
// render textures of the depth format sampled by a program and with mips, and sparse textures (the refusal on a
// driver without them, the tile logic on fake entry points).
#include <GL/glew.h>

#include "GfxDevice/opengl/GfxDeviceGL.h"
#include "GfxDevice/opengl/GraphicsCapsGL.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Objects/BaseClasses/Object.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/Formats/Image.h"
#include "Textures/RenderTexture.h"
#include "Textures/TextureClasses.h"
#include "GfxDevice/Formats/TextureFormat.h"
#include "WindowsPlayer/Tests/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Edge length of the square targets in the drawing tests. Several checks have it worked into their
// numbers: the six mip levels, the grab of the quarter starting at (16, 16), and the probe pixels
// in row 16 at columns 4, 8, 24 and 28.
const int kTargetSize = 32;
// Four vertices of five floats, x, y, z, u, v, so 20 bytes each with the texture coordinate at
// byte 12. DeviceDrawsQuad repeats these numbers in its layout and stride, and PlainDrawsQuad
// indexes by v * 5. The quad stops short of the target's edges, so the clear colour stays visible
// around it and edge pixels can be compared too.
const float kLegacyQuad[] = {-0.8f, -0.6f, 0, 0, 0, 0.7f, -0.6f, 0, 1, 0, 0.7f, 0.9f, 0, 1, 1, -0.8f, 0.9f, 0, 0, 1};
// 2 x 2 RGBA texels, the row at v = 0 first: red, green, then blue, yellow. Four different texels
// make a flipped or swapped coordinate show up in the comparison.
const uint8_t kLegacyTexels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255};

// A textured, tinted quad: the tint comes from a uniform so that value uploads show.
const char kTintProgram[] =
    "#version 120\n"
    "varying vec2 uv;\n"
    "#ifdef VERTEX\n"
    "uniform mat4 _Offset;\n"
    "void main() { gl_Position = _Offset * (gl_ModelViewProjectionMatrix * gl_Vertex); uv = gl_MultiTexCoord0.xy; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform sampler2D _MainTex;\n"
    "uniform vec4 _Tint;\n"
    "uniform float _Scale;\n"
    "void main() { gl_FragColor = texture2D(_MainTex, uv) * _Tint * _Scale; }\n"
    "#endif\n";

// The quad coloured from a cube map (direction from the texture coordinate) or a 3D texture.
const char kCubeProgram[] =
    "#version 120\n"
    "varying vec2 uv;\n"
    "#ifdef VERTEX\n"
    "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; uv = gl_MultiTexCoord0.xy; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform samplerCube _Cube;\n"
    "void main() { gl_FragColor = textureCube(_Cube, vec3(uv.x * 2.0 - 1.0, uv.y * 2.0 - 1.0, 0.5)); }\n"
    "#endif\n";
// The third coordinate is 0.25 or 0.75, the centres of the two slices of a 2-deep texture, so
// point sampling hits slice 0 on the left half and slice 1 on the right. Of the eight texels 0, 2,
// 5 and 7 are seen.
const char kVolumeProgram[] =
    "#version 120\n"
    "varying vec2 uv;\n"
    "#ifdef VERTEX\n"
    "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; uv = gl_MultiTexCoord0.xy; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform sampler3D _Volume;\n"
    "void main() { gl_FragColor = texture3D(_Volume, vec3(uv, uv.x < 0.5 ? 0.25 : 0.75)); }\n"
    "#endif\n";

// The quad coloured from a depth texture, as a screen-space pass reads the camera's depth.
const char kDepthReadProgram[] =
    "#version 120\n"
    "varying vec2 uv;\n"
    "#ifdef VERTEX\n"
    "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; uv = gl_MultiTexCoord0.xy; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform sampler2D _CameraDepthTexture;\n"
    "void main() { float d = texture2D(_CameraDepthTexture, uv).r; gl_FragColor = vec4(d, d * d, 1.0 - d, 1.0); }\n"
    "#endif\n";

// Column-major as GL takes it, so the translation sits in elements 12 to 14: the quad moves by
// +0.1 in x and -0.05 in y. An upload that transposed the matrix would put these numbers in the w
// row and distort the quad.
const float kOffset[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.1f, -0.05f, 0, 1};
// With kScale the texels are multiplied by 0.4, 0.8 and 0.2, so in the quad red is 0 or 102, green
// 0 or 204 and blue 0 or 51. The clear colour has blue 102, which tells background from quad in
// the checks below.
const float kTint[4] = {0.5f, 1.0f, 0.25f, 1.0f};
// A single float beside the vector and the matrix, so that the three uniforms cover three value
// sizes: 4, 16 and 64 bytes.
const float kScale = 0.8f;

// Largest difference between two bytes at the same position. Callers accept 1, which leaves room
// for rounding between two ways of drawing the same picture.
int Worst(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // 256 is above any difference two bytes can have, so buffers of unequal size fail whatever
    // tolerance the caller uses.
    if (a.size() != b.size())
        return 256;
    // Two empty buffers give 0, that is, they count as equal.
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// Reads RGBA bytes, bottom row first, from whatever frame buffer is bound for reading. Callers
// must therefore read the device's target before a PlainTarget is constructed, because its
// constructor binds another one.
std::vector<uint8_t> ReadBoundPixels(int x, int y, int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    // Alignment 1 and row length 0 make the rows tightly packed, which is what the size of the
    // vector assumes. The pack state is global to the context and is left like this.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Reads level 0 of a 2D texture or of one cube face. The texture stays bound on the active unit
// afterwards, so a caller that goes on drawing has to bind its own texture again.
std::vector<uint8_t> ReadTexture(GLenum target, GLuint name, int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    // A face such as GL_TEXTURE_CUBE_MAP_POSITIVE_X is a valid target for glGetTexImage but not
    // for glBindTexture, which wants the whole cube map.
    glBindTexture(target == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP, name);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Builds one GL program from a source that holds both stages behind #ifdef VERTEX and #ifdef
// FRAGMENT, by compiling the text twice with a different define. Answers 0 when linking fails, and
// callers assert on that.
GLuint BuildPlainTwoStage(const char* source)
{
    auto stage = [source](GLenum type, const char* define) {
        std::string text = source;
        // The defines go in after the first newline because #version has to stay the first
        // statement. "#version 120" is thus followed by the three precision words defined as
        // nothing, then VERTEX or FRAGMENT. The source must therefore begin with its #version
        // line.
        text.insert(text.find('\n') + 1, std::string("#define highp\n#define mediump\n#define lowp\n") + define);
        GLuint shader = glCreateShader(type);
        const char* p = text.c_str();
        // The null length array tells GL that the string ends at its terminator; `text` has to
        // live until this call has copied it.
        glShaderSource(shader, 1, &p, nullptr);
        glCompileShader(shader);
        return shader;
    };
    GLuint program = glCreateProgram();
    glAttachShader(program, stage(GL_VERTEX_SHADER, "#define VERTEX\n"));
    glAttachShader(program, stage(GL_FRAGMENT_SHADER, "#define FRAGMENT\n"));
    glLinkProgram(program);
    GLint linked = 0;
    // A stage that did not compile makes the link fail as well, so this one status covers both
    // compilations.
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked ? program : 0;
}

// Plain GL's side of the tint program: the 2 x 2 texture on unit 0 (point sampled, clamped) and the
// program with the same uniform values; answers the program (its texture is `texture`).
GLuint PlainTintProgram(GLuint& texture)
{
    // Unit 0 is made active first and the texture stays bound there, ready for the PlainDrawsQuad
    // call that follows in each caller.
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kLegacyTexels);
    // The default minification filter reads mip levels. With just level 0 defined the texture
    // would be incomplete and sample as black, so a filter without mips is required. Nearest also
    // matches the filtering set on the device's texture.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const GLuint program = BuildPlainTwoStage(kTintProgram);
    // glUniform calls act on the program in use, hence this line before them. The values are
    // stored in the program object, so they survive PlainDrawsQuad putting it in use again.
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "_MainTex"), 0);
    glUniform4fv(glGetUniformLocation(program, "_Tint"), 1, kTint);
    glUniform1f(glGetUniformLocation(program, "_Scale"), kScale);
    glUniformMatrix4fv(glGetUniformLocation(program, "_Offset"), 1, GL_FALSE, kOffset);
    return program;
}

// Describes one colour and one depth surface with everything else zeroed. The setup stores the
// surfaces' pointers, not the handles, so it may be used just as long as both surfaces exist.
GfxRenderTargetSetup TargetOf(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    GfxRenderTargetSetup setup = {};
    setup.colorCount = 1;
    setup.color[0] = color.object;
    setup.depth = depth.object;
    setup.cubemapFace = -1;
    return setup;
}

// The device draws the quad into its bound target with the program and the parameter buffer;
// textures are bound by the caller.
void DeviceDrawsQuad(GfxDeviceGL& device, GpuProgram* program, const ChannelAssigns& channels, const uint8_t* parameters)
{
    // The picture has to match PlainDrawsQuad byte for byte within a tolerance of 1, so viewport,
    // clear colour, matrices and render states here and there must be changed together.
    device.SetViewport(RectInt(0, 0, kTargetSize, kTargetSize));
    device.Clear(kGfxClearAll, ColorRGBAf(0.2f, 0.3f, 0.4f, 1.0f), 1.0f, 0);
    // With identity matrices the quad's coordinates are clip coordinates directly: x = -0.8 lands
    // at (-0.8 + 1) * 16 = 3.2 pixels when no _Offset is applied.
    device.SetProjectionMatrix(Matrix4x4f::identity);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    // Plain GL draws with depth test, culling and blending disabled, so the three states set here
    // must leave every fragment of the quad alone as well.
    GfxDepthState noDepth;
    noDepth.depthFunc = 0;
    device.SetDepthState(device.CreateDepthState(noDepth));
    GfxRasterState noCull;
    noCull.cullMode = 0;
    device.SetRasterState(device.CreateRasterState(noCull));
    device.SetBlendState(device.CreateBlendState(GfxBlendState()));
    // The program was created from one source holding both stages, so a single entry in the vertex
    // slot is enough and the other slots stay null.
    GpuProgram* programs[kShaderTypeCount] = {};
    programs[kShaderVertex] = program;
    const uint8_t* data[kShaderTypeCount] = {};
    data[kShaderVertex] = parameters;
    // Programs without value parameters, like the cube, volume and depth readers, come with null
    // parameters; then no data array is passed at all rather than an array of nulls.
    device.SetShadersThreadable(programs, nullptr, parameters != nullptr ? data : nullptr);
    GfxBuffer* vertices = device.CreateVertexBuffer();
    device.UpdateBuffer(vertices, 0, 0, sizeof(kLegacyQuad), kLegacyQuad, 0);
    VertexChannelsLayout layout = {};
    // Position is three floats at byte 0, texture coordinate two floats at byte 12, both from
    // stream 0. With the stride of 20 below this is the interleaving of kLegacyQuad.
    layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    layout.channels[kShaderChannelTexCoord0] = {0, 12, 0, 2};
    const VertexStreamSource stream = {vertices, 20};
    DrawBuffersRange range = {};
    // One quad of four consecutive vertices; there are no indices, hence the null first argument
    // of DrawBuffers.
    range.topology = kPrimitiveQuads;
    range.vertexCount = 4;
    device.DrawBuffers(nullptr, &stream, 1, &range, 1, device.GetVertexDeclaration(layout), channels);
    device.DeleteBuffer(vertices);
    // All slots are null now, so the program is no longer bound when the function returns and the
    // caller may destroy it.
    programs[kShaderVertex] = nullptr;
    device.SetShadersThreadable(programs, nullptr, nullptr);
}

// Plain GL draws the same quad into its own frame buffer with the program (textures bound by the
// caller) and answers the pixels.
std::vector<uint8_t> PlainDrawsQuad(GLuint program)
{
    // Draws into whatever frame buffer is bound at the time of the call, so the caller has to bind
    // its own first if the last thing bound was not that one.
    glViewport(0, 0, kTargetSize, kTargetSize);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The shaders multiply by gl_ModelViewProjectionMatrix, which GL builds from these two stacks.
    // They are reset because the device or an earlier step may have loaded something else.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glUseProgram(program);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    for (int v = 0; v < 4; ++v)
    {
        // glVertex3f emits the vertex with the attributes current at that moment, so the texture
        // coordinate has to be set first. For v = 1 the coordinate comes from elements 8 and 9 and
        // the position from 5 to 7.
        glMultiTexCoord2f(GL_TEXTURE0, kLegacyQuad[v * 5 + 3], kLegacyQuad[v * 5 + 4]);
        glVertex3f(kLegacyQuad[v * 5], kLegacyQuad[v * 5 + 1], kLegacyQuad[v * 5 + 2]);
    }
    glEnd();
    // Read back at once, while the frame buffer is still bound.
    std::vector<uint8_t> pixels = ReadBoundPixels(0, 0, kTargetSize, kTargetSize);
    glUseProgram(0);
    return pixels;
}

// A frame buffer of plain GL: colour (multisampled when samples > 1) and depth render buffers.
struct PlainTarget
{
    // GL names owned by this object: created in the constructor, released in the destructor.
    GLuint framebuffer = 0, color = 0, depth = 0;
    // Leaves its frame buffer bound. Tests rely on this: after `PlainTarget plain(1)` they go
    // straight on to PlainDrawsQuad. With two targets made in a row, the second is the bound one.
    explicit PlainTarget(int samples)
    {
        glGenFramebuffers(1, &framebuffer);
        glGenRenderbuffers(1, &color);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        // A sample count of 0 asks for ordinary single-sampled storage, so one call serves both
        // cases. Colour and depth must have the same count or the frame buffer is incomplete.
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples > 1 ? samples : 0, GL_RGBA8, kTargetSize, kTargetSize);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples > 1 ? samples : 0, GL_DEPTH24_STENCIL8, kTargetSize,
                                         kTargetSize);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    }
    ~PlainTarget()
    {
        // Goes back to the default frame buffer before the names are released, so that nothing
        // bound refers to them.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &color);
        glDeleteRenderbuffers(1, &depth);
    }
};

// The packed parameter buffer of the tint program: its values, then no textures.
std::vector<uint8_t> TintParameters(const GpuProgramParameters& params)
{
    // Layout: for each value a 32-bit header and the raw bytes, then the end mark 0xffff, then a
    // 32-bit texture count. For the three tint values that is 3 * 4 + 16 + 4 + 64 + 8 = 104 bytes.
    std::vector<uint8_t> buffer;
    auto append = [&buffer](const void* bytes, size_t size) {
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        buffer.insert(buffer.end(), p, p + size);
    };
    const GpuValueParameterList& values = params.GetValueParams();
    for (size_t position = 0; position < values.size(); ++position)
    {
        // The low 16 bits are the value's position in the program's own list, so the third value
        // gets 0x00010002. Nothing is aligned or padded, because values follow each other in
        // multiples of four bytes.
        const uint32_t header = (1u << 16) | uint32_t(position);
        append(&header, 4);
        // The order of the list is the program's, so each entry is recognised by its name.
        // Whatever is neither _Tint nor _Scale is taken to be the matrix; a new uniform in the
        // program needs a branch of its own here.
        if (values[position].nameId == Tinctor::FastPropertyName("_Tint").index)
            append(kTint, 16);
        else if (values[position].nameId == Tinctor::FastPropertyName("_Scale").index)
            append(&kScale, 4);
        else
            append(kOffset, 64);
    }
    // The end mark has zero in the upper half, whereas the headers above have 1 there, so the two
    // cannot be mixed up.
    const uint32_t end = 0xffff, noTextures = 0;
    append(&end, 4);
    append(&noTextures, 4);
    return buffer;
}

GfxDeviceGL& MakeLegacyDevice()
{
    // Names such as _Tint are looked up through FastPropertyName, so the name table is set up
    // before a device is made and programs are created on it.
    InitializeFastPropertyNames();
    GfxDevice* created = CreateGfxDeviceOfType(kGfxRendererOpenGL, false);
    // The function answers a reference, so there is no null to hand back. Aborting ends the child
    // process, and the parent test then reports its output.
    if (created == nullptr)
        std::abort();
    // The cast rests on the renderer type asked for above; with another type it would not be
    // valid.
    return *static_cast<GfxDeviceGL*>(created);
}

void DestroyLegacyDevice(GfxDeviceGL& device)
{
    // Deleted through the base type and the kMemGfxDevice label. Surfaces, textures and programs
    // of the device have to be released by the caller beforehand, since the reference is dead
    // afterwards.
    GfxDevice* created = &device;
    QORVA_DELETE(created, kMemGfxDevice);
}

// The raw memory of the floats, four bytes each, as a texture upload takes it; four floats give
// the 16 bytes of one ARGBFloat texel.
std::vector<uint8_t> Bytes(const std::vector<float>& values)
{
    std::vector<uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// The legacy device as the process's device, and the object system with the texture classes, for
// the child processes that make render textures.
void UseLegacyDeviceForRenderTextures(GfxDeviceGL& device)
{
    // RenderTexture takes no device as an argument in these tests, so it has to find one through
    // these process-wide and per-thread pointers. They are set before any object is created.
    SetMainGfxDevice(&device);
    SetRealGfxDevice(&device);
    SetGfxDeviceForCurrentThread(&device);
    // The order matters: the classes are registered after the object system has started and before
    // all classes are initialised, so that the texture classes are among them.
    Object::StaticInitialize();
    RegisterAllClasses();
    RegisterTextureClasses();
    Object::InitializeAllClasses();
    Object::CallInitializeClass();
}

void StopUsingLegacyDeviceForRenderTextures()
{
    // Takes back the three pointers in reverse order. Call it after the render textures are
    // destroyed, since they still need the device, and before DestroyLegacyDevice, so that no
    // pointer to a deleted device remains.
    SetGfxDeviceForCurrentThread(nullptr);
    SetRealGfxDevice(nullptr);
    SetMainGfxDevice(nullptr);
}
}  // namespace

// A quad with uniform values drawn into a render texture of the device equals plain GL's drawing
// into its own frame buffer; the texture holds the picture, read back through ReadbackImage too;
// a grab copies a rectangle to the texture's origin; destroying the bound target switches to the
// back buffer with the warning.
TEST(GLLegacySurfaceChild, RenderTextureGrabAndReadback)
{
    // The GLLegacySurfaceChild tests are started by name from the GLLegacySurfaces tests at the
    // end, through RunScreenChild. Renaming one means changing the string there as well.
    SCREEN_CHILD_ONLY();
    GfxDeviceGL& device = MakeLegacyDevice();
    const TextureID texture = 4701, target = 4702, grabbed = 4703;
    device.UploadTexture2D(texture, kTexDim2D, kLegacyTexels, sizeof(kLegacyTexels), 2, 2, kTexFormatRGBA32, 1, 2, 0, 0);
    // These parameters have to give the same point sampling and clamping that PlainTintProgram
    // sets, otherwise the texel borders inside the quad would differ.
    device.SetTextureParams(texture, kTexDim2D, 0, 1, 1, 1, false, 0.0f, 0, 2);
    CreateGpuProgramOutput output;
    GpuProgram* program = device.CreateGpuProgram(0, reinterpret_cast<const uint8_t*>(kTintProgram),
                                                  uint32_t(std::strlen(kTintProgram)), output);
    ASSERT_TRUE(program->IsSupported());
    // TintParameters treats any unrecognised value as the matrix, so the count is checked before
    // its buffer is used.
    ASSERT_EQ(output.params->GetValueParams().size(), 3u) << "_Scale, _Tint and _Offset are value parameters";
    const std::vector<uint8_t> parameters = TintParameters(*output.params);

    // The colour surface is tied to a texture id, so the picture can be read back as a texture;
    // the depth surface has id 0 and is just a buffer.
    RenderSurfaceHandle color = device.CreateRenderColorSurface(target, kTargetSize, kTargetSize, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle depth = device.CreateRenderDepthSurface(0, kTargetSize, kTargetSize, 1, kTexDim2D, 2, 0);
    ASSERT_FALSE(color.object->flags & kSurfaceCreateFailed);
    const GfxRenderTargetSetup setup = TargetOf(color, depth);
    device.SetRenderTargets(setup);
    EXPECT_EQ(device.GetActiveRenderColorSurface(0).object, color.object);
    EXPECT_EQ(device.GetActiveRenderDepthSurface().object, depth.object);
    const GfxTextureParam binding = {0, -1, texture};
    device.SetTextures(kShaderFragment, 1, &binding);
    DeviceDrawsQuad(device, program, *output.channelAssigns, parameters.data());
    // The reference for this side is taken while the device's target is still bound.
    const std::vector<uint8_t> drawn = ReadBoundPixels(0, 0, kTargetSize, kTargetSize);
    // ReadbackImage through the device, into a larger image at an offset, clipped at its edge.
    std::vector<uint8_t> image(size_t(kTargetSize + 8) * kTargetSize * 4, 7);
    // The image is 40 pixels wide and filled with 7. The read goes to x = 8, so columns 0 to 7
    // should keep the 7 and columns 8 to 39 receive the 32 pixels of a row.
    ImageReference reference(kTargetSize + 8, kTargetSize, (kTargetSize + 8) * 4, kTexFormatRGBA32, image.data());
    ASSERT_TRUE(device.ReadbackImage(reference, 0, 0, kTargetSize, kTargetSize, 8, 0));
    std::vector<uint8_t> capture(size_t(kTargetSize) * kTargetSize * 4);
    ASSERT_TRUE(device.CaptureScreenshot(0, 0, kTargetSize, kTargetSize, capture.data()));
    // The device's native pointer for a texture is its GL name, which lets the tests inspect it
    // with plain GL calls.
    const GLuint targetName = GLuint(device.GetNativeTexturePointer(target));
    ASSERT_NE(targetName, 0u);

    // Plain GL: the same program, texture and uniform values into its own frame buffer.
    PlainTarget plain(1);
    GLuint plainTexture = 0;
    // Leaves unit 0 with the plain texture bound, so anything the device should sample later has
    // to be bound through the device again.
    const GLuint plainProgram = PlainTintProgram(plainTexture);
    ASSERT_NE(plainProgram, 0u);
    const std::vector<uint8_t> expected = PlainDrawsQuad(plainProgram);

    EXPECT_LE(Worst(drawn, expected), 1);
    // With the offset the quad covers columns 4.8 to 28.8 and its texels meet at column 16.8, row
    // 17.6. Row 16 therefore shows the red texel at column 8 (red 102) and the green one at column
    // 24 (red 0).
    EXPECT_NE(drawn[(16 * kTargetSize + 8) * 4 + 0], drawn[(16 * kTargetSize + 24) * 4 + 0]) << "the quad is textured";
    EXPECT_LE(Worst(ReadTexture(GL_TEXTURE_2D, targetName, kTargetSize, kTargetSize), expected), 1)
        << "the render texture holds the picture";
    EXPECT_LE(Worst(capture, expected), 1);
    for (int y = 0; y < kTargetSize; ++y)
    {
        const uint8_t* row = image.data() + size_t(y) * (kTargetSize + 8) * 4;
        EXPECT_EQ(row[0], 7) << "left of the destination untouched";
        // Eight pixels of four bytes are skipped, hence row + 32. Unlike the comparisons above
        // this one asks for identical bytes.
        EXPECT_EQ(std::memcmp(row + 32, expected.data() + size_t(y) * kTargetSize * 4, size_t(kTargetSize) * 4), 0)
            << "row " << y << " read into the image at x = 8, clipped at its right edge";
    }

    // A grab of the rectangle at (16, 16) lands at the origin of the grab texture.
    RenderSurfaceHandle grab = device.CreateRenderColorSurface(grabbed, 16, 16, 1, 1, kTexDim2D, 0, 0);
    // Changes the binding without the device knowing. If the next call bound the target, the query
    // below would give a name other than 0.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    device.SetRenderTargets(setup);  // still current: nothing rebinds
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0) << "an unchanged setup makes no GL call";
    // GL still has frame buffer 0 bound while the device believes its target is. The setup with
    // different flags makes the device bind it again, so that the grab reads from the target.
    GfxRenderTargetSetup forced = setup;
    forced.flags = 0x10;
    device.SetRenderTargets(forced);
    device.GrabIntoRenderTexture(color, grab, 16, 16, 16, 16);
    const std::vector<uint8_t> grabbedPixels = ReadTexture(GL_TEXTURE_2D, GLuint(device.GetNativeTexturePointer(grabbed)), 16, 16);
    std::vector<uint8_t> quarter;
    // Cuts rows 16 to 31, columns 16 to 31 out of the expected picture. The first row starts at
    // byte (16 * 32 + 16) * 4 = 2112, and 16 rows of 64 bytes give the 1024 bytes of the grab
    // texture.
    for (int y = 16; y < 32; ++y)
        quarter.insert(quarter.end(), expected.begin() + (size_t(y) * kTargetSize + 16) * 4,
                       expected.begin() + (size_t(y) * kTargetSize + 32) * 4);
    EXPECT_LE(Worst(grabbedPixels, quarter), 1);

    // Destroying the bound colour target: the warning, and the back buffer is the target again.
    device.DestroyRenderSurface(color);
    EXPECT_TRUE(device.GetActiveRenderColorSurface(0).object->backBuffer);
    EXPECT_TRUE(device.GetActiveRenderDepthSurface().object->backBuffer);
    EXPECT_EQ(device.GetNativeTexturePointer(target), 0) << "the surface's texture went with it";
    // The back buffer has taken over by now, so this surface is no longer active and destroying it
    // gives no second warning; the parent test checks that there is exactly one.
    device.DestroyRenderSurface(depth);
    device.DestroyRenderSurface(grab);
    device.DestroyGpuProgram(program);
    device.DeleteTexture(texture);
    glDeleteTextures(1, &plainTexture);
    DestroyLegacyDevice(device);
}

// A 4x multisampled render buffer target resolved into a texture equals plain GL's multisampled
// drawing blitted to a single-sampled buffer; a pixel read of the multisampled target goes through
// a resolved copy and reads the same.
TEST(GLLegacySurfaceChild, MultisampledTargetResolves)
{
    SCREEN_CHILD_ONLY();
    GfxDeviceGL& device = MakeLegacyDevice();
    // Without four samples or the blit the steps below could not work, so the test stops here
    // instead of failing later on pixels.
    ASSERT_GE(GetGraphicsCapsGL().maxSamples, 4);
    ASSERT_TRUE(GetGraphicsCapsGL().hasFramebufferBlit);
    CreateGpuProgramOutput output;
    GpuProgram* program = device.CreateGpuProgram(0, reinterpret_cast<const uint8_t*>(kTintProgram),
                                                  uint32_t(std::strlen(kTintProgram)), output);
    ASSERT_TRUE(program->IsSupported());
    const std::vector<uint8_t> parameters = TintParameters(*output.params);
    const TextureID texture = 4711, resolved = 4712;
    device.UploadTexture2D(texture, kTexDim2D, kLegacyTexels, sizeof(kLegacyTexels), 2, 2, kTexFormatRGBA32, 1, 2, 0, 0);
    device.SetTextureParams(texture, kTexDim2D, 0, 1, 1, 1, false, 0.0f, 0, 2);

    // Texture id 0 and four samples give a render buffer that can be drawn to but not sampled. Its
    // contents have to be resolved into `single`, which does have a texture.
    RenderSurfaceHandle color = device.CreateRenderColorSurface(0, kTargetSize, kTargetSize, 4, 1, kTexDim2D, 0, 0);
    // Same sample count as the colour surface, as a frame buffer needs to be complete.
    RenderSurfaceHandle depth = device.CreateRenderDepthSurface(0, kTargetSize, kTargetSize, 4, kTexDim2D, 2, 0);
    RenderSurfaceHandle single = device.CreateRenderColorSurface(resolved, kTargetSize, kTargetSize, 1, 1, kTexDim2D, 0, 0);
    EXPECT_EQ(color.object->samples, 4);
    GLint samples = 0;
    device.SetRenderTargets(TargetOf(color, depth));
    // GL_SAMPLES describes the frame buffer bound at the time, so the query comes after
    // SetRenderTargets.
    glGetIntegerv(GL_SAMPLES, &samples);
    EXPECT_EQ(samples, 4);
    const GfxTextureParam binding = {0, -1, texture};
    device.SetTextures(kShaderFragment, 1, &binding);
    DeviceDrawsQuad(device, program, *output.channelAssigns, parameters.data());
    std::vector<uint8_t> readThroughCopy(size_t(kTargetSize) * kTargetSize * 4);
    // Multisampled pixels cannot be read directly by glReadPixels, so this works through a
    // temporary resolve. It runs before ResolveColorSurface, which shows that it does not depend
    // on that call.
    ASSERT_TRUE(device.CaptureScreenshot(0, 0, kTargetSize, kTargetSize, readThroughCopy.data()));
    GLint stillBound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &stillBound);
    // 0 would mean that the read had left the window's frame buffer, or none of the device's, in
    // place.
    EXPECT_NE(stillBound, 0) << "the target frame buffer is bound again after the read";
    device.ResolveColorSurface(color, single);
    const std::vector<uint8_t> resolvedPixels =
        ReadTexture(GL_TEXTURE_2D, GLuint(device.GetNativeTexturePointer(resolved)), kTargetSize, kTargetSize);
    // Resolving surfaces that cannot be resolved warns and does nothing.
    device.ResolveColorSurface(depth, single);
    // Both refused calls come after the resolved pixels were read, so they cannot influence the
    // comparison. The parent test looks for their two warnings in the output, so the texts and
    // these calls belong together.
    device.ResolveColorSurface(single, single);

    PlainTarget plainMultisampled(4), plainSingle(1);
    GLuint plainTexture = 0;
    const GLuint plainProgram = PlainTintProgram(plainTexture);
    ASSERT_NE(plainProgram, 0u);
    // plainSingle was constructed last and is the bound one, so the multisampled target has to be
    // bound explicitly before drawing.
    glBindFramebuffer(GL_FRAMEBUFFER, plainMultisampled.framebuffer);
    // The returned pixels are ignored: a multisampled frame buffer cannot be read by glReadPixels.
    // The blit below makes the readable copy.
    PlainDrawsQuad(plainProgram);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, plainMultisampled.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, plainSingle.framebuffer);
    // Source and destination rectangles are the same size, which GL demands when a multisampled
    // buffer is resolved by a blit.
    glBlitFramebuffer(0, 0, kTargetSize, kTargetSize, 0, 0, kTargetSize, kTargetSize, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, plainSingle.framebuffer);
    const std::vector<uint8_t> expected = ReadBoundPixels(0, 0, kTargetSize, kTargetSize);

    EXPECT_LE(Worst(resolvedPixels, expected), 1);
    EXPECT_LE(Worst(readThroughCopy, expected), 1);
    // The edges are blended: four samples give colours between the quad's and the background's.
    int mixed = 0;
    // Blue is 102 in the background and 0 or 51 in the quad, so any other value is a blend. An
    // edge pixel with one of four samples on a red texel gives 3 * 102 / 4, about 77, and counts.
    // Two of four give 51, which is skipped; a few such misses do no harm, since one mixed pixel
    // is enough.
    for (size_t i = 0; i < expected.size(); i += 4)
        mixed += resolvedPixels[i + 2] != 102 && resolvedPixels[i + 2] != 0 && resolvedPixels[i + 2] != 51 ? 1 : 0;
    EXPECT_GT(mixed, 0);

    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
    device.DestroyRenderSurface(single);
    device.DestroyGpuProgram(program);
    device.DeleteTexture(texture);
    glDeleteTextures(1, &plainTexture);
    DestroyLegacyDevice(device);
}

// Cube and 3D textures uploaded by the device and sampled by a program draw like the same data
// uploaded and sampled by plain GL; each cube face and the 3D texels read back as given.
TEST(GLLegacySurfaceChild, CubeAndVolumeTexturesDrawLikePlainGL)
{
    SCREEN_CHILD_ONLY();
    GfxDeviceGL& device = MakeLegacyDevice();
    // One plain frame buffer serves both sides in turn; the device is not told about it and simply
    // draws into what is bound.
    PlainTarget targetOfBoth(1);
    // Six 2 x 2 faces of distinct colours (+X, -X, +Y, -Y, +Z, -Z), and a 2 x 2 x 2 volume.
    std::vector<uint8_t> faces(6 * 16);
    // Red is 40 * face + 10 * texel. As 10 * 3 is less than 40, all 24 texels have a red of their
    // own, and the highest, 230, still fits a byte. A swapped face or texel therefore shows in the
    // red channel.
    for (int face = 0; face < 6; ++face)
        for (int texel = 0; texel < 4; ++texel)
        {
            uint8_t* p = &faces[size_t(face) * 16 + size_t(texel) * 4];
            p[0] = uint8_t(40 * face + 10 * texel);
            p[1] = uint8_t(255 - 40 * face);
            p[2] = uint8_t(60 * texel);
            p[3] = 255;
        }
    std::vector<uint8_t> volume(8 * 4);
    // Texels run along x, then y, then z. Red 30 * texel reaches 210 and green falls to 60, so
    // neither leaves the range of a byte.
    for (int texel = 0; texel < 8; ++texel)
    {
        volume[size_t(texel) * 4 + 0] = uint8_t(30 * texel);
        volume[size_t(texel) * 4 + 1] = uint8_t(200 - 20 * texel);
        volume[size_t(texel) * 4 + 2] = uint8_t((texel & 1) ? 255 : 0);
        volume[size_t(texel) * 4 + 3] = 255;
    }
    const TextureID cube = 4721, volumeId = 4722;
    // 96 bytes in all, 16 for each 2 x 2 face, the faces one after another in GL's order starting
    // at +X.
    device.UploadTextureCube(cube, faces.data(), int(faces.size()), 16, 2, kTexFormatRGBA32, 1, 2, 0);
    device.SetTextureParams(cube, kTexDimCUBE, 0, 1, 1, 1, false, 0.0f, 0, 2);
    device.UploadTexture3D(volumeId, volume.data(), int(volume.size()), 2, 2, 2, kTexFormatRGBA32, 1, 2);
    device.SetTextureParams(volumeId, kTexDim3D, 0, 1, 1, 1, false, 0.0f, 0, 2);
    const GLuint cubeName = GLuint(device.GetNativeTexturePointer(cube));
    for (int face = 0; face < 6; ++face)
    {
        // GL numbers the six face targets consecutively from +X, so adding the index selects the
        // face.
        const std::vector<uint8_t> read = ReadTexture(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), cubeName, 2, 2);
        EXPECT_EQ(std::memcmp(read.data(), &faces[size_t(face) * 16], 16), 0) << "face " << face;
    }

    // One program with the single texture it samples; the loop runs the same steps for the cube
    // and the 3D texture.
    struct Case
    {
        const char* source;
        TextureID texture;
        TextureDimension dim;
    };
    for (const Case& c : {Case{kCubeProgram, cube, kTexDimCUBE}, Case{kVolumeProgram, volumeId, kTexDim3D}})
    {
        CreateGpuProgramOutput output;
        GpuProgram* program =
            device.CreateGpuProgram(0, reinterpret_cast<const uint8_t*>(c.source), uint32_t(std::strlen(c.source)), output);
        ASSERT_TRUE(program->IsSupported());
        ASSERT_EQ(output.params->GetTextureParams().size(), 1u);
        // The dimension has to come from the sampler type in the source, samplerCube or sampler3D,
        // as nothing else told the device about it.
        EXPECT_EQ(output.params->GetTextureParams()[0].dim, c.dim);
        // Bound again in each round by hand, since no SetRenderTargets is involved in this test.
        glBindFramebuffer(GL_FRAMEBUFFER, targetOfBoth.framebuffer);
        const GfxTextureParam binding = {0, -1, c.texture};
        device.SetTextures(kShaderFragment, 1, &binding);
        DeviceDrawsQuad(device, program, *output.channelAssigns, nullptr);
        // Has to be read before PlainDrawsQuad clears and overwrites the same frame buffer.
        const std::vector<uint8_t> drawn = ReadBoundPixels(0, 0, kTargetSize, kTargetSize);
        device.DestroyGpuProgram(program);

        GLuint plainTexture = 0;
        glGenTextures(1, &plainTexture);
        // The plain program's sampler uniform is left at its initial value 0, so the texture must
        // be on unit 0.
        glActiveTexture(GL_TEXTURE0);
        const GLenum target = c.dim == kTexDimCUBE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_3D;
        glBindTexture(target, plainTexture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // All six faces are needed at the same size; a cube map with a missing face is incomplete
        // and cannot be sampled.
        if (c.dim == kTexDimCUBE)
            for (int face = 0; face < 6; ++face)
                glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             &faces[size_t(face) * 16]);
        else
            glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 2, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, volume.data());
        // As with the 2D texture, a filter without mips is needed because there is one level.
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // The third direction matters for the 3D texture, whose depth coordinate would otherwise
        // keep the default repeat mode.
        for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
            glTexParameteri(target, wrap, GL_CLAMP_TO_EDGE);
        const GLuint plainProgram = BuildPlainTwoStage(c.source);
        ASSERT_NE(plainProgram, 0u);
        const std::vector<uint8_t> expected = PlainDrawsQuad(plainProgram);
        EXPECT_LE(Worst(drawn, expected), 1) << c.source;
        std::vector<uint8_t> distinct;
        // Collects the different red values of the picture. The clear colour's 51 is one of them
        // and no texel has that red, so a count of 4 needs at least three texels on show. The
        // volume gives 0, 60, 150 and 210 besides the 51.
        for (size_t i = 0; i < drawn.size(); i += 4)
            if (std::find(distinct.begin(), distinct.end(), drawn[i]) == distinct.end())
                distinct.push_back(drawn[i]);
        EXPECT_GE(distinct.size(), 4u) << "several texels show: " << c.source;
        glDeleteProgram(plainProgram);
        glDeleteTextures(1, &plainTexture);
    }
    device.DeleteTexture(cube);
    device.DeleteTexture(volumeId);
    DestroyLegacyDevice(device);
}

// The upload rules: A, R, G, B floats go up as R, G, B, A; BGRA bytes in sRGB keep their alpha; DXT
// stays compressed where the driver takes it and is decompressed where it does not; a 2D upload of
// another dimension is refused.
TEST(GLLegacySurfaceChild, UploadFormatRules)
{
    SCREEN_CHILD_ONLY();
    GfxDeviceGL& device = MakeLegacyDevice();
    // Asks GL which format level 0 really has. The texture stays bound, and the glGetTexImage
    // calls after each use read from it for that reason; keep the two together.
    auto internalFormat = [&device](TextureID id) {
        glBindTexture(GL_TEXTURE_2D, GLuint(device.GetNativeTexturePointer(id)));
        GLint format = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        return format;
    };
    // In memory the alpha comes first: A = 0.25, R = 1, G = 0.5, B = 0. Read back as RGBA it must
    // be 1, 0.5, 0, 0.25. All four are exact in binary, so the checks can ask for equality.
    const std::vector<uint8_t> argb = Bytes({0.25f, 1.0f, 0.5f, 0.0f});
    device.UploadTexture2D(4731, kTexDim2D, argb.data(), int(argb.size()), 1, 1, kTexFormatARGBFloat, 1, 2, 0, 0);
    float rgba[4] = {};
    glBindTexture(GL_TEXTURE_2D, GLuint(device.GetNativeTexturePointer(4731)));
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, rgba);
    EXPECT_EQ(rgba[0], 1.0f);
    EXPECT_EQ(rgba[1], 0.5f);
    EXPECT_EQ(rgba[2], 0.0f);
    EXPECT_EQ(rgba[3], 0.25f);
    EXPECT_EQ(internalFormat(4731), GL_RGBA32F);

    // Byte order B, G, R, A, so 40 is the alpha. The last argument of the upload asks for sRGB,
    // and the internal format below shows that it was honoured with an alpha channel.
    const uint8_t bgra[4] = {10, 20, 30, 40};
    device.UploadTexture2D(4732, kTexDim2D, bgra, 4, 1, 1, kTexFormatBGRA32, 1, 2, 0, 1);
    EXPECT_EQ(internalFormat(4732), GL_SRGB8_ALPHA8);
    uint8_t read[4] = {};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read);
    EXPECT_EQ(read[3], 40) << "alpha kept";

    // One DXT1 block of a single colour: 565 red (0xF800) for both ends, every index 0.
    const uint8_t block[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    // Kept so that the capability can be put back after it is switched off below.
    const bool s3tc = GetGraphicsCapabilities().hasS3TCCompression;
    EXPECT_TRUE(s3tc) << "Mesa lists the three DXT formats the device uploads";
    EXPECT_TRUE(GetGraphicsCapabilities().hasDXTSupport);
    // Eight bytes for 4 x 4 texels. The end colour 0xF800 is stored low byte first; its five red
    // bits are all set and expand to 255, with green and blue 0.
    device.UploadTexture2D(4733, kTexDim2D, block, 8, 4, 4, kTexFormatDXT1, 1, 2, 0, 0);
    EXPECT_EQ(internalFormat(4733), GL_COMPRESSED_RGB_S3TC_DXT1_EXT) << "the driver samples DXT itself";
    std::vector<uint8_t> sampled(16 * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, sampled.data());
    for (size_t i = 0; i < sampled.size(); i += 4)
        EXPECT_TRUE(sampled[i] == 255 && sampled[i + 1] == 0 && sampled[i + 2] == 0) << "the driver's red, texel " << i / 4;
    // The upload consults this flag, so clearing it sends the same block down the path for drivers
    // without DXT. It is restored right after the call so that later steps see the real
    // capability.
    GetGraphicsCapabilities().hasS3TCCompression = false;
    device.UploadTexture2D(4734, kTexDim2D, block, 8, 4, 4, kTexFormatDXT1, 1, 2, 0, 0);
    GetGraphicsCapabilities().hasS3TCCompression = s3tc;
    EXPECT_EQ(internalFormat(4734), GL_RGBA8) << "decompressed without the driver's S3TC";
    std::vector<uint8_t> decompressed(16 * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, decompressed.data());
    for (size_t i = 0; i < decompressed.size(); i += 4)
    {
        EXPECT_EQ(decompressed[i], 255);
        EXPECT_EQ(decompressed[i + 1], 0);
        EXPECT_EQ(decompressed[i + 2], 0);
    }
    // A region update goes into the existing texture.
    const uint8_t green[4] = {0, 255, 0, 255};
    // Level 0, x = 1, y = 2, one texel. In the read-back that texel starts at byte (2 * 4 + 1) * 4
    // = 36, so its green is byte 37, and its red was 255 before the update.
    device.UploadTextureSubData2D(4734, green, 4, 0, 1, 2, 1, 1, kTexFormatRGBA32, 0);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, decompressed.data());
    EXPECT_EQ(decompressed[(2 * 4 + 1) * 4 + 1], 255);
    EXPECT_EQ(decompressed[(2 * 4 + 1) * 4 + 0], 0);

    // The dimension argument contradicts a 2D upload. The parent test looks for the error text,
    // and since no texture results, 4735 is absent from the clean-up list.
    device.UploadTexture2D(4735, kTexDim3D, bgra, 4, 1, 1, kTexFormatRGBA32, 1, 2, 0, 0);
    EXPECT_EQ(device.GetNativeTexturePointer(4735), 0) << "nothing made";
    for (TextureID id : {4731, 4732, 4733, 4734})
        device.DeleteTexture(id);
    DestroyLegacyDevice(device);
}

// The same values bound twice: uploaded both times where every value goes up (not AMD), and
// skipped the second time on AMD, where the program's cache of the last upload is compared first
// (a value changed behind the device's back shows which happened). Depth drawn into a render
// target is resolved into a depth texture by a blit: the texture reads the target's depth.
TEST(GLLegacySurfaceChild, ValueCacheAndDepthResolve)
{
    SCREEN_CHILD_ONLY();
    GfxDeviceGL& device = MakeLegacyDevice();
    CreateGpuProgramOutput output;
    GpuProgram* program = device.CreateGpuProgram(0, reinterpret_cast<const uint8_t*>(kTintProgram),
                                                  uint32_t(std::strlen(kTintProgram)), output);
    ASSERT_TRUE(program->IsSupported());
    const std::vector<uint8_t> parameters = TintParameters(*output.params);
    // The GL name is needed to read and change the uniform without going through the device.
    const GLuint name = static_cast<GlslGpuProgram*>(program)->GetProgram();
    const GLint tint = glGetUniformLocation(name, "_Tint");
    GpuProgram* programs[kShaderTypeCount] = {};
    programs[kShaderVertex] = program;
    const uint8_t* data[kShaderTypeCount] = {};
    data[kShaderVertex] = parameters.data();
    // Differs from kTint in each component, so the value found at the end tells who wrote last.
    const float elsewhere[4] = {9, 9, 9, 9};
    for (const bool amd : {false, true})
    {
        // Set directly, so that both behaviours can be tested on one driver.
        GetGraphicsCapsGL().uploadParametersAlways = !amd;
        // This first bind puts the program in use, which the glUniform4fv call after it needs, and
        // leaves the uniform and the device's record of it at kTint.
        device.SetShadersThreadable(programs, nullptr, data);
        glUniform4fv(tint, 1, elsewhere);
        // The same data again. With uploads for every bind the 9 is replaced by 0.5; with the
        // cache compared first the data equals the record, nothing is uploaded and the 9 stays.
        device.SetShadersThreadable(programs, nullptr, data);
        float value[4] = {};
        glGetUniformfv(name, tint, value);
        EXPECT_EQ(value[0], amd ? 9.0f : kTint[0]) << (amd ? "AMD: the cached value is not uploaded again" : "not AMD");
    }
    // Back to uploading on every bind for the rest of the test.
    GetGraphicsCapsGL().uploadParametersAlways = true;
    programs[kShaderVertex] = nullptr;
    device.SetShadersThreadable(programs, nullptr, nullptr);
    device.DestroyGpuProgram(program);

    const TextureID color = 4751, depthTexture = 4752;
    RenderSurfaceHandle colorSurface = device.CreateRenderColorSurface(color, kTargetSize, kTargetSize, 1, 1, kTexDim2D, 0, 0);
    // Two depth surfaces: this one is drawn into and has no texture, the next one has a texture
    // and receives the copy.
    RenderSurfaceHandle depthBuffer = device.CreateRenderDepthSurface(0, kTargetSize, kTargetSize, 1, kTexDim2D, 2, 0);
    RenderSurfaceHandle depthResolved = device.CreateRenderDepthSurface(depthTexture, kTargetSize, kTargetSize, 1, kTexDim2D, 2, 0);
    device.SetRenderTargets(TargetOf(colorSurface, depthBuffer));
    device.SetViewport(RectInt(0, 0, kTargetSize, kTargetSize));
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // A quad at depth 0.25 over the left half.
    glEnable(GL_DEPTH_TEST);
    // GL writes depth just when the test is enabled, so it is switched on with a function that
    // passes everything instead of being left off.
    glDepthFunc(GL_ALWAYS);
    glUseProgram(0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_QUADS);
    // With identity matrices z = -0.5 becomes (-0.5 + 1) / 2 = 0.25 in the depth buffer. x from -1
    // to 0 covers columns 0 to 15; the rest keeps the cleared 1.
    glVertex3f(-1, -1, -0.5f);
    glVertex3f(0, -1, -0.5f);
    glVertex3f(0, 1, -0.5f);
    glVertex3f(-1, 1, -0.5f);
    glEnd();
    std::vector<float> targetDepth(size_t(kTargetSize) * kTargetSize);
    // Taken from the bound target before the resolve, as the reference for the texture.
    glReadPixels(0, 0, kTargetSize, kTargetSize, GL_DEPTH_COMPONENT, GL_FLOAT, targetDepth.data());
    device.ResolveDepthIntoTexture(colorSurface, depthResolved);
    // Filled with -1, which no depth value can be, so a read that wrote nothing cannot pass.
    std::vector<float> resolved(targetDepth.size(), -1.0f);
    glBindTexture(GL_TEXTURE_2D, GLuint(device.GetNativeTexturePointer(depthTexture)));
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, resolved.data());
    // Column 4 lies in the drawn half and column 28 in the cleared half. Without these two checks
    // a blank target copied to a blank texture would pass.
    EXPECT_NEAR(targetDepth[16 * kTargetSize + 4], 0.25f, 1e-4f);
    EXPECT_NEAR(targetDepth[16 * kTargetSize + 28], 1.0f, 1e-6f);
    // ASSERT rather than EXPECT, so a wrong copy reports its first texel instead of up to 1024
    // failures.
    for (size_t i = 0; i < resolved.size(); ++i)
        ASSERT_NEAR(resolved[i], targetDepth[i], 1e-6f) << "texel " << i;
    for (RenderSurfaceHandle* handle : {&colorSurface, &depthBuffer, &depthResolved})
        device.DestroyRenderSurface(*handle);
    DestroyLegacyDevice(device);
}

// Depth drawn into a render texture of the depth format (the camera's depth texture) and read by a
// program equals plain GL's depth texture read the same way: the device says its depth textures are
// native, so the texture's depth goes to the depth surface, which has the storage; the colour side
// is a placeholder without one.
TEST(GLLegacySurfaceChild, DepthRenderTextureSampledLikePlainGL)
{
    SCREEN_CHILD_ONLY();
    GfxDeviceGL& device = MakeLegacyDevice();
    // RenderTexture objects need the process's device and the registered classes, which the tests
    // on bare surfaces do without.
    UseLegacyDeviceForRenderTextures(device);
    EXPECT_TRUE(GetGraphicsCapabilities().hasDepthRenderTextures);
    EXPECT_TRUE(GetGraphicsCapabilities().hasShadowMapRenderTextures);
    RenderTexture* depthTexture = NewObject<RenderTexture>();
    ASSERT_NE(depthTexture, nullptr);
    // Reset gives the new object its defaults, so it comes before the setters; size and formats
    // have to be set before Create makes the surfaces from them.
    depthTexture->Reset();
    depthTexture->SetWidth(kTargetSize);
    depthTexture->SetHeight(kTargetSize);
    depthTexture->SetColorFormat(kRTFormatDepth);
    depthTexture->SetDepthFormat(kDepthFormat24);
    ASSERT_TRUE(depthTexture->Create());
    // Point sampling, like the nearest filter of the plain depth texture below. Filtering would
    // blend 0.25 and 1 at the border between the halves.
    depthTexture->SetFilterMode(0);
    // The handles are fetched after Create, when the surfaces exist.
    const RenderSurfaceHandle color = depthTexture->GetColorSurfaceHandle(), depth = depthTexture->GetDepthSurfaceHandle();
    EXPECT_EQ(depth.object->textureID, depthTexture->GetTextureID()) << "the depth surface carries the texture";
    EXPECT_EQ(color.object->textureID, 0u);

    // Depth 0.25 over the left half, 1 (the clear) elsewhere.
    device.SetRenderTargets(TargetOf(color, depth));
    device.SetViewport(RectInt(0, 0, kTargetSize, kTargetSize));
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // Used for the device's target and for plain GL's, so both depth buffers are filled by the
    // same calls. It draws into whatever is bound.
    auto drawDepth = [] {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        // Set explicitly because the second use follows the device's drawing, whose depth state
        // may have turned depth writes off.
        glDepthMask(GL_TRUE);
        glUseProgram(0);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glBegin(GL_QUADS);
        glVertex3f(-1, -1, -0.5f);
        glVertex3f(0, -1, -0.5f);
        glVertex3f(0, 1, -0.5f);
        glVertex3f(-1, 1, -0.5f);
        glEnd();
    };
    drawDepth();

    // The device reads it in a program into a colour target.
    CreateGpuProgramOutput output;
    GpuProgram* program = device.CreateGpuProgram(0, reinterpret_cast<const uint8_t*>(kDepthReadProgram),
                                                  uint32_t(std::strlen(kDepthReadProgram)), output);
    ASSERT_TRUE(program->IsSupported());
    RenderSurfaceHandle target = device.CreateRenderColorSurface(4761, kTargetSize, kTargetSize, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle targetDepth = device.CreateRenderDepthSurface(0, kTargetSize, kTargetSize, 1, kTexDim2D, 2, 0);
    // Besides providing the colour target this takes the depth texture out of the bound frame
    // buffer. Sampling a texture that is also being rendered to has undefined results in GL.
    device.SetRenderTargets(TargetOf(target, targetDepth));
    const GfxTextureParam binding = {0, -1, depthTexture->GetTextureID()};
    device.SetTextures(kShaderFragment, 1, &binding);
    // The program has a sampler and no value parameters, hence the null buffer.
    DeviceDrawsQuad(device, program, *output.channelAssigns, nullptr);
    const std::vector<uint8_t> drawn = ReadBoundPixels(0, 0, kTargetSize, kTargetSize);

    // Plain GL: a 24-bit depth-stencil texture in a frame buffer, the same depth, the same program.
    GLuint plainDepth = 0, plainFramebuffer = 0;
    glGenTextures(1, &plainDepth);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, plainDepth);
    // Storage without contents; the clear and drawDepth fill it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, kTargetSize, kTargetSize, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &plainFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, plainFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, plainDepth, 0);
    // The frame buffer has depth alone. Without switching off the colour draw and read buffers,
    // desktop GL may report it as incomplete.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, kTargetSize, kTargetSize);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    drawDepth();
    // Its constructor binds a new frame buffer, so the depth texture is no longer a target when it
    // is sampled below.
    PlainTarget plain(1);
    glBindFramebuffer(GL_FRAMEBUFFER, plain.framebuffer);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, plainDepth);
    const GLuint plainProgram = BuildPlainTwoStage(kDepthReadProgram);
    ASSERT_NE(plainProgram, 0u);
    glUseProgram(plainProgram);
    glUniform1i(glGetUniformLocation(plainProgram, "_CameraDepthTexture"), 0);
    const std::vector<uint8_t> expected = PlainDrawsQuad(plainProgram);

    EXPECT_LE(Worst(drawn, expected), 1);
    // The quad reads the drawn depth on its left (0.25: red 64) and the cleared depth on its right.
    EXPECT_NEAR(drawn[(16 * kTargetSize + 8) * 4 + 0], 64, 1);
    EXPECT_EQ(drawn[(16 * kTargetSize + 24) * 4 + 0], 255);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &plainFramebuffer);
    glDeleteTextures(1, &plainDepth);
    glDeleteProgram(plainProgram);
    device.DestroyRenderSurface(target);
    device.DestroyRenderSurface(targetDepth);
    device.DestroyGpuProgram(program);
    // The render texture goes while the device pointers are still set, then the pointers, then the
    // device itself.
    DestroySingleObject(depthTexture);
    StopUsingLegacyDeviceForRenderTextures();
    DestroyLegacyDevice(device);
}

// A mip-mapped render texture gets its mips when the device leaves it as a target: its second
// level equals plain GL's mips of the same drawing.
TEST(GLLegacySurfaceChild, MipMappedRenderTextureLikePlainGL)
{
    SCREEN_CHILD_ONLY();
    GfxDeviceGL& device = MakeLegacyDevice();
    UseLegacyDeviceForRenderTextures(device);
    EXPECT_TRUE(GetGraphicsCapabilities().hasMipMappedRenderTextures);
    RenderTexture* mipped = NewObject<RenderTexture>();
    ASSERT_NE(mipped, nullptr);
    mipped->Reset();
    mipped->SetWidth(kTargetSize);
    mipped->SetHeight(kTargetSize);
    mipped->SetColorFormat(kRTFormatRGBA32);
    mipped->SetDepthFormat(kDepthFormat24);
    // Set before Create, so that the texture is allocated with its mip chain.
    mipped->SetMipMap(true);
    ASSERT_TRUE(mipped->Create());
    // The levels are 32, 16, 8, 4, 2 and 1.
    EXPECT_EQ(mipped->GetMipmapCount(), 6) << "32 x 32 down to 1 x 1";

    const TextureID texture = 4771, other = 4772;
    device.UploadTexture2D(texture, kTexDim2D, kLegacyTexels, sizeof(kLegacyTexels), 2, 2, kTexFormatRGBA32, 1, 2, 0, 0);
    device.SetTextureParams(texture, kTexDim2D, 0, 1, 1, 1, false, 0.0f, 0, 2);
    CreateGpuProgramOutput output;
    GpuProgram* program = device.CreateGpuProgram(0, reinterpret_cast<const uint8_t*>(kTintProgram),
                                                  uint32_t(std::strlen(kTintProgram)), output);
    ASSERT_TRUE(program->IsSupported());
    const std::vector<uint8_t> parameters = TintParameters(*output.params);
    device.SetRenderTargets(TargetOf(mipped->GetColorSurfaceHandle(), mipped->GetDepthSurfaceHandle()));
    const GfxTextureParam binding = {0, -1, texture};
    device.SetTextures(kShaderFragment, 1, &binding);
    DeviceDrawsQuad(device, program, *output.channelAssigns, parameters.data());
    // Another target: the one left behind gets its mips.
    RenderSurfaceHandle otherColor = device.CreateRenderColorSurface(other, kTargetSize, kTargetSize, 1, 1, kTexDim2D, 0, 0);
    // The depth surface stays the same and just the colour changes; that alone has to count as
    // leaving the mip-mapped texture. Without this switch level 1 would not hold the picture yet.
    device.SetRenderTargets(TargetOf(otherColor, mipped->GetDepthSurfaceHandle()));
    const int half = kTargetSize / 2;
    std::vector<uint8_t> level1(size_t(half) * half * 4, 0);
    glBindTexture(GL_TEXTURE_2D, GLuint(device.GetNativeTexturePointer(mipped->GetTextureID())));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Reads level 1, which is 16 x 16; ReadTexture cannot be used because it reads level 0.
    glGetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, level1.data());

    // Plain GL: the same drawing into a texture, its mips generated.
    PlainTarget plain(1);
    GLuint plainColor = 0, plainTexture = 0;
    glGenTextures(1, &plainColor);
    glBindTexture(GL_TEXTURE_2D, plainColor);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTargetSize, kTargetSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, plain.framebuffer);
    // Replaces the colour render buffer of the PlainTarget by a texture of the same size, since
    // mips can be generated for a texture but not for a render buffer. The depth attachment stays.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, plainColor, 0);
    const GLuint plainProgram = PlainTintProgram(plainTexture);
    ASSERT_NE(plainProgram, 0u);
    PlainDrawsQuad(plainProgram);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // PlainTintProgram has left its own texture bound on unit 0, so the drawn one is bound again
    // before its mips are made and read.
    glBindTexture(GL_TEXTURE_2D, plainColor);
    glGenerateMipmap(GL_TEXTURE_2D);
    std::vector<uint8_t> expected(level1.size(), 0);
    glGetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, expected.data());

    EXPECT_LE(Worst(level1, expected), 1);
    // The level holds the picture: the clear colour in a corner, the textured quad inside.
    EXPECT_NEAR(level1[0], 51, 1);
    // Texel (8, 8) averages columns 16 and 17 of rows 16 and 17. These lie on the red and green
    // texels, so blue is 0 there, against 102 in the clear colour.
    EXPECT_NE(level1[(8 * half + 8) * 4 + 2], 102) << "the quad is in the second level";

    glDeleteTextures(1, &plainColor);
    glDeleteTextures(1, &plainTexture);
    glDeleteProgram(plainProgram);
    device.DestroyRenderSurface(otherColor);
    device.DestroyGpuProgram(program);
    device.DeleteTexture(texture);
    DestroySingleObject(mipped);
    StopUsingLegacyDeviceForRenderTextures();
    DestroyLegacyDevice(device);
}

namespace
{
// Fake sparse-texture entry points: a page size, a count of sparse levels, and the calls made.
struct SparseFakes
{
    // Static because the entry points are plain function pointers with no object to carry state.
    // The test compares the log in `calls` with the exact sequence it expects.
    static int pageX, pageY, sparseLevels;
    static std::vector<std::string> calls;
    static void GetInternalformativ(unsigned, unsigned, unsigned name, int, int* values)
    {
        *values = name == GL_VIRTUAL_PAGE_SIZE_X_ARB ? pageX : pageY;
    }
    // Writes one line for each call, for example "commit 0 128,0 128x128": level, offset in
    // texels, size in texels. The texture target and the z arguments are left out.
    static void PageCommitment(unsigned, int level, int x, int y, int, int width, int height, int, unsigned char commit)
    {
        calls.push_back((commit ? "commit " : "decommit ") + std::to_string(level) + " " + std::to_string(x) + "," +
                        std::to_string(y) + " " + std::to_string(width) + "x" + std::to_string(height));
    }
    static void TexStorage2D(unsigned, int levels, unsigned, int width, int height)
    {
        calls.push_back("storage " + std::to_string(levels) + " " + std::to_string(width) + "x" + std::to_string(height));
    }
    // Logs the sparse switch alone, so other parameters the device may set on the texture do not
    // disturb the expected sequence.
    static void TexParameteri(unsigned, unsigned name, int value)
    {
        if (name == GL_TEXTURE_SPARSE_ARB)
            calls.push_back("sparse " + std::to_string(value));
    }
    // Answers the number of sparse levels whatever is asked. With 2, levels 0 and 1 are made of
    // tiles and level 2 begins the mip tail.
    static void GetTexParameteriv(unsigned, unsigned, int* value) { *value = sparseLevels; }
};
int SparseFakes::pageX = 128, SparseFakes::pageY = 128, SparseFakes::sparseLevels = 2;
std::vector<std::string> SparseFakes::calls;
}  // namespace

// Mesa's llvmpipe has no sparse textures: the capability is off and a sparse texture is refused
// with a 1 x 1 tile and no record. With the capability and fake entry points: the tile-size error,
// the mip tail committed once, tiles committed with their pixels and decommitted without.
TEST(GLLegacySurfaceChild, SparseTextures)
{
    SCREEN_CHILD_ONLY();
    GfxDeviceGL& device = MakeLegacyDevice();
    EXPECT_EQ(GetGraphicsCapabilities().sparseTextureTier, 0) << "llvmpipe offers no GL_ARB_sparse_texture";
    // Refusal is checked on the real driver first, before anything is replaced.
    SparseTextureInfo refused = device.CreateSparseTexture(4741, 256, 256, kTexFormatRGBA32, 5, 0);
    EXPECT_EQ(refused.tileWidth, 1);
    EXPECT_EQ(refused.tileHeight, 1);
    EXPECT_FALSE(device.HasSparseTexture(4741));

    // A reference to the device's own table, so assigning to it redirects the device's calls;
    // `saved` is a copy to put back at the end.
    SparseTextureApiGL& api = GetSparseTextureApiGL();
    const SparseTextureApiGL saved = api;
    api = {SparseFakes::GetInternalformativ, SparseFakes::PageCommitment, SparseFakes::TexStorage2D,
           SparseFakes::TexParameteri, SparseFakes::GetTexParameteriv};
    // Both are needed: the fakes to answer, and the tier so that the device does not refuse before
    // calling them.
    GetGraphicsCapabilities().sparseTextureTier = 1;
    // 1000 is no multiple of the 128 page size (7 * 128 = 896, 8 * 128 = 1024). The 1 x 1 tile in
    // the answer is how a refusal shows.
    const SparseTextureInfo wrongSize = device.CreateSparseTexture(4742, 1000, 1000, kTexFormatRGBA32, 1, 0);
    EXPECT_EQ(wrongSize.tileWidth, 1);
    EXPECT_FALSE(device.HasSparseTexture(4742));
    const SparseTextureInfo alpha = device.CreateSparseTexture(4743, 256, 256, kTexFormatAlpha8, 1, 0);
    EXPECT_EQ(alpha.tileWidth, 1);
    // The two refusals must come before storage is made or committed. The page-size query writes
    // no log line, so it does not count here.
    EXPECT_TRUE(SparseFakes::calls.empty());

    // Five levels of 256, 128, 64, 32 and 16. The first has 2 x 2 tiles, the second one tile, and
    // the 64 x 64 level is where the tail starts.
    const SparseTextureInfo info = device.CreateSparseTexture(4744, 256, 256, kTexFormatRGBA32, 5, 0);
    EXPECT_EQ(info.tileWidth, 128);
    EXPECT_EQ(info.tileHeight, 128);
    EXPECT_TRUE(device.HasSparseTexture(4744));
    std::vector<uint8_t> tile(128 * 128 * 4, 200);
    // Tile coordinates (1, 0) on level 0 become the texel offset 128,0. Null data for the same
    // tile in the next call gives its memory back.
    device.UploadSparseTextureTile(4744, 1, 0, 0, tile.data(), int(tile.size()), 128 * 4);
    device.UploadSparseTextureTile(4744, 1, 0, 0, nullptr, 0, 0);
    device.UploadSparseTextureTile(4744, 0, 0, 3, tile.data(), int(tile.size()), 128 * 4);  // in the mip tail
    // Level 3 belongs to the tail, which is committed as a whole, so neither the upload before nor
    // this release may add a line to the log.
    device.UploadSparseTextureTile(4744, 0, 0, 3, nullptr, 0, 0);
    device.UploadSparseTextureTile(4799, 0, 0, 0, tile.data(), int(tile.size()), 128 * 4);  // no sparse record
    // The tail commit stands before the first tile's. The uploads of pixels do not go through the
    // five fakes and so leave no entry; the last call, for an id without a sparse record, must
    // leave none either.
    const std::vector<std::string> expected = {"sparse 1",          "storage 5 256x256",   "commit 2 0,0 64x64",
                                               "commit 0 128,0 128x128", "decommit 0 128,0 128x128"};
    EXPECT_EQ(SparseFakes::calls, expected);
    device.DeleteTexture(4744);
    EXPECT_FALSE(device.HasSparseTexture(4744));
    // The tier and the real entry points are put back before the remaining ids are deleted and the
    // device goes away.
    GetGraphicsCapabilities().sparseTextureTier = 0;
    api = saved;
    for (TextureID id : {4741, 4742, 4743})
        device.DeleteTexture(id);
    DestroyLegacyDevice(device);
}

// Runs the child and then checks what it printed, which the child cannot do for itself. The whole
// output is attached to a failure.
TEST(GLLegacySurfaces, RenderTextureGrabAndReadbackLikePlainGL)
{
    const std::string output = RunScreenChild("GLLegacySurfaceChild.RenderTextureGrabAndReadback", "-DISPLAY LIBGL_ALWAYS_SOFTWARE=1");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
    const std::string warning = "RenderTexture warning: Destroying active render texture. Switching to main context.";
    const size_t first = output.find(warning);
    EXPECT_NE(first, std::string::npos) << output;
    // Searching from first + 1 finds a second copy of the warning. If there was none at all, npos
    // + 1 wraps to 0 and the search covers the whole output again, so just the check above fails.
    EXPECT_EQ(output.find(warning, first + 1), std::string::npos) << "once: only the colour surface matched\n" << output;
}

TEST(GLLegacySurfaces, MultisampledTargetResolvesLikePlainGL)
{
    const std::string output = RunScreenChild("GLLegacySurfaceChild.MultisampledTargetResolves", "-DISPLAY LIBGL_ALWAYS_SOFTWARE=1");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
    // The two texts come from the refused resolves at the end of the device's part: a depth
    // surface as the source, and a single-sampled surface resolved into itself.
    EXPECT_NE(output.find("RenderTexture: Resolving non-color surfaces."), std::string::npos) << output;
    EXPECT_NE(output.find("RenderTexture: Resolving NULL buffers."), std::string::npos) << output;
}

TEST(GLLegacySurfaces, CubeAndVolumeTexturesDrawLikePlainGL)
{
    const std::string output = RunScreenChild("GLLegacySurfaceChild.CubeAndVolumeTexturesDrawLikePlainGL", "-DISPLAY LIBGL_ALWAYS_SOFTWARE=1");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}

TEST(GLLegacySurfaces, UploadFormatRules)
{
    const std::string output = RunScreenChild("GLLegacySurfaceChild.UploadFormatRules", "-DISPLAY LIBGL_ALWAYS_SOFTWARE=1");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
    // Comes from the 2D upload that was given a 3D dimension.
    EXPECT_NE(output.find("Incorrect texture dimension!"), std::string::npos) << output;
}

TEST(GLLegacySurfaces, SparseTexturesRefusedWithoutTheDriverAndTiledOnFakes)
{
    const std::string output = RunScreenChild("GLLegacySurfaceChild.SparseTextures", "-DISPLAY LIBGL_ALWAYS_SOFTWARE=1");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
    // Names both sizes, so this also checks that the page size answered by the fake reached the
    // message.
    EXPECT_NE(output.find("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is 128x128; "
                          "trying to create texture of size 1000x1000"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("Sparse textures on OpenGL can't use Alpha8 format"), std::string::npos) << output;
}

TEST(GLLegacySurfaces, DepthRenderTextureSampledLikePlainGL)
{
    const std::string output = RunScreenChild("GLLegacySurfaceChild.DepthRenderTextureSampledLikePlainGL", "-DISPLAY LIBGL_ALWAYS_SOFTWARE=1");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}

TEST(GLLegacySurfaces, MipMappedRenderTextureLikePlainGL)
{
    const std::string output = RunScreenChild("GLLegacySurfaceChild.MipMappedRenderTextureLikePlainGL", "-DISPLAY LIBGL_ALWAYS_SOFTWARE=1");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}

TEST(GLLegacySurfaces, ValueCacheOnlyOnAMDAndDepthResolve)
{
    const std::string output = RunScreenChild("GLLegacySurfaceChild.ValueCacheAndDepthResolve", "-DISPLAY LIBGL_ALWAYS_SOFTWARE=1");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}
