// A deferred shading frame on the GL core device (Mesa llvmpipe, EGL, headless): the deferred test
// game's scene (Tools/DemoGame/DemoDeferredSettings.h: a ground, a wall, a lightmapped panel, a
// forward-only quad, a directional light, two point lights, a mixed light that lights only the
// unlightmapped objects and a spot light, the sun and the spot shadowed by a shadows-only quad)
// drawn by its camera on the deferred shading path into a 640 x 480 render texture through the
// player's own path (culling, render nodes, the G-buffer jobs, the light passes with their volumes and
// stencil pre-passes, the shadow map, the final pass, the forward leftover), timed to glFinish. The
// anchor, in the same run and on the same GL context: a raw GL loop drawing the same frame with the same
// GLSL as the plain GL reference program of the game's picture test does (the G-buffer's four targets
// and depth-stencil, the panel with the Standard shader's lightmapped variant, the depth copied into a texture, the spot light's shadow map, the sun's two
// cascades fitted once and collected to screen space with the demo scene description's screen-space
// shadows pass, each light as a full-screen quad
// where the stencil marks an object, the final pass, the forward quad against the depth).
//
// The engine starts in-process as the player does, on a copy of the demo game that the demo tool turns
// into the deferred game (build the DemoGameFolder and DemoGame targets first), with the device on the
// calling thread (-force-gfx-direct). Each side reports the share of the target's pixels its warm-up
// frame covered (equal shares say both drew the same picture). Report: fps_ratio_engine_to_raw, the
// engine's frame rate as a share of the raw loop's (aim: at least 0.5).
#include <benchmark/benchmark.h>

#include "BenchmarkRatio.h"
#include "DemoEngineGL.h"

#include "../Tools/DemoGame/DemoDeferredSettings.h"
#include "../Tools/DemoGame/DemoSceneDescription.h"
#include "../Tools/DemoGame/Tests/StableShadowFit.h"

#include "Foundation/CommandLine/CommandLine.h"
#include "GameManagers/DataFolder.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "GfxDevice/opengles/ApiGLES.h"
#include "GfxDevice/opengles/GfxDeviceGLES.h"
#include "Math/Matrix4x4.h"
#include "Objects/GameObjects/GameObject.h"
#include "Rendering/Camera.h"
#include "Rendering/CullResults.h"
#include "Rendering/Culling/RendererUpdates.h"
#include "Rendering/RenderManager.h"
#include "Textures/RenderTexture.h"
#include "WindowsPlayer/EngineInitialization.h"
#include "WindowsPlayer/EngineServices.h"
#include "WindowsPlayer/PlayerWinMain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <glm/gtc/type_ptr.hpp>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace demodeferred;

namespace
{
// Size of the engine's render texture and of the raw side's screen-sized textures. Both sides must
// shade the same number of pixels for the ratio to mean anything.
const int kWidth = 640, kHeight = 480;

// Column-major 4 x 4 matrices from rows.
Matrix4x4f Rows(const float r[4][4])
{
    // Get takes row and column, so the tables below can be written as on paper while the storage
    // stays in the order GL reads without transposing.
    Matrix4x4f m;
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c)
            m.Get(row, c) = r[row][c];
    return m;
}

// Gives a times b: applied to a column vector, b acts first. The chains below therefore read from
// right to left, starting in world space.
Matrix4x4f Product(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(a, b, out);
    return out;
}

Matrix4x4f PerspectiveCotan(float cotangent, float zNear, float zFar)
{
    Matrix4x4f m;
    m.SetPerspectiveCotan(cotangent, zNear, zFar);
    return m;
}

// Cotangent of half the spot's opening angle, the scale a perspective projection needs. An angle
// of 60 degrees gives h = 0.5236 and a result of about 1.732.
float SpotCotangent()
{
    const float h = kSpotAngle * 0.5f / 360.0f * 2.0f * 3.14159265358979323846f;
    return std::cos(h) / std::sin(h);
}

// Written out for a light that looks straight down, as the spot's _LightDir of (0, -1, 0) also
// says. Depth is the light's height minus the point's: a point 2 units below the light gets z = 2.
// Turning the light means changing both places.
Matrix4x4f SpotWorldToLight()
{
    const float* p = kSpotPosition;
    const float r[4][4] = {{1, 0, 0, -p[0]}, {0, 0, 1, -p[2]}, {0, -1, 0, p[1]}, {0, 0, 0, 1}};
    return Rows(r);
}

// The near plane is a hundredth of the range, at most 0.1, but not below the configured minimum: a
// range of 5 gives 0.05, a range of 20 gives 0.1. The flip turns the light's forward +z into the
// -z the projection looks along.
Matrix4x4f SpotShadowViewProjection()
{
    const float nearPlane = std::max(kSpotShadowNearPlane, std::min(0.1f, 0.01f * kSpotRange));
    const float flip[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}};
    return Product(PerspectiveCotan(SpotCotangent(), nearPlane, kSpotRange), Product(Rows(flip), SpotWorldToLight()));
}

// Moves clip space from -1..1 to the 0..1 of texture coordinates and stored depth: -1 becomes 0, 0
// becomes 0.5 and 1 becomes 1. The offset sits in the w column, so it survives the division by w.
Matrix4x4f SpotWorldToShadow()
{
    const float scaleBias[4][4] = {{0.5f, 0, 0, 0.5f}, {0, 0.5f, 0, 0.5f}, {0, 0, 0.5f, 0.5f}, {0, 0, 0, 1}};
    return Product(Rows(scaleBias), SpotShadowViewProjection());
}

// Projects a world position into the cookie's 0..1 square. There is no z flip here, so w comes out
// negative in front of the light; the negative half scales cancel that sign in the division. A
// point on the light's axis lands at (0.5, 0.5).
Matrix4x4f SpotLightMatrix()
{
    const float t[4][4] = {{1, 0, 0, 0.5f}, {0, 1, 0, 0.5f}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const float s[4][4] = {{-0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    return Product(Product(Product(Rows(t), PerspectiveCotan(SpotCotangent(), 0.0f, kSpotRange)), Rows(s)), SpotWorldToLight());
}

// The raw side's GL objects and per-pass uniform locations.
struct RawPass
{
    GLuint program = 0;
};

// What both sides share: the engine's device and camera, and the raw loop's GL objects on the same
// context. When ready is false, error holds the text the benchmarks skip with. It is never freed
// and lives until the process ends.
struct FrameFixture
{
    bool ready = false;
    std::string error;
    Camera* camera = nullptr;
    GfxDeviceGLES* device = nullptr;
    GLuint vertexArray = 0, quadBuffer = 0, screenBuffer = 0;
    // First vertex of each quad in the shared buffer, six vertices apiece. These must follow the
    // order in which Vertices() appends them: ground, wall, forward, caster, screen, far, panel.
    GLint groundFirst = 0, wallFirst = 6, forwardFirst = 12, casterFirst = 18, screenFirst = 24, farFirst = 30, panelFirst = 36;
    GLuint lit = 0, forward = 0, point = 0, spot = 0, sun = 0, final = 0, caster = 0, panel = 0;
    // gbuffer[3] has two roles: the G-buffer pass writes it, then the lights blend into it and the
    // final pass reads it as the light buffer.
    GLuint gbuffer[4] = {}, depthStencil = 0, depthCopy = 0, shadowMap = 0, picture = 0, spotCookie = 0, panelLightmap = 0, white = 0;
    // The G-buffer, light and picture targets share one depth-stencil texture. That is how the
    // marks and depths of the G-buffer pass reach the later passes.
    GLuint gbufferTarget = 0, copyTarget = 0, shadowTarget = 0, lightTarget = 0, pictureTarget = 0;
    // The sun's cascades: the map, its tiles' fits, the collection and its program.
    GLuint sunMap = 0, sunTarget = 0, collected = 0, collectTarget = 0, collect = 0;
    std::vector<stableshadowfit::ShadowFit> sunFits;
    int sunColumns = 1, sunTile = 0;
    // Both are set once from a camera that stands still. If it moved, the raw side would go on
    // drawing the old view.
    Matrix4x4f viewProjection, cameraToWorld;
    // Index 0 is the raw loop's share, index 1 the engine's.
    double coveredShare[2] = {0, 0};
};
// Set before the set-up has finished, so a failed start is not tried again: later calls get the
// same fixture with its error.
FrameFixture* gFrame = nullptr;

// Puts the version line first, as GLSL demands, then the variant's defines and the macro that
// selects the stage, so one source holds both stages. Compile errors are not read here; a stage
// that failed to compile makes the link fail, and Program() then returns 0.
GLuint CompileStage(ApiGLES& gl, GLenum stage, const std::string& defines, const char* glsl)
{
    const std::string text = std::string("#version 330\n") + defines + (stage == GL_VERTEX_SHADER ? "#define VERTEX 1\n" : "#define FRAGMENT 1\n") + glsl;
    const GLuint shader = gl.glCreateShader(stage);
    const char* s = text.c_str();
    gl.glShaderSource(shader, 1, &s, nullptr);
    gl.glCompileShader(shader);
    return shader;
}

GLuint Program(ApiGLES& gl, const char* glsl, const std::string& defines = "")
{
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, CompileStage(gl, GL_VERTEX_SHADER, defines, glsl));
    gl.glAttachShader(program, CompileStage(gl, GL_FRAGMENT_SHADER, defines, glsl));
    // Attribute locations take effect at the link, so they are bound before it. The numbers match
    // the four vertex attribute pointers in MakeRawObjects.
    gl.glBindAttribLocation(program, 0, "in_POSITION0");
    gl.glBindAttribLocation(program, 1, "in_TEXCOORD0");
    gl.glBindAttribLocation(program, 2, "in_NORMAL0");
    gl.glBindAttribLocation(program, 3, "in_TEXCOORD1");
    gl.glLinkProgram(program);
    GLint linked = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // Zero stands for a failed link; MakeRawObjects tests its programs for it.
    return linked ? program : 0;
}

// Makes a texture with one level and no contents. It stays bound on return, and callers rely on
// that to upload texels or change its filters straight afterwards.
GLuint Texture(ApiGLES& gl, GLenum internal, GLenum format, GLenum type, int width = kWidth, int height = kHeight)
{
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), width, height, 0, format, type, nullptr);
    // GL's default minifying filter expects mipmaps. With level 0 alone the texture would be
    // incomplete, so a filter without mipmaps is set.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

// Builds a framebuffer from the given colour textures in order, so colors[i] receives fragment
// output i. A depthStencil of 0 means no depth attachment. The new framebuffer stays bound.
GLuint Framebuffer(ApiGLES& gl, const std::vector<GLuint>& colors, GLuint depthStencil, GLenum depthAttachment = GL_DEPTH_STENCIL_ATTACHMENT)
{
    GLuint framebuffer = 0;
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    std::vector<GLenum> buffers;
    for (size_t i = 0; i < colors.size(); ++i)
    {
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_TEXTURE_2D, colors[i], 0);
        buffers.push_back(GLenum(GL_COLOR_ATTACHMENT0 + i));
    }
    if (depthStencil != 0)
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, depthAttachment, GL_TEXTURE_2D, depthStencil, 0);
    // A depth-only target has no colour attachment to write to, so its draw buffer is set to none.
    if (buffers.empty())
    {
        const GLenum none = GL_NONE;
        gl.glDrawBuffers(1, &none);
    }
    else
        gl.glDrawBuffers(GLsizei(buffers.size()), buffers.data());
    return framebuffer;
}

// Vertices of 8 floats (position, texture coordinates, normal) for the quads, then the screen quad
// whose normals are the camera-space rays of its corners at the near plane x 1.001, then the panel
// (its texture coordinates the corners' 0..1, read as both UV sets).
std::vector<float> Vertices()
{
    std::vector<float> v;
    // Two triangles per quad, corners 0 1 2 and 0 2 3. The texture coordinates are zero here; the
    // normal fills the last three of the eight floats.
    for (const Quad* quad : {&kGround, &kWall, &kForwardQuad, &kCasterQuad})
        for (int i : {0, 1, 2, 0, 2, 3})
        {
            v.insert(v.end(), {quad->corners[i][0], quad->corners[i][1], quad->corners[i][2], 0.0f, 0.0f});
            v.insert(v.end(), {quad->normal[0], quad->normal[1], quad->normal[2]});
        }
    const float aspect = float(kWidth) / float(kHeight);
    // Half the view's height at distance 1. Corner (1, 1) gets the ray (z * tangent * aspect, z *
    // tangent, z) and corner (0, 0) the same with x and y negated, so interpolation gives each
    // pixel its own ray.
    const float tangent = std::tan(kFieldOfView * 0.5f * 3.14159265358979f / 180.0f);
    const float z = kNear * 1.001f;
    const float corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners)
        v.insert(v.end(), {c[0], c[1], 0.0f, c[0], c[1], (2.0f * c[0] - 1.0f) * z * tangent * aspect, (2.0f * c[1] - 1.0f) * z * tangent, z});
    // The same quad with the far plane's rays, for the shadows collection.
    for (const auto& c : corners)
        v.insert(v.end(), {c[0], c[1], 0.0f, c[0], c[1], (2.0f * c[0] - 1.0f) * kFar * tangent * aspect, (2.0f * c[1] - 1.0f) * kFar * tangent, kFar});
    // Corner i of the panel takes pair i, so this order is tied to the order of kPanel's corners.
    const float uvs[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i : {0, 1, 2, 0, 2, 3})
    {
        v.insert(v.end(), {kPanel.corners[i][0], kPanel.corners[i][1], kPanel.corners[i][2], uvs[i][0], uvs[i][1]});
        v.insert(v.end(), {kPanel.normal[0], kPanel.normal[1], kPanel.normal[2]});
    }
    return v;
}

// glUniform calls act on the program in use, so the caller must have made this one current. A name
// the linked program lacks yields location -1, which GL ignores silently. The same holds for
// SetVector and BindTexture.
void SetMatrix(ApiGLES& gl, GLuint program, const char* name, const Matrix4x4f& m)
{
    gl.glUniformMatrix4fv(gl.glGetUniformLocation(program, name), 1, GL_FALSE, m.GetPtr());
}

void SetVector(ApiGLES& gl, GLuint program, const char* name, float x, float y, float z, float w)
{
    const float v[4] = {x, y, z, w};
    gl.glUniform4fv(gl.glGetUniformLocation(program, name), 1, v);
}

// The sampler uniform receives the unit's number, not the texture's name. Passes that bind several
// textures must give each its own unit.
void BindTexture(ApiGLES& gl, GLuint program, const char* name, int unit, GLuint texture)
{
    gl.glUniform1i(gl.glGetUniformLocation(program, name), unit);
    gl.glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    gl.glBindTexture(GL_TEXTURE_2D, texture);
}

// Makes the programs, the vertex buffer, the textures and targets, and the sun's cascade fits. It
// returns false when the scene description cannot be read or a program does not link. It changes
// GL bindings directly, so the caller has to invalidate the device's state afterwards.
bool MakeRawObjects(FrameFixture& f, ApiGLES& gl)
{
    f.lit = Program(gl, kDeferredLitGLSL);
    f.forward = Program(gl, kForwardColorGLSL);
    f.point = Program(gl, kDeferredLightGLSL, "#define DEMO_POINT 1\n");
    f.spot = Program(gl, kDeferredLightGLSL, "#define DEMO_SPOT 1\n#define DEMO_SHADOWS 1\n");
    f.sun = Program(gl, kDeferredLightGLSL, "#define DEMO_SCREEN_SHADOWS 1\n");
    demoscene::SceneData scene;
    if (!demoscene::ReadSceneDescription(std::string(QORVA_BINARY_DIR) + "/Tools/DemoGame/demo_scene.description", scene))
        return false;
    const std::string& collectText = scene.screenSpaceShadowsGLSL;
    // CompileStage writes its own version line and GLSL accepts one only at the top, so a version
    // line that opens the description's text is cut off.
    const std::string collectGLSL = collectText.rfind("#version", 0) == 0 ? collectText.substr(collectText.find('\n') + 1) : collectText;
    f.collect = Program(gl, collectGLSL.c_str());
    if (f.collect == 0)
        return false;
    f.final = Program(gl, kDeferredFinalGLSL);
    f.caster = Program(gl, demoglsl::kDepthOnlyGLSL);
    f.panel = Program(gl, (std::string(kStandardLightmapVertexGLSL) + kStandardDeferredFragmentGLSL).c_str(), "#define DEMO_LIGHTMAP 1\n");
    if (f.lit == 0 || f.forward == 0 || f.point == 0 || f.spot == 0 || f.sun == 0 || f.final == 0 || f.caster == 0 || f.panel == 0)
        return false;
    const std::vector<float> vertices = Vertices();
    gl.glGenVertexArrays(1, &f.vertexArray);
    gl.glBindVertexArray(f.vertexArray);
    gl.glGenBuffers(1, &f.quadBuffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, f.quadBuffer);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    // Stride 32 is eight floats of four bytes: position at 0, texture coordinates at 12, normal at
    // 20. Attribute 3, the second UV set, reads offset 12 again.
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, nullptr);
    gl.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(12));
    gl.glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(20));
    gl.glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(12));
    for (GLuint a = 0; a < 4; ++a)
        gl.glEnableVertexAttribArray(a);
    gl.glBindVertexArray(0);

    f.gbuffer[0] = Texture(gl, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    f.gbuffer[1] = Texture(gl, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    f.gbuffer[2] = Texture(gl, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV);
    f.gbuffer[3] = Texture(gl, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV);
    f.depthStencil = Texture(gl, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
    // Same format as the original, because a depth blit requires matching depth formats.
    f.depthCopy = Texture(gl, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
    f.picture = Texture(gl, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    // The spot light's cookie, bilinear.
    f.spotCookie = Texture(gl, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, kSpotCookieSize, kSpotCookieSize);
    {
        // Starts as opaque white; the loop then replaces only the alpha byte, the fourth of each
        // texel.
        std::vector<uint8_t> texels(size_t(kSpotCookieSize) * kSpotCookieSize * 4, 255);
        for (int y = 0; y < kSpotCookieSize; ++y)
            for (int x = 0; x < kSpotCookieSize; ++x)
                texels[(size_t(y) * kSpotCookieSize + x) * 4 + 3] = SpotCookieAlpha(x, y);
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSpotCookieSize, kSpotCookieSize, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    // The panel's RGBM lightmap and white albedo, bilinear.
    for (GLuint* texture : {&f.panelLightmap, &f.white})
    {
        // The white texture is 4 x 4 and keeps the 255 fill; only the lightmap's texels are
        // overwritten below.
        const int size = texture == &f.white ? 4 : kPanelLightmapSize;
        *texture = Texture(gl, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, size, size);
        std::vector<uint8_t> texels(size_t(size) * size * 4, 255);
        if (texture == &f.panelLightmap)
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    PanelLightmapTexel(x, y, &texels[(size_t(y) * size + x) * 4]);
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    f.shadowMap = Texture(gl, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, kSpotShadowResolution, kSpotShadowResolution);
    // With compare mode on, sampling returns the result of testing a reference depth against the
    // stored one, as a shadow sampler needs, instead of the depth itself.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    f.gbufferTarget = Framebuffer(gl, {f.gbuffer[0], f.gbuffer[1], f.gbuffer[2], f.gbuffer[3]}, f.depthStencil);
    f.copyTarget = Framebuffer(gl, {}, f.depthCopy);
    f.shadowTarget = Framebuffer(gl, {}, f.shadowMap, GL_DEPTH_ATTACHMENT);
    // The lights write the last G-buffer texture while testing the stencil the G-buffer pass left.
    // Since that depth-stencil texture is attached here, the lights sample the copy of the depth
    // instead.
    f.lightTarget = Framebuffer(gl, {f.gbuffer[3]}, f.depthStencil);
    f.pictureTarget = Framebuffer(gl, {f.picture}, f.depthStencil);

    // The sun's cascades as the quality level has them, fitted once (the camera stands still).
    const int cascades = scene.shadows.cascades == 2 ? 2 : 1;
    f.sunColumns = cascades;
    // Tiles are square and lie side by side. With a resolution of 2048, two cascades give tiles of
    // 1024 in a 2048 x 1024 map, and one cascade gives a single 2048 tile.
    f.sunTile = kSunShadowResolution / cascades;
    f.sunMap = Texture(gl, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, kSunShadowResolution, kSunShadowResolution / cascades);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    f.sunTarget = Framebuffer(gl, {}, f.sunMap, GL_DEPTH_ATTACHMENT);
    f.collected = Texture(gl, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    f.collectTarget = Framebuffer(gl, {f.collected}, 0);
    const glm::vec3 forward = glm::normalize(glm::vec3(kSunForward[0], kSunForward[1], kSunForward[2]));
    // The shortest rotation from +z to the sun's direction, built from one plus the dot product
    // and the cross product. A sun pointing exactly along -z would make all four parts zero, which
    // cannot be normalized.
    const glm::quat rotation = glm::normalize(glm::quat(1.0f + forward.z, glm::cross(glm::vec3(0, 0, 1), forward)));
    const glm::vec3 position(kCameraPosition[0], kCameraPosition[1], kCameraPosition[2]);
    // The camera is only translated and looks along +z, while glm::perspective looks along -z,
    // hence the mirrored z.
    const glm::mat4 view = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::translate(glm::mat4(1.0f), -position);
    const glm::mat4 projection = glm::perspective(glm::radians(kFieldOfView), float(kWidth) / float(kHeight), kNear, kFar);
    // World-space boxes given to the cascade fit as numbers. They do not follow the scene's quads,
    // so moving the caster or the receivers means editing them too.
    const glm::vec3 casterMin(-0.7f, 1.4f, 1.1f), casterMax(0.1f, 1.4f, 1.9f), receiverMin(-4.01f, -0.01f, -4.01f), receiverMax(4.01f, 3.01f, 6.01f);
    // Where each cascade begins and ends, as a share of the shadowed range. A split of 0.3 gives 0
    // to 0.3 and 0.3 to 1; a single cascade covers 0 to 1.
    const float fractions[3] = {0.0f, cascades == 2 ? scene.shadows.cascadeSplits[0] : 1.0f, 1.0f};
    for (int i = 0; i < cascades; ++i)
        f.sunFits.push_back(stableshadowfit::FitDirectionalShadow(projection, glm::inverse(view), kFieldOfView, kNear, kFar, scene.shadows.distance,
                                                                  rotation, casterMin, casterMax, f.sunTile, scene.shadows.nearPlaneOffset,
                                                                  fractions[i], cascades == 2 ? fractions[i + 1] : 1.0f, cascades, i, 0, cascades, 1,
                                                                  &receiverMin, &receiverMax));
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

// Starts the engine on the first call and hands out the same fixture from then on. The device must
// exist before the camera is sought and before raw objects are made on its API. Each early return
// leaves ready false with the reason in error.
FrameFixture& GetFrameFixture()
{
    if (gFrame != nullptr)
        return *gFrame;
    gFrame = new FrameFixture();
    FrameFixture& f = *gFrame;
    f.device = demoenginegl::StartOnDemoCopy("bench_deferred_frame_gl", "deferred_frame", "--deferred", "deferred game", f.error);
    if (f.device == nullptr)
        return f;
    dynamic_array<Object*> cameras(kMemTempAlloc);
    Object::FindObjectsOfType(kClassIDCamera, cameras, false);
    for (Object* object : cameras)
        if (std::strcmp(static_cast<Camera*>(object)->GetName(), "Main Camera") == 0)
            f.camera = static_cast<Camera*>(object);
    // The check on the path matters as much as the one for null: on another rendering path the
    // engine would not be doing the work the raw loop is compared with.
    if (f.camera == nullptr || f.camera->GetRenderingPath() != 3)
    {
        f.error = "the deferred game's camera is missing or not on the deferred shading path";
        return f;
    }
    RenderTexture* target = NewObject<RenderTexture>();
    target->Reset();
    target->SetWidth(kWidth);
    target->SetHeight(kHeight);
    target->SetDepthFormat(kDepthFormat24);
    target->Create();
    f.camera->SetTargetTexture(target);
    // Read after the target texture is set, and reused by each raw frame so that both sides draw
    // the same view.
    f.viewProjection = f.camera->GetWorldToClipMatrix();
    f.cameraToWorld.SetTranslate(Vector3f(kCameraPosition[0], kCameraPosition[1], kCameraPosition[2]));
    if (!MakeRawObjects(f, f.device->GetApi()))
    {
        f.error = "the raw side's programs do not link";
        return f;
    }
    // The raw set-up changed bindings behind the device's back. What the device remembers of them
    // is dropped so that its next calls do not rely on it.
    f.device->InvalidateState();
    f.ready = true;
    return f;
}

// On during the warm-up frame alone, so the reading back of pixels stays out of the timed frames.
bool gMeasureCoverage = false;
double CoveredShare(FrameFixture& f, GLuint readFrameBuffer);

// One camera render on the engine's side. While coverage is measured, CameraFrame gets a callback
// that is handed the framebuffer to read and stores the engine's share; otherwise it gets null.
void EngineFrame(FrameFixture& f)
{
    const auto measure = [&f](GLuint target) { f.coveredShare[1] = CoveredShare(f, target); };
    demoenginegl::CameraFrame(*f.device, *f.camera, gMeasureCoverage ? &measure : nullptr);
}

// Camera constants for the passes that rebuild positions from depth. 1 / (x * d + y) turns a
// stored depth d into a share of the far distance. With near 1 and far 10, x = -9 and y = 10: d =
// 0 gives 0.1 and d = 1 gives 1. The last two components give the distance itself, here 1 and 10.
// The program must be in use.
void CameraValues(ApiGLES& gl, GLuint program, const FrameFixture& f)
{
    const double nearPlane = kNear, farPlane = kFar;
    const double x = 1.0 - farPlane / nearPlane, y = farPlane / nearPlane;
    SetVector(gl, program, "_ZBufferParams", float(x), float(y), float(x / farPlane), float(y / farPlane));
    SetVector(gl, program, "_ScreenParams", float(kWidth), float(kHeight), 1.0f + 1.0f / kWidth, 1.0f + 1.0f / kHeight);
    SetMatrix(gl, program, "qorva_CameraToWorld", f.cameraToWorld);
}

// Draws one frame in a fixed order: shadow maps, G-buffer, depth copy, sun collection, lights,
// final pass, forward quad. Each step reads what earlier ones left in textures, in the stencil or
// in GL state, so steps cannot be moved freely. It bypasses the device, whose state must be
// invalidated before the engine draws again.
void RawFrame(FrameFixture& f)
{
    ApiGLES& gl = f.device->GetApi();
    Matrix4x4f identity;
    identity.SetIdentity();
    Matrix4x4f screen;  // 0..1 onto the target
    screen.SetIdentity();
    // Scale 2 and offset -1 take 0 to -1, 0.5 to 0 and 1 to 1, so the screen quad's unit square
    // fills clip space.
    screen.Get(0, 0) = screen.Get(1, 1) = 2.0f;
    screen.Get(0, 3) = screen.Get(1, 3) = -1.0f;
    gl.glBindVertexArray(f.vertexArray);
    gl.glDisable(GL_CULL_FACE);
    gl.glDisable(GL_BLEND);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    // The spot light's shadow map.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, f.shadowTarget);
    gl.glViewport(0, 0, kSpotShadowResolution, kSpotShadowResolution);
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDepthFunc(GL_LEQUAL);
    // glClear obeys the depth mask, so depth writes must be on before the clear below.
    gl.glDepthMask(GL_TRUE);
    gl.glClearDepthf(1.0f);
    gl.glClear(GL_DEPTH_BUFFER_BIT);
    gl.glUseProgram(f.caster);
    SetMatrix(gl, f.caster, "qorva_MatrixVP", SpotShadowViewProjection());
    SetMatrix(gl, f.caster, "qorva_ObjectToWorld", identity);
    gl.glDrawArrays(GL_TRIANGLES, f.casterFirst, 6);

    // The sun's map: the caster into each cascade's tile.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, f.sunTarget);
    gl.glViewport(0, 0, kSunShadowResolution, f.sunTile);
    // One clear empties the tiles of both cascades; the clear is not limited by the viewport.
    gl.glClear(GL_DEPTH_BUFFER_BIT);
    for (size_t i = 0; i < f.sunFits.size(); ++i)
    {
        // Cascade i goes to column i: with tiles of 1024, cascade 1 starts at x = 1024. The caster
        // program is still in use and keeps its identity object matrix, so only the
        // view-projection changes.
        gl.glViewport(GLint(i) * f.sunTile, 0, f.sunTile, f.sunTile);
        const glm::mat4 lightViewProjection = f.sunFits[i].projection * f.sunFits[i].worldToLightView;
        gl.glUniformMatrix4fv(gl.glGetUniformLocation(f.caster, "qorva_MatrixVP"), 1, GL_FALSE, glm::value_ptr(lightViewProjection));
        gl.glDrawArrays(GL_TRIANGLES, f.casterFirst, 6);
    }

    // The G-buffer, its stencil marking the objects.
    gl.glViewport(0, 0, kWidth, kHeight);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, f.gbufferTarget);
    gl.glClearColor(0, 0, 0, 0);
    // The light passes end the previous frame with a stencil mask of 0. Without this reset the
    // clear would leave the old marks in place.
    gl.glStencilMask(0xFF);
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.glEnable(GL_STENCIL_TEST);
    gl.glStencilFunc(GL_ALWAYS, 0xC0, 0xFF);  // neither lightmapped nor probe lit
    // The mark is written only where the depth test passes, so each pixel carries the mark of the
    // surface that is visible there.
    gl.glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    gl.glStencilMask(0xEF);
    gl.glUseProgram(f.lit);
    SetMatrix(gl, f.lit, "qorva_MatrixVP", f.viewProjection);
    SetMatrix(gl, f.lit, "qorva_ObjectToWorld", identity);
    SetVector(gl, f.lit, "qorva_Ambient", kAmbient[0], kAmbient[1], kAmbient[2], 1.0f);
    SetVector(gl, f.lit, "_Color", kGround.color[0], kGround.color[1], kGround.color[2], 1.0f);
    gl.glDrawArrays(GL_TRIANGLES, f.groundFirst, 6);
    SetVector(gl, f.lit, "_Color", kWall.color[0], kWall.color[1], kWall.color[2], 1.0f);
    gl.glDrawArrays(GL_TRIANGLES, f.wallFirst, 6);
    // The panel is marked 0x80 without 0x40. Where it covers the wall or ground, the replace also
    // clears their 0x40, which keeps the mixed light off the panel.
    gl.glStencilFunc(GL_ALWAYS, 0x80, 0xFF);
    gl.glUseProgram(f.panel);
    SetMatrix(gl, f.panel, "qorva_MatrixVP", f.viewProjection);
    SetMatrix(gl, f.panel, "qorva_ObjectToWorld", identity);
    SetVector(gl, f.panel, "_MainTex_ST", 1, 1, 0, 0);
    SetVector(gl, f.panel, "qorva_LightmapST", kPanelLightmapST[0], kPanelLightmapST[1], kPanelLightmapST[2], kPanelLightmapST[3]);
    SetVector(gl, f.panel, "qorva_Lightmap_HDR", kPanelLightmapDecode[0], kPanelLightmapDecode[1], kPanelLightmapDecode[2], kPanelLightmapDecode[3]);
    SetVector(gl, f.panel, "_Color", kPanel.color[0], kPanel.color[1], kPanel.color[2], 1.0f);
    BindTexture(gl, f.panel, "_MainTex", 0, f.white);
    BindTexture(gl, f.panel, "qorva_Lightmap", 1, f.panelLightmap);
    gl.glDrawArrays(GL_TRIANGLES, f.panelFirst, 6);

    // The depth, readable.
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, f.gbufferTarget);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, f.copyTarget);
    // Copies depth alone, and depth blits allow only nearest filtering. Later passes sample the
    // copy while the original stays attached for stencil and depth tests.
    gl.glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_DEPTH_BUFFER_BIT, GL_NEAREST);

    // The sun's share at every pixel, collected from the depth copy.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, f.collectTarget);
    gl.glClearColor(1, 0, 1, 0);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    // The collection runs at every pixel. Its target has no depth or stencil, and the lights turn
    // the stencil test back on afterwards.
    gl.glDisable(GL_STENCIL_TEST);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDepthMask(GL_FALSE);
    gl.glUseProgram(f.collect);
    SetMatrix(gl, f.collect, "qorva_MatrixVP", screen);
    SetMatrix(gl, f.collect, "qorva_ObjectToWorld", identity);
    CameraValues(gl, f.collect, f);
    BindTexture(gl, f.collect, "_CameraDepthTexture", 0, f.depthCopy);
    BindTexture(gl, f.collect, "_ShadowMapTexture", 1, f.sunMap);
    glm::vec4 squaredRadii(-INFINITY);
    for (int i = 0; i < 4; ++i)
    {
        const std::string index = std::to_string(i);
        // The shader has four cascade slots. Slots past the last fit repeat its matrix, so that
        // they hold defined values.
        const stableshadowfit::ShadowFit& fit = f.sunFits[std::min(size_t(i), f.sunFits.size() - 1)];
        gl.glUniformMatrix4fv(gl.glGetUniformLocation(f.collect, ("qorva_WorldToShadow" + index).c_str()), 1, GL_FALSE, glm::value_ptr(fit.worldToShadow));
        // Used slots carry the sphere's centre and squared radius. An unused slot gets minus
        // infinity, which no squared distance can be below, so a test against the radius cannot
        // pick it.
        const glm::vec4 sphere = size_t(i) < f.sunFits.size() ? glm::vec4(fit.sphereCenter, fit.sphereRadius * fit.sphereRadius) : glm::vec4(0, 0, 0, -INFINITY);
        squaredRadii[i] = sphere.w;
        gl.glUniform4fv(gl.glGetUniformLocation(f.collect, ("qorva_ShadowSplitSpheres" + index).c_str()), 1, glm::value_ptr(sphere));
    }
    gl.glUniform4fv(gl.glGetUniformLocation(f.collect, "qorva_ShadowSplitSqRadii"), 1, glm::value_ptr(squaredRadii));
    // One minus the strength: a strength of 0.75 gives 0.25, full strength gives 0.
    SetVector(gl, f.collect, "_LightShadowData", 1.0f - kSunShadowStrength, 0, 0, 0);
    // Uses the quad with far-plane rays, whereas the light passes use the near-plane one.
    gl.glDrawArrays(GL_TRIANGLES, f.farFirst, 6);
    gl.glEnable(GL_STENCIL_TEST);

    // The lights, multiplied into the lighting buffer where the stencil marks an object.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, f.lightTarget);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDepthMask(GL_FALSE);
    gl.glStencilFunc(GL_EQUAL, 0x80, 0x80);
    // The lights test the marks but must not change them: later lights and the final pass still
    // read them.
    gl.glStencilMask(0);
    gl.glEnable(GL_BLEND);
    // The result is the shader's output times what is stored, with nothing added. A light that
    // contributes nothing has to output 1, and apart from rounding the order of the lights does
    // not change the product.
    gl.glBlendFuncSeparate(GL_DST_COLOR, GL_ZERO, GL_DST_COLOR, GL_ZERO);
    const float sunLength = std::sqrt(kSunForward[0] * kSunForward[0] + kSunForward[1] * kSunForward[1] + kSunForward[2] * kSunForward[2]);
    // What differs between lights. For point and spot lights pos.w is one over the squared range,
    // so a range of 5 gives 0.04.
    struct LightPass
    {
        GLuint program;
        float pos[4], dir[4], color[4];
    };
    // The mixed light must stay at index 2, since the loop recognizes it by its address. The last
    // entry matters too: its stencil test is still set when the final pass runs.
    const LightPass passes[5] = {
        {f.point, {kInsideLight.position[0], kInsideLight.position[1], kInsideLight.position[2], 1.0f / (kInsideLight.range * kInsideLight.range)},
         {0, 0, 1, 0}, {kInsideLight.color[0], kInsideLight.color[1], kInsideLight.color[2], 1.0f}},
        {f.point, {kNearLight.position[0], kNearLight.position[1], kNearLight.position[2], 1.0f / (kNearLight.range * kNearLight.range)},
         {0, 0, 1, 0}, {kNearLight.color[0], kNearLight.color[1], kNearLight.color[2], 1.0f}},
        {f.point, {kMixedLight.position[0], kMixedLight.position[1], kMixedLight.position[2], 1.0f / (kMixedLight.range * kMixedLight.range)},
         {0, 0, 1, 0}, {kMixedLight.color[0], kMixedLight.color[1], kMixedLight.color[2], 1.0f}},
        {f.spot, {kSpotPosition[0], kSpotPosition[1], kSpotPosition[2], 1.0f / (kSpotRange * kSpotRange)}, {0, -1, 0, 0},
         {kSpotColor[0], kSpotColor[1], kSpotColor[2], 1.0f}},
        {f.sun, {0, 0, 0, 1}, {kSunForward[0] / sunLength, kSunForward[1] / sunLength, kSunForward[2] / sunLength, 0},
         {kSunColor[0], kSunColor[1], kSunColor[2], 1.0f}},
    };
    for (const LightPass& light : passes)
    {
        // The mixed light only where 0x40 marks an object neither lightmapped nor probe lit.
        const GLuint mask = &light == &passes[2] ? 0xC0 : 0x80;
        // The test passes when all bits of mask are set in the stencil. Ground and wall hold 0xC0
        // and pass both masks; the panel holds 0x80, passes 0x80 and fails 0xC0; an empty pixel
        // holds 0 and fails both.
        gl.glStencilFunc(GL_EQUAL, GLint(mask), mask);
        gl.glUseProgram(light.program);
        SetMatrix(gl, light.program, "qorva_MatrixVP", screen);
        SetMatrix(gl, light.program, "qorva_ObjectToWorld", identity);
        SetMatrix(gl, light.program, "qorva_MatrixV", identity);
        // One for each light, because this loop draws them as full-screen quads and not as
        // volumes.
        const float asQuad = 1.0f;
        gl.glUniform1fv(gl.glGetUniformLocation(light.program, "_LightAsQuad"), 1, &asQuad);
        CameraValues(gl, light.program, f);
        gl.glUniform4fv(gl.glGetUniformLocation(light.program, "_LightPos"), 1, light.pos);
        gl.glUniform4fv(gl.glGetUniformLocation(light.program, "_LightDir"), 1, light.dir);
        gl.glUniform4fv(gl.glGetUniformLocation(light.program, "_LightColor"), 1, light.color);
        BindTexture(gl, light.program, "_CameraDepthTexture", 0, f.depthCopy);
        BindTexture(gl, light.program, "_CameraGBufferTexture0", 1, f.gbuffer[0]);
        BindTexture(gl, light.program, "_CameraGBufferTexture2", 2, f.gbuffer[2]);
        if (light.program == f.spot)
        {
            SetMatrix(gl, light.program, "_LightMatrix0", SpotLightMatrix());
            SetMatrix(gl, light.program, "qorva_WorldToShadow0", SpotWorldToShadow());
            SetVector(gl, light.program, "_LightShadowData", 0, 0, 0, 0);
            BindTexture(gl, light.program, "_ShadowMapTexture", 3, f.shadowMap);
            BindTexture(gl, light.program, "_LightTexture0", 4, f.spotCookie);
        }
        // The sun samples the screen-space texture collected above, not its cascade map.
        if (light.program == f.sun)
            BindTexture(gl, light.program, "_ShadowMapTexture", 3, f.collected);
        gl.glDrawArrays(GL_TRIANGLES, f.screenFirst, 6);
    }
    gl.glDisable(GL_BLEND);

    // The picture: the clear colour, the final pass where the stencil marks an object, then the
    // forward-only quad against the depth.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, f.pictureTarget);
    gl.glClearColor(kClearColor[0], kClearColor[1], kClearColor[2], 1.0f);
    // Colour alone is cleared. The depth and stencil attached here are still the G-buffer's, and
    // the two draws that follow test against them.
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glUseProgram(f.final);
    SetMatrix(gl, f.final, "qorva_MatrixVP", screen);
    SetMatrix(gl, f.final, "qorva_ObjectToWorld", identity);
    BindTexture(gl, f.final, "_LightBuffer", 0, f.gbuffer[3]);
    // Relies on the stencil test left by the sun, the last light: equal to 0x80 under mask 0x80,
    // which admits every marked object. Were the mixed light last, its mask of 0xC0 would leave
    // the panel at the clear colour.
    gl.glDrawArrays(GL_TRIANGLES, f.screenFirst, 6);
    gl.glDisable(GL_STENCIL_TEST);
    gl.glEnable(GL_DEPTH_TEST);
    // The forward quad is hidden where the G-buffer holds something nearer. Depth writes go back
    // on here as well.
    gl.glDepthFunc(GL_LEQUAL);
    gl.glDepthMask(GL_TRUE);
    gl.glUseProgram(f.forward);
    SetMatrix(gl, f.forward, "qorva_MatrixVP", f.viewProjection);
    SetMatrix(gl, f.forward, "qorva_ObjectToWorld", identity);
    SetVector(gl, f.forward, "_Color", kForwardQuad.color[0], kForwardQuad.color[1], kForwardQuad.color[2], 1.0f);
    gl.glDrawArrays(GL_TRIANGLES, f.forwardFirst, 6);
    gl.glBindVertexArray(0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Waits until GL has finished, so the measured time holds the rendering and not just the
    // issuing of commands.
    gl.glFinish();
}

// The share of the target's pixels a frame covered (not the clear colour).
double CoveredShare(FrameFixture& f, GLuint readFrameBuffer)
{
    // The clear colour as bytes, rounded to nearest: 0.5 becomes 128.
    const int clear[3] = {int(kClearColor[0] * 255.0f + 0.5f), int(kClearColor[1] * 255.0f + 0.5f), int(kClearColor[2] * 255.0f + 0.5f)};
    return demoenginegl::CoveredShare(f.device->GetApi(), readFrameBuffer, kWidth, kHeight, [&clear](const uint8_t* p) {
        // A pixel counts as covered when some channel is more than 3 steps away from the clear
        // colour, which leaves room for rounding. An object whose colour lies within that distance
        // is counted as uncovered.
        return std::abs(int(p[0]) - clear[0]) > 3 || std::abs(int(p[1]) - clear[1]) > 3 || std::abs(int(p[2]) - clear[2]) > 3;
    });
}

// Common body of both benchmarks: warm up once, measure coverage, then time the loop.
// invalidateAfter is for the raw side, whose GL calls the device does not see.
void RunFrames(benchmark::State& state, void (*frame)(FrameFixture&), bool invalidateAfter)
{
    FrameFixture& f = GetFrameFixture();
    if (!f.ready)
    {
        state.SkipWithError(f.error.c_str());
        return;
    }
    gMeasureCoverage = true;
    frame(f);  // warm: programs linked, targets made
    gMeasureCoverage = false;
    // The raw picture is read after its frame, from its own target; the engine's share was already
    // stored by the callback inside its warm-up frame.
    if (frame == RawFrame)
        f.coveredShare[0] = CoveredShare(f, f.pictureTarget);
    if (invalidateAfter)
        f.device->InvalidateState();
    // Started after the warm-up and the reading back, so neither counts towards the frame rate.
    const BenchmarkWallClock clock;
    for (auto _ : state)
        frame(f);
    RecordBenchmarkRate(frame == RawFrame ? "raw" : "engine", clock.Rate(double(state.iterations())));
    // The timed frames have changed GL state again, and the engine's benchmark comes next on the
    // same context.
    if (invalidateAfter)
        f.device->InvalidateState();
    state.counters["covered_share"] = f.coveredShare[frame == RawFrame ? 0 : 1];
    // Reported on the engine's side, as both rates are recorded by then.
    if (frame == EngineFrame)
        ReportBenchmarkRatio(state, "fps_ratio_engine_to_raw", "engine", "raw");
}

void BM_RawGL_DeferredFrame(benchmark::State& state) { RunFrames(state, RawFrame, true); }
void BM_Engine_DeferredFrame(benchmark::State& state) { RunFrames(state, EngineFrame, false); }
}  // namespace

using demoenginegl::FrameRuns;

// The raw loop is registered first, so its rate exists when the engine's benchmark forms the
// ratio.
BENCHMARK(BM_RawGL_DeferredFrame)->Unit(benchmark::kMillisecond)->Apply(FrameRuns);
BENCHMARK(BM_Engine_DeferredFrame)->Unit(benchmark::kMillisecond)->Apply(FrameRuns);

int main(int argc, char** argv)
{
    demoenginegl::PrepareProcess();
    demoenginegl::RunAndExit(argc, argv);
}
