// The deferred test game's frame drawn by plain OpenGL, without the engine.
//
//   deferred_reference_render <out.png> <scene description> [motion | legacy | hdr | reflections |
//                             depth-normals | legacy-depth-normals | mixed-unmasked] [--monitor <view.png>]
//
// It makes a GL 4.5 core context on Mesa's surfaceless EGL platform and draws what the game's camera
// shows (DemoDeferredSettings.h) with the game's own GLSL: the ground and the wall into four targets
// (RGBA8, RGBA8, RGB10A2, RGB10A2) with a depth-stencil buffer whose stencil marks them, the depth
// copied into a texture, each light as a full-screen quad multiplied into the fourth target where the
// stencil is marked (the point lights first, then the spot light with its shadow map, drawn before
// everything from the caster quad, the directional light last, its share collected to screen space
// from the same caster's map of two stable-fit cascades by the screen-space shadows pass of the
// scene description the demo tool writes, with the quality level's shadow values), the clear colour and the final
// pass where the stencil is marked, then the forward-only quad tested against the depth; it writes the
// picture as a PNG. The lightmapped panel goes into the G-buffer with the Standard shader's lightmapped
// DEFERRED variant (its RGBM lightmap decoded with 5 and 1, the gamma colour space's values), its stencil
// without the 0x40 of the ground and the wall, so that the mixed light (drawn with the point lights,
// read mask 0xC0) leaves it alone; with "mixed-unmasked" the mixed light reads 0x80 as the others do.
// The baked-only light is not drawn. With "motion" the picture is the camera's motion-vector texture of the second frame
// instead (the camera and the wall moved by their steps), shown as the game's effect shows it: the
// G-buffer depth of the moved scene (the forward quad only in the depth buffer, not in the copy), the
// camera's motion over the screen from the copy, then the moved wall's and the moved panel's own motion
// against the depth.
// With "legacy" the frame is drawn as the legacy deferred lighting path draws it: the objects' normals
// into one target (the stencil marking them), the lights multiplied into an RGBA8 light buffer cleared
// to 1 with the legacy variant of the light GLSL, then the objects again with their final pass reading
// the light buffer (the panel with the Standard shader's lightmapped PREPASSFINAL), the forward-only quad
// last. With "hdr" the lighting buffer is a half-float picture
// cleared to the clear colour: the lit pass writes its ambient light there, the lights add to it (One
// One), there is no final pass, and the picture is copied into 8 bits at the end.
// With "--monitor" the monitor shot is drawn: the monitor camera's view (a picture this program drew,
// given as a PNG) becomes a bilinear texture of the picture's size, and the monitor screen shows it,
// drawn with its own GLSL after the forward-only quad against the depth.
#include "../DemoDeferredSettings.h"
#include "../DemoSceneDescription.h"
#include "DemoGBufferReference.h"
#include "DemoPictures.h"
#include "StableShadowFit.h"
#include "ReferenceGLContext.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace demodeferred;
using demogbuffer::BindTexture;
using demogbuffer::CompileStage;
using demogbuffer::Framebuffer;

int Fail(const char* what) { return referencegl::Fail("deferred_reference_render", what); }

GLuint Program(const char* glsl, const std::string& defines = "")
{
    const GLuint vs = CompileStage(GL_VERTEX_SHADER, defines, glsl), fs = CompileStage(GL_FRAGMENT_SHADER, defines, glsl);
    return referencegl::LinkProgram(vs, fs, {"in_POSITION0", "in_TEXCOORD0", "in_NORMAL0", "in_TEXCOORD1"});
}

// Column-major 4 x 4 matrices.
struct Matrix
{
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

Matrix Multiply(const Matrix& a, const Matrix& b)
{
    Matrix r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
        {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += a.m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = s;
        }
    return r;
}

const float kAspect = float(kPictureWidth) / float(kPictureHeight);

Matrix Projection()
{
    const float f = 1.0f / std::tan(kFieldOfView * 0.5f * 3.14159265358979f / 180.0f);
    Matrix p;
    p.m[0] = f / kAspect;
    p.m[5] = f;
    p.m[10] = (kFar + kNear) / (kNear - kFar);
    p.m[11] = -1.0f;
    p.m[14] = 2.0f * kFar * kNear / (kNear - kFar);
    p.m[15] = 0.0f;
    return p;
}

// The camera's position: its first one, or moved by its step.
float gCamera[3] = {kCameraPosition[0], kCameraPosition[1], kCameraPosition[2]};

// Camera space looks down -z from the camera position along +z.
Matrix View(const float* position = gCamera)
{
    Matrix v;
    v.m[10] = -1.0f;
    v.m[12] = -position[0];
    v.m[13] = -position[1];
    v.m[14] = position[2];
    return v;
}

// From camera space looking down +z to the world.
Matrix CameraToWorld()
{
    Matrix m;
    m.m[12] = gCamera[0];
    m.m[13] = gCamera[1];
    m.m[14] = gCamera[2];
    return m;
}

Matrix Translation(const float* t)
{
    Matrix m;
    m.m[12] = t[0];
    m.m[13] = t[1];
    m.m[14] = t[2];
    return m;
}

// The full-screen projection of the quads: 0..1 onto the target.
Matrix ScreenProjection()
{
    Matrix p;
    p.m[0] = 2.0f;
    p.m[5] = 2.0f;
    p.m[12] = -1.0f;
    p.m[13] = -1.0f;
    return p;
}

// The camera-space ray of a viewport corner at distance z: x and y unprojected at the depth
// 2 (z - near) / far - 1, z kept.
void CornerRay(float x, float y, float z, float out[3])
{
    const Matrix p = Projection();
    // The perspective projection's inverse: x = X / p0, y = Y / p5, w from the depth.
    const float ndcZ = 2.0f * ((z - kNear) / kFar) - 1.0f;
    const float viewZ = p.m[14] / (-ndcZ - p.m[10]);   // z of camera space (negative)
    const float w = -viewZ;
    out[0] = (2.0f * x - 1.0f) * w / p.m[0];
    out[1] = (2.0f * y - 1.0f) * w / p.m[5];
    out[2] = z;
}

// A matrix from its rows.
Matrix Rows(const float r[4][4])
{
    Matrix m;
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c)
            m.m[c * 4 + row] = r[row][c];
    return m;
}

// The perspective projection of a cotangent (-1..1 depth, looking down -z).
Matrix PerspectiveCotan(float cotangent, float zNear, float zFar)
{
    const float d = zNear - zFar;
    const float r[4][4] = {{cotangent, 0, 0, 0}, {0, cotangent, 0, 0}, {0, 0, (zNear + zFar) / d, 2.0f * zNear * zFar / d}, {0, 0, -1, 0}};
    return Rows(r);
}

// The spot light's world-to-light matrix: its right (+x), up (+z) and forward (-y) axes from its position.
Matrix SpotWorldToLight()
{
    const float* p = kSpotPosition;
    const float r[4][4] = {{1, 0, 0, -p[0]}, {0, 0, 1, -p[2]}, {0, -1, 0, p[1]}, {0, 0, 0, 1}};
    return Rows(r);
}

float SpotCotangent()
{
    const float h = kSpotAngle * 0.5f / 360.0f * 2.0f * 3.14159265358979323846f;
    return std::cos(h) / std::sin(h);
}

// The shadow map's view-projection: the light's view (z flipped to look down -z), the perspective
// from the shadow near plane to the range.
Matrix SpotShadowViewProjection()
{
    const float nearPlane = std::max(kSpotShadowNearPlane, std::min(0.1f, 0.01f * kSpotRange));
    const float flip[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}};
    return Multiply(PerspectiveCotan(SpotCotangent(), nearPlane, kSpotRange), Multiply(Rows(flip), SpotWorldToLight()));
}

Matrix SpotWorldToShadow()
{
    const float scaleBias[4][4] = {{0.5f, 0, 0, 0.5f}, {0, 0.5f, 0, 0.5f}, {0, 0, 0.5f, 0.5f}, {0, 0, 0, 1}};
    return Multiply(Rows(scaleBias), SpotShadowViewProjection());
}

// The spot's light matrix: translation (0.5, 0.5, 0) x perspective (near 0, far the range) x scale
// (-0.5, -0.5, 1) x world-to-light.
Matrix SpotLightMatrix()
{
    const float t[4][4] = {{1, 0, 0, 0.5f}, {0, 1, 0, 0.5f}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const float s[4][4] = {{-0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    return Multiply(Multiply(Multiply(Rows(t), PerspectiveCotan(SpotCotangent(), 0.0f, kSpotRange)), Rows(s)), SpotWorldToLight());
}

void SetMatrix(GLuint program, const char* name, const Matrix& m) { glUniformMatrix4fv(glGetUniformLocation(program, name), 1, GL_FALSE, m.m); }

// Vertices of 8 floats: position, texture coordinates, normal; with `lightmapUVs` 10, the lightmap's
// coordinates last.
void Draw(const std::vector<float>& vertices, bool lightmapUVs = false)
{
    const GLsizei stride = GLsizei((lightmapUVs ? 10 : 8) * sizeof(float));
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    for (GLuint a = 0; a < 3; ++a)
        glEnableVertexAttribArray(a);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(5 * sizeof(float)));
    if (lightmapUVs)
    {
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(8 * sizeof(float)));
    }
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size() * sizeof(float) / size_t(stride)));
    if (lightmapUVs)
        glDisableVertexAttribArray(3);
    glDeleteBuffers(1, &buffer);
}

// With `uvs` the corners' texture coordinates 0..1 (as the demo tool's quad mesh), else 0.
std::vector<float> QuadVertices(const Quad& quad, bool uvs = false)
{
    const float cornerUVs[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    std::vector<float> v;
    for (int i : {0, 1, 2, 0, 2, 3})
    {
        v.insert(v.end(), {quad.corners[i][0], quad.corners[i][1], quad.corners[i][2], uvs ? cornerUVs[i][0] : 0.0f, uvs ? cornerUVs[i][1] : 0.0f});
        v.insert(v.end(), {quad.normal[0], quad.normal[1], quad.normal[2]});
    }
    return v;
}

// The lightmapped panel's vertices: both UV sets the corners' 0..1 (as the demo tool's quad mesh).
std::vector<float> PanelVertices()
{
    const float uvs[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    std::vector<float> v;
    for (int i : {0, 1, 2, 0, 2, 3})
    {
        v.insert(v.end(), {kPanel.corners[i][0], kPanel.corners[i][1], kPanel.corners[i][2], uvs[i][0], uvs[i][1]});
        v.insert(v.end(), {kPanel.normal[0], kPanel.normal[1], kPanel.normal[2], uvs[i][0], uvs[i][1]});
    }
    return v;
}

// The full-screen quad: texture coordinates 0..1 and, as normals, the corners' camera-space rays at
// the given distance.
std::vector<float> ScreenQuad(float distance = kNear * 1.001f)
{
    const float corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    std::vector<float> v;
    for (const auto& c : corners)
    {
        float ray[3];
        CornerRay(c[0], c[1], distance, ray);
        v.insert(v.end(), {c[0], c[1], 0.0f, c[0], c[1], ray[0], ray[1], ray[2]});
    }
    return v;
}

// The full-screen quad whose normals are the far plane's corner rays (camera space, +z forward), as
// the screen-space shadows pass reads them.
std::vector<float> FarRayQuad()
{
    const Matrix p = Projection();
    const float corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    std::vector<float> v;
    for (const auto& c : corners)
        v.insert(v.end(), {c[0], c[1], 0.0f, c[0], c[1], (2.0f * c[0] - 1.0f) * kFar / p.m[0], (2.0f * c[1] - 1.0f) * kFar / p.m[5], kFar});
    return v;
}

// A GLSL text of the scene description without its "#version" line (Compile writes its own).
std::string WithoutVersion(const std::string& text)
{
    return text.rfind("#version", 0) == 0 ? text.substr(text.find('\n') + 1) : text;
}

GLuint Texture(GLenum internal, GLenum format, GLenum type)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), kPictureWidth, kPictureHeight, 0, format, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

GLuint DepthStencilTexture() { return Texture(GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8); }

// A 16-bit depth texture compared on lookup with the filter given, bound as the only target of a
// frame buffer of its own and its viewport.
GLuint ShadowMapTarget(int width, int height, GLint filter)
{
    GLuint map = 0;
    glGenTextures(1, &map);
    glBindTexture(GL_TEXTURE_2D, map);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, width, height, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindFramebuffer(GL_FRAMEBUFFER, Framebuffer({}, 0));
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, map, 0);
    glDrawBuffer(GL_NONE);
    glViewport(0, 0, width, height);
    return map;
}

// The spot light's cookie: bilinear, clamped, no mips.
GLuint SpotCookie()
{
    uint8_t texels[kSpotCookieSize * kSpotCookieSize * 4];
    for (int y = 0; y < kSpotCookieSize; ++y)
        for (int x = 0; x < kSpotCookieSize; ++x)
        {
            uint8_t* texel = texels + (y * kSpotCookieSize + x) * 4;
            texel[0] = texel[1] = texel[2] = 255;
            texel[3] = SpotCookieAlpha(x, y);
        }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSpotCookieSize, kSpotCookieSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

// An RGBA8 texture of the texels given: bilinear, clamped, no mips.
// A bilinear, clamped RGBA8 texture of the texels (bottom row first).
GLuint LinearTexture(int width, int height, const uint8_t* texels)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

GLuint SmallTexture(int size, const uint8_t* texels) { return LinearTexture(size, size, texels); }

// A picture (top row first) as a linear texture, its bottom row first as GL keeps a render texture.
GLuint PictureTexture(const demopictures::Picture& picture)
{
    std::vector<uint8_t> texels(size_t(picture.width) * picture.height * 4, 255);
    for (int row = 0; row < picture.height; ++row)
        for (int column = 0; column < picture.width; ++column)
            for (int k = 0; k < 3; ++k)
                texels[(size_t(picture.height - 1 - row) * picture.width + column) * 4 + k] = picture.rgb[(size_t(row) * picture.width + column) * 3 + k];
    return LinearTexture(picture.width, picture.height, texels.data());
}

GLuint PanelLightmap()
{
    uint8_t texels[kPanelLightmapSize * kPanelLightmapSize * 4];
    for (int y = 0; y < kPanelLightmapSize; ++y)
        for (int x = 0; x < kPanelLightmapSize; ++x)
            PanelLightmapTexel(x, y, texels + (y * kPanelLightmapSize + x) * 4);
    return SmallTexture(kPanelLightmapSize, texels);
}

// The panel's Standard pass values: its albedo texture (white), colour, lightmap and tiling-offsets.
void SetPanelValues(GLuint program, const float* step, GLuint white, GLuint lightmap)
{
    SetMatrix(program, "qorva_ObjectToWorld", Translation(step));
    glUniform4f(glGetUniformLocation(program, "_MainTex_ST"), 1.0f, 1.0f, 0.0f, 0.0f);
    glUniform4fv(glGetUniformLocation(program, "qorva_LightmapST"), 1, kPanelLightmapST);
    glUniform4fv(glGetUniformLocation(program, "qorva_Lightmap_HDR"), 1, kPanelLightmapDecode);
    glUniform4f(glGetUniformLocation(program, "_Color"), kPanel.color[0], kPanel.color[1], kPanel.color[2], 1.0f);
    glUniform4f(glGetUniformLocation(program, "qorva_FogParams"), 0.0f, 0.0f, 0.0f, 0.0f);
    BindTexture(program, "_MainTex", 6, white);
    BindTexture(program, "qorva_Lightmap", 7, lightmap);
}

// A cube map of the game's 4 x 4 faces: bilinear, no mips.
GLuint CubeMap(const float faces[6][3])
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
    for (int f = 0; f < 6; ++f)
    {
        uint8_t texels[kCubeSize * kCubeSize * 4];
        for (int y = 0; y < kCubeSize; ++y)
            for (int x = 0; x < kCubeSize; ++x)
            {
                for (int c = 0; c < 3; ++c)
                    texels[(y * kCubeSize + x) * 4 + c] = CubeTexel(faces[f], c, x, y);
                texels[(y * kCubeSize + x) * 4 + 3] = 255;
            }
        glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0, GL_RGBA8, kCubeSize, kCubeSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    return texture;
}

// The camera values every light pass reads.
void SetCameraValues(GLuint program)
{
    const double near = kNear, far = kFar;
    const double x = 1.0 - far / near, y = far / near;
    glUniform4f(glGetUniformLocation(program, "_ZBufferParams"), float(x), float(y), float(x / far), float(y / far));
    glUniform4f(glGetUniformLocation(program, "_ScreenParams"), float(kPictureWidth), float(kPictureHeight), 1.0f + 1.0f / kPictureWidth,
                1.0f + 1.0f / kPictureHeight);
    SetMatrix(program, "qorva_CameraToWorld", CameraToWorld());
}
}  // namespace

// The picture of a framebuffer's first colour target, top row first, written as PNG; the context ends.
int WritePicture(GLuint framebuffer, const char* path, referencegl::SurfacelessContext& egl)
{
    glFinish();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    return referencegl::WritePicture(egl, kPictureWidth, kPictureHeight, path, "deferred_reference_render");
}

int main(int argc, char** argv)
{
    // The mode and the monitor's view, in any order.
    std::string mode, monitorView;
    bool argumentsRead = argc >= 3;
    for (int i = 3; i < argc; ++i)
    {
        if (std::string(argv[i]) == "--monitor" && i + 1 < argc && monitorView.empty())
            monitorView = argv[++i];
        else if (mode.empty())
            mode = argv[i];
        else
            argumentsRead = false;
    }
    // The depth-normals shot comes after the motion shot: the camera and the wall have moved.
    const bool depthNormals = mode == "depth-normals" || mode == "legacy-depth-normals";
    const bool motion = mode == "motion" || depthNormals;
    const bool legacy = mode == "legacy" || mode == "legacy-depth-normals";
    const bool hdr = mode == "hdr";
    const bool reflections = mode == "reflections";
    // The mixed light drawn onto every object, lightmapped or not (what the stencil test prevents).
    const bool mixedUnmasked = mode == "mixed-unmasked";
    demoscene::SceneData scene;
    demopictures::Picture monitorPicture;
    if (!argumentsRead || (!mode.empty() && !motion && !legacy && !hdr && !reflections && !mixedUnmasked) ||
        (!monitorView.empty() && (motion || !demopictures::ReadPng(monitorView, monitorPicture))) || !demoscene::ReadSceneDescription(argv[2], scene))
        return Fail("usage: deferred_reference_render <out.png> <scene description> [motion | legacy | hdr | reflections | depth-normals | "
                    "legacy-depth-normals | mixed-unmasked] [--monitor <view.png>]");
    if (motion)
        for (int i = 0; i < 3; ++i)
            gCamera[i] += kCameraStep[i];
    referencegl::SurfacelessContext egl;
    if (const char* failed = egl.Make())
        return Fail(failed);

    const GLuint litProgram = Program(kDeferredLitGLSL), forwardProgram = Program(kForwardColorGLSL);
    const GLuint directionalProgram = Program(kDeferredLightGLSL), pointProgram = Program(kDeferredLightGLSL, "#define DEMO_POINT 1\n");
    const GLuint finalProgram = Program(kDeferredFinalGLSL);
    const GLuint objectMotionProgram = Program(kObjectMotionGLSL), cameraMotionProgram = Program(kCameraMotionGLSL);
    const GLuint showProgram = Program(kShowMotionGLSL);
    const GLuint baseProgram = Program(kLegacyBaseGLSL), legacyFinalProgram = Program(kLegacyFinalGLSL);
    const GLuint hdrLitProgram = Program(kDeferredLitGLSL, "#define DEMO_HDR 1\n");
    const GLuint hdrDirectional = Program(kDeferredLightGLSL, "#define DEMO_HDR 1\n");
    const GLuint hdrPoint = Program(kDeferredLightGLSL, "#define DEMO_HDR 1\n#define DEMO_POINT 1\n");
    if (hdrLitProgram == 0 || hdrDirectional == 0 || hdrPoint == 0)
        return Fail("the HDR shaders do not build");
    const GLuint legacyDirectional = Program(kDeferredLightGLSL, "#define DEMO_LEGACY 1\n");
    const GLuint legacyPoint = Program(kDeferredLightGLSL, "#define DEMO_LEGACY 1\n#define DEMO_POINT 1\n");
    if (baseProgram == 0 || legacyFinalProgram == 0 || legacyDirectional == 0 || legacyPoint == 0)
        return Fail("the legacy shaders do not build");
    // The shadowed spot light's variant, as the mode draws it.
    const std::string spotDefines = std::string(legacy ? "#define DEMO_LEGACY 1\n" : "") + (hdr ? "#define DEMO_HDR 1\n" : "") +
                                    "#define DEMO_SPOT 1\n#define DEMO_SHADOWS 1\n";
    const GLuint spotProgram = Program(kDeferredLightGLSL, spotDefines), casterProgram = Program(demoglsl::kDepthOnlyGLSL);
    if (spotProgram == 0 || casterProgram == 0)
        return Fail("the spot light's shaders do not build");
    const std::string sunDefines = std::string(legacy ? "#define DEMO_LEGACY 1\n" : "") + (hdr ? "#define DEMO_HDR 1\n" : "") +
                                   "#define DEMO_SCREEN_SHADOWS 1\n";
    const GLuint sunProgram = Program(kDeferredLightGLSL, sunDefines);
    const std::string collectGLSL = WithoutVersion(scene.screenSpaceShadowsGLSL);
    const GLuint collectProgram = Program(collectGLSL.c_str());
    if (sunProgram == 0 || collectProgram == 0)
        return Fail("the sun's shaders do not build");
    if (litProgram == 0 || forwardProgram == 0 || directionalProgram == 0 || pointProgram == 0 || finalProgram == 0 || objectMotionProgram == 0 ||
        cameraMotionProgram == 0 || showProgram == 0)
        return Fail("the shaders do not build");
    // The lightmapped panel's Standard passes: DEFERRED's lightmapped variant (HDR with the HDR
    // camera), or PREPASSBASE and PREPASSFINAL's lightmapped variant.
    const std::string lightmapDefines = std::string("#define DEMO_LIGHTMAP 1\n") + (hdr ? "#define DEMO_HDR 1\n" : "");
    const GLuint panelGeometry =
        legacy ? Program((std::string(kStandardPassesVertexGLSL) + kStandardPrePassBaseFragmentGLSL).c_str())
               : Program((std::string(kStandardLightmapVertexGLSL) + kStandardDeferredFragmentGLSL).c_str(), lightmapDefines);
    const GLuint panelFinal = Program((std::string(kStandardLightmapVertexGLSL) + kStandardPrePassFinalFragmentGLSL).c_str(), lightmapDefines);
    if (panelGeometry == 0 || panelFinal == 0)
        return Fail("the panel's shaders do not build");
    const uint8_t whiteTexels[16 * 4] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                         255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                         255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    const GLuint white = SmallTexture(4, whiteTexels), panelLightmap = PanelLightmap();
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);

    // The spot light's shadow map: a 16-bit depth texture compared on lookup, one texel at a time, with
    // the caster quad's depth seen from the light.
    const GLuint shadowMap = ShadowMapTarget(kSpotShadowResolution, kSpotShadowResolution, GL_NEAREST);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glUseProgram(casterProgram);
    SetMatrix(casterProgram, "qorva_MatrixVP", SpotShadowViewProjection());
    SetMatrix(casterProgram, "qorva_ObjectToWorld", Matrix());
    Draw(QuadVertices(kCasterQuad));
    glDisable(GL_DEPTH_TEST);

    // The sun's map: the quality level's cascades (1, 2 side by side in a map half as high, or 2 x 2
    // tiles) fitted as the engine's stable fit does over the caster quad, the receivers (the ground,
    // the wall and the forward quad, grown by 0.01) giving the depth range; the caster drawn into
    // each tile; compared bilinearly with more than one cascade.
    const int cascades = scene.shadows.cascades == 2 || scene.shadows.cascades == 4 ? scene.shadows.cascades : 1;
    const int columns = cascades == 1 ? 1 : 2, rows = cascades == 4 ? 2 : 1;
    const int sunMapWidth = kSunShadowResolution, sunMapHeight = cascades == 2 ? kSunShadowResolution / 2 : kSunShadowResolution;
    const int tileSize = sunMapWidth / columns;
    std::vector<float> fractions = {0.0f, 1.0f};
    if (cascades == 2)
        fractions = {0.0f, scene.shadows.cascadeSplits[0], 1.0f};
    else if (cascades == 4)
        fractions = {0.0f, scene.shadows.cascadeSplits[0], scene.shadows.cascadeSplits[1], scene.shadows.cascadeSplits[2], 1.0f};
    const glm::vec3 sunForward = glm::normalize(glm::vec3(kSunForward[0], kSunForward[1], kSunForward[2]));
    // The shortest rotation of +z onto the sun's forward direction.
    const glm::quat sunRotation = glm::normalize(glm::quat(1.0f + sunForward.z, glm::cross(glm::vec3(0, 0, 1), sunForward)));
    glm::vec3 casterMin(1e30f), casterMax(-1e30f), receiverMin(1e30f), receiverMax(-1e30f);
    for (const auto& corner : kCasterQuad.corners)
    {
        casterMin = glm::min(casterMin, glm::vec3(corner[0], corner[1], corner[2]));
        casterMax = glm::max(casterMax, glm::vec3(corner[0], corner[1], corner[2]));
    }
    for (const Quad* quad : {&kGround, &kWall, &kForwardQuad, &kPanel})
        for (const auto& corner : quad->corners)
        {
            receiverMin = glm::min(receiverMin, glm::vec3(corner[0], corner[1], corner[2]) - glm::vec3(0.01f));
            receiverMax = glm::max(receiverMax, glm::vec3(corner[0], corner[1], corner[2]) + glm::vec3(0.01f));
        }
    const glm::mat4 cameraProjection = glm::make_mat4(Projection().m), viewToWorld = glm::inverse(glm::make_mat4(View().m));
    std::vector<stableshadowfit::ShadowFit> fits;
    for (int i = 0; i < cascades; ++i)
        fits.push_back(stableshadowfit::FitDirectionalShadow(cameraProjection, viewToWorld, kFieldOfView, kNear, kFar, scene.shadows.distance,
                                                             sunRotation, casterMin, casterMax, tileSize, scene.shadows.nearPlaneOffset,
                                                             fractions[size_t(i)], fractions[size_t(i) + 1], cascades, i % columns, i / columns,
                                                             columns, rows, &receiverMin, &receiverMax));
    const GLuint sunMap = ShadowMapTarget(sunMapWidth, sunMapHeight, cascades > 1 ? GL_LINEAR : GL_NEAREST);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glUseProgram(casterProgram);
    for (int i = 0; i < cascades; ++i)
    {
        const stableshadowfit::ShadowFit& fit = fits[size_t(i)];
        const int x = (i % columns) * tileSize, y = (i / columns) * tileSize;
        glViewport(x, y, tileSize, tileSize);
        if (cascades == 1)
        {
            glEnable(GL_SCISSOR_TEST);
            glScissor(x + 1, y + 1, tileSize - 2, tileSize - 2);
        }
        const glm::mat4 lightViewProjection = fit.projection * fit.worldToLightView;
        glUniformMatrix4fv(glGetUniformLocation(casterProgram, "qorva_MatrixVP"), 1, GL_FALSE, glm::value_ptr(lightViewProjection));
        Draw(QuadVertices(kCasterQuad));
        glDisable(GL_SCISSOR_TEST);
    }
    glDisable(GL_DEPTH_TEST);
    glViewport(0, 0, kPictureWidth, kPictureHeight);

    // The G-buffer: albedo, nothing, normal, lighting; the depth-stencil buffer marks the objects.
    const GLuint gbuffer0 = Texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE), gbuffer1 = Texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    const GLuint gbuffer2 = Texture(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV);
    // In HDR the lighting buffer is the half-float camera target, cleared to the clear colour first.
    const GLuint gbuffer3 = hdr ? Texture(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT) : Texture(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV);
    const GLuint depthStencil = DepthStencilTexture(), depthCopy = DepthStencilTexture();
    const GLuint normalsTarget = Texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    const GLuint gbufferTarget = legacy ? Framebuffer({normalsTarget}, depthStencil) : Framebuffer({gbuffer0, gbuffer1, gbuffer2, gbuffer3}, depthStencil);
    const float clearZero[4] = {0, 0, 0, 0};
    const float clearColor[4] = {kClearColor[0], kClearColor[1], kClearColor[2], 1.0f};
    for (int i = 0; i < (legacy ? 1 : 4); ++i)
        glClearBufferfv(GL_COLOR, i, hdr && i == 3 ? clearColor : clearZero);
    glClearBufferfi(GL_DEPTH_STENCIL, 0, 1.0f, 0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    // The ground and the wall: a deferred object (0x80) neither lightmapped nor probe lit (0x40); the
    // panel only 0x80.
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0xC0, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glStencilMask(0xEF);
    const GLuint geometryProgram = legacy ? baseProgram : (hdr ? hdrLitProgram : litProgram);
    glUseProgram(geometryProgram);
    SetMatrix(geometryProgram, "qorva_MatrixVP", Multiply(Projection(), View()));
    SetMatrix(geometryProgram, "qorva_ObjectToWorld", Matrix());
    glUniform4f(glGetUniformLocation(geometryProgram, "qorva_Ambient"), kAmbient[0], kAmbient[1], kAmbient[2], 1.0f);
    const float noStep[3] = {0, 0, 0};
    const float* wallStep = motion ? kWallStep : noStep;
    const float* panelStep = motion ? kPanelStep : noStep;
    for (const Quad* quad : {&kGround, &kWall})
    {
        SetMatrix(geometryProgram, "qorva_ObjectToWorld", quad == &kWall ? Translation(wallStep) : Matrix());
        glUniform4f(glGetUniformLocation(geometryProgram, "_Color"), quad->color[0], quad->color[1], quad->color[2], 1.0f);
        Draw(QuadVertices(*quad));
    }
    glStencilFunc(GL_ALWAYS, 0x80, 0xFF);
    glUseProgram(panelGeometry);
    SetMatrix(panelGeometry, "qorva_MatrixVP", Multiply(Projection(), View()));
    SetPanelValues(panelGeometry, panelStep, white, panelLightmap);
    Draw(PanelVertices(), true);

    // The depth, readable.
    const GLuint copyTarget = Framebuffer({}, depthCopy);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, gbufferTarget);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copyTarget);
    glBlitFramebuffer(0, 0, kPictureWidth, kPictureHeight, 0, 0, kPictureWidth, kPictureHeight, GL_DEPTH_BUFFER_BIT, GL_NEAREST);

    // The sun's share at every pixel, collected from the depth copy into a texture cleared to
    // (1, 0, 1, 0); the cascades past the count repeat the last one's matrix with no sphere.
    const GLuint collected = Texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    glBindFramebuffer(GL_FRAMEBUFFER, Framebuffer({collected}, 0));
    const float collectClear[4] = {1, 0, 1, 0};
    glClearBufferfv(GL_COLOR, 0, collectClear);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glUseProgram(collectProgram);
    SetMatrix(collectProgram, "qorva_MatrixVP", ScreenProjection());
    SetMatrix(collectProgram, "qorva_ObjectToWorld", Matrix());
    SetCameraValues(collectProgram);
    BindTexture(collectProgram, "_CameraDepthTexture", 0, depthCopy);
    BindTexture(collectProgram, "_ShadowMapTexture", 1, sunMap);
    {
        const float none = -std::numeric_limits<float>::infinity();
        glm::vec4 squaredRadii(none);
        for (int i = 0; i < 4; ++i)
        {
            const std::string index = std::to_string(i);
            const stableshadowfit::ShadowFit& fit = fits[size_t(std::min(i, cascades - 1))];
            glUniformMatrix4fv(glGetUniformLocation(collectProgram, ("qorva_WorldToShadow" + index).c_str()), 1, GL_FALSE,
                               glm::value_ptr(fit.worldToShadow));
            const glm::vec4 sphere = i < cascades ? glm::vec4(fit.sphereCenter, fit.sphereRadius * fit.sphereRadius) : glm::vec4(0, 0, 0, none);
            squaredRadii[i] = sphere.w;
            glUniform4fv(glGetUniformLocation(collectProgram, ("qorva_ShadowSplitSpheres" + index).c_str()), 1, glm::value_ptr(sphere));
        }
        glUniform4fv(glGetUniformLocation(collectProgram, "qorva_ShadowSplitSqRadii"), 1, glm::value_ptr(squaredRadii));
    }
    glUniform4f(glGetUniformLocation(collectProgram, "_LightShadowData"), 1.0f - kSunShadowStrength, 0.0f, 0.0f, 0.0f);
    Draw(FarRayQuad());
    glBindFramebuffer(GL_FRAMEBUFFER, gbufferTarget);
    glEnable(GL_STENCIL_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);

    if (depthNormals)
    {
        // The depth-normals texture: cleared, the G-buffer's depth and normals combined where an object
        // is, then the forward quad (drawn into the depth first, as the forward pass does) with the
        // depth-normals shader against that depth; the effect shows it.
        const GLuint combineProgram = Program(kCombineDepthNormalsGLSL, legacy ? "#define DEMO_LEGACY 1\n" : "");
        const GLuint objectProgram = Program(kDepthNormalsGLSL), showDepthNormals = Program(kShowCameraDepthNormalsGLSL);
        if (combineProgram == 0 || objectProgram == 0 || showDepthNormals == 0)
            return Fail("the depth-normals shaders do not build");
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        const GLuint depthNormalsTexture = Texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
        glBindFramebuffer(GL_FRAMEBUFFER, Framebuffer({depthNormalsTexture}, depthStencil));
        const float clearDepthNormals[4] = {0.5f, 0.5f, 1.0f, 1.0f};
        glClearBufferfv(GL_COLOR, 0, clearDepthNormals);
        glUseProgram(combineProgram);
        SetMatrix(combineProgram, "qorva_MatrixVP", ScreenProjection());
        SetMatrix(combineProgram, "qorva_ObjectToWorld", Matrix());
        SetCameraValues(combineProgram);
        glUniform4f(glGetUniformLocation(combineProgram, "_ProjectionParams"), 1.0f, kNear, kFar, 1.0f / kFar);
        BindTexture(combineProgram, "_CameraDepthTexture", 0, depthCopy);
        BindTexture(combineProgram, legacy ? "_CameraNormalsTexture" : "_CameraGBufferTexture2", 1, legacy ? normalsTarget : gbuffer2);
        Draw(ScreenQuad());
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glUseProgram(forwardProgram);
        SetMatrix(forwardProgram, "qorva_MatrixVP", Multiply(Projection(), View()));
        SetMatrix(forwardProgram, "qorva_ObjectToWorld", Matrix());
        Draw(QuadVertices(kForwardQuad));
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glUseProgram(objectProgram);
        SetMatrix(objectProgram, "qorva_MatrixVP", Multiply(Projection(), View()));
        SetMatrix(objectProgram, "qorva_MatrixV", View());
        SetMatrix(objectProgram, "qorva_ObjectToWorld", Matrix());
        glUniform4f(glGetUniformLocation(objectProgram, "_ProjectionParams"), 1.0f, kNear, kFar, 1.0f / kFar);
        Draw(QuadVertices(kForwardQuad));
        glDisable(GL_DEPTH_TEST);
        const GLuint picture = Texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
        const GLuint pictureTarget = Framebuffer({picture}, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, pictureTarget);
        glUseProgram(showDepthNormals);
        SetMatrix(showDepthNormals, "qorva_MatrixVP", ScreenProjection());
        SetMatrix(showDepthNormals, "qorva_ObjectToWorld", Matrix());
        BindTexture(showDepthNormals, "_CameraDepthNormalsTexture", 0, depthNormalsTexture);
        Draw(ScreenQuad());
        return WritePicture(pictureTarget, argv[1], egl);
    }

    if (reflections)
    {
        // The reflections target: the default reflection over every object pixel, then the probes
        // blended over it (the larger first) where the stencil marks an object, then multiplied into
        // the lighting buffer.
        const GLuint reflectionProgram = Program(kDeferredReflectionGLSL), combineProgram = Program(kReflectionCombineGLSL);
        if (reflectionProgram == 0 || combineProgram == 0)
            return Fail("the reflection shaders do not build");
        glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
        const GLuint cubes[3] = {CubeMap(kDefaultReflectionFaces), CubeMap(kLargeProbe.faceColors), CubeMap(kSmallProbe.faceColors)};
        const GLuint reflectionsTexture = Texture(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV);
        glBindFramebuffer(GL_FRAMEBUFFER, Framebuffer({reflectionsTexture}, depthStencil));
        glClearBufferfv(GL_COLOR, 0, clearZero);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_STENCIL_TEST);
        glStencilMask(0);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ZERO);
        glUseProgram(reflectionProgram);
        SetMatrix(reflectionProgram, "qorva_MatrixVP", ScreenProjection());
        SetMatrix(reflectionProgram, "qorva_ObjectToWorld", Matrix());
        SetMatrix(reflectionProgram, "qorva_MatrixV", Matrix());
        glUniform1f(glGetUniformLocation(reflectionProgram, "_LightAsQuad"), 1.0f);
        SetCameraValues(reflectionProgram);
        BindTexture(reflectionProgram, "_CameraDepthTexture", 0, depthCopy);
        BindTexture(reflectionProgram, "_CameraGBufferTexture1", 1, gbuffer1);
        BindTexture(reflectionProgram, "_CameraGBufferTexture2", 2, gbuffer2);
        glUniform1i(glGetUniformLocation(reflectionProgram, "qorva_SpecCube0"), 3);
        glUniform4f(glGetUniformLocation(reflectionProgram, "qorva_SpecCube0_HDR"), 1.0f, 0.01f, 0.0f, 0.0f);
        const float inf = INFINITY;
        const auto probe = [&](GLuint cube, const float boxMin[3], const float boxMax[3], float blend) {
            glActiveTexture(GL_TEXTURE3);
            glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
            glUniform4f(glGetUniformLocation(reflectionProgram, "qorva_SpecCube0_BoxMin"), boxMin[0], boxMin[1], boxMin[2], 1.0f);
            glUniform4f(glGetUniformLocation(reflectionProgram, "qorva_SpecCube0_BoxMax"), boxMax[0], boxMax[1], boxMax[2], 1.0f);
            glUniform4f(glGetUniformLocation(reflectionProgram, "qorva_SpecCube1_ProbePosition"), 0.0f, 0.0f, 0.0f, blend);
            Draw(ScreenQuad());
        };
        const float everywhereMin[3] = {-inf, -inf, -inf}, everywhereMax[3] = {inf, inf, inf};
        probe(cubes[0], everywhereMin, everywhereMax, 1.0f);
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_EQUAL, 0x80, 0x80);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        for (const ProbeSetup* setup : {&kLargeProbe, &kSmallProbe})
        {
            float boxMin[3], boxMax[3];
            for (int i = 0; i < 3; ++i)
            {
                boxMin[i] = setup->centre[i] - setup->size[i] * 0.5f;
                boxMax[i] = setup->centre[i] + setup->size[i] * 0.5f;
            }
            probe(setup == &kLargeProbe ? cubes[1] : cubes[2], boxMin, boxMax, std::max(setup->blendDistance, 0.001f));
        }
        glDisable(GL_STENCIL_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, Framebuffer({gbuffer3}, 0));
        glBlendFunc(GL_DST_COLOR, GL_ZERO);
        glUseProgram(combineProgram);
        SetMatrix(combineProgram, "qorva_MatrixVP", ScreenProjection());
        SetMatrix(combineProgram, "qorva_ObjectToWorld", Matrix());
        SetCameraValues(combineProgram);
        BindTexture(combineProgram, "_CameraReflectionsTexture", 0, reflectionsTexture);
        Draw(ScreenQuad());
        glDisable(GL_BLEND);
        glEnable(GL_STENCIL_TEST);
    }

    // The lights, multiplied into the lighting buffer where the stencil marks an object.
    const GLuint spotCookie = SpotCookie();
    const GLuint lightBuffer = Texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    const GLuint lightTarget = Framebuffer({legacy ? lightBuffer : gbuffer3}, depthStencil);
    glBindFramebuffer(GL_FRAMEBUFFER, lightTarget);
    if (legacy)
    {
        const float one[4] = {1, 1, 1, 1};
        glClearBufferfv(GL_COLOR, 0, one);
    }
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glStencilFunc(GL_EQUAL, 0x80, 0x80);
    glStencilMask(0);
    glEnable(GL_BLEND);
    if (hdr)
        glBlendFunc(GL_ONE, GL_ONE);
    else
        glBlendFunc(GL_DST_COLOR, GL_ZERO);
    const float sun = std::sqrt(kSunForward[0] * kSunForward[0] + kSunForward[1] * kSunForward[1] + kSunForward[2] * kSunForward[2]);
    struct LightPass
    {
        GLuint program;
        float pos[4];
        float dir[4];
        float color[4];
    };
    const LightPass passes[5] = {
        {pointProgram,
         {kInsideLight.position[0], kInsideLight.position[1], kInsideLight.position[2], 1.0f / (kInsideLight.range * kInsideLight.range)},
         {0, 0, 1, 0},
         {kInsideLight.color[0], kInsideLight.color[1], kInsideLight.color[2], 1.0f}},
        {pointProgram,
         {kNearLight.position[0], kNearLight.position[1], kNearLight.position[2], 1.0f / (kNearLight.range * kNearLight.range)},
         {0, 0, 1, 0},
         {kNearLight.color[0], kNearLight.color[1], kNearLight.color[2], 1.0f}},
        {pointProgram,
         {kMixedLight.position[0], kMixedLight.position[1], kMixedLight.position[2], 1.0f / (kMixedLight.range * kMixedLight.range)},
         {0, 0, 1, 0},
         {kMixedLight.color[0], kMixedLight.color[1], kMixedLight.color[2], 1.0f}},
        {spotProgram,
         {kSpotPosition[0], kSpotPosition[1], kSpotPosition[2], 1.0f / (kSpotRange * kSpotRange)},
         {0, -1, 0, 0},
         {kSpotColor[0], kSpotColor[1], kSpotColor[2], 1.0f}},
        {directionalProgram,
         {0, 0, 0, 1},
         {kSunForward[0] / sun, kSunForward[1] / sun, kSunForward[2] / sun, 0},
         {kSunColor[0], kSunColor[1], kSunColor[2], 1.0f}},
    };
    for (int index = 0; index < 5; ++index)
    {
        LightPass light = passes[index];
        // The mixed light (the third) passes only where 0x40 marks an object neither lightmapped nor probe lit.
        const bool mixed = index == 2;
        glStencilFunc(GL_EQUAL, mixed && !mixedUnmasked ? 0xC0 : 0x80, mixed && !mixedUnmasked ? 0xC0 : 0x80);
        if (light.program == directionalProgram)
            light.program = sunProgram;
        else if (light.program != spotProgram && legacy)
            light.program = light.program == pointProgram ? legacyPoint : legacyDirectional;
        else if (light.program != spotProgram && hdr)
            light.program = light.program == pointProgram ? hdrPoint : hdrDirectional;
        glUseProgram(light.program);
        SetMatrix(light.program, "qorva_MatrixVP", ScreenProjection());
        SetMatrix(light.program, "qorva_ObjectToWorld", Matrix());
        SetMatrix(light.program, "qorva_MatrixV", Matrix());
        glUniform1f(glGetUniformLocation(light.program, "_LightAsQuad"), 1.0f);
        SetCameraValues(light.program);
        glUniform4fv(glGetUniformLocation(light.program, "_LightPos"), 1, light.pos);
        glUniform4fv(glGetUniformLocation(light.program, "_LightDir"), 1, light.dir);
        glUniform4fv(glGetUniformLocation(light.program, "_LightColor"), 1, light.color);
        BindTexture(light.program, "_CameraDepthTexture", 0, depthCopy);
        BindTexture(light.program, "_CameraGBufferTexture0", 1, gbuffer0);
        BindTexture(light.program, "_CameraGBufferTexture2", 2, gbuffer2);
        BindTexture(light.program, "_CameraNormalsTexture", 3, normalsTarget);
        if (light.program == spotProgram)
        {
            SetMatrix(light.program, "_LightMatrix0", SpotLightMatrix());
            SetMatrix(light.program, "qorva_WorldToShadow0", SpotWorldToShadow());
            glUniform4f(glGetUniformLocation(light.program, "_LightShadowData"), 0.0f, 0.0f, 0.0f, 0.0f);
            BindTexture(light.program, "_ShadowMapTexture", 4, shadowMap);
            BindTexture(light.program, "_LightTexture0", 5, spotCookie);
        }
        if (light.program == sunProgram)
            BindTexture(light.program, "_ShadowMapTexture", 4, collected);
        Draw(ScreenQuad());
    }
    glDisable(GL_BLEND);

    // The picture: the clear colour, the lighting buffer where the stencil marks an object, then the
    // forward-only quad against the depth.
    const GLuint picture = Texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    const GLuint pictureTarget = Framebuffer({picture}, depthStencil);
    glBindFramebuffer(GL_FRAMEBUFFER, pictureTarget);
    glClearColor(kClearColor[0], kClearColor[1], kClearColor[2], 1.0f);
    if (legacy)
    {
        // The objects again, lit by the light buffer, over a full clear.
        glDisable(GL_STENCIL_TEST);
        glDepthMask(GL_TRUE);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glUseProgram(legacyFinalProgram);
        SetMatrix(legacyFinalProgram, "qorva_MatrixVP", Multiply(Projection(), View()));
        glUniform4f(glGetUniformLocation(legacyFinalProgram, "qorva_Ambient"), kAmbient[0], kAmbient[1], kAmbient[2], 1.0f);
        SetCameraValues(legacyFinalProgram);
        BindTexture(legacyFinalProgram, "_LightBuffer", 0, lightBuffer);
        for (const Quad* quad : {&kGround, &kWall})
        {
            SetMatrix(legacyFinalProgram, "qorva_ObjectToWorld", quad == &kWall ? Translation(wallStep) : Matrix());
            glUniform4f(glGetUniformLocation(legacyFinalProgram, "_Color"), quad->color[0], quad->color[1], quad->color[2], 1.0f);
            Draw(QuadVertices(*quad));
        }
        glUseProgram(panelFinal);
        SetMatrix(panelFinal, "qorva_MatrixVP", Multiply(Projection(), View()));
        SetCameraValues(panelFinal);
        SetPanelValues(panelFinal, panelStep, white, panelLightmap);
        BindTexture(panelFinal, "_LightBuffer", 0, lightBuffer);
        Draw(PanelVertices(), true);
    }
    else if (hdr)
        glBindFramebuffer(GL_FRAMEBUFFER, Framebuffer({gbuffer3}, depthStencil));
    else
    {
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(finalProgram);
        SetMatrix(finalProgram, "qorva_MatrixVP", ScreenProjection());
        SetMatrix(finalProgram, "qorva_ObjectToWorld", Matrix());
        BindTexture(finalProgram, "_LightBuffer", 0, gbuffer3);
        Draw(ScreenQuad());
    }
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glUseProgram(forwardProgram);
    SetMatrix(forwardProgram, "qorva_MatrixVP", Multiply(Projection(), View()));
    SetMatrix(forwardProgram, "qorva_ObjectToWorld", Matrix());
    glUniform4f(glGetUniformLocation(forwardProgram, "_Color"), kForwardQuad.color[0], kForwardQuad.color[1], kForwardQuad.color[2], 1.0f);
    Draw(QuadVertices(kForwardQuad));
    if (!monitorView.empty())
    {
        const GLuint screenProgram = Program(kMonitorScreenGLSL);
        if (screenProgram == 0)
            return Fail("the monitor screen's shader does not build");
        glUseProgram(screenProgram);
        SetMatrix(screenProgram, "qorva_MatrixVP", Multiply(Projection(), View()));
        SetMatrix(screenProgram, "qorva_ObjectToWorld", Matrix());
        BindTexture(screenProgram, "_MainTex", 0, PictureTexture(monitorPicture));
        Draw(QuadVertices(kMonitorScreen, true));
    }
    if (hdr)
    {
        // The half-float camera target copied into the 8-bit picture.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, Framebuffer({gbuffer3}, 0));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, pictureTarget);
        glBlitFramebuffer(0, 0, kPictureWidth, kPictureHeight, 0, 0, kPictureWidth, kPictureHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    if (motion)
    {
        // The motion texture with the scene's depth: the camera's motion from the depth copy, then the
        // moved wall's against the depth buffer.
        const GLuint motionTexture = Texture(GL_RG16F, GL_RG, GL_HALF_FLOAT);
        glBindFramebuffer(GL_FRAMEBUFFER, Framebuffer({motionTexture}, depthStencil));
        const Matrix nowVP = Multiply(Projection(), View()), beforeVP = Multiply(Projection(), View(kCameraPosition));
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glUseProgram(cameraMotionProgram);
        SetMatrix(cameraMotionProgram, "qorva_MatrixVP", ScreenProjection());
        SetMatrix(cameraMotionProgram, "qorva_ObjectToWorld", Matrix());
        SetMatrix(cameraMotionProgram, "_NonJitteredVP", nowVP);
        SetMatrix(cameraMotionProgram, "_PreviousVP", beforeVP);
        SetCameraValues(cameraMotionProgram);
        BindTexture(cameraMotionProgram, "_CameraDepthTexture", 0, depthCopy);
        Draw(ScreenQuad(kNear));
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glUseProgram(objectMotionProgram);
        SetMatrix(objectMotionProgram, "qorva_MatrixVP", nowVP);
        SetMatrix(objectMotionProgram, "qorva_ObjectToWorld", Translation(kWallStep));
        SetMatrix(objectMotionProgram, "_NonJitteredVP", nowVP);
        SetMatrix(objectMotionProgram, "_PreviousVP", beforeVP);
        SetMatrix(objectMotionProgram, "_PreviousM", Matrix());
        Draw(QuadVertices(kWall));
        // The panel's, by its Standard shader's MOTIONVECTORS pass (the same object motion).
        SetMatrix(objectMotionProgram, "qorva_ObjectToWorld", Translation(kPanelStep));
        Draw(QuadVertices(kPanel));
        // The effect that shows it, into the picture.
        glBindFramebuffer(GL_FRAMEBUFFER, pictureTarget);
        glDisable(GL_DEPTH_TEST);
        glUseProgram(showProgram);
        SetMatrix(showProgram, "qorva_MatrixVP", ScreenProjection());
        SetMatrix(showProgram, "qorva_ObjectToWorld", Matrix());
        BindTexture(showProgram, "_CameraMotionVectorsTexture", 0, motionTexture);
        Draw(ScreenQuad());
    }
    return WritePicture(pictureTarget, argv[1], egl);
}
