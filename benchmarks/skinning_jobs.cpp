// The frame's CPU skinning of a crowd: 200 visible skinned meshes of 2,000 vertices (position,
// normal and tangent; four bones a vertex) through SkinnedMeshRenderer::UpdateAllSkinnedMeshes,
// which hands every skin to the device as geometry jobs of one scheduling (the job workers write
// the mapped vertex buffers), against its anchor in the same run: the same kernels over the same
// descriptions one mesh after another on this thread. One iteration is one frame (the jobs waited
// for); the ratio "speedup" (jobs over serial) aims at half the worker count.
#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"

#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/GameManagerClasses.h"
#include "GameManagers/GameObjectUtility.h"
#include "GfxDevice/GeometryJobs.h"
#include "GfxDevice/GfxDeviceNullDefaults.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Culling/RendererScene.h"
#include "Renderers/CpuSkinning.h"
#include "Renderers/Renderer.h"
#include "Renderers/SkinnedMeshRenderer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/TextureClasses.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace
{
// The mesh weights name bone indices 0 to 3 directly, so this must not fall below 4.
const int kBones = 4;
// With four workers, the aim of half the worker count is a speedup of 2.
const int kWorkers = 4;

int MeshCount() { return int(SmokeSize(200, 20)); }
int VertexCount() { return int(SmokeSize(2000, 10)); }

// Buffers in plain memory; a mapped write is that memory.
class CrowdDevice : public GfxDeviceNullDefaults
{
public:
    // The contents live in an ordinary vector, so they can't be lost as video memory can, and the
    // destructor frees them.
    struct Buffer : public GfxBuffer
    {
        explicit Buffer(GfxBufferKind kind) : GfxBuffer(kind) {}
        bool IsDataLost() const override { return false; }
        void ReleaseData() override {}
        std::vector<uint8_t> bytes;
    };
    GfxBuffer* CreateVertexBuffer() override { return new Buffer(kGfxBufferVertex); }
    GfxBuffer* CreateIndexBuffer() override { return new Buffer(kGfxBufferIndex); }
    // The downcast holds because both create functions above return a Buffer.
    void DeleteBuffer(GfxBuffer* buffer) override { delete static_cast<Buffer*>(buffer); }
    // Null data only sizes the storage: bytes already there stay, and newly added ones are zero.
    void UpdateBuffer(GfxBuffer* buffer, int, int, uint64_t size, const void* data, uint32_t) override
    {
        Buffer& b = *static_cast<Buffer*>(buffer);
        b.size = size;
        b.bytes.resize(size_t(size));
        if (data != nullptr)
            std::memcpy(b.bytes.data(), data, size_t(size));
    }
    // Storage grows here but never shrinks: on an 80-byte buffer, 40 bytes at offset 60 grow it to
    // 100. Growth can move the vector's memory, so a pointer from an earlier write to the same
    // buffer may then dangle.
    void* BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size) override
    {
        Buffer& b = *static_cast<Buffer*>(buffer);
        if (b.bytes.size() < offset + size)
            b.bytes.resize(size_t(offset + size));
        return b.bytes.data() + offset;
    }
    // Nothing to copy back, since the writer has already written into the buffer's own bytes.
    void EndBufferWrite(GfxBuffer*, uint64_t) override {}
};

// Starts the parts of the engine that the crowd needs, in dependency order: memory first, then the
// job system, class registration and initialization, the renderer scene, and the device last. Keep
// the Register...Classes calls ahead of InitializeAllClasses.
struct Engine
{
    std::unique_ptr<CrowdDevice> device;
    Engine()
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        InitializeMemoryManager();
        RunStaticInitEntries();
        CreateJobSystem("Skinning Benchmark", "Worker Thread", kWorkers);
        Object::StaticInitialize();
        RegisterAllClasses();
        RegisterGameManagersClasses();
        RegisterMeshClasses();
        RegisterTinctorClasses();
        RegisterTextureClasses();
        RegisterMaterialClasses();
        RegisterRendererClasses();
        Object::InitializeAllClasses();
        RegisterObjectsTransferRedirects();
        RegisterMeshTransferRedirects();
        RegisterGameManagersTransferRedirects();
        InitializeManagerContextClassIDs();
        RegisterBuiltinSafeBinaryReadConverters();
        GameObject::InitializeMessageIdentifiers();
        Object::CallInitializeClass();
        GameObject::InitializeMessageHandlers();
        CreateRendererScene();
        device = std::make_unique<CrowdDevice>();
        // The engine receives raw pointers while the unique_ptr keeps ownership, so this object
        // must outlive all rendering calls.
        SetMainGfxDevice(device.get());
        SetGfxDeviceForCurrentThread(device.get());
    }
};
// Each Crowd calls this, but the function-local static runs the startup once per process.
Engine& GetEngine()
{
    static Engine engine;
    return engine;
}

// A grid of vertices with normals and tangents, each weighted over the four bones.
Mesh* NewCrowdMesh(int vertices, std::mt19937& random)
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->Reset();
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<Vector3f> positions, normals;
    std::vector<Vector4f> tangents;
    for (int v = 0; v < vertices; ++v)
    {
        positions.push_back(Vector3f(value(random), value(random) + 1.0f, value(random)));
        // Adding 2 keeps z at 1 or more, so there is never a zero vector to normalize.
        normals.push_back(Normalize(Vector3f(value(random), value(random), value(random) + 2.0f)));
        tangents.push_back(Vector4f(1, 0, 0, v % 2 ? 1.0f : -1.0f));
    }
    mesh->SetVertices(positions.data(), positions.size());
    mesh->SetNormals(normals.data(), normals.size());
    mesh->SetTangents(tangents.data(), tangents.size());
    std::vector<uint32_t> indices;
    // An incomplete last triple is dropped: 2,000 vertices give 666 triangles and leave two
    // vertices unindexed, yet these still count as vertices to skin.
    for (int v = 0; v + 2 < vertices; v += 3)
        indices.insert(indices.end(), {uint32_t(v), uint32_t(v + 1), uint32_t(v + 2)});
    mesh->SetIndices(indices.data(), indices.size(), 0, kPrimitiveTriangles);
    std::vector<BoneInfluence> weights(static_cast<size_t>(vertices));
    for (BoneInfluence& w : weights)
    {
        // Raw weights run from 1 to 50, so the sum is at least 4 and the division is sound.
        // Weights 10, 20, 30, 40 become 0.1, 0.2, 0.3, 0.4.
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            w.weight[k] = float(1 + random() % 50);
            w.boneIndex[k] = k;
            sum += w.weight[k];
        }
        for (float& x : w.weight)
            x /= sum;
    }
    mesh->SetBoneWeights(weights.data(), weights.size());
    // Each bindpose cancels its bone's height in the unrotated chain that Crowd builds with steps
    // of 0.5: bone 3 stands at 1.5, so its matrix moves by -1.5. Change both places together.
    Matrix4x4f bindposes[kBones];
    for (int b = 0; b < kBones; ++b)
        bindposes[b].SetTranslate(Vector3f(0, -0.5f * b, 0));
    mesh->SetBindposes(bindposes, kBones);
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    return mesh;
}

// Index i means the same mesh in all four vectors. Both benchmarks build their own crowd from the
// same seed, so they skin equal data, and the building stays outside the timed loops.
struct Crowd
{
    std::vector<GameObject*> objects;
    std::vector<Mesh*> meshes;
    std::vector<SkinnedMeshRenderer*> renderers;
    std::vector<std::vector<Transform*>> bones;
    Crowd()
    {
        GetEngine();
        std::mt19937 random(11);
        for (int i = 0; i < MeshCount(); ++i)
        {
            GameObject& go = CreateGameObject("Crowd", "SkinnedMeshRenderer", nullptr);
            // Rows of twenty: mesh 45 stands at x 5, z 2.
            go.QueryComponentTransform()->SetPosition(Vector3f(float(i % 20), 0, float(i / 20)));
            SkinnedMeshRenderer* renderer = static_cast<SkinnedMeshRenderer*>(go.QueryComponentExactTypeImplementation(kClassIDSkinnedMeshRenderer));
            dynamic_array<PPtr<Transform>> chain;
            std::vector<Transform*> own;
            Transform* parent = go.QueryComponentTransform();
            for (int b = 0; b < kBones; ++b)
            {
                GameObject& bone = CreateGameObject("Bone", "Transform", nullptr);
                Transform* t = bone.QueryComponentTransform();
                // The parent is set before the local position and angles, so these are relative to
                // the previous bone in the chain.
                t->SetParent(parent);
                t->SetLocalPosition(Vector3f(0, b == 0 ? 0.0f : 0.5f, 0));
                // The angle differs per bone and per mesh, so the poses vary: bone 2 of mesh 7
                // turns by 27 degrees.
                t->SetLocalEulerAngles(Vector3f(0, 0, 10.0f * b + i));
                chain.push_back(PPtr<Transform>(t));
                own.push_back(t);
                parent = t;
            }
            Mesh* mesh = NewCrowdMesh(VertexCount(), random);
            renderer->Setup(mesh, chain);
            // Four bones a vertex, to match bonesPerVertex in the serial descriptions.
            renderer->SetQuality(4);
            // No culling runs in this benchmark, so visibility is announced by hand; the
            // destructor makes the matching call.
            renderer->RendererBecameVisible();
            objects.push_back(&go);
            meshes.push_back(mesh);
            renderers.push_back(renderer);
            bones.push_back(own);
        }
    }
    // Visibility is withdrawn while the renderers still exist, then their objects go, and the
    // meshes they refer to go last.
    ~Crowd()
    {
        for (SkinnedMeshRenderer* renderer : renderers)
            renderer->RendererBecameInvisible();
        for (GameObject* go : objects)
            DestroyObjectHighLevel(go);
        for (Mesh* mesh : meshes)
            DestroySingleObject(mesh);
    }
};

void BM_SerialKernels(benchmark::State& state)
{
    Crowd crowd;
    // The same descriptions the renderers make: each mesh's skinning matrices in its own space.
    std::vector<SkinMeshInfo*> infos;
    std::vector<std::vector<uint8_t>> outputs;
    for (size_t i = 0; i < crowd.renderers.size(); ++i)
    {
        Mesh& mesh = *crowd.meshes[i];
        SkinMeshInfo* info = SkinMeshInfo::Allocate(kBones, 0, false);
        const Matrix4x4f root = crowd.objects[i]->QueryComponentTransform()->GetWorldToLocalMatrixNoScale();
        for (int b = 0; b < kBones; ++b)
        {
            Matrix4x4f boneInRoot;
            // Read from right to left: the bindpose takes a vertex into bone space, the bone takes
            // it to the world, and the root's inverse brings it back to the mesh's space. The
            // mesh's place in the grid therefore drops out.
            MultiplyMatrices4x4(root, crowd.bones[i][size_t(b)]->GetLocalToWorldMatrix(), boneInRoot);
            MultiplyMatrices4x4(boneInRoot, mesh.GetBindposes()[size_t(b)], info->skinningMatrices[b]);
        }
        const VertexData& vertices = mesh.GetVertexData();
        info->boneCount = kBones;
        info->bonesPerVertex = 4;
        // Influences and source vertices point into the mesh's own data, so the crowd must outlive
        // these descriptions.
        info->influences = mesh.GetSkinInfluence(4);
        info->vertexCount = int(mesh.GetVertexCount());
        info->sourceVertices = vertices.GetDataPtr() + vertices.GetStream(0).offset;
        info->sourceStride = info->destinationStride = vertices.GetStream(0).stride;
        info->hasNormals = vertices.GetChannel(kShaderChannelNormal).dimension != 0;
        info->normalOffset = vertices.GetChannel(kShaderChannelNormal).offset;
        info->hasTangents = vertices.GetChannel(kShaderChannelTangent).dimension != 0;
        info->tangentOffset = vertices.GetChannel(kShaderChannelTangent).offset;
        // The same description is run again in each iteration, so it must not be freed after a
        // run; the loop at the end releases it.
        info->freeAfterJob = 0;
        // Growing the outer vector moves the inner ones without moving their heap storage, so
        // destination pointers taken for earlier meshes stay valid.
        outputs.emplace_back(size_t(info->vertexCount) * size_t(info->destinationStride));
        info->destinationVertices = outputs.back().data();
        infos.push_back(info);
    }
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        for (SkinMeshInfo* info : infos)
            RunCpuSkinning(*info);
        benchmark::ClobberMemory();
    }
    const double frames = double(state.iterations());
    // This rate counts frames, where one frame is the whole crowd, and the jobs benchmark looks it
    // up by the name "serial".
    RecordBenchmarkRate("serial", clock.Rate(frames));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(infos.size()) * VertexCount());
    for (SkinMeshInfo* info : infos)
        SkinMeshInfo::Release(info);
}

void BM_UpdateAllSkinnedMeshes(benchmark::State& state)
{
    Crowd crowd;
    GfxDevice& device = *GetEngine().device;
    // One untimed frame first, so that work done only on the first update does not count in the
    // measured frames.
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth);
    device.EndGeometryJobFrame();
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth);
        device.EndGeometryJobFrame();  // every skin job done, as before the frame's first draw
        benchmark::ClobberMemory();
    }
    const double frames = double(state.iterations());
    RecordBenchmarkRate("jobs", clock.Rate(frames));
    // Jobs rate over serial rate: 250 against 100 frames a second is a speedup of 2.5.
    ReportBenchmarkRatio(state, "speedup", "jobs", "serial");
    // Reports the queue's own thread count, so the speedup can be judged against the workers
    // really running.
    state.counters["workers"] = double(GetJobQueueThreadCount());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(crowd.renderers.size()) * VertexCount());
}
}  // namespace

// Real time is needed because the workers do the skinning, and the calling thread's CPU time would
// miss it. The serial side uses the same clock and is registered first, so its rate exists when
// the speedup is reported.
BENCHMARK(BM_SerialKernels)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_UpdateAllSkinnedMeshes)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_MAIN();
