// A forward frame on the GL core device (Mesa llvmpipe, EGL, headless): 2,000 cubes with 20
// materials of the demo's lit "Standard" shader, lit by one directional light, drawn by a camera
// into a 640 x 480 render texture through the player's own path (culling, render nodes, the forward
// loop, its batcher and the device), timed to glFinish. The anchor, in the same run and on the same
// GL context: a raw GL loop drawing the same 2,000 cubes with the same GLSL, mesh, texture and
// uniforms, sorted by material (one program, per material its colour and tiling, per cube its
// matrix and one glDrawElements).
//
// The engine starts in-process as the player does, on a copy of the demo game (build the
// DemoGameFolder and DemoSceneDescription targets first), with the device on the calling thread
// (-force-gfx-direct) so that both sides draw on the same thread and context. The demo scene's own
// objects are switched off. Each side reports CPU time (the benchmark thread's) and wall time per
// frame, the draw calls of one frame (the device's count, and the raw loop's own) and the share of
// the target's pixels its warm-up frame covered (equal shares say both drew the same picture).
// Report: engine frame time / raw frame time.
//
// Both sides run in one process, one after the other, and Mesa's rasterizer allocates and frees
// its per-frame scene memory through malloc. With glibc's default, adaptive thresholds the side that
// runs first pays for returning those blocks to the system and faulting them back in every frame
// (the threshold only grows after the first large frees), so main() fixes both thresholds high:
// neither side's figure depends on the order. The raw loop is the plain fast way to drive the
// driver: uniform locations looked up once, the sampler unit set once after linking, each
// material's cubes drawn front to back (as the engine's opaque sort does), and only the per-draw
// matrix and the per-material colour and tiling uploaded inside the frame.
#include <benchmark/benchmark.h>

#include "DemoEngineGL.h"

#include "../Tools/DemoGame/DemoSceneDescription.h"

#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Log/Log.h"
#include "GameManagers/DataFolder.h"
#include "GameManagers/GameObjectUtility.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/opengles/ApiGLES.h"
#include "GfxDevice/opengles/GfxDeviceGLES.h"
#include "Math/Matrix4x4.h"
#include "Math/Rotations.h"
#include "Meshes/Mesh.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"
#include "Rendering/Camera.h"
#include "Rendering/CullResults.h"
#include "Rendering/Culling/RendererUpdates.h"
#include "Rendering/Lighting/Light.h"
#include "Rendering/RenderManager.h"
#include "Shaders/Materials/Material.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/RenderTexture.h"
#include "Textures/Texture2D.h"
#include "WindowsPlayer/EngineInitialization.h"
#include "WindowsPlayer/PlayerWinMain.h"
#include "WindowsPlayer/EngineServices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
const int kCubes = 2000;
const int kMaterials = 20;
const int kWidth = 640, kHeight = 480;
const int kGridX = 50;  // 50 x 40 cubes facing the camera

struct CubePlacement
{
    Vector3f position;
    int material;
};

// Where each cube goes and which material it uses (the same for both sides).
std::vector<CubePlacement> Placements()
{
    std::vector<CubePlacement> cubes;
    for (int i = 0; i < kCubes; ++i)
    {
        const int x = i % kGridX, y = i / kGridX;
        cubes.push_back({Vector3f(float(x) * 1.6f - 40.0f, float(y) * 1.6f - 32.0f, 60.0f + float((x * 7 + y * 3) % 11)),
                         (x * 13 + y * 7) % kMaterials});
    }
    return cubes;
}

ColorRGBAf MaterialColor(int m) { return ColorRGBAf(0.3f + 0.035f * float(m), 0.9f - 0.03f * float(m), 0.5f + 0.02f * float(m % 5), 1.0f); }
Vector4f MaterialTiling(int m) { return Vector4f(1.0f + float(m % 3), 1.0f + float(m % 2), 0.05f * float(m), 0.0f); }

struct FrameFixture
{
    bool ready = false;
    std::string error;
    Camera* camera = nullptr;
    GfxDeviceGLES* device = nullptr;
    demoscene::SceneData scene;
    // The raw side's objects.
    GLuint program = 0, vertexArray = 0, vertexBuffer = 0, indexBuffer = 0, texture = 0, frameBuffer = 0, colour = 0, depth = 0;
    GLsizei indexCount = 0;
    GLint objectToWorld = -1, color = -1, tiling = -1, matrixVP = -1, lightPosition = -1, lightColor = -1;
    // The cubes of each material, nearest to the camera first.
    std::vector<std::vector<Matrix4x4f>> cubesByMaterial;
    Matrix4x4f viewProjection;
    Vector4f towardsLight;
    double coveredShare[2] = {0, 0};
};
FrameFixture* gFrame = nullptr;

const demoscene::MeshData* FindMeshData(const demoscene::SceneData& scene, const char* name)
{
    for (const demoscene::MeshData& mesh : scene.meshes)
        if (mesh.name == name)
            return &mesh;
    return nullptr;
}

GLuint CompileStage(ApiGLES& gl, GLenum stage, const char* define, const std::string& text)
{
    // The text starts with its "#version" line; the stage's define goes after it.
    const size_t lineEnd = text.find('\n');
    const std::string source = text.substr(0, lineEnd + 1) + "#define " + define + " 1\n" + text.substr(lineEnd + 1);
    const GLuint shader = gl.glCreateShader(stage);
    const char* s = source.c_str();
    gl.glShaderSource(shader, 1, &s, nullptr);
    gl.glCompileShader(shader);
    return shader;
}

// The raw side: the same mesh, texture (all mips), program and frame buffer size, made directly.
void MakeRawObjects(FrameFixture& f, ApiGLES& gl, const demoscene::MeshData& mesh)
{
    f.program = gl.glCreateProgram();
    gl.glAttachShader(f.program, CompileStage(gl, GL_VERTEX_SHADER, "VERTEX", f.scene.shaderGLSL));
    gl.glAttachShader(f.program, CompileStage(gl, GL_FRAGMENT_SHADER, "FRAGMENT", f.scene.shaderGLSL));
    gl.glBindAttribLocation(f.program, 0, "in_POSITION0");
    gl.glBindAttribLocation(f.program, 1, "in_NORMAL0");
    gl.glBindAttribLocation(f.program, 2, "in_TEXCOORD0");
    gl.glLinkProgram(f.program);
    f.objectToWorld = gl.glGetUniformLocation(f.program, "qorva_ObjectToWorld");
    f.color = gl.glGetUniformLocation(f.program, "_Color");
    f.tiling = gl.glGetUniformLocation(f.program, "_MainTex_ST");
    f.matrixVP = gl.glGetUniformLocation(f.program, "qorva_MatrixVP");
    f.lightPosition = gl.glGetUniformLocation(f.program, "_WorldSpaceLightPos0");
    f.lightColor = gl.glGetUniformLocation(f.program, "_LightColor0");
    gl.glUseProgram(f.program);
    gl.glUniform1i(gl.glGetUniformLocation(f.program, "_MainTex"), 0);
    gl.glUseProgram(0);
    std::vector<CubePlacement> cubes = Placements();
    std::stable_sort(cubes.begin(), cubes.end(),
                     [](const CubePlacement& a, const CubePlacement& b) { return SqrMagnitude(a.position) < SqrMagnitude(b.position); });
    f.cubesByMaterial.assign(kMaterials, {});
    for (const CubePlacement& cube : cubes)
    {
        Matrix4x4f world;
        world.SetTranslate(cube.position);
        f.cubesByMaterial[size_t(cube.material)].push_back(world);
    }

    const size_t vertexCount = mesh.positions.size() / 3;
    std::vector<float> interleaved;
    for (size_t v = 0; v < vertexCount; ++v)
    {
        interleaved.insert(interleaved.end(), mesh.positions.begin() + long(v * 3), mesh.positions.begin() + long(v * 3 + 3));
        interleaved.insert(interleaved.end(), mesh.normals.begin() + long(v * 3), mesh.normals.begin() + long(v * 3 + 3));
        interleaved.insert(interleaved.end(), mesh.uvs.begin() + long(v * 2), mesh.uvs.begin() + long(v * 2 + 2));
    }
    gl.glGenVertexArrays(1, &f.vertexArray);
    gl.glBindVertexArray(f.vertexArray);
    gl.glGenBuffers(1, &f.vertexBuffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, f.vertexBuffer);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(interleaved.size() * sizeof(float)), interleaved.data(), GL_STATIC_DRAW);
    gl.glGenBuffers(1, &f.indexBuffer);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, f.indexBuffer);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.indices.size() * sizeof(uint16_t)), mesh.indices.data(), GL_STATIC_DRAW);
    f.indexCount = GLsizei(mesh.indices.size());
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, nullptr);
    gl.glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(12));
    gl.glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(24));
    for (GLuint a = 0; a < 3; ++a)
        gl.glEnableVertexAttribArray(a);
    gl.glBindVertexArray(0);

    const demoscene::TextureData& checker = f.scene.texture;
    gl.glGenTextures(1, &f.texture);
    gl.glBindTexture(GL_TEXTURE_2D, f.texture);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    size_t offset = 0;
    for (uint32_t level = 0; level < checker.mipCount; ++level)
    {
        const GLsizei w = GLsizei(std::max(checker.width >> level, 1u)), h = GLsizei(std::max(checker.height >> level, 1u));
        gl.glTexImage2D(GL_TEXTURE_2D, GLint(level), GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, checker.rgba.data() + offset);
        offset += size_t(w) * size_t(h) * 4;
    }
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(checker.mipCount) - 1);

    gl.glGenRenderbuffers(1, &f.colour);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, f.colour);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
    gl.glGenRenderbuffers(1, &f.depth);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, f.depth);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kWidth, kHeight);
    gl.glGenFramebuffers(1, &f.frameBuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, f.frameBuffer);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, f.colour);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, f.depth);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

FrameFixture& GetFrameFixture()
{
    if (gFrame != nullptr)
        return *gFrame;
    gFrame = new FrameFixture();
    FrameFixture& f = *gFrame;
    if (!demoscene::ReadSceneDescription(std::string(QORVA_BINARY_DIR) + "/Tools/DemoGame/demo_scene.description", f.scene))
    {
        f.error = "no demo scene description (build DemoSceneDescription)";
        return f;
    }
    // The device on this thread, so that the raw loop shares its context; no display.
    f.device = demoenginegl::StartOnDemoCopy("bench_forward_frame_gl", "forward_frame", nullptr, "demo", f.error);
    if (f.device == nullptr)
        return f;
    demoenginegl::DeactivateDemoObjects();

    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* standard = mapper != nullptr ? mapper->FindShader("Standard") : nullptr;
    Mesh* cubeMesh = static_cast<Mesh*>(demoenginegl::FindNamedObject(kClassIDMesh, "DemoCube"));
    Texture2D* checker = static_cast<Texture2D*>(demoenginegl::FindNamedObject(kClassIDTexture2D, "DemoChecker"));
    const demoscene::MeshData* cubeData = FindMeshData(f.scene, "DemoCube");
    if (standard == nullptr || cubeMesh == nullptr || checker == nullptr || cubeData == nullptr)
    {
        f.error = "the demo's Standard shader, cube mesh or checker texture is missing";
        return f;
    }

    std::vector<Material*> materials;
    for (int m = 0; m < kMaterials; ++m)
    {
        Material* material = Material::CreateMaterial(*standard, 0);
        material->SetColor(Tinctor::FastPropertyName("_Color"), MaterialColor(m));
        material->SetTexture(Tinctor::FastPropertyName("_MainTex"), checker);
        const Vector4f st = MaterialTiling(m);
        material->SetTextureScaleAndOffset(Tinctor::FastPropertyName("_MainTex"), Vector2f(st.x, st.y), Vector2f(st.z, st.w));
        materials.push_back(material);
    }
    for (const CubePlacement& cube : Placements())
    {
        GameObject& go = CreateGameObject("BenchCube", "MeshFilter", "MeshRenderer", nullptr);
        go.QueryComponentTransform()->SetPosition(cube.position);
        static_cast<MeshFilter*>(go.QueryComponentExactTypeImplementation(kClassIDMeshFilter))->SetSharedMesh(PPtr<Mesh>(cubeMesh));
        Renderer* renderer = static_cast<Renderer*>(go.QueryComponentExactTypeImplementation(kClassIDMeshRenderer));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(materials[size_t(cube.material)]), 0);
        renderer->SetShadowCastingMode(kShadowCastingOff);
        renderer->SetReceiveShadows(false);
    }
    GameObject& sun = CreateGameObject("BenchSun", "Light", nullptr);
    Light* light = static_cast<Light*>(sun.QueryComponentExactTypeImplementation(kClassIDLight));
    light->SetType(kLightDirectional);
    light->SetShadowType(0);
    light->SetColor(ColorRGBAf(1.0f, 0.95f, 0.9f, 1.0f));
    light->SetIntensity(1.0f);
    const Quaternionf sunRotation = EulerToQuaternion(Vector3f(0.6f, -0.5f, 0.0f));
    sun.QueryComponentTransform()->SetRotation(sunRotation);

    RenderTexture* target = NewObject<RenderTexture>();
    target->Reset();
    target->SetWidth(kWidth);
    target->SetHeight(kHeight);
    target->SetDepthFormat(kDepthFormat24);
    target->Create();
    GameObject& eye = CreateGameObject("BenchCamera", "Camera", nullptr);
    f.camera = static_cast<Camera*>(eye.QueryComponentExactTypeImplementation(kClassIDCamera));
    f.camera->SetFov(60.0f);
    f.camera->SetNear(0.3f);
    f.camera->SetFar(200.0f);
    f.camera->SetTargetTexture(target);
    f.camera->SetBackgroundColor(ColorRGBAf(0.1f, 0.1f, 0.2f, 1.0f));
    f.camera->SetClearFlags(2);  // solid colour

    // The raw side's matrices: the camera's, as the device builds them.
    f.viewProjection = f.camera->GetWorldToClipMatrix();
    const Vector3f toLight = -RotateVectorByQuat(sunRotation, Vector3f(0, 0, 1));
    f.towardsLight = Vector4f(toLight.x, toLight.y, toLight.z, 0.0f);
    MakeRawObjects(f, f.device->GetApi(), *cubeData);
    f.device->InvalidateState();
    f.ready = true;
    return f;
}

bool gMeasureCoverage = false;
double CoveredShare(FrameFixture& f, GLuint readFrameBuffer);

// One frame as the player's display step renders an off-screen camera.
void EngineFrame(FrameFixture& f)
{
    const auto measure = [&f](GLuint target) { f.coveredShare[1] = CoveredShare(f, target); };
    demoenginegl::CameraFrame(*f.device, *f.camera, gMeasureCoverage ? &measure : nullptr);
}

int gRawDraws = 0;

void RawFrame(FrameFixture& f)
{
    ApiGLES& gl = f.device->GetApi();
    gl.glBindFramebuffer(GL_FRAMEBUFFER, f.frameBuffer);
    gl.glViewport(0, 0, kWidth, kHeight);
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDepthFunc(GL_LEQUAL);
    gl.glDepthMask(GL_TRUE);
    gl.glEnable(GL_CULL_FACE);
    gl.glCullFace(GL_BACK);
    gl.glFrontFace(GL_CW);  // the mesh's triangles are clockwise seen from the front
    gl.glDisable(GL_BLEND);
    gl.glClearColor(0.1f, 0.1f, 0.2f, 1.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.glUseProgram(f.program);
    gl.glBindVertexArray(f.vertexArray);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, f.texture);
    gl.glUniformMatrix4fv(f.matrixVP, 1, GL_FALSE, f.viewProjection.GetPtr());
    gl.glUniform4fv(f.lightPosition, 1, &f.towardsLight.x);
    const float lightColor[4] = {1.0f, 0.95f, 0.9f, 1.0f};
    gl.glUniform4fv(f.lightColor, 1, lightColor);
    for (int m = 0; m < kMaterials; ++m)
    {
        const ColorRGBAf color = MaterialColor(m);
        const Vector4f st = MaterialTiling(m);
        gl.glUniform4fv(f.color, 1, color.GetPtr());
        gl.glUniform4fv(f.tiling, 1, &st.x);
        for (const Matrix4x4f& world : f.cubesByMaterial[size_t(m)])
        {
            gl.glUniformMatrix4fv(f.objectToWorld, 1, GL_FALSE, world.GetPtr());
            gl.glDrawElements(GL_TRIANGLES, f.indexCount, GL_UNSIGNED_SHORT, nullptr);
            ++gRawDraws;
        }
    }
    gl.glBindVertexArray(0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glFinish();
}

// The draw calls of one frame: the device's count for the engine, the loop's own for the raw side.
int CountDrawCalls(FrameFixture& f, void (*frame)(FrameFixture&))
{
    gRawDraws = 0;
    f.device->ResetFrameStats();
    frame(f);
    return frame == RawFrame ? gRawDraws : f.device->GetFrameStats().drawCalls.calls;
}

// The share of the 640 x 480 pixels a frame covered (not the clear colour), read back from the
// frame buffer the frame drew into.
double CoveredShare(FrameFixture& f, GLuint readFrameBuffer)
{
    return demoenginegl::CoveredShare(f.device->GetApi(), readFrameBuffer, kWidth, kHeight,
                                      [](const uint8_t* p) { return std::abs(int(p[0]) - 26) > 3 || std::abs(int(p[2]) - 51) > 3; });
}

void RunFrames(benchmark::State& state, void (*frame)(FrameFixture&), bool invalidateAfter)
{
    FrameFixture& f = GetFrameFixture();
    if (!f.ready)
    {
        state.SkipWithError(f.error.c_str());
        return;
    }
    gMeasureCoverage = true;
    frame(f);  // warm: programs linked, buffers uploaded
    gMeasureCoverage = false;
    if (frame == RawFrame)
        f.coveredShare[0] = CoveredShare(f, f.frameBuffer);
    if (invalidateAfter)
        f.device->InvalidateState();
    const int draws = CountDrawCalls(f, frame);
    if (invalidateAfter)
        f.device->InvalidateState();
    for (auto _ : state)
        frame(f);
    if (invalidateAfter)
        f.device->InvalidateState();
    state.counters["draw_calls_per_frame"] = draws;
    state.counters["covered_share"] = f.coveredShare[frame == RawFrame ? 0 : 1];
    state.SetItemsProcessed(int64_t(state.iterations()) * kCubes);
}

void BM_RawGL_ForwardFrame2000Cubes(benchmark::State& state) { RunFrames(state, RawFrame, true); }
void BM_Engine_ForwardFrame2000Cubes(benchmark::State& state) { RunFrames(state, EngineFrame, false); }
}  // namespace

using demoenginegl::FrameRuns;
BENCHMARK(BM_RawGL_ForwardFrame2000Cubes)->Unit(benchmark::kMillisecond)->Apply(FrameRuns);
BENCHMARK(BM_Engine_ForwardFrame2000Cubes)->Unit(benchmark::kMillisecond)->Apply(FrameRuns);

int main(int argc, char** argv)
{
    demoenginegl::PrepareProcess();
    demoenginegl::RunAndExit(argc, argv);
}
