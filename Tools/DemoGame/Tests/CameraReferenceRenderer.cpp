// The camera test game's frames drawn by plain OpenGL, without the engine.
//
//   camera_reference_render <out.png> <shot>
//
// It makes a GL 4.5 core context on Mesa's surfaceless EGL platform and draws what the game's main
// camera shows in that shot (DemoCameraSettings.h) with the game's own GLSL: first the thermal
// camera's picture (the two opaque quads through the replacement GLSL into a 160 x 120 texture
// cleared to black), then the picture: the opaque quads, the screen quad showing the thermal
// texture, and the billboard, whose camera values it works out itself from the camera: the tangent
// of a camera looking along +z is +x, the camera parameters its position and the tangent's angle
// about Y; and the spot-lit quad, its base pass and then its additive pass with blending One One,
// reading a light matrix, a white cookie and an attenuation lookup it makes itself; and the line's
// strip. It writes the picture as a PNG.
#include "../DemoCameraSettings.h"
#include "DemoPictures.h"
#include "ReferenceGLContext.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace democameras;

int Fail(const char* what) { return referencegl::Fail("camera_reference_render", what); }

GLuint Compile(GLenum stage, const std::string& defines, const char* glsl)
{
    const std::string text =
        std::string("#version 330\n") + defines + (stage == GL_VERTEX_SHADER ? "#define VERTEX\n" : "#define FRAGMENT\n") + glsl;
    return referencegl::CompileShader(stage, text.c_str());
}

GLuint Program(const char* glsl, const std::string& defines = "")
{
    const GLuint vs = Compile(GL_VERTEX_SHADER, defines, glsl), fs = Compile(GL_FRAGMENT_SHADER, defines, glsl);
    return referencegl::LinkProgram(vs, fs, {"in_POSITION0", "in_TEXCOORD0", "in_TEXCOORD1", "in_NORMAL0", "in_COLOR0"});
}

// Column-major 4 x 4.
struct Matrix
{
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// Orthographic, half height kOrthographicSize, aspect 4:3, camera at (x, 0, kCameraZ) looking along
// +z: camera-space z = -(z - kCameraZ), clip z = -2 / (f - n) * zCamera - (f + n) / (f - n).
Matrix ViewProjection(float cameraX)
{
    const float halfWidth = kOrthographicSize * float(kPictureWidth) / float(kPictureHeight);
    Matrix vp;
    vp.m[0] = 1.0f / halfWidth;
    vp.m[12] = -cameraX / halfWidth;
    vp.m[5] = 1.0f / kOrthographicSize;
    vp.m[10] = 2.0f / (kFar - kNear);
    vp.m[14] = -2.0f * kCameraZ / (kFar - kNear) - (kFar + kNear) / (kFar - kNear);
    return vp;
}

// Interleaved position (3), uv0 (2), uv1 (4).
void Draw(const std::vector<float>& vertices)
{
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    const GLsizei stride = 9 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(5 * sizeof(float)));
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size() / 9));
    glDeleteBuffers(1, &buffer);
}

// Two triangles over the rectangle (l, b, r, t) at depth z, uv0 0..1 and uv1 `extra`.
std::vector<float> Rectangle(float l, float b, float r, float t, float z, const float extra[4])
{
    const float corners[6][4] = {{l, b, 0, 0}, {r, b, 1, 0}, {r, t, 1, 1}, {l, b, 0, 0}, {r, t, 1, 1}, {l, t, 0, 1}};
    std::vector<float> out;
    for (const auto& c : corners)
        out.insert(out.end(), {c[0], c[1], z, c[2], c[3], extra[0], extra[1], extra[2], extra[3]});
    return out;
}

void SetMatrices(GLuint program, const Matrix& vp, const Matrix& world)
{
    glUseProgram(program);
    glUniformMatrix4fv(glGetUniformLocation(program, "qorva_MatrixVP"), 1, GL_FALSE, vp.m);
    glUniformMatrix4fv(glGetUniformLocation(program, "qorva_ObjectToWorld"), 1, GL_FALSE, world.m);
}

void DrawQuad(GLuint program, const Matrix& vp, const CameraQuad& quad)
{
    SetMatrices(program, vp, Matrix());
    glUniform4fv(glGetUniformLocation(program, "_Color"), 1, quad.color);
    const float none[4] = {0, 0, 0, 0};
    Draw(Rectangle(quad.rect[0], quad.rect[1], quad.rect[2], quad.rect[3], quad.z, none));
}

GLuint ColorTexture(int width, int height)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

GLuint Target(GLuint color, int width, int height)
{
    GLuint depth = 0;
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    return framebuffer;
}

// The light attenuation lookup: 1024 x 1 16-bit texels of 1 / (1 + 25 u), faded linearly to 0
// between u = 0.64 and 1, for u = x / 1024; filtered, clamped, read as alpha (0, 0, 0, r) as the
// engine's GL core device reads its one-channel 16-bit textures.
GLuint AttenuationTexture()
{
    std::vector<uint16_t> texels(1024);
    for (int x = 0; x < 1024; ++x)
    {
        const double u = x / 1024.0;
        double value = 1.0 / (1.0 + 25.0 * u);
        if (u > 0.64)
            value *= (1.0 - u) / (1.0 - 0.64);
        texels[size_t(x)] = uint16_t(value * 65535.0 + 0.5);
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R16, 1024, 1, 0, GL_RED, GL_UNSIGNED_SHORT, texels.data());
    const GLint alpha[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, alpha);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

GLuint WhiteTexture()
{
    const uint8_t white[4] = {255, 255, 255, 255};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return texture;
}

// The spot-lit quad: the base pass, then the spot's additive pass. The light looks along +z
// unturned, so world-to-light is: offset from the light over the range for x, y, z, and w the
// offset's z over the range times 2 tan(angle / 2), which puts the cone's edge at radius 0.5 of
// xy / w.
void DrawSpotLitQuad(GLuint base, GLuint add, GLuint pointAdd, const Matrix& vp)
{
    const CameraQuad& quad = kSpotLitQuad;
    const float none[4] = {0, 0, 0, 0};
    std::vector<float> vertices = Rectangle(quad.rect[0], quad.rect[1], quad.rect[2], quad.rect[3], quad.z, none);
    SetMatrices(base, vp, Matrix());
    glUniform4fv(glGetUniformLocation(base, "_Color"), 1, quad.color);
    glVertexAttrib3f(3, 0, 0, -1);
    Draw(vertices);

    // The point light first: world-to-light is the offset from the light over its range, and its
    // "_LightTexture0" the attenuation lookup.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDepthMask(GL_FALSE);
    const GLuint lookup = AttenuationTexture();
    SetMatrices(pointAdd, vp, Matrix());
    glUniform4fv(glGetUniformLocation(pointAdd, "_Color"), 1, quad.color);
    glUniform4f(glGetUniformLocation(pointAdd, "_WorldSpaceLightPos0"), kPointPosition[0], kPointPosition[1], kPointPosition[2], 1.0f);
    glUniform4f(glGetUniformLocation(pointAdd, "_LightColor0"), kPointColor[0] * kPointIntensity, kPointColor[1] * kPointIntensity,
                kPointColor[2] * kPointIntensity, kPointIntensity);
    Matrix pointToLight;
    pointToLight.m[0] = pointToLight.m[5] = pointToLight.m[10] = 1.0f / kPointRange;
    for (int k = 0; k < 3; ++k)
        pointToLight.m[12 + k] = -kPointPosition[k] / kPointRange;
    glUniformMatrix4fv(glGetUniformLocation(pointAdd, "qorva_WorldToLight"), 1, GL_FALSE, pointToLight.m);
    glUniform1i(glGetUniformLocation(pointAdd, "_LightTexture0"), 2);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, lookup);
    glActiveTexture(GL_TEXTURE0);
    Draw(vertices);

    SetMatrices(add, vp, Matrix());
    glUniform4fv(glGetUniformLocation(add, "_Color"), 1, quad.color);
    glUniform4f(glGetUniformLocation(add, "_WorldSpaceLightPos0"), kSpotPosition[0], kSpotPosition[1], kSpotPosition[2], 1.0f);
    glUniform4f(glGetUniformLocation(add, "_LightColor0"), kSpotColor[0] * kSpotIntensity, kSpotColor[1] * kSpotIntensity,
                kSpotColor[2] * kSpotIntensity, kSpotIntensity);
    glUniform4f(glGetUniformLocation(add, "_DemoSpotTint"), kSpotTint[0], kSpotTint[1], kSpotTint[2], 1.0f);
    const float inverseRange = 1.0f / kSpotRange;
    const float cone = 2.0f * std::tan(kSpotAngle * 0.5f * 3.14159265358979f / 180.0f) * inverseRange;
    Matrix worldToLight;
    worldToLight.m[0] = worldToLight.m[5] = worldToLight.m[10] = inverseRange;
    worldToLight.m[12] = -kSpotPosition[0] * inverseRange;
    worldToLight.m[13] = -kSpotPosition[1] * inverseRange;
    worldToLight.m[14] = -kSpotPosition[2] * inverseRange;
    worldToLight.m[15] = -kSpotPosition[2] * cone;
    worldToLight.m[11] = cone;
    glUniformMatrix4fv(glGetUniformLocation(add, "qorva_WorldToLight"), 1, GL_FALSE, worldToLight.m);
    glUniform1i(glGetUniformLocation(add, "_LightTexture0"), 1);
    glUniform1i(glGetUniformLocation(add, "_LightTextureB0"), 2);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, WhiteTexture());
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, lookup);
    glActiveTexture(GL_TEXTURE0);
    Draw(vertices);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// The line as a camera-facing strip: at each point the ribbon crosses the line in the view plane
// (for this camera, straight up), half the width interpolated from start to end on either side;
// the points' colours as bytes, drawn as a triangle strip.
void DrawLine(GLuint program, const Matrix& vp)
{
    SetMatrices(program, vp, Matrix());
    std::vector<float> vertices;
    for (int i = 0; i < 2; ++i)
    {
        const float half = kLineWidths[i] * 0.5f;
        for (float side : {-1.0f, 1.0f})
        {
            vertices.insert(vertices.end(), {kLinePoints[i][0], kLinePoints[i][1] + side * half, kLinePoints[i][2], float(i), side < 0 ? 1.0f : 0.0f});
            for (int k = 0; k < 3; ++k)
                vertices.push_back(float(int(kLineColors[i][k] * 255.0f + 0.5f)) / 255.0f);
            vertices.push_back(1.0f);
        }
    }
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    const GLsizei stride = 9 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glDisableVertexAttribArray(1);
    glDisableVertexAttribArray(2);
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(5 * sizeof(float)));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(4);
    glDeleteBuffers(1, &buffer);
}

void Begin(GLuint target, int width, int height, const float clear[3])
{
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, width, height);
    glClearColor(clear[0], clear[1], clear[2], 1.0f);
    glClearDepth(1.0);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
}
}  // namespace

int main(int argc, char** argv)
{
    const int shot = argc == 3 ? std::atoi(argv[2]) : -1;
    if (shot < 0 || shot >= kShotCount)
        return Fail("usage: camera_reference_render <out.png> <shot 0-3>");
    const float cameraX = kShotCameraX[shot];

    referencegl::SurfacelessContext egl;
    if (const char* failed = egl.Make())
        return Fail(failed);

    const GLuint color = Program(demoglsl::kFlatColorGLSL), thermal = Program(kCameraThermalGLSL), screen = Program(kCameraScreenGLSL);
    const GLuint billboard = Program(kCameraBillboardGLSL, kShotFacesPosition[shot] ? "#define BILLBOARD_FACE_CAMERA_POS\n" : "");
    const GLuint spotBase = Program(kCameraSpotBaseGLSL), spotAdd = Program(kCameraSpotAddGLSL, "#define SPOT\n");
    const GLuint pointAdd = Program(kCameraSpotAddGLSL, "#define POINT\n"), line = Program(demoglsl::kVertexColorGLSL);
    if (color == 0 || thermal == 0 || screen == 0 || billboard == 0 || spotBase == 0 || spotAdd == 0 || pointAdd == 0 || line == 0)
        return Fail("the shaders do not build");
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);

    // The thermal camera's picture: the tagged opaque quads only.
    const GLuint thermalTexture = ColorTexture(kThermalWidth, kThermalHeight);
    const float black[3] = {0, 0, 0};
    Begin(Target(thermalTexture, kThermalWidth, kThermalHeight), kThermalWidth, kThermalHeight, black);
    for (const CameraQuad& quad : kOpaqueQuads)
        DrawQuad(thermal, ViewProjection(0.0f), quad);

    const GLuint picture = ColorTexture(kPictureWidth, kPictureHeight);
    const GLuint pictureTarget = Target(picture, kPictureWidth, kPictureHeight);
    Begin(pictureTarget, kPictureWidth, kPictureHeight, kClearColor);
    const Matrix vp = ViewProjection(cameraX);
    for (const CameraQuad& quad : kOpaqueQuads)
        DrawQuad(color, vp, quad);
    SetMatrices(screen, vp, Matrix());
    glUniform1i(glGetUniformLocation(screen, "_MainTex"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, thermalTexture);
    const float none[4] = {0, 0, 0, 0};
    Draw(Rectangle(kScreenQuad.rect[0], kScreenQuad.rect[1], kScreenQuad.rect[2], kScreenQuad.rect[3], kScreenQuad.z, none));
    DrawSpotLitQuad(spotBase, spotAdd, pointAdd, vp);
    DrawLine(line, vp);

    // The billboard's camera values, worked out here: a camera looking along +z has its z axis
    // along -z in world space, so the tangent is (1, 0, 0) at the angle atan2(-1, 0) + 2pi.
    Matrix world;
    world.m[12] = kBillboardPosition[0];
    world.m[13] = kBillboardPosition[1];
    world.m[14] = kBillboardPosition[2];
    SetMatrices(billboard, vp, world);
    const double angle = std::atan2(-1.0, 0.0) + 2.0 * 3.14159265358979323846;
    glUniform4f(glGetUniformLocation(billboard, "qorva_BillboardTangent"), 1, 0, 0, 0);
    glUniform4f(glGetUniformLocation(billboard, "qorva_BillboardCameraParams"), cameraX, 0, kCameraZ, float(angle));
    glUniform4f(glGetUniformLocation(billboard, "qorva_BillboardSize"), kBillboardWidth, kBillboardHeight, kBillboardBottom, 0);
    // Every vertex: the instance position (0, 0, 0; the pivot is in the world matrix), the polygon
    // corner, then (scale x, scale y, angle, 0).
    std::vector<float> polygon;
    const float corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners)
        polygon.insert(polygon.end(), {0, 0, 0, c[0], c[1], 1, 1, 0, 0});
    Draw(polygon);
    glFinish();

    glBindFramebuffer(GL_FRAMEBUFFER, pictureTarget);
    return referencegl::WritePicture(egl, kPictureWidth, kPictureHeight, argv[1], "camera_reference_render");
}
