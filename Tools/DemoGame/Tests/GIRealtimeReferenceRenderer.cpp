// The real-time GI test game's wall drawn by plain OpenGL, without the engine.
//
//   gi_reference_render <atlas.raw> <out.png> [<sphere light.txt>]
//
// It makes a GL 4.5 core context on Mesa's surfaceless EGL platform and, on black, draws the wall
// (DemoGIRealtimeSettings.h) where the orthographic camera puts it: it fills the picture. The atlas
// (kAtlasSize x kAtlasSize RGBM texels, rows from v = 0, as the independent numpy model encodes its
// solution) is uploaded as an RGBA8 texture without mips, bilinear and repeating; each pixel is the
// wall's albedo times the texel decoded for the gamma colour space (5 a^(1/2.2) rgb), sampled at the
// wall's second UV set through its rectangle in the atlas. Given the sphere's light (27 numbers:
// nine spherical-harmonics coefficients for each of red, green and blue), it draws the probe-lit
// sphere in front of the wall with a depth test: the sphere mesh of the settings at its centre,
// each pixel its albedo times the irradiance in the direction of the interpolated normal n,
// k0 + k1 y + k2 z + k3 x + k4 x y + k5 y z + k6 (3 z^2 - 1) + k7 x z + k8 (x^2 - y^2) per channel,
// not below 0. It writes the picture as a PNG.
#include "../DemoGIRealtimeSettings.h"
#include "DemoPictures.h"
#include "ReferenceGLContext.h"
#include "ReferenceLightmapQuad.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <vector>

namespace
{
int Fail(const char* what) { return referencegl::Fail("gi_reference_render", what); }

const char kSphereVertex[] = R"(#version 330
uniform vec3 centre;
uniform vec2 halfView;
in vec3 position;
in vec3 normalIn;
out vec3 normal;
void main()
{
    vec3 world = centre + position;
    normal = normalIn;
    gl_Position = vec4(world.x / halfView.x, world.y / halfView.y, world.z / 10.0, 1.0);
}
)";
const char kSphereFragment[] = R"(#version 330
uniform float k[27];
uniform vec3 albedo;
in vec3 normal;
out vec4 colour;
float Irradiance(int c, vec3 n)
{
    int b = 9 * c;
    return k[b] + k[b + 1] * n.y + k[b + 2] * n.z + k[b + 3] * n.x + k[b + 4] * n.x * n.y + k[b + 5] * n.y * n.z +
           k[b + 6] * (3.0 * n.z * n.z - 1.0) + k[b + 7] * n.x * n.z + k[b + 8] * (n.x * n.x - n.y * n.y);
}
void main()
{
    vec3 n = normalize(normal);
    colour = vec4(albedo * max(vec3(Irradiance(0, n), Irradiance(1, n), Irradiance(2, n)), vec3(0.0)), 1.0);
}
)";

GLuint Link(const char* vertex, const char* fragment, std::initializer_list<const char*> attributes)
{
    const GLuint vs = referencegl::CompileShader(GL_VERTEX_SHADER, vertex);
    const GLuint fs = referencegl::CompileShader(GL_FRAGMENT_SHADER, fragment);
    return referencegl::LinkProgram(vs, fs, attributes);
}
}  // namespace

int main(int argc, char** argv)
{
    using namespace demorealtimegi;
    if (argc != 3 && argc != 4)
        return Fail("usage: gi_reference_render <atlas.raw> <out.png> [<sphere light.txt>]");
    float sphereLight[27] = {};
    if (argc == 4)
    {
        std::ifstream light(argv[3]);
        for (float& value : sphereLight)
            light >> value;
        if (!light)
            return Fail("the sphere's light cannot be read");
    }
    std::vector<uint8_t> texels(size_t(kAtlasSize) * kAtlasSize * 4);
    std::ifstream file(argv[1], std::ios::binary);
    file.read(reinterpret_cast<char*>(texels.data()), std::streamsize(texels.size()));
    if (!file)
        return Fail("the atlas cannot be read");

    referencegl::SurfacelessContext egl;
    if (const char* failed = egl.Make())
        return Fail(failed);

    const int width = kPictureWidth, height = kPictureHeight;
    const referencegl::FrameBuffer frame = referencegl::MakeFrameBuffer(width, height, GL_DEPTH_COMPONENT24);
    if (!frame.complete)
        return Fail("frame buffer incomplete");

    const GLuint program = Link(referencegl::kLightmapVertex, referencegl::kLightmapFragment, {"position", "texcoord"});
    const GLuint sphereProgram = Link(kSphereVertex, kSphereFragment, {"position", "normalIn"});
    if (program == 0 || sphereProgram == 0)
        return Fail("the programs do not build");

    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    const GIQuad& wall = kQuads[0];
    referencegl::UseLightmapProgram(program, wall.albedo[0] / 255.0f, wall.albedo[1] / 255.0f, wall.albedo[2] / 255.0f,
                                    referencegl::kLightmapRGBMGamma);
    glUniform4f(glGetUniformLocation(program, "tilingOffset"), wall.rect[2] / float(kAtlasSize), wall.rect[3] / float(kAtlasSize),
                wall.rect[0] / float(kAtlasSize), wall.rect[1] / float(kAtlasSize));
    referencegl::UploadLightmap(kAtlasSize, texels.data(), GL_REPEAT);
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    // The wall fills the view: its lightmap u runs along -x (its first edge), v along +y.
    referencegl::DrawLightmappedQuad({1, -1, 0, 0, -1, -1, 1, 0, -1, 1, 1, 1, 1, -1, 0, 0, -1, 1, 1, 1, 1, 1, 0, 1});

    if (argc == 4)
    {
        std::vector<float> positions, normals;
        std::vector<uint16_t> indices;
        SphereMesh(positions, normals, indices);
        glUseProgram(sphereProgram);
        glUniform3f(glGetUniformLocation(sphereProgram, "centre"), kSphereCentre[0], kSphereCentre[1], kSphereCentre[2]);
        glUniform2f(glGetUniformLocation(sphereProgram, "halfView"), kOrthographicSize * float(width) / float(height), kOrthographicSize);
        glUniform3f(glGetUniformLocation(sphereProgram, "albedo"), kSphereAlbedo[0] / 255.0f, kSphereAlbedo[1] / 255.0f, kSphereAlbedo[2] / 255.0f);
        glUniform1fv(glGetUniformLocation(sphereProgram, "k"), 27, sphereLight);
        GLuint sphereBuffers[3] = {};
        glGenBuffers(3, sphereBuffers);
        glBindBuffer(GL_ARRAY_BUFFER, sphereBuffers[0]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(positions.size() * sizeof(float)), positions.data(), GL_STATIC_DRAW);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, sphereBuffers[1]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(normals.size() * sizeof(float)), normals.data(), GL_STATIC_DRAW);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, sphereBuffers[2]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)), indices.data(), GL_STATIC_DRAW);
        glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, nullptr);
    }
    glFinish();

    return referencegl::WritePicture(egl, width, height, argv[2], "gi_reference_render");
}
