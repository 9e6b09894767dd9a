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
#include "ReferenceLightmapQuad.h"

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

    const GLuint vs = referencegl::CompileShader(GL_VERTEX_SHADER, referencegl::kLightmapVertex);
    const GLuint fs = referencegl::CompileShader(GL_FRAGMENT_SHADER, referencegl::kLightmapFragment);
    if (vs == 0 || fs == 0)
        return Fail("the shaders do not compile");
    const GLuint program = referencegl::LinkProgram(vs, fs, {"position", "texcoord"});
    if (program == 0)
        return Fail("the program does not link");

    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    referencegl::UseLightmapProgram(program, kAlbedo[0], kAlbedo[1], kAlbedo[2], plain ? referencegl::kLightmapPlain : referencegl::kLightmapRGBM);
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
        referencegl::UploadLightmap(kLightmapSize, texels.data(), GL_CLAMP_TO_EDGE);
        const float* st = lightmapped.tilingOffset;
        glUniform4f(glGetUniformLocation(program, "tilingOffset"), st[0], st[1], st[2], st[3]);
        // The plane's corners in clip space: the orthographic view is 2 x size high and as wide as
        // the picture's aspect makes it.
        const float unitsWide = kOrthographicSize * float(width) / float(height);
        const float l = (lightmapped.planeX - kPlaneHalfWidth) / unitsWide, r = (lightmapped.planeX + kPlaneHalfWidth) / unitsWide;
        const float y = kPlaneHalfHeight / kOrthographicSize;
        referencegl::DrawLightmappedQuad({l, -y, 0, 0, r, -y, 1, 0, r, y, 1, 1, l, -y, 0, 0, r, y, 1, 1, l, y, 0, 1});
    }
    glFinish();

    return referencegl::WritePicture(egl, width, height, argv[1], "lightmap_reference_render");
}
