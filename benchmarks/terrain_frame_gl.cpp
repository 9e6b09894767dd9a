// A terrain frame on the GL core device (Mesa llvmpipe, EGL, headless): a 1025 x 1025 terrain with
// its two texture layers and 2,000 mesh trees, drawn by a camera into a 640 x 480 render texture
// through the player's own path (the terrain manager's per-camera work while the camera culls:
// patch levels, neighbour enforcement, patch renderers and their buffers, the tree pass; then
// culling, render nodes, the forward loop and the device), timed to glFinish. The anchor, in the
// same run and on the same GL context: a raw GL loop drawing the same patches (the ones the
// engine's patch renderer chose for this camera, each with the vertices of its place and level and
// the triangles of its edge mask) with the same splat GLSL and two layer textures and weight map,
// then the same near trees with the tree GLSL at their instance matrices.
//
// The engine starts in-process as the player does, on a copy of the demo game rewritten as the
// terrain test game by the demo tool ("--terrain"; build the DemoGameFolder and DemoGame targets
// first), with the device on the calling thread (-force-gfx-direct). The game's terrain is given
// the benchmark's heights, size and trees; its camera and screenshot script are switched off.
// Each side reports the draw calls of one frame and the share of the target's pixels it covered.
// Report: engine frame time / raw frame time (printed after the table).
#include <benchmark/benchmark.h>

#include "BenchmarkRatio.h"

#include "../Tools/DemoGame/DemoTerrainSettings.h"
#include "DemoEngineGL.h"

#include "Foundation/CommandLine/CommandLine.h"
#include "GameManagers/DataFolder.h"
#include "GameManagers/GameObjectUtility.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/opengles/ApiGLES.h"
#include "GfxDevice/opengles/GfxDeviceGLES.h"
#include "Math/Matrix4x4.h"
#include "Math/Rotations.h"
#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Rendering/CullResults.h"
#include "Rendering/Culling/RendererUpdates.h"
#include "Rendering/RenderManager.h"
#include "Terrain/Terrain.h"
#include "Terrain/TerrainData.h"
#include "Terrain/TerrainPatchGeometry.h"
#include "Terrain/TerrainPatchRenderer.h"
#include "Terrain/TreeRenderer.h"
#include "Textures/RenderTexture.h"
#include "WindowsPlayer/EngineInitialization.h"
#include "WindowsPlayer/EngineServices.h"
#include "WindowsPlayer/PlayerWinMain.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
const int kWidth = 640, kHeight = 480;
const Vector3f kTerrainSize(2000.0f, 300.0f, 2000.0f);
const float kTreeDistance = 300.0f;  // every near tree a mesh (the billboard distance is the same)
const float kPixelError = 5.0f;  // the terrain's default
const Vector3f kEye(1000.0f, 420.0f, 150.0f);
const float kEyePitch = 0.45f;

int Resolution() { return IsBenchmarkSmokeRun() ? 257 : 1025; }
int TreeCount() { return int(SmokeSize(2000, 20)); }

struct Fixture
{
    bool ready = false;
    std::string error;
    Camera* camera = nullptr;
    Terrain* terrain = nullptr;
    GfxDeviceGLES* device = nullptr;
    Matrix4x4f viewProjection;
    // The raw side.
    GLuint splatProgram = 0, treeProgram = 0, frameBuffer = 0, colour = 0, depth = 0, textures[3] = {};
    GLuint treeArray = 0, treeBuffers[2] = {};
    GLint splatObjectToWorld = -1, treeObjectToWorld = -1, treeScale = -1, treeTint = -1;
    struct Patch
    {
        GLuint array, vertices;
        int mask;
    };
    std::vector<Patch> patches;
    GLuint maskIndices[16] = {};
    GLsizei maskCounts[16] = {};
    struct NearTree
    {
        Matrix4x4f matrix;
        Vector4f scale;
    };
    std::vector<NearTree> trees;
    double coveredShare[2] = {0, 0};
    int draws[2] = {0, 0};
};
Fixture* gFixture = nullptr;
int gRawDraws = 0;

GLuint Compile(ApiGLES& gl, GLenum stage, const char* text)
{
    const std::string source = std::string("#version 330\n") + text;
    const GLuint shader = gl.glCreateShader(stage);
    const char* s = source.c_str();
    gl.glShaderSource(shader, 1, &s, nullptr);
    gl.glCompileShader(shader);
    return shader;
}

GLuint Link(ApiGLES& gl, const char* vertex, const char* fragment, bool uvs)
{
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, Compile(gl, GL_VERTEX_SHADER, vertex));
    gl.glAttachShader(program, Compile(gl, GL_FRAGMENT_SHADER, fragment));
    gl.glBindAttribLocation(program, 0, "in_POSITION0");
    if (uvs)
        gl.glBindAttribLocation(program, 1, "in_TEXCOORD0");
    gl.glLinkProgram(program);
    return program;
}

GLuint MakeTexture(ApiGLES& gl, int side, bool repeat, const std::vector<uint8_t>& texels)
{
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    return texture;
}

// The raw side's objects, from what the engine chose for its camera in the warm-up frame.
void MakeRawObjects(Fixture& f)
{
    using namespace demoterrain;
    ApiGLES& gl = f.device->GetApi();
    f.splatProgram = Link(gl, kSplatVertexGLSL, kSplatFragmentGLSL, true);
    f.treeProgram = Link(gl, kTreeVertexGLSL, kTreeFragmentGLSL, false);
    f.splatObjectToWorld = gl.glGetUniformLocation(f.splatProgram, "qorva_ObjectToWorld");
    gl.glUseProgram(f.splatProgram);
    gl.glUniformMatrix4fv(gl.glGetUniformLocation(f.splatProgram, "qorva_MatrixVP"), 1, GL_FALSE, f.viewProjection.GetPtr());
    gl.glUniformMatrix4fv(f.splatObjectToWorld, 1, GL_FALSE, Matrix4x4f::identity.GetPtr());
    const float tiles = kTerrainSize.x / kTileSize;
    const float tiling[4] = {tiles, tiles, 0, 0};
    gl.glUniform4fv(gl.glGetUniformLocation(f.splatProgram, "_Splat0_ST"), 1, tiling);
    gl.glUniform4fv(gl.glGetUniformLocation(f.splatProgram, "_Splat1_ST"), 1, tiling);
    gl.glUniform1i(gl.glGetUniformLocation(f.splatProgram, "_Control"), 0);
    gl.glUniform1i(gl.glGetUniformLocation(f.splatProgram, "_Splat0"), 1);
    gl.glUniform1i(gl.glGetUniformLocation(f.splatProgram, "_Splat1"), 2);
    gl.glUseProgram(f.treeProgram);
    gl.glUniformMatrix4fv(gl.glGetUniformLocation(f.treeProgram, "qorva_MatrixVP"), 1, GL_FALSE, f.viewProjection.GetPtr());
    gl.glUniformMatrix4fv(gl.glGetUniformLocation(f.treeProgram, "_TerrainEngineBendTree"), 1, GL_FALSE, Matrix4x4f::identity.GetPtr());
    gl.glUniform4fv(gl.glGetUniformLocation(f.treeProgram, "_Color"), 1, kTreeColor);
    f.treeObjectToWorld = gl.glGetUniformLocation(f.treeProgram, "qorva_ObjectToWorld");
    f.treeScale = gl.glGetUniformLocation(f.treeProgram, "_TreeInstanceScale");
    f.treeTint = gl.glGetUniformLocation(f.treeProgram, "_TreeInstanceColor");
    gl.glUseProgram(0);

    std::vector<uint8_t> weights(size_t(kWeightSide) * kWeightSide * 4), layers[2];
    for (int y = 0; y < kWeightSide; ++y)
        for (int x = 0; x < kWeightSide; ++x)
            WeightTexel(x, y, &weights[(size_t(y) * kWeightSide + x) * 4]);
    for (int l = 0; l < 2; ++l)
    {
        layers[l].resize(size_t(kLayerSide) * kLayerSide * 4);
        for (int y = 0; y < kLayerSide; ++y)
            for (int x = 0; x < kLayerSide; ++x)
                LayerTexel(l, x, y, &layers[l][(size_t(y) * kLayerSide + x) * 4]);
    }
    f.textures[0] = MakeTexture(gl, kWeightSide, false, weights);
    f.textures[1] = MakeTexture(gl, kLayerSide, true, layers[0]);
    f.textures[2] = MakeTexture(gl, kLayerSide, true, layers[1]);

    // The patches the engine draws for this camera: their vertices (position, normal, uv: the
    // engine's 32-byte layout) and the triangles of their edge masks.
    TerrainData& data = *f.terrain->GetTerrainData();
    const Heightmap& heightmap = data.GetHeightmap();
    Terrain::CameraRenderers* record = f.terrain->FindRenderersForCamera(*f.camera);
    for (int mask = 0; mask < 16; ++mask)
    {
        dynamic_array<uint16_t> triangles(kMemTempAlloc);
        GetPatchTriangles(mask, triangles);
        gl.glGenBuffers(1, &f.maskIndices[mask]);
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, f.maskIndices[mask]);
        gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(triangles.size() * 2), triangles.data(), GL_STATIC_DRAW);
        f.maskCounts[mask] = GLsizei(triangles.size());
    }
    for (const QuadTreeNode& node : record->patches->GetNodes())
    {
        if (node.state != QuadTreeNode::kDrawn)
            continue;
        struct Vertex
        {
            Vector3f position, normal;
            Vector2f uv;
        };
        std::vector<Vertex> vertices(kPatchVertexCount);
        heightmap.FillPatchVerticesNormalsAndUVs(&vertices[0].position, sizeof(Vertex), &vertices[0].normal, sizeof(Vertex), &vertices[0].uv,
                                                 sizeof(Vertex), node.x, node.z, node.level, nullptr);
        Fixture::Patch patch;
        patch.mask = node.edgeMask & 15;
        gl.glGenVertexArrays(1, &patch.array);
        gl.glBindVertexArray(patch.array);
        gl.glGenBuffers(1, &patch.vertices);
        gl.glBindBuffer(GL_ARRAY_BUFFER, patch.vertices);
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
        gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        gl.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(24));
        gl.glEnableVertexAttribArray(0);
        gl.glEnableVertexAttribArray(1);
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, f.maskIndices[patch.mask]);
        f.patches.push_back(patch);
    }
    gl.glBindVertexArray(0);

    // The near trees: the tree mesh at each instance matrix with the instance's scale and tint.
    gl.glGenVertexArrays(1, &f.treeArray);
    gl.glBindVertexArray(f.treeArray);
    gl.glGenBuffers(2, f.treeBuffers);
    gl.glBindBuffer(GL_ARRAY_BUFFER, f.treeBuffers[0]);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(kTreeVertices)), kTreeVertices, GL_STATIC_DRAW);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, f.treeBuffers[1]);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(sizeof(kTreeIndices)), kTreeIndices, GL_STATIC_DRAW);
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    gl.glEnableVertexAttribArray(0);
    gl.glBindVertexArray(0);
    const auto& instances = data.GetTreeDatabase().GetInstances();
    for (int index : record->trees->GetMeshList())
    {
        const TreeInstance& tree = instances[size_t(index)];
        Fixture::NearTree near;
        near.matrix.SetTranslate(Vector3f(tree.position.x * kTerrainSize.x, tree.position.y * kTerrainSize.y, tree.position.z * kTerrainSize.z));
        near.scale = Vector4f(tree.widthScale, tree.heightScale, tree.widthScale, 1.0f);
        f.trees.push_back(near);
    }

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

double CoveredShare(Fixture& f, GLuint readFrameBuffer)
{
    // Not the black clear colour.
    return demoenginegl::CoveredShare(f.device->GetApi(), readFrameBuffer, kWidth, kHeight, [](const uint8_t* p) { return p[0] > 8 || p[1] > 8; });
}

bool gMeasureCoverage = false;

// One frame as the player's display step renders an off-screen camera.
void EngineFrame(Fixture& f)
{
    const auto measure = [&f](GLuint target) { f.coveredShare[1] = CoveredShare(f, target); };
    demoenginegl::CameraFrame(*f.device, *f.camera, gMeasureCoverage ? &measure : nullptr);
}

void RawFrame(Fixture& f)
{
    ApiGLES& gl = f.device->GetApi();
    gl.glBindFramebuffer(GL_FRAMEBUFFER, f.frameBuffer);
    gl.glViewport(0, 0, kWidth, kHeight);
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDepthFunc(GL_LEQUAL);
    gl.glDepthMask(GL_TRUE);
    gl.glDisable(GL_CULL_FACE);
    gl.glDisable(GL_BLEND);
    gl.glClearColor(0, 0, 0, 1);
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.glUseProgram(f.splatProgram);
    for (int unit = 0; unit < 3; ++unit)
    {
        gl.glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        gl.glBindTexture(GL_TEXTURE_2D, f.textures[unit]);
    }
    for (const Fixture::Patch& patch : f.patches)
    {
        gl.glBindVertexArray(patch.array);
        gl.glDrawElements(GL_TRIANGLES, f.maskCounts[patch.mask], GL_UNSIGNED_SHORT, nullptr);
        ++gRawDraws;
    }
    gl.glUseProgram(f.treeProgram);
    gl.glBindVertexArray(f.treeArray);
    const float white[4] = {1, 1, 1, 1};
    gl.glUniform4fv(f.treeTint, 1, white);
    for (const Fixture::NearTree& tree : f.trees)
    {
        gl.glUniformMatrix4fv(f.treeObjectToWorld, 1, GL_FALSE, tree.matrix.GetPtr());
        gl.glUniform4fv(f.treeScale, 1, &tree.scale.x);
        gl.glDrawElements(GL_TRIANGLES, demoterrain::kTreeIndexCount, GL_UNSIGNED_SHORT, nullptr);
        ++gRawDraws;
    }
    gl.glBindVertexArray(0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glFinish();
}

Fixture& GetFixture()
{
    if (gFixture != nullptr)
        return *gFixture;
    gFixture = new Fixture();
    Fixture& f = *gFixture;
    f.device = demoenginegl::StartOnDemoCopy("bench_terrain_frame_gl", "terrain_frame_gl", "--terrain", "terrain game", f.error);
    if (f.device == nullptr)
        return f;
    // The game's camera and screenshot script leave; its terrain stays.
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(kClassIDTerrain, objects, false);
    if (objects.empty())
    {
        f.error = "the terrain game has no terrain";
        return f;
    }
    f.terrain = static_cast<Terrain*>(objects[0]);
    objects.resize_uninitialized(0);
    Object::FindObjectsOfType(kClassIDGameObject, objects, false);
    for (Object* object : objects)
    {
        GameObject& go = *static_cast<GameObject*>(object);
        if (go.IsActive() && &go != f.terrain->GetGameObjectPtr())
        {
            Transform* transform = go.QueryComponentTransform();
            if (transform == nullptr || transform->GetParent() == nullptr)
                go.Deactivate(kNormalDeactivate);
        }
    }

    // The benchmark's terrain: a wide rolling height field, 2,000 trees, level by pixel error.
    TerrainData& terrainData = *f.terrain->GetTerrainData();
    Heightmap& heights = terrainData.GetHeightmap();
    const int n = Resolution();
    heights.SetResolution(n);
    std::vector<float> values(size_t(n) * n);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-0.004f, 0.004f), unit(0.0f, 1.0f);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            values[size_t(z) * n + x] = 0.5f + 0.3f * std::sin(float(x) * 0.011f * 1024.0f / float(n - 1)) *
                                                  std::cos(float(z) * 0.013f * 1024.0f / float(n - 1)) + noise(random);
    heights.SetHeights(0, 0, n, n, values.data(), false);
    heights.SetSize(kTerrainSize);
    TreeDatabase& trees = terrainData.GetTreeDatabase();
    trees.GetInstances().clear();
    for (int i = 0; i < TreeCount(); ++i)
    {
        TreeInstance tree;
        tree.position = Vector3f(0.3f + 0.4f * unit(random), 0.0f, 0.05f + 0.35f * unit(random));
        tree.widthScale = 4.0f + 2.0f * unit(random);
        tree.heightScale = 4.0f + 2.0f * unit(random);
        trees.GetInstances().push_back(tree);
    }
    trees.RecalculateTreePositions();
    terrainData.NotifyUsers(kTerrainTreeOrDetailPrototypes);
    f.terrain->SetHeightmapPixelError(kPixelError);
    f.terrain->SetBasemapDistance(1.0e6f);
    f.terrain->SetTreeDistance(kTreeDistance);
    f.terrain->SetTreeBillboardDistance(kTreeDistance);

    RenderTexture* target = NewObject<RenderTexture>();
    target->Reset();
    target->SetWidth(kWidth);
    target->SetHeight(kHeight);
    target->SetDepthFormat(kDepthFormat24);
    target->Create();
    GameObject& eye = CreateGameObject("BenchCamera", "Camera", nullptr);
    eye.QueryComponentTransform()->SetPosition(kEye);
    eye.QueryComponentTransform()->SetRotation(EulerToQuaternion(Vector3f(kEyePitch, 0.0f, 0.0f)));
    f.camera = static_cast<Camera*>(eye.QueryComponentExactTypeImplementation(kClassIDCamera));
    f.camera->SetFov(60.0f);
    f.camera->SetNear(0.3f);
    f.camera->SetFar(5000.0f);
    f.camera->SetTargetTexture(target);
    f.camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    f.camera->SetClearFlags(2);  // solid colour
    f.viewProjection = f.camera->GetWorldToClipMatrix();

    // One engine frame chooses the patches and near trees the raw side then draws.
    EngineFrame(f);
    if (f.terrain->FindRenderersForCamera(*f.camera) == nullptr)
    {
        f.error = "the terrain did not draw for the camera";
        return f;
    }
    MakeRawObjects(f);
    f.device->InvalidateState();
    f.ready = true;
    return f;
}

void RunFrames(benchmark::State& state, void (*frame)(Fixture&), int side)
{
    Fixture& f = GetFixture();
    if (!f.ready)
    {
        state.SkipWithError(f.error.c_str());
        return;
    }
    gMeasureCoverage = true;
    frame(f);
    gMeasureCoverage = false;
    if (side == 0)
        f.coveredShare[0] = CoveredShare(f, f.frameBuffer);
    f.device->InvalidateState();
    gRawDraws = 0;
    f.device->ResetFrameStats();
    frame(f);
    f.draws[side] = side == 0 ? gRawDraws : f.device->GetFrameStats().drawCalls.calls;
    f.device->InvalidateState();
    for (auto _ : state)
        frame(f);
    f.device->InvalidateState();
    state.counters["draw_calls_per_frame"] = f.draws[side];
    state.counters["covered_share"] = f.coveredShare[side];
    state.counters["patches"] = double(f.patches.size());
    state.counters["near_trees"] = double(f.trees.size());
}

void BM_RawGL_TerrainFrame(benchmark::State& state) { RunFrames(state, RawFrame, 0); }
void BM_Engine_TerrainFrame(benchmark::State& state) { RunFrames(state, EngineFrame, 1); }

void PrintRatios(BenchmarkTimesReporter::Times& times)
{
    const double raw = times["BM_RawGL_TerrainFrame"];
    if (raw > 0)
        std::printf("engine terrain frame time over the raw GL loop: %.3f\n", times["BM_Engine_TerrainFrame"] / raw);
}
}  // namespace


int main(int argc, char** argv)
{
    demoenginegl::PrepareProcess();
    // A smoke run only proves both sides still draw.
    const double minTime = IsBenchmarkSmokeRun() ? 0.01 : 1.0;
    benchmark::RegisterBenchmark("BM_RawGL_TerrainFrame", BM_RawGL_TerrainFrame)->Unit(benchmark::kMillisecond)->MinTime(minTime);
    benchmark::RegisterBenchmark("BM_Engine_TerrainFrame", BM_Engine_TerrainFrame)->Unit(benchmark::kMillisecond)->MinTime(minTime);
    BenchmarkTimesReporter reporter(PrintRatios);
    demoenginegl::RunAndExit(argc, argv, &reporter);
}
