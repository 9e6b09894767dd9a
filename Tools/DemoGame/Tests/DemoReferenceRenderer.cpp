// The demo's drawn scene drawn by plain OpenGL, without the engine: the reference picture of the
// picture tests and the anchor of the demo's frame-rate benchmark.
//
//   demo_reference_render <scene description> <width> <height> <frames> <out.png>
//                         [--frame-rate F] [--no-objects] [--repeat N]
//
// It reads the description the demo tool writes (meshes, texture with its mips, the lit shader's
// GLSL, camera, light, objects), makes a GL 4.5 core context on Mesa's surfaceless EGL platform,
// draws into a frame buffer of the given size and writes it as a PNG. The spinning object is
// turned by its speed times frames / frame rate (the description's capture frame rate unless
// given). Matrices are built here with GLM from the positions, rotations and scales. With shadows
// in the description the main light's shadow map is drawn first (every object's caster pass into a
// depth texture) and the base pass samples it; the map's light view is fitted here as the engine
// fits a single stable-fit cascade (see ShadowFit). With a screen-space shadows pass in the
// description the map is collected first, as the engine does with cascaded shadow maps: the
// objects' caster passes draw the camera's depth into a depth texture, the pass turns it into a
// screen-size texture of the light's share, and the shadowed base pass reads that at its pixel.
// With a reflection probe in the description its cube map is drawn first (the skybox seen from the
// probe down each axis) and the mirror objects, after the opaque objects' passes, reflect it;
// "--black-probe" leaves the cube map black, as a probe shows before its first capture.
// "--no-objects" draws only the camera's clear; "--no-shadows" leaves the shadows out; "--no-gui"
// leaves out the GUI textures drawn over the finished image; "--no-transparent" leaves the
// see-through objects out and "--transparent-as-listed" draws them in the description's order
// instead of farthest first; "--no-skinned" leaves out the skinned objects (bent by their bones,
// skinned here); "--cascades N" fits N shadow cascades (1, 2 or 4) instead of the description's;
// "--gbuffer 3" (or 2) draws the lit objects as the deferred shading (or legacy deferred lighting)
// path does, with the lit shader's deferred passes and the deferred light passes (DemoGBufferReference.h),
// the sun's share collected from the G-buffer's depth; "--repeat N" draws the frame N times and prints
// the frames per second; "--player-passes" also draws, every frame, what the player draws for the
// demo besides its main camera (DemoPlayerPasses.h: the monitor camera, the probe's time-sliced
// capture into its own cube, which the mirrors then reflect, and the strip's skinning by transform
// feedback), culls as the player does and draws the sky as the player's sphere, for the frame-rate
// benchmark's anchor.
#include "../DemoSceneDescription.h"
#include "DemoPictures.h"
#include "StableShadowFit.h"
#include "DemoGBufferReference.h"
#include "DemoPlayerPasses.h"
#include "ReferenceGLContext.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <utility>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
int Fail(const char* what) { return referencegl::Fail("demo_reference_render", what); }

using stableshadowfit::FitDirectionalShadow;
using stableshadowfit::ShadowFit;

glm::quat Quat(const float* q) { return glm::quat(q[3], q[0], q[1], q[2]); }

GLuint Compile(GLenum stage, const std::string& source)
{
    return referencegl::CompileShader(stage, source.c_str(), "demo_reference_render");
}

// The text with "#define <stage>" after its "#version" line, as one stage of the program.
std::string StageSource(const std::string& text, const char* stage)
{
    const size_t line = text.rfind("#version", 0) == 0 ? text.find('\n') + 1 : 0;
    return text.substr(0, line) + "#define " + stage + " 1\n" + text.substr(line);
}

struct DrawnMesh
{
    GLuint vertexArray = 0;
    GLsizei indexCount = 0;
};
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 6)
        return Fail("usage: demo_reference_render <description> <width> <height> <frames> <out.png> "
                    "[--frame-rate F] [--no-objects] [--no-point-light] [--no-shadows] [--no-skybox] [--no-halo] [--no-fog] "
                    "[--no-gui] [--no-transparent] [--transparent-as-listed] [--no-skinned] [--black-probe] "
                    "[--cascades N] [--gbuffer 2|3] [--repeat N] [--camera-offset-x M] [--player-passes]");
    demoscene::SceneData scene;
    if (!demoscene::ReadSceneDescription(argv[1], scene))
        return Fail("cannot read the scene description");
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    const int frames = std::atoi(argv[4]);
    const std::string out = argv[5];
    double frameRate = scene.captureFramerate;
    bool objects = true;
    bool pointLight = true;
    bool shadows = true;
    bool skybox = true;
    bool halo = true;
    bool fog = true;
    bool gui = true;
    bool transparent = true;
    bool transparentSorted = true;
    bool skinnedObjects = true;
    bool probeCapture = true;
    bool playerPasses = false;
    int cascadesOverride = 0;
    int repeat = 0;
    int gbufferPath = 0;
    for (int i = 6; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--frame-rate") == 0 && i + 1 < argc)
            frameRate = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--no-objects") == 0)
            objects = false;
        else if (std::strcmp(argv[i], "--no-point-light") == 0)
            pointLight = false;
        else if (std::strcmp(argv[i], "--no-shadows") == 0)
            shadows = false;
        else if (std::strcmp(argv[i], "--no-skybox") == 0)
            skybox = false;
        else if (std::strcmp(argv[i], "--no-halo") == 0)
            halo = false;
        else if (std::strcmp(argv[i], "--no-fog") == 0)
            fog = false;
        else if (std::strcmp(argv[i], "--no-gui") == 0)
            gui = false;
        else if (std::strcmp(argv[i], "--no-transparent") == 0)
            transparent = false;
        else if (std::strcmp(argv[i], "--transparent-as-listed") == 0)
            transparentSorted = false;
        else if (std::strcmp(argv[i], "--no-skinned") == 0)
            skinnedObjects = false;
        else if (std::strcmp(argv[i], "--black-probe") == 0)
            probeCapture = false;
        else if (std::strcmp(argv[i], "--player-passes") == 0)
            playerPasses = true;
        else if (std::strcmp(argv[i], "--cascades") == 0 && i + 1 < argc)
            cascadesOverride = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--gbuffer") == 0 && i + 1 < argc && (std::atoi(argv[i + 1]) == 2 || std::atoi(argv[i + 1]) == 3))
            gbufferPath = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc)
            repeat = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--camera-offset-x") == 0 && i + 1 < argc)
        {
            // The camera moved along its own x axis (one eye of a stereo pair).
            const glm::vec3 moved = glm::make_vec3(scene.camera.position) +
                                    Quat(scene.camera.rotation) * glm::vec3(static_cast<float>(std::atof(argv[++i])), 0, 0);
            for (int c = 0; c < 3; ++c)
                scene.camera.position[c] = moved[c];
        }
        else
            return Fail("unknown option");
    }
    if (width <= 0 || height <= 0 || frames < 0 || frameRate <= 0)
        return Fail("bad size, frame count or frame rate");
    // The skinned objects, skinned here for the frame: the joint bone turned by its speed times
    // frames / frame rate, each vertex's position and normal the blend by its weights of the two
    // bones' skinning (the bone's world matrix times its bind pose: the first bone's space is the
    // mesh's, the second's starts at the joint). The result is drawn as an object of its own with
    // its mesh in world space.
    if (skinnedObjects)
        for (const demoscene::SkinnedObjectData& skinned : scene.skinnedObjects)
        {
            const float bend = static_cast<float>(skinned.bendDegreesPerSecond * (frames / frameRate));
            const glm::vec3 joint = glm::make_vec3(skinned.jointPosition);
            const glm::mat4 root = glm::translate(glm::mat4(1.0f), glm::make_vec3(skinned.rootPosition)) *
                                   glm::mat4_cast(Quat(skinned.rootRotation));
            const glm::mat4 skin[2] = {root, root * glm::translate(glm::mat4(1.0f), joint) *
                                                 glm::rotate(glm::mat4(1.0f), glm::radians(bend), glm::vec3(0, 0, 1)) *
                                                 glm::translate(glm::mat4(1.0f), -joint)};
            demoscene::MeshData mesh = scene.meshes[skinned.mesh];
            mesh.name = skinned.name;
            for (size_t v = 0; v < skinned.secondBoneWeights.size(); ++v)
            {
                const float w = skinned.secondBoneWeights[v];
                const glm::vec4 p(glm::make_vec3(&mesh.positions[v * 3]), 1.0f);
                const glm::vec3 n = glm::make_vec3(&mesh.normals[v * 3]);
                const glm::vec3 position = glm::vec3((1.0f - w) * (skin[0] * p) + w * (skin[1] * p));
                const glm::vec3 normal = (1.0f - w) * (glm::mat3(skin[0]) * n) + w * (glm::mat3(skin[1]) * n);
                std::copy(&position[0], &position[0] + 3, &mesh.positions[v * 3]);
                std::copy(&normal[0], &normal[0] + 3, &mesh.normals[v * 3]);
            }
            demoscene::ObjectData object;
            object.name = skinned.name;
            object.materialName = skinned.materialName;
            object.mesh = static_cast<uint32_t>(scene.meshes.size());
            std::copy(skinned.color, skinned.color + 4, object.color);
            std::copy(skinned.textureST, skinned.textureST + 4, object.textureST);
            scene.meshes.push_back(mesh);
            scene.objects.push_back(object);
        }

    // A core context without a window: Mesa's surfaceless platform, drawing into our own frame buffer.
    referencegl::SurfacelessContext egl;
    if (const char* failed = egl.Make())
        return Fail(failed);

    const referencegl::FrameBuffer frame = referencegl::MakeFrameBuffer(width, height, GL_DEPTH24_STENCIL8);
    if (!frame.complete)
        return Fail("frame buffer incomplete");

    // The lit shader's passes: one text each, each stage with its define.
    auto link = [](const std::string& text) -> GLuint {
        const GLuint vertexShader = Compile(GL_VERTEX_SHADER, StageSource(text, "VERTEX"));
        const GLuint fragmentShader = Compile(GL_FRAGMENT_SHADER, StageSource(text, "FRAGMENT"));
        return referencegl::LinkProgram(vertexShader, fragmentShader);
    };
    const GLuint program = link(scene.shaderGLSL);
    if (program == 0)
        return Fail("the shader does not link");
    const bool shadowed = shadows && scene.shadows.present && scene.shadows.mapSize > 0 && !scene.shaderShadowedGLSL.empty() &&
                          !scene.shadowCasterGLSL.empty();
    const GLuint shadowedProgram = shadowed ? link(scene.shaderShadowedGLSL) : 0;
    const GLuint casterProgram = shadowed ? link(scene.shadowCasterGLSL) : 0;
    if (shadowed && (shadowedProgram == 0 || casterProgram == 0))
        return Fail("the shadow passes do not link");
    // The cascades: 1, 2 (side by side, the map half as high) or 4 (2 x 2) tiles; the split
    // fractions as the quality level gives them.
    const int cascadesWanted = cascadesOverride > 0 ? cascadesOverride : scene.shadows.cascades;
    const int cascadeCount = cascadesWanted == 2 || cascadesWanted == 4 ? cascadesWanted : 1;
    const int cascadeColumns = cascadeCount == 1 ? 1 : 2, cascadeRows = cascadeCount == 4 ? 2 : 1;
    const int mapWidth = scene.shadows.mapSize, mapHeight = cascadeCount == 2 ? scene.shadows.mapSize / 2 : scene.shadows.mapSize;
    const int tileSize = mapWidth / cascadeColumns;
    std::vector<float> splitFractions = {0.0f, 1.0f};
    if (cascadeCount == 2)
        splitFractions = {0.0f, scene.shadows.cascadeSplits[0], 1.0f};
    else if (cascadeCount == 4)
        splitFractions = {0.0f, scene.shadows.cascadeSplits[0], scene.shadows.cascadeSplits[1], scene.shadows.cascadeSplits[2], 1.0f};
    // The shadow map: a 16-bit depth texture compared on lookup, one texel at a time.
    GLuint shadowMap = 0, shadowFramebuffer = 0;
    if (shadowed)
    {
        glGenTextures(1, &shadowMap);
        glBindTexture(GL_TEXTURE_2D, shadowMap);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, mapWidth, mapHeight, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_SHORT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &shadowFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowMap, 0);
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return Fail("shadow frame buffer incomplete");
        glBindFramebuffer(GL_FRAMEBUFFER, frame.framebuffer);
    }
    // The screen-space collection: the camera's depth texture, the collected texture and the
    // full-screen quad whose normals are the far plane's corner rays (view space, +z forward).
    const bool screenSpace = shadowed && !scene.screenSpaceShadowsGLSL.empty();
    const GLuint collectProgram = screenSpace ? link(scene.screenSpaceShadowsGLSL) : 0;
    if (screenSpace && collectProgram == 0)
        return Fail("the screen-space shadows pass does not link");
    // One camera's targets of the collection, at its size.
    struct ScreenSpaceTargets
    {
        GLuint cameraDepth = 0, cameraDepthFramebuffer = 0, collected = 0, collectFramebuffer = 0, collectArray = 0;
    };
    auto makeScreenSpaceTargets = [&](int width, int height, float fieldOfView, float farClip, ScreenSpaceTargets& made) {
        GLuint &cameraDepth = made.cameraDepth, &cameraDepthFramebuffer = made.cameraDepthFramebuffer, &collected = made.collected,
               &collectFramebuffer = made.collectFramebuffer, &collectArray = made.collectArray;
        auto target = [&](GLuint& texture, GLuint& fbo, GLenum internalFormat, GLenum format, GLenum type, GLenum attachment) {
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, type, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glGenFramebuffers(1, &fbo);
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture, 0);
            if (attachment == GL_DEPTH_ATTACHMENT)
            {
                glDrawBuffer(GL_NONE);
                glReadBuffer(GL_NONE);
            }
            return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        };
        if (!target(cameraDepth, cameraDepthFramebuffer, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, GL_DEPTH_ATTACHMENT) ||
            !target(collected, collectFramebuffer, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_COLOR_ATTACHMENT0))
            return false;
        glBindFramebuffer(GL_FRAMEBUFFER, frame.framebuffer);
        const float t = std::tan(glm::radians(fieldOfView) * 0.5f) * farClip;
        const float aspect = static_cast<float>(width) / static_cast<float>(height);
        std::vector<float> quad;
        const float corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
        for (const auto& c : corners)
        {
            const float values[8] = {c[0], c[1], 0.1f, (c[0] * 2.0f - 1.0f) * aspect * t, (c[1] * 2.0f - 1.0f) * t, farClip, c[0], c[1]};
            quad.insert(quad.end(), values, values + 8);
        }
        glGenVertexArrays(1, &collectArray);
        glBindVertexArray(collectArray);
        GLuint buffer = 0;
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quad.size() * 4), quad.data(), GL_STATIC_DRAW);
        const struct
        {
            const char* name;
            GLint size;
            size_t offset;
        } channels[] = {{"in_POSITION0", 3, 0}, {"in_NORMAL0", 3, 12}, {"in_TEXCOORD0", 2, 24}};
        for (const auto& channel : channels)
        {
            const GLint location = glGetAttribLocation(collectProgram, channel.name);
            if (location < 0)
                continue;
            glEnableVertexAttribArray(static_cast<GLuint>(location));
            glVertexAttribPointer(static_cast<GLuint>(location), channel.size, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(channel.offset));
        }
        return true;
    };
    ScreenSpaceTargets mainTargets;
    if (screenSpace)
    {
        // With cascades the engine filters the map's comparison bilinearly.
        glBindTexture(GL_TEXTURE_2D, shadowMap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        if (!makeScreenSpaceTargets(width, height, scene.camera.fieldOfView, scene.camera.farClip, mainTargets))
            return Fail("screen-space shadow targets incomplete");
    }
    const bool additive = pointLight && scene.pointLight.present && !scene.shaderAddGLSL.empty();
    const GLuint addProgram = additive ? link(scene.shaderAddGLSL) : 0;
    if (additive && addProgram == 0)
        return Fail("the additive pass does not link");
    const demoscene::EnvironmentData& environment = scene.environment;
    const bool drawSkybox = skybox && environment.skybox && !environment.skyboxGLSL.empty();
    const GLuint skyboxProgram = drawSkybox ? link(environment.skyboxGLSL) : 0;
    if (drawSkybox && skyboxProgram == 0)
        return Fail("the skybox shader does not link");
    const bool drawTransparent = transparent && !scene.transparentObjects.empty() && !scene.transparentGLSL.empty();
    GLuint transparentProgram = 0;
    if (drawTransparent)
    {
        // The mesh arrays take the lit shader's attribute locations; the transparent program is
        // linked with the same ones.
        const GLuint vertexShader = Compile(GL_VERTEX_SHADER, StageSource(scene.transparentGLSL, "VERTEX"));
        const GLuint fragmentShader = Compile(GL_FRAGMENT_SHADER, StageSource(scene.transparentGLSL, "FRAGMENT"));
        if (vertexShader == 0 || fragmentShader == 0)
            return Fail("the transparent shader does not compile");
        transparentProgram = referencegl::LinkProgramLike(vertexShader, fragmentShader, program, {"in_POSITION0", "in_NORMAL0", "in_TEXCOORD0"});
        if (transparentProgram == 0)
            return Fail("the transparent shader does not link");
    }
    const bool drawHalo = halo && scene.pointLight.present && scene.pointLight.drawHalo && !environment.haloGLSL.empty();
    const GLuint haloProgram = drawHalo ? link(environment.haloGLSL) : 0;
    if (drawHalo && haloProgram == 0)
        return Fail("the halo shader does not link");

    // The reflection probe's mirrors: linked with the lit shader's attribute locations, as the
    // mesh arrays are made for those.
    const demoscene::ReflectionProbeData& probeData = scene.probe;
    const bool drawMirrors = objects && probeData.present && !probeData.mirrors.empty() && !probeData.mirrorGLSL.empty();
    GLuint mirrorProgram = 0;
    if (drawMirrors)
    {
        const GLuint vertexShader = Compile(GL_VERTEX_SHADER, StageSource(probeData.mirrorGLSL, "VERTEX"));
        const GLuint fragmentShader = Compile(GL_FRAGMENT_SHADER, StageSource(probeData.mirrorGLSL, "FRAGMENT"));
        if (vertexShader == 0 || fragmentShader == 0)
            return Fail("the mirror shader does not compile");
        mirrorProgram = referencegl::LinkProgramLike(vertexShader, fragmentShader, program, {"in_POSITION0", "in_NORMAL0", "in_TEXCOORD0"});
        if (mirrorProgram == 0)
            return Fail("the mirror shader does not link");
    }

    const bool drawGUI = gui && !scene.guiTextures.empty() && !scene.guiGLSL.empty();
    const GLuint guiProgram = drawGUI ? link(scene.guiGLSL) : 0;
    if (drawGUI && guiProgram == 0)
        return Fail("the GUI texture shader does not link");

    // The texture with every stored mip, sampled trilinear and repeating.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    size_t offset = 0;
    for (uint32_t level = 0; level < scene.texture.mipCount; ++level)
    {
        const GLsizei w = std::max<GLsizei>(1, static_cast<GLsizei>(scene.texture.width >> level));
        const GLsizei h = std::max<GLsizei>(1, static_cast<GLsizei>(scene.texture.height >> level));
        if (offset + static_cast<size_t>(w) * h * 4 > scene.texture.rgba.size())
            return Fail("texture data too short");
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     scene.texture.rgba.data() + offset);
        offset += static_cast<size_t>(w) * h * 4;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(scene.texture.mipCount) - 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);

    // The meshes: one buffer per channel at the shader's attribute names.
    std::vector<DrawnMesh> meshes;
    for (const demoscene::MeshData& data : scene.meshes)
    {
        DrawnMesh mesh;
        glGenVertexArrays(1, &mesh.vertexArray);
        glBindVertexArray(mesh.vertexArray);
        const struct
        {
            const char* name;
            const std::vector<float>* values;
            GLint size;
        } channels[] = {{"in_POSITION0", &data.positions, 3}, {"in_NORMAL0", &data.normals, 3}, {"in_TEXCOORD0", &data.uvs, 2}};
        for (const auto& channel : channels)
        {
            const GLint location = glGetAttribLocation(program, channel.name);
            if (location < 0)
                continue;
            GLuint buffer = 0;
            glGenBuffers(1, &buffer);
            glBindBuffer(GL_ARRAY_BUFFER, buffer);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(channel.values->size() * 4), channel.values->data(),
                         GL_STATIC_DRAW);
            glEnableVertexAttribArray(static_cast<GLuint>(location));
            glVertexAttribPointer(static_cast<GLuint>(location), channel.size, GL_FLOAT, GL_FALSE, 0, nullptr);
        }
        GLuint indices = 0;
        glGenBuffers(1, &indices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * 2), data.indices.data(),
                     GL_STATIC_DRAW);
        mesh.indexCount = static_cast<GLsizei>(data.indices.size());
        meshes.push_back(mesh);
    }

    // The camera: a perspective projection of the vertical field of view and the picture's aspect;
    // the view looks along the camera's +z, which the projection wants along -z.
    const demoscene::CameraData& camera = scene.camera;
    const glm::mat4 projection =
        glm::perspective(glm::radians(camera.fieldOfView), static_cast<float>(width) / height, camera.nearClip, camera.farClip);
    const glm::mat4 cameraToWorld =
        glm::translate(glm::mat4(1.0f), glm::make_vec3(camera.position)) * glm::mat4_cast(Quat(camera.rotation));
    const glm::mat4 view = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::inverse(cameraToWorld);
    const glm::mat4 viewProjection = projection * view;
    // The lit objects on a deferred path: through the G-buffer, lit by the deferred light passes.
    demogbuffer::GBufferReference gbuffer;
    demogbuffer::Lights gbufferLights;
    if (gbufferPath != 0)
    {
        demogbuffer::Camera gbufferCamera;
        gbufferCamera.width = width;
        gbufferCamera.height = height;
        gbufferCamera.nearClip = camera.nearClip;
        gbufferCamera.farClip = camera.farClip;
        gbufferCamera.fieldOfView = camera.fieldOfView;
        gbufferCamera.cameraToWorld = cameraToWorld;
        if (!gbuffer.Init(gbufferPath, gbufferCamera, program, screenSpace))
            return Fail("the G-buffer passes do not build");
        gbufferLights.sun = scene.light.present;
        gbufferLights.sunForward = Quat(scene.light.rotation) * glm::vec3(0, 0, 1);
        gbufferLights.sunColor = glm::make_vec4(scene.light.color) * scene.light.intensity;
        gbufferLights.point = pointLight && scene.pointLight.present;
        gbufferLights.pointPosition = glm::make_vec3(scene.pointLight.position);
        gbufferLights.pointRange = scene.pointLight.range;
        gbufferLights.pointColor = glm::make_vec4(scene.pointLight.color) * scene.pointLight.intensity;
    }
    // The main light: the direction towards it (against its +z) and its colour times intensity.
    glm::vec4 towardsLight(0.0f), lightColour(0.0f);
    if (scene.light.present)
    {
        towardsLight = glm::vec4(-(Quat(scene.light.rotation) * glm::vec3(0, 0, 1)), 0.0f);
        lightColour = glm::make_vec4(scene.light.color) * scene.light.intensity;
    }
    // The point light: its position, colour times intensity, and the world-to-light matrix whose
    // unit sphere is its range.
    const glm::vec4 pointPosition(glm::make_vec3(scene.pointLight.position), 1.0f);
    const glm::vec4 pointColour = glm::make_vec4(scene.pointLight.color) * scene.pointLight.intensity;
    const glm::mat4 worldToLight = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f / scene.pointLight.range)) *
                                   glm::translate(glm::mat4(1.0f), -glm::make_vec3(scene.pointLight.position));
    // The environment as the engine hands it to the lit passes: the three ambient colours, and the
    // exponential squared fog's parameters (the density over the square root of ln 2, and over ln 2).
    const float fogDensity = fog && environment.fog ? environment.fogDensity : 0.0f;
    const glm::vec4 fogParams(fogDensity * 1.2011224f, fogDensity * 1.442695f, 0.0f, 0.0f);
    // The objects' spherical harmonics as the engine starts them for an object no other light adds
    // to: the gradient's projection, of its colours made linear (sRGB curve), per channel
    // c0 = e + 4/17 (s - e) + 4/17 (g - e), c1 = 8/17 (s - g), c6 = -15/204 (s + g - 2e),
    // c8 = -15/68 (s + g - 2e), packed into the seven vectors as the engine packs them; the game is
    // in the gamma colour space ("qorva_ColorSpaceGrey" 0.5).
    auto toLinear = [](float v) {
        return v <= 0.04045f ? v / 12.92f : (v < 1.0f ? std::pow((v + 0.055f) / 1.055f, 2.4f) : (v == 1.0f ? 1.0f : std::pow(v, 2.2f)));
    };
    float shA[3][4] = {}, shB[3][4] = {}, shC[4] = {0, 0, 0, 1};
    for (int c = 0; c < 3; ++c)
    {
        const float sky = toLinear(environment.ambientSky[c]), equator = toLinear(environment.ambientEquator[c]),
                    ground = toLinear(environment.ambientGround[c]);
        const float c0 = equator + 4.0f / 17.0f * (sky - equator) + 4.0f / 17.0f * (ground - equator);
        const float c1 = 8.0f / 17.0f * (sky - ground), c6 = -15.0f / 204.0f * (sky + ground - 2.0f * equator);
        const float c8 = -15.0f / 68.0f * (sky + ground - 2.0f * equator);
        const float a[4] = {0.0f, c1, 0.0f, c0 - c6}, b[4] = {0.0f, 0.0f, 3.0f * c6, 0.0f};
        std::copy(a, a + 4, shA[c]);
        std::copy(b, b + 4, shB[c]);
        shC[c] = c8;
    }
    const float grey[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    auto setEnvironment = [&](GLuint programId) {
        glUniform4fv(glGetUniformLocation(programId, "qorva_SHAr"), 1, shA[0]);
        glUniform4fv(glGetUniformLocation(programId, "qorva_SHAg"), 1, shA[1]);
        glUniform4fv(glGetUniformLocation(programId, "qorva_SHAb"), 1, shA[2]);
        glUniform4fv(glGetUniformLocation(programId, "qorva_SHBr"), 1, shB[0]);
        glUniform4fv(glGetUniformLocation(programId, "qorva_SHBg"), 1, shB[1]);
        glUniform4fv(glGetUniformLocation(programId, "qorva_SHBb"), 1, shB[2]);
        glUniform4fv(glGetUniformLocation(programId, "qorva_SHC"), 1, shC);
        glUniform4fv(glGetUniformLocation(programId, "qorva_ColorSpaceGrey"), 1, grey);
        glUniform4fv(glGetUniformLocation(programId, "qorva_AmbientSky"), 1, environment.ambientSky);
        glUniform4fv(glGetUniformLocation(programId, "qorva_AmbientEquator"), 1, environment.ambientEquator);
        glUniform4fv(glGetUniformLocation(programId, "qorva_AmbientGround"), 1, environment.ambientGround);
        glUniform4fv(glGetUniformLocation(programId, "qorva_FogParams"), 1, glm::value_ptr(fogParams));
        glUniform4fv(glGetUniformLocation(programId, "qorva_FogColor"), 1, environment.fogColor);
    };
    // The skybox: a cube (its texture coordinate the corner's direction) around the camera, ten
    // times the far distance on each side, under the camera's projection with its near plane at
    // 1 % of the camera's and its far plane at infinity (depth just short of 1).
    GLuint skyboxArray = 0;
    GLsizei skyboxVertices = 0;
    glm::mat4 skyboxViewProjection(1.0f), skyboxObjectToWorld(1.0f);
    if (drawSkybox)
    {
        std::vector<float> corners;
        const int faces[6][4][3] = {{{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},     {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
                                    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},     {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
                                    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},     {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}}};
        for (const auto& face : faces)
            for (int corner : {0, 1, 2, 0, 2, 3})
                for (int axis = 0; axis < 3; ++axis)
                    corners.push_back(static_cast<float>(face[corner][axis]));
        // "--player-passes": the player's sphere of directions instead, the same shading over more triangles.
        if (playerPasses)
            corners = demoplayerpasses::SkySphereCorners();
        skyboxVertices = static_cast<GLsizei>(corners.size() / 3);
        glGenVertexArrays(1, &skyboxArray);
        glBindVertexArray(skyboxArray);
        GLuint buffer = 0;
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(corners.size() * 4), corners.data(), GL_STATIC_DRAW);
        for (const char* name : {"in_POSITION0", "in_TEXCOORD0"})
        {
            const GLint location = glGetAttribLocation(skyboxProgram, name);
            if (location < 0)
                continue;
            glEnableVertexAttribArray(static_cast<GLuint>(location));
            glVertexAttribPointer(static_cast<GLuint>(location), 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        }
        auto fromBits = [](uint32_t bits) {
            float value;
            std::memcpy(&value, &bits, 4);
            return value;
        };
        const float nearSky = camera.nearClip * 0.01f;
        glm::mat4 skyProjection =
            glm::perspective(glm::radians(camera.fieldOfView), static_cast<float>(width) / height, nearSky, camera.farClip);
        skyProjection[2][2] = fromBits(0xBF7FFFEFu);
        skyProjection[2][3] = -1.0f;
        skyProjection[3][2] = nearSky * fromBits(0xBFFFFFF8u);
        skyboxViewProjection = skyProjection * view;
        skyboxObjectToWorld = glm::translate(glm::mat4(1.0f), glm::make_vec3(camera.position)) *
                              glm::scale(glm::mat4(1.0f), glm::vec3(10.0f * camera.farClip));
    }
    // The point light's halo: a disc of radius range x halo strength facing the camera, pushed a
    // third of its radius away from it, coloured by the light's colour x intensity x the strength
    // in gamma space and faded within twice its radius of the camera; drawn as the engine's strip
    // of 21 vertices (a fan of eight triangles around the centre) over the falloff texture.
    GLuint haloArray = 0, haloTexture = 0;
    GLsizei haloVertices = 0;
    if (drawHalo)
    {
        const float strength = environment.haloStrength;
        auto linearToGamma = [](float x) {
            if (x <= 0.0f)
                return 0.0f;
            if (x <= 0.0031308f)
                return 12.92f * x;
            if (x < 1.0f)
                return 1.055f * std::pow(x, 0.4166667f) - 0.055f;
            return x == 1.0f ? 1.0f : std::pow(x, 0.45454547f);
        };
        const float encoded = linearToGamma(strength);
        uint8_t colour[4];
        for (int c = 0; c < 4; ++c)
        {
            const float v = std::min(1.0f, std::max(0.0f, scene.pointLight.color[c] * scene.pointLight.intensity * encoded));
            colour[c] = static_cast<uint8_t>(v * 255.0f + 0.5f);
        }
        const float size = scene.pointLight.range * strength;
        const glm::vec3 p = glm::make_vec3(scene.pointLight.position);
        const float depth = (view * glm::vec4(p, 1.0f)).z;
        if (depth <= -size)
        {
            if (depth > -2.0f * size)
            {
                const int n = static_cast<int>(std::floor(-255.0f * depth / size - 255.0f + 0.5f)) + 1;
                for (uint8_t& byte : colour)
                    byte = static_cast<uint8_t>((byte * n) >> 8);
            }
            const glm::vec3 forward = glm::normalize(glm::make_vec3(camera.position) - p);
            const glm::vec3 right = glm::normalize(glm::cross(glm::vec3(0, 1, 0), forward));
            const glm::vec3 up = glm::cross(forward, right);
            const glm::vec3 r = right * size, u = up * size, k = p - forward * (size * 0.333f);
            struct HaloVertex
            {
                float position[3];
                uint8_t colour[4];
                float uv[2];
            };
            const struct
            {
                glm::vec3 position;
                float u, v;
            } ring[8] = {{p - r, 0, 0.5f}, {p - r - u, 0, 0},    {p - u, 0.5f, 0}, {p + r - u, 1, 0},
                         {p + r, 1, 0.5f}, {p + r + u, 1, 1},    {p + u, 0.5f, 1}, {p - r + u, 0, 1}};
            std::vector<HaloVertex> strip;
            auto put = [&](const glm::vec3& position, float tu, float tv) {
                HaloVertex v{{position.x, position.y, position.z}, {colour[0], colour[1], colour[2], colour[3]}, {tu, tv}};
                strip.push_back(v);
            };
            put(k, 0.5f, 0.5f);
            put(k, 0.5f, 0.5f);
            for (int i = 0; i < 8; ++i)
            {
                put(ring[i].position, ring[i].u, ring[i].v);
                put(k, 0.5f, 0.5f);
            }
            put(ring[0].position, ring[0].u, ring[0].v);
            put(k, 0.5f, 0.5f);
            put(k, 0.5f, 0.5f);
            haloVertices = static_cast<GLsizei>(strip.size());
            glGenVertexArrays(1, &haloArray);
            glBindVertexArray(haloArray);
            GLuint buffer = 0;
            glGenBuffers(1, &buffer);
            glBindBuffer(GL_ARRAY_BUFFER, buffer);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(strip.size() * sizeof(HaloVertex)), strip.data(), GL_STATIC_DRAW);
            const struct
            {
                const char* name;
                GLint size;
                GLenum type;
                GLboolean normalized;
                size_t offset;
            } channels[] = {{"in_POSITION0", 3, GL_FLOAT, GL_FALSE, 0}, {"in_COLOR0", 4, GL_UNSIGNED_BYTE, GL_TRUE, 12},
                            {"in_TEXCOORD0", 2, GL_FLOAT, GL_FALSE, 16}};
            for (const auto& channel : channels)
            {
                const GLint location = glGetAttribLocation(haloProgram, channel.name);
                if (location < 0)
                    continue;
                glEnableVertexAttribArray(static_cast<GLuint>(location));
                glVertexAttribPointer(static_cast<GLuint>(location), channel.size, channel.type, channel.normalized, sizeof(HaloVertex),
                                      reinterpret_cast<void*>(channel.offset));
            }
        }
        // The falloff: 64 x 64, texel (x, y) = (1 - min(1, u^2 + v^2)) x 255 rounded, u and v from
        // -1 to 1 across the texture at texel centres; read as alpha, filtered bilinearly, clamped.
        std::vector<uint8_t> falloff(64 * 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                const float du = (static_cast<float>(x) - 32.0f + 0.5f) / 32.0f, dv = (static_cast<float>(y) - 32.0f + 0.5f) / 32.0f;
                falloff[static_cast<size_t>(y * 64 + x)] = static_cast<uint8_t>((1.0f - std::min(du * du + dv * dv, 1.0f)) * 255.0f + 0.5f);
            }
        glGenTextures(1, &haloTexture);
        glBindTexture(GL_TEXTURE_2D, haloTexture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 64, 64, 0, GL_RED, GL_UNSIGNED_BYTE, falloff.data());
        const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // The probe's cube map: a half-float cube of its resolution whose faces see, from the probe's
    // position, what its capture sees: the skybox alone (drawn as for the camera, under a 90-degree
    // square projection of the probe's clip planes) looking down each axis with the usual cube-face
    // up vectors. Mirrors sample its top level bilinearly, across face edges.
    // The skybox seen from the probe down one axis, into the bound target.
    const glm::vec3 probeEye = glm::make_vec3(probeData.position);
    auto drawSkyFace = [&](int face) {
        const glm::vec3 directions[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        const glm::vec3 ups[6] = {{0, -1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, -1, 0}};
        auto fromBits = [](uint32_t bits) {
            float value;
            std::memcpy(&value, &bits, 4);
            return value;
        };
        const float nearSky = probeData.nearClip * 0.01f;
        glm::mat4 skyProjection = glm::perspective(glm::radians(90.0f), 1.0f, nearSky, probeData.farClip);
        skyProjection[2][2] = fromBits(0xBF7FFFEFu);
        skyProjection[2][3] = -1.0f;
        skyProjection[3][2] = nearSky * fromBits(0xBFFFFFF8u);
        const glm::mat4 skyObjectToWorld =
            glm::translate(glm::mat4(1.0f), probeEye) * glm::scale(glm::mat4(1.0f), glm::vec3(10.0f * probeData.farClip));
        const glm::mat4 faceViewProjection = skyProjection * glm::lookAt(probeEye, probeEye + directions[face], ups[face]);
        glUseProgram(skyboxProgram);
        glUniformMatrix4fv(glGetUniformLocation(skyboxProgram, "qorva_MatrixVP"), 1, GL_FALSE, glm::value_ptr(faceViewProjection));
        glUniformMatrix4fv(glGetUniformLocation(skyboxProgram, "qorva_ObjectToWorld"), 1, GL_FALSE, glm::value_ptr(skyObjectToWorld));
        glUniform4fv(glGetUniformLocation(skyboxProgram, "_SkyColor"), 1, environment.skyColor);
        glUniform4fv(glGetUniformLocation(skyboxProgram, "_HorizonColor"), 1, environment.horizonColor);
        glUniform4fv(glGetUniformLocation(skyboxProgram, "_GroundColor"), 1, environment.groundColor);
        glBindVertexArray(skyboxArray);
        glDrawArrays(GL_TRIANGLES, 0, skyboxVertices);
    };
    GLuint probeCube = 0;
    if (drawMirrors)
    {
        const int size = probeData.resolution;
        glGenTextures(1, &probeCube);
        glBindTexture(GL_TEXTURE_CUBE_MAP, probeCube);
        for (int face = 0; face < 6; ++face)
            glTexImage2D(static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, GL_RGBA16F, size, size, 0, GL_RGBA, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
        GLuint faceFramebuffer = 0;
        glGenFramebuffers(1, &faceFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, faceFramebuffer);
        glViewport(0, 0, size, size);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        for (int face = 0; face < 6; ++face)
        {
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), probeCube, 0);
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
                return Fail("probe face frame buffer incomplete");
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            if (drawSkybox && probeCapture)
                drawSkyFace(face);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, frame.framebuffer);
    }

    // The cube the mirrors reflect: the captured one, or with "--player-passes" the probe's own cube
    // that its time-sliced steps fill, with every mip and trilinear filtering as the player's.
    GLuint mirrorCube = probeCube;
    const double seconds = frames / frameRate;
    auto objectToWorldOf = [&](const demoscene::ObjectData& object) {
        const float spin = static_cast<float>(object.spinDegreesPerSecond * seconds);
        const glm::quat rotation = Quat(object.rotation) * glm::angleAxis(glm::radians(spin), glm::vec3(0, 1, 0));
        return glm::translate(glm::mat4(1.0f), glm::make_vec3(object.position)) * glm::mat4_cast(rotation) *
               glm::scale(glm::mat4(1.0f), glm::make_vec3(object.scale));
    };
    // An object's world bounds: its mesh's box, centre moved and extent taken through the matrix's
    // absolute values.
    auto worldBoundsOf = [&](const demoscene::ObjectData& object, glm::vec3& outMin, glm::vec3& outMax) {
        const std::vector<float>& positions = scene.meshes[object.mesh].positions;
        glm::vec3 lo(1e30f), hi(-1e30f);
        for (size_t i = 0; i + 2 < positions.size(); i += 3)
        {
            const glm::vec3 p(positions[i], positions[i + 1], positions[i + 2]);
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        const glm::mat4 m = objectToWorldOf(object);
        const glm::vec3 center = glm::vec3(m * glm::vec4((lo + hi) * 0.5f, 1.0f));
        const glm::vec3 extent = (hi - lo) * 0.5f;
        glm::vec3 worldExtent;
        for (int row = 0; row < 3; ++row)
            worldExtent[row] = std::fabs(m[0][row]) * extent.x + std::fabs(m[1][row]) * extent.y + std::fabs(m[2][row]) * extent.z;
        outMin = center - worldExtent;
        outMax = center + worldExtent;
    };
    // What one camera's frame draws with: the main camera's values, or (with "--player-passes") the
    // monitor camera's, which draws into its own render texture without the skybox or the GUI.
    struct View
    {
        int width = 0, height = 0;
        GLuint framebuffer = 0;
        demoscene::CameraData camera;
        glm::mat4 projection{1.0f}, view{1.0f}, viewProjection{1.0f}, cameraToWorld{1.0f};
        ScreenSpaceTargets targets;
        bool main = true;
    };
    View mainView;
    mainView.width = width;
    mainView.height = height;
    mainView.framebuffer = frame.framebuffer;
    mainView.camera = camera;
    mainView.projection = projection;
    mainView.view = view;
    mainView.viewProjection = viewProjection;
    mainView.cameraToWorld = cameraToWorld;
    mainView.targets = mainTargets;
    const View* current = &mainView;
    // With "--player-passes" each camera leaves out the objects outside its frustum, and each
    // cascade the casters outside its light's box (nearer the light still casts) and those whose
    // shadow, swept along the light twice the shadow distance, misses the camera's frustum.
    const glm::vec3 lightForward = Quat(scene.light.rotation) * glm::vec3(0, 0, 1);
    auto outside = [&](const demoscene::ObjectData& object, const glm::mat4& clip, bool caster) {
        if (!playerPasses)
            return false;
        glm::vec3 lo, hi;
        worldBoundsOf(object, lo, hi);
        return demoplayerpasses::BoxOutside(clip, lo, hi, caster) ||
               (caster && demoplayerpasses::BoxOutside(current->viewProjection, lo, hi, false, lightForward * (2.0f * scene.shadows.distance)));
    };
    auto fitShadow = [&]() {
        glm::vec3 lo(1e30f), hi(-1e30f);
        for (const demoscene::ObjectData& object : scene.objects)
        {
            glm::vec3 objectMin, objectMax;
            worldBoundsOf(object, objectMin, objectMax);
            lo = glm::min(lo, objectMin);
            hi = glm::max(hi, objectMax);
        }
        const glm::mat4 viewToWorld = glm::inverse(current->view);
        std::vector<ShadowFit> fits;
        for (int i = 0; i < cascadeCount; ++i)
            fits.push_back(FitDirectionalShadow(current->projection, viewToWorld, current->camera.fieldOfView, current->camera.nearClip, current->camera.farClip,
                                                scene.shadows.distance, Quat(scene.light.rotation), lo, hi, tileSize, scene.shadows.nearPlaneOffset,
                                                splitFractions[i], splitFractions[i + 1], cascadeCount, i % cascadeColumns,
                                                i / cascadeColumns, cascadeColumns, cascadeRows));
        return fits;
    };

    std::function<void()> drawAdditive;
    std::function<void()> finishFrame;
    auto drawObjectsWith = [&](GLuint programId) {
        for (const demoscene::ObjectData& object : scene.objects)
        {
            if (outside(object, current->viewProjection, false))
                continue;
            const glm::mat4 objectToWorld = objectToWorldOf(object);
            glUniformMatrix4fv(glGetUniformLocation(programId, "qorva_ObjectToWorld"), 1, GL_FALSE, glm::value_ptr(objectToWorld));
            glUniform4fv(glGetUniformLocation(programId, "_Color"), 1, object.color);
            glUniform4fv(glGetUniformLocation(programId, "_MainTex_ST"), 1, object.textureST);
            glBindVertexArray(meshes[object.mesh].vertexArray);
            glDrawElements(GL_TRIANGLES, meshes[object.mesh].indexCount, GL_UNSIGNED_SHORT, nullptr);
        }
    };
    auto drawFrame = [&]() {
        std::vector<ShadowFit> fits(1);
        if (gbufferPath != 0 && objects)
            gbuffer.DrawGeometry(drawObjectsWith, current->viewProjection, texture, setEnvironment);
        if (shadowed && objects)
        {
            // Every object's caster pass into each cascade's tile of the map: cleared to the far
            // depth (with one cascade its outer texel ring left cleared), depths pushed back by the
            // polygon offset and the light's bias.
            fits = fitShadow();
            glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer);
            glViewport(0, 0, mapWidth, mapHeight);
            glDisable(GL_SCISSOR_TEST);
            glDepthMask(GL_TRUE);
            glClearDepth(1.0);
            glClear(GL_DEPTH_BUFFER_BIT);
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            glFrontFace(GL_CW);
            glDisable(GL_BLEND);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(1.0f, 1.0f);
            glUseProgram(casterProgram);
            for (int i = 0; i < cascadeCount; ++i)
            {
                const ShadowFit& fit = fits[static_cast<size_t>(i)];
                const int x = (i % cascadeColumns) * tileSize, y = (i / cascadeColumns) * tileSize;
                glViewport(x, y, tileSize, tileSize);
                if (cascadeCount == 1)
                {
                    glEnable(GL_SCISSOR_TEST);
                    glScissor(x + 1, y + 1, tileSize - 2, tileSize - 2);
                }
                const glm::mat4 lightViewProjection = fit.projection * fit.worldToLightView;
                glUniformMatrix4fv(glGetUniformLocation(casterProgram, "qorva_MatrixVP"), 1, GL_FALSE, glm::value_ptr(lightViewProjection));
                const glm::vec4 bias(-scene.shadows.bias * fit.projection[2][2], 1.0f, 0.0f, 0.0f);
                glUniform4fv(glGetUniformLocation(casterProgram, "qorva_LightShadowBias"), 1, glm::value_ptr(bias));
                for (const demoscene::ObjectData& object : scene.objects)
                {
                    if (outside(object, lightViewProjection, true))
                        continue;
                    const glm::mat4 objectToWorld = objectToWorldOf(object);
                    glUniformMatrix4fv(glGetUniformLocation(casterProgram, "qorva_ObjectToWorld"), 1, GL_FALSE, glm::value_ptr(objectToWorld));
                    glBindVertexArray(meshes[object.mesh].vertexArray);
                    glDrawElements(GL_TRIANGLES, meshes[object.mesh].indexCount, GL_UNSIGNED_SHORT, nullptr);
                }
                glDisable(GL_SCISSOR_TEST);
            }
            glDisable(GL_POLYGON_OFFSET_FILL);
            glDisable(GL_SCISSOR_TEST);
            if (screenSpace)
            {
                // The camera's depth: every object's caster pass under the camera, without bias (on a
                // deferred path the collection reads the G-buffer's depth instead).
                glBindFramebuffer(GL_FRAMEBUFFER, current->targets.cameraDepthFramebuffer);
                glViewport(0, 0, current->width, current->height);
                glClear(GL_DEPTH_BUFFER_BIT);
                glUniformMatrix4fv(glGetUniformLocation(casterProgram, "qorva_MatrixVP"), 1, GL_FALSE, glm::value_ptr(current->viewProjection));
                glUniform4f(glGetUniformLocation(casterProgram, "qorva_LightShadowBias"), 0.0f, 0.0f, 0.0f, 0.0f);
                for (const demoscene::ObjectData& object : scene.objects)
                {
                    if (outside(object, current->viewProjection, false))
                        continue;
                    const glm::mat4 objectToWorld = objectToWorldOf(object);
                    glUniformMatrix4fv(glGetUniformLocation(casterProgram, "qorva_ObjectToWorld"), 1, GL_FALSE, glm::value_ptr(objectToWorld));
                    glBindVertexArray(meshes[object.mesh].vertexArray);
                    glDrawElements(GL_TRIANGLES, meshes[object.mesh].indexCount, GL_UNSIGNED_SHORT, nullptr);
                }
                // The collection: the light's share at every pixel, cleared to (1, 0, 1, 0) first.
                glBindFramebuffer(GL_FRAMEBUFFER, current->targets.collectFramebuffer);
                glClearColor(1.0f, 0.0f, 1.0f, 0.0f);
                glClear(GL_COLOR_BUFFER_BIT);
                glDisable(GL_DEPTH_TEST);
                glDepthMask(GL_FALSE);
                glDisable(GL_CULL_FACE);
                glUseProgram(collectProgram);
                const glm::mat4 ortho = glm::ortho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f), identity(1.0f);
                glUniformMatrix4fv(glGetUniformLocation(collectProgram, "qorva_MatrixVP"), 1, GL_FALSE, glm::value_ptr(ortho));
                glUniformMatrix4fv(glGetUniformLocation(collectProgram, "qorva_ObjectToWorld"), 1, GL_FALSE, glm::value_ptr(identity));
                glActiveTexture(GL_TEXTURE0);
                glBindTexture(GL_TEXTURE_2D, gbufferPath != 0 ? gbuffer.DepthTexture() : current->targets.cameraDepth);
                glUniform1i(glGetUniformLocation(collectProgram, "_CameraDepthTexture"), 0);
                glActiveTexture(GL_TEXTURE1);
                glBindTexture(GL_TEXTURE_2D, shadowMap);
                glUniform1i(glGetUniformLocation(collectProgram, "_ShadowMapTexture"), 1);
                glActiveTexture(GL_TEXTURE0);
                const float n = current->camera.nearClip, f = current->camera.farClip;
                glUniform4f(glGetUniformLocation(collectProgram, "_ZBufferParams"), 1.0f - f / n, f / n, (1.0f - f / n) / f, 1.0f / n);
                glUniformMatrix4fv(glGetUniformLocation(collectProgram, "qorva_CameraToWorld"), 1, GL_FALSE, glm::value_ptr(current->cameraToWorld));
                const float none = -std::numeric_limits<float>::infinity();
                glm::vec4 squaredRadii(none);
                for (int i = 0; i < 4; ++i)
                {
                    const std::string index = std::to_string(i);
                    const ShadowFit& fit = fits[static_cast<size_t>(std::min(i, cascadeCount - 1))];
                    glUniformMatrix4fv(glGetUniformLocation(collectProgram, ("qorva_WorldToShadow" + index).c_str()), 1, GL_FALSE,
                                       glm::value_ptr(fit.worldToShadow));
                    const glm::vec4 sphere = i < cascadeCount ? glm::vec4(fit.sphereCenter, fit.sphereRadius * fit.sphereRadius) : glm::vec4(0, 0, 0, none);
                    squaredRadii[i] = sphere.w;
                    glUniform4fv(glGetUniformLocation(collectProgram, ("qorva_ShadowSplitSpheres" + index).c_str()), 1, glm::value_ptr(sphere));
                }
                glUniform4fv(glGetUniformLocation(collectProgram, "qorva_ShadowSplitSqRadii"), 1, glm::value_ptr(squaredRadii));
                glUniform4f(glGetUniformLocation(collectProgram, "_LightShadowData"), 1.0f - scene.shadows.strength, 0.0f, 0.0f, 0.0f);
                glBindVertexArray(current->targets.collectArray);
                glDrawArrays(GL_TRIANGLES, 0, 6);
                glDepthMask(GL_TRUE);
            }
            glBindFramebuffer(GL_FRAMEBUFFER, current->framebuffer);
        }
        glViewport(0, 0, current->width, current->height);
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(current->camera.background[0], current->camera.background[1], current->camera.background[2], current->camera.background[3]);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        if (!objects)
            return;
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CW);
        glDisable(GL_BLEND);
        if (gbufferPath != 0)
        {
            gbuffer.DrawLights(gbufferLights, screenSpace ? current->targets.collected : 0);
            gbuffer.Compose(current->framebuffer, drawObjectsWith, current->viewProjection, texture, setEnvironment);
        }
        const GLuint base = shadowed ? shadowedProgram : program;
        glUseProgram(base);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glUniform1i(glGetUniformLocation(base, "_MainTex"), 0);
        glUniformMatrix4fv(glGetUniformLocation(base, "qorva_MatrixVP"), 1, GL_FALSE, glm::value_ptr(current->viewProjection));
        glUniform4fv(glGetUniformLocation(base, "_WorldSpaceLightPos0"), 1, glm::value_ptr(towardsLight));
        glUniform4fv(glGetUniformLocation(base, "_LightColor0"), 1, glm::value_ptr(lightColour));
        setEnvironment(base);
        if (shadowed)
        {
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, screenSpace ? current->targets.collected : shadowMap);
            glActiveTexture(GL_TEXTURE0);
            glUniform1i(glGetUniformLocation(base, "_ShadowMapTexture"), 1);
            glUniformMatrix4fv(glGetUniformLocation(base, "qorva_WorldToShadow0"), 1, GL_FALSE, glm::value_ptr(fits[0].worldToShadow));
            const glm::vec4 shadowData(1.0f - scene.shadows.strength, 0.0f, 0.0f, 0.0f);
            glUniform4fv(glGetUniformLocation(base, "_LightShadowData"), 1, glm::value_ptr(shadowData));
        }
        if (gbufferPath == 0)
            drawObjectsWith(base);
        if (additive && gbufferPath == 0)
            drawAdditive();
        // The mirrors: opaque, unlit, each pixel the probe's cube map in the reflected direction.
        if (drawMirrors)
        {
            glUseProgram(mirrorProgram);
            glUniformMatrix4fv(glGetUniformLocation(mirrorProgram, "qorva_MatrixVP"), 1, GL_FALSE, glm::value_ptr(current->viewProjection));
            glUniform3fv(glGetUniformLocation(mirrorProgram, "_WorldSpaceCameraPos"), 1, current->camera.position);
            const glm::vec4 decode(probeData.intensity, 0.01f, 0.0f, 0.0f);
            glUniform4fv(glGetUniformLocation(mirrorProgram, "qorva_SpecCube0_HDR"), 1, glm::value_ptr(decode));
            glActiveTexture(GL_TEXTURE2);
            glBindTexture(GL_TEXTURE_CUBE_MAP, mirrorCube);
            glActiveTexture(GL_TEXTURE0);
            glUniform1i(glGetUniformLocation(mirrorProgram, "qorva_SpecCube0"), 2);
            for (const demoscene::ObjectData& mirror : probeData.mirrors)
            {
                if (outside(mirror, current->viewProjection, false))
                    continue;
                const glm::mat4 objectToWorld = objectToWorldOf(mirror);
                glUniformMatrix4fv(glGetUniformLocation(mirrorProgram, "qorva_ObjectToWorld"), 1, GL_FALSE, glm::value_ptr(objectToWorld));
                glBindVertexArray(meshes[mirror.mesh].vertexArray);
                glDrawElements(GL_TRIANGLES, meshes[mirror.mesh].indexCount, GL_UNSIGNED_SHORT, nullptr);
            }
        }
        // After the opaque objects, the skybox where nothing was drawn; then the halo over all.
        if (drawSkybox && current->main)
        {
            glDisable(GL_CULL_FACE);
            glDepthMask(GL_FALSE);
            glUseProgram(skyboxProgram);
            glUniformMatrix4fv(glGetUniformLocation(skyboxProgram, "qorva_MatrixVP"), 1, GL_FALSE, glm::value_ptr(skyboxViewProjection));
            glUniformMatrix4fv(glGetUniformLocation(skyboxProgram, "qorva_ObjectToWorld"), 1, GL_FALSE,
                               glm::value_ptr(skyboxObjectToWorld));
            glUniform4fv(glGetUniformLocation(skyboxProgram, "_SkyColor"), 1, environment.skyColor);
            glUniform4fv(glGetUniformLocation(skyboxProgram, "_HorizonColor"), 1, environment.horizonColor);
            glUniform4fv(glGetUniformLocation(skyboxProgram, "_GroundColor"), 1, environment.groundColor);
            glBindVertexArray(skyboxArray);
            glDrawArrays(GL_TRIANGLES, 0, skyboxVertices);
            glDepthMask(GL_TRUE);
        }
        // The see-through objects, farthest from the camera first (squared distance from the
        // camera to the centre of their world bounds), blended by alpha over what is drawn, both
        // faces, depth tested but not written.
        if (drawTransparent)
        {
            std::vector<std::pair<float, const demoscene::ObjectData*>> order;
            const glm::vec3 eye = glm::make_vec3(current->camera.position);
            for (const demoscene::ObjectData& object : scene.transparentObjects)
            {
                if (outside(object, current->viewProjection, false))
                    continue;
                glm::vec3 lo, hi;
                worldBoundsOf(object, lo, hi);
                const glm::vec3 towards = (lo + hi) * 0.5f - eye;
                order.emplace_back(glm::dot(towards, towards), &object);
            }
            if (transparentSorted)
                std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
            glDisable(GL_CULL_FACE);
            glDepthMask(GL_FALSE);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glUseProgram(transparentProgram);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, texture);
            glUniform1i(glGetUniformLocation(transparentProgram, "_MainTex"), 0);
            glUniformMatrix4fv(glGetUniformLocation(transparentProgram, "qorva_MatrixVP"), 1, GL_FALSE, glm::value_ptr(current->viewProjection));
            for (const auto& entry : order)
            {
                const demoscene::ObjectData& object = *entry.second;
                const glm::mat4 objectToWorld = objectToWorldOf(object);
                glUniformMatrix4fv(glGetUniformLocation(transparentProgram, "qorva_ObjectToWorld"), 1, GL_FALSE,
                                   glm::value_ptr(objectToWorld));
                glUniform4fv(glGetUniformLocation(transparentProgram, "_Color"), 1, object.color);
                glUniform4fv(glGetUniformLocation(transparentProgram, "_MainTex_ST"), 1, object.textureST);
                glBindVertexArray(meshes[object.mesh].vertexArray);
                glDrawElements(GL_TRIANGLES, meshes[object.mesh].indexCount, GL_UNSIGNED_SHORT, nullptr);
            }
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
            glEnable(GL_CULL_FACE);
        }
        if (haloVertices > 0)
        {
            glDisable(GL_CULL_FACE);
            glDepthMask(GL_FALSE);
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE);
            glUseProgram(haloProgram);
            const glm::mat4 identity(1.0f);
            glUniformMatrix4fv(glGetUniformLocation(haloProgram, "qorva_MatrixVP"), 1, GL_FALSE, glm::value_ptr(current->viewProjection));
            glUniformMatrix4fv(glGetUniformLocation(haloProgram, "qorva_ObjectToWorld"), 1, GL_FALSE, glm::value_ptr(identity));
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, haloTexture);
            glUniform1i(glGetUniformLocation(haloProgram, "_HaloFalloff"), 0);
            glBindVertexArray(haloArray);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, haloVertices);
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
        }
        finishFrame();
    };
    // The GUI textures: in pixels of the whole picture (origin at the lower left), smaller z first,
    // each a 4 x 4 grid split at its borders (rows from the bottom), corners rounded to whole pixels,
    // the tint in bytes, blended by alpha without depth.
    struct GUIVertexData
    {
        float x, y, z;
        uint8_t color[4];
        float u, v;
    };
    GLuint guiArray = 0, guiBuffer = 0, guiIndices = 0;
    if (drawGUI)
    {
        glGenVertexArrays(1, &guiArray);
        glBindVertexArray(guiArray);
        glGenBuffers(1, &guiBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, guiBuffer);
        glBufferData(GL_ARRAY_BUFFER, 16 * sizeof(GUIVertexData), nullptr, GL_DYNAMIC_DRAW);
        const struct
        {
            const char* name;
            GLint size;
            GLenum type;
            GLboolean normalized;
            size_t offset;
        } channels[] = {{"in_POSITION0", 3, GL_FLOAT, GL_FALSE, offsetof(GUIVertexData, x)},
                        {"in_COLOR0", 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(GUIVertexData, color)},
                        {"in_TEXCOORD0", 2, GL_FLOAT, GL_FALSE, offsetof(GUIVertexData, u)}};
        for (const auto& channel : channels)
        {
            const GLint location = glGetAttribLocation(guiProgram, channel.name);
            if (location < 0)
                continue;
            glEnableVertexAttribArray(static_cast<GLuint>(location));
            glVertexAttribPointer(static_cast<GLuint>(location), channel.size, channel.type, channel.normalized, sizeof(GUIVertexData),
                                  reinterpret_cast<const void*>(channel.offset));
        }
        std::vector<uint16_t> indices;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
            {
                const uint16_t a = static_cast<uint16_t>(4 * row + column);
                for (uint16_t index : {a, uint16_t(a + 4), uint16_t(a + 1), uint16_t(a + 1), uint16_t(a + 4), uint16_t(a + 5)})
                    indices.push_back(index);
            }
        glGenBuffers(1, &guiIndices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, guiIndices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    }
    std::vector<demoscene::GUITextureData> guiOrder = scene.guiTextures;
    std::stable_sort(guiOrder.begin(), guiOrder.end(),
                     [](const demoscene::GUITextureData& a, const demoscene::GUITextureData& b) { return a.position[2] < b.position[2]; });
    auto drawGUITextures = [&]() {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(guiProgram);
        const glm::mat4 pixels = glm::ortho(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -1.0f, 100.0f);
        const glm::mat4 identity(1.0f);
        glUniformMatrix4fv(glGetUniformLocation(guiProgram, "qorva_MatrixVP"), 1, GL_FALSE, glm::value_ptr(pixels));
        glUniformMatrix4fv(glGetUniformLocation(guiProgram, "qorva_ObjectToWorld"), 1, GL_FALSE, glm::value_ptr(identity));
        const float st[4] = {1, 1, 0, 0};
        glUniform4fv(glGetUniformLocation(guiProgram, "_MainTex_ST"), 1, st);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glUniform1i(glGetUniformLocation(guiProgram, "_MainTex"), 0);
        glBindVertexArray(guiArray);
        glBindBuffer(GL_ARRAY_BUFFER, guiBuffer);
        const float tw = static_cast<float>(scene.texture.width), th = static_cast<float>(scene.texture.height);
        for (const demoscene::GUITextureData& g : guiOrder)
        {
            const float w = static_cast<float>(width), h = static_cast<float>(height);
            const float left = (g.position[0] - g.scale[0] * 0.5f) * w + g.pixelInset[0];
            const float right = (g.position[0] + g.scale[0] * 0.5f) * w + g.pixelInset[0] + g.pixelInset[2];
            const float bottom = (g.position[1] - g.scale[1] * 0.5f) * h + g.pixelInset[1];
            const float top = (g.position[1] + g.scale[1] * 0.5f) * h + g.pixelInset[1] + g.pixelInset[3];
            const float x0 = std::floor(left + 0.5f), x1 = std::floor(left + (right - left) + 0.5f);
            const float y0 = std::floor(bottom + 0.5f), y1 = std::floor(bottom + (top - bottom) + 0.5f);
            const float xs[4] = {x0, x0 + g.borders[0], x1 - g.borders[1], x1};
            const float us[4] = {0, g.borders[0] / tw, 1 - g.borders[1] / tw, 1};
            const float ys[4] = {y0, y0 + g.borders[3], y1 - g.borders[2], y1};
            const float vs[4] = {0, g.borders[3] / th, 1 - g.borders[2] / th, 1};
            uint8_t tint[4];
            for (int c = 0; c < 4; ++c)
                tint[c] = static_cast<uint8_t>(static_cast<int>(std::min(1.0f, std::max(0.0f, g.color[c])) * 255.0f + 0.5f));
            GUIVertexData vertices[16];
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                    vertices[4 * row + column] = {xs[column], ys[row], 0, {tint[0], tint[1], tint[2], tint[3]}, us[column], vs[row]};
            glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(vertices), vertices);
            glDrawElements(GL_TRIANGLES, 54, GL_UNSIGNED_SHORT, nullptr);
        }
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glEnable(GL_DEPTH_TEST);
    };
    finishFrame = [&]() {
        if (drawGUI && current->main)
            drawGUITextures();
    };
    drawAdditive = [&]() {
        // The additive pass of every object after all base passes: added one to one where the
        // depth equals the base pass's, without depth writes.
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glDepthMask(GL_FALSE);
        glUseProgram(addProgram);
        glUniform1i(glGetUniformLocation(addProgram, "_MainTex"), 0);
        glUniformMatrix4fv(glGetUniformLocation(addProgram, "qorva_MatrixVP"), 1, GL_FALSE, glm::value_ptr(current->viewProjection));
        glUniform4fv(glGetUniformLocation(addProgram, "_WorldSpaceLightPos0"), 1, glm::value_ptr(pointPosition));
        glUniform4fv(glGetUniformLocation(addProgram, "_LightColor0"), 1, glm::value_ptr(pointColour));
        glUniformMatrix4fv(glGetUniformLocation(addProgram, "qorva_WorldToLight"), 1, GL_FALSE, glm::value_ptr(worldToLight));
        setEnvironment(addProgram);
        drawObjectsWith(addProgram);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    };

    // "--player-passes": each frame also draws what the player draws besides its main camera, in
    // its order: the monitor camera into its render texture, then the probe's step of the frame.
    View monitorView;
    demoplayerpasses::ProbeSlices probeSlices;
    demoplayerpasses::StreamOutSkinning stripSkinning;
    const bool skinOnDevice = playerPasses && skinnedObjects && !scene.skinnedObjects.empty();
    if (playerPasses)
    {
        using demoplayerpasses::MonitorCamera;
        monitorView.main = false;
        monitorView.width = MonitorCamera::kWidth;
        monitorView.height = MonitorCamera::kHeight;
        const referencegl::FrameBuffer monitorTarget = referencegl::MakeFrameBuffer(monitorView.width, monitorView.height, GL_DEPTH24_STENCIL8);
        if (!monitorTarget.complete)
            return Fail("monitor frame buffer incomplete");
        monitorView.framebuffer = monitorTarget.framebuffer;
        monitorView.camera = camera;
        std::copy(MonitorCamera::kPosition, MonitorCamera::kPosition + 3, monitorView.camera.position);
        std::copy(MonitorCamera::kRotation, MonitorCamera::kRotation + 4, monitorView.camera.rotation);
        std::copy(MonitorCamera::kBackground, MonitorCamera::kBackground + 4, monitorView.camera.background);
        monitorView.projection = glm::perspective(glm::radians(camera.fieldOfView), float(monitorView.width) / float(monitorView.height),
                                                  camera.nearClip, camera.farClip);
        monitorView.cameraToWorld = glm::translate(glm::mat4(1.0f), glm::make_vec3(monitorView.camera.position)) *
                                    glm::mat4_cast(Quat(monitorView.camera.rotation));
        monitorView.view = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::inverse(monitorView.cameraToWorld);
        monitorView.viewProjection = monitorView.projection * monitorView.view;
        if (screenSpace && !makeScreenSpaceTargets(monitorView.width, monitorView.height, camera.fieldOfView, camera.farClip, monitorView.targets))
            return Fail("monitor screen-space shadow targets incomplete");
        if (probeData.present && drawSkybox)
        {
            if (!probeSlices.Init(probeData.resolution))
                return Fail("probe targets incomplete");
            mirrorCube = probeSlices.OwnCube();
        }
        if (skinOnDevice)
        {
            const demoscene::SkinnedObjectData& strip = scene.skinnedObjects[0];
            const demoscene::MeshData& stripMesh = scene.meshes[strip.mesh];
            if (!stripSkinning.Init(stripMesh.positions, stripMesh.normals, strip.secondBoneWeights))
                return Fail("the skinning program does not link");
        }
        glBindFramebuffer(GL_FRAMEBUFFER, frame.framebuffer);
    }
    auto drawPlayerFrame = [&](int index) {
        if (skinOnDevice)
        {
            const glm::mat4 bones[2] = {glm::mat4(1.0f), glm::rotate(glm::mat4(1.0f), 0.01f * float(index), glm::vec3(0, 0, 1))};
            stripSkinning.Draw(bones);
        }
        if (playerPasses)
        {
            current = &monitorView;
            drawFrame();
            current = &mainView;
            if (probeData.present && drawSkybox)
                probeSlices.Step(index, [&](int face) {
                    glEnable(GL_DEPTH_TEST);
                    glDepthFunc(GL_LEQUAL);
                    drawSkyFace(face);
                });
        }
        drawFrame();
    };
    if (repeat > 0)
    {
        drawPlayerFrame(0);
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < repeat; ++i)
        {
            drawPlayerFrame(i + 1);
            glFinish();
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("frames per second %.2f\n", repeat / elapsed);
    }
    else
        drawPlayerFrame(0);

    const demopictures::Picture picture = referencegl::ReadPicture(width, height);
    if (glGetError() != GL_NO_ERROR)
        return Fail("GL error");
    if (!demopictures::WritePng(out, picture))
        return Fail("cannot write the picture");
    egl.Release();
    return 0;
}
