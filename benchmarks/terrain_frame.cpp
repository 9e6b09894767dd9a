// The CPU side of a terrain frame for one 640 x 480 camera moving over a 1025 x 1025 terrain with
// 2,000 mesh trees: the patch levels (LOD choice and neighbour enforcement), the patch renderers
// queued for the splat pass, the tree pass (spatial-tree walk, fades, six shader values per near
// tree) and the near trees handed to the scene culling. The anchor, in the same run: a plain loop
// over the same 4,096 finest patches picking a level from the distance to each patch's box, and
// over the same 2,000 trees writing the same values for every near one. The draw itself is not
// timed here (both would hand the device the same buffers; the device's draw path has its own
// benchmark, forward_frame_gl). Report: terrain frame time / plain loop time.
#include <benchmark/benchmark.h>

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/GameManagerClasses.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/NullGfxDevice.h"
#include "Math/Matrix4x4.h"
#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"
#include "Renderers/Renderer.h"
#include "Serialization/TransferRedirects.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Terrain/Terrain.h"
#include "Terrain/TerrainData.h"
#include "Terrain/TerrainPatchRenderer.h"
#include "Terrain/TreeRenderer.h"
#include "Textures/TextureClasses.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
const int kResolution = 1025;
const int kTrees = 2000;
const Vector3f kSize(2000.0f, 300.0f, 2000.0f);
const float kTreeDistance = 5000.0f, kBillboardDistance = 300.0f, kCrossFade = 5.0f;
const float kPixelError = 5.0f;

struct NullDevice : NullGfxDevice
{
    NullDevice() { m_Renderer = kGfxRendererNull; }
};

struct Setup
{
    Setup()
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        InitializeMemoryManager();
        RunStaticInitEntries();
        Object::StaticInitialize();
        RegisterAllClasses();
        RegisterGameManagersClasses();
        RegisterMeshClasses();
        RegisterTinctorClasses();
        RegisterTextureClasses();
        RegisterMaterialClasses();
        RegisterRendererClasses();
        RegisterTerrainDataClass();
        Object::InitializeAllClasses();
        RegisterObjectsTransferRedirects();
        RegisterMeshTransferRedirects();
        InitializeManagerContextClassIDs();
        GameObject::InitializeMessageIdentifiers();
        Object::CallInitializeClass();
        GameObject::InitializeMessageHandlers();
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);

        data = NewObject<TerrainData>();
        Heightmap& heights = data->GetHeightmap();
        heights.SetResolution(kResolution);
        std::vector<float> values(size_t(kResolution) * kResolution);
        std::mt19937 random(5);
        std::uniform_real_distribution<float> noise(-0.004f, 0.004f);
        for (int z = 0; z < kResolution; ++z)
            for (int x = 0; x < kResolution; ++x)
                values[size_t(z) * kResolution + x] = 0.5f + 0.3f * std::sin(x * 0.011f) * std::cos(z * 0.013f) + noise(random);
        heights.SetHeights(0, 0, kResolution, kResolution, values.data(), false);
        heights.SetSize(kSize);

        // One mesh tree prototype on a shader the null device accepts.
        Shader* shader = NewObject<Shader>();
        shader->SetScript(QorvaStr("Shader \"Bench/Tree\" { SubShader { Pass { Program \"vp\" { SubProgram \"glcore \" { \"v\" } } "
                                   "Program \"fp\" { SubProgram \"glcore \" { \"f\" } } } } }"));
        Material* material = Material::CreateMaterial(*shader, 0);
        Mesh* mesh = NewObject<Mesh>();
        const Vector3f vertices[4] = {Vector3f(-2, 0, -2), Vector3f(2, 0, -2), Vector3f(0, 9, 2), Vector3f(0, 4, 0)};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        mesh->SetVertices(vertices, 4);
        mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
        mesh->RecalculateBounds();
        GameObject* prefab = NewObject<GameObject>();
        GameObject::AddComponentInternal(*prefab, NewObject<Transform>());
        MeshFilter* filter = NewObject<MeshFilter>();
        GameObject::AddComponentInternal(*prefab, filter);
        filter->SetSharedMesh(PPtr<Mesh>(mesh));
        MeshRenderer* renderer = NewObject<MeshRenderer>();
        GameObject::AddComponentInternal(*prefab, renderer);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(material), 0);
        TreeDatabase& trees = data->GetTreeDatabase();
        TreePrototype prototype;
        prototype.prefab = PPtr<GameObject>(prefab);
        trees.SetTreePrototypes(&prototype, 1);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < kTrees; ++i)
        {
            TreeInstance tree;
            // Most trees within 600 units of the path's middle, some far away.
            tree.position = i % 4 == 0 ? Vector3f(unit(random), 0.5f, unit(random))
                                       : Vector3f(0.35f + 0.3f * unit(random), 0.5f, 0.35f + 0.3f * unit(random));
            tree.widthScale = 0.8f + 0.4f * unit(random);
            tree.heightScale = 0.8f + 0.4f * unit(random);
            trees.GetInstances().push_back(tree);
        }
        patches = new TerrainPatchRenderer(heights, Vector3f(0, 0, 0));
        treeRenderer = new TreeRenderer(trees, Vector3f(0, 0, 0));

        // The anchor's inputs: every finest patch's box, and the trees' world positions and scales.
        for (const QuadTreeNode& node : patches->GetNodes())
            if (node.level == 0)
                patchBoxes.push_back(AABB(node.center, node.extent));
        for (const TreeInstance& tree : trees.GetInstances())
            treePositions.push_back(Vector3f(tree.position.x * kSize.x, tree.position.y * kSize.y, tree.position.z * kSize.z));
    }

    // The camera at frame `frame`: circling the terrain's middle, looking along the path.
    void Camera(int frame, Vector3f& position, Vector3f& forward, Matrix4x4f& clip) const
    {
        const float a = float(frame) * 0.01f;
        position = Vector3f(1000.0f + 400.0f * std::cos(a), 260.0f, 1000.0f + 400.0f * std::sin(a));
        forward = Vector3f(-std::sin(a), -0.3f, std::cos(a));
        Matrix4x4f projection, view;
        projection.SetPerspective(60.0f, 640.0f / 480.0f, 0.3f, 5000.0f);
        view.SetTranslate(-position);
        MultiplyMatrices4x4(projection, view, clip);
    }

    NullDevice device;
    TerrainData* data = nullptr;
    TerrainPatchRenderer* patches = nullptr;
    TreeRenderer* treeRenderer = nullptr;
    std::vector<AABB> patchBoxes;
    std::vector<Vector3f> treePositions;
};

Setup& GetSetup()
{
    static Setup setup;
    return setup;
}

struct Counter
{
    int renderers = 0;
    static void Add(void* context, QuadTreeNodeRenderer* renderer)
    {
        ++static_cast<Counter*>(context)->renderers;
        delete renderer;
    }
};

void BM_TerrainFrame(benchmark::State& state)
{
    Setup& s = GetSetup();
    const PPtr<Material> passes[1];
    dynamic_array<SceneNode, 16> nodes(kMemTempAlloc);
    dynamic_array<AABB> boxes(kMemTempAlloc);
    int frame = 0;
    size_t queued = 0, near = 0;
    for (auto _ : state)
    {
        Vector3f position, forward;
        Matrix4x4f clip;
        s.Camera(frame++, position, forward, clip);
        s.patches->RecalculateLOD(position, 0.3f, 60.0f, 480.0f, 0, kPixelError, 1.0e9f);
        s.patches->EnforceNeighbourLevels();
        Counter counter;
        s.patches->Render(0, false, passes, 1, PPtr<Material>(), Counter::Add, &counter);
        s.treeRenderer->Render(position, forward, clip, kTreeDistance, kBillboardDistance, kCrossFade, 0);
        nodes.resize_uninitialized(0);
        boxes.resize_uninitialized(0);
        s.treeRenderer->CollectRenderers(nodes, boxes);
        queued += size_t(counter.renderers);
        near += nodes.size();
    }
    state.counters["patches"] = double(queued) / double(state.iterations());
    state.counters["near_trees"] = double(near) / double(state.iterations());
}

// The plain loop: a level per finest patch from its distance, and the values of every near tree.
void BM_PlainFrameLoop(benchmark::State& state)
{
    Setup& s = GetSetup();
    std::vector<int> levels(s.patchBoxes.size());
    std::vector<float> values(size_t(kTrees) * 33);
    int frame = 0;
    size_t near = 0;
    for (auto _ : state)
    {
        Vector3f position, forward;
        Matrix4x4f clip;
        s.Camera(frame++, position, forward, clip);
        for (size_t i = 0; i < s.patchBoxes.size(); ++i)
        {
            const AABB& box = s.patchBoxes[i];
            float d2 = 0.0f;
            for (int k = 0; k < 3; ++k)
            {
                const float lo = box.GetCenter()[k] - box.GetExtent()[k], hi = box.GetCenter()[k] + box.GetExtent()[k];
                const float d = position[k] < lo ? lo - position[k] : (position[k] > hi ? position[k] - hi : 0.0f);
                d2 += d * d;
            }
            levels[i] = std::min(6, int(std::log2(1.0f + std::sqrt(d2) / 64.0f)));
        }
        size_t count = 0;
        const float limit2 = kBillboardDistance * kBillboardDistance;
        for (size_t i = 0; i < s.treePositions.size(); ++i)
        {
            const Vector3f& p = s.treePositions[i];
            const float dx = p.x - position.x, dz = p.z - position.z;
            if (dx * dx + dz * dz >= limit2)
                continue;
            float* v = &values[count++ * 33];
            for (int k = 0; k < 16; ++k)
                v[k] = (k % 5 == 0) ? 1.0f : 0.0f;  // bend matrix
            v[16] = v[17] = v[18] = v[19] = 1.0f;  // tint
            v[20] = v[21] = v[22] = 1.0f;          // scale
            v[23] = 1.0f;
            v[24] = forward.x;
            v[25] = forward.y;
            v[26] = forward.z;
            v[27] = 1.9f;
            v[28] = 1.0f;  // squash amount
            v[29] = v[30] = v[31] = v[32] = 0.0f;  // wind
        }
        near += count;
        benchmark::DoNotOptimize(levels.data());
        benchmark::DoNotOptimize(values.data());
    }
    state.counters["near_trees"] = double(near) / double(state.iterations());
}

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            m_Times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double plain = m_Times["BM_PlainFrameLoop"];
        if (plain > 0)
            std::printf("terrain frame time over the plain loop: %.3f\n", m_Times["BM_TerrainFrame"] / plain);
    }

private:
    std::map<std::string, double> m_Times;
};
}  // namespace

BENCHMARK(BM_PlainFrameLoop);
BENCHMARK(BM_TerrainFrame);

int main(int argc, char** argv)
{
    GetSetup();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
