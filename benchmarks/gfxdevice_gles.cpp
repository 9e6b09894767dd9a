// The GL core device's draw submission against a raw GL loop, in the same run on llvmpipe (EGL,
// headless): 10k draws of a small indexed mesh with a new world matrix each, through
// GfxDeviceGLES::DrawBuffers, against the same draws made straight on the driver's entry points
// (uniform upload and glDrawElements); both timed to glFinish. A second pair changes the material
// (program values) on every draw; two more draw with a program reading the view-projection, one of
// them with a new view before every draw. Texture uploads likewise (below). Report: device time / raw
// time.
#include <benchmark/benchmark.h>

#include "GLESBenchmarkDevice.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Threads/Thread.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "GfxDevice/TextureIdMap.h"
#include "GfxDevice/opengles/DataBufferGLES.h"
#include "GfxDevice/opengles/GfxDeviceGLES.h"
#include "GfxDevice/opengles/GpuProgramGLES.h"
#include "Platform/Windows/WinUser.h"
#include "GfxDevice/opengl/GLContext.h"

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <cstring>

namespace
{
// WorldOf places the draws in rows of 100, so 10,000 draws fill a 100 x 100 grid. Raising the
// count adds rows past the top of the clip volume, and clipped draws cost differently from visible
// ones.
const int kDraws = 10000;

// Both sides compile this one text. It has to contain "#ifdef" and use the names in_POSITION0,
// glstate_matrix_mvp and _Color, which GetFixture looks up for the raw program.
const char* const kGLSL = glesbench::kFlatColorGLSL;

// State shared by the GL benchmarks: one device, and two sets of objects (the device's and the raw
// side's) with the same geometry and shader text. It is built once by GetFixture and lives until
// the process ends.
struct Fixture
{
    GfxDeviceGLES* device = nullptr;
    GpuProgram* program = nullptr;
    // Filled by CreateGpuProgram. Every DeviceDraws run reads its params and channelAssigns, so it
    // has to stay alive as long as the program is drawn with.
    CreateGpuProgramOutput output;
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    // Two sheets that differ only in _Color (red and blue), so picking one with i & 1 gives each
    // draw a different value from the draw before it.
    ShaderPropertySheet materials[2];
    // The raw side's objects.
    GLuint rawProgram = 0, rawVertexArray = 0, rawVertices = 0, rawIndices = 0;
    // GL reports -1 for a uniform the linked program does not have, and ignores uploads to that
    // location without raising an error.
    GLint rawMvp = -1, rawColor = -1;
};
Fixture* gFixture = nullptr;

Fixture& GetFixture()
{
    // The pointer is set before the device is created, so a failed creation is remembered too:
    // later calls return the same fixture with a null device and do not try again. Callers must
    // test device before using any other field.
    if (gFixture != nullptr)
        return *gFixture;
    gFixture = new Fixture();
    Fixture& f = *gFixture;
    TextureIdMap::Initialize();
    f.device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore));
    if (f.device == nullptr)
        return f;
    // GL calls need a current context, so this comes before the first program or buffer is made.
    // Both sides then work in this same context.
    glesbench::ActivateWindowContext(*f.device, u"GLESBenchmarkWindow");

    f.program = f.device->CreateGpuProgram(kGpuProgramTypeGLSL, reinterpret_cast<const uint8_t*>(kGLSL),
                                           static_cast<uint32_t>(std::strlen(kGLSL)), f.output);
    // A square 0.2 units wide around the origin, at 12 bytes a vertex. View and projection are
    // identity in DeviceDraws, so these are clip-space units: on the 64-pixel viewport it covers
    // about 6.4 pixels each way, which keeps the fill cost small next to the submission cost.
    const float quad[] = {-0.1f, -0.1f, 0, -0.1f, 0.1f, 0, 0.1f, 0.1f, 0, 0.1f, -0.1f, 0};
    // Two triangles sharing the diagonal from corner 0 to corner 2. The indices are 16 bits wide,
    // which is why the raw loops draw with GL_UNSIGNED_SHORT.
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    f.vertices = f.device->CreateVertexBuffer();
    f.device->UpdateBuffer(f.vertices, 0, 0, sizeof(quad), quad, 0);
    f.indices = f.device->CreateIndexBuffer();
    f.device->UpdateBuffer(f.indices, 0, 0, sizeof(indices), indices, 0);
    VertexChannelsLayout layout = {};
    // Only the position channel is described, with three components to match the quad's three
    // floats. The other channels stay zeroed by the initialiser above.
    layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    f.declaration = f.device->GetVertexDeclaration(layout);
    const int color = Tinctor::FastPropertyName("_Color").index;
    const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
    f.materials[0].SetVector(color, red);
    f.materials[1].SetVector(color, blue);

    ApiGLES& gl = f.device->GetApi();
    // GLSL wants #version ahead of everything but comments and blanks, so the text is cut at its
    // first "#ifdef" and compile puts its own #version and #define in front. Text without "#ifdef"
    // would give a null pointer here, which std::string must not be built from.
    const std::string text = std::strstr(kGLSL, "#ifdef") ;
    // Makes one stage from the shared text. For "VERTEX" the source starts with "#version 330",
    // then "#define VERTEX 1", so only the block under #ifdef VERTEX is left to compile.
    auto compile = [&](GLenum type, const char* define) {
        const std::string source = std::string("#version 330\n#define ") + define + " 1\n" + text;
        GLuint shader = gl.glCreateShader(type);
        const char* s = source.c_str();
        // GL copies the string during this call, so the local source may go away when the lambda
        // returns. The null length array means the string is null-terminated.
        gl.glShaderSource(shader, 1, &s, nullptr);
        gl.glCompileShader(shader);
        return shader;
    };
    f.rawProgram = gl.glCreateProgram();
    gl.glAttachShader(f.rawProgram, compile(GL_VERTEX_SHADER, "VERTEX"));
    gl.glAttachShader(f.rawProgram, compile(GL_FRAGMENT_SHADER, "FRAGMENT"));
    // An attribute binding takes effect only at the next link, so it must come before
    // glLinkProgram. Location 0 is the one that glVertexAttribPointer sets up below.
    gl.glBindAttribLocation(f.rawProgram, 0, "in_POSITION0");
    gl.glLinkProgram(f.rawProgram);
    // Uniform locations are assigned by the link, so they can be asked for only after it.
    f.rawMvp = gl.glGetUniformLocation(f.rawProgram, "glstate_matrix_mvp");
    f.rawColor = gl.glGetUniformLocation(f.rawProgram, "_Color");
    gl.glGenVertexArrays(1, &f.rawVertexArray);
    gl.glGenBuffers(1, &f.rawVertices);
    gl.glGenBuffers(1, &f.rawIndices);
    // The vertex array has to be bound before the buffers: it records the index buffer binding and
    // the attribute setup that follow, and the raw loops later bring them back by binding it.
    gl.glBindVertexArray(f.rawVertexArray);
    gl.glBindBuffer(GL_ARRAY_BUFFER, f.rawVertices);
    gl.glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, f.rawIndices);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    // The attribute takes the buffer bound to GL_ARRAY_BUFFER at this moment, and the null pointer
    // means offset 0 in it. The stride of 12 is three floats.
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    gl.glEnableVertexAttribArray(0);
    // The raw calls above changed bindings behind the device's back. Its record of the GL state
    // has to be dropped, or it could skip a bind it believes is still in place.
    f.device->InvalidateState();
    return f;
}

// Gives draw i its own cell in the grid. For i = 250 the column is 50 and the row 2, so x = 50 *
// 0.018 - 0.9 = 0 and y = 2 * 0.018 - 0.9 = -0.864. Centres run from -0.9 to 0.882, which with the
// quad's half width of 0.1 keeps every quad within -1 to 1.
Matrix4x4f WorldOf(int i)
{
    Matrix4x4f m = Matrix4x4f::identity;
    // Elements 12 and 13 are the x and y translation of a column-major matrix, the layout that the
    // raw loops upload with transpose set to GL_FALSE.
    m.GetPtr()[12] = float(i % 100) * 0.018f - 0.9f;
    m.GetPtr()[13] = float(i / 100) * 0.018f - 0.9f;
    return m;
}

// Times the device path. Viewport, camera and draw description are set once outside the timed
// loop, so an iteration holds the shader setup, the 10,000 draws and the final wait.
void DeviceDraws(benchmark::State& state, bool materialChange)
{
    Fixture& f = GetFixture();
    if (f.device == nullptr)
    {
        state.SkipWithError("no GL core device on this machine");
        return;
    }
    GfxDeviceGLES& device = *f.device;
    const VertexStreamSource stream = {f.vertices, 12};
    // The 6 and the 4 match the quad's index and vertex counts. The raw loop draws the same 6
    // indices.
    const DrawBuffersRange range = {kPrimitiveTriangles, 0, 6, 0, 0, 4, 1};
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    // Only the vertex slot is filled and the other stages stay null: the one GLSL program carries
    // both the vertex and the fragment code.
    programs[kShaderVertex] = f.program;
    parameters[kShaderVertex] = f.output.params;
    device.SetViewport(RectInt(0, 0, 64, 64));
    // With view and projection at identity, the combined matrix equals the world matrix. That is
    // why RawDraws can upload WorldOf(i) directly as its mvp and still draw the same picture.
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetProjectionMatrix(Matrix4x4f::identity);
    for (auto _ : state)
    {
        // Repeated in each iteration because a material-change run ends on sheet 1 (9999 & 1 = 1).
        // This puts sheet 0 back, as the raw loop does with colors[0].
        device.SetShadersMainThread(programs, parameters, f.materials[0], nullptr);
        for (int i = 0; i < kDraws; ++i)
        {
            device.SetWorldMatrix(WorldOf(i));
            if (materialChange)
                device.SetShadersMainThread(programs, parameters, f.materials[i & 1], nullptr);
            device.DrawBuffers(f.indices, &stream, 1, &range, 1, f.declaration, *f.output.channelAssigns);
        }
        // GL may queue work and return early, so the iteration has to wait for the rendering to
        // end. Without this it would time only the handing over of commands.
        device.FinishRendering();
    }
    // One item is one draw, so the reported rate is draws per second and can be compared directly
    // between the two sides.
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}

// The anchor for DeviceDraws: the same matrices, colours and indices, with no state tracking
// between the loop and the driver. It needs the device too, since the context and the entry points
// come from it.
void RawDraws(benchmark::State& state, bool materialChange)
{
    Fixture& f = GetFixture();
    if (f.device == nullptr)
    {
        state.SkipWithError("no GL core device on this machine");
        return;
    }
    ApiGLES& gl = f.device->GetApi();
    gl.glViewport(0, 0, 64, 64);
    const float colors[2][4] = {{1, 0, 0, 1}, {0, 0, 1, 1}};
    for (auto _ : state)
    {
        // The device may have left another program bound, so the raw loop binds what it needs
        // itself instead of relying on earlier state.
        gl.glUseProgram(f.rawProgram);
        // The device's state reset bound no index buffer into whatever vertex array was bound.
        gl.glBindVertexArray(f.rawVertexArray);
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, f.rawIndices);
        gl.glUniform4fv(f.rawColor, 1, colors[0]);
        for (int i = 0; i < kDraws; ++i)
        {
            const Matrix4x4f world = WorldOf(i);
            gl.glUniformMatrix4fv(f.rawMvp, 1, GL_FALSE, world.GetPtr());
            if (materialChange)
                gl.glUniform4fv(f.rawColor, 1, colors[i & 1]);
            gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        gl.glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
    // Hands the context back: a device benchmark may run next and must not trust what it recorded
    // before these raw binds.
    f.device->InvalidateState();
}

// Camera matrices: a program reading the view-projection and the object matrix, 10k draws with a new
// world matrix each (the device uploads only the object matrix: the view-projection did not change
// since the values were applied), and 10k draws with a new view before each (as a script's
// GL.LoadOrtho or GL.PopMatrix between immediate draws: the device uploads the view-projection again
// before the draw). The raw loops upload the same uniforms straight on the driver.
const char* const kViewProjectionGLSL = R"(#version 330
#ifdef VERTEX
in vec4 in_POSITION0;
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
void main() { gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0); }
#endif
#ifdef FRAGMENT
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = _Color; }
#endif
)";

// The view-projection program built twice from one text, by the device and by raw GL, with the raw
// side's uniform locations.
struct ViewProjectionPrograms
{
    GpuProgram* program = nullptr;
    CreateGpuProgramOutput output;
    GLuint raw = 0;
    GLint rawViewProjection = -1, rawWorld = -1, rawColor = -1;
};

ViewProjectionPrograms& GetViewProjectionPrograms(Fixture& f)
{
    static ViewProjectionPrograms* programs = nullptr;
    if (programs != nullptr)
        return *programs;
    programs = new ViewProjectionPrograms();
    programs->program = f.device->CreateGpuProgram(kGpuProgramTypeGLSL, reinterpret_cast<const uint8_t*>(kViewProjectionGLSL),
                                                   static_cast<uint32_t>(std::strlen(kViewProjectionGLSL)), programs->output);
    ApiGLES& gl = f.device->GetApi();
    const std::string text = std::strstr(kViewProjectionGLSL, "#ifdef");
    auto compile = [&](GLenum type, const char* define) {
        const std::string source = std::string("#version 330\n#define ") + define + " 1\n" + text;
        GLuint shader = gl.glCreateShader(type);
        const char* c = source.c_str();
        gl.glShaderSource(shader, 1, &c, nullptr);
        gl.glCompileShader(shader);
        return shader;
    };
    programs->raw = gl.glCreateProgram();
    gl.glAttachShader(programs->raw, compile(GL_VERTEX_SHADER, "VERTEX"));
    gl.glAttachShader(programs->raw, compile(GL_FRAGMENT_SHADER, "FRAGMENT"));
    // Location 0 again, so this program can draw with the fixture's vertex array and needs none of
    // its own.
    gl.glBindAttribLocation(programs->raw, 0, "in_POSITION0");
    gl.glLinkProgram(programs->raw);
    programs->rawViewProjection = gl.glGetUniformLocation(programs->raw, "qorva_MatrixVP");
    programs->rawWorld = gl.glGetUniformLocation(programs->raw, "qorva_ObjectToWorld");
    programs->rawColor = gl.glGetUniformLocation(programs->raw, "_Color");
    f.device->InvalidateState();
    return *programs;
}

// Eight small sideways shifts in turn: i = 7 gives 0.07, i = 8 gives 0 and i = 9 gives 0.01. Two
// draws in a row never share a view, not even across iterations (9999 & 7 = 7, then 0), so a
// comparison with the last view cannot drop the change.
Matrix4x4f ViewOf(int i)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.GetPtr()[12] = float(i & 7) * 0.01f;
    return m;
}

// Like DeviceDraws, but with a program that takes the view-projection and the object matrix apart,
// so a new world matrix leaves the view-projection as it was. With viewChange set, that saving is
// gone for each draw.
void DeviceViewProjectionDraws(benchmark::State& state, bool viewChange)
{
    Fixture& f = GetFixture();
    if (f.device == nullptr)
    {
        state.SkipWithError("no GL core device on this machine");
        return;
    }
    ViewProjectionPrograms& p = GetViewProjectionPrograms(f);
    GfxDeviceGLES& device = *f.device;
    const VertexStreamSource stream = {f.vertices, 12};
    const DrawBuffersRange range = {kPrimitiveTriangles, 0, 6, 0, 0, 4, 1};
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    programs[kShaderVertex] = p.program;
    parameters[kShaderVertex] = p.output.params;
    device.SetViewport(RectInt(0, 0, 64, 64));
    device.SetProjectionMatrix(Matrix4x4f::identity);
    // A view-change run leaves the last shifted view on the device, so the view is put back to
    // identity for runs that do not set it in the loop.
    device.SetViewMatrix(Matrix4x4f::identity);
    for (auto _ : state)
    {
        device.SetShadersMainThread(programs, parameters, f.materials[0], nullptr);
        for (int i = 0; i < kDraws; ++i)
        {
            if (viewChange)
                device.SetViewMatrix(ViewOf(i));
            device.SetWorldMatrix(WorldOf(i));
            device.DrawBuffers(f.indices, &stream, 1, &range, 1, f.declaration, *p.output.channelAssigns);
        }
        device.FinishRendering();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}

// The anchor for DeviceViewProjectionDraws. The fixed-view case uploads the view-projection once
// per iteration, the other case once more before every draw.
void RawViewProjectionDraws(benchmark::State& state, bool viewChange)
{
    Fixture& f = GetFixture();
    if (f.device == nullptr)
    {
        state.SkipWithError("no GL core device on this machine");
        return;
    }
    ViewProjectionPrograms& p = GetViewProjectionPrograms(f);
    ApiGLES& gl = f.device->GetApi();
    gl.glViewport(0, 0, 64, 64);
    const float red[4] = {1, 0, 0, 1};
    for (auto _ : state)
    {
        gl.glUseProgram(p.raw);
        gl.glBindVertexArray(f.rawVertexArray);
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, f.rawIndices);
        gl.glUniform4fv(p.rawColor, 1, red);
        // Uniform values stay in the program object between uses, so the last view of an earlier
        // run would still be there. The projection is identity on both sides, so the view alone
        // serves as the view-projection.
        gl.glUniformMatrix4fv(p.rawViewProjection, 1, GL_FALSE, Matrix4x4f::identity.GetPtr());
        for (int i = 0; i < kDraws; ++i)
        {
            if (viewChange)
                gl.glUniformMatrix4fv(p.rawViewProjection, 1, GL_FALSE, ViewOf(i).GetPtr());
            const Matrix4x4f world = WorldOf(i);
            gl.glUniformMatrix4fv(p.rawWorld, 1, GL_FALSE, world.GetPtr());
            gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        gl.glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
    f.device->InvalidateState();
}

// Each device benchmark and its raw partner pass the same flag, so within a pair only the path to
// the driver differs.
void BM_Device_10kDraws_ViewProjectionProgram(benchmark::State& state) { DeviceViewProjectionDraws(state, false); }
void BM_RawGL_10kDraws_ViewProjectionProgram(benchmark::State& state) { RawViewProjectionDraws(state, false); }
void BM_Device_10kDraws_ViewChangeEachDraw(benchmark::State& state) { DeviceViewProjectionDraws(state, true); }
void BM_RawGL_10kDraws_ViewChangeEachDraw(benchmark::State& state) { RawViewProjectionDraws(state, true); }

// Texture uploads: a 256 x 256 RGBA32 texture with its 9 levels through the device's upload driver
// (a new texture each time: storage, levels, record), against the same on the driver directly; and
// the ARGB32 path, which the device converts on the CPU before upload. Each timed to glFinish.
const int kUploadSize = 256, kUploadLevels = 9;

// Test pixels for every upload: all 9 levels back to back, largest first, with no padding. At 4
// bytes a pixel that is 4 * (65536 + 16384 + ... + 4 + 1) = 349,524 bytes. They are filled on the
// first call, which comes before the timed loop.
std::vector<uint8_t>& UploadPixels()
{
    static std::vector<uint8_t> pixels;
    if (pixels.empty())
    {
        size_t bytes = 0;
        for (int m = 0; m < kUploadLevels; ++m)
            bytes += size_t(std::max(kUploadSize >> m, 1)) * size_t(std::max(kUploadSize >> m, 1)) * 4;
        pixels.resize(bytes);
        // Takes bits 24 to 31 of the product, so neighbouring bytes differ: i = 1 gives 158 and i
        // = 2 gives 60. The result is the same in every run.
        for (size_t i = 0; i < bytes; ++i)
            pixels[i] = uint8_t(i * 2654435761u >> 24);
    }
    return pixels;
}

// Both formats take 4 bytes a pixel, so the same bytes serve for each and only the device's
// handling of them changes.
void DeviceUploads(benchmark::State& state, TextureFormat format)
{
    Fixture& f = GetFixture();
    if (f.device == nullptr)
    {
        state.SkipWithError("no GL core device");
        return;
    }
    const std::vector<uint8_t>& pixels = UploadPixels();
    ApiGLES& gl = f.device->GetApi();
    // One id is enough: the texture is deleted at the end of each iteration, so the next upload
    // has to create its storage again.
    TextureID id = 5000;
    for (auto _ : state)
    {
        f.device->UploadTexture2D(id, kTexDim2D, pixels.data(), static_cast<int>(pixels.size()), kUploadSize, kUploadSize,
                                  format, kUploadLevels, 0, 0, 0);
        // The upload has to be complete before the iteration ends. The deletion after it lies
        // inside the timed loop as well, as it does in RawUploads.
        gl.glFinish();
        f.device->DeleteTexture(id);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}

void RawUploads(benchmark::State& state)
{
    Fixture& f = GetFixture();
    if (f.device == nullptr)
    {
        state.SkipWithError("no GL core device");
        return;
    }
    const std::vector<uint8_t>& pixels = UploadPixels();
    ApiGLES& gl = f.device->GetApi();
    for (auto _ : state)
    {
        GLuint texture = 0;
        gl.glGenTextures(1, &texture);
        gl.glBindTexture(GL_TEXTURE_2D, texture);
        // Allocates all levels at once, after which glTexSubImage2D only fills them. Nine is the
        // most a 256-pixel texture can have (256 halves to 1 in 8 steps), and a higher count is a
        // GL error.
        gl.glTexStorage2D(GL_TEXTURE_2D, kUploadLevels, GL_RGBA8, kUploadSize, kUploadSize);
        const uint8_t* level = pixels.data();
        // Walks the packed levels: after level 0 the pointer moves on 256 * 256 * 4 = 262,144
        // bytes, to the 128 x 128 level. Rows are whole 4-byte pixels, so GL's default row
        // alignment of 4 adds no gaps.
        for (int m = 0; m < kUploadLevels; ++m)
        {
            const int size = std::max(kUploadSize >> m, 1);
            gl.glTexSubImage2D(GL_TEXTURE_2D, m, 0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, level);
            level += size_t(size) * size_t(size) * 4;
        }
        gl.glFinish();
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        gl.glDeleteTextures(1, &texture);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
    f.device->InvalidateState();
}

void BM_Device_UploadRGBA32(benchmark::State& state) { DeviceUploads(state, kTexFormatRGBA32); }
// There is no raw ARGB32 run. This one is read against BM_RawGL_UploadRGBA32, so its ratio
// includes the conversion on the CPU.
void BM_Device_UploadARGB32Converted(benchmark::State& state) { DeviceUploads(state, kTexFormatARGB32); }
void BM_RawGL_UploadRGBA32(benchmark::State& state) { RawUploads(state); }

void BM_Device_10kDraws(benchmark::State& state) { DeviceDraws(state, false); }
void BM_RawGL_10kDraws(benchmark::State& state) { RawDraws(state, false); }
void BM_Device_10kDraws_MaterialChangeEachDraw(benchmark::State& state) { DeviceDraws(state, true); }
void BM_RawGL_10kDraws_MaterialChangeEachDraw(benchmark::State& state) { RawDraws(state, true); }

// Buffer streaming: each frame writes 1 MB into each of 100 dynamic vertex buffers through
// BeginBufferWrite/EndBufferWrite (mapped writes into pool buffers that are not in flight), against a
// memcpy of the same bytes into CPU memory. A frame ends with the device's present, which advances
// the pool's frame clock; after the first four frames the pool recycles its buffers, so no new GL
// buffer should be created (counter "buffersCreatedAfterFrame4").
const int kStreamBuffers = 100, kStreamBytes = 1 << 20;

// The megabyte that both streaming benchmarks copy from, filled once so that making it costs
// nothing in the timed loops.
std::vector<uint8_t>& StreamSource()
{
    static std::vector<uint8_t> bytes;
    if (bytes.empty())
    {
        bytes.resize(kStreamBytes);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 2654435761u >> 24);
    }
    return bytes;
}

// Streams 100 buffers a frame and also watches the pool: the counter reports how many GL buffers
// were created after the warm-up frames.
void BM_Device_BufferWrite1MBx100(benchmark::State& state)
{
    Fixture& f = GetFixture();
    if (f.device == nullptr)
    {
        state.SkipWithError("no GL core device on this machine");
        return;
    }
    GfxDeviceGLES& device = *f.device;
    const std::vector<uint8_t>& source = StreamSource();
    std::vector<GfxBuffer*> buffers;
    for (int i = 0; i < kStreamBuffers; ++i)
    {
        GfxBuffer* buffer = device.CreateVertexBuffer();
        // Null data: the buffer gets its size here, and its contents come from the writes in each
        // frame.
        device.UpdateBuffer(buffer, 0, 1, kStreamBytes, nullptr, 0);
        buffers.push_back(buffer);
    }
    int frame = 0;
    uint32_t createdAtFrame4 = 0;
    for (auto _ : state)
    {
        device.BeginFrame();
        for (GfxBuffer* buffer : buffers)
        {
            // The pointer is good only until EndBufferWrite, so each frame asks for a new one. The
            // whole buffer is overwritten, so nothing from the previous frame has to be kept.
            void* target = device.BeginBufferWrite(buffer, 0, kStreamBytes);
            std::memcpy(target, source.data(), kStreamBytes);
            device.EndBufferWrite(buffer, kStreamBytes);
        }
        device.EndFrame();
        device.PresentFrame();
        device.FinishRendering();
        // The baseline is taken once, at the end of the fourth frame, so buffers created while the
        // pool fills up are not counted. With the 12 iterations registered below, 8 frames are
        // left to show any growth.
        if (++frame == 4)
            createdAtFrame4 = DataBufferPoolGLES::Get().GetCreatedCount();
    }
    // Reports -1 when fewer than four frames ran: there is then no baseline, and a 0 would look
    // like a good result.
    state.counters["buffersCreatedAfterFrame4"] =
        frame >= 4 ? double(DataBufferPoolGLES::Get().GetCreatedCount() - createdAtFrame4) : -1.0;
    // The cast comes first so that the product is worked out in 64 bits. A frame is 104,857,600
    // bytes, and 21 frames would already overflow a 32-bit int.
    state.SetBytesProcessed(int64_t(state.iterations()) * kStreamBuffers * kStreamBytes);
    for (GfxBuffer* buffer : buffers)
        device.DeleteBuffer(buffer);
}

// The floor for the streaming run: the same number of bytes copied with no GL involved, so it
// needs no device and is never skipped.
void BM_Memcpy1MBx100(benchmark::State& state)
{
    const std::vector<uint8_t>& source = StreamSource();
    // The vectors are zero-filled here, which touches their memory before timing starts, so
    // first-use page faults stay out of the loop.
    std::vector<std::vector<uint8_t>> targets(kStreamBuffers, std::vector<uint8_t>(kStreamBytes));
    for (auto _ : state)
    {
        for (std::vector<uint8_t>& target : targets)
            std::memcpy(target.data(), source.data(), kStreamBytes);
        // Makes the compiler treat the copied bytes as read. Nothing else uses them, so the copies
        // could otherwise be removed.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kStreamBuffers * kStreamBytes);
}
}  // namespace

// Real time is used because llvmpipe rasterises on worker threads, whose work the main thread's
// processor time would miss. The fixed count gives both sides of a pair the same work: 5
// iterations are 50,000 draws.
BENCHMARK(BM_Device_10kDraws)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RawGL_10kDraws)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Device_10kDraws_MaterialChangeEachDraw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RawGL_10kDraws_MaterialChangeEachDraw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Device_10kDraws_ViewProjectionProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RawGL_10kDraws_ViewProjectionProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Device_10kDraws_ViewChangeEachDraw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RawGL_10kDraws_ViewChangeEachDraw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Device_UploadRGBA32)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_RawGL_UploadRGBA32)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_Device_UploadARGB32Converted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
// Keep this count above 4, or the buffer counter has no frames left to measure after its baseline.
BENCHMARK(BM_Device_BufferWrite1MBx100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(12);
BENCHMARK(BM_Memcpy1MBx100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(12);

// Sets up the engine before any benchmark body runs. The device itself is created later, by the
// first benchmark that calls GetFixture.
int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    RunStaticInitEntries();
    // Asks Mesa for its software renderer. The final 0 keeps a value already set in the
    // environment, so a caller can still choose otherwise. Both this and the next line must run
    // before the GL context is made.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    // With no X display named, EGL cannot pick up a desktop session, and the run stays headless on
    // a developer's machine too.
    unsetenv("DISPLAY");
    // Takes the library's own flags, such as --benchmark_filter, out of argc and argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
