// The lightmap test game's plane drawn by plain OpenGL, without the engine.
//
//   lightmap_reference_render <out.png> [plain] <scene>...
//
// It makes a GL 4.5 core context on Mesa's surfaceless EGL platform and, on black, draws the plane
// of each scene given (DemoLightmapSettings.h) where the orthographic camera puts it, with that
// scene's 16 x 16 lightmap uploaded as an RGBA8 texture without mips, bilinear and clamped: each
// pixel is the albedo times the lightmap texel decoded from RGBM (5 x alpha x rgb), sampled at the
// plane's second UV set through the scene's tiling-offset. With "plain" it leaves out the alpha
// multiplier (for the tests that show the decoding is in the picture). It writes the picture as a
// PNG.
#include "../DemoLightmapSettings.h"
#include "DemoPictures.h"
#include "ReferenceGLContext.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
int Fail(const char* what) { return referencegl::Fail("lightmap_reference_render", what); }

const char kVertex[] = R"(#version 330
uniform vec4 tilingOffset;
in vec2 position;
in vec2 texcoord;
out vec2 lightmapCoordinate;
void main()
{
    lightmapCoordinate = texcoord * tilingOffset.xy + tilingOffset.zw;
    gl_Position = vec4(position, 0.0, 1.0);
}
)";
const char kFragment[] = R"(#version 330
uniform sampler2D lightmap;
uniform vec3 albedo;
uniform float multiplied;
in vec2 lightmapCoordinate;
out vec4 colour;
void main()
{
    vec4 texel = texture(lightmap, lightmapCoordinate);
    float scale = multiplied > 0.5 ? 5.0 * texel.a : 1.0;
    colour = vec4(albedo * (scale * texel.rgb), 1.0);
}
)";
}  // namespace

int main(int argc, char** argv)
{
    using namespace demolightmaps;
    if (argc < 3)
        return Fail("usage: lightmap_reference_render <out.png> [plain] <scene>...");
    const bool plain = std::strcmp(argv[2], "plain") == 0;
    std::vector<int> scenes;
    for (int i = plain ? 3 : 2; i < argc; ++i)
    {
        const int scene = std::atoi(argv[i]);
        if (scene < 0 || scene > 1)
            return Fail("a scene is 0 or 1");
        scenes.push_back(scene);
    }

    referencegl::SurfacelessContext egl;
    if (const char* failed = egl.Make())
        return Fail(failed);

    const int width = kPictureWidth, height = kPictureHeight;
    const referencegl::FrameBuffer frame = referencegl::MakeFrameBuffer(width, height);
    if (!frame.complete)
        return Fail("frame buffer incomplete");

    const GLuint vs = referencegl::CompileShader(GL_VERTEX_SHADER, kVertex);
    const GLuint fs = referencegl::CompileShader(GL_FRAGMENT_SHADER, kFragment);
    if (vs == 0 || fs == 0)
        return Fail("the shaders do not compile");
    const GLuint program = referencegl::LinkProgram(vs, fs, {"position", "texcoord"});
    if (program == 0)
        return Fail("the program does not link");

    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    glUniform3f(glGetUniformLocation(program, "albedo"), kAlbedo[0], kAlbedo[1], kAlbedo[2]);
    glUniform1f(glGetUniformLocation(program, "multiplied"), plain ? 0.0f : 1.0f);
    glUniform1i(glGetUniformLocation(program, "lightmap"), 0);
    glActiveTexture(GL_TEXTURE0);
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    for (const int scene : scenes)
    {
        const SceneLightmap& lightmapped = kSceneLightmaps[scene];
        std::vector<uint8_t> texels(size_t(kLightmapSize) * kLightmapSize * 4);
        for (int y = 0; y < kLightmapSize; ++y)
            for (int x = 0; x < kLightmapSize; ++x)
                LightmapTexel(lightmapped.pattern, x, y, &texels[(size_t(y) * kLightmapSize + x) * 4]);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kLightmapSize, kLightmapSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        const float* st = lightmapped.tilingOffset;
        glUniform4f(glGetUniformLocation(program, "tilingOffset"), st[0], st[1], st[2], st[3]);
        // The plane's corners in clip space: the orthographic view is 2 x size high and as wide as
        // the picture's aspect makes it.
        const float unitsWide = kOrthographicSize * float(width) / float(height);
        const float l = (lightmapped.planeX - kPlaneHalfWidth) / unitsWide, r = (lightmapped.planeX + kPlaneHalfWidth) / unitsWide;
        const float y = kPlaneHalfHeight / kOrthographicSize;
        const float vertices[] = {l, -y, 0, 0, r, -y, 1, 0, r, y, 1, 1, l, -y, 0, 0, r, y, 1, 1, l, y, 0, 1};
        GLuint buffer = 0;
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), reinterpret_cast<void*>(2 * sizeof(float)));
        glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    glFinish();

    return referencegl::WritePicture(egl, width, height, argv[1], "lightmap_reference_render");
}
