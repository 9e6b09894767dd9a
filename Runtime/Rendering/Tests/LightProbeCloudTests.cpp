// The probe walk on real tetrahedralizations: random probe clouds tetrahedralized by CGAL, with
// outer cells over the hull. From random starts the walk must end in a cell that contains the
// position (checked against a brute-force pass over every cell), at positions inside and outside
// the hull, on probes and on shared faces; the weights must rebuild the position.
#include "ProbeCloudTetrahedralization.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
bool CloudContains(const float w[4], float tolerance)
{
    return w[0] >= -tolerance && w[1] >= -tolerance && w[2] >= -tolerance && w[3] >= -tolerance;
}

// The position the weights give back: inner cells blend the corners; outer cells blend the
// corners swept by t along their rays.
Vector3f Rebuild(const LightProbeTetrahedralization& data, int cell, const float w[4], float t)
{
    const Tetrahedron& tet = data.tetrahedra[(size_t)cell];
    Vector3f p(0, 0, 0);
    const int corners = tet.indices[3] >= 0 ? 4 : 3;
    for (int k = 0; k < corners; ++k)
    {
        Vector3f corner = data.positions[(size_t)tet.indices[k]];
        if (corners == 3)
            corner = corner + data.hullRays[(size_t)tet.indices[k]] * t;
        p = p + corner * w[k];
    }
    return p;
}
}  // namespace

TEST(LightProbeCloud, TheWalkEndsInAContainingCellOnRandomClouds)
{
    for (unsigned seed : {1u, 2u, 3u})
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> inCloud(0.0f, 10.0f);
        std::vector<Vector3f> points;
        for (int i = 0; i < 200; ++i)
            points.push_back(Vector3f(inCloud(random), inCloud(random), inCloud(random)));
        LightProbeTetrahedralization data;
        probecloud::Delaunay delaunay;
        probecloud::Build(points, data, delaunay);
        ASSERT_TRUE(data.IsConsistent());
        const int cells = (int)data.tetrahedra.size();

        // Positions: inside and around the cloud, the probes themselves and centres of faces.
        std::vector<Vector3f> queries;
        std::uniform_real_distribution<float> around(-4.0f, 14.0f);
        for (int i = 0; i < 1500; ++i)
            queries.push_back(Vector3f(around(random), around(random), around(random)));
        for (int i = 0; i < 50; ++i)
            queries.push_back(points[(size_t)i]);
        for (int c = 0; c < cells && queries.size() < 1700; c += 7)
        {
            const Tetrahedron& tet = data.tetrahedra[(size_t)c];
            if (tet.indices[3] < 0)
                continue;
            queries.push_back((points[(size_t)tet.indices[0]] + points[(size_t)tet.indices[1]] + points[(size_t)tet.indices[2]]) * (1.0f / 3.0f));
        }

        std::uniform_int_distribution<int> start(-3, cells + 3);
        int outer = 0;
        for (const Vector3f& q : queries)
        {
            int index = start(random);
            float w[4] = {-9, -9, -9, -9}, t = 0.0f;
            FindTetrahedronWeights(data.GetSearchData(), q, index, w, t);
            ASSERT_GE(index, 0);
            ASSERT_LT(index, cells);
            EXPECT_TRUE(CloudContains(w, 1e-4f)) << "seed " << seed << " at " << q.x << " " << q.y << " " << q.z;
            EXPECT_LT(Magnitude(Rebuild(data, index, w, t) - q), 2e-3f * (1.0f + std::fabs(t)));
            outer += data.tetrahedra[(size_t)index].indices[3] < 0;

            // The brute force: some cell contains the position, and the walk's cell is one of them.
            bool walkCellContains = false;
            int containing = 0;
            for (int c = 0; c < cells; ++c)
            {
                float bw[4], bt = 0.0f;
                data.GetWeights(c, q, bw, bt);
                if (CloudContains(bw, 1e-4f))
                {
                    ++containing;
                    walkCellContains |= c == index;
                }
            }
            EXPECT_GE(containing, 1);
            EXPECT_TRUE(walkCellContains);
        }
        EXPECT_GT(outer, 100);  // positions outside the hull end in outer cells
    }
}
