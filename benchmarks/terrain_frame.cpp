// The CPU side of a terrain frame for one 640 x 480 camera moving over a 1025 x 1025 terrain with
// 2,000 mesh trees: the patch levels (LOD choice and neighbour enforcement), the patch renderers
// queued for the splat pass, the tree pass (spatial-tree walk, fades, six shader values per near
// tree, the far trees in view as billboards) and the near trees handed to the scene culling. The
// anchor, in the same run, makes the same outputs with plain loops over flat arrays: the same
// patches at the same levels (screen-space error of the same precomputed errors and boxes, then
// coarser neighbours split until every neighbour is within one level) with their edge masks, one
// draw item per drawn patch; and over the same 2,000 trees, the same fade, bend (wind and noise),
// tint, scale and squash values of every near tree, and the far trees in view sorted far to near.
// The set-up checks that both make the same patches and the same near and billboard trees. The
// draw itself is not timed here (both would hand the device the same buffers; the device's draw
// path has its own benchmark, forward_frame_gl). Report: terrain frame time / plain loop time.
#include <benchmark/benchmark.h>

#include "BenchmarkRatio.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/GameManagerClasses.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/NullGfxDevice.h"
#include "Math/Geometry/Intersection.h"
#include "Math/Geometry/ProjectionPlanes.h"
#include "Math/Matrix4x4.h"
#include "Math/PerlinNoise.h"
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
#include "Terrain/ImposterRenderTexture.h"
#include "Terrain/TerrainData.h"
#include "Terrain/TerrainPatchGeometry.h"
#include "Terrain/TerrainPatchRenderer.h"
#include "Terrain/TreeRenderer.h"
#include "Terrain/WindZone.h"
#include "Textures/TextureClasses.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

        // The anchor's inputs: each level's precomputed errors and boxes, and the trees' world
        // positions, scales and colours.
        levels = heights.GetLevels();
        plainNodes.resize(size_t(levels) + 1);
        for (int level = 0; level <= levels; ++level)
            plainNodes[size_t(level)].resize(size_t(1) << (2 * (levels - level)));
        for (const QuadTreeNode& node : patches->GetNodes())
            plainNodes[size_t(node.level)][size_t(node.z * (1 << (levels - node.level)) + node.x)] =
                PlainNode{node.center, node.extent, node.error};
        const TreeDatabase::Prototype& p = trees.GetPrototypes()[0];
        for (const TreeInstance& tree : trees.GetInstances())
        {
            PlainTree t;
            t.position = Vector3f(tree.position.x * kSize.x, tree.position.y * kSize.y, tree.position.z * kSize.z);
            const Vector3f scale(tree.widthScale, tree.heightScale, tree.widthScale);
            t.boxCenter = t.position + Vector3f(p.center.x * scale.x, p.center.y * scale.y, p.center.z * scale.z);
            t.boxExtent = Vector3f(p.extents.x * scale.x, p.extents.y * scale.y, p.extents.z * scale.z);
            t.scale = Vector3f(tree.widthScale * p.scale.x, tree.heightScale * p.scale.y, tree.widthScale * p.scale.z);
            t.halfWidth = tree.widthScale * p.treeWidth * 0.5f;
            t.bendFactor = p.bendFactor;
            const uint8_t c[4] = {tree.color.r, tree.color.g, tree.color.b, tree.color.a};
            const uint8_t l[4] = {tree.lightmapColor.r, tree.lightmapColor.g, tree.lightmapColor.b, tree.lightmapColor.a};
            for (int k = 0; k < 4; ++k)
                t.colour[k] = c[k];
            for (int k = 0; k < 4; ++k)
                t.lightmap[k] = l[k];
            plainTrees.push_back(t);
        }
    }

    struct PlainNode
    {
        Vector3f center, extent;
        float error;
    };
    struct PlainTree
    {
        Vector3f position, boxCenter, boxExtent, scale;
        float halfWidth, bendFactor;
        uint8_t colour[4], lightmap[4];
    };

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
    int levels = 0;
    std::vector<std::vector<PlainNode> > plainNodes;
    std::vector<PlainTree> plainTrees;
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

// The terrain's pass of one frame: patch levels, the queued patches, the tree pass.
void TerrainPass(Setup& s, const Vector3f& position, const Vector3f& forward, const Matrix4x4f& clip, Counter& counter)
{
    const PPtr<Material> passes[1];
    s.patches->RecalculateLOD(position, 0.3f, 60.0f, 480.0f, 0, kPixelError, 1.0e9f);
    s.patches->EnforceNeighbourLevels();
    s.patches->Render(0, false, passes, 1, PPtr<Material>(), Counter::Add, &counter);
    s.treeRenderer->Render(position, forward, clip, kTreeDistance, kBillboardDistance, kCrossFade, 0);
}

void BM_TerrainFrame(benchmark::State& state)
{
    Setup& s = GetSetup();
    dynamic_array<SceneNode, 16> nodes(kMemTempAlloc);
    dynamic_array<AABB> boxes(kMemTempAlloc);
    int frame = 0;
    size_t queued = 0, near = 0, billboards = 0;
    for (auto _ : state)
    {
        Vector3f position, forward;
        Matrix4x4f clip;
        s.Camera(frame++, position, forward, clip);
        Counter counter;
        TerrainPass(s, position, forward, clip, counter);
        nodes.resize_uninitialized(0);
        boxes.resize_uninitialized(0);
        s.treeRenderer->CollectRenderers(nodes, boxes);
        queued += size_t(counter.renderers);
        near += nodes.size();
        billboards += s.treeRenderer->GetIndividualBillboards().size();
        for (const TreeBinaryTreeNode* leaf : s.treeRenderer->GetBatchList())
            billboards += leaf->instances.size();
    }
    state.counters["patches"] = double(queued) / double(state.iterations());
    state.counters["near_trees"] = double(near) / double(state.iterations());
    state.counters["billboards"] = double(billboards) / double(state.iterations());
}

// The plain loop's outputs of one frame.
struct PlainPatch
{
    int level, x, z, mask, material;
    Vector3f center, extent;
};
struct PlainFrame
{
    std::vector<int8_t> cellLevel;  // per finest patch: the level of the patch drawn over it
    std::vector<PlainPatch> work, patches;
    std::vector<float> values;  // 33 per near tree, in the first nearTrees * 33
    std::vector<std::pair<float, int> > billboards;
    size_t nearTrees = 0;
};

// The patches: each node split while its screen-space error is too large; then a drawn patch whose
// neighbour across a side is more than one level coarser splits that neighbour, until none is;
// then each drawn patch's edge mask (a side is full unless the neighbour there is coarser).
void PlainPatches(const Setup& s, const Vector3f& camera, PlainFrame& out)
{
    const int levels = s.levels, side = 1 << levels;
    const float halfAngle = 60.0f * 0.5f * 3.14159265358979f / 180.0f;
    const float lodScale = (0.3f / std::fabs(std::tan(halfAngle) * 0.3f)) * 480.0f / (2.0f * kPixelError);
    out.cellLevel.assign(size_t(side) * side, 0);
    out.work.clear();
    out.patches.clear();
    auto draw = [&](int level, int x, int z) {
        const int n = 1 << level;
        for (int cz = z * n; cz < (z + 1) * n; ++cz)
            std::fill_n(&out.cellLevel[size_t(cz) * side + size_t(x * n)], n, int8_t(level));
        out.work.push_back(PlainPatch{level, x, z, 0, 0, Vector3f(0, 0, 0), Vector3f(0, 0, 0)});
    };
    PlainPatch stack[64];
    int top = 0;
    stack[top++] = PlainPatch{levels, 0, 0, 0, 0, Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    while (top > 0)
    {
        const PlainPatch n = stack[--top];
        const Setup::PlainNode& node = s.plainNodes[size_t(n.level)][size_t(n.z * (1 << (levels - n.level)) + n.x)];
        float d2 = 0.0f;
        for (int k = 0; k < 3; ++k)
        {
            const float d = std::fabs(camera[k] - node.center[k]) - node.extent[k];
            d2 += d > 0.0f ? d * d : 0.0f;
        }
        const float allowed = lodScale * node.error;
        if (d2 > allowed * allowed || n.level == 0)
            draw(n.level, n.x, n.z);
        else
            for (int k = 0; k < 4; ++k)
                stack[top++] = PlainPatch{n.level - 1, 2 * n.x + (k & 1), 2 * n.z + (k >> 1), 0, 0, Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    }
    // The cell across each side (left, right, top, bottom) of the patch at (x, z) of that level.
    auto across = [&](int level, int x, int z, int sideIndex, int& cx, int& cz) {
        cx = x << level;
        cz = z << level;
        if (sideIndex == 0) cx -= 1;
        else if (sideIndex == 1) cx += 1 << level;
        else if (sideIndex == 2) cz += 1 << level;
        else cz -= 1;
        return cx >= 0 && cz >= 0 && cx < side && cz < side;
    };
    for (size_t i = 0; i < out.work.size(); ++i)
    {
        const PlainPatch n = out.work[i];
        if (out.cellLevel[size_t(n.z << n.level) * side + size_t(n.x << n.level)] != n.level)
            continue;  // split since
        for (int k = 0; k < 4; ++k)
        {
            int cx, cz;
            if (!across(n.level, n.x, n.z, k, cx, cz))
                continue;
            for (int nl = out.cellLevel[size_t(cz) * side + size_t(cx)]; nl > n.level + 1; --nl)
            {
                const int ox = cx >> nl, oz = cz >> nl;
                for (int c = 0; c < 4; ++c)
                    draw(nl - 1, 2 * ox + (c & 1), 2 * oz + (c >> 1));
            }
        }
    }
    const int bits[4] = {kPatchEdgeLeft, kPatchEdgeRight, kPatchEdgeTop, kPatchEdgeBottom};
    for (const PlainPatch& n : out.work)
    {
        if (out.cellLevel[size_t(n.z << n.level) * side + size_t(n.x << n.level)] != n.level)
            continue;
        PlainPatch patch = n;
        for (int k = 0; k < 4; ++k)
        {
            int cx, cz;
            if (!across(n.level, n.x, n.z, k, cx, cz) || out.cellLevel[size_t(cz) * side + size_t(cx)] <= n.level)
                patch.mask |= bits[k];
        }
        const Setup::PlainNode& node = s.plainNodes[size_t(n.level)][size_t(n.z * (1 << (levels - n.level)) + n.x)];
        patch.center = node.center;
        patch.extent = node.extent;
        patch.material = 0;  // every patch is within the base-map distance: the splat pass
        out.patches.push_back(patch);
    }
}

// The trees: fade, bend, tint, scale and squash of every tree nearer than the fade end; the trees
// beyond it within the tree distance and in view as billboards, far to near.
void PlainTrees(const Setup& s, const Vector3f& camera, const Vector3f& forward, const Matrix4x4f& clip, PlainFrame& out)
{
    const bool billboards = s.treeRenderer->AreBillboardsAvailable();
    const float treeDistance = billboards ? kTreeDistance : kBillboardDistance;
    const float fadeLength = billboards ? std::min(kCrossFade, treeDistance - kBillboardDistance) : 0.0f;
    const float fadeEnd = kBillboardDistance + fadeLength;
    const float fadeEnd2 = fadeEnd * fadeEnd, tree2 = treeDistance * treeDistance;
    float fadeFactor = 1.0f, pitch = 0.0f;
    if (billboards)
        s.treeRenderer->GetImposters()->GetBillboardParams(fadeFactor, pitch);
    Plane planes[6];
    ExtractProjectionPlanes(clip, planes);
    const float time = 0.0f;  // no time manager here, as the engine's pass reads it
    const float pi = 3.14159265358979323846f;
    out.values.resize(s.plainTrees.size() * 33);
    out.billboards.clear();
    size_t near = 0;
    for (size_t i = 0; i < s.plainTrees.size(); ++i)
    {
        const Setup::PlainTree& t = s.plainTrees[i];
        const float dx = t.position.x - camera.x, dz = t.position.z - camera.z;
        const float d2 = dx * dx + dz * dz;
        if (d2 >= fadeEnd2)
        {
            if (d2 >= tree2)
                continue;
            bool inside = true;
            for (int k = 0; k < 6 && inside; ++k)
            {
                const Vector3f& n = planes[k].normal;
                const float r = std::fabs(n.x) * t.boxExtent.x + std::fabs(n.y) * t.boxExtent.y + std::fabs(n.z) * t.boxExtent.z;
                inside = n.x * t.boxCenter.x + n.y * t.boxCenter.y + n.z * t.boxCenter.z + planes[k].d + r >= 0.0f;
            }
            if (inside)
                out.billboards.push_back(std::make_pair(d2, int(i)));
            continue;
        }
        float fade = 1.0f;
        if (fadeLength > 1e-6f)
        {
            const float u = std::min(std::max((fadeEnd - std::sqrt(d2)) / fadeLength, 0.0f), 1.0f);
            fade = 3.0f * u * u - 2.0f * u * u * u;
        }
        // The bend: a lean along the wind and a sway from two noise values.
        const Vector4f wind = GetWindManager().ComputeWindForce(AABB(t.position, t.boxExtent), time);
        const float bendAmount = fade * t.bendFactor;
        float h = std::sqrt(wind.z * wind.z + wind.x * wind.x);
        float ax = 0.0f, az = 1.0f;
        if (h > 1e-5f)
            ax = wind.z / h, az = -wind.x / h;
        else
            h = 0.0f;
        const float nz = (PerlinNoise2D(t.position.z * 0.22f - time * 4.3f, t.position.z * 9.005f) + 0.69f) / 1.483f;
        const float nx = (PerlinNoise2D(t.position.x * 0.22f - time * 4.7f, t.position.x * 9.005f) + 0.69f) / 1.483f;
        const float r = bendAmount * (pi / 180.0f) * wind.w;
        const float sx = std::sin(0.35f * nx * r), cx = std::cos(0.35f * nx * r);
        const float sz = std::sin(0.25f * nz * r), cz = std::cos(0.25f * nz * r);
        const float angle = bendAmount * 7.0f * (pi / 180.0f) * h;
        const float sl = std::sin(angle * 0.5f), cl = std::cos(angle * 0.5f);
        // sway = x then z rotation; q = lean * sway
        const float wx = cx * cz, xx = sx * cz, yx = -sx * sz, zx = cx * sz;
        const float lx = ax * sl, lz = az * sl;
        const float qw = cl * wx - lx * xx - lz * zx, qx = cl * xx + lx * wx - lz * yx;
        const float qy = cl * yx + lz * xx - lx * zx, qz = cl * zx + lz * wx + lx * yx;
        float* v = &out.values[33 * near++];
        v[0] = 1 - 2 * (qy * qy + qz * qz), v[1] = 2 * (qx * qy + qw * qz), v[2] = 2 * (qx * qz - qw * qy), v[3] = 0;
        v[4] = 2 * (qx * qy - qw * qz), v[5] = 1 - 2 * (qx * qx + qz * qz), v[6] = 2 * (qy * qz + qw * qx), v[7] = 0;
        v[8] = 2 * (qx * qz + qw * qy), v[9] = 2 * (qy * qz - qw * qx), v[10] = 1 - 2 * (qx * qx + qy * qy), v[11] = 0;
        v[12] = v[13] = v[14] = 0, v[15] = 1;
        for (int k = 0; k < 4; ++k)
            v[16 + k] = float((uint32_t(t.colour[k]) * (uint32_t(t.lightmap[k]) + 1)) >> 8) / 255.0f;
        v[20] = t.scale.x, v[21] = t.scale.y, v[22] = t.scale.z, v[23] = 1.0f;
        v[24] = forward.x, v[25] = forward.y, v[26] = forward.z, v[27] = t.halfWidth * fadeFactor;
        v[28] = fade + (1.0f - fade) * 0.04f;
        v[29] = wind.x, v[30] = wind.y, v[31] = wind.z, v[32] = wind.w;
    }
    std::sort(out.billboards.begin(), out.billboards.end(),
              [](const std::pair<float, int>& a, const std::pair<float, int>& b) { return a.first > b.first; });
    out.nearTrees = near;
}

// The set-up's check: the plain loop draws the same patches at the same levels with the same
// edge masks as the terrain, and keeps the same trees as meshes.
void CheckPlainFrameMatches(Setup& s)
{
    PlainFrame plain;
    for (int frame : {0, 57, 160, 333})
    {
        Vector3f position, forward;
        Matrix4x4f clip;
        s.Camera(frame, position, forward, clip);
        Counter counter;
        TerrainPass(s, position, forward, clip, counter);
        PlainPatches(s, position, plain);
        PlainTrees(s, position, forward, clip, plain);
        std::vector<std::vector<int> > engine, anchor;
        for (const QuadTreeNode& node : s.patches->GetNodes())
            if (node.state == QuadTreeNode::kDrawn)
                engine.push_back({node.level, node.x, node.z, node.edgeMask});
        for (const PlainPatch& patch : plain.patches)
            anchor.push_back({patch.level, patch.x, patch.z, patch.mask});
        std::sort(engine.begin(), engine.end());
        std::sort(anchor.begin(), anchor.end());
        if (engine != anchor || size_t(counter.renderers) != anchor.size() ||
            plain.nearTrees != s.treeRenderer->GetMeshList().size())
        {
            std::fprintf(stderr, "the plain loop does not match the terrain at frame %d: %zu/%zu patches, %zu/%zu near trees\n", frame,
                         anchor.size(), engine.size(), plain.nearTrees, s.treeRenderer->GetMeshList().size());
            std::exit(1);
        }
    }
}

void BM_PlainFrameLoop(benchmark::State& state)
{
    Setup& s = GetSetup();
    PlainFrame plain;
    int frame = 0;
    size_t near = 0, patches = 0, billboards = 0;
    for (auto _ : state)
    {
        Vector3f position, forward;
        Matrix4x4f clip;
        s.Camera(frame++, position, forward, clip);
        PlainPatches(s, position, plain);
        PlainTrees(s, position, forward, clip, plain);
        near += plain.nearTrees;
        patches += plain.patches.size();
        billboards += plain.billboards.size();
        benchmark::DoNotOptimize(plain.patches.data());
        benchmark::DoNotOptimize(plain.values.data());
        benchmark::DoNotOptimize(plain.billboards.data());
    }
    state.counters["near_trees"] = double(near) / double(state.iterations());
    state.counters["patches"] = double(patches) / double(state.iterations());
    state.counters["billboards"] = double(billboards) / double(state.iterations());
}

void PrintRatios(BenchmarkTimesReporter::Times& times)
{
    const double plain = times["BM_PlainFrameLoop"];
    if (plain > 0)
        std::printf("terrain frame time over the plain loop: %.3f\n", times["BM_TerrainFrame"] / plain);
}
}  // namespace

BENCHMARK(BM_PlainFrameLoop);
BENCHMARK(BM_TerrainFrame);

int main(int argc, char** argv)
{
    CheckPlainFrameMatches(GetSetup());
    benchmark::Initialize(&argc, argv);
    BenchmarkTimesReporter reporter(PrintRatios);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
