// The demo's splash screen drawn by plain OpenGL, without the engine: the reference picture of the
// splash picture test.
//
//   demo_splash_reference <width> <height> <style> <out.png>
//
// It makes a GL 4.5 core context on Mesa's surfaceless EGL platform, clears a frame buffer of the
// given size to the style's background and draws the demo's logo (the same pixels the demo tool
// writes) centred, 90 % of a 512 pixel box (of a 256 box when the smaller side is 256 to 511),
// tinted by the style's colour through the GUI texture formula (twice the tint times the texel,
// blended by its alpha), bilinear and clamped; then writes the picture as a PNG.
#include "../DemoSplashImages.h"
#include "DemoPictures.h"
#include "ReferenceGLContext.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
int SplashFail(const char* what) { return referencegl::Fail("demo_splash_reference", what); }

GLuint CompileSplashStage(GLenum stage, const char* source)
{
    return referencegl::CompileShader(stage, source, "demo_splash_reference");
}

// Pixel positions to clip space over the whole target, y up.
const char* const kSplashVertexShader = R"(#version 330
uniform vec2 screenSize;
in vec2 position;
in vec2 texcoord;
in vec4 color;
out vec2 uv;
out vec4 tint;
void main()
{
    uv = texcoord;
    tint = color;
    gl_Position = vec4(position / screenSize * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const kSplashFragmentShader = R"(#version 330
uniform sampler2D logo;
in vec2 uv;
in vec4 tint;
out vec4 fragColor;
void main() { fragColor = 2.0 * tint * texture(logo, uv); }
)";

struct SplashVertex
{
    float x, y, u, v;
    uint8_t rgba[4];
};
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
        return SplashFail("usage: demo_splash_reference <width> <height> <style> <out.png>");
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]), style = std::atoi(argv[3]);
    if (width <= 0 || height <= 0)
        return SplashFail("bad size");

    referencegl::SurfacelessContext egl;
    if (const char* failed = egl.Make())
        return SplashFail(failed);

    const referencegl::FrameBuffer frame = referencegl::MakeFrameBuffer(width, height);
    if (!frame.complete)
        return SplashFail("frame buffer incomplete");

    // The style's colours.
    const uint8_t background[3] = {uint8_t(style == 0 ? 255 : 33), uint8_t(style == 0 ? 255 : 44), uint8_t(style == 0 ? 255 : 55)};
    const uint8_t tint[4] = {uint8_t(style == 0 ? 17 : 255), uint8_t(style == 0 ? 22 : 255), uint8_t(style == 0 ? 27 : 255), 255};

    // The logo's place: a box of 512 or 256 pixels, the logo 90 % of it, centred.
    const int smaller = std::min(width, height);
    const int box = smaller >= 512 ? 512 : smaller >= 256 ? 256 : 512;
    const int logoWidth = box * 9 / 10;
    const int logoHeight = logoWidth * demosplash::kLogoSize / demosplash::kLogoSize;
    const float left = float(width) / 2 - float(logoWidth / 2), bottom = float(height) / 2 - float(logoHeight / 2);
    const float right = left + float(logoWidth), top = bottom + float(logoHeight);
    // Corners in the order (left, bottom), (right, bottom), (left, top), (right, top); two
    // triangles 0-2-1 and 1-2-3. The texture's first row (its bottom) at the bottom.
    const SplashVertex corners[4] = {{left, bottom, 0, 0, {tint[0], tint[1], tint[2], tint[3]}},
                                     {right, bottom, 1, 0, {tint[0], tint[1], tint[2], tint[3]}},
                                     {left, top, 0, 1, {tint[0], tint[1], tint[2], tint[3]}},
                                     {right, top, 1, 1, {tint[0], tint[1], tint[2], tint[3]}}};
    const SplashVertex triangles[6] = {corners[0], corners[2], corners[1], corners[1], corners[2], corners[3]};

    const GLuint vertexShader = CompileSplashStage(GL_VERTEX_SHADER, kSplashVertexShader);
    const GLuint fragmentShader = CompileSplashStage(GL_FRAGMENT_SHADER, kSplashFragmentShader);
    if (vertexShader == 0 || fragmentShader == 0)
        return 1;
    const GLuint program = referencegl::LinkProgram(vertexShader, fragmentShader);
    if (program == 0)
        return SplashFail("program does not link");
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "screenSize"), float(width), float(height));
    glUniform1i(glGetUniformLocation(program, "logo"), 0);

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    const std::vector<uint8_t> logo = demosplash::LogoPixels();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, demosplash::kLogoSize, demosplash::kLogoSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, logo.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);

    GLuint vertexArray = 0, buffer = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(triangles), triangles, GL_STATIC_DRAW);
    const GLint position = glGetAttribLocation(program, "position");
    const GLint texcoord = glGetAttribLocation(program, "texcoord");
    const GLint color = glGetAttribLocation(program, "color");
    glVertexAttribPointer(GLuint(position), 2, GL_FLOAT, GL_FALSE, sizeof(SplashVertex), reinterpret_cast<void*>(0));
    glVertexAttribPointer(GLuint(texcoord), 2, GL_FLOAT, GL_FALSE, sizeof(SplashVertex), reinterpret_cast<void*>(8));
    glVertexAttribPointer(GLuint(color), 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(SplashVertex), reinterpret_cast<void*>(16));
    for (GLint attribute : {position, texcoord, color})
        glEnableVertexAttribArray(GLuint(attribute));

    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(background[0] / 255.0f, background[1] / 255.0f, background[2] / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glFinish();

    const demopictures::Picture picture = referencegl::ReadPicture(width, height);
    if (!demopictures::WritePng(argv[4], picture))
        return SplashFail("cannot write the picture");
    egl.Release();
    return 0;
}
