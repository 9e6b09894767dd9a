// Ground heights from height meshes (with and without a tree) and terrains: the highest triangle
// below the probe, triangles touching the sample square only along an edge, the terrain winning a
// tie, and the sampling settings.
#include "Navigation/HeightMeshQuery.h"

#include <gtest/gtest.h>

namespace
{
// Two stacked horizontal squares over x, z in [0, 4] at heights 0 and 3, as four triangles.
HeightMeshData TwoFloors(bool tree)
{
    HeightMeshData m;
    for (float y : {0.0f, 3.0f})
        m.vertices.insert(m.vertices.end(), {0, y, 0, 0, y, 4, 4, y, 4, 4, y, 0});
    m.indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    if (tree)
    {
        m.nodes.push_back({{0, 0, 0}, {4, 3, 4}, -3, 0});
        m.nodes.push_back({{0, 0, 0}, {4, 0, 4}, 0, 2});
        m.nodes.push_back({{0, 3, 0}, {4, 3, 4}, 2, 2});
    }
    m.boundsCenter[0] = 2, m.boundsCenter[1] = 1.5f, m.boundsCenter[2] = 2;
    m.boundsExtent[0] = 2, m.boundsExtent[1] = 1.5f, m.boundsExtent[2] = 2;
    return m;
}

float gTerrainHeight = 0.0f;
int gTerrainCalls = 0;
bool FlatTerrain(int32_t terrainData, const float* position, float x, float, float& out)
{
    ++gTerrainCalls;
    if (terrainData != 42 || x < position[0])
        return false;
    out = position[1] + gTerrainHeight;
    return true;
}
} // namespace

TEST(HeightMeshQueries, HighestGroundBelowTheProbe)
{
    for (bool tree : {false, true})
    {
        SCOPED_TRACE(tree);
        const std::vector<HeightMeshData> meshes = {TwoFloors(tree)};
        HeightMeshQuery q;
        q.SetSampling(0.4f * 1.05f, 0.25f);
        float p[3] = {1, 1, 1};
        EXPECT_FALSE(q.SampleHeight(p)) << "nothing registered";
        q.AddSurface(1, &meshes, nullptr);
        ASSERT_TRUE(q.SampleHeight(p));
        EXPECT_EQ(p[1], 0.0f);
        float upper[3] = {1, 2.8f, 1};
        ASSERT_TRUE(q.SampleHeight(upper)) << "the probe 0.42 higher reaches the upper floor";
        EXPECT_EQ(upper[1], 3.0f);
        float below[3] = {1, -1, 1};
        EXPECT_FALSE(q.SampleHeight(below));
        EXPECT_EQ(below[1], -1.0f);
        // The square touches the floors only along their edge x = 4 (half-size 0.25 at x = 4.25).
        float edge[3] = {4.25f, 1, 1};
        EXPECT_FALSE(q.SampleHeight(edge));
        float inside[3] = {4.2f, 1, 1};
        EXPECT_TRUE(q.SampleHeight(inside));
        q.RemoveSurface(1);
        EXPECT_FALSE(q.SampleHeight(p));
    }
}

TEST(HeightMeshQueries, TerrainsAndSettings)
{
    HeightMeshQuery q;
    q.SetSampling(0.5f, 0.0f);
    EXPECT_EQ(q.HalfSize(), 0.001f);
    q.AddSurface(3, nullptr, nullptr);
    const std::vector<HeightMeshData> noMeshes;
    const std::vector<HeightmapData> noMaps;
    q.AddSurface(4, &noMeshes, &noMaps);
    EXPECT_EQ(q.SurfaceCount(), 0u) << "two empty lists make no entry";

    const std::vector<HeightMeshData> meshes = {TwoFloors(false)};
    const std::vector<HeightmapData> maps = {{{0, 0, 0}, 42}, {{0, 0, 0}, 7}};
    q.AddSurface(5, &meshes, &maps);
    float p[3] = {1, 0.2f, 1};
    EXPECT_TRUE(q.SampleHeight(p)) << "no sampler: the height mesh alone";
    EXPECT_EQ(p[1], 0.0f);
    q.SetHeightmapSampler(FlatTerrain);
    // Equal distance below the probe: the terrain's height is taken (same value, but it was asked).
    gTerrainHeight = 0.0f;
    gTerrainCalls = 0;
    float tie[3] = {1, 0.2f, 1};
    ASSERT_TRUE(q.SampleHeight(tie));
    EXPECT_EQ(tie[1], 0.0f);
    EXPECT_EQ(gTerrainCalls, 2);
    // A terrain above the mesh but below the probe is nearer and wins; one above the probe is ignored.
    gTerrainHeight = 0.5f;
    float nearer[3] = {1, 0.2f, 1};
    ASSERT_TRUE(q.SampleHeight(nearer));
    EXPECT_EQ(nearer[1], 0.5f);
    gTerrainHeight = 0.8f;
    float over[3] = {1, 0.2f, 1};
    ASSERT_TRUE(q.SampleHeight(over));
    EXPECT_EQ(over[1], 0.0f);
    // Terrain alone, outside every height mesh.
    gTerrainHeight = -2.0f;
    float far[3] = {50, 0, 50};
    ASSERT_TRUE(q.SampleHeight(far));
    EXPECT_EQ(far[1], -2.0f);
    q.SetHeightmapSampler(nullptr);
}
