// Light probe search: the cubic and quadratic roots, triangle coordinates, the walk against a
// brute-force search over every tetrahedron of a grid tetrahedralization (random starts and
// positions), outer cells, and the ends of a walk on corrupt or empty data.
#include "RenderNodeTestSupport.h"
#include "RenderingTestSupport.h"

#include "Rendering/Lighting/LightProbes.h"
#include "Rendering/RenderLoops/PerObjectShaderState.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <random>

namespace
{
// The six tetrahedra of each cube of a k×k×k grid (all along the cube's main diagonal), with
// their weight matrices and neighbours; faces on the boundary have neighbour -1.
LightProbeTetrahedralization GridTetrahedralization(int k)
{
    LightProbeTetrahedralization t;
    const int side = k + 1;
    auto id = [side](int x, int y, int z) { return (z * side + y) * side + x; };
    for (int z = 0; z < side; ++z)
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                t.positions.push_back(Vector3f((float)x, (float)y, (float)z));
    static const int kPaths[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (int z = 0; z < k; ++z)
        for (int y = 0; y < k; ++y)
            for (int x = 0; x < k; ++x)
                for (const auto& path : kPaths)
                {
                    int p[3] = {x, y, z};
                    int corners[4];
                    corners[0] = id(p[0], p[1], p[2]);
                    for (int s = 0; s < 3; ++s)
                    {
                        ++p[path[s]];
                        corners[s + 1] = id(p[0], p[1], p[2]);
                    }
                    t.tetrahedra.push_back(ProbeCell(t.positions, corners));
                }
    std::map<std::array<int, 3>, std::pair<int, int> > faces;
    for (int i = 0; i < (int)t.tetrahedra.size(); ++i)
        for (int c = 0; c < 4; ++c)
        {
            std::array<int, 3> face;
            int n = 0;
            for (int o = 0; o < 4; ++o)
                if (o != c)
                    face[(size_t)n++] = t.tetrahedra[(size_t)i].indices[o];
            std::sort(face.begin(), face.end());
            t.tetrahedra[(size_t)i].neighbors[c] = -1;
            auto found = faces.find(face);
            if (found == faces.end())
                faces[face] = {i, c};
            else
            {
                t.tetrahedra[(size_t)i].neighbors[c] = found->second.first;
                t.tetrahedra[(size_t)found->second.first].neighbors[found->second.second] = i;
            }
        }
    return t;
}

bool Contains(const float w[4], float tolerance) { return w[0] >= -tolerance && w[1] >= -tolerance && w[2] >= -tolerance && w[3] >= -tolerance; }
}  // namespace

TEST(LightProbes, RootsAndTriangleCoordinates)
{
    // (t - 2)(t + 1)(t + 3) = t³ + 2t² - 5t - 6: three real roots, the largest is 2.
    EXPECT_NEAR(2.0f, CubicRoot(2.0, -5.0, -6.0), 1e-5f);
    // (t - 1.5)(t² + 1): one real root.
    EXPECT_NEAR(1.5f, CubicRoot(-1.5, 1.0, -1.5), 1e-5f);
    EXPECT_NEAR(3.0f, QuadraticRoot(1.0f, -1.0f, -6.0f), 1e-5f);     // (t - 3)(t + 2)
    EXPECT_NEAR(-2.0f, QuadraticRoot(0.0f, 2.0f, 4.0f), 1e-6f);      // linear
    EXPECT_EQ(0.0f, QuadraticRoot(0.0f, 0.0f, 4.0f));
    EXPECT_EQ(0.0f, QuadraticRoot(1.0f, 0.0f, 4.0f));                // no real root
    float w[3];
    TriangleBarycentric(Vector3f(0.25f, 0.5f, 7), Vector3f(0, 0, 7), Vector3f(1, 0, 7), Vector3f(0, 1, 7), w);
    EXPECT_NEAR(0.25f, w[0], 1e-6f);
    EXPECT_NEAR(0.25f, w[1], 1e-6f);
    EXPECT_NEAR(0.5f, w[2], 1e-6f);
}

TEST(LightProbes, TheWalkFindsTheCellABruteForceSearchFinds)
{
    const LightProbeTetrahedralization t = GridTetrahedralization(4);
    ASSERT_EQ(6u * 64u, t.tetrahedra.size());
    std::mt19937 random(111);
    std::uniform_real_distribution<float> coordinate(0.01f, 3.99f);
    std::uniform_int_distribution<int> start(-5, (int)t.tetrahedra.size() + 5);
    for (int i = 0; i < 2000; ++i)
    {
        const Vector3f q(coordinate(random), coordinate(random), coordinate(random));
        int index = start(random);
        float w[4] = {-9, -9, -9, -9}, tSweep = 0.0f;
        t.FindTetrahedronWeights(q, index, w, tSweep);
        ASSERT_TRUE(Contains(w, 1e-5f)) << q.x << " " << q.y << " " << q.z;
        // The brute force: the cell must be one that contains the position.
        float check[4];
        float unused = 0.0f;
        t.GetWeights(index, q, check, unused);
        EXPECT_TRUE(Contains(check, 1e-5f));
        int containing = 0;
        for (int c = 0; c < (int)t.tetrahedra.size(); ++c)
        {
            float bw[4];
            t.GetWeights(c, q, bw, unused);
            containing += Contains(bw, 1e-5f);
        }
        EXPECT_GE(containing, 1);
        // The weights rebuild the position.
        const Tetrahedron& tet = t.tetrahedra[(size_t)index];
        Vector3f rebuilt(0, 0, 0);
        for (int c = 0; c < 4; ++c)
            rebuilt = rebuilt + t.positions[(size_t)tet.indices[c]] * w[c];
        EXPECT_NEAR(0.0f, Magnitude(rebuilt - q), 1e-4f);
    }
}

TEST(LightProbes, WalksEndSafelyOnEmptyOrCorruptData)
{
    LightProbeTetrahedralization empty;
    int index = 7;
    float w[4] = {5, 5, 5, 5};
    float tSweep = 3.0f;
    empty.FindTetrahedronWeights(Vector3f(1, 2, 3), index, w, tSweep);
    EXPECT_EQ(0, index);
    EXPECT_EQ(5.0f, w[0]);
    EXPECT_EQ(3.0f, tSweep);

    // Outside the grid the walk reaches a boundary face: it stops on the last cell with that cell's
    // own weights, never reading past the arrays.
    LightProbeTetrahedralization t = GridTetrahedralization(2);
    EXPECT_FALSE(t.IsConsistent());  // boundary faces have no outer cells
    index = 0;
    t.FindTetrahedronWeights(Vector3f(10, 1, 1), index, w, tSweep);
    ASSERT_GE(index, 0);
    ASSERT_LT(index, (int)t.tetrahedra.size());
    float own[4];
    t.GetWeights(index, Vector3f(10, 1, 1), own, tSweep);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(own[c], w[c]);
    // A neighbour index past the cells is treated the same way.
    for (Tetrahedron& tet : t.tetrahedra)
        for (int& n : tet.neighbors)
            if (n < 0)
                n = 100000;
    index = 0;
    t.FindTetrahedronWeights(Vector3f(10, 1, 1), index, w, tSweep);
    EXPECT_LT(index, (int)t.tetrahedra.size());
}

TEST(LightProbes, OuterCellsSweepTheHullTriangle)
{
    // One hull triangle in the plane z = 0 with rays (0, 0, 1) at every corner: the swept triangle
    // at t is the same triangle at height t, so the quadratic c0 t² + c1 t + c2 with c1 = 1 and
    // c2 = -z gives t = z.
    LightProbeTetrahedralization t;
    t.positions = {Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0.2f, 0.2f, -1)};
    t.hullRays = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 0)};
    Tetrahedron outer = {};
    outer.indices[0] = 0, outer.indices[1] = 1, outer.indices[2] = 2, outer.indices[3] = -2;
    for (int& n : outer.neighbors)
        n = 0;
    outer.matrix.e[1][3] = 1.0f;   // c1 = 1
    outer.matrix.e[2][2] = -1.0f;  // c2 = -z
    t.tetrahedra.push_back(outer);
    float w[4], tSweep = 0.0f;
    t.GetWeights(0, Vector3f(0.25f, 0.5f, 2.0f), w, tSweep);
    EXPECT_NEAR(2.0f, tSweep, 1e-5f);
    EXPECT_NEAR(0.25f, w[0], 1e-5f);   // corner 0 at the origin
    EXPECT_NEAR(0.5f, w[1], 1e-5f);    // corner 1 along y
    EXPECT_NEAR(0.25f, w[2], 1e-5f);   // corner 2 along x
    EXPECT_EQ(0.0f, w[3]);
    // Below the triangle (the inner side) the weights send the walk inside.
    t.GetWeights(0, Vector3f(0.25f, 0.25f, -0.5f), w, tSweep);
    EXPECT_EQ(-1.0f, w[3]);
    EXPECT_LT(tSweep, 0.0f);
}

TEST(LightProbes, TheAssetInterpolatesItsProbesAndDropsInconsistentData)
{
    LightProbes* probes = NewObject<LightProbes>();
    probes->GetData() = GridTetrahedralization(2);
    // Coefficients linear in the position are interpolated exactly.
    std::vector<SphericalHarmonicsL2> coefficients(probes->GetData().positions.size());
    for (size_t i = 0; i < coefficients.size(); ++i)
    {
        const Vector3f& p = probes->GetData().positions[i];
        coefficients[i].sh[0] = p.x;
        coefficients[i].sh[9] = p.y + 2.0f * p.z;
    }
    probes->SetBakedCoefficients(coefficients.data(), (int)coefficients.size());
    EXPECT_EQ(27, probes->GetProbeCount());
    EXPECT_EQ(48, probes->GetCellCount());
    int index = -1;
    SphericalHarmonicsL2 sh;
    probes->GetInterpolatedProbe(Vector3f(0.3f, 1.7f, 0.6f), index, sh);
    EXPECT_NEAR(0.3f, sh.sh[0], 1e-5f);
    EXPECT_NEAR(1.7f + 1.2f, sh.sh[9], 1e-5f);

    // Stored and read back (boundary faces made to name their own cell, so every index is in
    // range); then a corner index past the probes drops the tetrahedralization on reading.
    for (Tetrahedron& tet : probes->GetData().tetrahedra)
        for (int& n : tet.neighbors)
            if (n < 0)
                n = 0;
    auto roundTrip = [](LightProbes& from, LightProbes& to) {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        {
            MemoryStreamWriter provider(bytes);
            StreamedBinaryWrite<false> writer;
            writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
            from.VirtualRedirectTransfer(writer);
            EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
        }
        MemoryStreamReader provider(bytes);
        StreamedBinaryRead<false> reader;
        reader.Init(0).BeginRead(&provider, 0, bytes.size());
        to.VirtualRedirectTransfer(reader);
        EXPECT_EQ(bytes.size(), reader.GetCachedReader().EndRead());
    };
    LightProbes* copy = NewObject<LightProbes>();
    roundTrip(*probes, *copy);
    EXPECT_EQ(48, copy->GetCellCount());
    EXPECT_EQ(27u, copy->GetBakedCoefficients().size());
    index = 5;
    copy->GetInterpolatedProbe(Vector3f(1.5f, 0.5f, 1.9f), index, sh);
    EXPECT_NEAR(1.5f, sh.sh[0], 1e-5f);
    probes->GetData().tetrahedra[7].indices[2] = 999;
    {
        RenderingLogCapture log;
        roundTrip(*probes, *copy);
        EXPECT_EQ(1, log.Count("The light probes' tetrahedralization does not match their probes; light probes are not used."));
    }
    EXPECT_EQ(0, copy->GetCellCount());
    copy->GetInterpolatedProbe(Vector3f(1.5f, 0.5f, 1.9f), index, sh);
    EXPECT_EQ(0.0f, sh.sh[0]);
    DestroySingleObject(probes);
    DestroySingleObject(copy);
}

namespace
{
// A grid of probes whose coefficients are linear in the position (so interpolation is exact),
// with the boundary faces naming cell 0 so the stored data passes the load checks.
LightProbes* MakeLinearProbeGrid(int k)
{
    LightProbes* probes = NewObject<LightProbes>();
    probes->GetData() = GridTetrahedralization(k);
    for (Tetrahedron& tet : probes->GetData().tetrahedra)
        for (int& n : tet.neighbors)
            if (n < 0)
                n = 0;
    std::vector<SphericalHarmonicsL2> coefficients(probes->GetData().positions.size());
    std::vector<LightProbeOcclusion> occlusion(coefficients.size());
    for (size_t i = 0; i < coefficients.size(); ++i)
    {
        const Vector3f& p = probes->GetData().positions[i];
        coefficients[i].sh[0] = p.x;
        coefficients[i].sh[9] = p.y + 2.0f * p.z;
        coefficients[i].sh[22] = 1.0f;
        occlusion[i].m_BakedLightIndex = 3;
        occlusion[i].m_Occlusion = 0.25f * p.x;
    }
    probes->SetBakedCoefficients(coefficients.data(), (int)coefficients.size());
    probes->SetBakedLightOcclusion(occlusion);
    EXPECT_TRUE(probes->ValidateLoadedData());
    return probes;
}

struct ProbeNodeSet
{
    std::vector<SceneNode> nodes;
    std::vector<int> indices;
    IndexList visible[kRendererArrayCount];
    RendererCullData arrays[kRendererArrayCount];

    bool Prepare(RenderNodeQueue& queue, const std::vector<BaseRenderer*>& renderers)
    {
        nodes.clear();
        indices.clear();
        for (BaseRenderer* r : renderers)
        {
            SceneNode node = {};
            node.renderer = r;
            indices.push_back((int)nodes.size());
            nodes.push_back(node);
        }
        for (int a = 0; a < kRendererArrayCount; ++a)
        {
            visible[a] = a == kDynamicRenderers ? IndexList(indices.data(), (int)indices.size(), (int)indices.size()) : IndexList();
            arrays[a].nodes = a == kDynamicRenderers ? nodes.data() : nullptr;
            arrays[a].count = a == kDynamicRenderers ? nodes.size() : 0;
        }
        return PrepareRenderNodes(queue, visible, arrays, nullptr, kPrepareFillProbeData);
    }
};

LightProbeSample NodeSample(const RenderNode& node)
{
    LightProbeSample sample;
    for (int i = 0; i < 4; ++i)
        sample.weights[i] = node.lightProbeWeights[i];
    sample.hullParameter = node.lightProbeExtra;
    sample.index = node.lightProbeIndex;
    return sample;
}
}  // namespace

// Render nodes of renderers without lightmaps get their probe sample from the scene's probes: the
// preparation's probe context runs the search from the renderer's last tetrahedron and leaves the
// renderer on the one found; the loops' context blends the corner probes (SH and occlusion).
TEST(LightProbes, NodesOfProbeLitRenderersInterpolateTheScenesProbes)
{
    FakeMaterialSystem materials;
    materials.Add(1);
    LightProbes* probes = MakeLinearProbeGrid(3);
    SetCurrentLightProbes(probes);

    MaterialRenderer lit({1}, kRendererMesh, AABB(Vector3f(0.3f, 1.7f, 0.6f), Vector3f(0.1f, 0.1f, 0.1f)));
    lit.SetLightProbeUsageForTest(1);
    MaterialRenderer unlit({1}, kRendererMesh, AABB(Vector3f(1.5f, 1.5f, 1.5f), Vector3f(0.1f, 0.1f, 0.1f)));
    unlit.SetLightProbeUsageForTest(0);
    lit.GetTransformInfo();
    unlit.GetTransformInfo();
    ASSERT_EQ(-1, lit.GetLastLightProbeTetIndex());

    RenderNodeQueue queue(kMemTempJobAlloc);
    ProbeNodeSet set;
    set.Prepare(queue, {&lit, &unlit});
    ASSERT_EQ(2u, queue.GetRendererNodeCount());

    LightProbeContext context;
    context.Init();
    ASSERT_EQ(kLightProbesExist | kLightProbesHaveCells, (int)context.flags);
    struct Expectation
    {
        MaterialRenderer* renderer;
        Vector3f position;
    };
    for (uint32_t i = 0; i < queue.GetRendererNodeCount(); ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        if (node.renderer == &unlit)
        {
            EXPECT_EQ(-1, node.lightProbeIndex);
            continue;
        }
        ASSERT_GE(node.lightProbeIndex, 0);
        EXPECT_EQ(node.lightProbeIndex, lit.GetLastLightProbeTetIndex());
        SphericalHarmonicsL2 sh;
        context.EvaluateSH(NodeSample(node), sh);
        EXPECT_NEAR(0.3f, sh.sh[0], 1e-5f);
        EXPECT_NEAR(1.7f + 1.2f, sh.sh[9], 1e-5f);
        EXPECT_NEAR(1.0f, sh.sh[22], 1e-5f);
        EXPECT_NEAR(0.25f * 0.3f, context.GetProbeOcclusion(NodeSample(node), 3), 1e-5f);
        EXPECT_EQ(1.0f, context.GetProbeOcclusion(NodeSample(node), 2));  // another baked light
    }

    // Next frame the renderer has moved: the search starts where it ended and follows it.
    const int before = lit.GetLastLightProbeTetIndex();
    lit.SetBounds(AABB(Vector3f(2.6f, 0.4f, 2.2f), Vector3f(0.1f, 0.1f, 0.1f)));
    lit.GetTransformInfo();
    set.Prepare(queue, {&lit});
    const RenderNode& moved = queue.GetNode(0);
    EXPECT_NE(before, moved.lightProbeIndex);
    EXPECT_EQ(moved.lightProbeIndex, lit.GetLastLightProbeTetIndex());
    SphericalHarmonicsL2 sh;
    context.EvaluateSH(NodeSample(moved), sh);
    EXPECT_NEAR(2.6f, sh.sh[0], 1e-5f);
    EXPECT_NEAR(0.4f + 4.4f, sh.sh[9], 1e-5f);

    // Without the scene's probes the node has no cell and the loops use the ambient probe.
    SetCurrentLightProbes(nullptr);
    set.Prepare(queue, {&lit});
    EXPECT_EQ(-1, queue.GetNode(0).lightProbeIndex);
    LightProbeContext ambientOnly;
    ambientOnly.Init();
    EXPECT_EQ(0u, ambientOnly.flags);
    ambientOnly.EvaluateSH(NodeSample(queue.GetNode(0)), sh);
    EXPECT_TRUE(sh == ambientOnly.ambientProbe);
    queue.ReleaseNodes();
    DestroySingleObject(probes);
}
