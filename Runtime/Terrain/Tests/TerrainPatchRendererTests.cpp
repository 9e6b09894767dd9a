// The patch renderer's choice of levels: the maximum level and the pixel error bound it at both
// ends, neighbouring patches end at most one level apart (inside one terrain and across two linked
// terrains, not across unlinked ones), edge masks stitch exactly the sides next to a coarser patch,
// and the render walk queues one renderer per splat pass for near patches, one base-map renderer
// for far ones; a vertex buffer a queued draw still holds is never written again.
#include "Terrain/Heightmap.h"
#include "Terrain/TerrainPatchGeometry.h"
#include "Terrain/TerrainPatchRenderer.h"

#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/NullGfxDevice.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/Shader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
// A 257 x 257 field (4 levels) of rolling hills with noise, so every coarse patch has an error.
void MakeHills(Heightmap& map, unsigned seed)
{
    map.SetResolution(257);
    map.SetSize(Vector3f(256, 40, 256));
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-0.02f, 0.02f);
    std::vector<float> values(257 * 257);
    for (int z = 0; z < 257; ++z)
        for (int x = 0; x < 257; ++x)
            values[size_t(z) * 257 + x] = 0.5f + 0.3f * std::sin(x * 0.05f) * std::cos(z * 0.04f) + noise(random);
    map.SetHeights(0, 0, 257, 257, values.data(), false);
}

// The level that draws each finest patch (-1 where none does).
std::vector<int> DrawnLevels(const TerrainPatchRenderer& renderer)
{
    const int side = 1 << renderer.GetLevels();
    std::vector<int> levels(size_t(side) * side, -1);
    for (const QuadTreeNode& node : renderer.GetNodes())
        if (node.state == QuadTreeNode::kDrawn)
            for (int z = node.z << node.level; z < (node.z + 1) << node.level; ++z)
                for (int x = node.x << node.level; x < (node.x + 1) << node.level; ++x)
                {
                    EXPECT_EQ(levels[size_t(z) * side + x], -1) << "two drawn patches over one place";
                    levels[size_t(z) * side + x] = node.level;
                }
    return levels;
}

int LargestStep(const std::vector<int>& levels, int side)
{
    int largest = 0;
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x)
        {
            if (x + 1 < side)
                largest = std::max(largest, std::abs(levels[size_t(z) * side + x] - levels[size_t(z) * side + x + 1]));
            if (z + 1 < side)
                largest = std::max(largest, std::abs(levels[size_t(z) * side + x] - levels[size_t(z + 1) * side + x]));
        }
    return largest;
}

TEST(TerrainPatchRenderer, MaximumLevelAndPixelErrorBoundTheChoice)
{
    Heightmap map;
    MakeHills(map, 1);
    TerrainPatchRenderer renderer(map, Vector3f(0, 0, 0));
    ASSERT_EQ(renderer.GetLevels(), 4);
    const Vector3f camera(128, 60, -20);
    struct Case
    {
        const char* name;
        int maximumLOD;
        float pixelError;
        int expectedLevel;  // every finest patch drawn at this level
    };
    const Case cases[] = {
        {"maximum level at the root", 4, 1e-4f, 4},
        {"maximum level above the root", 9, 1e-4f, 4},
        {"tiny pixel error: the finest level everywhere", 0, 1e-6f, 0},
        {"negative maximum: the finest level may be reached", -1, 1e-6f, 0},
        {"huge pixel error: only the root", 0, 1e9f, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        renderer.RecalculateLOD(camera, 0.3f, 60.0f, 480.0f, c.maximumLOD, c.pixelError, 1000.0f);
        renderer.EnforceNeighbourLevels();
        for (int level : DrawnLevels(renderer))
            ASSERT_EQ(level, c.expectedLevel);
    }
    // A near plane at 0 makes the scale not a number: nothing passes the distance test, so every
    // branch splits down to the maximum level.
    renderer.RecalculateLOD(camera, 0.0f, 60.0f, 480.0f, 2, 5.0f, 1000.0f);
    EXPECT_TRUE(std::isnan(renderer.GetLODScale()));
    for (int level : DrawnLevels(renderer))
        ASSERT_EQ(level, 2);
}

TEST(TerrainPatchRenderer, NeighbouringPatchesEndAtMostOneLevelApart)
{
    Heightmap map;
    MakeHills(map, 2);
    TerrainPatchRenderer renderer(map, Vector3f(0, 0, 0));
    const int side = 1 << renderer.GetLevels();
    // A low camera in a corner: fine patches near it, coarse far away. Over a range of pixel
    // errors the plain choice jumps two levels somewhere; the enforced one never does.
    int jumps = 0;
    std::vector<int> before, after;
    for (float pixelError : {2.0f, 4.0f, 8.0f, 16.0f, 32.0f, 64.0f})
    {
        SCOPED_TRACE(pixelError);
        renderer.RecalculateLOD(Vector3f(5, 25, 5), 0.3f, 60.0f, 480.0f, 0, pixelError, 60.0f);
        before = DrawnLevels(renderer);
        jumps += LargestStep(before, side) >= 2;
        renderer.EnforceNeighbourLevels();
        after = DrawnLevels(renderer);
        for (int level : after)
            ASSERT_GE(level, 0) << "every place is drawn";
        EXPECT_LE(LargestStep(after, side), 1);
        // Splitting only refines.
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_LE(after[i], before[i]);
    }
    EXPECT_GT(jumps, 0) << "no pixel error made a jump of two levels to mend";

    // The render walk: the edge mask of every drawn patch has a clear bit exactly where the patch
    // beside it is drawn coarser; near patches get one renderer per pass, far ones one base map.
    struct Recorder
    {
        int renderers = 0;
        static void Add(void* context, QuadTreeNodeRenderer* renderer)
        {
            ++static_cast<Recorder*>(context)->renderers;
            delete renderer;
        }
    } recorder;
    const PPtr<Material> passes[2];
    renderer.Render(0, false, passes, 2, PPtr<Material>(), Recorder::Add, &recorder);
    int near = 0, far = 0;
    for (const QuadTreeNode& node : renderer.GetNodes())
    {
        if (node.state != QuadTreeNode::kDrawn)
            continue;
        ((node.flags & QuadTreeNode::kNearFlag) != 0 ? near : far) += 1;
        const int x0 = node.x << node.level, z0 = node.z << node.level, n = 1 << node.level;
        auto coarserAt = [&](int x, int z) {
            return x >= 0 && z >= 0 && x < side && z < side && after[size_t(z) * side + x] > node.level;
        };
        EXPECT_EQ((node.edgeMask & kPatchEdgeLeft) == 0, coarserAt(x0 - 1, z0));
        EXPECT_EQ((node.edgeMask & kPatchEdgeRight) == 0, coarserAt(x0 + n, z0));
        EXPECT_EQ((node.edgeMask & kPatchEdgeTop) == 0, coarserAt(x0, z0 + n));
        EXPECT_EQ((node.edgeMask & kPatchEdgeBottom) == 0, coarserAt(x0, z0 - 1));
    }
    EXPECT_GT(near, 0);
    EXPECT_GT(far, 0);
    EXPECT_EQ(recorder.renderers, 2 * near + far);
    renderer.ReleaseGPUResources();
}

TEST(TerrainPatchRenderer, LinkedTerrainsKeepTheRuleAcrossTheirBorder)
{
    // A flat terrain (no patch has an error, so alone it draws its root) beside a hilly one.
    Heightmap leftMap, rightMap;
    leftMap.SetResolution(257);
    leftMap.SetSize(Vector3f(256, 40, 256));
    MakeHills(rightMap, 4);
    // Unlinked, the two meet two or more levels apart; linked, never.
    int unlinkedJumps = 0;
    for (float pixelError : {2.0f, 4.0f, 8.0f, 16.0f, 32.0f, 64.0f})
        for (bool linked : {false, true})
        {
            SCOPED_TRACE(linked ? "linked" : "unlinked");
            SCOPED_TRACE(pixelError);
            TerrainPatchRenderer left(leftMap, Vector3f(0, 0, 0));
            TerrainPatchRenderer right(rightMap, Vector3f(256, 0, 0));
            if (linked)
            {
                left.SetNeighbors(nullptr, nullptr, &right, nullptr);
                right.SetNeighbors(&left, nullptr, nullptr, nullptr);
            }
            // A camera just inside the right terrain, low over the shared border's near end.
            const Vector3f camera(262, 22, 10);
            left.RecalculateLOD(camera, 0.3f, 60.0f, 480.0f, 0, pixelError, 100.0f);
            right.RecalculateLOD(camera, 0.3f, 60.0f, 480.0f, 0, pixelError, 100.0f);
            left.EnforceNeighbourLevels();
            right.EnforceNeighbourLevels();
            const std::vector<int> a = DrawnLevels(left), b = DrawnLevels(right);
            const int side = 1 << left.GetLevels();
            int largest = 0;
            for (int z = 0; z < side; ++z)
                largest = std::max(largest, std::abs(a[size_t(z) * side + side - 1] - b[size_t(z) * side]));
            if (linked)
                EXPECT_LE(largest, 1);
            else
                unlinkedJumps += largest >= 2;
        }
    EXPECT_GT(unlinkedJumps, 0);
}
}  // namespace

// While a queued draw holds a patch's vertex buffer, new vertices for that patch go to a new
// buffer: the held one is not written again, and goes with the last draw that holds it.
TEST(TerrainPatchRenderer, ABufferHeldByAQueuedDrawIsNeverRewritten)
{
    struct Device : NullGfxDevice
    {
        Device() { m_Renderer = kGfxRendererNull; }
        std::vector<GfxBuffer*> writes;
        void UpdateBuffer(GfxBuffer* buffer, int usage, int mode, uint64_t size, const void* data, uint32_t flags) override
        {
            writes.push_back(buffer);
            NullGfxDevice::UpdateBuffer(buffer, usage, mode, size, data, flags);
        }
    } device;
    SetMainGfxDevice(&device);
    SetGfxDeviceForCurrentThread(&device);
    Shader* shader = NewObject<Shader>();
    ASSERT_TRUE(shader->SetScript(QorvaStr(
        "Shader \"Test/Patch\" { SubShader { Pass { Program \"vp\" { SubProgram \"glcore \" { \"v\" } } Program \"fp\" { "
        "SubProgram \"glcore \" { \"f\" } } } } }")));
    Material* material = Material::CreateMaterial(*shader, 0);
    {
        Heightmap map;
        MakeHills(map, 3);
        TerrainPatchRenderer renderer(map, Vector3f(0, 0, 0));
        renderer.RecalculateLOD(Vector3f(128, 60, -20), 0.3f, 60.0f, 480.0f, 0, 5.0f, 1000.0f);
        renderer.EnforceNeighbourLevels();
        struct Frame
        {
            std::vector<QuadTreeNodeRenderer*> renderers;
            RenderNodeQueue queue{kMemTempJobAlloc};
            static void Add(void* context, QuadTreeNodeRenderer* renderer) { static_cast<Frame*>(context)->renderers.push_back(renderer); }
            // Queues every patch renderer (which builds the buffers it needs).
            size_t Queue()
            {
                queue.Resize(renderers.size());
                PerThreadPageAllocator allocator(queue.GetPageAllocator());
                size_t queued = 0;
                for (size_t i = 0; i < renderers.size(); ++i)
                {
                    DeprecatedSourceData source{renderers[i], 0.0f, uint32_t(i), &allocator};
                    queued += renderers[i]->AddAsRenderNode(queue, source) != 0xFFFFFFFFu ? 1 : 0;
                }
                return queued;
            }
            void Release()
            {
                queue.ReleaseNodes();
                for (QuadTreeNodeRenderer* r : renderers)
                    delete r;
                renderers.clear();
            }
        };
        const PPtr<Material> passes[1] = {PPtr<Material>(material)};
        auto drawnBuffers = [&] {
            std::vector<GfxBuffer*> held;
            for (const QuadTreeNode& node : renderer.GetNodes())
                if (node.state == QuadTreeNode::kDrawn && node.vertexBuffer != nullptr)
                    held.push_back(node.vertexBuffer->GetBuffer());
            return held;
        };
        Frame first;
        renderer.Render(0, false, passes, 1, PPtr<Material>(material), Frame::Add, &first);
        ASSERT_GT(first.Queue(), 0u);
        const std::vector<GfxBuffer*> held = drawnBuffers();
        ASSERT_FALSE(held.empty());

        // New vertices for every patch while the first frame's draws are still queued.
        renderer.ReloadPrecomputedError();
        device.writes.clear();
        Frame second;
        renderer.Render(0, false, passes, 1, PPtr<Material>(material), Frame::Add, &second);
        ASSERT_GT(second.Queue(), 0u);
        EXPECT_EQ(device.writes.size(), held.size()) << "every drawn patch's vertices written once";
        for (GfxBuffer* written : device.writes)
            EXPECT_EQ(std::count(held.begin(), held.end(), written), 0) << "a queued draw's buffer was written";
        for (GfxBuffer* now : drawnBuffers())
            EXPECT_EQ(std::count(held.begin(), held.end(), now), 0);

        // Once no draw holds them, the buffers are written again: no new buffer is made.
        first.Release();
        second.Release();
        std::vector<GfxBuffer*> known = drawnBuffers();
        known.insert(known.end(), held.begin(), held.end());
        renderer.ReloadPrecomputedError();
        device.writes.clear();
        Frame third;
        renderer.Render(0, false, passes, 1, PPtr<Material>(material), Frame::Add, &third);
        third.Queue();
        EXPECT_EQ(device.writes.size(), held.size());
        for (GfxBuffer* written : device.writes)
            EXPECT_EQ(std::count(known.begin(), known.end(), written), 1) << "a new buffer where a free one would do";
        third.Release();
        renderer.ReleaseGPUResources();
    }
    DestroySingleObject(material);
    DestroySingleObject(shader);
    SetGfxDeviceForCurrentThread(nullptr);
    SetMainGfxDevice(nullptr);
}
