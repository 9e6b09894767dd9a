// Transforms: after a root moves, the world matrices of its whole tree are recomputed. 100k
// transforms in 1k trees of 100, each tree packed in its TransformHierarchy and walked along its
// depth-first chain. Anchor: the same work on a plain pointer-linked tree of nodes with GLM
// matrices, updated recursively.

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <memory>
#include <random>
#include <vector>

namespace
{
// Brings the object system up once per process. The static flag matters because the benchmark
// library may enter a benchmark function several times while it settles on an iteration count. The
// calling thread becomes the main thread, and memory comes up before objects and classes.
void StartObjects()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    Object::StaticInitialize();
    RegisterAllClasses();
    Object::InitializeAllClasses();
    GameObject::InitializeMessageIdentifiers();
    Object::CallInitializeClass();
    GameObject::InitializeMessageHandlers();
}

const int kTrees = 1000;
const int kPerTree = 100;

// One node's local pose. MakeTreeShape gives each node a parent with a lower index than its own,
// so one forward pass can link a tree.
struct LocalPose
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
    int parent;  // index in the tree, -1 for the root
};

// One random tree shape and pose set, shared by both sides so they do the same arithmetic.
std::vector<LocalPose> MakeTreeShape(std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<LocalPose> poses(kPerTree);
    for (int i = 0; i < kPerTree; ++i)
    {
        poses[i].position = Vector3f(u(rng), u(rng), u(rng));
        // With w fixed at 1 before normalizing, the length is at least 1, so there is no division
        // by zero.
        poses[i].rotation = Normalize(Quaternionf(u(rng), u(rng), u(rng), 1.0f));
        poses[i].scale = Vector3f(1.0f + 0.1f * u(rng), 1.0f, 1.0f);
        // The parent is one of the up to eight nodes just before this one: node 3 draws from 0 to
        // 2, node 20 from 12 to 19.
        poses[i].parent = i == 0 ? -1 : std::uniform_int_distribution<int>(std::max(0, i - 8), i - 1)(rng);
    }
    return poses;
}

void BM_PackedHierarchyWorldMatrices(benchmark::State& state)
{
    StartObjects();
    std::mt19937 rng(7);
    std::vector<LocalPose> shape = MakeTreeShape(rng);
    std::vector<Transform*> roots;
    std::vector<Transform*> all;
    for (int t = 0; t < kTrees; ++t)
    {
        std::vector<Transform*> tree(kPerTree);
        for (int i = 0; i < kPerTree; ++i)
        {
            tree[i] = NewObject<Transform>();
            // The parent was created in an earlier pass of this loop, since its index is lower.
            if (shape[i].parent >= 0)
                tree[i]->SetParentInternal(tree[shape[i].parent]);
        }
        for (int i = 0; i < kPerTree; ++i)
            tree[i]->SetLocalTRS(shape[i].position, shape[i].rotation, shape[i].scale);
        roots.push_back(tree[0]);
        all.insert(all.end(), tree.begin(), tree.end());
    }
    // Allocated before the timed loop, so the loop measures matrix work and not allocation.
    std::vector<Matrix4x4f> world((size_t)kPerTree * kTrees);
    float x = 0.0f;
    for (auto _ : state)
    {
        // A new x in each iteration means the root really moves before its tree is recomputed.
        x += 0.001f;
        for (int t = 0; t < kTrees; ++t)
        {
            TransformAccess a = roots[t]->GetTransformAccess();
            a.hierarchy->localTRS[0].SetPosition(Vector3f(x, 0.0f, 0.0f));
            // Each tree fills its own run of 100 matrices: tree 3 writes from index 300.
            CalculateGlobalMatrices(*a.hierarchy, &world[(size_t)t * kPerTree]);
        }
        benchmark::DoNotOptimize(world.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)kTrees * kPerTree);
    // Runs backwards so that children go before their parents. The test decrements after
    // comparing, so the unsigned index stops cleanly at 0.
    for (size_t i = all.size(); i-- > 0;)
        DestroySingleObject(all[i]);
}
BENCHMARK(BM_PackedHierarchyWorldMatrices)->Unit(benchmark::kMillisecond);

// Anchor: separately allocated nodes linked by pointers, each holding its local values and world matrix.
struct PointerNode
{
    glm::vec3 position;
    glm::quat rotation;
    glm::vec3 scale;
    glm::mat4 world;
    std::vector<PointerNode*> children;
};

// Computes a node's world matrix before visiting its children, because they multiply by it.
void UpdateRecursive(PointerNode& node, const glm::mat4& parent)
{
    glm::mat4 local = glm::mat4_cast(node.rotation);
    // Scaling the rotation's columns gives rotation times scale without a full matrix product.
    local[0] *= node.scale.x;
    local[1] *= node.scale.y;
    local[2] *= node.scale.z;
    local[3] = glm::vec4(node.position, 1.0f);
    node.world = parent * local;
    for (PointerNode* child : node.children)
        UpdateRecursive(*child, node.world);
}

void BM_PointerTreeWorldMatrices(benchmark::State& state)
{
    // The same seed as the packed benchmark, so both sides get the same tree shape.
    std::mt19937 rng(7);
    std::vector<LocalPose> shape = MakeTreeShape(rng);
    std::vector<std::unique_ptr<PointerNode>> nodes;
    std::vector<PointerNode*> roots;
    for (int t = 0; t < kTrees; ++t)
    {
        size_t base = nodes.size();
        for (int i = 0; i < kPerTree; ++i)
        {
            // Each node has its own allocation, so the child and root pointers stay valid while
            // the vector grows.
            nodes.push_back(std::make_unique<PointerNode>());
            PointerNode& n = *nodes.back();
            n.position = glm::vec3(shape[i].position.x, shape[i].position.y, shape[i].position.z);
            // The glm::quat constructor takes w first.
            n.rotation = glm::quat(shape[i].rotation.w, shape[i].rotation.x, shape[i].rotation.y, shape[i].rotation.z);
            n.scale = glm::vec3(shape[i].scale.x, shape[i].scale.y, shape[i].scale.z);
            // Parent indices count from the tree's start: in tree 2, parent 5 is nodes[205].
            if (shape[i].parent >= 0)
                nodes[base + shape[i].parent]->children.push_back(&n);
        }
        roots.push_back(nodes[base].get());
    }
    float x = 0.0f;
    for (auto _ : state)
    {
        x += 0.001f;
        for (PointerNode* root : roots)
        {
            root->position = glm::vec3(x, 0.0f, 0.0f);
            UpdateRecursive(*root, glm::mat4(1.0f));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)kTrees * kPerTree);
}
BENCHMARK(BM_PointerTreeWorldMatrices)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
